/*
 * Virtual camera transport streams: built from a placeholder picture
 * (CreateStreamFromSource) or forked from another stream whose output is a
 * video decoder (ForkStreamFromStreamId). A forked stream only borrows the
 * decoder: it never starts or stops it.
 */
#include "virtual_camera_transport_stream.h"

#include <new>

#include "media_logger.h"
#include "secbnd.h"

#define VCTG_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "VirtualCameraTransportStreamGroup", __LINE__, __VA_ARGS__)
#define VCT_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "VirtualCameraTransportStream", __LINE__, __VA_ARGS__)

namespace {

/* Source media types a forked stream accepts, in this order. */
const unsigned kValidSources[] = {VCT_VIDEO_DECODER, VCT_VIRTUAL_IN};

bool IsValidSource(unsigned type)
{
    for (unsigned valid : kValidSources) {
        if (valid == type) {
            return true;
        }
    }
    return false;
}

bool IsRunning(const MediaControl& control) { return control.ControlStatus() == ZOrizaControl::RUNNING; }

} // namespace

/* ---- group ---- */

VirtualCameraTransportStreamGroup::VirtualCameraTransportStreamGroup()
    : MediaStreamGroup(STREAM_VIRTUAL_CAMERA_TRANSPORT, VIRTUAL_CAMERA_TRANSPORT_SLOTS)
{
}

VirtualCameraTransportStreamGroup::~VirtualCameraTransportStreamGroup() { CleanUp(); }

MediaStream* VirtualCameraTransportStreamGroup::CreateStream()
{
    VCTG_LOG(LEVEL_ERROR, "Not support this method");
    return nullptr;
}

MediaStream* VirtualCameraTransportStreamGroup::CreateStreamFromSource(int sourceType)
{
    const unsigned id = GenerateId();
    if (id == 0) {
        VCTG_LOG(LEVEL_ERROR, "the number of stream exceeds the maximum.");
        return nullptr;
    }
    VirtualCameraTransportStream* stream = new (std::nothrow) VirtualCameraTransportStream(*this, id);
    if (stream == nullptr) {
        VCTG_LOG(LEVEL_ERROR, "new failed");
        return nullptr;
    }
    if (stream->CreateController(sourceType) != 0) {
        VCTG_LOG(LEVEL_ERROR, "Create controller failed.");
        stream->Release();
        return nullptr;
    }
    return stream;
}

MediaStream* VirtualCameraTransportStreamGroup::ForkStreamFromStreamId(unsigned streamId)
{
    ZOrizaStream* origin = ZOrizaStream::QueryStreamById(streamId);
    if (origin == nullptr) {
        VCTG_LOG(LEVEL_ERROR, "source stream is nullptr");
        return nullptr;
    }
    ZOrizaControl* source = origin->OutputControl();
    if (source == nullptr) {
        VCTG_LOG(LEVEL_ERROR, "source control is nullptr");
        return nullptr;
    }
    const unsigned id = GenerateId();
    if (id == 0) {
        VCTG_LOG(LEVEL_ERROR, "the number of stream exceeds the maximum.");
        return nullptr;
    }
    VirtualCameraTransportStream* stream = new (std::nothrow) VirtualCameraTransportStream(*this, id);
    if (stream == nullptr) {
        VCTG_LOG(LEVEL_ERROR, "create virtual display stream failed.");
        return nullptr;
    }
    if (stream->CreateController(*source) != 0) {
        VCTG_LOG(LEVEL_ERROR, "create controller failed.");
        stream->Release();
        return nullptr;
    }
    return stream;
}

void VirtualCameraTransportStreamGroup::DestoryStream(unsigned streamId)
{
    MediaStream* stream = GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}

/* ---- stream ---- */

VirtualCameraTransportStream::VirtualCameraTransportStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId), group_(group)
{
}

VirtualCameraTransportStream::~VirtualCameraTransportStream() = default;

