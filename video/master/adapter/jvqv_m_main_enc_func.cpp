/*
 * Main-control encoder functions: the picture adapt modes and the image
 * scale adjustment, then the encoder format and frame-rate policy rules
 * (capability filters, frame-rate adaptation, small-format limits, the
 * auxiliary targets and the H.264 level).
 */
#include "jvqv_m_pic_adapt.h"

#include <initializer_list>

#include "jvqv_codec_format.h"
#include "jvqv_m_adapter.h"
#include "jvqv_m_enc_policy.h"
#include "jvqv_m_internal.h"
#include "jvqv_m_later_parts.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_trace.h"

#define ADP_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define ADP_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
// Sends the message to both the trace and the log. The do/while (0) wrapper makes it a single
// statement, so it can stand as the body of an if. The name is evaluated twice, so pass a plain
// string without side effects.
#define ADP_NULL_REPORT(name)                            \
    do {                                                 \
        ADP_ERR_TRACE("%s is NULL!", (name));            \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name)); \
    } while (0)

namespace {

// Small sources shown in a large sub-picture are enlarged to this size.
constexpr u32 kSmallSrcMaxW = 174;
constexpr u32 kSmallSrcMaxH = 144;
// The sub-picture must exceed both of these before enlarging starts. The result is at most 704
// wide and 480 high, so it fits inside the sub-picture and the centring offsets cannot go
// negative.
constexpr u32 kSmallShowW = 704;
constexpr u32 kSmallShowH = 480;

inline i32 Half(i32 v)
{
    return v / 2;  // toward zero
}

// Clears the lowest bit, so 405 becomes 404. A negative odd number moves away from zero, -3
// becoming -4, unlike Half.
inline i32 DownToEven(i32 v)
{
    return v & ~1;
}

void WholeOf(const JVQV_PIC_RECT_S *src, JVQV_PIC_RECT_S *out)
{
    *out = JVQV_PIC_RECT_S{0, 0, src->usWidth, src->usHeight};
}

// Margins scaled from a 1280x720 reference; relative to the sub-picture.
void FixedMargins(const JVQV_PIC_RECT_S *sub, const JVQV_PIC_RECT_S *src, JVQV_PIC_RECT_S *out)
{
    // The divisors are twice the reference size, so each margin is half of the unused share. A
    // 640x360 source in a 1920x1080 sub-picture gives x = 640 * 1920 / 2560 = 480 and y = 360 *
    // 1080 / 1440 = 270, which leaves a 960x540 picture.
    i32 x = DownToEven((1280 - static_cast<i32>(src->usWidth)) * static_cast<i32>(sub->usWidth) / 2560);
    i32 y = DownToEven((720 - static_cast<i32>(src->usHeight)) * static_cast<i32>(sub->usHeight) / 1440);
    out->usX = static_cast<u16>(x);
    out->usY = static_cast<u16>(y);
    // The width goes down to a multiple of 16, the height only to an even number, and x is not
    // recomputed. With a 640 wide source in a 1000 wide sub-picture, x is 250 and the width 500
    // becomes 496, so the right margin is 4 wider.
    out->usWidth = static_cast<u16>((static_cast<i32>(sub->usWidth) - 2 * x) & ~0xF);
    out->usHeight = static_cast<u16>(DownToEven(static_cast<i32>(sub->usHeight) - 2 * y));
}

// A tiny source in a large sub-picture: its aspect at 704 wide or 480 high,
// centred.
void EnlargeSmallSource(const JVQV_PIC_RECT_S *sub, const JVQV_PIC_RECT_S *src, JVQV_PIC_RECT_S *out)
{
    u32 sw = src->usWidth;
    u32 sh = src->usHeight;
    // Leaves the caller's rectangle as it is unless the source is small in both directions and the
    // sub-picture is large in both. The zero tests also protect the divisions by sw and sh below.
    if (sw == 0 || sw > kSmallSrcMaxW || sh == 0 || sh > kSmallSrcMaxH || sub->usWidth <= kSmallShowW ||
        sub->usHeight <= kSmallShowH) {
        return;
    }
    u32 w;
    u32 h;
    // Compares the two aspect ratios by cross multiplication to find which side limits the
    // picture. A 160x120 source in 1920x1080 gives 230400 against 172800, so the height is fixed
    // at 480, the width becomes 640, and the offsets are 640 and 300.
    if (static_cast<u32>(sub->usWidth) * sh < static_cast<u32>(sub->usHeight) * sw) {
        w = kSmallShowW;
        h = sh * kSmallShowW / sw;
    } else {
        h = kSmallShowH;
        w = sw * kSmallShowH / sh;
    }
    out->usWidth = static_cast<u16>(w);
    out->usHeight = static_cast<u16>(h);
    out->usX = static_cast<u16>(sub->usX + Half(static_cast<i32>(sub->usWidth) - static_cast<i32>(w)));
    out->usY = static_cast<u16>(sub->usY + Half(static_cast<i32>(sub->usHeight) - static_cast<i32>(h)));
}

// Traces and logs the first null record by name; true when every one is set.
struct NamedArg {
    const char *name;
    const void *ptr;
};

// Stops at the first null, so the order of the list decides which name is reported when several
// are missing. Callers return before touching their outputs when this is false.
bool AllSet(std::initializer_list<NamedArg> args)
{
    for (const NamedArg &a : args) {
        if (a.ptr == nullptr) {
            ADP_NULL_REPORT(a.name);
            return false;
        }
    }
    return true;
}

}  // namespace

// Fits the source into the sub-picture with its aspect kept and leaves bars on two sides. The sum
// is the sub-picture's aspect minus the source's, times 100. For 1280x720 and a 352x288 source it
// is 55, so the height stays 720, the width becomes 352 * 720 / 288 = 880 and x moves in by 200.
// Returns 1 and writes nothing on a null pointer or a zero side.
u32 JVQV_LogicAdjAdaptZoomImg(i32 sum, const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                              JVQV_PIC_RECT_S *subPicAdapt)
{
    if (!AllSet({ { "subPic", subPic }, { "sourcePic", sourcePic }, { "subPicAdapt", subPicAdapt } })) {
        return 1;
    }
    if (subPic->usWidth == 0 || subPic->usHeight == 0 || sourcePic->usWidth == 0 || sourcePic->usHeight == 0) {
        return 1;  // nothing to divide by
    }
    const u32 bw = subPic->usWidth;
    const u32 bh = subPic->usHeight;
    const u32 sw = sourcePic->usWidth;
    const u32 sh = sourcePic->usHeight;
    // An aspect difference of up to 0.10 either way counts as equal, and the source is stretched
    // over the whole sub-picture instead of getting thin bars. For example 1920x1088 shown in
    // 1920x1080 gives a sum of 1.
    if (sum >= -10 && sum <= 10) {
        *subPicAdapt = *subPic;
        ADP_INFO_TRACE("Zoom=:BW=%u,BH=%u,Bposx=%u,Bposy=%u", bw, bh, subPic->usX, subPic->usY);
        ADP_INFO_TRACE("Zoom=:SrcW=%u,SrcH=%u,sum=%d", sw, sh, sum);
    } else if (sum < -10) {
        // The source is wider: full width, centred vertically.
        u32 h = sh * bw / sw;
        subPicAdapt->usWidth = static_cast<u16>(bw);
        subPicAdapt->usHeight = static_cast<u16>(h);
        subPicAdapt->usX = subPic->usX;
        subPicAdapt->usY = static_cast<u16>(subPic->usY + Half(static_cast<i32>(bh) - static_cast<i32>(h)));
        ADP_INFO_TRACE("ZoomW:BW=%u,BH=%u,Bposx=%u,Bposy=%u", bw, bh, subPic->usX, subPic->usY);
        ADP_INFO_TRACE("ZoomW:SrcW=%u,SrcH=%u,sum=%d", sw, sh, sum);
    } else {
        // The source is taller: full height, centred horizontally.
        u32 w = sw * bh / sh;
        subPicAdapt->usHeight = static_cast<u16>(bh);
        subPicAdapt->usWidth = static_cast<u16>(w);
        subPicAdapt->usY = subPic->usY;
        subPicAdapt->usX = static_cast<u16>(subPic->usX + Half(static_cast<i32>(bw) - static_cast<i32>(w)));
        ADP_INFO_TRACE("ZoomH:BW=%u,BH=%u,Bposx=%u,Bposy=%u", bw, bh, subPic->usX, subPic->usY);
        ADP_INFO_TRACE("ZoomH:SrcW=%u,SrcH=%u,sum=%d", sw, sh, sum);
    }
    return 0;
}

// Shows the source at its own size, centred, when it is strictly smaller in both directions. If
// even one side is equal or larger the picture takes the whole sub-picture, so a 1280x360 source
// in 1280x720 is stretched to fill it.
u32 JVQV_LogicAdjAdaptNormalImg(const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                                JVQV_PIC_RECT_S *subPicAdapt)
{
    if (!AllSet({ { "subPic", subPic }, { "sourcePic", sourcePic }, { "subPicAdapt", subPicAdapt } })) {
        return 1;
    }
    if (sourcePic->usWidth < subPic->usWidth && sourcePic->usHeight < subPic->usHeight) {
        subPicAdapt->usWidth = sourcePic->usWidth;
        subPicAdapt->usHeight = sourcePic->usHeight;
        subPicAdapt->usX = static_cast<u16>(subPic->usX + (subPic->usWidth - sourcePic->usWidth) / 2);
        subPicAdapt->usY = static_cast<u16>(subPic->usY + (subPic->usHeight - sourcePic->usHeight) / 2);
    } else {
        *subPicAdapt = *subPic;
    }
    return 0;
}

// Unlike the zoom and normal adapters, this one leaves the place on screen alone and writes which
// part of the source to show. The result is in source coordinates, so the sub-picture's own
// position plays no part.
u32 JVQV_LogicAdjAdaptSmartImg(const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                               JVQV_PIC_RECT_S *destSrcPic)
{
    if (!AllSet({ { "subPic", subPic }, { "sourcePic", sourcePic }, { "destSrcPic", destSrcPic } })) {
        return 1;
    }
    if (subPic->usWidth == 0 || subPic->usHeight == 0) {
        return 1;  // nothing to divide by
    }
    const u32 bw = subPic->usWidth;
    const u32 bh = subPic->usHeight;
    const u32 sw = sourcePic->usWidth;
    const u32 sh = sourcePic->usHeight;
    // Cross products stand in for a comparison of the aspect ratios, which makes the equal case
    // exact. Two 16-bit sides multiply to at most 4294836225, so neither product overflows 32
    // bits.
    const u32 tall = sh * bw;
    const u32 wide = sw * bh;
    if (tall > wide) {
        // Relatively taller: a band of the sub-picture's aspect, 32 in from each side.
        u32 h = sw * bh / bw;
        destSrcPic->usX = 32;
        destSrcPic->usWidth = static_cast<u16>(sw - 64);
        destSrcPic->usHeight = static_cast<u16>(h);
        destSrcPic->usY = static_cast<u16>(Half(static_cast<i32>(sh) - static_cast<i32>(h)));
    } else if (tall == wide) {
        WholeOf(sourcePic, destSrcPic);
    } else {
        // Cuts the left and right edges off a source that is relatively wider. With 1280x720 shown
        // in 640x480, w is 720 * 640 / 480 = 960 and x is 160, while the full source height is
        // kept.
        u32 w = sh * bw / bh;
        destSrcPic->usY = 0;
        destSrcPic->usHeight = static_cast<u16>(sh);
        destSrcPic->usWidth = static_cast<u16>(w);
        destSrcPic->usX = static_cast<u16>(Half(static_cast<i32>(sw) - static_cast<i32>(w)));
    }
    return 0;
}

