#pragma once

// The settings file's section, keys and defaults, shared by the main window's reading and
// writing and the configuration dialog's.

#include <QDir>
#include <QString>
#include <cstdint>

namespace snap::ProgramOptions {

inline QString Section()
{
    return QStringLiteral("Program Options");
}
inline QString ProgramDirectoryKey()
{
    return QStringLiteral("Program Directory");
}
inline QString FileDirectoryKey()
{
    return QStringLiteral("File Directory");
}
inline QString DelayTimeKey()
{
    return QStringLiteral("Delay Time");
}
inline QString AutoSaveKey()
{
    return QStringLiteral("Auto Save");
}

inline QString DefaultProgramDirectory()
{
    return QDir::homePath() + QStringLiteral("/capture");
}
inline QString DefaultFileDirectory()
{
    return QDir::homePath() + QStringLiteral("/capture/images");
}
constexpr std::int32_t DefaultDelayTime = 800;
constexpr bool DefaultAutoSave = true;

} // namespace snap::ProgramOptions
