/*
 * The image task: the AI outputs' connection records, and the encoder half
 * of the OS layer's image callbacks: an encoder node's creation is told to
 * the codec task, and each frame for an encoder is wrapped in a picture
 * record and posted to the encoder image task VENCIMG. The AI picture path
 * comes later.
 */
#include "jvqv_img.h"

#include <cstring>

#include "jvqv_ctrl_records.h"
#include "jvqv_internal.h"

// Turns the OS layer's encoder callbacks into engine messages sent in the name of the VIO task.
// For a frame, JVQV_IMG_ProcessOsOutputFrame sorts by output type and ProcessOsOutputFrameToCodec
// wraps the frame pointer in a record buffer and posts it to VENCIMG on the local CPU. For a new
// encoder node, JVQV_CodecNotifyCreateEncCallBack sends plain numbers to VCODEC on the master CPU,
// without a buffer. The frame itself is not copied, so it has to stay valid until the receiver is
// done with it.
VideoAiPortConnectInfo g_aiPortConnectInfo[JVQV_AI_PORT_CONNECT_NUM];

namespace {

// Engine output types of the encoders' frames.
constexpr u32 kOutEnc = 8;
constexpr u32 kOutUvc = 13;
constexpr u32 kOutAiOut = 14;
constexpr u32 kOutEncUvc = 15;
// The picture messages to VENCIMG, by output type.
constexpr u16 kMsgEncImg = 0x2042;
constexpr u16 kMsgUvcImg = 0x2043;
constexpr u16 kMsgEncUvcImg = 0x2044;
// Picture headers are buffers of type 9 ("QIHEE").
constexpr u32 kHeaderType = 9;

// The 144-byte picture record VENCIMG reads.
struct EncImgRecord {
    // The layout is shared with the receiver, so fields may not be moved or resized. The reserved
    // bytes hold the later fields at their offsets and fill the record up to its full size.
    u32 imgNo;
    u32 encNo;
    u32 outType;
    u32 reserved0;
    void *frame;
    u8 reserved1[8];
    u32 encArg;
    u32 sendTime;
    u8 reserved2[104];
};
// A changed field stops the build here instead of making the receiver read wrong bytes.
static_assert(sizeof(EncImgRecord) == 144, "the picture record is 144 bytes");
static_assert(offsetof(EncImgRecord, frame) == 16 && offsetof(EncImgRecord, encArg) == 32 &&
                  offsetof(EncImgRecord, sendTime) == 36,
              "frame at 16, encoder argument at 32, time at 36");

u32 ProcessOsOutputFrameToCodec(u32 imgNo, void *encArg, u32 outType, void *frame)
{
    if (frame == nullptr) {
        JVQV_NULL_REPORT("pBuf");
        return 1;
    }
    // The message id is settled before a buffer is taken, so an unsupported type returns with
    // nothing to give back.
    u16 id = 0;
    switch (outType) {
    case kOutEnc: id = kMsgEncImg; break;
    case kOutUvc: id = kMsgUvcImg; break;
    case kOutEncUvc: id = kMsgEncUvcImg; break;
    default:
        JVQV_ERR_TRACE("Input Output Type is Err!ulImgNo[%u], enType[%u]", imgNo, outType);
        return 1;
    }
    auto *rec = static_cast<EncImgRecord *>(JVQV_GetBuffer(kHeaderType, sizeof(EncImgRecord)));
    if (rec == nullptr) {
        JVQV_TestDotAdd(135);
        JVQV_ERR_TRACE("Cannot get QIHEE Buffer!ulImgNo[%u], enType[%u]", imgNo, outType);
        return 1;
    }
    // Fields not set below, encNo and the reserved ones, must read as zero and not as what an
    // earlier user left in the buffer.
    std::memset(rec, 0, sizeof(*rec));
    rec->imgNo = imgNo;
    rec->outType = outType;
    rec->frame = frame;
    // encArg is a number carried in a pointer and is not dereferenced. Its low 32 bits go into the
    // record.
    rec->encArg = static_cast<u32>(reinterpret_cast<uintptr_t>(encArg));
    rec->sendTime = JVQV_CLK_getltime();
    JVQV_TRACE(JVQV_TRACE_DEBUG, "imgNo=%d ulEncNo=%d", static_cast<int>(imgNo), static_cast<int>(rec->encNo));
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = kHeaderType;
    m.usMsgID = id;
    // Holds just the low 16 bits, so image 65537 shows as 1 here. The full number is in the
    // record's imgNo.
    m.usSubMsgID = static_cast<u16>(imgNo);
    m.ulParam1 = reinterpret_cast<u64>(rec);
    m.ulParam2 = sizeof(*rec);
    // The same CPU id is used for both ends because the message carries the record's address, not
    // its contents.
    const u32 cpu = JVQV_GetLocalCpuId();
    // On success the record belongs to VENCIMG. On failure it is returned here, with the size and
    // type it was taken with. The frame is left alone either way.
    if (JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VENCIMG, &m) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(rec, sizeof(*rec), kHeaderType);
        JVQV_ERR_TRACE("Send Img to VIMG Fail!ulImgNo[%u], enType[%u]", imgNo, outType);
        return 1;
    }
    return JVQV_OK;
}

}  // namespace

