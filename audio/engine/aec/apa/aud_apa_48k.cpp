// The 48 kHz 3A block: one block through the 3A instance, the status
// queries around it, the output cut into 8 ms frames for the auto-mixer,
// the howl history and the echo canceller's state log.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "apa_lib.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_apa_chn_internal.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "auds_queue.h"
#include "auds_sf.h"

namespace {

// Given for a null channel record or a missing 3A instance; other non-zero results of
// AudApaProcess48K come unchanged from ApaPreProcess.
constexpr u32 kErrNull = 0xef000u;
// Compared with "greater than", so the twelfth howl within the history is the first that raises
// the message.
constexpr u32 kHowlLimit = 11;
constexpr i64 kAecLogSeconds = 150;
constexpr u32 kLogLineMax = 350;
constexpr u32 kLargeValue = 999999;

// The monotonic clock does not jump when the wall clock is set, so the logging interval holds. If
// the call fails, the zeroed structure gives 0.
i64 MonoSeconds()
{
    timespec ts = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<i64>(ts.tv_sec);
}

// Adds one entry to the howl history for each block that reaches AudApaOutDataProc with an
// instance. With detection off, or when the query fails, no entry is added and the window stands
// still.
void HowlCheck(void *handle)
{
    AudApaInfo &info = *AudsGetApaInfo();
    if (apa::Load(info.howl.HowldtEnable) == 0) {
        return;
    }
    ApaStatusInfo &st = *AudsGetApaStatus();
    if (ApaPreControl(handle, APA_CMD_GET_COUNTERS, &st) != 0) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Get APA Status Failed! apaHandle[0x%x]",
                            "AudApaHowlCheck", static_cast<u32>(reinterpret_cast<uintptr_t>(handle)));
        return;
    }
    AudApaHowlDetect(st.howlFlag != 0 ? 1 : 0);
}

// The echo canceller's state, at most once per 150 s, in lines of at most
// 350 characters.
void AecStatusLog(void *handle)
{
    AudApaInfo &info = *AudsGetApaInfo();
    const i64 now = MonoSeconds();
    const i64 last = apa::Load(info.aecLogSec);
    if (last != 0 && now - last < kAecLogSeconds) {
        return;
    }
    // Zero means that nothing has been logged yet, so a clock reading of 0 is stored as 1. The
    // time is stored before the query, so a failed query also waits the full interval instead of
    // being repeated on each block.
    apa::Store(info.aecLogSec, now == 0 ? 1 : now);
    u8 buffer[APA_PARAM_BUF_BYTES] = {};
    if (ApaPreControl(handle, APA_CMD_PARAM_BUF, buffer) != 0) {
        return;
    }
    const AudApaChnManage &chn = *AudsGetApaChnManage();
    char line[kLogLineMax + 64];
    int len = snprintf(line, sizeof(line), "aecStatus echo:%d ref:%d sat:%u cnt:%u cur:%d",
                       static_cast<int>(chn.chnNum), static_cast<int>(chn.refNum), 0u,
                       apa::Load(info.apaProcessCnt), 0);
    for (u32 e = 0; e < chn.chnNum && e < AUD_APA_INST_MAX; e++) {
        for (u32 r = 0; r < chn.refNum && r < AUD_APA_FIR_REFS; r++) {
            char part[64];
            const int n = e == 0 && r == 0
                              ? snprintf(part, sizeof(part), " [%d %d] res:%d db[%.1f %.1f %.1f] ", static_cast<int>(e),
                                         static_cast<int>(r), 0, 0.0, 0.0, 0.0)
                              : snprintf(part, sizeof(part), " [%d %d] res:%d", static_cast<int>(e),
                                         static_cast<int>(r), 0);
            // The line is written out before a part would take it past the limit: 340 characters
            // plus a part of 15 would be 355, so the 340 are logged and the part starts a new
            // line.
            if (len + n > static_cast<int>(kLogLineMax)) {
                AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "%s", line);
                len = 0;
                line[0] = '\0';
            }
            len += snprintf(line + len, sizeof(line) - static_cast<size_t>(len), "%s", part);
        }
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "%s", line);
}

