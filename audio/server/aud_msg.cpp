// Audio service messages: head packing into OS messages, the task and
// message name tables, the server/engine id maps, the sender check and the
// asynchronous and synchronous sends of the server.
#include <cstdint>
#include <cstring>

#include "aud_trace.h"
#include "audio_msg.h"
#include "os_msg.h"
#include "os_sysctrl_interface.h"
#include "os_thread.h"
#include "secbnd.h"

namespace {

// Converts between AudioMsg, the form used by the audio tasks, and TagMsgBlock, the form the OS
// message system carries. Asynchronous sends go through AsynSend, which fills a block, converts
// the message and passes it to AudioSerASynSendMsg; AudSerTransferSynMsg builds its own block and
// waits for a reply. On receipt AudSerParseOsMsg checks the sender, unpacks the block and records
// the payload in t_parsed. AudSerMsgGetData hands out a payload only if it matches that record, so
// parsing and reading must happen on the same thread. The name tables and the id map are read-only
// once built.
constexpr u32 kLogError = AUDIO_LOG_ERROR;
constexpr u32 kLogWarn = AUDIO_LOG_WARNING;
constexpr u32 kSenderRefused = 1;
constexpr const char *kCopyFailedText = "Secure Function Check Failed  !. \r\n";

#define AUD_MSG_LOG(level, ...) AudioSerLog((level), __FILE__, __LINE__, __VA_ARGS__)

// The position is the task id, and the table is searched in both directions, so an entry added in
// the middle renumbers those after it. Every id below AUD_TASK_BUTT needs a name, because the
// search by name compares each entry without a null test.
const char *const kTaskNames[AUD_TASK_BUTT] = {
    "client_task", "MCMSG", "AUDMCTRL", "AUDCTRL", "AUDAI", "AUDAO", "AUDDEC", "AUDMAEC", "AUDAM",
    "AUDCAP", "AUDSL", "AUDTIMER", "AUDSWH", "AUDMIX", "RTP", "MSC", "AIANDROID", "CFG", "API",
    "AUDLAYER", "AUDHALAI", "AUDHALAO", "AUDIOCTRL", "AUDMONIT", "AUDDBG", "ANDRDAPT", "AUDIORECOVERY",
    "AUDXPU", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX", "AUDVQE", "AUDULTRASOUND",
};

// The position is the message id. Ids without a name hold a null pointer, which
// AudSerGetAudsMsgStr replaces with a fixed text; the nulls keep later names at their right
// places.
const char *const kMsgNames[MSG_AUD_BUTT] = {
    nullptr, /* 0 */
    "MSG_TERM_SHUT_DOWN,", /* 1 */
    "MSG_FLASH_DATA,", /* 2 */
    "MSG_SYS_CHECK_ENGINE_READY,", /* 3 */
    "MSG_TERMINAL_SLEEP,", /* 4 */
    "MSG_SET_INSTTALL_ATION,", /* 5 */
    "MSG_DEVICE_START", /* 6 */
    "MSG_INPUT_GAIN", /* 7 */
    "MSG_INPUT_SWITCH", /* 8 */
    "MSG_OUTPUT_GAIN", /* 9 */
    "MSG_OUTPUT_SWITCH", /* 10 */
    "MSG_LOCAL_MIC_MUTE", /* 11 */
    "MSG_LOCAL_SPK_QUIET", /* 12 */
    "MSG_COMPOUND_GAIN", /* 13 */
    "MSG_PLAY_COMPOUND", /* 14 */
    "MSG_OUTPUT_MODE", /* 15 */
    "MSG_LINEIN_MODE", /* 16 */
    "MSG_VOL_INFO_SWITCH", /* 17 */
    "MSG_SET_UAC_GAIN", /* 18 */
    "MSG_MIC_ARRAY_MODE", /* 19 */
    "MSG_OPS_INSERT", /* 20 */
    "MSG_CANON_POWER", /* 21 */
    "MSG_DEV_STREAM_CONNECT", /* 22 */
    "MSG_DEV_STREAM_DISCONNECT", /* 23 */
    "MSG_SET_STREAM_DELAY", /* 24 */
    "MSG_SET_ENC_SEND_GAIN", /* 25 */
    "MSG_VOLUME_ENABLE", /* 26 */
    "MSG_SET_LOOP", /* 27 */
    "MSG_SYS_SET_SPEAKER_VOLUME", /* 28 */
    "MSG_SYS_SET_MIC_VOLUME", /* 29 */
    "MSG_SYS_SET_MIC_MUTE", /* 30 */
    "MSG_SYS_SET_SPEAKER_MUTE", /* 31 */
    "MSG_IN_DEVICE_SWITCH", /* 32 */
    "MSG_OUT_DEVICE_SWITCH", /* 33 */
    "MSG_IN_DEVICE_MUTE", /* 34 */
    "MSG_SET_OUT_DEVICE_MUTE", /* 35 */
    "MSG_SET_IN_DEVICE_GAIN", /* 36 */
    "MSG_SET_OUT_DEVICE_GAIN", /* 37 */
    "MSG_GET_INPUT_DEV_STATUS", /* 38 */
    "MSG_GET_OUTPUT_DEV_STATUS", /* 39 */
    "MSG_SYS_GET_DEVICE_CAPS", /* 40 */
    "MSG_MIC_RUN_MUTE", /* 41 */
    "MSG_MOTOR_STATUS", /* 42 */
    "MSG_SET_AUDIO_CAP", /* 43 */
    "MSG_GET_AUDIO_CAP", /* 44 */
    "MSG_INSPECT_GET_DEV_STATUS", /* 45 */
    "MSG_AO_ENHANCE", /* 46 */
    "MSG_OPS_PERM_SWITCH", /* 47 */
    "MSG_SYNC_VID_TCP_DELAY", /* 48 */
    "MSG_SET_INPUT_DEVICES", /* 49 */
    "MSG_MA_REPORT_VERSION", /* 50 */
    "MSG_MA_LINK_STATUS", /* 51 */
    "MSG_ACTIVATE_DEVICE", /* 52 */
    "MSG_VIDEO_MIRROR_MODE", /* 53 */
    "MSG_SET_LINEIN_TYPE", /* 54 */
    "MSG_SET_AUX_RESULT", /* 55 */
    "MSG_SET_CONTEXT", /* 56 */
    "MSG_DOA_ENABLE", /* 57 */
    "MSG_BT_ENABLE", /* 58 */
    "MSG_SET_OUTPUT_MODE", /* 59 */
    "MSG_GET_OUTPUT_MODE_NUM", /* 60 */
    "MSG_GET_OUTPUT_MODE_LIST", /* 61 */
    "MSG_SET_LINEOUT_MODE", /* 62 */
    "MSG_SET_AIO_CALLBACK", /* 63 */
    "MSG_SET_HDMI_FORCE_OUT", /* 64 */
    "MSG_SET_OUT_HEIGHTEN", /* 65 */
    "MSG_SOFTMIC_GAIN", /* 66 */
    "MSG_SOFTMIC_GAIN_ENABLE", /* 67 */
    "MSG_STREAM_START", /* 68 */
    "MSG_OUT_STREAM_START", /* 69 */
    "MSG_IN_STREAM_START", /* 70 */
    "MSG_AUTH_DTMF_NO", /* 71 */
    "MSG_JITT_CTRL", /* 72 */
    "MSG_FEC_SWITCH", /* 73 */
    "MSG_ENC_HOLD", /* 74 */
    "MSG_DEC_HOLD", /* 75 */
    "MSG_GET_ENC_PARAM", /* 76 */
    "MSG_GET_DEC_PARAM", /* 77 */
    "MSG_DTMFTONE_ENABLE", /* 78 */
    "MSG_SET_RCV_CODEC_CAP", /* 79 */
    "MSG_SET_AUDIO_LOOP", /* 80 */
    "MSG_REMOTE_PKT_LOSS", /* 81 */
    "MSG_RESET_CODEC", /* 82 */
    "MSG_CHAN_MIC_MUTE", /* 83 */
    "MSG_CHAN_SPK_QUIET", /* 84 */
    "MSG_GAIN_LEVEL_STEP", /* 85 */
    "MSG_GAIN_STEP_BELOW_ZERO", /* 86 */
    "MSG_RTP_DEC_BUF_CREATE", /* 87 */
    "MSG_SET_WATER_MARK_INFO", /* 88 */
    "MSG_SET_ZOVEVE_MIN_RATE", /* 89 */
    "MSG_GET_CODEC_CAPABILITY", /* 90 */
    "MSG_SYS_GET_VOLUME_RANGE", /* 91 */
    "MSG_EFFECT_START", /* 92 */
    "MSG_LINEIN_LOCAL_OUT", /* 93 */
    "MSG_LINEIN_TO_REMOTE", /* 94 */
    "MSG_AEC_SET", /* 95 */
    "MSG_ANS_SET", /* 96 */
    "MSG_AGC_SET", /* 97 */
    "MSG_EQ_SET", /* 98 */
    "MSG_MUSIC_MODE", /* 99 */
    "MSG_DNN_DENOISE_SWITCH", /* 100 */
    "MSG_LEAK_THD", /* 101 */
    "MSG_SET_LEAK_LEVEL", /* 102 */
    "MSG_SET_MAEC_NLP_THRD", /* 103 */
    "MSG_SET_MAEC_RES_FACTOR", /* 104 */
    "MSG_SET_MAEC_RES_MAKERATE", /* 105 */
    "MSG_SET_MAEC_RES1_UPFACT", /* 106 */
    "MSG_SET_MAEC_RES2_UPFACT", /* 107 */
    "MSG_SET_MAEC_MDF_UPDATE_THRD", /* 108 */
    "MSG_SET_MAEC_SIN_LOW_THRD", /* 109 */
    "MSG_SWITCH_MAEC_ANS_DYN", /* 110 */
    "MSG_NOISE_MODE", /* 111 */
    "MSG_ANDROID_UP_AGC_SET", /* 112 */
    "MSG_SET_DEREVERB_PARAM", /* 113 */
    "MSG_DNN_RES_SET", /* 114 */
    "MSG_DNN_DEREVERB_SET", /* 115 */
    "MSG_SET_LOCAL_VAD_SWITCH", /* 116 */
    "MSG_BURST_DENOISE_LEVEL", /* 117 */
    "MSG_START_SF", /* 118 */
    "MSG_STOP_SF", /* 119 */
    "MSG_SET_FREQ_SHIFT_ENABLE", /* 120 */
    "MSG_SET_FREQ_SHIFT", /* 121 */
    "MSG_SET_LOW_FREQ_MODE", /* 122 */
    "OUT_EFFECT_MODE", /* 123 */
    "MSG_SET_HOWL_DECT", /* 124 */
    "MSG_SET_INPUT_EQ_PARAM", /* 125 */
    "MSG_SET_ULTRA_PROJECTION_INFO", /* 126 */
    nullptr, /* 127 */
    nullptr, /* 128 */
    nullptr, /* 129 */
    nullptr, /* 130 */
    "MSG_AI_START", /* 131 */
    "MSG_SWITCH_FENCE", /* 132 */
    "MSG_SET_FENCE_GRADE", /* 133 */
    "MSG_SWITCH_SDLOCN", /* 134 */
    "MSG_SET_SDLOCN_ANGLE", /* 135 */
    "MSG_DIAG_START", /* 136 */
    "MSG_DIAG_GET_STATUS_INFO", /* 137 */
    "MSG_CREATE_SEND_CHANNEL", /* 138 */
    "MSG_RTP_ENC_BUF_ID", /* 139 */
    "MSG_RTP_DEC_BUF_ID", /* 140 */
    "MSG_CREATE_RCV_CHANNEL", /* 141 */
    "MSG_DEL_SEND_CHANNEL", /* 142 */
    "MSG_DEL_RCV_CHANNEL", /* 143 */
    "MSG_RTP_BUF_CREATE", /* 144 */
    "MSG_RTP_BUF_ACTIVE_ON", /* 145 */
    "MSG_RTP_BUF_ACTIVE_OFF", /* 146 */
    "MSG_RTP_BUF_DESOTRY", /* 147 */
    "MSG_SET_SEND_CODEC", /* 148 */
    "MSG_SET_RCV_CODEC", /* 149 */
    "MSG_DEL_SEND_CODEC", /* 150 */
    "MSG_DEL_RCV_CODEC", /* 151 */
    "MSG_RTP_SHM_SERVER_NAME", /* 152 */
    "MSG_GET_ENC_CODEC", /* 153 */
    "MSG_GET_DEC_CODEC", /* 154 */
    "QUIT", /* 155 */
    "MSG_NAE_EVENT", /* 156 */
    "MSG_SLAVE_SSH_RECOVERY", /* 157 */
    "MSG_SET_WA_BUF_SERVER_NAME", /* 158 */
    "MSG_LAYER_SUBSCRIBE_EVENT", /* 159 */
    "MSG_LAYER_HEARTBEAT", /* 160 */
    "MSG_LAYER_WHOIS_MASTER", /* 161 */
    "MSG_LAYER_CONNECT", /* 162 */
    "MSG_LAYER_DISCONNECT", /* 163 */
    "MSG_LAYER_CANCEL_ALL_EVENT", /* 164 */
    "MSG_RETRY_SETUP_ENGINE", /* 165 */
    "MSG_HEART_BEAT_TIMER", /* 166 */
    "MSG_SET_AUDIOPROXY_TRACE_ENABLE", /* 167 */
};

constexpr const char *kUnknownMsg = "UnknowMsg";
constexpr const char *kUnknownTask = "UNKNOW";

// Ids whose parameters describe a data buffer, for example 159, MSG_LAYER_SUBSCRIBE_EVENT. The
// order does not matter, as the list is searched from end to end.
const u32 kDataMsgIds[] = {79, 148, 149, 81, 80, 71, 159, 2, 42, 88, 126, 55, 56, 63};
// Ids that expect an answer, for example 153, MSG_GET_ENC_CODEC. Here too the order has no
// meaning.
const u32 kResponseMsgIds[] = {153, 76, 154, 77, 138, 141, 147, 90, 39, 38, 137, 40, 44, 45, 91};

struct IdPair {
    u32 serId;
    u32 naeId;
};

// Runs of server ids that map to engine ids counting up together.
struct IdRun {
    u32 serFirst;
    u32 serLast;
    u32 naeFirst;
};

// No server id and no engine id occurs in two runs, which lets the map be searched in both
// directions with one possible answer. Server ids 138 to 166 are in no run and pass through
// unchanged.
const IdRun kIdRuns[] = {
    {0, 5, 1000},     {6, 23, 1500},    {24, 24, 1539},   {25, 26, 1541},  {27, 33, 1518},
    {34, 34, 1544},   {35, 37, 1546},   {38, 51, 1525},   {52, 52, 1543},  {53, 53, 1540},
    {54, 54, 1545},   {55, 62, 1549},   {63, 67, 1558},   {68, 91, 2000},  {92, 121, 2500},
    {122, 130, 2532}, {131, 135, 3000}, {136, 137, 3500}, {167, 167, 3502},
};

// The sum of the run lengths above: 6 + 18 + 1 + 2 and so on up to 139. It must grow with the
// runs, because BuildIdMap stops when the array is full and drops the rest without notice.
constexpr u32 kIdPairCount = 139;

struct IdMap {
    IdPair pairs[kIdPairCount];
    u32 count;
};

// Expands each run into single pairs. The run {25, 26, 1541} gives 25 with 1541 and 26 with 1542.
IdMap BuildIdMap()
{
    IdMap map{};
    for (const IdRun &run : kIdRuns) {
        for (u32 id = run.serFirst; id <= run.serLast && map.count < kIdPairCount; ++id) {
            map.pairs[map.count++] = IdPair{id, run.naeFirst + (id - run.serFirst)};
        }
    }
    return map;
}

const IdMap &TheIdMap()
{
    // A local static is built once, on first use, even if several threads arrive together; after
    // that it is only read, so no lock is needed.
    static const IdMap map = BuildIdMap();
    return map;
}

bool InList(const u32 *list, size_t count, u32 id)
{
    for (size_t i = 0; i < count; ++i) {
        if (list[i] == id) {
            return true;
        }
    }
    return false;
}

// The payload of the data message last parsed on this thread: a data
// address is only handed out when it is the message system's own copy.
struct ParsedPayload {
    const void *data;
    u32 len;
};
// Holds one record per thread. A successful parse replaces it, and a plain message clears it, so
// the payload of an earlier message no longer matches afterwards.
thread_local ParsedPayload t_parsed = {nullptr, 0};

// Packs three fields into one word. Each is masked to its width first, so a value that is too
// large loses its upper bits and does not spill into its neighbours.
u32 OptionWord(u32 flagByte, u32 sender, u32 sub)
{
    return ((flagByte & 0xFFu) << AUD_BLOCK_FLAG_SHIFT) | ((sender & 0xFFu) << AUD_BLOCK_SENDER_SHIFT) |
           ((sub & 0xFFFFu) << AUD_BLOCK_SUB_SHIFT);
}

u32 FlagByte(const TagMsgBlock *block)
{
    return (block->option >> AUD_BLOCK_FLAG_SHIFT) & 0xFFu;
}

u32 SenderByte(const TagMsgBlock *block)
{
    return (block->option >> AUD_BLOCK_SENDER_SHIFT) & 0xFFu;
}

u32 SubWord(const TagMsgBlock *block)
{
    return (block->option >> AUD_BLOCK_SUB_SHIFT) & 0xFFFFu;
}

// Rebuilds the whole word from its parts, so the flag byte and the sub message id survive the
// change of sender.
void SetSenderByte(TagMsgBlock *block, u32 sender)
{
    block->option = OptionWord(FlagByte(block), sender, SubWord(block));
}

// Bounded copy of a name into a 16-byte field; false when it does not fit.
bool CopyName(char *field, const char *name)
{
    (void)memset_s(field, OS_MSG_NAME_LEN, 0, OS_MSG_NAME_LEN);
    if (name == nullptr) {
        return false;
    }
    // strcpy_s counts the terminating zero, so a 16-byte field takes a name of at most 15
    // characters.
    return strcpy_s(field, OS_MSG_NAME_LEN, name) == 0;
}

// Clears block and fills receiver, sender name and head of an asynchronous send.
u32 FillAsynBlock(TagMsgBlock *block, u32 cpuId, const char *procName, u32 fromTask, const char *toTaskName,
                  const AudioMsg *msg, u32 isData)
{
    (void)memset_s(block, sizeof(*block), 0, sizeof(*block));
    bool copied = CopyName(block->recvProcName, procName);
    // The copy stands before the && so that it runs even when an earlier name failed; the other
    // way round, the remaining names would be left empty.
    copied = CopyName(block->recvTaskName, toTaskName) && copied;
    copied = CopyName(block->sendTaskName, AudSerGetTaskName(fromTask)) && copied;
    if (!copied) {
        AUD_MSG_LOG(kLogError, "%s", kCopyFailedText);
    }
    u32 ret = AudioSerMsgToOsMsg(msg, block, isData);
    if (ret != AUD_OK) {
        return ret;
    }
    // Has to follow the conversion, which writes msg->taskId as the sender. The task given by the
    // caller wins, even when the message still carries another id.
    SetSenderByte(block, fromTask);
    // Replaces only the channel bits of the flag byte and keeps the others as the conversion left
    // them.
    u32 flag = (FlagByte(block) & ~AUD_BLOCK_FLAG_CHAN_MASK) | AUD_BLOCK_FLAG_CHAN_ASYN;
    block->option = OptionWord(flag, SenderByte(block), SubWord(block));
    block->flag = 0;
    block->recvCpuId = cpuId;
    return AUD_OK;
}

// The block lives on this stack frame and holds only the address of a data payload, so the
// caller's buffer must stay valid at least until this returns.
u32 AsynSend(u32 cpuId, const char *procName, u32 fromTask, const char *toTaskName, const AudioMsg *msg,
             u32 isData)
{
    TagMsgBlock block;
    u32 ret = FillAsynBlock(&block, cpuId, procName, fromTask, toTaskName, msg, isData);
    if (ret != AUD_OK) {
        return ret;
    }
    return AudioSerASynSendMsg(&block);
}

}  // namespace

