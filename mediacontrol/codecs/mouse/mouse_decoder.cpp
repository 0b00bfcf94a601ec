/*
 * The mouse decoder control and its manager: a received cursor drawn by a
 * remote-mouse port of the engine over a decoded picture, and the engine's
 * local cursor overlay.
 */
#include "mouse_decoder.h"

#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>

#include "media_logger.h"
#include "nuvi_video.h"
#include "nuvi_video_cursor.h"
#include "nuvi_video_queue.h"
#include "os_queue.h"

#define DEC_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "MouseDecoder", __LINE__, __VA_ARGS__)
#define DEC_NOTE InvokeNote note("MouseDecoder", __func__, __LINE__)
#define DECM_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "MouseDecoderManager", __LINE__, __VA_ARGS__)
#define DECM_TRACE(level, ...) \
    MediaLogger::TracePrint(MediaLogger::level, __func__, "MouseDecoderManager", __LINE__, __VA_ARGS__)
#define DECM_NOTE InvokeNote note("MouseDecoderManager", __func__, __LINE__)

namespace {

const unsigned kFail = 0xFFFFFFFFu;
const int kStreamSlots = 2;
const u32 kQueueSizeClass = 1; /* 2560-byte buffers */
const u32 kQueueBuffers = 500;

bool IsChannel(MediaControl& peer)
{
    return MediaClassIndex(static_cast<unsigned>(peer.MediaType())) == MEDIA_CLASS_CHANNEL;
}

bool IsTransfer(MediaControl& peer)
{
    return MediaGetDeviceTypeById(static_cast<unsigned>(peer.MediaType())) == DEVICE_TRANSFER;
}

} // namespace

// ---- control ----

MouseDecoder::MouseDecoder(MouseDecoderManager& manager, int32_t startDelayMs)
    : MediaControl(manager, kStreamSlots), startDelayMs_(startDelayMs)
{
}

MouseDecoder::~MouseDecoder()
{
    DEC_NOTE;
    NuviVideoBuffDestroyQueue(remoteMouseQueue);
    startTimer.Stop();
}

MediaInterface::AsInterface* MouseDecoder::Interfaces() { return static_cast<MouseCodecInterface*>(this); }

unsigned MouseDecoder::GetInEngNo() { return mouseEngineNo; }

unsigned MouseDecoder::ConnectCodec(ZOrizaControl& codec)
{
    DEC_NOTE;
    auto* video = MediaInterface::InterfaceCast<VideoCodecInterface>(&codec);
    if (video == nullptr) {
        DEC_LOG(LEVEL_ERROR, "Get VideoCodecInterface failed.");
        return kFail;
    }
    return NuviVideoRemoteMouseConnect(mouseEngineNo, video->GetInEngNo());
}

std::unique_ptr<MouseCodec> MouseDecoder::NewParameters()
{
    return std::unique_ptr<MouseCodec>(new (std::nothrow) MouseCodecImpl());
}

MediaRect MouseDecoder::GetCaptureArea() { return currentParam.captureRegion; }

unsigned MouseDecoder::UpdateToMouseCodec(MouseCodec& parameters)
{
    (void)parameters;
    return kFail;
}

unsigned MouseDecoder::ShowMouse(bool enable)
{
    (void)enable;
    return kFail;
}

int MouseDecoder::OnCreate()
{
    DEC_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (NuviVideoRemoteMouseOpen(false, &mouseEngineNo) != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoRemoteMouseOpen failed.");
        return -1;
    }
    SetStatus(ZOrizaControl::CREATED);
    return 0;
}

void MouseDecoder::OnStart(MediaStream* stream)
{
    (void)stream;
    DEC_NOTE;
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        DEC_LOG(LEVEL_WARNING, "Mouse decoder has been started.");
        return;
    }
    if (mouseEngineNo == kFail) {
        DEC_LOG(LEVEL_ERROR, "mouseEngineNo is invalid.");
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    startTimer.Start(startDelayMs_, false, &MouseDecoder::StartRemoteMouse, this);
    if (localQueueRunning) {
        (void)NuviVideoLocalMouseSetQueHandle(mouseEngineNo, localMouseQueue);
        DEC_LOG(LEVEL_INFO, "local mouse %u connect queue %#x success.", mouseEngineNo, localMouseQueue);
    }
    SetStatus(ZOrizaControl::RUNNING);
}

void MouseDecoder::StartRemoteMouse() { (void)NuviVideoRemoteMouseStart(mouseEngineNo); }

