/*
 * Module start of the output engines, run once by the VIO task's start-up:
 * it makes its lock and numbers its records. The input engines live in
 * vio_input_engine.cpp.
 */
#include "os_sem.h"
#include "vio_internal.h"
#include "vio_logic_ctrl.h"

namespace {

constexpr u32 kOutEngModes = 255;

OsSem s_semOutEngInfo;

struct OutEngMode {
    u32 width, height, frameRate, unused, adaptA, adaptB;
};
struct OutEngInfo {
    u32 udwOutEngNo;
    u16 width, height;
    u8 frameRate, adaptMode, colorDepth, colorSpace;
    u32 udwCount;
    OutEngMode modes[kOutEngModes];
};
static_assert(sizeof(OutEngInfo) == 6136, "VIO_S_OUT_ENG_INFO is 6136 bytes");
OutEngInfo s_astOutEngInfo[VIO_E_OUT_ENG_INDEX_BUTT];  // guarded by s_semOutEngInfo

}  // namespace

u32 VIO_OutEngCtrlInit(void)
{
    if (OsSemInit(&s_semOutEngInfo, 0, 1) != 0) {
        VIO_ERR_TRACE("ERROR: Sem Init Err!");
        VIO_ERR_TRACE("Sem init fail.");
        VIO_DBG_ERR("Sem init fail.");
        return VIO_ERR;
    }
    std::memset(s_astOutEngInfo, 0, sizeof(s_astOutEngInfo));
    for (u32 o = 0; o < VIO_E_OUT_ENG_INDEX_BUTT; o++) {
        s_astOutEngInfo[o].udwOutEngNo = o;
    }
    return VIO_OK;
}
