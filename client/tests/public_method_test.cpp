// Public methods: archive unpacking (hostile archives refused, only the
// expected certificate files land), flat certificate copies, the program
// runner (exit codes, missing programs, cleaned environment, the end time
// limit, output lines), certificate conversions and time stamps.
#include "test_home.h"
// Runs the static helpers of PublicMethod on prepared input and checks both the answer and what is
// left behind: files on disk, processes, environment variables or the text of a clock reading.
// Archives are written by MakeZip, which needs python3, and some are then cut or overwritten byte
// by byte before zipReader sees them. The copy tests share the CopyFiles tree, while the runner
// tests start real programs and change the environment through ScopedEnv. Checks that need another
// time zone or home folder run in a child process, so the settings of this one stay as they are.
TEST_HOME_PREINIT();

#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "app_constants.h"
#include "config.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "public_method.h"

namespace {

namespace fs = std::filesystem;
using nuvi::testing::DirEntries;
using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

// The test helpers work with std::string and PublicMethod takes QString; the text is converted as
// UTF-8.
QString Q(const std::string &s)
{
    return QString::fromStdString(s);
}

// One archive entry: kind "file", "dir" or "link" (data is the link target).
struct Entry {
    // The script tests for "link" and "dir"; any other word is written as a regular file.
    std::string kind;
    std::string name;
    // For a folder this is left empty.
    std::string data;
};

// Writes the archive with Python's zipfile, names exactly as given.
void MakeZip(const std::string &path, const std::vector<Entry> &entries)
{
    // Reads its arguments in threes: kind, name, data. Marking the entries as made on Unix gives
    // the upper half of external_attr its meaning as a file mode, and that mode is what makes an
    // entry a symbolic link, a folder or a regular file to whoever unpacks it.
    static const char *const kScript =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "a = sys.argv[2:]\n"
        "for i in range(0, len(a), 3):\n"
        "    zi = zipfile.ZipInfo(a[i + 1])\n"
        "    zi.create_system = 3\n"
        "    zi.compress_type = zipfile.ZIP_DEFLATED\n"
        "    if a[i] == 'link': zi.external_attr = 0o120777 << 16\n"
        "    elif a[i] == 'dir': zi.external_attr = (0o40755 << 16) | 0x10\n"
        "    else: zi.external_attr = 0o100644 << 16\n"
        "    z.writestr(zi, a[i + 2])\n"
        "z.close()\n";
    // Passed as a list and not through a shell, so names such as "../evil.pem" reach the script
    // unchanged. With -c, Python puts the path in sys.argv[1] and the entries from sys.argv[2] on.
    std::vector<std::string> argv = { "python3", "-c", kScript, path };
    // With no entries the loop adds nothing and the script writes an archive that holds only its
    // closing record.
    for (const Entry &e : entries) {
        argv.insert(argv.end(), { e.kind, e.name, e.data });
    }
    ASSERT_TRUE(nuvi::testing::RunProgram(argv)) << path;
}

// Letters that deflate does not shrink much.
std::string Scrambled(size_t n)
{
    std::string s(n, 'a');
    // A fixed start value gives the same letters in each run, so a failing case can be repeated.
    uint32_t x = 12345u;
    for (char &c : s) {
        x = x * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>('a' + (x >> 16) % 26u);
    }
    return s;
}

// Compared with DirEntries as a whole set, so an unexpected extra file fails a test just as a
// missing one does.
std::set<std::string> Names(std::initializer_list<const char *> names)
{
    return std::set<std::string>(names.begin(), names.end());
}

// ---------------------------------------------------------------- zipReader

TEST(ZipReader, GoodArchiveLandsItsTopLevelPemFilesOnly)
{
    TempDir tmp;
    const std::string zip = tmp.file("CA.zip");
    // One entry for each rule: two that must land, one with another suffix, a folder, and a
    // certificate inside that folder which must not land. The 100000 equal letters shrink to very
    // little and must come out in full length.
    MakeZip(zip, { { "file", "a.pem", "AAAA" },
                   { "file", "b.pem", std::string(100000, 'B') },
                   { "file", "readme.txt", "text" },
                   { "dir", "sub/", "" },
                   { "file", "sub/c.pem", "CCCC" } });
    const std::string dst = tmp.file("unpacked");
    fs::create_directory(dst);
    // An older file of the same name is in the way and must be replaced by the archive's "AAAA".
    WriteFile(dst + "/a.pem", "old");

    EXPECT_TRUE(PublicMethod::zipReader(Q(zip), Q(dst)));
    EXPECT_EQ(DirEntries(dst), Names({ "a.pem", "b.pem" }));
    EXPECT_EQ(ReadFile(dst + "/a.pem"), "AAAA");
    EXPECT_EQ(ReadFile(dst + "/b.pem"), std::string(100000, 'B'));
    // Looks beside the destination too, where a forgotten working folder would show up.
    EXPECT_EQ(DirEntries(tmp.path()), Names({ "CA.zip", "unpacked" }));
}

TEST(ZipReader, MissingDestinationIsCreatedOneLevelOnly)
{
    TempDir tmp;
    const std::string zip = tmp.file("CA.zip");
    MakeZip(zip, { { "file", "a.pem", "A" } });

    // Only the last part of the path is missing, so it is created.
    EXPECT_TRUE(PublicMethod::zipReader(Q(zip), Q(tmp.file("new"))));
    EXPECT_EQ(ReadFile(tmp.file("new/a.pem")), "A");

    // Here the parent is missing as well; the call fails and must not leave "two" behind.
    EXPECT_FALSE(PublicMethod::zipReader(Q(zip), Q(tmp.file("two/levels"))));
    EXPECT_FALSE(FileExists(tmp.file("two")));
}

TEST(ZipReader, MissingArchiveLeavesTheDestinationUntouched)
{
    TempDir tmp;
    EXPECT_FALSE(PublicMethod::zipReader(Q(tmp.file("none.zip")), Q(tmp.file("dst"))));
    // The destination is not even created when there is no archive to read.
    EXPECT_TRUE(DirEntries(tmp.path()).empty());
}

TEST(ZipReader, HostileOrBrokenArchivesAreRefusedWhole)
{
    // keepBytes and corruptAt damage the finished archive; with both at 0 the entries themselves
    // are the problem.
    struct Case {
        const char *what;
        std::vector<Entry> entries;
        size_t keepBytes;  // 0: whole archive; else only this many bytes of it
        long corruptAt = 0;  // else these bytes of the archive are overwritten
    };
    // Several cases put a good ok.pem beside the bad entry, so an empty destination proves that
    // nothing was unpacked halfway. "a/../../inner.pem" steps into a, back out and once more up,
    // ending beside the destination. "ok.pem" and "./ok.pem" are two spellings of one file. For
    // the corrupted case, the header of 30 bytes and the name of 6 put the data at offset 36, so
    // writing at 60 hits the compressed data and leaves the header intact.
    const std::vector<Case> cases = {
        { "parent path", { { "file", "ok.pem", "OK" }, { "file", "../evil.pem", "EVIL" } }, 0 },
        { "absolute path", { { "file", "/abs.pem", "ABS" }, { "file", "ok.pem", "OK" } }, 0 },
        { "inner parent path", { { "file", "a/../../inner.pem", "IN" } }, 0 },
        { "symbolic link", { { "file", "ok.pem", "OK" }, { "link", "link.pem", "/etc/passwd" } }, 0 },
        { "link out of the folder", { { "link", "up.pem", "../up" } }, 0 },
        { "same name twice", { { "file", "ok.pem", "ONE" }, { "file", "./ok.pem", "TWO" } }, 0 },
        { "truncated", { { "file", "ok.pem", Scrambled(5000) } }, 200 },
        { "truncated before the directory", { { "file", "ok.pem", "OK" }, { "file", "b.pem", "B" } }, 30 },
        { "empty archive", {}, 0 },
        { "corrupted data", { { "file", "ok.pem", std::string(20000, 'C') + std::string(20000, 'D') } }, 0, 60 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        // The destination lies one folder deeper than the archive, so an entry that climbs one
        // level lands in work, where the listing below would reveal it.
        const std::string work = tmp.file("work");
        fs::create_directory(work);
        const std::string zip = tmp.file("in.zip");
        MakeZip(zip, c.entries);
        if (c.keepBytes > 0) {
            // The archive's directory is stored at its end, so a cut loses it. The 5000 scrambled
            // letters keep the first archive well over 200 bytes.
            fs::resize_file(zip, c.keepBytes);
        }
        if (c.corruptAt > 0) {
            // Opening for reading and writing keeps the existing content; opening for writing
            // alone would empty the file first.
            std::fstream f(zip, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(c.corruptAt);
            f.write("\xde\xad\xbe\xef\x00\x11\x22\x33", 8);
        }
        const std::string dst = work + "/dst";

        EXPECT_FALSE(PublicMethod::zipReader(Q(zip), Q(dst)));
        EXPECT_TRUE(DirEntries(dst).empty());  // not even a staging folder left
        // The destination folder itself is expected to exist after a refusal, unlike in the case
        // of a missing archive.
        EXPECT_EQ(DirEntries(work), Names({ "dst" }));
        EXPECT_EQ(DirEntries(tmp.path()), Names({ "in.zip", "work" }));
        // An absolute name would escape the temporary folder altogether, so the root of the file
        // system is checked as well.
        EXPECT_FALSE(FileExists("/abs.pem"));
    }
}

TEST(ZipReader, GarbageIsNotAnArchive)
{
    // An empty file, the four bytes that begin a local file header with nothing after them, and a
    // block without any zip signature.
    const std::vector<std::string> contents = { "", "PK\x03\x04", std::string(4096, '\xff') };
    for (const std::string &content : contents) {
        TempDir tmp;
        WriteFile(tmp.file("bad.zip"), content);
        EXPECT_FALSE(PublicMethod::zipReader(Q(tmp.file("bad.zip")), Q(tmp.file("dst")))) << content.size();
        EXPECT_TRUE(DirEntries(tmp.file("dst")).empty());
    }
}

// The archive's directory is read before Qt's reader sees it: sizes of 2 GiB
// or more, or data past the file's end, would have it allocate gigabytes or
// inflate from beyond what it read.
TEST(ZipReader, DirectoryPointingOutsideTheFileIsRefused)
{
    // One four-byte number in the directory entry, replaced after the archive has been written
    // properly.
    struct Case {
        const char *what;
        long field;  // offset in the directory entry
        uint32_t value;
    };
    // By the zip format, offset 20 holds the compressed size, 24 the unpacked size and 42 the
    // position of the local header. The archive has one two-byte entry, so 100000 lies far beyond
    // its end. 1 << 24 claims 16 MiB from a few bytes, while deflate gives at most about a
    // thousand bytes for each one stored.
    const std::vector<Case> cases = {
        { "compressed size of 2 GiB", 20, 0x80000000u },
        { "data past the end", 20, 100000u },
        { "size of 2 GiB - 1", 24, 0x7fffffffu },
        { "size its data cannot give", 24, 1u << 24 },
        { "local header past the end", 42, 100000u },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string zip = tmp.file("in.zip");
        MakeZip(zip, { { "file", "ok.pem", "OK" } });
        const std::string bytes = ReadFile(zip);
        // The signature that begins a directory entry. There is a single entry, and searching from
        // the end avoids a chance match in the data before it.
        const size_t entry = bytes.rfind("PK\x01\x02");
        ASSERT_NE(entry, std::string::npos);
        std::fstream f(zip, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<long>(entry) + c.field);
        // Zip stores numbers with the lowest byte first: 0x7fffffff is written as ff ff ff 7f.
        const char le[4] = { static_cast<char>(c.value), static_cast<char>(c.value >> 8),
                             static_cast<char>(c.value >> 16), static_cast<char>(c.value >> 24) };
        f.write(le, sizeof(le));
        // Closed before the call, so that the change has reached the file when zipReader opens it.
        f.close();

        EXPECT_FALSE(PublicMethod::zipReader(Q(zip), Q(tmp.file("dst"))));
        EXPECT_TRUE(DirEntries(tmp.file("dst")).empty());
    }
}

// ----------------------------------------------------------- copyFilesToPath

class CopyFiles : public ::testing::Test {
protected:
    // Builds a tree of three folder levels with one certificate in each, plus a text file, a
    // hidden certificate and one with its suffix in capitals. gtest makes a new fixture for each
    // test, so no test sees another's copies. dst_ is only a path here; the copy has to create it.
    void SetUp() override
    {
        src_ = tmp_.file("src");
        dst_ = tmp_.file("dst");
        fs::create_directories(src_ + "/sub/deeper");
        WriteFile(src_ + "/a.pem", "A");
        WriteFile(src_ + "/sub/b.pem", "B");
        WriteFile(src_ + "/sub/deeper/d.pem", "D");
        WriteFile(src_ + "/c.txt", "C");
        WriteFile(src_ + "/.hidden.pem", "H");
        WriteFile(src_ + "/upper.PEM", "U");
    }

    TempDir tmp_;
    std::string src_;
    std::string dst_;
};

TEST_F(CopyFiles, TreeLandsFlatWithTheSuffixFilter)
{
    // A folder answers false even though its files were copied, so the result says nothing about
    // success there and the listing has to be checked.
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(src_), Q(dst_), { "pem" }, 10, true));  // a folder
    // upper.PEM stays behind because the suffix is compared with regard to case; the hidden file
    // counts like any other. Files from subfolders land directly in the target, without their
    // folders.
    EXPECT_EQ(DirEntries(dst_), Names({ "a.pem", "b.pem", "d.pem", ".hidden.pem" }));
    EXPECT_EQ(ReadFile(dst_ + "/b.pem"), "B");

    // The filter applies to a single file as well: it is not copied, and the answer is false.
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(src_ + "/c.txt"), Q(dst_), { "pem" }, 10, true));
    EXPECT_FALSE(FileExists(dst_ + "/c.txt"));

    TempDir all;
    // An empty filter lets all six files through.
    PublicMethod::copyFilesToPath(Q(src_), Q(all.path()), {}, 10, true);
    EXPECT_EQ(DirEntries(all.path()), Names({ "a.pem", "b.pem", "d.pem", ".hidden.pem", "c.txt", "upper.PEM" }));
}

