// Mirror control: the commands sent to the endpoint (45000), the endpoint's
// board status (42001) and single notices (42000) with the status record and
// the application events they give, the image-control capability section,
// the mirror key update (43000) and its answer (44000), and the conference
// status sync.
//
// Tests of the session start the client in a forked child (its global state
// exists once per process) against the endpoint stand-in on a loopback
// address of the child's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <json/json.h>

#include "pc_dispatch.h"
#include "pc_mirror.h"
#include "pc_msg.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "pontivar_types.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nuvi::testing::ExpectChildPasses;
using pc_test::Notify;
using pc_test::NotifyCapture;

constexpr auto kBound = std::chrono::seconds(20);

// Failures are recorded with EXPECT because gtest's fatal ASSERT macros need a function returning
// void. After a parse error the caller still gets a value back, so the comparison that follows
// usually fails as well; the first message, with the text in it, is the one to read.
Json::Value Parse(const std::string &text)
{
    Json::Value root;
    std::string errors;
    EXPECT_TRUE(pc_test::ParseJson(text, &root, &errors)) << errors << " in " << text;
    return root;
}

// An empty indentation makes JsonCpp write the whole document on one line, so the injected texts
// hold no line breaks.
std::string Compact(const Json::Value &root)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, root);
}

// Built from the iterator range, not from a C string, so a zero byte inside or at the end of the
// body stays in the result and the callers' searches for '\0' can find it.
std::string BodyString(const Bytes &body)
{
    return std::string(body.begin(), body.end());
}

// got against want: the same member names, equal texts, and numbers of the
// same kind (integer or floating point) with the same value. An unsigned
// number written as signed (or the other way) shows as another value.
void ExpectJson(const Json::Value &got, const Json::Value &want, const std::string &path = "")
{
    // The path grows with the recursion, for example "/position/x", and the nested traces print it
    // beside a failure deep in the tree.
    SCOPED_TRACE(path);
    if (want.isObject()) {
        // A fatal failure here ends this call alone; the calls for the sibling members still run.
        ASSERT_TRUE(got.isObject());
        // JsonCpp returns member names in sorted order, so the order in which the sender wrote
        // them does not matter, while a surplus or missing name fails.
        EXPECT_EQ(got.getMemberNames(), want.getMemberNames());
        for (const std::string &name : want.getMemberNames()) {
            // A missing member has already failed the name comparison above; descending into it
            // would add a second, misleading failure about a null value.
            if (got.isMember(name)) {
                ExpectJson(got[name], want[name], path + "/" + name);
            }
        }
    } else if (want.type() == Json::realValue) {
        // The kind is checked before the value: a coordinate sent as 640 instead of 640.0 is read
        // as an integer and fails, although the two are numerically equal.
        ASSERT_EQ(got.type(), Json::realValue);
        EXPECT_DOUBLE_EQ(got.asDouble(), want.asDouble());
    } else if (want.type() == Json::intValue || want.type() == Json::uintValue) {
        // Both integer kinds pass because JsonCpp picks the kind by size when reading: 4294967295
        // fits its signed 64-bit type, while the expected value was built as unsigned. The 64-bit
        // comparison below still catches a wrong sign, as the same word written as signed reads
        // back as -1.
        ASSERT_TRUE(got.type() == Json::intValue || got.type() == Json::uintValue);
        EXPECT_EQ(got.asInt64(), want.asInt64());
    } else {
        // Texts, booleans, nulls and arrays end here. Arrays are compared whole with JsonCpp's own
        // equality, so the leniency between signed and unsigned does not reach numbers inside
        // them.
        EXPECT_EQ(got, want);
    }
}

// ---- The image-control section of the device capabilities ----

PontivarRemoteDevCapParse HeldCaps()
{
    // Prefills the four words with 7, a value the parser never derives in these cases, so a 7
    // found afterwards means the word was left alone. The 99 in maxBrightness is a neighbour that
    // must survive each parse.
    PontivarRemoteDevCapParse r;
    std::memset(&r, 0, sizeof(r));
    r.cap.isSupportMirrorControl = 7;
    r.cap.isSupportMultiDetection = 7;
    r.cap.mirrorControlStatus = 7;
    r.cap.mirrorSupportAnnotate = 7;
    r.cap.maxBrightness = 99;
    return r;
}

