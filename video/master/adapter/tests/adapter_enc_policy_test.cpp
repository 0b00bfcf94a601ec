// The encoder format policy: its tables and rules, and the soft-terminal entry end to end.
#include <gtest/gtest.h>

#include "jvqv_codec_format.h"
#include "jvqv_m_enc_policy.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_main_ctrl.h"

namespace {

// Builds a capability mask from the index of a row in the format table. The shift is done in 64
// bits because rows go past 31; Bit(32) is used below and would not fit an int.
constexpr u64 Bit(u32 k)
{
    return u64{1} << k;
}

// A record of a table format (or a free size) at a frame rate.
JVQV_VIDEO_PARAM_S Video(u32 format, u32 fr, u32 w = 0, u32 h = 0)
{
    JVQV_VIDEO_PARAM_S v{};
    v.ulFormat = format;
    // A width or height of 0 means "take it from the format table", so this helper cannot build an
    // empty picture by passing zeros.
    v.ulCustWidth = w != 0 ? w : JVQV_CodecGetWidthByFormatTable(format);
    v.ulCustHeight = h != 0 ? h : JVQV_CodecGetHeightByFormatTable(format);
    v.ulFrameRate = fr;
    v.ulAdaptMode = JVQV_ADAPT_NONE;
    v.ulSize = v.ulCustWidth * v.ulCustHeight;
    // The capability is a pixel rate, size times frame rate: 1280x720 at 30 gives 27,648,000.
    v.ulCap = v.ulSize * fr;
    return v;
}

// Parameters of an ordinary stream: profile 100 and, unless a test passes some, no far-end
// capability bits. Tests for baseline limits set the profile to 66 themselves.
JVQV_ENC_POLICY_PARAM_S Param(u32 protocol, u32 stmType, u64 cap = 0)
{
    JVQV_ENC_POLICY_PARAM_S p{};
    p.ulProtocol = protocol;
    p.ulProfile = 100;
    p.ulStmType = stmType;
    p.ulH263Flag = 1;
    p.udwDtFmtCap = cap;
    return p;
}

// These tests run in the test process itself, with no child around them. The conference type is a
// global that some of them change, so it is put back after each one.
class EncPolicy : public ::testing::Test {
protected:
    void TearDown() override
    {
        JVQV_SetConfType(3);  // main control's start value
    }
};

TEST_F(EncPolicy, WidescreenTestAndLargestFamilyFormat)
{
    // The widescreen limit lies at a ratio of 1.6: 1600x1000 is inside, 1599x1000 just outside,
    // and that one pixel moves the answer to the other format family. A zero width or height
    // counts as not widescreen and gives format 2.
    struct {
        u32 w, h, ws, format;
    } const cases[] = {
        {1920, 1080, 1, 57}, {1280, 720, 1, 31}, {1600, 1000, 1, 31}, {1599, 1000, 0, 44}, {640, 480, 0, 14},
        {1280, 1024, 0, 44}, {100, 50, 1, 16},   {0, 0, 0, 2},        {0, 720, 0, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.ws, JVQV_IsWSFormat(c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(c.format, JVQV_AdaptEncSupportFormat(c.w, c.h)) << c.w << "x" << c.h;
    }
}

TEST_F(EncPolicy, CapabilityChecksFollowTheFarEndsBits)
{
    // The bit number is a table row; the format is what is asked for. The last two columns hold
    // the answers of the restricted and the free check, which differ where their families differ.
    // With no bit set both fall back to 14.
    struct {
        u64 cap;
        u32 format;
        u32 restricted;
        u32 unrestricted;
    } const cases[] = {
        {Bit(0), 57, 4, 4},                        // CIF bit forces CIF
        {Bit(0) | Bit(8), 31, 4, 4},
        {Bit(0), 14, 4, 4},
        {Bit(5) | Bit(7), 57, 31, 31},             // 720p under a 1080p request
        {Bit(4), 57, 28, 14},                      // 1024x768 is of the other family for the free check
        {0, 57, 14, 14},
        {Bit(8), 57, 57, 57},
        {Bit(8), 31, 14, 14},                      // 1080p does not fit under a 720p request
        {Bit(7), 77, 16, 14},
        {Bit(3), 20, 14, 14},
        {Bit(6), 56, 44, 44},
        {Bit(9) | Bit(6), 44, 44, 44},
        {Bit(1), 16, 16, 14},
        {Bit(5), 15, 15, 15},                      // not a table row: kept within the capable area
        {Bit(1), 15, 15, 14},
        {Bit(5), 99, 99, 31},                      // unknown to the fixed lists: kept; the free check downgrades
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.restricted, JVQV_AusStrDtFmtCap(c.cap, c.format)) << c.cap << " " << c.format;
        EXPECT_EQ(c.unrestricted, JvqvAusStrDtFmtCapNoRestrict(c.cap, c.format)) << c.cap << " " << c.format;
    }
}

TEST_F(EncPolicy, UnrestrictedCheckRewritesTheCapabilityColumn)
{
    // The return value does not matter here. The check marks the far end's rows in a global table,
    // and bit 32 proves that the upper half of the mask is read.
    JvqvAusStrDtFmtCapNoRestrict(Bit(5) | Bit(32), 31);
    for (u32 k = 0; k < JVQV_FMT_CAP_ROWS; ++k) {
        EXPECT_EQ(k == 5 || k == 32 ? 1u : 0u, g_fmtCatTab[k].ulCap) << k;
    }
    // A second call must clear the rows of the first. The column is shared, so it describes the
    // most recent call only.
    JvqvAusStrDtFmtCapNoRestrict(Bit(8), 57);
    EXPECT_EQ(0u, g_fmtCatTab[5].ulCap);
    EXPECT_EQ(1u, g_fmtCatTab[8].ulCap);
}

TEST_F(EncPolicy, FrameRateAdaptationTable)
{
    struct {
        // Configured format and rate come first, then the capture. The result can exceed the
        // configured rate: 1080p at 30 over a 720p capture at 60 becomes 720p at 60.
        u32 cfgFmt, cfgFr, vinFmt, vinFr, vinField, svc, stmType;
        u32 fmt, fr;
    } const cases[] = {
        {31, 30, 57, 60, 0, 0, 0, 31, 30},
        {57, 60, 57, 60, 0, 0, 0, 57, 60},
        {57, 60, 57, 60, 1, 0, 0, 57, 30},  // field capture halves 60
        {57, 60, 57, 50, 1, 0, 0, 57, 25},
        {57, 60, 57, 60, 0, 1, 0, 57, 30},  // SVC main stream halves
        {57, 60, 57, 60, 0, 1, 1, 57, 60},  // not on an auxiliary stream
        {57, 30, 31, 60, 0, 0, 0, 31, 60},
        {77, 15, 57, 50, 0, 0, 0, 57, 50},
        {57, 25, 57, 30, 0, 0, 0, 57, 25},
        {57, 25, 57, 60, 0, 0, 0, 57, 25},  // no row: unchanged
        {28, 30, 31, 60, 0, 0, 0, 28, 30},
    };
    for (const auto &c : cases) {
        JVQV_VIDEO_PARAM_S cfg = Video(c.cfgFmt, c.cfgFr);
        // Set in each row so that the field result depends on the capture alone.
        cfg.ulField = 1;
        JVQV_VIDEO_PARAM_S vin = Video(c.vinFmt, c.vinFr);
        vin.ulField = c.vinField;
        JVQV_AdjEncStm(c.stmType, static_cast<u8>(c.svc), &vin, &cfg);
        EXPECT_EQ(c.fmt, cfg.ulFormat) << c.cfgFmt << "/" << c.cfgFr << " over " << c.vinFmt << "/" << c.vinFr;
        EXPECT_EQ(c.fr, cfg.ulFrameRate) << c.cfgFmt << "/" << c.cfgFr << " over " << c.vinFmt << "/" << c.vinFr;
        EXPECT_EQ(JVQV_CodecGetWidthByFormatTable(c.fmt), cfg.ulCustWidth);
        // Width, height and pixel rate must be rewritten along with the format. The halved 1080p60
        // rows, for instance, end at 1920 * 1080 * 30 = 62,208,000.
        EXPECT_EQ(cfg.ulCustWidth * cfg.ulCustHeight * cfg.ulFrameRate, cfg.ulCap);
    }
    JVQV_VIDEO_PARAM_S cfg = Video(31, 30);
    cfg.ulField = 1;
    JVQV_VIDEO_PARAM_S vin = Video(57, 60);
    JVQV_AdjEncStm(0, 0, &vin, &cfg);
    EXPECT_EQ(0u, cfg.ulField);  // configured AND captured
    // Without a capture record the configuration stays as it was.
    JVQV_AdjEncStm(0, 0, nullptr, &cfg);
    EXPECT_EQ(31u, cfg.ulFormat);
}

TEST_F(EncPolicy, SmallFormatLimits)
{
    // Inputs are followed by the expected bit rate and frame rate. Profile 66 limits CIF to 25
    // frames while profile 100 keeps 30. Format 8 is held to 1,200,000 bits under protocols 2 and
    // 3, but its frame limit shows under protocol 2 only.
    struct {
        u32 protocol, profile, format, br, fr;
        u32 wantBr, wantFr;
    } const cases[] = {
        {1, 100, 20, 3000000, 30, 3000000, 25},  // H.263 4CIF: frame rate only
        {2, 66, 15, 3000000, 30, 2000000, 30},
        {2, 66, 20, 1500000, 30, 1500000, 30},
        {2, 66, 4, 500000, 30, 500000, 25},
        {2, 100, 4, 500000, 30, 500000, 30},
        {3, 66, 8, 2000000, 30, 1200000, 30},    // 2CIF cap for any protocol
        {2, 66, 8, 2000000, 30, 1200000, 25},
        {2, 100, 31, 8000000, 60, 8000000, 60},
    };
    for (const auto &c : cases) {
        JVQV_VIDEO_PARAM_S cfg = Video(c.format, c.fr);
        cfg.ulBitRate = c.br;
        JVQV_SpecialBrFr(c.protocol, c.profile, &cfg);
        EXPECT_EQ(c.wantBr, cfg.ulBitRate) << c.protocol << " " << c.profile << " " << c.format;
        EXPECT_EQ(c.wantFr, cfg.ulFrameRate) << c.protocol << " " << c.profile << " " << c.format;
    }
    // A null configuration must simply be tolerated; there is no result to check.
    JVQV_SpecialBrFr(1, 66, nullptr);
}

TEST_F(EncPolicy, H264LevelIsTheLargestOfTheThree)
{
    // Picture size, macroblock rate and bit rate each ask for a level and the highest wins.
    // Doubling 1080p from 30 to 60 frames lifts 41 to 42. For 720p at 30 it is the 60,000 kbit/s
    // that demands 50. Sizes beyond the table stop at 51.
    struct {
        u32 w, h, fr, kbps, level;
    } const cases[] = {
        {1920, 1080, 30, 4000, 41}, {1920, 1080, 60, 4000, 42}, {3840, 2160, 30, 20000, 51},
        {176, 144, 15, 64, 10},     {1280, 720, 30, 60000, 50}, {65535, 65535, 60, 0xFFFFFFFFu, 51},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.level, JVQV_GetH264LevelByFormatTable(c.w, c.h, c.fr, c.kbps)) << c.w << "x" << c.h << "@" << c.fr;
    }
}

TEST_F(EncPolicy, CustomFrameRateExceptions)
{
    // The first two calls are the exceptions that return 0. The next two are close neighbours,
    // changed only in the last one or two arguments, and return 1.
    EXPECT_EQ(0u, JVQV_GetFlagAdjCustFR(57, 30, 31, 50));
    EXPECT_EQ(0u, JVQV_GetFlagAdjCustFR(77, 8, 57, 30));
    EXPECT_EQ(1u, JVQV_GetFlagAdjCustFR(57, 30, 31, 30));
    EXPECT_EQ(1u, JVQV_GetFlagAdjCustFR(77, 8, 31, 25));
}

TEST_F(EncPolicy, FitWithoutEnlarging)
{
    // The source keeps its shape and is never enlarged. A 2560x1080 source in a 1920 wide box is
    // limited by width: 1080 * 1920 / 2560 = 810. The portrait one is limited by height: 1080 *
    // 1920 / 2400 = 864. A zero side in either rectangle gives result 1.
    struct {
        JVQV_PIC_RECT_S box, src;
        u32 result, w, h;
    } const cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1280, 720}, 0, 1280, 720},
        {{0, 0, 1920, 1080}, {0, 0, 3840, 2160}, 0, 1920, 1080},
        {{0, 0, 1080, 1920}, {0, 0, 1080, 2400}, 0, 864, 1920},   // portrait source, box turned to it
        {{0, 0, 1920, 1080}, {0, 0, 2560, 1080}, 0, 1920, 810},   // width-limited
        {{0, 0, 0, 1080}, {0, 0, 1280, 720}, 1, 0, 0},
        {{0, 0, 1920, 1080}, {0, 0, 1280, 0}, 1, 0, 0},
    };
    for (const auto &c : cases) {
        JVQV_PIC_RECT_S out{};
        EXPECT_EQ(c.result, JVQV_PolicyAdjAdaptZoom(&c.box, &c.src, &out)) << c.src.usWidth << "x" << c.src.usHeight;
        // The output is compared on success only, since nothing is expected of it after a refusal.
        if (c.result == 0) {
            EXPECT_EQ(c.w, out.usWidth) << c.src.usWidth << "x" << c.src.usHeight;
            EXPECT_EQ(c.h, out.usHeight) << c.src.usWidth << "x" << c.src.usHeight;
        }
    }
}

