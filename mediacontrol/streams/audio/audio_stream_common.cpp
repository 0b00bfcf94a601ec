/*
 * Helpers of both audio stream kinds: control start checks, the low-power
 * wake-up and the stream print.
 */
#include <string.h>

#include "audio_stream_internal.h"
#include "media_system_event.h"
#include "secbnd.h"

namespace {

/* Room for device management's power-state record. */
struct PowerState {
    uint32_t words[64];
};

const size_t kPrintLine = 128;

} // namespace

bool AudioStreamStartControl(MediaControl& control, MediaStream& stream)
{
    control.OnStart(&stream);
    return control.ControlStatus() == ZOrizaControl::RUNNING;
}

void AudioStreamLowPwrWakeUp()
{
    PowerState state;
    memset(&state, 0, sizeof(state));
    if (MediaDevmLowPwrGetCurState(reinterpret_cast<tagNuviOmDevmPwrState*>(&state)) == 0 && state.words[0] == 0) {
        (void)MediaDevmLowPwrWakeup();
    }
}

std::string AudioStreamPrint(const char* title, const char* queueName, unsigned streamId, unsigned streamType,
                             unsigned queueId, const std::string& state, const char* failure)
{
    char line[kPrintLine];
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x %s: %#-13x runStatus: %s\r\n", streamId,
                  streamType, queueName, queueId, state.c_str()) < 0) {
        return failure;
    }
    return std::string(title) + line;
}
