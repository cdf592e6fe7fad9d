#pragma once

// A modal folder browser: a tree of the file system's folders with a title, a status line the
// caller keeps up to date, and the chosen folder in Selection. Tests answer it through
// TBrowseDirectorySeam, or drive its window directly through Open and Finish.

#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QFileSystemModel;
class QLabel;
class QTimer;
class QTreeView;

namespace snap {

class TBrowseDirectoryForm;

class TBrowseDirectoryDlg : public QObject {
    Q_OBJECT
public:
    explicit TBrowseDirectoryDlg(QObject* parent = nullptr);
    ~TBrowseDirectoryDlg() override;

    const QString& Title() const { return title_; }
    void SetTitle(const QString& title);
    // The status line; changes show at once while the browser runs.
    const QString& StatusText() const { return statusText_; }
    void SetStatusText(const QString& text);
    // Whether OK may be pressed (with a folder selected); changes show at once.
    bool EnableOKButton() const { return enableOK_; }
    void SetEnableOKButton(bool enable);
    // Where the tree starts (the nearest existing folder of it); after a confirmed run, the
    // chosen folder.
    const QString& Selection() const { return selection_; }
    void SetSelection(const QString& path) { selection_ = path; }

    // Every change of the folder under the cursor, the first selection included, with its full
    // path ("/" for the root, no trailing "/" otherwise).
    std::function<void(const QString& path)> OnSelChanged;

    // Runs the browser modally; true when the user confirmed a folder.
    bool Execute(QWidget* parent = nullptr);

    // The browser's window without its modal loop: Open builds it at Selection (not shown),
    // Finish ends the run as Execute would. Execute uses these itself.
    TBrowseDirectoryForm* Open(QWidget* parent = nullptr);
    bool Finish(bool accepted);
    TBrowseDirectoryForm* Form() const { return form_; }

private:
    void SelectionMoved(const QString& path);

    QString title_;
    QString statusText_;
    bool enableOK_ = true;
    QString selection_;
    QPointer<TBrowseDirectoryForm> form_;
};

class TBrowseDirectoryForm : public QDialog {
    Q_OBJECT
public:
    TBrowseDirectoryForm(QWidget* parent, const QString& title);

    QTreeView* Tree() const { return tree_; }
    QFileSystemModel* Model() const { return model_; }
    QLabel* StatusLine() const { return status_; }
    QAbstractButton* OkButton() const { return ok_; }
    QAbstractButton* CancelButton() const { return cancel_; }

    void SetStatusText(const QString& text);
    void SetOkAllowed(bool allowed);
    // Selects path's nearest existing folder, expanded and scrolled to; false when none exists.
    bool Start(const QString& path);
    // The folder under the cursor, empty when there is none.
    QString CurrentPath() const;

    std::function<void(const QString&)> OnMoved;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateOk();

    QTreeView* tree_;
    QFileSystemModel* model_;
    QLabel* status_;
    QAbstractButton* ok_;
    QAbstractButton* cancel_;
    QTimer* keepInView_;
    bool okAllowed_ = true;
    QString startPath_;
    bool userMoved_ = false;
};

// What a folder browser was asked, for the tests.
struct TBrowseDirectoryRequest {
    QString ObjectName;
    QString Title;
    QString StatusText;
    QString Selection;
    bool EnableOKButton = true;
};

class TBrowseDirectorySeam {
public:
    // While installed, no browser window opens: each run takes the next answer (none left: the
    // user cancels). A folder answer is reported through OnSelChanged, becomes the Selection
    // and confirms the run.
    static void Install();
    static void Remove();
    static void Answer(std::optional<QString> folder);
    static QList<TBrowseDirectoryRequest>& Asked();
    static bool Installed();
    static std::optional<std::optional<QString>> Take(const TBrowseDirectoryRequest& request);
};

} // namespace snap
