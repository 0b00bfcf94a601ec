// North notifications: the sender and its limits, the reporters of engine
// messages and window reports, the pending list and the codec-capability
// update.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "jvqv_mc_test_support.h"
#include "os_msg.h"

namespace {

using mctest::Bytes;
using mctest::Engine;
using mctest::Got;
using nuvi::testing::ExpectChildPasses;

std::vector<u32> Words(const Bytes &data)
{
    std::vector<u32> words(data.size() / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), data.data(), words.size() * 4);
    }
    return words;
}

// The last message of one id (the device manager's own reports may arrive in between).
Got LastOf(mctest::TestTask &task, u32 id)
{
    Got last;
    for (const Got &g : task.All()) {
        last = g.osMsgId == id ? g : last;
    }
    return last;
}

struct ScreenCase {
    const char *name;
    u16 msgId;
    u32 port;
    u32 status;
    bool sent;
    u32 kind;
};

TEST(McNotifyTest, ScreenReportsBecomePortEvents)
{
    ExpectChildPasses([] {
        Engine engine;
        // Before Init nothing goes out.
        ASSERT_EQ(0u, engine.Post(VIDEO_SCREEN_CAPTURE_STATUS, 91, 3));
        engine.Drain();
        EXPECT_EQ(1u, VideoSendNotifyMsg(0x69, 0, 0, nullptr, 0));
        ASSERT_EQ(0u, engine.Init().result);
        const std::vector<ScreenCase> cases = {
            { "capture status of port 91", VIDEO_SCREEN_CAPTURE_STATUS, 91, 3, true, 0 },
            { "capture status of port 89", VIDEO_SCREEN_CAPTURE_STATUS, 89, 1, false, 0 },
            { "capture status 4", VIDEO_SCREEN_CAPTURE_STATUS, 90, 4, false, 0 },
            { "motion of port 90", VIDEO_SCREEN_VI_MOTION, 90, 1, true, 1 },
            { "motion status 2", VIDEO_SCREEN_VI_MOTION, 91, 2, false, 1 },
            { "motion of port 91", VIDEO_SCREEN_VI_MOTION, 91, 0, true, 1 },
        };
        size_t expected = 0;
        for (const ScreenCase &c : cases) {
            ASSERT_EQ(0u, engine.Post(c.msgId, c.port, c.status));
            engine.Drain();
            expected += c.sent ? 1 : 0;
            // A refused report shows at the latest in the exact count of the next case that is sent.
            if (c.sent) {
                ASSERT_TRUE(engine.client->WaitCount(0x69, expected)) << c.name;
            }
            ASSERT_EQ(expected, engine.client->Count(0x69)) << c.name;
            if (c.sent) {
                const Got got = LastOf(*engine.client, 0x69);
                EXPECT_EQ(0x69u, got.head.usMsgID) << c.name;
                EXPECT_EQ("VIDEO", got.sendProc) << c.name;
                EXPECT_EQ("VCTL", got.sendTask) << c.name;
                EXPECT_EQ((std::vector<u32>{ c.port, c.kind, c.status }), Words(got.data)) << c.name;
            }
        }
        // A refresh request names its port in the sub id.
        ASSERT_EQ(0u, engine.Post(VIDEO_FRESH_FRAME_REQUEST, 0, 0, 12));
        ASSERT_TRUE(engine.client->WaitCount(0x68, 1));
        EXPECT_EQ((std::vector<u32>{ 12 }), Words(LastOf(*engine.client, 0x68).data));
        // The video proxy's start and the background resources.
        ASSERT_EQ(0u, engine.Post(VIDEO_PROXY_INIT_OK_NOTIFY));
        ASSERT_EQ(0u, engine.Post(VIDEO_BG_RESOURCE_READY));
        ASSERT_TRUE(engine.client->WaitCount(0xcf, 1));
        ASSERT_TRUE(engine.client->WaitCount(0xd0, 1));
        EXPECT_EQ(1u, VideoGetBgResourceReady());
        engine.Stop();
    });
}

TEST(McNotifyTest, NotificationDataUpToItsLimit)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        // The message system carries at most OS_MSG_MAX_DATA_LEN bytes with the
        // head: a notification past that fails there, one past the engine's
        // own limit is refused before.
        const u32 most = OS_MSG_MAX_DATA_LEN - VIDEO_HEAD_LEN;
        const Bytes big(VIDEO_MAX_DATA_LEN + 1, 0x5a);
        EXPECT_EQ(2u, VideoSendNotifyMsg(0x67, 0, 0, big.data(), VIDEO_MAX_DATA_LEN + 1));
        EXPECT_EQ(1u, VideoSendNotifyMsg(0x67, 0, 0, big.data(), VIDEO_MAX_DATA_LEN));
        EXPECT_EQ(1u, VideoSendNotifyMsg(0x67, 0, 0, big.data(), most + 1));
        EXPECT_EQ(0u, VideoSendNotifyMsg(0x67, 7, 8, big.data(), most));
        ASSERT_TRUE(engine.client->WaitCount(0x67, 1));
        const Got got = LastOf(*engine.client, 0x67);
        EXPECT_EQ(Bytes(big.begin(), big.begin() + most), got.data);
        EXPECT_EQ(7u, got.head.ulParam1);
        EXPECT_EQ(8u, got.head.ulParam2);
        engine.Stop();
    });
}

