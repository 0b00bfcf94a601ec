// Notifications to the application. Each notify function posts one client
// message to task "notify"; the notify task's thread ("CLIENT_NOTIFY") is the
// only one that calls the application's callback, in queue order.
#include "pc_notify.h"

#include <cstring>

#include "os_mem.h"
#include "os_thread.h"
#include "pc_log.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "secbnd.h"

namespace {

// Turns client events into messages for the notify task and, on the receiving side, unpacks them
// and calls the application. The posting functions translate their input and go through Notify,
// which queues a copy of the body, so records may live on the sender's stack.
// ProjectionClientNotifyMsgProc checks each message and passes its id, two parameters and body to
// the callback. The two sides share the callback pointer and its flag, accessed atomically; until
// the start-up sets them, messages are dropped. Snapshot pixels are the one payload passed by
// pointer, and their ownership moves with the message.
constexpr u32 kConferenceRecordLen = 20;
constexpr u32 kVersionTextLen = 64;
constexpr size_t kDeviceNameMax = 256;
constexpr u32 kDoviDevice = 4;
constexpr u32 kErrorTableLen = 27;

// Error status reported when the handler of an id from 0 to 26 fails.
const u32 kErrorTable[kErrorTableLen] = {
    0, 1, 2, 3, 4, 12, 6, 9, 7, 10, 8, 11, 5, 440, 440, 440, 29, 440, 413, 414, 415, 416, 417, 400, 402, 403, 401,
};

// The application's callback and whether the start-up handed one over;
// written by the start-up, read on the notify thread.
PontivarNotifyCallback g_notifyCallback = nullptr;
// Kept apart from the pointer because a null callback can be handed over on purpose: messages are
// then consumed with result 0, while without a hand-over they fail with 1.
bool g_notifyHanded = false;

// Posts one notification (parameter 0 is always 0).
u32 Notify(u32 id, u32 param1, u32 param2, const void *body, u32 bodyLen, u8 log = 1, u32 param3 = 0)
{
    // Always the asynchronous path, so a result of 0 means the message was posted, not that the
    // application has seen it.
    return ProjectionClientMsgSend(id, 0, param1, param2, param3, body, bodyLen, PC_TASK_NOTIFY, 0, PC_TASK_NOTIFY, 0,
                                   PC_MSG_RESERVED, 0, log);
}

u32 NotifyError(u32 status, u32 param2 = 0)
{
    // All errors share one message id; the status travels as parameter 1, and there is no body.
    return Notify(PONTIVAR_ON_ERROR_NOTIFY, status, param2, nullptr, 0);
}

// An error with the error record as its body.
u32 NotifyErrorRecord(u32 status)
{
    // The status goes out twice, as parameter 1 and inside the record; the record's other bytes
    // are zero.
    PontivarErrorRecord record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    record.status = status;
    return Notify(PONTIVAR_ON_ERROR_NOTIFY, status, 0, &record, sizeof(record));
}

u32 Word(const void *record, u32 index)
{
    // Index counts 4-byte words, so index 2 reads bytes 8 to 11. The copy works at any alignment.
    // There is no bounds check here: callers verify the record length first.
    u32 value;
    std::memcpy(&value, static_cast<const u8 *>(record) + index * sizeof(u32), sizeof(value));
    return value;
}

// A snapshot notification owns a copy of its pixels (NotifySnapshotResult):
// the sender's buffer goes back to its queue before the callback runs. The
// copy is freed once the callback has returned.
void FreeSnapshotPixels(u32 msgId, const void *body, u32 bodyLen)
{
    // Only a snapshot message of exactly the record's size carries owned pixels. A failed snapshot
    // is posted under the error id, so it frees nothing here.
    if (msgId != PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED || body == nullptr || bodyLen != sizeof(PontivarSnapshotData)) {
        return;
    }
    PontivarSnapshotData record;
    // Copied out because the body starts at byte 60 of the message, which need not suit the
    // alignment of a structure holding a pointer.
    std::memcpy(&record, body, sizeof(record));
    if (record.data != nullptr) {
        (void)OsMemFree(const_cast<void *>(record.data));
    }
}

u32 AuxErrorOfReason(u32 reason)
{
    // Maps a refusal reason to the error status shown to the application, for example 43 to 34 and
    // 40 to 37; an unlisted reason becomes 22.
    switch (reason) {
        case 12: return 20;
        case 38: return 24;
        case 39: return 25;
        case 43: return 34;
        case 40: return 37;
        case 41: return 38;
        case 42: return 39;
        case 44: return 40;
        default: return 22;
    }
}

}  // namespace

