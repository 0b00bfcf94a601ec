// Trust and cast authorisation: the connecting-client list (pages collected,
// sorted, reported with notify 308), the authorisation bits of 31005 and
// 36104 with the share and mirror stop rules, the authorisation answer
// (30009), and the trust request (60000), result (61000), acknowledgement
// (60001) and time-out, against the endpoint stand-in on a loopback address
// of this program's own.
//
// Every test that starts the client runs in a forked child, because the
// client's global state exists once per process.
#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc_cfg.h"
#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_msg.h"
#include "pc_notify.h"
#include "pc_session.h"
#include "pc_trust.h"
#include "endpoint_standin.h"
#include "os_timer_scale.h"
#include "keym_server.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;
using pc_test::BodyText;
using pc_test::Notify;
using pc_test::NotifyCapture;
using pc_test::ParseJson;
using pc_test::Record;
using pc_test::StartClient;

// Longest time a wait for one notification, frame or condition may take. It is a limit and not a
// delay, since the waits end as soon as what they look for is there, so a generous value costs
// time only when something fails.
constexpr auto kBound = std::chrono::seconds(15);
const char kSerial[] = "SN2100A7";

// Client ids of a 308 body, in list order; checks the list's frame.
std::vector<u32> ListIds(const Notify &n)
{
    std::vector<u32> ids;
    std::string text = BodyText(n.body);
    // param1 counts the zero that ends the text, so it is one more than the text's own length.
    EXPECT_EQ(n.param1, text.size() + 1);
    Json::Value root;
    EXPECT_TRUE(ParseJson(text, &root)) << text;
    EXPECT_EQ(root["status"].asInt(), 1);
    // An empty list has no "clients" member at all, not an empty array, so the count is looked at
    // first and the function returns before the member is read.
    if (root["count"].asUInt() == 0) {
        EXPECT_FALSE(root.isMember("clients")) << text;
        return ids;
    }
    // The announced count has to describe the entries really sent, also when the report had to
    // leave some out.
    EXPECT_EQ(root["clients"].size(), root["count"].asUInt());
    for (const Json::Value &c : root["clients"]) {
        ids.push_back(c["clientID"].asUInt());
    }
    return ids;
}

// One entry of a page as JSON text. Client(12, 4, 0) gives clientID 12, clientName PC-12,
// clientType 1, castAuthValue 4 and serviceStatus 0. The name goes in without escaping, so a name
// with quotes or backslashes has to be written out by hand, as ListCarriesEveryFieldOfAnEntry
// does.
std::string Client(u32 id, u32 castAuth, u32 service, const std::string &name = "")
{
    return "{\"clientID\":" + std::to_string(id) + ",\"clientName\":\"" +
           (name.empty() ? "PC-" + std::to_string(id) : name) + "\",\"clientType\":1,\"castAuthValue\":" +
           std::to_string(castAuth) + ",\"serviceStatus\":" + std::to_string(service) + "}";
}

// A page of the list: status 0 means that more pages follow, status 1 completes the list and has
// it reported. The count is taken from the vector and so always matches it; rows that need a
// missing or mistyped member spell out their own text.
std::string Page(u32 status, const std::vector<std::string> &clients)
{
    std::string out = "{\"count\":" + std::to_string(clients.size()) + ",\"status\":" + std::to_string(status) +
                      ",\"clients\":[";
    for (size_t i = 0; i < clients.size(); ++i) {
        out += (i != 0 ? "," : "") + clients[i];
    }
    return out + "]}";
}

// A complete list without entries. Session::Fence sends it because it makes the client post a
// report the test can wait for.
const char kEmptyPage[] = "{\"count\":0,\"status\":1}";

// The key-management server the token store enciphers with, its storage and
// the token file under dir.
bool StartKeyServer(const std::string &dir)
{
    // The length handed over includes the terminating zero.
    if (NuviOmCustUtilSetStoragePath(dir.c_str(), static_cast<u32>(dir.size() + 1)) != 0) {
        // ADD_FAILURE with a return, because the ASSERT macros return without a value and cannot
        // be used in a function that returns bool.
        ADD_FAILURE() << "storage path";
        return false;
    }
    // The server's thread is detached, so nobody can join it: it may run until the forked child
    // ends. Calling this in the parent process would leave it running beside the later tests.
    std::thread([] { KeymServerTaskMain(nullptr); }).detach();
    char version[32];
    // The thread starts at its own pace. A version query that succeeds shows that the server
    // answers, so the caller does not go on to use tokens before that.
    if (!WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }, kBound)) {
        ADD_FAILURE() << "no key-management server";
        return false;
    }
    return true;
}

// Notifications this thread posted before are in once this returns true.
bool Drain(NotifyCapture *capture)
{
    return pc_test::Drain(capture, kBound);
}

// ---- Pages of the list, handed in directly ----

TEST(CastListRank, EntriesComeOutByRank)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // One entry per rank, shuffled: authorisation bit 2 first, then service
        // status bit 0, bit 2, bit 1, none; higher bits decide nothing.
        const std::vector<std::vector<std::string>> lists = {
            {Client(10, 0, 0), Client(11, 0, 2), Client(12, 4, 0), Client(13, 0, 4), Client(14, 0, 1)},
            {Client(24, 3, 8), Client(21, 3, 7), Client(23, 2, 2), Client(20, 5, 7), Client(22, 0, 6)},
        };
        // How the second row comes about: 20 leads because its authorisation 5 has bit 2 set; 21
        // has service status 7 with bit 0; 22 has 6, where bit 2 counts before bit 1; 23 has 2,
        // bit 1 alone; 24 has authorisation 3 without bit 2 and status 8, which ranks as none.
        const std::vector<std::vector<u32>> expected = {{12, 14, 13, 11, 10}, {20, 21, 22, 23, 24}};
        for (size_t i = 0; i < lists.size(); ++i) {
            std::string page = Page(1, lists[i]);
            (void)NotifyProjectionConnectingClientList(page.c_str(), static_cast<u32>(page.size() + 1));
            // The last argument skips the reports of earlier rounds, because the capture is not
            // cleared between the two lists.
            ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound, i));
            EXPECT_EQ(ListIds(capture->Get(PONTIVAR_ON_CAST_AUTH_LIST, i)), expected[i]);
        }
    });
}

// One row: pages handed in one after another, starting right after a
// complete empty list; the lists reported and the ids of the last one.
struct PageCase {
    const char *name;
    // Handed in in this order, to the same client that took the rows before.
    std::vector<std::string> pages;
    size_t lists;            // 308 reports caused by the pages
    std::vector<u32> lastIds; // ids of the last report
};

