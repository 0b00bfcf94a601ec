/*
 * Stream preview and display: starts and stops the local preview of one
 * stream, places several streams in views of the display at once and
 * removes them, and passes the layout's view changes to the decoder group.
 *
 * The server builds a DisplayViewParam per view and hands it to the stream;
 * after a batch it submits all views to the screen's display control while
 * holding DisplayViewParam::Lock. The display map (display id -> stream id)
 * lives for the life of the library and is touched only on the server task.
 */
#include <string.h>

#include <unordered_map>
#include <vector>

#include "media_device.h"
#include "media_server_internal.h"
#include "media_utils.h"

static const char kSrvSource[] = "media_server_impl_preview";

namespace {

const uint32_t kPreviewMaxWidth = 3840;
const uint32_t kPreviewMaxHeight = 2160;
const uint32_t kPreviewMaxScaleMode = 3;
const uint32_t kPreviewDefaultScaleMode = 4;
const uint32_t kViewTypeRefresh = 0x101;
const uint32_t kRecordHead = 8; /* count, padding */
const uint32_t kViewHead = 4;   /* count */

/* Display id -> the stream that shows it; server task only. */
std::unordered_map<uint64_t, unsigned>& DisplayMap()
{
    /* Never destroyed: the server task may still use it while the process exits. */
    static std::unordered_map<uint64_t, unsigned>& map = *new std::unordered_map<uint64_t, unsigned>;
    return map;
}

uint32_t MapScaleMode(uint32_t mode) { return mode <= kPreviewMaxScaleMode ? mode : kPreviewDefaultScaleMode; }

/* The view of one preview record; display stays as the caller sets it. */
void FillView(DisplayViewParam& view, const NuvzOrizaStreamPreviewParam& param)
{
    view.surface = param.displayId;
    view.rect.x = param.x;
    view.rect.y = param.y;
    view.rect.width = param.width;
    view.rect.height = param.height;
    view.scaleMode = MapScaleMode(param.scaleMode);
    view.mirror = param.displayFlag != 0;
    view.mode = 0;
    view.screenId = param.screenId;
}

/* Submits every view to the display under the display lock. */
uint32_t SubmitViews(DisplayInterface& display)
{
    DisplayViewParam::Lock(true);
    uint32_t ret = display.SubmitDisplay();
    DisplayViewParam::Lock(false);
    return ret;
}

uint32_t Answer(TagMsgBlock* msg, const void* data, uint32_t length) { return MediaSrvAnswer(msg, data, length); }

uint32_t AnswerWord(TagMsgBlock* msg, uint32_t value) { return Answer(msg, &value, sizeof(value)); }


/* The record count of a batch payload when its records fit the payload. */
bool BatchCount(const TagMsgBlock* msg, uint32_t head, uint32_t recordSize, uint32_t& count)
{
    if (msg->dataLen < head) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg dataLen[%u] error!", msg->dataLen);
        return false;
    }
    memcpy(&count, msg->data, sizeof(count));
    if (static_cast<uint64_t>(count) * recordSize > msg->dataLen - head) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "record count[%u] exceeds dataLen[%u]!", count, msg->dataLen);
        return false;
    }
    return true;
}

/* The common checks of the batch handlers. */
bool BatchMessageValid(const TagMsgBlock* msg, MediaMsgFuncType id)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return false;
    }
    if (msg->data == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr");
        return false;
    }
    return true;
}

template <class Record> std::vector<Record> ReadRecords(const TagMsgBlock* msg, uint32_t head, uint32_t count)
{
    std::vector<Record> records(count);
    if (count > 0) {
        memcpy(records.data(), static_cast<const uint8_t*>(msg->data) + head, sizeof(Record) * count);
    }
    return records;
}

}  // namespace

uint32_t MediaSrvAnswer(TagMsgBlock* msg, const void* data, uint32_t length)
{
    if (msg->kind != OS_MSG_KIND_SYN_REQ) {
        return MEDIA_SRV_OK;
    }
    uint32_t ret = OsMsgSynSendResp(msg, data, length);
    if (ret != OS_MSG_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "resp failed:%#x!", ret);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

DisplayInterface* MediaSrvDisplayInterface()
{
    ZOriza* screen = ZOriza::GetMedia(static_cast<int>(DEVICE_SCREEN));
    if (screen == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "DEVICE_SCREEN is null");
        return nullptr;
    }
    PortInfo* info = ZOrizaDevice::GetPortOut(0);
    if (info == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "info is null");
        return nullptr;
    }
    std::list<ZOrizaControl*> controls = screen->GetControllerByDeviceId(info->GetDeviceId());
    if (controls.empty() || controls.front() == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "displayControl is empty");
        return nullptr;
    }
    DisplayInterface* display = MediaInterface::InterfaceCast<DisplayInterface>(controls.front());
    if (display == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "displayinterface is null");
    }
    return display;
}

