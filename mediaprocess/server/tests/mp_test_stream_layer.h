// Recording stand-in of the stream layer for the server task's tests.
#ifndef MP_TEST_STREAM_LAYER_H
#define MP_TEST_STREAM_LAYER_H

#include <string>
#include <vector>

#include "nuvi_base.h"

namespace mp_test {

struct LayerState {
    bool running = true;
    u32 userId = 2;
    u32 lastUserType = 0xFFFFFFFF;
    bool iframeAllowed = true;
    u32 jitterMs = 0;
    int rtcpMoves = 0;
    int rtcpShift = 0;
    u8 sockOption = 0xFF;
    u16 portLow = 0;
    u16 portHigh = 0;
    u8 encryptEnable = 0xFF;
    u32 encryptStrmNo = 0xFFFFFFFF;
    u8 keyByteSeen = 0;
    // What the last VidConfigureParam was given.
    u32 vidStmno = 0;
    u32 vidProto = 0;
    u32 vidSsrc = 0;
    u32 vidJbms = 0;
    u32 vidAntiloss = 0xFFFFFFFF;
    u32 vidStreamType = 0xFFFFFFFF;
};

void LayerReset();
LayerState &Layer();
void SetResult(const std::string &name, u32 result);
std::vector<std::string> Calls();
size_t CallCount(const std::string &name);

}  // namespace mp_test

#endif  // MP_TEST_STREAM_LAYER_H
