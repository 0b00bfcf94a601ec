// Input, output and camera operations against the engine stand-in: the head
// and data of every request, replies copied only when whole, the client's own
// refusals (nothing sent), the queue-handle retries and the camera preset
// request that no engine handler answers.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "video_client_fixture.h"

namespace {

using namespace video_client_test;

class VideoPortOpsTest : public VideoClientTest {};

struct SendCase {
    const char *name;
    std::function<u32()> call;
    Head head;
    std::vector<u8> data;
};

TEST_F(VideoPortOpsTest, RequestsCarryTheirHeadAndData)
{
    NuviVideoInPortParam inParam{};
    inParam.width = 1920;
    inParam.height = 1080;
    inParam.mirror = 1;
    inParam.adaptMode = 0x102;
    NuviVideoOutPortParam outParam{};
    outParam.fr = 60;
    outParam.isP = 1;
    NuviVideoOutMultiPic multi{};
    multi.picNum = NUVI_VIDEO_MAX_SUBPIC_NUM;
    multi.subPic[24].fullParam.inputId = 7;
    multi.subPic[24].fullParam.winHandle = 0xABCDEF0123ull;
    NuviVideoOutDisplayInfo display{};
    display.displayMode = NUVI_VIDEO_MAX_DISPLAY_MODE;
    display.voNum = 2;
    display.fps = 30;
    NuviVideoInAppParam app{};
    std::strcpy(app.appName, "viewer");
    app.taskHandle = 0x100000002ull;
    app.position[3] = 480;
    const u64 windows[2] = {0x11, 0x2200000033ull};
    NuviVideoDefreezeStrategy strategies[2] = {};
    strategies[0].strategy = 2;
    strategies[0].flag = 1;
    strategies[1].strategy = 3;
    u8 camBytes[5] = {1, 2, 3, 4, 5};
    const i32 offsets[2] = {-5, 7};
    const std::string imagePath = "/images/default.yuv";
    const std::string virtualPath = "/data/virtual.yuv";

    const std::vector<SendCase> cases = {
        {"ViClose", [] { return NuviVideoViClose(5); }, {11, 0, 5, 0}, {}},
        {"ViSetParam", [&] { return NuviVideoViSetParam(6, &inParam); }, {12, 0, 6, 0}, BytesOf(&inParam, 36)},
        {"ViConnect", [] { return NuviVideoViConnect(7, 3); }, {14, 0, 7, 3}, {}},
        {"ViDisconnect", [] { return NuviVideoViDisconnect(7, 3); }, {15, 0, 7, 3}, {}},
        {"ViStart", [] { return NuviVideoViStart(8); }, {16, 0, 8, 0}, {}},
        {"ViStop", [] { return NuviVideoViStop(8); }, {17, 0, 8, 0}, {}},
        {"ViModifyInput", [] { return NuviVideoViModifyInput(9, 4); }, {18, 0, 9, 4}, {}},
        {"VoSetParam", [&] { return NuviVideoVoSetParam(2, &outParam); }, {22, 0, 2, 0}, BytesOf(&outParam, 36)},
        {"VoSetQueHandle", [] { return NuviVideoVoSetQueHandle(2, 0x1234); }, {23, 0, 2, 0x1234}, {}},
        {"VoSetSrc with 25 pictures", [&] { return NuviVideoVoSetSrc(2, &multi); }, {25, 0, 2, 0},
         BytesOf(&multi, 4608)},
        {"VoSetOffset x then y", [] { return NuviVideoVoSetOffset(2, -5, 7); }, {26, 0, 2, 0}, BytesOf(offsets, 8)},
        {"VoStart", [] { return NuviVideoVoStart(2); }, {27, 0, 2, 0}, {}},
        {"VoStop", [] { return NuviVideoVoStop(2); }, {28, 0, 2, 0}, {}},
        {"VoClose", [] { return NuviVideoVoClose(2); }, {29, 0, 2, 0}, {}},
        {"VoNotifyWindowDestroyed", [] { return NuviVideoVoNotifyWindowDestroyed(2, 0x1122334455667788ull); },
         {162, 0, 0x1122334455667788ull, 2}, {}},
        {"VoSetDisplayMode", [&] { return NuviVideoVoSetDisplayMode(&display); }, {154, 0, 0, 0},
         BytesOf(&display, 104)},
        {"VoSetDefaultImage", [&] { return NuviVideoVoSetDefaultImage(2, 0, imagePath.c_str()); }, {146, 0, 2, 0},
         BytesOf(imagePath.c_str(), imagePath.size() + 1)},
        {"VoSetDoviSrEnable", [] { return NuviVideoVoSetDoviSrEnable(true); }, {143, 0, 1, 0}, {}},
        {"AddFilterWindows", [&] { return NuviVideoAddFilterWindows(4, 2, windows); }, {144, 0, 4, 2},
         BytesOf(windows, 16)},
        {"DeleteFilterWindows", [&] { return NuviVideoDeleteFilterWindows(4, 1, windows); }, {145, 0, 4, 1},
         BytesOf(windows, 8)},
        {"ViFreeze", [&] { return NuviVideoViFreeze(5, true, strategies, 16); }, {137, 0, 5, 1},
         BytesOf(strategies, 16)},
        {"ViUnfreeze", [] { return NuviVideoViFreeze(5, false, nullptr, 0); }, {137, 0, 5, 0}, {}},
        {"ViSetEptzMoveSpeed", [] { return NuviVideoViSetEptzMoveSpeed(5, 2); }, {152, 0, 5, 2}, {}},
        {"ViEnable", [] { return NuviVideoViEnable(10); }, {138, 0, 10, 0}, {}},
        {"ViDisable", [] { return NuviVideoViDisable(10); }, {139, 0, 10, 0}, {}},
        {"VoEnable", [] { return NuviVideoVoEnable(52); }, {140, 0, 52, 0}, {}},
        {"VoDisable", [] { return NuviVideoVoDisable(52); }, {141, 0, 52, 0}, {}},
        {"SetVirtualViSrc", [&] { return NuviVideoSetVirtualViSrc(3, virtualPath.c_str()); }, {120, 0, 3, 0},
         BytesOf(virtualPath.c_str(), virtualPath.size() + 1)},
        {"SetAppCaptureParam", [&] { return NuviVideoSetAppCaptureParam(6, &app); }, {104, 0, 6, 0},
         BytesOf(&app, 288)},
        {"CamControl writes the caller's bytes", [&] { return NuviVideoCamControl(5, 3, camBytes, 5); },
         {147, 0, 5, 3}, BytesOf(camBytes, 5)},
    };
    for (const SendCase &c : cases) {
        engine_.Reset();
        EXPECT_EQ(0u, c.call()) << c.name;
        const nuvi::video::EngineRequest r = Only(c.head.msgId);
        ExpectHead(r, c.head, c.name);
        EXPECT_EQ(1u, r.kind) << c.name;
        EXPECT_EQ(c.data, r.data) << c.name;
    }
}

struct ReplyCase {
    const char *name;
    std::function<u32(u8 *)> call;
    Head head;
    size_t replyLen;
};

// The port queries, open and parameter reads that the engine serves are
// round-tripped against it in video_client_engine_test.
TEST_F(VideoPortOpsTest, RepliesAreCopiedIntoTheCallersBuffer)
{
    const std::vector<ReplyCase> cases = {
        {"CamGetPresetCount", [](u8 *b) { return NuviVideoCamGetPresetCount(reinterpret_cast<u32 *>(b)); },
         {149, 0, 0, 0}, 4},
        {"CamQueryPreset",
         [](u8 *b) { return NuviVideoCamQueryPreset(5, reinterpret_cast<NuviVideoCamPresetInfo *>(b), 3); },
         {150, 0, 5, 3}, 24},
        {"CamGetBoundaryState in the sub id",
         [](u8 *b) { return NuviVideoCamGetBoundaryState(77, reinterpret_cast<NuviVideoCamBoundaryState *>(b)); },
         {151, 77, 0, 0}, 8},
        {"ViGetQueHandle", [](u8 *b) { return NuviVideoViGetQueHandle(5, reinterpret_cast<u32 *>(b)); },
         {10, 0, 5, 0}, 4},
        {"CamControl 16 reads into the caller's buffer", [](u8 *b) { return NuviVideoCamControl(5, 16, b, 12); },
         {147, 0, 5, 16}, 12},
    };
    for (const ReplyCase &c : cases) {
        engine_.Reset();
        const std::vector<u8> answer = Pattern(c.replyLen, static_cast<u8>(c.head.msgId));
        engine_.SetAnswer(c.head.msgId, Reply(0, answer));
        alignas(8) u8 buffer[2 * 2376] = {};
        EXPECT_EQ(0u, c.call(buffer)) << c.name;
        EXPECT_EQ(answer, BytesOf(buffer, c.replyLen)) << c.name;
        const nuvi::video::EngineRequest r = Only(c.head.msgId);
        ExpectHead(r, c.head, c.name);
        EXPECT_EQ(1u, r.kind) << c.name;
        EXPECT_TRUE(r.data.empty()) << c.name;
    }
}

TEST_F(VideoPortOpsTest, EngineStatusIsReturnedAndAShortReplyLeavesTheBufferAlone)
{
    engine_.SetAnswer(NUVI_VIDEO_MSG_VI_START, Reply(9));
    EXPECT_EQ(9u, NuviVideoViStart(1));

    u32 engNo = 0xA5A5A5A5u;
    engine_.SetAnswer(NUVI_VIDEO_MSG_OPEN_VO_PORT, Reply(5));
    EXPECT_EQ(5u, NuviVideoVoOpen(52, &engNo));
    EXPECT_EQ(0xA5A5A5A5u, engNo);

    NuviVideoInPortParam param{};
    param.width = 99;
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_PARAM, Reply(0, Pattern(35, 1)));
    EXPECT_EQ(1u, NuviVideoViGetParam(5, &param));
    EXPECT_EQ(99u, param.width);
}

