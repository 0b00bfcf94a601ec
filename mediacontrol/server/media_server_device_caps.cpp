/*
 * What the devices can do: the audio business capabilities of the
 * microphone and speaker managers, the DOVI and output-layout capabilities
 * of this installation, the video capabilities of the video client, and the
 * speaker output modes, listed and chosen through the speaker manager.
 *
 * Capability questions never fail towards the client: a missing manager
 * answers 0 (not supported). Everything runs on the server task.
 */
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "media.h"
#include "media_capability.h"
#include "media_init_module.h"
#include "media_module_interfaces.h"
#include "media_server_internal.h"
#include "media_utils.h"
#include "os_mem.h"
#include "secbnd.h"

// Answers capability questions and lists or sets the speaker modes. The handlers check a
// TagMsgBlock with MediaSrvCheckMsgData, take their words out of it, call the plain functions and
// send back what those return. The plain functions fetch the manager they need through
// ZOriza::GetMedia and InterfaceCast on each call, so no manager pointer is kept from one request
// to the next. The only data shared between calls is constant. A new audio capability needs its id
// below and a row in the table of MediaGetAudioBusinessCap.
static const char kSrvSource[] = "media_server_impl_device";
static const char kMsgSource[] = "media_server_msg_device";

// The level is pasted behind MediaLogger::, so callers write a bare LEVEL_ERROR. Lines logged this
// way carry kMsgSource, which tells a handler's failure from one in the function it called.
#define DEVICE_MSG_LOG(level, fmt, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, kMsgSource, __LINE__, fmt, ##__VA_ARGS__)
// Declares a local named note in the calling function, so it can stand only once in a scope.
// __func__ expands at the place of use and names the caller.
#define MEDIA_CAPS_NOTE() InvokeNote note(kSrvSource, __func__, __LINE__)

namespace {

// A business capability request must carry exactly this many payload bytes.
const uint32_t kWord = sizeof(uint32_t);
const uint32_t kSubmixAudioType = 9;
const size_t kModeNameLen = MEDIA_SPK_MODE_NAME_LEN;
// These ids are the keys of the table in MediaGetAudioBusinessCap, and all but kAudSubmix are also
// passed to the microphone manager unchanged. Client, table and manager therefore have to agree on
// the numbers.
const uint32_t kAudAcousticBaffle = 0;
const uint32_t kAudMuteDetection = 1;
const uint32_t kAudWaterMark = 2;
const uint32_t kAudSubmix = 3;
const uint32_t kAudAiDenoise = 6;
/* Where the client puts SET_SPEAKER_MODE's two words in the block. */
const size_t kSpeakerModeFirstAt = 92;
const size_t kSpeakerModeSecondAt = 96;

// MediaDeviceGetSpeakerModeParam fills a SpkModeNotifyInfo and copies its bytes over a list entry;
// a difference in size would spoil that copy.
static_assert(sizeof(NuvzOrizaSpeakerModeInfo) == sizeof(SpkModeNotifyInfo), "a mode entry is 536 bytes");
// MediaSrvSetSpeakerMode reads by byte offset and not by field name, so a change in the layout of
// TagMsgBlock has to stop the build here.
static_assert(offsetof(TagMsgBlock, option) == kSpeakerModeFirstAt, "first speaker word at 92");
static_assert(offsetof(TagMsgBlock, reserved) == kSpeakerModeSecondAt, "second speaker word at 96");

/* Output policy to its capability key. Never destroyed: the server task may still use it at exit. */
const std::map<uint32_t, const char*>& g_outputPolicyCaps = *new std::map<uint32_t, const char*>{
    {NUVZ_ORIZA_OUTPUT_POLICY_FIXED, "output_policy_fixed"},
    {NUVZ_ORIZA_OUTPUT_POLICY_LARGE_SMALL, "output_policy_large_small"},
    {NUVZ_ORIZA_OUTPUT_POLICY_CLONE, "output_policy_clone"},
    {NUVZ_ORIZA_OUTPUT_POLICY_SINGLE, "output_policy_single"},
    {NUVZ_ORIZA_OUTPUT_POLICY_AUX_PRIORITY, "output_policy_aux_priority"},
};

// Logs nothing itself, unlike SpeakerOrLog; each caller tests for null and writes its own line.
MicManagerInterface* Mic()
{
    return MediaInterface::InterfaceCast<MicManagerInterface>(ZOriza::GetMedia(DEVICE_MIC));
}

// Separate log lines tell a missing speaker module from a module without the wanted interface.
// Callers only need the null test.
SpeakerManagerInterface* SpeakerOrLog()
{
    ZOriza* media = ZOriza::GetMedia(DEVICE_SPEAKER);
    if (media == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get device speaker failed");
        return nullptr;
    }
    SpeakerManagerInterface* speaker = MediaInterface::InterfaceCast<SpeakerManagerInterface>(media);
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get speaker interface failed!");
    }
    return speaker;
}

