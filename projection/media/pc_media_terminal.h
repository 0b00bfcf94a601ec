/*
 * The endpoint's terminal: device capabilities derived from its terminal
 * type before its own capability message arrives, the capability report to
 * the application, the OPS test and the terminal version; and the list of
 * this computer's monitors as the media-control server's screen source
 * reports them, with the screen-size record the capture side asks for.
 */
#ifndef PC_MEDIA_TERMINAL_H
#define PC_MEDIA_TERMINAL_H

#include "nuvi_base.h"
#include "pc_media_face.h"
#include "pc_media.h"
#include "pontivar_types.h"

NUVI_EXTERN_C_BEGIN

#define PC_TERMINAL_MAX_VOLUME 21u
#define PC_TERMINAL_NO_DEVICES 0xEEEEEEu
#define PC_TERMINAL_OPS_FIRST 0xEEEEECu
#define PC_TERMINAL_OPS_LAST 0xEEEEEEu
#define PC_MONITOR_SCREEN_IN 0x1170000u /* DEVICE_SCREEN_IN */
#define PC_MONITOR_INFO_LEN 2048u

/* Fills info (null is ignored) with the screen to share and the primary monitor. */
NUVI_API void CaptureScreenInfoCallback(ZirScreenInfoS *info);

NUVI_EXTERN_C_END

#endif /* PC_MEDIA_TERMINAL_H */
