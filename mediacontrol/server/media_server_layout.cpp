/*
 * Layout functions: the server keeps no layout state; every request is
 * forwarded to the layout module on the display device (0x1060000), which
 * this system does not contain. Without it the functions log and fail or
 * answer empty. The server itself decides the call-status fan-out, the
 * output policy from the configuration, the permission step of a layout
 * update and the open-application notification.
 *
 * Everything runs on the server task except MediaPrintLayoutDebugInfo,
 * which hands its dump to the server task and waits for it.
 */
#include <stdio.h>
#include <string.h>

#include "media_config.h"
#include "media_json.h"
#include "media_server_internal.h"
#include "media_sync_callback.h"

// Takes layout requests as messages, turns each into a call on the layout interface and sends back
// the outcome. A handler checks the message and its payload, decodes raw words or JSON, and calls
// one of the plain functions further up, which other code can also call without a message. Those
// functions look the interface up again on each call and hold no pointer to it between calls. Some
// handlers answer with a word, a byte, JSON or text; others send no reply and report only through
// their return value. The printers at the end decode the raw payloads a second time for display,
// so their offsets must change together with those of the handlers.
static const char kSrvSource[] = "media_server_impl_layout.cpp";
static const char kMsgSource[] = "media_server_msg_layout.cpp";

/* Handler lines carry the handlers' source name. */
#define LAYOUT_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)

namespace {

const char kCallerLogin[] = "NuviUILogin";
const char kConfApp[] = "NuviUIConf";
const uint32_t kShortPrinterLen = 128;
const uint32_t kViewAttributePrinterLen = 6144;
// The 56 bytes are a 4-byte stream id, 4 bytes of padding and 48 bytes of features. The handler
// copies sizeof(NuvzOrizaViewFeatures) from offset 8, so the struct must stay within 48 bytes or
// the copy would read past the checked payload.
const uint32_t kViewAttributeLen = 56; /* stream id, padding, features */
// A 4-byte view id, then the hidden flag as one byte at offset 4; the last three bytes are not
// read.
const uint32_t kHideViewLen = 8;
const uint32_t kClearAttrLen = 8;
const uint32_t kTimerLen = 16;

// Logs a missing module and passes the nullptr on, so callers must test the result before use.
// MediaSetCallStatus and ShowLayout go to MediaSrvLayoutInterface directly instead and do not
// produce this log line.
LayoutInterface* Layout()
{
    LayoutInterface* layout = MediaSrvLayoutInterface();
    if (layout == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get layout interface error!");
    }
    return layout;
}

const char* CallStateName(MediaConfState status)
{
    switch (status) {
    case 0:
        return "NOT_IN_CONF";
    case 1:
        return "IN_CONF";
    case 2:
        return "THIRD_CONF";
    default:
        return "UNKNOWN";
    }
}

// Copies with memcpy because the payload pointer need not be aligned for a 32-bit read. The value
// is taken in host byte order, and nothing here checks bounds: the caller must already have
// established that offset + 4 bytes are present, through FixedPayload or HasPayload.
uint32_t ReadU32(const TagMsgBlock* msg, uint32_t offset)
{
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(msg->data) + offset, sizeof(value));
    return value;
}

/* The check of a handler with a fixed payload; badLength picks its text. */
bool FixedPayload(const TagMsgBlock* msg, MediaMsgFuncType id, uint32_t length, bool payloadText)
{
    // This check comes first because it also rejects a null msg; the lines after it read msg->data
    // and msg->dataLen without a test of their own.
    if (!MediaSrvCheckMsgData(msg, id)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        return false;
    }
    // The length must match exactly, so a longer payload is refused as well as a shorter one.
    // After this, ReadU32 may be used for offsets up to length - 4.
    if (msg->data == nullptr || msg->dataLen != length) {
        if (payloadText) {
            LAYOUT_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        } else {
            LAYOUT_MSG_LOG(LEVEL_ERROR, "msg dataLen[%u] error!", msg->dataLen);
        }
        return false;
    }
    return true;
}

