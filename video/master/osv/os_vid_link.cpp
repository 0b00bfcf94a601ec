/*
 * Links between nodes, node deletion and image capture (os_vid_graph.h).
 * A link from parent P to child C under sub-image i is a parent entry
 * {P, i} in C's record and a child entry {C, i} in P's; only the parent
 * side binds in the video link. Runs under the configuration lock.
 */
#include <atomic>
#include <cstring>
#include <mutex>

#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_config_pass.h"
#include "os_vid_debug.h"
#include "os_vid_graph.h"
#include "os_vid_internal.h"
#include "os_vid_overlay.h"
#include "os_vid_run_ctrl.h"
#include "os_vid_vlink_bind.h"

namespace {

#define OSV_NODE_TYPE_MAX 24u
#define OSV_SUB_IDX_MAX 39u
#define OSV_SRC_IMG_RESET 999u
#define OSV_SNAPSHOT_MAX 200u
#define OSV_CAPTURE_KIND 2u

std::atomic<u32> g_capOk{0};
std::atomic<u32> g_capFail{0};
std::atomic<u32> g_capLastMs{0};

void ClearLink(tagOS_S_NODE_LINK &l)
{
    l = {OS_NODE_NONE, 0, 0};
}

// Both records, or 1 with the bind check's trace.
u32 CheckPair(u32 child, u32 parent, const char *what)
{
    const tagOS_S_NODE_PROP *c = OsGetNodePropByIdx(child);
    if (c == nullptr) {
        OSV_ERR_TRACE("%s:null childNodeProp parm!", what);
        return JVQV_ERR;
    }
    const tagOS_S_NODE_PROP *p = OsGetNodePropByIdx(parent);
    if (p == nullptr) {
        OSV_ERR_TRACE("%s:null parentNodeProp parm!", what);
        return JVQV_ERR;
    }
    if (c->enNodeType > OSV_NODE_TYPE_MAX || p->enNodeType > OSV_NODE_TYPE_MAX) {
        OSV_ERR_TRACE("Error Type[%d]", static_cast<int>(c->enNodeType > OSV_NODE_TYPE_MAX ? c->enNodeType
                                                                                          : p->enNodeType));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

tagOS_S_NODE_LINK *FindLink(tagOS_S_NODE_LINK *links, u32 node, u32 subIdx, bool anySub)
{
    for (u32 i = 0; i < OS_NODE_LINK_MAX; i++) {
        if (links[i].valid != 0 && links[i].node == node && (anySub || links[i].subImg == subIdx)) {
            return &links[i];
        }
    }
    return nullptr;
}

tagOS_S_NODE_LINK *FreeLink(tagOS_S_NODE_LINK *links)
{
    for (u32 i = 0; i < OS_NODE_LINK_MAX; i++) {
        if (links[i].valid == 0) {
            return &links[i];
        }
    }
    return nullptr;
}

// The records of node and other after the bounds check of a link entry;
// false, traced with badFormat (node, other, subIdx), when either fails.
bool Ends(u32 node, u32 other, u32 subIdx, const char *badFormat, tagOS_S_NODE_PROP **n, tagOS_S_NODE_PROP **o)
{
    if (node >= OS_NODE_NUM || other >= OS_NODE_NUM || subIdx > OSV_SUB_IDX_MAX) {
        OSV_ERR_TRACE(badFormat, node, other, subIdx);
        return false;
    }
    *n = OsGetNodePropByIdx(node);
    *o = OsGetNodePropByIdx(other);
    if (*n == nullptr || *o == nullptr) {
        OSV_ERR_TRACE("OsGetNodePropByIdx failed!");
        return false;
    }
    return true;
}

void ResetPicInfo(tagOS_S_NODE_PIC_INFO &i)
{
    i.width = 0;
    i.height = 0;
    i.dstLeft = 0;
    i.dstTop = 0;
    i.dstRight = 0;
    i.dstBottom = 0;
    i.reserved0 = OSV_SRC_IMG_RESET;
    i.srcImg = OSV_SRC_IMG_RESET;
    i.voPort = OS_VO_PORT_NUM;
    i.layerStack = 0xFFFFFFFFu;
}

// Deletes node when it is open and has no link on the given side.
void DelFree(u32 node, u32 direction)
{
    bool vo = direction == OSV_LINK_PARENT;
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        if (vo) {
            OSV_ERR_TRACE("null nodeProp!], nodeIdx[%u].", node);
        } else {
            OSV_ERR_TRACE("null nodeProp! node[%d].", static_cast<int>(node));
        }
        return;
    }
    if (prop->bOpen == 0) {
        return;
    }
    u32 nodes[OS_NODE_LINK_MAX];
    u32 subs[OS_NODE_LINK_MAX];
    u32 count = 0;
    if (OsvQueryLinkNode(node, direction, nodes, subs, &count) != JVQV_OK) {
        OSV_ERR_TRACE("QueryLinkNode [%s] parent failed!", prop->szName);
        return;
    }
    OSV_INFO_TRACE(vo ? "node[%s]: parentNum[%u]." : "node[%s]: childNum[%u].", prop->szName, count);
    if (count > 0) {
        OSV_INFO_TRACE(vo ? "normal, parentNum[%u]." : "normal, childNum[%u].", count);
        return;
    }
    u32 ret = VideoVlinkDirectDelNode(node);
    if (vo) {
        OSV_INFO_TRACE("DirectDelNode end: nodeIdx[%u], szName[%s], ret[%d].", node, prop->szName,
                       static_cast<int>(ret));
    }
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE(vo ? "DirectDelNode failed! nodeIdx[%u], szName[%s]." : "DirectDelNode failed! node[%u], "
                                                                               "szName[%s].",
                      node, prop->szName);
    }
}

}  // namespace

