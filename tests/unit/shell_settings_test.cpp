// The settings file as the program meets it: whatever it read it writes back; a file it cannot
// read is told once and kept; a write it may not make is reported, and the user can still quit.

#include "MainFormFixture.h"

#include "dialogs/Showcfg.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace snap;
using namespace snaptest;

namespace {

template <std::size_t N> QByteArray Bytes(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

class SettingsTest : public MainFormTest {
protected:
    void TearDown() override
    {
        TViewModifyDlg::ModalSeam = nullptr;
        // A folder left write-protected would keep the temporary folder from going.
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
        MainFormTest::TearDown();
    }

    // A new main window on the settings file as the test left it.
    void Restart(const std::function<void()>& prepare)
    {
        Destroy();
        prepare();
        Shown().clear();
        Create();
    }

    QStringList Texts() const
    {
        QStringList out;
        for (const TShownMessage& m : TMessageSeam::Shown())
            out.append(m.Text);
        return out;
    }

    // Exit refused for the reason given, with the standard error box and then the question;
    // answered No, the program stays; answered Yes, it ends without writing.
    void ExpectExitRefusedThenQuit(const QString& reason, const std::function<bool()>& kept)
    {
        const QStringList refused = {"Unable to write to " + Ini() + ".",
                                     reason + "\n\nExit without saving the settings?"};
        Shown().clear();
        Click(TMainItem::FileExitItem);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(Texts(), refused);
        ASSERT_EQ(Shown().size(), 2);
        EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtError);
        EXPECT_EQ(Shown().at(1).Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(Shown().at(1).Buttons, mbYes | mbNo);
        EXPECT_TRUE(kept());

        Shown().clear();
        TMessageSeam::Answer(mrOk); // the error box
        TMessageSeam::Answer(mrYes);
        Click(TMainItem::FileExitItem);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Texts(), refused);
        EXPECT_TRUE(kept());
        // nor does the window's destruction try again
        Shown().clear();
        Destroy();
        EXPECT_TRUE(Shown().isEmpty());
        EXPECT_TRUE(kept());
    }
};

// A value with a NUL, control bytes or bytes that are no UTF-8 was read but could never be
// written back: Configuration's OK failed and so did every Exit.
TEST_F(SettingsTest, ValuesWithAnyBytesGoThroughConfigurationAndExit)
{
    const QByteArray head = Bytes("[Program Options]\r"
                                  "Program Directory=/p\0q\x01\x1B\xFF\r"
                                  "File Directory=/f\0\x7F\r");
    const QByteArray tail = Bytes("Auto Save=1\r"
                                  "[Other]\r"
                                  "k=\0\r");
    Restart([&] { WriteIni(head + "Delay Time=700\r" + tail); });
    TViewModifyDlg::ModalSeam = [](TViewModifyDlg& d) {
        d.DelayTimeField->setText(QStringLiteral("900"));
        return int(mrOk);
    };
    Click(TMainItem::ShowConfig1);
    EXPECT_TRUE(Shown().isEmpty()) << Texts().join(u'\n').toStdString();
    EXPECT_EQ(ReadIni(), head + "Delay Time=900\r" + tail);

    Click(TMainItem::FileExitItem);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Shown().isEmpty()) << Texts().join(u'\n').toStdString();
    EXPECT_EQ(ReadIni(), head + "Delay Time=900\r" + tail);
}

