#include "toolkit/toolbars/XToolBar.h"

#include "toolkit/core/Log.h"
#include "toolkit/forms/Accessible.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/toolbars/MainWindowState.h"
#include "toolkit/toolbars/Registry.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <map>

namespace snap {

namespace {

// Qt's own numbering of the four areas in a saved state.
int StateArea(Qt::ToolBarArea area)
{
    switch (area) {
    case Qt::LeftToolBarArea:
        return 0;
    case Qt::RightToolBarArea:
        return 1;
    case Qt::BottomToolBarArea:
        return 3;
    default:
        return 2;
    }
}

bool VerticalArea(int stateArea)
{
    return stateArea == 0 || stateArea == 1;
}

// Plain decimal text as written, within [min, max]; anything else is no number of ours.
std::optional<int> Decimal(const QString& text, int min, int max)
{
    if (text.isEmpty() || text.size() > 11)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isDigit() && !(i == 0 && text[i] == u'-' && text.size() > 1))
            return std::nullopt;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return int(v);
}

const QString kDockedTo = QStringLiteral("DockedTo");
const QString kDockLine = QStringLiteral("DockLine");
const QString kDockPos = QStringLiteral("DockPos");
const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");

// A floating bar stored on a screen that is gone comes back on the primary one.
QRect OnScreen(QRect frame)
{
    for (const QScreen* s : QGuiApplication::screens())
        if (s->geometry().intersects(frame))
            return frame;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        frame.moveTopLeft(g.topLeft());
    }
    return frame;
}

} // namespace

TDocks::TDocks(QMainWindow* window, Qt::ToolBarArea area, const QString& name)
    : QObject(window), window_(window), area_(area)
{
    setObjectName(name);
}

void TDocks::SetAllowVisible(bool allow)
{
    allowVisible_ = allow;
    Qt::ToolBarAreas allowed;
    for (const TDocks* d : window_->findChildren<TDocks*>(QString(), Qt::FindDirectChildrenOnly))
        if (d->AllowVisible())
            allowed |= d->Area();
    for (auto* bar : window_->findChildren<TXToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->setAllowedAreas(allowed);
        if (!bar->isFloating() && window_->toolBarArea(bar) == area_)
            bar->setVisible(allow);
        bar->UpdateFloatAction();
    }
}

TXToolBar::TXToolBar(const QString& name, const QString& caption, QMainWindow* window)
    : QToolBar(caption, window), window_(window)
{
    setObjectName(name);
    setWindowTitle(caption);
    setAccessibleName(caption);
    setMovable(true);
    setFloatable(true);
    setIconSize(QSize(24, 24));
    // Cells of 28 pixels with no padding of their own, so the five bars fit in one row.
    setContentsMargins(0, 0, 0, 0);
    if (layout()) {
        layout()->setSpacing(0);
        layout()->setContentsMargins(0, 0, 0, 0);
    }
    // The bars are not switched off one by one: no entry in the window's context menu.
    toggleViewAction()->setVisible(false);
    floatAction_ = new QAction(this);
    floatAction_->setObjectName(QStringLiteral("FloatAction"));
    // After the menu has closed: floating rebuilds the bar's native window.
    connect(floatAction_, &QAction::triggered, this,
            [this] { QTimer::singleShot(0, this, &TXToolBar::ToggleFloat); });
    UpdateFloatAction();
    // The place is final only once Qt has finished plugging or unplugging.
    connect(this, &QToolBar::topLevelChanged, this, [this] {
        UpdateCaption();
        QTimer::singleShot(0, this, &TXToolBar::CheckPlace);
    });
    connect(this, &QToolBar::orientationChanged, this,
            [this] { QTimer::singleShot(0, this, &TXToolBar::CheckPlace); });
    window_->installEventFilter(this);
    installEventFilter(this);
}

void TXToolBar::SetHint(const QString& hint)
{
    hint_ = hint;
    setToolTip(GetShortHint(hint));
    setStatusTip(GetLongHint(hint));
}

TDocks* TXToolBar::DocksOf(int qtArea) const
{
    if (!AllDocks)
        return nullptr;
    for (TDocks* d : *AllDocks)
        if (StateArea(d->Area()) == qtArea)
            return d;
    return nullptr;
}

