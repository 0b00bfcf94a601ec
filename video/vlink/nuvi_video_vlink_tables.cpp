/*
 * The node function tables and what stands behind them: typed creation of
 * a node from the engine's creation record, linking through the input's
 * builder, parameter updates and destruction.
 */
#include "nuvi_video_vlink_tables.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "nuvi_video_data_container.h"
#include "nuvi_video_vlink_builder.h"
#include "vlink_internal.h"

namespace {

std::string ContainerName(u32 nodeId)
{
    return "Node[" + std::to_string(nodeId) + "]PresentParam";
}

int ReadUnsigned(const std::string &name, const char *key, u32 &value)
{
    std::shared_ptr<DataContainer> container = DataContainer::GetInstance(name);
    unsigned read = value;
    int ret = container->GetDataByString<unsigned int>(key, read);
    if (ret == 0) {
        value = read;
    }
    return ret;
}

// A bounded copy of a text of at most size bytes with its terminator into
// out (outSize bytes); false, with out empty, when it does not fit.
bool CopyText(char *out, size_t outSize, const char *text, size_t size)
{
    size_t length = strnlen(text, size);
    if (length >= size || length >= outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// The parameter record of each node class, from the creation record.
ViDevInfo BuildParam(ScreenCaptureNode *, u32 portId, u32 imgNo, void *comp)
{
    return VlinkCreateScreenIn(portId, imgNo, *static_cast<tagNuviVideoShareInParam *>(comp));
}
tagCameraCaptureParams BuildParam(CameraCaptureNode *, u32 portId, u32 imgNo, void *comp)
{
    return VlinkCreateCameraIn(portId, imgNo, *static_cast<tagNuviVideoCamParam *>(comp));
}
TestDevInfo BuildParam(TestInputInputNode *, u32 portId, u32 imgNo, void *comp)
{
    return VlinkCreateTest(portId, imgNo, *static_cast<tagNuviVideoTestParam *>(comp));
}
tagNuviVideoVDecParam BuildParam(VirtualDecoderNode *, u32, u32, void *comp)
{
    return *static_cast<tagNuviVideoVDecParam *>(comp);
}
VencDevInfo BuildParam(VirtualEncoderNode *, u32, u32 imgNo, void *comp)
{
    VencDevInfo info{};
    (void)ConvertVencInfo(imgNo, info, *static_cast<tagNuviVideoVEncParam *>(comp));
    return info;
}
tagNuviVideoVoChnParam BuildParam(VideoPreviewNode *, u32, u32, void *comp)
{
    return *static_cast<tagNuviVideoVoChnParam *>(comp);
}
VoDevInfo BuildParam(VirtualCameraNode *, u32, u32, void *comp)
{
    return VlinkCreateVirCam(*static_cast<tagNuviVideoVirCamParam *>(comp));
}

template <typename T>
int CreateVarietyNode(u32 nodeId, void *compParam)
{
    if (compParam == nullptr) {
        std::printf("compParam is nullpter\n");
        VLINK_ERR("null compParam! nodeId[%d].", nodeId);
        return 1;
    }
    std::string name = ContainerName(nodeId);
    u32 imgNo = 0;
    int ret = ReadUnsigned(name, "imgNo", imgNo);
    if (ret != 0) {
        VLINK_ERR("%s has no unsigned imgNo", name.c_str());
        return ret;
    }
    u32 portId = 0;
    ret = ReadUnsigned(name, "portId", portId);
    if (ret != 0) {
        VLINK_ERR("%s has no unsigned portId", name.c_str());
        return ret;
    }
    std::shared_ptr<T> node = VideoVlinkNode::GetNodeByUnique<T>(imgNo);
    if (node == nullptr) {
        (void)VideoVlinkNode::CreateNodeByUnique<T>(imgNo);
        node = VideoVlinkNode::GetNodeByUnique<T>(imgNo);
        if (node == nullptr) {
            VLINK_ERR("nodePtr still null");
            std::printf("nodePtr still null\n");
            return 1;
        }
    }
    VLINK_INFO("CREATE_VARIETY_NODE, nodeId %d", nodeId);
    return node->SetParam(BuildParam(static_cast<T *>(nullptr), portId, imgNo, compParam));
}

// Cuts both sides of every link of node. Linked nodes hold each other, and
// once the node is out of the registry no unbind can find it: a link left
// in place would keep both ends, and a source's capture, alive for good.
// Without its outputs a source's stop always stops its capture.
void UnlinkNode(const std::shared_ptr<VideoVlinkNode> &node)
{
    for (const VideoVlinkNode::Ptr &prev : node->CopyPrevList()) {
        (void)prev->DisconnectFromNode(node, true);
        (void)node->DisconnectFromNode(prev, false);
    }
    for (const VideoVlinkNode::Ptr &next : node->CopyNextList()) {
        (void)node->DisconnectFromNode(next, true);
        (void)next->DisconnectFromNode(node, false);
    }
}

template <typename T>
int DestroyVarietyNode(u32 nodeId)
{
    u32 imgNo = 0;
    (void)GetImgNoFromNodeId(nodeId, imgNo);
    std::shared_ptr<T> node = VideoVlinkNode::GetNodeByUnique<T>(imgNo);
    if (node == nullptr) {
        VLINK_INFO_TRACE("node has closed");
        return 0;
    }
    UnlinkNode(node);
    (void)node->StopProcess();
    (void)VideoVlinkNode::DeleteNodeByUnique(imgNo);
    VlinkBuilderFactory::GetInstance().DeleteBuilder(imgNo);
    return 0;
}

template <bool Bind>
int VlinkLink(u32 child, u32 parent)
{
    u32 childImg = 0;
    u32 parentImg = 0;
    (void)GetImgNoFromNodeId(child, childImg);
    (void)GetImgNoFromNodeId(parent, parentImg);
    VLINK_INFO_TRACE("child imgNo[%u] parent imgNo[%u]", childImg, parentImg);
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(parentImg);
    if (builder == nullptr) {
        VLINK_ERR("builder is nullptr");
        return 1;
    }
    if (!Bind) {
        int ret = builder->UnBindVo(childImg);
        if (ret != 0) {
            VLINK_ERR("UnBindVo failed");
        }
        return ret;
    }
    int ret = builder->BindVo(childImg);
    if (ret != 0) {
        VLINK_ERR("BindVo failed");
        return ret;
    }
    VlinkBuilderFactory::GetInstance().PrintLink();
    return 0;
}

int VlinkBind(u32 child, u32 parent)
{
    return VlinkLink<true>(child, parent);
}

int VlinkUnbind(u32 child, u32 parent)
{
    return VlinkLink<false>(child, parent);
}

int VlinkUpdateVENC(u32 nodeId, void *compParam)
{
    if (compParam == nullptr) {
        VLINK_ERR("null compParam! encId[%u].", nodeId);
        return 1;
    }
    u32 imgNo = 0;
    int ret = GetImgNoFromNodeId(nodeId, imgNo);
    if (ret != 0) {
        VLINK_ERR("%s has no unsigned imgNo", ContainerName(nodeId).c_str());
        return ret;
    }
    std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(imgNo);
    if (node == nullptr) {
        VLINK_ERR("not find encoder Node! encId %u", nodeId);
        return 1;
    }
    VencDevInfo info{};
    (void)ConvertVencInfo(imgNo, info, *static_cast<tagNuviVideoVEncParam *>(compParam));
    ret = node->SetParam(info);
    if (ret != 0) {
        VLINK_ERR("SetParam failed");
        return ret;
    }
    unsigned vi = node->GetViNodeId();
    if (vi == VLINK_NO_VI_NODE) {
        return 0;
    }
    std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilderNoCreate(vi);
    if (builder == nullptr) {
        return 0;
    }
    ret = builder->UpdateVoParam(node->GetNodeId(), OS_E_MPP_DEV_VENC,
                                 static_cast<tagNuviVideoComponentParam *>(compParam));
    if (ret != 0) {
        VLINK_ERR("UpdateVoParam failed");
    }
    return ret;
}

template <typename T, typename R>
int UpdateOutput(u32 nodeId, void *compParam, const char *nullText)
{
    if (compParam == nullptr) {
        VLINK_ERR("%s node [%d].", nullText, nodeId);
        return 1;
    }
    u32 imgNo = 0;
    (void)GetImgNoFromNodeId(nodeId, imgNo);
    std::shared_ptr<T> node = VideoVlinkNode::GetNodeByUnique<T>(imgNo);
    if (node == nullptr) {
        VLINK_ERR("not find OutputNode!");
        return 1;
    }
    return node->UpdateParam(*static_cast<const R *>(compParam));
}

int VlinkUpdateVdec(u32 nodeId, void *compParam)
{
    return UpdateOutput<VirtualDecoderNode, tagNuviVideoVDecParam>(nodeId, compParam, "compParam is null!");
}

int VlinkUpdateVoChn(u32 nodeId, void *compParam)
{
    return UpdateOutput<VideoPreviewNode, tagNuviVideoVoChnParam>(nodeId, compParam, "compParam is null!");
}

int VlinkDumpNothing(u32, void *, u32)
{
    return 0;
}

}  // namespace

int GetImgNoFromNodeId(u32 nodeId, u32 &imgNo)
{
    return ReadUnsigned(ContainerName(nodeId), "imgNo", imgNo);
}

// Video link node types: 0 camera, 2 test image, 3 decoder, 4 shared data
// (a parent only), 7 screen capture, 10 encoder, 13 preview, 29 virtual camera.
tagNuviVideoCreateNodeFun g_vlinkCreateTable[VLINK_CREATE_ENTRIES] = {
    {10, &CreateVarietyNode<VirtualEncoderNode>}, {29, &CreateVarietyNode<VirtualCameraNode>},
    {0, &CreateVarietyNode<CameraCaptureNode>},   {3, &CreateVarietyNode<VirtualDecoderNode>},
    {2, &CreateVarietyNode<TestInputInputNode>},  {7, &CreateVarietyNode<ScreenCaptureNode>},
    {13, &CreateVarietyNode<VideoPreviewNode>},
};
tagNuviVideoDestroyNodeFun g_vlinkDestroyTable[VLINK_DESTROY_ENTRIES] = {
    {10, &DestroyVarietyNode<VirtualEncoderNode>}, {29, &DestroyVarietyNode<VirtualCameraNode>},
    {0, &DestroyVarietyNode<CameraCaptureNode>},   {3, &DestroyVarietyNode<VirtualDecoderNode>},
    {2, &DestroyVarietyNode<TestInputInputNode>},  {13, &DestroyVarietyNode<VideoPreviewNode>},
    {7, &DestroyVarietyNode<ScreenCaptureNode>},
};
tagNuviVideoBindNodeFun g_vlinkBindTable[VLINK_BIND_ENTRIES] = {
    {10, 0, &VlinkBind}, {13, 0, &VlinkBind}, {29, 3, &VlinkBind}, {29, 2, &VlinkBind}, {10, 2, &VlinkBind},
    {13, 2, &VlinkBind}, {10, 7, &VlinkBind}, {13, 3, &VlinkBind}, {10, 4, &VlinkBind}, {13, 4, &VlinkBind},
};
tagNuviVideoUnBindNodeFun g_vlinkUnBindTable[VLINK_BIND_ENTRIES] = {
    {10, 0, &VlinkUnbind}, {13, 0, &VlinkUnbind}, {29, 3, &VlinkUnbind}, {29, 2, &VlinkUnbind},
    {10, 2, &VlinkUnbind}, {13, 2, &VlinkUnbind}, {10, 7, &VlinkUnbind}, {13, 3, &VlinkUnbind},
    {10, 4, &VlinkUnbind}, {13, 4, &VlinkUnbind},
};
tagNuviVideoUpdateNodeFun g_vlinkUpdateTable[VLINK_UPDATE_ENTRIES] = {
    {10, &VlinkUpdateVENC}, {3, &VlinkUpdateVdec}, {13, &VlinkUpdateVoChn},
};
tagNuviVideoDumpNodeFun g_vlinkDumpTable[VLINK_DUMP_ENTRIES] = {
    {10, &VlinkDumpNothing}, {3, &VlinkDumpNothing},
};

int ConvertVencInfo(u32 imgNo, VencDevInfo &out, tagNuviVideoVEncParam &in)
{
    out.srcViPort = in.srcViPort;
    out.voPort = in.voPort;
    out.imgNo = imgNo;
    out.EncMagicNum = in.EncMagicNum;
    out.width = in.width;
    out.height = in.height;
    out.ulSrcFrameRate = in.ulSrcFrameRate;
    out.ulFrameRate = in.ulFrameRate;
    out.enableFrmCtrl = in.enableFrmCtrl;
    out.enNodeType = in.enNodeType;
    out.format = in.format;
    out.encOutFunc = reinterpret_cast<VlinkEncOutFunc>(in.encOutFunc);
    out.encCreateFunc = reinterpret_cast<VlinkEncCreateFunc>(in.encCreateFunc);
    out.rect.left = in.rect.left;
    out.rect.top = in.rect.top;
    out.rect.width = in.rect.width;
    out.rect.height = in.rect.height;
    out.codecType = in.codecType;
    VLINK_INFO_TRACE("venc imgNo[%u] %ux%u fps[%u] format[%u] codec[%u]", out.imgNo, out.width, out.height,
                     out.ulFrameRate, out.format, out.codecType);
    return 0;
}

ViDevInfo VlinkCreateScreenIn(u32 portId, u32 imgNo, const tagNuviVideoShareInParam &comp)
{
    ViDevInfo info{};
    info.imgNo = imgNo;
    info.portId = portId;
    info.width = comp.width;
    info.height = comp.height;
    info.captureFps = comp.frameRate;
    info.outFps = comp.frameRate;
    info.captureStatusNotify = reinterpret_cast<u64>(comp.captureStatusNotify);
    info.motionNotify = reinterpret_cast<u64>(comp.motionNotify);
    info.closingWord = comp.closingWord;
    VLINK_INFO_TRACE("viInfo: w[%u] h[%u] fps[%u]", info.width, info.height, info.captureFps);
    return info;
}

tagCameraCaptureParams VlinkCreateCameraIn(u32 portId, u32 imgNo, const tagNuviVideoCamParam &comp)
{
    tagCameraCaptureParams info{};
    info.width = comp.width;
    info.height = comp.height;
    info.frameRate = comp.frameRate;
    if (!CopyText(info.devName, sizeof(info.devName), comp.devName, sizeof(comp.devName))) {
        VLINK_ERR("strcpy_s failed");
    }
    info.imgNo = imgNo;
    info.portId = portId;
    std::printf("viInfo: w[%u] h[%u] fps[%u]\n", info.width, info.height, info.frameRate);
    return info;
}

TestDevInfo VlinkCreateTest(u32 portId, u32 imgNo, const tagNuviVideoTestParam &comp)
{
    TestDevInfo info{};
    info.imgNo = imgNo;
    info.portId = portId;
    info.frameRate = comp.frameRate;
    info.fourth = comp.kind;
    info.width = comp.width;
    info.height = comp.height;
    if (!CopyText(info.fileName, sizeof(info.fileName), comp.picFileName, sizeof(comp.picFileName))) {
        VLINK_ERR("strcpy_s fileName failed!");
        return TestDevInfo{};
    }
    VLINK_INFO_TRACE("TestDevInfo: imgNo[%u] portId[%u] %ux%u fps[%u] file[%s]", info.imgNo, info.portId, info.width,
                     info.height, info.frameRate, info.fileName);
    return info;
}

VoDevInfo VlinkCreateVirCam(const tagNuviVideoVirCamParam &comp)
{
    VoDevInfo info{};
    info.voPort = comp.ctrlPort;
    info.frameRate = comp.frameRate;
    info.width = comp.width;
    info.height = comp.height;
    info.frameOutFunc = reinterpret_cast<u64>(comp.vdmProcess);
    VLINK_INFO_TRACE("VirCamInfo: w[%u] h[%u] fps[%u]", info.width, info.height, info.frameRate);
    return info;
}
