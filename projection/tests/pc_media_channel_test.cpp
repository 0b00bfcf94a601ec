// The share's media channel against the media-control server of this
// process with its stream and device test modules: the streams it creates,
// parameterises, starts, stops and frees, and what reaches the server.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media_client.h"
#include "media_client_stream.h"
#include "nuvi_testing.h"
#include "os_msg.h"
#include "pc_media_test_support.h"
#include "pc_test_support.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_channel.h"
#include "pc_session.h"
#include "pc_media_rate.h"
#include "pc_media_channel.h"
#include "pc_media_caps.h"
#include "pc_media_events.h"
#include "pc_devices.h"
#include "media_client.h"
#include "media_client_stream.h"

namespace {

using nuvi::testing::ExpectChildPasses;

constexpr auto kBound = std::chrono::seconds(10);
constexpr u32 kPontivarMic = 0x10e0003u;
constexpr u32 kKeyMic = 0x10e0006u;

// Every child's server loads both test modules.
const bool kModules = (pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"}), true);

// Writes an id the way the logs do, lower case with a 0x prefix, as in 0x4010009, so that it can
// be searched for in log text.
std::string Hex(u32 id)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", id);
    return text;
}

// The session's records and the media service, as the client's start-up
// brings them up, the server's log recorded and its named microphones listed.
void BringUp()
{
    // The flag is true by construction. What matters is the call in its initialiser, which chose
    // the server and its modules before any test body ran.
    ASSERT_TRUE(kModules);
    ASSERT_TRUE(pc_test::InitSessionRecords());
    // Given before a channel is opened, since the streams are expected to receive their RTP keys
    // during the open.
    pc_test::GiveSessionKey();
    ASSERT_EQ(0u, OsMsgInit("chantest"));
    ASSERT_EQ(0u, ProjectionClientInitMediaService());
    pc_test::RecordServerLog();
    // Lists the named microphones, "Pontivar" among them. Without it, an open that needs the
    // share's sound device waits and then fails.
    ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 1));
    ASSERT_NE(nullptr, PcMediaBlock());
}

struct SentIds {
    u32 video;
    u32 mouse;
    u32 audio;
};

// Returns copies of the ids. Closing overwrites the records with PC_MEDIA_INVALID_ID, so a test
// that asks the server about a closed stream needs the ids taken earlier.
SentIds Ids()
{
    ProjectionClientMediaBasic *block = PcMediaBlock();
    return {block->vidChannelParams.streamId, block->mouseChannelParams.streamId, block->audChannelParams.streamId};
}

TEST(MediaChannel, OpenMakesTheThreeStreamsOnTheServerAndCloseFreesThem)
{
    // The body runs in a child, so the service, the records and the logs that BringUp creates do
    // not carry over to the next test.
    ExpectChildPasses([] {
        BringUp();
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        // With the policy off, the audio stream is still created and given its microphone, RTP
        // parameters and keys; it is just not started.
        cfg->shareAudio = 0;
        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        EXPECT_EQ(1u, ProjectionClientMediaChannelIsOpen());
        SentIds ids = Ids();
        ASSERT_NE(PC_MEDIA_INVALID_ID, ids.video);
        ASSERT_NE(PC_MEDIA_INVALID_ID, ids.mouse);
        ASSERT_NE(PC_MEDIA_INVALID_ID, ids.audio);
        EXPECT_EQ(NUVZ_STREAM_VIDEO_ENC, NuvzOrizaGetStreamType(ids.video));
        EXPECT_EQ(NUVZ_STREAM_MOUSE_ENC, NuvzOrizaGetStreamType(ids.mouse));
        EXPECT_EQ(NUVZ_STREAM_AUD_ENC, NuvzOrizaGetStreamType(ids.audio));
        // Video and cursor run; the audio share waits for its policy.
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(ids.video));
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(ids.mouse));
        EXPECT_NE(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(ids.audio));
        EXPECT_EQ(kPontivarMic, PcMediaBlock()->audChannelParams.deviceId);
        // Each stream got its RTP parameters and its keys.
        for (u32 id : {ids.video, ids.mouse, ids.audio}) {
            EXPECT_TRUE(pc_test::ServerLogHas("stream_test rtp update " + Hex(id))) << Hex(id);
            EXPECT_TRUE(pc_test::ServerLogHas("stream_test rtp crypto " + Hex(id))) << Hex(id);
        }
        EXPECT_TRUE(pc_test::ServerLogHas("stream_test start " + Hex(ids.video)));
        EXPECT_TRUE(pc_test::ServerLogHas("stream_test start " + Hex(ids.mouse)));
        EXPECT_FALSE(pc_test::ServerLogHas("stream_test start " + Hex(ids.audio)));

        // Opening again changes nothing.
        EXPECT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        EXPECT_TRUE(pc_test::WaitClientLog("zir enc had opened", kBound));
        // The id must be the old one: a second open that made new streams would leave the first
        // ones on the server without a record.
        EXPECT_EQ(ids.video, Ids().video);

        ASSERT_EQ(0u, ProjectionClientCloseMediaChannel());
        EXPECT_EQ(0u, ProjectionClientMediaChannelIsOpen());
        SentIds after = Ids();
        EXPECT_EQ(PC_MEDIA_INVALID_ID, after.video);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, after.mouse);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, after.audio);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, PcMediaBlock()->audChannelParams.deviceId);
        // Asks with the ids saved before the close, as the records no longer hold them; the server
        // must not know them any more.
        for (u32 id : {ids.video, ids.mouse, ids.audio}) {
            EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, NuvzOrizaGetStreamState(id)) << Hex(id);
        }
        // Closing twice is allowed: the second close returns 0 and leaves a log line.
        EXPECT_EQ(0u, ProjectionClientCloseMediaChannel());
        EXPECT_TRUE(pc_test::WaitClientLog("zir enc had closed", kBound));
    });
}