// The rows fix how faulty pages are treated. A page without count or status that arrives while a
// list is being collected is passed over with its entries, and collecting goes on: 1, then a
// faulty page with 2, then 3 gives {1, 3}. A bad element ends its page, but the entries before it
// stay and are reported. Text that does not parse leaves the collected entries alone, and after a
// complete list it causes that list to be sent once more.
std::vector<PageCase> PageCases()
{
    // The two lengths on either side of the limit. The entry with 256 bytes does not just drop
    // out: it ends the page, so client 3 behind it is missing as well and the last row expects
    // {1}.
    std::string longName(255, 'n');
    std::string tooLong(256, 'n');
    // In the first row the order crosses the page border: 2 has authorisation bit 2, 3 has service
    // status bit 0 and 1 has only status bit 1, which gives {2, 3, 1} although 3 came on the
    // second page.
    return {
        {"status 0 then status 1", {Page(0, {Client(1, 0, 2), Client(2, 4, 0)}), Page(1, {Client(3, 0, 1)})}, 1,
         {2, 3, 1}},
        {"no count while collecting", {Page(0, {Client(1, 0, 0)}), "{\"status\":1,\"clients\":[" + Client(2, 0, 0) + "]}",
                                       Page(1, {Client(3, 0, 0)})},
         1, {1, 3}},
        {"no status while collecting", {Page(0, {Client(1, 0, 0)}), "{\"count\":1,\"clients\":[" + Client(2, 0, 0) + "]}",
                                        Page(1, {Client(3, 0, 0)})},
         1, {1, 3}},
        {"no status after a complete list", {Page(1, {Client(1, 0, 0)}), "{\"count\":1,\"clients\":[" + Client(2, 0, 0) + "]}"},
         2, {}},
        {"element without clientType stops the page",
         {"{\"count\":3,\"status\":1,\"clients\":[" + Client(1, 0, 0) +
          ",{\"clientID\":2,\"clientName\":\"B\",\"castAuthValue\":0}," + Client(3, 0, 0) + "]}"},
         1, {1}},
        {"mistyped name stops the page",
         {"{\"count\":2,\"status\":1,\"clients\":[" + Client(1, 0, 0) +
          ",{\"clientID\":2,\"clientName\":5,\"clientType\":1,\"castAuthValue\":0}]}"},
         1, {1}},
        {"mistyped authorisation stops the page",
         {"{\"count\":2,\"status\":1,\"clients\":[" + Client(1, 0, 0) +
          ",{\"clientID\":2,\"clientName\":\"B\",\"clientType\":1,\"castAuthValue\":\"4\"}]}"},
         1, {1}},
        {"element that is not an object stops the page", {"{\"count\":2,\"status\":1,\"clients\":[" + Client(1, 0, 0) + ",7]}"},
         1, {1}},
        {"missing serviceStatus reads 0",
         {"{\"count\":2,\"status\":1,\"clients\":[{\"clientID\":1,\"clientName\":\"A\",\"clientType\":1,"
          "\"castAuthValue\":0}," + Client(2, 0, 1) + "]}"},
         1, {2, 1}},
        {"clients not an array", {"{\"count\":1,\"status\":1,\"clients\":{}}"}, 1, {}},
        {"parse error while complete sends the list again", {Page(1, {Client(1, 0, 0)}), "{\"count\":"}, 2, {1}},
        {"parse error while collecting", {Page(0, {Client(1, 0, 0)}), "{\"count\":", Page(1, {Client(2, 0, 0)})}, 1,
         {1, 2}},
        {"root that is not an object", {Page(0, {Client(1, 0, 0)}), "[1,2]", Page(1, {Client(2, 0, 0)})}, 1, {1, 2}},
        {"name of 255 bytes kept, 256 refused",
         {Page(1, {Client(1, 0, 0, longName), Client(2, 0, 0, tooLong), Client(3, 0, 0)})}, 1, {1}},
    };
}

TEST(CastListPages, EachPageSequenceGivesItsLists)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        for (const PageCase &c : PageCases()) {
            SCOPED_TRACE(c.name);
            // Start right after a complete, empty list.
            (void)ProjectionClientReportEmptyClientList();
            // The report of the starting empty list must be in before the count below is taken, or
            // it would be counted as one of the row's own.
            ASSERT_TRUE(Drain(capture));
            size_t before = capture->Count(PONTIVAR_ON_CAST_AUTH_LIST);
            for (const std::string &page : c.pages) {
                (void)NotifyProjectionConnectingClientList(page.c_str(), static_cast<u32>(page.size() + 1));
            }
            // Draining first makes the count final: a report too many would be in by now and would
            // fail the comparison, where waiting for the expected number would miss it.
            ASSERT_TRUE(Drain(capture));
            ASSERT_EQ(capture->Count(PONTIVAR_ON_CAST_AUTH_LIST) - before, c.lists);
            if (c.lists != 0) {
                // Indexed from the total, not from c.lists, since the reports of earlier rows are
                // still in the capture.
                Notify last = capture->Get(PONTIVAR_ON_CAST_AUTH_LIST, capture->Count(PONTIVAR_ON_CAST_AUTH_LIST) - 1);
                EXPECT_EQ(ListIds(last), c.lastIds);
            }
        }
    });
}

TEST(CastListPages, ListIsBoundedAndFitsOneNotification)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // 70 entries over two pages: at most 64 are held; names of 255 bytes
        // make the held list too long for one notification, so the report
        // holds the entries that fit, first ranks first.
        std::vector<std::string> sixty;
        std::vector<std::string> ten;
        std::vector<u32> held;
        // The first page fills 60 of the 64 places, so 200 to 203 of the second page still get in
        // and 204 to 209 do not. The entries are of equal rank, so held, built in order of
        // arrival, is also the order expected in the report.
        for (u32 i = 0; i < 60; ++i) {
            sixty.push_back(Client(100 + i, 0, 0));
            held.push_back(100 + i);
        }
        for (u32 i = 0; i < 10; ++i) {
            ten.push_back(Client(200 + i, 0, 0));
            if (i < 4) {
                held.push_back(200 + i);
            }
        }
        std::string first = Page(0, sixty);
        std::string last = Page(1, ten);
        (void)NotifyProjectionConnectingClientList(first.c_str(), static_cast<u32>(first.size() + 1));
        (void)NotifyProjectionConnectingClientList(last.c_str(), static_cast<u32>(last.size() + 1));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound));
        Notify n = capture->Get(PONTIVAR_ON_CAST_AUTH_LIST);
        EXPECT_LE(n.param1, PC_MSG_BODY_MAX);
        std::vector<u32> ids = ListIds(n);
        ASSERT_FALSE(ids.empty());
        ASSERT_LE(ids.size(), held.size());
        // How many entries fit into a notification is left open; the ones reported have to be the
        // first ones of the held list, without gaps.
        EXPECT_EQ(ids, std::vector<u32>(held.begin(), held.begin() + ids.size()));

        std::vector<std::string> named;
        // The names alone come to 40 times 255, that is 10200 bytes. The entry with service status
        // 1 is deliberately the last to arrive: if the list were cut to size before it is sorted,
        // 339 would be among the entries lost instead of leading.
        for (u32 i = 0; i < 40; ++i) {
            named.push_back(Client(300 + i, 0, i == 39 ? 1 : 0, std::string(255, 'a' + i % 26)));
        }
        std::string page = "{\"count\":40,\"status\":1,\"clients\":[";
        for (size_t i = 0; i < named.size(); ++i) {
            page += (i != 0 ? "," : "") + named[i];
        }
        page += "]}";
        (void)NotifyProjectionConnectingClientList(page.c_str(), static_cast<u32>(page.size() + 1));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound, 1));
        n = capture->Get(PONTIVAR_ON_CAST_AUTH_LIST, 1);
        EXPECT_LE(n.param1, PC_MSG_BODY_MAX);
        ids = ListIds(n);
        ASSERT_FALSE(ids.empty());
        // Fewer than 40 proves that the list really was cut, so the check of the length above was
        // put to use.
        EXPECT_LT(ids.size(), 40u);
        EXPECT_EQ(ids.front(), 339u); // the one entry of rank 1 leads
    });
}

TEST(CastListPages, ListCarriesEveryFieldOfAnEntry)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // Values that show a wrong conversion: 4000000000 is above 2147483647, the largest signed
        // 32-bit number, so the id has to stay unsigned from end to end; the type is negative and
        // has to stay signed; the quotes in the name have to be escaped again when the report is
        // written.
        std::string page = "{\"count\":1,\"status\":1,\"clients\":[{\"clientID\":4000000000,\"clientName\":"
                           "\"Room \\\"A\\\"\",\"clientType\":-2,\"castAuthValue\":6,\"serviceStatus\":5}]}";
        (void)NotifyProjectionConnectingClientList(page.c_str(), static_cast<u32>(page.size() + 1));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound));
        Json::Value root;
        ASSERT_TRUE(ParseJson(BodyText(capture->Get(PONTIVAR_ON_CAST_AUTH_LIST).body), &root));
        EXPECT_EQ(root["count"].asUInt(), 1u);
        const Json::Value &c = root["clients"][0];
        EXPECT_EQ(c["clientID"].asUInt(), 4000000000u);
        EXPECT_EQ(c["clientName"].asString(), "Room \"A\"");
        EXPECT_EQ(c["clientType"].asInt(), -2);
        EXPECT_EQ(c["castAuthValue"].asUInt(), 6u);
        EXPECT_EQ(c["serviceStatus"].asUInt(), 5u);
    });
}