u32 ProjectionClientNotifyMsgProc(TagMsgBlock *block)
{
    // One flag per thread, so the name is set on the first message a thread handles and not again.
    static thread_local bool named = false;
    if (!named) {
        (void)OsPthreadSetName("ProjectionClientNotifyMsgProc");
        named = true;
    }
    // The minimum length also protects the subtraction below, which would wrap for a message
    // shorter than its header.
    if (block == nullptr || block->data == nullptr || block->dataLen < PC_MSG_HEAD_LEN) {
        PC_LOG(PC_LOG_ERR, "input notify msg is null");
        return 1;
    }
    ProjectionClientMsg head;
    std::memcpy(&head, block->data, sizeof(head));
    // Subtracting from the received length avoids the overflow that adding 60 to a huge bodyLen
    // could cause. A message sent with a 100-byte body arrives as 164 bytes and passes, since 100
    // is within 104; the spare four are the tail.
    if (head.bodyLen > block->dataLen - PC_MSG_HEAD_LEN) {
        PC_LOG(PC_LOG_ERR, "notify msg %u body length %u beyond %u", head.msgId, head.bodyLen, block->dataLen);
        return 1;
    }
    // Points into the message itself, not at a copy, and is null for an empty body.
    const void *body = head.bodyLen != 0 ? static_cast<const u8 *>(block->data) + PC_MSG_HEAD_LEN : nullptr;
    // The acquire load pairs with the release store in ProjectionClientSetNotifyCallback, so a set
    // flag also makes the stored pointer visible. Pixels are freed on this path too, because no
    // one else owns them by now.
    if (!__atomic_load_n(&g_notifyHanded, __ATOMIC_ACQUIRE)) {
        PC_LOG(PC_LOG_ERR, "get glb mngr failed");
        FreeSnapshotPixels(head.msgId, body, head.bodyLen);
        return 1;
    }
    // Can still be null, either because null was handed over or because the callback was cleared
    // between the two loads.
    PontivarNotifyCallback callback = __atomic_load_n(&g_notifyCallback, __ATOMIC_ACQUIRE);
    if (callback != nullptr) {
        // The callback gets neither the body length nor parameters 0 and 3. Notifications whose
        // receiver needs the length therefore repeat it in parameter 2.
        callback(head.msgId, head.param1, head.param2, body);
    }
    // Must follow the callback, which may read the pixels until it returns.
    FreeSnapshotPixels(head.msgId, body, head.bodyLen);
    return 0;
}

void ProjectionClientSetNotifyCallback(PontivarNotifyCallback callback)
{
    // The pointer is stored before the flag; in the other order the notify thread could see the
    // flag set and still load the old pointer.
    __atomic_store_n(&g_notifyCallback, callback, __ATOMIC_RELEASE);
    __atomic_store_n(&g_notifyHanded, true, __ATOMIC_RELEASE);
}

void ProjectionClientClearNotifyCallback(void)
{
    // Reverse order of the set function: the flag drops first, so messages are refused before the
    // pointer goes away.
    __atomic_store_n(&g_notifyHanded, false, __ATOMIC_RELEASE);
    __atomic_store_n(&g_notifyCallback, nullptr, __ATOMIC_RELEASE);
}

u32 ProjectionClientNotifyError(u32 msgId)
{
    // The range test comes first so that the table is never read past its end. Entries at or above
    // PONTIVAR_ERROR_NONE stand for ids whose failure is not reported. For example, id 5 reports
    // status 12 and id 7 status 9, while id 27 returns 0 silently.
    if (msgId >= kErrorTableLen || kErrorTable[msgId] >= PONTIVAR_ERROR_NONE) {
        return 0;
    }
    return ProjectionClientNotifyErrorStatus(kErrorTable[msgId]);
}

u32 ProjectionClientNotifySearchCodeRst(u32 status, const PontivarDiscoverResult *result, u32 eventId)
{
    PC_LOG(PC_LOG_INFO, "App notifies discover result:status(%u), event(%u)", status, eventId);
    // The caller chooses the message id, so this also serves for plain errors:
    // ProjectionNotifyDoviErrorReason passes the error id and a null result, which gives an empty
    // body.
    return Notify(eventId, status, 0, result, result != nullptr ? sizeof(*result) : 0);
}

u32 ProjectionClientNotifyConferenceUpdate(const void *record, u32 length)
{
    // Exactly five words are required, which covers words 0 and 2 read below.
    if (record == nullptr || length != kConferenceRecordLen) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientNotifyConferenceUpdate:length(%u)", length);
        return 1;
    }
    u32 type = Word(record, 0);
    u32 data = Word(record, 2);
    PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyConferenceUpdate:type(%u),data(%u),length(%u)", type, data, length);
    u32 msgId;
    u32 value;
    switch (type) {
        // Microphone and speaker values are inverted: 1 becomes 0, and everything else becomes 1.
        // The camera value is not inverted, only reduced to 0 or 1. Volume, leave result and
        // chairman pass through unchanged.
        case 0: msgId = PONTIVAR_ON_REMOTE_MIC_MUTE_UPDATE; value = data != 1 ? 1 : 0; break;
        case 1: msgId = PONTIVAR_ON_REMOTE_CAMERA_MUTE_UPDATE; value = data != 0 ? 1 : 0; break;
        case 2: msgId = PONTIVAR_ON_REMOTE_SPEAKER_VOLUME_UPDATE; value = data; break;
        case 3: msgId = PONTIVAR_ON_LEAVE_CONFERENCE_RESULT; value = data; break;
        case 4: msgId = PONTIVAR_ON_REMOTE_SPEAKER_MUTE_UPDATE; value = data != 1 ? 1 : 0; break;
        case 5: msgId = PONTIVAR_ON_CHAIRMAN_UPDATE; value = data; break;
        // An unknown type is ignored without an error, so the caller sees 0 although nothing was
        // posted.
        default: return 0;
    }
    PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyConferenceUpdate:msg_id(%u), update_data(%u)", msgId, value);
    return Notify(msgId, 0, 0, &value, sizeof(value));
}

