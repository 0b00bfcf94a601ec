/*
 * What the end-to-end test of pontivar_client needs around the program: the
 * build's folder, tools run without a shell and with a bound, certificates
 * for an endpoint address (signed by the build's development endpoint CA,
 * which the installed program trusts, or self-signed), loopback addresses of
 * this process's own, the projection-code lookup server
 * (projection/tests/zwu_peer.py) as a child, the windows of the test's X
 * display as xdotool sees them, and the program itself: a staged install
 * tree and home in a temporary folder, the process started with its own
 * environment, its client log read line by line.
 *
 * Everything the program and the helpers write stays in the temporary
 * folders; screenshots and copies of the logs go to gui_test::ArtifactDir().
 */
#ifndef PROGRAM_TEST_SUPPORT_H
#define PROGRAM_TEST_SUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <functional>
#include <memory>

#include "endpoint_standin.h"
#include "nuvi_testing.h"

namespace program_test {

using std::chrono::milliseconds;

// Bound of every wait on the program, the stand-in and the helpers.
constexpr milliseconds kBound{20000};
// The title of every program window without one of its own.
constexpr const char *kProductTitle = "Pontivar";

// <build> (NUVI_TEST_BINARY_DIR, else three levels above this program).
std::string BuildDir();

// Runs argv[0] (found on PATH) with fixed arguments and this process's
// environment; its standard output into *out when given. A tool still
// running after bound is killed. True when it exited with 0.
bool RunTool(const std::vector<std::string> &argv, std::string *out = nullptr, milliseconds bound = kBound);

// A certificate and its key, as files.
struct CertFiles {
    std::string cert;
    std::string key;
};

// RSA certificate for address (common name and IP subject alternative name)
// under dir/<name>.pem and .key, signed by the build's development endpoint
// CA; false when issuing failed.
bool MakeTrustedEndpointCert(const std::string &dir, const std::string &name, const std::string &address,
                             CertFiles *out);
// The same, self-signed.
bool MakeSelfSignedCert(const std::string &dir, const std::string &name, const std::string &address,
                        CertFiles *out);

// Loopback address n of this process: 127.(40 + n).(pid >> 8).(pid), salt
// moving it when the address turned out to be taken. n < 16.
std::string OwnLoopback(unsigned n, unsigned salt = 0);
// An address of this process that a six-character digit code reaches:
// 127.B.C.0 with B and C made from the pid's decimal digits (see SixDigitCode).
std::string OwnSixDigitLoopback(unsigned salt = 0);
// The six-digit code of an address made by OwnSixDigitLoopback: one pair of
// digits per byte, the first pair the least significant, each pair
// first * 25 + second; the fourth byte is 0.
std::string SixDigitCode(const std::string &address);

// The projection-code lookup server as a child process: TLS on address with
// the given certificate, answering every lookup with status 200 and body.
class LookupServer {
public:
    LookupServer(const std::string &address, const CertFiles &cert, const std::string &body);
    ~LookupServer();
    LookupServer(const LookupServer &) = delete;
    LookupServer &operator=(const LookupServer &) = delete;

