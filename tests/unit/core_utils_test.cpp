// Path parts, checked arithmetic, integer conversion and atomic file writes.

#include "support/TestSupport.h"
#include "toolkit/core/Bands.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"
#include "toolkit/core/PathParts.h"
#include "toolkit/core/SafeMath.h"
#include "toolkit/core/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace snap;

namespace {

// A file that cannot be opened yields a marker text, so a comparison with expected contents fails
// visibly and a missing file is not mistaken for an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Writes with plain QFile, so the starting state of a test does not depend on the atomic writer
// being tested. A failed ASSERT here returns from this helper only; the calling test records the
// failure and runs on.
void WriteRaw(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// Hidden and system entries are listed too, because a leftover dot-named temporary file would
// otherwise go unnoticed. Sorting by name lets the result be compared with a literal list.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(Bands, EveryIndexOnceAndSmallWorkStaysOnTheCallingThread)
{
    struct TCase {
        int count;
        qint64 bytes;
        bool oneBand;
    };
    // Both conditions for splitting are covered. With 0 or 1 items there is nothing to divide,
    // however many bytes are given; 1000 items at one byte below kBandBytes are too little work.
    // The two rows in between have enough of both and must be split.
    for (const TCase c : {TCase{0, kBandBytes * 64, true}, TCase{1, kBandBytes * 64, true},
                          TCase{7, kBandBytes * 64, false}, TCase{1000, kBandBytes * 64, false},
                          TCase{1000, kBandBytes - 1, true}}) {
        SCOPED_TRACE(c.count);
        // One counter per index. Counting the entries that equal 1 afterwards catches an index
        // that was skipped as well as one handed out twice.
        std::vector<int> seen(std::size_t(c.count), 0);
        std::mutex mutex;
        int calls = 0;
        bool otherThread = false;
        const auto caller = std::this_thread::get_id();
        ForEachBand(c.count, c.bytes, [&](int begin, int end) {
            // Bands may run on several threads at once, and calls, otherThread and seen are all
            // shared between them.
            std::lock_guard lock(mutex);
            ++calls;
            otherThread = otherThread || std::this_thread::get_id() != caller;
            for (int i = begin; i < end; ++i)
                ++seen[std::size_t(i)];
        });
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), c.count);
        if (c.oneBand) {
            // With no items the callback must not be called at all, not even with an empty range.
            EXPECT_EQ(calls, c.count ? 1 : 0);
            EXPECT_FALSE(otherThread);
        } else if (QThread::idealThreadCount() > 1) {
            // Checked only where more than one thread is available; on a single-core machine one
            // band is a valid outcome.
            EXPECT_GT(calls, 1);
        }
    }
}

TEST(Bands, AFailingBandIsRaisedOnlyAfterEveryBandHasEnded)
{
    std::atomic<int> running{0}, ended{0};
    int bands = 0;
    EXPECT_THROW(ForEachBand(64, kBandBytes * 64,
                             [&](int begin, int) {
                                 ++running;
                                 // The band that starts at index 0 is the one that throws, however
                                 // many bands the work is cut into. It takes itself out of running
                                 // first, so a nonzero count later can only come from the others.
                                 if (begin == 0) {
                                     --running;
                                     throw Exception(QStringLiteral("band"));
                                 }
                                 // Keeps the other bands busy well after the first has thrown, so
                                 // a call that raised the error at once would return while running
                                 // is still above zero.
                                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                 --running;
                                 ++ended;
                             }),
                 Exception);
    bands = ended.load();
    EXPECT_EQ(running.load(), 0) << "a band still ran after the failure was raised";
    // Longer than the 20 ms a band sleeps: one still going when the call returned would finish in
    // this time and push ended past the saved count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ended.load(), bands) << "a band ran after the call returned";
}

