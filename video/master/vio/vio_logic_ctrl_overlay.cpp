/*
 * Overlay channels, watermarks and user callbacks of the logic control, as
 * main control's video server asks for them in its own task. An ordinary
 * channel goes to the overlay layer of the OS adaptation; a channel of type
 * 4 is a watermark, kept here as a flag and a text on its input's image
 * record, which reach the capture pipeline with the next input
 * configuration (NuviLogicCtrlCopyUserParam). The image fields are written
 * here and read by the VIO task's logic execution, both under the image-map
 * semaphore.
 */
#include <unordered_map>

#include "secbnd.h"
#include "vio_logic.h"
#include "vio_logic_request.h"

namespace {

// Watermark channel id -> input engine; only main control's task uses it.
std::unordered_map<u32, u32> s_mapVioWaterMarkChn;

bool WaterMarkEngine(u32 channelId, u32 *inEngNo)
{
    const auto it = s_mapVioWaterMarkChn.find(channelId);
    if (it == s_mapVioWaterMarkChn.end()) {
        return false;
    }
    *inEngNo = it->second;
    return true;
}

// The image record of an input engine, or null.
VioImage *InputImage(u32 inEngNo)
{
    return VIO_LogicCtrlGetImage(VIO_LogicCtrlInEngGetImgType(static_cast<i32>(inEngNo)));
}

}  // namespace

u32 VIO_LogicCtrlOverlayParamCreate(u32 inEngNo, u32 channelId, u32 *channelWord, u32 type)
{
    VIO_INFO_TRACE("VIO_LogicCtrlOverlayParamCreate enter inEngNo[%u], channelId[%u]", inEngNo, channelId);
    if (type == VIO_OVERLAY_TYPE_WATERMARK) {
        s_mapVioWaterMarkChn[channelId] = inEngNo;
        return VIO_OK;
    }
    const u32 imgType = VIO_LogicCtrlInEngGetImgType(static_cast<i32>(inEngNo));
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG_ERR("VIO_LogicCtrlInEngGetImgType failed !");
        return VIO_ERR;
    }
    return VIO_OverlayParamCreate(imgType, channelId, channelWord, type);
}

u32 VIO_LogicCtrlOverlayParamDestroy(u32 channelId)
{
    VIO_INFO_TRACE("VIO_LogicCtrlOverlayParamDestroy enter channelId[%u]", channelId);
    u32 inEngNo = 0;
    if (WaterMarkEngine(channelId, &inEngNo)) {
        s_mapVioWaterMarkChn.erase(channelId);
        return VIO_ClearWaterMark(inEngNo);
    }
    return VIO_OverlayParamDestroy(channelId);
}

u32 VIO_LogicCtrlOverlayParamEnable(u32 channelId, u8 enable)
{
    VIO_INFO_TRACE("VIO_LogicCtrlOverlayParamEnable enter ,channelId[%u],enable[%u]", channelId, enable);
    u32 inEngNo = 0;
    // The entry stays: a later parameter set shows the watermark again.
    if (enable == 0 && WaterMarkEngine(channelId, &inEngNo)) {
        return VIO_ClearWaterMark(inEngNo);
    }
    return VIO_OverlayParamEnable(channelId, enable);
}

u32 VIO_LogicCtrlSetOverlayParam(u32 channelId, const void *overlayHeader)
{
    VIO_INFO_TRACE("VIO_LogicCtrlSetOverlayParam enter ,channelId[%u]", channelId);
    u32 inEngNo = 0;
    if (WaterMarkEngine(channelId, &inEngNo)) {
        return VIO_SetWaterMark(inEngNo, overlayHeader);
    }
    return VIO_OverlayParamSet(channelId, overlayHeader);
}

