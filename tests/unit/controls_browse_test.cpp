// The folder browser: where it starts, what it reports, what a run leaves in Selection.

#include "support/TestSupport.h"
#include "toolkit/controls/BrowseDr.h"
#include "toolkit/controls/Spin.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using snap::TBrowseDirectoryDlg;
using snap::TBrowseDirectorySeam;

// Exercises the folder dialog against a real temporary tree: d00 to d59, and zz with two
// subfolders and a file. The fixture's callback records each reported path in Moves and copies it
// to the status text, so both can be checked while a form is open. Tests set a selection, take the
// form from Open, act on it and end the run with Finish, which decides what Selection holds
// afterwards. Execute does the whole run modally, so its clicks are queued on timers beforehand.
// One test has no form at all and uses a static seam that is fed answers and records the requests.
struct TBrowseFixture : ::testing::Test {
    QTemporaryDir Root;
    QString Base;
    TBrowseDirectoryDlg Dlg;
    QStringList Moves;

    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        // Tests compare path strings, so Base must be free of symbolic links; a temporary folder
        // reached through one could otherwise differ from what the form reports.
        Base = QDir(Root.path()).canonicalPath();
        // enough siblings that the start folder is out of sight unless scrolled to
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(QDir(Base).mkpath(QString("d%1").arg(i, 2, 10, QChar('0'))));
        ASSERT_TRUE(QDir(Base).mkpath("zz/Images"));
        ASSERT_TRUE(QDir(Base).mkpath("zz/Shots"));
        // Gives ShowsFoldersOnly something to leave out, and the missing-folder test a start path
        // that exists but is no folder.
        QFile file(Base + "/zz/notes.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        Dlg.SetTitle("Select a default folder for the captured images");
        Dlg.SetStatusText("Dummy Text");
        // The status text changes from inside the callback, so the text set above is gone as soon
        // as the first selection is reported.
        Dlg.OnSelChanged = [this](const QString& path) {
            Moves << path;
            Dlg.SetStatusText(path); // what the configuration dialog does
        };
    }

    // Takes the rows as the model holds them right now, in model order; while a folder is still
    // being read the list is partial, so call Loaded before relying on it.
    static QStringList Rows(QFileSystemModel* m, const QModelIndex& parent)
    {
        QStringList names;
        for (int r = 0; r < m->rowCount(parent); ++r)
            names << m->fileName(m->index(r, 0, parent));
        return names;
    }

    // Waits until every subfolder of path has been read in the background and the rows are in
    // their final order: they arrive in directory order and are sorted a moment later, so a
    // first row (or all of them) is not yet what a user sees.
    static bool Loaded(snap::TBrowseDirectoryForm* form, const QString& path)
    {
        QFileSystemModel* m = form->Model();
        const QModelIndex index = m->index(path);
        // QFileSystemModel fills a folder on demand: one that nobody has expanded stays without
        // rows until it is asked for.
        if (m->canFetchMore(index))
            m->fetchMore(index);
        // The expected rows come from QDir, independent of the model, with files left out and
        // names ordered without regard to case.
        const QStringList onDisk = QDir(path).entryList(QDir::AllDirs | QDir::NoDotAndDotDot,
                                                        QDir::Name | QDir::IgnoreCase);
        // qWaitFor runs the event loop between checks, which lets the background results arrive.
        // Whole lists are compared, so a partial, unsorted or surplus list keeps it waiting, for
        // 20 seconds at most.
        if (QTest::qWaitFor([&] { return Rows(m, index) == onDisk; }, 20000))
            return true;
        // ASSERT macros need a void function, so the failure is added here and the false result
        // lets the caller stop.
        ADD_FAILURE() << "not loaded: " << qPrintable(path) << " shows "
                      << qPrintable(Rows(m, index).join(',')) << ", on disk "
                      << qPrintable(onDisk.join(','));
        return false;
    }
};

TEST_F(TBrowseFixture, StartsAtItsSelectionSelectedExpandedAndInView)
{
    Dlg.SetSelection(Base + "/zz/"); // the program folder ends in "/"
    auto* form = Dlg.Open();
    EXPECT_EQ(form->CurrentPath(), Base + "/zz");
    EXPECT_EQ(Moves, QStringList{Base + "/zz"}) << "the first selection is reported too";
    EXPECT_EQ(form->StatusLine()->toolTip(), Base + "/zz");
    EXPECT_EQ(form->windowTitle(), "Select a default folder for the captured images");
    EXPECT_TRUE(form->OkButton()->isEnabled());
    EXPECT_TRUE(form->Tree()->isExpanded(form->Model()->index(Base)));

    // A row has a place on screen only in a shown tree, and that place settles only once the 61
    // folders of Base are sorted.
    form->show();
    ASSERT_TRUE(Loaded(form, Base));
    QTreeView* tree = form->Tree();
    // rows keep arriving in the background; the start folder must end up in view
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex())); },
        20000));
    Dlg.Finish(false);
}

