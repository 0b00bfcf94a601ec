// UVC streams through the video client against the real main control, with
// a recording task in the VIO task's place: the slots main control hands
// out, the checks of the stream parameters, the reply codes and the events
// the VIO task gets for each operation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_video.h"
#include "nuvi_video_cursor.h"
#include "os_msg.h"
#include "video_client_engine_boot.h"

namespace {

using clientengine::VioEvent;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

constexpr u32 kSetUvcInit = 0x4016;
constexpr u32 kOpenUvc = 0x4017;
constexpr u32 kSetUvcParam = 0x4018;
constexpr u32 kSetUvcParamEx = 0x4019;
constexpr u32 kStartUvc = 0x401a;
constexpr u32 kStopUvc = 0x401b;
constexpr u32 kCloseUvc = 0x401c;
constexpr u32 kUvcIFrame = 0x401d;
constexpr u32 kFormat1280x720 = 31;

void Boot(TempDir &tmp)
{
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(tmp, NUVI_VIDEO_DEFAULT_PROC_NAME, nullptr, &error)) << error;
    ASSERT_TRUE(clientengine::Boot(tmp.path(), true));
    ASSERT_EQ(0u, NuviVideoInit());
    ASSERT_TRUE(clientengine::WaitVioEvents(1));  // the slot table's init
}

// Events VIO has after Boot and OpenFirst: the init and the open.
constexpr size_t kOpenedEvents = 2;

// Opens stream 0 and waits until VIO has its event.
void OpenFirst()
{
    u32 n = 99;
    ASSERT_EQ(0u, NuviVideoUvcOpen(&n));
    ASSERT_EQ(0u, n);
    ASSERT_TRUE(clientengine::WaitVioEvents(kOpenedEvents));
}

// The events after the first `from`, as {id, param1} (param1 of record events: 0).
std::vector<std::pair<u32, u64>> EventsFrom(size_t from)
{
    std::vector<std::pair<u32, u64>> out;
    const std::vector<VioEvent> all = clientengine::VioEvents();
    for (size_t i = from; i < all.size(); i++) {
        const bool record = all[i].id == kSetUvcParam || all[i].id == kSetUvcParamEx;
        out.emplace_back(all[i].id, record ? 0 : all[i].param1);
    }
    return out;
}

// A 1280x720 H.264 stream that passes every check.
NuviVideoUvcParam H264Param()
{
    NuviVideoUvcParam p{};
    p.uvcPortType = 1;
    p.uvcMediaType = 3;
    p.inEngNo = 10;
    p.framerate = 30;
    p.width = 1280;
    p.height = 720;
    p.bitrate = 4000;
    p.minPQP = 20;
    p.maxPQP = 40;
    const u32 proto[4] = { 1, 100, 12, 0 };  // rtpType, profile, level, sliceMode
    std::memcpy(p.reserved + 2, proto, sizeof(proto));
    return p;
}

void SetProto(NuviVideoUvcParam &p, std::vector<u32> words)
{
    words.resize(4, 0);
    std::memcpy(p.reserved + 2, words.data(), 4 * sizeof(u32));
}

// A raw request to VCTL as the client sends it: the reply code (sub-message id).
u32 RawSync(u16 id, u64 param1, const void *data, u32 len)
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = id;
    head.ulParam1 = param1;
    return NuviVideoSendSyncMsgWithoutResponse(&head, data, len);
}

