// TIniFile: reading with defaults, the number forms, and writes that change one line only.

#include "support/TestSupport.h"
#include "toolkit/core/Exceptions.h"
#include "toolkit/core/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>

using namespace snap;

namespace {

// Runs TIniFile against a real file in a temporary folder: a test puts exact bytes there, reads or
// writes through the object and compares the bytes that result. One object is often kept while the
// file is replaced beneath it, so the tests rely on reads and writes looking at the file afresh. A
// fixture helper checks refused writes, both the error raised and that the contents stayed as they
// were. A second fixture builds on the first and repeats reads and writes over eight line-end
// styles.
const QString Options = QStringLiteral("Program Options");

// A byte string that may hold NULs.
template <std::size_t N> QByteArray Bytes(const char (&s)[N])
{
    // N counts the closing NUL of the literal, hence N - 1. The explicit size keeps inner NULs:
    // "x=\0\r" gives 4 bytes, where a bare pointer would stop after "x=".
    return QByteArray(s, N - 1);
}

// Each test gets a folder of its own, removed with the fixture, so a stray file left by a write
// can be seen in Entries.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Only the name is set. No file exists until a test puts or writes one, which is where the
        // missing-file and first-save tests begin.
        path_ = dir_.filePath(QStringLiteral("Snapholme.Ini"));
    }

    // Replaces the whole file. It is flushed and closed when f goes out of scope, so the object
    // under test sees all the bytes afterwards.
    void Put(const QByteArray& data)
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(data), data.size());
    }

    QByteArray Contents() const
    {
        QFile f(path_);
        // A missing file gives a marker text, so that a comparison can tell it from an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QStringList Entries() const
    {
        // Hidden and system entries are included so that leftovers with a dot name or dangling
        // links show up as well.
        return QDir(dir_.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The write raises the settings write error naming the full path, and the file is as before.
    // Returns the reason given beside the message.
    template <typename Write> QString ExpectWriteRefused(Write write)
    {
        // Taken before the write runs. For a file that does not exist this is the marker text, so
        // the comparison at the end also shows that no file was created.
        const QByteArray before = Contents();
        QString reason;
        // Only the settings error is caught; an exception of another type leaves the helper and
        // fails the test.
        try {
            write();
            ADD_FAILURE() << "no error raised";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Unable to write to ") + path_);
            EXPECT_FALSE(e.Reason.isEmpty());
            reason = e.Reason;
        }
        EXPECT_EQ(Contents(), before);
        return reason;
    }

    QTemporaryDir dir_;
    // Put, Contents and ExpectWriteRefused all follow this name, so a test that moves it must do
    // so before creating its TIniFile.
    QString path_;
};

TEST_F(IniFile, MissingFileSectionOrKeyGivesDefaults)
{
    TIniFile ini(path_);
    // Auto Save is asked with both defaults, since a single one could not tell a returned default
    // from a fixed answer.
    const auto expectDefaults = [&] {
        EXPECT_EQ(ini.ReadString(Options, QStringLiteral("Program Directory"), QStringLiteral("d")),
                  QStringLiteral("d"));
        EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 800);
        EXPECT_TRUE(ini.ReadBool(Options, QStringLiteral("Auto Save"), true));
        EXPECT_FALSE(ini.ReadBool(Options, QStringLiteral("Auto Save"), false));
    };
    {
        SCOPED_TRACE("no file");
        expectDefaults();
        // Reading alone must not create the file.
        EXPECT_FALSE(QFileInfo::exists(path_));
    }
    {
        SCOPED_TRACE("empty file");
        Put("");
        expectDefaults();
    }
    {
        SCOPED_TRACE("keys only in another section or before any section");
        // Lines above the first header belong to no section, so they must not be found under
        // Program Options.
        Put("Delay Time=5\nAuto Save=0\n[Other]\nDelay Time=5\nAuto Save=0\n"
            "Program Directory=x\n");
        expectDefaults();
    }
    {
        SCOPED_TRACE("section without the keys");
        // Near misses: a shortened and a joined name, a commented line, a line without an equals
        // sign, an empty key, and a section whose name merely begins like the wanted one.
        Put("[Program Options]\nDelay=5\nAutoSave=0\n; Delay Time=5\nDelay Time 5\n"
            "=5\n[Program Options2]\nDelay Time=5\n");
        expectDefaults();
    }
}

TEST_F(IniFile, IntegerForms)
{
    // The text is put behind the equals sign as it stands. The default is 800, which no accepted
    // row yields, so a default cannot pass for a parsed number.
    struct Row {
        const char* text;
        std::int32_t value;
    };
    // A sign may stand before decimal digits or before $, but not next to 0x: -$80000000 is
    // INT_MIN, while -0x10 and 0x-1 give the default. Hex digits are a magnitude, not a bit
    // pattern: 0x80000000 is 2147483648, one more than INT_MAX, so it gives 800 instead of a
    // negative number.
    const Row rows[] = {
        {"500", 500},
        {"0x1F4", 500},
        {"0X1f4", 500},
        {"$1F4", 500},
        {"-12", -12},
        {"+12", 12},
        {"  42  ", 42},
        {"\"7\"", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0x7FFFFFFF", INT_MAX},
        {"-$80000000", INT_MIN},
        {"0x0", 0},
        // no number in the accepted forms: the default
        {"", 800},
        {"abc", 800},
        {"0x", 800},
        {"0X", 800},
        {"0xG", 800},
        {"0x-1", 800},
        {"-0x10", 800},
        {"12abc", 800},
        {"1 2", 800},
        {"5.0", 800},
        {"yes", 800},
        // beyond 32 bits, whatever the notation: the default, not a wrapped number
        {"2147483648", 800},
        {"-2147483649", 800},
        {"99999999999999999999999", 800},
        {"0x80000000", 800},
        {"0xFFFFFFFF", 800},
        {"$100000000", 800},
    };
    // One object reads all the rows, so a value remembered from an earlier file would show up as a
    // wrong result.
    TIniFile ini(path_);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Put(QByteArray("[Program Options]\nDelay Time=") + r.text + "\n");
        EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), r.value);
    }
}