/* The check of a handler with a text payload. */
bool TextPayload(const TagMsgBlock* msg, MediaMsgFuncType id, const char* badText, std::string& text)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        return false;
    }
    // Requires a terminator inside dataLen, which keeps the assign below within the payload. Bytes
    // after the first terminator are dropped, and text stays untouched when a check fails.
    if (!MediaCheckValidString(static_cast<const char*>(msg->data), msg->dataLen)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "%s", badText);
        return false;
    }
    text.assign(static_cast<const char*>(msg->data));
    return true;
}

// Sends value as four raw bytes and returns the outcome of the answer, not value itself. A handler
// that ends with this call therefore tells the requester about a failed request in the reply,
// while the dispatcher learns only how the answering went.
uint32_t AnswerWord(TagMsgBlock* msg, uint32_t value)
{
    uint32_t ret = MediaSrvAnswer(msg, &value, sizeof(value));
    return ret;
}

/* {"result": status} as indented text with its terminator. */
uint32_t AnswerResult(TagMsgBlock* msg, int result)
{
    MediaJson answer;
    answer["result"] = MediaJson(result);
    std::string text = answer.ToStyledString();
    return MediaSrvAnswer(msg, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

// The terminator is counted in the length, so an empty text still goes out as a one-byte reply and
// the receiver can treat the data as a C string.
uint32_t AnswerText(TagMsgBlock* msg, const std::string& text)
{
    return MediaSrvAnswer(msg, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

/* The short printers: "data is null", the text, or the format failure. */
template <typename... Args> std::string ShortPrint(const char* format, Args... args)
{
    char text[kShortPrinterLen];
    int n = snprintf(text, sizeof(text), format, args...);
    // snprintf returns the length the full text would need, without the terminator. With the
    // 128-byte buffer 127 characters still fit, while a result of 128 means the text was cut, and
    // the fixed failure text replaces it.
    if (n < 0 || static_cast<uint32_t>(n) >= sizeof(text)) {
        return "get device Type param failed!";
    }
    return text;
}

// The printers' guard for ReadU32. It accepts payloads longer than needed and checks neither the
// message id nor the receiver, unlike FixedPayload, so a printer must be paired with the right
// message by its caller.
bool HasPayload(const TagMsgBlock* msg, uint32_t length) { return msg != nullptr && msg->data != nullptr && msg->dataLen >= length; }

// Runs as the callback of MediaPrintLayoutDebugInfo and writes into that function's local string.
// Without a module the string is left as it was, which there means empty.
void ShowLayout(std::string* result)
{
    LayoutInterface* layout = MediaSrvLayoutInterface();
    if (layout == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get layout failed");
        return;
    }
    *result = layout->DumpLayout();
}

}  // namespace

/* ---- forwarding functions ---- */

uint32_t MediaRequestLayout(std::string layout, unsigned int& layoutId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaRequestLayout");
    LayoutInterface* module = Layout();
    // Without a module layoutId is not written, so a caller that reads it after a failure must set
    // it beforehand, as MediaSrvRequestLayoutHandler does with 0.
    return module == nullptr ? MEDIA_SRV_FAIL : module->RequestLayout(layout, layoutId);
}

void MediaCancelLayout(unsigned layoutId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaCancelLayout %#x", layoutId);
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->CancelLayout(layoutId);
    }
}

void MediaUpdateLayout(unsigned viewId, std::string layout, int mode)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaUpdateLayout %#x", viewId);
    LayoutInterface* module = Layout();
    if (module == nullptr) {
        return;
    }
    // Permission is requested only when the module says this view and layout need it, because &&
    // stops at the first false. A refusal drops the update with a log line; the function returns
    // nothing, so its callers cannot see the difference.
    if (module->NeedsPermission(viewId, layout) && !module->RequestPermission(0)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get permision failed!");
        return;
    }
    module->UpdateLayout(viewId, layout, mode);
}

bool MediaCanSwitchScreen()
{
    LayoutInterface* module = Layout();
    return module != nullptr && module->CanSwitchScreen();
}

void MediaSwitchScreen()
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaSwitchScreen");
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->SwitchScreen();
    }
}