TEST_F(EncPolicy, WirelessAuxiliaryTarget)
{
    // The configuration is 1080p in each row, so a 4K capture is halved, while 1080x1920 passes
    // unscaled because the limit follows the orientation. Odd sizes go up by one: 1281x721 becomes
    // 1282x722.
    struct {
        u32 vinW, vinH, smallest, w, h;
    } const cases[] = {
        {1280, 720, 0, 1280, 720}, {3840, 2160, 0, 1920, 1080}, {1080, 1920, 0, 1080, 1920},
        {3840, 2160, 1, 1920, 1080}, {1281, 721, 1, 1282, 722},  // sizes rounded up to even
    };
    for (const auto &c : cases) {
        JVQV_ENC_POLICY_PARAM_S p = Param(2, JVQV_POLICY_STM_ZIR_AUX);
        p.ulPicAdaptMode = c.smallest;
        JVQV_VIDEO_PARAM_S cfg = Video(57, 30);
        cfg.ulBitRate = 1500000;
        JVQV_VIDEO_PARAM_S vin = Video(JVQV_FMT_CUSTOM, 60, c.vinW, c.vinH);
        // Field capture is switched on so that the later zero shows the target being forced to
        // whole frames.
        vin.ulField = 1;
        JVQV_VIDEO_PARAM_S tar{};
        JVQV_PolicyOfSoftTerminal(&p, &cfg, &vin, &tar);
        EXPECT_EQ(c.w, tar.ulCustWidth) << c.vinW << "x" << c.vinH;
        EXPECT_EQ(c.h, tar.ulCustHeight) << c.vinW << "x" << c.vinH;
        EXPECT_EQ(JVQV_FMT_CUSTOM, tar.ulFormat);
        EXPECT_EQ(1500000u, tar.ulBitRate);
        EXPECT_EQ(0u, tar.ulField);
        EXPECT_GE(tar.ulFrameRate, 1u);
        EXPECT_LE(tar.ulFrameRate, 30u);  // client codec type 0 caps at 30
    }
}

