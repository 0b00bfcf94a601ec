// The multicast diagnosis item, run as the graphical program runs it:
// through the real inspection server in the test process, against the
// endpoint stand-in that receives the detection request (20017) and sends
// the answer (21017) the test gives it. The probe cases run in a network
// namespace of their own, where multicast on lo reaches this process and a
// socat peer sends the group its datagram.
//
// Every case starts the client in a forked child (its global state exists
// once per process) against a stand-in on a loopback address of its own.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "pc_diagnosis.h"
#include "pc_dispatch.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "inspect_server_internal.h"
#include "nuvi_testing.h"
#include "om_inspect_client.h"
#include "om_inspect_server.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "pontivar_types.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::RunProgram;
using nuvi::testing::WaitFor;

constexpr auto kBound = std::chrono::seconds(20);

// ---- the inspection service and a run of the item ----

// The server's log lines, through its test observer.
std::mutex g_serverLogLock;
std::vector<std::string> g_serverLog;  // guarded by g_serverLogLock

void ServerLog(u8, const char *, const char *text)
{
    std::lock_guard<std::mutex> hold(g_serverLogLock);
    g_serverLog.push_back(text);
}

// Runs of the item whose "running" answer the server has taken and now waits on.
size_t WaitsStarted()
{
    std::lock_guard<std::mutex> hold(g_serverLogLock);
    return static_cast<size_t>(
        std::count(g_serverLog.begin(), g_serverLog.end(), std::string("start wait[" PC_DIAG_MULTICAST_ITEM "]")));
}

void StartInspectService()
{
    ASSERT_TRUE(pc_test::StartLogServer());
    InspectSetLogObserverForTest(ServerLog);
    std::thread([] { (void)NuviInspectTaskMain(nullptr); }).detach();
    ASSERT_TRUE(WaitFor([] { return NuviOmInspectGetServerState("probe", 6) == INSPECT_STATE_IDLE; }, kBound));
}