TEST_F(CopyFiles, LevelBudget)
{
    struct Case {
        int levels;
        std::set<std::string> copied;
    };
    // Each folder on the way and the file itself use one level. a.pem needs 2, one for src and one
    // for the file; sub/b.pem needs 3; sub/deeper/d.pem needs 4. Zero and negative budgets copy
    // nothing.
    const Case cases[] = {
        { 0, {} },
        { -1, {} },
        { 1, {} },  // the folder itself uses the only level
        { 2, Names({ "a.pem", ".hidden.pem" }) },
        { 3, Names({ "a.pem", ".hidden.pem", "b.pem" }) },
        { 4, Names({ "a.pem", ".hidden.pem", "b.pem", "d.pem" }) },
    };
    for (const Case &c : cases) {
        // A new target in each round, so files copied with a smaller budget cannot hide a missing
        // one.
        TempDir out;
        EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(src_), Q(out.path()), { "pem" }, c.levels, true));
        EXPECT_EQ(DirEntries(out.path()), c.copied) << c.levels;
    }
    // A single file needs one level too. With none left, the target folder is not even created.
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(src_ + "/a.pem"), Q(dst_), { "pem" }, 0, true));
    EXPECT_FALSE(FileExists(dst_));
}

TEST_F(CopyFiles, SingleFileOverwriteAndFailure)
{
    struct Case {
        const char *what;
        bool existing;  // dst/a.pem holds "old" before the copy
        bool overwrite;
        bool result;
        const char *content;
    };
    // The result is true only if the file was copied. With overwriting off, an existing file keeps
    // its content and the answer is false.
    const Case cases[] = {
        { "new file", false, false, true, "A" },
        { "new file, overwrite", false, true, true, "A" },
        { "replaced", true, true, true, "A" },
        { "kept: the copy fails", true, false, false, "old" },
    };
    for (const Case &c : cases) {
        TempDir out;
        if (c.existing) {
            WriteFile(out.file("a.pem"), "old");
        }
        EXPECT_EQ(PublicMethod::copyFilesToPath(Q(src_ + "/a.pem"), Q(out.path()), { "pem" }, 10, c.overwrite),
                  c.result)
            << c.what;
        EXPECT_EQ(ReadFile(out.file("a.pem")), c.content) << c.what;
    }

    // A target that cannot hold files: a regular file in place of the folder.
    WriteFile(tmp_.file("plainfile"), "x");
    // No folder can be made below a regular file, so the target cannot be created.
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(src_ + "/a.pem"), Q(tmp_.file("plainfile/ca")), { "pem" }, 10, true));
    // A read-only target folder (owner without write; root writes anyway, so
    // a folder in the way of the destination name stands in for it there).
    TempDir ro;
    if (geteuid() == 0) {
        // A folder already named a.pem blocks the file of that name, even for root.
        fs::create_directory(ro.file("a.pem"));
    } else {
        // Reading and entering stay allowed; only creating files is forbidden.
        fs::permissions(ro.path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(src_ + "/a.pem"), Q(ro.path()), { "pem" }, 10, true));
    // Given back so that the temporary folder can be cleaned up afterwards.
    fs::permissions(ro.path(), fs::perms::owner_all);
    // A missing source.
    EXPECT_FALSE(PublicMethod::copyFilesToPath(Q(src_ + "/none.pem"), Q(dst_), { "pem" }, 10, true));
}

