// Capability, pan-tilt-zoom, overlay, snapshot and image operations against
// the engine stand-in: what each one sends, what it copies back, what it
// refuses before sending, and which picture paths reach the engine.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_testing.h"
#include "nuvi_video_caps.h"
#include "nuvi_video_notify.h"
#include "om_cust_util.h"
#include "video_client_fixture.h"

using namespace video_client_test;

namespace {

class VideoCapsOpsTest : public VideoClientTest {};

TEST(VideoServiceName, EmptyBeforeTheClientStarts)
{
    // Before start-up the name is an empty string and not a null pointer.
    ASSERT_NE(nullptr, NuviVideoGetServiceName());
    EXPECT_STREQ("", NuviVideoGetServiceName());
}

// Table test of the request format. It also pins how arguments map to head fields, which does not
// always follow their order: NuviVideoGetSnapshot(&snapshot, 2, 0x55) must send 0x55 as param1 and
// 2 as param2, and NuviVideoCreateOverlayChannel(7, 4, ...) must send 4 as sub and 7 as param1.
TEST_F(VideoCapsOpsTest, EachOperationSendsItsMessage)
{
    // The output records stay uninitialised because this test looks only at the request;
    // ReadsCopyOnlyAWholeReply covers what is copied back.
    NuviVideoCapability capability;
    // Byte i holds seed + i * 7, so seed 3 gives 3, 10, 17 and so on. Neighbouring bytes differ,
    // and a shifted or shortened copy fails the byte comparison, which an all-zero record could
    // hide.
    NuviVideoEptzCtrlParam eptz = Patterned<NuviVideoEptzCtrlParam>(3);
    NuviVideoEptzCtrlParam eptzOut;
    NuviVideoPtzfCtrlParam ptzf = Patterned<NuviVideoPtzfCtrlParam>(4);
    NuviVideoPtzfCtrlParam ptzfOut;
    // A lambda without captures converts to a plain function pointer, so the record can be
    // compared byte by byte like the others. The test itself never calls it.
    NuviVideoVioCallbackParam vio = {1, 0, [](u32, u64) -> u32 { return 0; }};
    NuviVideoSnapshotParam snapshot = Patterned<NuviVideoSnapshotParam>(5);
    // Zeroed first, because the whole record is compared and not just the two names; strcpy fills
    // no more than the text and its terminator.
    NuviVideoWallPaperParam wallpaper = {};
    strcpy(wallpaper.leftFileName, "left.yuv");
    strcpy(wallpaper.rightFileName, "right.yuv");
    NuviVideoOverlayHeader overlay = {};
    overlay.valid = 1;
    overlay.overlayType = 0;
    strcpy(overlay.body.text.text, "Site A");
    overlay.body.text.textWords[0] = 2;
    overlay.body.text.textWords[1] = 0xFFFFFFFFu;
    overlay.body.text.textWords[2] = 0xFF404040u;
    overlay.body.text.textWords[3] = 100;
    overlay.body.text.displayFlag = 1;
    bool flag = false;
    u32 handle = 0;
    // The data expected from NuviVideoSetStreamLoop(1, 2, 1, &handle): its three number arguments
    // followed by a zero, four u32 values or 16 bytes in memory order.
    const u32 loop[4] = {1, 2, 1, 0};
    const Bytes loopBytes(reinterpret_cast<const u8 *>(loop), reinterpret_cast<const u8 *>(loop) + 16);

    // The initialisers of sent follow the order msgId, kind, sub, param1, param2, data. The
    // BytesOf copies are taken while the table is built, before any call runs. Engine numbers
    // wider than 16 bits are cut: 0x10005 must arrive as sub 5 and 0x10003 as sub 3. 91 is the
    // highest port the two setters are shown to accept; RefusedArgumentsSendNothing covers 92.
    struct Case {
        const char *name;
        std::function<u32()> call;
        Sent sent;
    } cases[] = {
        {"GetCapability", [&] { return NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_5, &capability); },
         {NUVI_VIDEO_MSG_GET_CAPABILITY, 1, 0, 0, 5, {}}},
        {"SetViPortEptzParam 91", [&] { return NuviVideoSetViPortEptzParam(91, &eptz); },
         {NUVI_VIDEO_MSG_SET_VI_CUTOUT_PARAM, 1, 91, 0, 0, BytesOf(eptz)}},
        {"SetViPortPtzfParam 91", [&] { return NuviVideoSetViPortPtzfParam(91, &ptzf); },
         {NUVI_VIDEO_MSG_SET_VI_PTZF_PARAM, 1, 91, 0, 0, BytesOf(ptzf)}},
        // The reads send any engine number; only its low 16 bits travel.
        {"GetViPortEptzParam 200", [&] { return NuviVideoGetViPortEptzParam(200, &eptzOut); },
         {NUVI_VIDEO_MSG_GET_VI_CUTOUT_PARAM, 1, 200, 0, 0, {}}},
        {"GetViPortPtzfParam 0x10005", [&] { return NuviVideoGetViPortPtzfParam(0x10005, &ptzfOut); },
         {NUVI_VIDEO_MSG_GET_VI_PTZF_PARAM, 1, 5, 0, 0, {}}},
        {"ExecutViPortTrackingParam", [] { return NuviVideoExecutViPortTrackingParam(7); },
         {NUVI_VIDEO_MSG_EXECUT_VI_TRACKING_PARAM, 1, 7, 0, 0, {}}},
        {"GetViPortPtStatus", [&] { return NuviVideoGetViPortPtStatus(7, &flag); },
         {NUVI_VIDEO_MSG_GET_VI_PT_STATUS, 1, 7, 0, 0, {}}},
        {"GetViPortAFStatus", [&] { return NuviVideoGetViPortAFStatus(7, &flag); },
         {NUVI_VIDEO_MSG_GET_VI_AF_STATUS, 1, 7, 0, 0, {}}},
        {"SetViFaceQueHandle", [] { return NuviVideoSetViFaceQueHandle(7, 99); },
         {NUVI_VIDEO_MSG_SET_CAMERA_QUEUE_ID, 0, 7, 99, 0, {}}},
        {"SetVioCallback", [&] { return NuviVideoSetVioCallback(3, &vio); },
         {NUVI_VIDEO_MSG_SET_VIO_CALLBACK, 1, 0, 3, 0, BytesOf(vio)}},
        {"GetSnapshot", [&] { return NuviVideoGetSnapshot(&snapshot, 2, 0x55); },
         {NUVI_VIDEO_MSG_GET_SNAPSHOT, 1, 0, 0x55, 2, BytesOf(snapshot)}},
        {"SetAnnotationStatus", [] { return NuviVideoSetAnnotationStatus(4, 2, true); },
         {NUVI_VIDEO_MSG_SET_ANNOTATION_STATUS, 1, 4, 2, 1, {}}},
        {"SetDynamicWallpapersStm", [&] { return NuviVideoSetDynamicWallpapersStm(&wallpaper); },
         {NUVI_VIDEO_MSG_SET_WALLPAPER_INFO, 1, 0, 0, 0, BytesOf(wallpaper)}},
        {"SetStreamLoop", [&] { return NuviVideoSetStreamLoop(1, 2, 1, &handle); },
         {NUVI_VIDEO_MSG_SET_LOOP_MODE, 1, 0, 0, 0, loopBytes}},
        {"SetStreamLoopEnable on", [] { return NuviVideoSetStreamLoopEnable(0x10003, true); },
         {NUVI_VIDEO_MSG_SET_LOOP_START, 1, 3, 1, 0, {}}},
        {"SetStreamLoopEnable off", [] { return NuviVideoSetStreamLoopEnable(3, false); },
         {NUVI_VIDEO_MSG_SET_LOOP_START, 1, 3, 0, 0, {}}},
        {"CreateOverlayChannel", [&] { return NuviVideoCreateOverlayChannel(7, 4, &handle); },
         {NUVI_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM, 1, 4, 7, 0, {}}},
        {"GetOverlayQueHandle", [&] { return NuviVideoGetOverlayQueHandle(9, &handle); },
         {NUVI_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE, 1, 0, 9, 0, {}}},
        {"SetOverlayParam", [&] { return NuviVideoSetOverlayParam(9, &overlay); },
         {NUVI_VIDEO_MSG_SET_OVERLAY_PARAM, 1, 0, 9, 0, BytesOf(overlay)}},
        {"DestroyOverlayChannel", [] { return NuviVideoDestroyOverlayChannel(9); },
         {NUVI_VIDEO_MSG_DESTROY_OVERLAY_PARAM, 1, 0, 9, 0, {}}},
        {"EnableOverlay on", [] { return NuviVideoEnableOverlay(9, true); },
         {NUVI_VIDEO_MSG_ENABLE_OVERLAY_PARAM, 1, 0, 9, 1, {}}},
        {"EnableOverlay off", [] { return NuviVideoEnableOverlay(9, false); },
         {NUVI_VIDEO_MSG_ENABLE_OVERLAY_PARAM, 1, 0, 9, 0, {}}},
    };
    for (const Case &c : cases) {
        // SentOnly demands exactly one recorded request, so those of the previous row must be gone
        // before the next call.
        engine_.Reset();
        EXPECT_EQ(0u, c.call()) << c.name;
        EXPECT_TRUE(SentOnly(c.sent)) << c.name;
    }
}