extern "C" {

// The position is the event kind used for subscriptions; EVENT_AUD_SER_START, for example, is kind
// 5.
const char *const g_audEventNameList[EVENT_AUD_BUTT] = {
    "EVENT_IO_VOL", "EVENT_INPUT_STATUS", "EVENT_OUTPUT_STATUS", "EVENT_ENC_BANDWIDTH", "EVENT_DEC_ERR",
    "EVENT_AUD_SER_START", "EVENT_SDLOCN_ANGLE", "EVENT_ASR_BOS", "EVENT_ASR_EOS", "EVENT_TTS_END",
    "EVENT_STREAM_LINK", "EVENT_LOCAL_VAD", "EVENT_FENCE_VAD", "EVENT_AUDIO_CAP", "EVENT_HOWLING",
    "EVENT_IN_GAIN_CHANGE", "EVENT_OUT_GAIN_CHANGE", "EVENT_IN_DEVICE_DEFAULT_CHANGE",
    "EVENT_OUT_DEVICE_DEFAULT_CHANGE", "EVENT_DEV_LISTS_CHANGE", "EVENT_OUTPUT_MODE",
    "EVENT_PROJECTION_CODE_FIND", "EVENT_COMPOUND_PLAY_END",
};

// Fills the message id, the option word and either the data pointer or the two parameters. Names,
// CPU ids and the channel are left to the caller.
u32 AudioSerMsgToOsMsg(const AudioMsg *msg, TagMsgBlock *block, u32 isData)
{
    if (msg == nullptr || block == nullptr) {
        return AUD_ERR_NULL;
    }
    block->msgId = msg->msgId;
    // Starts from the flag bits already in the block, so the block must have been cleared or
    // filled before this call.
    u32 flag = FlagByte(block);
    if (isData != 0) {
        // Compared while still 64 bits wide. After the cast below, a length of 0x100000001 would
        // look like 1 and pass.
        if (msg->sdwParam2 > OS_MSG_MAX_DATA_LEN) {
            return OS_MSG_ERR_OVERSIZE;
        }
        block->data = reinterpret_cast<void *>(static_cast<uintptr_t>(msg->sdwParam1));
        // The receiver tells data from plain messages by this length alone, so a data message of
        // length 0 is read back as a plain one.
        block->dataLen = static_cast<u32>(msg->sdwParam2);
        flag &= ~AUD_BLOCK_FLAG_DATA_MASK;
    } else {
        // A plain message has no buffer: both parameters are stored in the reserved bytes, at the
        // same offsets from which AudSerParseOsMsgBlock reads them.
        block->data = nullptr;
        block->dataLen = 0;
        (void)memcpy_s(block->reserved + AUD_BLOCK_PARAM1_OFFSET, sizeof(u64), &msg->sdwParam1, sizeof(u64));
        (void)memcpy_s(block->reserved + AUD_BLOCK_PARAM2_OFFSET, sizeof(u64), &msg->sdwParam2, sizeof(u64));
    }
    block->option = OptionWord(flag, msg->taskId, msg->uwSubMsgID);
    return AUD_OK;
}

// Same conversion under a second exported name; the block has to be prepared in the same way.
u32 AudioSerTranComMsgToMsgBlock(const AudioMsg *msg, TagMsgBlock *block, u32 isData)
{
    return AudioSerMsgToOsMsg(msg, block, isData);
}

// Does not check who sent the block; AudSerParseOsMsgBlockSafety does that first. The block keeps
// ownership of the payload, and out receives only its address.
u32 AudSerParseOsMsgBlock(const TagMsgBlock *block, AudioMsg *out)
{
    if (block == nullptr || out == nullptr) {
        return AUD_ERR_NULL;
    }
    u32 sender = SenderByte(block);
    // Sender 0 can mean task 0 or a sender byte that was not filled in, so the task name decides.
    // A name that is not in the table gives AUD_TASK_BUTT.
    if (sender == 0) {
        // One byte longer than the field and zeroed, so the name is terminated even if the sender
        // used all the bytes.
        char name[OS_MSG_NAME_LEN + 1] = {0};
        (void)memcpy_s(name, sizeof(name), block->sendTaskName, OS_MSG_NAME_LEN);
        sender = AudSerGetTaskIdByName(name);
    }
    out->taskId = sender;
    out->msgId = static_cast<u16>(block->msgId);
    out->uwSubMsgID = static_cast<u16>(SubWord(block));
    if (block->dataLen != 0) {
        out->sdwParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(block->data));
        out->sdwParam2 = block->dataLen;
        // Recorded so that AudSerMsgGetData can tell this address from a number that merely looks
        // like one.
        t_parsed = ParsedPayload{block->data, block->dataLen};
    } else {
        (void)memcpy_s(&out->sdwParam1, sizeof(u64), block->reserved + AUD_BLOCK_PARAM1_OFFSET, sizeof(u64));
        (void)memcpy_s(&out->sdwParam2, sizeof(u64), block->reserved + AUD_BLOCK_PARAM2_OFFSET, sizeof(u64));
        t_parsed = ParsedPayload{nullptr, 0};
    }
    return AUD_OK;
}

