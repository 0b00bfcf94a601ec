// What the jitter buffer's tests share: the process-wide hooks (a test
// clock, a packet allocator that catches double and foreign frees, a log
// that keeps its lines), a buffer in its own memory with an L16 decoder,
// and a scripted schedule of packets played tick by tick.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jb_internal.h"

namespace jbtest {

// The buffer's clock, in ms, the calling thread's own (the buffers of two
// threads keep their own time); tests move it.
extern thread_local u32 g_nowMs;
// Packets made and not yet freed; frees of unknown packets.
size_t LivePackets();
size_t BadFrees();
// Log lines since the last call, and whether one contains text.
std::vector<std::string> TakeLog();
bool LogHas(const std::vector<std::string> &log, const std::string &text);

// An RTP packet record for the buffer with bytes: 12-byte header, then
// the payload. Arrival: g_nowMs.
JbRtpPacket *MakePacket(u8 pt, u16 sn, u32 ts, u32 ssrc, const std::vector<u8> &payload);
// L16 payload: channel-interleaved big-endian samples of one value.
std::vector<u8> L16Payload(u32 samplesPerChannel, u16 channels, i16 value);

// What the L16 decoder saw, one entry per call: the decoded packet's
// sequence number, or -1 for a concealment.
struct Decoder {
    u16 channels = 1;
    u32 concealLen = 320;  // samples per concealment call
    u32 frameType = 1;
    bool fail = false;
    u32 forceOutLen = 0;   // non-zero: report this output length
    std::vector<i32> calls;
};
u32 L16Decode(void *context, JbDecParam *param);

class Buffer {
public:
    Buffer();
    ~Buffer();
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    JbInstance *jb() const { return jb_; }
    i32 Init(u32 rate, u16 channels, u32 initDepth = 100, u32 mode = AJB_ADAPTIVE_MODE, u32 maxDelay = 4000,
             u32 plc = JVQ_JB_PLC_DECODER);
    Decoder decoder;
    JbRunParams Run() const;

private:
    std::vector<unsigned char> memory_;
    JbInstance *jb_ = nullptr;
};

// One packet of a schedule: sent (tick of arrival, 10 ms each), sequence
// number and timestamp, SSRC.
struct Arrival {
    u32 tick;
    u16 sn;
    u32 ts;
    u32 ssrc;
};

struct PlayResult {
    std::vector<i32> addResults;     // per arrival
    u32 ticks = 0;
    u32 shortBlocks = 0;             // GetPcmData lengths other than 10 ms
    u32 silentTicks = 0;             // ticks handed the silence block
    std::vector<i32> checkResults;   // non-zero CheckBufStatus results
};

// Plays the schedule (in list order for equal ticks) for ticks ticks:
// add what arrives, check, take. onTick runs after each take.
PlayResult Play(Buffer &b, const std::vector<Arrival> &schedule, u32 ticks, u16 samplesPerPacket,
                const std::function<void(u32 tick, const i16 *pcm, u16 len)> &onTick = nullptr);

}  // namespace jbtest
