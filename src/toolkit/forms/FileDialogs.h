#pragma once

// Open and save dialogs with the class library's settings, over Qt's file dialog, and a seam
// through which tests answer them in-process.

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace snap {

enum TOpenOption : int {
    ofOverwritePrompt = 1,
    ofHideReadOnly = 2,
    ofPathMustExist = 4,
    ofFileMustExist = 8,
    ofCreatePrompt = 16,
};

class TFileDialog {
public:
    virtual ~TFileDialog() = default;
    QString Title;
    // "label|patterns|label|patterns..." as the class library writes filters.
    QString Filter;
    int FilterIndex = 1;
    QString DefaultExt;
    QString FileName;
    QString InitialDir;
    int Options = 0;
    QString ObjectName;

    // True when the user chose a file; FileName then holds its full path.
    bool Execute(QWidget* parent);
    // Qt's name filters from Filter.
    QStringList NameFilters() const;

protected:
    virtual bool Saving() const = 0;
};

class TOpenDialog : public TFileDialog {
protected:
    bool Saving() const override { return false; }
};

class TSaveDialog : public TFileDialog {
protected:
    bool Saving() const override { return true; }
};

// What a file dialog was asked, for the tests.
struct TFileDialogRequest {
    QString ObjectName;
    QString Title;
    QString Filter;
    QString DefaultExt;
    QString FileName;
    QString InitialDir;
    int FilterIndex = 0;
    int Options = 0;
};

class TFileDialogSeam {
public:
    static void Install();
    static void Remove();
    // The next dialog returns this path (std::nullopt: the user cancels).
    static void Answer(std::optional<QString> path);
    // The next dialog answered also comes back with this type chosen in its list (1-based).
    static void AnswerType(int filterIndex);
    static QList<TFileDialogRequest>& Asked();
    static bool Installed();
    static std::optional<std::optional<QString>> Take(const TFileDialogRequest& request);
};

} // namespace snap
