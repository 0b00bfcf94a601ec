/*
 * The encoder start of the input/output control: a send stream whose input
 * is connected gets its start flag through the codec control adapter.
 */
#include "jvqv_ctrl_adp_ops.h"
#include "vio_internal.h"
#include "vio_logic.h"

namespace {

constexpr u32 kNoStream = 255;

}  // namespace

extern "C" {

u32 VIO_LogicCtrlSetEncStart(u32 encStrmNo)
{
    if (encStrmNo == kNoStream) {
        VIO_DBG_ERR("vio set enc start fail, enchandle:%u", encStrmNo);
        return 0xFFFFFFFFu;
    }
    VIO_S_SYSTIME now{};
    VIO_GetSysTimeEx(&now);
    VIO_INFO_TRACE("encStrmNo[%u] Start at %uhour:%uminute:%usecond:%ums", encStrmNo, now.hour, now.minute,
                   now.second, now.millisecond);
    VIO_LOG_INFO("encStrmNo[%u] Start at %uhour:%uminute:%usecond:%ums", encStrmNo, now.hour, now.minute, now.second,
                 now.millisecond);
    if (JVQ_V_Set_EncStart(encStrmNo) != JVQV_OK) {
        VIO_DBG_ERR("set enc start flag failed! , encStrmNo:%u", encStrmNo);
        return 0xFFFFFFFFu;
    }
    return VIO_OK;
}

}  // extern "C"
