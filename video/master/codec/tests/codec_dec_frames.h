// Received frames for the decode path: access units of x264 and x265 clips
// wrapped as stream processing sends them to VDECSTM (0x601D: the 36-byte
// head, then the frame in a type-5 engine buffer).
#ifndef CODEC_DEC_FRAMES_H
#define CODEC_DEC_FRAMES_H

#include <string>
#include <vector>

#include "jvqv_codec_dec.h"

namespace codectest {

/* A codec-library file with one decoder library for plug-in types 1 to 3. */
std::string DecLibXml(const std::string &lib);

/* A decoder configuration: 1920 x 1080 at 30, display mode, OS port 27, image
 * type 150 + decNo; H.264 (engine type 0) unless told. */
tagJVQV_STMPROC_DEC_CONFIG_S DecConfig(u32 decNo, u32 proto = JVQV_CODEC_DEC_PROTO_H264, u32 engineType = 0);

/* The head words a test chooses; the parameter-set lengths come from the unit. */
struct DecFrameHead {
    u32 decNo = 0;
    u32 timeStamp = 0;
    u32 tsDiff = 3000; /* 90 kHz ticks: 30 frames per second */
    u32 frameNo = 1;
};

/* One access unit (Annex B, 4-byte start codes) as a 0x601D payload. */
std::string WrapDecFrame(const DecFrameHead &head, const std::string &au, bool h265);

/* The access units of a clip, each NAL unit behind a 4-byte start code. */
std::vector<std::string> ClipUnits(const std::string &clipPath, bool h265);

/* Every unit wrapped for decoder decNo: frame counter from 1, time stamps
 * tsDiff apart. */
std::vector<std::string> DecFrames(u32 decNo, const std::vector<std::string> &units, bool h265, u32 tsDiff = 3000);

/* A copy of a payload in a type-5 buffer to VDECSTM, from VSPR (the send's
 * result; 1 when no buffer is free). */
u32 SendDecFrame(const std::string &payload);

/* A stand-in for the OS hand-over of decoded pictures
 * (JvqvCodecDecSetOsHandOver): each picture is taken (its I420 bytes cut to
 * width x height kept when asked) and given back to the plug-in at once by
 * a thread of the sink's own, as the OS layer's release path does; the
 * plug-in's output thread must not be the one that releases. One sink at a
 * time. The plug-in paces its output and keeps only a few pictures waiting,
 * so a feeder sends a frame once the previous picture was taken, as frames
 * arrive from a far end. */
class HandOverSink {
public:
    HandOverSink(u32 width, u32 height, bool keepPixels);
    ~HandOverSink();
    /* Waits, bounded, until n pictures were taken, or taken and given back. */
    bool WaitTaken(size_t n);
    bool WaitReleased(size_t n);
    size_t Taken();
    size_t Released();
    std::string Pixels();
    /* Called with each picture's hand-over time (ms of the engine clock). */
    void OnPicture(void (*seen)(u32 nowMs));

    struct State;

private:
    State *state_;
};

/* The hashes of I420 frames of w x h, as ffmpeg's framemd5 gives them. */
std::vector<std::string> RawFrameMd5(const std::string &dir, const std::string &yuv, u32 w, u32 h);
/* The hashes of ffmpeg's framemd5 of a clip. */
std::vector<std::string> ClipFrameMd5(const std::string &clip);

}  // namespace codectest

#endif  // CODEC_DEC_FRAMES_H
