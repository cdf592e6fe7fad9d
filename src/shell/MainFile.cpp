// The File menu: New, Close, Save, Save As, Information, printing and Exit.

#include "shell/Main.h"

#include "capture/IDlgUt.h"
#include "dialogs/CaptureOptions.h"
#include "formats/graphics/Export.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"
#include "toolkit/core/IniFiles.h"
#include "toolkit/core/Log.h"
#include "toolkit/core/PathParts.h"
#include "toolkit/core/SafeMath.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/FileDialogs.h"
#include "toolkit/forms/Image.h"
#include "toolkit/forms/StatusBar.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>

namespace snap {

void TMainForm::FileNewItemClick()
{
    // Raised before the name is built: with a count of 0 the first window is called Unnamed 1.
    ImageCount = CheckedAdd(ImageCount, 1);
    CurrentImageName = FileDirectory + QStringLiteral("/Unnamed ") + QString::number(ImageCount);
    CreateImageWindow(CurrentImageName);
}

void TMainForm::FileOpenItemClick()
{
    OpenDialog1->FileName.clear();
    if (!OpenDialog1->Execute(this))
        return;
    OpenFile(OpenDialog1->FileName);
}

void TMainForm::OpenFile(const QString& path)
{
    TMDIChild* child = AddImageWindow();
    NewChild = child;
    CurrentImageName = path;
    child->SetCaption(CurrentImageName);
    // A load that fails leaves the window open, empty and captioned with the path.
    child->Image1->Picture().LoadFromFile(CurrentImageName);
    child->FitToPicture();
    Centre();
    child->SetSizeHint();
    StatusBar->SetPanelText(2, ExtractFileName(CurrentImageName));
}

void TMainForm::FileCloseItemClick()
{
    TMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    child->SubWindow()->close();
    // A close can be refused, so the reset waits until the window is really closing and none is
    // left. The next New then starts again at Unnamed 1.
    if (child->Closing() && MDIChildCount() == 0) {
        ImageCount = 0;
        StatusBar->SetPanelText(2, QStringLiteral("No Image"));
    }
}

void TMainForm::FileSaveItemClick()
{
    if (TMDIChild* child = ActiveMDIChild())
        Save(child);
}

void TMainForm::Save(TMDIChild* child)
{
    const QString caption = child->Caption();
    QString base = ExtractFileName(caption);
    const QString ext = ExtractFileExt(caption);
    if (!ext.isEmpty()) {
        const qsizetype at = base.indexOf(ext);
        if (at >= 0)
            base.remove(at, ext.size());
    }
    // The user may have Save write PNG instead (Capture Options); the extension follows.
    const bool png = TCaptureOptions::Load(TIniFile(SettingsFile())).SaveWrites == TSaveWrites::Png;
    // Kept here: a capture run by a hot key while the question below is up takes the next
    // name for its own window.
    const QString name = FileDirectory + QLatin1Char('/') + base +
                         (png ? QStringLiteral(".png") : QStringLiteral(".bmp"));
    CurrentImageName = name;
    // A link is asked about, and written, as the file it leads to; one that may not be
    // followed is refused before anything is asked.
    const TWriteTarget target = ResolveWriteTarget(name);
    if (target.File.isEmpty())
        throw EFCreateError(name);
    const QString file = target.Linked ? target.File : name;
    const QPointer<TMDIChild> window(child);
    if (target.Exists) {
        if (MessageDlg(file + QStringLiteral(" exists, Delete?"), TMsgDlgType::mtInformation,
                       mbYes | mbNo, 0) != mrYes)
            return;
        if (!window) {
            qCWarning(lcShell, "the window to save as %s went while it was asked about",
                      qUtf8Printable(name));
            return;
        }
        // The old file is replaced only once the new one is completely written; an empty
        // picture writes nothing, so the confirmed delete is all that happens. A file the
        // writer would not replace is not deleted either.
        if (child->Image1->Picture().Empty() && (WriteProtected(file) || !QFile::remove(file)))
            throw EFCreateError(file);
    }
    if (png)
        ExportPicture(child->Image1->Picture(), file, TExportFormat::Png);
    else
        child->Image1->Picture().SaveToFile(file);
    child->SetCaption(name);
    StatusBar->SetPanelText(1, ExtractFilePath(name));
    StatusBar->SetPanelText(2, ExtractFileName(name));
}

void TMainForm::FileSaveAsItemClick()
{
    TMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    SaveDialog1->InitialDir = FileDirectory;
    if (!SaveDialog1->Execute(this))
        return;
    const QString path = SaveDialog1->FileName;
    child->Image1->Picture().SaveToFile(path);
    // CurrentImageName also changes only after the file is written, so a failed save keeps the
    // former name.
    CurrentImageName = path;
    child->SetCaption(path);
    StatusBar->SetPanelText(1, ExtractFilePath(path));
    StatusBar->SetPanelText(2, ExtractFileName(path));
}

void TMainForm::Information1Click()
{
    TInfoDlg* InfoDlg = Dialogs.InfoDlg;
    if (!InfoDlg)
        return;
    // With no active window the fields keep their last values, perhaps those set by a capture, and
    // the dialog still opens.
    if (TMDIChild* child = ActiveMDIChild()) {
        InfoDlg->edName->setText(ExtractFileName(CurrentImageName));
        const int bits = services_.Display ? services_.Display->BitsPerPixel() : 32;
        // Two to the power of the depth: 24 bits give 16777216 and the fallback of 32 gives
        // 4294967296. Shifting a 64-bit value by 64 or more is undefined, so such depths show 0.
        const unsigned long long colors = bits >= 64 ? 0 : 1ull << bits;
        InfoDlg->edColors->setText(QString::number(colors));
        const TPicture& picture = child->Image1->Picture();
        InfoDlg->edHeight->setText(QString::number(picture.Height()));
        InfoDlg->edWidth->setText(QString::number(picture.Width()));
    }
    InfoDlg->exec();
}

void TMainForm::FileExitItemClick()
{
    // Goes through the window's close event, which can still refuse.
    close();
}

} // namespace snap