void MouseDecoder::OnStop(MediaStream* stream)
{
    (void)stream;
    DEC_NOTE;
    if (mouseEngineNo == kFail) {
        DEC_LOG(LEVEL_ERROR, "mouseEngineNo is invalid.");
        return;
    }
    if (ControlStatus() != ZOrizaControl::RUNNING) {
        DEC_LOG(LEVEL_ERROR, "Mouse decoder has been stopped.");
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    startTimer.Stop(); /* a start not yet sent is dropped */
    if (NuviVideoRemoteMouseStop(mouseEngineNo) != 0) {
        DEC_LOG(LEVEL_ERROR, "NuviVideoRemoteMouseStop failed, mouseEngineNo %u.", mouseEngineNo);
        return;
    }
    SetStatus(ZOrizaControl::STOPPED);
}

void MouseDecoder::OnDestroy()
{
    DEC_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    startTimer.Stop();
    if (mouseEngineNo != kFail) {
        (void)NuviVideoRemoteMouseClose(mouseEngineNo);
    }
}

// ---- queues ----

int MouseDecoder::CreateQueue(unsigned& queueId)
{
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "%s", "Mos_");
    attr.sizeType = kQueueSizeClass;
    attr.buffNum = kQueueBuffers;
    u32 id = 0;
    if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0) {
        DEC_LOG(LEVEL_ERROR, "create queue failed.");
        return -1;
    }
    queueId = id;
    if (OsShmAdvancedInitQueue(queueId, "MCServer") != 0) {
        DEC_LOG(LEVEL_ERROR, "init queue failed.");
        return -1;
    }
    return 0;
}

void MouseDecoder::DestoryQueue(unsigned queueId) { OsShmAdvancedDestroyQueue(queueId, "MCServer"); }

void MouseDecoder::ActivateQueue(unsigned queueId, bool run)
{
    if (queueId != kFail && queueId == localMouseQueue) {
        localQueueRunning = run;
    }
    OsShmAdvancedActivateQueue(queueId, run ? 1 : 0);
}

void MouseDecoder::ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer)
{
    DEC_NOTE;
    if (IsChannel(peer)) {
        if (queueIds.size() < 2) {
            DEC_LOG(LEVEL_ERROR, "queue ids too few: %zu, mouseEngineNo %u.", queueIds.size(), mouseEngineNo);
            return;
        }
        remoteMouseQueue = queueIds[0];
        secondQueue = queueIds[1];
        (void)NuviVideoRemoteMouseSetQueHandle(mouseEngineNo, remoteMouseQueue);
        DEC_LOG(LEVEL_INFO, "remote mouse %u connect queue %#x", mouseEngineNo, remoteMouseQueue);
    } else if (IsTransfer(peer)) {
        if (queueIds.empty()) {
            DEC_LOG(LEVEL_ERROR, "queue ids too few: %zu, mouseEngineNo %u.", queueIds.size(), mouseEngineNo);
            return;
        }
        localMouseQueue = queueIds[0];
        (void)NuviVideoLocalMouseSetQueHandle(mouseEngineNo, localMouseQueue);
        DEC_LOG(LEVEL_INFO, "local mouse %u connect queue %#x", mouseEngineNo, localMouseQueue);
    }
}

void MouseDecoder::DisconnectQueue(unsigned queueId, MediaControl& peer)
{
    DEC_NOTE;
    if (queueId != localMouseQueue || !IsTransfer(peer)) {
        return;
    }
    NuviVideoBuffDestroyQueue(localMouseQueue);
    localMouseQueue = kFail;
    DEC_LOG(LEVEL_INFO, "local mouse %u disconnect queue %#x.", mouseEngineNo, queueId);
}

// ---- parameters ----

void MouseDecoder::SetParam(Parameters& parameters)
{
    DEC_NOTE;
    auto* mouse = dynamic_cast<MouseCodec*>(&parameters);
    if (mouse == nullptr) {
        DEC_LOG(LEVEL_ERROR, "param is not a mouse codec, enginNo = %d.", static_cast<int>(mouseEngineNo));
        return;
    }
    mouse->CopyTo(currentParam);
    NuviVideoPicBaseParam area;
    area.x = static_cast<u32>(currentParam.GetX());
    area.y = static_cast<u32>(currentParam.GetY());
    area.width = static_cast<u32>(currentParam.GetWidth());
    area.height = static_cast<u32>(currentParam.GetHeight());
    if (NuviVideoRemoteMouseSetBackgroundArea(mouseEngineNo, &area) != 0) {
        DEC_LOG(LEVEL_ERROR, "set mouse region failed. enginNo = %d.", static_cast<int>(mouseEngineNo));
    }
}

