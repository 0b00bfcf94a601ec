// The media events against a started client whose media-control service
// carries the stream and device test modules: the events are handed to the
// callback as the media-control client hands them over, and the test reads
// the notifications the application gets and the client's log. Snapshots
// run through a real shared-memory queue of this process.
#include <gtest/gtest.h>

#include <json/json.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media_client_stream.h"
#include "nuvi_testing.h"
#include "os_queue.h"
#include "pc_test_support.h"
#include "pc_media.h"
#include "pc_media_events.h"
#include "pc_media_vdev.h"
#include "pc_session.h"

namespace {

constexpr auto kBound = std::chrono::seconds(10);

class MediaEvents : public ::testing::Test {
protected:
    // Runs body in a forked child that starts the client of its own (the
    // in-process server is never torn down, so its memory stays with the child).
    void InChild(const std::function<void()> &body)
    {
        nuvi::testing::ExpectChildPasses([&] {
            pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"});
            capture_ = pc_test::StartClient();
            ASSERT_NE(nullptr, capture_);
            ProjectionClientGetGlbCtlBlock(&block_);
            ASSERT_NE(nullptr, block_);
            SetZirStatus(PC_STATUS_CONNECT);
            ASSERT_NO_FATAL_FAILURE(Prepare());
            body();
        });
    }

    virtual void Prepare() {}

    void Event(u32 id, const std::string &text)
    {
        MediaServiceEventCallback(static_cast<NuvzOrizaEvent>(id), const_cast<char *>(text.c_str()));
    }

    // Everything reported since the last call, once it has all arrived.
    std::vector<pc_test::Notify> Reported()
    {
        EXPECT_TRUE(pc_test::Drain(capture_, kBound));
        std::vector<pc_test::Notify> out;
        for (const pc_test::Notify &n : capture_->All()) {
            if (!(n.id == PONTIVAR_ON_SHARE_STATUS_CHANGED && n.param1 == pc_test::kMarkerStatus)) {
                out.push_back(n);
            }
        }
        capture_->Clear();
        return out;
    }

