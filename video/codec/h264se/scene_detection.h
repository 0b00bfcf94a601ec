/*
 * The scene-detection wrapper: one page-detection manager per encoder
 * channel, joining the external bit-rate control to the encoder's control
 * parameters. Statuses: 0 success, 1 failure.
 */
#ifndef SCENE_DETECTION_H
#define SCENE_DETECTION_H

#include "external_rc.h"
#include "qz264e_api.h"

extern "C" {
NUVI_API u32 SceneDetectionCreate(u32 channel);
NUVI_API u32 SceneDetectionDelete(u32 channel);
NUVI_API u32 SceneDetectionInit(u32 channel, const IQZ264E_CTRL_PARAM *ctrl);
NUVI_API u32 SceneDetectionUpdateParam(u32 channel, const IQZ264E_CTRL_PARAM *ctrl);
/* buffer: the picture's OsvGraphicBuffer. */
NUVI_API u32 SceneDetectionGetRes(u32 channel, IQZ264E_CTRL_PARAM *ctrl, void *buffer, tagRcOutParam *out);
NUVI_API u32 SceneDetectionSetIFrm(u32 channel);
NUVI_API u32 SceneDetectionSetPreBits(u32 channel, const IQZ264E_OUTARGS *out);
}

#endif /* SCENE_DETECTION_H */