u32 ProjectionClientNotifyConferenceSetResult(const void *record, u32 length)
{
    // Both tables are indexed by the record's type: this one holds the message id for success, the
    // next the error status for failure. They must keep the same order and length.
    static const u32 kResultIds[6] = {7, 10, 8, 11, 9, 12};
    static const u32 kErrors[6] = {6, 9, 7, 10, 8, 11};
    if (record == nullptr || length != kConferenceRecordLen) {
        PC_LOG(PC_LOG_ERR, "ProjectionClientNotifyConferenceSetResult:length(%u)", length);
        return 1;
    }
    u32 type = Word(record, 0);
    u32 result = Word(record, 1);
    PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyConferenceSetResult:type(%u),result(%u)", type, result);
    // Must come before the table lookups. An unknown type is reported as error 6, the first entry,
    // whatever its result word says.
    if (type >= 6) {
        return NotifyErrorRecord(kErrors[0]);
    }
    // Non-zero means success here, unlike the return codes of these functions. Type 2 with result
    // 1 posts message 8 with the result as its body; with result 0 it posts error status 7.
    if (result != 0) {
        PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyConferenceSetResult:msg_id(%u),functionFlag(%d)", kResultIds[type],
               1);
        return Notify(kResultIds[type], 0, 0, &result, sizeof(result));
    }
    PC_LOG(PC_LOG_INFO, "ProjectionClientNotifyConferenceSetResult:msg_id(%u),functionFlag(%d)", kErrors[type], 0);
    return NotifyErrorRecord(kErrors[type]);
}

u32 ProjectionClientNotifyConferenceQueryResult(const void *record, u32 length)
{
    if (record == nullptr) {
        PC_LOG(PC_LOG_ERR, "data null");
        return 1;
    }
    // Two record sizes are accepted: four words, or five when the last field is present.
    if (length != 16 && length != 20) {
        PC_LOG(PC_LOG_ERR, "conference status length(%u) invalid", length);
        return 1;
    }
    const u8 *bytes = static_cast<const u8 *>(record);
    u16 mic;
    u16 camera;
    // The first word is really two 16-bit values, microphone in bytes 0 and 1 and camera in bytes
    // 2 and 3; the fields from index 1 on are full words.
    std::memcpy(&mic, bytes, sizeof(mic));
    std::memcpy(&camera, bytes + sizeof(mic), sizeof(camera));
    PontivarRemoteServiceStatus status;
    (void)memset_s(&status, sizeof(status), 0, sizeof(status));
    // Microphone and speaker use zero for muted, the camera uses non-zero, hence the opposite
    // tests.
    status.isMute = mic == 0 ? 1 : 0;
    status.isCameraMute = camera != 0 ? 1 : 0;
    status.volume = Word(record, 1);
    status.isSpeakerMute = Word(record, 2) == 0 ? 1 : 0;
    status.isChairman = Word(record, 3);
    // Word 4 exists only in the 20-byte record; reading it from a 16-byte one would run past the
    // end.
    status.isBase = length == 20 ? Word(record, 4) : 0;
    u32 ret = Notify(PONTIVAR_ON_REMOTE_SERVICE_STATUS, 0, 0, &status, sizeof(status));
    PC_LOG(PC_LOG_INFO, "ret(%d), isMute(%d),isCameraMute(%d), volume(%u), isSpeakerMute(%d), isChairman(%d), isBase(%d)",
           static_cast<int>(ret), static_cast<int>(status.isMute), static_cast<int>(status.isCameraMute),
           status.volume, static_cast<int>(status.isSpeakerMute), static_cast<int>(status.isChairman),
           static_cast<int>(status.isBase));
    return ret;
}