u32 VIO_LogicCtrlSetCallback(u32 port, const void *param)
{
    if (param == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return 1;
    }
    VIO_LOG_INFO("VIO_LogicCtrlSetCallback port:%d", static_cast<int>(port));
    NuviVideoVioCallbackParam rec{};
    std::memcpy(&rec, param, sizeof(rec));
    if (rec.kind == 0) {
        VioImage *img = InputImage(port);
        if (img == nullptr) {
            VIO_NULL_TRACE("pstImgInfo");
            return VIO_ERR;
        }
        VioSemWaitTraced(&s_SemVioImgMap);
        img->userCallback = rec.callback;
        VioSemPostTraced(&s_SemVioImgMap);
    } else if (rec.kind == 1) {
        VioVoInfo *vo = VIO_LogicCtrlGetVoInfoPtr(port);
        if (vo == nullptr) {
            VIO_NULL_TRACE("pstVoInfo");
            return VIO_ERR;
        }
        vo->userCallback = rec.callback;
    }
    VioLogicCtrlSetLogicExecuteDelay();
    return VIO_OK;
}

extern "C" {

u32 VIO_SetWaterMark(u32 inEngNo, const void *overlayHeader)
{
    if (overlayHeader == nullptr) {
        VIO_NULL_TRACE("pstParam");
        return 1;
    }
    const auto *header = static_cast<const char *>(overlayHeader);
    const u8 enable = static_cast<u8>(header[0]);
    VIO_LOG_INFO("VIO_SetWaterMark port:%d, enable:%d", static_cast<int>(inEngNo), enable);
    VioImage *img = InputImage(inEngNo);
    if (img == nullptr) {
        VIO_NULL_TRACE("pstImgInfo");
        return VIO_ERR;
    }
    // The text is read only within the 1080-byte record.
    const char *text = header + VIO_OVERLAY_TEXT_AT;
    const size_t len = strnlen(text, VIO_OVERLAY_HEADER_LEN - VIO_OVERLAY_TEXT_AT);
    VioSemWaitTraced(&s_SemVioImgMap);
    img->waterMarkEnable = enable;
    const errno_t ret = strncpy_s(img->waterMarkText, sizeof(img->waterMarkText), text, len);
    VioSemPostTraced(&s_SemVioImgMap);
    if (ret != EOK) {
        VIO_ERR_TRACE("strcpy_s fail, ret:%d", static_cast<int>(ret));
    }
    VioLogicCtrlSetLogicExecuteDelay();
    return VIO_OK;
}

u32 VIO_ClearWaterMark(u32 inEngNo)
{
    VIO_LOG_INFO("VIO_ClearWaterMark port:%d", static_cast<int>(inEngNo));
    VioViInfo *vi = VIO_LogicCtrlGetViInfoPtr(inEngNo);
    if (vi == nullptr) {
        VIO_NULL_TRACE("pstViInfo");
        return VIO_ERR;
    }
    VioImage *img = InputImage(inEngNo);
    VioSemWaitTraced(&s_SemVioImgMap);
    vi->waterMark = 0;
    if (img != nullptr) {
        img->waterMarkEnable = 0;  // the text stays
    }
    VioSemPostTraced(&s_SemVioImgMap);
    VioLogicCtrlSetLogicExecuteDelay();
    return VIO_OK;
}

u32 VioWaterMarkChannelEngine(u32 channelId)
{
    u32 inEngNo = VIO_E_IN_ENG_INDEX_BUTT;
    return WaterMarkEngine(channelId, &inEngNo) ? inEngNo : VIO_E_IN_ENG_INDEX_BUTT;
}

}  // extern "C"

// The user block of an input configuration, read under the image-map semaphore.
u32 NuviLogicCtrlCopyUserParam(VIO_S_VI_CFG *cfg, const VioImage *image)
{
    if (cfg == nullptr || image == nullptr) {
        VIO_NULL_TRACE(cfg == nullptr ? "cfgViParam" : "pstImageInfo");
        return VIO_ERR;
    }
    VioSemWaitTraced(&s_SemVioImgMap);
    cfg->ullUserData = image->userCallback;
    cfg->ucUserFlag = image->waterMarkEnable;
    cfg->udwAdaptMode = image->adaptMode;
    const errno_t ret = strncpy_s(cfg->szUserText, sizeof(cfg->szUserText), image->waterMarkText,
                                  strnlen(image->waterMarkText, sizeof(image->waterMarkText)));
    VioSemPostTraced(&s_SemVioImgMap);
    if (ret != EOK) {
        VIO_ERR_TRACE("strcpy_s fail, ret:%d", static_cast<int>(ret));
    }
    return VIO_OK;
}