TDocks* TXToolBar::DockedTo() const
{
    if (isFloating() || !AllDocks)
        return nullptr;
    return DocksOf(StateArea(window_->toolBarArea(const_cast<TXToolBar*>(this))));
}

void TXToolBar::Dock(TDocks* docks)
{
    DockBase = docks;
    window_->addToolBar(docks->Area(), this);
    reported_ = docks;
    reportedFloating_ = false;
    Apply(window_, {{this, TPlace{docks, QRect(), DockLine, DockPos}}});
}

void TXToolBar::DockAt(TDocks* docks, int line, int pos)
{
    Apply(window_, {{this, TPlace{docks, QRect(), line, pos}}});
}

void TXToolBar::Float(const QRect& frame)
{
    if (TMainWindowState::Storable(frame))
        Apply(window_, {{this, TPlace{nullptr, frame, 0, 0}}});
}

void TXToolBar::Apply(QMainWindow* window, const QList<std::pair<TXToolBar*, TPlace>>& places)
{
    std::optional<TMainWindowState> state = TMainWindowState::Parse(window->saveState());
    if (!state) {
        // A state this code cannot read: docking still works, floating from code does not.
        qCWarning(lcToolkit, "the saved toolbar state cannot be read: floating toolbars dock");
        for (const auto& [bar, place] : places)
            if (place.Docks)
                window->addToolBar(place.Docks->Area(), bar);
        return;
    }

    struct TEntry {
        TToolBarStateItem Item;
        TXToolBar* Bar = nullptr;
    };
    // area -> line -> entries; a wanted line past the last one makes a new line after it
    std::map<int, std::map<int, QList<TEntry>>> areas;
    int counts[4] = {};
    for (const TToolBarStateLine& line : state->Lines) {
        const int index = counts[line.Area]++;
        for (const TToolBarStateItem& item : line.Items)
            areas[line.Area][index].append(
                {item, window->findChild<TXToolBar*>(item.Name, Qt::FindDirectChildrenOnly)});
    }

    QList<TXToolBar*> floated;
    for (const auto& [bar, place] : places) {
        TEntry entry{{}, bar};
        entry.Item.Name = bar->objectName();
        int area = 2;
        int line = 0;
        bool found = false;
        for (auto& [a, lines] : areas) {
            for (auto& [l, entries] : lines)
                for (qsizetype i = 0; i < entries.size() && !found; ++i)
                    if (entries[i].Bar == bar) {
                        entry = entries.takeAt(i);
                        area = a;
                        line = l;
                        found = true;
                    }
        }
        if (place.Docks) {
            area = StateArea(place.Docks->Area());
            line = place.Line;
            entry.Item.Floating = false;
            entry.Item.Rect = QRect();
            entry.Item.Vertical = VerticalArea(area);
            entry.Item.Pos = place.Pos;
            entry.Item.Shown = place.Docks->AllowVisible();
        } else {
            // Floating, it keeps its line so that it can go back there.
            entry.Item.Floating = true;
            entry.Item.Rect = place.Frame;
            entry.Item.Vertical = false;
            // Restored hidden and shown afterwards: a window manager then takes it in at its
            // place, and Qt knows that place.
            entry.Item.Shown = false;
            floated.append(bar);
        }
        areas[area][line].append(entry);
    }

    state->Lines.clear();
    for (auto& [area, lines] : areas) {
        for (auto& [index, entries] : lines) {
            if (entries.isEmpty())
                continue;
            std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
                return a.Item.Pos < b.Item.Pos;
            });
            // Qt lays a line out from lengths: the gap up to the next bar goes to the one
            // before it.
            TToolBarStateLine out;
            out.Area = area;
            const bool vertical = VerticalArea(area);
            for (qsizetype i = 0; i < entries.size(); ++i) {
                TToolBarStateItem item = entries[i].Item;
                item.PreferredSize = -1;
                if (!item.Floating && entries[i].Bar) {
                    for (qsizetype j = i + 1; j < entries.size(); ++j) {
                        if (entries[j].Item.Floating)
                            continue;
                        const QSize hint = entries[i].Bar->sizeHint();
                        const bool barVertical = entries[i].Bar->orientation() == Qt::Vertical;
                        const int natural = vertical == barVertical
                                                ? (vertical ? hint.height() : hint.width())
                                                : (vertical ? hint.width() : hint.height());
                        const int gap = entries[j].Item.Pos - item.Pos;
                        if (gap > natural)
                            item.PreferredSize = gap;
                        break;
                    }
                }
                out.Items.append(item);
            }
            state->Lines.append(out);
        }
    }

    if (!window->restoreState(state->Serialize()))
        return;
    for (TXToolBar* bar : floated) {
        bar->floatFrame_ = bar->geometry();
        if (window->isVisible())
            bar->show();
        else
            bar->pendingShow_ = true;
    }
    for (auto* bar : window->findChildren<TXToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->ReadPlace();
        QTimer::singleShot(0, bar, &TXToolBar::CheckPlace);
    }
}

