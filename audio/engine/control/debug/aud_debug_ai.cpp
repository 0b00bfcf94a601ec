// The slave table's capture commands: input gain and switch, microphone
// mute, line-in mode, the volume-set delay and the microphone-array
// selection; the capture task's pages (task, input ports and equipment,
// jitter buffers), the DSP and the USB-audio input configuration.
#include <cstdio>
#include <cstring>

#include "acm_ajb.h"
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_dev_cfg.h"
#include "aud_dev_table.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_dev_monitor_task.h"

using auddbg::Fail;
using auddbg::Row;
using auddbg::Post;
using auddbg::RunSubDevCmd;
using auddbg::RunSwitch;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::SubDevCmd;
using auddbg::Switch;
using auddbg::Text;

// The tables below share this row width. Their longest names have 22 characters, so the width must
// be at least 23 with the terminator, because C++ rejects a string literal that does not fit its
// array.
#define AUD_NAME_ROW AUD_DBG_NAME_ROW

extern "C" {
// Indexed by the enAIWorkMode value, so the rows must stay in the order of that enumeration. The
// names are padded with spaces to equal length, which keeps the printed column even.
const char g_acWorkModeStr[4][AUD_NAME_ROW] = {"MONO_WORK_MODE  ", "STEREO_WORK_MODE", "TREBLE_WORK_MODE",
                                               "WORK_MODE_BUTT  "};
const char g_acEffectMicTypeStr[3][AUD_NAME_ROW] = {"AUDIO_E_MIC_TYPE_ARRAY", "AUDIO_E_MIC_TYPE_XLR  ",
                                                    "AUDIO_E_MIC_TYPE_BUTT "};
// Indexed by enAIInputDev on the task page. A new device value needs its row at the same position,
// or the page prints a name that belongs to another value.
const char g_acAIInputDev[6][AUD_NAME_ROW] = {"DEV_MIC           ", "DEV_ZELT          ", "DEV_MICARRAY      ",
                                              "DEV_RCA           ", "DEV_TRS           ", "DEV_BUTT          "};
// Shared with the USB-audio output page in aud_debug_am.cpp, which sends any rate above 8 to the
// last row. Rows 7 and 8 are empty on purpose there: an out-of-range rate prints no name, so row 8
// must not be given one or removed.
const char g_acSampleStr[9][AUD_NAME_ROW] = {"SAMPLE_RATE_8k   ", "SAMPLE_RATE_16k  ", "SAMPLE_RATE_2205k",
                                             "SAMPLE_RATE_32k  ", "SAMPLE_RATE_441k ", "SAMPLE_RATE_48K  ",
                                             "SAMPLE_RATE_BUTT ", "",
                                             ""};
}

