/*
 * Output node creation (os_vid_graph.h): the whole-configuration check of
 * the output records before a pass, the refresh of the output node records,
 * and the creators and in-place updates of encoder, AI_OUT, virtual camera
 * and preview channel nodes with their creation records. A preview channel
 * always draws through the device manager's picture drawer: the channel word
 * of the request is never taken for the render callback.
 */
#include <cstring>

#include "nuvi_video_vdm_render.h"
#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_debug.h"
#include "os_vid_graph.h"
#include "os_vid_internal.h"
#include "os_vid_run_ctrl.h"
#include "os_vid_vlink_bind.h"

namespace {

#define OSV_VIRTUAL_VO_FIRST 46u
#define OSV_VIRTUAL_VO_LAST 56u
#define OSV_ENC_FORMAT_DEFAULT 13u
#define OSV_VO_MODE_NO_FLAG 9u

u32 SubCount(const tagOS_S_VO_PARAM &p)
{
    return p.ulSubPicNum < OS_VO_SUB_IMG_MAX ? p.ulSubPicNum : OS_VO_SUB_IMG_MAX;
}

// The byte that follows bWindow in a sub-image record.
u8 WindowByte(const tagOS_S_SUB_IMG &s)
{
    u8 b = 0;
    std::memcpy(&b, reinterpret_cast<const u8 *>(&s) + offsetof(tagOS_S_SUB_IMG, bWindow) + 1, 1);
    return b;
}

enum SubFields : u32 { SUB_BASE = 0, SUB_WINDOW_BYTE = 1, SUB_UPDATE = 2 };

// One preview sub-image entry; SUB_WINDOW_BYTE adds the byte after
// bWindow, SUB_UPDATE adds LetterBoxing and bChanged.
void FillSub(tagNuviVideoVoChnSub &e, const tagOS_S_SUB_IMG &s, u32 fields)
{
    e.viPort = s.viPort;
    e.SrcImg = s.SrcImg;
    e.freeze = s.freeze;
    e.option = s.option;
    e.gpu = s.gpu;
    e.memc = s.memc;
    e.left = s.dstLeft;
    e.top = s.dstTop;
    e.right = s.dstRight;
    e.bottom = s.dstBottom;
    e.procesType = s.procesType;
    e.surfaceId = s.surfaceId;
    e.prevViPort = s.prevViPort;
    e.prevSrcImg = s.prevSrcImg;
    if ((fields & SUB_WINDOW_BYTE) != 0) {
        e.windowByte = WindowByte(s);
    }
    if ((fields & SUB_UPDATE) != 0) {
        e.LetterBoxing = s.LetterBoxing;
        e.bChanged = s.bChanged;
    }
}

void FillVoChnColours(tagNuviVideoVoChnParam &r, const tagOS_S_VO_PARAM &p)
{
    const BVM_VideoPixel &px = p.format.stPixel;
    r.status = p.format.status;
    r.modeFlag = p.format.mode != OSV_VO_MODE_NO_FLAG ? 1 : 0;
    if (px.colorDepth == 2 || px.colorDepth == 3) {
        r.colorDepth = static_cast<i32>(px.colorDepth);
    } else {
        OSV_ERR_TRACE("not support enColorDepth[%d]!", static_cast<int>(px.colorDepth));
        r.colorDepth = 2;
    }
    if (px.colorGamut <= 2) {
        r.colorGamut = static_cast<i32>(px.colorGamut);
    } else {
        OSV_ERR_TRACE("not support enColorGamut[%d]!", static_cast<int>(px.colorGamut));
        r.colorGamut = 1;
    }
    if (px.dynamicRange <= 1) {
        r.dynamicRange = static_cast<i32>(px.dynamicRange);
    } else {
        OSV_ERR_TRACE("not support enDynamicRange[%d]!", static_cast<int>(px.dynamicRange));
        r.dynamicRange = 0;
    }
    r.colorSpace = static_cast<i32>(p.colorWord);
    r.pixelFormat = px.pixelFormat;
    r.frameRate = px.frameRate;
    r.width = px.width;
    r.height = px.height;
}

struct VoChnData {
    tagOS_S_NODE_PROP *prop = nullptr;
    const tagOS_S_PORT_ENTRY *entry = nullptr;
    const tagOS_S_VO_PARAM *param = nullptr;
};

// Steps 1 to 4 of the preview channel create and update.
u32 BuildVoChn(u32 node, const OsvVoNodeCtx *ctx, bool update, tagNuviVideoVoChnParam &r, VoChnData &d)
{
    if (ctx == nullptr) {
        OSV_ERR_TRACE("voChnNodeAttr null.");
        return JVQV_ERR;
    }
    d.prop = OsGetNodePropByIdx(node);
    if (d.prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp! voNode = %d.", static_cast<int>(node));
        return JVQV_ERR;
    }
    d.entry = OsGetVoTableByPort(ctx->voPort);
    if (d.entry == nullptr) {
        OSV_ERR_TRACE("null voTab! voPort[%d].", static_cast<int>(ctx->voPort));
        return JVQV_ERR;
    }
    d.param = PortConfig::Instance().GetVoNewParamByPort(ctx->voPort);
    if (d.param == nullptr) {
        OSV_ERR_TRACE("GetVoNewParamByPort failed! voPort = %d.", static_cast<int>(ctx->voPort));
        return JVQV_ERR;
    }
    u32 n = SubCount(*d.param);
    for (u32 i = 0; i < n; i++) {
        const tagOS_S_SUB_IMG &s = d.param->aSubImg[i];
        FillSub(r.sub[i], s, SUB_WINDOW_BYTE | (update ? SUB_UPDATE : SUB_BASE));
        OSV_TRACE(JVQV_TRACE_DEBUG,
                  "viPort[%u] srcImg[%u] rectL[%d] rectT[%d] rectR[%d] rectB[%d] gpu[%d] memc[%d]procesType[%d] "
                  "winHandle[%#llx]",
                  s.viPort, s.SrcImg, s.dstLeft, s.dstTop, s.dstRight, s.dstBottom, s.gpu, s.memc,
                  static_cast<int>(s.procesType), static_cast<unsigned long long>(s.surfaceId));
    }
    r.subNum = n;
    r.chnWord = reinterpret_cast<u64>(&VdmRenderDrawPicture);
    r.voPort = ctx->voPort;
    if (!update) {
        r.voPort2 = ctx->voPort;
    }
    r.fmt = d.entry->fmt;
    FillVoChnColours(r, *d.param);
    return JVQV_OK;
}

void CopyPicInfo(tagOS_S_NODE_PIC_INFO &i, u32 voPort, const tagOS_S_VO_PARAM &p, const tagOS_S_PORT_ENTRY &e)
{
    const BVM_VideoPixel &px = p.format.stPixel;
    const tagOS_S_SUB_IMG &s = p.aSubImg[0];
    i.pixelFormat = px.pixelFormat;
    i.width = px.width;
    i.height = px.height;
    i.frameRate = px.frameRate;
    i.reserved0 = 0;
    i.srcImg = s.SrcImg;
    i.viPort = s.viPort;
    i.voPort = voPort;
    i.layerStack = static_cast<u32>(p.layerStack);
    i.layer = s.layer;
    i.reserved1 = 0;
    i.dstLeft = static_cast<u32>(s.dstLeft);
    i.dstTop = static_cast<u32>(s.dstTop);
    i.dstRight = static_cast<u32>(s.dstRight);
    i.dstBottom = static_cast<u32>(s.dstBottom);
    i.fmt = e.fmt;
    i.freeze = s.freeze;
}

// The zero-filled encoder record of node.
u32 EncRecord(u32 node, const tagOS_S_NODE_PROP &prop, tagNuviVideoComponentParam &rec)
{
    std::memset(&rec, 0, sizeof(rec));
    u32 ret = NuviVideoSetEncParam(node, prop.enNodeType, &rec.enc);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("NuviVideoSetEncParam failed! voNode = %d", static_cast<int>(node));
    }
    return ret;
}

