// The C interface's single-node controls against real nodes in the
// registry: cursor attach, overlay channels, snapshot under the test's X
// server, decoder freeze, render stop and capture size.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "nuvi_video_data_container.h"
#include "nuvi_testing.h"
#include "nuvi_video_vlink_capturer.h"
#include "nuvi_video_vlink_nodes.h"
#include "vlink_snapshot_queue.h"
#include "vlink_test_support.h"

namespace {

// The container the engine fills for an engine node: its image number.
void BindNode(u32 nodeId, u32 imgNo)
{
    // The container is found by a name built from the node id, such as "Node[501]PresentParam".
    // The controls look up the image number there, so a node without a binding is refused before
    // anything else happens.
    auto *container = reinterpret_cast<DataContainer *>(
        NuviVideoGetDataContainer(("Node[" + std::to_string(nodeId) + "]PresentParam").c_str()));
    container->Access([&](DataContainer::Map &map) {
        // Clearing first means that a second binding of the same node leaves no older entries
        // behind.
        map.clear();
        map["imgNo"] = JvqvAny(imgNo);
        return 0;
    });
}

int SendInfo(const void *, u32, u32) { return 0; }

// Fills in recognisable values that the tests look for again in the stored cursor parameters: 30
// for the rate, 2 for the shape.
NuviVideoMouseParams Mouse(u32 nodeId, u32 mouseId)
{
    NuviVideoMouseParams p{};
    p.viNodeId = nodeId;
    p.mouseId = mouseId;
    p.independent = 1;
    p.frameRate = 30;
    p.shape = 2;
    // The C record carries the function's address as a 64-bit number, and the stored parameters
    // turn it back into something callable.
    p.sendMouseInfo = reinterpret_cast<u64>(&SendInfo);
    return p;
}

// A 1080-byte overlay header with a background path at its place.
std::vector<u8> BgHeader(const std::string &path)
{
    // The zero fill also supplies the path's terminator. The path starts at byte 52, so it must be
    // shorter than 1028 bytes to fit with its terminating zero.
    std::vector<u8> header(1080, 0);
    std::memcpy(header.data() + 52, path.data(), path.size());
    return header;
}
const NuviVideoOverlayHeader *Hdr(const std::vector<u8> &bytes)
{
    // Only a view of the vector's bytes, so the vector has to outlive the call. A temporary passed
    // inside the call expression does, as it lives to the end of the full expression.
    return reinterpret_cast<const NuviVideoOverlayHeader *>(bytes.data());
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override { VlinkTraceCapture(); }
    void TearDown() override
    {
        // The registry outlives a test, so a node left there would be found by later tests under
        // the same image number.
        for (unsigned id : m_made) {
            (void)VideoVlinkNode::DeleteNodeByUnique(id);
        }
    }
    template <typename T>
    std::shared_ptr<T> Make(unsigned imgNo)
    {
        // Noted before the node is created, so TearDown removes it even if the test ends early.
        m_made.push_back(imgNo);
        return std::static_pointer_cast<T>(VideoVlinkNode::CreateNodeByUnique<T>(imgNo));
    }
    std::vector<unsigned> m_made;
};

}  // namespace

