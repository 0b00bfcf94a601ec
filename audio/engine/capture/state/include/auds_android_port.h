/*
 * The upstream ports (auds_android_port.cpp): the map between the upstream
 * stream ports and capture inputs, and the selection of the port whose
 * input the capture task sends upstream (the record's upStreamPort). The
 * capture task and the slave control task select and read them.
 */
#ifndef AUDS_ANDROID_PORT_H
#define AUDS_ANDROID_PORT_H

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define AUD_ANDROID_PORT_NUM 8u
#define AUD_ANDROID_PORT_NONE 8u      /* upStreamPort: nothing selected */
#define AUD_ANDROID_INPUT_NONE 97u    /* AudGetAndroidPortFromStreamPort above port 7 */
#define AUD_ANDROID_PROJECTION_INPUT 61u

/* Port -> input id: 0 MIC1, 1 projection mix, 2 HDMI1, 3 TYPE_C, 4 OPS,
 * 5 CAST, 6 TRS1, 7 HDMI2. */
extern const u32 g_androidUpStreamInputMap[AUD_ANDROID_PORT_NUM];

/* Selects (enable) or clears the upstream port of inputId: 0, or 0xEF002
 * when the input has no port. */
NUVI_API u32 AudAndroidOutSwitchAuxToRemote(u32 inputId, u32 enable);
/* The input id of an upstream port, AUD_ANDROID_INPUT_NONE above 7. */
NUVI_API u32 AudGetAndroidPortFromStreamPort(u32 port);

NUVI_EXTERN_C_END

#endif /* AUDS_ANDROID_PORT_H */
