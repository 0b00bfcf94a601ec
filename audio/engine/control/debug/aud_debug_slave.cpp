// The slave table's control commands: the control task page, the node
// queues, the per-task message records, the trace switches, the version
// page, sleep, the PCM reset and the microphone-array switch volume.
#include <time.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "acm_ajb.h"
#include "acm_decoder.h"
#include "acm_encoder.h"
#include "acm_fec.h"
#include "acm_matrix.h"
#include "acm_queue.h"
#include "acm_resample.h"
#include "apa_lib.h"
#include "aud_absent_algo.h"
#include "aud_apa.h"
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_msg_id.h"
#include "aud_xml_cfg.h"
#include "auds_aitask_info.h"
#include "auds_aotask_info.h"
#include "auds_automixertask.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "fagc.h"

using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

// The reply texts and page titles are macros rather than constants so that adjacent literals can
// join them, as in "\n" AUDS_QUE_TITLE. The titles are spaced by hand to sit over the row formats
// in QueRow and in the node page, so a column width changed in one place must be changed in the
// other.
#define AUDS_DBG_FILE "auds_ctrl_debug"
#define AUDS_DBG_INVALID "invalid param\r\n"
#define AUDS_DBG_MALLOC_FAILED "Malloc Mem Fail\r\n"
#define AUDS_QUE_TITLE                                                                                                 \
    "QUENAME                          QueID QueLth BufSize NumInQue GetOk     GetFailErr GetFailNo SendOk    "         \
    "SendFailPErr SendFail\r\n"
#define AUDS_NODE_TITLE                                                                                                \
    "NodeID  CurQueID PostTimes RetTimes GetTimes   LastestMalloc          Line     LastestFree            Line    "   \
    "NotReturn\r\n"
// The first pool id divides the id range between two commands: AudDbgClaerQue accepts 0 to
// kPoolFirst - 1, while AudDbgGetEtyQueNodeInfo accepts kPoolFirst to kQueLast. AudDbgGetQueInfo
// takes ids from both ranges.
constexpr u32 kPoolFirst = Q_RAW_DATA_8MS_E;
constexpr u32 kQueLast = AUD_QUE_NUM - 1;

// The commands return i32 while AUD_DBG_FAIL is also used as a u32 result and log code, so the
// cast is kept in one place.
i32 Fail()
{
    return static_cast<i32>(AUD_DBG_FAIL);
}

// One status row; false (the failure text in text) when the status fails.
bool QueRow(AudStrBuff *text, u32 queId)
{
    // The status is zeroed first, and a non-zero return discards everything gathered in the text
    // so far. The caller then sends a page holding only the error, not a half-filled table.
    AcmStQueStatus st = {};
    const u32 ret = AcmQueGetStatus(AudsQueHandlePtr(), &st, queId);
    if (ret != 0) {
        AudStrBuffReset(text);
        AudStrBuffAppend(text, "Get Status From ACM Que Failed! lRet[0x%x]\r\n", ret);
        return false;
    }
    // The arguments follow the order of AUDS_QUE_TITLE, not that of the structure: reserved[0]
    // lands under GetFailErr, getFailEmpty under GetFailNo, reserved[1] under SendFailPErr and
    // postFailFull under SendFail. A null name becomes an empty string because %s must not be
    // given a null pointer.
    AudStrBuffAppend(text, "%-32s %-5u %-6u %-7u %-8u %-9u %-10u %-9u %-9u %-12u %-12u\r\n",
                     st.name != nullptr ? st.name : "", queId, st.nodeNum, st.nodeSize, st.numInQue, st.getOk,
                     st.reserved[0], st.getFailEmpty, st.postOk, st.reserved[1], st.postFailFull);
    return true;
}

// Maps the 0, 1 or 2 typed by the user to a task id. There is no bounds check here, so callers
// must first limit the index to 0..2, as both do through IntArg.
u32 TaskOfArg(i32 index)
{
    static const u32 kTasks[] = {AUD_TASK_AUDCTRL, AUD_TASK_AUDAI, AUD_TASK_AUDAO};
    return kTasks[index];
}