// The return value tells whether a "mirrorProjection" object was found: 0 if so, 1 otherwise, and
// then no word may change. Inside a found section the members differ: an absent or mistyped
// "isSupport" keeps the old word, while the other three fall to 0.
TEST(ImageControlCapability, MirrorProjectionSectionSetsTheFourWords)
{
    struct Case {
        const char *name;
        const char *controlCap;
        u32 ret;
        u32 support, multi, status, annotate;
    };
    // The expected words stand in the order support, multi, status, annotate. In the row "only 1
    // counts", annotate 2 and multi 3 both become 0, status 1 becomes 1, and the support word,
    // absent from the text, stays 7.
    const Case cases[] = {
        {"every member", R"({"mirrorProjection":{"status":2,"isSupport":1,"isSupportAnnotate":1,"supportMultiDetection":1}})",
         0, 1, 1, 1, 1},
        {"switched off, not supported", R"({"mirrorProjection":{"status":0,"isSupport":0}})", 0, 0, 0, 0, 0},
        {"empty section: support kept, the rest 0", R"({"mirrorProjection":{}})", 0, 7, 0, 0, 0},
        {"only 1 counts for annotation and multi-detection",
         R"({"mirrorProjection":{"isSupportAnnotate":2,"supportMultiDetection":3,"status":1}})", 0, 7, 0, 1, 0},
        {"mistyped members count as absent",
         R"({"mirrorProjection":{"status":"1","isSupport":-1,"isSupportAnnotate":true,"supportMultiDetection":1.0}})",
         0, 7, 0, 0, 0},
        {"no section", R"({"DOVI":{"isSupport":1}})", 1, 7, 7, 7, 7},
        {"null section", R"({"mirrorProjection":null})", 1, 7, 7, 7, 7},
        {"section not an object", R"({"mirrorProjection":1})", 1, 7, 7, 7, 7},
        {"controlCap not an object", R"([{"mirrorProjection":{"status":1}}])", 1, 7, 7, 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each row, since words kept from the previous row would otherwise hide
        // whether this one wrote them.
        PontivarRemoteDevCapParse r = HeldCaps();
        EXPECT_EQ(ParseDeviceInfoImageControl(Parse(c.controlCap), &r), c.ret);
        EXPECT_EQ(r.cap.isSupportMirrorControl, c.support);
        EXPECT_EQ(r.cap.isSupportMultiDetection, c.multi);
        EXPECT_EQ(r.cap.mirrorControlStatus, c.status);
        EXPECT_EQ(r.cap.mirrorSupportAnnotate, c.annotate);
        EXPECT_EQ(r.cap.maxBrightness, 99u);
    }
    // The section is valid here, so the 1 comes from the null record alone.
    EXPECT_EQ(ParseDeviceInfoImageControl(Parse(R"({"mirrorProjection":{}})"), nullptr), 1u);
}

// ---- Against the endpoint stand-in ----

class Session : public pc_test::EndpointSession {
public:
    // Options() has to be static: it runs before the base class is constructed, when no member of
    // this object may be used yet.
    Session() : EndpointSession(Options()) {}

    NotifyCapture &cap() { return *capture(); }

    // The client connected, with its mirror block.
    bool Up()
    {
        // The order matters: connect first, then set up the mirror state, then fetch the block.
        // Fetching it last gives status() the pointer it dereferences, so a test has to stop when
        // this returns false.
        if (!Connect()) {
            return false;
        }
        ProjectionClientInitMirrorBasic();
        block_ = PcMirrorBlock();
        return block_ != nullptr;
    }

    // Gives a reference into the client's live block, not a snapshot. A test that compares before
    // and after must copy it, and must first wait for an event or a fence so that the client has
    // finished with earlier messages.
    MirrorControlStatus &status() { return block_->mirrorCtrlStatus; }

private:
    static pc_test::SessionOptions Options()
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(0);
        o.password = "975310";
        o.bound = kBound;
        // Connected is reported before the control channel is up, and a
        // handshake that fails under load is made again: the cases inject on
        // that channel, so its CONNECT is awaited.
        o.waitConnectFrame = true;
        return o;
    }

    // Borrowed from the client and not freed here; null until Up() has succeeded.
    ProjectionClientMediaBasic *block_ = nullptr;
};

Json::Value Object(std::initializer_list<std::pair<const char *, Json::Value>> members)
{
    // Starting from objectValue makes an empty list give {} instead of null. A name given twice
    // keeps its last value.
    Json::Value v(Json::objectValue);
    for (const auto &m : members) {
        v[m.first] = m.second;
    }
    return v;
}

// ---- Commands (45000) ----

