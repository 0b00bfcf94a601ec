/*
 * The cursor transfer stream and its group: the cursor decoder of a
 * MOUSE_DEC stream, borrowed as input, writes into a queue that a transfer
 * device reads. There is at most one; a new one replaces it. Runs on the
 * media-control server task.
 */
#include <mutex>
#include <new>
#include <vector>

#include "media_utils.h"
#include "mouse_stream_internal.h"
#include "mouse_streams.h"

#define TRANS_LOG(level, ...) MOUSE_STREAM_LOG("MouseTransferStream", level, __VA_ARGS__)
#define GROUP_LOG(level, ...) MOUSE_STREAM_LOG("MouseTransferStreamGroup", level, __VA_ARGS__)

/* ---- MouseTransferStream ---- */

MouseTransferStream::MouseTransferStream(MediaStreamGroup& group, unsigned streamId)
    : MediaStream(group, streamId), group_(group)
{
}

MouseTransferStream::~MouseTransferStream() = default;

int MouseTransferStream::CreateController(int streamType)
{
    std::lock_guard<std::recursive_mutex> guard(Subject<ZOrizaStream>::GetLock());
    ZOrizaStream* decStream = ZOrizaStream::QueryStream(streamType);
    if (decStream == nullptr) {
        TRANS_LOG(LEVEL_ERROR, "Query mouse dec stream failed!");
        return -1;
    }
    ZOrizaControl* output = decStream->OutputControl();
    if (output == nullptr) {
        TRANS_LOG(LEVEL_ERROR, "get output control failed!");
        return -1;
    }
    MediaControl* mouseDecoder = dynamic_cast<MediaControl*>(output);
    if (output->MediaType() != MEDIA_MOUSE_DECODER || mouseDecoder == nullptr) {
        TRANS_LOG(LEVEL_ERROR, "%#x is not MEDIA_MOUSE_DEC!", static_cast<unsigned>(output->MediaType()));
        return -1;
    }
    if (MediaStream::CreateControl(static_cast<int>(DEVICE_TRANSFER), *mouseDecoder) == nullptr) {
        TRANS_LOG(LEVEL_ERROR, "transfer device create failed.");
        return -1;
    }
    RunStatusNotify(CREATE);
    TRANS_LOG(LEVEL_INFO, "CreateController successful.");
    return 0;
}

int MouseTransferStream::ConnectMouse2Transfer()
{
    MediaControl* decoder = GetControl(MEDIA_MOUSE_DECODER);
    if (decoder == nullptr) {
        TRANS_LOG(LEVEL_ERROR, "GetControl mouse failed, streamId: %#x.", StreamId());
        return -1;
    }
    MediaControl* transfer = GetControl(static_cast<int>(DEVICE_TRANSFER));
    if (transfer == nullptr) {
        TRANS_LOG(LEVEL_ERROR, "GetControl transfer failed, streamId: %#x.", StreamId());
        return -1;
    }
    if (decoder->CreateQueue(queue_) != 0) {
        TRANS_LOG(LEVEL_ERROR, "create queue failed, streamId: %#x.", StreamId());
        return -1;
    }
    std::vector<unsigned> queues = {queue_};
    decoder->ConnectQueue(queues, *transfer);
    transfer->ConnectQueue(queues, *decoder);
    return 0;
}

void MouseTransferStream::Start()
{
    InvokeNote note("MouseTransferStream", __func__, __LINE__);
    if (RunStatus() == RUNNING) {
        TRANS_LOG(LEVEL_INFO, "stream is running, streamId:%#x", StreamId());
        return;
    }
    TRANS_LOG(LEVEL_INFO, "MouseTransferStream starting, streamType %d, streamId %#x.", StreamType(), StreamId());
    MediaControl* input = GetInput();
    MediaControl* transfer = GetControl(static_cast<int>(DEVICE_TRANSFER));
    if (input == nullptr || transfer == nullptr) {
        TRANS_LOG(LEVEL_ERROR, "controller is null, start failed, streamId:%#x", StreamId());
        return;
    }
    if (!MouseStreamStartControl(*transfer, this)) {
        TRANS_LOG(LEVEL_ERROR, "transfer start failed, streamType %d, streamId %#x.", StreamType(), StreamId());
        return;
    }
    input->ActivateQueue(queue_, true);
    TRANS_LOG(LEVEL_INFO, "Mouse transfer stream start success, streamType %d, streamId %#x.", StreamType(),
              StreamId());
    RunStatusNotify(RUNNING);
}

