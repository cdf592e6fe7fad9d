// The help window: topics of every help context, the contents, a missing file, and that it
// loads nothing from outside the help file's folder.

#include "toolkit/help/HelpViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

using snap::THelpBrowser;
using snap::THelpSystem;
using snap::THelpWindow;

// SNAP_SOURCE_DIR is a string literal set by the build; the compiler joins it with the path that
// follows, which leads to the help file in the source tree. HelpTest works on a copy.
const QString kShippedHelp = QStringLiteral(SNAP_SOURCE_DIR "/src/dialogs/help/SNAPHOLME.HLP");

// WriteOnly empties an existing file first, and QFile's destructor flushes and closes it. A failed
// ASSERT returns from this helper, not from the calling test, which records the failure and goes
// on.
void Write(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

// The block that holds an anchor, or an invalid block.
QTextBlock AnchorBlock(QTextDocument* doc, const QString& name)
{
    // Anchors are a property of characters, not of blocks, so the runs of text in each block are
    // looked at. The first match wins; a name that is not there ends in the invalid block below.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name))
                return block;
        }
    }
    return {};
}

// Each test gets its own copy of the shipped help file in a temporary folder. help is declared
// after dir, so it is destroyed first, while the folder it reads from still exists.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        helpFile = dir.filePath(QStringLiteral("SNAPHOLME.HLP"));
        ASSERT_TRUE(QFile::copy(kShippedHelp, helpFile));
    }
    THelpWindow* Window() { return help.Window(); }
    // The part of the shown address after the #, such as ctx70 for context 70. It is empty when
    // the contents are shown.
    QString Fragment() { return Window()->Browser()->source().fragment(); }

    QTemporaryDir dir;
    QString helpFile;
    THelpSystem help;
};

TEST_F(HelpTest, EveryHelpContextOpensItsOwnTopicInView)
{
    const int contexts[] = {10,  20,  30,   40,   50,   60,   70,   80,  90,
                            100, 110, 1210, 1220, 1230, 1240, 1250, 1260};
    THelpBrowser* browser = nullptr;
    for (int context : contexts) {
        help.ShowContext(helpFile, context);
        browser = Window()->Browser();
        ASSERT_TRUE(Window()->isVisible());
        const QString anchor = THelpWindow::TopicAnchor(context);
        EXPECT_EQ(Fragment(), anchor) << context;
        const QTextBlock block = AnchorBlock(browser->document(), anchor);
        ASSERT_TRUE(block.isValid()) << context;
        EXPECT_GE(block.blockFormat().headingLevel(), 1) << "topic " << context << " has a heading";
        // Scrolled so that the topic's heading is on show.
        const QRectF where = browser->document()->documentLayout()->blockBoundingRect(block);
        // Document position minus scroll position gives the place in the visible part: a heading
        // at 900 scrolled by 880 stands at 20. The limits below allow -1 for rounding and ask for
        // less than the viewport's height.
        const int top = int(where.top()) - browser->verticalScrollBar()->value();
        EXPECT_GE(top, -1) << context;
        EXPECT_LT(top, browser->viewport()->height()) << context;
    }
}

TEST_F(HelpTest, EveryLinkInTheHelpFileLeadsToATopic)
{
    help.ShowContents(helpFile);
    QTextDocument* doc = Window()->Browser()->document();
    int links = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (href.isEmpty())
                continue;
            ++links;
            // Links within the page start with #, and mid(1) drops it: #ctx20 looks for the anchor
            // ctx20. A link to any other place stops the test here.
            ASSERT_TRUE(href.startsWith('#')) << href.toStdString();
            EXPECT_TRUE(AnchorBlock(doc, href.mid(1)).isValid()) << href.toStdString();
        }
    }
    // Guards against passing with nothing checked, for instance if the file loaded as an empty
    // page.
    EXPECT_GT(links, 20);
}

