// Image windows and the commands on them: New, Close, Save, the close question, the window
// commands, the rulers and their units.

#include "MainFormFixture.h"

#include "formats/graphics/Graphics.h"
#include "toolkit/forms/Image.h"

#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

using namespace snap;
using namespace snaptest;

namespace {

// A graphic of a given size that saves as a fixed text, so saving can be checked on its own.
class TTestGraphic : public TGraphic {
public:
    // The bytes are what a save must write, so a test can tell by the file's text which window it
    // came from.
    TTestGraphic(int w, int h, QByteArray bytes = "picture") : w_(w), h_(h), bytes_(bytes) {}
    std::unique_ptr<TGraphic> Clone() const override
    {
        // Copies the size and the bytes together, so a clone saves the same text as its source.
        return std::make_unique<TTestGraphic>(*this);
    }
    int Width() const override { return w_; }
    int Height() const override { return h_; }
    // Only the bytes are replaced; the size stays as constructed.
    void LoadFromBytes(const QByteArray& b) override { bytes_ = b; }
    // The argument is ignored: the same bytes come back for any of its values.
    QByteArray SaveToBytes(const QString&) const override { return bytes_; }
    void Draw(QPainter& p, const QRect& r) const override { p.fillRect(r, Qt::red); }
    void CopyToClipboard(QMimeData&) const override {}

private:
    int w_, h_;
    QByteArray bytes_;
};

class ChildwinTest : public MainFormTest {
protected:
    // Makes the images folder and names it in the ini, so the captions and saved files the tests
    // expect lie in a temporary folder.
    void BeforeCreate() override
    {
        QDir(folder.path()).mkdir("images");
        WriteIni("[Program Options]\nFile Directory=" + Images().toUtf8() + "\n");
    }
    QString Images() const { return folder.path() + "/images"; }
    TMDIChild* Active() const { return form->ActiveMDIChild(); }
    // Goes through the menu command for each window, so the numbering and activation are the
    // program's own.
    void New(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Click(TMainItem::FileNewItem);
    }
    // Replaces the child's picture with one of the given size, whose bytes are what Save then
    // writes. The graphic is local and ends with this call.
    void GiveSize(TMDIChild* child, int w, int h, QByteArray bytes = "picture")
    {
        TTestGraphic g(w, h, bytes);
        child->Image1->Picture().Assign(&g);
    }
    QStringList Captions() const
    {
        QStringList out;
        for (int i = 0; i < form->MDIChildCount(); ++i)
            out.append(form->MDIChildren(i)->Caption());
        return out;
    }
    // A file that is missing or cannot be read gives an empty array.
    QByteArray Read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The item is a switch, so the click is followed by a check that it is now off; with it off,
    // closing a window asks first. A failed assertion leaves only this helper, and the calling
    // test goes on.
    void ForceCloseOff()
    {
        Click(TMainItem::ForceClose1);
        ASSERT_FALSE(form->Item(TMainItem::ForceClose1)->isChecked());
    }
};

} // namespace

TEST_F(ChildwinTest, NumberingIsSharedAndResetOnlyByCloseOfTheLastAndCloseAll)
{
    New(2);
    // The same name shows in three forms: the caption has the whole path, the status bar the name
    // alone, and the information window the name in lower case.
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 2");
    EXPECT_EQ(Panel(2), "Unnamed 2");
    EXPECT_EQ(InformationName(), "unnamed 2");

    Click(TMainItem::FileCloseItem); // not the last one: the count goes on
    EXPECT_EQ(Panel(2), "Unnamed 1");
    New();
    // Unnamed 2 is free again, yet the count goes on to 3 because a window was still open.
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 3");
    Click(TMainItem::FileCloseItem);
    Click(TMainItem::FileCloseItem); // the last one
    EXPECT_EQ(Panel(2), "No Image");
    New();
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 1");

    // These become Unnamed 2 and 3, so a return to 1 after Close All shows that the counter was
    // reset.
    New(2);
    Click(TMainItem::CloseAll1);
    EXPECT_EQ(form->MDIChildCount(), 0);
    // No answers were queued and no message was shown: with the force-close switch left on,
    // modified windows close without a question.
    EXPECT_TRUE(Shown().isEmpty());
    New();
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 1");
}

