/*
 * The server's stream front end: stream-type names, creation through the
 * group factories, start, stop, suspend and free, the state and type
 * queries, the list of which client process created each stream, and the
 * handlers of the stream requests.
 *
 * Streams live in their groups; the server keeps no table of its own and
 * resolves every id with ZOrizaStream::QueryStreamById. Everything here
 * runs on the server task; the creator list has no lock of its own.
 */
#include <string.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "media_server_internal.h"
#include "media_stream.h"
#include "media_utils.h"

static const char kSrvSource[] = "media_server_stream";

namespace {

const uint32_t kWord = sizeof(uint32_t);
const uint32_t kCreateFailed[2] = {MEDIA_SRV_FAIL, MEDIA_SRV_FAIL};
const size_t kCreatorKeep = 32; /* more than this: the oldest goes first */
const char kConfCreator[] = "NuviUIConf";
const unsigned kClassMask = 0x0F000000u; /* bits 24..27 of a media id */
const unsigned kDeviceClass = 0x01000000u;

/* Ordered: walks over all types by name follow this order.
 * Never destroyed: the server task may still use it at exit. */
const std::vector<std::pair<MediaStreamType, std::string>>& g_streamTypeNames =
    *new std::vector<std::pair<MediaStreamType, std::string>>{
    {0x4010000, "VIDEO_ENC"},
    {0x4020000, "VIDEO_DEC"},
    {0x4070000, "AUD_ENC"},
    {0x4080000, "AUD_DEC"},
    {0x4090000, "AUD_RAW"},
    {0x40a0000, "AUD_PLAY"},
    {0x4030000, "PRESENTATION_ENC"},
    {0x4040000, "PRESENTATION_DEC"},
    {0x4050000, "PRESENTATION_DATA_ENC"},
    {0x4060000, "PRESENTATION_DATA_DEC"},
    {0x40d0000, "MOUSE_DEC"},
    {0x40f0000, "MOUSE_DISPLAY"},
    {0x4100000, "WB_DISPLAY"},
    {0x4130000, "ANNOTATION_ENC"},
    {0x4140000, "ANNOTATION_DATA_ENC"},
    {0x4150000, "ANNOTATION_DISPLAY"},
    {0x4160000, "PROJECTION_DEC"},
    {0x4170000, "SNPSHOT"},
    {0x4180000, "AI_TRANSPORT"},
    {0x4190000, "UVC_TRANSPORT"},
    {0x41a0000, "LOCAL_DISPLAY"},
    {0x41b0000, "DYNAMIC_WALLPAPER"},
    {0x41c0000, "AUDIO_LOCAL_LOOPBACK"},
    {0x41d0000, "AUDIO_REMOTE_LOOPBACK"},
    {0x41e0000, "VIDEO_LOCAL_LOOPBACK"},
    {0x41f0000, "VIDEO_REMOTE_LOOPBACK"},
    {0x4200000, "OVERLAYS"},
    {0x4230000, "NETWORK_RECV"},
    {0x4240000, "NETWORK_SEND"},
    {0x4220000, "VIDEO_TRANSPORT"},
    {0x4110000, "WB_SHARE"},
    {0x40b0000, "MOUSE_ENC"},
};

struct StreamCreator {
    unsigned streamId;
    std::string creator;
};

std::deque<StreamCreator>& g_creators = *new std::deque<StreamCreator>; /* oldest first; server task only */

/* The conference types that a client's call end frees. */
bool IsConfStreamType(int type)
{
    return type == NUVZ_STREAM_VIDEO_ENC || type == NUVZ_STREAM_VIDEO_DEC || type == NUVZ_STREAM_PRESENTATION_ENC ||
           type == NUVZ_STREAM_PRESENTATION_DEC || type == NUVZ_STREAM_AUD_ENC || type == NUVZ_STREAM_AUD_DEC;
}

/* The request's payload as `count` words, when it is exactly that long. */
bool ReadWords(const TagMsgBlock* msg, uint32_t* words, uint32_t count)
{
    if (msg->data == nullptr || msg->dataLen != count * kWord) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg data is nullptr or dataLen[%u] error", msg->dataLen);
        return false;
    }
    memcpy(words, msg->data, count * kWord);
    return true;
}

std::string SenderProcess(const TagMsgBlock* msg)
{
    /* The sender's name field is not trusted to hold its terminator. */
    return std::string(msg->sendProcName, strnlen(msg->sendProcName, sizeof(msg->sendProcName)));
}