u32 ProjectionClientNotifyConferenceState(u32 confState, u32 auxState)
{
    tagProjectionCConnectCGlbMngrT *conn = ProjectionClientGetTcpClientGlbMngr();
    if (conn == nullptr) {
        PC_LOG(PC_LOG_ERR, "Get tcp param fail");
        return 1;
    }
    // Reduced to 0 or 1 before the comparison, so inputs of 1 and 5 count as the same state.
    u32 state[2] = {confState != 0 ? 1u : 0u, auxState != 0 ? 1u : 0u};
    // Only a change is posted. An unchanged pair returns 0, the same value as a successful post.
    if (PcWordGet(conn->confState) == state[0] && PcWordGet(conn->auxState) == state[1]) {
        return 0;
    }
    PcWordSet(conn->confState, state[0]);
    PcWordSet(conn->auxState, state[1]);
    u32 ret = Notify(PONTIVAR_ON_CONFERENCE_STATE, 0, 0, state, sizeof(state));
    PC_LOG(PC_LOG_INFO, "ret(%d), confState(%d), auxState(%d)", static_cast<int>(ret), static_cast<int>(state[0]),
           static_cast<int>(state[1]));
    return ret;
}

u32 ProjectionClientNotifyDisconnect(u32 reason, u32 value)
{
    u32 ret = Notify(PONTIVAR_ON_DISCONNECT_RESULT, reason, value, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_DISCONNECT_RESULT, ret(%d), uiReason(%u)",
           static_cast<int>(ret), reason);
    return ret;
}

u32 ProjectionClientNotifyStartPlay(void)
{
    // The last argument turns the send trace off for this notification.
    return Notify(PONTIVAR_ON_PLAY_RESULT, 0, 0, nullptr, 0, 0);
}