    bool up() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    // Head of the n-th request (from 1) once it arrived; empty when none
    // came within the bound.
    std::string Request(int n, milliseconds bound = kBound) const;
    int RequestCount() const;

private:
    nuvi::testing::TempDir dir_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// An X window of the test's display.
struct Window {
    unsigned long id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A place on a window: fx * width + dx, fy * height + dy from its top left.
struct Spot {
    double fx;
    int dx;
    double fy;
    int dy;
};

// The first visible window whose whole name is name, waited for; false when
// none showed within the bound.
bool WaitWindow(const std::string &name, Window *out, milliseconds bound = kBound);
// Whether a visible window of that name exists now.
bool WindowVisible(const std::string &name);
// Whether the window is mapped (shown) now.
bool Mapped(const Window &w);
// Where the window is now; false when it is gone.
bool Locate(Window *w);
// spot at a scale rate: its pixel offsets multiplied by rate.
Spot ScaledBy(const Spot &spot, double rate);
// Moves the pointer to spot of w (located again first) and clicks button 1.
bool Click(Window w, const Spot &spot);
// Gives w the keyboard and types text, 80 ms between keys.
bool Type(const Window &w, const std::string &text);
// The top-level windows of the display, the top-most first (their ids).
std::vector<unsigned long> StackingOrder();
// Saves the whole screen as ArtifactDir()/name; false when it failed.
bool Screenshot(const std::string &name);


// ---- the program's windows and the endpoint stand-in ----

// Places on the main window (from its top left).
constexpr Spot kCloseButton{0, 328, 0, 20};
constexpr Spot kSixDigitsLink{0, 262, 0, 293};
constexpr Spot kDigitPlaces{0, 180, 0, 262};
constexpr Spot kShareButton{0, 179, 0, 341};
constexpr Spot kDisconnectButton{0, 290, 0, 74};
constexpr Spot kRemoteControlRow{0, 94, 0, 474};
// Buttons of the dialogs, from their centre and bottom (Cancel first in a row).
// The agreement viewer: its check box, then OK.
constexpr Spot kPrivacyTick{0, 30, 1.0, -107};
constexpr Spot kPrivacyAgree{0.5, 74, 1.0, -57};
constexpr Spot kCertTrust{0.5, 66, 1.0, -27};
constexpr Spot kCertCancel{0.5, -66, 1.0, -27};
constexpr Spot kExitOk{0.5, 93, 1.0, -37};
constexpr Spot kExitCancel{0.5, -95, 1.0, -37};
constexpr Spot kReConfirmOk{0.5, 93, 1.0, -37};
// The main window's menu and its settings entry; the settings window's buttons.
constexpr char kMainActivated[] = "\"MainWindow\" QEvent::WindowActivate";
// The settings window shows, takes its height and is then placed over the main
// window: a loaded program may rest a while at the first place.
constexpr char kSettingsPlaced[] = "settings window placed at";
constexpr Spot kMenuButton{0, 30, 0, 20};
constexpr Spot kMenuSetting{0, 50, 0, 20};
constexpr Spot kMenuAbout{0, 50, 1.0, -25};
// The help button on the main window; the help window's close button.
constexpr Spot kHelpButton{0, 268, 0, 20};
constexpr Spot kHelpClose{1.0, -32, 0, 32};
constexpr Spot kSettingsSave{0, 544, 1.0, -37};
constexpr Spot kSettingsCancel{0, 444, 1.0, -37};

// Client log lines that mark a step.
constexpr char kDiscoverStarted[] = "start discover";
constexpr char kKeyTaken[] = " keyPressEvent ";
constexpr char kConnected[] = "recv msg from EvtHandler";
constexpr char kConnectFailed[] = "receive OnConnectFailed";
constexpr char kCertPrompted[] = "SetCertInfo, issuer:";
constexpr char kCodeCleared[] = "on_pushButtonClear_clicked";
constexpr char kShareClicked[] = "on_pushButtonStop_clicked m_isSharing";
constexpr char kShareWaiting[] = "on_pushButtonStop_clicked: Waiting for authorization";
constexpr char kShareStarted[] = "Handler startSharing result end";
constexpr char kExitAsked[] = "closeEvent exitdialog size";
constexpr char kExitConfirmed[] = "on_pushButtonOK_clicked accept";
constexpr char kExitRefused[] = "on_pushButtonCancel_clicked reject";
constexpr char kWindowGone[] = "MainWindow deconstruction......end";
constexpr char kSessionRequest[] = "WEB_RequestSessionID";

// The window waits MAIN_WINDOW_EXIT_WAIT_MS (3 s) for the disconnect report
// at exit; the process must be gone well within this.
constexpr milliseconds kExitBound{6000};

size_t RequestCount(endpoint::Endpoint &ep, const std::string &action);
// Position of the first frame with id, -1 when none.
int FrameIndex(endpoint::Endpoint &ep, uint16_t id);

// The endpoint stand-in, with a certificate the program trusts (signed by
// the development endpoint CA it installs) or with one of a per-run CA
// ("Endpoint stand-in CA <address>"), which it does not trust, outside its
// validity period: the certificate the program offers to trust.
enum class Trust { kInstalledCa, kOwnCa };

// The share's screen stream: its payload type and the sink's file of it.
constexpr uint8_t kSharePayloadType = 96;
constexpr char kShareFile[] = "share.264";
// The share's sound (Opus) and the sink's Ogg file of it.
constexpr uint8_t kShareAudioPayloadType = 116;
constexpr char kShareAudioFile[] = "share-audio.ogg";

class Room {
public:
    Room() = default;
    Room(const Room &) = delete;
    Room &operator=(const Room &) = delete;

    // The media sink writes the share's H.264 stream (payload type 96) as
    // dir/share.264 and its Opus sound (116) as dir/share-audio.ogg; set
    // before Open.
    void SetMediaDir(const std::string &dir) { mediaDir_ = dir; }
    // The media sink's receiver feedback; set before Open.
    void SetMediaFeedback(const endpoint::FeedbackOptions &feedback) { feedback_ = feedback; }
    // Starts on the first address make(salt) gives that is free.
    bool Open(const std::function<std::string(unsigned)> &make, Trust trust,
              const std::function<void(endpoint::Scenario &)> &tweak = {});
    // Another stand-in at the same address, with a new certificate.
    bool Reopen(Trust trust);

