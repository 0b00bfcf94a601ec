/*
 * The mouse encoder control and its manager: the local cursor as a stream
 * of its own, captured by a local-mouse port of the engine.
 */
#include "mouse_encoder.h"

#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>

#include "media_device.h"
#include "media_logger.h"
#include "nuvi_video.h"
#include "nuvi_video_cursor.h"
#include "nuvi_video_queue.h"
#include "os_queue.h"

#define ENC_LOG(level, ...) MediaLogger::LogPrint(MediaLogger::level, __func__, "MouseEncoder", __LINE__, __VA_ARGS__)
#define ENCM_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "MouseEncoderManager", __LINE__, __VA_ARGS__)

namespace {

const unsigned kFail = 0xFFFFFFFFu;
const int kStreamSlots = 2;
const u32 kQueueSizeClass = 1; /* 2560-byte buffers */
const u32 kQueueBuffers = 500;

} // namespace

// ---- control ----

MouseEncoder::MouseEncoder(MouseEncoderManager& manager) : MediaControl(manager, kStreamSlots) {}

MouseEncoder::~MouseEncoder() { NuviVideoBuffDestroyQueue(outputQueue); }

MediaInterface::AsInterface* MouseEncoder::Interfaces() { return static_cast<MouseCodecInterface*>(this); }

unsigned MouseEncoder::GetInEngNo() { return m_mouseEngineNo; }

unsigned MouseEncoder::ConnectCodec(ZOrizaControl& codec)
{
    (void)codec;
    return 0;
}

std::unique_ptr<MouseCodec> MouseEncoder::NewParameters()
{
    return std::unique_ptr<MouseCodec>(new (std::nothrow) MouseCodecImpl());
}

MediaRect MouseEncoder::GetCaptureArea() { return MediaRect(); }

unsigned MouseEncoder::UpdateToMouseCodec(MouseCodec& parameters) { return ApplyParam(parameters); }

unsigned MouseEncoder::ShowMouse(bool enable)
{
    if (m_mouseEngineNo == kFail) {
        ENC_LOG(LEVEL_ERROR, "m_mouseEngineNo is invalid.");
        return kFail;
    }
    const u32 ret = NuviVideoLocalMouseShowEnable(m_mouseEngineNo, enable);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoLocalMouseShowEnable failed, ret %d, engNo %u, enable:%d.",
                static_cast<int>(ret), m_mouseEngineNo, enable);
        return kFail;
    }
    ENC_LOG(LEVEL_INFO, "ShowMouse success, enable:%d.", enable);
    return 0;
}

int MouseEncoder::OnCreate()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    const u32 ret = NuviVideoLocalMouseOpen(&m_mouseEngineNo);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoLocalMouseOpen failed, ret %d.", static_cast<int>(ret));
        return -1;
    }
    SetStatus(ZOrizaControl::CREATED);
    return 0;
}

void MouseEncoder::OnStart(MediaStream* stream)
{
    (void)stream;
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        ENC_LOG(LEVEL_WARNING, "Mouse encoder has been started.");
        return;
    }
    if (m_mouseEngineNo == kFail) {
        ENC_LOG(LEVEL_ERROR, "m_mouseEngineNo is invalid.");
        return;
    }
    u32 ret = NuviVideoLocalMouseStart(m_mouseEngineNo);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoLocalMouseStart failed, ret %d, engNo %u.", static_cast<int>(ret),
                m_mouseEngineNo);
        return;
    }
    ret = NuviVideoLocalMouseShowEnable(m_mouseEngineNo, true);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoLocalMouseShowEnable failed, ret %d, engNo %u.", static_cast<int>(ret),
                m_mouseEngineNo);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    SetStatus(ZOrizaControl::RUNNING);
}

void MouseEncoder::OnStop(MediaStream* stream)
{
    (void)stream;
    if (m_mouseEngineNo == kFail) {
        ENC_LOG(LEVEL_ERROR, "m_mouseEngineNo is invalid.");
        return;
    }
    if (ControlStatus() != ZOrizaControl::RUNNING) {
        ENC_LOG(LEVEL_ERROR, "Mouse encoder has been stopped.");
        return;
    }
    u32 ret = NuviVideoLocalMouseShowEnable(m_mouseEngineNo, false);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoLocalMouseShowEnable failed, ret %d, engNo %u.", static_cast<int>(ret),
                m_mouseEngineNo);
        return;
    }
    ret = NuviVideoLocalMouseStop(m_mouseEngineNo);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "NuviVideoLocalMouseStop failed, ret %d, engNo %u.", static_cast<int>(ret),
                m_mouseEngineNo);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    SetStatus(ZOrizaControl::STOPPED);
}

void MouseEncoder::OnDestroy()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (m_mouseEngineNo != kFail) {
        (void)NuviVideoLocalMouseClose(m_mouseEngineNo);
    }
}

// ---- queues ----

int MouseEncoder::CreateQueue(unsigned& queueId)
{
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "%s", "MosEnc_");
    attr.sizeType = kQueueSizeClass;
    attr.buffNum = kQueueBuffers;
    u32 id = 0;
    if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0) {
        ENC_LOG(LEVEL_INFO, "create queue failed.");
        return -1;
    }
    queueId = id;
    if (OsShmAdvancedInitQueue(queueId, "MCServer") != 0) {
        ENC_LOG(LEVEL_INFO, "init queue failed.");
        return -1;
    }
    return 0;
}

void MouseEncoder::DestoryQueue(unsigned queueId) { OsShmAdvancedDestroyQueue(queueId, "MCServer"); }

void MouseEncoder::ActivateQueue(unsigned queueId, bool run) { OsShmAdvancedActivateQueue(queueId, run ? 1 : 0); }

