/*
 * Audio routing of the speaker manager: the stream links the audio server
 * asks for (a source to the output port of a device type, received
 * projection audio to an output port) and the submix output, to which
 * line-in and other capture sources are connected while it is plugged in.
 * The microphone manager is read through its device list and descriptions.
 */
#include <algorithm>

#include "media_json.h"
#include "media_stream.h"
#include "nuvi_audio.h"
#include "speaker_internal.h"
#include "speaker_manager.h"

namespace {

/* Input types of a stream-link request. */
const unsigned kLinkProjection = 12;
const unsigned kLinkDisconnect = 17;
// For these input types the request's source word is itself the handle to connect, so no lookup by
// type is needed.
const unsigned kLinkSources[] = {1, 3, 6};

/* Stream type of the projection receive streams; media type of their decoder. */
const int kProjectionStreamType = 0x4090000;
const int kAudioDecoderType = 0x2010000;

/* Audio device types of the microphone manager's submix sources. */
const unsigned kLineInTypes[] = {0, 7};
const unsigned kSubmixCaptureType = 10;

const unsigned kNoPort = SPEAKER_NO_PORT;

/* The stream-link request: three words. */
struct LinkRequest {
    uint32_t inputType;
    uint32_t source;
    uint32_t outputType;
};
// LinkAudioChannel copies sizeof(LinkRequest) bytes from an untyped buffer, so padding or a new
// field would shift the words or read past the sender's data.
static_assert(sizeof(LinkRequest) == 12, "the link request is 12 bytes");

// Looks up the output port of an audio device type by asking the audio library afresh on each
// call, so the answer follows devices that come and go. The first record with a matching type
// wins; a failed query, an empty list or no match gives kNoPort.
unsigned GetAudiopOutputId(unsigned type)
{
    u32 count = 0;
    if (!SpkOutputDevCount(&count)) {
        return kNoPort;
    }
    if (count == 0) {
        return kNoPort;
    }
    // The library fills one flat buffer of count records, SPK_CAPS_SIZE bytes each: with count 2
    // the second record starts at byte SPK_CAPS_SIZE. The cast makes the multiplication run in
    // size_t and not in 32 bits.
    std::vector<uint8_t> records(static_cast<size_t>(count) * SPK_CAPS_SIZE, 0);
    if (NuviAudioGetOutputDevCaps(count, records.data()) != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioGetOutputDevCaps error");
        return kNoPort;
    }
    for (u32 i = 0; i < count; i++) {
        const uint8_t* caps = records.data() + static_cast<size_t>(i) * SPK_CAPS_SIZE;
        if (SpkReadU32(caps, SPK_CAPS_DEV_TYPE) == type) {
            return SpkReadU32(caps, SPK_CAPS_PORT);
        }
    }
    return kNoPort;
}

/* The input record keeps its device type and port where the output record does. */
unsigned GetAudiopInputId(unsigned type)
{
    u32 count = 0;
    if (!SpkInputDevCount(&count)) {
        return kNoPort;
    }
    if (count == 0) {
        return kNoPort;
    }
    std::vector<uint8_t> records(static_cast<size_t>(count) * NUVI_AUDIO_DEV_IN_CAPS_SIZE, 0);
    if (NuviAudioGetInputDevCaps(count, records.data()) != 0) {
        SPK_LOG(LEVEL_ERROR, "NuviAudioGetInputDevCaps error");
        return kNoPort;
    }
    for (u32 i = 0; i < count; i++) {
        const uint8_t* caps = records.data() + static_cast<size_t>(i) * NUVI_AUDIO_DEV_IN_CAPS_SIZE;
        if (SpkReadU32(caps, SPK_CAPS_DEV_TYPE) == type) {
            return SpkReadU32(caps, SPK_CAPS_PORT);
        }
    }
    return kNoPort;
}

/* The ports of the microphone manager's devices of these audio device types. */
bool MicPortsOfTypes(const std::vector<unsigned>& types, std::set<unsigned>& ports)
{
    MicManagerInterface* mic = MediaInterface::InterfaceCast<MicManagerInterface>(ZOriza::GetMedia(DEVICE_MIC));
    if (mic == nullptr) {
        SPK_LOG(LEVEL_ERROR, "mic interface is null!");
        // False means only that there is no microphone manager. When the manager exists but no
        // device matches, the result is true and ports is left as it was.
        return false;
    }
    std::vector<unsigned int> ids;
    (void)mic->GetDeviceIds(ids);
    for (unsigned id : ids) {
        MediaJson json;
        // A device whose description can't be parsed or lacks either field is left out, and the
        // search goes on with the next one.
        if (GetJsonValue(mic->SerializeInfo(id), json) != 0 || !json.IsMember("audioDevType") ||
            !json.IsMember("groupId")) {
            continue;
        }
        const unsigned type = json["audioDevType"].AsUInt();
        if (std::find(types.begin(), types.end(), type) != types.end()) {
            // The device's groupId serves as its port. Devices that share a port collapse into one
            // entry because ports is a set.
            ports.insert(json["groupId"].AsUInt());
        }
    }
    return true;
}

} // namespace

