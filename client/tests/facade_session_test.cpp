/*
 * The whole road as the graphical program runs it, each case in a forked
 * child: a staged install tree and home folder, the controller with its log
 * settings, the forwarding bridge linked to a recording interface, the
 * share event handler and Create (which boots the staged services and the
 * projection client), TLS trust for the endpoint stand-in, then a discover
 * by projection code that ends in a connection, a disconnect, and the
 * stand-in still sending while the bridge is unlinked and the controller
 * destroyed.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pc_code.h"
#include "pc_dispatch.h"
#include "pc_notify.h"
#include "notify_ui_event.h"
#include "nuvi_testing.h"
#include "om_log_client.h"
#include "os_timer.h"
#include "pc_test_support.h"
#include "pontivar_sdk_log.h"
#include "recording_notify_ui.h"
#include "share_event_handler.h"
#include "share_service_controller.h"
#include "staged_install.h"

using namespace device::nuvi;
using handler_test::LogCapture;
using handler_test::RecordingUI;
using nuvi::testing::ReadFile;
using nuvi::testing::WaitFor;

namespace {

const std::chrono::seconds kBound(20);

TEST(EndpointProjectionCode, DecodesBackToTheAddress)
{
    for (const char *text : {"", "1.2.3", "1.2.3.256", "localhost", "::1"}) {
        EXPECT_EQ(endpoint::ProjectionCode(text), "") << text;
    }
    nuvi::testing::ExpectChildPasses([] {
        for (const char *address : {"127.0.0.1", "127.200.13.7", "0.0.0.0", "255.255.255.255", "128.178.187.222"}) {
            SCOPED_TRACE(address);
            std::string code = endpoint::ProjectionCode(address);
            ASSERT_EQ(code.size(), 8u);
            PontivarDiscoverResult result{};
            ASSERT_EQ(ParseLocalEightAlphaProjectionCode(code.c_str(), &result), PC_CODE_OK);
            EXPECT_STREQ(result.addrs[0], address);
        }
    });
}

/*
 * Everything the program finds around it when it starts: an install folder
 * with the shipped configuration and a signed boot file that lists the
 * services the facade needs (log and configuration servers), a home with
 * the per-user storage folder, a log folder, the data and mount roots. Then
 * start-up as the program runs it, and the endpoint stand-in on this
 * child's own loopback address.
 */
class Road {
public:
    nuvi::testing::TempDir tmp;
    std::string logs = tmp.file("logs");
    ShareServiceController *controller = nullptr;
    std::shared_ptr<NotifyUIEvent> bridge;
    /* Kept to the end of the process, as the program keeps them. */
    RecordingUI *ui = new RecordingUI();
    ShareEventHandler *handler = nullptr;
    std::unique_ptr<endpoint::Endpoint> ep;

    void Stage()
    {
        const std::string install = tmp.file("install");
        std::string error;
        ASSERT_TRUE(staged_install::Stage(install, staged_install::kFacadeBootFile, &error)) << error;
        for (const std::string &d : {tmp.file("home"), tmp.file("home/.log"),
                                     tmp.file("home/.log/" PONTIVAR_APPLICATION_ID), logs, tmp.file("data"),
                                     tmp.file("mnt"), tmp.file("ep")}) {
            ASSERT_EQ(0, mkdir(d.c_str(), 0700)) << d;
        }
        ASSERT_EQ(0, setenv(PONTIVAR_INSTALL_ROOT_ENV, install.c_str(), 1));
        ASSERT_EQ(0, setenv("HOME", tmp.file("home").c_str(), 1));
        ASSERT_EQ(0, setenv("NUVI_DATA_ROOT", tmp.file("data").c_str(), 1));
        ASSERT_EQ(0, setenv("NUVI_MNT_ROOT", tmp.file("mnt").c_str(), 1));
        ASSERT_EQ(0, chdir(tmp.path().c_str()));
    }

    /* main's start of the timers, then InitPontivarSdk's order. */
    void StartUp()
    {
        alarm(240);
        Stage();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(0, OsTmrManagerInit(0, 10000, 0));
        controller = ShareServiceController::GetInstance();
        ASSERT_NE(controller, nullptr);
        LogInfo log;
        log.logPath = logs;
        log.logLevel = 4;
        log.enable = true;
        EXPECT_EQ(controller->SetLog(log), SHARE_RESULT_OK);
        bridge = std::make_shared<NotifyUIEvent>();
        handler = new ShareEventHandler(bridge.get(), controller);
        AppInfo app{"facade-road", "1024"};
        ASSERT_EQ(controller->Create(app, handler), SHARE_RESULT_OK);
        /* The main window comes later; start-up's reports were dropped. */
        bridge->setMainWindow(ui);

        endpoint::Options o;
        o.address = pc_test::OwnLoopback(0);
        o.httpsPort = PC_HTTPS_PORT;
        o.controlPort = PC_CTRL_PORT;
        o.workDir = tmp.file("ep");
        ep = std::make_unique<endpoint::Endpoint>(o);
        std::string error;
        ASSERT_TRUE(ep->Start(&error)) << error;
        ShareTlsInfo tls;
        tls.caCertPath = ep->ca_folder();
        tls.verifyMode = 1;
        ASSERT_EQ(controller->SetTLS(tls), SHARE_RESULT_OK);
    }

