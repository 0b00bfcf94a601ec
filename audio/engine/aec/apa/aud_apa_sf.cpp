// The frequency-shift and echo test: the frame side records the survey and
// the 24.6 s recording on the AUDMAEC thread (states 0 to 2), "sfthread"
// runs the detection (states 3 to 8); the hand-over is the change to state
// 3 followed by the semaphore post. Words the other side reads go through
// __atomic builtins.
#include "auds_sf.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include <chrono>
#include <new>

#include "apa_lib.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_log.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "auds_aitask_state.h"
#include "auds_aotask_state.h"
#include "nae_interface.h"
#include "os_sem.h"
#include "os_thread.h"

namespace {

// The survey frames are recorded too, and frameCnt runs on into SF_SAVE_DATA, so the first 1000
// frames are also the start of the recording. kToneStopFrame is counted from the same zero.
constexpr u32 kSurveyFrames = 1000;
constexpr u32 kToneStartFrame = 10;
constexpr u32 kToneStopFrame = 2822;
constexpr float kSurveyMinDb = -70.0f;
// Below 0.02 Hz a shift is treated as none, both for the live shift in SfProcess and for the
// choice of mode.
constexpr float kMinShiftHz = 0.02f;
constexpr i32 kShiftMaxMilliHz = 15000;
constexpr u16 kToneId = 17;
constexpr u32 kEventConfig = 8;
constexpr u32 kEventStatus = 9;
// Detect takes the quietest short segment as the noise floor and the loudest long segment as the
// signal level.
constexpr u32 kFloorSeg = 4608;
constexpr u32 kLoudSeg = 192000;
// Together the parts span 16 * 73728 = 1179648 samples of one track, so SF_TRACK_SAMPLES must not
// fall below that.
constexpr u32 kFsParts = 16;
constexpr u32 kFsPartLen = 73728;

SfData &g_sfData = *GetSfData();
OsSem g_sfSem;
pthread_t g_sfThread;
bool g_sfThreadRunning;

// The acquire load pairs with the release in Store: a thread that sees a new state also sees the
// samples and fields written before it.
template <typename T> T Load(const T &w)
{
    T v;
    __atomic_load(&w, &v, __ATOMIC_ACQUIRE);
    return v;
}
template <typename T> void Store(T &w, T v)
{
    __atomic_store(&w, &v, __ATOMIC_RELEASE);
}

bool StopRequested()
{
    return Load(g_sfData.stop) != 0 || Load(g_sfData.exit) != 0;
}

void Publish(u32 type, u32 value, const char *text)
{
    NAEEvent event = {};
    event.type = type;
    // The value goes into both 32-bit halves: 3 becomes 0x0000000300000003. A negative setting
    // arrives here as its unsigned bit pattern.
    event.value = (static_cast<u64>(value) << 32) | value;
    event.data = const_cast<char *>(text);
    // The length includes the terminating zero.
    event.dataLen = static_cast<i32>(strlen(text) + 1);
    NAEOnEvent(&event);
}

void NAESetConfig(const char *key, i32 value)
{
    AudsTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]NAESetConfig %s %d", __func__, key,
                        static_cast<int>(value));
    Publish(kEventConfig, static_cast<u32>(value), key);
}

void Report(const char *status, const char *reason)
{
    SfData &sf = g_sfData;
    const char *why = reason;
    // A reason left by StopSf replaces the caller's reason. StartSf clears that text, so it does
    // not carry over into the next test.
    if (Load(sf.stop) != 0 && sf.stopReason[0] != '\0') {
        why = sf.stopReason;
    }
    (void)snprintf(sf.status, sizeof(sf.status), "%s", status);
    (void)snprintf(sf.reason, sizeof(sf.reason), "%s", why);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "end sf %s %s %s %d", GetSFTypeName(Load(sf.state)), status, why,
             static_cast<int>(Load(sf.refLoss)));
    // The event value is 1 for the status "success" and 0 for others such as "running". An end is
    // reported as "success" even after an error; the outcome is in the reason text.
    Publish(kEventStatus, strcmp(status, "success") == 0 ? 1 : 0, why);
}

void Tone(bool start)
{
    AudioMsg msg = {};
    msg.msgId = MSG_PLAY_COMPOUND;
    msg.sdwParam1 = start ? kToneId : 0;
    msg.sdwParam2 = start ? 1 : 2;
    (void)AudsTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, &msg, 0);
}

// Ends the test from the state it is in.
void EndTest()
{
    SfData &sf = g_sfData;
    Tone(false);
    float *buffer = sf.buffer;
    // The pointer is withdrawn before the memory is freed, so a later reader of sf.buffer finds
    // null and not a dead address.
    Store(sf.buffer, static_cast<float *>(nullptr));
    delete[] buffer;
    Store(sf.prevState, Load(sf.state));
    // Idle comes last. StartSf acts only on the idle state, so it cannot pick up the old buffer
    // while it is being released.
    Store(sf.state, static_cast<u32>(SF_IDLE));
}

