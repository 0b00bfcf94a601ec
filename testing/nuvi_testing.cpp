// Shared test helpers.
#include "nuvi_testing.h"
#include "nuvi_testing_sched.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace nuvi::testing {

// Gives tests scratch folders, file and /proc reading, bounded waits, child processes, thread
// counters, real-time rights and UDP ports. The /proc helpers build largely on ReadFile and
// DirEntries, which turn a missing file or folder into an empty result, so a thread that vanishes
// midway counts as nothing. RunInChild is the base of ExpectChildPasses, and RunProgram that of
// SqliteQuery. FreshUdpPortPair keeps state for the whole process: a locked generator and the port
// claims already made.
TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/nuvi-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + tmpl);
    }
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string &path, const std::string &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool WaitFor(const std::function<bool()> &cond, std::chrono::milliseconds bound)
{
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // One last look after the deadline: the condition may have come true since the check
            // above, for instance while this thread was not scheduled.
            return cond();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

#if defined(__SANITIZE_THREAD__)
#define NUVI_TESTING_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NUVI_TESTING_TSAN 1
#endif
#endif

#ifdef NUVI_TESTING_TSAN
namespace {

// Threads of this process besides the caller and ThreadSanitizer's own
// background thread, which its runtime starts with the first thread.
size_t OtherThreads()
{
    size_t count = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (struct dirent *e = readdir(dir)) {
            count += e->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
    }
    // Three entries give 1; the guard stops the unsigned value from wrapping below zero.
    return count > 2 ? count - 2 : 0;
}

// After a fork from a threaded parent glibc gives the parent's thread stacks
// to the child's new threads, while ThreadSanitizer's runtime still counts
// those parent threads as alive; joining or detaching a thread that got such
// a stack ends the child ("dup thread with used id"). A default stack larger
// than theirs keeps the child's threads on fresh stacks.
void KeepChildThreadsOffInheritedStacks()
{
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_default_np(&attr) != 0) {
        return;
    }
    // An 8 MiB default becomes 9 MiB, for threads created later with default attributes.
    if (pthread_attr_getstacksize(&attr, &size) == 0) {
        (void)pthread_attr_setstacksize(&attr, size + (1u << 20));
        (void)pthread_setattr_default_np(&attr);
    }
    pthread_attr_destroy(&attr);
}

}  // namespace
#endif

