/*
 * The image task VIMG and the OS layer's image callbacks. Frames for an
 * encoder are wrapped in a picture record and posted to the encoder image
 * task VENCIMG; an encoder node's creation is told to the codec task.
 * Frames for an AI output are copied behind a 48-byte head into a buffer of
 * the output's sharing queue; the image stays out until the consumer marks
 * the buffer given back and frees it to the pool, where the output's return
 * thread (on the codec thread pool) finds it and releases the image to the
 * OS layer. VIMG connects and disconnects the outputs and tears down their
 * queues.
 *
 * Locks: one per output record (VideoAiPortConnectInfo::lock); nothing else
 * is taken while it is held, and it is released while a disconnect waits
 * for the return thread.
 */
#include "jvqv_debug_cmd.h"
#include "jvqv_img.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_thread_pool.h"
#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_base_trace.h"
#include "om_log_client.h"
#include "os_queue.h"
#include "os_thread.h"
#include "secbnd.h"

VideoAiPortConnectInfo g_aiPortConnectInfo[JVQV_AI_PORT_CONNECT_NUM];
JvqvAiOutFrameCount g_aiOutFrameCount[JVQV_AI_PORT_CONNECT_NUM];
JvqvImgEncStatistics g_imgEncStatistics[JVQV_IMG_ENC_STAT_NUM];

namespace {

// Engine output types of the encoders' and the AI outputs' frames.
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
// The "none" output engine of a bad output index.
constexpr u32 kNoAiOutEng = JVQV_AI_PORT_CONNECT_NUM;
constexpr u32 kAiColorDepth = 2;
constexpr u32 kAiMaxWidth = 3840;
constexpr u32 kAiMaxHeight = 2160;
constexpr u32 kReturnStepMs = 16;
constexpr u32 kTeardownReads = 10;
constexpr u32 kTeardownReadMax = 128;
constexpr u32 kNoEncoder = 0xFFFFFFFFu;
const char kQueueOwner[] = "VIDEO";

// The 144-byte picture record VENCIMG reads.
struct EncImgRecord {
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
    std::memset(rec, 0, sizeof(*rec));
    rec->imgNo = imgNo;
    rec->outType = outType;
    rec->frame = frame;
    rec->encArg = static_cast<u32>(reinterpret_cast<uintptr_t>(encArg));
    rec->sendTime = JVQV_CLK_getltime();
    JVQV_TRACE(JVQV_TRACE_DEBUG, "imgNo=%d ulEncNo=%d", static_cast<int>(imgNo), static_cast<int>(rec->encNo));
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = kHeaderType;
    m.usMsgID = id;
    m.usSubMsgID = static_cast<u16>(imgNo);
    m.ulParam1 = reinterpret_cast<u64>(rec);
    m.ulParam2 = sizeof(*rec);
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VENCIMG, &m) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(rec, sizeof(*rec), kHeaderType);
        JVQV_ERR_TRACE("Send Img to VIMG Fail!ulImgNo[%u], enType[%u]", imgNo, outType);
        return 1;
    }
    return JVQV_OK;
}


// ---- Picture buffers of a sharing queue ----

// The head of a pool buffer, or null when it has no data or too little for
// one. Data areas are only 4-byte aligned: the head is read and written by
// copy. Its words change hands with the buffer, under the pool's locks.
u8 *HeadOf(OsShmBuffer *buf)
{
    if (buf == nullptr || buf->pData == nullptr || buf->dataLen < sizeof(JvqvAiPicHead)) {
        return nullptr;
    }
    return buf->pData;
}

u32 StateOf(const u8 *head)
{
    u32 state;
    std::memcpy(&state, head + offsetof(JvqvAiPicHead, state), sizeof(state));
    return state;
}

void SetState(u8 *head, u32 state)
{
    std::memcpy(head + offsetof(JvqvAiPicHead, state), &state, sizeof(state));
}

// Idle again, with no source address.
void SetIdle(u8 *head)
{
    const u64 none = 0;
    std::memcpy(head + offsetof(JvqvAiPicHead, srcAddr), &none, sizeof(none));
    SetState(head, JVQV_AI_PIC_IDLE);
}

