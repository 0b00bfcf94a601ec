// Control messages of the endpoint: the dispatch of received payloads (whole
// buffers handed to the dispatch entry as the channel's receive path hands
// them), the connection messages, the application's disconnect and version
// query, the reconnect decision, and the connection's end against the
// endpoint stand-in on a loopback address of its own.
//
// Every test starts the client (log server, PontivarInitialize) in a forked
// child, because the client's global state exists once per process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc_channel.h"
#include "pc_cfg.h"
#include "pc_connect.h"
#include "pc_keepalive.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_dispatch.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "os_log.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using pc_test::Ctrl;
using pc_test::Data;
using pc_test::Deal;
using pc_test::kMarkerStatus;
using pc_test::Notify;
using pc_test::NotifyCapture;
using pc_test::Occurrences;
using pc_test::Record;
using pc_test::StartClient;
using pc_test::Text;

// Upper bound for the waits below. Two cases pass their own: 10 s for the last trace line of the
// heartbeat case, and 60 s where four reconnect attempts must run out first.
constexpr auto kBound = std::chrono::seconds(15);

// The messages are laid back to back with nothing between them, so the dispatch has to find where
// the next one starts from the message before it.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Call this before counting notifications or claiming that none came. Waiting for one notification
// ends at the first match and says nothing about a second one still on its way.
bool Drain(NotifyCapture *capture)
{
    return pc_test::Drain(capture, kBound);
}

// Share-status reports other than the marker, in arrival order.
std::vector<Notify> ShareStatusReports(NotifyCapture *capture)
{
    std::vector<Notify> out;
    for (const Notify &n : capture->All()) {
        // The marker comes under the same notification id as the real reports, so param1 is the
        // only thing that tells them apart here.
        if (n.id == PONTIVAR_ON_SHARE_STATUS_CHANGED && n.param1 != kMarkerStatus) {
            out.push_back(n);
        }
    }
    return out;
}

// ---- Dispatch of whole buffers ----

// What the three observable handlers leave behind: 22000 clears the
// reconnect count, 21003 marks the heartbeat answered, a valid 36103 makes
// the reconnection go by projection code.
struct Observed {
    bool countCleared;
    bool heartAnswered;
    bool byCode;
};

// Sets each word to a value its handler would change: the count goes 3 to 0, the answered mark 0
// to 1, the misses 2 to 0, and the type from socket to code. A true from Observe therefore comes
// from the buffer dealt since this call, not from an earlier case.
void ResetObserved()
{
    tagProjectionCConnectCGlbMngrT *r = Record();
    PcWordSet(r->reconnectCount, 3);
    PcWordSet(r->heartAnswered, 0);
    PcWordSet(r->heartMissCount, 2);
    PcWordSet(r->reconnectType, PC_RECONNECT_BY_SOCKET);
    // With this flag at 1 a submit-data message takes the encoder re-creation path, so a value
    // left by an earlier step must not carry over.
    r->submitDoneFlag = 0;
}

Observed Observe()
{
    const tagProjectionCConnectCGlbMngrT *r = Record();
    // The values follow the order of Observed's members. A heartbeat counts as answered only when
    // the mark is set and the misses are back at 0; one without the other reads as false.
    return {PcWordGet(r->reconnectCount) == 0, PcWordGet(r->heartAnswered) == 1 && PcWordGet(r->heartMissCount) == 0,
            PcWordGet(r->reconnectType) == PC_RECONNECT_BY_CODE};
}

// Cuts bytes off the end and leaves the length in the head as it was, so the message claims more
// than the buffer holds. drop must not exceed the size, as the subtraction is unsigned.
Bytes Truncated(Bytes b, size_t drop)
{
    b.resize(b.size() - drop);
    return b;
}

// Overwrites the body length in bytes 8 to 11, high byte first, and leaves the body itself alone.
// 0xFFFFFFF8 is written as FF FF FF F8. The buffer must hold at least 12 bytes.
Bytes WithBodyLength(Bytes b, uint32_t n)
{
    b[8] = static_cast<uint8_t>(n >> 24);
    b[9] = static_cast<uint8_t>(n >> 16);
    b[10] = static_cast<uint8_t>(n >> 8);
    b[11] = static_cast<uint8_t>(n);
    return b;
}

