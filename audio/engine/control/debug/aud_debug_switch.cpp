// The slave table's device and feature switches: each checks its
// arguments and posts one message to the task that owns the feature; the
// device lists, the memory monitor's display and the sub-device printers.
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>

#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_dev_cfg.h"
#include "aud_msg_id.h"
#include "nae_stream.h"

using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;
using auddbg::Fail;
using auddbg::Post;
using auddbg::RunSwitch;
using auddbg::Switch;

namespace {

#define AUDS_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
#define AUDS_DBG_INVALID "invalid param\r\n"
#define AUDS_DBG_CALL_TIME_SIZE 102400u

const Switch kZelt = {nullptr, AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_ZELT_INSERT, 0, 1,
                      "Send set Zelt insert Msg successfully.\r\n", "Send Set Zelt insertt Msg failed.\r\n",
                      AUDS_DBG_INVALID};
const Switch kLineOut = {"audio SetLineOutInsert", AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL,
                         MSG_LINE_OUT_INSERT, 0, 1, "switch LineOut Insert status successfully.\r\n",
                         "switch LineOut Insert status failed.\r\n", AUDS_DBG_INVALID};
const Switch kWorkMode = {nullptr, AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, MSG_3A_WORK_MODE, 0, 2,
                          "Set 3AWorkMode Type[%u] Success\r\n", "Set 3AWorkMode Type[%u] Failed\r\n",
                          AUDS_DBG_INVALID};
const Switch kLineInLocal = {"audio SetLineInLocalOut", AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL,
                             MSG_LINEIN_LOCAL_OUT, 0, 1, "Send Set LineIn Local Out successfully.\r\n",
                             "Send Set LineIn Local Out failed.\r\n", AUDS_DBG_INVALID};
const Switch kUacGain = {"audio SetUacGainLevel", AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL,
                         MSG_SET_UAC_GAIN, 0, 24, "Send Msg success.\r\n", "Send Msg failed.\r\n",
                         "Invaild parameter.\r\n"};
const Switch kFence = {nullptr, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_SWITCH_FENCE, 0, 1,
                       "Send Switch Fence successfully.\r\n", "Send Switch Fence failed.\r\n", AUDS_DBG_INVALID};
const Switch kFenceGrade = {nullptr, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_SET_FENCE_GRADE, 1, 2,
                            "Send Switch Fence successfully.\r\n", "Send Switch Fence failed.\r\n",
                            AUDS_DBG_INVALID};
const Switch kMainPlay = {"audio SelectMainPlayDevice", AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, AUD_TASK_AUDCTRL,
                          MSG_OUTPUT_MODE, 0, 8, "Send Select Ao Main Play Device successfully.\r\n",
                          "Send Select Ao Main Play Device failed.\r\n", AUDS_DBG_INVALID};

// The context of the latest MemMonitor command, for its display callback.
std::atomic<u32> g_memWordA{0};
std::atomic<u32> g_memWordB{0};

// "name portId" lines of every input and output device.
i32 DeviceList(u32 wordA, u32 wordB)
{
    Text text;
    if (!text) {
        Send(wordA, wordB, "alloc mem failed\n");
        return Fail();
    }
    AudmDevCapLock();
    u32 inCount = 0;
    u32 outCount = 0;
    AudInDeviceCap **ins = AudmGetInDeviceCapacitys(&inCount);
    AudOutDeviceCap **outs = AudmGetOutDeviceCapacitys(&outCount);
    if (ins != nullptr && inCount > 0 && outs != nullptr) {
        AudStrBuffAppend(text.get(), "name               portId\n");
        for (u32 i = 0; i < inCount; i++) {
            AudStrBuffAppend(text.get(), "[in ] %-16.*s 0x%-10x\n", static_cast<int>(AUD_DEV_NAME_LEN),
                             ins[i]->caps.devName, ins[i]->caps.portId);
        }
        for (u32 i = 0; i < outCount; i++) {
            AudStrBuffAppend(text.get(), "[out] %-16.*s 0x%-10x\n", static_cast<int>(AUD_DEV_NAME_LEN),
                             outs[i]->caps.devName, outs[i]->caps.portId);
        }
    }
    AudmDevCapUnlock();
    SendBuff(wordA, wordB, text.get());
    return 0;
}

// The two-argument form of the device commands: a "0x" port id and a bool.
i32 DeviceMsg(u32 argc, char **argv, u32 wordA, u32 wordB, bool bySide, u32 msgId)
{
    if (argc == 0) {
        return DeviceList(wordA, wordB);
    }
    u32 on = 0;
    if (argc != 2 || argv == nullptr || !auddbg::ArgFits(argv[0]) || !auddbg::BoolArg(argv[1], &on)) {
        return Fail();
    }
    const u32 port = AudHexStrToInt32(argv[0]);
    if (port == AUD_HEX_INVALID) {
        return Fail();
    }
    if (bySide) {
        msgId = (port >> 24) == 0xAAu ? MSG_IN_DEVICE_SWITCH : MSG_OUT_DEVICE_SWITCH;
    }
    const u32 ret = Post(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, msgId, port, on);
    Send(wordA, wordB, ret == 0 ? "Send Msg successfully.\r\n" : "Send Msg failed.\r\n");
    return ret == 0 ? 0 : Fail();
}

template <typename Cap> void PrintSubDevs(AudStrBuff *buffer, Cap **caps, u32 count)
{
    u32 printed = 0;
    for (u32 i = 0; caps != nullptr && i < count; i++) {
        const u32 subs = caps[i]->caps.subCount < AUD_DEV_SUB_NUM ? caps[i]->caps.subCount : AUD_DEV_SUB_NUM;
        for (u32 s = 0; s < subs; s++) {
            AudStrBuffAppend(buffer, "   %3u : %-12.*s", caps[i]->caps.subIds[s], static_cast<int>(AUD_DEV_NAME_LEN),
                             caps[i]->caps.subNames[s]);
            if (++printed % 4 == 0) {
                AudStrBuffAppend(buffer, "\r\n");
            }
        }
    }
    AudStrBuffAppend(buffer, "\r\n");
}

}  // namespace

