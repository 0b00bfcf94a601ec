/*
 * Decoded images through the decoder bridge and the preview node into a
 * recording render callback: the real nodes, the node pool, the decode
 * builder, real graphic buffers, and a decoder release function that counts
 * what comes back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "jvqv_main_ctrl.h"
#include "nuvi_video_vlink_builder.h"
#include "nuvi_video_vlink_nodes.h"
#include "vlink_render_support.h"
#include "vlink_test_support.h"

namespace {

const u8 kGrey[3] = {128, 128, 128};

/* What the decoder got back: each image once, with its strategy slot. */
struct Returned {
    std::mutex lock;
    std::vector<OS_S_VIDEO_CODEC_IMG_INFO> images;  // guarded by lock
    std::vector<unsigned> nodes;                    // guarded by lock
    // Atomic because the test changes it while the release function may be running on another
    // thread.
    std::atomic<unsigned> answer{1};

    size_t Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return images.size();
    }
};
// Global because the decoder receives the release function as a bare address, with no room for an
// object to go with it. SetUp empties it before each test.
Returned g_returned;

/* The decoder takes the image back (answer 1) and frees it, or refuses it (0). */
unsigned ReleaseToDecoder(unsigned nodeId, OS_S_VIDEO_CODEC_IMG_INFO *image)
{
    // Read once, so that freeing the image and the answer returned always agree, even if a test
    // changes the setting in between.
    const unsigned answer = g_returned.answer.load();
    {
        std::lock_guard<std::mutex> hold(g_returned.lock);
        // The record is copied before the image may be deleted. Its graphicBuffer pointer is then
        // not to be followed; the plain fields, such as the strategy word, remain good.
        g_returned.images.push_back(*image);
        g_returned.nodes.push_back(nodeId);
    }
    // Answer 1 means that the decoder has taken ownership and frees both parts. With 0 both still
    // belong to the node, which then has to delete them.
    if (answer != 0) {
        delete static_cast<OsvGraphicBuffer *>(image->graphicBuffer);
        delete image;
    }
    return answer;
}

struct Reports {
    std::mutex lock;
    std::vector<NuviVideoDisplayWinInfo> infos;  // guarded by lock
    // Returns a copy and leaves the list as it was, so sizes are totals since the list was last
    // cleared, not counts since the previous call.
    std::vector<NuviVideoDisplayWinInfo> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        return infos;
    }
};
Reports g_reports;

// Makes a heap image together with its own buffer. When the receiving call gives 0 the pair passes
// to the node; when it refuses, the caller still owns both. The strategy word begins at -1, which
// the tests read as no strategy.
OS_S_VIDEO_CODEC_IMG_INFO *DecodedImage(u32 width = 64, u32 height = 32)
{
    auto *image = new OS_S_VIDEO_CODEC_IMG_INFO();
    image->graphicBuffer = MakeFrame(width, height, kGrey, kGrey);
    image->defreezeWord = -1;
    return image;
}

tagNuviVideoVDecParam DecParam(u32 imgNo, const char *watermark = nullptr)
{
    tagNuviVideoVDecParam p{};
    p.ImgNo = imgNo;
    p.releaseBuffer = reinterpret_cast<void *>(&ReleaseToDecoder);
    if (watermark != nullptr) {
        p.option = 1;
        // The record was zero-filled and the last byte is left out of the copy, so a long name is
        // cut but still terminated.
        std::strncpy(p.name, watermark, sizeof(p.name) - 1);
    }
    return p;
}

// Each pair is a surface handle and the image number shown there. The list may hold at most
// NUVI_VIDEO_VO_SUB_NUM pairs, as the loop writes straight into the record's slots.
tagNuviVideoVoChnParam Channel(const std::vector<std::pair<u64, u32>> &windows)
{
    tagNuviVideoVoChnParam p{};
    p.colorSpace = 3;
    // The draw function travels as an integer in this field, and the preview node hands it to its
    // renders as their callback.
    p.chnWord = reinterpret_cast<uintptr_t>(&RecordRender);
    for (size_t i = 0; i < windows.size(); i++) {
        p.sub[i].surfaceId = windows[i].first;
        p.sub[i].SrcImg = windows[i].second;
    }
    p.subNum = static_cast<u32>(windows.size());
    return p;
}

