/*
 * A media-control module for the server's stream tests. Its load registers
 * a screen, video, audio and cursor codecs, an RTP channel manager, device
 * media (camera, video source, virtual in, screen in, transfer, 3rd-party
 * in, whiteboard, AI out, virtual camera out, decoder input) and these
 * stream groups, whose first chain element is the source:
 *
 *   VIDEO_ENC 0x4010000 (4 slots)        screen -> encoder -> RTP
 *   VIDEO_DEC 0x4020000 (2)              decoder -> screen -> RTP
 *   PRESENTATION_ENC 0x4030000 (2)       screen -> encoder -> RTP
 *   AUD_ENC 0x4070000 (2)                audio encoder -> RTP
 *   AUD_DEC 0x4080000 (2)                audio decoder -> RTP
 *   MOUSE_ENC 0x40b0000 (2)              screen -> cursor encoder -> RTP
 *                                        (cursor encoder -> RTP beside the real screen module)
 *   MOUSE_DEC 0x40d0000 (2)              decoder -> screen
 *   VCAM_TRANS 0x4250000 (2)             virtual in -> virtual camera out
 *
 * The device-id factory opens the source on that device id (a device of
 * another module, such as a microphone, goes in front of the chain); the source
 * factory opens a control of the source type in place of the first
 * element; the fork factories copy the source device id of the first
 * stream of the fork type, or of the stream with the given id. A stream
 * whose source is the real screen-in device's source and whose encoder is
 * the real one starts and stops them as the video encode stream does (the
 * encoder connected to the source's capture), so that the device's moves
 * to another screen act on a running share.
 *
 * Every operation the server calls is logged as "stream_test ..." so that
 * tests read what reached the module. Parameter records keep the JSON they
 * were filled from and render it back ("echo"); a text with the member
 * "refuse" is refused where the operation can fail, "rejectUpdate" makes
 * the RTP channel refuse to apply it, and "rejectCrypto" (set before) makes
 * it refuse keys. The RTP manager refuses the next media-process
 * initialisations as often as stream_test_set_mp_failures says,
 * streams refuse to start (they stop again) as often as
 * stream_test_refuse_starts says, and start as a decode stream does
 * (waiting for a first picture) as often as stream_test_waiting_starts says.
 * A started stream with a video encoder reports the encoder's start to the
 * encoder manager's codec observers as the engine's encoders do (first
 * picture, status 3); stream_test_encoder_starts makes the next starts
 * report a failed creation (4) or nothing.
 * stream_test_screen_output gives the screen an output port on video port
 * 0 whose display control logs "submit display". The types named in
 * MCSRV_STREAM_LEAVE are left to the real modules loaded beside this one.
 */
#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "media.h"
#include "media_codec_parameters.h"
#include "media_control.h"
#include "media_device.h"
#include "media_json.h"
#include "media_logger.h"
#include "media_module_interfaces.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "media_rtp_parameters.h"
#include "media_stream.h"

/* Whether the real modules loaded beside this one provide the type. */
bool LeftToOthers(int type);

namespace {

const int kScreen = 0x1050000;
const int kCamera = 0x1010000;
const int kAiOut = 0x1020000;
const int kWhiteBoard = 0x1070000;
const int kVideoSource = 0x10b0000;
const int kThirdIn = 0x10d0000;
const int kVirtualIn = 0x1130000;
const int kTransfer = 0x1140000;
const int kScreenIn = 0x1170000;
const int kCamOut = 0x11a0000;
const int kDecIn = 0x1860000;
const int kAudioEnc = 0x2000000;
const int kAudioDec = 0x2010000;
const int kEncoder = 0x2020000;
const int kDecoder = 0x2030000;
const int kMouseDec = 0x2040000;
const int kMouseEnc = 0x2050000;
const int kRtp = 0x3000000;
const int kMediaTypes[] = {kScreen, kCamera, kAiOut, kWhiteBoard, kVideoSource, kThirdIn, kVirtualIn,
                           kTransfer, kScreenIn, kCamOut, kDecIn, kAudioEnc, kAudioDec, kEncoder,
                           kDecoder, kMouseDec, kMouseEnc, kRtp};
const int kControlSlots = 8;
const unsigned kScreenOutput = 0x1050001u; /* the screen's output port, once a test adds it */
const unsigned kFailed = 1;

void Log(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(const char* function, const char* format, ...)
{
    char text[900];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, function, "stream_test_module", __LINE__, "stream_test %s",
                          text);
}

/* The text on one line, so that a log line carries it whole. */
std::string Compact(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '\n' && c != ' ' && c != '\t') {
            out += c;
        }
    }
    return out;
}

