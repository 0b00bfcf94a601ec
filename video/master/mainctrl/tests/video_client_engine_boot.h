// The engine, booted on a thread in the video client's process, for the
// client's tests against the real main control. Only plain types cross this
// header: the client's and the engine's records are kept apart.
#ifndef VIDEO_CLIENT_ENGINE_BOOT_H
#define VIDEO_CLIENT_ENGINE_BOOT_H

#include <string>
#include <vector>

#include "nuvi_base.h"

namespace clientengine {

// Stages the video files under root's "cfg/video", puts recording fakes
// behind main control's seams and starts the engine; returns once VCTL runs.
// recordVio: a task of this process takes the VIO task's place from before
// the start and keeps what it gets; the engine reset's UVC close-all is then
// main control's own.
bool Boot(const std::string &root, bool recordVio = false);
// An event the recording VIO task got: id and first parameter; an event
// that carries a UVC record also gives its stream number, resolution format
// and the client's 64 and 24 bytes (empty for any other event).
struct VioEvent {
    u32 id = 0;
    u64 param1 = 0;
    u32 uvcStmNo = 0;
    u32 resolFormat = 0;
    std::vector<u8> north;
    std::vector<u8> northEx;
};
// What it got so far, oldest first; WaitVioEvents waits (bounded) for n.
std::vector<VioEvent> VioEvents();
bool WaitVioEvents(size_t n);
// Ends the message system of this process and joins the engine thread.
void Stop();
// An engine message to VCTL from the VIO task.
u32 Post(u16 id, u64 param1, u32 param2);
// The input/output control's report of a failed request, as it posts it to main control.
u32 PostVioRequestFailed(u64 portOrStream, u32 code);
// The engine's ids of the codec adapter's and encoder branch's notifications: zir auxiliary bit
// rate, zir auxiliary NALU size, data auxiliary format, stop local loop.
std::vector<u32> AdapterNotifyIds();
// The north address main control holds, "proc/task".
std::string NorthAddr();
// Conference starts the fake saw.
u32 ConfStarts();
// True while VCTL's thread runs.
bool VctlRunning();
// The queue ids main control recorded from CreateQueue, oldest first.
std::vector<u32> CreatedQueues();
// The callback set main control handed to the switch last (empty before any).
std::vector<u8> SwitchCallbackSet();
// A running zir auxiliary encoder whose bit rate the adapter interface changes to bitRate; 0 when set.
u32 ChangeZirAuxBitRate(u32 bitRate);
// The engine's capability records as it holds them.
std::vector<u8> EncodeCapabilityBytes();
std::vector<u8> DecodeCapabilityBytes();

}  // namespace clientengine

#endif  // VIDEO_CLIENT_ENGINE_BOOT_H
