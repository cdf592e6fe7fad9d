/*
 * Shows one picture in a document window with rulers, scroll bars, zoom, a pixel readout and a
 * measuring band. Changes of size or zoom run down one path: the scroll ranges are set from the
 * picture, Relayout places everything, ScrollChanged aligns picture and rulers, and ShowPointer
 * refreshes marks, band and readout. Mouse events reach the image, so an event filter picks them
 * up, keeps the pointer's place and ends in ShowPointer as well. The host supplies the ruler
 * setting, the status panels, the saving and the menu actions, and must outlive the window.
 * Closing asks the user first unless the host forces it or CloseAgreed is used.
 */
#include "documents/Childwin.h"
#include "toolkit/help/HelpContext.h"

#include "formats/graphics/Bitmap.h"
#include "toolkit/core/PathParts.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Fonts.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace snap {

namespace {

// Each row leads from the current units to the next; caption and hint describe the next ones, as
// they are shown after the step. From pixels, a click gives inches and the caption In. The last
// row leads back to pixels.
const struct {
    TRulerUnits units;
    TRulerUnits next;
    const char* caption;
    const char* hint;
} kUnitsCycle[] = {
    {TRulerUnits::ruPixels, TRulerUnits::ruInches, "In", "Inches"},
    {TRulerUnits::ruInches, TRulerUnits::ruDecInches, "DI", "Decimal Inches"},
    {TRulerUnits::ruDecInches, TRulerUnits::ruCentims, "Cm", "Centimeters"},
    {TRulerUnits::ruCentims, TRulerUnits::ruPixels, "Pix", "Pixels"},
};

// The layout is designed at 120 pixels per inch and scaled to the display's logical dpi.
int Scaled(int designPixels, const QWidget* w)
{
    // A display that reports no dpi counts as 96. At 96 dpi, 30 design pixels become 24 and 13
    // become 10; at 120 they stay as they are.
    const double dpi = w->logicalDpiY() > 0 ? w->logicalDpiY() : 96.0;
    return static_cast<int>(std::lround(designPixels * dpi / 120.0));
}

} // namespace

// Creates all the controls first and applies the ruler setting last, because that runs Relayout,
// which touches every one of them.
TMDIChild::TMDIChild(IChildHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    setObjectName(QStringLiteral("MDIChild"));
    setWindowTitle(QStringLiteral("MDI Child"));
    // Deletion is switched on in closeEvent, once the close has been agreed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    SetHelpContext(this, 10);
    setFont(ArialPx(Scaled(13, this)));

    // The thickness of both ruler strips and the side of the units button; Relayout depends on it.
    design_ = Scaled(30, this);

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAccessibleName(QStringLiteral("Picture"));
    // Without tracking, moves would arrive only while a button is held, and the readout follows
    // the bare pointer.
    Image1->setMouseTracking(true);
    Image1->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    Panel1->setBackgroundRole(QPalette::Button);
    HRuler1 = new THRuler(Panel1);
    HRuler1->setObjectName(QStringLiteral("HRuler1"));
    HRuler1->SetUnits(TRulerUnits::ruPixels);
    HRuler1->SetStart(2 - design_); // kept in step with the layout by Relayout
    HRuler1->SetDevicePixels(true); // it measures the picture, shown in device pixels
    Button1 = new QToolButton(Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setText(QStringLiteral("Pix"));
    Button1->setAccessibleName(QStringLiteral("Ruler units"));
    Button1->setAutoRaise(false);
    connect(Button1, &QToolButton::clicked, this, [this] {
        Application ? Application->Guard([this] { Button1Click(); }) : Button1Click();
    });

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAutoFillBackground(true);
    Panel2->setBackgroundRole(QPalette::Button);
    VRuler1 = new TVRuler(Panel2);
    VRuler1->setObjectName(QStringLiteral("VRuler1"));
    VRuler1->SetUnits(TRulerUnits::ruPixels);
    VRuler1->SetStart(0);
    VRuler1->SetDevicePixels(true);

    QFont rulerFont(QStringLiteral("MS Sans Serif"));
    rulerFont.setStyleHint(QFont::SansSerif);
    // Three quarters of the form's font but at least 9 pixels: at 96 dpi, 10 * 3 / 4 gives 7 and
    // is raised to 9.
    rulerFont.setPixelSize(std::max(9, Scaled(13, this) * 3 / 4));
    for (QWidget* ruler : {static_cast<QWidget*>(HRuler1), static_cast<QWidget*>(VRuler1)}) {
        ruler->setFont(rulerFont);
        ruler->setBackgroundRole(QPalette::Button);
    }

    HorzScrollBar = new QScrollBar(Qt::Horizontal, this);
    HorzScrollBar->setObjectName(QStringLiteral("HorzScrollBar"));
    VertScrollBar = new QScrollBar(Qt::Vertical, this);
    VertScrollBar->setObjectName(QStringLiteral("VertScrollBar"));
    for (QScrollBar* bar : {HorzScrollBar, VertScrollBar}) {
        bar->setTracking(true);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });
    }

    // The form designer's default size, scaled from 120 dpi.
    defaultSize_ = QSize(Scaled(660, this), Scaled(401, this) - Scaled(30, this));
    resize(defaultSize_);
    ApplyRulerVisibility(); // FormCreate
}

