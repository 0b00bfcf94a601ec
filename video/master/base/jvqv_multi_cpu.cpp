/*
 * CPU and port lookups over the terminal and chip-port tables: which chip
 * owns a port, which CPU a codec or output uses (on this build always the
 * local or the master CPU) and the port capability queries.
 */
#include <cstdio>
#include <cstring>

#include "jvqv_internal.h"

namespace {

char g_cpuIdText[64];

const VideoInPortCfg *InPort(u32 port)
{
    return port < JVQV_VI_PORT_NUM ? &GetChipPortInfo()->inPort[port] : nullptr;
}

// The ownership of a port, or false after logging the range error.
bool Ownership(bool isInput, u32 n, u32 *own, bool *support)
{
    if (isInput && n >= JVQV_VI_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "InEngNo[%u] is out of range.", n);
        return false;
    }
    if (!isInput && n >= JVQV_VO_PORT_NUM) {
        JVQV_LOG(JVQV_LOG_ERROR, "OutEngNo[%u] is out of range.", n);
        return false;
    }
    const VideoChipPortInfo *t = GetChipPortInfo();
    *own = isInput ? t->inPort[n].chipOwnership : t->outPort[n].chipOwnership;
    *support = isInput ? t->inPort[n].support : t->outPort[n].support;
    return true;
}

}  // namespace

extern "C" {

u32 NuviVideoGetTermType(void) { return NuviVideoGetTermInfo()->termType; }
bool NuviVideoGetDoviSrCap(void) { return NuviVideoGetTermInfo()->doviSrCap; }

u32 NuviVideoGetCpuId(void)
{
    const VideoTermInfo *t = NuviVideoGetTermInfo();
    return t->isMaster ? t->masterId : t->slaveId;
}

u32 JVQV_GetLocalCpuId(void) { return NuviVideoGetCpuId(); }
u32 NuviVideoGetMasterCpuId(void) { return NuviVideoGetTermInfo()->masterId; }
u32 JVQV_GetMasterCpuId(void) { return NuviVideoGetTermInfo()->masterId; }
u32 NuviVideoGetSlaveCpuId(void) { return NuviVideoGetTermInfo()->slaveId; }
bool IsSlaveAndNotCamera(void) { return false; }

u32 QueryCpuIdByPort(bool isInput, u32 engNo, u32 *cpuId)
{
    u32 own = 0;
    bool support = false;
    if (cpuId == nullptr || !Ownership(isInput, engNo, &own, &support)) {
        return JVQV_ERR;
    }
    if (own == 0) {
        *cpuId = JVQV_GetMasterCpuId();
    } else if (own == 1) {
        *cpuId = NuviVideoGetSlaveCpuId();
    } else {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid chipOwnership[%d], isInput[%d] engineNo[%u].", static_cast<int>(own),
                 isInput ? 1 : 0, engNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 QueryChipIdByPort(bool isInput, u32 portNo, CpuIdArrMgr *list)
{
    u32 own = 0;
    bool support = false;
    if (list == nullptr || !Ownership(isInput, portNo, &own, &support)) {
        return JVQV_ERR;
    }
    if (!support) {
        JVQV_LOG(JVQV_LOG_ERROR, isInput ? "InEngNo[%u] is not surpport by current terminal."
                                         : "OutEngNo[%u] is not surpport by current terminal.",
                 portNo);
        return JVQV_ERR;
    }
    const u32 master = JVQV_GetMasterCpuId();
    const u32 slave = NuviVideoGetSlaveCpuId();
    if (own == 0) {
        list->cpuId[0] = master;
        list->actualIndex = 1;
    } else if (own == 1) {
        list->cpuId[0] = slave;
        list->actualIndex = 1;
    } else if (own == 2) {
        list->cpuId[0] = master;
        list->cpuId[1] = slave;
        list->actualIndex = 2;
    } else {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid chipOwnership[%d], isInput[%d] engineNo[%u].", static_cast<int>(own),
                 isInput ? 1 : 0, portNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JVQV_GetSlaveCtrlCpuList(u32 *list, u32 len)
{
    const u32 chips = NuviVideoGetTermInfo()->chipNum;
    if (list == nullptr || len < chips || len <= 1) {
        JVQV_LOG(JVQV_LOG_ERROR, "Invalid chip list length[%u], real chip number[%u].", len, chips);
        return JVQV_ERR;
    }
    list[0] = JVQV_GetMasterCpuId();
    if (chips >= 2) {
        list[1] = NuviVideoGetSlaveCpuId();
    }
    return chips;
}

u32 JVQV_GetInCpuIdWithOutCpuId(const CpuIdArrMgr *list, u32 outputCpuId, u32 specifiedCpuId)
{
    if (list == nullptr) {
        JVQV_NULL_REPORT("incpuIdArrMgr");
        return JVQV_INVALID_U32;
    }
    const u32 local = JVQV_GetLocalCpuId();
    JVQV_INFO_TRACE("incpuId[%u] outputCpuId[%u] specifiedCpuId[%u]", local, outputCpuId, specifiedCpuId);
    return local;
}

u32 JVQV_GetOutCpuIdWithInCpuId(const CpuIdArrMgr *list, u32 outEngNo, u32 reserved, u32 *cpuId, u32 *flag)
{
    (void)reserved;
    if (list == nullptr || cpuId == nullptr || flag == nullptr) {
        return JVQV_ERR;
    }
    JVQV_INFO_TRACE("incpuId[%u] outEngNo[%u]", list->actualIndex > 0 ? list->cpuId[0] : 0u, outEngNo);
    *flag = 0;
    *cpuId = JVQV_GetLocalCpuId();
    return JVQV_OK;
}

const char *JVQV_CpuIdToStr(const CpuIdArrMgr *list)
{
    (void)std::snprintf(g_cpuIdText, sizeof(g_cpuIdText), "CpuId[0] = 0x%X ", JVQV_INVALID_U32);
    if (list == nullptr) {
        JVQV_NULL_REPORT("cpuIdArrMgr");
        return g_cpuIdText;
    }
    const u32 chips = NuviVideoGetTermInfo()->chipNum;
    if (list->actualIndex >= chips + 1 || list->actualIndex > 16) {
        JVQV_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "cpuIdArrMgr->actualIndex", list->actualIndex,
                       "cpuMaxNum + 1", chips + 1);
        return g_cpuIdText;
    }
    if (list->actualIndex == 0) {
        return g_cpuIdText;
    }
    size_t used = 0;
    g_cpuIdText[0] = '\0';
    for (u32 i = 0; i < list->actualIndex; i++) {
        char item[32];
        const int n = std::snprintf(item, sizeof(item), "CpuId[%u] = %u ", i, list->cpuId[i]);
        if (n < 0) {
            JVQV_ERR_TRACE("%s is %d.", "ret", n);
            break;
        }
        if (used + static_cast<size_t>(n) > 63) {
            break;
        }
        std::memcpy(g_cpuIdText + used, item, static_cast<size_t>(n) + 1);
        used += static_cast<size_t>(n);
    }
    return g_cpuIdText;
}

bool JVQV_EnableCpuCodecCap(const CpuSelectSt *param, u32 cpuId, u32 isDec)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return false;
    }
    JVQV_LOG(JVQV_LOG_INFO, "cupId[%u], isDec[%u]", cpuId, isDec);
    return cpuId == JVQV_GetMasterCpuId();
}

u32 JVQV_CpuStCodecCreat(const CpuSelectSt *param, CpuIdArrMgr *list)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return JVQV_ERR;
    }
    if (list == nullptr) {
        JVQV_NULL_REPORT("cpuIdArrMgr");
        return JVQV_ERR;
    }
    list->cpuId[0] = JVQV_GetMasterCpuId();
    list->actualIndex = 1;
    return JVQV_OK;
}

