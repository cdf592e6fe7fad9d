// sway's hot keys without sway: which keys a configuration text gives the user, and what the
// service asks of sway (a fake IPC) and of the session bus (a private dbus-daemon): a key the
// user binds is never bound, only the program's own are taken back, and the bound command
// reaches the program through the bus.

#include "platform/wayland/SwayHotKeys.h"

#include "platform/services/BusName.h"

#include "support/PrivateBus.h"

#include "toolkit/core/Exceptions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace snap;

namespace {

struct TConfigCase {
    const char* name;
    const char* config;
    QStringList bound; // the F keys among them, lower case
};

void PrintTo(const TConfigCase& row, std::ostream* os)
{
    *os << row.name;
}

class SwayConfigTest : public ::testing::TestWithParam<TConfigCase> {};

TEST_P(SwayConfigTest, FindsTheKeysTheUserBinds)
{
    const TConfigCase& row = GetParam();
    // Included files on disk, one of them including the whole folder again.
    QTemporaryDir dir;
    QFile nine(dir.path() + "/50-keys.conf");
    QFile again(dir.path() + "/60-more.conf");
    ASSERT_TRUE(nine.open(QIODevice::WriteOnly) && again.open(QIODevice::WriteOnly));
    nine.write("bindsym F9 exec x\n");
    again.write(QStringLiteral("include %1/*.conf\n").arg(dir.path()).toUtf8());
    nine.close();
    again.close();
    const QSet<QString> keys = swaykeys::BoundKeys(
        QString::fromUtf8(row.config).replace("%DIR%", dir.path()), [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        });
    QStringList found;
    for (const QString& k : keys)
        if (QStringList{"f7", "f8", "f9", "f10"}.contains(k))
            found << k;
    found.sort();
    QStringList expected = row.bound;
    expected.sort();
    EXPECT_EQ(found, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, SwayConfigTest,
    ::testing::Values(
        TConfigCase{"none", "set $mod Mod4\nbindsym $mod+Return exec foot\n", {}},
        TConfigCase{"plain_and_with_flags",
                    "bindsym F7 exec grim\n  bindsym --to-code --release F8 exec x\n",
                    {"f7", "f8"}},
        TConfigCase{"case_of_the_name", "bindsym f10 exec x\n", {"f10"}},
        TConfigCase{"a_modifier_leaves_the_plain_key", "bindsym Shift+F7 exec x\n", {}},
        TConfigCase{"a_comment_is_no_binding", "# bindsym F7 exec x\n", {}},
        TConfigCase{"a_variable", "set $shot F8\nbindsym $shot exec grim\n", {"f8"}},
        TConfigCase{"a_block",
                    "bindsym {\n  F7 exec a\n  $mod+F8 exec b\n}\nbindsym F10 exec c\n",
                    {"f7", "f10"}},
        TConfigCase{"in_a_mode", "mode \"resize\" {\n  bindsym F9 mode default\n}\n", {"f9"}},
        TConfigCase{"a_continued_line", "bindsym \\\n  F7 exec a\n", {"f7"}},
        TConfigCase{
            "by_key_code", "bindcode 73 exec a\nbindcode --release 76 exec b\n", {"f7", "f10"}},
        TConfigCase{"through_an_include_that_includes_itself", "include %DIR%/*\n", {"f9"}}),
    [](const ::testing::TestParamInfo<TConfigCase>& row) { return std::string(row.param.name); });

TEST(SwayKeyNames, NameKeysAndChordsAsSwayDoes)
{
    EXPECT_EQ(swaykeys::KeyName(Qt::Key_F7), "F7");
    EXPECT_EQ(swaykeys::KeyName(Qt::Key_A), "a");
    EXPECT_EQ(swaykeys::KeyName(Qt::Key_Print), "Print");
    EXPECT_EQ(swaykeys::KeyName((int(Qt::Key_Semicolon) | Qt::ControlModifier | Qt::ShiftModifier)),
              "Ctrl+Shift+semicolon");
    EXPECT_EQ(swaykeys::KeyName((int(Qt::Key_F9) | Qt::AltModifier | Qt::MetaModifier)),
              "Mod1+Mod4+F9");
    EXPECT_EQ(swaykeys::KeyName(Qt::Key_VolumeUp), "");
    // The user's spelling of the same chord matches the program's.
    EXPECT_EQ(swaykeys::Normalized("Shift+Control+semicolon"),
              swaykeys::Normalized(swaykeys::KeyName(
                  (int(Qt::Key_Semicolon) | Qt::ControlModifier | Qt::ShiftModifier))));
    EXPECT_EQ(swaykeys::Normalized("Super+Alt+F9"), "mod1+mod4+f9");
}

TEST(SwayKeyNames, ChordsTheUserBindsAreFound)
{
    const QSet<QString> keys = swaykeys::BoundKeys(
        "set $mod Mod4\nbindsym $mod+Shift+F7 exec a\nbindsym Control+$mod+a exec b\n"
        "bindcode Shift+74 exec c\n",
        [](const QString&) { return QString(); });
    EXPECT_TRUE(keys.contains("mod4+shift+f7"));
    EXPECT_TRUE(keys.contains("ctrl+mod4+a"));
    EXPECT_TRUE(keys.contains("shift+f8"));
    EXPECT_FALSE(keys.contains("f7"));
}

// A sway that answers from a script: the user's configuration, and a record of the commands.
struct TFakeSway {
    QString config;
    QStringList commands;
    bool refuse = false;
    bool down = false;
    TSwayHotKeys::TRequest Request()
    {
        return [this](std::uint32_t type, const QByteArray& payload) -> QByteArray {
            if (down)
                throw Exception(QStringLiteral("sway's IPC did not answer: the socket closed"));
            if (type == swaykeys::kGetConfig)
                return QJsonDocument(QJsonObject{{"config", config}}).toJson();
            commands << QString::fromUtf8(payload);
            return refuse ? QByteArrayLiteral("[{\"success\": false, \"error\": \"no\"}]")
                          : QByteArrayLiteral("[{\"success\": true}]");
        };
    }
};

bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class SwayKeysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.Up()); }
    snaptest::TPrivateBus bus;
    TFakeSway sway;
};

