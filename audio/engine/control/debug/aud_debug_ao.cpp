// The slave table's playback commands: the seven pages of the playback
// task, output gain and switch, speaker quiet, the effect speaker and the
// prompt-tone gain and play requests.
#include <cstdio>
#include <cstring>

#include "agc.h"
#include "ans.h"
#include "aud_debug_algo_guard.h"
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_aotask_info.h"
#include "ve_api.h"

using auddbg::AlgoGuard;
using auddbg::Fail;
using auddbg::Row;
using auddbg::Post;
using auddbg::RunSubDevCmd;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::SubDevCmd;
using auddbg::Text;

// Width of one row in the two name tables below. A name has to fit in it together with its
// terminating zero.
#define AUD_NAME_ROW AUD_DBG_NAME_ROW

extern "C" {
// Indexed by enAoSpkType on the base page, so the order of the rows is the mapping: entry 2 is
// AUDIO_E_SPK_TYPE_SCO. A new type needs its row at its own number.
const char g_acEffSpkStr[4][AUD_NAME_ROW] = {"AUDIO_E_SPK_TYPE_INNER", "AUDIO_E_SPK_TYPE_OUT_TRS", "AUDIO_E_SPK_TYPE_SCO",
                                             "AUDIO_E_SPK_TYPE_BUTT"};
// Indexed by enLoopType. Trailing blanks bring each name to 17 characters, the length of
// LOOP_LOCAL_DIRECT, so the text has the same width whatever the loop type.
const char g_acLoopStr[5][AUD_NAME_ROW] = {"LOOP_NONE        ", "LOOP_LOCAL_DIRECT", "LOOP_LOCAL_CODE  ",
                                           "LOOP_REMOTE_CODE ", "LOOP_BUTT        "};
}

