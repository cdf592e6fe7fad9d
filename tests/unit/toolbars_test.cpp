// Dock areas and toolbars: the start row, floating and docking, dock changes and their hints,
// places kept between runs, and the ToolBars switch.

#include "MainFormFixture.h"

#include "toolkit/toolbars/MainWindowState.h"
#include "toolkit/toolbars/Registry.h"
#include "toolkit/toolbars/XToolBar.h"

#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>

using namespace snap;
using namespace snaptest;

namespace {

// Drives the main window's five toolbars through direct calls and synthetic mouse, key and context
// menu events, then reads back where each bar stands. Events are mostly followed by Pump, since
// layout and focus settle only once the event loop has run. Kept places pass between runs through
// one text file, which WriteStore fills, ReadStore returns and Restart swaps while no window
// exists. The last two tests need no main window: one round-trips a plain QMainWindow's saved
// state, the other exercises the key store directly.
const char* const kBarNames[] = {"XToolBar1", "XToolBar2", "XToolBar3", "XToolBar4", "XToolBar5"};

// Adds the bar list, the store file and the mouse helpers to the shared fixture, which supplies
// form, folder, Create, Destroy and Pump.
class ToolBarTest : public MainFormTest {
protected:
    QList<TXToolBar*> Bars() const
    {
        // The order matters: the first-run test walks this list in step with kBarNames and its
        // array of start positions.
        return {form->ToolBar(TMainToolBar::XToolBar1), form->ToolBar(TMainToolBar::XToolBar2),
                form->ToolBar(TMainToolBar::XToolBar3), form->ToolBar(TMainToolBar::XToolBar4),
                form->ToolBar(TMainToolBar::XToolBar5)};
    }
    QString Store() const { return folder.path() + QStringLiteral("/Registry.ini"); }
    void WriteStore(const QByteArray& text)
    {
        // Opening for writing only truncates the file, so the text replaces the whole store. The
        // file closes when f leaves scope, so the text is on disk before Restart creates the
        // window that reads it.
        QFile f(Store());
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadStore() const
    {
        QFile f(Store());
        // A store that cannot be opened reads the same as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A new run: the window is destroyed (writing the places) and made again (reading them),
    // with the store replaced in between when asked.
    void Restart(const std::optional<QByteArray>& store = std::nullopt)
    {
        // Destroy has to come before WriteStore: the closing window writes its places, and would
        // overwrite a store that was put there earlier.
        Destroy();
        if (store)
            WriteStore(*store);
        Create();
    }
    static void DoubleClick(QWidget* w, QPoint at)
    {
        // Only the double-click event is sent, with no press or release before it, so nothing here
        // can start a drag. It goes straight to w; if w ignores it, Qt passes it on to the parent
        // widget.
        QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
        Pump(5);
    }
    // A point on the bar's handle, clear of its buttons.
    static QPoint Handle(TXToolBar* bar)
    {
        // The handle is at the left end of a horizontal bar and at the top of a vertical one. A
        // horizontal bar 28 high gives (3, 14). The point depends on the current orientation, so
        // it must be asked for again after the bar floats or docks.
        return bar->orientation() == Qt::Horizontal ? QPoint(3, bar->height() / 2)
                                                    : QPoint(bar->width() / 2, 3);
    }
};

} // namespace

TEST_F(ToolBarTest, FirstRunShowsTheFiveInOneRowAtTheTopInOrder)
{
    // Left edges in pixels, one for each bar in the order of Bars(). With nothing stored, DockPos
    // and the actual x must both equal them.
    const int positions[] = {0, 107, 179, 307, 533};
    int i = 0;
    // Starting at -1 lets the first bar pass the overlap check at x 0.
    int right = -1;
    for (TXToolBar* bar : Bars()) {
        SCOPED_TRACE(kBarNames[i]);
        EXPECT_EQ(bar->objectName(), kBarNames[i]);
        EXPECT_EQ(bar->DockedTo(), form->Dock(Qt::TopToolBarArea));
        EXPECT_EQ(form->toolBarArea(bar), Qt::TopToolBarArea);
        EXPECT_EQ(bar->DockLine, 0);
        EXPECT_EQ(bar->DockPos, positions[i]);
        EXPECT_EQ(bar->x(), positions[i]);
        // QRect::right() is x + width - 1, so bars that touch still pass: a first bar 107 wide
        // ends at 106, and the second stands at 107.
        EXPECT_GT(bar->x(), right) << "overlaps the bar before it";
        EXPECT_EQ(bar->y(), form->ToolBar(TMainToolBar::XToolBar1)->y());
        EXPECT_EQ(bar->orientation(), Qt::Horizontal);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->toolTip(), "Double click or drag to undock");
        EXPECT_TRUE(bar->AutoSavePosition);
        EXPECT_EQ(bar->RegistryKey, "Software\\Quorvellan\\Snapholme\\Free\\ToolBars");
        right = bar->geometry().right();
        ++i;
    }
    EXPECT_LE(right, form->width());
    for (TDocks* d : {form->Dock(Qt::TopToolBarArea), form->Dock(Qt::LeftToolBarArea),
                      form->Dock(Qt::RightToolBarArea), form->Dock(Qt::BottomToolBarArea)}) {
        EXPECT_EQ(d->ControlWidth, 28);
        EXPECT_EQ(d->ControlHeight, 28);
        EXPECT_EQ(d->HSpacing, 7);
        EXPECT_EQ(d->VSpacing, 6);
        EXPECT_TRUE(d->AllowVisible());
    }
}

TEST_F(ToolBarTest, FloatsAtAnExactFrameAndDocksBackWithHintsAndOneChangeEach)
{
    TXToolBar* bar = form->ToolBar(TMainToolBar::XToolBar3);
    int changes = 0;
    // The copy is taken before the replacement, so the counting wrapper forwards to the original
    // handler instead of calling itself. Without the forwarding, whatever that handler does on a
    // dock change would be lost and the hint checks would no longer test the real path.
    auto handler = bar->OnDockChanged;
    bar->OnDockChanged = [&] {
        ++changes;
        handler();
    };

    const QRect frame(150, 120, bar->width(), bar->height());
    bar->Float(frame);
    Pump(5);
    EXPECT_TRUE(bar->isFloating());
    EXPECT_TRUE(bar->isVisible());
    // At that place; a frame too small for the caption strip and the buttons grows to fit them.
    EXPECT_GT(bar->CaptionRect().height(), 0);
    EXPECT_EQ(bar->geometry().topLeft(), frame.topLeft());
    // The caption strip is added on top of the requested height: a frame 30 high with a strip of
    // 12 would give a window 42 high. The width may grow too, but by no fixed amount, hence the
    // looser check after this.
    EXPECT_EQ(bar->height(), frame.height() + bar->CaptionRect().height());
    EXPECT_GE(bar->width(), frame.width());
    EXPECT_FALSE(bar->Docked());
    EXPECT_EQ(bar->toolTip(), "");
    EXPECT_EQ(bar->statusTip(), "");
    EXPECT_EQ(changes, 1);
    // The others close up; the floating bar remembers where it stood.
    EXPECT_EQ(bar->DockBase, form->Dock(Qt::TopToolBarArea));
    // 179 is this bar's place in the first-run row; floating must leave it alone so that a later
    // docking can return there.
    EXPECT_EQ(bar->DockPos, 179);

    // Going from floating straight to another area counts as one change, not two, and moves
    // DockBase along with it.
    bar->DockAt(form->Dock(Qt::LeftToolBarArea), 0, 0);
    Pump(5);
    EXPECT_EQ(bar->DockedTo(), form->Dock(Qt::LeftToolBarArea));
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_GT(bar->height(), bar->width());
    EXPECT_EQ(bar->toolTip(), "Double click or drag to undock");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(bar->DockBase, form->Dock(Qt::LeftToolBarArea));
    EXPECT_EQ(bar->DockLine, 0);
    // The left area takes room: the client area starts right of the bar.
    EXPECT_GE(ClientArea()->x(), bar->geometry().right());

    // Docked to docked, with no floating in between, is also a single change.
    bar->DockAt(form->Dock(Qt::BottomToolBarArea), 0, 0);
    Pump(5);
    EXPECT_EQ(bar->DockedTo(), form->Dock(Qt::BottomToolBarArea));
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(changes, 3);
    EXPECT_GE(bar->y(), ClientArea()->geometry().bottom());
}

TEST_F(ToolBarTest, DoubleClickOnTheHandleFloatsAndOnTheFloatingBarDocksBack)
{
    TXToolBar* bar = form->ToolBar(TMainToolBar::XToolBar4);
    // The right area is used because its bars are vertical, so the turn to horizontal on floating
    // and back again can be seen.
    bar->DockAt(form->Dock(Qt::RightToolBarArea), 0, 40);
    Pump(5);
    ASSERT_EQ(bar->DockedTo(), form->Dock(Qt::RightToolBarArea));
    // Taken while docked, in screen coordinates. Once the bar floats it is a window, and its pos()
    // is in the same coordinates, so the two can be compared directly.
    const QPoint at = bar->mapToGlobal(QPoint(0, 0));

    DoubleClick(bar, Handle(bar));
    ASSERT_TRUE(bar->isFloating());
    EXPECT_EQ(bar->pos(), at);
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_GT(bar->width(), bar->height());
    EXPECT_EQ(bar->toolTip(), "");

    // Handle is worked out afresh here, as the bar is now horizontal and its handle has moved from
    // the top to the left.
    DoubleClick(bar, Handle(bar));
    EXPECT_FALSE(bar->isFloating());
    EXPECT_EQ(bar->DockedTo(), form->Dock(Qt::RightToolBarArea));
    EXPECT_EQ(bar->DockLine, 0);
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->toolTip(), "Double click or drag to undock");
}

