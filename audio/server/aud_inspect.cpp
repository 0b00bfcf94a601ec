// Audio server inspection items.
#include "aud_inspect.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "aud_config.h"
#include "aud_server_main.h"
#include "aud_trace.h"
#include "audio_msg.h"
#include "om_inspect_client.h"
#include "om_log_client.h"
#include "os_msg.h"

namespace {

// Registers a fixed table of audio checks with the inspection client and supplies the handlers
// that fill in each result record. Some handlers answer at once, from stored configuration keys,
// from the projection code or from a synchronous query to the AUDIOCTRL task. Others post a
// message to that task, mark the record as running and return; the AudSet...Result functions then
// send a fresh record under the same item name. The table ties this together: its row position
// serves as the query index and as the way late results find their name, so row order matters as
// much as row content.
const char kClientName[] = "Audio_inspect";
const char kLogSource[] = "audio_inspect";
const char kSuccess[] = "success";
const char kFail[] = "fail";
const char kRunning[] = "running";
const char kNormal[] = "normal";
const char kAbnormal[] = "abnormal";

// These three are row positions in kItems, counted from 0: the echo row is the fifteenth, hence
// 14. Inserting or moving a row above them makes late results go out under another item's name.
constexpr u32 kIndexEcho = 14;
constexpr u32 kIndexProjectionSame = 16;
constexpr u32 kIndexHighFre = 17;
constexpr u32 kMsgUltraCodeDetect = 129;
constexpr u32 kMsgUltraHighFreDetect = 130;
constexpr u32 kCodeMasked = 4;
constexpr size_t kCodeMax = 9;

// The first three members and value are what registration and logging draw on; value is passed to
// the inspection client as the item's timeout.
struct ItemRow {
    const char *name;
    const char *desc;
    NuviOmInspectHandler handler;
    u32 value;
};

// Row position is part of the message protocol: QueryEngine sends it to the AUDIOCTRL task as the
// item to look up. A reordered table would still compile but ask for a different item's status.
const ItemRow kItems[AUD_INSPECT_ITEM_COUNT] = {
    {"aud_MicAll_ft", "mic all switch", AudMicAllFt, 1},
    {"aud_MicHwLink_ft", "mic nums check", AudProcInspectEventHandler, 1},
    {"aud_MicSwitch_ft", "part mic switch", AudMicSwitchFt, 1},
    {"aud_lineLocal_ft", "audio in local", AudLineLocalFt, 1},
    {"aud_lineRemote_ft", "audio in remote", AudLineRemoteFt, 1},
    {"aud_aecCaps_ft", "aec", AudProcInspectEventHandler, 1},
    {"aud_lineInLink_ft", "line in", AudProcInspectEventHandler, 1},
    {"aud_lineOutLink_ft", "line out", AudProcInspectEventHandler, 1},
    {"aud_outNotSpk_ft", "out not speak", AudProcInspectEventHandler, 1},
    {"aud_SpkQuiet_ft", "speak quiet", AudSpkQuietFt, 1},
    {"aud_deviceModeEx_ft", "device mode", AudProcInspectEventHandler, 1},
    {"aud_outModeEx_ft", "play mode", AudProcInspectEventHandler, 1},
    {"aud_lineIn_ft", "line in", AudProcInspectEventHandler, 1},
    {"aud_lineOut_ft", "line out", AudProcInspectEventHandler, 1},
    {"aud_echoDetect_ft", "echo detect", AudEchoDetectFt, 120000},
    {"aud_ultraSoundProjectionShow_ft", "projection show", AudUltraProjectionShowFt, 2000},
    {"aud_ultraSoundProjectionSame_ft", "projection same", AudUltraProjectionSameFt, 7000},
    {"aud_ultraSoundHighFreExist_ft", "high fre exist", AudUltraHighFreExistFt, 6000},
};

// Linear search, comparing at most INSPECT_NAME_LEN characters. A null or unknown name gives
// AUD_INSPECT_ITEM_COUNT, one past the last row, so a caller must check the range before indexing
// kItems with it.
u32 IndexOf(const char *name)
{
    if (name != nullptr) {
        for (u32 i = 0; i < AUD_INSPECT_ITEM_COUNT; i++) {
            if (strncmp(name, kItems[i].name, INSPECT_NAME_LEN) == 0) {
                return i;
            }
        }
    }
    return AUD_INSPECT_ITEM_COUNT;
}

const char *DescOf(const char *name)
{
    u32 i = IndexOf(name);
    return i < AUD_INSPECT_ITEM_COUNT ? kItems[i].desc : "invalid para";
}

void InspectLog(u8 level, u16 type, const char *format, ...) __attribute__((format(printf, 3, 4)));
// Formats into a local buffer first; text longer than the buffer is cut, and a formatting error
// drops the record. The finished text is passed on through "%s", so percent signs in it are not
// read as format directives. Since __LINE__ is expanded here, records from all callers carry the
// same line number.
void InspectLog(u8 level, u16 type, const char *format, ...)
{
    char text[PLOG_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    NuviOmLogGeneralLogRecord(level, type, kLogSource, static_cast<u8>(sizeof(kLogSource) - 1), __LINE__, "%s", text);
}

// Bounded copy into a record field; false when it does not fit.
bool CopyField(char *field, size_t size, const char *text)
{
    // snprintf returns the length the whole text needs, not what was written. With an 8-byte
    // field, "abnormal" returns 8, which is not below 8, so the result is false and the field
    // keeps the terminated "abnorma". A null text is stored as an empty string.
    int n = snprintf(field, size, "%s", text != nullptr ? text : "");
    return n >= 0 && static_cast<size_t>(n) < size;
}

// Fills state and text independently: a value that does not fit is logged and stays in the record
// cut short, and the other field is still written.
void SetResult(tagNuviOmInspectionResult *item, const char *result, const char *data)
{
    if (!CopyField(item->state, sizeof(item->state), result)) {
        AUD_LOG_ERR("get inspect result fail ret(%d)", -1);
    }
    if (!CopyField(item->text, sizeof(item->text), data)) {
        AUD_LOG_ERR("get inspect data fail ret(%d)", -1);
    }
}

// Sets the state alone and leaves the item's text as it was, for checks whose data comes later.
void SetState(tagNuviOmInspectionResult *item, const char *result)
{
    if (!CopyField(item->state, sizeof(item->state), result)) {
        AUD_LOG_ERR("get inspect result fail ret(%d)", -1);
    }
}

void LogItem(const char *name, const char *data)
{
    InspectLog(NUVI_OM_LOG_LEVEL_INFO, NUVI_OM_LOG_TYPE_SYSTEM, "Inspect audio %s, result = %s.", DescOf(name), data);
}

// Status 1 normal, 0 abnormal, anything else a failure.
void ReportStatus(tagNuviOmInspectionResult *item, i32 status)
{
    // The state tells whether the check could be carried out, the text what it found. A status of
    // 0 is therefore a "success" with "abnormal" data, while -1 or an engine status such as 2
    // gives "fail".
    if (status == 1) {
        SetResult(item, kSuccess, kNormal);
    } else if (status == 0) {
        SetResult(item, kSuccess, kAbnormal);
    } else {
        SetResult(item, kFail, kAbnormal);
    }
    LogItem(item->name, item->text);
}

// -1 when the key cannot be read.
i32 ReadKey(const char *key)
{
    // The value is read unsigned but returned signed to make room for -1, so a stored value above
    // 0x7FFFFFFF also comes out negative and is treated by the callers as unreadable.
    u32 value = 0;
    if (ConfigGetInt(key, &value, 0) != 0) {
        return -1;
    }
    return static_cast<i32>(value);
}

// Compares one key with the value that counts as normal. For AUDIO.MUTE with want 0, a stored 0
// gives status 1 (normal), a stored 1 gives 0 (abnormal), and an unreadable key gives -1 (fail).
// The return value is 1 only for a missing record; a failed check still returns 0, with the
// failure held in the record.
u32 ConfigItem(tagNuviOmInspectionResult *item, const char *key, u32 want)
{
    if (item == nullptr) {
        AUD_LOG_ERR("[%s] Inspect param is null", __func__);
        return 1;
    }
    i32 value = ReadKey(key);
    ReportStatus(item, value < 0 ? -1 : (static_cast<u32>(value) == want ? 1 : 0));
    return 0;
}

// Posts to the control task without collecting a reply; the return value covers the transfer, not
// the outcome of the request. msgId is narrowed to 16 bits, which the ids used here, such as 129
// and 130, fit.
u32 SendToCtrl(u32 msgId, u64 param1)
{
    AudioMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.taskId = AUD_TASK_API;
    msg.msgId = static_cast<u16>(msgId);
    msg.sdwParam1 = param1;
    return AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0);
}

// The engine's status for an item, 0..255, or -1 without a 4-byte reply.
i32 QueryEngine(u32 index)
{
    AudioMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.taskId = AUD_TASK_API;
    msg.msgId = MSG_INSPECT_GET_DEV_STATUS;
    msg.sdwParam1 = index;
    TagMsgBlock *reply = nullptr;
    u32 ret = AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDIOCTRL, &msg, &reply, 0);
    i32 status = -1;
    // The length and pointer are checked before the data is touched. Only the first byte in memory
    // is used, which is the low byte of a 32-bit value on a little-endian machine.
    if (ret == 0 && reply != nullptr && reply->dataLen == sizeof(u32) && reply->data != nullptr) {
        status = static_cast<const u8 *>(reply->data)[0];
    } else {
        AUD_LOG_ERR("NuviOmInspectGetInfoFromAudio failed");
    }
    // The reply is released on the failure path too, for instance when its length was wrong. The
    // status has been copied out by then, so nothing refers to the block afterwards.
    if (reply != nullptr) {
        OsMsgSynRespFree(reply);
    }
    return status;
}

