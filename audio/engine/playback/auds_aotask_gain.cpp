/*
 * Output gains and switches of the playback task: the volume level of the
 * local outputs (level L gives 3L - 45 dB, limited to -45..0, and -100 dB
 * for level 0), the heighten boost, the PC and OPS gains, the on/off
 * switch of an output and the quiet state of the local loudspeaker. Gains
 * and quiet states become out-port gains and mutes of the output matrix;
 * the quiet state also goes to the HAL-out library as its per-output
 * switch. Task thread only, between frames.
 */
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "auds_aotask_msg_internal.h"

namespace {

// Lies outside the -45..0 range on purpose: LevelDb returns it for level 0 before the limits are
// applied.
constexpr float kMuteDb = -100.0f;
constexpr i64 kLevelDbMin = -45;
constexpr i64 kLevelDbMax = 0;
constexpr i64 kLevelDbStep = 3;
constexpr float kHeightenDb = 6.0f;
constexpr u32 kMainOutPort = 0;

/* The local outputs, in the order the group is served. */
constexpr u32 kQuietGroup[] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R,
                               AUD_OUTPUT_E_AUXOUT_L, AUD_OUTPUT_E_AUXOUT_R, AUD_OUTPUT_E_LOCAL_AUXOUT_R};
// Unlike the quiet group, this one also holds the compound output, so a volume change reaches it
// while a group mute does not.
constexpr u32 kGainGroup[] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R,
                              AUD_OUTPUT_E_AUXOUT_L, AUD_OUTPUT_E_AUXOUT_R, AUD_OUTPUT_E_LOCAL_AUXOUT_R,
                              AUD_OUTPUT_E_COMPOUND};
constexpr u32 kUvacOutputs[] = {AUD_OUTPUT_E_UVAC_L, AUD_OUTPUT_E_UVAC_R, AUD_OUTPUT_E_OPS_L, AUD_OUTPUT_E_OPS_R};

struct OutputSwitchCmd {
    u32 output;
    u32 on;
};

/* The dB value of a volume level. */
i32 LevelDb(u32 level)
{
    // Level 0 has to leave before the formula, which would turn it into -45 dB instead of the mute
    // value.
    if (level == 0) {
        return static_cast<i32>(kMuteDb);
    }
    // The product is formed in 64 bits because any u32 level can arrive here; in 32 bits a huge
    // level could wrap to a value inside the valid range. Level 1 gives -42, level 10 gives -15,
    // level 15 gives 0, and level 20 gives 15, which is limited to 0.
    i64 d = kLevelDbStep * static_cast<i64>(level) + kLevelDbMin;
    d = d < kLevelDbMin ? kLevelDbMin : (d > kLevelDbMax ? kLevelDbMax : d);
    return static_cast<i32>(d);
}

/* The gain applied to the local group for a level's dB value. */
float GroupGain(i32 d)
{
    const AudAoInfo &ao = g_aoInfo;
    const float step = d >= 0 ? ao.aoCountInfo.fGainLevelStep : ao.aoCountInfo.fGainLevelStep0_15;
    // The dB value becomes a count of 3 dB steps again and is scaled by the configured step size.
    // Level 10 (-15 dB) is -5 steps: a step size of 3 gives -15 dB, a step size of 2 gives -10 dB.
    float g = (static_cast<float>(d) / static_cast<float>(kLevelDbStep)) * step;
    // The boost is added after the scaling, so it stays 6 dB for every step size: -15 dB becomes
    // -9 dB.
    if (ao.outHeighten != 0) {
        g += kHeightenDb;
    }
    return g;
}

/* Steps 2 onward of the output gain: level on output (an equipment). */
void ApplyOutGain(const char *func, u32 output, u32 level, i32 d)
{
    AudAoInfo &ao = g_aoInfo;
    if (output >= AUD_AO_OUTPUT_NUM) {
        AO_ERR("[%s]Bad enAudioOut, Set SPK Gain Failed! enAudioOut[%d]", func, static_cast<int>(output));
        return;
    }
    // The level is remembered whichever valid output it was meant for. AudAoSetOutputHeighten
    // takes it from here to work out the group's gain again.
    ao.aoCountInfo.volumeLevel = level;
    // Only the whole group gets the configured step size and the boost. A single output gets the
    // plain dB value of the level, and an index above AUD_OUTPUT_E_ALL changes no gain.
    if (output == AUD_OUTPUT_E_ALL) {
        const float g = GroupGain(d);
        for (u32 out : kGainGroup) {
            (void)AudAoSetOutPortGain(out, g);
        }
        ao.aoCountInfo.AllGain = g;
        AudsAoSetMainOutPortGain(level);
    } else if (output < AUD_OUTPUT_E_ALL) {
        (void)AudAoSetOutPortGain(output, static_cast<float>(d));
    }
}

}  // namespace

