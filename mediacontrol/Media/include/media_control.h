/*
 * Controls: one working instance of a media object (an opened encoder, a
 * capture source on a port, an RTP channel). The owning media opens, ids and
 * closes it; streams connect it through a fixed number of stream slots, and
 * while any slot is used the control is busy and cannot be closed.
 *
 * A control has no mutex of its own: GetLock() is the owner's.
 */
#ifndef MEDIA_CONTROL_H
#define MEDIA_CONTROL_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "media.h"
#include "media_subject.h"
#include "nuvi_base.h"

class MediaStream;
class Parameters;

class NUVI_API ZOrizaControl : public MediaInterface::Interface {
public:
    enum ControlState : int32_t { IDLE = 0, CREATED = 1, STOPPED = 2, RUNNING = 3 };

    virtual ZOriza* ControlledMedia() const = 0;
    virtual int MediaType() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Suspend() = 0;
    virtual unsigned GetControlId() const = 0;
    virtual unsigned GetDeviceId() const = 0;
    virtual std::string Print() = 0;
    virtual ControlState ControlStatus() const = 0;
    virtual std::string MediaName() = 0;
};

class NUVI_API MediaControl : public ZOrizaControl, public Subject<ZOrizaControl> {
public:
    MediaControl(ZOriza& owner, int streamSlots);
    ~MediaControl() override;
    MediaControl(const MediaControl&) = delete;
    MediaControl& operator=(const MediaControl&) = delete;

    MediaInterface::AsInterface* Interfaces() override;
    ZOriza* ControlledMedia() const override;
    int MediaType() const override;
    void Start() override;
    void Stop() override;
    void Suspend() override;
    unsigned GetControlId() const override;
    unsigned GetDeviceId() const override;
    std::string Print() override;
    ControlState ControlStatus() const override;
    std::string MediaName() override;

    virtual void OnStart(MediaStream* stream) = 0;
    virtual void OnStop(MediaStream* stream) = 0;
    virtual void OnSuspend(MediaStream* stream);
    /* 0 on success. */
    virtual int OnCreate() = 0;
    virtual void OnDestroy() = 0;
    virtual void SetParam(Parameters& parameters) = 0;
    virtual std::unique_ptr<Parameters> GetParam();
    virtual int CreateQueue(unsigned& queueId);
    virtual int CreateQueue(unsigned type, unsigned& queueId);
    virtual int CreateQueue(std::vector<std::pair<unsigned, unsigned>>& queues);
    virtual void DestoryQueue(unsigned queueId);
    virtual void ActivateQueue(unsigned queueId, bool active);
    virtual void ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer);
    virtual void ConnectQueue(std::vector<std::pair<unsigned, unsigned>>& queues, MediaControl& peer);
    virtual void DisconnectQueue(unsigned queueId, MediaControl& peer);
    virtual std::vector<unsigned> GetQueue();

    void SetControlId(unsigned id);
    void SetDeviceId(unsigned id);
    /* The owner hears of every start and end of the running state. */
    void SetStatus(ZOrizaControl::ControlState state);
    std::recursive_mutex& GetLock();
    bool IsBusy();
    /* Asks the owner to close this control unless it is busy. */
    void CloseSelf();
    /* 0, or -1 when already connected or no slot is free. */
    int ConnectToStream(MediaStream& stream);
    int ConnectToStream(MediaStream& stream, MediaControl& previous);
    void DisconnectFromStream(MediaStream& stream);
    std::vector<MediaStream*> GetOrignalStream();
    std::string GetOrignalStreamStr();

private:
    int TakeSlot(MediaStream& stream);

    static constexpr uint32_t kNoControlId = 0xFFFFFFFFu; /* until the owner's SetControlId */
    uint32_t controlId_ = kNoControlId;
    uint32_t deviceId_ = 0xFFFFFFFFu;
    ControlState state_ = IDLE;
    std::vector<MediaStream*> slots_;
    ZOriza* const owner_; /* always a Media */
};

#endif /* MEDIA_CONTROL_H */
