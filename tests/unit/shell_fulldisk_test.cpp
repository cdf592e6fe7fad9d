// The program on a file system that has run out of space: the settings at exit, Save, Save As
// over an old file and the toolbar position store each report the failure (or log it) and
// leave every file that was there exactly as it was.

#include "MainFormFixture.h"

#include "toolkit/controls/Spin.h"

#include <QDir>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QTest>

using namespace snap;
using namespace snaptest;

namespace {

const QString kStoreSection = QStringLiteral("Software\\Quorvellan\\Snapholme\\Free\\ToolBars");

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Warnings of one logging category, collected while the object lives.
class TWarnings {
public:
    explicit TWarnings(const char* category) : category_(category)
    {
        current_ = this;
        QLoggingCategory::setFilterRules(QStringLiteral("%1.warning=true").arg(category));
        previous_ = qInstallMessageHandler(&TWarnings::Handler);
    }
    ~TWarnings()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        current_ = nullptr;
    }
    QStringList texts;

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (current_ && type == QtWarningMsg && context.category &&
            qstrcmp(context.category, current_->category_) == 0)
            current_->texts.append(text);
    }
    static inline TWarnings* current_ = nullptr;
    const char* category_;
    QtMessageHandler previous_ = nullptr;
};

class FullDiskTest : public MainFormTest {
protected:
    void BeforeCreate() override
    {
        disk = std::make_unique<TSmallDisk>(8 * 1024 * 1024);
        if (!disk->ok())
            return;
        program = disk->filePath("program");
        images = disk->filePath("images");
        const QString config = disk->filePath("config");
        for (const QString& d : {program, images, config})
            ASSERT_TRUE(QDir().mkpath(d));
        app->SetExeName(program + "/snapholme32");
        // The toolbar places go where the user's own store is: under $XDG_CONFIG_HOME.
        hadConfigHome = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        TRegistry::SetFileName(QString());
        store = config + "/Snapholme/Registry.ini";
        ASSERT_EQ(TRegistry::FileName(), store);

        settings = "[Program Options]\r\nProgram Directory=" + program.toUtf8() +
                   "\r\nFile Directory=" + images.toUtf8() +
                   "\r\nDelay Time=800\r\nAuto Save=1\r\n\r\n[Foreign]\r\nkeep=this\r\n";
        Write(Settings(), settings);
    }

    void TearDown() override
    {
        // The form's last writes may fail here too; the disk goes only after them.
        MainFormTest::TearDown();
        if (hadConfigHome)
            qputenv("XDG_CONFIG_HOME", oldConfigHome);
        else
            qunsetenv("XDG_CONFIG_HOME");
        disk.reset();
    }

    QString Settings() const { return program + "/Snapholme.Ini"; }
    TMDIChild* Active() const { return form->ActiveMDIChild(); }
    // A desktop capture of a 32 x 32 screen: a bitmap file of about 3 KB, small enough to sit
    // in the page cache until the device refuses it.
    void SmallCapture() { Capture(QSize(32, 32)); }
    void Capture(const QSize& screen)
    {
        QImage img(screen, QImage::Format_RGB32);
        img.fill(qRgb(10, 200, 30));
        fakes->screen->image = img;
        Click(TMainItem::Desktop1);
        ASSERT_NE(Active(), nullptr);
    }
    // Save As over old on the disk as it is: refused with the standard text, the old file and
    // the window as they were, nothing else in the folder.
    void SaveAsOverIsRefused(const QString& old, const QByteArray& oldBytes)
    {
        const QString caption = Active()->Caption();
        Shown().clear();
        TFileDialogSeam::Answer(old);
        Click(TMainItem::FileSaveAsItem);
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown().at(0).Text, "Cannot create file " + old + ".");
        EXPECT_EQ(Read(old), oldBytes);
        EXPECT_EQ(Files(images), QStringList{"old picture.bmp"});
        EXPECT_EQ(Active()->Caption(), caption);
    }
    QStringList Files(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    std::unique_ptr<TSmallDisk> disk;
    QString program, images, store;
    QByteArray settings;
    bool hadConfigHome = false;
    QByteArray oldConfigHome;
};

} // namespace

TEST_F(FullDiskTest, SettingsThatCannotBeWrittenAtExitAreReportedAndKeptByteForByte)
{
    if (!disk->ok())
        GTEST_SKIP() << disk->why().toStdString();
    SmallCapture(); // unsaved; Force Close is checked, as at every start
    ASSERT_TRUE(disk->Fill());
    Shown().clear();
    Click(TMainItem::FileExitItem);
    EXPECT_TRUE(form->isVisible());
    // The abandoned close keeps the unsaved capture too.
    EXPECT_EQ(form->MDIChildCount(), 1);
    ASSERT_EQ(Shown().size(), 2); // the error, then the question answered No
    EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtError);
    EXPECT_EQ(Shown().at(0).Title, "Snapholme");
    EXPECT_EQ(Shown().at(0).Text, "Unable to write to " + Settings() + ".");
    EXPECT_EQ(Read(Settings()), settings);
    EXPECT_EQ(Files(program), QStringList{"Snapholme.Ini"});

    // With room again the same Exit goes through and keeps the foreign section.
    disk->Free();
    Shown().clear();
    // A delay the window holds but has not written: its arrow acts at once, Cancel writes nothing.
    TViewModifyDlg::ModalSeam = [](TViewModifyDlg& d) {
        d.DelayTimeField->setText("6");
        QTest::mouseClick(d.SpinButton1->DownButton(), Qt::LeftButton);
        return int(mrCancel);
    };
    Click(TMainItem::ShowConfig1);
    TViewModifyDlg::ModalSeam = nullptr;
    Click(TMainItem::FileExitItem);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Shown().isEmpty());
    const QByteArray after = Read(Settings());
    EXPECT_TRUE(after.contains("Delay Time=5\r\n")) << after.constData();
    EXPECT_TRUE(after.endsWith("\r\n[Foreign]\r\nkeep=this\r\n")) << after.constData();
}