TEST_F(ChildwinTest, TheCloseQuestionAndItsThreeAnswers)
{
    New();
    ForceCloseOff();
    TMDIChild* child = Active();
    // The answer is queued before the click, because the question is asked and answered while the
    // click is being handled.
    TMessageSeam::Answer(mrCancel);
    Click(TMainItem::FileCloseItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "'" + Images() + "/Unnamed 1' has been modified, save?");
    EXPECT_EQ(Shown().at(0).Title, "Confirm");
    EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Shown().at(0).Buttons, mbYes | mbNo | mbCancel);
    // Cancel must leave the window open and the status bar unchanged.
    EXPECT_EQ(form->MDIChildCount(), 1);
    EXPECT_EQ(Panel(2), "Unnamed 1");

    // Yes saves by the Save rule, then closes.
    GiveSize(child, 10, 10, "yes-data");
    TMessageSeam::Answer(mrYes);
    Click(TMainItem::FileCloseItem);
    EXPECT_EQ(Read(Images() + "/Unnamed 1.bmp"), "yes-data");
    EXPECT_EQ(form->MDIChildCount(), 0);

    // No closes without saving; Yes followed by No to " exists, Delete?" saves nothing and still
    // closes.
    New();
    // The last window was closed by command, so this one is Unnamed 1 again and its save name
    // meets the file written just before.
    GiveSize(Active(), 5, 5, "other");
    // Answers are used in the order queued: Yes to saving, then No to deleting the existing file.
    TMessageSeam::Answer(mrYes);
    TMessageSeam::Answer(mrNo);
    // Clears only the record of messages shown; the two queued answers remain and are used by the
    // next click.
    Shown().clear();
    Click(TMainItem::FileCloseItem);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(1).Text, Images() + "/Unnamed 1.bmp exists, Delete?");
    EXPECT_EQ(Shown().at(1).Title, "Information");
    EXPECT_EQ(Shown().at(1).Buttons, mbYes | mbNo);
    EXPECT_EQ(Read(Images() + "/Unnamed 1.bmp"), "yes-data");
    EXPECT_EQ(form->MDIChildCount(), 0);
    // Both answers were used, so no question was left out.
    EXPECT_EQ(TMessageSeam::Unanswered(), 0);
}

TEST_F(ChildwinTest, YesSavesTheWindowBeingClosedEvenWhenAnotherIsActive)
{
    New(2);
    // Index 0 is the active window, here Unnamed 2, and index 1 is the older Unnamed 1.
    GiveSize(form->MDIChildren(0), 4, 4, "second");
    GiveSize(form->MDIChildren(1), 4, 4, "first");
    ForceCloseOff();
    // Close All asks from the end of the list: the older window first.
    TMessageSeam::Answer(mrYes);
    TMessageSeam::Answer(mrNo);
    Click(TMainItem::CloseAll1);
    ASSERT_EQ(Shown().size(), 2);
    // The closing quote is part of the match, so a name such as Unnamed 1.bmp or Unnamed 10 would
    // not pass.
    EXPECT_TRUE(Shown().at(0).Text.contains("Unnamed 1'"));
    EXPECT_TRUE(Shown().at(1).Text.contains("Unnamed 2'"));
    // Unnamed 2 was active when the question was answered, so the text "first" proves that the
    // window being closed was saved and not the active one.
    EXPECT_EQ(Read(Images() + "/Unnamed 1.bmp"), "first");
    EXPECT_FALSE(QFile::exists(Images() + "/Unnamed 2.bmp"));
}