TEST_F(EncPolicy, MultiPictureTarget)
{
    JVQV_VIDEO_PARAM_S cfg = Video(JVQV_FMT_CUSTOM, 30, 640, 360);
    cfg.ulField = 1;
    JVQV_VIDEO_PARAM_S tar{};
    // With 0 as second argument the 360 lines stay and the field flag is dropped, although the
    // configuration sets it.
    JVQV_PolicyOfMultiPic(&cfg, 0, &tar);
    EXPECT_EQ(1u, tar.ulAdaptMode);
    EXPECT_EQ(360u, tar.ulCustHeight);
    EXPECT_EQ(0u, tar.ulField);
    // Conference type 2 together with a second argument of 1 rounds the height up to a multiple of
    // 16, so 360 becomes 23 * 16 = 368. The field flag is kept this time.
    JVQV_SetConfType(2);
    JVQV_PolicyOfMultiPic(&cfg, 1, &tar);
    EXPECT_EQ(368u, tar.ulCustHeight);
    EXPECT_EQ(JVQV_FMT_CUSTOM, tar.ulFormat);
    EXPECT_EQ(1u, tar.ulField);
}

TEST_F(EncPolicy, H263FourSifChoice)
{
    // Stream type 1 drops to 3 frames in the larger formats but keeps 25 for CIF. Types 0 and 5
    // take the lower of the captured and the configured rate, 30 out of 60 and 30, or 15 out of 15
    // and 30.
    struct {
        u32 stmType, flag, confType, vinFmt, vinFr, cfgFmt, cfgFr;
        u32 fmt, fr;
    } const cases[] = {
        {1, 0, 0, 24, 30, 20, 30, 20, 3},
        {1, 1, 0, 24, 30, 20, 30, 24, 3},   // flag set: a non-4SIF capture at low rate
        {1, 1, 0, 57, 30, 20, 30, 31, 3},
        {1, 1, 2, 57, 30, 20, 30, 57, 3},   // small MCU keeps 1080p
        {1, 1, 0, 20, 25, 4, 30, 4, 25},
        {0, 0, 0, 57, 60, 20, 30, 20, 30},
        {5, 0, 0, 57, 15, 20, 30, 20, 15},
    };
    for (const auto &c : cases) {
        // The rule for a small MCU reads the global conference type, so it is set before each
        // call.
        JVQV_SetConfType(c.confType);
        JVQV_VIDEO_PARAM_S vin = Video(c.vinFmt, c.vinFr);
        JVQV_VIDEO_PARAM_S cfg = Video(c.cfgFmt, c.cfgFr);
        JVQV_VIDEO_PARAM_S tar{};
        JVQV_Get4SIFSerialFormat(c.stmType, static_cast<u8>(c.flag), &vin, &cfg, &tar);
        EXPECT_EQ(c.fmt, tar.ulFormat) << c.stmType << " " << c.vinFmt;
        EXPECT_EQ(c.fr, tar.ulFrameRate) << c.stmType << " " << c.vinFmt;
        EXPECT_EQ(JVQV_CodecGetWidthByFormatTable(c.fmt), tar.ulCustWidth) << c.stmType << " " << c.vinFmt;
    }
    // Outside the family the configuration holds; the rate is clamped and fields are off.
    JVQV_VIDEO_PARAM_S vin = Video(31, 75);
    JVQV_VIDEO_PARAM_S cfg = Video(31, 90);
    JVQV_VIDEO_PARAM_S tar{};
    // Preset so that the zero below proves the flag was cleared.
    tar.ulField = 1;
    JvqvEncSetH263GetVideoFormat(0, 0, &vin, &cfg, &tar);
    EXPECT_EQ(60u, tar.ulFrameRate);
    EXPECT_EQ(0u, tar.ulField);
    // The lower of the two rates is now 0 and must come out as 1, so the target never gets a rate
    // of zero.
    cfg.ulFrameRate = 0;
    JvqvEncSetH263GetVideoFormat(0, 0, &vin, &cfg, &tar);
    EXPECT_EQ(1u, tar.ulFrameRate);
}

