/*
 * nuvi_beacon: the ultrasonic beacon on files.
 *   nuvi_beacon gen CODE out.wav   writes one beacon of CODE (48 kHz mono,
 *                                  16-bit PCM)
 *   nuvi_beacon find in.wav        prints the code found in a 48 kHz WAV
 *                                  (channel 0), trying each window of one
 *                                  beacon length, 96 ms apart; exit 1 with
 *                                  no output when none is found
 * Usage errors and unreadable files exit 2 with a line on stderr.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "auds_ultra_beacon.h"

namespace {

// Counted in samples: 40940 at 48 kHz is about 0.853 s.
constexpr int kBeaconLen = 40940;
// Eight characters and the terminating zero.
constexpr int kCodeSize = 9;
constexpr uint32_t kRate = 48000;
// Neighbouring windows share 40940 - 4608 = 36332 samples.
constexpr size_t kStep = 4608;
// ReadFile loads the whole file into memory, so it refuses anything above 1 GiB before allocating.
constexpr size_t kMaxFileBytes = 1u << 30;

int Usage()
{
    fprintf(stderr, "usage: nuvi_beacon gen CODE out.wav | nuvi_beacon find in.wav\n");
    return 2;
}

// Shifts put the low byte first on any host, as WAV requires. Put32 builds on this with the low
// half first: 81880, or 0x13FD8, becomes D8 3F 01 00.
void Put16(std::string &out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string &out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// A reader of the file's bytes that checks before every read.
class Reader {
public:
    // Only a reference is kept, so the string must outlive the reader and keep its size.
    explicit Reader(const std::string &bytes) : bytes_(bytes) {}
    // pos_ never passes the end, so the subtraction cannot wrap. Testing pos_ + n against the size
    // instead could overflow for a huge n taken from the file.
    bool Has(size_t n) const { return n <= bytes_.size() - pos_; }
    bool Skip(size_t n)
    {
        if (!Has(n)) {
            return false;
        }
        pos_ += n;
        return true;
    }
    bool U16(uint16_t *v)
    {
        if (!Has(2)) {
            return false;
        }
        *v = static_cast<uint16_t>(At(0) | (At(1) << 8));
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t *v)
    {
        uint16_t lo = 0, hi = 0;
        // All four bytes are checked first, so a failed read does not consume the low half and
        // leave the position in the middle of a value.
        if (!Has(4) || !U16(&lo) || !U16(&hi)) {
            return false;
        }
        *v = lo | (static_cast<uint32_t>(hi) << 16);
        return true;
    }
    // Moves on only when the four bytes match; after a mismatch the position is unchanged.
    bool Tag(const char *tag)
    {
        if (!Has(4) || memcmp(bytes_.data() + pos_, tag, 4) != 0) {
            return false;
        }
        pos_ += 4;
        return true;
    }
    // Accepts whatever four bytes come next and terminates them, so the caller can use strcmp on
    // the id.
    bool Fourcc(char out[5])
    {
        if (!Has(4)) {
            return false;
        }
        memcpy(out, bytes_.data() + pos_, 4);
        out[4] = '\0';
        pos_ += 4;
        return true;
    }
    size_t Pos() const { return pos_; }

private:
    // The cast stops a byte such as 0x80 from being sign-extended and spoiling the value U16
    // assembles. There is no bounds check here; callers use Has first.
    unsigned At(size_t i) const { return static_cast<unsigned char>(bytes_[pos_ + i]); }
    const std::string &bytes_;
    size_t pos_ = 0;
};

bool ReadFile(const char *path, std::string *bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 when the position cannot be had, as on a pipe, and that counts as unreadable.
    // An empty file passes here and fails later, at the RIFF tag.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes->resize(static_cast<size_t>(size));
    return static_cast<bool>(in.read(&(*bytes)[0], size));
}

// Channel 0 of a 16-bit PCM WAV at 48 kHz; false with a reason otherwise.
bool ReadWav(const char *path, std::vector<short> *samples, std::string *why)
{
    std::string bytes;
    if (!ReadFile(path, &bytes)) {
        *why = "cannot read the file";
        return false;
    }
    Reader r(bytes);
    // Read only to step over the field; the chunk walk relies on the real byte count, so a wrong
    // RIFF size does no harm.
    uint32_t riffSize = 0;
    if (!r.Tag("RIFF") || !r.U32(&riffSize) || !r.Tag("WAVE")) {
        *why = "not a RIFF WAVE file";
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    // Walks the chunks in file order and stops at the first data chunk. Unknown chunks are
    // skipped, and the format chunk must come before the data.
    for (;;) {
        char id[5];
        uint32_t size = 0;
        if (!r.Fourcc(id) || !r.U32(&size)) {
            *why = "no data chunk";
            return false;
        }
        if (strcmp(id, "fmt ") == 0) {
            // The fields read below fill 16 bytes, and the whole chunk is known to be present,
            // which is why their results can be discarded.
            if (size < 16 || !r.Has(size)) {
                *why = "short format chunk";
                return false;
            }
            // The skip at the end of this branch is measured from here, however many fields were
            // read. With size 18, 16 bytes are read and 2 skipped; an extensible chunk of 40 has
            // 26 read and 14 skipped.
            const size_t start = r.Pos();
            uint32_t byteRate = 0;
            uint16_t align = 0;
            (void)r.U16(&format);
            (void)r.U16(&channels);
            (void)r.U32(&rate);
            (void)r.U32(&byteRate);
            (void)r.U16(&align);
            (void)r.U16(&bits);
            if (format == 0xFFFE && size >= 40) {
                // WAVE_FORMAT_EXTENSIBLE: the sub-format's first word.
                uint16_t cb = 0, valid = 0;
                uint32_t mask = 0;
                (void)r.U16(&cb);
                (void)r.U16(&valid);
                (void)r.U32(&mask);
                (void)r.U16(&format);
            }
            (void)r.Skip(size - (r.Pos() - start) + (size & 1));
            haveFormat = true;
            continue;
        }
        if (strcmp(id, "data") == 0) {
            // Zero channels must be refused here because the frame size is a divisor below. An
            // extensible file passes if its sub-format word is 1.
            if (!haveFormat || format != 1 || bits != 16 || channels == 0 || rate != kRate) {
                *why = "not 16-bit PCM at 48000 Hz";
                return false;
            }
            const size_t frameBytes = 2u * channels;
            size_t avail = size;
            if (!r.Has(avail)) {
                avail = bytes.size() - r.Pos();  // a stream written without its final size
            }
            // A partial last frame is dropped: 10 bytes of stereo at 4 bytes per frame give 2
            // frames.
            const size_t frames = avail / frameBytes;
            samples->resize(frames);
            const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + r.Pos());
            for (size_t i = 0; i < frames; i++) {
                // Stepping by whole frames lands on the first sample of each, which is channel 0.
                const unsigned char *s = p + i * frameBytes;
                (*samples)[i] = static_cast<short>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
            }
            return true;
        }
        // Chunks are padded to an even length, so one of 5 bytes takes up 6.
        if (!r.Skip(size + (size & 1))) {
            *why = "truncated chunk";
            return false;
        }
    }
}

// The output file is opened only after the code is accepted and the beacon generated, so a refused
// code leaves an existing file untouched.
int Gen(const char *code, const char *path)
{
    char text[kCodeSize] = {};
    if (strlen(code) != kCodeSize - 1) {
        fprintf(stderr, "nuvi_beacon: the code has 8 characters of A-Z and 0-9\n");
        return 2;
    }
    memcpy(text, code, kCodeSize - 1);
    std::vector<short> beacon(kBeaconLen);
    init_UltraSound();
    if (generateUltra(text, kCodeSize, beacon.data(), kBeaconLen) != 0) {
        fprintf(stderr, "nuvi_beacon: the code has 8 characters of A-Z and 0-9\n");
        return 2;
    }
    std::string out;
    const uint32_t dataBytes = static_cast<uint32_t>(beacon.size() * 2);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. With 81880 data bytes the field is 81916 and the file 81924.
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    // Format chunk in order: length 16, PCM, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    for (short s : beacon) {
        Put16(out, static_cast<uint16_t>(s));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The flush pushes buffered bytes out while an error can still be reported; the destructor
    // would hide it.
    if (!file || !file.write(out.data(), static_cast<std::streamsize>(out.size())) || !(file.flush())) {
        fprintf(stderr, "nuvi_beacon: cannot write %s\n", path);
        return 2;
    }
    return 0;
}

int Find(const char *path)
{
    std::vector<short> samples;
    std::string why;
    if (!ReadWav(path, &samples, &why)) {
        fprintf(stderr, "nuvi_beacon: %s: %s\n", path, why.c_str());
        return 2;
    }
    init_UltraSound();
    generateHead();
    char code[kCodeSize] = {};
    // Only full windows are tried, so a recording shorter than 40940 samples ends in exit 1, and
    // one of 81880 samples gets nine windows, the last at 36864. The first code found ends the
    // search.
    for (size_t at = 0; at + kBeaconLen <= samples.size(); at += kStep) {
        if (ultraProcess(samples.data() + at, kBeaconLen, code, kCodeSize) == 0) {
            printf("%s\n", code);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // The argument count must match exactly; anything missing or extra ends in the usage text and
    // exit 2.
    if (argc == 4 && strcmp(argv[1], "gen") == 0) {
        return Gen(argv[2], argv[3]);
    }
    if (argc == 3 && strcmp(argv[1], "find") == 0) {
        return Find(argv[2]);
    }
    return Usage();
}
