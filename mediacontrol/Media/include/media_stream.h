/*
 * Streams and stream groups. A stream is an ordered chain of controls from
 * input to output; streams of one kind live in the slot table of their
 * group, which is registered under its stream type (a class-4 media id).
 *
 * The group map and the generation counters have no lock (server task);
 * each group's table is guarded by the group's recursive mutex.
 */
#ifndef MEDIA_STREAM_H
#define MEDIA_STREAM_H

#include <stdint.h>

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media_control.h"
#include "media_parameters.h"
#include "media_rtp_parameters.h"
#include "media_subject.h"
#include "nuvi_base.h"

class MediaStreamGroup;
class Parameters;

inline unsigned GetStreamType(unsigned id) { return id & 0x0fff0000u; }

typedef int MediaStreamType;

class NUVI_API ZOrizaStream {
public:
    enum State : int32_t {
        INVAILD = 0,
        CREATE = 1,
        READY = 2,
        STOP = 3,
        SUSPEND = 4,
        RUNNING = 5,
        DESTORY = 6,
        END = 7,
    };

    virtual ~ZOrizaStream();
    virtual void Start() = 0;
    virtual void Suspend() = 0;
    virtual void Stop() = 0;
    virtual State RunStatus() const = 0;
    virtual std::string RunStatusString() const = 0;
    virtual void Release() = 0;
    virtual unsigned StreamId() const = 0;
    virtual int StreamType() = 0;
    virtual ZOrizaControl* SourceControl() = 0;
    virtual ZOrizaControl* OutputControl() = 0;
    virtual std::list<ZOrizaControl*> GetController() = 0;
    virtual ZOrizaControl* GetController(int mediaType) const = 0;
    virtual int SetParameters(Parameters& parameters) = 0;
    virtual int GetParameters(Parameters& parameters) = 0;
    virtual std::unique_ptr<Parameters> GetParameters() = 0;
    virtual int UpdateSource(unsigned source) = 0;
    virtual int UpdateSourceByStreamId(unsigned streamId) = 0;
    virtual std::list<unsigned> GetSourceHistory() const = 0;
    virtual int StartPreview(Parameters& parameters) = 0;
    virtual int SetDisplayParam(Parameters& parameters) = 0;
    virtual int EraseDisplayParam(unsigned long key) = 0;
    virtual void UpdatePreview() = 0;
    virtual int StopPreview() = 0;
    virtual std::string PrintStream() = 0;

    static ZOrizaStream* CreateStream(int type);
    static ZOrizaStream* CreateStream(int type, unsigned value);
    static ZOrizaStream* CreateStream(int type, int value);
    static ZOrizaStream* CreateStreamFromSource(int type, int source);
    static ZOrizaStream* CreateForkStreamFromStreamId(int type, unsigned streamId);
    static ZOrizaStream* QueryStream(int type);
    static ZOrizaStream* QueryStreamById(unsigned streamId);
    static bool StreamCreateable(int type);
    static void FlushStreamsDisplay(MediaStreamType type, const std::vector<unsigned int>& streamIds);
    static std::vector<ZOrizaStream*> GetStream(MediaStreamType type);
};

class NUVI_API StreamNotify : public Observer<ZOrizaStream> {
public:
    StreamNotify();
    ~StreamNotify() override;
    virtual void RunStatus(ZOrizaStream& stream, ZOrizaStream::State state);
    virtual void RecvResolution(ZOrizaStream& stream, unsigned updateType);
    virtual void SourceUpdate(ZOrizaStream& stream, unsigned first, unsigned second);
    virtual void SetApplication(ZOrizaStream& stream, std::string application);
    /* The application a stream's source shows. */
    virtual void SetApplication(ZOrizaStream& stream, std::string packageName, std::string className);
    void Listen(ZOrizaStream& stream);
    void Quit(ZOrizaStream& stream);
};

/* A view's position and size. */
struct MediaRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

/* What one view of a display shows; the server builds it and a stream
 * applies it. Whoever changes what a display shows holds Lock. */
class NUVI_API DisplayViewParam : public Parameters {
public:
    enum ColorSpace : int32_t { COLOR_SPACE_DEFAULT = 4 };

    DisplayViewParam();
    ~DisplayViewParam() override;
    /* target must be a DisplayViewParam. */
    void CopyTo(Parameters& target) const override;
    /* true locks, false unlocks the one process-wide display mutex. */
    static void Lock(bool lock);

    bool display = false;
    bool placeholder = true;
    bool mirror = false;
    bool viewFlag = false;
    uint32_t type = 0x01870001u; /* media type of the feeding control */
    uint32_t controlId = 0;
    uint32_t viewValue = 0;
    uint32_t mode = 5;
    uint64_t surface = 0; /* the client's display id: the view's key */
    MediaRect rect;
    uint32_t scaleMode = 4;
    uint32_t angle = 0;
    ColorSpace colorSpace = COLOR_SPACE_DEFAULT;
    uint32_t priorityOrder = 0;
    uint32_t priority = 1;
    uint32_t screenId = 0;
};

