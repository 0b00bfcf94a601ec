/*
 * Stand-in for what the slave control task calls of the engine's stream
 * interface, which is not built yet: the Android capture path has never
 * been read. The definition is weak so that the stream interface's own
 * takes its place in the engine library the day it lands; this file goes
 * then.
 */
#include "auds_ctrl_internal.h"

extern "C" {

__attribute__((weak)) u32 NAEGetPrimHalRecordCnt(void)
{
    return 0;
}

}  // extern "C"
