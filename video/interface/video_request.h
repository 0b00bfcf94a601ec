// Common shape of the video client's request operations, shared by the
// operation files of this library only: trace the start, build the head, send
// in one of the three modes, log a failure both to the trace and to
// "Video.log", trace the end.
#ifndef VIDEO_REQUEST_H
#define VIDEO_REQUEST_H

#include <cstdint>

#include "jvqv_trace.h"
#include "nuvi_video_msg.h"

namespace nuvi::video {

// The line that ends a successful request.
enum class EndLine {
    End,  // "#####send %s end#####"
    Msg,  // "#####send %s msg[%d]#####"
};

class VideoRequest {
public:
    // op: the operation's name; msgName: the name of its message id.
    VideoRequest(const char *op, const char *msgName, u16 msgId, EndLine end = EndLine::End)
        : op_(op), msgName_(msgName), end_(end)
    {
        head_.usMsgID = msgId;
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s start#####", msgName_);
    }
    VideoRequest(const VideoRequest &) = delete;
    VideoRequest &operator=(const VideoRequest &) = delete;

    // Only the low 16 bits travel.
    VideoRequest &Sub(u32 value)
    {
        head_.usSubMsgID = static_cast<u16>(value);
        return *this;
    }
    VideoRequest &Param1(u64 value)
    {
        head_.ulParam1 = value;
        return *this;
    }
    VideoRequest &Param2(u32 value)
    {
        head_.ulParam2 = value;
        return *this;
    }

    // Mode S: head and data, the engine's status.
    u32 Sync(const void *data = nullptr, u32 dataLen = 0)
    {
        return Finish(NuviVideoSendSyncMsgWithoutResponse(&head_, data, dataLen));
    }
    // Mode R: head and data, exactly replyLen bytes into reply.
    u32 Read(void *reply, u32 replyLen, const void *data = nullptr, u32 dataLen = 0)
    {
        return Finish(NuviVideoSendSyncMsg(&head_, data, dataLen, reply, replyLen));
    }
    // Mode A: the head alone, queued.
    u32 Async() { return Finish(NuviVideoSendAsyncMsg(&head_)); }

    // Ends the request with ret: a failure logged, or the end line.
    u32 Finish(u32 ret)
    {
        if (ret != NUVI_VIDEO_OK) {
            JVQV_TRACE(JVQV_TRACE_ERROR, "%s failed[%d].", op_, static_cast<int>(ret));
            JVQV_LOG(JVQV_LOG_ERROR, "%s failed[%d].", op_, static_cast<int>(ret));
            return ret;
        }
        if (end_ == EndLine::Msg) {
            JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s msg[%d]#####", msgName_, static_cast<int>(ret));
        } else {
            JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s end#####", msgName_);
        }
        return NUVI_VIDEO_OK;
    }

    const char *Op() const { return op_; }
    u16 MsgId() const { return head_.usMsgID; }

private:
    const char *const op_;
    const char *const msgName_;
    const EndLine end_;
    JVQV_S_MESSAGE head_{};
};

// The three send modes for a head built by hand; the send's status, nothing logged.
enum class SendMode { Async, Sync, Reply };

inline u32 SendHead(const JVQV_S_MESSAGE &head, SendMode mode, const void *data, u32 dataLen, void *reply,
                    u32 replyLen)
{
    switch (mode) {
    case SendMode::Async:
        return NuviVideoSendAsyncMsg(&head);
    case SendMode::Sync:
        return NuviVideoSendSyncMsgWithoutResponse(&head, data, dataLen);
    case SendMode::Reply:
        return NuviVideoSendSyncMsg(&head, data, dataLen, reply, replyLen);
    }
    return NUVI_VIDEO_ERR;
}

// count records of size bytes as one length; false when it does not fit in
// 32 bits, which no message can carry.
inline bool ArrayLen(u32 count, u32 size, u32 *len)
{
    const u64 total = static_cast<u64>(count) * size;
    if (total > UINT32_MAX) {
        return false;
    }
    *len = static_cast<u32>(total);
    return true;
}

}  // namespace nuvi::video

// A request of the calling operation for one message id, named as in the id table.
#define VIDEO_REQUEST(msgId) ::nuvi::video::VideoRequest(__func__, #msgId, (msgId))
// The same, ending with the message's "msg[%d]" line.
#define VIDEO_REQUEST_MSG_END(msgId) \
    ::nuvi::video::VideoRequest(__func__, #msgId, (msgId), ::nuvi::video::EndLine::Msg)

// A refused argument: an error to the trace and to "Video.log".
#define VIDEO_REFUSE_LOG(...)                        \
    do {                                             \
        JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__);   \
        JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__);       \
    } while (0)

namespace nuvi::video {

// An absent argument arg of operation op: logged, status returned.
inline u32 RefuseNull(const char *op, const char *arg, u32 status)
{
    VIDEO_REFUSE_LOG("%s: %s is NULL!", op, arg);
    return status;
}

// A record count whose bytes no message can carry.
inline u32 RefuseCount(const char *op, u32 count)
{
    VIDEO_REFUSE_LOG("%s: count[%u] too large", op, count);
    return NUVI_VIDEO_ERR_PARAM;
}

}  // namespace nuvi::video

#endif  // VIDEO_REQUEST_H
