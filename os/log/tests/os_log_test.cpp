// OS logger: line format, levels, rotation, switching and the writer thread.
// The logger is a process-wide singleton, so every case that logs runs in a
// forked child of a parent that never logs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_log.h"

namespace {

using nuvi::testing::FileExists;
using nuvi::testing::FileSize;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// Ends with a line break, so text.substr(kHeader.size()) starts exactly at the first record. Cases
// that cut it off that way rely on the file having been opened empty, with no breaks in front of
// the header.
const std::string kHeader =
    "==========================================================\n"
    "===>>> Log begin:\n";
// 2 * 1024 * 1024 bytes. It has to match the logger's own limit, because the rotation case fills
// the file up to this size and expects the next line to trigger the rotation.
constexpr long kFileLimit = 2097152;

// Runs body in a fresh process; a failure or a hang fails the test.
void InChild(const std::function<void()> &body)
{
    nuvi::testing::ExpectChildPasses([&] {
        // The default action of SIGALRM ends the process, which turns a deadlock in the logger
        // into a failed child instead of a stuck test run.
        alarm(120);
        body();
    });
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline removes the '\n' but leaves a '\r', and a final break adds no empty entry:
    // "a\r\nb\n" gives "a\r" and "b".
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::string &path, const std::string &text)
{
    return ReadFile(path).find(text) != std::string::npos;
}

// Counts the threads of this process by kernel name: /proc/self/task has one numeric folder per
// thread, and its comm file holds the name followed by a line break. If the folder can't be opened
// the result is -1, which can't be mistaken for a valid count.
int CountWriters()
{
    int count = 0;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        return -1;
    }
    while (struct dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::string comm = ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
        if (comm == "osLogThread\n") {
            count++;
        }
    }
    closedir(dir);
    return count;
}

// Each case sets the log folder first, so no default path is ever used.
class OsLogTest : public ::testing::Test {
protected:
    TempDir tmp;
    // Must stay declared after tmp: members are initialised in declaration order, and this one
    // calls into tmp.
    std::string log = tmp.file("os_log");

    // A failed ASSERT leaves just this helper. The calling case records the failure but carries on
    // with its next statement.
    void UseTempFolder() { ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size()))); }
    // Logs a marker and waits for it: every line queued before it has been written.
    void Sync(const char *marker = "sync-marker")
    {
        // The marker has to be text the file doesn't hold yet, or the wait below ends at once and
        // proves nothing. It is also a record of its own: it takes a counter value and adds one to
        // the line counts the cases check. It goes out at error level, so the default threshold
        // lets it through.
        OsLogPrintf(OS_LOG_LEVEL_ERROR, "T", "%s", marker);
        ASSERT_TRUE(WaitFor([&] { return Contains(log, marker); })) << marker;
    }
};

TEST_F(OsLogTest, ErrorLineLandsInTheFileWithItsPrefix)
{
    InChild([&] {
        UseTempFolder();
        EXPECT_EQ(0, OsLogPrintf(OS_LOG_LEVEL_ERROR, "OS_MSG", "[%s][%d]:hello %d", "Fn", 12, 5));
        // Waiting for the text together with its line break ensures the whole record is in the
        // file before it is read.
        ASSERT_TRUE(WaitFor([&] { return Contains(log, "hello 5\n"); }));
        std::string text = ReadFile(log);
        ASSERT_EQ(0u, text.find(kHeader)) << text;
        std::string line = text.substr(kHeader.size());
        std::smatch m;
        // Groups 1 to 6 are the date and time and are matched for shape alone. Groups 7 and 8 are
        // the process and thread numbers compared below. The second time value has no group, so
        // adding one there would shift both indexes.
        std::regex prefix(
            R"(^(\d{4})/(\d{2})/(\d{2})-(\d{2}):(\d{2}):(\d{2})\.\d{3} \d{6,}\.\d{3} )"
            R"(\[g_logCount:0\] \[error\]\[OS_MSG\]\[pid:(\d+)\]\[tid:(\d+)\] \[Fn\]\[12\]:hello 5\n$)");
        ASSERT_TRUE(std::regex_match(line, m, prefix)) << line;
        EXPECT_EQ(std::to_string(getpid()), m[7].str());
        // The number must belong to the thread that called OsLogPrintf. The writer thread has
        // another one, so a prefix built while writing would fail here.
        EXPECT_EQ(std::to_string(syscall(SYS_gettid)), m[8].str());
        struct stat st;
        ASSERT_EQ(0, stat(log.c_str(), &st));
        // The mask strips the file type from st_mode and keeps the permission, set-id and sticky
        // bits, so an extra bit would show up too.
        EXPECT_EQ(0640u, st.st_mode & 07777);
    });
}

