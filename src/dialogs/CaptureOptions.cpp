#include "dialogs/CaptureOptions.h"

#include "toolkit/core/IniFiles.h"
#include "toolkit/forms/Centre.h"
#include "toolkit/forms/Dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace snap {

std::function<int(TCaptureOptionsDlg&)> TCaptureOptionsDlg::ModalSeam;

namespace {

struct TCaptureOnChoice {
    TCaptureOn Value;
    const char* Stored; // in the settings file
    const char* Shown;  // in the dialog
};

constexpr TCaptureOnChoice kCaptureOn[] = {
    {TCaptureOn::PrimaryMonitor, "Primary Monitor", "primary monitor"},
    {TCaptureOn::MonitorUnderPointer, "Monitor Under Pointer", "the monitor under the pointer"},
    {TCaptureOn::AllMonitors, "All Monitors", "all monitors"},
};

struct TSaveWritesChoice {
    TSaveWrites Value;
    const char* Stored;
    const char* Shown;
};

constexpr TSaveWritesChoice kSaveWrites[] = {
    {TSaveWrites::Bitmap, "Bitmap", "Windows bitmap (.bmp, as specified)"},
    {TSaveWrites::Png, "PNG", "PNG (.png)"},
};

QFont Arial13()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

} // namespace

QString CaptureOptions::CaptureOnText(TCaptureOn on)
{
    for (const TCaptureOnChoice& c : kCaptureOn)
        if (c.Value == on)
            return QString::fromLatin1(c.Stored);
    return QString::fromLatin1(kCaptureOn[0].Stored);
}

QString CaptureOptions::SaveWritesText(TSaveWrites writes)
{
    for (const TSaveWritesChoice& c : kSaveWrites)
        if (c.Value == writes)
            return QString::fromLatin1(c.Stored);
    return QString::fromLatin1(kSaveWrites[0].Stored);
}

TCaptureOptions TCaptureOptions::Load(const TIniFile& ini)
{
    namespace co = CaptureOptions;
    TCaptureOptions o;
    const QString on = ini.ReadString(co::Section(), co::CaptureOnKey(), QString()).trimmed();
    for (const TCaptureOnChoice& c : kCaptureOn)
        if (on.compare(QLatin1String(c.Stored), Qt::CaseInsensitive) == 0)
            o.CaptureOn = c.Value;
    const QString writes = ini.ReadString(co::Section(), co::SaveWritesKey(), QString()).trimmed();
    for (const TSaveWritesChoice& c : kSaveWrites)
        if (writes.compare(QLatin1String(c.Stored), Qt::CaseInsensitive) == 0)
            o.SaveWrites = c.Value;
    return o;
}

void TCaptureOptions::Save(TIniFile& ini) const
{
    namespace co = CaptureOptions;
    ini.WriteString(co::Section(), co::CaptureOnKey(), co::CaptureOnText(CaptureOn));
    ini.WriteString(co::Section(), co::SaveWritesKey(), co::SaveWritesText(SaveWrites));
}

TCaptureOptionsDlg::TCaptureOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CaptureOptionsDlg"));
    setWindowTitle(QStringLiteral("Capture Options"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(Arial13());

    auto* bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    // One row per option: a label and its control.
    Rows = new QFormLayout(bevel);
    Rows->setContentsMargins(10, 10, 10, 10);
    Rows->setLabelAlignment(Qt::AlignLeft);

    CaptureOnBox = new QComboBox(bevel);
    CaptureOnBox->setObjectName(QStringLiteral("CaptureOnBox"));
    for (const TCaptureOnChoice& c : kCaptureOn)
        CaptureOnBox->addItem(QString::fromLatin1(c.Shown), static_cast<int>(c.Value));
    CaptureOnBox->setToolTip(QStringLiteral("The monitors Capture Desktop, Area, Window and Icon "
                                            "cover"));
    auto* captureOnLabel = new QLabel(QStringLiteral("Capture &on:"), bevel);
    captureOnLabel->setObjectName(QStringLiteral("CaptureOnLabel"));
    captureOnLabel->setBuddy(CaptureOnBox);
    Rows->addRow(captureOnLabel, CaptureOnBox);

    SaveWritesBox = new QComboBox(bevel);
    SaveWritesBox->setObjectName(QStringLiteral("SaveWritesBox"));
    for (const TSaveWritesChoice& c : kSaveWrites)
        SaveWritesBox->addItem(QString::fromLatin1(c.Shown), static_cast<int>(c.Value));
    SaveWritesBox->setToolTip(QStringLiteral("The format and extension Save writes into the "
                                             "image folder"));
    auto* saveWritesLabel = new QLabel(QStringLiteral("Save &writes:"), bevel);
    saveWritesLabel->setObjectName(QStringLiteral("SaveWritesLabel"));
    saveWritesLabel->setBuddy(SaveWritesBox);
    Rows->addRow(saveWritesLabel, SaveWritesBox);

    OKBtn = new QPushButton(QStringLiteral("&Ok"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(bevel);
    outer->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

void TCaptureOptionsDlg::SetOptions(const TCaptureOptions& options)
{
    const int at = CaptureOnBox->findData(static_cast<int>(options.CaptureOn));
    CaptureOnBox->setCurrentIndex(at < 0 ? 0 : at);
    const int writes = SaveWritesBox->findData(static_cast<int>(options.SaveWrites));
    SaveWritesBox->setCurrentIndex(writes < 0 ? 0 : writes);
}

TCaptureOptions TCaptureOptionsDlg::Options() const
{
    TCaptureOptions o;
    o.CaptureOn = static_cast<TCaptureOn>(CaptureOnBox->currentData().toInt());
    o.SaveWrites = static_cast<TSaveWrites>(SaveWritesBox->currentData().toInt());
    return o;
}

int TCaptureOptionsDlg::ShowModal()
{
    OKBtn->setFocus();
    if (ModalSeam) {
        const int result = ModalSeam(*this);
        hide();
        return result;
    }
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TCaptureOptionsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    OKBtn->setFocus();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        CentreFrame(this, s->geometry());
}

bool EditCaptureOptions(TCaptureOptionsDlg& dialog, const QString& settingsFile)
{
    dialog.SetOptions(TCaptureOptions::Load(TIniFile(settingsFile)));
    if (dialog.ShowModal() != mrOk)
        return false;
    TIniFile ini(settingsFile);
    dialog.Options().Save(ini);
    return true;
}

} // namespace snap
