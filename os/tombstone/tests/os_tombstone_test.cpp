// Tombstone entries of crashing children and on-demand backtraces of live threads.
#include "os_tombstone.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "os_thread.h"

using nuvi::testing::FileSize;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// Frames the backtrace tests look for; exported so the symboliser names them.
extern "C" __attribute__((visibility("default"), noinline)) void TombstoneTestWorkerWait(
    std::mutex *mutex, std::condition_variable *cond, const bool *release)
{
    // Waiting releases the mutex, so several workers can be parked here at once. The predicate
    // covers both an early release and spurious wake-ups.
    std::unique_lock<std::mutex> lock(*mutex);
    cond->wait(lock, [release] { return *release; });
}

namespace {

const char kFile[] = "tombstones_signal.txt";

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

std::string Canonical(const std::string &path)
{
    char *real = realpath(path.c_str(), nullptr);
    // A path that cannot be resolved is returned unchanged.
    std::string out = real != nullptr ? real : path;
    free(real);
    return out;
}

// Runs fn in a forked child whose standard streams go to files in dir;
// returns the raw wait status.
int RunChild(const TempDir &dir, const std::function<void()> &fn)
{
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(dir.file("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        fn();
        // _exit below does not flush stdio, so text printed by fn has to be flushed here. _exit is
        // used because the child must not run the exit handlers and destructors of the test
        // program it was copied from.
        fflush(stdout);
        _exit(0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

void SetFolder(const std::string &folder)
{
    if (OsSetTombstonePath(folder.c_str(), static_cast<u32>(folder.size() + 1)) != 0) {
        // The children use distinct exit codes from 90 to 97, so a failed run tells which step
        // gave up. The raw wait status is 256 times the code, so 90 shows as 23040.
        _exit(90);
    }
}

// One text line of an entry: "\r\n[<date text>][<ms>] <rest> \r\n".
struct EntryLine {
    // Includes the newline that ends the date text.
    std::string date;
    unsigned long long ms = 0;
    // Text between "] " and the closing "\r\n", with its trailing space: "Received signal 11 ".
    std::string rest;
};

// Reads one line starting at pos and moves pos past it. On failure pos stays, and out may be
// partly filled.
bool ParseLine(const std::string &text, size_t &pos, EntryLine &out)
{
    // The date text has a fixed length, so it is cut out by position; its own newline rules out a
    // search for the line end from the start.
    const size_t dateLen = OS_TOMBSTONE_DATE_SIZE - 1;
    if (text.compare(pos, 3, "\r\n[") != 0 || text.size() < pos + 3 + dateLen + 2) {
        return false;
    }
    out.date = text.substr(pos + 3, dateLen);
    size_t at = pos + 3 + dateLen;
    if (out.date.back() != '\n' || text.compare(at, 2, "][") != 0) {
        return false;
    }
    size_t close = text.find("] ", at + 2);
    size_t end = text.find("\r\n", at);
    // The first character that is not a digit must be the closing bracket, so the field holds
    // digits alone, and at least the five that the writer pads to.
    if (close == std::string::npos || end == std::string::npos || close > end ||
        text.find_first_not_of("0123456789", at + 2) != close || close - (at + 2) < 5) {
        return false;
    }
    out.ms = std::stoull(text.substr(at + 2, close - at - 2));
    out.rest = text.substr(close + 2, end - close - 2);
    // The next line begins with its own "\r\n[", directly after this line's "\r\n".
    pos = end + 2;
    return true;
}

__attribute__((noinline)) void Segfault()
{
    // Address 16 lies in the first page, which is normally not mapped. volatile keeps the compiler
    // from seeing the constant and dropping or changing the store.
    volatile uintptr_t address = 16;
    *reinterpret_cast<volatile char *>(address) = 1;
}

// ---- tombstone entries ----

struct CrashCase {
    const char *name;
    void (*crash)();
    // The signal that must appear in the entry and must also end the child.
    int signal;
};

class TombstoneCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(TombstoneCrash, RecordsOneEntryAndEndsByTheSignal)
{
    TempDir dir;
    // "d" has to exist for "d/.." to resolve. The entry is then expected in the parent folder,
    // which shows that the path was resolved before it was stored.
    ASSERT_EQ(0, mkdir(dir.file("d").c_str(), 0700));
    const CrashCase &c = GetParam();
    int status = RunChild(dir, [&] {
        SetFolder(dir.file("d") + "/..");  // stored in canonical form
        prctl(PR_SET_NAME, "crasher", 0, 0, 0);
        OsRegisterSignalHandle();
        c.crash();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The handler returns normally, so ending by the same signal proves that the default action
    // was put back.
    EXPECT_EQ(c.signal, WTERMSIG(status));

    std::string entry = ReadFile(dir.file(kFile));
    // A second entry here would mean that the handler ran again for the same crash.
    EXPECT_EQ(1u, Count(entry, "Received signal ")) << entry;
    size_t pos = 0;
    EntryLine first;
    EntryLine second;
    ASSERT_TRUE(ParseLine(entry, pos, first)) << entry;
    ASSERT_TRUE(ParseLine(entry, pos, second)) << entry;
    EXPECT_EQ("Received signal " + std::to_string(c.signal) + " ", first.rest);

    // The date text is the local time of the milliseconds beside it.
    time_t secs = static_cast<time_t>(first.ms / 1000);
    // ctime_r needs room for 26 bytes and converts in the local zone, so this compares the
    // handler's own date arithmetic with the C library's.
    char expected[32];
    ASSERT_NE(nullptr, ctime_r(&secs, expected));
    EXPECT_EQ(expected, first.date);
    // Both lines use the date captured once at the start of the report, so they agree even if a
    // second passes between them.
    EXPECT_EQ(first.date, second.date);

    const std::string from = "Signal originates from process ";
    const std::string self = "  current process = ";
    const std::string name = " name = crasher ";
    // rfind with position 0 is a test for the beginning of the text.
    EXPECT_EQ(0u, second.rest.rfind(from, 0)) << second.rest;
    size_t at = second.rest.find(self);
    ASSERT_NE(std::string::npos, at) << second.rest;
    EXPECT_GT(std::stol(second.rest.substr(at + self.size())), 0);
    // The name must stand at the very end: its last position equals the length of the text minus
    // its own length.
    EXPECT_EQ(second.rest.size() - name.size(), second.rest.rfind(name)) << second.rest;
    // backtrace_symbols_fd prints each address as "[0x...]". The count starts after the two parsed
    // lines and asks for at least two frames.
    EXPECT_GE(Count(entry.substr(pos), "[0x"), 2u) << "frames missing: " << entry;

    // The same report on the standard streams: lines on stderr, frames on stdout.
    EXPECT_EQ(1u, Count(ReadFile(dir.file("stderr.txt")), "Received signal " + std::to_string(c.signal) + " "));
    EXPECT_GE(Count(ReadFile(dir.file("stdout.txt")), "[0x"), 2u);
}

// abort ends the process by SIGABRT even when a handler for that signal returns.
void Abort() { abort(); }

INSTANTIATE_TEST_SUITE_P(Fatal, TombstoneCrash,
                         ::testing::Values(CrashCase{ "Segfault", Segfault, SIGSEGV },
                                           CrashCase{ "Abort", Abort, SIGABRT }),
                         [](const ::testing::TestParamInfo<CrashCase> &info) { return info.param.name; });

struct HistoryCase {
    const char *name;
    // Bytes already in the file before the crash.
    long size;
    // Whether those bytes must still precede the new entry.
    bool kept;
};

class TombstoneHistory : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(TombstoneHistory, FileOverOneMiBStartsAfresh)
{
    TempDir dir;
    const HistoryCase &c = GetParam();
    // Written before the fork, so the child's handler meets a file that already has its history.
    WriteFile(dir.file(kFile), std::string(static_cast<size_t>(c.size), 'x'));
    int status = RunChild(dir, [&] {
        SetFolder(dir.path());
        OsRegisterSignalHandle();
        Segfault();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string content = ReadFile(dir.file(kFile));
    // 11 is SIGSEGV. One entry is expected in every case, whether it was appended or begins a new
    // file.
    EXPECT_EQ(1u, Count(content, "Received signal 11 "));
    if (c.kept) {
        EXPECT_EQ(std::string(static_cast<size_t>(c.size), 'x'), content.substr(0, static_cast<size_t>(c.size)));
    } else {
        // Single x characters occur in frame addresses, so a run of eight stands for the old
        // filler.
        EXPECT_EQ(0u, Count(content, "xxxxxxxx"));  // frames hold "0x"
        EXPECT_EQ(0u, content.rfind("\r\n[", 0));
        // A lone entry is far smaller than the 1.5 MiB that were there, so the bound separates a
        // fresh file from an appended one.
        EXPECT_LT(FileSize(dir.file(kFile)), 64 * 1024);
    }
}

// The limit itself, 1048576, is still kept because the code replaces a file when its size is
// greater than the limit; 1572864 is one and a half times that.
INSTANTIATE_TEST_SUITE_P(Sizes, TombstoneHistory,
                         ::testing::Values(HistoryCase{ "Small", 4, true },
                                           HistoryCase{ "ExactlyOneMiB", 1048576, true },
                                           HistoryCase{ "OneAndAHalfMiB", 1572864, false }),
                         [](const ::testing::TestParamInfo<HistoryCase> &info) { return info.param.name; });

TEST(TombstoneSignals, BrokenPipeAndContinueAreRecordedAndSurvived)
{
    TempDir dir;
    int status = RunChild(dir, [&] {
        SetFolder(dir.path());
        OsRegisterSignalHandle();
        int fds[2];
        if (pipe(fds) != 0) {
            _exit(91);
        }
        // With the read end closed, a write to the pipe raises SIGPIPE and then fails with EPIPE.
        close(fds[0]);
        // The second round shows that the handler is still in place after the first signal. With
        // the default action restored, the second SIGPIPE would end the child.
        for (int i = 0; i < 2; ++i) {
            // The call must report EPIPE to its caller, although the handler has opened and
            // written files in between.
            if (write(fds[1], "x", 1) != -1 || errno != EPIPE) {
                _exit(92);
            }
            raise(SIGCONT);
        }
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
    std::string content = ReadFile(dir.file(kFile));
    // 13 is SIGPIPE and 18 is SIGCONT; each was raised twice.
    EXPECT_EQ(2u, Count(content, "Received signal 13 ")) << content;
    EXPECT_EQ(2u, Count(content, "Received signal 18 ")) << content;
}

TEST(TombstoneSignals, RegisterInstallsOnceAndBlocksChildExit)
{
    TempDir dir;
    int status = RunChild(dir, [&] {
        OsRegisterSignalHandle();
        // SIGKILL is left out, since no handler can be installed for it.
        const int watched[] = { SIGABRT, SIGSEGV, SIGBUS, SIGPIPE, SIGSYS, SIGILL, SIGQUIT, SIGCONT, SIGSTKFLT };
        for (int sig : watched) {
            struct sigaction cur;
            if (sigaction(sig, nullptr, &cur) != 0 || cur.sa_sigaction != SigHandlerSave ||
                (cur.sa_flags & SA_SIGINFO) == 0) {
                _exit(93);
            }
        }
        sigset_t mask;
        // A null set changes nothing and just reads the current mask.
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        if (sigismember(&mask, SIGCHLD) != 1) {
            _exit(94);
        }
        // A later call leaves a changed disposition and the mask alone.
        signal(SIGQUIT, SIG_IGN);
        // Unblocks SIGCHLD and, with SIGQUIT ignored above, leaves a state that a repeated
        // installation would visibly overwrite.
        sigset_t none;
        sigemptyset(&none);
        pthread_sigmask(SIG_SETMASK, &none, nullptr);
        OsRegisterSignalHandle();
        struct sigaction cur;
        sigaction(SIGQUIT, nullptr, &cur);
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        // Success needs both changes intact after the second call: SIGQUIT still ignored and
        // SIGCHLD still unblocked.
        _exit(cur.sa_handler == SIG_IGN && sigismember(&mask, SIGCHLD) == 0 ? 0 : 95);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // Two calls, one message: the second returned before installing anything.
    EXPECT_EQ(1u, Count(ReadFile(dir.file("stdout.txt")), "register tombstone signal handler success!"));
}

// ---- tombstone folder ----

struct PathCase {
    const char *name;
    std::function<std::string(const std::string &root)> path;  // "" stands for a null path
    // 0 passes the exact length, 1 passes one too many, and -1 leaves the terminator outside the
    // given length.
    int extraLength;                                            // added to strlen + 1
    int result;
    // Compared with the whole of stdout, so an empty text also demands that success prints
    // nothing.
    const char *message;
};

class TombstonePath : public ::testing::TestWithParam<PathCase> {};

// A folder whose canonical path is exactly 255 characters long.
std::string LongFolder(const std::string &root)
{
    // A root of 20 characters leaves 235. The first part takes 101, leaving 134 for "/" and 133
    // letters: 20 + 101 + 134 = 255.
    size_t remaining = 255 - root.size();  // roots are far shorter than 250
    std::string path = root;
    // Splitting keeps each added component at 200 characters or fewer, below the usual file name
    // limit of 255.
    if (remaining > 201) {
        path += "/" + std::string(100, 'p');
        mkdir(path.c_str(), 0700);
        remaining -= 101;
    }
    path += "/" + std::string(remaining - 1, 'q');
    mkdir(path.c_str(), 0700);
    return path;
}

TEST_P(TombstonePath, ChecksLengthAndExistence)
{
    TempDir dir;
    const PathCase &c = GetParam();
    // The root is resolved first, so that the lengths worked out from it are those of the
    // canonical path.
    std::string path = c.path(Canonical(dir.path()));
    ::testing::internal::CaptureStdout();
    // The length 10 is plausible by itself, so the message must come from the null check.
    int ret = path.empty() ? OsSetTombstonePath(nullptr, 10)
                           : OsSetTombstonePath(path.c_str(), static_cast<u32>(path.size() + 1 + c.extraLength));
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.result, ret);
    EXPECT_EQ(c.message, out);
}

// LengthMax passes 255 characters plus the terminator, 256 in all, and is accepted; LengthAboveMax
// passes 257 for the same folder and is refused for its length alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TombstonePath,
    ::testing::Values(
        PathCase{ "Null", [](const std::string &) { return std::string(); }, 0, -1, "Invalid path." },
        PathCase{ "Missing", [](const std::string &r) { return r + "/missing"; }, 0, -1, "File not exist." },
        PathCase{ "LengthMax", LongFolder, 0, 0, "" },
        PathCase{ "LengthAboveMax", LongFolder, 1, -1, "Invalid pathLen." },
        PathCase{ "NoTerminatorWithinLength", [](const std::string &r) { return r; }, -1, -1, "Invalid pathLen." },
        PathCase{ "Existing", [](const std::string &r) { return r; }, 0, 0, "" }),
    [](const ::testing::TestParamInfo<PathCase> &info) { return info.param.name; });

TEST(TombstonePathFailure, KeepsThePreviousFolder)
{
    TempDir dir;
    int status = RunChild(dir, [&] {
        SetFolder(dir.path());
        std::string missing = dir.file("missing");
        // This path passes the length check and fails at the existence check, before anything is
        // stored.
        if (OsSetTombstonePath(missing.c_str(), static_cast<u32>(missing.size() + 1)) != -1) {
            _exit(96);
        }
        OsRegisterSignalHandle();
        Segfault();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    // The entry in the first folder shows that the refused call left the published path alone.
    EXPECT_EQ(1u, Count(ReadFile(dir.file(kFile)), "Received signal 11 "));
}

// ---- on-demand backtraces ----

// Named threads parked in TombstoneTestWorkerWait until the fixture ends.
class Backtraces : public ::testing::Test {
protected:
    // Installs the SIGUSR2 handler once for the suite. It stays for the rest of the process and is
    // inherited by children forked later.
    static void SetUpTestSuite() { OsRegisterBacktrace(); }

    void SetUp() override
    {
        // If the wait below fails, the test body is skipped but TearDown still runs, so the
        // workers are released and joined in that case too.
        for (int i = 0; i < 2; ++i) {
            threads_.emplace_back([this, i] {
                std::string name = "tsWorker" + std::to_string(i);
                pthread_setname_np(pthread_self(), name.c_str());
                // Published after the name is set, so a test that sees the id can rely on the name
                // in the thread list.
                tids_[i] = OsGetTId();
                TombstoneTestWorkerWait(&mutex_, &cond_, &release_);
            });
        }
        // Each name is set before its id is published.
        ASSERT_TRUE(WaitFor([this] { return tids_[0] != 0 && tids_[1] != 0; }));
    }

    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Changed under the mutex, so a worker between checking the flag and going to sleep
            // cannot miss the notification.
            release_ = true;
        }
        cond_.notify_all();
        // The workers use the mutex, condition and flag of this object, so they must be gone
        // before it is destroyed.
        for (auto &t : threads_) {
            t.join();
        }
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    bool release_ = false;
    // 0 means that the worker has not started yet.
    std::atomic<pid_t> tids_[2] = { 0, 0 };
    std::vector<std::thread> threads_;
};

TEST_F(Backtraces, ListThreadNamesEveryThread)
{
    std::vector<char> text(OS_THREAD_LIST_SIZE);
    ASSERT_EQ(0, OsListThread(text.data(), static_cast<u32>(text.size())));
    std::string list = text.data();
    EXPECT_NE(std::string::npos, list.find(std::to_string(tids_[0]) + " tsWorker0\n")) << list;
    EXPECT_NE(std::string::npos, list.find(std::to_string(tids_[1]) + " tsWorker1\n")) << list;
    // Just the id is checked for the calling thread, as its name is not set here.
    EXPECT_NE(std::string::npos, list.find(std::to_string(OsGetTId()) + " ")) << list;
    // The size is judged by the documented minimum and not by the length of the actual list, so
    // one byte less is refused.
    EXPECT_EQ(-1, OsListThread(text.data(), OS_THREAD_LIST_SIZE - 1));
    EXPECT_EQ(-1, OsListThread(nullptr, OS_THREAD_LIST_SIZE));
}

TEST_F(Backtraces, LiveThreadRecordsItsOwnFrames)
{
    std::vector<char> text(OS_BACKTRACE_BUF_SIZE);
    ASSERT_EQ(0, OsGetBacktrace(static_cast<u32>(tids_[0].load()), text.data(), static_cast<u32>(text.size())));
    std::string frames = text.data();
    // The worker waits inside this function, so its name proves that the frames come from the
    // target and not from the requester.
    EXPECT_NE(std::string::npos, frames.find("TombstoneTestWorkerWait")) << frames;
    EXPECT_GE(Count(frames, "\n"), 2u);

    // The calling thread itself.
    ASSERT_EQ(0, OsGetBacktrace(static_cast<u32>(OsGetTId()), text.data(), static_cast<u32>(text.size())));
    // The same buffer held the worker's frames, so their absence shows that the second request
    // replaced them.
    EXPECT_EQ(std::string::npos, std::string(text.data()).find("TombstoneTestWorkerWait"));
    EXPECT_NE('\0', text[0]);
}

TEST_F(Backtraces, RefusedRequestsTouchNothing)
{
    // Filled with a marker, so that any write to the buffer shows up in the final comparison.
    std::vector<char> text(OS_BACKTRACE_BUF_SIZE, 'z');
    EXPECT_EQ(-1, OsGetBacktrace(static_cast<u32>(tids_[0].load()), text.data(), OS_BACKTRACE_BUF_SIZE / 2));
    EXPECT_EQ(-1, OsGetBacktrace(static_cast<u32>(tids_[0].load()), nullptr, OS_BACKTRACE_BUF_SIZE));
    EXPECT_EQ(std::string(text.size(), 'z'), std::string(text.begin(), text.end()));
}

TEST_F(Backtraces, IdsOutsideTheListAreRefused)
{
    // A process of its own is never signalled.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t other = fork();
    if (other == 0) {
        // The child must close its own copy of the write end; otherwise its read would never see
        // the end of the pipe.
        close(ready[1]);
        char c;
        (void)!read(ready[0], &c, 1);
        _exit(0);
    }
    std::vector<char> text(OS_BACKTRACE_BUF_SIZE);
    // 0 is the value used for an unreadable list line, 0xffffffff turns into -1 as a pid_t, and
    // the last is a real process that is not a thread of this one.
    for (u32 id : { 0u, 0xffffffffu, static_cast<u32>(other) }) {
        EXPECT_EQ(-1, OsGetBacktrace(id, text.data(), static_cast<u32>(text.size()))) << id;
    }
    int status = 0;
    // With WNOHANG a result of 0 means that the child exists and has not ended.
    EXPECT_EQ(0, waitpid(other, &status, WNOHANG));  // still running
    // Closing the last write end lets the child's read return, after which it exits with 0.
    close(ready[1]);
    close(ready[0]);
    ASSERT_EQ(other, waitpid(other, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
}

TEST_F(Backtraces, ThreadThatDoesNotAnswerFails)
{
    std::atomic<pid_t> tid{ 0 };
    std::atomic<bool> done{ false };
    std::thread silent([&] {
        sigset_t usr2;
        sigemptyset(&usr2);
        sigaddset(&usr2, SIGUSR2);
        // The mask belongs to this thread alone. The request is accepted by the kernel but stays
        // pending, which looks to the requester like a thread that does not answer.
        pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
        // Published after blocking, so no request can reach the thread while it would still
        // answer.
        tid = OsGetTId();
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The pending request is answered on unblock and must do no harm.
        pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr);
    });
    ASSERT_TRUE(WaitFor([&] { return tid != 0; }));
    std::vector<char> text(OS_BACKTRACE_BUF_SIZE);
    // Returns after the full waiting time, about two seconds.
    EXPECT_EQ(-1, OsGetBacktrace(static_cast<u32>(tid.load()), text.data(), static_cast<u32>(text.size())));
    done = true;
    // Joining first guarantees that the late answer has been written, so the next request meets a
    // buffer that carries another thread's mark and frames.
    silent.join();
    EXPECT_EQ(0, OsGetBacktrace(static_cast<u32>(tids_[1].load()), text.data(), static_cast<u32>(text.size())));
    EXPECT_NE(std::string::npos, std::string(text.data()).find("TombstoneTestWorkerWait"));
}

TEST_F(Backtraces, ConcurrentRequestsGetTheirOwnThread)
{
    std::atomic<int> wrong{ 0 };
    std::vector<std::thread> requesters;
    for (int r = 0; r < 3; ++r) {
        requesters.emplace_back([&, r] {
            std::vector<char> text(OS_BACKTRACE_BUF_SIZE);
            for (int i = 0; i < 30; ++i) {
                // Requester 0 starts with worker 0 and requester 1 with worker 1, and each
                // switches on every round, so differing targets compete for the one shared buffer.
                u32 target = static_cast<u32>(tids_[(r + i) % 2].load());
                if (OsGetBacktrace(target, text.data(), static_cast<u32>(text.size())) != 0 ||
                    std::string(text.data()).find("TombstoneTestWorkerWait") == std::string::npos) {
                    // Counted atomically across the 90 requests and checked once after all
                    // requesters have joined.
                    ++wrong;
                }
            }
        });
    }
    for (auto &t : requesters) {
        t.join();
    }
    EXPECT_EQ(0, wrong.load());
}

TEST_F(Backtraces, AllBacktraceHasEveryListedThread)
{
    std::vector<char> text(OS_ALL_BACKTRACE_SIZE, 'z');
    // One byte below the required size is refused before the buffer is cleared.
    EXPECT_EQ(-1, OsGetAllBacktrace(text.data(), OS_ALL_BACKTRACE_SIZE - 1));
    ASSERT_EQ(0, OsGetAllBacktrace(text.data(), static_cast<u32>(text.size())));
    std::string all = text.data();
    for (int i = 0; i < 2; ++i) {
        // The leading newline ties the id to the start of a line, so it cannot match the tail of a
        // longer number.
        std::string head = "\n" + std::to_string(tids_[i]) + " tsWorker" + std::to_string(i) + "\n";
        size_t at = all.find(head);
        ASSERT_NE(std::string::npos, at) << all;
        // Frames end with a newline and the format adds another, so the next empty line closes
        // this thread's entry. The search is thereby limited to that thread's own frames.
        size_t next = all.find("\n\n", at + head.size());
        EXPECT_NE(std::string::npos, all.substr(at, next - at).find("TombstoneTestWorkerWait")) << all;
    }
}

TEST(BacktraceUnregistered, RequestFailsInsteadOfKilling)
{
    TempDir dir;
    int status = RunChild(dir, [] {
        signal(SIGUSR2, SIG_DFL);  // the fork may carry the fixture's handler
        std::vector<char> text(OS_ALL_BACKTRACE_SIZE);
        // The caller's own id is a valid one, so the refusal has to come from the check for the
        // installed handler.
        int one = OsGetBacktrace(static_cast<u32>(OsGetTId()), text.data(), static_cast<u32>(text.size()));
        int all = OsGetAllBacktrace(text.data(), static_cast<u32>(text.size()));
        _exit(one == -1 && all == -1 ? 0 : 97);
    });
    // Ending by a signal here would mean that SIGUSR2 was sent and its default action killed the
    // child.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