// A file that is there but cannot be read: the defaults apply, the user hears why once, and
// the file is never replaced by them.
TEST_F(SettingsTest, UnreadableFileIsToldOnceAndNeverReplaced)
{
    const QByteArray big = "[Program Options]\nDelay Time=5\n" + QByteArray(1024 * 1024, ';');
    const QString target = folder.path() + "/gone/Snapholme.Ini";
    struct Row {
        const char* name;
        std::function<void()> make;
        QString reason;
        std::function<bool()> kept;
    };
    const Row rows[] = {
        {"over 1 MiB", [&] { WriteIni(big); },
         "The file is larger than 1 MiB, too large to be a settings file.",
         [&] { return ReadIni() == big; }},
        {"a link to nowhere",
         [&] {
             QFile::remove(Ini());
             ASSERT_TRUE(QFile::link(target, Ini()));
         },
         "The file is a link to " + target + ", where there is no file.",
         [&] { return QFileInfo(Ini()).isSymLink() && !QFileInfo::exists(target); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Restart(r.make);
        const QString told = "The settings file " + Ini() + " cannot be read. " + r.reason +
                             "\n\nThe default settings apply, and the file is left as it is.";
        EXPECT_EQ(Texts(), QStringList{told});
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtWarning);
        Shown().clear();
        Reactivate();
        EXPECT_TRUE(Shown().isEmpty()) << "told again";
        // The default delay: a capture waits half of 800 before its grab.
        clock->waits.clear();
        Click(TMainItem::Desktop1);
        EXPECT_EQ(clock->waits, QList<std::uint32_t>({400}));
        ExpectExitRefusedThenQuit(r.reason, r.kept);
    }
}

// Root passes every permission check, so only the mode tells a write-protected file or folder.
TEST_F(SettingsTest, WriteProtectedSettingsAreReportedAndTheUserMayStillQuit)
{
    const QByteArray settings = "[Program Options]\nDelay Time=5\n";
    const QByteArray file = QFile::encodeName(Ini());
    const QByteArray dir = QFile::encodeName(folder.path());
    struct Row {
        const char* name;
        const QByteArray& path;
        mode_t mode;
        QString reason;
    };
    const Row rows[] = {
        {"file", file, 0444, "The file is write-protected."},
        {"folder", dir, 0555, "The folder " + folder.path() + " is write-protected."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Restart([&] {
            ::chmod(dir.constData(), 0700);
            QFile::remove(Ini());
            WriteIni(settings);
        });
        ASSERT_EQ(::chmod(r.path.constData(), r.mode), 0);
        ExpectExitRefusedThenQuit(r.reason, [&] { return ReadIni() == settings; });
        // and no temporary file left beside it
        EXPECT_EQ(QDir(folder.path()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// Installed under /usr the program's folder is read-only (a mode without write bits stops root
// too): the settings are read from and written to the user's configuration folder instead, by
// the same rules, and Exit works. Where XDG_CONFIG_HOME is unset or relative, ~/.config.
TEST_F(SettingsTest, ReadOnlyProgramFolderKeepsTheSettingsInTheUserConfigFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    struct Row {
        const char* name;
        const char* xdg; // nullptr: unset
        QString folder;  // where the settings are expected
    };
    const Row rows[] = {
        {"XDG_CONFIG_HOME", "/xdg", home.path() + "/xdg/snapholme32"},
        {"unset", nullptr, home.path() + "/.config/snapholme32"},
        {"relative", "rel", home.path() + "/.config/snapholme32"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        qputenv("HOME", QFile::encodeName(home.path()));
        if (r.xdg)
            qputenv("XDG_CONFIG_HOME",
                    r.xdg[0] == '/' ? QFile::encodeName(home.path()) + r.xdg : QByteArray(r.xdg));
        else
            qunsetenv("XDG_CONFIG_HOME");
        const QString user = r.folder + "/Snapholme.Ini";
        Restart([&] {
            QFile::remove(Ini()); // the one the window before wrote
            ::chmod(QFile::encodeName(folder.path()).constData(), 0555);
            // what the user saved before: a delay of 6 (a desktop capture waits half of it)
            QDir().mkpath(r.folder);
            QFile f(user);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Program Options]\r\nDelay Time=6\r\n");
        });
        EXPECT_EQ(StatusBar()->Panel(1)->toolTip(), "Settings: " + user);
        clock->waits.clear();
        Click(TMainItem::Desktop1);
        EXPECT_EQ(clock->waits, QList<std::uint32_t>({3}));

        Click(TMainItem::FileExitItem);
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(Shown().isEmpty()) << Texts().join(u'\n').toStdString();
        const TProgramOptions written = TProgramOptions::Load(TIniFile(user));
        EXPECT_EQ(written.DelayTime, 6);
        EXPECT_EQ(written.FileDirectory, ProgramOptions::DefaultFileDirectory());
        EXPECT_FALSE(QFileInfo::exists(Ini()));
        ::chmod(QFile::encodeName(folder.path()).constData(), 0700);
        QDir(home.path()).removeRecursively();
        QDir().mkpath(home.path());
    }
    // A writable folder keeps them beside the program, as ever.
    Restart([] {});
    EXPECT_EQ(StatusBar()->Panel(1)->toolTip(), "Settings: " + Ini());
    Click(TMainItem::FileExitItem);
    EXPECT_TRUE(QFileInfo::exists(Ini()));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/.config"));

    qputenv("HOME", savedHome);
    if (hadXdg)
        qputenv("XDG_CONFIG_HOME", savedXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