// The report comes first because it logs the state the test ended in, which EndTest then
// overwrites with idle.
void EndWith(const char *reason)
{
    Report("success", reason);
    EndTest();
}

// The buffer is a row of equal tracks: slot 0 holds the high-passed microphone, slots from 1 the
// microphones, slots from 15 the references. The buffer must be allocated, as there is no null
// check here.
float *Slot(u32 slot)
{
    return g_sfData.buffer + static_cast<size_t>(slot) * SF_TRACK_SAMPLES;
}

void Record(const float *frame, u32 mics, u32 refs)
{
    SfData &sf = g_sfData;
    const u32 pos = static_cast<u32>(sf.frameCnt) * SF_FRAME_SAMPLES;
    // A frame that would run past the end of the track is dropped whole, which keeps the copies
    // below inside their slots.
    if (pos > SF_TRACK_SAMPLES - SF_FRAME_SAMPLES) {
        return;
    }
    for (u32 m = 0; m < mics && m < SF_MIC_TRACKS; m++) {
        memcpy(Slot(1 + m) + pos, frame + m * SF_BLOCK_FLOATS, SF_FRAME_SAMPLES * sizeof(float));
    }
    // Each block of SF_BLOCK_FLOATS holds a microphone frame followed by a reference frame, hence
    // the extra offset of SF_FRAME_SAMPLES. Replay rebuilds the same layout.
    for (u32 r = 0; r < refs && r < SF_REF_TRACKS; r++) {
        memcpy(Slot(15 + r) + pos, frame + r * SF_BLOCK_FLOATS + SF_FRAME_SAMPLES, SF_FRAME_SAMPLES * sizeof(float));
    }
}

// The speaker quieted (playback task) or the microphone muted (capture
// task, or the APA record's local mute).
bool OutputsBlocked()
{
    return AudAoIsSpkQuiet() != 0 || AudAIIsMicMute() != 0 || AudsGetApaInfo()->LocalMicMute != 0;
}

// The sum is kept in double because a segment can be 192000 samples long. n must not be zero,
// since it is the divisor.
double Rms(const float *s, u32 n)
{
    double e = 0.0;
    for (u32 i = 0; i < n; i++) {
        e += static_cast<double>(s[i]) * s[i];
    }
    return sqrt(e / n);
}

// Level relative to a full scale of 32768: an RMS of 3276.8 gives -20 dB. The 1e-8 keeps the
// logarithm finite for silence, which comes out near -250 dB.
double Db(double rms)
{
    return 20.0 * log10((rms + 1e-8) / 32768.0);
}

// Sleeps ms milliseconds in 10 ms steps; false when a stop is requested.
bool Pause(u32 ms)
{
    for (u32 t = 0; t < ms; t += 10) {
        if (StopRequested()) {
            return false;
        }
        // The last step is cut to what is left: 25 ms is slept as 10, 10 and 5.
        OsSleepMs(ms - t < 10 ? ms - t : 10);
    }
    // This catches a stop that arrived during the last sleep.
    return !StopRequested();
}

ApaStatusInfo g_sfOffline;  // the private copy of the status record for the replays

u32 Control(u32 command, ApaStatusInfo *record)
{
    return ApaPreControl(AudsGetApaChnManage()->apaHandle, command, record);
}

// The 3A channel on its own for the replays: the selected microphone alone,
// every suppression and the fence/MCSE callback off, the offline switches on.
void OfflineSetUp(SfData &sf)
{
    // Working on a copy leaves the live record as it was, so ApplyResult can hand that one back to
    // restore the channel.
    g_sfOffline = *AudsGetApaStatus();
    ApaStatusInfo &c = g_sfOffline;
    const u32 sel = static_cast<u32>(sf.selectMic);
    for (u32 m = 0; m < APA_MAX_MICS; m++) {
        c.micGain[m] = 1.0f;
        c.micDisable[m] = m == sel ? 0u : 1u;
        c.micWord[m] = 0;
    }
    // leakSwitch and aires stay 0 through the settling replays and the plain and shifted checks;
    // RefCheck is the step that turns them on.
    c.leakSwitch = 0;
    c.classicRes = 0;
    c.aires = 0;
    c.aidns = 0;
    c.aidrb = 0;
    c.kalman = 0;
    c.ans = 0;
    c.used32ms = 0;
    c.compute = 0;
    c.procCallback = 0;
    c.postProc = nullptr;
    c.selChn[0] = sel;
    c.selChn[1] = sel;
    for (u32 &w : c.offlineSwitch) {
        w = 1;
    }
    c.offline = 1;
    AudUpdateFirParam(sf.micTracks, sf.refTracks);
    (void)Control(APA_CMD_OFFLINE, &c);
    OsSleepMs(2);
    (void)Control(APA_CMD_SET_PARAMS, &c);
    (void)Control(APA_CMD_OFFLINE_PARAMS, &c);
}