// ------------------------------------------------------------------ runners

// Sets variables for the test's duration and restores them after.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        // The value is copied into old_ before setenv runs, since changing the variable may
        // invalidate the pointer that getenv returned.
        const char *old = getenv(name);
        // Keeps "not set" apart from "set to nothing"; the destructor removes the variable in the
        // first case and writes the empty value back in the second.
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        setenv(name, value, 1);
    }
    // Several of these in one test are undone in reverse order, so even two for the same name
    // would end at the first value.
    ~ScopedEnv()
    {
        if (had_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

TEST(ExecuteShellCmd, ResultFollowsTheWayTheProgramEnded)
{
    struct Case {
        const char *program;
        QStringList args;
        bool result;
    };
    // True needs both a normal end and exit code 0. $$ is the shell's own process number, so that
    // case ends by a signal without an exit code. The last two programs cannot be started at all.
    const Case cases[] = {
        { "true", {}, true },
        { "sh", { "-c", "exit 0" }, true },
        { "false", {}, false },
        { "sh", { "-c", "exit 3" }, false },
        { "sh", { "-c", "kill -KILL $$" }, false },
        { "/nonexistent/program", {}, false },
        { "", {}, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PublicMethod::ExecuteShellCmd(c.program, c.args), c.result) << c.program << " " << c.args.join(' ').toStdString();
    }
}

TEST(ExecuteShellCmd, ArgumentsReachTheProgramUnparsed)
{
    TempDir tmp;
    const std::string out = tmp.file("out");
    // Shell characters in an argument stay one literal argument.
    ASSERT_TRUE(PublicMethod::ExecuteShellCmd("sh", { "-c", "printf '%s' \"$1\" > \"$2\"", "sh",
                                                      "a b; touch injected $(id)", Q(out) }));
    // Had the argument been parsed once more, the semicolon would have split it and $(id) would
    // have been replaced by that command's output.
    EXPECT_EQ(ReadFile(out), "a b; touch injected $(id)");
    EXPECT_FALSE(FileExists(tmp.file("injected")));
}

TEST(ExecuteShellCmd, ChildEnvironmentLacksLoaderAndPluginPaths)
{
    // Set here first, so that the child lacks them because they were removed and not because they
    // were never there.
    ScopedEnv ld("LD_LIBRARY_PATH", "/nowhere/lib");
    ScopedEnv plugins("QT_PLUGIN_PATH", "/nowhere/plugins");
    // A variable that must pass through: the child gets a trimmed environment, not an empty one.
    ScopedEnv mark("NUVI_ENV_MARK", "kept");
    // ${NAME+x} gives x as soon as the variable is set, even to nothing, so the test demands that
    // the two are absent and not merely empty.
    EXPECT_TRUE(PublicMethod::ExecuteShellCmd(
        "sh", { "-c", "test -z \"${LD_LIBRARY_PATH+x}\" && test -z \"${QT_PLUGIN_PATH+x}\" && test \"$NUVI_ENV_MARK\" = kept" }));

    // The other runner is checked as well, by reading the environment from the output lines of
    // env.
    const QStringList env = PublicMethod::ExecuteShellCmdWithOutput("env", {});
    EXPECT_TRUE(env.contains("NUVI_ENV_MARK=kept"));
    for (const QString &line : env) {
        EXPECT_FALSE(line.startsWith("LD_LIBRARY_PATH=")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("QT_PLUGIN_PATH=")) << line.toStdString();
    }
    // The caller's own environment is left as it was.
    EXPECT_STREQ(getenv("LD_LIBRARY_PATH"), "/nowhere/lib");
}

TEST(ExecuteShellCmd, ProgramThatDoesNotEndIsStoppedAfterTheLimit)
{
    TempDir tmp;
    // The script writes its own process number here, which allows a look at the process after the
    // call.
    const std::string pidFile = tmp.file("pid");
    // The limit cut to 2 s.
    ScopedEnv limit(PUBLIC_METHOD_FINISH_TIMEOUT_ENV, "2000");
    // exec replaces the shell by sleep under the same process number, so the number in the file
    // belongs to the program that has to be stopped.
    EXPECT_FALSE(PublicMethod::ExecuteShellCmd("sh", { "-c", "echo $$ > \"$1\"; exec sleep 600", "sh", Q(pidFile) }));
    const std::string text = ReadFile(pidFile);
    // An empty file would mean that the script never got that far, and std::stol would throw on
    // it.
    ASSERT_FALSE(text.empty());
    const pid_t pid = static_cast<pid_t>(std::stol(text));
    // Gone, not left running: the runner killed and reaped it.
    EXPECT_EQ(kill(pid, 0), -1);
    // Signal 0 only asks whether the process exists. One that was killed but not yet waited for
    // would still be found, so ESRCH shows that it was reaped too.
    EXPECT_EQ(errno, ESRCH);
}

TEST(ExecuteShellCmdWithOutput, ReturnsTheOutputLines)
{
    struct Case {
        const char *script;
        QStringList lines;
    };
    // A final line break adds no empty line, while an empty line in the middle is kept. No output
    // gives an empty list, not a list with one empty string. Error output is left out, and exit
    // code 4 does not discard what was printed. The last case prints one line in two parts with a
    // pause between, which must be joined.
    const Case cases[] = {
        { "printf 'a\\nb\\nc\\n'", { "a", "b", "c" } },
        { "printf 'one'", { "one" } },
        { "printf 'x\\n\\ny\\n'", { "x", "", "y" } },
        { "printf ''", {} },
        { "echo out; echo err >&2; exit 4", { "out" } },
        { "printf 'half'; sleep 0.2; printf ' line\\n'", { "half line" } },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PublicMethod::ExecuteShellCmdWithOutput("sh", { "-c", c.script }), c.lines) << c.script;
    }
    // A program that cannot be started looks the same as one that printed nothing.
    EXPECT_TRUE(PublicMethod::ExecuteShellCmdWithOutput("/nonexistent/program", {}).isEmpty());
}

TEST(ExecuteShellCmdWithOutput, LargeOutputKeepsEveryLineWhole)
{
    // About 1.3 MB of output, far more than a pipe holds at once, so it arrives in many pieces
    // that break in the middle of lines.
    const QStringList lines = PublicMethod::ExecuteShellCmdWithOutput("seq", { "1", "200000" });
    // Checked before the loop, because the list's own length is what the loop runs over. A lost
    // line would otherwise go unnoticed at the end.
    ASSERT_EQ(lines.size(), 200000);
    for (int i = 0; i < lines.size(); ++i) {
        // Stops at the first wrong line; a shift by one would otherwise report every line after
        // it.
        ASSERT_EQ(lines.at(i), QString::number(i + 1)) << i;
    }
}

// -------------------------------------------------------------- conversions

bool SameTime(const device::nuvi::CertTime &t, std::array<int, 6> v)
{
    // The array holds year, month, day, hour, minute and second, in this order.
    return t.year == v[0] && t.month == v[1] && t.day == v[2] && t.hour == v[3] && t.minute == v[4] &&
           t.second == v[5];
}

TEST(CertConversion, FromDateTimeTakesTheSixParts)
{
    struct Case {
        QDateTime in;
        std::array<int, 6> out;
    };
    // Milliseconds are dropped and not rounded: 58.999 seconds stay 58. The third case is given in
    // UTC and must come out with the same hour, so the parts are taken as they stand, without a
    // change to local time.
    const Case cases[] = {
        { QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 999)), { 2024, 2, 29, 23, 59, 58 } },
        { QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0)), { 1970, 1, 1, 0, 0, 0 } },
        { QDateTime(QDate(2038, 1, 19), QTime(3, 14, 7), Qt::UTC), { 2038, 1, 19, 3, 14, 7 } },
        { QDateTime(QDate(9999, 12, 31), QTime(12, 0, 1)), { 9999, 12, 31, 12, 0, 1 } },
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(SameTime(PublicMethod::fromDateTime(c.in), c.out)) << c.in.toString().toStdString();
    }
}

