// The local mouse on the share's road: the desktop of an Xvfb of the test's
// own (1920 x 1080) connected to encoder stream 96 at 1280 x 720, the OS
// video layer and the video link real, the encoder's frames read at a sink
// of the test's, the mouse messages posted as main control posts them. Only
// the codec control adapter's capture calls stay fakes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "nuvi_testing_services.h"
#include "nuvi_testing_x11.h"
#include "nuvi_video_vlink_api.h"
#include "nuvi_video_vlink_records.h"
#include "os_vid_api.h"
#include "os_vid_graph.h"
#include "os_vid_vlink_bind.h"
#include "os_queue.h"
#include "osv_graphic_buffer.h"
#include "vio_logic_mouse_queue.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;

// The desktop's capture input (the OS layer's screen capture node); input
// 31 is an application share's input, fed by the share, not by X11.
constexpr u32 kScreen = 90;
constexpr u32 kEnc = 96;
constexpr u32 kLocalMouse = VIO_LOCAL_MOUSE_STM;
constexpr u32 kEncWidth = 1280;
constexpr u32 kEncHeight = 720;
// The pointer at (1440, 810) of the 1920 x 1080 screen lands at (960, 540).
constexpr int kPointerX = 1440;
constexpr int kPointerY = 810;
constexpr u32 kAtX = 960;
constexpr u32 kAtY = 540;
constexpr u32 kAround = 12;
constexpr u32 kWinArrow = 253;  // the cursor id of the records once they settle

const char *const kScreenChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"90\" count=\"2\"><port_name>screen</port_name><support>true</support>"
    "<port_type>20</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    "  <out_port id=\"53\" count=\"12\"><port_name>encoder</port_name><support>true</support>"
    "<port_type>2</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

// The luma around (960, 540) and at a corner of the encoder's last frame.
struct Seen {
    std::mutex mutex;
    u32 frames = 0;                   // guarded by mutex
    std::vector<u8> around;           // guarded by mutex
    u8 corner = 0;                    // guarded by mutex
    std::vector<std::vector<u8>> records;  // guarded by mutex: the cursor records sent
};
Seen &TheSeen()
{
    static Seen seen;
    return seen;
}

// The encoder sink: reads the frame's luma; a frame it cannot read is refused.
u32 Sink(u32, u32, u32, void *rec)
{
    const auto *frame = static_cast<const VlinkEncFrameRecord *>(rec);
    const auto *b = frame != nullptr ? static_cast<const OsvGraphicBuffer *>(frame->buffer) : nullptr;
    if (b == nullptr || b->GetWidth() != kEncWidth || b->GetHeight() != kEncHeight ||
        b->GetFormat() != OSV_BUFFER_FORMAT_I420) {
        return 0;
    }
    const u8 *y = b->GetPlaneAddr(0);
    const u32 stride = b->GetStride(0);
    std::vector<u8> around;
    for (u32 row = kAtY - kAround; row <= kAtY + kAround; row++) {
        around.insert(around.end(), y + row * stride + kAtX - kAround, y + row * stride + kAtX + kAround + 1);
    }
    {
        std::lock_guard<std::mutex> lock(TheSeen().mutex);
        TheSeen().frames++;
        TheSeen().around = std::move(around);
        TheSeen().corner = y[8 * stride + 8];
    }
    // Kept, then given back as the engine gives back an encoded frame.
    (void)Call<&NuviVideoReleaseVEncFrame>(rec);
    return 1;
}
u32 CreateEncoder(u32, u32, u32) { return 0; }

// The engine's cursor send function as the OS layer hands it on.
int SendCursor(const void *data, u32 length, u32)
{
    std::lock_guard<std::mutex> lock(TheSeen().mutex);
    TheSeen().records.emplace_back(static_cast<const u8 *>(data), static_cast<const u8 *>(data) + length);
    return 0;
}

// A frame arrived after `after` frames, its luma around (960, 540) all the
// corner's (the black root) or not.
bool FrameAroundIs(u32 after, bool black)
{
    std::lock_guard<std::mutex> lock(TheSeen().mutex);
    if (TheSeen().frames <= after || TheSeen().around.empty()) {
        return false;
    }
    bool same = true;
    for (u8 v : TheSeen().around) {
        same = same && v == TheSeen().corner;
    }
    return same == black;
}

u32 Frames()
{
    std::lock_guard<std::mutex> lock(TheSeen().mutex);
    return TheSeen().frames;
}

// The real OS layer behind the VIO; the built logic; the adapter's fakes.
void InstallRoad()
{
    VioSeams seams = viotest::RealOsLayerSeams();
    seams.logic.logicCtrlUpdateMouseInfo = nullptr;
    seams.logic.logicCtrlCurrMouseInfoCfg = nullptr;
    seams.logic.logicCtrlSetMouseConfig = nullptr;
    VioSetSeams(&seams);
}

bool MovePointer(int x, int y)
{
    return nuvi::testing::RunProgram({ "xdotool", "mousemove", std::to_string(x), std::to_string(y) });
}

// The screen opened at 1920 x 1080 / 30, connected to stream 96, whose
// encoder the codec side gives 1280 x 720 / 30.
void ShareTheScreen()
{
    ASSERT_EQ(0u, VIO_OpenViPort(kScreen));
    VIO_S_INPUT_SET in{};
    in.ucVideoPixel = 57;
    in.uwWidth = 1920;
    in.uwHeight = 1080;
    in.ucFrameRate = 30;
    in.udwColorDepth = 6;
    in.udwColorSpace = 4;
    in.enPortStatus = 2;
    ASSERT_EQ(0u, VIO_SetViParam(kScreen, &in));
    ASSERT_EQ(0u, VIO_SetCaptureConnect(kScreen, kEnc, 0));
    ASSERT_TRUE(viotest::Drain());
    static u32 encStm = kEnc;
    static u32 capEng = kScreen;
    VIO_S_ENC_FORMAT f{};
    f.udwWidth = kEncWidth;
    f.udwHeight = kEncHeight;
    f.udwFrameRate = 30;
    f.colorDepth = 6;
    VIO_JVQV_CallBack(reinterpret_cast<uintptr_t>(&encStm), reinterpret_cast<uintptr_t>(&capEng),
                      JVQ_V_MSG_ENC_TARGET_FORMAT, reinterpret_cast<uintptr_t>(&f));
}