namespace {

#define AUDS_DBG_INVALID "invalid param\r\n"
#define AUDS_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
#define AUDS_DBG_AUDS_MALLOC_FAILED "AudsMalloc Mem Fail\r\n"
constexpr i32 kOutPortMax = 77;
// Sets both the number of band names and how many of the values read into aeq the VE page prints,
// so the two stay in step.
constexpr u32 kAeqBands = 9;
// Also the size of the local copies in AnsPage, so it bounds the copy loop: a table of 80 bands
// would show its first 64.
#define AUD_DBG_ANS_EQ_MAX 64u  /* bands of the suppressor's EQ table the page shows */
const char *const kAeqBandNames[kAeqBands] = {"62.5Hz", "125Hz", "250Hz", "500Hz", "1KHz",
                                              "2kHz",   "4KHz",  "8KHz",  "16KHz"};

// A relaxed load gives one untorn word but no order between words. Two counters printed side by
// side may therefore come from slightly different moments, which is enough for a status page.
u32 Word(const u32 *word)
{
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

// One labelled integer of a page. The value is 64 bits wide so that signed and unsigned 32-bit
// fields can both stand in a braced list without a narrowing error.
struct Cell {
    const char *label;
    i64 value;
};

// Prints the cells in array order. The value is cut to int here, so format must take exactly one
// string followed by one int-sized argument.
void Cells(AudStrBuff *t, const char *format, const Cell *cells, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        AudioTableCellAppend(t, format, cells[i].label, static_cast<int>(cells[i].value));
    }
}

// Takes the count from the array type, so a cell added to a page's list is printed without any
// number to update.
template <size_t N> void Cells(AudStrBuff *t, const char *format, const Cell (&cells)[N])
{
    Cells(t, format, cells, N);
}

// Like the other pages, this only appends to the buffer it is given. AudDbgGetAOTaskInfo holds the
// playback task's lock around the call and sends the text afterwards.
void BasePage(AudStrBuff *t)
{
    const AudAoInfo &ao = g_aoInfo;
    const AudAoStatusCtrlInfo &st = ao.aostatusCtrlInfo;
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "*********************** AO Task Base Info **********************");
    AudStrBuffAppend(t, "| %-20s : [0x%x] %s\r\n", "enAoSpkType", st.enAoSpkType, Row(g_acEffSpkStr, st.enAoSpkType));
    AudStrBuffAppend(t, "| %-20s : [0x%x] %s\r\n", "enLoopType", st.enLoopType, Row(g_acLoopStr, st.enLoopType));
    AudioTableCellAppend(t, "| %-20s : %-7d", "enAOWorkMode", static_cast<int>(Word(&st.enAOWorkMode)));
    AudioTableCellAppend(t, "| %-20s : %-7u", "outputEffectMode", ao.outputEffectMode);
    // Fields wrapped in Word are loaded atomically because the task lock does not hold back the
    // thread that writes them; the others are plain reads covered by that lock. Keep the
    // distinction when adding a field.
    const Cell status[] = {
        {"opsPlugState", ao.uacInfo.opsPlugState},
        {"opsPermSwitch", ao.uacInfo.opsPermSwitch},
        {"wakeUpStatus", Word(&st.wakeUpStatus)},
        {"outputMode", st.outputMode},
        {"outputType", st.outputType},
        {"lineOutMode", st.lineOutMode},
        {"needPlayDevice", Word(&st.needPlayDevice)},
        {"bSpkQuiet", Word(&st.bSpkQuiet)},
        {"bLineInToMainOut", st.lineInToMainOut},
        {"bInAIOMapTest", st.bInAIOMapTest},
        {"EnableInnerSpk", Word(&st.EnableInnerSpk)},
        {"bEnableRcvEq", st.bEnableRcvEq},
        {"bPlayCompound", st.bPlayCompound},
        {"sleepStatus", Word(&st.sleepStatus)},
        {"primHalPlaying", st.primHalPlaying},
        {"isEncoding", st.isEncoding},
        {"isMixData", AudsNeedMixData()},
        {"isEnableWaterMark", __atomic_load_n(&ao.waterMark.isEnableWaterMark, __ATOMIC_RELAXED)},
    };
    Cells(t, "| %-20s : %-7d", status);
    AudioTableTitle(t, "*********************** AO Algorithm Info ************************");
    // bValidANS is worked out here from two switches: with bEnableANS 1 and EnableInnerSpk 0 the
    // cell shows 0, although bEnableANS itself shows 1.
    const Cell algo[] = {
        {"bAjbEnable", st.bAjbEnable},
        {"bEnableEQ", ao.bEnableEQ},
        {"enBass(db)", ao.enBass},
        {"enMid(db)", ao.enMid},
        {"enTreble(db)", ao.enTreble},
        {"bEnableANS", Word(&ao.bEnableANS)},
        {"bEnableVE", Word(&ao.bEnableVE)},
        {"ansEqSwitch", ao.ansEqSwitch},
        {"bValidANS", ao.bEnableANS & st.EnableInnerSpk},
        {"bEnableFarrow", Word(&ao.bEnableFarrow)},
    };
    Cells(t, "| %-20s : %-7d", algo);
    AudioTableTitle(t, "************************** AO HDMI Info *************************");
    const Cell hdmi[] = {
        {"bStartHdmiCheck", ao.hdmiCheck.bStartHdmiCheck},
        {"Hdmi0NodeResetCnt", ao.hdmiCheck.Hdmi0NodeResetCnt},
        {"Hdmi1NodeResetCnt", ao.hdmiCheck.Hdmi1NodeResetCnt},
        {"ulHdmiDateRcvCount", ao.hdmiCheck.ulHdmiDateRcvCount},
    };
    Cells(t, "| %-20s : %-7u", hdmi);
}