// Back to the pool.
void FreeQueueBuffer(OsShmBuffer *buf)
{
    if (buf == nullptr) {
        JVQV_ERR_TRACE("buffer is null");
        return;
    }
    JVQV_TestDotAdd(97);
    if (OsShmAdvancedMemFreeBuffer(buf) != 0) {
        JVQV_TestDotAdd(92);
        JVQV_ERR_TRACE("OsShmAdvancedMemFreeBuffer error");
        return;
    }
    JVQV_TestDotAdd(93);
}

OsShmBuffer *GetShmAdvancedBuffer(u32 queueId)
{
    JVQV_TestDotAdd(96);
    OsShmBuffer *buf = OsShmAdvancedMemAllocBuffer(queueId, 0);
    if (buf == nullptr) {
        JVQV_TestDotAdd(94);
        JVQV_TRACE(JVQV_TRACE_DEBUG, "JvqvGetShmAdvancedBuffer error [%u]", queueId);
        return nullptr;
    }
    JVQV_TestDotAdd(95);
    return buf;
}

// Caller holds info.lock.
bool IsInMap(const VideoAiPortConnectInfo &info, OsShmBuffer *buf)
{
    return info.pictureMap.find(buf) != info.pictureMap.end();
}

// An idle buffer of the output's pool; the busy ones met on the way go back.
// Caller holds info.lock.
OsShmBuffer *GetIdleQueBuffer(const VideoAiPortConnectInfo &info)
{
    std::vector<OsShmBuffer *> busy;
    OsShmBuffer *found = nullptr;
    for (;;) {
        OsShmBuffer *buf = OsShmAdvancedMemAllocBuffer(info.outQueueId, 0);
        if (buf == nullptr) {
            JVQV_ERR_TRACE("OsShmAdvancedMemAllocBuffer error [%#x]", info.outQueueId);
            break;
        }
        const u8 *head = HeadOf(buf);
        if (head == nullptr || StateOf(head) == JVQV_AI_PIC_IDLE) {
            found = buf;
            break;
        }
        busy.push_back(buf);
    }
    for (OsShmBuffer *buf : busy) {
        (void)OsShmAdvancedMemFreeBuffer(buf);
    }
    if (found == nullptr) {
        return nullptr;
    }
    if (HeadOf(found) == nullptr) {
        (void)OsShmAdvancedMemFreeBuffer(found);
        return nullptr;
    }
    if (IsInMap(info, found)) {
        JVQV_TestDotAdd(40);
        JVQV_ERR_TRACE("queBuf is already in map");
        (void)OsShmAdvancedMemFreeBuffer(found);
        return nullptr;
    }
    JVQV_TestDotAdd(41);
    return found;
}

