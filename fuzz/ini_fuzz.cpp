// A settings file of any bytes: the program's four reads, then one write. The written key must
// read back as written, every other key as before; only a value with a line break is refused,
// and a refused write leaves the file as it was. Writing back what was read changes no byte.
//
// Input: one byte choosing the section and key, one byte giving the value's length, the value
// (UTF-8), then the file.
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

const std::array<QString, 3> kSections = {
    QStringLiteral("Program Options"), QStringLiteral("program options "), QStringLiteral("Other")};
const std::array<QString, 5> kKeys = {
    QStringLiteral("Program Directory"), QStringLiteral("File Directory"),
    QStringLiteral("Delay Time"), QStringLiteral("Auto Save"), QStringLiteral("x")};
// No value holds a line break, so this default tells a missing key from any value.
const QString kMissing = QStringLiteral("\n");

QString SettingsPath()
{
    // Each write syncs to the device; a memory file system keeps that cheap.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/ini_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/ini_fuzz-XXXXXX"));
    if (!dir.isValid())
        std::abort();
    return dir.filePath(QStringLiteral("Snapholme.Ini"));
}

struct TReads {
    QStringList strings;
    std::int32_t delay = 0;
    bool autoSave = false;
    bool operator==(const TReads&) const = default;
};

TReads ReadAll(const snap::TIniFile& ini)
{
    TReads r;
    for (const QString& section : kSections)
        for (const QString& key : kKeys)
            r.strings.append(ini.ReadString(section, key, kMissing));
    // The program's own four reads, with its defaults.
    r.strings.append(ini.ReadString(kSections[0], kKeys[0], QStringLiteral("c")));
    r.strings.append(ini.ReadString(kSections[0], kKeys[1], QStringLiteral("c/i")));
    r.delay = ini.ReadInteger(kSections[0], kKeys[2], 800);
    r.autoSave = ini.ReadBool(kSections[0], kKeys[3], true);
    return r;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int choice = data[0];
    const size_t valueLength = std::min<size_t>(data[1], size - 2);
    const QString value =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 2, qsizetype(valueLength));
    const QByteArray file(reinterpret_cast<const char*>(data) + 2 + valueLength,
                          qsizetype(size - 2 - valueLength));

    const QString path = SettingsPath();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size())
            std::abort();
    }
    snap::TIniFile ini(path);
    const TReads before = ReadAll(ini);

    // Whatever a key reads as, written back, leaves every byte where it was.
    const size_t s = size_t(choice) % kSections.size();
    const size_t k = size_t(choice) / kSections.size() % kKeys.size();
    const QString held = before.strings.at(qsizetype(s * kKeys.size() + k));
    if (held != kMissing) {
        ini.WriteString(kSections[s], kKeys[k], held);
        if (Contents(path) != file)
            std::abort();
    }

    try {
        ini.WriteString(kSections[s], kKeys[k], value);
    } catch (const snap::EIniFileException&) {
        // Refused: nothing may have changed, and only a line break is a reason to refuse.
        if (Contents(path) != file || !(ReadAll(ini) == before))
            std::abort();
        if (!value.contains(u'\n') && !value.contains(u'\r'))
            std::abort();
        return 0;
    }
    if (value.contains(u'\n') || value.contains(u'\r'))
        std::abort(); // such a value must be refused

    // The section names differ only in case and blanks, so they stand for one section.
    TReads expected = before;
    const bool same = s < 2;
    for (size_t i = 0; i < kSections.size(); ++i)
        if (i == s || (same && i < 2))
            expected.strings[qsizetype(i * kKeys.size() + k)] = value;
    const TReads after = ReadAll(ini);
    for (qsizetype i = 0; i < expected.strings.size() - 2; ++i)
        if (after.strings[i] != expected.strings[i])
            std::abort();
    // The program's own reads of the keys not written stay as they were.
    if (!(s < 2 && k == 0) && after.strings.at(15) != before.strings.at(15))
        std::abort();
    if (!(s < 2 && k == 1) && after.strings.at(16) != before.strings.at(16))
        std::abort();
    if (!(s < 2 && k == 2) && after.delay != before.delay)
        std::abort();
    if (!(s < 2 && k == 3) && after.autoSave != before.autoSave)
        std::abort();
    return 0;
}