void TXToolBar::ReadPlace()
{
    const std::optional<TMainWindowState> state = TMainWindowState::Parse(window_->saveState());
    if (!state) {
        qCWarning(lcToolkit, "the saved toolbar state cannot be read: %s keeps its place",
                  qUtf8Printable(objectName()));
        return;
    }
    int counts[4] = {};
    for (const TToolBarStateLine& line : state->Lines) {
        const int index = counts[line.Area]++;
        for (const TToolBarStateItem& item : line.Items) {
            if (item.Name != objectName())
                continue;
            if (TDocks* d = DocksOf(line.Area)) {
                DockBase = d;
                DockLine = index;
                DockPos = item.Pos;
            }
            return;
        }
    }
}

void TXToolBar::CheckPlace()
{
    const bool floating = isFloating();
    TDocks* now = floating ? nullptr : DockedTo();
    if (floating == reportedFloating_ && now == reported_.data())
        return;
    reported_ = now;
    reportedFloating_ = floating;
    ReadPlace();
    UpdateFloatAction();
    if (!OnDockChanged)
        return;
    if (Application)
        Application->Guard(OnDockChanged);
    else
        OnDockChanged();
}

void TXToolBar::ToggleFloat()
{
    if (isFloating()) {
        if (DockBase && DockBase->AllowVisible())
            DockAt(DockBase, DockLine, DockPos);
        return;
    }
    if (!Docked())
        return;
    QSize size = sizeHint();
    if (orientation() == Qt::Vertical)
        size.transpose();
    Float(QRect(mapToGlobal(QPoint(0, 0)), size));
    if (isFloating()) {
        adjustSize();
        floatFrame_ = geometry();
    }
}

void TXToolBar::UpdateFloatAction()
{
    const bool floating = isFloating();
    floatAction_->setText(floating ? QStringLiteral("&Dock") : QStringLiteral("&Float"));
    floatAction_->setEnabled(floating ? DockBase && DockBase->AllowVisible() : Docked());
}

QMenu* TXToolBar::ContextMenu(QWidget* parent)
{
    UpdateFloatAction();
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(floatAction_);
    return menu;
}

void TXToolBar::contextMenuEvent(QContextMenuEvent* e)
{
    // By keyboard the menu opens at the focused button (Qt gives its middle), else at the
    // pointer.
    QMenu* menu = ContextMenu(this);
    menu->popup(e->globalPos());
    if (e->reason() == QContextMenuEvent::Keyboard)
        menu->setActiveAction(floatAction_);
    e->accept();
}

void TXToolBar::ArrangeControls()
{
    if (isFloating()) {
        if (orientation() != Qt::Horizontal) {
            setOrientation(Qt::Horizontal);
            adjustSize();
        }
        return;
    }
    const TDocks* d = DockedTo();
    const bool vertical =
        d && (d->Area() == Qt::LeftToolBarArea || d->Area() == Qt::RightToolBarArea);
    setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    if (layout())
        layout()->invalidate();
    updateGeometry();
}

QFont TXToolBar::CaptionFont() const
{
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(11);
    return f;
}

QRect TXToolBar::CaptionRect() const
{
    return isFloating() && captionHeight_ > 0 ? QRect(0, 0, width(), captionHeight_) : QRect();
}

