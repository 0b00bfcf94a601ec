// Fuzz target of the receive road from the server's stream write: packets
// written into engine streams with NAEStreamWrite go through the switch's
// forward record of the stream's slot, as MSG_RTP_DATA to the real slave
// control task AUDCTRL and on to the real decode task AUDDEC, whose site on
// the stream's channel takes them into its receive path. Both tasks run
// their loops on threads of their own in "AUDIO_MAIN"; a step waits for them
// where it asks for an output tick. The input is a run of steps, each a
// stream byte (low two bits: the A-law rtp stream of slot 1, the pcm rtp
// stream of slot 2 whose packets come in pieces, the rtcp stream of slot 1,
// or an entry never opened; bit 2: an output tick after the write), a 16-bit
// little-endian length and the bytes, in a buffer of their own size.
// The sites are made afresh for every input and deleted at its end; the
// streams and their forward records keep their state, as on the device.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "aud_dyn_library.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "auds_ctrl.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "fuzz_common.h"
#include "nae_ctrl.h"
#include "nae_stream.h"
#include "os_msg.h"

namespace {

constexpr u16 kSentinel = 3700;
constexpr u32 kSteps = 256;
constexpr u32 kAlawSlot = 1;
constexpr u32 kPcmSlot = 2;
constexpr u32 kPcmProtocol = 18;

// A task whose handler answers the test's sentinel and hands everything
// else to the real handler.
struct Task {
    const char *name;
    u32 (*handler)(TagMsgBlock *);
    std::mutex mutex;
    std::condition_variable seen;
    u64 sent = 0;
    u64 handled = 0;
};

Task g_ctrl{"AUDCTRL", AudCtrlMsgHandler, {}, {}, 0, 0};
Task g_dec{"AUDDEC", AudDecMsgHandler, {}, {}, 0, 0};

u32 Handle(Task &task, TagMsgBlock *block)
{
    AudioMsg msg{};
    if (AudioParseOsMsgBlockSafely(block, &msg) == 0 && msg.taskId == AUD_TASK_AUDTIMER &&
        msg.msgId == kSentinel) {
        std::lock_guard<std::mutex> lock(task.mutex);
        task.handled++;
        task.seen.notify_all();
        return 0;
    }
    return task.handler(block);
}
u32 CtrlHandler(TagMsgBlock *block)
{
    return Handle(g_ctrl, block);
}
u32 DecHandler(TagMsgBlock *block)
{
    return Handle(g_dec, block);
}

// Returns once the task has handled everything sent to it before.
void Sync(Task &task, u32 dst)
{
    AudioMsg msg{};
    msg.msgId = kSentinel;
    u64 want = 0;
    {
        std::lock_guard<std::mutex> lock(task.mutex);
        want = ++task.sent;
    }
    if (AudsTransferMsg(AUD_TASK_AUDTIMER, dst, &msg, 0) != 0) {
        std::fprintf(stderr, "sentinel to %s not sent\n", task.name);
        std::abort();
    }
    std::unique_lock<std::mutex> lock(task.mutex);
    if (!task.seen.wait_for(lock, std::chrono::seconds(10), [&] { return task.handled >= want; })) {
        std::fprintf(stderr, "%s did not answer\n", task.name);
        std::abort();
    }
}

// Everything written so far has reached the decode task and been handled.
void SyncRoad()
{
    Sync(g_ctrl, AUD_TASK_AUDCTRL);
    Sync(g_dec, AUD_TASK_AUDDEC);
}

void ToDec(u16 msgId, u64 p1, u64 p2, const std::vector<u8> *data = nullptr, u16 sub = 0)
{
    AudioMsg msg{};
    msg.msgId = msgId;
    msg.uwSubMsgID = sub;
    msg.sdwParam1 = data != nullptr ? reinterpret_cast<uintptr_t>(data->data()) : p1;
    msg.sdwParam2 = data != nullptr ? data->size() : p2;
    (void)AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDDEC, &msg, data != nullptr ? 1u : 0u);
}

void AddSite(u32 site, u32 protocol, u32 pt)
{
    AudDecParam p{};
    p.siteIndex = site;
    p.PTVal = pt;
    p.FecDecRtpPt = 120;
    p.redPT = 127;
    p.protocol = protocol;
    p.chnNum = 1;
    p.bitRate = 64;
    p.packTimeLen = 20.0f;
    p.enablePLC = 1;
    std::vector<u8> data(256, 0);
    std::memcpy(data.data(), &p, sizeof(p));
    ToDec(MSG_ADD_DECODER, 0, 0, &data, static_cast<u16>((256 - sizeof(p)) << 8));
    ToDec(MSG_DEC_HOLD, site, 0);
}

NAEStream *Open(u32 type, u32 slot, u32 protocol)
{
    NAEStream *stream = NAEStreamEntry(NAE_STREAM_RECEIVE, type, slot);
    NAEStreamAttr attr{};
    attr.type = type;
    attr.direction = NAE_STREAM_RECEIVE;
    attr.protocol = protocol;
    attr.sampleFreq = 8000;
    attr.channels = 1;
    NAEStreamInit(stream, &attr);
    stream->channel.store(slot);
    return stream;
}

void *g_streams[4];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (DynLibraryMgrCreate(AUD_FUZZ_LIB_DIR, "libnuvi_codec_g711.so") != DYN_LIB_OK || OsMsgInit(AUD_MSG_PROC_NAME) != 0 || AudsInitSysQue() != 0 || AudDecInit() != 0 ||
        OsMsgRegTask(g_ctrl.name, 0, CtrlHandler) != 0 || OsMsgRegTask(g_dec.name, 0, DecHandler) != 0) {
        std::abort();
    }
    for (Task *task : {&g_ctrl, &g_dec}) {
        std::thread([task] { (void)OsMsgTaskRoutineByName(task->name); }).detach();
    }
    g_streams[0] = Open(NAE_STREAM_RTP, kAlawSlot, 1);
    g_streams[1] = Open(NAE_STREAM_RTP, kPcmSlot, kPcmProtocol);
    g_streams[2] = Open(NAE_STREAM_RTCP, kAlawSlot, 0);
    g_streams[3] = NAEStreamEntry(NAE_STREAM_RECEIVE, NAE_STREAM_RTP, 5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    AddSite(kAlawSlot, 1, 8);
    AddSite(kPcmSlot, kPcmProtocol, 116);
    for (u32 step = 0; in.Left() > 0 && step < kSteps; step++) {
        const u8 pick = in.Byte();
        u32 length = in.Le16();
        if (length > in.Left()) {
            length = static_cast<u32>(in.Left());
        }
        std::vector<u8> bytes(in.Rest(), in.Rest() + length);
        in.Skip(length);
        (void)NAEStreamWrite(g_streams[pick & 3u], bytes.empty() ? nullptr : bytes.data(), length);
        if ((pick & 4u) != 0) {
            Sync(g_ctrl, AUD_TASK_AUDCTRL);
            AudioMsg tick{};
            tick.msgId = MSG_DEC_GET_DATA_TIMER;
            (void)AudsTransferMsg(AUD_TASK_AUDHALAO, AUD_TASK_AUDDEC, &tick, 0);
        }
    }
    SyncRoad();
    for (u32 site : {kAlawSlot, kPcmSlot}) {
        ToDec(MSG_DEL_DECODER, site, 0);
    }
    Sync(g_dec, AUD_TASK_AUDDEC);
    return 0;
}
