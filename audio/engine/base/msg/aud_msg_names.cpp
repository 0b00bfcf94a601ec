// Name tables of the engine's task ids, message ids and output modes, and
// the list of messages that carry data (aud_msg_id.h). The message tables
// are sorted by id, built from the id lists at compile time.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "aud_msg_id.h"
#include "aud_task_table.h"

namespace {

// Turns engine ids into printable names and tells whether a message id belongs to one of two sets
// of data messages. The message rows are expanded from id lists into constant arrays, which static
// assertions check for order, size and range and which Find then searches by halving. Output modes
// and task ids index their tables directly after a bounds check. Ids outside the tables give a
// fixed fallback text. No function here writes shared state, so the calls need no order.
struct MsgName {
    u32 id;
    const char *text;
};

#define AUD_MSG_NAME_ROW(constant, id, text) {id, text},
constexpr MsgName kMasterNames[] = {AUD_MASTER_MSG_LIST(AUD_MSG_NAME_ROW)};
constexpr MsgName kEngineNames[] = {AUD_ENGINE_MSG_LIST(AUD_MSG_NAME_ROW)};
#undef AUD_MSG_NAME_ROW

// Compares neighbours strictly, so a repeated id fails as well: ids 5, 5 stop at 5 >= 5. A table
// of one row passes, since the loop starts at 1.
template <size_t N> constexpr bool Ascending(const MsgName (&rows)[N])
{
    for (size_t i = 1; i < N; ++i) {
        if (rows[i - 1].id >= rows[i].id) {
            return false;
        }
    }
    return true;
}
// Find halves the table and would miss rows in an unsorted one, so an entry put in the wrong place
// stops the build.
static_assert(Ascending(kMasterNames), "master ids ascend, each once");
static_assert(Ascending(kEngineNames), "engine ids ascend, each once");
static_assert(std::size(kMasterNames) == 45, "45 named master ids");
static_assert(std::size(kEngineNames) == 339, "339 named engine ids");
// As the rows ascend, a look at the end rows bounds the whole table.
static_assert(kMasterNames[std::size(kMasterNames) - 1].id <= AUDM_MSG_ID_MAX, "master ids end at 777");
static_assert(kEngineNames[0].id >= 1001 && kEngineNames[std::size(kEngineNames) - 1].id <= AUD_MSG_ID_MAX,
              "engine ids lie in 1001..3800");

// The search stops at the first row whose id is not below the wanted one, so the match must still
// be tested. With rows 3 and 7, id 5 lands on 7 and gives the unknown name; id 8 lands on end,
// which is tested first because it must not be read.
template <size_t N> const char *Find(const MsgName (&rows)[N], u32 id)
{
    const MsgName *end = rows + N;
    const MsgName *row = std::lower_bound(rows, end, id, [](const MsgName &r, u32 v) { return r.id < v; });
    return row != end && row->id == id ? row->text : AUD_MSG_UNKNOWN_NAME;
}

// Indexed by the mode's value, so the order of the texts has to follow the mode constants.
const char *const kOutputModes[AUD_OUTPUT_MODE_NUM] = {"AUTO", "Built-in Speaker", "USB", "LINE OUT", "HDMI", "BT"};

// The engine messages whose parameters are the address and length of data.
constexpr u32 kDataMsgs[] = {
    MSG_ADD_ENCODER,     MSG_AUTH_DTMF_NO,        MSG_ADD_DECODER,        MSG_AIO_MAP,           MSG_RTP_DATA,
    MSG_REMOTE_PKT_LOSS, MSG_ADD_CODEC_CAP,       MSG_FEC_DEC_CTRL,       MSG_FEC_ENC_CTRL,      MSG_CPU_CONFIG,
    MSG_SET_MIC_CHECK,   MSG_SET_PHASE_PARAM,     MSG_SET_SPK_PARAM,      MSG_CONFIG_PARAM,      MSG_CAP_SET,
    MSG_RTCP_STREAM,     MSG_MOTOR_STATUS,        MSG_SET_OUTPUT_DEVICES, MSG_SET_INPUT_DEVICES, MSG_GET_DEBUG_INFO,
    MSG_FLASH_DATA,      MSG_SET_WATER_MARK_INFO, MSG_MONIT_EVENT_DATA,   MSG_MONIT_EVENT_CTRL,  MSG_SET_AUX_RESULT,
    MSG_SET_CONTEXT,     MSG_SET_AIO_CALLBACK,
};
static_assert(std::size(kDataMsgs) == 27, "27 data messages");

}  // namespace

extern "C" {

const char *AudGetAudmMsgStr(u32 msgId)
{
    return Find(kMasterNames, msgId);
}

const char *AudGetAudsMsgStr(u32 msgId)
{
    return Find(kEngineNames, msgId);
}

const char *AudGetAudsOutPutStr(u32 mode)
{
    return mode < AUD_OUTPUT_MODE_NUM ? kOutputModes[mode] : AUD_OUTPUT_MODE_UNKNOWN_NAME;
}

u32 AudCheckDataMsg(u32 msgId)
{
    return std::find(std::begin(kDataMsgs), std::end(kDataMsgs), msgId) != std::end(kDataMsgs) ? 1u : 0u;
}

// A set of its own beside the one of AudCheckDataMsg: MSG_FLASH_DATA is in both,
// MSG_SET_AUDIO_LOOP only here, MSG_RTP_DATA only there.
u32 AudIsApiDataMsg(u32 msgId)
{
    static const u32 kApiDataMsgs[] = {
        MSG_SET_RCV_CODEC_CAP,        MSG_SET_SEND_CODEC,        MSG_SET_RCV_CODEC,
        MSG_REMOTE_PKT_LOSS,          MSG_SET_AUDIO_LOOP,        MSG_AUTH_DTMF_NO,
        MSG_DEC_SITE_STREAM_INFO,     MSG_ENC_SITE_STREAM_INFO,  MSG_GET_CODEC_CAPABILITY,
        MSG_INIT_MONITOR_DEVICE_CAPS, MSG_LAYER_SUBSCRIBE_EVENT, MSG_FLASH_DATA,
        MSG_SET_WATER_MARK_INFO,      MSG_MOTOR_STATUS,          MSG_GET_DEBUG_INFO,
        MSG_SET_AUX_RESULT,           MSG_SET_CONTEXT,           MSG_SYS_GET_VOLUME_RANGE,
        MSG_SET_AIO_CALLBACK,
    };
    static_assert(sizeof(kApiDataMsgs) / sizeof(kApiDataMsgs[0]) == 19, "nineteen engine-interface data messages");
    return std::find(std::begin(kApiDataMsgs), std::end(kApiDataMsgs), msgId) != std::end(kApiDataMsgs) ? 1u : 0u;
}

const char *AudGetTaskName(u32 taskId)
{
    return taskId < AUD_TASK_BUTT ? g_audTaskIdTable[taskId].name : AUD_TASK_UNKNOWN_NAME;
}

// Scans from id 0 and returns the first match. A null or unknown name gives AUD_TASK_BUTT, which
// AudGetTaskName in turn maps to the unknown name.
u32 AudGetTaskIdByName(const char *name)
{
    if (name == nullptr) {
        return AUD_TASK_BUTT;
    }
    for (u32 id = 0; id < AUD_TASK_BUTT; ++id) {
        if (strncmp(g_audTaskIdTable[id].name, name, AUD_TASK_NAME_LEN) == 0) {
            return id;
        }
    }
    return AUD_TASK_BUTT;
}

}  // extern "C"
