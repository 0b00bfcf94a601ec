/*
 * Mouse encoder: the manager of media id 0x2050000 and its controls. Each
 * control owns one local-mouse port of the engine: it captures the local
 * cursor, attaches it to the screen being shared and sends it to the output
 * queue that the stream connects.
 */
#ifndef MOUSE_ENCODER_H
#define MOUSE_ENCODER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "mouse_codec_impl.h"
#include "nuvi_base.h"

class MouseEncoderManager;

class NUVI_API MouseEncoder : public MouseCodecInterface, public MediaControl {
public:
    explicit MouseEncoder(MouseEncoderManager& manager);
    ~MouseEncoder() override;

    /* MouseCodecInterface */
    unsigned GetInEngNo() override;
    unsigned ConnectCodec(ZOrizaControl& codec) override;
    std::unique_ptr<MouseCodec> NewParameters() override;
    MediaRect GetCaptureArea() override;
    unsigned UpdateToMouseCodec(MouseCodec& parameters) override;
    unsigned ShowMouse(bool enable) override;

    /* MediaControl */
    void OnStart(MediaStream* stream) override;
    void OnStop(MediaStream* stream) override;
    int OnCreate() override;
    void OnDestroy() override;
    int CreateQueue(unsigned& queueId) override;
    void DestoryQueue(unsigned queueId) override;
    void ActivateQueue(unsigned queueId, bool run) override;
    void ConnectQueue(std::vector<unsigned>& queueIds, MediaControl& peer) override;
    void DisconnectQueue(unsigned queueId, MediaControl& peer) override;
    void SetParam(Parameters& parameters) override;
    std::string Print() override;
    MediaInterface::AsInterface* Interfaces() override;

private:
    /* 0, or 0xFFFFFFFF at the first step the engine or a lookup refuses. */
    unsigned ApplyParam(MouseCodec& parameters);
    unsigned AttachToScreen(uint32_t outputEngNo);

    uint32_t m_mouseEngineNo = 0xFFFFFFFFu;
    uint32_t secondQueue = 0xFFFFFFFFu;
    uint32_t outputQueue = 0xFFFFFFFFu;
    MouseCodecImpl currentParam;
};

class NUVI_API MouseEncoderManager : public MouseCodecManagerInterface, public Media {
public:
    MouseEncoderManager();
    ~MouseEncoderManager() override;

    /* MouseCodecManagerInterface: the local cursor belongs to the decoder
     * manager; each of these refuses. */
    unsigned EnableLocalMouse() override;
    unsigned DisableLocalMouse() override;
    unsigned CloseLocalMouse() override;
    unsigned StartLocalMouse() override;
    unsigned StopLocalMouse() override;

    /* Media */
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    MediaInterface::AsInterface* Interfaces() override;
};

#endif /* MOUSE_ENCODER_H */
