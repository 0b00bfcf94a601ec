// The init module: its module entries and start-up functions against the
// video client with the video engine stand-in, the audio client with the
// audio server's control task and the audio engine stand-in, the computing
// client stand-in and the real log and configuration servers, and the
// dispatch of video and audio events to real media objects on a thread
// standing in for the server task.
//
// Module-wide state that only moves one way (the shared-memory server name,
// the module log, the wired source manager, the clients) is exercised in
// forked children.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_server_fixture.h"
#include "init_test_support.h"
#include "media_init_module.h"
#include "nuvi_audio.h"
#include "nuvi_computing_client.h"
#include "nuvi_om_config.h"
#include "nuvi_testing.h"
#include "nuvi_testing_msg.h"
#include "nuvi_video.h"
#include "om_log_client.h"
#include "os_msg.h"
#include "video_engine_standin.h"

namespace {

using namespace init_test;
using nuvi::testing::AudioServerInProcess;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// These markers travel in the same absent argument as the DEVICE_ and MEDIA_ types, and
// RegisterAllBut compares them all as plain uint32_t. A new marker must therefore differ from
// every media type a case can leave out. With kNobody no comparison matches, so every target is
// registered.
const uint32_t kNobody = 0;
const uint32_t kNoDeviceNotify = 1;
const uint32_t kNoExitCallback = 2;

// The text is cut at 127 characters. A format may use one or both of the two arguments, but its
// conversions must fit uint32_t.
std::string Format(const char* format, uint32_t a, uint32_t b)
{
    char text[128];
    snprintf(text, sizeof(text), format, a, b);
    return text;
}

// A handler's -1 is printed as an unsigned word, hence 0xffffffff. For event 1 the expected line
// is "Handle event:0x1 failed:0xffffffff!".
std::string HandleFailed(uint32_t event) { return Format("Handle event:%#x failed:%#x!", event, 0xffffffffu); }

void OnVideoExit() { RecordCall("exit()"); }

/* ---- video events ---- */

// How many notifications the client delivered to the init module.
std::mutex g_deliveredMutex;
// The count only grows and is not reset between cases, so a waiter has to compare it with a value
// taken earlier rather than with a fixed number.
size_t g_delivered = 0;  // guarded by g_deliveredMutex

// Registered in place of VideoCallBack, so that a test sees when the
// client's receive task "VAPI" handed a notification over and the init
// module is done with it.
void DeliverEvent(u32 event, void* data, u32 length)
{
    // The handler runs first and the count goes up afterwards. The other way round, Raise could
    // return while the handler is still working, and the checks on calls and logs would race with
    // it. The mutex is not held during the call, so a test thread can keep polling the count
    // meanwhile.
    VideoCallBack(event, data, length);
    std::lock_guard<std::mutex> lock(g_deliveredMutex);
    g_delivered++;
}

size_t DeliveredCount()
{
    std::lock_guard<std::mutex> lock(g_deliveredMutex);
    return g_delivered;
}

// These kinds arrive with neither data nor length. ThroughTheClient lets them pass with a null
// payload, and Raise then sends only the message head.
bool IsBodyless(uint32_t event) { return event == 109 || event == 206 || event == 208; }

// Whether the client can hand this data and length to the event function:
// it always passes the head's words for kinds 0, 1, 3, 5 and 6, passes
// kind 2 only with its two words and kinds 106 to 108 only with their exact
// record, and has no handler for kinds outside its table. What it cannot
// carry reaches VideoCallBack directly, as any other caller may call it.
bool ThroughTheClient(uint32_t event, const Bytes* payload, uint32_t length)
{
    // Kinds missing here, such as 7, 110 and 209, make ThroughTheClient answer false, so Raise
    // calls VideoCallBack itself. A kind newly handled by the client has to be added, or its cases
    // no longer cross the client's receive task.
    static const uint32_t kClientKinds[] = {0,   1,   2,   3,   4,   5,   6,   16,  17,  18,  31,  100, 101, 102, 103,
                                            104, 105, 106, 107, 108, 109, 200, 201, 202, 203, 204, 205, 206, 207, 208};
    if (std::find(std::begin(kClientKinds), std::end(kClientKinds), event) == std::end(kClientKinds)) {
        return false;
    }
    // This test has to come before the null check: the cases for 109, 206 and 208 pass a null
    // payload with length 0 and would otherwise be kept from the client.
    if (IsBodyless(event) && length == 0) {
        return true;
    }
    if (payload == nullptr) {
        return false;
    }
    // The length decides the route of a malformed event. A decoder status of kind 4 cut to 19 of
    // its 20 bytes still passes the default branch, so the client carries it to the handler's own
    // length check. A display record of kind 106 cut to 79 bytes misses the exact size and goes to
    // VideoCallBack directly.
    switch (event) {
        case 0:
        case 1:
        case 3:
            return true;
        case 2:
            return length >= 2 * sizeof(uint32_t) && length <= payload->size();
        case 5:
        case 6:
            return length <= payload->size();
        case 106:
        case 108:
            return length == NUVI_VIDEO_DISPLAY_INFO_SIZE;
        case 107:
            return length == sizeof(NuviVideoCamCtrlStatus);
        default:
            return length != 0 && length <= payload->size();
    }
}

// Answers 0 when fewer than four bytes remain at the position. For a payload of four bytes,
// position 0 gives its word and position 4 gives 0, because eight bytes would be needed. The
// memcpy avoids an unaligned read from the byte buffer.
uint32_t WordOf(const Bytes& bytes, size_t at)
{
    uint32_t value = 0;
    if (bytes.size() >= at + sizeof(value)) {
        memcpy(&value, bytes.data() + at, sizeof(value));
    }
    return value;
}

// The pointers are filled by InClient inside the forked child and stay empty in the parent.
// RegisterAllBut and Raise use them unchecked, so they may only be called from the body handed to
// InClient.
class VideoEvents : public ::testing::Test {
protected:
    // Runs body in a forked child with the message system, the video engine,
    // the server task and the video client started with DeliverEvent as its
    // notification callback.
    void InClient(const std::function<void()>& body)
    {
        ExpectChildPasses([&] {
            ASSERT_EQ(0u, OsMsgInit(MEDIA_INIT_PROC_NAME));
            RecordLogs();
            ClearCalls();
            VideoEngine engine;
            // The engine lives on the child's stack and engine_ merely points to it. It is
            // declared before the client starts and is destroyed after the teardown at the end of
            // this lambda.
            engine_ = &engine;
            server_.reset(new ServerTask());
            ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoInit());
            NuviVideoCallback callback;
            // Every other member of the callback record is zero, so only the event function is
            // registered.
            memset(&callback, 0, sizeof(callback));
            callback.eventCallback = DeliverEvent;
            ASSERT_EQ(NUVI_VIDEO_OK, NuviVideoSetCallback(&callback));
            // An empty registry is ready before body runs, so a test can call RegisterAllBut at
            // once. A test that loops over cases replaces it for each one.
            registry_.reset(new Registry());
            body();
            registry_.reset();
            server_.reset();
            // The device notify pointer refers to notify_ in the fixture and is held outside the
            // registry, so it has to be withdrawn separately.
            RegisterDeviceNotify(nullptr);
            RegisterVideoExitCallback(nullptr);
            engine_ = nullptr;
        });
    }

    // Every target of the video events, except the one named absent.
    void RegisterAllBut(uint32_t absent)
    {
        // Both codec managers are the same class and differ only in the type they are built with.
        // That type is what a case names to leave one of them out.
        for (uint32_t codec : {uint32_t(MEDIA_VIDEO_ENCODER), uint32_t(MEDIA_VIDEO_DECODER)}) {
            if (codec != absent) {
                registry_->Add(new TestCodecManager(codec));
            }
        }
        AddIf<TestWallpaper>(absent, DEVICE_WALLPAPER);
        AddIf<TestAppManager>(absent, DEVICE_3RD_IN);
        AddIf<TestScreenIn>(absent, DEVICE_SCREEN_IN);
        AddIf<TestLayout>(absent, DEVICE_DISPLAY);
        AddIf<TestUvcOut>(absent, DEVICE_UVC_OUT);
        // No port number occurs twice, so a port identifies one device. The camera has two ports
        // so that a result for its second one, port 6, can be told from the first: the expected
        // call then carries 1010100 instead of 1010000. Port 8 stays unassigned and serves the
        // lookups that must fail.
        const struct {
            uint32_t type;
            bool output;
            std::vector<uint32_t> ports;
        } devices[] = {
            {DEVICE_CAMERA, false, {2, 6}}, {DEVICE_HDMI_IN, false, {3}}, {DEVICE_SCREEN, true, {1}},
            {DEVICE_HDMI_OUT, true, {5}},   {DEVICE_MUTEXC, false, {}},   {DEVICE_WIRLESS_IN, false, {9}},
            {DEVICE_CAST_IN, false, {}},
        };
        for (const auto& d : devices) {
            if (d.type == absent) {
                continue;
            }
            TestDevice* device = registry_->Add(new TestDevice(d.type, d.output));
            for (uint32_t port : d.ports) {
                device->AddPort(port);
            }
        }
        // Both registrations are made on every call, with null when the target is to be absent.
        // Skipping the call instead would leave the pointer of an earlier case in place, because
        // these two do not go away with the registry.
        RegisterDeviceNotify(absent == kNoDeviceNotify ? nullptr : &notify_);
        RegisterVideoExitCallback(absent == kNoExitCallback ? nullptr : OnVideoExit);
        // Lines written while the media objects were being registered are dropped, so that a test
        // sees only what its event wrote. A test that adds more media afterwards has to clear
        // again.
        ClearLogs();
    }

