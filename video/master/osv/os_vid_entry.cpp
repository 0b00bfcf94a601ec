/*
 * The OS_ entries through which the input/output control reaches the video
 * OS layer, and their forwarding of requests for the slave CPU as MSC
 * messages to the slave's tasks VLKS and VLKSCFG.
 */
#include "os_vid_entry.h"

#include <atomic>
#include <cstring>

#include "os_vid_api.h"
#include "os_vid_config_pass.h"
#include "os_vid_debug.h"
#include "os_vid_internal.h"
#include "os_vid_node_table.h"
#include "os_vid_overlay.h"
#include "os_vid_param.h"
#include "os_vid_present_param.h"
#include "os_vid_run_ctrl.h"
#include "os_vid_vlink_bind.h"

namespace {

#define OSV_TASK_VIO 3u
#define OSV_TASK_VLKSCFG 144u
#define OSV_BUF_TYPE_OVERLAY 21u
#define OSV_OVERLAY_HEAD_LEN 40u
#define OSV_MSG_OVERLAY 0xa008u
#define OSV_MSG_VI_CONFIG 0xa001u
#define OSV_MSG_VO_CONFIG 0xa002u
#define OSV_BUF_TYPE_PORT 15u
#define OSV_CPU_NUM 8u
#define OSV_EXT_VIRTUAL_VI_FIRST 88u
#define OSV_EXT_VIRTUAL_VI_LAST 98u
#define OSV_WINDOW_VO_MAX 64u

#define OSV_MSG_ENABLE_CONFIG 0xa003u
#define OSV_INLINE_MSG_LEN 24u

std::atomic<u32> g_viSendCnt{0};
std::atomic<u16> g_enableCnt{0};
std::atomic<u32> g_enableFailCnt{0};
std::atomic<u32> g_voSendCnt{0};

// Counts one send, skipping the all-ones value.
void CountSend(std::atomic<u32> &counter)
{
    u32 next = counter.load() + 1;
    counter.store(next == 0xFFFFFFFFu ? 0 : next);
}


// Algorithm of the port records: a zeroed type-15 buffer with the whole
// record, sent to the slave's configuration task with the port as sub id.
u32 PortConfig2Slave(u16 msgId, u32 port, const void *rec, u32 len)
{
    bool vi = msgId == OSV_MSG_VI_CONFIG;
    void *buf = OsvFilledBuffer(OSV_BUF_TYPE_PORT, rec, len);
    if (buf == nullptr) {
        if (vi) {
            OSV_ERR_TRACE("null viParam! viPort[%d].", static_cast<int>(port));
        } else {
            OSV_ERR_TRACE("get buffer failed!");
        }
        return JVQV_ERR;
    }
    TagJvqvSmsg msg = {};
    msg.kind = 1;
    msg.routeWord = OSV_BUF_TYPE_PORT;
    msg.usMsgID = msgId;
    msg.usSubMsgID = static_cast<u16>(port);
    msg.ulParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(buf));
    msg.ulParam2 = len;
    CountSend(vi ? g_viSendCnt : g_voSendCnt);
    u32 slave = NuviVideoGetSlaveCpuId();
    if (vi) {
        OSV_INFO_TRACE("MSC msg begin, viPort[%d], usMsgID[0x%x], localCpuId[0x%x] slaveCpuId[0x%x].",
                       static_cast<int>(port), msgId, JVQV_GetLocalCpuId(), slave);
    } else {
        OSV_INFO_TRACE("MSC msg begin, voPort[%u], usMsgID[0x%x], slaveCpuId[0x%x].", port, msgId, slave);
    }
    u32 ret = OsvSendToSlave(OSV_TASK_VLKSCFG, &msg);
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer(buf, len, OSV_BUF_TYPE_PORT);
        if (vi) {
            OSV_ERR_TRACE("MSC msg failed! set slave vi config: viPort[%d], usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].",
                          static_cast<int>(port), msgId, slave, ret);
        } else {
            OSV_ERR_TRACE("MSC msg failed! set slave vo config: voPort[%u], usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].",
                          port, msgId, slave, ret);
        }
        return ret;
    }
    OSV_INFO_TRACE("MSC msg ok. %s[%u], usMsgID[0x%x].", vi ? "viPort" : "voPort", port, msgId);
    return JVQV_OK;
}

}  // namespace

