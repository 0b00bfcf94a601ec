// Tests of the configuration server's shared helpers: paths built from the
// two roots, text conversions, file and CSV helpers on real files in a
// temporary folder, the sender check, and the logging wrappers against a
// fake log server in a forked child (the log client's state is process-wide).
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "om_config_server_common.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "os_log.h"
#include "os_mem.h"
#include "os_msg.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

namespace {

std::string Slurp(const std::string &path)
{
    return nuvi::testing::ReadFile(path);
}

void Put(const std::string &path, const std::string &text)
{
    nuvi::testing::WriteFile(path, text);
}

// ---- paths ----

struct PathCase {
    const char *(*get)(void);
    bool storage;  // else the configuration root
    const char *relative;
};

// The six storage rows and two configuration rows serve both root tests below. The trailing slash
// of "data/db/" belongs to the expected text, so that getter must return a folder path ready for a
// file name to be added.
const PathCase kPaths[] = {
    { NuviOmConfigGetDbPath, true, "data/db/config.db" },
    { NuviOmConfigGetDbBakPath, true, "data/db/config_bak.db" },
    { NuviOmConfigGetDbVerifyPath, true, "data/db/config_verify.txt" },
    { NuviOmConfigGetUserBackupPath, true, "data/db/config_user.csv" },
    { NuviOmConfigGetDbFolderPath, true, "data/db/" },
    { NuviOmConfigGetResetSaveIpPath, true, "mnt/reserved3/log/reset_ip_save.csv" },
    { NuviOmConfigGetDefaultConfigPath, false, "om/config_default.xml" },
    { NuviOmConfigGetUpdateDataPath, false, "om/update_new_value.ini" },
};

// The roots are set once per process, so every case runs in a child.
class ConfigPathsTest : public ::testing::Test {
protected:
    // Made in the parent before the child is forked, so the child lambdas capture a folder that
    // already exists.
    TempDir tmp;
};

TEST_F(ConfigPathsTest, WithoutRootsPathsAreRelative)
{
    // Nothing sets a root in this child, so each getter must fall back to the bare relative text
    // of its row.
    ExpectChildPasses([] {
        for (const PathCase &c : kPaths) {
            EXPECT_STREQ(c.relative, c.get());
        }
    });
}

TEST_F(ConfigPathsTest, EachPathTakesItsOwnRootAndOneSlash)
{
    // Each suffix needs its own child because a root cannot be set a second time. With "/" the
    // argument is ".../store/", yet the expected path is still ".../store/data/db/config.db" with
    // a single slash at the join.
    for (const char *suffix : { "", "/" }) {
        ExpectChildPasses([&] {
            const std::string storage = tmp.path() + "/store";
            const std::string cfg = tmp.path() + "/cfg";
            // Both folders have to exist before the roots are set, since realpath below fails on a
            // missing path.
            mkdir(storage.c_str(), 0700);
            mkdir(cfg.c_str(), 0700);
            const std::string storageArg = storage + suffix;
            const std::string cfgArg = cfg + suffix;
            ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(storageArg.c_str(), (u32)storageArg.size()));
            ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfgArg.c_str(), (u32)cfgArg.size()));
            // The getters are expected to return the resolved root, so a temporary folder reached
            // through a symbolic link still compares equal. The buffer is reused for the second
            // root, which is why the first result is copied into a string at once.
            char real[PATH_MAX];
            ASSERT_NE(nullptr, realpath(storage.c_str(), real));
            const std::string storageRoot = real;
            ASSERT_NE(nullptr, realpath(cfg.c_str(), real));
            const std::string cfgRoot = real;
            for (const PathCase &c : kPaths) {
                EXPECT_EQ((c.storage ? storageRoot : cfgRoot) + "/" + c.relative, c.get()) << c.relative;
            }
        });
    }
}

TEST_F(ConfigPathsTest, OnlyTheStorageRootSetLeavesConfigurationPathsRelative)
{
    ExpectChildPasses([&] {
        // The configuration root stays unset here, which shows that one root does not stand in for
        // the other.
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), (u32)tmp.path().size()));
        EXPECT_STREQ("om/config_default.xml", NuviOmConfigGetDefaultConfigPath());
        EXPECT_NE(std::string("data/db/config.db"), NuviOmConfigGetDbPath());
    });
}