class Display : public ::testing::Test {
protected:
    void SetUp() override
    {
        VlinkTraceCapture();
        g_rendered.Clear();
        {
            std::lock_guard<std::mutex> hold(g_returned.lock);
            g_returned.images.clear();
            g_returned.nodes.clear();
        }
        // Set back to accepting, since a test that refuses images leaves its answer in the global.
        g_returned.answer.store(1);
        {
            std::lock_guard<std::mutex> hold(g_reports.lock);
            g_reports.infos.clear();
        }
        // Captures nothing and touches only a global, so it stays valid if it is called after this
        // fixture has been destroyed.
        std::function<int(NuviVideoDisplayWinInfo &)> report = [](NuviVideoDisplayWinInfo &info) {
            std::lock_guard<std::mutex> hold(g_reports.lock);
            g_reports.infos.push_back(info);
            return 0;
        };
        ASSERT_EQ(NuviVideoSetWinReportCb(report), 0);
    }
    void TearDown() override
    {
        // Nodes are taken down in two passes: first all of them are stopped and unlinked, then
        // they are deleted. That way no node is deleted while a neighbour still runs or is linked
        // to it.
        for (unsigned id : m_made) {
            VideoVlinkNode::Ptr node = VideoVlinkNode::GetNodeByUnique<VideoVlinkNode>(id);
            if (node == nullptr) {
                continue;
            }
            (void)node->StopProcess();
            // Walks a copy because the calls in the body change the node's own list. The link is
            // held at both ends, so it is cut once from each side.
            for (const VideoVlinkNode::Ptr &next : node->CopyNextList()) {
                (void)node->DisconnectFromNode(next, true);
                (void)next->DisconnectFromNode(node, false);
            }
        }
        // The builder that linked the decoder goes before the node of the same number.
        for (unsigned id : m_made) {
            VlinkBuilderFactory::GetInstance().DeleteBuilder(id);
            (void)VideoVlinkNode::DeleteNodeByUnique(id);
        }
    }

    // Registers the decoder and sets its parameters but does not start it. Until Bind or
    // StartProcess runs, images sent to it are refused.
    std::shared_ptr<VirtualDecoderNode> Decoder(u32 imgNo, const char *watermark = nullptr)
    {
        m_made.push_back(imgNo);
        auto node = std::dynamic_pointer_cast<VirtualDecoderNode>(
            VideoVlinkNode::CreateNodeByUnique<VirtualDecoderNode>(imgNo));
        EXPECT_NE(node, nullptr);
        EXPECT_EQ(node->SetParam(DecParam(imgNo, watermark)), 0);
        return node;
    }

    std::shared_ptr<VideoPreviewNode> Preview(u32 id, const std::vector<std::pair<u64, u32>> &windows)
    {
        m_made.push_back(id);
        auto node =
            std::dynamic_pointer_cast<VideoPreviewNode>(VideoVlinkNode::CreateNodeByUnique<VideoPreviewNode>(id));
        EXPECT_NE(node, nullptr);
        EXPECT_EQ(node->SetParam(Channel(windows)), 0);
        return node;
    }

    /* Links decoder to preview through the decode builder, which starts both. */
    void Bind(u32 decoder, u32 preview)
    {
        std::shared_ptr<VlinkBuilder> builder = VlinkBuilderFactory::GetInstance().GetBuilder(decoder);
        ASSERT_NE(builder, nullptr);
        // An ASSERT in a helper returns from the helper only. The test goes on after a failed
        // Bind, and its later checks fail as well.
        ASSERT_EQ(builder->BindVo(preview), 0);
    }

    /* Sends n images and waits until every one is back. */
    void Send(u32 imgNo, int n, int decId = 0)
    {
        // The returned images are counted over the whole test, so the wait is for the earlier
        // count plus n.
        const size_t before = g_returned.Count();
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(NuviVideoReceiveVDecFrame(static_cast<unsigned>(decId), imgNo, DecodedImage()), 0);
        }
        // Callers look at g_rendered straight after this, relying on an image coming back only
        // when the windows showing it have finished drawing.
        ASSERT_TRUE(WaitUntil([&] { return g_returned.Count() == before + static_cast<size_t>(n); }));
    }

    std::vector<unsigned> m_made;
};