    // The type given here only decides whether the object is added. The object gets its own type
    // from its constructor, so both must agree, and the compiler does not check that.
    template <class T> void AddIf(uint32_t absent, uint32_t type)
    {
        if (type != absent) {
            registry_->Add(new T());
        }
    }

    // The event as the engine sends it, delivered by "VAPI"; what the
    // client cannot carry goes to VideoCallBack directly. True once the
    // event function returned.
    bool Raise(uint32_t event, Bytes* payload, uint32_t length)
    {
        // On this route the handler has finished when VideoCallBack returns, so there is nothing
        // to wait for. The length is passed on as given, even where it differs from the payload's
        // size, because that mismatch is what some cases are about.
        if (!ThroughTheClient(event, payload, length)) {
            VideoCallBack(event, payload != nullptr ? payload->data() : nullptr, length);
            return true;
        }
        JVQV_S_MESSAGE head;
        // Words that an event does not set go out as 0.
        memset(&head, 0, sizeof(head));
        head.usMsgID = static_cast<u16>(event);
        const u8* body = nullptr;
        u32 bodyLen = 0;
        // Kinds 0, 1 and 3 travel in the head alone: kind 0 uses both words, kind 1 the first and
        // kind 3 the second. The payload is dereferenced without a check because ThroughTheClient
        // lets a null payload pass only for the kinds without a body, and those match none of
        // these branches.
        if (event == 0) {
            head.ulParam1 = WordOf(*payload, 0);
            head.ulParam2 = WordOf(*payload, 4);
        } else if (event == 1) {
            head.ulParam1 = WordOf(*payload, 0);
        } else if (event == 3) {
            head.ulParam2 = WordOf(*payload, 0);
        } else if (payload != nullptr) {
            // Kinds 5 and 6 carry their word in the head even when the body is empty. The iframe
            // request case has the word 3 and length 0: the head holds 3, the body length is 0,
            // and the decoder manager must still get 3.
            if (event == 5 || event == 6) {
                head.ulParam1 = WordOf(*payload, 0);
            }
            body = payload->data();
            bodyLen = length;
        }
        // The count has to be read before Notify. The receive task may deliver at once, and a
        // count taken afterwards could already include this event, so the wait would run out
        // although the event was handled.
        const size_t before = DeliveredCount();
        EXPECT_EQ(0u, engine_->Standin().Notify(event, head, body, bodyLen));
        return WaitFor([before] { return DeliveredCount() > before; });
    }
    // The payload is taken by value, so a temporary can be passed and stays alive until the
    // delivery has been waited for.
    bool Raise(uint32_t event, Bytes payload) { return Raise(event, &payload, static_cast<uint32_t>(payload.size())); }

    VideoEngine* engine_ = nullptr;
    std::unique_ptr<ServerTask> server_;
    std::unique_ptr<Registry> registry_;
    // RegisterDeviceNotify gets the address of this member, so it has to outlive the registration
    // that InClient withdraws at its end.
    TestDeviceNotify notify_;
};

// The record holds the rate ahead of the width and height, so the arguments follow that order:
// DecStatus(7, 60, 1920, 1080) is decoder 7 at 1920x1080 with 60 frames. The whole record is 20
// bytes, the target length in the truncated case.
Bytes DecStatus(uint32_t decoder, uint32_t fps, uint32_t width, uint32_t height)
{
    NuviVideoDecodeStatusInfo info = {decoder, fps, 0, width, height};
    return AsBytes(info);
}

// The same 12-byte layout also serves kind 110, where the three words are read as request, port or
// stream, and code: ViEvent(0x4009, 96, 1) must be logged as request 0x4009 on 96 failing with
// code 0x1.
Bytes ViEvent(uint32_t port, uint32_t event, uint32_t value)
{
    NuviVideoViEventInfo info = {port, event, value};
    return AsBytes(info);
}

Bytes Display(uint32_t port, const char* name, uint8_t isDecoder, uint32_t surface)
{
    NuviVideoDisplayInfo info;
    // Zeroing first keeps padding and the rest of the name field defined in the bytes that are
    // sent. strncpy adds no terminator when a name fills the field, so names given here should be
    // shorter.
    memset(&info, 0, sizeof(info));
    info.portId = port;
    strncpy(info.portName, name, sizeof(info.portName));
    info.isDecoder = isDecoder;
    info.surfaceId = surface;
    return AsBytes(info);
}

// The defaults describe 1080p at 60 Hz. The stream number 5 set below is what the wireless input
// cases expect as the decoder number in RecvDecoderStatus(5,1280x720p0,30).
Bytes In(uint32_t port, uint32_t type, uint32_t state, uint32_t width = 1920, uint32_t height = 1080, uint32_t fps = 60)
{
    NuviVideoInPortInfo record = InRecord(port, type, state);
    record.width = width;
    record.height = height;
    record.fps = fps;
    record.isProgressive = 1;
    record.stmNo = 5;
    return AsBytes(record);
}

Bytes Out(uint32_t port, uint32_t type, uint32_t state) { return AsBytes(OutRecord(port, type, state)); }

// The added bytes are zero and the caller's bytes are copied, not changed. This builds records
// that are too long as well as the second word of an encoder status.
Bytes Grown(Bytes bytes, size_t extra)
{
    bytes.resize(bytes.size() + extra);
    return bytes;
}

// A negative value leaves 0 and all positive numbers free as explicit lengths. Length 0 is needed,
// for example, by the iframe request that has no body.
const int kWholeRecord = -1;

// The calls must match as a whole and in order, so an empty list demands that no target was
// called. A null data pointer may come with a full length, to show that the handler checks the
// pointer and not just the size. A logged line does not imply failure: several handlers log and
// still succeed.
struct VideoCase {
    const char* name;
    uint32_t event;
    Bytes payload;
    bool nullData;
    int length;  // kWholeRecord: the payload's size
    uint32_t absent;
    std::vector<std::string> calls;
    const char* logged;  // a line the handler writes, or null
    bool fails;          // the handler reports -1
};