TEST(PathParts, SplitsAtLastSlashOnly)
{
    struct Row {
        const char* path;
        const char* name;
        const char* folder;
        const char* ext;
    };
    // In each row folder and name joined give the path again, the folder keeping its closing
    // slash. The extension runs from the last dot of the name and includes it, so the dot in
    // "a.b/" does not count, while ".hidden" is all extension.
    const Row rows[] = {
        {"/home/u/capture/Capture 1", "Capture 1", "/home/u/capture/", ""},
        {"/home/u/a.b/pic.bmp", "pic.bmp", "/home/u/a.b/", ".bmp"},
        {"/home/u/a.b/pic", "pic", "/home/u/a.b/", ""},
        {"pic.tar.gz", "pic.tar.gz", "", ".gz"},
        {"Capture 3", "Capture 3", "", ""},
        {"/folder/", "", "/folder/", ""},
        {"/", "", "/", ""},
        {"", "", "", ""},
        {"name.", "name.", "", "."},
        {"/home/.hidden", ".hidden", "/home/", ".hidden"},
        // Windows separators are ordinary characters here.
        {"c:\\capture\\x.ico", "c:\\capture\\x.ico", "", ".ico"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const QString path = QString::fromUtf8(r.path);
        EXPECT_EQ(ExtractFileName(path), QString::fromUtf8(r.name));
        EXPECT_EQ(ExtractFilePath(path), QString::fromUtf8(r.folder));
        EXPECT_EQ(ExtractFileExt(path), QString::fromUtf8(r.ext));
    }
}

TEST(SafeMath, ResultsAndOverflows)
{
    using Op = std::function<std::int32_t(std::int32_t, std::int32_t)>;
    struct Row {
        const char* name;
        Op op;
        std::int32_t a, b;
        bool overflows;
        // Not looked at when overflows is set; those rows carry 0 as a filler.
        std::int32_t result;
    };
    const Op add = CheckedAdd, sub = CheckedSub, mul = CheckedMul;
    // The products sit on either side of the limit: 46341 * 46340 is 2147441940 and still fits,
    // 46341 * 46341 is 2147488281 and does not. Negating INT_MIN, by subtraction from 0 or by
    // multiplying with -1, gives 2147483648, one more than INT_MAX.
    const Row rows[] = {
        {"add", add, 2, 3, false, 5},
        {"add to max", add, INT_MAX - 1, 1, false, INT_MAX},
        {"add past max", add, INT_MAX, 1, true, 0},
        {"add past min", add, INT_MIN, -1, true, 0},
        {"sub to min", sub, INT_MIN + 1, 1, false, INT_MIN},
        {"sub past min", sub, INT_MIN, 1, true, 0},
        {"sub past max", sub, 0, INT_MIN, true, 0},
        {"mul", mul, -46341, 46340, false, -2147441940},
        {"mul past max", mul, 46341, 46341, true, 0},
        {"mul min by -1", mul, INT_MIN, -1, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.overflows) {
            EXPECT_EQ(r.op(r.a, r.b), r.result);
            continue;
        }
        try {
            r.op(r.a, r.b);
            ADD_FAILURE() << "no overflow raised";
        } catch (const EIntOverflow& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Integer overflow"));
        }
    }
}

TEST(StrToInt, AcceptedForms)
{
    struct Row {
        const char* text;
        std::int32_t value;
    };
    // Leading blanks or tabs, then one optional sign, then decimal digits or $ with hex digits of
    // either case: $1F4 is 256 + 240 + 4 = 500. The sign counts in the range check, so -$80000000
    // is INT_MIN. Leading zeros do not use up the range.
    const Row rows[] = {
        {"0", 0},
        {"800", 800},
        {"  12", 12},
        {"\t\t-5", -5},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"$1F4", 500},
        {"$1f4", 500},
        {"-$10", -16},
        {"+$A", 10},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"$7FFFFFFF", INT_MAX},
        {"-$80000000", INT_MIN},
        {"000000000000000000000000042", 42},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // No row expects -99, so a conversion that reports success without storing a value is
        // caught.
        std::int32_t v = -99;
        EXPECT_TRUE(TryStrToInt(QString::fromUtf8(r.text), v));
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(StrToInt(QString::fromUtf8(r.text)), r.value);
    }
}

TEST(StrToInt, RejectedFormsKeepValueAndRaiseConvertError)
{
    // Blanks are allowed in front but not behind, and a sign must come before the $. Hex values
    // above $7FFFFFFF are refused rather than wrapped to negative numbers, so $FFFFFFFF is not -1.
    const char* rows[] = {
        "",
        " ",
        "+",
        "-",
        "$",
        "-$",
        "$-5",
        "abc",
        "12 ",
        "1 2",
        "12abc",
        "0x10",
        "1.5",
        "1e3",
        "--1",
        "+-1",
        "$G",
        "2147483648",
        "-2147483649",
        "$80000000",
        "$FFFFFFFF",
        "99999999999999999999",
        "\xEF\xBC\x91\xEF\xBC\x92", // fullwidth digits
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        const QString s = QString::fromUtf8(text);
        std::int32_t v = -99;
        EXPECT_FALSE(TryStrToInt(s, v));
        // A failed conversion must leave the caller's variable alone, so a default set beforehand
        // survives.
        EXPECT_EQ(v, -99);
        try {
            StrToInt(s);
            ADD_FAILURE() << "no error raised";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, QStringLiteral("'%1' is not a valid integer value").arg(s));
        }
    }
}

