#pragma once

#include "platform/services/PlatformServices.h"

#include <QByteArray>

namespace snap {

// Version and processor from uname, memory from /proc/meminfo.
class TLinuxSystemInfo : public ISystemInfo {
public:
    static constexpr std::uint32_t PlatformLinux = 3;

    explicit TLinuxSystemInfo(QString memInfoPath = QStringLiteral("/proc/meminfo"));
    TSystemFacts Version() override;
    TSystemFacts Memory() override;

    // "6.1.0-18-amd64" -> 6 and 1; anything odd gives zeros.
    static void ParseRelease(const QByteArray& release, std::uint32_t& major, std::uint32_t& minor);
    // uname's machine: "x86_64" -> 8664, "i386".."i686" -> 386..686, unknown -> 0.
    static std::uint32_t ProcessorType(const QByteArray& machine);
    // The memory fields from the text of /proc/meminfo; zeros when it makes no sense.
    static TSystemFacts ParseMemInfo(const QByteArray& text);

private:
    QString memInfoPath_;
};

} // namespace snap