TEST(ControlDispatch, EachMessageOfABufferReachesItsHandlerAndBadOnesCostOnlyThemselves)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        const Bytes code = Text("12345678");
        // Starts from a valid heartbeat and changes only the four mark bytes, so nothing but the
        // mark can be the reason for refusing it.
        Bytes badMark = Ctrl(PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT);
        badMark[1] = 'c';  // "dcdd"
        badMark[0] = 'd';
        badMark[2] = 'd';
        badMark[3] = 'd';
        // The three expected flags are, in order, reconnect count cleared, heartbeat answered, and
        // reconnection by code.
        struct Case {
            const char *name;
            Bytes buffer;
            Observed expected;
        };
        // An unknown id costs one message: after the 40-byte body of id 9999 the projection code
        // is still found, which needs the dispatch to step over exactly that body. A mixed kind
        // mark costs the rest of the buffer too, so the valid 22000 behind it stays unhandled.
        // Length 0xFFFFFFF8 plus 12 wraps to 4 in 32 bits, so a check on a 32-bit sum would take
        // the body as fitting.
        const Case cases[] = {
            {"cccc, two messages", Join({Ctrl(PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT), Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT)}),
             {true, true, false}},
            {"unknown id first, the next one handled", Join({Ctrl(12345, 1, 2), Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT)}),
             {true, false, false}},
            {"unknown id in the middle", Join({Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT), Ctrl(65535), Ctrl(PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT)}),
             {true, true, false}},
            {"named id without handler", Join({Ctrl(PROJECTION_C_TCP_SRV_2_CLT_FLOW_CTRL_IND), Ctrl(PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT)}),
             {false, true, false}},
            {"dddd unknown id with a body", Join({Data(9999, Bytes(40, 0xEE)), Data(PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, code)}),
             {false, false, true}},
            {"dddd no-handler id with a body", Join({Data(PROJECTION_C_TCP_SRV_2_CLT_SEND_DEBUG_CMD_IND, Text("dbg")), Data(PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, code)}),
             {false, false, true}},
            {"kind mark dcdd", Join({badMark, Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT)}), {false, false, false}},
            {"second cccc message cut short", Join({Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT), Truncated(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT), 6)}),
             {true, false, false}},
            {"body one byte past the end", Truncated(Data(PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, code), 1), {false, false, false}},
            {"body length near 2^32", WithBodyLength(Data(PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, code), 0xFFFFFFF8u),
             {false, false, false}},
            {"head only", Bytes{'c', 'c', 'c', 'c', 0x55}, {false, false, false}},
            {"empty", Bytes{}, {false, false, false}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ResetObserved();
            // Observe reads the record directly after this call with no wait in between, so the
            // case relies on the handlers having run before Deal returns.
            Deal(c.buffer);
            Observed got = Observe();
            EXPECT_EQ(got.countCleared, c.expected.countCleared);
            EXPECT_EQ(got.heartAnswered, c.expected.heartAnswered);
            EXPECT_EQ(got.byCode, c.expected.byCode);
        }
    });
}

TEST(ControlDispatch, TextBodiesMustBeNonEmptyBoundedAndTerminated)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // The limit counts the terminating NUL: 8191 characters and the NUL make the 8192 bytes
        // that are still accepted.
        Bytes longest(PC_TCP_TEXT_BODY_MAX, '7');
        longest.back() = 0;
        // Terminated like the longest one, so its length of 8193 is the one thing left to refuse
        // it for.
        Bytes tooLong(PC_TCP_TEXT_BODY_MAX + 1, '7');
        tooLong.back() = 0;
        struct Case {
            const char *name;
            Bytes body;
            bool accepted;
        };
        const Case cases[] = {
            {"text with its NUL", Text("ABCDEF"), true},
            {"8192 bytes, NUL last", longest, true},
            {"no NUL", Bytes{'A', 'B', 'C'}, false},
            {"empty", Bytes{}, false},
            {"8193 bytes, NUL last", tooLong, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ResetObserved();
            Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, c.body));
            // A projection code that gets through switches the reconnect type, which makes byCode
            // the sign that the body was accepted. The reset before each case sets the type back
            // to socket, so one accepted body cannot vouch for the next.
            EXPECT_EQ(Observe().byCode, c.accepted);
        }
    });
}