    endpoint::Endpoint &ep() { return *ep_; }
    const std::string &address() const { return address_; }
    std::string code() const { return endpoint::ProjectionCode(address_); }

    // The endpoint grants the share start the program asked for; true once
    // the program sent its encode parameters and capabilities.
    bool GrantShare();
    // The endpoint's codec choice for the share (a 1080p30 record), then its
    // acceptance of the start and its report that the share runs.
    bool AcceptShareStart();

private:
    bool OpenAt(const std::string &address, Trust trust, const std::function<void(endpoint::Scenario &)> &tweak);

    nuvi::testing::TempDir dir_;
    int opened_ = 0;
    std::string address_;
    std::string mediaDir_;
    endpoint::FeedbackOptions feedback_;
    std::unique_ptr<endpoint::Endpoint> ep_;  // stopped before dir_ goes
};

// The endpoint stand-in as a process of its own (pontivar_endpoint_standin)
// on address with the endpoint's fixed ports and a certificate the program
// trusts; it answers the share start itself and writes the share's H.264
// stream as mediaDir/share.264.
class EndpointProcess {
public:
    EndpointProcess(const std::string &address, const std::string &mediaDir);
    // Kills it if it still runs.
    ~EndpointProcess();
    EndpointProcess(const EndpointProcess &) = delete;
    EndpointProcess &operator=(const EndpointProcess &) = delete;

    // It printed its ports within the bound.
    bool up() const { return up_; }
    const std::string &address() const { return address_; }
    std::string code() const { return endpoint::ProjectionCode(address_); }
    // What it printed so far.
    std::string Output() const;
    // SIGKILL, and reaped.
    void Kill();

private:
    nuvi::testing::TempDir dir_;
    const std::string address_;
    pid_t pid_ = -1;
    bool up_ = false;
};

class Program;

// Types the room's code and waits until the main window shows the
// connection and has handled what follows it: the version check. The room's
// certificate must be trusted.
void ConnectByCode(Program &program, Room &room);
// The close button, the exit question, its answer; the time of the answer's
// click in *answeredAt when given.
void AskToExit(Program &program, bool confirm, std::chrono::steady_clock::time_point *answeredAt = nullptr);
// Opens the settings window from the main window's menu; returns once the
// menu is gone and the main window has taken the activation back.
void OpenSettings(Program &program, Window *settings);
// Splits the display's one output into a left and a right monitor, each
// size ("1920/254x2160/286") in X pixels and millimetres, side by side.
void SplitIntoTwoMonitors(const std::string &size, int width);

// The settings the program finds when it starts.
struct ProgramSetup {
    // Writes what the privacy statement's Agree writes, so the statement is
    // not shown.
    bool privacyAgreed = true;
    // More keys of the user's [SYSTEM] settings group.
    std::map<std::string, std::string> systemKeys;
    // The installation's lookup server settings; none when the address is empty.
    std::string zwuAddress;
    uint16_t zwuPort = 0;
    // Extra trust anchors for the installation's CA folder: file name, PEM file.
    std::vector<std::pair<std::string, std::string>> extraCa;
    // Started as `make run` starts it: tools/run-client on a staged tree
    // (STAGE/opt/apps/<id>/files, its program the build's), on the test's
    // display; the launcher and the program share a process group.
    bool throughRunClient = false;
    // With throughRunClient: the launcher finds no display and starts its
    // own; this process then drives that one (its DISPLAY, until the
    // Program is destroyed).
    bool ownDisplay = false;
    // Qt chooses its GL integration as it does for a user (the tests
    // otherwise switch it off).
    bool defaultGl = false;
    // Media control loads the real screen, display, video and cursor codec,
    // stream and RTP channel modules, which make the share with the video
    // engine of the shipped boot file; the stream and device test modules
    // stand for what this mode leaves out: sound (the "Pontivar" microphone
    // and the audio streams; installedMedia carries it) and devices the
    // road does not use.
    // Otherwise the test modules make every stream, without media.
    bool realMedia = false;
    // The media-control service loads what an installed program loads (no
    // module list of the test's: every shipped module, sound included), and
    // the program reaches the PulseAudio daemon of this process
    // (PULSE_SERVER); overrides realMedia.
    bool installedMedia = false;
    // More of the program's environment ("NAME=value").
    std::vector<std::string> moreEnv;
    // The media-control service's screen devices are the real ones over the
    // booted engine (with the init module that hands them its events), so
    // the window lists the X server's monitors; otherwise only the test
    // modules load and no monitor is listed.
    bool realScreenDevices = false;
    // The program and the build's libraries as an installed copy of their
    // own (the install tree's bin/ and lib/, hard links where the file
    // system allows), without the library files named here; empty: the
    // program runs from the build.
    std::vector<std::string> withoutLibraries;
};

// pontivar_client against a staged tree of its own.
class Program {
public:
    explicit Program(const std::string &caseName);
    // Stops the program if it still runs; copies its client log, its output
    // and the projection client's and facade's logs to the artifacts.
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Stages the tree and the home, starts the program and waits until its
    // first window (the privacy statement or the main window) shows.
    bool Start(const ProgramSetup &setup);
    const nuvi::testing::TempDir &tmp() const { return tmp_; }
    pid_t pid() const { return pid_; }
    // The main window, once it showed (WaitMainWindow).
    const Window &main() const { return main_; }
    bool WaitMainWindow();