TEST_F(Display, EachWindowDrawsEveryFrameAndReportsItsFirstOnce)
{
    // The handle needs more than 32 bits. Drawing is counted under the full value, while the
    // report has room only for the low half, 0x23456789.
    const u64 wide = 0x123456789ull;
    auto dec = Decoder(150);
    auto vo = Preview(400, {{wide, 150}, {0x22, 150}, {0x33, 151}});
    Bind(150, 400);
    Send(150, 3);
    EXPECT_EQ(g_rendered.CountFor(wide), 3u);
    EXPECT_EQ(g_rendered.CountFor(0x22), 3u);
    EXPECT_EQ(g_rendered.CountFor(0x33), 0u) << "another image";
    std::vector<NuviVideoDisplayWinInfo> reports = g_reports.Take();
    ASSERT_EQ(reports.size(), 2u);
    std::vector<u32> surfaces;
    for (const NuviVideoDisplayWinInfo &r : reports) {
        // The reported port is the image number less 88: 150 gives 62, and in the next test 177
        // gives 89.
        EXPECT_EQ(r.viPortId, 62u);
        EXPECT_EQ(r.isDec, 1u);
        EXPECT_EQ(r.reportType, 0u);
        surfaces.push_back(r.surfaceId);
    }
    EXPECT_EQ(surfaces, (std::vector<u32>{0x22u, 0x23456789u})) << "in handle order, low 32 bits";
    EXPECT_EQ(dec->InFlight(), 0u);
    for (const RenderedFrame &f : g_rendered.Frames()) {
        EXPECT_EQ(f.header.width, 64u);
        EXPECT_EQ(f.header.layout, NUVI_VIDEO_RENDER_LAYOUT_YUV);
    }
}

TEST_F(Display, OnlyDecoderImagesAreReported)
{
    // Images 150 to 177 count as decoder images. Both ends are tried together with their outer
    // neighbours, 149 and 178, for which no report may come.
    struct {
        u32 imgNo;
        bool reported;
        u32 port;
    } cases[] = {{149, false, 0}, {150, true, 62}, {177, true, 89}, {178, false, 0}};
    for (const auto &c : cases) {
        // Made directly and not through the registry, since only the reporting is under test. It
        // is gone at the end of the loop body and needs no entry in m_made.
        auto vo = std::make_shared<VideoPreviewNode>(401);
        {
            std::lock_guard<std::mutex> hold(g_reports.lock);
            g_reports.infos.clear();
        }
        vo->ReportFirstFrame(c.imgNo, 0x44);
        std::vector<NuviVideoDisplayWinInfo> got = g_reports.Take();
        ASSERT_EQ(got.size(), c.reported ? 1u : 0u) << c.imgNo;
        if (c.reported) {
            NuviVideoDisplayWinInfo want;
            // Set byte by byte so that padding is zero as well; the comparison below covers the
            // whole record, padding included.
            std::memset(&want, 0, sizeof(want));
            want.viPortId = c.port;
            want.isDec = 1;
            want.surfaceId = 0x44;
            EXPECT_EQ(std::memcmp(&got[0], &want, sizeof(want)), 0) << "all other bytes zero";
        }
    }
}

TEST_F(Display, ARefusedReleaseFreesBufferAndRecord)
{
    Decoder(152);
    Preview(402, {{0x10, 152}});
    Bind(152, 402);
    // From here on the release function leaves the images alone, so the node itself has to free
    // them.
    g_returned.answer.store(0);
    Send(152, 4);
    EXPECT_TRUE(VlinkTraced("[DEC_152] ReleaseFrame failed! force delete buffer!"));
    std::lock_guard<std::mutex> hold(g_returned.lock);
    // Four images give four calls: a refusal is not followed by a second attempt.
    EXPECT_EQ(g_returned.nodes, (std::vector<unsigned>{152, 152, 152, 152})) << "once per image";
}

