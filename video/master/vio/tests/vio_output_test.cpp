// The output side of the input/output control, piece by piece: the picture
// fit and layout counts, the output engine table, the composition of an
// output's combined picture, and the sub-pictures and CPUs of an output
// image. The test thread is the VIO task.
#include <gtest/gtest.h>

#include <memory>

#include "nuvi_testing_services.h"
#include "vio_output_support.h"
#include "vio_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using viotest::OutDirect;

// Checks the output logic stage by stage, calling its functions directly instead of through
// messages. A layout built by viotest::Layout is copied into a port's source description, from
// there into the sub-pictures of an output image, and from the image into the entries of a
// VIO_S_VO_CFG. The picture calculations need no setup, whereas tests that touch the logic's
// global state run their body through ExpectChildPasses, mostly with an OutDirect built first.
// Image type 225 is what the tests expect wherever a source or a replaced source resolves to no
// image.
constexpr u32 kCamera = 0;
// Lies in the virtual range of kOutputChipCap, which runs from 18 to 26.
constexpr u32 kVirtual = 20;

// ---- picture calculation ----

TEST(VioOutputTest, ASourceIsFittedIntoItsDestinationByAdaptMode)
{
    // dx to dh is the destination, sw and sh the source size, and x to h the expected result. Mode
    // 0 keeps the aspect ratio and centres: 1080x1920 in 1920x1080 gives width 1080*1080/1920 =
    // 607 and x (1920-607)/2 = 656, both rounded down. The destination's offset is added:
    // 1920x1080 in 1280x1280 at 100,100 is 720 high, so y is 100+280 = 380.
    struct Case {
        u32 mode, kind;
        u16 dx, dy, dw, dh, sw, sh;
        u16 x, y, w, h;
    };
    // The mode 1 portrait rows also round the width down to even: 607 becomes 606, which moves x
    // to 657, and 405 becomes 404 with x 438. The mode 6 rows follow the source's share of a
    // 1280x720 frame: 640x360 is half of it, so it gets 960x540 in a 1920x1080 destination,
    // centred at 480,270. With 1280x720 the share is the whole frame and no margin is left.
    const Case cases[] = {
        { 0, 0, 0, 0, 1920, 1080, 1080, 1920, 656, 0, 607, 1080 },  // portrait: full height
        { 0, 0, 0, 0, 1920, 1080, 1440, 1080, 240, 0, 1440, 1080 },
        { 0, 0, 0, 0, 1920, 1080, 1920, 1200, 96, 0, 1728, 1080 },
        { 0, 0, 0, 0, 1920, 1080, 1920, 1088, 0, 0, 1920, 1080 },   // within 10: the destination
        { 0, 0, 0, 0, 1280, 720, 640, 480, 160, 0, 960, 720 },
        { 0, 0, 100, 100, 1280, 1280, 1920, 1080, 100, 380, 1280, 720 },  // taller: full width
        { 4, 0, 100, 50, 1920, 1080, 800, 600, 660, 290, 800, 600 },  // never up-scaled
        { 4, 0, 0, 0, 1920, 1080, 1280, 720, 320, 180, 1280, 720 },
        { 4, 0, 0, 0, 1920, 1080, 1920, 720, 0, 0, 1920, 1080 },
        { 6, 0, 0, 0, 1920, 1080, 2560, 1440, 0, 0, 1920, 1080 },   // larger than the frame: no margin
        { 6, 0, 0, 0, 1920, 1080, 1280, 720, 0, 0, 1920, 1080 },
        { 6, 0, 0, 0, 1280, 720, 640, 360, 320, 180, 640, 360 },
        { 6, 0, 0, 0, 1920, 1080, 640, 360, 480, 270, 960, 540 },
        { 1, 0, 0, 0, 1920, 1080, 1080, 1920, 657, 0, 606, 1080 },  // fill, portrait
        { 1, 0, 0, 0, 1280, 720, 1080, 1920, 438, 0, 404, 720 },
        { 1, 1, 0, 0, 1920, 1080, 1080, 1920, 0, 0, 1920, 1080 },   // kind 1 is filled whole
        { 1, 0, 0, 0, 1280, 720, 1920, 1080, 0, 0, 1280, 720 },
    };
    for (const Case &c : cases) {
        const VioSubPicRect d{ c.kind, c.dx, c.dy, c.dw, c.dh };
        const VioSubPicRect s{ 0, 0, 0, c.sw, c.sh };
        // The ones must all be overwritten, so a call that writes nothing fails; kind 77 must
        // survive, since the fit sets the rectangle alone.
        VioSubPicRect out{ 77, 1, 1, 1, 1 };
        VIO_PicCalcAdjustImageScaleSubPicDest(c.mode, &d, &s, &out);
        // Names the failing row, as the expectations share their lines across the whole table.
        const std::string at = "mode " + std::to_string(c.mode) + " " + std::to_string(c.sw) + "x" +
                               std::to_string(c.sh) + " in " + std::to_string(c.dw) + "x" + std::to_string(c.dh);
        EXPECT_EQ(c.x, out.x) << at;
        EXPECT_EQ(c.y, out.y) << at;
        EXPECT_EQ(c.w, out.uwWidth) << at;
        EXPECT_EQ(c.h, out.uwHeight) << at;
        EXPECT_EQ(77u, out.kind) << at;
    }
}

