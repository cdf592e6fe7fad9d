// Print and Print Setup through a real CUPS server (scripts/run-cups-tests.sh starts it): the
// job leaves through the queue's file device, and the page is checked pixel by pixel.

#include "../unit/MainFormFixture.h"

#include "formats/graphics/Bitmap.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/Printers.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace snap;
using namespace snaptest;

namespace {

// The Generic PDF printer's imageable area starts 18 points from the left edge and 36 points
// from the top edge on both Letter and A4 paper.
constexpr double kLeftMarginPt = 18;
constexpr double kTopMarginPt = 36;

// Smooth like a photograph, so that a lossy encoding of the page's image would pay off and show.
QImage Pattern(int w, int h, int shade)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (shade + (x + y) * 2) % 256));
    return img;
}

QString RunTool(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

// The resolution the main window's printer takes on the test queues (both have the same PPD).
int PrinterDpi()
{
    return QPrinter(QPrinter::HighResolution).resolution();
}

int JobsNotCompleted()
{
    return RunTool("lpstat", {"-W", "not-completed", "-o"}).count('\n');
}

class CupsPrintTest : public MainFormTest {
protected:
    void SetUp() override
    {
        out = qEnvironmentVariable("SNAP_CUPS_OUT");
        if (out.isEmpty())
            GTEST_SKIP() << "needs the private CUPS server of scripts/run-cups-tests.sh";
        MainFormTest::SetUp();
        QFile::remove(Output("SnapTestA"));
        QFile::remove(Output("SnapTestB"));
    }
    void TearDown() override
    {
        if (out.isEmpty())
            return;
        TPrinterSetupDialog::Remove();
        // Every test starts on queue A, the server's default (each main window makes its
        // printer afresh at its first print command).
        AddQueue("SnapTestA");
        AddQueue("SnapTestB");
        RunTool("lpadmin", {"-d", "SnapTestA"});
        MainFormTest::TearDown();
    }

    QString Output(const QString& queue) const { return out + "/" + queue + ".out"; }

    // Adds a file queue the way the script does (again, if it is there already).
    bool AddQueue(const QString& name)
    {
        int code = 0;
        const QString said = RunTool("lpadmin",
                                     {"-p", name, "-E", "-v", "file://" + Output(name), "-P",
                                      qEnvironmentVariable("SNAP_CUPS_PPD")},
                                     &code);
        EXPECT_EQ(code, 0) << said.toStdString();
        return code == 0;
    }

    void ExpectPrinterError(const QString& message)
    {
        ASSERT_EQ(Shown().size(), 1);
        EXPECT_EQ(Shown().at(0).Title, "Snapholme");
        EXPECT_EQ(Shown().at(0).Type, TMsgDlgType::mtError);
        EXPECT_EQ(Shown().at(0).Text, message);
        Shown().clear();
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(JobsNotCompleted(), 0);
        EXPECT_FALSE(QFile::exists(Output("SnapTestA")));
        EXPECT_FALSE(QFile::exists(Output("SnapTestB")));
    }

    void OpenPicture(const QString& name, const QImage& img)
    {
        const QString path = folder.path() + "/" + name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TBitmap(img).SaveToBytes(path));
        f.close();
        TFileDialogSeam::Answer(path);
        Click(TMainItem::FileOpenItem);
    }

    // The PDF the queue wrote, without the printer's PJL envelope; empty after a time-out.
    QByteArray WaitForPdf(const QString& queue)
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QFile f(Output(queue));
            if (JobsNotCompleted() == 0 && f.open(QIODevice::ReadOnly)) {
                const QByteArray data = f.readAll();
                const qsizetype start = data.indexOf("%PDF-");
                const qsizetype end = data.lastIndexOf("%%EOF");
                if (start >= 0 && end > start)
                    return data.mid(start, end + 5 - start);
            }
            QThread::msleep(100);
        }
        return {};
    }

    // Renders the page's region from (0, 0) of the given size in pixels at dpi.
    QImage Render(const QByteArray& pdf, int dpi, QSize size = {})
    {
        const QString pdfPath = folder.path() + "/job.pdf";
        QFile f(pdfPath);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        QStringList args{"-r", QString::number(dpi), "-png", "-singlefile"};
        if (size.isValid())
            args << "-x"
                 << "0"
                 << "-y"
                 << "0"
                 << "-W" << QString::number(size.width()) << "-H" << QString::number(size.height());
        int code = 0;
        const QString said =
            RunTool("pdftocairo", args << pdfPath << folder.path() + "/page", &code);
        EXPECT_EQ(code, 0) << said.toStdString();
        return QImage(folder.path() + "/page.png").convertToFormat(QImage::Format_RGB32);
    }

    // Where the printable area's top-left corner falls, in device pixels.
    QPoint Origin(int dpi) const
    {
        return QPoint(qRound(kLeftMarginPt * dpi / 72), qRound(kTopMarginPt * dpi / 72));
    }

    // The picture must sit at the origin one pixel per device pixel, with white paper around it
    // up to the edge of the rendered region.
    void ExpectPrinted(const QImage& page, QPoint origin, const QImage& picture)
    {
        ASSERT_FALSE(page.isNull());
        int wrongInside = 0;
        int markedOutside = 0;
        const QRect where(origin, picture.size());
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                if (where.contains(x, y)) {
                    if (page.pixel(x, y) != picture.pixel(x - origin.x(), y - origin.y()))
                        ++wrongInside;
                } else if (page.pixel(x, y) != qRgb(255, 255, 255)) {
                    ++markedOutside;
                }
            }
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(markedOutside, 0);
    }

    QString out;
};

} // namespace

