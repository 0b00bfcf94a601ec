/*
 * Entry points of the speaker device module: the media-control server
 * queries, loads and unloads it by name.
 */
#include <new>

#include "media_modules.h"
#include "media_parameters.h"
#include "speaker_internal.h"
#include "speaker_manager.h"

// Reports the module's one media id by appending it to info->types; nothing is created here.
// Entries already in the list stay, and a null info returns -1.
extern "C" NUVI_API int nuvi_mediacontrol_module_query(const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    if (info == nullptr) {
        return -1;
    }
    info->types.push_back(static_cast<int>(SPEAKER_MEDIA_ID));
    return 0;
}

extern "C" NUVI_API int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* load)
{
    // Checked before anything is allocated, so a second load while the speaker media is registered
    // returns -1 and creates no second manager.
    if (ZOriza::GetMedia(static_cast<int>(SPEAKER_MEDIA_ID)) != nullptr) {
        SPK_LOG(LEVEL_ERROR, "speaker have been registered!");
        return -1;
    }
    if (load == nullptr) {
        return -1;
    }
    SpeakerManager* manager = new (std::nothrow) SpeakerManager();
    if (manager == nullptr) {
        SPK_LOG(LEVEL_ERROR, "speaker new failed!");
        return -1;
    }
    // The manager is handed on by reference and this function keeps no pointer to it; later calls
    // reach it through its media id.
    Media::RegisterMedia(*manager, Parameters());
    load->types.push_back(static_cast<int>(SPEAKER_MEDIA_ID));
    SPK_LOG(LEVEL_INFO, "speaker register succeed!");
    return 0;
}

extern "C" NUVI_API void nuvi_mediacontrol_module_unload(int id)
{
    // An id with no registered media is passed over. A registered one is ended through Shutdown()
    // and is not deleted here.
    Media* media = Media::GetRegisterMedia(id);
    if (media != nullptr) {
        media->Shutdown();
    }
    SPK_LOG(LEVEL_INFO, "SpeakerManager deregister success.%x", static_cast<unsigned>(id));
}