TEST(ControlDispatch, MalformedJsonIsSkippedAndTheBufferGoesOn)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        ResetObserved();
        // Four bodies that must do no harm: an object cut off in the middle, an array in place of
        // an object, a string under EncryptCTR, and "{}" without its NUL. The valid projection
        // code comes last, so byCode turns true only if the dispatch got past all four.
        Deal(Join({Data(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, Text("{\"commonCaps\": ")),
                   Data(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, Text("[1, 2, 3]")),
                   Data(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, Text("{\"commonCaps\": {\"EncryptCTR\": \"x\"}}")),
                   Data(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, Bytes{'{', '}'}),
                   Data(PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, Text("12345678"))}));
        EXPECT_TRUE(Observe().byCode);
    });
}

TEST(ControlDispatch, SubmitDataAfterSubmitDoneIsHandledAsEncoderRecreation)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        Record()->submitDoneFlag = 0;
        // The flag is 0 here, so this message goes to the ordinary submit-data handler. The same
        // bytes are dealt again further down with the flag at 1, which leaves the flag as the only
        // difference.
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, Bytes{}));
        // The submit-data handler: nothing was submitted, so it stops at once.
        const char kSubmitData[] = "not send 20004 no need deal 21004";
        const char kRecreate[] = "need re-create enc";
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, kSubmitData), 1u);
        EXPECT_EQ(Occurrences(log, kRecreate), 0u);
        Record()->submitDoneFlag = 1;
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA, Bytes{}));
        // The log text is cumulative. The first line still counting 1 shows that the second
        // message did not take the ordinary path, and the second line going from 0 to 1 shows
        // which path it took.
        log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, kSubmitData), 1u);
        EXPECT_EQ(Occurrences(log, kRecreate), 1u);
    });
}

TEST(ControlDispatch, TraceLinesSkipQuietIdsAndNeverShowBodies)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // A version record of 324 bytes with its text at offset 4. The copy takes the NUL along,
        // and the non-zero first byte makes this a different record from the all-zero lead used in
        // the version test below.
        Bytes binary(324, 0);
        const char version[] = "BINVER-9.9";
        std::memcpy(binary.data() + 4, version, sizeof(version));
        binary[0] = 0xFF;
        Deal(Data(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP, Text("{\"hasCamera\": 1}")));
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT, Text("{\"QUIETLESS\": 1}")));
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_LATEST_PROJECTION_CODE, Text("SECRETCODE77")));
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, binary));
        Deal(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, 1, 2));
        std::string log = pc_test::ClientLogText();
        // The dispatch's own trace line; the 40004 handler writes a shorter one of its own.
        EXPECT_EQ(Occurrences(log, "[SIG IN] rcv[40004]. "), 0u);
        EXPECT_EQ(Occurrences(log, "[SIG IN] rcv[21014]. "), 0u);
        EXPECT_EQ(Occurrences(log, "[SIG IN] rcv[31005]"), 1u);
        EXPECT_EQ(Occurrences(log, "[SIG OUT] rcv[36103]"), 1u);
        EXPECT_EQ(Occurrences(log, "[SIG OUT] rcv[31000]"), 1u);
        // These three texts were sent only inside message bodies, so finding one of them in the
        // log would mean that a body had been written out.
        EXPECT_EQ(Occurrences(log, "SECRETCODE77"), 0u);
        EXPECT_EQ(Occurrences(log, "QUIETLESS"), 0u);
        EXPECT_EQ(Occurrences(log, "BINVER"), 0u);
    });
}