u32 ProjectionClientNotifyStopPlay(void)
{
    u32 ret = Notify(PONTIVAR_ON_STOP_RESULT, 0, 0, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_STOP_RESULT, ret(%d)", static_cast<int>(ret));
    return ret;
}

u32 ProjectionClientNotifyShareStatus(u32 srvStatus, u32 reason)
{
    u32 ret = Notify(PONTIVAR_ON_SHARE_STATUS_CHANGED, srvStatus, reason, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: ret(%d), srvStatus:(%d), uiReason:(%u)", static_cast<int>(ret),
           static_cast<int>(srvStatus), reason);
    return ret;
}

u32 ProjectionClientNotifyAuxResult(u32 result, u32 reason)
{
    PC_LOG(PC_LOG_INFO, "aux result:result(%d), reason(%u)", static_cast<int>(result), reason);
    // Success is not announced: the function returns 0 without posting, and only failures reach
    // the application.
    if (result == 0) {
        return 0;
    }
    u32 ret = NotifyErrorRecord(AuxErrorOfReason(reason));
    PC_LOG(PC_LOG_INFO, "return value is ret(%d)", static_cast<int>(ret));
    return ret;
}

u32 ProjectionClientNotifyEncoder(u32 protocol)
{
    u32 ret = Notify(PONTIVAR_ON_ENCODER_INFO_NOTIFY, protocol, 0, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_ENCODER_INFO_NOTIFY, ret(%d), uiProtocol(%u)",
           static_cast<int>(ret), protocol);
    return ret;
}

u32 ProjectionClientNotifyReqTokenResult(u32 result)
{
    PC_LOG(PC_LOG_INFO, "req token result:result(%u)", result);
    // As with the aux result, only a failure produces a notification.
    if (result == 0) {
        return 0;
    }
    return NotifyErrorRecord(PC_ERROR_TOKEN_FAILED);
}

u32 ProjectionClientNotifyUpgradeInfo(u32 result, const char *text, u32 length)
{
    u32 ret;
    // The text is sent only when the query succeeded and there is some. Otherwise the result goes
    // out alone, so a success with empty text arrives as parameter 1 equal to 0 with a null body.
    if (result == 0 && text != nullptr && length != 0) {
        // The length is also put in parameter 3 of the header, which ProjectionClientNotifyMsgProc
        // does not forward to the callback.
        ret = Notify(PONTIVAR_ON_LATEST_VERSION_RESULT, 0, 0, text, length, 1, length);
    } else {
        ret = Notify(PONTIVAR_ON_LATEST_VERSION_RESULT, result, 0, nullptr, 0);
    }
    PC_LOG(PC_LOG_INFO, "reporting messages version result, ret(%d), ulResult(%u), verInfoLen(%u)",
           static_cast<int>(ret), result, length);
    return ret;
}

u32 ProjectionClientNotifyErrorStatus(u32 status)
{
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_ERROR_NOTIFY, error(%d)", static_cast<int>(status));
    u32 ret = NotifyError(status);
    PC_LOG(PC_LOG_INFO, "return value is ret(%d)", static_cast<int>(ret));
    return ret;
}

u32 ProjectionClientNotifyMouseFeature(u32 feature)
{
    u32 ret = Notify(PONTIVAR_ON_SERVER_MOUSE_FEATURE_NOTIFY, feature, 0, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_SERVER_MOUSE_FEATURE_NOTIFY, ret(%d), srvFeature(%u)",
           static_cast<int>(ret), feature);
    return ret;
}

u32 ProjectionClientNotifyMouseStyle(u32 style)
{
    u32 ret = Notify(PONTIVAR_ON_SERVER_MOUSE_SUPPORT_NOTIFY, style, 0, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_SERVER_MOUSE_SUPPORT_NOTIFY, ret(%d), mouseStyle(%u)",
           static_cast<int>(ret), style);
    return ret;
}

u32 ProjectionNotifyMediaDisplayModeResult(u32 result)
{
    PC_LOG(PC_LOG_INFO, "ZIR_E_C_EVT_MEDIA_DISPLAY_MODE_RESULT: %u", result);
    return Notify(PONTIVAR_ON_MEDIA_DISPLAY_MODE_RESULT, result, 0, nullptr, 0);
}

u32 ProjectionNotifyDoviOpenStatus(u32 status)
{
    PC_LOG(PC_LOG_INFO, "[DOVI] PONTIVAR_ON_DEVICE_OPEN_DOVI_STATUS: %u", status);
    return Notify(PONTIVAR_ON_DEVICE_OPEN_DOVI_STATUS, status, 0, nullptr, 0);
}

u32 ProjectionNotifyRemoteDeviceCapabilitiesResult(const PontivarRemoteDeviceCapabilitys *record, u32 length)
{
    PC_LOG(PC_LOG_INFO, "PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY");
    // The record is 92 bytes; a longer length would read past it.
    u32 bodyLen = length < sizeof(*record) ? length : static_cast<u32>(sizeof(*record));
    return Notify(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 0, 0, record, bodyLen);
}

u32 ProjectionNotifyDoviErrorReason(u32 reason)
{
    u32 status;
    // Reasons 5 and 8 share status 200. An unlisted reason returns 1, and nothing is posted.
    switch (reason) {
        case 5:
        case 8: status = 200; break;
        case 6: status = 201; break;
        case 9: status = 202; break;
        case 4: status = 203; break;
        default:
            PC_LOG(PC_LOG_ERR, "[DOVI] Notify error reason code is invalid.");
            return 1;
    }
    PC_LOG(PC_LOG_INFO, "[DOVI] Notify error reason: result [%u], enum [%d]", reason, static_cast<int>(status));
    return ProjectionClientNotifySearchCodeRst(status, nullptr, PONTIVAR_ON_ERROR_NOTIFY);
}

u32 ProjectionClientNotifyVerifyCertfileIssuerInfo(const ProjectionClientCertfileIssuerInfo *info)
{
    if (info == nullptr) {
        PC_LOG(PC_LOG_ERR, "empty certfile issuer info");
        return 1;
    }
    // Reported as an error status, but with the whole issuer record as body, so a receiver must
    // look at the status before interpreting the body.
    return Notify(PONTIVAR_ON_ERROR_NOTIFY, PONTIVAR_VERIFY_CERTFILE_ISSUER, 0, info, sizeof(*info));
}

u32 NotifyStartPlayWhenReconnect(void)
{
    u32 ret = NotifyError(PONTIVAR_PLAY_WHEN_RECONNECT);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_PLAY_WHEN_RECONNECT, ret(%u)", ret);
    return ret;
}

u32 NotifyStartPlayNetworkBad(void)
{
    u32 ret = NotifyError(PONTIVAR_PLAY_BAD_NETWORK);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_PLAY_BAD_NETWORK, ret(%u)", ret);
    return ret;
}

u32 NotifyStartPlayTokenUnanswered(void)
{
    // Same status and record as a failed token request in ProjectionClientNotifyReqTokenResult, so
    // the application sees no difference between a refusal and a missing answer.
    u32 ret = NotifyErrorRecord(PC_ERROR_TOKEN_FAILED);
    PC_LOG(PC_LOG_INFO, "share token request unanswered, ret(%u)", ret);
    return ret;
}

u32 NotifyNotSupportScreenSize(void)
{
    u32 ret = NotifyError(PONTIVAR_NOT_SUPPORT_SCREEN_SIZE);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_NOT_SUPPORT_SCREEN_SIZE, ret(%u)", ret);
    return ret;
}

u32 NotifyStartMirrorWhenReconnect(void)
{
    u32 ret = NotifyError(PONTIVAR_MIRROR_WHEN_RECONNECT);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_MIRROR_WHEN_RECONNECT, ret(%d)", static_cast<int>(ret));
    return ret;
}

u32 NotifyStartPlayMirroring(void)
{
    u32 ret = NotifyError(PONTIVAR_START_PLAY_BUT_MIRRORING);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_START_PLAY_BUT_MIRRORING, ret(%d)", static_cast<int>(ret));
    return ret;
}

u32 NotifyOpenDOVIMirroring(u32 device)
{
    // Device 4 gives status 36 and any other device 35; the device itself travels in parameter 2.
    u32 ret = NotifyError(device == kDoviDevice ? 36 : 35, device);
    PC_LOG(PC_LOG_INFO, "[DOVI] open while mirroring: device(%u), ret(%u)", device, ret);
    return ret;
}

u32 NotifyTerminalStatusChanged(u32 reason)
{
    u32 ret = NotifyError(PONTIVAR_CONNECT_UPDATING_ERROR);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_CONNECT_UPDATING_ERROR: reason(%d), ret(%d)", static_cast<int>(reason),
           static_cast<int>(ret));
    ProjectionClientHttpClientGlbMngrT *https = ProjectionClientGetHttpsClientGlbMngr();
    // The reason is recorded after the post and whatever its result. A missing manager is not an
    // error: the return value reflects the post alone.
    if (https != nullptr && https->connectUpdatingReason != reason) {
        https->connectUpdatingReason = reason;
    }
    return ret;
}