// Posts a control message with source task id field 3.
u32 Post(u32 src, u32 dst, u32 msgId, u64 p1, u64 p2)
{
    // The task id inside the message is AUD_TASK_AUDCTRL whatever src is; src and dst only steer
    // the transfer. The message id is narrowed to 16 bits, so it must fit in a u16. The value
    // returned is that of the transfer, which the commands turn into their reply.
    AudioMsg msg = {AUD_TASK_AUDCTRL, static_cast<u16>(msgId), 0, p1, p2};
    return AudsTransferMsg(src, dst, &msg, 0);
}

// The version page: built once, then sent as it is.
std::once_flag g_verOnce;
// Written only inside the call_once of AudDbgVer. Later calls read it without a lock, which holds
// as long as nothing else writes to it.
char g_verPage[AUD_DBG_TEXT_SIZE];

// Adds one "name: version" line to a terminated page that must be AUD_DBG_TEXT_SIZE bytes long. A
// null or empty version prints as "-null".
void AppendVer(char *page, const char *name, const char *version)
{
    const size_t used = strnlen(page, AUD_DBG_TEXT_SIZE);
    // Covers a page with no room left as well as one without a terminator, where strnlen returns
    // the full size; without this the subtraction below would leave no space to print into.
    if (used >= AUD_DBG_TEXT_SIZE - 1) {
        return;
    }
    const size_t room = AUD_DBG_TEXT_SIZE - used;
    const int n = version != nullptr && version[0] != '\0'
                      ? snprintf(page + used, room, "%-20s:\t%s\r\n", name, version)
                      : snprintf(page + used, room, "%-20s:\t-null\r\n", name);
    // snprintf returns the length it wanted, so n >= room means the line was cut. Restoring the
    // terminator at used drops the whole line instead of leaving a fragment. With 10 bytes left,
    // for example, even a "-null" line of 29 characters does not fit and the page stays as it was.
    if (n < 0 || static_cast<size_t>(n) >= room) {
        page[used] = '\0';
    }
}

}  // namespace