int VirtualCameraTransportStream::CreateController(int sourceType)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    if (static_cast<unsigned>(sourceType) != VCT_VIRTUAL_IN) {
        VCT_LOG(LEVEL_ERROR, "unsupported type %#x", static_cast<unsigned>(sourceType));
        return -1;
    }
    if (CreateControl(VCT_VIRTUAL_IN, 0u) == nullptr) {
        VCT_LOG(LEVEL_ERROR, "vi create failed.");
        return -1;
    }
    if (CreateControl(VCT_VIRTUAL_CAMERA_OUT, 0u) == nullptr) {
        VCT_LOG(LEVEL_ERROR, "source device %#x create failed.", static_cast<unsigned>(VCT_VIRTUAL_CAMERA_OUT));
        return -1;
    }
    RunStatusNotify(CREATE);
    VCT_LOG(LEVEL_INFO, "CreateController successful.");
    return 0;
}

int VirtualCameraTransportStream::CreateController(ZOrizaControl& source)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    const unsigned type = static_cast<unsigned>(source.MediaType());
    MediaControl* borrowed = dynamic_cast<MediaControl*>(&source);
    if (!IsValidSource(type) || borrowed == nullptr) {
        VCT_LOG(LEVEL_ERROR, "%#x is not valid device!", type);
        return -1;
    }
    if (CreateControl(VCT_VIRTUAL_CAMERA_OUT, *borrowed) == nullptr) {
        VCT_LOG(LEVEL_ERROR, "source device %d create failed.", VCT_VIRTUAL_CAMERA_OUT);
        return -1;
    }
    RunStatusNotify(CREATE);
    VCT_LOG(LEVEL_INFO, "CreateController successful.");
    return 0;
}

bool VirtualCameraTransportStream::InputIsVirtualIn()
{
    MediaControl* input = GetInput();
    return input != nullptr && static_cast<unsigned>(input->MediaType()) == VCT_VIRTUAL_IN;
}

void VirtualCameraTransportStream::Start()
{
    MediaControl* input = GetInput();
    MediaControl* output = GetOutput();
    if (input == nullptr || output == nullptr || input == output) {
        VCT_LOG(LEVEL_ERROR, "GetControl failed.");
        return;
    }
    if (InputIsVirtualIn()) {
        input->OnStart(this);
        if (!IsRunning(*input)) {
            VCT_LOG(LEVEL_ERROR, "virtual in start failed.");
            return;
        }
    }
    std::vector<unsigned> none;
    output->ConnectQueue(none, *input);
    output->OnStart(this);
    if (!IsRunning(*output)) {
        VCT_LOG(LEVEL_ERROR, "virtual out start failed.");
        return;
    }
    RunStatusNotify(RUNNING);
    VCT_LOG(LEVEL_INFO, "VirtualCameraTransportStream start success.");
}

void VirtualCameraTransportStream::Stop()
{
    MediaControl* input = GetInput();
    MediaControl* output = GetOutput();
    if (output != nullptr && output != input) {
        output->OnStop(this);
    }
    if (InputIsVirtualIn()) {
        input->OnStop(this);
    }
    RunStatusNotify(STOP);
}

void VirtualCameraTransportStream::Release()
{
    VCT_LOG(LEVEL_INFO, "stream Shutdown success.");
    group_.DestoryStream(StreamId()); /* deletes this */
}

std::string VirtualCameraTransportStream::Print()
{
    char line[128];
    if (sprintf_s(line, sizeof(line), "streamId: %#-13x streamType: %#-13x runStatus: %s\r\n", StreamId(),
                  static_cast<unsigned>(StreamType()), RunStatusString().c_str()) < 0) {
        return "get Virtual camera transport stream param failed!";
    }
    return std::string("[Virtual camera transport stream]\r\n") + line;
}

std::string VirtualCameraTransportStream::PrintStream()
{
    std::string text = Print();
    MediaControl* input = GetInput();
    MediaControl* output = GetOutput();
    text += input != nullptr ? input->Print() : std::string("get source control failed.");
    text += output != nullptr && output != input ? output->Print() : std::string("get virtual camera out control failed.");
    return text;
}
