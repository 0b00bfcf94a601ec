// The engine's side of the receive road's report tests: the whole engine
// booted in the client's process (video_decoder_engine.h) with the decoders'
// clock injected, received frames of an x264 clip fed as stream processing
// feeds them, the codec task's 100 ms ticks sent so that a report period
// passes without waiting it out, the decoders' reports posted to main
// control as stream processing relays them, and the input/output feedback
// observed where main control calls it.
// Only plain types cross this header: the client's and the engine's headers
// name their records differently.
#ifndef VIDEO_DECODE_ENGINE_H
#define VIDEO_DECODE_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace decodeengine {

// Injects the decoders' clock and boots the whole engine; true once every task is up.
bool Boot();
// True once the codec runs a decoder for port.
bool DecoderActive(uint32_t port);
// The access units of an x264 clip of testsrc2, w x h, frames long.
std::vector<std::string> X264Clip(unsigned w, unsigned h, unsigned frames);
// Feeds units [from, to) as received frames of port (frame counter and 90 kHz time stamps of 30 fps), each once
// the one before was decoded; true once the decoder decoded them all.
bool Feed(uint32_t port, const std::vector<std::string> &units, size_t from, size_t to);
// Lets a 2-second period pass on the decoders' clock and ticks the codec task; true once the stream's state
// report reached main control (its decoded-frame count moved on).
bool EndReportPeriod(uint32_t stm);
// Observes the input/output feedback (and hands every call on to the input/output control's own).
bool ObserveVio();
// The decoder port of a receive stream and whether it is ready.
uint32_t PortOf(uint32_t stm);
bool PortReady(uint32_t port);
// A format report (flagged: the first picture's) and a state report of port from the local CPU, in the words the
// decoder control fills, posted to main control as stream processing relays them.
bool PostFormat(uint32_t port, uint32_t w, uint32_t h, uint32_t frameRate, bool flagged);
bool PostState(uint32_t port, uint32_t w, uint32_t h, uint32_t frameRate, uint32_t decoded);
// The decode statuses the input/output feedback was handed: {stream, width, height, frame rate} each.
std::vector<std::vector<uint32_t>> VioFormats();
// The stream's detailed statistics as the codec adapter reads them: decoded frames, the four decode delays, the
// received redundant bytes and the over-time count; empty when the read fails.
std::vector<uint64_t> DecodedDelaysAndPoolWords(uint32_t stm);

}  // namespace decodeengine

#endif  // VIDEO_DECODE_ENGINE_H