struct RefusalCase {
    const char *name;
    std::function<u32()> call;
    u32 want;
};

TEST_F(VideoPortOpsTest, RefusedArgumentsSendNothing)
{
    NuviVideoCamPresetInfo preset{};
    NuviVideoInPortInfo inInfo{};
    NuviVideoOutPortInfo outInfo{};
    NuviVideoOutMultiPic multi{};
    multi.picNum = NUVI_VIDEO_MAX_SUBPIC_NUM + 1;
    NuviVideoOutDisplayInfo display{};
    display.displayMode = NUVI_VIDEO_MAX_DISPLAY_MODE + 1;
    NuviVideoInAppParam app{};
    std::strcpy(app.appName, "viewer");
    const std::string path4096(NUVI_VIDEO_MAX_PATH_LEN, 'p');
    const std::string path4097(NUVI_VIDEO_MAX_PATH_LEN + 1, 'p');
    u8 camBytes[4] = {};

    const std::vector<RefusalCase> cases = {
        {"CamControl command 23", [&] { return NuviVideoCamControl(5, 23, camBytes, 4); }, 2},
        {"VoSetSrc with 26 pictures", [&] { return NuviVideoVoSetSrc(2, &multi); }, 2},
        {"GetViPort count 0", [&] { return NuviVideoGetViPort(&inInfo, 0); }, 2},
        {"GetViPort absent array", [] { return NuviVideoGetViPort(nullptr, 1); }, 2},
        {"GetVoPort count 0, refused by the send", [&] { return NuviVideoGetVoPort(&outInfo, 0); }, 2},
        {"GetViPort count beyond 32 bits of bytes", [&] { return NuviVideoGetViPort(&inInfo, 0x1000000u); }, 2},
        {"CamQueryPreset count beyond 32 bits of bytes",
         [&] { return NuviVideoCamQueryPreset(5, &preset, 0x20000000u); }, 2},
        {"AddFilterWindows count beyond 32 bits of bytes",
         [] {
             const u64 one = 1;
             return NuviVideoAddFilterWindows(4, 0x20000001u, &one);
         },
         2},
        {"VoSetDefaultImage path of 4096", [&] { return NuviVideoVoSetDefaultImage(2, 0, path4096.c_str()); }, 2},
        {"VoSetDefaultImage absent path", [] { return NuviVideoVoSetDefaultImage(2, 0, nullptr); }, 2},
        {"SetVirtualViSrc path of 4097", [&] { return NuviVideoSetVirtualViSrc(3, path4097.c_str()); }, 2},
        {"SetVirtualViSrc absent path", [] { return NuviVideoSetVirtualViSrc(3, nullptr); }, 1},
        {"SetAppCaptureParam taskHandle 0", [&] { return NuviVideoSetAppCaptureParam(6, &app); }, 2},
        {"SetAppCaptureParam absent record", [] { return NuviVideoSetAppCaptureParam(6, nullptr); }, 2},
        {"VoSetDisplayMode displayMode 3", [&] { return NuviVideoVoSetDisplayMode(&display); }, 2},
        {"VoSetDisplayMode absent record", [] { return NuviVideoVoSetDisplayMode(nullptr); }, 2},
        {"CamGetPresetCount absent", [] { return NuviVideoCamGetPresetCount(nullptr); }, 1},
        {"CamQueryPreset absent", [] { return NuviVideoCamQueryPreset(5, nullptr, 1); }, 1},
        {"CamSetPreset absent", [] { return NuviVideoCamSetPreset(5, nullptr); }, 1},
        {"CamGetBoundaryState absent", [] { return NuviVideoCamGetBoundaryState(5, nullptr); }, 1},
        {"GetViCount absent", [] { return NuviVideoGetViCount(nullptr); }, 1},
        {"GetVoCount absent", [] { return NuviVideoGetVoCount(nullptr); }, 1},
        {"GetVoPort absent", [] { return NuviVideoGetVoPort(nullptr, 1); }, 1},
        {"ViOpen absent", [] { return NuviVideoViOpen(10, nullptr); }, 1},
        {"ViGetQueHandle absent", [] { return NuviVideoViGetQueHandle(5, nullptr); }, 1},
        {"ViSetParam absent", [] { return NuviVideoViSetParam(5, nullptr); }, 1},
        {"ViGetParam absent", [] { return NuviVideoViGetParam(5, nullptr); }, 1},
        {"VoOpen absent", [] { return NuviVideoVoOpen(52, nullptr); }, 1},
        {"VoSetParam absent", [] { return NuviVideoVoSetParam(2, nullptr); }, 1},
        {"VoGetParam absent", [] { return NuviVideoVoGetParam(2, nullptr); }, 1},
        {"VoSetSrc absent", [] { return NuviVideoVoSetSrc(2, nullptr); }, 1},
    };
    for (const RefusalCase &c : cases) {
        EXPECT_EQ(c.want, c.call()) << c.name;
    }
    EXPECT_TRUE(engine_.Requests().empty());
}

