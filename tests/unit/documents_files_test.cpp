// Pictures and files through the real commands: Open, Save As, Copy, Paste New, Information,
// Print and Print Setup.

#include "MainFormFixture.h"

#include "formats/graphics/Bitmap.h"
#include "formats/graphics/Clipboard.h"
#include "support/HostileMetafiles.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/Printers.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace snap;
using namespace snaptest;

namespace {

// Each channel depends on position, so a shift, a flip or swapped channels would show up in a
// comparison: pixel (99, 49) is (495 % 256, 343 % 256, 148), that is (239, 87, 148). The tests
// call it once to write a file and again with the same size for the expected image.
QImage Pattern(int w, int h)
{
    // QImage's equality also compares the format, which is why the tests convert what they read
    // back to RGB32 before comparing it with this.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 5 % 256, y * 7 % 256, (x + y) % 256));
    return img;
}

// Drives Open, Save As, Copy, Paste New, Information and Print through the form's own menu items
// and buttons. Dialog answers are queued beforehand, and results are read from the active window,
// the panels and the messages shown.
class FilesTest : public MainFormTest {
protected:
    // Names the image folder in the settings. The tests then expect it as the dialogs' InitialDir
    // and as the folder in the captions of new windows.
    void BeforeCreate() override
    {
        QDir(folder.path()).mkdir("images");
        WriteIni("[Program Options]\nFile Directory=" + Images().toUtf8() + "\n");
    }
    QString Images() const { return folder.path() + "/images"; }
    // Writes into the root folder and not into Images(), so source files stay apart from what Save
    // As writes there. The path returned is also the caption expected after Open. The file is
    // closed, and so flushed, when f goes out of scope.
    QString WriteBmp(const QString& name, const QImage& img)
    {
        const QString path = folder.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TBitmap(img).SaveToBytes(path));
        return path;
    }
    // The answer has to be queued before the click, because the command asks for it while the
    // click is still running.
    void Open(const QString& path)
    {
        TFileDialogSeam::Answer(path);
        Click(TMainItem::FileOpenItem);
    }
    TMDIChild* Active() const { return form->ActiveMDIChild(); }
    // Null when the window is empty or holds another kind of graphic, so callers assert on it
    // before reading the image. The child itself must not be null.
    const TBitmap* BitmapOf(TMDIChild* child) const
    {
        return dynamic_cast<const TBitmap*>(child->Image1->Picture().Graphic());
    }
    // Runs a command that shows the information dialog, closing it once it is up.
    void WithInfoClosed(const std::function<void()>& command)
    {
        // The command blocks in the modal dialog's event loop, and that loop is what fires this
        // timer. It must therefore be started before the command; started after, it would come too
        // late to close anything.
        QTimer::singleShot(0, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        command();
    }
};

} // namespace

TEST_F(FilesTest, OpenAsksWithTheDialogsSettingsAndSizesTheWindow)
{
    // The upper case name shows where case is kept (caption and panel) and where it is lowered
    // (the information name), and that .BMP is accepted like .bmp.
    const QString path = WriteBmp("PHOTO.BMP", Pattern(100, 50));
    Open(path);
    // Moves the form off centre, so the position checked below must come from the second Open.
    form->move(3, 7);
    // The name chosen last time is not offered again.
    Open(path);
    ASSERT_EQ(TFileDialogSeam::Asked().size(), 2);
    const TFileDialogRequest asked = TFileDialogSeam::Asked().at(1);
    EXPECT_EQ(asked.FileName, "");
    EXPECT_EQ(asked.InitialDir, Images());
    EXPECT_EQ(asked.DefaultExt, "*.bmp");
    EXPECT_EQ(asked.FilterIndex, 1);
    EXPECT_EQ(asked.Filter, "Image files (*.BMP, *.WMF, *.ICO)|*.BMP; *.WMF; *.ICO |Bitmap files "
                            "(*.BMP)|*.BMP|WMF files (*.WMF)|*.WMF|Icon files (*.ICO)|*.ICO");
    EXPECT_EQ(asked.Options, ofHideReadOnly | ofPathMustExist | ofFileMustExist);

    TMDIChild* child = Active();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Newest(), child);
    EXPECT_EQ(child->Caption(), path);
    EXPECT_EQ(Panel(2), "PHOTO.BMP");
    // The window is larger than the picture by the width of Panel2 and the height of Panel1, so
    // both are read from the child instead of being fixed here.
    const int m = child->Panel2->width();
    EXPECT_EQ(child->size(), QSize(100 + m, 50 + child->Panel1->height()));
    EXPECT_EQ(child->Image1->toolTip(), "Height: 50 pixels  Width: 100 pixels");
    const QRect frame = form->frameGeometry(); // centred by its outer frame
    EXPECT_EQ(frame.topLeft(), QPoint((Screen->Width() - frame.width()) / 2,
                                      (Screen->Height() - frame.height()) / 2));
    ASSERT_NE(BitmapOf(child), nullptr);
    EXPECT_EQ(BitmapOf(child)->Image().convertToFormat(QImage::Format_RGB32), Pattern(100, 50));
    EXPECT_EQ(InformationName(), "photo.bmp");
    // Opening numbers nothing.
    Click(TMainItem::FileNewItem);
    // Two files were opened before this, yet the first new window still gets number 1.
    EXPECT_EQ(Newest()->Caption(), Images() + "/Unnamed 1");
}