TEST(VioOutputTest, AFitWithoutASizeOrARecordWritesNothing)
{
    const VioSubPicRect good{ 0, 0, 0, 1920, 1080 };
    const VioSubPicRect noHeight{ 0, 0, 0, 1920, 0 };
    const VioSubPicRect noWidth{ 0, 0, 0, 0, 1080 };
    // Values that no fit of 1920x1080 would give, so a partial write shows up in the byte
    // comparison.
    const VioSubPicRect kept{ 5, 1, 2, 3, 4 };
    struct Case {
        const VioSubPicRect *d, *s;
    };
    for (const Case &c : { Case{ &noHeight, &good }, Case{ &good, &noWidth }, Case{ &good, &noHeight },
                           Case{ nullptr, &good }, Case{ &good, nullptr } }) {
        // Reset for each row, so that a write in one row cannot hide or cause a failure in the
        // next.
        VioSubPicRect out = kept;
        VIO_PicCalcAdjustImageScaleSubPicDest(0, c.d, c.s, &out);
        EXPECT_EQ(0, std::memcmp(&kept, &out, sizeof(out)));
    }
    // A null result has nothing to compare; the call just has to return.
    VIO_PicCalcAdjustImageScaleSubPicDest(0, &good, &good, nullptr);
}

TEST(VioOutputTest, LayoutsGiveTheirSubPictureCounts)
{
    // Mode 24 gives 0, meaning the layout has no count of its own; the tests below use it to have
    // the message's count taken. Modes 69 and 70 give 30, one more than the 29 sub-pictures that a
    // copy is shown to accept.
    const std::pair<u32, u32> cases[] = { { 0, 1 },  { 1, 2 },   { 11, 4 },  { 19, 6 },  { 21, 9 },  { 24, 0 },
                                          { 38, 7 }, { 64, 1 },  { 66, 2 },  { 67, 12 }, { 68, 16 }, { 69, 30 },
                                          { 70, 30 } };
    for (const auto &c : cases) {
        EXPECT_EQ(c.second, VIO_PicCalcGetSubNumBySplitMode(c.first)) << "split mode " << c.first;
    }
}

// ---- the output engine table ----