// A mouse belongs to one input at a time. Here nodes 501 and 502 lead to images 600 and 601, and
// no screen node exists for either, so settings can only be read back from the global store, which
// is keyed by image number and not by node id.
TEST_F(Controls, MouseStaysOnItsInputUntilStopped)
{
    BindNode(501, 600);
    BindNode(502, 601);
    NuviVideoMouseParams a = Mouse(501, 1);
    NuviVideoMouseParams b = Mouse(502, 1);
    EXPECT_EQ(NuviVideoMouseSetParam(1, nullptr), 1);
    EXPECT_TRUE(VlinkTraced("mouseParam is nullptr"));
    // Node 599 was not bound to a container, so there is no image number to store the setting
    // under.
    NuviVideoMouseParams unbound = Mouse(599, 1);
    EXPECT_EQ(NuviVideoMouseSetParam(1, &unbound), 1);
    EXPECT_TRUE(VlinkTraced("GetImgNoFromNodeId faild"));

    ASSERT_EQ(NuviVideoMouseSetParam(1, &a), 0);
    VlinkCursorParams stored;
    ASSERT_EQ(ScreenCaptureNode::GetGlobalMouseParam(600, stored), 0) << "kept for the screen node to come";
    EXPECT_EQ(stored.inputId, 501u);
    EXPECT_EQ(stored.context, 1u);
    EXPECT_EQ(stored.independent, 1);
    EXPECT_EQ(stored.frameRate, 30u);
    EXPECT_EQ(stored.shapeId, 2u);
    EXPECT_TRUE(static_cast<bool>(stored.send));

    // The refusal comes before anything is written: image 601 still has no entry, and mouse 1
    // stays with 501.
    EXPECT_EQ(NuviVideoMouseSetParam(1, &b), 1);
    EXPECT_TRUE(VlinkTraced("NuviVideoMouseSetParam failed! Please stop mouse [1] before attach new vi"));
    EXPECT_EQ(ScreenCaptureNode::GetGlobalMouseParam(601, stored), 1) << "B got nothing";

    // Show and hide flip only the hidden flag.
    EXPECT_EQ(NuviVideoHideMouse(1), 0);
    ASSERT_EQ(ScreenCaptureNode::GetGlobalMouseParam(600, stored), 0);
    EXPECT_EQ(stored.hide, 1);
    // The rate is read again to show that hiding changed the flag without rewriting the rest of
    // the record.
    EXPECT_EQ(stored.frameRate, 30u);
    EXPECT_EQ(NuviVideoShowMouse(1, nullptr), 0);
    ASSERT_EQ(ScreenCaptureNode::GetGlobalMouseParam(600, stored), 0);
    EXPECT_EQ(stored.hide, 0);

    // A hidden cursor stays hidden across a new setting.
    EXPECT_EQ(NuviVideoHideMouse(1), 0);
    EXPECT_EQ(NuviVideoMouseSetParam(1, &a), 0);
    ASSERT_EQ(ScreenCaptureNode::GetGlobalMouseParam(600, stored), 0);
    EXPECT_EQ(stored.hide, 1);

    EXPECT_EQ(NuviVideoMouseStop(1), 0);
    // Stopping is allowed for a mouse that was not attached and gives 0, whereas showing or hiding
    // an unattached mouse gives 1.
    EXPECT_EQ(NuviVideoMouseStop(7), 0) << "never attached";
    EXPECT_EQ(NuviVideoShowMouse(1, nullptr), 1);
    EXPECT_TRUE(VlinkTraced("NuviVideoShowMouse failed! mouse[1] has not set params!"));
    EXPECT_EQ(NuviVideoHideMouse(1), 1);
    EXPECT_EQ(NuviVideoMouseSetParam(1, &b), 0) << "free to attach elsewhere";
    EXPECT_EQ(NuviVideoMouseStop(1), 0);
}

TEST_F(Controls, MouseSetBeforeTheScreenNodeAppliesAtItsStart)
{
    ASSERT_TRUE(VlinkTestDisplay());
    BindNode(510, 90);
    // Port node 510 leads to screen image 90. The cursor setting is made while no node 90 exists,
    // and StartProcess below has to pick it up.
    NuviVideoMouseParams p = Mouse(510, 2);
    p.independent = 0;
    ASSERT_EQ(NuviVideoMouseSetParam(2, &p), 0);
    auto screen = Make<ScreenCaptureNode>(90);
    ViDevInfo info{};
    info.imgNo = 90;
    info.width = 1920;
    info.height = 1080;
    // The screen runs at 20 while the cursor asks for 30, so the 30 read back later can only have
    // come from the mouse setting.
    info.captureFps = info.outFps = 20;
    ASSERT_EQ(screen->SetParam(info), 0);
    ASSERT_EQ(screen->SetEncodeResolution(640, 360), 0);
    // Once node 90 is registered the change goes to the node and not just to the store. The same
    // call succeeded in the test above because no node was there at all.
    EXPECT_EQ(NuviVideoHideMouse(2), 1) << "an unstarted node has no capturer";
    EXPECT_TRUE(VlinkTraced("mouse[2] set hide failed!"));
    ASSERT_EQ(screen->StartProcess(), 0);
    VlinkCursorParams live;
    ASSERT_EQ(screen->GetMouseParam(live), 0);
    EXPECT_EQ(live.inputId, 510u);
    EXPECT_EQ(live.frameRate, 30u);
    EXPECT_EQ(live.shapeId, 2u);
    // Attached and running: the node's capturer takes the change.
    EXPECT_EQ(NuviVideoHideMouse(2), 0);
    ASSERT_EQ(screen->GetMouseParam(live), 0);
    EXPECT_EQ(live.hide, 1);
    EXPECT_EQ(NuviVideoMouseStop(2), 0);
    EXPECT_EQ(screen->StopProcess(), 0);
}

