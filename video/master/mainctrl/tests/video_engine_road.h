// The engine's side of the road test: the whole engine booted on a thread
// of the test's process, with the start list of every task a send stream
// passes. Only plain types cross this header: the RTP channel module's test
// world and the engine's headers name the engine message differently.
#ifndef VIDEO_ENGINE_ROAD_H
#define VIDEO_ENGINE_ROAD_H

#include <cstdint>
#include <string>

namespace roadengine {

// Stages the engine's files under the configuration root's "video" (the
// installed ones, the road's start list) and starts the engine; true once
// every listed task is up and main control runs.
bool Boot();
// The send stream's counters along the road, for a failure's message.
std::string State(uint32_t encStmNo);
// The bit rate, kbit/s, that codec control gives the send stream's encoder
// plug-in; 0 while it has no ready encoder.
uint32_t EncoderKbps(uint32_t encStmNo);

}  // namespace roadengine

#endif  // VIDEO_ENGINE_ROAD_H
