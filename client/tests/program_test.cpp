/*
 * pontivar_client end to end: the real program against a staged tree of its
 * own, under this test's Xvfb, driven with xdotool, and the endpoint stand-in
 * in this process on an address of its own with the endpoint's fixed ports.
 * What the program does is read from its client log, from what the stand-in
 * (and the lookup server) recorded, and from screenshots kept in the
 * artifacts folder.
 *
 * Click places are measured on the windows at 96 DPI (the main window is
 * 360x590; dialog buttons sit at a fixed place from the dialog's centre and
 * bottom); every click is followed by a wait on the log line its handler
 * writes, so a moved button fails at that click.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "endpoint_standin.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "pc_dispatch.h"
#include "pc_session.h"
#include "pc_share.h"
#include "program_test_support.h"
#include "share_service_controller.h"

namespace {

using namespace program_test;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;








// ---- code entry ----

struct CodeEntryCase {
    const char *name;
    bool sixDigits;   // switched with the "6 digits" link
    const char *screenshot;
};

// A complete code starts one discover, with that code: the stand-in at the
// address the code stands for gets the session request. A key after the
// last one, while the program connects, is not taken.
TEST(CodeEntry, ACompleteCodeStartsOneDiscoverAndAFurtherKeyIsIgnored)
{
    const CodeEntryCase cases[] = {
        {"eight letters", false, "page0_code_entry.png"},
        {"six digits", true, "page0_six_digit_code.png"},
    };
    for (const CodeEntryCase &c : cases) {
        SCOPED_TRACE(c.name);
        Room room;
        // The session answer waits, so the connection is still under way
        // when the extra key comes.
        ASSERT_TRUE(room.Open(c.sixDigits ? std::function<std::string(unsigned)>(OwnSixDigitLoopback)
                                          : [](unsigned salt) { return OwnLoopback(0, salt); },
                              Trust::kInstalledCa, [](endpoint::Scenario &s) { s.sessionAnswerDelayMs = 1500; }));
        const std::string code = c.sixDigits ? SixDigitCode(room.address()) : room.code();
        ASSERT_EQ(code.size(), c.sixDigits ? 6u : 8u) << room.address();

        Program program(std::string("code_entry_") + (c.sixDigits ? "six" : "eight"));
        ASSERT_TRUE(program.Start(ProgramSetup())) << program.Tail();
        if (c.sixDigits) {
            ASSERT_TRUE(Click(program.main(), kSixDigitsLink));
            ASSERT_TRUE(program.WaitLog("on_pushButtonChooseKeyNum_clicked")) << program.Tail();
        }
        ASSERT_TRUE(Type(program.main(), code));
        ASSERT_TRUE(program.WaitLog(kDiscoverStarted)) << program.Tail();
        const size_t keys = program.Count(kKeyTaken);
        ASSERT_TRUE(Type(program.main(), "7"));
        EXPECT_TRUE(Screenshot(c.screenshot));

        ASSERT_TRUE(room.ep().WaitRequest(kSessionRequest, kBound)) << program.Tail();
        ASSERT_TRUE(program.WaitLog(kConnected)) << program.Tail();
        EXPECT_EQ(program.Count(kDiscoverStarted), 1u);
        EXPECT_EQ(program.Count(kKeyTaken), keys) << "the key after the code was taken";
        EXPECT_EQ(RequestCount(room.ep(), kSessionRequest), 1u);
        EXPECT_EQ(program.Count("Enter the online projection screen[Not support ZWU]."), 1u);
    }
}

// The code page takes projection codes only: an address typed there is a
// few digits (the dots are no code keys), so nothing is discovered and no
// endpoint is asked, whatever the address; the page's tool tip says what it
// takes.
TEST(CodeEntry, AnAddressTypedIsNoCodeAndConnectsNothing)
{
    const char *const addresses[] = {"1.2.3", "1.2.3.256"};
    gui_test::WindowManager wm;  // an active window shows tool tips
    ASSERT_TRUE(wm.Start());
    Room room;
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(13, salt); }, Trust::kInstalledCa));
    Program program("code_entry_address");
    ASSERT_TRUE(program.Start(ProgramSetup())) << program.Tail();
    for (const char *address : addresses) {
        SCOPED_TRACE(address);
        const size_t keys = program.Count(kKeyTaken);
        ASSERT_TRUE(Type(program.main(), address));
        // Every key reaches the page; only the digits are taken.
        const size_t pressed = std::string(address).size();
        ASSERT_TRUE(WaitFor([&] { return program.Count(kKeyTaken) >= keys + pressed; }, kBound)) << program.Tail();
        EXPECT_EQ(program.Count(kDiscoverStarted), 0u);
        EXPECT_EQ(RequestCount(room.ep(), kSessionRequest), 0u);
        // Emptied again with Backspace.
        std::vector<std::string> erase = {"xdotool", "key", "--delay", "40"};
        erase.insert(erase.end(), 8, "BackSpace");
        ASSERT_TRUE(RunTool(erase));
        ASSERT_TRUE(WaitFor([&] { return program.Count(kKeyTaken) >= keys + pressed + 8; }, kBound))
            << program.Tail();
    }
    // The tool tip over the digit places: a tool-tip window of the program.
    Window main = program.main();
    ASSERT_TRUE(Locate(&main));
    // Onto the places, then a pixel on: Qt shows the tip once the pointer rests.
    for (int dx : {0, 1}) {
        ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(main.x + kDigitPlaces.dx + dx),
                             std::to_string(main.y + kDigitPlaces.dy)}));
    }
    const auto tipShown = [&] {
        std::string ids;
        if (!RunTool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.pid())}, &ids)) {
            return false;
        }
        std::stringstream lines(ids);
        std::string id;
        while (std::getline(lines, id)) {
            std::string type;
            if (RunTool({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"}, &type) &&
                type.find("_NET_WM_WINDOW_TYPE_TOOLTIP") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(WaitFor(tipShown, kBound)) << "no tool tip";
    EXPECT_TRUE(Screenshot("page0_code_tool_tip.png"));
    EXPECT_EQ(program.Count(kDiscoverStarted), 0u);
}

struct LookupCase {
    const char *name;
    Trust trust;
    unsigned slot;  // first of three own loopback addresses: endpoint, code, server
};

void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << c.name;
}

class CodeEntryWithLookup : public ::testing::TestWithParam<LookupCase> {};

// With a lookup server in the installation's settings, the code is asked
// there (the code in the Authorization header), and the endpoint it answers
// is the one connected, never the address the code stands for by itself;
// also when the user first has to trust that endpoint's certificate.
TEST_P(CodeEntryWithLookup, TheCodeIsAskedThereAndTheAnsweredEndpointConnected)
{
    const LookupCase &c = GetParam();
    Room room;
    ASSERT_TRUE(room.Open([&c](unsigned salt) { return OwnLoopback(c.slot, salt); }, c.trust));
    // Nothing listens where the code points by itself.
    const std::string code = endpoint::ProjectionCode(OwnLoopback(c.slot + 1));
    TempDir certs;
    CertFiles lookupCert;
    const std::string lookupAddress = OwnLoopback(c.slot + 2);
    ASSERT_TRUE(MakeSelfSignedCert(certs.path(), "lookup", lookupAddress, &lookupCert));
    LookupServer lookup(lookupAddress, lookupCert,
                        "IPAddress=" + room.address() + "&tmpKey=c2VjcmV0&resultCode=0");
    ASSERT_TRUE(lookup.up());

    ProgramSetup setup;
    setup.zwuAddress = lookupAddress;
    setup.zwuPort = lookup.port();
    setup.extraCa = {{"lookup.pem", lookupCert.cert}};
    Program program(std::string("code_lookup_") + c.name);
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    ASSERT_TRUE(Type(program.main(), code));
    ASSERT_TRUE(program.WaitLog(kDiscoverStarted)) << program.Tail();
    EXPECT_EQ(program.Count("Enter the online projection screen."), 1u);

    const std::string head = lookup.Request(1);
    ASSERT_FALSE(head.empty()) << program.Tail();
    EXPECT_EQ(head.rfind("GET /zwu/wireless-projection-code/getterminalinfo?", 0), 0u) << head;
    const std::string basic = "Authorization: Basic " + QByteArray::fromStdString(code).toBase64().toStdString();
    EXPECT_NE(head.find(basic), std::string::npos) << head;

    if (c.trust == Trust::kOwnCa) {
        ASSERT_TRUE(program.WaitLog(kCertPrompted)) << program.Tail();
        Window prompt;
        ASSERT_TRUE(WaitWindow("CertUpdateDialog", &prompt));
        ASSERT_TRUE(Click(prompt, kCertTrust));
        ASSERT_TRUE(program.WaitLog("pin the trusted certificate, ret = 0")) << program.Tail();
    }
    ASSERT_TRUE(WaitFor([&] { return program.Count(kConnected) > 0 || program.Count(kConnectFailed) > 0; }, kBound));
    EXPECT_EQ(program.Count(kConnectFailed), 0u) << program.Tail();
    ASSERT_EQ(program.Count(kConnected), 1u);
    EXPECT_EQ(RequestCount(room.ep(), kSessionRequest), 1u);
    EXPECT_EQ(program.Count(kDiscoverStarted), 1u);
    if (c.trust == Trust::kInstalledCa) {
        EXPECT_EQ(lookup.RequestCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Certificate, CodeEntryWithLookup,
                         ::testing::Values(LookupCase{"Trusted", Trust::kInstalledCa, 1},
                                           LookupCase{"TrustedByTheUser", Trust::kOwnCa, 9}),
                         [](const ::testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });

// ---- first use: privacy statement and the certificate prompt ----

// On a fresh home the privacy statement comes first; Agree opens the main
// window. An endpoint whose certificate does not verify gets nothing until
// the user trusts it: Cancel leaves it unconnected, Trust connects. Another
// certificate at the same address is asked for again.
TEST(FirstUse, AnUntrustedEndpointIsConnectedOnlyAfterTrustAndAnotherCertificateAsksAgain)
{
    Room room;
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(4, salt); }, Trust::kOwnCa));
    ProgramSetup setup;
    setup.privacyAgreed = false;
    Program program("first_use");
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    Window privacy;
    ASSERT_TRUE(WaitWindow("privacyStatementdialog", &privacy));
    EXPECT_TRUE(Screenshot("privacy_statement.png"));
    ASSERT_TRUE(program.AgreeToStatement(privacy));
    ASSERT_TRUE(program.WaitMainWindow()) << program.Tail();
    const std::string settings =
        ReadFile(program.tmp().file("home/.config/" PONTIVAR_APPLICATION_ID "/APConfig.ini"));
    EXPECT_NE(settings.find("agree-privacy=true"), std::string::npos) << settings;

    // The prompt names the certificate; the endpoint has had no request.
    ASSERT_TRUE(Type(program.main(), room.code()));
    ASSERT_TRUE(program.WaitLog(kCertPrompted)) << program.Tail();
    Window prompt;
    ASSERT_TRUE(WaitWindow("CertUpdateDialog", &prompt));
    EXPECT_EQ(program.Count(std::string(kCertPrompted) + " \"Endpoint stand-in CA " + room.address() + "\""), 1u);
    EXPECT_TRUE(Screenshot("certificate_prompt.png"));
    // The code page takes keys again once the prompt's answer cleared it.
    const size_t cleared = program.Count(kCodeCleared);
    ASSERT_TRUE(Click(prompt, kCertCancel));
    ASSERT_TRUE(program.WaitLog(kCodeCleared, cleared + 1)) << program.Tail();
    ASSERT_FALSE(WindowVisible("CertUpdateDialog"));

    // Asked again on the next try; Trust pins it and connects.
    ASSERT_TRUE(Type(program.main(), room.code()));
    ASSERT_TRUE(program.WaitLog(kCertPrompted, 2)) << program.Tail();
    EXPECT_EQ(RequestCount(room.ep(), kSessionRequest), 0u) << "a request went out before the user trusted";
    EXPECT_EQ(room.ep().Frames().size(), 0u);
    ASSERT_TRUE(WaitWindow("CertUpdateDialog", &prompt));
    ASSERT_TRUE(Click(prompt, kCertTrust));
    ASSERT_TRUE(program.WaitLog("pin the trusted certificate, ret = 0")) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kConnected)) << program.Tail();
    EXPECT_EQ(program.Count(kDiscoverStarted), 2u);

    // What the endpoint saw of the connection, in order.
    ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONNECT, kBound));
    ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP, kBound));
    std::vector<std::string> actions;
    for (const endpoint::HttpRequest &r : room.ep().Requests()) {
        actions.push_back(r.Action());
    }
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(actions[0], kSessionRequest);
    EXPECT_EQ(actions[1], "WEB_RequestCertificate");
    EXPECT_EQ(actions[2], "WEB_QueryAuthResult");
    EXPECT_EQ(RequestCount(room.ep(), kSessionRequest), 1u);
    EXPECT_EQ(room.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_CONNECT), 1u);
    EXPECT_LT(FrameIndex(room.ep(), PROJECTION_C_TCP_CLT_2_SRV_CONNECT),
              FrameIndex(room.ep(), PROJECTION_C_TCP_CLT_2_SRV_MEDIA_CAP));
    // The connected page: "Connect: Room A", "Device Connected", "Share".
    EXPECT_TRUE(Screenshot("page1_connected.png"));

    // Disconnect, then another endpoint certificate at the same address.
    ASSERT_TRUE(Click(program.main(), kDisconnectButton));
    Window question;
    ASSERT_TRUE(WaitWindow("ReConfirmation", &question));
    ASSERT_TRUE(Click(question, kReConfirmOk));
    ASSERT_TRUE(program.WaitLog("start disconnect")) << program.Tail();
    ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION, kBound));
    ASSERT_TRUE(program.WaitLog("disconnect ret.")) << program.Tail();
    ASSERT_TRUE(room.Reopen(Trust::kOwnCa));
    ASSERT_TRUE(Type(program.main(), room.code()));
    ASSERT_TRUE(program.WaitLog(kCertPrompted, 3)) << program.Tail();
    EXPECT_TRUE(WaitWindow("CertUpdateDialog", &prompt));
    EXPECT_EQ(program.Count("Check Cert Info Exists"), 0u);
    EXPECT_EQ(RequestCount(room.ep(), kSessionRequest), 0u);
}

// ---- sharing ----

// Share on a single screen: the share start goes to the endpoint once; while
// it waits for the endpoint, more clicks only wait; the endpoint's grant and
// start answers bring the window to sharing. Exit while sharing stops the
// share and quits.
TEST(Share, OnOneScreenItStartsOnceWaitsForTheEndpointAndRuns)
{
    Room room;
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(5, salt); }, Trust::kInstalledCa));
    ProgramSetup setup;
    // The window stays in view while sharing.
    setup.systemKeys["hide-window-after-share"] = "false";
    Program program("share");
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    ConnectByCode(program, room);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(Click(program.main(), kShareButton));
    ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ, kBound)) << program.Tail();
    // The one-screen path (the primary screen), whether the window's list
    // already held the monitor the engine reports or not yet.
    EXPECT_EQ(program.Count(" QApplication::screens "), 1u);
    ASSERT_TRUE(room.GrantShare()) << program.Tail();

    // The button takes clicks again after its lock; each one only waits.
    ASSERT_TRUE(WaitFor(
        [&] { return Click(program.main(), kShareButton) && program.WaitLog(kShareWaiting, 1, milliseconds(300)); },
        kBound))
        << program.Tail();
    EXPECT_EQ(room.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_AUX_TOKEN_REQ), 1u);
    EXPECT_EQ(program.Count("####0") + program.Count("####1"), 1u);
    EXPECT_EQ(program.Count(kShareClicked), program.Count(kShareWaiting) + 1);

    ASSERT_TRUE(room.AcceptShareStart()) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kShareStarted)) << program.Tail();
    // The sharing page: "Sharing", "Stop Share".
    EXPECT_TRUE(Screenshot("page1_sharing.png"));

    AskToExit(program, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    int status = 0;
    ASSERT_TRUE(program.WaitExit(kExitBound, &status)) << program.Tail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const int stop = FrameIndex(room.ep(), PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX);
    const int quit = FrameIndex(room.ep(), PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION);
    EXPECT_GE(stop, 0);
    EXPECT_GT(quit, stop);
}

// ---- exit ----

struct ExitCase {
    const char *name;
    bool fromRemoteControlPage;
    bool endpointSilent;  // no heartbeat answers, keeps the connection after the quit
};

// Exit while connected: Cancel keeps everything; OK tells the endpoint
// (stop share, quit) and the process ends within the bound, whether the
// endpoint still answers or not.
TEST(Exit, WhileConnectedTheEndpointIsToldAndTheProcessEnds)
{
    const ExitCase cases[] = {
        {"from the remote-control page", true, false},
        {"endpoint no longer answering", false, true},
    };
    unsigned n = 6;
    for (const ExitCase &c : cases) {
        SCOPED_TRACE(c.name);
        Room room;
        ASSERT_TRUE(room.Open([n](unsigned salt) { return OwnLoopback(n, salt); }, Trust::kInstalledCa));
        ++n;
        Program program(std::string("exit_") + (c.fromRemoteControlPage ? "remote_page" : "silent_endpoint"));
        ASSERT_TRUE(program.Start(ProgramSetup())) << program.Tail();
        ConnectByCode(program, room);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        if (c.fromRemoteControlPage) {
            // The page opens on the endpoint's answer to the status query:
            // microphone on (non-zero), camera muted (non-zero), volume 10,
            // speaker on (non-zero), not chair.
            ASSERT_TRUE(Click(program.main(), kRemoteControlRow));
            ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_CONF_CTRL_QUERY_REQ, kBound));
            EXPECT_EQ(program.Count("slotShowRemoteControlWindow"), 0u);
            const std::vector<uint8_t> status = {1, 0, 1, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
            ASSERT_TRUE(room.ep().SendPayload(
                endpoint::DataMessage(PROJECTION_C_TCP_SRV_2_CLT_CONF_CTRL_QUERY_RESULT, status)));
            ASSERT_TRUE(program.WaitLog("slotShowRemoteControlWindow")) << program.Tail();
            EXPECT_TRUE(program.WaitLog("showMuteWindow   true"));
            EXPECT_TRUE(program.WaitLog("showVideoWindow   false"));
            EXPECT_TRUE(Screenshot("page2_remote_control.png"));
        }

        AskToExit(program, false);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_TRUE(program.Running());
        EXPECT_EQ(room.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION), 0u);

        if (c.endpointSilent) {
            room.ep().UpdateScenario([](endpoint::Scenario &s) {
                s.answerHeartbeat = false;
                s.closeOnQuit = false;
            });
        }
        std::chrono::steady_clock::time_point confirmed;
        AskToExit(program, true, &confirmed);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        int status = 0;
        ASSERT_TRUE(program.WaitExit(kExitBound, &status)) << program.Tail();
        const auto took =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - confirmed).count();
        std::printf("[ exit     ] %s: the process ended %lld ms after OK\n", c.name, static_cast<long long>(took));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(program.Count(kWindowGone), 1u);
        ASSERT_TRUE(room.ep().WaitFrame(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION, kBound));
        const int stop = FrameIndex(room.ep(), PROJECTION_C_TCP_CLT_2_SRV_STOP_AUX);
        const int quit = FrameIndex(room.ep(), PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION);
        EXPECT_GE(stop, 0);
        EXPECT_GT(quit, stop);
        EXPECT_EQ(room.ep().FrameCount(PROJECTION_C_TCP_CLT_2_SRV_QUIT_CONNECTION), 1u);
    }
}

// ---- windows without a window manager ----


// Where a window is in the stack, 0 the top-most; -1 when it is not there.
int StackPlace(const Window &w)
{
    const std::vector<unsigned long> order = StackingOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == w.id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}


// ---- start-up ----

// No window of the program draws with OpenGL: once the main window shows,
// no GL integration plug-in or driver library is in the process (loading
// them cost the first window's creation more than the rest of its show).
TEST(Start, TheMainWindowShowsWithoutLoadingOpenGl)
{
    Program program("start_without_gl");
    ProgramSetup setup;
    setup.defaultGl = true;
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    ASSERT_TRUE(program.WaitMainWindow()) << program.Tail();
    const std::string maps = ReadFile("/proc/" + std::to_string(program.pid()) + "/maps");
    ASSERT_NE(std::string::npos, maps.find("libQt5XcbQpa")) << "not the program's map";
    // (libGL and libGLX themselves come with Qt's GUI library.)
    for (const char *library : {"xcb-glx-integration", "libGLX_mesa", "_dri.so", "libLLVM"}) {
        EXPECT_EQ(std::string::npos, maps.find(library)) << library << " is loaded";
    }
}

// On a bare X server (the test's own, no window manager) the settings
// window opened from the menu stays above the main window when the menu
// goes and the main window takes the activation back.
TEST(BareServer, TheSettingsWindowStaysAboveTheMainWindow)
{
    Program program("bare_server_settings");
    ASSERT_TRUE(program.Start(ProgramSetup())) << program.Tail();
    Window settings;
    ASSERT_NO_FATAL_FAILURE(OpenSettings(program, &settings));
    EXPECT_TRUE(Screenshot("bare_server_settings_above_main.png"));
    const int above = StackPlace(settings);
    const int below = StackPlace(program.main());
    ASSERT_GE(above, 0);
    ASSERT_GE(below, 0);
    EXPECT_LT(above, below) << "the settings window is under the main window";
}

// ---- close button without a system tray ----

constexpr Spot kSettingsLanguageBox{0, 300, 0, 117};



struct CloseToTrayCase {
    const char *name;
    bool tray;  // a tray owner on the display before the program starts
};

// With "Minimize to tray" stored, the close button hides the window only
// where a tray brings it back; without one it asks (Cancel keeps the window,
// OK ends the program), and the settings window offers no tray option then
// (its screenshot shows the note) while Save keeps the stored choice.
TEST(CloseToTray, WithoutATrayTheCloseButtonAsksAndTheSettingsSaySo)
{
    const CloseToTrayCase cases[] = {
        {"no tray", false},
        {"tray", true},
    };
    for (const CloseToTrayCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<gui_test::TrayOwner> tray;
        if (c.tray) {
            tray = std::make_unique<gui_test::TrayOwner>();
            ASSERT_TRUE(tray->up());
        }
        ProgramSetup setup;
        setup.systemKeys["close-button-action"] = "1";
        Program program(std::string("close_to_tray_") + (c.tray ? "tray" : "no_tray"));
        ASSERT_TRUE(program.Start(setup)) << program.Tail();

        Window settings;
        ASSERT_NO_FATAL_FAILURE(OpenSettings(program, &settings));
        EXPECT_TRUE(Screenshot(c.tray ? "close_to_tray_settings_tray.png" : "close_to_tray_settings_no_tray.png"));
        // Saving keeps the stored choice, which the box still shows.
        ASSERT_TRUE(Click(settings, c.tray ? kSettingsCancel : kSettingsSave));
        ASSERT_TRUE(WaitFor([] { return !WindowVisible("SettingDialog"); }, kBound));
        if (!c.tray) {
            EXPECT_EQ(program.Count("radioButtonCloseAndExit:  false radioButtonCloseToMin:  true"), 1u)
                << program.Tail();
            EXPECT_EQ(program.Count("setClosebutton"), 0u);
        }

        ASSERT_TRUE(Click(program.main(), kCloseButton));
        if (c.tray) {
            ASSERT_TRUE(WaitFor([&] { return !Mapped(program.main()); }, kBound));
            EXPECT_EQ(program.Count(kExitAsked), 0u);
            EXPECT_TRUE(program.Running());
            continue;
        }
        ASSERT_TRUE(program.WaitLog("closeEvent: no system tray, asking instead of hiding")) << program.Tail();
        Window question;
        ASSERT_TRUE(WaitWindow("ExitConffirmDialog", &question)) << program.Tail();
        EXPECT_TRUE(Screenshot("close_to_tray_no_tray_asks.png"));
        ASSERT_TRUE(Click(question, kExitCancel));
        ASSERT_TRUE(program.WaitLog(kExitRefused)) << program.Tail();
        EXPECT_TRUE(Mapped(program.main()));
        AskToExit(program, true);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        int status = 0;
        ASSERT_TRUE(program.WaitExit(kExitBound, &status)) << program.Tail();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// ---- language restart ----


const char kWindowUp[] = "CheckWifiInterfaceStatus init";

// Whether a combo box's list is open: a top-level window named after the
// program (xdotool's search does not find it), shown.
bool ListOpen()
{
    std::string out;
    if (!RunTool({"xwininfo", "-root", "-children"}, &out)) {
        return false;
    }
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("0x");
        if (at == std::string::npos || line.find("\"pontivar_client\": (") == std::string::npos) {
            continue;
        }
        Window w;
        w.id = std::strtoul(line.c_str() + at, nullptr, 16);
        if (Mapped(w)) {
            return true;
        }
    }
    return false;
}

// The window as the screen shows it now, grabbed into the program's own
// folder (copies of this test running at once share the artifacts folder)
// and kept as the artifact screenshot too; null when grabbing failed.
QImage WindowPicture(const Program &program, const std::string &screenshot, const Window &w)
{
    const std::string path = program.tmp().file(screenshot);
    if (!RunTool({BuildDir() + "/bin/tests/client_screen_grab", path})) {
        return QImage();
    }
    const QImage screen(QString::fromStdString(path));
    (void)screen.save(QString::fromStdString(gui_test::ArtifactDir() + screenshot));
    return screen.copy(w.x, w.y, w.width, w.height);
}

// Started as `make run` starts it, the program comes back after a language
// change and "Restart now": the old process ends with the restart code once
// its services are down, and a new one, in Chinese, shows its window.
TEST(LanguageRestart, RestartNowBringsTheWindowBackInTheNewLanguage)
{
    ProgramSetup setup;
    setup.throughRunClient = true;
    setup.systemKeys["default-language"] = "2";
    Program program("language_restart");
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    const QImage before = WindowPicture(program, "language_restart_before.png", program.main());
    ASSERT_FALSE(before.isNull());

    Window settings;
    ASSERT_NO_FATAL_FAILURE(OpenSettings(program, &settings));
    // The list opens on the box; the entry above "  English" is "  简体中文".
    ASSERT_FALSE(ListOpen());
    ASSERT_TRUE(Click(settings, kSettingsLanguageBox));
    // Keys sent before the list is up would reach the box itself, and the
    // click on Save would only close a list still open.
    ASSERT_TRUE(WaitFor(ListOpen, kBound)) << program.Tail();
    ASSERT_TRUE(RunTool({"xdotool", "key", "--delay", "200", "Up", "Return"}));
    ASSERT_TRUE(WaitFor([] { return !ListOpen(); }, kBound)) << program.Tail();
    ASSERT_TRUE(Click(settings, kSettingsSave));
    Window question;
    ASSERT_TRUE(WaitWindow("ReConfirmation", &question)) << program.Tail();
    EXPECT_TRUE(Screenshot("language_restart_question.png"));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(Click(question, kReConfirmOk));
    ASSERT_TRUE(program.WaitLog("on_pushButtonOK_clicked : accept ReConfirmation")) << program.Tail();

    ASSERT_TRUE(program.WaitLog("return value : 9527")) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kWindowGone)) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kWindowUp, 2)) << program.Tail();
    ASSERT_TRUE(program.WaitMainWindow()) << program.Tail();
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - asked).count();
    std::printf("[ restart  ] the window was up again %lld ms after \"Restart now\"\n", static_cast<long long>(took));
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(program.Count("data.language =  1"), 1u) << program.Tail();
    // The start-up that followed found no running instance.
    EXPECT_EQ(program.Count("checkPrivacyAndInit is false"), 0u);
    // The new window may be mapped before its first paint: look until it changes.
    QImage after;
    EXPECT_TRUE(WaitFor([&] {
        after = WindowPicture(program, "language_restart_after.png", program.main());
        return after.size() == before.size() && after != before;
    })) << "the window looks as it did in English";
}

// ---- settings at the end of the program ----

constexpr Spot kSettingsAutoHide{0, 244, 0, 206};

// Another connection holding the program's settings database: a sqlite3
// shell inside an exclusive transaction until Release.
class StoreHolder {
public:
    explicit StoreHolder(const std::string &db, const std::string &marker) : marker_(marker)
    {
        shell_ = popen(("sqlite3 -bail '" + db + "'").c_str(), "w");
        if (shell_ != nullptr) {
            std::fprintf(shell_, "BEGIN EXCLUSIVE;\n.once '%s'\nSELECT 'held';\n", marker.c_str());
            std::fflush(shell_);
        }
    }
    ~StoreHolder() { Release(); }
    StoreHolder(const StoreHolder &) = delete;
    StoreHolder &operator=(const StoreHolder &) = delete;

    // Whether the transaction began (its marker file was written).
    bool Held() const
    {
        struct stat st {};
        return shell_ != nullptr && ::stat(marker_.c_str(), &st) == 0 && st.st_size > 0;
    }
    void Release()
    {
        if (shell_ != nullptr) {
            std::fputs("COMMIT;\n.quit\n", shell_);
            (void)pclose(shell_);
            shell_ = nullptr;
        }
    }

private:
    std::string marker_;
    FILE *shell_ = nullptr;
};

// The value of a share setting in one of the settings databases; "" when
// the query failed.
std::string StoredShareSetting(const std::string &db, const std::string &name)
{
    std::string out;
    if (!RunTool({"sqlite3", db, "SELECT value FROM Tblconfig WHERE name = '" + name + "' COLLATE NOCASE;"}, &out)) {
        return "";
    }
    return out;
}

// A setting saved just before the program ends is in the settings databases
// (the working one and its master copy) when it has ended, also when the
// store's write still waits at exit: here another connection holds the
// working database until the window is gone.
TEST(SettingsAtExit, ASettingSavedJustBeforeExitIsStored)
{
    Program program("settings_at_exit");
    ASSERT_TRUE(program.Start(ProgramSetup())) << program.Tail();
    const std::string folder = program.tmp().file("home/.log/" PONTIVAR_APPLICATION_ID "/data/db/");
    const std::string working = folder + "config_bak.db";
    const std::string master = folder + "config.db";
    ASSERT_EQ(StoredShareSetting(working, "share.hide.window"), "1\n") << "auto-hide is on at first start";

    StoreHolder holder(working, program.tmp().file("store_held"));
    ASSERT_TRUE(WaitFor([&] { return holder.Held(); }, kBound));
    Window settings;
    ASSERT_NO_FATAL_FAILURE(OpenSettings(program, &settings));
    ASSERT_TRUE(Click(settings, kSettingsAutoHide));
    ASSERT_TRUE(Click(settings, kSettingsSave));
    ASSERT_TRUE(program.WaitLog("checkBoxAutoHide:  false")) << program.Tail();
    ASSERT_TRUE(WaitFor([] { return !WindowVisible("SettingDialog"); }, kBound));
    AskToExit(program, true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(program.WaitLog(kWindowGone)) << program.Tail();
    holder.Release();
    int status = 0;
    ASSERT_TRUE(program.WaitExit(kExitBound, &status)) << program.Tail();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(StoredShareSetting(working, "share.hide.window"), "0\n") << "the change did not reach the database";
    EXPECT_EQ(StoredShareSetting(master, "share.hide.window"), "0\n") << "the master copy was not refreshed";
}

// ---- run-client's own display ----

constexpr Spot kMinimiseButton{0, 308, 0, 20};

// Without a display, run-client starts an Xvfb with a window manager on it:
// the settings window opens over the main window, and the minimise button
// minimises it (iconic, not shown).
TEST(RunClientDisplay, WithoutADisplayItRunsAWindowManagerAndTheWindowMinimises)
{
    ProgramSetup setup;
    setup.throughRunClient = true;
    setup.ownDisplay = true;
    Program program("run_client_own_display");
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    std::string wm;
    ASSERT_TRUE(RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &wm));
    EXPECT_NE(wm.find("window id"), std::string::npos) << wm;

    Window settings;
    ASSERT_NO_FATAL_FAILURE(OpenSettings(program, &settings));
    EXPECT_TRUE(Screenshot("run_client_own_display_settings.png"));
    ASSERT_TRUE(Click(settings, kSettingsCancel));
    ASSERT_TRUE(WaitFor([] { return !WindowVisible("SettingDialog"); }, kBound));

    ASSERT_TRUE(Click(program.main(), kMinimiseButton));
    ASSERT_TRUE(program.WaitLog("on_pushButtonMin_clicked")) << program.Tail();
    ASSERT_TRUE(WaitFor(
        [&] {
            std::string state;
            return !Mapped(program.main()) &&
                   RunTool({"xprop", "-id", std::to_string(program.main().id), "WM_STATE"}, &state) &&
                   state.find("Iconic") != std::string::npos;
        },
        kBound))
        << program.Tail();
    EXPECT_TRUE(Screenshot("run_client_own_display_minimised.png"));
    EXPECT_TRUE(program.Running());
}

// ---- placement at 2x on two monitors ----

// The same place on a window drawn at rate times the measured size.
Spot Scaled(const Spot &s, int rate)
{
    return Spot{s.fx, s.dx * rate, s.fy, s.dy * rate};
}

struct Centre {
    int x;
    int y;
};

Centre CentreOf(const Window &w)
{
    return Centre{w.x + w.width / 2, w.y + w.height / 2};
}

// Connects, lets the endpoint end the connection and returns the error
// toast the window shows for it, with the main window where it was then.
void DropAndTakeToast(Program &program, Room &room, size_t nth, Window *toast, Window *main)
{
    ASSERT_TRUE(Type(program.main(), room.code()));
    ASSERT_TRUE(program.WaitLog(kConnected, nth)) << program.Tail();
    ASSERT_TRUE(program.WaitLog("dealUpGrade", nth)) << program.Tail();
    ASSERT_TRUE(room.ep().SendPayload(endpoint::ParamMessage(PROJECTION_C_TCP_SRV_2_CLT_QUIT_CONNECTION_IND)));
    ASSERT_TRUE(program.WaitLog("setErrorCodeCustom", nth)) << program.Tail();
    ASSERT_TRUE(WaitWindow("ErrorDialog", toast)) << program.Tail();
    // Placed once shown: wait until it stays put. The window manager may map it elsewhere first and
    // the toast then goes back, so two reads alike are not enough on a loaded machine: it must keep
    // its place for a while.
    constexpr auto kQuiet = std::chrono::milliseconds(300);
    Window settled = *toast;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor(
        [&] {
            Window now = *toast;
            const bool same = Locate(&now) && now.x == settled.x && now.y == settled.y &&
                              now.width == settled.width && now.height == settled.height;
            const auto t = std::chrono::steady_clock::now();
            if (!same) {
                since = t;
            }
            settled = now;
            return same && t - since >= kQuiet;
        },
        kBound));
    *toast = settled;
    *main = program.main();
    ASSERT_TRUE(Locate(main));
}

// Runs the Placement case matching filter in a child with its own Xvfb of
// the given settings.
void RunPlacementChild(const std::string &filter, std::vector<std::pair<std::string, std::string>> env)
{
    env.emplace_back(gui_test::kChildEnv, "1");
    const int status = gui_test::RunSelf({"--gtest_filter=Placement." + filter}, env);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "a check failed in the child (output above)";
}


// Asks to exit at rate, checks that the question's centre is the main
// window's (screenshot shot) and answers Cancel; the question in *out.
void ExpectExitQuestionCentred(Program &program, int rate, const std::string &shot, Window *out)
{
    ASSERT_TRUE(Click(program.main(), Scaled(kCloseButton, rate)));
    ASSERT_TRUE(program.WaitLog(kExitAsked)) << program.Tail();
    Window question;
    ASSERT_TRUE(WaitWindow("ExitConffirmDialog", &question));
    Window main = program.main();
    ASSERT_TRUE(Locate(&main));
    EXPECT_TRUE(Screenshot(shot));
    const Centre q = CentreOf(question);
    const Centre m = CentreOf(main);
    std::printf("[ placed   ] exit question centre %d,%d; main window centre %d,%d\n", q.x, q.y, m.x, m.y);
    EXPECT_LE(std::abs(q.x - m.x), 20) << q.x << " " << m.x;
    EXPECT_LE(std::abs(q.y - m.y), 20) << q.y << " " << m.y;
    *out = question;
    ASSERT_TRUE(Click(question, Scaled(kExitCancel, rate)));
    ASSERT_TRUE(program.WaitLog(kExitRefused)) << program.Tail();
}

// At 192 DPI on two monitors (one 3840x2160 screen split in halves), under
// openbox, the exit question and every error toast, the first one included,
// are centred on the main window: the question's centre on its centre, the
// toast's box across it, its top edge 10 scaled pixels above the window's
// centre.
TEST(Placement, AtTwiceTheScaleOnTwoMonitorsTheQuestionAndTheToastsAreCentredOnTheWindow)
{
    if (!gui_test::InChild()) {
        RunPlacementChild("AtTwice*", {{gui_test::kDpiEnv, "192"}, {gui_test::kScreenEnv, "3840x2160"}});
        return;
    }
    ASSERT_NO_FATAL_FAILURE(SplitIntoTwoMonitors("1920/254x2160/286", 1920));
    gui_test::WindowManager wm;
    ASSERT_TRUE(wm.Start());
    Room room;
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(12, salt); }, Trust::kInstalledCa));
    Program program("placement_2x_two_monitors");
    ProgramSetup setup;
    setup.realScreenDevices = true;  // the window places itself by the monitors it lists
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    // The window takes its monitor once the share service has listed them;
    // it moves there after the line, on a loaded machine a while after.
    ASSERT_TRUE(program.WaitLog("screens read:")) << program.Tail();
    Window placed = program.main();
    const bool onOne = WaitFor(
        [&placed]() { return Locate(&placed) && (placed.x + placed.width <= 1920 || placed.x >= 1920); }, kBound);
    ASSERT_TRUE(onOne) << "main window at " << placed.x << " width " << placed.width;

    Window question;
    ASSERT_NO_FATAL_FAILURE(ExpectExitQuestionCentred(program, 2, "placement_2x_exit_question.png", &question));
    // The question is drawn at twice its 420x242 size.
    EXPECT_GE(question.width, 800);
    Window main = program.main();

    for (size_t nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE(nth);
        Window toast;
        ASSERT_NO_FATAL_FAILURE(DropAndTakeToast(program, room, nth, &toast, &main));
        if (nth == 1) {
            EXPECT_TRUE(Screenshot("placement_2x_first_error_toast.png"));
        }
        const Centre t = CentreOf(toast);
        const Centre w = CentreOf(main);
        std::printf("[ placed   ] toast %zu at %d,%d %dx%d; main window centre %d,%d\n", nth, toast.x, toast.y,
                    toast.width, toast.height, w.x, w.y);
        EXPECT_LE(std::abs(t.x - w.x), 20) << t.x << " " << w.x;
        EXPECT_LE(std::abs(toast.y - (w.y - 20)), 20) << toast.y << " " << w.y;
        // Gone after its display time, so the next one is shown afresh.
        ASSERT_TRUE(WaitFor([] { return !WindowVisible("ErrorDialog"); }, kBound));
        ASSERT_TRUE(room.Reopen(Trust::kInstalledCa));
    }
}

// Two monitors on one output before the program starts, at 96 DPI under
// openbox: the main window is on one of them as soon as it shows, and the
// exit question asked right away is centred on it.
TEST(Placement, OnTwoMonitorsFromTheStartTheWindowOpensOnOne)
{
    if (!gui_test::InChild()) {
        RunPlacementChild("OnTwoMonitorsFromTheStart*", {{gui_test::kScreenEnv, "3840x1080"}});
        return;
    }
    ASSERT_NO_FATAL_FAILURE(SplitIntoTwoMonitors("1920/508x1080/286", 1920));
    gui_test::WindowManager wm;
    ASSERT_TRUE(wm.Start());
    Program program("placement_two_monitors_at_start");
    ProgramSetup setup;
    setup.realScreenDevices = true;
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    Window main = program.main();
    ASSERT_TRUE(Locate(&main));
    EXPECT_TRUE(main.x + main.width <= 1920 || main.x >= 1920) << "main window at " << main.x << " width "
                                                                << main.width;
    EXPECT_TRUE(Screenshot("placement_two_monitors_at_start.png"));
    Window question;
    ASSERT_NO_FATAL_FAILURE(
        ExpectExitQuestionCentred(program, 1, "placement_two_monitors_at_start_exit_question.png", &question));
    EXPECT_TRUE(question.x + question.width <= 1920 || question.x >= 1920) << "question at " << question.x;
}

// One monitor when the program starts, the output split into two while it
// runs (a projector plugged in), under openbox: the main window, centred on
// the one monitor, would lie across both; it is centred on the monitor of
// its centre, and the exit question is centred on it there (a question
// across two monitors is pushed onto one by the window manager).
TEST(Placement, AMonitorAddedWhileRunningKeepsTheQuestionCentredOnTheWindow)
{
    if (!gui_test::InChild()) {
        RunPlacementChild("AMonitorAdded*", {{gui_test::kScreenEnv, "3840x1080"}});
        return;
    }
    gui_test::WindowManager wm;
    ASSERT_TRUE(wm.Start());
    Program program("placement_monitor_added");
    ProgramSetup setup;
    setup.realScreenDevices = true;  // the window places itself by the monitors it lists
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    ASSERT_TRUE(program.WaitLog("screens read:")) << program.Tail();
    Window main = program.main();
    ASSERT_TRUE(Locate(&main));
    ASSERT_LT(main.x, 1920);
    ASSERT_GT(main.x + main.width, 1920) << "the window does not start across the later monitors' edge";

    ASSERT_NO_FATAL_FAILURE(SplitIntoTwoMonitors("1920/508x1080/286", 1920));
    ASSERT_TRUE(program.WaitLog("screens read:", 2)) << program.Tail();
    const bool onOne = WaitFor(
        [&main]() { return Locate(&main) && (main.x + main.width <= 1920 || main.x >= 1920); }, kBound);
    EXPECT_TRUE(onOne) << "main window at " << main.x << " width " << main.width;
    Window question;
    ASSERT_NO_FATAL_FAILURE(
        ExpectExitQuestionCentred(program, 1, "placement_monitor_added_exit_question.png", &question));
}

// The fit table: a DPI and a desktop of one or two 1920x1080 monitors.
struct FitCase {
    int dpi;
    double rate;
    int monitors;
};
constexpr FitCase kFitCases[] = {{96, 1.0, 1}, {144, 1.5, 1}, {192, 2.0, 1},
                                 {96, 1.0, 2}, {144, 1.5, 2}, {192, 2.0, 2}};
constexpr char kFitCaseEnv[] = "PLACEMENT_FIT_CASE";
constexpr int kMonitorWidth = 1920;
constexpr int kMonitorHeight = 1080;

// The monitor (left or right) that holds w's centre.
int MonitorLeftOf(const Window &w)
{
    return CentreOf(w).x >= kMonitorWidth ? kMonitorWidth : 0;
}

bool OnOneMonitor(const Window &w)
{
    const int left = MonitorLeftOf(w);
    return w.x >= left && w.y >= 0 && w.x + w.width <= left + kMonitorWidth && w.y + w.height <= kMonitorHeight;
}

// w lies wholly on one monitor and its centre is on centre's (within 20 px).
void ExpectFitAndCentred(const char *what, const Window &w, const Centre &centre)
{
    const Centre c = CentreOf(w);
    std::printf("[ fit      ] %s at %d,%d %dx%d, centre %d,%d (wanted %d,%d)\n", what, w.x, w.y, w.width, w.height,
                c.x, c.y, centre.x, centre.y);
    EXPECT_TRUE(OnOneMonitor(w)) << what << " at " << w.x << "," << w.y << " " << w.width << "x" << w.height;
    EXPECT_LE(std::abs(c.x - centre.x), 20) << what;
    EXPECT_LE(std::abs(c.y - centre.y), 20) << what;
}

Centre MonitorCentreOf(const Window &w)
{
    return Centre{MonitorLeftOf(w) + kMonitorWidth / 2, kMonitorHeight / 2};
}

// Waits until w is on one monitor and keeps its place (the window manager
// and the program's own placing may move it at first); its place in *w.
bool WaitSettled(Window *w)
{
    Window last = *w;
    int alike = 0;
    return WaitFor(
        [&] {
            Window now = last;
            if (!Locate(&now)) {
                return false;
            }
            const bool same = now.x == last.x && now.y == last.y && now.width == last.width &&
                              now.height == last.height;
            alike = same && OnOneMonitor(now) ? alike + 1 : 0;
            last = now;
            *w = now;
            return alike >= 3;
        },
        kBound);
}

// At 96, 144 and 192 DPI on one 1920x1080 monitor and on two side by side
// (one 3840x1080 output split, the program's monitor list arriving after its
// first window): the agreement viewer and the main window are wholly on one
// monitor and centred on it; the exit question and the settings window are
// wholly on it and centred on the main window, and so are the help and about
// windows. Screenshots of each.
TEST(Placement, AtEachScaleEveryWindowIsOnOneMonitorAndCentred)
{
    if (!gui_test::InChild()) {
        for (size_t i = 0; i < sizeof kFitCases / sizeof kFitCases[0]; ++i) {
            const FitCase &c = kFitCases[i];
            SCOPED_TRACE(std::to_string(c.dpi) + " DPI, monitors " + std::to_string(c.monitors));
            RunPlacementChild("AtEachScale*", {{gui_test::kDpiEnv, std::to_string(c.dpi)},
                                               {gui_test::kScreenEnv, c.monitors == 2 ? "3840x1080" : "1920x1080"},
                                               {kFitCaseEnv, std::to_string(i)}});
        }
        return;
    }
    const FitCase &c = kFitCases[std::atoi(std::getenv(kFitCaseEnv))];
    const std::string tag = "fit_" + std::to_string(c.dpi) + "dpi_" + std::to_string(c.monitors) + "mon_";
    if (c.monitors == 2) {
        ASSERT_NO_FATAL_FAILURE(SplitIntoTwoMonitors("1920/508x1080/286", kMonitorWidth));
    }
    gui_test::WindowManager wm;
    ASSERT_TRUE(wm.Start());
    Program program("placement_" + tag);
    ProgramSetup setup;
    setup.privacyAgreed = false;
    setup.realScreenDevices = true;
    ASSERT_TRUE(program.Start(setup)) << program.Tail();

    Window statement;
    ASSERT_TRUE(WaitWindow("privacyStatementdialog", &statement));
    ASSERT_TRUE(WaitSettled(&statement)) << statement.x << "," << statement.y << " " << statement.width << "x"
                                         << statement.height;
    EXPECT_TRUE(Screenshot(tag + "statement.png"));
    ExpectFitAndCentred("agreement viewer", statement, MonitorCentreOf(statement));
    ASSERT_TRUE(program.AgreeToStatement(statement, c.rate)) << program.Tail();

    ASSERT_TRUE(program.WaitMainWindow()) << program.Tail();
    Window main = program.main();
    ASSERT_TRUE(WaitSettled(&main));
    EXPECT_TRUE(Screenshot(tag + "main.png"));
    ExpectFitAndCentred("main window", main, MonitorCentreOf(main));

    // The window of that class, once it rests: wholly on one monitor and
    // centred on the main window; a screenshot of it.
    auto expectPlaced = [&](const char *role, const char *what, const std::string &shot, Window *w) {
        ASSERT_TRUE(WaitWindow(role, w)) << program.Tail();
        ASSERT_TRUE(WaitSettled(w));
        EXPECT_TRUE(Screenshot(tag + shot));
        ExpectFitAndCentred(what, *w, CentreOf(main));
    };
    auto fromMenu = [&](const Spot &entry) {
        ASSERT_TRUE(Click(main, ScaledBy(kMenuButton, c.rate))) << program.Tail();
        Window menu;
        ASSERT_TRUE(WaitWindow("SettingMenuDialog", &menu)) << program.Tail();
        ASSERT_TRUE(Click(menu, ScaledBy(entry, c.rate)));
    };

    ASSERT_TRUE(Click(main, ScaledBy(kCloseButton, c.rate)));
    ASSERT_TRUE(program.WaitLog(kExitAsked)) << program.Tail();
    Window question;
    ASSERT_NO_FATAL_FAILURE(expectPlaced("ExitConffirmDialog", "exit question", "exit_question.png", &question));
    ASSERT_TRUE(Click(question, ScaledBy(kExitCancel, c.rate)));
    ASSERT_TRUE(program.WaitLog(kExitRefused)) << program.Tail();

    const size_t placed = program.Count(kSettingsPlaced);
    ASSERT_NO_FATAL_FAILURE(fromMenu(kMenuSetting));
    ASSERT_TRUE(program.WaitLog(kSettingsPlaced, placed + 1)) << program.Tail();
    Window settings;
    ASSERT_NO_FATAL_FAILURE(expectPlaced("SettingDialog", "settings window", "settings.png", &settings));
    ASSERT_TRUE(Click(settings, ScaledBy(kSettingsCancel, c.rate)));
    ASSERT_TRUE(WaitFor([] { return !WindowVisible("SettingDialog"); }, kBound));

    ASSERT_TRUE(Click(main, ScaledBy(kHelpButton, c.rate)));
    Window help;
    ASSERT_NO_FATAL_FAILURE(expectPlaced("HelpInterfaceDialog", "help window", "help.png", &help));
    ASSERT_TRUE(Click(help, ScaledBy(kHelpClose, c.rate)));
    ASSERT_TRUE(WaitFor([] { return !WindowVisible("HelpInterfaceDialog"); }, kBound));

    ASSERT_NO_FATAL_FAILURE(fromMenu(kMenuAbout));
    Window about;
    ASSERT_NO_FATAL_FAILURE(expectPlaced("AboutDialog", "about window", "about.png", &about));
}

}  // namespace

int main(int argc, char **argv)
{
    return program_test::RunTests(argc, argv);
}
