/*
 * Node operations and relays through the video link (os_vid_run_ctrl.h).
 * They run under the configuration lock of the pass, on the VIO task or on
 * the debug shell; the frame relays run on codec threads and touch no state.
 */
#include "os_vid_run_ctrl.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "os_vid_config.h"
#include "os_vid_debug.h"
#include "os_vid_internal.h"
#include "os_vid_node_table.h"
#include "os_vid_overlay.h"
#include "os_vid_vlink_bind.h"

namespace {

#define OSV_MSG_BG_READY 0x206du
#define OSV_TASK_VCTL 1u
#define OSV_TASK_VIO 3u

// The first entry of table whose type matches, or null.
template <typename E>
E *FindEntry(E *table, int count, u32 type)
{
    for (int i = 0; table != nullptr && i < count; i++) {
        if (table[i].nodeType == type) {
            return &table[i];
        }
    }
    return nullptr;
}

template <typename E>
E *FindPair(E *table, int count, u32 child, u32 parent)
{
    for (int i = 0; table != nullptr && i < count; i++) {
        if (table[i].childType == child && table[i].parentType == parent) {
            return &table[i];
        }
    }
    return nullptr;
}

// The entry of a node-operation map for a node type: the map's error traced
// as mapError and returned; 0 with *entry null when the map has none.
template <typename E, auto GetMap>
int FindNodeEntry(u32 nodeType, const char *mapError, E **entry)
{
    E *table = nullptr;
    int count = 0;
    const int ret = Call<GetMap>(&table, &count);
    if (ret != 0) {
        OSV_ERR_TRACE("%s", mapError);
        *entry = nullptr;
        return ret;
    }
    *entry = FindEntry(table, count, OsvNodeTypeToVlinkType(nodeType));
    return 0;
}

void NotifyMainControlIsBgReadyCb()
{
    JVQV_LOG(JVQV_LOG_INFO, "NotifyMainControlIsBgReadyCb enter");
    TagJvqvSmsg msg = {};
    msg.kind = 1;
    msg.routeWord = 1;
    msg.usMsgID = OSV_MSG_BG_READY;
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), OSV_TASK_VIO, JVQV_GetLocalCpuId(), OSV_TASK_VCTL, &msg) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "NotifyMainControlIsBgReadyCb JVQV_SendMsg fail!");
    }
}

void OSV_VLinkSshOut(const char *format, ...) __attribute__((format(printf, 1, 2)));
void OSV_VLinkSshOut(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    if (std::strlen(text) >= 2) {
        text[0] = ' ';
        text[1] = ' ';
    }
    char prefix[64];
    JVQV_GetLogTimeAndTid(prefix, sizeof(prefix));
    NuviVideoLogSshTracePrintf("[%s] %s\r\n", prefix, text);
}

void OSV_VLinkLogOut(const char *format, ...) __attribute__((format(printf, 1, 2)));
void OSV_VLinkLogOut(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char text[OSV_LOG_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n >= 0) {
        OSV_DebugLog("OSV_VLinkLogOut", static_cast<u32>(__LINE__), "%s", text);
    }
}

void OSV_VLinkDebugOut(u32 level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void OSV_VLinkDebugOut(u32 level, const char *format, ...)
{
    if (format == nullptr || level < JVQV_TRACE_ERROR || level > JVQV_TRACE_DEBUG) {
        return;
    }
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n >= 0) {
        JVQV_Trace(JVQV_GetVideoTracLevel(), level, "JVQV", "OSV_VLinkDebugOut", static_cast<u32>(__LINE__), "%s",
                   text);
    }
}

}  // namespace