TEST(McNotifyTest, WindowReportsByType)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        NuviVideoDisplayWinInfo info{};
        info.viPortId = 10;
        info.surfaceId = 77;
        info.isDec = 1;
        for (u32 type : { 2u, 0u, 1u }) {
            info.reportType = type;
            EXPECT_EQ(0u, JvqvDealWinReportCallback(&info));
        }
        ASSERT_TRUE(engine.client->WaitCount(0x6c, 2));
        ASSERT_TRUE(engine.client->WaitCount(0x6a, 1));
        EXPECT_EQ(mctest::BytesOf(info), LastOf(*engine.client, 0x6c).data);
        // Where the client's display record reads them: isDecoder at 68, surfaceId at 72.
        const auto body = LastOf(*engine.client, 0x6a).data;
        ASSERT_EQ(80u, body.size());
        u32 surface = 0;
        std::memcpy(&surface, body.data() + 72, sizeof(surface));
        EXPECT_EQ(77u, surface);
        EXPECT_EQ(1u, body[68]);
        // The same records as engine buffers; a cam-control result longer than its 12 bytes fails the copy.
        auto *buffer = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(info)));
        ASSERT_NE(nullptr, buffer);
        std::memcpy(buffer, &info, sizeof(info));
        ASSERT_EQ(0u, engine.Post(VIDEO_WIN_FIRST_FRAME, reinterpret_cast<uintptr_t>(buffer), sizeof(info)));
        ASSERT_TRUE(engine.client->WaitCount(0x6a, 2));
        auto *result = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, 16));
        ASSERT_NE(nullptr, result);
        const i32 words[4] = { 10, 3, 0, 9 };
        std::memcpy(result, words, sizeof(words));
        ASSERT_EQ(0u, engine.Post(VIDEO_CAM_CTRL_RESULT, reinterpret_cast<uintptr_t>(result), 16));
        engine.Drain();
        EXPECT_EQ(0u, engine.client->Count(0x6b));
        result = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, 12));
        ASSERT_NE(nullptr, result);
        std::memcpy(result, words, 12);
        ASSERT_EQ(0u, engine.Post(VIDEO_CAM_CTRL_RESULT, reinterpret_cast<uintptr_t>(result), 12));
        ASSERT_TRUE(engine.client->WaitCount(0x6b, 1));
        EXPECT_EQ((std::vector<u32>{ 10, 3, 0 }), Words(LastOf(*engine.client, 0x6b).data));
        engine.Stop();
    });
}

// A queued request of the input/output control that failed reaches the
// client with its request id, port or stream and code.
TEST(McNotifyTest, AFailedVioRequestIsToldToTheClient)
{
    ExpectChildPasses([] {
        Engine engine;
        ASSERT_EQ(0u, engine.Init().result);
        ASSERT_EQ(0u, engine.Post(VIDEO_VIO_REQUEST_FAILED, 31, 1, 0x4000));
        ASSERT_EQ(0u, engine.Post(VIDEO_VIO_REQUEST_FAILED, 96, 1, 0x4009));
        ASSERT_TRUE(engine.client->WaitCount(0x6e, 2));
        std::vector<std::vector<u32>> told;
        for (const Got &g : engine.client->All()) {
            if (g.osMsgId == 0x6e) {
                told.push_back(Words(g.data));
            }
        }
        ASSERT_EQ(2u, told.size());
        EXPECT_EQ((std::vector<u32>{ 0x4000, 31, 1 }), told[0]);
        EXPECT_EQ((std::vector<u32>{ 0x4009, 96, 1 }), told[1]);
        engine.Stop();
    });
}