TEST(MirrorCommands, EachCommandSendsItsJsonWithTheMemberTypes)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());

        MirrorTouchEvent touch;
        std::memset(&touch, 0, sizeof(touch));
        // Above the largest signed 32-bit number, so a width written as signed would arrive as
        // -294967296. The action below is the opposite case: it is signed and must stay -3.
        touch.width = 4000000000u;
        touch.height = 1080;
        touch.action = -3;
        // 12.5 and -0.25 are exact in binary, so widening the float to a double cannot disturb the
        // comparison.
        touch.x = 12.5f;
        touch.y = -0.25f;
        touch.eventTime = 0x1FFFFFFFFull;  // the low 32 bits are sent
        // Cut to 32 bits this is 7, and the event time above becomes 4294967295. Sent in full,
        // this one would show as 8589934599.
        touch.downTime = 0x200000007ull;
        // The application's record: an integer position, sent as numbers.
        PontivarTouchEvent app;
        std::memset(&app, 0, sizeof(app));
        app.width = 1920;
        app.height = 1200;
        app.action = 2;
        // Integer in this record, yet the expected text has 640.0, because a position has to go
        // out as a floating-point number on both routes.
        app.x = 640;
        app.y = 360;
        app.eventTime = 1000;
        app.downTime = 990;
        const u32 screenMax = 0xFFFFFFFFu;

        struct Case {
            const char *name;
            // The call is deferred: building the table sends nothing. The lambdas capture touch,
            // app and screenMax by reference, so these must outlive the loop that runs them.
            std::function<u32()> call;
            Json::Value want;
        };
        // The expected "cmdID" is 0 for touch, 1 for home page, 2 for rollback, 3 for brightness,
        // 4 for switching the screen and 5 for annotation. Touch, screen and brightness appear
        // twice, once through the internal handler with a body and its size and once through the
        // public function, and both routes must give the same shape of text.
        const std::vector<Case> cases = {
            {"touch, 48-byte record", [&] { return MirrorControl(PC_API_MIRROR_CONTROL, &touch, sizeof(touch)); },
             Object({{"viewSize", Object({{"width", Json::Value(4000000000u)}, {"height", Json::Value(1080u)}})},
                     {"position", Object({{"x", Json::Value(12.5)}, {"y", Json::Value(-0.25)}})},
                     {"cmdID", Json::Value(0)},
                     {"action", Json::Value(-3)},
                     {"eventTime", Json::Value(4294967295u)},
                     {"downTime", Json::Value(7u)}})},
            {"touch through the API", [&] { return PontivarMirrorControl(&app); },
             Object({{"viewSize", Object({{"width", Json::Value(1920u)}, {"height", Json::Value(1200u)}})},
                     {"position", Object({{"x", Json::Value(640.0)}, {"y", Json::Value(360.0)}})},
                     {"cmdID", Json::Value(0)},
                     {"action", Json::Value(2)},
                     {"eventTime", Json::Value(1000u)},
                     {"downTime", Json::Value(990u)}})},
            {"switch screen, unsigned index",
             [&] { return MirrorSwitchScreen(PC_API_MIRROR_SWITCH_SCREEN, &screenMax, sizeof(screenMax)); },
             Object({{"cmdID", Json::Value(4)}, {"screenIndex", Json::Value(4294967295u)}})},
            {"switch screen through the API", [] { return PontivarMirrorSwitchScreen(2); },
             Object({{"cmdID", Json::Value(4)}, {"screenIndex", Json::Value(2u)}})},
            {"rollback", [] { return PontivarMirrorRollback(); }, Object({{"cmdID", Json::Value(2)}})},
            {"home page", [] { return PontivarMirrorBackHomePage(); }, Object({{"cmdID", Json::Value(1)}})},
            {"brightness, unsigned",
             [&] { return SetRemoteBrightness(PC_API_SET_REMOTE_BRIGHTNESS, &screenMax, sizeof(screenMax)); },
             Object({{"cmdID", Json::Value(3)}, {"brightness", Json::Value(4294967295u)}})},
            {"brightness through the API", [] { return PontivarSetRemoteBrightness(80); },
             Object({{"cmdID", Json::Value(3)}, {"brightness", Json::Value(80u)}})},
            {"annotation", [] { return PontivarMirrorAnnotation(); }, Object({{"cmdID", Json::Value(5)}})},
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            // Fatal on purpose: the frames are matched to the cases by position, so after a
            // command that sent nothing all later cases would be compared with the wrong frame.
            ASSERT_EQ(cases[i].call(), 0u);
            endpoint::ControlFrame f;
            // The index serves as the number of frames to pass over: case 3 waits for the fourth
            // command frame of this session.
            ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_CTRL_REQ, kBound, &f, i));
            EXPECT_EQ(f.subId, 0u);
            // The text goes without a terminating zero byte.
            const std::string text = BodyString(f.body);
            EXPECT_EQ(text.find('\0'), std::string::npos);
            ExpectJson(Parse(text), cases[i].want);
        }
    });
}

