/*
 * The helpers of the program's end-to-end test. Every child (tools, the
 * lookup server, the program) is started without a shell; the program and
 * the lookup server get PR_SET_PDEATHSIG, so nothing outlives a test that
 * crashed. Every wait polls with a bound.
 */
#include "program_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "app_constants.h"
#include "cert_factory.h"
#include "gui_test_support.h"
#include "pc_dispatch.h"
#include "pc_session.h"
#include "pc_share.h"
#include "share_service_controller.h"
#include "staged_install.h"

#include <gtest/gtest.h>

extern char **environ;

namespace program_test {
namespace {

namespace fs = std::filesystem;
using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

constexpr milliseconds kPollStep{20};
// What a child gets after SIGTERM before SIGKILL follows. Program::Stop may spend it more than
// once: for the launcher, for its process group, and again after the group was killed.
constexpr milliseconds kStopBound{5000};
constexpr int kTypeDelayMs = 80;

// The media-control modules of a real share.
const char *const kRealMediaModules[] = {
    "libnuvi_mediacontrol_init_module",
    "libnuvi_mediacontrol_device_display", "libnuvi_mediacontrol_device_screen",
    "libnuvi_mediacontrol_codecs_mouse",   "libnuvi_mediacontrol_codecs_video",
    "libnuvi_mediacontrol_stream_video",   "libnuvi_mediacontrol_stream_mouse",
    "libnuvi_mediacontrol_channels_rtp",
};
// The stream test module's media those modules make: screen, screen in,
// cursor decoder and encoder, video encoder and decoder, decoder input, RTP
// channel.
const char kLeftToRealModules[] = "0x1050000,0x1170000,0x2040000,0x2050000,0x2020000,0x2030000,0x1860000,0x3000000";

using Clock = std::chrono::steady_clock;

// Waits for pid until the deadline; true (with its status) once it ended.
bool WaitChild(pid_t pid, Clock::time_point deadline, int *status)
{
    // The child is asked before the clock, so a call whose deadline has already passed still reaps
    // a child that has ended. RunTool relies on this when reading the output used up the whole
    // bound.
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) {
            return true;
        }
        // With ECHILD there is nothing left to wait for; *status then keeps the value the caller
        // gave it.
        if (r < 0 && errno != EINTR) {
            return true;  // not ours any more
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// pid must be a child that has not been reaped yet, or the number could belong to another process.
// SIGKILL cannot be caught, so the wait may block without a deadline; only an interrupted call is
// repeated.
void KillAndReap(pid_t pid)
{
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Whether a process of group pgid still runs. A zombie its new parent has
// not taken yet has closed its windows; but a leader that ended before its
// other threads shows as a zombie while they still run.
bool GroupRuns(pid_t pgid)
{
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // "pid (comm) state ppid pgrp ...": the name may hold spaces and parentheses.
        const std::string stat = ReadFile(e.path().string() + "/stat");
        // The last closing parenthesis ends the name: in "12 (a) b) S 1 7" the fields after it are
        // state S, parent 1 and group 7. A search for the first one would start reading inside the
        // name.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        int pgrp = 0;
        // A stat text that does not parse, or that names another group, says nothing about this
        // group, so the scan goes on.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3 || pgrp != pgid) {
            continue;
        }
        if (state != 'Z' && state != 'X') {
            return true;
        }
        // task holds one entry per thread. A zombie with a single entry is just the ended leader
        // itself; a second entry means another thread is still there.
        std::error_code taskError;
        fs::directory_iterator task(e.path() / "task", taskError);
        size_t threads = 0;
        for (; !taskError && task != fs::directory_iterator(); task.increment(taskError)) {
            ++threads;
        }
        if (threads > 1) {
            return true;
        }
    }
    return false;
}

// Reads fd until end of file or the deadline.
void ReadUntil(int fd, Clock::time_point deadline, std::string *out)
{
    char buf[4096];
    for (;;) {
        // The time left is worked out afresh each round, so neither signals nor output that
        // trickles in can stretch the deadline.
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return;
        }
        ssize_t n = read(fd, buf, sizeof(buf));
        // Zero is end of file: the last holder of the write end has closed it.
        if (n <= 0) {
            return;
        }
        // Without a destination the output is still read and dropped; otherwise a talkative child
        // would block on a full pipe until the deadline.
        if (out != nullptr) {
            out->append(buf, static_cast<size_t>(n));
        }
    }
}

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged until
// exec has used them. The closing null is the end mark that argv and envp need.
std::vector<char *> Pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings) {
        p.push_back(s.data());
    }
    p.push_back(nullptr);
    return p;
}

bool CopyFile(const std::string &from, const std::string &to)
{
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// Parents are created too, and a directory that is already there is no error.
bool MakeDirs(const std::vector<std::string> &dirs)
{
    for (const std::string &d : dirs) {
        std::error_code ec;
        fs::create_directories(d, ec);
        if (ec) {
            return false;
        }
    }
    return true;
}

// A file of the build in a copy of its own: a hard link, or a copy where the
// file system cannot link; a symbolic link stays one.
bool LinkOrCopy(const fs::path &from, const fs::path &to)
{
    std::error_code ec;
    // Links are dealt with first, because a hard link or a copy would follow or lose them. A
    // relative link such as libx.so to libx.so.1 then resolves inside the copy.
    if (fs::is_symlink(from, ec)) {
        fs::copy_symlink(from, to, ec);
        return !ec;
    }
    // The linked file shares its content with the build's, so a test must replace it rather than
    // write into it. Linking also fails when the target exists; the copy below overwrites it.
    fs::create_hard_link(from, to, ec);
    if (ec) {
        ec.clear();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    }
    return !ec;
}

// The program and the build's libraries under install (bin/, lib/), less
// the library files named in without. The program's run path and every
// loader that opens a library beside its own find the copy's.
bool CopyProgram(const std::string &build, const std::string &install, const std::vector<std::string> &without)
{
    if (!MakeDirs({install + "/bin", install + "/lib"}) ||
        !LinkOrCopy(build + "/bin/pontivar_client", install + "/bin/pontivar_client")) {
        return false;
    }
    std::error_code ec;
    // Only the top level of lib is taken; subdirectories are passed over. A symbolic link to a
    // directory counts as one here.
    for (const fs::directory_entry &e : fs::directory_iterator(build + "/lib", ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory() || std::find(without.begin(), without.end(), name) != without.end()) {
            continue;
        }
        if (!LinkOrCopy(e.path(), install + "/lib/" + name)) {
            return false;
        }
    }
    return !ec;
}

std::vector<int> AddressBytes(const std::string &address)
{
    std::vector<int> bytes;
    std::stringstream in(address);
    std::string part;
    while (std::getline(in, part, '.')) {
        bytes.push_back(std::atoi(part.c_str()));
    }
    return bytes;
}

// The first executable file of that name in PATH; empty when none.
std::string OnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty entry in PATH stands for the current directory.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

// "key=value" of xdotool's --shell output.
int ShellValue(const std::string &text, const std::string &key)
{
    // Finds the first "key=" in the text: with "X=10" and "Y=20" on two lines, key Y gives 20. A
    // missing key gives -1, which makes Locate fail for a width or height but is not told apart
    // from a real -1 for a position.
    const std::string token = key + "=";
    size_t at = text.find(token);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + token.size());
}

}  // namespace

