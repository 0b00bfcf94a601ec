// The logic control's tables after start-up: the numbering, the accessors'
// bounds, the lookups between engines, images and decoder streams, the
// default images and the reset.
#include <gtest/gtest.h>

#include "vio_logic_ctrl.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;

TEST(VioStateTest, EnginesImagesAndPortsMapBothWays)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        ASSERT_EQ(0u, VioLogicCtrlInit());
        struct Row {
            const char *what;
            u32 got;
            u32 want;
        };
        const Row rows[] = {
            { "input engine 62 -> image", VIO_LogicCtrlInEngGetImgType(62), 150 },
            { "image 150 -> input engine", VIO_LogicCtrlGetInEngNoByImgType(150), 62 },
            { "input engine 61 -> image", VIO_LogicCtrlInEngGetImgType(61), 61 },
            { "input engine 70 -> image", VIO_LogicCtrlInEngGetImgType(70), 158 },
            { "input engine 91 -> image", VIO_LogicCtrlInEngGetImgType(91), 91 },
            { "input engine 92 -> none", VIO_LogicCtrlInEngGetImgType(92), 225 },
            { "input engine -1 -> none", VIO_LogicCtrlInEngGetImgType(-1), 225 },
            { "image 93 is an output's", VIO_LogicCtrlGetInEngNoByImgType(93), 92 },
            { "image 225 -> none", VIO_LogicCtrlGetInEngNoByImgType(225), 92 },
            { "output engine 52 -> image", VIO_LogicCtrlOutEngGetImgType(52), 145 },
            { "output engine 53 -> image", VIO_LogicCtrlOutEngGetImgType(53), 206 },
            { "output engine 64 -> image", VIO_LogicCtrlOutEngGetImgType(64), 217 },
            { "output engine 65 -> none", VIO_LogicCtrlOutEngGetImgType(65), 225 },
            { "output port 52 -> image", VIO_LogicCtrlVoGetImgType(52), 145 },
            { "output port 53 -> none", VIO_LogicCtrlVoGetImgType(53), 225 },
            { "input port 89 -> image", VIO_LogicCtrlViGetImgType(89), 177 },
            { "engine of image 146", VIO_LogicCtrlGetEngNum(146), 53 },
            { "engine of image 178", VIO_LogicCtrlGetEngNum(178), 90 },
            { "engine of image 218", VIO_LogicCtrlGetEngNum(218), 65 },
            { "engine of image 219", VIO_LogicCtrlGetEngNum(219), 17 },
            { "engine of image 222", VIO_LogicCtrlGetEngNum(222), 42 },
            { "engine of image 190 (no row)", VIO_LogicCtrlGetEngNum(190), 0 },
            { "engine of image 225", VIO_LogicCtrlGetEngNum(225), 0xFFFFFFFF },
            { "port type of stream type 7", VIO_LogicCtrlInEngGetPortTypeByStmType(7), 1 },
            { "port type of stream type 1", VIO_LogicCtrlInEngGetPortTypeByStmType(1), 2 },
            { "port type of stream type 3", VIO_LogicCtrlInEngGetPortTypeByStmType(3), 0 },
            { "zir content stream 55", VioGetInEngIdByStmNo(55), 55 },
            { "decoder stream nobody holds", VioGetDecIdByStmNo(20), 92 },
            { "decoder handle 0", VIO_LogicCtrlCheckDecHandleExist(0), 225 },
        };
        for (const Row &r : rows) {
            EXPECT_EQ(r.want, r.got) << r.what;
        }
        // A decoder slot found by its stream, and by its handle.
        g_stVioState.astDecInfo[3].udwDecStmNo = 20;
        g_stVioState.astDecInfo[3].DecHandle = 0xabc;
        EXPECT_EQ(153u, VioGetImgTypeByDecStmNo(20));
        EXPECT_EQ(65u, VioGetDecIdByStmNo(20));
        EXPECT_EQ(153u, VIO_LogicCtrlCheckDecHandleExist(0xabc));
        EXPECT_EQ(20u, VIO_LogicCtrlGetDecStmNo(153));
        EXPECT_EQ(1u, g_stVioState.astDecInfo[3].Enable);
    });
}

