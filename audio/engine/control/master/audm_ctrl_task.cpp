/*
 * The master control task's life: its entry and initialisation, the system
 * configuration record, the cpu route of the message adapter, the slave cpu
 * resource table with the start-up handshake, the service start and the
 * readiness flag, and the engine events the master raises.
 *
 * The record, the cpu ids and readiness are written on the AUDMCTRL thread
 * (the record once, before the loop runs) and read from any engine thread;
 * the words are atomics or touched with __atomic builtins.
 */
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "aud_dyn_library.h"
#include "aud_xml_cfg.h"
#include "audm_ctrl_internal.h"
#include "audm_site.h"
#include "nae_interface.h"
#include "os_msg.h"
#include "os_thread.h"

namespace {

// Brings the master control thread up, runs its message loop and tears its state down. The thread
// entry copies the parsed configuration into g_sysCfgInfo and builds the slave table g_cpuRes,
// then serves messages until the loop ends. Slave reports drive a two-stage handshake: when all
// slaves have reported their start, the configuration records go out, and when all have confirmed
// those, the service starts and g_ready becomes 1. The kCpuRoute callbacks read a separately
// published id list instead of the table, so they can run on other threads.
constexpr char kTaskName[] = "AUDMCTRL";
constexpr u32 kRetryLogSeconds = 1;
constexpr size_t kTracePrintfLen = 512;

std::atomic<u32> g_ready{0};

// Slave cpu ids of g_sysCfgInfo; written before the loop runs.
u32 g_slaveCpuIds[AUD_MSG_MAX_CPUS] = {0};

// Guarded by the AUDMCTRL thread: only its handlers touch the table.
AudmCpuResTable g_cpuRes = {0, 0, 0, 0, nullptr};

// The table's cpu ids for the route's resource list, readable anywhere.
std::atomic<u32> g_resIdCount{0};
// While this is false, RouteCpuList answers a resource query from the configuration instead of
// from g_resIds.
std::atomic<bool> g_resPublished{false};
std::atomic<u32> g_resIds[AUD_MSG_MAX_CPUS];

// The acquire load pairs with the release store in StoreWord, so a reader that sees a new word
// also sees what the writer stored before it.
u32 LoadWord(const u32 *word)
{
    return __atomic_load_n(word, __ATOMIC_ACQUIRE);
}

void StoreWord(u32 *word, u32 value)
{
    __atomic_store_n(word, value, __ATOMIC_RELEASE);
}

// The cpu records the configuration counts, at most AUD_MSG_MAX_CPUS.
u32 ConfiguredCpuCount(const AudSysXmlInfo *xml)
{
    // Bounds every walk over cpuInfo and the fixed id arrays: a slaveNum above AUD_MSG_MAX_CPUS is
    // cut to that limit, a smaller one is used as it is.
    u32 count = xml->terminal.slaveNum;
    return count < AUD_MSG_MAX_CPUS ? count : AUD_MSG_MAX_CPUS;
}

u32 RouteLocalCpu(void)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    // A cpu id of 0 stands for "configuration not loaded" here and in the two callbacks below, so
    // callers get no separate error.
    return xml != nullptr ? xml->terminal.localCpu : 0u;
}

u32 RouteMasterCpu(void)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    return xml != nullptr ? xml->terminal.masterCpu : 0u;
}

u32 RouteCodecCpu(void)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    return xml != nullptr ? xml->terminal.codecCpu : 0u;
}

// Fills ids with at most capacity entries and returns how many were written. A null ids, an absent
// configuration or an unknown list value gives 0.
u32 RouteCpuList(u32 list, u32 *ids, u32 capacity)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr || ids == nullptr) {
        return 0;
    }
    u32 count = ConfiguredCpuCount(xml);
    // The flag is loaded with acquire before the count and the ids, the reverse of the order in
    // which AudmPublishCpuResIds stores them. Reading the ids first could yield entries that were
    // not yet filled in.
    if (list == AUD_CPU_LIST_RESOURCE && g_resPublished.load(std::memory_order_acquire)) {
        count = g_resIdCount.load(std::memory_order_acquire);
        count = count < capacity ? count : capacity;
        for (u32 i = 0; i < count; ++i) {
            ids[i] = g_resIds[i].load(std::memory_order_relaxed);
        }
        return count;
    }
    count = count < capacity ? count : capacity;
    for (u32 i = 0; i < count; ++i) {
        const AudCpuXmlInfo &cpu = xml->cpuInfo[i];
        if (list == AUD_CPU_LIST_MASTER) {
            // A cpu without slavectrl keeps its position and is reported as 0, so index i still
            // refers to cpuInfo[i]. With three cpus of which the second lacks slavectrl, the list
            // is {id0, 0, id2} and the count is still 3.
            ids[i] = cpu.slavectrl != 0 ? cpu.id : 0u;
        } else if (list == AUD_CPU_LIST_RESOURCE || list == AUD_CPU_LIST_CONFIG) {
            ids[i] = cpu.id;
        } else {
            return 0;
        }
    }
    return count;
}

