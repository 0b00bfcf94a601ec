/*
 * The microphone-array commands of AIAdaptCMDControl: each handler reads its
 * argument record at the byte positions the engine writes and calls the
 * microphone control adapter (aud_mic_ctrl.cpp).
 */
#include <cstddef>

#include "aud_hal_ai_cmd.h"
#include "aud_hal_ai_state.h"
#include "aud_mic_ctrl.h"

namespace {

constexpr u32 kLogError = 3;
/* The gain query's failure. */
constexpr u32 kMicGainFailed = 0xFFFFFFFFu;
/* The boolean queries answer this for false. */
constexpr u32 kMicFalse = 0;

/* Command 11: an array's status report, its data inline. */
struct AudAiMicStatusReport {
    // AudioMicRefreshStatus copies these two words from the start of the record, so their order
    // and place must not change.
    u32 micId;
    u32 cmdId;
    u8 reserved[16];
    // 384 - 24 = 360 bytes, while the longest field, the flash block, takes 52. The report carries
    // no length; the adapter derives it from the command id.
    u8 data[AUD_MIC_POST_BYTES - 24];
};
// The asserts on these records pin the positions at which the engine writes. A member that moves
// stops the build here, where otherwise a handler would read the wrong bytes.
static_assert(offsetof(AudAiMicStatusReport, cmdId) == 4, "command id at byte 4");
static_assert(offsetof(AudAiMicStatusReport, data) == 24, "data at byte 24");

/* Command 12: a copy of the whole status cache. */
struct AudAiMicSyncArg {
    u32 head[2];
    // Byte 8 for this pointer and byte 16 for the length hold only with 8-byte pointers. With
    // 4-byte pointers the length would land at byte 12 and the assert below would fail.
    const u8 *status;
    u32 length;
};
static_assert(offsetof(AudAiMicSyncArg, status) == 8, "status at byte 8");
static_assert(offsetof(AudAiMicSyncArg, length) == 16, "length at byte 16");

/* Command 13: an acknowledgement, its data inline. */
struct AudAiMicAckArg {
    // Takes bytes 0 to 11, which puts reserved0 at 12 and dataLen at 16. The record posted to an
    // array, AudMicPostRecord, has the same layout.
    AudioMicApiCmd cmd;
    u32 reserved0;
    u32 dataLen;
    u32 reserved1;
    u8 data[AUD_MIC_POST_BYTES - 24];
};
static_assert(offsetof(AudAiMicAckArg, dataLen) == 16, "data length at byte 16");
static_assert(offsetof(AudAiMicAckArg, data) == 24, "data at byte 24");

/* Command 15. */
struct AudAiMicCmdValidArg {
    u32 head[2];
    u32 cmdId;
    u32 reserved;
    u32 type;
};
static_assert(offsetof(AudAiMicCmdValidArg, cmdId) == 8, "command id at byte 8");
static_assert(offsetof(AudAiMicCmdValidArg, type) == 16, "type at byte 16");

/* Command 18. */
struct AudAiMicCmdDataLenArg {
    u32 head;
    u32 cmdId;
    u32 reserved[2];
    u32 dataLen; /* out */
};
static_assert(offsetof(AudAiMicCmdDataLenArg, cmdId) == 4, "command id at byte 4");
static_assert(offsetof(AudAiMicCmdDataLenArg, dataLen) == 16, "data length at byte 16");

/* Command 20. */
struct AudAiMicApIdArg {
    u32 head[3];
    u32 apId; /* out */
};
static_assert(offsetof(AudAiMicApIdArg, apId) == 12, "AP id at byte 12");

/* Command 21: an API command with its data. */
struct AudAiMicCtrlArg {
    // For a set these are the bytes to send; for a get answered from the cache this is where the
    // value is written.
    u8 *data;
    u32 dataLen;
    u32 result; /* out */
    AudioMicApiCmd apiCmd;
};
static_assert(offsetof(AudAiMicCtrlArg, dataLen) == 8, "data length at byte 8");
static_assert(offsetof(AudAiMicCtrlArg, result) == 12, "result at byte 12");
static_assert(offsetof(AudAiMicCtrlArg, apiCmd) == 16, "API command at byte 16");

/* Command 22: a field of the status cache. */
struct AudAiMicStatusCtrlArg {
    u8 *data;
    u32 length;
    u32 result; /* out */
    u32 micId;
    u32 cmdId;
    u32 cmdType; /* 0 get, 1 set */
};
static_assert(offsetof(AudAiMicStatusCtrlArg, length) == 8, "length at byte 8");
static_assert(offsetof(AudAiMicStatusCtrlArg, result) == 12, "result at byte 12");
static_assert(offsetof(AudAiMicStatusCtrlArg, micId) == 16, "microphone id at byte 16");
static_assert(offsetof(AudAiMicStatusCtrlArg, cmdId) == 20, "command id at byte 20");
static_assert(offsetof(AudAiMicStatusCtrlArg, cmdType) == 24, "get/set at byte 24");

/* Command 24. */
struct AudAiMicGainArg {
    const u8 *flash;
    float *gains;
    u32 count;
};
static_assert(offsetof(AudAiMicGainArg, gains) == 8, "gains at byte 8");
static_assert(offsetof(AudAiMicGainArg, count) == 16, "count at byte 16");

/* Command 26. */
struct AudAiMicAllStatusArg {
    u32 head[2];
    char *text;
    u32 capacity;
};
static_assert(offsetof(AudAiMicAllStatusArg, text) == 8, "text at byte 8");
static_assert(offsetof(AudAiMicAllStatusArg, capacity) == 16, "capacity at byte 16");

/* Command 28. */
struct AudAiMicCmdLogArg {
    u32 head[2];
    const AudioMicApiCmd *log; /* out */
    u32 direction;
};
static_assert(offsetof(AudAiMicCmdLogArg, log) == 8, "log at byte 8");
static_assert(offsetof(AudAiMicCmdLogArg, direction) == 16, "direction at byte 16");

// Returns true for a null pointer after logging its name. Joined with ||, the first missing
// pointer ends the test and is the only one logged.
bool Missing(const void *pointer, const char *name)
{
    if (pointer != nullptr) {
        return false;
    }
    AudHalAdaptLog(kLogError, __FILE__, __LINE__, "Check pointer Failed ! %s is NULL ~!", name);
    return true;
}

/* The argument and the state; the argument is left to the adapter where
 * the handler does not read it. */
bool ArgOrStateMissing(const void *argument)
{
    return Missing(argument, "data") || Missing(AudGetHalAIInfoPtr(), "halAIInfoPtr");
}

}  // namespace

