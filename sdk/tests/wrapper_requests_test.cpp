// Tests of the share-service controller: Create over a staged install tree
// (a signed boot file, the user's storage folder) with the real projection
// client, the argument checks of the requests (what reaches the client is
// read from its log), and a session through the facade against the endpoint
// stand-in. Every case that starts the client runs in a forked child: the
// client and the service boot exist once per process.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc_devices.h"
#include "pc_dispatch.h"
#include "pc_log.h"
#include "pc_notify.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_client.h"
#include "share_service_controller.h"

namespace {

using device::nuvi::DeviceInfo;
using device::nuvi::IShareEventHandler;
using device::nuvi::LogInfo;
using device::nuvi::ShareAppScreenInfo;
using device::nuvi::ShareAppErr;
using device::nuvi::ShareAppServerStatus;
using device::nuvi::ShareServiceController;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

constexpr auto kBound = std::chrono::seconds(15);

// Every event the facade hands over, as text, with the thread it came on.
class RecordingHandler : public IShareEventHandler {
public:
    struct Event {
        std::string text;
        std::thread::id thread;
    };

    void OnError(ShareAppErr code, std::string text, void *extra) override
    {
        Add("OnError " + std::to_string(code) + " '" + text + "'" + (extra != nullptr ? " extra" : ""));
    }
    void OnDiscoverFailed(ShareAppErr code, std::string text) override
    {
        Add("OnDiscoverFailed " + std::to_string(code) + " '" + text + "'");
    }
    void OnConnectResult(DeviceInfo *info) override
    {
        Add("OnConnectResult " + (info != nullptr ? info->address + " " + info->siteName : std::string("null")));
    }
    void OnDisconnectResult(int reason) override { Add("OnDisconnectResult " + std::to_string(reason)); }
    void OnShareStatusChangedNotify(ShareAppServerStatus status, ShareAppErr reason) override
    {
        Add("OnShareStatusChangedNotify " + std::to_string(status) + " " + std::to_string(reason));
    }

    // Events that came on the calling thread of this test.
    std::vector<std::string> OnThread(std::thread::id thread) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> out;
        for (const Event &e : events_) {
            if (e.thread == thread) {
                out.push_back(e.text);
            }
        }
        return out;
    }
    size_t Count(const std::string &prefix) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const Event &e : events_) {
            n += e.text.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        }
        return n;
    }
    bool Wait(const std::string &prefix)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, kBound, [&] {
            for (const Event &e : events_) {
                if (e.text.compare(0, prefix.size(), prefix) == 0) {
                    return true;
                }
            }
            return false;
        });
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.clear();
    }

private:
    void Add(std::string text)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            events_.push_back({std::move(text), std::this_thread::get_id()});
        }
        arrived_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Event> events_;  // guarded by lock_
};

// A handler of the base type only: not one the facade can dispatch to.
class OtherHandler : public IEventHandler {};

bool MakeDirs(const std::string &path)
{
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (at == std::string::npos) {
            return true;
        }
    }
}

// Signs a boot file with the build's development key, as the install does.
bool Sign(const std::string &file)
{
    const char *bin = std::getenv("NUVI_TEST_BINARY_DIR");
    if (bin == nullptr) {
        return false;
    }
    std::string key = std::string(bin) + "/keys/boot_signing_key.pem";
    return nuvi::testing::RunProgram(
        {"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", file, "-out", file + ".sig"});
}

// An install tree as the controller expects it: "<install>/config/" with
// the shipped om files and a boot file that starts no service, and a HOME
// holding the user's storage folder. Made by the test process; the child
// points its environment at it.
class StagedTree {
public:
    struct Shape {
        bool configFolder = true;
        bool signedBoot = true;
        bool storageFolder = true;
    };

