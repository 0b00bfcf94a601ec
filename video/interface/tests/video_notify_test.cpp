// Start-up, callback registration and the notification path from the engine
// stand-in through task "VAPI" to the registered callback.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_video_notify.h"
#include "video_client_fixture.h"

using namespace video_client_test;

namespace {

struct Call {
    u32 kind;
    std::vector<u8> data;  // length bytes at the data pointer
    u32 length;
    u64 word;              // 8 bytes at the data pointer, for data that points into the head
};

// What the callback saw. Never destroyed: the receive thread lives as long
// as the process and may still run while statics go at exit.
struct Recorded {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;  // guarded by mutex
};
Recorded &Rec()
{
    static Recorded *recorded = new Recorded;
    return *recorded;
}

void Recorder(u32 kind, void *data, u32 length)
{
    Call call{kind, {}, length, 0};
    if (data != nullptr) {
        const auto *bytes = static_cast<const u8 *>(data);
        call.data.assign(bytes, bytes + length);
        if (length == 0 || length >= sizeof(u64)) {
            memcpy(&call.word, data, sizeof(u64));
        }
    }
    {
        std::lock_guard<std::mutex> lock(Rec().mutex);
        Rec().calls.push_back(std::move(call));
    }
    Rec().changed.notify_all();
}

void Drain(u32, void *, u32) {}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(Rec().mutex);
    return Rec().calls;
}

// Waits until a call of kind came; the calls so far.
bool WaitForKind(u32 kind, u32 timeoutMs = 5000)
{
    std::unique_lock<std::mutex> lock(Rec().mutex);
    return Rec().changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [kind] {
        for (const Call &c : Rec().calls) {
            if (c.kind == kind) {
                return true;
            }
        }
        return false;
    });
}

// A kind no test sends otherwise; it goes last and shows that everything
// before it was handled.
constexpr u32 kMarkerKind = NUVI_VIDEO_ON_DECODE_RECREATE_OK_NOTIFY;

class VideoNotifyTest : public VideoClientTest {
protected:
    void SetUp() override
    {
        VideoClientTest::SetUp();
        ASSERT_EQ(0u, NuviVideoInit());
        // Whatever an earlier test left queued goes now, then no callback.
        NuviVideoCallback drain{};
        drain.eventCallback = Drain;
        ASSERT_EQ(0u, NuviVideoSetCallback(&drain));
        ASSERT_EQ(0u, NuviVideoInit());
        std::lock_guard<std::mutex> lock(Rec().mutex);
        Rec().calls.clear();
    }

    static JVQV_S_MESSAGE Head(u64 p1 = 0, u32 p2 = 0)
    {
        JVQV_S_MESSAGE head{};
        head.ulParam1 = p1;
        head.ulParam2 = p2;
        return head;
    }

    u32 Notify(u32 kind, const std::vector<u8> &body, JVQV_S_MESSAGE head = Head())
    {
        return engine_.Notify(kind, head, body.empty() ? nullptr : body.data(), static_cast<u32>(body.size()));
    }

    // Sends the marker and waits until the callback got it.
    void Flush()
    {
        ASSERT_EQ(0u, Notify(kMarkerKind, {}, Head(0, 0xABCD)));
        ASSERT_TRUE(WaitForKind(kMarkerKind));
    }

    static void Register()
    {
        NuviVideoCallback callbacks{};
        callbacks.eventCallback = Recorder;
        ASSERT_EQ(0u, NuviVideoSetCallback(&callbacks));
    }

