// The atomic writer where it is attacked or cut short: a process killed midway leaves no file
// behind; temporary files an earlier kill left are removed by the next write into the folder,
// but never one a writer still holds nor anybody else's; links in a shared sticky folder are
// followed only as the kernel's protection of such folders would; and a file or folder without
// any write bit is not written even by root.

#include "toolkit/core/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace snap;

namespace {

constexpr uid_t kOther = 65534; // nobody: a user other than the one running the tests

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteRaw(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Writes as on a file system without unnamed temporary files while it lives.
struct TNamedTemporaries {
    TNamedTemporaries() { TAtomicFileWriter::SetUnnamedTemporaries(false); }
    ~TNamedTemporaries() { TAtomicFileWriter::SetUnnamedTemporaries(true); }
};

// A child process that writes path in 1 MiB pieces and is killed with SIGKILL once it has
// written `pieces` of them and is still writing. True when it died of the kill.
bool KillWriterMidway(const QString& path, int pieces)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(ready[0]);
        TAtomicFileWriter writer(path);
        const QByteArray piece(1 << 20, 'n');
        for (int i = 0;; ++i) {
            if (!writer.Write(piece.constData(), piece.size()))
                ::_exit(3);
            if (i + 1 == pieces && ::write(ready[1], "w", 1) != 1)
                ::_exit(4);
            if (i + 1 >= pieces)
                ::pause(); // still writing, as far as the file is concerned
        }
    }
    ::close(ready[1]);
    char c = 0;
    const bool wrote = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return wrote && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

const QRegularExpression kTemporary(QStringLiteral("^\\.capture\\.bmp\\.[0-9a-f]{8}\\.tmp$"));

TEST(WriterKilled, AKillMidwayLeavesTheOldFileAndNoOtherName)
{
    for (const bool old : {true, false}) {
        SCOPED_TRACE(old ? "over an old file" : "a new file");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("capture.bmp"));
        if (old)
            WriteRaw(path, "BM the picture saved before");
        ASSERT_TRUE(KillWriterMidway(path, 8));
        EXPECT_EQ(Entries(dir.path()),
                  old ? QStringList{QStringLiteral("capture.bmp")} : QStringList{});
        if (old) {
            EXPECT_EQ(ReadAll(path), "BM the picture saved before");
        }
    }
}

// Where the file system has no unnamed files, a kill leaves the named one; the next write into
// the folder removes it and any other of ours that no writer holds, and nothing else.
TEST(WriterKilled, TheNextWriteRemovesLeftTemporariesOnly)
{
    TNamedTemporaries named;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("capture.bmp"));
    WriteRaw(path, "BM old");
    ASSERT_TRUE(KillWriterMidway(path, 2));
    QStringList left = Entries(dir.path()).filter(kTemporary);
    ASSERT_EQ(left.size(), 1) << Entries(dir.path()).join(' ').toStdString();

    // Left by an earlier version, which wrote the tag without leading zeros.
    WriteRaw(dir.filePath(QStringLiteral(".old.bmp.1a2b.tmp")), "left");
    // Not ours by name, or not a file.
    const QStringList foreign{QStringLiteral(".notes.txt.tmp"), QStringLiteral(".old.bmp.1A2B.tmp"),
                              QStringLiteral(".old.bmp.123456789.tmp"),
                              QStringLiteral("old.bmp.1a2b.tmp"), QStringLiteral("..1a2b.tmp")};
    for (const QString& name : foreign)
        WriteRaw(dir.filePath(name), "someone else's");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".dir.bmp.12345678.tmp")));
    QStringList kept = foreign;
    kept << QStringLiteral(".dir.bmp.12345678.tmp");
    // Another user's: never ours to remove, even where we could.
    const QString theirs = dir.filePath(QStringLiteral(".their.bmp.0badcafe.tmp"));
    WriteRaw(theirs, "theirs");
    if (::chown(Encoded(theirs).constData(), kOther, kOther) == 0)
        kept << QStringLiteral(".their.bmp.0badcafe.tmp");
    else
        QFile::remove(theirs);

    // A write in progress holds its file: it must survive, and end well.
    TAtomicFileWriter live(dir.filePath(QStringLiteral("other.bmp")));
    ASSERT_TRUE(live.Write("live", 4));
    const QStringList liveTemp =
        Entries(dir.path()).filter(QRegularExpression(QStringLiteral("^\\.other\\.bmp\\.")));
    ASSERT_EQ(liveTemp.size(), 1);
    kept << liveTemp;

    ASSERT_TRUE(TryWriteFileAtomic(dir.filePath(QStringLiteral("new.bmp")), "BM new"));
    kept << QStringLiteral("capture.bmp") << QStringLiteral("new.bmp");
    kept.sort();
    EXPECT_EQ(Entries(dir.path()), kept);
    EXPECT_EQ(ReadAll(path), "BM old");

    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("other.bmp"))), "live");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(liveTemp.first())));
}

