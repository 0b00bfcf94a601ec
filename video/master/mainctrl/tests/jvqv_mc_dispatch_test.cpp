// North dispatch: which ids are served, answered at once or never, the
// sender checks of north requests and engine messages, the north message
// ring and the timing statistics.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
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

TEST(McDispatchTest, SynchronousRequestsNothingServesAreAnsweredOneAtOnce)
{
    ExpectChildPasses([] {
        Engine engine;
        // Slots without a handler, named ids without a slot, ids above the table.
        for (u16 id : { 0x49, 0x4a, 0x53, 0x03, 0x04, 0x21, 0x39, 0x59, 0x66, 0xa4, 0xff, 0x1234 }) {
            EXPECT_TRUE(mctest::AnsweredOne(engine.Sync(id, Bytes(8, 0x5a), 7, 9, 3))) << id;
        }
        // North requests shorter than the head: nothing is dispatched, the caller hears 1.
        const Bytes head = mctest::BytesOf(JVQV_S_MESSAGE{ 0, 0x85, 0, 77, 5, 0 });
        for (size_t len : { 0u, 1u, 16u, 23u }) {
            EXPECT_TRUE(mctest::AnsweredOne(engine.SyncRaw(0x85, Bytes(head.begin(), head.begin() + len)))) << len;
        }
        u32 count = 0;
        VideoGetCreatedQueues(&count, nullptr, nullptr);
        EXPECT_EQ(0u, count);
        // Requests the client only posts stay unanswered whatever their kind.
        for (u16 id : { 0x46, 0x74, 0x75 }) {
            EXPECT_FALSE(engine.Sync(id, {}, 0, 0, 0, kNoAnswerMs).ok) << id;
        }
        engine.Drain();
        engine.Stop();
    });
}

// Each of 2000 requests that nothing serves is answered as it arrives: none waits for its time-out.
TEST(McDispatchTest, TwoThousandUnservedRequestsAreAllAnswered)
{
    ExpectChildPasses([] {
        Engine engine;
        const u16 ids[] = { 0x03, 0x49, 0x4c, 0x54, 0x66, 0xa4 };
        const auto t0 = std::chrono::steady_clock::now();
        u32 answered = 0;
        for (u32 i = 0; i < 2000; i++) {
            const u16 id = ids[i % (sizeof(ids) / sizeof(ids[0]))];
            const Answer a = engine.Sync(id, {}, i);
            answered += mctest::AnsweredOne(a) ? 1 : 0;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        std::printf("2000 unserved requests answered in %lld ms\n", static_cast<long long>(ms.count()));
        EXPECT_EQ(2000u, answered);
        engine.Stop();
    });
}

// Every north id, and a few above, with random heads and bodies of 0..4096 bytes (fixed seed): a synchronous
// request is always answered, an asynchronous one never breaks VCTL. Exit, which ends the engine, has its own
// test; the client's image path (0x8e) is the address of a real text or null, as the client sends it.
TEST(McDispatchTest, EveryNorthIdWithRandomBodiesIsAnswered)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        std::mt19937 rng(129);
        auto below = [&rng](u32 n) { return static_cast<u32>(rng() % n); };
        const u32 lengths[] = { 0, 1, 4, 8, 12, 16, 23, 24, 28, 32, 40, 48, 56, 64, 72, 80, 112, 136, 256, 280, 324,
                                376, 512, 1024, 1552, 3608, 4096 };
        const std::string path = engine.tmp.file("picture.jpg");
        u32 sent = 0;
        u32 answered = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (u32 id = 0; id <= 0xb0; id++) {
            if (id == 0x01) {
                continue;
            }
            const bool posted = id == 0x46 || id == 0x74 || id == 0x75;  // never answered
            for (u32 n = 0; n < 10; n++) {
                const u32 len = n < 8 ? lengths[below(sizeof(lengths) / sizeof(lengths[0]))] : below(4097);
                Bytes body(len);
                for (u8 &b : body) {
                    b = static_cast<u8>(rng());
                }
                const u16 sub = static_cast<u16>(below(4) == 0 ? rng() : below(256));
                u64 param1 = below(2) == 0 ? below(256) : (static_cast<u64>(rng()) << 32 | rng());
                if (id == 0x8e) {
                    param1 = below(2) == 0 ? 0 : reinterpret_cast<uintptr_t>(path.c_str());
                }
                const u32 param2 = below(2) == 0 ? below(256) : static_cast<u32>(rng());
                if (posted || n == 9) {
                    ASSERT_EQ(0u, engine.Async(static_cast<u16>(id), param1, param2, sub, body)) << id;
                    continue;
                }
                sent++;
                const Answer a = engine.Sync(static_cast<u16>(id), body, param1, param2, sub);
                EXPECT_TRUE(a.ok) << "id " << id << " len " << len;
                answered += a.ok ? 1 : 0;
            }
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        std::printf("%u synchronous requests, %u answered, in %lld ms\n", sent, answered,
                    static_cast<long long>(ms.count()));
        EXPECT_EQ(sent, answered);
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

u32 PostAs(const char *task, u16 id, u16 sub, u64 param1, u32 param2)
{
    return jvqvtest::PostAs(task, "VCTL", id, sub, param1, param2);
}

// Every engine row (records that travel by address, handlers that wait on the conference semaphore, changes of
// the tables), sent by tasks of other services with 0x10 as the address: refused and logged once each, nothing
// read, freed or told.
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
            // The rest of the engine rows, which change state without a record: conference start and end,
            // rates and modes, local loop, proxy and AI-link reports, readiness.
            VIDEO_CONF_START, VIDEO_CONF_END, VIDEO_SET_ENC_BITRATE, VIDEO_REM_LOSTRATE, 0x2039, 0x2045, 0x2037,
            0x2041, VIDEO_SET_FR_ADAPT_MODE, 0x2027, 0x2030, VIDEO_START_LOCAL_LOOP, VIDEO_ANNOTATION_READY,
            VIDEO_BG_RESOURCE_READY, VID_CHECK_SUBSYS_STATE, VIDEO_SCREEN_CAPTURE_STATUS, VIDEO_SCREEN_VI_MOTION,
            VIDEO_FRESH_FRAME_REQUEST, VIDEO_INIT_OK_MSG, VIDEO_PROXY_DIE_NOTIFY, VIDEO_NOTIFY_MASTER_CREATE_AI_LINK,
            VIDEO_NOTIFY_MASTER_DELETE_AI_LINK, VIDEO_PROXY_INIT_OK_NOTIFY, VIDEO_PRIVACY_COVER_ERROR,
            VIDEO_PRIVACY_COVER_READY,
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
