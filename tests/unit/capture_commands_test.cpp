// The four capture commands on a fake screen: names and numbers, the waits, the overlays'
// selections and their bad cases, the report, rolled-up behaviour and refused re-entry.

#include "MainFormFixture.h"
#include "capture/SystemCommands.h"

#include "formats/graphics/Bitmap.h"
#include "toolkit/components/WinRoll.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/SystemMenu.h"

#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

using namespace snap;
using namespace snaptest;

namespace {

// Each pixel's colour comes from its position, so a grab shifted by one pixel no longer compares
// equal. Red and green hold the low eight bits of x and y, and blue mixes in the higher bits:
// pixel (300, 200) gets red 44, green 200 and blue 1 * 40 + 0 * 80 = 40.
QImage Screen1024()
{
    QImage img(1024, 768, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x & 255, y & 255, (x >> 8) * 40 + (y >> 8) * 80));
    return img;
}

// One step of a scripted gesture on an overlay. The position is in the overlay's own coordinates;
// for a Key step only the key is read, and button and position are ignored.
struct TMouse {
    enum Kind { Press, Move, Release, Key } kind;
    Qt::MouseButton button;
    QPoint at;
    int key = 0; // for a Key: pressed and let go
};

// Runs the commands through the real main window while the screen, the clock and the window
// locator are fakes. A capture with an overlay does not return before the overlay ends, so a test
// queues its gesture with OnOverlay first and then starts the command.
class CaptureTest : public MainFormTest {
protected:
    // Puts in place the screen that ExpectPixels compares with and the folder that the expected
    // captions, such as "/shots/Capture 1", begin with.
    void BeforeCreate() override
    {
        fakes->screen->image = Screen1024();
        WriteIni("[Program Options]\nFile Directory=/shots\n");
    }

    // Plays mouse events on the overlay once it is up, recording whether the program was off
    // the screen then.
    void OnOverlay(QList<TMouse> events)
    {
        // The command that opens the overlay runs after this function has returned, so a timer
        // looks for the overlay every millisecond from inside the overlay's event loop. The form
        // owns the timer in case no overlay ever comes.
        auto* timer = new QTimer(form.get());
        timer->setInterval(1);
        // The events are captured by value because the argument is gone by the time the timer
        // fires.
        QObject::connect(timer, &QTimer::timeout, [this, timer, events] {
            QWidget* overlay = QApplication::activeModalWidget();
            // Without a modal widget, or with one whose name does not begin with "Form", such as a
            // message, the timer keeps trying.
            if (!overlay || !overlay->objectName().startsWith("Form"))
                return;
            // Stopped before the events are sent, so that a timeout while they are handled cannot
            // play the gesture twice. deleteLater is used because this code runs inside the
            // timer's own signal.
            timer->stop();
            timer->deleteLater();
            overlayName = overlay->objectName();
            // Both values are read before the first event, since the gesture may end the overlay
            // and with it bring the program back or close the window.
            hiddenDuringOverlay = !form->isVisible();
            windowDuringOverlay = Newest() ? Newest()->Caption() : QString();
            for (const TMouse& m : events) {
                if (m.kind == TMouse::Key) {
                    // A key is sent as press and release, so the overlay may act on either of
                    // them.
                    for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
                        QKeyEvent k(t, m.key, Qt::NoModifier);
                        QCoreApplication::sendEvent(overlay, &k);
                    }
                    continue;
                }
                const QEvent::Type type = m.kind == TMouse::Press     ? QEvent::MouseButtonPress
                                          : m.kind == TMouse::Release ? QEvent::MouseButtonRelease
                                                                      : QEvent::MouseMove;
                // Qt's buttons() gives the state after the event, so a release reports no button
                // as held, while a press or a drag reports its own.
                const Qt::MouseButtons held =
                    m.kind == TMouse::Release ? Qt::NoButton : Qt::MouseButtons(m.button);
                // Built with both the local and the global position, so that the overlay may read
                // either one and finds the same point.
                QMouseEvent e(type, QPointF(m.at), overlay->mapToGlobal(QPointF(m.at)), m.button,
                              held, Qt::NoModifier);
                QCoreApplication::sendEvent(overlay, &e);
            }
            // One the events did not end is ended here, so that the test goes on to fail.
            overlayStayed = overlay->isVisible();
            // An overlay left open would keep the command from returning and hang the test. The
            // cast relies on each widget accepted by the name check above being a QDialog.
            if (overlayStayed)
                static_cast<QDialog*>(overlay)->done(-1);
        });
        timer->start();
    }
    // The waits asked of the fake clock in milliseconds, in order. Tests clear the list just
    // before the command, so that earlier steps do not count.
    QList<std::uint32_t> Waits() const { return clock->waits; }
    const TBitmap* Picture() const
    {
        // Null both when there is no window and when its picture holds something other than a
        // bitmap, an empty picture included.
        TMDIChild* c = Newest();
        return c ? dynamic_cast<const TBitmap*>(c->Image1->Picture().Graphic()) : nullptr;
    }
    // Compares the newest window's bitmap with the same rectangle cut from the fake screen, so
    // size and content are checked at once. A failed ASSERT leaves this helper only; the calling
    // test goes on.
    void ExpectPixels(const QRect& from)
    {
        ASSERT_NE(Picture(), nullptr);
        EXPECT_EQ(Picture()->Image(), fakes->screen->image.copy(from));
    }
    QString Info(TInfoEdit* e) const { return e->text(); }

    // These fields are written by the OnOverlay timer and keep their values until the next overlay
    // appears.
    QString overlayName;
    bool overlayStayed = false;
    bool hiddenDuringOverlay = false;
    QString windowDuringOverlay; // the caption of the window the capture made, under its overlay
};

} // namespace

