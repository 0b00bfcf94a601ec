/*
 * Device control commands: DEVICE_CONTROL carries a device (or stream) id
 * and a JSON text whose "cmd" names one of the commands of g_deviceCmdTable;
 * the command function finds its device manager and calls it through its
 * interface. DEVICE_CTRL_TYPE addresses a device type with a plain text.
 * Also the folders that request paths must stay inside, shared with the
 * callback and parameter files.
 *
 * Everything runs on the server task.
 */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "media.h"
#include "media_config.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_parameters.h"
#include "media_server_internal.h"
#include "media_stream.h"
#include "media_utils.h"
#include "om_cust_util.h"

// Runs device commands that arrive as JSON text. MediaSrvDevCtrlHandler checks the payload, splits
// it into id and text, and hands both to MediaStreamDeviceControl, which picks the table row by
// "cmd". The chosen command gets the same whole text and parses it again for its own parameters,
// then looks up its manager, so nothing is carried over between commands. MEDIA_SRV_FAIL from a
// command becomes NUVI_MEDIA_ERR_PARAM before the answer is sent. A second, smaller path addresses
// a device type and takes a plain word instead of JSON.
static const char kSrvSource[] = "media_server_impl_device";

namespace {

const char kMsgSource[] = "media_server_msg_device";

// Expands to a local named note, so a function can use it once per scope; __func__ gives the name
// of the command that uses it.
#define MEDIA_CMD_NOTE() InvokeNote note(kSrvSource, __func__, __LINE__)
/* Handler lines carry the handlers' own source name. */
#define MEDIA_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)

const uint32_t kCtrlHeadLen = 8;          /* u32 id, u32 text length */
// Size of the stack buffer in MediaCmdDeviceControlParams; longer output is cut to fit.
const uint32_t kCmdParamsBufLen = 6144;
// Both bounds are inclusive, so 0, 1, 2 and 3 are accepted.
const int kCompoundCycleMin = 0;
const int kCompoundCycleMax = 3;
const int kCameraCtrl = 0x1850000;
// Stream ids, unlike kCameraCtrl above, which goes to ZOriza::GetMedia. They are unsigned here and
// cast to int for the ZOrizaStream lookups.
const unsigned kMouseDecStream = 0x40d0000u;
const unsigned kAudioEncStream = 0x4070000u;
const unsigned kLocalDisplayStream = 0x41a0000u;
// MediaCmdEnableDoviSr switches these microphone capabilities the opposite way to its own setting.
const AudioCapabilityType kDoviSrCaps[] = {static_cast<AudioCapabilityType>(1), static_cast<AudioCapabilityType>(10)};
// MediaCmdInitializeDevice reports these types in the order written here.
const int kInitializeTypes[] = {DEVICE_MUTEXC, DEVICE_USB_IN, DEVICE_VIDEO_SOURCE,
                                DEVICE_DISPLAY, DEVICE_MIC,   DEVICE_UVC_OUT};

// Null text and text that is not JSON fail alike, with one log line. The failure argument lets a
// caller keep its own wording. The json object may be used only after true.
bool Parse(const char* text, MediaJson& json, const char* failure = "GetJsonValue failed!")
{
    if (text == nullptr || GetJsonValue(text, json) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "%s", failure);
        return false;
    }
    return true;
}

/* The manager's interface, or null with the error line. */
template <class Wanted> Wanted* Manager(int type, const char* missing)
{
    Wanted* found = MediaInterface::InterfaceCast<Wanted>(ZOriza::GetMedia(type));
    if (found == nullptr) {
        // The text is passed as an argument of "%s" and not as the format, so a percent sign in it
        // does no harm.
        MEDIA_SRV_LOG(LEVEL_ERROR, "%s", missing);
    }
    return found;
}

// The wanted interface belongs to controller 0 of the display and not to the display object, which
// is why Manager cannot be used here. MediaLowPwrSleep casts the display object itself.
template <class Wanted> Wanted* DisplayControl()
{
    ZOriza* display = ZOriza::GetMedia(DEVICE_DISPLAY);
    if (display == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "DEVICE_DISPLAY is null");
        return nullptr;
    }
    Wanted* found = MediaInterface::InterfaceCast<Wanted>(display->GetControllerById(0));
    if (found == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "displayinterface is null");
    }
    return found;
}

/* A required boolean top-level key. */
bool ReadBool(const char* text, const char* key, bool& value)
{
    // The text is parsed on each call, so this suits commands that need a single key. On false the
    // value is left as the caller set it.
    MediaJson json;
    if (!Parse(text, json)) {
        return false;
    }
    if (!json.IsMember(key)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "%s is not in json", key);
        return false;
    }
    value = json[key].AsBool();
    return true;
}

} // namespace

/* ---- folders of request paths ---- */

bool MediaCheckAllowedPath(const std::string& path, std::string& resolvedPath)
{
    // MediaCmdPlayCompound passes one string as both arguments. The path may therefore already be
    // overwritten when this call returns, and must not be read afterwards, not even for a log
    // line.
    switch (MediaResolveAllowedPath(path, resolvedPath)) {
    case MEDIA_PATH_INSIDE:
        return true;
    case MEDIA_PATH_UNRESOLVED:
        MEDIA_SRV_LOG(LEVEL_ERROR, "path cannot be resolved");
        return false;
    // Only MEDIA_PATH_INSIDE is accepted. A result value added later would land here and be
    // refused.
    default:
        MEDIA_SRV_LOG(LEVEL_ERROR, "path is outside the media folders");
        return false;
    }
}

