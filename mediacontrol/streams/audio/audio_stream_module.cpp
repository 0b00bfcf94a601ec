/*
 * Entry points of the audio stream module: the media-control server asks
 * for its stream types, loads it (one group per type is made and
 * registered) and shuts each group down on unload.
 */
#include <new>

#include "audio_dec_stream.h"
#include "audio_enc_stream.h"
#include "audio_stream_internal.h"
#include "media_modules.h"
#include "nuvi_base.h"

namespace {

MediaStreamGroup* NewDecGroup(int type) { return new (std::nothrow) AudioDecStreamGroup(type); }
MediaStreamGroup* NewEncGroup(int type) { return new (std::nothrow) AudioEncStreamGroup(type); }

/* The module's stream types, in the order the query reports them. */
const struct {
    int type;
    MediaStreamGroup* (*make)(int type);
} kGroups[] = {
    {AUD_RAW_STREAM, NewDecGroup},
    {AUD_DEC_STREAM, NewDecGroup},
    {AUD_ENC_STREAM, NewEncGroup},
    {AUD_PLAY_STREAM, NewEncGroup},
};

} // namespace

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    for (const auto& g : kGroups) {
        info->types.push_back(g.type);
    }
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    for (const auto& g : kGroups) {
        MediaStreamGroup* group = g.make(g.type);
        if (group == nullptr) {
            continue;
        }
        /* A type registered already keeps its group; the new one would be lost. */
        if (MediaStreamGroup::RegisterGroup(*group) != 0) {
            delete group;
        }
        load->types.push_back(g.type);
    }
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int type)
{
    MediaStreamGroup* group = MediaStreamGroup::GetGroup(type);
    if (group != nullptr) {
        group->Shutdown();
    }
}