TEST(VioOutputTest, AnOutputEngineKeepsItsPortsLastMode)
{
    ExpectChildPasses([] {
        // The table alone is enough here, so no configuration is staged. An ASSERT inside the
        // lambda ends the lambda, not the TEST around it.
        ASSERT_EQ(0u, VIO_OutEngCtrlInit());
        auto eng = std::make_unique<VIO_S_OUT_ENG_INFO>();
        // 64 is the last engine of the table; 65 must be refused for reading and for writing.
        ASSERT_EQ(0u, VIO_OutEngCtrlGetEngineInfo(64, eng.get()));
        EXPECT_EQ(64u, eng->udwOutEngNo);
        EXPECT_EQ(VIO_ERR, VIO_OutEngCtrlGetEngineInfo(65, eng.get()));
        EXPECT_EQ(VIO_ERR, VIO_OutEngCtrlSetEngineInfo(65, eng.get()));
        // A mode table of two rows on ports 0 and 5.
        for (u32 port : { 0u, 5u }) {
            // Read, changed and written back, so that the fields not named here keep their values.
            ASSERT_EQ(0u, VIO_OutEngCtrlGetEngineInfo(port, eng.get()));
            eng->udwCount = 2;
            eng->astMode[0] = VioOutEngMode{ 1280, 720, 60, 0, 7, 8 };
            eng->astMode[1] = VioOutEngMode{ 1920, 1080, 30, 0, 9, 10 };
            ASSERT_EQ(0u, VIO_OutEngCtrlSetEngineInfo(port, eng.get()));
        }
        // Same size as the second row but at 60 instead of 30, so it equals neither row of the
        // table.
        const VioOutEngOutputInfo info{ 1920, 1080, 60, 1, 6, 3 };
        // Port 0: the mode table starts again from the current mode.
        ASSERT_EQ(0u, VIO_OutEngCtrlSetParam(0, &info));
        // eng is the caller's own record, so it has to be fetched again to see what SetParam
        // changed.
        ASSERT_EQ(0u, VIO_OutEngCtrlGetEngineInfo(0, eng.get()));
        EXPECT_EQ(0, std::memcmp(&info, &eng->stOutputInfo, sizeof(info)));
        // Count 0 with a filled row 0: the size and rate come from info, while adaptA is still the
        // 7 of the old 1280x720 row.
        EXPECT_EQ(0u, eng->udwCount);
        EXPECT_EQ(1920u, eng->astMode[0].width);
        EXPECT_EQ(60u, eng->astMode[0].frameRate);
        EXPECT_EQ(7u, eng->astMode[0].adaptA);  // A and B are left
        // Port 5 stores the mode and keeps its table.
        ASSERT_EQ(0u, VIO_OutEngCtrlSetParam(5, &info));
        ASSERT_EQ(0u, VIO_OutEngCtrlGetEngineInfo(5, eng.get()));
        EXPECT_EQ(1920u, eng->stOutputInfo.width);
        EXPECT_EQ(2u, eng->udwCount);
        // Size and rate select the row: 1920x1080 at 30 matches the second one and takes its 9 and
        // 10. The 99s show that the call really writes both values.
        VioOutEngMode q{ 1920, 1080, 30, 0, 99, 99 };
        VIO_OutEngCtrlHdmiAdaptMode(eng.get(), &q);
        EXPECT_EQ(9u, q.adaptA);
        EXPECT_EQ(10u, q.adaptB);
        // No row has 25 frames, so both values become 0 instead of staying at 99.
        q = VioOutEngMode{ 1920, 1080, 25, 0, 99, 99 };
        VIO_OutEngCtrlHdmiAdaptMode(eng.get(), &q);
        EXPECT_EQ(0u, q.adaptA);
        EXPECT_EQ(0u, q.adaptB);
        // Ports above 6 carry no mode; a null mode is refused.
        EXPECT_EQ(1u, VIO_OutEngCtrlSetParam(7, &info));
        ASSERT_EQ(0u, VIO_OutEngCtrlGetEngineInfo(7, eng.get()));
        // Still 0, as the refused call for port 7 stored nothing.
        EXPECT_EQ(0u, eng->stOutputInfo.width);
        EXPECT_EQ(1u, VIO_OutEngCtrlSetParam(65, &info));
        EXPECT_EQ(1u, VIO_OutEngCtrlSetParam(0, nullptr));
        EXPECT_EQ(0u, VIO_OutEngCtrlDebugGetOutEngInfo(0, 0));
    });
}

// ---- composition ----

VIO_S_VO_MULTIPIC Pip(u32 subPicMode)
{
    // The small picture is a quarter of the frame each way and ends exactly in its bottom right
    // corner: 1440+480 = 1920 and 810+270 = 1080.
    VIO_S_VO_MULTIPIC mp = viotest::Layout(VIO_E_CB_PIP, { { kCamera, 0, 0, 1920, 1080 }, { 1, 1440, 810, 480, 270 } });
    mp.udwSubPicMode = subPicMode;
    return mp;
}