    explicit StagedTree(Shape shape)
    {
        const std::string config = install() + "/config";
        EXPECT_TRUE(MakeDirs(install()));
        EXPECT_TRUE(MakeDirs(home()));
        EXPECT_TRUE(MakeDirs(tmp_.file("data")));
        if (shape.storageFolder) {
            EXPECT_TRUE(MakeDirs(home() + "/.log/" PONTIVAR_APPLICATION_ID));
        }
        if (!shape.configFolder) {
            return;
        }
        EXPECT_TRUE(MakeDirs(config + "/om"));
        EXPECT_TRUE(MakeDirs(config + "/os"));
        for (const char *f : {"config_default.xml", "config_capability.xml", "log_config.xml"}) {
            std::string shipped = nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/om/") + f);
            EXPECT_FALSE(shipped.empty()) << f;
            WriteFile(config + "/om/" + f, shipped);
        }
        // One blank line: a readable boot file that lists no service.
        const std::string boot = config + "/os/bootfile";
        WriteFile(boot, "\n");
        if (shape.signedBoot) {
            EXPECT_TRUE(Sign(boot)) << "the build's boot signing key is needed";
        }
    }

    std::string install() const { return tmp_.file("install"); }
    std::string home() const { return tmp_.file("home"); }

    // In the child: the controller and the services find this tree.
    void Export() const
    {
        setenv(PONTIVAR_INSTALL_ROOT_ENV, install().c_str(), 1);
        setenv("HOME", home().c_str(), 1);
        setenv("NUVI_DATA_ROOT", tmp_.file("data").c_str(), 1);
        setenv("NUVI_MNT_ROOT", tmp_.file("data").c_str(), 1);
    }

private:
    TempDir tmp_;
};

AppInfo TestApp()
{
    AppInfo info;
    info.appId = "pontivar-test";
    info.appParam = "1024";
    return info;
}

// In a child: the log server (so the client's log is written), then Create
// over the staged tree. The handler lives until the child ends.
ShareServiceController *StartFacade(const StagedTree &tree, RecordingHandler **handler)
{
    alarm(300);
    tree.Export();
    if (!pc_test::StartLogServer()) {
        ADD_FAILURE() << "log server";
        return nullptr;
    }
    *handler = new RecordingHandler();
    ShareServiceController *ctrl = ShareServiceController::GetInstance();
    int ret = ctrl->Create(TestApp(), *handler);
    if (ret != 0) {
        ADD_FAILURE() << "Create returned " << ret;
        return nullptr;
    }
    return ctrl;
}

// ---- Create ----

TEST(Create, StagedTreeStartsTheClientAndASecondCreateIsRefused)
{
    StagedTree tree({});
    ExpectChildPasses([&] {
        RecordingHandler *handler = nullptr;
        ShareServiceController *ctrl = StartFacade(tree, &handler);
        ASSERT_NE(ctrl, nullptr);
        EXPECT_EQ(ctrl->EventHandler(), handler);
        i32 status = -1;
        ASSERT_EQ(PontivarGetShareStatus(&status), 0u);
        EXPECT_EQ(status, 3);
        EXPECT_EQ(ctrl->GetShareStatus(), 3);
        // The projection client starts once: the second Create replaces the
        // handler and is refused.
        RecordingHandler second;
        EXPECT_EQ(ctrl->Create(TestApp(), &second), 7);
        EXPECT_EQ(ctrl->EventHandler(), &second);
        ASSERT_EQ(ctrl->Create(TestApp(), handler), 7);
    });
}