// The code with its first characters hidden, as the projection client shows codes.
std::string MaskedCode(const char *code)
{
    // strnlen keeps the read within kCodeMax characters even if no terminator comes earlier.
    // "123456" becomes "****56", a code of four characters or fewer is hidden completely, and null
    // gives an empty string.
    std::string masked(code != nullptr ? code : "", code != nullptr ? strnlen(code, kCodeMax) : 0);
    for (size_t i = 0; i < masked.size() && i < kCodeMasked; i++) {
        masked[i] = '*';
    }
    return masked;
}

// Builds a new record because the one given to the handler belongs to a call that has already
// returned. The name is what links this record to its item, so it must be the one registered from
// kItems.
void SendLate(const char *name, const char *result, const char *text)
{
    tagNuviOmInspectionResult rec;
    memset(&rec, 0, sizeof(rec));
    CopyField(rec.name, sizeof(rec.name), name);
    SetResult(&rec, result, text);
    u32 ret = NuviOmInspectSendResult(&rec);
    if (ret != 0) {
        AUD_LOG_WARN("send inspect result of %s failed, ret[%u]", name, ret);
    }
}

}  // namespace

// The client is initialised before the handlers are registered, and the first step that fails ends
// the function with that step's error code.
u32 AudioInspectionExecInit(void)
{
    u32 ret = NuviOmInspectClientInit(kClientName);
    if (ret != 0) {
        AUD_LOG_ERR("NuviOmInspectClientInit failed, ret[%u] \n", ret);
        return ret;
    }
    NuviOmInspectItem items[AUD_INSPECT_ITEM_COUNT];
    memset(items, 0, sizeof(items));
    for (u32 i = 0; i < AUD_INSPECT_ITEM_COUNT; i++) {
        CopyField(items[i].name, sizeof(items[i].name), kItems[i].name);
        items[i].handler = kItems[i].handler;
        items[i].timeout = kItems[i].value;
    }
    ret = NuviOmInspectRegHandler(items, AUD_INSPECT_ITEM_COUNT);
    if (ret != 0) {
        AUD_LOG_ERR("InspectErrCode: %u \n", ret);
        return ret;
    }
    AUD_LOG_INFO("AudioInspectionExecInit success.");
    return 0;
}