uint32_t MediaSrvCheckPreviewParam(NuvzOrizaStreamPreviewParam& param)
{
    if (!MediaIsMultiProcess()) {
        return MEDIA_SRV_OK;
    }
    uint32_t width = static_cast<uint32_t>(param.width);
    uint32_t height = static_cast<uint32_t>(param.height);
    uint32_t x = static_cast<uint32_t>(param.x);
    uint32_t y = static_cast<uint32_t>(param.y);
    if (width < 1 || width > kPreviewMaxWidth || height < 1 || height > kPreviewMaxHeight || x > kPreviewMaxWidth ||
        y > kPreviewMaxHeight) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "previewParam is error width: %d, height: %d, x: %d, y: %d!", param.width,
                      param.height, param.x, param.y);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

uint32_t MediaStartStreamPreview(unsigned streamId, const NuvzOrizaStreamPreviewParam& param, NuvzOrizaPixel& pixel)
{
    (void)pixel;
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get stream[%#x] failed!", streamId);
        return MEDIA_SRV_FAIL;
    }
    DisplayViewParam view;
    FillView(view, param);
    return static_cast<uint32_t>(stream->StartPreview(view));
}

void MediaStopStreamPreview(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get local preview stream failed!");
        return;
    }
    (void)stream->StopPreview();
}

uint32_t MediaStartStreamsDisplay(unsigned count, const NuvzOrizaStreamPreviewParam* records)
{
    auto& map = DisplayMap();
    for (unsigned i = 0; i < count; i++) {
        const NuvzOrizaStreamPreviewParam& record = records[i];
        uint32_t streamId;
        memcpy(&streamId, record.reserved0, sizeof(streamId));
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get stream[%#x] failed!", streamId);
            return MEDIA_SRV_FAIL;
        }
        auto shown = map.find(record.displayId);
        if (shown != map.end()) {
            ZOrizaStream* previous = ZOrizaStream::QueryStreamById(shown->second);
            if (previous == nullptr) {
                MEDIA_SRV_LOG(LEVEL_ERROR, "get stream[%#x] failed!", shown->second);
            } else {
                (void)previous->EraseDisplayParam(static_cast<unsigned long>(record.displayId));
            }
        }
        DisplayViewParam view;
        view.display = true;
        FillView(view, record);
        (void)stream->SetDisplayParam(view);
        map[record.displayId] = stream->StreamId();
    }
    DisplayInterface* display = MediaSrvDisplayInterface();
    if (display == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "displayinterface is null");
        return MEDIA_SRV_FAIL;
    }
    return SubmitViews(*display);
}

void MediaStopStreamsDisplay(unsigned count, const NuvzOrizaStreamStopDisplayParam* records)
{
    auto& map = DisplayMap();
    for (unsigned i = 0; i < count; i++) {
        const NuvzOrizaStreamStopDisplayParam& record = records[i];
        unsigned streamId = record.streamId;
        if (streamId == 0) {
            auto shown = map.find(record.displayId);
            streamId = shown != map.end() ? shown->second : 0;
        }
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        if (stream == nullptr) {
            MEDIA_SRV_LOG(LEVEL_ERROR, "get stream[%#x] failed!", streamId);
            return;
        }
        if (record.displayId == 0) {
            (void)stream->StopPreview();
        } else {
            (void)stream->EraseDisplayParam(static_cast<unsigned long>(record.displayId));
            map.erase(record.displayId);
        }
    }
    DisplayInterface* display = MediaSrvDisplayInterface();
    if (display == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "displayinterface is null");
        return;
    }
    (void)SubmitViews(*display);
}