TEST(VioLocalMouseTest, TheCursorIsDrawnIntoTheSharedPictureUntilItGoesIndependent)
{
    ExpectChildPasses([] {
        viotest::Engine engine({ "VIO" }, kScreenChipCap);
        ASSERT_TRUE(engine.WaitVioStarted());
        InstallRoad();
        ASSERT_EQ(0u, OS_SetEncProcessBuffer(reinterpret_cast<void *>(&Sink)));
        ASSERT_EQ(0u, OS_SetEncCreate(reinterpret_cast<void *>(&CreateEncoder)));
        ASSERT_EQ(0u, OS_SetMouseInfoSendFunc(reinterpret_cast<void *>(&SendCursor)));
        ShareTheScreen();
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return Frames() > 0; })) << "no frame reached the encoder";

        // The mouse as main control sets it up: parameters, drawn into the
        // picture, attached to the screen, started.
        const VIO_S_MOUSE_PARAM param{ 30, kWinArrow };
        ASSERT_EQ(0u, VIO_LocalMouseSetParam(kLocalMouse, &param));
        ASSERT_EQ(0u, VIO_LocalMouseSetIndependent(kLocalMouse, 0));
        ASSERT_EQ(0u, VIO_LocalMouseAttach(kLocalMouse, kScreen));
        ASSERT_EQ(0u, VIO_LocalMouseStart(kLocalMouse));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_FALSE(viotest::DebugLogHas("ERROR: Attach Mouse[200] to inEngNo[31] failed!"));
        EXPECT_FALSE(viotest::DebugLogHas("ERROR: Set OS_MouseStart[200] fail"));
        ASSERT_TRUE(MovePointer(kPointerX, kPointerY));
        u32 after = Frames();
        EXPECT_TRUE(nuvi::testing::WaitFor([&after] { return FrameAroundIs(after, false); }))
            << "the cursor never showed at (960, 540)";

        // Independent, with its queue, the cursor leaves the picture and goes as records.
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(nuvi::testing::UniqueName("vlm").c_str()));
        const u32 queue = viotest::MakeMouseQueue(8, false);
        ASSERT_EQ(0u, VIO_LocalMouseSetIndependent(kLocalMouse, 1));
        ASSERT_EQ(0u, VIO_SetLocalMouseQueHandle(kLocalMouse, queue));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_FALSE(viotest::DebugLogHas("ERROR: OsShmAdvancedInitQueue LocalMouse[200]"));
        EXPECT_FALSE(viotest::DebugLogHas("ERROR: Set LocalMouse[200] QueHandle["));
        // Its queue stays while it runs.
        const std::string refusal = "ERROR: mouseStmNo[200] not stopped, queHandle[" + std::to_string(queue) + "]";
        ASSERT_EQ(0u, VIO_DeleteMouseQueHandle(kLocalMouse, queue));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_TRUE(viotest::DebugLogHas(refusal));
        EXPECT_TRUE(viotest::QueueExists(queue));
        after = Frames();
        EXPECT_TRUE(nuvi::testing::WaitFor([&after] { return FrameAroundIs(after, true); }))
            << "the cursor stayed in the picture";
        // Records of cursor id 0 first, then the position at (960, 540).
        EXPECT_TRUE(nuvi::testing::WaitFor([] {
            std::lock_guard<std::mutex> lock(TheSeen().mutex);
            for (const std::vector<u8> &r : TheSeen().records) {
                VioRemoteCursorHead h{};
                if (r.size() != sizeof(h)) {
                    return false;
                }
                std::memcpy(&h, r.data(), sizeof(h));
                if (h.CursorID != 0) {
                    return h.CursorID == kWinArrow && h.hotSpotXinVideo == static_cast<i16>(kAtX) &&
                           h.hotSpotYinVideo == static_cast<i16>(kAtY);
                }
            }
            return false;
        })) << "no cursor record at (960, 540)";
        {
            std::lock_guard<std::mutex> lock(TheSeen().mutex);
            ASSERT_FALSE(TheSeen().records.empty());
            VioRemoteCursorHead first{};
            std::memcpy(&first, TheSeen().records[0].data(), sizeof(first));
            EXPECT_EQ(0u, first.CursorID);
        }

        // Stopped, the queue goes.
        ASSERT_EQ(0u, VIO_LocalMouseStop(kLocalMouse));
        ASSERT_EQ(0u, VIO_DeleteMouseQueHandle(kLocalMouse, queue));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_FALSE(viotest::DebugLogHas("ERROR: Set OS_MouseStop[200] fail"));
        EXPECT_FALSE(viotest::QueueExists(queue));
        // The link taken down, its capture threads joined.
        EXPECT_EQ(0u, OSV_ClearAllPileLink());
    });
}

}  // namespace

int main(int argc, char **argv)
{
    // The screen input captures the first monitor of an X server of the program's own.
    static nuvi::testing::Xvfb *x = new nuvi::testing::Xvfb("1920x1080");  // lives to the end
    if (!x->up() || setenv("DISPLAY", x->display().c_str(), 1) != 0) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