void TaskPage(AudStrBuff *t)
{
    const AudAoInfo &ao = g_aoInfo;
    const AudAoCountInfo &cnt = ao.aoCountInfo;
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "********************* AO Task Info ***************************");
    // Farrow instances: paths 1 and 2, left and right.
    for (u32 path = 0; path < 2; path++) {
        // The left instances come first in farrow and the right ones two places later. Path 0
        // pairs entries 0 and 2 and is printed as 1; path 1 pairs entries 1 and 3 and is printed
        // as 2.
        AudStrBuffAppend(t, "| %u:L_DeltaT[%d] R_DeltaT[%d] FarrowOut[%d] FarrowDiff[%d] \r\n", path + 1,
                         ao.farrow[path].DeltaT, ao.farrow[path + 2].DeltaT, static_cast<int>(ao.FarrowOut[path]),
                         static_cast<int>(ao.FarrowDiff[path]));
    }
    const Cell counts[] = {
        {"ulDelayNodeNum", Word(&cnt.delayNodeNum)},
        {"ulAOProTimes", Word(&cnt.ulAOProTimes)},
        {"AndroidRecordstatus", ao.aostatusCtrlInfo.AndroidRecordstatus},
        {"SilenceCnt", cnt.SilenceCnt},
        {"CleanAoDataCnt", cnt.CleanAoDataCnt},
    };
    Cells(t, "| %-20s : %-7u", counts);
    // The bracketed pair does not belong to the counter: it is what AudAoGetMainOutVolDbu returns
    // for 31 and 32.
    AudioTableCellAppend(t, "| %-20s : %-7u [%d/%d]", "CleanUacDataCnt", ao.uacInfo.CleanUacDataCnt,
                         AudAoGetMainOutVolDbu(31), AudAoGetMainOutVolDbu(32));
    // These follow in a second list only because the cell before them needs a format of its own.
    const Cell more[] = {
        {"ulFillFlag", ao.aostatusCtrlInfo.ulFillFlag},
        {"getPulgInfoSucCnt", ao.halAdaptFunc.getPulgInfoSucCnt},
        {"lRCVGainLevel", cnt.lRCVGainLevel},
        {"outHeighten", ao.outHeighten},
    };
    Cells(t, "| %-20s : %-7u", more);
    // Gains with a fraction are printed one by one, since a Cell would cut them to whole numbers.
    AudioTableCellAppend(t, "| %-20s : %-7.2f", "fGainLevelStep0-15", static_cast<double>(cnt.fGainLevelStep0_15));
    AudioTableCellAppend(t, "| %-20s : %-7.2f", "AllGain", static_cast<double>(cnt.AllGain));
    AudioTableCellAppend(t, "| %-20s : %-7u", "SpkGain", static_cast<u32>(cnt.SpkGain));
    // The configuration may be absent. Both limits then show 0, so a pair of zeros does not prove
    // that the configured range is 0 to 0.
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    AudioTableCellAppend(t, "| %-20s : %-7d", "volumeLevel", static_cast<int>(cnt.volumeLevel));
    AudioTableCellAppend(t, "| %-20s : %-7d", "volumeMin", xml != nullptr ? static_cast<int>(xml->volumeMin) : 0);
    AudioTableCellAppend(t, "| %-20s : %-7d", "volumeMax", xml != nullptr ? static_cast<int>(xml->volumeMax) : 0);
    // Indexes 0, 1 and 2 are the left, centre and right main outputs. These three lines bring
    // their own line breaks instead of using the table cells.
    AudStrBuffAppend(t, "\nMainOutL   : %u       MainOutLVolDbu : %d", AudAoGetMainOutVol(0), AudAoGetMainOutVolDbu(0));
    AudStrBuffAppend(t, "\nMainOutC   : %u       MainOutCVolDbu : %d", AudAoGetMainOutVol(1), AudAoGetMainOutVolDbu(1));
    AudStrBuffAppend(t, "\nMainOutR   : %u       MainOutRVolDbu : %d\n", AudAoGetMainOutVol(2),
                     AudAoGetMainOutVolDbu(2));
    AudioTableTitle(t, "********************** AO Ref Info ****************************");
    // Counted by the output HAL's device thread as it hands each reference on.
    const Cell ref[] = {
        {"SendRefDataOk", Word(&ao.ref3A.SendRefDataOk)},
        {"SendRefDataFailed", Word(&ao.ref3A.SendRefDataFailed)},
        {"AoSendRefToSdlocn", Word(&ao.AoSendRefToSdlocn)},
        {"AODriveRefSuccess", Word(&ao.AODriveRefSuccess)},
        {"AODriveRefFailed", Word(&ao.AODriveRefFailed)},
        {"refFullCnt", Word(&ao.refFullCnt)},
        {"SendSdlocnRefDataOk", Word(&ao.SendSdlocnRefDataOk)},
        {"SendSdlocnRefDataFailed", Word(&ao.SendSdlocnRefDataFailed)},
    };
    Cells(t, "| %-20s : %-7d", ref);
}

