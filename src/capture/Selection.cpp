#include "capture/Selection.h"

#include "capture/Loupe.h"
#include "platform/services/PlatformServices.h"
#include "resources/Cursors.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/help/HelpContext.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace snap {

namespace {

// Kept an ordinary managed window without grabs, so a debugger can still be used.
#ifdef SNAP_OVERLAY_DEBUG
constexpr bool kOverlayDebug = true;
#else
constexpr bool kOverlayDebug = false;
#endif

Qt::WindowFlags OverlayFlags()
{
    if (kOverlayDebug)
        return Qt::Dialog;
    return Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
           Qt::BypassWindowManagerHint;
}

} // namespace

TFocusDraws TRectSelection::Press(Qt::MouseButton button, std::int32_t x, std::int32_t y)
{
    if (button != Qt::LeftButton || !Space.Contains(QPoint(x, y)))
        return {};
    TFocusDraws draws;
    // A second press without a release between (the release went elsewhere) would otherwise
    // leave the old band on the screen.
    if (Dragging)
        draws.push_back(SelectionRect);
    Dragging = true;
    SelectionRect = {x, y, x, y};
    draws.push_back(SelectionRect);
    return draws;
}

TFocusDraws TRectSelection::Move(std::int32_t px, std::int32_t py)
{
    const QPoint p = Space.ClampToEdge(QPoint(px, py));
    const std::int32_t x = p.x();
    const std::int32_t y = p.y();
    if (!Dragging || (SelectionRect.Right == x && SelectionRect.Bottom == y))
        return {};
    const TRect old = SelectionRect;
    SelectionRect.Right = x;
    SelectionRect.Bottom = y;
    return {old, SelectionRect};
}

bool TRectSelection::EndsAt(std::int32_t x, std::int32_t y) const
{
    return Dragging || Space.Contains(QPoint(x, y));
}

TFocusDraws TRectSelection::Release(Qt::MouseButton)
{
    if (!Dragging)
        return {};
    Dragging = false;
    return {SelectionRect};
}

TFocusDraws TIconSelection::Press(Qt::MouseButton button, std::int32_t x, std::int32_t y)
{
    if (button != Qt::LeftButton || !Space.Contains(QPoint(x, y)))
        return {};
    TFocusDraws draws;
    if (Dragging)
        draws.push_back(SelectionRect);
    Dragging = true;
    SelectionRect = {x, y, x + Size, y + Size};
    draws.push_back(SelectionRect);
    return draws;
}

TFocusDraws TIconSelection::Move(std::int32_t px, std::int32_t py)
{
    const QPoint p = Space.ClampToPixel(QPoint(px, py));
    const std::int32_t x = p.x();
    const std::int32_t y = p.y();
    if (!Dragging || (SelectionRect.Left == x && SelectionRect.Top == y))
        return {};
    const TRect old = SelectionRect;
    SelectionRect = {x, y, x + Size, y + Size};
    return {old, SelectionRect};
}

bool TIconSelection::EndsAt(std::int32_t x, std::int32_t y) const
{
    return Dragging || Space.Contains(QPoint(x, y));
}

TFocusDraws TIconSelection::Release(Qt::MouseButton)
{
    // The square stays drawn and selected; the overlay closes over it.
    return {};
}

TKeyStep TKeyPointer::Key(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    const int step = modifiers & Qt::ShiftModifier ? 10 : 1;
    QPoint to = Pos;
    switch (key) {
    case Qt::Key_Escape:
        return {TKeyAction::Cancel, Pos};
    case Qt::Key_Left:
        to.rx() -= step;
        break;
    case Qt::Key_Right:
        to.rx() += step;
        break;
    case Qt::Key_Up:
        to.ry() -= step;
        break;
    case Qt::Key_Down:
        to.ry() += step;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (autoRepeat)
            return {TKeyAction::None, Pos};
        if (!HoldsButton)
            return {TKeyAction::Click, Pos};
        Held = !Held;
        return {Held ? TKeyAction::Press : TKeyAction::Release, Pos};
    default:
        return {TKeyAction::None, Pos};
    }
    to = Space.ClampToPixel(to);
    if (to == Pos)
        return {TKeyAction::None, Pos};
    Pos = to;
    return {TKeyAction::Move, Pos};
}

