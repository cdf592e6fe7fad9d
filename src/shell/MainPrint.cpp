// Printing and print setup.

#include "shell/Main.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/forms/Forms.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/Printers.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace snap {

namespace {

// The hourglass while a printer command works, back to normal on every way out.
class THourGlass {
public:
    THourGlass() { Screen->SetCursor(crHourGlass); }
    ~THourGlass() { Screen->SetCursor(crDefault); }
};

} // namespace

void TMainForm::Print1Click()
{
    THourGlass hourGlass;
    TMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    QPrinter& printer = Printer();
    if (printer.outputFileName().isEmpty()) {
        if (printer.printerName().isEmpty()) {
            if (QPrinterInfo::defaultPrinter().isNull())
                throw EPrinter(QStringLiteral("There is no default printer currently selected"));
        } else if (QPrinterInfo::printerInfo(printer.printerName()).isNull()) {
            // Qt hands a job for a queue that has gone away to nobody and reports success.
            throw EPrinter(QStringLiteral("Printer selected is not valid"));
        }
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrinter(QStringLiteral("Printing failed: the printer %1 did not take the job")
                           .arg(printer.printerName()));
    // Images go into the job losslessly, one picture pixel per printer device pixel.
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    const TPicture& picture = child->Image1->Picture();
    try {
        picture.Draw(painter, QRect(0, 0, picture.Width(), picture.Height()));
    } catch (...) {
        // A job whose drawing failed is taken back, never left open.
        printer.abort();
        painter.end();
        throw;
    }
    if (!painter.end())
        throw EPrinter(QStringLiteral("Printing failed"));
}

void TMainForm::PrintSetup1Click()
{
    THourGlass hourGlass;
    TPrinterSetupDialog dialog;
    dialog.Execute(Printer(), this);
}

QPrinter& TMainForm::Printer()
{
    if (Dialogs.Printer)
        return *Dialogs.Printer;
    if (!printer_)
        printer_ = MakeDefaultPrinter();
    return *printer_;
}

} // namespace snap