// --- links in a shared folder ----------------------------------------------------------------

bool IsRoot()
{
    return ::geteuid() == 0;
}

struct TLinkCase {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner; // the follower is root
    bool dangling;
    bool followed;
};

void PrintTo(const TLinkCase& row, std::ostream* os)
{
    *os << row.name;
}

class SharedFolderLinks : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(SharedFolderLinks, AreFollowedOnlyAsTheKernelWould)
{
    if (!IsRoot())
        GTEST_SKIP() << "links of another user need root to make";
    const TLinkCase& row = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString shared = root.filePath(QStringLiteral("shared"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_EQ(::chmod(Encoded(shared).constData(), row.folderMode), 0);
    ASSERT_EQ(::chown(Encoded(shared).constData(), row.folderOwner, row.folderOwner), 0);
    const QString target = elsewhere + QStringLiteral("/victim.bmp");
    if (!row.dangling) {
        WriteRaw(target, "theirs");
        ASSERT_EQ(::chown(Encoded(target).constData(), kOther, kOther), 0);
    }
    const QString link = shared + QStringLiteral("/Capture 1.bmp");
    // Relative, as the kernel reads it: from the link's own folder.
    ASSERT_EQ(::symlink("../elsewhere/victim.bmp", Encoded(link).constData()), 0);
    ASSERT_EQ(::lchown(Encoded(link).constData(), row.linkOwner, row.linkOwner), 0);

    const TWriteTarget resolved = ResolveWriteTarget(link);
    const bool written = TryWriteFileAtomic(link, "mine");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Entries(shared), QStringList{QStringLiteral("Capture 1.bmp")});
    if (row.followed) {
        EXPECT_TRUE(resolved.Linked);
        EXPECT_EQ(QFileInfo(resolved.File).canonicalFilePath(),
                  QFileInfo(target).canonicalFilePath());
        EXPECT_EQ(resolved.Exists, !row.dangling);
        EXPECT_TRUE(written);
        EXPECT_EQ(ReadAll(target), "mine");
    } else {
        EXPECT_TRUE(resolved.File.isEmpty());
        EXPECT_EQ(resolved.Error, EACCES);
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadAll(target), row.dangling ? QByteArray("<missing>") : "theirs");
        EXPECT_EQ(Entries(elsewhere),
                  row.dangling ? QStringList{} : QStringList{QStringLiteral("victim.bmp")});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFolderLinks,
    ::testing::Values(TLinkCase{"AnotherUsersDanglingLinkInASharedStickyFolder", 01777, 0, kOther,
                                true, false},
                      TLinkCase{"AnotherUsersLinkToTheirFile", 01777, 0, kOther, false, false},
                      TLinkCase{"OwnLinkToAnotherUsersFile", 01777, 0, 0, false, true},
                      TLinkCase{"OwnDanglingLink", 01777, 0, 0, true, true},
                      TLinkCase{"LinkOfTheFoldersOwner", 01777, kOther, kOther, false, true},
                      TLinkCase{"NotStickyFolder", 0777, 0, kOther, false, true},
                      TLinkCase{"StickyFolderOnlyItsGroupMayWrite", 01775, 0, kOther, false, true}),
    [](const auto& row) { return std::string(row.param.name); });

// Every link on the way is asked: one of the user's own that leads on to a planted one is
// refused as the planted one is.
TEST(SharedFolderLinkChain, APlantedLinkFurtherOnIsRefused)
{
    if (!IsRoot())
        GTEST_SKIP() << "links of another user need root to make";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray shared = Encoded(root.filePath(QStringLiteral("shared")));
    ASSERT_EQ(::mkdir(shared.constData(), 0700), 0);
    ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
    const QByteArray planted = shared + "/planted";
    ASSERT_EQ(::symlink("/nonexistent/elsewhere.bmp", planted.constData()), 0);
    ASSERT_EQ(::lchown(planted.constData(), kOther, kOther), 0);
    const QString own = root.filePath(QStringLiteral("own.bmp"));
    ASSERT_EQ(::symlink(planted.constData(), Encoded(own).constData()), 0);
    EXPECT_EQ(ResolveWriteTarget(own).Error, EACCES);
    EXPECT_FALSE(TryWriteFileAtomic(own, "mine"));
}

// A folder on the way is reached by the same rule: a planted link to a folder is refused, one
// of the user's own is followed, and the file is then no link itself.
TEST(SharedFolderLinkChain, AFolderLinkOnTheWayIsAskedLikeAnyOther)
{
    if (!IsRoot())
        GTEST_SKIP() << "links of another user need root to make";
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray shared = Encoded(root.filePath(QStringLiteral("shared")));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_EQ(::mkdir(shared.constData(), 0700), 0);
    ASSERT_EQ(::chmod(shared.constData(), 01777), 0);
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_EQ(::symlink("../elsewhere", (shared + "/planted").constData()), 0);
    ASSERT_EQ(::lchown((shared + "/planted").constData(), kOther, kOther), 0);
    ASSERT_EQ(::symlink("../elsewhere", (shared + "/own").constData()), 0);

    const QString planted = QFile::decodeName(shared) + QStringLiteral("/planted/Capture 1.bmp");
    EXPECT_EQ(ResolveWriteTarget(planted).Error, EACCES);
    EXPECT_FALSE(TryWriteFileAtomic(planted, "mine"));
    EXPECT_EQ(Entries(elsewhere), QStringList{});
    ASSERT_TRUE(QDir().mkdir(elsewhere + QStringLiteral("/sub")));
    const QString own = QFile::decodeName(shared) + QStringLiteral("/own/./sub/../Capture 1.bmp");
    const TWriteTarget target = ResolveWriteTarget(own);
    EXPECT_EQ(target.File, QFileInfo(elsewhere).canonicalFilePath() + "/Capture 1.bmp");
    EXPECT_FALSE(target.Linked);
    EXPECT_FALSE(target.Exists);
}

TEST(SharedFolderLinkChain, ALoopIsRefused)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString a = root.filePath(QStringLiteral("a.bmp"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("b.bmp")), a));
    ASSERT_TRUE(QFile::link(a, root.filePath(QStringLiteral("b.bmp"))));
    EXPECT_EQ(ResolveWriteTarget(a).Error, ELOOP);
    EXPECT_FALSE(TryWriteFileAtomic(a, "x"));
    EXPECT_EQ(Entries(root.path()),
              (QStringList{QStringLiteral("a.bmp"), QStringLiteral("b.bmp")}));
}