extern "C" {

void AudsPrintSubDevInCaps(AudStrBuff *buffer)
{
    AudmDevCapLock();
    u32 count = 0;
    AudInDeviceCap **caps = AudmGetInDeviceCapacitys(&count);
    PrintSubDevs(buffer, caps, count);
    AudmDevCapUnlock();
}

void AudsPrintSubDevOutCaps(AudStrBuff *buffer)
{
    AudmDevCapLock();
    u32 count = 0;
    AudOutDeviceCap **caps = AudmGetOutDeviceCapacitys(&count);
    PrintSubDevs(buffer, caps, count);
    AudmDevCapUnlock();
}

i32 AudDbgSetZeltInsert(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kZelt, argc, argv, wordA, wordB);
}

i32 AudDbgSetLineOutInsert(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kLineOut, argc, argv, wordA, wordB);
}

i32 AudDbgSet3AWorkMode(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kWorkMode, argc, argv, wordA, wordB);
}

i32 AudDbgSetLineInLocalOut(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kLineInLocal, argc, argv, wordA, wordB);
}

i32 AudDbgSetUacGainLevel(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kUacGain, argc, argv, wordA, wordB);
}

i32 AudDbgSwitchFench(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kFence, argc, argv, wordA, wordB);
}

i32 AudDbgSwitchFenchGrade(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kFenceGrade, argc, argv, wordA, wordB);
}

i32 AudDbgSelectAoMainPlayDevice(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return RunSwitch(kMainPlay, argc, argv, wordA, wordB);
}

i32 AudDbgSetEq(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 band = 0;
    i32 gain = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 2, &band) ||
        !auddbg::IntArg(argv[1], -6, 6, &gain)) {
        Send(wordA, wordB, "Invalid params.");
        return Fail();
    }
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_EQ_SET, static_cast<u64>(band),
                         static_cast<u64>(static_cast<i64>(gain)));
    Send(wordA, wordB, ret == 0 ? "Send Set Eq Msg successfully.\r\n" : "Send Set Eq Msg failed.\r\n");
    return ret == 0 ? 0 : Fail();
}

