/*
 * The remote cursor: one process-wide mouse state, at most four mice placed
 * in the output pictures that carry them, each drawn or hidden as one
 * rectangle by the OS video layer.
 */
#ifndef VIO_LOGIC_MOUSE_H
#define VIO_LOGIC_MOUSE_H

#include <atomic>

#include "vio_interface.h"
#include "vio_logic_mouse_queue.h"
#include "vio_logic_request.h"

#define VIO_MOUSE_NUM 4u
#define VIO_MOUSE_UPDATE_HEADER_LEN ((u32)sizeof(VioRemoteCursorHead))

/* One mouse: the sub-picture that carries it and where it was last placed. */
struct VioMouseRecord {
    u32 Enable;
    u32 ImgID;
    u32 OutportNo;
    u32 DecID;
    u32 BackImgIdx;
    u32 imgRight, imgBottom, imgLeft, imgTop, imgLayer;
    u32 mouseRight, mouseBottom, mouseLeft, mouseTop, mouseLayer;
};
static_assert(sizeof(VioMouseRecord) == 15 * 4, "a mouse record is 15 words");

struct VioMouseState {
    u32 Enable;
    u32 ImgNum;
    u32 TypeID;
    u32 screenWidth;
    u32 screenHeight;
    u16 Width;
    u16 Stride;
    u16 Height;
    u16 BitCount;
    i16 PosInVideoX;
    i16 PosInVideoY;
    u16 PosInCursorX;
    u16 PosInCursorY;
    const u8 *pixels;  /* valid only while the update's buffer lives */
    VioMouseRecord astMouse[VIO_MOUSE_NUM];
};

/* The rectangle handed to VIO_SetOsMouseRect, 19 words. */
struct VIO_S_MOUSE_RECT {
    u32 show;
    u32 backImgIdx;
    u32 DecID;
    u32 offsetX, offsetY;
    u32 visWidth, visHeight;
    u32 OutportNo;
    u32 layer;
    u32 size;
    u32 TypeID;
    i32 left, top, right, bottom;
    i32 relLeft, relTop, relRight, relBottom;
};
static_assert(sizeof(VIO_S_MOUSE_RECT) == VIO_MOUSE_RECT_WORDS * 4, "the mouse rectangle is 19 words");

NUVI_API extern std::atomic<u32> g_mouseState;
NUVI_API extern std::atomic<u32> g_mouseDebugTraceOn;

extern "C" {
NUVI_API VioMouseState *VioGetMouseInfo(void);
NUVI_API u32 VIO_LogicCtrlSetMouseConfig(void);
NUVI_API u32 VIO_LogicCtrlUpdateMouseInfo(u32 decStmNo, const void *update);
NUVI_API u32 VIO_LogicCtrlJudgeIsMouseIndependent(u32 decStmNo);
NUVI_API void VIO_LogicCtrlCurrMouseInfoCfg(void);
NUVI_API u32 VIO_LogicCtrlSetDataAuxScreenInfo(u32 width, u32 height);
NUVI_API u32 VioLogicCtrlSetMouseDisplayId(u32 port);
NUVI_API u32 VioLogicCtrlGetMouseDisplayId(void);
NUVI_API void VIO_MouseStateChanged(u32 state);
NUVI_API u32 VIO_LogicCtrlIsMouseTraceOn(void);
/* A closed decoder port's mouse: a hiding pass, then the state cleared (mouse semaphore held). */
NUVI_API u32 VIO_LogicCtrlHideDecMouse(u32 inEng);
/* Forgets the pixels of an update whose buffer went back. */
NUVI_API void VIO_LogicCtrlDropMousePixels(const void *update);

NUVI_API u32 VIO_LogicCtrlSetMouseCoordinate(u32 engine, u32 show, VioMouseState *state);
NUVI_API u32 VIO_LogicCtrlCalcMouseCoordinate(const VioMouseState *state, u32 mouseId, VIO_S_MOUSE_RECT *rect);
NUVI_API u32 VIO_LogicCtrlCheckIsNeedToHideMouse(const VioMouseState *state, u32 mouseId,
                                                 const VIO_S_MOUSE_RECT *rect, u32 *show, u32 size);
NUVI_API u32 VIO_LogicCtrlIsPIPSmallPic(u32 outEngNo, u32 rect[4]);
NUVI_API u32 VIO_LogicCtrlHideMouse(u32 mouseId, const VioMouseState *state);
NUVI_API const VIO_S_MOUSE_RECT *VIO_LogicCtrlGetMouseRectInfo(u32 mouseIndex);
NUVI_API u32 VIO_LogicCtrlSaveMouseRectInfo(u32 mouseId, const VIO_S_MOUSE_RECT *rect);
NUVI_API u32 VIO_LogicCtrlJudgeIfReConfigMouseRect(u32 mouseId, const VIO_S_MOUSE_RECT *rect);
NUVI_API u32 GetMouseSize(u32 pictureWidth, u32 *size);
/* 1 while mouse id was drawn and not hidden since. */
NUVI_API u32 VioLogicCtrlIsMouseShown(u32 mouseId);
/* Clears the saved rectangles, hide counts and shown flags. */
NUVI_API void VioLogicCtrlClearMouseRects(void);
/* A copy of the mouse state and the shown flags, taken under the mouse
 * semaphore; the copy's pixel pointer is cleared. 0, or 1 without a state. */
NUVI_API u32 VioLogicCtrlCopyMouseInfo(VioMouseState *out, u32 shown[VIO_MOUSE_NUM]);
}

#endif /* VIO_LOGIC_MOUSE_H */
