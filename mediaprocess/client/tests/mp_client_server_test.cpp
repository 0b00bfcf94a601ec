// The client against the real server task of the server library: what the
// client builds, the server reads, and what the server answers, the client
// takes. Before the first Initialize the stream layer does not run, so the
// stream requests fail on the server's side; the direct buffer calls reach
// the server library too.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>

#include "mediaprocess_client.h"
#include "mediaprocess_server.h"
#include "mp_client_fixture.h"
#include "os_queue.h"

namespace {

const u32 kStrm = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 4);

class MpClientServerTest : public mptest::ChildTest {};

void StartServerTask()
{
    ASSERT_EQ(OS_MSG_OK, OsMsgRegTask(MP_SERVER_TASK_NAME, MP_TASK_QUEUE_DEPTH, MediaProcSrvMsgHandler));
    std::thread([] { (void)OsMsgTaskRoutineByName(MP_SERVER_TASK_NAME); }).detach();
}

TEST_F(MpClientServerTest, ServerAnswersAreTakenAsTheyCome)
{
    InChild([] {
        ASSERT_NO_FATAL_FAILURE(StartServerTask());
        u32 userId = 0x55;
        EXPECT_EQ(1u, NuvzOrizaProcessInitUser(MP_USER_CONF, &userId));
        EXPECT_EQ(0u, userId);
        EXPECT_EQ(1u, NuvzOrizaProcessDelStrm(kStrm));

        StreamParam param;
        memset(&param, 0, sizeof(param));
        param.payload = 96;
        EXPECT_EQ(1u, NuvzOrizaProcessConfigParameter(kStrm, &param));
        EXPECT_EQ(96, param.payload);

        StreamStatistics stats;
        memset(&stats, 0xff, sizeof(stats));
        EXPECT_EQ(MP_RESULT_NO_USER, NuvzOrizaProcessGetStatistics(kStrm, &stats));
        EXPECT_TRUE(mptest::AllZero(&stats, sizeof(stats)));

        StreamStatisticInfo infos[2];
        memset(infos, 0, sizeof(infos));
        infos[0].strmNo = kStrm;
        infos[1].strmNo = kStrm + 1;
        EXPECT_EQ(1u, NuvzOrizaProcessGetStatisticInfos(2, infos));
        EXPECT_EQ(0u, infos[0].strmNo);  // could not be read

        u32 queue = 0x77;
        EXPECT_EQ(1u, NuvzOrizaProcessBuffCreateQueue(0, &queue, 64));
        EXPECT_EQ(0u, queue);
        EXPECT_EQ(0u, NuvzOrizaProcessBuffFreeQueue(9));
    });
}

TEST_F(MpClientServerTest, DirectBufferCallsReachTheServerLibrary)
{
    InChild([] {
        void *buffers[2] = { nullptr, nullptr };
        // The stream layer does not run: nothing is written or read.
        EXPECT_EQ(1u, NuvzOrizaProcessWriteRtpBuffer(kStrm, buffers, 2));
        EXPECT_EQ(0u, NuvzOrizaProcessReadRtpBuffer(kStrm, buffers, 2));
        EXPECT_EQ(1u, NuvzOrizaProcessFreeRtpBuffer(nullptr));
        void *buffer = NuvzOrizaProcessAllocateRtpBuffer();
        if (buffer != nullptr) {
            EXPECT_EQ(0u, NuvzOrizaProcessFreeRtpBuffer(buffer));
        }
    });
}

TEST_F(MpClientServerTest, WithAQueueMapThePoolIsMadeAndItsBuffersTaken)
{
    InChild([] {
        ASSERT_NO_FATAL_FAILURE(StartServerTask());
        const std::string base = nuvi::testing::UniqueName("mcq");
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
        u32 queue = 0;
        ASSERT_EQ(0u, NuvzOrizaProcessBuffCreateQueue(0, &queue, 64));
        EXPECT_NE(0u, queue);
        OsShmBuffer *buffer = static_cast<OsShmBuffer *>(NuvzOrizaProcessAllocateRtpBuffer());
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(queue, buffer->queueId);
        EXPECT_EQ(128u, buffer->headRoom);
        EXPECT_EQ(1u, buffer->refCnt);
        EXPECT_EQ(0u, NuvzOrizaProcessFreeRtpBuffer(buffer));
        EXPECT_EQ(0u, buffer->refCnt);
        EXPECT_EQ(0, OsShmAdvancedQueueDeinit("test"));
    });
}

}  // namespace