namespace {

// The gain command answers with the variant that has the exclamation mark, the other commands here
// with the plain one. The text goes to the console as it stands.
#define AUDS_DBG_INVALID "invalid param\r\n"
#define AUDS_DBG_INVALID_BANG "invalid param!\r\n"
#define AUDS_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
constexpr i32 kSubDevMax = 157;
constexpr u32 kEquipNone = AUD_DBG_INPUT_EQUIP_NONE;
using auddbg::EquipShortName;

// The values are positional, so a new SubDevCmd member shifts what follows it. Gain and switch
// share the capability printer, the equipment lookup and the sub-device limit. They differ in the
// target task, the message, the value limits (-12 to 12 here, 0 and 1 for the switch) and the flag
// after the limits.
const SubDevCmd kInputGain = {"audio SetInputGain", AUD_TASK_AUDMCTRL, MSG_INPUT_GAIN, kSubDevMax, -12, 12, false,
                              AudsPrintSubDevInCaps, AudioGetDeviceInputEquip, kEquipNone, AUDS_DBG_INVALID_BANG,
                              "Send Set Input Gain successfully.\r\n", "Send Set Input Gain failed.\r\n",
                              AUDS_DBG_MALLOC_FAILED};
const SubDevCmd kInputSwitch = {"audio SetInputSwitch", AUD_TASK_AUDCTRL, MSG_DEBUG_INPUT_SWITCH, kSubDevMax, 0, 1,
                                true, AudsPrintSubDevInCaps, AudioGetDeviceInputEquip, kEquipNone, AUDS_DBG_INVALID,
                                "Send Set Input Switch Msg successfully.\r\n", "Send Set Input Switch Msg failed.\r\n",
                                AUDS_DBG_MALLOC_FAILED};

const Switch kMicMute = {"audio SetLocalMicMute", AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL,
                         MSG_LOCAL_MIC_MUTE, 0, 1, "Send Set Mic Local Mute Msg successfully.\r\n",
                         "Send Set Mic Local Mute Msg failed.\r\n", AUDS_DBG_INVALID, nullptr, true};
const Switch kLineInMode = {"audio SetLineInMode", AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL,
                            MSG_LINEIN_MODE, 0, 1, "Send Set LineIn Mode Msg successfully.\r\n",
                            "Send Set LineIn Mode Msg failed.\r\n", AUDS_DBG_INVALID, nullptr, true};
// Unlike the two rows above, this one has no command string, brings its own text for a failed
// allocation and leaves out the last value, which therefore takes its default. The limits start at
// 1, so a delay of 0 lies outside them.
const Switch kVolumeSetDelay = {nullptr, AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, MSG_VOLUME_SET_DELAY,
                                1, 100000, "Send Volume Set Delay Time Msg successfully.\r\n",
                                "Send Volume Set Delay Time failed.\r\n", AUDS_DBG_INVALID, "Malloc Men Fail \r\n"};

// Words the tasks write while a page reads them.
template <typename T> T Word(const T *word)
{
    // The relaxed load gives a whole value for one word but no order between words, so two values
    // on a page may stem from different moments. The builtin takes integer and pointer types only,
    // which is why a floating-point field such as AdaptGain is read directly.
    return __atomic_load_n(word, __ATOMIC_RELAXED);
}

// One input-port row of GetAIInputInfo.
void InputRow(AudStrBuff *t, u32 portValue, u32 port, const char *name, u32 plug)
{
    // The port indexes the map, bKey and devMute with no test here, so the caller must keep it at
    // or below AUD_AI_INPUT_ID_MAX, as InputRows does. The name is cut at AUD_DEV_NAME_LEN and
    // need not be terminated within that length. In the page's heading, bUsed is capSwitch, ToAm
    // is toMixSwitch and bitSize carries bytesPerSample.
    const AudAIInputMapInfo &map = g_aiInputMapInfo[port];
    AudStrBuffAppend(t, "%#-13x %-5d %-18.*s %-4u %-4u %-4u %-4u %-4u %-5u %-6u %u\r\n", portValue,
                     static_cast<int>(port), static_cast<int>(AUD_DEV_NAME_LEN), name, Word(&map.capSwitch),
                     g_stAIProInfo.bKey[port], plug, g_stAIProInfo.devMute[port], Word(&map.toMixSwitch),
                     Word(&map.toAoSwitch), Word(&map.bytesPerSample), Word(&map.chnNum));
}

bool IsChannelPort(u32 port)
{
    // These ports stand for a run of consecutive port ids, one for each sub-device. InputRows
    // expands them into several rows, while any other port gives a single row. A port added here
    // must therefore have its sub-devices filled in and own the ids that follow it.
    return port == AUDIO_INPORT_MIC1 || port == AUDIO_INPORT_USB1 || port == AUDIO_INPORT_MICARR1_1 ||
           port == AUDIO_INPORT_MICARR1_1 + 3;
}

void InputRows(AudStrBuff *t)
{
    // Declared before the capability table is fetched, so that it lives until the function returns
    // and covers both the fetch and every use of the returned pointers. Narrowing its scope would
    // leave the loop reading entries outside the guard.
    AudmDevCapGuard hold;
    u32 count = 0;
    AudInDeviceCap **caps = AudmGetInDeviceCapacitys(&count);
    for (u32 i = 0; caps != nullptr && i < count; i++) {
        const AudInDeviceCap &cap = *caps[i];
        const u32 p = cap.adaptId;
        // Tested before the id is used as an index. An entry with a larger id is left out and the
        // loop goes on with the next device.
        if (p > AUD_AI_INPUT_ID_MAX) {
            continue;
        }
        if (!IsChannelPort(p)) {
            InputRow(t, cap.caps.portId, p, cap.caps.devName, cap.state.plug);
            continue;
        }
        // The loop stops at the smaller of the reported sub-device count and AUD_DEV_SUB_NUM, so a
        // larger count cannot push k past that number.
        for (u32 k = 0; k < cap.caps.subCount && k < AUD_DEV_SUB_NUM; k++) {
            const u32 equip = cap.sub[k].equipId;
            // Both derived indexes are tested, since p + k selects the map entry and equip selects
            // the inPort record. A bad sub-device drops only its own row: with three of them at p,
            // and the second carrying too high an equipId, the rows p and p + 2 still appear.
            if (p + k > AUD_AI_INPUT_ID_MAX || equip > AUD_AI_CHN_INDEX_MAX) {
                continue;
            }
            // The plug column comes from the equipment's bInsert here, because one port covers
            // several sub-devices. The single-port row above takes it from the device's own plug
            // state instead.
            InputRow(t, cap.caps.portId, p + k, cap.caps.subNames[k], g_stAIProInfo.inPort[equip].bInsert);
        }
    }
}

// Page 1 of GetAITaskInfo: the task's modes, flags and counters.
void TaskPage(AudStrBuff *t)
{
    const AudAIProInfo &ai = g_stAIProInfo;
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "***********************AI Task Info**********************");
    // Each mode is read once into a local, so the hexadecimal value and the name on its line agree
    // even if the task changes the mode while the page is being built.
    const u32 workMode = Word(&ai.enAIWorkMode);
    const u32 micType = Word(&ai.enEffectMicType);
    const u32 inputDev = Word(&ai.enAIInputDev);
    AudStrBuffAppend(t, "| %-20s :[0x%x] %s\r\n", "enAIWorkMode", workMode, Row(g_acWorkModeStr, workMode));
    AudStrBuffAppend(t, "| %-20s :[0x%x] %s\r\n", "enEffectMicType", micType, Row(g_acEffectMicTypeStr, micType));
    AudStrBuffAppend(t, "| %-20s :[0x%x] %s\r\n", "enAIInputDev", inputDev, Row(g_acAIInputDev, inputDev));
    // All values are taken before the first cell is printed. A new row in this array is enough to
    // add a cell, since the loop below walks the whole array. The braces treat a signed value as a
    // narrowing conversion to u32, so a signed field needs a cast.
    const struct {
        const char *label;
        u32 value;
    } cells[] = {
        {"bMicMute", Word(&ai.bMicMute)},
        {"lineInType", Word(&ai.lineInType)},
        {"muteMode", Word(&ai.muteMode)},
        {"sleepStatus", Word(&ai.sleepStatus)},
        {"bVolInfoSwitch", Word(&ai.bVolInfoSwitch)},
        {"bLineInToRemote", Word(&ai.bLineInToRemote)},
        {"bLineInToLocalOut", Word(&ai.bLineInToLocalOut)},
        {"bLineIn3A", Word(&ai.bLineIn3A)},
        {"ulMicArrSel", Word(&ai.ulMicArrSel)},
        {"bMicArr1Link", Word(&ai.bMicArrLink[0])},
        {"bMicArr2Link", Word(&ai.bMicArrLink[1])},
        {"bMicArr3Link", Word(&ai.bMicArrLink[2])},
        {"primHalPlayStatue", Word(&ai.primHalPlayStatue)},
        {"primHalRecordStatue", Word(&ai.primHalRecordStatue)},
        {"upStreamPort", Word(&ai.upStreamPort)},
        {"bIsFirstPlay", Word(&ai.bIsFirstPlay)},
        {"bLineInsert", Word(&ai.bLineInsert)},
        {"bBeamAlg", Word(&ai.bBeamAlg)},
        {"beamNeedRef", Word(&ai.beamNeedRef)},
        {"uacInQueFNeedCleanFlag", Word(&ai.uacInQueFNeedCleanFlag)},
        {"lastPcUacOpenStatus", Word(&ai.lastPcUacOpenStatus)},
    };
    for (const auto &cell : cells) {
        AudioTableCellAppend(t, "| %-20s : %-7d", cell.label, static_cast<int>(cell.value));
    }
    AudioTableTitle(t, "*********************** UAC Send Cnt Info **********************");
    const struct {
        const char *label;
        u32 value;
    } counts[] = {
        {"OffsetChangeCnt", Word(&ai.OffsetChangeCnt)},
        {"ulAIProCnt", Word(&ai.ulAIProCnt)},
        {"sndDataCnt", Word(&ai.sndDataCnt)},
        {"getPulgInfoSucCnt", Word(&ai.getPulgInfoSucCnt)},
        {"ulUacInGetDataCount", Word(&ai.ulUacInGetDataCount)},
        {"uacInQueFCleanCount", Word(&ai.uacInQueFCleanCount)},
        {"getCodecCPUDataCnt", Word(&ai.getCodecCPUDataCnt)},
        {"rcvAiDataBadFixedCnt", Word(&ai.rcvAiDataBadFixedCnt)},
        {"rcvAiDataContFailedCnt", Word(&ai.rcvAiDataContFailedCnt)},
        {"auxapaenable", Word(&ai.aux.auxapaenable)},
        {"auxairesenable", Word(&ai.aux.auxairesenable)},
    };
    // The cast to int means that a counter of 2147483648 or more is shown as a negative number.
    for (const auto &cell : counts) {
        AudioTableCellAppend(t, "| %-20s : %-7d", cell.label, static_cast<int>(cell.value));
    }
}

