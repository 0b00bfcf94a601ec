// Linked into a test program that runs the client's media: the program and
// every process it starts get a network of their own, with its own loopback.
//
// The client binds its media port (2222) with address reuse, as its streams
// share it; of two processes bound there, the later one receives every
// packet. Two such tests at once (within one run, or two runs side by side)
// would take each other's feedback and media.

#include <fcntl.h>
#include <sched.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool LoopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", sizeof(ifr.ifr_name) - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
    if (up) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    }
    close(fd);
    return up;
}

bool WriteFile(const char *path, const std::string &text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return whole;
}

// Without root: a user namespace of its own too, in which this user keeps its
// ids and may bring the loopback up.
bool OwnUserAndNetwork()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Before main and before any thread: a namespace change holds only for the
// thread that makes it.
__attribute__((constructor)) void EnterOwnNetwork()
{
    if (unshare(CLONE_NEWNET) != 0 && !OwnUserAndNetwork()) {
        std::fprintf(stderr, "this test needs a network namespace of its own: unshare: %s\n", std::strerror(errno));
        _exit(1);
    }
    if (!LoopbackUp()) {
        std::fprintf(stderr, "the loopback of the test's own network does not come up: %s\n", std::strerror(errno));
        _exit(1);
    }
}

}  // namespace