TEST_F(ChildwinTest, CloseAllGoesOnAfterCancelAndResetsTheCounter)
{
    New(3);
    ForceCloseOff();
    // The answers meet the windows oldest first: No closes Unnamed 1, Cancel keeps Unnamed 2, No
    // closes Unnamed 3.
    TMessageSeam::Answer(mrNo);
    TMessageSeam::Answer(mrCancel);
    TMessageSeam::Answer(mrNo);
    Click(TMainItem::CloseAll1);
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_EQ(Captions(), QStringList({Images() + "/Unnamed 2"}));
    New();
    // The counter starts over although Unnamed 2 is still open, so numbering does not look at the
    // windows that remain.
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 1");
}

TEST_F(ChildwinTest, SaveNameRule)
{
    // The caption's folder is dropped and its extension replaced by .bmp. The extension's text is
    // removed where it first occurs in the name: x.bmpy.bmp loses the .bmp after x, leaving
    // xy.bmp, and becomes xy.bmp.bmp. A dot in the folder, as in /d.dir/name, is no extension.
    const struct {
        const char* caption;
        const char* file;
    } rows[] = {
        {"/elsewhere/Capture 3", "Capture 3.bmp"},
        {"Unnamed", "Unnamed.bmp"},
        {"/pictures/photo.ico", "photo.bmp"},
        {"/d/x.bmpy.bmp", "xy.bmp.bmp"},
        {"/d/noext.", "noext.bmp"},
        {"/d.dir/name", "name.bmp"},
    };
    New();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        // Each row's caption is also its picture's content, so a file left by another row cannot
        // pass for this one.
        GiveSize(Active(), 3, 3, row.caption);
        Active()->SetCaption(QString::fromLatin1(row.caption));
        Click(TMainItem::FileSaveItem);
        const QString path = Images() + "/" + row.file;
        EXPECT_EQ(Read(path), row.caption);
        EXPECT_EQ(Active()->Caption(), path);
        EXPECT_EQ(InformationName(), QString::fromLatin1(row.file).toLower());
        EXPECT_EQ(Panel(1), Images() + "/");
        EXPECT_EQ(Panel(2), QString::fromLatin1(row.file));
    }
    // The rows give six different file names, so no save meets an existing file and no question is
    // asked.
    EXPECT_TRUE(Shown().isEmpty());
}

TEST_F(ChildwinTest, SavingAgainAsksBeforeReplacing)
{
    New();
    GiveSize(Active(), 3, 3, "one");
    Click(TMainItem::FileSaveItem);
    // The first save renamed the window to Unnamed 1.bmp. Saving again gives the same path, so the
    // existing file is met both times below.
    GiveSize(Active(), 3, 3, "two");
    TMessageSeam::Answer(mrNo);
    Click(TMainItem::FileSaveItem);
    EXPECT_EQ(Read(Images() + "/Unnamed 1.bmp"), "one");
    TMessageSeam::Answer(mrYes);
    Click(TMainItem::FileSaveItem);
    EXPECT_EQ(Read(Images() + "/Unnamed 1.bmp"), "two");
    EXPECT_EQ(Shown().size(), 2);
}

TEST_F(ChildwinTest, AFailedSaveKeepsTheOldFileAndTheCaption)
{
    New();
    GiveSize(Active(), 3, 3, "old");
    Click(TMainItem::FileSaveItem);
    const QString path = Images() + "/Unnamed 1.bmp";
    // Puts back the caption without .bmp. A save that goes through would add the extension, so the
    // unchanged caption at the end shows that this one did not.
    Active()->SetCaption(Images() + "/Unnamed 1");
    GiveSize(Active(), 3, 3, "new");
    // The file can be locked only after the first save has created it. Where locking is not
    // possible, the test is skipped with the reason.
    TImmutableFile locked(path);
    if (!locked.ok())
        GTEST_SKIP() << locked.why().toStdString();
    // Yes agrees to replace the file, so the error comes as the second message, after the
    // question.
    TMessageSeam::Answer(mrYes);
    Click(TMainItem::FileSaveItem);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(1).Text, "Cannot create file " + path + ".");
    // The old content must survive even though its deletion was agreed to.
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 1");
}