namespace {

// The context menu a key opened, once it is up.
QMenu* OpenMenu()
{
    // The menu opens without blocking, so the events have to run before it can be found. The
    // result is null when no popup is up or when the popup is not a QMenu, and callers assert on
    // that.
    Pump(5);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace

// Keyboard only: a button of the bar has focus, a context menu key opens the bar's menu, and its
// command's mnemonic floats the bar where it stood and docks it back at its old place.
TEST_F(ToolBarTest, TheContextMenuKeysFloatTheBarAndDockItBackWhereItWas)
{
    TXToolBar* bar = form->ToolBar(TMainToolBar::XToolBar5);
    bar->DockAt(form->Dock(Qt::RightToolBarArea), 0, 40);
    Pump(5);
    ASSERT_EQ(bar->DockedTo(), form->Dock(Qt::RightToolBarArea));
    // Read back after docking rather than taken from the arguments, so the later comparison is
    // with the place the bar really got.
    const int line = bar->DockLine;
    const int pos = bar->DockPos;
    const QPoint at = bar->mapToGlobal(QPoint(0, 0));
    // One of its own buttons, not the hidden extension button Qt adds.
    QToolButton* button = nullptr;
    for (auto* b : bar->findChildren<QToolButton*>())
        if (!button && b->isVisible() && b->isEnabled())
            button = b;
    ASSERT_TRUE(button);

    struct TKey {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    };
    // Both keys run on the same bar. The second round relies on the first having docked it again,
    // which the assertion at the top of the loop confirms.
    for (const TKey& key : {TKey{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                            TKey{"Menu", Qt::Key_Menu, Qt::NoModifier}}) {
        SCOPED_TRACE(key.Name);
        ASSERT_FALSE(bar->isFloating());
        button->setFocus(Qt::TabFocusReason);
        // Sent to the window, not to the button, so that the key takes Qt's usual way to the focus
        // widget and the context menu event comes from the key itself.
        QTest::keyClick(form->windowHandle(), key.Key, key.Modifiers);
        QMenu* menu = OpenMenu();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(menu->actions().contains(bar->FloatAction()));
        EXPECT_EQ(bar->FloatAction()->text(), "&Float");
        EXPECT_TRUE(bar->FloatAction()->isEnabled());
        // F is the mnemonic of "&Float"; the same action later reads "&Dock" and answers to D.
        QTest::keyClick(menu, Qt::Key_F);
        Pump(5);
        ASSERT_TRUE(bar->isFloating());
        EXPECT_EQ(bar->pos(), at);
        EXPECT_EQ(bar->orientation(), Qt::Horizontal);
        EXPECT_FALSE(QApplication::activePopupWidget());

        // Floating, the bar is a window of its own; its button keeps the keys.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar->windowHandle(), key.Key, key.Modifiers);
        menu = OpenMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(bar->FloatAction()->text(), "&Dock");
        QTest::keyClick(menu, Qt::Key_D);
        Pump(5);
        EXPECT_FALSE(bar->isFloating());
        EXPECT_EQ(bar->DockedTo(), form->Dock(Qt::RightToolBarArea));
        EXPECT_EQ(bar->DockLine, line);
        EXPECT_EQ(bar->DockPos, pos);
        EXPECT_EQ(bar->orientation(), Qt::Vertical);
    }
}

// The Windows bar starts with no button that can take the focus: the main window's toolbar menu,
// opened by the keyboard from the system-menu button, floats it and docks it back.
TEST_F(ToolBarTest, TheMainWindowsToolBarMenuFloatsAndDocksABarWithNoFocusableButton)
{
    TXToolBar* bar = form->ToolBar(TMainToolBar::XToolBar4);
    // The premise of this test: a visible, enabled button would give the bar a keyboard way of its
    // own, and the main window's menu would not be what is being tested.
    for (auto* b : bar->findChildren<QToolButton*>())
        ASSERT_FALSE(b->isVisible() && b->isEnabled()) << b->objectName().toStdString();
    const int pos = bar->DockPos;
    auto* system = form->findChild<QToolButton*>(QStringLiteral("SystemMenuButton"));
    // Both choose calls below use this button, so a null here has to stop the test.
    ASSERT_TRUE(system);

    // The window's menu runs a loop of its own: the keys go in once it is up.
    const auto choose = [&](int item, QStringList* texts) {
        // A bar that has just floated may have been made the active window.
        form->activateWindow();
        Pump(5);
        system->setFocus(Qt::TabFocusReason);
        // Queued before the event is sent, because sending it does not return until the menu
        // closes. Nothing runs the event loop between here and that point, so the timer fires
        // inside the menu's loop. item and texts are copied because they are locals of choose,
        // which may have returned if no menu came up.
        QTimer::singleShot(0, [&, item, texts] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no menu the list stays empty, and the caller's check of the texts fails.
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                texts->append(a->text() + (a->isEnabled() ? "" : " (off)"));
            // The first Down lands on entry 0, so entry n takes n + 1 presses: item 3 takes four
            // and reaches the Windows toolbar.
            for (int i = 0; i <= item; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // What the platform makes of the Menu key: a keyboard context menu event for the widget
        // with the focus (the X11 test presses the real key).
        ASSERT_EQ(QApplication::focusWidget(), system);
        const QPoint middle = system->rect().center();
        QContextMenuEvent e(QContextMenuEvent::Keyboard, middle, system->mapToGlobal(middle));
        QApplication::sendEvent(system, &e);
        Pump(5);
    };

    QStringList texts;
    choose(3, &texts);
    // No text ends in " (off)", so this also shows that the five entries are enabled.
    EXPECT_EQ(texts,
              QStringList({"Float File toolbar", "Float Copy toolbar", "Float Capture toolbar",
                           "Float Windows toolbar", "Float Print toolbar"}));
    ASSERT_TRUE(bar->isFloating());
    EXPECT_TRUE(bar->isVisible());

    // choose appends, so the first round's texts must go before the second.
    texts.clear();
    choose(3, &texts);
    // Asserted, as the next line reads index 3.
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[3], "Dock Windows toolbar");
    EXPECT_FALSE(bar->isFloating());
    EXPECT_EQ(bar->DockedTo(), form->Dock(Qt::TopToolBarArea));
    EXPECT_EQ(bar->DockPos, pos);
}

TEST_F(ToolBarTest, WithTheToolBarsOffAFloatingBarsMenuCannotDockIt)
{
    TXToolBar* bar = form->ToolBar(TMainToolBar::XToolBar3);
    // Floated before the switch goes off, since that hides docked bars but leaves floating ones
    // up.
    bar->Float(QRect(300, 300, bar->width(), bar->height()));
    Pump(5);
    Click(TMainItem::ToolBars1);
    ASSERT_FALSE(form->Dock(Qt::TopToolBarArea)->AllowVisible());

    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), bar->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(bar, &e);
    QMenu* menu = OpenMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(bar->FloatAction()->text(), "&Dock");
    EXPECT_FALSE(bar->FloatAction()->isEnabled());
    menu->close();
    // Triggering the action directly goes past the menu; the bar must stay floating this way as
    // well.
    bar->FloatAction()->trigger();
    Pump(5);
    EXPECT_TRUE(bar->isFloating());
}

TEST_F(ToolBarTest, ADoubleClickOnAButtonIsTheButtonsOwn)
{
    TXToolBar* bar = form->ToolBar(TMainToolBar::XToolBar5);
    QToolButton* about = form->Button(TMainButton::SpeedButton32);
    // A double click the button ignored would travel up to the bar and float it, so the bar
    // staying docked shows that the button keeps the event.
    DoubleClick(about, QPoint(5, 5));
    EXPECT_FALSE(bar->isFloating());
}

TEST_F(ToolBarTest, PlacesSurviveARestartFloatingAtTheSameFrameAndDockedAtTheLeft)
{
    form->ToolBar(TMainToolBar::XToolBar3)
        ->Float(QRect(210, 140, form->ToolBar(TMainToolBar::XToolBar3)->width(),
                      form->ToolBar(TMainToolBar::XToolBar3)->height()));
    form->ToolBar(TMainToolBar::XToolBar2)->DockAt(form->Dock(Qt::LeftToolBarArea), 0, 0);
    form->ToolBar(TMainToolBar::XToolBar5)->DockAt(form->Dock(Qt::BottomToolBarArea), 0, 60);
    Pump(5);
    // The real geometry, not the requested one: Float has already added the caption strip. The
    // equality after the restart therefore also shows that the strip is not added a second time.
    const QRect frame = form->ToolBar(TMainToolBar::XToolBar3)->geometry();
    Restart();

    const QByteArray store = ReadStore();
    EXPECT_TRUE(store.contains("[Software\\Quorvellan\\Snapholme\\Free\\ToolBars\\XToolBar3]"));
    EXPECT_TRUE(store.contains("DockedTo=Docks2")) << store.constData();

    EXPECT_TRUE(form->ToolBar(TMainToolBar::XToolBar3)->isFloating());
    EXPECT_TRUE(form->ToolBar(TMainToolBar::XToolBar3)->isVisible());
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar3)->geometry(), frame);
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar3)->toolTip(), "");
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar2)->DockedTo(), form->Dock(Qt::LeftToolBarArea));
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar2)->orientation(), Qt::Vertical);
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar5)->DockedTo(),
              form->Dock(Qt::BottomToolBarArea));
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar1)->DockedTo(), form->Dock(Qt::TopToolBarArea));
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar4)->DockedTo(), form->Dock(Qt::TopToolBarArea));
    EXPECT_LT(form->ToolBar(TMainToolBar::XToolBar1)->x(),
              form->ToolBar(TMainToolBar::XToolBar4)->x());

    // Untouched, the places stand: a second restart changes nothing in the store.
    Restart();
    EXPECT_EQ(ReadStore(), store);
}