void MediaClonePrimaryScreen(bool clone)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaClonePrimaryScreen %d", clone ? 1 : 0);
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->ClonePrimaryScreen(clone);
    }
}

uint32_t MediaHideView(unsigned viewId, bool hidden)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "HideView:viewId[%d], hidden[%d]", static_cast<int>(viewId), hidden ? 1 : 0);
    LayoutInterface* module = Layout();
    return module == nullptr ? MEDIA_SRV_FAIL : module->HideView(viewId, hidden);
}

void MediaUpdateView(unsigned viewId, std::string text)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaUpdateView %s", text.c_str());
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->UpdateView(viewId, text);
    }
}

uint32_t MediaReturnHomeView()
{
    MEDIA_SRV_LOG(LEVEL_INFO, "ReturnHomeView");
    LayoutInterface* module = Layout();
    if (module == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    (void)module->ReturnHomeView();
    // The module's own result is discarded above, so this value says that a module was there to
    // take the call, not that the home view was reached. MediaMaximizeView works the same way.
    return MEDIA_SRV_OK;
}

uint32_t MediaReturnApplicationView(const std::string& packageName, const std::string& className, int taskId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "ReturnApplicationView:[%s],[%s],[%d]", packageName.c_str(), className.c_str(), taskId);
    LayoutInterface* module = Layout();
    return module == nullptr ? MEDIA_SRV_FAIL : module->ReturnApplicationView(packageName, className, taskId);
}

uint32_t MediaAttachContent2Layout(unsigned streamId, NuvzOrizaViewFeatures& features)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "bind stm:%#x,type:%#x,isSelectScreen:%u,screenId:%#x", streamId,
                  static_cast<unsigned>(features.viewType), static_cast<unsigned>(features.isSelectScreen),
                  features.screenId);
    LayoutInterface* module = Layout();
    if (module == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    // The struct is passed on as separate arguments, and isSelectScreen becomes a bool here, with
    // any non-zero value counting as true.
    return module->AttachContent2Layout(streamId, static_cast<unsigned>(features.viewType), features.viewParam,
                                        features.isSelectScreen != 0, features.screenId);
}

void MediaReplaceStream(unsigned streamId, unsigned replacedStreamId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "ReplaceStream:streamId[%#x], replaced[%#x]", streamId, replacedStreamId);
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->ReplaceStream(streamId, replacedStreamId);
    }
}

void MediaClearAttribute(unsigned streamId, NuvzOrizaViewTypeValue viewType)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "Stream:%#x clear attribute type:%#x", streamId, viewType);
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->ClearAttribute(streamId, viewType);
    }
}

std::string MediaGetScreenInfo()
{
    LayoutInterface* module = Layout();
    return module == nullptr ? std::string() : module->GetScreenInfo();
}

uint32_t MediaMaximizeView(unsigned viewId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MaximizeView:viewId[%#x]", viewId);
    LayoutInterface* module = Layout();
    if (module == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    (void)module->MaximizeView(viewId);
    return MEDIA_SRV_OK;
}

void MediaSwitchPipView(unsigned viewId)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaSwitchPipView viewId %#x", viewId);
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->SwitchPipView(viewId);
    }
}

std::string MediaGetAvailableInfo()
{
    LayoutInterface* module = Layout();
    return module == nullptr ? std::string() : module->GetAvailableInfo();
}

void MediaSetLayoutPolicy(NuvzOrizaLayoutPolicy policy)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaSetLayoutPolicy %d", static_cast<int>(policy));
    LayoutInterface* module = Layout();
    if (module != nullptr) {
        module->SetLayoutPolicy(static_cast<unsigned>(policy));
    }
}

void MediaContentTimerTimeout(unsigned type, unsigned contentId, unsigned viewId, int value)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "content[%#x] view[%#x] type[%u] timer time out", contentId, viewId, type);
    LayoutInterface* module = Layout();
    if (module == nullptr) {
        return;
    }
    LayoutContentTimer timer;
    timer.type = type;
    timer.contentId = contentId;
    timer.viewId = viewId;
    timer.value = value;
    module->ContentTimerTimeout(timer);
}

