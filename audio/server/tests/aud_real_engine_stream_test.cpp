// The server's stream tasks against the real audio engine beside the
// library: the server's bridge starts the engine on a configuration root of
// the test's own, and a started channel opens its engine stream through the
// engine's master task; deleting the channel closes it again.
#include <sys/stat.h>

#include <cstring>

#include <string>

#include <gtest/gtest.h>

#include "aud_engine_bridge.h"
#include "aud_queue_fixture.h"
#include "aud_server_main.h"
#include "aud_stream_task.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

namespace {

const char kEngineFile[] = "audio/nuviui_audiocfg.xml";

class RealEngineStream : public ::testing::Test {
protected:
    // In the child: the roots with the shipped engine file, the engine
    // started and set up through the bridge.
    void StartEngine()
    {
        nuvi::testing::ServiceRoots roots;
        nuvi::testing::StageConfigFiles(tmp_, nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/om/config_default.xml"));
        std::string error;
        ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp_, AUD_SERVER_PROC_NAME, &roots, &error)) << error;
        ASSERT_EQ(0, mkdir((roots.cfg + "audio").c_str(), 0700));
        nuvi::testing::WriteFile(roots.cfg + kEngineFile,
                                 nuvi::testing::ReadFile(NUVI_SOURCE_DIR "/config/" + std::string(kEngineFile)));
        ASSERT_EQ(0, NuviAudioInit());
        ASSERT_EQ(0, AudioSetupEngine());
    }

    // A conference channel with its codec and its client queue.
    static AudStreamTask *Channel(u32 direction, u32 *queueOut)
    {
        u32 port = AudioStreamCreate(AUD_USAGE_CONF, direction);
        EXPECT_NE(AUD_INVALID_PORT_ID, port);
        AudCodecMsgData data{};
        data.port = port;
        data.param.codec = 17;
        data.param.rate = 64000;
        data.param.sample = 48000;
        data.param.chnl = 1;
        AudioMsg msg{};
        msg.sdwParam1 = (u64)(uintptr_t)&data;
        msg.sdwParam2 = sizeof(data);
        AudStreamTask *task = AudioGetStreamTask(AUD_USAGE_CONF, direction, port);
        EXPECT_NE(nullptr, task);
        if (task == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_CODEC, &msg));
        u32 id = AudioStreamRequestOsQue();
        EXPECT_NE(0u, id);
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id, "client"));
        EXPECT_EQ(0u, AudioStreamTaskCtrl(task, AUD_STREAM_CTRL_SET_QUE_ID, &id));
        *queueOut = id;
        return task;
    }

    TempDir tmp_;
};

TEST_F(RealEngineStream, AStartedChannelOpensItsEngineStreamAndADeleteClosesIt)
{
    ExpectChildPasses([this] {
        StartEngine();
        AudQueueService service;
        ASSERT_TRUE(service.ok());
        u32 inQueue = 0;
        u32 outQueue = 0;
        AudStreamTask *in = Channel(AUD_PORT_DIRECT_IN, &inQueue);
        AudStreamTask *out = Channel(AUD_PORT_DIRECT_OUT, &outQueue);
        ASSERT_NE(nullptr, in);
        ASSERT_NE(nullptr, out);
        ASSERT_EQ(0u, AudioStreamTaskStart(in, 1));
        ASSERT_EQ(0u, AudioStreamTaskStart(out, 1));
        ASSERT_TRUE(WaitFor([&] { return in->taskRunning.load() != 0 && out->taskRunning.load() != 0; }));
        void *inStream = in->naeStream.load();
        void *outStream = out->naeStream.load();
        ASSERT_NE(nullptr, inStream) << "the engine opened no receive stream";
        ASSERT_NE(nullptr, outStream) << "the engine opened no send stream";
        EXPECT_NE(inStream, outStream);
        // A send stream gives nothing before the switch task starts it.
        u8 packet[64];
        EXPECT_EQ(-1, NAEStreamRead(outStream, packet, sizeof(packet)));
        EXPECT_EQ(0, NAEStreamWrite(inStream, packet, sizeof(packet)));
        // A packet of the client's queue goes into the engine and counts as
        // taken: the engine's 0 for an rtp packet is not a short write.
        u8 on = 1;
        ASSERT_EQ(0u, AudioStreamTaskCtrl(in, AUD_STREAM_CTRL_SET_ACTIVE, &on));
        OsShmBuffer *buffer = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (buffer = OsShmAdvancedMemAllocBuffer(inQueue, 0)) != nullptr; }));
        memset(buffer->pData, 0x5A, sizeof(packet));
        buffer->dataLen = sizeof(packet);
        ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(inQueue, &buffer, 1));
        EXPECT_TRUE(WaitFor([&] { return in->cnt.writeOk == 1; }))
            << "read " << in->cnt.readOk << " received " << in->cnt.pktRecv;

        // Deleting the channel closes its stream: the next channel of the
        // direction gets the same engine entry again.
        const u32 port = out->portId;
        ASSERT_EQ(0u, AudioStreamTaskStop(out));
        ASSERT_EQ(0u, AudioStreamDelete(out));
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(outQueue, "client"));
        AudStreamTask *again = Channel(AUD_PORT_DIRECT_OUT, &outQueue);
        ASSERT_NE(nullptr, again);
        EXPECT_EQ(port, again->portId);
        ASSERT_EQ(0u, AudioStreamTaskStart(again, 1));
        ASSERT_TRUE(WaitFor([&] { return again->taskRunning.load() != 0; }));
        EXPECT_EQ(outStream, again->naeStream.load());

        for (AudStreamTask *task : {in, again}) {
            EXPECT_EQ(0u, AudioStreamTaskStop(task));
            EXPECT_EQ(0u, AudioStreamDelete(task));
        }
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(inQueue, "client"));
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(outQueue, "client"));
    });
}

}  // namespace