TEST_F(FilesTest, CancelledOpenChangesNothing)
{
    Click(TMainItem::FileNewItem);
    // No value means the dialog was cancelled.
    TFileDialogSeam::Answer(std::nullopt);
    Click(TMainItem::FileOpenItem);
    EXPECT_EQ(form->MDIChildCount(), 1);
    EXPECT_EQ(InformationName(), "unnamed 1");
    EXPECT_EQ(Panel(2), "Unnamed 1");
}

TEST_F(FilesTest, OpenErrorsLeaveTheEmptyWindowCaptionedWithThePath)
{
    QFile bad(folder.path() + "/broken.bmp");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The right two-letter signature followed by text: the name and the first bytes fit a bitmap,
    // the rest does not.
    bad.write("BM this is not a bitmap at all");
    bad.close();
    QFile text(folder.path() + "/noext");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    // One row for each way to fail. PHOTO.GIF is never created, yet the message is about its
    // extension, so the name is judged before the file is opened. The file noext exists but has an
    // empty extension, hence "(.)".
    const struct {
        QString path;
        QString message;
    } rows[] = {
        {folder.path() + "/PHOTO.GIF", "Unknown picture file extension (.gif)."},
        {folder.path() + "/noext", "Unknown picture file extension (.)."},
        {folder.path() + "/broken.bmp", "Bitmap image is not valid."},
        {folder.path() + "/missing.bmp", "Cannot open file " + folder.path() + "/missing.bmp."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        // Drops the previous row's message, so the count of one below belongs to this row.
        Shown().clear();
        Open(row.path);
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown().at(0).Text.toStdString(), row.message.toStdString());
        EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtError);
        ASSERT_NE(Active(), nullptr);
        EXPECT_EQ(Active()->Caption(), row.path);
        EXPECT_TRUE(Active()->Image1->Picture().Empty());
        EXPECT_EQ(Active()->Image1->toolTip(), "");
        // The name is what follows the last slash, in lower case: PHOTO.GIF becomes photo.gif.
        EXPECT_EQ(InformationName(), row.path.mid(row.path.lastIndexOf('/') + 1).toLower());
    }
    Shown().clear();
}