TEST_F(Display, OnlyTheLastStrategySetBeforeAnImageReachesIt)
{
    auto dec = Decoder(153);
    Preview(403, {{0x10, 153}});
    Bind(153, 403);
    // The flag is the strategy's lowest bit, so 7, 8 and 9 carry 1, 0 and 1. Each call replaces
    // the one before, and only 9 with flag 1 is left waiting.
    for (u32 s : {7u, 8u, 9u}) {
        std::vector<NuviVideoDefreezeStrategy> one{{s, static_cast<u8>(s & 1), {0, 0, 0}}};
        ASSERT_EQ(NuviVideoVlinkFreezeLastFrame(153, true, one), 0);
    }
    NuviVideoDefreezeStrategy waiting{};
    ASSERT_TRUE(dec->GetDecFreeze(waiting));
    EXPECT_EQ(waiting.strategy, 9u);
    // Sent one at a time so that images[0] is certain to be the first image after the setting and
    // images[1] the one following it.
    Send(153, 1);
    Send(153, 1);
    std::lock_guard<std::mutex> hold(g_returned.lock);
    NuviVideoDefreezeStrategy carried{};
    // The strategy record lies in the image starting at defreezeWord, and copying the bytes reads
    // it without casting pointers.
    std::memcpy(&carried, &g_returned.images[0].defreezeWord, sizeof(carried));
    EXPECT_EQ(carried.strategy, 9u);
    EXPECT_EQ(carried.flag, 1u);
    EXPECT_EQ(g_returned.images[1].defreezeWord, -1) << "the next image carries nothing new";
    EXPECT_EQ(g_returned.images[1].switchState, 0u);
    // The first image used up the waiting strategy, so nothing is left to read.
    EXPECT_FALSE(dec->GetDecFreeze(waiting));
}

TEST_F(Display, AnImageIsRefusedWithABadDecoderIdOrWhileClosed)
{
    auto dec = Decoder(154);
    OS_S_VIDEO_CODEC_IMG_INFO *image = DecodedImage();
    EXPECT_EQ(NuviVideoReceiveVDecFrame(0, 154, image), 1) << "not started";
    ASSERT_EQ(dec->StartProcess(), 0);
    struct {
        int decId;
        int result;
    } cases[] = {{32, 1}, {31, 0}, {-1, 0}};
    // 31 is the highest ordinary decoder id and 32 is refused. -1 becomes the largest unsigned
    // value in the cast and is nevertheless accepted, so a plain upper limit would be the wrong
    // check.
    for (const auto &c : cases) {
        const size_t before = g_returned.Count();
        const int ret = NuviVideoReceiveVDecFrame(static_cast<unsigned>(c.decId), 154, image);
        EXPECT_EQ(ret, c.result) << c.decId;
        if (ret == 0) {
            // No next node: the image goes straight back.
            ASSERT_TRUE(WaitUntil([&] { return g_returned.Count() == before + 1; }));
            // An accepted image is gone, so the next round needs a new one. After a refusal the
            // same image is offered again.
            image = DecodedImage();
        }
    }
    EXPECT_TRUE(VlinkTraced("invalid vdecId[32]!"));
    EXPECT_TRUE(VlinkTraced("ReceiveVdecFrame param check failed"));
    EXPECT_TRUE(VlinkTraced("[DEC_154] m_nextNodes is empty!"));
    // The buffer is kept aside while the image is sent without it. The refused image stays with
    // the test, so both are deleted by hand at the end.
    auto *buffer = static_cast<OsvGraphicBuffer *>(image->graphicBuffer);
    image->graphicBuffer = nullptr;
    EXPECT_EQ(NuviVideoReceiveVDecFrame(0, 154, image), 1);
    EXPECT_TRUE(VlinkTraced("null pBuffer!"));
    EXPECT_EQ(NuviVideoReceiveVDecFrame(0, 154, nullptr), 1);
    EXPECT_EQ(NuviVideoReceiveVDecFrame(0, 999, image), 1) << "no such node";
    delete buffer;
    delete image;
}

TEST_F(Display, TheImageNumberParameterStopsAt225)
{
    auto dec = Decoder(155);
    struct {
        u32 imgNo;
        int result;
    } cases[] = {{0, 0}, {225, 0}, {226, 1}, {0xFFFFFFFFu, 1}};
    // 225 is the last number accepted. It comes before the two refused ones, so reading 225
    // afterwards shows that neither of them overwrote the parameters.
    for (const auto &c : cases) {
        EXPECT_EQ(dec->SetParam(DecParam(c.imgNo)), c.result) << c.imgNo;
    }
    EXPECT_EQ(dec->GetParam().ImgNo, 225u) << "a refused record is not kept";
    EXPECT_TRUE(VlinkTraced("[DEC_155] invalid imgNo[226]!"));
}