/* The reports that streams and their RTP channels raise on their observers. */
class NUVI_API StreamCallback : public StreamNotify {
public:
    StreamCallback();
    ~StreamCallback() override;
    virtual void DecoderIframeRequest(ZOrizaStream& stream);
    virtual void FrashFrameRequest(ZOrizaStream& stream);
    virtual void FlowIndication(ZOrizaStream& stream, std::vector<RtpParameters::Flow>& flows);
    virtual void RateAdjustRequest(ZOrizaStream& stream, unsigned rate);
    virtual void IframeRequest(ZOrizaStream& stream);
    virtual void FlowRequest(ZOrizaStream& stream, std::vector<RtpParameters::Flow>& flows);
    virtual void ScencesSwitch(ZOrizaStream* stream);
    virtual void ReduceSendBitRate(ZOrizaStream& stream, int value);
    virtual void PreviewStatus(ZOrizaStream& stream, bool on);
    virtual void CaptureArea(ZOrizaStream& stream, MediaRect rect);
};

class NUVI_API MediaStream : public ZOrizaStream, public Subject<ZOrizaStream> {
public:
    enum EventType : int32_t {};

    /* Takes its slot in the group. */
    MediaStream(MediaStreamGroup& group, unsigned streamId);
    /* Notifies DESTORY, closes its controls and leaves its slot. */
    ~MediaStream() override;
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    void Suspend() override;
    State RunStatus() const override;
    std::string RunStatusString() const override;
    unsigned StreamId() const override;
    int StreamType() override;
    ZOrizaControl* SourceControl() override;
    ZOrizaControl* OutputControl() override;
    std::list<ZOrizaControl*> GetController() override;
    ZOrizaControl* GetController(int mediaType) const override;
    int SetParameters(Parameters& parameters) override;
    int GetParameters(Parameters& parameters) override;
    std::unique_ptr<Parameters> GetParameters() override;
    int UpdateSource(unsigned source) override;
    int UpdateSourceByStreamId(unsigned streamId) override;
    std::list<unsigned> GetSourceHistory() const override;
    int StartPreview(Parameters& parameters) override;
    int SetDisplayParam(Parameters& parameters) override;
    int EraseDisplayParam(unsigned long key) override;
    void UpdatePreview() override;
    int StopPreview() override;
    std::string PrintStream() override;
    virtual void OnMediaStreamEvent(MediaStream& stream, MediaStream::EventType event);

    void RunStatusNotify(ZOrizaStream::State state);
    void ResolutionNotify(unsigned updateType);
    void SourceUpdateNotify(unsigned first, unsigned second);

    void LinkControl(MediaControl& control);
    /* Behind previous; appends when previous is last or not in the chain. */
    void InsertControl(MediaControl& control, MediaControl& previous);
    void DelinkControl(MediaControl& control);
    MediaControl* GetInput() const;
    MediaControl* GetOutput() const;
    MediaControl* NextControl(MediaControl& control) const;
    MediaControl* PrevControl(MediaControl& control) const;
    MediaControl* GetControl(int mediaType);

    MediaControl* CreateControl(int mediaType, unsigned deviceId);
    MediaControl* CreateControl(int mediaType, MediaControl& existing);
    MediaControl* UpdateControl(int mediaType, unsigned deviceId, MediaControl& old);
    int UpdateControl(MediaControl& replacement, MediaControl& old);
    void DestroyControl(int mediaType);
    void ClearController();

protected:
    std::list<ControlNotify*> controlNotifies_; /* for derived streams */

private:
    void TakeOverState(ZOrizaControl::ControlState oldState, MediaControl& replacement);

    const uint32_t streamId_;
    MediaStreamGroup& group_;
    std::list<MediaControl*> chain_; /* input first */
    State state_ = CREATE;
};

class NUVI_API MediaStreamGroup {
public:
    MediaStreamGroup(int type, int slots);
    /* Deletes the streams still in the table. */
    virtual ~MediaStreamGroup();
    MediaStreamGroup(const MediaStreamGroup&) = delete;
    MediaStreamGroup& operator=(const MediaStreamGroup&) = delete;

    virtual MediaStream* CreateStream();
    virtual MediaStream* CreateStream(unsigned value);
    virtual MediaStream* CreateStream(int value);
    virtual MediaStream* CreateStreamFromSource(int source);
    virtual MediaStream* ForkStreamFromStreamId(unsigned streamId);
    virtual void DestoryStream(unsigned streamId);
    virtual void FlushStreamsDisplay(const std::vector<unsigned int>& streamIds);

    /* 0, or -1 when a group of that type is registered already. */
    static int RegisterGroup(MediaStreamGroup& group);
    static MediaStreamGroup* GetGroup(int type);

    int GroupType();
    /* The id for the first free slot, or 0 when none is free. */
    unsigned GenerateId();
    void AddStream(MediaStream& stream);
    void DelStream(MediaStream& stream);
    MediaStream* GetStream(unsigned streamId);
    MediaStream* GetAvailableStream() const;
    /* The whole table, empty slots included. */
    std::vector<MediaStream*> GetStreamByType(int type);
    void CleanUp();
    /* CleanUp, leave the group map and delete the group it named. */
    void Shutdown();

    /* Unsigned so that the shift into bits 31-28 is defined for every value. */
    static std::unordered_map<int, uint32_t> generations;

private:
    /* Never destroyed, so registered groups stay reachable until exit. No
     * lock: used on the media-control server task only, through
     * RegisterGroup, GetGroup and Shutdown. */
    static std::unordered_map<int, MediaStreamGroup*>& mediaStreamGroup;

    const int32_t type_;
    std::vector<MediaStream*> slots_; /* guarded by mutex_ */
    mutable std::recursive_mutex mutex_;
};

#endif /* MEDIA_STREAM_H */
