/*
 * The parameter records of codec and RTP channel controls, and the refusing
 * bodies of the module interfaces' optional operations.
 */
#include <string.h>

#include "media_codec_parameters.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_rtp_parameters.h"

namespace {

// Default answer of the operations returning unsigned. Those returning int answer -1 instead, and
// those returning a pointer answer null.
const unsigned kRefused = 0xFFFFFFFFu;

/* Key material must not survive its record. */
template <class T> void Wipe(T& object) { explicit_bzero(&object, sizeof(object)); }

} // namespace

// explicit_bzero is used because a compiler may drop a plain memset on memory that is about to
// die. The sizeof form relies on these members being arrays; for a pointer it would cover the
// pointer and leave the key bytes behind.
RtpParameters::SecCrypto::~SecCrypto()
{
    explicit_bzero(encryptKey, sizeof(encryptKey));
    explicit_bzero(authKey, sizeof(authKey));
    explicit_bzero(saltKey, sizeof(saltKey));
}

// Wiping at the level of the single key means that each copy, temporary or container element
// clears its own bytes when it is destroyed.
RtpParameters::SrtpCrypto::SrtpKey::~SrtpKey()
{
    explicit_bzero(masterKey, sizeof(masterKey));
    explicit_bzero(masterSalt, sizeof(masterSalt));
    explicit_bzero(mki, sizeof(mki));
}

RtpParameters::SrtpCrypto::SrtpCrypto()
    : words{0, 0, 0, 0}, bytes{0, 0, 0, 0}, masterKeyLength(0), word5(0), masterSaltLength(0),
      trailingWords{0, 0, 0, 0}
{
}

// Copying duplicates the key bytes; the source keeps its own, and both are cleared separately by
// ~SrtpKey.
RtpParameters::SrtpCrypto::SrtpCrypto(const SrtpCrypto& other) = default;
RtpParameters::SrtpCrypto& RtpParameters::SrtpCrypto::operator=(const SrtpCrypto& other) = default;
RtpParameters::SrtpCrypto::~SrtpCrypto() = default; /* the keys wipe themselves */

RtpParameters::ZirCrypto::ZirKey::~ZirKey() { explicit_bzero(key, sizeof(key)); }

// Wipe overwrites the object's own bytes before the member destructors run, so iv and aad have to
// stay plain storage. A member that owns heap memory would lose its pointer here and leave its
// contents uncleared.
RtpParameters::ZirCrypto::~ZirCrypto()
{
    Wipe(iv);
    Wipe(aad);
}

// userContextId, iFrameType, jitter, sample and redirectMode start at values other than zero, so
// filling a record with zeros is not the same as constructing a new one.
RtpParameters::RtpParameters()
    : Parameters(MEMBER_COUNT), userContextId(0xFFFFFFFFu), iFrameType(2), type(0), direction(0),
      maxLineBandwidth(0), maxSessionBandwidth(0), maxChannelBandwidth(0), payload(0), dtmfPayload(0), ssrc(0),
      fixed(false), jitter(60), sample(90000), udpPacketDelay(0), networkRTT(0), extendRtpHeaderId(0), arq(false),
      nack(false), antiLossType(0), videoProtocol(0), transportProtocol(0), localPortMin(0), localPortMax(0),
      multiplexLen(0), rtpMultiplexId(0), rtcpMultiplexId(0), castType(0), svcMaxSsrc(0), svcMinSsrc(0),
      cryptoType(0), snpSwitch(false), snpInterval(0), redirectMode(1), recvMode(0), isAutoRemoteAddress(false)
{
}

RtpParameters::~RtpParameters() = default;

