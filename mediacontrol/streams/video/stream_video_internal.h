/*
 * What the files of the video stream module share: the stream types and
 * slot counts of its groups, the media types its streams chain, the log
 * macros and the helpers that every stream of the module uses to reach a
 * control's interfaces and to tell its observers.
 */
#ifndef STREAM_VIDEO_INTERNAL_H
#define STREAM_VIDEO_INTERNAL_H

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "media.h"
#include "media_codec_notify.h"
#include "media_control.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_stream.h"
#include "media_utils.h"

/* Stream types of the module's groups. */
#define VIDEO_STREAM_ENC 0x04010000
#define VIDEO_STREAM_DEC 0x04020000
#define VIDEO_STREAM_PROJECTION_DEC 0x04160000
#define VIDEO_STREAM_LOCAL_LOOPBACK 0x041E0000
#define VIDEO_STREAM_REMOTE_LOOPBACK 0x041F0000

/* Stream slots of each group. */
#define VIDEO_ENC_STREAM_SLOTS 7
#define VIDEO_DEC_STREAM_SLOTS 28
#define VIDEO_LOCAL_LOOP_STREAM_SLOTS 2
#define VIDEO_REMOTE_LOOP_STREAM_SLOTS 1

/* A display parameter id that no display control gave out. */
#define VIDEO_DISPLAY_PARAM_ID_NONE 0xFFFFFFFFu
#define VIDEO_STREAM_FAILED (-1)

/* One log line with the operation's name and the class as its source. */
#define VSTREAM_LOG(level, source, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, source, __LINE__, __VA_ARGS__)
/* Times the enclosing public operation. */
#define VSTREAM_NOTE(source) InvokeNote note_(source, __func__, __LINE__)

namespace video_stream {

inline RtpInterface* RtpOf(ZOrizaControl* control) { return MediaInterface::InterfaceCast<RtpInterface>(control); }

inline VideoCodecInterface* CodecOf(ZOrizaControl* control)
{
    return MediaInterface::InterfaceCast<VideoCodecInterface>(control);
}

inline DisplayInterface* DisplayOf(ZOrizaControl* control)
{
    return MediaInterface::InterfaceCast<DisplayInterface>(control);
}

/* A control counts as started once it reports RUNNING: OnStart has no result. */
inline bool StartedControl(MediaControl& control, MediaStream& stream)
{
    control.OnStart(&stream);
    return control.ControlStatus() == ZOrizaControl::RUNNING;
}

/* The queue list of the queue connection pattern: the queue, then the RTP
 * buffer pool when either side is an RTP channel with its interface. */
inline std::vector<unsigned> QueueList(unsigned queueId, MediaControl& first, MediaControl& second)
{
    std::vector<unsigned> list = {queueId};
    RtpInterface* rtp = RtpOf(&first);
    if (rtp == nullptr) {
        rtp = RtpOf(&second);
    }
    if (rtp != nullptr) {
        list.push_back(rtp->GetBufferPool());
    }
    return list;
}

/* Calls call(callback) on every StreamCallback observer of the stream, on a
 * copy of the list taken under the stream's subject lock. */
template <class Call> void NotifyStreamObservers(MediaStream& stream, Call call)
{
    stream.Subject<ZOrizaStream>::ForEachObserver<StreamCallback>(call);
}

/* The stream's state name for prints. */
inline std::string StateName(const MediaStream& stream) { return stream.RunStatusString(); }

} // namespace video_stream

#endif /* STREAM_VIDEO_INTERNAL_H */