TEST_F(OsLogTest, LevelsBelowTheThresholdAreDropped)
{
    InChild([&] {
        UseTempFolder();
        OsLogPrintf(0, "T", "level0");
        OsLogPrintf(1, "T", "level1");
        OsLogPrintf(2, "T", "level2");
        // Sent again below once the threshold is 0. A comparison done on unsigned values would let
        // -1 through as a huge level.
        OsLogPrintf(-1, "T", "negative");
        OsLogPrintf(3, "T", "level3");
        OsLogPrintf(4, nullptr, "level4");
        OsLogPrintf(9, "T", "level9");
        // 1 means refused, and a refused value leaves the threshold at 3: the level 2 line after
        // it is still dropped and the error level marker still arrives. Had 5 been stored, that
        // marker would be dropped and Sync would time out.
        EXPECT_EQ(1u, OsSetLogLevel(5));
        EXPECT_EQ(1u, OsSetLogLevel(0xffffffffu));
        OsLogPrintf(2, "T", "still-dropped");
        Sync("first-batch");
        EXPECT_EQ(0u, OsSetLogLevel(0));
        OsLogPrintf(0, "T", "now-debug");
        OsLogPrintf(-1, "T", "still-negative");
        Sync("second-batch");

        std::string text = ReadFile(log);
        for (const char *dropped : {"level0", "level1", "level2", "negative", "still-dropped", "still-negative"}) {
            EXPECT_EQ(std::string::npos, text.find(dropped)) << dropped;
        }
        EXPECT_NE(std::string::npos, text.find("[error][T]")) << text;
        EXPECT_NE(std::string::npos, text.find("[fatal][][pid:")) << "a null tag prints empty";
        EXPECT_NE(std::string::npos, text.find("[butt][T][pid:")) << "levels above 5 print as butt";
        EXPECT_NE(std::string::npos, text.find("[debug][T][pid:"));
        // A null format and an empty text both report success. They come after the file was read,
        // so this checks the return value and not what is written.
        EXPECT_EQ(0, OsLogPrintf(3, "T", nullptr));
        EXPECT_EQ(0, OsLogPrintf(3, "T", "%s", ""));
    });
}

TEST_F(OsLogTest, EveryRecordEndsWithExactlyOneLineBreak)
{
    InChild([&] {
        UseTempFolder();
        std::string longText(700, 'L');
        OsLogPrintf(3, "T", "plain");
        OsLogPrintf(3, "T", "own-break\n");
        OsLogPrintf(3, "T", "crlf\r\n");
        OsLogPrintf(3, "T", "%s", longText.c_str());
        // The tag alone is longer than a record, so the message is cut away entirely and the
        // record ends in 'G'. The temporary string lives until the call returns.
        OsLogPrintf(3, std::string(600, 'G').c_str(), "tag-too-long");
        Sync();
        std::string text = ReadFile(log).substr(kHeader.size());
        EXPECT_EQ(std::string::npos, text.find("\n\n")) << text;
        std::vector<std::string> lines = Lines(text);
        // Five records from above plus the marker from Sync.
        ASSERT_EQ(6u, lines.size());
        for (const auto &line : lines) {
            // Lines() removed the break, hence the + 1.
            EXPECT_LE(line.size() + 1, 511u) << "at most 511 characters with the break";
        }
        EXPECT_NE(std::string::npos, lines[1].find("own-break"));
        // A trailing '\n' in the message serves as the record's own break, while the '\r' before
        // it is kept as ordinary text.
        EXPECT_EQ('\r', lines[2].back());
        // 510 characters plus the break make the 511 allowed.
        EXPECT_EQ(510u, lines[3].size()) << "a long text is cut and still ends the record";
        EXPECT_EQ('L', lines[3].back());
        EXPECT_EQ(510u, lines[4].size());
        EXPECT_EQ('G', lines[4].back());
    });
}