// The size must match exactly, 48 bytes for the touch record and 4 for an index or a brightness.
// The rows with 47 and 49 bytes show that neither a shorter nor a longer body is accepted.
TEST(MirrorCommands, MissingOrWrongSizedBodiesSendNothing)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        // Larger than the biggest size passed, 49, so the sizes claimed in the table stay within
        // real memory.
        const u8 buf[64] = {};
        struct Case {
            const char *name;
            std::function<u32()> call;
        };
        const Case cases[] = {
            {"touch without body", [] { return MirrorControl(PC_API_MIRROR_CONTROL, nullptr, 48); }},
            {"touch of 40 bytes", [&] { return MirrorControl(PC_API_MIRROR_CONTROL, buf, 40); }},
            {"touch of 47 bytes", [&] { return MirrorControl(PC_API_MIRROR_CONTROL, buf, 47); }},
            {"touch of 49 bytes", [&] { return MirrorControl(PC_API_MIRROR_CONTROL, buf, 49); }},
            {"screen without body", [] { return MirrorSwitchScreen(PC_API_MIRROR_SWITCH_SCREEN, nullptr, 4); }},
            {"screen of 2 bytes", [&] { return MirrorSwitchScreen(PC_API_MIRROR_SWITCH_SCREEN, buf, 2); }},
            {"screen of 8 bytes", [&] { return MirrorSwitchScreen(PC_API_MIRROR_SWITCH_SCREEN, buf, 8); }},
            {"brightness without body", [] { return SetRemoteBrightness(PC_API_SET_REMOTE_BRIGHTNESS, nullptr, 4); }},
            {"brightness of 2 bytes", [&] { return SetRemoteBrightness(PC_API_SET_REMOTE_BRIGHTNESS, buf, 2); }},
            {"brightness of 8 bytes", [&] { return SetRemoteBrightness(PC_API_SET_REMOTE_BRIGHTNESS, buf, 8); }},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(), 1u);
        }
        // A count of zero proves something only once whatever was sent earlier has had time to
        // arrive, hence the fence before counting.
        ASSERT_TRUE(s.SendFence());
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_CTRL_REQ), 0u);
        const std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("arucBody is null"), std::string::npos);
        EXPECT_NE(log.find("screenIndex is null"), std::string::npos);
        EXPECT_NE(log.find("brightnessValue is null or typeSize is incorrect"), std::string::npos);
    });
}

// Starts the client without an endpoint session. Commands that need the connection must return 1,
// whereas the conference status is a local event to the application and must come out regardless.
TEST(MirrorCommands, WithoutConnectionCommandsFailAndTheConferenceStateIsStillReported)
{
    ExpectChildPasses([] {
        NotifyCapture *cap = pc_test::StartClient();
        ASSERT_NE(cap, nullptr);
        const u32 brightness = 10;
        EXPECT_EQ(MirrorRollback(PC_API_MIRROR_ROLLBACK, nullptr, 0), 1u);
        EXPECT_EQ(SetRemoteBrightness(PC_API_SET_REMOTE_BRIGHTNESS, &brightness, sizeof(brightness)), 1u);

        tagProjectionCConnectCGlbMngrT *record = pc_test::Record();
        ASSERT_NE(record, nullptr);
        // The two syncs use mirrored pairs, first 1 and 0, then 0 and 1, so a body with the two
        // words exchanged would fail.
        PcWordSet(record->confState, 1u);
        PcWordSet(record->auxState, 0u);
        SyncConferenceStatus();
        PcWordSet(record->confState, 0u);
        PcWordSet(record->auxState, 1u);
        SyncConferenceStatus();
        // The last argument is a zero-based index: waiting for event 1 means waiting for the
        // second, after which both can be read.
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_CONFERENCE_STATE, kBound, 1));
        const u32 want[2][2] = {{1, 0}, {0, 1}};
        for (size_t i = 0; i < 2; ++i) {
            Notify n = cap->Get(PONTIVAR_ON_CONFERENCE_STATE, i);
            EXPECT_EQ(n.param1, 0u);
            // The second parameter is the body length in bytes, here two 32-bit words.
            EXPECT_EQ(n.param2, 8u);
            ASSERT_EQ(n.body.size(), 8u);
            u32 words[2];
            // The body is a plain byte vector, so the words are copied out instead of read through
            // a cast pointer; the fatal size check above keeps the copy within it.
            std::memcpy(words, n.body.data(), sizeof(words));
            EXPECT_EQ(words[0], want[i][0]);
            EXPECT_EQ(words[1], want[i][1]);
        }
    });
}

// ---- Board status (42001) ----

// Injects a 42001 text and returns the status record of the event it gives.
MirrorControlStatus BoardStatus(Session &s, const std::string &text)
{
    MirrorControlStatus st;
    std::memset(&st, 0, sizeof(st));
    // Counted before the injection, so the new event has exactly this index. Counted afterwards,
    // the event might already be included and the wait would be for one that never comes.
    size_t seen = s.cap().Count(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY);
    EXPECT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, text));
    EXPECT_TRUE(s.cap().WaitNotify(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, kBound, seen));
    Notify n = s.cap().Get(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY, seen);
    EXPECT_EQ(n.param1, 0u);
    EXPECT_EQ(n.param2, sizeof(st));
    // With another size nothing is copied: the failure is recorded and the caller gets the zeroed
    // record.
    if (n.body.size() == sizeof(st)) {
        std::memcpy(&st, n.body.data(), sizeof(st));
        // The block keeps what was reported.
        EXPECT_EQ(std::memcmp(&st, &s.status(), sizeof(st)), 0);
    } else {
        ADD_FAILURE() << "status body of " << n.body.size() << " bytes";
    }
    return st;
}