extern "C" {

void *OsvFilledBuffer(u32 type, const void *record, u32 len)
{
    void *buf = JVQV_GetBuffer(type, len);
    if (buf == nullptr) {
        return nullptr;
    }
    // A queue buffer is zeroed whole; any other holds just len bytes.
    const JvqvQueueTbl *queues = JVQV_GetQueueTblPtr();
    u32 heap = queues != nullptr && queues[type].needInit != 0 ? JVQV_GetHeapSizeByBuffType(type) : 0;
    std::memset(buf, 0, heap > len ? heap : len);
    std::memcpy(buf, record, len);
    return buf;
}

u32 OsvSendToSlave(u32 task, TagJvqvSmsg *msg)
{
    return JVQV_SendMsg(JVQV_GetLocalCpuId(), OSV_TASK_VIO, NuviVideoGetSlaveCpuId(), task, msg);
}

u32 OsvEnableConfig2Slave(void)
{
    u16 cnt = static_cast<u16>(g_enableCnt.fetch_add(1) + 1);
    TagJvqvSmsg msg = {};
    msg.kind = 0;
    msg.routeWord = OSV_INLINE_MSG_LEN;
    msg.usMsgID = OSV_MSG_ENABLE_CONFIG;
    msg.usSubMsgID = cnt;
    u32 slave = NuviVideoGetSlaveCpuId();
    OSV_INFO_TRACE("MSC msg begin, usMsgID[0x%x], slaveCpuId[0x%x], enable Cnt[%u].", OSV_MSG_ENABLE_CONFIG, slave,
                   static_cast<u32>(cnt));
    u32 ret = OsvSendToSlave(OSV_TASK_VLKSCFG, &msg);
    if (ret != JVQV_OK) {
        u32 failed = g_enableFailCnt.fetch_add(1) + 1;
        OSV_ERR_TRACE("MSC msg failed! usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].", OSV_MSG_ENABLE_CONFIG, slave, ret);
        OSV_ERR_TRACE("MSC msg failed! enable slave config:ret[0x%x]. ConfigCnt[%u]. failedCnt[%u].", ret,
                      static_cast<u32>(cnt), failed);
        return ret;
    }
    OSV_INFO_TRACE("MSC msg ok. ConfigCnt[%u], usMsgID[0x%x]. failedCnt[%u].", static_cast<u32>(cnt),
                   OSV_MSG_ENABLE_CONFIG, g_enableFailCnt.load());
    OSV_DEBUG_LOG("MSC msg ok. ConfigCnt[%u], usMsgID[0x%x]. failedCnt[%u].", static_cast<u32>(cnt),
                  OSV_MSG_ENABLE_CONFIG, g_enableFailCnt.load());
    return JVQV_OK;
}

u32 OsvGetEnableConfigFailCnt(void)
{
    return g_enableFailCnt.load();
}

u32 OS_EnableConfig(void)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("request slave to enable ViVo config begin.");
    u32 slave = OsvEnableConfig2Slave();
    OSV_INFO_TRACE("request slave to enable ViVo config end, ret[%d].", static_cast<int>(slave));
    if (slave != JVQV_OK) {
        OSV_ERR_TRACE("request slave to enable ViVo config failed!");
    }
    OSV_INFO_TRACE("enable master ViVo config begin.");
    u32 ret = OS_EnableViVoConfig();
    OSV_INFO_TRACE("enable master ViVo config end, ret[%d].", static_cast<int>(ret));
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("enable master ViVo config failed!");
    }
    return ret;
}

u32 OsvGetViConfigSendCnt(void)
{
    return g_viSendCnt.load();
}

u32 OsvGetVoConfigSendCnt(void)
{
    return g_voSendCnt.load();
}

void OsvSetConfigSendCnt(u32 vi, u32 vo)
{
    g_viSendCnt.store(vi);
    g_voSendCnt.store(vo);
}

u32 OS_SetViConfig(u32 viPort, tagOS_S_VI_PARAM *rec)
{
    if (viPort >= OS_VI_PORT_NUM || rec == nullptr) {
        OSV_ERR_TRACE("invalid Vi[%u] or null param.", viPort);
        return JVQV_ERR;
    }
    if (viPort >= OSV_EXT_VIRTUAL_VI_FIRST && viPort <= OSV_EXT_VIRTUAL_VI_LAST) {
        OSV_ERR_TRACE("extern virtual vi port[%u], cat't be configed!", viPort);
        return JVQV_ERR;
    }
    if (rec->ulCpuId >= OSV_CPU_NUM) {
        OSV_ERR_TRACE("invalid ulCpuId[%u]! ViPort[%u].", rec->ulCpuId, viPort);
        return JVQV_ERR;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("Vi[%u].ImgNo = [%u], ViPort[%u], CpuId[%u]", viPort, rec->ImgNo, rec->ctrlPort, rec->ulCpuId);
    if (rec->ulCpuId == NuviVideoGetCpuInfo().slaveCpuId) {
        return PortConfig2Slave(OSV_MSG_VI_CONFIG, viPort, rec, sizeof(*rec));
    }
    return OsSetViConfigImpl(viPort, rec);
}

u32 OS_SetVoConfig(u32 voPort, tagOS_S_VO_PARAM *rec)
{
    if (voPort >= OS_VO_PORT_NUM || rec == nullptr) {
        OSV_ERR_TRACE("invalid Vo[%u] or null param.", voPort);
        return JVQV_ERR;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("Vo[%u]: VoPort[%u] cpuId[%u] Enable[%u] ImgNo[%u] SubNum[%u] ViPort[%u] SrcImg[%u] cpuId[%u] "
                   "ColorSpace[%u].",
                   voPort, rec->voPort, rec->ulCpuId, rec->bEnable, rec->ImgNo, rec->ulSubPicNum,
                   rec->aSubImg[0].viPort, rec->aSubImg[0].SrcImg, rec->ulCpuId,
                   static_cast<u32>(rec->aSubImg[0].colorSpace));
    if (rec->ulCpuId == NuviVideoGetCpuInfo().slaveCpuId) {
        return PortConfig2Slave(OSV_MSG_VO_CONFIG, voPort, rec, sizeof(*rec));
    }
    return OsSetVoConfigImpl(voPort, rec);
}

u32 OS_SetOutputDisplayMode(u32 mode, u32 frame)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("SetOutputDisplayMode start. display Mode[%d], frame[%d].", static_cast<int>(mode),
                   static_cast<int>(frame));
    u32 ret = OSV_SetOutputDisplayMode(mode, frame);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("enable master ViVo config failed! display Mode[%d], frame[%d].", static_cast<int>(mode),
                      static_cast<int>(frame));
    }
    OSV_INFO_TRACE("SetOutputDisplayMode end, ret[%d], display Mode[%d], frame[%d].", static_cast<int>(ret),
                   static_cast<int>(mode), static_cast<int>(frame));
    return ret;
}

