// The mirror session against the endpoint stand-in on a loopback address of
// this program's own and the media-control server of the client, with the
// stream and device test modules: the capability choice from 31005, the
// start by authorisation mode, the endpoint's results (start errors, keys,
// multiplex ids, multicast group), the mirror stream on the server and
// every way the session closes.
//
// Every test runs the client in a forked child: its state exists once per
// process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "pc_media_codec.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_trust.h"
#include "media_client_stream.h"
#include "pc_mirror_test_support.h"

namespace {

using namespace pc_mirror_test;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using pc_test::Record;

// Evaluated during static initialisation, before a test can fork, so a child inherits the finished
// value. The result is asserted inside the child, where a failure shows up as a failure of that
// test instead of stopping the whole program at start-up.
const bool kModules = Modules();

// Runs body in a child against session n, connected, its capture emptied.
void ExpectConnectedPasses(u32 n, const std::function<void(Session &, NotifyCapture *)> &body,
                           const std::string &caps = MediaCaps(TwoEntries()))
{
    // A fatal assertion in this lambda leaves the lambda alone, so when the modules or the
    // connection fail, the body does not run and the child ends with that failure recorded. The
    // references captured here stay valid because the caller's frame exists for as long as
    // ExpectChildPasses runs.
    ExpectChildPasses([&] {
        ASSERT_TRUE(kModules);
        Session s(n, caps);
        ASSERT_TRUE(s.Connect());
        // The server log is recorded from here on, before the body can open a stream, so that the
        // rtp update and crypto lines a stream causes are there for ServerLogLines to find.
        pc_test::RecordServerLog();
        body(s, s.capture());
    });
}

Json::Value FrameJson(const endpoint::ControlFrame &f)
{
    // EXPECT is used because gtest's fatal assertions do not compile in a function that returns a
    // value. The failure must be recorded here: a root left null would give cmdID 0 through asInt,
    // which is the very value a stop request is checked for.
    Json::Value root;
    EXPECT_TRUE(pc_test::ParseJson(FrameText(f), &root)) << FrameText(f);
    return root;
}

MirrorCastCaps LocalCaps()
{
    // Copies the bytes out of the global configuration, so the result is a snapshot that later
    // capability messages do not alter. Call it after the notification of the change has been
    // seen, since the receive path writes the field on its own thread.
    MirrorCastCaps caps;
    std::memcpy(&caps, &ProjectionClientGetGlbCfg()->mirrorCaps, sizeof(caps));
    return caps;
}

bool SameCaps(const MirrorCastCaps &a, const MirrorCastCaps &b)
{
    // A byte comparison covers all fields at once, including one added later. It depends on the
    // structure having no padding, because padding bytes would be compared as well.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

std::vector<u8> KeyBytes(const char *field, size_t n)
{
    // Takes exactly n bytes whatever they hold. The key fields are char arrays but carry binary
    // data, so building a string from them would end at the first zero byte. The caller must not
    // ask for more than the field's size.
    return std::vector<u8>(reinterpret_cast<const u8 *>(field), reinterpret_cast<const u8 *>(field) + n);
}

// The mirror stream is gone from the client and the server, the session idle.
void ExpectClosed(u32 streamId)
{
    EXPECT_EQ(-1, GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
    // The id has to be read by the caller before it closes the session, because GetStreamId
    // already answers -1 by now and could no longer name the stream whose state is wanted.
    EXPECT_EQ(NUVZ_STREAM_STATE_INVAILD, NuvzOrizaGetStreamState(streamId));
    EXPECT_EQ(-1, GetStreamId(WIRELESS_MEDIA_DOVI_AUDIO)) << "the endpoint's sound stream goes with the pictures";
    EXPECT_EQ(0u, PcWordGet(Mirror()->mirrorOpened));
    EXPECT_EQ(static_cast<u32>(PC_STATUS_CONNECT), GetZirStatus());
    // A start creates this timer to supervise the picture stream. If it outlived the stream it
    // would go on supervising something that no longer exists, so a close counts as complete when
    // the pointer is null again.
    EXPECT_EQ(nullptr, PcWordGet(Record()->realFrameRateDecTimer));
}

// ---- Capabilities ----

TEST(MirrorCapabilities, TheEndpointListDecidesTheLocalCapability)
{
    ExpectConnectedPasses(1, [](Session &s, NotifyCapture *capture) {
        // The session's own 31005 (the two-entry list) was applied at connect;
        // its report may still be on its way, so it is let through first.
        ASSERT_TRUE(pc_test::Drain(capture, kBound));
        // The rows do not build on one another: the larger entry expects profile 100 and 1920 by
        // 1080 although the row before it left 77 and 1280 by 720, so a 31005 starts again from
        // the defaults of the last row. The sixth number is the frame rate, which stays 30 even
        // where a smaller entry with 25 is taken.
        const struct {
            const char *name;
            std::string entries;
            MirrorCastCaps expect;
        } rows[] = {
            // Pair (0, 1) counts, best is entry 1 of the local area: only the
            // level follows, entry 0's 40 being below the local 301.
            {"two entries", TwoEntries(), {1, 100, 30, 1920, 1080, 30, 4096, 2}},
            // A first entry of level 0 never counts its pair: entry 0 is
            // compared with the local area, smaller, so it is taken.
            {"level 0 first",
             Entry(5, 66, 0, 1280, 720, 25, 2048, 1) + "," + Entry(1, 100, 30, 1920, 1080, 30, 4096, 2),
             {5, 66, 0, 1280, 720, 30, 2048, 1}},
            {"one smaller entry", Entry(1, 77, 31, 1280, 720, 25, 3000, 1), {1, 77, 31, 1280, 720, 30, 3000, 1}},
            // Larger than the local area: nothing copied but the lower level.
            {"one larger entry", Entry(2, 1, 51, 3840, 2160, 60, 16384, 0), {1, 100, 51, 1920, 1080, 30, 4096, 2}},
            // No usable entry leaves the defaults.
            {"no entry", "", {1, 100, 301, 1920, 1080, 30, 4096, 2}},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            // Emptied before the message is sent, so that the wait below cannot be satisfied by
            // the report of the row before.
            capture->Clear();
            ASSERT_TRUE(s.Inject(kMsgMediaCaps, MediaCaps(row.entries)));
            ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_MIRROR_CAPS_31005, kBound));
            Notify n = capture->Get(PONTIVAR_ON_MIRROR_CAPS_31005);
            ASSERT_EQ(sizeof(MirrorCastCaps), n.param2);
            ASSERT_EQ(sizeof(MirrorCastCaps), n.body.size());
            MirrorCastCaps reported;
            std::memcpy(&reported, n.body.data(), sizeof(reported));
            EXPECT_TRUE(SameCaps(row.expect, reported)) << "level " << reported.level << " width " << reported.width;
            // The application's copy and the stored capability are checked separately, because the
            // next start request is built from the stored one and a difference between them would
            // go unnoticed.
            EXPECT_TRUE(SameCaps(row.expect, LocalCaps()));
        }
        // A 31005 without a mirror section skips the mirror capability.
        capture->Clear();
        std::string plain = MediaCaps("");
        // Cuts the text at the mirror section and closes the object again. This gives valid JSON
        // because the section is the last member of what MediaCaps builds; a member placed after
        // it would be cut off too.
        plain = plain.substr(0, plain.find(",\"mirrorProjection\"")) + "}";
        ASSERT_TRUE(s.Inject(kMsgMediaCaps, plain));
        // A skipped capability sends no notification to wait for, so the test polls the flag that
        // the same message resets. Once it is 0 the message has been handled, and after the drain
        // a count of zero means that no report was made.
        ASSERT_TRUE(WaitFor([] { return PcWordGet(ProjectionClientGetGlbCfg()->mirrorProjection) == 0; }, kBound));
        ASSERT_TRUE(s.Drain());
        EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_MIRROR_CAPS_31005));
        // ... and with it the request to the endpoint.
        EXPECT_EQ(1u, MirrorCastRequest(1));
        EXPECT_TRUE(pc_test::WaitClientLog("No media capability [31005]", kBound));
    });
}