TEST(CertConversion, ToCertInfoCarriesSubjectIssuerAndValidity)
{
    struct Case {
        QString subject;
        QString issuer;
        std::string subjectUtf8;
        std::string issuerUtf8;
    };
    // The second case has letters outside ASCII, whose bytes must come out as UTF-8. Empty names
    // stay empty.
    const Case cases[] = {
        { "CN=127.0.0.1", "CN=Test CA,O=Varnok", "CN=127.0.0.1", "CN=Test CA,O=Varnok" },
        { QString::fromUtf8("CN=Z\xc3\xbcrich"), QString::fromUtf8("O=\xe6\xb5\x8b\xe8\xaf\x95"),
          "CN=Z\xc3\xbcrich", "O=\xe6\xb5\x8b\xe8\xaf\x95" },
        { "", "", "", "" },
    };
    for (const Case &c : cases) {
        QCertInfo info;
        // certName and serialNumber are filled in, but no check below expects them in the result.
        info.certName = "GlobalSign.pem";
        info.serialNumber = "0123";
        info.subjectDn = c.subject;
        info.issuerDn = c.issuer;
        info.notBefore = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
        info.notAfter = QDateTime(QDate(2030, 6, 7), QTime(8, 9, 10));
        const device::nuvi::CertInfo cert = PublicMethod::toCertInfo(info);
        EXPECT_EQ(cert.subject, c.subjectUtf8);
        EXPECT_EQ(cert.issuer, c.issuerUtf8);
        EXPECT_TRUE(SameTime(cert.validFrom, { 2025, 1, 2, 3, 4, 5 }));
        EXPECT_TRUE(SameTime(cert.validTo, { 2030, 6, 7, 8, 9, 10 }));
        // The conversion leaves these two empty even when the other fields are filled.
        EXPECT_TRUE(cert.fingerprint.empty());
        EXPECT_TRUE(cert.address.empty());
    }
}