uint32_t CreateDone(ZOrizaStream& stream, unsigned& streamId)
{
    MediaSrvStreamListen(stream);
    streamId = stream.StreamId();
    return MEDIA_SRV_OK;
}

/* The create handlers' common steps; create runs the operation. */
enum CreateForm { CREATE_PLAIN, CREATE_DEVICE_ID, CREATE_FORK, CREATE_FROM_SRC, CREATE_FORK_FROM_ID };

uint32_t CreateHandler(TagMsgBlock* msg, MediaMsgFuncType id, CreateForm form)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    const bool fork = form == CREATE_FORK || form == CREATE_FORK_FROM_ID;
    uint32_t words[2] = {0, 0};
    unsigned streamId = 0;
    uint32_t ret = MEDIA_SRV_FAIL;
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, fork ? "msg data check failed!" : "msg check failed!");
    } else if (ReadWords(msg, words, form == CREATE_PLAIN ? 1 : 2)) {
        switch (form) {
            case CREATE_PLAIN:
                ret = MediaCreateStream(static_cast<int>(words[0]), streamId);
                break;
            case CREATE_DEVICE_ID:
                ret = MediaCreateStreamFromDeviceId(words[1], static_cast<int>(words[0]), streamId);
                break;
            case CREATE_FORK:
                ret = MediaCreateForkStream(static_cast<int>(words[0]), static_cast<int>(words[1]), streamId);
                break;
            case CREATE_FROM_SRC:
                ret = MediaCreateStreamFromSource(words[0], static_cast<int>(words[1]), streamId);
                break;
            case CREATE_FORK_FROM_ID:
                ret = MediaCreateForkStreamFromStreamId(words[0], static_cast<int>(words[1]), streamId);
                break;
        }
        if (ret != MEDIA_SRV_OK) {
            if (form == CREATE_DEVICE_ID) {
                MEDIA_SRV_LOG(LEVEL_ERROR, "call CreateStreamFromDeivceId failed, ret:%#x!", ret);
            } else {
                MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
            }
        }
    }
    if (ret != MEDIA_SRV_OK) {
        (void)OsMsgSynSendResp(msg, kCreateFailed, sizeof(kCreateFailed));
        return MEDIA_SRV_FAIL;
    }
    const uint32_t answer[2] = {0, streamId};
    uint32_t sent = OsMsgSynSendResp(msg, answer, sizeof(answer));
    if (sent != OS_MSG_OK) {
        /* Nobody knows the id: the stream must not outlive this request. */
        switch (form) {
            case CREATE_FORK:
                MEDIA_SRV_LOG(LEVEL_ERROR, "resp fork stream error, free stream %#x, ret %#x", streamId, sent);
                break;
            case CREATE_FROM_SRC:
                MEDIA_SRV_LOG(LEVEL_ERROR, "resp create src stm error, free stream %#x, ret %#x", streamId, sent);
                break;
            case CREATE_FORK_FROM_ID:
                MEDIA_SRV_LOG(LEVEL_ERROR, "resp create stream from id error, free %#x, ret %#x", streamId, sent);
                break;
            default:
                MEDIA_SRV_LOG(LEVEL_ERROR, "resp create stream error, free stream %#x, ret %#x", streamId, sent);
                break;
        }
        (void)MediaFreeStream(streamId);
        return sent;
    }
    MediaSaveStreamCreator(streamId, SenderProcess(msg));
    MediaRegisterStream(msg->pid, streamId);
    return MEDIA_SRV_OK;
}

/* Check and the one stream-id word of start, stop, suspend, free and the queries. */
bool StreamIdRequest(TagMsgBlock* msg, MediaMsgFuncType id, uint32_t& streamId)
{
    if (!MediaSrvCheckMsgData(msg, id)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "msg check failed!");
        return false;
    }
    return ReadWords(msg, &streamId, 1);
}

}  // namespace

/* ---- names ---- */

const std::vector<std::pair<MediaStreamType, std::string>>& MediaStreamTypeNames() { return g_streamTypeNames; }

std::string PrintfStreamType(int type)
{
    for (const auto& entry : g_streamTypeNames) {
        if (entry.first == type) {
            return entry.second;
        }
    }
    return "UNKNOWN";
}

unsigned MediaClass(unsigned id) { return id & kClassMask; }

/* ---- creation ---- */

uint32_t MediaCreateStream(int streamType, unsigned& streamId)
{
    ZOrizaStream* stream = ZOrizaStream::CreateStream(streamType);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, stream:%#x!", static_cast<unsigned>(streamType));
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = CreateDone(*stream, streamId);
    MEDIA_SRV_LOG(LEVEL_INFO, "create:%s stream:%#x", PrintfStreamType(streamType).c_str(), streamId);
    return ret;
}