TEST(MediaChannel, TheShareAudioPolicyStartsTheAudioStream)
{
    ExpectChildPasses([] {
        BringUp();
        // Set before the open, which reads the policy to decide whether the audio stream is
        // started at once.
        ProjectionClientGetGlbCfg()->shareAudio = 1;
        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        u32 audio = Ids().audio;
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(audio));
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("Enable AudioShareDevice"));
        EXPECT_NE(std::string::npos, log.find("Share Audio Policy [1]"));

        // A resume while open makes the audio share again once it was freed.
        EXPECT_EQ(0u, FreeAudioShareStream());
        EXPECT_EQ(PC_MEDIA_INVALID_ID, Ids().audio);
        EXPECT_EQ(0u, ResumeAudioShareStream());
        EXPECT_NE(PC_MEDIA_INVALID_ID, Ids().audio);
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(Ids().audio));
        ASSERT_EQ(0u, ProjectionClientCloseMediaChannel());
        // After the close the resume also returns 0 but creates nothing, so the return value does
        // not tell whether a stream exists; the id does.
        EXPECT_EQ(0u, ResumeAudioShareStream());
        EXPECT_TRUE(pc_test::WaitClientLog("not enc now, return!", kBound));
        EXPECT_EQ(PC_MEDIA_INVALID_ID, Ids().audio);
    });
}

// A share asked for before the audio engine has listed its inputs: the open
// waits, bounded, for the "Pontivar" microphone; listed late it makes the
// audio stream from it, never listed the open fails as without the device.
TEST(MediaChannel, TheOpenWaitsBoundedForTheShareSoundDevice)
{
    ExpectChildPasses([] {
        BringUp();
        ProjectionClientGetGlbCfg()->shareAudio = 1;
        // BringUp has listed the microphones already, so they are taken away again before the
        // open.
        ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 0));
        // The open blocks this thread while it waits, so the listing has to come from another one.
        // The 600 ms must stay below PC_MEDIA_AUDIO_DEVICE_WAIT_MS, or the open gives up before
        // the device appears.
        std::thread lister([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            (void)pc_test::SetDeviceTestSetting("mic.named", 1);
        });
        // The result is kept and checked after the join. An ASSERT that returned earlier would
        // destroy a thread still joinable, which ends the process through std::terminate.
        const u32 opened = ProjectionClientOpenMediaChannel(0, 0);
        lister.join();
        ASSERT_EQ(0u, opened);
        EXPECT_EQ(kPontivarMic, PcMediaBlock()->audChannelParams.deviceId);
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(Ids().audio));
        EXPECT_TRUE(pc_test::WaitClientLog("audio device Pontivar not listed yet", kBound));
        EXPECT_TRUE(pc_test::WaitClientLog("audio device Pontivar listed after", kBound));
        ASSERT_EQ(0u, ProjectionClientCloseMediaChannel());

        ASSERT_TRUE(pc_test::SetDeviceTestSetting("mic.named", 0));
        // Measures the second open on a clock that cannot jump. Just the lower bound is checked,
        // as a loaded machine may take longer than the configured wait.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(1u, ProjectionClientOpenMediaChannel(0, 0));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(PC_MEDIA_AUDIO_DEVICE_WAIT_MS));
        EXPECT_EQ(0u, ProjectionClientMediaChannelIsOpen());
        EXPECT_EQ(PC_MEDIA_INVALID_ID, Ids().audio);
        EXPECT_TRUE(pc_test::WaitClientLog("audio device Pontivar not listed after", kBound));
        EXPECT_TRUE(pc_test::WaitClientLog("FreeMediaStream ret[1]!", kBound));
        // The channel never counted as open, but the close is still made, and no video stream may
        // be left in the record afterwards.
        EXPECT_EQ(0u, ProjectionClientCloseMediaChannel());
        EXPECT_EQ(PC_MEDIA_INVALID_ID, Ids().video);
    });
}