u32 OS_ReportEncError(u32 encPort, i32 error)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    return VlinkReportEncError(encPort, error);
}

u32 OS_ChangeCameraStatus(u32 viPort, u32 enable)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_ERR_TRACE("OSV init not ok!");
        return JVQV_ERR;
    }
    return VlinkChangeCameraStatus(viPort, enable);
}

u32 OsvVoNotifyWindowDestroyed(u32 voPort, u64 winHandle)
{
    if (voPort > OSV_WINDOW_VO_MAX || winHandle == 0) {
        OSV_ERR_TRACE("winHandle is nullptr or invalid voPort[%u].", voPort);
        return JVQV_ERR;
    }
    u32 node = 0;
    // An output without a node has no window to stop; node 0 is a camera.
    if (OsvGetNodeIdxByVo(voPort, &node) != JVQV_OK) {
        OSV_ERR_TRACE("winHandle is nullptr or invalid voPort[%u].", voPort);
        return JVQV_ERR;
    }
    if (Call<&NuviVideoVlinkVoStopRender>(node, static_cast<unsigned long>(winHandle)) != 0) {
        OSV_ERR_TRACE("NuviVideoVlinkVoStopRender failed. voPort=%u", voPort);
    }
    return JVQV_OK;
}

u32 OS_GetEptzAbsParam(u32, void *)
{
    OSV_ERR_TRACE("not functionable");
    return JVQV_ERR;
}

u32 OS_GetCurrentCamera(void)
{
    return JVQV_OK;
}

u32 OS_NotifyPrivacyCoverReady(void)
{
    return JVQV_OK;
}

u32 OsvOverlayConfig2Slave(const void *overlay)
{
    if (overlay == nullptr) {
        OSV_ERR_TRACE("overlayParam is null");
        return JVQV_ERR;
    }
    u32 head[10];
    std::memcpy(head, overlay, sizeof(head));
    u32 dataLen = head[9];
    if (OSV_OVERLAY_HEAD_LEN + dataLen < OSV_OVERLAY_HEAD_LEN) {
        OSV_ERR_TRACE("JVQV_GET_BUFFER error!");
        return JVQV_ERR;
    }
    u32 len = OSV_OVERLAY_HEAD_LEN + dataLen;
    void *buf = OsvFilledBuffer(OSV_BUF_TYPE_OVERLAY, overlay, len);
    if (buf == nullptr) {
        OSV_ERR_TRACE("JVQV_GET_BUFFER error!");
        return JVQV_ERR;
    }
    OsvOverlayParam *entry = OsvGetOverlayParamByIdx(0);
    std::memcpy(entry, overlay, 9 * sizeof(u32));
    VlinkAddOverlayCfgCnt();
    OSV_UpdateOverlayCfgTime();
    TagJvqvSmsg msg = {};
    msg.kind = 1;
    msg.routeWord = OSV_BUF_TYPE_OVERLAY;
    msg.usMsgID = OSV_MSG_OVERLAY;
    msg.usSubMsgID = 0;
    msg.ulParam1 = static_cast<u64>(reinterpret_cast<uintptr_t>(buf));
    msg.ulParam2 = len;
    u32 ret = OsvSendToSlave(OSV_TASK_VLKSCFG, &msg);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("MSC msg failed! inEngNo[%u], usMsgID[%u], slaveCpuId[%u], ret[%d]", 0u, OSV_MSG_OVERLAY,
                      NuviVideoGetSlaveCpuId(), static_cast<int>(ret));
        (void)JVQV_ReturnBuffer(buf, len, OSV_BUF_TYPE_OVERLAY);
    }
    return ret;
}

u32 OsvSetOverlayConfig(u32 inEngNo, void *overlay)
{
    if (inEngNo != 0) {
        OSV_ERR_TRACE("no need to send config param to subSystem, inEngNo[%u]", inEngNo);
        return JVQV_ERR;
    }
    return OsvOverlayConfig2Slave(overlay);
}

}  // extern "C"