uint32_t MediaFreezeShareAppLayout(std::string& packageName, std::string& className, bool freeze)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "%s freeze share app : packageName[%s] className[%s]", freeze ? "start" : "stop",
                  packageName.c_str(), className.c_str());
    LayoutInterface* module = Layout();
    return module == nullptr ? MEDIA_SRV_FAIL : module->FreezeShareApp(packageName, className, freeze);
}

/* ---- functions with logic of their own ---- */

uint32_t MediaOpenApplication(const std::string& packageName, const std::string& className)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "try to open application %s:%s", className.c_str(), packageName.c_str());
    MediaJson app;
    app["packageName"] = MediaJson(packageName);
    app["className"] = MediaJson(className);
    std::string text = app.ToStyledString();
    LayoutInterface* module = Layout();
    if (module == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    // A true result means the module did not open the application. The return must come before the
    // notification, so that subscribers hear only of applications that were opened.
    if (module->OpenApplication(packageName, className)) {
        return MEDIA_OPEN_APPLICATION_REFUSED;
    }
    // The event data is the JSON text built above, with its terminator counted in the length.
    MediaSrvNotifySubscriber(OPEN_APPLICATION, text.c_str(), static_cast<unsigned int>(text.size() + 1));
    return MEDIA_SRV_OK;
}

// Passes the new state to the layout module, the microphone, the UVC output and the presentation
// source in turn. Each receiver is optional: one that is missing is skipped silently and the rest
// are still told. The state is not stored here, so a receiver that appears later does not learn it
// from this function.
void MediaSetCallStatus(MediaConfState status)
{
    MEDIA_SRV_LOG(LEVEL_INFO, "call status change into %s", CallStateName(status));
    LayoutInterface* layout = MediaSrvLayoutInterface();
    if (layout != nullptr) {
        layout->SetCallStatus(status);
    }
    MicManagerInterface* mic =
        MediaInterface::InterfaceCast<MicManagerInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_MIC)));
    if (mic != nullptr) {
        mic->SetCallStatus(status);
    }
    UvcOutInterface* uvc =
        MediaInterface::InterfaceCast<UvcOutInterface>(ZOriza::GetMedia(static_cast<int>(DEVICE_UVC_OUT)));
    if (uvc != nullptr) {
        uvc->SetCallStatus(status);
    }
    PresentationSouceManagerInterface* presentation = MediaInterface::InterfaceCast<PresentationSouceManagerInterface>(
        ZOriza::GetMedia(static_cast<int>(DEVICE_PRESENTATION_SOURCE)));
    if (presentation != nullptr) {
        presentation->SetCallStatus(status);
    }
    // Only the change to 0, not in a conference, releases the streams of kConfApp, and it does so
    // after the devices have been told. States 1 and 2 leave the streams alone.
    if (status == 0) {
        MediaFreeSpecificTypeStream(kConfApp);
    }
}

NuvzOrizaOutputPolicy MediaGetOutputPolicy()
{
    int32_t value = MediaConfigGetIntValue(MEDIA_DOUBLE_SCREEN_POLICY_KEY);
    // The sign is tested before the cast, so the unsigned comparison sees only non-negative
    // values. A configured -1 is refused by the first test and appears in the log as 4294967295
    // because of the %u format.
    if (value < 0 || static_cast<uint32_t>(value) >= NUVZ_ORIZA_OUTPUT_POLICY_COUNT) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "invalid config value[%u]!", static_cast<unsigned>(value));
        return NUVZ_ORIZA_OUTPUT_POLICY_INVALID;
    }
    return static_cast<NuvzOrizaOutputPolicy>(value);
}

std::string MediaPrintLayoutDebugInfo()
{
    std::string result;
    SyncCallback callback;
    // The callback holds the address of a string on this stack frame, so this relies on Run not
    // returning before ShowLayout has finished with it. Run's result is dropped; an empty return
    // can mean a missing module as well as a callback that did not run.
    callback.SetCallback(ShowLayout, &result);
    (void)callback.Run();
    return result;
}