TEST_F(IniFile, BooleansReadAsIntegersAndWriteBackAsOneOrZero)
{
    struct Row {
        const char* text;
        bool def;
        bool value;
        const char* written;
    };
    // For numeric texts the default is the opposite of the expected result, so that a default
    // returned by mistake shows. "yes" is no number and comes with both defaults, because it must
    // give back whichever one was passed.
    const Row rows[] = {
        {"0", true, false, "0"},     {"1", false, true, "1"},    {"2", false, true, "1"},
        {"5", false, true, "1"},     {"-1", false, true, "1"},   {"0x0", true, false, "0"},
        {"yes", true, true, "1"},    {"yes", false, false, "0"}, {"", true, true, "1"},
        {"true", false, false, "0"},
    };
    TIniFile ini(path_);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        Put(QByteArray("[Program Options]\r\nAuto Save=") + r.text + "\r\n");
        // The value read is written straight back. 5 reads as true and its line becomes 1; "yes"
        // with the default false becomes 0, so here the default ends up in the file.
        const bool v = ini.ReadBool(Options, QStringLiteral("Auto Save"), r.def);
        EXPECT_EQ(v, r.value);
        ini.WriteBool(Options, QStringLiteral("Auto Save"), v);
        EXPECT_EQ(Contents(), QByteArray("[Program Options]\r\nAuto Save=") + r.written + "\r\n");
    }
}

TEST_F(IniFile, StringValues)
{
    const QByteArray long1023(1023, 'a');
    // The line is held as raw bytes and includes the key, because the blanks around the name and
    // the encoding of the value are under test too.
    struct Row {
        const char* name;
        QByteArray line;
        QString value;
    };
    // Blanks at the bare ends go, those inside quotes stay, and just one matching pair of quotes
    // is taken off. The utf-8 and latin-1 rows hold different bytes, C3 9C and DC, for the same
    // character. The limit of 1023 counts decoded characters: 1022 letters followed by two
    // characters of two bytes each keep the first of these whole and lose the second.
    const Row rows[] = {
        {"plain", "Program Directory=/home/u/capture", QStringLiteral("/home/u/capture")},
        {"blanks trimmed", "  Program Directory \t=  /a b/c \t", QStringLiteral("/a b/c")},
        {"empty value", "Program Directory=", QString()},
        {"first equals sign", "Program Directory=a=b", QStringLiteral("a=b")},
        {"double quotes", "Program Directory=\" /x \"", QStringLiteral(" /x ")},
        {"single quotes", "Program Directory='/x'", QStringLiteral("/x")},
        {"one quote pair only", "Program Directory=\"\"x\"\"", QStringLiteral("\"x\"")},
        {"mismatched quotes", "Program Directory=\"/x'", QStringLiteral("\"/x'")},
        {"lone quote", "Program Directory=\"", QStringLiteral("\"")},
        {"utf-8",
         "Program Directory=/home/u/\xC3\x9C"
         "ber",
         QStringLiteral("/home/u/\u00DCber")},
        {"latin-1",
         "Program Directory=/home/u/\xDC"
         "ber",
         QStringLiteral("/home/u/\u00DCber")},
        {"1023 kept", "Program Directory=" + long1023, QString::fromLatin1(long1023)},
        {"cut at 1023", "Program Directory=" + long1023 + "bcd", QString::fromLatin1(long1023)},
        {"cut counts characters", "Program Directory=" + QByteArray(1022, 'a') + "\xC3\x9C\xC3\x9C",
         QString::fromLatin1(QByteArray(1022, 'a')) + QChar(0xDC)},
    };
    TIniFile ini(path_);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Put("[Program Options]\n" + r.line + "\n");
        EXPECT_EQ(ini.ReadString(Options, QStringLiteral("Program Directory"), QStringLiteral("d")),
                  r.value);
    }
}

TEST_F(IniFile, NamesAreCaseInsensitiveAndTheFirstDuplicateWins)
{
    // The wanted section and key each appear twice, the first time in other letter case and with
    // blanks around the key. The first match counts at both levels, so the result is 2 and neither
    // 3 nor 4.
    Put("[other]\nDelay Time=1\n"
        "[PROGRAM options]\n delay TIME = 2\nDelay Time=3\n"
        "[Program Options]\nDelay Time=4\nAuto Save=0\n");
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 2);
    // the second section is never consulted, not even for a key only it has
    EXPECT_TRUE(ini.ReadBool(Options, QStringLiteral("Auto Save"), true));

    // A write picks the same line that a read finds and replaces it whole, with the key spelled as
    // the caller gave it: " delay TIME = 2" becomes "DELAY time=-7". The header and the later
    // duplicates keep their text.
    ini.WriteInteger(QStringLiteral("program OPTIONS"), QStringLiteral("DELAY time"), -7);
    EXPECT_EQ(Contents(), QByteArray("[other]\nDelay Time=1\n"
                                     "[PROGRAM options]\nDELAY time=-7\nDelay Time=3\n"
                                     "[Program Options]\nDelay Time=4\nAuto Save=0\n"));
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), -7);
}