// An open sent as the client sends it, with the whole reply: code, ulParam1 and data.
struct OpenReply {
    bool ok = false;
    u32 code = 0;
    u64 param1 = 0;
    std::vector<u8> data;
};
OpenReply RawOpen()
{
    JVQV_S_MESSAGE head{};
    head.usMsgID = NUVI_VIDEO_MSG_OPEN_UVC_PORT;
    TagMsgBlock block{};
    block.kind = OS_MSG_KIND_SYN_REQ;
    block.msgId = head.usMsgID;
    std::strncpy(block.sendTaskName, "TEST", sizeof(block.sendTaskName) - 1);
    (void)OsMsgGetProcName(block.recvProcName, sizeof(block.recvProcName));
    std::strncpy(block.recvTaskName, "VCTL", sizeof(block.recvTaskName) - 1);
    block.data = &head;
    block.dataLen = sizeof(head);
    TagMsgBlock *response = nullptr;
    OpenReply r;
    if (OsMsgSynSend(&block, &response, 5000) == 0 && response != nullptr && response->data != nullptr &&
        response->dataLen >= sizeof(head)) {
        JVQV_S_MESSAGE reply{};
        std::memcpy(&reply, response->data, sizeof(reply));
        const u8 *p = static_cast<const u8 *>(response->data);
        r = OpenReply{ true, reply.usSubMsgID, reply.ulParam1,
                       std::vector<u8>(p + sizeof(reply), p + response->dataLen) };
    }
    if (response != nullptr) {
        (void)OsMsgSynRespFree(response);
    }
    return r;
}

TEST(VideoClientUvcTest, OpensTakeTheLowestFreeSlotUntilAllEightAreUsed)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        EXPECT_EQ(kSetUvcInit, clientengine::VioEvents()[0].id);  // told once, at start
        const size_t start = 1;
        for (u32 i = 0; i < 8; i++) {
            u32 n = 99;
            ASSERT_EQ(0u, NuviVideoUvcOpen(&n)) << i;
            EXPECT_EQ(i, n);
        }
        // The ninth: code 1, stream number 8 in the reply's parameter and data.
        u32 n = 99;
        EXPECT_EQ(1u, NuviVideoUvcOpen(&n));
        EXPECT_EQ(99u, n);
        const OpenReply ninth = RawOpen();
        ASSERT_TRUE(ninth.ok);
        EXPECT_EQ(1u, ninth.code);
        EXPECT_EQ(8u, ninth.param1);
        EXPECT_EQ((std::vector<u8>{ 8, 0, 0, 0 }), ninth.data);
        // After closing 3 the next open gets 3 again.
        EXPECT_EQ(0u, NuviVideoUvcClose(3));
        ASSERT_EQ(0u, NuviVideoUvcOpen(&n));
        EXPECT_EQ(3u, n);
        ASSERT_TRUE(clientengine::WaitVioEvents(start + 10));
        std::vector<std::pair<u32, u64>> want;
        for (u32 i = 0; i < 8; i++) {
            want.emplace_back(kOpenUvc, i);
        }
        want.emplace_back(kCloseUvc, 3);
        want.emplace_back(kOpenUvc, 3);
        EXPECT_EQ(want, EventsFrom(start));
        clientengine::Stop();
    });
}

TEST(VideoClientUvcTest, StreamOperationsReachVioOnlyForAnOpenSlot)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        OpenFirst();
        const size_t start = kOpenedEvents;
        struct Case {
            const char *what;
            u32 (*op)(u32);
            u32 stream;
            u32 code;
            u32 event;  // 0: nothing reaches VIO
        };
        const std::vector<Case> cases = {
            { "start 0", NuviVideoUvcStartStream, 0, 0, kStartUvc },
            { "key frame 0", NuviVideoUvcForceKeyFrame, 0, 0, kUvcIFrame },
            { "stop 0", NuviVideoUvcStopStream, 0, 0, kStopUvc },
            { "start of a closed slot", NuviVideoUvcStartStream, 5, 1, 0 },
            { "stop of a closed slot succeeds", NuviVideoUvcStopStream, 5, 0, 0 },
            { "key frame of a closed slot", NuviVideoUvcForceKeyFrame, 5, 1, 0 },
            { "close of a closed slot succeeds", NuviVideoUvcClose, 5, 0, 0 },
            { "start 8", NuviVideoUvcStartStream, 8, 11, 0 },
            { "stop 8", NuviVideoUvcStopStream, 8, 11, 0 },
            { "close 8", NuviVideoUvcClose, 8, 11, 0 },
            { "close 0", NuviVideoUvcClose, 0, 0, kCloseUvc },
            { "start after the close", NuviVideoUvcStartStream, 0, 1, 0 },
        };
        std::vector<std::pair<u32, u64>> want;
        for (const Case &c : cases) {
            EXPECT_EQ(c.code, c.op(c.stream)) << c.what;
            if (c.event != 0) {
                want.emplace_back(c.event, c.stream);
            }
        }
        // The client refuses a key frame for stream 8 itself; main control answers 1.
        EXPECT_EQ(11u, NuviVideoUvcForceKeyFrame(8));
        EXPECT_EQ(1u, RawSync(NUVI_VIDEO_MSG_UVC_REQ_I_FRAME, 8, nullptr, 0));
        ASSERT_TRUE(clientengine::WaitVioEvents(start + want.size()));
        EXPECT_EQ(want, EventsFrom(start));
        clientengine::Stop();
    });
}