// Caller holds info.lock.
u32 ManagePicAddr(VideoAiPortConnectInfo &info, OsShmBuffer *buf, void *imgHandle)
{
    if (buf == nullptr || imgHandle == nullptr) {
        JVQV_ERR_TRACE("input err, imgNo[%u]", info.imgNo);
        return JVQV_ERR;
    }
    if (info.outEngNo >= JVQV_AI_PORT_CONNECT_MAX) {
        JVQV_ERR_TRACE("outEngNo[%u] error", info.outEngNo);
        return JVQV_ERR;
    }
    if (!info.pictureMap.emplace(buf, imgHandle).second) {
        JVQV_ERR_TRACE("imgNo[%u] queBuf is already in map", info.imgNo);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

// The picture goes out with its state word back at idle.
void DropPicture(OsShmBuffer *buf, u8 *head)
{
    SetState(head, JVQV_AI_PIC_IDLE);
    (void)OsShmAdvancedMemFreeBuffer(buf);
}

// Copies the image behind a filled head into an idle buffer of the output's
// queue and writes it. Caller holds info.lock.
u32 SendPicPhysicAddrToAi(VideoAiPortConnectInfo &info, u32 outEngNo, const JvqvOsImgHeader &hdr)
{
    if (outEngNo >= JVQV_AI_PORT_CONNECT_MAX) {
        JVQV_ERR_TRACE("outEngNo[%u] error", outEngNo);
        return JVQV_ERR;
    }
    if (hdr.bufferHandle == nullptr) {
        JVQV_NULL_REPORT("pImgHeader.pBufferHandle");
        return JVQV_ERR;
    }
    const auto *img = static_cast<const JvqvOsImgBufferInfo *>(hdr.bufferHandle);
    if (img->pBuffer == nullptr) {
        JVQV_NULL_REPORT("(((OS_S_VIDEO_CODEC_IMG_INFO *)pImgHeader.pBufferHandle)->pBuffer)");
        return JVQV_ERR;
    }
    unsigned int size = 0;
    const void *data = static_cast<OsVideoBuffer *>(img->pBuffer)->GetNativeHandle(&size);
    if (data == nullptr) {
        JVQV_NULL_REPORT("buffer");
        return JVQV_ERR;
    }
    OsShmBuffer *buf = GetIdleQueBuffer(info);
    if (buf == nullptr) {
        JVQV_TRACE(JVQV_TRACE_DEBUG, "shmBuffer nullptr");
        return JVQV_ERR;
    }
    const u32 room = buf->dataLen - JVQV_AI_PIC_HEAD_LEN;
    if (size > room) {
        JVQV_ERR_TRACE("picture size[%u] exceeds the buffer's room[%u], queue[%#x]", size, room, info.outQueueId);
        (void)OsShmAdvancedMemFreeBuffer(buf);
        return JVQV_ERR;
    }
    JvqvAiPicHead head{};
    head.size = size;
    head.flag = 1;
    head.yuvSize = static_cast<u32>(hdr.width) * hdr.height * 3u / 2u;
    head.srcAddr = 0;  // a process address means nothing to the reader
    head.state = JVQV_AI_PIC_FILLED;
    u8 *shared = buf->pData;
    std::memcpy(shared, &head, sizeof(head));
    if (memcpy_s(buf->pData + JVQV_AI_PIC_HEAD_LEN, room, data, size) != 0) {
        JVQV_DEBUG_LOG("memcpy_sp fail !");
        DropPicture(buf, shared);
        JVQV_TestDotAdd(52);
        return JVQV_ERR;
    }
    buf->dataLen = size + JVQV_AI_PIC_HEAD_LEN;
    JVQV_TestDotAdd(50);
    const i32 ret = OsShmAdvancedWriteBulkQueue(info.outQueueId, &buf, 1);
    JVQV_TestDotAdd(51);
    if (ret != 0) {
        JVQV_DEBUG_LOG("OsShmAdvancedWriteBulkQueue fail, uRet = %u", static_cast<u32>(ret));
        DropPicture(buf, shared);
        JVQV_TestDotAdd(48);
        return JVQV_ERR;
    }
    return ManagePicAddr(info, buf, hdr.bufferHandle);
}

u32 AiOutEngByVlinkIndex(u32 vlinkOutputIndex)
{
    const u32 eng = vlinkOutputIndex < JVQV_AI_PORT_CONNECT_MAX - JVQV_AI_OUT_ENG_BASE
                        ? vlinkOutputIndex + JVQV_AI_OUT_ENG_BASE
                        : kNoAiOutEng;
    if (eng == kNoAiOutEng) {
        JVQV_TRACE(JVQV_TRACE_DEBUG, "JvqvGetAiOutEngByVlinkIndex error, vlinkOutputIndex[%u] aiOutEng[%u]",
                   vlinkOutputIndex, eng);
    }
    return eng;
}

// 0 sent (the header goes back to its type), 1 refused (the OS layer keeps it).
u32 ProcessVlinkOutputToAiOut(void *frame)
{
    const u32 heapSize = JVQV_GetHeapSizeByBuffType(kHeaderType);
    if (heapSize == 0 || heapSize < sizeof(JvqvOsImgHeader)) {
        JVQV_ERR_TRACE("invalid param, heapSize[%u]", heapSize);
        return JVQV_ERR;
    }
    const auto &hdr = *static_cast<const JvqvOsImgHeader *>(frame);
    const u32 outEngNo = AiOutEngByVlinkIndex(hdr.outputIndex);
    if (outEngNo >= JVQV_AI_PORT_CONNECT_MAX) {
        JVQV_ERR_TRACE("aiOutEng[%u] error", outEngNo);
        return JVQV_ERR;
    }
    if (g_aiOutFrameCount[outEngNo].received.fetch_add(1) == 0) {
        JVQV_DEBUG_LOG("AiOut[%u] send out first frame", outEngNo);
    }
    if (hdr.colorDepth != kAiColorDepth) {
        JVQV_ERR_TRACE("colorDepth[%u] error", hdr.colorDepth);
        return JVQV_ERR;
    }
    if (hdr.width > kAiMaxWidth || hdr.height > kAiMaxHeight) {
        JVQV_TestDotAdd(511);
        JVQV_ERR_TRACE("width[%u] or height[%u] is error", hdr.width, hdr.height);
        return JVQV_ERR;
    }
    VideoAiPortConnectInfo &info = g_aiPortConnectInfo[outEngNo];
    JVQV_TestDotAdd(71);
    std::unique_lock<std::mutex> lock(info.lock);
    JVQV_TestDotAdd(74);
    if (!info.connected) {
        JVQV_ERR_TRACE("aiOutEng[%u] do not been connected", outEngNo);
        return JVQV_ERR;
    }
    JVQV_TestDotAdd(77);
    const u32 ret = SendPicPhysicAddrToAi(info, outEngNo, hdr);
    JVQV_TestDotAdd(78);
    if (ret != JVQV_OK) {
        JVQV_ERR_TRACE("send pic addr to ai fail");
        return JVQV_ERR;
    }
    g_aiOutFrameCount[outEngNo].sent.fetch_add(1);
    JVQV_TRACE(JVQV_TRACE_DEBUG, "send eptz img to ai out success, imgType=%d", static_cast<int>(hdr.imgType));
    lock.unlock();
    if (JVQV_ReturnBuffer(frame, heapSize, kHeaderType) != 1) {
        JVQV_ERR_TRACE("return QIHEE buffer failed");
        JVQV_TestDotAdd(505);
    }
    return JVQV_OK;
}

// ---- Pictures given back ----

// Takes one buffer from the output's pool; a given-back one releases its
// image. Caller holds info.lock.
void ReturnFreeStateImgBuf(VideoAiPortConnectInfo &info, u32 outEngNo)
{
    OsShmBuffer *buf = GetShmAdvancedBuffer(info.outQueueId);
    if (buf == nullptr) {
        return;
    }
    u8 *head = HeadOf(buf);
    if (head == nullptr) {
        JVQV_ERR_TRACE("msgBuf->pData is null");
        FreeQueueBuffer(buf);
        return;
    }
    if (StateOf(head) == JVQV_AI_PIC_RETURNED) {
        auto it = info.pictureMap.find(buf);
        if (it == info.pictureMap.end()) {
            JVQV_DEBUG_LOG("shmAdvancedMem is not managed, change state to idle");
            SetState(head, JVQV_AI_PIC_IDLE);
            JVQV_TestDotAdd(89);
        } else {
            if (it->second != nullptr) {
                JVQV_TestDotAdd(98);
                if (JVQV_ReleaseOsInputBuffer(info.imgNo, it->second) == JVQV_OK) {
                    SetIdle(head);
                } else {
                    JVQV_ERR_TRACE("JVQV_ReleaseOsInputBuffer err, imgNo[%d]", static_cast<int>(info.imgNo));
                }
                JVQV_TestDotAdd(87);
                g_aiOutFrameCount[outEngNo].freed.fetch_add(1);
            } else {
                JVQV_DEBUG_LOG("shmAdvancedMem lost effect, change state to idle");
                SetState(head, JVQV_AI_PIC_IDLE);
                JVQV_TestDotAdd(88);
            }
            info.pictureMap.erase(it);
        }
    }
    FreeQueueBuffer(buf);
}

struct ReturnThreadArg {
    u32 outEngNo;
    char name[JVQV_THREAD_NAME_LEN];
};
ReturnThreadArg g_returnThreadArg[JVQV_AI_PORT_CONNECT_MAX];  // written by VIMG before the thread starts

void *ReturnImgBufThread(void *arg)
{
    const auto *me = static_cast<const ReturnThreadArg *>(arg);
    VideoAiPortConnectInfo &info = g_aiPortConnectInfo[me->outEngNo];
    for (;;) {
        (void)OsSleepMs(kReturnStepMs);
        JVQV_TestDotAdd(53);
        std::lock_guard<std::mutex> lock(info.lock);
        JVQV_TestDotAdd(54);
        if (!info.connected) {
            JVQV_INFO_TRACE("exit thread[%s]", me->name);
            return nullptr;
        }
        ReturnFreeStateImgBuf(info, me->outEngNo);
    }
}

// Waits for the output's return thread to end; the lock is let go meanwhile.
void StopReturnThread(VideoAiPortConnectInfo &info, std::unique_lock<std::mutex> &lock)
{
    if (info.returnTask == nullptr) {
        return;
    }
    const JvqvThreadPoolTask *task = info.returnTask;
    lock.unlock();
    JvqvThreadPool *pool = Jvqv_GetCodecThreadPool();
    if (pool != nullptr) {
        pool->waitForTask(&task);
    }
    lock.lock();
    info.returnTask = nullptr;
}

// Releases every image still out at the consumer. Caller holds info.lock.
void ReleaseAllOut(VideoAiPortConnectInfo &info, u32 outEngNo)
{
    for (const auto &entry : info.pictureMap) {
        if (entry.second == nullptr) {
            continue;
        }
        const u32 ret = JVQV_ReleaseOsInputBuffer(info.imgNo, entry.second);
        JVQV_INFO_TRACE("clean imgNo[%u] ret[%d]", info.imgNo, static_cast<int>(ret));
        g_aiOutFrameCount[outEngNo].freed.fetch_add(1);
    }
    info.pictureMap.clear();
}

u32 SetAiPortDisconnect(u32 outEngNo)
{
    if (outEngNo >= JVQV_AI_PORT_CONNECT_MAX) {
        JVQV_ERR_TRACE("set eptz ai disconnect error, outEngNo = %u", outEngNo);
        return JVQV_ERR;
    }
    VideoAiPortConnectInfo &info = g_aiPortConnectInfo[outEngNo];
    std::unique_lock<std::mutex> lock(info.lock);
    if (info.connected) {
        JVQV_DEBUG_LOG("set eptz ai disconnect, eptzNo = %u outEngNo = %u", info.inEngNo, outEngNo);
        info.connected = false;
        StopReturnThread(info, lock);
    }
    ReleaseAllOut(info, outEngNo);
    return JVQV_OK;
}

u32 SetAiPortConnect(const JvqvImgAiConnect &rec)
{
    const u32 outEngNo = rec.outEngNo;
    if (outEngNo >= JVQV_AI_PORT_CONNECT_MAX) {
        JVQV_ERR_TRACE("set eptz ai connect error, outEngNo = %u", outEngNo);
        return JVQV_ERR;
    }
    VideoAiPortConnectInfo &info = g_aiPortConnectInfo[outEngNo];
    std::unique_lock<std::mutex> lock(info.lock);
    if (info.connected) {
        if (info.outQueueId == rec.outQueueId) {
            JVQV_ERR_TRACE("set eptz ai connect error, outEngNo[%u] is already connected", outEngNo);
            return JVQV_ERR;
        }
        lock.unlock();
        (void)SetAiPortDisconnect(outEngNo);
        lock.lock();
    }
    info.imgNo = rec.imgNo;
    info.inEngNo = rec.inEngNo;
    info.spare = rec.spare;
    info.outEngNo = outEngNo;
    info.outQueueId = rec.outQueueId;
    info.connected = rec.connect != 0;
    JvqvThreadPool *pool = Jvqv_GetCodecThreadPool();
    if (pool == nullptr) {
        JVQV_DEBUG_LOG("g_codecThreadPool nullptr");
        return JVQV_OK;
    }
    ReturnThreadArg &arg = g_returnThreadArg[outEngNo];
    arg.outEngNo = outEngNo;
    TagThreadParam param{};
    if (sprintf_s(arg.name, sizeof(arg.name), "AI_OUT_%u", info.imgNo) < 0) {
        JVQV_ERR_TRACE("sprintf_s error");
        arg.name[0] = '\0';
    } else {
        param.setName = 1;
        (void)strcpy_s(param.name, sizeof(param.name), arg.name);
    }
    info.returnTask = pool->executeTask(ReturnImgBufThread, &arg, &param);
    if (info.returnTask == nullptr) {
        JVQV_DEBUG_LOG("create img physic buf therad fail, delete outEngNo = %u", outEngNo);
        info.connected = false;
        return JVQV_ERR;
    }
    JVQV_DEBUG_LOG("connect eptz[%u]->ai[%u] success, imgNo[%u]", info.inEngNo, outEngNo, info.imgNo);
    return JVQV_OK;
}

u32 DealSetAiPortConnectState(const JVQV_S_MESSAGE &msg)
{
    void *body = reinterpret_cast<void *>(static_cast<uintptr_t>(msg.ulParam1));
    if (body == nullptr) {
        JVQV_ERR_TRACE("set vio connect fail, param null");
        return JVQV_ERR;
    }
    u32 ret = JVQV_ERR;
    if (msg.ulParam2 < sizeof(JvqvImgAiConnect)) {
        JVQV_ERR_TRACE("set vio connect fail, length[%u]", msg.ulParam2);
    } else {
        JvqvImgAiConnect rec;
        std::memcpy(&rec, body, sizeof(rec));
        ret = rec.connect == 0 ? SetAiPortDisconnect(rec.outEngNo) : SetAiPortConnect(rec);
    }
    (void)JVQV_ReturnBuffer(body, sizeof(JvqvImgAiConnect), JVQV_BUFFER_MSG);
    return ret;
}

// ---- Queue teardown ----

// A buffer of a queue being torn down: its image is released when it is
// still out. Caller holds info.lock.
void ReturnQueueBufferAndImgBuffer(VideoAiPortConnectInfo &info, u32 outEngNo, u32 queueId, OsShmBuffer *buf)
{
    if (buf == nullptr) {
        JVQV_ERR_TRACE("outPort error, outPort=%u", outEngNo);
        return;
    }
    u8 *head = HeadOf(buf);
    const u32 state = head != nullptr ? StateOf(head) : JVQV_AI_PIC_IDLE;
    if (state == JVQV_AI_PIC_FILLED || state == JVQV_AI_PIC_RETURNED) {
        auto it = info.pictureMap.find(buf);
        if (it == info.pictureMap.end()) {
            JVQV_LOG(JVQV_LOG_WARNING, "there buff is not in map imgNo[%d]", static_cast<int>(info.imgNo));
        } else if (it->second == nullptr) {
            JVQV_LOG(JVQV_LOG_WARNING, "shmAdvancedMem lost effect, change state to idle");
            SetState(head, JVQV_AI_PIC_IDLE);
            info.pictureMap.erase(it);
        } else {
            if (JVQV_ReleaseOsInputBuffer(info.imgNo, it->second) != JVQV_OK) {
                JVQV_LOG(JVQV_LOG_ERROR, "JVQV_ReleaseOsInputBuffer err, imgNo[%d]", static_cast<int>(info.imgNo));
            }
            SetIdle(head);
            g_aiOutFrameCount[outEngNo].freed.fetch_add(1);
            info.pictureMap.erase(it);
        }
    }
    if (OsShmAdvancedMemFreeBuffer(buf) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "OsShmAdvancedMemFreeBuffer buffer error queId[%#x]", queueId);
    }
}

u32 DealDestroyQueueHandle(const JVQV_S_MESSAGE &msg)
{
    const u32 outEngNo = msg.usSubMsgID;
    if (outEngNo >= JVQV_AI_PORT_CONNECT_MAX) {
        JVQV_ERR_TRACE("destroy queue handle fail, param null");
        return JVQV_ERR;
    }
    const u32 queueId = static_cast<u32>(msg.ulParam1);
    VideoAiPortConnectInfo &info = g_aiPortConnectInfo[outEngNo];
    std::unique_lock<std::mutex> lock(info.lock);
    if (info.connected) {
        info.connected = false;
        JVQV_LOG(JVQV_LOG_ERROR, "connect state error queue[%#x]", queueId);
        StopReturnThread(info, lock);
    }
    // Everything in the pool first, then hand it back: the pool gives it out again otherwise.
    std::vector<OsShmBuffer *> pooled;
    for (OsShmBuffer *buf = OsShmAdvancedMemAllocBuffer(queueId, 0); buf != nullptr;
         buf = OsShmAdvancedMemAllocBuffer(queueId, 0)) {
        pooled.push_back(buf);
    }
    JVQV_ERR_TRACE("OsShmAdvancedMemAllocBuffer error [%#x]", queueId);
    u32 freeCount = 0;
    for (OsShmBuffer *buf : pooled) {
        ReturnQueueBufferAndImgBuffer(info, outEngNo, queueId, buf);
        freeCount++;
    }
    OsShmBuffer *read[kTeardownReadMax];
    u32 tries = 0;
    bool empty = false;
    while (tries < kTeardownReads && !empty) {
        tries++;
        const u32 n = OsShmAdvancedReadBulkQueue(queueId, 0, read, kTeardownReadMax);
        empty = n == 0;
        for (u32 i = 0; i < n; i++) {
            ReturnQueueBufferAndImgBuffer(info, outEngNo, queueId, read[i]);
            freeCount++;
        }
    }
    if (!empty || tries == kTeardownReads) {
        JVQV_LOG(JVQV_LOG_ERROR, "query timeout while deleting sharing queue[%#x]", queueId);
    } else {
        JVQV_DEBUG_LOG("freeCount[%u] queueId[%#x] tryTimes[%d]", freeCount, queueId,
                       static_cast<int>(kTeardownReads - tries));
    }
    lock.unlock();
    const i32 ret = OsShmAdvancedDestroyQueue(queueId, kQueueOwner);
    JVQV_DEBUG_LOG("OsShmAdvancedDesotryQueue queueId[%#x] ret=%d", queueId, static_cast<int>(ret));
    return ret == 0 ? JVQV_OK : JVQV_ERR;
}

// ---- Listings ----

// A text of at most JVQV_DBG_OUT_LEN bytes, sent whole.
class ListingText {
public:
    bool Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        const u32 room = sizeof(text_) - len_;
        va_list ap;
        va_start(ap, format);
        const int n = vsprintf_s(text_ + len_, room, format, ap);
        va_end(ap);
        if (n < 0) {
            JVQV_ERR_TRACE("%s is %d.", "tempStrLen", n);
            return false;
        }
        len_ += static_cast<u32>(n);
        return true;
    }
    void Send(u32 shellId, u32 connId) const
    {
        JVQV_DebugSendToClient(shellId, connId, text_, static_cast<i32>(len_));
    }

private:
    char text_[JVQV_DBG_OUT_LEN] = {};
    u32 len_ = 0;
};