u32 AIAdaptInitMicCtrl(void *argument)
{
    // Only the state is tested here. A null argument is refused by AudMicAdaptTermInit and so
    // comes back as AUD_MIC_FAILED, not as AUD_HAL_ERR_NULL. A record that is already adapted
    // gives the same code and keeps its values.
    if (Missing(AudGetHalAIInfoPtr(), "halAIInfoPtr")) {
        return AUD_HAL_ERR_NULL;
    }
    u32 ret = AudMicAdaptTermInit(static_cast<AudMicAdaptCtrl *>(argument));
    if (ret != AUD_MIC_OK) {
        AudHalAdaptLog(kLogError, __FILE__, __LINE__, "AIAdapt Init MicCtrl Failed! <%d>", (int)ret);
        return AUD_MIC_FAILED;
    }
    return AUD_HAL_OK;
}

u32 AIAdaptRefreshMicStatus(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    const auto *report = static_cast<const AudAiMicStatusReport *>(argument);
    // The whole record goes in as the head and its inline bytes as the value. The adapter's
    // different error codes are folded into AUD_HAL_ERR_FAILED; the log tells them apart.
    return AudioMicRefreshStatus(report, report->data) == AUD_MIC_OK ? AUD_HAL_OK : AUD_HAL_ERR_FAILED;
}

u32 AIAdaptSyncMicStatusFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    const auto *arg = static_cast<const AudAiMicSyncArg *>(argument);
    // The length must be exactly AUD_MIC_ALL_STATUS_BYTES. A shorter copy is refused as a whole,
    // never merged into part of the cache.
    if (AudioMicSyncMicStatus(arg->status, arg->length) != AUD_MIC_OK) {
        AudHalAdaptLog(kLogError, __FILE__, __LINE__, "AIAdapt Sync Mic Status Failed!");
        return AUD_MIC_FAILED;
    }
    return AUD_HAL_OK;
}

u32 AIAdaptMicAckCallbackHandle(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    const auto *ack = static_cast<const AudAiMicAckArg *>(argument);
    // AUD_HAL_OK means that the acknowledgement was well formed, not that it reached the master
    // processor: a failed forward is only logged by the adapter.
    const u32 ret = AudioMicCallbackAckHandler(&ack->cmd, ack->data, ack->dataLen);
    return ret == AUD_MIC_OK ? AUD_HAL_OK : AUD_HAL_ERR_FAILED;
}

u32 AIAdaptMicIsCmdValid(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    const auto *arg = static_cast<const AudAiMicCmdValidArg *>(argument);
    // Three answers are possible: AUD_HAL_OK for yes, kMicFalse for no and AUD_HAL_ERR_NULL for a
    // missing argument. Compare with AUD_HAL_OK to recognise a yes.
    return AudioMicIsCmdValid(arg->cmdId, arg->type) != 0 ? AUD_HAL_OK : kMicFalse;
}