// -------------------------------------------------------------- time stamps

TEST(TimeStamps, DateStringFillsThePattern)
{
    struct Case {
        const char *pattern;
        const char *qtFormat;
    };
    // %1 is the year, %2 the month and %3 the day, wherever they stand in the pattern; the second
    // case has them reversed.
    const Case cases[] = {
        { "%1/%2/%3", "yyyy/MM/dd" },
        { "%3.%2.%1", "dd.MM.yyyy" },
        { "%1%2%3", "yyyyMMdd" },
        { "%1-%2-%3", "yyyy-MM-dd" },
    };
    for (const Case &c : cases) {
        // Read before and after the call: if midnight passes in between, the result matches one of
        // the two dates.
        const QDate before = QDate::currentDate();
        const QString got = PublicMethod::currentDateString(c.pattern);
        const QDate after = QDate::currentDate();
        EXPECT_TRUE(got == before.toString(c.qtFormat) || got == after.toString(c.qtFormat))
            << c.pattern << " -> " << got.toStdString();
    }
}

TEST(TimeStamps, TimeStringFillsThePatternPadded)
{
    struct Case {
        const char *pattern;
        bool withMs;
        const char *regex;
        const char *readBack;  // Qt format that parses the result, or null
    };
    // %1 to %4 stand for hours, minutes, seconds and milliseconds. The last case has no
    // separators, so a missing leading zero would change the number of digits and fail the
    // expression.
    const Case cases[] = {
        { "%1:%2:%3:%4", true, R"(^\d\d:\d\d:\d\d:\d{3}$)", "hh:mm:ss:zzz" },
        { "%1:%2:%3", false, R"(^\d\d:\d\d:\d\d$)", "hh:mm:ss" },
        { "%3s %2m %1h", false, R"(^\d\ds \d\dm \d\dh$)", nullptr },
        { "%1%2%3.%4", true, R"(^\d{6}\.\d{3}$)", "hhmmss.zzz" },
    };
    for (const Case &c : cases) {
        const QTime before = QTime::currentTime();
        const QString got = PublicMethod::currentTimeString(c.pattern, c.withMs);
        const QTime after = QTime::currentTime();
        EXPECT_TRUE(std::regex_match(got.toStdString(), std::regex(c.regex))) << got.toStdString();
        // A later reading that is smaller than the earlier one means that the clock started a new
        // day, and the range check would make no sense.
        if (c.readBack == nullptr || after < before) {
            continue;  // no read-back, or midnight passed during the call
        }
        // Read back, the fields lie between the clock readings around the call.
        const QTime t = QTime::fromString(got, c.readBack);
        ASSERT_TRUE(t.isValid()) << got.toStdString();
        // Without milliseconds the text loses the fraction, so the lower bound must lose it too. A
        // call at 10:15:30.400 gives 10:15:30, which would otherwise count as earlier than the
        // reading before it.
        EXPECT_GE(t, c.withMs ? before : QTime(before.hour(), before.minute(), before.second()));
        EXPECT_LE(t, after);
    }
}