TEST(CastListPages, OnlyTheGivenLengthIsRead)
{
    ExpectChildPasses([] {
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        // The page's closing brace lies beyond the length handed in.
        std::string page = Page(1, {Client(1, 0, 0)});
        (void)NotifyProjectionConnectingClientList(page.c_str(), static_cast<u32>(page.size() - 1));
        // A null page is turned away with result 0 and, as the count below shows, without a
        // report.
        EXPECT_EQ(NotifyProjectionConnectingClientList(nullptr, 10), 0u);
        ASSERT_TRUE(Drain(capture));
        // The full page is still in memory, so reading up to the zero would have found it and
        // reported it. The cut text is a parse error, and before a first complete list there is
        // none to send again, unlike in the row "parse error while complete sends the list again".
        EXPECT_EQ(capture->Count(PONTIVAR_ON_CAST_AUTH_LIST), 0u);
    });
}

// ---- Against the endpoint stand-in ----

const char kDeviceCapsWithSerial[] =
    "{\"deviceCap\":{\"hasCamera\":1,\"hasMic\":1,\"hasSpeaker\":1,\"MaxVolume\":100},"
    "\"deviceSysInfo\":{\"SNR\":\"SN2100A7\"}}";

std::string MediaCaps(const std::string &authMembers)
{
    return "{\"rootType\":\"MediaCapsResult\",\"commonCaps\":{\"EncryptCTR\":1,\"displayMode\":0,"
           "\"projectPort\":2222" +
           authMembers +
           "},\"videoCaps\":{\"videoEncodeCaps\":[{\"codecType\":1,\"profile\":66,\"level\":301,"
           "\"maxResolution\":{\"width\":1920,\"height\":1080},\"frameRate\":30,\"bandWidth\":8192,\"fecs\":2}]}}";
}

// The client connected to a stand-in of its own, the key-management server
// up; Connect waits for the capability exchange (its 309 and the device
// record), then clears the capture.
class Session : public pc_test::EndpointSession {
public:
    // n chooses the loopback address and is different for each test that opens a session, so a new
    // test needs a number not used yet. With serial false the device capabilities with the serial
    // number are left out, which the tests on tokens without a serial rely on.
    explicit Session(u32 n, bool serial = true, const std::string &mediaCaps = "")
        : EndpointSession(Options(n, serial, mediaCaps))
    {
    }

    // Everything the receive thread handled before has reported once the
    // fence's list arrives (one thread posts both, in order).
    bool Fence()
    {
        // Taken before the page is sent, so that the wait skips older lists and ends on the
        // fence's own. A fence leaves one more list in the capture; tests that count lists have to
        // include it.
        size_t seen = capture()->Count(PONTIVAR_ON_CAST_AUTH_LIST);
        return Inject(PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST, kEmptyPage) &&
               capture()->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound, seen);
    }

    // Fence, then a frame the client sends afterwards on the same stream:
    // once the stand-in has it, it has every frame the client sent before.
    bool SentFence()
    {
        // The fence comes first because the receive thread sends frames of its own, such as the
        // trust acknowledgement. Once it has passed the fence those are on the stream, and the
        // version request sent from this thread can only follow them.
        if (!Fence()) {
            return false;
        }
        // Counted before the request, so that a version request from an earlier fence is not taken
        // for this one.
        size_t seen = ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ);
        return PontivarGetSdkLastestVersion() == 0 &&
               ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_VERSION_INFO_REQ, kBound, nullptr, seen);
    }

    // The cast authorisation record of the next 309 (after skip others).
    bool Indication(size_t skip, PontivarCastAuthInfo *out)
    {
        if (!capture()->WaitNotify(PONTIVAR_ON_CAST_AUTH_INDICATION, kBound, skip)) {
            return false;
        }
        Notify n = capture()->Get(PONTIVAR_ON_CAST_AUTH_INDICATION, skip);
        // The body is the record's bytes and not text. Its size is checked before the copy, so a
        // short body is reported as a failure and never read past its end.
        if (n.body.size() != sizeof(*out)) {
            return false;
        }
        std::memcpy(out, n.body.data(), sizeof(*out));
        return true;
    }

private:
    // Static, because it runs while the base class is still waiting to be constructed from its
    // result.
    static pc_test::SessionOptions Options(u32 n, bool serial, const std::string &mediaCaps)
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(n);
        o.bound = kBound;
        if (serial) {
            o.deviceCapsJson = kDeviceCapsWithSerial;
        }
        o.mediaCapsJson = mediaCaps;
        o.waitCastAuth = true;
        o.waitDeviceRecord = true;
        // The hook brings the key-management server up before the connection is made, so tokens
        // can be stored and looked up as soon as a test has its session.
        o.beforeConnect = StartKeyServer;
        // Clearing lets each test count from zero: its first 308 or 309 is number 0, whatever the
        // connect itself reported.
        o.clearAfterConnect = true;
        return o;
    }
};

// The bytes as they came, including a terminating zero if the frame has one. Callers therefore
// append a zero to the expected text or take it off before parsing.
std::string FrameText(const endpoint::ControlFrame &f)
{
    return std::string(f.body.begin(), f.body.end());
}

TEST(CastListEndpoint, TwoPagesGiveOneSortedListOfThreeEntries)
{
    ExpectChildPasses([] {
        Session s(1);
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST,
                             Page(0, {Client(21, 0, 2), Client(22, 0, 0)})));
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST, Page(1, {Client(23, 4, 0)})));
        ASSERT_TRUE(s.capture()->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound));
        // 23 comes first for authorisation bit 2 although it arrived last, then 21 for service
        // status bit 1, then 22, which has neither.
        EXPECT_EQ(ListIds(s.capture()->Get(PONTIVAR_ON_CAST_AUTH_LIST)), (std::vector<u32>{23, 21, 22}));
        ASSERT_TRUE(s.Fence());
        // The first page sent nothing; the fence's list is the second report.
        EXPECT_EQ(s.capture()->Count(PONTIVAR_ON_CAST_AUTH_LIST), 2u);
        EXPECT_TRUE(ListIds(s.capture()->Get(PONTIVAR_ON_CAST_AUTH_LIST, 1)).empty());
    });
}

TEST(CastListEndpoint, BodiesThatAreNoTextAreDropped)
{
    ExpectChildPasses([] {
        Session s(2);
        ASSERT_TRUE(s.Connect());
        std::string page = Page(1, {Client(1, 0, 0)});
        // The text is a valid, complete page; the one thing wrong with it is the missing zero at
        // its end. The second body below has no bytes at all.
        Bytes noNul(page.begin(), page.end());
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST, noNul)));
        ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST, {})));
        ASSERT_TRUE(s.Fence());
        // The single list is the fence's. Had the client accepted either body, there would be a
        // second report or, from the page, an entry in the list.
        EXPECT_EQ(s.capture()->Count(PONTIVAR_ON_CAST_AUTH_LIST), 1u);
        EXPECT_TRUE(ListIds(s.capture()->Get(PONTIVAR_ON_CAST_AUTH_LIST)).empty());
    });
}