// ---- Start ----

TEST(MirrorStart, TheAuthorisationModeAndTrustStatusDecideWhatIsSent)
{
    ExpectConnectedPasses(2, [](Session &s, NotifyCapture *capture) {
        tagProjectionCConnectCGlbMngrT *conn = Record();
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        enum Sent { kNothing, kRequest, kTrust };
        // With mode 1 the separate column picks the trust status that counts: 1 uses mirrorTrust,
        // 0 uses deviceTrust, where 2 is trusted and 3 rejected. The unused status often holds the
        // contrary value: "separate trusted" has device 3 and mirror 2 and still sends a request.
        // In the two pending rows the mode and authorisation would allow a request, so it is the
        // pending trust that holds it back.
        const struct {
            const char *name;
            u32 mode;
            u32 authorised;
            u32 separate;
            u32 deviceTrust;
            u32 mirrorTrust;
            u32 busyKind;
            Sent sent;
            std::vector<u32> errors;
        } rows[] = {
            {"mode 0 authorised", 0, 1, 0, 0, 0, 0, kRequest, {}},
            {"mode 0 not authorised", 0, 0, 0, 0, 0, 0, kTrust, {}},
            {"mode 3 authorised", 3, 1, 0, 0, 0, 0, kRequest, {}},
            {"mode 3 not authorised", 3, 0, 0, 0, 0, 0, kTrust, {}},
            {"mode 2", 2, 0, 0, 0, 0, 0, kRequest, {}},
            {"mode 1 separate authorised", 1, 1, 1, 0, 0, 0, kRequest, {}},
            {"mode 1 separate trusted", 1, 0, 1, 3, 2, 0, kRequest, {}},
            {"mode 1 separate rejected", 1, 0, 1, 2, 3, 0, kNothing, {422}},
            {"mode 1 separate untrusted", 1, 0, 1, 2, 0, 0, kTrust, {41}},
            {"mode 1 device trusted", 1, 1, 0, 2, 0, 0, kRequest, {}},
            {"mode 1 device rejected", 1, 0, 0, 3, 0, 0, kNothing, {422}},
            {"mode 1 device untrusted", 1, 0, 0, 0, 3, 0, kTrust, {}},
            {"DOVI trust pending", 0, 1, 0, 1, 0, 1, kNothing, {426}},
            {"mirror trust pending", 0, 1, 0, 1, 0, 2, kNothing, {}},
            {"unknown mode", 9, 1, 0, 0, 0, 0, kNothing, {}},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            // A row that sends a trust request leaves trust state behind, which the next row would
            // take for a pending one. The clear comes before the writes below, so that those
            // values are what StartMirrorControl finds.
            ProjectionClientClearTrustState();
            PcWordSet(conn->mirrorCtrlType, row.mode);
            PcWordSet(conn->mirrorAuthorised, row.authorised);
            PcWordSet(cfg->trustSwitch, row.separate);
            PcWordSet(conn->deviceTrustStatus, row.deviceTrust);
            PcWordSet(conn->mirrorTrustStatus, row.mirrorTrust);
            PcWordSet(conn->trustBusyKind, row.busyKind);
            // The two counts taken before the start serve twice: as the base for the expected
            // number of frames, and as the position from which WaitFrame searches, so a frame of
            // an earlier row is not picked up.
            const size_t requests = s.Mark(kMsgRequest);
            const size_t trusts = s.ep().FrameCount(kMsgTrustReq);
            capture->Clear();

            // The call returns 0 also in the rows where nothing is sent. A refusal can be seen
            // only from the missing frame and from the error notification, so callers must not
            // read 0 as a started mirror.
            EXPECT_EQ(0u, StartMirrorControl(PC_API_START_REVERSE_SHARING, nullptr, 0));

            EXPECT_EQ(requests + (row.sent == kRequest ? 1 : 0), s.Mark(kMsgRequest));
            EXPECT_EQ(trusts + (row.sent == kTrust ? 1 : 0), s.ep().FrameCount(kMsgTrustReq));
            endpoint::ControlFrame f;
            if (row.sent == kRequest) {
                ASSERT_TRUE(s.ep().WaitFrame(kMsgRequest, kBound, &f, requests));
                // Both kinds of message carry a cmdID: 1 marks the request as a start, as opposed
                // to the 0 of a stop, while the trust request goes out with 2.
                EXPECT_EQ(1, FrameJson(f)["cmdID"].asInt());
            } else if (row.sent == kTrust) {
                ASSERT_TRUE(s.ep().WaitFrame(kMsgTrustReq, kBound, &f, trusts));
                EXPECT_EQ(2, FrameJson(f)["cmdID"].asInt());
            }
            ASSERT_TRUE(s.Drain());
            // The whole list is compared, so an extra or repeated error fails as well. The drain
            // before it matters for the rows with an empty list, where an error still on its way
            // would otherwise be missed.
            EXPECT_EQ(row.errors, Statuses(capture, PONTIVAR_ON_ERROR_NOTIFY));
        }
        ProjectionClientClearTrustState();
    });
}