// The endpoint's heartbeat comes every 10 s for the life of a connection:
// its trace lines are written once a minute, with the count of the others.
TEST(ControlDispatch, HeartbeatsAreTracedOnceAMinute)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // Static, so that the clock function can read it without capturing anything. The test
        // moves this time by hand and needs no real minutes.
        static std::atomic<u64> ms{1000};
        OsLogRepeatSetClock([] { return ms.load(); });
        // The heartbeats fall at 1000, 11000 and so on up to 111000 ms. The first is written, the
        // five from 11000 to 51000 are held back, and the seventh at 61000, a full minute later,
        // is written with "5 more". The five after it stay held back, which makes two lines per
        // direction.
        for (int i = 0; i < 12; i++) {  // two minutes of them
            Deal(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT));
            ms += 10000;
        }
        // A message with another id, which must be traced although heartbeats are being held back.
        // It is dealt last, so its outbound line also serves as the end mark the test waits for
        // before it reads the log.
        Deal(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT));
        // Takes the test's clock out again before the wait below, which runs on real time.
        OsLogRepeatSetClock(nullptr);
        ASSERT_TRUE(nuvi::testing::WaitFor(
            [] { return Occurrences(pc_test::ClientLogText(), "[SIG OUT] rcv[22000]") > 0; }, std::chrono::seconds(10)));
        const std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "[SIG IN] rcv[21003]"), 2u) << log;
        EXPECT_EQ(Occurrences(log, "[SIG OUT] rcv[21003]"), 2u) << log;
        // The held-back count belongs to the second line alone; the first has nothing before it to
        // count.
        EXPECT_EQ(Occurrences(log, "[SIG IN] rcv[21003]. p1:0, p2:0 (5 more like it held back)"), 1u) << log;
        EXPECT_EQ(Occurrences(log, "[SIG IN] rcv[22000]"), 1u) << log;
    });
}

// The ids the table leaves to the mirror reach the handlers the mirror
// registered when the library loaded; none is skipped for want of one.
TEST(ControlDispatch, IdsOfTheMirrorReachTheHandlersItRegistered)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        const uint16_t mirrorIds[] = {
            PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE,     PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS,
            PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE,       PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT,
            PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE, PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE,
            PROJECTION_C_TCP_SRV_2_CLT_ANNOTATION_STATES,
        };
        for (uint16_t id : mirrorIds) {
            Deal(Data(id, Text("{}")));
        }
        // An id that nobody handles, as a control. The zero counts below mean something only if
        // the dispatch's skip line for this one is found in the same log.
        Deal(Data(9999, Text("{}")));
        const std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "unknown ctrl msg 9999 skipped"), 1u) << "the log holds the dispatch's lines";
        EXPECT_EQ(Occurrences(log, "has no registered handler"), 0u);
        for (uint16_t id : mirrorIds) {
            // The space after the number keeps an id from matching the beginning of a longer one.
            EXPECT_EQ(Occurrences(log, "unknown ctrl msg " + std::to_string(id) + " "), 0u) << id;
        }
    });
}

// The mirror's steps of the capability answer, of the device capabilities,
// of a trust result and of the disconnect run from the session through what
// the mirror registered with it when the library loaded.
TEST(ControlDispatch, TheMirrorsStepsRunThroughWhatItRegistered)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // The capability answer has an empty commonCaps and one video entry without a profile; the
        // log line checked below shows that profile as 0, next to level 301 and 1280*720.
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_MEDIA_CAPS_RESULT,
                  Text(R"({"commonCaps": {}, "mirrorProjection": {"videoEncodeCaps": [{"codecType": 1, "level": 301,
                       "maxResolution": {"width": 1280, "height": 720}, "bandWidth": 2048}]}})")));
        EXPECT_TRUE(capture->WaitNotify(PONTIVAR_ON_MIRROR_CAPS_31005, kBound));
        Deal(Data(PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP,
                  Text(R"({"deviceCap": {"hasCamera": 1}, "controlCap": {"mirrorProjection": {"isSupport": 1}}})")));
        // Read without a wait, as the device capabilities are taken into the record while Deal
        // runs.
        EXPECT_EQ(Record()->remoteDevCap.isSupportMirrorControl, 1u);
        // A verifyResult of 3 stands for a refused trust here; the mirror's step turns it into the
        // start error with result 101 and status 411 that is looked for in the log.
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT, Text(R"({"cmdID": 2, "verifyResult": 3})")));
        ASSERT_EQ(PontivarDisconnect(), 0u);
        // The disconnect does its work after the call has returned. Waiting for the mirror's own
        // notification makes sure its step has run before the log is read.
        EXPECT_TRUE(capture->WaitNotify(PONTIVAR_ON_MIRROR_CHANNEL_CLOSE, kBound));
        const std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "Video cap: [1] profile: 0, level: 301, w*h: 1280*720"), 1u);
        EXPECT_EQ(Occurrences(log, "[Mirror] Start error result [101], status [411]"), 1u);
        // Checked last, after all four steps, so that a missing registration in any of them would
        // show.
        EXPECT_EQ(Occurrences(log, "no mirror hook registered"), 0u);
    });
}

