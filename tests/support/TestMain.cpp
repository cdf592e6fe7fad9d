// GoogleTest main with a QApplication on the platform the test program was built for.
//
// With SNAP_STRICT_SKIPS=1 (scripts/test.sh sets it) a skipped test fails the program unless the
// list of expected skips names it: tests/expected-skips.txt, or the file SNAP_EXPECTED_SKIPS
// names (for copies of the test programs run away from the source tree).

#include "toolkit/toolbars/Registry.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

struct TSkipped {
    std::string name; // Suite.Test
    std::string why;
};

// Every skipped test with the message it gave.
class TSkipRecorder : public testing::EmptyTestEventListener {
public:
    std::vector<TSkipped> skipped;

    void OnTestEnd(const testing::TestInfo& info) override
    {
        const testing::TestResult& result = *info.result();
        if (!result.Skipped())
            return;
        std::string why;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped())
                why += result.GetTestPartResult(i).message();
        skipped.push_back({std::string(info.test_suite_name()) + "." + info.name(), why});
    }
};

// The list: one NAME<TAB>REASON a line, NAME being Suite.Test with * and ? as wildcards; '#'
// starts a comment. Lines after "[not root]" count only when the tests run as another user.
// Returns false, with the reason in error, when the list cannot be read or a line is not of
// that form.
bool ReadExpectedSkips(const QString& path, std::vector<QRegularExpression>& patterns,
                       std::string& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read the list of expected skips " + path.toStdString();
        return false;
    }
    const bool root = ::geteuid() == 0;
    bool inForce = true;
    int number = 0;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line == QLatin1String("[not root]")) {
            inForce = !root;
            continue;
        }
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0 || line.mid(tab + 1).trimmed().isEmpty()) {
            error = path.toStdString() + ":" + std::to_string(number) +
                    ": expected NAME<TAB>REASON, the reason saying why the test may skip";
            return false;
        }
        if (inForce) {
            // Test names hold '/' (Files/Suite.Test/0): a plain glob, not a path's.
            QString glob = QRegularExpression::escape(line.left(tab).trimmed());
            glob.replace(QLatin1String("\\*"), QLatin1String(".*"));
            glob.replace(QLatin1String("\\?"), QLatin1String("."));
            patterns.emplace_back(QRegularExpression::anchoredPattern(glob));
        }
    }
    return true;
}

// Fails the run for every skip the list does not expect.
int CheckSkips(const std::vector<TSkipped>& skipped)
{
    const QString path = qEnvironmentVariableIsSet("SNAP_EXPECTED_SKIPS")
                             ? qEnvironmentVariable("SNAP_EXPECTED_SKIPS")
                             : QStringLiteral(SNAP_SOURCE_DIR "/tests/expected-skips.txt");
    std::vector<QRegularExpression> patterns;
    std::string error;
    if (!ReadExpectedSkips(path, patterns, error)) {
        std::printf("[  FAILED  ] %s\n", error.c_str());
        return 1;
    }
    int unexpected = 0;
    for (const TSkipped& s : skipped) {
        const QString name = QString::fromStdString(s.name);
        const bool listed =
            std::any_of(patterns.begin(), patterns.end(),
                        [&](const QRegularExpression& p) { return p.match(name).hasMatch(); });
        if (listed)
            continue;
        ++unexpected;
        std::printf("[  FAILED  ] %s skipped (%s), and %s does not expect it\n", s.name.c_str(),
                    s.why.c_str(), path.toUtf8().constData());
    }
    return unexpected ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", SNAP_TEST_PLATFORM_NAME);
    QApplication app(argc, argv);
    // Toolbar places go to a store of the test program's own, never the user's.
    QTemporaryDir store;
    snap::TRegistry::SetFileName(store.path() + "/Registry.ini");
    auto* recorder = new TSkipRecorder; // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(recorder);
    int status = RUN_ALL_TESTS();
    if (qEnvironmentVariable("SNAP_STRICT_SKIPS") == QLatin1String("1") &&
        CheckSkips(recorder->skipped))
        status = 1;
    return status;
}
