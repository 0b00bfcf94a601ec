// Shared helpers for the test programs: temporary folders, file reading and
// bounded waits. Tests never write outside their own temporary folder.
#ifndef NUVI_TESTING_H
#define NUVI_TESTING_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace nuvi::testing {

// A fresh folder under TMPDIR (or /tmp), removed with everything in it
// when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole content of a file; empty when it can't be read.
std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &content);
bool FileExists(const std::string &path);
long FileSize(const std::string &path);

// Polls cond until it holds or the bound passes; true when it held.
bool WaitFor(const std::function<bool()> &cond,
             std::chrono::milliseconds bound = std::chrono::seconds(10));

// Runs fn in a forked child and returns the child's raw wait status. The child
// flushes stdio and exits 1 when an expectation failed in it, else 0, unless
// fn ends the process itself.
int RunInChild(const std::function<void()> &fn);

// Runs fn in a forked child; the calling test fails unless the child exits 0.
void ExpectChildPasses(const std::function<void()> &fn);

// A name that carries the pid, so parallel test programs never meet.
std::string UniqueName(const char *tag);

// Entries of /dev/shm whose names begin with prefix.
std::vector<std::string> ShmEntries(const std::string &prefix);

// Library folder of this build, for libraries loaded by name.
std::string BuildLibDir();

// Runs argv[0] (found on PATH) with fixed arguments, no shell; its standard
// output goes to *out when out is set. True when it ran and exited with 0.
bool RunProgram(const std::vector<std::string> &argv, std::string *out = nullptr);

// Test peers (tshark, ffmpeg, x264, gst-launch-1.0, ...) come with the set-up
// (tools/install-deps); a test that needs a missing one fails, it is never
// skipped, so a green run means the peers ran.
// True when program is an executable on PATH.
bool PeerInstalled(const std::string &program);
// The failure text for a missing peer.
std::string MissingPeer(const std::string &program);

}  // namespace nuvi::testing

// Fails the current test (returning from the calling function) unless the
// peer program is installed. Use where GoogleTest's ASSERT_* may be used.
#define NUVI_ASSERT_PEER(program) \
    ASSERT_TRUE(::nuvi::testing::PeerInstalled(program)) << ::nuvi::testing::MissingPeer(program)

namespace nuvi::testing {

// Output of the sqlite3 tool running one statement on a database file, its
// trailing line breaks removed; "<sqlite3 failed>" when the tool fails.
std::string SqliteQuery(const std::string &db, const std::string &statement);

// Names in a folder, without "." and ".."; empty when it cannot be read.
std::set<std::string> DirEntries(const std::string &dir);

// Thread id of this process's thread named name (its comm); -1 when none is.
int ThreadNamed(const std::string &name);

// Times thread tid of this process gave up the processor to wait (its
// voluntary context switches: sleeps, blocking reads, contended locks), from
// /proc; -1 when it cannot be read. Counts wake-ups without timing them.
long VoluntarySwitches(int tid);

// Context switches so far (voluntary and not) of the threads of process pid
// (0: this one) whose names begin with prefix, by name; from /proc.
std::map<std::string, long> ThreadSwitchesByName(const std::string &prefix, int pid = 0);
// Their sum over all such threads.
long ThreadSwitches(const std::string &prefix, int pid = 0);

// A UDP port of 127.0.0.1 that was free a moment ago, whose next port is free
// too (an RTCP side binds there), and that overlaps no pair handed before to
// this or any other live test process, nor any port a bind to port 0 may get:
// a peer started on it never races another socket for it. 0 when none was
// found.
uint16_t FreshUdpPortPair();

// True when process pid holds a UDP socket bound to port, read from /proc
// (never by binding the port, which would race the process's own bind).
bool HoldsUdpPort(pid_t pid, uint16_t port);

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_H
