// Tests of the named logs: creation by name, the shared cache and its saves,
// rotation by size, deletion and shutdown.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "om_log_force.h"
#include "om_log_server.h"

namespace {

namespace fs = std::filesystem;

// Smallest file size that CreateLogStart accepts here: RefusedCreationsConsumeNoId expects one
// byte less to be refused. Being the minimum, it also keeps the rotation tests short.
constexpr u32 kFileSize = 524288;
constexpr u32 kSeconds = 1709649007; // 2024-03-05 14:30:07 UTC

nuvi::testing::TempDir *g_root = nullptr;

// The forced log properties can be set once per process: one folder for the whole program.
class NamedLogEnvironment : public ::testing::Environment {
public:
    // Runs before the first test, so the time zone and the forced log folder are in place before
    // any CreateLogServerInit. Without UTC the hour in the written lines would follow the
    // machine's zone and Line() would not match.
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        g_root = new nuvi::testing::TempDir();
        NuviOmLogForceProperties props{};
        props.logLevel = 4;
        // The strict comparison leaves one byte of logDir for the terminator that strcpy writes.
        ASSERT_LT(g_root->path().size(), sizeof(props.logDir));
        std::strcpy(props.logDir, g_root->path().c_str());
        ASSERT_EQ(NuviOmLogForceSetProperties(&props), 0u);
    }
    void TearDown() override
    {
        delete g_root;
        g_root = nullptr;
    }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new NamedLogEnvironment);

std::string LogoutDir()
{
    return g_root->path() + "/nuvilog/logout";
}

std::string LogFile(const std::string &name)
{
    return LogoutDir() + "/" + name;
}

// Directory iteration has no defined order, so the names are sorted. The order is by byte value:
// capitals come before small letters, and '.' before '_', so "A.txt" precedes "A_1.log.bak".
// Expected lists must be written in that order.
std::vector<std::string> DirNames()
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(LogoutDir())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Lines of a file without their "\r\n".
std::vector<std::string> Lines(const std::string &path)
{
    std::string text = nuvi::testing::ReadFile(path);
    std::vector<std::string> lines;
    size_t pos = 0;
    // Each pass cuts one line and moves past its two end bytes. After the last pass pos must equal
    // the file size; a tail without "\r\n" fails the check below instead of being dropped
    // silently.
    for (size_t end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        lines.push_back(text.substr(pos, end - pos));
    }
    EXPECT_EQ(pos, text.size()) << "partial line in " << path;
    return lines;
}

unsigned Mode(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask removes the file type bits and leaves the permission bits, so results compare
    // directly with values such as 0600.
    return st.st_mode & 07777;
}

PlogNamedLogConfig Config(const std::string &name, u32 fileNum = 3, u32 fileSize = kFileSize)
{
    PlogNamedLogConfig cfg{};
    cfg.maxRecordLength = 512;
    cfg.fileNum = fileNum;
    cfg.fileSize = fileSize;
    // copy() writes no terminator; the zeroed struct supplies it for names shorter than the array.
    // A longer name is cut to the array size and stays unterminated.
    name.copy(cfg.logName, sizeof(cfg.logName));
    return cfg;
}

PlogRecord Record(u16 id, const std::string &text)
{
    PlogRecord r{};
    r.moduleId = PLOG_MODULE_ID_UNKNOWN;
    r.level = 3;
    r.seconds = kSeconds;
    // Milliseconds are cut, not rounded: 42999 microseconds must appear as .042 in Line(), while
    // rounding would give .043.
    r.microseconds = 42999;
    r.pid = 5123;
    r.tid = 5188;
    r.type = id;
    std::strcpy(r.fileName, "cfgmain.c");
    r.line = 88;
    // At most size - 1 bytes are copied, so the last byte keeps its zero from the initialisation
    // and strlen below stays inside the array.
    std::strncpy(r.text, text.c_str(), sizeof(r.text) - 1);
    r.textLength = (u16)std::strlen(r.text);
    return r;
}

// The line the server must write for Record(id, text), without its "\r\n". The fixed values in
// Record() and the ones spelled out here belong together: change one and the other must follow.
std::string Line(const std::string &text)
{
    return "[2024-03-05 14:30:07.042][info][UNKNOW][5123:5188][cfgmain.c:88][" + text + "]";
}

