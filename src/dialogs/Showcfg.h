#pragma once

// The configuration dialog: the program folder, the image folder, the capture delay and
// whether the toolbars remember their places. Created once and shown again for every use.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace snap {

class TBrowseDirectoryDlg;
class TSpinButton;

// What the dialog works on: the main window's settings and what follows from them.
struct TConfigState {
    std::int32_t& DelayTime;
    QString& ProgramDirectory;
    QString& FileDirectory;
    bool& AutoSave;
    QString SettingsFile;
    // AutoSavePosition of all five toolbars.
    std::function<void(bool)> SetAutoSavePosition;
    // Status panel 1: the image folder.
    std::function<void(const QString&)> SetFolderPanel;
};

class TViewModifyDlg : public QDialog {
    Q_OBJECT
public:
    explicit TViewModifyDlg(QWidget* parent = nullptr);

    // The state the handlers act on while bound; nothing acts while it is null.
    TConfigState* State = nullptr;

    // Shows the dialog modally: mrOk or mrCancel.
    int ShowModal();
    // Tests answer the dialog through this instead of a modal loop: it may work the controls
    // and returns the result the dialog closed with.
    static std::function<int(TViewModifyDlg& dialog)> ModalSeam;

    QLabel* Label1;
    QLineEdit* DirField;
    QToolButton* BitBtn1;
    QLabel* Label2;
    QLineEdit* FileDirField;
    QToolButton* BitBtn2;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* DelayTimeField;
    TSpinButton* SpinButton1;
    QLabel* Label7;
    QCheckBox* CheckBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    TBrowseDirectoryDlg* BrowseDirectoryDlg1;
    TBrowseDirectoryDlg* BrowseDirectoryDlg2;

    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void CheckBox1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void Step(std::int32_t by);
};

// Loads the settings into the dialog, shows it and, on OK, stores what was typed; true on OK.
bool EditConfiguration(TViewModifyDlg& dialog);

} // namespace snap