TEST_F(ChildwinTest, SaveIntoAMissingFolderReportsCannotCreate)
{
    WriteIni("[Program Options]\nFile Directory=" + folder.path().toUtf8() + "/missing\n");
    // The form was created with the images folder, so the changed ini has to be taken up before
    // New is clicked.
    Reactivate();
    New();
    GiveSize(Active(), 3, 3);
    const QString caption = Active()->Caption();
    Click(TMainItem::FileSaveItem);
    // There is only one message: nothing exists at that path, so no question about replacing comes
    // first.
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text,
              "Cannot create file " + folder.path() + "/missing/Unnamed 1.bmp.");
    EXPECT_EQ(Active()->Caption(), caption);
}

TEST_F(ChildwinTest, AnEmptyPictureWritesNothingButRenamesTheWindow)
{
    New();
    // The new window was given no graphic, so there is nothing to write; the caption still changes
    // as after a real save.
    Click(TMainItem::FileSaveItem);
    EXPECT_FALSE(QFile::exists(Images() + "/Unnamed 1.bmp"));
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 1.bmp");
    EXPECT_EQ(Panel(2), "Unnamed 1.bmp");
}

TEST_F(ChildwinTest, NextAndPreviousVisitEveryWindowInTurn)
{
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        // Closes the windows of the previous round so that exactly n are open.
        if (form->MDIChildCount() > 0)
            Click(TMainItem::CloseAll1);
        New(n);
        const QString start = Active()->Caption();
        QStringList forward;
        for (int i = 0; i < n; ++i) {
            Click(TMainItem::WindowNextItem);
            forward.append(Active()->Caption());
            EXPECT_EQ(Panel(2), Active()->Caption().section('/', -1));
        }
        // After n steps the round ends where it began, and n different captions mean that no
        // window was visited twice. With n = 1 the window follows itself.
        EXPECT_EQ(forward.last(), start);
        EXPECT_EQ(QSet<QString>(forward.begin(), forward.end()).size(), n);
        QStringList backward;
        for (int i = 0; i < n; ++i) {
            Press(TMainButton::SpeedButton8);
            backward.append(Active()->Caption());
        }
        EXPECT_EQ(backward.last(), start);
        // From three windows on the two directions differ: if forward gives A, B, start, backward
        // must give B, A, start.
        if (n == 3) {
            EXPECT_EQ(backward.at(0), forward.at(1));
            EXPECT_EQ(backward.at(1), forward.at(0));
        }
    }
}

TEST_F(ChildwinTest, TilingsFillTheClientAreaAndLeaveIconsAlone)
{
    form->resize(900, 700);
    New(3);
    QMdiSubWindow* first = form->MDIChildren(0)->SubWindow();
    QMdiSubWindow* second = form->MDIChildren(1)->SubWindow();
    QMdiSubWindow* icon = form->MDIChildren(2)->SubWindow();
    // The third window becomes an icon before the client area is measured; its height is the strip
    // the tilings must leave free at the bottom.
    icon->showMinimized();
    Pump();
    const QRect client = ClientArea()->viewport()->rect();
    const int iconHeight = icon->height();

    Click(TMainItem::TileHorzontallyItem);
    QRect a = first->geometry();
    QRect b = second->geometry();
    EXPECT_EQ(a.width(), client.width());
    EXPECT_EQ(b.width(), client.width());
    EXPECT_EQ(std::min(a.top(), b.top()), 0);
    // QRect::bottom() is top + height - 1, so 1 is added to get the edge. The lower tile has to
    // end where the row of icons begins.
    EXPECT_EQ(std::max(a.bottom(), b.bottom()) + 1, client.height() - iconHeight);
    EXPECT_FALSE(a.intersects(b));
    EXPECT_TRUE(icon->isMinimized());

    // This button puts the windows side by side: both have the full height above the icons, and
    // their widths add up to the client width.
    Press(TMainButton::SpeedButton17);
    a = first->geometry();
    b = second->geometry();
    EXPECT_EQ(a.height(), client.height() - iconHeight);
    EXPECT_EQ(a.width() + b.width(), client.width());
    EXPECT_EQ(a.top(), b.top());
    EXPECT_FALSE(a.intersects(b));

    Click(TMainItem::WindowCascadeItem);
    a = first->geometry();
    b = second->geometry();
    EXPECT_GE(a.width(), client.width() / 2);
    EXPECT_NE(a.topLeft(), b.topLeft());
}