    pc_test::NotifyCapture *capture_ = nullptr;
    ProjectionClientMediaBasic *block_ = nullptr;
};

std::string Logged(const std::string &text)
{
    return pc_test::WaitClientLog(text, kBound) ? text : "missing: " + text;
}

// ---- device event texts ----

TEST(DeviceEventText, MembersAreReadByTypeAndTheTypeIsTheIdsHighHalf)
{
    struct Case {
        const char *name;
        const char *text;
        bool ok;
        MediaDeviceNotifyInfo want;
    };
    MediaDeviceNotifyInfo full;
    full.deviceId = 0x11a0003;
    full.deviceType = 0x11a0000;
    full.plugStatus = 1;
    full.width = 1280;
    full.height = 720;
    full.frameRate = 30;
    full.isUsed = 1;
    full.deviceName = "NuviDovi cam";
    MediaDeviceNotifyInfo wrongTypes;
    wrongTypes.deviceId = 0x10f0002;
    wrongTypes.deviceType = 0x10f0000;
    const std::string longName(5000, 'n');
    MediaDeviceNotifyInfo longInfo;
    longInfo.deviceName = longName;
    const std::string longText = "{\"deviceName\":\"" + longName + "\"}";
    const Case cases[] = {
        {"every member",
         "{\"deviceId\":18481155,\"plugStatus\":1,\"deviceName\":\"NuviDovi cam\","
         "\"format\":{\"fps\":30,\"width\":1280,\"height\":720},\"isUsed\":1}",
         true, full},
        {"absent members keep zero", "{}", true, MediaDeviceNotifyInfo{}},
        {"wrong types are skipped",
         "{\"deviceId\":17760258,\"plugStatus\":\"1\",\"deviceName\":7,\"format\":[1],\"isUsed\":-1}", true,
         wrongTypes},
        {"negative id is skipped", "{\"deviceId\":-5}", true, MediaDeviceNotifyInfo{}},
        {"oversized name is kept whole", longText.c_str(), true, longInfo},
        {"truncated", "{\"deviceId\":1", false, MediaDeviceNotifyInfo{}},
        {"not an object", "[1,2]", false, MediaDeviceNotifyInfo{}},
        {"trailing garbage", "{} x", false, MediaDeviceNotifyInfo{}},
        {"empty", "", false, MediaDeviceNotifyInfo{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaDeviceNotifyInfo info;
        ASSERT_EQ(c.ok, ParseMediaDeviceNotifyInfo(c.text, &info));
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(c.want.deviceId, info.deviceId);
        EXPECT_EQ(c.want.deviceType, info.deviceType);
        EXPECT_EQ(c.want.plugStatus, info.plugStatus);
        EXPECT_EQ(c.want.width, info.width);
        EXPECT_EQ(c.want.height, info.height);
        EXPECT_EQ(c.want.frameRate, info.frameRate);
        EXPECT_EQ(c.want.isUsed, info.isUsed);
        EXPECT_EQ(c.want.deviceName, info.deviceName);
    }
    MediaDeviceNotifyInfo info;
    EXPECT_FALSE(ParseMediaDeviceNotifyInfo(nullptr, &info));
}

// ---- events ----

TEST_F(MediaEvents, NullTextUnknownIdsAndUnknownDeviceTypesChangeNothing)
{
    InChild([&] {
        MediaServiceEventCallback(PORT_PLUG_STATE, nullptr);
        EXPECT_EQ("<DOVI++> eventData is null or dataLen is 0!", Logged("<DOVI++> eventData is null or dataLen is 0!"));
        Event(LAYOUT_CHANGE, "{\"event\":4,\"projectionCode\":\"X\"}");
        Event(99, "{\"event\":4,\"projectionCode\":\"X\"}");
        Event(PORT_PLUG_STATE, "{\"deviceId\":18874369,\"plugStatus\":1}");
        EXPECT_EQ("device type 0x1200000 is not support", Logged("device type 0x1200000 is not support"));
        Event(PORT_PLUG_STATE, "{\"deviceId\":1");
        EXPECT_EQ("parse devInfo failed, {\"deviceId\":1", Logged("parse devInfo failed, {\"deviceId\":1"));
        EXPECT_TRUE(Reported().empty());
    });
}

TEST_F(MediaEvents, UltrasoundScanResultsReachTheApplication)
{
    InChild([&] {
        struct Case {
            const char *name;
            std::string text;
            bool reported;
            u32 status;
            std::string code;
            const char *log;
        };
        const std::string code63(63, 'c');
        const std::string code64(64, 'c');
        const Case cases[] = {
            {"a code", "{\"event\":4,\"projectionCode\":\"AB12CD\"}", true, 0, "AB12CD", nullptr},
            {"a code that just fits", "{\"event\":4,\"projectionCode\":\"" + code63 + "\"}", true, 0, code63, nullptr},
            {"an empty code fails", "{\"event\":4,\"projectionCode\":\"\"}", true, 1, "", nullptr},
            {"an oversized code fails", "{\"event\":4,\"projectionCode\":\"" + code64 + "\"}", true, 1, "",
             "HandleMediaUltrasoundScanNotifyCB, projection code failed! string: "},
            {"another event", "{\"event\":3,\"projectionCode\":\"AB\"}", false, 0, "",
             "HandleMediaUltrasoundScanNotifyCB, wrong event id!"},
            {"event as text", "{\"event\":\"4\",\"projectionCode\":\"AB\"}", false, 0, "",
             "HandleMediaUltrasoundScanNotifyCB, get event id failed!"},
            {"no code", "{\"event\":4}", false, 0, "", "HandleMediaUltrasoundScanNotifyCB, get projection code failed!"},
            {"code as number", "{\"event\":4,\"projectionCode\":12}", false, 0, "",
             "HandleMediaUltrasoundScanNotifyCB, get projection code failed!"},
            {"truncated", "{\"event\":4,\"projectionCode\":\"AB", false, 0, "",
             "HandleMediaUltrasoundScanNotifyCB cJSON_Parse Null ptr."},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            Event(AUDIO_BUSINESS, c.text);
            if (c.log != nullptr) {
                EXPECT_EQ(c.log, Logged(c.log));
            }
            std::vector<pc_test::Notify> seen = Reported();
            if (!c.reported) {
                EXPECT_TRUE(seen.empty());
                continue;
            }
            ASSERT_EQ(1u, seen.size());
            ASSERT_EQ(static_cast<u32>(PONTIVAR_ON_ULTRASOUND_SCAN_RESULT), seen[0].id);
            ASSERT_EQ(sizeof(PontivarUltrasoundScanResult), seen[0].body.size());
            PontivarUltrasoundScanResult result;
            std::memcpy(&result, seen[0].body.data(), sizeof(result));
            EXPECT_EQ(c.status, result.status);
            EXPECT_EQ(c.code, std::string(result.projectionCode, strnlen(result.projectionCode, 64)));
        }
    });
}

TEST_F(MediaEvents, VideoCaptureEventsFollowTheSessionStatus)
{
    InChild([&] {
        struct Case {
            const char *name;
            u32 status;
            const char *text;
            std::vector<std::pair<u32, u32>> want; // (notify id, value 1)
            bool stopPosted;
        };
        const Case cases[] = {
            {"capture ready", PC_STATUS_CONNECT, "{\"event\":2,\"data\":0}", {{PONTIVAR_ON_VIDEO_CAPTURE_READY, 1}}, false},
            {"capture error", PC_STATUS_CONNECT, "{\"event\":2,\"data\":3}", {{PONTIVAR_ON_ERROR_NOTIFY, 439}}, false},
            {"stop without a share while connected", PC_STATUS_CONNECT, "{\"event\":2,\"data\":1}", {}, false},
            {"stop while not connected", PC_STATUS_FREE, "{\"event\":2,\"data\":1}",
             {{PONTIVAR_ON_SHARE_STATUS_CHANGED, 2}}, false},
            {"capture lost without a share", PC_STATUS_CONNECT, "{\"event\":2,\"data\":2}", {}, false},
            {"another event", PC_STATUS_CONNECT, "{\"event\":3,\"data\":0}", {}, false},
            {"data missing", PC_STATUS_CONNECT, "{\"event\":2}", {}, false},
            {"data as text", PC_STATUS_CONNECT, "{\"event\":2,\"data\":\"0\"}", {}, false},
            {"truncated", PC_STATUS_CONNECT, "{\"event\":2,", {}, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SetZirStatus(c.status);
            Event(VIDEO_BUSINESS, c.text);
            std::vector<pc_test::Notify> seen = Reported();
            ASSERT_EQ(c.want.size(), seen.size());
            for (size_t i = 0; i < seen.size(); ++i) {
                EXPECT_EQ(c.want[i].first, seen[i].id);
                EXPECT_EQ(c.want[i].second, seen[i].param1);
            }
        }
        EXPECT_EQ("parse member failed", Logged("parse member failed"));
        EXPECT_EQ("parse json failed, {\"event\":2,", Logged("parse json failed, {\"event\":2,"));
        // The share reported stopped carries reason 1.
        SetZirStatus(PC_STATUS_FREE);
        Event(VIDEO_BUSINESS, "{\"event\":2,\"data\":1}");
        std::vector<pc_test::Notify> seen = Reported();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(1u, seen[0].param2);
        // Window moves go to the endpoint, which only a session may reach.
        Event(VIDEO_BUSINESS, "{\"event\":4,\"data\":1}");
        EXPECT_EQ("forbiden set move state, status: 0", Logged("forbiden set move state, status: 0"));
        SetZirStatus(PC_STATUS_CONNECT);
    });
}

TEST_F(MediaEvents, CaptureLostWhileSharingStopsThePlayAndReportsCaptureNotReady)
{
    InChild([&] {
        SetZirStatus(PC_STATUS_SEND);
        Event(VIDEO_BUSINESS, "{\"event\":2,\"data\":2}");
        EXPECT_EQ("send interface msg msgid = [4][4]", Logged("send interface msg msgid = [4][4]"));
        ASSERT_TRUE(capture_->WaitNotify(PONTIVAR_ON_VIDEO_CAPTURE_READY, kBound));
        EXPECT_EQ(0u, capture_->Get(PONTIVAR_ON_VIDEO_CAPTURE_READY).param1);
        SetZirStatus(PC_STATUS_CONNECT);
    });
}

TEST_F(MediaEvents, KeyAppEventsAreForwardedAsOneFixedBody)
{
    InChild([&] {
        // A text longer than the body is cut to it.
        Event(PC_MEDIA_EVT_KEYAPP, std::string(3000, 'k'));
        EXPECT_EQ("send interface msg msgid = [16777489][16777489]",
                  Logged("send interface msg msgid = [16777489][16777489]"));
    });
}

TEST_F(MediaEvents, StreamServiceAndDefaultDeviceTextsAreChecked)
{
    InChild([&] {
        struct Case {
            u32 id;
            const char *text;
            const char *log;
        };
        const Case cases[] = {
            {STREAM_RUN_STATUS, "{\"streamId\":", "cJSON_Parse Null ptr."},
            {STREAM_RUN_STATUS, "{\"status\":5}", "get streamId failed!"},
            {STREAM_RUN_STATUS, "{\"streamId\":67239937,\"status\":5}", "vidChannelParams streamId = 0xffffffff item = 0x4020001"},
            {SERVICE_STATUS, "nope", "HandleMediaServiceStatusNotifyCB cJSON_Parse Null ptr."},
            {SERVICE_STATUS, "{\"southernStart\":1}", "HandleMediaServiceStatusNotifyCB, get start&module failed!"},
            {PC_MEDIA_EVT_DEFAULT_DEVICE, "{\"type\":1", "parse json failed, {\"type\":1"},
            {PC_MEDIA_EVT_DEFAULT_DEVICE, "{\"type\":1,\"deviceId\":-1}", "parse member failed"},
            {STREAM_FIR, "{}", "request I frame"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.text);
            Event(c.id, c.text);
            EXPECT_EQ(c.log, Logged(c.log));
        }
        // A device without a name is not a product device: nothing is reported.
        Event(PC_MEDIA_EVT_DEFAULT_DEVICE, "{\"type\":1,\"deviceId\":17760257}");
        EXPECT_EQ("get device of dev 0x10f0001 is ", Logged("get device of dev 0x10f0001 is "));
        Event(PC_MEDIA_EVT_DEFAULT_DEVICE, "{\"type\":2,\"deviceId\":17760257}");
        EXPECT_TRUE(Reported().empty());
    });
}

TEST_F(MediaEvents, CameraOpensOnlyThroughTheResolutionEventAndClosesOnUnplug)
{
    InChild([&] {
        ProjectionVDevicesEvent *events = ProjectionVDevManager::GetInst()->GetDevicesEventHander();
        Event(PORT_PLUG_STATE, "{\"deviceId\":18481153,\"plugStatus\":0}");
        EXPECT_FALSE(events->CameraOpened());
        Event(PORT_PLUG_STATE, "{\"deviceId\":18481153,\"plugStatus\":1}");
        EXPECT_FALSE(events->CameraOpened());
        Event(PORT_RESOLUTION, "{\"deviceId\":18481153,\"format\":{\"fps\":30,\"width\":1280,\"height\":720}}");
        EXPECT_EQ("<DOVI++> CAMERA isPlugin 1 to Enable", Logged("<DOVI++> CAMERA isPlugin 1 to Enable"));
        EXPECT_TRUE(events->CameraOpened());
        Event(PORT_PLUG_STATE, "{\"deviceId\":18481153,\"plugStatus\":0}");
        EXPECT_EQ("CAMERA isPlugin 0 to Disable", Logged("CAMERA isPlugin 0 to Disable"));
        EXPECT_FALSE(events->CameraOpened());
    });
}

TEST_F(MediaEvents, DoviAudioUsageOpensAndClosesTheEndpointsDevices)
{
    InChild([&] {
        ProjectionVDevicesEvent *events = ProjectionVDevManager::GetInst()->GetDevicesEventHander();
        // DEVICE_MIC events carry the DOVI speaker; used but unplugged does nothing.
        Event(PORT_PLUG_STATE, "{\"deviceId\":17694721,\"deviceName\":\"NuviDovi\",\"plugStatus\":0,\"isUsed\":1}");
        EXPECT_FALSE(events->SpeakerOpened());
        Event(PORT_PLUG_STATE, "{\"deviceId\":17694721,\"deviceName\":\"Other\",\"plugStatus\":1,\"isUsed\":1}");
        EXPECT_FALSE(events->SpeakerOpened());
        Event(PORT_PLUG_STATE, "{\"deviceId\":17694721,\"deviceName\":\"NuviDovi\",\"plugStatus\":1,\"isUsed\":1}");
        EXPECT_TRUE(events->SpeakerOpened());
        Event(PORT_PLUG_STATE, "{\"deviceId\":17694721,\"deviceName\":\"NuviDovi\",\"plugStatus\":1,\"isUsed\":0}");
        EXPECT_EQ("<DOVI++> SPEAKER[NuviDovi] isUsed 0 to Disable", Logged("<DOVI++> SPEAKER[NuviDovi] isUsed 0 to Disable"));
        EXPECT_FALSE(events->SpeakerOpened());
        // DEVICE_SPEAKER events carry the DOVI microphone.
        Event(PORT_PLUG_STATE, "{\"deviceId\":17760257,\"deviceName\":\"NuviDovi\",\"plugStatus\":1,\"isUsed\":1}");
        EXPECT_TRUE(events->MicrophoneOpened());
        Event(PORT_PLUG_STATE, "{\"deviceId\":17760257,\"deviceName\":\"NuviDovi\",\"plugStatus\":1,\"isUsed\":0}");
        EXPECT_FALSE(events->MicrophoneOpened());
    });
}

TEST_F(MediaEvents, PontivarSpeakerUsageDecidesTheAudioDeviceSwitch)
{
    InChild([&] {
        ProjectionAudioDeviceStateManager *state = ProjectionAudioDeviceStateManager::GetInst();
        Event(PORT_PLUG_STATE, "{\"deviceId\":17760257,\"deviceName\":\"Pontivar\",\"isUsed\":1}");
        EXPECT_TRUE(state->IsAudioSpeakerOn());
        EXPECT_EQ(0u, ProjectionClientCapSwitchAudioDev(0));
        Event(PORT_PLUG_STATE, "{\"deviceId\":17760257,\"deviceName\":\"Pontivar\",\"isUsed\":0}");
        EXPECT_EQ("Pontivar isUsed[0]", Logged("Pontivar isUsed[0]"));
        EXPECT_FALSE(state->IsAudioSpeakerOn());
        EXPECT_EQ(1u, ProjectionClientCapSwitchAudioDev(0));
        EXPECT_EQ("Pontivar switch state[0], no need to switch[0].", Logged("Pontivar switch state[0], no need to switch[0]."));
        EXPECT_EQ(0u, ProjectionClientCapSwitchAudioDev(1));
    });
}

// ---- snapshots and screens ----

// A queue of its own in this process's queue map, in place of the block's
// primary snapshot queue while the test runs.
class Snapshots : public MediaEvents {
protected:
    void Prepare() override
    {
        char server[PC_SHM_SERVER_NAME_LEN];
        ASSERT_EQ(0u, GetShmServerName(server, sizeof(server)));
        ASSERT_EQ(0, OsShmAdvancedQueueClientInit(server));
        OsShmQueAttr attr{};
        attr.sizeType = PC_SNAPSHOT_QUEUE_SIZE_CLASS;
        attr.buffNum = 2;
        ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &queue_));
        ASSERT_EQ(0, OsShmAdvancedInitQueue(queue_, PC_SNAPSHOT_MODULE));
        ASSERT_EQ(0, OsShmAdvancedActivateQueue(queue_, 1));
        block_->snapshotQueueId[0] = queue_;
    }

    // A stream that takes control texts.
    u32 Stream()
    {
        u32 stream = PC_MEDIA_INVALID_ID;
        EXPECT_EQ(0u, NuvzOrizaCreateStreamFromSource(0x1170000u, NUVZ_STREAM_VIDEO_ENC, &stream));
        return stream;
    }

    // Puts one buffer of length bytes with the snapshot header into the queue.
    void Put(u32 length, u32 headerDataLen)
    {
        OsShmBuffer *buffer = OsShmAdvancedMemAllocBuffer(queue_, 0);
        ASSERT_NE(nullptr, buffer);
        std::vector<u8> bytes(length, 0x5a);
        const u32 words[][2] = {{4, 640}, {8, 360}, {20, 7}, {32, headerDataLen}};
        for (const auto &w : words) {
            if (w[0] + 4 <= length) {
                std::memcpy(bytes.data() + w[0], &w[1], 4);
            }
        }
        std::memcpy(buffer->pData, bytes.data(), length);
        buffer->dataLen = length;
        OsShmBuffer *list[1] = {buffer};
        ASSERT_EQ(0, OsShmAdvancedWriteBulkQueue(queue_, list, 1));
    }

    u32 queue_ = PC_MEDIA_INVALID_ID;
};

TEST_F(Snapshots, ABufferInTheQueueIsReportedWithItsHeader)
{
    InChild([&] {
        block_->snapshotStreamId[0] = Stream();
        ASSERT_NO_FATAL_FAILURE(Put(PC_SNAPSHOT_HEADER_LEN + 100, 100));
        ASSERT_EQ(0u, ProjectionClientCapSnapshotScreen(0, 7, 640, 360));
        ASSERT_TRUE(capture_->WaitNotify(PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED, kBound));
        pc_test::Notify n = capture_->Get(PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED);
        EXPECT_EQ(0u, n.param1);
        ASSERT_EQ(sizeof(PontivarSnapshotData), n.body.size());
        PontivarSnapshotData record;
        std::memcpy(&record, n.body.data(), sizeof(record));
        EXPECT_EQ(7u, record.format);
        EXPECT_EQ(640u, record.width);
        EXPECT_EQ(360u, record.height);
        EXPECT_EQ(100u, record.dataLen);
        EXPECT_EQ("ProjectionClientCapSnapshotScreen 0 ", Logged("ProjectionClientCapSnapshotScreen 0 "));
    });
}

// The snapshot thread hands its buffer back to the queue as soon as it has
// reported it; the application reads the pixels later, on the notify thread.
// Here the notify thread is held until the buffer has come back and been
// written over: the application still gets the snapshot's pixels.
TEST_F(Snapshots, TheApplicationGetsThePixelsAfterTheBufferWentBack)
{
    InChild([&] {
        block_->snapshotStreamId[0] = Stream();
        const u32 kPixels = 100;
        ASSERT_NO_FATAL_FAILURE(Put(PC_SNAPSHOT_HEADER_LEN + kPixels, kPixels));
        capture_->Hold();
        ASSERT_EQ(0u, ProjectionClientCapSnapshotScreen(0, 7, 640, 360));
        OsShmQueInfo info{};
        ASSERT_EQ(0, OSShmAdvancedGetQueinfoByID(queue_, &info));
        // Every buffer of the pool, once the snapshot's has come back, written
        // over as the next snapshot would.
        std::vector<OsShmBuffer *> all;
        const bool back = nuvi::testing::WaitFor([&] {
            for (OsShmBuffer *b = nullptr; (b = OsShmAdvancedMemAllocBuffer(queue_, 0)) != nullptr;) {
                all.push_back(b);
            }
            if (all.size() == info.buffNum) {
                return true;
            }
            for (OsShmBuffer *b : all) {
                (void)OsShmAdvancedMemFreeBuffer(b);
            }
            all.clear();
            return false;
        }, kBound);
        for (OsShmBuffer *b : all) {
            std::memset(b->pData, 0xa5, b->dataLen);
            EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(b));
        }
        capture_->Release();
        ASSERT_TRUE(back);
        ASSERT_TRUE(capture_->WaitNotify(PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED, kBound));
        pc_test::Notify n = capture_->Get(PONTIVAR_ON_SCREEN_SNAPSHOT_FINISHED);
        EXPECT_EQ(std::vector<u8>(kPixels, 0x5a), n.pixels);
    });
}

TEST_F(Snapshots, BuffersShorterThanTheirHeaderOrTheirPixelsAreNotReported)
{
    InChild([&] {
        block_->snapshotStreamId[0] = Stream();
        struct Case {
            u32 length;
            u32 headerDataLen;
            const char *log;
        };
        const Case cases[] = {
            {20, 0, "buffer len 20 is shorter than 48"},
            {PC_SNAPSHOT_HEADER_LEN + 10, 11, "buffer len 58 is shorter than 59"},
            {PC_SNAPSHOT_HEADER_LEN + 10, 0xFFFFFFF0u, "buffer len 58 is shorter than"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.log);
            ASSERT_NO_FATAL_FAILURE(Put(c.length, c.headerDataLen));
            ASSERT_EQ(0u, ProjectionClientCapSnapshotScreen(0, 7, 640, 360));
            EXPECT_EQ(c.log, Logged(c.log));
        }
        EXPECT_TRUE(Reported().empty());
    });
}

TEST_F(Snapshots, ASnapshotThatNeverArrivesEndsAfterTenReads)
{
    InChild([&] {
        block_->snapshotStreamId[0] = Stream();
        ASSERT_EQ(0u, ProjectionClientCapSnapshotScreen(0, 7, 640, 360));
        EXPECT_EQ("snapshot timeout, try too many times to read buffer.",
                  Logged("snapshot timeout, try too many times to read buffer."));
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("try time: 10, readLen: 0"));
        EXPECT_EQ(std::string::npos, log.find("try time: 11,"));
        EXPECT_TRUE(Reported().empty());
    });
}