TEST_F(CupsPrintTest, PrintsTheActivePictureAtThePrintableTopLeftOnePixelPerDevicePixel)
{
    ASSERT_EQ(QPrinterInfo::defaultPrinterName(), "SnapTestA");
    const QImage first = Pattern(32, 32, 0);
    const QImage second = Pattern(48, 20, 90);
    OpenPicture("first.bmp", first);
    OpenPicture("second.bmp", second);
    TMDIChild* firstChild = form->MDIChildren(1);
    ASSERT_NE(firstChild, form->ActiveMDIChild());
    ClientArea()->setActiveSubWindow(firstChild->SubWindow());
    Pump();
    ASSERT_EQ(form->ActiveMDIChild(), firstChild);

    Click(TMainItem::Print1);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    const QByteArray pdf = WaitForPdf("SnapTestA");
    ASSERT_FALSE(pdf.isEmpty()) << "no job arrived on SnapTestA";
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1) << "one page";
    const int dpi = PrinterDpi();
    EXPECT_GE(dpi, 300);
    const QPoint origin = Origin(dpi);
    ExpectPrinted(Render(pdf, dpi, QSize(origin.x() + 100, origin.y() + 100)), origin, first);

    // On the whole page the icon-sized picture is only a tiny mark in the top-left corner.
    const QImage page = Render(pdf, 72);
    ASSERT_FALSE(page.isNull());
    QRect marked;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255))
                marked |= QRect(x, y, 1, 1);
    EXPECT_TRUE(QRect(16, 34, 6, 6).contains(marked))
        << marked.x() << "," << marked.y() << " " << marked.width() << "x" << marked.height();
    EXPECT_FALSE(QFile::exists(Output("SnapTestB")));
}

TEST_F(CupsPrintTest, PrintSetupsChoiceTakesTheJobWithoutAQuestion)
{
    int asked = 0;
    TPrinterSetupDialog::Install([&](TPrinterSetupForm& f) {
        ++asked;
        f.PrinterBox->setCurrentText("SnapTestB");
        return true;
    });
    const QImage picture = Pattern(120, 90, 40);
    OpenPicture("p.bmp", picture);
    Click(TMainItem::PrintSetup1);
    Click(TMainItem::Print1);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    const QByteArray pdf = WaitForPdf("SnapTestB");
    ASSERT_FALSE(pdf.isEmpty()) << "no job arrived on SnapTestB";
    EXPECT_FALSE(QFile::exists(Output("SnapTestA")));
    const int dpi = PrinterDpi();
    const QPoint origin = Origin(dpi);
    ExpectPrinted(Render(pdf, dpi, QSize(origin.x() + 200, origin.y() + 200)), origin, picture);
}

// A printer error shows the standard error box, prints nothing and leaves the normal pointer.
TEST_F(CupsPrintTest, AChosenQueueThatHasGoneIsAnError)
{
    OpenPicture("p.bmp", Pattern(10, 10, 0));
    ASSERT_TRUE(AddQueue("SnapTestGone"));
    TPrinterSetupDialog::Install([](TPrinterSetupForm& f) {
        f.PrinterBox->setCurrentText("SnapTestGone");
        return true;
    });
    Click(TMainItem::PrintSetup1);
    RunTool("lpadmin", {"-x", "SnapTestGone"});
    Click(TMainItem::Print1);
    ExpectPrinterError("Printer selected is not valid.");
}