std::string BuildDir()
{
    return staged_install::BuildDir();
}

// Runs a tool found through PATH and collects its standard output. One deadline covers both
// reading and exit. The result is true only for a normal exit with status 0; a tool that fails to
// start, overruns, is killed by a signal or reports an error gives false. Text is appended to
// *out, and stays there even when the result is false.
bool RunTool(const std::vector<std::string> &argv, std::string *out, milliseconds bound)
{
    if (argv.empty()) {
        return false;
    }
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of other children started meanwhile; one that held
    // the write end would delay end of file. The copy that dup2 makes on standard output does not
    // carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The spawn call wants writable pointers, so it gets a copy of the caller's constant
    // arguments.
    std::vector<std::string> args = argv;
    std::vector<char *> ptrs = Pointers(args);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, ptrs[0], &actions, nullptr, ptrs.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write end has to go before reading starts: while it is open, end of file
    // cannot come and every tool would take its full bound.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    const auto deadline = Clock::now() + bound;
    ReadUntil(fds[0], deadline, out);
    close(fds[0]);
    int status = 0;
    // Closing its output does not mean that the tool has ended, so it gets what is left of the
    // same deadline and is then killed.
    if (!WaitChild(pid, deadline, &status)) {
        KillAndReap(pid);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- certificates ----

bool MakeTrustedEndpointCert(const std::string &dir, const std::string &name, const std::string &address,
                             CertFiles *out)
{
    // The paths are filled in before the certificate is issued, so *out names them even when the
    // result is false.
    out->cert = dir + "/" + name + ".pem";
    out->key = dir + "/" + name + ".key";
    return staged_install::IssueEndpointCert(address, out->cert, out->key);
}

// Makes a certificate that signs itself, so it does not chain to the CA used by
// MakeTrustedEndpointCert. The address goes in as an IP subject alternative name, and the key is
// left without a passphrase so that a server can load it unattended.
bool MakeSelfSignedCert(const std::string &dir, const std::string &name, const std::string &address,
                        CertFiles *out)
{
    out->cert = dir + "/" + name + ".pem";
    out->key = dir + "/" + name + ".key";
    return RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "2", "-subj",
                    "/CN=" + address, "-addext", "subjectAltName=IP:" + address, "-keyout", out->key, "-out",
                    out->cert}) &&
           FileExists(out->cert) && FileExists(out->key);
}

// ---- addresses ----

std::string OwnLoopback(unsigned n, unsigned salt)
{
    const unsigned pid = static_cast<unsigned>(getpid());
    // The low 16 bits of the process id keep test processes apart, and n and salt keep addresses
    // within one process apart. Process 4660 (18 * 256 + 52) with n 1 and salt 2 gets 40 + 1 + 32
    // = 73, so 127.73.18.52. n must stay below 16 or it runs into the next salt's range; salts
    // repeat after four.
    return "127." + std::to_string(40 + n + 16 * (salt % 4)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}

std::string OwnSixDigitLoopback(unsigned salt)
{
    // Packs a four-digit number into two bytes, each holding two digits as 25 * first + second.
    // For 1234 that is 25 * 1 + 2 = 27 and 25 * 3 + 4 = 79, giving 127.27.79.0. The largest byte
    // is 25 * 9 + 9 = 234, so the result is a valid address whose SixDigitCode is not empty.
    const unsigned p = (static_cast<unsigned>(getpid()) + salt * 7919u) % 10000u;
    const unsigned b = 25 * (p / 1000) + (p / 100) % 10;
    const unsigned c = 25 * ((p / 10) % 10) + p % 10;
    return "127." + std::to_string(b) + "." + std::to_string(c) + ".0";
}

std::string SixDigitCode(const std::string &address)
{
    const std::vector<int> bytes = AddressBytes(address);
    if (bytes.size() != 4 || bytes[3] != 0) {
        return std::string();
    }
    std::string code;
    for (int i = 0; i < 3; ++i) {
        const int hi = bytes[i] / 25;
        const int lo = bytes[i] % 25;
        // Not every byte is two digits: 20 leaves a remainder of 20, and 250 gives a quotient of
        // 10. Such an address has no code.
        if (hi > 9 || lo > 9) {
            return std::string();
        }
        code += static_cast<char>('0' + hi);
        code += static_cast<char>('0' + lo);
    }
    return code;
}

// ---- lookup server ----

LookupServer::LookupServer(const std::string &address, const CertFiles &cert, const std::string &body)
{
    const std::string script = std::string(NUVI_SOURCE_DIR) + "/projection/tests/zwu_peer.py";
    const std::string python = OnPath("python3");
    if (python.empty()) {
        return;
    }
    // The strings and pointer arrays are complete before the fork; the child then only makes
    // system calls and allocates nothing.
    std::vector<std::string> args = {python, script, "--addr", address, "--cert", cert.cert, "--key",
                                     cert.key, "--record", dir_.file("request"), "--status", "200", "--body", body};
    std::vector<char *> argv = Pointers(args);
    std::vector<char *> envp;
    for (char **e = environ; *e != nullptr; ++e) {
        envp.push_back(*e);
    }
    envp.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // prctl, the child already has another parent and ends itself here.
        if (getppid() != parent) {
            _exit(1);
        }
        dup2(fds[1], STDOUT_FILENO);
        int nul = open("/dev/null", O_RDWR);
        if (nul >= 0) {
            dup2(nul, STDIN_FILENO);
        }
        // execve does not search PATH, which is why the interpreter was looked up before the fork.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Once the parent's write end is closed, a server that dies before printing its port shows up
    // as end of file, not as a wait for the whole bound.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    // The first line is the port.
    std::string line;
    const auto deadline = Clock::now() + kBound;
    char c = 0;
    while (Clock::now() < deadline) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        // Reads byte by byte and stops at the line end, so nothing beyond the port line is
        // consumed.
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    close(fds[0]);
    // An empty or unreadable line becomes 0, and so does a number outside 1 to 65535. Port 0
    // therefore means that the server did not come up.
    const int port = std::atoi(line.c_str());
    port_ = port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 0;
}

LookupServer::~LookupServer()
{
    // The server is gone when this body ends, and dir_, where it records requests, is destroyed
    // only after that.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        if (!WaitChild(pid_, Clock::now() + kStopBound, &status)) {
            KillAndReap(pid_);
        }
    }
}

