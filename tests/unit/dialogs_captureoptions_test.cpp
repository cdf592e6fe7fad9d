// The capture options dialog from the Edit menu: what it shows, what OK stores in its own
// section of the settings file (and the next capture uses), what Cancel and an unwritable file
// leave behind.

#include "MainFormFixture.h"

#include "capture/Loupe.h"
#include "dialogs/CaptureOptions.h"
#include "toolkit/core/IniFiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

using namespace snap;
using namespace snaptest;

namespace {

// There is no [Capture Options] section here, so a test that opens the dialog without writing one
// sees the defaults. The text ends with a newline because tests append a section header straight
// after it.
const QByteArray kStored = "[Program Options]\n"
                           "Program Directory=/opt/snap\n"
                           "File Directory=/srv/shots\n"
                           "Delay Time=0\n"
                           "Auto Save=1\n";

class CaptureOptionsTest : public MainFormTest {
protected:
    void BeforeCreate() override { WriteIni(kStored); }
    void SetUp() override
    {
        // The base class comes first because form and dialogs, used below, come from it. The
        // dialog pointer is filled in before HandOver passes the set to the form.
        MainFormTest::SetUp();
        dialog = std::make_unique<TCaptureOptionsDlg>();
        dialogs.CaptureOptionsDlg = dialog.get();
        form->HandOver(dialogs);
    }
    void TearDown() override
    {
        // The seam is a static member and would outlast this test, so it is cleared here as well,
        // in case an Open was left early.
        TCaptureOptionsDlg::ModalSeam = nullptr;
        dialog.reset();
        MainFormTest::TearDown();
    }
    // Opens the dialog from the menu; the user works it and closes it with the result given.
    void Open(const std::function<int(TCaptureOptionsDlg&)>& user)
    {
        // The callback stands in for the user while the dialog would be modal, and the number it
        // returns becomes the dialog's result. It is removed right after the click because the
        // callers' lambdas capture locals by reference, which are gone once the test ends.
        TCaptureOptionsDlg::ModalSeam = user;
        Click(TMainItem::CaptureOptions1);
        TCaptureOptionsDlg::ModalSeam = nullptr;
    }
    static int Choose(TCaptureOptionsDlg& d, const char* shown)
    {
        // The search is by the exact text shown. A missing text gives -1, which EXPECT reports
        // without stopping, so the selection is then emptied. A caller that wants Cancel ignores
        // the mrOk returned here.
        const int at = d.CaptureOnBox->findText(QLatin1String(shown));
        EXPECT_GE(at, 0) << shown;
        d.CaptureOnBox->setCurrentIndex(at);
        return int(mrOk);
    }
    QStringList Errors() const
    {
        QStringList out;
        for (const TShownMessage& m : TMessageSeam::Shown())
            out.append(m.Text);
        return out;
    }

    std::unique_ptr<TCaptureOptionsDlg> dialog;
};

} // namespace

TEST_F(CaptureOptionsTest, OneRowCaptureOnWithItsThreeChoicesThePrimaryFirst)
{
    QString label;
    QStringList choices;
    Open([&](TCaptureOptionsDlg& d) {
        auto* l = qobject_cast<QLabel*>(d.Rows->itemAt(0, QFormLayout::LabelRole)->widget());
        label = l ? l->text() : QString();
        for (int i = 0; i < d.CaptureOnBox->count(); ++i)
            choices.append(d.CaptureOnBox->itemText(i));
        EXPECT_EQ(d.CaptureOnBox->currentIndex(), 0) << "no section yet: the primary";
        EXPECT_EQ(d.windowTitle(), "Capture Options");
        return int(mrCancel);
    });
    EXPECT_EQ(label, "Capture &on:");
    EXPECT_EQ(choices,
              QStringList({"primary monitor", "the monitor under the pointer", "all monitors"}));
    EXPECT_EQ(ReadIni(), kStored) << "Cancel writes nothing";
}

