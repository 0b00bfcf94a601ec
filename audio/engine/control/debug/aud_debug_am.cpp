// The auto-mixer commands: line-in to the far end and the dereverberation
// parameter (posted), the auto-mixer page with its fast AGCs and voice
// activity, the capture flag page and the USB-audio output configuration.
#include <cstdio>
#include <cstring>

#include "aud_debug_cmds.h"
#include "aud_apa.h"
#include "aud_apa_chn.h"
#include "aud_debug_util.h"
#include "aud_fence.h"
#include "aud_msg_id.h"
#include "auds_agc.h"
#include "auds_aitask_info.h"
#include "auds_automixertask.h"
#include "auds_eq_ve.h"
#include "auds_local_vad.h"
#include "fagc.h"

using auddbg::Fail;
using auddbg::Post;
using auddbg::RunSwitch;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Switch;
using auddbg::Text;

namespace {

#define AUDS_DBG_INVALID "invalid param\r\n"

template <typename T> T Word(const T &word)
{
    // Takes the field by reference, so the load reads the shared word itself and not a copy. Being
    // relaxed, it orders nothing between fields: a page is a set of single readings and not a
    // snapshot of one moment.
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

// The accepted limits are 0 and 4. The members after the invalid-parameter text are left out and
// take their defaults, unlike the mute and line-in records of the capture commands, which set
// them.
const Switch kDereverb = {"audio SetDereverbParam", AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL,
                          MSG_SET_DEREVERB_PARAM, 0, 4, "Send Set AEC Msg successfully.\r\n",
                          "Send Set AEC Msg failed.\r\n", AUDS_DBG_INVALID};

void TaskPage(AudStrBuff *t)
{
    const AudAutoMixerInfo &am = g_stAutoMixerInfo;
    const AudAgcInfo *agc = AudGetAgcInfoPtr();
    AudStrBuffAppend(t, "\r\n---------------------AM Task Info-------------\r\n");
    AudStrBuffAppend(t, "TerminalID\t:[0x%x]\r\n", Word(am.TerminalID));
    AudStrBuffAppend(t, "AMWorkMode\t:[0x%x]\r\n", Word(am.AMWorkMode));
    AudStrBuffAppend(t, "EffectMicType\t:[0x%x]\r\n", Word(am.EffectMicType));
    AudStrBuffAppend(t, "LoopType\t:[0x%x]\r\n", Word(am.LoopType));
    AudStrBuffAppend(t, "isEncoding\t:[0x%x]\r\n", Word(am.isEncoding));
    AudStrBuffAppend(t, "androidRecord\t:[%d]\r\n", static_cast<int>(Word(am.androidRecord)));
    AudStrBuffAppend(t, "opsInsert\t:[%d]\r\n", static_cast<int>(Word(am.opsInsert)));
    AudStrBuffAppend(t, "ulAMProCnt\t:%d\r\n", static_cast<int>(Word(am.ulAMProCnt)));
    AudStrBuffAppend(t, "MicAutoSwitch\t:%d\r\n", static_cast<int>(Word(am.MicAutoSwitch)));
    // Two switches are shown side by side, the mixer's own and, in brackets, the one in the AGC
    // record. "1[0]" means that the mixer's is on while the AGC's is off or its record is absent.
    AudStrBuffAppend(t, "AgcEnable\t:%d[%d]\r\n", static_cast<int>(Word(am.AgcEnable)),
                     agc != nullptr ? static_cast<int>(Word(agc->bEnableAgc)) : 0);
    // Shows 0 when there is no VE record, which looks the same as a VE that is switched off.
    AudStrBuffAppend(t, "enableAmVE\t:%d\r\n", AudGetAmVeInfoPtr() != nullptr ? static_cast<int>(Word(AudGetAmVeInfoPtr()->enableAmVE)) : 0);
    AudStrBuffAppend(t, "micMute\t:%d\r\n", static_cast<int>(Word(am.micMute)));
    AudStrBuffAppend(t, "LineInJoinMix\t:%d\r\n", static_cast<int>(Word(am.LineInJoinMix)));
    AudStrBuffAppend(t, "RCAInJoinMix\t:%d\r\n", static_cast<int>(Word(am.RCAInJoinMix)));
    AudStrBuffAppend(t, "bHasPSTN\t:%d\r\n", static_cast<int>(Word(am.bHasPSTN)));
    AudStrBuffAppend(t, "ulMicArrayNum\t:%d\r\n", static_cast<int>(Word(am.ulMicArrayNum)));
    AudStrBuffAppend(t, "bChannelLeft\t:%d\r\n", static_cast<int>(Word(am.bChannelLeft)));
    AudStrBuffAppend(t, "CurChannelCnt\t:%d\r\n", static_cast<int>(Word(am.CurChannelCnt)));
    AudStrBuffAppend(t, "enSampleRate\t:%d\r\n", static_cast<int>(Word(am.enSampleRate)));
    AudStrBuffAppend(t, "enFrameLen\t:%d\r\n", static_cast<int>(Word(am.enFrameLen)));
    AudStrBuffAppend(t, "ulSampleNum\t:%d\r\n", static_cast<int>(Word(am.ulSampleNum)));
    AudStrBuffAppend(t, "switchMicOutVol\t:%d\r\n", static_cast<int>(AudGetMicSwitchOutVol()));
    AudStrBuffAppend(t, "videoMirrorMode\t:%u\r\n", Word(am.videoMirrorMode));
}

// One fast AGC's configuration; false when it cannot be read.
bool FagcLines(AudStrBuff *t, FagcInstance *fagc, const char *name, bool dbNames)
{
    // The status is read before anything is appended, so a false return leaves the text as it was.
    // AudDbgGetAMTaskInfo relies on the result to decide whether the stereo instance is worth
    // printing.
    FagcStatus st = {};
    if (fagc == nullptr || FAGCControl(fagc, FAGC_CMD_GET_STATUS, &st) != FAGC_OK) {
        return false;
    }
    AudStrBuffAppend(t, "%s: inited\t:[%d]\r\n", name, st.inited);
    AudStrBuffAppend(t, "%s: enable\t:[%d][%d]\r\n", name, st.enable, static_cast<int>(st.counter));
    AudStrBuffAppend(t, "%s: rate\t:[%d]\r\n", name, static_cast<int>(st.mode));
    AudStrBuffAppend(t, "%s: channel\t:[%d]\r\n", name, static_cast<int>(st.channels));
    // Only the label depends on dbNames: the mono instance prints "mono: cmpGainDb" and the stereo
    // one "stereo: cmpGain". Both formats must take the same arguments in the same order, a name
    // and an int.
    AudStrBuffAppend(t, dbNames ? "%s: cmpGainDb\t:[%d]\r\n" : "%s: cmpGain\t:[%d]\r\n", name, st.compressGain);
    AudStrBuffAppend(t, "%s: limiter\t:[%d]\r\n", name, st.limiterEnable);
    AudStrBuffAppend(t, dbNames ? "%s: targetDb\t:[%d]\r\n" : "%s: target\t:[%d]\r\n", name, st.targetLevel);
    return true;
}

}  // namespace

extern "C" {

i32 AudDbgSetLineInToRemote(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audio SetLineInToRemote";
    u32 on = 0;
    // The count and the pointer are tested before argv[0] is read. A rejected argument is still
    // logged, with the count as received and result 1.
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &on)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        AudioLogSshResult(label, static_cast<i32>(argc), argv, 1);
        return 1;
    }
    // The reply tells only whether the message was posted. The setting is applied when the
    // receiving task handles it, so a page read straight afterwards may still show the old state.
    const u32 ret = Post(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_LINEIN_TO_REMOTE, on, 0);
    Send(wordA, wordB, ret == 0 ? "set Audio in to Remote success\r\n" : "set Audio in to Remote failed\r\n");
    AudioLogSshResult(label, 1, argv, ret == 0 ? 0 : 1);
    return ret == 0 ? 0 : 1;
}