// Creates or updates a preview channel, then refreshes its property record.
u32 ApplyVoChn(u32 node, const OsvVoNodeCtx *ctx, bool update)
{
    tagNuviVideoComponentParam rec;
    std::memset(&rec, 0, sizeof(rec));
    VoChnData d;
    u32 ret = BuildVoChn(node, ctx, update, rec.voChn, d);
    if (ret != JVQV_OK) {
        return ret;
    }
    ret = update ? VlinkUpdateNode(node, &rec) : VlinkCreateNode(node, &rec);
    if (ret != JVQV_OK) {
        if (update) {
            OSV_ERR_TRACE("CreateNode voNode[%d] fail", static_cast<int>(node));
        } else {
            OSV_ERR_TRACE("CreateNode voNode[%d] fail!", static_cast<int>(node));
        }
        return ret;
    }
    ret = NuviVideoReFreshVoChnNodeParam(ctx->voPort, d.prop, d.param, d.entry);
    if (ret != JVQV_OK) {
        if (update) {
            OSV_ERR_TRACE("Fresh VoChn Node Param [%d].", static_cast<int>(node));
        } else {
            OSV_ERR_TRACE("reFresh VoNodeParam Error voNode [%d].", static_cast<int>(node));
        }
    }
    return ret;
}

}  // namespace