// The event has no way to return a result, so failures of the link show up only in the log.
void SpeakerManager::OnAudioEngineConnect(void* data) { (void)LinkAudioChannel(data); }

// Decodes one request and carries it out on the output port found for its outputType. A projection
// request collects its own sources, a disconnect request uses the recorded links, and the types in
// kLinkSources connect request.source directly. Other types are logged and refused.
unsigned SpeakerManager::LinkAudioChannel(const void* data)
{
    if (data == nullptr) {
        SPK_LOG(LEVEL_ERROR, "eventData is null!");
        return SPEAKER_FAIL;
    }
    LinkRequest request;
    // Copying avoids any alignment demand on data, but the sender must provide all 12 bytes, since
    // no length comes with the pointer.
    memcpy(&request, data, sizeof(request));
    SPK_LOG(LEVEL_INFO, "LinkAudioChannel from src[%#x] to dst[%#x].", request.inputType, request.outputType);
    const unsigned dst = GetAudiopOutputId(request.outputType);
    if (request.inputType == kLinkProjection) {
        return LinkWirelessProjectionChannel(dst);
    }
    // A disconnect names only the output: request.source is not read, and every source recorded
    // for the speaker on that port is unlinked.
    if (request.inputType == kLinkDisconnect) {
        DisconnectFromDst(dst);
        return SPEAKER_FAIL;
    }
    if (std::find(std::begin(kLinkSources), std::end(kLinkSources), request.inputType) != std::end(kLinkSources)) {
        const u32 ret = NuviAudioStreamConnect(request.source, dst);
        // The input port is looked up only for this log line; the connection itself uses
        // request.source.
        SPK_LOG(LEVEL_INFO, "NuviAudioStreamConnect newSrcId[%#x] src[%#x] dst[%#x] ret[%d].", request.source,
                GetAudiopInputId(request.inputType), dst, static_cast<int>(ret));
        UpdateConnectedId(request.source, dst);
        return ret;
    }
    SPK_LOG(LEVEL_ERROR, "unsupported inputType %#x.", request.inputType);
    return SPEAKER_FAIL;
}