std::string Hex(const uint8_t* bytes, unsigned length)
{
    std::string out;
    char pair[3];
    for (unsigned i = 0; i < length; i++) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

/* The stream the control is linked into, 0 when none. */
unsigned StreamOf(MediaControl& control)
{
    std::vector<MediaStream*> streams = control.GetOrignalStream();
    return streams.empty() || streams[0] == nullptr ? 0 : streams[0]->StreamId();
}

/* Parsed text kept by the echo records. */
struct Echo {
    MediaJson json;
    bool refuse = false;

    int Read(const std::string& text)
    {
        MediaJson parsed;
        if (GetJsonValue(text, parsed) != 0) {
            return -1;
        }
        json = parsed;
        refuse = json.IsMember("refuse");
        return 0;
    }
    /* Members of other over this one's. */
    void Merge(const Echo& other)
    {
        for (const std::string& name : other.json.GetMemberNames()) {
            json[name] = other.json[name];
        }
    }
};

class EchoParameters : public Parameters {
public:
    int InitMembers(const std::string& text) override { return echo.Read(text); }
    std::string ToJson() override { return echo.json.ToStyledString(); }
    void ToJson(MediaJson& json) const override { json = echo.json; }
    Echo echo;
};

class EchoRtp : public RtpParameters {
public:
    int InitMembers(const std::string& text) override
    {
        if (echo.Read(text) != 0 || echo.refuse) {
            return -1;
        }
        const MediaJson& j = echo.json;
        if (j.IsMember("userContextId")) {
            userContextId = j["userContextId"].AsUInt();
            Set(USER_CONTEXT_ID);
        }
        if (j.IsMember("maxChannelBandwidth")) {
            maxChannelBandwidth = j["maxChannelBandwidth"].AsUInt();
            Set(MAX_CHANNEL_BANDWIDTH);
        }
        if (j.IsMember("payload")) {
            payload = static_cast<uint8_t>(j["payload"].AsUInt());
            Set(PAYLOAD);
        }
        ReadAddress("remoteRtp", remoteRtp, REMOTE_ADDRESS);
        ReadAddress("remoteRtcp", remoteRtcp, REMOTE_ADDRESS);
        ReadAddress("localRtp", localRtp, LOCAL_ADDRESS);
        ReadAddress("localRtcp", localRtcp, LOCAL_ADDRESS);
        return 0;
    }
    std::string ToJson() override
    {
        MediaJson json;
        ToJson(json);
        return json.ToStyledString();
    }
    void ToJson(MediaJson& json) const override
    {
        json = echo.json;
        if (IsSet(REAL_TIME)) {
            json["realTimeStatis"]["bitRate"] = MediaJson(static_cast<unsigned>(realTime.bitRate));
            json["realTimeStatis"]["lostPer"] = MediaJson(static_cast<unsigned>(realTime.lostPer));
        }
    }
    /* The set members and the text of other over this record's. */
    void Apply(const EchoRtp& other)
    {
        if (other.IsSet(USER_CONTEXT_ID)) {
            userContextId = other.userContextId;
            Set(USER_CONTEXT_ID);
        }
        if (other.IsSet(MAX_CHANNEL_BANDWIDTH)) {
            maxChannelBandwidth = other.maxChannelBandwidth;
            Set(MAX_CHANNEL_BANDWIDTH);
        }
        if (other.IsSet(PAYLOAD)) {
            payload = other.payload;
            Set(PAYLOAD);
        }
        if (other.IsSet(REMOTE_ADDRESS)) {
            remoteRtp = other.remoteRtp;
            remoteRtcp = other.remoteRtcp;
            Set(REMOTE_ADDRESS);
        }
        if (other.IsSet(LOCAL_ADDRESS)) {
            localRtp = other.localRtp;
            localRtcp = other.localRtcp;
            Set(LOCAL_ADDRESS);
        }
        echo.Merge(other.echo);
    }

    Echo echo;

private:
    void ReadAddress(const char* key, Address& address, int member)
    {
        if (echo.json.IsMember(key)) {
            address.addressStr = echo.json[key]["addressStr"].AsString();
            address.port = static_cast<uint16_t>(echo.json[key]["port"].AsUInt());
            Set(member);
        }
    }
};

class EchoVideo : public VideoCodec {
public:
    int InitMembers(const std::string& text) override
    {
        if (echo.Read(text) != 0) {
            return -1;
        }
        const MediaJson& j = echo.json;
        const struct {
            const char* key;
            uint32_t* field;
            int member;
        } readers[] = {{"codecType", &codecType, CODEC_TYPE},  {"frameRate", &frameRate, FRAME_RATE},
                       {"bitRate", &bitRate, BIT_RATE},        {"originBitRate", &originBitRate, ORIGIN_BIT_RATE},
                       {"payload", &payload, PAYLOAD},         {"profile", &profile, PROFILE}};
        for (const auto& reader : readers) {
            if (j.IsMember(reader.key)) {
                *reader.field = j[reader.key].AsUInt();
                Set(reader.member);
            }
        }
        return 0;
    }
    std::string ToJson() override
    {
        MediaJson json;
        ToJson(json);
        return json.ToStyledString();
    }
    void ToJson(MediaJson& json) const override
    {
        json = echo.json;
        VideoCodec::ToJson(json);
    }
    void Apply(const EchoVideo& other)
    {
        for (int member = 0; member < MEMBER_COUNT; member++) {
            if (other.IsSet(member)) {
                Set(member);
            }
        }
        codecType = other.codecType;
        frameRate = other.frameRate;
        bitRate = other.bitRate;
        originBitRate = other.originBitRate;
        payload = other.payload;
        profile = other.profile;
        echo.Merge(other.echo);
    }

    Echo echo;
};

template <class Base> class EchoRecord : public Base {
public:
    int InitMembers(const std::string& text) override { return echo.Read(text); }
    std::string ToJson() override { return echo.json.ToStyledString(); }
    void ToJson(MediaJson& json) const override { json = echo.json; }
    Echo echo;
};
typedef EchoRecord<AudioCodec> EchoAudio;
typedef EchoRecord<MouseCodec> EchoMouse;

class TestControl : public MediaControl {
public:
    explicit TestControl(ZOriza& owner) : MediaControl(owner, kControlSlots) {}
    void OnStart(MediaStream*) override { SetStatus(RUNNING); }
    void OnStop(MediaStream*) override { SetStatus(STOPPED); }
    int OnCreate() override
    {
        SetStatus(CREATED);
        return 0;
    }
    void OnDestroy() override { SetStatus(IDLE); }
    void SetParam(Parameters&) override {}
};

/* A control whose one extension interface is Interface. */
template <class Iface> class InterfaceControl : public TestControl, public Iface {
public:
    explicit InterfaceControl(ZOriza& owner) : TestControl(owner) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<Iface*>(this); }
};

