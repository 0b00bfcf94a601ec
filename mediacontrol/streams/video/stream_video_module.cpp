/*
 * Entry points of the video stream module: the stream types it provides and
 * the registration of their groups.
 */
#include <new>

#include "media_modules.h"
#include "stream_video_internal.h"
#include "video_decode_stream.h"
#include "video_encode_stream.h"
#include "video_loop_stream.h"

namespace {

/* The module's stream types, in its order. */
const int kStreamTypes[] = {VIDEO_STREAM_DEC, VIDEO_STREAM_PROJECTION_DEC, VIDEO_STREAM_ENC,
                            VIDEO_STREAM_LOCAL_LOOPBACK, VIDEO_STREAM_REMOTE_LOOPBACK};

MediaStreamGroup* NewGroup(int type)
{
    switch (type) {
    case VIDEO_STREAM_DEC:
    case VIDEO_STREAM_PROJECTION_DEC:
        return new (std::nothrow) VideoDecodeStreamGroup(type);
    case VIDEO_STREAM_ENC:
        return new (std::nothrow) VideoEncodeStreamGroup();
    case VIDEO_STREAM_LOCAL_LOOPBACK:
        return new (std::nothrow) VideoLocalLoopStreamGroup();
    case VIDEO_STREAM_REMOTE_LOOPBACK:
        return new (std::nothrow) VideoRemoteLoopStreamGroup();
    default:
        return nullptr;
    }
}

} // namespace

extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    for (int type : kStreamTypes) {
        info->types.push_back(type);
    }
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    if (load == nullptr) {
        return -1;
    }
    for (int type : kStreamTypes) {
        MediaStreamGroup* group = NewGroup(type);
        if (group == nullptr) {
            continue;
        }
        (void)MediaStreamGroup::RegisterGroup(*group);
        load->types.push_back(type);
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