u32 AudSerParseOsMsgBlockSafety(const TagMsgBlock *block, AudioMsg *out)
{
    if (block == nullptr || out == nullptr) {
        return AUD_ERR_NULL;
    }
    // Checked before anything is unpacked, so a refused block changes neither out nor the payload
    // record of this thread.
    u32 ret = AudSerSecurityCheckForMsgSender(block);
    if (ret != AUD_OK) {
        return ret;
    }
    return AudSerParseOsMsgBlock(block, out);
}

u32 AudSerParseOsMsg(const TagMsgBlock *block, AudioMsg *out)
{
    // Cleared first, so after a refused or failed parse the caller sees an all-zero message and
    // not the previous one. A null out is turned into an error code by the call below.
    if (out != nullptr) {
        (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    }
    u32 ret = AudSerParseOsMsgBlockSafety(block, out);
    if (ret != AUD_OK) {
        AUD_MSG_LOG(kLogError, "AudSerParseOsMsg failed, %d", static_cast<int>(ret));
    }
    return ret;
}

// Returns the payload only when its length is exactly len: asking for 24 bytes of a 20-byte
// payload gives null. The pointer is not a copy, so it must not be used after the message block is
// released.
void *AudSerMsgGetData(const AudioMsg *msg, u32 len)
{
    if (msg == nullptr || msg->sdwParam1 == 0 || msg->sdwParam2 != len) {
        return nullptr;
    }
    void *data = reinterpret_cast<void *>(static_cast<uintptr_t>(msg->sdwParam1));
    // A plain message with parameters 0x1000 and 20 passes the first test for len 20 but fails
    // here, because parsing it set the record to null and 0.
    if (data != t_parsed.data || len != t_parsed.len) {
        return nullptr;
    }
    return data;
}

u32 IsApiDataMsg(u32 id)
{
    return InList(kDataMsgIds, sizeof(kDataMsgIds) / sizeof(kDataMsgIds[0]), id) ? 1u : 0u;
}

u32 IsApiResponseMsg(u32 id)
{
    return InList(kResponseMsgIds, sizeof(kResponseMsgIds) / sizeof(kResponseMsgIds[0]), id) ? 1u : 0u;
}

const char *AudSerGetAudsMsgStr(u32 id)
{
    // The range test must come first, as it protects the table access after it. Callers get
    // printable text for any id.
    if (id >= MSG_AUD_BUTT || kMsgNames[id] == nullptr) {
        return kUnknownMsg;
    }
    return kMsgNames[id];
}

// Gives a fixed text for an id out of range and so never null, which means CopyName can take the
// result directly.
const char *AudSerGetTaskName(u32 id)
{
    return id < AUD_TASK_BUTT ? kTaskNames[id] : kUnknownTask;
}

// The whole name must match, including upper and lower case. AUD_TASK_BUTT stands for null and for
// unknown names, so compare the result with it before using it as an index.
u32 AudSerGetTaskIdByName(const char *name)
{
    if (name == nullptr) {
        return AUD_TASK_BUTT;
    }
    for (u32 i = 0; i < AUD_TASK_BUTT; ++i) {
        if (std::strcmp(kTaskNames[i], name) == 0) {
            return i;
        }
    }
    return AUD_TASK_BUTT;
}

// Server id 24 becomes 1539, while 140 is in no run and comes back as 140. The result alone
// therefore does not show whether a mapping exists.
u32 AudSerMsg2NAEMsg(u32 id)
{
    if (id >= MSG_AUD_BUTT) {
        return id;
    }
    const IdMap &map = TheIdMap();
    for (u32 i = 0; i < map.count; ++i) {
        if (map.pairs[i].serId == id) {
            return map.pairs[i].naeId;
        }
    }
    return id;
}

// Searches the same pairs from the engine side: 1542 belongs to server id 26, while 1557 lies
// between two runs and is returned as it came.
u32 AudNAEMsg2SerMsg(u32 id)
{
    if (id > AUD_NAE_MSG_MAX) {
        return id;
    }
    const IdMap &map = TheIdMap();
    for (u32 i = 0; i < map.count; ++i) {
        if (map.pairs[i].naeId == id) {
            return map.pairs[i].serId;
        }
    }
    return id;
}

// Judges a block by the uid it carries against the uid of this process. It is used for incoming
// messages and for synchronous replies alike.
u32 AudSerSecurityCheckForMsgSender(const TagMsgBlock *block)
{
    if (block == nullptr) {
        return AUD_ERR_NULL;
    }
    if (AudSenderUidAccepted(block->uid, static_cast<u32>(OsGetUId()))) {
        return AUD_OK;
    }
    // The name fields may fill all their bytes without a terminator, so the log gets
    // zero-terminated copies.
    char proc[OS_MSG_NAME_LEN + 1] = {0};
    char task[OS_MSG_NAME_LEN + 1] = {0};
    (void)memcpy_s(proc, sizeof(proc), block->sendProcName, OS_MSG_NAME_LEN);
    (void)memcpy_s(task, sizeof(task), block->sendTaskName, OS_MSG_NAME_LEN);
    AUD_MSG_LOG(kLogError, "Permission deny! check uid[%u] failed for msgid[%u] sender[%s %s]", block->uid,
                block->msgId, proc, task);
    return kSenderRefused;
}

// Marks the block as asynchronous and returns the OS result unchanged, so callers may see OS codes
// next to the audio error codes. The block still belongs to the caller.
u32 AudioSerASynSendMsg(TagMsgBlock *block)
{
    if (block == nullptr) {
        return AUD_ERR_NULL;
    }
    block->kind = OS_MSG_KIND_ASYN;
    u32 ret = OsMsgAsynSend(block);
    if (ret != OS_MSG_OK) {
        char send[OS_MSG_NAME_LEN + 1] = {0};
        char recv[OS_MSG_NAME_LEN + 1] = {0};
        (void)memcpy_s(send, sizeof(send), block->sendTaskName, OS_MSG_NAME_LEN);
        (void)memcpy_s(recv, sizeof(recv), block->recvTaskName, OS_MSG_NAME_LEN);
        AUD_MSG_LOG(kLogError, "OsMsgAsynSend Failed, ret[0X%x] msgBlock.msgId=%d send:%s rcv:%s", ret,
                    static_cast<int>(block->msgId), send, recv);
    }
    return ret;
}

// Goes to the server process on its own CPU. Unlike AudSerAsynTransferMasterMsg it leaves
// msg->taskId alone, though the block still names fromTask as the sender.
u32 AudioSerTransferMsg(u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData)
{
    if (msg == nullptr) {
        return AUD_ERR_NULL;
    }
    return AsynSend(AUD_SERVER_CPU_ID, AUD_SERVER_PROC_NAME, fromTask, AudSerGetTaskName(toTask), msg, isData);
}

// Writes fromTask into the caller's message, so a message that is reused keeps that sender id. A
// null message gives 1 here and not AUD_ERR_NULL.
u32 AudSerAsynTransferMasterMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData)
{
    if (msg == nullptr) {
        return 1;
    }
    msg->taskId = fromTask;
    return AsynSend(cpuId, AUD_SERVER_PROC_NAME, fromTask, AudSerGetTaskName(toTask), msg, isData);
}

u32 AudLayerAsynTransferMasterMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg, u32 isData)
{
    return AudSerAsynTransferMasterMsg(cpuId, fromTask, toTask, msg, isData);
}

// The receiving task is fixed to AUD_TASK_AUDLAYER and the caller picks only CPU and process. The
// layer table uses this for its acknowledgements, heartbeats and events.
u32 AudSerAsynTransferLayerMsg(u32 cpuId, const char *procName, u32 fromTask, AudioMsg *msg, u32 isData)
{
    if (msg == nullptr || procName == nullptr) {
        return AUD_ERR_NULL;
    }
    return AsynSend(cpuId, procName, fromTask, AudSerGetTaskName(AUD_TASK_AUDLAYER), msg, isData);
}

u32 AudioSerAsynTransferLayerMsg(u32 cpuId, const char *procName, u32 fromTask, AudioMsg *msg, u32 isData)
{
    return AudSerAsynTransferLayerMsg(cpuId, procName, fromTask, msg, isData);
}

// Always sends as data, so the parameters must hold an address and a length. The limit
// OS_MSG_MAX_DATA_LEN applies here as well.
u32 AudSerAsynTransferBigDataMsg(u32 cpuId, u32 fromTask, u32 toTask, AudioMsg *msg)
{
    if (msg == nullptr) {
        AUD_MSG_LOG(kLogError, "Check pointer Failed ! %s is NULL ~!", "msgPtr");
        return 1;
    }
    return AsynSend(cpuId, AUD_SERVER_PROC_NAME, fromTask, AudSerGetTaskName(toTask), msg, 1);
}