class RtpControl : public InterfaceControl<RtpInterface> {
public:
    using InterfaceControl::InterfaceControl;
    unsigned RequestFlowControl(unsigned bitrate) override
    {
        Log("RequestFlowControl", "rtp flow %#x %u", StreamOf(*this), bitrate);
        return 0;
    }
    unsigned GetBufferPool() override { return 0x77; }
    std::unique_ptr<RtpParameters> NewParameters() override
    {
        return std::unique_ptr<RtpParameters>(new (std::nothrow) EchoRtp());
    }
    unsigned UpdateToRtpChannel(RtpParameters& parameters) override
    {
        EchoRtp& record = static_cast<EchoRtp&>(parameters);
        if (record.echo.json.IsMember("rejectUpdate")) {
            Log("UpdateToRtpChannel", "rtp refused %#x", StreamOf(*this));
            return kFailed;
        }
        current_.Apply(record);
        Log("UpdateToRtpChannel", "rtp update %#x %s", StreamOf(*this), Compact(record.echo.json.ToStyledString()).c_str());
        return 0;
    }
    unsigned UpdateFromRtpChannel(RtpParameters& parameters) override
    {
        static_cast<EchoRtp&>(parameters).Apply(current_);
        return 0;
    }
    unsigned UpdateRealFromRtpChannel(RtpParameters& parameters) override
    {
        EchoRtp& record = static_cast<EchoRtp&>(parameters);
        record.Apply(current_);
        record.realTime.bitRate = 2000;
        record.realTime.lostPer = 1;
        record.Set(RtpParameters::REAL_TIME);
        return 0;
    }
    unsigned UpdateCryptoInfoToRtpChannel(RtpParameters& parameters) override
    {
        const RtpParameters& p = parameters;
        std::string keys;
        for (const RtpParameters::ZirCrypto::ZirKey& key : p.zirCrypto.keys) {
            keys += " zirkey " + std::to_string(key.algorithm) + "/" + std::to_string(key.payloadType) + "/" +
                    std::to_string(key.keyLength) + "/" + Hex(key.key, 4);
        }
        for (const RtpParameters::SecCrypto& set : p.secCrypto) {
            keys += " seckey " + std::to_string(set.encryptKeyLength) + "/" + Hex(set.encryptKey, 4) + "/" +
                    std::to_string(set.authKeyLength) + "/" + std::to_string(set.saltKeyLength) + "/" +
                    std::to_string(set.trailingWord2);
        }
        for (const RtpParameters::SrtpCrypto::SrtpKey& key : p.srtpCrypto.keys) {
            keys += " srtpkey " + Hex(key.masterKey, 4) + "/" + Hex(key.masterSalt, 4) + "/" +
                    std::to_string(key.mkiLength) + "/" + std::to_string(key.keyWord);
        }
        Log("UpdateCryptoInfoToRtpChannel", "rtp crypto %#x type %d iv %u/%s aad %u srtp %u/%u/%u%s",
            StreamOf(*this), p.cryptoType, p.zirCrypto.ivLength, Hex(p.zirCrypto.iv, 4).c_str(),
            p.zirCrypto.aadLength, p.srtpCrypto.words[0], p.srtpCrypto.masterKeyLength,
            p.srtpCrypto.trailingWords[3], keys.c_str());
        return current_.echo.json.IsMember("rejectCrypto") ? kFailed : 0;
    }
    void SetUserParam(unsigned userId, bool detection, bool autoBandwidth) override
    {
        Log("SetUserParam", "rtp user %#x %u detection %d auto %d", StreamOf(*this), userId, detection ? 1 : 0,
            autoBandwidth ? 1 : 0);
    }

private:
    EchoRtp current_;
};

class VideoCodecControl : public InterfaceControl<VideoCodecInterface> {
public:
    using InterfaceControl::InterfaceControl;
    void RecvAuxAnnoCapReady() override {}
    unsigned UpdateToVideoCodec(VideoCodec& parameters) override
    {
        EchoVideo& record = static_cast<EchoVideo&>(parameters);
        if (record.echo.refuse) {
            Log("UpdateToVideoCodec", "codec refused %#x", static_cast<unsigned>(MediaType()));
            return kFailed;
        }
        current_.Apply(record);
        Log("UpdateToVideoCodec", "codec update %#x stream %#x bitRate %u originBitRate %u %s",
            static_cast<unsigned>(MediaType()), StreamOf(*this), record.bitRate, record.originBitRate,
            Compact(record.echo.json.ToStyledString()).c_str());
        return 0;
    }
    unsigned UpdateFromVideoCodec(VideoCodec& parameters) override
    {
        static_cast<EchoVideo&>(parameters).Apply(current_);
        return 0;
    }
    unsigned UpdateRealFromVideoCodec(VideoCodec& parameters) override
    {
        EchoVideo& record = static_cast<EchoVideo&>(parameters);
        record.Apply(current_);
        record.frameRate = 25;
        record.Set(VideoCodec::FRAME_RATE);
        return 0;
    }
    unsigned GetInEngNo() override { return 40 + (GetControlId() & 0xffu); }
    unsigned FocreKeyFrame() override
    {
        Log("FocreKeyFrame", "codec key frame %#x", StreamOf(*this));
        return kFailed; /* the server answers 0 whatever this says */
    }
    std::unique_ptr<VideoCodec> NewParameters() override
    {
        return std::unique_ptr<VideoCodec>(new (std::nothrow) EchoVideo());
    }
    unsigned SetMediaPictureMode(bool moving) const override
    {
        Log("SetMediaPictureMode", "codec picture mode %d", moving ? 1 : 0);
        return 0;
    }
    void ClearCapList() override { Log("ClearCapList", "codec clear caps %#x", StreamOf(*this)); }
    unsigned SwitchParamByPayload(unsigned payload) override
    {
        Log("SwitchParamByPayload", "codec payload %#x %u", StreamOf(*this), payload);
        return 0;
    }

private:
    EchoVideo current_;
};

template <class Iface, class Record> class AudioLikeControl : public InterfaceControl<Iface> {
public:
    using InterfaceControl<Iface>::InterfaceControl;

protected:
    unsigned Update(const char* what, Parameters& parameters)
    {
        Record& record = static_cast<Record&>(parameters);
        if (record.echo.refuse) {
            Log(what, "%s refused", what);
            return kFailed;
        }
        current_.echo.Merge(record.echo);
        Log(what, "%s %#x %s", what, StreamOf(*this), Compact(record.echo.json.ToStyledString()).c_str());
        return 0;
    }
    Record current_;
};

class AudioCodecControl : public AudioLikeControl<AudioCodecInterface, EchoAudio> {
public:
    using AudioLikeControl::AudioLikeControl;
    std::unique_ptr<AudioCodec> NewParameters() override
    {
        return std::unique_ptr<AudioCodec>(new (std::nothrow) EchoAudio());
    }
    unsigned UpdateToAudioCodec(AudioCodec& parameters) override { return Update("audio update", parameters); }
    unsigned SendDtmf(const std::vector<char>& digits, unsigned pt, unsigned dialType) override
    {
        std::string text(digits.begin(), digits.end());
        Log("SendDtmf", "audio dtmf %#x [%s] pt %u type %u", StreamOf(*this), text.c_str(), pt, dialType);
        return 0;
    }
    unsigned UpdateRealFromAudioCodec(AudioCodec& parameters) override
    {
        static_cast<EchoAudio&>(parameters).echo.Merge(current_.echo);
        static_cast<EchoAudio&>(parameters).echo.json["realBitrate"] = MediaJson(64u);
        return 0;
    }
};

