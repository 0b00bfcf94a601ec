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