TEST_F(TBrowseFixture, ShowsFoldersOnly)
{
    Dlg.SetSelection(Base + "/zz");
    auto* form = Dlg.Open();
    ASSERT_TRUE(Loaded(form, Base + "/zz"));
    EXPECT_EQ(Rows(form->Model(), form->Model()->index(Base + "/zz")),
              (QStringList{"Images", "Shots"}));
    Dlg.Finish(false);
}

TEST_F(TBrowseFixture, ReportsEveryMoveAndConfirmedRunKeepsTheChoice)
{
    Dlg.SetSelection(Base + "/zz");
    auto* form = Dlg.Open();
    form->show();
    ASSERT_TRUE(Loaded(form, Base + "/zz"));
    QTreeView* tree = form->Tree();
    // A selection made in code is reported just like a key press. Images is the first row in zz,
    // so one Down key reaches Shots.
    tree->setCurrentIndex(form->Model()->index(Base + "/zz/Images"));
    QTest::keyClick(tree, Qt::Key_Down); // the next folder: Shots
    EXPECT_EQ(Moves, (QStringList{Base + "/zz", Base + "/zz/Images", Base + "/zz/Shots"}));
    EXPECT_EQ(form->StatusLine()->toolTip(), Base + "/zz/Shots") << "status line follows";

    // The click gives the form its Accepted result; the run started by Open still has to be ended
    // with Finish, whose argument says whether it was confirmed.
    form->OkButton()->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(Dlg.Finish(true));
    EXPECT_EQ(Dlg.Selection(), Base + "/zz/Shots");

    // the next run starts where the last one ended
    Moves.clear();
    Dlg.Open();
    EXPECT_EQ(Moves, QStringList{Base + "/zz/Shots"});
    Dlg.Finish(false);
}

TEST_F(TBrowseFixture, CancelledRunLeavesSelectionAlone)
{
    Dlg.SetSelection(Base + "/zz/");
    auto* form = Dlg.Open();
    // Moves the form away first, so that there is a change for Finish(false) to discard. The old
    // value keeps even its trailing slash.
    form->Tree()->setCurrentIndex(form->Model()->index(Base + "/d07"));
    EXPECT_FALSE(Dlg.Finish(false));
    EXPECT_EQ(Dlg.Selection(), Base + "/zz/");
}

TEST_F(TBrowseFixture, MissingFolderStartsAtItsNearestExistingParent)
{
    // An empty Start also means that nothing is reported, OK is disabled and Finish(true) is
    // refused.
    struct TCase {
        const char* Name;
        QString Selection;
        QString Start; // empty: nothing selected
    };
    const TCase cases[] = {
        {"missing leaf", Base + "/zz/Images/2024/May", Base + "/zz/Images"},
        {"file, not folder", Base + "/zz/notes.txt", Base + "/zz"},
        {"empty", "", ""},
    };
    // One dialog serves all rows, so Moves is cleared each time. In "missing leaf" neither May nor
    // 2024 exists, so the run starts at Images, reports that one path and keeps it on Finish.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Moves.clear();
        Dlg.SetSelection(c.Selection);
        auto* form = Dlg.Open();
        EXPECT_EQ(form->CurrentPath(), c.Start);
        EXPECT_EQ(Moves, c.Start.isEmpty() ? QStringList{} : QStringList{c.Start});
        EXPECT_EQ(form->OkButton()->isEnabled(), !c.Start.isEmpty());
        EXPECT_EQ(Dlg.Finish(true), !c.Start.isEmpty());
        EXPECT_EQ(Dlg.Selection(), c.Start.isEmpty() ? c.Selection : c.Start);
    }
}

TEST_F(TBrowseFixture, OkSwitchAndStatusTextActWhileRunning)
{
    Dlg.SetSelection(Base + "/zz");
    auto* form = Dlg.Open();
    // OK goes off although a folder is selected: the switch and the selection must both allow it.
    Dlg.SetEnableOKButton(false);
    EXPECT_FALSE(form->OkButton()->isEnabled());
    Dlg.SetStatusText("Pick one");
    EXPECT_EQ(form->StatusLine()->toolTip(), "Pick one");
    // Finish is called directly, past the disabled button, and must refuse by itself.
    EXPECT_FALSE(Dlg.Finish(true)) << "no confirming with OK switched off";
    EXPECT_EQ(Dlg.Selection(), Base + "/zz");

    Dlg.SetEnableOKButton(true);
    form = Dlg.Open();
    EXPECT_TRUE(form->OkButton()->isEnabled());
    Dlg.Finish(false);
}