std::vector<VideoCase> VideoCases()
{
    // These name the codec manager to leave out in the table. In its rows, call texts give device
    // types in hexadecimal, while the lookup failure prints them in decimal: 18481152 is
    // 0x11a0000. Input events list the mutual-exclusion device 1160000 before the port's own
    // device, and a wireless input informs the decoder manager before both. Record lengths are
    // tried just off the exact size, such as 2375 and 2377 around 2376.
    const uint32_t enc = MEDIA_VIDEO_ENCODER;
    const uint32_t dec = MEDIA_VIDEO_DECODER;
    return {
        {"1 resource insufficient", 1, Word(4), false, kWholeRecord, kNobody, {"enc:CodecResrcInsufficientNotify(4)"}, nullptr, false},
        {"1 without data", 1, {}, true, 4, kNobody, {}, "eventData is nullptr!", true},
        {"1 without encoder manager", 1, Word(4), false, kWholeRecord, enc, {}, "MEDIA_VIDEO_ENC is not exist!", true},
        // encoder stream number and rts
        {"2 encoder status", 2, Grown(Word(8), 4), false, kWholeRecord, kNobody, {"enc:RecvEncoderStatus(8)"}, nullptr, false},
        {"2 without encoder manager", 2, Grown(Word(8), 4), false, kWholeRecord, enc, {}, "MEDIA_VIDEO_ENC is not exist!", true},
        {"3 decoder recreate", 3, Word(9), false, kWholeRecord, kNobody, {"dec:RecvDecoderRecreateReq(9)"}, nullptr, false},
        {"3 without data", 3, {}, true, 4, kNobody, {}, "eventData is nullptr!", true},
        {"3 without decoder manager", 3, Word(9), false, kWholeRecord, dec, {}, "MEDIA_VIDEO_DEC is not exist!", true},
        {"4 decoder status", 4, DecStatus(7, 60, 1920, 1080), false, kWholeRecord, kNobody,
         {"dec:RecvDecoderStatus(7,1920x1080p0,60)"}, "decoder id: 7, w:1920, h:1080.", false},
        {"4 longer status body", 4, Grown(DecStatus(7, 60, 1920, 1080), 8), false, kWholeRecord, kNobody,
         {"dec:RecvDecoderStatus(7,1920x1080p0,60)"}, nullptr, false},
        {"4 truncated status", 4, DecStatus(7, 60, 1920, 1080), false, 19, kNobody, {},
         "decInfo wrong len[19], target len[20]", true},
        {"4 without data", 4, {}, true, 20, kNobody, {}, "decInfo is nullptr!", true},
        {"4 decoder manager is looked up first", 4, {}, true, 20, dec, {}, "MEDIA_VIDEO_DEC is not exist!", true},
        // the client hands the head's word with the body length, which may be 0
        {"5 iframe request", 5, Word(3), false, 0, kNobody, {"dec:RecvDecoderIframeReq(3)"}, nullptr, false},
        {"6 wallpaper decoded", 6, Word(2), false, 0, kNobody, {"wallpaper:OnDecodeOk(2)"}, nullptr, false},
        {"6 without wallpaper", 6, Word(2), false, 0, DEVICE_WALLPAPER, {}, "wallpaperMeida is nullptr!", true},
        {"100 screen plug", 100, Out(1, 0, 1), false, kWholeRecord, kNobody, {"dev1050000:plugin(1)"}, "Vo[VO][1] plug in, portType:0", false},
        {"100 hdmi out plug", 100, Out(5, 1, 1), false, kWholeRecord, kNobody, {"dev1040000:plugin(5)"}, nullptr, false},
        {"100 truncated record", 100, Out(1, 0, 1), false, 2375, kNobody, {},
         "NuviVideoOutPortInfo is null! or wrong len[2375], target len[2376]", true},
        {"100 oversized record", 100, Grown(Out(1, 0, 1), 1), false, kWholeRecord, kNobody, {},
         "NuviVideoOutPortInfo is null! or wrong len[2377], target len[2376]", true},
        {"100 without data", 100, {}, true, 2376, kNobody, {},
         "NuviVideoOutPortInfo is null! or wrong len[2376], target len[2376]", true},
        // an unknown port type must not reach the cast-in source, which shares its class and type
        {"100 unknown port type", 100, Out(5, 7, 1), false, kWholeRecord, kNobody, {},
         "get MediaDevice failed, devType:25624577", true},
        {"100 without virtual camera out", 100, Out(5, 13, 1), false, kWholeRecord, kNobody, {},
         "get MediaDevice failed, devType:18481152", true},
        {"101 ddc info", 101, Out(1, 0, 1), false, kWholeRecord, kNobody, {"dev1050000:resolution(1)"}, nullptr, false},
        {"101 truncated record", 101, Out(1, 0, 1), false, 100, kNobody, {},
         "NuviVideoOutPortInfo is null! or wrong len[100], target len[2376]", true},
        {"102 hdmi in plug", 102, In(3, 3, 1), false, kWholeRecord, kNobody,
         {"dev1160000:plugin(3)", "dev1030000:plugin(3)"}, "Vi plug[3] in [x:0 y:0] cover[0]", false},
        {"102 camera unplug", 102, In(2, 0, 0), false, kWholeRecord, kNobody,
         {"dev1160000:plugin(2)", "dev1010000:plugin(2)"}, "Vi plug[2] out [x:0 y:0] cover[0]", false},
        {"102 without mutual-exclusion device", 102, In(3, 3, 1), false, kWholeRecord, DEVICE_MUTEXC,
         {"dev1030000:plugin(3)"}, nullptr, false},
        {"102 application port ignored", 102, In(4, 11, 1), false, kWholeRecord, kNobody, {}, nullptr, false},
        {"102 truncated record", 102, In(3, 3, 1), false, 323, kNobody, {},
         "NuviVideoInPortInfo is null! or wrong len[323], target len[324]", true},
        {"102 unknown port type", 102, In(8, 8, 1), false, kWholeRecord, kNobody, {"dev1160000:plugin(8)"},
         "get MediaDevice failed, devType:25624577", true},
        {"103 hdmi pixel", 103, In(3, 3, 1), false, kWholeRecord, kNobody,
         {"dev1160000:resolution(3)", "dev1030000:resolution(3)"}, "Vi pixel[3][1][x:0 y:0][1920x1080 p 60Hz]", false},
        {"103 application port", 103, In(4, 11, 1), false, kWholeRecord, kNobody, {"app:OnPixelChange(4)"}, nullptr, false},
        {"103 without data", 103, {}, true, 324, kNobody, {}, "NuviVideoInPortInfo is null!", true},
        {"103 truncated record", 103, In(3, 3, 1), false, 200, kNobody, {},
         "NuviVideoInPortInfo is null! or wrong len[200], target len[324]", true},
        {"103 oversized record", 103, Grown(In(3, 3, 1), 4), false, kWholeRecord, kNobody, {},
         "NuviVideoInPortInfo is null! or wrong len[328], target len[324]", true},
        {"103 wireless input", 103, In(9, 16, 1, 1280, 720, 30), false, kWholeRecord, kNobody,
         {"dec:RecvDecoderStatus(5,1280x720p0,30)", "dev1160000:resolution(9)", "dev1120000:resolution(9)"}, nullptr, false},
        {"103 wireless input without rate", 103, In(9, 16, 1, 1280, 720, 0), false, kWholeRecord, kNobody,
         {"dev1160000:resolution(9)", "dev1120000:resolution(9)"}, "invaid resolution or fps", false},
        {"103 wireless input without decoder", 103, In(9, 16, 1, 1280, 720, 30), false, kWholeRecord, dec,
         {"dev1160000:resolution(9)", "dev1120000:resolution(9)"}, "decode status notify failed!", false},
        {"104 fresh frame request", 104, Word(5), false, kWholeRecord, kNobody, {"app:OnFreshFrameRequest(5)"}, "recv frash frame request!", false},
        {"104 without application manager", 104, Word(5), false, kWholeRecord, DEVICE_3RD_IN, {}, nullptr, false},
        {"104 without data", 104, {}, true, 0, kNobody, {}, "eventData is nullptr!", true},
        {"105 capture state", 105, ViEvent(2, 0, 1), false, kWholeRecord, kNobody, {"screenin:RecvSourceState(2,1)"}, "CAPTURE_STATE info 1", false},
        {"105 motion state", 105, ViEvent(2, 1, 0), false, kWholeRecord, kNobody, {"screenin:RecvSourceState(4,0)"}, "MOTION_STATE info 0", false},
        {"105 other event", 105, ViEvent(2, 5, 1), false, kWholeRecord, kNobody, {}, "port 2 recv vi event 5", false},
        {"105 without screen-in source", 105, ViEvent(2, 0, 1), false, kWholeRecord, DEVICE_SCREEN_IN, {}, "no screen in source.", true},
        {"105 truncated record", 105, ViEvent(2, 0, 1), false, 8, kNobody, {},
         "NuviVideoViEventInfo wrong len[8], target len[12]", true},
        {"105 oversized record", 105, Grown(ViEvent(2, 0, 1), 4), false, kWholeRecord, kNobody, {},
         "NuviVideoViEventInfo wrong len[16], target len[12]", true},
        {"105 without data", 105, {}, true, 12, kNobody, {}, "NuviVideoViEventInfo is null!", true},
        {"106 first frame", 106, Display(3, "HDMI1", 1, 77), false, kWholeRecord, kNobody,
         {"layout:DisplayFirstFrame(dec,3,77,HDMI1)"}, "display ready: surfaceId: 77 dec:3 ready", false},
        {"106 without layout", 106, Display(3, "HDMI1", 0, 77), false, kWholeRecord, DEVICE_DISPLAY, {}, nullptr, false},
        {"106 truncated record", 106, Display(3, "HDMI1", 1, 77), false, 79, kNobody, {}, "error len of notify 79", true},
        {"106 without data", 106, {}, true, 80, kNobody, {}, "eventData is nullptr!", true},
        {"108 destroy link", 108, Display(3, "HDMI1", 0, 77), false, kWholeRecord, kNobody,
         {"layout:DisplayDestroyLink(77,3)"}, "recv clean ready notify! surfaceId 77 port 3", false},
        {"108 without layout", 108, Display(3, "HDMI1", 0, 77), false, kWholeRecord, DEVICE_DISPLAY, {},
         "Get layout interface error!", true},
        {"108 truncated record", 108, Display(3, "HDMI1", 0, 77), false, 12, kNobody, {}, "error len of notify 12", true},
        {"109 without stream", 109, {}, true, 0, kNobody, {}, "stream is nullptr!", true},
        {"110 vio request failed", 110, ViEvent(0x4009, 96, 1), false, kWholeRecord, kNobody, {},
         "vio request[0x4009] port or stream[96] failed, code[0x1]", false},
        {"110 truncated record", 110, ViEvent(0x4009, 96, 1), false, 8, kNobody, {},
         "vio request failure wrong len[8], target len[12]", true},
        {"200 uvc connect", 200, Word(1), false, kWholeRecord, kNobody, {"uvc:OnConnect(data,4)"}, nullptr, false},
        {"201 uvc disconnect", 201, Word(1), false, kWholeRecord, kNobody, {"uvc:OnDisconnect(data,4)"}, nullptr, false},
        {"202 uvc set up", 202, Word(1), false, kWholeRecord, kNobody, {"uvc:OnSetup(data,4)"}, nullptr, false},
        {"203 uvc data", 203, Word(1), false, kWholeRecord, kNobody, {"uvc:OnData(data,4)"}, nullptr, false},
        {"204 uvc stream on", 204, Word(1), false, kWholeRecord, kNobody, {"uvc:OnStreamOn(null,0)"}, nullptr, false},
        {"205 uvc stream off", 205, Word(1), false, kWholeRecord, kNobody, {"uvc:OnStreamOff(null,0)"}, nullptr, false},
        {"200 without uvc out", 200, Word(1), false, kWholeRecord, DEVICE_UVC_OUT, {}, "DEVICE_UVC_OUT is not exist!", true},
        {"206 video engine gone", 206, {}, true, 0, kNobody, {"exit()"}, nullptr, false},
        {"206 without exit callback", 206, {}, true, 0, kNoExitCallback, {}, "no video exit callback", true},
        {"208 capability update", 208, {}, true, 0, kNobody, {"notify:OnVideoCapbilityUpdateEvent()"}, "recv video capbility change", false},
        {"208 without device notify", 208, {}, true, 0, kNoDeviceNotify, {}, "no device notify!", true},
    };
}