TEST_F(ConfigPathsTest, ATextStaysIntactWhileAnotherThreadAsksAgain)
{
    ExpectChildPasses([&] {
        // This pointer is taken while no root is set. The other thread asks after the storage root
        // is set and gets a longer text, so a buffer shared between threads would change what mine
        // points to. The join comes before other is read, so the two threads do not race on it.
        const char *mine = NuviOmConfigGetDbPath();
        ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), (u32)tmp.path().size()));
        std::string other;
        std::thread t([&] { other = NuviOmConfigGetDbPath(); });
        t.join();
        EXPECT_STREQ("data/db/config.db", mine);
        EXPECT_NE(std::string(mine), other);
    });
}

// ---- text helpers ----

TEST(ConfigText, String2IntIsStrict)
{
    // The limits are checked by value as well as by length: "2147483648" has as many digits as the
    // largest int but is one too big. The smallest int is written as -2147483647 - 1 because
    // 2147483648 does not fit an int literal.
    struct Case {
        const char *text;
        bool ok;
        int value;
    } cases[] = {
        { "0", true, 0 },
        { "42", true, 42 },
        { "-17", true, -17 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, -2147483647 - 1 },
        { "2147483648", false, 0 },
        { "-2147483649", false, 0 },
        { "00000000001", false, 0 },  // leading zeros count as characters
        { "9999999999", false, 0 },
        { "1.5", false, 0 },
        { "+1", false, 0 },
        { " 1", false, 0 },
        { "1 ", false, 0 },
        { "1-2", false, 0 },
        { "-", false, 0 },
        { "", false, 0 },
        { "0x10", false, 0 },
    };
    for (const Case &c : cases) {
        // 12345 is not an expected value of any row, so finding it after a refused text proves
        // that the output was left untouched.
        int v = 12345;
        EXPECT_EQ(c.ok, String2Int(std::string(c.text), v)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 12345, v) << c.text;
    }
    int v = 0;
    EXPECT_FALSE(String2Int(std::string(1100, '1'), v));
}

TEST(ConfigText, String2IntOfAListIsAllOrNothing)
{
    std::vector<int> out;
    EXPECT_TRUE(String2Int(std::vector<std::string>{ "1", "-2", "30" }, out));
    EXPECT_EQ((std::vector<int>{ 1, -2, 30 }), out);
    // After the failed call neither the old 9 nor the 1 converted ahead of "x" may remain, so a
    // caller cannot pick up half a list.
    out = { 9 };
    EXPECT_FALSE(String2Int(std::vector<std::string>{ "1", "x", "3" }, out));
    EXPECT_TRUE(out.empty());
}

TEST(ConfigText, CaseInsensitivePrefixAndSuffix)
{
    struct Case {
        const char *s, *affix;
        bool starts, ends;
    } cases[] = {
        { "ABCdef", "abc", true, false },
        { "file.XML", ".xml", false, true },
        { "ab", "abc", false, false },
        { "abc", "", true, true },
        { "", "", true, true },
        { "Aa", "aA", true, true },
    };
    // Both functions run on the same pair. An affix longer than the text fails, an empty affix
    // matches even an empty text, and "Aa" with "aA" matches at both ends because the affix covers
    // the whole text.
    for (const Case &c : cases) {
        EXPECT_EQ(c.starts, Startswith(c.s, c.affix)) << c.s << " " << c.affix;
        EXPECT_EQ(c.ends, Endswith(c.s, c.affix)) << c.s << " " << c.affix;
    }
}

TEST(ConfigText, TrimRemovesOnlyBlanks)
{
    EXPECT_EQ("a b", RmConfigSpace("  a b  "));
    EXPECT_EQ("", RmConfigSpace("   "));
    EXPECT_EQ("", RmConfigSpace(""));
    // A tab does not count as a blank: trimming removes the outer spaces and stops at the tabs.
    EXPECT_EQ("\ta\t", RmConfigSpace(" \ta\t "));
}