TEST_F(HelpTest, ContentsAndContextsWithoutTopicShowTheContents)
{
    help.ShowContext(helpFile, 70);
    // Topic 70 has to lie far enough down to be scrolled to, or the zero positions checked below
    // would prove nothing.
    ASSERT_GT(Window()->Browser()->verticalScrollBar()->value(), 0);
    for (int context : {0, 4711, -5}) {
        // Back to topic 70 on every pass, so that each context has to scroll up by itself and
        // cannot profit from the one before. Zero, an unknown number and a negative one are
        // treated alike.
        help.ShowContext(helpFile, 70);
        help.ShowContext(helpFile, context);
        EXPECT_TRUE(Fragment().isEmpty()) << context;
        EXPECT_EQ(Window()->Browser()->verticalScrollBar()->value(), 0) << context;
    }
    help.ShowContext(helpFile, 70);
    help.ShowContents(helpFile);
    EXPECT_TRUE(Fragment().isEmpty());
    EXPECT_EQ(Window()->Browser()->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(Window()->Browser()->toPlainText().contains("Contents"));
}

TEST_F(HelpTest, MissingHelpFileIsReportedInTheHelpWindow)
{
    help.ShowContents(helpFile);
    const QString missing = dir.filePath(QStringLiteral("gone/SNAPHOLME.HLP"));
    help.ShowContext(missing, 70);
    EXPECT_TRUE(Window()->isVisible());
    const QString text = Window()->Browser()->toPlainText();
    EXPECT_TRUE(text.contains("The help file was not found.")) << text.toStdString();
    EXPECT_TRUE(text.contains(missing)) << text.toStdString();
    EXPECT_TRUE(Window()->StatusText().contains(missing));

    // A folder in the file's place, and a file that is no help file at all.
    QDir(dir.path()).mkdir(QStringLiteral("folder.hlp"));
    // A folder, like the empty file further down, exists but cannot be read as help, so it gets
    // another message than a missing file.
    help.ShowContents(dir.filePath(QStringLiteral("folder.hlp")));
    EXPECT_TRUE(Window()->Browser()->toPlainText().contains("The help file cannot be read."));
    const QString empty = dir.filePath(QStringLiteral("empty.hlp"));
    Write(empty, QByteArray());
    help.ShowContents(empty);
    EXPECT_TRUE(Window()->Browser()->toPlainText().contains("The help file cannot be read."));

    // Once the file is back, the help shows it again.
    help.ShowContext(missing, 70);
    QDir(dir.path()).mkdir(QStringLiteral("gone"));
    ASSERT_TRUE(QFile::copy(kShippedHelp, missing));
    // The same path failed just before, so this shows that the failure is not remembered and the
    // file is looked for again.
    help.ShowContext(missing, 20);
    EXPECT_EQ(Fragment(), "ctx20");
}

TEST_F(HelpTest, HelpFileNameIsFoundInAnyLetterCase)
{
    EXPECT_EQ(THelpSystem::ResolveHelpFile(dir.filePath(QStringLiteral("SNAPHOLME.hlp"))),
              helpFile);
    EXPECT_EQ(THelpSystem::ResolveHelpFile(helpFile), helpFile);
}

TEST(HelpSafetyTest, NothingOutsideTheHelpFolderIsLoadedOrFollowed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir(QStringLiteral("help"));
    const QString folder = root.filePath(QStringLiteral("help"));
    Write(root.filePath(QStringLiteral("secret.html")), "<p>secret</p>");
    // A link that lies inside the help folder but leads out of it: the text of its path alone does
    // not show that.
    QFile::link(root.filePath(QStringLiteral("secret.html")),
                folder + QStringLiteral("/link.html"));
    Write(folder + QStringLiteral("/other.html"), "<p>other page</p>");

    const QString remote = QStringLiteral("http://127.0.0.1:9/x.png");
    const QString helpFile = folder + QStringLiteral("/SNAPHOLME.HLP");
    // arg puts the remote address in both places marked %1. The page mixes pictures and links that
    // lead out with one link to a page of its own folder.
    Write(helpFile, QStringLiteral("<html><body><h1>Help</h1><img src=\"%1\">"
                                   "<a href=\"%1\">remote</a> <a href=\"../secret.html\">up</a>"
                                   "<img src=\"../secret.html\"><img src=\"file:///etc/passwd\">"
                                   "<a href=\"other.html\">other</a></body></html>")
                        .arg(remote)
                        .toUtf8());

    THelpSystem help;
    help.ShowContents(helpFile);
    THelpBrowser* browser = help.Window()->Browser();

    // A refusal is an answer with nothing of the resource in it: an empty answer would have
    // Qt fetch the resource itself.
    for (const QString& name :
         {remote, QStringLiteral("https://example.invalid/"),
          QStringLiteral("ftp://example.invalid/a.html"), QStringLiteral("../secret.html"),
          QStringLiteral("link.html"), QStringLiteral("file:///etc/passwd"),
          QStringLiteral("file://server/share/a.html"), QStringLiteral("qrc:/x.html"),
          QStringLiteral("data:text/html,x")}) {
        for (const int type :
             {int(QTextDocument::ImageResource), int(QTextDocument::HtmlResource)}) {
            const QVariant answer = browser->loadResource(type, QUrl(name));
            EXPECT_TRUE(answer.isValid()) << name.toStdString();
            EXPECT_TRUE(answer.toByteArray().isEmpty()) << name.toStdString();
        }
    }
    // The counterpart to the refusals: a browser that refused everything would pass the loop
    // above.
    EXPECT_EQ(browser->loadResource(QTextDocument::HtmlResource, QUrl("other.html")).toByteArray(),
              "<p>other page</p>");

    // A click on a link that leads out stays where it is and says so.
    const QUrl before = browser->source();
    for (const QString& link : {remote, QStringLiteral("../secret.html")}) {
        emit browser->anchorClicked(QUrl(link));
        EXPECT_EQ(browser->source(), before) << link.toStdString();
        EXPECT_TRUE(help.Window()->StatusText().contains("not opened")) << link.toStdString();
    }
    emit browser->anchorClicked(QUrl(QStringLiteral("other.html")));
    EXPECT_TRUE(browser->toPlainText().contains("other page"));
}

// Warnings of the toolkit's category, collected while the object lives.
class TToolkitWarnings {
public:
    TToolkitWarnings()
    {
        // Set before the handler is installed, since the handler finds its object through it. One
        // static pointer serves the class, so two objects must not live at the same time.
        current_ = this;
        QLoggingCategory::setFilterRules(QStringLiteral("snap.toolkit.warning=true"));
        previous_ = qInstallMessageHandler(&TToolkitWarnings::Handler);
    }
    ~TToolkitWarnings()
    {
        // The previous handler goes back first, so that no message reaches this one once current_
        // is null. The empty string then drops the filter rules set by the constructor.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        current_ = nullptr;
    }
    QStringList texts;

private:
    // Static because Qt takes a plain function pointer. Warnings of snap.toolkit are kept; other
    // messages are dropped and not passed on to previous_ while the object lives.
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (current_ && type == QtWarningMsg && qstrcmp(context.category, "snap.toolkit") == 0)
            current_->texts.append(text);
    }
    static inline TToolkitWarnings* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// The help lives in the program's folder, beside the program file and the settings: a link
// there to anything but the help's own pages and pictures is not opened, and says so.
TEST(HelpSafetyTest, TheProgramAndItsSettingsBesideTheHelpAreNotOpened)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // The literal is split because a hex escape takes in the hex digits that follow it: written
    // together, the E of ELF would become part of \x7f.
    Write(program.filePath(QStringLiteral("snapholme32")), "\x7f"
                                                           "ELF the program");
    Write(program.filePath(QStringLiteral("Snapholme.Ini")), "[Program Options]\nsecret=1\n");
    Write(program.filePath(QStringLiteral("more.html")), "<p>more help</p>");
    Write(program.filePath(QStringLiteral("notes")), "no help");
    const QString helpFile = program.filePath(QStringLiteral("SNAPHOLME.HLP"));
    Write(helpFile, "<html><body><h1>Help</h1></body></html>");

    THelpSystem help;
    help.ShowContents(helpFile);
    THelpBrowser* browser = help.Window()->Browser();
    const QUrl contents = browser->source();
    // The same files are named in several ways: bare, with ./, by leaving the folder and coming
    // back, as a full path and as a file URL. The refusal must therefore depend on the file
    // reached and not on the spelling.
    for (const QString& link :
         {QStringLiteral("snapholme32"), QStringLiteral("Snapholme.Ini"),
          QStringLiteral("./snapholme32"), QStringLiteral("notes"),
          QStringLiteral("../") + QFileInfo(program.path()).fileName() +
              QStringLiteral("/Snapholme.Ini"),
          program.filePath(QStringLiteral("Snapholme.Ini")), QStringLiteral("/etc/passwd"),
          QUrl::fromLocalFile(program.filePath(QStringLiteral("snapholme32"))).toString(),
          QStringLiteral("file:///etc/passwd")}) {
        SCOPED_TRACE(link.toStdString());
        // New for each link, so that the count of one warning below belongs to this click alone.
        TToolkitWarnings warnings;
        emit browser->anchorClicked(QUrl(link));
        EXPECT_EQ(browser->source(), contents);
        EXPECT_TRUE(browser->toPlainText().contains("Help"));
        EXPECT_TRUE(help.Window()->StatusText().contains("not opened"));
        ASSERT_EQ(warnings.texts.size(), 1);
        EXPECT_TRUE(warnings.texts.at(0).contains("not opened"));
        for (const int type : {int(QTextDocument::HtmlResource), int(QTextDocument::ImageResource)})
            EXPECT_TRUE(browser->loadResource(type, QUrl(link)).toByteArray().isEmpty());
    }
    emit browser->anchorClicked(QUrl(QStringLiteral("more.html")));
    EXPECT_TRUE(browser->toPlainText().contains("more help"));
}