// Works in two passes: it gathers the decoder channel of each projection stream, then links all of
// them to dst. A stream without a usable decoder is skipped, so one bad stream doesn't hold back
// the others. SPEAKER_FAIL means that no channel was found; the results of the single connects go
// to the log only.
unsigned SpeakerManager::LinkWirelessProjectionChannel(unsigned dst)
{
    std::vector<unsigned> channels;
    for (ZOrizaStream* found : ZOrizaStream::GetStream(kProjectionStreamType)) {
        MediaStream* stream = dynamic_cast<MediaStream*>(found);
        if (stream == nullptr) {
            SPK_LOG(LEVEL_ERROR, "audioSourceStream is nullptr");
            continue;
        }
        MediaControl* decoder = stream->GetControl(kAudioDecoderType);
        if (decoder == nullptr) {
            SPK_LOG(LEVEL_ERROR, "decCodec is nullptr");
            continue;
        }
        AudioCodecInterface* codec = MediaInterface::InterfaceCast<AudioCodecInterface>(decoder);
        if (codec == nullptr) {
            SPK_LOG(LEVEL_ERROR, "get AudioCodecInterface failed!");
            continue;
        }
        channels.push_back(codec->GetChannelId());
    }
    if (channels.empty()) {
        SPK_LOG(LEVEL_ERROR, "channelIds is empty");
        return SPEAKER_FAIL;
    }
    for (unsigned channel : channels) {
        UpdateConnectedId(channel, dst);
        const u32 ret = NuviAudioStreamConnect(channel, dst);
        SPK_LOG(LEVEL_INFO, "NuviAudioStreamConnect src[%#x] dst[%#x] ret[%d].", channel, dst, static_cast<int>(ret));
    }
    return 0;
}

// Records src under the id of the first speaker whose port is dst, for DisconnectFromDst and
// GetLinkedSources to use later. The map is keyed by device id and not by port. When no speaker
// has that port, nothing is recorded.
void SpeakerManager::UpdateConnectedId(unsigned src, unsigned dst)
{
    for (const auto& entry : speakers_) {
        if (entry.second.portId != dst) {
            continue;
        }
        std::vector<unsigned>& links = linkMap_[entry.first];
        // Keeps each source once per speaker. If source 5 is linked twice to the same port, the
        // list holds a single 5 and a later disconnect request issues one call for it.
        if (std::find(links.begin(), links.end(), src) == links.end()) {
            links.push_back(src);
        }
        return;
    }
}

// Undoes the links that UpdateConnectedId recorded for the speaker on this port. Sources connected
// by other means, such as the submix ports in submixMap_, are not in linkMap_ and stay untouched.
void SpeakerManager::DisconnectFromDst(unsigned dst)
{
    for (const auto& entry : speakers_) {
        if (entry.second.portId != dst) {
            continue;
        }
        std::vector<unsigned>& links = linkMap_[entry.first];
        for (unsigned source : links) {
            const u32 ret = NuviAudioStreamDisconnect(source, dst);
            SPK_LOG(LEVEL_INFO, "NuviAudioStreamDisconnect src[%#x] dst[%#x] ret[%d].", source, dst,
                    static_cast<int>(ret));
        }
        // The list is emptied whatever the disconnect calls returned, so a repeated request finds
        // nothing left to do.
        links.clear();
        return;
    }
}

std::vector<unsigned> SpeakerManager::GetLinkedSources(unsigned deviceId) const
{
    // Uses find because operator[] would insert an empty list and can't be called in a const
    // method. The caller gets a copy, empty for an unknown device.
    auto it = linkMap_.find(deviceId);
    return it != linkMap_.end() ? it->second : std::vector<unsigned>();
}

/* ---- the submix output ---- */

void SpeakerManager::SubmixControl(std::set<unsigned int>& ports, bool add)
{
    // submixMap_ holds the ports that may feed the submix output, with 1 for a connected port and
    // 0 for one that is not. Adding only enters the port as 0; the refresh at the end decides
    // whether to connect it.
    for (unsigned port : ports) {
        auto it = submixMap_.find(port);
        if (add) {
            // A port already in the map keeps its value. Resetting a 1 to 0 would make the refresh
            // connect the same port a second time.
            if (it == submixMap_.end()) {
                submixMap_[port] = 0;
            }
            continue;
        }
        if (it == submixMap_.end()) {
            continue;
        }
        // The disconnect has to happen before the erase, because the refresh walks submixMap_ and
        // would no longer see this port.
        if (it->second != 0) {
            (void)NuviAudioStreamDisconnect(port, GetAudiopOutputId(SPEAKER_AUDIO_TYPE_SUBMIX));
            it->second = 0;
        }
        submixMap_.erase(it);
    }
    FreshSubmixAudioPortStatus();
}

