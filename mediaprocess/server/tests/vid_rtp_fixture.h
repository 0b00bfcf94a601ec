// Shared by the video-recovery tests: H.264/H.265 video RTP packets (single
// NAL units, FU-A/FU fragments, STAP-A/AP aggregates, parameter sets, IDR
// and P slices) and the SEC3/SEC6 redundancy packets whose SEI tails
// describe their groups, built from a table of groups, losses and arrival
// orders; and a video receive stream of the real stream layer (a video
// channel on it, its RTP instance on a loopback transport) into whose
// receive jitter buffer the packets are sorted through the RTP stack's
// receive entry, as the transport hands them in.
//
// The stream lives in a child made by mppath::InPathChild. The jitter
// window is long (VidChannelConfig::jbMs), so a gap stays open for the
// whole test and nothing is flushed behind its back.
#ifndef VID_RTP_FIXTURE_H
#define VID_RTP_FIXTURE_H

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mp_server_test_support.h"
#include "mp_stream_path_fixture.h"
#include "rtp_recv.h"
#include "vid_channel.h"

namespace vidfix {

constexpr u8 kPt = mppath::kPt;
constexpr u32 kSsrc = 0x51C0FFEE;
constexpr u32 kTs = 90000;             // the RTP timestamp the tests' frames start from
constexpr u32 kNackCapacity = 512;     // the room of the NACK lists the tests ask for

// ---- packet bytes ----

enum class Codec : u32 { H264 = VID_PROTO_H264, H265 = VID_PROTO_H265 };

// What a data packet carries.
enum class Unit {
    PSlice,      // one P slice (H.264 type 1, H.265 TRAIL_R)
    IdrSlice,    // one IDR slice (H.264 type 5, H.265 IDR_W_RADL)
    Sps,         // H.264 SPS (7); H.265 SPS (33)
    Pps,         // H.264 PPS (8); H.265 PPS (34)
    Vps,         // H.265 VPS (32); on H.264 a P slice
    IdrFuStart,  // first fragment of an IDR slice (FU-A / FU)
    IdrFuMiddle, // a later fragment of an IDR slice
    StapSpsPps,  // STAP-A / AP holding SPS and PPS
    PlainSei,    // an SEI unit with payload type seiPt (no recovery tail)
};

// NAL unit type numbers of the two codecs.
u32 NalTypeOf(Codec codec, Unit unit);

// Emulation prevention over an RBSP: 0x03 after every two zero bytes that a
// byte <= 3 follows.
std::vector<u8> Escape(const std::vector<u8> &rbsp);

// An RTP packet: 12-byte header (version 2, no CSRC, no extension) and payload.
std::vector<u8> RtpPacket(u16 seq, u32 ts, bool marker, const std::vector<u8> &payload, u32 ssrc = kSsrc,
                          u8 pt = kPt);

// The payload of a data packet.
std::vector<u8> DataPayload(Codec codec, Unit unit, u32 seiPt = 5, u32 fill = 40);

// ---- groups ----

enum class Sec { Sec3, Sec6 };

// One protected group: pktNum data packets from firstSN on, then chkNum
// redundancy packets. The SEC6 fields go into SEC6 tails only.
struct Group {
    u16 firstSN = 0;
    u8 pktNum = 0;
    u8 chkNum = 0;
    u16 groupNum = 0;      // 12 bits
    u8 windowSize = 0;     // 4 bits
    u8 lastPktNum = 0;     // data packets of the previous group
    u8 lastChkNum = 0;     // redundancy packets of the previous group
    u8 unread = 0;         // the tail bytes the reader skips
    std::vector<u8> body;  // the redundancy bytes in front of the tail (default 16 x 0xA5)
    Unit firstUnit = Unit::PSlice;   // the group's first data packet
    Unit otherUnit = Unit::PSlice;   // its other data packets
};

// A group of pktNum data and chkNum redundancy packets from first on; G6
// with the SEC6 fields too.
Group G3(u16 first, u8 pktNum, u8 chkNum);
Group G6(u16 first, u8 pktNum, u8 chkNum, u16 groupNum, u8 windowSize, u8 lastPktNum, u8 lastChkNum);

// The SEI payload of redundancy packet index of group g: NAL header, SEI
// payload type (SEC3 172/173, SEC6 175/176), size, body, extension and the
// four closing bytes (pktNum at length - 2), escaped as the stream carries
// it. Empty when the escaped tail would not fit the reader's window.
std::vector<u8> RedundancyPayload(Codec codec, Sec sec, const Group &g, u8 index);

struct Packet {
    u16 seq = 0;
    bool redundancy = false;
    std::vector<u8> bytes;   // the whole RTP packet
};

// The group's packets in sequence order; the last data packet has the
// marker bit. ts is the RTP timestamp of the group's frame.
std::vector<Packet> GroupPackets(Codec codec, Sec sec, const Group &g, u32 ts);

// One data packet outside every group.
Packet DataPacket(Codec codec, u16 seq, Unit unit, bool marker, u32 ts);

// Consecutive P-slice frames of one packet each from first on (count packets).
std::vector<Packet> PlainRun(Codec codec, u16 first, u32 count, u32 ts);

// The packets that arrive: without the lost ones, in the given order of
// sequence numbers (all others follow in sequence order when order is
// empty or names only some).
std::vector<Packet> Arrivals(const std::vector<Packet> &all, const std::set<u16> &lost,
                             const std::vector<u16> &order = {});

// ---- the receive stream ----

struct VidChannelConfig {
    Codec codec = Codec::H264;
    u32 antiloss = VID_SEC_MODE_SEC3;   // as the server hands it over (2, 3, 5)
    u32 cache = RTP_CACHE_NACK;
    u32 jbMs = 20000;
};

// A video receive stream of user userId with its video channel initialised
// (its receive method, recover method and after-sort hook installed) and
// configured as cfg says. Every operation takes the stream lock.
class VidRecvStream {
public:
    VidRecvStream(u32 userId, u32 slot, VidChannelConfig cfg = {});
    ~VidRecvStream();
    VidRecvStream(const VidRecvStream &) = delete;
    VidRecvStream &operator=(const VidRecvStream &) = delete;

