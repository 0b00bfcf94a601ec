// The playback processing commands: one-value settings of the voice
// enhancement (DRC target, fluctuation and maximum level, bass boost,
// adaptive gain), the noise suppression's minimum gain, the playback AGC and
// the auto-mixer's conference AGC.
// Every control call on the playback task's objects holds the playback
// algorithm lock, so it never meets the frame step or the objects' deletion.
#include <cstdio>
#include <cstring>

#include "agc.h"
#include "ans.h"
#include "aud_absent_algo.h"
#include "aud_debug_algo_guard.h"
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "auds_agc.h"
#include "auds_aotask_info.h"
#include "ve_api.h"

using auddbg::AlgoGuard;
using auddbg::Fail;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

#define AUDS_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
#define AUDS_DBG_WRONG "Wrong Comand.\r\n"

// One voice-enhancement field: read it, write the argument, print both.
struct VeSetting {
    const char *label;
    u32 getCode;
    u32 setCode;
    // A pointer to member lets one routine serve all five settings: it picks the float of
    // VE_CTRL_S that the read shows and the write changes.
    float VE_CTRL_S::*field;
    // Judges the raw argument text before any conversion; RunVeSetting touches the voice
    // enhancement only after this returns true.
    bool (*accept)(const char *text);
};

// ArgFits comes first in each of these checks, and the short circuit keeps a text it rejects from
// reaching the parser behind it.
bool DrcTarget(const char *text)
{
    return auddbg::ArgFits(text) && AudioVerifyIntLimit(text, -30, 0);
}

bool DrcFluctuation(const char *text)
{
    return auddbg::ArgFits(text) && AudioVerifyIntLimit(text, 0, 12);
}

// Any integer of at least 20: the voice enhancement refuses more than 20.
bool DrcMaxLevel(const char *text)
{
    return auddbg::ArgFits(text) && AudioVerifyIntLimit(text, 20, INT32_MAX);
}

bool VbBoost(const char *text)
{
    return auddbg::ArgFits(text) && AudioVerifyIntLimit(text, 0, 4);
}

// Compares the text itself, not its numeric value, so only the exact spellings 0 and 1 pass; "1.0"
// is refused.
bool AeqGain(const char *text)
{
    return auddbg::ArgFits(text) && (AudioStrEquals(text, "0") || AudioStrEquals(text, "1"));
}

const VeSetting kDrcTarget = {"DRC_TRAGET_LEVEL", VE_CMD_GET_DRC_TARGET_LEVEL, VE_CMD_SET_DRC_TARGET_LEVEL,
                              &VE_CTRL_S::drcTargetLevel, DrcTarget};
const VeSetting kDrcFluctuation = {"DRC_FLUCTUATION", VE_CMD_GET_DRC_FLUCTUATION, VE_CMD_SET_DRC_FLUCTUATION,
                                   &VE_CTRL_S::drcFluctuation, DrcFluctuation};
// The printed label says MAX_LEVEL, while the field and both control codes are those of the DRC
// maximum gain.
const VeSetting kDrcMaxLevel = {"MAX_LEVEL", VE_CMD_GET_DRC_MAX_GAIN, VE_CMD_SET_DRC_MAX_GAIN, &VE_CTRL_S::drcMaxGain,
                                DrcMaxLevel};
const VeSetting kVbBoost = {"VB_BOOST", VE_CMD_GET_VB_BOOST, VE_CMD_SET_VB_BOOST, &VE_CTRL_S::vbBoost, VbBoost};
const VeSetting kAeqGain = {"Gain", VE_CMD_GET_ADAPTIVE_EQ_GAIN, VE_CMD_SET_ADAPTIVE_EQ_GAIN, &VE_CTRL_S::eqScale,
                            AeqGain};

// A refused write keeps its text and fails the command.
i32 RunVeSetting(const VeSetting &set, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    // The order matters: argc and argv are tested before argv[0] is read.
    if (argc != 1 || argv == nullptr || !set.accept(argv[0])) {
        Send(wordA, wordB, AUDS_DBG_WRONG);
        return Fail();
    }
    AudStrBuff *t = text.get();
    // The checks accept whole numbers, but the record keeps floats, so the old and new values
    // print with decimals: "-12" for the DRC target shows as -12.000000.
    const float value = AudioStrTofloat(argv[0], 0.0f);
    u32 setRet = 0;
    {
        // The guard's scope takes in the handle's load and both control calls, so the object stays
        // the same between the read and the write. The reply is sent only after the scope ends,
        // which keeps the lock short.
        AlgoGuard hold;
        void *ve = g_aoInfo.veHandle;
        VE_CTRL_S record = {};
        const u32 getRet = VE_Control(ve, set.getCode, &record);
        if (getRet != 0) {
            AudStrBuffAppend(t, "Get %s Failed! lRet[0x%x]\r\n", set.label, getRet);
        } else {
            AudStrBuffAppend(t, "Old %s:%f \r\n", set.label, static_cast<double>(record.*set.field));
        }
        // Only the chosen field changes in the record just read, so the write hands back the other
        // fields as the read left them.
        record.*set.field = value;
        setRet = VE_Control(ve, set.setCode, &record);
    }
    if (setRet != 0) {
        AudStrBuffAppend(t, "Set %s Failed! lRet[0x%x]\r\n", set.label, setRet);
    } else {
        AudStrBuffAppend(t, "New %s:%f \r\n", set.label, static_cast<double>(value));
    }
    SendBuff(wordA, wordB, t);
    // Only the write decides the result; a failed read shows up in the text alone.
    return setRet == 0 ? 0 : Fail();
}

