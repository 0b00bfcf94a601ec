// Fuzz target of the engine's picture check: the input is a picture file
// (JPEG, PNG, BMP or anything else), checked against every format and wide
// limits. Only headers are read; a walk must stay inside the file.
#include "fuzz_common.h"
#include "nuvi_video_image_util.h"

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
    const ImageVerifyRequirement all{0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu,
                                     IMAGE_FORMAT_JPEG | IMAGE_FORMAT_PNG | IMAGE_FORMAT_BMP};
    (void)ImageUtils::VerifyImage(g_file.c_str(), &all);
    u32 w = 0, h = 0, d = 0;
    (void)ImageUtils::GetJpegInfo(g_file, &w, &h, &d);
    (void)ImageUtils::GetPngInfo(g_file, &w, &h, &d);
    (void)ImageUtils::GetBmpInfo(g_file, &w, &h, &d);
    return 0;
}