// Total buffers of a queue's pool and its failed allocations.
void GetShmAdvancedQueinfo(u32 queueId, u32 *total, u32 *allocFail)
{
    *total = 0;
    *allocFail = 0;
    OsShmQueInfo qinfo{};
    if (OSShmAdvancedGetQueinfoByID(queueId, &qinfo) != 0) {
        JVQV_ERR_TRACE("OSShmAdvancedGetQueinfoByID[%u] error", queueId);
        return;
    }
    if (qinfo.pool == nullptr) {
        JVQV_ERR_TRACE("pool null");
        return;
    }
    *total = qinfo.buffNum;
    *allocFail = __atomic_load_n(&qinfo.pool->allocFail, __ATOMIC_RELAXED);
}

}  // namespace

extern "C" {

u32 JVQV_IMG_Init(void)
{
    for (JvqvImgEncStatistics &s : g_imgEncStatistics) {
        s.encId = kNoEncoder;
    }
    return JVQV_OK;
}

u32 JVQV_IMG_MsgHandle(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pstMsg");
        return JVQV_ERR;
    }
    switch (msg->usMsgID) {
    case JVQV_IMG_SET_AI_PORT_CONNECT_STATE: return DealSetAiPortConnectState(*msg);
    case JVQV_IMG_DESTROY_QUEUE_HANDLE: return DealDestroyQueueHandle(*msg);
    default:
        JVQV_ERR_TRACE("unknown msg[%#x]", msg->usMsgID);
        return JVQV_ERR;
    }
}

