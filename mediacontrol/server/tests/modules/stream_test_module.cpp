/*
 * A media-control module for the server's stream tests. Its load registers
 * a screen (0x1050000), a video encoder (0x2020000), a video decoder
 * (0x2030000) and an RTP channel manager (0x3000000), and two stream groups:
 *
 * - VIDEO_ENC 0x4010000 (4 slots): screen -> encoder -> RTP channel. The
 *   device-id factory opens the screen control on that device id; the
 *   source factory opens a control of the source type in front of the
 *   encoder; the fork factories copy the source device id of the first
 *   stream of the fork type, or of the stream with the given id, and refuse
 *   when there is none.
 * - VIDEO_DEC 0x4020000 (2 slots) and MOUSE_DEC 0x40d0000 (2 slots):
 *   decoder -> screen.
 *
 * Streams log "stream_test start/stop %#x" so that tests count the calls.
 */
#include <new>
#include <string>

#include "media.h"
#include "media_control.h"
#include "media_logger.h"
#include "media_modules.h"
#include "media_parameters.h"
#include "media_stream.h"

namespace {

const int kScreen = 0x1050000;
const int kEncoder = 0x2020000;
const int kDecoder = 0x2030000;
const int kRtp = 0x3000000;
const int kEncGroup = 0x4010000;
const int kDecGroup = 0x4020000;
const int kMouseGroup = 0x40d0000;
const int kMediaTypes[] = {kScreen, kEncoder, kDecoder, kRtp};
const int kControlSlots = 8;

void Log(const char* function, const char* what, unsigned id)
{
    MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, function, "stream_test_module", __LINE__, "stream_test %s %#x",
                          what, id);
}

class TestControl : public MediaControl {
public:
    explicit TestControl(ZOriza& owner) : MediaControl(owner, kControlSlots) {}
    void OnStart(MediaStream*) override { SetStatus(RUNNING); }
    void OnStop(MediaStream*) override { SetStatus(STOPPED); }
    int OnCreate() override
    {
        SetStatus(CREATED);
        return 0;
    }
    void OnDestroy() override { SetStatus(IDLE); }
    void SetParam(Parameters&) override {}
};

class TestMedia : public Media {
public:
    explicit TestMedia(int type) : Media(type, "StreamTestMedia") {}
    MediaControl* CreateControl(unsigned) override { return new (std::nothrow) TestControl(*this); }
    void DestoryControl(MediaControl& control) override { delete &control; }
};

class TestStream : public MediaStream {
public:
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    void Start() override
    {
        Log("Start", "start", StreamId());
        RunStatusNotify(RUNNING);
    }
    void Stop() override
    {
        Log("Stop", "stop", StreamId());
        RunStatusNotify(STOP);
    }
    /* Ends the stream: the destructor closes the controls and frees the slot. */
    void Release() override { delete this; }

    /* Opens the chain; false when a control cannot be opened. */
    bool Build(const int* types, const unsigned* devices, int count)
    {
        for (int i = 0; i < count; i++) {
            if (CreateControl(types[i], devices[i]) == nullptr) {
                return false;
            }
        }
        RunStatusNotify(READY);
        return true;
    }
};

/* The device of stream's source when it is of sourceType, else 0 (the default). */
unsigned SourceDevice(ZOrizaStream* stream, int sourceType)
{
    ZOrizaControl* source = stream != nullptr ? stream->SourceControl() : nullptr;
    unsigned device = source != nullptr ? source->GetDeviceId() : 0;
    return (device & 0xffff0000u) == static_cast<unsigned>(sourceType) ? device : 0;
}

class TestGroup : public MediaStreamGroup {
public:
    TestGroup(int type, int slots) : MediaStreamGroup(type, slots) {}

    MediaStream* CreateStream() override { return Make(SourceType(), 0); }
    MediaStream* CreateStream(unsigned deviceId) override { return Make(SourceType(), deviceId); }
    MediaStream* CreateStream(int forkType) override
    {
        ZOrizaStream* from = ZOrizaStream::QueryStream(forkType);
        return from == nullptr ? nullptr : Make(SourceType(), SourceDevice(from, SourceType()));
    }
    MediaStream* CreateStreamFromSource(int source) override { return Make(source, 0); }
    MediaStream* ForkStreamFromStreamId(unsigned streamId) override
    {
        ZOrizaStream* from = ZOrizaStream::QueryStreamById(streamId);
        return from == nullptr ? nullptr : Make(SourceType(), SourceDevice(from, SourceType()));
    }

private:
    int SourceType() { return GroupType() == kEncGroup ? kScreen : kDecoder; }

    MediaStream* Make(int source, unsigned sourceDevice)
    {
        unsigned id = GenerateId();
        if (id == 0) {
            return nullptr;
        }
        TestStream* stream = new (std::nothrow) TestStream(*this, id);
        if (stream == nullptr) {
            return nullptr;
        }
        bool built = false;
        if (GroupType() == kEncGroup) {
            const int types[] = {source, kEncoder, kRtp};
            const unsigned devices[] = {sourceDevice, 0, 0};
            built = stream->Build(types, devices, 3);
        } else {
            const int types[] = {source, kScreen};
            const unsigned devices[] = {sourceDevice, 0};
            built = stream->Build(types, devices, 2);
        }
        if (!built) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
};

bool g_groupsDown = false;

}  // namespace

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_query(
    const char* version, ModuleInterface::ModuleInf* info)
{
    (void)version;
    for (int type : kMediaTypes) {
        info->types.push_back(type);
    }
    return 0;
}

extern "C" __attribute__((visibility("default"))) int nuvi_mediacontrol_module_load(ModuleInterface::LoadInf* info)
{
    for (int type : kMediaTypes) {
        if (Media::GetRegisterMedia(type) == nullptr) {
            TestMedia* media = new (std::nothrow) TestMedia(type);
            if (media == nullptr) {
                return -1;
            }
            Media::RegisterMedia(*media, Parameters());
        }
        info->types.push_back(type);
    }
    const int groups[][2] = {{kEncGroup, 4}, {kDecGroup, 2}, {kMouseGroup, 2}};
    for (const auto& group : groups) {
        if (MediaStreamGroup::GetGroup(group[0]) == nullptr) {
            TestGroup* made = new (std::nothrow) TestGroup(group[0], group[1]);
            if (made == nullptr || MediaStreamGroup::RegisterGroup(*made) != 0) {
                delete made;
                return -1;
            }
        }
    }
    g_groupsDown = false;
    return 0;
}

extern "C" __attribute__((visibility("default"))) void nuvi_mediacontrol_module_unload(int type)
{
    /* Streams first: they close controls of the media. */
    if (!g_groupsDown) {
        g_groupsDown = true;
        for (int group : {kEncGroup, kDecGroup, kMouseGroup}) {
            MediaStreamGroup* found = MediaStreamGroup::GetGroup(group);
            if (found != nullptr) {
                found->Shutdown();
            }
        }
    }
    Media* media = Media::GetRegisterMedia(type);
    if (media != nullptr) {
        media->Shutdown();
    }
}
