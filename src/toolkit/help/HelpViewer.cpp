/*
 * Shows an HTML help file in a window of its own, and opens it on F1 at the topic of the widget
 * the user is in. The help system object resolves the file name, brings the window up and asks it
 * for the contents or a topic. The window checks and loads the file, and its browser reads pages,
 * pictures and style sheets through one check against the help folder, so that folder has to be
 * set before a page is. A failed load puts an explanation in place of the page and forgets the
 * loaded file, so the next request reads it afresh.
 */
#include "toolkit/help/HelpViewer.h"

#include "toolkit/core/Log.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace snap {

namespace {

// A help file or picture larger than this is not a help file of ours; refusing it keeps a
// damaged or hostile file from taking the memory.
constexpr qint64 kMaxResourceBytes = 32 * 1024 * 1024;

const QString kDefaultHelpName = QStringLiteral("SNAPHOLME.HLP");

} // namespace

// ---------------------------------------------------------------------------------------------

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // Links are followed by the window, which refuses what leads elsewhere.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void THelpBrowser::SetHelpFolder(const QString& folder)
{
    // Canonical, because AllowedFile compares it with canonical file paths. A folder that does not
    // exist gives an empty string, which refuses everything just as an empty argument does.
    folder_ = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

QString THelpBrowser::AllowedFile(const QUrl& name) const
{
    if (folder_.isEmpty() || !name.isValid())
        return {};
    QUrl url = name;
    // The slash makes the folder itself the base: with /opt/app, "pics/a.png" becomes
    // /opt/app/pics/a.png, while "../b.htm" becomes /opt/b.htm and fails the folder test below.
    if (url.isRelative())
        url = QUrl::fromLocalFile(folder_ + QLatin1Char('/')).resolved(name);
    if (!url.isLocalFile() || !url.host().isEmpty())
        return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile())
        return {};
    // Symbolic links are resolved first, so a link inside the folder is judged by where it leads.
    // The slash in the prefix keeps /opt/app2/a.htm from passing for a file in /opt/app.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.startsWith(folder_ + QLatin1Char('/')))
        return {};
    // The help's folder is the program's: the program file and the settings sit beside the
    // help, so only what a help is made of is shown from there.
    static const QStringList kHelpSuffixes{
        QStringLiteral("hlp"),  QStringLiteral("htm"), QStringLiteral("html"),
        QStringLiteral("css"),  QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("svg")};
    // The suffix is the resolved file's last one: "page.htm.ini" counts as ini and is refused,
    // while "PAGE.HTM" passes.
    if (!kHelpSuffixes.contains(QFileInfo(canonical).suffix(), Qt::CaseInsensitive))
        return {};
    return canonical;
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name)
{
    // Qt's rich text reads a resource itself when this gives nothing back (by the URL, and for
    // pictures by the bare name too, in the current folder), so a refusal is never empty: a
    // picture is refused with Qt's own "no picture" sign, anything else with empty text.
    const auto refuse = [type]() -> QVariant {
        if (type != QTextDocument::ImageResource)
            return QString();
        // Made at the first refused picture and shared by later ones. The transparent 16 by 16
        // picture stands in when Qt's sign cannot be loaded, so the answer is not a null image.
        static const QImage none = [] {
            QImage image(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
            if (image.isNull()) {
                image = QImage(16, 16, QImage::Format_ARGB32);
                image.fill(Qt::transparent);
            }
            return image;
        }();
        return none;
    };
    const QString path = AllowedFile(name);
    if (path.isEmpty()) {
        qCWarning(lcToolkit, "help: %s is outside the help folder and is not read",
                  qUtf8Printable(name.toDisplayString()));
        return refuse();
    }
    QFile file(path);
    if (file.size() > kMaxResourceBytes || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcToolkit, "help: %s cannot be read", qUtf8Printable(path));
        return refuse();
    }
    // The read is capped too, so a file that grows after the size test still cannot exceed the
    // limit.
    const QByteArray data = file.read(kMaxResourceBytes);
    // Only pages pass through the filter, as UTF-8 text; with no filter set the raw bytes go back
    // below and Qt decodes them.
    if (type == QTextDocument::HtmlResource && TextFilter)
        return TextFilter(QString::fromUtf8(data));
    if (type != QTextDocument::ImageResource)
        return data;
    // Decoded here: bytes that are no picture would send Qt to look for the file by name.
    const QImage image = QImage::fromData(data);
    return image.isNull() ? refuse() : QVariant(image);
}

