// Fuzz target of the switch's forward records and the messages of its task
// AUDSWH. The input is a run of steps, each a kind byte:
//  0: a packet straight into AudmSwhForwardStreamData: type, direction and
//     channel bytes (out-of-range ones included), a flag byte (bit 0: PCM
//     pieces, bit 1: the target refuses), a 16-bit little-endian length and
//     the packet, in a buffer of its own size; what the target is handed
//     is the packet itself, or for PCM pieces a gathered packet inside the
//     record's buffer, never longer than the buffer;
//  1: an OS message block to AudSwhMsgHandler: a sender pick (AUDAM, MSC,
//     MCMSG, AUDDEC, AUDMCTRL, API or another task), a message-id pick
//     (stream, RTCP, report, start, stop or any), a 16-bit sub id (its high
//     byte the sender's padding), a flag byte (bit 0: a sender of this
//     process, bit 1: data), then two 32-bit parameters or a 16-bit length
//     and the data in a buffer of its own size;
//  2: a record reset: type, direction and channel bytes.
// Records keep their state from input to input, as on the device; after
// each input a reset record hands on a whole packet again.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "audm_swhtask.h"
#include "fuzz_common.h"
#include "os_msg.h"

namespace {

struct Handed {
    bool called;
    const void *data;
    u32 length;
};
Handed g_handed;
u32 g_refuse = 0;

u32 Target(u32 channel, const void *data, u32 length)
{
    (void)channel;
    g_handed = {true, data, length};
    if (length > 0) {
        volatile u8 first = static_cast<const u8 *>(data)[0];
        volatile u8 last = static_cast<const u8 *>(data)[length - 1];
        (void)first;
        (void)last;
    }
    return g_refuse;
}

std::vector<u8> Bytes(nuvi::fuzz::Input &in, u32 length)
{
    if (length > in.Left()) {
        length = static_cast<u32>(in.Left());
    }
    std::vector<u8> bytes(in.Rest(), in.Rest() + length);
    in.Skip(length);
    return bytes;
}

void Forward(nuvi::fuzz::Input &in)
{
    const u32 type = in.Byte();
    const u32 direction = in.Byte();
    const u32 channel = in.Byte();
    const u8 flags = in.Byte();
    std::vector<u8> packet = Bytes(in, in.Le16());
    const u32 pcm = flags & 1u;
    g_refuse = (flags >> 1) & 1u;
    g_handed = {false, nullptr, 0};
    AudSwhForwardRecord *record = AudSwhGetStreamForwardRecord(direction, type, channel);
    const u8 *data = packet.empty() ? reinterpret_cast<const u8 *>("") : packet.data();
    const u32 length = static_cast<u32>(packet.size());
    const u32 ret = AudmSwhForwardStreamData(type, direction, channel, data, length, Target, pcm);
    if (record == nullptr) {
        if (ret != AUD_SWH_ERR_INDEX || g_handed.called) {
            __builtin_trap();
        }
        return;
    }
    if (ret != 0 && g_handed.called) {
        __builtin_trap();
    }
    if (!g_handed.called) {
        return;
    }
    if (g_handed.length > AUD_SWH_BUF_BYTES) {
        __builtin_trap();
    }
    if (pcm == 0) {
        if (g_handed.data != data || g_handed.length != length) {
            __builtin_trap();
        }
    } else if (g_handed.data != record->buffer || g_handed.length > record->BufLen) {
        __builtin_trap();
    }
}

void Message(nuvi::fuzz::Input &in)
{
    static const u32 kSenders[] = {AUD_TASK_AUDAM,    AUD_TASK_MSC, AUD_TASK_MCMSG,  AUD_TASK_AUDDEC,
                                   AUD_TASK_AUDMCTRL, AUD_TASK_API, AUD_TASK_AUDCTRL};
    static const u32 kIds[] = {MSG_ENC_STREAM,     AUDM_MSG_RTCP_STREAM,    MSG_REPORT_ENC_INFO,
                               MSG_RESET_ENC_INFO, MSG_OUT_STREAM_START,    MSG_REPORT_DEC_INFO,
                               MSG_RESET_DEC_INFO, AUD_MSG_STOP_SEND_STREAM};
    const u8 senderPick = in.Byte();
    const u8 idPick = in.Byte();
    const u32 sub = in.Le16();
    const u8 flags = in.Byte();
    AudioMsg msg = {};
    msg.taskId = kSenders[senderPick % (sizeof(kSenders) / sizeof(kSenders[0]))];
    msg.msgId = static_cast<u16>(idPick < sizeof(kIds) / sizeof(kIds[0]) ? kIds[idPick] : in.Le16());
    msg.uwSubMsgID = static_cast<u16>(sub);
    std::vector<u8> payload;
    const bool withData = (flags & 2u) != 0;
    if (withData) {
        payload = Bytes(in, in.Le16());
        msg.sdwParam1 = reinterpret_cast<uintptr_t>(payload.empty() ? nullptr : payload.data());
        msg.sdwParam2 = payload.size();
    } else {
        msg.sdwParam1 = in.Le32();
        msg.sdwParam2 = in.Le32();
    }
    TagMsgBlock block = AudMsgBlockOf(msg, withData, static_cast<u32>(getuid()) + ((flags & 1u) != 0 ? 0u : 1u));
    (void)AudSwhMsgHandler(&block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    AudSwhInit();
    // As the streams' opens leave them; channel 29 of each kind stays never reset.
    for (u32 d = 0; d < AUD_SWH_DIRECT_NUM; d++) {
        for (u32 t = 0; t < AUD_SWH_TYPE_NUM; t++) {
            for (u32 c = 0; c + 1 < AUD_SWH_CHANNEL_NUM; c++) {
                (void)AudSwhResetStreamForwardRecord(d, t, c);
            }
        }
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
        switch (in.Byte() % 3u) {
            case 0:
                Forward(in);
                break;
            case 1:
                Message(in);
                break;
            default: {
                const u32 type = in.Byte();
                const u32 direction = in.Byte();
                const u32 channel = in.Byte();
                const bool exists = AudSwhGetStreamForwardRecord(direction, type, channel) != nullptr;
                if ((AudSwhResetStreamForwardRecord(direction, type, channel) == 0) != exists) {
                    __builtin_trap();
                }
                break;
            }
        }
    }
    // A record reset as a stream's open resets it hands on a whole packet again.
    if (AudSwhResetStreamForwardRecord(AUD_SWH_DIRECT_SND, AUD_SWH_TYPE_RTP, 1) != 0) {
        __builtin_trap();
    }
    const std::vector<u8> good(172, 0x80);
    g_refuse = 0;
    g_handed = {false, nullptr, 0};
    if (AudmSwhForwardStreamData(AUD_SWH_TYPE_RTP, AUD_SWH_DIRECT_SND, 1, good.data(), 172, Target, 0) != 0 ||
        !g_handed.called || g_handed.data != good.data() || g_handed.length != 172) {
        __builtin_trap();
    }
    return 0;
}
