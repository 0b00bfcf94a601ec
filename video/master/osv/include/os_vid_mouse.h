/*
 * The master's cursor control: the current cursor image scaled once to 16,
 * 32 and 64 pixels, four cursor rectangles shown or hidden through the video
 * link, and the local cursor's parameters for the screen input it is
 * attached to.
 */
#ifndef OS_VID_MOUSE_H
#define OS_VID_MOUSE_H

#include "nuvi_base.h"
#include "os_sem.h"

#define OSV_MOUSE_NUM 4u
#define OSV_MOUSE_RECT_WORDS 21u
#define OSV_MOUSE_MAX_LEN 16384u
#define OSV_MOUSE_SIZES 3u
#define OSV_MOUSE_NOT_ATTACHED 108u

/* The cursor rectangle from the input/output control (84 bytes). */
typedef struct {
    u32 words[OSV_MOUSE_RECT_WORDS];
} OsvMouseRect;
NUVI_STATIC_ASSERT(sizeof(OsvMouseRect) == 84, "OsvMouseRect is 84 bytes");
#define OSV_MOUSE_RECT_SHOW 0u
#define OSV_MOUSE_RECT_SIZE 11u
#define OSV_MOUSE_RECT_VALUE 12u
#define OSV_MOUSE_RECT_X 13u
#define OSV_MOUSE_RECT_Y 14u

/* A new cursor image, 4 bytes a pixel. */
typedef struct {
    u32 update;  // 1 forces a new copy
    u32 width;
    u32 height;
    u32 stride;
    u32 len;
    const u8 *data;
} OsvMouseImage;

typedef struct {
    u32 changed;
    u32 width;
    u32 height;
    u32 stride;
    u32 len;
    u8 *src;
    u8 *crop;
    u8 *scaled[OSV_MOUSE_SIZES];  // 16, 32, 64 pixels square
    u32 cropLen;
    u32 scaledLen[OSV_MOUSE_SIZES];
} OsvMouseMem;

typedef struct {
    OsvMouseMem mem;
    OsvMouseRect rects[OSV_MOUSE_NUM];
    u32 shown[OSV_MOUSE_NUM];
    u32 outChn[OSV_MOUSE_NUM];
    u32 scalerWidth[OSV_MOUSE_NUM];
    u32 scalerHeight[OSV_MOUSE_NUM];
    u32 outWidth[OSV_MOUSE_NUM];   // [0] with outHeight[0]: the current cursor size
    u32 outHeight[OSV_MOUSE_NUM];
    OsSem sem;
} OsvMouseCfg;

/* The local cursor's frame rate and shape. */
typedef struct {
    u32 frameRate;
    u32 shape;
} OsvLocalMouseParam;

extern "C" {
NUVI_API u32 OSV_InitMouseCfg(void);
NUVI_API OsvMouseCfg *OSV_GetMouseCfg(void);
NUVI_API u32 OSV_SetMouseMem(const OsvMouseImage *image);
NUVI_API u32 OSV_SetMouseSfRect(u32 mouseId, const OsvMouseRect *rect);
NUVI_API u32 OSV_SetMouseDisplay(u32 mouseId);
NUVI_API u32 OSV_OpenMouse(u32 mouseId);
NUVI_API u32 OSV_CloseMouse(u32 mouseId);
NUVI_API u32 OSV_UploadLocalMouse(u32 a, u32 b);
NUVI_API u32 OSV_SetDispParam(u32 a, u32 b, u32 c, u32 d);
NUVI_API u32 OSV_ShowLocalMouse(u32 mouseId, u32 enable);
NUVI_API u32 OSV_SetLocalMouseIndependent(u32 mouseId, u8 flag);
NUVI_API u32 OSV_SetLocalMouseParam(u32 mouseId, const OsvLocalMouseParam *param);
NUVI_API u32 OSV_AttachLocalMouse2Vi(u32 mouseId, u32 viPort);
}

#endif /* OS_VID_MOUSE_H */