// The CPU is fixed to AUD_SLAVE_CPU_ID, while process and task are the caller's choice.
u32 AudSerSendDataToSlaveMsg(u32 fromTask, u32 toTask, const char *procName, AudioMsg *msg, u32 isData)
{
    if (msg == nullptr || procName == nullptr) {
        return AUD_ERR_NULL;
    }
    return AsynSend(AUD_SLAVE_CPU_ID, procName, fromTask, AudSerGetTaskName(toTask), msg, isData);
}

// Sends and waits for an answer. On AUD_OK a non-null *reply belongs to the caller, who must
// release it with OsMsgSynRespFree; on errors after the argument checks *reply is null. The sender
// is taken from msg->taskId, so set it before the call.
u32 AudSerTransferSynMsg(const char *procName, u32 toTask, AudioMsg *msg, TagMsgBlock **reply, u32 isData)
{
    if (procName == nullptr || msg == nullptr || reply == nullptr) {
        return AUD_ERR_NULL;
    }
    *reply = nullptr;
    TagMsgBlock block;
    (void)memset_s(&block, sizeof(block), 0, sizeof(block));
    const char *toName = AudSerGetTaskName(toTask);
    // Without a complete receiver name the block cannot be addressed, so the call ends before
    // anything is sent.
    if (!CopyName(block.recvTaskName, toName) || !CopyName(block.recvProcName, procName)) {
        AUD_MSG_LOG(kLogError, "%s", kCopyFailedText);
        return AUD_ERR_SECURE_COPY;
    }
    (void)CopyName(block.sendTaskName, AudSerGetTaskName(msg->taskId));
    u32 ret = AudioSerMsgToOsMsg(msg, &block, isData);
    if (ret != AUD_OK) {
        return ret;
    }
    block.kind = 0;
    block.sendCpuId = 0;
    block.recvCpuId = 0;
    // The reply comes back as a raw block. It has to be parsed before AudSerMsgGetData will hand
    // out its payload.
    ret = OsMsgSynSend(&block, reply, AUD_SYN_TIMEOUT_MS);
    if (ret != OS_MSG_OK) {
        AUD_MSG_LOG(kLogError, "OsMsgSynSend failed, for msg[%d] to task[%s] of proc[%s], ret[%d]",
                    static_cast<int>(msg->msgId), toName, procName, static_cast<int>(ret));
        *reply = nullptr;
        return ret;
    }
    // A send can succeed without bringing a reply, which still counts as AUD_OK, so callers must
    // test *reply for null.
    if (*reply != nullptr) {
        // A reply passes the same sender check as an incoming message. A refused one is freed
        // right here, because the caller gets null and could not release it.
        ret = AudSerSecurityCheckForMsgSender(*reply);
        if (ret != AUD_OK) {
            (void)OsMsgSynRespFree(*reply);
            *reply = nullptr;
            return ret;
        }
    }
    return AUD_OK;
}

