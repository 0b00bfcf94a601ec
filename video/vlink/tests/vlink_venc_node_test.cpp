// The encoder bridge: records handed to a test encoder-output callback that
// keeps the frames, from a real screen capture and from hand-made buffers;
// every frame's reference comes back exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

#include "nuvi_testing.h"
#include "nuvi_video_vlink_api.h"
#include "nuvi_video_vlink_nodes.h"
#include "vlink_test_support.h"

namespace {

/* What the test's engine side saw. */
struct Engine {
    std::mutex lock;
    std::deque<VlinkEncFrameRecord *> records;  // taken, not yet given back
    // Holds refused records as well, so it can be longer than the pixel lists, which grow only for
    // taken frames.
    std::vector<u64> sequences;
    std::vector<u8> firstY, firstU, firstV;      // one pixel per plane of each frame
    u32 refuse = 0;                              // frames to refuse first
    u32 refused = 0;
    u32 creates = 0;
    u32 createResult = 0;
};
// The encoder callbacks carry no user pointer, so they find the running test's engine through this
// global. SetUp points it at the fixture's member.
Engine *g_engine = nullptr;

// Returns 1 when the frame is taken, which leaves its reference with the engine until the record
// is released, and 0 when it is refused. The sequence is stored before any check, so a refused
// frame still shows up in the numbering.
u32 EncOut(u32 imgNo, u32 osNodeId, u32 type, void *data)
{
    auto *record = static_cast<VlinkEncFrameRecord *>(data);
    std::lock_guard<std::mutex> hold(g_engine->lock);
    g_engine->sequences.push_back(record->sequence);
    // The arguments must agree with the record. A mismatch is refused without using up the planned
    // refusals, and the test then sees too few frames taken.
    if (record->imgNo != imgNo || record->osNodeId != osNodeId || record->outType != type) {
        return 0;
    }
    if (g_engine->refused < g_engine->refuse) {
        ++g_engine->refused;
        return 0;
    }
    auto *frame = static_cast<OsvGraphicBuffer *>(record->buffer);
    // For a 1280 by 720 frame this is pixel (160, 90). The chroma planes are half as wide and half
    // as high, so the same spot is (80, 45) there.
    const u32 cx = frame->width / 8, cy = frame->height / 8;  // away from the cursor in the middle
    g_engine->firstY.push_back(frame->GetPlaneAddr(0)[cy * frame->GetStride(0) + cx]);
    g_engine->firstU.push_back(frame->GetPlaneAddr(1)[cy / 2 * frame->GetStride(1) + cx / 2]);
    g_engine->firstV.push_back(frame->GetPlaneAddr(2)[cy / 2 * frame->GetStride(2) + cx / 2]);
    g_engine->records.push_back(record);
    return 1;  // taken
}

u32 EncCreate(u32, u32, u32)
{
    std::lock_guard<std::mutex> hold(g_engine->lock);
    ++g_engine->creates;
    // Anything but 0 makes the node's StartProcess fail with this same value.
    return g_engine->createResult;
}

VencDevInfo EncInfo(u32 imgNo, u32 w, u32 h)
{
    VencDevInfo info{};
    info.srcViPort = 77;
    info.voPort = 3;
    info.imgNo = imgNo;
    info.EncMagicNum = 600 + imgNo;
    info.width = w;
    info.height = h;
    info.ulFrameRate = 20;
    info.enNodeType = 4;
    info.encOutFunc = &EncOut;
    info.encCreateFunc = &EncCreate;
    return info;
}

class EncoderBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_engine = &m_engine;
        VlinkTraceCapture();
    }
    void TearDown() override
    {
        // Held records go back first, while their nodes still exist. The global is cleared only
        // after the nodes are deleted, because the callbacks use it without a null check.
        ReleaseAll();
        for (unsigned id : m_made) {
            (void)VideoVlinkNode::DeleteNodeByUnique(id);
        }
        g_engine = nullptr;
    }

    std::shared_ptr<VirtualEncoderNode> Encoder(unsigned id, const VencDevInfo &info)
    {
        m_made.push_back(id);
        // The cast down is valid because the node was created as this very type under this id.
        auto enc = std::static_pointer_cast<VirtualEncoderNode>(VideoVlinkNode::CreateNodeByUnique<VirtualEncoderNode>(id));
        EXPECT_EQ(enc->SetParam(info), 0);
        return enc;
    }

    /* The engine gives every record it holds back. */
    void ReleaseAll()
    {
        std::deque<VlinkEncFrameRecord *> records;
        {
            std::lock_guard<std::mutex> hold(m_engine.lock);
            // Takes the whole list under the lock and releases the records without it, so EncOut
            // is free to add new ones meanwhile.
            records.swap(m_engine.records);
        }
        for (VlinkEncFrameRecord *r : records) {
            EXPECT_EQ(NuviVideoReleaseVEncFrame(r), 0);
        }
    }

    // Counts every frame ever taken, not those held now: ReleaseAll empties the records but leaves
    // the pixel lists alone.
    size_t Taken()
    {
        std::lock_guard<std::mutex> hold(m_engine.lock);
        return m_engine.firstY.size();
    }

    Engine m_engine;
    std::vector<unsigned> m_made;
};

}  // namespace