TEST_F(IniFile, NonAsciiNamesMatchInEitherEncodingAndFoldOnlyAscii)
{
    TIniFile ini(path_);
    const QString name = QStringLiteral("Bilder \u00DC");
    // The same name once with its last letter as two UTF-8 bytes and once as a single Latin-1
    // byte, and with the ASCII letters in different case.
    for (const QByteArray& header :
         {QByteArray("[bilder \xC3\x9C]"), QByteArray("[BILDER \xDC]")}) {
        SCOPED_TRACE(header.toStdString());
        Put(header + "\nk=1\n");
        EXPECT_EQ(ini.ReadInteger(name, QStringLiteral("K"), 0), 1);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Bilder \u00FC"), QStringLiteral("k"), 0), 0);
    }
}

// Everything but the one line a write changes survives byte for byte: other sections, comments,
// garbage, binary bytes, a byte-order mark and the file's own line breaks.
TEST_F(IniFile, WritesChangeOneLineAndKeepTheRest)
{
    // Bytes is needed for the NUL in the fourth line. The byte-order mark stands directly before
    // the header and must not keep the section from being found.
    const QByteArray head = Bytes("\xEF\xBB\xBF[Program Options]\r\n"
                                  "; a comment=with equals\r\n"
                                  "garbage line without equals\r\n"
                                  "bin\0\xFF\xFE=\x01\x02\r\n"
                                  "Delay Time=100\r\n");
    // The second section ends its lines in LF while the first uses CR LF, so a write that evened
    // out the line ends would be noticed.
    const QByteArray tail = QByteArray("Auto Save=1\r\n"
                                       "\r\n"
                                       "[Other]\n"
                                       "Delay Time=keep\n"
                                       "\xFF\xFF\xFF\n");
    Put(head + "File Directory=/old\r\n" + tail);
    TIniFile ini(path_);

    ini.WriteString(Options, QStringLiteral("File Directory"), QStringLiteral("/new/\u00DCber"));
    // The new value goes in as UTF-8 although other lines hold bytes that are not valid UTF-8, and
    // its line ends in CR LF like the one it replaces.
    EXPECT_EQ(Contents(), head +
                              "File Directory=/new/\xC3\x9C"
                              "ber\r\n" +
                              tail);
    EXPECT_EQ(ini.ReadString(Options, QStringLiteral("File Directory"), QString()),
              QStringLiteral("/new/\u00DCber"));
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 100);

    // a new key goes after the section's last line, before the blank line that ends it
    ini.WriteString(Options, QStringLiteral("Program Directory"), QStringLiteral("/p"));
    // "Auto Save=1" is spelled out here because the new key follows it; mid(13) skips that line in
    // tail, 11 characters and the CR LF.
    EXPECT_EQ(Contents(), head +
                              "File Directory=/new/\xC3\x9C"
                              "ber\r\nAuto Save=1\r\n"
                              "Program Directory=/p\r\n" +
                              tail.mid(13));

    // a new section goes at the end, after a blank line
    ini.WriteInteger(QStringLiteral("Third"), QStringLiteral("n"), 5);
    // The added lines end in CR LF as in the first section, although the section just before them
    // uses LF.
    EXPECT_TRUE(Contents().endsWith("\xFF\xFF\xFF\n\r\n[Third]\r\nn=5\r\n"));
    // A single entry shows that the writes left no temporary file beside the settings.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Snapholme.Ini")});
}

TEST_F(IniFile, WritesIntoFilesWithoutFinalLineBreak)
{
    TIniFile ini(path_);
    Put("[Program Options]\nDelay Time=1");
    // Replacing an open last line also gives it a line break.
    ini.WriteInteger(Options, QStringLiteral("Delay Time"), 2);
    EXPECT_EQ(Contents(), "[Program Options]\nDelay Time=2\n");

    Put("[Program Options]\nDelay Time=1");
    // The open line must be closed before the key is added, or the two would run together as
    // "Delay Time=1Auto Save=0".
    ini.WriteBool(Options, QStringLiteral("Auto Save"), false);
    EXPECT_EQ(Contents(), "[Program Options]\nDelay Time=1\nAuto Save=0\n");

    Put("[Other]\nx=1");
    // Here two breaks go in before the header: one closes "x=1", the other makes the blank line
    // between the sections.
    ini.WriteBool(Options, QStringLiteral("Auto Save"), true);
    EXPECT_EQ(Contents(), "[Other]\nx=1\n\n[Program Options]\nAuto Save=1\n");
}

TEST_F(IniFile, FirstSaveCreatesTheFile)
{
    TIniFile ini(path_);
    // The first write creates both file and section, with no blank line above the header as
    // nothing precedes it. Later keys go to the end of the section, so they stand in call order.
    ini.WriteString(Options, QStringLiteral("Program Directory"),
                    QStringLiteral("/home/u/capture"));
    ini.WriteString(Options, QStringLiteral("File Directory"),
                    QStringLiteral("/home/u/capture/images"));
    ini.WriteInteger(Options, QStringLiteral("Delay Time"), 800);
    ini.WriteBool(Options, QStringLiteral("Auto Save"), true);
    EXPECT_EQ(Contents(), "[Program Options]\n"
                          "Program Directory=/home/u/capture\n"
                          "File Directory=/home/u/capture/images\n"
                          "Delay Time=800\n"
                          "Auto Save=1\n");
}

