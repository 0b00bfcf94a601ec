// Switch tests: the pools made once per process, and the data channels
// created and registered at the adapter stand-in once.
#ifndef SWHV_TEST_SUPPORT_H
#define SWHV_TEST_SUPPORT_H

#include <vector>

#include "os_msg.h"

#include "swhv.h"

namespace swtest {

// The six pools, the channel tables and the data channels, made once.
void InitSwitchOnce();
// Takes every buffer but keep out of the pool; give them back with Refill.
std::vector<void *> DrainPool(u64 pool, u32 keep);
void Refill(u64 pool, std::vector<void *> &bufs);
// A remote (0..44) or local (45..56) channel marked used with the given band, bound.
u32 BindRemote(u32 chan, u32 band);
u32 BindLocal(u32 chan, u32 band);
// Main control's add-route record: remote or local, send (1) or receive (0), H.264.
SWHV_ADD_ROUTER Route(u8 isLocOrRem, u8 dir, u8 strm, u16 band, u32 handle = 0);
// Unmarks and unbinds a channel the test bound.
void Unbind(u32 chan);

// A message to the switch's handler as its sender sends it.
int Deal(u32 sender, u16 id, u16 sub, u64 p1, u32 p2);
// An add-route message of main control: the record in an engine buffer of type 1.
int AddRoute(const SWHV_ADD_ROUTER &r, u32 len = sizeof(SWHV_ADD_ROUTER));
// A delete-route message of main control for one side of a stream's channel.
int DelRoute(u8 strm, u8 isLocOrRem, u8 dir);

// The real EC encoder in RS mode (10 data, 4 checks per group) over
// 2048-byte buffers of its own: what it sends is kept in wire.
class RsEncoder {
public:
    RsEncoder();
    ~RsEncoder();
    RsEncoder(const RsEncoder &) = delete;
    RsEncoder &operator=(const RsEncoder &) = delete;
    void Feed(const std::vector<u8> &rtp);
    std::vector<std::vector<u8>> wire;

private:
    static u32 Get(u32, u8 **buf, u32 *size);
    static u32 Snd(u32, u8 *rtp, u32 len);
    static RsEncoder *self_;
    std::vector<std::vector<u8>> store_;
    std::vector<u8 *> free_;
    std::vector<std::vector<u8>> mem_;
    TagVidEcMemRec tab_[VID_EC_ENC_MEM_RECS]{};
    void *h_ = nullptr;
};
// Three frames of ten 313-byte H.264 slices (the first an SPS), timestamps 1..3.
std::vector<std::vector<u8>> RsSourcePackets();

// One shared-memory queue (os/queue) of n buffers of the smallest class holding 2048 bytes, attached for "VIDEO".
class ShmQueue {
public:
    explicit ShmQueue(u32 n);
    ~ShmQueue();
    ShmQueue(const ShmQueue &) = delete;
    ShmQueue &operator=(const ShmQueue &) = delete;
    // A buffer of the queue holding pkt, written to its ring.
    void Put(const std::vector<u8> &pkt);
    // Buffers the pool can hand out now (taken and given back).
    u32 FreeCount() const;
    u32 id = 0;
};

// What a recording task (VRMS, VMOUSE) was sent: the message's ids and the
// bytes behind P1, whose engine buffer it gives back.
struct Recorded {
    u16 id;
    u16 sub;
    std::vector<u8> data;
};
u32 RecordMessage(TagMsgBlock *block);
std::vector<Recorded> TakeRecorded();
size_t RecordedCount();

}  // namespace swtest

#endif  // SWHV_TEST_SUPPORT_H