TEST_F(ToolBarTest, WithAutoSaveOffTheStoredEntriesStayAsTheyWere)
{
    // One section only, for the first bar. The test compares bytes, so a section written for
    // another bar would show as well.
    const QByteArray before = "[Software\\Quorvellan\\Snapholme\\Free\\ToolBars\\XToolBar1]\n"
                              "DockedTo=Docks3\nDockLine=0\nDockPos=0\n";
    Restart(before);
    ASSERT_EQ(form->ToolBar(TMainToolBar::XToolBar1)->DockedTo(), form->Dock(Qt::RightToolBarArea));
    // Switched off on all five, because a single bar still saving would change the file.
    for (TXToolBar* bar : Bars())
        bar->AutoSavePosition = false;
    form->ToolBar(TMainToolBar::XToolBar1)->DockAt(form->Dock(Qt::BottomToolBarArea), 0, 0);
    form->ToolBar(TMainToolBar::XToolBar2)->Float(QRect(100, 100, 80, 30));
    Pump(5);
    Restart();
    EXPECT_EQ(ReadStore(), before);
    // On again for the next run.
    EXPECT_TRUE(form->ToolBar(TMainToolBar::XToolBar1)->AutoSavePosition);
    // The first bar returns to its stored area, not to the bottom where it was last put; the
    // second has no entry and goes back to the start row.
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar1)->DockedTo(), form->Dock(Qt::RightToolBarArea));
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar2)->DockedTo(), form->Dock(Qt::TopToolBarArea));
}