TEST_F(EncoderBridge, ScreenFramesReachTheEncoderAsNumberedRecords)
{
    // Must come first: it sets DISPLAY, which the next statement reads with getenv and which would
    // otherwise be null if unset.
    ASSERT_TRUE(VlinkTestDisplay());
    ASSERT_TRUE(nuvi::testing::RunProgram({"env", "DISPLAY=" + std::string(getenv("DISPLAY")), "xsetroot", "-solid",
                                           "#ff0000"}));
    m_made.push_back(90);
    auto screen = std::static_pointer_cast<ScreenCaptureNode>(VideoVlinkNode::CreateNodeByUnique<ScreenCaptureNode>(90));
    ViDevInfo vi{};
    vi.imgNo = 90;
    vi.width = 1920;
    vi.height = 1080;
    vi.captureFps = vi.outFps = 30;
    ASSERT_EQ(screen->SetParam(vi), 0);
    auto enc = Encoder(206, EncInfo(206, 1280, 720));
    VideoNodeRequirement wanted{};
    enc->GetRequirement(wanted);
    EXPECT_EQ(wanted.width, 1280u);
    ASSERT_EQ(enc->StartProcess(), 0);
    // Starting again succeeds without a second call to EncCreate, as the count below shows.
    ASSERT_EQ(enc->StartProcess(), 0);
    EXPECT_EQ(m_engine.creates, 1u) << "the encoder is created once";
    ASSERT_EQ(screen->ConnectToNode(enc), 0);
    ASSERT_EQ(enc->ConnectFromNode(screen), 0);
    // The screen is captured at 1920 by 1080 while the encoder wants 1280 by 720, so the frames
    // handed over are scaled.
    ASSERT_EQ(screen->SetEncodeResolution(1280, 720), 0);
    ASSERT_EQ(screen->StartProcess(), 0);
    // More frames than the pool holds: each record given back frees its frame.
    for (size_t want = 1; want <= 8; ++want) {
        // Taken only grows, so this waits for one more frame in each round even though the records
        // are emptied every time.
        ASSERT_TRUE(WaitUntil([&] { return Taken() >= want; })) << want;
        ReleaseAll();
    }
    // A frame the engine still holds when the capture stops stays valid until given back.
    ASSERT_TRUE(WaitUntil([&] { return Taken() >= 9; }));
    ASSERT_EQ(screen->StopProcess(), 0);
    ASSERT_EQ(enc->StopProcess(), 0);
    {
        // Kept in its own block because ReleaseAll takes the same mutex, which is not recursive.
        std::lock_guard<std::mutex> hold(m_engine.lock);
        ASSERT_FALSE(m_engine.records.empty());
        auto *held = static_cast<OsvGraphicBuffer *>(m_engine.records.front()->buffer);
        EXPECT_NEAR(held->GetPlaneAddr(0)[0], 82, 2);
    }
    ReleaseAll();
    EXPECT_EQ(screen->DisconnectFromNode(enc, true), 0);  // as the builder's unbind does
    EXPECT_EQ(enc->DisconnectFromNode(screen, false), 0);
    std::lock_guard<std::mutex> hold(m_engine.lock);
    for (size_t i = 0; i < m_engine.sequences.size(); ++i) {
        // Equal to the index means the numbers start at 0 with no gap, repeat or swap.
        ASSERT_EQ(m_engine.sequences[i], i);
    }
    for (size_t i = 0; i < m_engine.firstY.size(); ++i) {
        // Pure red in limited-range BT.601 is about Y 82, U 90 and V 240; the tolerance of 2
        // covers rounding in the conversion.
        EXPECT_NEAR(m_engine.firstY[i], 82, 2);
        EXPECT_NEAR(m_engine.firstU[i], 90, 2);
        EXPECT_NEAR(m_engine.firstV[i], 239, 2);
    }
    EXPECT_FALSE(VlinkTraced("no available buffer!"));
}