void AppendAgc(AudStrBuff *t, const char *title, const AgcStatus &agc)
{
    AudStrBuffAppend(t, "%s", title);
    AudStrBuffAppend(t, "swEfftLevelMax: %d \r\n", agc.highThreshold);
    AudStrBuffAppend(t, "swEfftLevelMin: %d \r\n", agc.lowThreshold);
    AudStrBuffAppend(t, "swEfftLevelMid: %d \r\n", agc.targetLevel);
    AudStrBuffAppend(t, "enMinGain: %d \r\n", static_cast<int>(agc.levelIndex));
    AudStrBuffAppend(t, "enMaxGain: %d \r\n", static_cast<int>(agc.maxGainIndex));
}

// Admits the whole 32-bit range, so it tests only that the text is an integer. The two gain
// indexes get real limits through IntArg instead.
bool IntText(const char *text)
{
    return auddbg::ArgFits(text) && AudioVerifyIntLimit(text, INT32_MIN, INT32_MAX);
}

// An AGC the parameter commands set: its label, the instances it writes
// (the first is read back) and its lock.
struct AgcTarget {
    const char *label;
    // Fills the array with the instances and returns their count. It runs with the target's lock
    // already held, so the handles it reads stay valid until the unlock.
    u32 (*instances)(AgcInstance **out);
    void (*lock)(void);
    void (*unlock)(void);
};

u32 PlaybackAgcs(AgcInstance **out)
{
    out[0] = static_cast<AgcInstance *>(g_aoInfo.agcHandle);
    return 1;
}

// The conference AGC runs as three instances (mono 48 kHz, mono 16 kHz,
// stereo): all take the parameters, the one of the work channels is read.
u32 ConferenceAgcs(AgcInstance **out)
{
    // The channel word decides only the order: the first entry is the instance shown as old and
    // new parameters. In stereo work the order is stereo, mono, 16 kHz mono; otherwise the first
    // two change places. The caller's array must have room for three.
    const AudAgcInfo *info = AudGetAgcInfoPtr();
    const bool stereo = __atomic_load_n(&info->enWorkChnNum, __ATOMIC_RELAXED) == AUD_AGC_CHN_STEREO;
    out[0] = stereo ? info->stereoAgc : info->monoAgc;
    out[1] = stereo ? info->monoAgc : info->stereoAgc;
    out[2] = info->mono16kAgc;
    return 3;
}

const AgcTarget kPlaybackAgc = {"audio SetAOAgcGain", PlaybackAgcs, AudsAoAlgoLock, AudsAoAlgoUnlock};
const AgcTarget kConferenceAgc = {"audio SetAMAgcParam", ConferenceAgcs, AudAgcConfLock, AudAgcConfUnlock};

i32 RunAgcParam(const AgcTarget &target, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = target.label;
    i32 minGain = 0;
    i32 maxGain = 0;
    // Takes five arguments: minimum, middle and maximum level, then the minimum gain index from 0
    // to 4 and the maximum gain index from 0 to 6. A refusal here is only logged; no text is sent.
    if (argc != 5 || argv == nullptr || !IntText(argv[0]) || !IntText(argv[1]) || !IntText(argv[2]) ||
        !auddbg::IntArg(argv[3], 0, 4, &minGain) || !auddbg::IntArg(argv[4], 0, 6, &maxGain)) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        AudioLogSshResult(label, 5, argv, AUD_DBG_FAIL);
        return Fail();
    }
    // Collects refusals from every write. One refusal does not stop the rest, so a command may
    // fail with part of its values in place.
    bool refused = false;
    // This lock is taken by hand, not by a guard object, so there must be no return between here
    // and the unlock.
    target.lock();
    AgcInstance *agcs[3] = {};
    const u32 count = target.instances(agcs);
    AgcStatus record = {};
    (void)AGC_Control(agcs[0], 1, &record);
    AppendAgc(text.get(), "---get old Agc Param----\r\n", record);
    for (u32 i = 0; i < count; i++) {
        // Levels the AGC refuses (unless max >= mid >= min >= 0) leave the
        // old ones: the readout shows them and the command fails.
        AgcStatus set = {};
        (void)AGC_Control(agcs[i], 1, &set);
        // The arguments run low, middle, high. "100 200 300 1 5" puts 100 in lowThreshold, 200 in
        // targetLevel, 300 in highThreshold, 1 in levelIndex and 5 in maxGainIndex. The record was
        // first read from this same instance, so its other fields keep that instance's values.
        set.lowThreshold = static_cast<i16>(AudioStrToInt(argv[0], 0));
        set.targetLevel = static_cast<i16>(AudioStrToInt(argv[1], 0));
        set.highThreshold = static_cast<i16>(AudioStrToInt(argv[2], 0));
        // The levels, the minimum gain and the maximum gain are three separate writes, codes 0, 3
        // and 4, so each can be refused without undoing the others.
        refused |= AGC_Control(agcs[i], 0, &set) != 0;
        set.levelIndex = static_cast<u32>(minGain);
        refused |= AGC_Control(agcs[i], 3, &set) != 0;
        set.maxGainIndex = static_cast<u32>(maxGain);
        refused |= AGC_Control(agcs[i], 4, &set) != 0;
    }
    // Read back from the AGC, not copied from the arguments, so the page shows what the first
    // instance really holds after the writes.
    AgcStatus now = {};
    (void)AGC_Control(agcs[0], 1, &now);
    target.unlock();
    AppendAgc(text.get(), "---get new Agc Param----\r\n", now);
    SendBuff(wordA, wordB, text.get());
    AudioLogSshResult(label, 5, argv, refused ? AUD_DBG_FAIL : 0);
    return refused ? Fail() : 0;
}

}  // namespace

