/*
 * The graph build of a configuration pass (os_vid_graph.h): change
 * detection between the old and the (locked) new port records, then the
 * rebuild in fixed order: delete the links that must go, open or update
 * the input nodes, create or update the output nodes and link every
 * sub-image to its input. The pass entry (os_vid_config_pass.cpp) holds
 * the configuration lock around all of it.
 */
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jvqv_print_struct.h"
#include "os_vid_config.h"
#include "os_vid_debug.h"
#include "os_vid_graph.h"
#include "os_vid_internal.h"
#include "os_vid_overlay.h"
#include "os_vid_vlink_bind.h"

namespace {

#define OSV_CAPTURE_GAP_MS 1000u
#define OSV_EPTZ_FLAG_PORT 101u
#define OSV_SMALL_WIN_W 1280
#define OSV_SMALL_WIN_H 720
#define OSV_NEW_MIN_SIDE 89u
#define OSV_VO_NOT_LINKED 7u

typedef std::set<u32> PortSet;

std::atomic<u32> g_eptzOpen{0};
std::atomic<u32> g_linkPassCnt{0};

bool In(u32 v, u32 first, u32 last)
{
    return v >= first && v <= last;
}

u32 SubCount(const tagOS_S_VO_PARAM &p)
{
    return p.ulSubPicNum < OS_VO_SUB_IMG_MAX ? p.ulSubPicNum : OS_VO_SUB_IMG_MAX;
}

bool IsKeepWindowVo(u32 port)
{
    return port == 0 || port == 1 || port == 5;
}

bool IsEncoderVo(u32 port)
{
    return In(port, 8, 25);
}

void SetFlags(tagOS_S_SUB_IMG &s, u8 needConfig, u8 changed)
{
    s.bNeedConfig = needConfig;
    s.bChanged = changed;
}

std::string SrfText(u64 surface)
{
    return std::to_string(surface);
}

bool IsRemountDecNeedChangeVi(u32 port, const tagOS_S_VI_PARAM &nw, const tagOS_S_VI_PARAM &old)
{
    if (!In(port, 26, 57) && !In(port, 80, 86)) {
        return false;
    }
    u32 nW = nw.format.stPixel.width;
    u32 nH = nw.format.stPixel.height;
    u32 oW = old.format.stPixel.width;
    u32 oH = old.format.stPixel.height;
    auto narrow = [](u32 w, u32 h) { return 9ull * w < 16ull * h; };
    bool nLand = nW > nH;
    bool oLand = oW > oH;
    if (nLand && oLand && !narrow(nW, nH) && !narrow(oW, oH)) {
        return false;
    }
    bool need = nW > OSV_NEW_MIN_SIDE && nH > OSV_NEW_MIN_SIDE && !(nLand && oH <= OSV_NEW_MIN_SIDE);
    if (need) {
        OSV_DEBUG_LOG("isRemountDecNeedChangeVi viPort %u, oldWidght %u, oldHeight %u, newWidght %u, newHeight %u",
                      port, oW, oH, nW, nH);
    }
    return need;
}

bool IsViCameraMirrorChanged(u32 port, const tagOS_S_VI_PARAM &old, const tagOS_S_VI_PARAM &nw)
{
    if (port != 0) {
        return false;
    }
    tagOS_S_VI_PARAM copy = nw;
    copy.bMirror = old.bMirror;
    if (std::memcmp(&copy, &old, sizeof(copy)) != 0) {
        return false;
    }
    OSV_INFO_TRACE("mirror changed not need to rebuild link! viPort[%u] oldMirror[%d] newMirror[%d]", port,
                   static_cast<int>(old.bMirror), static_cast<int>(nw.bMirror));
    return true;
}

void PrintViDiff(u32 port, const tagOS_S_VI_PARAM &old, const tagOS_S_VI_PARAM &nw)
{
    std::string o = Jvqv::PrintStruct<BVM_VideoFormat, true>(old.format);
    std::string n = Jvqv::PrintStruct<BVM_VideoFormat, true>(nw.format);
    OSV_DEBUG_LOG("Local viPort[%u] Old:E-R-{S-M-F-D-{stPixel}-L}[%u-%d-{%s}], New:E-R-{S-M-F-D-{stPixel}-L}"
                  "[%u-%d-{%s}].",
                  port, old.bEnable, static_cast<int>(old.bMirror), o.c_str(), nw.bEnable,
                  static_cast<int>(nw.bMirror), n.c_str());
}

void FreshViPortNewProp(u32 port, PortSet &changed)
{
    PortConfig &store = PortConfig::Instance();
    const tagOS_S_VI_PARAM *old = store.GetViOldParamByPort(port);
    tagOS_S_VI_PARAM *nw = store.GetViNewParamByPort(port);
    if (old == nullptr || nw == nullptr) {
        OSV_ERR_TRACE("oldParam or newParam are null viPort[%u]", port);
        return;
    }
    if (In(port, 68, 71) && nw->bEnable != 0) {
        nw->enViPortType = 0;
    }
    if (std::memcmp(old, nw, sizeof(*nw)) == 0) {
        store.SetViParamNew(false, port);
        return;
    }
    store.SetViParamNew(true, port);
    if ((port < 16 || IsRemountDecNeedChangeVi(port, *nw, *old)) && !IsViCameraMirrorChanged(port, *old, *nw) &&
        nw->bEnable != 0) {
        changed.insert(port);
    }
    if (port < 16 || In(port, 67, 71)) {
        PrintViDiff(port, *old, *nw);
    }
}

struct VoChnInfo {
    u32 SrcImg;
    u64 surfaceId;
    bool operator<(const VoChnInfo &o) const
    {
        return SrcImg != o.SrcImg ? SrcImg < o.SrcImg : surfaceId < o.surfaceId;
    }
};

typedef std::map<VoChnInfo, tagOS_S_SUB_IMG *> SubMap;

SubMap KeyMap(tagOS_S_VO_PARAM &p)
{
    SubMap m;
    for (u32 i = 0; i < SubCount(p); i++) {
        m.insert({{p.aSubImg[i].SrcImg, p.aSubImg[i].surfaceId}, &p.aSubImg[i]});
    }
    return m;
}

bool IsNewFromSub(tagOS_S_VO_PARAM &nw, tagOS_S_VO_PARAM &old, const PortSet &changed)
{
    SubMap nm = KeyMap(nw);
    SubMap om = KeyMap(old);
    SubMap all = om;
    for (const auto &kv : nm) {
        all[kv.first] = kv.second;
    }
    bool any = false;
    for (const auto &kv : all) {
        tagOS_S_SUB_IMG &s = *kv.second;
        std::string srf = SrfText(s.surfaceId);
        auto o = om.find(kv.first);
        if (nm.find(kv.first) == nm.end()) {
            SetFlags(s, 1, 1);
            OSV_DEBUG_LOG("Old SubImg[%u]-srfId[%s] ViPort[%u] Need Del", s.SrcImg, srf.c_str(), s.viPort);
        } else if (o == om.end()) {
            SetFlags(s, 1, 1);
            OSV_DEBUG_LOG("New SubImg[%u]-srfId[%s] Viport[%u] Cannot Find From Old", s.SrcImg, srf.c_str(),
                          s.viPort);
        } else {
            const tagOS_S_SUB_IMG &os = *o->second;
            std::string osrf = SrfText(os.surfaceId);
            if (s.colorSpace != os.colorSpace || changed.count(s.viPort) != 0) {
                SetFlags(s, 1, 1);
                OSV_DEBUG_LOG("Diff SubImg[%u] New-Surface[%s] Old-Sufrace[%s] New-ColorSpace[%d] Old-ColorSpace[%d]",
                              s.SrcImg, srf.c_str(), osrf.c_str(), s.colorSpace, os.colorSpace);
            } else if (s.memc != os.memc) {
                SetFlags(s, 1, 1);
                OSV_DEBUG_LOG("Diff SubImg[%u] use memc diff, new memc[%d]-surfaceId[%s] old memc[%d]-surfaceId[%s]",
                              s.SrcImg, s.memc, srf.c_str(), os.memc, osrf.c_str());
            } else if (s.LetterBoxing != os.LetterBoxing) {
                SetFlags(s, 1, 1);
                OSV_DEBUG_LOG("Diff SubImg[%u] use LetterBoxing diff, new[%d]-surfaceId[%s] old[%d]-surfaceId[%s]",
                              s.SrcImg, s.LetterBoxing, srf.c_str(), os.LetterBoxing, osrf.c_str());
            } else if (s.dstLeft != os.dstLeft || s.dstTop != os.dstTop || s.dstRight != os.dstRight ||
                       s.dstBottom != os.dstBottom) {
                SetFlags(s, 0, 1);
                OSV_DEBUG_LOG("SubImg[%u] diff rect. Viport[%u] surfaceId[%s]", s.SrcImg, s.viPort, srf.c_str());
            } else {
                SetFlags(s, 0, 0);
                OSV_DEBUG_LOG("SubImg[%u] & surfaceId All Same. Viport[%u] surfaceId[%s]", s.SrcImg, s.viPort,
                              srf.c_str());
            }
        }
        any = any || s.bNeedConfig != 0 || s.bChanged != 0;
    }
    return any;
}

bool IsSmallWin(u32 viPort, const tagOS_S_SUB_IMG &s)
{
    if (!In(viPort, 26, 57) && !In(viPort, 79, 87)) {
        return false;
    }
    return s.dstRight - s.dstLeft < OSV_SMALL_WIN_W && s.dstBottom - s.dstTop < OSV_SMALL_WIN_H;
}

void ProcessUpdateVi(tagOS_S_VO_PARAM &nw, tagOS_S_VO_PARAM &old, u32 port, const PortSet &changed)
{
    if (!IsKeepWindowVo(port) || nw.voPort != port) {
        OSV_DEBUG_LOG("not need keep window, voPort[%u]", port);
        return;
    }
    std::vector<u32> needConfig;
    for (u32 i = 0; i < SubCount(nw); i++) {
        tagOS_S_SUB_IMG &s = nw.aSubImg[i];
        std::string srf = SrfText(s.surfaceId);
        for (u32 j = 0; j < SubCount(old); j++) {
            const tagOS_S_SUB_IMG &os = old.aSubImg[j];
            if (os.surfaceId != s.surfaceId) {
                continue;
            }
            bool inChanged = changed.count(s.viPort) != 0;
            bool recolour = s.colorSpace != os.colorSpace || (inChanged && !In(os.viPort, 26, 57));
            if (recolour && !In(s.viPort, 79, 87)) {
                needConfig.push_back(i);
                OSV_DEBUG_LOG("UPDATE_VI SubImg[%u] surfaceId[%s] New-ColorSpace[%d] Old-ColorSpace[%d] now judge not "
                              "need change config flag",
                              s.SrcImg, srf.c_str(), s.colorSpace, os.colorSpace);
            } else if (inChanged && IsSmallWin(s.viPort, s)) {
                needConfig.push_back(i);
            }
            if (s.memc != os.memc) {
                needConfig.push_back(i);
                OSV_DEBUG_LOG("Memc diff, SubImg[%u] surfaceId[%s], newMemc[%d] oldMemc[%d]", s.SrcImg, srf.c_str(),
                              s.memc, os.memc);
            }
            s.procesType = OSV_PROC_UPDATE_VI;
            s.prevViPort = os.viPort;
            s.prevSrcImg = os.SrcImg;
            SetFlags(s, 0, 1);
            OSV_DEBUG_LOG("UPDATE_VI oldSrcImg[%u]--->newSrcImg[%u] surfaceId[%u]", os.SrcImg, s.SrcImg,
                          static_cast<u32>(s.surfaceId));
        }
    }
    tagNuviVideoComponentParam rec;
    std::memset(&rec, 0, sizeof(rec));
    CopyParam(&nw, &rec);
    if (Call<&NuviVideoKeepWindow>(port, &rec) == 0) {
        OSV_INFO_TRACE("NuviVideoKeepWindow success");
    } else {
        OSV_ERR_TRACE("NuviVideoKeepWindow failed");
    }
    for (u32 i : needConfig) {
        SetFlags(nw.aSubImg[i], 1, 1);
        OSV_DEBUG_LOG("UPDATE_VI SubImg[%u] for need config", nw.aSubImg[i].SrcImg);
    }
}

typedef std::map<u32, std::set<u64>> SurfaceMap;

SurfaceMap GetMapFromVoParam(const tagOS_S_VO_PARAM &p)
{
    SurfaceMap m;
    for (u32 i = 0; i < SubCount(p); i++) {
        const tagOS_S_SUB_IMG &s = p.aSubImg[i];
        if (s.surfaceId != 0) {
            m[s.SrcImg].insert(s.surfaceId);
            OSV_TRACE(JVQV_TRACE_DEBUG, "insert srcImg[%u], surfaceId[%s]", s.SrcImg, SrfText(s.surfaceId).c_str());
        }
    }
    return m;
}

// True when a is smaller than b and every member of a is in b.
bool StrictSubset(const std::set<u64> &a, const std::set<u64> &b)
{
    if (a.size() >= b.size()) {
        return false;
    }
    for (u64 v : a) {
        if (b.count(v) == 0) {
            return false;
        }
    }
    return true;
}

void ProcessAllParam(tagOS_S_VO_PARAM &nw, tagOS_S_VO_PARAM &old, u32 port, const PortSet &changed)
{
    if (!IsKeepWindowVo(port)) {
        return;
    }
    SurfaceMap nm = GetMapFromVoParam(nw);
    SurfaceMap om = GetMapFromVoParam(old);
    ProcessUpdateVi(nw, old, port, changed);
    std::set<u32> unbind;
    std::set<u32> bind;
    for (const auto &kv : nm) {
        auto o = om.find(kv.first);
        if (o == om.end()) {
            continue;
        }
        if (StrictSubset(kv.second, o->second)) {
            unbind.insert(kv.first);
        } else if (StrictSubset(o->second, kv.second)) {
            bind.insert(kv.first);
        }
    }
    for (u32 i = 0; i < SubCount(nw); i++) {
        tagOS_S_SUB_IMG &s = nw.aSubImg[i];
        std::string srf = SrfText(s.surfaceId);
        if (unbind.count(s.SrcImg) != 0) {
            SetFlags(s, 0, 1);
            s.procesType = OSV_PROC_UNBIND_DESTROY;
            OSV_DEBUG_LOG("UNBIND_DESTROY srcImg[%u] surfaceId[%s]", s.SrcImg, srf.c_str());
            for (u32 j = 0; j < SubCount(old); j++) {
                tagOS_S_SUB_IMG &os = old.aSubImg[j];
                if (os.SrcImg == s.SrcImg) {
                    SetFlags(os, 0, 1);
                    OSV_DEBUG_LOG("Set voOldParam to setPreviewParam srcImg[%u] surfaceId[%s]", os.SrcImg,
                                  SrfText(os.surfaceId).c_str());
                }
            }
        } else if (bind.count(s.SrcImg) != 0) {
            SetFlags(s, 0, 1);
            s.procesType = OSV_PROC_BIND_CREATE;
            OSV_DEBUG_LOG("BIND_CREATE srcImg[%u] surfaceId[%s]", s.SrcImg, srf.c_str());
        }
    }
}

void FreshVoPortNewProp(u32 port, const PortSet &changed)
{
    PortConfig &store = PortConfig::Instance();
    tagOS_S_VO_PARAM *old = store.GetVoOldParamByPort(port);
    tagOS_S_VO_PARAM *nw = store.GetVoNewParamByPort(port);
    if (old == nullptr || nw == nullptr) {
        OSV_ERR_TRACE("voOldParam or voNewParam are nullptr");
        return;
    }
    if (IsEncoderVo(port)) {
        const BVM_VideoPixel &o = old->format.stPixel;
        const BVM_VideoPixel &n = nw->format.stPixel;
        bool isNew = old->MagicNum != nw->MagicNum || old->bEnable != nw->bEnable || old->ImgNo != nw->ImgNo ||
                     o.pixelFormat != n.pixelFormat || o.width != n.width || o.height != n.height ||
                     o.frameRate != n.frameRate;
        if (nw->bUpdateEnc != 0) {
            OSV_INFO_TRACE("Enc:voPort[%u]: old MagicNum[%u], old bUpdateEnc[%u], new MagicNum[%u], new bUpdateEnc[%u].",
                           port, old->MagicNum, old->bUpdateEnc, nw->MagicNum, nw->bUpdateEnc);
        }
        store.SetVoParamNew(isNew, port);
        return;
    }
    for (tagOS_S_VO_PARAM *p : {nw, old}) {
        for (u32 i = 0; i < SubCount(*p); i++) {
            SetFlags(p->aSubImg[i], 0, 0);
        }
    }
    store.SetVoParamNew(IsNewFromSub(*nw, *old, changed), port);
    ProcessAllParam(*nw, *old, port, PortSet(changed));
}

struct VoNodeData {
    u32 node = 0;
    tagOS_S_VO_PARAM *param = nullptr;
    tagOS_S_NODE_PROP *prop = nullptr;
};

bool GetVoNodeData(u32 port, VoNodeData &d)
{
    d.param = PortConfig::Instance().GetVoNewParamByPort(port);
    if (d.param == nullptr || OsvGetNodeIdxByVo(port, &d.node) != JVQV_OK) {
        return false;
    }
    d.prop = OsGetNodePropByIdx(d.node);
    return d.prop != nullptr;
}

// Input nodes of the sub-images: those to relink, and those to keep.
void BuildConnectedViNodeSet(u32 voNode, std::set<u32> &needConfig, std::set<u32> &keep)
{
    u32 voPort = 0;
    if (OsvGetVoByNodeIdx(voNode, &voPort) != JVQV_OK) {
        return;
    }
    PortConfig &store = PortConfig::Instance();
    tagOS_S_VO_PARAM *nw = store.GetVoNewParamByPort(voPort);
    tagOS_S_VO_PARAM *old = store.GetVoOldParamByPort(voPort);
    u32 viNode = 0;
    for (u32 i = 0; nw != nullptr && i < SubCount(*nw); i++) {
        tagOS_S_SUB_IMG &s = nw->aSubImg[i];
        if (OsvGetNodeIdxByVi(s.viPort, &viNode) != JVQV_OK) {
            continue;
        }
        if (s.bNeedConfig != 0) {
            needConfig.insert(viNode);
            s.bNeedConfig = 0;
        } else {
            keep.insert(viNode);
        }
    }
    for (u32 i = 0; old != nullptr && i < SubCount(*old); i++) {
        tagOS_S_SUB_IMG &s = old->aSubImg[i];
        if (s.bNeedConfig != 0 && OsvGetNodeIdxByVi(s.viPort, &viNode) == JVQV_OK) {
            needConfig.insert(viNode);
            s.bNeedConfig = 0;
        }
    }
}

// Whether the engine has a creator for an output node of this type.
bool IsCreatableVo(u32 type)
{
    switch (type) {
        case OS_E_NODE_ENC:
        case OS_E_NODE_UVC:
        case OS_E_NODE_LOCAL_OUT:
        case OS_E_NODE_MSC_OUT:
        case OS_E_NODE_VO_CHN:
        case OS_E_NODE_AI_OUT:
        case OS_E_NODE_VIRTUAL_CAM:
            return true;
        default:
            return false;
    }
}

// Creates or updates one enabled output and links its sub-images; false
// when a node or link the video link was asked for could not be made.
bool LinkOneVo(u32 port, VoNodeData &d)
{
    OsvVoNodeCtx ctx = {port, {0, 0}};
    u32 type = d.prop->enNodeType;
    u32 ret = d.prop->bOpen != 0 && d.prop->bLink != 0 && d.param->bEnable == 1
                  ? VideoVlinkUpdateVoNode(d.node, d.param, d.prop, &ctx)
                  : VideoVlinkCreateVoNode(d.node, &ctx);
    if (ret != JVQV_OK) {
        return !IsCreatableVo(type);
    }
    bool ok = true;
    for (u32 i = 0; i < SubCount(*d.param); i++) {
        u32 viPort = d.param->aSubImg[i].viPort;
        u32 viNode = 0;
        const tagOS_S_NODE_PROP *vi = OsvGetNodeIdxByVi(viPort, &viNode) == JVQV_OK ? OsGetNodePropByIdx(viNode)
                                                                                   : nullptr;
        if (vi != nullptr && vi->bOpen == 0) {
            OSV_ERR_TRACE("viPort[%u] enable but origin OS_E_VI_0 node not opened, can not be connected!", viPort);
            continue;
        }
        if (VideoVlinkLinkSingleLineVi2Vo(viPort, port, d.node, i) != JVQV_OK) {
            OSV_ERR_TRACE("OSV LinkSingleLineVIVONode failed!");
            ok = false;
        }
    }
    return ok;
}

}  // namespace