TEST_F(HelpTest, F1OpensTheTopicOfTheFocusedWindowOrOfItsNearestContext)
{
    help.SetHelpFileProvider([this] { return helpFile; });
    QDialog dialog;
    // plain gets no context of its own, so F1 in it must climb to the dialog's 70, while marked
    // answers with its own 1230.
    snap::SetHelpContext(&dialog, 70);
    auto* plain = new QLineEdit(&dialog);
    auto* marked = new QLineEdit(&dialog);
    snap::SetHelpContext(marked, 1230);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_F1);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(Fragment(), "ctx70");
    EXPECT_TRUE(plain->text().isEmpty());

    // The help window that F1 opened may have taken the activation, and the next key press has to
    // come from the dialog again.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    marked->setFocus();
    QTest::keyClick(marked, Qt::Key_F1);
    EXPECT_EQ(Fragment(), "ctx1230");

    // A window without a context gets the contents.
    QWidget bare;
    bare.show();
    bare.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bare));
    QTest::keyClick(&bare, Qt::Key_F1);
    EXPECT_TRUE(Fragment().isEmpty());
}

TEST_F(HelpTest, HelpOpenedFromAModalDialogIsNotBlockedByIt)
{
    help.ShowContents(helpFile);
    EXPECT_EQ(Window()->windowModality(), Qt::NonModal);

    QDialog dialog;
    // An application-modal dialog blocks input to the program's other windows. The help therefore
    // has to become modal itself, which puts it in front of the dialog in Qt's order of modal
    // windows.
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    help.ShowContext(helpFile, 70);
    EXPECT_EQ(Window()->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), Window());

    Window()->close();
    dialog.close();
    help.ShowContents(helpFile);
    EXPECT_EQ(Window()->windowModality(), Qt::NonModal);
}

} // namespace