u32 NotifySnapshotResult(u32 screenType, const PontivarSnapshotData *data, u32 length)
{
    u32 ret;
    // Null data means the snapshot failed, and length is then ignored. For a real record the size
    // must match exactly, as FreeSnapshotPixels relies on the same size to recognise it.
    if (data != nullptr && length != sizeof(*data)) {
        PC_LOG(PC_LOG_ERR, "snapshot record length %u, need %u", length, static_cast<u32>(sizeof(*data)));
        return 1;
    }
    // The caller's pixels are valid only during this call; the callback gets a
    // copy that the notify task frees after it (FreeSnapshotPixels).
    PontivarSnapshotData record;
    void *pixels = nullptr;
    if (data != nullptr) {
        record = *data;
        // Without pixels or with a zero length nothing is allocated, and pixels stays null.
        if (record.data != nullptr && record.dataLen != 0) {
            pixels = OsMemMalloc(record.dataLen);
            if (pixels == nullptr) {
                PC_LOG(PC_LOG_ERR, "snapshot copy of %u bytes failed", record.dataLen);
                // Clearing data sends control to the error branch below, so a failed allocation is
                // reported to the application like a failed snapshot.
                data = nullptr;
            } else {
                std::memcpy(pixels, record.data, record.dataLen);
            }
        }
        // Replaces the caller's pointer in every case, even with null, so the notify task never
        // sees or frees memory it does not own.
        record.data = pixels;
    }
    if (data != nullptr) {
        ret = Notify(PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED, screenType, 0, &record, sizeof(record));
        // Ownership passes to the notify task only when the post succeeds. After a failed post no
        // message exists to free the copy, so it is released here; after success it must not be
        // touched.
        if (ret != 0 && pixels != nullptr) {
            (void)OsMemFree(pixels);
        }
        PC_LOG(PC_LOG_INFO, "PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED, type %d ret(%u)", static_cast<int>(screenType), ret);
    } else {
        // The screen type is the 4-byte body here, because parameter 1 is taken by the error
        // status; in the success message it is parameter 1.
        ret = Notify(PONTIVAR_ON_ERROR_NOTIFY, PONTIVAR_GET_SNAPSHOT_ERROR, 0, &screenType, sizeof(screenType));
        PC_LOG(PC_LOG_INFO, "PONTIVAR_GET_SNAPSHOT_ERROR, type %d ret(%u)", static_cast<int>(screenType), ret);
    }
    return ret;
}

u32 ProjectionClientNotifyScreenStateChange(const PontivarScreenCaptureInfo *screen)
{
    // Taking sizeof does not read the record; a null screen is posted with an empty body.
    u32 ret = Notify(PONTIVAR_ON_SCREEN_STATE_CHANGED, 0, 0, screen, sizeof(*screen));
    PC_LOG(PC_LOG_INFO, "reporting message: ProjectionClientNotifyScreenPlugin, ret(%d)", static_cast<int>(ret));
    return ret;
}

u32 NotifyKeyVersionInfo(const char *text, u32 flag)
{
    if (flag == 0 || text == nullptr) {
        PC_LOG(PC_LOG_ERR, "the restart encode data is null");
        return 1;
    }
    // Sends the 64-byte version field, or less when the text ends earlier.
    u32 length = static_cast<u32>(strnlen(text, kVersionTextLen));
    // Counts the terminator when it fits: a 10-character text sends 11 bytes. A text that fills
    // all 64 bytes is sent without one; the message buffer still holds zero bytes after the body.
    length = length < kVersionTextLen ? length + 1 : kVersionTextLen;
    PC_LOG(PC_LOG_INFO, "NotifyKeyVersionInfo: %.*s", static_cast<int>(length), text);
    (void)ProjectionClientNotifyUpgradeInfo(0, text, length);
    // The result of the post is dropped, so 0 only means that the text and flag were acceptable.
    return 0;
}

u32 NotifyUltrasoundScanResult(const PontivarUltrasoundScanResult *result)
{
    return Notify(PONTIVAR_ON_ULTRASOUND_SCAN_RESULT, 0, 0, result, sizeof(*result), 0);
}