TEST_F(SwayKeysTest, TheUsersKeyIsLeftAloneAndOnlyTheProgramsOwnAreTakenBack)
{
    sway.config = QStringLiteral("bindsym F8 exec grim\nbindsym Mod4+F10 exec x\n");
    {
        TSwayHotKeys keys(sway.Request(), bus.Connect(QStringLiteral("keys")));
        EXPECT_TRUE(keys.Register(0, Qt::Key_F7));
        EXPECT_FALSE(keys.Register(1, Qt::Key_F8));
        EXPECT_TRUE(keys.Refusal(1).contains(QStringLiteral("F8 is bound in sway's configuration")))
            << keys.Refusal(1).toStdString();
        EXPECT_TRUE(keys.Refusal(0).isEmpty());
        // A chord, and the user's own chord left alone.
        EXPECT_TRUE(keys.Register(2, (int(Qt::Key_F9) | Qt::ControlModifier)));
        EXPECT_FALSE(keys.Register(3, (int(Qt::Key_F10) | Qt::MetaModifier)));
        ASSERT_EQ(sway.commands.size(), 2);
        EXPECT_TRUE(sway.commands.at(0).startsWith(QStringLiteral("bindsym --no-repeat F7 exec ")));
        EXPECT_TRUE(
            sway.commands.at(1).startsWith(QStringLiteral("bindsym --no-repeat Ctrl+F9 exec ")));
    }
    // At the end only the program's own, with the flags they were bound with.
    ASSERT_EQ(sway.commands.size(), 4);
    QStringList taken = sway.commands.mid(2);
    taken.sort();
    EXPECT_EQ(taken, QStringList({"unbindsym --no-repeat Ctrl+F9", "unbindsym --no-repeat F7"}));
}

