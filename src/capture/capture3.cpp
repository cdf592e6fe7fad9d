/*
 * Waits over the frozen screen for a button release and, given a locator, shows meanwhile what
 * lies under the pointer. Each loupe move asks the locator for the target there, adds its name and
 * rectangle to the readout and puts a frame of four thin windows around it. The last window, line
 * and rectangle are kept, so moving within one target rebuilds nothing. The release stores no
 * pick; it only ends the form with mrOk.
 */
#include "capture/capture3.h"

#include "platform/services/PlatformServices.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Forms.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace snap {

namespace {

// Names longer than this are cut in the readout: the loupe stays a loupe.
constexpr int kPickNameChars = 40;
// Device pixels of the frame's outline: a dark line outside a light one, seen on any screen.
constexpr int kFrameWidth = 2;

// One side of the frame, as a window of its own that takes neither focus nor input, so clicks on
// it reach what lies below. The side numbers 0 to 3 must keep the order of parts in ShowFrame:
// top, bottom, left, right.
class TFrameEdge : public QWidget {
public:
    TFrameEdge(QWidget* owner, int side)
        : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::BypassWindowManagerHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus),
          side_(side)
    {
        setObjectName(QStringLiteral("PickFrame"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // The inner half light: top and left edges' far half, bottom and right edges' near half.
        const int w = width(), h = height();
        // With a height of 2, the top edge has row 0 black and row 1 white, the bottom edge the
        // reverse. With a height of 1, h / 2 is 0: the top turns all white and the bottom stays
        // black.
        switch (side_) {
        case 0:
            painter.fillRect(QRect(0, h / 2, w, h - h / 2), Qt::white);
            break;
        case 1:
            painter.fillRect(QRect(0, 0, w, h / 2), Qt::white);
            break;
        case 2:
            painter.fillRect(QRect(w / 2, 0, w - w / 2, h), Qt::white);
            break;
        default:
            painter.fillRect(QRect(0, 0, w / 2, h), Qt::white);
            break;
        }
    }

private:
    int side_;
};

} // namespace

QString PickRectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TForm3::TForm3(IScreenReader& screen) : TForm3(screen, TCaptureSpace()) {}

TForm3::TForm3(IScreenReader& screen, const TCaptureSpace& space, IWindowLocator* locator)
    : TOverlayForm(screen, space, "Form3", 40,
                   QStringLiteral("Capture Window or Control: click a window or control, or move "
                                  "with the arrow keys and press Space; Escape cancels"),
                   false),
      locator_(locator)
{
    UseCursor(crHand, "CURSOR_1");
    FormCreate();
}

TForm3::~TForm3()
{
    if (Screen)
        Screen->SetCursor(crDefault);
}

void TForm3::FormActivate()
{
    UseCursor(crHand, "CURSOR_1");
}

// Any button counts, and only the place of the release matters, not where the press was.
void TForm3::PointerRelease(Qt::MouseButton, const QPoint& p)
{
    // Off the monitors the overlay covers the user sees no frozen screen: no pick there.
    if (!Space().Contains(p))
        return;
    done(mrOk);
}

void TForm3::LoupeMoved(const QPoint& p, QStringList& lines)
{
    if (!locator_)
        return;
    // The program's own windows over the screen: the overlay, the loupe, the frame.
    QList<std::uintptr_t> skip{std::uintptr_t(winId())};
    // internalWinId, unlike winId, does not create a native window for a widget that has none yet.
    for (const QWidget* w : findChildren<QWidget*>())
        if (w->isWindow() && w->internalWinId())
            skip << std::uintptr_t(w->internalWinId());
    const IWindowLocator::TPreview target = locator_->Preview(p, skip);
    if (!target.Window || target.Rect.isEmpty()) {
        lastWindow_ = 0;
        ShowFrame(QRect());
        return;
    }
    if (target.Window != lastWindow_ || target.Rect != frame_) {
        // Line breaks and runs of blanks become single spaces, keeping the readout to one line. A
        // name of 41 characters is cut to 39 plus the ellipsis, 40 in all.
        QString name = target.Name.simplified();
        if (name.size() > kPickNameChars)
            name = name.left(kPickNameChars - 1) + QChar(0x2026);
        lastLine_ = name.isEmpty() ? PickRectText(target.Rect)
                                   : name + QStringLiteral("  ") + PickRectText(target.Rect);
        lastWindow_ = target.Window;
        ShowFrame(target.Rect);
    }
    lines << lastLine_;
}

QRect TForm3::FramePlace() const
{
    // Hiding the overlay hides the edges but leaves frame_ set, so the top edge's visibility
    // decides.
    return edges_[0] && edges_[0]->isVisible() ? frame_ : QRect();
}

void TForm3::ShowFrame(const QRect& r)
{
    if (r == frame_ && (r.isNull() || (edges_[0] && edges_[0]->isVisible())))
        return;
    frame_ = r;
    if (r.isNull()) {
        for (QWidget* edge : edges_)
            if (edge)
                edge->hide();
        return;
    }
    // All four edges are made together, so testing the first is enough; the form owns them as
    // their parent. The form filters its own events to see its Hide.
    if (!edges_[0]) {
        for (int side = 0; side < 4; ++side)
            edges_[side] = new TFrameEdge(this, side);
        installEventFilter(this);
    }
    // For 100x50 at 10,20, t is 2: the top lies at y 20, the bottom at y 68, and the sides run
    // from y 22 for 46 pixels. A target one pixel high gives t = 1 and sides of height 0, which
    // are hidden below.
    const int t = std::min({kFrameWidth, r.width(), r.height()});
    // Top, bottom, left, right, in screen device pixels.
    const QRect parts[4] = {
        QRect(r.left(), r.top(), r.width(), t),
        QRect(r.left(), r.bottom() + 1 - t, r.width(), t),
        QRect(r.left(), r.top() + t, t, std::max(0, r.height() - 2 * t)),
        QRect(r.right() + 1 - t, r.top() + t, t, std::max(0, r.height() - 2 * t)),
    };
    const qreal dpr = Dpr();
    for (int side = 0; side < 4; ++side) {
        const QRect& d = parts[side];
        QWidget* edge = edges_[side];
        if (d.isEmpty()) {
            edge->hide();
            continue;
        }
        // Widgets are placed in logical pixels: at a ratio of 1.5, 300 device pixels from the
        // origin become 200. Sizes round up, so a 2-pixel edge (1.33) becomes 2 and never
        // vanishes.
        const QPointF local = QPointF(d.topLeft() - Origin()) / dpr;
        const QPoint global = mapToGlobal(local).toPoint();
        edge->setGeometry(QRect(global, QSize(std::max(1, int(std::ceil(d.width() / dpr))),
                                              std::max(1, int(std::ceil(d.height() / dpr))))));
        if (!edge->isVisible()) {
            edge->show();
            edge->raise();
        }
    }
}

bool TForm3::eventFilter(QObject* watched, QEvent* event)
{
    // Gone with the overlay, before a capture reads the screen.
    if (watched == this && event->type() == QEvent::Hide)
        for (QWidget* edge : edges_)
            if (edge)
                edge->hide();
    return TOverlayForm::eventFilter(watched, event);
}

} // namespace snap