TEST_F(Controls, OverlayChannelsByType)
{
    // Starts at 5 so that a write by a create call would show; the value is compared after the
    // loop.
    u32 queue = 5;
    auto camera = Make<CameraCaptureNode>(620);
    std::vector<u8> text(1080, 0);
    // Types 1 and 2 are taken and ignored.
    for (u32 type : {1u, 2u}) {
        const u32 chn = 40 + type;
        SCOPED_TRACE(type);
        // Creation reports success but keeps no channel, so setting and disabling channels 41 and
        // 42 fail as for unknown ones. Enabling and destroying still answer 0.
        EXPECT_EQ(NuviVideoVlinkOverlayParamCreate(620, chn, queue, static_cast<AdaptOverlayType>(type)), 0);
        EXPECT_EQ(NuviVideoVlinkOverlayParamSet(chn, Hdr(text)), 1);
        EXPECT_EQ(NuviVideoVlinkOverlayParamEnable(chn, false), 1);
        EXPECT_EQ(NuviVideoVlinkOverlayParamEnable(chn, true), 0);
        EXPECT_EQ(NuviVideoVlinkOverlayParamDestroy(chn), 0);
    }
    EXPECT_TRUE(VlinkTraced("channel:41 not create!"));
    EXPECT_EQ(queue, 5u);

    // A text channel: enabling is a no-op, setting and disabling reach the camera.
    EXPECT_EQ(NuviVideoVlinkOverlayParamSet(50, Hdr(text)), 1) << "never created";
    EXPECT_EQ(NuviVideoVlinkOverlayParamEnable(50, false), 1) << "and still not in a map";
    ASSERT_EQ(NuviVideoVlinkOverlayParamCreate(620, 50, queue, ADAPT_OVERLAY_TEXT), 0);
    EXPECT_EQ(NuviVideoVlinkOverlayParamEnable(50, true), 0);
    // The camera's call record is empty at this point, which proves that enabling a text channel
    // did not reach it.
    EXPECT_TRUE(camera->Calls().empty());
    // The camera has been given no parameters and was not started. The call does arrive, as the
    // record below shows, and its failure is passed back to the caller.
    EXPECT_EQ(NuviVideoVlinkOverlayParamSet(50, Hdr(text)), 1) << "no capture manager to draw it";
    EXPECT_EQ(NuviVideoVlinkOverlayParamEnable(50, false), 1);
    EXPECT_EQ(camera->Calls(), (std::vector<std::string>{"SetIvrParam", "CloseIvr"}));
    // Destroying disables the channel first and returns that result, here 1. The channel is
    // removed all the same, as the next call shows.
    EXPECT_EQ(NuviVideoVlinkOverlayParamDestroy(50), 1) << "the disabling's result";
    EXPECT_EQ(NuviVideoVlinkOverlayParamSet(50, Hdr(text)), 1);
    EXPECT_TRUE(VlinkTraced("channel:50 not create!"));

    // A text channel on a camera that is not there.
    ASSERT_EQ(NuviVideoVlinkOverlayParamCreate(621, 51, queue, ADAPT_OVERLAY_TEXT), 0);
    EXPECT_EQ(NuviVideoVlinkOverlayParamSet(51, Hdr(text)), 1);
    EXPECT_TRUE(VlinkTraced("GetNodeByUnique fail, imgNo:621"));
    EXPECT_EQ(NuviVideoVlinkOverlayParamDestroy(51), 1);
}

