/*
 * Moves the capture options between the settings file, a TCaptureOptions value and the dialog's
 * controls. Three constant tables drive all of it: they pair each choice or hot key with its text
 * in the file and its text on screen, and loading, saving and building the form loop over them.
 * EditCaptureOptions runs the whole path: Load, SetOptions, ShowModal, then Options and Save if
 * the dialog ended with OK. No two captures may share a key; Load enforces this by clearing the
 * later one, and OKBtnClick by refusing to close.
 */
#include "dialogs/CaptureOptions.h"

#include "toolkit/core/IniFiles.h"
#include "toolkit/core/Log.h"
#include "toolkit/forms/Centre.h"
#include "toolkit/forms/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace snap {

// One function for all instances of the dialog. While it is empty, ShowModal runs the real modal
// loop, so whoever sets it has to clear it again.
std::function<int(TCaptureOptionsDlg&)> TCaptureOptionsDlg::ModalSeam;

namespace {

// The stored and shown texts are kept apart so that the dialog's wording can change while existing
// settings files stay readable.
struct TCaptureOnChoice {
    TCaptureOn Value;
    const char* Stored; // in the settings file
    const char* Shown;  // in the dialog
};

// The order is that of the combo box. The first entry also serves as the fallback, both in
// CaptureOnText and in SetOptions.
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

// As above, the first entry is the fallback for a value the table lacks.
constexpr TSaveWritesChoice kSaveWrites[] = {
    {TSaveWrites::Bitmap, "Bitmap", "Windows bitmap (.bmp)"},
    {TSaveWrites::Png, "PNG", "PNG (.png)"},
};

struct THotKeyRow {
    TCaptureKind Kind;
    const char* Stored; // the settings key
    const char* Label;  // in the dialog
    const char* Name;   // in the refusal of a key given twice
};

// The rows must follow the numeric values of TCaptureKind from 0 up: HotKeyKey and the duplicate
// checks use the kind's number as an index into this table. A row out of place would name the
// wrong capture.
constexpr THotKeyRow kHotKeyRows[] = {
    {TCaptureKind::Desktop, "Desktop Key", "&Desktop key:", "Capture Desktop"},
    {TCaptureKind::Area, "Area Key", "&Area key:", "Capture Area"},
    {TCaptureKind::Window, "Window Key", "Wi&ndow key:", "Capture Window or Control"},
    {TCaptureKind::Icon, "Icon Key", "&Icon key:", "Capture Icon"},
};

QFont Arial13()
{
    // Sized in pixels, not points, so the text does not scale with the screen's dots per inch.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

} // namespace

// Searches by value, so the enum's numbers need not match the table order; a value not in the
// table is written as the first choice.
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

// Indexes without a check, so kind must be one of the four captures in the table.
QString CaptureOptions::HotKeyKey(TCaptureKind kind)
{
    return QString::fromLatin1(kHotKeyRows[static_cast<int>(kind)].Stored);
}

// Portable text does not depend on the user's language, so HotKeyFromText can read it back
// anywhere. No key is written as "None" and not left blank, because Load takes a blank as a
// request for the default.
QString CaptureOptions::HotKeyText(int qtKey)
{
    return qtKey ? QKeySequence(qtKey).toString(QKeySequence::PortableText)
                 : QStringLiteral("None");
}

std::optional<int> CaptureOptions::HotKeyFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
        return 0;
    const QKeySequence sequence = QKeySequence::fromString(t, QKeySequence::PortableText);
    // Exactly one chord is accepted: "F7, F8" counts two and a blank text none, so both are
    // refused. A name Qt does not recognise can still yield one entry, with Key_unknown, hence the
    // second test.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return std::nullopt;
    // Packs the key and its modifiers into one int, the form the QKeySequence constructor takes
    // back.
    return sequence[0].toCombined();
}

