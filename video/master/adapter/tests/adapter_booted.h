// The adapter's booted world: the engine on a thread with the switch
// (SWHV, SWHV_TIMER) and the routing tasks VLCM and VRMS, optionally stream
// processing's VSPC and VSPS (else a recording VSPC), and recording fakes for
// VCTL, VCODEC, VSPR, VDECSTM and VCAP. Main control is a fake, so the fixture runs its start
// steps for the adapter itself. The switch's send stream 96 can be routed
// to a shared-memory queue, the network side a test reads.
#ifndef ADAPTER_BOOTED_H
#define ADAPTER_BOOTED_H

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_base.h"
#include "jvqv_m_adapter.h"
#include "jvqv_m_later_parts.h"
#include "nuvi_testing.h"
#include "os_queue.h"

namespace adtest {

using Bytes = std::vector<u8>;

struct Got {
    JVQV_S_MESSAGE head{};
    u32 bufType = 0;
    Bytes payload;
};

// What the fake task took with that id, oldest first.
std::vector<Got> Of(const std::string &task, u16 id);
bool WaitCount(const std::string &task, u16 id, size_t n);

// An RTP packet of payload type 96 with that sequence number, payload bytes of fill.
Bytes Rtp(u16 seq, size_t payload, u8 fill = 0x33);
// The packet followed by stream processing's trailer {port, 0, 0xFFFFFFFF}.
Bytes WithTrailer(const Bytes &rtp, u32 port);

class FakeTask {
public:
    explicit FakeTask(const char *name);
    ~FakeTask();
    FakeTask(const FakeTask &) = delete;
    FakeTask &operator=(const FakeTask &) = delete;

private:
    std::string name_;
    std::thread loop_;
};

// In-use buffers of a buffer type's queue (types 2..4 are queues here).
u32 InUse(u32 type);

class Booted {
public:
    // fakeVio: VIO is a recording fake too.
    explicit Booted(bool withStreamProcessing = false, bool fakeVio = false);
    ~Booted();
    Booted(const Booted &) = delete;
    Booted &operator=(const Booted &) = delete;

    // Sends a message whose ulParam1 is a new buffer of that type holding payload (len its size, or lenOverride).
    u32 Send(u32 sender, u32 task, u16 id, u16 sub, const Bytes &payload, u32 type, u32 lenOverride = 0);
    u32 SendValue(u32 sender, u32 task, u16 id, u16 sub, u64 p1, u32 p2 = 0);
    // A packed packet of encoder port `port` from stream processing to VLCM.
    u32 SendLocal(const Bytes &rtp, u32 port);
    // Routes switch send stream 96 to a new shared-memory queue of n buffers (the network side).
    void RouteStream96(u32 buffers = 400);
    // Packets the network side has now (read and freed), oldest first.
    std::vector<Bytes> ReadNetwork();
    // Reads the network side until n packets came (bounded).
    bool WaitNetwork(std::vector<Bytes> &got, size_t n);
    // Takes every switch buffer of stream 96; Release gives them back.
    void HoldSwitchBuffers();
    void ReleaseSwitchBuffers(size_t n = SIZE_MAX);

    nuvi::testing::TempDir tmp;

private:
    std::vector<std::unique_ptr<FakeTask>> fakes_;
    std::thread engine_;
    u32 queue_ = 0;
    std::vector<void *> held_;
};

}  // namespace adtest

#endif  // ADAPTER_BOOTED_H
