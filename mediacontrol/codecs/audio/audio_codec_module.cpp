/*
 * Module entries of libnuvi_mediacontrol_codecs_audio, which the
 * media-control server loads by name, and the capability reader that both
 * managers answer with.
 */
#include <string.h>

#include <new>

#include "audio_codec_internal.h"
#include "audio_decoder.h"
#include "audio_encoder.h"
#include "media_logger.h"
#include "media_modules.h"
#include "nuvi_audio.h"

// Connects the codec library to its host and turns the audio engine's capability record into
// AudioCodec records. The query entry names the media ids the library offers, the load entry
// creates and registers a manager for each, and the unload entry shuts one down by id.
// AudioCodecReadCapability is independent of these entries: it asks the engine afresh on each call
// and keeps no state.
#define MODULE_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "AudioCodecModule", __LINE__, __VA_ARGS__)

namespace {

/* The codec capability record: one 40-byte slot per protocol id from byte
 * 4, its first word 1 when supported; then the three FEC support words. */
const size_t kCapSlotAt = 4;
// With the table's 19 protocols the slots fill bytes 4 to 763, so the slot of id 2 starts at 84.
// The assertions below stop the build if a new protocol id shifts this layout.
const size_t kCapSlotLen = 40;
const size_t kCapZovEveAt = 764;
const size_t kCapFec2At = 768;
const size_t kCapFec3At = 772;
static_assert(kCapSlotAt + kCapSlotLen * AUDIO_PROTOCOL_COUNT == kCapZovEveAt, "slots end at the FEC words");
static_assert(kCapFec3At + sizeof(uint32_t) == NUVI_AUDIO_CODEC_CAP_SIZE, "the record ends with the FEC words");

const uint32_t kSupported = 1;

// Copies the bytes out, because the byte buffer has no guaranteed alignment for a 32-bit read.
uint32_t WordAt(const uint8_t* record, size_t at)
{
    uint32_t value = 0;
    memcpy(&value, record + at, sizeof(value));
    return value;
}

} // namespace

// Appends to list without clearing it, and leaves it untouched when the engine call fails.
unsigned AudioCodecReadCapability(std::vector<std::unique_ptr<AudioCodec>>& list)
{
    uint8_t record[NUVI_AUDIO_CODEC_CAP_SIZE];
    memset(record, 0, sizeof(record));
    const uint32_t ret = NuviAudioGetCodecCapability(record);
    if (ret != NUVI_AUDIO_OK) {
        MODULE_LOG(LEVEL_ERROR, "NuviAudioGetCodecCapability err ret[%d]", static_cast<int>(ret));
        return AUDIO_CODEC_FAIL;
    }
    // Engine-wide, not per protocol: the same sum goes into the fec version of each record below.
    int32_t bits = 0;
    if (WordAt(record, kCapZovEveAt) == kSupported) {
        bits += AUDIO_NET_CAP_ZOVEVE;
    }
    if (WordAt(record, kCapFec2At) == kSupported) {
        bits += AUDIO_NET_CAP_FEC2;
    }
    if (WordAt(record, kCapFec3At) == kSupported) {
        bits += AUDIO_NET_CAP_FEC3;
    }
    for (uint32_t id = 0; id < AUDIO_PROTOCOL_COUNT; id++) {
        if (WordAt(record, kCapSlotAt + kCapSlotLen * id) != kSupported) {
            continue;
        }
        std::unique_ptr<AudioCodecImpl> entry(new (std::nothrow) AudioCodecImpl());
        // Running out of memory drops this one protocol; the call still returns 0 with the others.
        if (entry == nullptr) {
            continue;
        }
        entry->SetCodecCapabilty(id);
        AudioCodec::Fec fec;
        fec.version = static_cast<AudioCodec::AudioNetCap>(bits);
        entry->SetFec(fec);
        list.push_back(std::move(entry));
    }
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    // Appends ids only; no manager is created until the load entry runs.
    info->types.push_back(AUDIO_DECODER_MEDIA_ID);
    info->types.push_back(AUDIO_ENCODER_MEDIA_ID);
    return 0;
}

// The two managers are independent: if one cannot be allocated, its id is missing from
// load->types, and the result is still 0.
extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    AudioDecoderManager* decoder = new (std::nothrow) AudioDecoderManager();
    if (decoder != nullptr) {
        load->types.push_back(AUDIO_DECODER_MEDIA_ID);
        // Registered by reference and not deleted here, so the manager must stay on the heap
        // beyond this call.
        Media::RegisterMedia(*decoder, Parameters());
    }
    AudioEncoderManager* encoder = new (std::nothrow) AudioEncoderManager();
    if (encoder != nullptr) {
        load->types.push_back(AUDIO_ENCODER_MEDIA_ID);
        Media::RegisterMedia(*encoder, Parameters());
    }
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    // An id that was not registered is ignored.
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
}