// Used for the first heading and again after each intermediate send. The widths must follow the
// row format in EquipPage, or the columns drift apart.
#define AUD_AI_EQUIP_COLUMNS                                                                                           \
    "equipId  Name       bEnable bInsert UserGain(dB) DftGain(dB)  GainVal(Q13)    DBu  Display  AdaptGain\n"

// Page 2: the equipment of every used input port, sent every ten rows.
u32 EquipPage(u32 wordA, u32 wordB)
{
    Text text;
    if (!text) {
        // A missing buffer is written to the trace only. The console message comes from
        // AudDbgGetAITaskInfo, which tests the returned code.
        AudmTraceInfoPrintf(AUD_TRACE_ERROR, "auds_ai_debug", __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",
                            "AudPrintfAIInfoInPort", "infoBufPtr");
        return AUD_DBG_FAIL;
    }
    AudStrBuff *t = text.get();
    AudStrBuffAppend(t, "**---------------------InPortInfo------------------------------------------------------------"
                        "-**\r\n");
    AudStrBuffAppend(t, AUD_AI_EQUIP_COLUMNS);
    u32 rows = 0;
    for (u32 port = 0; port < AUD_AI_INPUT_NUM; port++) {
        u32 chn = 0;
        // A port is left out when its channel count cannot be read, when its capSwitch is not 1 or
        // when it has no channels.
        if (AudAIGetInputChnnl(port, &chn) != 0 || Word(&g_aiInputMapInfo[port].capSwitch) != 1 || chn == 0) {
            continue;
        }
        // A port's channels occupy consecutive equipment ids from this one. If first is 4 and chn
        // is 2, the rows show equipment 4 and 5.
        const u32 first = AudAiGetInputIdByAdaptInput(port);
        for (u32 k = 0; k < chn; k++) {
            const u32 equip = first + k;
            // The id indexes inPort below, so an id past the last record is skipped rather than
            // read.
            if (equip > AUD_AI_CHN_INDEX_MAX) {
                continue;
            }
            const AudAIInPortInfo &in = g_stAIProInfo.inPort[equip];
            AudStrBuffAppend(t, "%-5d  %-12s %-7d %-7d  %-12d %-11d  %-12d  %-4d  %-6d  %-6f \n", static_cast<int>(equip),
                             EquipShortName(equip), static_cast<int>(in.bEnable), static_cast<int>(in.bInsert),
                             in.UserGain, in.DftGain, in.GainVal, in.DBu, in.display, static_cast<double>(in.AdaptGain));
            rows++;
        }
        if (rows % 10 == 9) {
            SendBuff(wordA, wordB, t);
            // The text has been sent, so the buffer is emptied and the heading written again,
            // which lets the next part be read by itself. The row total is kept and runs on over
            // all ports.
            AudStrBuffReset(t);
            AudStrBuffAppend(t, AUD_AI_EQUIP_COLUMNS);
        }
    }
    // Sends whatever has gathered since the last send. If no port qualified, that is just the
    // title and the column heading.
    SendBuff(wordA, wordB, t);
    return 0;
}