void MouseTransferStream::Stop()
{
    InvokeNote note("MouseTransferStream", __func__, __LINE__);
    MediaControl* input = GetInput();
    if (input != nullptr) {
        /* The decoder keeps running for its own stream. */
        if (input->ControlStatus() == ZOrizaControl::RUNNING) {
            TRANS_LOG(LEVEL_INFO, "isNeedRestart %s", "true");
            input->Stop();
            input->ActivateQueue(queue_, false);
            input->Start();
            if (input->ControlStatus() != ZOrizaControl::RUNNING) {
                TRANS_LOG(LEVEL_ERROR, "restart mouse failed");
            }
        } else {
            TRANS_LOG(LEVEL_INFO, "isNeedRestart %s", "false");
            input->ActivateQueue(queue_, false);
        }
    }
    MediaControl* transfer = GetControl(static_cast<int>(DEVICE_TRANSFER));
    if (transfer != nullptr) {
        transfer->OnStop(this);
    }
    RunStatusNotify(STOP);
}

void MouseTransferStream::Release()
{
    TRANS_LOG(LEVEL_INFO, "Mouse transfer stream Release success, streamType %d, streamId %#x.", StreamType(),
              StreamId());
    MediaControl* input = GetInput();
    MediaControl* transfer = GetControl(static_cast<int>(DEVICE_TRANSFER));
    if (input != nullptr && transfer != nullptr && input != transfer) {
        input->DisconnectQueue(queue_, *transfer);
        input->DestoryQueue(queue_);
    }
    group_.DestoryStream(StreamId()); /* deletes this */
}

std::string MouseTransferStream::PrintStream()
{
    return MouseStreamPrint("[Mouse Transfer Stream]\r\n", "decQueueId", StreamId(),
                            static_cast<unsigned>(StreamType()), queue_, RunStatusString(),
                            "get Mouse Transfer Stream param failed!");
}

/* ---- MouseTransferStreamGroup ---- */

MouseTransferStreamGroup::MouseTransferStreamGroup()
    : MediaStreamGroup(MOUSE_DISPLAY_STREAM, MOUSE_DISPLAY_STREAM_SLOTS)
{
}

MouseTransferStreamGroup::~MouseTransferStreamGroup() { CleanUp(); }

MediaStream* MouseTransferStreamGroup::CreateStream(int streamType)
{
    InvokeNote note("MouseTransferStreamGroup", __func__, __LINE__);
    MediaStream* previous = GetAvailableStream();
    if (previous != nullptr) {
        GROUP_LOG(LEVEL_INFO, "previous stream %#x exists", previous->StreamId());
        previous->Stop();
        previous->Release();
    }
    const unsigned id = GenerateId();
    if (id == 0) {
        GROUP_LOG(LEVEL_ERROR, "the number of stream exceeds the maximum.");
        return nullptr;
    }
    MouseTransferStream* stream = new (std::nothrow) MouseTransferStream(*this, id);
    if (stream == nullptr) {
        GROUP_LOG(LEVEL_ERROR, "create MouseTransferStream failed.");
        return nullptr;
    }
    if (stream->CreateController(streamType) != 0) {
        GROUP_LOG(LEVEL_ERROR, "create controller from sourcetype failed.");
        stream->Release();
        return nullptr;
    }
    if (stream->ConnectMouse2Transfer() != 0) {
        GROUP_LOG(LEVEL_ERROR, "ConnectMouse2Transfer failed.");
        stream->Release();
        return nullptr;
    }
    return stream;
}

void MouseTransferStreamGroup::DestoryStream(unsigned streamId)
{
    MediaStream* stream = GetStream(streamId);
    if (stream != nullptr) {
        delete stream;
    }
}