    // Waits until the resend list holds n entries.
    static bool WaitForQueued(size_t n)
    {
        for (int i = 0; i < 500; ++i) {
            std::vector<NuviVideoResendEntry> list;
            EXPECT_EQ(0u, NuviVideoGetMsgResendQ(&list));
            if (list.size() >= n) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits until the resend list holds an entry of kind with these bytes.
    static bool WaitForQueuedEntry(u32 kind, const std::vector<u8> &data)
    {
        for (int i = 0; i < 500; ++i) {
            std::vector<NuviVideoResendEntry> list;
            EXPECT_EQ(0u, NuviVideoGetMsgResendQ(&list));
            for (const NuviVideoResendEntry &entry : list) {
                if (entry.kind == kind && entry.data == data) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static std::vector<u8> Body(u32 len, u8 seed)
    {
        std::vector<u8> body(len);
        for (u32 i = 0; i < len; ++i) {
            body[i] = static_cast<u8>(seed + i);
        }
        return body;
    }
};

// The registration against the real engine is in video_client_engine_test.
TEST_F(VideoNotifyTest, InitReportsARefusedAnnouncement)
{
    nuvi::video::EngineAnswer refuse;
    refuse.status = 5;
    engine_.SetAnswer(NUVI_VIDEO_MSG_INIT, refuse);
    EXPECT_EQ(5u, NuviVideoInit());
}

// The data and length of the callback, per kind.
TEST_F(VideoNotifyTest, EachKindReachesTheCallbackAsItsTableSays)
{
    Register();
    const std::vector<u8> body12 = Body(12, 1);
    const std::vector<u8> body80 = Body(80, 2);
    const std::vector<u8> body140 = Body(140, 3);
    auto word = [](u64 v, u32 len) {
        std::vector<u8> out(len);
        memcpy(out.data(), &v, len);
        return out;
    };
    struct Case {
        u32 kind;
        JVQV_S_MESSAGE head;
        std::vector<u8> body;
        std::vector<u8> data;
        u32 length;
    } cases[] = {
        {0, Head(0x1111222233334444ull, 7), {}, [] {
             std::vector<u8> d(8);
             u32 action = 0x33334444u, result = 7;
             memcpy(d.data(), &action, 4);
             memcpy(d.data() + 4, &result, 4);
             return d;
         }(), 8},
        {1, Head(0x55, 0), {}, word(0x55, 4), 4},
        {2, Head(), body12, body12, 12},
        {4, Head(), body12, body12, 12},
        {5, Head(0x0102030405060708ull, 0x0A0B0C0D), Body(8, 9), word(0x0102030405060708ull, 8), 8},
        {6, Head(0x77, 0), {}, {}, 0},
        {100, Head(), body140, body140, 140},
        {102, Head(), body140, body140, 140},
        {104, Head(), body12, body12, 12},
        {105, Head(), body12, body12, 12},
        {106, Head(), body80, body80, 80},
        {107, Head(), body12, body12, 12},
        {108, Head(), body80, body80, 80},
        {16, Head(), body12, body12, 12},
        {200, Head(), {}, {}, 0},
        {208, Head(), body12, body12, 12},
        {NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY, Head(), body12, body12, 12},
        {NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY, Head(), word(1500, 4), word(1500, 4), 4},
        {NUVI_VIDEO_ON_ZIR_AUX_MAX_NALU_NOTIFY, Head(), word(1100, 4), word(1100, 4), 4},
        {NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY, Head(), Body(16, 4), Body(16, 4), 16},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0u, Notify(c.kind, c.body, c.head)) << c.kind;
    }
    Flush();
    std::vector<Call> calls = Calls();
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]) + 1, calls.size());
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        EXPECT_EQ(cases[i].kind, calls[i].kind) << i;
        EXPECT_EQ(cases[i].length, calls[i].length) << cases[i].kind;
        EXPECT_EQ(cases[i].data, calls[i].data) << cases[i].kind;
    }
    // The marker carries the decoder stream number of ulParam2.
    EXPECT_EQ(word(0xABCD, 4), calls.back().data);
}

TEST_F(VideoNotifyTest, IFrameRequestWithoutBodyPointsAtTheHeadsParameter)
{
    Register();
    ASSERT_EQ(0u, Notify(NUVI_VIDEO_ON_IFREAME_REQUEST, {}, Head(0x0102030405060708ull)));
    Flush();
    std::vector<Call> calls = Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(NUVI_VIDEO_ON_IFREAME_REQUEST, calls[0].kind);
    EXPECT_EQ(0u, calls[0].length);
    EXPECT_EQ(0x0102030405060708ull, calls[0].word);
}

// Notifications the handlers refuse never reach the callback.
TEST_F(VideoNotifyTest, MalformedOrUnknownNotificationsAreDropped)
{
    Register();
    const struct {
        u32 kind;
        u32 bodyLen;
    } cases[] = {
        {NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY, 79},
        {NUVI_VIDEO_ON_DISPLAY_FIRST_FRAME_NOTIFY, 81},
        {NUVI_VIDEO_ON_DISPLAY_DESTROY_LINK_NOTIFY, 0},
        {NUVI_VIDEO_ON_CAMERA_CTRL_RESULT_NOTIFY, 11},
        {NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY, 0},
        {NUVI_VIDEO_ON_ENCODE_STATUS_NOTIFY, 4},
        {NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, 0},
        {NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY, 0},
        {50, 12},
        {NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY, 0},
        {NUVI_VIDEO_ON_VIO_REQUEST_FAILED_NOTIFY, 13},
        {NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY, 0},
        {NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY, 3},
        {NUVI_VIDEO_ON_ZIR_AUX_BITRATE_NOTIFY, 8},
        {NUVI_VIDEO_ON_ZIR_AUX_MAX_NALU_NOTIFY, 5},
        {NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY, 12},
        {NUVI_VIDEO_ON_DATA_AUX_FORMAT_NOTIFY, 20},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(0u, Notify(c.kind, Body(c.bodyLen, 0))) << c.kind;
    }
    Flush();
    std::vector<Call> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(kMarkerKind, calls[0].kind);
}

