#include "toolkit/core/IniFiles.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"
#include "toolkit/core/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>
#include <vector>

namespace snap {

namespace {

// A settings file is a few hundred bytes; anything beyond this is not ours to load into memory
// (and not ours to rewrite, since we could not have read all of it).
constexpr qsizetype MaxFileSize = 1024 * 1024;
// The profile functions hand back at most this many characters of a value.
constexpr qsizetype MaxValueLength = 1023;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool IsBlank(QChar c)
{
    return c.unicode() < 0x80 && IsBlank(static_cast<char>(c.unicode()));
}

QByteArrayView Trimmed(QByteArrayView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

QString TrimmedArg(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// Text of the file in whatever encoding it came: UTF-8 when it is valid UTF-8 (what we write),
// otherwise Latin-1, which maps every byte to a character and so never fails.
QString Decode(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A section or key name as looked for, with its UTF-8 bytes for the common all-ASCII case: a
// non-ASCII byte of the file then decodes to a non-ASCII character whatever the encoding, so
// comparing bytes gives the same answer without decoding every line.
struct Name {
    explicit Name(const QString& s) : text(s), utf8(s.toUtf8()), ascii(utf8.size() == s.size()) {}
    QString text;
    QByteArray utf8;
    bool ascii;
};

bool SameName(QByteArrayView inFile, const Name& wanted)
{
    if (wanted.ascii) {
        if (inFile.size() != wanted.utf8.size())
            return false;
        for (qsizetype i = 0; i < inFile.size(); ++i)
            if (FoldAscii(static_cast<unsigned char>(inFile[i])) !=
                FoldAscii(static_cast<unsigned char>(wanted.utf8[i])))
                return false;
        return true;
    }
    const QString a = Decode(inFile);
    if (a.size() != wanted.text.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i].unicode()) != FoldAscii(wanted.text[i].unicode()))
            return false;
    return true;
}

enum class LineKind { Blank, Section, Key, Other };

struct Line {
    qsizetype start = 0;  // offset of the line in the file
    qsizetype length = 0; // without the line break
    qsizetype breakLength = 0;
    LineKind kind = LineKind::Other;
    QByteArrayView name;  // section or key name, trimmed
    QByteArrayView value; // after the first "=", trimmed
};

struct Document {
    QByteArray data;
    std::vector<Line> lines;
    QByteArray lineBreak = "\n";
};

Line ParseLine(const QByteArray& data, qsizetype start, qsizetype contentEnd, qsizetype breakLength)
{
    Line line;
    line.start = start;
    line.length = contentEnd - start;
    line.breakLength = breakLength;

    QByteArrayView content(data.constData() + start, line.length);
    if (start == 0 && content.startsWith("\xEF\xBB\xBF"))
        content = content.sliced(3);
    content = Trimmed(content);
    if (content.isEmpty()) {
        line.kind = LineKind::Blank;
    } else if (content.front() == '[') {
        const qsizetype close = content.lastIndexOf(']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = Trimmed(content.sliced(1, close - 1));
        }
    } else if (content.front() != ';') {
        const qsizetype eq = content.indexOf('=');
        if (eq > 0) {
            line.name = Trimmed(content.first(eq));
            line.value = Trimmed(content.sliced(eq + 1));
            if (!line.name.isEmpty())
                line.kind = LineKind::Key;
        }
    }
    return line;
}

// A line ends at CR LF, at LF, or at a CR alone, whichever comes first: files written on other
// systems keep every line apart, and a line written after one of them starts a line of its own.
void Parse(Document& doc)
{
    const QByteArray& data = doc.data;
    const qsizetype size = data.size();
    qsizetype start = 0;
    bool breakChosen = false;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        qsizetype breakLength = 0;
        if (end < size)
            breakLength = data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? 2 : 1;
        doc.lines.push_back(ParseLine(data, start, end, breakLength));
        if (!breakChosen && breakLength > 0) {
            // New lines follow the file's own convention, judged by its first line break.
            doc.lineBreak = data.mid(end, breakLength);
            breakChosen = true;
        }
        start = end + breakLength;
    }
}

enum class LoadResult { Loaded, Missing, Unreadable };

// Reads at most MaxFileSize bytes. Anything that is not a plain file we could read whole (a
// folder, a pipe that would block, a file too big, a file we may not read) is Unreadable.
LoadResult Load(const QString& fileName, Document& doc)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return info.isSymLink() ? LoadResult::Unreadable : LoadResult::Missing;
    if (!info.isFile() || info.size() > MaxFileSize)
        return LoadResult::Unreadable;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    // Sized by the file, not by the limit: a settings file is read many times a run. One byte
    // more tells a file that grew since; what it grew by is read too, up to the limit.
    doc.data = file.read(info.size() + 1);
    if (doc.data.size() > info.size())
        doc.data += file.read(MaxFileSize + 1 - doc.data.size());
    if (doc.data.size() > MaxFileSize || file.error() != QFileDevice::NoError)
        return LoadResult::Unreadable;
    Parse(doc);
    return LoadResult::Loaded;
}

// The first section of that name, as the profile functions do with duplicates: index of its
// header line and one past its last line.
std::optional<std::pair<size_t, size_t>> FindSection(const Document& doc, const Name& section)
{
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind != LineKind::Section || !SameName(line.name, section))
            continue;
        size_t end = i + 1;
        while (end < doc.lines.size() && doc.lines[end].kind != LineKind::Section)
            ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const Document& doc, std::pair<size_t, size_t> range, const Name& key)
{
    for (size_t i = range.first + 1; i < range.second; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Key && SameName(line.name, key))
            return i;
    }
    return std::nullopt;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