TEST_F(OsLogTest, RotationPastTwoMebibytes)
{
    InChild([&] {
        // Planted so that the rotation has an older file to move: it must turn up unchanged as
        // ".1".
        WriteFile(log + ".0", "previous zero\n");
        UseTempFolder();
        OsLogPrintf(3, "T", "first");
        ASSERT_TRUE(WaitFor([&] { return Contains(log, "first\n"); }));
        std::string firstLine = ReadFile(log).substr(kHeader.size());
        // The next line is expected to have a prefix of the same length: process, thread, level
        // and tag are the same, and the counter goes from 0 to 1, still one digit.
        size_t prefixLength = firstLine.size() - strlen("first\n");

        // Fill the file from outside so that the next line of 400 characters
        // brings it to the limit exactly.
        long size = FileSize(log);
        int fd = open(log.c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        // size + (2097152 - 400 - size) leaves the file at 2096752 bytes, exactly 400 short of the
        // limit. The logger didn't write these bytes itself, so the rotation below also shows that
        // they count towards the size.
        std::string filler(kFileLimit - 400 - size, '#');
        filler.back() = '\n';
        ASSERT_EQ(static_cast<ssize_t>(filler.size()), write(fd, filler.data(), filler.size()));
        close(fd);
        // 400 minus the prefix and the line break. At 400 characters the record stays below the
        // 511 cap, so it isn't cut and its size is exact.
        std::string fits(400 - prefixLength - 1, 'f');
        OsLogPrintf(3, "T", "%s", fits.c_str());
        // Waits for at least the limit, so a record that came out too long is reported by the
        // exact comparison below and not as a timeout.
        ASSERT_TRUE(WaitFor([&] { return FileSize(log) >= kFileLimit; }));
        EXPECT_EQ(kFileLimit, FileSize(log)) << "a file at the limit is not rotated";
        EXPECT_EQ("previous zero\n", ReadFile(log + ".0"));

        // The file is now full, so this line has to move ".0" to ".1" and the full file to ".0"
        // before it is written to a new file.
        OsLogPrintf(3, "T", "over-the-limit");
        ASSERT_TRUE(WaitFor([&] { return FileExists(log + ".1"); }));
        ASSERT_TRUE(WaitFor([&] { return Contains(log, "over-the-limit\n"); }));
        EXPECT_EQ("previous zero\n", ReadFile(log + ".1"));
        std::string zero = ReadFile(log + ".0");
        // Exactly the limit: the line that triggered the rotation did not go into the old file.
        EXPECT_EQ(static_cast<size_t>(kFileLimit), zero.size());
        EXPECT_EQ(0u, zero.find(kHeader));
        std::string fresh = ReadFile(log);
        EXPECT_TRUE(std::regex_match(fresh, std::regex(R"(^\d{4}/.*\[g_logCount:2\] .*over-the-limit\n$)"))) << fresh;
        struct stat st;
        ASSERT_EQ(0, stat(log.c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);

        // The next line goes on in the new file, still without a header.
        Sync("after-rotation");
        EXPECT_EQ(2u, Lines(ReadFile(log)).size());
    });
}

TEST_F(OsLogTest, SetLogPathChecksItsArguments)
{
    InChild([&] {
        std::string tooLong(4097, 'a');
        // Length 0 and length 4097 are paired with a folder that does resolve, so the refusal
        // comes from the length alone. The 4096 case has an allowed length but a path too long to
        // resolve. The accepted "/tmp" comes last, and nothing is logged while it is set.
        struct {
            const char *what;
            const char *path;
            u32 length;
            u32 result;
        } cases[] = {
            {"missing folder", "/nonexistent-folder-of-this-test/x", 34, 1},
            {"null path", nullptr, 4, 1},
            {"length 0", "/tmp", 0, 1},
            {"length 4097", "/tmp", 4097, 1},
            {"path too long to resolve", tooLong.c_str(), 4096, 1},
            {"/tmp", "/tmp", 4, 0},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, OsSetLogPath(c.path, c.length)) << c.what;
        }
        // A link to the folder resolves to the folder itself.
        ASSERT_EQ(0, mkdir(tmp.file("real").c_str(), 0700));
        ASSERT_EQ(0, symlink(tmp.file("real").c_str(), tmp.file("link").c_str()));
        // The trailing "/." names the folder behind the link, so the path needs real resolving
        // before it can be used.
        std::string link = tmp.file("link") + "/.";
        ASSERT_EQ(0u, OsSetLogPath(link.c_str(), static_cast<u32>(link.size())));
        OsLogPrintf(3, "T", "through-link");
        ASSERT_TRUE(WaitFor([&] { return Contains(tmp.file("real/os_log"), "through-link"); }));
    });
}

TEST_F(OsLogTest, NewFolderIsUsedFromTheNextOpening)
{
    InChild([&] {
        UseTempFolder();
        Sync("in-first");
        ASSERT_EQ(0, mkdir(tmp.file("second").c_str(), 0700));
        std::string second = tmp.file("second");
        ASSERT_EQ(0u, OsSetLogPath(second.c_str(), static_cast<u32>(second.size())));
        // The file is already open, so the new folder has no effect yet and this line still goes
        // to the old one.
        Sync("still-first");
        // Switching off and on again makes the logger reopen its file, and that is when the new
        // folder takes effect. The line logged in between must be lost, not kept for either file.
        OsLogRecordSwitch(0);
        OsLogPrintf(3, "T", "while-off");
        OsLogRecordSwitch(1);
        OsLogPrintf(3, "T", "in-second");
        ASSERT_TRUE(WaitFor([&] { return Contains(second + "/os_log", "in-second"); }));
        EXPECT_EQ(0u, ReadFile(second + "/os_log").find(kHeader));
        EXPECT_FALSE(Contains(log, "while-off"));
        EXPECT_FALSE(Contains(second + "/os_log", "while-off"));

        // Reopening a file that holds data puts two breaks before the header.
        ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
        OsLogRecordSwitch(0);
        OsLogRecordSwitch(1);
        Sync("back-in-first");
        // Three breaks in a row: the first ends the "still-first" record and the other two are
        // written before the header.
        EXPECT_NE(std::string::npos, ReadFile(log).find("still-first\n\n\n" + kHeader));
    });
}

TEST_F(OsLogTest, SwitchingOffAndOnKeepsOneWriter)
{
    InChild([&] {
        UseTempFolder();
        constexpr int kRounds = 300;
        for (int i = 0; i < kRounds; i++) {
            OsLogRecordSwitch(0);
            OsLogPrintf(3, "T", "off-%d", i);
            OsLogRecordSwitch(1);
            // The closing dot keeps the numbers apart: without it a search for "on-1" would also
            // match "on-12".
            OsLogPrintf(3, "T", "on-%d.", i);
        }
        std::string last = "on-" + std::to_string(kRounds - 1) + ".";
        ASSERT_TRUE(WaitFor([&] { return Contains(log, last); }));
        // A writer that was switched off may need a moment to end, so the count is polled until a
        // single one is left.
        EXPECT_TRUE(WaitFor([] { return CountWriters() == 1; })) << CountWriters() << " writer threads";

        std::string text = ReadFile(log);
        EXPECT_EQ(std::string::npos, text.find("off-"));
        // Every line printed while on arrives, in order, with consecutive counters.
        int next = 0;
        std::regex line(R"(\[g_logCount:(\d+)\] \[error\]\[T\]\[pid:\d+\]\[tid:\d+\] on-(\d+)\.)");
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
            // The counter equals the round number only if the lines printed while off use up no
            // counter value and switching doesn't reset it.
            EXPECT_EQ(next, std::stoi((*it)[1].str()));
            EXPECT_EQ(next, std::stoi((*it)[2].str()));
            next++;
        }
        EXPECT_EQ(kRounds, next);
    });
}