extern "C" {

u32 VlinkCreateNode(u32 node, void *data)
{
    if (data == nullptr) {
        OSV_ERR_TRACE("data null!");
        return JVQV_ERR;
    }
    if (node >= OS_NODE_NUM) {
        OSV_ERR_TRACE("node[%u] oversize!", node);
        return JVQV_ERR;
    }
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp! node[%u]", node);
        return JVQV_ERR;
    }
    if (prop->bOpen == 1) {
        OSV_INFO_TRACE("%s already created.", prop->szName);
        OSV_DEBUG_LOG("%s already created.", prop->szName);
        return JVQV_OK;
    }
    tagNuviVideoCreateNodeFun *entry = nullptr;
    const int ret = FindNodeEntry<tagNuviVideoCreateNodeFun, &NuviVideoGetCreateNodeFuncMap>(prop->enNodeType, "createNodeMap error", &entry);
    if (ret != 0) {
        return static_cast<u32>(ret);
    }
    if (entry == nullptr || entry->func == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "node[%u]: found none CreatNodeFunc!", node);
        return JVQV_ERR;
    }
    u32 begin = OsvGetTimestampMs();
    if (entry->func(node, data) != 0) {
        JVQV_LOG(JVQV_LOG_WARNING, "CreateNodeFunc[%s] fail", prop->szName);
        return JVQV_ERR;
    }
    u32 end = OsvGetTimestampMs();
    prop->bOpen = 1;
    prop->openCnt++;
    OSV_INFO_TRACE("CreateNode [%s] success, openNum[%u] timestampMs[%u] diffTimeMs[%u]", prop->szName, prop->openCnt,
                   end, end - begin);
    OSV_DEBUG_LOG("CreateNode [%s] success, openNum[%u] timestampMs[%u] diffTimeMs[%u]", prop->szName, prop->openCnt,
                  end, end - begin);
    return JVQV_OK;
}

u32 VlinkDestroyNode(u32 node)
{
    if (node >= OS_NODE_NUM) {
        OSV_ERR_TRACE("Destroy node[%u] fail, input param is null!", node);
        return JVQV_ERR;
    }
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp! node[%u]", node);
        return JVQV_ERR;
    }
    if (prop->bOpen != 1) {
        OSV_INFO_TRACE("%s current not running!", prop->szName);
        return JVQV_OK;
    }
    tagNuviVideoDestroyNodeFun *entry = nullptr;
    const int ret = FindNodeEntry<tagNuviVideoDestroyNodeFun, &NuviVideoGetDestroyNodeFuncMap>(prop->enNodeType, "createNodeMap error", &entry);
    if (ret != 0) {
        return static_cast<u32>(ret);
    }
    if (entry == nullptr || entry->func == nullptr) {
        JVQV_LOG(JVQV_LOG_ERROR, "do not found destroy function node[%u] nodeType[%d]", node,
                 static_cast<int>(prop->enNodeType));
        return JVQV_ERR;
    }
    u32 begin = OsvGetTimestampMs();
    if (entry->func(node) != 0) {
        OSV_ERR_TRACE("DestroyNodeFunc nodeName[%s] fail", prop->szName);
        return JVQV_ERR;
    }
    u32 end = OsvGetTimestampMs();
    prop->bOpen = 0;
    prop->closeCnt++;
    OSV_INFO_TRACE("DestroyNode [%s] success, closeNum[%u] timestampMs[%u] diffTimeMs[%u]", prop->szName,
                   prop->closeCnt, end, end - begin);
    OSV_DEBUG_LOG("DestroyNode [%s] success, closeNum[%u] timestampMs[%u] diffTimeMs[%u]", prop->szName,
                  prop->closeCnt, end, end - begin);
    return JVQV_OK;
}