TEST(MirrorStart, IsRefusedWhileReconnectingSharingOrWithTheSwitchOff)
{
    ExpectConnectedPasses(3, [](Session &s, NotifyCapture *capture) {
        tagProjectionCConnectCGlbMngrT *conn = Record();
        // Mode 2 sends the request without authorisation or trust, as the table of the previous
        // test shows, so a refusal here can come only from the condition the row sets.
        PcWordSet(conn->mirrorCtrlType, 2);
        const struct {
            const char *name;
            std::function<void()> set;
            std::function<void()> reset;
            u32 status;
        } rows[] = {
            {"reconnecting", [conn] { PcWordSet(conn->reconnectCount, 1); },
             [conn] { PcWordSet(conn->reconnectCount, 0); }, 425},
            {"sharing", [] { SetZirStatus(PC_STATUS_SEND); }, [] { SetZirStatus(PC_STATUS_CONNECT); }, 405},
            {"switch off",
             [conn] {
                 // The switch counts as off when the endpoint declares support for it and reports
                 // status 0. The same support with status 1 lets the start through at the end of
                 // this test.
                 conn->remoteDevCap.isSupportMirrorControl = 1;
                 conn->remoteDevCap.mirrorControlStatus = 0;
             },
             [conn] { conn->remoteDevCap.isSupportMirrorControl = 0; }, 409},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            const size_t requests = s.Mark(kMsgRequest);
            capture->Clear();
            // The condition is set and reset closely around the call, since the decision is made
            // inside it. Resetting before the checks also keeps a failed assertion from carrying
            // the condition into what follows.
            row.set();
            EXPECT_EQ(0u, StartMirrorControl(PC_API_START_REVERSE_SHARING, nullptr, 0));
            row.reset();
            EXPECT_EQ(requests, s.Mark(kMsgRequest));
            ASSERT_TRUE(s.Drain());
            EXPECT_EQ(std::vector<u32>{row.status}, Statuses(capture, PONTIVAR_ON_ERROR_NOTIFY));
        }
        // With the switch on the same start goes out.
        conn->remoteDevCap.isSupportMirrorControl = 1;
        conn->remoteDevCap.mirrorControlStatus = 1;
        EXPECT_TRUE(IsSupportMirror());
        const size_t requests = s.Mark(kMsgRequest);
        EXPECT_EQ(0u, StartMirrorControl(PC_API_START_REVERSE_SHARING, nullptr, 0));
        EXPECT_EQ(requests + 1, s.Mark(kMsgRequest));
    });
}

TEST(MirrorStart, TheRequestCarriesTheLocalCapabilityAndTheMulticastSupport)
{
    ExpectConnectedPasses(4, [](Session &s, NotifyCapture *capture) {
        // The connect's own 31005 may still be on its way: let it through
        // before counting this request's.
        ASSERT_TRUE(s.Drain());
        const size_t requests = s.Mark(kMsgRequest);
        capture->Clear();
        ASSERT_EQ(0u, MirrorCastRequest(1));
        endpoint::ControlFrame f;
        ASSERT_TRUE(s.ep().WaitFrame(kMsgRequest, kBound, &f, requests));
        ASSERT_FALSE(f.body.empty());
        EXPECT_EQ(0u, f.body.back()) << "the text goes with its zero byte";
        Json::Value root = FrameJson(f);
        EXPECT_EQ(1, root["cmdID"].asInt());
        const Json::Value &caps = root["mirrorProjectionCaps"];
        EXPECT_EQ(1u, caps["videoEncode"]["codecType"].asUInt());
        EXPECT_EQ(1920u, caps["videoEncode"]["resolution"]["width"].asUInt());
        EXPECT_EQ(1080u, caps["videoEncode"]["resolution"]["height"].asUInt());
        EXPECT_EQ(4096u, caps["videoEncode"]["bandWidth"].asUInt());
        EXPECT_EQ(30u, caps["videoEncode"]["framerate"].asUInt());
        EXPECT_EQ(100u, caps["profile"].asUInt());
        // The level shows that the endpoint's list has been applied: the local default is 301, and
        // the two-entry list lowers it to 30, while width, height, bit rate and profile keep the
        // local values.
        EXPECT_EQ(30u, caps["level"].asUInt());
        // The session id was received, so multicast is offered.
        EXPECT_EQ(1, root["multicastCaps"]["support"].asInt());
        // The conference state and the capability go to the application first.
        ASSERT_TRUE(s.Drain());
        EXPECT_EQ(1u, capture->Count(PONTIVAR_ON_MIRROR_CAPS_31005));
        // The stream record follows the capability.
        CastVideoCodecParam desc;
        // Reads across several neighbouring members of the channel parameters, starting at
        // payloadType, as if they were one CastVideoCodecParam. This depends on both layouts
        // having the same order and sizes; a member inserted in one of them alone shifts the
        // values checked below.
        std::memcpy(&desc, &Mirror()->vidChannelParams.payloadType, sizeof(desc));
        EXPECT_EQ(1u, desc.format);
        EXPECT_EQ(4096u, desc.bitRate);
        EXPECT_EQ(1920u, desc.width);
        EXPECT_EQ(1080u, desc.height);
        EXPECT_EQ(100u, desc.profile);
        EXPECT_EQ(30u, desc.level);
        // The average data rate is a separate member outside the copied block and must follow the
        // bit rate, here 4096, or the stream would be set up with two different rates.
        EXPECT_EQ(4096u, Mirror()->vidChannelParams.uiAvgDataRate);
    });
}

// ---- The endpoint's result ----

TEST(MirrorResult, StartErrorsAreReportedByTheTable)
{
    ExpectConnectedPasses(5, [](Session &s, NotifyCapture *capture) {
        // A result is acted on only while a status callback is registered; without one even an
        // error code is dropped, as a later test shows. Registering it here makes the empty list
        // of result 999 mean "not in the table".
        ProjectionMirrorRegitsterStatus(StatusCallback);
        // Several results may share one status: 14 and 15 both give 432. Result 999 has no entry,
        // so it yields no notification, only the log line that is awaited after the loop.
        const struct {
            u32 result;
            std::vector<u32> statuses;
        } rows[] = {{107, {41}}, {14, {432}}, {15, {432}}, {1, {404}}, {16, {431}}, {105, {422}}, {999, {}}};
        for (const auto &row : rows) {
            SCOPED_TRACE(row.result);
            capture->Clear();
            ASSERT_TRUE(s.Inject(kMsgResult, "{\"cmdID\":1,\"result\":" + std::to_string(row.result) + "}"));
            // 62000 comes after it on the same path: its 202 closes the wait.
            ASSERT_TRUE(s.Inject(kMsgClickTrust, "{\"cmdID\":0}"));
            ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_AUTHORIZE_NOTIFY, kBound));
            ASSERT_TRUE(s.Drain());
            EXPECT_EQ(row.statuses, Statuses(capture, PONTIVAR_ON_ERROR_NOTIFY));
            EXPECT_EQ(static_cast<u32>(PC_STATUS_CONNECT), GetZirStatus());
            EXPECT_EQ(-1, GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
        }
        EXPECT_TRUE(pc_test::WaitClientLog("Notify error reason code is invalid.", kBound));
        // Counted over the whole session, so none of the failed results asked the endpoint for its
        // stream.
        EXPECT_EQ(0u, s.Mark(kMsgStreamReq));
    });
}