class MouseCodecControl : public AudioLikeControl<MouseCodecInterface, EchoMouse> {
public:
    using AudioLikeControl::AudioLikeControl;
    std::unique_ptr<MouseCodec> NewParameters() override
    {
        return std::unique_ptr<MouseCodec>(new (std::nothrow) EchoMouse());
    }
    unsigned UpdateToMouseCodec(MouseCodec& parameters) override { return Update("mouse update", parameters); }
};

class CaptureControl : public InterfaceControl<VideoCaptureInterface> {
public:
    using InterfaceControl::InterfaceControl;
    unsigned SetCaptureResolution(unsigned width, unsigned height) override
    {
        Log("SetCaptureResolution", "capture resolution %#x %ux%u", static_cast<unsigned>(MediaType()), width,
            height);
        return 0;
    }
    unsigned SetCameraQueueid(unsigned queueId) override
    {
        Log("SetCameraQueueid", "capture queue %u", queueId);
        return queueId == 0xFFFFFFFFu ? kFailed : 0;
    }
    unsigned SetAdaptMode(unsigned mode) override
    {
        Log("SetAdaptMode", "capture adapt mode %u", mode);
        return 0;
    }
};

/* Opens a control of type outside any stream; closed with Close. */
MediaControl* OpenLoose(int type)
{
    Media* media = Media::GetRegisterMedia(type);
    return media == nullptr ? nullptr : media->OpenControlById(0);
}

void CloseLoose(MediaControl*& control)
{
    if (control != nullptr) {
        control->CloseSelf();
        control = nullptr;
    }
}

/* Selects a camera unless the stream's parameters chose another type. */
class VideoSourceControl : public InterfaceControl<VideoSourceInterface> {
public:
    using InterfaceControl::InterfaceControl;
    ~VideoSourceControl() override { CloseLoose(selected_); }
    ZOrizaControl* GetSource() override
    {
        if (selected_ == nullptr && selectedType_ != 0) {
            selected_ = OpenLoose(selectedType_);
        }
        return selected_;
    }
    void Select(int type)
    {
        CloseLoose(selected_);
        selectedType_ = type;
    }

private:
    int selectedType_ = kCamera;
    MediaControl* selected_ = nullptr;
};

class ScreenInSourceControl : public InterfaceControl<ScreenInSourceInterface> {
public:
    using InterfaceControl::InterfaceControl;
    ~ScreenInSourceControl() override { CloseLoose(capture_); }
    ZOrizaControl* GetSource() override
    {
        if (capture_ == nullptr) {
            capture_ = OpenLoose(kCamera);
        }
        return capture_;
    }

private:
    MediaControl* capture_ = nullptr;
};

class VirtualImageControl : public InterfaceControl<VirtualImageInterface> {
public:
    using InterfaceControl::InterfaceControl;
    unsigned SetSourceDeviceId(unsigned deviceId) override
    {
        Log("SetSourceDeviceId", "virtual source device %#x", deviceId);
        return 0;
    }
    unsigned SetVirtualImage(MediaVirtualImage::ImageInfo info) override
    {
        Log("SetVirtualImage", "virtual image %u %s", info.imageType, info.path.c_str());
        return 0;
    }
};

class CamOutControl : public InterfaceControl<VirtualCameraOutInterface> {
public:
    using InterfaceControl::InterfaceControl;
    unsigned SetCamOutDefaultImage(std::string filePath) override
    {
        Log("SetCamOutDefaultImage", "cam out image %s", filePath.c_str());
        return filePath.empty() ? kFailed : 0;
    }
};

class TransferControl : public InterfaceControl<TransferInterface> {
public:
    using InterfaceControl::InterfaceControl;
    unsigned GetQueueId(unsigned& queueId) override
    {
        queueId = 0x30;
        return 0;
    }
};

class AppControl : public InterfaceControl<AppControlInterface> {
public:
    using InterfaceControl::InterfaceControl;
    AppInf GetAppInf() override
    {
        AppInf info;
        info.packageName = "com.example.board";
        info.className = "BoardActivity";
        info.taskId = -7;
        return info;
    }
    std::unique_ptr<Parameters> NewParameters() override
    {
        return std::unique_ptr<Parameters>(new (std::nothrow) EchoParameters());
    }
    unsigned UpdateParam(Parameters& parameters) override
    {
        Log("AppSetParam", "app param %s", Compact(parameters.ToJson()).c_str());
        return kFailed; /* the server does not pass this on */
    }
};

class WhiteBoardControl : public InterfaceControl<WhiteBoardInterface> {
public:
    using InterfaceControl::InterfaceControl;
    std::unique_ptr<Parameters> NewParameters() override
    {
        return std::unique_ptr<Parameters>(new (std::nothrow) EchoParameters());
    }
    unsigned UpdateParam(Parameters& parameters) override
    {
        Log("WhiteBoardSetParam", "whiteboard param %s", Compact(parameters.ToJson()).c_str());
        return 0;
    }
};

class AiOutControl : public InterfaceControl<AiOutInterface> {
public:
    using InterfaceControl::InterfaceControl;
    unsigned SetFrameQueue(unsigned queueId) override
    {
        Log("SetFrameQueue", "ai queue %#x", queueId);
        return 0;
    }
    unsigned SetFrameRate(unsigned frameRate) override
    {
        Log("SetFrameRate", "ai frame rate %u", frameRate);
        return 0;
    }
};