TEST(Create, AFailedRootOrBootStopsBeforeTheClientStarts)
{
    struct Case {
        const char *name;
        StagedTree::Shape shape;
        bool unsetHome;
    };
    const Case cases[] = {
        {"storage folder missing", {true, true, false}, false},
        // The storage root is then "/.log/com.varnok.pontivar/", which does not exist.
        {"HOME unset", {true, true, true}, true},
        {"configuration folder missing", {false, false, true}, false},
        {"boot file not signed", {true, false, true}, false},
    };
    ASSERT_FALSE(nuvi::testing::FileExists("/.log/" PONTIVAR_APPLICATION_ID)) << "the test needs it absent";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StagedTree tree(c.shape);
        ExpectChildPasses([&] {
            alarm(120);
            tree.Export();
            if (c.unsetHome) {
                unsetenv("HOME");
            }
            // The log server up as for a good start, so only the facade's own
            // checks keep the client from starting.
            ASSERT_TRUE(pc_test::StartLogServer());
            RecordingHandler handler;
            ShareServiceController *ctrl = ShareServiceController::GetInstance();
            EXPECT_EQ(ctrl->Create(TestApp(), &handler), 7);
            // The handler was stored before the failing step.
            EXPECT_EQ(ctrl->EventHandler(), &handler);
            // The facade never started the client: a start here is its first.
            u32 first = 1;
            EXPECT_NE(pc_test::StartClientForTest(&first), nullptr);
            EXPECT_EQ(first, 0u);
        });
    }
}

TEST(Create, HandlerAndIdentityChecks)
{
    ExpectChildPasses([] {
        alarm(60);
        // No install tree: an accepted identity gets as far as the roots (7).
        TempDir empty;
        setenv(PONTIVAR_INSTALL_ROOT_ENV, empty.file("none").c_str(), 1);
        ShareServiceController *ctrl = ShareServiceController::GetInstance();
        EXPECT_EQ(ctrl, ShareServiceController::GetInstance());
        RecordingHandler handler;
        OtherHandler other;
        struct Case {
            const char *name;
            size_t idLen;
            size_t paramLen;
            int expected;
        };
        const Case identities[] = {
            {"longest id and parameter", 127, 128, 7},
            {"id of 128", 128, 4, 1},
            {"parameter of 129", 13, 129, 1},
            {"empty id", 0, 4, 1},
            {"empty parameter", 13, 0, 1},
        };
        for (const Case &c : identities) {
            SCOPED_TRACE(c.name);
            AppInfo info;
            info.appId.assign(c.idLen, 'a');
            info.appParam.assign(c.paramLen, '1');
            EXPECT_EQ(ctrl->Create(info, &handler), c.expected);
            // The length check comes after the handler is stored.
            EXPECT_EQ(ctrl->EventHandler(), &handler);
        }
        // A null handler or one of another type clears the stored handler.
        EXPECT_EQ(ctrl->Create(TestApp(), nullptr), 4);
        EXPECT_EQ(ctrl->EventHandler(), nullptr);
        EXPECT_EQ(ctrl->Create(TestApp(), &handler), 7);
        ASSERT_EQ(ctrl->EventHandler(), &handler);
        EXPECT_EQ(ctrl->Create(TestApp(), &other), 4);
        EXPECT_EQ(ctrl->EventHandler(), nullptr);

        EXPECT_EQ(ctrl->GetKitVersion(), "v1.0.0");
        EXPECT_TRUE(ctrl->HasFeature("mirror"));
        EXPECT_TRUE(ctrl->HasFeature(""));
        EXPECT_EQ(ctrl->Destory(), 0);
    });
}

TEST(Create, SetLogBeforeCreateAppliesTheFolder)
{
    TempDir logs;
    ExpectChildPasses([&] {
        ShareServiceController *ctrl = ShareServiceController::GetInstance();
        LogInfo info;
        info.logPath = logs.path();
        info.logLevel = 4;
        info.enable = true;
        EXPECT_EQ(ctrl->SetLog(info), 0);
        // An empty folder: the OS layer refuses it and the client is not asked.
        info.logPath.clear();
        EXPECT_EQ(ctrl->SetLog(info), 4);
    });
}

// ---- argument checks: what reaches the projection client ----

struct RequestCase {
    const char *name;
    std::function<int(ShareServiceController &)> call;
    int expected;
    const char *clientLine;  // what the client logs when the call reaches it
    bool reaches;
    bool discoverFailure;  // OnError and OnDiscoverFailed on the calling thread
};

