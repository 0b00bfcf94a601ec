// What the decode road's tests share: ffmpeg as the far end sending a 1 kHz
// tone as RTP to a loopback socket, the two streams the road is run with,
// A-law by hand, the frames a play queue holds, and the tone's measure.
#ifndef AUD_DEC_FAR_END_H
#define AUD_DEC_FAR_END_H

#include <string>
#include <vector>

#include "aud_common.h"

namespace auddectest {

// One far-end stream: ffmpeg's codec arguments and rate, and the site that
// decodes it.
struct FarEnd {
    const char *name;
    std::vector<std::string> codecArgs;
    std::string rate;
    u32 protocol;
    u32 rateIndex;
    u32 pt;
    double minSnr;
};

// ffmpeg's A-law and Opus streams (20 ms packets).
const FarEnd &AlawFarEnd();
const FarEnd &OpusFarEnd();

bool HaveFfmpeg();
// Three seconds of the tone as ffmpeg sent them: the datagrams in order.
std::vector<std::vector<u8>> FfmpegStream(const FarEnd &far);
// The same packet with two CSRCs after the fixed header.
std::vector<u8> WithCsrcs(const std::vector<u8> &pkt);

i16 AlawDecode(u8 v);
u8 AlawEncode(i16 pcm);

// Every 384-sample frame waiting in a node queue, taken out in order.
std::vector<std::vector<i16>> TakeFrames(u32 queue);
i32 Peak(const std::vector<i16> &pcm);
// Frequency by interpolated zero crossings (48 kHz), SNR against the
// least-squares sine of that frequency.
void Measure(const std::vector<i16> &pcm, double *hz, double *snrDb);

}  // namespace auddectest

#endif  // AUD_DEC_FAR_END_H