TEST_F(ChildwinTest, MinimizeAllThenArrangeIconsLinesThemUpAtTheBottom)
{
    New(3);
    Click(TMainItem::WindowMinimizeItem);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(form->MDIChildren(i)->SubWindow()->isMinimized());
    Click(TMainItem::WindowArrangeItem);
    const int bottom = ClientArea()->viewport()->height();
    QList<int> lefts;
    for (int i = 0; i < 3; ++i) {
        const QRect g = form->MDIChildren(i)->SubWindow()->geometry();
        EXPECT_EQ(g.bottom() + 1, bottom);
        lefts.append(g.left());
    }
    // The windows may be lined up in any order, so the left edges are sorted first. They must then
    // start at 0 and all differ.
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts.at(0), 0);
    EXPECT_GT(lefts.at(1), lefts.at(0));
    EXPECT_GT(lefts.at(2), lefts.at(1));
}

TEST_F(ChildwinTest, FitToPictureAddsTheRulerMarginsWhileTheSwitchIsOn)
{
    New();
    TMDIChild* child = Active();
    const int left = child->Panel2->width();
    const int top = child->Panel1->height();
    // The margin is 30 pixels at 120 dpi and scales with the resolution: at 96 dpi it is 24.
    EXPECT_EQ(left, std::lround(30 * child->logicalDpiY() / 120.0));
    EXPECT_EQ(top, left);

    child->FitToPicture(); // empty: the margins alone
    EXPECT_EQ(child->size(), QSize(left, top));

    GiveSize(child, 100, 50);
    child->FitToPicture();
    // With a margin of 24, a picture of 100x50 gives a client area of 124x74. The scroll range
    // includes the margin too, while the image control keeps the size of the picture.
    EXPECT_EQ(child->size(), QSize(100 + left, 50 + top));
    EXPECT_EQ(child->HorzRange(), 100 + left);
    EXPECT_EQ(child->VertRange(), 50 + top);
    EXPECT_EQ(child->Image1->size(), QSize(100, 50));
    EXPECT_FALSE(child->HorzScrollBar->isVisible());

    child->SetSizeHint();
    EXPECT_EQ(child->Image1->toolTip(), "Height: 50 pixels  Width: 100 pixels");

    // Switching the rulers off fits the window again by itself; FitToPicture is not called here.
    Click(TMainItem::Rulers1);
    EXPECT_FALSE(child->Panel1->isVisible());
    EXPECT_EQ(child->size(), QSize(100, 50));
    EXPECT_EQ(child->HorzRange(), 100);
    New();
    EXPECT_FALSE(Active()->Panel1->isVisible());
    Active()->FitToPicture();
    // With no picture and no rulers nothing is left to add up, so the size is 0x0.
    EXPECT_EQ(Active()->size(), QSize(0, 0));
}

