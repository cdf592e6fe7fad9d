#pragma once

// The [Program Options] section of the settings file: its keys and defaults, and one value
// type that the main window and the configuration dialog both load and save.

#include "toolkit/core/IniFiles.h"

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

namespace snap {

struct TProgramOptions {
    QString ProgramDirectory;
    QString FileDirectory;
    std::int32_t DelayTime = ProgramOptions::DefaultDelayTime;
    bool AutoSave = ProgramOptions::DefaultAutoSave;

    // What the file holds, each key missing or unreadable taking its default.
    static TProgramOptions Load(const TIniFile& ini)
    {
        namespace po = ProgramOptions;
        TProgramOptions o;
        o.ProgramDirectory =
            ini.ReadString(po::Section(), po::ProgramDirectoryKey(), po::DefaultProgramDirectory());
        o.FileDirectory =
            ini.ReadString(po::Section(), po::FileDirectoryKey(), po::DefaultFileDirectory());
        o.DelayTime = ini.ReadInteger(po::Section(), po::DelayTimeKey(), po::DefaultDelayTime);
        o.AutoSave = ini.ReadBool(po::Section(), po::AutoSaveKey(), po::DefaultAutoSave);
        return o;
    }
    // Writes the four keys in their order; the first that cannot be written raises its error.
    void Save(TIniFile& ini) const
    {
        namespace po = ProgramOptions;
        ini.WriteString(po::Section(), po::ProgramDirectoryKey(), ProgramDirectory);
        ini.WriteString(po::Section(), po::FileDirectoryKey(), FileDirectory);
        ini.WriteInteger(po::Section(), po::DelayTimeKey(), DelayTime);
        ini.WriteBool(po::Section(), po::AutoSaveKey(), AutoSave);
    }
};

} // namespace snap
