/*
 * Mouse decoder: the manager of media id 0x2040000 and its controls. Each
 * control owns one remote-mouse port of the engine and draws the received
 * cursor over the picture of a video decoder; it starts the remote cursor
 * one second after the stream starts it, from its timer's thread. The
 * manager also switches the engine's local cursor overlay on and off, one
 * user at a time.
 *
 * Locking: the controls' engine calls and state changes run under the
 * manager's recursive mutex; the timer's thread calls only
 * NuviVideoRemoteMouseStart and takes no lock.
 */
#ifndef MOUSE_DECODER_H
#define MOUSE_DECODER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media.h"
#include "media_control.h"
#include "media_module_interfaces.h"
#include "media_utils.h"
#include "mouse_codec_impl.h"
#include "nuvi_base.h"

class MouseDecoderManager;

class NUVI_API MouseDecoder : public MouseCodecInterface, public MediaControl {
public:
    /* How long after OnStart the remote cursor is started. */
    static const int32_t kRemoteStartDelayMs = 1000;

    /* startDelayMs replaces that delay (tests hold a start pending with it). */
    explicit MouseDecoder(MouseDecoderManager& manager, int32_t startDelayMs = kRemoteStartDelayMs);
    ~MouseDecoder() override;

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
    /* Runs on the timer's thread. */
    void StartRemoteMouse();

    const int32_t startDelayMs_;
    MediaTimer startTimer;
    uint32_t mouseEngineNo = 0xFFFFFFFFu; /* written only before the timer starts */
    bool localQueueRunning = false;
    uint32_t localMouseQueue = 0xFFFFFFFFu;
    uint32_t secondQueue = 0xFFFFFFFFu;
    uint32_t remoteMouseQueue = 0xFFFFFFFFu;
    MouseCodecImpl currentParam;
};

class NUVI_API MouseDecoderManager : public MouseCodecManagerInterface, public Media {
public:
    MouseDecoderManager();
    ~MouseDecoderManager() override;

    /* MouseCodecManagerInterface: the engine's local cursor. */
    unsigned EnableLocalMouse() override;
    unsigned DisableLocalMouse() override;
    unsigned CloseLocalMouse() override;
    /* Refused with "mouse not free" while a start holds the cursor. */
    unsigned StartLocalMouse() override;
    unsigned StopLocalMouse() override;

    /* Media */
    MediaControl* CreateControl(unsigned id) override;
    void DestoryControl(MediaControl& control) override;
    void OnRegisterMedia(const Parameters& parameters) override;
    void OnDeregisterMedia() override;
    MediaInterface::AsInterface* Interfaces() override;

private:
    uint32_t localMouseStrNo = 0xFFFFFFFFu;
    bool mouseFree = true; /* false from a successful open in StartLocalMouse until StopLocalMouse */
};

#endif /* MOUSE_DECODER_H */