TEST_F(CupsPrintTest, NoQueueAtAllIsAnError)
{
    OpenPicture("p.bmp", Pattern(10, 10, 0));
    RunTool("lpadmin", {"-x", "SnapTestA"});
    RunTool("lpadmin", {"-x", "SnapTestB"});
    ASSERT_TRUE(QPrinterInfo::defaultPrinterName().isEmpty());
    // The main window makes its printer at this first print, when the system has none.
    Click(TMainItem::Print1);
    ExpectPrinterError("There is no default printer currently selected.");
}

namespace {

// The page's size in points, as the job's PDF gives it.
QSizeF MediaBox(const QByteArray& pdf)
{
    const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)\\s+([-\\d.]+)"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(3).toDouble() - m.captured(1).toDouble(),
                  m.captured(4).toDouble() - m.captured(2).toDouble());
}

// Runs the next Print Setup for real: once the form is up, act on it as the user does.
void WhenSetupShows(std::function<void(TPrinterSetupForm&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* shown = qobject_cast<TPrinterSetupForm*>(QApplication::activeModalWidget());
        if (!shown)
            return;
        poll->stop();
        poll->deleteLater();
        act(*shown);
    });
    poll->start();
}

} // namespace

// Marked pixels of a page rendered at 72 dpi: one pixel per point.
QRect MarkedAt72(const QImage& page)
{
    QRect marked;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255))
                marked |= QRect(x, y, 1, 1);
    return marked;
}

int JobsEver()
{
    return RunTool("lpstat", {"-W", "all", "-o"}).count('\n');
}

// The real form, used as a user does: another printer, A5, landscape, OK. Setting up prints
// nothing; the next Print goes to that printer on that paper, turned.
TEST_F(CupsPrintTest, TheSetupFormsChoiceIsWhatTheNextPrintUses)
{
    TPrinterSetupDialog::Remove();
    OpenPicture("p.bmp", Pattern(40, 30, 10));
    const int jobsBefore = JobsEver();
    QStringList printers;
    WhenSetupShows([&](TPrinterSetupForm& f) {
        for (int i = 0; i < f.PrinterBox->count(); ++i)
            printers << f.PrinterBox->itemText(i);
        f.PrinterBox->setCurrentText("SnapTestB");
        f.PaperBox->setCurrentText("A5");
        QTest::mouseClick(f.Landscape, Qt::LeftButton);
        QTest::mouseClick(f.OkButton, Qt::LeftButton);
    });
    Click(TMainItem::PrintSetup1);
    EXPECT_TRUE(printers.contains("SnapTestA") && printers.contains("SnapTestB"))
        << printers.join(' ').toStdString();
    EXPECT_EQ(JobsEver(), jobsBefore) << "Print Setup printed";

    Click(TMainItem::Print1);
    EXPECT_TRUE(Shown().isEmpty());
    const QByteArray pdf = WaitForPdf("SnapTestB");
    ASSERT_FALSE(pdf.isEmpty()) << "no job arrived on SnapTestB";
    EXPECT_FALSE(QFile::exists(Output("SnapTestA")));
    EXPECT_EQ(MediaBox(pdf), QSizeF(420, 595)) << "A5";
    // The landscape page comes out turned onto the sheet: its printable top-left corner (18 pt
    // in, 36 pt down) stands at the sheet's lower left, 36 pt in and 18 pt up.
    const QRect marked = MarkedAt72(Render(pdf, 72));
    EXPECT_TRUE(QRect(33, 568, 8, 11).contains(marked))
        << marked.x() << "," << marked.y() << " " << marked.width() << "x" << marked.height();
}

TEST_F(CupsPrintTest, CancelInTheSetupFormChangesNothing)
{
    TPrinterSetupDialog::Remove();
    OpenPicture("p.bmp", Pattern(40, 30, 10));
    WhenSetupShows([](TPrinterSetupForm& f) {
        f.PrinterBox->setCurrentText("SnapTestB");
        f.PaperBox->setCurrentText("A5");
        QTest::mouseClick(f.Landscape, Qt::LeftButton);
        QTest::mouseClick(f.Buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    Click(TMainItem::PrintSetup1);
    Click(TMainItem::Print1);
    const QByteArray pdf = WaitForPdf("SnapTestA");
    ASSERT_FALSE(pdf.isEmpty()) << "no job arrived on SnapTestA";
    EXPECT_FALSE(QFile::exists(Output("SnapTestB")));
    EXPECT_EQ(MediaBox(pdf), QSizeF(612, 792)) << "Letter, the server's default";
    const QRect marked = MarkedAt72(Render(pdf, 72));
    EXPECT_TRUE(QRect(16, 34, 6, 6).contains(marked))
        << marked.x() << "," << marked.y() << " " << marked.width() << "x" << marked.height();
}