void UacPage(AudStrBuff *t)
{
    const AudAoUacInfo &uac = g_aoInfo.uacInfo;
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "******************** AO uac out Info ************************");
    // All values come from the uacInfo record except the last, which is entry 16 of the general
    // outDeviceSwitch array.
    const Cell cells[] = {
        {"opsPermSwitch", uac.opsPermSwitch},
        {"uacOutIsUsed", uac.uacOutIsUsed},
        {"uacOutInsert", uac.uacOutInsert},
        {"enableUacOutLeft", uac.enableUacOutLeft},
        {"enableUacOutRight", uac.enableUacOutRight},
        {"uacOutSampleRate", uac.uacOutSampleRate},
        {"uacDataRcvCount", uac.uacDataRcvCount},
        {"uacDataSendCount", uac.uacDataSendCount},
        {"rcvDataCurContinuity", uac.rcvDataCurContinuity},
        {"rcvDataBadFixedCnt", uac.rcvDataBadFixedCnt},
        {"rcvDataContFailedCnt", uac.rcvDataContFailedCnt},
        {"lastPcUacOpenStatus", uac.lastPcUacOpenStatus},
        {"OPSUacOutStreamState", uac.OPSUacOutStreamState},
        {"OPSUacDeviceSwitch", g_aoInfo.outDeviceSwitch[16]},
    };
    Cells(t, "| %-20s : %-7d", cells);
}

void AgcPage(AudStrBuff *t)
{
    const AudAoInfo &ao = g_aoInfo;
    // Zeroed first, so without a suppressor of level jumps to ask, that is with a null agcHandle,
    // the cells filled from it show 0 rather than leftover stack contents.
    AgcStatus agc = {};
    {
        AlgoGuard hold;
        // The handle is read inside the guard, not before it, so the null check and the control
        // call work on the same object under one hold of the algorithm lock.
        auto *handle = static_cast<AgcInstance *>(ao.agcHandle);
        if (handle != nullptr) {
            (void)AGC_Control(handle, 1, &agc);
        }
    }
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "********************  AO AGC Status **********************");
    AudioTableCellAppend(t, "| %-20s : %-7d", "bEnableAoAgc", static_cast<int>(ao.bEnableAoAgc));
    AudioTableCellAppend(t, "| %-20s : %-7d", "lAoAgcFlg", static_cast<int>(ao.lAoAgcFlg));
    AudioTableCellAppend(t, "| %-20s : %-7.4f", "AvgGain", static_cast<double>(ao.AvgGain));
    // The labels differ from the field names, so use this list to get from the page to the code:
    // swFastSmoothTime shows attackRate and swSlopFactor shows releaseRate.
    const Cell cells[] = {
        {"enSampleRate", agc.rateIndex},
        {"sdwTrackNum", agc.channels},
        {"swEfftLevelMax", agc.highThreshold},
        {"swEfftLevelMin", agc.lowThreshold},
        {"swEfftLevelMid", agc.targetLevel},
        {"swSlowRaiseTime", agc.upRate},
        {"swSlowFallTime", agc.downRate},
        {"swFastSmoothTime", agc.attackRate},
        {"swSlopFactor", agc.releaseRate},
        {"enMinGain", agc.levelIndex},
        {"enMaxGain", agc.maxGainIndex},
    };
    Cells(t, "| %-20s : %-7d", cells);
}