class TestMedia : public Media {
public:
    explicit TestMedia(int type) : Media(type, "StreamTestMedia") {}
    MediaControl* CreateControl(unsigned) override
    {
        switch (Type()) {
        case kRtp:
            return new (std::nothrow) RtpControl(*this);
        case kEncoder:
        case kDecoder:
            return new (std::nothrow) VideoCodecControl(*this);
        case kAudioEnc:
        case kAudioDec:
            return new (std::nothrow) AudioCodecControl(*this);
        case kMouseEnc:
            return new (std::nothrow) MouseCodecControl(*this);
        case kCamera:
            return new (std::nothrow) CaptureControl(*this);
        case kVideoSource:
            return new (std::nothrow) VideoSourceControl(*this);
        case kScreenIn:
            return new (std::nothrow) ScreenInSourceControl(*this);
        case kVirtualIn:
            return new (std::nothrow) VirtualImageControl(*this);
        case kCamOut:
            return new (std::nothrow) CamOutControl(*this);
        case kTransfer:
            return new (std::nothrow) TransferControl(*this);
        case kThirdIn:
            return new (std::nothrow) AppControl(*this);
        case kWhiteBoard:
            return new (std::nothrow) WhiteBoardControl(*this);
        case kAiOut:
            return new (std::nothrow) AiOutControl(*this);
        default:
            return new (std::nothrow) TestControl(*this);
        }
    }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

/* A media whose one extension interface is Interface. */
template <class Iface> class InterfaceMedia : public TestMedia, public Iface {
public:
    explicit InterfaceMedia(int type) : TestMedia(type) {}
    MediaInterface::AsInterface* Interfaces() override { return static_cast<Iface*>(this); }
};

std::atomic<bool> g_screenOutput{false};
std::atomic<unsigned> g_submitResult{0};

/* The display control of the screen's output port. */
class DisplayControl : public InterfaceControl<DisplayInterface> {
public:
    using InterfaceControl::InterfaceControl;
    unsigned SubmitDisplay() override
    {
        Log("SubmitDisplay", "submit display");
        return g_submitResult.load();
    }
};

/* The screen answers the output port's device id with its display control. */
class ScreenMedia : public TestMedia {
public:
    explicit ScreenMedia(int type) : TestMedia(type), display_(*this) {}
    std::list<ZOrizaControl*> GetControllerByDeviceId(unsigned deviceId) const override
    {
        if (g_screenOutput.load() && deviceId == kScreenOutput) {
            return {const_cast<DisplayControl*>(&display_)};
        }
        return TestMedia::GetControllerByDeviceId(deviceId);
    }

private:
    DisplayControl display_;
};

std::atomic<unsigned> g_mpFailures{0};
std::atomic<unsigned> g_startFailures{0};
/* What the encoder of the next started streams reports: a count and a
 * status (0: nothing). */
std::atomic<unsigned> g_encoderStartsLeft{0};
std::atomic<int> g_encoderStartStatus{3};
std::atomic<unsigned> g_waitingStarts{0};
std::atomic<bool> g_waitingLeavesOne{false};

class RtpManager : public InterfaceMedia<RtpManagerInterface> {
public:
    using InterfaceMedia::InterfaceMedia;
    unsigned RequestMultiFlowControl(std::unordered_map<unsigned, unsigned>& bitrates) override
    {
        std::map<unsigned, unsigned> sorted(bitrates.begin(), bitrates.end());
        std::string text;
        for (const auto& entry : sorted) {
            char item[32];
            snprintf(item, sizeof(item), " %#x=%u", entry.first, entry.second);
            text += item;
        }
        Log("RequestMultiFlowControl", "rtp multi flow%s", text.c_str());
        return 0;
    }
    unsigned UpdateRtpStatisticInfo(std::unordered_map<unsigned, std::unique_ptr<RtpParameters>>& records) override
    {
        for (auto& entry : records) {
            entry.second->realTime.bitRate = 3000 + (entry.first & 0xffu);
            entry.second->Set(RtpParameters::REAL_TIME);
        }
        Log("UpdateRtpStatisticInfo", "rtp statistics %zu", records.size());
        return 0;
    }
    int SetLogPrintTh(unsigned lineId, const RtpLogPrintTh& th) override
    {
        Log("SetLogPrintTh", "rtp log threshold %u %u/%u/%u", lineId, th.loss, th.jitter, th.delay);
        return lineId < 4 ? 0 : -1;
    }
    unsigned DispatchMsg(const char* data, unsigned length) override
    {
        Log("DispatchMsg", "rtp dispatch %u %s", length,
            Hex(reinterpret_cast<const uint8_t*>(data), std::min(length, 16u)).c_str());
        return 0;
    }
    /* Refuses as often as stream_test_set_mp_failures asked, then succeeds. */
    unsigned InitializeMediaProcess() override
    {
        unsigned left = g_mpFailures.load();
        bool refuse = left > 0 && g_mpFailures.compare_exchange_strong(left, left - 1);
        Log("InitializeMediaProcess", "rtp init media process %s", refuse ? "refused" : "done");
        return refuse ? 0xFFFFFFFFu : 0;
    }
};

class VideoCodecManager : public InterfaceMedia<VideoCodecManagerInterface> {
public:
    using InterfaceMedia::InterfaceMedia;
    /* The encoder status of a stream to the codec observers (type 5), as
     * the real encoder manager passes the engine's on. */
    void ReportEncoderStatus(unsigned streamId, int status)
    {
        MediaJson json;
        json["streamId"] = MediaJson(streamId);
        json["encStatus"] = MediaJson(status);
        const std::string text = json.ToStyledString();
        ForEachObserver<VideoCodecNotify>([&text](VideoCodecNotify& notify) {
            if (notify.GetObserverType() == 5) {
                notify.OnEncoderStatusNotify(text);
            }
        });
        Log("ReportEncoderStatus", "encoder status %#x %d", streamId, status);
    }
    void RecvDecoderStatus(unsigned, MediaResolution, unsigned) override {}
    void RecvDecoderRecreateReq(unsigned) override {}
    void RecvDecoderIframeReq(unsigned) override {}
    void RecvEncoderStatus(const void*) override {}
    void CodecResrcInsufficientNotify(const void*) override {}
    /* Encoder: two capabilities on 2 channels; decoder: one on 4. */
    unsigned GetCapabilty(std::vector<VideoCodec>& list, unsigned& maxChannel) override
    {
        VideoCodec first;
        first.codecType = 1;
        first.Set(VideoCodec::CODEC_TYPE);
        first.profile = 66;
        first.Set(VideoCodec::PROFILE);
        if (Type() == kEncoder) {
            first.bitRate = 4096;
            first.Set(VideoCodec::BIT_RATE);
            list.push_back(first);
            VideoCodec second;
            second.codecType = 4;
            second.Set(VideoCodec::CODEC_TYPE);
            list.push_back(second);
            maxChannel = 2;
        } else {
            first.payload = 106;
            first.Set(VideoCodec::PAYLOAD);
            list.push_back(first);
            maxChannel = 4;
        }
        return 0;
    }
    unsigned UpdateVideoCodecRealInfo(std::unordered_map<unsigned, std::unique_ptr<VideoCodec>>& records) override
    {
        for (auto& entry : records) {
            entry.second->frameRate = 30;
            entry.second->Set(VideoCodec::FRAME_RATE);
        }
        Log("UpdateVideoCodecRealInfo", "codec real info %#x %zu", static_cast<unsigned>(Type()), records.size());
        return 0;
    }
};

class AudioCodecManager : public InterfaceMedia<AudioCodecManagerInterface> {
public:
    using InterfaceMedia::InterfaceMedia;
    void BandwidthNotify(unsigned, unsigned) override {}
    /* Decoder: one capability on 2 channels; encoder: none on 3. */
    unsigned GetCapabilty(std::vector<std::unique_ptr<AudioCodec>>& list, unsigned& maxChannel) override
    {
        if (Type() == kAudioDec) {
            std::unique_ptr<EchoAudio> record(new (std::nothrow) EchoAudio());
            if (record == nullptr || record->InitMembers("{\"codecType\":\"OPUS\",\"sampleRates\":[5]}") != 0) {
                return kFailed;
            }
            list.push_back(std::move(record));
            maxChannel = 2;
        } else {
            maxChannel = 3;
        }
        return 0;
    }
};

class ScreenInManager : public InterfaceMedia<ScreenInManagerInterface> {
public:
    using InterfaceMedia::InterfaceMedia;
    void RecvSourceState(unsigned, unsigned) override {}
    unsigned UpdateSource(unsigned screenId) override
    {
        Log("UpdateSource", "screen in source %u", screenId);
        return screenId == 9 ? kFailed : 0;
    }
    /* The server hands over a list of num window handles. */
    unsigned SetFilterWindow(unsigned num, unsigned long* windows, bool add) override
    {
        std::string list;
        for (unsigned i = 0; i < num; i++) {
            char item[24];
            snprintf(item, sizeof(item), " %#lx", windows[i]);
            list += item;
        }
        Log("SetFilterWindow", "screen in filter %s %u%s", add ? "add" : "del", num, list.c_str());
        return num == 0 ? kFailed : 0;
    }
};

class DecInManager : public InterfaceMedia<VideoDecInInterface> {
public:
    using InterfaceMedia::InterfaceMedia;
    unsigned FreezeDecoder(unsigned engineNo, bool freeze, bool iframeDefreeze) override
    {
        Log("FreezeDecoder", "decin freeze %u %d %d", engineNo, freeze ? 1 : 0, iframeDefreeze ? 1 : 0);
        return 0;
    }
};

TestMedia* MakeMedia(int type)
{
    switch (type) {
    case kRtp:
        return new (std::nothrow) RtpManager(type);
    case kEncoder:
    case kDecoder:
        return new (std::nothrow) VideoCodecManager(type);
    case kAudioEnc:
    case kAudioDec:
        return new (std::nothrow) AudioCodecManager(type);
    case kScreenIn:
        return new (std::nothrow) ScreenInManager(type);
    case kDecIn:
        return new (std::nothrow) DecInManager(type);
    case kScreen:
        return new (std::nothrow) ScreenMedia(type);
    default:
        return new (std::nothrow) TestMedia(type);
    }
}

class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override
    {
        unsigned left = g_startFailures.load();
        if (left > 0 && g_startFailures.compare_exchange_strong(left, left - 1)) {
            /* As a stream whose control does not start: it stops again. */
            Log("Start", "start refused %#x", StreamId());
            RunStatusNotify(STOP);
            return;
        }
        unsigned waiting = g_waitingStarts.load();
        if (waiting > 0 && g_waitingStarts.compare_exchange_strong(waiting, waiting - 1)) {
            StartWaiting();
            return;
        }
        Log("Start", "start %#x", StreamId());
        StartScreenShare();
        RunStatusNotify(RUNNING);
        ReportEncoderStart();
    }
    void Stop() override
    {
        Log("Stop", "stop %#x", StreamId());
        StopScreenShare();
        RunStatusNotify(STOP);
    }
    /* Ends the stream: the destructor closes the controls and frees the slot. */
    void Release() override { delete this; }