TEST(MirrorResult, ASuccessInstallsTheKeysAndOpensTheMirrorStream)
{
    ExpectConnectedPasses(6, [](Session &s, NotifyCapture *capture) {
        Keys keys;
        ASSERT_TRUE(s.Start(keys));
        // The keys are in the mirror set, the key state reset.
        const ProjectionClientKeySet &set = Record()->updateKey;
        // The sizes 32, 16 and 16 are those the key, IV and aad must have. Material of a different
        // length is refused before it gets this far, as the key size test shows.
        EXPECT_EQ(keys.key, KeyBytes(set.key0, 32));
        EXPECT_EQ(keys.iv, KeyBytes(set.iv, 16));
        EXPECT_EQ(keys.aad, KeyBytes(set.aad, 16));
        EXPECT_EQ(0, set.index);
        // The multiplex ids' low 16 bits are the stream's flags.
        EXPECT_EQ(1064u, Mirror()->vidChannelParams.rtpMultiplexFlag);
        EXPECT_EQ(1065u, Mirror()->vidChannelParams.rtcpMultiplexFlag);

        // The decode stream runs on the server with those flags and keys.
        i32 id = GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO);
        // Checked before the cast, because -1 as an unsigned value would be 4294967295 and the
        // calls below would ask the server about a stream that does not exist.
        ASSERT_NE(-1, id);
        const u32 stream = static_cast<u32>(id);
        EXPECT_EQ(NUVZ_STREAM_VIDEO_DEC, NuvzOrizaGetStreamType(stream));
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test rtp update " + Hex(stream)));
        // The wait above is needed because the server writes its log on its own time, and
        // ServerLogLines only collects what is already there. The space after the id keeps a
        // longer id that starts with the same digits from matching.
        std::vector<std::string> updates = pc_test::ServerLogLines("stream_test rtp update " + Hex(stream) + " ");
        ASSERT_FALSE(updates.empty());
        EXPECT_NE(std::string::npos, updates[0].find("\"rtpMultiplexId\":1064"));
        EXPECT_NE(std::string::npos, updates[0].find("\"rtcpMultiplexId\":1065"));
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test rtp crypto " + Hex(stream)));
        std::vector<std::string> crypto = pc_test::ServerLogLines("stream_test rtp crypto " + Hex(stream) + " ");
        ASSERT_FALSE(crypto.empty());
        // The number before the slash is a length, 16 for the IV. The text /10111213 is used again
        // below as the mark of the mirror's key: its absence from the sound stream's line shows
        // that the two streams run under different keys.
        EXPECT_NE(std::string::npos, crypto[0].find("/10111213")) << crypto[0];
        EXPECT_NE(std::string::npos, crypto[0].find("iv 16/60616263")) << crypto[0];

        // The endpoint's sound: a receive stream of its own beside the
        // pictures, the session's audio codec, the sound's multiplex ids and
        // the session's media keys under the Opus payload type.
        const i32 soundId = GetStreamId(WIRELESS_MEDIA_DOVI_AUDIO);
        ASSERT_NE(-1, soundId);
        const u32 sound = static_cast<u32>(soundId);
        EXPECT_EQ(NUVZ_STREAM_AUD_DEC, NuvzOrizaGetStreamType(sound));
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(sound));
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test rtp update " + Hex(sound)));
        updates = pc_test::ServerLogLines("stream_test rtp update " + Hex(sound) + " ");
        ASSERT_FALSE(updates.empty());
        // The sound has the ids 1024 and 1025 and the pictures 1064 and 1065. They must differ,
        // since a multiplex id is what tells the two streams' packets apart when they share a
        // port.
        EXPECT_NE(std::string::npos, updates[0].find("\"rtpMultiplexId\":1024")) << updates[0];
        EXPECT_NE(std::string::npos, updates[0].find("\"rtcpMultiplexId\":1025")) << updates[0];
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test rtp crypto " + Hex(sound)));
        crypto = pc_test::ServerLogLines("stream_test rtp crypto " + Hex(sound) + " ");
        ASSERT_FALSE(crypto.empty());
        EXPECT_NE(std::string::npos, crypto[0].find(" zirkey ")) << crypto[0];
        EXPECT_EQ(std::string::npos, crypto[0].find("/10111213")) << "not under the mirror's keys: " << crypto[0];

        // Mirroring, supervised, the application told.
        EXPECT_EQ(static_cast<u32>(PC_STATUS_MIRRORING), GetZirStatus());
        EXPECT_EQ(1u, PcWordGet(Mirror()->mirrorOpened));
        EXPECT_NE(nullptr, PcWordGet(Record()->realFrameRateDecTimer));
        EXPECT_EQ(1, Calls().starts.load());
        // The callback count and this word are two results of the same start. Closing has to undo
        // both: the callback hears a stop and the word returns to 0.
        EXPECT_EQ(1u, PcWordGet(Record()->mirrorRecvStatus));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_START_MIRROR_CONTROL, kBound));
        Notify started = capture->Get(PONTIVAR_ON_START_MIRROR_CONTROL);
        EXPECT_EQ(0u, started.param1);
        // The body is two 32-bit numbers, width then height, so 8 bytes. They are copied out with
        // memcpy because the byte vector is no object of that type, and the size is asserted first
        // so that the copy stays inside it.
        ASSERT_EQ(8u, started.body.size());
        u32 size[2];
        std::memcpy(size, started.body.data(), sizeof(size));
        EXPECT_EQ(1920u, size[0]);
        EXPECT_EQ(1080u, size[1]);
        ASSERT_TRUE(s.Drain());
        EXPECT_EQ(1u, capture->Count(PONTIVAR_ON_MIRROR_CHANNEL_OPEN));
        Notify status = capture->Get(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY);
        EXPECT_EQ(sizeof(MirrorControlStatus), status.body.size());
        endpoint::ControlFrame req;
        ASSERT_TRUE(s.ep().WaitFrame(kMsgStreamReq, kBound, &req));
        EXPECT_TRUE(req.body.empty());

        // A second success finds the channel open and makes no second stream.
        ASSERT_TRUE(s.Start(keys));
        EXPECT_EQ(id, GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
        EXPECT_EQ(soundId, GetStreamId(WIRELESS_MEDIA_DOVI_AUDIO));
        EXPECT_TRUE(pc_test::WaitClientLog("[MIRROR] zir enc had opened", kBound));
        // No key text reaches the log.
        std::string log = pc_test::ClientLogText();
        // The log text was read after both starts, so this covers the repeated installation of the
        // keys as well. The search is for the Base64 form because that is how the keys arrive in
        // the result message.
        EXPECT_EQ(std::string::npos, log.find(Base64(keys.key)));
        EXPECT_EQ(std::string::npos, log.find(Base64(keys.iv)));
        EXPECT_EQ(std::string::npos, log.find(Base64(keys.aad)));
    });
}

