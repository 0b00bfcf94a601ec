/*
 * Input node creation (os_vid_graph.h): an input port's new record and its
 * port table entry become the creation record of its node kind, the node is
 * created in the video link and its property record refreshed. Decoder and
 * camera nodes are also updated in place.
 */
#include <cstring>

#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_graph.h"
#include "os_vid_internal.h"
#include "os_vid_run_ctrl.h"
#include "os_vid_vi_process.h"

namespace {

#define OSV_VI_PORT_NO_NODE 16u
#define OSV_TEST_RESIZE_FIRST 22u
#define OSV_TEST_RESIZE_LAST 23u
#define OSV_TEST_RESIZE_W 320u
#define OSV_TEST_RESIZE_H 180u
#define OSV_TEST_NAME_MAX 198u
#define OSV_DEC_PORT_TYPE 2u

i32 Either23(u32 v, i32 other)
{
    return v == 2 || v == 3 ? static_cast<i32>(v) : other;
}
i32 Below(u32 v, u32 limit, i32 other)
{
    return v < limit ? static_cast<i32>(v) : other;
}

// Copies at most limit - 1 characters of src and its terminator into dst
// (limit bytes); 1 when src does not fit.
u32 CopyName(char *dst, size_t limit, const char *src, size_t srcSize)
{
    size_t n = strnlen(src, srcSize);
    if (n >= limit) {
        return JVQV_ERR;
    }
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return JVQV_OK;
}

void FillCam(tagNuviVideoCamParam &r, u32 viPort, const tagOS_S_VI_PARAM &p, const tagOS_S_PORT_ENTRY &e)
{
    const BVM_VideoPixel &px = p.format.stPixel;
    r.ImgNo = p.ImgNo;
    r.width = px.width;
    r.height = px.height;
    r.frameRate = px.frameRate;
    r.interlaced = px.interlaced ? 1 : 0;
    r.bMirror = p.bMirror;
    r.word7 = 0;
    r.word8 = 1;
    r.mipiLaneNum = p.format.mipiLaneNum;
    r.viPort = viPort;
    r.viPortType = JVQV_GetViPortType(viPort);
    r.pixelFormat = px.pixelFormat;
    r.fmt = e.fmt;
    r.colorDepth = Either23(px.colorDepth, 2);
    r.colorSpace = Either23(px.colorSpace, 3);
    r.colorGamut = Below(px.colorGamut, 3, 1);
    r.dynamicRange = Below(px.dynamicRange, 2, 0);
}

void FillTest(tagNuviVideoTestParam &r, u32 node, const tagOS_S_VI_PARAM &p, const tagOS_S_PORT_ENTRY &e)
{
    const BVM_VideoPixel &px = p.format.stPixel;
    r.width = px.width;
    r.height = px.height;
    r.frameRate = px.frameRate;
    r.kind = 14;
    bool resize = node >= OSV_TEST_RESIZE_FIRST && node <= OSV_TEST_RESIZE_LAST;
    r.resize = resize ? 1 : 0;
    r.resizeWidth = resize ? OSV_TEST_RESIZE_W : 0;
    r.resizeHeight = resize ? OSV_TEST_RESIZE_H : 0;
    r.fmt = e.fmt;
}

// The decoder record; with colours for a creation, without for an update.
void FillDec(tagNuviVideoVDecParam &r, u32 viPort, const tagOS_S_VI_PARAM &p, const tagOS_S_PORT_ENTRY &e,
             bool colours)
{
    const BVM_VideoPixel &px = p.format.stPixel;
    r.ImgNo = p.ImgNo;
    r.viPort = viPort;
    r.width = px.width;
    r.height = px.height;
    r.frameRate = px.frameRate;
    r.frameRate2 = px.frameRate;
    r.portTypeFlag = p.enViPortType == OSV_DEC_PORT_TYPE ? 1 : 0;
    r.kind = 3;
    r.fmt = e.fmt;
    r.releaseBuffer = OsGetDecReleaseBuffer();
    if (colours) {
        r.colorDepth = Either23(px.colorDepth, 0);
        r.colorSpace = static_cast<i32>(px.colorSpace < 3 ? px.colorSpace : 3);
        r.colorGamut = Below(px.colorGamut, 3, 0);
        r.dynamicRange = Below(px.dynamicRange, 2, 0);
    }
    r.option = p.option ? 1 : 0;
    if (CopyName(r.name, sizeof(r.name), p.picPath, sizeof(p.picPath)) != JVQV_OK) {
        OSV_ERR_TRACE("strcpy_s fail, ret:%d", 1);
    }
}

enum class ShareKind { DataAuxIn, ScreenIn, Extern, ScreenCapture };

void FillShareIn(tagNuviVideoShareInParam &r, ShareKind kind, u32 viPort, const tagOS_S_VI_PARAM &p)
{
    const BVM_VideoPixel &px = p.format.stPixel;
    r.viPort = viPort;
    r.dataAuxInKey = OS_GetDataAuxInKey();
    r.frameRate = px.frameRate;
    r.width = px.width;
    r.height = px.height;
    if (kind == ShareKind::ScreenCapture) {
        r.closingWord = p.picWord;
        r.captureStatusNotify = NuviVideoViCaptureStatusNotify;
        r.motionNotify = NuviVideoViMotionNotify;
        return;
    }
    r.taskId = p.taskId;
    if (kind == ShareKind::ScreenIn) {
        r.taskWord = p.taskWord;
        std::memcpy(r.picBaseInfo, &p.picBaseInfo, sizeof(r.picBaseInfo));
    }
    if (kind == ShareKind::DataAuxIn) {
        r.picCallback = reinterpret_cast<void *>(p.picCallback);
    }
    r.closingHandle = p.picHandle;
}

void FillVirtualIn(tagNuviVideoVirtualInParam &r, u32 viPort, const tagOS_S_VI_PARAM &p, const tagOS_S_PORT_ENTRY &e)
{
    const BVM_VideoPixel &px = p.format.stPixel;
    r.viPort = viPort;
    r.width = px.width;
    r.height = px.height;
    r.frameRate = px.frameRate;
    r.frameRate2 = px.frameRate;
    r.kind = 7;
    r.fmt = e.fmt;
    r.colorDepth = Either23(px.colorDepth, 0);
    r.colorSpace = 0;
    r.colorGamut = px.colorGamut <= 2 ? static_cast<i32>(px.colorGamut) : 0;
    r.dynamicRange = px.dynamicRange <= 1 ? static_cast<i32>(px.dynamicRange) : 0;
}

// Steps 4 to 7 of every creator: the node type, the channel check, the
// creation and the property refresh.
u32 CreateAndRefresh(u32 node, tagNuviVideoComponentParam &rec, u32 setType, bool channelCheck,
                     const tagOS_S_VI_PARAM *param, const tagOS_S_PORT_ENTRY *entry)
{
    if (setType != OS_E_NODE_BUTT) {
        tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
        if (prop == nullptr) {
            OSV_ERR_TRACE("null nodeProp!");
            return JVQV_ERR;
        }
        prop->enNodeType = setType;
    }
    u32 channel = 0;
    u32 ret = channelCheck ? NuviVideoGetInputPortByNode(node, &channel) : JVQV_OK;
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("GetInputPortByNode is Failed! viNode is [%d].", static_cast<int>(node));
        return ret;
    }
    ret = VlinkCreateNode(node, &rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("VlinkCreateNode is Failed! viNode is [%d].", static_cast<int>(node));
        return ret;
    }
    ret = NuviVideoReFreshViNodeParam(node, param, entry);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("ReFreshViNodeParam is Failed! viNode is [%d].", static_cast<int>(node));
    }
    return ret;
}