u32 AIAdaptMicIsLink(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    // The argument is a bare microphone id. An id outside the arrays answers kMicFalse, just like
    // an array that is not linked.
    return AudioMicIsLink(*static_cast<const u32 *>(argument)) != 0 ? AUD_HAL_OK : kMicFalse;
}

u32 AIAdaptMicIsInit(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    // The argument is not read, yet it must not be null, because the common test above refuses
    // null.
    return AudioMicIsInit() != 0 ? AUD_HAL_OK : kMicFalse;
}

u32 AIAdaptGetCmdDataLen(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    auto *arg = static_cast<AudAiMicCmdDataLenArg *>(argument);
    // An unknown command id yields length 0 together with AUD_HAL_OK, so the caller has to look at
    // dataLen to notice it.
    arg->dataLen = AudioMicGetCmdDataLen(arg->cmdId);
    return AUD_HAL_OK;
}

u32 AIAdaptMicInit(void *argument)
{
    // A successful call also clears the cached status of the arrays, so each one counts as
    // unlinked until a new report or a sync arrives.
    if (Missing(AudGetHalAIInfoPtr(), "halAIInfoPtr")) {
        return AUD_HAL_ERR_NULL;
    }
    /* Eight time-outs; the adapter refuses a missing table. */
    const u32 ret = AudioMicInit(static_cast<const u32 *>(argument), AUD_MIC_CMD_NUM * sizeof(u32));
    // A refused table is answered with kMicFalse, the value the yes/no queries use, and not with
    // an error code.
    return ret == AUD_MIC_OK ? AUD_HAL_OK : kMicFalse;
}

u32 AIAdaptMicGetAPID(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    static_cast<AudAiMicApIdArg *>(argument)->apId = AudioMicGetLocalAPId();
    return AUD_HAL_OK;
}

u32 AIAdaptCallMicCtrlFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    auto *arg = static_cast<AudAiMicCtrlArg *>(argument);
    // The command is copied out of the record first, so the adapter works on a copy and the write
    // to result cannot touch it.
    const AudioMicApiCmd apiCmd = arg->apiCmd;
    // The outcome lies in result. The handler itself answers AUD_HAL_OK even when the command was
    // refused.
    arg->result = AUDIO_MicCtrl(&apiCmd, arg->data, arg->dataLen);
    return AUD_HAL_OK;
}

u32 AIAdaptCallAudioMicCtrlFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    auto *arg = static_cast<AudAiMicStatusCtrlArg *>(argument);
    // Goes straight to the status cache: nothing is sent to an array, and the get/set rights of
    // the command profile are not consulted. The outcome is again in result.
    arg->result = AudioMicCtrl(arg->micId, arg->cmdId, arg->cmdType, arg->data, arg->length);
    return AUD_HAL_OK;
}

u32 AIAdaptGetLinkedMicNumFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    *static_cast<u32 *>(argument) = AudioInquireMicArrayNum();
    return AUD_HAL_OK;
}

u32 AIAdaptGetMicGainFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    const auto *arg = static_cast<const AudAiMicGainArg *>(argument);
    // The adapter wants exactly six gains and a flash block aligned to 4 bytes; otherwise this
    // query answers its own failure value.
    if (AUDIO_MicGainGetFloat(arg->flash, arg->gains, arg->count) != AUD_MIC_OK) {
        AudHalAdaptLog(kLogError, __FILE__, __LINE__, "AUDIO_MicGainGetFloat Failed!");
        return kMicGainFailed;
    }
    return AUD_HAL_OK;
}

u32 AIAdaptGetMicAllStatusFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    // The result is dropped on purpose: if the text does not fit the capacity, the buffer keeps
    // its old content and the answer is still AUD_HAL_OK.
    const auto *arg = static_cast<const AudAiMicAllStatusArg *>(argument);
    (void)AudioMicGetAllStatus(arg->text, arg->capacity);
    return AUD_HAL_OK;
}

// The argument is itself the output, a pointer variable that receives the address of the counters,
// one per log direction. No counters are copied.
u32 AIAdaptGetMicApiCmdSumFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    *static_cast<const u32 **>(argument) = AudioGetMicApiCmdSum();
    return AUD_HAL_OK;
}

u32 AIAdaptGetMicApiCmdLogFunc(void *argument)
{
    if (ArgOrStateMissing(argument)) {
        return AUD_HAL_ERR_NULL;
    }
    auto *arg = static_cast<AudAiMicCmdLogArg *>(argument);
    // Directions 0 and 1 exist. For another value the handler fails and leaves the log member of
    // the record as it was.
    const AudioMicApiCmd *log = AudioGetMicApiCmdLog(arg->direction);
    if (log == nullptr) {
        return AUD_HAL_ERR_FAILED;
    }
    arg->log = log;
    return AUD_HAL_OK;
}
