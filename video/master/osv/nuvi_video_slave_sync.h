/*
 * The master's view of the slave engine of a two-chip terminal: a heartbeat
 * each second from the master's VLKSYNC task to the slave's, and the answer
 * whether the slave responds. The VLKSCFG task of this build does nothing.
 */
#ifndef NUVI_VIDEO_SLAVE_SYNC_H
#define NUVI_VIDEO_SLAVE_SYNC_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "nuvi_base.h"
#include "os_msg.h"

#define VIDEO_REQUEST_HEARTBEAT 0x4031u
#define VIDEO_RESPONE_HEARTBEAT 0x4032u
#define OSV_TASK_VLKSYNC 142u

class NUVI_API ProcessSync {
public:
    /* hasSlave false (a one-chip terminal): no heartbeat runs. */
    ProcessSync(bool isMaster, u32 masterCpuId, u32 slaveCpuId, bool hasSlave = true);
    ~ProcessSync();
    ProcessSync(const ProcessSync &) = delete;
    ProcessSync &operator=(const ProcessSync &) = delete;

    static std::shared_ptr<ProcessSync> GetInstance();
    static void ClearInstance();

    void HeartBeat();
    void Notify();
    bool IsSlaveNormal() const { return m_isNormal.load(); }
    /* More than two requests unanswered. An answer may be counted before
     * the request it answers: that is none outstanding, not a wrap. */
    static bool SlaveMissing(u32 sendCnt, u32 recvCnt);

private:
    bool m_isMaster;
    u32 m_masterCpuId;
    u32 m_slaveCpuId;
    std::atomic<bool> m_isRunning{true};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // ends the heartbeat's wait at destruction
    u32 m_sendCnt = 0;               // guarded by m_mutex
    u32 m_recvCnt = 0;               // guarded by m_mutex
    std::atomic<bool> m_isNormal{false};

    static std::shared_ptr<ProcessSync> m_singleInstance;  // guarded by m_classInstance
    static std::mutex m_classInstance;
};

extern "C" {
NUVI_API u32 IsSlaveNormal(void);
NUVI_API u32 SlaveSyncInit(void);
/* VLKSYNC (task 142) and VLKSCFG (task 144). */
NUVI_API void *NuviSlaveSyncTask(void *arg);
NUVI_API u32 NuviSlaveSyncMsgHandler(TagMsgBlock *block);
NUVI_API void *OsvAgentViVoConfigTask(void *arg);
NUVI_API u32 OsvAgentViVoConfigMsgHandler(TagMsgBlock *block);
}

#endif /* NUVI_VIDEO_SLAVE_SYNC_H */