struct ViNodeData {
    u32 viPort = 0;
    tagOS_S_VI_PARAM *param = nullptr;
    const tagOS_S_PORT_ENTRY *entry = nullptr;
};

u32 GetData(u32 node, ViNodeData &d)
{
    u32 ret = NuviVideoGetViNodeParam(node, &d.viPort, &d.param, &d.entry);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("GetViNodeParam failed! viNode is [%d].", static_cast<int>(node));
    }
    return ret;
}

// The steps every creator shares around fill, which writes the kind's
// record (and its name) and answers 0 or the code to end with.
template <typename Fill>
u32 CreateWith(u32 node, u32 setType, bool channelCheck, Fill fill)
{
    ViNodeData d;
    u32 ret = GetData(node, d);
    if (ret != JVQV_OK) {
        return ret;
    }
    tagNuviVideoComponentParam rec;
    std::memset(&rec, 0, sizeof(rec));
    ret = fill(rec, d);
    if (ret != JVQV_OK) {
        return ret;
    }
    return CreateAndRefresh(node, rec, setType, channelCheck, d.param, d.entry);
}

u32 CreateShareIn(u32 node, ShareKind kind, u32 type)
{
    return CreateWith(node, type, kind != ShareKind::ScreenCapture, [&](tagNuviVideoComponentParam &rec, ViNodeData &d) {
        tagNuviVideoShareInParam &r = rec.shareIn;
        FillShareIn(r, kind, d.viPort, *d.param);
        if (kind == ShareKind::ScreenIn) {
            OSV_INFO_TRACE("compParam: width[%u] height[%u] frameRate[%u] taskId[%u]", r.width, r.height, r.frameRate,
                           r.taskId);
        } else {
            OSV_INFO_TRACE("compParam: width[%d] height[%d] frameRate[%u]", static_cast<int>(r.width),
                           static_cast<int>(r.height), r.frameRate);
        }
        if (kind != ShareKind::ScreenCapture &&
            CopyName(r.appName, sizeof(r.appName), d.param->appName, sizeof(d.param->appName)) != JVQV_OK) {
            OSV_ERR_TRACE("strcpy viNewParam to appName Failed!, viNode is [%d].", static_cast<int>(node));
            return static_cast<u32>(JVQV_ERR);
        }
        return static_cast<u32>(JVQV_OK);
    });
}