std::string MouseDecoder::Print() { return "mouseEngineNo: " + std::to_string(mouseEngineNo) + "\r\n"; }

// ---- manager ----

MouseDecoderManager::MouseDecoderManager() : Media(MEDIA_MOUSE_DECODER, "MouseDecManager") {}

MouseDecoderManager::~MouseDecoderManager() = default;

unsigned MouseDecoderManager::EnableLocalMouse()
{
    DECM_NOTE;
    u32 ret = NuviVideoLocalMouseOpen(&localMouseStrNo);
    if (ret != 0) {
        DECM_LOG(LEVEL_ERROR, "get mouseStrNo failed. ret = %d", static_cast<int>(ret));
        return kFail;
    }
    ret = NuviVideoLocalMouseShowEnable(localMouseStrNo, true);
    if (ret != 0) {
        DECM_LOG(LEVEL_ERROR, "enable local mouse failed.ret = %d", static_cast<int>(ret));
        return kFail;
    }
    return 0;
}

unsigned MouseDecoderManager::DisableLocalMouse()
{
    DECM_NOTE;
    const u32 ret = NuviVideoLocalMouseShowEnable(localMouseStrNo, false);
    if (ret != 0) {
        DECM_LOG(LEVEL_ERROR, "NuviVideoLocalMouseShowEnable failed.ret = %d", static_cast<int>(ret));
        return kFail;
    }
    return CloseLocalMouse();
}

unsigned MouseDecoderManager::CloseLocalMouse()
{
    DECM_NOTE;
    const u32 ret = NuviVideoLocalMouseClose(localMouseStrNo);
    if (ret != 0) {
        DECM_LOG(LEVEL_ERROR, "close local mouse failed.ret = %d", static_cast<int>(ret));
        return kFail;
    }
    localMouseStrNo = kFail;
    DECM_LOG(LEVEL_INFO, "close local mouse success.");
    return 0;
}

unsigned MouseDecoderManager::StartLocalMouse()
{
    DECM_NOTE;
    if (!mouseFree) {
        DECM_LOG(LEVEL_ERROR, "mouse not free");
        return kFail;
    }
    u32 ret = NuviVideoLocalMouseOpen(&localMouseStrNo);
    if (ret != 0) {
        DECM_LOG(LEVEL_ERROR, "get mouseStrNo failed. ret = %d", static_cast<int>(ret));
        return kFail;
    }
    mouseFree = false;
    ret = NuviVideoLocalMouseStart(localMouseStrNo);
    if (ret != 0) {
        DECM_LOG(LEVEL_ERROR, "start Local Mouse. ret = %d", static_cast<int>(ret));
        return kFail;
    }
    DECM_LOG(LEVEL_INFO, "Start Local Mouse suceess localMouseStrNo = %u", localMouseStrNo);
    return 0;
}

unsigned MouseDecoderManager::StopLocalMouse()
{
    DECM_NOTE;
    if (mouseFree) {
        DECM_TRACE(LEVEL_ERROR, "mouse not using");
        return kFail;
    }
    DECM_LOG(LEVEL_INFO, "Stop localMouseStrNo = %u", localMouseStrNo);
    const u32 ret = NuviVideoLocalMouseStop(localMouseStrNo);
    if (ret != 0) {
        DECM_LOG(LEVEL_ERROR, "NuviVideoLocalMouseStop ret = %d", static_cast<int>(ret));
        return kFail;
    }
    DECM_LOG(LEVEL_INFO, "NuviVideoLocalMouseStop success");
    (void)CloseLocalMouse();
    mouseFree = true;
    return 0;
}

MediaControl* MouseDecoderManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    MouseDecoder* decoder = new (std::nothrow) MouseDecoder(*this);
    if (decoder == nullptr) {
        DECM_LOG(LEVEL_ERROR, "New mouse controller failed.");
    }
    return decoder;
}

void MouseDecoderManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

void MouseDecoderManager::OnRegisterMedia(const Parameters& parameters) { (void)parameters; }

void MouseDecoderManager::OnDeregisterMedia() { ClearController(); }

MediaInterface::AsInterface* MouseDecoderManager::Interfaces()
{
    return static_cast<MouseCodecManagerInterface*>(this);
}