TMDIChild::~TMDIChild() = default;

// Null while the form is not inside an MDI frame; callers then act on the form itself.
QMdiSubWindow* TMDIChild::SubWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

int TMDIChild::LeftMargin() const
{
    return host_.RulersChecked() ? Panel2->width() : 0;
}

int TMDIChild::TopMargin() const
{
    return host_.RulersChecked() ? Panel1->height() : 0;
}

void TMDIChild::SetSizeHint()
{
    const TPicture& p = Image1->Picture();
    Image1->SetHint(
        QStringLiteral("Height: %1 pixels  Width: %2 pixels").arg(p.Height()).arg(p.Width()));
}

QSize TMDIChild::PictureExtent() const
{
    // The picture is shown one picture pixel to a device pixel; the window is laid out in
    // logical pixels, so a scaled screen takes the picture in fewer of them (any part of one
    // counts whole).
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const TPicture& p = Image1->Picture();
    // Logical pixels for each picture pixel. At zoom 1 and a ratio of 1.5, a picture 100 wide
    // needs 66.7 and takes 67.
    const double unit = zoom_.Factor() / ratio;
    return QSize(int(std::ceil(p.Width() * unit)), int(std::ceil(p.Height() * unit)));
}

// The ranges include the ruler margins because Relayout compares them with the whole client area,
// rulers included. Call it whenever the picture or the zoom changes.
void TMDIChild::RangeToPicture()
{
    const QSize picture = PictureExtent();
    hRange_ = picture.width() + LeftMargin();
    vRange_ = picture.height() + TopMargin();
    Relayout();
}

// Sizes the window first and then sets the ranges, so the final layout is made from the new size
// and the new ranges together.
void TMDIChild::FitToPicture()
{
    const QSize picture = PictureExtent();
    SetClientSize(QSize(picture.width() + LeftMargin(), picture.height() + TopMargin()));
    RangeToPicture();
}

QSize TMDIChild::ClientSize() const
{
    return size();
}

void TMDIChild::SetClientSize(const QSize& client)
{
    if (QMdiSubWindow* sub = SubWindow()) {
        // The frame keeps its own size around the form.
        const QSize frame = sub->size() - size();
        // Resizes the frame, which in turn resizes the form inside it; the difference between the
        // two sizes is added back so that the form gets the size asked for.
        sub->resize(client + frame);
        if (size() != client) // a frame that refused the size (minimum sizes)
            resize(client);
    } else {
        resize(client);
    }
    Relayout();
}

void TMDIChild::ApplyRulerVisibility()
{
    SetRulersVisible(host_.RulersChecked());
}

void TMDIChild::SetRulersVisible(bool on)
{
    Panel1->setVisible(on);
    Panel2->setVisible(on);
    Relayout();
}

void TMDIChild::FormShow()
{
    ApplyRulerVisibility();
}

void TMDIChild::FormActivate()
{
    // The title may hold a full path; the panel gets the file name alone.
    host_.SetImageNamePanel(ExtractFileName(windowTitle()));
    FormResize();
}

// Stretches each ruler along its panel and leaves its thickness alone. The panels must have their
// new geometry first, which is why Relayout calls this last.
void TMDIChild::FormResize()
{
    HRuler1->resize(Panel1->width(), HRuler1->height());
    VRuler1->resize(VRuler1->width(), Panel2->height());
}

// Both rulers change together, so reading the horizontal one is enough to find the row.
// ShowPointer follows because the readout and the band's text are given in the ruler's units.
void TMDIChild::Button1Click()
{
    for (const auto& step : kUnitsCycle) {
        if (step.units != HRuler1->Units())
            continue;
        HRuler1->SetUnits(step.next);
        VRuler1->SetUnits(step.next);
        Button1->setText(QString::fromLatin1(step.caption));
        HRuler1->SetHint(QString::fromLatin1(step.hint));
        VRuler1->SetHint(QString::fromLatin1(step.hint));
        ShowPointer();
        return;
    }
}

