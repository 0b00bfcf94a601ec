/*
 * Requests main control posts to the VIO task: each copies its arguments
 * into a VIO message, with a payload record where the message needs one,
 * and queues it; the task does the work later, in queue order. A queued
 * request is not a success of the work. A payload belongs to the task from
 * the successful send on; after a failed send the poster releases it.
 * Ports 42 and 43 and the output display mode are handled on the caller's
 * thread.
 */
#include <cstdint>
#include <cstdlib>

#include "os_time.h"
#include "vio_internal.h"

namespace {

// Time the caller is held after a stream start or stop request has been posted.
constexpr u32 kUvcSettleMs = 150;

// Sends one VIO message to task 3 as sender; cpu0 gives CPU 0 for both ends.
u32 Post(u32 sender, u16 msgId, u16 sub, u64 p1, u32 p2, u32 serviceWord, bool cpu0 = false)
{
    // Starts from zero, so header fields that are not set below go out as 0.
    TagJvqvSmsg rec{};
    rec.routeWord = serviceWord;
    rec.usMsgID = msgId;
    rec.usSubMsgID = sub;
    rec.ulParam1 = p1;
    rec.ulParam2 = p2;
    // The same CPU number serves as sender and receiver, which keeps the message on one CPU:
    // either the local one or CPU 0.
    const u32 cpu = cpu0 ? 0 : JVQV_GetLocalCpuId();
    return JVQV_SendMsg(cpu, sender, cpu, TASKIDX_VIO, &rec);
}

// Payload addresses travel as a 64-bit number in ulParam1. They mean something just to a receiver
// in the same address space.
u64 AddressOf(const void *p)
{
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// A zeroed heap copy of len bytes of src (or of nothing), or null.
void *HeapCopy(const void *src, u32 len)
{
    // Can return null, which callers must test. The source must have at least len readable bytes;
    // a null source yields an all-zero record for the caller to fill in.
    void *rec = VIO_McMntMemAllocMem(__func__, __LINE__, static_cast<i32>(len));
    if (rec != nullptr) {
        std::memset(rec, 0, len);
        if (src != nullptr) {
            std::memcpy(rec, src, len);
        }
    }
    return rec;
}

// Counterpart of HeapCopy. Engine buffers do not come here; they go back through JVQV_ReturnBuffer
// with their size and type.
void FreeHeap(void *rec)
{
    VIO_McMntMemFreeMem(__func__, __LINE__, rec);
}

// Posts a connect record: a type-1 engine buffer or a heap copy.
u32 PostConnect(u32 sender, u16 msgId, u32 viPort, u32 stream, u8 streamType, bool buffer, u32 serviceWord,
                bool cpu0, bool notify)
{
    // The buffer flag chooses the allocator here and the matching release after a failed send, so
    // both places must keep following the same flag.
    VIO_S_CONNECT *rec = buffer ? static_cast<VIO_S_CONNECT *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(VIO_S_CONNECT)))
                                : static_cast<VIO_S_CONNECT *>(HeapCopy(nullptr, sizeof(VIO_S_CONNECT)));
    if (rec == nullptr) {
        return VIO_ERR;
    }
    // A heap copy is already zero at this point, but an engine buffer is not known to be, and
    // unset fields must not carry old content to the task.
    std::memset(rec, 0, sizeof(*rec));
    rec->udwViPort = viPort;
    rec->hEncHandle = stream;
    rec->ucStreamType = streamType;
    // The notify path uses the standard service word and the local CPU, so serviceWord and cpu0
    // have no effect when notify is set.
    const u32 ret = notify ? VIO_InterfaceNotifyMainEventMsg(sender, msgId, 0, AddressOf(rec), sizeof(*rec))
                           : Post(sender, msgId, 0, AddressOf(rec), sizeof(*rec), serviceWord, cpu0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        if (buffer) {
            (void)JVQV_ReturnBuffer(rec, sizeof(*rec), JVQV_BUFFER_MSG);
        } else {
            FreeHeap(rec);
        }
        return VIO_ERR;
    }
    return VIO_OK;
}

// Notifies a message without payload; failure gives failResult.
u32 NotifyPlain(u32 sender, u16 msgId, u64 p1, u32 p2, u32 failResult, const char *failText)
{
    // The sub-message id is 0 on this path. There is nothing to release on failure, because both
    // arguments travel inside the message itself.
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(sender, msgId, 0, p1, p2);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("%s", failText);
        return failResult;
    }
    return VIO_OK;
}