void *JVQV_IMG_OsImgHeaderMalloc(u32 size)
{
    JVQV_TestDotAdd(500);
    return JVQV_GetBuffer(kHeaderType, size);
}

void JVQV_IMG_OsImgHeaderFree(void *header, u32 size)
{
    JVQV_TestDotAdd(501);
    (void)JVQV_ReturnBuffer(header, size, kHeaderType);
}

void *JVQV_IMG_GetAnnotationShareMemery(void) { return nullptr; }
void *JVQV_IMG_RetAnnotationShareMemery(void) { return nullptr; }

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
        if (ProcessVlinkOutputToAiOut(frame) != JVQV_OK) {
            JVQV_ERR_TRACE("process output frame to ai errr. imgNo[%u], enType[%u]", imgNo, outType);
            return 0;
        }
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
    if (outType != kOutEnc) {
        return JVQV_OK;
    }
    TagJvqvSmsg m{};
    m.routeWord = JVQV_ROUTE_PLAIN;
    m.usMsgID = VIDEO_OSLINK_NOTIFY_CREATE_ENC;
    m.usSubMsgID = static_cast<u16>(imgNo);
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


u32 JVQV_IMG_DbgShowEncInfo(u32 shellId, u32 connId)
{
    ListingText text;
    if (!text.Add("------IMG enc info------\nEncoderID  Fr   FrameNum     RtnNum RealFr\n")) {
        return JVQV_ERR;
    }
    for (const JvqvImgEncStatistics &s : g_imgEncStatistics) {
        if (s.encId != kNoEncoder && !text.Add("%9u %3u %10u %10u %6u\n", s.encId, s.frameRate, s.frameNum,
                                               s.returnNum, s.realFrameRate)) {
            break;
        }
    }
    text.Send(shellId, connId);
    return JVQV_OK;
}