// These are starting values, not values marked as set: codecType begins as 9 and compQuality as
// 100, yet ToJson asks IsSet for a member and not whether its value is non-zero.
VideoCodec::VideoCodec()
    : Parameters(MEMBER_COUNT), codecType(9), blocksPs(0), blockspf(0), frameRate(0), maxFrameRate(0), bitRate(0),
      originBitRate(0), bandWidth(0), fec(3), packetMode(0), sliceMode(0), payload(0), effectPriority(0),
      maxLevel(0), profile(0), dtFmtCap(0), protocol(0), multiGobMode(true), auxFmt(0), lineBdw(0),
      flowCtrlMode(0), rcMode(0), skipFrame(1), surperFr(0), auxDelay(0), isSvc(false), compQuality(100),
      codecDeviceType(1), isTile(false), scaleMode(2), winHandle(0), videoCodecType(14)
{
}

VideoCodec::~VideoCodec() = default;

// Wraps the overload below with a local document and returns it as text.
std::string VideoCodec::ToJson()
{
    MediaJson json;
    ToJson(json);
    return json.ToStyledString();
}

// Adds the set members to the caller's document without clearing it first, so it can extend an
// existing object. Not every field is written: rcMode, skipFrame and compQuality, for instance,
// have no key here, so the record cannot be rebuilt in full from the result. The key spellings are
// what readers of the JSON match on, "blockspf" included.
void VideoCodec::ToJson(MediaJson& json) const
{
    // For plain counts and rates: the value stays unsigned, so one above 2147483647 does not turn
    // negative in the output.
    auto u = [&](int member, const char* key, uint32_t value) {
        if (IsSet(member)) {
            json[key] = MediaJson(static_cast<unsigned>(value));
        }
    };
    // For the fields written as signed numbers: a negative value wraps on its way through uint32_t
    // and the cast back to int restores it, so -1 is written as -1 and not as 4294967295.
    auto i = [&](int member, const char* key, uint32_t value) {
        if (IsSet(member)) {
            json[key] = MediaJson(static_cast<int>(value));
        }
    };
    i(CODEC_TYPE, "codecType", codecType);
    // One flag covers both dimensions, so width and height appear together or not at all.
    if (IsSet(RESOLUTION)) {
        json["resolution"]["width"] = MediaJson(static_cast<unsigned>(resolution.width));
        json["resolution"]["height"] = MediaJson(static_cast<unsigned>(resolution.height));
    }
    u(BLOCKS_PS, "blocksPs", blocksPs);
    u(BLOCKS_PF, "blockspf", blockspf);
    u(FRAME_RATE, "frameRate", frameRate);
    u(BIT_RATE, "bitRate", bitRate);
    u(ORIGIN_BIT_RATE, "originBitRate", originBitRate);
    u(BAND_WIDTH, "bandWidth", bandWidth);
    i(FEC, "fec", fec);
    // Independent of "fec": that key holds a single kind, this one a list in the order of the
    // container, and either can be present without the other.
    if (IsSet(FECS)) {
        MediaJson& list = json["fecs"];
        for (SecType kind : fecs) {
            list.Append(MediaJson(static_cast<int>(kind)));
        }
    }
    i(PACKET_MODE, "packetMode", packetMode);
    u(SLICE_MODE, "sliceMode", sliceMode);
    u(PAYLOAD, "payload", payload);
    u(EFFECT_PRIORITY, "effectPriority", effectPriority);
    u(MAX_LEVEL, "maxLevel", maxLevel);
    u(PROFILE, "profile", profile);
    // Kept out of the u helper, whose uint32_t parameter would cut a wider value: 0x100000001
    // would arrive as 1. The protocol field below is treated the same way.
    if (IsSet(DT_FMT_CAP)) {
        json["dtFmtCap"] = MediaJson(static_cast<unsigned long>(dtFmtCap));
    }
    if (IsSet(PROTOCOL)) {
        json["protocol"] = MediaJson(static_cast<unsigned long>(protocol));
    }
    u(MAX_FRAME_RATE, "maxFrameRate", maxFrameRate);
    // The bool is passed as it is, since either helper would turn it into the number 0 or 1.
    if (IsSet(MULTI_GOB_MODE)) {
        json["multiGobMode"] = MediaJson(multiGobMode);
    }
    u(AUX_FMT, "auxFmt", auxFmt);
    i(CODEC_DEVICE_TYPE, "codecDeviceType", codecDeviceType);
    if (IsSet(IS_TILE)) {
        json["isTile"] = MediaJson(isTile);
    }
    i(SCALE_MODE, "scaleMode", scaleMode);
    i(VIDEO_CODEC_TYPE, "videoCodecType", videoCodecType);
}