TEST_F(VideoEvents, EachEventReachesItsTargetOrLogsWhyNot)
{
    InClient([&] {
        // The case is taken by non-const reference because Raise wants a pointer to a mutable
        // payload.
        for (VideoCase& c : VideoCases()) {
            SCOPED_TRACE(c.name);
            // Each case starts from new media objects, so port states changed by one event cannot
            // influence the next case.
            registry_.reset(new Registry());
            RegisterAllBut(c.absent);
            ClearCalls();
            // An explicit length replaces the payload's size without touching the bytes. The
            // truncated decoder status announces 19 bytes while all 20 are present.
            const uint32_t length = c.length == kWholeRecord ? static_cast<uint32_t>(c.payload.size()) : static_cast<uint32_t>(c.length);
            EXPECT_TRUE(Raise(c.event, c.nullData ? nullptr : &c.payload, length));
            // Reading the calls at once is enough, since Raise returns only after the event
            // function is done.
            EXPECT_EQ(c.calls, Calls());
            if (c.logged != nullptr) {
                EXPECT_TRUE(HasLog(c.logged)) << c.logged;
            }
            // The count is compared exactly: a failing handler must be reported once, not twice,
            // and a handler that succeeds must leave no such line even if it logged something
            // else.
            EXPECT_EQ(c.fails ? 1u : 0u, CountLog(HandleFailed(c.event)));
        }
    });
}

TEST_F(VideoEvents, EventsWithoutHandlerAreDroppedSilently)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        // Both routes are covered: 0 and 207 are in the client's table and cross its receive task,
        // while 7 and 209 go to VideoCallBack directly. Nothing is cleared between the rounds, so
        // one stray line or call would also fail the rounds after it.
        for (uint32_t event : {0u, 7u, 207u, 209u}) {
            SCOPED_TRACE(event);
            Bytes payload = Word(1);
            EXPECT_TRUE(Raise(event, payload));
            EXPECT_TRUE(Calls().empty());
            EXPECT_TRUE(Logs().empty());
        }
    });
}

TEST_F(VideoEvents, HandlersRunOnTheServerTask)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        // Kind 3 with a payload goes through the client, so the event function is entered on the
        // receive task. The recorded thread equals the server task's only if the handler was
        // passed across.
        EXPECT_TRUE(Raise(3, Word(9)));
        std::vector<Call> calls = CallsWithThreads();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(server_->Id(), calls[0].thread);
    });
}

TEST_F(VideoEvents, AnEventTheServerTaskNeverTookIsLoggedAndNotHandled)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        // Raise still has to return true here: VideoCallBack must give up waiting and return, or
        // the delivery count would not move. The executor stays installed, which does no harm to
        // other tests because the child process ends with this one.
        InstallStalledExecutor();
        EXPECT_TRUE(Raise(3, Word(9)));
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(HasLog("video event:0x3 not handled, timed out!"));
    });
}

TEST_F(VideoEvents, OutputPlugWithUnchangedStateAnswersZeroAndCallsNothing)
{
    InClient([&] {
        // The usual screen is left out and replaced by one whose port 1 already has link state 1.
        // The first event reports state 1 again, so nothing changes and neither the device nor the
        // system log may hear of it. The log is cleared once more because the screen is added
        // after RegisterAllBut cleared it.
        RegisterAllBut(DEVICE_SCREEN);
        TestDevice* screen = registry_->Add(new TestDevice(DEVICE_SCREEN, true));
        screen->AddPort(1, "\"linkState\":1");
        ClearLogs();
        EXPECT_TRUE(Raise(100, Out(1, 0, 1)));
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(HasLog("Vo 1 already in"));
        EXPECT_EQ(0u, CountLog(HandleFailed(100)));
        EXPECT_FALSE(HasLog("VideoOut[VO] plug in.", SYSLOG));

        // State 0 differs from the stored 1, so the device is called. The number in plugin(1) is
        // the port and not the state, so an unplug is recorded with the same text as a plug.
        EXPECT_TRUE(Raise(100, Out(1, 0, 0)));
        EXPECT_EQ(std::vector<std::string>{"dev1050000:plugin(1)"}, Calls());
        EXPECT_TRUE(HasLog("VideoOut[VO] plug out.", SYSLOG));
    });
}

TEST_F(VideoEvents, ApplicationPortPlugIsOnlyTraced)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        // Port type 11 belongs to an application and is dropped before any device or the
        // mutual-exclusion device is called. The trace text contains two blanks before "out", and
        // the comparison includes them.
        EXPECT_TRUE(Raise(102, In(4, 11, 0)));
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(HasLog("ignore vi plug[4]  out", TRACE));
        EXPECT_FALSE(HasLog("VideoIn[VI] plug out.", SYSLOG));
    });
}

TEST_F(VideoEvents, CameraPlugCopiesThePrivacyCoverSupportIntoItsPort)
{
    InClient([&] {
        // The standard camera is left out so that the test can hold the port of its own camera.
        // The flag is checked to be off beforehand, otherwise a value of true after the event
        // would prove nothing.
        RegisterAllBut(DEVICE_CAMERA);
        TestDevice* camera = registry_->Add(new TestDevice(DEVICE_CAMERA, false));
        PortInfo* port = camera->AddPort(2);
        ASSERT_FALSE(port->GetIsSupportPrivacyCover());
        NuviVideoInPortInfo record = InRecord(2, 0, 1, "CAM");
        record.isSupportPrivacyCover = 1;
        EXPECT_TRUE(Raise(102, AsBytes(record)));
        EXPECT_TRUE(port->GetIsSupportPrivacyCover());
        EXPECT_TRUE(HasLog("Vi plug[2] in [x:0 y:0] cover[1]"));
        EXPECT_TRUE(HasLog("VideoIn[CAM] plug in.", SYSLOG));
    });
}

// The state selects the kind of line: 1 prints a format, 2 says the pixel format is not supported,
// and 3 says there is no signal. Size, rate and progressive flag matter only for state 1.
struct PixelCase {
    const char* name;
    uint32_t portType;
    uint32_t state;
    uint32_t width;
    uint32_t height;
    uint8_t progressive;
    uint32_t fps;
    const char* systemLog;
};

TEST_F(VideoEvents, PixelEventsWriteTheirFormatToTheSystemLog)
{
    InClient([&] {
        // The short form depends on the height alone: 1280x1080 is written as 1080p just like
        // 1920x1080, while 1920x1200 is written in full. The progressive flag picks p or i. Port
        // type 16 prints no rate, and the blank before the closing bracket remains, so "1080p " is
        // intended in the expected text.
        const PixelCase cases[] = {
            {"1080 progressive", 3, 1, 1920, 1080, 1, 60, "VideoIn[HDMI1] format [1080p 60Hz]."},
            {"1080 interlaced", 3, 1, 1920, 1080, 0, 50, "VideoIn[HDMI1] format [1080i 50Hz]."},
            {"other height", 3, 1, 1920, 1200, 1, 60, "VideoIn[HDMI1] format [1920x1200 60Hz]."},
            {"wireless without rate text", 16, 1, 1280, 1080, 1, 30, "VideoIn[HDMI1] format [1080p ]."},
            {"pixel format not supported", 3, 2, 1920, 1080, 1, 60, "VideoIn[HDMI1]'s pixel is not supported."},
            {"no signal", 3, 3, 0, 0, 1, 0, "VideoIn[HDMI1] is no signal."},
        };
        RegisterAllBut(kNobody);
        for (const PixelCase& c : cases) {
            SCOPED_TRACE(c.name);
            ClearLogs();
            NuviVideoInPortInfo record = InRecord(3, c.portType, c.state, "HDMI1");
            record.width = c.width;
            record.height = c.height;
            record.isProgressive = c.progressive;
            record.fps = c.fps;
            EXPECT_TRUE(Raise(103, AsBytes(record)));
            // Only lines of the system log channel are collected, and the whole list is compared.
            // This demands exactly one line with exactly this text, whereas the trace of the same
            // event is ignored.
            std::vector<std::string> systemLines;
            for (const LogLine& line : Logs()) {
                if (line.channel == SYSLOG) {
                    systemLines.push_back(line.text);
                }
            }
            EXPECT_EQ(std::vector<std::string>{c.systemLog}, systemLines);
        }
    });
}