// The recording once through the channel, frame by frame; false when a stop
// was requested. The output goes to the statistics.
bool Replay(SfData &sf)
{
    void *handle = AudsGetApaChnManage()->apaHandle;
    // A block carries one microphone and one reference, so the larger of the two counts decides
    // how many blocks are needed.
    const u32 blocks = sf.micTracks > sf.refTracks ? sf.micTracks : sf.refTracks;
    if (handle == nullptr || blocks == 0) {
        return false;
    }
    // Static storage keeps this large array off the thread's stack. It also makes the function
    // non-reentrant; its callers all run on sfthread.
    static float frame[SF_MIC_TRACKS * SF_BLOCK_FLOATS];
    const u32 state = Load(sf.state);
    if (ApaComDebugLogValid() != 0) {
        i16 tag[128];
        // The debug track is marked with the state times 100, so state 4 shows as 400; the cap
        // keeps the value inside 16 bits.
        const u32 v = state * 100 > 32767 ? 32767 : state * 100;
        for (i16 &t : tag) {
            t = static_cast<i16>(v);
        }
        ApaComDebugLogInt16(tag, 128, "sftype", 0);
    }
    for (u32 f = 0; f < SF_REPLAY_FRAMES; f++) {
        const size_t pos = static_cast<size_t>(f) * SF_FRAME_SAMPLES;
        // Clearing first leaves silence in the unused halves: with four microphones and two
        // references, the reference halves of blocks 2 and 3 stay zero.
        memset(frame, 0, static_cast<size_t>(blocks) * SF_BLOCK_FLOATS * sizeof(float));
        for (u32 m = 0; m < sf.micTracks; m++) {
            memcpy(frame + m * SF_BLOCK_FLOATS, Slot(1 + m) + pos, SF_FRAME_SAMPLES * sizeof(float));
        }
        for (u32 r = 0; r < sf.refTracks; r++) {
            memcpy(frame + r * SF_BLOCK_FLOATS + SF_FRAME_SAMPLES, Slot(15 + r) + pos, SF_FRAME_SAMPLES * sizeof(float));
        }
        i16 out[SF_FRAME_SAMPLES];
        // A non-zero return means the frame is offered again after 2 ms, so no frame is skipped
        // and the order is kept. Only a stop request ends the wait early.
        while (ApaPreProcess(handle, frame, blocks, out) != 0) {
            if (!Pause(2)) {
                return false;
            }
        }
        (void)SfDealOutData(out, SF_FRAME_SAMPLES, 1);
        if (StopRequested()) {
            return false;
        }
    }
    return true;
}

// Refreshes the private record from the channel and reads the selected microphone's count. Callers
// use the difference of two readings, so the absolute value does not matter.
u32 EchoCounter(const SfData &sf)
{
    (void)Control(APA_CMD_GET_COUNTERS, &g_sfOffline);
    return g_sfOffline.echoCounter[static_cast<u32>(sf.selectMic) % APA_MAX_MICS];
}

// The plain or the shifted echo check (as its state): the counter's rise
// over one replay; true when it is above SF_ECHO_GAIN_MIN.
bool AecCheck(SfData &sf, u32 state, u32 record)
{
    Store(sf.state, state);
    g_sfOffline.aires = 0;
    (void)Control(APA_CMD_LEAK_APPLY, &g_sfOffline);
    (void)Control(APA_CMD_RESET, &g_sfOffline);
    // The first reading comes after the reset, so a change made by the reset is not counted as a
    // rise.
    const u32 before = EchoCounter(sf);
    if (!Replay(sf) || !Pause(1000)) {
        // False also stands for a stop, so Replays asks StopRequested before it treats the result
        // as a failed check.
        return false;
    }
    const u32 gain = EchoCounter(sf) - before;
    sf.check[record].gain = gain;
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "SfAecCheck %s (%d %d)", GetSFTypeName(state), static_cast<int>(gain),
             static_cast<int>(SF_ECHO_GAIN_MIN));
    return gain > SF_ECHO_GAIN_MIN;
}

float Share(u32 part, u32 whole)
{
    // An empty total gives 0 instead of a division by zero, for example when no group of frames
    // was completed.
    return whole != 0 ? static_cast<float>(part) / static_cast<float>(whole) : 0.0f;
}