// The share's sound device stopping and starting to capture (the sound
// server lost and back), as the media-control server reports it: reported
// to the application as the device gone and back only while the share's
// sound runs, once per change; the channel stays open.
TEST(MediaChannel, TheShareSoundDeviceLostIsReportedWhileTheShareSoundRuns)
{
    ExpectChildPasses([] {
        BringUp();
        // Sends the event the server would send, with isUsed as the part that varies. The number
        // 17694722 is 0x10e0002, which is not kPontivarMic, so the reports counted below do not
        // need the event's id to equal the stream's device id.
        const auto usage = [](int used) {
            std::string text = "{\"deviceId\":17694722,\"deviceName\":\"Pontivar\",\"plugStatus\":0,\"isUsed\":" +
                               std::to_string(used) + "}";
            MediaServiceEventCallback(PORT_PLUG_STATE, const_cast<char *>(text.c_str()));
        };
        // Every event before a marker is logged once the marker is.
        int markers = 0;
        // Counts a text over the whole client log after sending a marker event and waiting for it.
        // The marker's number grows with each call, so an older marker cannot satisfy the wait.
        // The counts are cumulative: after a second loss the result for it is 2, not 1.
        const auto count = [&markers](const std::string &text) {
            const std::string marker = "marker " + std::to_string(++markers) + " done";
            std::string event = "{\"deviceId\":18874369,\"deviceName\":\"" + marker + "\",\"plugStatus\":1}";
            MediaServiceEventCallback(PORT_PLUG_STATE, const_cast<char *>(event.c_str()));
            EXPECT_TRUE(pc_test::WaitClientLog(marker, kBound));
            const std::string log = pc_test::ClientLogText();
            size_t n = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
                ++n;
            }
            return n;
        };
        const std::string gone = "isAvailable(0), devName(Pontivar)";
        const std::string back = "isAvailable(1), devName(Pontivar)";

        // No share, or a share without sound: nothing to report.
        usage(0);
        ProjectionClientGetGlbCfg()->shareAudio = 0;
        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        // The channel is open here but its sound does not run, so neither the stop nor the start
        // may be reported.
        usage(0);
        usage(1);
        EXPECT_EQ(0u, count(gone));
        EXPECT_EQ(0u, count(back));
        ASSERT_EQ(0u, ProjectionClientCloseMediaChannel());

        ProjectionClientGetGlbCfg()->shareAudio = 1;
        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        // The device counts as present when the share starts, so this event is no change and the
        // count for its return stays at 0 below.
        usage(1);
        // Two stops in a row are one change: the first is reported, the second finds the device
        // already gone.
        usage(0);
        usage(0);
        EXPECT_EQ(1u, count(gone));
        EXPECT_EQ(0u, count(back));
        EXPECT_EQ(1u, ProjectionClientMediaChannelIsOpen());
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(Ids().video));
        usage(1);
        usage(1);
        EXPECT_EQ(1u, count(back));
        usage(0);
        // One more loss after the return brings the running total to 2.
        EXPECT_EQ(2u, count(gone));

        // Stopped, the share's sound is off: its device's stop is no loss.
        ASSERT_EQ(0u, ProjectionClientCloseMediaChannel());
        // Both events come after the close, so the totals must stay at the 2 and 1 reached while
        // the sound ran.
        usage(1);
        usage(0);
        EXPECT_EQ(2u, count(gone));
        EXPECT_EQ(1u, count(back));
    });
}