uint32_t MediaNotifyViewChange(unsigned count, const NuvzOrizaLayoutViewType* views)
{
    std::vector<unsigned int> streamIds;
    for (unsigned i = 0; i < count; i++) {
        if (views[i].viewType == kViewTypeRefresh) {
            streamIds.push_back(views[i].viewId);
        }
    }
    ZOrizaStream::FlushStreamsDisplay(static_cast<MediaStreamType>(MEDIA_STREAM_VIDEO_DEC), streamIds);
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvStartStreamPreviewHandler(TagMsgBlock* msg)
{
    const uint32_t failed[] = {0, 0, MEDIA_SRV_FAIL};
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_START_STREAM_PREVIEW)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        if (msg != nullptr) {
            (void)Answer(msg, failed, sizeof(failed));
        }
        return MEDIA_SRV_FAIL;
    }
    if (msg->data == nullptr || msg->dataLen != kRecordHead + sizeof(NuvzOrizaStreamPreviewParam)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen [%u] error", msg->dataLen);
        (void)Answer(msg, failed, sizeof(failed));
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId;
    memcpy(&streamId, msg->data, sizeof(streamId));
    NuvzOrizaStreamPreviewParam param;
    memcpy(&param, static_cast<const uint8_t*>(msg->data) + kRecordHead, sizeof(param));
    uint32_t ret = MediaSrvCheckPreviewParam(param);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call MediaSrvCheckPreviewParam failed, streamId:%#x, ret:%#x!", streamId, ret);
        (void)Answer(msg, failed, sizeof(failed));
        return MEDIA_SRV_FAIL;
    }
    NuvzOrizaPixel pixel = {0, 0};
    ret = MediaStartStreamPreview(streamId, param, pixel);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed, streamId:%#x, ret:%#x!", streamId, ret);
        (void)Answer(msg, failed, sizeof(failed));
        return MEDIA_SRV_FAIL;
    }
    const uint32_t answer[] = {static_cast<uint32_t>(param.width), static_cast<uint32_t>(param.height), 0};
    return Answer(msg, answer, sizeof(answer));
}

uint32_t MediaSrvStopStreamPreviewHandler(TagMsgBlock* msg)
{
    uint32_t ret = MEDIA_SRV_OK;
    if (!MediaSrvCheckMsgData(msg, MEDIA_MSG_STOP_STREAM_PREVIEW)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        ret = MEDIA_SRV_FAIL;
    } else if (msg->data == nullptr || msg->dataLen != sizeof(uint32_t)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        ret = MEDIA_SRV_FAIL;
    } else {
        uint32_t streamId;
        memcpy(&streamId, msg->data, sizeof(streamId));
        MediaStopStreamPreview(streamId);
    }
    if (msg != nullptr) {
        (void)AnswerWord(msg, 0);
    }
    return ret;
}

uint32_t MediaSrvStartStreamsDisplayHandler(TagMsgBlock* msg)
{
    uint32_t count = 0;
    if (!BatchMessageValid(msg, MEDIA_MSG_START_STREAMS_DISPLAY) ||
        !BatchCount(msg, kRecordHead, sizeof(NuvzOrizaStreamPreviewParam), count)) {
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    std::vector<NuvzOrizaStreamPreviewParam> records = ReadRecords<NuvzOrizaStreamPreviewParam>(msg, kRecordHead, count);
    uint32_t ret = MediaStartStreamsDisplay(count, records.data());
    return AnswerWord(msg, ret);
}

uint32_t MediaSrvStopStreamsDisplayHandler(TagMsgBlock* msg)
{
    uint32_t count = 0;
    if (!BatchMessageValid(msg, MEDIA_MSG_STOP_STREAMS_DISPLAY) ||
        !BatchCount(msg, kRecordHead, sizeof(NuvzOrizaStreamStopDisplayParam), count)) {
        return MEDIA_SRV_FAIL;
    }
    std::vector<NuvzOrizaStreamStopDisplayParam> records =
        ReadRecords<NuvzOrizaStreamStopDisplayParam>(msg, kRecordHead, count);
    MediaStopStreamsDisplay(count, records.data());
    return MEDIA_SRV_OK;
}

uint32_t MediaSrvNotifyViewChangeHandler(TagMsgBlock* msg)
{
    uint32_t count = 0;
    if (!BatchMessageValid(msg, MEDIA_MSG_NOTIFY_VIEW_CHANGE) ||
        !BatchCount(msg, kViewHead, sizeof(NuvzOrizaLayoutViewType), count)) {
        if (msg != nullptr) {
            (void)AnswerWord(msg, MEDIA_SRV_FAIL);
        }
        return MEDIA_SRV_FAIL;
    }
    std::vector<NuvzOrizaLayoutViewType> views = ReadRecords<NuvzOrizaLayoutViewType>(msg, kViewHead, count);
    return AnswerWord(msg, MediaNotifyViewChange(count, views.data()));
}