// The reference echo check: the residual suppression on; the counter's rise
// over one replay, with the output statistics logged.
bool RefCheck(SfData &sf, u32 *gainOut)
{
    const u32 before = EchoCounter(sf);
    // This state is what makes SfDealOutData collect into check[2]. The other replays run in
    // states 3 and 4, for which it keeps no statistics.
    Store(sf.state, static_cast<u32>(SF_ECHO_REF_CHECK_DATA));
    g_sfOffline.aires = 1;
    g_sfOffline.leakSwitch = 1;
    (void)Control(APA_CMD_LEAK_LEVEL, &g_sfOffline);
    (void)Control(APA_CMD_LEAK_APPLY, &g_sfOffline);
    if (!Replay(sf) || !Pause(1000)) {
        return false;
    }
    const SfCheck &c = sf.check[2];
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "SfEchoCheck %s snr(%f %f %f) eng(%f %f %f)",
             GetSFTypeName(SF_ECHO_REF_CHECK_DATA), static_cast<double>(Share(c.above3, c.frames)),
             static_cast<double>(Share(c.above6, c.frames)), static_cast<double>(Share(c.above12, c.frames)),
             static_cast<double>(Share(c.riseBelow3, c.groups)), static_cast<double>(Share(c.riseBelow5, c.groups)),
             static_cast<double>(Share(c.riseFrom5, c.groups)));
    const u32 gain = EchoCounter(sf) - before;
    sf.check[2].gain = gain;
    *gainOut = gain;
    return true;
}

// Shifts the recorded reference tracks by the detected shift.
void ShiftReferences(SfData &sf)
{
    // There are two shifters, so at most two references are shifted. The recorded tracks are
    // overwritten, so this must follow the plain check, and RefCheck later replays the shifted
    // version.
    for (u32 r = 0; r < sf.refTracks && r < 2; r++) {
        for (u32 f = 0; f < SF_REPLAY_FRAMES; f++) {
            FsShifProcess(sf.shifter[r], Slot(15 + r) + static_cast<size_t>(f) * SF_FRAME_SAMPLES, sf.detectFreq);
        }
    }
}

const char *ModeName(u32 mode)
{
    switch (mode) {
        case SF_MODE_NORMAL:
            return "normalMode";
        case SF_MODE_ADAPT:
            return "adaptMode";
        case SF_MODE_ENHANCE:
            return "enhanceMode";
        default:
            return "stop detect";
    }
}

i32 MilliHz(float hz)
{
    // Rounds to the nearest thousandth: 1.2346 Hz becomes 1235.
    return static_cast<i32>(lroundf(hz * 1000.0f));
}

// Applies the chosen mode (or restores the filters without one), hands the
// live status record back to the channel, reports and ends.
void ApplyResult(SfData &sf, u32 mode)
{
    // The channel leaves the offline state first, on every path, before it gets live parameters
    // again.
    g_sfOffline.offline = 0;
    (void)Control(APA_CMD_OFFLINE, &g_sfOffline);
    sf.mode = mode;
    if (mode == SF_MODE_NONE) {
        (void)AudSetFirParamtoApa(sf.micTracks, sf.refTracks);
        (void)Control(APA_CMD_SET_PARAMS, AudsGetApaStatus());
        EndWith("stop detect");
        return;
    }
    AudUpdateFirParam(sf.micTracks, sf.refTracks);
    AudUpdateFirTag();
    // A change below 0.01 Hz is neither stored nor published: with 5.000 Hz in use, a detected
    // 5.005 Hz leaves the setting alone.
    if (fabsf(Load(sf.diffFreq) - sf.detectFreq) >= 0.01f) {
        Store(sf.diffFreq, sf.detectFreq);
        NAESetConfig("AUDIO.FREQSHIFT", MilliHz(sf.detectFreq));
    }
    // Normal mode with the shift already off needs no change of the enable setting, so only the
    // leak level is set.
    if (mode == SF_MODE_NORMAL && Load(sf.enable) == 0) {
        (void)AudApaUpdateLevel(1);
        NAESetConfig("AUDIO.LEAK_LEVEL", 1);
        (void)Control(APA_CMD_SET_PARAMS, AudsGetApaStatus());
        EndWith(ModeName(mode));
        return;
    }
    // Adapt and enhance mode switch the live shift on only if the stored shift exceeds 0.02 Hz;
    // enhance mode with 0.01 Hz leaves it off.
    const u8 enable = mode == SF_MODE_NORMAL ? 0 : (fabsf(Load(sf.diffFreq)) > kMinShiftHz ? 1 : 0);
    if (enable != Load(sf.enable) || mode == SF_MODE_NORMAL) {
        Store(sf.enable, enable);
        NAESetConfig("AUDIO.FREQSHIFTENABLE", enable);
    }
    const u32 leak = mode == SF_MODE_ENHANCE ? 3u : 1u;
    (void)AudApaUpdateLevel(leak);
    NAESetConfig("AUDIO.LEAK_LEVEL", static_cast<i32>(leak));
    (void)Control(APA_CMD_SET_PARAMS, AudsGetApaStatus());
    // Ending comes last, because it frees the recording and sets the state to idle, after which a
    // new test may start.
    EndWith(ModeName(mode));
}