// Posts a heap record through the notify path; releases it on failure.
u32 NotifyHeap(u32 sender, u16 msgId, u16 sub, void *rec, u32 len)
{
    // Expects a record that has passed its null test. On success the caller must not touch it
    // again. The raw send result is returned, not a fixed error code as in NotifyPlain.
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(sender, msgId, sub, AddressOf(rec), len);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        FreeHeap(rec);
    }
    return ret;
}

// The result points into path and lives no longer than it does. "/a/b.mp4" gives "b.mp4", a path
// ending in a slash gives an empty text, and a path without a slash gives null.
const char *BaseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash == nullptr ? nullptr : slash + 1;
}

// A bounded, terminated copy of a client path into a record field.
void CopyPath(char *dst, size_t dstLen, const char *src, size_t srcLen)
{
    // The source need not be terminated, since the search stops at srcLen. With an 8-byte target,
    // a text of 7 fits whole and one of 8 or more is cut to 7 plus the terminator. dstLen must be
    // at least 1, as 0 would wrap in dstLen - 1.
    const size_t len = strnlen(src, srcLen);
    const size_t n = len < dstLen ? len : dstLen - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

extern "C" {

// Common entry for requests with the standard service word on the local CPU. It returns the raw
// send result and releases nothing, so a caller that passes a payload address in param1 has to
// free it on failure.
u32 VIO_InterfaceNotifyMainEventMsg(u32 senderTask, u16 msgId, u16 subMsgId, u64 param1, u32 param2)
{
    const u32 ret = Post(senderTask, msgId, subMsgId, param1, param2, VIO_SERVICE_WORD);
    VIO_LOG_INFO("uwMsgID=%u, uwSubMsgID=%u", static_cast<unsigned>(msgId), static_cast<unsigned>(subMsgId));
    if (ret != JVQV_OK) {
        VIO_DBG_ERR("send msg fail. uwMsgID = %u, uwSubMsgID =%u", static_cast<unsigned>(msgId),
                    static_cast<unsigned>(subMsgId));
    }
    return ret;
}

// The two wallpaper ports are opened directly and return the result of the open itself. For other
// ports the result says whether the message was sent, and the port number travels in the 16-bit
// sub-message id.
u32 VIO_OpenViPort(u32 viPort)
{
    VIO_LOG_INFO("Open ViPort[%u].", viPort);
    if (viPort == VIO_WALLPAPER_LEFT || viPort == VIO_WALLPAPER_RIGHT) {
        JVQV_S_MESSAGE head{};
        head.ulSenderPid = TASKIDX_VCTL;
        head.usMsgID = VIO_E_MSG_OPEN_VI_PORT;
        head.usSubMsgID = static_cast<u16>(viPort);
        // The direct call bypasses the queue, so a header with the same sender, message id and
        // port as the queued form is built and handed to the message record.
        VIO_RecordMsg(&head);
        const u32 ret = VioSeamsInUse()->logic.logicCtrlOpenViPort(viPort);
        if (ret != VIO_OK) {
            VIO_DBG_ERR("Open Vi Port Fail. [viport:%u]", viPort);
        }
        return ret;
    }
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_OPEN_VI_PORT, static_cast<u16>(viPort), 0, 0, VIO_SERVICE_WORD);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %d).", static_cast<int>(ret));
        return JVQV_ERR;
    }
    VIO_INFO_TRACE("----------send VIO_OpenViPort success------------\n");
    return VIO_OK;
}

// Splits the ports as VIO_OpenViPort does: wallpaper ports are closed on the spot, others by a
// message.
u32 VIO_CloseViPort(u32 viPort)
{
    VIO_LOG_INFO("Close ViPort[%u].", viPort);
    if (viPort == VIO_WALLPAPER_LEFT || viPort == VIO_WALLPAPER_RIGHT) {
        JVQV_S_MESSAGE head{};
        head.ulSenderPid = TASKIDX_VCTL;
        head.usMsgID = VIO_E_MSG_CLOSE_VI_PORT;
        head.usSubMsgID = static_cast<u16>(viPort);
        VIO_RecordMsg(&head);
        // Parameters are cleared before the port is closed. If clearing fails, the function
        // returns at once and the close is not attempted.
        if (VioSeamsInUse()->logic.logicCtrlClearViParam(viPort) != VIO_OK) {
            VIO_DBG_ERR("Clear Vi param failed!, viport:%u", viPort);
            return JVQV_ERR;
        }
        const u32 ret = VioSeamsInUse()->logic.logicCtrlCloseViPort(viPort);
        if (ret != VIO_OK) {
            VIO_DBG_ERR("Close Vi[%u] failed.", viPort);
        }
        return ret;
    }
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_CLOSE_VI_PORT, static_cast<u16>(viPort), 0, 0, VIO_SERVICE_WORD);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %d).", static_cast<int>(ret));
        return JVQV_ERR;
    }
    return VIO_OK;
}