TEST(ControlDispatch, IdNamesOfBothDirections)
{
    // Only name lookups, so no client and no child process are needed. The two directions have
    // separate names: 21000 is known when received and unknown when sent. Having a handler does
    // not imply having a name, as 36103 is handled and still reads "Unknown msg".
    struct Case {
        u32 id;
        bool received;
        const char *name;
    };
    const Case cases[] = {
        {21000, true, "PROJECTION_C_TCP_SRV_2_CLT_CONNECT"},
        {40004, true, "PROJECTION_C_TCP_CLT_2_SRV_REMOTE_DEV_CAP"},
        {21011, true, "PROJECTION_C_TCP_SRV_2_CLT_FLOW_CTRL_IND"},
        {36103, true, "Unknown msg"},
        {20001, false, "PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION"},
        {50003, false, "PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ"},
        {30009, false, "Unknown msg"},
        {21000, false, "Unknown msg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const char *got = c.received ? ProjectionClientGetTcpRecvMsgStr(c.id) : ProjectionClientGetTcpSendMsgStr(c.id);
        EXPECT_STREQ(got, c.name);
    }
}

// ---- Connection messages ----

TEST(ConnectionMessages, ConnectResultWritesTheReasonOnlyWhenRefused)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // The first value tells whether the endpoint accepted, the second is the reason. With 1
        // and 77 the 77 must not be reported; with 0 and 4 the log gives the reason as busy.
        Deal(Join({Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CONNECT, 1, 77), Ctrl(PROJECTION_C_TCP_SRV_2_CLT_CONNECT, 0, 4)}));
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "Connect target failed, reason: 4[4: busy]"), 1u);
        EXPECT_EQ(Occurrences(log, "reason: 77"), 0u);
    });
}

TEST(ConnectionMessages, VersionRecordReportsItsTextOnlyWhenWhole)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // Zero-filled, so the five characters copied to offset 4 are followed by a NUL without
        // copying one.
        Bytes record(324, 0);
        std::memcpy(record.data() + 4, "3.2.1", 5);
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, Bytes(10, 'x')));  // shorter than the text
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, Bytes{}));
        Deal(Data(PROJECTION_C_TCP_SRV_2_CLT_RSP_VERSION_INFO, record));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_LATEST_VERSION_RESULT, kBound));
        // The wait above ends at the first report. The two short records were dealt before the
        // whole one, and draining lets any report of theirs arrive before the count is taken.
        ASSERT_TRUE(Drain(capture));
        EXPECT_EQ(capture->Count(PONTIVAR_ON_LATEST_VERSION_RESULT), 1u);
        Notify n = capture->Get(PONTIVAR_ON_LATEST_VERSION_RESULT);
        EXPECT_EQ(n.param1, 0u);
        // Has to stop the test on failure, as the next line reads five bytes from the body.
        ASSERT_GE(n.body.size(), 5u);
        EXPECT_EQ(std::string(n.body.begin(), n.body.begin() + 5), "3.2.1");
    });
}

TEST(ConnectionMessages, ConnectRequestOfTheWrongSizeIsRefusedWithoutAnAttempt)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // One byte short of the record, 1159 instead of 1160, which is the smallest error the size
        // check has to catch.
        Bytes shortRecord(sizeof(PontivarConnectDevInfo) - 1, 0);
        // The call returns 0 for a refused request as well, so the return value proves nothing.
        // The refusal shows in the HTTPS status staying free and in the log line.
        EXPECT_EQ(ProjectionClientConnectServ(PC_API_CONNECT, shortRecord.data(), static_cast<u32>(shortRecord.size())), 0u);
        EXPECT_EQ(ProjectionClientConnectServ(PC_API_CONNECT, nullptr, sizeof(PontivarConnectDevInfo)), 0u);
        EXPECT_EQ(GetHttpsStatus(), static_cast<u32>(PC_HTTPS_FREE));
        // Exactly one line: the null record has the right size and must not be reported as a
        // length error.
        EXPECT_EQ(Occurrences(pc_test::ClientLogText(), "need len 1160, cur len 1159"), 1u);
    });
}

// ---- The application's disconnect and version query without a channel ----