TEST(VioOutputComposeTest, ALayoutIsCopiedOnlyWhenItsModesAreValid)
{
    ExpectChildPasses([] {
        OutDirect d;
        struct Case {
            const char *name;
            VIO_S_VO_MULTIPIC mp;
            u32 result;
        };
        // Each variant starts from the valid Pip(3) and changes just the fields under test, so a
        // refusal can come from nothing else.
        VIO_S_VO_MULTIPIC badMode = Pip(3);
        badMode.udwMPicMode = VIO_E_CB_BUTT;
        VIO_S_VO_MULTIPIC tooMany = Pip(3);
        tooMany.udwMPicNum = 30;
        // With bMpSrcSetByMC at 0 the 7 is ignored and the picture-in-picture count of 2 is used,
        // which the loop below expects.
        VIO_S_VO_MULTIPIC byMode = Pip(3);
        byMode.bMpSrcSetByMC = 0;
        byMode.udwMPicNum = 7;  // the layout's own count holds
        const Case cases[] = {
            { "pip, bottom right", Pip(3), VIO_OK }, { "pip, no corner", Pip(0), VIO_ERR },
            { "pip, corner 5", Pip(5), VIO_ERR },    { "mode 69", badMode, VIO_ERR },
            { "30 pictures", tooMany, VIO_ERR },     { "count by mode", byMode, VIO_OK },
        };
        for (const Case &c : cases) {
            // A new, zeroed description per case; srcSet still 0 after a refusal shows that the
            // layout was not marked as taken.
            auto desc = std::make_unique<VioVoSrcDesc>();
            EXPECT_EQ(c.result, VIO_LogicCtrlCopyToVoSrcInfo(&c.mp, desc.get())) << c.name;
            if (c.result != VIO_OK) {
                EXPECT_EQ(0u, desc->srcSet) << c.name;
                continue;
            }
            EXPECT_EQ(1u, desc->srcSet) << c.name;
            EXPECT_EQ(2u, desc->SubPicNum) << c.name;
            EXPECT_EQ(3u, desc->udwSubPicMode) << c.name;
            // Compares the whole source array, unused entries included.
            EXPECT_EQ(0, std::memcmp(c.mp.astMpSource, desc->astSubPicSrc, sizeof(c.mp.astMpSource))) << c.name;
            // An input handle that is a port number resolves to the image type of the same number;
            // neither source replaces another, hence 225 for the original type.
            EXPECT_EQ(kCamera, desc->subImgType[0]) << c.name;
            EXPECT_EQ(1u, desc->subImgType[1]) << c.name;
            EXPECT_EQ(225u, desc->oriImgType[0]) << c.name;
        }
    });
}

TEST(VioOutputComposeTest, EachSubPictureResolvesItsImageType)
{
    ExpectChildPasses([] {
        OutDirect d;
        // Three more than the message can hold. Layout fills 26 entries but sets the count to 29,
        // which sets up the check of the last slots.
        std::vector<viotest::Placed> placed(29, viotest::Placed{ kCamera, 0, 0, 64, 64 });
        VIO_S_VO_MULTIPIC mp = viotest::Layout(24, placed);
        VIO_S_MP_SOURCE &dec = mp.astMpSource[1];  // a decoder stream without a decoder port
        dec.ucDecFlag = 1;
        dec.sourcePort = 200;
        dec.CapHandle = 0x1234;
        VIO_S_MP_SOURCE &virt = mp.astMpSource[2];  // a virtual input standing for camera 3
        virt.CapHandle = kVirtual;
        virt.isReplace = 1;
        virt.oriHandle = 3;
        VIO_S_MP_SOURCE &cam = mp.astMpSource[3];  // only a virtual input may stand for another
        cam.CapHandle = kCamera;
        cam.isReplace = 1;
        cam.oriHandle = 3;
        mp.astMpSource[4].CapHandle = 0x7f0000001234ull;  // a handle that is no input port
        auto desc = std::make_unique<VioVoSrcDesc>();
        // Set beforehand to show that the copy clears it: a newly copied layout does not count as
        // valid yet.
        desc->srcValid = 1;
        ASSERT_EQ(VIO_OK, VIO_LogicCtrlCopyToVoSrcInfo(&mp, desc.get()));
        EXPECT_EQ(29u, desc->SubPicNum);
        EXPECT_EQ(0u, desc->srcValid);
        EXPECT_EQ(225u, desc->subImgType[1]);
        // The picture keeps its own type 20, and the camera it replaces goes into oriImgType as 3.
        EXPECT_EQ(kVirtual, desc->subImgType[2]);
        EXPECT_EQ(3u, desc->oriImgType[2]);
        // The refused replacement does not cost the picture its source: the camera stays, the
        // original type falls back to 225 and the error below is logged.
        EXPECT_EQ(kCamera, desc->subImgType[3]);
        EXPECT_EQ(225u, desc->oriImgType[3]);
        EXPECT_EQ(225u, desc->subImgType[4]);
        // Slot 25 is the last one backed by the message.
        EXPECT_EQ(kCamera, desc->subImgType[25]);
        // Past the message's 26 sources nothing is read.
        for (u32 i = 26; i < 29; i++) {
            EXPECT_EQ(225u, desc->subImgType[i]) << i;
            EXPECT_EQ(225u, desc->oriImgType[i]) << i;
        }
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: isReplace[1] isDec[0] oriHandle[0x3] is invalid."));
    });
}