uint32_t MediaCreateStream(int streamType, int arg, unsigned& streamId)
{
    ZOrizaStream* stream = ZOrizaStream::CreateStream(streamType, arg);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, stream:%#x, arg:%d!", static_cast<unsigned>(streamType), arg);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = CreateDone(*stream, streamId);
    MEDIA_SRV_LOG(LEVEL_INFO, "create:%s stream:%#x from:%d", PrintfStreamType(streamType).c_str(), streamId, arg);
    return ret;
}

uint32_t MediaCreateStreamFromDeviceId(unsigned deviceId, int streamType, unsigned& streamId)
{
    ZOrizaStream* stream = ZOrizaStream::CreateStream(streamType, deviceId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, stream:%#x, device:%u!", static_cast<unsigned>(streamType), deviceId);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = CreateDone(*stream, streamId);
    MEDIA_SRV_LOG(LEVEL_INFO, "create:%s stream:%#x from:%#x", PrintfStreamType(streamType).c_str(), streamId,
                  deviceId);
    return ret;
}

uint32_t MediaCreateStreamFromSource(NuvzOrizaDeviceType sourceType, int streamType, unsigned& streamId)
{
    ZOrizaStream* stream = ZOrizaStream::CreateStreamFromSource(streamType, static_cast<int>(sourceType));
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, stream:%#x, dev:%#x", static_cast<unsigned>(streamType), sourceType);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = CreateDone(*stream, streamId);
    MEDIA_SRV_LOG(LEVEL_INFO, "create:%s stream:%#x from:%#x", PrintfStreamType(streamType).c_str(), streamId,
                  sourceType);
    return ret;
}

uint32_t MediaCreateForkStream(int forkType, int streamType, unsigned& streamId)
{
    ZOrizaStream* stream = ZOrizaStream::CreateStream(streamType, forkType);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, fork:%#x, stream:%#x!", static_cast<unsigned>(forkType),
                      static_cast<unsigned>(streamType));
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = CreateDone(*stream, streamId);
    MEDIA_SRV_LOG(LEVEL_INFO, "create:%s stream:%#x from:%d", PrintfStreamType(streamType).c_str(), streamId,
                  forkType);
    return ret;
}

uint32_t MediaCreateForkStreamFromStreamId(unsigned sourceStreamId, int streamType, unsigned& streamId)
{
    ZOrizaStream* stream = ZOrizaStream::CreateForkStreamFromStreamId(streamType, sourceStreamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, forkId: %#x, stream:%#x!", sourceStreamId,
                      static_cast<unsigned>(streamType));
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = CreateDone(*stream, streamId);
    MEDIA_SRV_LOG(LEVEL_INFO, "create:%s stream:%#x from stm:%#x", PrintfStreamType(streamType).c_str(), streamId,
                  sourceStreamId);
    return ret;
}

/* ---- life cycle ---- */

namespace {

/* Start reports no status. A stream that could not start stops itself again
 * or leaves a control of it not running; one that did start runs, or (a
 * decode stream) waits in CREATE with every control running until its first
 * decoded picture makes it RUNNING. */
bool Started(ZOrizaStream& stream)
{
    ZOrizaStream::State state = stream.RunStatus();
    if (state == ZOrizaStream::RUNNING) {
        return true;
    }
    if (state != ZOrizaStream::CREATE && state != ZOrizaStream::READY) {
        return false;
    }
    std::list<ZOrizaControl*> controls = stream.GetController();
    for (ZOrizaControl* control : controls) {
        if (control == nullptr || control->ControlStatus() != ZOrizaControl::RUNNING) {
            return false;
        }
    }
    return !controls.empty();
}

}  // namespace


uint32_t MediaStreamStart(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, streamId:%#x!", streamId);
        return MEDIA_SRV_FAIL;
    }
    if (stream->RunStatus() == ZOrizaStream::RUNNING) {
        return MEDIA_SRV_OK;
    }
    stream->Start();
    ZOrizaStream::State state = stream->RunStatus();
    if (!Started(*stream)) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "start failed:%#x, streamId:%#x", static_cast<unsigned>(state), streamId);
        return MEDIA_SRV_FAIL;
    }
    return MEDIA_SRV_OK;
}

void MediaStreamStop(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, streamId:%#x!", streamId);
        return;
    }
    stream->Stop();
}