void VePage(AudStrBuff *t)
{
    const AudAoInfo &ao = g_aoInfo;
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "******************* AO VE Status *********************");
    AudioTableCellAppend(t, "| %-20s : %-7d", "bEnableVE", static_cast<int>(ao.bEnableVE));
    AudioTableCellAppend(t, "| %-20s : %-7.4f", "DrcAvgGain", static_cast<double>(ao.DrcAvgGain));
    VE_CTRL_S ve = {};
    // Receives the EQ curve through eq.array. It has room for 19 values, of which the page prints
    // the first kAeqBands.
    float aeq[19] = {};
    VE_CTRL_S eq = {};
    eq.array = aeq;
    u32 veRet = 0;
    u32 eqRet = 0;
    {
        // Both reads share one hold, so the switches and the EQ curve describe the same state. The
        // results are kept and formatted only after the lock is released.
        AlgoGuard hold;
        veRet = VE_Control(ao.veHandle, 0, &ve);
        eqRet = VE_Control(ao.veHandle, 10, &eq);
    }
    // The two reads are judged separately: if the status read fails, its cells are left out
    // without a message and the EQ gains can still be shown.
    if (veRet == 0) {
        const Cell cells[] = {
            {"TS", ve.tsSwitch},         {"AEQ", ve.eqSwitch},          {"DRC", ve.drcSwitch},
            {"VB", ve.vbSwitch},         {"ChannelNum", ve.channels},   {"SampleRate", ve.rateCode},
            {"AllocMode", ve.memMode},
        };
        Cells(t, "| %-20s : %-7d", cells);
        // A Cell holds integers only, so the fractional values get a small table of their own,
        // printed with three decimals.
        const struct {
            const char *label;
            float value;
        } gains[] = {{"transientGain", ve.tsSlope},
                     {"bass_boost", ve.vbBoost},
                     {"adaptiveGain", ve.eqScale},
                     {"fluctuationControl", ve.drcFluctuation},
                     {"targetLevel", ve.drcTargetLevel}};
        for (const auto &g : gains) {
            AudioTableCellAppend(t, "| %-20s : %-7.3f", g.label, static_cast<double>(g.value));
        }
    }
    if (eqRet == 0) {
        AudioTableTitle(t, "-------------AEQ Gain-------------");
        for (u32 i = 0; i < kAeqBands; i++) {
            AudioTableCellAppend(t, "| %-10s : %-10.4f", kAeqBandNames[i], static_cast<double>(aeq[i]));
        }
    }
}