const AudMsgCpuRoute kCpuRoute = {RouteLocalCpu, RouteMasterCpu, RouteCodecCpu, RouteCpuList};

AudmCpuResRecord *FindCpuRes(u32 cpuId)
{
    // The null test covers the time after AudmDelCpuRes, when the table has no records. The
    // returned pointer goes into the live table and is valid until the table is deleted or
    // rebuilt.
    for (u32 i = 0; g_cpuRes.cpu != nullptr && i < g_cpuRes.cpuNum; ++i) {
        if (g_cpuRes.cpu[i].cpuId == cpuId) {
            return &g_cpuRes.cpu[i];
        }
    }
    return nullptr;
}

// Sends MSG_CPU_CONFIG with its record to every reported, unconfigured cpu.
u32 AudmCtrlProCpuResCfg(void)
{
    for (u32 i = 0; i < g_cpuRes.cpuNum; ++i) {
        AudmCpuResRecord record = g_cpuRes.cpu[i];
        // Records already confirmed are skipped, so a repeated call does not configure a slave
        // twice. The first send that fails ends the walk, and the slaves after it get nothing from
        // this call.
        if (record.initOk == 0 || record.cfgOk != 0) {
            continue;
        }
        AudioMsg msg = {AUD_TASK_AUDMCTRL, MSG_CPU_CONFIG, 0, reinterpret_cast<uintptr_t>(&record), sizeof(record)};
        u32 ret = AudmMscSendWithData(record.cpuId, AUD_TASK_AUDCTRL, &msg);
        if (ret != AUD_ENG_OK) {
            AUDM_ERR("[%s]Send CPU CFG Msg Fialed!ret[0X%x]", __func__, ret);
            return ret;
        }
    }
    return AUD_ENG_OK;
}

// A parameter that names a cpu: it must fit a cpu id.
bool CpuIdOf(u64 param, u32 *cpuId)
{
    // Without this test the cast would fold a large parameter onto a real id: 0x100000001 would
    // become cpu 1.
    if (param > UINT32_MAX) {
        return false;
    }
    *cpuId = static_cast<u32>(param);
    return true;
}

// A slave's log line travels to this task as MSG_SLAVE_LOG; the message
// layer copies the record.
u32 PostSlaveLog(const AudSlaveTraceInfo *info)
{
    // The length is fixed at AUD_SLAVE_LOG_LEN, so info must point to at least that many readable
    // bytes.
    AudioMsg msg = {AUD_TASK_AUDCTRL, MSG_SLAVE_LOG, 0, static_cast<u64>(reinterpret_cast<uintptr_t>(info)),
                    AUD_SLAVE_LOG_LEN};
    return AudsTransferMsg(AUD_TASK_AUDCTRL, AUD_TASK_AUDMCTRL, &msg, 1);
}

}  // namespace

AudmSysCfgInfo g_sysCfgInfo = {0, {0}, 0, 0, 0, 0, nullptr};

void AudmPublishCpuResIds(const AudmCpuResTable *table)
{
    // A null table, or one without records, withdraws the list. Readers then fall back to the
    // configured ids.
    if (table == nullptr || table->cpu == nullptr) {
        g_resPublished.store(false, std::memory_order_release);
        return;
    }
    u32 count = table->cpuNum < AUD_MSG_MAX_CPUS ? table->cpuNum : AUD_MSG_MAX_CPUS;
    for (u32 i = 0; i < count; ++i) {
        // The ids can be stored relaxed because the release stores of the count and then of the
        // flag follow them. Raising the flag earlier would let a reader pick up a stale count or
        // stale ids.
        g_resIds[i].store(table->cpu[i].cpuId, std::memory_order_relaxed);
    }
    g_resIdCount.store(count, std::memory_order_release);
    g_resPublished.store(true, std::memory_order_release);
}

