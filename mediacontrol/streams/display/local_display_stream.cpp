/*
 * Local display streams: the group's builds, the stream's run state, its
 * source events, source switches, configuration changes and the commands of
 * SetParameters (snapshot, camera preview, application).
 */
#include "local_display_stream.h"

#include <new>

#include "media_device.h"
#include "media_logger.h"
#include "secbnd.h"

#define LDSG_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "LocalDisplayStreamGroup", __LINE__, __VA_ARGS__)
#define LDS_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)
#define LDS_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "LocalDisplayStream", __LINE__, __VA_ARGS__)

namespace {

/* Sources whose update events the stream follows. */
const unsigned kObservedSources[] = {DEVICE_OPS_IN,   DEVICE_PRESENTATION_SOURCE, DEVICE_HDMI_IN,
                                     DEVICE_VIDEO_SOURCE, DEVICE_TYPE_C,          DEVICE_3RD_IN,
                                     DEVICE_WIRLESS_IN, DEVICE_USB_IN,            DEVICE_CAST_IN};

/* Sources that can take a snapshot. */
const unsigned kSnapshotSources[] = {DEVICE_TYPE_C, DEVICE_OPS_IN, DEVICE_HDMI_IN, DEVICE_WIRLESS_IN, DEVICE_CAST_IN};

template <size_t N> bool IsIn(const unsigned (&table)[N], unsigned type)
{
    for (unsigned entry : table) {
        if (entry == type) {
            return true;
        }
    }
    return false;
}

bool SourceUpdateSizeChanged(unsigned flags) { return (flags & VIDEO_SOURCE_UPDATE_SIZE) != 0; }

/* A stream of the id with its controls opened from the source; nullptr,
 * logged as func with the given lines, on failure. */
template <typename Source>
MediaStream* BuildStream(MediaStreamGroup& group, unsigned id, Source source, const char* func,
                         const char* noMemory, const char* noController)
{
    if (id == 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, func, "LocalDisplayStreamGroup", __LINE__,
                              "the number of stream exceeds the maximum.");
        return nullptr;
    }
    LocalDisplayStream* stream = new (std::nothrow) LocalDisplayStream(group, id);
    if (stream == nullptr) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, func, "LocalDisplayStreamGroup", __LINE__, noMemory);
        return nullptr;
    }
    if (stream->CreateController(source) != 0) {
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, func, "LocalDisplayStreamGroup", __LINE__, noController);
        stream->Release();
        return nullptr;
    }
    return stream;
}

} // namespace

/* ---- group ---- */

LocalDisplayStreamGroup::LocalDisplayStreamGroup() : MediaStreamGroup(STREAM_LOCAL_DISPLAY, LOCAL_DISPLAY_SLOTS) {}

LocalDisplayStreamGroup::~LocalDisplayStreamGroup() { CleanUp(); }

MediaStream* LocalDisplayStreamGroup::CreateStream()
{
    LDSG_LOG(LEVEL_ERROR, "Not support this method");
    return nullptr;
}

MediaStream* LocalDisplayStreamGroup::CreateStream(int)
{
    LDSG_LOG(LEVEL_ERROR, "Not support this method");
    return nullptr;
}

MediaStream* LocalDisplayStreamGroup::CreateStream(unsigned deviceId)
{
    return BuildStream(*this, GenerateId(), deviceId, __func__, "new failed", "Create controller failed.");
}

MediaStream* LocalDisplayStreamGroup::CreateStreamFromSource(int deviceType)
{
    return BuildStream(*this, GenerateId(), deviceType, __func__, "new failed.", "CreateController controller failed.");
}

void LocalDisplayStreamGroup::DestoryStream(unsigned streamId)
{
    MediaStream* stream = GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}

/* ---- stream: build ---- */