extern "C" {

u32 OsvCheckVoParam(void)
{
    PortConfig &store = PortConfig::Instance();
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        tagOS_S_VO_PARAM *p = store.GetVoNewParamByPort(port);
        if (p == nullptr) {
            OSV_ERR_TRACE("null voNewParam! Vo[%u]", port);
            continue;
        }
        if (p->bEnable != 1) {
            continue;
        }
        const BVM_VideoPixel &px = p->format.stPixel;
        if (p->ulSubPicNum > OS_VO_SUB_IMG_MAX || OsvCheckFmt(&p->format) != JVQV_OK) {
            OSV_ERR_TRACE("Vo[%u] W-H-F[%u-%u-%u] SubPicNum[%u].", port, px.width, px.height, px.frameRate,
                          p->ulSubPicNum);
            return JVQV_ERR;
        }
        for (u32 i = 0; i < p->ulSubPicNum; i++) {
            const tagOS_S_SUB_IMG &s = p->aSubImg[i];
            if (store.GetViNewParamByPort(s.viPort) == nullptr) {
                OSV_ERR_TRACE("Vo[%u] SubPic[%u] SrcImg[%u] viPort[%u]", port, i, s.SrcImg, s.viPort);
                return JVQV_ERR;
            }
            u32 priority = 0;
            if (OsvConvertVoLayer2Pri(s.layer, &priority) == JVQV_OK) {
                continue;
            }
            if (port >= OSV_VIRTUAL_VO_FIRST && port <= OSV_VIRTUAL_VO_LAST && p->ulSubPicNum == 1) {
                u32 had = p->ulSubPicNum;
                p->bEnable = 0;
                p->ulSubPicNum = 0;
                OSV_ERR_TRACE("VIRTUAL_OUT: Vo[%u] enable, ulSubPicNum[%u], but params check failed! force disbale!",
                              port, had);
                break;
            }
            return JVQV_ERR;
        }
    }
    return JVQV_OK;
}

u32 OsvCfgAllVoNode(void)
{
    for (u32 port = 0; port < OS_VO_PORT_NUM; port++) {
        const tagOS_S_VO_PARAM *p = PortConfig::Instance().GetVoNewParamByPort(port);
        if (p == nullptr) {
            OSV_ERR_TRACE("null voNewParam! voPort[%u].", port);
            continue;
        }
        u32 node = 0;
        if (OsvGetNodeIdxByVo(port, &node) != JVQV_OK) {
            OSV_WARN_TRACE("GetNodeIdxByVo failed! voPort[%u].", port);
            continue;
        }
        tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
        if (prop == nullptr) {
            OSV_ERR_TRACE("null nodeProp! voPort[%u].", port);
            continue;
        }
        const BVM_VideoPixel &px = p->format.stPixel;
        prop->outInfo.interlaced = px.interlaced ? 1 : 0;
        prop->outInfo.mode = p->format.mode;
        prop->outInfo.pixelFormat = px.pixelFormat;
        prop->outInfo.width = px.width;
        prop->outInfo.height = px.height;
        prop->outInfo.frameRate = px.frameRate;
        prop->ImgNo = p->ImgNo;
    }
    return JVQV_OK;
}