TEST(VioOutputComposeTest, ALayoutIsReconfiguredOnlyWhenItChanges)
{
    ExpectChildPasses([] {
        OutDirect d;
        // Points at the live state of port 2, so writes through vo are what the next Judge call
        // compares with.
        VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(2);
        const VIO_S_VO_MULTIPIC mp = Pip(3);
        // 0 asks for a new configuration; VIO_ERR means that there is nothing to do or that the
        // request is refused.
        EXPECT_EQ(0u, VIO_LogicCtrlJudgeIfReConfigVoSrc(2, &mp));  // nothing set yet
        vo->VoSrcInfo.srcValid = 1;
        // Makes mp the stored layout of port 2, so the same layout now counts as unchanged.
        ASSERT_EQ(VIO_OK, VIO_LogicCtrlCopyToVoSrcInfo(&mp, &vo->VoSrcInfo));
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlJudgeIfReConfigVoSrc(2, &mp));
        VIO_S_VO_MULTIPIC colour = mp;
        colour.astMpSource[1].ColorSpace = 4;
        // Changes the corner alone, from 3 to 2; the sources stay equal.
        VIO_S_VO_MULTIPIC corner = mp;
        corner.udwSubPicMode = 2;
        VIO_S_VO_MULTIPIC mouse = mp;
        mouse.astMpSource[0].mouseDelayTime = 5;
        vo->VoSrcInfo.astSubPicSrc[0].mouseDelayTime = 5;  // stored alike: the delay alone asks again
        EXPECT_EQ(0u, VIO_LogicCtrlJudgeIfReConfigVoSrc(2, &colour));
        EXPECT_EQ(0u, VIO_LogicCtrlJudgeIfReConfigVoSrc(2, &corner));
        EXPECT_EQ(0u, VIO_LogicCtrlJudgeIfReConfigVoSrc(2, &mouse));
        // The same delay with this flag set no longer asks for a configuration.
        mouse.setByRemCtrl = 1;
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlJudgeIfReConfigVoSrc(2, &mouse));
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlJudgeIfReConfigVoSrc(2, nullptr));
        // The display ports end at 52, so 53 is the first port refused.
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlJudgeIfReConfigVoSrc(53, &mp));
    });
}

// An output image of n sub-pictures of the camera, each 640x360; the first
// `plain` ones without a background, the rest over a 960x540 background.
std::unique_ptr<VioImage> Composed(u32 plain, u32 backed)
{
    auto img = std::make_unique<VioImage>();
    // Holds the full count even when the loop stops at the last slot.
    img->VoSrcInfo.SubPicNum = plain + backed;
    for (u32 i = 0; i < plain + backed && i < VIO_SUBPIC_SLOTS; i++) {
        VioSubPicSrc &s = img->VoSrcInfo.astSubPicSrc[i];
        s.srcImgType = kCamera;
        s.oriImgType = 225;
        s.srcW = 1280;
        s.srcH = 720;
        // Odd on purpose, together with dstY, so that the rounding to even coordinates becomes
        // visible.
        s.dstX = 101;
        s.dstY = 51;
        s.dstW = 640;
        s.dstH = 360;
        // Leaves layer 2 free for the background, which goes one below its picture.
        s.dstLayer = 3;
        s.capCpuId = 0;
        if (i >= plain) {
            s.isSurface = 1;
            s.bgX = 0;
            s.bgY = 0;
            s.bgW = 960;
            s.bgH = 540;
        }
    }
    return img;
}