TEST_F(IniFile, ValuesComeBackAsWritten)
{
    // Values that reading would trim or unquote are written inside quotes.
    const QString values[] = {
        QStringLiteral("/plain"),
        QStringLiteral(" /lead"),
        QStringLiteral("/trail\t"),
        QStringLiteral("\"q\""),
        QStringLiteral("'q'"),
        QStringLiteral("\"\""),
        QStringLiteral("\""),
        QStringLiteral("a=b ;c"),
        QString(),
        QStringLiteral("/\u00DCber/\U0001F600"),
        // any character but a line break, as a value read from a file may hold them
        QString(QChar(0)),
        QString::fromLatin1(Bytes("/a\0b\x01\x1B\x7F\x0B\x0C\0")),
        QString::fromLatin1(Bytes("\0 /lead after a NUL")),
        QString::fromLatin1("\xFF\x80\xA0"),
    };
    TIniFile ini(path_);
    // Each round replaces the line of the one before, so every value is also written over a
    // different one. The default "d" is not in the list and would give away a key that got lost;
    // the null QString compares equal to an empty value.
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        ini.WriteString(Options, QStringLiteral("File Directory"), v);
        EXPECT_EQ(ini.ReadString(Options, QStringLiteral("File Directory"), QStringLiteral("d")),
                  v);
    }
    // A plain path goes in without quotes, and the whole file is two lines again: none of the odd
    // values has left anything behind.
    ini.WriteString(Options, QStringLiteral("File Directory"), QStringLiteral("/plain"));
    EXPECT_EQ(Contents(), "[Program Options]\nFile Directory=/plain\n");
}

// What the program reads it can write back: a value with NUL or other control bytes, in a file
// of lone CR line ends, goes through the program's save of all four keys with only the changed
// key's line different; so a save at exit never fails on what the file itself held.
TEST_F(IniFile, EveryByteAValueCanHoldIsWrittenBack)
{
    // Lone CRs end the lines. The second value has blanks around it, a NUL in the middle and a
    // quoted part at its end, so that trimming and unquoting both have something to get wrong.
    const QByteArray head = Bytes("[Program Options]\r"
                                  "Program Directory=/p\0q\x01\x0B\x1B\x7F\r"
                                  "File Directory =  /f\xC3\x9C\0 \"x\" \r");
    const QByteArray tail = Bytes("Auto Save=5\r"
                                  "[Other]\r"
                                  "x=\0\r");
    Put(head + "Delay Time=500\r" + tail);
    TIniFile ini(path_);
    const QString program = ini.ReadString(Options, QStringLiteral("Program Directory"), {});
    const QString files = ini.ReadString(Options, QStringLiteral("File Directory"), {});
    EXPECT_EQ(program, QString::fromLatin1(Bytes("/p\0q\x01\x0B\x1B\x7F")));
    // The blank before the CR is trimmed, but the quotes stay because the value does not begin
    // with one.
    EXPECT_EQ(files, QStringLiteral("/f\u00DC") + QChar(0) + QStringLiteral(" \"x\""));
    const bool autoSave = ini.ReadBool(Options, QStringLiteral("Auto Save"), true);

    ini.WriteString(Options, QStringLiteral("Program Directory"), program);
    ini.WriteString(Options, QStringLiteral("File Directory"), files);
    ini.WriteInteger(Options, QStringLiteral("Delay Time"), 600);
    ini.WriteBool(Options, QStringLiteral("Auto Save"), autoSave);
    // head is unchanged because its two values were written back equal. Auto Save goes from 5 to
    // 1, since a bool is written as one or zero; mid(12) drops its old line, 11 characters and the
    // CR.
    EXPECT_EQ(Contents(), head + "Delay Time=600\rAuto Save=1\r" + tail.mid(12));
    EXPECT_EQ(ini.ReadString(Options, QStringLiteral("Program Directory"), {}), program);
    EXPECT_EQ(ini.ReadString(Options, QStringLiteral("File Directory"), {}), files);
    // A lone NUL is a value of one character; it must neither be trimmed away nor end the text
    // early.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("x"), {}), QString(QChar(0)));
}

// A key whose line already reads as the value keeps its line, spacing and quotes and all; only
// a value that differs is written in the program's own form.
TEST_F(IniFile, UnchangedValuesKeepTheirLines)
{
    // The first two lines are not in the form a write would choose: small letters and blanks
    // around the equals sign, and quotes that /f does not need.
    const QByteArray file = "[program options]\n  delay time = 500 \nFile Directory='/f'\n"
                            "Program Directory=\" /p\"\n";
    Put(file);
    TIniFile ini(path_);
    // Each of these three calls passes what reading gives for its line, so the file must come out
    // byte for byte the same.
    ini.WriteInteger(Options, QStringLiteral("Delay Time"), 500);
    ini.WriteString(Options, QStringLiteral("File Directory"), QStringLiteral("/f"));
    ini.WriteString(Options, QStringLiteral("Program Directory"), QStringLiteral(" /p"));
    EXPECT_EQ(Contents(), file);
    // One differing value has its line written anew as key, equals sign and value in the caller's
    // spelling; the header in small letters and the other two lines stay.
    ini.WriteInteger(Options, QStringLiteral("Delay Time"), 501);
    EXPECT_EQ(Contents(), "[program options]\nDelay Time=501\nFile Directory='/f'\n"
                          "Program Directory=\" /p\"\n");
}