// Each test starts a fresh server on an empty folder, which is why the tests can expect the first
// id to be 256.
class NamedLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateLogServerInit(), 0u); }
    void TearDown() override
    {
        CreateLogServerUninit();
        std::error_code ec;
        // Clears what the server does not own, such as the A_1.log.bak file or the blocking
        // X_2.log folder that some tests make. The error code overload keeps a failed removal from
        // throwing out of TearDown.
        fs::remove_all(LogoutDir(), ec);
    }

    static u16 Create(const std::string &name, u32 fileNum = 3, u32 fileSize = kFileSize)
    {
        PlogNamedLogConfig cfg = Config(name, fileNum, fileSize);
        u16 id = 0;
        // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. On failure the caller gets whatever id holds, normally 0.
        EXPECT_EQ(CreateLogStart(&cfg, &id), 0u) << name;
        return id;
    }
    static void Put(u16 id, const std::string &text)
    {
        PlogRecord r = Record(id, text);
        // A failed ASSERT here leaves only Put(), not the test that called it.
        ASSERT_EQ(OutPutLog(&r), 0u) << text;
    }
};

TEST_F(NamedLogTest, CreatingANameTwiceReturnsItsId)
{
    EXPECT_EQ(Create("PontivarSdk.log"), 256);
    EXPECT_EQ(Create("PontivarSdk.log"), 256);
    EXPECT_EQ(Create("inspect.log"), 257);
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"PontivarSdk.log", "inspect.log"}));
    EXPECT_EQ(Mode(LogFile("PontivarSdk.log")), 0600u);
}

TEST_F(NamedLogTest, CreationKeepsTheLinesOfAnExistingFile)
{
    // The file has to exist before Create() to show that creation opens it for appending and does
    // not truncate it.
    fs::create_directories(LogoutDir());
    nuvi::testing::WriteFile(LogFile("kept.log"), Line("before restart") + "\r\n");
    u16 id = Create("kept.log");
    Put(id, "after restart");
    ASSERT_EQ(SaveToFileById(0), 0u);
    EXPECT_EQ(Lines(LogFile("kept.log")), (std::vector<std::string>{Line("before restart"), Line("after restart")}));
}

struct RefusedCase {
    const char *label;
    PlogNamedLogConfig config;
};

PlogNamedLogConfig Unterminated()
{
    PlogNamedLogConfig cfg = Config("");
    std::memset(cfg.logName, 'a', sizeof(cfg.logName));
    // The dot satisfies the rule that a name needs a stem and a dot, so the missing terminator is
    // the only thing left to refuse.
    cfg.logName[20] = '.';
    return cfg;
}

PlogNamedLogConfig WithRecordLength(u32 length)
{
    PlogNamedLogConfig cfg = Config("ok.log");
    cfg.maxRecordLength = length;
    return cfg;
}

TEST_F(NamedLogTest, RefusedCreationsConsumeNoId)
{
    const RefusedCase cases[] = {
        {"empty", Config("")},
        {"no dot", Config("nodot")},
        {"empty stem", Config(".log")},
        {"dot", Config(".")},
        {"dot dot", Config("..")},
        {"slash", Config("a/b.log")},
        {"parent", Config("../up.log")},
        {"no terminator", Unterminated()},
        {"one file", Config("ok.log", 1)},
        {"ten files", Config("ok.log", 10)},
        {"small files", Config("ok.log", 3, kFileSize - 1)},
        {"large files", Config("ok.log", 3, 10485761)},
        {"short records", WithRecordLength(127)},
        {"long records", WithRecordLength(513)},
    };
    for (const auto &c : cases) {
        // Starts at a value no creation returns, so the check below shows that a refused call
        // leaves the output id untouched.
        u16 id = 7;
        EXPECT_NE(CreateLogStart(&c.config, &id), 0u) << c.label;
        EXPECT_EQ(id, 7) << c.label;
    }
    // "../up.log" taken from the logout folder would land one level higher, so that is where a
    // wrongly created file would show up.
    EXPECT_FALSE(nuvi::testing::FileExists(g_root->path() + "/nuvilog/up.log"));
    // After fourteen refusals the first good name still gets 256, and its file is the only one in
    // the folder.
    EXPECT_EQ(Create("ok.log"), 256);
    EXPECT_EQ(DirNames(), std::vector<std::string>{"ok.log"});
}