// The steps build on each other in one session, as the client merges each text into the record it
// holds. The volume 30 of the first text is still expected in the last step, so steps cannot be
// reordered or removed without changing later values.
TEST(BoardStatus, StatusTextsFillTheRecordAndReportIt)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());

        // Everything given.
        MirrorControlStatus st = BoardStatus(
            s, R"({"camera":1,"mic":0,"volume":30,"brightness":80,"screenInfo":{"screenNum":2,"mirrorProjectScreen":1,)"
               R"("screen":[{"index":0,"property":1},{"index":1,"property":2}]},"homePageState":1,"rollbackState":0,)"
               R"("annotationState":1,"screenshotState":1})");
        EXPECT_EQ(st.camera, 1u);
        EXPECT_EQ(st.mic, 0u);
        EXPECT_EQ(st.volume, 30u);
        EXPECT_EQ(st.brightness, 80u);
        EXPECT_EQ(st.screenNum, 2u);
        // Filled from "mirrorProjectScreen", not from a member of its own name.
        EXPECT_EQ(st.screenIndex, 1u);
        EXPECT_EQ(st.screens[0].index, 0u);
        EXPECT_EQ(st.screens[0].property, 1u);
        EXPECT_EQ(st.screens[1].index, 1u);
        EXPECT_EQ(st.screens[1].property, 2u);
        EXPECT_EQ(st.homePageState, 1u);
        EXPECT_EQ(st.rollbackState, 0u);
        EXPECT_EQ(st.annotationState, 1u);
        EXPECT_EQ(st.screenshotState, 1u);

        // No "screenInfo": screenNum 0, the old entries and index kept; the
        // four states back to their defaults; absent members kept.
        st = BoardStatus(s, R"({"camera":0})");
        EXPECT_EQ(st.camera, 0u);
        EXPECT_EQ(st.volume, 30u);
        EXPECT_EQ(st.brightness, 80u);
        EXPECT_EQ(st.screenNum, 0u);
        EXPECT_EQ(st.screenIndex, 1u);
        EXPECT_EQ(st.screens[1].index, 1u);
        EXPECT_EQ(st.screens[1].property, 2u);
        EXPECT_EQ(st.homePageState, 1u);
        // The defaults are 1 for home page and rollback, 0 for annotation and screenshot. The
        // first text gave the opposite for the last three, so their return to the default is
        // visible here.
        EXPECT_EQ(st.rollbackState, 1u);
        EXPECT_EQ(st.annotationState, 0u);
        EXPECT_EQ(st.screenshotState, 0u);

        // 40 screens: 32 entries filled, screenNum as received.
        Json::Value many(Json::objectValue);
        many["screenInfo"]["screenNum"] = 40;
        for (int i = 0; i < 40; ++i) {
            Json::Value e;
            e["index"] = i;
            // Offset by 100 to keep the two words of an entry apart: entry 31 must hold index 31
            // and property 131.
            e["property"] = 100 + i;
            many["screenInfo"]["screen"].append(e);
        }
        st = BoardStatus(s, Compact(many));
        // The number is not cut down to the 32 stored entries, so code that walks the entries by
        // screenNum needs its own limit.
        EXPECT_EQ(st.screenNum, 40u);
        EXPECT_EQ(st.screens[0].index, 0u);
        EXPECT_EQ(st.screens[31].index, 31u);
        EXPECT_EQ(st.screens[31].property, 131u);
        EXPECT_EQ(st.homePageState, 1u);  // the record ends where it should

        // A member that is absent or mistyped repeats the previous entry's
        // (0 for the first); the array shorter than screenNum likewise.
        st = BoardStatus(s, R"({"screenInfo":{"screenNum":5,"screen":[{"property":9},{"index":5,"property":1},)"
                            R"({"property":2},{"index":"x","property":null}]}})");
        EXPECT_EQ(st.screenNum, 5u);
        // Entry 0 has no index and gets 0. Entry 2 has no index and takes 5 from entry 1, not the
        // 2 it held after the previous status. Entry 3 has both members mistyped and entry 4 is
        // past the end of the array, so both repeat 5 and 2.
        const u32 want[5][2] = {{0, 9}, {5, 1}, {5, 2}, {5, 2}, {5, 2}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(st.screens[i].index, want[i][0]) << i;
            EXPECT_EQ(st.screens[i].property, want[i][1]) << i;
        }
        EXPECT_EQ(st.screens[5].index, 5u);  // beyond screenNum: from the 40-screen status

        // States count as 1 only for 1; mistyped members keep or default.
        st = BoardStatus(s, R"({"homePageState":2,"rollbackState":"1","annotationState":1,"screenshotState":2,)"
                            R"("camera":"1","mic":-1,"volume":1.5,"screenInfo":{"screen":[{"index":3}]}})");
        // A number other than 1 gives 0, here for 2, whereas the mistyped rollback text below
        // counts as absent and gives the default 1.
        EXPECT_EQ(st.homePageState, 0u);
        EXPECT_EQ(st.rollbackState, 1u);
        EXPECT_EQ(st.annotationState, 1u);
        EXPECT_EQ(st.screenshotState, 0u);
        // Mistyped plain values keep what was held: camera 0 from the second text, mic 0 and
        // volume 30 from the first.
        EXPECT_EQ(st.camera, 0u);
        EXPECT_EQ(st.mic, 0u);
        EXPECT_EQ(st.volume, 30u);
        // Without "screenNum" the count is 0 and the array is not read, so the index 3 in the text
        // does not reach entry 0.
        EXPECT_EQ(st.screenNum, 0u);
        EXPECT_EQ(st.screens[0].index, 0u);
    });
}