// True lets the window close: at once if the host forces it, on No, or on Yes after a save that
// raised no error. Cancel keeps the window open.
bool TMDIChild::FormCloseQuery()
{
    host_.SetCurrentImageName(windowTitle());
    if (host_.ForceCloseChecked())
        return true;
    const int answer =
        MessageDlg(QStringLiteral("'%1' has been modified, save?").arg(windowTitle()),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
    if (answer == mrCancel)
        return false;
    if (answer == mrYes) {
        // A failed save is shown and keeps the window open.
        bool saved = false;
        Application->Guard([&] {
            host_.SaveChild(this);
            saved = true;
        });
        return saved;
    }
    return true;
}

void TMDIChild::closeEvent(QCloseEvent* event)
{
    // The close was already agreed, so a further close event passes without asking again.
    if (closing_) {
        event->accept();
        return;
    }
    if (!agreed_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The close action "free": destroyed once the command that closed it has returned.
    closing_ = true;
    // Inside an MDI area the frame is the one to delete, and it takes this form with it as its
    // child. The property marks the frame as closing for code that sees it before it is gone.
    if (QMdiSubWindow* sub = SubWindow()) {
        sub->setProperty("snapClosing", true);
        sub->setAttribute(Qt::WA_DeleteOnClose, true);
    } else {
        setAttribute(Qt::WA_DeleteOnClose, true);
    }
    event->accept();
    if (Screen)
        Screen->NotifyActiveFormChange();
}

// Closes without the question. The flag covers just this one call, which runs closeEvent before it
// returns.
void TMDIChild::CloseAgreed()
{
    agreed_ = true;
    if (QMdiSubWindow* sub = SubWindow())
        sub->close();
    else
        close();
    // Deletion on close waits for the event loop, so the object still exists here.
    agreed_ = false;
}

void TMDIChild::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void TMDIChild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown once, when it is made: the program leaving the screen for a capture and coming back
    // does not show the window anew.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TMDIChild::wheelEvent(QWheelEvent* event)
{
    // Shift turns the wheel sideways, and so does a missing vertical bar.
    QScrollBar* bar = (event->modifiers() & Qt::ShiftModifier) || !VertScrollBar->isVisible()
                          ? HorzScrollBar
                          : VertScrollBar;
    if (!bar->isVisible())
        return QWidget::wheelEvent(event);
    const QPoint delta = event->angleDelta();
    // One notch is 120 units and makes 3 steps; with single steps of 16 that scrolls 48 pixels.
    const int steps = (delta.y() != 0 ? delta.y() : delta.x()) / 120 * 3;
    bar->setValue(bar->value() - steps * bar->singleStep());
    event->accept();
}

// Places every control from the window's size, the ranges and the rulers' visibility. It changes
// nothing in the picture or the zoom, so it can be run again at any time.
void TMDIChild::Relayout()
{
    // Asks whether the panel would show if the form did, so the layout is also right while the
    // form is still hidden.
    const bool rulers = Panel1->isVisibleTo(this);
    const int top = rulers ? design_ : 0;
    const int left = rulers ? design_ : 0;
    const int ext = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);

    // A bar shows while its range exceeds the client extent; one bar can make the other needed.
    bool h = false;
    bool v = false;
    // Two passes are needed. With a client of 400 by 300, bars 17 thick and ranges of 390 by 350,
    // the first pass finds only the vertical bar; the second sees 390 against 383 and adds the
    // horizontal one.
    for (int pass = 0; pass < 2; ++pass) {
        h = hRange_ > width() - (v ? ext : 0);
        v = vRange_ > height() - (h ? ext : 0);
    }
    const int cw = width() - (v ? ext : 0);
    const int ch = height() - (h ? ext : 0);

    Panel1->setGeometry(0, 0, cw, top);
    Button1->setGeometry(0, 0, design_, design_);
    HRuler1->setGeometry(2, 0, HRuler1->width() > 0 ? HRuler1->width() : cw, design_);
    // The scale's zero on the picture's first column: the panels are scaled to the display, so
    // a fixed design offset would misread the picture.
    Panel2->setGeometry(0, top, left, std::max(0, ch - top));
    VRuler1->setGeometry(0, 0, design_, VRuler1->height() > 0 ? VRuler1->height() : ch);
    // The units button shares the corner with the start of the horizontal ruler and must lie on
    // top of it.
    Button1->raise();
    Image1->setGeometry(left, top, std::max(0, cw - left), std::max(0, ch - top));

    HorzScrollBar->setVisible(h);
    VertScrollBar->setVisible(v);
    HorzScrollBar->setGeometry(0, height() - ext, cw, ext);
    VertScrollBar->setGeometry(width() - ext, 0, ext, ch);
    // Range and client width both include the ruler margin, so it cancels out: a picture 1000 wide
    // with a margin of 30 in a client of 400 scrolls to 630, and 1000 less the 370 visible is the
    // same.
    HorzScrollBar->setRange(0, std::max(0, hRange_ - cw));
    HorzScrollBar->setPageStep(std::max(1, cw));
    HorzScrollBar->setSingleStep(16);
    VertScrollBar->setRange(0, std::max(0, vRange_ - ch));
    VertScrollBar->setPageStep(std::max(1, ch));
    VertScrollBar->setSingleStep(16);
    // Called directly because the bars signal only when their value changes, and the layout may
    // have moved without that.
    ScrollChanged();
    FormResize();
}

void TMDIChild::ScrollChanged()
{
    // Scrolling right moves the picture left, hence the minus signs.
    Image1->SetOffset(QPoint(-HorzScrollBar->value(), -VertScrollBar->value()));
    // The rulers' zero on the picture's first column and row, wherever it is scrolled to: the
    // panels are scaled to the display, so a fixed design offset would misread the picture.
    if (Panel1->isVisibleTo(this)) {
        // The ruler begins 2 pixels into its panel and the picture at the side panel's width. With
        // a width of 30 and no scrolling the start is -28, which puts zero above the picture's
        // first column; scrolled by 50 it is 22. The vertical ruler starts level with the picture
        // and needs only the scroll value.
        HRuler1->SetStart(HRuler1->x() - Panel2->width() + HorzScrollBar->value());
        VRuler1->SetStart(VertScrollBar->value());
    }
    ShowPointer();
}

// Built afresh for each use, so it reflects the current scroll, zoom and window position. Its
// coordinates are those of the mouse events' scenePosition, which pointer_ holds.
TViewMapping TMDIChild::Mapping() const
{
    TViewMapping m;
    // In the top-level window's pixels, whose corner is on a device pixel.
    const QWidget* top = Image1->window();
    m.origin = QPointF(Image1->mapTo(top, QPoint()) + Image1->Offset());
    m.ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    m.zoom = zoom_.Factor();
    m.picture = QSize(Image1->Picture().Width(), Image1->Picture().Height());
    return m;
}

bool TMDIChild::ZoomIn()
{
    // Tried on a copy: ZoomTo must still find the old factor in zoom_, and at the limit nothing
    // changes.
    TZoom next = zoom_;
    if (!next.In())
        return false;
    ZoomTo(next.Exponent());
    return true;
}

bool TMDIChild::ZoomOut()
{
    TZoom next = zoom_;
    if (!next.Out())
        return false;
    ZoomTo(next.Exponent());
    return true;
}

void TMDIChild::ActualSize()
{
    ZoomTo(0);
}

// Changes the zoom while holding one point of the picture still. An exponent beyond the limits
// ends at the nearest one allowed, and one equal to the present zoom does nothing.
void TMDIChild::ZoomTo(int exponent)
{
    const double before = zoom_.Factor();
    TZoom next;
    while (next.Exponent() < exponent && next.In()) {
    }
    while (next.Exponent() > exponent && next.Out()) {
    }
    if (next.Exponent() == zoom_.Exponent())
        return;
    // The point under the pointer stays, or else the view's centre.
    const QPoint anchor =
        pointer_ ? (*pointer_ - QPointF(Image1->mapTo(Image1->window(), QPoint()))).toPoint()
                 : QPoint(Image1->width() / 2, Image1->height() / 2);
    // Read before the ranges change, since setting a smaller range can cut the values down.
    const int h = HorzScrollBar->value();
    const int v = VertScrollBar->value();
    zoom_ = next;
    const double after = zoom_.Factor();
    Image1->SetZoom(after);
    HRuler1->SetZoom(after);
    VRuler1->SetZoom(after);
    // The new ranges must be in force before the values are set, as a scroll bar clamps a value to
    // its range. Going from zoom 1 to 2 with scroll 100 and the anchor at 50, the point at 150
    // moves to 300, and holding it still takes a scroll of 250.
    RangeToPicture();
    HorzScrollBar->setValue(ScrollForZoom(h, anchor.x(), before, after));
    VertScrollBar->setValue(ScrollForZoom(v, anchor.y(), before, after));
    ScrollChanged();
}

// The pixel must lie inside the picture; ShowPointer passes only what the mapping found there. An
// opaque bitmap is read directly, anything else is drawn.
QRgb TMDIChild::PictureColour(const QPoint& pixel) const
{
    const TPicture& p = Image1->Picture();
    const QColor ground = Image1->palette().color(QPalette::Window);
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(p.Graphic())) {
        const QImage& image = bitmap->Image();
        if (!image.hasAlphaChannel())
            return image.pixel(pixel);
    }
    // As it is seen: drawn over the window's ground, one pixel of it.
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(ground);
    QPainter painter(&one);
    // Shifts the wanted pixel onto the single pixel of the image: for 12, 7 the picture is drawn
    // from -12, -7 and the rest is clipped away.
    painter.translate(-pixel.x(), -pixel.y());
    p.Draw(painter, QRect(0, 0, p.Width(), p.Height()));
    painter.end();
    return one.pixel(0, 0);
}