TEST_F(Controls, BackgroundPathMustLieUnderThePictureFolders)
{
    nuvi::testing::TempDir root;
    ASSERT_EQ(::system(("mkdir -p " + root.path() + "/media").c_str()), 0);
    const std::string inside = root.file("media/bg.png");
    // One byte is enough because the checks here concern where the path leads, not whether the
    // file is a picture. The temporary stream closes at the end of the statement, so the file is
    // on disk before it is used.
    std::ofstream(inside) << "x";
    const std::string outside = root.file("bg.png");
    std::ofstream(outside) << "x";
    // Moves the permitted folders under the temporary directory. The environment belongs to the
    // whole process, so the variable is removed again at the end of the test.
    ASSERT_EQ(setenv("NUVI_DATA_ROOT", root.path().c_str(), 1), 0);

    u32 queue = 0;
    auto camera = Make<CameraCaptureNode>(630);
    // The background stage takes its size and rate from these camera parameters, which is why
    // 1280, 720 and 25 are expected from it later.
    tagCameraCaptureParams cap{};
    cap.width = 1280;
    cap.height = 720;
    cap.frameRate = 25;
    ASSERT_EQ(camera->SetParam(cap), 0);
    auto stage = Make<BackgroundVirtualityNode>(631);
    // The background node comes first and its camera second. This link is what lets a setting for
    // camera 630 reach node 631.
    CameraCaptureNode::SetBgVirtualNodeId(631, 630);
    ASSERT_EQ(NuviVideoVlinkOverlayParamCreate(630, 60, queue, ADAPT_OVERLAY_BG_VIRTUAL), 0);

    BackgroundVirtualityParams got{};
    struct Case {
        const char *what;
        std::vector<u8> header;
    };
    std::vector<u8> unterminated(1080, 'a');
    // The second path begins inside the media folder but resolves to the existing file outside, so
    // comparing the beginning of the text would wrongly accept it. The last header has no zero
    // byte anywhere, so reading the path must be bounded by the field.
    const Case refused[] = {
        {"outside the folders", BgHeader(outside)},
        {"through ..", BgHeader(root.file("media/../bg.png"))},
        {"missing", BgHeader(root.file("media/none.png"))},
        {"no terminator", unterminated},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NuviVideoVlinkOverlayParamSet(60, Hdr(c.header)), 1);
        // A refused path must leave both places alone: no record for the camera, and a background
        // node whose width is still 0.
        EXPECT_EQ(CameraCaptureNode::GetBgVirtualParam(630, got), 1) << "nothing stored";
        EXPECT_EQ(stage->GetParam().width, 0u);
    }

    ASSERT_EQ(NuviVideoVlinkOverlayParamSet(60, Hdr(BgHeader(inside))), 0);
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualParam(630, got), 0);
    char real[PATH_MAX];
    // What is stored is the resolved path. The temporary directory may itself be reached through a
    // link, so the expectation is resolved in the same way.
    ASSERT_NE(realpath(inside.c_str(), real), nullptr);
    EXPECT_STREQ(got.picture, real);
    BackgroundVirtualityParams staged = stage->GetParam();
    EXPECT_STREQ(staged.picture, real);
    EXPECT_EQ(staged.width, 1280u);
    EXPECT_EQ(staged.height, 720u);
    EXPECT_EQ(staged.frameRate, 25u);
    EXPECT_EQ(staged.reserved, 0u);

    bool on = false;
    EXPECT_EQ(NuviVideoVlinkOverlayParamEnable(60, true), 0);
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualParamEnableStatus(630, on), 0);
    EXPECT_TRUE(on);
    EXPECT_TRUE(stage->GetEnable());
    // Destroying turns the effect off in two places, the camera's stored status and the background
    // node, but keeps the stored picture.
    EXPECT_EQ(NuviVideoVlinkOverlayParamDestroy(60), 0);
    ASSERT_EQ(CameraCaptureNode::GetBgVirtualParamEnableStatus(630, on), 0);
    EXPECT_FALSE(on) << "destroying disables";
    EXPECT_FALSE(stage->GetEnable());
    EXPECT_EQ(CameraCaptureNode::GetBgVirtualParam(630, got), 0) << "the parameters stay";

    // No camera node: stored all the same, 0.
    ASSERT_EQ(NuviVideoVlinkOverlayParamCreate(640, 61, queue, ADAPT_OVERLAY_BG_VIRTUAL), 0);
    // A missing camera is only traced for this type. The setting is stored and the call gives 0,
    // unlike a text channel, which fails without its camera.
    EXPECT_EQ(NuviVideoVlinkOverlayParamSet(61, Hdr(BgHeader(inside))), 0);
    EXPECT_TRUE(VlinkTraced("GetNodeByUnique fail, imgNo:640 channelId:61"));
    EXPECT_EQ(CameraCaptureNode::GetBgVirtualParam(640, got), 0);
    EXPECT_EQ(NuviVideoVlinkOverlayParamDestroy(61), 0);
    unsetenv("NUVI_DATA_ROOT");
}