TEST_F(SwayKeysTest, WhatSwayRefusesOrCannotAnswerIsNotBound)
{
    sway.refuse = true;
    TSwayHotKeys refused(sway.Request(), bus.Connect(QStringLiteral("a")));
    EXPECT_FALSE(refused.Register(0, Qt::Key_F7));
    EXPECT_TRUE(refused.Refusal(0).startsWith(QStringLiteral("sway refused to bind F7")));
    refused.UnregisterAll();
    EXPECT_EQ(sway.commands.size(), 1); // nothing to take back

    TFakeSway gone;
    gone.down = true;
    TSwayHotKeys unknown(gone.Request(), bus.Connect(QStringLiteral("b")));
    // A configuration that cannot be read may bind anything: nothing is bound over it.
    EXPECT_FALSE(unknown.Register(0, Qt::Key_F7));
    EXPECT_FALSE(unknown.Register(1, Qt::Key_A));
}

// sway read anew drops the run-time bindings: the keys are bound again, but for one the new
// configuration binds, which is the user's from then on.
TEST_F(SwayKeysTest, AfterSwayReadsItsConfigurationAnewTheKeysAreBoundAgain)
{
    TSwayHotKeys keys(sway.Request(), bus.Connect(QStringLiteral("keys")));
    EXPECT_TRUE(keys.Register(0, Qt::Key_F7));
    EXPECT_TRUE(keys.Register(1, Qt::Key_F8));
    sway.config = QStringLiteral("bindsym F8 exec grim\n");
    sway.commands.clear();
    keys.ConfigReloaded();
    ASSERT_EQ(sway.commands.size(), 1);
    EXPECT_TRUE(sway.commands.at(0).startsWith(QStringLiteral("bindsym --no-repeat F7 ")));
    EXPECT_TRUE(keys.Refusal(1).contains(QStringLiteral("F8 is bound in sway's configuration")));
    sway.commands.clear();
    keys.UnregisterAll();
    EXPECT_EQ(sway.commands, QStringList{QStringLiteral("unbindsym --no-repeat F7")});
}

// A second instance finds the program's name held by the first and leaves the keys to it; the
// instance holding the name binds them.
TEST_F(SwayKeysTest, ASecondInstanceLeavesTheKeysToTheFirst)
{
    QDBusConnection first = bus.Connect(QStringLiteral("first"));
    ASSERT_TRUE(first.registerService(QString::fromLatin1(kBusName)));
    TSwayHotKeys own(sway.Request(), first);
    EXPECT_TRUE(own.Register(0, Qt::Key_F7));
    TSwayHotKeys second(sway.Request(), bus.Connect(QStringLiteral("second")));
    EXPECT_FALSE(second.Register(0, Qt::Key_F7));
    EXPECT_TRUE(second.Refusal(0).contains(QStringLiteral("runs already")));
    EXPECT_EQ(sway.commands.size(), 1);
}

// The bound command, run as sway runs it (sh -c, without its exec), reaches the program at its
// connection's name; a press of an index the program did not bind is ignored.
TEST_F(SwayKeysTest, TheBoundCommandCallsTheProgramOnTheBus)
{
    QDBusConnection connection = bus.Connect(QStringLiteral("program"));
    TSwayHotKeys keys(sway.Request(), connection);
    ASSERT_TRUE(keys.Register(2, Qt::Key_F9));
    QSignalSpy pressed(&keys, &IHotKeyService::HotKey);

    auto press = [&](int index, const QString& key) {
        QString command = swaykeys::BindCommand(key, index, connection.baseService());
        command.remove(0, 5); // "exec "
        auto* p = new QProcess;
        p->setProcessEnvironment(bus.Environment());
        p->start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        return p;
    };
    // Answered before the capture runs: a capture waiting for the user must not keep the bound
    // command waiting until it gives up.
    keys.Pressed(2);
    EXPECT_EQ(pressed.size(), 0);
    ASSERT_TRUE(WaitFor([&] { return pressed.size() == 1; }));
    pressed.clear();
    std::unique_ptr<QProcess> nine(press(2, QStringLiteral("F9")));
    ASSERT_TRUE(WaitFor([&] { return pressed.size() == 1; }));
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 2);
    std::unique_ptr<QProcess> other(press(0, QStringLiteral("F7")));
    ASSERT_TRUE(WaitFor([&] { return other->state() == QProcess::NotRunning; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pressed.size(), 1);
    WaitFor([&] { return nine->state() == QProcess::NotRunning; });
}

} // namespace
