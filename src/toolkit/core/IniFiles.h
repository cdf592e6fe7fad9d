#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <utility>

namespace snap {

// A Windows-style ini file read and written the way the profile functions do: sections and keys
// compared without regard to case, every other line kept byte for byte, values cut at 1023
// characters. Lines end at CR LF, LF or a lone CR alike; new lines take the file's first line
// end. The file is not held open: each call reads (and each write replaces) it whole.
//
// A value may hold any character but a line break, NUL included: what is read can be written
// back. A file keeps its encoding: UTF-16 with a byte-order mark stays UTF-16; an 8-bit file
// is read piece by piece (UTF-8 where valid, else Latin-1) and takes new text in Latin-1 when
// it already holds bytes that are no UTF-8, in UTF-8 otherwise. A key whose line already reads
// as the value written keeps that line as it is.
class TIniFile {
public:
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return fileName_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // "0x"/"0X" prefix (longer than two characters) is hexadecimal; otherwise optional sign and
    // decimal digits, or "$" hexadecimal. Anything else yields def.
    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def) const;
    // Read as an integer with default 1/0; any value other than 0 is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // Why the file cannot be read, in a sentence for the user; empty when it can be, or when
    // there is none. Reads of a file that cannot be read give their defaults.
    QString ReadProblem() const;

    // Each raises EIniFileException "Unable to write to %s" (full path) when the write fails,
    // with the reason beside the message. Besides the kernel's answer, a file or folder with no
    // write bit for anyone counts as write-protected, for root too.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Several keys of one section in one replacement of the file: all of them or none.
    void WriteStrings(const QString& section, const QList<std::pair<QString, QString>>& values);

private:
    QString fileName_;
};

} // namespace snap