TEST(MediaChannel, OpeningSetsThePacketModeAndReservesFivePercent)
{
    // One round's input and what the open must make of it. The first three members and the rates
    // 1920 and 2560 are written to the video record; the rest is compared with that record
    // afterwards.
    struct Case {
        u8 profile;
        u32 protocol;
        u32 channelMode;
        u32 packetMode;    // expected
        u32 avg, max;      // expected rates from 1920/2560
        u8 priority;       // expected effect priority
    };
    // Five percent is kept back in channel mode 2: 1920 * 95 / 100 = 1824 and 2560 * 95 / 100 =
    // 2432. Profile 66 changes the packet mode result but not the reserve, so the two decisions
    // are separate.
    const Case cases[] = {
        {100, 0, 2, 1, 1824, 2432, 1},
        {100, 5, 2, 1, 1824, 2432, 1},
        {66, 0, 2, 0, 1824, 2432, 1},  // packet mode kept
        {100, 1, 1, 0, 1920, 2560, 0}, // neither forced nor reserved
    };
    ExpectChildPasses([&] {
        BringUp();
        for (const Case &c : cases) {
            // Names the row in a failure message, for example "66/0/2", as the checks are the same
            // lines for all rows.
            SCOPED_TRACE(std::to_string(c.profile) + "/" + std::to_string(c.protocol) + "/" +
                         std::to_string(c.channelMode));
            // A reference to the live record, which the open changes in place. Each round
            // therefore writes the inputs again; a round that began with the reduced 1824 would
            // not give the expected numbers.
            MediaChanParams &video = PcMediaBlock()->vidChannelParams;
            video.profile = c.profile;
            video.protocol = c.protocol;
            video.channelMode = c.channelMode;
            video.enPacketMode = 0;
            video.effectPriority = 0;
            video.uiAvgDataRate = 1920;
            video.uiMaxDataRate = 2560;
            ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
            EXPECT_EQ(c.packetMode, video.enPacketMode);
            EXPECT_EQ(c.avg, video.uiAvgDataRate);
            EXPECT_EQ(c.max, video.uiMaxDataRate);
            EXPECT_EQ(c.priority, video.effectPriority);
            // The close is part of the loop because an open on an open channel changes nothing,
            // and the next row would be compared with untouched inputs.
            ASSERT_EQ(0u, ProjectionClientCloseMediaChannel());
        }
    });
}

TEST(MediaChannel, ACursorThatCannotBeMadeFailsTheOpenAndKeepsTheVideo)
{
    ExpectChildPasses([] {
        BringUp();
        // The test module has two cursor slots: fill them.
        u32 taken[2] = {0, 0};
        // These streams are made directly on the server, so the channel's records do not know them
        // and no close will free them.
        for (u32 &id : taken) {
            ASSERT_EQ(0u, NuvzOrizaCreateStream(PC_MEDIA_STREAM_MOUSE_ENC, &id));
        }
        EXPECT_EQ(1u, ProjectionClientOpenMediaChannel(0, 0));
        EXPECT_EQ(0u, ProjectionClientMediaChannelIsOpen());
        ProjectionClientMediaBasic *block = PcMediaBlock();
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->mouseChannelParams.streamId);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->mouseChannelParams.deviceId);
        u32 video = block->vidChannelParams.streamId;
        // The open fails at the cursor but does not undo the video stream made before it, which
        // keeps running although the channel reports itself closed. No audio stream has been made.
        ASSERT_NE(PC_MEDIA_INVALID_ID, video);
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(video));
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->audChannelParams.streamId);
        EXPECT_TRUE(pc_test::WaitClientLog("FreeMediaStream ret[1]!", kBound));

        // With a slot free the next open keeps the video stream it has.
        ASSERT_EQ(0u, NuvzOrizaFreeStream(taken[0]));
        // The retry has to find the running video stream through its record and go on with it; a
        // new one would leave the old stream behind.
        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        EXPECT_EQ(video, block->vidChannelParams.streamId);
        EXPECT_TRUE(pc_test::WaitClientLog("type 1 exist, streamId " + Hex(video), kBound));
        EXPECT_EQ(0u, ProjectionClientCloseMediaChannel());
        // Still held by the test itself, since the close above freed just the channel's own
        // streams.
        EXPECT_EQ(0u, NuvzOrizaFreeStream(taken[1]));
    });
}