TEST(CastListEndpoint, DisconnectReportsTheEmptyList)
{
    ExpectChildPasses([] {
        Session s(3);
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CONNECTING_CLIENT_LIST, Page(1, {Client(5, 0, 1)})));
        ASSERT_TRUE(s.capture()->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound));
        ASSERT_EQ(PontivarDisconnect(), 0u);
        // Report 0 is the page's list, so the wait skips it and takes the one the disconnect
        // causes. A user interface fed by these reports thus loses its entries when the connection
        // ends.
        ASSERT_TRUE(s.capture()->WaitNotify(PONTIVAR_ON_CAST_AUTH_LIST, kBound, 1));
        EXPECT_TRUE(ListIds(s.capture()->Get(PONTIVAR_ON_CAST_AUTH_LIST, 1)).empty());
    });
}

// ---- Cast authorisation from the media capabilities ----

struct CapsCase {
    const char *name;
    // Inserted into MediaCaps as it is, with its leading comma.
    std::string members;
    PontivarCastAuthInfo info;
    u32 mirrorAuthorised;
    u32 projectionAuthorised;
    // The three words follow the bits of castAuthValue: bit 0 mirror, bit 1 projection, bit 2 list
    // mode. 6 is binary 110 and gives 0, 1, 1; 3 is binary 011 and gives 1, 1, 0.
    u32 listMode;
    // The two control words tell whether the capabilities contain the control type, not which
    // value it has: projectionControlType 0 in the second row still gives 1, and a missing
    // mirrorControlType in the first gives 0 while the reported type reads 1.
    u32 mirrorControl;
    u32 projectionControl;
    bool listRequested;
};

class CastAuthFromCaps : public ::testing::TestWithParam<int> {};

const CapsCase kCapsCases[] = {
    {"list bit asks for the list", ",\"castAuthValue\":6,\"projectionControlType\":1", {1, 1, 6, 6}, 0, 1, 1, 0, 1,
     true},
    {"bits 1 and 2, both types", ",\"castAuthValue\":3,\"projectionControlType\":0,\"mirrorControlType\":2",
     {2, 0, 3, 3}, 1, 1, 0, 1, 1, false},
    // Without the value the bits read 3 and the authorised words keep what
    // the connect completion set (both 1), as the bits say.
    {"no value", "", {1, 0, 3, 3}, 1, 1, 0, 0, 0, false},
};

TEST_P(CastAuthFromCaps, AnswerSetsTheAuthorisationWords)
{
    const CapsCase &c = kCapsCases[GetParam()];
    // Gives the rows addresses 10, 11 and 12, which no other test here uses.
    const u32 n = 10 + static_cast<u32>(GetParam());
    SCOPED_TRACE(c.name);
    ExpectChildPasses([&c, n] {
        Session s(n, true, MediaCaps(c.members));
        std::string error;
        ASSERT_TRUE(s.ep().Start(&error)) << error;
        // Connect by hand: the first 309 is what this test reads.
        NotifyCapture *capture = StartClient();
        ASSERT_NE(capture, nullptr);
        PontivarTlsInfo tls{};
        std::string ca = s.ep().ca_folder();
        // The extra byte copies the terminating zero along; the path has to fit the fixed array in
        // the record.
        std::memcpy(tls.caPath, ca.c_str(), ca.size() + 1);
        tls.verifyMode = 1;
        ASSERT_EQ(PontivarSetTls(&tls), 0u);
        char addrs[1][PONTIVAR_ADDR_LEN] = {};
        std::memcpy(addrs[0], s.ep().address().c_str(), s.ep().address().size() + 1);
        char password[] = "246810";
        ASSERT_EQ(PontivarConnect(PC_HTTPS_PORT, 1, addrs, password), 0u);
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_CAST_AUTH_INDICATION, kBound));
        Notify n = capture->Get(PONTIVAR_ON_CAST_AUTH_INDICATION);
        ASSERT_EQ(n.body.size(), sizeof(PontivarCastAuthInfo));
        PontivarCastAuthInfo info;
        std::memcpy(&info, n.body.data(), sizeof(info));
        EXPECT_EQ(info.mirrorCtrlType, c.info.mirrorCtrlType);
        EXPECT_EQ(info.projCtrlType, c.info.projCtrlType);
        EXPECT_EQ(info.castAuthBits, c.info.castAuthBits);
        EXPECT_EQ(info.castAuthBitsAgain, c.info.castAuthBitsAgain);
        // The words are read after the 309 has arrived, since the client fills them in while it
        // handles the capabilities; read earlier they could still hold old values.
        tagProjectionCConnectCGlbMngrT *r = Record();
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        EXPECT_EQ(PcWordGet(r->mirrorAuthorised), c.mirrorAuthorised);
        EXPECT_EQ(PcWordGet(r->projectionAuthorised), c.projectionAuthorised);
        EXPECT_EQ(PcWordGet(r->connectingListMode), c.listMode);
        EXPECT_EQ(PcWordGet(cfg->trustSwitch), c.mirrorControl);
        EXPECT_EQ(PcWordGet(cfg->featureSwitch), c.projectionControl);
        if (c.listRequested) {
            endpoint::ControlFrame f;
            ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONNECTING_CLIENT_LIST_REQ, kBound, &f));
            EXPECT_TRUE(f.body.empty());
        } else {
            // An absent frame can only be judged once the client has had its chance to send it, so
            // the test waits for the connected state before it expects a count of zero.
            ASSERT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));
            EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_CONNECTING_CLIENT_LIST_REQ), 0u);
        }
    });
}

// Range leaves out its upper end, so this runs rows 0, 1 and 2. A row added to kCapsCases is not
// run until the 3 is raised.
INSTANTIATE_TEST_SUITE_P(Cases, CastAuthFromCaps, ::testing::Range(0, 3));

// ---- Authorisation indication 36104 ----

struct IndicationCase {
    const char *name;
    std::string body;
    PontivarCastAuthInfo info; // all zeros: the fields stay as they were
    u32 mirrorAuthorised;
    u32 projectionAuthorised;
    // The trust words move with the bits as well: 2, trusted, where the bit is set and 0, none,
    // where it is clear.
    u32 mirrorTrust;
    u32 projectionTrust;
    u32 mirrorType;
    u32 projectionType;
};

// An indication without control types keeps the ones stored, which is why "mirror only" still
// reports 2 and 1 from the row before. A malformed indication, or one whose castAuthValue is
// missing, a text or negative, changes no word but is still reported, with a record of zeros.
// Value 0 is different: it is valid, withdraws both authorisations and reports the stored types.
// Because the rows build on each other, moving or removing one changes what the next has to
// expect.
TEST(AuthIndication, EachIndicationSetsTheWordsAndReportsTheRecord)
{
    // One sequence: each row starts from what the row before left.
    const IndicationCase cases[] = {
        {"both bits", "{\"castAuthValue\":3}", {1, 0, 3, 3}, 1, 1, 2, 2, 1, 0},
        {"projection only, both types", "{\"castAuthValue\":2,\"mirrorControlType\":2,\"projectionControlType\":1}",
         {2, 1, 2, 2}, 0, 1, 0, 2, 2, 1},
        {"mirror only, types kept", "{\"castAuthValue\":1}", {2, 1, 1, 1}, 1, 0, 2, 0, 2, 1},
        {"not JSON", "{\"castAuthValue\":", {0, 0, 0, 0}, 1, 0, 2, 0, 2, 1},
        {"no castAuthValue", "{\"mirrorControlType\":3}", {0, 0, 0, 0}, 1, 0, 2, 0, 2, 1},
        {"castAuthValue a text", "{\"castAuthValue\":\"3\"}", {0, 0, 0, 0}, 1, 0, 2, 0, 2, 1},
        {"castAuthValue negative", "{\"castAuthValue\":-1}", {0, 0, 0, 0}, 1, 0, 2, 0, 2, 1},
        {"an array", "[3]", {0, 0, 0, 0}, 1, 0, 2, 0, 2, 1},
        {"nothing", "{\"castAuthValue\":0}", {2, 1, 0, 0}, 0, 0, 0, 0, 2, 1},
    };
    ExpectChildPasses([&cases] {
        Session s(20);
        ASSERT_TRUE(s.Connect());
        size_t k = 0;
        for (const IndicationCase &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, c.body));
            PontivarCastAuthInfo info;
            // Each row, malformed or not, produces exactly one 309, so the running number k finds
            // the record that belongs to it.
            ASSERT_TRUE(s.Indication(k++, &info));
            EXPECT_EQ(info.mirrorCtrlType, c.info.mirrorCtrlType);
            EXPECT_EQ(info.projCtrlType, c.info.projCtrlType);
            EXPECT_EQ(info.castAuthBits, c.info.castAuthBits);
            EXPECT_EQ(info.castAuthBitsAgain, c.info.castAuthBitsAgain);
            tagProjectionCConnectCGlbMngrT *r = Record();
            EXPECT_EQ(PcWordGet(r->mirrorAuthorised), c.mirrorAuthorised);
            EXPECT_EQ(PcWordGet(r->projectionAuthorised), c.projectionAuthorised);
            EXPECT_EQ(PcWordGet(r->mirrorTrustStatus), c.mirrorTrust);
            EXPECT_EQ(PcWordGet(r->projectionTrustStatus), c.projectionTrust);
            EXPECT_EQ(PcWordGet(r->mirrorCtrlType), c.mirrorType);
            EXPECT_EQ(PcWordGet(r->projectionCtrlType), c.projectionType);
        }
    });
}