i32 AudDbgSetDereverbParam(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kDereverb, argc, argv, wordA, wordB);
}

i32 AudDbgGetAMTaskInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        Send(wordA, wordB, "param err\r\n");
        return 1;
    }
    Text text;
    if (!text) {
        // This failure goes to the trace and the console gets no text, unlike the commands further
        // down, which send "Malloc Mem Fail".
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_am_debug", __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",
                            "AudDbgGetAMTaskInfo", "infoBufPtr");
        return Fail();
    }
    AudStrBuff *t = text.get();
    TaskPage(t);
    AudStrBuffAppend(t, "\r\n---------------------AM FAGC Info-------------\r\n");
    const AudAgcInfo *agc = AudGetAgcInfoPtr();
    // The stereo lines depend on the mono ones: if the mono instance is null or its status cannot
    // be read, the && ends the test and neither is printed. The stereo result is dropped, since
    // nothing follows from it.
    if (agc != nullptr && FagcLines(t, agc->fagcMono, "mono", true)) {
        (void)FagcLines(t, agc->fagcStereo, "stereo", false);
    }
    // Without a voice-activity record the three lines still appear, with zeros. vadResults is
    // printed as a floating-point value and is read directly, as the atomic builtin behind Word
    // takes only integers and pointers.
    const AudVadStatusInfo *vad = AudAMGetVadStatusInfo();
    AudStrBuffAppend(t, "******************for Vad Notify*************\r\n");
    AudStrBuffAppend(t, "vadReportCount\t:%u\r\n", vad != nullptr ? Word(vad->vadReportCount) : 0u);
    AudStrBuffAppend(t, "vadReportNoiceCount\t:%u\r\n", vad != nullptr ? Word(vad->vadReportNoiceCount) : 0u);
    AudStrBuffAppend(t, "vadResults\t:%0.3f\r\n", vad != nullptr ? static_cast<double>(vad->vadResults) : 0.0);
    SendBuff(wordA, wordB, t);
    return 0;
}

