// The sound-localisation and beamforming commands: the localisation's
// processing and status pages (which need the localisation algorithm's
// instance), its angle history, the sound-bar speaker check thresholds, the
// beamforming page with its DSP block times or kernel parameters, and the
// DSP and QMF switches of beamforming. The switches are atomic words that
// the capture and localisation tasks read on their next pass.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "aud_absent_algo.h"
#include "aud_debug_cmds.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "auds_aitask.h"
#include "auds_beamform.h"
#include "auds_sd_locn.h"

using auddbg::Answer;
using auddbg::Fail;
using auddbg::Refuse;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Snap;
using auddbg::Text;

namespace {

// The localisation algorithm's own instance: the stub library of this build
// makes none, so the record holds none and its pages say so.
constexpr void *kNoSdLocnInstance = nullptr;

// Set while the DSP block times are recorded; each DSP page flips it.
std::atomic<u8> g_bfDspTimeRecordFlag{0};

// The beamforming kernel's parameters, as its query fills them.
struct DsaParams {
    u8 mode;
    u8 postSwitch;
    u8 reserved0[2];
    u8 outNum;
    u8 reserved1;
    u8 bfSwitch;
    u8 kalmanSwitch;
    u8 resample;
    u8 reserved2;
    u8 wideBeam;
    u8 normSwitch;
    u8 qmfSwitch;
    u8 reserved3[51];
};
static_assert(sizeof(DsaParams) == 64, "the kernel's parameter record with room behind it");

}  // namespace

extern "C" {

i32 AudDbgGetSdLocnProInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    // No instance: nothing of the processing pages exists.
    (void)kNoSdLocnInstance;
    return Answer(wordA, wordB, "SdSource not used\r\n", 0);
}

i32 AudDbgGetSdlocnStatus(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    return Answer(wordA, wordB, "SdSource is null\r\n", 0);
}