// Runs six reads against five answers each: whole, one byte short, one byte over, and two failing
// statuses. For GetCapability, 8 bytes are copied, while 7 or 9 bytes return 1 and leave the
// buffer at 0xAA.
TEST_F(VideoCapsOpsTest, ReadsCopyOnlyAWholeReply)
{
    // The sizes are written as numbers, not sizeof, so a record whose size changes makes its row
    // fail. Each size is also the length of the buffer handed to the call, so a blind copy of the
    // longer reply would run past its end.
    const std::vector<ReadCase> cases = {
        {"GetCapability", NUVI_VIDEO_MSG_GET_CAPABILITY, 8,
         [](void *b) { return NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_0, static_cast<NuviVideoCapability *>(b)); }},
        {"GetViPortEptzParam", NUVI_VIDEO_MSG_GET_VI_CUTOUT_PARAM, 788,
         [](void *b) { return NuviVideoGetViPortEptzParam(1, static_cast<NuviVideoEptzCtrlParam *>(b)); }},
        {"GetViPortPtzfParam", NUVI_VIDEO_MSG_GET_VI_PTZF_PARAM, 328,
         [](void *b) { return NuviVideoGetViPortPtzfParam(1, static_cast<NuviVideoPtzfCtrlParam *>(b)); }},
        {"SetStreamLoop", NUVI_VIDEO_MSG_SET_LOOP_MODE, 4,
         [](void *b) { return NuviVideoSetStreamLoop(1, 2, 0, static_cast<u32 *>(b)); }},
        {"CreateOverlayChannel", NUVI_VIDEO_MSG_CREATE_OVERLAY_CHANNEL_PARAM, 4,
         [](void *b) { return NuviVideoCreateOverlayChannel(1, 0, static_cast<u32 *>(b)); }},
        {"GetOverlayQueHandle", NUVI_VIDEO_MSG_GET_OVERLAY_QUE_HANDLE, 4,
         [](void *b) { return NuviVideoGetOverlayQueHandle(1, static_cast<u32 *>(b)); }},
    };
    // Engine statuses come back unchanged. Status 3 is the telling one, since a reply of the wrong
    // length already gives 1.
    ExpectWholeRepliesOnly(cases, {{3, 3}, {1, 1}});
}