u32 VlinkUpdateNode(u32 node, void *data)
{
    if (data == nullptr) {
        OSV_ERR_TRACE("null data!");
        return JVQV_ERR;
    }
    if (node >= OS_NODE_NUM) {
        OSV_ERR_TRACE("node[%d] oversize!", static_cast<int>(node));
        return JVQV_ERR;
    }
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp! node[%u]", node);
        return JVQV_ERR;
    }
    if (prop->bOpen != 1) {
        OSV_ERR_TRACE("update node[%s] not opended!", prop->szName);
        return JVQV_ERR;
    }
    tagNuviVideoUpdateNodeFun *entry = nullptr;
    const int ret = FindNodeEntry<tagNuviVideoUpdateNodeFun, &NuviVideoGetUpdateNodeFuncMap>(prop->enNodeType, "updateNodeMap error", &entry);
    if (ret != 0) {
        return static_cast<u32>(ret);
    }
    if (entry == nullptr || entry->func == nullptr) {
        OSV_ERR_TRACE("node[%u]: found none UpdateNodeFunc! enNodeType[%d].", node, static_cast<int>(prop->enNodeType));
        return JVQV_ERR;
    }
    u32 begin = OsvGetTimestampMs();
    if (entry->func(node, data) != 0) {
        OSV_ERR_TRACE("UpdateNodeFunc [%s] failed!", prop->szName);
        return JVQV_ERR;
    }
    u32 end = OsvGetTimestampMs();
    prop->updateCnt++;
    OSV_INFO_TRACE("UpdateNode [%s] success, ulUpdateNum[%u], timestampMs[%u], diffTimeMs[%u].", prop->szName,
                   prop->updateCnt, end, end - begin);
    return JVQV_OK;
}

}  // extern "C"