extern "C" {

// Returns 1 when the frame was posted and 0 when it was not, the reverse of the helper above,
// where 1 is a failure. Keep the two conventions apart when adding a branch.
u32 JVQV_IMG_ProcessOsOutputFrame(u32 imgNo, void *encArg, u32 outType, void *frame)
{
    if (frame == nullptr) {
        JVQV_TestDotAdd(130);
        JVQV_ERR_TRACE("vlink output buffer is null. imgNo[%u], enType[%u]", imgNo, outType);
        return 0;
    }
    JVQV_TestDotAdd(131);
    if (outType == kOutEnc || outType == kOutUvc || outType == kOutEncUvc) {
        JVQV_TestDotAdd(132);
        if (ProcessOsOutputFrameToCodec(imgNo, encArg, outType, frame) != JVQV_OK) {
            JVQV_ERR_TRACE("process output frame to codec err. imgNo[%u], enType[%u]", imgNo, outType);
            return 0;
        }
    } else if (outType == kOutAiOut) {
        JVQV_TestDotAdd(502);
        JVQV_TRACE(JVQV_TRACE_WARNING, "%s: not built", "JvqvImgProcessVlinkOutputToAiOut");
        JVQV_ERR_TRACE("process output frame to ai errr. imgNo[%u], enType[%u]", imgNo, outType);
        return 0;
    } else {
        JVQV_TestDotAdd(506);
        JVQV_ERR_TRACE("output type is not supported. imgNo[%u], enType[%u]", imgNo, outType);
        return 0;
    }
    JVQV_TestDotAdd(507);
    return 1;
}

u32 JVQV_CodecNotifyCreateEncCallBack(u32 imgNo, u32 osNodeId, u32 outType)
{
    JVQV_DEBUG_LOG("oslink notify codec create enc enter! imgNo(%u) osNodeId(%u) type(%d)", imgNo, osNodeId,
                   static_cast<int>(outType));
    JVQV_INFO_TRACE("oslink notify codec create enc enter! imgNo(%u) osNodeId(%u) type(%d)", imgNo, osNodeId,
                    static_cast<int>(outType));
    // Creation is announced for output type 8 alone. The other types return success without a
    // message, so JVQV_OK does not prove that the codec task was told.
    if (outType != kOutEnc) {
        return JVQV_OK;
    }
    TagJvqvSmsg m{};
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = VIDEO_OSLINK_NOTIFY_CREATE_ENC;
    m.usSubMsgID = static_cast<u16>(imgNo);
    // Both parameters are plain values, which is why the route word is JVQV_ROUTE_PLAIN and not a
    // buffer type, and why a failed send has nothing to release.
    m.ulParam1 = osNodeId;
    m.ulParam2 = outType;
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VIO, JVQV_GetMasterCpuId(), TASKIDX_VCODEC, &m) != JVQV_OK) {
        JVQV_ERR_TRACE("oslink notify codec create enc failed. imgNo(%u) osNodeId(%u) type(%d)", imgNo, osNodeId,
                       static_cast<int>(outType));
        JVQV_LOG(JVQV_LOG_ERROR, "oslink notify codec create enc failed. imgNo(%u) osNodeId(%u) type(%d)", imgNo,
                 osNodeId, static_cast<int>(outType));
        return 1;
    }
    return JVQV_OK;
}

}  // extern "C"