TEST_F(FilesTest, TheRealOpenDialogHandsATypedNameOverAsTyped)
{
    TFileDialogSeam::Remove(); // the real dialog, typed into as a user does
    QFile empty(Images() + "/noext");
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Only shot.bmp exists, so the bare name "shot" can be found only by adding the default
    // extension.
    ASSERT_TRUE(Pattern(4, 3).save(Images() + "/shot.bmp", "BMP"));
    const struct {
        const char* typed;
        QString caption; // what the dialog handed over
        QString error;
    } rows[] = {
        // An existing name without an extension is refused by the picture, not silently.
        {"noext", Images() + "/noext", "Unknown picture file extension (.)."},
        // A name that exists only with the default extension still gets it.
        {"shot", Images() + "/shot.bmp", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        Shown().clear();
        // A failed ASSERT inside the lambda leaves the lambda alone and the test would go on, so
        // this flag tells the test whether the typing was finished.
        bool typed = false;
        // Runs inside the dialog's event loop while Click below is blocked, so the locals captured
        // by reference are still alive.
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The object name of the line edit in Qt's own file dialog; a native dialog would have
            // no such child.
            auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(edit, nullptr);
            // In the image folder, where the dialog opens.
            QTest::keyClicks(edit, row.typed);
            // A refusal may come as a box of the dialog's own: close it as a user would.
            QTimer::singleShot(100, dialog, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->reject();
            });
            // A message box opened by Return would block this call until closed, which is why the
            // timer that closes it is started first.
            QTest::keyClick(edit, Qt::Key_Return);
            typed = true;
            // Rejecting also ends the modal loop; without it Click would not return.
            if (dialog->isVisible()) // refused: leave the dialog as a user would
                dialog->reject();
        });
        Click(TMainItem::FileOpenItem);
        ASSERT_TRUE(typed);
        ASSERT_NE(Active(), nullptr) << "the dialog refused the name";
        EXPECT_EQ(Active()->Caption().toStdString(), row.caption.toStdString());
        if (row.error.isEmpty()) {
            EXPECT_TRUE(Shown().isEmpty());
        } else {
            ASSERT_EQ(Shown().size(), 1);
            EXPECT_EQ(Shown().at(0).Text.toStdString(), row.error.toStdString());
        }
    }
    Shown().clear();
    TFileDialogSeam::Install();
}

TEST_F(FilesTest, SaveAsWritesTheGraphicsOwnFormatAndRenamesTheWindow)
{
    Open(WriteBmp("a.bmp", Pattern(20, 10)));
    // Forgets the request made by Open, so the count below is of Save As alone.
    TFileDialogSeam::Asked().clear();
    TFileDialogSeam::Answer(std::nullopt);
    Click(TMainItem::FileSaveAsItem);
    ASSERT_EQ(TFileDialogSeam::Asked().size(), 1);
    TFileDialogRequest asked = TFileDialogSeam::Asked().at(0);
    EXPECT_EQ(asked.Title, "Save Image As");
    // The opened file's path is not proposed at first, only a pattern; after a completed save the
    // saved path is, as the end of this test checks.
    EXPECT_EQ(asked.FileName, "*.bmp");
    EXPECT_EQ(asked.DefaultExt, "bmp");
    EXPECT_EQ(asked.InitialDir, Images());
    EXPECT_EQ(asked.Filter, "Image files (*.BMP, WMF, *ICO)|*.BMP; *.WMF; *.ICO |Bitmap files "
                            "(*.BMP)|*.BMP|Metafiles (*.WMF)|*.WMF|Icon files (*.ICO)|*.ICO");
    EXPECT_EQ(asked.Options, ofOverwritePrompt | ofHideReadOnly | ofCreatePrompt);
    EXPECT_EQ(Active()->Caption(), folder.path() + "/a.bmp");

    // A bitmap saved under a metafile name is bitmap data all the same.
    const QString target = Images() + "/picture.wmf";
    TFileDialogSeam::Answer(target);
    Click(TMainItem::FileSaveAsItem);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(2) == "BM");
    EXPECT_EQ(Active()->Caption(), target);
    EXPECT_EQ(InformationName(), "picture.wmf");
    EXPECT_EQ(Panel(1), Images() + "/");
    EXPECT_EQ(Panel(2), "picture.wmf");
    // The dialog proposes the last path next time.
    TFileDialogSeam::Answer(std::nullopt);
    Click(TMainItem::FileSaveAsItem);
    EXPECT_EQ(TFileDialogSeam::Asked().last().FileName, target);
}