TEST(ConfigText, SplitSkipsEmptyTokensAndClearsTheOutput)
{
    std::vector<std::string> out{ "old" };
    // Each character of the second argument separates on its own, so ",a,,b;c," is cut at the
    // commas and at the semicolon. The empty pieces at both ends and between the double comma are
    // dropped.
    StringSplit(",a,,b;c,", ",;", out);
    EXPECT_EQ((std::vector<std::string>{ "a", "b", "c" }), out);
    // The output still holds a, b and c from the call before, so it must be cleared even when no
    // token is found.
    StringSplit(",,,", ",", out);
    EXPECT_TRUE(out.empty());
}

TEST(ConfigText, UpperCaseAndSmallConversions)
{
    EXPECT_EQ("OM.NET_IP.0", GetUpper("om.Net_ip.0"));
    EXPECT_EQ("-2147483648", IntToString(-2147483647 - 1));
    EXPECT_EQ("TRUE", GetboolStr(true));
    EXPECT_EQ("FALSE", GetboolStr(false));
}

// ---- files ----

class ConfigFiles : public ::testing::Test {
protected:
    TempDir tmp;
    // Returns a temporary string, so the pointer from P(...).c_str() is valid only until the end
    // of the full expression that uses it.
    std::string P(const std::string &rel) const { return tmp.path() + "/" + rel; }
};

TEST_F(ConfigFiles, CreateFolderForPathMakesEveryMissingAncestor)
{
    // The part after the last slash is taken as a file name: x, x/y and x/y/z are made, but the
    // file itself is not.
    EXPECT_TRUE(CreateFolderForPath(P("x/y/z/file")));
    for (const char *dir : { "x", "x/y", "x/y/z" }) {
        struct stat st;
        ASSERT_EQ(0, stat(P(dir).c_str(), &st)) << dir;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << dir;
        // The mask drops the file type bits. A umask of 022 takes nothing away from 0740, because
        // that mode has no write bit for group or others.
        EXPECT_EQ(0740u, st.st_mode & 0777u) << dir;
    }
    EXPECT_FALSE(nuvi::testing::FileExists(P("x/y/z/file")));
    // Without a slash there is no folder to make, which counts as success.
    EXPECT_TRUE(CreateFolderForPath("no-slash"));
    Put(P("plain"), "f");
    EXPECT_FALSE(CreateFolderForPath(P("plain/sub/file")));  // an ancestor is a file
}

TEST_F(ConfigFiles, WriteReplacesAndAppendAddsCreatingFolders)
{
    const std::string path = P("a/b/out.txt");
    EXPECT_TRUE(WriteFile(path, "first\n"));
    EXPECT_TRUE(WriteFile(path, "second\n"));
    EXPECT_EQ("second\n", Slurp(path));
    // Append adds the text exactly as given, with no line break of its own, so "second\n" and
    // "third" become "second\nthird".
    EXPECT_TRUE(AppendFile(path, "third"));
    EXPECT_EQ("second\nthird", Slurp(path));
    EXPECT_TRUE(AppendFile(P("c/new.txt"), "x"));
    EXPECT_EQ("x", Slurp(P("c/new.txt")));
    Put(P("file"), "f");
    // "file" is a regular file, so the folder "file/sub" cannot be created and the write has to
    // report failure.
    EXPECT_FALSE(WriteFile(P("file/sub/out.txt"), "x"));
}

TEST_F(ConfigFiles, ReadFileJoinsLines)
{
    // The line breaks are dropped and nothing takes their place; the empty third line adds no
    // characters.
    Put(P("lines"), "ab\ncd\n\nef");
    EXPECT_EQ("abcdef", ReadFile(P("lines")));
    EXPECT_EQ("", ReadFile(P("missing")));
}