std::string Field(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

struct Verdict {
    std::string state;
    std::string detect;
    std::string multicast;
    std::string network;
};

bool operator==(const Verdict &a, const Verdict &b)
{
    return a.state == b.state && a.detect == b.detect && a.multicast == b.multicast && a.network == b.network;
}

std::ostream &operator<<(std::ostream &os, const Verdict &v)
{
    return os << v.state << " (" << v.detect << ", " << v.multicast << ", " << v.network << ")";
}

// The result record as a verdict; the data must be the whole JSON object.
Verdict VerdictOf(const tagNuviOmInspectionResult &r)
{
    Verdict v;
    v.state = Field(r.state, sizeof(r.state));
    std::string text = Field(r.text, sizeof(r.text));
    Json::Value root;
    std::string errors;
    if (!pc_test::ParseJson(text, &root, &errors) || !root.isObject()) {
        v.detect = "<not JSON: " + text + ">";
        return v;
    }
    v.detect = root["detectAbi"].asString();
    v.multicast = root["multicastAbi"].asString();
    v.network = root["networkAbi"].asString();
    EXPECT_EQ(root.size(), 3u) << text;
    return v;
}

// One run of the item through the inspection server, on a thread of its own:
// the server answers once the item's final verdict came (or its time-out).
class ItemRun {
public:
    ItemRun()
        : thread_([this] {
              tagNuviOmInspectionRequestMsg req{};
              req.data = kRequest;
              req.len = static_cast<u32>(sizeof(kRequest));
              status_ = NuviOmInspectSyncRequest(&req, &result_);
              done_.store(true);
          })
    {
    }
    // The server answers every run, at the latest at the item's time-out.
    ~ItemRun()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    ItemRun(const ItemRun &) = delete;
    ItemRun &operator=(const ItemRun &) = delete;

    // False when the server did not answer within the bound.
    bool Wait()
    {
        if (!WaitFor([this] { return done_.load(); }, kBound)) {
            return false;
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        return status_ == 0;
    }
    Verdict verdict() const
    {
        EXPECT_EQ(Field(result_.name, sizeof(result_.name)), PC_DIAG_MULTICAST_ITEM);
        return VerdictOf(result_);
    }

private:
    static constexpr char kRequest[] = "{\"name\":\"" PC_DIAG_MULTICAST_ITEM "\"}";
    tagNuviOmInspectionResult result_{};
    u32 status_ = 0xFFFFFFFFu;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

Verdict RunAtOnce()
{
    ItemRun run;
    EXPECT_TRUE(run.Wait()) << "no answer";
    return run.verdict();
}

Verdict Same(const char *state, const char *text)
{
    return Verdict{state, text, text, text};
}

// ---- the connected endpoint ----

const char kMulticastCaps[] =
    R"({"deviceCap":{"hasCamera":1,"hasMic":1,"MaxVolume":100},)"
    R"("controlCap":{"mirrorProjection":{"isSupport":1,"status":1,"supportMultiDetection":1}}})";

pc_test::SessionOptions Options(const std::string &deviceCaps)
{
    pc_test::SessionOptions o;
    o.address = pc_test::OwnLoopback(0);
    o.deviceCapsJson = deviceCaps;
    o.password = "975310";
    o.bound = kBound;
    o.waitDeviceRecord = true;
    return o;
}

// The stand-in, connected, with the inspection service up before the client
// registers its item.
class Session : public pc_test::EndpointSession {
public:
    explicit Session(const std::string &deviceCaps = kMulticastCaps) : EndpointSession(Options(deviceCaps)) {}

    bool Up()
    {
        StartInspectService();
        return !::testing::Test::HasFatalFailure() && Connect();
    }

    // The next detection request arrives; the endpoint answers each text in
    // turn. It answers once the server waits for the verdict: a verdict
    // that came before the server took the item's "running" answer would be
    // overwritten by it.
    bool Answer(const std::vector<std::string> &texts)
    {
        if (!ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT, kBound, nullptr, requests_++)) {
            ADD_FAILURE() << "no detection request " << requests_;
            return false;
        }
        if (!WaitFor([this] { return WaitsStarted() >= requests_; }, kBound)) {
            ADD_FAILURE() << "the server does not wait for run " << requests_;
            return false;
        }
        for (const std::string &text : texts) {
            if (!Inject(PROJECTION_C_TCP_SRV_2_CLT_MULTICAST_INSPECT_RESULT, text)) {
                return false;
            }
        }
        return true;
    }

    // A new device record, handled once its report reached the application.
    bool SendDeviceCaps(const std::string &json)
    {
        size_t seen = capture()->Count(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY);
        return Inject(endpoint::kMsgRemoteDevCap, json) &&
               capture()->WaitNotify(PONTIVAR_ON_REMOTE_DEV_CAPABILITYS_NOTIFY, kBound, seen);
    }

    size_t requests() const { return requests_; }

private:
    size_t requests_ = 0;
};

void SetLocalAddr(const char *addr)
{
    ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    ASSERT_NE(http, nullptr);
    ASSERT_LT(std::strlen(addr), sizeof(http->localAddr));
    std::strcpy(http->localAddr, addr);
}

// ---- a network namespace of the child's own ----

std::string NamespaceUnavailable()
{
    int status = nuvi::testing::RunInChild([] { _exit(unshare(CLONE_NEWNET) == 0 ? 0 : 3); });
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "a network namespace cannot be made here (needs root)";
    }
    std::string version;
    if (!RunProgram({"ip", "-V"}, &version) || !RunProgram({"socat", "-V"}, &version)) {
        return "ip or socat is not on PATH";
    }
    return std::string();
}

// lo up, multicast on lo, and the multicast range routed to it.
void EnterOwnNetNamespace()
{
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << std::strerror(errno);
    ASSERT_TRUE(RunProgram({"ip", "link", "set", "lo", "up"}));
    ASSERT_TRUE(RunProgram({"ip", "link", "set", "lo", "multicast", "on"}));
    ASSERT_TRUE(RunProgram({"ip", "route", "add", "224.0.0.0/4", "dev", "lo"}));
}

// Whether a socket of this namespace is a member of group.
bool GroupJoined(const char *group)
{
    in_addr addr{};
    if (inet_pton(AF_INET, group, &addr) != 1) {
        return false;
    }
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08X", addr.s_addr);
    return nuvi::testing::ReadFile("/proc/net/igmp").find(hex) != std::string::npos;
}

bool SendDatagram(const char *group, u32 port)
{
    const std::string payload = pc_test::TestRoot() + "/datagram";
    nuvi::testing::WriteFile(payload, "multicast probe datagram\n");
    return RunProgram({"socat", "-u", "OPEN:" + payload,
                       "UDP4-DATAGRAM:" + std::string(group) + ":" + std::to_string(port) +
                           ",ip-multicast-if=127.0.0.1"});
}

std::string ProbeAnswer(const char *group, u32 port)
{
    return std::string(R"({"isSupportMulticast":1,"multiIp":")") + group + R"(","multiPort":)" +
           std::to_string(port) + "}";
}

// ---- cases ----

TEST(MulticastDiagnosis, WithoutAConnectedEndpointAnswersAtOnceNotConnected)
{
    ExpectChildPasses([] {
        StartInspectService();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        // The start-up registers the item.
        ASSERT_NE(pc_test::StartClient(), nullptr);
        EXPECT_EQ(RunAtOnce(), Same("success", "not_connected"));
        // Registration happens once per process.
        EXPECT_EQ(DiagnosisManager::GetInstance()->RegisterDiagnosisItem(), 1u);
        EXPECT_EQ(DiagnosisManager::GetInstance()->UnregisterDiagnosisItem(), 0u);
        EXPECT_EQ(DiagnosisManager::GetInstance()->UnregisterDiagnosisItem(), 1u);
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(pc_test::Occurrences(log, "Diagnosis manager initialize succeed."), 1u);
        EXPECT_EQ(pc_test::Occurrences(log, "Multicast detect end, not connected."), 1u);
        EXPECT_EQ(pc_test::Occurrences(log, "Diagnosis manager has been initialized."), 1u);
    });
}

TEST(MulticastDiagnosis, AnEndpointWithoutImageControlOrMulticastDetectionAnswersAtOnce)
{
    ExpectChildPasses([] {
        Session s(R"({"deviceCap":{"hasCamera":1}})");
        ASSERT_TRUE(s.Up());
        EXPECT_EQ(RunAtOnce(), Same("success", "mirror_control_err"));
        ASSERT_TRUE(s.SendDeviceCaps(R"({"controlCap":{"mirrorProjection":{"isSupport":1}}})"));
        // The longest verdicts still fit the result's data whole.
        EXPECT_EQ(RunAtOnce(), Same("success", "multicast_detect_err"));
        EXPECT_EQ(s.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_MULTICAST_DETECT), 0u);
    });
}

TEST(MulticastDiagnosis, EndpointAnswersThatNeedNoProbeSettleTheVerdict)
{
    const std::string longIp(PC_DIAG_MULTI_IP_MAX + 1, '2');
    struct Case {
        const char *name;
        std::string answer;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"no multicast, network error", R"({"isSupportMulticast":0,"errCode":2})",
         {"success", "supported", "proj_network_err", "unicast_err"}},
        {"no multicast, unicast error", R"({"isSupportMulticast":0,"errCode":1})",
         {"success", "supported", "unicast_err", "unicast_err"}},
        {"no multicast, no error code", R"({"isSupportMulticast":0})",
         {"success", "supported", "supported", "unicast_err"}},
        {"no multicast, unknown error code", R"({"isSupportMulticast":0,"errCode":9})",
         {"success", "supported", "unicast_err", "unicast_err"}},
        {"support flag missing counts as none", R"({"errCode":2})",
         {"success", "supported", "proj_network_err", "unicast_err"}},
        {"support flag mistyped counts as none", R"({"isSupportMulticast":"1","errCode":2})",
         {"success", "supported", "proj_network_err", "unicast_err"}},
        {"port above 65535", R"({"isSupportMulticast":1,"multiIp":"239.1.2.3","multiPort":70000})",
         {"fail", "supported", "supported", "other"}},
        {"no address", R"({"isSupportMulticast":1,"multiPort":5000})", {"fail", "supported", "supported", "other"}},
        {"empty address", R"({"isSupportMulticast":1,"multiIp":"","multiPort":5000})",
         {"fail", "supported", "supported", "other"}},
        {"address longer than 45 characters",
         R"({"isSupportMulticast":1,"multiIp":")" + longIp + R"(","multiPort":5000})",
         {"fail", "supported", "supported", "other"}},
        {"unicast address", R"({"isSupportMulticast":1,"multiIp":"10.1.2.3","multiPort":5000})",
         {"fail", "supported", "supported", "other"}},
        {"IPv6 group", R"({"isSupportMulticast":1,"multiIp":"ff02::1","multiPort":5000})",
         {"fail", "supported", "supported", "other"}},
        {"not an address", R"({"isSupportMulticast":1,"multiIp":"239.1.2.3; reboot","multiPort":5000})",
         {"fail", "supported", "supported", "other"}},
    };
    ExpectChildPasses([&cases] {
        Session s;
        ASSERT_TRUE(s.Up());
        for (const Case &c : cases) {
            ItemRun run;
            ASSERT_TRUE(s.Answer({c.answer})) << c.name;
            ASSERT_TRUE(run.Wait()) << c.name;
            EXPECT_EQ(run.verdict(), c.verdict) << c.name;
        }
    });
}

