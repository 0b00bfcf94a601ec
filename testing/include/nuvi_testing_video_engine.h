// The real video engine in a test's own process, booted from the engine
// files the install carries (the source tree's config/video). Header only:
// the includer links the engine (nuvi_video_master) and defines
// NUVI_SOURCE_DIR.
#ifndef NUVI_TESTING_VIDEO_ENGINE_H
#define NUVI_TESTING_VIDEO_ENGINE_H

#include <sys/stat.h>

#include <string>
#include <thread>

#include "nuvi_base.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

extern "C" void *NuviVideoTaskMain(void *arg);
extern "C" u32 NuviVideoGetTaskInitStatus(const char *taskName, u32 *status);

namespace nuvi::testing {

// The installed start list names fifteen tasks; COMMON and VDM never count
// themselves ready, the video client's init counts once.
constexpr u32 kVideoEngineStartedTasks = 15;
constexpr u32 kVideoEngineReadyWhenUp = kVideoEngineStartedTasks - 2 + 1;

// Writes the install's engine files into dir; startList, when given, in
// place of the installed start list.
inline void StageVideoEngineFiles(const std::string &dir, const std::string &startList = std::string())
{
    static const char *const kFiles[] = {
        "nuvi_video_chip_cap.xml",     "nuvi_video_codec_cap.xml",     "nuvi_video_codec_lib.xml",
        "nuvi_video_led_cap.xml",      "nuvi_video_memory_queue.xml",  "nuvi_video_start_tasks.xml",
        "nuvi_video_terminal_info.xml",
    };
    (void)mkdir(dir.c_str(), 0755);
    for (const char *f : kFiles) {
        const std::string name(f);
        WriteFile(dir + "/" + name, name == "nuvi_video_start_tasks.xml" && !startList.empty()
                                        ? startList
                                        : ReadFile(std::string(NUVI_SOURCE_DIR "/config/video/") + name));
    }
}

// Stages the files under the configuration root's video/ and starts the
// engine on a thread that lives to the end of the process; true once its
// main control runs.
inline bool BootVideoEngine(const std::string &startList = std::string())
{
    const char *cfg = NuviOmCustUtilGetCfgPath();
    if (cfg == nullptr) {
        return false;
    }
    StageVideoEngineFiles(std::string(cfg) + "/video", startList);
    std::thread([] { (void)NuviVideoTaskMain(nullptr); }).detach();
    return WaitFor([] {
        u32 status = 0;
        return NuviVideoGetTaskInitStatus("VCTL", &status) == 0 && status == 1;
    });
}

}  // namespace nuvi::testing

#endif  // NUVI_TESTING_VIDEO_ENGINE_H
