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

#include "nuvi_testing.h"

namespace program_test {

using std::chrono::milliseconds;

// Bound of every wait on the program, the stand-in and the helpers.
constexpr milliseconds kBound{20000};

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
// Moves the pointer to spot of w (located again first) and clicks button 1.
bool Click(Window w, const Spot &spot);
// Gives w the keyboard and types text, 80 ms between keys.
bool Type(const Window &w, const std::string &text);
// The top-level windows of the display, the top-most first (their ids).
std::vector<unsigned long> StackingOrder();
// Saves the whole screen as ArtifactDir()/name; false when it failed.
bool Screenshot(const std::string &name);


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
    // The media-control service's screen devices are the real ones over the
    // booted engine (with the init module that hands them its events), so
    // the window lists the X server's monitors; otherwise only the test
    // modules load and no monitor is listed.
    bool realScreenDevices = false;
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
    bool realScreenDevices_ = false;
    // DISPLAY of this process before it took the launcher's.
    std::string testDisplay_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    Window main_;
};

}  // namespace program_test

#endif  // PROGRAM_TEST_SUPPORT_H