std::string Chars(size_t n, char c = '1')
{
    return std::string(n, c);
}

std::list<std::string> Addresses(size_t n)
{
    std::list<std::string> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back("127.0.0." + std::to_string(i + 1));
    }
    return out;
}

const char kDiscoverLine[] = "interface called PontivarDiscover";
const char kResolveLine[] = "interface called PontivarResolveIP";
const char kConnectLine[] = "interface called PontivarConnect";

std::vector<RequestCase> RequestCases()
{
    using C = ShareServiceController;
    static char buffer[4097] = {};
    return {
        // Discover: every failure is also reported to the handler.
        {"discover code with ';'", [](C &c) { return c.Discover("12;34", "", 0); }, 4, kDiscoverLine, false, true},
        {"discover empty code", [](C &c) { return c.Discover("", "", 0); }, 4, kDiscoverLine, false, true},
        {"discover code of 128", [](C &c) { return c.Discover(Chars(128), "", 0); }, 4, kDiscoverLine, false, true},
        // 127 characters pass the facade; the client takes at most 63.
        {"discover code of 127", [](C &c) { return c.Discover(Chars(127), "", 0); }, 7, kDiscoverLine, true, true},
        {"discover address with '..'", [](C &c) { return c.Discover("ABCDEF", "lookup..x", 0); }, 4, kDiscoverLine,
         false, true},
        {"discover address of 257", [](C &c) { return c.Discover("ABCDEF", Chars(257, 'a'), 0); }, 4, kDiscoverLine,
         false, true},
        {"discover address of 256", [](C &c) { return c.Discover("ABCDEF", Chars(256, 'a'), 0); }, 4, kDiscoverLine,
         false, true},
        {"discover port 65536", [](C &c) { return c.Discover("ABCDEF", "", 65536); }, 4, kDiscoverLine, false, true},
        {"discover port 65535", [](C &c) { return c.Discover("ABCDEF", "", 65535); }, 0, kDiscoverLine, true, false},
        // ResolveIP: the client's code unchanged, never a handler call of its own.
        {"resolve text with '|'", [](C &c) { return c.ResolveIP("1|2", "", 0); }, 4, kResolveLine, false, false},
        {"resolve text of 127", [](C &c) { return c.ResolveIP(Chars(127), "", 0); }, 18, kResolveLine, true, false},
        // Connect: check (B) before anything is copied; the client's own code after.
        {"connect address with '..'",
         [](C &c) { return c.Connect({"127.0.0.1", "10.0..1"}, 0, "246810"); }, 4, kConnectLine, false, false},
        {"connect address of 128", [](C &c) { return c.Connect({"127.0.0.1", Chars(128, 'a')}, 0, "246810"); }, 4,
         kConnectLine, false, false},
        {"connect password of 129", [](C &c) { return c.Connect(Addresses(1), 0, Chars(129)); }, 4, kConnectLine,
         false, false},
        {"connect password with '$'", [](C &c) { return c.Connect(Addresses(1), 0, "24$810"); }, 4, kConnectLine,
         false, false},
        {"connect port 65536", [](C &c) { return c.Connect(Addresses(1), 65536, "246810"); }, 4, kConnectLine, false,
         false},
        {"connect nine addresses", [](C &c) { return c.Connect(Addresses(9), 0, "246810"); }, 18, kConnectLine, true,
         false},
        {"connect no address", [](C &c) { return c.Connect({}, 0, "246810"); }, 18, kConnectLine, true, false},
        // Ranges checked by the facade itself.
        {"speaker volume 22", [](C &c) { return c.SetRemoteSpeakerVolume(22); }, 2,
         "interface called PontivarSetRemoteSpeakerVolume", false, false},
        {"speaker volume -1", [](C &c) { return c.SetRemoteSpeakerVolume(-1); }, 2,
         "interface called PontivarSetRemoteSpeakerVolume", false, false},
        {"speaker volume 21", [](C &c) { return c.SetRemoteSpeakerVolume(21); }, 0,
         "interface called PontivarSetRemoteSpeakerVolume", true, false},
        {"display screen 2", [](C &c) { return c.SetDisplayScreen(static_cast<device::nuvi::ShareAppScreenType>(2)); },
         2, "interface called PontivarSetDisplayScreen", false, false},
        {"display screen -1 refused by the client",
         [](C &c) { return c.SetDisplayScreen(static_cast<device::nuvi::ShareAppScreenType>(-1)); }, 7,
         "interface called PontivarSetDisplayScreen", true, false},
        {"policy quality 3", [](C &c) { return c.SetPolicy({3, false, false}); }, 2,
         "interface called PontivarSetPolicy", false, false},
        {"sharing info type 2", [](C &c) { return c.SetSharingInfo({2, 0}); }, 2,
         "interface called PontivarSetStartSharingInfo", false, false},
        {"sharing info screen 2", [](C &c) { return c.SetSharingInfo({0, 2}); }, 2,
         "interface called PontivarSetStartSharingInfo", false, false},
        {"sharing info window", [](C &c) { return c.SetSharingInfo({1, 2}); }, 0,
         "interface called PontivarSetStartSharingInfo", true, false},
        {"thumbnail 3841 wide", [](C &c) { return c.GetScreenThumnail({}, {}, 3841, 2160) ? 1 : 0; }, 0,
         "interface called PontivarSnapshotScreen", false, false},
        {"thumbnail 2161 high", [](C &c) { return c.GetScreenThumnail({}, {}, 3840, 2161) ? 1 : 0; }, 0,
         "interface called PontivarSnapshotScreen", false, false},
        {"thumbnail format 10",
         [](C &c) { return c.GetScreenThumnail({}, static_cast<device::nuvi::ShareAppRawFormat>(10), 64, 64) ? 1 : 0; },
         0, "interface called PontivarSnapshotScreen", false, false},
        {"thumbnail 3840 by 2160", [](C &c) { return c.GetScreenThumnail({}, {}, 3840, 2160) ? 1 : 0; }, 0,
         "interface called PontivarSnapshotScreen", true, false},
        {"channel message without data", [](C &c) { return c.ChannelSendMsg(1, nullptr, 5000); }, 3,
         "NuviChannel-NuviChannelSendMsg", false, false},
        {"channel message of 4097", [](C &c) { return c.ChannelSendMsg(1, buffer, 4097); }, 1,
         "NuviChannel-NuviChannelSendMsg", false, false},
        {"channel message of 4096", [](C &c) { return c.ChannelSendMsg(1, buffer, 4096); }, 0,
         "NuviChannel-NuviChannelSendMsg", true, false},
        {"log level 5", [](C &c) { return c.SetLog({"/tmp", 5, true}); }, 2, "interface called PontivarSetLog", false,
         false},
        {"log path of 226", [](C &c) { return c.SetLog({"/" + Chars(225, 'l'), 4, true}); }, 1,
         "interface called PontivarSetLog", false, false},
        {"TLS path of 512", [](C &c) { return c.SetTLS({Chars(512, 'p'), "", 1}); }, 4,
         "interface called PontivarSetTls", false, false},
        {"TLS verify mode 4", [](C &c) { return c.SetTLS({"", "", 4}); }, 7, "interface called PontivarSetTls", true,
         false},
    };
}