// Local hours, minutes and milliseconds below ten are padded: the local
// clock is put at 09:05 with a time zone offset, in a child process.
TEST(TimeStamps, SmallFieldsArePaddedWithZeros)
{
    // TZ applies to the whole process, so changing it here would shift local time for the tests
    // that follow.
    nuvi::testing::ExpectChildPasses([]() {
        bool seen = false;
        // The zone is set to the minute, so part of 09:05 may already be over; two more attempts
        // cover a minute that ends too early.
        for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
            const QDateTime utc = QDateTime::currentDateTimeUtc();
            // The seconds by which UTC is ahead of 09:05. At 14:20 UTC this is 51600 - 32700 =
            // 18900, or 5:15, written as XXX+5:15. In TZ a positive offset is subtracted from UTC,
            // which gives 09:05. At 03:00 UTC it is -21900, written as XXX-6:05.
            const int offset = utc.time().hour() * 3600 + utc.time().minute() * 60 - (9 * 3600 + 5 * 60);
            const int abs = offset < 0 ? -offset : offset;
            char tz[32];
            snprintf(tz, sizeof(tz), "XXX%c%d:%02d", offset < 0 ? '-' : '+', abs / 3600, (abs % 3600) / 60);
            setenv("TZ", tz, 1);
            // Makes the C library read the changed TZ.
            tzset();
            // Within two seconds some call falls in the first ten milliseconds of a second.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < end) {
                const QString got = PublicMethod::currentTimeString("%1:%2:%3:%4", true);
                if (!got.startsWith("09:05:")) {
                    break;  // the minute rolled over: set the zone again
                }
                // In "09:05:ss:mmm" the milliseconds start at position 9, so two zeros there mean
                // a value below ten. Without padding these two zeros would not turn up, and the
                // test would fail at the check of seen.
                if (got.midRef(9, 2) == QLatin1String("00")) {
                    EXPECT_TRUE(std::regex_match(got.toStdString(), std::regex(R"(^09:05:\d\d:00\d$)")))
                        << got.toStdString();
                    seen = true;
                    break;
                }
            }
        }
        // Without this the test would pass even if no call had fallen into the wanted
        // milliseconds.
        EXPECT_TRUE(seen);
    });
}