extern "C" {

i32 AudDbgSetDRCTragetLevel(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunVeSetting(kDrcTarget, argc, argv, wordA, wordB);
}

i32 AudDbgSetDRCFluctuation(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunVeSetting(kDrcFluctuation, argc, argv, wordA, wordB);
}

i32 AudDbgSetDRCMaxLevel(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunVeSetting(kDrcMaxLevel, argc, argv, wordA, wordB);
}

i32 AudDbgSetVBBoost(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunVeSetting(kVbBoost, argc, argv, wordA, wordB);
}

i32 AudDbgSetAEQGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunVeSetting(kAeqGain, argc, argv, wordA, wordB);
}

i32 AudDbgSetAOAnsGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SetAOAnsGain";
    // The buffer is taken before the argument is checked, so on a shortage of memory even a wrong
    // command gets the memory text.
    Text text;
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    i32 level = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 5, &level)) {
        Send(wordA, wordB, AUDS_DBG_WRONG);
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    u32 ret = 0;
    {
        AlgoGuard hold;
        // No read comes before this write: the record is all zero apart from the gain level, and
        // the command code names the one setting meant.
        ANS_CTRL_PARAM_S record = {};
        record.minGainLevel = static_cast<u32>(level);
        ret = ANS_Control(g_aoInfo.ansHandle, ANS_CMD_SET_MIN_GAIN, &record);
    }
    if (ret != 0) {
        AudStrBuffAppend(text.get(), "Maec Control Failed! lRet[0x%x]\r\n", ret);
    } else {
        AudStrBuffAppend(text.get(), "Set AO Ans Min Gain Success! AnsMinGain[%d]\r\n", static_cast<int>(level));
    }
    SendBuff(wordA, wordB, text.get());
    // The log and the return value follow the same result, so a refused gain is logged as failed
    // and fails the command too.
    AudioLogSshResult(label, 1, argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

i32 AudDbgSetAOAgcGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunAgcParam(kPlaybackAgc, argc, argv, wordA, wordB);
}

// Three instances with three writes each, so up to nine writes run under one hold of the
// conference AGC's lock, and a single refusal fails the command.
i32 AudDbgSetAMAgcParam(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunAgcParam(kConferenceAgc, argc, argv, wordA, wordB);
}

// The watermark's four parameters, each checked against its range; the
// watermark of this engine takes them and keeps none (its setters are empty).
i32 AudDbgSetWaterMarkDelta(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    static const float kLimits[4][2] = {{0.0f, 5.0f}, {0.0f, 0.4f}, {0.0f, 1.0f}, {0.0f, 3.0f}};
    bool valid = argc == 4 && argv != nullptr;
    // Testing valid first keeps argv unread when the count is wrong and stops at the first bad
    // value. "1 0.5 0.5 1" ends at the second argument, since 0.5 is above its limit of 0.4.
    for (u32 i = 0; valid && i < 4; i++) {
        valid = auddbg::ArgFits(argv[i]) && AudioVerifyFloatLimit(argv[i], kLimits[i][0], kLimits[i][1]);
    }
    if (!valid) {
        AudStrBuffAppend(text.get(), "audio SetWaterMarkDelta fail");
        SendBuff(wordA, wordB, text.get());
        return Fail();
    }
    AudSetWaterMarkDelta();
    AudSetWaterMarkXZ();
    AudSetWaterMarkTpl();
    AudSetWaterMarkA();
    AudStrBuffAppend(text.get(), "Send Set WaterMark delta successfully.\r\n");
    SendBuff(wordA, wordB, text.get());
    return 0;
}

}  // extern "C"
