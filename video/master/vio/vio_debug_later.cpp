/*
 * What the "vio" show command calls and the mouse parts bring: the mouse
 * dump and the mouse detail recorder. Until they land, both rows answer as
 * for a missing record. The part that lands removes its entry here.
 */
#include "vio_debug_cmd.h"
#include "vio_internal.h"

extern "C" {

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
