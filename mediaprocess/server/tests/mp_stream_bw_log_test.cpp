// The user's loss log against the real log server: written once every 31
// seconds, only when a slot shows loss, at error level above the user
// type's threshold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mp_server_test_support.h"
#include "mp_stream_feedback.h"

namespace {

using nuvi::testing::Count;

TEST(StreamLossLog, LossSlotsAreWrittenWithTheUserAndMediaNames)
{
    nuvi::testing::ExpectChildPasses([] {
        mp_test::LogFixture f;
        ASSERT_NO_FATAL_FAILURE(f.Start());
        std::unique_ptr<StrmUser> user(new StrmUser());
        u32 threshold = 5;
        g_strm.g_logPrintTh[MP_USER_CONF] = &threshold;
        user->id = 1;
        user->userType = MP_USER_CONF;
        user->logSeconds = STRM_LOSS_LOG_SECONDS;
        user->lossLog[MP_SESSION_VIDEO][4].recvLoss = 2.5f;
        user->lossLog[MP_SESSION_VIDEO][0].sendLoss = 7.0f;  // slot 10
        StrmUserWriteLog(user.get());
        EXPECT_EQ(0u, user->logSeconds);
        EXPECT_EQ(0.0f, user->lossLog[MP_SESSION_VIDEO][4].recvLoss);
        StrmUserWriteLog(user.get());  // no loss: nothing
        user->lossLog[MP_SESSION_AUX][2].recvLoss = 1.0f;
        StrmUserWriteLog(user.get());
        user->userType = MP_USER_RDC;
        user->lossLog[MP_SESSION_AUDIO][1].recvLoss = 50.0f;
        StrmUserWriteLog(user.get());  // rdc users write nothing
        g_strm.g_logPrintTh[MP_USER_CONF] = nullptr;
        std::string log = f.Server();
        EXPECT_EQ(1u, Count(log, "[loss] user:conf video latest 30 seconds loss:4[rcv:2.5% snd:0.0%]10[rcv:0.0% "
                                 "snd:7.0%]"))
            << log;
        EXPECT_EQ(1u, Count(log, "[loss] user:conf aux latest 0 seconds loss:2[rcv:1.0% snd:0.0%]")) << log;
        EXPECT_EQ(2u, Count(log, "[loss] ")) << log;
        EXPECT_EQ(0u, Count(log, "user:rdc"));
        EXPECT_EQ(0u, Count(log, "rcv:50.0%"));
        // Above the threshold of 5 % the line is an error, below it info.
        size_t video = log.find("user:conf video");
        size_t aux = log.find("user:conf aux");
        ASSERT_NE(std::string::npos, video);
        ASSERT_NE(std::string::npos, aux);
        size_t videoLine = log.rfind('\n', video);
        size_t auxLine = log.rfind('\n', aux);
        EXPECT_NE(std::string::npos, log.substr(videoLine, video - videoLine).find("[error]"));
        EXPECT_NE(std::string::npos, log.substr(auxLine, aux - auxLine).find("[info]"));
    });
}

}  // namespace
