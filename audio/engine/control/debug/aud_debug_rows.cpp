// The capture mixer's pages (its delay counts, its outputs and the routing
// of its inputs to them) and the status text of all microphones, which the
// input HAL writes through its command entry.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "aud_debug_cmds.h"
#include "aud_debug_site_cells.h"
#include "aud_debug_util.h"
#include "aud_hal_ai.h"
#include "auds_aimix.h"
#include "auds_aitask_info.h"

using auddbg::Answer;
using auddbg::AreaAppend;
using auddbg::Fail;
using auddbg::Refuse;
using auddbg::Send;
using auddbg::Snap;

namespace {

// The size of the one buffer the mixer pages share. The first two pages are limited to kPage,
// which must therefore not exceed this value.
constexpr size_t kMixArea = 12144;
constexpr size_t kPage = AUD_DBG_TEXT_SIZE;
constexpr u32 kMicStatusSize = 12288;

// The input HAL's request of its command 26 (all microphones' status).
struct MicAllStatusArg {
    u32 head[2];
    char *text;
    u32 capacity;
};
// Two u32 words put the pointer at byte 8, and an 8-byte pointer puts the capacity at 16. A build
// with 4-byte pointers stops here instead of passing a wrong layout.
static_assert(offsetof(MicAllStatusArg, text) == 8, "text at byte 8");
static_assert(offsetof(MicAllStatusArg, capacity) == 16, "capacity at byte 16");

bool OutPortPage(char *area)
{
    const char *fn = "AudDbgGetAiMixOutPortInfo";
    AudAIMixOutPortInfo *outs = nullptr;
    u32 count = 0;
    if (AudAIMixOutportsInfoHandle(&outs, &count) != 0 || outs == nullptr) {
        return false;
    }
    // The area still holds the page sent before; ending it at the first byte lets this page start
    // over.
    area[0] = '\0';
    if (!AreaAppend(area, kPage, fn, "************AI Mix Out Port Info************\r\n[Map Index - Out Port Enum ID]\n")) {
        return false;
    }
    // Bounded by the reported count and by the array size, whichever is smaller.
    for (u32 k = 0; k < count && k < AUD_AIMIX_OUT_PORT_NUM; k++) {
        char name[AUD_AIMIX_NAME_LEN];
        memcpy(name, outs[k].name, sizeof(name));
        // Forces an end on the copied name, so a source that fills all its bytes cannot run the %s
        // past the array.
        name[sizeof(name) - 1] = '\0';
        // The line break is tried only if the entry itself fitted. Five ports go on a line: the
        // breaks follow indexes 4, 9 and so on.
        if (!AreaAppend(area, kPage, fn, "[%-2u - %2u]: %-10s ", k, Snap(outs[k].portId), name) ||
            (k % 5 == 4 && !AreaAppend(area, kPage, fn, "\r\n"))) {
            return false;
        }
    }
    return AreaAppend(area, kPage, fn, "\r\n");
}

// Builds a matrix with one line per input and one column per output. Any append that does not fit
// turns ok false, which ends the loops and makes the page fail.
bool InPortPage(char *area)
{
    const char *fn = "AudDbgGetAiMixInPortInfo";
    memset(area, 0, kMixArea);
    AudAIMixOutPortInfo *outs = nullptr;
    AudAIMixInPortInfo *ins = nullptr;
    u32 outCount = 0;
    u32 inCount = 0;
    if (AudAIMixOutportsInfoHandle(&outs, &outCount) != 0 || AudAIMixInportsInfoHandle(&ins, &inCount) != 0 ||
        outs == nullptr || ins == nullptr) {
        return false;
    }
    // Both counts are cut to the array sizes because they bound the indexes into outs, ins and
    // each output's map.
    outCount = outCount < AUD_AIMIX_OUT_PORT_NUM ? outCount : AUD_AIMIX_OUT_PORT_NUM;
    inCount = inCount < AUD_AIMIX_IN_PORT_NUM ? inCount : AUD_AIMIX_IN_PORT_NUM;
    bool ok = AreaAppend(area, kMixArea, fn,
                         "**---------------------AI Mix In Port Info----------------------------------------------**\r\n") &&
              AreaAppend(area, kMixArea, fn, "Index Use ID  PortName     QueId GetOk  GetFailed ");
    for (u32 k = 0; ok && k < outCount; k++) {
        // Column numbers of 10 and above get three characters instead of two; the cells below use
        // the same test, so they stay under their headings.
        ok = AreaAppend(area, kMixArea, fn, k < 10 ? "%-2u" : "%-3u", k);
    }
    ok = ok && AreaAppend(area, kMixArea, fn, "\r\n");
    for (u32 j = 0; ok && j < inCount; j++) {
        const AudAIMixInPortInfo &in = ins[j];
        char name[AUD_AIMIX_NAME_LEN];
        memcpy(name, in.name, sizeof(name));
        name[sizeof(name) - 1] = '\0';
        ok = AreaAppend(area, kMixArea, fn, "%-5u %-3u %-3u %-12s %-5u %-6u %-9u ", j, Snap(in.use), Snap(in.portId),
                        name, Snap(in.queueId), Snap(in.getSucCnt), Snap(in.getFailCnt));
        for (u32 k = 0; ok && k < outCount; k++) {
            // The map is indexed by the input's position in its table, not by its port ID.
            const char *cell = __atomic_load_n(&outs[k].map[j], __ATOMIC_RELAXED) != 0 ? "X" : ".";
            ok = AreaAppend(area, kMixArea, fn, k < 10 ? "%-2s" : "%-3s", cell);
        }
        ok = ok && AreaAppend(area, kMixArea, fn, "\r\n");
    }
    return ok;
}

}  // namespace

