// The three stream-processing tasks booted with the engine on a thread, with
// recording fakes for VCODEC and VCTL and for the local-stream task VLCM
// behind its start-up row. Each test runs it in a child process.
#ifndef STMPROC_BOOTED_H
#define STMPROC_BOOTED_H

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jvqv_stmproc.h"
#include "stmproc_test_support.h"

namespace sptest {

// One message a fake task received.
struct Got {
    JVQV_S_MESSAGE head{};
    u32 bufType = 0;
    Bytes payload;  // the buffer parameter 1 named, when it carried one
};

// What task has received with id so far.
std::vector<Got> Of(const std::string &task, u16 id);
// Waits (bounded) until task has received n messages with id.
bool WaitCount(const std::string &task, u16 id, size_t n);
// How many of them carried p1 as parameter 1.
size_t CountWithParam1(const std::string &task, u16 id, u64 p1);
// rtp with its trailer for decNo to VSPR as 0x6014, as the remote-stream task posts it; claimed overrides the length.
u32 PostRecvRtp(const Bytes &rtp, u32 decNo, u32 claimed = 0);

class FakeTask {
public:
    explicit FakeTask(const char *name);
    ~FakeTask();

private:
    std::string name_;
    std::thread loop_;
};

class Booted {
public:
    // withVcap: the engine's capture task runs too.
    explicit Booted(bool withVcap = false);
    ~Booted();
    // A message from sender to task with a copy of payload in a buffer of type.
    u32 Send(u32 sender, u32 task, u16 id, const void *payload, u32 len, u32 type, u16 sub = 0);
    // A value message (no buffer) with parameter 1 p1.
    u32 SendValue(u32 sender, u32 task, u16 id, u64 p1, u16 sub = 0);
    // VSPC has taken everything sent to it before: a forward to the codec behind it arrived.
    bool SyncVspc();
    // VSPR has taken everything sent to it before: the I-frame report of decoder decNo, which has
    // a channel and gets no other report, reached VCTL.
    bool SyncVspr(u32 decNo);
    tagJVQV_STMPROC_ENC_CONFIG_S Config(u32 encNo);
    tagJVQV_STMPROC_DEC_CONFIG_S DecConfig(u32 decNo, u32 proto = RFC3984_PROTO_H264);
    nuvi::testing::TempDir tmp;
    std::unique_ptr<FakeTask> codec, ctl, vlcm;
    std::thread engine;

private:
    size_t syncs_ = 0;
    size_t vsprSyncs_ = 0;
};

// VDECSTM keeping every decoded-stream frame: its head's time stamp (4 bytes)
// and the data behind the head; the frame buffer goes back to its pool.
class FrameSink {
public:
    FrameSink();
    ~FrameSink();
    FrameSink(const FrameSink &) = delete;
    FrameSink &operator=(const FrameSink &) = delete;

private:
    std::thread loop_;
};
// The frames the sink kept since the last call.
std::vector<Bytes> TakeFrames();
// An Annex B frame with every unit's nal_ref_idc only as reference or not
// (RS hands a non-zero nal_ref_idc on as another non-zero one).
Bytes RefOnlyFrame(Bytes f);

// frames access units of synthetic H.264: an SPS, a PPS and a 12000-byte IDR
// slice every 30, 2500 to 2722-byte P slices between.
std::vector<Unit> SyntheticFrames(size_t frames);
// Returns once VLCM has recorded everything sent to it before the call.
void DrainVlcm(Booted &e);
// Every access unit of units as one 0x6020 record into each encoder of encs
// (time stamp: tsBase plus 3000 per unit index), the next once VSPS has taken
// the last (its frame buffers are all free again) and, with waitVlcm, VLCM
// has recorded its packets: VLCM's queue holds 1024 messages, and a send to a
// full queue fails, so on a loaded machine a recorder that fell behind would
// lose the packets of later frames.
void FeedFrames(Booted &e, const std::vector<Unit> &units, const std::vector<u32> &encs, u32 tsBase = 0,
                bool waitVlcm = false);

}  // namespace sptest

#endif  // STMPROC_BOOTED_H