// Page 3: the capture task's jitter buffers.
void AjbPage(AudStrBuff *t)
{
    // The titles follow the index order of g_stAIProInfo.ajb. If AUD_AI_AJB_NUM grows, a title
    // must be added as well, because the missing entries would be null pointers handed to %s.
    static const char *const kTitles[AUD_AI_AJB_NUM] = {"soft Ajb",   "primHal Ajb", "hdmi1 Ajb", "typeC Ajb", "typeC2 Ajb",
                                                        "typeC3 Ajb", "ops Ajb",     "dovi Ajb",  "share Ajb"};
    for (u32 i = 0; i < AUD_AI_AJB_NUM; i++) {
        const AudAiAjbInfo &ctx = g_stAIProInfo.ajb[i];
        auto *ajb = static_cast<AcmAjbObj *>(ctx.handle);
        // A null handle means there is no buffer to ask, so its title is not printed either. This
        // is also why the created field below can be the constant 1.
        if (ajb == nullptr) {
            continue;
        }
        AudStrBuffAppend(t, "\r\n***************\t\t %s \t\t******************\n", kTitles[i]);
        u32 packets = 0;
        // A failed query shows as -1, which keeps it apart from a buffer that is empty and reports
        // 0.
        const i32 inJb = AcmAjb_GetPackNuminJB(ajb, &packets) == 0 ? static_cast<i32>(packets) : -1;
        AudStrBuffAppend(t,
                         "| created:[%u]\treInitCnt[%d]\tpkgSize:[%u]\tfill Success:[%u]\tget Success:[%u]\tdec "
                         "Success:[%u]\tmissAdd[%d]\tpktNum in AJB:[%d]\t\n",
                         1u, static_cast<int>(ctx.reInitCnt), ctx.packetSize, ctx.fillCnt, ctx.getCnt,
                         AudAiGetAjbDecodeCnt(&ctx), static_cast<int>(ctx.noInputCnt), inJb);
        // The counters printed above come from the capture task's own record, so they remain on
        // the page when this query fails. A failure adds its code, and the loop moves on to the
        // next buffer.
        AcmAjbStat st = {};
        const u32 ret = AcmAjb_GetStat(ajb, &st);
        if (ret != 0) {
            AudStrBuffAppend(t, "Get ajb stat failed[%d].\n", static_cast<int>(ret));
            continue;
        }
        // The line breaks sit in the format of the last cell of each printed line. A cell added or
        // moved must leave the break at the end of its line, and the widths are matched to the
        // neighbouring cells.
        AudStrBuffAppend(t, " | %-19s %3d, %3d", "decOutLen", st.decOutLen[0], st.decOutLen[1]);
        AudStrBuffAppend(t, " | %-20s %4d, %4d", "plcOutLen", st.plcOutLen[0], st.plcOutLen[1]);
        AudStrBuffAppend(t, " | %-20s %4d, %4d", "playOutLen", st.playOutLen[0], st.playOutLen[1]);
        AudStrBuffAppend(t, " | %-23s %8d\n", "initDepth", st.initDepth);
        AudStrBuffAppend(t, " | %-20s %7d", "AJBMode", st.AJBMode);
        AudStrBuffAppend(t, " | %-22s %8d", "PackeTimeLen", static_cast<int>(st.PackeTimeLen));
        AudStrBuffAppend(t, " | %-22s %8d", "PlcCount", static_cast<int>(st.PlcCount));
        AudStrBuffAppend(t, " | %-23s %8d\n", "TsmCount", static_cast<int>(st.TsmCount));
        AudStrBuffAppend(t, " | %-20s %7d", "TSMDataSample[ch0]", static_cast<int>(st.TSMDataSample[0]));
        AudStrBuffAppend(t, " | %-20s %7d", "TSMDataSample[ch1]", static_cast<int>(st.TSMDataSample[1]));
        // The cast keeps the low 16 bits and reads them as unsigned, so a stored -1 is printed as
        // 65535.
        AudStrBuffAppend(t, " | %-22s %8d", "MaxJBDelay", static_cast<int>(static_cast<u16>(st.MaxJBDelay)));
        AudStrBuffAppend(t, " | %-22s %8d", "JBTotalLostPacketNum", static_cast<int>(st.JBTotalLostPacketNum));
        AudStrBuffAppend(t, " | %-23s %8d\n", "PacketsReceivedNum_sum", static_cast<int>(st.PacketsReceivedNum_sum));
        AudStrBuffAppend(t, " | %-20s %7d", "PacketsLostNum_sum", static_cast<int>(st.PacketsLostNum_sum));
        AudStrBuffAppend(t, " | %-22s %8d", "PacketsReceivedNum", static_cast<int>(st.PacketsReceivedNum));
        AudStrBuffAppend(t, " | %-22s %8d", "PacketsLostNum", static_cast<int>(st.PacketsLostNum));
        AudStrBuffAppend(t, " | %-23s %8d\n", "PacketsJBLostNum", static_cast<int>(st.PacketsJBLostNum));
        AudStrBuffAppend(t, " | %-20s %7d", "DataLenBlocked", static_cast<int>(st.DataLenBlocked));
        AudStrBuffAppend(t, " | %-22s %8.2f", "AveNetDelay", st.AveNetDelay);
        AudStrBuffAppend(t, " | %-22s %8.2f", "AveJitter", st.AveJitter);
        AudStrBuffAppend(t, " | %-23s %8d\n", "EstTotalDelay", static_cast<int>(st.EstTotalDelay));
        AudStrBuffAppend(t, " | %-20s %7d", "EstTotalDelayPeriod", static_cast<int>(st.EstTotalDelayPeriod));
        AudStrBuffAppend(t, " | %-22s %8d", "CurrentBuffingDelay", static_cast<int>(st.CurrentBuffingDelay));
        AudStrBuffAppend(t, " | %-22s %8d", "Block_flog", static_cast<int>(st.Block_flog));
        AudStrBuffAppend(t, " | %-23s %8d\n", "CurrentJitter", static_cast<int>(st.CurrentJitter));
        AudStrBuffAppend(t, " | %-20s %7d", "NetOutOfOrder", static_cast<int>(st.NetOutOfOrder));
        AudStrBuffAppend(t, " | %-22s %8d", "MaxOutOfOrderInterval", static_cast<int>(st.MaxOutOfOrderInterval));
        AudStrBuffAppend(t, " | %-22s %8u", "OutOfOrderThreshOld", st.OutOfOrderThreshOld);
        // This value comes from the capture task's record and not from the buffer's statistics,
        // yet it is missing when the statistics cannot be read, as the loop has then already moved
        // on.
        AudStrBuffAppend(t, " | %-22s %8u\n", "rcvStop", ctx.starved);
    }
}

}  // namespace