TEST_F(EncoderBridge, ARefusedFrameComesBackOnceAndItsRecordIsFreed)
{
    // The first two of the three frames below are refused and the third is taken.
    m_engine.refuse = 2;
    auto enc = Encoder(207, EncInfo(207, 64, 32));
    ASSERT_EQ(enc->StartProcess(), 0);
    OsvGraphicBuffer frame(64, 32, OSV_BUFFER_FORMAT_I420);
    frame.IncreaseRef();  // the sender's own
    for (int i = 0; i < 3; ++i) {
        // The count goes from the sender's 1 to 4 over the three rounds. Two refusals bring it to
        // 2, and releasing the taken record brings it to 1.
        frame.IncreaseRef();  // the queue's, as SendBuffer takes it
        ASSERT_EQ(enc->QueueBuffer(&frame), 0);
    }
    ASSERT_EQ(enc->StopProcess(), 0);  // waits for the three
    EXPECT_TRUE(VlinkTraced("encOutFunc failed ret[0]"));
    EXPECT_TRUE(VlinkTraced("[ENC_207] EncOutAfterAcquireBuffer failed"));
    EXPECT_EQ(frame.GetRefCount(), 2) << "two refused frames gave theirs back, the taken one is the engine's";
    ReleaseAll();
    EXPECT_EQ(frame.GetRefCount(), 1);
    std::lock_guard<std::mutex> hold(m_engine.lock);
    EXPECT_EQ(m_engine.sequences, (std::vector<u64>{0, 1, 2})) << "refused records are numbered too";
}

TEST_F(EncoderBridge, ParametersAreChecked)
{
    m_made.push_back(208);
    auto enc = std::static_pointer_cast<VirtualEncoderNode>(VideoVlinkNode::CreateNodeByUnique<VirtualEncoderNode>(208));
    // The image number has to equal the node's own id, so 226 is refused on node 208.
    EXPECT_EQ(enc->SetParam(EncInfo(226, 64, 32)), 1);
    EXPECT_TRUE(VlinkTraced("[ENC_208] invalid imgNo[226]!"));
    EXPECT_TRUE(VlinkTraced("ret[0x1] failed!"));
    VencDevInfo noCallback = EncInfo(208, 64, 32);
    noCallback.encCreateFunc = nullptr;
    EXPECT_EQ(enc->SetParam(noCallback), 1);
    EXPECT_TRUE(VlinkTraced("[ENC_208] m_nodeId[208] encOutFunc or encCreateFunc is nullptr!"));
    ASSERT_EQ(enc->SetParam(EncInfo(208, 640, 360)), 0);
    // The call still succeeds with a width of 0; only the requirement is left as it was, at 640.
    ASSERT_EQ(enc->SetParam(EncInfo(208, 0, 360)), 0);
    VideoNodeRequirement wanted{};
    enc->GetRequirement(wanted);
    EXPECT_EQ(wanted.width, 640u) << "a zero width keeps the old requirement";
    unsigned w, h, fps;
    ASSERT_EQ(enc->GetNodeResolution(w, h, fps), 0);
    EXPECT_EQ(fps, 20u);

    // A failing encoder creation must come back unchanged from StartProcess and leave the node
    // closed, which the refused frame at the end confirms.
    m_engine.createResult = 5;
    EXPECT_EQ(enc->StartProcess(), 5);
    EXPECT_TRUE(VlinkTraced("Venc[208] NotifyEncCreate failed"));
    EXPECT_FALSE(enc->IsRunning());
    OsvGraphicBuffer frame(64, 32, OSV_BUFFER_FORMAT_I420);
    EXPECT_EQ(enc->QueueBuffer(&frame), 1) << "a closed node takes no frame";
}