TEST_F(OsLogTest, LinesFromSeveralThreadsAppearInCounterOrder)
{
    InChild([&] {
        UseTempFolder();
        constexpr int kThreads = 4;
        constexpr int kPerThread = 250;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++) {
            threads.emplace_back([t] {
                for (int i = 0; i < kPerThread; i++) {
                    OsLogPrintf(3, "T", "thread %d line %d", t, i);
                }
            });
        }
        for (auto &th : threads) {
            th.join();
        }
        Sync();
        std::string text = ReadFile(log);
        std::regex line(R"(\[g_logCount:(\d+)\] .* thread (\d) line (\d+)\n)");
        std::vector<int> nextOf(kThreads, 0);
        // Starting at -1 makes the first expected counter 0. Consecutive counters in file order
        // mean that taking a number and queueing the line can't be split by another thread.
        long previous = -1;
        int total = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
            long counter = std::stol((*it)[1].str());
            EXPECT_EQ(previous + 1, counter);
            previous = counter;
            int t = std::stoi((*it)[2].str());
            // The lines of one thread must also keep the order in which that thread printed them.
            // The marker from Sync doesn't match the pattern and stays out of the total of 4 * 250
            // = 1000.
            EXPECT_EQ(nextOf[t]++, std::stoi((*it)[3].str()));
            total++;
        }
        EXPECT_EQ(kThreads * kPerThread, total);
    });
}