TEST_F(VideoNotifyTest, EarlyPortNotificationIsDeliveredDuringSetCallback)
{
    const std::vector<u8> plug = Body(140, 5);
    ASSERT_EQ(0u, Notify(NUVI_VIDEO_ON_FRESH_FRAME_REQUEST, Body(12, 0)));  // dropped: no callback
    ASSERT_EQ(0u, Notify(NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, plug));
    ASSERT_TRUE(WaitForQueued(1));
    EXPECT_TRUE(Calls().empty());

    Register();
    std::vector<Call> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, calls[0].kind);
    EXPECT_EQ(plug, calls[0].data);
    std::vector<NuviVideoResendEntry> left;
    EXPECT_EQ(0u, NuviVideoGetMsgResendQ(&left));
    EXPECT_TRUE(left.empty());

    Flush();
    calls = Calls();
    ASSERT_EQ(2u, calls.size());  // the 104 never comes, the 102 came once
    EXPECT_EQ(kMarkerKind, calls[1].kind);
}

TEST_F(VideoNotifyTest, QueuedNotificationsComeInArrivalOrderOnce)
{
    const u32 kinds[] = {NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY, NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY,
                         NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(0u, Notify(kinds[i], Body(190, static_cast<u8>(i))));
    }
    ASSERT_TRUE(WaitForQueued(4));
    std::vector<NuviVideoResendEntry> list;
    ASSERT_EQ(0u, NuviVideoGetMsgResendQ(&list));
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(kinds[0], list[0].kind);
    EXPECT_EQ(Body(190, 0), list[0].data);

    Register();
    Register();  // a second registration finds the list empty
    std::vector<Call> calls = Calls();
    ASSERT_EQ(4u, calls.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(kinds[i], calls[i].kind);
        EXPECT_EQ(Body(190, static_cast<u8>(i)), calls[i].data);
    }
}

// An engine that keeps reporting before the callback exists: the list holds
// the latest notification of each kind and port, in the order those latest
// ones came, and each is delivered once.
TEST_F(VideoNotifyTest, EarlyNotificationsKeepTheLatestOfEachKindAndPort)
{
    const u32 kinds[] = {NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, NUVI_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY,
                         NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, NUVI_VIDEO_ON_VI_PORT_PIXEL_INFO_NOTIFY};
    const u32 ports[] = {0, 1, 90, 91};
    struct Key {
        u32 kind;
        u32 port;
    };
    std::vector<Key> keys;
    for (u32 kind : kinds) {
        for (u32 port : ports) {
            keys.push_back({kind, port});
        }
    }
    // Port at 0, round at 4.
    auto body = [](u32 port, u32 round) {
        std::vector<u8> b(190, 0xEE);
        memcpy(b.data(), &port, sizeof(port));
        memcpy(b.data() + 4, &round, sizeof(round));
        return b;
    };
    constexpr u32 kRounds = 64;
    for (u32 round = 0; round < kRounds; ++round) {
        // The last round comes in the other order.
        std::vector<Key> order = keys;
        if (round == kRounds - 1) {
            order.assign(keys.rbegin(), keys.rend());
        }
        for (const Key &k : order) {
            ASSERT_EQ(0u, Notify(k.kind, body(k.port, round))) << round;
        }
        // The round's last one queued: the receive task took the round.
        ASSERT_TRUE(WaitForQueuedEntry(order.back().kind, body(order.back().port, round))) << round;
    }
    std::vector<NuviVideoResendEntry> list;
    ASSERT_EQ(0u, NuviVideoGetMsgResendQ(&list));
    EXPECT_EQ(keys.size(), list.size());
    EXPECT_TRUE(Calls().empty());

    Register();
    Flush();
    std::vector<Call> calls = Calls();
    ASSERT_EQ(keys.size() + 1, calls.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const Key &k = keys[keys.size() - 1 - i];
        EXPECT_EQ(k.kind, calls[i].kind) << i;
        EXPECT_EQ(body(k.port, kRounds - 1), calls[i].data) << k.kind << " port " << k.port;
    }
    EXPECT_EQ(kMarkerKind, calls.back().kind);
}