TEST_F(ChildwinTest, RulersSwitchedBackOnRestoreTheWindowExactlyAsBefore)
{
    // Holds what the switch may change: frame, client size, picture position, ranges and scroll
    // bars. The defaulted comparison includes every field, so a new one is compared without
    // further code.
    struct Look {
        QRect frame;
        QSize client;
        QRect picture;
        int hRange, vRange;
        bool hBar, vBar;
        bool operator==(const Look&) const = default;
    };
    auto look = [](TMDIChild* c) {
        return Look{c->SubWindow()->geometry(),
                    c->size(),
                    c->Image1->geometry(),
                    c->HorzRange(),
                    c->VertRange(),
                    c->HorzScrollBar->isVisible(),
                    c->VertScrollBar->isVisible()};
    };
    New();
    TMDIChild* child = Active();
    GiveSize(child, 100, 50);
    child->FitToPicture();
    const Look before = look(child);
    const int margin = child->Panel2->width();
    ASSERT_GT(margin, 0);
    // The picture sits one margin in from the left and the top, next to the rulers.
    EXPECT_EQ(before.picture, QRect(margin, margin, 100, 50));

    Click(TMainItem::Rulers1);
    EXPECT_EQ(child->size(), QSize(100, 50));
    Click(TMainItem::Rulers1);
    EXPECT_TRUE(child->Panel1->isVisible());
    EXPECT_TRUE(look(child) == before)
        << "client " << child->width() << "x" << child->height() << ", picture at "
        << child->Image1->x() << "," << child->Image1->y();

    // A window made while the switch was off comes up as one made with the rulers on.
    Click(TMainItem::Rulers1);
    New();
    TMDIChild* made = Active();
    GiveSize(made, 100, 50);
    made->FitToPicture();
    EXPECT_EQ(made->size(), QSize(100, 50));
    Click(TMainItem::Rulers1);
    // The window never had its rulers visible before, yet it grows by one margin each way and the
    // picture moves to make room.
    EXPECT_EQ(made->size(), QSize(100 + margin, 50 + margin));
    EXPECT_EQ(made->Image1->geometry(), QRect(margin, margin, 100, 50));
    EXPECT_FALSE(made->HorzScrollBar->isVisible());
    EXPECT_FALSE(made->VertScrollBar->isVisible());
    // The rulers must span their panels again, although the panels were hidden while the window
    // was resized.
    EXPECT_EQ(made->HRuler1->width(), made->Panel1->width());
    EXPECT_EQ(made->VRuler1->height(), made->Panel2->height());
}

TEST_F(ChildwinTest, RangeToPictureShowsScrollBarsAndKeepsTheSize)
{
    New();
    TMDIChild* child = Active();
    const QSize before = child->size();
    GiveSize(child, 2000, 1500);
    child->RangeToPicture();
    EXPECT_EQ(child->size(), before);
    EXPECT_TRUE(child->HorzScrollBar->isVisible());
    EXPECT_TRUE(child->VertScrollBar->isVisible());
    // The largest scroll position is the content width less the visible width. The content is the
    // picture plus the ruler margin, and the visible part loses the width of the vertical bar.
    EXPECT_EQ(child->HorzScrollBar->maximum(),
              2000 + child->Panel2->width() - (child->width() - child->VertScrollBar->width()));
}

TEST_F(ChildwinTest, TheRulersSwitchActsOnTheNewestOpenWindowOnly)
{
    New();
    TMDIChild* older = Active();
    GiveSize(older, 80, 60);
    older->FitToPicture();
    New();
    TMDIChild* newer = Active();
    GiveSize(newer, 80, 60);
    newer->FitToPicture();
    const QSize olderSize = older->size();
    Click(TMainItem::Rulers1);
    EXPECT_FALSE(newer->Panel1->isVisible());
    EXPECT_EQ(newer->size(), QSize(80, 60));
    // The older window keeps its rulers and its size, although the switch is now off for the
    // program.
    EXPECT_TRUE(older->Panel1->isVisible());
    EXPECT_EQ(older->size(), olderSize);
    EXPECT_EQ(newer->HRuler1->width(), newer->Panel1->width());

    // The newest window closed: the switch leaves it alone.
    ClientArea()->setActiveSubWindow(newer->SubWindow());
    Click(TMainItem::FileCloseItem);
    // The switch is off at this point, so these two clicks turn it on and off again. The older
    // window must still show its rulers at the end.
    Click(TMainItem::Rulers1);
    Pump();
    Click(TMainItem::Rulers1);
    EXPECT_TRUE(older->Panel1->isVisible());
}