void SpeakerManager::SubmixControl(unsigned int port, bool add)
{
    // The set overload takes a non-const reference, so the single port needs a named set and can't
    // be passed as a temporary.
    std::set<unsigned int> ports{port};
    SubmixControl(ports, add);
}

// Reads the current line-in ports from the microphone manager. Without that manager the set is
// empty, and the refresh then treats no port as line-in.
std::set<unsigned> SpeakerManager::GetSubmixLineInPort()
{
    std::set<unsigned> ports;
    (void)MicPortsOfTypes(std::vector<unsigned>(std::begin(kLineInTypes), std::end(kLineInTypes)), ports);
    return ports;
}

void SpeakerManager::AddSubmixRelatedDevice()
{
    std::set<unsigned> lineIn = GetSubmixLineInPort();
    SubmixControl(lineIn, true);
    std::set<unsigned> capture;
    // Line-in and capture ports are added in separate steps, each followed by its own refresh.
    // Without a microphone manager the second step is skipped.
    if (MicPortsOfTypes(std::vector<unsigned>{kSubmixCaptureType}, capture)) {
        SubmixControl(capture, true);
    }
}

// Brings each known port to the state it should have now and touches only those that differ, so
// calling it again without a change connects nothing twice. While the submix output is plugged in,
// ports other than line-in are wanted, and line-in ports are wanted only if the local-out setting
// is not 0. While it is unplugged, no port is wanted.
void SpeakerManager::FreshSubmixAudioPortStatus()
{
    const std::set<unsigned> lineIn = GetSubmixLineInPort();
    // The setting is read again on each refresh, so a changed value takes effect at the next call.
    lineInLocalOut_ = static_cast<unsigned>(MediaConfigGetIntValue(SPEAKER_KEY_LINEIN_LOCALOUT));
    for (auto& entry : submixMap_) {
        const bool isLineIn = lineIn.count(entry.first) != 0;
        const bool connected = entry.second != 0;
        bool wanted = connected;
        if (!submixPlugged_) {
            wanted = false;
        } else if (connected) {
            // Both plugged branches come to the same rule. With the setting at 0, a connected
            // line-in port (value 1) gets wanted = false and is disconnected, while a capture port
            // with value 0 gets wanted = true and is connected.
            wanted = !(lineInLocalOut_ == 0 && isLineIn);
        } else {
            wanted = lineInLocalOut_ != 0 || !isLineIn;
        }
        if (wanted == connected) {
            continue;
        }
        // The lookup queries the audio library, so it is done only for a port that really changes.
        const unsigned dst = GetAudiopOutputId(SPEAKER_AUDIO_TYPE_SUBMIX);
        if (wanted) {
            (void)NuviAudioStreamConnect(entry.first, dst);
            entry.second = 1;
        } else {
            (void)NuviAudioStreamDisconnect(entry.first, dst);
            entry.second = 0;
        }
    }
}

// Tells the business side about the new plug state, then updates the connections. Listeners
// receive the raw state value, while the manager keeps only whether it is zero.
void SpeakerManager::NotifySubmixPlugState(unsigned state)
{
    MediaJson json;
    json["event"] = MediaJson(3);
    json["data"] = MediaJson(state);
    NotifyBusiness(json.ToStyledString());
    // Must be set before AddSubmixRelatedDevice, whose refresh reads this flag and would otherwise
    // leave the new ports unconnected.
    submixPlugged_ = state != 0;
    if (submixPlugged_) {
        AddSubmixRelatedDevice();
    }
    // This call does the work on unplugging: connected ports are disconnected and drop to 0, but
    // they stay in submixMap_ and can be connected again at the next plug-in.
    FreshSubmixAudioPortStatus();
}
