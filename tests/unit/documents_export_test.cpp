// Export As from the File menu, and Save when the user has it write PNG: the format by the
// extension typed or the type chosen, the window's name left alone, the close question's Yes
// following Save, and a full disk refused without a torn file.

#include "MainFormFixture.h"

#include "formats/dib/Bmp.h"
#include "support/TestSupport.h"
#include "toolkit/forms/Image.h"

#include <QDir>
#include <QImage>
#include <QMenu>

using namespace snap;
using namespace snaptest;

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ExportTest : public MainFormTest {
protected:
    void BeforeCreate() override
    {
        ASSERT_TRUE(QDir().mkpath(Images()));
        WriteIni("[Program Options]\nFile Directory=" + Images().toUtf8() + "\nDelay Time=0\n" +
                 extraIni);
    }
    QString Images() const { return folder.path() + "/images"; }
    TMDIChild* Active() const { return form->ActiveMDIChild(); }
    QImage Capture()
    {
        QImage img(40, 30, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
        fakes->screen->image = img;
        Click(TMainItem::Desktop1);
        EXPECT_NE(Active(), nullptr);
        return img;
    }
    // Export As answered with path (and the type chosen, 0: as it was).
    void Export(const QString& path, int type = 0)
    {
        if (type)
            TFileDialogSeam::AnswerType(type);
        TFileDialogSeam::Answer(path);
        Click(TMainItem::FileExportAsItem);
    }
    QStringList Errors() const
    {
        QStringList out;
        for (const TShownMessage& m : TMessageSeam::Shown())
            out.append(m.Text);
        return out;
    }
    QByteArray extraIni;
};

class SavePngTest : public ExportTest {
protected:
    void BeforeCreate() override
    {
        extraIni = "[Capture Options]\nSave Writes=PNG\n";
        ExportTest::BeforeCreate();
    }
};

} // namespace

TEST_F(ExportTest, ComesAfterSaveAsAndIsEnabledLikeIt)
{
    const QList<QAction*> items = form->Menu(TMainMenu::File1)->actions();
    const auto at = items.indexOf(form->Item(TMainItem::FileSaveAsItem));
    ASSERT_GE(at, 0);
    EXPECT_EQ(items.value(at + 1), form->Item(TMainItem::FileExportAsItem));
    EXPECT_EQ(form->Item(TMainItem::FileExportAsItem)->text(), "&Export As...");
    EXPECT_FALSE(form->Item(TMainItem::FileExportAsItem)->isEnabled());
    Capture();
    EXPECT_TRUE(form->Item(TMainItem::FileExportAsItem)->isEnabled());
    Click(TMainItem::FileCloseItem);
    EXPECT_FALSE(form->Item(TMainItem::FileExportAsItem)->isEnabled());
}

// Each name and type: the file holds the format asked, the pixels of the capture, and the
// window keeps its caption and the status bar its panels.
TEST_F(ExportTest, TheExtensionTypedOrTheTypeChosenDecides)
{
    const QImage capture = Capture();
    const QString caption = Active()->Caption();
    const QString panel1 = Panel(1), panel2 = Panel(2);
    const struct {
        const char* typed;
        int type;
        const char* written;
        const char* magic;
    } kRows[] = {
        {"a.png", 0, "a.png", "\x89PNG"},
        {"b.JPG", 0, "b.JPG", "\xFF\xD8\xFF"},
        {"c.jpeg", 1, "c.jpeg", "\xFF\xD8\xFF"}, // the extension beats the type
        {"d.bmp", 2, "d.bmp", "BM"},
        {"e", 2, "e.jpg", "\xFF\xD8\xFF"},
        {"f", 3, "f.bmp", "BM"},
        {"g.gif", 1, "g.gif.png", "\x89PNG"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.typed);
        Export(Images() + "/" + row.typed, row.type);
        EXPECT_TRUE(Errors().isEmpty()) << Errors().join(", ").toStdString();
        const QByteArray bytes = Read(Images() + "/" + row.written);
        EXPECT_TRUE(bytes.startsWith(row.magic));
        const QImage back = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        if (QByteArray(row.magic) == "\xFF\xD8\xFF")
            EXPECT_EQ(back.size(), capture.size());
        else
            EXPECT_EQ(back, capture);
        EXPECT_EQ(Active()->Caption(), caption);
        EXPECT_EQ(Panel(1), panel1);
        EXPECT_EQ(Panel(2), panel2);
    }
    // The dialog proposes the window's name in the image folder, with the extension of the
    // type chosen last: PNG at first, the bitmap of "f" for "g".
    const QList<TFileDialogRequest>& asked = TFileDialogSeam::Asked();
    ASSERT_EQ(asked.size(), int(std::size(kRows)));
    EXPECT_EQ(asked.first().ObjectName, "ExportDialog1");
    EXPECT_EQ(asked.first().Title, "Export Image As");
    EXPECT_EQ(asked.first().InitialDir, Images());
    EXPECT_EQ(asked.first().FileName, "Capture 1.png");
    EXPECT_EQ(asked.last().FileName, "Capture 1.bmp");

    // A name that grew an extension and now meets a file is asked about: No keeps the file.
    const QByteArray before = Read(Images() + "/e.jpg");
    TMessageSeam::Answer(mrNo);
    Export(Images() + "/e", 2);
    ASSERT_EQ(Errors(), QStringList{Images() + "/e.jpg exists, Delete?"});
    EXPECT_EQ(Read(Images() + "/e.jpg"), before);

    // Cancelled, nothing is written.
    const QStringList files = QDir(Images()).entryList(QDir::Files | QDir::Hidden);
    TFileDialogSeam::Answer(std::nullopt);
    Click(TMainItem::FileExportAsItem);
    EXPECT_EQ(QDir(Images()).entryList(QDir::Files | QDir::Hidden), files);
}