void MouseEncoder::ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer)
{
    (void)peer;
    if (queueIds.size() < 2) {
        ENC_LOG(LEVEL_ERROR, "queue ids too few: %zu, engNo %u.", queueIds.size(), m_mouseEngineNo);
        return;
    }
    outputQueue = queueIds[0];
    secondQueue = queueIds[1];
    (void)NuviVideoLocalMouseSetQueHandle(m_mouseEngineNo, outputQueue);
    ENC_LOG(LEVEL_INFO, "engNo %u connect queue %#x.", m_mouseEngineNo, outputQueue);
}

void MouseEncoder::DisconnectQueue(unsigned queueId, MediaControl& peer)
{
    (void)queueId;
    (void)peer;
}

// ---- parameters ----

void MouseEncoder::SetParam(Parameters& parameters)
{
    auto* mouse = dynamic_cast<MouseCodec*>(&parameters);
    if (mouse == nullptr) {
        ENC_LOG(LEVEL_ERROR, "param is not a mouse codec, engNo %u.", m_mouseEngineNo);
        return;
    }
    (void)ApplyParam(*mouse);
}

unsigned MouseEncoder::ApplyParam(MouseCodec& p)
{
    p.CopyTo(currentParam);
    if (p.IsSet(MouseCodec::IS_MOUSE_INDEPENDENT)) {
        const u32 ret = NuviVideoLocalMouseSetIndependent(m_mouseEngineNo, p.isMouseIndependent);
        if (ret != 0) {
            ENC_LOG(LEVEL_ERROR, "NuviVideoLocalMouseSetIndependent failed, ret %d, engNo %u, dep %d",
                    static_cast<int>(ret), m_mouseEngineNo, p.isMouseIndependent);
            return kFail;
        }
        ENC_LOG(LEVEL_INFO, "succ, isDep %d", p.isMouseIndependent);
    }
    if (p.IsSet(MouseCodec::FRAME_RATE) && p.IsSet(MouseCodec::MOUSE_SHAPE)) {
        NuviVideoMouseParam param;
        param.frameRate = p.frameRate;
        param.shapeMode = p.mouseShape;
        const u32 ret = NuviVideoLocalMouseSetParam(m_mouseEngineNo, &param);
        if (ret != 0) {
            ENC_LOG(LEVEL_ERROR, "baseparam err, encStmNo %u, fr %u, ms %u ret[%d]", m_mouseEngineNo, p.frameRate,
                    p.mouseShape, static_cast<int>(ret));
            return kFail;
        }
        ENC_LOG(LEVEL_INFO, "baseparam succ, fr %u, ms %u", p.frameRate, p.mouseShape);
    }
    if (p.IsSet(MouseCodec::OUTPUT_ENG_NO)) {
        return AttachToScreen(p.outputEngNo);
    }
    return 0;
}

/* Attaches the cursor to the input port of the screen outputEngNo names. */
unsigned MouseEncoder::AttachToScreen(uint32_t outputEngNo)
{
    auto* screenIn = MediaInterface::InterfaceCast<ScreenInManagerInterface>(ZOriza::GetMedia(DEVICE_SCREEN_IN));
    if (screenIn == nullptr) {
        ENC_LOG(LEVEL_ERROR, "no main source.");
        return kFail;
    }
    const unsigned deviceId = screenIn->GetScreenInDeviceId(outputEngNo);
    PortInfo* port = ZOrizaDevice::GetDeviceInfo(deviceId);
    if (port == nullptr) {
        ENC_LOG(LEVEL_ERROR, "portInfo of device %#x is null", outputEngNo);
        return kFail;
    }
    const unsigned videoPort = port->GetVideoPort();
    const u32 ret = NuviVideoLocalMouseAttach(m_mouseEngineNo, videoPort);
    if (ret != 0) {
        ENC_LOG(LEVEL_ERROR, "attach error, encStmNo %u, No %u, ret[%d]", m_mouseEngineNo, videoPort,
                static_cast<int>(ret));
        return kFail;
    }
    ENC_LOG(LEVEL_INFO, "id %#x, no %u", outputEngNo, videoPort);
    return 0;
}

std::string MouseEncoder::Print() { return "m_mouseEngineNo: " + std::to_string(m_mouseEngineNo) + "\r\n"; }

// ---- manager ----

MouseEncoderManager::MouseEncoderManager() : Media(MEDIA_MOUSE_ENCODER, "MouseEncManager") {}

MouseEncoderManager::~MouseEncoderManager() = default;

unsigned MouseEncoderManager::EnableLocalMouse() { return kFail; }
unsigned MouseEncoderManager::DisableLocalMouse() { return kFail; }
unsigned MouseEncoderManager::CloseLocalMouse() { return kFail; }
unsigned MouseEncoderManager::StartLocalMouse() { return kFail; }
unsigned MouseEncoderManager::StopLocalMouse() { return kFail; }

MediaControl* MouseEncoderManager::CreateControl(unsigned id)
{
    (void)id;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    MouseEncoder* encoder = new (std::nothrow) MouseEncoder(*this);
    if (encoder == nullptr) {
        ENCM_LOG(LEVEL_ERROR, "New mouse controller failed.");
    }
    return encoder;
}

void MouseEncoderManager::DestoryControl(MediaControl& control)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    delete &control;
}

void MouseEncoderManager::OnRegisterMedia(const Parameters& parameters) { (void)parameters; }

void MouseEncoderManager::OnDeregisterMedia() { ClearController(); }

MediaInterface::AsInterface* MouseEncoderManager::Interfaces()
{
    return static_cast<MouseCodecManagerInterface*>(this);
}