TEST(McNotifyTest, EarlyReportsWaitAndOnlyTheLatestPerKindAndPortGoesOut)
{
    ExpectChildPasses([] {
        Engine engine;
        auto record = [](u32 port, u32 value) { return std::vector<u32>{ port, value }; };
        struct Early {
            u32 event;
            std::vector<u32> data;
        };
        const std::vector<Early> early = {
            { 0x66, record(10, 1) }, { 0x64, record(1, 5) }, { 0x66, record(10, 2) }, { 0x66, record(11, 3) },
        };
        // The device manager's own start-up reports of output 0 wait as well; they are left out below.
        engine.Drain();
        const u32 before = VideoPendingNotifyCount();
        for (const Early &e : early) {
            EXPECT_EQ(1u, VideoSendNotifyMsg(e.event, 0, 0, e.data.data(), 8));
            EXPECT_EQ(0u, VideoAddPendingNotify(e.event, e.data.data(), 8));
        }
        EXPECT_EQ(before + 3, VideoPendingNotifyCount());
        ASSERT_EQ(0u, engine.Init().result);
        auto ours = [&] {
            std::vector<Got> out;
            for (const Got &g : engine.client->All()) {
                if (g.data.size() == 8) {
                    out.push_back(g);
                }
            }
            return out;
        };
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return ours().size() >= 3; }));
        const std::vector<Got> got = ours();
        ASSERT_EQ(3u, got.size());
        EXPECT_EQ(0x64u, got[0].osMsgId);
        EXPECT_EQ(record(1, 5), Words(got[0].data));
        EXPECT_EQ(0x66u, got[1].osMsgId);
        EXPECT_EQ(record(10, 2), Words(got[1].data));
        EXPECT_EQ(record(11, 3), Words(got[2].data));
        EXPECT_EQ(0u, VideoPendingNotifyCount());
        engine.Stop();
    });
}

// One codec ability record of 76 bytes.
Bytes Ability(u8 support, u8 isEncoder, u32 maxWidth, u32 channels, u8 profileByte)
{
    Bytes rec(76, 0);
    rec[0] = support;
    rec[1] = isEncoder;
    std::memcpy(&rec[8], &maxWidth, 4);
    std::memcpy(&rec[24], &channels, 4);
    for (u32 i = 40; i < 50; i++) {
        rec[i] = static_cast<u8>(profileByte + i - 40);
    }
    return rec;
}

TEST(McNotifyTest, CodecCapabilityUpdateMergesEncoderAndDecoderRecords)
{
    ExpectChildPasses([] {
        Engine engine;
        auto post = [&](const Bytes &records) {
            auto *buffer = static_cast<u8 *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, static_cast<u32>(records.size())));
            ASSERT_NE(nullptr, buffer);
            std::memcpy(buffer, records.data(), records.size());
            ASSERT_EQ(0u, engine.Post(VIDEO_CODEC_MAIN_CAPABILITY, reinterpret_cast<uintptr_t>(buffer),
                                      static_cast<u32>(records.size())));
            engine.Drain();
        };
        const NuviVideoEncodeCapability encBefore = g_encodeCapability;
        post(Bytes(75, 1));  // shorter than one record
        EXPECT_EQ(0, std::memcmp(&encBefore, &g_encodeCapability, sizeof(encBefore)));
        Bytes ten;
        for (u32 i = 0; i < 10; i++) {
            const Bytes rec = Ability(1, i < 8 ? 1 : 0, 1000 + i, 8, static_cast<u8>(10 * i));
            ten.insert(ten.end(), rec.begin(), rec.end());
        }
        post(ten);
        // Encoder types 0..4 land in entries 2, 0, 1, 4, 5; 5..7 have none.
        const u32 encEntries[] = { 2, 0, 1, 4, 5 };
        for (u32 t = 0; t < 5; t++) {
            const NuviVideoEncCodecCap &cap = g_encodeCapability.cap[encEntries[t]];
            EXPECT_EQ(1, cap.support) << t;
            EXPECT_EQ(1000 + t, cap.maxWidth) << t;
            EXPECT_EQ(50000000u, cap.maxBandWidth) << t;
            EXPECT_EQ(10 * t + 4, cap.profiles[0]) << t;  // the encoder's profile bytes start at 44
        }
        // Decoder types 0 and 1 land in entries 9 and 7.
        EXPECT_EQ(1008u, g_decodeCapability.cap[9].maxWidth);
        EXPECT_EQ(80u, g_decodeCapability.cap[9].profiles[0]);  // the decoder's start at 40
        EXPECT_EQ(1009u, g_decodeCapability.cap[7].maxWidth);
        EXPECT_EQ(12u, g_encodeCapability.maxChannel);  // 12 from the file, larger than 8
        EXPECT_EQ(28u, g_decodeCapability.maxChannel);
        // An encoder record that says it is none changes nothing; channel counts never shrink.
        post(Ability(1, 0, 5, 99, 0));
        EXPECT_EQ(1000u, g_encodeCapability.cap[2].maxWidth);
        post(Ability(1, 1, 5, 40, 0));
        EXPECT_EQ(40u, g_encodeCapability.maxChannel);
        post(Ability(1, 1, 6, 4, 0));
        EXPECT_EQ(40u, g_encodeCapability.maxChannel);
        EXPECT_EQ(6u, g_encodeCapability.cap[2].maxWidth);
        engine.Stop();
    });
}

}  // namespace