u32 NotifyProjectionClientAuthIndication(const PontivarCastAuthInfo *record)
{
    // The check guards only the trace, which reads the fields. A null record is still posted, with
    // an empty body.
    if (record != nullptr) {
        PC_LOG(PC_LOG_INFO, "report auth mirror %d %u proj %d %u", static_cast<int>(record->mirrorCtrlType),
               record->castAuthBits, static_cast<int>(record->projCtrlType), record->castAuthBitsAgain);
    }
    return Notify(PONTIVAR_ON_CAST_AUTH_INDICATION, 0, 0, record, sizeof(*record));
}

u32 ProjectionClientNotifyStartMirrorControl(const void *data, u32 length, u32 reason)
{
    // The length is repeated in parameter 2 so that the callback knows how much data it was given.
    // Data over 10176 bytes is refused by ProjectionClientMsgSend and never posted.
    u32 ret = Notify(PONTIVAR_ON_START_MIRROR_CONTROL, reason, length, data, length);
    PC_LOG(PC_LOG_INFO, "reporting message:StartMirrorControl, ret(%d), uiReason(%d)", static_cast<int>(ret),
           static_cast<int>(reason));
    return ret;
}

u32 NotifyStopMirrorControl(u32 reason, u32 value)
{
    u32 ret = Notify(PONTIVAR_ON_STOP_MIRROR_CONTROL, reason, value, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: StopMirrorControl, ret(%d), uiReason(%d)", static_cast<int>(ret),
           static_cast<int>(reason));
    return ret;
}

u32 ProjectionClientNotifyAuthorizeMirrorControl(u32 result, u32 value)
{
    u32 ret = Notify(PONTIVAR_ON_AUTHORIZE_NOTIFY, result, value, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_AUTHORIZE_NOTIFY, ret(%d), uiReason(%d)",
           static_cast<int>(ret), static_cast<int>(result));
    return ret;
}

u32 NotifyMirrorCastStatusChanged(u32 reason, u32 value)
{
    u32 ret = Notify(PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED, reason, value, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "reporting message: mirror cast status changed, ret(%d), status(%u)", static_cast<int>(ret),
           reason);
    return ret;
}

u32 ProjectionClientNotifyMirrorDeviceStatus(const void *data, u32 length)
{
    // Parameter 2 again carries the body length, while parameter 1 is unused and zero.
    u32 ret = Notify(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, 0, length, data, length);
    PC_LOG(PC_LOG_INFO, "reporting message: PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, ret(%d)", static_cast<int>(ret));
    return ret;
}

u32 ProjectionClientNotifyMirrorScreenSwitched(u32 screenIndex)
{
    return Notify(PONTIVAR_ON_MIRROR_SCREEN_SWITCHED, screenIndex, 0, nullptr, 0);
}

u32 ProjectionClientNotifyMirrorBrightness(u32 brightness)
{
    return Notify(PONTIVAR_ON_MIRROR_BRIGHTNESS, brightness, 0, nullptr, 0);
}

u32 ProjectionClientNotifyMirrorAnnotationState(u32 state)
{
    return Notify(PONTIVAR_ON_MIRROR_ANNOTATION_STATE, state, 0, nullptr, 0);
}

u32 ProjectionClientNotifyMirrorScreenshotState(u32 state)
{
    return Notify(PONTIVAR_ON_MIRROR_SCREENSHOT_STATE, state, 0, nullptr, 0);
}

u32 ProjectionClientNotifyMirrorToolBarState(const char *text, u32 length)
{
    // The length reaches the callback in no parameter, unlike the two mirror data notifications
    // above.
    return Notify(PONTIVAR_ON_MIRROR_TOOLBAR_STATE, 0, 0, text, text != nullptr ? length : 0);
}

u32 ProjectionClientNotifySyncConferenceStatus(u32 confState, u32 auxState)
{
    // Same message id as ProjectionClientNotifyConferenceState, but the words are sent as given,
    // without reduction to 0 or 1, and neither compared with nor stored in the session. Parameter
    // 2 is 8, the body size, where the other function sends 0.
    const u32 state[2] = {confState, auxState};
    return Notify(PONTIVAR_ON_CONFERENCE_STATE, 0, sizeof(state), state, sizeof(state));
}