TEST(Disconnect, WithoutASessionStillReportsTheDisconnect)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // Set by hand so that the reset is visible as a change from 1 to 0.
        Record()->remoteDevCap.hasCam = 1;
        ASSERT_EQ(PontivarDisconnect(), 0u);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_DISCONNECT_RESULT, kBound));
        Notify n = capture->Get(PONTIVAR_ON_DISCONNECT_RESULT);
        EXPECT_EQ(n.param1, 0u);
        EXPECT_EQ(n.param2, 0u);
        // The device record is reset after the notification went out; the
        // answer to the next request on "process" comes after that reset.
        ASSERT_EQ(PontivarGetSdkLastestVersion(), 0u);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_LATEST_VERSION_RESULT, kBound));
        EXPECT_EQ(Record()->remoteDevCap.hasCam, 0u);
    });
}

TEST(Disconnect, AQuitThatCannotBeSentStillEndsTheSession)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // A session on paper, with no channel to carry the quit.
        SetHttpsStatus(PC_HTTPS_CONNECT);
        SetZirStatus(PC_STATUS_CONNECT);
        Record()->mediaSessionId = 9;
        // The end of a session puts this word back to 1, not to 0, so it starts at 0 here to make
        // the change show.
        PcWordSet(Record()->mirrorAuthorised, 0);
        ASSERT_EQ(PontivarDisconnect(), 0u);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_DISCONNECT_RESULT, kBound));
        Notify n = capture->Get(PONTIVAR_ON_DISCONNECT_RESULT);
        EXPECT_EQ(n.param1, 0u);
        EXPECT_EQ(n.param2, 0u);
        // Read right after the notification without waiting: the statuses, the media session id
        // and the authorisation must already be reset when the application hears of the
        // disconnect. The device record in the case before is different, as it is reset
        // afterwards.
        EXPECT_EQ(GetHttpsStatus(), static_cast<u32>(PC_HTTPS_FREE));
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_FREE));
        EXPECT_EQ(Record()->mediaSessionId, 0u);
        EXPECT_EQ(PcWordGet(Record()->mirrorAuthorised), 1u);
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(Occurrences(log, "quit connect error"), 1u);
        EXPECT_EQ(Occurrences(log, "close connect end"), 1u);
    });
}

TEST(VersionQuery, AQueryThatCannotBeSentReportsTheErrorWithoutText)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // The call only hands the request over and returns 0 even with no connection. The failure
        // arrives later, as a non-zero param1 in the notification.
        ASSERT_EQ(PontivarGetSdkLastestVersion(), 0u);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_LATEST_VERSION_RESULT, kBound));
        Notify n = capture->Get(PONTIVAR_ON_LATEST_VERSION_RESULT);
        EXPECT_NE(n.param1, 0u);
        EXPECT_TRUE(n.body.empty());
    });
}

// ---- Reconnect decision ----

