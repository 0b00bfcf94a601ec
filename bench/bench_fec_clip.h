// The clip of the FEC benches: 4 s of x264 testsrc2 at 1920x1080, 30 fps,
// 4 Mbit/s, no B frames, as NAL units with their frame index (the FEC tests'
// clip support).
#ifndef BENCH_FEC_CLIP_H
#define BENCH_FEC_CLIP_H

#include <vector>

#include "fec_test_support.h"

namespace bench {

constexpr double kFecClipSeconds = 4.0;

// Empty when ffmpeg or x264 could not make it.
inline std::vector<fectest::ClipUnit> FecClip1080p30()
{
    return fectest::MakeCodecClipUnits("1920x1080", kFecClipSeconds, false,
                                       {"libx264", "-preset", "veryfast", "-bf", "0", "-b:v", "4M"});
}

}  // namespace bench

#endif  // BENCH_FEC_CLIP_H