bool THelpBrowser::HasAnchor(const QString& name) const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new THelpBrowser(this)), status_(new QLabel(this)),
      contentsBtn_(new QToolButton(this)), backBtn_(new QToolButton(this)),
      forwardBtn_(new QToolButton(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Snapholme Help"));
    // The help never keeps the program running, nor ends it.
    setAttribute(Qt::WA_QuitOnClose, false);

    contentsBtn_->setText(QStringLiteral("&Contents"));
    backBtn_->setText(QStringLiteral("&Back"));
    forwardBtn_->setText(QStringLiteral("&Forward"));
    for (QToolButton* button : {contentsBtn_, backBtn_, forwardBtn_})
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    browser_->setAccessibleName(QStringLiteral("Help text"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setAccessibleName(QStringLiteral("Help status"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contentsBtn_);
    buttons->addWidget(backBtn_);
    buttons->addWidget(forwardBtn_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_, 1);
    layout->addWidget(status_);

    // After a problem, Contents tries the file again.
    connect(contentsBtn_, &QToolButton::clicked, this, [this] {
        if (!requested_.isEmpty())
            ShowContents(requested_);
    });
    connect(backBtn_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forwardBtn_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::historyChanged, this, &THelpWindow::UpdateButtons);
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpWindow::AnchorClicked);
    // No history signal has come yet, so the buttons get their first, disabled state here.
    UpdateButtons();
    resize(640, 560);
}

QString THelpWindow::TopicAnchor(int context)
{
    return QStringLiteral("ctx%1").arg(context);
}

QString THelpWindow::StatusText() const
{
    return status_->text();
}

bool THelpWindow::ShowContents(const QString& helpFilePath)
{
    if (!Load(helpFilePath))
        return false;
    browser_->setSource(QUrl::fromLocalFile(loaded_), QTextDocument::HtmlResource);
    return true;
}

bool THelpWindow::ShowContext(const QString& helpFilePath, int context)
{
    if (!Load(helpFilePath))
        return false;
    const QString anchor = TopicAnchor(context);
    if (context <= 0 || !browser_->HasAnchor(anchor))
        return ShowContents(loaded_);
    QUrl url = QUrl::fromLocalFile(loaded_);
    url.setFragment(anchor);
    browser_->setSource(url, QTextDocument::HtmlResource);
    return true;
}

bool THelpWindow::Load(const QString& helpFilePath)
{
    // Recorded before any check, so that the Contents button can try a file again that failed.
    requested_ = helpFilePath;
    status_->clear();
    const QFileInfo info(helpFilePath);
    if (!info.exists()) {
        ShowProblem(QStringLiteral("The help file was not found."), helpFilePath);
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        ShowProblem(QStringLiteral("The help file cannot be read."), helpFilePath);
        return false;
    }
    if (info.size() > kMaxResourceBytes) {
        ShowProblem(QStringLiteral("The help file is too large to be a help file."), helpFilePath);
        return false;
    }
    const QString canonical = info.canonicalFilePath();
    // Another spelling of the same file, or a link to it, has the same canonical path, so the file
    // is not loaded again and the history stays.
    if (canonical == loaded_)
        return true;
    // Must come before setSource, which calls loadResource at once; against the former folder the
    // new file would be refused.
    browser_->SetHelpFolder(info.canonicalPath());
    browser_->clearHistory();
    browser_->setSource(QUrl::fromLocalFile(canonical), QTextDocument::HtmlResource);
    // loadResource answers a refusal or a failed read with empty text, so an empty document is the
    // only sign of failure here. A file with no content is reported the same way.
    if (browser_->document()->isEmpty()) {
        ShowProblem(QStringLiteral("The help file cannot be read."), helpFilePath);
        return false;
    }
    loaded_ = canonical;
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Snapholme Help") : title);
    return true;
}

void THelpWindow::ShowProblem(const QString& heading, const QString& path)
{
    loaded_.clear();
    browser_->SetHelpFolder(QString());
    browser_->clearHistory();
    browser_->setHtml(QStringLiteral("<h2>Help is not available</h2><p>%1</p><p><b>%2</b></p>"
                                     "<p>The help file belongs in the program's folder, beside "
                                     "the program file. Installing the program again puts it "
                                     "back.</p>")
                          .arg(heading.toHtmlEscaped(), path.toHtmlEscaped()));
    status_->setText(heading + QLatin1Char(' ') + path);
    setWindowTitle(QStringLiteral("Snapholme Help"));
    UpdateButtons();
}

void THelpWindow::AnchorClicked(const QUrl& url)
{
    // Resolved against the page on show, not the folder: a bare "#ctx5" would otherwise name the
    // folder itself and be refused. The fragment stays in the target, so setSource can scroll to
    // it.
    const QUrl target = url.isRelative() ? browser_->source().resolved(url) : url;
    if (browser_->AllowedFile(target).isEmpty()) {
        qCWarning(lcToolkit, "help: the link to %s leads outside the help and is not opened",
                  qUtf8Printable(url.toDisplayString()));
        // Nothing outside the help is opened on the user's behalf; the address stays readable.
        status_->setText(QStringLiteral("This link leads outside the help and is not opened: ") +
                         url.toDisplayString());
        return;
    }
    status_->clear();
    browser_->setSource(target, QTextDocument::HtmlResource);
}

void THelpWindow::UpdateButtons()
{
    backBtn_->setEnabled(browser_->isBackwardAvailable());
    forwardBtn_->setEnabled(browser_->isForwardAvailable());
}

// ---------------------------------------------------------------------------------------------

THelpSystem::THelpSystem(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

THelpSystem::~THelpSystem()
{
    // The window is made without a parent, so it has to be deleted here; if it is already gone the
    // pointer is null and nothing happens.
    delete window_;
}

void THelpSystem::SetHelpFileProvider(std::function<QString()> provider)
{
    // Called at each F1 rather than now, so a help file name that changes later is picked up.
    provider_ = std::move(provider);
}

THelpWindow* THelpSystem::Window()
{
    // Made on first use, and again if it was destroyed, since the QPointer is then null. A filter
    // set earlier is handed over before any page is loaded.
    if (!window_) {
        window_ = new THelpWindow;
        window_->Browser()->TextFilter = filter_;
    }
    return window_;
}

void THelpSystem::SetTextFilter(std::function<QString(const QString&)> filter)
{
    filter_ = std::move(filter);
    if (window_) {
        window_->Browser()->TextFilter = filter_;
        if (!window_->Browser()->source().isEmpty())
            window_->Browser()->reload();
    }
}

void THelpSystem::Present()
{
    THelpWindow* window = Window();
    // Opened from a modal dialog, the help must not be blocked by it: it then comes up modal
    // itself, above the dialog, until the user closes it.
    QWidget* modal = QApplication::activeModalWidget();
    const bool asModal = modal && modal != window;
    // Qt applies a changed modality only when a window is shown again, so it is hidden here and
    // the block below brings it back.
    if (asModal != (window->windowModality() == Qt::ApplicationModal)) {
        window->hide();
        window->setWindowModality(asModal ? Qt::ApplicationModal : Qt::NonModal);
    }
    if (!window->isVisible()) {
        // Only a window coming up is centred; one on show keeps its place. On a free area of 1920
        // by 1040 at the origin, a 640 by 560 window goes to (959, 519) - (319, 279) = (640, 240).
        if (QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window->show();
    }
    window->raise();
    window->activateWindow();
}

void THelpSystem::ShowContents(const QString& helpFilePath)
{
    // Comes first because it makes the window when there is none; the next line uses window_
    // without a test.
    Present();
    window_->ShowContents(ResolveHelpFile(helpFilePath));
}

void THelpSystem::ShowContext(const QString& helpFilePath, int context)
{
    Present();
    window_->ShowContext(ResolveHelpFile(helpFilePath), context);
}

void THelpSystem::ShowHelpFor(const QWidget* widget)
{
    ShowContext(provider_ ? provider_() : kDefaultHelpName, HelpContextOf(widget));
}

QString THelpSystem::ResolveHelpFile(const QString& name)
{
    const QString given = name.isEmpty() ? kDefaultHelpName : name;
    const QString path = QFileInfo(given).isAbsolute()
                             ? given
                             : QDir(QCoreApplication::applicationDirPath()).filePath(given);
    // The exact name wins; the folder is listed only when it is missing. Where letter case
    // matters, SNAPHOLME.HLP thus still finds a file named snapholme.hlp.
    if (QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QDir folder = info.dir();
    for (const QString& entry : folder.entryList(QDir::Files)) {
        if (entry.compare(info.fileName(), Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    // Nothing matched: the path goes back as it is, so that Load can name it in its message.
    return path;
}

bool THelpSystem::eventFilter(QObject* watched, QEvent* event)
{
    // Seen on the widget only: the key also passes through its native window first.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt is left to the window.
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Repeats of a held key are swallowed, so the help is not opened over and over.
    if (key->isAutoRepeat())
        return true;
    const QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        target = static_cast<QWidget*>(watched);
    // F1 inside the help is swallowed, so the reader is not taken away from the page.
    if (window_ && target->window() == window_)
        return true;
    ShowHelpFor(target);
    return true;
}

} // namespace snap