TEST_F(VideoEvents, PortNamesAreReadOnlyUpToTheirField)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        NuviVideoInPortInfo record = InRecord(3, 3, 1, "");
        // All bytes of the name field are N, so a plain string read would run on into the fields
        // behind it. The expected line has the closing bracket directly after the 64th N, which
        // holds only if the reader stops at the field's end.
        memset(record.deviceName, 'N', sizeof(record.deviceName));  // no terminator in the field
        EXPECT_TRUE(Raise(102, AsBytes(record)));
        EXPECT_TRUE(HasLog("VideoIn[" + std::string(64, 'N') + "] plug in.", SYSLOG));
    });
}

// The logged text doubles as the failure mark: null means the handler succeeds and reports no
// failure, any other value means exactly one failure line plus this text.
struct CameraCase {
    const char* name;
    uint32_t phyPort;
    uint32_t errCode;
    uint32_t absent;
    std::vector<std::string> calls;
    const char* logged;
};

TEST_F(VideoEvents, CameraControlResultsReachThePortsDeviceWithTheirMappedCode)
{
    InClient([&] {
        // Code 13 becomes 16010021 and 14 becomes 16010022, while 12 is refused before any device
        // is called. The last two cases both use port 2, which belongs to the camera, yet a
        // missing HDMI input also makes the handler fail: it needs both devices, whichever one
        // owns the port.
        const CameraCase cases[] = {
            {"13 on an hdmi input", 3, 13, kNobody, {"dev1030000:error(1030000,16010021)"}, nullptr},
            {"14 on a camera", 6, 14, kNobody, {"dev1010000:error(1010100,16010022)"}, nullptr},
            {"12 is refused", 2, 12, kNobody, {}, "Invalid errCode [12] for phyport[2]."},
            {"a port no device has", 8, 13, kNobody, {}, "get phyport[8] failed"},
            {"without hdmi input device", 2, 13, DEVICE_HDMI_IN, {}, "[0x1030000] is null!"},
            {"without camera device", 2, 13, DEVICE_CAMERA, {}, "[0x1010000] is null!"},
        };
        for (const CameraCase& c : cases) {
            SCOPED_TRACE(c.name);
            registry_.reset(new Registry());
            RegisterAllBut(c.absent);
            ClearCalls();
            NuviVideoCamCtrlStatus status = {c.phyPort, 4, c.errCode};
            EXPECT_TRUE(Raise(107, AsBytes(status)));
            EXPECT_EQ(c.calls, Calls());
            EXPECT_EQ(c.logged != nullptr ? 1u : 0u, CountLog(HandleFailed(107)));
            if (c.logged != nullptr) {
                EXPECT_TRUE(HasLog(c.logged)) << c.logged;
            }
        }
    });
}

TEST_F(VideoEvents, CameraControlResultRecordsAreLengthChecked)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        NuviVideoCamCtrlStatus status = {3, 4, 13};
        Bytes bytes = AsBytes(status);
        // None of these lengths is the exact 12 bytes, so the events reach VideoCallBack directly.
        for (uint32_t length : {0u, 11u, 13u}) {
            SCOPED_TRACE(length);
            ClearLogs();
            // For 0 and 11 the full record stays in memory and only the announced length is wrong.
            // For 13 a real byte is added, so the announced length does not exceed the storage.
            Bytes payload = length > bytes.size() ? Grown(bytes, length - bytes.size()) : bytes;
            EXPECT_TRUE(Raise(107, &payload, length));
            EXPECT_TRUE(HasLog(Format("NuviVideoCamCtrlStatus wrong len[%u], target len[%u]", length, 12)));
        }
        EXPECT_TRUE(Raise(107, nullptr, 12));
        EXPECT_TRUE(HasLog("NuviVideoCamCtrlStatus is null!"));
        // Checked once for all four events, since nothing clears the calls in between.
        EXPECT_TRUE(Calls().empty());
    });
}

TEST_F(VideoEvents, AuxAnnotationReadyGoesToTheEncoderElseTheDecoderOfItsStream)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        // With only a decode stream present, its decoder gets the notice.
        registry_->AddStreamWithCodec(MEDIA_STREAM_AUX_ANNO_DECODE, MEDIA_VIDEO_DECODER);
        EXPECT_TRUE(Raise(109, Bytes()));
        EXPECT_EQ(std::vector<std::string>{"codec:RecvAuxAnnoCapReady()"}, Calls());

        ClearCalls();
        // The decode stream from the first half is still registered. The new encode stream is
        // chosen over it although it holds only a decoder, and the handler then fails instead of
        // falling back. The notice that worked before must therefore reach nobody now.
        registry_->AddStreamWithCodec(MEDIA_STREAM_AUX_ANNO_ENCODE, MEDIA_VIDEO_DECODER);  // no encoder in it
        EXPECT_TRUE(Raise(109, Bytes()));
        EXPECT_TRUE(Calls().empty());
        EXPECT_TRUE(HasLog("get vidInterface failed"));
    });
}

TEST_F(VideoEvents, AuxAnnotationReadyPrefersTheEncodeStream)
{
    InClient([&] {
        RegisterAllBut(kNobody);
        // An encode stream that does hold an encoder is enough by itself. The missing failure line
        // shows that the handler is satisfied without a decode stream.
        registry_->AddStreamWithCodec(MEDIA_STREAM_AUX_ANNO_ENCODE, MEDIA_VIDEO_ENCODER);
        EXPECT_TRUE(Raise(109, Bytes()));
        EXPECT_EQ(std::vector<std::string>{"codec:RecvAuxAnnoCapReady()"}, Calls());
        EXPECT_EQ(0u, CountLog(HandleFailed(109)));
    });
}

/* ---- video capabilities ---- */

TEST(VideoCapability, EntrySixIsNeverWrittenAndFailedQueriesKeepTheirEntry)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(MEDIA_INIT_PROC_NAME));
        RecordLogs();
        VideoEngine engine;
        for (uint32_t type = 0; type < NUVI_VIDEO_CAP_TYPE_NUM; type++) {
            if (type == 3) {
                continue;  // the engine refuses this one
            }
            // Only the first byte carries the answer and the others are 0xff. If more than that
            // byte were copied into an entry, type 0 would give a huge number instead of 10.
            NuviVideoCapability answer = {{static_cast<uint8_t>(10 + type), 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
            engine.SetCapability(type, answer);
        }
        uint32_t capability[MEDIA_VIDEO_CAPABILITY_COUNT];
        for (uint32_t& entry : capability) {
            // The pattern marks entries that were not written, which a start value of 0 could not
            // distinguish from a reported 0.
            entry = 0xAAAAAAAAu;
        }
        EXPECT_EQ(0, MediaGetVideoCapability(capability));
        // Types 0 to 5 land in the entry of the same number, and type 6 lands in entry 7, giving
        // 16. Entry 6 keeps the pattern because no type maps to it, entry 3 because its query
        // failed. That failure neither changes the return value of 0 nor stops the later queries.
        const uint32_t expected[MEDIA_VIDEO_CAPABILITY_COUNT] = {10, 11, 12, 0xAAAAAAAAu, 14, 15, 0xAAAAAAAAu, 16};
        for (uint32_t i = 0; i < MEDIA_VIDEO_CAPABILITY_COUNT; i++) {
            EXPECT_EQ(expected[i], capability[i]) << i;
        }
        EXPECT_TRUE(HasLog("NuviVideoGetCapability error cap type[3] ret[1]"));
        // one query per type, the type in ulParam2
        std::vector<uint32_t> types;
        for (const nuvi::video::EngineRequest& request : engine.Standin().RequestsOf(NUVI_VIDEO_MSG_GET_CAPABILITY)) {
            types.push_back(request.head.ulParam2);
        }
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}), types);
    });
}

/* ---- module entries ---- */

TEST(ModuleEntries, QueryReportsThePlaceholderAndTheWiredSourceManager)
{
    ModuleInterface::ModuleInf info;
    // The 7 put in beforehand must survive: the query appends its two values to the list and does
    // not clear it.
    info.types.push_back(7);
    EXPECT_EQ(0, nuvi_mediacontrol_module_query("anything", &info));
    EXPECT_EQ((std::vector<int>{7, -1, 0x1830000}), info.types);
}