TEST(MediaChannel, OverTheKeyTheAudioIsTheKeysDeviceWithoutAStream)
{
    ExpectChildPasses([] {
        BringUp();
        // Set before the open, where it decides which microphone is taken and whether an audio
        // stream is made.
        PcMediaBlock()->isSupportHid = 1;
        ASSERT_TRUE(IsSupportHid());
        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        ProjectionClientMediaBasic *block = PcMediaBlock();
        EXPECT_EQ(kKeyMic, block->audChannelParams.deviceId);
        // The missing stream is no failure in this mode: the open returns 0 with a device id and
        // no stream id, so code that reads the record must not expect both.
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->audChannelParams.streamId);
        EXPECT_TRUE(pc_test::WaitClientLog("no need create audio stream", kBound));
        ASSERT_EQ(0u, ProjectionClientCloseMediaChannel());
        // The device id is cleared by the close even though there was no audio stream to free.
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->audChannelParams.deviceId);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->vidChannelParams.streamId);
        EXPECT_EQ(0u, ProjectionClientMediaChannelIsOpen());
    });
}

TEST(MediaChannel, IdsByKindAndStreamsThatDoNotExist)
{
    ExpectChildPasses([] {
        // Before the media service: no block.
        EXPECT_EQ(1, GetDeviceId(WIRELESS_MEDIA_VIDEO));
        EXPECT_EQ(-1, GetStreamId(WIRELESS_MEDIA_VIDEO));
        EXPECT_EQ(1u, ProjectionClientOpenMediaChannel(0, 0));
        BringUp();
        ProjectionClientMediaBasic *block = PcMediaBlock();
        // Made-up ids that exist in the records alone. All six differ, so a lookup that reads the
        // wrong record or the wrong field shows up at once.
        block->audChannelParams.streamId = 11;
        block->audChannelParams.deviceId = 21;
        block->vidChannelParams.streamId = 12;
        block->vidChannelParams.deviceId = 22;
        block->mouseChannelParams.streamId = 13;
        block->mouseChannelParams.deviceId = 23;
        // Kinds 0 and 5 share the audio record's stream, 11, but kind 5 has no device. Kinds 3, 4,
        // 6 and 7 have neither.
        const struct {
            u32 kind;
            i32 stream, device;
        } cases[] = {
            {0, 11, 21}, {5, 11, -1}, {1, 12, 22}, {2, 13, 23}, {3, -1, -1}, {4, -1, -1}, {6, -1, -1}, {7, -1, -1},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.stream, GetStreamId(c.kind)) << c.kind;
            EXPECT_EQ(c.device, GetDeviceId(c.kind)) << c.kind;
        }
        EXPECT_EQ(nullptr, GetMediaStreamTypeInfo(7));
        EXPECT_TRUE(pc_test::WaitClientLog("not support type 0x7", kBound));
        // A copy with its id cleared, so the refusal comes from the unsupported kind 7 and not
        // from a stream that is already there.
        MediaChanParams fresh = block->vidChannelParams;
        fresh.streamId = PC_MEDIA_INVALID_ID;
        EXPECT_EQ(1u, CreateStream(7, &fresh));

        block->vidChannelParams.streamId = PC_MEDIA_INVALID_ID;
        // Starting without a stream counts as success, while freeing without one returns 1 and is
        // logged, so callers must not treat the two results alike.
        EXPECT_EQ(0u, StartMediaStream(WIRELESS_MEDIA_VIDEO));  // nothing to start
        EXPECT_EQ(1u, FreeMediaStream(WIRELESS_MEDIA_VIDEO));
        EXPECT_TRUE(pc_test::WaitClientLog("invalid streamId 0xffffffff, streamType 1", kBound));
        // An id the server does not know.
        block->vidChannelParams.streamId = 0x4010009u;
        // The server's refusal is passed on as 1, yet both ids are cleared, so the record does not
        // keep a stream that cannot be freed.
        EXPECT_EQ(1u, StopAndFreeStream(WIRELESS_MEDIA_VIDEO, &block->vidChannelParams));
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->vidChannelParams.streamId);
        EXPECT_EQ(PC_MEDIA_INVALID_ID, block->vidChannelParams.deviceId);
    });
}