void AnsPage(AudStrBuff *t)
{
    const AudAoInfo &ao = g_aoInfo;
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "******************* AO ANS EQ Status *********************");
    ANS_CTRL_PARAM_S ans = {};
    ANS_CTRL_PARAM_S table = {};
    u32 ansRet = 0;
    u32 ret = 0;
    // Local copies let the formatting below run after the algorithm lock is released, when the
    // suppressor's own arrays may change again.
    float gains[AUD_DBG_ANS_EQ_MAX] = {};
    i32 freqs[AUD_DBG_ANS_EQ_MAX] = {};
    i32 bands = 0;
    {
        AlgoGuard hold;
        ansRet = ANS_Control(ao.ansHandle, 0, &ans);
        ret = ANS_Control(ao.ansHandle, 11, &table);
        // The table is the suppressor's own: copied while it cannot change.
        for (i32 i = 0; ret == 0 && table.eqGains != nullptr && table.eqFreqs != nullptr && i < table.eqCount &&
                        i < static_cast<i32>(AUD_DBG_ANS_EQ_MAX);
             i++) {
            // Copied element by element up to the smaller of eqCount and the page's limit. bands
            // ends as the number copied: 10 for a table of 10, 64 for one of 80, and 0 when the
            // read failed or either pointer is null.
            gains[i] = table.eqGains[i];
            freqs[i] = table.eqFreqs[i];
            bands = i + 1;
        }
    }
    // A failed status read just drops these two cells, whereas a failed table read is reported
    // further down and ends the page.
    if (ansRet == 0) {
        AudioTableCellAppend(t, "| %-15s : %-7d", "iHPSwitch", static_cast<int>(ans.iHPSwitch));
        AudioTableCellAppend(t, "| %-15s : %-7d", "iAnsSwitch", static_cast<int>(ans.iAnsSwitch));
    }
    float lowFreqGain = 0.0f;
    // Word takes only u32, and the _n form of the builtin does not accept a float, so this load
    // uses the generic form that stores its result through a pointer.
    __atomic_load(&ao.lowFreqGain, &lowFreqGain, __ATOMIC_RELAXED);
    AudioTableCellAppend(t, "| %-15s : %-5.2f", "lowFreqGain", static_cast<double>(lowFreqGain));
    AudioTableCellAppend(t, "| %-20s : %-5d", "AoCurLowFreqMode", static_cast<int>(Word(&ao.lowFreq.AoCurLowFreqMode)));
    AudioTableCellAppend(t, "| %-20s : %-5d", "AoUseLowFreqMode", static_cast<int>(Word(&ao.lowFreq.AoUseLowFreqMode)));
    // Checked late on purpose of order: the low-frequency cells above do not depend on the EQ
    // table and are printed even when it cannot be read.
    if (ret != 0) {
        AudStrBuffAppend(t, "Get ADAPTIVE_EQ_GAIN Failed! ret[0x%x] \r\n", ret);
        return;
    }
    for (i32 i = 0; i < bands; i++) {
        AudioTableCellAppend(t, "| %-6dHz : %-10.4f", freqs[i], static_cast<double>(gains[i]));
    }
}

void UltraPage(AudStrBuff *t)
{
    const AudAoUltraInfo *ultra = AudAOGetUltraSoundInfo();
    // A missing record and a zero flag both end as false, so the page does not tell them apart.
    // The null test must come before the load, here and in the next line.
    const bool config = ultra != nullptr && __atomic_load_n(&ultra->config, __ATOMIC_RELAXED) != 0;
    const bool projection = ultra != nullptr && __atomic_load_n(&ultra->projectionEnable, __ATOMIC_RELAXED) != 0;
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "******************* ultraInfo *********************");
    AudioTableCellAppend(t, "| %-20s : %-7s", "config", config ? "true" : "false");
    AudioTableCellAppend(t, "| %-20s : %-7s", "projectionEnable", projection ? "true" : "false");
}

// Data only; RunSubDevCmd does the work for this and for the switch command. The values are
// matched to the fields of SubDevCmd by position, so keep their order. The gain is limited to 0 to
// 15.
const SubDevCmd kOutputGain = {"audio SetOutputGain", AUD_TASK_AUDMCTRL, MSG_SET_OUTPUT_GAIN, kOutPortMax, 0, 15, false,
                               AudsPrintSubDevOutCaps, AudioGetDeviceOutputEquip, AUD_OUTPUT_EQUIP_NUM,
                               AUDS_DBG_INVALID, "Send Set Output Gain Msg successfully.\r\n",
                               "Send Set Output Gain Msg failed.\r\n", AUDS_DBG_AUDS_MALLOC_FAILED};
// Differs from the gain command in its message, its range of 0 to 1, the flag after that range and
// its texts, including the one for a failed allocation.
const SubDevCmd kOutputSwitch = {"audio SetOutputSwitch", AUD_TASK_AUDMCTRL, MSG_OUTPUT_SWITCH, kOutPortMax, 0, 1, true,
                                 AudsPrintSubDevOutCaps, AudioGetDeviceOutputEquip, AUD_OUTPUT_EQUIP_NUM,
                                 AUDS_DBG_INVALID, "Send Set Output Switch Msg successfully.\r\n",
                                 "Send Set Output Switch Msg failed.\r\n", AUDS_DBG_MALLOC_FAILED};