std::string LookupServer::Request(int n, milliseconds bound) const
{
    // Requests are recorded one file each, numbered from 1. An empty result means that request n
    // did not appear within the bound.
    const std::string path = dir_.file("request." + std::to_string(n));
    if (!WaitFor([&] { return FileExists(path); }, bound)) {
        return std::string();
    }
    return ReadFile(path);
}

int LookupServer::RequestCount() const
{
    // Counts up to the first missing number, so it relies on the records being numbered without
    // gaps.
    int n = 0;
    while (FileExists(dir_.file("request." + std::to_string(n + 1)))) {
        ++n;
    }
    return n;
}

// ---- windows ----

namespace {

// The window's WM_WINDOW_ROLE (the program's windows carry their class
// there), empty when it has none.
std::string WindowRole(unsigned long id)
{
    std::string out;
    if (!RunTool({"xprop", "-id", std::to_string(id), "WM_WINDOW_ROLE"}, &out)) {
        return std::string();
    }
    // Cuts the text between the quotes of a line such as WM_WINDOW_ROLE(STRING) = "MainWindow".
    // The three skipped characters are the equals sign, the blank and the opening quote. With only
    // one quote in the text, close is open + 2 and the result is empty.
    const size_t open = out.find("= \"");
    const size_t close = out.rfind('"');
    if (open == std::string::npos || close == std::string::npos || close < open + 3) {
        return std::string();
    }
    return out.substr(open + 3, close - open - 3);
}

std::vector<unsigned long> VisibleNamed(const std::string &title)
{
    std::string out;
    std::vector<unsigned long> ids;
    // title is a regular expression, anchored so that it must match the whole window title; ".+"
    // matches any window with a title. A search that fails, also for want of a match, gives an
    // empty list.
    if (!RunTool({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, &out)) {
        return ids;
    }
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const unsigned long id = std::strtoul(line.c_str(), nullptr, 10);
        if (id != 0) {
            ids.push_back(id);
        }
    }
    return ids;
}

// name is a window's class (its role: the product's name or the window's
// own name is its title) or its own title.
bool FindVisible(const std::string &name, unsigned long *id)
{
    // Windows with the product's title are tried first, then any titled window. Each candidate
    // costs a run of xprop, so the narrow search keeps the common case short.
    for (const std::string &title : {std::string(kProductTitle), std::string(".+")}) {
        for (unsigned long candidate : VisibleNamed(title)) {
            if (WindowRole(candidate) == name) {
                *id = candidate;
                return true;
            }
        }
    }
    // Reached only when no role matched, so a role wins over an equal title. Of several windows
    // with that title the first one listed is taken.
    const std::vector<unsigned long> named = VisibleNamed(name);
    if (named.empty()) {
        return false;
    }
    *id = named.front();
    return true;
}

}  // namespace

bool Locate(Window *w)
{
    std::string out;
    if (!RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(w->id)}, &out)) {
        return false;
    }
    // Values the tool did not print become -1. Only the size decides the result, because a
    // position may be negative on a real display.
    w->x = ShellValue(out, "X");
    w->y = ShellValue(out, "Y");
    w->width = ShellValue(out, "WIDTH");
    w->height = ShellValue(out, "HEIGHT");
    return w->width > 0 && w->height > 0;
}

bool Mapped(const Window &w)
{
    std::string out;
    // IsViewable needs the window and its ancestors to be mapped. A destroyed window makes
    // xwininfo fail, so it counts as not mapped.
    return RunTool({"xwininfo", "-id", std::to_string(w.id)}, &out) &&
           out.find("Map State: IsViewable") != std::string::npos;
}

bool WaitWindow(const std::string &name, Window *out, milliseconds bound)
{
    Window w;
    // Search and geometry must both succeed in the same round; a window that vanishes between the
    // two is looked for again.
    bool found = WaitFor([&] { return FindVisible(name, &w.id) && Locate(&w); }, bound);
    if (found) {
        // A window may still be placed once more after it shows (a monitor
        // linked late): clicks go where it has come to rest.
        Window last = w;
        (void)WaitFor(
            [&] {
                std::this_thread::sleep_for(milliseconds(100));
                // A failed reading may leave -1 in w. last keeps the latest complete one, and it
                // is what the caller gets.
                if (!Locate(&w)) {
                    return false;
                }
                // At rest means two equal readings about 100 ms apart. A window still moving after
                // two seconds is returned at its last known place, because the outcome of this
                // wait is ignored.
                const bool still = w.x == last.x && w.y == last.y && w.width == last.width && w.height == last.height;
                last = w;
                return still;
            },
            milliseconds(2000));
        w = last;
        *out = w;
        // What the task bar and the window list show: never a class name.
        const std::string title = gui_test::XWindowName(w.id);
        // The title check records a test failure but does not change the result. Asked for
        // "SettingDialog", which has no blank and so counts as a class, the window must not show
        // that word as its title; a name with a blank may equal the title.
        const std::string role = WindowRole(w.id);
        // name is a class when it has no blank; a title is never one.
        const bool className = name.find(' ') == std::string::npos && name != kProductTitle;
        EXPECT_TRUE(title.find_first_not_of(' ') != std::string::npos && title != role && title != "Form" &&
                    !(className && title == name))
            << "window " << name << " titled \"" << title << "\", role \"" << role << "\"";
    }
    // false means that the window did not appear in time; *out is then untouched.
    return found;
}

bool WindowVisible(const std::string &name)
{
    unsigned long id = 0;
    return FindVisible(name, &id);
}