TEST_F(EncPolicy, SmoothModeAuxiliaryFormat)
{
    JVQV_VIDEO_PARAM_S vin = Video(57, 30);
    JVQV_VIDEO_PARAM_S cfg = Video(31, 30);
    JVQV_VIDEO_PARAM_S tar{};
    EXPECT_EQ(31u, JVQV_SeletcAusFormatInSmoothMode(&vin, &cfg, &tar));
    vin = Video(28, 30);
    cfg = Video(4, 30);
    EXPECT_EQ(20u, JVQV_SeletcAusFormatInSmoothMode(&vin, &cfg, &tar));  // 4:3 never below 4CIF
    // A missing capture gives the same answer as the 4:3 capture just before.
    EXPECT_EQ(20u, JVQV_SeletcAusFormatInSmoothMode(nullptr, &cfg, &tar));
}

TEST_F(EncPolicy, ChooseEncFormatRounding)
{
    // Sides are rounded up to 16 unless the SVC flag is set, which only makes them even: 853x479
    // becomes 864x480 without it and 854x480 with it. Heights of 1088, 368 and 544 lines are then
    // brought back to 1080, 360 and 540.
    struct {
        u32 vinW, vinH, cfgW, cfgH, svc, w, h;
    } const cases[] = {
        {3840, 2160, 1920, 1080, 0, 1920, 1080},  // 1088 lines become 1080
        {1280, 720, 640, 360, 0, 640, 360},       // 368 become 360
        {1920, 1080, 960, 540, 0, 960, 540},
        {853, 479, 853, 479, 1, 854, 480},
        {853, 479, 853, 479, 0, 864, 480},
    };
    for (const auto &c : cases) {
        JVQV_VIDEO_PARAM_S tar{};
        JVQV_ChooseEncFormat(c.vinW, c.vinH, c.cfgW, c.cfgH, static_cast<u8>(c.svc), VIDEO_PIC_ADAPT_ZOOM, &tar);
        EXPECT_EQ(c.w, tar.ulCustWidth) << c.vinW << "x" << c.vinH << " in " << c.cfgW << "x" << c.cfgH;
        EXPECT_EQ(c.h, tar.ulCustHeight) << c.vinW << "x" << c.vinH << " in " << c.cfgW << "x" << c.cfgH;
        EXPECT_EQ(JVQV_CodecGetFormatByWH(c.w, c.h), tar.ulFormat);
    }
}

