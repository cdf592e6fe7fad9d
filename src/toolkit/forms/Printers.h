#pragma once

// The print setup dialog with its test seam: it chooses the printer, paper and orientation of
// the printer it is given for the next print.

#include <QDialog>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <functional>
#include <memory>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QWidget;

namespace snap {

// The system's default printer on that printer's default paper (Qt alone takes A4 whatever the
// printer's default is).
std::unique_ptr<QPrinter> MakeDefaultPrinter();

// Chooses the printer, paper size and orientation of a printer; never prints. OK hands the
// choice to the printer, Cancel leaves it as it was.
class TPrinterSetupForm : public QDialog {
    Q_OBJECT
public:
    TPrinterSetupForm(QPrinter& printer, QWidget* parent);

    QComboBox* PrinterBox;
    QComboBox* PaperBox;
    QRadioButton* Portrait;
    QRadioButton* Landscape;
    QLabel* Note; // why OK is unavailable, when it is
    QDialogButtonBox* Buttons;
    QPushButton* OkButton;

    // Writes the choice into the printer (what OK does).
    void Apply();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FillPapers(const QPageSize& wanted);

    QPrinter& printer_;
    QList<QPageSize> papers_;
    bool arrowPushed_ = false;
};

class TPrinterSetupDialog {
public:
    // Shows the setup form modally on printer; true when the user chose OK.
    bool Execute(QPrinter& printer, QWidget* parent);

    // Test seam: while installed the form is made but not shown; the answer sets its controls
    // as a user would and returns true for OK (the choice is then applied) or false for Cancel.
    static void Install(std::function<bool(TPrinterSetupForm&)> answer);
    static void Remove();
};

} // namespace snap
