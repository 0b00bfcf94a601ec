// The test's own PulseAudio daemon of nuvi_testing_pulse.h.
#include "nuvi_testing_pulse.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "nuvi_testing.h"
#include "nuvi_testing_sched.h"

// Handed to posix_spawnp() below, so that parecord gets the PULSE_ variables PulseDaemon has set
// in this process.
extern char **environ;

namespace nuvi::testing {

namespace {

// Every thread of process pid at the peers' real-time priority; the
// threads it starts later inherit it.
void RaiseThreads(pid_t pid)
{
    sched_param param{};
    param.sched_priority = kPeerRealTimePriority;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent *e = readdir(dir)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        // atoi() gives 0 for the entries "." and "..", and 0 would mean the calling thread to
        // sched_setscheduler().
        if (tid > 0) {
            (void)sched_setscheduler(tid, SCHED_FIFO, &param);
        }
    }
    closedir(dir);
}

}  // namespace

// Changes the environment of the whole process, so that PulseAudio clients started from here on
// reach this daemon. Autospawn is off so that a client does not start another daemon when this one
// is down. The variables must be set before Start(), whose pactl calls find the daemon through
// PULSE_SERVER.
PulseDaemon::PulseDaemon(const std::string &dir, const std::string &sinkName)
    : dir_(dir), runtime_(dir + "/pulse-run"), sink_(sinkName)
{
    mkdir(runtime_.c_str(), 0700);
    const std::string config = dir_ + "/pulse-client.conf";
    WriteFile(config, "autospawn = no\n");
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", config.c_str(), 1);
    setenv("PULSE_SERVER", server().c_str(), 1);
    unsetenv("PULSE_SINK");
    unsetenv("PULSE_SOURCE");
    Start();
}

PulseDaemon::~PulseDaemon()
{
    Stop();
}

std::string PulseDaemon::server() const
{
    return "unix:" + runtime_ + "/pulse/native";
}

// Starts the daemon and returns once it answers pactl, or with error_ set after it ended or 20
// seconds passed. Does nothing if one is already running; after Stop() or Kill() it starts a new
// one with the same socket and sink name.
bool PulseDaemon::Start()
{
    if (pid_ > 0) {
        return true;
    }
    error_.clear();
    const std::string log = dir_ + "/pulseaudio.log";
    const std::string sink = "--load=module-null-sink sink_name=" + sink_ + " rate=48000";
    // The sound card's pace: the daemon's threads run at the peers'
    // real-time priority (set below), which its own scheduling would lower.
    const bool realTime = HasRealTimeRight(kPeerRealTimePriority);
    pid_t pid = fork();
    if (pid == 0) {
        // The daemon does not outlive the test, even one that crashes. Linux ties this signal to
        // the thread that called fork(), so the thread that calls Start() must live as long as the
        // daemon is needed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = open("/dev/null", O_RDONLY);
        // Appends, so the output of a daemon started again follows that of the one before.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(null, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // The daemon keeps its cookie and state in the test's folder, and its
        // socket where server() says, whatever the process set since.
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        execlp("pulseaudio", "pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--disallow-exit",
               realTime ? "--realtime=no" : "--realtime=yes", realTime ? "--high-priority=no" : "--high-priority=yes",
               "--load=module-native-protocol-unix", sink.c_str(), static_cast<char *>(nullptr));
        // Reached only if execlp() failed. _exit() skips the exit handlers and buffers copied from
        // the parent, and the wait below then finds the child ended.
        _exit(127);
    }
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    pid_ = pid;
    // The wait ends in two ways: the daemon answers, or it has exited. In the second case
    // waitpid() has already reaped it, so pid_ becomes -1, and true merely stops the waiting. That
    // is why pid_ is checked along with the result.
    bool answered = WaitFor([this] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return Pactl({"info"});
    }, std::chrono::seconds(20));
    if (!answered || pid_ <= 0) {
        error_ = std::string(pid_ <= 0 ? "pulseaudio ended" : "pulseaudio did not answer") + ":\n" + ReadFile(log);
        Stop();
        return false;
    }
    if (realTime) {
        RaiseThreads(pid_);
    }
    return true;
}

