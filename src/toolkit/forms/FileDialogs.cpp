/*
 * Runs open and save dialogs from the settings in a TFileDialog and writes the chosen path and
 * filter back into it. Execute first puts a snapshot of those settings to the test seam; only when
 * that has no answer does it set up a Qt dialog. The queued answers and the forced filter type are
 * kept in two separate statics, which Execute and Remove have to clear together.
 */
#include "toolkit/forms/FileDialogs.h"

#include "toolkit/core/AnswerSeam.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace snap {

namespace {
TAnswerSeam<TFileDialogRequest>& Seam()
{
    static TAnswerSeam<TFileDialogRequest> seam;
    return seam;
}

// An open dialog hands over an existing name as it was typed; the default extension is added
// only to a name that does not exist without it.
class TTypedNameDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QString suffix = defaultSuffix();
        if (!suffix.isEmpty() && acceptMode() == AcceptOpen) {
            // The suffix has to go before selectedFiles() is called, since Qt adds it there to
            // names without one. With suffix "txt" and "notes" typed, an existing file "notes" is
            // returned as such; otherwise the suffix is put back and the name becomes "notes.txt".
            setDefaultSuffix(QString());
            const QStringList typed = selectedFiles();
            const bool exist = !typed.isEmpty() &&
                               std::all_of(typed.begin(), typed.end(),
                                           [](const QString& f) { return QFileInfo(f).isFile(); });
            // Left so: the names are read again once the dialog has closed.
            if (!exist)
                setDefaultSuffix(suffix);
            QFileDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};
std::optional<int>& NextType()
{
    static std::optional<int> type;
    return type;
}
} // namespace

// "Images|*.bmp;*.png|All|*" becomes "Images (*.bmp *.png)" and "All (*)". A last label without
// patterns is dropped, and an empty Filter gives an empty list.
QStringList TFileDialog::NameFilters() const
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses of the label.
        filters.append(QStringLiteral("%1 (%2)").arg(parts.at(i).trimmed(), patterns.simplified()));
    }
    return filters;
}

bool TFileDialog::Execute(QWidget* parent)
{
    TFileDialogRequest request{ObjectName, Title,      Filter,      DefaultExt,
                               FileName,   InitialDir, FilterIndex, Options};
    if (auto answer = TFileDialogSeam::Take(request)) {
        // Taken even when the answer is a cancel, so that the type cannot carry over to a later
        // dialog.
        const std::optional<int> type = std::exchange(NextType(), std::nullopt);
        if (!answer->has_value())
            return false;
        FileName = **answer;
        if (type)
            FilterIndex = *type;
        return true;
    }

    TTypedNameDialog dialog(parent, Title);
    dialog.setObjectName(ObjectName);
    dialog.setAcceptMode(Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(Saving() || !(Options & ofFileMustExist) ? QFileDialog::AnyFile
                                                                : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = NameFilters();
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1; a value outside the list leaves Qt's own choice of filter.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    QString ext = DefaultExt;
    // "*.bmp", ".bmp" and "bmp" all come out as "bmp".
    ext.remove(QLatin1String("*.")).remove(QLatin1Char('.'));
    if (!ext.isEmpty())
        dialog.setDefaultSuffix(ext);
    if (!InitialDir.isEmpty() && QFileInfo(InitialDir).isDir())
        dialog.setDirectory(InitialDir);
    // A name holding "*" is a pattern and is not preselected. This follows setDirectory, so an
    // absolute FileName decides the folder shown.
    const QString name = QFileInfo(FileName).fileName();
    if (!name.isEmpty() && !name.contains(QLatin1Char('*')))
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = QDir::cleanPath(dialog.selectedFiles().constFirst());
    // The second filter gives 2; a filter not found gives -1 + 1 = 0.
    FilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

void TFileDialogSeam::Install()
{
    Seam().Install();
}

void TFileDialogSeam::Remove()
{
    Seam().Remove();
    NextType().reset();
}

void TFileDialogSeam::AnswerType(int filterIndex)
{
    // Holds one value, not a queue: a second call before the next answered dialog replaces the
    // first.
    NextType() = filterIndex;
}

void TFileDialogSeam::Answer(std::optional<QString> path)
{
    Seam().Answer(std::move(path));
}

QList<TFileDialogRequest>& TFileDialogSeam::Asked()
{
    return Seam().Asked();
}

bool TFileDialogSeam::Installed()
{
    return Seam().Installed();
}

// The outer optional is empty when the seam has no answer and the real dialog must run; the inner
// one is empty when the user cancels.
std::optional<std::optional<QString>> TFileDialogSeam::Take(const TFileDialogRequest& request)
{
    return Seam().Take(request);
}

} // namespace snap
