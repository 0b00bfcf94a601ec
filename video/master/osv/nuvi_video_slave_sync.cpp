#include "nuvi_video_slave_sync.h"

#include <pthread.h>

#include <chrono>
#include <cstring>

#include "jvqv_base.h"
#include "jvqv_base_trace.h"
#include "os_vid_api.h"
#include "jvqv_trace.h"
#include "os_vid_debug.h"
#include "os_vid_internal.h"
#include "jvqv_task_shell.h"

namespace {

constexpr u32 kSenderTask = 3;  // VIO
constexpr u32 kInlineMsgLen = 24;
constexpr u32 kMaxOutstanding = 2;
constexpr auto kPeriod = std::chrono::microseconds(1000000);

u32 SendHeartbeat(u16 msgId, u32 toCpu)
{
    TagJvqvSmsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.kind = 0;
    msg.routeWord = kInlineMsgLen;
    msg.usMsgID = msgId;
    return JVQV_SendMsg(JVQV_GetLocalCpuId(), kSenderTask, toCpu, OSV_TASK_VLKSYNC, &msg);
}

// The slave's answer to a request.
void SlaveSyncRequest()
{
    const u32 ret = SendHeartbeat(VIDEO_RESPONE_HEARTBEAT, NuviVideoGetMasterCpuId());
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("MSC msg failed! VIDEO_RESPONE_HEARTBEAT:ret[0x%x].", ret);
    }
}

}  // namespace

std::shared_ptr<ProcessSync> ProcessSync::m_singleInstance;
std::mutex ProcessSync::m_classInstance;

ProcessSync::ProcessSync(bool isMaster, u32 masterCpuId, u32 slaveCpuId, bool hasSlave)
    : m_isMaster(isMaster), m_masterCpuId(masterCpuId), m_slaveCpuId(slaveCpuId)
{
    std::lock_guard<std::mutex> hold(m_mutex);
    OSV_DEBUG_LOG("masterCpuId[%u] slaveCpuId[%u] isMaster[%d]", m_masterCpuId, m_slaveCpuId, m_isMaster ? 1 : 0);
    if (m_isMaster && hasSlave) {
        m_thread = std::thread([this] { HeartBeat(); });
    }
}

ProcessSync::~ProcessSync()
{
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_isRunning.store(false);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();  // without m_mutex: the heartbeat takes it
    }
}

std::shared_ptr<ProcessSync> ProcessSync::GetInstance()
{
    std::lock_guard<std::mutex> hold(m_classInstance);
    if (m_singleInstance == nullptr) {
        const u32 self = NuviVideoGetCpuId();
        const u32 master = NuviVideoGetMasterCpuId();
        const VideoTermInfo *term = NuviVideoGetTermInfo();
        const bool hasSlave = term != nullptr && term->chipNum > 1;
        m_singleInstance = std::make_shared<ProcessSync>(self == master, master, NuviVideoGetSlaveCpuId(), hasSlave);
    }
    return m_singleInstance;
}

void ProcessSync::ClearInstance()
{
    std::shared_ptr<ProcessSync> gone;
    {
        std::lock_guard<std::mutex> hold(m_classInstance);
        gone.swap(m_singleInstance);
    }
    // The last holder's release joins the heartbeat, outside the class lock.
}

void ProcessSync::HeartBeat()
{
    (void)pthread_setname_np(pthread_self(), "VLKSYNC_HB");
    for (;;) {
        const u32 ret = SendHeartbeat(VIDEO_REQUEST_HEARTBEAT, m_slaveCpuId);
        if (ret != JVQV_OK) {
            OSV_TRACE(JVQV_TRACE_DEBUG, "MSC msg failed! VIDEO_REQUEST_HEARTBEAT:ret[0x%x].", ret);
        }
        std::unique_lock<std::mutex> hold(m_mutex);
        if (SlaveMissing(m_sendCnt, m_recvCnt)) {
            m_sendCnt = 0;
            m_recvCnt = 0;
            if (m_isNormal.exchange(false)) {
                OSV_DEBUG_LOG("m_isNormal change to false");
                OSV_ERR_TRACE("Missing Slave Signal!");
            }
        }
        ++m_sendCnt;
        if (!m_isRunning.load()) {
            return;
        }
        m_wake.wait_for(hold, kPeriod, [this] { return !m_isRunning.load(); });
        if (!m_isRunning.load()) {
            return;
        }
    }
}

