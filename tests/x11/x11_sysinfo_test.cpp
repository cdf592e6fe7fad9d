// Facts for the about box from uname and /proc/meminfo.

#include "platform/x11/SystemInfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using snap::TLinuxSystemInfo;
using snap::TSystemFacts;

TEST(SystemInfo, ReleaseGivesMajorAndMinor)
{
    struct TCase {
        const char* release;
        std::uint32_t major, minor;
    };
    // A missing or non-numeric minor gives 0 and keeps the major, as in "7" and "3.x". A major
    // past 4294967295 zeroes both, so the 1 in "99999999999.1" is not kept.
    const TCase cases[] = {
        {"6.1.0-18-amd64", 6, 1},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15},
        {"4.0", 4, 0},
        {"7", 7, 0},
        {"", 0, 0},
        {"abc", 0, 0},
        {"99999999999.1", 0, 0},
        {"3.x", 3, 0},
    };
    for (const TCase& c : cases) {
        // Starting at 77 shows that both outputs are written even when nothing parses; an
        // untouched one would fail the rows expecting 0.
        std::uint32_t major = 77, minor = 77;
        TLinuxSystemInfo::ParseRelease(c.release, major, minor);
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
    }
}

TEST(SystemInfo, MachineGivesProcessorType)
{
    EXPECT_EQ(TLinuxSystemInfo::ProcessorType("x86_64"), 8664u);
    EXPECT_EQ(TLinuxSystemInfo::ProcessorType("i386"), 386u);
    EXPECT_EQ(TLinuxSystemInfo::ProcessorType("i686"), 686u);
    // The i?86 shape alone is not enough: i786 gives 0, as an unknown machine does.
    EXPECT_EQ(TLinuxSystemInfo::ProcessorType("i786"), 0u);
    EXPECT_EQ(TLinuxSystemInfo::ProcessorType("riscv64"), 0u);
}

TEST(SystemInfo, VersionNamesLinux)
{
    const TSystemFacts facts = TLinuxSystemInfo().Version();
    EXPECT_EQ(facts.PlatformId, 3u);
    EXPECT_EQ(facts.PlatformName, QStringLiteral("Linux"));
    // The major depends on the running kernel, so only zero, the result of a failed parse, is
    // ruled out.
    EXPECT_GT(facts.MajorVersion, 0u);
}

TEST(SystemInfo, MemInfoIn64BitsAndOddFilesGiveZeros)
{
    // 64 GiB of memory and 8 GiB of swap: past any 32-bit count.
    const TSystemFacts big = TLinuxSystemInfo::ParseMemInfo("MemTotal:       67108864 kB\n"
                                                            "MemFree:         1000000 kB\n"
                                                            "MemAvailable:   16777216 kB\n"
                                                            "SwapTotal:       8388608 kB\n"
                                                            "SwapFree:        8388608 kB\n");
    EXPECT_EQ(big.TotalPhys, 67108864ull * 1024);
    // Available memory plus free swap; MemFree does not enter into it.
    EXPECT_EQ(big.AvailPageFile, (16777216ull + 8388608ull) * 1024);
    // (67108864 - 16777216) / 67108864 is 75 percent in use.
    EXPECT_EQ(big.MemoryLoad, 75u);

    // The zero total would otherwise be a divisor for the load. The last count fits 64 bits in kB,
    // but times 1024 it is about 1.89e19, past the limit of about 1.84e19.
    const QByteArray odd[] = {
        "",
        "MemTotal: lots kB\n",
        "MemTotal: 0 kB\nMemAvailable: 0 kB\n",
        "MemTotal: 99999999999999999999999 kB\n",
        "\x01\x02garbage:::\n\n",
        "MemTotal: 18446744073709551 kB\n", // would overflow once in bytes
    };
    for (const QByteArray& text : odd) {
        const TSystemFacts facts = TLinuxSystemInfo::ParseMemInfo(text);
        EXPECT_EQ(facts.TotalPhys, 0u) << text.constData();
        EXPECT_EQ(facts.AvailPageFile, 0u) << text.constData();
        EXPECT_EQ(facts.MemoryLoad, 0u) << text.constData();
    }
    // More available than there is: no negative load.
    const TSystemFacts inverted =
        TLinuxSystemInfo::ParseMemInfo("MemTotal: 1000 kB\nMemAvailable: 5000 kB\n");
    EXPECT_EQ(inverted.MemoryLoad, 0u);
}

// One object is asked before and after the file exists, so a result cached from the first call
// would fail.
TEST(SystemInfo, MemoryReadsTheFileAfreshAndMissingFileGivesZeros)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("meminfo"));
    TLinuxSystemInfo info(path);
    EXPECT_EQ(info.Memory().TotalPhys, 0u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("MemTotal: 2048 kB\nMemAvailable: 1024 kB\nSwapFree: 1024 kB\n");
    // Closing flushes QFile's buffer, so the next read finds the text.
    f.close();
    const TSystemFacts facts = info.Memory();
    EXPECT_EQ(facts.TotalPhys, 2048u * 1024);
    EXPECT_EQ(facts.AvailPageFile, 2048u * 1024);
    // Swap is left out of the load: (2048 - 1024) / 2048 is 50 percent.
    EXPECT_EQ(facts.MemoryLoad, 50u);
    EXPECT_GT(TLinuxSystemInfo().Memory().TotalPhys, 0u); // the real /proc/meminfo
}