u32 AudInspectExitUninit(void)
{
    u32 ret = NuviOmInspectClientUnInit();
    if (ret != 0) {
        AUD_LOG_ERR("NuviOmInspectClientUnInit failed, ret[%u] \n", ret);
        return ret;
    }
    AUD_LOG_INFO("NuviOmInspectClientUnInit success.");
    return 0;
}

u32 AudMicAllFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    return ConfigItem(item, "AUDIO.MUTE", 0);
}

u32 AudMicSwitchFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    if (item == nullptr) {
        AUD_LOG_ERR("[%s] Inspect param is null", __func__);
        return 1;
    }
    static const char *const kKeys[] = {"AUDIO.MUTE", "AUDIO.INPUT_ENABLE.0", "AUDIO.INPUT_ENABLE.1",
                                        "AUDIO.INPUT_ENABLE.2", "AUDIO.INPUT_ENABLE.3"};
    // One nonzero key is enough for normal, and all zeros mean abnormal. An unreadable key
    // overrides what was found before it: values 0, 1 and then a failed read end as -1, reported
    // as a failure.
    i32 status = 0;
    for (const char *key : kKeys) {
        i32 value = ReadKey(key);
        if (value < 0) {
            status = -1;
            break;
        }
        if (value != 0) {
            status = 1;
        }
    }
    ReportStatus(item, status);
    return 0;
}

u32 AudLineLocalFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    return ConfigItem(item, "AUDIO.LINEIN_LOCALOUT", 0);
}

// Here a stored 1 is the normal value, unlike the other single-key checks, which expect 0.
u32 AudLineRemoteFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    return ConfigItem(item, "AUDIO.LINEIN_REMOTEOUT", 1);
}

u32 AudSpkQuietFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    return ConfigItem(item, "AUDIO.QUIET", 0);
}

// Shared by several rows: the record's own name decides which row index is sent to the engine
// query.
u32 AudProcInspectEventHandler(const char *, u32, tagNuviOmInspectionResult *item)
{
    if (item == nullptr) {
        AUD_LOG_ERR("[%s] Inspect param is null", __func__);
        return 1;
    }
    ReportStatus(item, QueryEngine(IndexOf(item->name)));
    return 0;
}

