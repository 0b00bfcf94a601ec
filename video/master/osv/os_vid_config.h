/*
 * The configuration store: per port the newest records handed in (new), the
 * records of the last successful configuration pass (old) and a snapshot
 * taken at the start of a pass (locked), so that records handed in during a
 * pass do not disturb it. Its callers hold the configuration lock around
 * every read through the pointers it hands out.
 */
#ifndef OS_VID_CONFIG_H
#define OS_VID_CONFIG_H

#include <atomic>
#include <functional>
#include <mutex>

#include "os_vid_param.h"

/* Area of the sub-image's destination rectangle, in 32-bit unsigned arithmetic. */
NUVI_API u32 CalcArea(const tagOS_S_SUB_IMG *sub);
/* Orders the sub-images by destination area, largest first, in place. */
NUVI_API void SortVoParam(tagOS_S_VO_PARAM *rec);

class NUVI_API PortConfig {
public:
    PortConfig() = default;
    PortConfig(const PortConfig &) = delete;
    PortConfig &operator=(const PortConfig &) = delete;
    virtual ~PortConfig() = default;

    virtual void SetLockConfig(bool on);
    virtual tagOS_S_VI_PARAM *GetViNewParamByPort(u32 port);
    virtual tagOS_S_VI_PARAM *GetViOldParamByPort(u32 port);
    virtual tagOS_S_VO_PARAM *GetVoNewParamByPort(u32 port);
    virtual tagOS_S_VO_PARAM *GetVoOldParamByPort(u32 port);
    virtual u32 SetViConfig(u32 port, tagOS_S_VI_PARAM *rec);
    virtual u32 SetVoConfig(u32 port, tagOS_S_VO_PARAM *rec);
    virtual void UpdateParam();
    virtual void DisableAllViVo();
    virtual void AddCount();
    virtual u32 GetCount();
    virtual void SetNew(bool isNew);
    virtual bool IsNew();
    virtual void SetViParamNew(bool isNew, u32 port);
    virtual bool IsViParamNew(u32 port);
    virtual void SetVoParamNew(bool isNew, u32 port);
    virtual bool IsVoParamNew(u32 port);

    bool CheckParam(u32 port, bool isVi);
    void PrintViParam(u32 port, const tagOS_S_VI_PARAM *rec, const char *tag);
    void PrintVoParam(u32 port, const tagOS_S_VO_PARAM *rec, const char *tag);

    // The process-wide store, created on first use.
    static std::function<PortConfig &()> Instance;

private:
    tagOS_S_VI_PARAM m_viNew[OS_VI_PORT_NUM] = {};     // guarded by m_lock
    tagOS_S_VI_PARAM m_viOld[OS_VI_PORT_NUM] = {};     // guarded by m_lock
    tagOS_S_VI_PARAM m_viLocked[OS_VI_PORT_NUM] = {};  // guarded by m_lock
    std::atomic<bool> m_viNewFlag[OS_VI_PORT_NUM] = {};
    tagOS_S_VO_PARAM m_voNew[OS_VO_PORT_NUM] = {};     // guarded by m_lock
    tagOS_S_VO_PARAM m_voOld[OS_VO_PORT_NUM] = {};     // guarded by m_lock
    tagOS_S_VO_PARAM m_voLocked[OS_VO_PORT_NUM] = {};  // guarded by m_lock
    std::atomic<bool> m_voNewFlag[OS_VO_PORT_NUM] = {};
    std::atomic<bool> m_isNew{false};
    std::atomic<bool> m_lockConfig{false};
    std::atomic<u32> m_count{0};  // written under m_lock
    std::mutex m_lock;
};

#endif /* OS_VID_CONFIG_H */
