// The switch side of the RTP channel module test, behind plain types: the
// module's test world and the engine's own headers name the engine message
// differently, so no file includes both.
#ifndef SWHV_RTP_SWITCH_H
#define SWHV_RTP_SWITCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace swrtp {

// The switch's pools and tables, task SWHV and a recording VRMS on the
// message system, which the test world started.
bool StartSwitch();
// The module's 40-byte callback set, given to the switch as main control does.
bool SetCallbacks(const void *set, size_t len);
// Main control's add-route message (remote or local, send 1 or receive 0).
bool PostRoute(uint8_t isLocOrRem, uint8_t dir, uint8_t strm, uint32_t queue);
// VLCM's packet report: packet in a video-to-switch buffer, taken when the
// switch has given one back (bounded wait).
bool PostPacket(uint8_t strm, const std::vector<uint8_t> &packet);
// One tick of SWHV_TIMER.
bool PostTick();
// Waits (bounded) until the switch task has handled n messages in all.
uint64_t Handled();
bool WaitHandled(uint64_t n);
uint32_t ShareQueue(uint8_t strm);

// The RS-protected test stream: its source packets and what the real EC
// encoder sends for them (data and check packets).
std::vector<std::vector<uint8_t>> RsSource();
std::vector<std::vector<uint8_t>> RsWire(const std::vector<std::vector<uint8_t>> &source);
// Makes the remote receive channel of srcStrm a FEC source and the source of
// the remote send channel of dstStrm (its I-frame wait starting).
bool BindFecSource(uint8_t srcStrm, uint8_t dstStrm);
// One packet released by the source's restore decoder, in a buffer of the
// switch's FEC packet pool.
bool ReleaseFromSource(uint8_t srcStrm, const std::vector<uint8_t> &packet);

struct QueueCounts {
    uint32_t allocCnt, freeCnt, writeCnt, queFreeBuffCnt;
};
bool Counts(uint8_t strm, QueueCounts &out);

struct Received {
    uint16_t id;
    uint16_t sub;
    std::vector<uint8_t> data;
};
std::vector<Received> TakeReceived();
size_t ReceivedCount();
uint16_t ToVrmsId();

// An address member of a channel's JSON: key, 127.0.0.1 and port.
inline std::string Address(const char *key, uint16_t port)
{
    return std::string("\"") + key + "\":{\"addressStr\":\"127.0.0.1\",\"port\":" + std::to_string(port) + "}";
}

// A clear video channel of user context 0 from local to remote.
inline std::string ChannelJson(uint16_t local, uint16_t remote)
{
    return "{\"userContextId\":0,\"payload\":96,\"sample\":90000,\"maxLineBandwidth\":8000,"
           "\"maxChannelBandwidth\":4000,\"maxSessionBandwidth\":4000," +
           Address("localRtp", local) + "," + Address("localRtcp", static_cast<uint16_t>(local + 1)) + "," +
           Address("remoteRtp", remote) + "," + Address("remoteRtcp", static_cast<uint16_t>(remote + 1)) + "}";
}

}  // namespace swrtp

#endif  // SWHV_RTP_SWITCH_H