bool Click(Window w, const Spot &spot)
{
    // The position is read again on a private copy, so a caller may keep a Window from before a
    // move and still hit the right place.
    if (!Locate(&w)) {
        return false;
    }
    // A spot is a fraction of the window plus an offset in pixels. For a window at x 200 and 1000
    // wide, fx 1.0 with dx -20 gives 200 + 1000 - 20 = 1180, which stays 20 pixels from the right
    // edge at any width.
    const int x = w.x + static_cast<int>(spot.fx * w.width) + spot.dx;
    const int y = w.y + static_cast<int>(spot.fy * w.height) + spot.dy;
    return RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

bool Type(const Window &w, const std::string &text)
{
    // The keys go to whatever window has the focus, so focus comes first. The return says that the
    // keys were sent, not that the program has handled them.
    return RunTool({"xdotool", "windowfocus", std::to_string(w.id)}) &&
           RunTool({"xdotool", "type", "--delay", std::to_string(kTypeDelayMs), text});
}

std::vector<unsigned long> StackingOrder()
{
    // xwininfo lists the root's children from the top of the stack down,
    // one "     0x... \"name\": ..." line each.
    std::string out;
    std::vector<unsigned long> ids;
    if (!RunTool({"xwininfo", "-root", "-children"}, &out)) {
        return ids;
    }
    std::stringstream lines(out);
    std::string line;
    // The lines above the heading also hold ids, those of the root and its parent; they are not
    // children and must not enter the list.
    bool listing = false;
    while (std::getline(lines, line)) {
        if (line.find("children:") != std::string::npos || line.find("child:") != std::string::npos) {
            listing = true;
            continue;
        }
        const size_t at = line.find("0x");
        if (listing && at != std::string::npos) {
            // The id opens each line, so a title that contains 0x further on does not matter.
            ids.push_back(std::strtoul(line.c_str() + at, nullptr, 16));
        }
    }
    return ids;
}

bool Screenshot(const std::string &name)
{
    const std::string path = gui_test::ArtifactDir() + name;
    return RunTool({BuildDir() + "/bin/tests/client_screen_grab", path}) && FileExists(path);
}


// ---- the endpoint stand-in ----

bool Room::Open(const std::function<std::string(unsigned)> &make, Trust trust,
                const std::function<void(endpoint::Scenario &)> &tweak)
{
    // Each salt should give another address, so one whose ports are taken or whose endpoint does
    // not start is simply left for the next. Four tries match the four distinct salts of
    // OwnLoopback.
    for (unsigned salt = 0; salt < 4; ++salt) {
        if (OpenAt(make(salt), trust, tweak)) {
            return true;
        }
    }
    return false;
}

bool Room::Reopen(Trust trust)
{
    // The old endpoint must release its ports before the new one binds the same address; OpenAt
    // alone would start the new one first. The restarted room has the default scenario, without
    // the tweak given to Open, and ep_ stays empty if it fails.
    ep_.reset();
    return OpenAt(address_, trust, {});
}

bool Room::GrantShare()
{
    // Each step needs the one before it: the reply with result 0 goes out, then the client's audio
    // parameters and its submit are awaited. The chain stops at the first step that fails.
    return ep_->SendPayload(endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_RST_TOKEN_REQ_RST, 0)) &&
           ep_->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUDIO_ENC_PARAM, kBound) &&
           ep_->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, kBound);
}

bool Room::AcceptShareStart()
{
    // Fields not set below are zero. The structure is sent as its raw bytes, so the record has
    // this machine's layout and byte order.
    ZirInCodecInfoS info{};
    info.proto = 2;
    info.level = 85;
    info.profile = 8;
    info.fps = 30;
    info.bw = 4096;
    info.reverseCtrl = 1;
    info.w = 1920;
    info.h = 1080;
    std::vector<uint8_t> record(sizeof(info));
    std::memcpy(record.data(), &info, sizeof(info));
    // The client sends its auxiliary request only after the codec record, and the reply and the
    // indication may follow only once that request has come in.
    return ep_->SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, record)) &&
           ep_->WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SEND_AUX, kBound) &&
           ep_->SendPayload(endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX, 0)) &&
           ep_->SendPayload(endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_SEND_AUX_IND));
}

bool Room::OpenAt(const std::string &address, Trust trust, const std::function<void(endpoint::Scenario &)> &tweak)
{
    endpoint::Options o;
    o.address = address;
    o.httpsPort = PC_HTTPS_PORT;
    o.controlPort = PC_CTRL_PORT;
    // The counter moves on with each attempt, failed ones included, so no two endpoints of a room
    // share a work directory or certificate name.
    o.workDir = dir_.file("ep" + std::to_string(++opened_));
    o.scenario.siteName = "Room A";
    if (!mediaDir_.empty()) {
        o.mediaDir = mediaDir_;
        o.h264Files[kSharePayloadType] = kShareFile;
        o.opusFiles[kShareAudioPayloadType] = kShareAudioFile;
    }
    o.mediaFeedback = feedback_;
    // The tweak runs after the defaults and may replace them, the site name included. It sees the
    // scenario only, not the address, ports or media.
    if (tweak) {
        tweak(o.scenario);
    }
    CertFiles cert;
    if (trust == Trust::kInstalledCa) {
        if (!MakeTrustedEndpointCert(dir_.path(), "room" + std::to_string(opened_), address, &cert)) {
            return false;
        }
        o.certFile = cert.cert;
        o.keyFile = cert.key;
    }
    (void)mkdir(o.workDir.c_str(), 0700);
    if (trust == Trust::kOwnCa) {
        const long day = 24 * 3600;
        // The CA is created on the spot and the endpoint's certificate is signed by it. Both
        // validity offsets lie in the past, -864000 and -86400 seconds, so the certificate ended a
        // day ago.
        const cert_test::Issued ca = cert_test::MakeCert({ "Endpoint stand-in CA " + address, true }, nullptr);
        const cert_test::Issued expired = cert_test::MakeCert({ address, false, -10 * day, -day, address }, &ca);
        std::tie(o.certFile, o.keyFile) = cert_test::WritePair(expired, o.workDir);
    }
    auto ep = std::make_unique<endpoint::Endpoint>(o);
    std::string error;
    // ep_ and address_ change only after a successful start; a failed attempt leaves the room as
    // it was.
    if (!ep->Start(&error)) {
        return false;
    }
    ep_ = std::move(ep);
    address_ = address;
    return true;
}

size_t RequestCount(endpoint::Endpoint &ep, const std::string &action)
{
    size_t n = 0;
    for (const endpoint::HttpRequest &r : ep.Requests()) {
        n += r.Action() == action ? 1 : 0;
    }
    return n;
}