TEST_F(EncPolicy, SoftTerminalMainStream)
{
    // A smaller picture may use the spared pixel rate for more frames: 720p at 60 needs 55,296,000
    // pixels a second, below the 62,208,000 of 1080p at 30. The CIF box limits area and not width:
    // 416x224 is wider than 352 but has 93,184 pixels against 101,376.
    struct {
        const char *name;
        JVQV_VIDEO_PARAM_S cfg, vin;
        u32 profile;
        u32 fmt, w, h, fr, adapt;
    } const cases[] = {
        {"1080p/30 over a 720p60 capture", Video(57, 30), Video(31, 60), 100, 31, 1280, 720, 60, 0},
        {"capture never scaled up", Video(57, 30), Video(28, 25), 100, 28, 1024, 768, 25, 0},
        {"scaled to the box", Video(57, 30), Video(77, 30), 100, 57, 1920, 1080, 30, 0},
        {"CIF box over a widescreen capture", Video(4, 30), Video(31, 30), 100, JVQV_FMT_CUSTOM, 416, 224, 30, 0},
        {"baseline CIF keeps CIF", Video(4, 30), Video(31, 30), 66, 4, 352, 288, 25, 2},
        {"portrait configuration turned", Video(JVQV_FMT_CUSTOM, 30, 720, 1280), Video(77, 30), 100, 31, 1280, 720,
         30, 0},
    };
    for (const auto &c : cases) {
        JVQV_ENC_POLICY_PARAM_S p = Param(2, JVQV_POLICY_STM_MAIN);
        p.ulProfile = c.profile;
        // The table is const, so the configuration is copied before the bit rate is added. That
        // bit rate must reach the target unchanged in each case.
        JVQV_VIDEO_PARAM_S cfg = c.cfg;
        cfg.ulBitRate = 4000000;
        JVQV_VIDEO_PARAM_S tar{};
        JVQV_PolicyOfSoftTerminal(&p, &cfg, &c.vin, &tar);
        EXPECT_EQ(c.fmt, tar.ulFormat) << c.name;
        EXPECT_EQ(c.w, tar.ulCustWidth) << c.name;
        EXPECT_EQ(c.h, tar.ulCustHeight) << c.name;
        EXPECT_EQ(c.fr, tar.ulFrameRate) << c.name;
        EXPECT_EQ(c.adapt, tar.ulAdaptMode) << c.name;
        EXPECT_EQ(4000000u, tar.ulBitRate) << c.name;
    }
}