LocalDisplayStream::LocalDisplayStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId), group_(group)
{
    cameraState_ = MediaConfigGetIntValue(LOCAL_DISPLAY_KEY_CAMERA_STATE);
    motionFluencyMode_ = MediaConfigGetIntValue(LOCAL_DISPLAY_KEY_MOTION_FLUENCY);
    MediaConfigAddValueListener(LOCAL_DISPLAY_KEY_MOTION_FLUENCY, *this);
    MediaConfigAddValueListener(LOCAL_DISPLAY_KEY_MINIPC, *this);
}

/* The ConfigListener base leaves every key; the base stream closes the source. */
LocalDisplayStream::~LocalDisplayStream() = default;

void LocalDisplayStream::ListenSource(MediaControl& source)
{
    if (IsIn(kObservedSources, static_cast<unsigned>(source.MediaType()))) {
        VideoControlNotify::Listen(source);
    }
}

int LocalDisplayStream::CreateController(unsigned deviceId)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    MediaControl* source = CreateControl(static_cast<int>(MediaGetDeviceTypeById(deviceId)), deviceId);
    if (source == nullptr) {
        LDS_LOG(LEVEL_ERROR, "vi create failed.");
        return -1;
    }
    ListenSource(*source);
    return 0;
}

int LocalDisplayStream::CreateController(int deviceType)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    const unsigned type = static_cast<unsigned>(deviceType);
    unsigned deviceId = 0;
    if (type != DEVICE_VIRTUAL_IN) {
        deviceId = type; /* when the device has no first port */
        ZOrizaDevice* device = MediaInterface::DeviceInterfaceCast<ZOrizaDevice>(ZOriza::GetMedia(deviceType));
        if (device == nullptr) {
            LDS_TRACE(LEVEL_ERROR, "No such device. DeviceType = %x.", type);
        } else {
            std::list<PortInfo*> ports = device->GetDevicePort();
            if (ports.empty()) {
                LDS_LOG(LEVEL_ERROR, "port list is empty.");
            } else if (ports.front() == nullptr) {
                LDS_LOG(LEVEL_ERROR, "port list front is nullptr.");
            } else {
                deviceId = ports.front()->GetDeviceId();
            }
        }
    }
    MediaControl* source = CreateControl(deviceType, deviceId);
    if (source == nullptr) {
        LDS_LOG(LEVEL_ERROR, "vi create failed.");
        return -1;
    }
    ListenSource(*source);
    return 0;
}

/* ---- stream: run state ---- */

void LocalDisplayStream::Start()
{
    MediaControl* source = GetInput();
    if (source == nullptr) {
        LDS_LOG(LEVEL_ERROR, "source control is nullptr.");
        return;
    }
    if (source->ControlStatus() == ZOrizaControl::IDLE) {
        LDS_LOG(LEVEL_INFO, "Waiting device[%#x] resolution.", source->GetDeviceId());
        return;
    }
    source->Start();
    if (source->ControlStatus() != ZOrizaControl::RUNNING) {
        LDS_LOG(LEVEL_ERROR, "vi start failed.");
        return;
    }
    SetAudioLocalPlay(true);
    if (static_cast<unsigned>(source->MediaType()) == DEVICE_OPS_IN) {
        VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(source);
        if (capture == nullptr || capture->GetViWidth() == 0 || capture->GetViHeight() == 0) {
            RunStatusNotify(READY);
            LDS_LOG(LEVEL_WARNING, "No resolution [%s]", source->MediaName().c_str());
            return;
        }
    }
    RunStatusNotify(RUNNING);
}

void LocalDisplayStream::Stop()
{
    MediaControl* source = GetInput();
    if (source != nullptr) {
        source->Stop();
    }
    SetAudioLocalPlay(false);
    RunStatusNotify(STOP);
}

void LocalDisplayStream::Suspend()
{
    MediaControl* source = GetInput();
    if (source != nullptr) {
        source->Stop();
    }
    if (MediaConfigGetIntValue(LOCAL_DISPLAY_KEY_MINIPC) == 1 && source != nullptr &&
        static_cast<unsigned>(source->MediaType()) == DEVICE_TYPE_C) {
        LDS_LOG(LEVEL_INFO, "miniPC mode enable, continue audio local play!");
    } else {
        SetAudioLocalPlay(false);
    }
    RunStatusNotify(SUSPEND);
}

