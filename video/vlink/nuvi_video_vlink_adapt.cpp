/*
 * The C interface the engine binds by name: start-up, trace, window
 * reports, parameter containers, the node function tables, the frame
 * relays and the exports this platform leaves empty. The cursor, overlay,
 * snapshot and render controls are in nuvi_video_vlink_controls_standin.cpp.
 */
#include <cstdlib>
#include <cstring>

#include "nuvi_video_data_container.h"
#include "nuvi_video_vlink_api.h"
#include "nuvi_video_vlink_nodes.h"
#include "video_adapt_common.h"
#include "vlink_internal.h"

namespace {

// Shared body of the node table getters. The table is taken as a reference to an array, so N is
// deduced from its declaration and the count always fits the table; a plain pointer parameter
// would lose the size. With a table of five entries the engine receives the address of the first
// one and the count 5. The table is handed out in place, not copied.
template <typename T, int N>
int GetTable(T **table, int *count, T (&entries)[N])
{
    // Both outputs are checked before either is written, so a refused call leaves the caller's
    // variables as they were.
    if (table == nullptr || count == nullptr) {
        return 1;
    }
    *table = entries;
    *count = N;
    return 0;
}

}  // namespace

extern "C" {

// The two numbers are accepted for the sake of the signature and never read. The ready callback
// goes on to the background stage's resource set-up, and this call reports 0 whatever happens
// there.
int NuviVideoVlinkInit(unsigned int, unsigned int, std::function<void()> &ready)
{
    BackgroundVirtualityNode::InitModeResource(ready);
    VLINK_INFO("NuviVideoVlinkInit OK");
    return 0;
}

int NuviVideoSetTraceLevel(unsigned char level)
{
    int ret = OS_VLink_Debug_SetTraceLevel(level);
    if (ret != 0) {
        VLINK_ERR("VLink_Debug_SetTraceLevel failed!");
        return ret;
    }
    return 0;
}

// The callback travels as an untyped pointer, so the compiler cannot check its signature: the
// caller must pass a function of the form the trace layer expects for this type.
int NuviVideoRegisterTraceCallBack(TagNuviVideoLogType type, void *function)
{
    int ret = OS_VLink_Debug_TraceRegister(static_cast<u32>(type), function);
    if (ret != 0) {
        VLINK_ERR("VLink_Debug_TraceRegister failed! type[%d].", static_cast<int>(type));
    }
    return ret;
}

int NuviVideoSetWinReportCb(std::function<int(NuviVideoDisplayWinInfo &)> &callback)
{
    // An empty std::function is turned away here, because calling one later would throw
    // std::bad_function_call far from the place that registered it.
    if (!callback) {
        VLINK_ERR("winReportCb is nullptr");
        return 1;
    }
    return VideoPreviewNode::SetWinReportCb(callback);
}

// Gives the engine the container's address as a plain number. The number owns nothing, so it is
// good only while the container is held elsewhere, and must not be used after the container is
// released. 0 means that there is no container to use.
unsigned long NuviVideoGetDataContainer(char const *name)
{
    if (name == nullptr) {
        VLINK_ERR("container name is nullptr");
        return 0;
    }
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(DataContainer::GetInstance(name).get()));
}

int NuviVideoReleaseDataContainer(char const *name)
{
    // The order of the test matters: a null name ends it before ReleaseInstance is reached. The
    // log line swaps a null name for empty text, since %s with a null pointer is undefined.
    if (name == nullptr || DataContainer::ReleaseInstance(name) != 0) {
        VLINK_ERR("Cannot release dataContainer[%s]", name != nullptr ? name : "");
        return 1;
    }
    return 0;
}

int NuviVideoGetCreateNodeFuncMap(tagNuviVideoCreateNodeFun **table, int *count)
{
    return GetTable(table, count, g_vlinkCreateTable);
}

int NuviVideoGetBindNodeFuncMap(tagNuviVideoBindNodeFun **table, int *count)
{
    return GetTable(table, count, g_vlinkBindTable);
}

int NuviVideoGetUnBindNodeFuncMap(tagNuviVideoUnBindNodeFun **table, int *count)
{
    return GetTable(table, count, g_vlinkUnBindTable);
}

int NuviVideoGetDestroyNodeFuncMap(tagNuviVideoDestroyNodeFun **table, int *count)
{
    return GetTable(table, count, g_vlinkDestroyTable);
}

int NuviVideoGetUpdateNodeFuncMap(tagNuviVideoUpdateNodeFun **table, int *count)
{
    return GetTable(table, count, g_vlinkUpdateTable);
}

int NuviVideoGetDumpNodeFuncMap(tagNuviVideoDumpNodeFun **table, int *count)
{
    return GetTable(table, count, g_vlinkDumpTable);
}

// There is no snapshot table here, so the engine gets success with a null table and a count of 0
// and must go by the count before it reads an entry. GetTable cannot serve this case, as C++ has
// no arrays of zero length.
int NuviVideoGetSnapshotFuncMap(tagNuviVideoSnapshotNodeFun **table, int *count)
{
    if (table == nullptr || count == nullptr) {
        return 1;
    }
    *table = nullptr;
    *count = 0;
    return 0;
}