TEST(AuthIndication, LeavingListModeReportsTheEmptyListOnce)
{
    ExpectChildPasses([] {
        Session s(21);
        ASSERT_TRUE(s.Connect());
        PontivarCastAuthInfo info;
        // 4 is bit 2 alone and switches list mode on; 7 below changes the other bits but keeps bit
        // 2, so no empty list may go out yet.
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, "{\"castAuthValue\":4}"));
        ASSERT_TRUE(s.Indication(0, &info));
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, "{\"castAuthValue\":7}"));
        ASSERT_TRUE(s.Indication(1, &info));
        EXPECT_EQ(PcWordGet(Record()->connectingListMode), 1u);
        EXPECT_EQ(s.capture()->Count(PONTIVAR_ON_CAST_AUTH_LIST), 0u);
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, "{\"castAuthValue\":0}"));
        ASSERT_TRUE(s.Indication(2, &info));
        EXPECT_EQ(PcWordGet(Record()->connectingListMode), 0u);
        // The empty list goes out before the record of the same indication.
        ASSERT_EQ(s.capture()->Count(PONTIVAR_ON_CAST_AUTH_LIST), 1u);
        EXPECT_TRUE(ListIds(s.capture()->Get(PONTIVAR_ON_CAST_AUTH_LIST)).empty());
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, "{\"castAuthValue\":0}"));
        ASSERT_TRUE(s.Indication(3, &info));
        // The second 0 finds list mode already off and reports no list. Waiting for its 309 is
        // enough to know this, because an empty list would have been posted ahead of the record.
        EXPECT_EQ(s.capture()->Count(PONTIVAR_ON_CAST_AUTH_LIST), 1u);
    });
}

TEST(AuthIndication, LosingProjectionWhileSharingStopsTheShare)
{
    ExpectChildPasses([] {
        Session s(22);
        ASSERT_TRUE(s.Connect());
        // The state is set directly, so the stop rule can be tried without a real share running.
        SetZirStatus(PC_STATUS_SEND);
        PontivarCastAuthInfo info;
        // Bit 1 set: the share stays.
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, "{\"castAuthValue\":2}"));
        ASSERT_TRUE(s.Indication(0, &info));
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX), 0u);
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_SEND));
        EXPECT_EQ(PcWordGet(Record()->projectionTrustStatus), ZIR_CLIENT_TRUST_OK);
        // Bit 1 gone: the share stops.
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, "{\"castAuthValue\":1}"));
        endpoint::ControlFrame stop;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX, kBound, &stop));
        EXPECT_TRUE(stop.body.empty());
        ASSERT_TRUE(s.Indication(1, &info));
        // Stopping takes the client back to connected and not to a disconnected state: losing the
        // right to project does not end the session.
        EXPECT_EQ(GetZirStatus(), static_cast<u32>(PC_STATUS_CONNECT));
        EXPECT_EQ(PcWordGet(Record()->projectionTrustStatus), ZIR_CLIENT_TRUST_NONE);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX), 1u);
    });
}

// A running mirror cast ends in two situations. Either bit 0 is lost while the new type is not 2
// and list mode is off, as with 3 followed by 2 under type 1; or type 2 is given up for another
// type, even if bit 0 stays set. Losing the bit is tolerated when the same indication brings type
// 2, or when it brings bit 2, as 6 does.
TEST(AuthIndication, MirrorCastEndsByTheStopRule)
{
    struct Case {
        const char *name;
        std::string before; // sets the previous state, before the mirror cast runs
        std::string after;
        bool stops;
    } cases[] = {
        {"authorisation lost", "{\"castAuthValue\":3,\"mirrorControlType\":1}", "{\"castAuthValue\":2}", true},
        {"authorisation lost into type 2", "{\"castAuthValue\":3,\"mirrorControlType\":1}",
         "{\"castAuthValue\":2,\"mirrorControlType\":2}", false},
        {"type 2 left for 1", "{\"castAuthValue\":3,\"mirrorControlType\":2}",
         "{\"castAuthValue\":3,\"mirrorControlType\":1}", true},
        {"type 2 left for 3", "{\"castAuthValue\":3,\"mirrorControlType\":2}",
         "{\"castAuthValue\":3,\"mirrorControlType\":3}", true},
        {"type 2 kept", "{\"castAuthValue\":3,\"mirrorControlType\":2}", "{\"castAuthValue\":3}", false},
        {"authorisation kept", "{\"castAuthValue\":3,\"mirrorControlType\":1}", "{\"castAuthValue\":1}", false},
        {"list mode holds the cast", "{\"castAuthValue\":3,\"mirrorControlType\":1}", "{\"castAuthValue\":6}", false},
    };
    ExpectChildPasses([&cases] {
        Session s(23);
        ASSERT_TRUE(s.Connect());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            SetZirStatus(PC_STATUS_CONNECT);
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, "{\"castAuthValue\":3}"));
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, c.before));
            // The preparing indications have to be handled completely before the mirror state is
            // set below. Otherwise the stop rule could act on them, and the row would count a stop
            // that its last indication did not cause.
            ASSERT_TRUE(s.Fence());
            SetZirStatus(PC_STATUS_MIRRORING);
            size_t stops = s.capture()->Count(PONTIVAR_ON_STOP_MIRROR_CONTROL);
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_CAST_AUTH_IND, c.after));
            // The fence also serves the rows that expect no stop: a notification caused by the
            // indication would be in the capture before the fence's list.
            ASSERT_TRUE(s.Fence());
            ASSERT_EQ(s.capture()->Count(PONTIVAR_ON_STOP_MIRROR_CONTROL) - stops, c.stops ? 1u : 0u);
            if (c.stops) {
                Notify n = s.capture()->Get(PONTIVAR_ON_STOP_MIRROR_CONTROL, stops);
                EXPECT_EQ(n.param1, 14u);
                EXPECT_EQ(n.param2, 0u);
            }
        }
    });
}

// ---- Authorisation answer 30009 and the list request ----