TEST_F(CaptureTest, DesktopCaptureIsNamedNumberedAndScrolledNotSized)
{
    // The two plain windows take numbers 1 and 2, so the capture below must be number 3: both
    // kinds of window share one counter.
    Click(TMainItem::FileNewItem);
    Click(TMainItem::FileNewItem);
    clock->waits.clear();
    Click(TMainItem::Desktop1);
    TMDIChild* child = Newest();
    ASSERT_NE(child, nullptr);
    // The caption carries the folder, while the status panel shows the bare name.
    EXPECT_EQ(child->Caption(), "/shots/Capture 3");
    EXPECT_EQ(Panel(2), "Capture 3");
    // A desktop capture has no overlay, so there is a single wait, between leaving the screen and
    // the grab.
    EXPECT_EQ(Waits(), QList<std::uint32_t>({400}));
    ExpectPixels(QRect(0, 0, 1024, 768));
    EXPECT_EQ(child->size(), child->sizeHint()); // the default size, scrolled
    // The scroll range covers the rulers too: the picture's 1024 columns plus the width of the
    // left ruler panel, and its 768 rows plus the height of the top one.
    EXPECT_EQ(child->HorzRange(), 1024 + child->Panel2->width());
    EXPECT_EQ(child->VertRange(), 768 + child->Panel1->height());
    EXPECT_TRUE(child->HorzScrollBar->isVisible());
    // The picture control is as large as the screen, though the window shows a part of it.
    EXPECT_EQ(Info(info->edHeight), "768");
    EXPECT_EQ(Info(info->edWidth), "1024");
    EXPECT_EQ(child->Image1->toolTip(), "Height: 768 pixels  Width: 1024 pixels");
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(app->Minimized());
    // The new window counts although the program was off the screen when it came.
    EXPECT_TRUE(form->Item(TMainItem::FileSaveItem)->isEnabled());
    EXPECT_TRUE(form->Button(TMainButton::SaveBtn)->isEnabled());
}