/* ---- helpers of the rows ---- */

uint32_t SelectMic(unsigned deviceId)
{
    // The manager's own error code goes only to the log; the caller gets MEDIA_SRV_FAIL. The other
    // select, activate and enable helpers below follow the same pattern.
    MicManagerInterface* mic = Manager<MicManagerInterface>(DEVICE_MIC, "Mic media is null!");
    if (mic == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = mic->SelectMic(deviceId);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "SelectMic failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t SelectSpeaker(unsigned deviceId)
{
    SpeakerManagerInterface* spk = Manager<SpeakerManagerInterface>(DEVICE_SPEAKER, "Speaker media is null!");
    if (spk == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = spk->SelectSpeaker(deviceId);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "SelectSpeaker failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

// Switches on and off alike. The success line reads the same for both directions, so it does not
// show the value of enable.
uint32_t ActivateAudioVirtualIn(unsigned deviceId, bool enable)
{
    MicManagerInterface* mic = Manager<MicManagerInterface>(DEVICE_MIC, "Mic media is null!");
    if (mic == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = mic->ActivateDevice(deviceId, enable);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "ActivateDevice failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "activate mic success, target device[%#x]", deviceId);
    return MEDIA_SRV_OK;
}

uint32_t ActivateAudioVirtualOut(unsigned deviceId, bool enable)
{
    SpeakerManagerInterface* spk = Manager<SpeakerManagerInterface>(DEVICE_SPEAKER, "Speaker media is null!");
    if (spk == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = spk->ActivateDevice(deviceId, enable);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "ActivateDevice failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "activate speaker success, target device[%#x]", deviceId);
    return MEDIA_SRV_OK;
}

// Differs from ActivateAudioVirtualIn in the manager call it makes, EnableDevice instead of
// ActivateDevice; the two are reached through separate commands.
uint32_t EnableAudioVirtualIn(unsigned deviceId, bool enable)
{
    MicManagerInterface* mic = Manager<MicManagerInterface>(DEVICE_MIC, "Mic media is null!");
    if (mic == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = mic->EnableDevice(deviceId, enable);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "EnableDevice failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "enable mic success, target device[%#x]", deviceId);
    return MEDIA_SRV_OK;
}

uint32_t EnableAudioVirtualOut(unsigned deviceId, bool enable)
{
    SpeakerManagerInterface* spk = Manager<SpeakerManagerInterface>(DEVICE_SPEAKER, "Speaker media is null!");
    if (spk == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = spk->EnableDevice(deviceId, enable);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "EnableDevice failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "enable speaker success, target device[%#x]", deviceId);
    return MEDIA_SRV_OK;
}

// Reached only through MediaCmdEnableDevice. MediaCmdActivateDevice has no branch for virtual
// camera outputs.
uint32_t EnableVideoVirtualOut(unsigned deviceId, bool enable)
{
    VirtualCameraOutManagerInterface* out =
        Manager<VirtualCameraOutManagerInterface>(DEVICE_VIRTUAL_CAMERA_OUT, "get interface failed");
    if (out == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = out->EnableDevice(deviceId, enable);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "EnableDevice failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "enable virtual out success, target device[%#x]", deviceId);
    return MEDIA_SRV_OK;
}

// Fails only when the display offers no layout interface; once LowPwrSleep has been called the
// result is MEDIA_SRV_OK.
uint32_t MediaLowPwrSleep()
{
    MEDIA_SRV_LOG(LEVEL_INFO, "low power sleep.");
    LayoutInterface* layout = MediaInterface::InterfaceCast<LayoutInterface>(ZOriza::GetMedia(DEVICE_DISPLAY));
    if (layout == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get layout interface error!");
        return MEDIA_SRV_FAIL;
    }
    layout->LowPwrSleep();
    return MEDIA_SRV_OK;
}

namespace {

// Lets MediaCmdShowMouse decide whether the mouse decoder stream is needed again. One local
// display stream that is both fed by wireless input and running is enough. A running stream with
// another source does not count, nor does a wireless one that is not running.
bool IsWirelessDisplayStreamRunning()
{
    for (ZOrizaStream* stream : ZOrizaStream::GetStream(static_cast<int>(kLocalDisplayStream))) {
        // A null stream or one without a source is passed over, and the search goes on with the
        // next.
        ZOrizaControl* source = stream != nullptr ? stream->SourceControl() : nullptr;
        if (source != nullptr && static_cast<unsigned>(source->MediaType()) == DEVICE_WIRLESS_IN &&
            stream->RunStatus() == ZOrizaStream::RUNNING) {
            return true;
        }
    }
    return false;
}

// The number and the cycle are required, the path is not. The outputs may already be changed when
// the range check fails, so the caller must drop them on false.
bool GetPlayCompoundInfo(const char* text, int& file, int& cycle, std::string& path)
{
    MediaJson json;
    if (!Parse(text, json)) {
        return false;
    }
    if (!json.IsMember("params")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "params not in json");
        return false;
    }
    const MediaJson& params = json["params"];
    if (!params.IsMember("playFileName")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "playFileName not in json");
        return false;
    }
    if (!params.IsMember("cycle")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "cycle not in json");
        return false;
    }
    file = params["playFileName"].AsInt();
    cycle = params["cycle"].AsInt();
    // MediaCmdPlayCompound casts this number to SpeakerOpt::CycleType without looking at it again,
    // so the range has to be held here: 3 passes, 4 and -1 are refused.
    if (cycle < kCompoundCycleMin || cycle > kCompoundCycleMax) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "cycle type value [%d] is out of valid type range [%d - %d]", cycle,
                      kCompoundCycleMin, kCompoundCycleMax);
        return false;
    }
    // An empty path means that the request named no file, and MediaCmdPlayCompound then skips the
    // folder check.
    path = params.IsMember("path") ? params["path"].AsString() : std::string();
    return true;
}

// Turns the dial request into the arguments of SendDtmf. With pt 101, type "dial_2833" and numbers
// "12#", the result is pt 101, dialType 1 and the three characters '1', '2', '#'.
bool GetTwoStageDialInfo(const char* text, unsigned& pt, unsigned& dialType, std::vector<char>& digits)
{
    MediaJson json;
    if (!Parse(text, json)) {
        return false;
    }
    if (!json.IsMember("params")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "params not in json");
        return false;
    }
    const MediaJson& params = json["params"];
    const char* const keys[] = {"pt", "type", "numbers"};
    // All three keys are tested before the first is read, so a request with a missing key changes
    // none of the outputs.
    for (const char* key : keys) {
        if (!params.IsMember(key)) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "%s not in json", key);
            return false;
        }
    }
    pt = params["pt"].AsUInt();
    std::string type = params["type"].AsString();
    // Since 0 is itself a valid type, an unknown word must be refused and cannot fall back to 0.
    if (type == "dial_2833") {
        dialType = 1;
    } else if (type == "dial_dtmf") {
        dialType = 0;
    } else {
        MEDIA_SRV_LOG(LEVEL_ERROR, "no correct type value.");
        return false;
    }
    std::string numbers = params["numbers"].AsString();
    // The vector holds the characters without a closing NUL; its size is the number of characters
    // to send.
    digits.assign(numbers.begin(), numbers.end());
    return true;
}

} // namespace

/* ---- the command functions ---- */

uint32_t MediaCmdWallpaperSetParam(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    // Passes its own failure text, which differs from the default by the missing exclamation mark.
    if (!Parse(text, json, "GetJsonValue failed")) {
        return MEDIA_SRV_FAIL;
    }
    ZOriza* media = ZOriza::GetMedia(DEVICE_WALLPAPER);
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get wallpaper failed!");
        return MEDIA_SRV_FAIL;
    }
    WallpaperInterface* wallpaper = MediaInterface::InterfaceCast<WallpaperInterface>(media);
    if (wallpaper == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "wallpaper is null!");
        return MEDIA_SRV_FAIL;
    }
    // Either name may be left out. It then becomes an empty string, and SetWallpaperInfo is still
    // called with both.
    std::string left = json.IsMember("leftFileName") ? json["leftFileName"].AsString() : std::string();
    std::string right = json.IsMember("rightFileName") ? json["rightFileName"].AsString() : std::string();
    if (wallpaper->SetWallpaperInfo(left, right) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "SetWallpaperInfo failed");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

// The request is parsed and its path checked before the speaker is looked up, so a refused path
// never reaches the speaker.
uint32_t MediaCmdPlayCompound(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    int file = 0;
    int cycle = 0;
    std::string path;
    if (!GetPlayCompoundInfo(text, file, cycle, path)) {
        return MEDIA_SRV_FAIL;
    }
    /* A path names a file the speaker opens: only inside the media folders. */
    if (!path.empty() && !MediaCheckAllowedPath(path, path)) {
        return MEDIA_SRV_FAIL;
    }
    SpeakerManagerInterface* spk = Manager<SpeakerManagerInterface>(DEVICE_SPEAKER, "Speaker media is null!");
    if (spk == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    // By now the path is either empty or the resolved form that MediaCheckAllowedPath wrote back,
    // not the text the client sent.
    if (spk->PlayCompound(file, static_cast<SpeakerOpt::CycleType>(cycle), path) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "play compound failed!");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

// Needs neither id nor parameters, so both arguments are ignored; the "cmd" that led here is the
// whole request.
uint32_t MediaCmdStopCompound(unsigned, const char*)
{
    MEDIA_CMD_NOTE();
    SpeakerManagerInterface* spk = Manager<SpeakerManagerInterface>(DEVICE_SPEAKER, "Speaker media is null!");
    if (spk == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    if (spk->StopCompound() != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "stop compound failed!");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

// Id 0 stands for DEVICE_CAMERA itself. The device type found here only serves the log lines; the
// interface comes from kCameraCtrl whatever the id is.
uint32_t MediaCmdCameraCtrl(unsigned id, const char* text)
{
    MEDIA_CMD_NOTE();
    unsigned deviceId = id == 0 ? static_cast<unsigned>(DEVICE_CAMERA) : id;
    unsigned devType = MediaGetDeviceTypeById(deviceId);
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaCmdCameraCtrl enter, devType[%#x] deviceId %#x", devType, deviceId);
    CameraCtrlInterface* camera = MediaInterface::InterfaceCast<CameraCtrlInterface>(ZOriza::GetMedia(kCameraCtrl));
    if (camera == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "interface is null, devType [%#x]!", devType);
        return MEDIA_SRV_FAIL;
    }
    // The parameter object is owned here, filled from the JSON text, lent to UpdateCameraParam by
    // reference and freed on return.
    std::unique_ptr<Parameters> parameters = camera->NewParameters();
    // The order matters: both null tests have to come before InitMembers, which uses the object
    // and the text.
    if (parameters == nullptr || text == nullptr || parameters->InitMembers(text) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "init camera parameters failed!");
        return MEDIA_SRV_FAIL;
    }
    // The result goes back as it is, so the client can see a code of the camera control other than
    // a parameter error.
    return camera->UpdateCameraParam(deviceId, *parameters);
}

uint32_t MediaCmdVideoSoruceCtrl(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    // The state lies under "params" here, while MediaCmdEnableHalfScreen reads a "state" at the
    // top level of the text.
    if (!json["params"].IsMember("state")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "state is not in json");
        return MEDIA_SRV_FAIL;
    }
    int state = json["params"]["state"].AsInt();
    if (state > 1) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "state[%d] is out of range", state);
        return MEDIA_SRV_FAIL;
    }
    VideoSouceManagerInterface* source =
        Manager<VideoSouceManagerInterface>(DEVICE_VIDEO_SOURCE, "get interface failed");
    if (source == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = source->OnLogicLinkStateChange(state);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "OnLogicLinkStateChange failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

// The local mouse and the mouse decoder stream take turns. Showing the mouse stops the stream and
// then starts the local mouse. Hiding it stops the local mouse first and starts the stream again
// only while a wireless display is running.
uint32_t MediaCmdShowMouse(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MEDIA_SRV_LOG(LEVEL_INFO, "MediaCmdShowMouse in.");
    MouseCodecManagerInterface* mouse =
        Manager<MouseCodecManagerInterface>(MEDIA_MOUSE_DECODER, "get codec interface failed");
    if (mouse == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("show")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "params not in json");
        return MEDIA_SRV_FAIL;
    }
    // May be null, for instance when no such stream exists; then only the local mouse is switched.
    ZOrizaStream* stream = ZOrizaStream::QueryStream(static_cast<int>(kMouseDecStream));
    if (json["show"].AsBool()) {
        if (stream != nullptr) {
            MEDIA_SRV_LOG(LEVEL_INFO, "stop mouse dec stream");
            (void)stream->Stop();
        }
        // The stream is stopped before this call, so that the two do not run side by side.
        return mouse->StartLocalMouse();
    }
    unsigned ret = mouse->StopLocalMouse();
    // The stream is started whatever StopLocalMouse returned, but the result of that call is what
    // the client gets.
    if (stream != nullptr && IsWirelessDisplayStreamRunning()) {
        MEDIA_SRV_LOG(LEVEL_INFO, "start mouse dec stream");
        (void)stream->Start();
    }
    return ret;
}

// The id is used as sent; there is no fallback from 0 to the camera as in MediaCmdCameraCtrl.
// MEDIA_SRV_OK says that the request was passed on, since the result of SetCameraMirror is
// dropped.
uint32_t MediaCmdCameraMirror(unsigned id, const char* text)
{
    MEDIA_CMD_NOTE();
    bool mirror = false;
    if (!ReadBool(text, "isMirror", mirror)) {
        return MEDIA_SRV_FAIL;
    }
    CameraCtrlInterface* camera = Manager<CameraCtrlInterface>(kCameraCtrl, "camera media is null!");
    if (camera == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    (void)camera->SetCameraMirror(MediaGetDeviceTypeById(id), id, mirror);
    return MEDIA_SRV_OK;
}

// The way to the codec goes from the audio encoder stream to its encoder controller and from there
// to the codec interface. Dialling fails with its own log line if one of the three is missing, so
// it needs an existing audio encoder stream.
uint32_t MediaCmdTwoStageDial(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    unsigned pt = 0;
    unsigned dialType = 0;
    std::vector<char> digits;
    if (!GetTwoStageDialInfo(text, pt, dialType, digits)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetTwoStageDialInfo failed !");
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "pt : %u, type : %u", pt, dialType);
    ZOrizaStream* stream = ZOrizaStream::QueryStream(static_cast<int>(kAudioEncStream));
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Query stream error");
        return MEDIA_SRV_FAIL;
    }
    ZOrizaControl* control = stream->GetController(MEDIA_AUDIO_ENCODER);
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get audio encoder control failed!");
        return MEDIA_SRV_FAIL;
    }
    AudioCodecInterface* codec = MediaInterface::InterfaceCast<AudioCodecInterface>(control);
    if (codec == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "not found MEDIA_AUDIO_ENC instances");
        return MEDIA_SRV_FAIL;
    }
    if (codec->SendDtmf(digits, pt, dialType) != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "MediaCmdTwoStageDial failed!");
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

// Passes no id to the manager, unlike MediaCmdSetMicMute, which names the microphone. The
// manager's code is returned unchanged.
uint32_t MediaCmdSetSpeakerMute(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    bool mute = false;
    if (!ReadBool(text, "isMute", mute)) {
        return MEDIA_SRV_FAIL;
    }
    SpeakerManagerInterface* spk = Manager<SpeakerManagerInterface>(DEVICE_SPEAKER, "Speaker media is null!");
    if (spk == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    return spk->SetSpeakerMute(mute, static_cast<SpeakerOpt::MuteType>(0));
}

uint32_t MediaCmdSetMicMute(unsigned id, const char* text)
{
    MEDIA_CMD_NOTE();
    bool mute = false;
    if (!ReadBool(text, "isMute", mute)) {
        return MEDIA_SRV_FAIL;
    }
    MicManagerInterface* mic = Manager<MicManagerInterface>(DEVICE_MIC, "Mic media is null!");
    if (mic == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    return mic->SetMicMute(id, mute);
}

// The device is named by "deviceId" in the text, and the id of the message is ignored. All three
// keys must be at the top level.
uint32_t MediaCmdEnableDovi(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    const char* const keys[] = {"ctrlParam", "deviceId", "type"};
    for (const char* key : keys) {
        if (!json.IsMember(key)) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "%s is not in json", key);
            return MEDIA_SRV_FAIL;
        }
    }
    UvcOutInterface* uvc = Manager<UvcOutInterface>(DEVICE_UVC_OUT, "get interface err");
    if (uvc == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    return uvc->EnableDovi(json["deviceId"].AsUInt(), json["ctrlParam"].AsInt(), json["type"].AsUInt());
}

// Works on the id alone. The text still has to be valid JSON, because the dispatcher found "cmd"
// in it.
uint32_t MediaCmdVideoSourceUpdate(unsigned id, const char*)
{
    MEDIA_CMD_NOTE();
    VideoSouceManagerInterface* source =
        Manager<VideoSouceManagerInterface>(DEVICE_VIDEO_SOURCE, "get interface failed");
    if (source == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    unsigned ret = source->VideoSourceUpdate(id);
    if (ret != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "VideoSourceUpdate failed, ret:%d", static_cast<int>(ret));
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "update videosource success, target device[%#x]", id);
    return MEDIA_SRV_OK;
}

// Touches no device manager: the switch is only stored, as the text "1" or "0", in the media
// configuration.
uint32_t MediaCmdEnableDirector(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    bool enable = false;
    if (!ReadBool(text, "enable", enable)) {
        return MEDIA_SRV_FAIL;
    }
    (void)MediaConfigSetValue("Ai.DirectorEnableInExclusiveFunction", enable ? "1" : "0");
    return MEDIA_SRV_OK;
}

// The one command for which MediaDeviceIsRecordDeviceControl answers false. If its name in the
// table changes, the name compared there has to change too.
uint32_t MediaCmdUpdatePresentationSource(unsigned id, const char*)
{
    MEDIA_CMD_NOTE();
    PresentationSouceManagerInterface* presentation =
        Manager<PresentationSouceManagerInterface>(DEVICE_PRESENTATION_SOURCE, "get interface failed");
    if (presentation == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    (void)presentation->PresentationSourceUpdate(id);
    return MEDIA_SRV_OK;
}

// Reads no parameter. The text must parse, but its contents make no difference to what is
// reported.
uint32_t MediaCmdInitializeDevice(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    MEDIA_SRV_LOG(LEVEL_INFO, "initialize device.");
    for (int type : kInitializeTypes) {
        NotifyDeviceInitialized(type);
    }
    return MEDIA_SRV_OK;
}

// The type derived from the id chooses the helper, and the id itself is handed on. An id whose
// type is DEVICE_MIC goes to EnableAudioVirtualIn, for example, and a type without a case is
// refused.
uint32_t MediaCmdEnableDevice(unsigned id, const char* text)
{
    MEDIA_CMD_NOTE();
    bool enable = false;
    if (!ReadBool(text, "enable", enable)) {
        return MEDIA_SRV_FAIL;
    }
    unsigned type = MediaGetDeviceTypeById(id);
    switch (type) {
        case DEVICE_SPEAKER:
            return EnableAudioVirtualOut(id, enable);
        case DEVICE_MIC:
            return EnableAudioVirtualIn(id, enable);
        case DEVICE_VIRTUAL_CAMERA_OUT:
            return EnableVideoVirtualOut(id, enable);
        default:
            MEDIA_SRV_LOG(LEVEL_ERROR, "invalid type %#x of id %#x", type, id);
            return MEDIA_SRV_FAIL;
    }
}

// Accepts speakers and microphones only; an id of type DEVICE_VIRTUAL_CAMERA_OUT, which
// MediaCmdEnableDevice takes, is refused here.
uint32_t MediaCmdActivateDevice(unsigned id, const char* text)
{
    MEDIA_CMD_NOTE();
    bool enable = false;
    if (!ReadBool(text, "enable", enable)) {
        return MEDIA_SRV_FAIL;
    }
    unsigned type = MediaGetDeviceTypeById(id);
    if (type == DEVICE_SPEAKER) {
        return ActivateAudioVirtualOut(id, enable);
    }
    if (type == DEVICE_MIC) {
        return ActivateAudioVirtualIn(id, enable);
    }
    MEDIA_SRV_LOG(LEVEL_ERROR, "invalid type %#x", type);
    return MEDIA_SRV_FAIL;
}

uint32_t MediaCmdEnableHalfScreen(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("state")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "state is not in json");
        return MEDIA_SRV_FAIL;
    }
    DisplayInterface* display = DisplayControl<DisplayInterface>();
    if (display == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    // Only 1 turns the half screen on. Both 0 and 2 turn it off, with no range error.
    display->EnableHalfScreen(json["state"].AsInt() == 1);
    return MEDIA_SRV_OK;
}

// The type comes from the id of the message and decides which manager is used. For an existing
// device that is neither microphone nor speaker, nothing is set and the answer is still
// MEDIA_SRV_OK.
uint32_t MediaCmdSetVolume(unsigned id, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    const MediaJson& params = json["params"];
    if (!params.IsMember("volume")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "volume is not in json");
        return MEDIA_SRV_FAIL;
    }
    int volume = params["volume"].AsInt();
    unsigned type = MediaGetDevTypeById(id);
    ZOriza* media = ZOriza::GetMedia(static_cast<int>(type));
    if (media == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    // Only the speaker branch uses this. A "deviceId" in the text picks the speaker whose volume
    // changes, while the message id still decides the type; without the key the message id serves
    // for both.
    unsigned target = params.IsMember("deviceId") ? params["deviceId"].AsUInt() : id;
    if (type == DEVICE_MIC) {
        MicManagerInterface* mic = MediaInterface::InterfaceCast<MicManagerInterface>(media);
        if (mic == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "mic interface is null!");
            return MEDIA_SRV_FAIL;
        }
        (void)mic->SetVolume(static_cast<unsigned>(volume));
    } else if (type == DEVICE_SPEAKER) {
        SpeakerManagerInterface* spk = MediaInterface::InterfaceCast<SpeakerManagerInterface>(media);
        if (spk == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "spk interface is null!");
            return MEDIA_SRV_FAIL;
        }
        (void)spk->SetVolume(static_cast<unsigned>(volume), target);
    }
    return MEDIA_SRV_OK;
}

// The settings lie under "param", without the final s that the other commands use, so a text with
// "params" is refused.
uint32_t MediaCmdEnableDoviSr(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json.IsMember("param")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No param!");
        return MEDIA_SRV_FAIL;
    }
    if (!json["param"].IsMember("isEnable")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No isEnable!");
        return MEDIA_SRV_FAIL;
    }
    bool enable = json["param"]["isEnable"].AsBool();
    MicManagerInterface* mic = Manager<MicManagerInterface>(DEVICE_MIC, "No mic in!");
    if (mic == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    // The microphone capabilities run against the switch: with isEnable true both are turned off,
    // with false both are turned on again. This happens before the display is told.
    for (AudioCapabilityType cap : kDoviSrCaps) {
        (void)mic->EnableAudioCap(cap, !enable);
    }
    DisplayInterface* display = DisplayControl<DisplayInterface>();
    if (display == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    display->EnableDoviSr(enable);
    return MEDIA_SRV_OK;
}

// The code is read as a string under "params". No log line here prints it.
uint32_t MediaCmdSetProjectionCode(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MEDIA_SRV_LOG(LEVEL_INFO, "set projection code.");
    ZOriza* media = ZOriza::GetMedia(DEVICE_MIC);
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Mic media is null!");
        return MEDIA_SRV_FAIL;
    }
    MicManagerInterface* mic = MediaInterface::InterfaceCast<MicManagerInterface>(media);
    if (mic == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Mic interface is null!");
        return MEDIA_SRV_FAIL;
    }
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    if (!json["params"].IsMember("projectionCode")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "no projectionCode!");
        return MEDIA_SRV_FAIL;
    }
    (void)mic->SetProjectionCode(json["params"]["projectionCode"].AsString());
    return MEDIA_SRV_OK;
}

// Works on the id alone and has no counterpart for deselecting; the text is not read.
uint32_t MediaCmdSelectDevice(unsigned id, const char*)
{
    MEDIA_CMD_NOTE();
    unsigned type = MediaGetDeviceTypeById(id);
    if (type == DEVICE_SPEAKER) {
        return SelectSpeaker(id);
    }
    if (type == DEVICE_MIC) {
        return SelectMic(id);
    }
    MEDIA_SRV_LOG(LEVEL_ERROR, "invalid type %#x", type);
    return MEDIA_SRV_FAIL;
}

uint32_t MediaCmdNotifyWindowDestroy(unsigned, const char* text)
{
    MEDIA_CMD_NOTE();
    MediaJson json;
    if (!Parse(text, json)) {
        return MEDIA_SRV_FAIL;
    }
    // The window is named at the top level of the text; the message id is not used.
    if (!json.IsMember("windowId")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "windowId is not in json");
        return MEDIA_SRV_FAIL;
    }
    ScreenManagerInterface* screen = Manager<ScreenManagerInterface>(DEVICE_SCREEN, "get interface failed");
    if (screen == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    // The id is read as an unsigned 64-bit number and handed over as unsigned long, the type the
    // screen manager's call is given.
    screen->NotifyWindowDestroy(static_cast<unsigned long>(json["windowId"].AsUInt64()));
    return MEDIA_SRV_OK;
}

namespace {

// The id is the one from the message, and the text is the complete JSON, not just its "params". A
// function may return MEDIA_SRV_FAIL or a manager's own code; only the first is translated by
// MediaStreamDeviceControl.
typedef uint32_t (*MediaDeviceCmdFunc)(unsigned id, const char* text);
// The name is compared exactly, upper and lower case included.
struct MediaDeviceCmd {
    const char* name;
    MediaDeviceCmdFunc func;
};

// The names are what clients send in "cmd", so their spelling is part of the interface and has to
// stay as it is, "wallpapeprLoadfiled" and the capital in "InitializeDevice" included. The search
// runs from the top and the first match wins.
const MediaDeviceCmd g_deviceCmdTable[] = {
    {"wallpapeprLoadfiled", MediaCmdWallpaperSetParam},
    {"speakerPlayCompound", MediaCmdPlayCompound},
    {"speakerStopCompound", MediaCmdStopCompound},
    {"cameraCtrl", MediaCmdCameraCtrl},
    {"videoSourceCtrl", MediaCmdVideoSoruceCtrl},
    {"showMouse", MediaCmdShowMouse},
    {"cameraMirror", MediaCmdCameraMirror},
    {"twoStageDial", MediaCmdTwoStageDial},
    {"setSpeakerMute", MediaCmdSetSpeakerMute},
    {"setMicMute", MediaCmdSetMicMute},
    {"doviCtrl", MediaCmdEnableDovi},
    {"videoSourceUpdate", MediaCmdVideoSourceUpdate},
    {"enableDirector", MediaCmdEnableDirector},
    {"updatePresentationSource", MediaCmdUpdatePresentationSource},
    {"InitializeDevice", MediaCmdInitializeDevice},
    {"enableDevice", MediaCmdEnableDevice},
    {"activateDevice", MediaCmdActivateDevice},
    {"enableHalfScreen", MediaCmdEnableHalfScreen},
    {"setVolume", MediaCmdSetVolume},
    {"enableDoviSr", MediaCmdEnableDoviSr},
    {"setProjectionCode", MediaCmdSetProjectionCode},
    {"selectDevice", MediaCmdSelectDevice},
    {"notifyWindowDestroyed", MediaCmdNotifyWindowDestroy},
};
// Adding or removing a row stops the build until the count is changed along with it.
static_assert(sizeof(g_deviceCmdTable) / sizeof(g_deviceCmdTable[0]) == 23, "23 device commands");

/* The text of a DEVICE_CONTROL or DEVICE_CTRL_TYPE payload when its stated
 * length fits the bytes after the head and holds the NUL; else null. */
const char* CheckedText(const TagMsgBlock* msg)
{
    // Besides refusing short payloads, this test keeps the subtraction of kCtrlHeadLen further
    // down from wrapping below zero.
    if (msg->data == nullptr || msg->dataLen < kCtrlHeadLen) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "payload is nullptr or dataLen[%u] error", msg->dataLen);
        return nullptr;
    }
    const uint8_t* payload = static_cast<const uint8_t*>(msg->data);
    uint32_t stated = 0;
    // Bytes 0 to 3 hold the id or the type, bytes 4 to 7 the text length, and the text starts at
    // byte 8. The copy works for any alignment of the payload.
    memcpy(&stated, payload + 4, sizeof(stated));
    // With dataLen 20 there are 12 bytes for the text, so a stated length of 12 can pass and 13 is
    // refused.
    const char* text = reinterpret_cast<const char*>(payload + kCtrlHeadLen);
    /* A stated length beyond the payload is refused, never read past. */
    if (stated > msg->dataLen - kCtrlHeadLen || !MediaCheckValidString(text, stated)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "payload dataLen[%d] error", static_cast<int>(stated));
        return nullptr;
    }
    // Points into the payload, with no copy made, so it is valid only as long as msg->data.
    return text;
}

} // namespace