// New entries of the status's 16-entry value ring, and a large value with
// its time.
void KeepStatus(const ApaStatusInfo &st)
{
    AudApaInfo &info = *AudsGetApaInfo();
    // The ring index is taken as the next place to be written, so its own entry is not added yet.
    // With 14 kept from last time and 2 now, entries 14, 15, 0 and 1 are summed. Equal indices
    // mean nothing new, so at most 15 entries can be picked up per call.
    const u32 idx = st.valueIdx % 16;
    u32 from = apa::Load(info.statusIdx) % 16;
    u64 sum = apa::Load(info.statusSum);
    while (from != idx) {
        sum += st.valueRing[from];
        from = (from + 1) % 16;
    }
    apa::Store(info.statusSum, sum);
    apa::Store(info.statusIdx, idx);
    if (st.statusValue > kLargeValue) {
        const u32 slot = apa::Load(info.largeValueIdx) % AUD_APA_LARGE_NUM;
        // Stored in units of a million: 3000000 is kept as 3. The slot wraps, so the oldest value
        // and its time are overwritten together.
        apa::Store(info.largeValue[slot], st.statusValue / 1000000u);
        apa::Store(info.largeValueTime[slot], static_cast<i64>(time(nullptr)));
        apa::Store(info.largeValueIdx, slot + 1);
    }
    memcpy(info.aecStatus, st.statusBlock, sizeof(info.aecStatus));
}

}  // namespace

namespace apa {

// Handed to ApaPreCreate as its callback. It only counts; the samples that are sent on come from
// the output buffer in AudApaProcess48K.
void CountOutput(const i16 *data, u32 samples, u32 channels)
{
    (void)data;
    (void)samples;
    (void)channels;
    Bump(AudsGetApaInfo()->apaCallBackCnt);
}

// History, sum and index have to be cleared together, because AudApaHowlDetect relies on the sum
// being the total of the history. HowlNotified and the report counters are left as they are.
void AudApaResetHowl()
{
    AudApaHowlInfo &howl = AudsGetApaInfo()->howl;
    for (u8 &h : howl.history) {
        Store(h, static_cast<u8>(0));
    }
    Store(howl.sum, 0u);
    Store(howl.idx, 0u);
}

}  // namespace apa

extern "C" {

// Keeps a sliding count of howls over the last AUD_APA_HOWL_HISTORY entries without adding them up
// each time.
void AudApaHowlDetect(u32 howl)
{
    AudApaInfo &info = *AudsGetApaInfo();
    AudApaHowlInfo &h = info.howl;
    const u32 idx = apa::Load(h.idx) % AUD_APA_HOWL_HISTORY;
    const u8 flag = howl != 0 ? 1 : 0;
    // The entry that leaves is already part of the sum, so the unsigned subtraction cannot go
    // below zero. A sum of 11 with a 0 leaving and a howl arriving becomes 12 and passes the
    // limit; with a 1 leaving it stays 11.
    const u32 sum = apa::Load(h.sum) - apa::Load(h.history[idx]) + flag;
    apa::Store(h.history[idx], flag);
    apa::Store(h.sum, sum);
    apa::Store(h.idx, (idx + 1) % AUD_APA_HOWL_HISTORY);
    if (flag != 0) {
        apa::Store(h.HowlCnt, sum);
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]AudApaHowlDetect[%d] howlCnt[%d]", __func__,
                            static_cast<int>(flag), static_cast<int>(sum));
    }
    // HowlNotified holds back further messages until it is cleared elsewhere. It is set whatever
    // the send returns.
    if (sum > kHowlLimit && apa::Load(h.HowlNotified) == 0) {
        AudioMsg msg = {};
        msg.msgId = MSG_IS_HOWL;
        msg.sdwParam1 = 1;
        (void)AudsSendSimpleMsgToAudmCtrl(&msg);
        apa::Store(h.HowlNotified, static_cast<u8>(1));
        apa::Bump(h.HowlReportCnt);
        AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]howlCnt[%d]", __func__, static_cast<int>(sum));
    }
}