extern "C" {

u32 AudmIsReady(void)
{
    return g_ready.load(std::memory_order_acquire);
}

AudmSysCfgInfo *AudmGetSysCfgInfoPtr(void)
{
    return &g_sysCfgInfo;
}

u32 AudmGetLocalCpuId(void)
{
    return LoadWord(&g_sysCfgInfo.localCpuId);
}

u32 AudmGetCodecCpuID(void)
{
    return LoadWord(&g_sysCfgInfo.codecCpuId);
}

const AudMsgCpuRoute *AudmCpuRoute(void)
{
    return &kCpuRoute;
}

// Copies the configuration into g_sysCfgInfo and fails only when no configuration is loaded. An
// oversized slaveNum is a warning, and the clamped count is what gets stored.
u32 AudmInitSynCfgInfo(void)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr) {
        AUDM_ERR("[%s]read xml cfg failed!", __func__);
        return AUD_ENG_ERR_NULL_PTR;
    }
    u32 count = ConfiguredCpuCount(xml);
    if (count != xml->terminal.slaveNum) {
        AUDM_WARN("[%s]slavenum[%u] above %u, using %u", __func__, xml->terminal.slaveNum, AUD_MSG_MAX_CPUS, count);
    }
    for (u32 i = 0; i < AUD_MSG_MAX_CPUS; ++i) {
        // All AUD_MSG_MAX_CPUS words are written, so entries past count are 0, as are those of
        // cpus without slavectrl. The position in the array stays the position in cpuInfo.
        u32 id = i < count && xml->cpuInfo[i].slavectrl != 0 ? xml->cpuInfo[i].id : 0u;
        StoreWord(&g_slaveCpuIds[i], id);
    }
    StoreWord(&g_sysCfgInfo.terminalId, xml->terminal.terminalType);
    std::memset(g_sysCfgInfo.terminalName, 0, sizeof(g_sysCfgInfo.terminalName));
    StoreWord(&g_sysCfgInfo.localCpuId, xml->terminal.localCpu);
    StoreWord(&g_sysCfgInfo.MasterCpuId, xml->terminal.masterCpu);
    StoreWord(&g_sysCfgInfo.codecCpuId, xml->terminal.codecCpu);
    StoreWord(&g_sysCfgInfo.slaveNum, count);
    u32 *ids = g_slaveCpuIds;
    // The pointer is stored last with release, so a reader that loads it with acquire and finds it
    // non-null also sees the ids and the words set above.
    __atomic_store_n(&g_sysCfgInfo.slaveCpuId, ids, __ATOMIC_RELEASE);
    return AUD_ENG_OK;
}

u32 AudmInitCpuRes(void)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr) {
        AUDM_ERR("[%s]read xml cfg failed!", __func__);
        return 1;
    }
    // Dropping the old table first frees its records and withdraws the published ids, so a second
    // initialisation neither leaks nor leaves readers on the old list.
    AudmDelCpuRes();
    u32 count = ConfiguredCpuCount(xml);
    // At least one record is allocated, so cpu is non-null even with no slaves configured and an
    // empty list can still be published. The empty parentheses zero the records, which the
    // handshake needs because initOk and cfgOk are not set below.
    AudmCpuResRecord *records = new (std::nothrow) AudmCpuResRecord[count > 0 ? count : 1]();
    if (records == nullptr) {
        AUDM_ERR("[%s]Malloc Cpu Res Failed!", __func__);
        return 1;
    }
    for (u32 i = 0; i < count; ++i) {
        records[i].cpuId = xml->cpuInfo[i].id;
        records[i].codec = xml->cpuInfo[i].codec;
        records[i].preproc = xml->cpuInfo[i].preproc;
    }
    g_cpuRes.terminalType = xml->terminal.terminalType;
    g_cpuRes.cpuNum = count;
    g_cpuRes.initOkNum = 0;
    g_cpuRes.cfgOkNum = 0;
    g_cpuRes.cpu = records;
    AudmPublishCpuResIds(&g_cpuRes);
    AUDM_LOG("[%s]Init Cpu Res Success", __func__);
    return AUD_ENG_OK;
}

void AudmDelCpuRes(void)
{
    // The ids are withdrawn before the records are freed, and the table is then reset to zero
    // counts and a null pointer, so calling this again is harmless.
    AudmPublishCpuResIds(nullptr);
    delete[] g_cpuRes.cpu;
    g_cpuRes = AudmCpuResTable{0, 0, 0, 0, nullptr};
}

const AudmCpuResTable *AudmGetCpuResTable(void)
{
    return &g_cpuRes;
}