bool ProcessSync::SlaveMissing(u32 sendCnt, u32 recvCnt)
{
    return sendCnt > recvCnt && sendCnt - recvCnt > kMaxOutstanding;
}

void ProcessSync::Notify()
{
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_recvCnt == 0) {
        m_isNormal.store(true);
        OSV_DEBUG_LOG("m_isNormal change to true");
    }
    ++m_recvCnt;
}

namespace {

void SlaveSyncEnter()
{
    const char *name = JVQV_GetTaskNameByTaskIndex(OSV_TASK_VLKSYNC);
    OSV_DebugLog("NuviSlaveSyncTask", (u32)__LINE__, "task[%s] Enter", name);
    JVQV_LOG(JVQV_LOG_INFO, "task[%s] Enter", name);
}

bool SlaveSyncNotReady(const char *)
{
    JVQV_LOG(JVQV_LOG_ERROR, "JVQVScIsInit is error");
    return false;
}

bool SlaveSyncStart()
{
    const u32 ret = SlaveSyncInit();
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("OSV Agent_ViVoConfigInit.ret = %d.", static_cast<int>(ret));
        OSV_DebugLog("NuviSlaveSyncTask", (u32)__LINE__, "OSV Agent_ViVoConfigInit.ret = %d.", static_cast<int>(ret));
    }
    return true;
}

void SlaveSyncListed()
{
    OSV_DebugLog("NuviSlaveSyncTask", (u32)__LINE__, "OSVCONFIG task start receive msg!");
}

void SlaveSyncEnd(u32)
{
    ProcessSync::ClearInstance();
    OSV_DebugLog("NuviSlaveSyncTask", (u32)__LINE__, "SlaveSyncInit deinit.");
}

}  // namespace

extern "C" {

u32 IsSlaveNormal(void)
{
    return ProcessSync::GetInstance()->IsSlaveNormal() ? 1u : 0u;
}

u32 SlaveSyncInit(void)
{
    (void)ProcessSync::GetInstance();
    OSV_DEBUG_LOG("SlaveSyncInit init.");
    return JVQV_OK;
}

u32 NuviSlaveSyncMsgHandler(TagMsgBlock *block)
{
    if (block == nullptr) {
        OSV_ERR_TRACE("null pMessage!");
        return JVQV_ERR;
    }
    JVQV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof(msg));
    if (NuviVideoParseSimpleMsg(block, &msg) != JVQV_OK) {
        OSV_ERR_TRACE("Recv err msg.");
        return JVQV_ERR;
    }
    OSV_TRACE(JVQV_TRACE_DEBUG, "Msg info: srcTask[%u], MsgId[0x%x], subMsgId[%u], param1[0x%llx], param2[0x%x].",
              msg.ulSenderPid, msg.usMsgID, msg.usSubMsgID, static_cast<unsigned long long>(msg.ulParam1),
              msg.ulParam2);
    switch (msg.usMsgID) {
        case VIDEO_REQUEST_HEARTBEAT:
            SlaveSyncRequest();
            return JVQV_OK;
        case VIDEO_RESPONE_HEARTBEAT:
            ProcessSync::GetInstance()->Notify();
            return JVQV_OK;
        default:
            OSV_ERR_TRACE("receive unregister msg! srcTask[%d], MsgId[0x%x].", static_cast<int>(msg.ulSenderPid),
                          msg.usMsgID);
            return JVQV_ERR;
    }
}

void *NuviSlaveSyncTask(void *)
{
    JvqvTaskRow row = { .thread = "VLKSYNC_TASK", .enter = SlaveSyncEnter, .waitForMain = true,
                        .notReady = SlaveSyncNotReady, .init = SlaveSyncStart, .listed = SlaveSyncListed,
                        .afterLoop = SlaveSyncEnd };
    row.task = JVQV_GetTaskNameByTaskIndex(OSV_TASK_VLKSYNC);
    return JvqvRunTask(row);
}

void *OsvAgentViVoConfigTask(void *)
{
    return nullptr;
}

u32 OsvAgentViVoConfigMsgHandler(TagMsgBlock *)
{
    return JVQV_OK;
}

}  // extern "C"