// Steps after the shift check: the offline set-up, two replays to settle
// the channel, the plain, shifted and reference echo checks, the result.
void Replays(SfData &sf)
{
    OfflineSetUp(sf);
    u32 mode = SF_MODE_NONE;
    // The results of these two replays are not judged; a false return means a stop or no usable
    // channel, and the mode then stays SF_MODE_NONE.
    if (Replay(sf) && Replay(sf)) {
        const bool shifted = fabsf(sf.detectFreq) > kMinShiftHz;
        if (AecCheck(sf, SF_ECHO_CHECK, 0)) {
            mode = SF_MODE_NORMAL;
        } else if (!StopRequested()) {
            if (fabsf(sf.detectFreq) >= kMinShiftHz) {
                ShiftReferences(sf);
            }
            if (shifted && AecCheck(sf, SF_ECHO_SHIF_CHECK, 1)) {
                mode = SF_MODE_ADAPT;
            } else if (!StopRequested()) {
                u32 gain = 0;
                if (RefCheck(sf, &gain)) {
                    // Example: with a 5 Hz shift, if the plain and shifted checks fail but this
                    // rise is above the minimum, the mode is adapt. With no shift the same rise
                    // gives normal, and a smaller rise gives enhance.
                    mode = gain > SF_ECHO_GAIN_MIN ? (shifted ? SF_MODE_ADAPT : SF_MODE_NORMAL) : SF_MODE_ENHANCE;
                }
            }
        }
    }
    // A stop that arrives late overrides a mode already chosen, so ApplyResult restores the
    // filters.
    if (StopRequested()) {
        mode = SF_MODE_NONE;
    }
    ApplyResult(sf, mode);
}

void Detect()
{
    SfData &sf = g_sfData;
    // A single reference loss counted during the survey or the recording is enough to discard the
    // test here.
    if (AudsGetApaChnManage()->apaHandle == nullptr || StopRequested() || Load(sf.refLoss) != 0) {
        EndWith("stop detect");
        return;
    }
    // The tone plays again during detection. Each way out ends in EndWith, which stops it.
    Tone(true);
    // Signal check on the high-passed loudest microphone.
    void *hp = HpCreate(0);
    if (hp == nullptr) {
        EndWith("errSignalMode");
        return;
    }
    (void)HpProc(hp, Slot(1 + static_cast<u32>(sf.selectMic)), Slot(0), SF_TRACK_SAMPLES);
    HpDel(hp);
    double floorRms = 1e30;
    // The integer division leaves out a short tail, so each RMS covers a full segment.
    for (u32 s = 0; s < SF_TRACK_SAMPLES / kFloorSeg; s++) {
        floorRms = fmin(floorRms, Rms(Slot(0) + s * kFloorSeg, kFloorSeg));
    }
    double loudRms = 0.0;
    for (u32 s = 0; s < SF_TRACK_SAMPLES / kLoudSeg; s++) {
        loudRms = fmax(loudRms, Rms(Slot(0) + s * kLoudSeg, kLoudSeg));
    }
    sf.floorDb = static_cast<float>(Db(floorRms));
    sf.loudDb = static_cast<float>(Db(loudRms));
    // A loud level of -40 dB over a floor of -55 dB passes with 15 dB. Over a floor of -45 dB it
    // fails as errSignalMode, and a loud level of -70 dB fails as errAioMode.
    if (!(sf.loudDb > -60.0f && sf.loudDb - sf.floorDb > 9.5f)) {
        EndWith(sf.loudDb < -60.0f ? "errAioMode" : "errSignalMode");
        return;
    }
    void *fs = CreateDetectFs();
    if (fs == nullptr || StopRequested()) {
        DelDetectFs(fs);
        EndWith(StopRequested() ? "stop detect" : "errAlgMode");
        return;
    }
    float kept[kFsParts];
    u32 count = 0;
    for (u32 p = 0; p < kFsParts; p++) {
        float confidence = 0.0f;
        // The estimate uses the microphone as recorded, not the high-passed copy in slot 0.
        sf.estimate[p] = DetectFsProcess(fs, Slot(1 + static_cast<u32>(sf.selectMic)) + p * kFsPartLen, &confidence);
        sf.confidence[p] = confidence;
        // Parts without an estimate or with a confidence under 0.25 are left out of the mean, but
        // their values stay in the record.
        if (sf.estimate[p] < SF_NONE_ESTIMATE && confidence >= 0.25f) {
            kept[count++] = sf.estimate[p];
        }
    }
    DelDetectFs(fs);
    float lo = 1e9f, hi = -1e9f, sum = 0.0f;
    for (u32 i = 0; i < count; i++) {
        lo = fminf(lo, kept[i]);
        hi = fmaxf(hi, kept[i]);
        sum += kept[i];
    }
    // At least three parts must agree within 0.15 Hz. This also guards the division below against
    // a count of zero.
    if (count < 3 || hi - lo > 0.15f) {
        EndWith("errAlgMode");
        return;
    }
    const float mean = sum / static_cast<float>(count);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "check sf %f", static_cast<double>(mean));
    // The cast cuts toward zero: estimates of 4.98, 5.02 and 5.05 average 5.0167, which becomes
    // 5016 and then 5.016 Hz. A mean of 15.4 is limited to 15 Hz.
    const i32 milli = static_cast<i32>(mean * 1000.0f);
    sf.detectFreq =
        static_cast<float>(milli < -kShiftMaxMilliHz ? -kShiftMaxMilliHz
                                                     : (milli > kShiftMaxMilliHz ? kShiftMaxMilliHz : milli)) /
        1000.0f;
    Replays(sf);
}

