// Engine tests: staged video configuration files, an inbox task that keeps
// the engine messages it receives, and the engine booted on a thread.
#ifndef JVQV_TEST_SUPPORT_H
#define JVQV_TEST_SUPPORT_H

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_base.h"
#include "nuvi_testing.h"

namespace jvqvtest {

// One chip, master, CPU id 1, terminal type 10.
extern const char *const kTerminalOneChip;
// Inputs 10..15, 90, 91 and outputs 0, 1.
extern const char *const kChipCap;

// A start-task file: one chip element with isMaster and the task names.
std::string StartTasks(const std::vector<std::string> &names, const char *isMaster = "true");

// Writes the three engine files into dir (made when missing).
void StageVideoDir(const std::string &dir, const std::string &startTasks, const char *terminal = kTerminalOneChip,
                   const char *chipCap = kChipCap);

struct Got {
    JVQV_S_MESSAGE msg;
    std::string sendProc, sendTask, recvProc, recvTask;
    u32 inlineFlag;
    u32 inlineLen;
    u32 routeWord;
};

// The messages one handler received, in arrival order.
class Inbox {
public:
    void Take(const TagMsgBlock *block);
    std::vector<Got> All();
    size_t Count(u16 msgId);
    // Waits (bounded) until n messages with that id arrived.
    bool WaitCount(u16 msgId, size_t n);

private:
    std::mutex mutex_;
    std::vector<Got> got_;
};

// The engine's task main on a thread of its own; Stop ends the message
// system of "VIDEO" and joins it.
class EngineThread {
public:
    EngineThread();
    ~EngineThread();
    void Stop();

private:
    std::thread thread_;
    bool stopped_ = false;
};

// What the debug commands sent to the ssh client, one text per send. The
// test program takes the sends in place of the ssh client library, which
// drops them.
std::vector<std::string> TakeSshSends();

// On roots already prepared in tmp (the message system running): the log
// server and the engine's private log "Video.log", as the common task opens
// it. VideoLogIn gives its text once a fresh marker reached it.
void StartVideoLog(const nuvi::testing::TempDir &tmp);
std::string VideoLogIn(const nuvi::testing::TempDir &tmp);

// The message system of "VIDEO" on roots in tmp, the log server and the
// engine's private log "Video.log", as the common task opens it.
class LoggedRoots {
public:
    void Start();
    // The text of "Video.log" once a fresh marker reached it.
    std::string VideoLog();
    const nuvi::testing::TempDir &Tmp() const { return tmp_; }

private:
    nuvi::testing::TempDir tmp_;
};

// An engine message to an engine task as another service of the program sends it: the same message system and
// process name, the sender's own task name; the result of the send.
u32 PostAs(const char *task, const char *recvTask, u16 id, u16 sub, u64 param1, u32 param2);

}  // namespace jvqvtest

#endif  // JVQV_TEST_SUPPORT_H
