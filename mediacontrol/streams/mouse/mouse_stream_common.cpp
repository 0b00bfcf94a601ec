/*
 * Helpers of the cursor streams: the start check of a control and the
 * stream print.
 */
#include "mouse_stream_internal.h"
#include "secbnd.h"

namespace {

const size_t kPrintLine = 128;

} // namespace

bool MouseStreamStartControl(MediaControl& control, MediaStream* stream)
{
    control.OnStart(stream);
    return control.ControlStatus() == ZOrizaControl::RUNNING;
}

std::string MouseStreamPrint(const char* title, const char* queueName, unsigned streamId, unsigned streamType,
                             unsigned queueId, const std::string& state, const char* failure)
{
    char line[kPrintLine];
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x %s: %#-13x runStatus: %s\r\n", streamId,
                  streamType, queueName, queueId, state.c_str()) < 0) {
        return failure;
    }
    return std::string(title) + line;
}