void PulseDaemon::Stop()
{
    if (pid_ > 0) {
        // A daemon stopped by Pause() would not act on SIGTERM until continued, and waitpid()
        // would block.
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

// Ends the daemon without letting it clean up, as in a crash. SIGKILL also works on a paused
// process, so no SIGCONT is needed.
void PulseDaemon::Kill()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void PulseDaemon::Pause()
{
    if (pid_ > 0) {
        // The process and its socket remain while it is stopped, so to clients the daemon hangs
        // rather than goes away.
        kill(pid_, SIGSTOP);
    }
}

void PulseDaemon::Resume()
{
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
    }
}

bool PulseDaemon::Pactl(const std::vector<std::string> &args, std::string *out) const
{
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string ignored;
    return RunProgram(argv, out != nullptr ? out : &ignored);
}

// The words of remix become separate sox arguments: "1 0" on a two-channel tone keeps the first
// channel and leaves the second silent.
bool WriteTone(const std::string &path, double hz, double seconds, int channels, const std::string &remix)
{
    std::vector<std::string> argv{"sox", "-n", "-r", "48000", "-b", "16", "-c", std::to_string(channels), path,
                                  "synth", std::to_string(seconds), "sine", std::to_string(hz), "gain", "-6"};
    if (!remix.empty()) {
        argv.push_back("remix");
        std::istringstream words(remix);
        for (std::string w; words >> w;) {
            argv.push_back(w);
        }
    }
    return RunProgram(argv);
}

// Runs parecord with its output in a pipe, which a thread reads into data_ until the pipe ends. If
// pipe() fails, neither process nor thread is started.
PulseRecorder::PulseRecorder(const std::string &monitor, uint32_t rate, uint32_t channels) : channels_(channels)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // parecord and its reader run at the peers' priority too, as the
    // daemon they record from (as they were where not allowed).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sched_param param{};
    param.sched_priority = kPeerRealTimePriority;
    posix_spawnattr_setschedpolicy(&attr, SCHED_FIFO);
    posix_spawnattr_setschedparam(&attr, &param);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSCHEDULER);
    const std::string r = "--rate=" + std::to_string(rate);
    const std::string ch = "--channels=" + std::to_string(channels);
    const char *argv[] = {"parecord", "-d",      monitor.c_str(),   "--raw", "--format=s16le",
                          r.c_str(),  ch.c_str(), "--latency-msec=5", nullptr};
    // The first attempt fails where real-time scheduling is not allowed, and the second starts
    // parecord with the ordinary scheduling.
    ok_ = posix_spawnp(&pid_, "parecord", &actions, &attr, const_cast<char **>(argv), environ) == 0 ||
          posix_spawnp(&pid_, "parecord", &actions, nullptr, const_cast<char **>(argv), environ) == 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or read() would never report the end of the pipe and
    // Stop() would hang in join(). If parecord did not start, the reader ends at once for the same
    // reason.
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] {
        (void)AsRealTimePeer();
        char buf[4096];
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            data_.append(buf, static_cast<size_t>(n));
        }
    });
}

PulseRecorder::~PulseRecorder()
{
    Stop();
}

long PulseRecorder::Frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Two bytes a sample: 9600 bytes in two channels are 9600 / 4 = 2400 frames. An incomplete
    // last frame is not counted.
    return static_cast<long>(data_.size() / (2 * channels_));
}

// The order matters: parecord's end closes the pipe, the reader then takes what is left and
// finishes, and only after the join is its descriptor closed. Calling it again does nothing.
void PulseRecorder::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGINT);
        (void)waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

std::vector<int16_t> PulseRecorder::Samples() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A read may end in the middle of a sample; the division leaves the odd byte out.
    std::vector<int16_t> out(data_.size() / 2);
    memcpy(out.data(), data_.data(), out.size() * 2);
    return out;
}

// c counts from 0 and must be below channels_. With two channels and c = 1, the second frame
// starts at byte 4 and its sample is at bytes 6 and 7. Values keep the 16-bit scale.
std::vector<double> PulseRecorder::Channel(uint32_t c) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<double> out;
    const size_t frame = 2 * channels_;
    for (size_t i = 0; i + frame <= data_.size(); i += frame) {
        int16_t s = 0;
        memcpy(&s, data_.data() + i + 2 * c, 2);
        out.push_back(s);
    }
    return out;
}

}  // namespace nuvi::testing
