/*
 * Entry points of the mouse stream module: the media-control server asks
 * for its stream types, loads it (one group per type is made and
 * registered) and shuts each group down on unload.
 */
#include <new>

#include "media_modules.h"
#include "mouse_stream_internal.h"
#include "mouse_streams.h"
#include "nuvi_base.h"

namespace {

MediaStreamGroup* NewEncGroup() { return new (std::nothrow) MouseEncStreamGroup(); }
MediaStreamGroup* NewDecGroup() { return new (std::nothrow) MouseDecStreamGroup(); }
MediaStreamGroup* NewTransferGroup() { return new (std::nothrow) MouseTransferStreamGroup(); }

/* The order the query reports. */
const int kQueryOrder[] = {MOUSE_ENC_STREAM, MOUSE_DEC_STREAM, MOUSE_DISPLAY_STREAM};

/* The order of loading: the receive group comes before the send group. */
const struct {
    int type;
    MediaStreamGroup* (*make)();
} kGroups[] = {
    {MOUSE_DEC_STREAM, NewDecGroup},
    {MOUSE_ENC_STREAM, NewEncGroup},
    {MOUSE_DISPLAY_STREAM, NewTransferGroup},
};

} // namespace

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    for (int type : kQueryOrder) {
        info->types.push_back(type);
    }
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    for (const auto& g : kGroups) {
        MediaStreamGroup* group = g.make();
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
