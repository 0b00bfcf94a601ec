// Fuzz target of the microphone-array byte channel. The first byte picks
// the form (even: records, odd: the stream):
//  - records: a microphone byte, then 384-byte pieces, each once a command
//    frame as it arrives (its own 384-byte buffer) for AudMicParseChnnlCmd
//    and once a transfer record for AudMicAckDriver; a frame is accepted
//    only with its header, its XOR and a command flag with bit 0 set, and
//    the command named is one that has a flag;
//  - stream: a setting byte (bit 0: the terminal adaptation record comes
//    from the next 56 bytes, else a fitting one is used), then steps, each
//    a kind byte and 384 bytes: a command frame written into one
//    microphone's lane of a capture buffer of exactly 46080 bytes and
//    taken by the receive side, or a transfer command posted as AUDCTRL's
//    message; after each step the send side writes one playback buffer of
//    exactly 46080 bytes. Nothing is read or written outside the buffers,
//    and at the end every command node is back in its pool.
#include <cstring>
#include <vector>

#include "acm_queue.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "auds_aitask_info.h"
#include "auds_mic_array.h"
#include "auds_queue.h"
#include "fuzz_common.h"

namespace {

constexpr u32 kFrame = AUD_MIC_FRAME_LEN;
constexpr u32 kCmdQueues[AUDIO_E_MIC_ARRAY_ID_BUTT] = {Q_MIC_ARRAY1_CMD_F, Q_MIC_ARRAY2_CMD_F, Q_MIC_ARRAY3_CMD_F};
// Flag bytes of the commands that have one.
constexpr int kFlagOf[AUD_MIC_CMD_BUTT] = {-1, 8, 13, 66, -1, -1, 69, 13};
u32 g_poolNodes = 0;

u32 AdapterCmd(u32 command, void *argument)
{
    (void)command;
    (void)argument;
    return AUD_AI_HAL_OK;
}

u32 PoolFree()
{
    u32 err = 0;
    return AcmQueGetQNodeNum(AudsQueHandlePtr(), Q_DATA_1K_E, &err);
}

u8 Xor(const u8 *frame)
{
    u8 x = 0;
    for (u32 i = 0; i < AUD_MIC_FRAME_XOR_POS; i++) {
        x ^= frame[i];
    }
    return x;
}

void Records(nuvi::fuzz::Input &in)
{
    const u32 micId = in.Byte() % AUDIO_E_MIC_ARRAY_ID_BUTT;
    while (in.Left() >= kFrame) {
        std::vector<u8> frame(in.Rest(), in.Rest() + kFrame);
        in.Skip(kFrame);
        u32 cmdId = 0xFFFFFFFFu;
        const u32 ret = AudMicParseChnnlCmd(micId, frame.data(), &cmdId);
        if (ret == AUD_MIC_OK) {
            if (cmdId >= AUD_MIC_CMD_BUTT || kFlagOf[cmdId] < 0 || (frame[kFlagOf[cmdId]] & 1u) == 0 ||
                Xor(frame.data()) != frame[AUD_MIC_FRAME_XOR_POS]) {
                __builtin_trap();
            }
            for (u32 i = 0; i < AUD_MIC_FRAME_HEAD_LEN; i++) {
                if (frame[i] != AUD_MIC_FRAME_HEAD) {
                    __builtin_trap();
                }
            }
        } else if (ret != AUD_MIC_ERR_HEADER && ret != AUD_MIC_ERR_XOR && ret != AUD_MIC_ERR_NO_FIELD) {
            __builtin_trap();
        }
        AudMicTrsCmd ack;
        std::memcpy(&ack, frame.data(), sizeof(ack));
        const u32 acked = AudMicAckDriver(&ack);
        if (ack.micId >= AUDIO_E_MIC_ARRAY_ID_BUTT && acked != AUD_MIC_ERR_MIC_ID) {
            __builtin_trap();
        }
    }
}

// A record whose positions fit the buffers: stride 16, lane 3, slots 0..2,
// the link bits in byte 1 and the key bit in byte 2 of the first slot word.
AudMicTermAdptCtrl FittingRecord()
{
    AudMicTermAdptCtrl rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.bArrayEnable = 1;
    rec.ulMicNum = AUDIO_E_MIC_ARRAY_ID_BUTT;
    rec.ulAiSampleStride = 16;
    rec.ulAoSampleStride = 16;
    rec.ulByteLane = 3;
    for (u32 m = 0; m < AUDIO_E_MIC_ARRAY_ID_BUTT; m++) {
        rec.slot[m].upSlot = m;
        rec.slot[m].downSlot = m;
        rec.linkBits[m][0] = 1;
        rec.linkBits[m][1] = 0;
        rec.linkBits[m][2] = 3;
    }
    rec.keyBit[0] = 2;
    rec.keyBit[1] = 0;
    rec.keyBit[2] = 1;
    return rec;
}

// Writes a frame into microphone m's lane and marks every microphone linked.
void WriteFrame(const AudMicTermAdptCtrl &rec, u32 m, const u8 *frame, std::vector<u8> *buf)
{
    for (u32 i = 0; i < kFrame; i++) {
        (*buf)[(static_cast<size_t>(i) * rec.ulAiSampleStride + rec.slot[m].upSlot) * 4u + rec.ulByteLane] = frame[i];
    }
    for (u32 k = 0; k < AUDIO_E_MIC_ARRAY_ID_BUTT && k < rec.ulMicNum; k++) {
        const u8 *bits = rec.linkBits[k];
        u8 &byte = (*buf)[rec.slot[k].upSlot * 4u + bits[0]];
        byte = static_cast<u8>((byte & ~(bits[2] << bits[1])) | (((k + 1) & bits[2]) << bits[1]));
    }
}

void PostAsAudctrl(const u8 *cmd)
{
    std::vector<u8> data(cmd, cmd + sizeof(AudMicTrsCmd));
    TagMsgBlock block = AudMsgBlockOf(AudMsgOf(AUD_TASK_AUDCTRL, MSG_MIC_ARRAY_POST_CMD, 0, 0, &data), true);
    AudioMsg parsed = {};
    if (AudioParseOsMsgBlock(&block, &parsed) == 0) {
        AudMic_HandleAudmCmdMsg(&parsed);
    }
}

void Stream(nuvi::fuzz::Input &in)
{
    const u8 setting = in.Byte();
    AudMicTermAdptCtrl rec = FittingRecord();
    if ((setting & 1u) != 0) {
        std::memset(&rec, 0, sizeof(rec));
        const size_t n = in.Left() < sizeof(rec) ? in.Left() : sizeof(rec);
        std::memcpy(&rec, in.Rest(), n);
        in.Skip(n);
    }
    if (AudMicInit() != AUD_MIC_OK) {
        __builtin_trap();
    }
    *AudGetMicCtrlPtr() = rec;
    // A record whose positions leave the buffers must be refused: ASan
    // tells when one is taken.
    const u32 adapted = AudMic_AdaptTermInit();
    std::vector<u8> capture(AUD_MIC_AI_BUF_BYTES, 0);
    std::vector<u8> playback(AUD_MIC_AO_BUF_BYTES, 0);
    while (in.Left() > kFrame) {
        const u8 kind = in.Byte();
        const u8 *piece = in.Rest();
        in.Skip(kFrame);
        if ((kind & 0x80u) != 0) {
            PostAsAudctrl(piece);
        } else if (adapted == AUD_MIC_OK && rec.ulMicNum > 0) {
            const u32 mics = rec.ulMicNum < AUDIO_E_MIC_ARRAY_ID_BUTT ? rec.ulMicNum : AUDIO_E_MIC_ARRAY_ID_BUTT;
            WriteFrame(rec, kind % mics, piece, &capture);
        }
        (void)AudMicRcvCmdFromAllMic(capture.data(), nullptr);
        (void)AudMicSendCmd2AllMic(playback.data());
    }
    for (u32 q : kCmdQueues) {
        (void)AcmClearQueNodeEx(AudsQueHandlePtr(), q, __FILE__, __LINE__);
    }
    if (PoolFree() != g_poolNodes) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (AudsInitSysQue() != 0) {
        __builtin_trap();
    }
    g_poolNodes = PoolFree();
    const AudAiHalCmdFn adapter = AdapterCmd;
    __atomic_store_n(&g_stAIProInfo.aiAdaptCMDControlFunc, adapter, __ATOMIC_RELEASE);
    // Few frames to be in step, so that inputs reach the acknowledgements.
    AudMicSetUpNeedSyncFrame(2);
    AudMicSetDownNeedSyncFrame(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    nuvi::fuzz::Input in(data, size);
    if ((in.Byte() & 1u) == 0) {
        Records(in);
    } else {
        Stream(in);
    }
    return 0;
}