/* The microphone's answer for one business capability; 0 without one. */
uint32_t MicCap(uint32_t cap)
{
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get mic error");
        return 0;
    }
    return mic->GetAudioBusinessCap(cap) ? 1 : 0;
}

// Answers 1 only when the microphone supports the function and the current video source is a
// camera. With supported=1 and a source of another type the answer is 0, and it is also 0 when
// there is no current source.
uint32_t MediaGetAudioAcousticBaffleCap()
{
    VideoSouceManagerInterface* source =
        MediaInterface::InterfaceCast<VideoSouceManagerInterface>(ZOriza::GetMedia(DEVICE_VIDEO_SOURCE));
    if (source == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get videoSource error");
        return 0;
    }
    PortInfo* port = source->GetCurSourceInfo();
    if (port == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get GetCurSourceInfo empty");
        return 0;
    }
    unsigned sourceType = port->GetDeviceType();
    MicManagerInterface* mic = Mic();
    if (mic == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get mic error");
        return 0;
    }
    uint32_t supported = mic->GetAudioBusinessCap(kAudAcousticBaffle) ? 1 : 0;
    MediaLogger::TracePrint(MediaLogger::LEVEL_INFO, __func__, kSrvSource, __LINE__, "videoSourceType=[%u] && supported=%u",
                            sourceType, supported);
    // The conditional binds last, so both comparisons together choose between 1 and 0.
    return supported != 0 && sourceType == DEVICE_CAMERA ? 1 : 0;
}

// These wrappers bind an id to MicCap, which gives them the argument-free form that the table in
// MediaGetAudioBusinessCap stores.
uint32_t MediaGetAudioMuteDetectionCap() { return MicCap(kAudMuteDetection); }
uint32_t MediaGetAudioWaterMarkCap() { return MicCap(kAudWaterMark); }
uint32_t MediaGetAudioAiDenoiseCap() { return MicCap(kAudAiDenoise); }

// The first speaker entry of type kSubmixAudioType decides, and later ones are not looked at. Its
// plugStatus is returned as it is, not folded to 0 or 1 as MicCap does.
uint32_t MediaGetAudioSubmixStatus()
{
    SpeakerManagerInterface* speaker =
        MediaInterface::InterfaceCast<SpeakerManagerInterface>(ZOriza::GetMedia(DEVICE_SPEAKER));
    if (speaker == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get spk error");
        return 0;
    }
    for (const auto& entry : speaker->GetSpeakerInfo()) {
        SpkInfo info = entry.second;
        if (info.audioDevType == kSubmixAudioType) {
            return info.plugStatus;
        }
    }
    return 0;
}

