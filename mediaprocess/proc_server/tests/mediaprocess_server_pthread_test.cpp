// The media-process service as the service boot starts it: from the shipped
// boot file, staged and signed, with the other services of the install.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>

#include "media_process_log.h"
#include "mediaprocess_msg.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"
#include "os_sysctrl_boot.h"
#include "staged_install.h"

extern "C" void *NuvzOrizaProcessTaskMain(void *task);

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// One synchronous request to the server task; its first answer word.
bool Ask(u32 msgId, u32 word, u32 *answer, u32 timeoutMs = 1000)
{
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = msgId;
    strcpy(block.recvProcName, MP_PROCESS_NAME);
    strcpy(block.recvTaskName, MP_SERVER_TASK_NAME);
    block.data = &word;
    block.dataLen = sizeof(word);
    TagMsgBlock *response = nullptr;
    u32 ret = OsMsgSynSend(&block, &response, timeoutMs);
    bool ok = ret == OS_MSG_OK && response != nullptr && response->dataLen >= 4;
    if (ok) {
        memcpy(answer, response->data, 4);
    }
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return ok;
}

std::string ServerLog(const TempDir &tmp)
{
    std::string text;
    EXPECT_TRUE(nuvi::testing::LogTextOnceWritten(tmp.file("logs"), g_mediaLogID, MP_SERVER_LOG_NAME, &text));
    return text;
}

TEST(MediaProcessServiceTest, ShippedBootStartsTheServerTask)
{
    const std::string boot = staged_install::ShippedBootFile();
    ASSERT_NE(std::string::npos,
              boot.find("MediaProcess libnuvi_mediaprocess_proc_server NuvzOrizaProcessTaskMain 1 0\n"));
    ExpectChildPasses([&] {
        TempDir tmp;
        const std::string install = tmp.file("install");
        std::string error;
        ASSERT_TRUE(staged_install::Stage(install, boot, &error)) << error;
        const std::string cfg = install + "/config/";
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, "sysctrl", nullptr, &error, cfg)) << error;
        ASSERT_EQ(0u, OsSysctrlSystemBoot(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
        // The booted server answers: a buffer queue freed, and a user made,
        // the stream layer having been started (Initialize) by the RTP
        // channel module of the media-control service, which boots after it.
        u32 answer = 1;
        ASSERT_TRUE(WaitFor([&] { return Ask(MP_MSG_BUFF_FREE_QUEUE, 7, &answer); }));
        EXPECT_EQ(0u, answer);
        ASSERT_TRUE(Ask(MP_MSG_INIT_USER, MP_USER_CONF, &answer, 3000));
        EXPECT_EQ(0u, answer);
        ASSERT_NE(0u, g_mediaLogID);
        ASSERT_TRUE(WaitFor([&] { return ServerLog(tmp).find("reg stream task:MediaProRtpTak succeed!") !=
                                         std::string::npos; }));
        std::string log = ServerLog(tmp);
        // Lines written before the server log exists (steps 1 to 4) have nowhere to go.
        for (const char *line : {"Om Keym Init succeed!",
                                 "MediaProcess om ssh module init succeed!", "create msg task succ",
                                 "create stream task succ", "reg msg task:MediaProcTask succeed!"}) {
            EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
        }
        EXPECT_LT(log.find("create msg task succ"), log.find("create stream task succ"));
    });
}

}  // namespace
