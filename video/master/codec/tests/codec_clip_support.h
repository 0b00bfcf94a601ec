// Clips for the stream-reader tests, made by the test from ffmpeg's testsrc2
// (x264 for H.264, ffmpeg's libx265 for H.265), and what ffmpeg's
// trace_headers filter reads in them: one record per NAL unit with each
// syntax element's coded bits and value.
#ifndef CODEC_CLIP_SUPPORT_H
#define CODEC_CLIP_SUPPORT_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "nuvi_testing.h"

namespace codectest {

struct TracedElement {
    std::string bits; /* the coded bits, as trace_headers prints them */
    int64_t value = 0;
};

/* One NAL unit as trace_headers shows it: the first occurrence of each element. */
struct TracedUnit {
    int64_t type = -1;
    std::map<std::string, TracedElement> elements;
    bool Has(const std::string &name) const { return elements.count(name) != 0; }
    int64_t Value(const std::string &name) const
    {
        auto it = elements.find(name);
        return it == elements.end() ? -1 : it->second.value;
    }
    size_t Width(const std::string &name) const
    {
        auto it = elements.find(name);
        return it == elements.end() ? 0 : it->second.bits.size();
    }
};

/* An H.264 clip of testsrc2 through x264 (no B frames, no weighted P), Annex B. */
std::string MakeX264Clip(const nuvi::testing::TempDir &dir, const std::string &name, unsigned width,
                         unsigned height, unsigned frames, const std::vector<std::string> &options);
/* An H.265 clip of testsrc2 through ffmpeg's libx265 into MP4, then to Annex B with 4-byte start codes. */
std::string MakeX265Clip(const nuvi::testing::TempDir &dir, const std::string &name, unsigned width,
                         unsigned height, unsigned frames, const std::string &x265Params);
/* The NAL units of a clip in order, as ffmpeg's trace_headers reads them (empty when ffmpeg fails). */
std::vector<TracedUnit> TraceHeaders(const nuvi::testing::TempDir &dir, const std::string &clip);
/* The packet sizes ffmpeg's demuxer cuts a raw clip into. */
std::vector<size_t> PacketSizes(const std::string &clip);

}  // namespace codectest

#endif /* CODEC_CLIP_SUPPORT_H */