TEST_F(ToolBarTest, EntriesThatNameNoDockAreaOrAreNotNumbersAreIgnoredForThatBar)
{
    // Each row spoils one thing in the first bar's entry, and that must discard the entry as a
    // whole: with the position missing, the valid area name is not used either. Area names are
    // matched by case, unlike key names in the Registry test below.
    const struct {
        const char* name;
        const char* values;
    } kRows[] = {
        {"unknown area", "DockedTo=Docks9\nDockLine=0\nDockPos=0"},
        {"area of another case", "DockedTo=docks2\nDockLine=0\nDockPos=0"},
        {"line not a number", "DockedTo=Docks2\nDockLine=x\nDockPos=0"},
        {"hexadecimal position", "DockedTo=Docks2\nDockLine=0\nDockPos=$10"},
        {"line out of range", "DockedTo=Docks2\nDockLine=99999999999\nDockPos=0"},
        {"negative position", "DockedTo=Docks2\nDockLine=0\nDockPos=-4"},
        {"position missing", "DockedTo=Docks2\nDockLine=0"},
        {"floating without height", "DockedTo=\nLeft=10\nTop=10\nWidth=80"},
        {"floating with no width", "DockedTo=\nLeft=10\nTop=10\nWidth=0\nHeight=30"},
        {"floating beyond reach", "DockedTo=\nLeft=40000\nTop=10\nWidth=80\nHeight=30"},
        {"floating with blanks", "DockedTo=\nLeft=1 0\nTop=10\nWidth=80\nHeight=30"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        // The second bar's entry is good and sits in the same file, so a reader that gave up on
        // the whole store at the first bad value would fail here.
        Restart(QByteArray("[Software\\Quorvellan\\Snapholme\\Free\\ToolBars\\XToolBar1]\n") +
                row.values +
                "\n[Software\\Quorvellan\\Snapholme\\Free\\ToolBars\\XToolBar2]\n"
                "DockedTo=Docks4\nDockLine=0\nDockPos=0\n");
        EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar1)->DockedTo(),
                  form->Dock(Qt::TopToolBarArea));
        // 0 is the first bar's start position, so it is back in its default place and not just in
        // the default area.
        EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar1)->x(), 0);
        EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar2)->DockedTo(),
                  form->Dock(Qt::BottomToolBarArea))
            << "the good entry still counts";
    }
}

