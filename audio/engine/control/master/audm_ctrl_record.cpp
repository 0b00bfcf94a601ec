/*
 * The master's message records: the last AUDM_MSG_REC_NUM messages the
 * master handled, and the last AUDM_MSG_REC_NUM key/value messages of the
 * engine interface with their key names. Each is a ring whose newest entry
 * comes first when read; a full ring drops its oldest entry.
 *
 * The master record is written on the AUDMCTRL thread, the key/value one
 * on the engine interface's callers; both are read and reset from any
 * thread, so each ring has a lock.
 */
#include <cerrno>
#include <cstring>
#include <mutex>

#include "aud_common.h"
#include "audm_ctrl_internal.h"
#include "secbnd.h"

namespace {

// Compared with the ids of messages sent by AUD_TASK_AUDCTRL, AUD_TASK_AUDTIMER, AUD_TASK_MSC and
// AUD_TASK_AUDLAYER. An id listed here stays out of the ring, so frequent reports cannot push the
// rarer messages out.
const u32 g_aenExcludeRecMsgMaster[] = {
    AUDM_MSG_HEART_BEAT_TIMER, MSG_HEART_BEAT_TO_MASTER, MSG_SYS_GET_AO_DEV_INFO, MSG_SYS_GET_AI_DEV_INFO,
    MSG_SLAVE_LOG,             MSG_ANGLE_RESULT,         MSG_REPORT_ENC_INFO,     MSG_REPORT_DEC_INFO,
    AUDM_E_MSG_LOCAL_VAD,      MSG_IS_HOWL,              778,
};
static_assert(sizeof(g_aenExcludeRecMsgMaster) / sizeof(g_aenExcludeRecMsgMaster[0]) == 11, "11 master ids");

// The same filter for messages sent by AUD_TASK_AUDMCTRL, AUD_TASK_AUDSWH and AUD_TASK_API; see
// AudmCtrlIsNotNeedRecordMsg for the choice of list.
const u32 g_aenExcludeRecMsgSlave[] = {
    MSG_IIS_TICK,    MSG_SLAVE_HEART_BEAT_TIMER, MSG_HEART_BEAT_TO_SLAVE,  MSG_LAYER_HEARTBEAT, MSG_RTP_DATA,
    MSG_DSP_LIVE_TIMER, MSG_REMOTE_PKT_LOSS,     MSG_MOTOR_STATUS,         MSG_RTCP_STREAM,     MSG_LAYER_WHOIS_MASTER,
    MSG_REMOTE_PKT_LOSS, MSG_DIAG_GET_STATUS_INFO, MSG_GET_AUDIO_CAP,      AUD_MSG_ANDROID_FLAG_KEY,
};
static_assert(sizeof(g_aenExcludeRecMsgSlave) / sizeof(g_aenExcludeRecMsgSlave[0]) == 14, "14 slave ids");

// The ring does no locking of its own: callers hold `mutex` around Push and the filling that
// follows, and around Copy and Reset.
template <typename Entry>
class Ring {
public:
    // Caller holds the ring's lock; the new entry, to be filled.
    Entry &Push()
    {
        // The head steps backwards, so reading upwards from it goes from newest to oldest. Adding
        // AUDM_MSG_REC_NUM - 1 before the modulo keeps the unsigned index from wrapping below
        // zero: head 0 becomes AUDM_MSG_REC_NUM - 1, head 3 becomes 2.
        head_ = (head_ + AUDM_MSG_REC_NUM - 1) % AUDM_MSG_REC_NUM;
        // In a full ring this slot still holds the oldest entry; clearing it drops that entry and
        // its valid mark.
        entries_[head_] = Entry{};
        return entries_[head_];
    }

    // Writes min(capacity, AUDM_MSG_REC_NUM) entries and returns how many of them are valid. Used
    // slots follow the head without gaps, so the valid entries come first and the cleared ones
    // after them.
    u32 Copy(Entry *out, u32 capacity) const
    {
        u32 valid = 0;
        const u32 count = capacity < AUDM_MSG_REC_NUM ? capacity : AUDM_MSG_REC_NUM;
        for (u32 i = 0; i < count; ++i) {
            out[i] = entries_[(head_ + i) % AUDM_MSG_REC_NUM];
            valid += IsValid(out[i]) ? 1 : 0;
        }
        return valid;
    }

    void Reset()
    {
        for (Entry &e : entries_) {
            e = Entry{};
        }
        head_ = 0;
    }

    // Public because the exported functions lock it across several ring calls.
    std::mutex mutex;

private:
    static bool IsValid(const AudmMsgRecInfo &e) { return e.valid != 0; }
    static bool IsValid(const AudmAndroidMsgRecInfo &e) { return e.rec.valid != 0; }