TEST(ReconnectDecision, GivesUpOnlyWhenTheAttemptsAreUsedUp)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // One row is a complete state of the session before a reconnect request. A limit of 0
        // means the default, which the rows put at 4 attempts for the socket branch and 10 by
        // projection code.
        struct Case {
            const char *name;
            u32 status;
            u32 kind;
            u32 count;
            u32 limit;
            u32 waiting;
            // RTP priority lifts the attempt limit only while sharing and with RTCP alive: count 9
            // against limit 4 goes on. Once RTCP is lost the session is given up even at count 0,
            // and outside sharing the ordinary limit applies again.
            u32 rtpPriority;
            u32 rtcpLost;
            bool givesUp;
            u32 countAfter;  // when it does not give up
        };
        // Every case that goes on waits for an answer, so no attempt is made.
        const Case cases[] = {
            {"free session", PC_STATUS_FREE, PC_RECONNECT_BY_SOCKET, 0, 0, 0, 0, 0, false, 0},
            {"default limit reached", PC_STATUS_CONNECT, PC_RECONNECT_BY_SOCKET, 4, 0, 0, 0, 0, true, 0},
            {"set limit reached", PC_STATUS_CONNECT, PC_RECONNECT_BY_SOCKET, 6, 6, 1, 0, 0, true, 0},
            {"attempt still waiting", PC_STATUS_CONNECT, PC_RECONNECT_BY_SOCKET, 1, 0, 1, 0, 0, false, 1},
            {"RTP priority while sharing, past the limit", PC_STATUS_SEND, PC_RECONNECT_BY_SOCKET, 9, 4, 1, 1, 0, false, 9},
            {"RTP priority while sharing, RTCP lost", PC_STATUS_SEND, PC_RECONNECT_BY_SOCKET, 0, 4, 1, 1, 1, true, 0},
            {"RTP priority, not sharing", PC_STATUS_CONNECT, PC_RECONNECT_BY_SOCKET, 4, 4, 1, 1, 0, true, 0},
            {"by projection code, ten attempts made", PC_STATUS_CONNECT, PC_RECONNECT_BY_CODE, 10, 0, 0, 0, 0, true, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Removes the reports of the previous row, as the checks below expect exactly one
            // report or none.
            capture->Clear();
            tagProjectionCConnectCGlbMngrT *r = Record();
            SetHttpsStatus(c.status == PC_STATUS_FREE ? PC_HTTPS_FREE : PC_HTTPS_CONNECT);
            SetZirStatus(c.status);
            PcWordSet(r->reconnectType, c.kind);
            PcWordSet(r->reconnectCount, c.count);
            PcWordSet(r->reconnectLimit, c.limit);
            PcWordSet(r->waitReconnectAnswer, c.waiting);
            PcWordSet(r->supportRTPPriority, c.rtpPriority);
            PcWordSet(r->rtcpLost, c.rtcpLost);
            // Returns 0 whichever way the decision goes, so the outcome has to be read from the
            // share-status reports and the session state.
            EXPECT_EQ(ProjectionClientReConnect(PC_API_RECONNECT, nullptr, 0), 0u);
            ASSERT_TRUE(Drain(capture));
            std::vector<Notify> reports = ShareStatusReports(capture);
            if (c.givesUp) {
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(reports[0].param1, 3u);
                EXPECT_EQ(reports[0].param2, 2u);
                EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_FREE));
                EXPECT_EQ(GetHttpsStatus(), static_cast<u32>(PC_HTTPS_FREE));
            } else {
                EXPECT_TRUE(reports.empty());
                // A request that finds an attempt still waiting must not count as a new one, so
                // the count stays as the row set it: 1 stays 1 and 9 stays 9.
                EXPECT_EQ(PcWordGet(r->reconnectCount), c.countAfter);
            }
            PcWordSet(r->rtcpLost, 0);
            PcWordSet(r->supportRTPPriority, 0);
            PcWordSet(r->waitReconnectAnswer, 0);
        }
    });
}

TEST(ReconnectDecision, ReconnectingWhileAttemptsAreCounted)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // IsReconnecting follows from the attempt count alone: 0 means no, 2 means yes. Message
        // 22000 clears the count and so ends the reconnecting state as well.
        PcWordSet(Record()->reconnectCount, 0);
        EXPECT_EQ(IsReconnecting(), 0u);
        PcWordSet(Record()->reconnectCount, 2);
        EXPECT_EQ(IsReconnecting(), 1u);
        Deal(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_SUCCESS_CONNECT));
        EXPECT_EQ(IsReconnecting(), 0u);
    });
}

// ---- Against the endpoint stand-in ----

// The client connected to a stand-in of its own, CONNECT seen on the
// control channel; the capture emptied then when clear.
class Session : public pc_test::EndpointSession {
public:
    explicit Session(u32 n, bool clear = true) : EndpointSession(Options(n, clear)) {}

private:
    // Static because it runs to build the argument of the base class, before the Session object
    // itself exists.
    static pc_test::SessionOptions Options(u32 n, bool clear)
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(n);
        o.bound = kBound;
        o.waitConnectFrame = true;
        o.clearAfterConnect = clear;
        return o;
    }
};

// Runs body in a forked child against session n, connected and its capture
// emptied.
void ExpectConnectedPasses(u32 n, const std::function<void(Session &, NotifyCapture *)> &body)
{
    // The session is created inside the child, so the client's global state and the connection
    // belong to this one test. When connecting fails, the assertion leaves the lambda and body
    // does not run.
    ExpectChildPasses([&] {
        Session s(n);
        ASSERT_TRUE(s.Connect());
        body(s, s.capture());
    });
}

// Waits instead of reading once, as the teardown may still be going on when a notification
// arrives. Both statuses must be free at the same look.
bool SessionFree()
{
    return WaitFor([] { return GetZirStatus() == PC_STATUS_FREE && GetHttpsStatus() == PC_HTTPS_FREE; }, kBound);
}