TEST_F(ToolBarTest, AStoreTooBigOrNotAFileIsIgnored)
{
    QByteArray big("[Software\\Quorvellan\\Snapholme\\Free\\ToolBars\\XToolBar1]\n"
                   "DockedTo=Docks2\nDockLine=0\nDockPos=0\n");
    // The entry ahead of the padding is complete and well formed, which leaves the size, over 2
    // MiB, as the reason to ignore it.
    big.append(QByteArray(2 * 1024 * 1024, ';'));
    Restart(big);
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar1)->DockedTo(), form->Dock(Qt::TopToolBarArea));

    // The window must be gone first, as closing it writes the store. Then a directory takes the
    // file's path, so the path exists but cannot be read as a file.
    Destroy();
    QFile::remove(Store());
    ASSERT_TRUE(QDir().mkpath(Store()));
    form = std::make_unique<TMainForm>(fakes->services);
    form->show();
    Pump(5);
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar1)->DockedTo(), form->Dock(Qt::TopToolBarArea));
    EXPECT_TRUE(QFileInfo(Store()).isDir());
}

TEST_F(ToolBarTest, AFloatingBarStoredOffEveryScreenComesBackOnThePrimaryOne)
{
    Restart("[Software\\Quorvellan\\Snapholme\\Free\\ToolBars\\XToolBar4]\n"
            "DockedTo=\nLeft=-9000\nTop=-9000\nWidth=90\nHeight=30\n");
    ASSERT_TRUE(form->ToolBar(TMainToolBar::XToolBar4)->isFloating());
    // At least that size: grown where its caption and buttons need more.
    EXPECT_GE(form->ToolBar(TMainToolBar::XToolBar4)->width(), 90);
    EXPECT_GE(form->ToolBar(TMainToolBar::XToolBar4)->height(), 30);
    // Any overlap with the screen is enough; the exact place is left open.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().intersects(
        form->ToolBar(TMainToolBar::XToolBar4)->geometry()));
}