TEST(MulticastDiagnosis, MalformedAnswersReportNothing)
{
    ExpectChildPasses([] {
        Session s;
        ASSERT_TRUE(s.Up());
        ItemRun run;
        // Each of these is refused; the run ends only with the valid answer after them.
        ASSERT_TRUE(s.Answer({"", "not json", "[0]", R"({"isSupportMulticast":0,)", R"({"isSupportMulticast":0}x)",
                              R"({"isSupportMulticast":0,"errCode":2})"}));
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(run.verdict(), (Verdict{"success", "supported", "proj_network_err", "unicast_err"}));
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(pc_test::Occurrences(log, "json string is null"), 1u);
        EXPECT_EQ(pc_test::Occurrences(log, "json parse failed"), 4u);
    });
}

// Runs body with a connected session in a network namespace of its own,
// in a child; the test is skipped where no namespace can be made.
void ProbeInOwnNamespace(void (*body)(Session &s))
{
    std::string why = NamespaceUnavailable();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    ExpectChildPasses([body] {
        EnterOwnNetNamespace();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        Session s;
        ASSERT_TRUE(s.Up());
        body(s);
    });
}

TEST(MulticastProbe, FailsWithoutAUsableLocalAddress)
{
    ProbeInOwnNamespace([](Session &s) {
        // Missing, not an address, and an address of no interface here.
        for (const char *local : {"", "not-an-address", "192.0.2.1"}) {
            ItemRun run;
            SetLocalAddr(local);
            ASSERT_TRUE(s.Answer({ProbeAnswer("239.1.2.3", 45678)})) << local;
            ASSERT_TRUE(run.Wait()) << local;
            EXPECT_EQ(run.verdict(), (Verdict{"fail", "supported", "supported", "other"})) << local;
        }
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(pc_test::Occurrences(log, "Failed to get local addr"), 2u);
        EXPECT_EQ(pc_test::Occurrences(log, "PLOV_SetSockOpt(IP_ADD_MEMBERSHIP) failed"), 1u);
    });
}

