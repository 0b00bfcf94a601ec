// A PulseAudio daemon of the test's own, with a null sink ("test_spk" unless named) at
// 48 kHz, under its own XDG_RUNTIME_DIR below a folder of the test's.
#ifndef NUVI_TESTING_PULSE_H
#define NUVI_TESTING_PULSE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nuvi::testing {

// Starting it points this process at it (XDG_RUNTIME_DIR, PULSE_SERVER and
// a client configuration with autospawn off), so that the libpulse clients
// of the test and the peers it runs (paplay, parecord, pactl) reach this
// daemon only. Stopped by its pid when the object goes.
class PulseDaemon {
public:
    // Starts the daemon in dir and waits, bounded, until `pactl info` answers;
    // its null sink is named sinkName.
    explicit PulseDaemon(const std::string &dir, const std::string &sinkName = "test_spk");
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
    // SIGKILL, then waits: the server gone at once, as when it crashes or is
    // killed; a later Start brings a new one up on the same socket.
    void Kill();
    bool Start();
    // SIGSTOP / SIGCONT: a server that accepts connections but answers nothing.
    void Pause();
    void Resume();

    // Runs a peer with this daemon's environment; its standard output in out.
    bool Pactl(const std::vector<std::string> &args, std::string *out = nullptr) const;

private:
    std::string dir_;
    std::string runtime_;
    std::string sink_;
    pid_t pid_ = -1;
    std::string error_;
};

// parecord of a monitor, raw s16 of `channels` channels at `rate` through a
// pipe that a thread drains as it arrives (a file's size would lag behind
// the writer's buffering). Stopped by its pid (SIGINT) when the object goes.
class PulseRecorder {
public:
    PulseRecorder(const std::string &monitor, uint32_t rate, uint32_t channels);
    ~PulseRecorder();
    PulseRecorder(const PulseRecorder &) = delete;
    PulseRecorder &operator=(const PulseRecorder &) = delete;

    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }
    // Frames recorded so far.
    long Frames() const;
    // Stops parecord and drains the pipe to its end.
    void Stop();
    // Every sample, channels interleaved.
    std::vector<int16_t> Samples() const;
    // Channel c of the recording.
    std::vector<double> Channel(uint32_t c) const;

private:
    const uint32_t channels_;
    mutable std::mutex mutex_;
    std::string data_;  // guarded by mutex_
    pid_t pid_ = -1;
    int fd_ = -1;
    bool ok_ = false;
    std::thread reader_;
};

// Writes a tone with sox: `seconds` of a sine at `hz`, 48 kHz, 16-bit,
// `channels` channels; `remix` ("1 0" for left only) as sox's remix effect
// arguments when not empty. True when sox succeeded.
bool WriteTone(const std::string &path, double hz, double seconds, int channels = 2,
               const std::string &remix = "");

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_PULSE_H