// First stage of the handshake: counts each slave's start once and sends the configuration when
// the last one arrives. With cpuNum 2, the first report raises initOkNum to 1 and returns, and the
// second raises it to 2 and triggers AudmCtrlProCpuResCfg.
void AudmCtrlProSlaveInitOk(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    AudmTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]***********AudmCtrlProSlaveInitOk cpuID [0x%x]",
                        __func__, static_cast<u32>(msg->sdwParam1));
    // Once all slaves are in, further start reports stop here, so a late duplicate does not send
    // the configuration again.
    if (g_cpuRes.initOkNum == g_cpuRes.cpuNum) {
        AUDM_LOG("[%s]StartOKCpuNum<%u> = TotalCpuNum<%u>", __func__, static_cast<u32>(g_cpuRes.initOkNum),
                 g_cpuRes.cpuNum);
        return;
    }
    u32 cpuId = 0;
    AudmCpuResRecord *record = CpuIdOf(msg->sdwParam1, &cpuId) ? FindCpuRes(cpuId) : nullptr;
    // An unknown cpu, a repeated report or a status other than 1 must not raise the count, or the
    // total could be reached while a slave is still missing.
    if (record == nullptr || record->initOk != 0 || msg->sdwParam2 != 1) {
        AUDM_ERR("[%s]startOKCpu<%u> != totalCpu<%u>", __func__, static_cast<u32>(g_cpuRes.initOkNum),
                 g_cpuRes.cpuNum);
        return;
    }
    record->initOk = 1;
    ++g_cpuRes.initOkNum;
    AUDM_LOG("[%s]cpuID[0x%x] Init Ok!!!", __func__, cpuId);
    if (g_cpuRes.initOkNum != g_cpuRes.cpuNum) {
        AUDM_ERR("[%s]startOKCpu<%u> != totalCpu<%u>", __func__, static_cast<u32>(g_cpuRes.initOkNum),
                 g_cpuRes.cpuNum);
        return;
    }
    AUDM_LOG("[%s]HandleSlaveInitOk: Start to Cfg Auds CPU. ", __func__);
    if (AudmCtrlProCpuResCfg() != AUD_ENG_OK) {
        AUDM_ERR("[%s]AudmCtrlProCpuResCfg failed !!!. ", __func__);
    }
}

// Second stage: a slave's first non-zero confirmation is stored in its record and counted. The
// service starts when cfgOkNum equals cpuNum.
void AudmCtrlProSlaveCfgOk(const AudioMsg *msg)
{
    if (msg == nullptr) {
        AUDM_NULL_TRACE("msgPtr");
        return;
    }
    u32 cpuId = 0;
    AudmCpuResRecord *record = CpuIdOf(msg->sdwParam1, &cpuId) ? FindCpuRes(cpuId) : nullptr;
    if (record != nullptr && record->cfgOk == 0 && msg->sdwParam2 != 0) {
        record->cfgOk = static_cast<u32>(msg->sdwParam2);
        ++g_cpuRes.cfgOkNum;
        AUDM_LOG("[%s]cpuID[%d] Cfg Ok!!!", __func__, static_cast<int>(cpuId));
    }
    if (g_cpuRes.cfgOkNum == g_cpuRes.cpuNum) {
        AudServiceStart();
    } else {
        AUDM_LOG("[%s]startOKCpu<%u>  totalCpu<%u>", __func__, static_cast<u32>(g_cpuRes.initOkNum),
                 g_cpuRes.cpuNum);
    }
}

void AudServiceStart(void)
{
    // The start event goes out before the terminal type messages, and readiness is raised after
    // both. The result of the messages is only logged and does not hold readiness back.
    AudmCtrlNotifyEvent(EVENT_AUD_SER_START, nullptr, 0);
    u32 ret = AudmCtrlHandleTerminalType(LoadWord(&g_sysCfgInfo.terminalId));
    g_ready.store(1, std::memory_order_release);
    AUDM_LOG("[%s]AudmCtrlHandleTerminalType return: %d", __func__, static_cast<int>(ret));
}