u32 VideoVlinkCreateVoNode(u32 node, const OsvVoNodeCtx *ctx)
{
    OSV_INFO_TRACE("OSV CreateVONode: voNode[%u].", node);
    u32 voPort = 0;
    if (OsvGetVoByNodeIdx(node, &voPort) != JVQV_OK) {
        OSV_ERR_TRACE("OsvGetVoByNodeIdx failed! voNode[%u].", node);
        return JVQV_ERR;
    }
    const tagOS_S_VO_PARAM *p = PortConfig::Instance().GetVoNewParamByPort(voPort);
    if (p == nullptr) {
        return JVQV_ERR;
    }
    if (p->bEnable == 0) {
        OSV_INFO_TRACE("bEnable = %d.", static_cast<int>(p->bEnable));
        return JVQV_ERR;
    }
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("enNodeType = %d.", static_cast<int>(prop->enNodeType));
    u32 ret = JVQV_ERR;
    switch (prop->enNodeType) {
        case OS_E_NODE_LOCAL_OUT:
            prop->enNodeType = OS_E_NODE_VO_CHN;
            ret = NuviVideoCreateVoChnNode(node, ctx);
            break;
        case OS_E_NODE_MSC_OUT:
        case OS_E_NODE_VO_CHN:
            ret = NuviVideoCreateVoChnNode(node, ctx);
            break;
        case OS_E_NODE_ENC:
        case OS_E_NODE_UVC:
            ret = NuviVideoCreateEncNode(node);
            break;
        case OS_E_NODE_AI_OUT:
            ret = NuviVideoCreateOutputNode(node);
            break;
        case OS_E_NODE_VIRTUAL_CAM:
            ret = NuviVideoCreateVirCamNode(node);
            break;
        default:
            break;
    }
    prop->ImgNo = p->ImgNo;
    if (ret == JVQV_OK) {
        OSV_INFO_TRACE("CreateVONode end, ret[%d], voNode[%u].", static_cast<int>(ret), node);
        return JVQV_OK;
    }
    OSV_ERR_TRACE("createvonode failed! nodeType[%d].", static_cast<int>(prop->enNodeType));
    return ret;
}

u32 NuviVideoCreateOutputNode(u32 node)
{
    u32 voPort = 0;
    if (OsvGetVoByNodeIdx(node, &voPort) != JVQV_OK) {
        OSV_ERR_TRACE("GetVoByNodeIdx failed! voNode = %d.", static_cast<int>(node));
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("voNode = %d, voPort = %d.", static_cast<int>(node), static_cast<int>(voPort));
    const tagOS_S_VO_PARAM *p = PortConfig::Instance().GetVoNewParamByPort(voPort);
    if (p == nullptr) {
        OSV_ERR_TRACE("nullptr voNewParam!");
        return JVQV_ERR;
    }
    if (OsGetVoTableByPort(voPort) == nullptr) {
        OSV_ERR_TRACE("nullptr voTab! voPort[%d].", static_cast<int>(voPort));
        return JVQV_ERR;
    }
    tagNuviVideoComponentParam rec;
    std::memset(&rec, 0, sizeof(rec));
    tagNuviVideoAiOutParam &r = rec.aiOut;
    r.srcViPort = p->aSubImg[0].viPort;
    r.srcImg = p->aSubImg[0].SrcImg;
    r.ImgNo = p->ImgNo;
    r.width = p->format.stPixel.width;
    r.height = p->format.stPixel.height;
    r.frameRate = p->format.stPixel.frameRate;
    r.kind = 17;
    r.processBuffer = OsGetLocalOutputProcessBuffer();
    r.headerMalloc = OsGetImageHeaderMalloc();
    r.headerFree = OsGetImageHeaderFree();
    OSV_INFO_TRACE("voNode[%d], W[%d], H[%d], F[%d]. srcViPort[%d], srcViImg[%d], dstVoImg[%d]", static_cast<int>(node),
                   static_cast<int>(r.width), static_cast<int>(r.height), static_cast<int>(r.frameRate),
                   static_cast<int>(r.srcViPort), static_cast<int>(r.srcImg), static_cast<int>(r.ImgNo));
    u32 ret = VlinkCreateNode(node, &rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("CreateNode is Failed voNode [%d].", static_cast<int>(node));
    }
    return ret;
}

u32 NuviVideoSetEncParam(u32 node, u32 nodeType, tagNuviVideoVEncParam *rec)
{
    u32 voPort = 0;
    if (rec == nullptr || OsvGetVoByNodeIdx(node, &voPort) != JVQV_OK) {
        OSV_ERR_TRACE("GetVoByNodeIdx failed! voNode = %d.", static_cast<int>(node));
        return JVQV_ERR;
    }
    PortConfig &store = PortConfig::Instance();
    const tagOS_S_VO_PARAM *p = store.GetVoNewParamByPort(voPort);
    if (p == nullptr) {
        OSV_ERR_TRACE("null voNewParam!");
        return JVQV_ERR;
    }
    u32 format = OSV_ENC_FORMAT_DEFAULT;
    u32 ret = VlinkGetNodeEncNodeFormat(node, nodeType, voPort, &format);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("GetNodeEncNodeFormat failed! voNode = %d, voPort = %d", static_cast<int>(node),
                      static_cast<int>(voPort));
        return ret;
    }
    const tagOS_S_SUB_IMG &s = p->aSubImg[0];
    rec->voPort = voPort;
    rec->ImgNo = p->ImgNo;
    rec->EncMagicNum = p->MagicNum;
    rec->width = p->format.stPixel.width;
    rec->height = p->format.stPixel.height;
    rec->ulFrameRate = p->format.stPixel.frameRate;
    rec->rect = {s.dstLeft, s.dstTop, s.dstRight, s.dstBottom, 0};
    rec->enNodeType = nodeType;
    rec->format = format;
    rec->encOutFunc = OsGetEncProcessBuffer();
    rec->encCreateFunc = OsGetEncCreateFunc();
    rec->codecType = p->codecType;
    OSV_INFO_TRACE("voNode = %u, voPort = %u, enNodeType = %d, vo.ulFormat = %u, finanl format = %d.", node, voPort,
                   static_cast<int>(nodeType), p->ulFormat, static_cast<int>(format));
    rec->enableFrmCtrl = 0;
    if (p->ulSubPicNum == 1) {
        const tagOS_S_VI_PARAM *vi = store.GetViNewParamByPort(s.viPort);
        if (vi == nullptr) {
            OSV_ERR_TRACE("null viNewParam! ViPort[%d]", static_cast<int>(s.viPort));
        } else if (vi->format.stPixel.frameRate != 0) {
            rec->enableFrmCtrl = 1;
            rec->ulSrcFrameRate = vi->format.stPixel.frameRate;
            rec->srcViPort = s.viPort;
        }
    }
    OSV_INFO_TRACE("voNode = %u, enableFrmCtrl = %u, ulSrcFrameRate = %u, ulFrameRate = %u, srcViPort = %u, "
                   "EncMagicNum = %u.",
                   node, rec->enableFrmCtrl, rec->ulSrcFrameRate, rec->ulFrameRate, rec->srcViPort, rec->EncMagicNum);
    return JVQV_OK;
}

