// The mirror display's road through the input/output control, on the real
// OS video layer and video link under an Xvfb of the test's own: a decoder
// port opened for stream 0, output 0 given its format and the stream as its
// source in a native window, and decoded pictures handed to the OS layer as
// the decoder does. The window is read back with xwd (and written as a PNG
// file to the artifacts folder). Only the codec control adapter's decoder
// calls stay fakes: the test plays the decoder.
#include <gtest/gtest.h>

#include <cstdio>

#include "gui_test_support.h"
#include "libyuv/convert.h"
#include "nuvi_video_codec_plugin.h"
#include "nuvi_testing_services.h"
#include "os_vid_api.h"
#include "osv_graphic_buffer.h"
#include "vdm_render_test_support.h"
#include "vio_decoder_support.h"
#include "vio_logic_dec.h"
#include "vio_output_support.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using vdm_render_test::Dump;
using vdm_render_test::kBlue;
using vdm_render_test::kRed;
using vdm_render_test::PixelIs;
using vdm_render_test::TestWindow;

constexpr u32 kStream = 0;
constexpr u32 kDecImg = 150;
constexpr u32 kDecEng = 62;
constexpr u32 kOut = 0;
constexpr u32 kWidth = 1280;
constexpr u32 kHeight = 720;
constexpr u64 kDecoderHandle = 0x5a0;

// Decoder ports and the displays on the one chip.
const char *const kMirrorChipCap =
    "<chip_cap>\n <chip>\n"
    "  <in_port id=\"62\" count=\"28\"><port_name>decoder</port_name><support>true</support>"
    "<port_type>4</port_type></in_port>\n"
    "  <out_port id=\"0\" count=\"2\"><port_name>display</port_name><support>true</support>"
    "<port_type>1</port_type></out_port>\n"
    " </chip>\n</chip_cap>\n";

// The fakes, but the OS layer's entries are the real ones.
void InstallRealOsLayer()
{
    const VioSeams seams = viotest::RealOsLayerSeams();
    VioSetSeams(&seams);
}

// A decoded picture, left half red and right half blue, as the decoder hands
// it on; the video link gives it back to the engine, which frees it.
OS_S_VIDEO_CODEC_IMG_INFO *Picture()
{
    auto *b = new OsvGraphicBuffer(kWidth, kHeight, OSV_BUFFER_FORMAT_I420, false, false);
    const std::vector<u8> argb = vdm_render_test::RedBlueArgb(kWidth, kHeight);
    libyuv::ARGBToI420(argb.data(), static_cast<int>(kWidth) * 4, b->GetPlaneAddr(0), static_cast<int>(b->GetStride(0)),
                       b->GetPlaneAddr(1), static_cast<int>(b->GetStride(1)), b->GetPlaneAddr(2),
                       static_cast<int>(b->GetStride(2)), static_cast<int>(kWidth), static_cast<int>(kHeight));
    auto *image = new OS_S_VIDEO_CODEC_IMG_INFO{};
    image->graphicBuffer = b;
    image->defreezeWord = -1;
    image->frameRate = 30;
    return image;
}

bool Shows(u64 window)
{
    Dump d;
    std::string why;
    if (!vdm_render_test::XwdDump(window, d, &why) || d.width != kWidth) {
        return false;
    }
    return vdm_render_test::Near(d.At(kWidth / 4, kHeight / 2), kRed) &&
           vdm_render_test::Near(d.At(kWidth * 3 / 4, kHeight / 2), kBlue);
}

TEST(VioMirrorTest, ADecodedStreamShowsInItsWindow)
{
    ExpectChildPasses([] {
        TestWindow win(kWidth, kHeight);
        ASSERT_TRUE(win.up());
        viotest::Engine engine({ "VIO" }, kMirrorChipCap);
        ASSERT_TRUE(engine.WaitVioStarted());
        InstallRealOsLayer();
        viotest::SetDecImageType(kStream, kDecImg);
        // The decoder port.
        ASSERT_EQ(0u, VIO_OpenDecPort(kStream));
        ASSERT_TRUE(viotest::Drain());
        VioInEngInfo info{};
        ASSERT_EQ(0u, VioLogicCtrlGetInEngInfo(kDecEng, &info));
        EXPECT_EQ(1u, info.State);
        // Output 0 at 1280 x 720 / 30 showing stream 0 in the window.
        VIO_S_OUTPUT_SET out = viotest::OutputSet(kWidth, kHeight, 30);
        ASSERT_EQ(0u, VIO_SetVoParam(kOut, &out));
        VIO_S_VO_MULTIPIC mp = viotest::Layout(0, { { 0, 0, 0, kWidth, kHeight } });
        VIO_S_MP_SOURCE &s = mp.astMpSource[0];
        s.ucDecFlag = 1;
        s.sourcePort = kStream;
        s.isSurface = 1;
        s.surfaceId = win.id();
        ASSERT_EQ(0u, VIO_SetVoSrc(kOut, &mp));
        ASSERT_TRUE(viotest::Drain());
        // The decoder's first format, as its callback reports it (committed on the second tick).
        VIO_S_DEC_REPORT_FMT format{};
        format.udwStreamNo = kStream;
        format.udwWidth = kWidth;
        format.udwHeight = kHeight;
        format.udwFrameRate = 30;
        format.colorDepth = 2;
        VIO_JVQV_CallBack(kDecoderHandle, 0, JVQ_V_MSG_DEC_FORMAT, reinterpret_cast<uintptr_t>(&format));
        ASSERT_TRUE(viotest::Drain());
        EXPECT_EQ(kWidth, VIO_LogicCtrlGetImage(kDecImg)->width);
        // Pictures as the decoder hands them on, until the window shows one.
        const u32 osPort = VIO_GetInputIndexByVideo(kDecEng);
        u32 refused = 0;
        const bool shown = nuvi::testing::WaitFor([osPort, &refused, &win] {
            OS_S_VIDEO_CODEC_IMG_INFO *image = Picture();
            if (OS_DecProcessBuffer(kDecImg, osPort, image) != 0) {
                refused++;
                delete static_cast<OsvGraphicBuffer *>(image->graphicBuffer);
                delete image;
            }
            return Shows(win.id());
        });
        const Dump d = vdm_render_test::ReadWindow(win.id(), "mirror-display.png");
        ASSERT_TRUE(shown) << refused << " pictures refused";
        EXPECT_TRUE(PixelIs(d, kWidth / 4, kHeight / 2, kRed));
        EXPECT_TRUE(PixelIs(d, kWidth * 3 / 4, kHeight / 2, kBlue));
    });
}

}  // namespace

int main(int argc, char **argv)
{
    if (!gui_test::StartXvfb()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
