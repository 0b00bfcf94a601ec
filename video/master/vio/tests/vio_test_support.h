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
#include <utility>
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
    // Every OS input and output configuration, with its OS port, in order.
    std::vector<std::pair<u32, tagOS_S_VI_PARAM>> vis;  // guarded by mutex
    std::vector<std::pair<u32, tagOS_S_VO_PARAM>> vos;  // guarded by mutex
};

// The codec control adapter as the VIO sees it: captures, connections and
// send streams 96..127 (image types 206..217 in turn), recorded.
struct Adapter {
    std::mutex mutex;
    VioCaptureParams params[VIO_E_IN_ENG_INDEX_BUTT]{};  // guarded by mutex
    u32 adaptMode[VIO_E_IN_ENG_INDEX_BUTT]{};            // guarded by mutex
    u32 paramSets = 0;                                   // guarded by mutex
    u32 connectResult = 0;                               // guarded by mutex
    u32 encConnectResult = 0;                            // guarded by mutex
    u32 connects = 0;                                    // guarded by mutex
    u32 disconnects = 0;                                 // guarded by mutex
    bool connected[32]{};                                // guarded by mutex
    u32 recreateFlagResult = 0;                          // guarded by mutex
    std::vector<u32> reCreates;                          // guarded by mutex
    struct Region {
        u32 stm, x, y, w, h, link;
    };
    std::vector<Region> regions;                         // guarded by mutex
    std::vector<std::pair<u32, u32>> starts;             // guarded by mutex: stream, update flag
    u32 protocol = 0;                                    // guarded by mutex
    u32 streamType = 0;                                  // guarded by mutex: of streams 96..127
    u32 wallpaperCreateResult = 0;                       // guarded by mutex
    u32 wallpaperCreates = 0;                            // guarded by mutex
    u32 wallpaperDeletes = 0;                            // guarded by mutex
};
Adapter &TheAdapter();
// The fakes with the built logic control behind the open, clear, close,
// encoder-format and engine-lookup seams.
void InstallBuiltLogic();
// The seams InstallBuiltLogic puts in, for a test to add its own rows.
VioSeams BuiltLogicSeams();
// The same with the OS video layer's configuration entries the real ones.
VioSeams RealOsLayerSeams();
// The seams InstallFakes (or, with builtLogic, InstallBuiltLogic) puts in,
// for a test that adds its own rows before VioSetSeams.
VioSeams FakeSeamsFor(bool builtLogic);
// Waits (bounded) until the VIO task handled everything posted before.
bool Drain();
// Hands the VIO's message handler one message from VCTL on this thread (the
// test thread as the VIO task).
void HandleAsVio(u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0);
Fakes &TheFakes();
// Puts the fakes behind every seam.
void InstallFakes();
// The next times the clock seam answers.
void ScriptClock(const std::vector<u32> &times);

// The test thread as the VIO task: the engine's files staged in tmp and
// read, these seams in, logic control and the input engines up; no task runs.
void StartDirect(nuvi::testing::TempDir &tmp, const char *chipCap, const VioSeams &seams);

// The test's own main control: keeps every engine message it receives.
jvqvtest::Inbox &VctlInbox();
u32 VctlHandler(TagMsgBlock *block);

// The engine on a thread with VCTL (the test's) and the given start list.
class Engine {
public:
    // builtLogic: the fakes leave logic control's own operations in place (InstallBuiltLogic); the seams are
    // set before the tasks start, as the engine reads them without a lock.
    explicit Engine(const std::vector<std::string> &tasks = { "VIO" }, const char *chipCap = jvqvtest::kChipCap,
                    bool builtLogic = false);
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

// A shared-memory queue (os/queue) of buffers of at least 64 bytes, active,
// attached for "VIDEO" unless the VIO is to attach it; what it holds, each
// buffer's data, read and freed.
u32 MakeMouseQueue(u32 buffers, bool attach = true);
std::vector<std::vector<u8>> ReadQueue(u32 queue);
bool QueueExists(u32 queue);

// "vio <name> <words...>" as the debug client runs it, on connection (connA,
// connB): the handler's result (-1 without such a command). The answer goes
// to the debug connection (jvqvtest::TakeSshSends).
int RunVioCommand(const char *name, std::vector<std::string> words, u32 connA = 7, u32 connB = 9);

}  // namespace viotest

#endif  // VIO_TEST_SUPPORT_H