TEST_F(Controls, SnapshotOfPort99TakesScreen90)
{
    ASSERT_TRUE(VlinkTestDisplay());
    SnapshotQueue queue(12, 2);
    ASSERT_TRUE(queue.ok());
    TagNuviVideoSnapshotStorage req = Request(320, 180, queue.id());
    // Format 2 is refused and puts no record in the queue; only the format is changed before the
    // request is repeated.
    req.format = 2;
    EXPECT_EQ(NuviVideoVlinkSnapShot(99, req, 0), 1);
    EXPECT_TRUE(VlinkTraced("snapshot: the format[2] is unsupported"));
    EXPECT_TRUE(queue.Take().empty());

    req.format = 3;
    ASSERT_EQ(NuviVideoVlinkSnapShot(99, req, 0), 0) << "no registered node: a temporary one";
    EXPECT_TRUE(VlinkTraced("[SCREEN_90] ScreenCaptureNode::CapturePicture success"));
    std::vector<u8> rec = queue.Take();
    // The record is 48 bytes followed by the picture: 320 * 180 * 4 = 230400, four bytes per
    // pixel.
    EXPECT_EQ(rec.size(), 48u + 230400u);
    EXPECT_EQ(VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(90), nullptr) << "left out of the registry";

    // The port number is 9 above the screen's image number, 99 for 90 and 100 for 91.
    EXPECT_EQ(NuviVideoVlinkSnapShot(100, req, 0), 1) << "screen 91 is not on this display";
    EXPECT_TRUE(VlinkTraced("CapturePicture[100] failed!"));
}

TEST_F(Controls, FreezeDefaultImageRenderStopAndCaptureSize)
{
    std::vector<NuviVideoDefreezeStrategy> strategies;
    EXPECT_EQ(NuviVideoVlinkFreezeLastFrame(650, true, strategies), 1);
    EXPECT_TRUE(VlinkTraced("decnode of inEngNo:650 is null."));
    auto dec = Make<VirtualDecoderNode>(650);
    // An empty list is accepted with 0 and a trace line, but the decoder has nothing waiting
    // afterwards.
    EXPECT_EQ(NuviVideoVlinkFreezeLastFrame(650, true, strategies), 0);
    EXPECT_TRUE(VlinkTraced("[DEC_650] freeze strategy is empty."));
    NuviVideoDefreezeStrategy got{};
    EXPECT_FALSE(dec->GetDecFreeze(got));
    // Two entries go in and only the first is kept, strategy 7 with flag 1. The freeze argument is
    // false this time, and the strategy is stored all the same.
    strategies = {{7, 1, {}}, {9, 0, {}}};
    EXPECT_EQ(NuviVideoVlinkFreezeLastFrame(650, false, strategies), 0);
    ASSERT_TRUE(dec->GetDecFreeze(got));
    EXPECT_EQ(got.strategy, 7u);
    EXPECT_EQ(got.flag, 1);

    EXPECT_EQ(NuviVideoVlinkVoSetDefaultImage(650, 0, nullptr), 0);
    EXPECT_EQ(NuviVideoVlinkVoSetDefaultImage(651, 0, nullptr), 1);
    EXPECT_TRUE(VlinkTraced("node isn't exist! videoPort[651]"));

    // Three stages of the lookup are tried in turn: no container for the node, a container naming
    // an image without a node, and at last a preview node that has no such window.
    EXPECT_NE(NuviVideoVlinkVoStopRender(659, 1), 0) << "no container";
    BindNode(660, 652);
    EXPECT_EQ(NuviVideoVlinkVoStopRender(660, 1), 1);
    EXPECT_TRUE(VlinkTraced("not find OutputNode!"));
    auto preview = Make<VideoPreviewNode>(652);
    EXPECT_EQ(NuviVideoVlinkVoStopRender(660, 77), 1) << "no render for that window";
    EXPECT_TRUE(VlinkTraced("[VO_652] find winHandle failed."));

    EXPECT_EQ(NuviVideoSetCapResolution(653, 640, 360), 1);
    EXPECT_TRUE(VlinkTraced("node isn't exist! viPort[653]"));
    // A node that is not a capture node answers 0 and ignores the size. The strategy set earlier
    // is read again to show that the decoder was left alone.
    EXPECT_EQ(NuviVideoSetCapResolution(650, 640, 360), 0) << "a decoder: nothing changes";
    ASSERT_TRUE(dec->GetDecFreeze(got));
    EXPECT_EQ(got.strategy, 7u);
    auto camera = Make<CameraCaptureNode>(654);
    tagCameraCaptureParams cap{};
    cap.width = 1920;
    cap.height = 1080;
    cap.frameRate = 30;
    ASSERT_EQ(camera->SetParam(cap), 0);
    EXPECT_EQ(NuviVideoSetCapResolution(654, 1280, 720), 0);
    tagCameraCaptureParams now{};
    ASSERT_EQ(camera->GetParam(now), 0);
    EXPECT_EQ(now.width, 1280u);
    EXPECT_EQ(now.height, 720u);
    // Only width and height are replaced; the rate of 30 from the earlier parameters has to
    // survive.
    EXPECT_EQ(now.frameRate, 30u);
    EXPECT_TRUE(VlinkTraced("updataCapture resolution w:1280 h:720 vi:654"));
}
