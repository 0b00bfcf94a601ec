// Fuzz target of the audio engine's prompt-tone loader: the input is a WAV
// file, loaded from a flash-data record of exactly its size; a loaded tone
// is played once and mixed frame by frame to its end. The input is also
// taken as a whole flash-data record (head and file) of its own length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acm_resample.h"
#include "aud_tone.h"
#include "fuzz_common.h"

namespace {
// The playback task's registration with the tones' resampler.
void *SrcMalloc(u32 size, const char *, u32)
{
    return std::malloc(size);
}
void SrcFree(void *p, const char *, u32)
{
    std::free(p);
}
void SrcTrace(const char *, ...) {}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::QuietStdout();
    (void)AcmSrc_RegMemFunc(SrcMalloc, SrcFree, SrcTrace);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 24)) {
        return 0;
    }
    if (AudCompoundInit() != 0) {
        return 0;
    }
    const size_t recordLen = sizeof(AudFlashDataHead) + size;
    u8 *record = static_cast<u8 *>(std::malloc(recordLen));
    if (record == nullptr) {
        AudCompoundDel();
        return 0;
    }
    AudFlashDataHead head{};
    head.toneId = 200;
    head.fileSize = static_cast<u32>(size);
    std::memcpy(record, &head, sizeof(head));
    if (size > 0) {
        std::memcpy(record + sizeof(head), data, size);
    }
    if (AudAddFlashNode(record, static_cast<u32>(recordLen)) == 0) {
        const AudFlashNode *node = AudGetFlashNodeByID(200);
        if (node == nullptr || node->length == 0 || node->length % 2 != 0) {
            std::abort();
        }
        (void)AudProPlayCompound(200, AUD_COMPOUND_PLAY_ONCE);
        std::vector<i16> frame(384);
        const u32 frames = node->length / (2 * 384) + 2;
        for (u32 i = 0; i < frames && AudCheckCompoundPlay() != 0; ++i) {
            (void)AudGetCompound(frame.data(), static_cast<u32>(frame.size()));
        }
        if (AudCheckCompoundPlay() != 0 || node->active != 0) {
            std::abort();  // a once tone ends within its length
        }
    }
    std::free(record);
    // The input as a record of its own.
    u8 *raw = static_cast<u8 *>(std::malloc(size > 0 ? size : 1));
    if (raw != nullptr) {
        if (size > 0) {
            std::memcpy(raw, data, size);
        }
        (void)AudAddFlashNode(raw, static_cast<u32>(size));
        std::free(raw);
    }
    AudCompoundDel();
    return 0;
}