TEST(VioOutputComposeTest, APhysicalOutputPutsABackgroundUnderASubPicture)
{
    ExpectChildPasses([] {
        OutDirect d;
        auto cfg = std::make_unique<VIO_S_VO_CFG>();
        auto img = Composed(0, 1);
        // One backed picture becomes two entries, the picture first and its background after it.
        ASSERT_EQ(0u, VIO_LogicCtrlCombPicParamCfg(2, img.get(), cfg.get()));
        ASSERT_EQ(2u, cfg->ulSubPicNum);
        const VIO_S_VO_SUBPIC &fg = cfg->astSubPic[0];
        EXPECT_EQ(kCamera, fg.w[0]);
        EXPECT_EQ(3u, fg.r[1]);
        // Rectangles as left, top, right, bottom, rounded down to even.
        EXPECT_EQ(100u, fg.r[2]);
        EXPECT_EQ(50u, fg.r[3]);
        // The right edge is 101+640 = 741, rounded down to 740; the bottom is 51+360 = 411, giving
        // 410.
        EXPECT_EQ(740u, fg.r[4]);
        EXPECT_EQ(410u, fg.r[5]);
        EXPECT_EQ(1280u, fg.w[4]);
        const VIO_S_VO_SUBPIC &bg = cfg->astSubPic[1];
        EXPECT_EQ(1u, bg.w[1]);
        EXPECT_EQ(2u, bg.r[1]);  // just under the picture
        EXPECT_EQ(VIO_LogicCtrlViGetImgType(23), bg.w[0]);
        EXPECT_EQ(960u, bg.r[4]);
        EXPECT_EQ(540u, bg.r[5]);
        // The call also marks the sub-picture in the image it was given, so img is not just input.
        EXPECT_EQ(1u, img->VoSrcInfo.astSubPicSrc[0].used);
        // No background on a non-physical output, or for a wide colour gamut.
        ASSERT_EQ(0u, VIO_LogicCtrlCombPicParamCfg(9, img.get(), cfg.get()));
        EXPECT_EQ(1u, cfg->ulSubPicNum);
        // Back on physical output 2, so the gamut alone accounts for the missing background.
        img->colorGamut = 2;
        ASSERT_EQ(0u, VIO_LogicCtrlCombPicParamCfg(2, img.get(), cfg.get()));
        EXPECT_EQ(1u, cfg->ulSubPicNum);
    });
}

TEST(VioOutputComposeTest, EntriesAreWrittenOnlyWhileTheyFitTheForty)
{
    ExpectChildPasses([] {
        OutDirect d;
        struct Case {
            u32 plain, backed, result, entries;
        };
        // A backed picture takes two entries and a plain one takes one: 1+19 gives 1+38 = 39.
        // Twenty backed pictures would need 40 and are refused, as are the 41 of 1+20.
        const Case cases[] = {
            { 0, 19, 0, 38 }, { 1, 19, 0, 39 }, { 0, 20, 1, 0 }, { 1, 20, 1, 0 }, { 29, 0, 0, 29 },
        };
        for (const Case &c : cases) {
            // The words after the 40 entries must stay as they were.
            auto cfg = std::make_unique<VIO_S_VO_CFG>();
            std::memset(cfg.get(), 0xAB, sizeof(*cfg));
            cfg->ulSubPicNum = 0;
            auto img = Composed(c.plain, c.backed);
            EXPECT_EQ(c.result, VIO_LogicCtrlCombPicParamCfg(2, img.get(), cfg.get())) << c.plain << "+" << c.backed;
            if (c.result == 0) {
                EXPECT_EQ(c.entries, cfg->ulSubPicNum) << c.plain << "+" << c.backed;
            }
            // Must hold in the refused cases too: a call that gives up may not have written past
            // the entries first.
            EXPECT_EQ(0xABABABABu, cfg->udwOutFlag) << c.plain << "+" << c.backed;
        }
        // Engine 65 is out of range, and the null configuration must not be written. The temporary
        // image lives until the call has returned.
        EXPECT_EQ(1u, VIO_LogicCtrlCombPicParamCfg(65, Composed(1, 0).get(), nullptr));
    });
}