TEST(MirrorResult, KeyMaterialOfAnotherSizeRefusesTheStart)
{
    ExpectConnectedPasses(7, [](Session &s, NotifyCapture *capture) {
        ProjectionMirrorRegitsterStatus(StatusCallback);
        // A copy, not a reference: it has to keep the state from before the first refused result,
        // to be compared with the live set after each row.
        const ProjectionClientKeySet before = Record()->updateKey;
        // Starts from valid material and replaces one field, chosen through a pointer to member.
        // The other two keep their right sizes, so a refusal can be put down to the field the row
        // names.
        auto with = [](std::vector<u8> Keys::*field, size_t n) {
            Keys k;
            k.*field = Bytes(n, 1);
            return StartResult(k);
        };
        // The lengths lie directly beside the right ones: 31 and 33 around 32, 15 below 16 and 17
        // above 16. A check that merely asked for enough bytes, or for not too many, would let one
        // of them through.
        const struct {
            const char *name;
            std::string text;
        } rows[] = {
            {"key of 31", with(&Keys::key, 31)},
            {"key of 33", with(&Keys::key, 33)},
            {"IV of 15", with(&Keys::iv, 15)},
            {"aad of 17", with(&Keys::aad, 17)},
            {"key not Base64", "{\"cmdID\":1,\"result\":0,\"key\":\"*not*base64*\",\"IV\":\"" + Base64(Keys().iv) +
                                   "\",\"aad\":\"" + Base64(Keys().aad) + "\"}"},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            capture->Clear();
            ASSERT_TRUE(s.Inject(kMsgResult, row.text));
            ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED, kBound));
            EXPECT_EQ(417u, capture->Get(PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED).param1);
            ASSERT_TRUE(s.Drain());
            EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_START_MIRROR_CONTROL));
            // The "aad of 17" row makes this more than a formality: its key and IV are valid, yet
            // they must not be installed either. The sizes of the three parts therefore have to be
            // settled before the first of them is written to the set.
            EXPECT_EQ(0, std::memcmp(&before, &Record()->updateKey, sizeof(before))) << "nothing installed";
            EXPECT_EQ(-1, GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
            EXPECT_EQ(static_cast<u32>(PC_STATUS_CONNECT), GetZirStatus());
            EXPECT_EQ(0u, s.Mark(kMsgStreamReq));
        }
        EXPECT_TRUE(pc_test::WaitClientLog("decode Key failed !", kBound));
        // Right sizes are taken.
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(1u, s.Mark(kMsgStreamReq));
    });
}

TEST(MirrorResult, TheMulticastGroupIsTakenOnlyInsideTheGroupRange)
{
    ExpectConnectedPasses(8, [](Session &s, NotifyCapture *) {
        ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_EQ(1, PcWordGet(http->mediaWord1)) << "the session id was received";
        const struct {
            const char *name;
            std::string members;
            i32 sessionFlag;
            u32 port;          // 0: unicast
            const char *group; // the session's group when multicast is on
        } rows[] = {
            {"group", ",\"castIp\":\"239.1.2.3\",\"castPort\":5004", 1, 5004, "239.1.2.3"},
            {"link-local 224.0.0.5", ",\"castIp\":\"224.0.0.5\",\"castPort\":5004", 1, 0, nullptr},
            {"first group", ",\"castIp\":\"224.0.1.0\",\"castPort\":5006", 1, 5006, "224.0.1.0"},
            {"last group", ",\"castIp\":\"239.255.255.255\",\"castPort\":5008", 1, 5008, "239.255.255.255"},
            {"above the groups", ",\"castIp\":\"240.0.0.1\",\"castPort\":5004", 1, 0, nullptr},
            {"short form", ",\"castIp\":\"239.1\",\"castPort\":5004", 1, 0, nullptr},
            {"hexadecimal", ",\"castIp\":\"0xEF010203\",\"castPort\":5004", 1, 0, nullptr},
            {"trailing text", ",\"castIp\":\"239.1.2.3 x\",\"castPort\":5004", 1, 0, nullptr},
            {"transNetwork 65536", ",\"castIp\":\"239.1.2.3\",\"castPort\":5004,\"transNetwork\":65536", 1, 0,
             nullptr},
            {"transNetwork 65537", ",\"castIp\":\"239.1.2.3\",\"castPort\":5010,\"transNetwork\":65537", 1, 5010,
             "239.1.2.3"},
            {"no castIp keeps the last", ",\"castPort\":5012", 1, 5012, "239.1.2.3"},
            {"port out of range keeps the last", ",\"castIp\":\"239.1.2.3\",\"castPort\":70000", 1, 5012,
             "239.1.2.3"},
            {"no session multicast", ",\"castIp\":\"239.1.2.3\",\"castPort\":5004", 0, 0, nullptr},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            PcWordSet(http->mediaWord1, row.sessionFlag);
            // A marker that no row expects. A start must therefore write the port itself, also the
            // 0 for unicast. It also shows that a kept port such as 5012 is remembered elsewhere,
            // since this field was overwritten before the start.
            PcWordSet(http->multicastPort, 0xdead);
            ASSERT_TRUE(s.Start(Keys(), row.members));
            EXPECT_EQ(row.port, PcWordGet(http->multicastPort));
            // For unicast the port of 0 alone decides, so the address field is not compared in
            // those rows.
            if (row.group != nullptr) {
                EXPECT_STREQ(row.group, http->multicastAddr);
            }
            // The session is closed before the next row, because a success that finds the channel
            // open makes no new stream. The next start therefore goes through the full opening
            // again.
            ASSERT_EQ(0u, CloseMirrorSession());
        }
        // The last row switched the session's multicast off; without this the start below would
        // fall back to unicast.
        PcWordSet(http->mediaWord1, 1);
        // A multicast stream is made with the multicast form of its addresses.
        ASSERT_TRUE(s.Start(Keys(), ",\"castIp\":\"239.1.2.3\",\"castPort\":5004"));
        const u32 stream = static_cast<u32>(GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
        EXPECT_TRUE(pc_test::WaitServerLog("stream_test rtp update " + Hex(stream)));
        std::vector<std::string> updates = pc_test::ServerLogLines("stream_test rtp update " + Hex(stream) + " ");
        ASSERT_FALSE(updates.empty());
        // The last line is taken here, not the first: this session has opened and closed many
        // streams already, and an earlier one may have had the same id.
        EXPECT_NE(std::string::npos, updates.back().find("\"castType\":1"));
        EXPECT_NE(std::string::npos, updates.back().find("\"addressStr\":\"239.1.2.3\",\"port\":5004"));
    });
}

TEST(MirrorResult, WithoutAStatusCallbackAResultChangesNothing)
{
    ExpectConnectedPasses(9, [](Session &s, NotifyCapture *capture) {
        // The client's start-up binds one; the application may take it away.
        ProjectionMirrorRegitsterStatus(nullptr);
        // Both copies are taken before the results are sent and compared byte for byte afterwards,
        // so a change to a field that no other check mentions is found too.
        const ProjectionClientKeySet before = Record()->updateKey;
        const MediaChanParams record = Mirror()->vidChannelParams;
        ASSERT_TRUE(s.Inject(kMsgResult, StartResult(Keys(), ",\"castIp\":\"239.1.2.3\",\"castPort\":5004")));
        ASSERT_TRUE(s.Inject(kMsgResult, "{\"cmdID\":1,\"result\":14}"));
        // Neither result is expected to report anything, so there is nothing of theirs to wait
        // for. The trust click follows them on the same path, and once its notification arrives
        // both have been handled.
        ASSERT_TRUE(s.Inject(kMsgClickTrust, "{\"cmdID\":0}"));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_AUTHORIZE_NOTIFY, kBound));
        ASSERT_TRUE(s.Drain());
        EXPECT_EQ(0, std::memcmp(&before, &Record()->updateKey, sizeof(before)));
        EXPECT_EQ(0, std::memcmp(&record, &Mirror()->vidChannelParams, sizeof(record)));
        EXPECT_EQ(0u, PcWordGet(ProjectionClientGetHttpsClientGlbMngr()->multicastPort));
        EXPECT_EQ(static_cast<u32>(PC_STATUS_CONNECT), GetZirStatus());
        EXPECT_TRUE(Statuses(capture, PONTIVAR_ON_ERROR_NOTIFY).empty());
        EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_MIRROR_CHANNEL_OPEN));
        EXPECT_EQ(0u, s.Mark(kMsgStreamReq));
    });
}