// The one-byte status reads store into the caller's bool only on success.
TEST_F(VideoCapsOpsTest, StatusFlagsChangeOnlyOnSuccess)
{
    using Read = u32 (*)(u32, bool *);
    // Both reads share one signature, so a function pointer is enough and every case runs against
    // each of them.
    struct Op {
        const char *name;
        u16 msgId;
        Read read;
    } ops[] = {
        {"PtStatus", NUVI_VIDEO_MSG_GET_VI_PT_STATUS, NuviVideoGetViPortPtStatus},
        {"AFStatus", NUVI_VIDEO_MSG_GET_VI_AF_STATUS, NuviVideoGetViPortAFStatus},
    };
    // The start value is chosen so that a wrong result shows. On success it is the opposite of the
    // answer, so a missing store fails. In the two-byte row it is false while the reply holds
    // ones, so a store despite the wrong length would turn it true.
    struct Case {
        const char *what;
        EngineAnswer answer;
        bool before;
        u32 expected;
        bool after;
    } cases[] = {
        {"answer 1", Reply(0, {1}), false, 0, true},
        {"answer 0", Reply(0, {0}), true, 0, false},
        {"input not ready", Reply(7), true, 7, true},
        {"port type refuses the read", Reply(2), false, 2, false},
        {"two bytes", Reply(0, {1, 1}), false, 1, false},
    };
    for (const Op &op : ops) {
        for (const Case &c : cases) {
            engine_.SetAnswer(op.msgId, c.answer);
            bool value = c.before;
            EXPECT_EQ(c.expected, op.read(3, &value)) << op.name << ", " << c.what;
            EXPECT_EQ(c.after, value) << op.name << ", " << c.what;
        }
    }
}

