// The first Save on a fresh account: the default image folder is made at start when missing
// (parents too, with the mode the umask leaves), so Save and the close question's Yes write
// there; a folder the user chose is never made, and Save keeps its error there.

#include "MainFormFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

using namespace snap;
using namespace snaptest;

namespace {

class ImageFolderTest : public MainFormTest {
protected:
    void BeforeCreate() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        if (!settings.isEmpty())
            WriteIni(settings);
    }
    void TearDown() override
    {
        MainFormTest::TearDown();
        qputenv("HOME", oldHome);
    }
    QString Default() const { return home.path() + "/capture/images"; }
    void CaptureAndSave()
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        fakes->screen->image = img;
        Click(TMainItem::Desktop1);
        ASSERT_NE(form->ActiveMDIChild(), nullptr);
        Shown().clear();
        Click(TMainItem::FileSaveItem);
    }
    QStringList Errors()
    {
        QStringList out;
        for (const TShownMessage& m : Shown())
            out.append(m.Text);
        return out;
    }

    QTemporaryDir home;
    QByteArray oldHome;
    QByteArray settings; // the settings file before start; none when empty
};

class DefaultFolderTest : public ImageFolderTest {};

class StoredDefaultFolderTest : public ImageFolderTest {
protected:
    void BeforeCreate() override
    {
        settings = "[Program Options]\nFile Directory=" +
                   QFile::encodeName(home.path() + "/capture/images") + "\n";
        ImageFolderTest::BeforeCreate();
    }
};

class ChosenFolderTest : public ImageFolderTest {
protected:
    void BeforeCreate() override
    {
        settings =
            "[Program Options]\nFile Directory=" + QFile::encodeName(home.path() + "/mine/shots") +
            "\n";
        ImageFolderTest::BeforeCreate();
    }
};

} // namespace

TEST_F(DefaultFolderTest, MadeAtStartAndTheFirstSaveAndTheCloseQuestionWriteThere)
{
    const QFileInfo made(Default());
    ASSERT_TRUE(made.isDir());
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(Default()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask);

    CaptureAndSave();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(", ").toStdString();
    EXPECT_TRUE(QFileInfo(Default() + "/Capture 1.bmp").isFile());

    // The close question's Yes saves there too.
    Click(TMainItem::ForceClose1);
    ASSERT_FALSE(form->Item(TMainItem::ForceClose1)->isChecked());
    Click(TMainItem::Desktop1);
    ASSERT_NE(form->ActiveMDIChild(), nullptr);
    TMessageSeam::Answer(mrYes);
    form->ActiveMDIChild()->SubWindow()->close();
    Pump();
    EXPECT_TRUE(QFileInfo(Default() + "/Capture 2.bmp").isFile());

    // Gone again later, it is not made behind the user's back: Save says so.
    ASSERT_TRUE(QDir(home.path() + "/capture").removeRecursively());
    CaptureAndSave();
    EXPECT_EQ(Errors(), QStringList{"Cannot create file " + Default() + "/Capture 3.bmp."});
}

TEST_F(StoredDefaultFolderTest, TheDefaultWrittenInTheFileIsMadeToo)
{
    EXPECT_TRUE(QFileInfo(Default()).isDir());
}

TEST_F(ChosenFolderTest, AFolderTheUserChoseIsNotMade)
{
    const QString chosen = home.path() + "/mine/shots";
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_FALSE(QFileInfo::exists(Default()));
    CaptureAndSave();
    EXPECT_EQ(Errors(), QStringList{"Cannot create file " + chosen + "/Capture 1.bmp."});
    EXPECT_FALSE(QFileInfo::exists(chosen));
}