// Refreshes everything that depends on the pointer: band, ruler marks and status readout. While
// measuring, the panel shows the band's size; otherwise it shows the pixel under the pointer, or
// nothing when the pointer is off the picture.
void TMDIChild::ShowPointer()
{
    const TViewMapping mapping = Mapping();
    const QPointF at = pointer_ ? *pointer_ : QPointF();
    const std::optional<QPoint> pixel = pointer_ ? mapping.PixelAt(at) : std::nullopt;
    // Dragged past the picture's edge, the band stops at it.
    if (measuring_ && pointer_)
        band_.MoveTo(mapping.PixelNear(at));
    const TRulerUnits units = HRuler1->Units();
    const int ppi = HRuler1->PixelsPerInch();
    if (band_.Active())
        Image1->SetBand(band_.Pixels(), MeasureText(band_.Pixels().size(), units, ppi));
    else
        Image1->SetBand(QRect(), QString());
    HRuler1->SetMark(pixel ? std::optional<int>(pixel->x()) : std::nullopt);
    VRuler1->SetMark(pixel ? std::optional<int>(pixel->y()) : std::nullopt);
    QString text;
    if (measuring_)
        text = Image1->BandText();
    else if (pixel)
        text = ReadoutText(*pixel, PictureColour(*pixel), units, ppi);
    // Only the window that put a readout there takes it away.
    if (text.isEmpty() && !readoutShown_)
        return;
    // Remembers whether the panel holds this window's text, so that the next empty readout clears
    // it once.
    readoutShown_ = !text.isEmpty();
    host_.SetReadoutPanel(text);
}