extern "C" {

// Appends the version lines of one module, chosen by exact name; an unknown name leaves the page
// unchanged. The page must meet the size and terminator conditions of AppendVer. Both words are
// ignored, so the caller has to send the page itself.
void AudDbgAmmendVerInfo(const char *module, char *page, u32 wordA, u32 wordB)
{
    (void)wordA;
    (void)wordB;
    if (module == nullptr || page == nullptr) {
        return;
    }
    if (strcmp(module, "SDLOCN") == 0) {
        const char *version = nullptr;
        // The version pointer is used only when the library call returns 0; otherwise null is
        // passed on and the line reads "-null".
        AppendVer(page, "SDLOCN", ZORIZA_Sd_Locn_Version(&version) == 0 ? version : nullptr);
    } else if (strcmp(module, "FAGC") == 0) {
        const char *version = nullptr;
        AppendVer(page, "FAGC", FAGCGetVersion(&version) == 0 ? version : nullptr);
    } else if (strcmp(module, "APA") == 0) {
        // The array starts out all null and the return value is dropped, so an entry that the call
        // does not fill in is printed as "-null".
        const char *versions[11] = {};
        (void)ApaGetVersion(versions);
        static const char *const kNames[] = {"AEC", "ANS", "AIRES", "AIDNS", "AIDRB", "SWH",
                                             "HP",  "EQ",  "NLP",   "APACtrl"};
        // Pairs each name with its slot in versions. Slot 2 is not printed, so from the third name
        // on the slot is one ahead of the name: kNames[2], "AIRES", takes versions[3], and
        // kNames[9], "APACtrl", takes versions[10]. A name added or removed needs the same change
        // here and in the loop bound.
        static const u32 kEntries[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10};
        for (u32 i = 0; i < 10; i++) {
            AppendVer(page, kNames[i], versions[kEntries[i]]);
        }
    }
}

i32 AudDbgVer(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    // Callers that arrive together wait until the first has finished the page, so none of them
    // sends a partial one. The first line is written with snprintf, which also terminates the page
    // for the appends that follow.
    std::call_once(g_verOnce, [wordA, wordB] {
        (void)snprintf(g_verPage, sizeof(g_verPage), "[Audio]\t2.1.1.001\r\n");
        AudDbgAmmendVerInfo("SDLOCN", g_verPage, wordA, wordB);
        AudDbgAmmendVerInfo("APA", g_verPage, wordA, wordB);
        AudDbgAmmendVerInfo("FAGC", g_verPage, wordA, wordB);
    });
    Send(wordA, wordB, g_verPage);
    return 0;
}

i32 AudDbgGetQueInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // Stays -1 unless exactly one argument was given and accepted; a negative value selects the
    // walk over all queues below.
    i32 queId = -1;
    if (argc == 1 && (argv == nullptr || !auddbg::IntArg(argv[0], 0, static_cast<i32>(kQueLast), &queId))) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        return Fail();
    }
    AudStrBuffAppend(text.get(), "\n" AUDS_QUE_TITLE);
    if (queId >= 0) {
        // QueRow has already replaced the title with its error text, so sending the buffer
        // delivers the reason for the failure.
        if (!QueRow(text.get(), static_cast<u32>(queId))) {
            SendBuff(wordA, wordB, text.get());
            return Fail();
        }
    } else {
        for (u32 id = 0; id <= kQueLast; id++) {
            // One failing queue ends the walk. If id 13 fails, rows 0 to 9 have already been sent,
            // rows 10 to 12 are lost when QueRow resets the text, and the closing lines are not
            // printed.
            if (!QueRow(text.get(), id)) {
                SendBuff(wordA, wordB, text.get());
                return Fail();
            }
            // Sends after ids 9, 19, 29 and so on, then starts a new page with its own title. This
            // keeps a page to ten rows however many queues there are.
            if (id % 10 == 9) {
                SendBuff(wordA, wordB, text.get());
                AudStrBuffReset(text.get());
                AudStrBuffAppend(text.get(), AUDS_QUE_TITLE);
            }
        }
    }
    AudStrBuffAppend(text.get(),
                     "------------------------------------------------------------------------------------------------"
                     "\r\n");
    AudStrBuffAppend(text.get(), "-----------QueNum<%u>-----------\r\n", AcmGetHandleNum(AudsQueHandlePtr()));
    SendBuff(wordA, wordB, text.get());
    return 0;
}