QList<QRect> FocusRectEdges(const TRect& r, const QRect& bounds)
{
    const int left = std::min(r.Left, r.Right);
    const int right = std::max(r.Left, r.Right);
    const int top = std::min(r.Top, r.Bottom);
    const int bottom = std::max(r.Top, r.Bottom);
    const int width = right - left;
    const int height = bottom - top;
    QList<QRect> edges;
    if (width <= 0 || height <= 0)
        return edges;

    // Disjoint pieces of the outline, so no pixel is inverted twice by one call.
    QRect pieces[4] = {QRect(left, top, width, 1)};
    int count = 1;
    if (height > 1)
        pieces[count++] = QRect(left, bottom - 1, width, 1);
    if (height > 2) {
        pieces[count++] = QRect(left, top + 1, 1, height - 2);
        if (width > 1)
            pieces[count++] = QRect(right - 1, top + 1, 1, height - 2);
    }
    for (int i = 0; i < count; ++i) {
        const QRect edge = pieces[i].intersected(bounds);
        if (!edge.isEmpty())
            edges.append(edge);
    }
    return edges;
}

QList<QRect> InvertFocusRect(QImage& image, const TRect& r)
{
    const QList<QRect> edges = FocusRectEdges(r, image.rect());
    const QImage::Format format = image.format();
    const uchar indexMask = image.colorCount() == 256 ? 0xff : 0x00;
    for (const QRect& edge : std::as_const(edges)) {
        for (int y = edge.top(); y <= edge.bottom(); ++y) {
            uchar* line = image.scanLine(y);
            // Every other pixel, aligned to the screen, gives the dotted line.
            for (int x = edge.left() + ((edge.left() + y) & 1); x <= edge.right(); x += 2) {
                switch (format) {
                case QImage::Format_RGB32:
                case QImage::Format_ARGB32:
                    reinterpret_cast<quint32*>(line)[x] ^= 0x00ffffffu;
                    break;
                case QImage::Format_RGB16:
                    reinterpret_cast<quint16*>(line)[x] ^= 0xffffu;
                    break;
                case QImage::Format_Indexed8:
                    // As a palette display does: the index bits, within a full table.
                    line[x] ^= indexMask;
                    break;
                default: {
                    const QColor c = image.pixelColor(x, y);
                    image.setPixelColor(
                        x, y, QColor(255 - c.red(), 255 - c.green(), 255 - c.blue(), c.alpha()));
                    break;
                }
                }
            }
        }
    }
    return edges;
}

TOverlayForm::TOverlayForm(IScreenReader& screen, const TCaptureSpace& space, const char* name,
                           int helpContext, const QString& accessibleName, bool holdsButton)
    : QDialog(nullptr, OverlayFlags()), screen_(screen), space_(space), keys_(holdsButton)
{
    setObjectName(QString::fromLatin1(name));
    // Never seen (no frame); what a screen reader says is the accessible name.
    setWindowTitle(QString::fromLatin1(name));
    setAccessibleName(accessibleName);
    SetHelpContext(this, helpContext);
    // The frozen copy covers every pixel; never clear to the form's colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    regrab_ = new QTimer(this);
    regrab_->setInterval(10);
    connect(regrab_, &QTimer::timeout, this, &TOverlayForm::GrabWindowSystem);
}

TOverlayForm::~TOverlayForm()
{
    Release();
}

