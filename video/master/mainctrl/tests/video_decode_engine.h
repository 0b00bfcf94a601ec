// The engine's side of the receive road's report test: the whole engine
// booted in the client's process with every task a received stream passes,
// the decoders' reports posted to main control as stream processing relays
// them, and the input/output feedback observed where main control calls it.
// Only plain types cross this header: the client's and the engine's headers
// name their records differently.
#ifndef VIDEO_DECODE_ENGINE_H
#define VIDEO_DECODE_ENGINE_H

#include <cstdint>
#include <vector>

namespace decodeengine {

// Stages the engine's files with the road's start list and starts it; true once every listed task is up.
bool Boot();
// Observes the input/output feedback (and hands every call on to the input/output control's own).
bool ObserveVio();
// What the input/output control does when it opens a started stream's decoder port (its decoding CPU: the local
// one): the start parameters and the start; true when both were taken.
bool StartAsVio(uint32_t stm);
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