// Turns an adapt mode into two rectangles: subPicAdapt, where the picture is drawn, and
// destSrcPic, which part of the source is used. Mode, pointers and sizes are checked before
// anything is written, so those failures return 1 with the outputs untouched. On success the
// full-screen flag is set to 0.
u32 JvqvLogicAdjImgScale(u32 picAdaptMode, const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                         JVQV_PIC_RECT_S *subPicAdapt, JVQV_PIC_RECT_S *destSrcPic, u8 *pbFullScreen)
{
    if (picAdaptMode >= VIDEO_PIC_ADAPT_BUTT) {
        ADP_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "picAdaptMode", picAdaptMode, "VIDEO_PIC_ADAPT_BUTT",
                      VIDEO_PIC_ADAPT_BUTT);
        return 1;
    }
    if (!AllSet({ { "subPic", subPic },
                  { "sourcePic", sourcePic },
                  { "subPicAdapt", subPicAdapt },
                  { "destSrcPic", destSrcPic },
                  { "pbFullScreen", pbFullScreen } })) {
        return 1;
    }
    ADP_INFO_TRACE("BW=%u,BH=%u,Bposx=%u,Bposy=%u,AdaptMode=%u,SrcW=%u,SrcH=%u", subPic->usWidth, subPic->usHeight,
                   subPic->usX, subPic->usY, picAdaptMode, sourcePic->usWidth, sourcePic->usHeight);
    // Picks the name of the first zero side for the report. The check has to come before the
    // switch, because the zoom case divides by both heights while working out the aspect
    // difference.
    const char *zero = subPic->usWidth == 0       ? "subPic->usWidth"
                       : subPic->usHeight == 0    ? "subPic->usHeight"
                       : sourcePic->usWidth == 0  ? "sourcePic->usWidth"
                       : sourcePic->usHeight == 0 ? "sourcePic->usHeight"
                                                  : nullptr;
    if (zero != nullptr) {
        ADP_NULL_REPORT(zero);
        return 1;
    }
    u32 lRet = 0;
    // The whole source is the default, and the smart mode is the one case that replaces it. This
    // must run before the switch, or it would undo the smart crop.
    WholeOf(sourcePic, destSrcPic);
    switch (picAdaptMode) {
        case VIDEO_PIC_ADAPT_ZOOM: {
            // The cast drops the fraction toward zero, so a difference of 10.9 becomes 10 and
            // still counts as equal in the zoom adapter. The effective limit is therefore just
            // under 11.
            double diff = subPic->usWidth * 100.0 / subPic->usHeight - sourcePic->usWidth * 100.0 / sourcePic->usHeight;
            lRet = JVQV_LogicAdjAdaptZoomImg(static_cast<i32>(diff), subPic, sourcePic, subPicAdapt);
            break;
        }
        case VIDEO_PIC_ADAPT_NORMAL:
            lRet = JVQV_LogicAdjAdaptNormalImg(subPic, sourcePic, subPicAdapt);
            break;
        case VIDEO_PIC_ADAPT_FIXED:
            FixedMargins(subPic, sourcePic, subPicAdapt);
            break;
        // The remaining modes fill the sub-picture completely. The smart mode does so too, but
        // also crops the source so that filling distorts it less.
        default:
            *subPicAdapt = *subPic;
            if (picAdaptMode == VIDEO_PIC_ADAPT_SMART) {
                lRet = JVQV_LogicAdjAdaptSmartImg(subPic, sourcePic, destSrcPic);
            }
            break;
    }
    if (lRet != 0) {
        ADP_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "lRet", lRet, picAdaptMode);
        return 1;
    }
    *pbFullScreen = 0;
    ADP_INFO_TRACE("OutSrc:FullFlag=%u,DesSrcW=%u,DesSrcH=%u,DesSrcX=%u,DesSrcY=%u", *pbFullScreen,
                   destSrcPic->usWidth, destSrcPic->usHeight, destSrcPic->usX, destSrcPic->usY);
    // Runs after the mode has been applied because it overrides the drawn rectangle whatever the
    // mode chose. The source rectangle is left alone.
    EnlargeSmallSource(subPic, sourcePic, subPicAdapt);
    ADP_INFO_TRACE("OutOut:DesW=%u,DesH=%u,DesX=%u,DesY=%u", subPicAdapt->usWidth, subPicAdapt->usHeight,
                   subPicAdapt->usX, subPicAdapt->usY);
    return 0;
}

/* ---- Encoder format and frame-rate policy rules ---- */

JVQV_FMT_CAT_S g_fmtCatTab[JVQV_FMT_CAP_ROWS] = {
    { 0, 4, 101376, 0 },    { 1, 14, 307200, 0 },   { 2, 20, 405504, 0 },   { 3, 24, 480000, 0 },
    { 4, 28, 786432, 0 },   { 5, 31, 921600, 0 },   { 6, 44, 1310720, 0 },  { 7, 16, 344064, 0 },
    { 8, 57, 2073600, 0 },  { 9, 56, 1920000, 0 },  { 10, 60, 2304000, 0 }, { 11, 77, 8294400, 0 },
    { 12, 34, 995328, 0 },  { 13, 27, 768000, 0 },  { 14, 33, 983040, 0 },  { 15, 35, 1024000, 0 },
    { 16, 41, 1228800, 0 }, { 17, 37, 1044480, 0 }, { 18, 39, 1049088, 0 }, { 19, 43, 1296000, 0 },
    { 20, 48, 1470000, 0 }, { 21, 46, 1440000, 0 }, { 22, 53, 1764000, 0 }, { 23, 61, 2359296, 0 },
    { 24, 64, 2531328, 0 }, { 25, 69, 3145728, 0 }, { 26, 70, 3186688, 0 }, { 27, 124, 3686400, 0 },
    { 28, 71, 4096000, 0 }, { 29, 72, 5242880, 0 }, { 30, 99, 4665600, 0 }, { 31, 100, 5184000, 0 },
    { 32, 101, 5760000, 0 },
};