TEST_F(CaptureTest, AnEmptyFolderAndAFolderEndingInASlashAreUsedAsStored)
{
    // As the settings file holds them, read at the main window's activation.
    WriteIni("[Program Options]\nFile Directory=\n");
    Reactivate();
    Click(TMainItem::Desktop1);
    // Folder, slash and name are simply joined. An empty folder therefore gives a leading slash,
    // and a folder that ends in one gives two in a row below.
    EXPECT_EQ(Newest()->Caption(), "/Capture 1");
    EXPECT_EQ(Panel(2), "Capture 1");
    Click(TMainItem::FileCloseItem);
    WriteIni("[Program Options]\nFile Directory=/shots/\n");
    Reactivate();
    Click(TMainItem::Desktop1);
    // The number is 1 again after the close and the reactivation, whereas a window closed by a bad
    // selection leaves the numbers running on.
    EXPECT_EQ(Newest()->Caption(), "/shots//Capture 1");
}

TEST_F(CaptureTest, AreaCaptureGrabsTheDraggedRectangleAfterTheOverlay)
{
    // Moved to the corner first, so that the centring checked at the end is a visible change.
    form->move(0, 0);
    // Dragging from (100, 100) to (300, 200) selects 200 x 100 pixels: the end point itself is not
    // part of the rectangle.
    OnOverlay({{TMouse::Press, Qt::LeftButton, {100, 100}},
               {TMouse::Move, Qt::LeftButton, {250, 150}},
               {TMouse::Move, Qt::LeftButton, {300, 200}},
               {TMouse::Release, Qt::LeftButton, {300, 200}}});
    clock->waits.clear();
    Press(TMainButton::SpeedButton2);
    EXPECT_EQ(overlayName, "Form2");
    EXPECT_TRUE(hiddenDuringOverlay);
    // One wait comes before the overlay opens and one between its closing and the grab, so that
    // the overlay is not in the picture.
    EXPECT_EQ(Waits(), QList<std::uint32_t>({400, 400}));
    ExpectPixels(QRect(100, 100, 200, 100));
    TMDIChild* child = Newest();
    EXPECT_EQ(child->Caption(), "/shots/Capture 1");
    // Unlike a desktop capture, the window is sized to the picture plus the two ruler panels.
    EXPECT_EQ(child->size(), QSize(200 + child->Panel2->width(), 100 + child->Panel1->height()));
    EXPECT_EQ(Info(info->edHeight), "100");
    EXPECT_EQ(Info(info->edWidth), "200");
    EXPECT_EQ(child->Image1->toolTip(), "Height: 100 pixels  Width: 200 pixels");
    // Centred by its outer frame.
    const QRect frame = form->frameGeometry();
    // With a frame 600 pixels wide, for example, the left edge would be at (1024 - 600) / 2 = 212.
    EXPECT_EQ(frame.topLeft(), QPoint((1024 - frame.width()) / 2, (768 - frame.height()) / 2));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(CaptureTest, BadSelectionsAreReportedAndTheirWindowCloses)
{
    // Three ways to get no usable rectangle: no extent at all, a negative one (300 to 100 gives a
    // width of -200), and a release that no press came before.
    const struct {
        const char* name;
        QList<TMouse> events;
    } rows[] = {
        {"click without moving",
         {{TMouse::Press, Qt::LeftButton, {50, 60}}, {TMouse::Release, Qt::LeftButton, {50, 60}}}},
        {"dragged up and left",
         {{TMouse::Press, Qt::LeftButton, {300, 200}},
          {TMouse::Move, Qt::LeftButton, {100, 100}},
          {TMouse::Release, Qt::LeftButton, {100, 100}}}},
        {"right button only", {{TMouse::Release, Qt::RightButton, {10, 10}}}},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Shown().clear();
        OnOverlay(row.events);
        Click(TMainItem::Area1);
        ++number;
        // The window exists while its overlay is up, and each failed capture uses up a number, so
        // the captions run from 1 to 3 although no window is left after any round.
        EXPECT_EQ(windowDuringOverlay, QStringLiteral("/shots/Capture %1").arg(number));
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown().at(0).Text, "Error selecting rectangle, try again!");
        EXPECT_EQ(Shown().at(0).Title, "Information");
        EXPECT_EQ(Shown().at(0).Buttons, mbOK);
        // Pending events are processed before the windows are counted, so that a close still under
        // way can finish.
        Pump();
        EXPECT_EQ(form->MDIChildCount(), 0);
        // The size fields go back to zero, as no picture was captured.
        EXPECT_EQ(Info(info->edHeight), "0");
        EXPECT_EQ(Info(info->edWidth), "0");
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(CaptureTest, ABadSelectionHandsTheActivationBackToTheWindowActiveBefore)
{
    QList<QPointer<TMDIChild>> w;
    for (int i = 0; i < 3; ++i) {
        Click(TMainItem::FileNewItem);
        w.append(form->ActiveMDIChild());
    }
    // B active: neither the oldest (A) nor the new window's creation neighbour (C).
    ClientArea()->setActiveSubWindow(w[1]->SubWindow());
    Pump();
    Shown().clear();
    OnOverlay({{TMouse::Release, Qt::RightButton, {10, 10}}});
    Click(TMainItem::Area1);
    Pump();
    // The capture's own window has gone again, so only the three made above remain.
    ASSERT_EQ(form->MDIChildCount(), 3);
    EXPECT_EQ(form->ActiveMDIChild(), w[1]);
    Shown().clear();
}

TEST_F(CaptureTest, EscapeOnEachOverlayCancelsWithoutAQuestionAndNumbersGoOnAsAfterABadOne)
{
    // A bad selection takes its number and closes its window.
    OnOverlay({{TMouse::Release, Qt::LeftButton, {5, 5}}});
    // Answers are queued before the command, because the message appears and is closed while the
    // command is still running.
    TMessageSeam::Answer(mrOk);
    Click(TMainItem::Area1);
    ASSERT_EQ(form->MDIChildCount(), 0);
    const struct {
        TMainItem item;
        const char* overlay;
    } cases[] = {{TMainItem::Area1, "Form2"},
                 {TMainItem::CaptureWindoworControl1, "Form3"},
                 {TMainItem::CaptureIcon1, "Form4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overlay);
        Shown().clear();
        OnOverlay({{TMouse::Key, Qt::NoButton, {}, Qt::Key_Escape}});
        Click(c.item);
        EXPECT_EQ(overlayName, c.overlay);
        // False only if the key itself ended the overlay; the forced end in OnOverlay would have
        // left it true.
        EXPECT_FALSE(overlayStayed) << "Escape did not end the overlay";
        EXPECT_TRUE(hiddenDuringOverlay);
        EXPECT_EQ(form->MDIChildCount(), 0) << "the capture's window is left";
        EXPECT_TRUE(Shown().isEmpty()) << "a question or a message came";
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(app->Minimized());
    }
    // The bad selection took number 1 and the three cancelled captures 2 to 4, the window pick
    // included although it never makes a window. This capture is therefore number 5.
    Click(TMainItem::Desktop1);
    EXPECT_EQ(Newest()->Caption(), "/shots/Capture 5");
}

TEST_F(CaptureTest, CancelInTheBadSelectionsCloseQuestionKeepsAnEmptyWindow)
{
    Click(TMainItem::FileNewItem);
    Click(TMainItem::ForceClose1);
    Click(TMainItem::FileCloseItem); // answered by nothing: Cancel keeps it
    Click(TMainItem::CloseAll1);
    Shown().clear();
    OnOverlay({{TMouse::Release, Qt::LeftButton, {5, 5}}});
    // The answers are used in order: OK closes the error message, and Cancel then refuses the
    // close question.
    TMessageSeam::Answer(mrOk);
    TMessageSeam::Answer(mrCancel);
    Click(TMainItem::Area1);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(1).Type, TMsgDlgType::mtConfirmation);
    TMDIChild* child = Newest();
    ASSERT_NE(child, nullptr);
    // A refused close must also take back the closing state, or the window would stay open but
    // count as going away.
    EXPECT_FALSE(child->Closing());
    EXPECT_TRUE(child->Image1->Picture().Empty());
    // With no picture the fitted size is 0 plus the ruler panels.
    EXPECT_EQ(child->size(), QSize(child->Panel2->width(), child->Panel1->height()));
    EXPECT_EQ(child->Image1->toolTip(), "Height: 0 pixels  Width: 0 pixels");
}

TEST_F(CaptureTest, WindowCaptureGrabsTheWindowUnderThePointerAfterItsWait)
{
    // The pointer at (60, 70) lies inside this window, which covers columns 40 to 139 and rows 50
    // to 129.
    fakes->locator->windows.insert(7, QRect(40, 50, 100, 80));
    fakes->locator->cursor = QPoint(60, 70);
    const QPoint before(3, 4);
    form->move(before);
    // The release is far outside the window at (500, 500), which shows that the pick goes by the
    // locator's pointer and not by the position in the event. The middle button serves as well as
    // the left.
    OnOverlay({{TMouse::Release, Qt::MiddleButton, {500, 500}}});
    clock->waits.clear();
    // Started from the system menu here, so that this way into the capture is covered too.
    form->MainSystemMenu()->Choose(cmCaptureWindow);
    Pump();
    EXPECT_EQ(overlayName, "Form3");
    // Both waits of a window capture are twice as long as those of the area and icon captures.
    EXPECT_EQ(Waits(), QList<std::uint32_t>({800, 800}));
    ExpectPixels(QRect(40, 50, 100, 80));
    TMDIChild* child = Newest();
    EXPECT_EQ(child->Caption(), "/shots/Capture 1");
    EXPECT_EQ(child->size(), QSize(100 + child->Panel2->width(), 80 + child->Panel1->height()));
    EXPECT_EQ(Info(info->edHeight), "80");
    EXPECT_EQ(child->Image1->toolTip(), "Height: 80 pixels  Width: 100 pixels");
    EXPECT_EQ(form->pos(), before); // not centred
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(CaptureTest, IconCaptureTakesTheSquareAtTheClickAndReportsThirtyTwo)
{
    OnOverlay({{TMouse::Press, Qt::LeftButton, {200, 150}},
               {TMouse::Release, Qt::LeftButton, {200, 150}}});
    clock->waits.clear();
    Click(TMainItem::CaptureIcon1);
    EXPECT_EQ(overlayName, "Form4");
    EXPECT_EQ(Waits(), QList<std::uint32_t>({400, 400}));
    // The click is the top left corner of the square, not its centre: the grab covers (200, 150)
    // to (231, 181).
    ExpectPixels(QRect(200, 150, 32, 32));
    EXPECT_EQ(Info(info->edHeight), "32");
    EXPECT_EQ(Info(info->edWidth), "32");
    EXPECT_EQ(Newest()->Image1->toolTip(), "Height: 32 pixels  Width: 32 pixels");

    // A release before any press is a bad selection; the fields still say 32.
    Shown().clear();
    OnOverlay({{TMouse::Release, Qt::RightButton, {1, 1}}});
    Click(TMainItem::CaptureIcon1);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "Error selecting rectangle, try again!");
    EXPECT_EQ(Info(info->edHeight), "32");
}

TEST_F(CaptureTest, RolledUpTheProgramStaysAndOnlyTheSecondWaitRuns)
{
    // Rolled up, the caption lists the hot keys; the plain title returns when the window is rolled
    // down at the end.
    form->findChild<TWinRoller*>()->SetRoller(true);
    Pump();
    EXPECT_EQ(form->windowTitle(), "Capture Desktop: F7  Area: F8  Window: F9  Icon: F10");
    OnOverlay({{TMouse::Press, Qt::LeftButton, {10, 10}},
               {TMouse::Move, Qt::LeftButton, {20, 30}},
               {TMouse::Release, Qt::LeftButton, {20, 30}}});
    clock->waits.clear();
    Click(TMainItem::Area1);
    EXPECT_FALSE(hiddenDuringOverlay);
    // The wait after leaving the screen falls away, since the program stays; the one between
    // overlay and grab is still needed.
    EXPECT_EQ(Waits(), QList<std::uint32_t>({400}));
    ExpectPixels(QRect(10, 10, 10, 20));
    clock->waits.clear();
    Click(TMainItem::Desktop1);
    // The desktop's only wait is the one after leaving the screen, so rolled up it has none.
    EXPECT_TRUE(Waits().isEmpty());
    form->findChild<TWinRoller*>()->SetRoller(false);
    Pump();
    EXPECT_EQ(form->windowTitle(), "Snapholme32 Lite");
}

TEST_F(CaptureTest, HotKeysStartTheCapturesAndOneDuringAWaitIsRefused)
{
    ASSERT_EQ(fakes->hotKeys->registered.value(0), int(Qt::Key_F7));
    ASSERT_EQ(fakes->hotKeys->registered.value(3), int(Qt::Key_F10));
    // F7 pressed again while the first capture waits does nothing.
    bool pressed = false;
    // Queued before the first capture starts, so that it fires while that capture handles events
    // during its wait. Fired after the capture had ended, it would make a second window and the
    // count below would be 2.
    QTimer::singleShot(0, [&] {
        pressed = true;
        fakes->hotKeys->Press(Qt::Key_F7);
    });
    fakes->hotKeys->Press(Qt::Key_F7);
    Pump(10);
    EXPECT_TRUE(pressed);
    ASSERT_EQ(form->MDIChildCount(), 1);
    EXPECT_EQ(form->MDIChildren(0)->Caption(), "/shots/Capture 1");

    OnOverlay({{TMouse::Release, Qt::LeftButton, {1, 1}}});
    fakes->hotKeys->Press(Qt::Key_F8);
    Pump(10);
    EXPECT_EQ(overlayName, "Form2");
}

TEST_F(CaptureTest, AGrabErrorIsShownAndTheProgramComesBack)
{
    // The message has no full stop here; the one expected in the shown text is added when the
    // error is displayed.
    fakes->screen->failWith = "Screen capture needs an X11 session";
    Click(TMainItem::Desktop1);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "Screen capture needs an X11 session.");
    EXPECT_TRUE(form->isVisible());
    Shown().clear();
}

TEST_F(CaptureTest, ComingBackFromACaptureLeavesEveryWindowsRulersAsTheyWere)
{
    Click(TMainItem::Desktop1);
    TMDIChild* older = Newest();
    Click(TMainItem::Desktop1);
    // The switch takes the rulers from the active window and sets what later windows start with.
    // The older window must keep its rulers even though the next capture hides and shows the whole
    // program.
    Click(TMainItem::Rulers1); // the newer one loses its rulers
    Click(TMainItem::Desktop1);
    EXPECT_TRUE(older->Panel1->isVisible());
    EXPECT_FALSE(Newest()->Panel1->isVisible()); // made with the switch off
}

// Records the main window's caption each time it changes.
class TTitleLog : public QObject {
public:
    // The log watches the window through an event filter, and Qt drops the filter when the log is
    // destroyed first.
    explicit TTitleLog(QWidget* window) : window_(window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event after the title has changed, so windowTitle() already returns the
        // new text.
        if (watched == window_ && event->type() == QEvent::WindowTitleChange)
            titles << window_->windowTitle();
        // False lets the event go on to the window, so logging does not alter its behaviour.
        return false;
    }
    QStringList titles;

private:
    QWidget* window_;
};

TEST_F(CaptureTest, AWaitOffTheScreenCountsDownInTheCaptionAndGivesItBack)
{
    WriteIni("[Program Options]\nFile Directory=/shots\nDelay Time=6000\n");
    Reactivate();
    ASSERT_EQ(form->windowTitle(), "Snapholme32 Lite");
    // Created after the reactivation, so that the log holds only the changes made by the capture.
    TTitleLog log(form.get());
    clock->waits.clear();
    Click(TMainItem::Desktop1);
    // Half of the 6000 ms delay comes before the grab, which makes three waits of one second. Each
    // number is shown before its second runs, and the plain title is put back last.
    EXPECT_EQ(log.titles, QStringList({"Snapholme32 Lite - 3", "Snapholme32 Lite - 2",
                                       "Snapholme32 Lite - 1", "Snapholme32 Lite"}));
    EXPECT_EQ(Waits(), QList<std::uint32_t>({1000, 1000, 1000}));
    EXPECT_EQ(form->windowTitle(), "Snapholme32 Lite");
    ExpectPixels(QRect(0, 0, 1024, 768));
}