TEST_F(NamedLogTest, IdsEndAt319AndSlaveLogKeepsId100)
{
    // The 64 names take ids 256 to 319, the whole range for ordinary logs.
    for (int i = 0; i < 64; i++) {
        ASSERT_EQ(Create("l" + std::to_string(i) + ".log"), 256 + i);
    }
    // The second attempt shows that the first refusal did not leave the name registered, which
    // would let a repeated creation find it and succeed.
    for (int attempt = 0; attempt < 2; attempt++) {
        PlogNamedLogConfig cfg = Config("more.log");
        u16 id = 0;
        EXPECT_NE(CreateLogStart(&cfg, &id), 0u);
    }
    EXPECT_FALSE(nuvi::testing::FileExists(LogFile("more.log")));
    // A full table still answers for a name it knows, and slave.log gets its fixed id 100 without
    // needing a place in the range.
    EXPECT_EQ(Create("l63.log"), 319);
    EXPECT_EQ(Create("slave.log"), 100);
    Put(319, "last");
    Put(100, "slave");
    ASSERT_EQ(SaveToFileById(0), 0u);
    EXPECT_EQ(Lines(LogFile("l63.log")), std::vector<std::string>{Line("last")});
    EXPECT_EQ(Lines(LogFile("slave.log")), std::vector<std::string>{Line("slave")});
}