// A null parameter gives JVQV_ERR, while a failed allocation or send gives VIO_ERR. The task gets
// its own copy, so the caller may reuse its record as soon as the function returns.
u32 VIO_SetViParam(u32 viPort, const VIO_S_INPUT_SET *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return JVQV_ERR;
    }
    VIO_LOG_INFO("ViPort[%u] uwRotationType[%d] uwWidth[%d] uwHeight[%d] set param.", viPort,
                 param->uwRotationType, param->uwWidth, param->uwHeight);
    VIO_LOG_INFO("setViParam [%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u-%u]", viPort, param->ucVideoPixel,
                 param->ucFrameRate, param->ucInPortMode, param->uwRotationType, param->uwWidth, param->uwHeight,
                 param->bInterleave, param->udwColorDepth, param->enPortStatus, param->udwColorSpace, param->bMirror,
                 param->colorGamut, param->dynamicRange, param->inputAttribute);
    // The copy also makes it possible to end the path texts below, which the const record of the
    // caller would not allow.
    VIO_S_INPUT_SET *copy = static_cast<VIO_S_INPUT_SET *>(HeapCopy(param, sizeof(*param)));
    if (copy == nullptr) {
        VIO_ERR_TRACE("VIO_SetViParam malloc msg buffer error!");
        return VIO_ERR;
    }
    // The paths travel bounded and terminated whatever the caller left in them.
    copy->appName[sizeof(copy->appName) - 1] = '\0';
    copy->testImagePath[sizeof(copy->testImagePath) - 1] = '\0';
    copy->uniqueName[sizeof(copy->uniqueName) - 1] = '\0';
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_SET_VI_PARAM, static_cast<u16>(viPort), AddressOf(copy),
                         sizeof(*copy), VIO_SERVICE_WORD);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        FreeHeap(copy);
        return VIO_ERR;
    }
    VIO_INFO_TRACE("----------send VIO_SetViParam success------------\n");
    return VIO_OK;
}

// The caller's record is changed as well: its ucFormat is filled in from width and height. A size
// without a known format returns VIO_ERR before anything is allocated or sent.
u32 VIO_SetVoParam(u32 voPort, VIO_S_OUTPUT_SET *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return JVQV_ERR;
    }
    VIO_LOG_INFO("VoPort[%u] set param.", voPort);
    u32 format = 0;
    if (VIO_GetFormatByWH(static_cast<u16>(param->udwWidth), static_cast<u16>(param->udwHeight), &format) != VIO_OK) {
        VIO_LOG_INFO("vo pixel format is invalid, w[%u] h[%u]", param->udwWidth, param->udwHeight);
        return VIO_ERR;
    }
    // Has to be set before the copy is made, because the task works from the copy and would
    // otherwise miss the format.
    param->ucFormat = static_cast<u8>(format);
    void *copy = HeapCopy(param, sizeof(*param));
    if (copy == nullptr) {
        VIO_ERR_TRACE("VIO_SetVoParam malloc msg buffer error!");
        return VIO_ERR;
    }
    VIO_LOG_INFO("Set VoPort[%u] param.", voPort);
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_SET_VO_PARAM, static_cast<u16>(voPort), AddressOf(copy),
                         sizeof(*param), VIO_SERVICE_WORD);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        FreeHeap(copy);
        return VIO_ERR;
    }
    return VIO_OK;
}

// The picture settings are passed on as they are, without a check of the mode or picture number
// here.
u32 VIO_SetVoSrc(u32 voPort, const VIO_S_VO_MULTIPIC *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return JVQV_ERR;
    }
    void *copy = std::malloc(sizeof(*param));
    if (copy == nullptr) {
        return VIO_ERR;
    }
    // Overwrites the whole block, so it needs no clearing beforehand.
    std::memcpy(copy, param, sizeof(*param));
    VIO_LOG_INFO("Set VoPort[%u] source. bMC[%u] Mode[%u] PicNum[%u].", voPort, param->bMpSrcSetByMC,
                 param->udwSubPicMode, param->udwMPicNum);
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_SET_VO_SRC, static_cast<u16>(voPort), AddressOf(copy),
                         sizeof(*param), VIO_SERVICE_WORD);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        FreeHeap(copy);
        return VIO_ERR;
    }
    VIO_INFO_TRACE("----------send VIO_SetVoSrc success------------\n");
    return VIO_OK;
}