TEST_F(EncPolicy, FrameRateClampedToSixty)
{
    JVQV_ENC_POLICY_PARAM_S p = Param(2, JVQV_POLICY_STM_MAIN);
    JVQV_VIDEO_PARAM_S cfg = Video(31, 75);
    JVQV_VIDEO_PARAM_S vin = Video(31, 75);
    // Both records have the field flag set, because the target keeps it only if configuration and
    // capture agree.
    cfg.ulField = 1;
    vin.ulField = 1;
    JVQV_VIDEO_PARAM_S tar{};
    JvqvEncSetH264GetVideoFormat(&p, &vin, &cfg, &tar);
    EXPECT_EQ(60u, tar.ulFrameRate);
    EXPECT_EQ(1u, tar.ulField);
    p.ulStmType = 9;  // abnormal: the target keeps what it had, then is clamped
    tar.ulFrameRate = 0;
    JvqvEncSetH264GetVideoFormat(&p, &vin, &cfg, &tar);
    EXPECT_EQ(1u, tar.ulFrameRate);
}

TEST_F(EncPolicy, AuxiliaryStreamFormats)
{
    // A portrait capture limited by a 1080p capability.
    JVQV_VIDEO_PARAM_S vin = Video(JVQV_FMT_CUSTOM, 30, 1080, 1920);
    JVQV_VIDEO_PARAM_S cfg = Video(57, 30);
    JVQV_VIDEO_PARAM_S tar{};
    JvqvEncSetH264GetAusStmVideoFormat(2, 0, Bit(8) | Bit(5), &vin, &cfg, &tar);
    EXPECT_EQ(JVQV_FMT_CUSTOM, tar.ulFormat);
    EXPECT_EQ(1080u, tar.ulCustHeight);
    // The height is cut to 1080, which leaves 1080 * 1080 / 1920 = 607.5 for the width, and
    // rounding down to a multiple of 8 gives 600.
    EXPECT_EQ(600u, tar.ulCustWidth);
    EXPECT_EQ(600u * 1080u, tar.ulSize);

    // A landscape capture the far end takes as is; frame rate from the configured pixel rate.
    vin = Video(31, 30);
    cfg = Video(31, 30);
    // The target still holds the portrait result, so this call has to replace the format as well
    // as the size.
    JvqvEncSetH264GetAusStmVideoFormat(2, 0, Bit(5), &vin, &cfg, &tar);
    EXPECT_EQ(31u, tar.ulFormat);
    EXPECT_EQ(1280u, tar.ulCustWidth);
    EXPECT_EQ(30u, tar.ulFrameRate);

    // Smooth mode over a 1080p capture picks a smaller format.
    vin = Video(57, 30);
    // The second argument turns on smooth mode. The far end offers 1080p here, so the 720p answer
    // comes from that mode and not from a missing capability bit.
    JvqvEncSetH264GetAusStmVideoFormat(2, 1, Bit(8) | Bit(5), &vin, &cfg, &tar);
    EXPECT_EQ(31u, tar.ulFormat);

    // A SIF target gets the low rate, an empty one the full rate.
    tar = Video(2, 30);
    JvqvMcSetAuxStmEncFramerate(&vin, &cfg, &tar);
    EXPECT_EQ(3u, tar.ulFrameRate);
    tar = Video(JVQV_FMT_CUSTOM, 30, 0, 0);
    // Video filled the size from the table because zeros were passed, so it is emptied by hand to
    // reach the branch for an empty target.
    tar.ulSize = 0;
    JvqvMcSetAuxStmEncFramerate(&vin, &cfg, &tar);
    EXPECT_EQ(60u, tar.ulFrameRate);
}