TEST(VideoClientUvcTest, ParametersAreCheckedBeforeTheyReachVio)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        OpenFirst();
        const u32 n = 0;
        const size_t start = kOpenedEvents;
        struct Case {
            const char *what;
            void (*change)(NuviVideoUvcParam &);
            u32 code;
        };
        const std::vector<Case> cases = {
            { "H.264 1280x720", [](NuviVideoUvcParam &) {}, 0 },
            { "media type 2", [](NuviVideoUvcParam &p) { p.uvcMediaType = 2; }, 1 },
            { "port type 3", [](NuviVideoUvcParam &p) { p.uvcPortType = 3; }, 1 },
            { "input engine 92", [](NuviVideoUvcParam &p) { p.inEngNo = 92; }, 1 },
            { "frame rate 0", [](NuviVideoUvcParam &p) { p.framerate = 0; }, 1 },
            { "bit rate 50001", [](NuviVideoUvcParam &p) { p.bitrate = 50001; }, 1 },
            { "width 7681", [](NuviVideoUvcParam &p) { p.width = 7681; }, 1 },
            { "height 89", [](NuviVideoUvcParam &p) { p.height = 89; }, 1 },
            { "minPQP 30 over maxPQP 20", [](NuviVideoUvcParam &p) { p.minPQP = 30; p.maxPQP = 20; }, 1 },
            { "maxPQP 52", [](NuviVideoUvcParam &p) { p.maxPQP = 52; }, 1 },
            { "minPQP 60 with maxPQP 0", [](NuviVideoUvcParam &p) { p.minPQP = 60; p.maxPQP = 0; }, 0 },
            { "H.264 main profile, level 15", [](NuviVideoUvcParam &p) { SetProto(p, { 1, 77, 15, 0 }); }, 0 },
            { "H.264 level 16", [](NuviVideoUvcParam &p) { SetProto(p, { 1, 100, 16, 0 }); }, 1 },
            { "H.264 slice mode 3", [](NuviVideoUvcParam &p) { SetProto(p, { 1, 100, 12, 3 }); }, 1 },
            { "H.265 rtp type 2",
              [](NuviVideoUvcParam &p) { p.uvcMediaType = 4; SetProto(p, { 2, 1, 26, 0 }); }, 1 },
            { "H.265 profile 3, level 26",
              [](NuviVideoUvcParam &p) { p.uvcMediaType = 4; SetProto(p, { 1, 3, 26, 2 }); }, 0 },
            { "YUV format 9", [](NuviVideoUvcParam &p) { p.uvcMediaType = 0; SetProto(p, { 9 }); }, 0 },
            { "YUV format 0", [](NuviVideoUvcParam &p) { p.uvcMediaType = 0; SetProto(p, { 0 }); }, 1 },
            { "MJPEG quality 101", [](NuviVideoUvcParam &p) { p.uvcMediaType = 1; SetProto(p, { 101 }); }, 1 },
            { "MJPEG ignores the QP",
              [](NuviVideoUvcParam &p) { p.uvcMediaType = 1; SetProto(p, { 50 }); p.minPQP = 60; }, 0 },
            { "a size VIO has no format for", [](NuviVideoUvcParam &p) { p.width = 1281; }, 1 },
        };
        size_t passed = 0;
        for (const Case &c : cases) {
            NuviVideoUvcParam p = H264Param();
            c.change(p);
            EXPECT_EQ(c.code, NuviVideoUvcSetStmParam(n, &p)) << c.what;
            passed += c.code == 0 ? 1 : 0;
            ASSERT_TRUE(clientengine::WaitVioEvents(start + passed)) << c.what;
        }
        // The record reaches VIO whole, with its stream number and format.
        const std::vector<VioEvent> got = clientengine::VioEvents();
        ASSERT_EQ(start + passed, got.size());
        const NuviVideoUvcParam p = H264Param();
        EXPECT_EQ(kSetUvcParam, got[start].id);
        EXPECT_EQ(0u, got[start].uvcStmNo);
        EXPECT_EQ(kFormat1280x720, got[start].resolFormat);
        const u8 *bytes = reinterpret_cast<const u8 *>(&p);
        EXPECT_EQ(std::vector<u8>(bytes, bytes + sizeof(p)), got[start].north);

        // Records of any other length are refused before their stream number or contents.
        std::vector<u8> raw(bytes, bytes + sizeof(p));
        raw.push_back(0);
        for (u32 len : { 63u, 65u }) {
            EXPECT_EQ(1u, RawSync(NUVI_VIDEO_MSG_SET_UVC_PARAM, 9, raw.data(), len)) << len;
        }
        EXPECT_EQ(11u, RawSync(NUVI_VIDEO_MSG_SET_UVC_PARAM, 8, raw.data(), 64));
        EXPECT_EQ(1u, NuviVideoUvcSetStmParam(4, &p));  // a slot that is not open
        EXPECT_EQ(start + passed, clientengine::VioEvents().size());
        clientengine::Stop();
    });
}

