// Export As: the active picture written as PNG, JPEG or a Windows bitmap, whatever its own
// format. The window keeps its name: the export is a copy, not the document's file.

#include "shell/Main.h"

#include "documents/Childwin.h"
#include "formats/graphics/Export.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"
#include "toolkit/core/Log.h"
#include "toolkit/core/PathParts.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/FileDialogs.h"
#include "toolkit/forms/Image.h"

#include <QPointer>

namespace snap {

namespace {

// The dialog's types, in the order of its filter.
constexpr TExportFormat kExportTypes[] = {TExportFormat::Png, TExportFormat::Jpeg,
                                          TExportFormat::Bmp};

TExportFormat TypeAt(int filterIndex)
{
    return filterIndex >= 1 && filterIndex <= int(std::size(kExportTypes))
               ? kExportTypes[filterIndex - 1]
               : TExportFormat::Png;
}

} // namespace

void TMainForm::FileExportAsItemClick()
{
    const QPointer<TMDIChild> child(ActiveMDIChild());
    if (!child)
        return;
    // The window's name, with the extension of the type chosen last.
    QString base = ExtractFileName(child->Caption());
    const QString ext = ExtractFileExt(base);
    if (ExportFormatOf(base))
        base.chop(ext.size());
    ExportDialog1->InitialDir = FileDirectory;
    ExportDialog1->FileName = base + ExportExtension(TypeAt(ExportDialog1->FilterIndex));
    if (!ExportDialog1->Execute(this))
        return;
    if (!child) {
        qCWarning(lcShell, "the window to export went while its dialog was up");
        return;
    }
    QString path = ExportDialog1->FileName;
    // The extension typed decides; a name without a known one takes the chosen type's, and
    // the name it then has is asked about as the dialog asked about the one typed.
    std::optional<TExportFormat> format = ExportFormatOf(path);
    if (!format) {
        format = TypeAt(ExportDialog1->FilterIndex);
        path += ExportExtension(*format);
        const TWriteTarget target = ResolveWriteTarget(path);
        if (target.Exists && MessageDlg(path + QStringLiteral(" exists, Delete?"),
                                        TMsgDlgType::mtInformation, mbYes | mbNo, 0) != mrYes)
            return;
        if (!child) {
            qCWarning(lcShell, "the window to export went while it was asked about");
            return;
        }
    }
    ExportPicture(child->Image1->Picture(), path, *format);
}

} // namespace snap
