/*
 * What the "vio" commands call and the mouse and printer parts bring: the
 * payload printers, the mouse dump and the mouse detail recorder. Until they
 * land, no copy has a printer and both mouse rows answer as for a missing
 * record. The part that lands removes its entry here.
 */
#include "vio_debug_cmd.h"
#include "vio_internal.h"

extern "C" {

VioMsgPrinter VIO_GetMsgPrinter(u32)
{
    VioNotBuilt("VIO_GetMsgPrinter");
    return nullptr;
}

u32 VIO_LogicCtrlDebugShowMouseInfo(u32, u32)
{
    VIO_NULL_TRACE("pMouseInfo");
    return 1;
}

u32 VioLogicCtrlDebugSaveMouseDetailInfo(u32, u32)
{
    VioNotBuilt("VioLogicCtrlDebugSaveMouseDetailInfo");
    return VIO_ERR;
}

}  // extern "C"