u32 NuviVideoCreateEncNode(u32 node)
{
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp!");
        return JVQV_ERR;
    }
    if (prop->bOpen == 1) {
        OSV_ERR_TRACE("%s already created.", prop->szName);
        return JVQV_OK;
    }
    tagNuviVideoComponentParam rec;
    u32 ret = EncRecord(node, *prop, rec);
    if (ret != JVQV_OK) {
        return ret;
    }
    ret = VlinkCreateNode(node, &rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("OSV CreateNode enNode[%s] voNode[%d] fail", prop->szName, static_cast<int>(node));
    }
    return ret;
}

u32 NuviVideoUpdateEncNode(u32 node)
{
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null Enc nodeProp!");
        return JVQV_ERR;
    }
    if (prop->bOpen != 1) {
        OSV_ERR_TRACE("voNode[%d]: %s not created!", static_cast<int>(node), prop->szName);
        return JVQV_ERR;
    }
    tagNuviVideoComponentParam rec;
    u32 ret = EncRecord(node, *prop, rec);
    if (ret != JVQV_OK) {
        return ret;
    }
    ret = VlinkUpdateNode(node, &rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("OSV UpdateNode Enc Node fail voNode [%d].", static_cast<int>(node));
        return ret;
    }
    OSV_INFO_TRACE("NuviVideoUpdateEncNode success! voNode = %d", static_cast<int>(node));
    return JVQV_OK;
}