// --- write protection ------------------------------------------------------------------------

// A mode without any write bit protects the file even from root, whom access() lets through;
// a folder without one likewise keeps new files out.
TEST(WriteProtection, NoWriteBitMeansNotWrittenEvenByRoot)
{
    struct Row {
        const char* name;
        bool old;
        mode_t file;
        mode_t folder;
        bool written;
    };
    const Row rows[] = {
        {"read-only file", true, 0444, 0755, false},
        {"file without any bit", true, 0000, 0755, false},
        {"file only its group may write", true, 0464, 0755, true},
        {"writable file", true, 0644, 0755, true},
        {"new file in a read-only folder", false, 0, 0555, false},
        {"writable file in a read-only folder", true, 0644, 0555, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The group's bit is not this user's: only root has it through the mode alone.
        if (!IsRoot() && r.written && !(r.file & 0200))
            continue;
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString folder = root.filePath(QStringLiteral("images"));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/Capture 1.bmp");
        if (r.old) {
            WriteRaw(path, "BM old");
            ASSERT_EQ(::chmod(Encoded(path).constData(), r.file), 0);
        }
        ASSERT_EQ(::chmod(Encoded(folder).constData(), r.folder), 0);
        EXPECT_EQ(TryWriteFileAtomic(path, "BM new"), r.written);
        // Read as root could; the test's own read needs the bits back.
        ::chmod(Encoded(path).constData(), 0644);
        EXPECT_EQ(ReadAll(path), r.written ? QByteArray("BM new")
                                 : r.old   ? QByteArray("BM old")
                                           : QByteArray("<missing>"));
        EXPECT_EQ(Entries(folder).size(), r.old || r.written ? 1 : 0);
        ::chmod(Encoded(folder).constData(), 0755);
    }
}

} // namespace

// A NUL in a name (a folder setting can hold one) would end the name where the kernel reads it:
// the file would land in a folder the name does not say.
TEST(WriteTarget, ANameWithANulIsRefused)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("shots")));
    const QString path =
        root.path() + QStringLiteral("/shots") + QChar(0) + QStringLiteral("x/Capture 1.bmp");
    EXPECT_EQ(ResolveWriteTarget(path).Error, EINVAL);
    EXPECT_FALSE(TryWriteFileAtomic(path, "BM new"));
    EXPECT_EQ(Entries(root.filePath(QStringLiteral("shots"))), QStringList());
}
