// The real video engine in a share test's or bench's own process, booted
// from the engine files the install carries.
#ifndef PC_SHARE_ENGINE_BOOT_H
#define PC_SHARE_ENGINE_BOOT_H

#include "pontivar_types.h"

namespace share_media {

// The install's start list has fourteen tasks; COMMON and VDM never count
// themselves ready, the video client's init counts once.
constexpr u32 kEngineStartedTasks = 14;
constexpr u32 kEngineReadyWhenUp = kEngineStartedTasks - 2 + 1;

// Writes the engine's files under the configuration root's video/ and starts
// the engine on a thread that lives to the end of the process; true once its
// main control runs.
bool BootRealEngine();

}  // namespace share_media

#endif  // PC_SHARE_ENGINE_BOOT_H
