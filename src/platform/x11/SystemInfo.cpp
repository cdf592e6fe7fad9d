/*
 * Reports the kernel version, processor type and memory state of a Linux machine. Version asks
 * uname and passes its strings to ParseRelease and ProcessorType; Memory reads the meminfo file
 * and leaves the rest to ParseMemInfo. The parsers are static and work on plain bytes, so they
 * need no live system. Text they cannot use yields zeros or default facts rather than an error.
 */
#include "platform/x11/SystemInfo.h"

#include <QFile>
#include <QList>
#include <limits>
#include <sys/utsname.h>

namespace snap {

namespace {

// A decimal count of at most 19 digits; false for anything else.
bool ParseCount(const QByteArray& digits, std::uint64_t& value)
{
    // Nineteen nines still fit into 64 bits, so the sum below cannot overflow.
    if (digits.isEmpty() || digits.size() > 19)
        return false;
    value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    }
    return true;
}

} // namespace

TLinuxSystemInfo::TLinuxSystemInfo(QString memInfoPath) : memInfoPath_(std::move(memInfoPath)) {}

void TLinuxSystemInfo::ParseRelease(const QByteArray& release, std::uint32_t& major,
                                    std::uint32_t& minor)
{
    // Set first, so each early way out leaves zeros for what was not read. "6.1.0" gives 6, steps
    // over the dot, gives 1 and stops at the next dot; "6-rc1" gives 6 and 0.
    major = minor = 0;
    // Leading digits of text from position at; at moves past them.
    auto number = [&](qsizetype& at, std::uint64_t& value) {
        const qsizetype start = at;
        while (at < release.size() && release[at] >= '0' && release[at] <= '9')
            ++at;
        return ParseCount(release.mid(start, at - start), value) && value <= 0xffffffffu;
    };
    qsizetype at = 0;
    std::uint64_t first = 0, second = 0;
    if (!number(at, first))
        return;
    major = static_cast<std::uint32_t>(first);
    if (at < release.size() && release[at] == '.' && number(++at, second))
        minor = static_cast<std::uint32_t>(second);
}

std::uint32_t TLinuxSystemInfo::ProcessorType(const QByteArray& machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return 8664;
    // The length is tested before the characters are indexed. "i686" gives 6 * 100 + 86 = 686.
    if (machine.size() == 4 && machine[0] == 'i' && machine.endsWith("86") && machine[1] >= '3' &&
        machine[1] <= '6')
        return static_cast<std::uint32_t>((machine[1] - '0') * 100 + 86);
    return 0;
}

TSystemFacts TLinuxSystemInfo::ParseMemInfo(const QByteArray& text)
{
    std::uint64_t total = 0, available = 0, swapFree = 0;
    bool haveTotal = false, haveAvailable = false, haveSwap = false;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        // simplified() folds the padding, so "   16384 kB" splits into the number and its unit. A
        // number without a unit is accepted as well.
        QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        std::uint64_t kb = 0;
        if (words.isEmpty() || !ParseCount(words.first(), kb))
            continue;
        if (words.size() > 1 && words[1] != "kB")
            continue;
        // With each value at most 1/2048 of the range, two of them added and multiplied by 1024
        // still fit.
        if (kb > std::numeric_limits<std::uint64_t>::max() / 2048)
            continue; // would not survive the sums below
        if (name == "MemTotal") {
            total = kb;
            haveTotal = true;
        } else if (name == "MemAvailable") {
            available = kb;
            haveAvailable = true;
        } else if (name == "SwapFree") {
            swapFree = kb;
            haveSwap = true;
        }
    }
    TSystemFacts facts;
    // A zero total would be divided by below.
    if (!haveTotal || total == 0)
        return facts;
    // A missing MemAvailable counts as nothing free, giving a load of 100; one above the total is
    // capped to it, giving 0.
    if (!haveAvailable || available > total)
        available = haveAvailable ? total : 0;
    if (!haveSwap)
        swapFree = 0;
    // From kB to bytes. The load is a whole percentage, rounded down: 16000 in total with 4000
    // available gives 75.
    facts.TotalPhys = total * 1024;
    facts.AvailPageFile = (available + swapFree) * 1024;
    facts.MemoryLoad = static_cast<std::uint32_t>(100 * (total - available) / total);
    return facts;
}

TSystemFacts TLinuxSystemInfo::Version()
{
    TSystemFacts facts;
    facts.PlatformId = PlatformLinux;
    facts.PlatformName = QStringLiteral("Linux");
    utsname name{};
    // If uname fails, the platform fields set above are still returned.
    if (uname(&name) == 0) {
        ParseRelease(QByteArray(name.release), facts.MajorVersion, facts.MinorVersion);
        facts.ProcessorType = ProcessorType(QByteArray(name.machine));
    }
    return facts;
}

TSystemFacts TLinuxSystemInfo::Memory()
{
    QFile file(memInfoPath_);
    if (!file.open(QIODevice::ReadOnly))
        return TSystemFacts();
    // The real file is a few kilobytes; a bound keeps an odd one from costing memory.
    return ParseMemInfo(file.read(1 << 20));
}

} // namespace snap