TEST_F(Display, ImagesAreMarkedWithTheParameterImageNumber)
{
    Decoder(156);
    Preview(404, {{0x10, 156}});
    Bind(156, 404);
    tagNuviVideoVDecParam param = DecParam(156);
    auto dec = VideoVlinkNode::GetNodeByUnique<VirtualDecoderNode>(156);
    ASSERT_EQ(dec->SetParam(param), 0);
    const size_t before = g_returned.Count();
    // Calls the node itself, because the C function uses the number to find the node and 77 would
    // lead nowhere. The window is set to image 156 and still draws, so the mark came from the
    // parameter.
    ASSERT_EQ(dec->ReceiveVdecFrame(0, 77, DecodedImage()), 0) << "the argument is not the image number";
    ASSERT_TRUE(WaitUntil([&] { return g_returned.Count() == before + 1; }));
    EXPECT_EQ(g_rendered.CountFor(0x10), 1u);
}

TEST_F(Display, AnUpdateDroppingOneOfThreeWindowsDeletesExactlyItsRender)
{
    Decoder(157);
    auto vo = Preview(405, {{0x1, 157}, {0x2, 157}, {0x3, 157}});
    Bind(157, 405);
    Send(157, 1);
    EXPECT_EQ(vo->CreatedWindows(), (std::set<u64>{1, 2, 3}));
    // Only the window missing from the new list loses its render. Windows 0x1 and 0x3 keep theirs,
    // and so do not report a first frame again.
    ASSERT_EQ(vo->UpdateParam(Channel({{0x1, 157}, {0x3, 157}})), 0);
    EXPECT_EQ(vo->CreatedWindows(), (std::set<u64>{1, 3}));
    EXPECT_TRUE(VlinkTraced("[VO_405] Delete old handle[0x2]"));
    Send(157, 1);
    EXPECT_EQ(g_rendered.CountFor(0x1), 2u);
    EXPECT_EQ(g_rendered.CountFor(0x2), 1u);
    EXPECT_EQ(g_rendered.CountFor(0x3), 2u);
    EXPECT_EQ(g_reports.Take().size(), 3u) << "no second first-frame report";

    // Window 0x2 gets a new render with no memory of the earlier one. Its next frame is a first
    // frame again and brings the total from 3 to 4.
    ASSERT_EQ(vo->UpdateParam(Channel({{0x1, 157}, {0x3, 157}, {0x2, 157}})), 0);
    Send(157, 1);
    EXPECT_EQ(g_reports.Take().size(), 4u) << "a window made again reports again";
}

TEST_F(Display, TheWatermarkReachesTheRendersOfItsImage)
{
    auto dec = Decoder(158, "room 4");
    auto vo = Preview(406, {{0x1, 158}, {0x2, 159}});
    Bind(158, 406);
    JvqvRenderParams params{};
    // No image has been sent yet: linking the nodes is enough to bring the decoder's watermark to
    // the renders that show its image.
    ASSERT_EQ(vo->GetRenderParams(0x1, params), 0);
    EXPECT_EQ(params.watermarkEnable, 1u);
    EXPECT_STREQ(params.watermark, "room 4");
    EXPECT_EQ(params.kind, JVQV_RENDER_KIND_PREVIEW);
    EXPECT_EQ(params.colorSpace, 3u);
    EXPECT_EQ(params.renderCallback, &RecordRender);
    ASSERT_EQ(vo->GetRenderParams(0x2, params), 0);
    EXPECT_EQ(params.watermarkEnable, 0u) << "another image";

    // Parameters without a name clear both the switch and the text in the render.
    tagNuviVideoVDecParam off = DecParam(158);
    ASSERT_EQ(dec->UpdateParam(off), 0);
    ASSERT_EQ(vo->GetRenderParams(0x1, params), 0);
    EXPECT_EQ(params.watermarkEnable, 0u);
    EXPECT_STREQ(params.watermark, "");

    // The number of trace lines serves as evidence of silence: repeating the same parameters must
    // add none.
    const size_t lines = VlinkTraceLines().size();
    ASSERT_EQ(dec->UpdateParam(off), 0);
    EXPECT_EQ(VlinkTraceLines().size(), lines) << "an unchanged watermark sends nothing";
    ASSERT_EQ(dec->UpdateParam(DecParam(158, "room 5")), 0);
    ASSERT_EQ(vo->GetRenderParams(0x1, params), 0);
    EXPECT_STREQ(params.watermark, "room 5");
}