TEST_F(VideoCapsOpsTest, RefusedArgumentsSendNothing)
{
    // Zeroed but valid records: in the rows for port 92 that pass them, the port number is the
    // only reason left to refuse.
    NuviVideoEptzCtrlParam eptz = {};
    NuviVideoPtzfCtrlParam ptzf = {};
    NuviVideoImageRequirement requirement = {};
    // The expected codes differ between functions, even for the same mistake: a null record gives
    // 1 from GetViPortEptzParam but 2 from GetViPortPtzfParam. Port 92 with a null record gives 3,
    // so the port is checked before the pointer.
    struct Case {
        const char *name;
        std::function<u32()> call;
        u32 expected;
    } cases[] = {
        {"SetViPortEptzParam 92", [&] { return NuviVideoSetViPortEptzParam(92, &eptz); }, 3},
        {"SetViPortPtzfParam 92", [&] { return NuviVideoSetViPortPtzfParam(92, &ptzf); }, 3},
        {"SetViPortEptzParam 92 null", [] { return NuviVideoSetViPortEptzParam(92, nullptr); }, 3},
        {"SetViPortEptzParam null", [] { return NuviVideoSetViPortEptzParam(1, nullptr); }, 1},
        {"SetViPortPtzfParam null", [] { return NuviVideoSetViPortPtzfParam(1, nullptr); }, 1},
        {"GetViPortEptzParam null", [] { return NuviVideoGetViPortEptzParam(1, nullptr); }, 1},
        {"GetViPortPtzfParam null", [] { return NuviVideoGetViPortPtzfParam(1, nullptr); }, 2},
        {"GetViPortPtStatus null", [] { return NuviVideoGetViPortPtStatus(1, nullptr); }, 1},
        {"GetViPortAFStatus null", [] { return NuviVideoGetViPortAFStatus(1, nullptr); }, 1},
        {"GetCapability null", [] { return NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_0, nullptr); }, 1},
        {"SetVioCallback null", [] { return NuviVideoSetVioCallback(1, nullptr); }, 2},
        {"GetSnapshot null", [] { return NuviVideoGetSnapshot(nullptr, 0, 0); }, 1},
        {"SetDynamicWallpapersStm null", [] { return NuviVideoSetDynamicWallpapersStm(nullptr); }, 2},
        {"SetStreamLoop null", [] { return NuviVideoSetStreamLoop(1, 2, 0, nullptr); }, 2},
        {"VerifyImage null path", [&] { return NuviVideoVerifyImage(nullptr, &requirement); }, 2},
        {"VerifyImage null requirement", [] { return NuviVideoVerifyImage("/tmp", nullptr); }, 2},
        {"CreateOverlayChannel null", [] { return NuviVideoCreateOverlayChannel(1, 0, nullptr); }, 2},
        {"GetOverlayQueHandle null", [] { return NuviVideoGetOverlayQueHandle(1, nullptr); }, 2},
        {"SetOverlayParam null", [] { return NuviVideoSetOverlayParam(1, nullptr); }, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, c.call()) << c.name;
    }
    EXPECT_TRUE(engine_.Requests().empty());
}