void *SfThread(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName("sfthread");
    while (Load(g_sfData.exit) == 0) {
        (void)OsSemWait(&g_sfSem);
        const auto start = std::chrono::steady_clock::now();
        // A wake-up for exit can find a test already handed over. Detect then still runs, sees the
        // stop request and ends the test, which frees the buffer.
        if (Load(g_sfData.state) >= SF_ECHO_CHECK || Load(g_sfData.exit) != 0) {
            if (Load(g_sfData.state) >= SF_ECHO_CHECK) {
                Detect();
            }
        }
        g_sfData.durationMs = static_cast<u32>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    (void)OsSemDestroy(&g_sfSem);
    return nullptr;
}

}  // namespace

extern "C" {

i32 InitSfData(void)
{
    SfData &sf = g_sfData;
    for (u32 i = 0; i < 2; i++) {
        sf.shifter[i] = FsShifCreate();
        if (sf.shifter[i] == nullptr) {
            // Without the library's shifters the live shift is not applied.
            AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "create fsShif fail[%d]", static_cast<int>(i));
        }
    }
    // Must be cleared before the thread is created, or its loop would end at once after an earlier
    // shutdown.
    Store(sf.exit, 0u);
    if (OsSemInit(&g_sfSem, 0, 0) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "create sem fail");
        return -1;
    }
    sf.sem = &g_sfSem;
    if (OsPthreadCreate(&g_sfThread, nullptr, SfThread, nullptr) != 0) {
        AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, "create thread fail");
        (void)OsSemDestroy(&g_sfSem);
        sf.sem = nullptr;
        return -1;
    }
    // Tells DeInifSfData that there is a thread to join; after a failed start it only deletes the
    // shifters.
    g_sfThreadRunning = true;
    return 0;
}

void DeInifSfData(void)
{
    SfData &sf = g_sfData;
    for (u32 i = 0; i < 2; i++) {
        FsShifDel(sf.shifter[i]);
        sf.shifter[i] = nullptr;
    }
    if (!g_sfThreadRunning) {
        return;
    }
    // The flag is set before the post, so the woken thread finds it and leaves its loop.
    Store(sf.exit, 1u);
    (void)OsSemPost(&g_sfSem);
    (void)OsPthreadJoin(g_sfThread, nullptr);
    g_sfThreadRunning = false;
    sf.sem = nullptr;
    // The thread has ended any test it had taken over; what can remain here is one still in the
    // survey or recording.
    if (Load(sf.state) != SF_IDLE) {
        EndWith("stop detect");
    }
}

void StartSf(void)
{
    SfData &sf = g_sfData;
    if (Load(sf.state) != SF_IDLE) {
        return;
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "start sf");
    if (sf.buffer == nullptr) {
        float *buffer = new (std::nothrow) float[SF_BUFFER_BYTES / sizeof(float)];
        if (buffer == nullptr) {
            // The state is still idle at this point, so a later call can try again.
            Report("success", "errMallocErr");
            return;
        }
        Store(sf.buffer, buffer);
    }
    Store(sf.stop, static_cast<u8>(0));
    sf.mode = SF_MODE_NONE;
    sf.selectMic = 0;
    sf.frameCnt = 0;
    Store(sf.refLoss, 0u);
    sf.loudDb = 0.0f;
    sf.floorDb = 0.0f;
    sf.stopReason[0] = '\0';
    sf.cleared = 0;
    sf.detectFreq = 0.0f;
    memset(sf.micSum, 0, sizeof(sf.micSum));
    memset(sf.check, 0, sizeof(sf.check));
    for (u32 i = 0; i < SF_ESTIMATES; i++) {
        // Marks the part as having no estimate, which Detect's filter rejects.
        sf.estimate[i] = SF_NONE_ESTIMATE;
        sf.confidence[i] = 0.0f;
    }
    // The state is set after the other fields, because SfProcess starts using them as soon as it
    // sees SF_START.
    Store(sf.state, static_cast<u32>(SF_START));
    Report("running", "");
}