// Floating, the bar is a small tool window: a caption strip of its own above the buttons, drawn
// by the bar so that it shows with and without a window manager.
void TXToolBar::UpdateCaption()
{
    const int height = isFloating() ? QFontMetrics(CaptionFont()).height() + 4 : 0;
    if (captionHeight_ == height || !layout())
        return;
    captionHeight_ = height;
    // The layout's margin makes room for the caption; the buttons are moved below it.
    layout()->setContentsMargins(0, height, 0, 0);
    BelowCaption();
    if (isFloating() && this->height() < sizeHint().height())
        resize(qMax(width(), sizeHint().width()), sizeHint().height());
    update();
}

// Qt's toolbar layout counts a top margin in the bar's size but still places the buttons at the
// top edge: after every layout pass, the buttons go down below the caption (and back up docked).
void TXToolBar::BelowCaption()
{
    int right = 0;
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            continue;
        QPoint laidOut = w->pos();
        // Still where this bar put it: without the shift it is where the layout put it.
        const QVariant placed = w->property("snapPlaced");
        if (placed.isValid() && placed.toPoint() == w->pos())
            laidOut.ry() -= w->property("snapShift").toInt();
        const QPoint target = laidOut + QPoint(0, captionHeight_);
        if (target != w->pos())
            w->move(target);
        w->setProperty("snapPlaced", target);
        w->setProperty("snapShift", captionHeight_);
        if (w->isVisibleTo(this))
            right = qMax(right, w->geometry().right() + 1);
    }
    // Floating, the bar is as wide as its buttons need, so none is cut off.
    if (isFloating() && right > width())
        resize(right + 2, height());
}

void TXToolBar::paintEvent(QPaintEvent* e)
{
    QToolBar::paintEvent(e);
    const QRect caption = CaptionRect();
    if (caption.isEmpty())
        return;
    QPainter p(this);
    p.fillRect(caption, palette().color(QPalette::Active, QPalette::Highlight));
    p.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    p.setFont(CaptionFont());
    const QRect text = caption.adjusted(4, 0, -4, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(CaptionFont()).elidedText(windowTitle(), Qt::ElideRight, text.width()));
}