TEST(VideoClientUvcTest, ExtendedParametersRefuseARateControlModeAboveFour)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        OpenFirst();
        const u32 n = 0;
        const size_t start = kOpenedEvents;
        NuviVideoEncParamEx ex{};
        ex.lineBdw = 4000;
        ex.rcMode = 5;
        EXPECT_EQ(1u, NuviVideoUvcSetStmParamEx(n, &ex));
        ex.rcMode = 4;
        EXPECT_EQ(0u, NuviVideoUvcSetStmParamEx(n, &ex));
        EXPECT_EQ(1u, RawSync(NUVI_VIDEO_MSG_SET_UVC_PARAM_EX, n, &ex, 23));
        EXPECT_EQ(11u, RawSync(NUVI_VIDEO_MSG_SET_UVC_PARAM_EX, 8, &ex, sizeof(ex)));
        ASSERT_TRUE(clientengine::WaitVioEvents(start + 1));
        const std::vector<VioEvent> got = clientengine::VioEvents();
        ASSERT_EQ(start + 1, got.size());
        EXPECT_EQ(kSetUvcParamEx, got[start].id);
        EXPECT_EQ(n, got[start].uvcStmNo);
        const u8 *bytes = reinterpret_cast<const u8 *>(&ex);
        EXPECT_EQ(std::vector<u8>(bytes, bytes + sizeof(ex)), got[start].northEx);
        clientengine::Stop();
    });
}

TEST(VideoClientUvcTest, TheEngineResetStopsAndClosesEveryOpenStream)
{
    ExpectChildPasses([] {
        TempDir tmp;
        Boot(tmp);
        OpenFirst();
        u32 n = 99;
        ASSERT_EQ(0u, NuviVideoUvcOpen(&n));
        ASSERT_EQ(0u, NuviVideoUvcStartStream(1));
        const size_t start = kOpenedEvents + 2;  // and the second open and the start
        ASSERT_TRUE(clientengine::WaitVioEvents(start));
        ASSERT_EQ(0u, NuviVideoInit());  // a second Init resets the engine first
        ASSERT_TRUE(clientengine::WaitVioEvents(start + 4));
        const std::vector<std::pair<u32, u64>> want = {
            { kStopUvc, 0 }, { kCloseUvc, 0 }, { kStopUvc, 1 }, { kCloseUvc, 1 } };
        EXPECT_EQ(want, EventsFrom(start));
        ASSERT_EQ(0u, NuviVideoUvcOpen(&n));
        EXPECT_EQ(0u, n);  // every slot is free again
        clientengine::Stop();
    });
}

}  // namespace
