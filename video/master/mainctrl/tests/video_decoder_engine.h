// The engine's side of the decoder tests through the video client: the
// whole engine booted on a thread of the test's process, and what main
// control, the switch and codec control hold of a receive stream. Only
// plain types cross this header: the client's and the engine's records are
// kept apart.
#ifndef VIDEO_DECODER_ENGINE_H
#define VIDEO_DECODER_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace decengine {

// Stages the installed engine files under the configuration root's "video" and starts the engine; true once
// every task of the installed start list is up.
bool Boot();
// The stream's decoder port; read only after a request that VCTL answered behind its work on the stream.
uint32_t Port(uint32_t decStmNo);
// True while codec control has an active decoder for the decoder port.
bool DecoderActive(uint32_t decPortNo);
// True while main control holds the decoder port ready.
bool PortReady(uint32_t decPortNo);
// The switch's remote channels that carry the stream, once the switch handled every request sent before
// (a mouse stream's route, marker 201.. one per call, goes last).
size_t Routes(uint32_t decStmNo);
// How often main control created and deleted the stream's decoder; read only after a request that VCTL
// answered behind the work.
uint32_t Creations(uint32_t decStmNo);
uint32_t Deletions(uint32_t decStmNo);
// The stream's state along the way, for a failure's message (read while the engine works).
std::string State(uint32_t decStmNo);

}  // namespace decengine

#endif  // VIDEO_DECODER_ENGINE_H
