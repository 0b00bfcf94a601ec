// Input/output control tests: recording fakes behind the VIO's seams (the
// codec control adapter, the OS layer's entries, the later logic control,
// the clock), a test "VCTL" that keeps what the VIO task sends it, and the
// engine booted on a thread with VIO in its start list.
#ifndef VIO_TEST_SUPPORT_H
#define VIO_TEST_SUPPORT_H

#include <atomic>
#include <cstring>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_test_support.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_vid_param.h"
#include "vio_interface.h"

namespace viotest {

struct Fakes {
    std::atomic<u32> callbackResult{0};
    std::atomic<u32> callbacksSet{0};
    std::atomic<u32> cameraCountResult{0};
    std::atomic<u32> stmDecImageType{225};
    std::atomic<u32> viConfigResult{0};
    std::atomic<u32> viConfigs{0};
    std::atomic<u32> voConfigResult{0};
    std::atomic<u32> voConfigs{0};
    std::atomic<u32> enableResult{0};
    std::atomic<u32> enables{0};
    std::atomic<u32> setEncFormatResult{VIO_ERR};
    std::atomic<u32> setEncFormats{0};
    std::atomic<u32> reportEncErrors{0};
    std::atomic<u32> logicOpenResult{0};
    std::atomic<u32> logicOpens{0};
    std::atomic<u32> lastLogicOpenPort{0};
    std::atomic<u32> clearResult{0};
    std::atomic<u32> logicCloses{0};
    std::mutex mutex;
    std::thread::id logicOpenThread;        // guarded by mutex
    tagOS_S_VI_PARAM lastVi{};              // guarded by mutex
    tagOS_S_VO_PARAM lastVo{};              // guarded by mutex
    std::deque<u32> clock;                  // guarded by mutex: scripted times; empty: the engine clock
};
Fakes &TheFakes();
// Puts the fakes behind every seam.
void InstallFakes();
// The next times the clock seam answers.
void ScriptClock(const std::vector<u32> &times);

// The test's own main control: keeps every engine message it receives.
jvqvtest::Inbox &VctlInbox();
u32 VctlHandler(TagMsgBlock *block);

// The engine on a thread with VCTL (the test's) and the given start list.
class Engine {
public:
    explicit Engine(const std::vector<std::string> &tasks = { "VIO" });
    ~Engine();
    // Waits (bounded) for the VIO task to be counted as started.
    bool WaitVioStarted();
    nuvi::testing::TempDir tmp;

private:
    std::thread vctl_;
    std::unique_ptr<jvqvtest::EngineThread> engine_;
};

// The lines of the VIO debug ring, oldest first.
std::vector<std::string> DebugLines();
bool DebugLogHas(const std::string &text);

// A copy of the message record (empty when absent).
std::unique_ptr<VIO_S_MSG_RECORD> RecordCopy();

}  // namespace viotest

#endif  // VIO_TEST_SUPPORT_H
