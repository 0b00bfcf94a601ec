// Fuzz target of the picture readers of the video adaptation library: the
// input is a file read as a BMP (its header checked against the file's
// size) and as raw I420 of a size taken from its first two bytes. A picture
// that reads must be whole: width x height I420, its last byte readable.
#include <cstdlib>

#include "fuzz_common.h"
#include "osv_graphic_buffer.h"

namespace {
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    g_file = nuvi::fuzz::Scratch() + "/picture";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20) || !nuvi::fuzz::WriteScratchFile(g_file, data, size)) {
        return 0;
    }
    u32 width = 0;
    u32 height = 0;
    u8 *picture = nullptr;
    if (Transbmp2Yuv(g_file.c_str(), width, height, picture) == 0) {
        if (picture == nullptr || width == 0 || height == 0) {
            abort();
        }
        const size_t bytes = static_cast<size_t>(width) * height + 2 * static_cast<size_t>((width + 1) / 2) *
                                                                       ((height + 1) / 2);
        volatile u8 last = picture[bytes - 1];
        (void)last;
        free(picture);
    }
    if (size >= 2) {
        u8 *raw = nullptr;
        const u32 w = data[0] + 1u;
        const u32 h = data[1] + 1u;
        if (TransDat2Yuv(g_file.c_str(), raw, w, h) == 0) {
            volatile u8 last = raw[static_cast<size_t>(w) * h - 1];
            (void)last;
            free(raw);
        }
    }
    return 0;
}