i32 AudDbgGetSdLocnAngle(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    const AudSdLocnProInfo &sl = g_stSdLocnProInfo;
    // The back-talk decision of this localisation is its mode alone; the
    // band deltas and counters it does not keep are shown as 0.
    AudStrBuffAppend(t, "SDLOCN ANGLE\r\n");
    AudStrBuffAppend(t, "lBackTalkSwitch\t:%d \r\n", static_cast<int>(Snap(sl.backTalkMode)));
    AudStrBuffAppend(t, "afDeltaLowBand\t:%.2f %.2f %.2f %.2f\r\n", 0.0, 0.0, 0.0, 0.0);
    AudStrBuffAppend(t, "afDeltaHighBand\t:%.2f %.2f %.2f %.2f\r\n", 0.0, 0.0, 0.0, 0.0);
    AudStrBuffAppend(t, "ulRealBackCnt\t:%u \r\n", 0u);
    AudStrBuffAppend(t, "ulEngBackCnt\t:%u \r\n", 0u);
    AudStrBuffAppend(t, "ulSureBackCnt\t:%u \r\n", 0u);
    AudStrBuffAppend(t, "aiEngBackFlag\t:%d %d %d %d\r\n", 0, 0, 0, 0);
    AudStrBuffAppend(t, "aiRealBackFlag\t:%d %d %d %d\r\n", 0, 0, 0, 0);
    const i32 newest = Snap(sl.currPos);
    if (newest >= 0 && static_cast<u32>(newest) < AUD_SDLOCN_HIS_NUM) {
        for (u32 n = 0; n < AUD_SDLOCN_HIS_NUM; n++) {
            const AudSdLocnHisAng &e = sl.his[(static_cast<u32>(newest) + 1 + n) % AUD_SDLOCN_HIS_NUM];
            const float blocks = Snap(e.blocks);
            AudStrBuffAppend(t, "%d :%.3fs %.3fs %.3fs [%d] {", static_cast<int>(n), static_cast<double>(Snap(e.start)),
                             0.0, static_cast<double>(blocks) * 0.016, static_cast<int>(Snap(e.angle)));
            // levelPos is where the next value goes: the oldest one.
            const u32 next = static_cast<u32>(Snap(e.levelPos)) % AUD_SDLOCN_HIS_LEVELS;
            for (u32 j = 0; j < AUD_SDLOCN_HIS_LEVELS; j++) {
                AudStrBuffAppend(t, "%.2f ", static_cast<double>(Snap(e.levels[(next + j) % AUD_SDLOCN_HIS_LEVELS])));
            }
            AudStrBuffAppend(t, "}\r\n");
        }
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgGetBarSpkCheckParam(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    std::unique_ptr<char[]> area(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (area == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    const AudBarSpkCheck &c = g_stBarSpkCheck;
    (void)snprintf(area.get(), AUD_DBG_TEXT_SIZE,
                   "************GetBarSpkCheckParam************\r\nfMaxEngThld  :%f\r\nfMinEngThld   :%f\r\n"
                   "fDeltaEng       :%f\r\n",
                   static_cast<double>(Snap(c.param[0])), static_cast<double>(Snap(c.param[1])),
                   static_cast<double>(Snap(c.param[2])));
    Send(wordA, wordB, area.get());
    return 0;
}

NUVI_API u32 AudDbgGetDspBeamformInfo(AudStrBuff *t)
{
    if (t == nullptr) {
        return AUD_DBG_FAIL;
    }
    u32 times[AUD_BF_TIME_RECORDS];
    for (u32 i = 0; i < AUD_BF_TIME_RECORDS; i++) {
        times[i] = Snap(g_beamformInfo.timeRecord[i]);
    }
    AudStrBuffAppend(t, "**********DSP Beamform Stats and Param*********\r\n");
    if (g_bfDspTimeRecordFlag.load() == 0) {
        AudStrBuffAppend(t, "DSP BF time record started, enter this command again to stop and print time record.\r\n");
    } else {
        AudStrBuffAppend(t, "block time: \r\n");
        for (u32 i = 0; i < AUD_BF_TIME_RECORDS; i++) {
            AudStrBuffAppend(t, "%u ", times[i]);
            if (i % 10 == 9) {
                AudStrBuffAppend(t, "\r\n");
            }
        }
    }
    g_bfDspTimeRecordFlag.fetch_xor(1);
    return 0;
}

NUVI_API u32 AudDbgGetCpuBeamformInfo(AudStrBuff *t, const void *params)
{
    if (t == nullptr || params == nullptr) {
        return AUD_DBG_FAIL;
    }
    DsaParams p;
    memcpy(&p, params, sizeof(p));
    AudStrBuffAppend(t, "**********Beamform Param Cfg*********\r\n");
    AudStrBuffAppend(t, "Handle       :0x%x\r\n", Snap(g_beamformInfo.dsaHandle) != nullptr ? 1u : 0u);
    AudStrBuffAppend(t, "BFSwitch     :%u\r\n", p.bfSwitch);
    AudStrBuffAppend(t, "KalmanSwitch :%u\r\n", p.kalmanSwitch);
    AudStrBuffAppend(t, "ucPostSwitch :%u\r\n", p.postSwitch);
    AudStrBuffAppend(t, "Mode         :%u (11: 6Mic, 12: 12Mic-198mm)\r\n", p.mode);
    AudStrBuffAppend(t, "WideBeam     :%u \r\n", p.wideBeam);
    AudStrBuffAppend(t, "NormSwitch   :%u \r\n", p.normSwitch);
    AudStrBuffAppend(t, "Resample     :%u (0:16K, 1:48K)\r\n", p.resample);
    AudStrBuffAppend(t, "OutNum       :%u \r\n", p.outNum);
    AudStrBuffAppend(t, "QMFSwitch    :%u \r\n", p.qmfSwitch);
    return 0;
}

i32 AudDbgGetBeamformInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    DsaParams params = {};
    if ((ZORIZA_DSA_GetParams(Snap(g_beamformInfo.dsaHandle), &params) & 0xFFFFu) != 0) {
        return Answer(wordA, wordB, "sound wave is null\r\n", 0);
    }
    const u32 useDsp = Snap(g_beamformInfo.dspSupport);
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "************Beamform Info************\r\n");
    AudStrBuffAppend(t, "Enable      :%d\r\n", static_cast<int>(Snap(g_beamformInfo.dsaEnable)));
    AudStrBuffAppend(t, "useDsp      :%u\r\n", useDsp);
    AudStrBuffAppend(t, "DsaProCnt   :%d\r\n", static_cast<int>(Snap(g_beamformInfo.frameCnt)));
    AudStrBuffAppend(t, "CapBeam     :%d\r\n", 0);
    AudStrBuffAppend(t, "CapCnt(8ms) :%d\r\n", 0);
    if (useDsp != 0) {
        (void)AudDbgGetDspBeamformInfo(t);
    } else {
        (void)AudDbgGetCpuBeamformInfo(t, &params);
    }
    AudStrBuffAppend(t, "************Beamform Volume INFO************\r\n");
    const u32 beams = Snap(g_beamformInfo.beamNum);
    for (u32 i = 0; i < beams && i < AUD_AI_BEAM_NUM; i++) {
        AudStrBuffAppend(t, "Beamform[%d]\t:%u \r\n", static_cast<int>(i),
                         static_cast<u32>(static_cast<i32>(Snap(g_stAIProInfo.beamVol[i].display))));
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgSwitchBF(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SwitchBF";
    u32 on = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &on)) {
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Refuse(wordA, wordB);
    }
    __atomic_store_n(&g_beamformInfo.dspSupport, on, __ATOMIC_RELAXED);
    // Stores the localisation's dspSuport and tells its DSP control.
    AudSdlocnSetDspSupport(on);
    char line[64];
    (void)snprintf(line, sizeof(line), "dspSuport      :%u \r\n", on);
    Send(wordA, wordB, line);
    AudioLogSshResult(label, 1, argv, 0);
    return 0;
}

i32 AudDbgSetBFQMF(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 on = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &on)) {
        return Fail();
    }
    // The request: the applied value becomes the last one, the new one the
    // current; the capture task's next pass switches the kernel's QMF.
    const u32 last = __atomic_load_n(&g_beamformInfo.qmfReq, __ATOMIC_RELAXED);
    __atomic_store_n(&g_beamformInfo.qmfApplied, last, __ATOMIC_RELAXED);
    __atomic_store_n(&g_beamformInfo.qmfReq, on, __ATOMIC_RELAXED);
    char line[96];
    (void)snprintf(line, sizeof(line), "dsaQmfEnableLast:[%u] dsaQmfEnableCur:[%u]\r\n", last, on);
    Send(wordA, wordB, line);
    return 0;
}

}  // extern "C"
