/*
 * tone-gen: writes the speaker's prompt tones at build time, one short
 * sine tone per file name given, as 16-bit mono PCM WAV at 48 kHz. The n-th
 * name (from 0) gets 400 + 40 n Hz, so every tone sounds apart; each lasts
 * 200 ms and fades in and out over 10 ms.
 *
 *   tone-gen <out-dir> <file.wav> ...
 *
 * Exits 1 when a file cannot be written.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

const uint32_t kRate = 48000;
const uint32_t kSamples = kRate / 5;
const uint32_t kFade = kRate / 100;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::vector<uint8_t> Tone(double frequency)
{
    const uint32_t dataBytes = kSamples * 2;
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1); /* PCM */
    PutU16(out, 1); /* mono */
    PutU32(out, kRate);
    PutU32(out, kRate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (uint32_t i = 0; i < kSamples; i++) {
        double gain = 0.5;
        if (i < kFade) {
            gain *= static_cast<double>(i) / kFade;
        } else if (kSamples - i < kFade) {
            gain *= static_cast<double>(kSamples - i) / kFade;
        }
        const double value = gain * sin(2.0 * M_PI * frequency * i / kRate);
        PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(lround(value * 32767.0))));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: tone-gen <out-dir> <file.wav> ...\n");
        return 1;
    }
    for (int i = 2; i < argc; i++) {
        const std::string path = std::string(argv[1]) + "/" + argv[i];
        const std::vector<uint8_t> wav = Tone(400.0 + 40.0 * (i - 2));
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr) {
            fprintf(stderr, "tone-gen: cannot write %s\n", path.c_str());
            return 1;
        }
        const bool written = fwrite(wav.data(), 1, wav.size(), file) == wav.size();
        if (fclose(file) != 0 || !written) {
            fprintf(stderr, "tone-gen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