extern "C" {

i32 AudDbgSetInputGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // What is particular to this command is held in kInputGain. A change of range, target task or
    // reply text belongs in that record, and the same goes for the other wrappers below and their
    // own records.
    return RunSubDevCmd(kInputGain, argc, argv, wordA, wordB);
}

i32 AudDbgSetInputSwitch(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSubDevCmd(kInputSwitch, argc, argv, wordA, wordB);
}

i32 AudDbgSetLocalMicMute(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kMicMute, argc, argv, wordA, wordB);
}

i32 AudDbgSetLineInMode(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kLineInMode, argc, argv, wordA, wordB);
}

i32 AudDbgSetVolumeSetDelay(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kVolumeSetDelay, argc, argv, wordA, wordB);
}

i32 AudDbgSetMicArrSel(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 value = 0;
    // The count and the pointer are tested before argv[0] is read. That element is the value
    // itself, not the command name. The limits are 0 and 5: "3" is stored, while "6" gets the
    // invalid text and changes nothing.
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 5, &value)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    // A word the debug thread writes and the pages read, atomically.
    __atomic_store_n(&g_stAIProInfo.ulMicArrSel, static_cast<u32>(value), __ATOMIC_RELAXED);
    // The fixed text, a ten-digit number and the line end take 43 characters at most, so 96 bytes
    // leave room to spare.
    char text[96];
    (void)snprintf(text, sizeof(text), "Set MicArr Sel OK. ulMicArrSel=%u\r\n", static_cast<u32>(value));
    Send(wordA, wordB, text);
    return 0;
}