TEST(Requests, ArgumentChecksDecideWhatReachesTheClient)
{
    StagedTree tree({});
    ExpectChildPasses([&] {
        RecordingHandler *handler = nullptr;
        ShareServiceController *ctrl = StartFacade(tree, &handler);
        ASSERT_NE(ctrl, nullptr);
        // Each case between two markers in the client's log, read once at the end.
        auto marker = [](size_t i) { return "request case marker " + std::to_string(i) + "."; };
        const std::vector<RequestCase> cases = RequestCases();
        for (size_t i = 0; i < cases.size(); ++i) {
            const RequestCase &c = cases[i];
            SCOPED_TRACE(c.name);
            handler->Clear();
            PC_LOG(PC_LOG_CRIT, "%s", marker(i).c_str());
            EXPECT_EQ(c.call(*ctrl), c.expected);
            std::vector<std::string> here = handler->OnThread(std::this_thread::get_id());
            if (c.discoverFailure) {
                EXPECT_EQ(here, (std::vector<std::string>{"OnError 0 ''", "OnDiscoverFailed 0 ''"}));
            } else {
                EXPECT_TRUE(here.empty()) << here.front();
            }
        }
        PC_LOG(PC_LOG_CRIT, "%s", marker(cases.size()).c_str());
        const std::string log = pc_test::ClientLogText();
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].name);
            size_t from = log.find(marker(i));
            size_t to = log.find(marker(i + 1));
            ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
            std::string part = log.substr(from, to - from);
            EXPECT_EQ(pc_test::Occurrences(part, cases[i].clientLine), cases[i].reaches ? 1u : 0u);
        }
    });
}