    /* Raw records and command texts; {"selectSource": type} picks the
     * source of a video-source control. */
    int SetParameters(Parameters& parameters) override
    {
        std::string text = parameters.GetOctValue();
        Log("SetParameters", "set parameters %#x %s", StreamId(), Compact(text).c_str());
        Echo echo;
        if (echo.Read(text) != 0 || echo.refuse) {
            return -1;
        }
        if (echo.json.IsMember("selectSource")) {
            ZOrizaControl* source = SourceControl();
            if (source == nullptr || source->MediaType() != kVideoSource) {
                return -1;
            }
            static_cast<VideoSourceControl*>(source)->Select(echo.json["selectSource"].AsInt());
        }
        last_ = text;
        return 0;
    }
    std::unique_ptr<Parameters> GetParameters() override
    {
        if (last_.empty()) {
            return std::unique_ptr<Parameters>();
        }
        std::unique_ptr<EchoParameters> record(new (std::nothrow) EchoParameters());
        if (record != nullptr) {
            record->InitMembers(last_);
        }
        return std::unique_ptr<Parameters>(std::move(record));
    }
    int UpdateSource(unsigned deviceId) override
    {
        Log("UpdateSource", "update source %#x to %#x", StreamId(), deviceId);
        return Media::GetRegisterMedia(static_cast<int>(deviceId & 0xffff0000u)) != nullptr ? 0 : -1;
    }
    int UpdateSourceByStreamId(unsigned streamId) override
    {
        Log("UpdateSourceByStreamId", "update source %#x to stream %#x", StreamId(), streamId);
        return streamId != StreamId() && ZOrizaStream::QueryStreamById(streamId) != nullptr ? 0 : -1;
    }