extern "C" {

// Sets one out-port's gain in the matrix and notes it in outPortState. The index is checked first
// because it also indexes that table.
u32 AudAoSetOutPortGain(u32 output, float gainDb)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        AO_ERR("[%s]Bad Out Port Index! Audio Output equip[0x%x]", __func__, output);
        return AUD_AO_ERR_PARAM;
    }
    ACM_S_MATRIX_OUTPORT_STATUS status = {};
    status.ulOutPortIndex = output;
    status.lGainLevel = gainDb;
    const u32 ret = AcmMatrixControl(AoMatrix(), ACM_MATRIX_CMD_SET_OUTPORT_GAIN, &status);
    if (ret != 0) {
        AO_DBG(AO_DBG_ERROR, "Set Out Port Gain Failed, lGainLevel[%fDb] ret[0x%x]", static_cast<double>(gainDb), ret);
        return ret;
    }
    // Reached only when the matrix took the gain, so a refused gain leaves the old record. The
    // cast drops the fraction: -4.5 dB is noted as -4.
    g_aoInfo.outPortState[output].gainDb = static_cast<i32>(gainDb);
    return 0;
}

u32 AudAoSetOutPortMute(u32 output, u32 quiet)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        AO_ERR("[%s]Bad Out Port Index! enOutPortIndex[0x%x]", __func__, output);
        return AUD_AO_ERR_PARAM;
    }
    // The library is told on every call, even when the quiet state does not change, because this
    // step comes before the comparison below. Its switch has the opposite sense: quiet 1 is sent
    // as on = 0. A failure here is logged and the matrix mute still goes ahead.
    if (AoHalCmdFn() != nullptr) {
        OutputSwitchCmd cmd = {output, quiet != 0 ? 0u : 1u};
        const u32 hal = AoHalCmd(AO_HAL_CMD_OUTPUT_SWITCH, &cmd);
        if (hal != AUD_AO_HAL_OK) {
            AO_ERR("[%s]AOADAPT_E_CMD_SET_LINEOUT_INSERT CMD Failed[%x]", __func__, hal);
        }
    }
    AudAoOutPortState &state = g_aoInfo.outPortState[output];
    if (quiet == state.quiet) {
        return 0;
    }
    ACM_S_MATRIX_OUTPORT_STATUS status = {};
    status.ulOutPortIndex = output;
    status.ulMute = quiet;
    const u32 ret = AcmMatrixControl(AoMatrix(), ACM_MATRIX_CMD_SET_OUTPORT_MUTE, &status);
    if (ret != 0) {
        AO_ERR("[%s]Set Out Port Quiet Failed, outQuiet[%uDb] ret[0x%x]", __func__, quiet, ret);
    }
    AO_DBG(AO_DBG_INFO, "Set Out equip [%d] Quiet [%d]", static_cast<int>(output), static_cast<int>(quiet));
    state.quiet = quiet;
    return ret;
}

// Spreads AUD_OUTPUT_E_ALL over the quiet group and passes a single output straight on. Results of
// the single ports are dropped, so 0 means that the index was valid, not that each mute succeeded.
u32 AudAoSetOutputQuiet(u32 output, u32 quiet)
{
    if (output >= AUD_AO_OUTPUT_NUM) {
        AO_ERR("[%s]Bad audioOut, Set Audio Out Quiet Failed! audioOut[%d]", __func__, static_cast<int>(output));
        return AUD_AO_ERR_PARAM;
    }
    if (output == AUD_OUTPUT_E_ALL) {
        for (u32 out : kQuietGroup) {
            (void)AudAoSetOutPortMute(out, quiet);
        }
    } else if (output < AUD_OUTPUT_E_ALL) {
        (void)AudAoSetOutPortMute(output, quiet);
    }
    return 0;
}