u32 NotifyDecodeFirstFrame(void)
{
    u32 ret = Notify(PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY, 0, 0, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_ON_DECODE_FIRST_FRAME_NOTIFY, ret(%u)", ret);
    return ret;
}

u32 NotifyQuitAPP(void)
{
    u32 ret = Notify(PONTIVAR_ON_QUIT_APP_NOTIFY, 0, 0, nullptr, 0);
    PC_LOG(PC_LOG_INFO, "PONTIVAR_ON_QUIT_APP_NOTIFY, ret(%u)", ret);
    return ret;
}

u32 NotifyVideoCaptureReady(u32 ready)
{
    // Any non-zero value is reported as 1.
    return Notify(PONTIVAR_ON_VIDEO_CAPTURE_READY, ready != 0 ? 1 : 0, 0, nullptr, 0);
}

u32 NotifyAudioDeviceStatus(u32 available, const char *devName)
{
    // Includes the terminator, so "mic" gives 4. The scan stops after 255 characters, which caps
    // the body at 256 bytes; a null name gives an empty body.
    u32 length = devName != nullptr ? static_cast<u32>(strnlen(devName, kDeviceNameMax - 1) + 1) : 0;
    // The precision limits the print to the bytes measured above, and the empty string stands in
    // for a null name.
    PC_LOG(PC_LOG_INFO, "NotifyAudioDeviceStatus, isAvailable(%u), devName(%.*s)", available,
           static_cast<int>(length), devName != nullptr ? devName : "");
    return Notify(PONTIVAR_ON_AUDIO_DEVICE_CHANGED, available != 0 ? 1 : 0, 0, devName, length);
}

u32 NotifyPontivarKeyAppUnpaired(void)
{
    PC_LOG(PC_LOG_INFO, "reporting message: key is unpaired.");
    // This event has no message id of its own; it goes out as an error status without a body.
    return NotifyError(PONTIVAR_KEY_UNPAIRED);
}

u32 NotifyPontivarKeyAppIsSupportUploadLog(u32 flag)
{
    PC_LOG(PC_LOG_INFO, "reporting message: is support upload log %u", flag);
    return Notify(PONTIVAR_ON_KEY_UPLOAD_LOG_SUPPORTED, flag, 0, nullptr, 0);
}

u32 NotifyPontivarKeyAppConnectSuccess(void)
{
    PC_LOG(PC_LOG_INFO, "reporting message: key app connet success.");
    // Uses the general connect result id, with zero parameters and no body.
    return Notify(PONTIVAR_ON_CONNECT_RESULT, 0, 0, nullptr, 0);
}

u32 NotifyPontivarKeyAppBeginStartPlay(void)
{
    PC_LOG(PC_LOG_INFO, "reporting message: begin to start play.");
    return Notify(PONTIVAR_ON_KEY_BEGIN_START_PLAY, 0, 0, nullptr, 0);
}

u32 NotifyPontivarKeyAppConnecting(void)
{
    PC_LOG(PC_LOG_INFO, "reporting message: key is connecting");
    return Notify(PONTIVAR_ON_KEY_CONNECTING, 0, 0, nullptr, 0);
}

u32 NotifyPontivarKeyDiagnoseFinish(void)
{
    PC_LOG(PC_LOG_INFO, "reporting message: key diagnose finish");
    return Notify(PONTIVAR_ON_KEY_DIAGNOSE_FINISH, 0, 0, nullptr, 0);
}

u32 NotifyPontivarInitFinish(void)
{
    PC_LOG(PC_LOG_INFO, "reporting message: dataprojection init finish");
    return Notify(PONTIVAR_ON_INIT_FINISH, 0, 0, nullptr, 0);
}

u32 NotifyPontivarKeyOriginReverseControlData(const void *data, u32 length)
{
    // The callback learns the size of the raw data from parameter 2.
    return Notify(PONTIVAR_ON_KEY_REVERSE_CONTROL_DATA, 0, length, data, length);
}

u32 NotifyMirrorChannelOpened(void)
{
    return Notify(PONTIVAR_ON_MIRROR_CHANNEL_OPEN, 0, 0, nullptr, 0);
}

u32 NotifyMirrorChannelClosed(void)
{
    return Notify(PONTIVAR_ON_MIRROR_CHANNEL_CLOSE, 0, 0, nullptr, 0);
}

u32 NotifyMirrorChannelDeleted(void)
{
    return Notify(PONTIVAR_ON_MIRROR_CHANNEL_DELETE, 0, 0, nullptr, 0);
}

u32 NotifyMirrorCaps40004(u32 sessionId, const void *buffer, u32 length)
{
    // Parameter 2 keeps the caller's length even when the buffer is null, so a receiver must test
    // the body pointer before relying on it.
    return Notify(PONTIVAR_ON_MIRROR_CAPS_40004, sessionId, length, buffer, buffer != nullptr ? length : 0);
}

u32 NotifyMirrorCaps31005(const void *caps, u32 length)
{
    // Computed once for both uses, so null caps give zero in parameter 2 as well as an empty body.
    u32 bodyLen = caps != nullptr ? length : 0;
    return Notify(PONTIVAR_ON_MIRROR_CAPS_31005, 0, bodyLen, caps, bodyLen);
}

u32 NotifyMirrorRemoteDeviceCapabilities(const PontivarRemoteDeviceCapabilitys *record)
{
    // Null is refused here, whereas ProjectionNotifyRemoteDeviceCapabilitiesResult posts an empty
    // body for it.
    if (record == nullptr) {
        return 1;
    }
    PC_LOG(PC_LOG_INFO, "PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY from mirror");
    const u32 length = static_cast<u32>(sizeof(*record));
    // Same message id as the other capabilities notification, but always the full record, with its
    // size in parameter 2 instead of 0.
    return Notify(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, 0, length, record, length);
}