u32 JvqvGetAiOutInfo(u32 argc, char **argv, u32 shellId, u32 connId)
{
    (void)argv;
    if (argc != 0) {
        JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_ERROR, "Command executed failed: jvqv getAiOutInfo");
        return JVQV_ERR;
    }
    const std::string dashes(42, '-');
    ListingText text;
    (void)text.Add("\r\n%sAiOut info%s\r\n", dashes.c_str(), dashes.c_str());
    (void)text.Add("State[connect   inEngNo   inImgType   outEngNo   outQueId]   FrameInfo[receive   send   free]\r\n");
    (void)text.Add("%s\r\n", std::string(94, '-').c_str());
    for (u32 eng = JVQV_AI_OUT_ENG_FIRST; eng <= JVQV_AI_OUT_ENG_LAST; eng++) {
        VideoAiPortConnectInfo &info = g_aiPortConnectInfo[eng];
        u32 words[4];
        int connected;
        {
            std::lock_guard<std::mutex> lock(info.lock);
            connected = info.connected ? 1 : 0;
            words[0] = info.inEngNo;
            words[1] = info.imgNo;
            words[2] = info.outEngNo;
            words[3] = info.outQueueId;
        }
        u32 total = 0;
        u32 allocFail = 0;
        if (connected != 0) {
            GetShmAdvancedQueinfo(words[3], &total, &allocFail);
        }
        const JvqvAiOutFrameCount &c = g_aiOutFrameCount[eng];
        (void)text.Add("%10d %8u %12u %12u %12u[%u - %u] %12u %6u %6u\r\n", connected, words[0], words[1], words[2],
                       words[3], total, allocFail, c.received.load(), c.sent.load(), c.freed.load());
    }
    text.Send(shellId, connId);
    JVQV_DBG_CMD_LOG_TEXT(JVQV_LOG_INFO, "Command executed successfully: jvqv getAiOutInfo");
    return JVQV_OK;
}

}  // extern "C"