// UTF-16 text with its byte-order mark, in either byte order.
QByteArray Utf16(const QString& text, bool le)
{
    QByteArray out;
    // Goes by UTF-16 code units, so a character beyond 16 bits passes as its two surrogates. The
    // mark is split like the rest and comes out as FF FE for little-endian and FE FF for
    // big-endian.
    for (const QChar c : QChar(0xFEFF) + text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        out.append(le ? lo : hi).append(le ? hi : lo);
    }
    return out;
}

// A file keeps its encoding: the lines a write does not change keep their bytes, and the
// changed or added text goes in the way the file holds its text, reading back as written.
TEST_F(IniFile, WritesKeepTheFilesEncoding)
{
    const QString fd = QStringLiteral("File Directory");
    const QString dt = QStringLiteral("Delay Time");
    // The literals are broken up after the escapes because the letters "be" that follow would be
    // read as further hex digits.
    const QByteArray latin = "[Program Options]\nProgram Directory=/home/\xDC"
                             "ber\nDelay Time=5\n";
    const QByteArray utf8 = "[Program Options]\nProgram Directory=/home/\xC3\x9C"
                            "ber\nDelay Time=5\n";
    // Holds a NUL character and a surrogate pair beside plain text; "changed" differs from it in
    // the single digit 5 to 6.
    const QString text = QStringLiteral("[Program Options]\r\nProgram Directory=/\u00DC") +
                         QChar(0) + QStringLiteral("\U0001F600\r\nDelay Time=5\r\n");
    const QString changed = QStringLiteral("[Program Options]\r\nProgram Directory=/\u00DC") +
                            QChar(0) + QStringLiteral("\U0001F600\r\nDelay Time=6\r\n");
    // before and after are whole files. The key "<Other>" is a marker that the loop turns into
    // section Other with key k.
    struct Row {
        const char* name;
        QByteArray before;
        QString key;
        QString value;
        QByteArray after;
    };
    const Row rows[] = {
        {"latin-1 value written back", latin, QStringLiteral("Program Directory"),
         QStringLiteral("/home/\u00DCber"), latin},
        {"latin-1 file takes latin-1", latin, fd, QStringLiteral("/\u00E9t\u00E9"),
         latin + "File Directory=/\xE9t\xE9\n"},
        {"latin-1 file, text beyond latin-1 as utf-8", latin, fd, QStringLiteral("/\u65E5"),
         latin + "File Directory=/\xE6\x97\xA5\n"},
        {"latin-1 that would read as utf-8 goes in as utf-8", latin, fd,
         QStringLiteral("/\u00C3\u00A9"), latin + "File Directory=/\xC3\x83\xC2\xA9\n"},
        {"utf-8 file takes utf-8", utf8, fd, QStringLiteral("/\u00E9"),
         utf8 + "File Directory=/\xC3\xA9\n"},
        {"utf-16le key changed", Utf16(text, true), dt, QStringLiteral("6"), Utf16(changed, true)},
        {"utf-16be key changed", Utf16(text, false), dt, QStringLiteral("6"),
         Utf16(changed, false)},
        {"utf-16le key added", Utf16(text, true), fd, QStringLiteral("/\u65E5"),
         Utf16(text + QStringLiteral("File Directory=/\u65E5\r\n"), true)},
        {"utf-16le section added", Utf16(text, true), QStringLiteral("<Other>"),
         QStringLiteral("\u00E9"),
         Utf16(text + QStringLiteral("\r\n[Other]\r\nk=\u00E9\r\n"), true)},
        {"utf-16le odd last byte kept last", Utf16(text, true) + "\x01", dt, QStringLiteral("6"),
         Utf16(changed, true) + "\x01"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Put(r.before);
        TIniFile ini(path_);
        const bool other = r.key == QStringLiteral("<Other>");
        const QString section = other ? QStringLiteral("Other") : Options;
        const QString key = other ? QStringLiteral("k") : r.key;
        const QString program = ini.ReadString(Options, QStringLiteral("Program Directory"), {});
        ini.WriteString(section, key, r.value);
        EXPECT_EQ(Contents(), r.after);
        EXPECT_EQ(ini.ReadString(section, key, {}), r.value);
        // The old value must decode as before; that would fail if the added text changed the
        // encoding the file is read in.
        EXPECT_EQ(ini.ReadString(Options, QStringLiteral("Program Directory"), {}), program);
        // Without this, two empty strings would satisfy the comparison above.
        EXPECT_FALSE(program.isEmpty());
    }
}

TEST_F(IniFile, LineBreaksCannotInjectLines)
{
    Put("[Program Options]\nDelay Time=1\n");
    TIniFile ini(path_);
    // Put into the file as it is, this value would end its own line early and bring in a section
    // and a second Delay Time.
    const QString lf = QStringLiteral("/x\n[Evil]\nDelay Time=0");
    ExpectWriteRefused([&] { ini.WriteString(Options, QStringLiteral("File Directory"), lf); });
    ExpectWriteRefused([&] {
        ini.WriteString(Options, QStringLiteral("File Directory"), QStringLiteral("/x\ry"));
    });
    // Key names are checked as well: a break or an equals sign would end the name too soon, a
    // bracket in front looks like a section header, and a blank name is nothing once trimmed.
    ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("a\nb"), 1); });
    ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("a=b"), 1); });
    ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("[a]"), 1); });
    ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral(" "), 1); });
    // Between brackets this name would come out as two headers, [A] and [B].
    ExpectWriteRefused([&] { ini.WriteInteger(QStringLiteral("A]\n[B"), QStringLiteral("k"), 1); });
    ExpectWriteRefused([&] { ini.WriteInteger(QString(), QStringLiteral("k"), 1); });
}