/* ---- message handlers ---- */

uint32_t MediaGetOutputCapabilitiesHandler(TagMsgBlock* msg)
{
    NuvzOrizaOutputCapabilities caps;
    // Clearing the whole struct matters twice: after a failed check the reply carries zeros, and
    // since the struct is sent as raw bytes, its padding would otherwise hold leftover stack
    // contents.
    memset(&caps, 0, sizeof(caps));
    bool valid = MediaSrvCheckMsgData(msg, MEDIA_MSG_OUTPUT_CAP);
    if (!valid) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "output cap info msg check failed!");
        if (msg == nullptr) {
            return MEDIA_SRV_FAIL;
        }
    } else {
        MediaGetOutputCapabilities(caps);
    }
    // Only a synchronous request has a sender waiting for a response. It is answered even when the
    // check failed, and the return value below still reports that failure to the dispatcher.
    if (msg->kind == OS_MSG_KIND_SYN_REQ) {
        uint32_t ret = OsMsgSynSendResp(msg, &caps, sizeof(caps));
        if (ret != OS_MSG_OK) {
            LAYOUT_MSG_LOG(LEVEL_ERROR, "output cap info resp failed:%d!", static_cast<int>(ret));
            return MEDIA_SRV_FAIL;
        }
    }
    return valid ? MEDIA_SRV_OK : MEDIA_SRV_FAIL;
}

uint32_t MediaGetOutputPolicyHandler(TagMsgBlock* msg)
{
    // This 0 is what a synchronous requester receives after a failed check. An out-of-range
    // configuration value takes another path and is answered with
    // NUVZ_ORIZA_OUTPUT_POLICY_INVALID.
    uint32_t policy = 0;
    bool valid = MediaSrvCheckMsgData(msg, MEDIA_MSG_OUTPUT_POLICY);
    if (!valid) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "output policy info msg check failed!");
        if (msg == nullptr) {
            return MEDIA_SRV_FAIL;
        }
    } else {
        policy = static_cast<uint32_t>(MediaGetOutputPolicy());
    }
    if (msg->kind == OS_MSG_KIND_SYN_REQ) {
        uint32_t ret = OsMsgSynSendResp(msg, &policy, sizeof(policy));
        if (ret != OS_MSG_OK) {
            LAYOUT_MSG_LOG(LEVEL_ERROR, "output policy info resp failed:%d!", static_cast<int>(ret));
            return MEDIA_SRV_FAIL;
        }
    }
    return valid ? MEDIA_SRV_OK : MEDIA_SRV_FAIL;
}

/* GET_SCREEN_INFO and GET_AVAILABLE_INFO: the send's result, also after a failed check. */
static uint32_t TextQuery(TagMsgBlock* msg, MediaMsgFuncType id, std::string (*query)())
{
    // Null is tested separately because a message that merely fails the check is still answered,
    // with empty text, and that needs a message to answer to.
    if (msg == nullptr) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    std::string text;
    if (!MediaSrvCheckMsgData(msg, id)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
    } else {
        text = query();
    }
    return AnswerText(msg, text);
}

uint32_t MediaSrvLayoutGetScreenInfoHandler(TagMsgBlock* msg)
{
    return TextQuery(msg, MEDIA_MSG_GET_SCREEN_INFO, MediaGetScreenInfo);
}

uint32_t MediaSrvGetAvailableInfoHandler(TagMsgBlock* msg)
{
    return TextQuery(msg, MEDIA_MSG_GET_AVAILABLE_INFO, MediaGetAvailableInfo);
}

uint32_t MediaSrvLayoutSetViewAttributeHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_SET_VIEW_ATTRIBUTE, kViewAttributeLen, true)) {
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    NuvzOrizaViewFeatures features;
    // Skips 8 bytes: the stream id lies at 0 to 3, the padding at 4 to 7 and the features at 8 to
    // 55. Copying into a local object avoids reading the struct through a pointer that may not be
    // aligned for it.
    memcpy(&features, static_cast<const uint8_t*>(msg->data) + 2 * sizeof(uint32_t), sizeof(features));
    return AnswerWord(msg, MediaAttachContent2Layout(ReadU32(msg, 0), features));
}

uint32_t MediaSrvLayoutHideViewHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_HIDE_VIEW, kHideViewLen, true)) {
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    bool hidden = static_cast<const uint8_t*>(msg->data)[sizeof(uint32_t)] != 0;
    return AnswerWord(msg, MediaHideView(ReadU32(msg, 0), hidden));
}

uint32_t MediaSrvLayoutReturnApplicationViewHandler(TagMsgBlock* msg)
{
    std::string text;
    MediaJson request;
    if (!TextPayload(msg, MEDIA_MSG_RETURN_APPLICATION_VIEW, "msg json data error!", text)) {
        if (msg != nullptr) {
            (void)AnswerResult(msg, -1);
        }
        return MEDIA_SRV_FAIL;
    }
    if (GetJsonValue(text, request) != 0) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        (void)AnswerResult(msg, -1);
        return MEDIA_SRV_FAIL;
    }
    // Reading through a const reference selects the const operator[], so these lookups do not go
    // through the mutable form that building an answer uses and leave the parsed request as it is.
    const MediaJson& app = static_cast<const MediaJson&>(request)["applicationInf"];
    uint32_t ret = MediaReturnApplicationView(app["packageName"].AsString(), app["className"].AsString(),
                                              app["taskId"].AsInt());
    return AnswerResult(msg, static_cast<int>(ret));
}

uint32_t MediaSrvLayoutReturnHomeViewHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_RETURN_HOME_VIEW)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        if (msg != nullptr) {
            (void)AnswerResult(msg, -1);
        }
        return MEDIA_SRV_FAIL;
    }
    return AnswerResult(msg, static_cast<int>(MediaReturnHomeView()));
}

uint32_t MediaSrvLayoutMaximizeViewHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_MAXIMIZE_VIEW, sizeof(uint32_t), true)) {
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    return AnswerWord(msg, MediaMaximizeView(ReadU32(msg, 0)));
}

uint32_t MediaSrvRequestLayoutHandler(TagMsgBlock* msg)
{
    std::string text;
    if (!TextPayload(msg, MEDIA_MSG_REQUEST_LAYOUT, "msg data error!", text)) {
        if (msg != nullptr) {
            (void)AnswerWord(msg, 0);
        }
        return MEDIA_SRV_FAIL;
    }
    // The result of the request is dropped and only the id is sent, so this starting value is what
    // the requester gets when no module is present. It matches the 0 sent for a bad payload.
    unsigned int layoutId = 0;
    (void)MediaRequestLayout(text, layoutId);
    return AnswerWord(msg, layoutId);
}

uint32_t MediaSrvCancelLayoutHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_CANCEL_LAYOUT, sizeof(uint32_t), false)) {
        if (msg != nullptr) {
            (void)MediaSrvAnswer(msg, nullptr, 0);
        }
        return MEDIA_SRV_FAIL;
    }
    // The empty reply is the same for a cancelled layout and for a refused message; it confirms
    // receipt and carries no outcome.
    MediaCancelLayout(ReadU32(msg, 0));
    return MediaSrvAnswer(msg, nullptr, 0);
}

