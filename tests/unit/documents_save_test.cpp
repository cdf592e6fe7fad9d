// Save where the file system or the user gets in its way: a capture run by a hot key while the
// replace question is up, links in a shared image folder, and a write-protected picture.

#include "MainFormFixture.h"

#include <QDir>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

using namespace snap;
using namespace snaptest;

namespace {

constexpr uid_t kOther = 65534; // nobody: a user other than the one running the tests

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

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

class SaveTest : public MainFormTest {
protected:
    void BeforeCreate() override
    {
        ASSERT_TRUE(QDir().mkpath(Images()));
        WriteIni("[Program Options]\nFile Directory=" + Images().toUtf8() + "\nDelay Time=0\n");
    }
    virtual QString Images() const { return folder.path() + "/images"; }
    TMDIChild* Active() const { return form->ActiveMDIChild(); }
    void Capture(QColor colour)
    {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(colour);
        fakes->screen->image = img;
        Click(TMainItem::Desktop1);
        ASSERT_NE(Active(), nullptr);
    }
    QStringList Captions() const
    {
        QStringList out;
        for (int i = 0; i < form->MDIChildCount(); ++i)
            out.append(form->MDIChildren(i)->Caption());
        out.sort();
        return out;
    }
    QStringList Files() const { return QDir(Images()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

// The question is modal, yet a hot key still starts a capture, which takes the next name for its
// own window. Yes must then write the name it asked about, the picture of the window it asked
// for, and leave the new window's caption alone.
TEST_F(SaveTest, ACaptureDuringTheReplaceQuestionLeavesTheSaveAsAsked)
{
    Capture(Qt::red);
    TMDIChild* first = Active();
    Click(TMainItem::FileSaveItem);
    const QString saved = Images() + "/Capture 1.bmp";
    ASSERT_EQ(Read(saved).left(2), "BM");
    first->SetCaption(Images() + "/Capture 1");

    Shown().clear();
    TMessageSeam::AnswerBy([&] {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::blue);
        fakes->screen->image = img;
        fakes->hotKeys->Press(Qt::Key_F7);
        Pump();
        return int(mrYes);
    });
    Click(TMainItem::FileSaveItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, saved + " exists, Delete?");
    ASSERT_EQ(form->MDIChildCount(), 2);
    EXPECT_EQ(Captions(), QStringList({saved, Images() + "/Capture 2"}));
    EXPECT_EQ(first->Caption(), saved);
    EXPECT_EQ(Files(), QStringList{"Capture 1.bmp"});
    EXPECT_EQ(QImage(saved).pixel(3, 3), QColor(Qt::red).rgb());
    EXPECT_EQ(Panel(2), "Capture 1.bmp");
}

namespace {

// The image folder is a shared sticky one (as /tmp is), owned by root; the tests run as root.
class SharedFolderSaveTest : public SaveTest {
protected:
    void BeforeCreate() override
    {
        SaveTest::BeforeCreate();
        ASSERT_EQ(::chmod(Encoded(Images()).constData(), 01777), 0);
        ASSERT_TRUE(QDir().mkpath(Elsewhere()));
    }
    QString Images() const override { return folder.path() + "/shared"; }
    QString Elsewhere() const { return folder.path() + "/elsewhere"; }
    void Link(const QString& to, const QString& name, uid_t owner)
    {
        ASSERT_EQ(::symlink(Encoded(to).constData(), Encoded(Images() + "/" + name).constData()),
                  0);
        ASSERT_EQ(::lchown(Encoded(Images() + "/" + name).constData(), owner, owner), 0);
    }
};

} // namespace

TEST_F(SharedFolderSaveTest, AnotherUsersLinkIsNotFollowedAndNothingIsAsked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to make";
    const QString victim = Elsewhere() + "/victim.bmp";
    Write(victim, "BM theirs");
    Link(Elsewhere() + "/chosen.bmp", "Capture 1.bmp", kOther); // dangling
    Link(victim, "Capture 2.bmp", kOther);

    for (const char* name : {"Capture 1", "Capture 2"}) {
        SCOPED_TRACE(name);
        Capture(Qt::red);
        Active()->SetCaption(Images() + "/" + name);
        Shown().clear();
        Click(TMainItem::FileSaveItem);
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtError);
        EXPECT_EQ(Shown().at(0).Text,
                  "Cannot create file " + Images() + "/" + QString(name) + ".bmp.");
        EXPECT_EQ(Active()->Caption(), Images() + "/" + name);
    }
    EXPECT_EQ(QDir(Elsewhere()).entryList(QDir::Files), QStringList{"victim.bmp"});
    EXPECT_EQ(Read(victim), "BM theirs");
}

// A link of the user's own is followed, and the question names the file it would replace.
TEST_F(SharedFolderSaveTest, OwnLinkIsAskedAboutAsTheFileItLeadsTo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    const QString theirs = Elsewhere() + "/theirs.bmp";
    Write(theirs, "BM theirs");
    ASSERT_EQ(::chown(Encoded(theirs).constData(), kOther, kOther), 0);
    Link(theirs, "Capture 1.bmp", ::geteuid());

    Capture(Qt::red);
    TMessageSeam::Answer(mrNo);
    Click(TMainItem::FileSaveItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, theirs + " exists, Delete?");
    EXPECT_EQ(Read(theirs), "BM theirs");

    TMessageSeam::Answer(mrYes);
    Click(TMainItem::FileSaveItem);
    EXPECT_EQ(QImage(theirs).pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_TRUE(QFileInfo(Images() + "/Capture 1.bmp").isSymLink());
    EXPECT_EQ(Active()->Caption(), Images() + "/Capture 1.bmp");
}

// Root may write any file; one the user made read-only is still not replaced.
TEST_F(SaveTest, AReadOnlyPictureIsNotReplacedEvenByRoot)
{
    const QString path = Images() + "/Capture 1.bmp";
    Write(path, "BM kept");
    ASSERT_EQ(::chmod(Encoded(path).constData(), 0444), 0);
    Capture(Qt::red);
    Shown().clear();
    TMessageSeam::Answer(mrYes);
    Click(TMainItem::FileSaveItem);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(1).Text, "Cannot create file " + path + ".");
    EXPECT_EQ(Read(path), "BM kept");
    EXPECT_EQ(Files(), QStringList{"Capture 1.bmp"});
    EXPECT_EQ(Active()->Caption(), Images() + "/Capture 1");

    // An empty window writes nothing: its Yes is a delete, and that is refused the same way.
    Click(TMainItem::FileNewItem);
    const QString unnamed = Active()->Caption() + ".bmp";
    Write(unnamed, "BM kept too");
    ASSERT_EQ(::chmod(Encoded(unnamed).constData(), 0444), 0);
    Shown().clear();
    TMessageSeam::Answer(mrYes);
    Click(TMainItem::FileSaveItem);
    ASSERT_EQ(Shown().size(), 2);
    EXPECT_EQ(Shown().at(1).Text, "Cannot create file " + unnamed + ".");
    EXPECT_EQ(Read(unnamed), "BM kept too");
}
