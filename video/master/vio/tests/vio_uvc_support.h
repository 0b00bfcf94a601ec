// UVC stream tests: a recording codec task ("VCODEC", task 6) that keeps
// what the VIO task sends it, with a copy of each parameter record, and
// builders of the client's UVC parameters.
#ifndef VIO_UVC_SUPPORT_H
#define VIO_UVC_SUPPORT_H

#include <mutex>
#include <thread>
#include <vector>

#include "vio_test_support.h"  // brings jvqv_test_support.h, which has no guard around all of it
#include "vio_logic_uvc.h"

namespace viotest {

struct CodecGot {
    jvqvtest::Got got;
    bool hasRecord;
    VIO_S_UVC_PARAM record;  // the buffer's copy, for 0x2055 and 0x2056
};

// The codec task of the engine on the test's side; starts after the
// engine's message system and stops before it.
class CodecTask {
public:
    CodecTask();
    ~CodecTask();
    std::vector<CodecGot> All();
    std::vector<CodecGot> Of(u16 msgId);
    size_t Count(u16 msgId);
    // Waits (bounded) until n messages with that id arrived.
    bool WaitCount(u16 msgId, size_t n);
    // Waits (bounded) until n messages of any id arrived.
    bool WaitTotal(size_t n);

private:
    static u32 Handler(TagMsgBlock *block);
    std::thread thread_;
};

// 64 bytes of the client's UVC parameters: H.264 from inEng at w x h.
VioUvcNorthParam UvcParam(u32 inEng, u32 w, u32 h, u32 fps, u32 bitrate = 4000);

}  // namespace viotest

#endif  // VIO_UVC_SUPPORT_H
