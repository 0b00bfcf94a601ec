// SwitchAoPostProc: fourteen switches of the playback processing, from the
// playback task's own words to the noise suppression's and the voice
// enhancement's switches, the output HAL's Farrow filter and the audio
// watermark. The task's words are written as atomic words; the algorithm
// objects are read and written under the playback algorithm lock.
#include <time.h>

#include <cstring>

#include "ans.h"
#include "aud_debug_algo_guard.h"
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_hal_ao.h"
#include "aud_msg_id.h"
#include "auds_aotask_info.h"
#include "ve_api.h"

using auddbg::AlgoGuard;
using auddbg::Fail;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

const char kLabel[] = "audio SwitchAoPostProc";

// Relaxed access is enough because each switch is a word of its own; nothing else is published
// through it, and no order between two switches may be assumed.
u32 Load(const u32 &word)
{
    return __atomic_load_n(&word, __ATOMIC_RELAXED);
}

void Store(u32 &word, u32 value)
{
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}

// One switch word of the playback task: its old and new value.
struct WordSwitch {
    // A function that returns the word's address, so the tables below hold no pointer into
    // g_aoInfo and the address is formed only when the switch is used.
    u32 *(*word)();
    const char *oldText;
    const char *newText;
};

// One switch of an algorithm object: the field of its control record, the
// write command and the four texts.
template <typename Record> struct AlgoSwitch {
    u32 Record::*field;
    u32 setCode;
    // These texts serve as formats with exactly one argument each: a signed number for the old and
    // new value, the unsigned result code for the two failures. A text with another conversion
    // would misread what RunAlgo passes.
    const char *oldText;
    const char *getFailed;
    const char *newText;
    const char *setFailed;
};

using AnsSwitch = AlgoSwitch<ANS_CTRL_PARAM_S>;
using VeSwitch = AlgoSwitch<VE_CTRL_S>;

// Gives the noise suppression the same call shape as VeCall, so RunAlgo can drive either object.
// The handle is loaded at each call, under the guard that RunAlgo holds.
u32 AnsCall(u32 code, ANS_CTRL_PARAM_S *record)
{
    return static_cast<u32>(ANS_Control(g_aoInfo.ansHandle, static_cast<int32_t>(code), record));
}

u32 VeCall(u32 code, VE_CTRL_S *record)
{
    return VE_Control(g_aoInfo.veHandle, code, record);
}

// Reads the record, writes the field; the texts by what succeeded.
template <typename Record>
void RunAlgo(AudStrBuff *t, const AlgoSwitch<Record> &sw, u32 (*call)(u32, Record *), u32 v)
{
    Record record;
    // Cleared first, so that the write below still passes defined fields when the read fails.
    memset(&record, 0, sizeof(record));
    // Held to the end of the function: another holder of the lock cannot change the record between
    // its read and its write.
    AlgoGuard hold;
    // Code 0 reads the whole record for both objects; the fields this switch does not touch go
    // back as they were read.
    const u32 getRet = call(0, &record);
    if (getRet == 0) {
        AudStrBuffAppend(t, sw.oldText, static_cast<int>(record.*sw.field));
    } else {
        AudStrBuffAppend(t, sw.getFailed, getRet);
    }
    record.*sw.field = v;
    // A refused write changes only the text. RunItem returns 0 for these items either way, so the
    // line sent here is where a refusal shows.
    const u32 setRet = call(sw.setCode, &record);
    if (setRet == 0) {
        AudStrBuffAppend(t, sw.newText, static_cast<int>(v));
    } else {
        AudStrBuffAppend(t, sw.setFailed, setRet);
    }
}

const WordSwitch kRcvEq = {[] { return &g_aoInfo.aostatusCtrlInfo.bEnableRcvEq; }, "Old EQ Status:%d \r\n", "New EQ Status:%d \r\n"};
const WordSwitch kVe = {[] { return &g_aoInfo.bEnableVE; }, "Old VE Status:%d \r\n", "New VE Status:%d \r\n"};
const WordSwitch kEq = {[] { return &g_aoInfo.bEnableEQ; }, "Old eq Status:%d \r\n", "New eq Status:%d \r\n"};
const WordSwitch kSpkAns = {[] { return &g_aoInfo.bEnableANS; }, "Old SpkAns Status:%d \r\n", "New SpkAns Status:%d \r\n"};

