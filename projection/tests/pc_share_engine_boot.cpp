/*
 * Copies the engine's XML files from the source tree into the video folder under the configuration
 * root, runs the engine's main function on a detached thread and polls until the VCTL task reports
 * status 1. The configuration path must be set beforehand; without one nothing is copied or
 * started.
 */
#include "pc_share_engine_boot.h"

#include <sys/stat.h>

#include <string>
#include <thread>

#include "nuvi_testing.h"
#include "om_cust_util.h"

extern "C" void *NuviVideoTaskMain(void *arg);
extern "C" u32 NuviVideoGetTaskInitStatus(const char *taskName, u32 *status);

namespace share_media {

namespace {

// The engine's files as the install carries them, start list included.
const char *const kEngineFiles[] = {
    "nuvi_video_chip_cap.xml",     "nuvi_video_codec_cap.xml",     "nuvi_video_codec_lib.xml",
    "nuvi_video_led_cap.xml",      "nuvi_video_memory_queue.xml",  "nuvi_video_start_tasks.xml",
    "nuvi_video_terminal_info.xml",
};

}  // namespace

bool BootRealEngine()
{
    const char *cfg = NuviOmCustUtilGetCfgPath();
    if (cfg == nullptr) {
        return false;
    }
    const std::string dir = std::string(cfg) + "/video";
    (void)mkdir(dir.c_str(), 0755);
    for (const char *f : kEngineFiles) {
        nuvi::testing::WriteFile(dir + "/" + f,
                                 nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/video/") + f));
    }
    std::thread([] { (void)NuviVideoTaskMain(nullptr); }).detach();
    // A failed query only means another poll; when WaitFor gives up, false is returned while the
    // detached engine thread goes on.
    return nuvi::testing::WaitFor([] {
        u32 status = 0;
        return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
    });
}

}  // namespace share_media