TEST_F(CaptureOptionsTest, OkStoresTheChoiceInItsOwnSectionAndTheNextCaptureCoversIt)
{
    Open([](TCaptureOptionsDlg& d) { return Choose(d, "all monitors"); });
    EXPECT_TRUE(Errors().isEmpty());
    // The whole file is compared: the old lines stay byte for byte, a blank line and the new
    // section follow, and OK writes the untouched options too, with their defaults.
    EXPECT_EQ(ReadIni(), kStored +
                             "\n[Capture Options]\nCapture On=All Monitors\nSave Writes=Bitmap\n"
                             "Desktop Key=F7\nArea Key=F8\nWindow Key=F9\nIcon Key=F10\nLoupe=1\n");

    // Reopened, it shows what was stored; changed and cancelled, the file stays.
    Open([](TCaptureOptionsDlg& d) {
        EXPECT_EQ(d.CaptureOnBox->currentText(), "all monitors");
        Choose(d, "the monitor under the pointer");
        return int(mrCancel);
    });
    EXPECT_TRUE(ReadIni().endsWith("Capture On=All Monitors\nSave Writes=Bitmap\nDesktop "
                                   "Key=F7\nArea Key=F8\nWindow Key=F9\nIcon Key=F10\nLoupe=1\n"));

    // A monitor left of the primary: Capture Desktop now takes both.
    fakes->screen->origin = QPoint(-300, 0);
    // The picture spans both monitors: 300 pixels left of the primary plus its 1024 make 1324. The
    // left monitor covers rows 100 to 599, within the primary's 0 to 767, so the height stays 768.
    fakes->screen->image = QImage(1324, 768, QImage::Format_RGB32);
    fakes->screen->image.fill(Qt::darkCyan);
    fakes->screen->primary = QSize(1024, 768);
    fakes->monitors->monitors = {{"primary", QRect(0, 0, 1024, 768), true},
                                 {"left", QRect(-300, 100, 300, 500), false}};
    Click(TMainItem::Desktop1);
    ASSERT_FALSE(fakes->screen->grabs.isEmpty());
    // The primary alone would be QRect(0, 0, 1024, 768), so this rectangle shows that the stored
    // choice was used.
    EXPECT_EQ(fakes->screen->grabs.last(), QRect(-300, 0, 1324, 768));
}

TEST_F(CaptureOptionsTest, StoredValuesReadWithoutRegardToCaseAndUnknownOnesAsThePrimary)
{
    // The stored names differ from the texts shown: "monitor under pointer" is shown as "the
    // monitor under the pointer". Blanks around the value and letter case do not count, but the
    // name must be complete: "all" and the number "2" both fall back to the primary.
    const struct {
        const char* stored;
        const char* shown;
    } kRows[] = {
        {"All Monitors", "all monitors"},
        {"  monitor under POINTER ", "the monitor under the pointer"},
        {"Primary Monitor", "primary monitor"},
        {"all", "primary monitor"},
        {"2", "primary monitor"},
        {"", "primary monitor"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.stored);
        // Written anew from kStored for each row, so no row sees the section of the one before.
        // The same dialog object must show the new value each time.
        WriteIni(kStored + "[Capture Options]\nCapture On=" + row.stored + "\n");
        QString shown;
        Open([&](TCaptureOptionsDlg& d) {
            shown = d.CaptureOnBox->currentText();
            return int(mrCancel);
        });
        EXPECT_EQ(shown, row.shown);
    }
}

TEST_F(CaptureOptionsTest, AnUnwritableFileIsReportedAndLeftAsItWas)
{
    // Keeps the file from being written until the end of the test. Where that cannot be done, the
    // test is skipped with the reason, since the write would then succeed and prove nothing.
    TImmutableFile locked(Ini());
    if (!locked.ok())
        GTEST_SKIP() << locked.why().toStdString();
    Open([](TCaptureOptionsDlg& d) { return Choose(d, "all monitors"); });
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("Unable to write to %1.").arg(Ini())});
    EXPECT_EQ(ReadIni(), kStored);
}