TEST_F(NamedLogTest, SaveWritesTheCachedLines)
{
    u16 id = Create("PontivarSdk.log");
    Put(id, "started");
    // Creation has already made the file, but the record is only in the cache, so the size is 0
    // until a save.
    EXPECT_EQ(nuvi::testing::FileSize(LogFile("PontivarSdk.log")), 0);
    ASSERT_EQ(SaveToFileById(0), 0u);
    EXPECT_EQ(nuvi::testing::ReadFile(LogFile("PontivarSdk.log")), Line("started") + "\r\n");

    // Fields that fill their whole array without a terminator are cut to 31 and 399 characters.
    PlogRecord r = Record(id, "");
    // Record() set textLength to 0 for the empty text, yet 399 characters are expected in the
    // file, so the written length must not depend on that field.
    std::memset(r.fileName, 'f', sizeof(r.fileName));
    std::memset(r.text, 'x', sizeof(r.text));
    ASSERT_EQ(OutPutLog(&r), 0u);
    ASSERT_EQ(SaveToFileById(id), 0u);
    std::vector<std::string> lines = Lines(LogFile("PontivarSdk.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[2024-03-05 14:30:07.042][info][UNKNOW][5123:5188][" + std::string(31, 'f') + ":88][" +
                            std::string(399, 'x') + "]");
}

TEST_F(NamedLogTest, SaveOfOneIdWritesTheWholeSharedCache)
{
    u16 a = Create("a.log");
    u16 b = Create("b.log");
    Put(a, "a1");
    Put(b, "b1");
    Put(a, "a2");
    // The cache is common to all logs, so saving for b also writes a1 and a2, with the order
    // inside each file preserved.
    ASSERT_EQ(SaveToFileById(b), 0u);
    EXPECT_EQ(Lines(LogFile("a.log")), (std::vector<std::string>{Line("a1"), Line("a2")}));
    EXPECT_EQ(Lines(LogFile("b.log")), std::vector<std::string>{Line("b1")});

    // An id inside the range that has no log and an id just past the range give the same status.
    EXPECT_EQ(SaveToFileById(300), 1u);
    EXPECT_EQ(SaveToFileById(320), 1u);
}

TEST_F(NamedLogTest, RecordsForIdsWithoutALogAreRefused)
{
    Create("a.log");
    // In order: just past the range, in the range but not created, just below the range, and the
    // id of slave.log, which this test does not create.
    for (u16 id : {320, 300, 255, 100}) {
        PlogRecord r = Record(id, "lost");
        EXPECT_EQ(OutPutLog(&r), 1u) << id;
    }
    EXPECT_EQ(OutPutLog(nullptr), 1u);
    ASSERT_EQ(SaveToFileById(0), 0u);
    EXPECT_EQ(nuvi::testing::FileSize(LogFile("a.log")), 0);
}

TEST_F(NamedLogTest, CacheSavesItsOldestHalfWhen80PercentFull)
{
    u16 id = Create("a.log");
    // These 1823 records stay below the limit and the file remains empty. Record 1824 reaches it
    // and the older half is written: 1824 / 2 = 912 lines, texts 0 to 911. Texts 912 to 1823 wait
    // for the explicit save. The counts depend on the cache size and on how much room an entry
    // takes.
    for (int i = 0; i < 1823; i++) {
        Put(id, std::to_string(i));
    }
    EXPECT_EQ(nuvi::testing::FileSize(LogFile("a.log")), 0);
    Put(id, "1823");
    std::vector<std::string> lines = Lines(LogFile("a.log"));
    ASSERT_EQ(lines.size(), 912u);
    EXPECT_EQ(lines.front(), Line("0"));
    EXPECT_EQ(lines.back(), Line("911"));

    ASSERT_EQ(SaveToFileById(0), 0u);
    lines = Lines(LogFile("a.log"));
    ASSERT_EQ(lines.size(), 1824u);
    EXPECT_EQ(lines[912], Line("912"));
    EXPECT_EQ(lines.back(), Line("1823"));
}

// Texts of one length, so that every line of the log has the same size.
std::string LongText(int i)
{
    std::string number = std::to_string(i);
    // Six digits and 393 letters give 399 characters, the longest text a line keeps. The number
    // must have at most six digits, otherwise the unsigned subtraction wraps.
    return std::string(6 - number.size(), '0') + number + std::string(393, 'a');
}

TEST_F(NamedLogTest, RotationKeepsFileCountFiles)
{
    u16 id = Create("X.log", 3, kFileSize);
    Put(id, LongText(0));
    ASSERT_EQ(SaveToFileById(id), 0u);
    const long lineSize = nuvi::testing::FileSize(LogFile("X.log"));
    ASSERT_GT(lineSize, 400);
    // Whole lines that fit in one file. With the current format a line takes 467 bytes including
    // "\r\n", so 524288 / 467 gives 1122 lines and the next one must rotate. Measuring the line
    // keeps the test valid if the format changes.
    const int perFile = (int)(kFileSize / lineSize);

    // Three rotations: the first file is dropped, the next two are kept read-only.
    for (int i = 1; i <= 3 * perFile; i++) {
        Put(id, LongText(i));
    }
    ASSERT_EQ(SaveToFileById(0), 0u);

    EXPECT_EQ(DirNames(), (std::vector<std::string>{"X.log", "X_1.log", "X_2.log"}));
    EXPECT_EQ(Mode(LogFile("X.log")), 0600u);
    EXPECT_EQ(Mode(LogFile("X_1.log")), 0400u);
    EXPECT_EQ(Mode(LogFile("X_2.log")), 0400u);
    EXPECT_EQ(Lines(LogFile("X.log")), std::vector<std::string>{Line(LongText(3 * perFile))});
    std::vector<std::string> older = Lines(LogFile("X_1.log"));
    ASSERT_EQ((int)older.size(), perFile);
    EXPECT_EQ(older.front(), Line(LongText(2 * perFile)));
    older = Lines(LogFile("X_2.log"));
    ASSERT_EQ((int)older.size(), perFile);
    EXPECT_EQ(older.front(), Line(LongText(perFile)));
    EXPECT_LE(nuvi::testing::FileSize(LogFile("X_2.log")), (long)kFileSize);
}

TEST_F(NamedLogTest, FailedRotationKeepsEveryFile)
{
    // A full current file and an X_2.log that can neither be removed nor replaced.
    fs::create_directories(LogoutDir() + "/X_2.log/blocker");
    // Ten free bytes are fewer than any log line needs, so the first save has to rotate.
    const std::string full = std::string(kFileSize - 10, 'o');
    nuvi::testing::WriteFile(LogFile("X.log"), full);
    nuvi::testing::WriteFile(LogFile("X_1.log"), "older");
    u16 id = Create("X.log", 3, kFileSize);

    Put(id, "lost");
    // The save reports success although the line could not be written. The line is dropped, not
    // kept for later: after the way is clear X.log holds only "next".
    ASSERT_EQ(SaveToFileById(id), 0u);
    EXPECT_EQ(nuvi::testing::ReadFile(LogFile("X.log")), full);
    EXPECT_EQ(nuvi::testing::ReadFile(LogFile("X_1.log")), "older");

    // Once the way is clear the next line rotates normally.
    fs::remove_all(LogFile("X_2.log"));
    Put(id, "next");
    ASSERT_EQ(SaveToFileById(id), 0u);
    EXPECT_EQ(nuvi::testing::ReadFile(LogFile("X_2.log")), "older");
    EXPECT_EQ(nuvi::testing::ReadFile(LogFile("X_1.log")), full);
    EXPECT_EQ(Lines(LogFile("X.log")), std::vector<std::string>{Line("next")});
}

TEST_F(NamedLogTest, DeleteRemovesOnlyTheFilesOfThatLog)
{
    u16 a = Create("A.log");
    // The names are near misses for "A.log": same stem with another ending, and a longer stem.
    // Together with A_1.log.bak they show that only A.log and its numbered files are matched.
    Create("A.txt");
    Create("Ab.log");
    nuvi::testing::WriteFile(LogFile("A_1.log"), "older");
    nuvi::testing::WriteFile(LogFile("A_1.log.bak"), "other");

    // The length counts the terminator: five characters and one NUL make 6.
    EXPECT_EQ(DelLogByName("A.log", 6), 0u);
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"A.txt", "A_1.log.bak", "Ab.log"}));
    PlogRecord r = Record(a, "gone");
    EXPECT_EQ(OutPutLog(&r), 1u);
    EXPECT_EQ(SaveToFileById(a), 1u);
    EXPECT_EQ(DelLogByName("A.log", 6), 28u);
    // 256 to 258 were handed out above, and the id freed by the deletion is not used again, so a
    // late record with the old id cannot reach the new log.
    EXPECT_EQ(Create("A.log"), 259);
}