// The init module keeps its value for a type whose query failed.
TEST_F(VideoCapsOpsTest, FailedCapabilityQueryLeavesTheRecord)
{
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_CAPABILITY, Reply(1));
    // The nines differ from both zero and the reply used below, so clearing the record on failure
    // would be noticed as well as overwriting it.
    NuviVideoCapability capability = {{9, 9, 9, 9, 9, 9, 9, 9}};
    EXPECT_EQ(1u, NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_6, &capability));
    for (u8 b : capability.value) {
        EXPECT_EQ(9u, b);
    }
    // The same record is then filled by a successful query, with the full eight bytes that a whole
    // reply needs.
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_CAPABILITY, Reply(0, {1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(0u, NuviVideoGetCapability(NUVI_VIDEO_CAP_TYPE_6, &capability));
    EXPECT_EQ(1u, capability.value[0]);
}

// ---- image verification ----

// The configuration root cfg/, the install's picture folder share/resource
// beside it, the data root's picture folder data/media, and a folder outside.
class VerifyImageTest : public VideoClientTest {
protected:
    // This hides the base class's static function of the same name, and gtest calls only this one.
    // Without the explicit call below, the message system would not be started when this suite
    // runs alone.
    static void SetUpTestSuite()
    {
        VideoClientTest::SetUpTestSuite();
        tmp_ = new nuvi::testing::TempDir();
        namespace fs = std::filesystem;
        // Parent folders are created along the way, so cfg comes from cfg/sub. The folder cfg/sub
        // must exist for the path cfg/sub/../pic.yuv to resolve.
        for (const char *d : {"cfg/sub", "cfgx", "share/resource", "data/media", "other"}) {
            fs::create_directories(tmp_->file(d));
        }
        for (const char *f : {"cfg/pic.yuv", "cfgx/pic.yuv", "share/resource/default.yuv", "data/media/user.yuv",
                              "other/pic.yuv"}) {
            nuvi::testing::WriteFile(tmp_->file(f), "yuv");
        }
        // The first argument is the target, the second the link. Two links lie in cfg but lead out
        // of it, one to a file and one to a folder; the third leads from one allowed folder into
        // another.
        fs::create_symlink("/etc/hostname", tmp_->file("cfg/out.yuv"));
        fs::create_symlink(tmp_->file("other"), tmp_->file("cfg/otherdir"));
        fs::create_symlink(tmp_->file("cfg/pic.yuv"), tmp_->file("data/media/in.yuv"));
        const std::string cfg = tmp_->file("cfg");
        // Both settings apply to the whole process, so they are made once for the suite, after the
        // folders exist. The final 1 of setenv replaces a value that is already set.
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size())));
        ASSERT_EQ(0, setenv("NUVI_DATA_ROOT", tmp_->file("data").c_str(), 1));
    }
    static void TearDownTestSuite()
    {
        delete tmp_;
        tmp_ = nullptr;
    }

    // Resolves links and dot-dot parts, also in the path of the temporary folder itself, so the
    // result can be compared with the path the engine gets. canonical throws when the file is
    // missing, so it suits existing files only.
    static std::string Real(const char *name) { return std::filesystem::canonical(tmp_->file(name)).string(); }

    // Shared by the suite's tests: created before the first one and deleted after the last, so no
    // test may change the tree in a way that others would notice.
    static nuvi::testing::TempDir *tmp_;
};

nuvi::testing::TempDir *VerifyImageTest::tmp_ = nullptr;