    bool ok() const { return ok_; }
    u32 strmNo() const { return stream_.strmNo; }
    u32 rtp() const { return stream_.rtp; }

    // Hands one packet to the RTP instance's receive entry: its result.
    u32 Sort(const std::vector<u8> &bytes);
    void Sort(const std::vector<Packet> &packets);
    // As Sort, under the stream's and the RTP instance's locks over all the
    // packets: the stack's tick sees none of them or all.
    void SortAtOnce(const std::vector<Packet> &packets);

    // Runs fn under the stream lock.
    void Locked(const std::function<void()> &fn);
    // The jitter buffer's packet of seq (valid under the stream lock), null when none.
    RTP_BUFFER *Held(u16 seq);
    // The side information of held packet seq; false when the packet or its information is missing.
    bool Info(u16 seq, VidRecvSecInfo *out);
    // Held packets in the jitter buffer's order, from its first on.
    std::vector<u16> HeldSeqs();
    // How often the RTP stack asked for missing seq (its recovery node's
    // request count); -1 when the jitter buffer has no node for it.
    int RequestCount(u16 seq);
    // The NACK list of the channel from the first held packet on, into
    // list of room capacity (VidRtpCreateNackList under the stream lock):
    // its result.
    u32 NackList(u32 *list, u32 capacity);

    // Everything the client's reads deliver now (StrmReadData until it
    // gives nothing): sequence numbers in delivery order.
    std::vector<u16> ReadAll();
    // Everything the recovery delivery hands out now
    // (VidGetSec3RecoveryPackage until it gives nothing, under the stream lock).
    std::vector<u16> DeliverAll();

private:
    mppath::PathStream stream_;
    bool ok_ = false;
};

}  // namespace vidfix

#endif  // VID_RTP_FIXTURE_H