TEST_F(FilesTest, CopyThenPasteNewGivesTheSamePictureStretched)
{
    Open(WriteBmp("c.bmp", Pattern(30, 20)));
    Click(TMainItem::CopyItem);
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    Click(TMainItem::PasteItem);
    TMDIChild* pasted = Active();
    EXPECT_EQ(pasted->Caption(), "Unnamed");
    EXPECT_EQ(Panel(2), "Unnamed");
    // Stretch is on after a paste that worked; the test with data that does not decode expects it
    // to stay off.
    EXPECT_TRUE(pasted->Image1->Stretch());
    ASSERT_NE(BitmapOf(pasted), nullptr);
    EXPECT_EQ(BitmapOf(pasted)->Image().convertToFormat(QImage::Format_RGB32), Pattern(30, 20));
    EXPECT_TRUE(Shown().isEmpty());
    // Pasting numbers nothing.
    Click(TMainItem::FileNewItem);
    EXPECT_EQ(Newest()->Caption(), Images() + "/Unnamed 1");
}

TEST_F(FilesTest, PasteNewWithoutAPictureSaysSoAndKeepsTheEmptyWindow)
{
    Click(TMainItem::FileNewItem);
    // Also replaces any picture an earlier test left on the clipboard.
    QGuiApplication::clipboard()->setText("just text");
    Click(TMainItem::PasteItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "There is no image on the Clipboard");
    EXPECT_EQ(Shown().at(0).Title, "Information");
    EXPECT_EQ(Shown().at(0).Buttons, mbOK);
    // The plain "Unnamed" tells the window made by the paste from the "Unnamed 1" made by New: it
    // stays open, empty, after the message.
    EXPECT_EQ(Active()->Caption(), "Unnamed");
    EXPECT_TRUE(Active()->Image1->Picture().Empty());
}