TEST_F(ExportTest, AMetafileIsDrawnAtItsNaturalSize)
{
    TFileDialogSeam::Answer(QStringLiteral(SNAP_SAMPLES_DIR "/emf/valid/tiny_inch.emf"));
    Click(TMainItem::FileOpenItem);
    ASSERT_NE(Active(), nullptr);
    const QSize natural(Active()->Image1->Picture().Width(), Active()->Image1->Picture().Height());
    Export(Images() + "/m.png");
    const QImage png = QImage::fromData(Read(Images() + "/m.png"));
    EXPECT_EQ(png.size(), natural);
    Export(Images() + "/m.jpg");
    EXPECT_EQ(QImage::fromData(Read(Images() + "/m.jpg")).size(), natural);
}

TEST_F(ExportTest, AFullDiskShowsTheErrorAndLeavesNoFile)
{
    TSmallDisk disk(4 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    Capture();
    const QString old = disk.filePath("shot.png");
    Export(old);
    const QByteArray first = Read(old);
    ASSERT_TRUE(first.startsWith("\x89PNG"));
    for (const char* name : {"shot.png", "new.jpg", "new.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(disk.Fill());
        TMessageSeam::Shown().clear();
        Export(disk.filePath(name));
        EXPECT_EQ(Errors(), QStringList{"Cannot create file " + disk.filePath(name) + "."});
        disk.Free();
        QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(".fill");
        EXPECT_EQ(left, QStringList{"shot.png"});
        EXPECT_EQ(Read(old), first);
    }
}

// With PNG chosen for Save: the fixed extension is .png, the data PNG, the same replace
// question, and the close question's Yes saves the same way.
TEST_F(SavePngTest, SaveAndTheCloseQuestionsYesWritePng)
{
    const QImage capture = Capture();
    const QString caption = Active()->Caption();
    Click(TMainItem::FileSaveItem);
    const QString saved = caption + ".png";
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(", ").toStdString();
    EXPECT_EQ(QImage::fromData(Read(saved), "png").convertToFormat(QImage::Format_RGB32), capture);
    EXPECT_EQ(Active()->Caption(), saved);
    EXPECT_EQ(Panel(2), "Capture 1.png");
    EXPECT_FALSE(QFile::exists(caption + ".bmp"));

    TMessageSeam::Answer(mrYes);
    Click(TMainItem::FileSaveItem);
    EXPECT_EQ(Errors(), QStringList{saved + " exists, Delete?"});

    // The close question of a new capture: Yes saves it as PNG.
    Click(TMainItem::ForceClose1);
    ASSERT_FALSE(form->Item(TMainItem::ForceClose1)->isChecked());
    Capture();
    const QString second = Active()->Caption() + ".png";
    TMessageSeam::Shown().clear();
    TMessageSeam::Answer(mrYes);
    Active()->SubWindow()->close();
    Pump();
    EXPECT_TRUE(Read(second).startsWith("\x89PNG")) << second.toStdString();
}