u32 JVQV_CpuStCodecSelect(const CpuSelectSt *param)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return JVQV_INVALID_U32;
    }
    return JVQV_GetMasterCpuId();
}

u32 JVQV_CpuStCodecInfoRec(const CpuSelectSt *param)
{
    return JVQV_CpuStCodecSelect(param);
}

u32 JVQV_CpuStOutCpuSelect(const CpuSelectSt *param, u32 *outCpuId)
{
    if (param == nullptr) {
        JVQV_NULL_REPORT("curParam");
        return JVQV_ERR;
    }
    if (outCpuId == nullptr) {
        JVQV_NULL_REPORT("outCpuId");
        return JVQV_ERR;
    }
    *outCpuId = JVQV_GetMasterCpuId();
    return JVQV_OK;
}

u32 JVQV_GetViPortType(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p == nullptr ? JVQV_VI_PORT_TYPE_NONE : p->portType;
}

u32 JVQV_GetViPortByType(u32 portType)
{
    const VideoChipPortInfo *t = GetChipPortInfo();
    for (u32 i = 0; i < JVQV_VI_PORT_NUM; i++) {
        if (t->inPort[i].support && t->inPort[i].portType == portType) {
            return i;
        }
    }
    return JVQV_VI_PORT_NUM;
}

bool JVQV_GetViPortEdidCapa(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->edidCapa;
}

bool JVQV_IsSupportUvc(void)
{
    const VideoChipPortInfo *t = GetChipPortInfo();
    for (u32 i = 0; i < JVQV_VO_PORT_NUM; i++) {
        const u32 type = t->outPort[i].portType;
        if (t->outPort[i].support && (type == 6 || type == 7 || type == 8)) {
            return true;
        }
    }
    return false;
}

bool JVQV_IsSupportPcieVirtualIn(void)
{
    return JVQV_GetViPortByType(19) != JVQV_VI_PORT_NUM;
}

u32 JVQV_GetInnerCameraPtzCap(void)
{
    const u32 port = JVQV_GetViPortByType(0);
    return port == JVQV_VI_PORT_NUM ? 0 : GetChipPortInfo()->inPort[port].camCtrlPtzfCap;
}

bool IsInnerCamera(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->support && p->camCtrlType == 0;
}

bool IsExternalCamera(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->support && p->camCtrlType == 1;
}

bool IsPtzfPort(u32 port)
{
    const VideoInPortCfg *p = InPort(port);
    return p != nullptr && p->support && p->camCtrlPtzfCap == 0x11111;
}

bool IsPtzfInnerCamera(u32 port)
{
    return IsInnerCamera(port) && GetChipPortInfo()->inPort[port].camCtrlPtzfCap == 0x11111;
}

bool IsEptzInnerCamera(u32 port)
{
    return IsInnerCamera(port) && GetChipPortInfo()->inPort[port].camCtrlPtzfCap == 0x10111;
}

}  // extern "C"
