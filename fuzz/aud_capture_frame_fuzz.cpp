// Fuzz target of the capture path's upstream inputs: frames as the HAL-in
// library hands them to AIAdaptPutFrame, and nodes as the playback side
// leaves them in the projection mix's inport queues. The input is a run of
// steps, each a kind byte:
//  even: a HAL frame: input id, frame code, rate index, channel count and
//     bytes per sample as raw bytes (out-of-range values included), a flag
//     byte (bit 0: the input's capture switch on, bit 1: drive), then the
//     samples: as many planes of 3072 bytes as the frame has channels (one
//     at least), exactly that large, filled from the input. A frame out of
//     range is refused with 0xF104; an accepted one leaves whole work
//     frames of its channel count in the input's capture queue;
//  odd: an upstream node: a pool pick, an inport queue pick, channel count
//     and rate word bytes, a 16-bit sample count, an upstream port byte and
//     16-bit sample values filling the node; then one auxiliary frame is
//     made: whatever it posts is one 384-sample mono node.
// After every input each queue is drained and every pool is whole again.
#include <cstring>
#include <vector>

#include "acm_queue.h"
#include "auds_aitask_info.h"
#include "auds_android.h"
#include "auds_queue.h"
#include "fuzz_common.h"

namespace {

constexpr u32 kPlaneBytes = AUD_AI_HAL_PLANE_STRIDE * 2;
const u32 kPools[] = {Q_RAW_DATA_8MS_E, Q_RAW_DATA_10MS_E, Q_DATA_1K_E};
const u32 kInports[] = {Q_ANDROID_RECORD_MIC_F, Q_ANDROID_RECORD_REFDATA_F, Q_MIC_ARRAY3_CMD_F, Q_AI_MIC1_F};
u32 g_poolNodes[sizeof(kPools) / sizeof(kPools[0])];

u32 Waiting(u32 queue)
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err);
}

// Takes every node of a queue; each must be a work frame of chn planes of
// samples (anything when chn is ~0u).
void Drain(u32 queue, u32 chn, u32 samples)
{
    for (;;) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), queue, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return;
        }
        if (chn != ~0u && (node->channelNum != chn || node->samplesPerChannel != samples)) {
            __builtin_trap();
        }
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
    }
}

void Frame(nuvi::fuzz::Input &in)
{
    AudAiPutFrameInfo frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.inputType = in.Byte();
    frame.frameLen = in.Byte();
    frame.sampleRate = in.Byte();
    frame.channel = in.Byte();
    frame.bitPerSample = in.Byte();
    const u8 flags = in.Byte();
    frame.drive = (flags >> 1) & 1u;
    const size_t planes = frame.channel > 0 && frame.channel < 8 ? frame.channel : 1;
    std::vector<u8> samples(planes * kPlaneBytes, 0);
    const size_t n = in.Left() < samples.size() ? in.Left() : samples.size();
    std::memcpy(samples.data(), in.Rest(), n);
    in.Skip(n);
    frame.data = samples.data();
    const bool inRange = frame.inputType <= AUD_AI_INPUT_ID_MAX && frame.frameLen < 3 && frame.sampleRate < 8 &&
                         frame.channel < 8 && frame.bitPerSample < 6;
    if (frame.inputType <= AUD_AI_INPUT_ID_MAX) {
        (void)AIAdaptAIMapConctrl(frame.inputType, 0, (flags & 1u) != 0 ? 1 : 0);
    }
    const u32 ret = AIAdaptPutFrame(&frame);
    if (!inRange) {
        if (ret != AUD_AI_HAL_RANGE) {
            __builtin_trap();
        }
        return;
    }
    if (ret != AUD_AI_HAL_OK && ret != AUD_AI_HAL_FAIL && ret != AUD_AI_HAL_RANGE && ret != AUD_AI_HAL_FAILED) {
        __builtin_trap();
    }
    const u32 queue = g_aiInputMapInfo[frame.inputType].capQue;
    if (queue != AUD_AI_NO_QUE) {
        Drain(queue, frame.channel, AUD_AI_WORK_SAMPLES);
    }
}

void Upstream(nuvi::fuzz::Input &in)
{
    const u32 pool = kPools[in.Byte() % (sizeof(kPools) / sizeof(kPools[0]))];
    const u32 queue = kInports[in.Byte() % (sizeof(kInports) / sizeof(kInports[0]))];
    const u32 chn = in.Byte();
    const u32 rateWord = in.Byte();
    u32 samples = in.Byte();
    samples |= static_cast<u32>(in.Byte()) << 8;
    const u32 port = in.Byte() % (AUD_ANDROID_PORT_NUM + 1);
    u32 err = 0;
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), pool, &err, __FILE__, __LINE__);
    if (node != nullptr) {
        u8 *payload = reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE;
        const size_t capacity = node->stride - ACM_QUE_HEADER_SIZE;
        const size_t n = in.Left() < capacity ? in.Left() : capacity;
        std::memcpy(payload, in.Rest(), n);
        in.Skip(n);
        node->channelNum = chn;
        node->samplesPerChannel = samples;
        node->frameWord[0] = rateWord;
        if (AcmQuePostEx(AudsQueHandlePtr(), node, queue) != 0) {
            (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        }
    }
    __atomic_store_n(&g_stAIProInfo.upStreamPort, port, __ATOMIC_RELEASE);
    g_stAIProInfo.primHalRecordStatue = 1;
    AudAISendAuxstreamToAndroid();
    Drain(Q_ANDROID_RECORD_AUX_F, 1, AUD_AI_WORK_SAMPLES);
    // What the mix left (an inport may also be an input's capture queue).
    for (u32 q : kInports) {
        Drain(q, ~0u, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (AudsInitSysQue() != 0 || AudAIInit() != 0) {
        __builtin_trap();
    }
    for (u32 q : kInports) {
        (void)AudAndroidOutSwitchInport(q, 1);
    }
    for (size_t i = 0; i < sizeof(kPools) / sizeof(kPools[0]); i++) {
        g_poolNodes[i] = Waiting(kPools[i]);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    while (in.Left() > 0) {
        if ((in.Byte() & 1u) == 0) {
            Frame(in);
        } else {
            Upstream(in);
        }
    }
    for (const AudAIInputMapInfo &entry : g_aiInputMapInfo) {
        if (entry.capQue != AUD_AI_NO_QUE) {
            Drain(entry.capQue, ~0u, 0);
        }
    }
    for (u32 q : kInports) {
        Drain(q, ~0u, 0);
    }
    Drain(Q_ANDROID_RECORD_AUX_F, ~0u, 0);
    for (size_t i = 0; i < sizeof(kPools) / sizeof(kPools[0]); i++) {
        if (Waiting(kPools[i]) != g_poolNodes[i]) {
            __builtin_trap();
        }
    }
    return 0;
}