// Prints each node of one pool with the place that last took it and the place that last returned
// it, then the status row of the pool itself. Only ids from kPoolFirst upward are accepted.
i32 AudDbgGetEtyQueNodeInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 poolId = 0;
    if (argc != 1 || argv == nullptr ||
        !auddbg::IntArg(argv[0], static_cast<i32>(kPoolFirst), static_cast<i32>(kQueLast), &poolId)) {
        Send(wordA, wordB, "Wrong QueID.\r\n");
        return Fail();
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        return Fail();
    }
    u32 nodeNum = 0;
    // Yields the first node header and, through nodeNum, how many nodes the loop below may visit.
    const AcmStQueHeader *first = AcmGetQueHeader(AudsQueHandlePtr(), static_cast<u32>(poolId), &nodeNum);
    if (first == nullptr) {
        Send(wordA, wordB, "inner error.\r\n");
        return Fail();
    }
    AudStrBuffAppend(text.get(), AUDS_NODE_TITLE);
    // The walk uses a byte pointer because nodes lie stride bytes apart, which need not be the
    // size of the header. Adding 1 to a header pointer would land in the wrong place.
    const u8 *at = reinterpret_cast<const u8 *>(first);
    for (u32 i = 0; i < nodeNum; i++) {
        const AcmStQueHeader *node = reinterpret_cast<const AcmStQueHeader *>(at);
        // The last column compares the counters: a node taken 5 times, posted 3 times and returned
        // 2 times balances and gets a blank, while one returned only once gives 4 against 5 and is
        // marked "*". The counters are read one after another, so a node in use at that moment can
        // be marked briefly.
        AudStrBuffAppend(text.get(), "%-7u %-8u %-9u %-8u %-8u %-22s %-8u %-22s %-8u %-4s\r\n", node->nodeIndex,
                         node->curQueId, node->postCnt, node->returnCnt, node->getCnt,
                         node->getFile != nullptr ? AudLogGetFileName(node->getFile) : "", node->getLine,
                         node->returnFile != nullptr ? AudLogGetFileName(node->returnFile) : "", node->returnLine,
                         node->getCnt != node->postCnt + node->returnCnt ? "*" : " ");
        if (i % 10 == 9) {
            SendBuff(wordA, wordB, text.get());
            AudStrBuffReset(text.get());
            AudStrBuffAppend(text.get(), AUDS_NODE_TITLE);
        }
        // A zero stride would keep the pointer on the same node and print it again for the rest of
        // the count.
        if (node->stride == 0) {
            break;
        }
        at += node->stride;
    }
    AudStrBuffAppend(text.get(), "****************************OVER***********************\r\n");
    SendBuff(wordA, wordB, text.get());
    AudStrBuffReset(text.get());
    AudStrBuffAppend(text.get(), AUDS_QUE_TITLE);
    // Whether the row was read or not, the text holds something worth sending, so the result is
    // kept and returned only after the send.
    const bool ok = QueRow(text.get(), static_cast<u32>(poolId));
    SendBuff(wordA, wordB, text.get());
    return ok ? 0 : Fail();
}