// Tests only the range of the id. AUD_TASK_BUTT, which AudSerGetTaskIdByName returns for an
// unknown name, is logged and gives 1.
u32 AudSerQuitTaskMsgLoop(u32 taskId)
{
    if (taskId < AUD_TASK_BUTT) {
        return AUD_OK;
    }
    AUD_MSG_LOG(kLogError, "AudSerQuitTaskMsgLoop, taskIde[%d] not match", static_cast<int>(taskId));
    return 1;
}

u32 AudSerProcQuitNoticeMsgDestroy(void)
{
    char procName[OS_MSG_NAME_LEN] = {0};
    (void)OsMsgGetProcName(procName, sizeof(procName));
    // Ends the name even if the call above filled the whole buffer; if it wrote nothing, the name
    // is empty.
    procName[OS_MSG_NAME_LEN - 1] = '\0';
    // The exit notice goes out before the service is destroyed. Its failure is only a warning and
    // the destroy still runs; the return value depends on the destroy alone.
    u32 ret = OsExitServiceNotify(procName);
    if (ret != 0) {
        AUD_MSG_LOG(kLogWarn, "[%s] Exit Service Notify Failed, ret[%d]", procName, static_cast<int>(ret));
    }
    ret = OsMsgDestroy(procName);
    if (ret != 0) {
        AUD_MSG_LOG(kLogError, "Destroy [%s] Binder Service Failed", procName);
        return 1;
    }
    return AUD_OK;
}

}  // extern "C"