QString ValueText(QByteArrayView raw)
{
    if (raw.size() >= 2 && IsQuote(raw.front()) && raw.back() == raw.front())
        raw = raw.sliced(1, raw.size() - 2);
    QString text = Decode(raw);
    if (text.size() > MaxValueLength) {
        // Cut by characters, never inside a surrogate pair.
        qsizetype cut = 0;
        for (qsizetype chars = 0; chars < MaxValueLength && cut < text.size(); ++chars)
            cut += text[cut].isHighSurrogate() && cut + 1 < text.size() ? 2 : 1;
        text.truncate(cut);
    }
    return text;
}

bool HasLineBreakOrNul(const QString& s)
{
    for (const QChar c : s)
        if (c == u'\n' || c == u'\r' || c == u'\0')
            return true;
    return false;
}

bool ValidSection(const QString& section)
{
    return !section.isEmpty() && !HasLineBreakOrNul(section) && !section.contains(u']');
}

bool ValidKey(const QString& key)
{
    return !key.isEmpty() && !HasLineBreakOrNul(key) && !key.contains(u'=') &&
           !key.startsWith(u'[') && !key.startsWith(u';');
}

// The value as it goes into the file. Reading trims blanks and strips one pair of matching
// quotes, so a value that would lose either is written inside double quotes to come back as it
// was; every other value is written unchanged.
QByteArray EncodeValue(const QString& value)
{
    QByteArray bytes = value.toUtf8();
    const bool edgeBlank = !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted =
        bytes.size() >= 2 && IsQuote(bytes.front()) && bytes.back() == bytes.front();
    if (edgeBlank || quoted)
        bytes = '"' + bytes + '"';
    return bytes;
}

// Text put between two bytes of the file, with its line ends kept from joining theirs: a CR
// before an LF reads as one line end, so the side that would join gets a CR LF of its own.
void InsertApart(QByteArray& out, qsizetype at, QByteArray text)
{
    if (at > 0 && out[at - 1] == '\r' && text.startsWith('\n'))
        text.prepend('\r');
    if (at < out.size() && out[at] == '\n' && text.endsWith('\r'))
        text.append('\n');
    out.insert(at, text);
}

// The file with one key set: its line replaced where the section has it, else added after the
// section's last line, else in a new section at the end. Every other byte stays.
QByteArray Apply(const Document& doc, const QString& sectionName, const Name& section,
                 const Name& key, const QByteArray& keyLine)
{
    QByteArray out = doc.data;
    const QByteArray& br = doc.lineBreak;
    const auto range = FindSection(doc, section);
    if (!range) {
        QByteArray text;
        if (!doc.lines.empty()) {
            if (doc.lines.back().breakLength == 0)
                text += br;
            if (doc.lines.back().kind != LineKind::Blank)
                text += br;
        }
        text += '[' + sectionName.toUtf8() + ']' + br + keyLine + br;
        InsertApart(out, out.size(), text);
    } else if (const auto at = FindKey(doc, *range, key)) {
        const Line& line = doc.lines[*at];
        out.replace(line.start, line.length, keyLine);
        if (line.breakLength == 0)
            out += br;
    } else {
        // After the section's last line that is not blank, so blank lines stay between sections.
        size_t last = range->second - 1;
        while (last > range->first && doc.lines[last].kind == LineKind::Blank)
            --last;
        const Line& line = doc.lines[last];
        QByteArray text = keyLine + br;
        if (line.breakLength == 0)
            text.prepend(br);
        InsertApart(out, line.start + line.length + line.breakLength, text);
    }
    return out;
}

QString FullPath(const QString& fileName)
{
    return QDir::isAbsolutePath(fileName) ? fileName : QFileInfo(fileName).absoluteFilePath();
}

} // namespace

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    Document doc;
    if (Load(fileName_, doc) != LoadResult::Loaded)
        return def;
    const auto range = FindSection(doc, Name(TrimmedArg(section)));
    if (!range)
        return def;
    const auto at = FindKey(doc, *range, Name(TrimmedArg(key)));
    if (!at)
        return def;
    return ValueText(doc.lines[*at].value);
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key,
                                   std::int32_t def) const
{
    QString text = ReadString(section, key, QString());
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        text = QLatin1Char('$') + text.mid(2);
    // Numbers beyond 32 bits, hexadecimal ones included, are no number: the default applies.
    std::int32_t value = 0;
    return TryStrToInt(text, value) ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const QString& section,
                            const QList<std::pair<QString, QString>>& values)
{
    const QString sectionName = TrimmedArg(section);
    // A line break in any part would let the caller add lines of its own to the file: refuse.
    if (!ValidSection(sectionName))
        throw EIniFileException(FullPath(fileName_));
    for (const auto& [key, value] : values)
        if (!ValidKey(TrimmedArg(key)) || HasLineBreakOrNul(value))
            throw EIniFileException(FullPath(fileName_));

    Document doc;
    if (Load(fileName_, doc) == LoadResult::Unreadable)
        throw EIniFileException(FullPath(fileName_));
    const Name sectionWanted(sectionName);
    for (const auto& [key, value] : values) {
        const QString keyName = TrimmedArg(key);
        const QByteArray keyLine = keyName.toUtf8() + '=' + EncodeValue(value);
        QByteArray out = Apply(doc, sectionName, sectionWanted, Name(keyName), keyLine);
        // Never write a file that the next reading would refuse as too big.
        if (out.size() > MaxFileSize)
            throw EIniFileException(FullPath(fileName_));
        doc = Document();
        doc.data = std::move(out);
        Parse(doc);
    }
    // The folder is not synced: a power cut may bring back the complete earlier file, which is
    // a good settings file too, and a save at exit writes several times over.
    if (!TryWriteFileAtomic(fileName_, doc.data, false))
        throw EIniFileException(FullPath(fileName_));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace snap