i32 AudDbgGetAIInputInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    // The lambda only fills the buffer. It captures by reference, which holds because NoArgPage
    // gets it as a temporary within this one call and the result is returned directly.
    return auddbg::NoArgPage(argc, wordA, wordB, AUDS_DBG_MALLOC_FAILED, 1, [&](AudStrBuff *t) {
        // The precision stops after 64 characters, so a version string that fills 64 bytes needs
        // no terminator.
        for (const char *version : g_stAIProInfo.micArrVerStr) {
            AudStrBuffAppend(t, "arrayMicVersion:%.64s\r\n", version);
        }
        AudStrBuffAppend(t, "**---------------------InputInfo---------------------------------------------**\r\n");
        AudStrBuffAppend(t, "portId     deviceId name             bUsed bKey plug mute ToAm ToAo bitSize chnnl\n");
        InputRows(t);
        return 0;
    });
}

i32 AudDbgGetAITaskInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (!auddbg::NoArgs(argc, wordA, wordB)) {
        return Fail();
    }
    {
        // Every page lives in its own block, so its Text is destroyed before the next page creates
        // one. Without a buffer for this first page the command ends with 1 and the later pages
        // are not tried.
        Text page;
        if (!page) {
            Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
            return 1;
        }
        TaskPage(page.get());
        SendBuff(wordA, wordB, page.get());
    }
    const u32 result = EquipPage(wordA, wordB);
    // A failed equipment page is reported but does not stop the command. Its code is kept and
    // becomes the return value after the remaining pages.
    if (result != 0) {
        Send(wordA, wordB, "get ai inport info failed\r\n");
    }
    {
        Text page;
        // The last two pages are optional: without a buffer they are left out, with no message and
        // no effect on the result.
        if (page) {
            AjbPage(page.get());
            SendBuff(wordA, wordB, page.get());
        }
    }
    {
        Text page;
        if (page) {
            AudStrBuffAppend(page.get(), " | %-20s %7s\n", "ultraInfo.config",
                             g_stAIProInfo.ultra.detectEnable != 0 ? "true" : "false");
            SendBuff(wordA, wordB, page.get());
        }
    }
    return static_cast<i32>(result);
}