TEST_F(ConfigFiles, ReadFileAllBytesEndsInZero)
{
    // The explicit length of 5 is needed because a string built from the plain literal would stop
    // at the zero byte after "a".
    const std::string content("a\0b\nc", 5);
    Put(P("bin"), content);
    char *buf = ReadFileAllBytes(P("bin").c_str());
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ(content, std::string(buf, 5));
    // The content fills bytes 0 to 4, so the buffer has to be at least one byte longer than the
    // file to hold the closing zero.
    EXPECT_EQ('\0', buf[5]);
    // The caller owns the buffer and returns it through the OS memory layer, not with free.
    OSMemTypeFreeMon(buf, 0, 0, __LINE__, __FILE__);

    Put(P("empty"), "");
    // An empty file gives a buffer holding just the closing zero, which keeps it apart from the
    // null returned for a missing file.
    buf = ReadFileAllBytes(P("empty").c_str());
    ASSERT_NE(nullptr, buf);
    EXPECT_EQ('\0', buf[0]);
    OSMemTypeFreeMon(buf, 0, 0, __LINE__, __FILE__);

    EXPECT_EQ(nullptr, ReadFileAllBytes(P("missing").c_str()));
    EXPECT_EQ(nullptr, ReadFileAllBytes(nullptr));
}

TEST_F(ConfigFiles, CopyFileCopiesEveryByteOverALongerTarget)
{
    std::string content;
    for (int i = 0; i < 5000; i++) {
        // Since 7 and 256 share no factor, 256 steps produce every byte value once, so zero bytes
        // and line breaks are part of the copied data.
        content.push_back(static_cast<char>(i * 7));
    }
    Put(P("src"), content);
    // The old target is 4000 bytes longer than the source, so any tail left behind would show in
    // the comparison.
    Put(P("dst"), std::string(9000, 'z'));
    EXPECT_TRUE(NuviOmConfigCopyFile(P("src").c_str(), P("dst").c_str()));
    EXPECT_EQ(content, Slurp(P("dst")));

    Put(P("empty"), "");
    EXPECT_TRUE(NuviOmConfigCopyFile(P("empty").c_str(), P("dst").c_str()));
    EXPECT_EQ("", Slurp(P("dst")));
}

TEST_F(ConfigFiles, CopyFileFailuresAreReported)
{
    Put(P("src"), "data");
    Put(P("dst"), "keep");
    EXPECT_FALSE(NuviOmConfigCopyFile(P("missing").c_str(), P("dst").c_str()));
    EXPECT_EQ("keep", Slurp(P("dst")));
    // Unlike WriteFile, the copy does not create missing folders for its target.
    EXPECT_FALSE(NuviOmConfigCopyFile(P("src").c_str(), P("no/such/dir/dst").c_str()));
    EXPECT_FALSE(NuviOmConfigCopyFile(nullptr, P("dst").c_str()));
    EXPECT_FALSE(NuviOmConfigCopyFile(P("src").c_str(), nullptr));
    // The device is not present on every system, so the check is skipped where it cannot be
    // written.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(NuviOmConfigCopyFile(P("src").c_str(), "/dev/full"));  // every write fails
    }
}


// Each way of replacing dst with a 5000-byte text: the copy, the write, the append.
struct ReplaceCase {
    // Labels a failed expectation, and is also compared with "append" below to leave that case out
    // of one check.
    const char *name;
    // Returns the helper's own result. Only the copy reads src; the other two bring their 5000
    // bytes along and ignore it.
    std::function<bool(const std::string &src, const std::string &dst)> run;
};

const ReplaceCase kReplaces[] = {
    { "copy", [](const std::string &src, const std::string &dst) {
         return NuviOmConfigCopyFile(src.c_str(), dst.c_str());
     } },
    { "write", [](const std::string &, const std::string &dst) { return WriteFile(dst, std::string(5000, 'n')); } },
    { "append", [](const std::string &, const std::string &dst) { return AppendFile(dst, std::string(5000, 'n')); } },
};