// Position of the first frame with id, -1 when none.
int FrameIndex(endpoint::Endpoint &ep, uint16_t id)
{
    const std::vector<endpoint::ControlFrame> frames = ep.Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Types the room's code and waits until the main window shows the
// connection and has handled what follows it: the version check. The room's
// certificate must be trusted.
void ConnectByCode(Program &program, Room &room)
{
    // An ASSERT in a helper ends just the helper. The caller goes on unless it checks for a fatal
    // failure itself; this holds for the helpers below as well.
    ASSERT_TRUE(Type(program.main(), room.code()));
    ASSERT_TRUE(program.WaitLog(kConnected)) << program.Tail();
    ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONNECT, kBound));
    ASSERT_TRUE(program.WaitLog("dealUpGrade")) << program.Tail();
}

// The close button, the exit question, its answer; the time of the answer's
// click in *answeredAt when given.
void AskToExit(Program &program, bool confirm, std::chrono::steady_clock::time_point *answeredAt)
{
    // The count is taken before the click, because the log may hold the same line from an earlier
    // question. Waiting for asked + 1 accepts only a new one.
    const size_t asked = program.Count(kExitAsked);
    ASSERT_TRUE(Click(program.main(), kCloseButton));
    ASSERT_TRUE(program.WaitLog(kExitAsked, asked + 1)) << program.Tail();
    Window question;
    ASSERT_TRUE(WaitWindow("ExitConffirmDialog", &question));
    const char *answered = confirm ? kExitConfirmed : kExitRefused;
    // Taken before the answer is clicked, for the same reason; a count taken later could already
    // include the new line and wait for one more in vain.
    const size_t before = program.Count(answered);
    if (answeredAt != nullptr) {
        *answeredAt = std::chrono::steady_clock::now();
    }
    ASSERT_TRUE(Click(question, confirm ? kExitOk : kExitCancel));
    ASSERT_TRUE(program.WaitLog(answered, before + 1)) << program.Tail();
}

// Opens the settings window from the main window's menu; returns once the
// menu is gone, the main window has taken the activation back and the
// settings window is at its place (in *settings).
void OpenSettings(Program &program, Window *settings)
{
    ASSERT_TRUE(Click(program.main(), kMenuButton)) << program.Tail();
    Window menu;
    ASSERT_TRUE(WaitWindow("SettingMenuDialog", &menu)) << program.Tail();
    // Both counts are taken once the menu is up and before its entry is clicked, so activations
    // from before that moment do not satisfy the waits below.
    const size_t activations = program.Count(kMainActivated);
    const size_t placed = program.Count(kSettingsPlaced);
    ASSERT_TRUE(Click(menu, kMenuSetting));
    ASSERT_TRUE(program.WaitLog(kSettingsPlaced, placed + 1)) << program.Tail();
    ASSERT_TRUE(WaitWindow("SettingDialog", settings)) << program.Tail();
    // A menu still on screen could take the next click meant for the main window.
    ASSERT_TRUE(WaitFor([] { return !WindowVisible("SettingMenuDialog"); }, kBound));
    ASSERT_TRUE(program.WaitLog(kMainActivated, activations + 1)) << program.Tail();
}

// Splits the display's one output into a left and a right monitor, each
// size ("1920/254x2160/286") in X pixels and millimetres, side by side.
void SplitIntoTwoMonitors(const std::string &size, int width)
{
    const std::string display = gui_test::Display();
    ASSERT_TRUE(RunTool({"xrandr", "-display", display, "--setmonitor", "left", size + "+0+0", "screen"}));
    // width is the right monitor's x offset and must equal the pixel width inside size: with 1920
    // the geometry ends in +1920+0. The single output already belongs to the left monitor, so this
    // one is declared with none.
    ASSERT_TRUE(RunTool(
        {"xrandr", "-display", display, "--setmonitor", "right", size + "+" + std::to_string(width) + "+0", "none"}));
}

EndpointProcess::EndpointProcess(const std::string &address, const std::string &mediaDir) : address_(address)
{
    CertFiles cert;
    if (!MakeTrustedEndpointCert(dir_.path(), "endpoint", address, &cert)) {
        return;
    }
    std::vector<std::string> args = {BuildDir() + "/bin/pontivar_endpoint_standin",
                                     "--address", address, "--dir", dir_.path(),
                                     "--https-port", std::to_string(PC_HTTPS_PORT),
                                     "--control-port", std::to_string(PC_CTRL_PORT),
                                     "--cert", cert.cert, "--key", cert.key, "--site-name", "Room B",
                                     "--answer-share", "--media-dir", mediaDir,
                                     "--h264", std::to_string(kSharePayloadType) + "=" + kShareFile};
    std::vector<char *> argv = Pointers(args);
    const std::string outPath = dir_.file("out");
    const pid_t parent = getpid();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nul = open("/dev/null", O_RDONLY);
        // Ends the child if the parent died before the death signal was armed, or if its output
        // cannot be redirected.
        if (getppid() != parent || out < 0 || nul < 0) {
            _exit(1);
        }
        dup2(nul, STDIN_FILENO);
        // Output goes to a file rather than a pipe, so the child cannot block on a reader, and
        // Output can read the text again at any time, even after Kill.
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    if (pid < 0) {
        return;
    }
    pid_ = pid;
    // "address A code C https H control P app Q media M ca ..." once it listens.
    up_ = WaitFor([this] { return Output().find("address " + address_ + " ") != std::string::npos; }, kBound);
}

EndpointProcess::~EndpointProcess()
{
    Kill();
}

std::string EndpointProcess::Output() const
{
    return ReadFile(dir_.file("out"));
}

void EndpointProcess::Kill()
{
    // Ends the process with SIGKILL, so its connections break off without a farewell from the
    // endpoint. Resetting pid_ makes a second call, such as the destructor's, do nothing.
    if (pid_ > 0) {
        KillAndReap(pid_);
        pid_ = -1;
    }
}

// ---- window manager ----

// ---- the program ----

Program::Program(const std::string &caseName) : caseName_(caseName) {}

Program::~Program()
{
    // The program is stopped before its logs are copied, so the copies hold its last lines too.
    Stop();
    // testDisplay_ is filled only when Start moved this process to the launcher's display. Later
    // cases need the original one back.
    if (ownDisplay_ && !testDisplay_.empty()) {
        setenv("DISPLAY", testDisplay_.c_str(), 1);
    }
    const std::string base = gui_test::ArtifactDir() + caseName_;
    (void)CopyFile(LogPath(), base + ".client.log");
    (void)CopyFile(tmp_.file("program.out"), base + ".out");
    // With the error code, a log folder that was never created just gives an empty loop.
    std::error_code ec;
    for (const fs::directory_entry &e :
         fs::directory_iterator(tmp_.file("home/.log/" PONTIVAR_APPLICATION_ID "/nuvilog/nuvilog/logout"), ec)) {
        (void)CopyFile(e.path().string(), base + "." + e.path().filename().string());
    }
}

