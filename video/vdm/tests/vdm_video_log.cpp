// The device manager tests' video log.
#include "vdm_video_log.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "jvqv_trace.h"
#include "nuvi_testing_services.h"

namespace vdm_test {

namespace {

nuvi::testing::TempDir *g_roots = nullptr;
u16 g_videoLog = 0;

}  // namespace

// The configuration is staged first so that it is in place before the server starts. The || chain
// then stops at the first step that fails, so later steps do not run. roots is kept by address and
// must outlive later VideoLog() calls.
bool StartVideoLog(nuvi::testing::TempDir &roots, const char *client)
{
    g_roots = &roots;
    nuvi::testing::StageConfigFiles(roots,
                                    nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
    std::string error;
    if (!nuvi::testing::PrepareServiceRoots(roots, client, nullptr, &error) || !nuvi::testing::StartLogServer() ||
        JvqvLogInit(client) != 0 || NuviVideoPrivateLogInit("Video.log", JVQV_LOG_SLOT_VIDEO) != 0) {
        std::fprintf(stderr, "no log server: %s\n", error.c_str());
        return false;
    }
    g_videoLog = NuviVideoGetPrivateLogId(JVQV_LOG_SLOT_VIDEO);
    return true;
}

std::string VideoLog()
{
    std::string text;
    // EXPECT_TRUE does not end the function, so the caller still gets whatever text was read. It
    // needs StartVideoLog to have succeeded, since g_roots is null before that.
    EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(g_roots->file("logs"), g_videoLog, "Video.log", &text))
        << "marker never reached Video.log";
    return text;
}

}  // namespace vdm_test