TEST(MirrorResult, MalformedResultsAreRefused)
{
    ExpectConnectedPasses(10, [](Session &s, NotifyCapture *capture) {
        ProjectionMirrorRegitsterStatus(StatusCallback);
        // The values 0.0 and "0" are the important ones: converted to the integer 0 they would
        // count as a success and open a mirror. They are treated as absent instead. 4294967295
        // lies above the signed maximum of 2147483647.
        const std::vector<std::vector<u8>> bodies = {
            {},
            endpoint::TextData(""),
            endpoint::TextData("{\"cmdID\":1,\"result\":0"),
            endpoint::TextData("[1,2]"),
            // Out of the signed range, a real and a text: absent, so -1,
            // which is no start error of the table.
            endpoint::TextData("{\"cmdID\":1,\"result\":4294967295}"),
            endpoint::TextData("{\"cmdID\":1,\"result\":0.0}"),
            endpoint::TextData("{\"cmdID\":1,\"result\":\"0\"}"),
        };
        for (const auto &body : bodies) {
            // Sent as raw message bodies instead of through Inject, because the first one has no
            // bytes at all, not even the ending zero byte of an empty text.
            ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(kMsgResult, body)));
        }
        ASSERT_TRUE(s.Inject(kMsgClickTrust, "{\"cmdID\":0}"));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_AUTHORIZE_NOTIFY, kBound));
        ASSERT_TRUE(s.Drain());
        EXPECT_TRUE(Statuses(capture, PONTIVAR_ON_ERROR_NOTIFY).empty());
        EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_STOP_MIRROR_CONTROL));
        EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_MIRROR_CHANNEL_OPEN));
        EXPECT_EQ(0u, s.Mark(kMsgStreamReq));
        std::string log = pc_test::ClientLogText();
        // The two log texts show that the bodies reached the parser and the empty check. Without
        // them the zero counts above would also hold if the messages had been lost on the way.
        EXPECT_NE(std::string::npos, log.find("json parse failed"));
        EXPECT_NE(std::string::npos, log.find("json string is null"));
    });
}

TEST(MirrorResult, ACmdIdOfAnotherTypeIsNoStopConfirmation)
{
    ExpectConnectedPasses(14, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.Start());
        const i32 stream = GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO);
        ASSERT_NE(-1, stream);
        // An integer cmdID of 0 confirms a stop, and a loose conversion would turn all four of
        // these into 0: the text "0", the real 0.0, -0.5 cut to its whole part, and 4294967296,
        // which is 2 to the power 32 and wraps to 0 in 32 bits.
        for (const char *cmd : {"\"0\"", "0.0", "-0.5", "4294967296"}) {
            SCOPED_TRACE(cmd);
            capture->Clear();
            // Not a stop: a start again, on the channel already open.
            const size_t before = s.ep().FrameCount(kMsgStreamReq);
            ASSERT_TRUE(s.Inject(kMsgResult, std::string("{\"cmdID\":") + cmd + ",\"result\":0}"));
            // A new stream request proves that the result was handled as a start. Only after it do
            // the zero counts below say something, since before it the message might not have been
            // read yet.
            ASSERT_TRUE(s.ep().WaitFrame(kMsgStreamReq, kBound, nullptr, before));
            ASSERT_TRUE(s.Drain());
            EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_STOP_MIRROR_CONTROL));
            EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_MIRROR_CHANNEL_CLOSE));
            EXPECT_EQ(stream, GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
            EXPECT_EQ(static_cast<u32>(PC_STATUS_MIRRORING), GetZirStatus());
        }
        EXPECT_EQ(std::string::npos, pc_test::ClientLogText().find("[Mirror] Notify result >>> Stop!"));
    });
}

// ---- Closing ----