TEST_F(VideoPortOpsTest, PathsAtTheirLimitsAreSentWithTheTerminator)
{
    const std::string path4096(NUVI_VIDEO_MAX_PATH_LEN, 'v');
    EXPECT_EQ(0u, NuviVideoSetVirtualViSrc(3, path4096.c_str()));
    const nuvi::video::EngineRequest virt = Only(NUVI_VIDEO_MSG_SET_VIRTUAL_VI_PARAM);
    ASSERT_EQ(4097u, virt.data.size());
    EXPECT_EQ(0, virt.data.back());

    const std::string path4095(NUVI_VIDEO_MAX_PATH_LEN - 1, 'd');
    EXPECT_EQ(0u, NuviVideoVoSetDefaultImage(2, 0, path4095.c_str()));
    const nuvi::video::EngineRequest image = Only(NUVI_VIDEO_MSG_SET_DEFAULT_IMAGE);
    ASSERT_EQ(4096u, image.data.size());
    EXPECT_EQ(0, image.data.back());
}

TEST_F(VideoPortOpsTest, QueHandleIsAskedTwentyTimesWhileTheQueueIsMissing)
{
    engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE, Reply(1));
    u32 queHandle = 0xA5A5A5A5u;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, NuviVideoViGetQueHandle(4, &queHandle));
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(20u, engine_.CountOf(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE));
    EXPECT_EQ(0xA5A5A5A5u, queHandle);
    // A pause of 100 ms follows each failed try; the upper bound only catches
    // a hang.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(30));
}

