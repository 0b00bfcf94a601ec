/*
 * Picture adapt modes: where a source of another size or aspect sits inside
 * a sub-picture of a layout, and which part of the source is used.
 */
#ifndef JVQV_M_PIC_ADAPT_H
#define JVQV_M_PIC_ADAPT_H

#include "jvqv_base.h"

NUVI_EXTERN_C_BEGIN

/* A picture rectangle: x, y, width, height. */
typedef struct {
    u16 usX;
    u16 usY;
    u16 usWidth;
    u16 usHeight;
} JVQV_PIC_RECT_S;
NUVI_STATIC_ASSERT(sizeof(JVQV_PIC_RECT_S) == 8, "four u16");

#define VIDEO_PIC_ADAPT_ZOOM 0u
#define VIDEO_PIC_ADAPT_SMART 2u
#define VIDEO_PIC_ADAPT_NORMAL 4u
#define VIDEO_PIC_ADAPT_FIXED 6u
#define VIDEO_PIC_ADAPT_BUTT 8u

/* The rectangle the source takes inside subPic (absolute, but relative to
 * subPic in mode 6) and the part of the source used. 0, or 1 when refused. */
NUVI_API u32 JvqvLogicAdjImgScale(u32 picAdaptMode, const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                                  JVQV_PIC_RECT_S *subPicAdapt, JVQV_PIC_RECT_S *destSrcPic, u8 *pbFullScreen);
/* The three mode computations; 1 for a null argument. */
NUVI_API u32 JVQV_LogicAdjAdaptZoomImg(i32 sum, const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                                       JVQV_PIC_RECT_S *subPicAdapt);
NUVI_API u32 JVQV_LogicAdjAdaptNormalImg(const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                                         JVQV_PIC_RECT_S *subPicAdapt);
NUVI_API u32 JVQV_LogicAdjAdaptSmartImg(const JVQV_PIC_RECT_S *subPic, const JVQV_PIC_RECT_S *sourcePic,
                                        JVQV_PIC_RECT_S *destSrcPic);

NUVI_EXTERN_C_END

#endif /* JVQV_M_PIC_ADAPT_H */