    // The client log's lines.
    std::vector<std::string> LogLines() const;
    size_t Count(const std::string &text) const;
    // Waits until at least n lines contain text.
    bool WaitLog(const std::string &text, size_t n = 1, milliseconds bound = kBound) const;
    // The last lines of the log and of the program's output, for a failure message.
    std::string Tail(size_t lines = 40) const;

    bool Running();
    // Waits until the program ended; its wait status in *status.
    bool WaitExit(milliseconds bound, int *status = nullptr);
    // SIGTERM, then SIGKILL when it does not end.
    void Stop();

    // Ticks the agreement and presses OK until the statement is gone. The
    // log tells each round's outcome: the statement's tip means OK met an
    // empty box (tick again), no sign at all means the OK was lost (press it
    // alone, so that a tick that landed is not taken back). Each round that
    // left the statement up is printed, with a screenshot.
    // Its places are scaled by rate, the program's scale on the display.
    bool AgreeToStatement(const Window &statement, double rate = 1.0);

private:
    bool Stage(const ProgramSetup &setup);
    bool Spawn();
    std::string LogPath() const;
    std::string InstallDir() const;

    const std::string caseName_;
    nuvi::testing::TempDir tmp_;
    bool throughRunClient_ = false;
    bool ownDisplay_ = false;
    bool defaultGl_ = false;
    bool realMedia_ = false;
    bool installedMedia_ = false;
    std::vector<std::string> moreEnv_;
    bool realScreenDevices_ = false;
    bool ownCopy_ = false;
    // DISPLAY of this process before it took the launcher's.
    std::string testDisplay_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    Window main_;
};

// What the share button's handler logs when it starts and when it stops a share.
constexpr char kShareCalled[] = "####0";
constexpr char kStopCalled[] = "on_pushButtonStop_clicked m_isSharing =  true";
// Clicks the share button until the click is taken (it stays disabled for a
// moment after each use, and a loaded machine may drop the first): its
// handler logs marker once more.
bool ClickShareButton(Program &program, const char *marker);

// The lossy relay and RTP receiver of the test's own (feedback_relay.py)
// between the program and the stand-in's sink, dropping the RTP of one
// payload type: a child whose commands go to its standard input and whose
// answers are read line by line from its standard output.
class RelayReceiver {
public:
    RelayReceiver(const std::string &address, uint16_t sinkPort, uint8_t payloadType);
    ~RelayReceiver();
    RelayReceiver(const RelayReceiver &) = delete;
    RelayReceiver &operator=(const RelayReceiver &) = delete;

    // The port the program sends to; 0 when the relay did not start.
    uint16_t port() const { return port_; }
    bool Say(const std::string &command) const;
    // The next line that starts with head, within the bound; empty when none.
    std::string ReadLine(const std::string &head, milliseconds bound = kBound);
    // The relay's counts ("stats").
    struct Stats {
        std::string text;
        double Get(const std::string &key) const;
    };
    Stats Read();

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    uint16_t port_ = 0;
    std::string buffered_;
};

// Runs run with XDG_RUNTIME_DIR and TMPDIR in a folder of this process,
// removed after it: the helpers a program test or bench starts (screen
// grabs, xdotool, openssl, python) keep their run-time and temporary files
// there. 1 when the folder cannot be made.
int WithScratchRuntime(const std::function<int()> &run);

// A test program's main: gui_test::RunGuiTests within WithScratchRuntime.
int RunTests(int argc, char **argv);

}  // namespace program_test

#endif  // PROGRAM_TEST_SUPPORT_H