/* The answer without payload. */
uint32_t SendEmpty(TagMsgBlock* msg)
{
    // Length 0 sets this answer apart from a speaker mode list, which is sent at its full size.
    uint32_t ret = OsMsgSynSendResp(msg, nullptr, 0);
    if (ret != OS_MSG_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

} // namespace

// Only the function of the requested id runs. Type 3 leads to MediaGetAudioSubmixStatus; type 4
// has no row, so it is logged and answered with 0.
uint32_t MediaGetAudioBusinessCap(NuvzOrizaAudType type)
{
    const std::map<uint32_t, std::function<uint32_t()>> caps = {
        {kAudAcousticBaffle, MediaGetAudioAcousticBaffleCap}, {kAudMuteDetection, MediaGetAudioMuteDetectionCap},
        {kAudWaterMark, MediaGetAudioWaterMarkCap},           {kAudSubmix, MediaGetAudioSubmixStatus},
        {kAudAiDenoise, MediaGetAudioAiDenoiseCap},
    };
    auto it = caps.find(type);
    if (it == caps.end()) {
        MEDIA_SRV_LOG(LEVEL_INFO, "businessId = %d not found ", static_cast<int>(type));
        return 0;
    }
    return it->second();
}

uint32_t MediaGetDoviCap() { return static_cast<uint32_t>(MediaGetCapability("is_support_dovi")); }

// Writes only the policies named in g_outputPolicyCaps. Other elements of out.supported keep what
// the caller put there, so the caller has to initialise them.
void MediaGetOutputCapabilities(NuvzOrizaOutputCapabilities& out)
{
    for (const auto& entry : g_outputPolicyCaps) {
        // The policy number is the array index, so a policy at or above the count is skipped and
        // not written.
        if (entry.first < NUVZ_ORIZA_OUTPUT_POLICY_COUNT) {
            out.supported[entry.first] = MediaGetCapability(entry.second) != 0 ? 1 : 0;
        }
    }
}

// An error code from the manager is returned unchanged, other failures as MEDIA_SRV_FAIL. The list
// is usable only after MEDIA_SRV_OK.
uint32_t MediaDeviceGetSpeakerModeParam(NuvzOrizaSpeakerModeInfoList* list)
{
    MEDIA_CAPS_NOTE();
    SpeakerManagerInterface* speaker = SpeakerOrLog();
    if (speaker == nullptr || list == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    std::vector<SpkModeInfo> modes;
    uint32_t ret = speaker->GetSpeakerModeInfoList(modes);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get speaker mode list failed[%d]!", static_cast<int>(ret));
        return ret;
    }
    /* The list has room for NUVZ_SPEAKER_MODE_MAX entries; the count never
     * names more than it holds. */
    uint32_t count = static_cast<uint32_t>(modes.size());
    // With two modes more than the maximum, the first NUVZ_SPEAKER_MODE_MAX are copied, the last
    // two are dropped with a warning, and the call still succeeds.
    if (count > NUVZ_SPEAKER_MODE_MAX) {
        MEDIA_SRV_LOG(LEVEL_WARNING, "speaker mode num[%u] over %u, the rest is left out", count,
                      NUVZ_SPEAKER_MODE_MAX);
        count = NUVZ_SPEAKER_MODE_MAX;
    }
    // The count is set before the entries are filled, so a caller must look at the return code
    // before it trusts the count.
    list->count = count;
    for (uint32_t i = 0; i < count; i++) {
        const SpkModeInfo& mode = modes[i];
        SpkModeNotifyInfo entry;
        // The entry goes to the client as raw bytes. Zeroing it first keeps old stack contents out
        // of the padding and out of the rest of the name field.
        memset(&entry, 0, sizeof(entry));
        entry.outputMode = mode.outputMode;
        entry.outputPort = mode.outputPort;
        entry.modeFlag = mode.modeFlag;
        entry.modeAttr = mode.modeAttr;
        entry.modeExtra = mode.modeExtra;
        // strcpy_s refuses a name that leaves no room for the NUL. A name of kModeNameLen
        // characters or more thus fails the whole listing and is not cut short.
        errno_t copied = strcpy_s(entry.name, kModeNameLen, mode.name.c_str());
        if (copied != 0) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "strcpy out put name failed[%d]", static_cast<int>(copied));
            return MEDIA_SRV_FAIL;
        }
        entry.devCap = mode.devCap;
        entry.gainFirst = mode.gainFirst;
        entry.gainSecond = mode.gainSecond;
        memcpy(&list->modes[i], &entry, sizeof(entry));
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaDeviceSetSpeakerMode(unsigned int first, unsigned int mode)
{
    MEDIA_CAPS_NOTE();
    SpeakerManagerInterface* speaker = SpeakerOrLog();
    if (speaker == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    return speaker->SetSpeakeOutputMode(first, mode);
}

/* ---- handlers ---- */

uint32_t MediaGetAudioBusinessCapHandler(TagMsgBlock* msg)
{
    // Stays 0 when the check fails or the payload has the wrong size, so each of these paths still
    // sends a word. An 8-byte payload, for example, is answered with 0 without any lookup.
    uint32_t answer = 0;
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_AUDIO_BUSINESS_CAP)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
    } else if (msg->data != nullptr && msg->dataLen == kWord) {
        uint32_t type = 0;
        memcpy(&type, msg->data, sizeof(type));
        answer = MediaGetAudioBusinessCap(type);
    }
    return MediaSrvRespWord(msg, answer);
}

