// A PulseAudio daemon of the test's own, with a null sink "test_spk" at
// 48 kHz, under its own XDG_RUNTIME_DIR below a folder of the test's.
#ifndef NUVI_TESTING_PULSE_H
#define NUVI_TESTING_PULSE_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace nuvi::testing {

// Starting it points this process at it (XDG_RUNTIME_DIR, PULSE_SERVER and
// a client configuration with autospawn off), so that the libpulse clients
// of the test and the peers it runs (paplay, parecord, pactl) reach this
// daemon only. Stopped by its pid when the object goes.
class PulseDaemon {
public:
    // Starts the daemon in dir and waits, bounded, until `pactl info` answers.
    explicit PulseDaemon(const std::string &dir);
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon &) = delete;
    PulseDaemon &operator=(const PulseDaemon &) = delete;

    bool up() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Why it did not come up (with the daemon's own log), empty when up.
    const std::string &error() const { return error_; }
    // "unix:<runtime dir>/pulse/native".
    std::string server() const;

    // Stops it (SIGTERM, then waits); a later Start brings a new one up on
    // the same socket.
    void Stop();
    bool Start();
    // SIGSTOP / SIGCONT: a server that accepts connections but answers nothing.
    void Pause();
    void Resume();

    // Runs a peer with this daemon's environment; its standard output in out.
    bool Pactl(const std::vector<std::string> &args, std::string *out = nullptr) const;

private:
    std::string dir_;
    std::string runtime_;
    pid_t pid_ = -1;
    std::string error_;
};

// Writes a tone with sox: `seconds` of a sine at `hz`, 48 kHz, 16-bit,
// `channels` channels; `remix` ("1 0" for left only) as sox's remix effect
// arguments when not empty. True when sox succeeded.
bool WriteTone(const std::string &path, double hz, double seconds, int channels = 2,
               const std::string &remix = "");

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_PULSE_H