// Uses an engine buffer, CPU 0 and its own service word, unlike the disconnect request, which uses
// a heap record on the local CPU. Since the task takes over the payload, the kind of memory is
// part of the agreement with the receiver and cannot be switched here alone.
u32 VIO_SetCaptureConnect(u32 viPort, u32 encStrmNo, u8 streamType)
{
    VIO_LOG_INFO("VIO_SetCaptureConnect Begin ViPort[%u] strmNo[%u] StrmType[%u]", viPort, encStrmNo, streamType);
    VIO_LOG_INFO("Set Cap connect. ViPort[%u], EncStrmNo[%u].", viPort, encStrmNo);
    return PostConnect(TASKIDX_VCTL, VIO_E_MSG_SET_CAPTURE_CONNECT, viPort, encStrmNo, streamType, true,
                       VIO_SERVICE_WORD_ONE, true, false);
}

// The record has the same layout as for connect, but it comes from the heap and is sent with the
// standard service word.
u32 VIO_SetCaptureDisconnect(u32 viPort, u32 strmNo, u8 streamType)
{
    VIO_LOG_INFO("SetCaptureDisconnect ViPort[%u] strmNo[%u] StreamType[%u]", viPort, strmNo, streamType);
    VIO_LOG_INFO("Set Cap disconnect. ViPort[%u], strmNo[%u].", viPort, strmNo);
    return PostConnect(TASKIDX_VCTL, VIO_E_MSG_SET_CAPTURE_DISCONNECT, viPort, strmNo, streamType, false,
                       VIO_SERVICE_WORD, false, false);
}

u32 VIO_SetStmIn(u32 viPort, u32 encStrmNo, u8 streamType)
{
    // The end marker of the stream numbers is refused before a record is allocated. Other stream
    // values pass through unchecked.
    if (encStrmNo == VIO_STREAM_NO_BUTT) {
        VIO_ERR_TRACE("%s == (%s).", "encStrmNo", "VIDEO_STREAM_NO_BUTT");
        return VIO_ERR;
    }
    VIO_LOG_INFO("VIO_SetStmIn Begin, udwViPort[%u], encStrmNo[%u], ucStreamType[%u]", viPort, encStrmNo, streamType);
    VIO_LOG_INFO("Set stm in. ViPort[%u], encStrmNo[%u].", viPort, encStrmNo);
    return PostConnect(TASKIDX_VSPC, VIO_E_MSG_SET_STM_IN, viPort, encStrmNo, streamType, false, VIO_SERVICE_WORD,
                       false, true);
}

// The handle fits into the message itself, so there is no payload and nothing to release.
u32 VIO_SetEncStart(u32 encHandle)
{
    VIO_LOG_INFO("Data aux Enchandle:%u start!", encHandle);
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_SET_ENC_START, 0, encHandle, 0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        return VIO_ERR;
    }
    return VIO_OK;
}

u32 VIO_SetMouseState(u32 state)
{
    VIO_LOG_INFO("mouse state[%u] Set state.", state);
    // The state goes into the sub-message id, reduced to 0 or 1. Exactly 1 counts as on; 0, 2 and
    // any other value are sent as 0.
    const u32 ret =
        VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_SET_MOUSE_STATE, state == 1 ? 1 : 0, 0, 0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %d).", static_cast<int>(ret));
        return VIO_ERR;
    }
    return VIO_OK;
}

// Width and height travel directly in ulParam1 and ulParam2, so neither is an address or a length
// for the receiver.
u32 VIO_SetDataAuxShareScreenInfo(u32 width, u32 height)
{
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_SET_SHARE_SCREEN_INFO, 0, width, height, VIO_SERVICE_WORD_ONE);
    if (ret != JVQV_OK) {
        VIO_DBG_ERR("send msg fail. uwMsgID = %d, uwSubMsgID =%d", static_cast<int>(VIO_E_MSG_SET_SHARE_SCREEN_INFO),
                    0);
    }
    return VIO_OK;
}

// The stream number goes into ulParam1 with sub-message id 0, whereas the video input requests
// carry their port in the sub-message id.
u32 VIO_OpenDecPort(u32 decStmNo)
{
    VIO_INFO_TRACE("----------- VIO_OpenDecPort decStmNo=%u -----------\n", decStmNo);
    VIO_LOG_INFO("Open dec port. decStmNo[%u].", decStmNo);
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_OPEN_DEC_PORT, 0, decStmNo, 0, VIO_SERVICE_WORD_ONE);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        return VIO_ERR;
    }
    return VIO_OK;
}

// Mirrors the open request: same sender, service word and place of the stream number, so the two
// messages differ by their id.
u32 VIO_CloseDecPort(u32 decStmNo)
{
    VIO_INFO_TRACE("Close DecPort decStmNo[%u]", decStmNo);
    VIO_LOG_INFO("Close DecPort decStmNo[%u]", decStmNo);
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_CLOSE_DEC_PORT, 0, decStmNo, 0, VIO_SERVICE_WORD_ONE);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(sdwRet = %u).", ret);
        return VIO_ERR;
    }
    return VIO_OK;
}