// The second row: what Save writes, a Windows bitmap unless PNG was chosen and stored.
TEST_F(CaptureOptionsTest, SaveWritesRowBitmapByDefaultPngStoredAndReadBack)
{
    QString label;
    QStringList choices;
    Open([&](TCaptureOptionsDlg& d) {
        auto* l = qobject_cast<QLabel*>(d.Rows->itemAt(1, QFormLayout::LabelRole)->widget());
        label = l ? l->text() : QString();
        for (int i = 0; i < d.SaveWritesBox->count(); ++i)
            choices.append(d.SaveWritesBox->itemText(i));
        EXPECT_EQ(d.SaveWritesBox->currentIndex(), 0);
        d.SaveWritesBox->setCurrentIndex(1);
        return int(mrOk);
    });
    EXPECT_EQ(label, "Save &writes:");
    EXPECT_EQ(choices, QStringList({"Windows bitmap (.bmp)", "PNG (.png)"}));
    EXPECT_EQ(ReadIni(), kStored +
                             "\n[Capture Options]\nCapture On=Primary Monitor\nSave Writes=PNG\n"
                             "Desktop Key=F7\nArea Key=F8\nWindow Key=F9\nIcon Key=F10\nLoupe=1\n");

    const struct {
        const char* stored;
        TSaveWrites read;
    } kRows[] = {
        {"PNG", TSaveWrites::Png},    {" png ", TSaveWrites::Png}, {"Bitmap", TSaveWrites::Bitmap},
        {"bmp", TSaveWrites::Bitmap}, {"", TSaveWrites::Bitmap},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.stored);
        WriteIni(kStored + "[Capture Options]\nSave Writes=" + row.stored + "\n");
        EXPECT_EQ(TCaptureOptions::Load(TIniFile(Ini())).SaveWrites, row.read);
        TSaveWrites shown = TSaveWrites::Bitmap;
        Open([&](TCaptureOptionsDlg& d) {
            shown = d.Options().SaveWrites;
            return int(mrCancel);
        });
        EXPECT_EQ(shown, row.read);
    }
}

// The magnifier's switch: on by default, off stored as Loupe=0, and the next capture's overlay then
// makes no loupe at all.
TEST_F(CaptureOptionsTest, LoupeOnByDefaultTheSwitchTurnsItOffForTheNextCapture)
{
    // Starts an area capture and tells whether its overlay made a loupe. Click does not return
    // while the overlay is modal, so the work is done by a timer that fires inside the overlay's
    // event loop and closes it again.
    auto loupeOnNextArea = [this] {
        bool made = false;
        bool seen = false;
        auto* timer = new QTimer(form.get());
        timer->setInterval(1);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* overlay = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Ticks before the overlay is up, or while another modal window is in front, do
            // nothing and the next one tries again.
            if (!overlay || overlay->objectName() != QLatin1String("Form2"))
                return;
            // Stopped first so that no second tick runs while the event below is handled;
            // deleteLater because the timer is still emitting its signal here.
            timer->stop();
            timer->deleteLater();
            seen = true;
            QMouseEvent move(QEvent::MouseMove, QPointF(20, 30),
                             overlay->mapToGlobal(QPointF(20, 30)), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(overlay, &move);
            made = overlay->findChild<TLoupe*>() != nullptr;
            overlay->done(mrCancel);
        });
        timer->start();
        Click(TMainItem::Area1);
        EXPECT_TRUE(seen);
        return made;
    };
    EXPECT_TRUE(TCaptureOptions().Loupe);
    EXPECT_TRUE(loupeOnNextArea()) << "no section yet: on";
    bool shownChecked = false;
    Open([&](TCaptureOptionsDlg& d) {
        shownChecked = d.LoupeCheck()->isChecked();
        EXPECT_EQ(d.LoupeCheck()->text(), "Show a &magnifier while selecting");
        d.LoupeCheck()->setChecked(false);
        return int(mrOk);
    });
    EXPECT_TRUE(shownChecked);
    EXPECT_TRUE(ReadIni().endsWith("Icon Key=F10\nLoupe=0\n"));
    EXPECT_FALSE(loupeOnNextArea());
    Open([&](TCaptureOptionsDlg& d) {
        shownChecked = d.LoupeCheck()->isChecked();
        return int(mrCancel);
    });
    EXPECT_FALSE(shownChecked);
    // The first element names its type, which lets the rest be plain braces. Of these values just
    // 0, with or without blanks around it, turns the loupe off; an empty or unknown value leaves
    // the default, on.
    for (const auto& [stored, on] :
         {std::pair{"1", true}, {"0", false}, {" 0 ", false}, {"", true}, {"yes", true}}) {
        WriteIni(kStored + "[Capture Options]\nLoupe=" + stored + "\n");
        EXPECT_EQ(TCaptureOptions::Load(TIniFile(Ini())).Loupe, on) << stored;
    }
}