extern "C" {

u32 OsvIsInOutPortNewConfig(void)
{
    PortSet changed;
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        FreshViPortNewProp(port, changed);
    }
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        FreshVoPortNewProp(port, changed);
    }
    PortConfig &store = PortConfig::Instance();
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        if (store.IsViParamNew(port)) {
            return 1;
        }
    }
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        if (store.IsVoParamNew(port)) {
            return 1;
        }
    }
    return 0;
}

u32 VideoVlinkDelLinkByVo(u32 voNode)
{
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(voNode);
    if (prop == nullptr) {
        return JVQV_ERR;
    }
    if (prop->bOpen == 0) {
        return JVQV_OK;
    }
    u32 parents[OS_NODE_LINK_MAX];
    u32 subs[OS_NODE_LINK_MAX];
    u32 count = 0;
    if (OsvQueryLinkNode(voNode, OSV_LINK_PARENT, parents, subs, &count) != JVQV_OK) {
        OSV_ERR_TRACE("QueryLinkNode [%s] Parent failed!", prop->szName);
        return JVQV_ERR;
    }
    std::set<u32> needConfig;
    std::set<u32> keep;
    BuildConnectedViNodeSet(voNode, needConfig, keep);
    for (u32 i = 0; i < count; i++) {
        if (needConfig.count(parents[i]) == 0 && keep.count(parents[i]) != 0) {
            continue;
        }
        if (OsvDelCombLink(parents[i], voNode, subs[i]) != JVQV_OK) {
            OSV_ERR_TRACE("OsvDelCombLink [%u] --> [%u] SubIdx[%u] fail ", parents[i], voNode, subs[i]);
            return JVQV_ERR;
        }
    }
    return JVQV_OK;
}