TEST(VioOutputComposeTest, OneFullPictureIsFullScreenAndAnSdrSourceKeepsItsRange)
{
    ExpectChildPasses([] {
        OutDirect d;
        // Gives the source a range of 0 while the output image below has 1, so the two can be told
        // apart in the result.
        VIO_LogicCtrlGetImage(kCamera)->dynamicRange = 0;
        // x shifts the picture, subs is the sub-picture count, and full and adapted are the
        // expected full-screen flag and range.
        struct Case {
            u32 outEng, x, subs, full, adapted;
        };
        const Case cases[] = {
            { 2, 0, 1, 1, 0 },  // one SDR picture on a physical HDR output: range 0
            { 2, 1, 1, 0, 0 },  // shifted by a pixel: not full screen
            { 2, 0, 2, 0, 1 },  // two pictures: the own range
            { 9, 0, 1, 1, 1 },  // no range adaptation past output 7
        };
        for (const Case &c : cases) {
            auto image = std::make_unique<VioImage>();
            image->width = 1920;
            image->height = 1080;
            image->dynamicRange = 1;
            image->VoSrcInfo.SubPicNum = c.subs;
            // Copied before the picture is filled in, so the source entry exists in realOut alone;
            // the results are still expected in both images.
            auto realOut = std::make_unique<VioImage>(*image);
            VioSubPicSrc &first = realOut->VoSrcInfo.astSubPicSrc[0];
            first.srcImgType = kCamera;
            first.dstX = c.x;
            first.dstW = 1920;
            first.dstH = 1080;
            VIO_LogicCtrlOutEngineExOutPutSet(c.outEng, image.get(), realOut.get());
            EXPECT_EQ(c.full, image->bFullScreen) << c.outEng << " " << c.x << " " << c.subs;
            EXPECT_EQ(c.full, realOut->bFullScreen);
            EXPECT_EQ(c.adapted, image->adaptedDynamicRange) << c.outEng << " " << c.x << " " << c.subs;
            EXPECT_EQ(c.adapted, realOut->adaptedDynamicRange);
            // Outputs 0 to 7 get the background flag, and output 9 does not.
            EXPECT_EQ(c.outEng <= 7 ? 1u : 0u, image->backGround);
        }
    });
}

// ---- sub-pictures and CPUs ----

TEST(VioOutputSubPicTest, SubPicturesTakeTheirSourcesAndAtMost29)
{
    ExpectChildPasses([] {
        OutDirect d;
        // The camera has to be open first: its handle is looked up further down and compared with
        // the sub-picture's.
        viotest::OpenInput(kCamera, 1280, 720, 30);
        VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(2);
        std::vector<viotest::Placed> placed(26, viotest::Placed{ kCamera, 10, 20, 640, 360 });
        VIO_S_VO_MULTIPIC mp = viotest::Layout(24, placed);
        mp.astMpSource[1].ucDecFlag = 1;  // a decoder stream whose port is not open
        mp.astMpSource[1].sourcePort = 200;
        mp.astMpSource[1].CapHandle = 0xdec;
        mp.astMpSource[1].mouseIndepFlag = 1;
        mp.astMpSource[2].fastOutput = 1;
        ASSERT_EQ(VIO_OK, VIO_LogicCtrlCopyToVoSrcInfo(&mp, &vo->VoSrcInfo));
        auto img = std::make_unique<VioImage>();
        // A wrong count on purpose; SetSubImgInfo must replace it with the 26 it is given.
        img->VoSrcInfo.SubPicNum = 40;
        img->bMpSrcSetByMC = 1;
        ASSERT_EQ(0u, VIO_LogicCtrlSetSubImgInfo(26, img.get(), vo, img->VoSrcInfo.astSubPicSrc));
        EXPECT_EQ(26u, img->VoSrcInfo.SubPicNum);
        EXPECT_EQ(640u, img->VoSrcInfo.astSubPicSrc[25].dstW);
        EXPECT_EQ(2u, img->VoSrcInfo.astSubPicSrc[25].dstLayer);
        img->VoSrcInfo.SubPicNum = 40;  // whatever the count, 29 entries at most
        // Runs after SetSubImgInfo, which filled in the rectangles and layers; this step is
        // checked for the handles, image types and stream data.
        ASSERT_EQ(0u, VIO_LogicCtrlSetSubPic(2, img.get(), vo));
        const VioSubPicSrc &cam = img->VoSrcInfo.astSubPicSrc[0];
        u64 handle = 0;
        ASSERT_EQ(0u, VIO_InEngCtrlGetInputHandle(kCamera, &handle));
        // The layout carried port number 0 as its handle; the sub-picture must hold the input
        // engine's handle instead.
        EXPECT_EQ(handle, cam.CapHandle);
        EXPECT_EQ(kCamera, cam.srcImgType);
        const VioSubPicSrc &dec = img->VoSrcInfo.astSubPicSrc[1];
        // Without an open decoder port the stream keeps the handle from the layout and its stream
        // number, but has no image type.
        EXPECT_EQ(0xdecu, dec.CapHandle);
        EXPECT_EQ(200u, dec.decStmNo);
        EXPECT_EQ(1u, dec.mouseIndepFlag);
        EXPECT_EQ(225u, dec.srcImgType);
        EXPECT_EQ(1u, img->VoSrcInfo.astSubPicSrc[2].fastOutput);
        EXPECT_TRUE(viotest::DebugLogHas("ERROR: Dec port is not open voPort=2, InEngNo=92, decStrmNo=200 "
                                         "errInfo[040400000034]"));
        // Sources not set by main control: the rectangles are reset, layers 2.
        img->bMpSrcSetByMC = 0;
        // A count of 3 resets entries 0 to 2; entry 3 still has its width of 640 from the earlier
        // call.
        ASSERT_EQ(0u, VIO_LogicCtrlSetSubImgInfo(3, img.get(), vo, img->VoSrcInfo.astSubPicSrc));
        EXPECT_EQ(0u, img->VoSrcInfo.astSubPicSrc[2].dstW);
        EXPECT_EQ(2u, img->VoSrcInfo.astSubPicSrc[2].bgLayer);
        EXPECT_EQ(640u, img->VoSrcInfo.astSubPicSrc[3].dstW);
        EXPECT_EQ(VIO_ERR, VIO_LogicCtrlSetSubPic(2, nullptr, vo));
        EXPECT_EQ(1u, VIO_LogicCtrlSetSubImgInfo(3, img.get(), nullptr, img->VoSrcInfo.astSubPicSrc));
    });
}