// The message names a device, which is first translated to an output equipment; the range check
// covers the result of that translation before it indexes outPortState.
void AudAoSetAudioOutSwitch(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "msgPtr");
    const u32 output = AudioGetDeviceOutputEquip(AoP1(msg));
    const u32 on = AoP2(msg);
    AO_DBG(AO_DBG_INFO, "Set Audio Out switch, audioOut[%d] switch[%d]", static_cast<int>(output),
           static_cast<int>(on));
    if (output >= AUD_AO_OUTPUT_NUM) {
        AO_ERR("[%s]Bad audioOut, Set Audio Out Quiet Failed! audioOut[0x%x]", __func__, output);
        return;
    }
    g_aoInfo.outPortState[output].outSwitch = on;
    (void)AudAoSetOutputQuiet(output, on == 0 ? 1u : 0u);
}

// Parameter 1 is the quiet state itself, not an on/off switch: 1 silences the local outputs and 0
// opens them.
void AudAoSetLocalSpkQuiet(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "msgPtr");
    const u32 quiet = AoP1(msg);
    if (quiet > 1) {
        AO_DBG(AO_DBG_INFO, "Bad spkQuiet, Set SpkQuiet Failed! spkQuiet[%d]", static_cast<int>(quiet));
        return;
    }
    // The release store pairs with acquire loads of the word made through AoLoad.
    AoStore(g_aoInfo.aostatusCtrlInfo.bSpkQuiet, quiet);
    AudioOperLog(AUD_LOG_INFO, __FILE__, __LINE__, "Local Spk Status Set To SpkQuiet[%d]!", static_cast<int>(quiet));
    (void)AudAoSetOutputQuiet(AUD_OUTPUT_E_ALL, quiet);
    // With ultrasound enabled, the beacon is marked finished on both changes, to quiet and back.
    if (AudsAoGetUltraSoundEnable() != 0) {
        AoStore(g_aoInfo.ultraInfo.beaconFinish, static_cast<u8>(1));
    }
}

// Parameter 1 is the device and parameter 2 the volume level, not a dB value; LevelDb converts it
// once and ApplyOutGain receives both forms.
void AudAoSetAudioOutGain(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    const u32 output = AudioGetDeviceOutputEquip(AoP1(msg));
    const u32 level = AoP2(msg);
    const i32 d = LevelDb(level);
    AO_DBG(AO_DBG_INFO, "Set Audio Out Gain, enAudioOut[%d] lGainLevel[%ddB]", static_cast<int>(output),
           static_cast<int>(d));
    ApplyOutGain(__func__, output, level, d);
}

void AudAoSetOutputHeighten(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // The flag has to be stored before ApplyOutGain runs, since GroupGain reads it from g_aoInfo.
    // With level 12 and a step size of 3 the group goes from -9 dB to -3 dB when the boost is
    // switched on, and back when it is switched off.
    g_aoInfo.outHeighten = AoP1(msg) != 0 ? 1 : 0;
    AO_DBG(AO_DBG_INFO, "Set Audio  Out Heighten=%u", static_cast<u32>(g_aoInfo.outHeighten));
    const u32 level = g_aoInfo.aoCountInfo.volumeLevel;
    ApplyOutGain("AudAoSetAudioOutGain", AUD_OUTPUT_E_ALL, level, LevelDb(level));
}

void AudAoSetAudioUvacOutGain(const AudioMsg *msg)
{
    AO_NEED_MSG(msg, "pstMsg");
    // This message carries dB directly, as a signed number in an unsigned word: 0xFFFFFFFA means
    // -6 dB. Neither the level formula nor its limits are applied.
    const i32 g = static_cast<i32>(AoP1(msg));
    AO_DBG(AO_DBG_INFO, "Set Audio UVAC Out Gain, lGainLevel[%ddB]", static_cast<int>(g));
    for (u32 out : kUvacOutputs) {
        (void)AudAoSetOutPortGain(out, static_cast<float>(g));
    }
}

void AudsAoSetMainOutPortGain(u32 level)
{
    // The guard lives until the function returns, so the lookup, the write through the pointer and
    // the trace all happen under it.
    AudmDevCapGuard guard;
    AudOutDeviceCap *cap = AudioGetDeviceOutPort(kMainOutPort);
    if (cap == nullptr) {
        AO_NULL(__func__, "outPortCap");
        return;
    }
    // Only the record of the device is updated here, with the level rather than a dB value; the
    // out-port gains are set separately by ApplyOutGain.
    cap->caps.gainLevel = level;
    AO_DBG(AO_DBG_INFO, "Ao set mainout device[%s] gain:[%u]", cap->caps.devName, level);
}

}  // extern "C"
