#include "toolkit/core/IniFiles.h"

#include "toolkit/core/Exceptions.h"
#include "toolkit/core/FileUtils.h"
#include "toolkit/core/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace snap {

namespace {

// A settings file is a few hundred bytes; anything beyond this is not ours to load into memory
// (and not ours to rewrite, since we could not have read all of it).
constexpr qsizetype MaxFileSize = 1024 * 1024;
// The profile functions hand back at most this many characters of a value.
constexpr qsizetype MaxValueLength = 1023;

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\v' || u == u'\f' || u == u'\r';
}

QStringView Trimmed(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool IsUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes); // the decoding runs when its result is taken
    return !utf8.hasError();
}

// Bytes of an 8-bit file as text, piece by piece: UTF-8 where the piece is valid UTF-8 (what we
// write), otherwise Latin-1, which maps every byte to a character and so never fails. A file
// another program keeps in Latin-1 stays readable after we have written a UTF-8 value into it.
QString DecodeBytes(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// How the file holds its text. An 8-bit file is UTF-8 when it says so with a byte-order mark
// or is valid UTF-8 as a whole (plain ASCII included), Latin-1 when it holds bytes that are no
// UTF-8. A file that begins with a UTF-16 byte-order mark is UTF-16 in that byte order.
enum class Encoding { Utf8, Latin1, Utf16LE, Utf16BE };

bool Wide(Encoding e)
{
    return e == Encoding::Utf16LE || e == Encoding::Utf16BE;
}

enum class LineKind { Blank, Section, Key, Other };

// Offsets are in the file's units: bytes of an 8-bit file, 16-bit units of a UTF-16 one.
struct Line {
    qsizetype start = 0;  // offset of the line in the file
    qsizetype length = 0; // without the line break
    qsizetype breakLength = 0;
    LineKind kind = LineKind::Other;
    QStringView name;  // section or key name, trimmed
    QStringView value; // after the first "=", trimmed
};

// The file as units: an 8-bit file one unit per byte (so every byte survives as it was), a
// UTF-16 file its 16-bit units (lone surrogates included). The lines point into units.
struct Document {
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Encoding encoding = Encoding::Utf8;
    QString units;
    QByteArray tail; // an odd last byte of a UTF-16 file, kept at the end
    std::vector<Line> lines;
    QString lineBreak = QStringLiteral("\n");
};

// Text of units of the file.
QString TextOf(const Document& doc, QStringView units)
{
    if (Wide(doc.encoding))
        return units.toString();
    return DecodeBytes(units.toLatin1());
}

bool AllBelow(const QString& text, char16_t limit)
{
    for (const QChar c : text)
        if (c.unicode() >= limit)
            return false;
    return true;
}

// Text as it goes into the file: in the file's own encoding when it reads back as the same
// text, else as UTF-8, which always does (an 8-bit file is read piece by piece). Latin-1 bytes
// that happen to form UTF-8 would read back as other characters, so they go in as UTF-8 too.
QString UnitsOf(const Document& doc, const QString& text)
{
    if (Wide(doc.encoding))
        return text;
    if (doc.encoding == Encoding::Latin1 && AllBelow(text, 0x100) &&
        (AllBelow(text, 0x80) || !IsUtf8(text.toLatin1())))
        return text;
    return QString::fromLatin1(text.toUtf8());
}

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// A section or key name as looked for. For the common all-ASCII name the units of the file are
// compared as they are: a unit beyond ASCII is no ASCII character in any encoding, so the
// answer is the same without decoding every line.
struct Name {
    explicit Name(const QString& s) : text(s), ascii(AllBelow(s, 0x80)) {}
    QString text;
    bool ascii;
};

bool SameName(const Document& doc, QStringView inFile, const Name& wanted)
{
    const auto same = [&wanted](QStringView a) {
        if (a.size() != wanted.text.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (FoldAscii(a[i].unicode()) != FoldAscii(wanted.text[i].unicode()))
                return false;
        return true;
    };
    if (wanted.ascii)
        return same(inFile);
    const QString text = TextOf(doc, inFile);
    return same(text);
}

Line ParseLine(const Document& doc, qsizetype start, qsizetype contentEnd, qsizetype breakLength)
{
    Line line;
    line.start = start;
    line.length = contentEnd - start;
    line.breakLength = breakLength;

    QStringView content = QStringView(doc.units).sliced(start, line.length);
    if (start == 0) {
        const QStringView bom = Wide(doc.encoding) ? QStringView(u"\uFEFF") : u"\u00EF\u00BB\u00BF";
        if (content.startsWith(bom))
            content = content.sliced(bom.size());
    }
    content = Trimmed(content);
    if (content.isEmpty()) {
        line.kind = LineKind::Blank;
    } else if (content.front() == u'[') {
        const qsizetype close = content.lastIndexOf(u']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = Trimmed(content.sliced(1, close - 1));
        }
    } else if (content.front() != u';') {
        const qsizetype eq = content.indexOf(u'=');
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
    doc.lines.clear();
    const QString& units = doc.units;
    const qsizetype size = units.size();
    qsizetype start = 0;
    bool breakChosen = false;
    while (start < size) {
        qsizetype end = start;
        while (end < size && units[end] != u'\n' && units[end] != u'\r')
            ++end;
        qsizetype breakLength = 0;
        if (end < size)
            breakLength = units[end] == u'\r' && end + 1 < size && units[end + 1] == u'\n' ? 2 : 1;
        doc.lines.push_back(ParseLine(doc, start, end, breakLength));
        if (!breakChosen && breakLength > 0) {
            // New lines follow the file's own convention, judged by its first line break.
            doc.lineBreak = units.mid(end, breakLength);
            breakChosen = true;
        }
        start = end + breakLength;
    }
}

void FromBytes(Document& doc, const QByteArray& bytes)
{
    const bool le = bytes.startsWith("\xFF\xFE");
    if (le || bytes.startsWith("\xFE\xFF")) {
        doc.encoding = le ? Encoding::Utf16LE : Encoding::Utf16BE;
        const qsizetype n = bytes.size() / 2;
        doc.units.resize(n);
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        for (qsizetype i = 0; i < n; ++i) {
            const uchar a = p[2 * i];
            const uchar b = p[2 * i + 1];
            doc.units[i] = QChar(char16_t(le ? a | b << 8 : a << 8 | b));
        }
        doc.tail = bytes.sliced(2 * n);
    } else {
        doc.encoding =
            bytes.startsWith("\xEF\xBB\xBF") || IsUtf8(bytes) ? Encoding::Utf8 : Encoding::Latin1;
        doc.units = QString::fromLatin1(bytes);
    }
    Parse(doc);
}

QByteArray ToBytes(const Document& doc)
{
    if (!Wide(doc.encoding))
        return doc.units.toLatin1(); // every unit of an 8-bit file is a byte
    const bool le = doc.encoding == Encoding::Utf16LE;
    QByteArray out(doc.units.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < doc.units.size(); ++i) {
        const char16_t u = doc.units[i].unicode();
        out[2 * i] = char(le ? u & 0xFF : u >> 8);
        out[2 * i + 1] = char(le ? u >> 8 : u & 0xFF);
    }
    return out + doc.tail;
}

struct LoadResult {
    enum { Loaded, Missing, Unreadable } result = Missing;
    QString why; // for Unreadable: what is wrong with the file, in a sentence for the user
};

LoadResult Unreadable(QString why)
{
    return {LoadResult::Unreadable, std::move(why)};
}

// Reads at most MaxFileSize bytes. Anything that is not a plain file we could read whole (a
// folder, a pipe that would block, a file too big, a file we may not read) is Unreadable.
LoadResult Load(const QString& fileName, Document& doc)
{
    const QString tooLarge =
        QStringLiteral("The file is larger than 1 MiB, too large to be a settings file.");
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (!info.isSymLink())
            return {LoadResult::Missing, QString()};
        return Unreadable(QStringLiteral("The file is a link to %1, where there is no file.")
                              .arg(QDir::toNativeSeparators(info.symLinkTarget())));
    }
    if (!info.isFile())
        return Unreadable(QStringLiteral("It is a folder or a device, not a file."));
    if (info.size() > MaxFileSize)
        return Unreadable(tooLarge);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable(QStringLiteral("The file cannot be read: %1.").arg(file.errorString()));
    // Sized by the file, not by the limit: a settings file is read many times a run. One byte
    // more tells a file that grew since; what it grew by is read too, up to the limit.
    QByteArray data = file.read(info.size() + 1);
    if (data.size() > info.size())
        data += file.read(MaxFileSize + 1 - data.size());
    if (file.error() != QFileDevice::NoError)
        return Unreadable(QStringLiteral("The file cannot be read: %1.").arg(file.errorString()));
    if (data.size() > MaxFileSize)
        return Unreadable(tooLarge);
    FromBytes(doc, data);
    return {LoadResult::Loaded, QString()};
}

// Why the file may not be replaced, or empty: asked before writing so that the user hears the
// reason, by the same rules the writer keeps (a link followed only where the kernel would; no
// write bit for anyone means read-only, for root too). The folder counts as well, since the
// file is replaced by a rename in it.
QString WriteProtection(const QString& fileName)
{
    const TWriteTarget target = ResolveWriteTarget(fileName);
    if (target.File.isEmpty())
        return QStringLiteral("The file is a link that is not followed: %1.")
            .arg(QString::fromLocal8Bit(std::strerror(target.Error)));
    if (target.Exists && WriteProtected(target.File))
        return QStringLiteral("The file is write-protected.");
    const QString folder = QDir::toNativeSeparators(QFileInfo(target.File).absolutePath());
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The folder %1 does not exist.").arg(folder);
    if (WriteProtected(folder))
        return QStringLiteral("The folder %1 is write-protected.").arg(folder);
    return QString();
}

// The first section of that name, as the profile functions do with duplicates: index of its
// header line and one past its last line.
std::optional<std::pair<size_t, size_t>> FindSection(const Document& doc, const Name& section)
{
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind != LineKind::Section || !SameName(doc, line.name, section))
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
        if (line.kind == LineKind::Key && SameName(doc, line.name, key))
            return i;
    }
    return std::nullopt;
}

