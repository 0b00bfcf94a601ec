/*
 * The server message table: which messages the server understands, the
 * handler of each, whether a success changes server state (record flag),
 * its name and its history printer. Built once at library load, before any
 * server thread exists, and never changed.
 *
 * Rows whose family is not part of this server yet share one handler,
 * MediaSrvNotBuiltHandler, which refuses the request with an empty answer;
 * each family replaces its rows' handler when it is built.
 */
#include "media_server_internal.h"

static const char kSrvSource[] = "media_server_table";

uint32_t MediaSrvNotBuiltHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_ERROR, "msg:%#x not supported!", msg->msgId);
    if (msg->kind == OS_MSG_KIND_SYN_REQ) {
        /* No reply form of the client reads an empty answer as success. */
        (void)MediaSrvCallBackErrResp(msg);
    }
    return MEDIA_SRV_FAIL;
}

namespace {

const std::unordered_map<MediaMsgFuncType, MediaMsgEntry> g_msgTable = {
    {MEDIA_MSG_PROC_START, {MediaSrvNotBuiltHandler, true, "PROC_START", nullptr}},
    {MEDIA_MSG_PROC_EXIT, {MediaSrvNotBuiltHandler, true, "PROC_EXIT", nullptr}},
    {MEDIA_MSG_DEVICES_INFO, {MediaSrvDevInfoHandler, false, "DEVICES_INFO", MediaCmdDeviceInfoParams}},
    {MEDIA_MSG_DEVICES_INFO_ID, {MediaSrvDevInfoByIdHandler, false, "DEVICES_INFO_ID", MediaCmdDeviceInfoByIdParams}},
    {MEDIA_MSG_DEVICE_CONTROL, {MediaSrvDevCtrlHandler, true, "DEVICE_CONTROL", nullptr}},
    {MEDIA_MSG_DEVICE_AVAILABLE_NUM, {MediaSrvDevAvailableNumHandler, false, "DEVICE_AVAILABLE_NUM", MediaCmdDevAvailableNumParams}},
    {MEDIA_MSG_DEVICE_GET_AVAILABLE_TYPE, {MediaSrvtAvailableDevTypeHandler, false, "DEVICE_GET_AVAILABLE_TYPE", MediaCmdDevAvailableNumParams}},
    {MEDIA_MSG_DEVICE_UVC_INFO, {MediaSrvDevUvcInfoHandler, true, "DEVICE_UVC_INFO", nullptr}},
    {MEDIA_MSG_DEVICE_VIDEOSOURCE_INFO, {MediaSrvDevVideoSourceInfoHandler, true, "DEVICE_VIDEOSOURCE_INFO", nullptr}},
    {MEDIA_MSG_DEVICE_TYPE_ID, {MediaSrvDevTypeByIdHandler, false, "DEVICE_TYPE_ID", nullptr}},
    {MEDIA_MSG_AUDIO_BUSINESS_CAP, {MediaGetAudioBusinessCapHandler, false, "AUDIO_BUSINESS_CAP", nullptr}},
    {MEDIA_MSG_DOVI_CAP, {MediaGetDoviCapHandler, false, "DOVI_CAP", nullptr}},
    {MEDIA_MSG_OUTPUT_CAP, {MediaSrvNotBuiltHandler, false, "OUTPUT_CAP", nullptr}},
    {MEDIA_MSG_DEVICE_INFO_TYPE, {MediaSrvDevInfoByTypeHandler, false, "DEVICE_INFO_TYPE", nullptr}},
    {MEDIA_MSG_OUTPUT_POLICY, {MediaSrvNotBuiltHandler, false, "OUTPUT_POLICY", nullptr}},
    {MEDIA_MSG_DEVICE_CTRL_TYPE, {MediaSrvDeviceControlByTypeHandler, true, "DEVICE_CTRL_TYPE", nullptr}},
    {MEDIA_MSG_SET_VIDEO_CALLBACK, {MediaSrvSetVideoCallbackHandler, false, "SET_VIDEO_CALLBACK", nullptr}},
    {MEDIA_MSG_SET_AUDIO_CALLBACK, {MediaSrvSetAudioCallbackHandler, false, "SET_AUDIO_CALLBACK", nullptr}},
    {MEDIA_MSG_VERIFG_IMAGE, {MediaVerifyImage, false, "VERIFG_IMAGE", nullptr}},
    {MEDIA_MSG_VIDEO_CAP, {MediaGetVideoCapabilityHandler, false, "VIDEO_CAP", nullptr}},
    {MEDIA_MSG_GET_SPEAKER_MODE, {MediaSrvGetSpeakerModeList, false, "GET_SPEAKER_MODE", nullptr}},
    {MEDIA_MSG_SET_SPEAKER_MODE, {MediaSrvSetSpeakerMode, false, "SET_SPEAKER_MODE", nullptr}},
    {MEDIA_MSG_STREAM_STOP, {MediaSrvStreamStopHandler, true, "STREAM_STOP", nullptr}},
    {MEDIA_MSG_SUSPEND_STREAM, {MediaSuspendStreamHandler, true, "SUSPEND_STREAM", nullptr}},
    {MEDIA_MSG_FREE_STREAM, {MediaSrvFreeStreamHandler, true, "FREE_STREAM", nullptr}},
    {MEDIA_MSG_CREATE_STREAM, {MediaSrvCreateStreamHandler, true, "CREATE_STREAM", nullptr}},
    {MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, {MediaSrvCreateStreamFromDeviceIdHandler, true, "CREATE_STREAM_FROM_DEVICE_ID", nullptr}},
    {MEDIA_MSG_STREAM_SET_PARAM, {MediaSrvStreamSetParamHandler, true, "STREAM_SET_PARAM", nullptr}},
    {MEDIA_MSG_STREAM_SET_PARAMETERS, {MediaSrvStreamSetParametersHandler, true, "STREAM_SET_PARAMETERS", nullptr}},
    {MEDIA_MSG_STREAM_GET_PARAM, {MediaSrvStreamGetParamHandler, false, "STREAM_GET_PARAM", nullptr}},
    {MEDIA_MSG_STREAM_GET_PARAMETERS, {MediaSrvStreamGetParametersHandler, false, "STREAM_GET_PARAMETERS", nullptr}},
    {MEDIA_MSG_STREAM_START, {MediaSrvStreamStartHandler, true, "STREAM_START", nullptr}},
    {MEDIA_MSG_CREATE_FORK_STREAM, {MediaSrvCreateForkStreamHandler, true, "CREATE_FORK_STREAM", nullptr}},
    {MEDIA_MSG_CREATE_STREAM_FROM_SRC, {MediaSrvCreateStreamFromSrcHandler, true, "CREATE_STREAM_FROM_SRC", nullptr}},
    {MEDIA_MSG_STREAM_CONTROL, {MediaSrvStreamCtrlHandler, true, "STREAM_CONTROL", nullptr}},
    {MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, {MediaSrvCreateForkStreamFromStreamIdHandler, true, "CREATE_FORK_STREAM_FROM_STREAM_ID", nullptr}},
    {MEDIA_MSG_UPDATE_SOURCE, {MediaSrvStreamUpdateSourceHandler, true, "UPDATE_SOURCE", nullptr}},
    {MEDIA_MSG_UPDATE_SOURCE_BY_STREAM_ID, {MediaSrvStreamUpdateSourceByStreamIdHandler, true, "UPDATE_SOURCE_BY_STREAM_ID", nullptr}},
    {MEDIA_MSG_START_STREAM_PREVIEW, {MediaSrvNotBuiltHandler, true, "START_STREAM_PREVIEW", nullptr}},
    {MEDIA_MSG_STOP_STREAM_PREVIEW, {MediaSrvNotBuiltHandler, true, "STOP_STREAM_PREVIEW", nullptr}},
    {MEDIA_MSG_START_STREAMS_DISPLAY, {MediaSrvNotBuiltHandler, true, "START_STREAMS_DISPLAY", nullptr}},
    {MEDIA_MSG_STOP_STREAMS_DISPLAY, {MediaSrvNotBuiltHandler, true, "STOP_STREAMS_DISPLAY", nullptr}},
    {MEDIA_MSG_NOTIFY_VIEW_CHANGE, {MediaSrvNotBuiltHandler, true, "NOTIFY_VIEW_CHANGE", nullptr}},
    {MEDIA_MSG_STREAM_GET_STATE, {MediaSrvStreamGetStateHandler, false, "STREAM_GET_STATE", nullptr}},
    {MEDIA_MSG_STREAM_GET_TYPE, {MediaSrvStreamGetTypeHandler, false, "STREAM_GET_TYPE", nullptr}},
    {MEDIA_MSG_GET_BUFFER_QUEUE_FROM_DEVICE, {MediaSrvNotBuiltHandler, false, "GET_BUFFER_QUEUE_FROM_DEVICE", nullptr}},
    {MEDIA_MSG_GET_STREAM_DEVICE_TYPE, {MediaSrvGetStreamDevTypeHandler, false, "GET_STREAM_DEVICE_TYPE", nullptr}},
    {MEDIA_MSG_FREEZE_SHARE_APP, {MediaSrvNotBuiltHandler, false, "FREEZE_SHARE_APP", nullptr}},
    {MEDIA_MSG_SET_ANDROID_CONTEXT, {MediaSrvNotBuiltHandler, false, "SET_ANDROID_CONTEXT", nullptr}},
    {MEDIA_MSG_SET_ANDROID_PROJECTION, {MediaSrvNotBuiltHandler, false, "SET_ANDROID_PROJECTION", nullptr}},
    {MEDIA_MSG_VIDEO_CODEC_INFO, {MediaSrvVideoCodecInfoHandler, false, "VIDEO_CODEC_INFO", nullptr}},
    {MEDIA_MSG_AUDIO_CODEC_INFO, {MediaSrvAudioCodecInfoHandler, false, "AUDIO_CODEC_INFO", nullptr}},
    {MEDIA_MSG_INITIALIZE, {MediaSrvMediaInitializeHandler, true, "INITIALIZE", nullptr}},
    {MEDIA_MSG_GET_SCREEN_INFO, {MediaSrvNotBuiltHandler, false, "GET_SCREEN_INFO", nullptr}},
    {MEDIA_MSG_SET_VIEW_ATTRIBUTE, {MediaSrvNotBuiltHandler, true, "SET_VIEW_ATTRIBUTE", nullptr}},
    {MEDIA_MSG_SET_SURFACE_VIEW_INFO, {MediaSrvNotBuiltHandler, false, "SET_SURFACE_VIEW_INFO", nullptr}},
    {MEDIA_MSG_ACTIVITY_STATUS, {MediaSrvNotBuiltHandler, true, "ACTIVITY_STATUS", nullptr}},
    {MEDIA_MSG_HIDE_VIEW, {MediaSrvNotBuiltHandler, true, "HIDE_VIEW", nullptr}},
    {MEDIA_MSG_RETURN_APPLICATION_VIEW, {MediaSrvNotBuiltHandler, true, "RETURN_APPLICATION_VIEW", nullptr}},
    {MEDIA_MSG_RETURN_HOME_VIEW, {MediaSrvNotBuiltHandler, true, "RETURN_HOME_VIEW", nullptr}},
    {MEDIA_MSG_MAXIMIZE_VIEW, {MediaSrvNotBuiltHandler, true, "MAXIMIZE_VIEW", nullptr}},
    {MEDIA_MSG_REQUEST_LAYOUT, {MediaSrvNotBuiltHandler, true, "REQUEST_LAYOUT", nullptr}},
    {MEDIA_MSG_CANCEL_LAYOUT, {MediaSrvNotBuiltHandler, true, "CANCEL_LAYOUT", nullptr}},
    {MEDIA_MSG_CLEAR_ATTR, {MediaSrvNotBuiltHandler, true, "CLEAR_ATTR", nullptr}},
    {MEDIA_MSG_REPLACE_STRM, {MediaSrvNotBuiltHandler, true, "REPLACE_STRM", nullptr}},
    {MEDIA_MSG_UPDATE_LAYOUT, {MediaSrvNotBuiltHandler, true, "UPDATE_LAYOUT", nullptr}},
    {MEDIA_MSG_SWITCH_PIP_VIEW, {MediaSrvNotBuiltHandler, true, "SWITCH_PIP_VIEW", nullptr}},
    {MEDIA_MSG_UPDATE_VIEW, {MediaSrvNotBuiltHandler, true, "UPDATE_VIEW", nullptr}},
    {MEDIA_MSG_CAN_SWITCH, {MediaSrvNotBuiltHandler, false, "CAN_SWITCH", nullptr}},
    {MEDIA_MSG_SWITCH, {MediaSrvNotBuiltHandler, true, "SWITCH", nullptr}},
    {MEDIA_MSG_CLONE, {MediaSrvNotBuiltHandler, true, "CLONE", nullptr}},
    {MEDIA_MSG_GET_AVAILABLE_INFO, {MediaSrvNotBuiltHandler, false, "GET_AVAILABLE_INFO", nullptr}},
    {MEDIA_MSG_SET_LAYOUT_POLICY, {MediaSrvNotBuiltHandler, true, "SET_LAYOUT_POLICY", nullptr}},
    {MEDIA_MSG_OPEN_APPLICATION, {MediaSrvNotBuiltHandler, false, "OPEN_APPLICATION", nullptr}},
    {MEDIA_MSG_HEART_BEAT, {MediaSrvNotBuiltHandler, false, "HEART_BEAT", nullptr}},
    {MEDIA_MSG_SERVICE_STATE_SYNC, {MediaSrvNotBuiltHandler, false, "SERVICE_STATE_SYNC", nullptr}},
    {MEDIA_MSG_CRYPTO_SET_PARAM, {MediaSrvSetCryptoParamHandler, true, "CRYPTO_SET_PARAM", nullptr}},
    {MEDIA_MSG_CALLBACK, {MediaSrvCallBackHandler, false, "CALLBACK", nullptr}},
    {MEDIA_MSG_SET_LINE_PARAM, {MediaSrvSetLineParamHandler, false, "SET_LINE_PARAM", nullptr}},
    {MEDIA_MSG_SET_LOG_PRINT_TH, {MediaSrvSetLogPrintThHandler, false, "SET_LOG_PRINT_TH", nullptr}},
    {MEDIA_MSG_GET_TRANS_PARAM, {MediaSrvGetTransimissionParamHandler, false, "GET_TRANS_PARAM", nullptr}},
    {MEDIA_MSG_LAYOUT_TIMER_TIME_OUT, {MediaSrvNotBuiltHandler, false, "LAYOUT_TIMER_TIME_OUT", nullptr}},
    {MEDIA_MSG_GET_SERVER_VERSION, {MediaSrvNotBuiltHandler, false, "GET_SERVER_VERSION", nullptr}},
    {MEDIA_MSG_GET_PLATFORM_VERSION, {MediaSrvNotBuiltHandler, false, "GET_PLATFORM_VERSION", nullptr}},
    {MEDIA_MSG_DISPATCH_MSG, {MediaDispatchMsgHandler, false, "DISPATCH_MSG", nullptr}},
    {MEDIA_MSG_AUX_SOURCE_DELAY_NOTIFY, {MediaSrvAuxSourceDelayNotifyHandler, false, "AUX_SOURCE_DELAY_NOTIFY", nullptr}},
    {MEDIA_MSG_NOTIFY_CALL_START, {MediaSrvNotBuiltHandler, false, "NOTIFY_CALL_START", nullptr}},
    {MEDIA_MSG_NOTIFY_CALL_END, {MediaSrvNotBuiltHandler, false, "NOTIFY_CALL_END", nullptr}},
};

}  // namespace

const std::unordered_map<MediaMsgFuncType, MediaMsgEntry>& MediaSrvMsgTable() { return g_msgTable; }