TEST_F(IniFile, ImmutableFileRefusesEveryWrite)
{
    Put("[Program Options]\nDelay Time=1\n");
    snaptest::TImmutableFile lock(path_);
    // Where the file cannot be made immutable the writes below would go through, so the test is
    // skipped with the reason instead of failing.
    if (!lock.ok())
        GTEST_SKIP() << lock.why().toStdString();
    TIniFile ini(path_);
    // unchanged values too: a save at exit must still report the read-only file
    ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1); });
    ExpectWriteRefused([&] { ini.WriteBool(Options, QStringLiteral("Auto Save"), true); });
    // The lock stops writes only; the old value can still be read.
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 1);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Snapholme.Ini")});
}

TEST_F(IniFile, MissingFolderIsNotCreated)
{
    const QString folder = dir_.filePath(QStringLiteral("gone"));
    // path_ itself is moved so that the helper checks the error message against the new name.
    path_ = folder + QStringLiteral("/Snapholme.Ini");
    TIniFile ini(path_);
    ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1); });
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(IniFile, RelativeNameIsReportedWithItsFullPath)
{
    const QString cwd = QDir::currentPath();
    // The working directory belongs to the whole process, so it is set back below; later tests
    // would otherwise run from a folder that is about to be deleted.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    TIniFile ini(QStringLiteral("missing/Snapholme.Ini"));
    // ExpectWriteRefused compares the message with path_, which is not the file written here, so
    // the error is caught by hand.
    try {
        ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1);
        ADD_FAILURE() << "no error raised";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message,
                  QStringLiteral("Unable to write to ") + dir_.path() + "/missing/Snapholme.Ini");
    }
    QDir::setCurrent(cwd);
}

// A file we could not read whole is neither loaded nor replaced.
TEST_F(IniFile, HugeFileReadsAsEmptyAndIsNeverRewritten)
{
    // A valid key stands at the very start, so a reader that took only the first part of the file
    // would find 5. Getting 800 shows that the file is turned down as a whole.
    const QByteArray big = "[Program Options]\nDelay Time=5\n" + QByteArray(2 * 1024 * 1024, 'x');
    Put(big);
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 800);
    const QString why =
        QStringLiteral("The file is larger than 1 MiB, too large to be a settings file.");
    EXPECT_EQ(ini.ReadProblem(), why);
    // The refused write must give the same reason as the failed read, so the user is told the
    // actual cause.
    EXPECT_EQ(
        ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1); }),
        why);
    EXPECT_EQ(Contents().size(), big.size());

    // nor grown past what it could read back
    Put("[Program Options]\n");
    // The limit holds for the result of a write too: the value alone is 1024 * 1024 characters, so
    // with its key and header the file would pass 1 MiB.
    ExpectWriteRefused([&] {
        ini.WriteString(Options, QStringLiteral("File Directory"),
                        QString(1024 * 1024, QLatin1Char('y')));
    });
}

// A link to nowhere reads as no file, but is not written through: the file would appear
// wherever the link points.
TEST_F(IniFile, DanglingLinkIsNeitherReadNorWrittenThrough)
{
    const QString target = dir_.filePath(QStringLiteral("elsewhere/Settings.Ini"));
    // The target's folder has to exist, or writing through the link would fail for that reason and
    // prove nothing.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    ASSERT_TRUE(QFile::link(target, path_));
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 800);
    const QString why =
        QStringLiteral("The file is a link to %1, where there is no file.").arg(target);
    EXPECT_EQ(ini.ReadProblem(), why);
    EXPECT_EQ(
        ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1); }),
        why);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(path_).isSymLink());
    // a file that is there reads without a problem
    Put("[Program Options]\nDelay Time=1\n");
    // Put followed the link and so created the target; the link now leads to a real file.
    EXPECT_EQ(ini.ReadProblem(), QString());
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QFile::remove(path_));
    // With the link gone as well there is simply no file, which counts as no problem, unlike a
    // link to nowhere.
    EXPECT_EQ(ini.ReadProblem(), QString());
}