namespace {

// These are format numbers, as in the second column of the table above, not row numbers or
// capability bits. Format 57, for instance, sits in row 8, so its capability is bit 8.
constexpr u32 kFmtCif = 4;
constexpr u32 kFmtVga = 14;
constexpr u32 kFmt4Cif = 20;
constexpr u32 kFmt720p = 31;
constexpr u32 kFmt1080p = 57;
constexpr u32 kFmt4k = 77;
// Frame rate given to auxiliary streams when the detail of a picture matters more than motion, and
// to auxiliary pictures in the SIF series.
constexpr u32 kLowAuxFr = 3;
constexpr u32 kMaxFr = 60;

// The ws field matches the result of JVQV_IsWSFormat. Within a family the rows must run from the
// largest area down, because the first fit wins, and must end with area 0 so that even the
// smallest picture finds a row.
struct FamilyRow {
    u32 ws;
    u32 format;
    u32 area;
};

// Searched in order: the first row of the wanted family whose area fits wins.
const FamilyRow g_encFmtFamilyTab[] = {
    { 1, 77, 8294400 }, { 1, 60, 2304000 }, { 1, 57, 2073600 }, { 1, 31, 921600 }, { 1, 16, 344064 },
    { 1, 16, 0 },       { 0, 56, 1920000 }, { 0, 44, 1310720 }, { 0, 28, 786432 }, { 0, 24, 480000 },
    { 0, 20, 405504 },  { 0, 15, 337920 },  { 0, 14, 307200 },  { 0, 4, 101376 },  { 0, 2, 0 },
};

// The first four fields are the key, configured format and rate then input format and rate, and
// must match exactly. The last two are the result. Configured 57 at 30 with input 31 at 50 gives
// 31 at 50, trading picture size for motion.
struct AdjRow {
    u32 cfgFmt, cfgFr, vinFmt, vinFr, resFmt, resFr;
};

const AdjRow g_adjEncStmTab[] = {
    { 31, 30, 31, 25, 31, 25 }, { 31, 30, 31, 30, 31, 30 }, { 31, 30, 31, 50, 31, 25 }, { 31, 30, 31, 60, 31, 30 },
    { 31, 30, 57, 25, 31, 25 }, { 31, 30, 57, 30, 31, 30 }, { 31, 30, 57, 50, 31, 25 }, { 31, 30, 57, 60, 31, 30 },
    { 31, 60, 31, 25, 31, 25 }, { 31, 60, 31, 30, 31, 30 }, { 31, 60, 31, 50, 31, 50 }, { 31, 60, 31, 60, 31, 60 },
    { 31, 60, 57, 25, 31, 25 }, { 31, 60, 57, 30, 31, 30 }, { 31, 60, 57, 50, 31, 50 }, { 31, 60, 57, 60, 31, 60 },
    { 57, 30, 31, 25, 31, 25 }, { 57, 30, 31, 30, 31, 30 }, { 57, 30, 31, 50, 31, 50 }, { 57, 30, 31, 60, 31, 60 },
    { 57, 30, 57, 25, 57, 25 }, { 57, 30, 57, 30, 57, 30 }, { 57, 30, 57, 50, 57, 25 }, { 57, 30, 57, 60, 57, 30 },
    { 57, 60, 31, 25, 31, 25 }, { 57, 60, 31, 30, 31, 30 }, { 57, 60, 31, 50, 31, 50 }, { 57, 60, 31, 60, 31, 60 },
    { 57, 60, 57, 25, 57, 25 }, { 57, 60, 57, 30, 57, 30 }, { 57, 60, 57, 50, 57, 50 }, { 57, 60, 57, 60, 57, 60 },
    { 57, 25, 57, 30, 57, 25 }, { 20, 30, 20, 25, 20, 25 }, { 15, 30, 15, 30, 15, 30 },
    { 77, 30, 31, 25, 31, 25 }, { 77, 30, 31, 30, 31, 30 }, { 77, 30, 31, 50, 31, 50 }, { 77, 30, 31, 60, 31, 60 },
    { 77, 30, 57, 25, 57, 25 }, { 77, 30, 57, 30, 57, 30 }, { 77, 30, 57, 50, 57, 50 }, { 77, 30, 57, 60, 57, 60 },
    { 77, 30, 77, 25, 77, 25 }, { 77, 30, 77, 30, 77, 30 },
    { 77, 15, 31, 25, 31, 25 }, { 77, 15, 31, 30, 31, 30 }, { 77, 15, 31, 50, 31, 50 }, { 77, 15, 31, 60, 31, 60 },
    { 77, 15, 57, 25, 57, 25 }, { 77, 15, 57, 30, 57, 30 }, { 77, 15, 57, 50, 57, 50 }, { 77, 15, 57, 60, 57, 60 },
};
// Adding or removing an adaptation row means changing this count as well.
static_assert(sizeof(g_adjEncStmTab) / sizeof(g_adjEncStmTab[0]) == 53, "53 adaptation rows");

// One combination of channel format, channel rate, target format and custom rate for which
// JVQV_GetFlagAdjCustFR answers 0.
struct CustFrExc {
    u32 chnFmt, chnFr, tarFmt, custFr;
};

const CustFrExc g_custFrExcTab[] = {
    { 57, 30, 31, 50 }, { 57, 30, 31, 60 }, { 77, 30, 31, 50 }, { 77, 30, 31, 60 }, { 77, 30, 57, 50 },
    { 77, 30, 57, 60 }, { 77, 8, 31, 50 },  { 77, 8, 31, 60 },  { 77, 8, 57, 25 },  { 77, 8, 57, 30 },
};

// The bound is inclusive: a row covers values up to and including it. Bounds must not decrease
// down a table, and the last row's 0xFFFFFFFF catches whatever is left, giving level 51.
struct LevelRow {
    u32 level;
    u32 bound;
};

const LevelRow g_H264Level_MaxMBpsTab[] = {
    { 9, 1485 },     { 11, 3000 },    { 12, 6000 },    { 20, 11880 },   { 21, 19800 },
    { 22, 20250 },   { 30, 40500 },   { 31, 108000 },  { 32, 216000 },  { 41, 245760 },
    { 42, 522240 },  { 50, 589824 },  { 51, 983040 },  { 51, 0xFFFFFFFFu },
};
const LevelRow g_H264Level_MaxFSTab[] = {
    { 9, 99 },    { 20, 396 },  { 21, 792 },   { 30, 1620 },  { 31, 3600 },         { 32, 5060 },
    { 41, 8192 }, { 42, 8704 }, { 50, 22080 }, { 51, 36864 }, { 51, 0xFFFFFFFFu },
};
// Bounds are in thousands of bits per second. The level column is not sorted here, which does no
// harm as the search looks at bounds alone. Where two rows share a bound the earlier one wins, so
// 4000 gives level 21 and not 22.
const LevelRow g_H264Level_BitrateTab[] = {
    { 10, 64 },    { 9, 128 },    { 11, 192 },   { 12, 384 },    { 13, 768 },    { 20, 2000 },
    { 21, 4000 },  { 22, 4000 },  { 30, 10000 }, { 31, 14000 },  { 32, 20000 },  { 40, 20000 },
    { 41, 50000 }, { 42, 50000 }, { 50, 135000 }, { 51, 240000 }, { 51, 0xFFFFFFFFu },
};

// Returns the level of the first row whose bound reaches the value. The table size is taken from
// the array type, so a table can grow without a separate count.
template <size_t N>
u32 LevelOf(const LevelRow (&tab)[N], u32 value, const char *name)
{
    for (size_t i = 0; i < N; ++i) {
        if (tab[i].bound >= value) {
            ADP_INFO_TRACE("%s[%u] bound is %u.", name, static_cast<u32>(i), tab[i].bound);
            return tab[i].level;
        }
    }
    return tab[N - 1].level;
}

// The capability bit of a format the filters name, or none.
int CapBitOf(u32 format)
{
    // Only the first 12 rows are searched, and the row number is the bit number. Formats from row
    // 12 on give -1, which makes HasCap answer false for them even when their bit is set in the
    // capability word.
    for (u32 k = 0; k < 12; ++k) {
        if (g_fmtCatTab[k].ulFormat == format) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

bool HasCap(u64 cap, u32 format)
{
    int bit = CapBitOf(format);
    return bit >= 0 && ((cap >> bit) & 1u) != 0;
}

u32 AreaOf(u32 format)
{
    return JVQV_CodecGetWidthByFormatTable(format) * JVQV_CodecGetHeightByFormatTable(format);
}

// Gives the largest format of the family that does not exceed the pixel limit. Wide with a limit
// of 921600 gives 31, and with 500000 gives 16. Below the smallest listed area the last row
// answers, so the result can then be larger than the limit.
u32 FirstFamilyFormat(u32 ws, u32 limit)
{
    for (const FamilyRow &r : g_encFmtFamilyTab) {
        if (r.ws == ws && r.area <= limit) {
            return r.format;
        }
    }
    return kFmtVga;  // not reached: every family ends with area 0
}

// Keeps format, width and height in step. Size, pixel rate, frame rate and field flag are not
// touched, so a caller that depends on them must update them afterwards.
void TakeFormat(JVQV_VIDEO_PARAM_S *v, u32 format)
{
    v->ulFormat = format;
    v->ulCustWidth = JVQV_CodecGetWidthByFormatTable(format);
    v->ulCustHeight = JVQV_CodecGetHeightByFormatTable(format);
}

inline u32 MinU(u32 a, u32 b)
{
    return a < b ? a : b;
}

inline u32 UpToEven(u32 v)
{
    return (v + 1u) & ~1u;
}

// Brings the rate into 1 to 60: 0 becomes 1 and 75 becomes 60. A rate of 0 can come from taking
// the lower of two rates when one of them is unset.
void ClampFr(JVQV_VIDEO_PARAM_S *tar)
{
    u32 fr = tar->ulFrameRate == 0 ? 1 : MinU(tar->ulFrameRate, kMaxFr);
    if (fr != tar->ulFrameRate) {
        ADP_INFO_TRACE("Tar-Fr[%u] is of range 1~60, adjust it to %u.", tar->ulFrameRate, fr);
        tar->ulFrameRate = fr;
    }
}

}  // namespace

// Counts a picture as wide from an aspect of 1.60 up, so 1280x800 is just wide and 1024x768, at
// 133, is not. A zero side answers 0 instead of dividing. Portrait pictures also fall in the
// non-wide group.
u32 JVQV_IsWSFormat(u32 width, u32 height)
{
    if (width == 0 || height == 0) {
        ADP_INFO_TRACE("invalid aspect[%u, %u].", width, height);
        return 0;
    }
    return static_cast<u64>(width) * 100u / height >= 160u ? 1u : 0u;
}

// The three series tests are nested: this one takes formats 0, 1, 2 and 4, the next adds 7 and 8,
// and the last adds 15 and 20. A change to this list therefore changes the other two as well.
u32 JVQV_IsSIFSerial(u32 format)
{
    return format == 0 || format == 1 || format == 2 || format == 4 ? 1u : 0u;
}

u32 JVQV_Is2SIFSerial(u32 format)
{
    return JVQV_IsSIFSerial(format) || format == 7 || format == 8 ? 1u : 0u;
}

u32 JVQV_Is4SIFSerial(u32 format)
{
    return JVQV_Is2SIFSerial(format) || format == 15 || format == 20 ? 1u : 0u;
}

// Replaces an arbitrary size by a listed format of the same shape group with no more pixels, where
// one exists. 1366x768 has aspect 177 and 1049088 pixels, so it is wide and maps to format 31 with
// 921600 pixels.
u32 JVQV_AdaptEncSupportFormat(u32 width, u32 height)
{
    u32 ws = JVQV_IsWSFormat(width, height);
    u32 area = width * height;
    u32 format = FirstFamilyFormat(ws, area);
    ADP_INFO_TRACE("area (%d) len (%d) uiISWSFMT (%d) format(%u).", static_cast<int>(area),
                   static_cast<int>(sizeof(g_encFmtFamilyTab) / sizeof(g_encFmtFamilyTab[0])), static_cast<int>(ws),
                   format);
    return format;
}

// Picks a smaller auxiliary format so that motion stays smooth. The result is limited both by what
// the configured pixel rate can carry and by the configured format's own area. The target is
// checked for null but not read, and a null argument gives format 20.
u32 JVQV_SeletcAusFormatInSmoothMode(const JVQV_VIDEO_PARAM_S *stVinVideo, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                     const JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return kFmt4Cif;
    }
    // The ulCap field is a pixel rate, size times frame rate, so dividing by 11 gives the largest
    // picture that can still be sent 11 times a second. 1280x720 at 30 yields 27648000 / 11 =
    // 2513454 pixels, then limited by the input size.
    u32 limitA = MinU(cfgVideo->ulCap / 11u, stVinVideo->ulSize);
    u32 ws = JVQV_IsWSFormat(stVinVideo->ulCustWidth, stVinVideo->ulCustHeight);
    u32 fmtA = FirstFamilyFormat(ws, limitA);
    u32 fmtB = FirstFamilyFormat(ws, AreaOf(cfgVideo->ulFormat));
    // Taking the lower format number works as taking the smaller picture because, within either
    // family of the table, numbers rise together with areas. A new family row must keep that
    // order.
    u32 format = MinU(fmtA, fmtB);
    // Non-wide pictures do not go below format 20, so 2, 4, 14 and 15 are raised to it. The wide
    // family has no such floor.
    if (ws == 0 && format < kFmt4Cif) {
        format = kFmt4Cif;
    }
    ADP_INFO_TRACE("smooth: fmtA[%u] fmtB[%u] -> format[%u].", fmtA, fmtB, format);
    return format;
}

// Decides whether a format may be sent and finds a replacement if not. It reads the ulCap flags in
// the shared table, so the caller must have filled them from the same capability word first. The
// row is the format's place in that table, and JVQV_FMT_CAP_ROWS means it has none.
u32 JVQV_MakeSureAusEncodeFormat(u32 row, u32 format, u32 capArea, u64 cap)
{
    if (row < JVQV_FMT_CAP_ROWS && g_fmtCatTab[row].ulCap == 1) {
        ADP_INFO_TRACE("g_fmtCatTab[%u].Cap is enough.", row);
        return format;
    }
    u32 limit = AreaOf(format);
    // A format without a row has no bit of its own, so it is accepted when it has no more pixels
    // than the largest announced format. A larger one goes on to the replacement steps.
    if (row >= JVQV_FMT_CAP_ROWS) {
        if (limit <= capArea) {
            return format;
        }
    } else {
        ADP_INFO_TRACE("g_fmtCatTab[%u].Cap is not enough.", row);
    }
    struct Step {
        u32 format;
        bool bounded;  // the limit must reach the format's area
    };
    // The requested format's own shape chooses the ladder: 77, 57, 31 for wide and 56, 44, 28
    // otherwise. If 77 is asked for and just 57 and 31 are announced, 57 is the first step that is
    // both announced and small enough, so it is returned.
    const bool ws = JVQV_IsWSFormat(JVQV_CodecGetWidthByFormatTable(format),
                                    JVQV_CodecGetHeightByFormatTable(format)) != 0;
    const Step steps[3] = { { ws ? kFmt4k : 56u, true }, { ws ? kFmt1080p : 44u, true },
                            { ws ? kFmt720p : 28u, false } };
    for (const Step &s : steps) {
        if (!HasCap(cap, s.format)) {
            continue;
        }
        if (s.bounded && AreaOf(s.format) > limit) {
            continue;
        }
        // the last step is taken whenever its bit is set; beyond the limit it falls back
        return AreaOf(s.format) <= limit ? s.format : kFmtVga;
    }
    return kFmtVga;
}

// Filters an auxiliary format by the far end's announced capabilities. Bit 0 settles the matter at
// once: the answer is CIF, whatever else is announced, and the flags in the shared table are then
// left as an earlier call set them.
u32 JvqvAusStrDtFmtCapNoRestrict(u64 cap, u32 format)
{
    ADP_INFO_TRACE("DtFmtCap[%lu],EncFmt[%u]", static_cast<unsigned long>(cap), format);
    if ((cap & 1u) != 0) {
        ADP_INFO_TRACE("DtFmtCap[%lu], Aux stm focus to enc CIF", static_cast<unsigned long>(cap));
        return kFmtCif;
    }
    u32 capArea = 0;
    // Spreads the capability bits over the shared table, one bit for each row, and notes the
    // largest announced area on the way. The flags stay there after the return and describe the
    // latest word written, so JVQV_MakeSureAusEncodeFormat must be called right after.
    for (u32 k = 0; k < JVQV_FMT_CAP_ROWS; ++k) {
        g_fmtCatTab[k].ulCap = static_cast<u32>((cap >> k) & 1u);
        ADP_INFO_TRACE("g_fmtCatTab[%u].ulCap[%u].", k, g_fmtCatTab[k].ulCap);
        if (g_fmtCatTab[k].ulCap == 1 && g_fmtCatTab[k].ulArea > capArea) {
            capArea = g_fmtCatTab[k].ulArea;
        }
    }
    ADP_INFO_TRACE("DtCapMaxArea[%u].", capArea);
    u32 row = 0;
    // Ends with row equal to JVQV_FMT_CAP_ROWS when the format is not listed, which
    // JVQV_MakeSureAusEncodeFormat takes as its sign to compare areas instead of flags.
    while (row < JVQV_FMT_CAP_ROWS && g_fmtCatTab[row].ulFormat != format) {
        ++row;
    }
    if (row == JVQV_FMT_CAP_ROWS) {
        ADP_INFO_TRACE("fmtCapTabLen[%u].", row);
    }
    return JVQV_MakeSureAusEncodeFormat(row, format, capArea, cap);
}

// The stricter filter used on the H.263 path. Each listed format has its own order of
// replacements, starting with itself, and the first announced one wins. Format 56 with bits for 28
// and 24 gives 28. If nothing in the list is announced the answer is VGA.
u32 JVQV_AusStrDtFmtCap(u64 cap, u32 format)
{
    ADP_INFO_TRACE("DtFmtCap[%lu],EncFmt[%u]", static_cast<unsigned long>(cap), format);
    if ((cap & 1u) != 0) {
        ADP_INFO_TRACE("DtFmtCap[%lu], Aux stm focus to enc CIF", static_cast<unsigned long>(cap));
        return kFmtCif;
    }
    struct Downgrade {
        u32 requested;
        u32 tried[5];  // 0 ends a list
    };
    static const Downgrade kLists[] = {
        { 77, { 77, 57, 31, 16, 28 } }, { 60, { 60, 57, 31 } }, { 57, { 57, 31, 16, 28 } },
        { 56, { 56, 44, 28, 24 } },     { 44, { 44, 28, 24 } }, { 31, { 31, 16, 28 } },
        { 28, { 28, 24 } },             { 24, { 24 } },         { 20, { 20 } },
    };
    // VGA and format 16 pass without a capability test. Bit 0 has already been handled above and
    // still forces CIF for them.
    if (format == kFmtVga || format == 16) {
        return format;
    }
    for (const Downgrade &d : kLists) {
        if (d.requested != format) {
            continue;
        }
        for (u32 f : d.tried) {
            if (f != 0 && HasCap(cap, f)) {
                return f;
            }
        }
        return kFmtVga;
    }
    // Formats without a list, such as 4 or 15, come back unchanged after the error trace, so the
    // caller sees no difference and keeps its target.
    ADP_ERR_TRACE("ERR Aus EncFmt[%u]", format);
    return format;
}

// Works in two steps on the target. The first replaces its size by a listed format of similar
// shape, the second applies the capability filter to that result. The order matters because the
// filter knows formats by number, not by width and height.
void JVQV_GetH263AdaptFormat(JVQV_VIDEO_PARAM_S *tarVideo, u64 cap)
{
    if (!AllSet({ { "tarVideo", tarVideo } })) {
        return;
    }
    u32 format = JVQV_AdaptEncSupportFormat(tarVideo->ulCustWidth, tarVideo->ulCustHeight);
    if (format != tarVideo->ulFormat) {
        TakeFormat(tarVideo, format);
        ADP_INFO_TRACE("use Aus-Fmt(%u, %u)P%u to encode.", tarVideo->ulCustWidth, tarVideo->ulCustHeight,
                       tarVideo->ulFrameRate);
    }
    format = JVQV_AusStrDtFmtCap(cap, tarVideo->ulFormat);
    if (format != tarVideo->ulFormat) {
        TakeFormat(tarVideo, format);
        tarVideo->ulField = 0;
        ADP_INFO_TRACE("use Aus-Fmt(%u, %u)P%u to encode.", tarVideo->ulCustWidth, tarVideo->ulCustHeight,
                       tarVideo->ulFrameRate);
    }
}

// Rewrites the configured video in place when the table has a row for the exact pair of configured
// and input format and rate. Without a row nothing changes. Later steps read the new values,
// including the size and pixel rate computed at the end.
void JVQV_AdjEncStm(u32 stmType, u8 bIsSvc, const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *cfgVideo)
{
    if (!AllSet({ { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo } })) {
        return;
    }
    const AdjRow *row = nullptr;
    for (const AdjRow &r : g_adjEncStmTab) {
        if (r.cfgFmt == cfgVideo->ulFormat && r.cfgFr == cfgVideo->ulFrameRate && r.vinFmt == stVinVideo->ulFormat &&
            r.vinFr == stVinVideo->ulFrameRate) {
            row = &r;
            break;
        }
    }
    if (row == nullptr) {
        return;
    }
    const JVQV_VIDEO_PARAM_S old = *cfgVideo;
    u32 fr = row->resFr;
    // A layered main stream is held to 30 frames: 50 becomes 25 and 60 becomes 30.
    if (stmType == JVQV_POLICY_STM_MAIN && bIsSvc != 0 && fr > 30) {
        fr /= 2;
    }
    // Interlaced input halves 50 and 60 too. After the halving above the rate is already 25 or 30,
    // which this line passes through, so a rate is not halved twice.
    if (stVinVideo->ulField == 1) {
        fr = fr == 50 ? 25 : fr == 60 ? 30 : fr;
    }
    TakeFormat(cfgVideo, row->resFmt);
    cfgVideo->ulFrameRate = fr;
    cfgVideo->ulField = old.ulField & stVinVideo->ulField;
    // TakeFormat does not update these two. The auxiliary path divides ulCap by a picture size to
    // find its frame rate, so both have to follow the new format and rate.
    cfgVideo->ulSize = cfgVideo->ulCustWidth * cfgVideo->ulCustHeight;
    cfgVideo->ulCap = cfgVideo->ulSize * fr;
    ADP_INFO_TRACE("bIsSvc(%u) VinFmt(%u, %u)P%u,Field(%u),CfgFmt(%u, %u)P%u,Field(%u), adjust CfgFmt(%u, %u)P%u,Field(%u).",
                   bIsSvc, stVinVideo->ulCustWidth, stVinVideo->ulCustHeight, stVinVideo->ulFrameRate,
                   stVinVideo->ulField, old.ulCustWidth, old.ulCustHeight, old.ulFrameRate, old.ulField,
                   cfgVideo->ulCustWidth, cfgVideo->ulCustHeight, cfgVideo->ulFrameRate, cfgVideo->ulField);
    JVQV_LOG(JVQV_LOG_INFO, "bIsSvc(%u) adjust CfgFmt(%u, %u)P%u to (%u, %u)P%u.", bIsSvc, old.ulCustWidth,
             old.ulCustHeight, old.ulFrameRate, cfgVideo->ulCustWidth, cfgVideo->ulCustHeight, cfgVideo->ulFrameRate);
}

// Applies fixed limits to the configured video for small formats. Rates are in bits per second.
// H.263 at 4CIF gets 25 frames whatever was configured and skips the remaining rules.
void JVQV_SpecialBrFr(u32 protocol, u32 profile, JVQV_VIDEO_PARAM_S *cfgVideo)
{
    if (cfgVideo == nullptr) {
        ADP_ERR_TRACE("%s is NULL!", "cfgVideo");
        return;
    }
    const u32 fmt = cfgVideo->ulFormat;
    if (fmt == kFmt4Cif && protocol == 1) {
        ADP_INFO_TRACE("encode H263 4CIF, cfg-fr is %u, adjust to 25.", cfgVideo->ulFrameRate);
        cfgVideo->ulFrameRate = 25;
        return;
    }
    // For H.264 baseline, formats 20 and 15 are capped at 2 Mbit/s, and formats 4 and 8 at 25
    // frames. Format 8 also meets the last rule below, which holds for other protocols too, so it
    // ends with at most 1.2 Mbit/s as well.
    if (profile == JVQV_H264_BASELINE && protocol == 2) {
        if ((fmt == kFmt4Cif || fmt == 15) && cfgVideo->ulBitRate > 2000000u) {
            ADP_INFO_TRACE("encode H264 BP 4CIF/4SIF, bitrate is %u, adjust to 2M.", cfgVideo->ulBitRate);
            cfgVideo->ulBitRate = 2000000u;
        }
        if ((fmt == kFmtCif || fmt == 8) && cfgVideo->ulFrameRate > 25) {
            ADP_INFO_TRACE("encode H264 BP CIF/2CIF, cfg-fr is %u, adjust to 25.", cfgVideo->ulFrameRate);
            cfgVideo->ulFrameRate = 25;
        }
    }
    if ((fmt == 7 || fmt == 8) && cfgVideo->ulBitRate > 1200000u) {
        ADP_INFO_TRACE("encode 2CIF/2SIF, bitrate is %u, adjust to 1.2M.", cfgVideo->ulBitRate);
        cfgVideo->ulBitRate = 1200000u;
    }
}

// A multi-picture stream is sent in the configured format and rate without fitting it to the
// input. It is interlaced only when both the configuration and the input are.
void JVQV_PolicyOfMultiPic(const JVQV_VIDEO_PARAM_S *cfgVideo, u32 vinField, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    tarVideo->ulAdaptMode = 1;
    tarVideo->ulFormat = cfgVideo->ulFormat;
    tarVideo->ulCustWidth = cfgVideo->ulCustWidth;
    tarVideo->ulCustHeight = cfgVideo->ulCustHeight;
    tarVideo->ulFrameRate = cfgVideo->ulFrameRate;
    tarVideo->ulField = cfgVideo->ulField & vinField;
    ADP_INFO_TRACE("encode MP, use Cfg-Fmt(%u, %u)P%u, Fld[%u], Adapt[%u].", tarVideo->ulCustWidth,
                   tarVideo->ulCustHeight, tarVideo->ulFrameRate, tarVideo->ulField, tarVideo->ulAdaptMode);
    // 360 is not a multiple of 16 while 368 is 23 * 16, so the height is raised for this
    // conference type. The result no longer matches the configured format, hence the custom
    // number.
    if (tarVideo->ulCustWidth == 640 && tarVideo->ulCustHeight == 360 && JVQV_GetConfType() == 2) {
        tarVideo->ulFormat = JVQV_FMT_CUSTOM;
        tarVideo->ulCustHeight = 368;
        ADP_INFO_TRACE("change 360 to 368.");
    }
}

// Fits the source into a box after turning the box to the source's orientation. It does not
// enlarge: a source that fits is returned at its own size. The result is a size at position 0, 0,
// not a centred place. Returns 1 on null or a zero side.
u32 JVQV_PolicyAdjAdaptZoom(const JVQV_PIC_RECT_S *box, const JVQV_PIC_RECT_S *src, JVQV_PIC_RECT_S *out)
{
    if (!AllSet({ { "cfgPic", box }, { "srcPic", src }, { "outPic", out } })) {
        return 1;
    }
    const char *zero = box->usWidth == 0    ? "cfgPic->usWidth"
                       : box->usHeight == 0 ? "cfgPic->usHeight"
                       : src->usWidth == 0  ? "srcPic->usWidth"
                       : src->usHeight == 0 ? "srcPic->usHeight"
                                            : nullptr;
    if (zero != nullptr) {
        ADP_ERR_TRACE("%s is 0!", zero);
        JVQV_LOG(JVQV_LOG_ERROR, "%s is 0!", zero);
        return 1;
    }
    const u32 sw = src->usWidth;
    const u32 sh = src->usHeight;
    const u32 longer = box->usWidth > box->usHeight ? box->usWidth : box->usHeight;
    const u32 shorter = box->usWidth > box->usHeight ? box->usHeight : box->usWidth;
    // A source at least as wide as it is high gets the longer box side across, and a portrait one
    // gets it upright. A square source counts as landscape.
    const u32 bw = sh <= sw ? longer : shorter;
    const u32 bh = sh <= sw ? shorter : longer;
    *out = JVQV_PIC_RECT_S{ 0, 0, src->usWidth, src->usHeight };
    if (sw <= bw && sh <= bh) {
        return 0;
    }
    // Finds the limiting side by cross multiplication. A 1920x1440 source in 1280x720 gives
    // 1382400 against 1843200, so the height limits and the result is 960x720. A 1080x1920 source
    // turns the box to 720x1280, the products are equal, and it fills the box.
    if (static_cast<u64>(sw) * bh >= static_cast<u64>(sh) * bw) {
        out->usWidth = static_cast<u16>(bw);
        out->usHeight = static_cast<u16>(bw * sh / sw);
    } else {
        out->usWidth = static_cast<u16>(sw * bh / sh);
        out->usHeight = static_cast<u16>(bh);
    }
    return 0;
}

// Gives the target the fitted size and works out a frame rate that keeps the configured pixel
// rate. The ceiling handed on is 60 or 30 depending on the codec type. A zero size takes the
// ceiling directly, which avoids the division.
void JVQV_PolicyOfH264ZirAuxTargetLimit(const JVQV_ENC_POLICY_PARAM_S *param, JVQV_VIDEO_PARAM_S *tarVideo,
                                        const JVQV_VIDEO_PARAM_S *cfgVideo, const JVQV_PIC_RECT_S *rect)
{
    if (!AllSet({ { "encPolicyParam", param }, { "tarVideo", tarVideo }, { "cfgVideo", cfgVideo }, { "rect", rect } })) {
        return;
    }
    tarVideo->ulCustWidth = rect->usWidth;
    tarVideo->ulCustHeight = rect->usHeight;
    const u32 cap = param->ulCodecType != 0 ? 60u : 30u;
    tarVideo->ulSize = tarVideo->ulCustWidth * tarVideo->ulCustHeight;
    if (tarVideo->ulSize != 0) {
        // Configured 1280x720 at 30 is 27648000 pixels a second. Spread over a 640x360 target of
        // 230400 pixels that is 120 frames, which goes to JVQV_EncAdjustAuxTarFr with the ceiling.
        u64 pixelRate = static_cast<u64>(cfgVideo->ulCustWidth) * cfgVideo->ulCustHeight * cfgVideo->ulFrameRate;
        tarVideo->ulFrameRate = JVQV_EncAdjustAuxTarFr(static_cast<u32>(pixelRate / tarVideo->ulSize), cap);
    } else {
        tarVideo->ulFrameRate = cap;
    }
    // Rounding up to even comes last, so ulSize and the frame rate are based on the exact fitted
    // rectangle. A width of 853 is sent as 854 but counted as 853.
    tarVideo->ulCustWidth = UpToEven(tarVideo->ulCustWidth);
    tarVideo->ulCustHeight = UpToEven(tarVideo->ulCustHeight);
}

// Sets the auxiliary target from the input's real size instead of a listed format, so the format
// is custom and progressive. The configured size is turned to the input's orientation and serves
// as the upper box. If the fit fails, the target keeps the input size and the frame rate it came
// with.
void JVQV_PolicyOfH264ZirAux(const JVQV_ENC_POLICY_PARAM_S *param, const JVQV_VIDEO_PARAM_S *cfgVideo,
                             const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "encPolicyParam", param }, { "cfgVideo", cfgVideo }, { "stVinVideo", stVinVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    const u32 vw = stVinVideo->ulCustWidth;
    const u32 vh = stVinVideo->ulCustHeight;
    tarVideo->ulBitRate = cfgVideo->ulBitRate;
    tarVideo->ulCustWidth = vw;
    tarVideo->ulCustHeight = vh;
    tarVideo->ulFormat = JVQV_FMT_CUSTOM;
    tarVideo->ulField = 0;

    const u32 cw = cfgVideo->ulCustWidth;
    const u32 ch = cfgVideo->ulCustHeight;
    const u32 longer = cw > ch ? cw : ch;
    const u32 shorter = cw > ch ? ch : cw;
    const u32 bw = vh <= vw ? longer : shorter;
    const u32 bh = vh <= vw ? shorter : longer;
    // Records whether the box was turned against the configuration. It is used in the log line
    // alone.
    const u32 dir = bw != cw ? 1u : 0u;
    JVQV_PIC_RECT_S box{ 0, 0, static_cast<u16>(bw), static_cast<u16>(bh) };
    JVQV_PIC_RECT_S src{ 0, 0, static_cast<u16>(vw), static_cast<u16>(vh) };
    JVQV_PIC_RECT_S result{};
    // In this mode the pixel count decides, not the sides. An input of 1400x600 has 840000 pixels
    // and stays as it is against a 1280x720 box of 921600, although it is wider. An input with
    // more pixels takes the box size, without regard to its own aspect.
    if (param->ulPicAdaptMode == 1) {
        result = static_cast<u64>(vw) * vh <= static_cast<u64>(bw) * bh ? src : box;
    } else if (JVQV_PolicyAdjAdaptZoom(&box, &src, &result) != 0) {
        JVQV_LOG(JVQV_LOG_ERROR, "JVQV_PolicyAdjAdapt error!");
        return;
    }
    JVQV_PolicyOfH264ZirAuxTargetLimit(param, tarVideo, cfgVideo, &result);
    JVQV_LOG(JVQV_LOG_INFO,
             "H264ZirAux: codecType[%u] viW[%u] viH[%u] viFr[%u] cfgW[%u] cfgH[%u] cfgFr[%u] dir[%u] tarBr[%u] "
             "tarFm[%u] tarW[%u] tarH[%u] tarFr[%u] mode[%u]",
             param->ulCodecType, vw, vh, stVinVideo->ulFrameRate, cw, ch, cfgVideo->ulFrameRate, dir,
             tarVideo->ulBitRate, tarVideo->ulFormat, tarVideo->ulCustWidth, tarVideo->ulCustHeight,
             tarVideo->ulFrameRate, param->ulPicAdaptMode);
}

// Last correction of a finished target. The rate is lowered to the input's when both the
// configured and the target rate are above it, since more frames than arrive cannot be sent.
void JvqvSetSpecialScenceParams(const JVQV_VIDEO_PARAM_S *stVinVideo, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                JVQV_VIDEO_PARAM_S *tarVideo, u8 adjust)
{
    if (!AllSet({ { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    const u32 vinFr = stVinVideo->ulFrameRate;
    if (vinFr < cfgVideo->ulFrameRate && vinFr < tarVideo->ulFrameRate) {
        JVQV_LOG(JVQV_LOG_INFO, "Cfg-Fr[%u]>Vin-Fr[%u], TarFr[%u]>Vin-Fr[%u], adjust Tar-Fr = Vin-Fr[%u].",
                 cfgVideo->ulFrameRate, vinFr, tarVideo->ulFrameRate, vinFr, vinFr);
        tarVideo->ulFrameRate = vinFr;
    }
    // The flag is set for an H.264 main stream. Targets outside the formats 0, 1, 2, 4, 7 and 8
    // switch to zoom, and those six keep the adapt mode set before.
    if (adjust != 0 && JVQV_Is2SIFSerial(tarVideo->ulFormat) == 0) {
        tarVideo->ulAdaptMode = VIDEO_PIC_ADAPT_ZOOM;
        ADP_INFO_TRACE("Main-Stm H264, Cfg-fmt[%u] is NOT 2SIFSerial", tarVideo->ulFormat);
    }
}

// Chooses the H.263 target when the configured format is one of the small 4SIF series. A main
// stream follows the configuration, while a data stream looks at the input format, trading frame
// rate for a sharper picture when the input is larger.
void JVQV_Get4SIFSerialFormat(u32 stmType, u8 flag, const JVQV_VIDEO_PARAM_S *stVinVideo,
                              const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    auto takeCfg = [&]() {
        tarVideo->ulFormat = cfgVideo->ulFormat;
        tarVideo->ulCustWidth = cfgVideo->ulCustWidth;
        tarVideo->ulCustHeight = cfgVideo->ulCustHeight;
        tarVideo->ulFrameRate = MinU(cfgVideo->ulFrameRate, stVinVideo->ulFrameRate);
    };
    if (stmType == JVQV_POLICY_STM_MAIN) {
        takeCfg();
        ADP_INFO_TRACE("Main-Stm, Cfg-Fmt is 4SIFSerial, use Cfg-Fmt(%u, %u)P%u.", tarVideo->ulCustWidth,
                       tarVideo->ulCustHeight, tarVideo->ulFrameRate);
        return;
    }
    // JVQV_POLICY_STM_DATA is the one auxiliary type handled below. Other types are traced and
    // follow the configuration, at the lower of the configured and input rates.
    if (stmType != JVQV_POLICY_STM_DATA) {
        takeCfg();
        ADP_INFO_TRACE("invalid StmType[%u], use Cfg-Fmt(%u, %u)P%u.", stmType, tarVideo->ulCustWidth,
                       tarVideo->ulCustHeight, tarVideo->ulFrameRate);
        return;
    }
    const u32 vinFmt = stVinVideo->ulFormat;
    // Must precede the series test: format 24 is outside the 4SIF series, so with the flag unset
    // it would otherwise be sent at its own size instead of 4CIF.
    if (flag == 0 && vinFmt == 24) {
        TakeFormat(tarVideo, kFmt4Cif);
        tarVideo->ulFrameRate = kLowAuxFr;
    } else if (JVQV_Is4SIFSerial(vinFmt) == 0) {
        // A 1080p input is reduced to 720p unless the conference type is 2, which keeps the input
        // size. Both run at 3 frames a second.
        if (vinFmt == kFmt1080p && JVQV_GetConfType() != 2) {
            TakeFormat(tarVideo, kFmt720p);
            tarVideo->ulFrameRate = kLowAuxFr;
            ADP_INFO_TRACE("Not miniMCU, Vin-Fmt is 1080P, encode 720P(%u, %u)P%u, Low-Fr.", tarVideo->ulCustWidth,
                           tarVideo->ulCustHeight, tarVideo->ulFrameRate);
        } else {
            tarVideo->ulFormat = vinFmt;
            tarVideo->ulCustWidth = stVinVideo->ulCustWidth;
            tarVideo->ulCustHeight = stVinVideo->ulCustHeight;
            tarVideo->ulFrameRate = kLowAuxFr;
            ADP_INFO_TRACE("Vin-Fmt is Not 4SIFSerial, use Vin-Fmt(%u, %u)P%u, Low-Fr.", tarVideo->ulCustWidth,
                           tarVideo->ulCustHeight, tarVideo->ulFrameRate);
        }
    } else {
        takeCfg();
        ADP_INFO_TRACE("Vin-Fmt is 4SIFSerial, use Cfg-Fmt(%u, %u)P%u.", tarVideo->ulCustWidth,
                       tarVideo->ulCustHeight, tarVideo->ulFrameRate);
    }
}

// Larger configured formats are taken over directly at the lower of the two frame rates, and the
// small series goes through JVQV_Get4SIFSerialFormat. Both ways meet at the clamp below, and the
// H.263 target is progressive in either case.
void JvqvEncSetH263GetVideoFormat(u32 stmType, u8 flag, const JVQV_VIDEO_PARAM_S *stVinVideo,
                                  const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    if (JVQV_Is4SIFSerial(cfgVideo->ulFormat) == 0) {
        tarVideo->ulFormat = cfgVideo->ulFormat;
        tarVideo->ulCustWidth = cfgVideo->ulCustWidth;
        tarVideo->ulCustHeight = cfgVideo->ulCustHeight;
        tarVideo->ulFrameRate = MinU(cfgVideo->ulFrameRate, stVinVideo->ulFrameRate);
    } else {
        JVQV_Get4SIFSerialFormat(stmType, flag, stVinVideo, cfgVideo, tarVideo);
    }
    ClampFr(tarVideo);
    tarVideo->ulField = 0;
}

// Answers 0 for the ten listed combinations and 1 for everything else, so an unknown format or
// rate counts as adjustable. All four values must match.
u32 JVQV_GetFlagAdjCustFR(u32 chnFormat, u32 chnFr, u32 tarFormat, u32 custFr)
{
    for (const CustFrExc &r : g_custFrExcTab) {
        if (r.chnFmt == chnFormat && r.chnFr == chnFr && r.tarFmt == tarFormat && r.custFr == custFr) {
            return 0;
        }
    }
    return 1;
}

// Finds the lowest H.264 level that satisfies three limits: blocks per second, blocks per picture
// and bit rate. The bit rate is expected in thousands, unlike ulBitRate. 1280x720 at 30 with 2000
// gives 3600 blocks and 108000 per second, hence levels 31, 31 and 20, and the answer is 31.
u32 JVQV_GetH264LevelByFormatTable(u32 width, u32 height, u32 frameRate, u32 kbps)
{
    const u32 fs = ((width * height) >> 8) & 0xFFFFFFu;
    const u32 mbps = fs * frameRate;
    ADP_INFO_TRACE("ulFSNum[%u] ulMBpsNum[%u].", fs, mbps);
    const u32 mbpsLevel = LevelOf(g_H264Level_MaxMBpsTab, mbps, "g_H264Level_MaxMBpsTab");
    const u32 fsLevel = LevelOf(g_H264Level_MaxFSTab, fs, "g_H264Level_MaxFSTab");
    const u32 brLevel = LevelOf(g_H264Level_BitrateTab, kbps, "g_H264Level_BitrateTab");
    ADP_INFO_TRACE("ulMBpsLevel[%u] ulFSLevel[%u] ulBRLevel[%u].", mbpsLevel, fsLevel, brLevel);
    u32 level = mbpsLevel > fsLevel ? mbpsLevel : fsLevel;
    return level > brLevel ? level : brLevel;
}

/* ---- Policy entry points and stream-type dispatch ---- */

namespace {

constexpr u32 k4CifArea = 405504;
// The mask keeps bits 1 to 10 and 12 to 22, so rows 23 and up are dropped too. With bit 0 gone,
// the shortcut to CIF in the capability filter cannot trigger for masked words.
constexpr u32 kH264CapMask = 0x7ff7feu;  // H.264 auxiliary streams: neither the CIF nor the 4K bit

// Protocols 2 and 3 share the H.264 path, but the capability mask is applied to 2 alone.
bool IsH264(u32 protocol)
{
    return protocol == 2 || protocol == 3;
}

void TakeVin(const JVQV_VIDEO_PARAM_S *vin, JVQV_VIDEO_PARAM_S *tar)
{
    tar->ulFormat = vin->ulFormat;
    tar->ulCustWidth = vin->ulCustWidth;
    tar->ulCustHeight = vin->ulCustHeight;
}

void TakeCfgAtMinFr(const JVQV_VIDEO_PARAM_S *vin, const JVQV_VIDEO_PARAM_S *cfg, JVQV_VIDEO_PARAM_S *tar)
{
    tar->ulFormat = cfg->ulFormat;
    tar->ulCustWidth = cfg->ulCustWidth;
    tar->ulCustHeight = cfg->ulCustHeight;
    tar->ulFrameRate = MinU(cfg->ulFrameRate, vin->ulFrameRate);
}

// The format of the announced capability row with the most pixels (the first on a tie), or none.
u32 LargestCapFormat(u64 cap)
{
    // Besides finding the format, this loop rewrites the ulCap flags of the shared table. A word
    // with no bit in the table's range leaves the answer at JVQV_FMT_NONE.
    u32 best = JVQV_FMT_NONE;
    u32 bestArea = 0;
    for (u32 k = 0; k < JVQV_FMT_CAP_ROWS; ++k) {
        g_fmtCatTab[k].ulCap = static_cast<u32>((cap >> k) & 1u);
        if (g_fmtCatTab[k].ulCap == 1 && g_fmtCatTab[k].ulArea > bestArea) {
            bestArea = g_fmtCatTab[k].ulArea;
            best = g_fmtCatTab[k].ulFormat;
        }
    }
    return best;
}

}  // namespace

// Scales the input into the configured size with the given adapt mode and keeps only the resulting
// width and height. If scaling fails both are 0, and the target still gets those values, so the
// caller has to expect an empty size.
void JVQV_ChooseEncFormat(u32 vinWidth, u32 vinHeight, u32 cfgWidth, u32 cfgHeight, u8 bIsSvc, u32 picAdaptMode,
                          JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "tarVideo", tarVideo } })) {
        return;
    }
    JVQV_PIC_RECT_S box{ 0, 0, static_cast<u16>(cfgWidth), static_cast<u16>(cfgHeight) };
    JVQV_PIC_RECT_S src{ 0, 0, static_cast<u16>(vinWidth), static_cast<u16>(vinHeight) };
    JVQV_PIC_RECT_S fitted{};
    JVQV_PIC_RECT_S used{};
    u8 full = 0;
    u32 w = 0;
    u32 h = 0;
    if (JvqvLogicAdjImgScale(picAdaptMode, &box, &src, &fitted, &used, &full) != 0) {
        JVQV_LOG(JVQV_LOG_DEBUG, "JvqvLogicAdjImgScale error!");
        ADP_ERR_TRACE("JvqvLogicAdjImgScale error!");
    } else {
        w = fitted.usWidth;
        h = fitted.usHeight;
    }
    // Without layering both sides go up to a multiple of 16, and with it just to an even number.
    if (bIsSvc == 0) {
        w = (w + 15u) & ~15u;
        h = (h + 15u) & ~15u;
    } else {
        w = UpToEven(w);
        h = UpToEven(h);
    }
    // Undoes the rounding for the usual heights. An input of 3840x2160 in a 1920x1080
    // configuration gives 1080, which becomes 1088 and goes back to 1080. It must come before the
    // format lookup, which is made by width and height.
    if (h == 1088) {
        h = 1080;
    } else if (w == 960 && h == 544) {
        h = 540;
    } else if (w == 640 && h == 368) {
        h = 360;
    }
    tarVideo->ulFormat = JVQV_CodecGetFormatByWH(w, h);
    tarVideo->ulCustWidth = w;
    tarVideo->ulCustHeight = h;
}

// Picks the main-stream size. An input with no more pixels than the configuration is sent in its
// own format, so nothing is enlarged. A larger input goes through the cases below, whose order
// matters because the small-format tests overlap.
void JvqvEncSetH264GetMainStmVideoFormat(const JVQV_ENC_POLICY_PARAM_S *param, const JVQV_VIDEO_PARAM_S *stVinVideo,
                                         const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "encPolicyParam", param }, { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    const u32 vw = stVinVideo->ulCustWidth;
    const u32 vh = stVinVideo->ulCustHeight;
    const u32 cw = cfgVideo->ulCustWidth;
    const u32 ch = cfgVideo->ulCustHeight;
    const u32 minFr = MinU(cfgVideo->ulFrameRate, stVinVideo->ulFrameRate);
    if (static_cast<u64>(cw) * ch >= static_cast<u64>(vw) * vh) {
        TakeVin(stVinVideo, tarVideo);
        tarVideo->ulFrameRate = minFr;
        return;
    }
    ADP_INFO_TRACE("Main-Stm, Cfg-Fmt < Vin-Fmt.");
    const u32 cfgFmt = cfgVideo->ulFormat;
    // A wide input configured as CIF is sent as 416x224, which is nearer its shape and a multiple
    // of 16 both ways. CIF also belongs to the 2SIF series, so this test has to stand before the
    // next. For baseline it depends on JVQV_GetH264TarCIFEncDefine.
    if (cfgFmt == kFmtCif && JVQV_IsWSFormat(vw, vh) != 0 && stVinVideo->ulAdaptMode != 1 &&
        (param->ulProfile != JVQV_H264_BASELINE || JVQV_GetH264TarCIFEncDefine() == 1)) {
        tarVideo->ulFormat = JVQV_FMT_CUSTOM;
        tarVideo->ulCustWidth = 416;
        tarVideo->ulCustHeight = 224;
        tarVideo->ulFrameRate = minFr;
    } else if (JVQV_Is2SIFSerial(cfgFmt) != 0) {
        TakeCfgAtMinFr(stVinVideo, cfgVideo, tarVideo);
        ADP_INFO_TRACE("Cfg-Fmt is 2SIFSerial, use Cfg-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.", cw, ch,
                       tarVideo->ulFrameRate);
    } else if (stVinVideo->ulAdaptMode == 1 && JVQV_Is4SIFSerial(cfgFmt) != 0) {
        TakeCfgAtMinFr(stVinVideo, cfgVideo, tarVideo);
        ADP_INFO_TRACE("Cfg-Fmt is 4SIFSerial, VinAdapt is STRETCH, use Cfg-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.", cw,
                       ch, tarVideo->ulFrameRate);
    } else {
        // Remaining larger inputs are scaled into the configured size. The rate comes from
        // JVQV_EncGetTarFr, while the branches above take the plain minimum.
        JVQV_ChooseEncFormat(vw, vh, cw, ch, param->bIsSvc != 0 ? 1 : 0, param->ulPicAdaptMode, tarVideo);
        tarVideo->ulFrameRate = JVQV_EncGetTarFr(cfgVideo->ulFrameRate, stVinVideo->ulFrameRate);
        ADP_INFO_TRACE("scale VinFmt(%u, %u)P%u by Cfg-Fmt(%u, %u)P%u to Tar-Fmt(%u, %u), Fr = MIN(Cfg,Vin) = %u.", vw,
                       vh, stVinVideo->ulFrameRate, cw, ch, cfgVideo->ulFrameRate, tarVideo->ulCustWidth,
                       tarVideo->ulCustHeight, tarVideo->ulFrameRate);
    }
}

void JvqvMcGetVerticallyAuxStmEncFormatByMaxFmt(const JVQV_VIDEO_PARAM_S *stVinVideo,
                                                const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo,
                                                u32 maxFmt, u32 protocol)
{
    if (!AllSet({ { "inVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    u32 maxW = JVQV_CodecGetWidthByFormatTable(maxFmt);
    u32 maxH = JVQV_CodecGetHeightByFormatTable(maxFmt);
    // A format without a size in the codec tables, as may happen when no capability row was
    // announced, falls back to the configured size as the limit.
    if (maxW == 0 || maxH == 0) {
        maxW = cfgVideo->ulCustWidth;
        maxH = cfgVideo->ulCustHeight;
        ADP_INFO_TRACE("Get Format invalid. Adjust to Cfg Format!");
    }
    ADP_INFO_TRACE("proto[%u] maxFmt[%u] maxW[%u] maxH[%u].", protocol, maxFmt, maxW, maxH);
    const u32 w = stVinVideo->ulCustWidth;
    const u32 h = stVinVideo->ulCustHeight;
    if (!IsH264(protocol)) {
        tarVideo->ulCustWidth = maxW;
        tarVideo->ulCustHeight = maxH;
        return;
    }
    tarVideo->ulFormat = JVQV_FMT_CUSTOM;
    if (maxFmt == kFmt4k) {
        if (h < 2160) {
            tarVideo->ulCustHeight = h;
            tarVideo->ulCustWidth &= ~7u;
        } else {
            // The 4K limit is a height of 2160, with the width brought down to even. An input of
            // 3000x4000 becomes 1620x2160. The height is at least 2160 here, so the division is by
            // a non-zero number.
            tarVideo->ulCustHeight = 2160;
            tarVideo->ulCustWidth = static_cast<u32>(static_cast<u64>(w) * 2160u / h) & ~1u;
        }
        return;
    }
    if (h < maxH) {
        tarVideo->ulCustWidth = w;
        tarVideo->ulCustHeight = h;
        ADP_INFO_TRACE("inVideo->ulCustHeight < maxHeight, width[%u] height[%u]", w, h);
    } else {
        // Scales to the limit height and brings the width down to a multiple of 8. A 1080x1920
        // input under format 31, 720 high, gives 405 and is sent as 400x720.
        tarVideo->ulCustHeight = maxH;
        tarVideo->ulCustWidth = h == 0 ? 0 : static_cast<u32>(static_cast<u64>(maxH) * w / h) & ~7u;
        ADP_INFO_TRACE("inVideo->ulCustHeight >= maxHeight, width[%u] height[%u]", tarVideo->ulCustWidth, maxH);
    }
}

// Applies to inputs higher than wide and leaves square and landscape targets alone. It does not
// update ulSize, so the caller must recompute it before working out a frame rate.
void JvqvMcAdjVerticallyAuxStmEncFormat(const JVQV_VIDEO_PARAM_S *stVinVideo, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                        JVQV_VIDEO_PARAM_S *tarVideo, u64 cap, u32 protocol)
{
    if (!AllSet({ { "inVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    // Runs before the orientation test, so the shared table's flags are refreshed for landscape
    // inputs as well.
    const u32 maxFmt = LargestCapFormat(cap);
    if (stVinVideo->ulCustHeight <= stVinVideo->ulCustWidth) {
        return;
    }
    JvqvMcGetVerticallyAuxStmEncFormatByMaxFmt(stVinVideo, cfgVideo, tarVideo, maxFmt, protocol);
    JVQV_LOG(JVQV_LOG_DEBUG, "Aux adjust vertically pixel!!! viW[%u] viH[%u] tarW[%u] tarH[%u].",
             stVinVideo->ulCustWidth, stVinVideo->ulCustHeight, tarVideo->ulCustWidth, tarVideo->ulCustHeight);
    ADP_INFO_TRACE("Aux adjust vertically pixel!!! viW[%u] viH[%u] tarW[%u] tarH[%u].", stVinVideo->ulCustWidth,
                   stVinVideo->ulCustHeight, tarVideo->ulCustWidth, tarVideo->ulCustHeight);
}

// Spends the configured pixel rate on the chosen target size. It reads the target's ulSize, which
// must already match its width and height. Formats of the SIF series get 3 frames without any
// calculation.
void JvqvMcSetAuxStmEncFramerate(const JVQV_VIDEO_PARAM_S *stVinVideo, const JVQV_VIDEO_PARAM_S *cfgVideo,
                                 JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    if (JVQV_IsSIFSerial(tarVideo->ulFormat) != 0) {
        tarVideo->ulFrameRate = kLowAuxFr;
        ADP_INFO_TRACE("enc SIFSerial, use LOW_FR %u.", kLowAuxFr);
        return;
    }
    if (tarVideo->ulSize == 0) {
        tarVideo->ulFrameRate = kMaxFr;
        ADP_INFO_TRACE("invalid Tar-Fmt(%u, %u), use FULL_FR %u.", tarVideo->ulCustWidth, tarVideo->ulCustHeight,
                       kMaxFr);
        return;
    }
    // With 1920x1080 at 30 configured, ulCap is 62208000, and a 1280x720 target of 921600 pixels
    // allows 67 frames. JVQV_EncAdjustAuxTarFr then gets this value together with the input rate.
    const u32 fr = cfgVideo->ulCap / tarVideo->ulSize;
    ADP_INFO_TRACE("calculate Fr %u.", fr);
    tarVideo->ulFrameRate = JVQV_EncAdjustAuxTarFr(fr, stVinVideo->ulFrameRate);
    ADP_INFO_TRACE("Adjust Fr to %u.", tarVideo->ulFrameRate);
}

// Builds the auxiliary H.264 target in stages: start from the input, shrink for smoothness, map a
// custom size to a listed format, filter by capability, correct portrait pictures, then derive
// size and rate. Each stage works on the result of the one before, so the order has to be kept.
void JvqvEncSetH264GetAusStmVideoFormat(u32 protocol, u32 fluentMode, u64 cap, const JVQV_VIDEO_PARAM_S *stVinVideo,
                                        const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    TakeVin(stVinVideo, tarVideo);
    if (JVQV_GetConfType() == 2 || fluentMode > 1) {
        ADP_INFO_TRACE("fluent-None, use VinFmt. Tar-Fmt(%u, %u).", tarVideo->ulCustWidth, tarVideo->ulCustHeight);
    } else if (fluentMode == 0) {
        ADP_INFO_TRACE("fluent-sharp, use VinFmt. Tar-Fmt(%u, %u).", tarVideo->ulCustWidth, tarVideo->ulCustHeight);
    } else if (stVinVideo->ulCustWidth * stVinVideo->ulCustHeight > k4CifArea) {
        TakeFormat(tarVideo, JVQV_SeletcAusFormatInSmoothMode(stVinVideo, cfgVideo, tarVideo));
        tarVideo->ulField = 0;
        ADP_INFO_TRACE("fluent-smooth, VimFmt > 4CIF, Tar-Fmt(%u, %u).", tarVideo->ulCustWidth,
                       tarVideo->ulCustHeight);
    } else {
        ADP_INFO_TRACE("fluent-smooth, use VinFmt. Tar-Fmt(%u, %u).", tarVideo->ulCustWidth, tarVideo->ulCustHeight);
    }
    // The capability filter works with format numbers, so a custom size is first replaced by the
    // nearest listed one.
    if (tarVideo->ulFormat == JVQV_FMT_CUSTOM) {
        const u32 supported = JVQV_AdaptEncSupportFormat(tarVideo->ulCustWidth, tarVideo->ulCustHeight);
        if (supported != tarVideo->ulFormat) {
            TakeFormat(tarVideo, supported);
            ADP_INFO_TRACE("use Aus-Fmt(%u, %u) to encode.", tarVideo->ulCustWidth, tarVideo->ulCustHeight);
        }
    }
    const u64 usedCap = protocol == 2 ? (cap & kH264CapMask) : cap;
    const u32 allowed = JvqvAusStrDtFmtCapNoRestrict(usedCap, tarVideo->ulFormat);
    if (allowed != tarVideo->ulFormat) {
        TakeFormat(tarVideo, allowed);
        tarVideo->ulField = 0;
        ADP_INFO_TRACE("use Aus-Fmt(%u, %u)P%u to encode.", tarVideo->ulCustWidth, tarVideo->ulCustHeight,
                       tarVideo->ulFrameRate);
    }
    // Follows the capability filter because it replaces the landscape result for portrait inputs.
    // It gets the masked word, so a format ruled out for H.264 does not become the limit here.
    JvqvMcAdjVerticallyAuxStmEncFormat(stVinVideo, cfgVideo, tarVideo, usedCap, protocol);
    tarVideo->ulSize = tarVideo->ulCustWidth * tarVideo->ulCustHeight;
    JvqvMcSetAuxStmEncFramerate(stVinVideo, cfgVideo, tarVideo);
}

// Sends the main stream and the auxiliary types up to JVQV_POLICY_STM_DATA_AUX to their own rules.
// Another type is only traced and keeps the size the target came with. The clamp and the field
// rule below apply to every type.
void JvqvEncSetH264GetVideoFormat(const JVQV_ENC_POLICY_PARAM_S *param, const JVQV_VIDEO_PARAM_S *stVinVideo,
                                  const JVQV_VIDEO_PARAM_S *cfgVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "encPolicyParam", param }, { "stVinVideo", stVinVideo }, { "cfgVideo", cfgVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    if (param->ulStmType == JVQV_POLICY_STM_MAIN) {
        JvqvEncSetH264GetMainStmVideoFormat(param, stVinVideo, cfgVideo, tarVideo);
    } else if (param->ulStmType <= JVQV_POLICY_STM_DATA_AUX) {
        ADP_INFO_TRACE("Aus1-Stm.");
        JvqvEncSetH264GetAusStmVideoFormat(param->ulProtocol, param->ulFluentMode, param->udwDtFmtCap, stVinVideo,
                                           cfgVideo, tarVideo);
    } else {
        JVQV_TRACE(JVQV_TRACE_WARNING, "Abnormal Stm type %d\n", static_cast<int>(param->ulStmType));
    }
    ClampFr(tarVideo);
    tarVideo->ulField = stVinVideo->ulField == 1 && cfgVideo->ulField == 1 ? 1u : 0u;
}

// Chooses the format rules by protocol: 2 and 3 for H.264, 1 for H.263. For other protocols the
// whole configuration is copied, which also overwrites the target's bit rate and adapt mode.
void JvqvEncSetVideoFormat(const JVQV_ENC_POLICY_PARAM_S *param, const JVQV_VIDEO_PARAM_S *cfgVideo,
                           const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "encPolicyParam", param }, { "cfgVideo", cfgVideo }, { "stVinVideo", stVinVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    if (IsH264(param->ulProtocol)) {
        JvqvEncSetH264GetVideoFormat(param, stVinVideo, cfgVideo, tarVideo);
    } else if (param->ulProtocol == 1) {
        JvqvEncSetH263GetVideoFormat(param->ulStmType, static_cast<u8>(param->ulH263Flag), stVinVideo, cfgVideo,
                                     tarVideo);
    } else {
        *tarVideo = *cfgVideo;
        ADP_INFO_TRACE("proto[%u], use Cfg-Fmt(%u, %u)P%u, Fld[%u], Adapt[%u].", param->ulProtocol,
                       tarVideo->ulCustWidth, tarVideo->ulCustHeight, tarVideo->ulFrameRate, tarVideo->ulField,
                       tarVideo->ulAdaptMode);
    }
}

// Runs the complete format and rate policy for one stream. The configured video is an input and is
// also modified, so the caller sees the adapted values afterwards. The target's bit rate is copied
// after JVQV_SpecialBrFr, otherwise the small-format caps would be missed.
void JVQV_PolicyOfEncFmtFr(const JVQV_ENC_POLICY_PARAM_S *param, JVQV_VIDEO_PARAM_S *cfgVideo,
                           const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "encPolicyParam", param }, { "cfgVideo", cfgVideo }, { "stVinVideo", stVinVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    const u32 proto = param->ulProtocol;
    const u32 type = param->ulStmType;
    if (IsH264(proto)) {
        JVQV_AdjEncStm(type, param->bIsSvc != 0 ? 1 : 0, stVinVideo, cfgVideo);
    }
    JVQV_SpecialBrFr(proto, param->ulProfile, cfgVideo);
    tarVideo->ulBitRate = cfgVideo->ulBitRate;
    // Multi-picture streams stop here: they keep the adapt mode set by JVQV_PolicyOfMultiPic and
    // skip the later corrections.
    if (param->bMultiPic != 0) {
        JVQV_PolicyOfMultiPic(cfgVideo, stVinVideo->ulField, tarVideo);
        return;
    }
    JvqvEncSetVideoFormat(param, cfgVideo, stVinVideo, tarVideo);
    // Set after JvqvEncSetVideoFormat, because its copy for other protocols would overwrite the
    // mode. Smart is the starting value, and the two steps below may change it to zoom.
    tarVideo->ulAdaptMode = VIDEO_PIC_ADAPT_SMART;
    if ((type == JVQV_POLICY_STM_DATA || type == JVQV_POLICY_STM_DATA_AUX) && !IsH264(proto) && proto != 6) {
        JVQV_GetH263AdaptFormat(tarVideo, param->udwDtFmtCap);
        tarVideo->ulAdaptMode = VIDEO_PIC_ADAPT_ZOOM;
        ADP_INFO_TRACE("Aus1-Stm, AdaptMode just surpport ZOOM mode.");
    }
    // Comes last since it compares the final target rate with the input and may replace the smart
    // mode just set.
    JvqvSetSpecialScenceParams(stVinVideo, cfgVideo, tarVideo, IsH264(proto) && type == JVQV_POLICY_STM_MAIN ? 1 : 0);
}

// Variant for soft terminals, whose pictures may be portrait. Data and ZIR auxiliary streams are
// sized freely from the input and skip the general policy. Other types go through it, the main
// stream after its configured sides have been turned.
void JVQV_PolicyOfSoftTerminal(const JVQV_ENC_POLICY_PARAM_S *param, JVQV_VIDEO_PARAM_S *cfgVideo,
                               const JVQV_VIDEO_PARAM_S *stVinVideo, JVQV_VIDEO_PARAM_S *tarVideo)
{
    if (!AllSet({ { "encPolicyParam", param }, { "cfgVideo", cfgVideo }, { "stVinVideo", stVinVideo }, { "tarVideo", tarVideo } })) {
        return;
    }
    if (param->ulStmType == JVQV_POLICY_STM_DATA || param->ulStmType == JVQV_POLICY_STM_ZIR_AUX) {
        JVQV_PolicyOfH264ZirAux(param, cfgVideo, stVinVideo, tarVideo);
        return;
    }
    if (param->ulStmType == JVQV_POLICY_STM_MAIN) {
        const u32 a = cfgVideo->ulCustWidth;
        const u32 b = cfgVideo->ulCustHeight;
        const u32 larger = a > b ? a : b;
        const u32 smaller = a > b ? b : a;
        // Turns the configured size to the input's orientation, so 1280x720 becomes 720x1280 for a
        // 720x1280 input. A square input counts as landscape. The change is made in the caller's
        // configuration.
        const bool portrait = stVinVideo->ulCustWidth < stVinVideo->ulCustHeight;
        cfgVideo->ulCustWidth = portrait ? smaller : larger;
        cfgVideo->ulCustHeight = portrait ? larger : smaller;
    }
    JVQV_PolicyOfEncFmtFr(param, cfgVideo, stVinVideo, tarVideo);
}

/* ---- auxiliary frame-rate and bit-rate restriction ---- */

const JVQV_AUS_FRBR_LIMIT_S g_ausFrBrLimitTab[JVQV_AUS_FRBR_LIMIT_ROWS] = {
    { 1, 2, 20, 20, 704, 576, 25, 1600000 },   { 1, 2, 20, 15, 704, 480, 25, 1600000 },
    { 1, 2, 20, 145, 704, 528, 25, 1700000 },  { 1, 2, 20, 24, 800, 600, 15, 2000000 },
    { 1, 2, 20, 28, 1024, 768, 13, 1000000 },  { 1, 2, 20, 28, 1024, 768, 10, 1800000 },
    { 1, 2, 20, 28, 1024, 768, 7, 2800000 },   { 1, 2, 20, 31, 1280, 720, 10, 1000000 },
    { 1, 2, 20, 31, 1280, 720, 7, 2000000 },   { 1, 2, 20, 44, 1280, 1024, 7, 768000 },
    { 1, 2, 20, 44, 1280, 1024, 5, 1700000 },  { 1, 2, 4, 44, 1280, 1024, 3, 768000 },
};

// Limits the frame rate and bit rate of one encoder port by the table above and writes the result
// back into the port. A port number out of range, a missing port or a combination without a row
// returns its own error code and changes nothing.
u32 JVQV_RestricAusFrBr(u32 encPortNo)
{
    if (encPortNo >= JVQV_ENC_PORT_BUTT) {
        ADP_LIMIT("ulEncPort", encPortNo, "JVQV_ENC_PORT_BUTT", JVQV_ENC_PORT_BUTT);
        return JVQV_POLICY_ERR_PORT;
    }
    VIDEO_S_ENC_PORT_INFO *p = JVQV_Enc_GetPortInfoPtr(encPortNo);
    if (p == nullptr) {
        ADP_NULL("encPortInfo");
        return JVQV_POLICY_ERR_NULL;
    }
    // Format 15 shares the rows of format 20, so the table needs no separate entries for it.
    const u32 cfgFormat = p->ulFormat == 15 ? 20 : p->ulFormat;
    // Finds the run of neighbouring rows with the same formats and size. The scan stops at the
    // first different row after a match, so such rows must stay together. If the run reaches the
    // last row, end keeps the table length.
    u32 first = JVQV_AUS_FRBR_LIMIT_ROWS;
    u32 end = JVQV_AUS_FRBR_LIMIT_ROWS;
    for (u32 i = 0; i < JVQV_AUS_FRBR_LIMIT_ROWS; ++i) {
        const JVQV_AUS_FRBR_LIMIT_S &r = g_ausFrBrLimitTab[i];
        const bool match = r.ulCfgFormat == cfgFormat && r.ulTarFormat == p->TargetFormat &&
                           r.ulWidth == p->ulCustWidth && r.ulHeight == p->ulCustHeight;
        if (match && first == JVQV_AUS_FRBR_LIMIT_ROWS) {
            first = i;
        } else if (!match && first != JVQV_AUS_FRBR_LIMIT_ROWS) {
            end = i;
            break;
        }
    }
    if (first == JVQV_AUS_FRBR_LIMIT_ROWS) {
        ADP_ERR("%s is Invalid!", "reNum");
        return JVQV_POLICY_ERR_NO_ROW;
    }
    const JVQV_AUS_FRBR_LIMIT_S &top = g_ausFrBrLimitTab[first];
    const u32 oldFr = p->CfgFrameRate;
    const u32 oldBr = p->ulCurBitRate;
    const u32 fr = MinU(oldFr, top.ulMaxFrameRate);
    // The first row of a run holds its highest frame rate. A faster port is cut to that rate and
    // to that row's bit rate, and a slower one starts from its own bit rate.
    u32 br = oldFr > top.ulMaxFrameRate ? MinU(oldBr, top.ulMaxBitRate) : oldBr;
    // Later rows allow fewer frames but more bits, and the last one still covering the old rate
    // wins. For 1024x768 at 10 frames, rows 13 and 10 qualify and the limit is 1800000. At 30
    // frames none does, so the rate stays at 13 with at most 1000000.
    for (u32 i = first; i < end; ++i) {
        if (g_ausFrBrLimitTab[i].ulMaxFrameRate >= oldFr) {
            br = MinU(g_ausFrBrLimitTab[i].ulMaxBitRate, oldBr);
        }
    }
    ADP_INFO("Restrict Aux, Old:BR[%u] FR[%u]->New:BR[%u] FR[%u]", oldBr, oldFr, br, fr);
    p->CfgFrameRate = fr;
    p->ulCurBitRate = br;
    return JVQV_OK;
}