TEST_F(TBrowseFixture, ExecuteRunsModallyUntilAnswered)
{
    Dlg.SetSelection(Base + "/zz");
    // Execute blocks until the form is answered, so the answer is queued first and fires from
    // within the modal event loop.
    QTimer::singleShot(0, [this] {
        auto* form = Dlg.Form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isModal() && form->isVisible());
        form->Tree()->setCurrentIndex(form->Model()->index(Base + "/zz/Images"));
        form->OkButton()->click();
    });
    EXPECT_TRUE(Dlg.Execute());
    EXPECT_EQ(Dlg.Selection(), Base + "/zz/Images");
    EXPECT_EQ(Dlg.Form(), nullptr);

    QTimer::singleShot(0, [this] { Dlg.Form()->CancelButton()->click(); });
    EXPECT_FALSE(Dlg.Execute());
    EXPECT_EQ(Dlg.Selection(), Base + "/zz/Images");
}

TEST(BrowseDirectorySeam, AnswersAndRecordsWithoutAWindow)
{
    // The seam is static state shared by all dialogs, so it has to be removed again at the end for
    // later tests to get a real form.
    TBrowseDirectorySeam::Install();
    TBrowseDirectoryDlg dlg;
    dlg.setObjectName("BrowseDirectoryDlg2");
    dlg.SetTitle("Select a default folder for the captured images");
    dlg.SetStatusText("Dummy Text");
    dlg.SetSelection("/opt/snap/Images");
    QStringList moves;
    dlg.OnSelChanged = [&](const QString& p) { moves << p; };

    // Answers are used up in order: a path confirms, nullopt cancels, and the third run below
    // finds none left.
    TBrowseDirectorySeam::Answer(QString("/home/me/Shots"));
    TBrowseDirectorySeam::Answer(std::nullopt);
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Selection(), "/home/me/Shots");
    // The start selection is not reported here, unlike in a run with a form.
    EXPECT_EQ(moves, QStringList{"/home/me/Shots"});
    EXPECT_FALSE(dlg.Execute());
    EXPECT_FALSE(dlg.Execute()) << "unanswered: cancelled";
    EXPECT_EQ(dlg.Selection(), "/home/me/Shots");
    EXPECT_EQ(dlg.Form(), nullptr);

    const auto& asked = TBrowseDirectorySeam::Asked();
    // Cancelled and unanswered runs are recorded too, hence three; the check also guards the
    // indexing below.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].ObjectName, "BrowseDirectoryDlg2");
    EXPECT_EQ(asked[0].Title, "Select a default folder for the captured images");
    EXPECT_EQ(asked[0].StatusText, "Dummy Text");
    EXPECT_EQ(asked[0].Selection, "/opt/snap/Images");
    EXPECT_TRUE(asked[0].EnableOKButton);
    EXPECT_EQ(asked[1].Selection, "/home/me/Shots") << "each run starts from its own Selection";
    TBrowseDirectorySeam::Remove();
    EXPECT_FALSE(TBrowseDirectorySeam::Installed());
}

// Both controls shown and grabbed, on each run into a folder of its own; for a person to look
// at them, SNAP_CONTROLS_SHOT=/tmp/controls.png keeps the pictures.
TEST_F(TBrowseFixture, Screenshot)
{
    QTemporaryDir scratch;
    const QByteArray out =
        qEnvironmentVariableIsSet("SNAP_CONTROLS_SHOT")
            ? qgetenv("SNAP_CONTROLS_SHOT")
            : QFile::encodeName(scratch.filePath(QStringLiteral("controls.png")));
    Dlg.SetSelection(Base + "/zz/Images");
    auto* form = Dlg.Open();
    form->show();
    ASSERT_TRUE(Loaded(form, Base + "/zz"));
    ASSERT_TRUE(Loaded(form, Base));
    snaptest::Pump();
    ASSERT_TRUE(form->grab().save(QString::fromLocal8Bit(out)));
    Dlg.Finish(false);

    snap::TSpinButton spin;
    spin.resize(spin.sizeHint());
    spin.show();
    // The button is held down during the grab so that the picture shows its pressed state.
    QTest::mousePress(spin.UpButton(), Qt::LeftButton);
    ASSERT_TRUE(spin.grab()
                    .scaled(spin.size() * 4)
                    .save(QString::fromLocal8Bit(out).replace(".png", "-spin.png")));
    QTest::mouseRelease(spin.UpButton(), Qt::LeftButton);
}

} // namespace