// The mode says read-only even where root's permission checks would let the write through.
TEST_F(IniFile, WriteProtectedFileOrFolderIsNotReplaced)
{
    Put("[Program Options]\nDelay Time=1\n");
    TIniFile ini(path_);
    const QByteArray file = QFile::encodeName(path_);
    const QByteArray folder = QFile::encodeName(dir_.path());
    // Makes the folder writable again even when an ASSERT leaves the test early. As a local it
    // runs before the fixture's QTemporaryDir, which could otherwise not delete the contents.
    struct Restore {
        QByteArray folder;
        ~Restore() { ::chmod(folder.constData(), 0700); }
    } restore{folder};

    // No write bit is left for anyone. The value written next equals the one in the file, so even
    // a save that changes nothing is refused.
    ASSERT_EQ(::chmod(file.constData(), 0444), 0);
    EXPECT_EQ(
        ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1); }),
        QStringLiteral("The file is write-protected."));
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    // The file has its write bit back, so from here on the folder alone is the obstacle.
    ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
    const QString folderWhy = QStringLiteral("The folder %1 is write-protected.").arg(dir_.path());
    EXPECT_EQ(
        ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("Delay Time"), 2); }),
        folderWhy);
    // A file that does not exist yet must be refused for the same reason. It is not path_, so the
    // helper cannot be used.
    TIniFile fresh(dir_.filePath(QStringLiteral("New.Ini")));
    try {
        fresh.WriteInteger(Options, QStringLiteral("Delay Time"), 2);
        ADD_FAILURE() << "no error raised";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Reason, folderWhy);
    }
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Snapholme.Ini")});

    // a write bit for the owner is enough
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
    ASSERT_EQ(::chmod(file.constData(), 0600), 0);
    ini.WriteInteger(Options, QStringLiteral("Delay Time"), 3);
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 3);
}

TEST_F(IniFile, FolderOrPipeInPlaceOfTheFile)
{
    TIniFile ini(path_);
    // A folder that bears the file's name reads as no settings, and a write must not put a file in
    // its place.
    ASSERT_TRUE(QDir().mkdir(path_));
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 800);
    ExpectWriteRefused([&] { ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1); });
    EXPECT_TRUE(QFileInfo(path_).isDir());
    ASSERT_TRUE(QDir().rmdir(path_));

    // a pipe would block a reader forever
    ASSERT_EQ(::mkfifo(QFile::encodeName(path_).constData(), 0644), 0);
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 800);
    // The helper is no use here: its Contents would open the pipe for reading and wait for a
    // writer.
    try {
        ini.WriteInteger(Options, QStringLiteral("Delay Time"), 1);
        ADD_FAILURE() << "no error raised";
    } catch (const EIniFileException&) {
    }
    // Shows that the refused write did not replace the pipe with a regular file.
    EXPECT_FALSE(QFileInfo(path_).isFile());
}

} // namespace

// Files of every line-end style: each line ends in `eol`, the last one in `last` (empty: no
// line end at all). Reading sees the same keys in each; a write keeps every other line apart
// and byte for byte, and its own line stays a line of its own.
struct LineEndStyle {
    // Becomes part of the test's name, so it must be unique and consist of letters, digits or
    // underscores.
    const char* name;
    const char* eol;
    const char* last;
};

// IniFile already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class IniLineEnds : public IniFile, public ::testing::WithParamInterface<LineEndStyle> {
protected:
    // Lines of the file, each with its own line end.
    static QList<QByteArray> Lines(const QByteArray& data)
    {
        QList<QByteArray> out;
        qsizetype start = 0;
        // For CR LF the index steps on to the LF, so at the append it stands on the last byte of
        // the line end in each case. "a\r\n\nb" gives "a\r\n", "\n" and "b".
        for (qsizetype i = 0; i < data.size(); ++i) {
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            else if (data[i] != '\r' && data[i] != '\n')
                continue;
            out.append(data.mid(start, i + 1 - start));
            start = i + 1;
        }
        // Keeps a last line that has no end; data that closes with a line end adds no empty line
        // here.
        if (start < data.size())
            out.append(data.mid(start));
        return out;
    }

    static QByteArray Content(QByteArray line)
    {
        // A line without an end comes back unchanged, which the write test uses to recognise an
        // open last line.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    QByteArray File() const
    {
        // Delay Time is in both sections with different values, 7 and 5, so a lookup in the wrong
        // section shows. The last line alone takes the style's own ending.
        const QByteArray e = GetParam().eol;
        return "[Other]" + e + "Delay Time=7" + e + e + "[Program Options]" + e +
               "Program Directory=/p" + e + "; note" + e + "File Directory=/f" + e +
               "Delay Time=5" + GetParam().last;
    }

    struct Key {
        QString section, key, value;
    };
    // Must list the same keys and values that File puts together, since the read and write tests
    // both check against it.
    std::vector<Key> Keys() const
    {
        return {{QStringLiteral("Other"), QStringLiteral("Delay Time"), QStringLiteral("7")},
                {Options, QStringLiteral("Program Directory"), QStringLiteral("/p")},
                {Options, QStringLiteral("File Directory"), QStringLiteral("/f")},
                {Options, QStringLiteral("Delay Time"), QStringLiteral("5")}};
    }

    // changed is the key just written. Its old value is left out of the loop and the new one
    // checked afterwards, whether or not the file had that key before.
    void ExpectKeys(const TIniFile& ini, const Key* changed = nullptr)
    {
        for (const Key& k : Keys()) {
            if (changed && changed->section == k.section && changed->key == k.key)
                continue;
            EXPECT_EQ(ini.ReadString(k.section, k.key, QStringLiteral("<none>")), k.value)
                << k.section.toStdString() << "/" << k.key.toStdString() << " in\n"
                << Contents().toStdString();
        }
        if (changed) {
            EXPECT_EQ(ini.ReadString(changed->section, changed->key, QStringLiteral("<none>")),
                      changed->value);
        }
    }
};

