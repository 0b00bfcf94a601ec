// What the client layer writes to "AudioApi.log", against the real log
// server in a forked child with the scripted "AUDIOCTRL" in the same process.
#include <string>

#include <gtest/gtest.h>

#include "aud_server_script.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "om_log_client.h"

namespace aud_api_test {
namespace {

using nuvi::testing::ExpectChildPasses;

void Ignore(NuviAudEventId, uintptr_t, const void *) {}

TEST(AudApiLogTest, LayerRecordsReachAudioApiLog)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        nuvi::testing::ServiceRoots roots;
        nuvi::testing::StageConfigFiles(tmp, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "MCServer", &roots, &error)) << error;
        ASSERT_TRUE(nuvi::testing::StartLogServer());
        ASSERT_EQ(0u, NuviOmLogClientInit("AudioApiTest", 12));
        ScriptedServer server;
        server.SetSessionId(7);
        ASSERT_EQ(0u, NuviAudioClientInit());
        ASSERT_EQ(0u, NuviAudioWaitForClientReady());
        EXPECT_EQ(1u, NuviAudioSubscribeEvent(23, 1, Ignore, 0));
        EXPECT_EQ(1u, NuviAudioSubscribeEvent(EVENT_IO_VOL, 1, nullptr, 0));

        // the layer's log is found by its name
        NuviOmLogCreateRecord record = {};
        record.maxRecordLength = 512;
        record.fileNum = 2;
        record.fileSize = 0x280000;
        strcpy(record.logName, "AudioApi.log");
        u16 logId = 0;
        ASSERT_EQ(0u, NuviOmLogCreateLog(&record, &logId));
        std::string text;
        ASSERT_TRUE(nuvi::testing::LogTextOnceWritten(roots.logs, logId, "AudioApi.log", &text));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Aud Layer Timer init success!"));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Aud Layer Connect Ok. sId[7]"));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Invalid Event ID[0x17], Subscribe Failed."));
        EXPECT_EQ(1u, nuvi::testing::Count(text, "Invalid Event Callback, Subscribe Event[0x0] Failed."));
        NuviAudioClientUninit();
    });
}

}  // namespace
}  // namespace aud_api_test