// Pictures and style sheets the help file names outside its folder stay unread, however they are
// named: Qt's rich text would otherwise read the file itself once the browser gives nothing back.
TEST(HelpSafetyTest, PicturesAndStylesOutsideTheHelpFolderAreNotShown)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("help")));
    const QString folder = root.filePath(QStringLiteral("help"));
    // One plain colour per picture lets the drawn page be judged by counting pixels: blue for the
    // picture that may be shown, red for what may not. PNG keeps the colours exact.
    const auto picture = [](QColor colour) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    };
    const QString outside = root.filePath(QStringLiteral("x.png"));
    ASSERT_TRUE(picture(Qt::red).save(outside));
    ASSERT_TRUE(picture(Qt::blue).save(folder + QStringLiteral("/inside.png")));
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.png")));
    // A file of the folder that is no picture must not send Qt looking for one elsewhere.
    Write(folder + QStringLiteral("/notes.txt"), "not a picture");
    // Qt's last resort looks for a picture by its bare name in the current folder.
    ASSERT_TRUE(picture(Qt::red).save(root.filePath(QStringLiteral("notes.txt")), "PNG"));
    // Restores the current folder at the end of the test. before is initialised ahead of the
    // constructor's body, so it holds the old folder, not path. Declared after root, the object is
    // destroyed first, so the program has left the temporary folder by the time that is deleted.
    struct TCurrentFolder {
        explicit TCurrentFolder(const QString& path) { QDir::setCurrent(path); }
        ~TCurrentFolder() { QDir::setCurrent(before); }
        QString before = QDir::currentPath();
    } current(root.path());

    const QString helpFile = folder + QStringLiteral("/SNAPHOLME.HLP");
    // If this sheet were read, the paragraphs would get a red background and the red count would
    // rise.
    Write(root.filePath(QStringLiteral("x.css")), "p { background-color: #ff0000; }");
    Write(helpFile, QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" "
                                   "href=\"../x.css\"></head><body><p><img src=\"inside.png\"></p>"
                                   "<p><img src=\"../x.png\"></p><p><img src=\"%1\"></p>"
                                   "<p><img src=\"link.png\"></p><p><img src=\"notes.txt\"></p>"
                                   "</body></html>")
                        .arg(QUrl::fromLocalFile(outside).toString())
                        .toUtf8());
    THelpSystem help;
    help.ShowContents(helpFile);
    QTextDocument* doc = help.Window()->Browser()->document();
    // A fixed width makes the layout, and with it the height read below, independent of the
    // window. The 1 added makes up for the fraction that int cuts off.
    doc->setTextWidth(400);
    QImage shown(400, int(doc->size().height()) + 1, QImage::Format_RGB32);
    shown.fill(Qt::white);
    {
        // The block around the painter ends it before the pixels are read.
        QPainter painter(&shown);
        doc->drawContents(&painter);
    }
    int red = 0;
    int blue = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            red += shown.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
            blue += shown.pixel(x, y) == qRgb(0, 0, 255) ? 1 : 0;
        }
    EXPECT_EQ(blue, 40 * 40); // the picture of the folder is shown
    EXPECT_EQ(red, 0);        // none from outside
}
