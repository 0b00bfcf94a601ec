/*
 * Entry points of the mouse codec module: the media-control server asks
 * which media ids it provides, loads it (the decoder and encoder managers
 * are made and registered) and shuts each media object down on unload. The
 * module keeps no pointer of its own to them.
 */
#include <new>

#include "media_modules.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "mouse_decoder.h"
#include "mouse_encoder.h"
#include "nuvi_base.h"

namespace {

Media* NewDecoderManager() { return new (std::nothrow) MouseDecoderManager(); }
Media* NewEncoderManager() { return new (std::nothrow) MouseEncoderManager(); }

/* The module's media objects, in the order the query reports them. */
const struct {
    int id;
    Media* (*make)();
} kMedia[] = {
    {MEDIA_MOUSE_DECODER, NewDecoderManager},
    {MEDIA_MOUSE_ENCODER, NewEncoderManager},
};

} // namespace

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    for (const auto& m : kMedia) {
        info->types.push_back(m.id);
    }
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    for (const auto& m : kMedia) {
        Media* media = m.make();
        if (media == nullptr) {
            continue;
        }
        Media::RegisterMedia(*media, Parameters());
        load->types.push_back(m.id);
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