TEST(Requests, RefusedDiscoverWithoutAHandlerCallsNothing)
{
    ExpectChildPasses([] {
        alarm(60);
        ShareServiceController *ctrl = ShareServiceController::GetInstance();
        ASSERT_EQ(ctrl->EventHandler(), nullptr);
        EXPECT_EQ(ctrl->Discover("12;34", "", 0), 4);
    });
}

TEST(Requests, TrustedCertificateChecks)
{
    const std::string fingerprint = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
    struct Case {
        const char *name;
        std::string address;
        std::string fingerprint;
        int expected;
    };
    const Case cases[] = {
        {"empty address", "", fingerprint, 4},
        {"address of 128", "1" + Chars(127, '0'), fingerprint, 4},
        {"address with ';'", "127.0.0.1;x", fingerprint, 4},
        {"fingerprint of 63", "127.0.0.1", fingerprint.substr(1), 4},
        {"fingerprint of 65", "127.0.0.1", fingerprint + "0", 4},
        {"fingerprint not hex", "127.0.0.1", "g" + fingerprint.substr(1), 4},
        {"pinned", "127.0.0.1", fingerprint, 0},
        {"pin removed", "127.0.0.1", "", 0},
        // Passes the facade; the client takes numeric addresses only.
        {"host name", "endpoint.example", fingerprint, 7},
    };
    StagedTree tree({});
    ExpectChildPasses([&] {
        RecordingHandler *handler = nullptr;
        ShareServiceController *ctrl = StartFacade(tree, &handler);
        ASSERT_NE(ctrl, nullptr);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(ctrl->SetTrustedCertificate(c.address, c.fingerprint), c.expected);
        }
        // Neither the fingerprint nor the address is in the client's log.
        std::string log = pc_test::ClientLogText();
        EXPECT_EQ(log.find(fingerprint), std::string::npos);
        EXPECT_EQ(log.find("127.0.0.1"), std::string::npos);
    });
}