uint32_t MediaSrvClearAttrHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_CLEAR_ATTR, kClearAttrLen, true)) {
        return MEDIA_SRV_FAIL;
    }
    MediaClearAttribute(ReadU32(msg, 0), ReadU32(msg, sizeof(uint32_t)));
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvReplaceStrmHandler(TagMsgBlock* msg)
{
    std::string text;
    if (!TextPayload(msg, MEDIA_MSG_REPLACE_STRM, "msg json data error", text)) {
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    MediaJson request;
    (void)GetJsonValue(text, request);
    // The parse result is not tested; the presence of both members decides whether the request
    // goes on. Either one missing is answered with MEDIA_SRV_FAIL.
    if (!request.IsMember("streamId") || !request.IsMember("replacedStrmId")) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg json data error");
        (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& view = request;
    MediaReplaceStream(view["streamId"].AsUInt(), view["replacedStrmId"].AsUInt());
    // MediaReplaceStream returns nothing, so this answer confirms a well-formed request and not
    // that the module replaced the stream.
    return AnswerWord(msg, MEDIA_SRV_OK);
}

uint32_t MediaSrvUpdateLayoutHandler(TagMsgBlock* msg)
{
    std::string text;
    if (!TextPayload(msg, MEDIA_MSG_UPDATE_LAYOUT, "msg json data error", text)) {
        return MEDIA_SRV_FAIL;
    }
    MediaJson request;
    (void)GetJsonValue(text, request);
    const MediaJson& view = request;
    // The nested layout object is turned back into text, because the module takes the layout as a
    // string. A request without layoutInf passes an empty string on instead of being refused.
    std::string layout = view.IsMember("layoutInf") ? view["layoutInf"].ToStyledString() : std::string();
    MediaUpdateLayout(view["viewId"].AsUInt(), layout, view["mode"].AsInt());
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvSwitchPipViewHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_SWITCH_PIP_VIEW, sizeof(uint32_t), false)) {
        return MEDIA_SRV_FAIL;
    }
    MediaSwitchPipView(ReadU32(msg, 0));
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvUpdateViewHandler(TagMsgBlock* msg)
{
    std::string text;
    if (!TextPayload(msg, MEDIA_MSG_UPDATE_VIEW, "msg json data error", text)) {
        return MEDIA_SRV_FAIL;
    }
    MediaJson request;
    (void)GetJsonValue(text, request);
    // The lookup of viewId and the conversion to text below are arguments of one call and may run
    // in either order. With the const lookup the text is the same in both cases.
    const MediaJson& view = request;
    // The whole request is passed on as text, so the module gets the view id both as a number and
    // inside the JSON.
    MediaUpdateView(view["viewId"].AsUInt(), request.ToStyledString());
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvCanSwitchScreenHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    // The answer is a single byte, not a word, and starts as 0, so a message that fails the check
    // is answered as "cannot switch". The return value then still tells the dispatcher about the
    // failure.
    uint8_t answer = 0;
    bool valid = MediaSrvCheckMsgData(msg, MEDIA_MSG_CAN_SWITCH);
    if (!valid) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
    } else {
        answer = MediaCanSwitchScreen() ? 1 : 0;
    }
    uint32_t ret = MediaSrvAnswer(msg, &answer, sizeof(answer));
    return valid ? ret : MEDIA_SRV_FAIL;
}

uint32_t MediaSrvSwitchScreenHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_SWITCH)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg check failed!");
        return MEDIA_SRV_FAIL;
    }
    MediaSwitchScreen();
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvCloneHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_CLONE, sizeof(uint8_t), false)) {
        return MEDIA_SRV_FAIL;
    }
    MediaClonePrimaryScreen(static_cast<const uint8_t*>(msg->data)[0] != 0);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvSetLayoutPolicyHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_SET_LAYOUT_POLICY, sizeof(uint32_t), false)) {
        return MEDIA_SRV_FAIL;
    }
    MediaSetLayoutPolicy(static_cast<NuvzOrizaLayoutPolicy>(ReadU32(msg, 0)));
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvOpenApplicationHandler(TagMsgBlock* msg)
{
    std::string text;
    if (!TextPayload(msg, MEDIA_MSG_OPEN_APPLICATION, "msg json data error", text)) {
        return MEDIA_SRV_FAIL;
    }
    MediaJson request;
    if (GetJsonValue(text, request) != 0) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "GetJsonValue failed!");
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& app = request;
    // No reply is sent for this request. The result, including a refusal by the module, goes only
    // to the dispatcher, which logs anything other than MEDIA_SRV_OK.
    return MediaOpenApplication(app["packageName"].AsString(), app["className"].AsString());
}

