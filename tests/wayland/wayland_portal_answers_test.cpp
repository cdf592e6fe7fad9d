// Every answer a portal can give to a screenshot request, from a portal of the test's own on
// the session's bus: the picture, a cancel, a refusal, a file that is not local, silence, and
// no portal at all. Each ends in the picture or in a clear error, never in an empty result.

#include "platform/wayland/PortalScreenshot.h"
#include "toolkit/core/Exceptions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <utime.h>

using namespace snap;

namespace {

// Plays a desktop portal on the session bus and checks what TPortalScreenshot::Take makes of each
// answer. The fixture registers the fake on a connection of its own, while the class under test
// calls it over sessionBus(), so each request and answer crosses the real bus. A test sets the
// portal's fields first and then calls Take. The fake lives in the test's own thread, so its slot
// and timer run only while events are processed there during Take.
const QString FakeService = QStringLiteral("org.snapholme.test.Portal");

// Answers Screenshot as the portal does: the request path from the caller's name and token,
// then Response on it a moment later.
class TFakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    explicit TFakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    uint code = 0;
    QString uri;
    // When set, the call still returns its request path, but no Response follows.
    bool silent = false;
    int requests = 0;

public slots:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options,
                               const QDBusMessage& message)
    {
        ++requests;
        // A caller named ":1.42" with token "t1" gets the path ending in "1_42/t1": the colon goes
        // and dots become underscores, as dots are not allowed in object paths.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The delay lets the method's reply leave before the signal. The code and uri are read
        // when the timer fires, not when the call arrives.
        if (!silent)
            QTimer::singleShot(20, this, [this, path] {
                QDBusMessage signal = QDBusMessage::createSignal(
                    path, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"));
                // The unsigned code and the map give the signal the D-Bus signature ua{sv}.
                signal << code << QVariantMap{{QStringLiteral("uri"), uri}};
                bus_.send(signal);
            });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

class PortalAnswersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService(FakeService));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots));
    }
    // The named connection outlives the fixture, so path and name are freed for the next test to
    // register again.
    void TearDown() override
    {
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        bus.unregisterService(FakeService);
    }
    QString Still(const QImage& image)
    {
        const QString path = dir.filePath(QStringLiteral("out.png"));
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Each call runs Take again, so using it in a failure message sends another request.
    QString TakeError(TPortalScreenshot& shot)
    {
        try {
            shot.Take();
        } catch (const Exception& e) {
            return e.Message;
        }
        return QStringLiteral("(no error)");
    }

    // Must stand before portal, which is built from it.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fakeportal"));
    TFakePortal portal{bus};
    QTemporaryDir dir;
};

} // namespace

TEST_F(PortalAnswersTest, ThePictureIsTheFileTheAnswerNamesWhichIsThenGone)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    // One odd pixel makes a shifted or mirrored picture fail; PNG is lossless, so exact equality
    // is fair.
    image.setPixel(5, 7, qRgb(255, 0, 128));
    const QString path = Still(image);
    portal.uri = QUrl::fromLocalFile(path).toString();
    TPortalScreenshot shot(QDBusConnection::sessionBus(), FakeService, 3000);
    EXPECT_TRUE(shot.Take() == image);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(portal.requests, 1);
}

TEST_F(PortalAnswersTest, EveryOtherAnswerIsAClearError)
{
    struct TCase {
        const char* name;
        // Codes 1 and 2 fail by themselves; with 0 the outcome depends on the uri.
        uint code;
        const char* uri;
        const char* error;
    };
    const TCase cases[] = {
        {"cancelled", 1, "", "cancelled"},
        {"refused", 2, "", "refused"},
        {"not a local file", 0, "https://example.invalid/out.png", "no local file"},
        {"no uri", 0, "", "no local file"},
        {"a file that is not there", 0, "file:///nonexistent/out.png", "Cannot read"},
    };
    for (const TCase& c : cases) {
        portal.code = c.code;
        portal.uri = QString::fromLatin1(c.uri);
        TPortalScreenshot shot(QDBusConnection::sessionBus(), FakeService, 3000);
        EXPECT_TRUE(TakeError(shot).contains(QLatin1String(c.error)))
            << c.name << ": " << TakeError(shot).toStdString();
    }
}

TEST_F(PortalAnswersTest, APictureThatDoesNotDecodeIsAnErrorAndItsFileIsStillRemoved)
{
    const QString path = dir.filePath(QStringLiteral("out.png"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A PNG signature with no valid chunk after it, so the file exists but cannot be decoded.
    f.write("\x89PNG\r\n\x1a\n truncated");
    // Closing flushes the buffered bytes before Take reads the file.
    f.close();
    portal.uri = QUrl::fromLocalFile(path).toString();
    TPortalScreenshot shot(QDBusConnection::sessionBus(), FakeService, 3000);
    EXPECT_TRUE(TakeError(shot).contains(QLatin1String("Cannot read")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PortalAnswersTest, SilenceEndsAfterTheTimeOutAndAMissingPortalAtOnce)
{
    portal.silent = true;
    TPortalScreenshot shot(QDBusConnection::sessionBus(), FakeService, 400);
    EXPECT_TRUE(TakeError(shot).contains(QLatin1String("did not answer")));

    // Nobody owns this name, so the error must differ from the one for silence.
    TPortalScreenshot none(QDBusConnection::sessionBus(),
                           QStringLiteral("org.snapholme.test.NoSuchPortal"), 3000);
    EXPECT_TRUE(TakeError(none).contains(QLatin1String("not running")))
        << TakeError(none).toStdString();
}

#include "wayland_portal_answers_test.moc"