void LocalDisplayStream::Release()
{
    (void)StopPreview();
    if (cameraPreview_) {
        DeinitCameraPreview();
    }
    group_.DestoryStream(StreamId()); /* deletes this */
}

/* ---- stream: source events ---- */

void LocalDisplayStream::SourceUpdate(const ZOrizaControl& source, unsigned flags)
{
    RefreshDisplay();
    RefreshAudioPlay(source, flags);
    MediaControl* input = GetInput();
    if (input == nullptr) {
        LDS_LOG(LEVEL_ERROR, "source control is nullptr.");
        return;
    }
    if (input->ControlStatus() == ZOrizaControl::IDLE && SourceUpdateSizeChanged(flags)) {
        LDS_LOG(LEVEL_INFO, "restart stream[%#x].", StreamId());
        (void)input->OnCreate();
        Start();
        return;
    }
    LDS_LOG(LEVEL_INFO, "SourceUpdate RunStatus=%d", static_cast<int>(RunStatus()));
    if (RunStatus() == READY) {
        RunStatusNotify(RUNNING);
    } else if (RunStatus() == RUNNING) {
        Subject<ZOrizaStream>::ForEachObserver<StreamNotify>(
            [this, flags](StreamNotify& notify) { notify.RecvResolution(*this, flags); });
    }
}

void LocalDisplayStream::ReceiveFrashFrameRequest(const ZOrizaControl&)
{
    NotifyStreamObservers([this](StreamCallback& notify) { notify.FrashFrameRequest(*this); });
}

/* ---- stream: sources ---- */

void LocalDisplayStream::SaveHistorySource(unsigned deviceId)
{
    history_.push_back(deviceId);
    while (history_.size() > LOCAL_DISPLAY_HISTORY_MAX) {
        history_.pop_front();
    }
}

std::list<unsigned> LocalDisplayStream::GetSourceHistory() const { return history_; }

int LocalDisplayStream::UpdateSource(unsigned id)
{
    if (cameraPreview_) {
        UpdateSourceInCameraPreview(id);
        return 0;
    }
    MediaControl* old = GetInput();
    if (old == nullptr) {
        LDS_LOG(LEVEL_ERROR, "get source controll failed");
        return -1;
    }
    const unsigned oldDeviceId = old->GetDeviceId();
    unsigned newDeviceId = 0;
    if (MediaClassIndex(id) != MEDIA_CLASS_STREAM_GROUP) {
        MediaControl* replacement = UpdateControl(static_cast<int>(MediaGetDeviceTypeById(id)), id, *old);
        if (replacement == nullptr) {
            LDS_LOG(LEVEL_ERROR, "update source controll failed");
            return -1;
        }
        newDeviceId = replacement->GetDeviceId();
        ListenSource(*replacement);
    } else {
        ZOrizaStream* other = ZOrizaStream::QueryStreamById(id);
        if (other == nullptr) {
            LDS_LOG(LEVEL_ERROR, "inst is null, streamId:%#x!", id);
            return -1;
        }
        MediaControl* shared = dynamic_cast<MediaControl*>(other->SourceControl());
        if (shared == nullptr) {
            LDS_LOG(LEVEL_ERROR, "get source control error, streamId:%#x!", id);
            return -1;
        }
        if (UpdateControl(*shared, *old) != 0) {
            LDS_LOG(LEVEL_ERROR, "update source controll failed");
            return -1;
        }
        newDeviceId = shared->GetDeviceId();
    }
    SaveHistorySource(oldDeviceId);
    SourceUpdateNotify(oldDeviceId, newDeviceId);
    return 0;
}

/* ---- stream: configuration ---- */