u32 OsvDelOldLink(void)
{
    u32 failed = 0;
    if (OsvGetCaptureCnt(&failed) + failed != 0) {
        u32 since = OsvGetTimestampMs() - OsvGetLastCaptureMs();
        if (since < OSV_CAPTURE_GAP_MS) {
            usleep((OSV_CAPTURE_GAP_MS - since) * 1000u);  // one second between a capture and a graph change
        }
    }
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        u32 workType = 0;
        if (OsvGetVoWorkTypeByVoPort(port, &workType) != JVQV_OK) {
            OSV_INFO_TRACE("GetVoWorkTypeByVoPort failed! voPort[%u].", port);
            continue;
        }
        VoNodeData d;
        if (!GetVoNodeData(port, d)) {
            OSV_ERR_TRACE("null voNewParam or nodeProp! voPort[%u].", port);
            continue;
        }
        if (d.prop->bOpen == 0) {
            continue;
        }
        OSV_INFO_TRACE("begin del oldLink VoPort[%u].", port);
        if (VideoVlinkDelLinkByVo(d.node) == JVQV_OK) {
            OSV_INFO_TRACE("Del One LinkByVo [%u] ok", port);
        } else {
            OSV_ERR_TRACE("Del One LinkByVo [%u] fail", port);
        }
    }
    return JVQV_OK;
}