TEST_F(Display, AStoppedWindowTakesFramesWithoutDrawingAndTheNodeGoesOn)
{
    Decoder(160);
    auto vo = Preview(407, {{0x1, 160}, {0x2, 160}});
    Bind(160, 407);
    EXPECT_EQ(vo->RenderStop(0x9), 1) << "no such window";
    ASSERT_EQ(vo->RenderStop(0x1), 0);
    // The draw callback now reports failure for the window that is still active. Both images must
    // come back even so, and window 0x2 must be tried for each of them.
    g_rendered.answer.store(1);  // a window gone under the drawer
    Send(160, 2);
    EXPECT_EQ(g_rendered.CountFor(0x1), 0u);
    EXPECT_EQ(g_rendered.CountFor(0x2), 2u);
    EXPECT_TRUE(VlinkTraced("render has stopped."));
    ASSERT_EQ(vo->StopProcess(), 0);
    EXPECT_TRUE(vo->CreatedWindows().empty());
}

TEST_F(Display, AChannelShowsAtMostFortyWindowsEachWithOneRender)
{
    std::vector<std::pair<u64, u32>> windows;
    for (u64 w = 1; w <= NUVI_VIDEO_VO_SUB_NUM; w++) {
        windows.emplace_back(w, 150);
    }
    tagNuviVideoVoChnParam param = Channel(windows);
    // The count claims one window more than there are slots, so the node has to limit it itself.
    // The check on voPort2 makes sure that this field was not taken for another window handle.
    param.subNum = NUVI_VIDEO_VO_SUB_NUM + 1;  // more than the record holds
    auto vo = Preview(409, {});
    ASSERT_EQ(vo->SetParam(param), 0);
    // Started without a builder or a decoder: the renders are made from the window list at the
    // start, before any frame arrives.
    ASSERT_EQ(vo->StartProcess(), 0);
    EXPECT_EQ(vo->CreatedWindows().size(), NUVI_VIDEO_VO_SUB_NUM);
    EXPECT_EQ(vo->CreatedWindows().count(param.voPort2), 0u) << "nothing read past the windows";
    ASSERT_EQ(vo->StopProcess(), 0);

    // A handle listed twice, and a list set before the start: one render each.
    auto twice = Preview(410, {});
    // The first list arrives before the start and is then replaced. Handle 0x5 appears twice with
    // different images, yet the start must make a single render for it.
    ASSERT_EQ(twice->UpdateParam(Channel({{0x5, 150}, {0x5, 151}})), 0);
    ASSERT_EQ(twice->SetParam(Channel({{0x5, 150}, {0x5, 151}, {0x6, 150}})), 0);
    ASSERT_EQ(twice->StartProcess(), 0);
    EXPECT_EQ(twice->CreatedWindows(), (std::set<u64>{5, 6}));
}

TEST_F(Display, WindowListsChangeAndStopWhileFramesAreDrawn)
{
    Decoder(161);
    auto vo = Preview(408, {{0x1, 161}, {0x2, 161}, {0x3, 161}});
    Bind(161, 408);
    const size_t before = g_returned.Count();
    constexpr int kFrames = 300;
    std::atomic<int> refused{0};
    std::atomic<bool> sent{false};
    std::thread decoder([&] {
        for (int i = 0; i < kFrames; i++) {
            OS_S_VIDEO_CODEC_IMG_INFO *image = DecodedImage();
            // A refused image still belongs to this thread, which frees it so that the test does
            // not leak; the count is checked after the join.
            if (NuviVideoReceiveVDecFrame(0, 161, image) != 0) {
                refused.fetch_add(1);
                delete static_cast<OsvGraphicBuffer *>(image->graphicBuffer);
                delete image;
            }
        }
        sent.store(true);
    });
    // Runs until the sender is done and for at least 20 rounds, so the list is changed that often
    // even if the sender finishes quickly.
    for (int flips = 0; !sent.load() || flips < 20; flips++) {
        // Even rounds drop window 0x2. Odd rounds bring it back and stop 0x3, so renders are made,
        // deleted and stopped while frames are being drawn.
        if (flips % 2 == 0) {
            (void)vo->UpdateParam(Channel({{0x1, 161}, {0x3, 161}}));
        } else {
            (void)vo->UpdateParam(Channel({{0x1, 161}, {0x2, 161}, {0x3, 161}}));
            (void)vo->RenderStop(0x3);
        }
    }
    decoder.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(WaitUntil([&] { return g_returned.Count() == before + kFrames; }));
    // Window 0x1 is in all the lists and is not stopped, so it alone has a known count. What the
    // other two draw depends on timing.
    EXPECT_EQ(g_rendered.CountFor(0x1), static_cast<size_t>(kFrames)) << "the window that stays draws every frame";
}