TEST(VioOutputSubPicTest, OutputsAndSubPicturesGetTheirCpus)
{
    ExpectChildPasses([] {
        OutDirect d;
        viotest::OpenInput(kCamera, 1280, 720, 30);
        // Physical outputs end at 7.
        EXPECT_EQ(1u, VIO_LogicCtrlJudgeOutPortIsPhysic(7));
        EXPECT_EQ(0u, VIO_LogicCtrlJudgeOutPortIsPhysic(8));
        EXPECT_EQ(JVQV_INVALID_U32, VioGetPhysicOutOrAiOutCpuId(10));
        EXPECT_NE(JVQV_INVALID_U32, VioGetPhysicOutOrAiOutCpuId(0));
        // The logic's own image of output 2, not a copy, so the values set here are what the CPU
        // functions work on.
        VioImage *img = VIO_LogicCtrlGetImage(VIO_LogicCtrlVoGetImgType(2));
        img->VoSrcInfo.SubPicNum = 1;
        VioSubPicSrc &e = img->VoSrcInfo.astSubPicSrc[0];
        e.srcImgType = kCamera;
        e.oriImgType = 225;  // the candidates come from the image type
        // A value to be replaced: after SetOutPutCpuId it must be neither 77 nor the invalid id.
        e.capCpuId = 77;
        CpuIdArrMgr cpus{};
        u32 specified = 0;
        ASSERT_EQ(0u, VIO_LogicCtrlGetSubImgCpuIdArr(&e, &cpus, &specified));
        // The CPU specified for the camera is the local one, and at least one candidate must be
        // listed.
        EXPECT_EQ(JVQV_GetLocalCpuId(), specified);
        EXPECT_GE(cpus.actualIndex, 1u);
        ASSERT_EQ(0u, VIO_LogicCtrlSetOutPutCpuId(0, img));
        EXPECT_NE(JVQV_INVALID_U32, img->OutCpuId);
        EXPECT_NE(77u, e.capCpuId);
        EXPECT_NE(JVQV_INVALID_U32, e.capCpuId);
        // Without sub-pictures there is nothing to choose a CPU for, so the call fails as it does
        // for a null image.
        img->VoSrcInfo.SubPicNum = 0;
        EXPECT_EQ(1u, VIO_LogicCtrlSetOutPutCpuId(0, img));
        EXPECT_EQ(1u, VIO_LogicCtrlSetOutPutCpuId(0, nullptr));
    });
}

}  // namespace