TEST(SetAuth, AnswerGoesOutAsStyledJsonWithItsZero)
{
    ExpectChildPasses([] {
        Session s(30);
        ASSERT_TRUE(s.Connect());
        ASSERT_EQ(PontivarSetCastAuth(7, 1, 2), 0u);
        endpoint::ControlFrame f;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CAST_AUTH, kBound, &f));
        ASSERT_FALSE(f.body.empty());
        // Here the terminating zero is part of the body, unlike in the trust acknowledgement,
        // which goes out without it.
        EXPECT_EQ(f.body.back(), 0u);
        std::string text = FrameText(f);
        text.pop_back();
        // A line break inside the text distinguishes the styled form from the compact one used for
        // the trust messages.
        EXPECT_NE(text.find('\n'), std::string::npos) << text;
        Json::Value root;
        ASSERT_TRUE(ParseJson(text, &root)) << text;
        EXPECT_EQ(root["clientID"].asUInt(), 7u);
        EXPECT_EQ(root["actionType"].asInt(), 1);
        EXPECT_EQ(root["castAuthValue"].asInt(), 2);

        // Records of the wrong size are refused before anything is sent.
        const u32 values[4] = {1, 2, 3, 4};
        EXPECT_EQ(ProjectionClientSetAuth(PC_API_SET_CAST_AUTH, nullptr, PC_TRUST_SET_AUTH_LEN), 1u);
        EXPECT_EQ(ProjectionClientSetAuth(PC_API_SET_CAST_AUTH, values, 11), 1u);
        EXPECT_EQ(ProjectionClientSetAuth(PC_API_SET_CAST_AUTH, values, 16), 1u);
        EXPECT_EQ(PontivarGetCastClientAuthList(), 0u);
        // This request leaves after the refused answers on the same stream. Once it has arrived, a
        // refused answer that had been sent anyway would have arrived too, so the count of 1 below
        // is final.
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONNECTING_CLIENT_LIST_REQ, kBound));
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_CAST_AUTH), 1u);
    });
}

TEST(SetAuth, WithoutAChannelTheSendsFail)
{
    ExpectChildPasses([] {
        ASSERT_NE(StartClient(), nullptr);
        // The record has the right size, so the result 1 comes from the missing channel and not
        // from the length check.
        const u32 values[3] = {1, 2, 3};
        EXPECT_EQ(ProjectionClientSetAuth(PC_API_SET_CAST_AUTH, values, sizeof(values)), 1u);
        EXPECT_EQ(PontivarGetCastClientAuthList(), 1u);
        EXPECT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 1u);
        EXPECT_EQ(ProjectionStreamingMediaAckTrust(PC_TRUST_CMD_DOVI), 1u);
    });
}

// ---- Trust request, time-out and answer ----

TEST(TrustRequest, AConnectStartsFromFreeDeviceTrust)
{
    ExpectChildPasses([] {
        Session s(31);
        ASSERT_TRUE(s.Connect());
        tagProjectionCConnectCGlbMngrT *r = Record();
        EXPECT_EQ(PcWordGet(r->deviceTrustStatus), ZIR_CLIENT_TRUST_NONE);
        EXPECT_EQ(PcWordGet(r->trustBusyKind), ZIR_TRUST_BUSY_NONE);
        // So the first device request goes out instead of being refused as busy.
        ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 0u);
        EXPECT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ, kBound));
    });
}

// The text of a trust request, compared byte for byte with the frame. The members stand in
// alphabetical order because JsonCpp writes an object's members sorted by name, so the order here
// must not be changed.
std::string TrustText(u32 cmd, const std::string &token)
{
    return "{\"cmdID\":" + std::to_string(cmd) + ",\"rootType\":\"Authorization\",\"verifyToken\":\"" + token + "\"}";
}

// 426 and 427 are reported as results with notify id 0.
size_t Results(NotifyCapture *capture, u32 result)
{
    // Looks through everything captured, so it covers the time since the capture was last cleared,
    // which for a session is the end of Connect.
    size_t n = 0;
    for (const Notify &m : capture->All()) {
        n += (m.id == PONTIVAR_ON_ERROR_NOTIFY && m.param1 == result) ? 1 : 0;
    }
    return n;
}

TEST(TrustRequest, PendingRequestRefusesTheNextAndReportsTheCrossCase)
{
    ExpectChildPasses([] {
        Session s(40);
        ASSERT_TRUE(s.Connect());
        tagProjectionCConnectCGlbMngrT *r = Record();
        ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 0u);
        endpoint::ControlFrame f;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ, kBound, &f));
        // No token has been stored for this serial number, so the request carries an empty one;
        // the zero at the end is sent as well.
        EXPECT_EQ(FrameText(f), TrustText(1, "") + std::string(1, '\0'));
        EXPECT_EQ(PcWordGet(r->deviceTrustStatus), ZIR_CLIENT_TRUST_BUSY);
        EXPECT_EQ(PcWordGet(r->trustBusyKind), ZIR_DOVI_TRUST_BUSY);
        EXPECT_NE(PcWordGet(r->trustTimer), nullptr);

        // While the DOVI request is open both further requests fail, but just the mirror request,
        // being of the other kind, is reported, with 426. The repeated DOVI request is refused
        // without a report, hence the single 426 and no 427 below.
        EXPECT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_MIRROR), 1u);
        EXPECT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 1u);
        ASSERT_TRUE(Drain(s.capture()));
        EXPECT_EQ(Results(s.capture(), 426), 1u);
        EXPECT_EQ(Results(s.capture(), 427), 0u);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ), 1u);

        // The time-out frees the client trust and the timer; the next
        // request starts a new one.
        ProjectionTrustTimeout(nullptr);
        // The handler is called directly here; that the real timer gets to it is checked in
        // TimerEndsAPendingDoviRequestAfterItsTime.
        EXPECT_EQ(PcWordGet(r->deviceTrustStatus), ZIR_CLIENT_TRUST_NONE);
        EXPECT_EQ(PcWordGet(r->trustTimer), nullptr);
        ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 0u);
        // Skips the first request, so the wait is met only by a second frame.
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ, kBound, nullptr, 1));
        EXPECT_NE(PcWordGet(r->trustTimer), nullptr);
    });
}

TEST(TrustRequest, MirrorPendingRefusesDoviWith427)
{
    ExpectChildPasses([] {
        // The default capabilities carry a mirror control type: mirror
        // control is on, the mirror status holds the request, no timer runs.
        Session s(41);
        ASSERT_TRUE(s.Connect());
        tagProjectionCConnectCGlbMngrT *r = Record();
        ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_MIRROR), 0u);
        endpoint::ControlFrame f;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ, kBound, &f));
        EXPECT_EQ(FrameText(f), TrustText(2, "") + std::string(1, '\0'));
        // With mirror control on, the open request is kept in the mirror word and the device word
        // stays free. The busy kind is therefore what makes the DOVI request below fail, as the
        // device word alone would let it pass.
        EXPECT_EQ(PcWordGet(r->mirrorTrustStatus), ZIR_CLIENT_TRUST_BUSY);
        EXPECT_EQ(PcWordGet(r->deviceTrustStatus), ZIR_CLIENT_TRUST_NONE);
        EXPECT_EQ(PcWordGet(r->trustBusyKind), ZIR_MIRROR_TRUST_BUSY);
        EXPECT_EQ(PcWordGet(r->trustTimer), nullptr);
        EXPECT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 1u);
        EXPECT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_MIRROR), 1u);
        ASSERT_TRUE(Drain(s.capture()));
        EXPECT_EQ(Results(s.capture(), 427), 1u);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ), 1u);
        // An unknown command sends nothing.
        ProjectionClientClearTrustState();
        // The state has just been cleared, so the refusal is due to the command number and not to
        // a request still open.
        EXPECT_EQ(ProjectionRequestTrust(9), 1u);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ), 1u);
    });
}

TEST(TrustRequest, ProjectionTrustSubmitsTheCapabilities)
{
    ExpectChildPasses([] {
        Session s(45);
        ASSERT_TRUE(s.Connect());
        SetZirStatus(PC_STATUS_SEND);
        EXPECT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_PROJECTION), 1u); // no submit while sharing
        SetZirStatus(PC_STATUS_CONNECT);
        ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_PROJECTION), 0u);
        // Projection trust is asked for by submitting the capabilities: no trust request frame is
        // sent and no timer started. The count of 1 below also shows that the attempt made while
        // sharing sent nothing.
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA, kBound));
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_SUBMIT_DATA), 1u);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ), 0u);
        EXPECT_EQ(PcWordGet(Record()->trustTimer), nullptr);
    });
}