TEST_F(Snapshots, ARefusedStreamReportsAFailedSnapshot)
{
    InChild([&] {
        block_->snapshotStreamId[0] = PC_MEDIA_INVALID_ID;
        EXPECT_EQ(1u, ProjectionClientCapSnapshotScreen(0, 7, 640, 360));
        std::vector<pc_test::Notify> seen = Reported();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY), seen[0].id);
        EXPECT_EQ(static_cast<u32>(PONTIVAR_GET_SNAPSHOT_ERROR), seen[0].param1);
    });
}

// The request fails at once: no result would ever follow it.
TEST_F(MediaEvents, ASnapshotQueueThatCannotBeActivatedFailsTheRequestAndReportsNothing)
{
    InChild([&] {
        const u32 saved = block_->snapshotQueueId[1];
        block_->snapshotQueueId[1] = PC_MEDIA_INVALID_ID;
        EXPECT_EQ(1u, ProjectionClientCapSnapshotScreen(1, 7, 640, 360));
        EXPECT_EQ("queue active error = -1", Logged("queue active error = -1"));
        block_->snapshotQueueId[1] = saved;
        EXPECT_TRUE(Reported().empty());
    });
}

TEST_F(MediaEvents, ScreenListsStayWithinTheirCapacity)
{
    InChild([&] {
        PontivarScreenCaptureInfo list[3];
        std::memset(list, 0xab, sizeof(list));
        // The test modules report no screen source: nothing to list.
        EXPECT_EQ(0u, ProjectionClientCapGetScreenInfo(list, 2));
        const PontivarScreenCaptureInfo zero{};
        const unsigned char *past = reinterpret_cast<const unsigned char *>(&list[2]);
        for (size_t i = 0; i < sizeof(PontivarScreenCaptureInfo); ++i) {
            ASSERT_EQ(0xab, past[i]) << "written past the capacity at byte " << i;
        }
        EXPECT_EQ(0, std::memcmp(&list[0], &zero, sizeof(zero)));
        EXPECT_EQ(0, std::memcmp(&list[1], &zero, sizeof(zero)));
        EXPECT_EQ(1u, ProjectionClientCapGetScreenInfo(nullptr, 2));
        PontivarScreenCaptureInfo one;
        EXPECT_EQ(1u, GetCaptureInfoByDeviceId(0x1170001u, &one));
        EXPECT_EQ("can not find deviceId 0x1170001", Logged("can not find deviceId 0x1170001"));
        // A monitor event for an unknown monitor rebuilds the list and reports nothing.
        Event(PORT_PLUG_STATE, "{\"deviceId\":25624577,\"plugStatus\":1}");
        EXPECT_EQ("can not find deviceId 0x1870001", Logged("can not find deviceId 0x1870001"));
        EXPECT_TRUE(Reported().empty());
    });
}

TEST_F(MediaEvents, TheProjectionKeyFlagIsStored)
{
    InChild([&] {
        ProjectionSetIsSupportHid(1);
        EXPECT_TRUE(IsSupportHid());
        EXPECT_EQ("set isSupportHid 1", Logged("set isSupportHid 1"));
        ProjectionSetIsSupportHid(0);
        EXPECT_FALSE(IsSupportHid());
    });
}

}  // namespace
