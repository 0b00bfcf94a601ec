// Fuzz target of the encode task's control messages (AudEncProCtrlMsg and
// AudRecvRtcpMsg) as AUDAM takes them from AUDCTRL: each input starts from
// one PCMU site (site 3, its encode stream and that of free site 4 known),
// then runs messages, each a message-id pick (one of the table's 22 ids,
// MSG_RTCP_STREAM, or any), a 16-bit sub id (its high byte the sender's
// padding), a form byte and either two parameters (bits 0-1 of the form:
// the first a site index byte, an encode port of a byte, a decode port of a
// byte or a raw 64-bit word; the second a raw 64-bit word) or, with bit 2,
// a 16-bit length and the data in a buffer of its own size, through the OS
// message block AUDAM parses. Every id of the table is answered 0, any other
// 0xef002, and nothing is read or written outside the message's data. At the
// end every site is deleted and free again.
#include <cstring>
#include <vector>

#include "acm_codec_types.h"
#include "aud_dyn_library.h"
#include "aud_engine_result.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "auds_codec_stream_process.h"
#include "auds_enc_site.h"
#include "auds_enctask_msg.h"
#include "fuzz_common.h"
#include "os_msg.h"

namespace {

constexpr u32 kSite = 3;
constexpr u32 kFreeSite = 4;
constexpr u32 kDecChannel = 2;

const u16 kIds[] = {
    MSG_ADD_ENCODER,
    MSG_DEL_ENCODER,
    MSG_CHAN_MIC_MUTE,
    MSG_AUTH_DTMF_NO,
    MSG_NOTIFY_SITE_ENCRYPE,
    MSG_FEC_SWITCH,
    MSG_ENC_HOLD,
    MSG_AAC_LD_PKT_INFO,
    MSG_ENC_PACK_TIMELEN,
    MSG_TOTAL_DELAY_PACKAPP,
    MSG_TOTAL_DELAY_BITRATE,
    MSG_INPUT_CHANNEL_GAIN,
    MSG_CHANNEL_MUTE,
    MSG_SET_SAMPLERATE_AND_FRAMELEN,
    MSG_REMOTE_PKT_LOSS,
    MSG_STREAM_LOOP,
    MSG_FEC_ENC_CTRL,
    MSG_SET_ENC_SEND_GAIN,
    MSG_VOLUME_ENABLE,
    MSG_DOA_ENABLE,
    MSG_SET_ZOVEVE_MIN_RATE,
    MSG_OUT_STREAM_START,
};
constexpr u32 kTableIds = sizeof(kIds) / sizeof(kIds[0]);
static_assert(kTableIds == AUD_ENC_CTRL_MSG_ROWS, "every row of the table");
AudEncWorkInfo g_workAtStart;

bool InTable(u16 id)
{
    for (u16 row : kIds) {
        if (row == id) {
            return true;
        }
    }
    return false;
}

// The block as AUDAM receives it, parsed as AUDAM parses it; then handed on.
u32 Deliver(const AudioMsg &msg, bool withData)
{
    TagMsgBlock block = AudMsgBlockOf(msg, withData);
    AudioMsg parsed = {};
    if (AudioParseOsMsgBlock(&block, &parsed) != 0) {
        __builtin_trap();
    }
    return parsed.msgId == MSG_RTCP_STREAM ? AudRecvRtcpMsg(&parsed) : AudEncProCtrlMsg(&parsed);
}

void AddSite()
{
    AudEncInfo info;
    std::memset(&info, 0, sizeof(info));
    info.siteIndex = kSite;
    info.protocol = AUD_E_PROTOCOL_G711U;
    info.chnNum = 1;
    info.bitRate = 64;
    AudioMsg msg = {};
    msg.taskId = AUD_TASK_AUDCTRL;
    msg.msgId = MSG_ADD_ENCODER;
    msg.sdwParam1 = reinterpret_cast<uintptr_t>(&info);
    msg.sdwParam2 = sizeof(info);
    if (Deliver(msg, true) != 0 || AudEncGetSiteInfo(kSite)->InUse == 0) {
        __builtin_trap();
    }
}

void DeleteSites()
{
    for (u32 i = 0; i < AUD_ENC_SITE_NUM; i++) {
        if (AudEncGetSiteInfo(i)->InUse != 0) {
            AudioMsg msg = {};
            msg.taskId = AUD_TASK_AUDCTRL;
            msg.msgId = MSG_DEL_ENCODER;
            msg.sdwParam1 = i;
            (void)Deliver(msg, false);
        }
        if (AudEncGetSiteInfo(i)->InUse != 0) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    for (const char *lib : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
        if (DynLibraryMgrCreate(AUD_FUZZ_LIB_DIR, lib) != DYN_LIB_OK) {
            __builtin_trap();
        }
    }
    (void)AudEncInit();
    const AudsCodecStreamInfo streams[] = {
        {AUDS_CODEC_ENC_PORT_BASE + kSite, kSite},
        {AUDS_CODEC_ENC_PORT_BASE + kFreeSite, kFreeSite},
    };
    for (const AudsCodecStreamInfo &s : streams) {
        (void)AudsCodecStreamUpdateConfig(&s, AUDS_CODEC_DIRECT_ENCODE, 1);
    }
    const AudsCodecStreamInfo dec = {AUDS_CODEC_DEC_PORT_BASE + kDecChannel, kDecChannel};
    (void)AudsCodecStreamUpdateConfig(&dec, AUDS_CODEC_DIRECT_DECODE, 1);
    g_workAtStart = *AudEncGetWorkInfo();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    *AudEncGetWorkInfo() = g_workAtStart;
    AddSite();
    nuvi::fuzz::Input in(data, size);
    while (in.Left() > 0) {
        const u8 pick = in.Byte();
        AudioMsg msg = {};
        msg.taskId = AUD_TASK_AUDCTRL;
        msg.msgId = pick < kTableIds    ? kIds[pick]
                    : pick == kTableIds ? static_cast<u16>(MSG_RTCP_STREAM)
                                        : static_cast<u16>(in.Le16());
        msg.uwSubMsgID = static_cast<u16>(in.Le16());
        const u8 form = in.Byte();
        std::vector<u8> payload;
        const bool withData = (form & 4u) != 0;
        if (withData) {
            u32 length = in.Le16();
            if (length > in.Left()) {
                length = static_cast<u32>(in.Left());
            }
            payload.assign(in.Rest(), in.Rest() + length);
            in.Skip(length);
            msg.sdwParam1 = reinterpret_cast<uintptr_t>(payload.empty() ? nullptr : payload.data());
            msg.sdwParam2 = payload.size();
        } else {
            switch (form & 3u) {
                case 0:
                    msg.sdwParam1 = in.Byte();
                    break;
                case 1:
                    msg.sdwParam1 = AUDS_CODEC_ENC_PORT_BASE + in.Byte();
                    break;
                case 2:
                    msg.sdwParam1 = AUDS_CODEC_DEC_PORT_BASE + in.Byte();
                    break;
                default:
                    msg.sdwParam1 = in.Le64();
                    break;
            }
            msg.sdwParam2 = in.Le64();
        }
        const u32 ret = Deliver(msg, withData);
        if (msg.msgId != MSG_RTCP_STREAM && ret != (InTable(msg.msgId) ? AUD_ENG_OK : AUD_ENG_ERR_STEP_2)) {
            __builtin_trap();
        }
    }
    DeleteSites();
    return 0;
}