// Takes planar samples: channel c starts at c * samples. A zero from SfDealOutData ends the block
// here, before the howl check and the queueing.
void AudApaOutDataProc(void *handle, u32 chn, const i16 *outBuf, u32 samples, u32 channels)
{
    (void)chn;
    if (outBuf == nullptr || channels == 0 || channels > 2 || SfDealOutData(outBuf, samples, channels) == 0) {
        return;
    }
    if (handle != nullptr) {
        HowlCheck(handle);
    }
    // Whole frames only: a remainder shorter than a frame is not sent. AudApaProcess48K passes
    // exactly one frame, so its call goes round once.
    for (u32 f = 0; f + APA_FRAME_SAMPLES <= samples; f += APA_FRAME_SAMPLES) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__,
                                "[%s]Get Que Node From QID_E_RAW_DATA_8MS_E Failed! queErr[0x%x]", __func__, err);
            return;
        }
        if (static_cast<u64>(channels) * APA_FRAME_SAMPLES * sizeof(i16) > apa::NodeBytes(node)) {
            apa::ReturnNode(node);
            return;
        }
        i16 *dst = reinterpret_cast<i16 *>(apa::NodeData(node));
        for (u32 c = 0; c < channels; c++) {
            // With two channels of 768 samples, the second frame of channel 1 is read from 768 +
            // 384 = 1152 and written at 384 in the node.
            memcpy(dst + c * APA_FRAME_SAMPLES, outBuf + static_cast<size_t>(c) * samples + f,
                   APA_FRAME_SAMPLES * sizeof(i16));
        }
        node->channelNum = channels;
        node->samplesPerChannel = APA_FRAME_SAMPLES;
        // A successful post hands the node to the queue; after a failed one it is still owned here
        // and has to be returned.
        if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_APA_OUT_F) != 0) {
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]AudApaOutDataProc AudPostQueNode fail",
                                __func__);
            apa::ReturnNode(node);
            return;
        }
        // Raises driveAmCnt when the message goes out, which is how AudApaProAIData sees that the
        // auto-mixer was already driven for this frame.
        AudApaDriveAM();
    }
    if (handle != nullptr) {
        AecStatusLog(handle);
    }
}

// Runs the instance on the planes that AudApaConvertToFloat and RefProcess have filled, so both
// must come first. Zero means that the 3A succeeded, not that the frame reached the auto-mixer.
u32 AudApaProcess48K(AudApaChnManage *apaChn)
{
    if (apaChn == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, __FILE__, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!", __func__,
                            "apaChnInfo");
        return kErrNull;
    }
    void *handle = apa::Load(apaChn->apaHandle);
    if (handle == nullptr) {
        return kErrNull;
    }
    ApaStatusInfo &st = *AudsGetApaStatus();
    // Taken from the first sample of the first plane alone and scaled from the 16-bit range: 16384
    // gives 0.5.
    st.inputLevel = apaChn->planes[0][0] / 32768.0f;
    (void)ApaPreControl(handle, APA_CMD_STATUS_PRE, &st);
    i16 out[APA_FRAME_SAMPLES];
    const u32 ret = ApaPreProcess(handle, &apaChn->planes[0][0], APA_MAX_TRACKS, out);
    (void)ApaPreControl(handle, APA_CMD_STATUS_POST, &st);
    // Runs before the result is tested, so the status ring is followed on failed blocks as well.
    KeepStatus(st);
    if (ret != 0) {
        return ret;
    }
    apa::Bump(AudsGetApaInfo()->apaOutCnt);
    // The library gives one processed channel.
    AudApaOutDataProc(handle, 0, out, APA_FRAME_SAMPLES, 1);
    return 0;
}

}  // extern "C"