AudioCodec::AudioCodec() : Parameters(MEMBER_COUNT) {}
AudioCodec::~AudioCodec() = default;

MouseCodec::MouseCodec() : Parameters(MEMBER_COUNT) {}
MouseCodec::~MouseCodec() = default;

T120Paramters::~T120Paramters() = default;

// The tag differs from the 5 of VideoCodecNotify below; a new observer kind needs a value of its
// own.
RtpManagerNotify::RtpManagerNotify() { observerType_ = 4; }
RtpManagerNotify::~RtpManagerNotify() = default;
// Empty so that an observer without interest in this event need not override it.
void RtpManagerNotify::OnHidNotify(const char*, unsigned int) {}

VideoCodecNotify::VideoCodecNotify() { observerType_ = 5; }
VideoCodecNotify::~VideoCodecNotify() = default;
void VideoCodecNotify::OnCodecResrcInsufficientNotify(std::string) {}
void VideoCodecNotify::OnEncoderStatusNotify(std::string) {}

/* Optional operations: refused unless a module implements them. */
unsigned VideoCodecManagerInterface::GetCapabilty(std::vector<VideoCodec>&, unsigned&) { return kRefused; }
// The map and the records it owns are left untouched, so after a refusal the caller still holds
// what it passed in.
unsigned VideoCodecManagerInterface::UpdateVideoCodecRealInfo(
    std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>&)
{
    return kRefused;
}
// Here and in the two updates below the record is neither read nor filled; a caller must check the
// result before relying on its contents.
unsigned VideoCodecInterface::UpdateToVideoCodec(VideoCodec&) { return kRefused; }
unsigned VideoCodecInterface::UpdateFromVideoCodec(VideoCodec&) { return kRefused; }
unsigned VideoCodecInterface::UpdateRealFromVideoCodec(VideoCodec&) { return kRefused; }
// The resolution passed in keeps its old value on refusal.
unsigned VideoCodecInterface::GetResolution(MediaResolution&) { return kRefused; }
unsigned VideoCodecInterface::ReconnectVideoCodec(ZOrizaControl&) { return kRefused; }
// The refusal travels in the same channel as the number itself, so compare with 0xFFFFFFFF before
// using the result as an index.
unsigned VideoCodecInterface::GetInEngNo() { return kRefused; }
bool VideoCodecInterface::GetLoopStatus() { return false; }
unsigned VideoCodecInterface::Snapshot(unsigned, MediaMemoryType) { return 0; }
unsigned VideoCodecInterface::ConnectCodec(ZOrizaControl&) { return kRefused; }
unsigned VideoCodecInterface::SetRemotePktLost(VideoCodec::PktLostInfo&) { return kRefused; }
unsigned VideoCodecInterface::SetVideoLoop(unsigned, bool) { return kRefused; }
unsigned VideoCodecInterface::SetAnnotStatus(int, bool) { return kRefused; }
// Having no result, this default is silent: the caller cannot learn from the call that nothing
// happened. The other void operations here behave alike.
void VideoCodecInterface::SetVirtualCodec() {}
unsigned VideoCodecInterface::FocreKeyFrame() { return kRefused; }
// Null means the module offers no parameter record; test the pointer before filling it.
std::unique_ptr<VideoCodec> VideoCodecInterface::NewParameters() { return std::unique_ptr<VideoCodec>(); }
// The const is part of the signature: an override written without it would declare a separate
// function, and calls through the interface would still end in this refusal.
unsigned VideoCodecInterface::SetMediaPictureMode(bool) const { return kRefused; }
void VideoCodecInterface::ClearCapList() {}
unsigned VideoCodecInterface::SwitchParamByPayload(unsigned) { return kRefused; }
unsigned VideoDecInInterface::GetDeviceId(unsigned) { return kRefused; }
unsigned VideoDecInInterface::FreezeDecoder(unsigned, bool, bool) { return kRefused; }
// The list holds owned pointers, unlike the video counterpart, which takes its records by value;
// on refusal neither the list nor the count is changed.
unsigned AudioCodecManagerInterface::GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>&, unsigned&)
{
    return kRefused;
}
std::unique_ptr<AudioCodec> AudioCodecInterface::NewParameters() { return std::unique_ptr<AudioCodec>(); }
unsigned AudioCodecInterface::UpdateToAudioCodec(AudioCodec&) { return kRefused; }
unsigned AudioCodecInterface::UpdateRealFromAudioCodec(AudioCodec&) { return kRefused; }
std::unique_ptr<MouseCodec> MouseCodecInterface::NewParameters() { return std::unique_ptr<MouseCodec>(); }
unsigned MouseCodecInterface::UpdateToMouseCodec(MouseCodec&) { return kRefused; }
void RtpInterface::SetDirection(RtpParameters::Dir) {}
void RtpInterface::SetChannType(RtpParameters::ChannelType) {}
// Signed result, so the refusal is -1 and a test for a negative value finds it.
int RtpInterface::RequestIframe() { return -1; }
unsigned RtpInterface::RequestFlowControl(unsigned) { return kRefused; }
// Not a usable pool: the all-ones value has to be filtered out before the result is passed on.
unsigned RtpInterface::GetBufferPool() { return kRefused; }
unsigned RtpInterface::UpdateVideoPro(unsigned char) { return kRefused; }
std::unique_ptr<RtpParameters> RtpInterface::NewParameters() { return std::unique_ptr<RtpParameters>(); }
unsigned RtpInterface::UpdateToRtpChannel(RtpParameters&) { return kRefused; }
unsigned RtpInterface::UpdateFromRtpChannel(RtpParameters&) { return kRefused; }
unsigned RtpInterface::UpdateRealFromRtpChannel(RtpParameters&) { return kRefused; }
// Any key material in the record stays with the caller, where the wiping destructors above clear
// it at the end of the record's life.
unsigned RtpInterface::UpdateCryptoInfoToRtpChannel(RtpParameters&) { return kRefused; }
void RtpInterface::SetUserParam(unsigned, bool, bool) {}
// Refuses the request as a whole; the map gives no hint about single entries.
unsigned RtpManagerInterface::RequestMultiFlowControl(std::unordered_map<unsigned, unsigned>&) { return kRefused; }
unsigned RtpManagerInterface::UpdateRtpStatisticInfo(std::unordered_map<unsigned, std::unique_ptr<RtpParameters>>&)
{
    return kRefused;
}
// Returns int like RequestIframe, hence -1 and not kRefused.
int RtpManagerInterface::SetLogPrintTh(unsigned, const RtpLogPrintTh&) { return -1; }
unsigned RtpManagerInterface::DispatchMsg(const char*, unsigned) { return kRefused; }
std::unique_ptr<T120Paramters> T120ManagerInterface::NewParameters() { return std::unique_ptr<T120Paramters>(); }
unsigned T120ManagerInterface::FillParameters(T120Paramters&) { return kRefused; }
unsigned VideoCaptureInterface::GetCaptureId() { return kRefused; }
unsigned VideoCaptureInterface::GetCapturePort() { return kRefused; }
unsigned VideoCaptureInterface::Snapshot(unsigned, MediaMemoryType) { return kRefused; }
unsigned VideoCaptureInterface::Snapshot(unsigned, SnapshotParam&) { return kRefused; }
unsigned VideoCaptureInterface::FullSnapshot(unsigned, MediaMemoryType) { return kRefused; }
// Zero and not kRefused, so an unimplemented width is not mistaken for a size of 4294967295. Code
// that divides by the width or height has to allow for zero.
unsigned VideoCaptureInterface::GetViWidth() { return 0; }
unsigned VideoCaptureInterface::GetViHeight() { return 0; }
void VideoCaptureInterface::OnUpdateSource() {}
void VideoCaptureInterface::SetColorSpace(DisplayViewParam::ColorSpace) {}
// Pairs with the setter above, which ignores its argument: whatever was set, an interface that
// overrides neither reports the default colour space.
DisplayViewParam::ColorSpace VideoCaptureInterface::GetColorSpace() { return DisplayViewParam::COLOR_SPACE_DEFAULT; }
unsigned VideoCaptureInterface::SelectViPort() { return kRefused; }
// The two reference arguments are not written on refusal, so they hold a queue only after the
// result has been checked.
unsigned VideoCaptureInterface::CreateOverlayQueue(unsigned&, unsigned&, unsigned) { return kRefused; }
unsigned VideoCaptureInterface::SetOverlayVirtualBackgroundParam(unsigned, const char*) { return kRefused; }
unsigned VideoCaptureInterface::SetOverlayWatermarkParam(unsigned, const char*) { return kRefused; }
unsigned VideoCaptureInterface::SetOverlaySiteNameParam(unsigned, const char*, bool) { return kRefused; }
unsigned VideoCaptureInterface::DestoryOverlayQueue(unsigned) { return kRefused; }
unsigned VideoCaptureInterface::EnableOverlayQueue(unsigned, bool) { return kRefused; }
void VideoCaptureInterface::FreezeOverlayQueue(bool) {}
void VideoCaptureInterface::UpdateParamWithConfig() {}
unsigned VideoCaptureInterface::SetCameraQueueid(unsigned) { return kRefused; }
unsigned VideoCaptureInterface::SetAnnotStatus(int, bool) { return kRefused; }
unsigned VideoCaptureInterface::SetAdaptMode(unsigned) { return kRefused; }
unsigned VideoCaptureInterface::SetCaptureResolution(unsigned, unsigned) { return kRefused; }
// Null stands for no source, as in the other GetSource defaults below.
ZOrizaControl* VideoSourceInterface::GetSource() { return nullptr; }
unsigned VirtualCameraOutInterface::SetCamOutDefaultImage(std::string) { return kRefused; }
unsigned TransferInterface::GetQueueId(unsigned&) { return kRefused; }
// A value-initialized structure returned by value, so the caller has no pointer to test, unlike
// with NewParameters below.
AppControlInterface::AppInf AppControlInterface::GetAppInf() { return AppInf(); }
std::unique_ptr<Parameters> AppControlInterface::NewParameters() { return std::unique_ptr<Parameters>(); }
unsigned AppControlInterface::UpdateParam(Parameters&) { return kRefused; }
std::unique_ptr<Parameters> WhiteBoardInterface::NewParameters() { return std::unique_ptr<Parameters>(); }
unsigned WhiteBoardInterface::UpdateParam(Parameters&) { return kRefused; }
unsigned AiOutInterface::SetFrameQueue(unsigned) { return kRefused; }
unsigned AiOutInterface::SetFrameRate(unsigned) { return kRefused; }
unsigned VirtualImageInterface::SetSourceDeviceId(unsigned) { return kRefused; }
unsigned VirtualImageInterface::SetVirtualImage(MediaVirtualImage::ImageInfo) { return kRefused; }
ZOrizaControl* VirtualImageInterface::GetSource() { return nullptr; }
ZOrizaControl* ScreenInSourceInterface::GetSource() { return nullptr; }
unsigned ScreenInManagerInterface::UpdateSource(unsigned) { return kRefused; }
unsigned ScreenInManagerInterface::SetFilterWindow(unsigned, unsigned long*, bool) { return kRefused; }