TEST_F(FilesTest, AMetafileTooLargeToConvertIsRefusedOnSaveAsAndCopy)
{
    // A few hundred KB whose conversion once wrote a gigabyte.
    const QString emf = folder.path() + "/hostile.emf";
    {
        QFile f(emf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::HostileEmfBitmaps(2000));
    }
    Open(emf);
    // Opening the file is accepted; the refusal comes with the conversion that Save As needs.
    ASSERT_TRUE(Shown().isEmpty());
    const QString target = Images() + "/copy.wmf";
    TFileDialogSeam::Answer(target);
    Click(TMainItem::FileSaveAsItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "Metafile is too large to convert.");
    EXPECT_FALSE(QFile::exists(target));
    // Hidden files are listed too, so a partly written temporary file would be noticed.
    EXPECT_TRUE(QDir(Images()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(Active()->Caption(), emf);

    Shown().clear();
    const QString wmf = folder.path() + "/hostile.wmf";
    {
        QFile f(wmf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::HostileWmfBitmaps(2000));
    }
    Open(wmf);
    Click(TMainItem::CopyItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "Metafile is too large to convert.");
    EXPECT_FALSE(ClipboardHasPicture(QGuiApplication::clipboard()->mimeData()));
}

TEST_F(FilesTest, PasteNewOfDataThatDoesNotDecodeIsAnInvalidFormat)
{
    Click(TMainItem::FileNewItem);
    // The clipboard takes ownership in setMimeData, so this is not deleted here.
    auto* data = new QMimeData;
    // The type promises a picture, so this gets past the "no image" answer that plain text gets
    // and fails in decoding instead.
    data->setData("image/png", "not a png");
    QGuiApplication::clipboard()->setMimeData(data);
    Click(TMainItem::PasteItem);
    ASSERT_EQ(Shown().size(), 1);
    EXPECT_EQ(Shown().at(0).Text, "Invalid clipboard format.");
    EXPECT_FALSE(Active()->Image1->Stretch());
    Shown().clear();
}

TEST_F(FilesTest, InformationShowsNameSizeAndTheDisplaysColours)
{
    Open(WriteBmp("Info.bmp", Pattern(64, 48)));
    fakes->display->bits = 32;
    WithInfoClosed([&] { Press(TMainButton::SpeedButton28); });
    EXPECT_EQ(info->edName->text(), "info.bmp");
    EXPECT_EQ(info->edHeight->text(), "48");
    EXPECT_EQ(info->edWidth->text(), "64");
    // Two to the power of the display's bits, not the bitmap's: 32 bits give 4294967296, one more
    // than a 32-bit unsigned integer can hold. With 16 bits it is 65536.
    EXPECT_EQ(info->edColors->text(), "4294967296");
    fakes->display->bits = 16;
    Click(TMainItem::FileNewItem);
    WithInfoClosed([&] { Press(TMainButton::SpeedButton28); });
    EXPECT_EQ(info->edColors->text(), "65536");
    EXPECT_EQ(info->edHeight->text(), "0");
    EXPECT_EQ(info->edName->text(), "unnamed 1");
}

TEST_F(FilesTest, PrintPutsThePictureAtTheTopLeftOnePixelPerDevicePixel)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The same 300 is given to pdftocairo below, so one device pixel becomes one pixel of the page
    // image.
    printer.setResolution(300);
    // Puts the origin at the corner of the paper; with margins the picture would not start at
    // pixel (0, 0).
    printer.setFullPage(true);
    const QString pdf = folder.path() + "/out.pdf";
    printer.setOutputFileName(pdf);
    dialogs.Printer = &printer;
    form->HandOver(dialogs);
    Open(WriteBmp("p.bmp", Pattern(60, 40)));
    Click(TMainItem::Print1);
    // The printer is a local of this test, so the form's pointer to it is taken back before it
    // goes out of scope.
    dialogs.Printer = nullptr;
    form->HandOver(dialogs);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    ASSERT_TRUE(QFile::exists(pdf));
    if (QProcess::execute("pdftocairo", {"-v"}) != 0)
        GTEST_SKIP() << "pdftocairo is not installed";
    ASSERT_EQ(QProcess::execute("pdftocairo",
                                {"-r", "300", "-png", "-singlefile", pdf, folder.path() + "/page"}),
              0);
    QImage page(folder.path() + "/page.png");
    ASSERT_FALSE(page.isNull());
    const QImage expected = Pattern(60, 40);
    // Counting gives one failure with a total instead of up to 2400 separate ones.
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (page.pixel(x, y) != expected.pixel(x, y))
                ++wrong;
    EXPECT_EQ(wrong, 0);
    // Just outside the 60 by 40 picture the paper must be white, which a picture drawn larger
    // would spoil.
    EXPECT_EQ(page.pixel(70, 50), qRgb(255, 255, 255));
}

// The setup form chooses and never prints: its buttons are OK and Cancel, and Cancel leaves the
// printer as it was. Shown for real, it runs under the hourglass but shows the normal pointer.
TEST_F(FilesTest, PrintSetupIsAChoiceWithOkAndCancel)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Portrait);
    dialogs.Printer = &printer;
    form->HandOver(dialogs);
    QStringList buttons;
    QString title;
    // A shape the form is not expected to show, so the check below fails if no override cursor was
    // seen.
    Qt::CursorShape overForm = Qt::BitmapCursor;
    bool hourGlass = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* shown = qobject_cast<TPrinterSetupForm*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        // Stopped at the first sight of the form, so the buttons are collected only once.
        poll.stop();
        title = shown->windowTitle();
        for (QPushButton* b : shown->findChildren<QPushButton*>())
            buttons << b->text();
        hourGlass = Screen->Cursor() == crHourGlass;
        if (QGuiApplication::overrideCursor())
            overForm = QGuiApplication::overrideCursor()->shape();
        // Changes the choice before Cancel; otherwise the printer would still be portrait even if
        // Cancel applied the form.
        shown->Landscape->setChecked(true);
        QTest::mouseClick(shown->Buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    poll.start();
    Click(TMainItem::PrintSetup1);
    EXPECT_EQ(title, "Print Setup");
    // The order of dialog buttons differs between platforms, so they are compared sorted.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({"Cancel", "OK"}));
    EXPECT_TRUE(hourGlass);
    EXPECT_EQ(overForm, Qt::ArrowCursor);
    dialogs.Printer = nullptr;
    form->HandOver(dialogs);
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(Screen->Cursor(), crDefault);
    // Override cursors are stacked, so null here means that each one set for the form was also
    // removed.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
