// An X server of the test's own: Xvfb on a free display, -nolisten tcp.
#ifndef NUVI_TESTING_X11_H
#define NUVI_TESTING_X11_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace nuvi::testing {

// Starts "Xvfb :n args... -displayfd F" as a child with quiet standard
// streams that the kernel sends deathSignal when this process ends, and
// waits, up to bound, for the server to write its display number on F:
// it does so once it accepts connections, and it exits at once when
// another server holds :n. Returns the server's pid, or -1 (the server
// stopped and reaped) when it did not come up.
pid_t StartXvfbOn(int n, const std::vector<std::string> &args, int deathSignal, std::chrono::milliseconds bound);

// The monitors stay when the last client leaves (-noreset). Stopped by its
// pid when the object goes.
class Xvfb {
public:
    // Starts with screen size "WxH" (depth bits, RandR on) and waits,
    // bounded, until it answers.
    explicit Xvfb(const std::string &size, int depth = 24);
    ~Xvfb();
    Xvfb(const Xvfb &) = delete;
    Xvfb &operator=(const Xvfb &) = delete;

    bool up() const { return pid_ > 0; }
    const std::string &display() const { return display_; }

    // xrandr --setmonitor name geometry outputs ("*name" marks the primary).
    bool SetMonitor(const std::string &name, const std::string &geometry, const std::string &outputs);

private:
    void Try(int n, const std::string &screen);

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_X11_H