TEST(MirrorSession, EveryCloseFreesTheStreamAndReturnsToConnect)
{
    ExpectConnectedPasses(11, [](Session &s, NotifyCapture *capture) {
        // The two stopped columns show who writes the flag: the stop request turns 0 into 1, the
        // endpoint's two cmdID 0 results turn 1 into 0, and the other closes leave 1 as it was.
        // Only the stop request sends a frame to the endpoint; the other ways must not answer with
        // a stop of their own.
        const struct {
            const char *name;
            std::function<void()> close;
            u32 event;      // the event the close reports
            u32 value;      // its value 1
            u32 stopFrames; // 50003 with cmdID 0 sent
            u32 stoppedBefore;
            u32 stoppedAfter;  // the block's stopped-by-user flag
        } rows[] = {
            {"stop request", [] { EXPECT_EQ(0u, StopMirrorControl(PC_API_STOP_REVERSE_SHARING, nullptr, 0)); },
             PONTIVAR_ON_STOP_MIRROR_CONTROL, 0, 1, 0, 1},
            {"close", [] { EXPECT_EQ(0u, CloseMirrorSession()); }, PONTIVAR_ON_MIRROR_CHANNEL_CLOSE, 0, 0, 1, 1},
            {"delete", [] { EXPECT_EQ(0u, DeleteMirrorSession()); }, PONTIVAR_ON_MIRROR_CHANNEL_DELETE, 0, 0, 1, 1},
            {"endpoint stop", [&s] { ASSERT_TRUE(s.Inject(kMsgResult, "{\"cmdID\":0,\"result\":0}")); },
             PONTIVAR_ON_STOP_MIRROR_CONTROL, 0, 0, 1, 0},
            {"closed by the network", [&s] { ASSERT_TRUE(s.Inject(kMsgResult, "{\"cmdID\":0,\"result\":106}")); },
             PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED, 428, 0, 1, 0},
            {"release", [&s] { ASSERT_TRUE(s.Inject(kMsgRelease, "{\"rootType\":\"release\",\"reason\":7}")); },
             PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED, 412, 0, 1, 1},
            {"trust click 1", [&s] { ASSERT_TRUE(s.Inject(kMsgClickTrust, "{\"cmdID\":1}")); },
             PONTIVAR_ON_AUTHORIZE_NOTIFY, 1, 0, 1, 1},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            ASSERT_TRUE(s.Start());
            const u32 stream = static_cast<u32>(GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
            ASSERT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(stream));
            // Written after the start, because opening the channel can clear the flag; the key app
            // test expects it to be 0 after MirrorStartChannel.
            PcWordSet(Mirror()->mirrorStoppedByUser, row.stoppedBefore);
            const int stops = Calls().stops.load();
            const size_t requests = s.Mark(kMsgRequest);
            capture->Clear();

            // An assertion that fails inside one of these functions leaves that function only, and
            // the loop goes on. A message that could not be injected is then caught by the wait
            // for the event that follows.
            row.close();

            ASSERT_TRUE(capture->WaitNotify(row.event, kBound));
            EXPECT_EQ(row.value, capture->Get(row.event).param1);
            // The injected messages are handled on another thread and the event may be reported
            // before the close has finished, so the state is polled. Checking the stream and the
            // timer before the status is back to connect could fail at random.
            ASSERT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
            ExpectClosed(stream);
            EXPECT_EQ(stops + 1, Calls().stops.load()) << "the status callback hears the stop";
            EXPECT_EQ(0u, PcWordGet(Record()->mirrorRecvStatus));
            EXPECT_EQ(row.stoppedAfter, PcWordGet(Mirror()->mirrorStoppedByUser));
            EXPECT_EQ(requests + row.stopFrames, s.Mark(kMsgRequest));
            if (row.stopFrames != 0) {
                endpoint::ControlFrame f;
                ASSERT_TRUE(s.ep().WaitFrame(kMsgRequest, kBound, &f, requests));
                EXPECT_EQ(0, FrameJson(f)["cmdID"].asInt());
            }
            ASSERT_TRUE(s.Drain());
            // Whatever started the close, the channel close is reported once. A way that reports
            // its own event, such as the 428 of a network close, reports this one in addition.
            EXPECT_EQ(1u, capture->Count(PONTIVAR_ON_MIRROR_CHANNEL_CLOSE));
        }
        // Closing what is closed changes nothing.
        EXPECT_EQ(0u, CloseMirrorSession());
        EXPECT_TRUE(pc_test::WaitClientLog("[MIRROR] zir dec had closed", kBound));
        EXPECT_EQ(0u, PcWordGet(Record()->mirrorSessionId));
    });
}

TEST(MirrorSession, ReleaseAndTrustNoticesThatCloseNothing)
{
    ExpectConnectedPasses(12, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.Start());
        const i32 id = GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO);
        capture->Clear();
        // The same message with reason 7 closes the mirror in the test above. Here the reason is
        // negative, a text, absent, or 4294967295, which is outside the signed range and would
        // become -1 in 32 bits; none of them may end the session.
        for (const char *text : {"{\"reason\":-1}", "{\"reason\":\"7\"}", "{\"rootType\":\"release\"}",
                                 "{\"reason\":4294967295}"}) {
            ASSERT_TRUE(s.Inject(kMsgRelease, text));
        }
        // Trust clicks other than 1 are reported and leave the mirror running.
        ASSERT_TRUE(s.Inject(kMsgClickTrust, "{\"cmdID\":0}"));
        ASSERT_TRUE(s.Inject(kMsgClickTrust, "{\"cmdID\":\"1\"}"));
        ASSERT_TRUE(s.Inject(kMsgClickTrust, "{\"cmdID\":2}"));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_AUTHORIZE_NOTIFY, kBound, 2));
        ASSERT_TRUE(s.Drain());
        // The second 0 belongs to the click whose cmdID is the text "1". It is reported as 0 and
        // not converted to 1, which matters because a click of 1 closes the mirror.
        EXPECT_EQ((std::vector<u32>{0, 0, 2}), Statuses(capture, PONTIVAR_ON_AUTHORIZE_NOTIFY));
        EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_MIRROR_CAST_STATUS_CHANGED));
        EXPECT_EQ(0u, capture->Count(PONTIVAR_ON_MIRROR_CHANNEL_CLOSE));
        EXPECT_EQ(id, GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO));
        EXPECT_EQ(static_cast<u32>(PC_STATUS_MIRRORING), GetZirStatus());
        EXPECT_TRUE(pc_test::WaitClientLog("json content error", kBound));
    });
}

// ---- Key app ----