void TOverlayForm::FormCreate()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    const qreal dpr = primary ? primary->devicePixelRatio() : 1.0;
    if (!space_.Limited())
        space_ = TCaptureSpace({QRect(0, 0, Screen->Width(), Screen->Height())});
    const QRect covered = space_.Bounds();
    const QSize size = covered.size();
    origin_ = covered.topLeft();
    dpr_ = dpr;
    // Qt places a window by the screen it is on: the screen's top-left is in device pixels,
    // the rest of the window scaled from there.
    const QPoint primaryOnRoot = primary ? primary->geometry().topLeft() : QPoint();
    const QPoint onRoot = primaryOnRoot + origin_;
    auto holds = [&](const QScreen* s) {
        return QRect(s->geometry().topLeft(), s->size() * s->devicePixelRatio()).contains(onRoot);
    };
    QScreen* at = primary;
    if (!primary || !holds(primary))
        for (QScreen* s : QGuiApplication::screens())
            if (holds(s)) {
                at = s;
                break;
            }
    if (at)
        setScreen(at);
    const QPoint screenOnRoot = at ? at->geometry().topLeft() : QPoint();
    const QPointF offset = QPointF(onRoot - screenOnRoot) / dpr;
    setGeometry(
        QRect(screenOnRoot + QPoint(int(std::floor(offset.x())), int(std::floor(offset.y()))),
              QSize(int(std::ceil(size.width() / dpr)), int(std::ceil(size.height() / dpr)))));
    // The window system copies the screen into the window's background itself: no frame goes
    // through the program, no buffer of the window's size is filled or sent.
    frozen_ = screen_.FreezeScreen(covered);
    if (frozen_) {
        setAttribute(Qt::WA_PaintOnScreen);
        if (!frozen_->ShowIn(winId())) {
            frozen_.reset();
            setAttribute(Qt::WA_PaintOnScreen, false);
        }
    }
    if (!frozen_) {
        screenCopy_ = screen_.Grab(covered);
        screenCopy_.setDevicePixelRatio(dpr);
    }
    screenSize_ = size;
    keys_.Space = space_;
}

QImage TOverlayForm::ScreenCopy() const
{
    if (!frozen_)
        return screenCopy_;
    QImage copy = frozen_->Read();
    copy.setDevicePixelRatio(dpr_);
    return copy;
}

QPaintEngine* TOverlayForm::paintEngine() const
{
    // Nothing to paint with where the window system shows the copy.
    return frozen_ ? nullptr : QDialog::paintEngine();
}

void TOverlayForm::UseCursor(int index, const char* resource)
{
    Screen->SetCursors(index, LoadCursorResource(resource));
    setCursor(Screen->Cursors(index));
}

int TOverlayForm::ShowModal()
{
    return exec();
}

void TOverlayForm::DrawFocusRects(const TFocusDraws& screenDraws)
{
    // In the copy's coordinates.
    TFocusDraws draws;
    draws.reserve(screenDraws.size());
    for (const TRect& r : screenDraws)
        draws.push_back({r.Left - origin_.x(), r.Top - origin_.y(), r.Right - origin_.x(),
                         r.Bottom - origin_.y()});
    // Each draw inverts: a band drawn twice is gone.
    for (const TRect& r : draws) {
        auto at = std::find(shownBands_.begin(), shownBands_.end(), r);
        if (at != shownBands_.end())
            shownBands_.erase(at);
        else
            shownBands_.push_back(r);
    }
    if (frozen_) {
        const QRect bounds(QPoint(0, 0), screenSize_);
        for (const TRect& r : draws)
            frozen_->InvertCheckered(FocusRectEdges(r, bounds));
        return;
    }
    const qreal dpr = Dpr();
    QRegion dirty;
    for (const TRect& r : draws)
        for (const QRect& edge : InvertFocusRect(screenCopy_, r))
            dirty += QRectF(edge.x() / dpr, edge.y() / dpr, edge.width() / dpr, edge.height() / dpr)
                         .toAlignedRect();
    if (!dirty.isEmpty())
        update(dirty);
}