// The record must have at least VIO_DEC_MOVE_STATE_LEN readable bytes, as that many are copied
// whatever the caller really passed.
u32 VIO_SetDecMoveState(const void *inPortRecord, u8 moveState)
{
    if (inPortRecord == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return VIO_ERR;
    }
    u32 first = 0;
    // Reads the first word for the log line. memcpy is used because the untyped pointer gives no
    // promise about alignment.
    std::memcpy(&first, inPortRecord, sizeof(first));
    VIO_LOG_INFO("modify deccoder state, decStmNo = %d videoMoveState=%d", static_cast<int>(first), moveState);
    void *copy = HeapCopy(inPortRecord, VIO_DEC_MOVE_STATE_LEN);
    if (copy == nullptr) {
        VIO_ERR_TRACE("VIO_SetDecMoveState malloc msg buffer error!");
        return VIO_ERR;
    }
    // ulParam2 carries the move state here, not the payload length as in most other payload
    // messages. The receiver has to rely on the fixed record length.
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_DEC_REPORT_MOVE_STATE, 0, AddressOf(copy), moveState,
                         VIO_SERVICE_WORD);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %u).", ret);
        FreeHeap(copy);
        return JVQV_ERR;
    }
    return VIO_OK;
}

// Takes two path fields of VIO_NORTH_WALLPAPER_LEN bytes laid end to end, left first, and sends
// them as one record. The caller must supply both fields in full length, even if one is empty.
u32 VIO_SetDynamicWallpapersStm(const void *wallpaperParam)
{
    if (wallpaperParam == nullptr) {
        VIO_NULL_TRACE("wallpaperParam");
        return JVQV_ERR;
    }
    VIO_S_DYNAMIC_WP_STM *rec = static_cast<VIO_S_DYNAMIC_WP_STM *>(HeapCopy(nullptr, sizeof(VIO_S_DYNAMIC_WP_STM)));
    if (rec == nullptr) {
        VIO_DBG_ERR("malloc msg buff error!");
        return JVQV_ERR;
    }
    // Byte pointer for stepping from the left field to the right one, which begins
    // VIO_NORTH_WALLPAPER_LEN bytes further on.
    const char *client = static_cast<const char *>(wallpaperParam);
    CopyPath(rec->leftFilename, sizeof(rec->leftFilename), client, VIO_NORTH_WALLPAPER_LEN);
    CopyPath(rec->rightFileName, sizeof(rec->rightFileName), client + VIO_NORTH_WALLPAPER_LEN,
             VIO_NORTH_WALLPAPER_LEN);
    const char *left = BaseName(rec->leftFilename);
    const char *right = BaseName(rec->rightFileName);
    // The names are copied out before the send because left and right point into the record. After
    // a successful send the record belongs to the task and may already be gone when the log line
    // is written.
    char names[2][VIO_WALLPAPER_PATH_LEN] = {};
    if (left != nullptr && right != nullptr) {
        std::snprintf(names[0], sizeof(names[0]), "%s", left);
        std::snprintf(names[1], sizeof(names[1]), "%s", right);
    }
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_SET_DYNAMICWP_STM, 0, AddressOf(rec), sizeof(*rec), VIO_SERVICE_WORD);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %u).", ret);
        FreeHeap(rec);
        return JVQV_ERR;
    }
    // The pointers are compared with null here but no longer followed. If either path has no
    // slash, the names are not logged, though the request has still been sent.
    if (left != nullptr && right != nullptr) {
        VIO_LOG_INFO("set wallpaper path left:%s right:%s", names[0], names[1]);
        VIO_LOG_INFO("set wallpaper path left:%s right:%s", names[0], names[1]);
    }
    return VIO_OK;
}

// The message id says it all; both parameters and the sub-message id are 0.
u32 VIO_SetUvcInit(void)
{
    VIO_LOG_INFO("Set UVC init.");
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VCTL, VIO_E_MSG_SET_UVC_INIT, 0, 0, 0);
    if (ret != JVQV_OK) {
        VIO_DBG_ERR("Send msg[%u] fail(ret = %d).", static_cast<unsigned>(VIO_E_MSG_SET_UVC_INIT),
                    static_cast<int>(ret));
        return JVQV_ERR;
    }
    return VIO_OK;
}

// The stream number travels in ulParam1, so no memory changes hands.
u32 VIO_OpenUVCPort(u32 uvcStmNo)
{
    VIO_LOG_INFO("Open UVC port, uvcStmNo[%u].", uvcStmNo);
    return NotifyPlain(TASKIDX_VCTL, VIO_E_MSG_OPEN_UVC_PORT, uvcStmNo, 0, JVQV_ERR, "Send msg fail(ret = %d).");
}