TEST(MediaChannel, ScreenSelectionDisplayModeAndRemotePort)
{
    ExpectChildPasses([] {
        BringUp();
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        // Without a video stream the display mode is stored only.
        EXPECT_EQ(0xFFFFFFFFu, ProjectionClientResetDisplayMode(1));
        EXPECT_EQ(1u, cfg->displayMode);
        EXPECT_TRUE(pc_test::WaitClientLog("streamId invalid", kBound));

        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        SentIds ids = Ids();
        // Goes into the JSON below as screenId, so it must be set before the modes are sent.
        cfg->displayScreen = 1;
        // The mode is translated for the server: 0 becomes adaptMode 4 and 2 becomes adaptMode 0.
        // The log line checked in the loop carries the translated number, not the one passed in.
        const struct {
            u32 mode;
            const char *json;
        } modes[] = {{0, "{\"screenId\":1,\"adaptMode\":4}"}, {2, "{\"screenId\":1,\"adaptMode\":0}"}};
        for (const auto &m : modes) {
            EXPECT_EQ(0u, ProjectionClientResetDisplayMode(m.mode));
            EXPECT_TRUE(pc_test::WaitClientLog(std::string("mode ") + std::to_string(m.mode == 0 ? 4 : 0) +
                                                   " strmId " + Hex(ids.video) + " " + m.json,
                                               kBound))
                << m.json;
        }
        // Updating the screen re-creates the cursor stream.
        EXPECT_EQ(0u, UpdateDisplayScreen());
        EXPECT_NE(PC_MEDIA_INVALID_ID, Ids().mouse);
        EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, NuvzOrizaGetStreamState(ids.mouse));
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(Ids().mouse));
        // The cursor has a new id now. The port check below would otherwise wait for an update of
        // the stream that was just freed.
        ids = Ids();

        ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
        u32 current = http->remoteRtpPort;
        // Drops the RTP lines written by the open, so a line found from here on belongs to a port
        // reset.
        pc_test::ClearServerLog();
        // Resetting to the current port succeeds without sending anything to the server; the empty
        // server log below proves that no stream was touched.
        EXPECT_EQ(0u, ProjectionClientResetRemotePort(current));
        EXPECT_TRUE(pc_test::WaitClientLog("is the same with remote port app wants to reset.", kBound));
        EXPECT_TRUE(pc_test::ServerLogLines("stream_test rtp update").empty());
        EXPECT_EQ(0u, ProjectionClientResetRemotePort(current + 2));
        EXPECT_EQ(current + 2, http->remoteRtpPort);
        // Each stream's RTP parameters again, with the new remote port.
        const std::string port = "\"remoteRtp\":{\"addressStr\":\"\",\"port\":" + std::to_string(current + 2) + "}";
        for (u32 id : {ids.video, ids.mouse, ids.audio}) {
            // The line can arrive after the call has returned, so it is waited for before the log
            // is searched.
            EXPECT_TRUE(pc_test::WaitServerLog("stream_test rtp update " + Hex(id))) << Hex(id);
            // A stream may have several update lines by now; one that carries the new port is
            // enough.
            bool moved = false;
            for (const std::string &line : pc_test::ServerLogLines("stream_test rtp update " + Hex(id))) {
                moved = moved || line.find(port) != std::string::npos;
            }
            EXPECT_TRUE(moved) << Hex(id);
        }
        EXPECT_EQ(0u, ProjectionClientCloseMediaChannel());
    });
}

TEST(MediaChannel, UpdateAppliesTheEncodePolicyToTheVideoStream)
{
    ExpectChildPasses([] {
        BringUp();
        ASSERT_EQ(0u, ProjectionClientOpenMediaChannel(0, 0));
        u32 video = Ids().video;
        // The open has already logged an RTP update for this stream; clearing the log makes sure
        // the line awaited below comes from the update call.
        pc_test::ClearServerLog();
        EXPECT_EQ(0u, ProjectionClientUpdateMediaChannel(0, 0));
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(std::string::npos, log.find("uzOrizaSessId 0"));
        EXPECT_NE(std::string::npos, log.find("SetMediaStreamCodecParam uiFrameWidth:"));
        // The server writes its line after it answered.
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test rtp update " + Hex(video)));
        MediaChanParams &record = PcMediaBlock()->vidChannelParams;
        // After the update the record's frame rate must equal the base rate, so the policy's
        // result and the value that later adjustments start from stay in step.
        EXPECT_EQ(record.uiFrameRate, PcMediaBlock()->baseFrameRate);
        EXPECT_EQ(0u, ProjectionClientCloseMediaChannel());
    });
}

}  // namespace