QPoint TOverlayForm::DevicePos(const QMouseEvent* event)
{
    QPointF p = event->position();
    if (haveWindowPos_ && std::abs(windowPos_.x() - p.x()) <= 0.5 &&
        std::abs(windowPos_.y() - p.y()) <= 0.5)
        p = windowPos_;
    haveWindowPos_ = false;
    p *= Dpr();
    return QPoint(qRound(p.x()), qRound(p.y())) + origin_;
}

bool TOverlayForm::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // Claim every key so that no shortcut of the program fires while the overlay is up.
        e->accept();
        return true;
    case QEvent::WindowActivate: {
        const bool handled = QDialog::event(e);
        FormActivate();
        return handled;
    }
    default:
        return QDialog::event(e);
    }
}

bool TOverlayForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == windowHandle()) {
        switch (e->type()) {
        case QEvent::Expose:
            QTimer::singleShot(0, this, &TOverlayForm::GrabWindowSystem);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            windowPos_ = static_cast<QMouseEvent*>(e)->position();
            haveWindowPos_ = true;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TOverlayForm::paintEvent(QPaintEvent* event)
{
    if (frozen_)
        return; // the window's background is the frozen screen
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal dpr = Dpr();
    const QRect shown(QPoint(0, 0), screenCopy_.deviceIndependentSize().toSize());
    for (const QRect& r : event->region()) {
        if (!shown.contains(r))
            painter.fillRect(r, Qt::black);
        painter.drawImage(QRectF(r), screenCopy_,
                          QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    }
}

void TOverlayForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Grab();
    raise();
    activateWindow();
    if (loupeOn_) {
        // Moves without a button count too: the loupe follows the pointer from the start.
        setMouseTracking(true);
        const QPointF local = mapFromGlobal(QPointF(QCursor::pos(screen())));
        MoveLoupe(space_.ClampToPixel(QPoint(qRound(local.x() * Dpr()), qRound(local.y() * Dpr())) +
                                      origin_));
    }
}

QImage TOverlayForm::FrozenPatch(const QRect& r) const
{
    QImage patch(r.size(), QImage::Format_ARGB32);
    patch.fill(0u);
    const QRect copyRect = r.translated(-origin_);
    const QRect inCopy = copyRect.intersected(QRect(QPoint(0, 0), screenSize_));
    if (inCopy.isEmpty())
        return patch;
    QImage part = frozen_ ? frozen_->ReadArea(inCopy) : screenCopy_.copy(inCopy);
    part.setDevicePixelRatio(1);
    part.convertTo(QImage::Format_RGB32);
    UninvertFocusRects(part, inCopy.topLeft(), shownBands_);
    // The window system's inversion may flip the unused top byte too: every pixel is opaque.
    for (int y = 0; y < part.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            line[x] |= 0xff000000u;
    }
    QPainter painter(&patch);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(inCopy.topLeft() - copyRect.topLeft(), part);
    return patch;
}

void TOverlayForm::MoveLoupe(const QPoint& p)
{
    if (!loupeOn_ || !isVisible())
        return;
    if (!loupe_)
        loupe_ = new TLoupe(this);
    const int half = kLoupeCells / 2;
    const QImage patch =
        FrozenPatch(QRect(p - QPoint(half, half), QSize(kLoupeCells, kLoupeCells)));
    const QRgb under = patch.pixel(half, half);
    QStringList lines = LoupeLines(p, LoupeBand(), under);
    LoupeMoved(p, lines);
    const qreal dpr = Dpr();
    const QImage picture = RenderLoupe(patch, lines, dpr);
    const int step = std::max(1, int(std::lround(dpr)));
    const QRect place =
        PlaceLoupe(p, picture.size(), LoupeMonitor(space_, p, space_.Bounds()), loupeGap_, step);
    loupe_->Show(picture, place, origin_, dpr, lines.join(QLatin1Char('\n')));
}

void TOverlayForm::hideEvent(QHideEvent* event)
{
    Release();
    QDialog::hideEvent(event);
}

void TOverlayForm::keyPressEvent(QKeyEvent* event)
{
    // Every key stays here; those of the overlay work the pointer or cancel.
    event->accept();
    // The mouse may have moved since the last key without a button held (no event comes then).
    const QPointF local = mapFromGlobal(QPointF(QCursor::pos(screen())));
    FollowPointer(QPoint(qRound(local.x() * Dpr()), qRound(local.y() * Dpr())) + origin_);
    const TKeyStep step = keys_.Key(event->key(), event->modifiers(), event->isAutoRepeat());
    switch (step.Action) {
    case TKeyAction::None:
        break;
    case TKeyAction::Cancel:
        done(mrCancel);
        break;
    case TKeyAction::Move:
        WarpPointer(step.Pos);
        PointerMove(step.Pos);
        MoveLoupe(step.Pos);
        break;
    case TKeyAction::Press:
        PointerPress(Qt::LeftButton, step.Pos);
        MoveLoupe(step.Pos);
        break;
    case TKeyAction::Release:
        PointerRelease(Qt::LeftButton, step.Pos);
        break;
    case TKeyAction::Click:
        PointerPress(Qt::LeftButton, step.Pos);
        PointerRelease(Qt::LeftButton, step.Pos);
        break;
    }
}

void TOverlayForm::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

QPoint TOverlayForm::FollowPointer(QPoint p)
{
    // The pointer the keyboard warped lands on a whole logical pixel: on a scaled screen that
    // is up to a logical pixel off the device pixel the keys reached, which is kept.
    if (keysKnowPointer_ && std::abs(p.x() - keys_.Pos.x()) < Dpr() &&
        std::abs(p.y() - keys_.Pos.y()) < Dpr())
        p = keys_.Pos;
    keys_.Pos = keys_.Space.ClampToPixel(p);
    keysKnowPointer_ = true;
    return p;
}

QPoint TOverlayForm::MousePos(const QMouseEvent* event)
{
    return FollowPointer(DevicePos(event));
}

void TOverlayForm::WarpPointer(const QPoint& p)
{
    const QPointF local = QPointF(p - origin_) / Dpr();
    QCursor::setPos(screen(), mapToGlobal(local).toPoint());
}

void TOverlayForm::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = MousePos(event);
    PointerPress(event->button(), p);
    MoveLoupe(p);
}

void TOverlayForm::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = MousePos(event);
    PointerMove(p);
    MoveLoupe(p);
}

