// Fuzz target of the endpoint's media-capability answer: the input is the
// body of a received 31005 message. It goes through the answer handler as
// the control channel hands it over (a NUL-terminated copy) and as it came,
// with its own size, and through the parser into a zeroed record. The record
// keeps a terminated root type and stores nothing in the bytes no field
// owns; a selection never leaves a zero-sized video format or a 0 Hz audio
// format behind.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "pc_caps.h"
#include "pc_cfg.h"

namespace {

void CheckSelection()
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg->commonVideoCaps.width == 0 || cfg->commonVideoCaps.height == 0 || cfg->currentAudio.sampleRate == 0 ||
        cfg->currentAudio.channels == 0) {
        __builtin_trap();
    }
}

}  // namespace

int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    if (ProjectionClientCfgInit() != 0) {
        __builtin_trap();
    }
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > nuvi::fuzz::kMaxInput) {
        return 0;
    }
    ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    std::vector<char> text(data, data + size);
    text.push_back('\0');

    JsonPontivarMediaCapabilitys record;
    std::memset(&record, 0, sizeof(record));
    cfg->avNegotiated = 1;
    cfg->mirrorProjection = 1;
    const u32 parsed = ParseMediaCapabilitysJsonString(text.data(), static_cast<u32>(text.size()), &record);
    if (std::memchr(record.rootType, '\0', sizeof(record.rootType)) == nullptr) {
        __builtin_trap();
    }
    for (u8 b : record.reserved) {
        if (b != 0) {
            __builtin_trap();
        }
    }
    for (const JsonPontivarAudioBlock *blocks : {record.audioEncode, record.audioDecode}) {
        for (u32 i = 0; i < PC_CAPS_AUDIO_BLOCKS; ++i) {
            if (blocks[i].unused != 0) {
                __builtin_trap();
            }
        }
    }

    cfg->mediaCapsAnswered = 0;
    ProjectionClientDealMediaCapsResult(reinterpret_cast<const u8 *>(text.data()), static_cast<u32>(text.size()), 0, 0);
    if (text.size() <= 8192u && cfg->mediaCapsAnswered != 1) {
        __builtin_trap();  // every terminated text within the limit counts as an answer
    }
    if (parsed == 0 && text.size() <= 8192u && cfg->avNegotiated == 1) {
        CheckSelection();
    }

    // As it came: without a NUL of its own it is no answer.
    std::vector<u8> raw(data, data + size);
    const bool hasEnd = !raw.empty() && std::memchr(raw.data(), 0, raw.size()) != nullptr;
    cfg->mediaCapsAnswered = 0;
    ProjectionClientDealMediaCapsResult(raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()), 0, 0);
    if (cfg->mediaCapsAnswered != 0 && (!hasEnd || raw.size() > 8192u)) {
        __builtin_trap();
    }
    return 0;
}