u32 NuviVideoCreateVirCamNode(u32 node)
{
    u32 voPort = 0;
    if (OsvGetVoByNodeIdx(node, &voPort) != JVQV_OK) {
        OSV_ERR_TRACE("GetVoByNodeIdx failed! voNode = %d, voPort = %d", static_cast<int>(node),
                      static_cast<int>(voPort));
        return JVQV_ERR;
    }
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp!");
        return JVQV_ERR;
    }
    PortConfig &store = PortConfig::Instance();
    const tagOS_S_VO_PARAM *p = store.GetVoNewParamByPort(voPort);
    if (p == nullptr) {
        OSV_ERR_TRACE("null voNewParam!");
        return JVQV_ERR;
    }
    if (prop->bOpen == 1) {
        OSV_ERR_TRACE("%s already created.", prop->szName);
        return JVQV_OK;
    }
    tagNuviVideoComponentParam rec;
    std::memset(&rec, 0, sizeof(rec));
    tagNuviVideoVirCamParam &r = rec.virCam;
    if (p->ulSubPicNum == 1) {
        const tagOS_S_VI_PARAM *vi = store.GetViNewParamByPort(p->aSubImg[0].viPort);
        r.srcFrameRate = vi != nullptr ? vi->format.stPixel.frameRate : 0;
    }
    r.ctrlPort = p->ctrlPort;
    r.width = p->format.stPixel.width;
    r.height = p->format.stPixel.height;
    r.frameRate = p->format.stPixel.frameRate;
    r.kind = 3;
    r.vdmProcess = OsGetVdmProcessBuffer();
    OSV_INFO_TRACE("voNode = %u, width = %u, height = %u, frame = %u", node, r.width, r.height, r.frameRate);
    u32 ret = VlinkCreateNode(node, &rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("OSV CreateNode enNode[%s] voNode[%d] fail", prop->szName, static_cast<int>(node));
    }
    return ret;
}

u32 NuviVideoCreateVoChnNode(u32 node, const OsvVoNodeCtx *ctx)
{
    return ApplyVoChn(node, ctx, false);
}

u32 NuviVideoUpdateVoChnNode(u32 node, const OsvVoNodeCtx *ctx)
{
    return ApplyVoChn(node, ctx, true);
}

u32 NuviVideoReFreshVoChnNodeParam(u32 voPort, tagOS_S_NODE_PROP *prop, const tagOS_S_VO_PARAM *param,
                                   const tagOS_S_PORT_ENTRY *entry)
{
    if (param == nullptr) {
        OSV_ERR_TRACE("null voNewParam!");
        return JVQV_ERR;
    }
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp!");
        return JVQV_ERR;
    }
    if (entry == nullptr) {
        OSV_ERR_TRACE("null voTab!");
        return JVQV_ERR;
    }
    CopyPicInfo(prop->inInfo, voPort, *param, *entry);
    CopyPicInfo(prop->outInfo, voPort, *param, *entry);
    const tagOS_S_SUB_IMG &s = param->aSubImg[0];
    prop->outInfo.option = s.option;
    prop->outInfo.gpu = s.gpu;
    prop->outInfo.memc = s.memc;
    prop->outInfo.windowByte = WindowByte(s);
    return JVQV_OK;
}

u32 OS_VoSetDefaultImage(u32 vo, u64 arg, const char *image)
{
    if (Call<&NuviVideoVlinkVoSetDefaultImage>(vo, static_cast<unsigned long>(arg), image) != 0) {
        OSV_ERR_TRACE("NuviVideoVlinkVoSetDefaultImage failed!");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 VideoVlinkUpdateVoNode(u32 voNode, const tagOS_S_VO_PARAM *rec, tagOS_S_NODE_PROP *prop, const OsvVoNodeCtx *ctx)
{
    OSV_INFO_TRACE("UpdateVONode: voNode = %u.", voNode);
    if (rec == nullptr || prop == nullptr) {
        OSV_ERR_TRACE("UpdateNode end: ret[%d], voNode[%u].", 1, voNode);
        return JVQV_ERR;
    }
    u32 ret = JVQV_OK;
    if (prop->enNodeType == OS_E_NODE_ENC || prop->enNodeType == OS_E_NODE_UVC) {
        ret = NuviVideoUpdateEncNode(voNode);
    } else if (prop->enNodeType == OS_E_NODE_VO_CHN) {
        ret = NuviVideoUpdateVoChnNode(voNode, ctx);
    }
    if (ret == JVQV_OK) {
        prop->ImgNo = rec->ImgNo;
    }
    OSV_INFO_TRACE("UpdateNode end: ret[%d], voNode[%u].", static_cast<int>(ret), voNode);
    return ret;
}

}  // extern "C"
