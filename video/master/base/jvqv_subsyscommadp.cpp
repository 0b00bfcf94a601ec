/*
 * Device-manager task and configuration adapters. This platform has neither
 * a device manager nor a video configuration store: the "VDM" task returns
 * at once, notifications are dropped and every configuration read or write
 * reports success without touching anything, so the callers' defaults apply.
 */
#include "jvqv_internal.h"

extern "C" {

void *JvqvVdmTask(void *arg)
{
    (void)arg;
    return nullptr;
}

u32 JvqvVdmMsgHandler(TagMsgBlock *block)
{
    (void)block;
    return JVQV_OK;
}

}  // extern "C"