TEST_F(OsLogTest, ExitWithARunningWriterEndsCleanly)
{
    // RunInChild hands back the raw wait status, so a crash or the alarm shows up as a signal and
    // is told apart from a normal exit.
    int status = nuvi::testing::RunInChild([&] {
        alarm(60);
        UseTempFolder();
        for (int i = 0; i < 200; i++) {
            OsLogPrintf(3, "T", "line %d", i);
        }
        // exit, unlike _exit, runs the exit handlers and static destructors while the writer may
        // still have lines queued, which is the situation under test. The exit code passes on a
        // failed assertion from this child.
        exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
}

// A process forked while its writer or another thread holds the logger's
// locks can still log: the child's only thread does not wait for them.
TEST_F(OsLogTest, AChildForkedWhileOthersLogCanLog)
{
    InChild([&] {
        UseTempFolder();
        std::atomic<bool> stop{false};
        std::thread busy([&] {
            for (int i = 0; !stop.load(); i++) {
                OsLogPrintf(OS_LOG_LEVEL_ERROR, "T", "busy %d", i);
                if (i % 64 == 63) {
                    // lets the writer keep up, so the queue (and each fork) stays small
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        });
        int hung = 0;
        // Where the fork lands in the work of the other threads is a matter of timing, so it is
        // repeated. The first child that fails ends the loop, which avoids waiting 30 seconds for
        // each further one.
        for (int i = 0; i < 200 && hung == 0; i++) {
            int status = nuvi::testing::RunInChild([&] {
                // A pending alarm isn't inherited through fork, so this child needs its own.
                alarm(30);
                OsLogPrintf(OS_LOG_LEVEL_ERROR, "T", "from child %d", i);
                _exit(0);
            });
            // The conditional binds more loosely than &&, so a child adds 0 only if it both exited
            // normally and returned 0.
            hung += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        }
        stop = true;
        // Needed before the scope ends: the thread uses stop by reference, and destroying a
        // joinable std::thread terminates the process.
        busy.join();
        EXPECT_EQ(0, hung);
    });
}

// The default file lies below the data root and is named after the program.
// ---- repeated lines ----

std::atomic<u64> g_testMs{0};
u64 TestClock()
{
    return g_testMs.load();
}

// The clock of the periods is the test's for the scope.
struct TestClockScope {
    explicit TestClockScope(u64 startMs)
    {
        // The time is set before the clock is installed, so no reading through the new clock
        // returns the value of an earlier case.
        g_testMs = startMs;
        OsLogRepeatSetClock(TestClock);
    }
    // The repeat cases outside InChild run in the parent process, where a clock left installed
    // would carry over into later cases.
    ~TestClockScope() { OsLogRepeatSetClock(nullptr); }
};

// One line a period: the first goes out, the rest of its period is counted
// and handed to the first line after it, which starts the next period.
TEST(OsLogRepeat, OneLineAPeriodCarriesTheCountHeldBack)
{
    TestClockScope clock(0);
    OsLogRepeat rep{};
    // The period is 1000 ms: 999 is held back and 1000 passes with the 2 calls from 10 and 999. At
    // 9000 nothing was held since 2000, so the count is 0. The step back to 5000 passes at once
    // with the one call from 9001, so a clock that jumps back can't silence a line.
    const struct {
        u64 atMs;
        u32 passes;
        u32 held;
    } steps[] = {
        {0, 1, 0},    {10, 0, 0},   {999, 0, 0},  {1000, 1, 2}, {1500, 0, 0},
        {1999, 0, 0}, {2000, 1, 2}, {9000, 1, 0}, {9001, 0, 0}, {5000, 1, 1},   // a clock that went back
    };
    for (const auto &s : steps) {
        g_testMs = s.atMs;
        // A value no step expects, which shows that the count is written, as 0, even when the call
        // is held back.
        u32 held = 77;
        EXPECT_EQ(s.passes, OsLogRepeatPass(&rep, &held)) << s.atMs;
        EXPECT_EQ(s.held, held) << s.atMs;
    }
    // Without a record there is nothing to count in, so the line is let through. A null count
    // pointer is accepted as well.
    EXPECT_EQ(1u, OsLogRepeatPass(nullptr, nullptr));
}

// A period of the caller's: a line written every 500 ms through the steady
// period goes out once a minute with the 119 held back between; a period of
// 0 lets every call of a new millisecond pass.
TEST(OsLogRepeat, APeriodOfTheCallersHoldsBackASteadyLine)
{
    TestClockScope clock(0);
    // With a step of 500 ms, calls 0, 120 and 240 pass at 0, 60000 and 120000 ms, which makes 3
    // passes with 119 calls between each two. With 8 ms the last of 7500 calls comes at 7499 * 8 =
    // 59992 ms, just inside the first period.
    const struct {
        u32 periodMs;
        u64 stepMs;
        u32 calls;
        u32 passes;
        u32 lastHeld;
    } cases[] = {
        {OS_LOG_STEADY_PERIOD_MS, 500, 241, 3, 119},
        {OS_LOG_STEADY_PERIOD_MS, 8, 7500, 1, 0},   // 60 s of 8 ms nodes
        {0, 1, 10, 10, 0},
        {0, 0, 10, 1, 0},                           // one millisecond: one line
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.periodMs);
        g_testMs = 100000;
        // A new record for each case, so no count or start time carries over from the previous
        // one.
        OsLogRepeat rep{};
        u32 passes = 0;
        u32 lastHeld = 0;
        for (u32 i = 0; i < c.calls; i++) {
            u32 held = 0;
            if (OsLogRepeatPassEvery(&rep, c.periodMs, &held) != 0) {
                passes++;
                lastHeld = held;
            }
            g_testMs += c.stepMs;
        }
        EXPECT_EQ(c.passes, passes);
        EXPECT_EQ(c.lastHeld, lastHeld);
    }
}

// Threads passing one record at once: one line, and every other call counted.
TEST(OsLogRepeat, ThreadsShareOneRecord)
{
    TestClockScope clock(1000000);
    OsLogRepeat rep{};
    constexpr u32 kThreads = 8;
    constexpr u32 kCalls = 5000;
    std::atomic<u32> passed{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; t++) {
        threads.emplace_back([&] {
            for (u32 i = 0; i < kCalls; i++) {
                // The call returns 1 or 0, so the sum is the number of lines let through. The
                // clock stands still meanwhile, which keeps all 40000 calls in one period.
                passed += OsLogRepeatPass(&rep, nullptr);
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(1u, passed.load());
    g_testMs += OS_LOG_REPEAT_PERIOD_MS;
    u32 held = 0;
    EXPECT_EQ(1u, OsLogRepeatPass(&rep, &held));
    // 8 * 5000 - 1 = 39999. A smaller number would mean that an update was lost between threads.
    EXPECT_EQ(kThreads * kCalls - 1, held);
}

// The macro writes the line, then, a period later, the line with its count.
#define TEST_LOG(level, fmt, ...) OsLogPrintf((level), "T", fmt, ##__VA_ARGS__)
TEST_F(OsLogTest, RepeatedLinesGoOutOnceAPeriodWithTheirCount)
{
    InChild([&] {
        UseTempFolder();
        TestClockScope clock(50000);
        // All bursts go through this one use of the macro and so share one count. A second use
        // elsewhere in the case would not be the same repeated line.
        auto burst = [](u32 n) {
            for (u32 i = 0; i < n; i++) {
                OS_LOG_REPEATED(TEST_LOG, OS_LOG_LEVEL_ERROR, "pool %d empty", 7);
            }
        };
        // One line goes out and 299 are held back. The single call in the last millisecond of the
        // period makes it 300, the number the second line must carry.
        burst(300);
        g_testMs += OS_LOG_REPEAT_PERIOD_MS - 1;
        burst(1);
        // Sync logs directly and not through the macro, so its marker neither is held back nor
        // changes the count.
        Sync("first period");
        g_testMs += 1;
        burst(1);
        Sync("second period");
        std::vector<std::string> lines;
        for (const std::string &l : Lines(ReadFile(log))) {
            if (l.find("pool 7 empty") != std::string::npos) {
                lines.push_back(l);
            }
        }
        ASSERT_EQ(2u, lines.size()) << ReadFile(log);
        EXPECT_EQ(std::string::npos, lines[0].find("held back")) << lines[0];
        EXPECT_NE(std::string::npos, lines[1].find("pool 7 empty (300 more like it held back)")) << lines[1];
    });
}

TEST(OsLogDefaultPath, UsesDataRootAndProcessName)
{
    TempDir tmp;
    std::string err = tmp.file("stderr");
    std::string folder = tmp.file("nuviui_os_dectect_log");
    InChild([&] {
        // Has to be set before the first log call, which is when the default path is needed. Done
        // in the child, it leaves the environment of the parent alone.
        ASSERT_EQ(0, setenv("NUVI_DATA_ROOT", tmp.path().c_str(), 1));
        int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(2, dup2(fd, 2));
        close(fd);

        // Without the folder nothing is written and the caller does not notice.
        EXPECT_EQ(0, OsLogPrintf(3, "T", "no-folder-yet"));
        ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        // The failed opening must not be final: once the folder exists, a later line gets through
        // without any new setup.
        OsLogPrintf(3, "T", "folder-exists");
        ASSERT_TRUE(WaitFor([&] { return Contains(folder + "/os_log_test", "folder-exists"); }));
        // The whole of stderr is compared, so the notice appears once for both calls and the
        // failed opening prints nothing. The name is that of the test program, which must
        // therefore be built as os_log_test.
        EXPECT_EQ("OsLog ProcessName: [os_log_test]\n", ReadFile(err));
    });
}

TEST(OsLogClean, RemovesRotatedLeftOversBelowTheDefaultFolder)
{
    TempDir tmp;
    std::string root = tmp.file("nuviui_os_dectect_log");
    ASSERT_EQ(0, mkdir(root.c_str(), 0700));
    ASSERT_EQ(0, mkdir((root + "/sub").c_str(), 0700));
    ASSERT_EQ(0, mkdir((root + "/.hidden").c_str(), 0700));
    ASSERT_EQ(0, mkdir(tmp.file("outside").c_str(), 0700));
    // A name that would be removed if the cleaning followed the link below into this folder.
    WriteFile(tmp.file("outside/victim.5"), "x");
    ASSERT_EQ(0, symlink(tmp.file("outside").c_str(), (root + "/linked").c_str()));

    // Files ending in .0 and .1 stay, while higher final digits go, also in "y.txt3" and in
    // subfolders. Names starting with a dot are left alone, and a hidden folder isn't entered. For
    // the ".log" names size decides: 2097152 + 4096 = 2101248 bytes is still kept and one byte
    // more is removed, whereas the larger "huge.txt" stays.
    struct {
        const char *name;
        long size;
        bool kept;
    } cases[] = {
        {"app", 10, true},           {"app.0", 10, true},         {"app.1", 10, true},
        {"app.2", 10, false},        {"app.9", 10, false},        {"notes.txt", 10, true},
        {"huge.txt", 3000000, true}, {"big.log", 2101249, false}, {"edge.log", 2101248, true},
        {".dot5", 10, true},         {"y.txt3", 10, false},       {"sub/inner.5", 10, false},
        {"sub/keep", 10, true},      {".hidden/inner.5", 10, true},
    };
    for (const auto &c : cases) {
        std::string path = root + "/" + c.name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << c.name;
        // Sets the size without writing data, so the files of several megabytes cost almost
        // nothing to create.
        ASSERT_EQ(0, ftruncate(fd, c.size));
        close(fd);
    }
    InChild([&] {
        ASSERT_EQ(0, setenv("NUVI_DATA_ROOT", tmp.path().c_str(), 1));
        CleanOldLogFile();
    });
    for (const auto &c : cases) {
        EXPECT_EQ(c.kept, FileExists(root + "/" + c.name)) << c.name;
    }
    EXPECT_TRUE(FileExists(tmp.file("outside/victim.5"))) << "links are not followed";
}

}  // namespace