u32 VideoVlinkUpdateVi(u32 viPort)
{
    PortConfig &store = PortConfig::Instance();
    const tagOS_S_VI_PARAM *old = store.GetViOldParamByPort(viPort);
    const tagOS_S_VI_PARAM *nw = store.GetViNewParamByPort(viPort);
    u32 node = 0;
    const tagOS_S_NODE_PROP *prop = OsvGetNodeIdxByVi(viPort, &node) == JVQV_OK ? OsGetNodePropByIdx(node) : nullptr;
    if (old == nullptr || nw == nullptr || prop == nullptr) {
        OSV_ERR_TRACE("viPort[%u], null param!", viPort);
        return JVQV_ERR;
    }
    const BVM_VideoPixel &o = old->format.stPixel;
    const BVM_VideoPixel &n = nw->format.stPixel;
    bool decChanged = o.frameRate != n.frameRate || o.width != n.width || o.height != n.height ||
                      (old->enViPortType != nw->enViPortType && (old->enViPortType == 2 || nw->enViPortType == 2)) ||
                      old->option != nw->option;
    if (prop->enNodeType == OS_E_NODE_DEC && decChanged) {
        u32 ret = NuviVideoUpdateDecNode(node);
        if (ret != JVQV_OK) {
            OSV_ERR_TRACE("UpdateDec[%u] error! viNode[%u].", viPort, node);
        }
        return ret;
    }
    if (!store.IsViParamNew(viPort)) {
        OSV_INFO_TRACE("viPort[%u], param nothing changed.", viPort);
        return JVQV_OK;
    }
    if (nw->bEnable == 0) {
        OSV_INFO_TRACE("viPort[%u], not enable.", viPort);
        return JVQV_OK;
    }
    if (prop->enNodeType == OS_E_NODE_VI && old->bMirror != nw->bMirror) {
        u32 ret = NuviVideoUpdateCameraNode(node);
        if (ret != JVQV_OK) {
            OSV_ERR_TRACE("UpdateCam[%u] error! viNode[%u], bMirror changed[%u-->%u].", viPort, node, old->bMirror,
                          nw->bMirror);
            return ret;
        }
        OSV_DEBUG_LOG("UpdateCam[%u] ok. viNode[%u], bMirror changed[%u-->%u].", viPort, node, old->bMirror,
                      nw->bMirror);
    }
    return JVQV_OK;
}