// Notifications racing with the registration: each comes once, in order.
TEST_F(VideoNotifyTest, RegistrationRacingWithNotificationsLosesNone)
{
    constexpr u32 kCount = 200;
    std::thread sender([this] {
        for (u32 i = 0; i < kCount; ++i) {
            std::vector<u8> body(140, 0);
            memcpy(body.data(), &i, sizeof(i));
            EXPECT_EQ(0u, Notify(NUVI_VIDEO_ON_VI_PORT_PLUG_STATE_NOTIFY, body));
        }
    });
    WaitForQueued(kCount / 4);
    Register();
    sender.join();
    Flush();
    std::vector<Call> calls = Calls();
    ASSERT_EQ(kCount + 1, calls.size());
    for (u32 i = 0; i < kCount; ++i) {
        u32 n = 0;
        ASSERT_EQ(140u, calls[i].data.size());
        memcpy(&n, calls[i].data.data(), sizeof(n));
        EXPECT_EQ(i, n);
    }
}

// The set reaching the engine's switch is in video_client_engine_test.
TEST_F(VideoNotifyTest, BufferCallbacksKeepTheEventCallback)
{
    Register();
    NuviVideoCallback buffers{};
    buffers.readRtpBuffers = reinterpret_cast<void *>(0x1000);
    EXPECT_EQ(0u, NuviVideoSetCallback(&buffers));
    EXPECT_EQ(1u, engine_.RequestsOf(NUVI_VIDEO_MSG_SET_CALLBACK)[0].kind);
    EXPECT_EQ(&Recorder, NuviVideoGetCallbackPtr());

    nuvi::video::EngineAnswer refuse;
    refuse.status = 4;
    engine_.SetAnswer(NUVI_VIDEO_MSG_SET_CALLBACK, refuse);
    EXPECT_EQ(4u, NuviVideoSetCallback(&buffers));
    EXPECT_EQ(1u, NuviVideoSetCallback(nullptr));
}

TEST_F(VideoNotifyTest, ExitClearsTheCallbackAndQueuesAgain)
{
    Register();
    EXPECT_EQ(0u, NuviVideoExit());
    ASSERT_TRUE(engine_.WaitForRequests(NUVI_VIDEO_MSG_EXIT, 1, 5000));
    EXPECT_EQ(0u, engine_.RequestsOf(NUVI_VIDEO_MSG_EXIT)[0].kind);
    EXPECT_EQ(nullptr, NuviVideoGetCallbackPtr());
    ASSERT_EQ(0u, Notify(NUVI_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, Body(90, 1)));
    ASSERT_TRUE(WaitForQueued(1));
    EXPECT_TRUE(Calls().empty());
}

// The handler of "VAPI" called directly with blocks the OS layer would not pass.
TEST_F(VideoNotifyTest, HandlerTakesOddBlocks)
{
    Register();
    alignas(8) u8 payload[NUVI_VIDEO_MSG_HEAD_LEN + 12] = {};
    TagMsgBlock block;
    memset(&block, 0, sizeof(block));
    block.msgId = NUVI_VIDEO_ON_VI_PORT_EVENT_NOTIFY;
    memset(block.sendTaskName, 'T', sizeof(block.sendTaskName));  // no terminator
    strcpy(block.recvTaskName, "VAPI");
    block.data = payload;
    block.dataLen = sizeof(payload);
    EXPECT_EQ(0u, NuviProcDealToNorthInterfaceMsg(&block));
    std::vector<Call> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(12u, calls[0].length);

    block.dataLen = NUVI_VIDEO_MSG_HEAD_LEN - 1;
    EXPECT_EQ(1u, NuviProcDealToNorthInterfaceMsg(&block));
    block.data = nullptr;
    EXPECT_EQ(1u, NuviProcDealToNorthInterfaceMsg(&block));
    EXPECT_EQ(1u, NuviProcDealToNorthInterfaceMsg(nullptr));
    EXPECT_EQ(1u, Calls().size());
}

TEST(VideoNotifyTask, SchedMaskAndTaskRegistration)
{
    EXPECT_EQ(0u, SysCtrlTaskSetSchedMask(pthread_self(), NUVI_VIDEO_SCHED_MASK_ALL));
    EXPECT_EQ(1u, SysCtrlTaskSetSchedMask(pthread_self(), 0));  // an empty set is refused
    EXPECT_EQ(1u, NuviVideoRegOneMsgTask(nullptr));
    char name[16];
    EXPECT_EQ(1u, GetSelfProcName(name));
}

}  // namespace