const AnsSwitch kAnsAeq = {&ANS_CTRL_PARAM_S::aeqSwitch, ANS_CMD_SET_AEQ_SWITCH, "Old Ans AEQ Status:%d \r\n",
                           "Get Old AEQ Status Failed! result[0x%x]\r\n", "New Ans AEQ Status:%d \r\n",
                           "Set AEQ Status Failed! result[0x%x]\r\n"};
const AnsSwitch kAnsHp = {&ANS_CTRL_PARAM_S::iHPSwitch, ANS_CMD_SET_HP_SWITCH, "Old HP Status:%d \r\n",
                          "Get Old HP Status Failed! lRet[0x%x]\r\n", "new HP Status:%d \r\n",
                          "new HP Status Failed! lRet[0x%x]\r\n"};
const AnsSwitch kAnsEq = {&ANS_CTRL_PARAM_S::directEqSwitch, ANS_CMD_SET_ANS_EQ, "Old EQ Status:%d \r\n",
                          "Get Old EQ Status Failed! lRet[0x%x]\r\n", "new EQ Status:%d \r\n",
                          "new EQ Status Failed! lRet[0x%x]\r\n"};
const VeSwitch kDrc = {&VE_CTRL_S::drcSwitch, VE_CMD_SET_DRC_SWITCH, "Old DRC Status:%d \r\n",
                       "Get Old DRC Status Failed! lRet[0x%x]\r\n", "New DRC Status:%d \r\n",
                       "Set DRC Status Failed! lRet[0x%x]\r\n"};
const VeSwitch kVb = {&VE_CTRL_S::vbSwitch, VE_CMD_SET_VB_SWITCH, "Old VB Status:%d \r\n",
                      "Get Old VB Status Failed! lRet[0x%x]\r\n", "New VB Status:%d \r\n",
                      "Set VB Status Failed! lRet[0x%x]\r\n"};
const VeSwitch kTs = {&VE_CTRL_S::tsSwitch, VE_CMD_SET_TS_SWITCH, "Old TS Status:%d \r\n",
                      "Get Old TS Status Failed! lRet[0x%x]\r\n", "New TS Status:%d \r\n",
                      "Set TS Status Failed! lRet[0x%x]\r\n"};

// Prints both AGC words in one line. RunItem calls it before and after the store, so the reply
// holds the line twice, and both times it starts with "Old".
void AgcLine(AudStrBuff *t)
{
    AudStrBuffAppend(t, "Old AoAgc Status:%d lAoAgcFlg:%d\r\n", static_cast<int>(Load(g_aoInfo.bEnableAoAgc)),
                     static_cast<int>(Load(g_aoInfo.lAoAgcFlg)));
}

void SleepMs(u32 ms)
{
    // The milliseconds go into the nanosecond field alone, which nanosleep accepts only below one
    // second, so ms must stay under 1000; 2 gives 2000000. A signal may end the pause early, as
    // the remaining time is not asked for.
    struct timespec pause = {0, static_cast<long>(ms) * 1000000L};
    (void)nanosleep(&pause, nullptr);
}

// The watermark block the playback task takes with MSG_SET_WATER_MARK_INFO.
struct WaterMarkBlock {
    u32 head;
    u32 kind;
    char text[512];
    u32 length;
};
// Two words, 512 bytes of text and a word make 4 + 4 + 512 + 4 = 524, with no padding. The
// receiver gets the block by address and size, so its layout has to stay fixed.
static_assert(sizeof(WaterMarkBlock) == 524, "the watermark block is 524 bytes");

void WaterMark(AudStrBuff *t, u32 v)
{
    const u32 enable = auddbg::Post(AUD_TASK_AUDDEC, AUD_TASK_AUDCTRL, AUD_TASK_AUDDEC, MSG_SET_WATER_MARK_ENABLE, v, 0);
    AudStrBuffAppend(t, enable == 0 ? "Send Set WaterMark enable Msg successfully.\r\n"
                                    : "Send Set WaterMark enable Msg failed.\r\n");
    SleepMs(2);
    // Switching off needs only the enable message; the text block goes out only with the value 1,
    // after the pause.
    if (v != 1) {
        return;
    }
    // The initializer clears the whole text array, so the bytes after the copied mark are zero.
    WaterMarkBlock block = {};
    block.head = 0xAA000001u;
    block.kind = 4;
    const char mark[] = "pmzmncqo971";
    memcpy(block.text, mark, sizeof(mark));
    // The size of the array includes the closing zero, so the length counts that byte as well.
    block.length = sizeof(mark);
    AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_SET_WATER_MARK_INFO, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(&block)),
                    sizeof(block)};
    const u32 info = AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, &msg, 1);
    AudStrBuffAppend(t, info == 0 ? "Send Set WaterMark info Msg successfully.\r\n"
                                  : "Send Set WaterMark info Msg failed.\r\n");
}