// The prompt-tone requests: two integer arguments posted from AUDMCTRL to
// AUDCTRL; a failed post keeps its text and fails the command.
struct PairCmd {
    const char *label;
    u32 msgId;
    // firstMax also selects the parser: a maximum of 1 makes RunPairCmd read the argument with
    // BoolArg, and firstMin is then not consulted.
    i32 firstMin, firstMax;
    i32 secondMin, secondMax;
    const char *success;
    const char *failure;
};

// Nothing is posted until both arguments have been accepted. Each way out sends one reply text and
// logs one result, so the wrappers that call this must add neither.
i32 RunPairCmd(const PairCmd &cmd, u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 first = 0;
    i32 second = 0;
    u32 mute = 0;
    // A wrong count or a null argv is handed on as a null argument, so the parser's refusal covers
    // those cases too. This matters because argv[1] below is read only once firstOk is true.
    const bool firstOk = cmd.firstMax == 1 ? auddbg::BoolArg(argc == 2 && argv != nullptr ? argv[0] : nullptr, &mute)
                                           : auddbg::IntArg(argc == 2 && argv != nullptr ? argv[0] : nullptr,
                                                            cmd.firstMin, cmd.firstMax, &first);
    // BoolArg stores into an unsigned word, so its result is moved to first and the post below
    // needs no second form.
    if (cmd.firstMax == 1) {
        first = static_cast<i32>(mute);
    }
    if (!firstOk || !auddbg::IntArg(argv[1], cmd.secondMin, cmd.secondMax, &second)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        AudioLogSshResult(cmd.label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    // Widening through i64 keeps the sign: a gain of -12 travels as 0xFFFFFFFFFFFFFFF4, and a
    // receiver that takes the low 32 bits as signed gets -12 back.
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, cmd.msgId,
                         static_cast<u64>(static_cast<i64>(first)), static_cast<u64>(static_cast<i64>(second)));
    Send(wordA, wordB, ret == 0 ? cmd.success : cmd.failure);
    AudioLogSshResult(cmd.label, static_cast<i32>(argc), argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

// The first maximum of 1 sends the first argument through BoolArg. The second is a signed gain, so
// "1 -12" is accepted and "1 13" is refused.
const PairCmd kCompoundGain = {"audio SetCompoundGain", MSG_COMPOUND_GAIN, 0, 1, -12, 12,
                               "Send COMPOUND GAIN Msg successfully.\r\n", "Send COMPOUND GAIN Msg failed.\r\n"};
// The first argument goes through IntArg with 32767 as its upper limit, the largest signed 16-bit
// value; the second is limited to 0 to 2.
const PairCmd kPlayCompound = {"audio PlayCompound", MSG_PLAY_COMPOUND, 0, 32767, 0, 2,
                               "Send Play Compound Msg successfully.\r\n", "Send Play Compound Msg failed.\r\n"};

}  // namespace

extern "C" {

// Sends the refusal text itself on a mismatch, so a caller only has to return its failure. The
// virtual-bass filter commands use it as well.
u32 AudsCheckArgsRet(i32 argc, i32 expected, u32 wordA, u32 wordB)
{
    if (argc == expected) {
        return 0;
    }
    Send(wordA, wordB, AUDS_DBG_INVALID);
    return AUD_DBG_FAIL;
}

i32 AudDbgGetAOTaskInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (AudsCheckArgsRet(static_cast<i32>(argc), 0, wordA, wordB) != 0) {
        return Fail();
    }
    // noBuffer selects what a failed allocation does. When it is null, function and buffer must be
    // set, because both go into the trace text as strings; otherwise they are not used.
    struct Page {
        void (*print)(AudStrBuff *);
        const char *noBuffer;  // null: the command ends with a failure
        const char *function;
        const char *buffer;
    };
    // The array order is the order of output. A missing buffer ends the command on the first two
    // pages, while the later ones are skipped with a message.
    const Page pages[] = {
        {BasePage, nullptr, "AudDbgAoTaskBaseInfo", "infoBufPtr"},
        {TaskPage, nullptr, "AudDbgSendAoInfo", "outBuf"},
        {UacPage, AUDS_DBG_AUDS_MALLOC_FAILED, nullptr, nullptr},
        {AgcPage, AUDS_DBG_AUDS_MALLOC_FAILED, nullptr, nullptr},
        {VePage, AUDS_DBG_AUDS_MALLOC_FAILED, nullptr, nullptr},
        {AnsPage, AUDS_DBG_MALLOC_FAILED, nullptr, nullptr},
        {UltraPage, AUDS_DBG_AUDS_MALLOC_FAILED, nullptr, nullptr},
    };
    for (const Page &page : pages) {
        // Each page gets a fresh buffer that lives for one turn of the loop, so pages do not share
        // space and one failed allocation does not affect the next attempt.
        Text text;
        if (!text) {
            if (page.noBuffer == nullptr) {
                AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_ao_debug_ex", __LINE__,
                                    "[%s]Check pointer Failed ! %s is NULL ~!", page.function, page.buffer);
                return Fail();
            }
            // The reader sees why the page is missing, the remaining pages are still tried, and
            // the command still returns 0.
            Send(wordA, wordB, page.noBuffer);
            continue;
        }
        {
            // One moment of the task's record; the device thread's words are atomics.
            const auddbg::Held<AudAoLockTask, AudAoUnlockTask> held;
            // The AGC, VE and ANS pages take the algorithm lock while this task lock is held. The
            // order is task lock first, then algorithm lock; code that needs both must keep it to
            // avoid a deadlock.
            page.print(text.get());
        }
        // Sent after the block above has released the task lock, so a slow receiver does not hold
        // up the playback task.
        SendBuff(wordA, wordB, text.get());
    }
    return 0;
}

i32 AudDbgSetOutputGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSubDevCmd(kOutputGain, argc, argv, wordA, wordB);
}