// The length argument is unnamed and unused; the text is read up to its NUL, so a caller must hand
// over a terminated string. Text that is not JSON gives NUVI_MEDIA_ERR_RESPONSE, while null text,
// a missing "cmd" and an unknown command give NUVI_MEDIA_ERR_PARAM.
uint32_t MediaStreamDeviceControl(unsigned int id, char const* text, int)
{
    if (text == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Check data failed!");
        return NUVI_MEDIA_ERR_PARAM;
    }
    MediaJson json;
    int32_t parsed = GetJsonValue(text, json);
    if (parsed != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed, ret:%d", parsed);
        return NUVI_MEDIA_ERR_RESPONSE;
    }
    if (!json.IsMember("cmd")) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "No cmd!");
        return NUVI_MEDIA_ERR_PARAM;
    }
    std::string cmd = json["cmd"].AsString();
    MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, __func__, kSrvSource, __LINE__, "cmd=%s", cmd.c_str());
    for (const MediaDeviceCmd& row : g_deviceCmdTable) {
        if (cmd == row.name) {
            uint32_t ret = row.func(id, text);
            // MEDIA_SRV_FAIL is the general failure of the commands and has to become an error the
            // client knows. Any other value passes unchanged, such as the code that SetMicMute
            // returned.
            return ret == MEDIA_SRV_FAIL ? NUVI_MEDIA_ERR_PARAM : ret;
        }
    }
    MEDIA_SRV_LOG(LEVEL_ERROR, "cmd %s is not supported", cmd.c_str());
    return NUVI_MEDIA_ERR_PARAM;
}

