// Fuzz target of the video codec parameter reader: the JSON text that a
// client hands to a video encoder or decoder through the media-control
// server. Whatever it reads, the record's own JSON must be valid, must read
// back into a record that writes the same text, and a copy must write it too.
// A record with nothing set writes JSON null.
#include <string>

#include "fuzz_common.h"
#include "media_json.h"
#include "video_codec_impl.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text;
    if (!nuvi::fuzz::InputText(data, size, &text)) {
        return 0;
    }
    VideoCodecImpl record;
    (void)record.InitMembers(text);
    const std::string written = record.ToJson();
    MediaJson json;
    if (written != VideoCodecImpl().ToJson() && GetJsonValue(written, json) != 0) {
        __builtin_trap();  // the writer's text is JSON
    }
    VideoCodecImpl again;
    (void)again.InitMembers(written);
    if (again.ToJson() != written) {
        __builtin_trap();  // what was read is written and read back the same
    }
    VideoCodecImpl copy(record);
    if (copy.ToJson() != written) {
        __builtin_trap();
    }
    return 0;
}