TEST(TrustRequest, StoredTokenGoesOutUnlessMirrorControlIsOn)
{
    ExpectChildPasses([] {
        // No mirror control type in the capabilities: mirror requests carry
        // the token and run the timer.
        Session s(42, true, MediaCaps(",\"castAuthValue\":3"));
        ASSERT_TRUE(s.Connect());
        const char token[] = "tk-3f9a";
        // Three bytes cover "tk-" without a zero among them. sizeof in the next call is 8, the
        // seven characters and their zero, and is accepted.
        EXPECT_EQ(SetToken(PC_API_SET_TOKEN, token, 3), 1u); // no NUL inside the length
        ASSERT_EQ(SetToken(PC_API_SET_TOKEN, token, sizeof(token)), 0u);
        ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_MIRROR), 0u);
        endpoint::ControlFrame f;
        ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ, kBound, &f));
        EXPECT_EQ(FrameText(f), TrustText(2, token) + std::string(1, '\0'));
        EXPECT_EQ(PcWordGet(Record()->deviceTrustStatus), ZIR_CLIENT_TRUST_BUSY);
        EXPECT_NE(PcWordGet(Record()->trustTimer), nullptr);
        std::string log = pc_test::ClientLogText();
        // The token itself must not appear in the log, even though it was stored and sent.
        EXPECT_EQ(log.find(token), std::string::npos);
    });
}

TEST(TrustRequest, SetTokenWithoutSerialIsRefused)
{
    ExpectChildPasses([] {
        Session s(43, false);
        ASSERT_TRUE(s.Connect());
        const char token[] = "tk-1";
        // Tokens are filed under the device's serial number. This device gave none, so even a
        // well-formed token is refused.
        EXPECT_EQ(SetToken(PC_API_SET_TOKEN, token, sizeof(token)), 1u);
        EXPECT_EQ(SetToken(PC_API_SET_TOKEN, nullptr, 4), 1u);
    });
}

// Device records with changing serial numbers are taken by the 40004
// handler (the receive thread's work) while another thread asks for trust
// and stores tokens under the serial number, as "process" does: the two
// share the serial number without a data race (ThreadSanitizer watches),
// every read takes one whole serial number, and the last record's is the
// one in effect afterwards.
TEST(TrustRequest, SerialNumberIsSharedWithTheReceiveThread)
{
    ExpectChildPasses([] {
        // No connection is made: the handler for device records is called directly from this
        // thread, which then plays the receive thread.
        ASSERT_EQ(ProjectionClientTcpInit(), 0u);
        ASSERT_EQ(ProjectionClientCfgInit(), 0u);
        auto record = [](const std::string &serial) {
            return "{\"deviceCap\":{\"hasCamera\":1,\"hasMic\":1,\"MaxVolume\":100},"
                   "\"deviceSysInfo\":{\"SNR\":\"" + serial + "\"}}";
        };
        // Both serial numbers have the same length and differ in every character after the prefix,
        // so a read that mixes the two equals neither and is counted as torn.
        const std::string serials[] = {"SN-AAAAAAAA", "SN-BBBBBBBB"};
        const std::string texts[] = {record(serials[0]), record(serials[1])};
        const char token[] = "tk-race";
        std::atomic<bool> done{false};
        std::atomic<u32> rounds{0};
        std::atomic<u32> torn{0};
        std::thread process([&] {
            while (!done.load()) {
                (void)SetToken(PC_API_SET_TOKEN, token, sizeof(token));
                // Frees the trust state, so that each turn's request starts afresh and is not
                // turned away because of the one before.
                ProjectionClientClearTrustState();
                (void)ProjectionRequestTrust(PC_TRUST_CMD_DOVI);
                char serial[32];
                u32 len = ProjectionClientGetRemoteSerialNumber(serial, sizeof(serial));
                // Length 0 is allowed, because the loop starts before the first record has given a
                // serial number.
                if (len != 0 && serial != serials[0] && serial != serials[1]) {
                    torn++;
                }
                rounds++;
            }
        });
        // Waits until the other thread has finished a turn; otherwise the 2000 records could all
        // be taken before it starts, and nothing would run side by side.
        ASSERT_TRUE(WaitFor([&] { return rounds.load() != 0; }, kBound));
        // The two texts take turns. The last index is 1999, which is odd, so serials[1] is the one
        // in effect at the end; an odd number of turns would change that.
        for (int i = 0; i < 2000; ++i) {
            const std::string &text = texts[i % 2];
            ProjectionClientTcpRemoteDevCapbility(reinterpret_cast<const u8 *>(text.c_str()),
                                                  static_cast<u32>(text.size() + 1), 0, 0);
        }
        done = true;
        // Joined before the final reads, so they see a state nobody is changing any more.
        process.join();
        EXPECT_EQ(torn.load(), 0u);
        char serial[32];
        EXPECT_EQ(ProjectionClientGetRemoteSerialNumber(serial, sizeof(serial)), serials[1].size());
        EXPECT_EQ(serial, serials[1]);
        // A short buffer takes what fits, terminated.
        char shortBuf[4];
        // Of the four bytes one is kept for the zero, so three characters are copied, and the
        // result is the number copied and not the full length.
        EXPECT_EQ(ProjectionClientGetRemoteSerialNumber(shortBuf, sizeof(shortBuf)), 3u);
        EXPECT_STREQ(shortBuf, "SN-");
        EXPECT_EQ(ProjectionClientGetRemoteSerialNumber(nullptr, 8), 0u);
    });
}

TEST(TrustRequest, TimerEndsAPendingDoviRequestAfterItsTime)
{
    ExpectChildPasses([] {
        Session s(44);
        ASSERT_TRUE(s.Connect());
        // The request's timer runs ten times faster.
        ASSERT_EQ(OsSetRelTimerScale(10), 0u);
        ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 0u);
        ASSERT_EQ(PcWordGet(Record()->deviceTrustStatus), ZIR_CLIENT_TRUST_BUSY);
        // The limit is the full time-out plus 15 seconds, although the timer is sped up, so a slow
        // machine does not fail the test.
        ASSERT_TRUE(WaitFor([] { return PcWordGet(Record()->deviceTrustStatus) == ZIR_CLIENT_TRUST_NONE; },
                            std::chrono::milliseconds(PC_TRUST_TIMEOUT_MS + 15000)));
        // The status can be seen as free a moment before the timer word is cleared, so the word
        // has a wait of its own.
        EXPECT_TRUE(WaitFor([] { return PcWordGet(Record()->trustTimer) == nullptr; }, kBound));
        EXPECT_NE(pc_test::ClientLogText().find("doviTrustStatus is ZIR_CLIENT_TRUST_BUSY"), std::string::npos);
        EXPECT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 0u);
    });
}

// One 61000 answer and what it leaves.
struct ResultCase {
    const char *name;
    std::string body;
    // A function and not an address, because the table is built before the child has connected and
    // fetched the record the word lies in.
    u32 *(*word)(tagProjectionCConnectCGlbMngrT *); // the status the answer sets
    u32 status;
    bool acked;
};

u32 *ClientWord(tagProjectionCConnectCGlbMngrT *r) { return &r->deviceTrustStatus; }
u32 *MirrorWord(tagProjectionCConnectCGlbMngrT *r) { return &r->mirrorTrustStatus; }
u32 *ProjectionWord(tagProjectionCConnectCGlbMngrT *r) { return &r->projectionTrustStatus; }

