// Fuzz target of the audio codec module's parameter reader: the JSON text
// of an audio codec setting as the media-control server hands it to
// AudioCodecImpl::InitMembers, read into a fresh record and into one that
// already holds settings.
//
// Whatever the text, the record stays within its bounds: the watermark is
// terminated inside its field and its length counts the terminator; the
// codec information, once read, holds only values the reader accepts; the
// conversion into the client's record gives a known protocol id or the
// refused one. What the writer gives must parse, and a copy of the record
// must read the same.
#include <cstring>
#include <string>

#include "audio_codec_impl.h"
#include "fuzz_common.h"
#include "media_json.h"

namespace {

void Check(const AudioCodecImpl &record)
{
    if (record.waterMarkLength > sizeof(record.waterMark) ||
        memchr(record.waterMark, '\0', sizeof(record.waterMark)) == nullptr) {
        __builtin_trap();
    }
    if (record.IsSet(AudioCodec::WATER_MARK) &&
        (record.waterMarkLength == 0 || record.waterMark[record.waterMarkLength - 1] != '\0')) {
        __builtin_trap();
    }
    const unsigned type = static_cast<unsigned>(record.codecInfo.codecType);
    const unsigned sample = static_cast<unsigned>(record.codecInfo.sample);
    const unsigned channels = static_cast<unsigned>(record.codecInfo.channels);
    if (type > AudioCodec::CODEC_NULL || sample > AudioCodec::SAMPLE_NONE || channels < 1 ||
        channels > AudioCodec::CHANNEL_NONE) {
        __builtin_trap();
    }
    if (record.aacld.packetMode < 0 || record.aacld.packetMode > 5 || record.g7221c.seqence < 0 ||
        record.g7221c.seqence > 2) {
        __builtin_trap();
    }
    NuviAudioCodecParam param;
    memset(&param, 0, sizeof(param));
    (void)record.FillCodecParam(param);
    if (param.codec > AUDIO_PROTOCOL_UNSUPPORTED || param.chnl < 1 || param.chnl > AUDIO_CHANNEL_UNSUPPORTED ||
        param.fecFlag > AUDIO_FEC_FLAG_FEC3) {
        __builtin_trap();
    }
    AudioCodecImpl copy;
    record.CopyTo(copy);
    AudioCodecImpl writer = record;
    AudioCodecImpl copyWriter = copy;
    const std::string text = writer.ToJson();
    if (text != copyWriter.ToJson()) {
        __builtin_trap();
    }
    MediaJson json;
    if (!text.empty() && GetJsonValue(text, json) != 0) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    (void)nuvi::fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    AudioCodecImpl fresh;
    (void)fresh.InitMembers(text);
    Check(fresh);

    AudioCodecImpl held;
    (void)held.InitMembers(R"({"codecInfo":{"codecType":4,"payload":96,"sample":5,"channels":1},)"
                           R"("fec":{"enable":true,"version":2},"waterMark":"a longer earlier watermark text"})");
    (void)held.InitMembers(text);
    Check(held);
    return 0;
}