TEST_F(VerifyImageTest, OnlyPicturesInsideTheFoldersReachTheEngine)
{
    // The engine reads the path through ulParam1 while the caller waits.
    std::mutex mutex;
    std::string engineRead;
    NuviVideoImageRequirement requirement = {16, 1920, 16, 1080, 8, 10, 0x5};
    // What counts is where a path ends up, not how it is spelled. cfg/sub/../pic.yuv passes as
    // cfg/pic.yuv, and data/media/in.yuv passes because its target is in cfg. cfg/../other/pic.yuv
    // is refused although it starts with the root, and cfgx/pic.yuv shows that a match on the
    // leading text alone is not enough.
    struct Case {
        const char *name;
        std::string path;
        std::string reaches;  // the path the engine reads; "" when refused
    } cases[] = {
        {"configuration root", tmp_->file("cfg/pic.yuv"), Real("cfg/pic.yuv")},
        {"install pictures", tmp_->file("share/resource/default.yuv"), Real("share/resource/default.yuv")},
        {"data pictures", tmp_->file("data/media/user.yuv"), Real("data/media/user.yuv")},
        {"dot-dot staying inside", tmp_->file("cfg/sub/../pic.yuv"), Real("cfg/pic.yuv")},
        {"link to a picture inside", tmp_->file("data/media/in.yuv"), Real("cfg/pic.yuv")},
        {"outside", tmp_->file("other/pic.yuv"), ""},
        {"system file", "/etc/hostname", ""},
        {"dot-dot escape", tmp_->file("cfg/../other/pic.yuv"), ""},
        {"link pointing out", tmp_->file("cfg/out.yuv"), ""},
        {"through a linked folder", tmp_->file("cfg/otherdir/pic.yuv"), ""},
        {"sibling with the root's name as prefix", tmp_->file("cfgx/pic.yuv"), ""},
        {"the root itself", tmp_->file("cfg"), ""},
        {"missing", tmp_->file("cfg/none.yuv"), ""},
        {"empty", "", ""},
        {"longer than a path", tmp_->file("cfg/") + std::string(5000, 'a'), ""},
    };
    for (const Case &c : cases) {
        engine_.Reset();
        engine_.SetHandler(NUVI_VIDEO_MSG_VERYFY_IMAGE, [&](const EngineRequest &r) {
            std::lock_guard<std::mutex> lock(mutex);
            engineRead = reinterpret_cast<const char *>(static_cast<uintptr_t>(r.head.ulParam1));
            return Reply(0);
        });
        engineRead.clear();
        const u32 ret = NuviVideoVerifyImage(c.path.c_str(), &requirement);
        // Every refusal has the same result, code 2 and no request, whether the path is outside,
        // missing, empty or too long.
        if (c.reaches.empty()) {
            EXPECT_EQ(2u, ret) << c.name;
            EXPECT_TRUE(engine_.Requests().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(0u, ret) << c.name;
        std::vector<EngineRequest> got = engine_.Requests();
        // ASSERT rather than EXPECT, since got[0] is used next.
        ASSERT_EQ(1u, got.size()) << c.name;
        // The request has to be synchronous: it carries a pointer to the path, not the text, so
        // the caller must wait until the engine has read it.
        EXPECT_EQ(1u, got[0].kind);
        EXPECT_EQ(BytesOf(requirement), got[0].data) << c.name;
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(c.reaches, engineRead) << c.name;
    }
}

// Status 1 is used because a refusal before sending gives 2, so the result can be told apart from
// one. The count confirms that the engine was asked.
TEST_F(VerifyImageTest, TheEnginesVerdictIsReturned)
{
    engine_.SetAnswer(NUVI_VIDEO_MSG_VERYFY_IMAGE, Reply(1));
    NuviVideoImageRequirement requirement = {};
    EXPECT_EQ(1u, NuviVideoVerifyImage(tmp_->file("cfg/pic.yuv").c_str(), &requirement));
    EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_VERYFY_IMAGE));
}

}  // namespace
