// North dispatch: which ids are served, answered at once or never, the
// sender checks of north requests and engine messages, the north message
// ring and the timing statistics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jvqv_mc_test_support.h"
#include "jvqv_test_support.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::Engine;
using mctest::MakeDirect;
using nuvi::testing::ExpectChildPasses;

// A wait for an answer that must not come.
constexpr u32 kNoAnswerMs = 300;

TEST(McDispatchTest, UvcParameterRecordsOfTheWrongLengthAnswerOne)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u16 id : { 0x33, 0x34 }) {
            const Answer a = engine.Sync(id, { 1, 2, 3, 4 });
            EXPECT_TRUE(a.ok) << id;
            EXPECT_EQ(1u, a.result) << id;
            EXPECT_TRUE(a.data.empty()) << id;
        }
        engine.Stop();
    });
}

TEST(McDispatchTest, SlotsWithoutHandlerAndUnservedIdsAreNeverAnswered)
{
    ExpectChildPasses([] {
        Engine engine;
        for (u16 id : { 0x49, 0x4a, 0x53, 0x03, 0x04, 0x21, 0x59, 0x66, 0xa4 }) {
            EXPECT_FALSE(engine.Sync(id, {}, 0, 0, 0, kNoAnswerMs).ok) << id;
        }
        // VCTL is still there.
        engine.Drain();
        engine.Stop();
    });
}

TEST(McDispatchTest, NorthMessagesShorterThanTheHeadAreDropped)
{
    ExpectChildPasses([] {
        mctest::InstallFakes();
        mctest::DirectMsg m = MakeDirect(OS_MSG_KIND_ASYN, 0x85, {}, JVQV_PROC_NAME, 0, 0, 77);
        m.block.dataLen = 23;
        EXPECT_EQ(1u, JVQV_MCHandler(&m.block));
        u32 count = 0;
        VideoGetCreatedQueues(&count, nullptr, nullptr);
        EXPECT_EQ(0u, count);
        EXPECT_EQ(1u, JVQV_MCHandler(nullptr));
    });
}

TEST(McDispatchTest, OnlyRootOrTheEnginesOwnUidReachesAHandler)
{
    ExpectChildPasses([] {
        mctest::InstallFakes();
        struct UidCase {
            u32 uid;
            u32 counted;
        };
        const u32 own = static_cast<u32>(getuid());
        const std::vector<UidCase> cases = { { own + 1, 0 }, { own, 1 }, { 0, 1 }, { 12345u + own, 0 } };
        u32 expected = 0;
        for (const UidCase &c : cases) {
            mctest::DirectMsg m = MakeDirect(OS_MSG_KIND_ASYN, 0x85, {}, "MediaCtlSrvPro", c.uid, 0, 9);
            (void)JVQV_MCHandler(&m.block);
            expected += c.counted;
            u32 count = 0;
            VideoGetCreatedQueues(&count, nullptr, nullptr);
            EXPECT_EQ(expected, count) << "uid " << c.uid;
        }
    });
}

TEST(McDispatchTest, StateChangingEngineMessagesOnlyFromEngineTasks)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_EQ(1u, VideoGetConfFlag());
        // The media control's death reported by another process, by a
        // stranger uid of this one or by a task of this one that is no
        // engine task resets nothing.
        mctest::ExpectRefusedFromOutside({ { VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT, 0, 0 } });
        EXPECT_EQ(0u, mctest::TheFakes().confEnds.load());
        EXPECT_EQ(1u, VideoGetConfFlag());
        // From an engine task it resets the engine and clears the flag.
        ASSERT_EQ(0u, engine.Post(VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT));
        engine.Drain();
        EXPECT_EQ(1u, mctest::TheFakes().confEnds.load());
        EXPECT_EQ(0u, VideoGetConfFlag());
        // A second report finds no conference.
        ASSERT_EQ(0u, engine.Post(VIDEO_NOTIFY_MEDIA_CONTROL_DIED_EVENT));
        engine.Drain();
        EXPECT_EQ(1u, mctest::TheFakes().confEnds.load());
        engine.Stop();
    });
}

// An engine message to VCTL as another service of the program sends it: the same message system and process
// name, the sender's own task name.
u32 PostAs(const char *task, u16 id, u16 sub, u64 param1, u32 param2)
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = id;
    head.usSubMsgID = sub;
    head.ulParam1 = param1;
    head.ulParam2 = param2;
    TagMsgBlock block{};
    block.msgId = id;
    std::strncpy(block.sendTaskName, task, sizeof(block.sendTaskName) - 1);
    std::strcpy(block.recvProcName, JVQV_PROC_NAME);
    std::strcpy(block.recvTaskName, "VCTL");
    block.data = &head;
    block.dataLen = sizeof(head);
    return OsMsgAsynSend(&block);
}