TEST_F(ConfigFiles, ReplacingInAFolderThatCannotBeWrittenFailsAndKeepsTheOldFile)
{
    Put(P("src"), std::string(5000, 's'));
    ASSERT_EQ(0, mkdir(P("ro").c_str(), 0755));
    Put(P("ro/dst"), "old");
    // The file's bits stop writing in place, and the folder's bits stop creating a new file beside
    // it or renaming one over it. They are set after the file is written, because the folder
    // accepts no new entry afterwards.
    ASSERT_EQ(0, chmod(P("ro/dst").c_str(), 0444));
    ASSERT_EQ(0, chmod(P("ro").c_str(), 0555));
    // The child may run as another user, who must be able to pass through the temporary folder and
    // read src. Otherwise the copy would fail at its source and say nothing about the target.
    ASSERT_EQ(0, chmod(tmp.path().c_str(), 0755));
    ASSERT_EQ(0, chmod(P("src").c_str(), 0644));
    ExpectChildPasses([this] {
        // Root writes anywhere; the folder's bits only hold for another user.
        if (geteuid() == 0) {
            // The group has to change first, because after setuid the process no longer has the
            // right to call setgid. Only the child gives up root.
            ASSERT_EQ(0, setgid(65534));
            ASSERT_EQ(0, setuid(65534));
        }
        for (const ReplaceCase &c : kReplaces) {
            EXPECT_FALSE(c.run(P("src"), P("ro/dst"))) << c.name;
        }
    });
    EXPECT_EQ("old", Slurp(P("ro/dst")));
    // A single entry shows that no half-made file was left next to the target.
    EXPECT_EQ(std::set<std::string>{ "dst" }, nuvi::testing::DirEntries(P("ro")));
    // Gives the owner write permission again, without which the folder's entry could not be
    // removed by an ordinary user.
    chmod(P("ro").c_str(), 0755);
}

TEST_F(ConfigFiles, AWriteThatFailsPartWayKeepsTheOldFileAndNoTemporary)
{
    Put(P("src"), std::string(5000, 's'));
    ASSERT_EQ(0, mkdir(P("out").c_str(), 0755));
    ExpectChildPasses([this] {
        // Writes past 1000 bytes of any file fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ at its default action the first write past the limit would end the child;
        // ignored, the write returns an error that the helpers can report. The limit applies to
        // this child alone.
        struct rlimit lim = { 1000, 1000 };
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &lim));
        for (const ReplaceCase &c : kReplaces) {
            // Written afresh for each case, because a failed append may have changed the file. Its
            // 3 bytes stay well below the limit.
            Put(P("out/dst"), "old");
            EXPECT_FALSE(c.run(P("src"), P("out/dst"))) << c.name;
            // The append case is left out because up to 997 new bytes can still fit after the 3
            // old ones before the limit is reached.
            if (std::string(c.name) != "append") {
                EXPECT_EQ("old", Slurp(P("out/dst"))) << c.name;
            }
            EXPECT_EQ(std::set<std::string>{ "dst" }, nuvi::testing::DirEntries(P("out"))) << c.name;
        }
    });
}

TEST_F(ConfigFiles, ACopyWhoseReadFailsKeepsTheOldFile)
{
    // A folder can be opened for reading but not read, so this failure comes at a later step than
    // the missing source tested above.
    ASSERT_EQ(0, mkdir(P("folder").c_str(), 0755));
    ASSERT_EQ(0, mkdir(P("out").c_str(), 0755));
    Put(P("out/dst"), "old");
    EXPECT_FALSE(NuviOmConfigCopyFile(P("folder").c_str(), P("out/dst").c_str()));  // read gives EISDIR
    EXPECT_EQ("old", Slurp(P("out/dst")));
    EXPECT_EQ(std::set<std::string>{ "dst" }, nuvi::testing::DirEntries(P("out")));
    // Only regular files are replaced.
    Put(P("src"), "data");
    EXPECT_FALSE(NuviOmConfigCopyFile(P("src").c_str(), P("folder").c_str()));
    EXPECT_FALSE(WriteFile(P("folder"), "x"));
    // The refused calls must not leave a file inside the folder they were given as target.
    EXPECT_TRUE(nuvi::testing::DirEntries(P("folder")).empty());
}

TEST_F(ConfigFiles, DeleteExistAndFind)
{
    // Deleting a file that is not there succeeds, since the wanted state already holds.
    EXPECT_TRUE(NuviOmConfigDeleteFile(P("missing")));
    Put(P("f"), "x");
    mkdir(P("d").c_str(), 0700);
    EXPECT_TRUE(IsFileExist(P("f")));
    EXPECT_TRUE(IsFileExist(P("d")));
    EXPECT_TRUE(CheckFolder(P("d")));
    // The name must match in full and in case: "F" and "f2" are both refused although "f" exists.
    EXPECT_TRUE(FindFile(tmp.path(), "f"));
    EXPECT_FALSE(FindFile(tmp.path(), "F"));
    EXPECT_FALSE(FindFile(tmp.path(), "f2"));
    EXPECT_FALSE(FindFile(P("missing"), "f"));
    EXPECT_TRUE(NuviOmConfigDeleteFile(P("f")));
    EXPECT_FALSE(IsFileExist(P("f")));
    EXPECT_FALSE(CheckFolder(P("f")));
    SyncFile(P("d").c_str());  // a folder can be flushed too
    // There is no result to check; the call only has to return when the path is missing.
    SyncFile(P("missing").c_str());
}