// Checks the resolution before allocating, so a bad size has nothing to clean up and returns the
// code of the format lookup. After that the result is that of the send. The caller's record must
// cover the whole northParam field.
u32 VIO_SetUVCParam(u32 uvcStmNo, const void *uvcParam64)
{
    if (uvcParam64 == nullptr) {
        VIO_NULL_TRACE("uvcParam");
        return JVQV_ERR;
    }
    const u8 *north = static_cast<const u8 *>(uvcParam64);
    u32 width = 0;
    u32 height = 0;
    // Width and height are picked out of an untyped record at fixed offsets. A change in the
    // caller's layout must be matched by the two offset constants, or the wrong bytes are taken as
    // the size.
    std::memcpy(&width, north + VIO_NORTH_UVC_WIDTH_AT, sizeof(width));
    std::memcpy(&height, north + VIO_NORTH_UVC_HEIGHT_AT, sizeof(height));
    u32 format = 0;
    const u32 found = VIO_GetFormatByWH(static_cast<u16>(width), static_cast<u16>(height), &format);
    if (found != VIO_OK) {
        VIO_DBG_ERR("uvc pixel format is invalid, uvcStmNo[%u] w[%u] h[%u]", uvcStmNo, width, height);
        return found;
    }
    VIO_S_UVC_PARAM *rec = static_cast<VIO_S_UVC_PARAM *>(HeapCopy(nullptr, sizeof(VIO_S_UVC_PARAM)));
    if (rec == nullptr) {
        VIO_NULL_TRACE("vioUvcParam");
        return JVQV_ERR;
    }
    rec->uvcStmNo = uvcStmNo;
    rec->resolFormat = format;
    // The caller's bytes are passed on unchanged next to the format found, so the task gets both.
    std::memcpy(rec->northParam, north, sizeof(rec->northParam));
    VIO_LOG_INFO("Setting UVC parameters to VIO succeeded.");
    return NotifyHeap(TASKIDX_VCTL, VIO_E_MSG_SET_UVC_PARAM, 0, rec, sizeof(*rec));
}

// Shares the record type with VIO_SetUVCParam but fills northParamEx instead. resolFormat and
// northParam stay zero, so the message id has to tell the receiver which fields count.
u32 VIO_SetUVCParamEx(u32 uvcStmNo, const void *encParamEx24)
{
    if (encParamEx24 == nullptr) {
        VIO_NULL_TRACE("uvcParam");
        return JVQV_ERR;
    }
    VIO_S_UVC_PARAM *rec = static_cast<VIO_S_UVC_PARAM *>(HeapCopy(nullptr, sizeof(VIO_S_UVC_PARAM)));
    if (rec == nullptr) {
        VIO_NULL_TRACE("vioUvcParam");
        return JVQV_ERR;
    }
    rec->uvcStmNo = uvcStmNo;
    std::memcpy(rec->northParamEx, encParamEx24, sizeof(rec->northParamEx));
    VIO_LOG_INFO("Setting UVC parameters to VIO succeeded.");
    return NotifyHeap(TASKIDX_VCTL, VIO_E_MSG_SET_UVC_PARAM_EX, 0, rec, sizeof(*rec));
}

// Blocks the calling thread for 150 ms, also when the send failed, and then returns the raw send
// result.
u32 VIO_StartUVCStm(u32 uvcStmNo)
{
    VIO_LOG_INFO("Start UVC stm. uvcStmNo[%u].", uvcStmNo);
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_START_UVC_STM, 0, uvcStmNo, 0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %d).", static_cast<int>(ret));
    }
    // A fixed pause, not a handshake: nothing here checks whether the task has handled the request
    // by the time it ends.
    OsSleepMs(kUvcSettleMs);
    return ret;
}

// Same pattern and same pause as the start request. A stop followed at once by a start therefore
// takes at least 300 ms of the caller's time.
u32 VIO_StopUVCStm(u32 uvcStmNo)
{
    VIO_LOG_INFO("Stop UVC stm. uvcStmNo[%u].", uvcStmNo);
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_STOP_UVC_STREAM, 0, uvcStmNo, 0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %u).", ret);
    }
    OsSleepMs(kUvcSettleMs);
    return ret;
}

// Sent in the name of TASKIDX_VSPC, while the open request names TASKIDX_VCTL as its sender.
u32 VIO_CloseUVCPort(u32 uvcStmNo)
{
    VIO_LOG_INFO("Close UVC port, uvcStmNo[%u]", uvcStmNo);
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_CLOSE_UVC_PORT, uvcStmNo, 0, JVQV_ERR, "Send msg fail(ret = %u).");
}