// Whether the init module opened the shipped computing client of the build's
// library folder (the module records nothing a test could read).
bool ComputingClientLoaded()
{
    const std::string path = nuvi::testing::BuildLibDir() + "/" NUVI_COMPUTING_CLIENT_LIBRARY;
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the check does
    // not itself cause the load it looks for. A handle obtained this way still raises the
    // reference count, hence the dlclose.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// The events the layer subscribed at the server, in the order it sent them.
std::vector<uint32_t> AudioSubscriptions(AudioServerInProcess& audio)
{
    std::vector<uint32_t> events;
    for (const std::string& data : audio.Got(MSG_LAYER_SUBSCRIBE_EVENT)) {
        // Records of another size and records with enable 0 are skipped. They then shorten the
        // result, so the comparison with the expected list fails instead of reading beyond the
        // data.
        uint32_t record[3] = {};  // session, event, enable
        if (data.size() == sizeof(record)) {
            memcpy(record, data.data(), sizeof(record));
            if (record[2] != 0) {
                events.push_back(record[1]);
            }
        }
    }
    return events;
}

// The 18 events the module subscribes. Subscriptions made before the layer
// is connected reach the server in event order once it is.
const std::vector<uint32_t> kSubscribedAudioEvents = {0, 1, 2, 3, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

bool AudioClientReady()
{
    // The layer connects in the background after the start call has returned, so readiness has to
    // be polled.
    return WaitFor([] { return NuviAudioCheckReady() == 1; });
}

// The names the client announced with each NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT.
std::vector<std::string> QueueServerNames(VideoEngine& engine)
{
    std::vector<std::string> names;
    for (const nuvi::video::EngineRequest& request :
         engine.Standin().RequestsOf(NUVI_VIDEO_MSG_ADVANCE_QUE_CLIENT_INIT)) {
        const char* text = reinterpret_cast<const char*>(request.data.data());
        // sent with its terminator
        EXPECT_TRUE(!request.data.empty() && request.data.back() == 0);
        // EXPECT_TRUE above only notes a missing terminator and goes on, so the length is bounded
        // by the data. The name is returned without its terminator.
        names.push_back(std::string(text, strnlen(text, request.data.size())));
    }
    return names;
}

TEST(ModuleLoad, StartsTheAudioVideoAndComputingClientsOnTheServerName)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(MEDIA_INIT_PROC_NAME));
        RecordLogs();
        // The engine, the audio server and the server task have to run before the load, because
        // the load starts clients that talk to them.
        VideoEngine engine;
        AudioServerInProcess audio;
        ServerTask server;
        ModuleInterface::LoadInf load;
        load.shmServer = "MC";
        ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
        EXPECT_EQ((std::vector<int>{-1, 0x1830000}), load.types);
        EXPECT_TRUE(HasLog("Load module succeed!"));

        ASSERT_TRUE(AudioClientReady());
        ASSERT_TRUE(audio.WaitForGot(MSG_RTP_SHM_SERVER_NAME, 1));
        // The name goes to the audio server with its terminating zero, so three bytes are expected
        // for "MC". The video side compares two characters because QueueServerNames cuts the
        // terminator off.
        EXPECT_EQ(std::vector<std::string>{std::string("MC", 3)}, audio.Got(MSG_RTP_SHM_SERVER_NAME));
        // The subscriptions arrive one after another, so the full number is awaited before the
        // order is compared.
        ASSERT_TRUE(audio.WaitForGot(MSG_LAYER_SUBSCRIBE_EVENT, kSubscribedAudioEvents.size()));
        EXPECT_EQ(kSubscribedAudioEvents, AudioSubscriptions(audio));
        EXPECT_EQ(1u, engine.Standin().CountOf(NUVI_VIDEO_MSG_INIT));
        EXPECT_EQ(std::string(NUVI_VIDEO_API_TASK_NAME), engine.Standin().ClientTaskName());
        EXPECT_EQ(std::vector<std::string>{"MC"}, QueueServerNames(engine));
        EXPECT_EQ(&VideoCallBack, NuviVideoGetCallbackPtr());
        EXPECT_TRUE(ComputingClientLoaded());
        EXPECT_FALSE(HasLog("init queue error"));  // the computing client took the name
        for (const char* line : {"Init audio client end", "Init video client end", "Init computing client end"}) {
            EXPECT_TRUE(HasLog(line)) << line;
        }

        // The argument is logged in decimal: 0x1830000 is 25362432.
        nuvi_mediacontrol_module_unload(0x1830000);
        EXPECT_TRUE(HasLog("unload 25362432"));
        EXPECT_EQ(0u, NuviAudioCheckReady());
        EXPECT_TRUE(audio.WaitForGot(MSG_LAYER_DISCONNECT, 1));
        EXPECT_TRUE(engine.Standin().WaitForRequests(NUVI_VIDEO_MSG_EXIT, 1, 5000));
        EXPECT_EQ(nullptr, NuviVideoGetCallbackPtr());
    });
}

TEST(ModuleLoad, AnEmptyServerNameSkipsTheAudioAndVideoClients)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(MEDIA_INIT_PROC_NAME));
        RecordLogs();
        VideoEngine engine;
        ModuleInterface::LoadInf load;
        // The load inf keeps its empty server name. The load still answers 0: the audio and video
        // starts are skipped and the computing client's refusal is only logged.
        ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
        EXPECT_TRUE(HasLog("Audio init, shmServer is null!"));
        EXPECT_TRUE(HasLog("Video init, shmServer is null!"));
        EXPECT_FALSE(HasLog("Init audio client end"));
        EXPECT_FALSE(HasLog("Init video client end"));
        // This call is a probe that also starts the client, so the next line has to stop it again.
        EXPECT_EQ(0u, NuviAudioClientInit());  // the client was not running
        NuviAudioClientUninit();
        EXPECT_TRUE(engine.Standin().Requests().empty());
        EXPECT_TRUE(HasLog("init queue error"));  // the computing client refuses the empty name
        EXPECT_TRUE(HasLog("Load module succeed!"));
    });
}

size_t CountCall(const std::string& text)
{
    // The texts are compared in full, and the copy is taken on every call, so this can be polled
    // while the server task keeps recording.
    const std::vector<std::string> calls = Calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), text));
}

TEST(ModuleLoad, AudioEventsOfTheSubscribedCallbackRunOnTheServerTask)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(MEDIA_INIT_PROC_NAME));
        RecordLogs();
        VideoEngine engine;
        AudioServerInProcess audio;
        ServerTask server;
        Registry registry;
        // The media have to be registered before the load, because the server start notice arrives
        // as soon as the layer connects and would otherwise find no microphone or speaker.
        registry.Add(new TestMic());
        registry.Add(new TestSpeaker());
        ClearCalls();
        ModuleInterface::LoadInf load;
        load.shmServer = "MC";
        ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
        // the server start notice of the connecting layer
        ASSERT_TRUE(WaitFor([] { return CountCall("spk:OnAudioServerStart()") >= 1; }));
        std::vector<Call> calls = CallsWithThreads();
        ASSERT_LE(2u, calls.size());
        EXPECT_EQ("mic:OnAudioServerStart()", calls[0].text);
        EXPECT_EQ("spk:OnAudioServerStart()", calls[1].text);
        EXPECT_EQ(server.Id(), calls[0].thread);
        EXPECT_EQ(server.Id(), calls[1].thread);
        // the start notice may come before the later subscriptions reach the server
        ASSERT_TRUE(audio.WaitForGot(MSG_LAYER_SUBSCRIBE_EVENT, kSubscribedAudioEvents.size()));

        // an engine event with its data
        const uint32_t portState[2] = {5, 1};
        ASSERT_EQ(0, audio.Engine().Raise(NAE_EVENT_CLIENT, EVENT_INPUT_STATUS, 0, portState, sizeof(portState)));
        ASSERT_TRUE(WaitFor([] { return CountCall("mic:RecvAudPortState(1,data)") == 1; }));
        for (const Call& call : CallsWithThreads()) {
            EXPECT_EQ(server.Id(), call.thread) << call.text;
        }
        EXPECT_TRUE(HasLog("recv NUVI_AUD_EVENT_INPUT_STATUS, portId 0x5, state 1"));

        // The same event is raised once more with the executor stalled. The time-out line proves
        // it reached the module, and the call count staying at 1 proves it was not handled.
        InstallStalledExecutor();
        ASSERT_EQ(0, audio.Engine().Raise(NAE_EVENT_CLIENT, EVENT_INPUT_STATUS, 0, portState, sizeof(portState)));
        EXPECT_TRUE(WaitFor([] { return HasLog("audio event:1 not handled, timed out!"); }));
        EXPECT_EQ(1u, CountCall("mic:RecvAudPortState(1,data)"));
    });
}

