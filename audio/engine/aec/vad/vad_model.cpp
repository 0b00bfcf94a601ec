// The detector's weight file (format: rnn_vad_model.h) and the network's
// activations: the tansig approximation on its 201-entry table and the
// sigmoid built on it.
#include "rnn_vad_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Entries 0 to 200 at a spacing of 0.04 cover 0..8, the range that VadTansig does not answer by
// its early returns.
constexpr int kTansigEntries = 201;
constexpr size_t kChunkValues = 1024;

struct TansigTable {
    float y[kTansigEntries];
    TansigTable()
    {
        for (int i = 0; i < kTansigEntries; i++) {
            y[i] = static_cast<float>(std::tanh(0.04 * i));
        }
    }
};
// Filled by its constructor during static initialisation, so a static object of another source
// file must not rely on VadTansig in its own constructor.
const TansigTable g_tansigTable;

uint32_t ReadLe32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLe32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The 32-bit FNV-1a step over n bytes. It continues from the hash passed in, so a file hashed
// chunk by chunk gives the same result as one pass.
uint32_t HashBytes(uint32_t hash, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        hash = (hash ^ p[i]) * 16777619u;
    }
    return hash;
}

constexpr uint32_t kHashSeed = 2166136261u;

// Closes the file on each return path. Setting f to null takes the file back from it.
struct FileCloser {
    FILE *f;
    ~FileCloser()
    {
        if (f != nullptr) {
            (void)std::fclose(f);
        }
    }
};

}  // namespace

extern "C" {

// Takes the nearest table entry and corrects it by the first two Taylor terms of tanh. For x =
// 1.01, i is 25, d is 0.01 and y is tanh(1) = 0.76159, which gives about 0.76576.
float VadTansig(float x)
{
    // NaN passes both range checks below, and converting it to int for the index would be
    // undefined, so it has to leave here.
    if (std::isnan(x)) {
        return 0.0f;
    }
    if (x >= 8.0f) {
        return 1.0f;
    }
    if (x <= -8.0f) {
        return -1.0f;
    }
    float sign = 1.0f;
    if (x < 0.0f) {
        x = -x;
        sign = -1.0f;
    }
    // Rounds to the nearest entry. An x just under 8 gives at most 200, the last index.
    const int i = static_cast<int>(std::floor(25.0f * x + 0.5f));
    const float d = x - 0.04f * static_cast<float>(i);
    const float y = g_tansigTable.y[i];
    return sign * (y + d * (1.0f - y * y) * (1.0f - y * d));
}

// Uses sigmoid(x) = 0.5 + 0.5 * tanh(x / 2), so it reaches exactly 0 and 1 from -16 and 16
// outwards.
float VadSigmoid(float x)
{
    return 0.5f + 0.5f * VadTansig(0.5f * x);
}

// Hashes each value as its four little-endian bytes, just as they lie in the file. VadModelRead
// can therefore hash its raw chunks and compare.
uint32_t VadModelHash(const float *values, size_t count)
{
    uint32_t hash = kHashSeed;
    unsigned char bytes[4];
    for (size_t i = 0; i < count; i++) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        WriteLe32(bytes, bits);
        hash = HashBytes(hash, bytes, sizeof bytes);
    }
    return hash;
}

// Values are stored while the file is still being read, and the hash is only known at the end.
// After a failure the model may be partly overwritten, so it counts only with VAD_OK.
int32_t VadModelRead(const char *path, VadModelValues *model)
{
    if (path == nullptr || model == nullptr) {
        return VAD_ERR_INIT;
    }
    FileCloser file{std::fopen(path, "rb")};
    if (file.f == nullptr) {
        return VAD_ERR_INIT;
    }
    unsigned char header[VAD_MODEL_HEADER_BYTES];
    // The length test comes first, so the fields are not looked at unless the whole header was
    // read.
    if (std::fread(header, 1, sizeof header, file.f) != sizeof header || std::memcmp(header, VAD_MODEL_MAGIC, 4) != 0 ||
        ReadLe32(header + 4) != VAD_MODEL_VERSION || ReadLe32(header + 8) != VAD_MODEL_VALUES) {
        return VAD_ERR_INIT;
    }
    const uint32_t expectedHash = ReadLe32(header + 12);
    uint32_t hash = kHashSeed;
    unsigned char chunk[kChunkValues * 4];
    size_t done = 0;
    while (done < VAD_MODEL_VALUES) {
        const size_t want = std::min(kChunkValues, VAD_MODEL_VALUES - done);
        if (std::fread(chunk, 4, want, file.f) != want) {
            return VAD_ERR_INIT;
        }
        hash = HashBytes(hash, chunk, want * 4);
        for (size_t i = 0; i < want; i++) {
            const uint32_t bits = ReadLe32(chunk + 4 * i);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v)) {
                return VAD_ERR_INIT;
            }
            model->values[done + i] = v;
        }
        done += want;
    }
    // One more byte after the last value refuses the file, even when the hash fits.
    if (std::fgetc(file.f) != EOF || hash != expectedHash) {
        return VAD_ERR_INIT;
    }
    return VAD_OK;
}

int32_t VadModelWrite(const char *path, const VadModelValues *model)
{
    if (path == nullptr || model == nullptr) {
        return VAD_ERR_INIT;
    }
    FileCloser file{std::fopen(path, "wb")};
    if (file.f == nullptr) {
        return VAD_ERR_INIT;
    }
    unsigned char header[VAD_MODEL_HEADER_BYTES];
    std::memcpy(header, VAD_MODEL_MAGIC, 4);
    WriteLe32(header + 4, VAD_MODEL_VERSION);
    WriteLe32(header + 8, VAD_MODEL_VALUES);
    WriteLe32(header + 12, VadModelHash(model->values, VAD_MODEL_VALUES));
    if (std::fwrite(header, 1, sizeof header, file.f) != sizeof header) {
        return VAD_ERR_INIT;
    }
    unsigned char bytes[4];
    for (size_t i = 0; i < VAD_MODEL_VALUES; i++) {
        uint32_t bits;
        std::memcpy(&bits, &model->values[i], sizeof bits);
        WriteLe32(bytes, bits);
        if (std::fwrite(bytes, 1, 4, file.f) != 4) {
            return VAD_ERR_INIT;
        }
    }
    // Buffered bytes may reach the disk only in fclose, so its result decides the return value.
    // The null keeps the destructor from closing a second time.
    FILE *f = file.f;
    file.f = nullptr;
    return std::fclose(f) == 0 ? VAD_OK : VAD_ERR_INIT;
}

}  // extern "C"
