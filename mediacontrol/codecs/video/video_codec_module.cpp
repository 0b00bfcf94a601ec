/*
 * Entry points of the video codec module: the media-control server opens
 * the library by name, asks for its media ids, loads it and unloads each id.
 * The module keeps no pointer to its media: the framework's registry owns
 * them from load until they are shut down.
 */
#include <new>

#include "media.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "nuvi_base.h"
#include "video_dec_in_manager.h"
#include "video_decoder.h"
#include "video_encoder.h"

namespace {

const int kVideoDecoders = 0x2030000;
const int kVideoEncoders = 0x2020000;
const int kVideoDecoderInputs = 0x1860000;

/* Query order, which is also the order of creation at load. */
const int kModuleMedia[] = {kVideoDecoders, kVideoEncoders, kVideoDecoderInputs};

Media* MakeMedia(int id)
{
    switch (id) {
    case kVideoDecoders:
        return new (std::nothrow) VideoDecoderManager();
    case kVideoEncoders:
        return new (std::nothrow) VideoEncoderManager();
    default:
        return new (std::nothrow) VideoDecInManager();
    }
}

} // namespace

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    for (int id : kModuleMedia) {
        info->types.push_back(id);
    }
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    for (int id : kModuleMedia) {
        Media* media = MakeMedia(id);
        if (media == nullptr) {
            continue;
        }
        Media::RegisterMedia(*media, Parameters());
        if (load != nullptr) {
            load->types.push_back(id);
        }
    }
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
}