    /* Views: logged with the members the server sets. */
    int StartPreview(Parameters& parameters) override { return LogView("StartPreview", "preview", parameters); }
    int SetDisplayParam(Parameters& parameters) override { return LogView("SetDisplayParam", "display", parameters); }
    int EraseDisplayParam(unsigned long key) override
    {
        Log("EraseDisplayParam", "erase display %#x %lu", StreamId(), key);
        return 0;
    }
    int StopPreview() override
    {
        Log("StopPreview", "stop preview %#x", StreamId());
        return 0;
    }

    /* Opens the chain; false when a control cannot be opened. */
    bool Build(const std::vector<int>& types, unsigned sourceDevice)
    {
        for (size_t i = 0; i < types.size(); i++) {
            if (CreateControl(types[i], i == 0 ? sourceDevice : 0) == nullptr) {
                return false;
            }
        }
        RunStatusNotify(READY);
        return true;
    }

private:
    /* A stream with an encoder of this module's encoder manager reports
     * how the encoder started. */
    void ReportEncoderStart()
    {
        if (GetControl(kEncoder) == nullptr) {
            return;
        }
        auto* manager = dynamic_cast<VideoCodecManager*>(Media::GetRegisterMedia(kEncoder));
        if (manager == nullptr) {
            return;
        }
        int status = 3;
        unsigned left = g_encoderStartsLeft.load();
        if (left > 0 && g_encoderStartsLeft.compare_exchange_strong(left, left - 1)) {
            status = g_encoderStartStatus.load();
        }
        if (status != 0) {
            manager->ReportEncoderStatus(StreamId(), status);
        }
    }
    /* The real screen-in device's source and the encoder behind it, when
     * the stream was made from them (else false). */
    bool ScreenShare(MediaControl*& source, MediaControl*& encoder)
    {
        source = GetControl(kScreenIn);
        encoder = GetControl(kEncoder);
        return source != nullptr && encoder != nullptr &&
               MediaInterface::InterfaceCast<ScreenInSourceInterface>(source) != nullptr;
    }
    /* A share from the screen-in device runs as a video encode stream runs
     * it: the source starts, the encoder takes the source's capture as its
     * input and starts. */
    void StartScreenShare()
    {
        MediaControl* source = nullptr;
        MediaControl* encoder = nullptr;
        if (!ScreenShare(source, encoder)) {
            return;
        }
        source->OnStart(this);
        VideoCodecInterface* codec = MediaInterface::InterfaceCast<VideoCodecInterface>(encoder);
        unsigned connected = codec != nullptr ? codec->ConnectCodec(*source) : kFailed;
        encoder->OnStart(this);
        Log("Start", "screen share %#x source state %d connect %u", StreamId(),
            static_cast<int>(source->ControlStatus()), connected);
    }
    /* As a decode stream starts: its controls run and RUNNING waits for the
     * first decoded picture. Leaving the last control out is a start that
     * failed half-way. */
    void StartWaiting()
    {
        std::list<ZOrizaControl*> controls = GetController();
        if (g_waitingLeavesOne.load() && !controls.empty()) {
            controls.pop_back();
        }
        for (ZOrizaControl* c : controls) {
            MediaControl* control = GetControl(c->MediaType());
            if (control != nullptr) {
                control->OnStart(this);
            }
        }
        Log("Start", "start waiting %#x", StreamId());
        RunStatusNotify(CREATE);
    }
    void StopScreenShare()
    {
        MediaControl* source = nullptr;
        MediaControl* encoder = nullptr;
        if (ScreenShare(source, encoder)) {
            source->OnStop(this);
            encoder->OnStop(this);
        }
    }

    int LogView(const char* function, const char* what, Parameters& parameters)
    {
        DisplayViewParam* view = dynamic_cast<DisplayViewParam*>(&parameters);
        if (view == nullptr) {
            return -1;
        }
        Log(function, "%s %#x surface %" PRIu64 " rect %d,%d,%dx%d scale %u mirror %d display %d mode %u screen %u",
            what, StreamId(), view->surface, view->rect.x, view->rect.y, view->rect.width, view->rect.height,
            view->scaleMode, view->mirror ? 1 : 0, view->display ? 1 : 0, view->mode, view->screenId);
        return 0;
    }

    std::string last_;
};

/* The device of stream's source when it is of sourceType, else 0 (the default). */
unsigned SourceDevice(ZOrizaStream* stream, int sourceType)
{
    ZOrizaControl* source = stream != nullptr ? stream->SourceControl() : nullptr;
    unsigned device = source != nullptr ? source->GetDeviceId() : 0;
    return (device & 0xffff0000u) == static_cast<unsigned>(sourceType) ? device : 0;
}

const int kMouseEncGroup = 0x40b0000;

struct GroupSpec {
    int type;
    int slots;
    std::vector<int> chain; /* source first */
};

const GroupSpec kGroups[] = {
    {0x4010000, 4, {kScreen, kEncoder, kRtp}},   {0x4020000, 2, {kDecoder, kScreen, kRtp}},
    {0x4030000, 2, {kScreen, kEncoder, kRtp}},   {0x4070000, 2, {kAudioEnc, kRtp}},
    {0x4080000, 2, {kAudioDec, kRtp}},           {0x40b0000, 2, {kScreen, kMouseEnc, kRtp}},
    {0x40d0000, 2, {kDecoder, kScreen}},         {0x4250000, 2, {kVirtualIn, kCamOut}},
};

class TestGroup : public MediaStreamGroup {
public:
    explicit TestGroup(const GroupSpec& spec) : MediaStreamGroup(spec.type, spec.slots), spec_(spec) {}