// The body of a trust result. A negative result leaves verifyResult out, which is how Answer(1,
// -1) builds an answer without one. The token is inserted without escaping.
std::string Answer(int cmd, int result, int reason = 0, const std::string &token = "tk-fresh")
{
    std::string out = "{\"rootType\":\"Authorization\",\"cmdID\":" + std::to_string(cmd);
    if (result >= 0) {
        out += ",\"verifyResult\":" + std::to_string(result);
    }
    return out + ",\"verifyBusyReason\":" + std::to_string(reason) + ",\"verifyToken\":\"" + token + "\"}";
}

// Result 0 trusts and is acknowledged, 1 refuses, and another or missing value leaves no trust.
// Mirror answers differ while mirror control is on: a refusal gives none instead of refused, and
// result 0 with reason 10 is acknowledged but still leaves none. A command that is not known is
// treated like DOVI. A token of 65 characters is too long, yet the trust and the acknowledgement
// stay as they would be without it.
TEST(TrustResult, EachAnswerSetsItsStatusAndAcknowledgesSuccess)
{
    // Mirror control is on (default capabilities).
    const ResultCase cases[] = {
        {"DOVI trusted", Answer(1, 0), ClientWord, ZIR_CLIENT_TRUST_OK, true},
        {"DOVI refused", Answer(1, 1), ClientWord, ZIR_CLIENT_TRUST_REJECT, false},
        {"DOVI other", Answer(1, 7), ClientWord, ZIR_CLIENT_TRUST_NONE, false},
        {"DOVI without a result", Answer(1, -1), ClientWord, ZIR_CLIENT_TRUST_NONE, false},
        {"projection trusted", Answer(0, 0), ProjectionWord, ZIR_CLIENT_TRUST_OK, true},
        {"projection refused", Answer(0, 1), ProjectionWord, ZIR_CLIENT_TRUST_REJECT, false},
        {"mirror trusted", Answer(2, 0), MirrorWord, ZIR_CLIENT_TRUST_OK, true},
        {"mirror trusted after a restart", Answer(2, 0, 10), MirrorWord, ZIR_CLIENT_TRUST_NONE, true},
        {"mirror refused under mirror control", Answer(2, 1, 3), MirrorWord, ZIR_CLIENT_TRUST_NONE, false},
        {"mirror busy", Answer(2, 2, 5), MirrorWord, ZIR_CLIENT_TRUST_NONE, false},
        {"unknown command", Answer(9, 0), ClientWord, ZIR_CLIENT_TRUST_OK, true},
        {"token too long", Answer(1, 0, 0, std::string(65, 't')), ClientWord, ZIR_CLIENT_TRUST_OK, true},
    };
    ExpectChildPasses([&cases] {
        Session s(50);
        ASSERT_TRUE(s.Connect());
        tagProjectionCConnectCGlbMngrT *r = Record();
        for (const ResultCase &c : cases) {
            SCOPED_TRACE(c.name);
            ProjectionClientClearTrustState();
            // The word is set to busy beforehand, so that an expected "none" shows the answer
            // wrote it and was not merely left over from the clearing above.
            PcWordSet(*c.word(r), ZIR_CLIENT_TRUST_BUSY);
            size_t acks = s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK);
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT, c.body));
            ASSERT_TRUE(s.SentFence());
            EXPECT_EQ(PcWordGet(*c.word(r)), c.status);
            ASSERT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK) - acks, c.acked ? 1u : 0u);
            if (c.acked) {
                endpoint::ControlFrame ack;
                // Skips the acknowledgements of earlier rows and takes the one this row caused.
                ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK, kBound, &ack, acks));
                // Sent without its zero byte; the token is the stored one.
                std::string text = FrameText(ack);
                ASSERT_FALSE(text.empty());
                EXPECT_NE(text.back(), '\0');
                Json::Value root;
                ASSERT_TRUE(ParseJson(text, &root)) << text;
                EXPECT_EQ(root["rootType"].asString(), "Authorization");
                EXPECT_TRUE(root["verifyToken"].isString());
            }
        }
        // The token of the answers must not get into the log either, whatever their result.
        EXPECT_EQ(pc_test::ClientLogText().find("tk-fresh"), std::string::npos);
    });
}

// The stored token cannot be seen directly in an answer, so each step asks for DOVI trust
// afterwards and reads the token from the request. The steps share one store: "tk-refused" from
// the second step is still there after the last, because none of the three answers between
// replaces it.
TEST(TrustResult, DoviAnswersStoreTheReceivedToken)
{
    ExpectChildPasses([] {
        Session s(51);
        ASSERT_TRUE(s.Connect());
        struct Step {
            std::string answer;
            std::string tokenAfter; // what the next DOVI request carries
        } steps[] = {
            {Answer(1, 0, 0, "tk-granted"), "tk-granted"},
            {Answer(1, 1, 0, "tk-refused"), "tk-refused"}, // a refusal replaces the token
            {Answer(1, 7, 0, "tk-other"), "tk-refused"},   // other results keep it
            {Answer(2, 0, 0, "tk-mirror"), "tk-refused"},  // mirror under mirror control keeps it
            {Answer(1, 0, 0, std::string(65, 'x')), "tk-refused"}, // an over-long token is not taken
        };
        size_t requests = 0;
        for (const Step &st : steps) {
            SCOPED_TRACE(st.answer);
            ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT, st.answer));
            // The answer has to be handled before the state is cleared and the request sent, or
            // the request would still carry the token from the step before.
            ASSERT_TRUE(s.Fence());
            ProjectionClientClearTrustState();
            ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 0u);
            endpoint::ControlFrame f;
            // One request is sent per step, so requests is both the number already seen and the
            // number to skip.
            ASSERT_TRUE(s.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_TRUST_REQ, kBound, &f, requests++));
            EXPECT_EQ(FrameText(f), TrustText(1, st.tokenAfter) + std::string(1, '\0'));
        }
    });
}

TEST(TrustResult, WithoutSerialNothingIsAcknowledged)
{
    ExpectChildPasses([] {
        Session s(52, false);
        ASSERT_TRUE(s.Connect());
        ASSERT_TRUE(s.Inject(PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT, Answer(1, 0)));
        ASSERT_TRUE(s.SentFence());
        // The trust takes effect without a serial number too; what is left out is just the
        // acknowledgement.
        EXPECT_EQ(PcWordGet(Record()->deviceTrustStatus), ZIR_CLIENT_TRUST_OK);
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK), 0u);
    });
}

TEST(TrustResult, MalformedAnswersChangeNothingButFreeTheTimer)
{
    ExpectChildPasses([] {
        Session s(53);
        ASSERT_TRUE(s.Connect());
        tagProjectionCConnectCGlbMngrT *r = Record();
        // Each body fails at a different point: JSON that breaks off, JSON that is not an object,
        // an empty text, a text without its zero, and no bytes at all.
        const std::vector<Bytes> bodies = {
            endpoint::TextData("{\"cmdID\":1,\"verifyResult\":"),
            endpoint::TextData("[0]"),
            endpoint::TextData(""),
            Bytes{'{', '}'}, // no zero byte
            {},
        };
        for (const Bytes &b : bodies) {
            ProjectionClientClearTrustState();
            ASSERT_EQ(ProjectionRequestTrust(PC_TRUST_CMD_DOVI), 0u);
            // Makes sure that a timer is running before the answer comes, so that its absence
            // afterwards is the answer's doing.
            ASSERT_NE(PcWordGet(r->trustTimer), nullptr);
            ASSERT_TRUE(s.ep().SendPayload(endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_TRUST_RESULT, b)));
            ASSERT_TRUE(s.SentFence());
            // The bad answer stops the timer but decides nothing, so the request stays open. The
            // clearing at the start of the next round frees it; without that the next request
            // would be refused as busy.
            EXPECT_EQ(PcWordGet(r->deviceTrustStatus), ZIR_CLIENT_TRUST_BUSY);
            EXPECT_EQ(PcWordGet(r->trustTimer), nullptr);
        }
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_TRUST_ACK), 0u);
    });
}

}  // namespace