// Knows a single pair: DEVICE_DISPLAY with exactly "lowPwrSleep". For that pair the answer is
// MEDIA_SRV_OK whatever MediaLowPwrSleep returned; failures there show up only in the log.
uint32_t MediaDeviceControlByType(NuvzOrizaDeviceType type, char const* text)
{
    if (text == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Check data failed!");
        return MEDIA_SRV_FAIL;
    }
    if (type == DEVICE_DISPLAY && strcmp(text, "lowPwrSleep") == 0) {
        (void)MediaLowPwrSleep();
        return MEDIA_SRV_OK;
    }
    return MEDIA_SRV_FAIL;
}

// True is the default: null text, text that is not JSON and all commands but
// "updatePresentationSource" give it.
bool MediaDeviceIsRecordDeviceControl(char const* text)
{
    MediaJson json;
    // Null text is given the parse result -1, so that one test and one log line cover both cases.
    int32_t parsed = text == nullptr ? -1 : GetJsonValue(text, json);
    if (parsed != 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "GetJsonValue failed, ret:%d", parsed);
        return true;
    }
    return json["cmd"].AsString() != "updatePresentationSource";
}

// Does its own bounds checks and does not rely on CheckedText having seen the message before.
bool MediaCmdIsRecordDeviceControl(TagMsgBlock const& msg)
{
    if (msg.data == nullptr || msg.dataLen == 0) {
        return true;
    }
    /* Only a text that lies wholly inside the payload is read. */
    const uint8_t* payload = static_cast<const uint8_t*>(msg.data);
    // At least one byte must follow the head and a NUL must lie among the bytes after it. A
    // dataLen of 8 leaves no text and gives true. The length stated in the head plays no part
    // here.
    if (msg.dataLen <= kCtrlHeadLen ||
        memchr(payload + kCtrlHeadLen, '\0', msg.dataLen - kCtrlHeadLen) == nullptr) {
        return true;
    }
    return MediaDeviceIsRecordDeviceControl(reinterpret_cast<const char*>(payload + kCtrlHeadLen));
}