TEST(MulticastProbe, ReportsWhetherTheGroupDeliversADatagram)
{
    ProbeInOwnNamespace([](Session &s) {
        SetLocalAddr("127.0.0.1");

        // A reachable group that stays silent for the probe's 5 s.
        {
            ItemRun run;
            ASSERT_TRUE(s.Answer({ProbeAnswer("239.1.2.3", 45678)}));
            ASSERT_TRUE(WaitFor([] { return GroupJoined("239.1.2.3"); }, kBound));
            ASSERT_TRUE(run.Wait());
            EXPECT_EQ(run.verdict(), (Verdict{"success", "supported", "supported", "network_err"}));
            EXPECT_TRUE(pc_test::WaitClientLog("cannot recv data from multiport in 5s.", kBound));
        }
        // A group that receives a datagram once the probe joined it.
        {
            ItemRun run;
            ASSERT_TRUE(s.Answer({ProbeAnswer("239.1.2.4", 45679)}));
            ASSERT_TRUE(WaitFor([] { return GroupJoined("239.1.2.4"); }, kBound));
            ASSERT_TRUE(SendDatagram("239.1.2.4", 45679));
            ASSERT_TRUE(run.Wait());
            EXPECT_EQ(run.verdict(), (Verdict{"success", "supported", "supported", "no_abnormal"}));
            EXPECT_TRUE(pc_test::WaitClientLog("recv data from multiport succeed.", kBound));
        }
    });
}

}  // namespace
