#pragma once

// The capture options: the [Capture Options] section of the settings file, loaded and saved as
// one value, and the dialog that edits it (Edit > Preferences > Capture Options). Each option
// is one row of the dialog's form: its label, its control, and how the value goes in and out.

#include "platform/services/PlatformServices.h"

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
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

} // namespace CaptureOptions

// What Save (and the close question's Yes) writes: the picture's own format under ".bmp", or
// PNG under ".png".
enum class TSaveWrites { Bitmap = 0, Png = 1 };

namespace CaptureOptions {
QString SaveWritesText(TSaveWrites writes);

} // namespace CaptureOptions

struct TCaptureOptions {
    TCaptureOn CaptureOn = TCaptureOn::PrimaryMonitor;
    TSaveWrites SaveWrites = TSaveWrites::Bitmap;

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

protected:
    void showEvent(QShowEvent* event) override;
};

// Loads the options from settingsFile into the dialog, shows it and, on OK, writes what it
// shows back to the file; true on OK. Cancel changes nothing.
bool EditCaptureOptions(TCaptureOptionsDlg& dialog, const QString& settingsFile);

} // namespace snap