TEST_F(FullDiskTest, SaveOfASmallCaptureLeavesNoFileAndNoOldFileLost)
{
    if (!disk->ok())
        GTEST_SKIP() << disk->why().toStdString();
    SmallCapture();
    const QString caption = Active()->Caption();
    const QString target = caption + ".bmp";
    const QString panel1 = Panel(1);
    const QString panel2 = Panel(2);
    ASSERT_TRUE(disk->Fill());
    Shown().clear();
    Click(TMainItem::FileSaveItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtError);
    EXPECT_EQ(Shown().at(0).Text, "Cannot create file " + target + ".");
    EXPECT_TRUE(Files(images).isEmpty()) << Files(images).join(", ").toStdString();
    EXPECT_EQ(Active()->Caption(), caption);
    EXPECT_EQ(Panel(1), panel1);
    EXPECT_EQ(Panel(2), panel2);

    // Saved once with room, then again over it on the full disk: the first file stays.
    disk->Free();
    Click(TMainItem::FileSaveItem);
    const QByteArray first = Read(target);
    ASSERT_GT(first.size(), 3000);
    QImage other(32, 32, QImage::Format_RGB32);
    other.fill(Qt::red);
    fakes->screen->image = other;
    Click(TMainItem::Desktop1);
    Active()->SetCaption(caption);
    ASSERT_TRUE(disk->Fill());
    Shown().clear();
    TMessageSeam::Answer(mrYes); // " exists, Delete?"
    Click(TMainItem::FileSaveItem);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(1).Text, "Cannot create file " + target + ".");
    EXPECT_EQ(Read(target), first);
    EXPECT_EQ(Files(images), QStringList{QFileInfo(target).fileName()});
}

TEST_F(FullDiskTest, SaveAsOverAnOldFileKeepsTheOldFile)
{
    if (!disk->ok())
        GTEST_SKIP() << disk->why().toStdString();
    SmallCapture();
    const QString old = images + "/old picture.bmp";
    const QByteArray oldBytes = "BM an older picture the user keeps";
    Write(old, oldBytes);
    const QString before = InformationName();
    ASSERT_TRUE(disk->Fill());
    ASSERT_NO_FATAL_FAILURE(SaveAsOverIsRefused(old, oldBytes));
    EXPECT_EQ(InformationName(), before);
}

TEST_F(FullDiskTest, SaveAsOfABigCaptureThatFillsTheDiskMidwayKeepsTheOldFile)
{
    if (!disk->ok())
        GTEST_SKIP() << disk->why().toStdString();
    // 1280 x 1024 at 24 bits: 3.9 MB, written in pieces; the first ones fit.
    Capture(QSize(1280, 1024));
    const QString old = images + "/old picture.bmp";
    const QByteArray oldBytes = "BM an older picture the user keeps";
    Write(old, oldBytes);
    ASSERT_TRUE(disk->Fill(2 * 1024 * 1024));
    ASSERT_NO_FATAL_FAILURE(SaveAsOverIsRefused(old, oldBytes));

    // With room again it goes through whole.
    disk->Free();
    Shown().clear();
    TFileDialogSeam::Answer(old);
    Click(TMainItem::FileSaveAsItem);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Read(old).size(), 54 + 1280 * 3 * 1024);
    EXPECT_EQ(Files(images), QStringList{"old picture.bmp"});
}

TEST_F(FullDiskTest, ToolbarStoreIsKeptAndTheFailureLogged)
{
    if (!disk->ok())
        GTEST_SKIP() << disk->why().toStdString();
    // A store as an earlier run left it, the File toolbar docked at the left.
    Destroy();
    QByteArray entries;
    for (int i = 1; i <= 5; ++i)
        entries += "[" + kStoreSection.toUtf8() + "\\XToolBar" + QByteArray::number(i) +
                   "]\nDockedTo=" + (i == 1 ? "Docks2" : "Docks1") +
                   "\nDockLine=0\nDockPos=" + QByteArray::number(i == 1 ? 0 : i * 100) + "\n";
    Write(store, entries);
    form = std::make_unique<TMainForm>(fakes->services);
    form->show();
    Pump(5);

    ASSERT_TRUE(disk->Fill());
    {
        TWarnings warnings("snap.toolkit");
        Destroy(); // the toolbars write their places as the main window goes
        EXPECT_EQ(warnings.texts.size(), 5) << warnings.texts.join("\n").toStdString();
        for (const QString& text : warnings.texts)
            EXPECT_TRUE(text.contains(store)) << text.toStdString();
    }
    EXPECT_EQ(Read(store), entries);
    EXPECT_EQ(Files(QFileInfo(store).path()), QStringList{"Registry.ini"});
}