TEST_F(EncPolicy, PortraitAdjustmentByLargestFormat)
{
    // Rounding depends on the largest format. Under 1080p the width goes down to a multiple of 8,
    // 607.5 to 600. Under 4K a tall capture is only made even, 2160 * 2160 / 3840 = 1215 to 1214,
    // while a short one takes the target's own width, 1085 to 1080.
    struct {
        u32 protocol, maxFmt, vinW, vinH, tarW;
        u32 w, h, fmt;
    } const cases[] = {
        {2, 57, 1080, 1920, 0, 600, 1080, JVQV_FMT_CUSTOM},
        {2, 57, 600, 1000, 0, 600, 1000, JVQV_FMT_CUSTOM},     // below the largest height: as captured
        {2, 77, 1080, 1920, 1085, 1080, 1920, JVQV_FMT_CUSTOM}, // 4K, short capture: target width to 8
        {2, 77, 2160, 3840, 0, 1214, 2160, JVQV_FMT_CUSTOM},
        {1, 57, 1080, 1920, 0, 1920, 1080, 14},                // H.263: the largest format's size
        {2, JVQV_FMT_NONE, 1080, 1920, 0, 600, 1080, JVQV_FMT_CUSTOM},  // none: the configured size
    };
    for (const auto &c : cases) {
        JVQV_VIDEO_PARAM_S vin = Video(JVQV_FMT_CUSTOM, 30, c.vinW, c.vinH);
        // A square configuration, used as the limit only when no largest format is given. Its 1080
        // lines then lead to the same 600x1080 as the 1080p row.
        JVQV_VIDEO_PARAM_S cfg = Video(JVQV_FMT_CUSTOM, 30, 1080, 1080);
        JVQV_VIDEO_PARAM_S tar = Video(14, 30);
        // A tarW of 0 leaves the width of format 14 in the target; the one row that reads this
        // width supplies its own.
        if (c.tarW != 0) {
            tar.ulCustWidth = c.tarW;
        }
        JvqvMcGetVerticallyAuxStmEncFormatByMaxFmt(&vin, &cfg, &tar, c.maxFmt, c.protocol);
        EXPECT_EQ(c.w, tar.ulCustWidth) << c.maxFmt << " " << c.vinW << "x" << c.vinH;
        EXPECT_EQ(c.h, tar.ulCustHeight) << c.maxFmt << " " << c.vinW << "x" << c.vinH;
        EXPECT_EQ(c.fmt, tar.ulFormat) << c.maxFmt << " " << c.vinW << "x" << c.vinH;
    }
}