u32 VIO_UvcReqIFrame(u32 uvcStmNo)
{
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_UVC_REQUST_I_FRAME, uvcStmNo, 0, JVQV_ERR, "Send msg fail(ret = %u).");
}

// The start, stop, show and independent requests all put the mouse stream in ulParam1. Any flag
// goes in ulParam2.
u32 VIO_LocalMouseStart(u32 mouseStmNo)
{
    VIO_INFO_TRACE("Set LocalMouseStart[%u].", mouseStmNo);
    VIO_DebugLog(__func__, __LINE__, "INFO: Set LocalMouseStart[%u].", mouseStmNo);
    VIO_LOG_INFO("Set LocalMouseStart[%u].", mouseStmNo);
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_START, mouseStmNo, 0, JVQV_ERR, "Send msg fail");
}

u32 VIO_LocalMouseStop(u32 mouseStmNo)
{
    VIO_INFO_TRACE("Set LocalMouseStop[%u].", mouseStmNo);
    VIO_DebugLog(__func__, __LINE__, "INFO: Set LocalMouseStop[%u].", mouseStmNo);
    VIO_LOG_INFO("Set LocalMouseStop[%u].", mouseStmNo);
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_STOP, mouseStmNo, 0, JVQV_ERR, "Send msg fail");
}

// The flag is passed as given and not reduced to 0 or 1, so the receiver sees the caller's exact
// value.
u32 VIO_LocalMouseShowEnable(u32 mouseStmNo, u8 enable)
{
    VIO_LOG_INFO("Set LocalMouseShowEnable[%u] enable[%d].", mouseStmNo, enable);
    VIO_LOG_INFO("Set LocalMouseShowEnable[%u] enable[%d].", mouseStmNo, enable);
    VIO_DebugLog(__func__, __LINE__, "INFO: Set LocalMouseShowEnable[%u] enable[%d].", mouseStmNo, enable);
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_SHOW_ENABLE, mouseStmNo, enable, JVQV_ERR, "Send msg fail");
}

u32 VIO_LocalMouseSetIndependent(u32 mouseStmNo, u8 independent)
{
    VIO_LOG_INFO("begin set LocalMouseSetIndependent[%u] isIndependent[%d].", mouseStmNo, independent);
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_SET_INDEPENDENT, mouseStmNo, independent, JVQV_ERR,
                       "Send msg fail");
}

// The mouse stream goes into the sub-message id because the two parameters are taken by the
// payload address and its length. NotifyHeap releases the copy if the send fails.
u32 VIO_LocalMouseSetParam(u32 mouseStmNo, const VIO_S_MOUSE_PARAM *mouseParam)
{
    if (mouseParam == nullptr) {
        VIO_NULL_TRACE("mouseParam");
        return JVQV_ERR;
    }
    VIO_LOG_INFO("begin set mouse[%u] param, fps[%u] shape[%u]", mouseStmNo, mouseParam->fps, mouseParam->shape);
    void *rec = HeapCopy(mouseParam, sizeof(*mouseParam));
    if (rec == nullptr) {
        VIO_NULL_TRACE("vioMouseparam");
        return JVQV_ERR;
    }
    return NotifyHeap(TASKIDX_VCTL, VIO_E_MSG_LOCAL_MOUSE_SET_PARAM, static_cast<u16>(mouseStmNo), rec,
                      sizeof(*mouseParam));
}

// Mouse stream in ulParam1, input engine in ulParam2. Neither number is checked here.
u32 VIO_LocalMouseAttach(u32 mouseStmNo, u32 inEngNo)
{
    VIO_LOG_INFO("LocalMouse[%u] begin to attach inEngNo[%u].", mouseStmNo, inEngNo);
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_LOCAL_MOUSE_ATTACH, mouseStmNo, inEngNo, JVQV_ERR, "Send msg fail");
}

// The order is the reverse of the other mouse requests: ulParam1 holds the queue handle and
// ulParam2 the mouse stream. The delete request uses the same order.
u32 VIO_SetLocalMouseQueHandle(u32 mouseStmNo, u32 queHandle)
{
    VIO_LOG_INFO("Set LocalMouse[%u] QueHandle[%u].", mouseStmNo, queHandle);
    VIO_LOG_INFO("Set LocalMouse[%u] QueHandle[%u].", mouseStmNo, queHandle);
    VIO_DebugLog(__func__, __LINE__, "INFO: Set LocalMouse[%u] QueHandle[%u].", mouseStmNo, queHandle);
    return NotifyPlain(TASKIDX_VSPC, VIO_E_MSG_SET_LOCAL_MOUSE_QUEHANDLE, queHandle, mouseStmNo, JVQV_ERR,
                       "Send msg fail");
}