TEST(ModuleLoad, AudioRestartStopsTheClientFirstAndSubscribesAgain)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(MEDIA_INIT_PROC_NAME));
        RecordLogs();
        VideoEngine engine;
        AudioServerInProcess audio;
        ModuleInterface::LoadInf load;
        load.shmServer = "MC";
        ASSERT_EQ(0, nuvi_mediacontrol_module_load(&load));
        ASSERT_TRUE(AudioClientReady());
        // All 18 subscriptions of the first start have to be in before the restart. Otherwise the
        // two runs could not be compared as one list of 36 with the same order twice.
        ASSERT_TRUE(audio.WaitForGot(MSG_LAYER_SUBSCRIBE_EVENT, kSubscribedAudioEvents.size()));
        ASSERT_EQ(1u, audio.Got(MSG_LAYER_CONNECT).size());

        // Called while the client is running. The disconnect and the second connect show that the
        // old client was stopped before the new one was started, and the server name is announced
        // again as well.
        InitAudioServer();
        // the running client left the server before the new one connected
        ASSERT_TRUE(audio.WaitForGot(MSG_LAYER_DISCONNECT, 1));
        ASSERT_TRUE(audio.WaitForGot(MSG_LAYER_CONNECT, 2));
        ASSERT_TRUE(AudioClientReady());
        ASSERT_TRUE(audio.WaitForGot(MSG_LAYER_SUBSCRIBE_EVENT, 2 * kSubscribedAudioEvents.size()));
        std::vector<uint32_t> twice = kSubscribedAudioEvents;
        twice.insert(twice.end(), kSubscribedAudioEvents.begin(), kSubscribedAudioEvents.end());
        EXPECT_EQ(twice, AudioSubscriptions(audio));
        EXPECT_EQ(2u, audio.Got(MSG_RTP_SHM_SERVER_NAME).size());
        EXPECT_TRUE(HasLog("Init audio client end"));

        // The video start is repeated in the same way: the engine sees a second init, and
        // VideoCallBack is the registered function again.
        InitVideoServer();
        EXPECT_EQ(2u, engine.Standin().CountOf(NUVI_VIDEO_MSG_INIT));
        EXPECT_EQ(&VideoCallBack, NuviVideoGetCallbackPtr());
    });
}

/* ---- log start-up ---- */

// Stands in for the log server's tasks: answers the registration and the
// create-log request and keeps the create-log record.
std::mutex g_peerMutex;
std::vector<NuviOmLogCreateRecord> g_createRecords;  // guarded by g_peerMutex
// Read by the log task without the mutex, so a test sets it before MediaOmLogServerInit sends the
// create request. It needs no reset because each test runs in its own child.
bool g_refuseCreate = false;

u32 PeerInitTask(TagMsgBlock* block)
{
    const u8 moduleId = 9;
    // Only a synchronous request has a sender waiting for an answer. Other messages are taken and
    // dropped.
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        (void)OsMsgSynSendResp(block, &moduleId, sizeof(moduleId));
    }
    return 0;
}

u32 PeerLogTask(TagMsgBlock* block)
{
    // The size is part of the condition, so the copy below reads exactly one whole record. A
    // create request of another size falls through to the general branch and gets an empty answer.
    if (block->msgId == PLOG_MSG_CREATE_LOG && block->dataLen == sizeof(NuviOmLogCreateRecord)) {
        NuviOmLogCreateRecord record;
        memcpy(&record, block->data, sizeof(record));
        // The record is stored before the answer goes out, so it is there when
        // MediaOmLogServerInit returns. A refused request is kept as well: refusal just means an
        // answer without an id.
        std::lock_guard<std::mutex> lock(g_peerMutex);
        g_createRecords.push_back(record);
        const u16 id = 300;
        (void)OsMsgSynSendResp(block, g_refuseCreate ? nullptr : &id, g_refuseCreate ? 0 : sizeof(id));
        // Leaving here keeps the same request from being answered a second time below.
        return 0;
    }
    if (block->kind == OS_MSG_KIND_SYN_REQ) {
        (void)OsMsgSynSendResp(block, nullptr, 0);
    }
    return 0;
}

TEST(LogStartup, MediaControlLogIsCreatedWithSixFilesOf3MiB)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(OS_MSG_BOOT_PROC_NAME));
        // Both peer tasks have to exist before the start-up call, which registers at the first and
        // creates its log at the second.
        nuvi::testing::TaskLoop init(PLOG_SERVER_INIT_TASK_NAME, PeerInitTask);
        nuvi::testing::TaskLoop log(PLOG_SERVER_TASK_NAME, PeerLogTask);
        ASSERT_EQ(0, MediaOmLogServerInit("MC"));
        std::lock_guard<std::mutex> lock(g_peerMutex);
        ASSERT_EQ(1u, g_createRecords.size());
        const NuviOmLogCreateRecord& record = g_createRecords[0];
        EXPECT_EQ(512u, record.maxRecordLength);
        EXPECT_EQ(6u, record.fileNum);
        // 3145728 is 3 * 1024 * 1024 bytes for each file.
        EXPECT_EQ(3145728u, record.fileSize);
        EXPECT_STREQ("MediaControl.log", record.logName);
        // The rest of the name field has to be zero, so that no leftover memory is sent along with
        // the name.
        for (size_t i = strlen("MediaControl.log"); i < sizeof(record.logName); i++) {
            EXPECT_EQ('\0', record.logName[i]) << i;
        }
    });
}

TEST(LogStartup, ARefusedLogReportsFailureAndKeepsTheEarlierBackends)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit(OS_MSG_BOOT_PROC_NAME));
        nuvi::testing::TaskLoop init(PLOG_SERVER_INIT_TASK_NAME, PeerInitTask);
        nuvi::testing::TaskLoop log(PLOG_SERVER_TASK_NAME, PeerLogTask);
        g_refuseCreate = true;
        // The recorder is installed before the failing start-up. The line printed afterwards can
        // only be found if the failure left the existing log backends in place.
        RecordLogs();
        EXPECT_EQ(-1, MediaOmLogServerInit("MC"));
        MediaLogger::LogPrint(MediaLogger::LEVEL_INFO, "test", "test", 1, "still recorded");
        EXPECT_TRUE(HasLog("still recorded"));
    });
}

TEST(LogStartup, ModuleLinesReachMediaControlLogAndTheCommandLog)
{
    ExpectChildPasses([] {
        TempDir tmp;
        StartServices(tmp, MediaDefaults(), false);
        // A fatal failure inside StartServices returns only from that helper, so it has to be
        // checked here before the test goes on.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(0, MediaOmLogServerInit("MC"));
        const std::string file = LogFile(tmp, MEDIA_INIT_LOG_NAME);
        EXPECT_TRUE(nuvi::testing::FileExists(file)) << file;
        MediaLogger::LogPrint(MediaLogger::LEVEL_ERROR, "Probe", "/x/y/probe.cpp", 42, "media log marker %d", 7);
        // The command log holds the line as soon as LogPrint returns, while the file needs the
        // polling below.
        EXPECT_NE(std::string::npos, MediaLogger::PrintAllCommandLog(0, 1).find("media log marker 7"));
        EXPECT_TRUE(WaitFor([&] {
            // The queued lines must be drained first and then saved, and only after both can the
            // file contain the marker. If either step is not done yet, the round counts as failed
            // and is tried again.
            if (GetLogNodeCount() != 0 || NuviOmLogSaveCreateLog(0) != 0) {
                return false;
            }
            return nuvi::testing::ReadFile(file).find("media log marker 7") != std::string::npos;
        }));
    });
}

/* ---- configuration start-up ---- */

TEST(ConfigStartup, SetsTheDirectorKeyToZero)
{
    ExpectChildPasses([] {
        TempDir tmp;
        StartServices(tmp, MediaDefaults(), true);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        RecordLogs();
        MediaOmConfigServerInit();
        EXPECT_TRUE(HasLog("Media config init succeed!"));
        NuviOmConfigItem item;
        // With a zeroed item, a read that delivered nothing would leave an empty text, which does
        // not match "0".
        memset(&item, 0, sizeof(item));
        ASSERT_EQ(0u, NuviOmConfigcopyStr2Key(&item.key, MEDIA_INIT_DIRECTOR_KEY));
        ASSERT_EQ(0u, NuviOmConfigStringGet(&item));
        EXPECT_STREQ("0", item.value.text);
    });
}

/* ---- audio events ---- */

const uint32_t kSpeakerWithoutInterface = 3;

// There is no failure flag as in VideoCase. Failure shows only in the calls that are missing and
// the line that is logged. The absent value may also be kSpeakerWithoutInterface, which registers
// a speaker of a plain class.
struct AudioCase {
    const char* name;
    uint32_t event;
    Bytes data;
    bool nullData;
    uint32_t absent;
    std::vector<std::string> calls;
    const char* logged;
};

