// The settings file as the program meets it: whatever it read it writes back; a file it cannot
// read is told once and kept; a write it may not make is reported, and the user can still quit.

#include "MainFormFixture.h"

#include "dialogs/Showcfg.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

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

} // namespace
