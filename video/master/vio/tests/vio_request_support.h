// Tests of the VIO's requests to the OS video layer, overlays and AI
// outputs: recording fakes of the OS layer's request entries, a test "VIMG"
// task that keeps the AI links it gets, and the engine's configuration read
// on the test thread (which then is the VIO task).
#ifndef VIO_REQUEST_SUPPORT_H
#define VIO_REQUEST_SUPPORT_H

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os_vid_param.h"
#include "vio_logic_request.h"
#include "vio_test_support.h"

namespace viorequest {

// One call of an OS request entry: its name, the OS port and its words.
struct OsCall {
    std::string what;
    u32 port = 0;
    std::vector<u32> words;
    bool hasRecord = false;
};

struct OsFakes {
    std::mutex mutex;
    std::vector<OsCall> calls;             // guarded by mutex
    u32 result = 0;                        // guarded by mutex: what every entry answers
    tagOS_S_CUTOUT_PARAM location{};       // guarded by mutex: the current cut-out read back
    u32 state[VIO_EPTZ_STATE_LEN / 4]{};   // guarded by mutex: the boundary state read back
};
OsFakes &TheOs();
std::vector<OsCall> Calls();
void SetOsResult(u32 result);

// Cameras 0..7, screens 28..34, the decoder ports, outputs 0..16 and the
// encoder outputs.
extern const char *const kChipCap;

// The fakes of vio_test_support with the built logic control and the real
// display-mode and encoder-error rows, plus these OS fakes; withOs false
// leaves the OS layer's real entries behind the request rows.
VioSeams Seams(bool withOs = true);
void Install(bool withOs = true);

// The engine's files staged and read, VIO's logic control up, on the test
// thread; no tasks run.
struct Direct {
    nuvi::testing::TempDir tmp;
    explicit Direct(bool withOs = true);
    static void Tick();
    static void Handle(u16 id, u16 sub = 0, u64 p1 = 0, u32 p2 = 0);
};

// The test's VIMG task (engine task 15): each AI link it received.
struct AiLink {
    u16 msgId;
    u32 length;
    VIO_S_AI_CONNECT rec;
};
class Vimg {
public:
    Vimg();   // after the message system is up (viotest::Engine)
    ~Vimg();
    std::vector<AiLink> Links();
    bool WaitCount(size_t n);

private:
    std::thread thread_;
};

}  // namespace viorequest

#endif  // VIO_REQUEST_SUPPORT_H