    MediaStream* CreateStream() override
    {
        /* Beside the real screen module a cursor share is, as the mouse
         * encode stream makes it, the cursor encoder and the RTP channel. */
        if (spec_.type == kMouseEncGroup && LeftToOthers(kScreen)) {
            return MakeChain({kMouseEnc, kRtp}, 0);
        }
        return Make(SourceType(), 0);
    }
    MediaStream* CreateStream(unsigned deviceId) override
    {
        /* A device of another module (a microphone) goes in front of the chain. */
        int deviceType = static_cast<int>(deviceId & 0xffff0000u);
        if (deviceId != 0 && deviceType != SourceType() &&
            std::find(std::begin(kMediaTypes), std::end(kMediaTypes), deviceType) == std::end(kMediaTypes)) {
            std::vector<int> chain = spec_.chain;
            chain.insert(chain.begin(), deviceType);
            return MakeChain(chain, deviceId);
        }
        return Make(SourceType(), deviceId);
    }
    MediaStream* CreateStream(int forkType) override
    {
        ZOrizaStream* from = ZOrizaStream::QueryStream(forkType);
        return from == nullptr ? nullptr : Make(SourceType(), SourceDevice(from, SourceType()));
    }
    MediaStream* CreateStreamFromSource(int source) override { return Make(source, 0); }
    void FlushStreamsDisplay(const std::vector<unsigned int>& streamIds) override
    {
        std::string list;
        for (unsigned id : streamIds) {
            char one[16];
            snprintf(one, sizeof(one), " %#x", id);
            list += one;
        }
        Log("FlushStreamsDisplay", "flush display %#x%s", static_cast<unsigned>(GroupType()), list.c_str());
    }
    MediaStream* ForkStreamFromStreamId(unsigned streamId) override
    {
        ZOrizaStream* from = ZOrizaStream::QueryStreamById(streamId);
        return from == nullptr ? nullptr : Make(SourceType(), SourceDevice(from, SourceType()));
    }

private:
    int SourceType() const { return spec_.chain[0]; }

    MediaStream* Make(int source, unsigned sourceDevice)
    {
        std::vector<int> chain = spec_.chain;
        chain[0] = source;
        return MakeChain(chain, sourceDevice);
    }

    MediaStream* MakeChain(const std::vector<int>& chain, unsigned sourceDevice)
    {
        unsigned id = GenerateId();
        if (id == 0) {
            return nullptr;
        }
        TestStream* stream = new (std::nothrow) TestStream(*this, id);
        if (stream == nullptr) {
            return nullptr;
        }
        if (!stream->Build(chain, sourceDevice)) {
            delete stream;
            return nullptr;
        }
        return stream;
    }

    const GroupSpec& spec_;
};

bool g_groupsDown = false;

} // namespace

/* Types that the real modules loaded beside this one provide: a list of
 * hexadecimal types in MCSRV_STREAM_LEAVE ("0x2020000,0x2030000"). */
bool LeftToOthers(int type)
{
    const char* list = getenv("MCSRV_STREAM_LEAVE");
    if (list == nullptr) {
        return false;
    }
    char text[16];
    snprintf(text, sizeof(text), "%#x", static_cast<unsigned>(type));
    for (const char* at = strstr(list, text); at != nullptr; at = strstr(at + 1, text)) {
        const char end = at[strlen(text)];
        if ((at == list || at[-1] == ',') && (end == '\0' || end == ',')) {
            return true;
        }
    }
    return false;
}

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_query(
    const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    for (int type : kMediaTypes) {
        if (!LeftToOthers(type)) {
            info->types.push_back(type);
        }
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* info)
{
    for (int type : kMediaTypes) {
        if (LeftToOthers(type)) {
            continue;
        }
        if (Media::GetRegisterMedia(type) == nullptr) {
            TestMedia* media = MakeMedia(type);
            if (media == nullptr) {
                return -1;
            }
            Media::RegisterMedia(*media, Parameters());
        }
        info->types.push_back(type);
    }
    for (const GroupSpec& spec : kGroups) {
        if (MediaStreamGroup::GetGroup(spec.type) == nullptr) {
            TestGroup* made = new (std::nothrow) TestGroup(spec);
            if (made == nullptr || MediaStreamGroup::RegisterGroup(*made) != 0) {
                delete made;
                return -1;
            }
        }
    }
    g_groupsDown = false;
    return 0;
}

/* Gives the screen its output port on video port 0, whose display control
 * answers submitResult. */
extern "C" __attribute__((visibility("default"))) void stream_test_screen_output(unsigned submitResult)
{
    static PortInfo port(kScreenOutput);
    g_submitResult.store(submitResult);
    if (!g_screenOutput.exchange(true)) {
        port.SetIsOutput(true);
        MediaDevice::g_RegisterInfo.push_back(&port);
    }
}

/* How many media-process initialisations the RTP manager refuses next. */
extern "C" __attribute__((visibility("default"))) void stream_test_set_mp_failures(unsigned count)
{
    g_mpFailures.store(count);
}

/* How many stream starts are refused next. */
extern "C" __attribute__((visibility("default"))) void stream_test_refuse_starts(unsigned count)
{
    g_startFailures.store(count);
}

/* How many stream starts next leave the stream waiting in CREATE for a
 * first picture, with every control running or (leaveOne) all but the last. */
extern "C" __attribute__((visibility("default"))) void stream_test_waiting_starts(unsigned count, int leaveOne)
{
    g_waitingLeavesOne.store(leaveOne != 0);
    g_waitingStarts.store(count);
}

/* How the encoders of the next count started streams report their start:
 * status 4 a failed creation, 0 nothing (3, the first picture, otherwise). */
extern "C" __attribute__((visibility("default"))) void stream_test_encoder_starts(unsigned count, int status)
{
    g_encoderStartStatus.store(status);
    g_encoderStartsLeft.store(count);
}

extern "C" __attribute__((visibility("default"))) void nuvi_mediacontrol_module_unload(int type)
{
    /* Streams first: they close controls of the media. */
    if (!g_groupsDown) {
        g_groupsDown = true;
        for (const GroupSpec& spec : kGroups) {
            MediaStreamGroup* found = MediaStreamGroup::GetGroup(spec.type);
            if (found != nullptr) {
                found->Shutdown();
            }
        }
    }
    if (g_screenOutput.exchange(false)) {
        MediaDevice::g_RegisterInfo.remove_if([](PortInfo* port) { return port->GetDeviceId() == kScreenOutput; });
    }
    Media* media = Media::GetRegisterMedia(type);
    if (media != nullptr) {
        media->Shutdown();
    }
}