i32 AudDbgSetOutputSwitch(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSubDevCmd(kOutputSwitch, argc, argv, wordA, wordB);
}

i32 AudDbgSetLocalSpkQuiet(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SetLocalSpkQuiet";
    u32 quiet = 0;
    // The count and the pointer are tested before argv[0] is read; the order of the conditions
    // matters.
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &quiet)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        AudioLogSshResult(label, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    // Addressed to AUDMCTRL itself, while the prompt-tone and effect speaker requests go to
    // AUDCTRL. The reply below reports only whether the post succeeded, not whether the speaker
    // has changed.
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, MSG_LOCAL_SPK_QUIET, quiet, 0);
    Send(wordA, wordB,
         ret == 0 ? "Send Set Local Spk Quiet Msg successfully.\r\n" : "Send Set Local Spk Quiet Msg failed.\r\n");
    AudioLogSshResult(label, static_cast<i32>(argc), argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

i32 AudDbgSetCompoundGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunPairCmd(kCompoundGain, argc, argv, wordA, wordB);
}

i32 AudDbgPlayCompound(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // Traced before the arguments are checked, so a refused call leaves this line too.
    AudsTraceInfoPrintf(AUD_TRACE_INFO, "auds_ao_debug_ex", __LINE__, "[%s]AudDbgPlayCompound start .............\n",
                        __func__);
    return RunPairCmd(kPlayCompound, argc, argv, wordA, wordB);
}

i32 AudDbgSetEffSpk(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 type = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &type)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    // The type comes from BoolArg and travels in the first message value; the second is unused and
    // stays 0.
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, MSG_SET_EFF_SPK, type, 0);
    if (ret != 0) {
        Send(wordA, wordB, "Send Set Effect Spk Msg failed.\r\n");
        return Fail();
    }
    // Large enough for any value: 15 characters before the number, at most 10 for a 32-bit hex
    // number with its prefix, 13 after it and the terminator make 39.
    char text[64];
    (void)snprintf(text, sizeof(text), "Set Effect Spk(%#x) Success!!!!", type);
    Send(wordA, wordB, text);
    return 0;
}

}  // extern "C"
