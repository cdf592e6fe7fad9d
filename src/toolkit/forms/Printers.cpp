#include "toolkit/forms/Printers.h"

#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace snap {

namespace {
QPrinter* testPrinter = nullptr;
std::function<bool(QPrinter&)>& Seam()
{
    static std::function<bool(QPrinter&)> answer;
    return answer;
}
} // namespace

QPrinter& Printer()
{
    if (testPrinter)
        return *testPrinter;
    static std::unique_ptr<QPrinter> printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

void SetPrinterForTesting(QPrinter* printer)
{
    testPrinter = printer;
}

bool TPrinterSetupDialog::Execute(QWidget* parent)
{
    if (Seam())
        return Seam()(Printer());
    QPrintDialog dialog(&Printer(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    // Choosing only: printer, paper and orientation; no page ranges or copies.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

void TPrinterSetupDialog::Install(std::function<bool(QPrinter&)> answer)
{
    Seam() = std::move(answer);
}

void TPrinterSetupDialog::Remove()
{
    Seam() = nullptr;
}

} // namespace snap