u32 AudEchoDetectFt(const char *cmd, u32 argLen, tagNuviOmInspectionResult *item)
{
    if (item == nullptr) {
        AUD_LOG_ERR("[%s] Inspect param is null", __func__);
        return 1;
    }
    // The command is copied with argLen as the limit, so it need not be terminated; a null command
    // becomes an empty text and counts as a start.
    std::string text(cmd != nullptr ? cmd : "", cmd != nullptr ? strnlen(cmd, argLen) : 0);
    // Tested before the stop command, so a text holding both counts as done. It returns without
    // changing the record or sending a message.
    if (text.find(INSPECT_REQ_CMD_DONE) != std::string::npos) {
        return 0;
    }
    bool stop = text.find(INSPECT_REQ_CMD_STOP) != std::string::npos;
    AUD_LOG_INFO("AudEchoDetectFt %s %u", text.c_str(), stop ? 0u : 1u);
    // Only a start marks the item as running; a stop leaves the record's state as it came in. A
    // failed send below is logged but does not take the running state back.
    if (!stop) {
        SetState(item, kRunning);
    }
    u32 ret = SendToCtrl(stop ? MSG_STOP_SF : MSG_START_SF, 0);
    if (ret != 0) {
        AUD_LOG_ERR("send detect msg Failed! ret[0x%x]", ret);
    }
    InspectLog(NUVI_OM_LOG_LEVEL_INFO, NUVI_OM_LOG_TYPE_OPERATION, "%s ECHO DETECT", stop ? "STOP" : "START");
    return 0;
}

u32 AudUltraProjectionShowFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    if (item == nullptr) {
        AUD_LOG_ERR("[%s] Inspect param is null", __func__);
        return 1;
    }
    const char *code = AudioGetProjectionCode();
    // The code is masked before it enters the record, and the log line is built from the record,
    // so neither holds the full code. The temporary string lives until SetResult returns, by which
    // time its characters have been copied.
    SetResult(item, kSuccess, MaskedCode(code).c_str());
    LogItem(item->name, item->text);
    return 0;
}

u32 AudUltraProjectionSameFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    if (item == nullptr) {
        AUD_LOG_ERR("[%s] Inspect param is null", __func__);
        return 1;
    }
    // Only starts the detection. The record says running even if the send failed, and
    // AudSetUltraCodeDetectResult sends the outcome under the same item.
    u32 ret = SendToCtrl(kMsgUltraCodeDetect, 0);
    if (ret != 0) {
        AUD_LOG_ERR("send detect msg Failed! ret[0x%x]", ret);
    }
    SetState(item, kRunning);
    return 0;
}

u32 AudUltraHighFreExistFt(const char *, u32, tagNuviOmInspectionResult *item)
{
    if (item == nullptr) {
        AUD_LOG_ERR("[%s] Inspect param is null", __func__);
        return 1;
    }
    // Statuses 1 and 2 are final answers and end the check here without starting a detection.
    // Other values, including 0 and the -1 of a failed query, go on to request one and report
    // running.
    i32 status = QueryEngine(kIndexHighFre);
    if (status == 1 || status == 2) {
        SetResult(item, kSuccess, status == 1 ? "UseErr" : "RateErr");
        LogItem(item->name, item->text);
        return 0;
    }
    u32 ret = SendToCtrl(kMsgUltraHighFreDetect, 0);
    if (ret != 0) {
        AUD_LOG_ERR("send detect msg Failed! ret[0x%x]", ret);
    }
    SetState(item, kRunning);
    return 0;
}

// Can be called repeatedly: with finished at 0 it sends the text as an interim record still marked
// running, and a nonzero value sends the success record and writes the operation log entry.
void AudSetEchoDetectResult(u8 finished, const char *text)
{
    const char *name = kItems[kIndexEcho].name;
    if (finished != 0) {
        SendLate(name, kSuccess, text);
        InspectLog(NUVI_OM_LOG_LEVEL_INFO, NUVI_OM_LOG_TYPE_OPERATION, "END ECHO DETECT %s %s", kSuccess,
                   text != nullptr ? text : "");
    } else {
        SendLate(name, kRunning, text);
    }
}

// Sends the outcome as a success whatever the text says, so the finding itself must be in the
// text. Null is allowed: the record gets an empty string, and the log call substitutes one because
// it formats the pointer directly.
void AudSetUltraCodeDetectResult(const char *text)
{
    const char *name = kItems[kIndexProjectionSame].name;
    SendLate(name, kSuccess, text);
    LogItem(name, text != nullptr ? text : "");
}

void AudSetUltraHFreResult(const char *text)
{
    const char *name = kItems[kIndexHighFre].name;
    SendLate(name, kSuccess, text);
    LogItem(name, text != nullptr ? text : "");
}