TEST(MirrorKeyApp, CapabilitiesAndChannelFromTheKey)
{
    ExpectConnectedPasses(13, [](Session &s, NotifyCapture *capture) {
        // The values differ from those the connection leaves in place, so equality with them can
        // come only from the call below that is accepted.
        const MirrorCastCaps caps = {1, 77, 40, 1280, 720, 25, 2048, 1};
        // A record longer than the capability is refused whole.
        u8 longer[sizeof(caps) + 1] = {};
        MirrorCaps31005(longer, sizeof(longer), 0, 0);
        EXPECT_FALSE(SameCaps(caps, LocalCaps()));
        MirrorCaps31005(reinterpret_cast<const u8 *>(&caps), sizeof(caps), 0, 0);
        EXPECT_TRUE(SameCaps(caps, LocalCaps()));
        // The connection's own capability report may still be on its way.
        ASSERT_TRUE(s.Drain());
        capture->Clear();
        SyncMirrorCaps31005();
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_MIRROR_CAPS_31005, kBound));
        Notify n = capture->Get(PONTIVAR_ON_MIRROR_CAPS_31005);
        ASSERT_EQ(sizeof(caps), n.body.size());
        EXPECT_EQ(0, std::memcmp(&caps, n.body.data(), sizeof(caps)));

        // The limit for this record is 65 bytes. The bytes run from 1 to 65 without a zero or a
        // repeat, so a shifted, shortened or zero-terminated copy shows in the comparison; the
        // 0xee of the refused 66-byte record does not occur among them.
        std::vector<u8> buffer(65);
        for (size_t i = 0; i < buffer.size(); ++i) {
            buffer[i] = static_cast<u8>(i + 1);
        }
        std::vector<u8> tooLong(66, 0xee);
        MirrorCaps40004(tooLong.data(), static_cast<u32>(tooLong.size()), 0, 0);
        MirrorCaps40004(buffer.data(), static_cast<u32>(buffer.size()), 0, 0);
        capture->Clear();
        SetZirStatus(PC_STATUS_SEND);
        // Creating a session is refused with 1 while the client is sharing. The count of one 40004
        // report further down covers both calls, so the refused one must not have reported
        // anything.
        EXPECT_EQ(1u, ProjectionMirrorCreateSession());
        SetZirStatus(PC_STATUS_CONNECT);
        EXPECT_EQ(0u, ProjectionMirrorCreateSession());
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_MIRROR_CAPS_40004, kBound));
        ASSERT_TRUE(s.Drain());
        EXPECT_EQ(1u, capture->Count(PONTIVAR_ON_MIRROR_CAPS_40004));
        n = capture->Get(PONTIVAR_ON_MIRROR_CAPS_40004);
        EXPECT_EQ(0u, n.param1);
        EXPECT_EQ(65u, n.param2);
        EXPECT_EQ(buffer, n.body);

        // The key opens the channel itself and mirrors, with the mirror key
        // a key update installed.
        ASSERT_EQ(0u, InstallMirrorKey());
        // This way of opening has no start result from the endpoint that would bring keys and
        // parameters, so both have to be in place before MirrorStartChannel is called.
        ASSERT_EQ(0u, SetMirrorCastCommonCaps());
        // Set to 1 beforehand so that the 0 expected after the opening shows that the start
        // cleared it, and not that it was unset from the beginning.
        PcWordSet(Mirror()->mirrorStoppedByUser, 1);
        MirrorStartChannel();
        i32 id = GetStreamId(WIRELESS_MEDIA_MIRROR_VIDEO);
        ASSERT_NE(-1, id);
        EXPECT_EQ(NUVZ_STREAM_STATE_RUNNING, NuvzOrizaGetStreamState(static_cast<u32>(id)));
        EXPECT_EQ(static_cast<u32>(PC_STATUS_MIRRORING), GetZirStatus());
        EXPECT_EQ(0u, PcWordGet(Mirror()->mirrorStoppedByUser));
        EXPECT_NE(nullptr, PcWordGet(Record()->realFrameRateDecTimer));
        EXPECT_EQ(0u, DeleteMirrorSession());
        ExpectClosed(static_cast<u32>(id));
    });
}

// The endpoint's board status arrives on the receive thread while the key
// opens the mirror channel on a task of its own: the status the open reports
// is one whole board status, never a mix of two.
TEST(MirrorKeyApp, TheChannelOpenReportsOneWholeBoardStatus)
{
    ExpectConnectedPasses(15, [](Session &s, NotifyCapture *capture) {
        ASSERT_EQ(0u, InstallMirrorKey());
        ASSERT_EQ(0u, SetMirrorCastCommonCaps());
        // The two statuses differ in all eight fields, so one that is put together from both
        // equals neither: camera 1 with volume 22, for example, is rejected by the comparison
        // below. Fields with the same value in both would hide such a mix.
        const std::string statuses[2] = {
            R"({"camera":1,"mic":1,"volume":11,"brightness":11,"homePageState":1,"rollbackState":1,)"
            R"("annotationState":1,"screenshotState":1})",
            R"({"camera":0,"mic":0,"volume":22,"brightness":22,"homePageState":0,"rollbackState":0,)"
            R"("annotationState":0,"screenshotState":0})",
        };
        auto whole = [](const MirrorControlStatus &st) {
            const u32 got[] = {st.camera, st.mic, st.volume, st.brightness, st.homePageState, st.rollbackState,
                               st.annotationState, st.screenshotState};
            const std::vector<u32> v(got, got + 8);
            return v == std::vector<u32>{1, 1, 11, 11, 1, 1, 1, 1} || v == std::vector<u32>{0, 0, 22, 22, 0, 0, 0, 0};
        };
        // Gives the client a known status before the first opening; otherwise that opening could
        // report the initial contents, which are neither of the two. The capture is cleared
        // afterwards so that this notification does not enter the counts.
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, statuses[1]));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, kBound));
        capture->Clear();

        constexpr size_t kNotices = 300;
        // Carries a failed injection back to the test's own thread. An assertion in the thread
        // function would end only that function, so the result is kept here and asserted after the
        // join.
        std::atomic<bool> sent{true};
        std::thread endpoint([&] {
            for (size_t i = 0; i < kNotices; ++i) {
                if (!s.Inject(PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, statuses[i % 2])) {
                    sent = false;
                }
            }
        });
        size_t opens = 0;
        // At least 3 openings take place, and then more for as long as the notices are arriving,
        // up to 50. The openings add notifications of the same kind to the count, so the loop may
        // stop a little before the last notice, and the wait after the join collects the rest.
        while (opens < 3 || (capture->Count(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY) < kNotices && opens < 50)) {
            MirrorStartChannel();
            // Up to the join only non-fatal checks may be used. A fatal one would return with the
            // thread still joinable, and destroying such a std::thread ends the process.
            EXPECT_EQ(0u, DeleteMirrorSession());
            ++opens;
        }
        endpoint.join();
        ASSERT_TRUE(sent.load());
        // Each injected notice and each opening reports the status once, so 10 openings mean 310
        // notifications. Waiting for the full number makes sure that the reports of the openings,
        // the ones this test is about, are among those examined.
        ASSERT_TRUE(WaitFor([&] { return capture->Count(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY) >= kNotices + opens; },
                            kBound));
        for (const Notify &n : capture->All()) {
            if (n.id != PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY) {
                continue;
            }
            MirrorControlStatus st;
            ASSERT_EQ(sizeof(st), n.body.size());
            std::memcpy(&st, n.body.data(), sizeof(st));
            EXPECT_TRUE(whole(st)) << "camera " << st.camera << " volume " << st.volume << " home "
                                   << st.homePageState;
        }
    });
}

}  // namespace