u32 AudsGetFenceInfo(AudStrBuff *text)
{
    // This function only appends; sending the text is left to the caller, who also keeps ownership
    // of the buffer. A null text is traced and is the one case that returns a failure.
    if (text == nullptr) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_am_debug", __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",
                            "AudsGetFenceInfo", "infoBuf");
        return AUD_DBG_FAIL;
    }
    // The grade, the processing count and the configured switch are the 3A
    // channel record's, where the fence's control messages write them.
    const AudFenceInfo &f = g_stFenceInfo;
    const AudApaChnManage *chn = AudsGetApaChnManage();
    const AudApaInfo *apa = AudsGetApaInfo();
    const AudAutoMixerInfo &am = g_stAutoMixerInfo;
    // One format serves all the rows, so every value passed with it must be a u32. That is why the
    // conditions below yield 1u or 0u and LineIn3A is cast.
    const char *line = "| %-20s : %u\n";
    AudStrBuffAppend(text, "-------------------------Fence Status---------------------\r\n");
    // The sense is inverted: a capability of 0 prints 1, meaning limited, and any other value
    // prints 0.
    AudStrBuffAppend(text, line, "isFenceLimit", AudsGetFenceCapOfLimit() == 0 ? 1u : 0u);
    AudStrBuffAppend(text, line, "Fence Grade", Word(chn->fenceGrade));
    AudStrBuffAppend(text, line, "Fence ReportStatus", Word(f.reportStatus));
    AudStrBuffAppend(text, line, "Fence Report Count", Word(f.reportCount));
    AudStrBuffAppend(text, line, "Fence Pro Count", Word(chn->fenceProCount));
    AudStrBuffAppend(text, "-----------------------------------------------------------\r\n");
    AudStrBuffAppend(text, line, "DeviceFenceCap", Word(f.deviceFenceCap));
    AudStrBuffAppend(text, line, "OMConfig FenceEnable", Word(chn->fenceSwitch));
    // A count is reduced to a flag here, so three arrays print 1 just as one does. The USB
    // microphone line below does the same.
    AudStrBuffAppend(text, line, "ZeltInsert", Word(am.ulMicArrayNum) != 0 ? 1u : 0u);
    AudStrBuffAppend(text, line, "UsbMicInsert", Word(apa->usbMicNum) != 0 ? 1u : 0u);
    AudStrBuffAppend(text, line, "LineInersert", static_cast<u32>(Word(apa->LineIn3A)));
    // Both conditions must hold. AMWorkMode 1 with isEncoding 0 prints 0, so this line can differ
    // from the work mode on the task page.
    AudStrBuffAppend(text, line, "StereoMode", Word(am.AMWorkMode) == 1 && Word(am.isEncoding) != 0 ? 1u : 0u);
    AudStrBuffAppend(text, line, "SwitchFenceEnable", Word(f.switchFenceEnable));
    return 0;
}

i32 AudDbgGetAIMicarrySwitchInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    // An unexpected argument ends the command with 1 and no reply. The result of AudsGetFenceInfo
    // can be dropped further down, because it fails only for a null text and that has been ruled
    // out by then.
    if (argc != 0) {
        return 1;
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, "Malloc Mem Fail\r\n");
        return 1;
    }
    (void)AudsGetFenceInfo(text.get());
    SendBuff(wordA, wordB, text.get());
    return 0;
}

i32 AudDbgGetAIInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (!auddbg::NoArgs(argc, wordA, wordB)) {
        return Fail();
    }
    // The heading and a ten-digit value come to well under 256 characters, so a stack buffer is
    // enough and this page cannot fail for lack of memory.
    char text[256];
    (void)snprintf(text, sizeof(text),
                   "**---------------------AI Info----------------------------------------------**\r\n"
                   "sendBeamOutToAo %u\r\n",
                   Word(g_stAIProInfo.sendBeamOutToAo));
    Send(wordA, wordB, text);
    return 0;
}

i32 AudDbgGetUacOutCfgInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (!auddbg::NoArgs(argc, wordA, wordB)) {
        return Fail();
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, "Malloc Mem Fail\r\n");
        return Fail();
    }
    const AudAutoMixerInfo &am = g_stAutoMixerInfo;
    AudStrBuff *t = text.get();
    // Read once into a local because the table lookup uses it twice, for the test and for the
    // index. With two separate loads the task could change the rate in between, and the index
    // could pass the end of the table.
    const u32 rate = Word(am.uacOutSampleRate);
    AudStrBuffAppend(t, "************UAC OUT CFG INFO IN AM************\r\n");
    AudStrBuffAppend(t, "uacOutInsert:        0x%u\r\n", Word(am.uacOutInsert));
    AudStrBuffAppend(t, "uacOutLeftEnable:        0x%u\r\n", Word(am.uacOutLeftEnable));
    AudStrBuffAppend(t, "uacOutRightEnable:        0x%u\r\n", Word(am.uacOutRightEnable));
    AudStrBuffAppend(t, "opsPermSwitch:        0x%u\r\n", Word(am.opsPermSwitch));
    // A rate of 5 prints SAMPLE_RATE_48K. A rate of 12 falls back to row 8, which is empty, so the
    // line ends after its label.
    AudStrBuffAppend(t, "uacOutSampleRate:   %s\r\n", g_acSampleStr[rate < 9 ? rate : 8]);
    AudStrBuffAppend(t, "uacOutSampleNum:    %u\r\n", Word(am.uacOutSampleNum));
    AudStrBuffAppend(t, "uacGainLevel:    %d\r\n", Word(am.uacGainLevel));
    AudStrBuffAppend(t, "uacOutChannelFail:  %d\r\n", static_cast<int>(Word(am.uacOutChannelFail)));
    AudStrBuffAppend(t, "omUacGainVal:    %d\r\n", Word(am.omUacGainVal));
    SendBuff(wordA, wordB, t);
    return 0;
}

}  // extern "C"
