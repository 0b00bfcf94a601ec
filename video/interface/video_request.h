// Common shape of the video client's request operations, shared by the
// encoder/decoder and the capability/overlay files of this library only:
// trace the start, build the head, send in one of the three modes, log a
// failure both to the trace and to "Video.log", trace the end.
#ifndef VIDEO_REQUEST_H
#define VIDEO_REQUEST_H

#include "jvqv_trace.h"
#include "nuvi_video_msg.h"

namespace nuvi::video {

class VideoRequest {
public:
    // op: the operation's name; msgName: the name of its message id.
    VideoRequest(const char *op, const char *msgName, u16 msgId) : op_(op), msgName_(msgName)
    {
        head_.msgId = msgId;
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s start#####", msgName_);
    }
    VideoRequest(const VideoRequest &) = delete;
    VideoRequest &operator=(const VideoRequest &) = delete;

    // Only the low 16 bits travel.
    VideoRequest &Sub(u32 value)
    {
        head_.uwSubMsgID = static_cast<u16>(value);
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
        return Done(NuviVideoSendSyncMsgWithoutResponse(&head_, data, dataLen));
    }
    // Mode R: head and data, exactly replyLen bytes into reply.
    u32 Read(void *reply, u32 replyLen, const void *data = nullptr, u32 dataLen = 0)
    {
        return Done(NuviVideoSendSyncMsg(&head_, data, dataLen, reply, replyLen));
    }
    // Mode A: the head alone, queued.
    u32 Async() { return Done(NuviVideoSendAsyncMsg(&head_)); }

    const char *Op() const { return op_; }

private:
    u32 Done(u32 ret)
    {
        if (ret != NUVI_VIDEO_OK) {
            JVQV_TRACE(JVQV_TRACE_ERROR, "%s failed[%d].", op_, static_cast<int>(ret));
            JVQV_LOG(JVQV_LOG_ERROR, "%s failed[%d].", op_, static_cast<int>(ret));
            return ret;
        }
        JVQV_TRACE(JVQV_TRACE_INFO, "#####send %s end#####", msgName_);
        return NUVI_VIDEO_OK;
    }

    const char *const op_;
    const char *const msgName_;
    JVQV_S_MESSAGE head_{};
};

}  // namespace nuvi::video

// A request of the calling operation for one message id, named as in the id table.
#define VIDEO_REQUEST(msgId) ::nuvi::video::VideoRequest(__func__, #msgId, (msgId))

// A refused argument: an error to the trace and to "Video.log".
#define VIDEO_REFUSE_LOG(...)                        \
    do {                                             \
        JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__);   \
        JVQV_LOG(JVQV_LOG_ERROR, __VA_ARGS__);       \
    } while (0)

#endif  // VIDEO_REQUEST_H