void MediaSuspendStream(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, streamId:%#x!", streamId);
        return;
    }
    stream->Suspend();
    MEDIA_SRV_LOG(LEVEL_INFO, "suspend stream succeed, streamId:%#x!", streamId);
}

uint32_t MediaFreeStream(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "inst is null, streamId:%#x!", streamId);
        return MEDIA_SRV_FAIL;
    }
    if (stream->RunStatus() == ZOrizaStream::RUNNING) {
        stream->Stop();
    }
    stream->Release(); /* the stream is gone after this */
    MEDIA_SRV_LOG(LEVEL_INFO, "streamId:%#x free", streamId);
    return MEDIA_SRV_OK;
}

/* ---- queries ---- */

uint32_t MediaGetStreamState(unsigned streamId, NuvzOrizaStreamState& state)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "get inst failed! inst is null");
        return MEDIA_SRV_FAIL;
    }
    state = static_cast<NuvzOrizaStreamState>(stream->RunStatus());
    MEDIA_SRV_LOG(LEVEL_INFO, "get stream state succeed, state:%d!", static_cast<int>(state));
    return MEDIA_SRV_OK;
}

uint32_t MediaGetStreamType(unsigned streamId, NuvzOrizaStreamType& type)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    type = static_cast<NuvzOrizaStreamType>(stream->StreamType());
    return MEDIA_SRV_OK;
}

NuvzOrizaDeviceType MediaGetStreamSourceDeviceType(unsigned streamId)
{
    ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
    if (stream == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get stream is null! streamId:0x%x.", streamId);
        return 0;
    }
    ZOrizaControl* control = stream->SourceControl();
    if (control == nullptr) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get control is null! streamId:0x%x.", streamId);
        return 0;
    }
    unsigned type = static_cast<unsigned>(control->MediaType());
    if (MediaClass(type) != kDeviceClass) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "Get type:0x%x is not device!", type);
        return 0;
    }
    return type;
}

/* ---- creators ---- */

void MediaSaveStreamCreator(unsigned streamId, const std::string& creator)
{
    if (g_creators.size() > kCreatorKeep) {
        g_creators.pop_front();
    }
    g_creators.push_back({streamId, creator + "\t\tcreateTime: " + MediaSystemTime::GetLocalString()});
}

void MediaFreeStreamCreator(unsigned streamId)
{
    for (auto it = g_creators.begin(); it != g_creators.end(); ++it) {
        if (it->streamId == streamId) {
            g_creators.erase(it);
            return;
        }
    }
}

std::string MediaGetStreamCreator(unsigned streamId)
{
    for (const StreamCreator& record : g_creators) {
        if (record.streamId == streamId) {
            return record.creator;
        }
    }
    return "no one";
}

void MediaFreeSpecificTypeStream(const std::string& creator)
{
    std::vector<unsigned> ids;
    for (const StreamCreator& record : g_creators) {
        if (record.creator.find(creator) != std::string::npos) {
            ids.push_back(record.streamId);
        }
    }
    if (ids.empty() || creator != kConfCreator) {
        return;
    }
    /* MediaFreeStreamCreateByConf */
    for (unsigned streamId : ids) {
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        if (stream == nullptr || !IsConfStreamType(stream->StreamType())) {
            continue;
        }
        if (stream->RunStatus() == ZOrizaStream::RUNNING) {
            MediaStreamStop(streamId);
        }
        if (MediaFreeStream(streamId) == MEDIA_SRV_OK) {
            MediaFreeStreamCreator(streamId);
            MEDIA_SRV_LOG(LEVEL_INFO, "free stream[0x%x] success!", streamId);
        } else {
            MEDIA_SRV_LOG(LEVEL_ERROR, "free stream[0x%x] fail!", streamId);
        }
    }
}

/* ---- handlers ---- */

uint32_t MediaSrvCreateStreamHandler(TagMsgBlock* msg)
{
    return CreateHandler(msg, MEDIA_MSG_CREATE_STREAM, CREATE_PLAIN);
}

uint32_t MediaSrvCreateStreamFromDeviceIdHandler(TagMsgBlock* msg)
{
    return CreateHandler(msg, MEDIA_MSG_CREATE_STREAM_FROM_DEVICE_ID, CREATE_DEVICE_ID);
}

uint32_t MediaSrvCreateForkStreamHandler(TagMsgBlock* msg)
{
    return CreateHandler(msg, MEDIA_MSG_CREATE_FORK_STREAM, CREATE_FORK);
}