namespace {

// A bind or an unbind of a child node under its parent: the texts of its
// traces and the counters of the two nodes that it counts up.
struct PairOp {
    const char *function;  // the name its debug-log lines carry
    const char *invalid;
    const char *nullParam;
    const char *start;
    const char *mapError;
    const char *failed;
    const char *done;
    u32 tagOS_S_NODE_PROP::*childCount;
    u32 tagOS_S_NODE_PROP::*parentCount;
};

template <typename Entry, auto GetMap>
u32 RunPairOp(u32 child, u32 parent, const PairOp &op)
{
    if (child >= OS_NODE_NUM || parent >= OS_NODE_NUM) {
        OSV_ERR_TRACE(op.invalid, child, parent);
        return JVQV_ERR;
    }
    tagOS_S_NODE_PROP *c = OsGetNodePropByIdx(child);
    tagOS_S_NODE_PROP *p = OsGetNodePropByIdx(parent);
    if (c == nullptr || p == nullptr) {
        OSV_ERR_TRACE("%s", op.nullParam);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE(op.start, child, c->enNodeType, parent, p->enNodeType);
    OSV_DebugLog(op.function, (u32)__LINE__, op.start, child, c->enNodeType, parent, p->enNodeType);
    Entry *table = nullptr;
    int count = 0;
    int ret = Call<GetMap>(&table, &count);
    if (ret != 0) {
        OSV_ERR_TRACE("%s", op.mapError);
        return static_cast<u32>(ret);
    }
    Entry *entry = FindPair(table, count, OsvNodeTypeToVlinkType(c->enNodeType), OsvNodeTypeToVlinkType(p->enNodeType));
    if (entry == nullptr || entry->func == nullptr) {
        return JVQV_ERR;
    }
    u32 begin = OsvGetTimestampMs();
    if (entry->func(child, parent) != 0) {
        OSV_ERR_TRACE(op.failed, c->szName, p->szName);
        return JVQV_ERR;
    }
    (c->*op.childCount)++;
    (p->*op.parentCount)++;
    OSV_DebugLog(op.function, (u32)__LINE__, op.done, c->szName, p->szName, c->*op.childCount, p->*op.parentCount,
                 OsvGetTimestampMs() - begin);
    return JVQV_OK;
}

}  // namespace

extern "C" {

u32 VlinkBindNode(u32 child, u32 parent)
{
    static const PairOp kBind = {
        "VlinkBindNode", "bind:invalid node! childNode = %u, parentNode = %u.", "bind:null parm!", "bind [%u](%u) --> [%u](%u)",
        "bindNodeMap error", "BindNodeFunc failed: [%s]-->[%s] fail",
        "BindNode [%s]-->[%s] success, child-parent bindNum[%u-%u], diffTimeMs[%u].", &tagOS_S_NODE_PROP::bindCnt,
        &tagOS_S_NODE_PROP::bindParentCnt };
    return RunPairOp<tagNuviVideoBindNodeFun, &NuviVideoGetBindNodeFuncMap>(child, parent, kBind);
}

u32 VlinkUnBindNode(u32 child, u32 parent)
{
    static const PairOp kUnbind = {
        "VlinkUnBindNode", "unbind:invalid node! childNode = %u, parentNode = %u.", "unbind:null param!", "unbind [%u](%u) --> [%u](%u)",
        "UnbindNodeMap error", "UnBindNodeFunc failed: [%s]-->[%s] fail",
        "UnBindNode [%s]-->[%s] success, child-parent unBindNum[%u-%u], diffTimeMs[%u].",
        &tagOS_S_NODE_PROP::unbindCnt, &tagOS_S_NODE_PROP::unbindParentCnt };
    return RunPairOp<tagNuviVideoUnBindNodeFun, &NuviVideoGetUnBindNodeFuncMap>(child, parent, kUnbind);
}

u32 OSV_DumpNode(u32 videoPort, u32 nodeType, void *buffer, u32 size)
{
    if (buffer == nullptr) {
        OSV_ERR_TRACE("input null!");
        return JVQV_ERR;
    }
    u32 type = OsvNodeTypeToVlinkType(nodeType);
    tagNuviVideoDumpNodeFun *table = nullptr;
    int count = 0;
    int ret = Call<&NuviVideoGetDumpNodeFuncMap>(&table, &count);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoGetDumpNodeFuncMap failed!");
        return static_cast<u32>(ret);
    }
    if (count == 0) {
        return JVQV_ERR;
    }
    tagNuviVideoDumpNodeFun *entry = FindEntry(table, count, type);
    if (entry == nullptr || entry->func == nullptr) {
        OSV_TRACE(JVQV_TRACE_DEBUG, "videoPort[%d]: found none OSV_DumpNode!", static_cast<int>(videoPort));
        return JVQV_ERR;
    }
    if (entry->func(videoPort, buffer, size) != 0) {
        OSV_ERR_TRACE("OSV_DumpNode videoPort[%d] fail", static_cast<int>(videoPort));
        OSV_DEBUG_LOG("OSV_DumpNode videoPort[%d] fail", static_cast<int>(videoPort));
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("OSV_DumpNode videoPort[%d] success", static_cast<int>(videoPort));
    return JVQV_OK;
}

u32 VlinkGetNodeEncNodeFormat(u32 node, u32 nodeType, u32 voPort, u32 *format)
{
    const tagOS_S_PORT_ENTRY *voTab = OsGetVoTableByPort(voPort);
    if (voTab == nullptr || format == nullptr) {
        OSV_ERR_TRACE("null format or voTab! node=%d, voPort=%d", static_cast<int>(node), static_cast<int>(voPort));
        return JVQV_ERR;
    }
    if (nodeType != OS_E_NODE_UVC) {
        *format = voTab->fmt;
        return JVQV_OK;
    }
    const tagOS_S_VO_PARAM *vo = PortConfig::Instance().GetVoNewParamByPort(voPort);
    if (vo == nullptr) {
        OSV_ERR_TRACE("null voNewParam! node=%d, voPort=%d", static_cast<int>(node), static_cast<int>(voPort));
        return JVQV_ERR;
    }
    if (vo->ulFormat == 3 || vo->ulFormat == 4) {
        *format = vo->ulFormat;
        u32 viPort = vo->aSubImg[0].viPort;
        const tagOS_S_PORT_ENTRY *viTab = OsGetViTableByPort(viPort);
        if (viTab == nullptr) {
            OSV_ERR_TRACE("null viTab! ViPort[%d], ulVo[%d] use vo tab format", static_cast<int>(viPort),
                          static_cast<int>(voPort));
        } else if (viTab->fmt == 3) {
            OSV_INFO_TRACE("ViPort[%d] only sypport 420 UVC node[%d]: voPort[%d], vo.ulFormat[%d]",
                           static_cast<int>(viPort), static_cast<int>(node), static_cast<int>(voPort),
                           static_cast<int>(vo->ulFormat));
            *format = 3;
        }
    } else {
        OSV_ERR_TRACE("UVC node[%d]: voPort[%d], invalid vo.ulFormat[%d]! use vo tab format", static_cast<int>(node),
                      static_cast<int>(voPort), static_cast<int>(vo->ulFormat));
        *format = voTab->fmt;
    }
    OSV_DEBUG_LOG("UVC finanl: node=%d, voPort=%d, type=%d, vo.ulFormat=%d, format=%d", static_cast<int>(node),
                  static_cast<int>(voPort), static_cast<int>(nodeType), static_cast<int>(vo->ulFormat),
                  static_cast<int>(*format));
    return JVQV_OK;
}

u32 VlinkChangeCameraStatus(u32 viPort, u32 enableOpen)
{
    int ret = Call<&NuviVideoReplaceViPort>(viPort, enableOpen != 0 ? 0u : 18u);
    if (ret != 0) {
        OSV_ERR_TRACE("VlinkChangeCameraStatus failed! viPort[%u], enableOpen [%u]", viPort, enableOpen);
    }
    return static_cast<u32>(ret);
}

u32 VlinkSetDecAntiJitterSwitch(u32 decPort, u32 status)
{
    int ret = Call<&NuviVideoSetDecAntiJitterStatus>(decPort, status);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoSetDecAntiJitterStatus failed!");
    }
    return static_cast<u32>(ret);
}

u32 VlinkReportEncError(u32 encPort, i32 error)
{
    u32 node = 0;
    if (OsvGetNodeIdxByVo(encPort, &node) != JVQV_OK) {
        OSV_ERR_TRACE("GetNodeIdxByVo failed! encPort[%u].", encPort);
        return JVQV_ERR;
    }
    int ret = Call<&NuviVideoReportEncError>(node, error);
    if (ret != 0) {
        OSV_ERR_TRACE("OSV_ReportEncError failed! encPort[%u]", encPort);
    }
    return static_cast<u32>(ret);
}

u32 VlinkReleaseEncFrame(void *frame)
{
    if (frame == nullptr) {
        OSV_ERR_TRACE("data null!");
        return JVQV_ERR;
    }
    int ret = Call<&NuviVideoReleaseVEncFrame>(frame);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoReleaseVEncFrame failed!");
    }
    return static_cast<u32>(ret);
}