TEST(BoardStatus, EmptyMalformedAndTruncatedTextsChangeNothing)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        (void)BoardStatus(s, R"({"camera":1,"volume":3})");
        // A copy taken after a valid status, so the record holds known values; a partly applied
        // bad text, such as camera 5 from the truncated one, would show in the comparison.
        const MirrorControlStatus before = s.status();
        const size_t seen = s.cap().Count(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY);
        // Besides broken JSON the list has valid JSON that is no object, "[5]" and "null", and a
        // complete object followed by stray text. All are refused as a whole.
        const std::vector<std::string> texts = {"", "not json", R"({"camera":5)", R"({"camera":5} x)", "[5]",
                                                "null"};
        for (const std::string &t : texts) {
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, t));
        }
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_DEVICESTATUS, Bytes())));
        // That no event came can be checked only after the client has worked through the messages,
        // so the fence has to precede the count and the comparison.
        ASSERT_TRUE(s.Fence());
        EXPECT_EQ(s.cap().Count(PONTIVAR_ON_MIRROR_CONTROL_STATUS_NOTIFY), seen);
        EXPECT_EQ(std::memcmp(&before, &s.status(), sizeof(before)), 0);
        const std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("json string is null"), std::string::npos);
        EXPECT_NE(log.find("json parse failed"), std::string::npos);
    });
}

// ---- Single notices (42000) ----

