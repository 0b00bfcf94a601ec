// The test's own PulseAudio daemon of nuvi_testing_pulse.h.
#include "nuvi_testing_pulse.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "nuvi_testing.h"

namespace nuvi::testing {

PulseDaemon::PulseDaemon(const std::string &dir) : dir_(dir), runtime_(dir + "/pulse-run")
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

bool PulseDaemon::Start()
{
    if (pid_ > 0) {
        return true;
    }
    error_.clear();
    const std::string log = dir_ + "/pulseaudio.log";
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = open("/dev/null", O_RDONLY);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(null, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // The daemon keeps its cookie and state in the test's folder.
        setenv("HOME", dir_.c_str(), 1);
        execlp("pulseaudio", "pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1", "--disallow-exit",
               "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=test_spk rate=48000",
               static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    pid_ = pid;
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
    return true;
}

void PulseDaemon::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

void PulseDaemon::Pause()
{
    if (pid_ > 0) {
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

}  // namespace nuvi::testing