uint32_t MediaSrvContentTimerTimeoutHandler(TagMsgBlock* msg)
{
    if (!FixedPayload(msg, MEDIA_MSG_LAYOUT_TIMER_TIME_OUT, kTimerLen, false)) {
        return MEDIA_SRV_FAIL;
    }
    // Four words at offsets 0, 4, 8 and 12 fill the 16 bytes of kTimerLen. The last is signed: the
    // bytes of 0xFFFFFFFF arrive as -1.
    MediaContentTimerTimeout(ReadU32(msg, 0), ReadU32(msg, 4), ReadU32(msg, 8), static_cast<int>(ReadU32(msg, 12)));
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvCallStartHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_NOTIFY_CALL_START)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg data check call start failed!");
        return MEDIA_SRV_FAIL;
    }
    // The comparison is bounded by the size of the name field, so it does not run beyond it if the
    // sender's name fills it without a terminator.
    bool login = strncmp(msg->sendProcName, kCallerLogin, OS_MSG_NAME_LEN) == 0;
    // A call started by kCallerLogin becomes state 2, a third-party conference in the log; one
    // started by any other sender becomes state 1.
    MediaSetCallStatus(login ? 2u : 1u);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvCallEndHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_NOTIFY_CALL_END)) {
        LAYOUT_MSG_LOG(LEVEL_ERROR, "msg data check call end failed!");
        return MEDIA_SRV_FAIL;
    }
    // State 0 also makes MediaSetCallStatus free the streams of kConfApp, whichever process sent
    // the message.
    MediaSetCallStatus(0);
    return MEDIA_SRV_OK;
}

/* ---- history printers ---- */

std::string MediaCmdLayoutHideViewParams(const TagMsgBlock* msg)
{
    if (!HasPayload(msg, kHideViewLen)) {
        return "data is null";
    }
    bool hidden = static_cast<const uint8_t*>(msg->data)[sizeof(uint32_t)] != 0;
    return ShortPrint("viewId:%#x, hiddenStatus:%s", ReadU32(msg, 0), hidden ? "true" : "false");
}

std::string MediaCmdLayoutSetViewAttributeParams(const TagMsgBlock* msg)
{
    if (!HasPayload(msg, kViewAttributeLen)) {
        return "data is null";
    }
    const uint32_t base = 2 * sizeof(uint32_t);
    char text[kViewAttributePrinterLen];
    // With base at 8, the view type is read at 8, the scale mode at 12, the two offsets at 16 and
    // 20, the select flag as one byte at 48 and the screen id at 52 to 55, which ends exactly at
    // the 56 bytes checked above. The scale mode is printed before the view type although it
    // follows it in the payload, so the arguments must keep the order of the format.
    int n = snprintf(text, sizeof(text),
                     "StreamId:%#x\nscale mode:%d\nviewType:%d\nhorizontalOff:%d\nverticalOff:%d\nisSelectScreen:%d\n"
                     "screenId:%#x",
                     ReadU32(msg, 0), static_cast<int>(ReadU32(msg, base + 4)), static_cast<int>(ReadU32(msg, base)),
                     static_cast<int>(ReadU32(msg, base + 8)), static_cast<int>(ReadU32(msg, base + 12)),
                     static_cast<int>(static_cast<const uint8_t*>(msg->data)[base + 40]), ReadU32(msg, base + 44));
    if (n < 0 || static_cast<uint32_t>(n) >= sizeof(text)) {
        return "sprintf_s failed!";
    }
    return text;
}

std::string MediaCmdLayoutMaximizeViewParams(const TagMsgBlock* msg)
{
    return HasPayload(msg, sizeof(uint32_t)) ? ShortPrint("viewId:%#x", ReadU32(msg, 0)) : "data is null";
}

std::string MediaCmdCancelLayoutParams(const TagMsgBlock* msg)
{
    return HasPayload(msg, sizeof(uint32_t)) ? ShortPrint("viewId:%#x", ReadU32(msg, 0)) : "data is null";
}

std::string MediaCmdClearAttrParams(const TagMsgBlock* msg)
{
    if (!HasPayload(msg, kClearAttrLen)) {
        return "data is null";
    }
    return ShortPrint("streamId:%#x, viewType:%#x", ReadU32(msg, 0), ReadU32(msg, sizeof(uint32_t)));
}