std::string MediaCmdDeviceControlParams(unsigned char* payload)
{
    if (payload == nullptr) {
        return "data is null";
    }
    uint32_t id = 0;
    memcpy(&id, payload, sizeof(id));
    char text[kCmdParamsBufLen];
    // snprintf keeps at most 6143 characters and the NUL. For longer output it returns the length
    // it would have needed, so only a negative result is a failure and cut text is still returned.
    int written = snprintf(text, sizeof(text), "DeviceId:%#x\n%s", id,
                           reinterpret_cast<const char*>(payload + kCtrlHeadLen));
    if (written < 0) {
        return "get device Type param failed!";
    }
    // The return type copies the characters into a std::string, so the stack buffer does not
    // outlive the call.
    return text;
}

// Each path with a message sends one result word. After a failed check the function also returns
// MEDIA_SRV_FAIL, while a command's own failure travels only in the word that is sent.
uint32_t MediaSrvDevCtrlHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICE_CONTROL)) {
        MEDIA_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        // The message check can have failed because of a null message, which cannot be answered.
        if (msg != nullptr) {
            (void)MediaSrvRespWord(msg, NUVI_MEDIA_ERR_PARAM);
        }
        return MEDIA_SRV_FAIL;
    }
    const char* text = CheckedText(msg);
    if (text == nullptr) {
        (void)MediaSrvRespWord(msg, NUVI_MEDIA_ERR_PARAM);
        return MEDIA_SRV_FAIL;
    }
    // CheckedText has already made sure of the 8 head bytes, so both words can be read without
    // another test.
    uint32_t id = 0;
    memcpy(&id, msg->data, sizeof(id));
    uint32_t length = 0;
    memcpy(&length, static_cast<const uint8_t*>(msg->data) + 4, sizeof(length));
    uint32_t result = MediaStreamDeviceControl(id, text, static_cast<int>(length));
    return MediaSrvRespWord(msg, result);
}

uint32_t MediaSrvDeviceControlByTypeHandler(TagMsgBlock* msg)
{
    const char* text = nullptr;
    // The order of the two tests matters: CheckedText reads through msg and runs only once the
    // message check has passed.
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DEVICE_CTRL_TYPE) || (text = CheckedText(msg)) == nullptr) {
        // The null test has to come first, as in MediaSrvDevCtrlHandler. The failure is sent only
        // for a synchronous request; for other kinds the return value alone carries it.
        if (msg != nullptr && msg->kind == OS_MSG_KIND_SYN_REQ) {
            const uint32_t failure[2] = {MEDIA_SRV_FAIL, 0};
            uint32_t ret = OsMsgSynSendResp(msg, failure, sizeof(failure));
            if (ret != OS_MSG_OK) {
                MEDIA_MSG_LOG(LEVEL_ERROR, "resp failed:%#x!", ret);
            }
        }
        return MEDIA_SRV_FAIL;
    }
    // The first word of the head is a device type here, not a device id as in DEVICE_CONTROL.
    uint32_t type = 0;
    memcpy(&type, msg->data, sizeof(type));
    return MediaDeviceControlByType(type, text);
}