extern "C" {

// Sends three pages in turn from one buffer, so a failure in a later page does not take back the
// ones already sent.
i32 AudDbgGetAIMixInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    std::unique_ptr<char[]> area(new (std::nothrow) char[kMixArea]());
    if (area == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    const char *fn = "AudDbgGetAIMixInfo";
    const AudAIMixInfo &mix = g_stAIMixInfo;
    // Read once, so that the number and the channel name on the line agree.
    const u32 chn = Snap(mix.outChnNum);
    // The entries stand in the order of delayNum, and each takes exactly one unsigned value. A new
    // delay kind needs its text at the same index, or its format would be null.
    static const char *const kinds[AUD_AIMIX_DELAY_KINDS] = {
        "MIC DelayNum(16ms)   :[%u] \r\n", "PSTN DelayNum(16ms)  :[%u] \r\n", "RCA DelayNum(16ms)   :[%u] \r\n",
        "TRS01 DelayNum(16ms) :[%u] \r\n", "TRS02 DelayNum(16ms) :[%u] \r\n", "TRS03 DelayNum(16ms) :[%u] \r\n",
        "HDMI DelayNum(16ms)  :[%u] \r\n", "DVI DelayNum(16ms)   :[%u] \r\n", "DP DelayNum(16ms)    :[%u] \r\n",
        "SDI DelayNum(16ms)    :[%u] \r\n"};
    bool ok = AreaAppend(area.get(), kPage, fn, "************AI Mix Info************\r\n") &&
              AreaAppend(area.get(), kPage, fn, "enMixOutChnNum       :[0x%x]%s \r\n", chn, auddbg::ChannelName(chn));
    for (u32 i = 0; ok && i < AUD_AIMIX_DELAY_KINDS; i++) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        ok = AreaAppend(area.get(), kPage, fn, kinds[i], Snap(mix.delayNum[i]));
#pragma GCC diagnostic pop
    }
    if (!ok) {
        return Fail();
    }
    Send(wordA, wordB, area.get());
    if (!OutPortPage(area.get())) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_am_debug", __LINE__, "[%s]Secure Function Check Failed  !. \r\n", fn);
        return Fail();
    }
    Send(wordA, wordB, area.get());
    if (!InPortPage(area.get())) {
        AudsTraceInfoPrintf(AUD_TRACE_ERROR, "auds_am_debug", __LINE__, "[%s]Secure Function Check Failed  !. \r\n", fn);
        return 1;
    }
    Send(wordA, wordB, area.get());
    return 0;
}

i32 AudMicDbgGetMicStatus(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return Refuse(wordA, wordB);
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[kMicStatusSize]());
    if (text == nullptr) {
        return Answer(wordA, wordB, "Malloc Mem Fail\r\n", Fail());
    }
    // Loaded once, so the pointer tested for null is the one that is called.
    const AudAiHalCmdFn cmd = Snap(g_stAIProInfo.aiAdaptCMDControlFunc);
    if (cmd == nullptr) {
        return Fail();
    }
    // Only lends the text buffer to the HAL for the call; this function still owns and frees it.
    MicAllStatusArg arg = {{0, 0}, text.get(), kMicStatusSize};
    (void)cmd(AIADAPT_E_CMD_GET_MIC_ALL_STATUS, &arg);
    // The call's result is not looked at. The area started out zeroed, so if nothing was written
    // an empty text goes out, and this last zero ends the text even if the area was filled
    // completely.
    text[kMicStatusSize - 1] = '\0';
    Send(wordA, wordB, text.get());
    return 0;
}

}  // extern "C"