// Empties one queue. The upper bound is kPoolFirst - 1, which keeps the pool queues out of reach
// of this command. Each way out both answers the user and writes the outcome to the command log.
i32 AudDbgClaerQue(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 queId = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, static_cast<i32>(kPoolFirst) - 1, &queId)) {
        Send(wordA, wordB, "Wrong Comand.\r\n");
        AudioLogSshResult("audio ClearQue", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    AcmQueHander *queues = AudsQueHandlePtr();
    if (queues == nullptr) {
        Send(wordA, wordB, "pstAcmQueue is NULL\r\n");
        AudioLogSshResult("audio ClearQue", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    const u32 ret = AcmClearQueNodeEx(queues, static_cast<u32>(queId), AUDS_DBG_FILE, __LINE__);
    Send(wordA, wordB, ret == 0 ? "Claer Queue successfully." : "Claer Queue failed.\r\n");
    AudioLogSshResult("audio ClearQue", static_cast<i32>(argc), argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

// Asks the control task to switch or reset the message record of one task. The first parameter of
// the message is the task id from TaskOfArg, not the index typed; the second is the flag from
// BoolArg.
i32 AudDbgResetMsgRec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 task = 0;
    u32 enable = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 2, &task) || !auddbg::BoolArg(argv[1], &enable)) {
        AudioLogSshResult("audio ResetMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDCTRL, MSG_RESET_MSG_REC, TaskOfArg(task), enable);
    Send(wordA, wordB, ret == 0 ? "Send RESET_MSG_REC Msg successfully.\r\n" : "Send RESET_MSG_REC Msg failed.\r\n");
    AudioLogSshResult("audio ResetMsgRec", static_cast<i32>(argc), argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

// Lists the message records of one task, chosen by 0 to 2, up to an optional limit. Without a
// second argument the limit is AUDS_MSG_REC_NUM; a limit of 0 prints no records and still answers
// with success.
i32 AudDbgTraceMsgRec(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 task = 0;
    i32 limit = static_cast<i32>(AUDS_MSG_REC_NUM);
    if (argc < 1 || argc > 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 2, &task) ||
        (argc == 2 && !auddbg::IntArg(argv[1], 0, static_cast<i32>(AUDS_MSG_REC_NUM), &limit))) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        AudioLogSshResult("audio TraceMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    Text text;
    if (!text) {
        Send(wordA, wordB, "AudStrBuffCreate faile\r\n");
        AudioLogSshResult("audio TraceMsgRec", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    const AudsMsgRec *ring = nullptr;
    u32 size = 0;
    AudsGetTaskMsgRec(TaskOfArg(task), &ring, &size);
    if (ring == nullptr || size == 0) {
        Send(wordA, wordB, "inner error, AudsGetTaskMsgRec failed\r\n");
        AudioLogSshResult("audio TraceMsgRec", static_cast<i32>(argc), argv, 0);
        return 0;
    }
    // Takes the smaller of the ring's size and the limit, so the index never passes the end of the
    // ring: a size of 100 with a limit of 20 gives 20.
    const u32 count = size < static_cast<u32>(limit) ? size : static_cast<u32>(limit);
    for (u32 i = 0; i < count; i++) {
        AudsMsgRec rec = {};
        // Each record is read into a local copy first, so that the validity check and the printing
        // below work on the same values.
        AudsReadMsgRec(&ring[i], &rec);
        // The listing stops at the first record not marked valid; entries after it are not looked
        // at.
        if (rec.valid == 0) {
            break;
        }
        // Starts a new page every ten records. At i = 10 this sends records 1 to 10; at i = 0
        // there is nothing gathered yet and the step serves to write the first header. The last
        // page is sent after the loop.
        if (i % 10 == 0) {
            SendBuff(wordA, wordB, text.get());
            AudStrBuffReset(text.get());
            AudStrBuffAppend(text.get(), "%-6s %-10s %-10s %-40s %-10s %-10s %-10s %s\r\n", "Index", "SendTask",
                             "RcvTask", "MsgID", "SubMsg", "Param1", "Param2", "SysTime");
        }
        struct tm local = {};
        const time_t seconds = static_cast<time_t>(rec.seconds);
        char stamp[64];
        // localtime_r fills the caller's own structure, so other threads converting times do not
        // disturb it. If either conversion fails the loop ends, and the records already gathered
        // are still sent.
        if (localtime_r(&seconds, &local) == nullptr || strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &local) == 0) {
            break;
        }
        // The index is shown from 1. The parameters are printed through u32, so at most their low
        // 32 bits appear. The time ends in milliseconds: 123456 microseconds print as 123.
        AudStrBuffAppend(text.get(), "%-6d %-10.8d %-10.8d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8x 0x%-8.8x %s:%d\r\n",
                         static_cast<int>(i + 1), static_cast<int>(rec.head.taskId), static_cast<int>(rec.taskId),
                         static_cast<int>(rec.head.msgId), AudGetAudsMsgStr(rec.head.msgId),
                         static_cast<u32>(rec.head.uwSubMsgID), static_cast<u32>(rec.head.sdwParam1),
                         static_cast<u32>(rec.head.sdwParam2), stamp, static_cast<int>(rec.microseconds / 1000));
    }
    SendBuff(wordA, wordB, text.get());
    Send(wordA, wordB, "TraceMsgRec success\r\n");
    AudioLogSshResult("audio TraceMsgRec", static_cast<i32>(argc), argv, 0);
    return 0;
}

// Switches tracing for a module (0 to 9), a level (0 to 3) and "on" or "off" in any case. The
// answer is written to text, which must hold AUD_DBG_TEXT_SIZE bytes; nothing is sent from here,
// so AudDbgSetTrace does the sending. All arguments are checked before the first setter is called,
// so a bad one changes nothing.
u32 AudSetTraceOn(u32 argc, char **argv, u32 wordA, u32 wordB, char *text)
{
    (void)wordA;
    (void)wordB;
    if (text == nullptr) {
        return 1;
    }
    i32 module = 0;
    i32 level = 0;
    if (argc != 3 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 9, &module) ||
        !auddbg::IntArg(argv[1], 0, 3, &level) || !auddbg::ArgFits(argv[2]) ||
        !(AudioStrEqualsCase(argv[2], "on") || AudioStrEqualsCase(argv[2], "off"))) {
        (void)snprintf(text, AUD_DBG_TEXT_SIZE, "Invalid Parameter\r\n");
        return AUD_DBG_FAIL;
    }
    const u32 on = AudioStrEqualsCase(argv[2], "on") ? 1u : 0u;
    typedef u32 (*Setter)(u32, u32);
    // Wraps the one setter that takes a u8, so that it fits the common Setter type. A lambda
    // without captures converts to a plain function pointer, and the value is only 0 or 1, so the
    // cast loses nothing.
    auto queSetter = [](u32 l, u32 v) { return AcmQueSetDebugCmd(l, static_cast<u8>(v)); };
    const Setter all[] = {AcmDec_SetDebugCmd, AcmEnc_SetDebugCmd, AcmAjb_SetDebugCmd, AcmSrc_SetDebugCmd,
                          AcmMatrixSetDebugCmd, AcmFec_SetDebugCmd, queSetter, AudCtrlSetDebugCmd};
    // Indexed directly by the module number, so the order is part of the command: 1 is AcmAjb, 2
    // AcmEnc, 3 AcmDec and so on. It differs from the order of all above. Entry 0 is null because
    // module 0 goes through all instead.
    const Setter one[] = {nullptr, AcmAjb_SetDebugCmd, AcmEnc_SetDebugCmd, AcmDec_SetDebugCmd, queSetter,
                          AcmSrc_SetDebugCmd, AcmMatrixSetDebugCmd, AcmFec_SetDebugCmd, AudCtrlSetDebugCmd, nullptr};
    // Level 3 means every level, any other value just that one. "3 1 on" skips every l but 1 and
    // calls AcmDec_SetDebugCmd(1, 1); "0 3 off" calls all eight setters with 0 at each level.
    for (u32 l = 0; l < AUD_TRACE_LEVELS; l++) {
        if (level != 3 && static_cast<u32>(level) != l) {
            continue;
        }
        if (module == 0) {
            for (Setter set : all) {
                (void)set(l, on);
            }
        } else if (one[module] != nullptr) {
            (void)one[module](l, on);
        }
    }
    // Module 9 has no switch in the engine: nothing was set, and the answer
    // says so.
    if (module == 9) {
        (void)snprintf(text, AUD_DBG_TEXT_SIZE, "SetTrace failed.\r\n");
        return AUD_DBG_FAIL;
    }
    (void)snprintf(text, AUD_DBG_TEXT_SIZE, "SetTrace succeed.\r\n");
    return 0;
}

i32 AudDbgSetTrace(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // The buffer comes from the heap, sized as AudSetTraceOn expects. With nothrow a failed
    // allocation gives null, which is answered below, rather than an exception leaving a C
    // function.
    std::unique_ptr<char[]> text(new (std::nothrow) char[AUD_DBG_TEXT_SIZE]());
    if (text == nullptr) {
        Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
        AudioLogSshResult("audio SetTrace", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    // The buffer is not null here, so the result is either 0 or AUD_DBG_FAIL, and in both cases
    // the text holds the answer to send.
    const u32 ret = AudSetTraceOn(argc, argv, wordA, wordB, text.get());
    Send(wordA, wordB, text.get());
    AudioLogSshResult("audio SetTrace", static_cast<i32>(argc), argv, ret);
    return static_cast<i32>(ret);
}

// Passes the flag on as the first parameter of MSG_TERMINAL_SLEEP. Source and destination are both
// AUD_TASK_AUDMCTRL, unlike the PCM reset, which uses AUD_TASK_AUDCTRL for both.
i32 AudDbgSetSleep(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 value = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &value)) {
        Send(wordA, wordB, "Invalid param.\r\n");
        AudioLogSshResult("audio SetSleep", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    const u32 ret = Post(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, MSG_TERMINAL_SLEEP, value, 0);
    Send(wordA, wordB, ret == 0 ? "Send Msg successfully.\r\n" : "Send Msg failed.\r\n");
    AudioLogSshResult("audio SetSleep", static_cast<i32>(argc), argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

i32 AudDbgResetIis(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 value = 0;
    if (argc != 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &value)) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        AudioLogSshResult("audio ResetIis", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    const u32 ret = Post(AUD_TASK_AUDCTRL, AUD_TASK_AUDCTRL, MSG_RESET_IIS, value, 0);
    // The wording depends only on the return value of the transfer; no result is fetched from the
    // task that handles the message.
    Send(wordA, wordB, ret == 0 ? "reset pcm success\r\n" : "reset pcm failed\r\n");
    AudioLogSshResult("audio ResetIis", static_cast<i32>(argc), argv, ret == 0 ? 0 : AUD_DBG_FAIL);
    return ret == 0 ? 0 : Fail();
}

i32 AudDbgGetMicArraySwitchInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    // The fixed text takes 25 characters and a 32-bit int at most 11, so the line fits well within
    // the buffer.
    char text[128];
    (void)snprintf(text, sizeof(text), "apa_switch_out_vol  :(%d)\r\n", static_cast<int>(AudGetMicSwitchOutVol()));
    Send(wordA, wordB, text);
    return 0;
}

// Sends three pages in turn: base settings with task states, run counters, and task affinities.
// Each is sent as soon as it is complete, so a failure in a later page leaves the earlier ones
// already delivered.
i32 AudDbgGetCtrlTaskInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        Send(wordA, wordB, AUDS_DBG_INVALID);
        return Fail();
    }
    Send(wordA, wordB, "\r\n********** Aud Ctrl Task Info*********: \r\n");
    {
        // The braces around each page end the life of its Text before the next one is created, so
        // only one page buffer exists at a time.
        Text text;
        const AudsCtrlTaskInfo *ctrl = AudsGetCtrlTaskInfo();
        const AudsTaskStateInfo *state = AudsGetTaskInfo();
        if (!text) {
            Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
            Send(wordA, wordB, "PrintCtrlBaseInfo failed!\r\n");
            return Fail();
        }
        if (ctrl == nullptr || state == nullptr) {
            // Only one name is traced: when both pointers are null, it is "ctrlInfo".
            AudsTraceInfoPrintf(AUD_TRACE_ERROR, AUDS_DBG_FILE, __LINE__, "[%s]Check pointer Failed ! %s is NULL ~!",
                                __func__, ctrl == nullptr ? "ctrlInfo" : "taskInfo");
            Send(wordA, wordB, "PrintCtrlBaseInfo failed!\r\n");
            return Fail();
        }
        AudStrBuff *t = text.get();
        AudStrBuffAppend(t, "\r\n*******   Base Info  ******: \r\n");
        // The fields are loaded atomically because other tasks may write them meanwhile. Each
        // value is whole, but the loads are separate and relaxed, so the page is not a picture of
        // one single moment.
        AudStrBuffAppend(t, "enTerminalID         :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->terminalType, __ATOMIC_RELAXED)));
        AudStrBuffAppend(t, "enSampleRate         :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->sampleRateIndex, __ATOMIC_RELAXED)));
        AudStrBuffAppend(t, "enFrameLen           :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->frameLenIndex, __ATOMIC_RELAXED)));
        AudStrBuffAppend(t, "ulSampleNum          :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->samplesPerFrame, __ATOMIC_RELAXED)));
        AudStrBuffAppend(t, "isCodecCpu           :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->isCodecCpu, __ATOMIC_RELAXED)));
        AudStrBuffAppend(t, "is3ACpu              :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->is3ACpu, __ATOMIC_RELAXED)));
        AudStrBuffAppend(t, "AudSleepState        :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->sleepState, __ATOMIC_RELAXED)));
        AudStrBuffAppend(t, "bSREnable            :[%d] \r\n", static_cast<int>(__atomic_load_n(&ctrl->superResolution, __ATOMIC_RELAXED)));
        const bool distribution = __atomic_load_n(&ctrl->driveMode, __ATOMIC_RELAXED) != 0;
        AudStrBuffAppend(t, "bTaskDriveMode       :[%s]\r\n", distribution ? "DISTRIBUTION_DRIVE" : "PACKAGE_DRIVE");
        AudStrBuffAppend(t, "\r\n*******   TASK Info  ******: \r\n");
        AudStrBuffAppend(t, "taskName   isInit  isLoop\r\n");
        for (u32 task = 0; task < AUD_TASK_BUTT; task++) {
            const u32 init = __atomic_load_n(&state->initOk[task], __ATOMIC_RELAXED);
            const u32 loop = __atomic_load_n(&state->loopRun[task], __ATOMIC_RELAXED);
            // Tasks with neither flag set are left out to keep the table short. A task that was
            // initialised but is not looping still shows, as 1 and 0.
            if (init != 0 || loop != 0) {
                AudStrBuffAppend(t, "%-8s: %-6d %-6d \r\n", AudGetTaskName(task), static_cast<int>(init),
                                 static_cast<int>(loop));
            }
        }
        SendBuff(wordA, wordB, t);
    }
    {
        Text text;
        if (!text) {
            Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
            Send(wordA, wordB, "PrintTaskCnt failed!\r\n");
            return Fail();
        }
        const AudAIProInfo *ai = AudAIGetAIProInfoPtr();
        AudStrBuff *t = text.get();
        AudStrBuffAppend(t, "\r\n*******   Task Cnt  ******: \r\n");
        // The count and the time are two separate loads, so a pass finishing in between can make
        // them belong to different runs.
        AudStrBuffAppend(t, "AI Task Cnt       :[%u %llu]\r\n", __atomic_load_n(&ai->ulAIProCnt, __ATOMIC_ACQUIRE),
                         static_cast<unsigned long long>(__atomic_load_n(&ai->proTimeUs, __ATOMIC_ACQUIRE)));
        AudStrBuffAppend(t, "AO Task Cnt       :[%u]\r\n", AudAOGetProCnt());
        const AudApaInfo *apa = AudsGetApaInfo();
        AudStrBuffAppend(t, "MAEC Task Cnt     :[%u %llu]\r\n",
                         static_cast<u32>(__atomic_load_n(&apa->MaecProCnt, __ATOMIC_ACQUIRE)),
                         static_cast<unsigned long long>(__atomic_load_n(&apa->MaecProTimeUs, __ATOMIC_ACQUIRE)));
        // The APA pass counts its runs but does not time them.
        AudStrBuffAppend(t, "APA Task Cnt      :[%u %llu]\r\n", __atomic_load_n(&apa->apaProcessCnt, __ATOMIC_ACQUIRE),
                         0ull);
        AudStrBuffAppend(t, "AM Task Cnt       :[%u]\r\n",
                         __atomic_load_n(&g_stAutoMixerInfo.ulAMProCnt, __ATOMIC_ACQUIRE));
        SendBuff(wordA, wordB, t);
    }
    {
        Text text;
        if (!text) {
            Send(wordA, wordB, AUDS_DBG_MALLOC_FAILED);
            Send(wordA, wordB, "PrintTaskAffInfo failed!\r\n");
            return Fail();
        }
        AudStrBuffAppend(text.get(), "\r\n*******   Task  Affinity Name  ******: \r\n");
        AudStrBuffAppend(text.get(), "taskName   AffinityId\r\n");
        // Lists every task id below AUD_TASK_BUTT, including those that the state table above
        // leaves out.
        for (u32 task = 0; task < AUD_TASK_BUTT; task++) {
            AudStrBuffAppend(text.get(), "%-10s:  0x%x\r\n", AudGetTaskName(task), AudmGetTaskAffCfgId(task));
        }
        SendBuff(wordA, wordB, text.get());
    }
    Send(wordA, wordB, "\r\n********** Task Info Print End ******** \r\n");
    return 0;
}

}  // extern "C"