void TOverlayForm::mouseReleaseEvent(QMouseEvent* event)
{
    PointerRelease(event->button(), MousePos(event));
}

void TOverlayForm::Grab()
{
    if (kOverlayDebug || grabbed_)
        return;
    grabMouse();
    grabKeyboard();
    grabbed_ = true;
    regrabTries_ = 0;
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    GrabWindowSystem();
}

void TOverlayForm::GrabWindowSystem()
{
    QWindow* window = windowHandle();
    if (!grabbed_ || !window)
        return;
    // Before the window is viewable X refuses the grab, and Qt's XInput grab still reports
    // success then; so ask again once it is exposed.
    if (window->isExposed()) {
        if (!pointerHeld_)
            pointerHeld_ = window->setMouseGrabEnabled(true);
        if (!keyboardHeld_)
            keyboardHeld_ = window->setKeyboardGrabEnabled(true);
    }
    // A few seconds is far longer than mapping takes; a platform that cannot grab at all
    // (offscreen) is not asked forever.
    if ((pointerHeld_ && keyboardHeld_) || ++regrabTries_ > 300)
        regrab_->stop();
    else if (!regrab_->isActive())
        regrab_->start();
}

void TOverlayForm::Release()
{
    if (!grabbed_)
        return;
    regrab_->stop();
    releaseMouse();
    releaseKeyboard();
    grabbed_ = false;
    pointerHeld_ = false;
    keyboardHeld_ = false;
}

} // namespace snap
