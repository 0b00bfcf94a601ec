/*
 * The OS_ entry layer's forwarders to the slave CPU.
 */
#ifndef OS_VID_ENTRY_H
#define OS_VID_ENTRY_H

#include "nuvi_base.h"

extern "C" {
/* The overlay callback registered with the video link: forwards an overlay
 * of engine 0 to the slave (0xa008); 1 for another engine. */
NUVI_API u32 OsvSetOverlayConfig(u32 inEngNo, void *overlay);
NUVI_API u32 OsvOverlayConfig2Slave(const void *overlay);
}

#endif /* OS_VID_ENTRY_H */
