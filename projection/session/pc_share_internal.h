/* What the share (pc_share.cpp) and the encoder control (pc_encoder_ctrl.cpp)
 * share inside this library; nobody else uses it. */
#ifndef PC_SHARE_INTERNAL_H
#define PC_SHARE_INTERNAL_H

#include "nuvi_base.h"
#include "pc_share.h"

/* Zeroes info and copies the first 92 bytes of body (fewer when shorter);
 * the number of bytes copied. */
u32 ProjectionClientCopyCodecInfo(const u8 *body, u32 length, ZirInCodecInfoS *info);
/* Reverse control is granted for the running share when the applied codec
 * information asks for it. */
void ProjectionClientShareNoteCodecInfo(const ZirInCodecInfoS *info);
/* Notify 51: the codec information, its length as the second parameter; a
 * failed post is written and ignored. */
void ProjectionClientNotifyCodecInfo(const void *body, u32 length);
/* The error line of a one-byte codec information body (its byte is the code). */
void ProjectionClientLogCodecErrCode(const u8 *body, u32 length);
/* Hands applied codec information to the media side, then notes reverse
 * control, sends the cursor style and, when the media side asks, the encode
 * parameters; logShape adds a line with the cursor shape. 0, or the media
 * side's error (logged). */
u32 ProjectionClientApplyCodecInfo(u32 mediaId, u32 confState, const ZirInCodecInfoS *info, bool logShape);

#endif /* PC_SHARE_INTERNAL_H */