TEST(EndpointSession, DisconnectSendsQuitClosesTheChannelAndReports)
{
    ExpectConnectedPasses(1, [](Session &s, NotifyCapture *capture) {
        ASSERT_EQ(PontivarDisconnect(), 0u);
        endpoint::ControlFrame quit;
        // The endpoint must get the quit as a frame of its own before the channel goes down; a
        // bare close would not tell it that the application left on purpose.
        ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgQuit, kBound, &quit));
        EXPECT_EQ(quit.subId, PC_TCP_SUB_ID_QUIT);
        EXPECT_TRUE(quit.body.empty());
        EXPECT_TRUE(s.ep().WaitControlClosed(kBound));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_DISCONNECT_RESULT, kBound));
        Notify n = capture->Get(PONTIVAR_ON_DISCONNECT_RESULT);
        EXPECT_EQ(n.param1, 0u);
        EXPECT_EQ(n.param2, 0u);
        EXPECT_TRUE(SessionFree());
    });
}

TEST(EndpointSession, EndpointQuitStopsTheShareAndTearsDown)
{
    ExpectConnectedPasses(2, [](Session &s, NotifyCapture *capture) {
        ASSERT_TRUE(s.ep().SendPayload(Ctrl(PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND)));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_SHARE_STATUS_CHANGED, kBound));
        Notify n = capture->Get(PONTIVAR_ON_SHARE_STATUS_CHANGED);
        EXPECT_EQ(n.param1, 3u);
        // The reason is 3 when the endpoint quits, against 2 when the reconnect attempts are used
        // up; param1 is 3 in both cases.
        EXPECT_EQ(n.param2, 3u);
        EXPECT_TRUE(s.ep().WaitControlClosed(kBound));
        EXPECT_TRUE(SessionFree());
        EXPECT_EQ(PcWordGet(Record()->continueFlag), 0u);
    });
}

TEST(EndpointSession, VersionQueryIsAnsweredWithTheEndpointsText)
{
    ExpectConnectedPasses(3, [](Session &s, NotifyCapture *capture) {
        ASSERT_EQ(PontivarGetSdkLastestVersion(), 0u);
        endpoint::ControlFrame query;
        ASSERT_TRUE(s.ep().WaitFrame(endpoint::kMsgVersionReq, kBound, &query));
        EXPECT_EQ(query.subId, PC_TCP_SUB_ID_VERSION_REQ);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_LATEST_VERSION_RESULT, kBound));
        Notify n = capture->Get(PONTIVAR_ON_LATEST_VERSION_RESULT);
        EXPECT_EQ(n.param1, 0u);
        EXPECT_EQ(pc_test::BodyText(n.body), s.ep().scenario().latestVersion);
    });
}

TEST(EndpointSession, WithoutAnAnswerTheSocketBranchTriesFourTimesThenGivesUp)
{
    ExpectChildPasses([] {
        Session s(4, false);
        ASSERT_TRUE(s.Connect());
        NotifyCapture *capture = s.capture();
        // The endpoint stops taking control connections: every reopening
        // fails and the reconnect timer brings the next request.
        s.ep().UpdateScenario([](endpoint::Scenario &sc) { sc.acceptControl = false; });
        capture->Clear();
        PcWordSet(Record()->reconnectType, PC_RECONNECT_BY_SOCKET);
        PcWordSet(Record()->reconnectLimit, 0);
        PcWordSet(Record()->reconnectCount, 0);
        ProjectionClientNotifyReConnection();
        // Longer than kBound, as the report comes only after four failed attempts with the
        // reconnect timer between them.
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_SHARE_STATUS_CHANGED, std::chrono::seconds(60)));
        Notify n = capture->Get(PONTIVAR_ON_SHARE_STATUS_CHANGED);
        EXPECT_EQ(n.param1, 3u);
        EXPECT_EQ(n.param2, 2u);
        EXPECT_TRUE(SessionFree());
        std::string log = pc_test::ClientLogText();
        // The fourth attempt is logged once and a fifth not at all, so the limit of 4 counts
        // attempts made and the request after the fourth gives up.
        EXPECT_EQ(Occurrences(log, "try tcp reconnect:4"), 1u);
        EXPECT_EQ(Occurrences(log, "try tcp reconnect:5"), 0u);
    });
}

}  // namespace