bool IsQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QString ValueText(const Document& doc, QStringView raw)
{
    if (raw.size() >= 2 && IsQuote(raw.front()) && raw.back() == raw.front())
        raw = raw.sliced(1, raw.size() - 2);
    QString text = TextOf(doc, raw);
    if (text.size() > MaxValueLength) {
        // Cut by characters, never inside a surrogate pair.
        qsizetype cut = 0;
        for (qsizetype chars = 0; chars < MaxValueLength && cut < text.size(); ++chars)
            cut += text[cut].isHighSurrogate() && cut + 1 < text.size() ? 2 : 1;
        text.truncate(cut);
    }
    return text;
}

bool HasLineBreak(const QString& s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

bool ValidName(const QString& name)
{
    return !name.isEmpty() && !HasLineBreak(name) && !name.contains(QChar(0));
}

bool ValidSection(const QString& section)
{
    return ValidName(section) && !section.contains(u']');
}

bool ValidKey(const QString& key)
{
    return ValidName(key) && !key.contains(u'=') && !key.startsWith(u'[') && !key.startsWith(u';');
}

// The value as it goes into the file. Reading trims blanks and strips one pair of matching
// quotes, so a value that would lose either is written inside double quotes to come back as it
// was; every other value is written unchanged. Any other character a line can hold (NUL and
// control characters included) is written as it is, so whatever was read can be written back.
QString EncodeValue(const Document& doc, const QString& value)
{
    const bool edgeBlank = !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted =
        value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    if (edgeBlank || quoted)
        return UnitsOf(doc, u'"' + value + u'"');
    return UnitsOf(doc, value);
}

// Text put between two units of the file, with its line ends kept from joining theirs: a CR
// before an LF reads as one line end, so the side that would join gets a CR LF of its own.
void InsertApart(QString& out, qsizetype at, QString text)
{
    if (at > 0 && out[at - 1] == u'\r' && text.startsWith(u'\n'))
        text.prepend(u'\r');
    if (at < out.size() && out[at] == u'\n' && text.endsWith(u'\r'))
        text.append(u'\n');
    out.insert(at, text);
}

// The file with one key set: its line replaced where the section has it, else added after the
// section's last line, else in a new section at the end. Every other unit stays; so does the
// key's own line when it already reads as the value, whatever its spacing, quotes or encoding.
QString Apply(const Document& doc, const QString& sectionName, const Name& section,
              const QString& keyName, const QString& value)
{
    QString out = doc.units;
    const QString& br = doc.lineBreak;
    const QString keyLine = UnitsOf(doc, keyName) + u'=' + EncodeValue(doc, value);
    const auto range = FindSection(doc, section);
    if (!range) {
        QString text;
        if (!doc.lines.empty()) {
            if (doc.lines.back().breakLength == 0)
                text += br;
            if (doc.lines.back().kind != LineKind::Blank)
                text += br;
        }
        text += u'[' + UnitsOf(doc, sectionName) + u']' + br + keyLine + br;
        InsertApart(out, out.size(), text);
    } else if (const auto at = FindKey(doc, *range, Name(keyName))) {
        const Line& line = doc.lines[*at];
        if (ValueText(doc, line.value) == value)
            return out;
        out.replace(line.start, line.length, keyLine);
        if (line.breakLength == 0)
            out += br;
    } else {
        // After the section's last line that is not blank, so blank lines stay between sections.
        size_t last = range->second - 1;
        while (last > range->first && doc.lines[last].kind == LineKind::Blank)
            --last;
        const Line& line = doc.lines[last];
        QString text = keyLine + br;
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
    if (Load(fileName_, doc).result != LoadResult::Loaded)
        return def;
    const auto range = FindSection(doc, Name(Trimmed(section).toString()));
    if (!range)
        return def;
    const auto at = FindKey(doc, *range, Name(Trimmed(key).toString()));
    if (!at)
        return def;
    return ValueText(doc, doc.lines[*at].value);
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

QString TIniFile::ReadProblem() const
{
    Document doc;
    return Load(fileName_, doc).why;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    WriteStrings(section, {{key, value}});
}

void TIniFile::WriteStrings(const QString& section,
                            const QList<std::pair<QString, QString>>& values)
{
    const auto refuse = [this](const QString& why) {
        throw EIniFileException(FullPath(fileName_), why);
    };
    const QString sectionName = Trimmed(section).toString();
    // A line break in any part would let the caller add lines of its own to the file: refuse.
    if (!ValidSection(sectionName))
        refuse(QStringLiteral("\"%1\" is no name for a section.").arg(sectionName));
    for (const auto& [key, value] : values) {
        if (!ValidKey(Trimmed(key).toString()))
            refuse(QStringLiteral("\"%1\" is no name for a key.").arg(key));
        if (HasLineBreak(value))
            refuse(QStringLiteral("The value of %1 holds a line break, which no line of the file "
                                  "can hold.")
                       .arg(key));
    }

    Document doc;
    const LoadResult loaded = Load(fileName_, doc);
    if (loaded.result == LoadResult::Unreadable)
        refuse(loaded.why);
    const Name sectionWanted(sectionName);
    for (const auto& [key, value] : values) {
        QString out = Apply(doc, sectionName, sectionWanted, Trimmed(key).toString(), value);
        doc.units = std::move(out);
        Parse(doc);
    }
    const QByteArray bytes = ToBytes(doc);
    // Never write a file that the next reading would refuse as too big.
    if (bytes.size() > MaxFileSize)
        refuse(QStringLiteral("The file would grow larger than 1 MiB."));
    if (const QString why = WriteProtection(fileName_); !why.isEmpty())
        refuse(why);
    // The folder is not synced: a power cut may bring back the complete earlier file, which is
    // a good settings file too, and a save at exit writes several times over.
    if (!TryWriteFileAtomic(fileName_, bytes, false))
        refuse(QStringLiteral("The new file could not be written in its place."));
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