TEST(AppendSeparator, AddsOneSeparatorWhenMissing)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // Only the last character counts: "a//" is left alone, and an empty path becomes "/".
    const Case cases[] = {
        { "/a/b", "/a/b/" }, { "/a/b/", "/a/b/" }, { "", "/" }, { "/", "/" }, { "a//", "a//" }, { "rel", "rel/" },
    };
    for (const Case &c : cases) {
        // The function changes its argument in place, so it is given a variable of its own.
        QString path = c.in;
        PublicMethod::appendSeparator(path);
        EXPECT_EQ(path.toStdString(), c.out) << c.in;
    }
}

// ---------------------------------------------------------------- constants

// The folders come from HOME and the install root as the process started.
void ExpectConstantsFromEnvironment()
{
    const char *root = getenv(PONTIVAR_INSTALL_ROOT_ENV);
    // A variable that is set but empty counts as not set, and the default folder applies.
    const std::string install = (root != nullptr && root[0] != '\0') ? root : "/opt/apps/com.varnok.pontivar/files";
    // HOME has to be set at this point, because the result goes straight into a string.
    const std::string home = getenv("HOME");
    EXPECT_EQ(APPLICATION_ID.toStdString(), "com.varnok.pontivar");
    EXPECT_EQ(AP_CONFIG_FILE_NAME.toStdString(), "APConfig.ini");
    EXPECT_EQ(ZWU_CONFIG_FILE_NAME.toStdString(), "ZWUConfig.ini");
    // Written out in full, so raising CLIENT_VERSION means changing this line too.
    EXPECT_STREQ(CLIENT_VERSION, "V7.06.1.51");
    EXPECT_EQ(USER_CONFIG_PATH.toStdString(), home + "/.config/com.varnok.pontivar/");
    // The double slash is expected: the first path already ends in one, and "/ca/" brings its own.
    // The comparison is by text, so tidying the constant would fail here, though it names the same
    // folder.
    EXPECT_EQ(USER_CA_PATH.toStdString(), home + "/.config/com.varnok.pontivar//ca/");
    EXPECT_EQ(INSTALL_CONFIG_PATH.toStdString(), install + "/config/");
    EXPECT_EQ(INSTALL_CONFIG_PATH_WITH_SEPARATOR.toStdString(), install + "/config//");
    EXPECT_EQ(INSTALL_CA_PATH.toStdString(), install + "/config//ca/");
}