TEST(BoardNotice, EachNoticeReportsAndStoresItsValue)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        struct Case {
            const char *name;
            const char *text;
            u32 event;
            u32 value;                         // value 1, or "isValid" of 209
            const char *button;                // 209 only
            // A pointer to member lets one loop check a different word of the status record for
            // each row.
            u32 MirrorControlStatus::*field;
            u32 stored;
        };
        // The row order matters: the 55 and the 2 stored by the earlier brightness and screen rows
        // are what the later rows with absent or mistyped values expect to find kept. A home page
        // notice without its value differs, storing 0. Values are also stored raw here: home page
        // 2 stays 2, while a board status turns it into 0.
        const Case cases[] = {
            {"home page 2 stored as received", R"({"cmdID":1,"homePageState":2})", PONTIVAR_ON_MIRROR_TOOLBAR_STATE, 2,
             "homeButton", &MirrorControlStatus::homePageState, 2},
            {"rollback", R"({"cmdID":2,"rollbackState":0})", PONTIVAR_ON_MIRROR_TOOLBAR_STATE, 0, "backButton",
             &MirrorControlStatus::rollbackState, 0},
            {"brightness", R"({"cmdID":3,"brightness":55})", PONTIVAR_ON_MIRROR_BRIGHTNESS, 55, nullptr,
             &MirrorControlStatus::brightness, 55},
            {"screen index", R"({"cmdID":4,"screenIndex":2})", PONTIVAR_ON_MIRROR_SCREEN_SWITCHED, 2, nullptr,
             &MirrorControlStatus::screenIndex, 2},
            {"annotation", R"({"cmdID":5,"annotationState":1})", PONTIVAR_ON_MIRROR_ANNOTATION_STATE, 1, nullptr,
             &MirrorControlStatus::annotationState, 1},
            {"screenshot 7 stored as received", R"({"cmdID":6,"screenshotState":7})",
             PONTIVAR_ON_MIRROR_SCREENSHOT_STATE, 7, nullptr, &MirrorControlStatus::screenshotState, 7},
            {"brightness absent: 0 reported, old value kept", R"({"cmdID":3})", PONTIVAR_ON_MIRROR_BRIGHTNESS, 0,
             nullptr, &MirrorControlStatus::brightness, 55},
            {"screen index mistyped: 0 reported, old value kept", R"({"cmdID":4,"screenIndex":-1})",
             PONTIVAR_ON_MIRROR_SCREEN_SWITCHED, 0, nullptr, &MirrorControlStatus::screenIndex, 2},
            {"home page absent: 0 reported and stored", R"({"cmdID":1})", PONTIVAR_ON_MIRROR_TOOLBAR_STATE, 0,
             "homeButton", &MirrorControlStatus::homePageState, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Counted anew for each row, because several rows give the same event.
            size_t seen = s.cap().Count(c.event);
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, c.text));
            ASSERT_TRUE(s.cap().WaitNotify(c.event, kBound, seen));
            Notify n = s.cap().Get(c.event, seen);
            // Toolbar notices carry their value in a JSON body with param1 at 0; the others carry
            // it in param1 and have no body.
            if (c.button != nullptr) {
                EXPECT_EQ(n.param1, 0u);
                const std::string text = pc_test::BodyText(n.body);
                EXPECT_NE(text.find('\n'), std::string::npos) << "styled text: " << text;
                Json::Value want(Json::objectValue);
                // ExpectJson() compares member names too, so the event must name this one button
                // and not the other.
                want["toolBarStatus"][c.button]["isValid"] = Json::Value(c.value);
                ExpectJson(Parse(text), want);
            } else {
                EXPECT_EQ(n.param1, c.value);
                EXPECT_TRUE(n.body.empty());
            }
            // Stays 0 even with a JSON body, unlike the board status event, whose second parameter
            // is the body size.
            EXPECT_EQ(n.param2, 0u);
            // Read right after the event with no further wait, so the client has to store the
            // value before it reports it.
            EXPECT_EQ(s.status().*c.field, c.stored);
        }
    });
}

TEST(BoardNotice, UnknownIdsAndBadTextsAreIgnored)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        // Lets messages still under way from the connection setup settle before the record is
        // copied.
        ASSERT_TRUE(s.Fence());
        const MirrorControlStatus before = s.status();
        // The first six are proper objects whose "cmdID" is outside 1 to 6, mistyped or absent;
        // the rest are empty, cut off or not an object. The brightness beside a bad id must not be
        // stored.
        const std::vector<std::string> texts = {
            R"({"cmdID":9,"brightness":1})", R"({"cmdID":0,"brightness":1})", R"({"cmdID":-1,"brightness":1})",
            R"({"cmdID":"3","brightness":1})", R"({"cmdID":null,"brightness":1})", R"({"brightness":1})",
            "", "{", R"({"cmdID":3,"brightness":5)", "[3]", "3"};
        for (const std::string &t : texts) {
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, t));
        }
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_TOUCH_STATUS_CHANGE, Bytes())));
        ASSERT_TRUE(s.Fence());
        // Walks the numeric range between the two events, so it relies on their ids being
        // consecutive; an event numbered outside the range would not be checked here.
        for (u32 id = PONTIVAR_ON_MIRROR_SCREEN_SWITCHED; id <= PONTIVAR_ON_MIRROR_TOOLBAR_STATE; ++id) {
            EXPECT_EQ(s.cap().Count(id), 0u) << id;
        }
        EXPECT_EQ(std::memcmp(&before, &s.status(), sizeof(before)), 0);
    });
}

// ---- Key update (43000, 44000) ----

const char kKeyRaw[] = "mirror-key-0123456789-abcdefghij";
// The text forms travel in the 43000 message; the raw forms are what has to stand in the key set
// after decoding, 32 bytes for the key and 16 each for IV and aad.
const char kKeyText[] = "bWlycm9yLWtleS0wMTIzNDU2Nzg5LWFiY2RlZmdoaWo=";
const char kIvRaw[] = "mirror-iv-012345";
const char kIvText[] = "bWlycm9yLWl2LTAxMjM0NQ==";
const char kAadRaw[] = "mirror-aad-01234";
const char kAadText[] = "bWlycm9yLWFhZC0wMTIzNA==";

// An empty argument leaves the member out altogether, which is how the tests make incomplete
// updates.
std::string KeyUpdate(const std::string &key, const std::string &iv, const std::string &aad)
{
    Json::Value root(Json::objectValue);
    root["rootType"] = "mirrorKeyUpdate";
    if (!key.empty()) {
        root["key"] = key;
    }
    if (!iv.empty()) {
        root["IV"] = iv;
    }
    if (!aad.empty()) {
        root["aad"] = aad;
    }
    return Compact(root);
}