u32 AudmCtrlHandleTerminalType(u32 terminalType)
{
    if (terminalType > AUDM_TERMINAL_TYPE_MAX) {
        AUDM_ERR("[%s]terminalType[%d] is out of range. ", __func__, static_cast<int>(terminalType));
        return 1;
    }
    AudioMsg type = {AUD_TASK_AUDMCTRL, MSG_TERMINAL_TYPE, 0, terminalType, 0};
    u32 ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &type, 0);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Set Terminal Type Failed, lRet[0x%x]", __func__, ret);
        return AUDM_ERR_GENERIC;
    }
    // The work mode message is posted only after the terminal type message was accepted. Both go
    // to this task's own queue, so they are handled later by the loop, not inside this call.
    AudioMsg mode = {AUD_TASK_AUDMCTRL, MSG_3A_WORK_MODE, 0, 0, 0};
    ret = AudmTransferMsg(AUD_TASK_AUDMCTRL, AUD_TASK_AUDMCTRL, &mode, 0);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Set 3A Work Mode Failed, lRet[0x%x]", __func__, ret);
        return AUDM_ERR_GENERIC;
    }
    return AUD_ENG_OK;
}

u32 AudmSendSdlocnXmlInfo(void)
{
    const AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    if (xml == nullptr) {
        AUDM_NULL_TRACE("xmlInfoPtr");
        return 1;
    }
    AudioMsg msg = {AUD_TASK_AUDMCTRL, MSG_ENABLE_SDLOCN, 0, xml->sdlocn.enable, 0};
    u32 ret = AudmMscBroadcastSimpMsg(&msg, AUD_TASK_AUDCTRL);
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Broadcast sdlocn enable failed, ret[0x%x]", __func__, ret);
        return 1;
    }
    return AUD_ENG_OK;
}

u32 AudmSendXmlInfo(void)
{
    const AudCpuXmlInfo *local = AudioIsTaskLoad();
    // Nothing to send counts as success: without a local cpu entry, or with sdlocn off for it, no
    // broadcast is made.
    if (local == nullptr || local->sdlocn == 0) {
        return AUD_ENG_OK;
    }
    u32 ret = AudmSendSdlocnXmlInfo();
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]AudmSendXmlInfo Failed[0x%x].", __func__, ret);
    }
    return ret;
}

// The order matters: the system record and the slave table must exist before the loop handles
// slave reports. If either of the first two steps fails, the thread stays here and logs once every
// kRetryLogSeconds, while a heartbeat failure is returned and ends the task.
u32 AudmInitCtrlTask(void)
{
    u32 ret = AudmInitSynCfgInfo();
    if (ret != AUD_ENG_OK) {
        for (;;) {
            AUDM_ERR("[%s]Init Syn Cfg Failed[0x%x].", __func__, ret);
            (void)OsSleep(kRetryLogSeconds);
        }
    }
    ret = AudmInitCpuRes();
    if (ret != AUD_ENG_OK) {
        for (;;) {
            AUDM_ERR("[%s]Init Cpu Res Failed[0x%x].", __func__, ret);
            (void)OsSleep(kRetryLogSeconds);
        }
    }
    ret = AudmCtrlInitHeartbeat();
    if (ret != AUD_ENG_OK) {
        AUDM_ERR("[%s]Init Heartbeat Failed[0x%x].", __func__, ret);
        return ret;
    }
    (void)AudmSendXmlInfo();
    return AUD_ENG_OK;
}

void *AudmCtrlTaskEntry(void *arg)
{
    (void)arg;
    (void)OsPthreadSetName(kTaskName);
    if (AudmInitCtrlTask() != AUD_ENG_OK) {
        return nullptr;
    }
    // The slave log hook is installed only while the loop runs, since the lines it posts are
    // handled by that loop.
    AudsSetSlaveLogPost(PostSlaveLog);
    u32 ret = OsMsgTaskRoutineByName(kTaskName);
    AudsSetSlaveLogPost(nullptr);
    AUDM_LOG("[%s]AUDMCTRL loop ended, ret[0x%x]", __func__, ret);
    g_ready.store(0, std::memory_order_release);
    return nullptr;
}

void AudmCtrlTaskEnd(void)
{
    AudDeleteAllChannels();
    AudmCtrlDelHeartbeat();
    AudmDelCpuRes();
    DynLibraryMgrDelete();
    AudmUnInitSysQue();
    g_ready.store(0, std::memory_order_release);
}

// Formats into a local buffer of 512 bytes, so longer text is cut to 511 characters. The logged
// function name is this function's own, not the caller's.
void AudmTracePrintf(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[kTracePrintfLen];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    // The finished text is passed as an argument to "%s", so percent signs inside it are not
    // interpreted a second time.
    AudmTraceInfoPrintf(AUD_TRACE_INFO, __FILE__, __LINE__, "[%s]%s", __func__, text);
}

}  // extern "C"