TEST(AppConstantsChild, FollowTheEnvironment)
{
    // TEST_HOME_ENV marks the child. In an ordinary run this case skips, since the test below
    // checks the parent's own values.
    if (getenv(TEST_HOME_ENV) == nullptr) {
        GTEST_SKIP() << "child case";
    }
    ExpectConstantsFromEnvironment();
}

TEST(AppConstants, FoldersFollowHomeAndInstallRoot)
{
    // First with the values of this process, then in children that are started with others.
    ExpectConstantsFromEnvironment();
    // The child opens its client log below the home it gets: keep both in here.
    TempDir tmp;
    // The first case changes only the home folder. The second changes both folders and uses a home
    // with a blank in its name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { tmp.file("u"), "/opt/apps/com.varnok.pontivar/files" },
        { tmp.file("other home"), tmp.file("stage/files") },
    };
    for (const auto &c : cases) {
        // TEST_HOME_ENV does two jobs: it hands over the home folder and keeps the child case from
        // skipping. The filter must go on matching that case's name.
        const int status = gui_test::RunSelf({ "--gtest_filter=AppConstantsChild.*" },
                                             { { TEST_HOME_ENV, c.first }, { PONTIVAR_INSTALL_ROOT_ENV, c.second } });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.first << " " << c.second;
    }
}

}  // namespace