uint32_t MediaGetDoviCapHandler(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_DOVI_CAP)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return MediaSrvRespWord(msg, 0);
    }
    return MediaSrvRespWord(msg, MediaGetDoviCap());
}

uint32_t MediaGetVideoCapabilityHandler(TagMsgBlock* msg)
{
    NuvzOrizaVideoCapability record;
    // A failed message check sends this record as it stands, so the client then gets a full-size
    // answer with all values 0.
    memset(&record, 0, sizeof(record));
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_VIDEO_CAP)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "video cap info msg check failed!");
    } else {
        int ret = MediaGetVideoCapability(record.values);
        if (ret != 0) {
            DEVICE_MSG_LOG(LEVEL_ERROR, "get video cap failed:%d!", ret);
            return MEDIA_SRV_FAIL;
        }
    }
    uint32_t sent = OsMsgSynSendResp(msg, &record, sizeof(record));
    if (sent != OS_MSG_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "video cap info resp failed:%d!", static_cast<int>(sent));
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvGetSpeakerModeList(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_GET_SPEAKER_MODE)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return SendEmpty(msg);
    }
    // From here on the function must not return early: all paths have to reach OSMemTypeFreeMon at
    // the end.
    NuvzOrizaSpeakerModeInfoList* list =
        static_cast<NuvzOrizaSpeakerModeInfoList*>(OSMemTypeMallocMon(sizeof(*list), 0, 0, __LINE__, kSrvSource));
    if (list == nullptr) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "malloc failed!");
        return SendEmpty(msg);
    }
    // The whole structure is sent whatever its count, so entries beyond the count reach the client
    // as zeros.
    memset(list, 0, sizeof(*list));
    uint32_t ret;
    if (MediaDeviceGetSpeakerModeParam(list) != MEDIA_SRV_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "get speaker list failed!");
        // The client sees the failure as an empty answer. The return value only tells whether that
        // answer could be sent, so it may be MEDIA_SRV_OK here.
        ret = SendEmpty(msg);
    } else {
        uint32_t sent = OsMsgSynSendResp(msg, list, sizeof(*list));
        ret = MEDIA_SRV_OK;
        if (sent != OS_MSG_OK) {
            DEVICE_MSG_LOG(LEVEL_ERROR, "send resp failed:%#x!", sent);
            ret = MEDIA_SRV_FAIL;
        }
    }
    (void)OSMemTypeFreeMon(list, 0, 0, __LINE__, kSrvSource);
    return ret;
}

uint32_t MediaSrvSetSpeakerMode(TagMsgBlock* msg)
{
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_SET_SPEAKER_MODE)) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "msg data check failed!");
        return MEDIA_SRV_FAIL;
    }
    uint32_t first = 0;
    uint32_t mode = 0;
    // Both words lie in the message block itself, not behind msg->data, so no payload length is
    // involved.
    memcpy(&first, reinterpret_cast<const uint8_t*>(msg) + kSpeakerModeFirstAt, sizeof(first));
    memcpy(&mode, reinterpret_cast<const uint8_t*>(msg) + kSpeakerModeSecondAt, sizeof(mode));
    uint32_t ret = MediaDeviceSetSpeakerMode(first, mode);
    if (ret != MEDIA_SRV_OK) {
        DEVICE_MSG_LOG(LEVEL_ERROR, "set mode failed:%d", static_cast<int>(ret));
    }
    return ret;
}