// Watches the image without consuming anything: each event goes on to its normal handling.
bool TMDIChild::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Image1)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        pointer_ = static_cast<QMouseEvent*>(event)->scenePosition();
        ShowPointer();
        break;
    case QEvent::Leave:
        // During a drag the pointer may leave the image, and the band must go on following it.
        if (!measuring_) {
            pointer_.reset();
            ShowPointer();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        pointer_ = e->scenePosition();
        const std::optional<QPoint> pixel = Mapping().PixelAt(*pointer_);
        if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ShiftModifier) && pixel) {
            // Measuring only: the picture is not touched.
            band_.Start(*pixel, QSize(Image1->Picture().Width(), Image1->Picture().Height()));
            measuring_ = true;
        } else if (e->button() == Qt::LeftButton) {
            // A plain left click removes the band, and so does a shifted one off the picture.
            band_.Clear();
        }
        ShowPointer();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (measuring_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pointer_ = static_cast<QMouseEvent*>(event)->scenePosition();
            ShowPointer();
            // The call above still counts as measuring and so moves the band to the point of
            // release. With the flag off, the band stays as it is, and the second call returns the
            // panel to the pixel readout or empties it if the release was outside the image.
            measuring_ = false;
            if (!Image1->rect().contains(Image1->mapFrom(Image1->window(), *pointer_).toPoint()))
                pointer_.reset();
            ShowPointer();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TMDIChild::contextMenuEvent(QContextMenuEvent* event)
{
    const QList<QAction*> actions = host_.ViewActions();
    if (actions.isEmpty())
        return QWidget::contextMenuEvent(event);
    // The commands act on the active window: this one, as a click would make it.
    if (QMdiSubWindow* sub = SubWindow(); sub && sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    QMenu menu(this);
    // The menu only refers to the actions; they still belong to their owner after this local menu
    // is destroyed.
    menu.addActions(actions);
    menu.exec(event->globalPos());
    event->accept();
}

} // namespace snap