// Runs fn in a forked copy of this process and returns the raw wait status, to be read with
// WIFEXITED and WEXITSTATUS. A child that reaches the end of fn exits with 0, or with 1 when gtest
// has a failure recorded.
int RunInChild(const std::function<void()> &fn)
{
#ifdef NUVI_TESTING_TSAN
    // ThreadSanitizer stops watching a child forked from a threaded process.
    const size_t others = OtherThreads();
    if (others > 0) {
        std::fprintf(stderr, "nuvi_testing: %zu other threads at fork: ThreadSanitizer does not check this child\n",
                     others);
    }
#endif
    pid_t pid = fork();
    if (pid == 0) {
#ifdef NUVI_TESTING_TSAN
        KeepChildThreadsOffInheritedStacks();
#endif
        fn();
        // _exit skips the stdio flush along with exit handlers and static destructors, so pending
        // output is flushed by hand.
        fflush(stdout);
        fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    // If waitpid fails, -1 remains, which WIFEXITED does not take for a normal exit.
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

void ExpectChildPasses(const std::function<void()> &fn)
{
    int status = RunInChild(fn);
    // The exit code has a meaning only after a normal exit, so a child killed by a signal stops
    // here.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended with status " << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "an expectation failed in the child";
}

std::string UniqueName(const char *tag)
{
    // Distinct between live processes, not between calls: the same tag gives the same name again.
    return std::string(tag) + std::to_string(getpid());
}

std::vector<std::string> ShmEntries(const std::string &prefix)
{
    std::vector<std::string> found;
    if (DIR *dir = opendir("/dev/shm")) {
        while (struct dirent *e = readdir(dir)) {
            if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) {
                found.push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    return found;
}

std::string BuildLibDir()
{
    const char *dir = std::getenv("NUVI_TEST_BINARY_DIR");
    return std::string(dir != nullptr ? dir : ".") + "/lib";
}

// Runs argv[0], looked up in PATH when it has no slash, and waits for it; true only for exit code
// 0. Standard output is appended to *out, which is not cleared first; without out the child shares
// this process's.
bool RunProgram(const std::vector<std::string> &argv, std::string *out)
{
    if (argv.empty()) {
        return false;
    }
    int fds[2] = { -1, -1 };
    if (out != nullptr && pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    }
    std::vector<char *> args;
    for (const std::string &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out != nullptr) {
        // The parent's copy of the write end must go first, or read would never see the end of the
        // stream.
        close(fds[1]);
        char buf[4096];
        ssize_t n;
        // Reading to the end before waitpid matters: a child with more output than the pipe holds
        // would block and never exit. After a failed spawn nothing is read.
        while (rc == 0 && (n = read(fds[0], buf, sizeof(buf))) > 0) {
            out->append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
    }
    if (rc != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PeerInstalled(const std::string &program)
{
    if (program.empty()) {
        return false;
    }
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0;
    }
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element stands for the current folder, as in "/usr/bin::/bin".
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::string MissingPeer(const std::string &program)
{
    return "the test peer " + program + " is not installed; tools/install-deps installs it";
}

std::string SqliteQuery(const std::string &db, const std::string &statement)
{
    std::string out;
    if (!RunProgram({ "sqlite3", db, statement }, &out)) {
        return "<sqlite3 failed>";
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

std::set<std::string> DirEntries(const std::string &dir)
{
    std::set<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return names;
    }
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
            names.insert(e->d_name);
        }
    }
    closedir(d);
    return names;
}

// Returns the thread's id, or -1. Linux keeps 15 characters of a thread name, so a longer name
// finds nothing; among equal names the first id in string order wins, 1000 before 999.
int ThreadNamed(const std::string &name)
{
    for (const std::string &tid : DirEntries("/proc/self/task")) {
        std::string comm = ReadFile("/proc/self/task/" + tid + "/comm");
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) {
            comm.pop_back();
        }
        if (comm == name) {
            return std::stoi(tid);
        }
    }
    return -1;
}

long VoluntarySwitches(int tid)
{
    std::istringstream status(ReadFile("/proc/self/task/" + std::to_string(tid) + "/status"));
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        // Matching at the start of the line matters, as "nonvoluntary_ctxt_switches:" contains the
        // key.
        if (line.compare(0, key.size(), key) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return -1;
}

// Sums voluntary and nonvoluntary switches of the threads whose name starts with prefix; pid 0
// means this process. Threads that share a name are added together: 5 + 1 and 3 + 0 give 9.
std::map<std::string, long> ThreadSwitchesByName(const std::string &prefix, int pid)
{
    const std::string dir = pid == 0 ? std::string("/proc/self/task/") : "/proc/" + std::to_string(pid) + "/task/";
    std::map<std::string, long> out;
    for (const std::string &tid : DirEntries(dir)) {
        std::string name = ReadFile(dir + tid + "/comm");
        name.erase(std::find(name.begin(), name.end(), '\n'), name.end());
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        std::istringstream status(ReadFile(dir + tid + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.find("ctxt_switches:") != std::string::npos) {
                out[name] += std::atol(line.substr(line.find(':') + 1).c_str());
            }
        }
    }
    return out;
}

long ThreadSwitches(const std::string &prefix, int pid)
{
    long total = 0;
    for (const auto &kv : ThreadSwitchesByName(prefix, pid)) {
        total += kv.second;
    }
    return total;
}

bool DropRealTimeRight()
{
    struct rlimit none = { 0, 0 };
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0) {
        return false;
    }
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] = {};
    // The present sets are read first so that capset changes nothing but this one capability.
    // CAP_SYS_NICE is 23, thus bit 23 of element 0; version 3 uses two 32-bit elements.
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const unsigned bit = 1u << (CAP_SYS_NICE % 32);
    data[CAP_SYS_NICE / 32].effective &= ~bit;
    data[CAP_SYS_NICE / 32].permitted &= ~bit;
    data[CAP_SYS_NICE / 32].inheritable &= ~bit;
    // The call acts on the calling thread; threads it creates later inherit the reduced sets,
    // while threads already running keep theirs.
    return syscall(SYS_capset, &header, data) == 0;
}

// Tries it for real by creating a FIFO thread at prio that returns at once, so the caller's own
// policy stays as it is. Without PTHREAD_EXPLICIT_SCHED the new thread would inherit the caller's
// policy and the attempt would prove nothing.
bool HasRealTimeRight(int prio)
{
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    sched_param param{};
    param.sched_priority = prio;
    // A small stack, so that no later thread of the test gets it from the stack cache.
    bool ok = pthread_attr_setstacksize(&attr, 256u << 10) == 0 && pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED) == 0 &&
              pthread_attr_setschedpolicy(&attr, SCHED_FIFO) == 0 && pthread_attr_setschedparam(&attr, &param) == 0;
    pthread_t thread;
    ok = ok && pthread_create(&thread, &attr, [](void *) -> void * { return nullptr; }, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
        pthread_join(thread, nullptr);
    }
    return ok;
}

bool AsRealTimePeer()
{
    sched_param param{};
    param.sched_priority = kPeerRealTimePriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

namespace {

// Returns an open socket that the caller must close, with its port in *bound; port 0 lets the
// kernel choose. On failure it returns -1, with nothing left open and *bound unchanged.
int BoundLoopbackUdp(uint16_t port, uint16_t *bound)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    socklen_t len = sizeof(addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *bound = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

namespace {

// The lowest port the kernel hands to a bind to port 0.
uint16_t EphemeralLow()
{
    std::istringstream range(ReadFile("/proc/sys/net/ipv4/ip_local_port_range"));
    unsigned low = 0;
    range >> low;
    return low > 0 && low < 65536 ? static_cast<uint16_t>(low) : 32768;
}

// Claims port for this process against every other process using this
// allocator: an abstract unix socket named after it, held until the process
// ends (the kernel drops it then, so nothing is left behind).
bool ClaimAcrossProcesses(uint16_t port)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "nuvi-testing-udp-port-" + std::to_string(port);
    // The zero byte left at the start of sun_path makes the name abstract, with no file behind it.
    memcpy(addr.sun_path + 1, name.data(), name.size());
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    // The bind fails when any process holds the name, this one included, so a pair handed out once
    // is not handed out again while the process lives.
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
        close(fd);
        return false;
    }
    return true;  // fd stays open on purpose
}

}  // namespace

// Ports handed to a peer are free only until the peer binds them; drawn
// below the ephemeral range, no bind to port 0 anywhere on the machine can
// take one in that moment, and the claims keep parallel test processes apart.
uint16_t FreshUdpPortPair()
{
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    const uint16_t top = EphemeralLow();
    // With top at 32768, bottom is 20768 and slot runs from 0 to 5999, so the highest pair is
    // 32766 and 32767, just below top.
    const uint16_t bottom = top > 20000 ? static_cast<uint16_t>(top - 12000) : 1026;
    static std::mt19937 pick(static_cast<unsigned>(std::random_device{}()) ^ static_cast<unsigned>(getpid()));
    std::uniform_int_distribution<unsigned> slot(0, (top - bottom) / 2u - 1u);
    for (int attempt = 0; attempt < 500; attempt++) {
        const uint16_t port = static_cast<uint16_t>(bottom + 2u * slot(pick));
        uint16_t bound = 0;
        const int a = BoundLoopbackUdp(port, &bound);
        // Both sockets are open at once, so the pair counts as free only when both ports are.
        const int b = a >= 0 ? BoundLoopbackUdp(static_cast<uint16_t>(port + 1), &bound) : -1;
        if (a >= 0) {
            close(a);
        }
        if (b >= 0) {
            close(b);
        }
        // Claiming the lower port alone is enough, since processes with the same ephemeral range
        // step through the same pairs.
        if (b >= 0 && ClaimAcrossProcesses(port)) {
            return port;
        }
    }
    return 0;
}

// Finds the inodes of sockets bound to port, on whatever local address, in the kernel's UDP
// tables, then looks for one of them among the descriptors of pid. A descriptor folder that cannot
// be opened gives false.
bool HoldsUdpPort(pid_t pid, uint16_t port)
{
    std::vector<std::string> inodes;
    for (const char *table : { "/proc/net/udp", "/proc/net/udp6" }) {
        std::istringstream lines(ReadFile(table));
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode;
            if (!(f >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode)) {
                continue;
            }
            const size_t colon = local.rfind(':');
            // The tables give address and port in hex: 0100007F:1F90 is port 8080.
            if (colon != std::string::npos && std::strtoul(local.c_str() + colon + 1, nullptr, 16) == port) {
                inodes.push_back("socket:[" + inode + "]");
            }
        }
    }
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = inodes.empty() ? nullptr : opendir(fds.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool held = false;
    while (dirent *e = readdir(dir)) {
        char target[64];
        // readlink adds no terminator, so one byte is kept back for it; "." and ".." are not links
        // and fail here.
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
        if (n > 0) {
            target[n] = '\0';
            held = held || std::find(inodes.begin(), inodes.end(), target) != inodes.end();
        }
    }
    closedir(dir);
    return held;
}

}  // namespace nuvi::testing
