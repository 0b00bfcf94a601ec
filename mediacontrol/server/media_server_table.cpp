/*
 * The server message table: which messages the server understands, the
 * handler of each, whether a success changes server state (record flag),
 * its name and its history printer. Built once at library load, before any
 * server thread exists, and never changed.
 */
#include "media_server_internal.h"

namespace {

/* The listed text of an id: the request list's (media_msg_list.h) or the
 * server's event list; nullptr for an id on neither. */
const char* ListedName(MediaMsgFuncType id)
{
#define EVENT_NAME(name) \
    case MEDIA_MSG_##name: \
        return #name;
    switch (id) {
        MEDIA_SRV_EVENT_LIST(EVENT_NAME)
        default: {
            const char* name = MediaMsgListName(id);
            return name != nullptr && name[0] != '\0' ? name : nullptr;
        }
    }
#undef EVENT_NAME
}

/* One row per id the server understands: id, handler, record flag and
 * history printer; the name comes from the lists. */
#define ROW(name, handler, record, printer) \
    {MEDIA_MSG_##name, {handler, record, ListedName(MEDIA_MSG_##name), printer}},

/* Never destroyed: the server task may still use it while the process exits. */
const std::unordered_map<MediaMsgFuncType, MediaMsgEntry>& g_msgTable =
    *new std::unordered_map<MediaMsgFuncType, MediaMsgEntry>{
    ROW(PROC_START, MediaSrvAppStartHandler, true, nullptr)
    ROW(PROC_EXIT, MediaSrvAppQuitHandler, true, nullptr)
    ROW(DEVICES_INFO, MediaSrvDevInfoHandler, false, MediaCmdDeviceInfoParams)
    ROW(DEVICES_INFO_ID, MediaSrvDevInfoByIdHandler, false, MediaCmdDeviceInfoByIdParams)
    ROW(DEVICE_CONTROL, MediaSrvDevCtrlHandler, true, nullptr)
    ROW(DEVICE_AVAILABLE_NUM, MediaSrvDevAvailableNumHandler, false, MediaCmdDevAvailableNumParams)
    ROW(DEVICE_GET_AVAILABLE_TYPE, MediaSrvtAvailableDevTypeHandler, false, MediaCmdDevAvailableNumParams)
    ROW(DEVICE_UVC_INFO, MediaSrvDevUvcInfoHandler, true, nullptr)
    ROW(DEVICE_VIDEOSOURCE_INFO, MediaSrvDevVideoSourceInfoHandler, true, nullptr)
    ROW(DEVICE_TYPE_ID, MediaSrvDevTypeByIdHandler, false, nullptr)
    ROW(AUDIO_BUSINESS_CAP, MediaGetAudioBusinessCapHandler, false, nullptr)
    ROW(DOVI_CAP, MediaGetDoviCapHandler, false, nullptr)
    ROW(OUTPUT_CAP, MediaGetOutputCapabilitiesHandler, false, nullptr)
    ROW(DEVICE_INFO_TYPE, MediaSrvDevInfoByTypeHandler, false, nullptr)
    ROW(OUTPUT_POLICY, MediaGetOutputPolicyHandler, false, nullptr)
    ROW(DEVICE_CTRL_TYPE, MediaSrvDeviceControlByTypeHandler, true, nullptr)
    ROW(SET_VIDEO_CALLBACK, MediaSrvSetVideoCallbackHandler, false, nullptr)
    ROW(SET_AUDIO_CALLBACK, MediaSrvSetAudioCallbackHandler, false, nullptr)
    ROW(VERIFG_IMAGE, MediaVerifyImage, false, nullptr)
    ROW(VIDEO_CAP, MediaGetVideoCapabilityHandler, false, nullptr)
    ROW(GET_SPEAKER_MODE, MediaSrvGetSpeakerModeList, false, nullptr)
    ROW(SET_SPEAKER_MODE, MediaSrvSetSpeakerMode, false, nullptr)
    ROW(STREAM_STOP, MediaSrvStreamStopHandler, true, MediaCmdStopStreamParams)
    ROW(SUSPEND_STREAM, MediaSuspendStreamHandler, true, MediaCmdGetSuspendStreamParams)
    ROW(FREE_STREAM, MediaSrvFreeStreamHandler, true, MediaCmdFreeStreamParams)
    ROW(CREATE_STREAM, MediaSrvCreateStreamHandler, true, MediaCmdCreateStreamParams)
    ROW(CREATE_STREAM_FROM_DEVICE_ID, MediaSrvCreateStreamFromDeviceIdHandler, true, MediaCmdCreateStreamFromDevicesId)
    ROW(STREAM_SET_PARAM, MediaSrvStreamSetParamHandler, true, nullptr)
    ROW(STREAM_SET_PARAMETERS, MediaSrvSetStreamParametersHandler, true, nullptr)
    ROW(STREAM_GET_PARAM, MediaSrvStreamGetParamHandler, false, MediaCmdGetStreamParams)
    ROW(STREAM_GET_PARAMETERS, MediaSrvStreamGetParametersHandler, false, MediaCmdGetStreamParams)
    ROW(STREAM_START, MediaSrvStreamStartHandler, true, MediaCmdGetInputParams)
    ROW(CREATE_FORK_STREAM, MediaSrvCreateForkStreamHandler, true, MediaCmdForkStreamParams)
    ROW(CREATE_STREAM_FROM_SRC, MediaSrvCreateStreamFromSrcHandler, true, MediaCmdCreateStreamForSourceParams)
    ROW(STREAM_CONTROL, MediaSrvStreamCtrlHandler, true, nullptr)
    ROW(CREATE_FORK_STREAM_FROM_STREAM_ID, MediaSrvCreateForkStreamFromStreamIdHandler, true, MediaCmdForkStreamFromStreamIdParams)
    ROW(UPDATE_SOURCE, MediaSrvStreamUpdateSourceHandler, true, MediaCmdStreamUpdateSourceParams)
    ROW(UPDATE_SOURCE_BY_STREAM_ID, MediaSrvStreamUpdateSourceByStreamIdHandler, true, nullptr)
    ROW(START_STREAM_PREVIEW, MediaSrvStartStreamPreviewHandler, true, nullptr)
    ROW(STOP_STREAM_PREVIEW, MediaSrvStopStreamPreviewHandler, true, MediaCmdStopStreamPreviewParams)
    ROW(START_STREAMS_DISPLAY, MediaSrvStartStreamsDisplayHandler, true, nullptr)
    ROW(STOP_STREAMS_DISPLAY, MediaSrvStopStreamsDisplayHandler, true, nullptr)
    ROW(NOTIFY_VIEW_CHANGE, MediaSrvNotifyViewChangeHandler, true, nullptr)
    ROW(STREAM_GET_STATE, MediaSrvStreamGetStateHandler, false, MediaCmdGetStreamStateParams)
    ROW(STREAM_GET_TYPE, MediaSrvStreamGetTypeHandler, false, MediaCmdGetStreamTypeParams)
    ROW(GET_BUFFER_QUEUE_FROM_DEVICE, MediaSrvGetBufferQueueFromDevice, false, MediaCmdGetBufferQueueParams)
    ROW(GET_STREAM_DEVICE_TYPE, MediaSrvGetStreamDevTypeHandler, false, MediaCmdGetStreamDevType)
    ROW(FREEZE_SHARE_APP, MediaSrvFreezeShareAppHandler, false, nullptr)
    ROW(SET_ANDROID_CONTEXT, MediaSetAndroidContextHandler, false, nullptr)
    ROW(SET_ANDROID_PROJECTION, MediaSetAndroidProjectionHandler, false, nullptr)
    ROW(VIDEO_CODEC_INFO, MediaSrvVideoCodecInfoHandler, false, nullptr)
    ROW(AUDIO_CODEC_INFO, MediaSrvAudioCodecInfoHandler, false, nullptr)
    ROW(INITIALIZE, MediaSrvMediaInitializeHandler, true, nullptr)
    ROW(GET_SCREEN_INFO, MediaSrvLayoutGetScreenInfoHandler, false, nullptr)
    ROW(SET_VIEW_ATTRIBUTE, MediaSrvLayoutSetViewAttributeHandler, true, nullptr)
    ROW(SET_SURFACE_VIEW_INFO, MediaSrvSetSurfaceViewInfoHandler, false, nullptr)
    ROW(ACTIVITY_STATUS, MediaSrvActivityStatusHandler, true, nullptr)
    ROW(HIDE_VIEW, MediaSrvLayoutHideViewHandler, true, MediaCmdLayoutHideViewParams)
    ROW(RETURN_APPLICATION_VIEW, MediaSrvLayoutReturnApplicationViewHandler, true, nullptr)
    ROW(RETURN_HOME_VIEW, MediaSrvLayoutReturnHomeViewHandler, true, nullptr)
    ROW(MAXIMIZE_VIEW, MediaSrvLayoutMaximizeViewHandler, true, MediaCmdLayoutMaximizeViewParams)
    ROW(REQUEST_LAYOUT, MediaSrvRequestLayoutHandler, true, nullptr)
    ROW(CANCEL_LAYOUT, MediaSrvCancelLayoutHandler, true, MediaCmdCancelLayoutParams)
    ROW(CLEAR_ATTR, MediaSrvClearAttrHandler, true, MediaCmdClearAttrParams)
    ROW(REPLACE_STRM, MediaSrvReplaceStrmHandler, true, nullptr)
    ROW(UPDATE_LAYOUT, MediaSrvUpdateLayoutHandler, true, nullptr)
    ROW(SWITCH_PIP_VIEW, MediaSrvSwitchPipViewHandler, true, nullptr)
    ROW(UPDATE_VIEW, MediaSrvUpdateViewHandler, true, nullptr)
    ROW(CAN_SWITCH, MediaSrvCanSwitchScreenHandler, false, nullptr)
    ROW(SWITCH, MediaSrvSwitchScreenHandler, true, nullptr)
    ROW(CLONE, MediaSrvCloneHandler, true, nullptr)
    ROW(GET_AVAILABLE_INFO, MediaSrvGetAvailableInfoHandler, false, nullptr)
    ROW(SET_LAYOUT_POLICY, MediaSrvSetLayoutPolicyHandler, true, nullptr)
    ROW(OPEN_APPLICATION, MediaSrvOpenApplicationHandler, false, nullptr)
    ROW(HEART_BEAT, MediaSrvKeepAliveHandler, false, nullptr)
    ROW(SERVICE_STATE_SYNC, MediaSrvServiceStateSyncHandler, false, nullptr)
    ROW(CRYPTO_SET_PARAM, MediaSrvSetCryptoParamHandler, true, nullptr)
    ROW(CALLBACK, MediaSrvCallBackHandler, false, nullptr)
    ROW(SET_LINE_PARAM, MediaSrvSetLineParamHandler, false, nullptr)
    ROW(SET_LOG_PRINT_TH, MediaSrvSetLogPrintThHandler, false, nullptr)
    ROW(GET_TRANS_PARAM, MediaSrvGetTransimissionParamHandler, false, nullptr)
    ROW(LAYOUT_TIMER_TIME_OUT, MediaSrvContentTimerTimeoutHandler, false, nullptr)
    ROW(GET_SERVER_VERSION, MediaSrvGetServerVersionHandler, false, nullptr)
    ROW(GET_PLATFORM_VERSION, MediaSrvGetPlatformVersionHandler, false, nullptr)
    ROW(DISPATCH_MSG, MediaDispatchMsgHandler, false, nullptr)
    ROW(AUX_SOURCE_DELAY_NOTIFY, MediaSrvAuxSourceDelayNotifyHandler, false, nullptr)
    ROW(NOTIFY_CALL_START, MediaSrvCallStartHandler, false, nullptr)
    ROW(NOTIFY_CALL_END, MediaSrvCallEndHandler, false, nullptr)
};

#undef ROW

}  // namespace

const std::unordered_map<MediaMsgFuncType, MediaMsgEntry>& MediaSrvMsgTable() { return g_msgTable; }