TEST_F(NamedLogTest, DeleteRefusesBadNames)
{
    struct {
        const char *name;
        u32 length;
        u32 status;
    } const cases[] = {
        {nullptr, 5, 53}, {"a.log", 0, 53}, {"a.log", 33, 53}, {"", 1, 53}, {"a.log", 6, 28},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DelLogByName(c.name, c.length), c.status) << (c.name ? c.name : "null") << " " << c.length;
    }
    Create("b.log");
    EXPECT_EQ(DelLogByName("a.log", 6), 28u);
    // The first four characters of "b.log" must not match it; names are compared whole.
    EXPECT_EQ(DelLogByName("b.lo", 4), 28u);
    EXPECT_TRUE(nuvi::testing::FileExists(LogFile("b.log")));
}

TEST_F(NamedLogTest, UninitRemovesTheLogsAndTheirCache)
{
    u16 id = Create("a.log");
    Put(id, "saved");
    ASSERT_EQ(SaveToFileById(0), 0u);
    // This record is still in the cache when the server stops, so it can show below whether old
    // entries survive into the next start.
    Put(id, "still cached");
    CreateLogServerUninit();

    EXPECT_FALSE(nuvi::testing::FileExists(LogFile("a.log")));
    PlogRecord r = Record(id, "late");
    EXPECT_EQ(OutPutLog(&r), 1u);
    EXPECT_EQ(SaveToFileById(0), 1u);
    EXPECT_EQ(DelLogByName("a.log", 6), 24u);
    PlogNamedLogConfig cfg = Config("a.log");
    u16 newId = 0;
    EXPECT_EQ(CreateLogStart(&cfg, &newId), 24u);

    // A new start counts ids from 256 again, and the entries of the old log are gone.
    ASSERT_EQ(CreateLogServerInit(), 0u);
    // b.log receives the same id that the cached record carried. If the cache had survived, the
    // save would write "still cached" into b.log and its size would not be 0.
    EXPECT_EQ(Create("b.log"), 256);
    ASSERT_EQ(SaveToFileById(0), 0u);
    EXPECT_EQ(nuvi::testing::FileSize(LogFile("b.log")), 0);
}

} // namespace