void StopSf(const char *reason)
{
    SfData &sf = g_sfData;
    if (reason != nullptr) {
        (void)snprintf(sf.stopReason, sizeof(sf.stopReason), "%s", reason);
    }
    // The reason is written before the flag, since Report reads the text once the flag is set. The
    // call only requests the stop: SfProcess or the detection thread ends the test when it next
    // looks.
    Store(sf.stop, static_cast<u8>(1));
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "stop sf %d", static_cast<int>(Load(sf.refLoss)));
}

void SetSfEnable(u32 enable, u32 publish)
{
    // Any non-zero value is stored as 1. With publish at 0 the setting changes without a
    // configuration event.
    Store(g_sfData.enable, static_cast<u8>(enable != 0 ? 1 : 0));
    if (publish != 0) {
        NAESetConfig("AUDIO.FREQSHIFTENABLE", static_cast<i32>(enable != 0 ? 1 : 0));
    }
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "SetSfEnable %u %u", enable, publish);
}

void SetSfDiffFreq(i32 milliHz)
{
    // The setting is limited to 15 Hz either way: 20000 gives 15.0 Hz, and -50 gives -0.05 Hz.
    const i32 v =
        milliHz < -kShiftMaxMilliHz ? -kShiftMaxMilliHz : (milliHz > kShiftMaxMilliHz ? kShiftMaxMilliHz : milliHz);
    Store(g_sfData.diffFreq, static_cast<float>(v) / 1000.0f);
    AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, "SetSfDiffFreq %.3f %d", static_cast<double>(v) / 1000.0,
             static_cast<int>(milliHz));
}

void SetSfRefLoss(void)
{
    const u32 state = Load(g_sfData.state);
    // Losses outside the survey and the recording do not touch the recorded tracks, so they are
    // not counted.
    if (state == SF_START || state == SF_SAVE_DATA) {
        Store(g_sfData.refLoss, Load(g_sfData.refLoss) + 1);
    }
}

// Called for each frame. It returns 1 for a null frame or when idle, and 0 while a test is in
// progress, including the frame that ends it.
u32 SfProcess(float *frame, u32 micTracks, u32 refTracks)
{
    SfData &sf = g_sfData;
    if (frame == nullptr) {
        return 1;
    }
    const u32 state = Load(sf.state);
    if (state == SF_IDLE) {
        const float shift = Load(sf.diffFreq);
        if (Load(sf.enable) != 0 && fabsf(shift) >= kMinShiftHz) {
            FsShifProcess(sf.shifter[0], frame, shift);
            if (refTracks >= 2) {
                FsShifProcess(sf.shifter[1], frame + SF_BLOCK_FLOATS, shift);
            }
        }
        return 1;
    }
    // From here the test belongs to the detection thread, so the frame side changes nothing more.
    if (state >= SF_ECHO_CHECK) {
        return 0;
    }
    if (StopRequested()) {
        EndWith("stop detect");
        return 0;
    }
    if (micTracks == 0 || OutputsBlocked()) {
        EndWith("errAioMode");
        return 0;
    }
    // The stored counts are limited to the slots available; the replays loop over them without a
    // further check.
    sf.micTracks = micTracks < SF_MIC_TRACKS ? micTracks : SF_MIC_TRACKS;
    sf.refTracks = refTracks < SF_REF_TRACKS ? refTracks : SF_REF_TRACKS;
    if (state == SF_START) {
        Record(frame, micTracks, refTracks);
        for (u32 m = 0; m < micTracks && m < SF_MIC_TRACKS; m++) {
            // A disabled microphone keeps a sum of 0, which comes out near -250 dB and so cannot
            // beat one with signal.
            if (AudsGetApaStatus()->micDisable[m] == 0) {
                sf.micSum[m] += static_cast<float>(Rms(frame + m * SF_BLOCK_FLOATS, SF_FRAME_SAMPLES));
            }
        }
        sf.frameCnt++;
        if (sf.frameCnt == static_cast<i32>(kToneStartFrame)) {
            Tone(true);
        }
        if (sf.frameCnt == static_cast<i32>(kSurveyFrames)) {
            float best = -1e9f;
            for (u32 m = 0; m < micTracks && m < SF_MIC_TRACKS; m++) {
                // The mean of the frame RMS values as a level: a sum of 32768 over 1000 frames is
                // 32.768, or -60 dB, which passes the -70 dB limit.
                const float level = 20.0f * log10f((sf.micSum[m] / kSurveyFrames + 1e-8f) / 32768.0f);
                sf.micSum[m] = level;
                // The strict comparison keeps the lower index when two microphones are equally
                // loud.
                if (level > best) {
                    best = level;
                    sf.selectMic = static_cast<i32>(m);
                }
            }
            if (best >= kSurveyMinDb) {
                Store(sf.state, static_cast<u32>(SF_SAVE_DATA));
            } else {
                EndWith("errAioMode");
            }
        }
        return 0;
    }
    // Recording.
    if (static_cast<u64>(sf.frameCnt) * SF_FRAME_SAMPLES < SF_TRACK_SAMPLES) {
        if (sf.frameCnt == static_cast<i32>(kToneStopFrame)) {
            Tone(false);
        }
        Record(frame, micTracks, refTracks);
        sf.frameCnt++;
    }
    // Tested again after the count has moved on, so the frame that fills the track also triggers
    // the hand-over.
    if (static_cast<u64>(sf.frameCnt) * SF_FRAME_SAMPLES >= SF_TRACK_SAMPLES) {
        // The state must change before the post, because the thread checks it on waking and would
        // otherwise go back to waiting.
        Store(sf.state, static_cast<u32>(SF_ECHO_CHECK));
        (void)OsSemPost(&g_sfSem);
    }
    return 0;
}

