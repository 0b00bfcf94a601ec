/*
 * The DSP task AUDXPU (aud_fmq.h): loads the DSP libraries of the engine
 * configuration at its start, processes the requests of Q_XPU_DSP_IN_DATA
 * on each drive message and unloads the libraries when its loop ends.
 *
 * Libraries open only by a bare file name inside the engine's own library
 * folder (the folder the HAL libraries open from, auds_ctrl.h), so no
 * configured name can reach a file elsewhere. Everything below the getters
 * runs on the AUDXPU thread.
 */
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "aud_fmq.h"
#include "aud_fmq_internal.h"
#include "aud_xml_cfg.h"
#include "auds_ctrl.h"
#include "auds_queue.h"
#include "os_dlibrary.h"
#include "os_file.h"
#include "os_sem.h"
#include "secbnd.h"

namespace {

// Loads the configured DSP libraries into slots, feeds queued requests to the DSP in slot 0 and
// unloads everything at the end. AudXpuTaskEntry initialises, runs the message loop and then
// uninitialises; in between, AudXpuMsgHandler starts a pass for each drive message it accepts. A
// pass takes the waiting requests off the queue, processes them together and posts each one's
// waiter. Slots and creation parameters are globals without a lock, so the order of these steps on
// the task's thread is what keeps them consistent.
AudXpuInfo g_xpuInfo;
// Filled by AudsDspInit before the first library loads, then handed to the create function of each
// one.
AudDspCreateParam g_createParam;

// A configured name: terminated inside its field, not empty, no folder.
bool BareFileName(const char *name)
{
    // The bounded length copes with a field that has no terminator; a result equal to
    // AUD_XML_NAME_LEN means none was found.
    const size_t len = strnlen(name, AUD_XML_NAME_LEN);
    if (len == 0 || len == AUD_XML_NAME_LEN || strchr(name, '/') != nullptr) {
        return false;
    }
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

bool Terminated(const char *text)
{
    const size_t len = strnlen(text, AUD_XML_NAME_LEN);
    return len > 0 && len < AUD_XML_NAME_LEN;
}

// Opens item's library and resolves its entry; null (logged) when either fails.
void *OpenDsp(u32 index, const AudDspItemXmlInfo *item, AudDspEntryFn *entry)
{
    char folder[PATH_MAX] = {0};
    char path[PATH_MAX] = {0};
    if (!BareFileName(item->libfile)) {
        FMQ_LOG_ERR("Dsp idx [%d] load dyn library failed.", static_cast<int>(index));
        FMQ_LOG_ERR("Dsp library [%.*s] is not a file name", static_cast<int>(AUD_XML_NAME_LEN), item->libfile);
        return nullptr;
    }
    // snprintf returns the length it needed, so a value at or over the buffer size means a cut
    // path, which is refused. A folder of "/" becomes empty, giving "/libx.so" and not
    // "//libx.so".
    if (AudCtrlGetLibraryFolder(folder, sizeof(folder)) != 0 ||
        snprintf(path, sizeof(path), "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, item->libfile) >=
            static_cast<int>(sizeof(path))) {
        FMQ_LOG_ERR("Dsp idx [%d] load dyn library failed.", static_cast<int>(index));
        FMQ_LOG_ERR("no library folder for %s", item->libfile);
        return nullptr;
    }
    // The name goes into the entry table as a plain string, so it must be terminated before that.
    if (!Terminated(item->entry)) {
        FMQ_LOG_ERR("Dsp idx [%d] failed to find entry func.", static_cast<int>(index));
        return nullptr;
    }
    const OsDLibraryEntry entries[] = {{item->entry, 1}};
    const OsDLibraryTable table = {entries, 1, nullptr, nullptr};
    void *address = nullptr;
    i32 missing = OS_DLIBRARY_NONE_MISSING;
    void *handle = OsDLibraryOpenTable(path, &table, &address, &missing);
    if (handle == nullptr) {
        // missing keeps its start value when the library itself did not open; another value means
        // that it opened but lacks the entry function.
        if (missing == OS_DLIBRARY_NONE_MISSING) {
            const char *error = OsDLibraryError();
            FMQ_LOG_ERR("Dsp idx [%d] load dyn library failed.", static_cast<int>(index));
            FMQ_LOG_ERR("dlopen %s: %s", item->libfile, error != nullptr ? error : "");
        } else {
            FMQ_LOG_ERR("Dsp idx [%d] failed to find entry func.", static_cast<int>(index));
        }
        return nullptr;
    }
    *entry = OsDLibraryFunction<AudDspEntryFn>(address);
    return handle;
}

// Closes the library and drops the function pointers, which lead into its code and must not be
// called afterwards. A null handle marks the slot as empty. A DSP that was created has to be
// destroyed before this call.
void ClearSlot(u32 index)
{
    if (g_xpuInfo.handle[index] != nullptr) {
        (void)OsDLibraryClose(g_xpuInfo.handle[index]);
    }
    g_xpuInfo.handle[index] = nullptr;
    g_xpuInfo.dsp[index] = AudDspFuncs{};
}

// Loads item into slot index; 0, or 1 (logged, the slot empty again).
u32 LoadDsp(u32 index, const AudDspItemXmlInfo *item)
{
    AudDspEntryFn entry = nullptr;
    void *handle = OpenDsp(index, item, &entry);
    if (handle == nullptr) {
        return 1;
    }
    // Stored before the library's code runs, so that ClearSlot can close the library on the
    // failures below.
    g_xpuInfo.handle[index] = handle;
    AudDspFuncs &slot = g_xpuInfo.dsp[index];
    slot = AudDspFuncs{};
    // Set after the slot is emptied and before the entry function runs, so the library finds a log
    // function while it fills in its own.
    slot.log = AudsDebugLogVoid;
    entry(&slot);
    // All four functions are required, since later code calls them without testing each one again.
    if (slot.create == nullptr || slot.destroy == nullptr || slot.process == nullptr || slot.control == nullptr) {
        FMQ_LOG_ERR("Dsp idx [%d] failed to run Entry func.", static_cast<int>(index));
        ClearSlot(index);
        return 1;
    }
    // Here 0 means failure, the reverse of this file's own functions. destroy is still called
    // before the library is closed.
    if (slot.create(&g_createParam) == 0) {
        (void)slot.destroy(0);
        FMQ_LOG_ERR("Dsp idx [%d] failed to run create func.", static_cast<int>(index));
        ClearSlot(index);
        return 1;
    }
    FMQ_LOG_INFO("Dsp idx [%d] init done.", static_cast<int>(index));
    return 0;
}

void Release(void *waiter)
{
    if (waiter != nullptr) {
        (void)OsSemPost(static_cast<OsSem *>(waiter));
    }
}

// The requests of one pass, in queue order.
struct Pass {
    // Entry i of table and waiter belong to the same request, and count is how many are filled, up
    // to AUD_DSP_REQ_MAX. The table goes to the DSP as it is.
    AudDspDescriptor *table[AUD_DSP_REQ_MAX];
    void *waiter[AUD_DSP_REQ_MAX];
    u32 count;
};

// Reads the request of one node; false when the node cannot hold one.
bool ReadRequest(const AcmStQueHeader *node, AudDspRequest *request)
{
    // The stride has to cover both the queue header and a whole request, or the copy would read
    // past the node.
    if (node->stride < ACM_QUE_HEADER_SIZE + sizeof(AudDspRequest)) {
        return false;
    }
    // Copied out so that the request can still be used once its node is back with the queue.
    memcpy(request, reinterpret_cast<const u8 *>(node) + ACM_QUE_HEADER_SIZE, sizeof(*request));
    return true;
}

void TakeRequests(Pass *pass)
{
    AcmQueHander *que = AudsQueHandlePtr();
    u32 err = 0;
    // The count is read once, so requests that arrive during the pass are left for a later one and
    // the loop has a fixed end.
    const u32 waiting = AcmQueGetQNodeNum(que, Q_XPU_DSP_IN_DATA, &err);
    for (u32 i = 0; i < waiting; i++) {
        AcmStQueHeader *node = AcmQueGetEx(que, Q_XPU_DSP_IN_DATA, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            FMQ_TRACE(AUD_TRACE_ERROR, "[%s]queHead null.", __func__);
            continue;
        }
        AudDspRequest request = {nullptr, nullptr};
        if (!ReadRequest(node, &request)) {
            FMQ_TRACE(AUD_TRACE_ERROR, "[%s]request node too small, stride[%u]", __func__, node->stride);
        } else if (request.descriptor == nullptr) {
            FMQ_TRACE(AUD_TRACE_ERROR, "[%s]Check pointer Failed ! %s is NULL ~!", __func__, "descriptor");
            // The request is refused, yet its waiter is posted so that the requester does not stay
            // blocked.
            Release(request.waiter);
        } else if (pass->count < AUD_DSP_REQ_MAX) {
            pass->table[pass->count] = request.descriptor;
            pass->waiter[pass->count] = request.waiter;
            pass->count++;
        } else {
            FMQ_TRACE(AUD_TRACE_ERROR, "[%s]Too much requests for DSP!", __func__);
            FMQ_LOG_ERR("Too much requests for DSP!");
            // Requests beyond the table's size are taken off the queue and their waiters released
            // without any processing.
            Release(request.waiter);
        }
        (void)AcmQueReturnEx(que, node, __FILE__, __LINE__);
    }
}

void ZeroOutput(const AudDspDescriptor *descriptor)
{
    const u64 length = descriptor->word[AUD_DSP_DESC_OUT_LEN];
    if (length == 0) {
        return;
    }
    void *output = reinterpret_cast<void *>(static_cast<uintptr_t>(descriptor->word[AUD_DSP_DESC_OUT_ADDR]));
    // The length is checked as a 64-bit value before the cast to size_t, so a large one cannot
    // shrink into range.
    if (length > SECBND_MAX_LEN || memset_s(output, static_cast<size_t>(length), 0, static_cast<size_t>(length)) != 0) {
        FMQ_TRACE(AUD_TRACE_ERROR, "[%s]memset_s failed.", __func__);
    }
}

}  // namespace

extern "C" {

AudXpuInfo *AudsGetXpuInfo(void)
{
    return &g_xpuInfo;
}

AudXpuInfo *AudsGetDspInfo(void)
{
    return &g_xpuInfo;
}

u32 AudsXpuInit(void)
{
    return AudsDspInit();
}

u32 AudsDspInit(void)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    const AudDspCapacityInfo *dsp = AudGetDspCapacityInfo();
    if (xml == nullptr || dsp == nullptr) {
        FMQ_LOG_ERR("dspCapacityInfo is null, AudsDspInit failed.");
        return 1;
    }
    // The microphone count fills both the first and the third word.
    g_createParam = AudDspCreateParam{{xml->micnum, xml->beamout, xml->micnum, AUD_DSP_CREATE_WORD_3,
                                       AUD_DSP_CREATE_WORD_4, AUD_DSP_CREATE_WORD_5, xml->sdmode}};
    // Checked before the loop, as the slot arrays are indexed by the item number.
    if (dsp->num > AUD_DSP_MAX_NUM) {
        FMQ_LOG_ERR("Dsp num [%d] larger than max %d.", static_cast<int>(dsp->num), static_cast<int>(AUD_DSP_MAX_NUM));
        return 1;
    }
    g_xpuInfo.dspNum = dsp->num;
    for (u32 i = 0; i < dsp->num; i++) {
        // The first failure ends the loading, and slots filled before it stay loaded. With three
        // items and a failure in the second, slot 0 works, slots 1 and 2 are empty and dspNum is
        // still 3.
        if (LoadDsp(i, &dsp->item[i]) != 0) {
            return 1;
        }
    }
    return 0;
}

void AudsDspUnInit(void)
{
    if (AudGetDspCapacityInfo() == nullptr) {
        FMQ_LOG_ERR("dspCapacityInfo is null, AudsDspUnInit failed.");
        return;
    }
    // Walks all slots and goes by the handle, not by dspNum, since loading may have stopped
    // partway.
    for (u32 i = 0; i < AUD_DSP_MAX_NUM; i++) {
        if (g_xpuInfo.handle[i] == nullptr) {
            continue;
        }
        (void)g_xpuInfo.dsp[i].destroy(0);
        // Comes after destroy, whose code is in the library closed here.
        ClearSlot(i);
    }
}

void AudXpuDriveHifi3Dsp(void)
{
    Pass pass = {};
    TakeRequests(&pass);
    // Work goes to slot 0 alone; libraries in other slots are loaded but not called for requests.
    const AudDspProcessFn process = g_xpuInfo.handle[0] != nullptr ? g_xpuInfo.dsp[0].process : nullptr;
    if (process != nullptr) {
        const i32 ret = process(pass.table, pass.count);
        if (ret != 0) {
            FMQ_TRACE(AUD_TRACE_ERROR, "[%s]dsp proc error %d", __func__, static_cast<int>(ret));
        }
        // Waiters are posted after process returns, so the DSP is done with the descriptors when a
        // requester wakes. This happens on an error too, which is only traced.
        for (u32 i = 0; i < pass.count; i++) {
            Release(pass.waiter[i]);
        }
        return;
    }
    for (u32 i = 0; i < pass.count; i++) {
        // With no DSP the requester gets silence. The output is cleared before the post, because
        // the requester may read it as soon as it wakes.
        ZeroOutput(pass.table[i]);
        Release(pass.waiter[i]);
    }
}

void *AudXpuTaskEntry(void *arg)
{
    (void)arg;
    AudWaitForCtrlTskInitOk(AudGetTaskName(AUD_TASK_AUDXPU));
    // Loading comes before AudFmqTaskStart sets the task's initialised flag. A failure does not
    // stop the task: its loop still runs, and with slot 0 empty the requests are answered with
    // zeroed output.
    const u32 ret = AudsXpuInit();
    if (ret != 0) {
        FMQ_TRACE(AUD_TRACE_ERROR, "Aud XPU Init Failed! ret[%x]", ret);
    }
    AudFmqTaskStart(AUD_TASK_AUDXPU, "[%s]AudXpuTaskEntry Start OK!");
    FMQ_TRACE(AUD_TRACE_INFO, "[%s]Aud XPU SysNotifyTaskStartup OK!", __func__);
    (void)AudFmqTaskLoop(AUD_TASK_AUDXPU, "Aud XPU ENTER MSG HANDEL LOOP.",
                         "[%s]OsMsgTaskRoutineByName fail, return[0x%x]!");
    // Runs once the loop has ended, so no handler on this thread can still be using a library.
    AudsDspUnInit();
    return nullptr;
}

u32 AudXpuMsgHandler(TagMsgBlock *block)
{
    AudioMsg msg = {};
    const u32 ret = AudFmqParse(__func__, block, &msg);
    if (ret != 0) {
        return ret;
    }
    AudsRecMsg(AUD_TASK_AUDXPU, &msg);
    // Takes messages that name the AUDAI or AUDSL task; others are traced and dropped, yet return
    // 0 because the parse succeeded.
    if (msg.taskId != AUD_TASK_AUDAI && msg.taskId != AUD_TASK_AUDSL) {
        FMQ_TRACE(AUD_TRACE_WARNING, "[%s]Unsupported msg. udwTaskID[%u] uwMsgID[%u].", __func__, msg.taskId,
                  static_cast<u32>(msg.msgId));
        return ret;
    }
    // Kept for each message from these two tasks, even when its id turns out to be unsupported
    // below.
    g_xpuInfo.lastParam2 = static_cast<u32>(msg.sdwParam2);
    if (msg.msgId == AUD_MSG_XPU_DRIVE) {
        AudXpuDriveHifi3Dsp();
    } else {
        FMQ_TRACE(AUD_TRACE_WARNING, "[%s]Unsupported Msg, MsgID[0x%x] ", __func__, static_cast<u32>(msg.msgId));
    }
    return ret;
}

}  // extern "C"