    /* Discover by the stand-in's code; true once the connection result
     * reached the interface. */
    void DiscoverAndConnect()
    {
        const std::string code = endpoint::ProjectionCode(ep->address());
        ASSERT_EQ(controller->Discover(code, "", 0), SHARE_RESULT_OK);
        ASSERT_TRUE(ui->waitCall("HandleDiscoverResult(", kBound));
        EXPECT_EQ(ui->lastDiscover().addressList, std::list<std::string>{ep->address()});
        ASSERT_TRUE(ui->waitCall("HandleConnectResult(", kBound));
    }

    /* Everything the client reported before the call has been handed on. */
    bool Drain()
    {
        static uint32_t marker = 0xA500;
        const std::string call = "HandleMouseSupportCapability(" + std::to_string(++marker) + ")";
        return ProjectionClientNotifyMouseStyle(marker) == 0 && ui->waitCall(call, kBound);
    }

    /* The facade's log once every line written before the call is in it. */
    std::string SdkLog()
    {
        static unsigned markers = 0;
        const std::string marker = "road log marker " + std::to_string(++markers);
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_ERROR, "%s", marker.c_str());
        const std::string path = logs + "/nuvilog/logout/" PONTIVAR_SDK_LOG_FILE_NAME;
        std::string text;
        (void)WaitFor(
            [&] {
                if (GetLogNodeCount() != 0 || NuviOmLogSaveCreateLog(PontivarLogModuleId()) != 0) {
                    return false;
                }
                text = ReadFile(path);
                return text.find(marker) != std::string::npos;
            },
            kBound);
        return text;
    }
};

TEST(FacadeRoad, DiscoverByCodeConnectsAndDisconnectReportsOnce)
{
    nuvi::testing::ExpectChildPasses([] {
        LogCapture log;
        Road road;
        road.StartUp();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        road.DiscoverAndConnect();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        /* Create booted the staged services under the user's storage root. */
        EXPECT_TRUE(WaitFor([&] {
            return nuvi::testing::FileExists(
                road.tmp.file("home/.log/" PONTIVAR_APPLICATION_ID "/data/db/config.db"));
        }, kBound));

        const DeviceInfo device = road.ui->lastDevice();
        EXPECT_EQ(device.siteName, road.ep->scenario().siteName);
        EXPECT_EQ(device.address, road.ep->address());
        /* The handler's follow-up after the connection. */
        EXPECT_TRUE(road.ui->waitCall("HandVersionResult(" + road.ep->scenario().latestVersion + ")", kBound));
        ASSERT_TRUE(road.Drain());
        EXPECT_EQ(road.ui->count("HandleDiscoverResult("), 1u);
        EXPECT_EQ(road.ui->count("HandleConnectResult("), 1u);
        EXPECT_EQ(road.ui->count("HandleError("), 0u);
        /* One connect request, on port 0, made by the handler. */
        const std::string sdk = road.SdkLog();
        EXPECT_EQ(pc_test::Occurrences(sdk, "Connect addresses 1 port 0"), 1u) << sdk;
        size_t sessions = 0;
        for (const auto &r : road.ep->Requests()) {
            sessions += r.Action() == "WEB_RequestSessionID" ? 1 : 0;
        }
        EXPECT_EQ(sessions, 1u);

        ASSERT_EQ(road.controller->Disconnect(), SHARE_RESULT_OK);
        ASSERT_TRUE(road.ui->waitCall("HandleDisConnectResult()", kBound));
        ASSERT_TRUE(road.Drain());
        EXPECT_EQ(road.ui->count("HandleDisConnectResult()"), 1u);
        EXPECT_EQ(road.ui->count("HandleError("), 0u);
    });
}

TEST(FacadeRoad, EventsAfterUnlinkAndControllerDestroyedReachNobody)
{
    nuvi::testing::ExpectChildPasses([] {
        LogCapture log;
        Road road;
        road.StartUp();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        road.DiscoverAndConnect();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        /* The stand-in changes the meeting state without pause; each change
         * is a notification. */
        std::atomic<bool> stop{false};
        std::atomic<long> sent{0};
        std::thread sender([&] {
            uint32_t state = 1;
            while (!stop.load()) {
                if (road.ep->SendPayload(
                        endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_STATE, state, 1))) {
                    sent++;
                }
                state ^= 1u;
                std::this_thread::yield();
            }
        });
        EXPECT_TRUE(road.ui->waitCall("HandleDevConfStatusNotify(", kBound, 2));

        road.bridge->setMainWindow(nullptr);
        road.ui->closed = true;
        delete road.controller;
        const long atDelete = sent.load();

        /* Notifications keep arriving and are stopped at the door. */
        EXPECT_TRUE(WaitFor([&] { return sent.load() > atDelete + 20; }, kBound));
        EXPECT_TRUE(WaitFor(
            [&] { return road.SdkLog().find("mControllerInstance is null so return") != std::string::npos; },
            kBound));
        stop = true;
        sender.join();
        EXPECT_EQ(road.ui->lateCalls.load(), 0);
        road.ep.reset();
    });
}

}  // namespace
