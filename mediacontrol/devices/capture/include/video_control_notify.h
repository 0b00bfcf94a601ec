/*
 * VideoControlNotify: the observer that streams and wrapping controls join
 * on a video source control. A capture control calls SourceUpdate with the
 * change bits below when its input's format or plug state changed.
 */
#ifndef VIDEO_CONTROL_NOTIFY_H
#define VIDEO_CONTROL_NOTIFY_H

#include "media_control.h"
#include "media_subject.h"
#include "nuvi_base.h"

#define VIDEO_SOURCE_UPDATE_SIZE 0x1u
#define VIDEO_SOURCE_UPDATE_FRAME_RATE 0x2u
#define VIDEO_SOURCE_UPDATE_PLUGGED 0x8u
#define VIDEO_SOURCE_UPDATE_COLOR_SPACE 0x10u

class NUVI_API VideoControlNotify : public ControlNotify {
public:
    ~VideoControlNotify() override = default;
    virtual void SourceUpdate(const ZOrizaControl& control, unsigned updateType) = 0;
    virtual void ReceiveFrashFrameRequest(const ZOrizaControl& control) = 0;
};

#endif /* VIDEO_CONTROL_NOTIFY_H */