TEST_F(EncPolicy, GeneralPolicyByProtocol)
{
    // H.263 content stream: the far end's capability picks the format, zoom only.
    JVQV_ENC_POLICY_PARAM_S p = Param(1, JVQV_POLICY_STM_DATA, Bit(3));
    JVQV_VIDEO_PARAM_S cfg = Video(28, 30);
    JVQV_VIDEO_PARAM_S vin = Video(28, 30);
    JVQV_VIDEO_PARAM_S tar{};
    // Format 28 is asked for, but the far end offers only row 3, so the target drops to format 24
    // with its width of 800.
    JVQV_PolicyOfEncFmtFr(&p, &cfg, &vin, &tar);
    EXPECT_EQ(24u, tar.ulFormat);
    EXPECT_EQ(800u, tar.ulCustWidth);
    EXPECT_EQ(VIDEO_PIC_ADAPT_ZOOM, tar.ulAdaptMode);

    // Another protocol copies the configuration.
    p = Param(6, JVQV_POLICY_STM_MAIN);
    cfg = Video(31, 30);
    cfg.ulBitRate = 768000;
    // The capture is still format 28 and has no influence: format and bit rate both come from the
    // configuration.
    JVQV_PolicyOfEncFmtFr(&p, &cfg, &vin, &tar);
    EXPECT_EQ(31u, tar.ulFormat);
    EXPECT_EQ(768000u, tar.ulBitRate);
    EXPECT_EQ(VIDEO_PIC_ADAPT_SMART, tar.ulAdaptMode);

    // Multi-picture decides alone; the capture's lower rate still caps nothing here.
    p = Param(2, JVQV_POLICY_STM_MAIN);
    p.bMultiPic = 1;
    cfg = Video(31, 30);
    vin = Video(57, 15);
    JVQV_PolicyOfEncFmtFr(&p, &cfg, &vin, &tar);
    EXPECT_EQ(1u, tar.ulAdaptMode);
    EXPECT_EQ(30u, tar.ulFrameRate);

    // Null records leave the target as it was.
    tar = Video(4, 7);
    // With the capture record missing, the preset format 4 and rate 7 have to survive the call.
    JVQV_PolicyOfSoftTerminal(&p, &cfg, nullptr, &tar);
    EXPECT_EQ(4u, tar.ulFormat);
    EXPECT_EQ(7u, tar.ulFrameRate);
}

}  // namespace
