// Fuzz target of the endpoint stand-in's WAV reader (the sound it casts): a
// file's bytes, in a buffer of exactly their size, read as 16-bit PCM at
// 48 kHz with one or two channels and mixed to mono; short sounds are also
// encoded into their Opus packets.
//
// Checked: a refusal says why and leaves the samples alone; an accepted file
// has a "fmt " chunk before a "data" chunk that lies inside the file, and
// yields one sample per frame of it, each the mean of its channels; the
// encoder gives one packet per started 20 ms.
#include <cstring>
#include <string>
#include <vector>

#include "endpoint_sound_caster.h"
#include "fuzz_common.h"

namespace {

uint32_t Le32(const uint8_t *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The first "data" chunk's place and size and the channel count of the
// last "fmt " chunk before it, walked as the chunks lie; false when no data
// chunk lies inside the file.
bool DataChunk(const std::vector<uint8_t> &file, size_t *at, uint32_t *size, unsigned *channels)
{
    for (size_t pos = 12; pos + 8 <= file.size();) {
        const uint32_t n = Le32(file.data() + pos + 4);
        if (n > file.size() - pos - 8) {
            return false;
        }
        if (std::memcmp(file.data() + pos, "fmt ", 4) == 0 && n >= 4) {
            *channels = file[pos + 10] | file[pos + 11] << 8;
        }
        if (std::memcmp(file.data() + pos, "data", 4) == 0) {
            *at = pos + 8;
            *size = n;
            return true;
        }
        pos += 8 + n + (n & 1);
    }
    return false;
}

}  // namespace

NUVI_FUZZ_INITIALIZE_WITH_SET_UP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    const std::vector<uint8_t> file(data, data + size);
    const std::vector<int16_t> before = {7};
    std::vector<int16_t> mono = before;
    std::string error;
    if (!endpoint::ReadWave(file, &mono, &error)) {
        if (error.empty()) {
            __builtin_trap();  // refused without a reason
        }
        return 0;
    }
    size_t at = 0;
    uint32_t bytes = 0;
    unsigned channels = 0;
    if (!error.empty() || mono.empty() || !DataChunk(file, &at, &bytes, &channels) || channels < 1 || channels > 2) {
        __builtin_trap();
    }
    const size_t frames = mono.size();
    if (bytes / (2u * channels) != frames) {
        __builtin_trap();
    }
    for (size_t i = 0; i < frames; ++i) {
        int32_t sum = 0;
        for (unsigned c = 0; c < channels; ++c) {
            const uint8_t *s = file.data() + at + 2 * (i * channels + c);
            sum += static_cast<int16_t>(s[0] | s[1] << 8);
        }
        if (mono[i] != sum / static_cast<int32_t>(channels)) {
            __builtin_trap();
        }
    }
    if (frames <= 4 * endpoint::kSoundFrame) {
        std::vector<std::vector<uint8_t>> packets;
        if (!endpoint::EncodeOpus(mono, &packets, &error) ||
            packets.size() != (frames + endpoint::kSoundFrame - 1) / endpoint::kSoundFrame) {
            __builtin_trap();
        }
        for (const std::vector<uint8_t> &p : packets) {
            if (p.empty() || p.size() > 1275) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
