/*
 * Small requests of the logic control that go on to another part of the
 * engine after a check: the dynamic wallpaper files to main control, the
 * output display mode to the OS adaptation, and the link of an input to an
 * AI output ("AI_OUT_0".."AI_OUT_4", output engines 12..16) to the VIMG task.
 * None of them changes the logic-control tables.
 */
#include "jvqv_ctrl_adp_cap.h"
#include "jvqv_msg_list.h"
#include "vio_logic.h"
#include "vio_logic_request.h"

namespace {

bool IsAiOutput(u32 outEngNo)
{
    return outEngNo >= VIO_AI_OUT_ENG_FIRST && outEngNo <= VIO_AI_OUT_ENG_LAST;
}

}  // namespace

extern "C" {

u32 VIO_LogicCtrlSetDynamicWallpaper(const VIO_S_DYNAMIC_WP_STM *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("wallpaperParam");
        return 1;
    }
    VIO_INFO_TRACE("Set Dynamic Wallpaper.");
    const u32 ret = JvqvSetDynamicWallpaper(param);
    if (ret != JVQV_OK) {
        VIO_DBG_ERR("set dynamic wallpaper path fail! ret[0x%x]", ret);
        return ret;
    }
    return VIO_OK;
}

u32 VIO_LogicCtrlSetOutputDisplayMode(i32 displayMode, u32 frame)
{
    VIO_INFO_TRACE("VIO_LogicCtrlSetOutputDisplayMode displayMode[%d] frame[%u] enter", displayMode, frame);
    if (VIO_SetOsOutputDisplayMode(static_cast<u32>(displayMode), frame) == VIO_OK) {
        VIO_INFO_TRACE("VIO_SetOsOutputDisplayMode Success! displayMode:[%d] frame:[%u].", displayMode, frame);
    } else {
        VIO_DBG_ERR("VIO_SetOsOutputDisplayMode Error! displayMode:[%d] frame:[%u].", displayMode, frame);
    }
    VIO_INFO_TRACE("Set displayMode[%d] frame[%u] end.", displayMode, frame);
    return VIO_OK;
}

u32 VioLogicctrlSetAiPortConnectState(u8 connect, u32 inEngNo, u32 outEngNo, u32 value)
{
    // A connection only to an AI output; a disconnection goes out for any.
    if (connect != 0 && !IsAiOutput(outEngNo)) {
        return 1;
    }
    VIO_INFO_TRACE("set ai port connect state[%d], inEngNo=%u outEngNo=%u", connect, inEngNo, outEngNo);
    VIO_LOG_INFO("set ai port connect state[%d], inEngNo=%u outEngNo=%u", connect, inEngNo, outEngNo);
    const u32 imgType = VIO_LogicCtrlViGetImgType(inEngNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_ERR_TRACE("get imgtype fail, outEngNo=%u", outEngNo);
        return 1;
    }
    auto *rec = static_cast<VIO_S_AI_CONNECT *>(JVQV_GetBuffer(JVQV_BUFFER_MSG, sizeof(VIO_S_AI_CONNECT)));
    if (rec == nullptr) {
        VIO_ERR_TRACE("Get QMSG Buffer Fail!");
        return 1;
    }
    std::memset(rec, 0, sizeof(*rec));
    rec->connect = connect;
    rec->imgType = imgType;
    rec->inEngNo = inEngNo;
    rec->outEngNo = outEngNo;
    rec->value = value;
    TagJvqvSmsg msg{};
    msg.kind = 1;
    msg.routeWord = JVQV_BUFFER_MSG;
    msg.usMsgID = JVQV_IMG_SET_AI_PORT_CONNECT_STATE;
    msg.ulParam1 = reinterpret_cast<uintptr_t>(rec);
    msg.ulParam2 = sizeof(*rec);
    const u32 cpu = JVQV_GetLocalCpuId();
    const u32 ret = JVQV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VIMG, &msg);
    if (ret != JVQV_OK) {
        (void)JVQV_ReturnBuffer(rec, sizeof(*rec), JVQV_BUFFER_MSG);
        VIO_ERR_TRACE("send vio connect to img fail, ret=%d", static_cast<int>(ret));
        return 1;
    }
    return VIO_OK;
}

void VioSetAiPortConnectState(u32 inEngNo, u32 outEngNo, u32 flag, u32 value)
{
    const u8 connect = flag != 0 ? 1 : 0;
    if (VioLogicctrlSetAiPortConnectState(connect, connect != 0 ? inEngNo : 0, outEngNo, value) != VIO_OK) {
        VIO_DBG_ERR("VioLogicctrlSetAiPortConnectState return err, connectState[%d], outEng[%u]", connect, outEngNo);
    }
}

void VioLogicCtrlSetAllAiPortDisconnect(void)
{
    for (u32 outEngNo = VIO_AI_OUT_ENG_FIRST; outEngNo <= VIO_AI_OUT_ENG_LAST; outEngNo++) {
        const VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(outEngNo);
        if (vo == nullptr || vo->settings.bEnable == 0) {
            continue;
        }
        if (VioLogicctrlSetAiPortConnectState(0, 0, outEngNo, 0) != VIO_OK) {
            VIO_DBG_ERR("VioLogicctrlSetAiPortConnectState return err, inPort[%u] outEngNo[%d]", 0u,
                        static_cast<int>(outEngNo));
        }
    }
}

}  // extern "C"

// The payload of SET_DYNAMICWP_STM: a heap record of 512 bytes, freed here.
void VIO_m_SetDynamicWallpapersStm(u16, u64 p1, u32 p2)
{
    void *rec = VioPayload(p1);
    if (rec == nullptr) {
        VIO_NULL_TRACE("wallpaperParam");
        return;
    }
    if (p2 != sizeof(VIO_S_DYNAMIC_WP_STM)) {
        VIO_DBG_ERR("wallpaper param length[%u] is invalid.", p2);
    } else {
        const u32 ret = VIO_LogicCtrlSetDynamicWallpaper(static_cast<const VIO_S_DYNAMIC_WP_STM *>(rec));
        if (ret != VIO_OK) {
            VIO_DBG_ERR("set dynamic wall papers fail! ret[0x%x]", ret);
        }
    }
    VIO_McMntMemFreeMem(__func__, __LINE__, rec);
}
