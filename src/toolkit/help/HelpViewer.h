#pragma once

// The program's own help: a window that shows the help file (HTML text) at its contents or at
// the topic of a help context, and an application-wide F1 that opens the topic of the window
// the user is in.

#include "toolkit/help/HelpContext.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <functional>

class QLabel;
class QToolButton;

namespace snap {

// Shows only local files inside the help file's folder, and of them only the kinds a help is
// made of (pages, pictures, style sheets): nothing from the network, no other scheme, nothing
// outside that folder, not the program file or the settings beside it. Qt's rich text runs no
// scripts.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget* parent = nullptr);
    // The folder whose files may be shown; every other resource is refused.
    void SetHelpFolder(const QString& folder);
    const QString& HelpFolder() const { return folder_; }
    // The local file a link or resource name stands for, or empty when it may not be loaded.
    QString AllowedFile(const QUrl& name) const;
    QVariant loadResource(int type, const QUrl& name) override;
    // Whether the loaded document holds a named anchor.
    bool HasAnchor(const QString& name) const;
    // Applied to every page before it is shown (the keys the program uses now, say).
    std::function<QString(const QString& html)> TextFilter;

private:
    QString folder_; // canonical, without the trailing "/"
};

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);
    // Both return false when the help file cannot be shown; the window then says why.
    bool ShowContents(const QString& helpFilePath);
    bool ShowContext(const QString& helpFilePath, int context);
    THelpBrowser* Browser() const { return browser_; }
    // The line under the text: why a link was not followed, and the like.
    QString StatusText() const;
    // The anchor that holds a context's topic in the help file.
    static QString TopicAnchor(int context);

private:
    bool Load(const QString& helpFilePath);
    void ShowProblem(const QString& heading, const QString& path);
    void AnchorClicked(const QUrl& url);
    void UpdateButtons();

    THelpBrowser* browser_;
    QLabel* status_;
    QToolButton* contentsBtn_;
    QToolButton* backBtn_;
    QToolButton* forwardBtn_;
    QString loaded_;    // the file on show, empty while a problem is shown
    QString requested_; // the file last asked for
};

// One per program run, made by the program object after the application object and handed to
// the windows that open the help. While it lives, F1 anywhere opens the help at the active
// window's topic.
class THelpSystem : public QObject {
    Q_OBJECT
public:
    explicit THelpSystem(QObject* parent = nullptr);
    ~THelpSystem() override;

    // Where F1 finds the help file; a relative name stands for a file in the program's folder.
    void SetHelpFileProvider(std::function<QString()> provider);
    // What every help page goes through before it is shown; the page on show is read again.
    void SetTextFilter(std::function<QString(const QString& html)> filter);
    void ShowContents(const QString& helpFilePath);
    // A context with no topic in the file shows the contents.
    void ShowContext(const QString& helpFilePath, int context);
    // What F1 does: the topic of widget's context (or its parents'), else the contents.
    void ShowHelpFor(const QWidget* widget);
    THelpWindow* Window();

    // A relative name is taken in the program's folder; a name that exists there only in other
    // letter case is found too, since the system spells its help file both ways.
    static QString ResolveHelpFile(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Present();

    std::function<QString()> provider_;
    std::function<QString(const QString&)> filter_;
    QPointer<THelpWindow> window_;
};

} // namespace snap