bool TXToolBar::event(QEvent* e)
{
    // The caption moves the floating bar, through the window manager where there is one.
    if (!CaptionRect().isEmpty() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
         e->type() == QEvent::MouseButtonRelease)) {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint at = m->position().toPoint();
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton &&
            CaptionRect().contains(at)) {
            captionGrab_ = at;
            if (windowHandle() && windowHandle()->startSystemMove())
                captionGrab_.reset();
            e->accept();
            return true;
        }
        if (captionGrab_) {
            if (e->type() == QEvent::MouseMove && (m->buttons() & Qt::LeftButton))
                move(m->globalPosition().toPoint() - *captionGrab_);
            else if (e->type() == QEvent::MouseButtonRelease)
                captionGrab_.reset();
            e->accept();
            return true;
        }
    }
    // The context menu keys, from a focused button of the bar (it leaves them to the bar).
    if (e->type() == QEvent::KeyPress && !QApplication::activePopupWidget()) {
        const auto* k = static_cast<QKeyEvent*>(e);
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if ((k->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
            (k->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
            QWidget* at = QApplication::focusWidget();
            if (!at || (at != this && !isAncestorOf(at)))
                at = this;
            QMenu* menu = ContextMenu(this);
            menu->popup(at->mapToGlobal(at->rect().center()));
            menu->setActiveAction(floatAction_);
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Resize) {
        const bool done = QToolBar::event(e);
        BelowCaption();
        return done;
    }
    if (e->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // After the click is over: floating rebuilds the bar's native window.
        QTimer::singleShot(0, this, &TXToolBar::ToggleFloat);
        e->accept();
        return true;
    }
    return QToolBar::event(e);
}

void TXToolBar::KeepFloatFrame()
{
    // A window manager that takes the bar in may leave Qt believing it stands at the corner of
    // the frame it made; placing it once more brings Qt's idea and the screen together.
    if (floatFrame_.isNull() || !isFloating())
        return;
    if (geometry() != floatFrame_)
        setGeometry(floatFrame_);
    floatFrame_ = QRect();
}

bool TXToolBar::eventFilter(QObject* watched, QEvent* e)
{
    // A bar restored floating before its window came up shows with the window.
    if (watched == window_ && e->type() == QEvent::Show && pendingShow_) {
        pendingShow_ = false;
        // Once the window is up, so that the bar stands above it.
        QTimer::singleShot(0, this, [this] {
            show();
            raise();
        });
    }
    if (watched == this && e->type() == QEvent::Show && !floatFrame_.isNull())
        QTimer::singleShot(0, this, &TXToolBar::KeepFloatFrame);
    return QToolBar::eventFilter(watched, e);
}

QToolButton* TXToolBar::AddButton(const QString& objectName, const QString& hint, const QIcon& icon,
                                  int width)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(width, 28);
    button->setAutoRaise(true);
    button->setToolTip(GetShortHint(hint));
    button->setStatusTip(GetLongHint(hint));
    button->setAccessibleName(SpokenName(GetShortHint(hint)));
    button->setAccessibleDescription(GetLongHint(hint));
    addWidget(button);
    return button;
}

std::optional<TXToolBar::TPlace> TXToolBar::StoredPlace() const
{
    const QMap<QString, QString> v =
        TRegistry::ReadKey(RegistryKey + QLatin1Char('\\') + objectName(),
                           {kDockedTo, kDockLine, kDockPos, kLeft, kTop, kWidth, kHeight});
    if (!v.contains(kDockedTo))
        return std::nullopt;
    const QString dockedTo = v.value(kDockedTo);
    if (!dockedTo.isEmpty()) {
        TDocks* docks = nullptr;
        if (AllDocks)
            for (TDocks* d : *AllDocks)
                if (d->objectName() == dockedTo)
                    docks = d;
        const auto line = Decimal(v.value(kDockLine), 0, 63);
        const auto pos = Decimal(v.value(kDockPos), 0, 0x7fff);
        if (!docks || !line || !pos)
            return std::nullopt;
        return TPlace{docks, QRect(), *line, *pos};
    }
    const auto left = Decimal(v.value(kLeft), -0x7fff, 0x7fff);
    const auto top = Decimal(v.value(kTop), -0x7fff, 0x7fff);
    const auto width = Decimal(v.value(kWidth), 1, 0x7fff);
    const auto height = Decimal(v.value(kHeight), 1, 0x7fff);
    if (!left || !top || !width || !height)
        return std::nullopt;
    return TPlace{nullptr, OnScreen(QRect(*left, *top, *width, *height)), 0, 0};
}

void TXToolBar::RestorePositions(const QList<TXToolBar*>& bars)
{
    QList<std::pair<TXToolBar*, TPlace>> places;
    for (TXToolBar* bar : bars)
        if (bar->AutoSavePosition && !bar->RegistryKey.isEmpty())
            if (const auto place = bar->StoredPlace())
                places.append({bar, *place});
    if (!places.isEmpty())
        Apply(places.front().first->window_, places);
}

void TXToolBar::SavePosition()
{
    if (!AutoSavePosition || RegistryKey.isEmpty())
        return;
    QList<std::pair<QString, QString>> values;
    if (isFloating()) {
        const QRect g = geometry();
        values = {{kDockedTo, QString()},
                  {kLeft, QString::number(g.x())},
                  {kTop, QString::number(g.y())},
                  {kWidth, QString::number(g.width())},
                  {kHeight, QString::number(g.height())}};
    } else {
        ReadPlace();
        if (!DockBase)
            return;
        values = {{kDockedTo, DockBase->objectName()},
                  {kDockLine, QString::number(DockLine)},
                  {kDockPos, QString::number(DockPos)}};
    }
    // Store errors are the store's: the program reports nothing, and the store keeps the place
    // it had.
    if (!TRegistry::WriteKey(RegistryKey + QLatin1Char('\\') + objectName(), values))
        qCWarning(lcToolkit, "the place of toolbar %s was not saved: cannot write %s",
                  qUtf8Printable(objectName()), qUtf8Printable(TRegistry::FileName()));
}

void TXToolBar::SavePositions(const QList<TXToolBar*>& bars)
{
    for (TXToolBar* bar : bars)
        bar->SavePosition();
}

} // namespace snap