void LocalDisplayStream::OnValueChange(std::string key, std::string)
{
    if (key == LOCAL_DISPLAY_KEY_CAMERA_STATE) {
        UpdateDisplayByCameraState();
    } else if (key == LOCAL_DISPLAY_KEY_MOTION_FLUENCY) {
        motionFluencyMode_ = MediaConfigGetIntValue(LOCAL_DISPLAY_KEY_MOTION_FLUENCY);
        UpdateMotionFluencyDisplayMode();
    } else if (key == LOCAL_DISPLAY_KEY_MINIPC) {
        OnMinipcModeChange(MediaConfigGetIntValue(LOCAL_DISPLAY_KEY_MINIPC));
    }
}

/* ---- stream: commands ---- */

int LocalDisplayStream::SetParameters(Parameters& parameters)
{
    MediaJson json;
    if (GetJsonValue(parameters.GetOctValue(), json) != 0) {
        LDS_LOG(LEVEL_ERROR, "GetJsonValue failed, streamId %#x.", StreamId());
        return -1;
    }
    const MediaJson& request = json;
    if (request.IsMember("cmd")) {
        typedef int (LocalDisplayStream::*Handler)(const MediaJson&);
        static const struct {
            const char* name;
            Handler handler;
        } commands[] = {
            {"snapshot", &LocalDisplayStream::OnSnapshot},
            {"cameraPreview", &LocalDisplayStream::OnCameraPreview},
        };
        const std::string cmd = request["cmd"].AsString();
        for (const auto& command : commands) {
            if (cmd == command.name) {
                return (this->*command.handler)(request);
            }
        }
        LDS_LOG(LEVEL_ERROR, "no match cmd %s", cmd.c_str());
        return -1;
    }
    if (request.IsMember("packageName") && request.IsMember("className")) {
        const std::string packageName = request["packageName"].AsString();
        const std::string className = request["className"].AsString();
        Subject<ZOrizaStream>::ForEachObserver<StreamNotify>([this, &packageName, &className](StreamNotify& notify) {
            notify.SetApplication(*this, packageName, className);
        });
    }
    return 0;
}

int LocalDisplayStream::OnSnapshot(const MediaJson& json)
{
    VideoCaptureInterface::SnapshotParam param;
    if (json.IsMember("format")) {
        param.format = json["format"].AsInt();
    }
    if (json.IsMember("width")) {
        param.width = json["width"].AsUInt();
    }
    if (json.IsMember("height")) {
        param.height = json["height"].AsUInt();
    }
    const unsigned queueId = static_cast<unsigned>(json["snapshotQueueId"].AsInt());
    if (Snapshot(queueId, param) != 0) {
        LDS_LOG(LEVEL_ERROR, "Snapshot failed, queueId:%#x fmt %d width %u height %u", queueId, param.format,
                param.width, param.height);
        return -1;
    }
    LDS_LOG(LEVEL_INFO, "Snapshot succ, queueId:%#x fmt %d width %u height %u", queueId, param.format, param.width,
            param.height);
    return 0;
}

int LocalDisplayStream::Snapshot(unsigned queueId, VideoCaptureInterface::SnapshotParam& param)
{
    MediaControl* source = GetInput();
    if (source == nullptr) {
        LDS_LOG(LEVEL_ERROR, "get controller failed");
        return -1;
    }
    if (!IsIn(kSnapshotSources, static_cast<unsigned>(source->MediaType()))) {
        LDS_LOG(LEVEL_ERROR, "controller type error");
        return -1;
    }
    VideoCaptureInterface* capture = MediaInterface::InterfaceCast<VideoCaptureInterface>(source);
    if (capture == nullptr || capture->Snapshot(queueId, param) != 0) {
        LDS_LOG(LEVEL_ERROR, "Snapshot failed queueId:%u", queueId);
        return -1;
    }
    return 0;
}

std::string LocalDisplayStream::PrintStream()
{
    char line[128];
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", StreamId(),
                  static_cast<unsigned>(StreamType()), RunStatusString().c_str()) < 0) {
        return "get Local Display Stream param failed!";
    }
    return std::string("[Local Display Stream]\r\n") + line;
}