// Takes back an encoded frame the engine has finished with. The call consumes the record: once
// data is not null, both ways out pass it to std::free, so it must come from malloc or its kin and
// the caller must not touch it again.
int NuviVideoReleaseVEncFrame(void *data)
{
    if (data == nullptr) {
        VLINK_ERR("data is nullptr");
        return 1;
    }
    auto *record = static_cast<VlinkEncFrameRecord *>(data);
    // The encoder is looked up by number instead of through a stored pointer, so a frame that
    // comes back after its encoder was deleted finds null and not a dangling address. The shared
    // pointer then keeps the node alive during ReleaseBuffer.
    std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(record->imgNo);
    if (node == nullptr) {
        VLINK_ERR("VirtualEncoderNode is nullptr");
        std::free(record);
        return 1;
    }
    // The buffer pointer is read from the record, so this has to come before the record is freed.
    node->ReleaseBuffer(static_cast<OsvGraphicBuffer *>(record->buffer));
    std::free(record);
    return 0;
}

// The engine names the encoder by node id while the lookup goes by image number, hence the
// translation first. A failed translation returns its own code; a missing encoder or a failed
// report comes back as 1.
int NuviVideoReportEncError(unsigned int nodeId, int error)
{
    u32 imgNo = 0;
    int ret = GetImgNoFromNodeId(nodeId, imgNo);
    if (ret != 0) {
        VLINK_ERR("Node[%u]PresentParam has no unsigned imgNo", nodeId);
        return ret;
    }
    std::shared_ptr<VirtualEncoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualEncoderNode>(imgNo);
    if (node == nullptr) {
        VLINK_ERR("not find encoder Node! encId %u", nodeId);
        return 1;
    }
    if (node->ReportEncError(error) != 0) {
        VLINK_ERR("Enc[%u] ReportEncError failed!", nodeId);
        return 1;
    }
    return 0;
}

// Passes a decoded frame to its decoder node. The node is found by imgNo alone; decId is only
// handed on and logged. The frame must really point to an OS_S_VIDEO_CODEC_IMG_INFO, because the
// cast from void is unchecked.
int NuviVideoReceiveVDecFrame(unsigned int decId, unsigned int imgNo, void *frame)
{
    if (frame == nullptr) {
        VLINK_ERR("null pData! portId[%d], decId[%d].", imgNo, decId);
        return 1;
    }
    VLINK_INFO_TRACE("NuviVideoReceiveVDecFrame is Received! imgNo[%u] timeStamp[%llu]", imgNo,
                     static_cast<unsigned long long>(OsVLinkGetTimestampUs()));
    std::shared_ptr<VirtualDecoderNode> node = VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(imgNo);
    if (node == nullptr) {
        VLINK_WARN_TRACE("Node[%d] is not existed!", imgNo);
        return 1;
    }
    const int ret =
        node->ReceiveVdecFrame(static_cast<int>(decId), imgNo, static_cast<OS_S_VIDEO_CODEC_IMG_INFO *>(frame));
    if (ret != 0) {
        VLINK_ERR("VLink_ReceiveVDecFrame failed! ret[0x%x], decId[%d], portId[%d].", static_cast<unsigned>(ret),
                  static_cast<int>(decId), static_cast<int>(imgNo));
    }
    // The node's own code is returned as it is, so the engine can tell its failures apart.
    return ret;
}

/* Exports this platform does not need: no effect, arguments unread. */
int NuviVideoFindFreeVoChnId(unsigned int, unsigned int *) { return 1; }
// From here on each stub answers 0, which the engine reads as done. NuviVideoFindFreeVoChnId above
// answers 1 instead, so its unwritten output is not taken for a channel id.
int NuviVideoSetSrEnableInAdapt(bool) { return 0; }
int NuviVideoSetMouseDisplay(unsigned int) { return 0; }
int NuviVideoInitTermType(unsigned int) { return 0; }
int NuviVideoMouseStart(unsigned int) { return 0; }
int NuviVideoUploadLocalMouse(unsigned int, unsigned int) { return 0; }
int NuviVideoSetDecAntiJitterStatus(unsigned int, unsigned int) { return 0; }
int NuviVideoSetVoDisplayMode(NuviVideoDisplayMode, unsigned int) { return 0; }
int NuviVideoRegisterTimerHandler(void *) { return 0; }
int NuviVideoSetCropRect(unsigned int, tagNuviVideoRect *) { return 0; }
// Answers 0 without writing the rectangle, which still holds whatever the caller had put there.
int NuviVideoGetCropRect(unsigned int, tagNuviVideoRect *) { return 0; }
int NuviVideoEnableVoDev(unsigned int, tagNuviVideoVoDevLayerParam *) { return 0; }
int NuviVideoSetEptzMove(unsigned int, NuviVideoCamCtrlCmd) { return 0; }
int NuviVideoSetEptzMoveSpeed(unsigned int, int) { return 0; }
int NuviVideoReplaceViPort(unsigned int, unsigned int) { return 0; }
int NuviVideoOverlayCfgProc(unsigned int, tagNuviVideoVlinkOverlayCfg *) { return 0; }
// The handle is likewise left as the caller set it.
int NuviVideoVlinkGetQueHandle(unsigned int, unsigned int &) { return 0; }
int NuviVideoVlinkAddFilterWindow(unsigned int, unsigned int, unsigned long *) { return 0; }
int NuviVideoVlinkDeleteFilterWindow(unsigned int, unsigned int, unsigned long *) { return 0; }
int NuviVideoVlinkSetAnnotationStatus(unsigned int, int, bool) { return 0; }
int NuviVideoRegistVlinkOverlayCallBack(void *) { return 0; }
int NuviVideoSetDispParam(unsigned int, unsigned int, unsigned int, unsigned int) { return 0; }
int NuviVideoKeepWindow(unsigned int, tagNuviVideoComponentParam *) { return 0; }
int NuviVideoPrintOverlayCacheInfo(std::string &) { return 0; }

}  // extern "C"