TEST(Requests, ScreensAndFixedAnswers)
{
    StagedTree tree({});
    ExpectChildPasses([&] {
        RecordingHandler *handler = nullptr;
        ShareServiceController *ctrl = StartFacade(tree, &handler);
        ASSERT_NE(ctrl, nullptr);
        // No screen source lists a monitor (no video engine here): the
        // answer is an empty list.
        unsetenv("DISPLAY");
        std::vector<ShareAppScreenInfo> screens(2, ShareAppScreenInfo{});
        EXPECT_TRUE(ctrl->GetScreenInfo(screens));
        EXPECT_TRUE(screens.empty());
        EXPECT_EQ(ctrl->GetSDKVersion(), PONTIVAR_SDK_VERSION);
        EXPECT_FALSE(ctrl->SetEncodeMode({}));
        EXPECT_EQ(ctrl->SetDeviceType({}), 0);
        EXPECT_EQ(ctrl->SetDeviceType(static_cast<device::nuvi::ShareDeviceType>(1)), 7);
        EXPECT_EQ(ctrl->SetMouseShape(static_cast<device::nuvi::ShareMouseShape>(252)), 0);
        EXPECT_EQ(ctrl->SetMouseShape(static_cast<device::nuvi::ShareMouseShape>(1)), 7);
        PontivarAppTableKey unterminated;
        std::memset(unterminated.appName, 'k', sizeof(unterminated.appName));
        EXPECT_EQ(ctrl->ChannelRegisterApp(unterminated, [](u32, PontivarAppMsg *) -> u32 { return 0; }), 4);
        EXPECT_EQ(ctrl->ChannelUnRegisterApp(unterminated), 4);
        PontivarAppTableKey empty{};
        EXPECT_EQ(ctrl->ChannelUnRegisterApp(empty), 7);
    });
}

TEST(Requests, ForbiddenSequences)
{
    for (const char *bad : {"a..b", "a|b", "a;b", "a&b", "a$b", "a<b", "a>b", "a!b", "a\nb", "a`b"}) {
        EXPECT_TRUE(device::nuvi::IsFileNameIllegal(bad)) << bad;
    }
    for (const char *good : {"", "10.0.0.1", "a.b.c", "/home/u/.log/x", "ABC-def_09"}) {
        EXPECT_FALSE(device::nuvi::IsFileNameIllegal(good)) << good;
    }
}

// ---- a session through the facade ----

std::vector<uint8_t> Words(std::initializer_list<u32> words)
{
    std::vector<uint8_t> out;
    for (u32 w : words) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(w >> (8 * i)));
        }
    }
    return out;
}

TEST(Session, ConnectMuteAndDisconnectThroughTheFacade)
{
    StagedTree tree({});
    TempDir work;
    ExpectChildPasses([&] {
        RecordingHandler *handler = nullptr;
        ShareServiceController *ctrl = StartFacade(tree, &handler);
        ASSERT_NE(ctrl, nullptr);
        endpoint::Options o;
        o.address = pc_test::OwnLoopback(1);
        o.httpsPort = PC_HTTPS_PORT;
        o.controlPort = PC_CTRL_PORT;
        o.workDir = work.path();
        endpoint::Endpoint ep(o);
        std::string error;
        ASSERT_TRUE(ep.Start(&error)) << error;

        ASSERT_EQ(ctrl->SetTLS({ep.ca_folder(), "", 1}), 0);
        ASSERT_EQ(ctrl->Connect({ep.address()}, 0, "246810"), 0);
        ASSERT_TRUE(handler->Wait("OnConnectResult"));
        EXPECT_EQ(handler->Count("OnConnectResult " + ep.address() + " Meeting Room 1"), 1u);
        ASSERT_TRUE(WaitFor([] { return GetZirStatus() == PC_STATUS_CONNECT; }, kBound));

        ASSERT_EQ(ctrl->SetRemoteMicMute(true), 0);
        endpoint::ControlFrame frame;
        ASSERT_TRUE(ep.WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_SET_REQ, kBound, &frame));
        // The client's wire value for "muted" is 0.
        EXPECT_EQ(frame.body, Words({PC_CONF_CTRL_MIC_MUTE, 0, 0, 0, 0}));

        ASSERT_EQ(ctrl->Disconnect(), 0);
        ASSERT_TRUE(handler->Wait("OnDisconnectResult"));
        // Notifications leave in order: once a later one is seen, so is every
        // disconnect report.
        ASSERT_EQ(ProjectionClientNotifyShareStatus(pc_test::kMarkerStatus, 0), 0u);
        ASSERT_TRUE(handler->Wait("OnShareStatusChangedNotify " + std::to_string(pc_test::kMarkerStatus)));
        EXPECT_EQ(handler->Count("OnDisconnectResult"), 1u);
    });
}

}  // namespace