std::string Program::LogPath() const
{
    return tmp_.file("home/.log/" PONTIVAR_APPLICATION_ID "/nuvilog/Pontivar.log");
}

std::string Program::InstallDir() const
{
    // The answer depends on throughRunClient_, so Stage sets that flag before it asks for the
    // folder.
    return throughRunClient_ ? tmp_.file("stage/opt/apps/" PONTIVAR_APPLICATION_ID "/files") : tmp_.file("install");
}

namespace {

// The user's [SYSTEM] settings the setup asks for.
bool WriteSettings(const std::string &userConfig, const ProgramSetup &setup)
{
    std::map<std::string, std::string> keys = setup.systemKeys;
    // These three keys replace equal ones from systemKeys. Together they make the statement count
    // as agreed to, so Start waits for the main window.
    if (setup.privacyAgreed) {
        keys["user-agreed-version"] = CLIENT_VERSION;
        keys["agree-privacy"] = "true";
        keys["agreed-version"] = "1";
    }
    // Without keys no file is written, and the program starts as for a new user.
    if (!keys.empty()) {
        std::string ini = "[SYSTEM]\n";
        for (const auto &kv : keys) {
            ini += kv.first + "=" + kv.second + "\n";
        }
        WriteFile(userConfig + "/" + AP_CONFIG_FILE_NAME.toStdString(), ini);
    }
    return true;
}

}  // namespace

