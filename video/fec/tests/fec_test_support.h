// EC codec tests: a counting pool of 2048-byte buffers behind the codec's
// buffer functions, decoder and encoder channels over real memory blocks,
// RTP packet builders and the loss simulator (clip -> RTP payload module ->
// EC encoder -> drop table -> EC decoder).
#ifndef FEC_TEST_SUPPORT_H
#define FEC_TEST_SUPPORT_H

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vid_ec.h"

namespace fectest {

using Bytes = std::vector<u8>;

// 2048-byte buffers; every buffer the codec gets or is given comes from here.
class Pool {
public:
    explicit Pool(size_t n);
    ~Pool();
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;
    u8 *Get();                 // null when empty
    void Put(u8 *buf);         // a buffer not of this pool fails the test
    size_t Free() const { return free_.size(); }
    size_t Size() const { return all_.size(); }
    u8 *Give(const Bytes &data);  // a pool buffer holding data
    int failGets = 0;          // the next n gets fail
    std::set<int> failGetAt;   // gets (counted from 0) that fail
    int gets = 0;              // gets so far

private:
    std::vector<std::unique_ptr<u8[]>> all_;
    std::vector<u8 *> free_;
    std::set<u8 *> out_;
};

struct Sent {
    Bytes bytes;
    u32 flag;
};

// Memory blocks for a component's records, aligned as asked.
class Blocks {
public:
    void Make(TagVidEcMemRec *tab, u32 n);

private:
    std::vector<std::unique_ptr<u8[]>> raw_;
};

// One decoder channel; packets handed on are copied into `sent` and their
// buffers go back to the pool.
class DecChan {
public:
    DecChan(Pool &pool, tagEcDecInitParams p);
    ~DecChan();
    DecChan(const DecChan &) = delete;
    DecChan &operator=(const DecChan &) = delete;
    u32 Feed(const Bytes &rtp);
    tagEcDecStatus Status();
    void *h = nullptr;
    u32 initRc = 0;
    std::vector<Sent> sent;
    u32 returned = 0;
    Pool &pool;

private:
    Blocks blocks_;
    TagVidEcMemRec tab_[VID_EC_DEC_MEM_RECS]{};
};

class EncChan {
public:
    EncChan(Pool &pool, tagEcEncInitParams p);
    ~EncChan();
    EncChan(const EncChan &) = delete;
    EncChan &operator=(const EncChan &) = delete;
    u32 Feed(const Bytes &rtp, u32 refType = 5);
    void *h = nullptr;
    u32 initRc = 0;
    std::vector<Bytes> sent;
    u32 returned = 0;
    Pool &pool;

private:
    Blocks blocks_;
    TagVidEcMemRec tab_[VID_EC_ENC_MEM_RECS]{};
};

tagEcDecInitParams DecParams(u32 chn, u32 ptl, u32 open = 1);
tagEcEncInitParams EncParams(u32 chn, u32 ptl, u32 mode, u32 open = 1);

// An RTP packet (version 2, 12-byte header) around payload.
Bytes Rtp(u16 seq, u32 ts, bool marker, const Bytes &payload, u8 pt = 96);
u16 Seq(const Bytes &p);
u32 Ts(const Bytes &p);
bool Marker(const Bytes &p);
Bytes Payload(const Bytes &p);

// Loss simulator: packets of a clip packed by the RTP payload module (mode 4,
// 1200 bytes), through an EC encoder, a drop table and an EC decoder.
struct SimResult {
    std::vector<Bytes> packed;    // what the payload module made
    std::vector<Bytes> wire;      // what the encoder sent
    std::vector<Sent> out;        // what the decoder handed on
    std::vector<Bytes> unpacked;  // the payload module's unpack channel's packets from `out`
    size_t poolFree = 0, poolSize = 0;
};
// An x264 clip (--bframes 0) of testsrc2 at the size, as NAL units with
// their access-unit index.
struct ClipUnit {
    Bytes nal;
    size_t au;
};
std::vector<ClipUnit> MakeClipUnits(const std::string &size, double seconds, const std::string &bitrate = "2M");
// The same with the encoder's own arguments (after -c:v): libx264 or, with
// h265, ffmpeg's libx265.
std::vector<ClipUnit> MakeCodecClipUnits(const std::string &size, double seconds, bool h265,
                                         const std::vector<std::string> &codecArgs);
// An H.264 unit with nal_ref_idc only as reference or not: RS and STND
// give the group's last packet its mark back from the check header, and RS
// hands other packets' nal_ref_idc 2 on as 1.
Bytes RefOnly(Bytes nal, bool h265 = false);
// NAL units rebuilt from unpacked packets (whole units and the FU pieces
// that follow a rebuilt start).
std::vector<Bytes> NalUnits(const std::vector<Bytes> &unpacked, bool h265 = false);
// RFC 2190 RTP packets of an ffmpeg H.263 clip (testsrc2, CIF), sent by
// ffmpeg's RTP muxer to a loopback UDP socket and read back in order.
std::vector<Bytes> CaptureH263Rtp(double seconds);
// With NUVI_FEC_FUZZ_SEEDS set, writes <dir>/<target>/seed-<name> in the
// EC decoder fuzz targets' format: the settings byte, then each packet as a
// little-endian u16 length and its bytes, then a reset.
void WriteFuzzSeed(const std::string &target, const std::string &name, u8 settings, const std::vector<Bytes> &pkts);
// The clip's RTP packets from the payload module (H.264 mode 4, H.265 FU
// mode 8, or packMode when not 0; 1200 bytes), each frame's timestamp its
// index x 3000.
std::vector<Bytes> PackClip(const std::vector<ClipUnit> &clip, bool h265 = false, u32 packMode = 0);
// drop(i) says whether the i-th wire packet is lost.
// With h265 the clip is H.265, packed in H.265 FU mode 8 and unpacked as such.
SimResult RunLossSim(const std::vector<ClipUnit> &clip, tagEcEncInitParams enc, tagEcDecInitParams dec,
                     const std::function<bool(size_t)> &drop, bool h265 = false, u32 packMode = 0);

// Every packet of `in` through a new encoder channel; what it sent.
std::vector<Bytes> EncodeAll(const tagEcEncInitParams &p, const std::vector<Bytes> &in, Pool &pool);
// What a new decoder channel hands on of `wire` without the packets in
// `lost`, reset at the end.
std::vector<Sent> DecodeAll(const tagEcDecInitParams &p, const std::vector<Bytes> &wire, const std::set<size_t> &lost,
                            Pool &pool);

// Output mode 1 hands `wire` on byte for byte without the packets in
// `lost` (rebuilt on the way).
void ExpectForwardedAsSent(tagEcDecInitParams p, const std::vector<Bytes> &wire, const std::set<size_t> &lost,
                           Pool &pool, const char *name);

// One group of an XOR mode (STND, TND) on the wire: its data packets and
// its check packets by row (wire indexes) and its matrix.
struct WireGroup {
    std::vector<size_t> data;
    std::map<u32, size_t> checks;
    u32 mat = 0;
};
// Data positions a receiver can rebuild from the received rows.
using RecoverFn = std::function<std::set<u32>(u32 mat, u32 n, const std::set<u32> &lost, const std::set<u32> &held)>;
// A seeded drop table of `n` wire packets.
std::vector<bool> SeededDrops(size_t n, double rate, unsigned seed);
struct LossCount {
    size_t lost = 0, rebuilt = 0;
};
// Checks a lossy run against the lossless one `ref`: each data packet is
// handed on, numbered as without loss and with the lossless payload, exactly
// when it arrived or `recover` rebuilds it; its marker is compared too unless
// it is a group's last and the group lost all its checks (`lastMarkByCheck`).
// With `unseenChecksAsHoles` the check packets of a group none of whose
// checks arrived stay holes in the numbering from that group on: the
// receiver cannot tell them from lost data packets.
LossCount CheckLossRun(const std::vector<WireGroup> &groups, const std::vector<bool> &drop, const SimResult &ref,
                       const SimResult &run, const RecoverFn &recover, bool lastMarkByCheck,
                       bool unseenChecksAsHoles = false);

} // namespace fectest

#endif