// ---- CSV ----

TEST_F(ConfigFiles, SaveCsvWritesSortedRecordsThatParseBack)
{
    // The map orders its keys, so "a" is written first although "b" is listed first here.
    std::map<std::string, std::string> in{ { "b", "2" }, { "a", "1" }, { "c", "x,y" }, { "d", "" } };
    ASSERT_TRUE(SaveCsv(P("db/user.csv"), in, false));
    // A record is key, comma, value, comma, without quoting. "c,x,y," still parses back to "x,y"
    // because the key ends at the first comma and only the closing comma is removed.
    EXPECT_EQ("a,1,\nb,2,\nc,x,y,\nd,,\n", Slurp(P("db/user.csv")));
    std::map<std::string, std::string> out;
    EXPECT_TRUE(ParseCsv(P("db/user.csv"), out));
    EXPECT_EQ(in, out);

    std::map<std::string, std::string> more{ { "e", "5" } };
    // With true the record goes after the four already in the file; with false, as below, the old
    // content is dropped.
    ASSERT_TRUE(SaveCsv(P("db/user.csv"), more, true));
    EXPECT_EQ("a,1,\nb,2,\nc,x,y,\nd,,\ne,5,\n", Slurp(P("db/user.csv")));
    ASSERT_TRUE(SaveCsv(P("db/user.csv"), more, false));
    EXPECT_EQ("e,5,\n", Slurp(P("db/user.csv")));
}

TEST_F(ConfigFiles, SaveCsvRefusesLineBreaksAndWritesNothing)
{
    // A line break would split one record into two lines that ParseCsv reads as separate records.
    // In the first three rows the good key "a" sorts ahead of the bad one, so writing record by
    // record would leave "a,1," behind.
    const std::map<std::string, std::string> bad[] = {
        { { "a", "1" }, { "k\nINJECTED", "v" } },
        { { "a", "1" }, { "k", "v\nINJECTED,x," } },
        { { "a", "1" }, { "k", "v\r" } },
        { { "\rk", "v" } },
    };
    Put(P("user.csv"), "old,1,\n");
    for (const auto &records : bad) {
        std::map<std::string, std::string> in = records;
        EXPECT_FALSE(SaveCsv(P("user.csv"), in, false));
        EXPECT_FALSE(SaveCsv(P("user.csv"), in, true));
        // A refused save must not even create the file.
        EXPECT_FALSE(SaveCsv(P("new.csv"), in, false));
    }
    EXPECT_EQ("old,1,\n", Slurp(P("user.csv")));
    EXPECT_FALSE(nuvi::testing::FileExists(P("new.csv")));
}

TEST_F(ConfigFiles, ParseCsvReadsEachLineShape)
{
    Put(P("in.csv"), "k,one,two,\nalone\n\nv,no-trailing\nk,second,\nold,new,\n,empty-key,\nz,,,\n");
    // The first value of a key wins, including one already in the map, so "old,new," and
    // "k,second," change nothing. For "z,,," the key ends at the first comma, and of the remaining
    // two commas the closing one is dropped, leaving ",".
    std::map<std::string, std::string> out{ { "old", "kept" } };
    EXPECT_TRUE(ParseCsv(P("in.csv"), out));
    const std::map<std::string, std::string> want{
        { "k", "one,two" }, { "alone", "" }, { "v", "no-trailing" }, { "old", "kept" }, { "", "empty-key" },
        { "z", "," },
    };
    EXPECT_EQ(want, out);
    EXPECT_FALSE(ParseCsv(P("missing.csv"), out));
    EXPECT_EQ(want, out);
}

// ---- sender check ----

