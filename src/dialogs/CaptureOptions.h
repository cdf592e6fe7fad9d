#pragma once

// The capture options: the [Capture Options] section of the settings file, loaded and saved as
// one value, and the dialog that edits it (Edit > Preferences > Capture Options). Each option
// is one row of the dialog's form: its label, its control, and how the value goes in and out.

#include "platform/services/PlatformServices.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QFormLayout;
class QPushButton;

namespace snap {

class TIniFile;

namespace CaptureOptions {

inline QString Section()
{
    return QStringLiteral("Capture Options");
}
inline QString CaptureOnKey()
{
    return QStringLiteral("Capture On");
}
// How each choice is written; read without regard to case or surrounding blanks.
QString CaptureOnText(TCaptureOn on);
inline QString SaveWritesKey()
{
    return QStringLiteral("Save Writes");
}
// Whether the overlays show the magnifier: 1 or 0.
inline QString LoupeKey()
{
    return QStringLiteral("Loupe");
}

} // namespace CaptureOptions

// What Save (and the close question's Yes) writes: the picture's own format under ".bmp", or
// PNG under ".png".
enum class TSaveWrites { Bitmap = 0, Png = 1 };

namespace CaptureOptions {
QString SaveWritesText(TSaveWrites writes);
// The hot key of each capture ("Desktop Key", ...), by TCaptureKind; the value is the key in
// portable text ("F7", "Ctrl+Shift+F5"), "None" for no key.
QString HotKeyKey(TCaptureKind kind);
QString HotKeyText(int qtKey);
// The key a text names (0 for "None"); nullopt when it names none or more than one chord.
std::optional<int> HotKeyFromText(const QString& text);

} // namespace CaptureOptions

struct TCaptureOptions {
    TCaptureOn CaptureOn = TCaptureOn::PrimaryMonitor;
    TSaveWrites SaveWrites = TSaveWrites::Bitmap;
    bool Loupe = true;
    // By TCaptureKind; a Qt::Key with its modifier bits, 0 for none. No two the same.
    std::array<int, 4> HotKeys{Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10};

    // What the file holds, each key missing or unreadable taking its default.
    static TCaptureOptions Load(const TIniFile& ini);
    // Writes every key in its order; the first that cannot be written raises its error.
    void Save(TIniFile& ini) const;
    friend bool operator==(const TCaptureOptions&, const TCaptureOptions&) = default;
};

class TCaptureOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCaptureOptionsDlg(QWidget* parent = nullptr);

    // The controls show options / give back what they show.
    void SetOptions(const TCaptureOptions& options);
    TCaptureOptions Options() const;

    // Shows the dialog modally: mrOk or mrCancel.
    int ShowModal();
    // Tests answer the dialog through this instead of a modal loop: it may work the controls
    // and returns the result the dialog closed with.
    static std::function<int(TCaptureOptionsDlg& dialog)> ModalSeam;

    QFormLayout* Rows;
    QComboBox* CaptureOnBox;  // "Capture on:"
    QComboBox* SaveWritesBox; // "Save writes:"
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The key field of a capture's hot key (one chord) and the button that sets it to none.
    QKeySequenceEdit* HotKeyEdit(TCaptureKind kind) const;
    QPushButton* HotKeyNoneButton(TCaptureKind kind) const;
    // "Show a magnifier while selecting".
    QCheckBox* LoupeCheck() const { return loupeCheck_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // OK closes the dialog only when no key serves two captures; else it says which.
    void OKBtnClick();
    std::array<QKeySequenceEdit*, 4> hotKeyEdits_{};
    std::array<QPushButton*, 4> hotKeyNone_{};
    QCheckBox* loupeCheck_ = nullptr;
};

// Loads the options from settingsFile into the dialog, shows it and, on OK, writes what it
// shows back to the file; true on OK. Cancel changes nothing.
bool EditCaptureOptions(TCaptureOptionsDlg& dialog, const QString& settingsFile);

} // namespace snap
