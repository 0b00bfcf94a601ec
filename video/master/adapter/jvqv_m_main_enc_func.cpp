/*
 * Main-control encoder functions: the picture adapt modes and the image
 * scale adjustment.
 */
#include "jvqv_m_pic_adapt.h"

#include "jvqv_trace.h"

#define ADP_ERR_TRACE(...) JVQV_TRACE(JVQV_TRACE_ERROR, __VA_ARGS__)
#define ADP_INFO_TRACE(...) JVQV_TRACE(JVQV_TRACE_INFO, __VA_ARGS__)
#define ADP_NULL_REPORT(name)                            \
    do {                                                 \
        ADP_ERR_TRACE("%s is NULL!", (name));            \
        JVQV_LOG(JVQV_LOG_ERROR, "%s is NULL!", (name)); \
    } while (0)

namespace {

// Small sources shown in a large sub-picture are enlarged to this size.
constexpr u32 kSmallSrcMaxW = 174;
constexpr u32 kSmallSrcMaxH = 144;
constexpr u32 kSmallShowW = 704;
constexpr u32 kSmallShowH = 480;

inline i32 Half(i32 v)
{
    return v / 2;  // toward zero
}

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
    i32 x = DownToEven((1280 - static_cast<i32>(src->usWidth)) * static_cast<i32>(sub->usWidth) / 2560);
    i32 y = DownToEven((720 - static_cast<i32>(src->usHeight)) * static_cast<i32>(sub->usHeight) / 1440);
    out->usX = static_cast<u16>(x);
    out->usY = static_cast<u16>(y);
    out->usWidth = static_cast<u16>((static_cast<i32>(sub->usWidth) - 2 * x) & ~0xF);
    out->usHeight = static_cast<u16>(DownToEven(static_cast<i32>(sub->usHeight) - 2 * y));
}

// A tiny source in a large sub-picture: its aspect at 704 wide or 480 high,
// centred.
void EnlargeSmallSource(const JVQV_PIC_RECT_S *sub, const JVQV_PIC_RECT_S *src, JVQV_PIC_RECT_S *out)
{
    u32 sw = src->usWidth;
    u32 sh = src->usHeight;
    if (sw == 0 || sw > kSmallSrcMaxW || sh == 0 || sh > kSmallSrcMaxH || sub->usWidth <= kSmallShowW ||
        sub->usHeight <= kSmallShowH) {
        return;
    }
    u32 w;
    u32 h;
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

// Reports the first null of the sub-picture, the source and the result
// (named resultName); true when all three are set.
bool AllSet(const void *subPic, const void *sourcePic, const void *result, const char *resultName)
{
    const char *missing = subPic == nullptr      ? "subPic"
                          : sourcePic == nullptr ? "sourcePic"
                          : result == nullptr    ? resultName
                                                 : nullptr;
    if (missing != nullptr) {
        ADP_NULL_REPORT(missing);
        return false;
    }
    return true;
}

}  // namespace

u32 JVQV_LogicAdjAdaptZoomImg(i32 sum, const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                              JVQV_PIC_RECT_S *subPicAdapt)
{
    if (!AllSet(subPic, sourcePic, subPicAdapt, "subPicAdapt")) {
        return 1;
    }
    if (subPic->usWidth == 0 || subPic->usHeight == 0 || sourcePic->usWidth == 0 || sourcePic->usHeight == 0) {
        return 1;  // nothing to divide by
    }
    const u32 bw = subPic->usWidth;
    const u32 bh = subPic->usHeight;
    const u32 sw = sourcePic->usWidth;
    const u32 sh = sourcePic->usHeight;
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

u32 JVQV_LogicAdjAdaptNormalImg(const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                                JVQV_PIC_RECT_S *subPicAdapt)
{
    if (!AllSet(subPic, sourcePic, subPicAdapt, "subPicAdapt")) {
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

u32 JVQV_LogicAdjAdaptSmartImg(const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                               JVQV_PIC_RECT_S *destSrcPic)
{
    if (!AllSet(subPic, sourcePic, destSrcPic, "destSrcPic")) {
        return 1;
    }
    if (subPic->usWidth == 0 || subPic->usHeight == 0) {
        return 1;  // nothing to divide by
    }
    const u32 bw = subPic->usWidth;
    const u32 bh = subPic->usHeight;
    const u32 sw = sourcePic->usWidth;
    const u32 sh = sourcePic->usHeight;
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
        u32 w = sh * bw / bh;
        destSrcPic->usY = 0;
        destSrcPic->usHeight = static_cast<u16>(sh);
        destSrcPic->usWidth = static_cast<u16>(w);
        destSrcPic->usX = static_cast<u16>(Half(static_cast<i32>(sw) - static_cast<i32>(w)));
    }
    return 0;
}

u32 JvqvLogicAdjImgScale(u32 picAdaptMode, const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                         JVQV_PIC_RECT_S *subPicAdapt, JVQV_PIC_RECT_S *destSrcPic, u8 *pbFullScreen)
{
    if (picAdaptMode >= VIDEO_PIC_ADAPT_BUTT) {
        ADP_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "picAdaptMode", picAdaptMode, "VIDEO_PIC_ADAPT_BUTT",
                      VIDEO_PIC_ADAPT_BUTT);
        return 1;
    }
    const char *missing = subPic == nullptr        ? "subPic"
                          : sourcePic == nullptr   ? "sourcePic"
                          : subPicAdapt == nullptr ? "subPicAdapt"
                          : destSrcPic == nullptr  ? "destSrcPic"
                          : pbFullScreen == nullptr ? "pbFullScreen"
                                                    : nullptr;
    if (missing != nullptr) {
        ADP_NULL_REPORT(missing);
        return 1;
    }
    ADP_INFO_TRACE("BW=%u,BH=%u,Bposx=%u,Bposy=%u,AdaptMode=%u,SrcW=%u,SrcH=%u", subPic->usWidth, subPic->usHeight,
                   subPic->usX, subPic->usY, picAdaptMode, sourcePic->usWidth, sourcePic->usHeight);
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
    WholeOf(sourcePic, destSrcPic);
    switch (picAdaptMode) {
        case VIDEO_PIC_ADAPT_ZOOM: {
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
    EnlargeSmallSource(subPic, sourcePic, subPicAdapt);
    ADP_INFO_TRACE("OutOut:DesW=%u,DesH=%u,DesX=%u,DesY=%u", subPicAdapt->usWidth, subPicAdapt->usHeight,
                   subPicAdapt->usX, subPicAdapt->usY);
    return 0;
}