TEST(VioStateTest, StartUpFillsTheTablesAndTheAccessorsKeepTheirBounds)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        ASSERT_EQ(0u, VioLogicCtrlInit());
        EXPECT_EQ(1u, g_stVioState.LogicEnable);
        EXPECT_EQ(92u, g_stVioState.astViInfo[5].engNumWord);
        EXPECT_EQ(255u, g_stVioState.astEncInfo[0].EncHandle);
        EXPECT_EQ(206u, g_stVioState.astEncInfo[0].ImgType);
        EXPECT_EQ(177u, g_stVioState.astDecInfo[27].ImgType);
        EXPECT_EQ(9u, g_stVioState.astStmInMap[8].eStmType);
        EXPECT_EQ(6u, g_stVioState.colorDepthInfo.maxColorDepth);
        EXPECT_EQ(137u, g_stVioState.astUvcInfo[7].resolFormat);
        EXPECT_EQ(65u, g_stVioState.astUvcInfo[7].outEngNo);
        EXPECT_EQ(7u, g_stVioState.astUvcInfo[7].uvcStmNo);
        const VioImage *img = VIO_LogicCtrlGetImage(224);
        ASSERT_NE(nullptr, img);
        EXPECT_EQ(0xFFFFFFFFu, img->OutCpuId);
        EXPECT_EQ(0xFFFFFFFFu, img->cpu.cpuId[15]);
        EXPECT_EQ(0u, img->cpu.actualIndex);
        EXPECT_EQ(0, std::memcmp(g_stVioState.astBackupImage, g_stVioState.astImage, sizeof(g_stVioState.astImage)));
        EXPECT_EQ(nullptr, VIO_LogicCtrlGetImage(225));
        EXPECT_EQ(nullptr, VIO_LogicCtrlGetBackupImage(225));
        EXPECT_NE(nullptr, VIO_LogicCtrlGetRealOutImage(64));
        EXPECT_EQ(nullptr, VIO_LogicCtrlGetRealOutImage(65));
        EXPECT_NE(nullptr, VIO_LogicCtrlGetViInfoPtr(91));
        EXPECT_EQ(nullptr, VIO_LogicCtrlGetViInfoPtr(92));
        EXPECT_NE(nullptr, VIO_LogicCtrlGetVoInfoPtr(52));
        EXPECT_EQ(nullptr, VIO_LogicCtrlGetVoInfoPtr(53));
        VioInEngInfo info{};
        EXPECT_EQ(1u, VioLogicCtrlGetInEngInfo(92, &info));
        EXPECT_EQ(1u, VioLogicCtrlSetInEngInfo(92, &info));
        info.InEngNum = 77;
        EXPECT_EQ(0u, VioLogicCtrlSetInEngInfo(91, &info));
        VioInEngInfo back{};
        EXPECT_EQ(0u, VioLogicCtrlGetInEngInfo(91, &back));
        EXPECT_EQ(77u, back.InEngNum);
    });
}

TEST(VioStateTest, DefaultImagesAndTheSizeRefresh)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        ASSERT_EQ(0u, VioLogicCtrlInit());
        VioLogicCtrlResetDefaultImage();
        const VioImage *defaults = VioLogicCtrlDefaultImages();
        for (u32 i = 0; i < VIO_DEFAULT_IMAGES; i++) {
            EXPECT_EQ(225u, defaults[i].ImgType);
            EXPECT_EQ(137u, defaults[i].Format);
            EXPECT_EQ(19u, defaults[i].stInput.testBarId);
            EXPECT_EQ(225u, defaults[i].VoSrcInfo.astSubPicSrc[28].srcImgType);
            EXPECT_EQ(31u, defaults[i].displayWord);
        }
        VioImage *out = VIO_LogicCtrlGetImage(93);
        VioImage *src = VIO_LogicCtrlGetImage(31);
        out->width = 1920;
        out->height = 1080;
        src->width = 1280;
        src->height = 720;
        out->VoSrcInfo.SubPicNum = 2;
        out->VoSrcInfo.astSubPicSrc[0].srcImgType = 31;
        out->VoSrcInfo.astSubPicSrc[1].srcImgType = 225;
        out->VoSrcInfo.astSubPicSrc[1].srcW = 5;
        VioLogicCtrlRefreshSize();
        EXPECT_EQ(1920u, out->VoSrcInfo.backWidth);
        EXPECT_EQ(1080u, out->VoSrcInfo.backHeight);
        EXPECT_EQ(1280u, out->VoSrcInfo.astSubPicSrc[0].srcW);
        EXPECT_EQ(720u, out->VoSrcInfo.astSubPicSrc[0].srcH);
        EXPECT_EQ(5u, out->VoSrcInfo.astSubPicSrc[1].srcW);
    });
}

TEST(VioStateTest, AResetKeepsTheCallbackAndClearsTheRest)
{
    ExpectChildPasses([] {
        viotest::InstallFakes();
        ASSERT_EQ(0u, VioLogicCtrlInit());
        g_stVioState.stCallback.bytes[0] = 0x5a;
        g_stVioState.stCallback.set = 1;
        ASSERT_EQ(1u, g_stVioState.InitState);
        EXPECT_EQ(0u, ResetGloState());
        EXPECT_EQ(0u, g_stVioState.InitState);
        EXPECT_EQ(0u, g_stVioState.LogicEnable);
        EXPECT_EQ(0u, g_stVioState.astInEngMap[62].ImgType);
        EXPECT_EQ(0x5a, g_stVioState.stCallback.bytes[0]);
        EXPECT_EQ(1u, g_stVioState.stCallback.set);
    });
}

}  // namespace
