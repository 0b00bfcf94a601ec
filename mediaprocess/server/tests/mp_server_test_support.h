// The media-process server's logs against the real log server, in a forked
// child that is process "MediaProcess".
#ifndef MP_SERVER_TEST_SUPPORT_H
#define MP_SERVER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "media_process_log.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

namespace mp_test {

struct LogFixture {
    nuvi::testing::TempDir tmp;

    void Start(bool createLogs = true)
    {
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "MediaProcess", nullptr, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        if (createLogs) {
            ASSERT_EQ(0u, MediaProLogInit("MP", MP_SERVER_LOG_NAME));
            ASSERT_NE(0u, g_mediaLogID);
        }
    }

    std::string Text(u16 logId, const char *name)
    {
        std::string text;
        EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), logId, name, &text))
            << "marker never reached " << name;
        return text;
    }

    std::string Server() { return Text(g_mediaLogID, MP_SERVER_LOG_NAME); }
    std::string Stream() { return Text(g_mediaStreamLogID, MP_STREAM_LOG_NAME); }
    std::string CallBack() { return Text(g_mediaCallBackLogID, MP_CALLBACK_LOG_NAME); }
};

}  // namespace mp_test

#endif  // MP_SERVER_TEST_SUPPORT_H
