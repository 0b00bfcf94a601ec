// The adapter's side of the road through the RTP channel module, behind
// plain types: the module's test world and the engine's headers name the
// engine message differently, so no file includes both.
#ifndef ADAPTER_RTP_ROAD_H
#define ADAPTER_RTP_ROAD_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace adrtp {

// On the message system the test world started: the switch (SWHV and a
// recording VRMS), stream processing's VSPC and VSPS, VLCM with its send
// timer, a fake VCODEC, the adapter's tables, encoder 0 created and encoder
// port 0 sending on switch stream 96.
bool StartRoad();
// A 1280x720 baseline clip of 60 frames made by ffmpeg in dir; its path.
std::string MakeClip(const std::string &dir);
// Hands the clip to VSPS as 0x6020 records of encoder 0, one access unit
// each, after paced(frames sent so far) agreed and an encoded-frame buffer
// is free; frames sent.
size_t SendClip(const std::string &clip, const std::function<bool(size_t)> &paced);
// Waits (bounded) until every packet VLCM took went to the switch and no
// ready ring holds one; the count.
bool WaitAllToSwitch(uint32_t &sent);
// The road's counters, for a failure's message.
std::string RoadState();
// ffmpeg's framemd5 of a file; the md5 column.
std::vector<std::string> SourceMd5(const std::string &clip, const std::string &out);

}  // namespace adrtp

#endif  // ADAPTER_RTP_ROAD_H