// Starts from the defaults and overwrites only what the file states legibly, so one bad entry does
// not disturb the others. Duplicates are looked for after all keys are read, since a default may
// clash with a key read later.
TCaptureOptions TCaptureOptions::Load(const TIniFile& ini)
{
    namespace co = CaptureOptions;
    TCaptureOptions o;
    const QString on = ini.ReadString(co::Section(), co::CaptureOnKey(), QString()).trimmed();
    // A text that matches no entry leaves the default in place without a warning; unreadable hot
    // keys, by contrast, are logged.
    for (const TCaptureOnChoice& c : kCaptureOn)
        if (on.compare(QLatin1String(c.Stored), Qt::CaseInsensitive) == 0)
            o.CaptureOn = c.Value;
    const QString writes = ini.ReadString(co::Section(), co::SaveWritesKey(), QString()).trimmed();
    for (const TSaveWritesChoice& c : kSaveWrites)
        if (writes.compare(QLatin1String(c.Stored), Qt::CaseInsensitive) == 0)
            o.SaveWrites = c.Value;
    o.Loupe = ini.ReadBool(co::Section(), co::LoupeKey(), true);
    for (const THotKeyRow& row : kHotKeyRows) {
        const QString key = QString::fromLatin1(row.Stored);
        const QString text = ini.ReadString(co::Section(), key, QString());
        if (text.trimmed().isEmpty())
            continue; // not there (or blank): the default
        const std::optional<int> chosen = co::HotKeyFromText(text);
        if (!chosen)
            qCWarning(lcCore, "[%s] %s=%s names no key: the default is used",
                      qUtf8Printable(co::Section()), qUtf8Printable(key), qUtf8Printable(text));
        else
            o.HotKeys[static_cast<int>(row.Kind)] = *chosen;
    }
    // A file edited by hand may give one key twice, or a default another capture took: the
    // later capture goes without, since one key starts one capture.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            if (o.HotKeys[i] && o.HotKeys[i] == o.HotKeys[j]) {
                qCWarning(lcCore, "%s has the key of %s: it gets none", kHotKeyRows[i].Name,
                          kHotKeyRows[j].Name);
                // With Desktop Key=F8 and no Area Key in the file, the area capture still has its
                // default F8, so i = 1 meets j = 0 and the area key becomes 0. Zero then fails the
                // test for any further j, and captures without a key never clash.
                o.HotKeys[i] = 0;
            }
    return o;
}

// Defaults are written out too, so after a complete save the file states each option explicitly.
void TCaptureOptions::Save(TIniFile& ini) const
{
    namespace co = CaptureOptions;
    ini.WriteString(co::Section(), co::CaptureOnKey(), co::CaptureOnText(CaptureOn));
    ini.WriteString(co::Section(), co::SaveWritesKey(), co::SaveWritesText(SaveWrites));
    for (const THotKeyRow& row : kHotKeyRows)
        ini.WriteString(co::Section(), QString::fromLatin1(row.Stored),
                        co::HotKeyText(HotKeys[static_cast<int>(row.Kind)]));
    ini.WriteBool(co::Section(), co::LoupeKey(), Loupe);
}

TCaptureOptionsDlg::TCaptureOptionsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CaptureOptionsDlg"));
    setWindowTitle(QStringLiteral("Capture Options"));
    // CustomizeWindowHint switches off the default title bar buttons, so only the hints listed
    // here ask for any.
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
    // Each item carries its enum number as data; SetOptions and Options go by that and not by the
    // row position.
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

    // The hot keys: each chosen by pressing it, one chord, or none.
    for (const THotKeyRow& row : kHotKeyRows) {
        const int k = static_cast<int>(row.Kind);
        auto* edit = new QKeySequenceEdit(bevel);
        // The space is removed from the settings key, so "Desktop Key" names the controls
        // DesktopKeyEdit, DesktopKeyNone and DesktopKeyLabel.
        edit->setObjectName(QString::fromLatin1(row.Stored).remove(QLatin1Char(' ')) +
                            QStringLiteral("Edit"));
        edit->setToolTip(QStringLiteral("Press the key (with Ctrl, Shift, Alt as you like) that "
                                        "starts %1 from any program")
                             .arg(QLatin1String(row.Name)));
        edit->setAccessibleName(QStringLiteral("%1 key").arg(QLatin1String(row.Name)));
        // One chord: the first key pressed ends the recording.
        connect(edit, &QKeySequenceEdit::keySequenceChanged, edit,
                [edit](const QKeySequence& sequence) {
                    // A longer sequence is cut to its first chord: "F7, F8" becomes "F7". That
                    // change signals again, but setting the value the field already holds changes
                    // nothing, so it stops there. The empty sequence left by the None button has
                    // no first chord and passes untouched.
                    if (sequence.count() >= 1)
                        edit->setKeySequence(QKeySequence(sequence[0]));
                });
        auto* none = new QPushButton(QStringLiteral("None"), bevel);
        none->setObjectName(QString::fromLatin1(row.Stored).remove(QLatin1Char(' ')) +
                            QStringLiteral("None"));
        none->setAccessibleName(QStringLiteral("No key for %1").arg(QLatin1String(row.Name)));
        connect(none, &QPushButton::clicked, edit, [edit] { edit->clear(); });
        auto* field = new QHBoxLayout;
        field->setContentsMargins(0, 0, 0, 0);
        field->addWidget(edit, 1);
        field->addWidget(none);
        auto* label = new QLabel(QString::fromLatin1(row.Label), bevel);
        label->setObjectName(QString::fromLatin1(row.Stored).remove(QLatin1Char(' ')) +
                             QStringLiteral("Label"));
        // The form sets no buddy for a label handed over as a widget, so without this the label's
        // Alt shortcut would not reach the key field.
        label->setBuddy(edit);
        Rows->addRow(label, field);
        hotKeyEdits_[k] = edit;
        hotKeyNone_[k] = none;
    }

    loupeCheck_ = new QCheckBox(QStringLiteral("Show a &magnifier while selecting"), bevel);
    loupeCheck_->setObjectName(QStringLiteral("LoupeCheck"));
    loupeCheck_->setToolTip(QStringLiteral("A magnified view of the pixels under the pointer, "
                                           "with its position and colour, on the overlays"));
    Rows->addRow(loupeCheck_);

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

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after all rows are in, since the size is taken once. A hint 300 wide is raised
    // to 360, a wider one is kept, and the height is the hint's own.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