i32 AudDbgGetAIDspCfg(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    return auddbg::NoArgPage(argc, wordA, wordB, "Malloc Mem Fail\r\n", Fail(), [&](AudStrBuff *t) {
        const AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
        // A missing capacity record counts as zero DSPs, so the page shows "dspNum: 0" and goes on
        // to the beam lines.
        const u32 num = dsp != nullptr ? dsp->num : 0;
        AudStrBuffAppend(t, "dspNum: %u\r\n", num);
        // The heading shows the configured number, while the loop also stops at
        // AUD_XML_DSP_ITEM_NUM, the bound kept for item. Names and entries are cut at
        // AUD_XML_NAME_LEN, so they need no terminator within that length.
        for (u32 i = 0; dsp != nullptr && i < num && i < AUD_XML_DSP_ITEM_NUM; i++) {
            const AudDspItemXmlInfo &item = dsp->item[i];
            AudStrBuffAppend(t, "dsp[%u] name\t:%.*s\r\n", i, static_cast<int>(AUD_XML_NAME_LEN), item.name);
            AudStrBuffAppend(t, "dsp[%u] entry\t:%.*s\r\n", i, static_cast<int>(AUD_XML_NAME_LEN), item.entry);
            AudStrBuffAppend(t, "dsp[%u] ana\t:%u\r\n", i, item.ana);
            AudStrBuffAppend(t, "dsp[%u] dsa\t:%u\r\n", i, item.dsa);
            AudStrBuffAppend(t, "dsp[%u] hp\t:%u\r\n", i, item.hp);
            AudStrBuffAppend(t, "dsp[%u] srp\t:%u\r\n", i, item.srp);
            AudStrBuffAppend(t, "dsp[%u] fft\t:%u\r\n", i, item.fft);
            AudStrBuffAppend(t, "dsp[%u] aie\t:%u\r\n", i, item.aie);
            AudStrBuffAppend(t, "-------------------dsp[%u] Alg Param------------------\r\n", i);
        }
        // The beams in and out: the beamforming configuration's microphones and beams.
        AudBeamFormCfg beam = {};
        // If the beamforming configuration cannot be read, both lines show 0 instead of whatever
        // the call may have left in the record.
        const bool haveBeam = AudmGetBeamFormCfg(&beam) == 0;
        AudStrBuffAppend(t, "| %-15s : %-6u", "beamIn", haveBeam ? beam.micnum : 0u);
        AudStrBuffAppend(t, "| %-15s : %-6u\r\n", "beamOut", haveBeam ? beam.beamout : 0u);
        return 0;
    });
}

i32 AudDbgGetUacInCfgInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    return auddbg::NoArgPage(argc, wordA, wordB, "Malloc Mem Fail\r\n", Fail(), [&](AudStrBuff *t) {
        const AudAIProInfo &ai = g_stAIProInfo;
        // The USB-audio input is the UAC left channel's input record.
        const AudAIInPortInfo &uac = ai.inPort[AUD_AI_CHN_UAC_L];
        // This pointer may be null, and both streamOpen lines then show 0. A 0 can therefore mean
        // either a zero flag or no monitor record. Element 0 is printed as the capture side and
        // element 1 as the playback side.
        const AudMonitTaskInfo *monit = AudGetMonitTaskInfo();
        AudStrBuffAppend(t, "\r\n************UAC IN CFG INFO IN AI************\r\n");
        AudStrBuffAppend(t, "UACInInsert\t:%d\r\n", static_cast<int>(uac.bInsert));
        AudStrBuffAppend(t, "UACInEnable\t:%d\r\n", static_cast<int>(uac.bEnable));
        AudStrBuffAppend(t, "OpenUacInDevFlag\t:%d\r\n", static_cast<int>(ai.OpenUacInDevFlag));
        AudStrBuffAppend(t, "UACInSampleRate\t:%s\r\n", Row(g_acSampleStr, ai.UACInSampleRate));
        AudStrBuffAppend(t, "UACInSampleNum\t:%d\r\n", static_cast<int>(ai.UACInSampleNum));
        AudStrBuffAppend(t, "UacInPlcSwitch\t:%d\r\n", static_cast<int>(ai.UacInPlcSwitch));
        AudStrBuffAppend(t, "OpsUacInStreamState\t:%d\r\n", static_cast<int>(ai.OpsUacInStreamState));
        AudStrBuffAppend(t, "streamOpen-ai\t:%d\r\n", monit != nullptr ? static_cast<int>(Word(&monit->streamOpen[0])) : 0);
        AudStrBuffAppend(t, "streamOpen-ao\t:%d\r\n", monit != nullptr ? static_cast<int>(Word(&monit->streamOpen[1])) : 0);
        return 0;
    });
}

}  // extern "C"
