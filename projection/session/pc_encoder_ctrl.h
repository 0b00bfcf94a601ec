/* Encoder and stream control: the endpoint's requests for a new encoder
 * configuration (21008), an I-frame (21009), another frame and bit rate
 * (21012), another MTU (21013) and the cursor's visibility (21015), and the
 * application's encode mode, cursor shape mode and 4K announcement (40003).
 * The handlers run on the control channel's receive thread; the media work
 * is the media side's. */
#ifndef PC_ENCODER_CTRL_H
#define PC_ENCODER_CTRL_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Cursor shape modes applied only when the endpoint has the mouse feature. */
#define PC_MOUSE_SHAPE_FEATURE_MODE_A 252u
#define PC_MOUSE_SHAPE_FEATURE_MODE_B 253u
#define PC_SERVER_FEATURE_MOUSE 2u /* bit 1 of the server features */

/* Handler of API message 15: announces 4K at 30 frames per second (40003); always 0. */
NUVI_API u32 ProjectionClientSend4KSupport(u32 msgId, const void *body, u32 bodyLen);
/* Handler of API message 16: data is the u32 cursor shape mode, size 4. The
 * media side's result, or 1 when nothing was applied. */
NUVI_API u32 ProjectionClientUpdateMouseShape(u32 msgId, const void *data, u32 size);
/* Stores the encode mode (1 hardware H.264, 0 software); while sending, runs
 * the encoder re-creation with the mode's codec record. */
NUVI_API void ProjectionClientSetEncodeMode(u32 mode);

/* Message handlers (control-message calling convention). */
NUVI_API void ProjectionClientRecreateEncode(const u8 *body, u32 length, u32 param1, u32 param2);     /* 21008 */
NUVI_API void ProjectionClientVideoFastUpdate(const u8 *body, u32 length, u32 param1, u32 param2);    /* 21009 */
NUVI_API void ProjectionClientChangeFrameCodeRate(const u8 *body, u32 length, u32 param1, u32 param2); /* 21012 */
NUVI_API void ProjectionClientChangeMtu(const u8 *body, u32 length, u32 param1, u32 param2);          /* 21013 */
NUVI_API void ProjectionClientMouseHiddenState(const u8 *body, u32 length, u32 param1, u32 param2);   /* 21015 */

NUVI_EXTERN_C_END

#endif /* PC_ENCODER_CTRL_H */