extern "C" {

u32 NuviVideoBindNode(u32 child, u32 parent)
{
    if (CheckPair(child, parent, "bind") != JVQV_OK) {
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("chilNode=%d parentNode=%d", static_cast<int>(child), static_cast<int>(parent));
    u32 ret = VlinkBindNode(child, parent);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("VlinkBindNode failed! childNode[%d], parentNode[%d].", static_cast<int>(child),
                      static_cast<int>(parent));
    }
    return ret;
}

u32 NuviVideoUnBindNode(u32 child, u32 parent)
{
    if (CheckPair(child, parent, "bind") != JVQV_OK) {
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("chilNode=%d parentNode=%d", static_cast<int>(child), static_cast<int>(parent));
    u32 ret = VlinkUnBindNode(child, parent);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("VlinkUnBindNode failed! childNode[%u], parentNode[%u].", child, parent);
    }
    return ret;
}

u32 OsvAddParent(u32 node, u32 parent, u32 subIdx)
{
    tagOS_S_NODE_PROP *n = nullptr;
    tagOS_S_NODE_PROP *p = nullptr;
    if (!Ends(node, parent, subIdx, "Param ERR node[%u] parent[%u] subIdx[%u]", &n, &p)) {
        return JVQV_ERR;
    }
    if (FindLink(n->parents, parent, subIdx, true) != nullptr) {
        return JVQV_OK;
    }
    tagOS_S_NODE_LINK *slot = FreeLink(n->parents);
    if (slot == nullptr) {
        OSV_ERR_TRACE("[%s] no find  Parent [%s]", n->szName, p->szName);
        return JVQV_ERR;
    }
    if (NuviVideoBindNode(node, parent) != JVQV_OK) {
        OSV_ERR_TRACE("BindNode failed! node[%u] parent[%u] subIdx[%u]", node, parent, subIdx);
        return JVQV_ERR;
    }
    *slot = {parent, subIdx, 1};
    n->bLink = 1;
    OSV_INFO_TRACE("[%s] <-- [%s] [%u <-- %u]", n->szName, p->szName, node, parent);
    n->parentNum++;
    return JVQV_OK;
}

u32 OsvAddChild(u32 node, u32 child, u32 subIdx)
{
    tagOS_S_NODE_PROP *n = nullptr;
    tagOS_S_NODE_PROP *c = nullptr;
    if (!Ends(node, child, subIdx, "Param ERR node[%u] child[%u] subIdx[%u]", &n, &c)) {
        return JVQV_ERR;
    }
    if (FindLink(n->children, child, subIdx, true) != nullptr) {
        return JVQV_OK;
    }
    tagOS_S_NODE_LINK *slot = FreeLink(n->children);
    if (slot == nullptr) {
        OSV_ERR_TRACE("[%s] no find  child [%s]", n->szName, c->szName);
        return JVQV_ERR;
    }
    *slot = {child, subIdx, 1};
    OSV_DEBUG_LOG("[%s] -> [%s] [%u -> %u].", n->szName, c->szName, node, child);
    n->bLink = 1;
    n->childNum++;
    return JVQV_OK;
}

u32 OsvDelParent(u32 node, u32 parent, u32 subIdx)
{
    tagOS_S_NODE_PROP *n = nullptr;
    tagOS_S_NODE_PROP *p = nullptr;
    if (!Ends(node, parent, subIdx, "Param err node[%u] parent[%u] subIdx[%u]", &n, &p)) {
        return JVQV_ERR;
    }
    tagOS_S_NODE_LINK *link = FindLink(n->parents, parent, subIdx, false);
    if (link == nullptr) {
        OSV_ERR_TRACE("[%s] no find  Parent [%s]", n->szName, p->szName);
        return JVQV_OK;
    }
    OSV_DEBUG_LOG("UnBind [%s] -x-> [%s] [%u -x-> %u] begin", p->szName, n->szName, parent, node);
    if (NuviVideoUnBindNode(node, parent) != JVQV_OK) {
        OSV_ERR_TRACE("UnBindNode failed! node[%u] parent[%u] subIdx[%u]", node, parent, subIdx);
        return JVQV_ERR;
    }
    OSV_DEBUG_LOG("UnBind [%s] -x-> [%s] [%u -x-> %u] end", p->szName, n->szName, parent, node);
    OSV_INFO_TRACE("[%s][%u] DelParent [%s][%u]", n->szName, node, p->szName, parent);
    ClearLink(*link);
    if (n->parentNum > 0) {
        n->parentNum--;
    }
    return JVQV_OK;
}

u32 OsvDelChild(u32 node, u32 child, u32 subIdx)
{
    tagOS_S_NODE_PROP *n = nullptr;
    tagOS_S_NODE_PROP *c = nullptr;
    if (!Ends(node, child, subIdx, "Param err node[%u] child[%u] subIdx[%u]", &n, &c)) {
        return JVQV_ERR;
    }
    tagOS_S_NODE_LINK *link = FindLink(n->children, child, subIdx, false);
    if (link == nullptr) {
        OSV_ERR_TRACE("[%s] no find  child [%s]", n->szName, c->szName);
        return JVQV_OK;
    }
    OSV_INFO_TRACE("node[%u].subIdx[%u]: child[%u] bOpen[%u].", node, subIdx, child, c->bOpen);
    ClearLink(*link);
    if (n->childNum > 0) {
        n->childNum--;
    }
    return JVQV_OK;
}

u32 OsvLinkCombNode(u32 parent, u32 child, u32 subIdx)
{
    if (OsvAddParent(child, parent, subIdx) != JVQV_OK || OsvAddChild(parent, child, subIdx) != JVQV_OK) {
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 OsvDelCombLink(u32 parent, u32 child, u32 subIdx)
{
    if (OsvDelParent(child, parent, subIdx) != JVQV_OK || OsvDelChild(parent, child, subIdx) != JVQV_OK) {
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 OsvQueryLinkNode(u32 node, u32 direction, u32 *nodes, u32 *subIdx, u32 *count)
{
    if (node >= OS_NODE_NUM || direction > OSV_LINK_CHILD || nodes == nullptr || subIdx == nullptr ||
        count == nullptr) {
        OSV_ERR_TRACE("Param ERR");
        return JVQV_ERR;
    }
    const tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("OsGetNodePropByIdx failed!");
        return JVQV_ERR;
    }
    const tagOS_S_NODE_LINK *links = direction == OSV_LINK_PARENT ? prop->parents : prop->children;
    u32 n = 0;
    for (u32 i = 0; i < OS_NODE_LINK_MAX; i++) {
        if (links[i].valid != 0) {
            nodes[n] = links[i].node;
            subIdx[n] = links[i].subImg;
            n++;
        }
    }
    *count = n;
    return JVQV_OK;
}

u32 VideoVlinkLinkSingleLineVi2Vo(u32 viPort, u32 voPort, u32 voNode, u32 subIdx)
{
    OSV_INFO_TRACE("termType[%u], VI[%u], voPort[%u]: subIdx[%u].", OsvGetTermType(), viPort, voPort, subIdx);
    if (subIdx == OS_NODE_LINK_MAX) {
        OSV_ERR_TRACE("invalid subIdx[%u]!", subIdx);
        return JVQV_ERR;
    }
    u32 viNode = 0;
    if (OsvGetNodeIdxByVi(viPort, &viNode) != JVQV_OK) {
        OSV_ERR_TRACE("GetNodeIdxByVi[%u] failed!", viPort);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("viNode[%u], viPort[%u].", viNode, viPort);
    OSV_INFO_TRACE("comb vi[%u], vo[%u].", viNode, voNode);
    u32 ret = OsvLinkCombNode(viNode, voNode, subIdx);
    OSV_INFO_TRACE("LinkVINode2VONode return ret = %d.", static_cast<int>(ret));
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("Link failed! VI[%u], voPort[%u], subIdx[%u].", viPort, voPort, subIdx);
    }
    return ret;
}

u32 VideoVlinkDirectDelNode(u32 node)
{
    OSV_INFO_TRACE("DirectDelNode node[%u] begin.", node);
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp! node[%d]", static_cast<int>(node));
        return JVQV_ERR;
    }
    if (prop->enNodeType > OSV_NODE_TYPE_MAX) {
        OSV_ERR_TRACE("Error Type[%d]", static_cast<int>(prop->enNodeType));
        return JVQV_ERR;
    }
    if (VlinkDestroyNode(node) != JVQV_OK) {
        OSV_ERR_TRACE("OSV DestroyNode node[%u], name[%s] failed!", node, prop->szName);
        return JVQV_ERR;
    }
    prop->bOpen = 0;
    prop->bLink = 0;
    prop->parentNum = 0;
    prop->childNum = 0;
    for (u32 i = 0; i < OS_NODE_LINK_MAX; i++) {
        ClearLink(prop->parents[i]);
        ClearLink(prop->children[i]);
    }
    ResetPicInfo(prop->inInfo);
    ResetPicInfo(prop->outInfo);
    std::memset(prop->reserved, 0, sizeof(prop->reserved));
    OSV_INFO_TRACE("DirectDelNode node[%u] end ok.", node);
    return JVQV_OK;
}

void VideoVlinkDelFreeVi(u32 node)
{
    DelFree(node, OSV_LINK_CHILD);
}

void VideoVlinkDelFreeVo(u32 node)
{
    DelFree(node, OSV_LINK_PARENT);
}

u32 OsvDelUnSuccessLink(void)
{
    u32 node = 0;
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        if (OsvGetNodeIdxByVo(port, &node) == JVQV_OK) {
            VideoVlinkDelFreeVo(node);
        }
    }
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        if (OsvGetNodeIdxByVi(port, &node) == JVQV_OK) {
            VideoVlinkDelFreeVi(node);
        }
    }
    return JVQV_OK;
}

u32 OSV_ClearAllPileLink(void)
{
    std::lock_guard<std::mutex> hold(OsvGetConfigLock());
    PortConfig::Instance().DisableAllViVo();
    return OsvEnableConfig();
}

void CopyParam(const tagOS_S_VO_PARAM *param, tagNuviVideoComponentParam *rec)
{
    if (param == nullptr || rec == nullptr) {
        return;
    }
    u32 n = param->ulSubPicNum < OS_VO_SUB_IMG_MAX ? param->ulSubPicNum : OS_VO_SUB_IMG_MAX;
    for (u32 i = 0; i < n; i++) {
        const tagOS_S_SUB_IMG &s = param->aSubImg[i];
        tagNuviVideoVoChnSub &e = rec->voChn.sub[i];
        e.viPort = s.viPort;
        e.SrcImg = s.SrcImg;
        e.left = s.dstLeft;
        e.top = s.dstTop;
        e.right = s.dstRight;
        e.bottom = s.dstBottom;
        e.freeze = s.freeze;
        e.option = s.option;
        e.gpu = s.gpu;
        e.memc = s.memc;
        e.procesType = s.procesType;
        e.surfaceId = s.surfaceId;
        e.prevViPort = s.prevViPort;
        e.prevSrcImg = s.prevSrcImg;
        OSV_DEBUG_LOG("viPort[%u] srcImg[%u] rectL[%d] rectT[%d] rectR[%d] rectB[%d] gpu[%d] memc[%d]procesType[%d] "
                      "surfaceId[%llu]",
                      s.viPort, s.SrcImg, s.dstLeft, s.dstTop, s.dstRight, s.dstBottom, s.gpu, s.memc,
                      static_cast<int>(s.procesType), static_cast<unsigned long long>(s.surfaceId));
    }
    rec->voChn.subNum = n;
}

u32 OSV_Snapshot(u32 viPort, OsvSnapshotReq *req, u32 number)
{
    if (req == nullptr) {
        OSV_ERR_TRACE("input null!");
        return JVQV_ERR;
    }
    TagNuviVideoSnapshotStorage storage;
    std::memset(&storage, 0, sizeof(storage));
    storage = *req;
    if (number < 1 || number > OSV_SNAPSHOT_MAX) {
        OSV_ERR_TRACE("invalid ulNumber[%d]!", static_cast<int>(number));
        return JVQV_ERR;
    }
    if (Call<&NuviVideoVlinkSnapShot>(viPort, storage, number) != 0) {
        OSV_ERR_TRACE("SnapshotNodeFunc failed!");
        req->result = 0;
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 OS_CaptureImage(u32 viPort, const OsvCaptureDesc *desc)
{
    if (viPort >= OS_VI_PORT_NUM || viPort == 16 || desc == nullptr) {
        OSV_ERR_TRACE("input error, enVideoPort=%d.", static_cast<int>(viPort));
        return JVQV_ERR;
    }
    u64 beginUs = OsvGetTimestampUs();
    u32 ret = JVQV_ERR;
    u32 beginMs = 0;
    {
        std::lock_guard<std::mutex> hold(OsvGetConfigLock());
        beginMs = OsvGetTimestampMs();
        OsvSnapshotReq req;
        std::memset(&req, 0, sizeof(req));
        req.kind = OSV_CAPTURE_KIND;
        req.data = desc->data;
        req.words64[0] = desc->words64[0];
        req.words64[1] = desc->words64[1];
        req.cpuId = desc->cpuId;
        req.length = desc->length;
        req.format = desc->format;
        ret = OSV_Snapshot(viPort, &req, 1);
    }
    u32 diff = static_cast<u32>(OsvGetTimestampUs() - beginUs);
    if (ret == JVQV_OK) {
        g_capOk.fetch_add(1);
        OSV_DEBUG_LOG("capture img ok. viPort[%d], cpuId[%d], diff[%u]us. CapCnt[%u-%u].", static_cast<int>(viPort),
                      static_cast<int>(desc->cpuId), diff, g_capOk.load(), g_capFail.load());
    } else {
        g_capFail.fetch_add(1);
        OSV_ERR_TRACE("capture img failed! viPort=%d, cpuId[%d], diff[%u]us. CapCnt[%u-%u].", static_cast<int>(viPort),
                      static_cast<int>(desc->cpuId), diff, g_capOk.load(), g_capFail.load());
    }
    g_capLastMs.store(beginMs);
    return ret;
}

u32 OsvGetLastCaptureMs(void)
{
    return g_capLastMs.load();
}

u32 OsvGetCaptureCnt(u32 *failed)
{
    if (failed != nullptr) {
        *failed = g_capFail.load();
    }
    return g_capOk.load();
}

u32 NuviVideoDumpNode(u32 node, u32 arg, char *buffer, u32 size)
{
    if (buffer == nullptr) {
        OSV_ERR_TRACE("input null!");
        return JVQV_ERR;
    }
    u32 ret = OSV_DumpNode(node, arg, buffer, size);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("NuviVideoDumpNode failed! node[%d].", static_cast<int>(node));
    }
    return ret;
}

u32 OSV_DelOldVoChn(void)
{
    return JVQV_OK;
}

}  // extern "C"
