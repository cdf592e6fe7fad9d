// The Edit menu: clipboard, configuration and the two switches.

#include "shell/Main.h"

#include "formats/graphics/Clipboard.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/forms/Dialogs.h"
#include "toolkit/forms/Image.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace snap {

void TMainForm::CopyItemClick()
{
    TMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // An icon is refused here, after the clipboard has been emptied.
    std::unique_ptr<QMimeData> data = PictureToMime(child->Image1->Picture());
    if (!data->formats().isEmpty())
        clipboard->setMimeData(data.release());
}

void TMainForm::PasteItemClick()
{
    CreateImageWindow(QStringLiteral("Unnamed"));
    TMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!ClipboardHasPicture(data)) {
        MessageDlg(QStringLiteral("There is no image on the Clipboard"), TMsgDlgType::mtInformation,
                   mbOK, 0);
        return;
    }
    child->Image1->AutoSize = false;
    child->Image1->SetStretch(false);
    std::unique_ptr<TGraphic> graphic = GraphicFromMime(data);
    if (!graphic) // the clipboard changed since the test above
        throw EClipboardException(QStringLiteral("Invalid clipboard format"));
    child->Image1->Picture().Take(std::move(graphic));
    child->Image1->AutoSize = true;
    child->Image1->SetStretch(true);
}

void TMainForm::Rulers1Click()
{
    QAction* item = Item(TMainItem::Rulers1);
    item->setChecked(!item->isChecked());
    // The newest window only, and never one that is already closed.
    TMDIChild* child = NewChild;
    if (!child || child->Closing())
        return;
    child->SetRulersVisible(item->isChecked());
    child->FitToPicture();
    child->FormResize();
}

} // namespace snap