bool Program::Stage(const ProgramSetup &setup)
{
    throughRunClient_ = setup.throughRunClient;
    defaultGl_ = setup.defaultGl;
    installedMedia_ = setup.installedMedia;
    // installedMedia wins when both are asked for.
    realMedia_ = setup.realMedia && !installedMedia_;
    moreEnv_ = setup.moreEnv;
    ownDisplay_ = setup.throughRunClient && setup.ownDisplay;
    const std::string install = InstallDir();
    const std::string config = install + "/config";
    const std::string userConfig = tmp_.file("home/.config/" PONTIVAR_APPLICATION_ID);
    // XDG_RUNTIME_DIR has to be accessible to its owner alone, hence the mode.
    if (!MakeDirs({userConfig, tmp_.file("data"), tmp_.file("mnt"), tmp_.file("xdg"), tmp_.file("tmp")}) ||
        chmod(tmp_.file("xdg").c_str(), 0700) != 0) {
        return false;
    }
    // The shipped configuration, its boot file signed with the build's key.
    std::string error;
    if (!staged_install::Stage(install, staged_install::ShippedBootFile(), &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    // Each pair is a file name under config/ca and the file to copy there. This comes after the
    // staging because CopyFile does not create folders.
    for (const auto &ca : setup.extraCa) {
        if (!CopyFile(ca.second, config + "/ca/" + ca.first)) {
            return false;
        }
    }
    if (!setup.zwuAddress.empty()) {
        WriteFile(config + "/" + ZWU_CONFIG_FILE_NAME.toStdString(),
                  "[ZWU]\nzwu-address=" + setup.zwuAddress + "\nzwu-port=" + std::to_string(setup.zwuPort) + "\n");
    }
    // A library can only be missing from a private copy: the build's own program would still find
    // it in the build's lib folder.
    ownCopy_ = !setup.withoutLibraries.empty();
    if (ownCopy_ && !CopyProgram(BuildDir(), install, setup.withoutLibraries)) {
        ADD_FAILURE() << "the program could not be copied into " << install;
        return false;
    }
    // The launcher starts the program out of its stage, so the stage needs a bin entry. With a
    // private copy the real file is already there and creating the link would fail.
    if (throughRunClient_ && !ownCopy_) {
        std::error_code ec;
        fs::create_directories(install + "/bin", ec);
        fs::create_symlink(BuildDir() + "/bin/pontivar_client", install + "/bin/pontivar_client", ec);
        if (ec) {
            return false;
        }
    }
    // The media-control service's modules (the build's library folder holds
    // them): the real ones first, so that the stream and device test modules
    // leave their media to them; with realMedia all of a share's, with
    // realScreenDevices the screen devices only.
    if (!MakeDirs({config + "/mediacontrol/library"})) {
        return false;
    }
    // The configuration stays as staged here: no module list is written over it.
    if (installedMedia_) {
        return WriteSettings(userConfig, setup);
    }
    realScreenDevices_ = setup.realScreenDevices;
    std::string libs = "<libs>";
    if (realMedia_) {
        for (const char *lib : kRealMediaModules) {
            libs += std::string("<lib>") + lib + "</lib>";
        }
        // No capability file, as installed: the engine's switch and the RTP
        // channel meet on the shared-memory queues (the share media tests
        // run the buffer callbacks).
    } else if (realScreenDevices_) {
        libs += "<lib>libnuvi_mediacontrol_init_module</lib><lib>libnuvi_mediacontrol_device_display</lib>"
                "<lib>libnuvi_mediacontrol_device_screen</lib>";
    }
    WriteFile(config + "/mediacontrol/library/library.xml",
              libs + "<lib>libnuvi_mcsrv_stream</lib><lib>libnuvi_mcsrv_device</lib></libs>");
    return WriteSettings(userConfig, setup);
}

bool Program::Spawn()
{
    // Run directly, the program comes from the private copy if there is one, otherwise from the
    // build; the install root variable below points it to the staged configuration either way.
    std::vector<std::string> args = {(ownCopy_ ? InstallDir() : BuildDir()) + "/bin/pontivar_client"};
    if (throughRunClient_) {
        args = {std::string(NUVI_SOURCE_DIR) + "/tools/run-client", tmp_.file("stage")};
    }
    // The environment is built from nothing, so the user's home, session bus and desktop settings
    // do not reach the program. Only the variables named further down are passed on.
    std::vector<std::string> env = {
        "HOME=" + tmp_.file("home"),
        "XDG_RUNTIME_DIR=" + tmp_.file("xdg"),
        "XDG_CONFIG_HOME=" + tmp_.file("home/.config"),
        "XDG_CACHE_HOME=" + tmp_.file("home/.cache"),
        "XDG_DATA_HOME=" + tmp_.file("home/.local/share"),
        "TMPDIR=" + tmp_.file("tmp"),
        std::string(PONTIVAR_INSTALL_ROOT_ENV) + "=" + InstallDir(),
        "NUVI_DATA_ROOT=" + tmp_.file("data"),
        "NUVI_MNT_ROOT=" + tmp_.file("mnt"),
        "QT_QPA_PLATFORM=xcb",
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "LANG=C.UTF-8",
    };
    if (installedMedia_) {
        for (const char *name : {"PULSE_SERVER", "PULSE_CLIENTCONFIG"}) {
            if (const char *v = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + v);
            }
        }
    } else {
        // The media-control service's test modules list the named microphones.
        env.push_back("NUVI_MCSRV_DEVICE_SET=mic.named=1");
    }
    // This list has to agree with the modules Stage put in library.xml: media left by the test
    // module must have a real module there to serve it.
    if (realMedia_) {
        env.push_back(std::string("MCSRV_STREAM_LEAVE=") + kLeftToRealModules);
    } else if (realScreenDevices_) {
        // The stream test module leaves the screen and screen-in devices to the real module.
        env.push_back("MCSRV_STREAM_LEAVE=0x1050000,0x1170000");
    }
    if (!defaultGl_) {
        env.push_back("QT_XCB_GL_INTEGRATION=none");
    }
    // Added at the end without merging, so a name that is already in the list appears twice.
    env.insert(env.end(), moreEnv_.begin(), moreEnv_.end());
    for (const char *name : {"PATH", "DISPLAY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS",
                             "MALLOC_ARENA_MAX"}) {
        // Without DISPLAY the launcher finds no display and starts its own, whose number Start
        // reads from its output.
        if (ownDisplay_ && std::string(name) == "DISPLAY") {
            continue;
        }
        if (const char *v = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + v);
        }
    }
    std::vector<char *> argv = Pointers(args);
    std::vector<char *> envp = Pointers(env);
    const std::string outPath = tmp_.file("program.out");
    const std::string cwd = tmp_.path();
    const pid_t parent = getpid();
    const bool ownGroup = throughRunClient_;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A group of its own lets Stop signal the launcher and the program it started together,
        // without touching the test process.
        if (ownGroup) {
            setpgid(0, 0);
        }
        if (getppid() != parent || chdir(cwd.c_str()) != 0) {
            _exit(1);
        }
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int nul = open("/dev/null", O_RDONLY);
        if (out < 0 || nul < 0) {
            _exit(1);
        }
        dup2(nul, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // A failed fork leaves -1, which the other methods treat as a program that is not running.
    pid_ = pid;
    return pid > 0;
}

bool Program::Start(const ProgramSetup &setup)
{
    if (!Stage(setup) || !Spawn()) {
        return false;
    }
    if (ownDisplay_) {
        // "run-client: no display; started Xvfb on :N (...".
        const std::string mark = "started Xvfb on ";
        std::string display;
        if (!WaitFor(
                [&] {
                    const std::string out = ReadFile(tmp_.file("program.out"));
                    const size_t at = out.find(mark);
                    // The blank after the number must have arrived as well; otherwise a
                    // half-written ":12" could be read as ":1".
                    const size_t end = at == std::string::npos ? at : out.find(' ', at + mark.size());
                    if (end == std::string::npos) {
                        return false;
                    }
                    display = out.substr(at + mark.size(), end - at - mark.size());
                    return true;
                },
                kBound)) {
            return false;
        }
        if (const char *d = std::getenv("DISPLAY")) {
            testDisplay_ = d;
        }
        // The window tools inherit this process's environment, so from here on they look at the
        // launcher's display.
        setenv("DISPLAY", display.c_str(), 1);
    }
    // A new user meets the statement first. main_ is not filled then; the caller agrees to the
    // statement and calls WaitMainWindow itself.
    if (!setup.privacyAgreed) {
        Window privacy;
        return WaitWindow("privacyStatementdialog", &privacy);
    }
    return WaitMainWindow();
}

bool Program::WaitMainWindow()
{
    // The window is shown once start-up finished (initAll).
    return WaitWindow("MainWindow", &main_) && WaitLog("CheckWifiInterfaceStatus init");
}

std::vector<std::string> Program::LogLines() const
{
    std::vector<std::string> lines;
    // The whole log is read again on each call, so polling sees new lines. A last line without its
    // line end is included as it stands.
    std::stringstream in(ReadFile(LogPath()));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

size_t Program::Count(const std::string &text) const
{
    size_t n = 0;
    for (const std::string &line : LogLines()) {
        // Counts lines, not occurrences: a line that holds the text twice adds one.
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

bool Program::WaitLog(const std::string &text, size_t n, milliseconds bound) const
{
    // n is the total since the log began, not the number of new lines. To wait for a new one, pass
    // an earlier Count plus one.
    return WaitFor([&] { return Count(text) >= n; }, bound);
}

Spot ScaledBy(const Spot &spot, double rate)
{
    // Only the pixel offsets grow with the scale; the fractions follow the window's size by
    // themselves. An offset of 15 at rate 1.25 becomes 18, since the cast drops the fraction.
    return Spot{spot.fx, static_cast<int>(spot.dx * rate), spot.fy, static_cast<int>(spot.dy * rate)};
}

bool Program::AgreeToStatement(const Window &statement, double rate)
{
    // The tip's own line; its placement lines say "QHelpDialog resize...".
    const std::string tipShown = "QHelpDialog \"";
    // The box toggles, so a second click would clear a tick that had arrived. It is clicked in the
    // first round and later only after the program has complained about an empty box.
    bool tick = true;
    for (int round = 1; round <= 4; ++round) {
        const size_t tips = Count(tipShown);
        if ((tick && !Click(statement, ScaledBy(kPrivacyTick, rate))) ||
            !Click(statement, ScaledBy(kPrivacyAgree, rate))) {
            // A click also fails when the window has just closed, and that is the aim; so the
            // window decides, not the click.
            return !Mapped(statement);
        }
        bool tipped = false;
        // The wait ends on a new tip or on the window's closing. If it ended without a tip, the
        // statement was accepted.
        if (WaitFor(
                [&] {
                    tipped = Count(tipShown) > tips;
                    return tipped || !Mapped(statement);
                },
                milliseconds(3000)) &&
            !tipped) {
            return true;
        }
        if (!Mapped(statement)) {
            return true;
        }
        // A tip means that the tick was lost, so the next round clicks both. No tip means that
        // only the OK was lost, and the box must be left alone.
        tick = tipped;
        std::printf("[ %s ] round %d left the statement up (%s)\n", caseName_.c_str(), round,
                    tipped ? "OK met an empty box" : "the OK was lost");
        (void)Screenshot(caseName_ + "_statement_round_" + std::to_string(round) + ".png");
    }
    std::printf("%s\n", Tail().c_str());
    return false;
}

std::string Program::Tail(size_t lines) const
{
    const std::vector<std::string> all = LogLines();
    std::string text = "--- client log (last lines) ---\n";
    // The comparison comes first because the sizes are unsigned: 100 lines with a limit of 40
    // start at 60, while 10 lines start at 0 instead of wrapping round.
    for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) {
        text += all[i] + "\n";
    }
    std::string out = ReadFile(tmp_.file("program.out"));
    if (out.size() > 20000) {
        out = out.substr(out.size() - 20000);
    }
    return text + "--- program output (end) ---\n" + out;
}

bool Program::Running()
{
    if (pid_ <= 0 || reaped_) {
        return false;
    }
    int status = 0;
    // This check reaps an ended program and drops its exit status. A WaitExit after that returns
    // true at once and leaves *status untouched, so a test that needs the status must not poll
    // with Running first.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return false;
    }
    return true;
}

bool Program::WaitExit(milliseconds bound, int *status)
{
    if (pid_ <= 0 || reaped_) {
        return true;
    }
    int st = 0;
    if (!WaitChild(pid_, Clock::now() + bound, &st)) {
        return false;
    }
    // From here the process id may be used again by the system; the flag keeps the single-process
    // signals and waits away from it.
    reaped_ = true;
    if (status != nullptr) {
        *status = st;
    }
    return true;
}

void Program::Stop()
{
    // Comes before the check of reaped_, because the launcher may have ended while the program it
    // started is still running in the group.
    if (throughRunClient_ && pid_ > 0) {
        // The launcher's program (the one it started last) goes with it.
        kill(-pid_, SIGTERM);
    }
    if (pid_ <= 0 || reaped_) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitChild(pid_, Clock::now() + kStopBound, &status)) {
        KillAndReap(pid_);
    }
    reaped_ = true;
    if (throughRunClient_) {
        // The launcher ends at once; the program it started ends in its own
        // time, with its windows still on the display the next case uses.
        if (!WaitFor([this] { return !GroupRuns(pid_); }, kStopBound)) {
            kill(-pid_, SIGKILL);
            (void)WaitFor([this] { return !GroupRuns(pid_); }, kStopBound);
        }
    }
}

bool ClickShareButton(Program &program, const char *marker)
{
    // The count is taken once, outside the loop, so a line that a slow earlier click produces also
    // ends the wait. Until then the button is clicked again about every half second.
    const size_t before = program.Count(marker);
    return WaitFor([&] { return Click(program.main(), kShareButton) && program.WaitLog(marker, before + 1, milliseconds(500)); },
                   kBound);
}

int WithScratchRuntime(const std::function<int()> &run)
{
    // scratch exists until run has returned, so whatever uses these folders must have ended by
    // then. The variables stay set in this process afterwards.
    nuvi::testing::TempDir scratch;
    const std::string runtime = scratch.file("xdg");
    if (mkdir(runtime.c_str(), 0700) != 0) {
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMPDIR", scratch.path().c_str(), 1);
    return run();
}

int RunTests(int argc, char **argv)
{
    return WithScratchRuntime([&] { return gui_test::RunGuiTests(argc, argv); });
}

RelayReceiver::RelayReceiver(const std::string &address, uint16_t sinkPort, uint8_t payloadType)
{
    const std::string script = std::string(NUVI_SOURCE_DIR) + "/client/tests/feedback_relay.py";
    const std::string port = std::to_string(sinkPort);
    const std::string pt = std::to_string(payloadType);
    // Named from the child's side: in carries commands to its standard input, out brings its
    // answers back.
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execlp("python3", "python3", script.c_str(), "--address", address.c_str(), "--target-port", port.c_str(),
               "--mux-len", "2", "--payload-type", pt.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // The child's ends are closed here, so its exit shows as end of file on from_ instead of a
    // silent wait.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    // The relay names its port in its first answer: "port 5004" gives 5004, the text after the
    // five characters of "port ". No such line within the bound gives port 0.
    const std::string line = ReadLine("port ");
    port_ = line.empty() ? 0 : static_cast<uint16_t>(std::atoi(line.c_str() + 5));
}

RelayReceiver::~RelayReceiver()
{
    if (pid_ > 0) {
        // Asks first, then closes the relay's input, then waits, and kills only when the bound has
        // passed. from_ is closed last so that the relay can still write while it shuts down.
        Say("quit");
        close(to_);
        if (!nuvi::testing::WaitFor([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, kBound)) {
            kill(pid_, SIGKILL);
            (void)waitpid(pid_, nullptr, 0);
        }
        close(from_);
    }
}

bool RelayReceiver::Say(const std::string &command) const
{
    const std::string line = command + "\n";
    // A write of only part of the line counts as failure.
    return to_ >= 0 && write(to_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

std::string RelayReceiver::ReadLine(const std::string &head, milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            // Lines with another beginning are dropped for good, so answers must be read in the
            // order they were asked for. What follows the returned line stays in buffered_ for the
            // next call.
            if (line.compare(0, head.size(), head) == 0) {
                return line;
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd p{from_, POLLIN, 0};
        char chunk[4096];
        ssize_t n = 0;
        // The descriptor and the time left are checked before poll, so a negative time cannot turn
        // into an endless wait. Lines already buffered were looked at before this point, even with
        // the time used up.
        if (from_ < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0 ||
            (n = read(from_, chunk, sizeof(chunk))) <= 0) {
            return std::string();
        }
        buffered_.append(chunk, static_cast<size_t>(n));
    }
}

double RelayReceiver::Stats::Get(const std::string &key) const
{
    const size_t at = text.find("\"" + key + "\": ");
    // The 4 covers two quotes, the colon and the blank: for "lost": 3 the number starts 8
    // characters after the match. A missing key gives -1.
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + key.size() + 4, nullptr);
}

RelayReceiver::Stats RelayReceiver::Read()
{
    Say("stats");
    // If no answer comes, the text is empty and Get returns -1 for any key.
    return Stats{ReadLine("stats ")};
}

}  // namespace program_test