TEST_F(VideoPortOpsTest, QueHandleStopsAtOnceOnParameterRangeAndNotReady)
{
    for (const u16 status : {u16{2}, u16{3}, u16{7}}) {
        engine_.Reset();
        engine_.SetAnswer(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE, Reply(status));
        u32 queHandle = 0;
        EXPECT_EQ(status, NuviVideoViGetQueHandle(4, &queHandle)) << status;
        EXPECT_EQ(1u, engine_.CountOf(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE)) << status;
    }
}

TEST_F(VideoPortOpsTest, QueHandleArrivesOnALaterTry)
{
    int asked = 0;
    engine_.SetHandler(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE, [&asked](const nuvi::video::EngineRequest &) {
        ++asked;
        const u32 handle = 0x5150;
        return asked < 3 ? Reply(1) : Reply(0, BytesOf(&handle, 4));
    });
    u32 queHandle = 0;
    EXPECT_EQ(0u, NuviVideoViGetQueHandle(4, &queHandle));
    EXPECT_EQ(0x5150u, queHandle);
    EXPECT_EQ(3u, engine_.CountOf(NUVI_VIDEO_MSG_GET_VI_QUE_HANDLE));
}

TEST_F(VideoPortOpsTest, CamSetPresetFailsAtOnceWithoutSending)
{
    NuviVideoCamPresetInfo preset{};
    preset.isValid = 1;
    preset.presetId = 3;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, NuviVideoCamSetPreset(5, &preset));
    EXPECT_EQ(1u, NuviVideoCamSetPreset(5, &preset));
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(0u, engine_.CountOf(NUVI_VIDEO_MSG_SET_PRESET));
    // Two sends would wait out the engine's time-out twice.
    EXPECT_LT(took, std::chrono::milliseconds(NUVI_VIDEO_SYNC_TIMEOUT_MS));
}

TEST_F(VideoPortOpsTest, EmptyOperationsAnswerZeroAndSendNothing)
{
    u32 word = 0;
    NuviVideoCamPresetInfo preset{};
    EXPECT_EQ(0u, NuviVideoGetOrientation(10, &word));
    EXPECT_EQ(0u, NuviVideoCamGetPreset(5, &preset));
    EXPECT_EQ(0u, NuviVideoCamGetPosition(5, &word));
    EXPECT_EQ(0u, NuviVideoReplaceInput(5, 10));
    EXPECT_EQ(0u, NuviVideoGetOrientation(0, nullptr));
    EXPECT_TRUE(engine_.Requests().empty());
}

}  // namespace