TEST(ConfigSender, OnlyRootAndTheServersOwnUidPass)
{
    ExpectChildPasses([] {
        InitConfigCheckPackages();
        const u32 own = static_cast<u32>(getuid());
        EXPECT_TRUE(ConfigCheckPackagesValidByUid(0));
        EXPECT_TRUE(ConfigCheckPackagesValidByUid(own));
        for (u32 other : { 1u, 999u, 1000u, 65534u, 0xFFFFFFFFu }) {
            // The test may itself run under one of these ids, such as 1000, and that id is then
            // allowed.
            if (other != own) {
                EXPECT_FALSE(ConfigCheckPackagesValidByUid(other)) << other;
            }
        }
    });
}

// ---- logging wrappers against a fake log server ----

struct Seen {
    u32 msgId;
    // A copy with its length, so it outlives the message block and keeps any zero bytes.
    std::string data;
};

// Guards the vector behind g_seen, which the two server tasks fill while the test body polls it.
std::mutex g_seenLock;
// Points to a vector local to InChild. The handler and SeenCopy use it without a null check, so
// they may run only while that function is active.
std::vector<Seen> *g_seen = nullptr;
const u16 kLogId = 300;

u32 FakeLogServer(TagMsgBlock *b)
{
    {
        // The message is stored before any reply goes out, so a caller whose request has been
        // answered can look it up without waiting. The inner block releases the lock before the
        // reply is sent.
        std::lock_guard<std::mutex> lock(g_seenLock);
        g_seen->push_back({ b->msgId, b->data != nullptr ? std::string(static_cast<const char *>(b->data), b->dataLen)
                                                         : std::string() });
    }
    // Every synchronous request gets an answer, with status 0 for ids not named here.
    if (b->kind == OS_MSG_KIND_SYN_REQ) {
        if (b->msgId == PLOG_MSG_REG_MODULE_NAME) {
            u8 id = 7;
            OsMsgSynSendResp(b, &id, 1);
        } else if (b->msgId == PLOG_MSG_CREATE_LOG) {
            OsMsgSynSendResp(b, &kLogId, sizeof(kLogId));
        } else {
            u32 status = 0;
            OsMsgSynSendResp(b, &status, sizeof(status));
        }
    }
    return 0;
}

// Returns a copy so that callers can go through the messages without holding the lock.
std::vector<Seen> SeenCopy()
{
    std::lock_guard<std::mutex> lock(g_seenLock);
    return *g_seen;
}

std::vector<std::string> Messages(u32 id)
{
    std::vector<std::string> out;
    for (const Seen &s : SeenCopy()) {
        if (s.msgId == id) {
            out.push_back(s.data);
        }
    }
    return out;
}

class ConfigLogTest : public ::testing::Test {
protected:
    TempDir tmp;

    // Runs body in a child that plays the log server (process "omlog").
    void InChild(const std::function<void()> &body)
    {
        ExpectChildPasses([&] {
            alarm(120);
            ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
            ASSERT_EQ(0u, OsMsgInit(PLOG_SERVER_PROC_NAME));
            // Declared ahead of the task loops so that it is destroyed after them, and set in
            // g_seen before they can handle a first message.
            std::vector<Seen> seen;
            g_seen = &seen;
            nuvi::testing::TaskLoop task(PLOG_SERVER_TASK_NAME, FakeLogServer);
            nuvi::testing::TaskLoop init(PLOG_SERVER_INIT_TASK_NAME, FakeLogServer);
            body();
        });
    }
};

// The array form lets sizeof give the name's length: 16 bytes less the terminator is 15. SRC
// expands to three arguments: name, length and line.
const char kSrc[] = "config_test.cpp";
#define SRC kSrc, (u8)(sizeof(kSrc) - 1), __LINE__