uint32_t MediaSrvCreateStreamFromSrcHandler(TagMsgBlock* msg)
{
    return CreateHandler(msg, MEDIA_MSG_CREATE_STREAM_FROM_SRC, CREATE_FROM_SRC);
}

uint32_t MediaSrvCreateForkStreamFromStreamIdHandler(TagMsgBlock* msg)
{
    return CreateHandler(msg, MEDIA_MSG_CREATE_FORK_STREAM_FROM_STREAM_ID, CREATE_FORK_FROM_ID);
}

uint32_t MediaSrvStreamStartHandler(TagMsgBlock* msg)
{
    uint32_t streamId = 0;
    if (msg == nullptr || !StreamIdRequest(msg, MEDIA_MSG_STREAM_START, streamId)) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = MediaStreamStart(streamId);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed, streamId:%u, ret:%#x!", streamId, ret);
    }
    return ret;
}

uint32_t MediaSrvStreamStopHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId = 0;
    if (!StreamIdRequest(msg, MEDIA_MSG_STREAM_STOP, streamId)) {
        (void)MediaSrvRespWord(msg, 0);
        return MEDIA_SRV_FAIL;
    }
    MediaStreamStop(streamId);
    return MediaSrvRespWord(msg, 0);
}

uint32_t MediaSuspendStreamHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId = 0;
    if (!StreamIdRequest(msg, MEDIA_MSG_SUSPEND_STREAM, streamId)) {
        (void)MediaSrvRespWord(msg, 0);
        return MEDIA_SRV_FAIL;
    }
    MediaSuspendStream(streamId);
    return MediaSrvRespWord(msg, 0);
}

uint32_t MediaSrvFreeStreamHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId = 0;
    if (!StreamIdRequest(msg, MEDIA_MSG_FREE_STREAM, streamId)) {
        (void)MediaSrvRespWord(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    uint32_t ret = MediaFreeStream(streamId);
    if (ret != MEDIA_SRV_OK) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed, ret:%#x!", ret);
        (void)MediaSrvRespWord(msg, MEDIA_SRV_FAIL);
        return MEDIA_SRV_FAIL;
    }
    MediaFreeStreamCreator(streamId);
    MediaDeRegisterStream(msg->pid, streamId);
    return MediaSrvRespWord(msg, 0);
}

uint32_t MediaSrvStreamGetStateResp(TagMsgBlock* msg, uint32_t state) { return MediaSrvRespWord(msg, state); }

uint32_t MediaSrvStreamGetStateHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId = 0;
    NuvzOrizaStreamState state = NUVZ_STREAM_STATE_INVAILD;
    if (!StreamIdRequest(msg, MEDIA_MSG_STREAM_GET_STATE, streamId) ||
        MediaGetStreamState(streamId, state) != MEDIA_SRV_OK) {
        (void)MediaSrvStreamGetStateResp(msg, 0);
        return MEDIA_SRV_FAIL;
    }
    return MediaSrvStreamGetStateResp(msg, static_cast<uint32_t>(state));
}

uint32_t MediaSrvStreamGetTypeResp(TagMsgBlock* msg, uint32_t type) { return MediaSrvRespWord(msg, type); }

uint32_t MediaSrvStreamGetTypeHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId = 0;
    NuvzOrizaStreamType type = static_cast<NuvzOrizaStreamType>(0);
    if (!StreamIdRequest(msg, MEDIA_MSG_STREAM_GET_TYPE, streamId) ||
        MediaGetStreamType(streamId, type) != MEDIA_SRV_OK) {
        (void)MediaSrvStreamGetTypeResp(msg, 0);
        return MEDIA_SRV_FAIL;
    }
    return MediaSrvStreamGetTypeResp(msg, static_cast<uint32_t>(type));
}

uint32_t MediaSrvGetStreamDevTypeHandler(TagMsgBlock* msg)
{
    if (msg == nullptr) {
        return MEDIA_SRV_FAIL;
    }
    uint32_t streamId = 0;
    if (!StreamIdRequest(msg, MEDIA_MSG_GET_STREAM_DEVICE_TYPE, streamId)) {
        (void)MediaSrvRespWord(msg, 0);
        return MEDIA_SRV_FAIL;
    }
    NuvzOrizaDeviceType type = MediaGetStreamSourceDeviceType(streamId);
    if (static_cast<int32_t>(type) < 0) {
        MEDIA_SRV_LOG(LEVEL_ERROR, "call func failed, state:%#x!", type);
        (void)MediaSrvRespWord(msg, 0);
        return MEDIA_SRV_FAIL;
    }
    return MediaSrvRespWord(msg, type);
}
