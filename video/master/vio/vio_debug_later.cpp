/*
 * What the "vio" show command calls and the mouse state brings: the mouse
 * dump. Until the mouse state lands, show 15 answers as for a missing mouse
 * record. The part that lands removes its entry here.
 */
#include "vio_debug_cmd.h"
#include "vio_internal.h"

extern "C" {

u32 VIO_LogicCtrlDebugShowMouseInfo(u32, u32)
{
    VIO_NULL_TRACE("pMouseInfo");
    return 1;
}

}  // extern "C"