// The channel check and the in-place update of an open input node.
u32 UpdateInPlace(u32 node, tagNuviVideoComponentParam &rec)
{
    u32 channel = 0;
    u32 ret = NuviVideoGetInputPortByNode(node, &channel);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("GetInputPortByNode is Failed! viNode is [%u].", node);
        return ret;
    }
    ret = VlinkUpdateNode(node, &rec);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("VlinkUpdateNode failed! viNode is [%u].", node);
    }
    return ret;
}

typedef u32 (*ViCreator)(u32 node);

struct ViCreatorRow {
    u32 type;
    ViCreator create;
};

const ViCreatorRow kViCreators[] = {
    {OS_E_NODE_VI, NuviVideoCreateCameraNode},          {OS_E_NODE_TEST, NuviVideoCreateTestNode},
    {OS_E_NODE_DEC, NuviVideoCreateDecNode},            {OS_E_NODE_DATA_AUX_IN, NuviVideoCreateDataAuxInNode},
    {OS_E_NODE_SCREEN_IN, NuviVideoCreateScreenInNode}, {OS_E_NODE_VIRTUAL_IN, NuviVideoCreateVirtualInNode},
    {OS_E_NODE_CAST_IN, NuviVideoCreateCastIn},
};

}  // namespace

extern "C" {

u32 OsvIsViNeedOpen(u32 viPort)
{
    const tagOS_S_VI_PARAM *p = viPort < OS_VI_PORT_NUM ? PortConfig::Instance().GetViNewParamByPort(viPort) : nullptr;
    if (p == nullptr) {
        return 0;
    }
    if (p->bEnable == 1) {
        OSV_INFO_TRACE("viPort[%u] bEnable[%u].", viPort, p->bEnable);
    }
    return p->bEnable;
}

u32 VideoVlinkOpenVi(u32 viPort)
{
    if (viPort >= OS_VI_PORT_NUM || viPort == OSV_VI_PORT_NO_NODE) {
        OSV_ERR_TRACE("input enVi[%u] err!", viPort);
        return JVQV_ERR;
    }
    u32 node = 0;
    if (OsvGetNodeIdxByVi(viPort, &node) != JVQV_OK) {
        OSV_ERR_TRACE("GetNodeIdxByVi[%u] failed!", viPort);
        return JVQV_ERR;
    }
    OSV_INFO_TRACE("viPort = %u --> viNode = %u.", viPort, node);
    if (VideoVlinkCreateViNode(node) != JVQV_OK) {
        OSV_ERR_TRACE("OSV CreateVINode err, open ViNode[%u] fail!", node);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 VideoVlinkCreateViNode(u32 node)
{
    OSV_INFO_TRACE("viNode = %u.", node);
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp!");
        return JVQV_ERR;
    }
    if (prop->bOpen != 0) {
        OSV_ERR_TRACE("viNode[%u] already opened.", node);
        return JVQV_OK;
    }
    u32 type = prop->enNodeType;
    OSV_INFO_TRACE("viNode=%u nodeType=%d", node, static_cast<int>(type));
    ViCreator create = NuviVideoCreateExternInNode;
    for (const ViCreatorRow &row : kViCreators) {
        if (row.type == type) {
            create = row.create;
            break;
        }
    }
    u32 ret = create(node);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("createvinode failed! nodeType[%d].", static_cast<int>(type));
    }
    return ret;
}

u32 NuviVideoGetViNodeParam(u32 node, u32 *viPort, tagOS_S_VI_PARAM **param, const tagOS_S_PORT_ENTRY **entry)
{
    if (entry == nullptr) {
        OSV_ERR_TRACE("null viTab!");
        return JVQV_ERR;
    }
    if (param == nullptr || viPort == nullptr) {
        OSV_ERR_TRACE("null viNewParam!");
        return JVQV_ERR;
    }
    if (OsvGetViPortByNode(node, viPort) != JVQV_OK) {
        OSV_ERR_TRACE("GetViPortByNode is failed! viNode is [%d].", static_cast<int>(node));
        return JVQV_ERR;
    }
    *param = PortConfig::Instance().GetViNewParamByPort(*viPort);
    *entry = OsGetViTableByPort(*viPort);
    if (*param == nullptr || *entry == nullptr) {
        OSV_ERR_TRACE("GetViNewParamByPort is failed! viPort is [%d].", static_cast<int>(*viPort));
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 NuviVideoCreateCameraNode(u32 node)
{
    return CreateWith(node, OS_E_NODE_BUTT, true, [](tagNuviVideoComponentParam &rec, ViNodeData &d) {
        FillCam(rec.cam, d.viPort, *d.param, *d.entry);
        if (CopyName(rec.cam.devName, sizeof(rec.cam.devName), d.param->devName, sizeof(d.param->devName)) != JVQV_OK) {
            OSV_ERR_TRACE("strcpy_s fail");
            return static_cast<u32>(JVQV_ERR);
        }
        return static_cast<u32>(JVQV_OK);
    });
}

u32 NuviVideoCreateTestNode(u32 node)
{
    return CreateWith(node, OS_E_NODE_BUTT, true, [node](tagNuviVideoComponentParam &rec, ViNodeData &d) {
        FillTest(rec.test, node, *d.param, *d.entry);
        if (CopyName(rec.test.picFileName, OSV_TEST_NAME_MAX + 1, d.param->testPic.picFileName,
                     sizeof(d.param->testPic.picFileName)) != JVQV_OK) {
            OSV_ERR_TRACE("copy fileAddr is Failed! viNode is [%d].", static_cast<int>(node));
            return static_cast<u32>(JVQV_ERR);
        }
        return static_cast<u32>(JVQV_OK);
    });
}

u32 NuviVideoCreateDecNode(u32 node)
{
    return CreateWith(node, OS_E_NODE_BUTT, true, [](tagNuviVideoComponentParam &rec, ViNodeData &d) {
        FillDec(rec.dec, d.viPort, *d.param, *d.entry, true);
        return static_cast<u32>(JVQV_OK);
    });
}

u32 NuviVideoCreateDataAuxInNode(u32 node)
{
    return CreateShareIn(node, ShareKind::DataAuxIn, OS_E_NODE_DATA_AUX_IN);
}

u32 NuviVideoCreateScreenInNode(u32 node)
{
    return CreateShareIn(node, ShareKind::ScreenIn, OS_E_NODE_SCREEN_IN);
}

u32 NuviVideoCreateExternInNode(u32 node)
{
    return CreateShareIn(node, ShareKind::Extern, OS_E_NODE_ZIR_AUX_IN);
}

u32 NuviVideoCreateCastIn(u32 node)
{
    return CreateShareIn(node, ShareKind::ScreenCapture, OS_E_NODE_CAST_IN);
}

u32 NuviVideoCreateVirtualInNode(u32 node)
{
    return CreateWith(node, OS_E_NODE_BUTT, true, [](tagNuviVideoComponentParam &rec, ViNodeData &d) {
        FillVirtualIn(rec.virtualIn, d.viPort, *d.param, *d.entry);
        return static_cast<u32>(JVQV_OK);
    });
}

u32 NuviVideoUpdateDecNode(u32 node)
{
    ViNodeData d;
    u32 ret = NuviVideoGetViNodeParam(node, &d.viPort, &d.param, &d.entry);
    if (ret != JVQV_OK) {
        OSV_ERR_TRACE("GetViNodeParam failed! viNode is [%u].", node);
        return ret;
    }
    tagNuviVideoComponentParam rec;
    std::memset(&rec, 0, sizeof(rec));
    FillDec(rec.dec, d.viPort, *d.param, *d.entry, false);
    return UpdateInPlace(node, rec);
}

u32 NuviVideoUpdateCameraNode(u32 node)
{
    u32 viPort = 0;
    if (OsvGetViPortByNode(node, &viPort) != JVQV_OK) {
        OSV_ERR_TRACE("GetViPortByNode is failed! viNode is [%u].", node);
        return JVQV_ERR;
    }
    const tagOS_S_VI_PARAM *p = PortConfig::Instance().GetViNewParamByPort(viPort);
    if (p == nullptr) {
        OSV_ERR_TRACE("GetViNewParamByPort failed! viPort is [%u].", viPort);
        return JVQV_ERR;
    }
    tagNuviVideoComponentParam rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.cam.bMirror = p->bMirror;
    return UpdateInPlace(node, rec);
}

u32 NuviVideoReFreshViNodeParam(u32 node, const tagOS_S_VI_PARAM *param, const tagOS_S_PORT_ENTRY *entry)
{
    if (param == nullptr) {
        OSV_ERR_TRACE("null viNewParam!");
        return JVQV_ERR;
    }
    if (entry == nullptr) {
        OSV_ERR_TRACE("null viTab!");
        return JVQV_ERR;
    }
    tagOS_S_NODE_PROP *prop = OsGetNodePropByIdx(node);
    if (prop == nullptr) {
        OSV_ERR_TRACE("null nodeProp!");
        return JVQV_ERR;
    }
    const BVM_VideoPixel &px = param->format.stPixel;
    tagOS_S_NODE_PIC_INFO &in = prop->inInfo;
    in.interlaced = px.interlaced ? 1 : 0;
    in.pixelFormat = px.pixelFormat;
    in.width = px.width;
    in.height = px.height;
    in.frameRate = px.frameRate;
    in.fmt = entry->fmt;
    in.colorDepth = px.colorDepth;
    in.colorSpace = px.colorSpace;
    in.colorGamut = px.colorGamut;
    in.dynamicRange = px.dynamicRange;
    prop->outInfo = in;
    prop->ImgNo = param->ImgNo;
    prop->testPic = param->testPic;
    return JVQV_OK;
}

}  // extern "C"