TEST_P(IniLineEnds, ReadingSeesEveryKey)
{
    Put(File());
    TIniFile ini(path_);
    ExpectKeys(ini);
    // This is the file's last line, so the number must come out whether CR LF, a lone CR or
    // nothing follows it.
    EXPECT_EQ(ini.ReadInteger(Options, QStringLiteral("Delay Time"), 800), 5);
    EXPECT_EQ(ini.ReadString(Options, QStringLiteral("Auto Save"), QStringLiteral("<none>")),
              QStringLiteral("<none>"));
}

TEST_P(IniLineEnds, WritesKeepEveryOtherLineApartAndByteForByte)
{
    const Key writes[] = {
        {Options, QStringLiteral("Auto Save"), QStringLiteral("1")},          // added at the end
        {Options, QStringLiteral("Delay Time"), QStringLiteral("9")},         // the last line
        {Options, QStringLiteral("Program Directory"), QStringLiteral("/q")}, // a middle line
        {QStringLiteral("Other"), QStringLiteral("Auto Save"), QStringLiteral("0")}, // mid-file
        {QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v")}, // a new section
    };
    for (const Key& w : writes) {
        SCOPED_TRACE(w.section.toStdString() + "/" + w.key.toStdString());
        // The file is built afresh for each write, so no case depends on the one before.
        const QByteArray before = File();
        Put(before);
        TIniFile ini(path_);
        ini.WriteString(w.section, w.key, w.value);
        const QByteArray after = Contents();
        ExpectKeys(ini, &w);

        // Every line of the old file is still there, in order, bar the one that was replaced;
        // a line that had no line end may have gained one.
        QByteArray replaced;
        // Stays empty when the key is new, and then every old line must be found again. For Delay
        // Time in Program Options it is "Delay Time=5"; the 7 under Other belongs to another
        // section and stays required.
        for (const Key& k : Keys())
            if (k.section == w.section && k.key == w.key)
                replaced = (k.key + "=" + k.value).toUtf8();
        // The search uses this list up from the front, so order counts: each old line has to
        // appear after the one matched before it. Added lines are passed over on the way.
        QList<QByteArray> rest = Lines(after);
        for (const QByteArray& line : Lines(before)) {
            if (!replaced.isEmpty() && Content(line) == replaced)
                continue;
            // True for a last line without an end. Such a line is compared by its text, so "Delay
            // Time=5" may now be "Delay Time=5\n"; all others must match with their line end.
            const bool open = Content(line) == line;
            while (!rest.isEmpty() &&
                   !(open ? Content(rest.front()) == line : rest.front() == line))
                rest.removeFirst();
            ASSERT_FALSE(rest.isEmpty()) << "lost or changed: " << line.toStdString() << " in\n"
                                         << after.toStdString();
            // Takes out the match itself, so that it cannot stand in for a second equal line.
            rest.removeFirst();
        }
        // The written line is one line of its own.
        const QByteArray own = (w.key + "=" + w.value).toUtf8();
        // Counts whole lines, so a value that ran into its neighbour gives 0 and one written twice
        // gives 2.
        int found = 0;
        for (const QByteArray& line : Lines(after))
            found += Content(line) == own ? 1 : 0;
        EXPECT_EQ(found, 1) << after.toStdString();
    }
}

// Each style runs through both parameterised tests. The last line ends as the others do, in a lone
// CR, or not at all.
INSTANTIATE_TEST_SUITE_P(
    Styles, IniLineEnds,
    ::testing::Values(LineEndStyle{"Lf", "\n", "\n"}, LineEndStyle{"LfNoneAtEnd", "\n", ""},
                      LineEndStyle{"CrLf", "\r\n", "\r\n"},
                      LineEndStyle{"CrLfNoneAtEnd", "\r\n", ""},
                      LineEndStyle{"CrLfLoneCrAtEnd", "\r\n", "\r"},
                      LineEndStyle{"LoneCr", "\r", "\r"}, LineEndStyle{"LoneCrNoneAtEnd", "\r", ""},
                      LineEndStyle{"LfLoneCrAtEnd", "\n", "\r"}),
    [](const ::testing::TestParamInfo<LineEndStyle>& row) { return row.param.name; });

// A line end written next to a lone CR or before an empty LF line must not join it into one
// CR LF: the neighbouring line would lose its end, or a blank line would vanish.
TEST_F(IniFile, NewLinesNeverJoinTheirNeighboursLineEnds)
{
    struct Row {
        const char* name;
        QByteArray before;
        const char* section;
        QByteArray after;
    };
    // In the first row j=2 goes in before an empty line that is a bare LF. Ending it in a lone CR
    // would make the two into one CR LF and the blank line would vanish, so it ends in CR LF. In
    // the second row x=1 ends in a lone CR; a bare LF after it would merge in the same way, so the
    // blank line is written as CR LF although the new header and key end in LF.
    const Row rows[] = {
        {"key before an empty LF line", "[S]\rk=1\r\n\n[T]\rx=1\r", "S",
         "[S]\rk=1\r\nj=2\r\n\n[T]\rx=1\r"},
        {"section after a lone CR in an LF file", "[T]\nx=1\r", "S", "[T]\nx=1\r\r\n[S]\nj=2\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Put(r.before);
        TIniFile ini(path_);
        ini.WriteInteger(QString::fromLatin1(r.section), QStringLiteral("j"), 2);
        EXPECT_EQ(Contents(), r.after);
        // x stands behind the inserted key in the first row and before the new section in the
        // second, and must be readable in both.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("T"), QStringLiteral("x"), 0), 1);
    }
}
