// Helpers for the projection client's tests: an in-process log server, so the
// client's named log "DataProjectionClient.log" is really written, a capture of
// the notifications the application would receive, with bounded waits, and
// the client's start-up for a (forked) test process.
#ifndef PC_TEST_SUPPORT_H
#define PC_TEST_SUPPORT_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

#include "nuvi_base.h"

namespace pc_test {

// Starts the log server once per process: configuration root and forced log
// folder in a temporary folder (removed at exit), a log_config.xml that names
// the client's log, the server's task main on a thread of its own; waits
// (bounded) until it answers. True when it is up.
bool StartLogServer();

// Folder that holds the configuration root ("config/") and the logs ("logs/").
const std::string &TestRoot();

// Text of "DataProjectionClient.log" once every line the client logged before
// the call is in the file (the log client's cache sent, the server's saved);
// waits at most 10 s, then returns what the file holds.
std::string ClientLogText();

// One notification as the callback saw it.
struct Notify {
    u32 id = 0;
    u32 param1 = 0;
    u32 param2 = 0;
    std::vector<u8> body;  // empty when the callback got null
};

// Bytes the body of a notification holds, from its id and parameters (the
// callback is given no length). 0 for a null body.
size_t NotifyBodyLength(u32 id, u32 param1, u32 param2, const void *data);

// Records every notification, in arrival order; thread-safe.
class NotifyCapture {
public:
    static NotifyCapture &Instance();
    // A PontivarNotifyCallback that records into Instance().
    static void Callback(u32 msgid, u32 param1, u32 param2, const void *data);

    void Clear();
    std::vector<Notify> All() const;
    size_t Count(u32 id) const;
    // Waits until a notification with id has arrived (after the skip-th one
    // of that id); false when the bound passes.
    bool WaitNotify(u32 id, std::chrono::milliseconds bound = std::chrono::seconds(10), size_t skip = 0);
    // Waits until at least n notifications of any id have arrived.
    bool WaitTotal(size_t n, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // The first notification with id after the skip-th one; id UINT32_MAX when none.
    Notify Get(u32 id, size_t skip = 0) const;

private:
    NotifyCapture() = default;
    void Add(Notify n);

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Notify> seen_;  // guarded by lock_
};

// In a test process that has not started the client: the log server, then
// PontivarInitialize (client log and start-up) with the capture's callback. Null when a
// step failed; the start-up's result in *result when given.
NotifyCapture *StartClientForTest(u32 *result = nullptr);

// A peer program run with fixed arguments (no shell), its standard output
// read until the first line, which holds the port it listens on; stopped
// (SIGTERM, waited for) when the object goes.
class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args);
    ~PeerProcess();
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    bool up() const { return pid_ > 0 && port_ != 0; }
    u32 port() const { return port_; }

private:
    pid_t pid_ = -1;
    u32 port_ = 0;
};

// Path of the lookup-server peer script beside the tests.
std::string ZwuPeerScript();

}  // namespace pc_test

#endif  // PC_TEST_SUPPORT_H