TEST_F(ChildwinTest, UnitsButtonCyclesAllFourStates)
{
    New();
    TMDIChild* child = Active();
    EXPECT_EQ(child->Button1->text(), "Pix");
    EXPECT_EQ(child->HRuler1->Units(), TRulerUnits::ruPixels);
    // The ruler's start is its own x less the width of the left panel, so it is counted from the
    // picture's left edge.
    EXPECT_EQ(child->HRuler1->Start(), child->HRuler1->x() - child->Panel2->width());
    EXPECT_EQ(child->VRuler1->Start(), 0);
    // Lists the state after each click. Pixels is the starting state and comes last, so four
    // clicks close the circle.
    const struct {
        TRulerUnits units;
        const char* caption;
        const char* hint;
    } cycle[] = {{TRulerUnits::ruInches, "In", "Inches"},
                 {TRulerUnits::ruDecInches, "DI", "Decimal Inches"},
                 {TRulerUnits::ruCentims, "Cm", "Centimeters"},
                 {TRulerUnits::ruPixels, "Pix", "Pixels"}};
    for (const auto& step : cycle) {
        child->Button1->click();
        EXPECT_EQ(child->HRuler1->Units(), step.units);
        EXPECT_EQ(child->VRuler1->Units(), step.units);
        EXPECT_EQ(child->Button1->text(), step.caption);
        EXPECT_EQ(child->HRuler1->Hint(), step.hint);
        EXPECT_EQ(child->VRuler1->Hint(), step.hint);
    }
}

TEST_F(ChildwinTest, ActivationShowsTheWindowsNameInTheStatusBar)
{
    New(2);
    TMDIChild* first = form->MDIChildren(1);
    first->SetCaption("Unnamed");
    ClientArea()->setActiveSubWindow(first->SubWindow());
    Pump();
    EXPECT_EQ(Panel(2), "Unnamed");
    // Activating a window moves it to index 0, so the list follows the order of use and not of
    // creation.
    EXPECT_EQ(form->MDIChildren(0), first);
    // The last window closed through its own close box leaves the counter and the name.
    Click(TMainItem::FileCloseItem);
    // Closes the subwindow directly and not by the Close command, so the counter is not reset:
    // after Unnamed 1 and 2 the next is 3.
    form->MDIChildren(0)->SubWindow()->close();
    Pump();
    EXPECT_EQ(form->MDIChildCount(), 0);
    New();
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 3");
}

TEST_F(ChildwinTest, TheFileMenuListsTheOpenWindowsAndActivatesThem)
{
    New(2);
    QMenu* file = form->Menu(TMainMenu::File1);
    // The window list is brought up to date when the menu is about to show, so the signal is sent
    // by hand without opening the menu.
    emit file->aboutToShow();
    QAction* first = form->findChild<QAction*>("WindowListItem1");
    QAction* second = form->findChild<QAction*>("WindowListItem2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The items are numbered from the oldest window, the reverse of the MDIChildren order here.
    // The active window, Unnamed 2, carries the check mark.
    EXPECT_EQ(first->text(), "&1 " + Images() + "/Unnamed 1");
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(second->isChecked());
    EXPECT_TRUE(file->actions().at(file->actions().indexOf(first) - 1)->isSeparator());
    first->trigger();
    Pump();
    EXPECT_EQ(Active()->Caption(), Images() + "/Unnamed 1");
    Click(TMainItem::CloseAll1);
    emit file->aboutToShow();
    Pump();
    // With no windows open the items must be gone from the form, and Exit is the last entry of the
    // menu again.
    EXPECT_EQ(form->findChild<QAction*>("WindowListItem1"), nullptr);
    EXPECT_EQ(file->actions().last()->text(), "E&xit");
}
