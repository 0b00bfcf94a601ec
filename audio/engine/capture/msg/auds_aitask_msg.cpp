/*
 * The capture task's control messages: each message that reaches AUDAI from
 * MCMSG, AUDCTRL, AUDAI, MSC or AUDULTRASOUND is looked up in
 * g_aiCtrlMsgMap in table order and handed to its handler.
 */
#include "auds_aitask_msg.h"

#include "aud_log.h"
#include "aud_msg.h"
#include "auds_aitask.h"

namespace {

// Dispatches the capture task's control messages by id: AudAIProCtrlTaskMsg walks g_aiCtrlMsgMap
// from its first row and returns what the first matching row's handler returns. Each listed row
// points to NotBuilt, which logs the id and gives AUD_ENG_ERR_STEP_2. An id without a row gets the
// same code, so a caller can tell the two cases apart only by the log line. The table is constant
// and no state is kept between messages.
u32 NotBuilt(AudioMsg *msg)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]not built: msg %u", "AudAIProCtrlTaskMsg",
                        static_cast<u32>(msg->msgId));
    return AUD_ENG_ERR_STEP_2;
}

}  // namespace

// The search stops at the first match, so a second row with the same id would never be reached.
// More rows than AUD_AI_CTRL_MSG_NUM do not compile; fewer would leave zeroed rows at the end,
// which match id 0 and have no handler. Change the constant together with the rows.
const AudAiCtrlMsgEntry g_aiCtrlMsgMap[AUD_AI_CTRL_MSG_NUM] = {
    {MSG_INPUT_GAIN, NotBuilt},
    {MSG_INPUT_SWITCH, NotBuilt},
    {MSG_DEBUG_INPUT_SWITCH, NotBuilt},
    {MSG_INPUT_KEY_SWITCH, NotBuilt},
    {MSG_LINEIN_TO_REMOTE, NotBuilt},
    {MSG_AIO_TASK_TIME, NotBuilt},
    {MSG_QUIT, NotBuilt},
    {MSG_SET_SAMPLERATE_AND_FRAMELEN, NotBuilt},
    {MSG_VOL_INFO_SWITCH, NotBuilt},
    {MSG_SYNC_STATUS_TO_MASTER, NotBuilt},
    {MSG_LOCAL_MIC_MUTE, NotBuilt},
    {MSG_3A_WORK_MODE, NotBuilt},
    {MSG_SET_EFFECT_MIC, NotBuilt},
    {MSG_MA_LINK_STATUS, NotBuilt},
    {MSG_MA_REPORT_VERSION, NotBuilt},
    {MSG_MA_SET_SLEEP, NotBuilt},
    {MSG_AIO_MAP, NotBuilt},
    {MSG_TERMINAL_TYPE, NotBuilt},
    {MSG_SYNC_MIC_KEY_CTRL, NotBuilt},
    {MSG_LINEIN_LOCAL_OUT, NotBuilt},
    {MSG_ENC_HOLD, NotBuilt},
    {MSG_LINEIN_MODE, NotBuilt},
    {MSG_INPUT_INSERT, NotBuilt},
    {MSG_AI_SET_INPUT_DEV, NotBuilt},
    {MSG_CAP_HDMI_CHECKDATA, NotBuilt},
    {MSG_PLAY_COMPOUND, NotBuilt},
    {MSG_TARVO_GAIN_CHANGE, NotBuilt},
    {MSG_LINE_IN_INSERT, NotBuilt},
    {MSG_MIC_ARRAY_MODE, NotBuilt},
    {MSG_SET_WAVEOUT_MUTE, NotBuilt},
    {MSG_SET_INPUT_GAIN, NotBuilt},
    {MSG_SYS_DRIVE_REPORT_AI, NotBuilt},
    {MSG_SEND_TOCODECCPU_AI_DATA, NotBuilt},
    {MSG_SLAVE_CPU_INFO, NotBuilt},
    {MSG_MONIT_EVENT_DATA, NotBuilt},
    {MSG_TERMINAL_SLEEP, NotBuilt},
    {MSG_OPS_INSERT, NotBuilt},
    {MSG_RESET_IIS, NotBuilt},
    {MSG_ANDROD_UPSTREAM_PORT, NotBuilt},
    {MSG_ANDROID_PLAYING, NotBuilt},
    {MSG_ANDROID_RECORDING, NotBuilt},
    {MSG_UAC_STREAM_STATE, NotBuilt},
    {MSG_DEV_STREAM_CONNECT, NotBuilt},
    {MSG_DEV_STREAM_DISCONNECT, NotBuilt},
    {MSG_ANDROID_OUT_DECODE_SOURCE, NotBuilt},
    {MSG_IN_DEVICE_SWITCH, NotBuilt},
    {MSG_IN_DEVICE_MUTE, NotBuilt},
    {MSG_SET_LINEIN_TYPE, NotBuilt},
    {MSG_SET_OUTPUT_MODE, NotBuilt},
    {MSG_SOFTMIC_GAIN, NotBuilt},
    {MSG_SCO_SAMPLE_SWITCH, NotBuilt},
    {MSG_SOFTMIC_GAIN_ENABLE, NotBuilt},
};

extern "C" {

u32 AudAIProCtrlTaskMsg(AudioMsg *msg)
{
    // Must come before the search, which reads msgId for every comparison.
    if (msg == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            "msgPtr");
        return AUD_ENG_ERR_NULL_PTR;
    }
    for (const AudAiCtrlMsgEntry &row : g_aiCtrlMsgMap) {
        if (row.msgId == msg->msgId) {
            // A row with a null handler accepts its message and does nothing, unlike an id without
            // a row, which is an error.
            return row.handler != nullptr ? row.handler(msg) : AUD_ENG_OK;
        }
    }
    // Reached only after the whole table was searched without a match.
    AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]UnSupport Msg, Enc Pro Failed! MsgID[0x%x]", __func__,
                        static_cast<u32>(msg->msgId));
    return AUD_ENG_ERR_STEP_2;
}

void AudsAiCmdMonitEvent(const void *devInfo)
{
    (void)devInfo;
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]not built", __func__);
}

void AudsResetIisEvent(void)
{
    AudsTraceInfoPrintf(AUD_TRACE_WARNING, __FILE__, __LINE__, "[%s]not built", __func__);
}

u32 AudAIGetLineInToRemote(void)
{
    return 0;
}

}  // extern "C"
