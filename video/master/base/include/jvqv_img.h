/*
 * The image task VIMG and the OS layer's image callbacks: encoder frames go
 * to VENCIMG as picture records; frames for an AI output are copied into a
 * buffer of that output's sharing queue and held until the consumer gives
 * the buffer back. One connection record per output engine, built zeroed
 * when the library loads.
 *
 * Locks: each output's record lock; the return thread of an output takes
 * only that output's lock.
 */
#ifndef JVQV_IMG_H
#define JVQV_IMG_H

#include <atomic>
#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "jvqv_base.h"

class JvqvThreadPoolTask;

// Output engine numbers 0..52 have a record; only 0..16 can be connected and
// the AI outputs use 12..16.
constexpr u32 JVQV_AI_PORT_CONNECT_NUM = 53;
constexpr u32 JVQV_AI_PORT_CONNECT_MAX = 17;
constexpr u32 JVQV_AI_OUT_ENG_FIRST = 12;
constexpr u32 JVQV_AI_OUT_ENG_LAST = 16;
// An output index maps to output engine index + 10.
constexpr u32 JVQV_AI_OUT_ENG_BASE = 10;
// Bytes in front of the picture in a sharing-queue buffer.
constexpr u32 JVQV_AI_PIC_HEAD_LEN = 48;
constexpr u32 JVQV_IMG_ENC_STAT_NUM = 12;

// State word of a picture buffer.
enum JvqvAiPicState : u32 {
    JVQV_AI_PIC_IDLE = 0,
    JVQV_AI_PIC_FILLED = 1,    // written by the engine
    JVQV_AI_PIC_RETURNED = 2,  // given back by the consumer
};

struct VideoAiPortConnectInfo {
    bool connected = false;
    u32 imgNo = 0;       // the input image number ("inImgType")
    u32 inEngNo = 0;     // the EPTZ input engine
    u32 spare = 0;       // copied from the connection record
    u32 outEngNo = 0;    // the record's own index
    u32 outQueueId = 0;  // the consumer's sharing queue
    // Shared-memory buffer to image buffer handle, one entry per picture
    // out at the consumer; guarded by lock.
    std::unordered_map<void *, void *> pictureMap;
    std::mutex lock;                          // guards the fields and the map
    JvqvThreadPoolTask *returnTask = nullptr; // the return thread's task, null when none
};

// Frames of one output engine: offered by the OS layer, written to the
// queue, and released after their return.
struct JvqvAiOutFrameCount {
    std::atomic<u32> received{ 0 };
    std::atomic<u32> sent{ 0 };
    std::atomic<u32> freed{ 0 };
};

// The OS layer's image header (a type-9 buffer): the fields read here.
struct JvqvOsImgHeader {
    u8 rsv0[0x2c];
    u16 width;
    u16 height;
    u8 rsv1[0x3c - 0x30];
    u32 imgType;
    u8 rsv2[0x6c - 0x40];
    u32 outputIndex;
    u8 rsv3[0x78 - 0x70];
    void *bufferHandle;  // a JvqvOsImgBufferInfo
    u32 colorDepth;
    u32 rsv4;
};
static_assert(sizeof(JvqvOsImgHeader) == 0x88, "the image header's fields end at 0x84");
static_assert(offsetof(JvqvOsImgHeader, width) == 0x2c && offsetof(JvqvOsImgHeader, height) == 0x2e &&
                  offsetof(JvqvOsImgHeader, imgType) == 0x3c && offsetof(JvqvOsImgHeader, outputIndex) == 0x6c &&
                  offsetof(JvqvOsImgHeader, bufferHandle) == 0x78 && offsetof(JvqvOsImgHeader, colorDepth) == 0x80,
              "image header offsets");

// The image record a header's handle points at; the OS layer's video
// buffer (an OsVideoBuffer) at 0x70. The second word is the OS node type.
struct JvqvOsImgBufferInfo {
    u32 word0;
    u32 nodeType;
    u8 rsv[0x70 - 8];
    void *pBuffer;
};
static_assert(offsetof(JvqvOsImgBufferInfo, pBuffer) == 0x70, "the video buffer at 0x70");

// The record of JVQV_IMG_SET_AI_PORT_CONNECT_STATE, in a type-1 buffer.
struct JvqvImgAiConnect {
    u8 connect;  // 0 disconnect, else connect
    u8 rsv[3];
    u32 imgNo;
    u32 inEngNo;
    u32 spare;
    u32 outEngNo;
    u32 outQueueId;
};
static_assert(sizeof(JvqvImgAiConnect) == 24 && offsetof(JvqvImgAiConnect, imgNo) == 4 &&
                  offsetof(JvqvImgAiConnect, outQueueId) == 20,
              "the connection record is 24 bytes");

// The head of a picture in a sharing-queue buffer; the image follows it.
struct JvqvAiPicHead {
    u32 size;    // image bytes
    u8 rsv0[20];
    u32 state;   // JvqvAiPicState
    u8 flag;     // 1
    u8 rsv1[3];
    u32 yuvSize; // width x height x 3 / 2
    u32 rsv2;
    u64 srcAddr; // 0: the reader is another process
};
static_assert(sizeof(JvqvAiPicHead) == JVQV_AI_PIC_HEAD_LEN && offsetof(JvqvAiPicHead, state) == 24 &&
                  offsetof(JvqvAiPicHead, flag) == 28 && offsetof(JvqvAiPicHead, yuvSize) == 32 &&
                  offsetof(JvqvAiPicHead, srcAddr) == 40,
              "picture head offsets");

// One image encoder's statistics.
struct JvqvImgEncStatistics {
    u32 encId;  // 0xFFFFFFFF: none
    u32 frameRate;
    u32 frameNum;
    u32 returnNum;
    u32 rsv[2];
    u32 realFrameRate;
};
static_assert(sizeof(JvqvImgEncStatistics) == 28, "seven words");

NUVI_API extern VideoAiPortConnectInfo g_aiPortConnectInfo[JVQV_AI_PORT_CONNECT_NUM];
NUVI_API extern JvqvAiOutFrameCount g_aiOutFrameCount[JVQV_AI_PORT_CONNECT_NUM];
NUVI_API extern JvqvImgEncStatistics g_imgEncStatistics[JVQV_IMG_ENC_STAT_NUM];

NUVI_EXTERN_C_BEGIN
NUVI_API u32 JVQV_IMG_Init(void);
NUVI_API u32 JVQV_IMG_MsgHandle(JVQV_S_MESSAGE *msg);
NUVI_API void *JVQV_IMG_OsImgHeaderMalloc(u32 size);
NUVI_API void JVQV_IMG_OsImgHeaderFree(void *header, u32 size);
/* 1 handled, 0 refused. */
NUVI_API u32 JVQV_IMG_ProcessOsOutputFrame(u32 imgNo, void *encArg, u32 outType, void *frame);
NUVI_API u32 JVQV_CodecNotifyCreateEncCallBack(u32 imgNo, u32 osNodeId, u32 outType);
/* Null on this build. */
NUVI_API void *JVQV_IMG_GetAnnotationShareMemery(void);
NUVI_API void *JVQV_IMG_RetAnnotationShareMemery(void);
NUVI_API u32 JVQV_IMG_DbgShowEncInfo(u32 shellId, u32 connId);
NUVI_API u32 JvqvGetAiOutInfo(u32 argc, char **argv, u32 shellId, u32 connId);
NUVI_EXTERN_C_END

#endif /* JVQV_IMG_H */