// Gives each test its own temporary folder and a path in it where no file exists yet.
class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("settings.ini"));
    }
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(AtomicWrite, CreatesAndReplacesKeepingPermissions)
{
    EXPECT_TRUE(TryWriteFileAtomic(path_, "first"));
    EXPECT_EQ(ReadAll(path_), "first");

    // Mode 0640 differs from what a new file gets under the common umask 022, so finding it after
    // the second write shows that the mode was carried over from the replaced file.
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path_, perms));
    // The explicit length of 12 (6 + 1 + 5) keeps the NUL and what follows it; taken as a C string
    // the data would end after "second".
    EXPECT_TRUE(TryWriteFileAtomic(path_, QByteArray("second\0bytes", 12)));
    EXPECT_EQ(ReadAll(path_), QByteArray("second\0bytes", 12));
    // Owner, group and others; the "user" bits only echo the owner's for the current user.
    EXPECT_EQ(QFileInfo(path_).permissions() & 0x7077, perms);
    EXPECT_EQ(Entries(dir_.path()), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(AtomicWrite, WritesThroughSymlinkToItsTarget)
{
    const QString target = dir_.filePath(QStringLiteral("real.ini"));
    WriteRaw(target, "old");
    ASSERT_TRUE(QFile::link(target, path_));
    EXPECT_TRUE(TryWriteFileAtomic(path_, "new"));
    // Renaming a new file onto path_ itself would have put a regular file in place of the link and
    // left real.ini old.
    EXPECT_TRUE(QFileInfo(path_).isSymLink());
    EXPECT_EQ(ReadAll(target), "new");
}

TEST_F(AtomicWrite, ImmutableFileIsLeftExactlyAsItWas)
{
    WriteRaw(path_, "keep me");
    // Has to come after WriteRaw, which could not write the file once it is immutable.
    snaptest::TImmutableFile lock(path_);
    if (!lock.ok())
        GTEST_SKIP() << lock.why().toStdString();
    EXPECT_FALSE(TryWriteFileAtomic(path_, "lost"));
    EXPECT_EQ(ReadAll(path_), "keep me");
    EXPECT_EQ(Entries(dir_.path()), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(AtomicWrite, FolderRefusingTheTemporaryFileFails)
{
    const QString sub = dir_.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString path = sub + QStringLiteral("/settings.ini");
    WriteRaw(path, "keep me");
    // Here the folder is locked, not the file: replacing settings.ini and creating new.ini both
    // need a new entry in it, so both must fail.
    snaptest::TImmutableFile lock(sub);
    if (!lock.ok())
        GTEST_SKIP() << lock.why().toStdString();
    EXPECT_FALSE(TryWriteFileAtomic(path, "lost"));
    EXPECT_FALSE(TryWriteFileAtomic(sub + QStringLiteral("/new.ini"), "x"));
    EXPECT_EQ(ReadAll(path), "keep me");
    EXPECT_EQ(Entries(sub), QStringList{QStringLiteral("settings.ini")});
}

TEST_F(AtomicWrite, MissingFolderOrFolderInTheWayFails)
{
    const QString missing = dir_.filePath(QStringLiteral("nowhere/settings.ini"));
    EXPECT_FALSE(TryWriteFileAtomic(missing, "x"));
    // The writer must not create missing parent folders on its own.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("nowhere"))));

    ASSERT_TRUE(QDir().mkdir(path_));
    EXPECT_FALSE(TryWriteFileAtomic(path_, "x"));
    EXPECT_TRUE(QFileInfo(path_).isDir());

    try {
        WriteFileAtomic(missing, "x");
        ADD_FAILURE() << "no error raised";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot create file ") + missing);
    }
}

// On a real file system that has run out of space, small payloads are the ones the page cache
// accepts at first and only the device refuses; big ones fail at once; a payload bigger than
// what is left gets a short write. Whatever the case the old file stays, no temporary file is
// left behind, and the failure is reported.
TEST(AtomicWriteFullDisk, FailureLeavesTheOldFileAndNothingElse)
{
    struct Row {
        const char* name;
        qsizetype payload;
        qint64 leave;
        bool old;
        // Rows that give no size get a 256 KiB disk; only the last one sets its own, 14 MiB, to
        // have room for its 11 MiB payload once the filler is gone.
        qint64 disk = 256 * 1024;
    };
    const Row rows[] = {
        {"settings-sized, none left", 30, 0, true},
        {"icon-sized, none left, new file", 3 * 1024, 0, false},
        {"icon-sized, none left, over an old file", 3 * 1024, 0, true},
        {"picture-sized, none left", 120 * 1024, 0, true},
        {"picture-sized, a short write", 120 * 1024, 16 * 1024, true},
        // Several write-back slices: the first ones go through and are handed to the device.
        {"capture-sized, full midway", 11 << 20, 6 << 20, true, 14 << 20},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        snaptest::TSmallDisk disk(r.disk);
        if (!disk.ok())
            GTEST_SKIP() << disk.why().toStdString();
        const QString path = disk.filePath(QStringLiteral("file.bin"));
        const QByteArray before = "old contents\r\n[Other]\r\nx=1\r\n";
        if (r.old)
            WriteRaw(path, before);
        // Filled after the old file is in place, so that file is complete and only the write under
        // test meets the shortage.
        ASSERT_TRUE(disk.Fill(r.leave));
        const QByteArray data(r.payload, 'p');
        EXPECT_FALSE(TryWriteFileAtomic(path, data));
        QStringList expected{QStringLiteral(".fill")};
        if (r.old) {
            EXPECT_EQ(ReadAll(path), before);
            expected << QStringLiteral("file.bin");
        } else {
            EXPECT_FALSE(QFileInfo::exists(path));
        }
        EXPECT_EQ(Entries(disk.path()), expected);
        try {
            // The raising variant runs on the same full disk, so the failed attempt before it must
            // not have changed the outcome.
            WriteFileAtomic(path, data);
            ADD_FAILURE() << "no error raised";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Cannot create file ") + path);
        }
        // With room again the same write goes through.
        disk.Free();
        EXPECT_TRUE(TryWriteFileAtomic(path, data));
        EXPECT_EQ(ReadAll(path), data);
    }
}

// Pieces as an encoder hands them out: the file appears only at Commit; a writer dropped
// without one, or failing midway on a full disk, leaves the old file and nothing else.
TEST(AtomicWriteFullDisk, PiecesAppearOnlyAtCommitAndAFailureMidwayLeavesNothing)
{
    snaptest::TSmallDisk disk(12 << 20);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    const QString path = disk.filePath(QStringLiteral("capture.bmp"));
    const QByteArray before = "BM the picture saved before";
    WriteRaw(path, before);
    QByteArray piece(1 << 20, 'p');
    {
        TAtomicFileWriter writer(path);
        for (int i = 0; i < 9; ++i) {
            // Numbers each piece in its first byte, so that pieces lost or out of order would show
            // in a comparison of contents.
            piece[0] = char(i);
            ASSERT_TRUE(writer.Write(piece.constData(), piece.size()));
        }
        // All 9 MiB are written by now, yet the path must still show the old picture. The block
        // then ends without Commit, which drops the writer.
        EXPECT_EQ(ReadAll(path), before);
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Entries(disk.path()), QStringList{QStringLiteral("capture.bmp")});

    ASSERT_TRUE(disk.Fill(5 << 20));
    {
        TAtomicFileWriter writer(path);
        int accepted = 0;
        while (accepted < 9 && writer.Write(piece.constData(), piece.size()))
            ++accepted;
        // With 5 MiB left, at least four 1 MiB pieces should fit, leaving a margin for the file
        // system's own needs. Staying below 9 proves that the loop ended on a refused write.
        EXPECT_GE(accepted, 4);
        EXPECT_LT(accepted, 9);
        EXPECT_FALSE(writer.Ok());
        // A failure is final for the writer: even a single byte is refused afterwards, and Commit
        // cannot publish the part already written.
        EXPECT_FALSE(writer.Write("x", 1));
        EXPECT_FALSE(writer.Commit());
        // Removed at the failure, not only when the writer goes.
        EXPECT_EQ(Entries(disk.path()),
                  (QStringList{QStringLiteral(".fill"), QStringLiteral("capture.bmp")}));
    }
    EXPECT_EQ(ReadAll(path), before);

    disk.Free();
    TAtomicFileWriter writer(path);
    QByteArray expected;
    for (int i = 0; i < 9; ++i) {
        piece[0] = char(i);
        expected += piece;
        ASSERT_TRUE(writer.Write(piece.constData(), piece.size()));
    }
    ASSERT_TRUE(writer.Commit());
    // A writer commits once; a second call reports failure and must not disturb the file now in
    // place.
    EXPECT_FALSE(writer.Commit());
    // Compared inside EXPECT_TRUE, so a mismatch does not print two 9 MiB arrays.
    EXPECT_TRUE(ReadAll(path) == expected);
    EXPECT_EQ(Entries(disk.path()), QStringList{QStringLiteral("capture.bmp")});
}