    Entry entries_[AUDM_MSG_REC_NUM] = {};
    u32 head_ = 0;  // index of the newest entry
};

Ring<AudmMsgRecInfo> g_astMasterRecMsg;
Ring<AudmAndroidMsgRecInfo> g_astRecAandoidMsg;

bool InList(const u32 *list, size_t count, u32 id)
{
    for (size_t i = 0; i < count; ++i) {
        if (list[i] == id) {
            return true;
        }
    }
    return false;
}

// Copies the message words only. A buffer that a parameter points to is not followed, and the time
// is that of recording, not of sending.
void FillEntry(AudmMsgRecInfo *entry, u32 taskId, const AudioMsg *msg)
{
    entry->valid = 1;
    entry->taskId = taskId;
    entry->msg = *msg;
    (void)AudioGetSystemTimeval(&entry->time);
}

}  // namespace

extern "C" {

bool AudmCtrlIsExcludeMasterMsg(u32 msgId)
{
    return InList(g_aenExcludeRecMsgMaster, sizeof(g_aenExcludeRecMsgMaster) / sizeof(u32), msgId);
}

bool AudmCtrlIsExcludeSlaveMsg(u32 msgId)
{
    return InList(g_aenExcludeRecMsgSlave, sizeof(g_aenExcludeRecMsgSlave) / sizeof(u32), msgId);
}

// True means "leave it out". The sender in msg->taskId picks the list, and a sender not named in
// the switch is recorded whatever the id.
bool AudmCtrlIsNotNeedRecordMsg(const AudioMsg *msg)
{
    if (msg == nullptr) {
        return true;
    }
    switch (msg->taskId) {
        case AUD_TASK_AUDCTRL:
        case AUD_TASK_AUDTIMER:
        case AUD_TASK_MSC:
        case AUD_TASK_AUDLAYER:
            return AudmCtrlIsExcludeMasterMsg(msg->msgId);
        case AUD_TASK_AUDMCTRL:
        case AUD_TASK_AUDSWH:
        case AUD_TASK_API:
            return AudmCtrlIsExcludeSlaveMsg(msg->msgId);
        default:
            return false;
    }
}

// taskId is the task that handled the message; the sender stays readable in the copied
// msg->taskId.
void AudmCtrlRecMsg(u32 taskId, const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    if (AudmCtrlIsNotNeedRecordMsg(msg)) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_astMasterRecMsg.mutex);
    // Push and the filling share one lock hold, so a reader cannot meet a half-written entry.
    FillEntry(&g_astMasterRecMsg.Push(), taskId, msg);
}

// Unlike AudmCtrlRecMsg this applies no exclusion list.
void AudmCtrlRecAndroidMsg(u32 taskId, const AudioMsg *msg, const char *keyName)
{
    if (msg == nullptr || keyName == nullptr) {
        AUDM_NULL_TRACE(msg == nullptr ? "msgPtr" : "keyname");
        return;
    }
    std::lock_guard<std::mutex> lock(g_astRecAandoidMsg.mutex);
    AudmAndroidMsgRecInfo &entry = g_astRecAandoidMsg.Push();
    FillEntry(&entry.rec, taskId, msg);
    // strcpy_s refuses a name that does not fit instead of cutting it; the entry is then kept with
    // an empty key name.
    errno_t ret = strcpy_s(entry.keyName, sizeof(entry.keyName), keyName);
    if (ret != EOK) {
        entry.keyName[0] = '\0';
        AUDM_ERR("strcpy_s Failed, ret[0x%x]", static_cast<unsigned>(ret));
    }
}

u32 AudmCtrlTskGetMsgRec(AudmMsgRecInfo *out, u32 capacity)
{
    if (out == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_astMasterRecMsg.mutex);
    return g_astMasterRecMsg.Copy(out, capacity);
}

u32 AudmGetAndroidMsgRec(AudmAndroidMsgRecInfo *out, u32 capacity)
{
    if (out == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_astRecAandoidMsg.mutex);
    return g_astRecAandoidMsg.Copy(out, capacity);
}

void AudmCtrlResetMsgRec(void)
{
    std::lock_guard<std::mutex> lock(g_astMasterRecMsg.mutex);
    g_astMasterRecMsg.Reset();
}

void AudmResetAndroidMsgRec(void)
{
    std::lock_guard<std::mutex> lock(g_astRecAandoidMsg.mutex);
    g_astRecAandoidMsg.Reset();
}

}  // extern "C"