// Two words in a row. The bandwidth cases use the same layout for channel and bandwidth, so
// PortState(2, 64000) must arrive as BandwidthNotify(2,64000).
Bytes PortState(uint32_t port, uint32_t state)
{
    Bytes bytes = Word(port);
    Bytes second = Word(state);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

Bytes DeviceListChange(uint8_t isInput, uint8_t isAdd, uint32_t port)
{
    // Two flag bytes and two filler bytes put the port word at offset 4. The first flag decides
    // the receiver: 1 goes to the microphone, 0 to the speaker.
    Bytes bytes = {isInput, isAdd, 0, 0};
    Bytes word = Word(port);
    bytes.insert(bytes.end(), word.begin(), word.end());
    return bytes;
}

// No client, server or child process is involved here: the tests call OnAudioCallBack directly and
// read the result when it returns.
class AudioEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordLogs();
        ClearCalls();
    }
    void RegisterAllBut(uint32_t absent)
    {
        // The old registry is destroyed before the new one is built, so the media of two cases do
        // not exist at the same time.
        registry_.reset();
        registry_.reset(new Registry());
        if (absent != DEVICE_MIC) {
            registry_->Add(new TestMic());
        }
        if (absent == kSpeakerWithoutInterface) {
            // This object is found under the speaker type but offers no speaker interface. It
            // separates two failures that log different lines: no speaker at all, and a speaker
            // that cannot be used as one.
            registry_->Add(new Media(DEVICE_SPEAKER, "PlainSpeaker"));
        } else if (absent != DEVICE_SPEAKER) {
            registry_->Add(new TestSpeaker());
        }
        if (absent != MEDIA_AUDIO_ENCODER) {
            registry_->Add(new TestAudioCodecManager());
        }
        ClearLogs();
        ClearCalls();
    }
    void TearDown() override { registry_.reset(); }

    std::unique_ptr<Registry> registry_;
};

std::vector<AudioCase> AudioCases()
{
    // The 7 reappears as port[0x7] in the default device cases. The table also fixes what happens
    // on partial absence: for events 0 and 5 a missing microphone stops the handler before the
    // speaker, while a missing speaker leaves the microphone call done. Event 17 without data is
    // still passed on, with null and port 0. The number in NotifyEvent is a code of its own: 15
    // becomes 1, 17 becomes 2, and 19 becomes 3.
    const Bytes one = Word(7);
    return {
        {"0 port event", 0, one, false, kNobody, {"mic:NotifyEvent(0,data)", "spk:NotifyEvent(0,data)"}, nullptr},
        {"0 without microphone", 0, one, false, DEVICE_MIC, {}, nullptr},
        {"0 without speaker", 0, one, false, DEVICE_SPEAKER, {"mic:NotifyEvent(0,data)"}, nullptr},
        {"1 input status", 1, PortState(5, 1), false, kNobody, {"mic:RecvAudPortState(1,data)"},
         "recv NUVI_AUD_EVENT_INPUT_STATUS, portId 0x5, state 1"},
        {"1 without data", 1, {}, true, kNobody, {}, "eventData is null"},
        {"1 without microphone", 1, PortState(5, 1), false, DEVICE_MIC, {}, "mic interface is null"},
        {"2 output status", 2, PortState(6, 0), false, kNobody, {"spk:RecvAudPortState(2,data)"},
         "recv NUVI_AUD_EVENT_OUTPUT_STATUS, portId 0x6, state 0"},
        {"2 without speaker", 2, PortState(6, 0), false, DEVICE_SPEAKER, {}, "no speaker media!"},
        {"2 speaker without interface", 2, PortState(6, 0), false, kSpeakerWithoutInterface, {},
         "SpeakerManagerInterface is null!"},
        {"3 bandwidth", 3, PortState(2, 64000), false, kNobody, {"acodec:BandwidthNotify(2,64000)"},
         "recv channel 2 bandwidth 64000 "},
        {"3 without data", 3, {}, true, kNobody, {}, "eventData is nullptr"},
        {"3 without encoder manager", 3, PortState(2, 64000), false, MEDIA_AUDIO_ENCODER, {}, "get codec interface failed"},
        {"5 server start", 5, {}, true, kNobody, {"mic:OnAudioServerStart()", "spk:OnAudioServerStart()"}, "AudioServerStart"},
        {"5 without microphone", 5, {}, true, DEVICE_MIC, {}, "micInterface is null!"},
        {"5 without speaker", 5, {}, true, DEVICE_SPEAKER, {"mic:OnAudioServerStart()"}, "speakerInterface is null!"},
        {"10 link stream", 10, one, false, kNobody, {"spk:OnAudioEngineConnect(data)"}, nullptr},
        {"10 without data", 10, {}, true, kNobody, {}, "eventData is null!"},
        {"10 without speaker", 10, one, false, DEVICE_SPEAKER, {}, "no speaker media!"},
        {"10 speaker without interface", 10, one, false, kSpeakerWithoutInterface, {}, "speakerInterface is null!"},
        {"11 mute detection", 11, one, false, kNobody, {"mic:RecvMuteDetection(11,data)"}, nullptr},
        {"12 acoustic baffle", 12, one, false, kNobody, {"mic:AcousticBaffleNotify(12,data)"}, nullptr},
        {"12 without microphone", 12, one, false, DEVICE_MIC, {}, "MicManagerInterface is null!"},
        {"13 business", 13, one, false, kNobody, {"mic:BusinessNotifyEvent(13,data)"}, nullptr},
        {"13 without microphone", 13, one, false, DEVICE_MIC, {}, "MicManagerInterface is null!"},
        {"14 howling", 14, one, false, kNobody, {"mic:RecvHowling(14,data)"}, nullptr},
        {"15 input gain", 15, one, false, kNobody, {"mic:NotifyEvent(1,data)"}, nullptr},
        {"15 without microphone", 15, one, false, DEVICE_MIC, {}, "MicManagerInterface is nullptr!"},
        {"16 output gain", 16, one, false, kNobody, {"spk:NotifyEvent(1,data)"}, nullptr},
        {"16 without speaker", 16, one, false, DEVICE_SPEAKER, {}, "speakerInterface is nullptr!"},
        {"17 input default device", 17, one, false, kNobody, {"mic:NotifyEvent(2,data)"}, "mic default dev change, port[0x7]"},
        {"17 without data", 17, {}, true, kNobody, {"mic:NotifyEvent(2,null)"}, "mic default dev change, port[0]"},
        {"18 output default device", 18, one, false, kNobody, {"spk:NotifyEvent(2,data)"}, "spk default dev change, port[0x7]"},
        {"18 without speaker", 18, one, false, DEVICE_SPEAKER, {}, "speakerInterface is nullptr!"},
        {"19 input list change", 19, DeviceListChange(1, 1, 0x30), false, kNobody, {"mic:NotifyEvent(3,data)"},
         "recv NUVI_AUD_EVENT_DEV_LISTS_CHANGE, portId[0x30], bIn[1] bAdd[1]"},
        {"19 output list change", 19, DeviceListChange(0, 0, 0x31), false, kNobody, {"spk:NotifyEvent(3,data)"},
         "recv NUVI_AUD_EVENT_DEV_LISTS_CHANGE, portId[0x31], bIn[0] bAdd[0]"},
        {"19 without data", 19, {}, true, kNobody, {}, "eventData is nullptr"},
        {"19 input without microphone", 19, DeviceListChange(1, 1, 0x30), false, DEVICE_MIC, {}, "micInterface is nullptr!"},
        {"19 output without speaker", 19, DeviceListChange(0, 1, 0x30), false, DEVICE_SPEAKER, {}, "speakerInterface is nullptr!"},
        {"20 speaker event", 20, one, false, kNobody, {"spk:NotifyEvent(4,data)"}, nullptr},
        {"21 projection found", 21, one, false, kNobody, {"mic:AudioProjectionFindNotify(21,data)"}, nullptr},
        {"21 without microphone", 21, one, false, DEVICE_MIC, {}, "MicManagerInterface is null!"},
        {"22 compound play end", 22, one, false, kNobody, {"spk:NotifyEvent(5,data)"}, "Compound play end"},
        {"4 has no handler", 4, one, false, kNobody, {}, "eventId = 4 not found "},
        {"23 has no handler", 23, one, false, kNobody, {}, "eventId = 23 not found "},
    };
}

TEST_F(AudioEvents, EachEventReachesItsManagerOrLogsWhyNot)
{
    for (AudioCase& c : AudioCases()) {
        SCOPED_TRACE(c.name);
        RegisterAllBut(c.absent);
        // The callback gets no length, so a handler cannot detect a short record. The data of a
        // new case must be at least as long as what its handler reads, which is eight bytes for
        // the port state events.
        OnAudioCallBack(c.event, nullptr, c.nullData ? nullptr : c.data.data());
        EXPECT_EQ(c.calls, Calls());
        if (c.logged != nullptr) {
            EXPECT_TRUE(HasLog(c.logged)) << c.logged;
        }
    }
}

}  // namespace