// Runs item with the switch value v; 0, or the failure that ends the command.
u32 RunItem(AudStrBuff *t, u32 item, u32 v)
{
    // Set only by the four plain word switches, which leave the switch by break and share the code
    // at its end. Every other case returns by itself; a new case that breaks must set this pointer
    // first, because it is dereferenced below.
    const WordSwitch *word = nullptr;
    switch (item) {
    case 0: word = &kRcvEq; break;
    case 3: word = &kVe; break;
    case 6: word = &kEq; break;
    case 7: word = &kSpkAns; break;
    case 1: RunAlgo(t, kAnsAeq, AnsCall, v); return 0;
    case 11: RunAlgo(t, kAnsHp, AnsCall, v); return 0;
    case 12:
        RunAlgo(t, kAnsEq, AnsCall, v);
        // The playback task keeps its own copy of this switch. RunAlgo's guard has ended by now,
        // so the copy is written as an atomic word, not under the lock.
        Store(g_aoInfo.ansEqSwitch, v);
        return 0;
    case 2: RunAlgo(t, kDrc, VeCall, v); return 0;
    case 4: RunAlgo(t, kVb, VeCall, v); return 0;
    case 5: RunAlgo(t, kTs, VeCall, v); return 0;
    case 8:
    case 9:
        AgcLine(t);
        // Item 8 sets the enable word and item 9 the flag word; the line printed on both sides of
        // the store shows the two together.
        Store(item == 8 ? g_aoInfo.bEnableAoAgc : g_aoInfo.lAoAgcFlg, v);
        AgcLine(t);
        return 0;
    case 10: {
        // The task's word is written before the output HAL is asked, so it holds the new value
        // even when the HAL has no control function or refuses.
        Store(g_aoInfo.bEnableFarrow, v);
        const AudAoCmdControlFn cmd = g_aoInfo.halAdaptFunc.cmdControlFunc;
        if (cmd == nullptr) {
            return AUD_DBG_FAIL;
        }
        // The HAL command takes its value by address, so it gets a local copy.
        u32 flag = v;
        const u32 ret = cmd(AOADAPT_E_CMD_SET_FARROW_ENABLE, &flag);
        if (ret != AUD_AO_HAL_OK) {
            AudStrBuffAppend(t, "CMD_SET_FARROW_ENABLE CMD Failed[%x]", ret);
        }
        AudStrBuffAppend(t, "set Farrow:[%d]\r\n", static_cast<int>(Load(g_aoInfo.bEnableFarrow)));
        return 0;
    }
    // Only item 13 lands here, since the command admits 0 to 13 and the cases above cover 0 to 12.
    default:
        WaterMark(t, v);
        return 0;
    }
    u32 &at = *word->word();
    AudStrBuffAppend(t, word->oldText, static_cast<int>(Load(at)));
    Store(at, v);
    AudStrBuffAppend(t, word->newText, static_cast<int>(v));
    return 0;
}

}  // namespace

extern "C" {

i32 AudDbgSwitchAoPostProc(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 item = 0;
    i32 v = 0;
    // The value is compared as text, so only the exact words 0 and 1 pass. This refusal is logged
    // but sends nothing to the caller.
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 13, &item) ||
        !(AudioStrEquals(argv[1], "0") || AudioStrEquals(argv[1], "1"))) {
        AudioLogSshResult(kLabel, static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    v = AudioStrEquals(argv[1], "1") ? 1 : 0;
    Text text;
    // Starts as a failure, so a missing buffer is logged and returned as one without a branch of
    // its own.
    u32 ret = AUD_DBG_FAIL;
    if (!text) {
        Send(wordA, wordB, "Malloc Mem Fail\r\n");
    } else {
        ret = RunItem(text.get(), static_cast<u32>(item), static_cast<u32>(v));
        // Text gathered by an item that fails is dropped. The one such case is item 10 without a
        // HAL control function.
        if (ret == 0) {
            SendBuff(wordA, wordB, text.get());
        }
    }
    AudioLogSshResult(kLabel, 2, argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

}  // extern "C"