// Any value the boxes do not list selects the first row. Duplicate hot keys are shown as given;
// they are checked only on OK.
void TCaptureOptionsDlg::SetOptions(const TCaptureOptions& options)
{
    const int at = CaptureOnBox->findData(static_cast<int>(options.CaptureOn));
    CaptureOnBox->setCurrentIndex(at < 0 ? 0 : at);
    const int writes = SaveWritesBox->findData(static_cast<int>(options.SaveWrites));
    SaveWritesBox->setCurrentIndex(writes < 0 ? 0 : writes);
    loupeCheck_->setChecked(options.Loupe);
    for (int k = 0; k < 4; ++k)
        hotKeyEdits_[k]->setKeySequence(options.HotKeys[k] ? QKeySequence(options.HotKeys[k])
                                                           : QKeySequence());
}

// Reads the controls as they stand, so before OKBtnClick has passed them two captures may still
// have the same key.
TCaptureOptions TCaptureOptionsDlg::Options() const
{
    TCaptureOptions o;
    o.CaptureOn = static_cast<TCaptureOn>(CaptureOnBox->currentData().toInt());
    o.SaveWrites = static_cast<TSaveWrites>(SaveWritesBox->currentData().toInt());
    o.Loupe = loupeCheck_->isChecked();
    for (int k = 0; k < 4; ++k) {
        const QKeySequence sequence = hotKeyEdits_[k]->keySequence();
        o.HotKeys[k] = sequence.isEmpty() ? 0 : sequence[0].toCombined();
    }
    return o;
}

QKeySequenceEdit* TCaptureOptionsDlg::HotKeyEdit(TCaptureKind kind) const
{
    return hotKeyEdits_[static_cast<int>(kind)];
}

QPushButton* TCaptureOptionsDlg::HotKeyNoneButton(TCaptureKind kind) const
{
    return hotKeyNone_[static_cast<int>(kind)];
}

// Applies the rule of Load but leaves the choice to the user. If Desktop and Icon both have F8,
// the clash shows at i = 3, j = 0: the message names Desktop first, and the focus goes to the Icon
// field. Only the first clash is reported; pressing OK again finds the next.
void TCaptureOptionsDlg::OKBtnClick()
{
    const TCaptureOptions o = Options();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            if (o.HotKeys[i] && o.HotKeys[i] == o.HotKeys[j]) {
                MessageDlg(QStringLiteral("%1 is the key of both %2 and %3: a key can start only "
                                          "one capture. Choose another key for one of them, or "
                                          "None.")
                               .arg(QKeySequence(o.HotKeys[i]).toString(QKeySequence::NativeText),
                                    QLatin1String(kHotKeyRows[j].Name),
                                    QLatin1String(kHotKeyRows[i].Name)),
                           TMsgDlgType::mtWarning, mbOK, 0);
                hotKeyEdits_[i]->setFocus();
                return;
            }
    accept();
}

int TCaptureOptionsDlg::ShowModal()
{
    OKBtn->setFocus();
    // The seam's result is returned as it is, so a seam that returns mrOk without clicking OK
    // bypasses the duplicate check.
    if (ModalSeam) {
        const int result = ModalSeam(*this);
        hide();
        return result;
    }
    // Anything but acceptance, including closing the window from its title bar, counts as Cancel.
    return exec() == QDialog::Accepted ? mrOk : mrCancel;
}

void TCaptureOptionsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog can be shown repeatedly and would otherwise keep the focus of the last time,
    // perhaps in a key field, where the next key pressed would be recorded.
    OKBtn->setFocus();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        CentreFrame(this, s->geometry());
}

bool EditCaptureOptions(TCaptureOptionsDlg& dialog, const QString& settingsFile)
{
    // Reloads on each call, so edits left in the controls by an earlier Cancel do not reappear.
    dialog.SetOptions(TCaptureOptions::Load(TIniFile(settingsFile)));
    if (dialog.ShowModal() != mrOk)
        return false;
    // The file is opened for writing only after OK. An error raised by Save leaves this function
    // before it can return true.
    TIniFile ini(settingsFile);
    dialog.Options().Save(ini);
    return true;
}

} // namespace snap
