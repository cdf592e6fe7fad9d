#pragma once

// The printer the program prints on for the whole run (the system's default until Print Setup
// chooses another), and the print setup dialog with its test seam.

#include <functional>

class QPrinter;
class QWidget;

namespace snap {

QPrinter& Printer();
// Test seam: a printer of the tests' own (a PDF file, a test queue); nullptr goes back.
void SetPrinterForTesting(QPrinter* printer);

class TPrinterSetupDialog {
public:
    // Qt's print dialog used to choose printer, paper and orientation; prints nothing.
    bool Execute(QWidget* parent);

    // Test seam: while installed the dialog is not shown; the answer gets the printer to set
    // up and returns whether the user confirmed.
    static void Install(std::function<bool(QPrinter&)> answer);
    static void Remove();
};

} // namespace snap