u32 VlinkReceiveDecFrame(u32 decNode, u32 imgNo, void *frame)
{
    if (frame == nullptr) {
        OSV_ERR_TRACE("data null!");
        return JVQV_ERR;
    }
    return static_cast<u32>(Call<&NuviVideoReceiveVDecFrame>(decNode - OSV_DEC_NODE_FIRST, imgNo, frame));
}

u32 VlinkDebugSetTraceLevel(u8 level)
{
    int ret = Call<&NuviVideoSetTraceLevel>(level);
    if (ret != 0) {
        OSV_ERR_TRACE("NuviVideoSetTraceLevel failed!");
    }
    return static_cast<u32>(ret);
}

u32 VideoVlinkInit(void)
{
    std::function<void()> ready = NotifyMainControlIsBgReadyCb;
    int ret = Call<&NuviVideoVlinkInit>(0u, 0u, ready);
    if (ret == 0) {
        OSV_DEBUG_LOG("VLink_Init Success!");
    } else {
        OSV_ERR_TRACE("VLink_Init failed! ret[%d]", ret);
    }
    return static_cast<u32>(ret);
}

void VlinkRegisterOSVLinkTraceCallBack(void)
{
    const struct {
        TagNuviVideoLogType kind;
        void *fn;
        const char *failure;
    } outs[] = {
        {NUVI_VIDEO_LOG_TYPE_0, reinterpret_cast<void *>(&OSV_VLinkSshOut), "NuviVideoRegisterTraceCallBack[trace] failed!"},
        {NUVI_VIDEO_LOG_TYPE_1, reinterpret_cast<void *>(&OSV_VLinkLogOut), "NuviVideoRegisterTraceCallBack[log] failed!"},
        {NUVI_VIDEO_LOG_TYPE_2, reinterpret_cast<void *>(&OSV_VLinkDebugOut), "NuviVideoRegisterTraceCallBack[debug] failed!"},
    };
    for (const auto &out : outs) {
        if (Call<&NuviVideoRegisterTraceCallBack>(out.kind, out.fn) != 0) {
            OSV_ERR_TRACE("%s", out.failure);
        }
    }
}

}  // extern "C"