TEST_F(ConfigLogTest, InitCreatesTheNamedLog)
{
    InChild([] {
        EXPECT_EQ(0u, ConfigLogInit("omconfig"));
        auto reg = Messages(PLOG_MSG_REG_MODULE_NAME);
        ASSERT_EQ(1u, reg.size());
        EXPECT_EQ(0, std::strncmp("omconfig", reg[0].data(), 8));
        auto create = Messages(PLOG_MSG_CREATE_LOG);
        ASSERT_EQ(1u, create.size());
        // The size is asserted before the memcpy, which would otherwise read past a shorter
        // payload.
        ASSERT_EQ(sizeof(PlogNamedLogConfig), create[0].size());
        PlogNamedLogConfig rec;
        std::memcpy(&rec, create[0].data(), sizeof(rec));
        EXPECT_EQ(512u, rec.maxRecordLength);
        EXPECT_EQ(9u, rec.fileNum);
        EXPECT_EQ(2097152u, rec.fileSize);
        EXPECT_STREQ("OmConfig.log", rec.logName);
        // A null name is refused even after a successful start in the same process.
        EXPECT_EQ(NUVI_OM_LOG_NULL_PTR, ConfigLogInit(nullptr));
    });
}

TEST_F(ConfigLogTest, GeneralAndDebugRecordsAreCutTo399Characters)
{
    InChild([] {
        ASSERT_EQ(0u, ConfigLogInit("omconfig"));
        const std::string longText(450, 'x');
        ConfigLog(CONFIG_LOG_INFO, NUVI_OM_LOG_TYPE_SECURITY, SRC, "%s", longText.c_str());
        ConfigDebugLog(CONFIG_LOG_ERROR, SRC, "debug %d", 5);
        // Log records are not answered, so their arrival has to be awaited, unlike the requests of
        // ConfigLogInit.
        ASSERT_TRUE(WaitFor([] {
            return Messages(PLOG_MSG_RECORD_SECURITY).size() == 1 && Messages(PLOG_MSG_RECORD_DEBUG).size() == 1;
        }));
        PlogRecord r;
        std::memcpy(&r, Messages(PLOG_MSG_RECORD_SECURITY)[0].data(), sizeof(r));
        // Of the 450 characters 399 remain, followed by the terminator.
        EXPECT_EQ(std::string(399, 'x'), r.text);
        std::memcpy(&r, Messages(PLOG_MSG_RECORD_DEBUG)[0].data(), sizeof(r));
        EXPECT_STREQ("debug 5", r.text);
        EXPECT_EQ(NUVI_OM_LOG_TYPE_DEBUG, r.type);
        EXPECT_EQ(CONFIG_LOG_ERROR, r.level);
    });
}

TEST_F(ConfigLogTest, HelperFailuresGoToTheNamedLog)
{
    InChild([] {
        ASSERT_EQ(0u, ConfigLogInit("omconfig"));
        int v = 0;
        EXPECT_FALSE(String2Int(std::string("1.5"), v));
        EXPECT_FALSE(String2Int(std::string("1-2"), v));
        // The log client sends named-log records in batches of 320.
        for (int i = 2; i < 320; i++) {
            // The two failed conversions are records 0 and 1; i runs from 2 to 319 and adds 318
            // more, which completes the batch of 320.
            ConfigModuleLog(CONFIG_LOG_INFO, SRC, "filler %d", i);
        }
        ASSERT_TRUE(WaitFor([] { return Messages(PLOG_MSG_RECORD_MODULE_LOG).size() == 1; }));
        const std::string batch = Messages(PLOG_MSG_RECORD_MODULE_LOG)[0];
        ASSERT_EQ(sizeof(PlogRecordBatch), batch.size());
        // A view into batch, which must therefore stay alive for the checks below.
        const PlogRecordBatch *b = reinterpret_cast<const PlogRecordBatch *>(batch.data());
        EXPECT_EQ(320u, b->count);
        // The two texts differ because "1.5" is refused for its dot, while "1-2" gets as far as
        // the number conversion and fails there.
        EXPECT_STREQ("String2Int 1.5 failed due to float\n", b->records[0].text);
        EXPECT_EQ(kLogId, b->records[0].type);
        EXPECT_EQ(CONFIG_LOG_ERROR, b->records[0].level);
        // Names the helper's source file, not kSrc, because the helper wrote this record itself.
        EXPECT_STREQ("config_common.cpp", b->records[0].fileName);
        EXPECT_STREQ("strtol failed", b->records[1].text);
        EXPECT_STREQ("filler 2", b->records[2].text);
    });
}

}  // namespace