u32 OsvCfgAllViNode(void)
{
    u32 eptz = 0;
    for (u32 port = 0; port < OS_VI_PORT_NUM; port++) {
        if (OsvIsViNeedOpen(port) == 0) {
            continue;
        }
        u32 node = 0;
        if (OsvGetNodeIdxByVi(port, &node) != JVQV_OK) {
            OSV_ERR_TRACE("GetNodeIdxByVi[%u] failed!", port);
            continue;
        }
        const tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
        if (prop == nullptr) {
            OSV_ERR_TRACE("null nodeProp! viPort[%u], viNode[%u].", port, node);
            continue;
        }
        if (prop->bOpen == 0) {
            if (VideoVlinkOpenVi(port) != JVQV_OK) {
                OSV_ERR_TRACE("OpenVi [%u] end fail", port);
                continue;
            }
        } else {
            (void)VideoVlinkUpdateVi(port);
        }
        if (In(port, 67, 71)) {
            eptz = 1;
        }
    }
    if (eptz != g_eptzOpen.load()) {
        OSV_INFO_TRACE("Port[%u] eptz Open status is change! new status is [%u]", OSV_EPTZ_FLAG_PORT, eptz);
        OSV_DEBUG_LOG("Port[%u] eptz Open status is change! new status is [%u]", OSV_EPTZ_FLAG_PORT, eptz);
        g_eptzOpen.store(eptz);
    }
    return JVQV_OK;
}

u32 OsvCfgAllNode(void)
{
    (void)OsvCfgAllViNode();
    if (OsvCfgAllVoNode() != JVQV_OK) {
        OSV_ERR_TRACE("OSV CfgAllVoNode failed!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 OsvLinkAllNode(void)
{
    u32 cnt = g_linkPassCnt.fetch_add(1) + 1;
    OSV_DEBUG_LOG("LinkAllNode begin, count[%u].", cnt);
    bool ok = true;
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        VoNodeData d;
        if (port == OSV_VO_NOT_LINKED || !GetVoNodeData(port, d) || d.param->bEnable == 0) {
            continue;
        }
        ok = LinkOneVo(port, d) && ok;
    }
    OSV_DEBUG_LOG("LinkAllNode end cnt[%u]", cnt);
    // A node or link the video link refused fails the pass, so that the
    // old records stay and the next pass tries again.
    return ok ? JVQV_OK : JVQV_ERR;
}

u32 OsvGetEptzOpenFlag(void)
{
    return g_eptzOpen.load();
}

u32 OsvGetLinkPassCnt(void)
{
    return g_linkPassCnt.load();
}

}  // extern "C"