u32 SfDealOutData(const i16 *out, u32 samples, u32 tracks)
{
    SfData &sf = g_sfData;
    const u32 state = Load(sf.state);
    if (state == SF_IDLE || out == nullptr || samples == 0 || tracks == 0) {
        return 1;
    }
    if (state < SF_ECHO_CHECK_DATA || state > SF_ECHO_REF_CHECK_DATA) {
        return 0;
    }
    // The three data states map to records 0 to 2, so the reference check lands in check[2].
    SfCheck &check = sf.check[state - SF_ECHO_CHECK_DATA];
    double e = 0.0;
    for (u32 t = 0; t < tracks; t++) {
        double et = 0.0;
        for (u32 i = 0; i < samples; i++) {
            et += static_cast<double>(out[t * samples + i]) * out[t * samples + i];
        }
        // With several tracks the loudest one stands for the frame.
        e = fmax(e, et);
    }
    check.frames++;
    // The height above the recording's noise floor. The counts overlap: 7 dB adds to above3 and
    // above6 but not to above12.
    const double above = Db(sqrt(e / samples)) - sf.floorDb;
    check.above3 += above > 3.0 ? 1 : 0;
    check.above6 += above > 6.0 ? 1 : 0;
    check.above12 += above > 12.0 ? 1 : 0;
    check.groupEnergy += static_cast<float>(e);
    if (check.frames % 6 == 0) {
        // The energy is summed over samples, not averaged, so the level carries a constant offset.
        // It cancels in the rise as long as the frame size stays the same.
        const float level = static_cast<float>(Db(sqrt((check.groupEnergy + 1e-8) / 6.0)));
        check.groupEnergy = 0.0f;
        check.groups++;
        // The first group has no predecessor to compare with, so rises are counted from the second
        // one on.
        if (check.groups >= 2) {
            const float rise = level - check.lastGroupDb;
            // The rise falls into exactly one class: 4 dB counts in riseBelow5, while a drop in
            // level counts in riseBelow3.
            check.riseBelow3 += rise < 3.0f ? 1 : 0;
            check.riseBelow5 += rise >= 3.0f && rise < 5.0f ? 1 : 0;
            check.riseFrom5 += rise >= 5.0f ? 1 : 0;
        }
        check.lastGroupDb = level;
    }
    return 0;
}

const char *GetSFTypeName(u32 state)
{
    // Indexed by the state value, so the order must follow the state numbers; a value beyond the
    // table gives "error".
    static const char *const kNames[] = {"idle",
                                         "start",
                                         "save data",
                                         "echo check",
                                         "echo shif check",
                                         "echo ref check",
                                         "echo check data",
                                         "echo shif check data",
                                         "echo ref check data"};
    return state < sizeof(kNames) / sizeof(kNames[0]) ? kNames[state] : "error";
}

// Hands out three fixed shares; a null pointer skips its value.
u32 GetSnrPercent(float *a, float *b, float *c)
{
    if (a != nullptr) {
        *a = 0.05f;
    }
    if (b != nullptr) {
        *b = 0.01f;
    }
    if (c != nullptr) {
        *c = 0.002f;
    }
    return 0;
}

}  // extern "C"