// Every engine row whose record travels by address, or whose handler waits on the conference semaphore, sent by
// tasks of other services with 0x10 as the address: refused and logged once each, nothing read, freed or told.
TEST(McDispatchTest, EngineRowsFromAnotherServiceAreRefusedAndLogged)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        jvqvtest::StartVideoLog(engine.tmp);
        const u16 rows[] = {
            VIDEO_VI_PLUG_STATUS, VIDEO_VO_PLUG_STATUS, VIDEO_VO_DDC_INFO, VIDEO_VI_PORT_INFO,
            VIDEO_CHECK_LED_LAYOUT_MODE, VID_SUB_CRE_DEC_ACK, VID_SUB_DEL_DEC_ACK, VID_SUB_DEC_UNSUPP_RESOLUTION,
            VIDEO_SET_DEC_NEED_REPORT, VIDEO_SET_WALLPAPER_STM, VID_SUB_REPORT_WPDEC_FORMAT, VID_SUB_CRE_ENC_ACK,
            VID_SUB_DEL_ENC_ACK, 0x2011, VID_SUB_UPDATE_ENC_PARAMS, VID_SUB_REPORT_ENC_STATE,
            VID_SUB_REPORT_ZIR_ENC_STATE, VIDEO_CODEC_MAIN_CAPABILITY, VID_SUB_SLAVE_LOG, VIDEO_WIN_FIRST_FRAME,
            VIDEO_CAM_CTRL_RESULT, VIDEO_WIN_DESTROY_LINK, VIDEO_UVC_INFO, VIDEO_RECREATE_DEC_STM,
            VIDEO_LOC_LOSTRATE, VID_SUB_REPORT_DEC_FORMAT, VID_SUB_DEC_RECREATE_DONE, VID_SUB_REPORT_DEC_STATE,
            VID_SUB_DEC_REQ_IFRAME, VID_SUB_DEC_RECV_IFRAME, VIDEO_RECREATE_ENC_STM, VIDEO_RECREATE_SWENC_STM,
            VIDEO_SET_IMAGE_QUALITY, VIDEO_FASTUPDATE, 0x2010, VID_SUB_SEC_SET_BR_TO_AIRAUX, VIDEO_SET_ENC_START_FLAG,
            VIDEO_SET_MASTER_DECODER_MAIN,
        };
        // Sub-message ids and lengths that take each handler to its record: stream and port numbers, the
        // lengths of the reports, windows, results and logs.
        const std::pair<u16, u32> shapes[] = { { 0, 12 }, { 2, 16 }, { 96, 96 }, { 200, 520 } };
        const size_t before = engine.client->All().size();
        const u32 confEnds = mctest::TheFakes().confEnds.load();
        u32 sent = 0;
        for (const char *task : { "SVC", "MEDIACTRL" }) {
            for (u16 id : rows) {
                for (const auto &shape : shapes) {
                    ASSERT_EQ(0u, PostAs(task, id, shape.first, 0x10, shape.second)) << id;
                    sent++;
                }
            }
        }
        engine.Drain();
        EXPECT_EQ(before, engine.client->All().size()) << "nothing told to the client";
        EXPECT_EQ(confEnds, mctest::TheFakes().confEnds.load());
        const std::string log = jvqvtest::VideoLogIn(engine.tmp);
        EXPECT_EQ(sent, nuvi::testing::Count(log, "refused: not an engine task"));
        for (u16 id : rows) {
            char line[64];
            std::snprintf(line, sizeof(line), "msg[%#x] from task [SVC] of [VIDEO]", static_cast<unsigned>(id));
            EXPECT_EQ(sizeof(shapes) / sizeof(shapes[0]), nuvi::testing::Count(log, line)) << line;
        }
        // From an engine task the same row is taken.
        auto *result = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, 12));
        ASSERT_NE(nullptr, result);
        const i32 words[3] = { 10, 3, 0 };
        std::memcpy(result, words, sizeof(words));
        ASSERT_EQ(0u, engine.Post(VIDEO_CAM_CTRL_RESULT, reinterpret_cast<uintptr_t>(result), sizeof(words)));
        EXPECT_TRUE(engine.client->WaitCount(0x6b, 1));
        engine.Stop();
    });
}

TEST(McDispatchTest, NorthRingSkipsTheFilteredIds)
{
    ExpectChildPasses([] {
        Engine engine;
        auto next = [] {
            JVQV_S_NORTH_RECORD rec;
            u32 n = 0;
            u32 valid = 0;
            (void)JvqvGetNorthMsgRecord(0, &rec, &n, &valid);
            return n;
        };
        const u32 before = next();
        (void)engine.Sync(0x05);  // GET_VI_COUNT: filtered
        EXPECT_EQ(before, next());
        (void)engine.Sync(0x0d);  // GET_VI_PARAM: recorded
        EXPECT_EQ(before + 1, next());
        engine.Stop();
    });
}

TEST(McDispatchTest, TimingStatisticsOnlyWithForcedStreamTypeTwo)
{
    for (const char *type : { "2", "1" }) {
        ExpectChildPasses([type] {
            const std::string cap = std::string("<c><enc><force_strm_type>") + type + "</force_strm_type></enc></c>";
            Engine engine(cap.c_str());
            u32 before = 0;
            JvqvMcGetNorthStat(&before, nullptr);
            for (int i = 0; i < 3; i++) {
                engine.Drain();
            }
            // Each message is counted once its handler returned, after the answer.
            u32 count = 0;
            u32 buckets[7] = {};
            if (type[0] == '2') {
                EXPECT_TRUE(nuvi::testing::WaitFor([&] {
                    JvqvMcGetNorthStat(&count, buckets);
                    return count >= before + 3;
                }));
                EXPECT_LE(3u, buckets[0] + buckets[1]);
            } else {
                JvqvMcGetNorthStat(&count, buckets);
                EXPECT_EQ(0u, count);
            }
            engine.Stop();
        });
    }
}

}  // namespace