TEST_F(ToolBarTest, ToolBarsSwitchHidesTheAreasAndTheirBarsButNotFloatingOnes)
{
    form->ToolBar(TMainToolBar::XToolBar2)->DockAt(form->Dock(Qt::LeftToolBarArea), 0, 0);
    form->ToolBar(TMainToolBar::XToolBar3)
        ->Float(QRect(300, 300, form->ToolBar(TMainToolBar::XToolBar3)->width(),
                      form->ToolBar(TMainToolBar::XToolBar3)->height()));
    Pump(5);
    // Measured with bars at the top and the left, so both edges have room to give back when the
    // areas are hidden.
    const QRect client = ClientArea()->geometry();
    const int line = form->ToolBar(TMainToolBar::XToolBar2)->DockLine;
    const int pos = form->ToolBar(TMainToolBar::XToolBar5)->DockPos;

    Click(TMainItem::ToolBars1);
    EXPECT_FALSE(form->Item(TMainItem::ToolBars1)->isChecked());
    for (TDocks* d : {form->Dock(Qt::TopToolBarArea), form->Dock(Qt::LeftToolBarArea),
                      form->Dock(Qt::RightToolBarArea), form->Dock(Qt::BottomToolBarArea)})
        EXPECT_FALSE(d->AllowVisible());
    for (TXToolBar* bar :
         {form->ToolBar(TMainToolBar::XToolBar1), form->ToolBar(TMainToolBar::XToolBar2),
          form->ToolBar(TMainToolBar::XToolBar4), form->ToolBar(TMainToolBar::XToolBar5)})
        EXPECT_FALSE(bar->isVisible()) << bar->objectName().toStdString();
    EXPECT_TRUE(form->ToolBar(TMainToolBar::XToolBar3)->isVisible());
    // No room taken: the client area reaches the menu bar and the left edge.
    EXPECT_LT(ClientArea()->y(), client.y());
    EXPECT_LT(ClientArea()->x(), client.x());
    // A hidden area takes no bar, also not from a double click.
    DoubleClick(form->ToolBar(TMainToolBar::XToolBar3),
                Handle(form->ToolBar(TMainToolBar::XToolBar3)));
    EXPECT_TRUE(form->ToolBar(TMainToolBar::XToolBar3)->isFloating());

    // Switching on again must restore the layout exactly: same client area, lines and positions,
    // with the floating bar still floating.
    Click(TMainItem::ToolBars1);
    EXPECT_TRUE(form->Item(TMainItem::ToolBars1)->isChecked());
    EXPECT_EQ(ClientArea()->geometry(), client);
    EXPECT_TRUE(form->ToolBar(TMainToolBar::XToolBar2)->isVisible());
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar2)->DockedTo(), form->Dock(Qt::LeftToolBarArea));
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar2)->DockLine, line);
    EXPECT_EQ(form->ToolBar(TMainToolBar::XToolBar5)->DockPos, pos);
    EXPECT_TRUE(form->ToolBar(TMainToolBar::XToolBar3)->isFloating());
}