// Injects a 43000 text and returns the 44000 answer (the skip-th one).
endpoint::ControlFrame KeyAnswer(Session &s, const std::string &text, size_t skip)
{
    // Answers are counted from the start of the session, so skip must equal the number of answers
    // already received.
    endpoint::ControlFrame f;
    EXPECT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE, text));
    EXPECT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_KEY_UPDATE_RSP, kBound, &f, skip));
    return f;
}

void ExpectAnswer(const endpoint::ControlFrame &f, int result)
{
    const std::string text = BodyString(f.body);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // Since the member names must match too, the answer may hold nothing beyond these three.
    ExpectJson(Parse(text), Object({{"rootType", Json::Value("mirrorKeyUpdateRsp")},
                                    {"result", Json::Value(result)},
                                    {"token", Json::Value("")}}));
    // No key text in the answer, in any form.
    const std::string raw(f.raw.begin(), f.raw.end());
    EXPECT_EQ(raw.find(kKeyText), std::string::npos);
    EXPECT_EQ(raw.find(kKeyRaw), std::string::npos);
}

TEST(MirrorKeyUpdate, AllThreeTextsInstallTheMirrorKeysAndAnswerZero)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        endpoint::ControlFrame f = KeyAnswer(s, KeyUpdate(kKeyText, kIvText, kAadText), 0);
        ExpectAnswer(f, 0);
        // A reference to the live record, read once the answer has arrived: the keys have to be
        // installed before result 0 is sent.
        const ProjectionClientKeySet &set = pc_test::Record()->updateKey;
        // Compared over fixed lengths, as the installed keys are plain bytes without a terminating
        // zero.
        EXPECT_EQ(std::memcmp(set.key0, kKeyRaw, 32), 0);
        EXPECT_EQ(std::memcmp(set.iv, kIvRaw, 16), 0);
        EXPECT_EQ(std::memcmp(set.aad, kAadRaw, 16), 0);
        const std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("[43000] MirrorCastKeyUpdateNotify"), std::string::npos);
        EXPECT_NE(log.find("[44000] Mirror Key Update Rsp, result [0]"), std::string::npos);
        for (const char *secret : {kKeyText, kIvText, kAadText, kKeyRaw}) {
            EXPECT_EQ(log.find(secret), std::string::npos) << "logged: " << secret;
        }
    });
}

TEST(MirrorKeyUpdate, IncompleteOrUndecodableTextsAnswerOneAndKeepTheKeys)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        const ProjectionClientKeySet before = pc_test::Record()->updateKey;
        struct Case {
            const char *name;
            std::string text;
        };
        // Each row spoils one member and leaves the other two valid, so the refusal can be put
        // down to that member. The 128 characters would decode to 96 bytes, far above 32. The last
        // row is written by hand because KeyUpdate() can write texts only, not the number 16.
        const Case cases[] = {
            {"without aad", KeyUpdate(kKeyText, kIvText, "")},
            {"without key", KeyUpdate("", kIvText, kAadText)},
            {"key of 128 characters", KeyUpdate(std::string(128, 'A'), kIvText, kAadText)},
            {"key that decodes to 8 bytes", KeyUpdate("MDEyMzQ1Njc=", kIvText, kAadText)},
            {"IV not a text", R"({"key":")" + std::string(kKeyText) + R"(","IV":16,"aad":")" + kAadText + R"("})"},
        };
        // Each refused update is still answered, so the row index is also the number of answers to
        // skip.
        for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
            SCOPED_TRACE(cases[i].name);
            ExpectAnswer(KeyAnswer(s, cases[i].text, i), 1);
        }
        const ProjectionClientKeySet &after = pc_test::Record()->updateKey;
        // Compares the whole key set: an update without aad must not leave its valid key and IV
        // behind.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
        EXPECT_NE(pc_test::ClientLogText().find("[43000] Update info invalid, rc: "), std::string::npos);
    });
}

// Marks the line between silence and refusal: a text that does not parse to an object gets no
// answer, while an object with missing or unusable members is answered with result 1.
TEST(MirrorKeyUpdate, EmptyOrMalformedTextsGetNoAnswer)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        const std::vector<std::string> texts = {"", R"({"key":)", "not json", R"(["key"])",
                                                KeyUpdate(kKeyText, kIvText, kAadText) + "x"};
        for (const std::string &t : texts) {
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE, t));
        }
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_MIRROR_KEY_UPDATE, Bytes())));
        // The order of the two fences matters: the first makes sure the client has handled the
        // texts, the second that an answer it sent would have reached the endpoint. The other way
        // round, a late answer could escape the count.
        ASSERT_TRUE(s.Fence());
        ASSERT_TRUE(s.SendFence());
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_MIRROR_KEY_UPDATE_RSP), 0u);
    });
}

}  // namespace