// Handle first, mouse stream second, to match VIO_SetLocalMouseQueHandle. Swapping the two would
// still compile, since both are u32.
u32 VIO_DeleteMouseQueHandle(u32 mouseStmNo, u32 queHandle)
{
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_DELETE_MOUSE_QUEHANDLE, 0, queHandle,
                                                    mouseStmNo);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("VIO_DeleteMouseQueHandle send msg fail, mouseStmNo[%u] queHandle[%u]", mouseStmNo, queHandle);
        return JVQV_ERR;
    }
    return VIO_OK;
}

// Puts the mouse stream in ulParam1 and the stream to join in ulParam2.
u32 VIO_RemoteMouseConnect(u32 mouseStmNo, u32 stmNo)
{
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_REMOTE_MOUSE_CONNECT, 0, mouseStmNo, stmNo);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("VIO_RemoteMouseConnect send msg fail, mouseStmNo[%u] stmNo[%u]", mouseStmNo, stmNo);
        return JVQV_ERR;
    }
    return VIO_OK;
}

// Here ulParam2 is a video input port, not a stream number as in the connect request, so the two
// messages are not symmetric.
u32 VIO_RemoteMouseDisconnectFromVi(u32 mouseStmNo, u32 viPort)
{
    const u32 ret =
        VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_REMOTE_MOUSE_DISCONNECT, 0, mouseStmNo, viPort);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("VIO_RemoteMouseDisconnect send msg fail, mouseStmNo[%u] viPort[%u]", mouseStmNo, viPort);
        return JVQV_ERR;
    }
    return VIO_OK;
}

// Passes the encoder parameters on in an engine buffer through CPU 0, as the capture connect
// request does. There is no return value, so failures are visible in the trace alone. The caller's
// record must hold VIO_NORTH_ENC_PARAM_LEN bytes.
void NuviVideoRecordEncParam(u32 encStmNo, const void *encParam72)
{
    if (encParam72 == nullptr) {
        VIO_NULL_TRACE("encParam");
        return;
    }
    void *buf = JVQV_GetBuffer(JVQV_BUFFER_MSG, VIO_NORTH_ENC_PARAM_LEN);
    if (buf == nullptr) {
        VIO_ERR_TRACE("JVQV_GET_BUFFER fail");
        return;
    }
    // The copy fills the full requested length, so old content of the buffer does not reach the
    // task and no clearing is needed.
    std::memcpy(buf, encParam72, VIO_NORTH_ENC_PARAM_LEN);
    const u32 ret = Post(TASKIDX_VCTL, VIO_E_MSG_NORTH_ENC_PARAM, static_cast<u16>(encStmNo), AddressOf(buf),
                         VIO_NORTH_ENC_PARAM_LEN, VIO_SERVICE_WORD_ONE, true);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg[%u] fail, ret[%d]", static_cast<unsigned>(VIO_E_MSG_NORTH_ENC_PARAM),
                      static_cast<int>(ret));
        (void)JVQV_ReturnBuffer(buf, VIO_NORTH_ENC_PARAM_LEN, JVQV_BUFFER_MSG);
    }
}

// Sets the mode on the calling thread and then posts a message that makes the task run its logic.
u32 VIO_SetOutputDisplayMode(u32 displayMode, u8 frame)
{
    VIO_LOG_INFO("Set displayMode[%u] frame[%u].", displayMode, frame);
    VIO_LOG_INFO("Set displayMode[%u] frame[%u].", displayMode, frame);
    const u32 r = VioSeamsInUse()->logic.logicCtrlSetOutputDisplayMode(displayMode, frame);
    if (r != VIO_OK) {
        VIO_DBG_ERR("Set displayMode[%d] frame[%u] failed ret[0x%x]", static_cast<int>(displayMode), frame, r);
    } else {
        VIO_INFO_TRACE("Set displayMode[%d] frame[%u] success", static_cast<int>(displayMode), frame);
        VIO_DebugLog(__func__, __LINE__, "INFO: Set displayMode[%d] frame[%u] success", static_cast<int>(displayMode),
                     frame);
    }
    // Comes after the mode has been set, so that the task does not run its logic on the previous
    // mode.
    const u32 ret = VIO_InterfaceNotifyMainEventMsg(TASKIDX_VSPC, VIO_E_MSG_EXECUTE_LOGIC, 0, 0, 0);
    if (ret != JVQV_OK) {
        VIO_ERR_TRACE("Send msg fail(ret = %u).", ret);
        return JVQV_ERR;
    }
    return VIO_OK;
}

}  // extern "C"
