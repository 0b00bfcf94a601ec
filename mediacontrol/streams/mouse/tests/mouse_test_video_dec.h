// The video decode stream the cursor's receive stream follows in the
// tests: one real video decoder control.
#ifndef MOUSE_TEST_VIDEO_DEC_H
#define MOUSE_TEST_VIDEO_DEC_H

#include "media_control.h"
#include "media_stream.h"

namespace mouse_stream_test {

const int kVideoDec = 0x4020000;

class VideoDecStream : public MediaStream {
public:
    VideoDecStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override {}
    void Stop() override {}
    void Release() override {}
};

class VideoDecGroup : public MediaStreamGroup {
public:
    VideoDecGroup() : MediaStreamGroup(kVideoDec, 2) {}
    MediaStream* CreateStream() override
    {
        auto* stream = new VideoDecStream(*this, GenerateId());
        if (stream->CreateControl(MEDIA_VIDEO_DECODER, 0u) == nullptr) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
};

}  // namespace mouse_stream_test

#endif  // MOUSE_TEST_VIDEO_DEC_H