TEST_F(Display, EveryWindowShowsTheFramesInTheOrderTheDecoderGaveThem)
{
    Decoder(162);
    Preview(411, {{0x5, 162}, {0x6, 162}});
    Bind(162, 411);
    const size_t before = g_returned.Count();
    constexpr u32 kFrames = 10000;
    for (u32 i = 0; i < kFrames; i++) {
        // Small pictures keep 10000 frames cheap, and the first row still has room for the
        // four-byte number.
        OS_S_VIDEO_CODEC_IMG_INFO *image = DecodedImage(16, 16);
        // The frame's number in its first luma bytes, which the render hands on.
        std::memcpy(static_cast<OsvGraphicBuffer *>(image->graphicBuffer)->GetPlaneAddr(0), &i, sizeof(i));
        ASSERT_EQ(NuviVideoReceiveVDecFrame(0, 162, image), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return g_returned.Count() == before + kFrames; }));
    const std::vector<RenderedFrame> frames = g_rendered.Frames();
    for (u64 window : {0x5ull, 0x6ull}) {
        std::vector<u32> shown;
        for (const RenderedFrame &f : frames) {
            if (f.window == window && f.head.size() >= sizeof(u32)) {
                u32 number = 0;
                std::memcpy(&number, f.head.data(), sizeof(number));
                shown.push_back(number);
            }
        }
        // Checked first because the last loop reads kFrames entries by index.
        ASSERT_EQ(shown.size(), static_cast<size_t>(kFrames)) << "window " << window;
        size_t backwards = 0;
        for (size_t i = 1; i < shown.size(); i++) {
            // Counts steps back over the whole run, so a failure tells how often the order broke.
            // The exact comparison after it also catches a frame shown twice in place of a lost
            // one.
            backwards += shown[i] < shown[i - 1] ? 1 : 0;
        }
        EXPECT_EQ(backwards, 0u) << "window " << window << ": an older frame shown after a newer one";
        for (u32 i = 0; i < kFrames; i++) {
            ASSERT_EQ(shown[i], i) << "window " << window;
        }
    }
}

TEST(FrameRate, TheRateCountsStampsOverWholeMilliseconds)
{
    // Static so that the clock can use them without capturing anything. One stamp is supplied per
    // Record(), so computing the rate must not read the clock again.
    static std::vector<u64> stamps;
    static size_t next = 0;
    auto clock = []() -> u64 { return stamps[next++]; };
    // The rate is the number of stamps kept, not the gaps between them, divided by the span in
    // whole milliseconds. Stamps at 0 and 2 ms give 2 / 0.002 = 1000. With a window of 2 only the
    // stamps at 2 and 3 ms remain, giving 2 / 0.001 = 2000. A span of zero gives 0 and avoids a
    // division by zero.
    struct {
        std::vector<u64> ns;
        unsigned long window;
        double rate;
    } cases[] = {
        {{}, 200, 0.0},
        {{5000000}, 200, 0.0},
        {{1000000, 1000100, 1999999}, 200, 0.0},  // all within one millisecond
        {{0, 2000000}, 200, 1000.0},
        {{0, 1000000, 2000000, 3000000}, 2, 2000.0},  // the oldest go
    };
    for (const auto &c : cases) {
        stamps = c.ns;
        // The position starts again with each list, otherwise the clock would read past the end of
        // a shorter one.
        next = 0;
        FrameRateRecorder recorder("FrameRateRecorder", c.window, 100, clock);
        for (size_t i = 0; i < c.ns.size(); i++) {
            recorder.Record();
        }
        EXPECT_DOUBLE_EQ(recorder.GetRate(), c.rate) << c.ns.size() << " stamps";
    }
    // 200 stamps spread over exactly 4,000 ms.
    stamps.clear();
    for (u64 i = 0; i < 200; i++) {
        stamps.push_back(i * 4000000000ull / 199);
    }
    stamps.back() = 4000000000ull;
    next = 0;
    FrameRateRecorder recorder("FrameRateRecorder", 200, 100, clock);
    for (int i = 0; i < 200; i++) {
        recorder.Record();
    }
    // 200 stamps over 4 seconds give exactly 50. Counting the 199 gaps instead would give 49.75,
    // so this value settles which of the two is meant.
    EXPECT_DOUBLE_EQ(recorder.GetRate(), 50.0);
}

}  // namespace