i32 AudDbgActivateDevice(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return DeviceMsg(argc, argv, wordA, wordB, false, MSG_ACTIVATE_DEVICE);
}

i32 AudDbgSwitchDevice(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    return DeviceMsg(argc, argv, wordA, wordB, true, MSG_IN_DEVICE_SWITCH);
}

i32 AudDbgShowAppCallTime(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    Text text(AUDS_DBG_CALL_TIME_SIZE);
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        return Fail();
    }
    const NAEPrimHalInfo *info = NAEGetPrimHalInfo();
    if (info != nullptr) {
        const char *label = "app   play";
        AudStrBuff *t = text.get();
        AudStrBuffAppend(t, "\r\n===========================================================\r\n");
        AudStrBuffAppend(t, ":::: %s status info \r\n", label);
        AudStrBuffAppend(t, "runTimes :%d\t", static_cast<int>(info->writeCount));
        AudStrBuffAppend(t, "blockTime :%d\t", static_cast<int>(info->lastDuration));
        AudStrBuffAppend(t, "callTime :%d\t", static_cast<int>(info->lastInterval));
        AudStrBuffAppend(t, "blockTimeOut :%d\t", static_cast<int>(info->durationOverruns));
        AudStrBuffAppend(t, "callTimeOut :%d\r\n", static_cast<int>(info->intervalOverruns));
        const u32 first = info->ringIndex % NAE_PRIM_HAL_RING;
        const u32 *rings[2] = {info->duration, info->interval};
        const char *titles[2] = {"-------------------%s blockTime Interval-------------------r\n",
                                 "-------------------%s callTime Interval--------------------r\n"};
        for (u32 r = 0; r < 2; r++) {
            AudStrBuffAppend(t, titles[r], label);
            for (u32 i = 0; i < NAE_PRIM_HAL_RING; i++) {
                AudStrBuffAppend(t, "%u ", rings[r][(first + i) % NAE_PRIM_HAL_RING]);
                if ((i + 1) % 20 == 0) {
                    AudStrBuffAppend(t, "\r\n");
                }
            }
        }
        AudStrBuffAppend(t, "\r\n");
    }
    SendBuff(wordA, wordB, text.get());
    return 0;
}

void AudsDebugMemDisplayContent(const char *text, u32 length)
{
    if (text == nullptr || length == 0) {
        return;
    }
    AudioDebugSend(g_memWordA.load(), g_memWordB.load(), text, length);
}

i32 AudDbgDisplayMemMonitor(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    g_memWordA.store(wordA);
    g_memWordB.store(wordB);
    if (argc == 0 || argv == nullptr || !auddbg::ArgFits(argv[0])) {
        AudioLogSshResult("audio MemMonitor", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    u32 ret = 0;
    if (strcmp(argv[0], "0") == 0 && argc == 1) {
        ret = AudioMemGetMemScan(AudsDebugMemDisplayContent);
    } else if (strcmp(argv[0], "1") == 0 && argc == 1) {
        ret = AudioMemGetMemoryUseMonitor(AudsDebugMemDisplayContent);
    } else if (strcmp(argv[0], "2") == 0 && argc == 1) {
        ret = AudioMemGetMemStatus(AudsDebugMemDisplayContent);
    } else if (strcmp(argv[0], "3") == 0 && argc <= 2) {
        const char *filter = argc == 2 ? argv[1] : nullptr;
        if (filter != nullptr && !auddbg::ArgFits(filter)) {
            AudioLogSshResult("audio MemMonitor", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
            return Fail();
        }
        ret = AudioMemGetMemRec(filter, AudsDebugMemDisplayContent);
    } else {
        AudioLogSshResult("audio MemMonitor", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    if (ret != 0) {
        Send(wordA, wordB, "display memory info err.\r\n");
    }
    AudioLogSshResult("audio MemMonitor", static_cast<i32>(argc), argv, 0);
    return 0;
}

}  // extern "C"
