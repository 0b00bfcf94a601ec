// A test double of the network-resilience libraries with their call
// signatures (acm_nr_lib.h): a jitter buffer that keeps the packets it is
// given, in order, and decodes the oldest through the registered decode
// callback; an FEC encoder and decoder that release every packet and, per
// group of four, one XOR packet. Results can be set to fail.
#pragma once

#include <deque>
#include <vector>

#include "acm_nr_lib.h"

namespace nrdouble {

struct JitterBuffer {
    JbCreateParam created = {};
    void *decodeContext = nullptr;
    JbDecodeFn decode = nullptr;
    JbInitParam init = {};
    u32 initRate = 0xFFFFFFFFu;
    u32 initChannels = 0;
    std::deque<JbRtpPacket *> packets;
    i16 pcm[2 * 480] = {};
    bool destroyed = false;
};

struct Fec {
    bool encoder = false;
    FECDEC_ChannelRecord dec = {};
    FECENC_ChannelRecord enc = {};
    u32 status = 0;
    FECENC_Status encStatus = {0, 0};
    std::vector<u8> parity;
    u32 grouped = 0;
};

struct State {
    i32 memorySize = 4096;
    i32 createResult = 0;
    i32 initResult = 0;
    i32 addResult = 0;     // a non-zero result frees the packet, as the library does
    i32 statusResult = 0;
    i32 pcmResult = 0;
    i32 countResult = 0;
    i32 runResult = 0;
    u32 fecChannelLength = 512;
    bool fecCreateFails = false;
    i32 fecResult = 0;
    JitterBuffer *lastBuffer = nullptr;
    int liveBuffers = 0;
    const FECDEC_ChannelRecord *lastDecRecord = nullptr;
    FECDEC_ChannelRecord decRecord = {};
    FECENC_ChannelRecord encRecord = {};
    int liveFec = 0;
};

State &Double();
// Back to the defaults (nothing live is touched).
void Reset();

}  // namespace nrdouble