TEST(MainWindowState, ReadsWhatQtWritesAndRefusesTheRest)
{
    QMainWindow w;
    auto* a = new QToolBar(QStringLiteral("A"), &w);
    // Qt's saved state identifies a toolbar by its object name, which is what Parse returns as
    // Name.
    a->setObjectName(QStringLiteral("A"));
    a->addAction(QStringLiteral("x"));
    w.addToolBar(Qt::LeftToolBarArea, a);
    const QByteArray saved = w.saveState();
    auto state = TMainWindowState::Parse(saved);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->Lines.size(), 1);
    // The left area is 0 here, which is not the value of Qt::LeftToolBarArea, 1.
    EXPECT_EQ(state->Lines[0].Area, 0);
    EXPECT_EQ(state->Lines[0].Items[0].Name, "A");
    EXPECT_EQ(state->Serialize(), saved);

    state->Lines[0].Items[0].Floating = true;
    // The negative left edge checks that the sign survives the packing, as for a bar on a screen
    // left of the primary one.
    state->Lines[0].Items[0].Rect = QRect(-20, 30, 120, 40);
    const auto again = TMainWindowState::Parse(state->Serialize());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Lines[0].Items[0].Floating);
    EXPECT_EQ(again->Lines[0].Items[0].Rect, QRect(-20, 30, 120, 40));

    // Each shorter prefix, from empty to one byte missing, must be refused; the full length is
    // left out because it parses.
    for (qsizetype cut = 0; cut < saved.size(); ++cut)
        EXPECT_FALSE(TMainWindowState::Parse(saved.left(cut))) << cut;
    QByteArray lines = saved;
    // QDataStream writes 32-bit numbers high byte first, so the fourth byte after the marker is
    // the lowest one of the count. The count goes from 1 to 127 while the data still holds one
    // line.
    lines[saved.indexOf('\xfc') + 4] = '\x7f'; // a line count no window of ours has
    EXPECT_FALSE(TMainWindowState::Parse(lines));
}

TEST(Registry, FileIsPerUserUnlessATestSetsItsOwn)
{
    TRegistry::SetFileName(QString());
    EXPECT_TRUE(TRegistry::FileName().endsWith("/Snapholme/Registry.ini"));
    QTemporaryDir dir;
    // The folders do not exist yet, so WriteKey succeeding means that it creates them.
    TRegistry::SetFileName(dir.path() + "/sub/folder/R.ini");
    EXPECT_TRUE(TRegistry::WriteKey("A\\B", {{"V", "1"}, {"W", ""}}));
    // Asked for in lower case though written in upper case: key names are matched without regard
    // to case.
    const auto v = TRegistry::ReadKey("a\\b", {"V", "W", "X"});
    EXPECT_EQ(v.value("V"), "1");
    // A value stored empty is still present, unlike X, which was never written.
    EXPECT_TRUE(v.contains("W"));
    EXPECT_FALSE(v.contains("X"));
    // The file name is shared by the whole process and the temporary folder goes away with this
    // test, so the default has to be put back.
    TRegistry::SetFileName(QString());
}
