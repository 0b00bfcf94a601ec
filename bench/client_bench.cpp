// The graphical program seen from outside, each figure beside a reference
// in the same run:
//  - start to first paint: from the fork of pontivar_client under the
//    bench's Xvfb to the first pixel of its main window ("Pontivar") on the
//    screen, with a home that an earlier, untimed start has set up; beside
//    it the same for nuvi_client_bench_empty_window, a bare QApplication
//    with one empty window, the two started in alternation (bench_pair.h).
//    When the window was mapped comes as a figure too.
//  - last code key to connected: the endpoint stand-in's eight-letter code
//    typed into the main window with xdotool, from the moment the bench
//    reads the window's log line for the last key to the moment it reads
//    the line the window writes when it handles the connect result
//    (notification 1); between two connects the window's Disconnect button
//    and its question are clicked, untimed. Beside it the reference program
//    typed into the same way: its last key starts one verified TLS 1.2
//    handshake with the same stand-in on a worker thread and its window
//    writes the outcome once that is queued back, i.e. one secure round
//    trip from a key to the GUI thread, the unit in which the connect's
//    HTTPS requests, control channel and CONNECT are counted.
// An empty Qt window is the least a Qt program shows on its first paint,
// and one verified handshake the least a secure connect costs: the ratios
// are what the program adds over what any Qt client of a TLS peer pays.
// Both programs run with the same environment. The stand-in runs in this
// program on a loopback address of its own, presenting a certificate for
// that address from the build's development endpoint CA, which the staged
// install trusts: no certificate prompt comes up. The privacy statement is
// agreed to in each home's settings beforehand, as its Agree button would.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_main.h"
#include "bench_pair.h"
#include "client_bench_env.h"
#include "endpoint_standin.h"
#include "pc_session.h"
#include "share_service_controller.h"
#include "staged_install.h"

namespace {

using client_bench::Clock;
using client_bench::Env;
using client_bench::Ms;

const char kClientProgram[] = "pontivar_client";
const char kReferenceProgram[] = "nuvi_client_bench_empty_window";
const char kMainWindowTitle[] = "Pontivar";
const char kReferenceTitle[] = "client bench reference";
const char kQuestionTitle[] = "ReConfirmation";  // the Disconnect question

// What the privacy statement's Agree button writes (help_windows.cpp).
const char kAgreedSettings[] =
    "[SYSTEM]\nuser-agreed-version=V7.06.1.51\nagree-privacy=true\nagreed-version=1\n";

// Border of the Disconnect button and face of the question's OK button
// (Pontivar.qss); each is the topmost patch of that colour in its window.
constexpr uint32_t kAccent = 0x0D94FF;

// Lines of the two logs the measurements key on.
struct Marks {
    const char *key;      // every key press
    const char *start;    // the code is complete, the work starts
    const char *done;     // the outcome has reached the window
    const char *failed;   // an error instead
};
// main_window_exit.cpp keyPressEvent, main_window.cpp connectionProcess and
// dealOnConnect, main_window_events.cpp dealError.
const Marks kClientMarks = {"keyPressEvent", "start discover", "recv msg from EvtHandler", "recevice errcode"};
const Marks kReferenceMarks = {"keyPressEvent", "handshake start", "handshake done", "handshake failed"};
const char kDisconnectedMark[] = "disconnect ret.";  // dealDisconnect

constexpr int kStartRuns = 10;
constexpr int kConnectRuns = 10;
constexpr auto kStartBound = std::chrono::seconds(20);
constexpr auto kStepBound = std::chrono::seconds(10);
constexpr auto kToolBound = std::chrono::milliseconds(5000);
// A window is taken to be settled once its log has been quiet this long.
constexpr auto kQuiet = std::chrono::milliseconds(600);

std::string Dirname(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

std::string SelfDir()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    return n > 0 ? Dirname(std::string(exe, static_cast<size_t>(n))) : std::string();
}

bool WriteFile(const std::string &path, const std::string &text, mode_t mode = 0600)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out.good() && chmod(path.c_str(), mode) == 0;
}

// A loopback address of this program's own for the endpoint's fixed ports,
// made from the whole pid as the projection tests make theirs
// (pc_test::OwnLoopback), so no two live processes get one address.
std::string OwnLoopbackAddress()
{
    const unsigned pid = static_cast<unsigned>(getpid());
    return "127." + std::to_string(128 + ((pid >> 16) & 63)) + "." + std::to_string((pid >> 8) & 255) + "." +
           std::to_string(pid & 255);
}

// The scratch root with the install tree, the X server and the endpoint
// stand-in, made once; Teardown removes all of it.
struct World {
    std::string root;
    std::string bin;
    std::string install;
    std::string address;
    std::string code;  // the stand-in's projection code, as typed
    client_bench::XServer x;
    std::unique_ptr<endpoint::Endpoint> ep;
    std::string why;
    bool up = false;
    int janitor = -1;  // its end removes root
    pid_t janitorPid = -1;

    World()
    {
        up = Setup();
        if (!up) {
            std::fprintf(stderr, "client bench: %s\n", why.c_str());
        }
    }

    bool Setup()
    {
        char tmpl[] = "/tmp/nuvi-client-bench-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            why = "no scratch folder";
            return false;
        }
        root = tmpl;
        janitor = client_bench::StartJanitor(root, &janitorPid);
        if (janitor < 0) {
            why = "no janitor for the scratch folder";
            return false;
        }
        bin = SelfDir();
        for (const char *program : {kClientProgram, kReferenceProgram}) {
            if (access((bin + "/" + program).c_str(), X_OK) != 0) {
                why = bin + "/" + program + " is missing";
                return false;
            }
        }
        if (!StageInstall()) {
            return false;
        }
        address = OwnLoopbackAddress();
        code = endpoint::ProjectionCode(address);
        std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string epDir = root + "/endpoint";
        mkdir(epDir.c_str(), 0700);
        endpoint::Options options;
        options.address = address;
        options.httpsPort = PC_HTTPS_PORT;
        options.controlPort = PC_CTRL_PORT;
        options.workDir = epDir;
        options.certFile = epDir + "/server.pem";
        options.keyFile = epDir + "/server.key";
        if (!staged_install::IssueEndpointCert(address, options.certFile, options.keyFile)) {
            why = "no certificate for the stand-in";
            return false;
        }
        ep.reset(new endpoint::Endpoint(options));
        if (!ep->Start(&why)) {
            why = "endpoint stand-in did not start: " + why;
            return false;
        }
        if (!x.Start(root + "/xvfb.out")) {
            why = "no Xvfb came up";
            return false;
        }
        return true;
    }

    // The shipped configuration with a boot file signed by the build's key,
    // the build's endpoint CA among the trusted ones, data and mount roots.
    bool StageInstall()
    {
        namespace fs = std::filesystem;
        install = root + "/install";
        std::error_code ec;
        fs::create_directories(root + "/data", ec);
        fs::create_directories(root + "/mnt", ec);
        if (ec || !staged_install::Stage(install, staged_install::ShippedBootFile(), &why)) {
            why = "install tree not staged: " + why;
            return false;
        }
        return true;
    }

    void Teardown()
    {
        ep.reset();
        x.Stop();
        std::error_code ec;
        if (!root.empty()) {
            std::filesystem::remove_all(root, ec);
        }
        if (janitor >= 0) {
            close(janitor);
            (void)client_bench::WaitExit(janitorPid, std::chrono::seconds(5));
        }
    }
};

World *g_world = nullptr;  // made by the first benchmark that runs

World &TheWorld()
{
    if (g_world == nullptr) {
        g_world = new World;
    }
    return *g_world;
}

// A home with the privacy statement agreed and a private runtime folder
// (the single-instance socket lives there).
std::string MakeHome(const std::string &name)
{
    const std::string home = TheWorld().root + "/" + name;
    const std::string settings = home + "/.config/" PONTIVAR_APPLICATION_ID;
    std::error_code ec;
    std::filesystem::create_directories(settings, ec);
    std::filesystem::create_directories(home + "/run", ec);
    chmod((home + "/run").c_str(), 0700);
    return WriteFile(settings + "/APConfig.ini", kAgreedSettings) ? home : std::string();
}

std::string ClientLog(const std::string &home)
{
    return home + "/.log/" PONTIVAR_APPLICATION_ID "/nuvilog/Pontivar.log";  // client_log.h
}

Env ProgramEnv(const std::string &home)
{
    const World &w = TheWorld();
    return {{"HOME", home},
            {"XDG_RUNTIME_DIR", home + "/run"},
            {PONTIVAR_INSTALL_ROOT_ENV, w.install},
            {"NUVI_DATA_ROOT", w.root + "/data"},
            {"NUVI_MNT_ROOT", w.root + "/mnt"},
            {"DISPLAY", w.x.Name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

struct Started {
    pid_t pid = -1;
    Window window = 0;
    double mappedMs = 0;
    double paintedMs = 0;
};

// The end of what a program that failed to start wrote, to standard error.
void ShowOutputEnd(const std::string &file)
{
    constexpr std::streamoff kShown = 2000;
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    in.seekg(std::max<std::streamoff>(0, size - kShown));
    const std::string end((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "client bench: end of %s:\n%s\n", file.c_str(), end.c_str());
}

// Starts argv in home and waits until its window titled title is painted.
bool StartProgram(const std::vector<std::string> &argv, const std::string &home, const char *title, Started *s,
                  std::string *why)
{
    World &w = TheWorld();
    const Env env = ProgramEnv(home);
    w.x.Drain();
    const std::string output = home + "/program.out";
    const Clock::time_point start = Clock::now();
    s->pid = client_bench::Spawn(argv, env, home, output);
    if (s->pid < 0) {
        *why = "fork failed";
        return false;
    }
    const Clock::time_point deadline = start + kStartBound;
    Clock::time_point mapped;
    Clock::time_point painted;
    bool exited = false;
    if (!w.x.WaitMapped(s->pid, title, deadline, &s->window, &mapped, &exited)) {
        *why = std::string(title) + (exited ? " ended before its window was mapped" : " was not mapped in time");
        if (exited) {
            s->pid = -1;
        }
        client_bench::Stop(&s->pid);
        ShowOutputEnd(output);
        return false;
    }
    if (!w.x.WaitPainted(s->window, deadline, &painted)) {
        *why = std::string(title) + " was not painted within the bound";
        client_bench::Stop(&s->pid);
        ShowOutputEnd(output);
        return false;
    }
    s->mappedMs = Ms(mapped - start);
    s->paintedMs = Ms(painted - start);
    return true;
}

double Percentile(std::vector<double> v, double q)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void Report(benchmark::State &state, const std::vector<double> &ms)
{
    state.counters["p50_ms"] = Percentile(ms, 0.5);
    state.counters["max_ms"] = Percentile(ms, 1.0);
}

// Medians of the program's figures, for the references' ratios.
double g_programConnectMs = 0;

// A program's home, set up by a first start that is not timed.
bool PrepareHome(const std::vector<std::string> &argv, const char *homeName, const char *title, std::string *home,
                 std::string *why)
{
    *home = MakeHome(homeName);
    if (home->empty()) {
        *why = "home not made";
        return false;
    }
    Started first;
    if (!StartProgram(argv, *home, title, &first, why)) {
        return false;
    }
    client_bench::Stop(&first.pid);
    return true;
}

// One timed start: the program's window painted (the check), then the
// program stopped with SIGTERM, untimed.
bool StartRepetition(const std::vector<std::string> &argv, const std::string &home, const char *title,
                     bench::Figures *figures, std::string *why)
{
    Started s;
    if (!StartProgram(argv, home, title, &s, why)) {
        return false;
    }
    (*figures)["painted_ms"] = s.paintedMs;
    (*figures)["mapped_ms"] = s.mappedMs;
    client_bench::Stop(&s.pid);
    return true;
}

// The program (A) against the empty window (B), start by start.
void BM_StartToPaintedVsEmptyWindow(benchmark::State &state)
{
    World &w = TheWorld();
    if (!w.up) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    const std::vector<std::string> program = {w.bin + "/" + kClientProgram};
    const std::vector<std::string> reference = {w.bin + "/" + kReferenceProgram, kReferenceTitle};
    std::string programHome;
    std::string referenceHome;
    std::string why;
    if (!PrepareHome(program, "home-start", kMainWindowTitle, &programHome, &why) ||
        !PrepareHome(reference, "home-start-reference", kReferenceTitle, &referenceHome, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    bench::Pair pair;
    pair.nameA = "program";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        return StartRepetition(program, programHome, kMainWindowTitle, figures, error);
    };
    pair.nameB = "empty_window";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return StartRepetition(reference, referenceHome, kReferenceTitle, figures, error);
    };
    pair.repetitions = kStartRuns;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}
BENCHMARK(BM_StartToPaintedVsEmptyWindow)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

struct Measured {
    double observedMs = 0;  // between the bench's reads of the two lines
    double stampedMs = 0;   // between the two lines' own stamps (1 ms steps)
};

// Types the code into window and follows log from the last key line before
// the start line to the done line.
bool TypeCode(Window window, client_bench::LogFollower &log, const Marks &marks, Measured *m, std::string *why)
{
    World &w = TheWorld();
    w.x.Focus(window);
    pid_t typist = client_bench::Spawn({"xdotool", "type", "--delay", "0", w.code}, {{"DISPLAY", w.x.Name()}},
                                       std::string(), std::string());
    Clock::time_point key;
    Clock::time_point keyAtStart;
    Clock::time_point done;
    std::string keyLine;
    std::string keyLineAtStart;
    std::string doneLine;
    bool started = false;
    bool failed = false;
    const bool ended = log.Follow(
        [&](const std::string &line, Clock::time_point at) {
            if (line.find(marks.key) != std::string::npos) {
                key = at;
                keyLine = line;
            } else if (!started && line.find(marks.start) != std::string::npos) {
                started = true;
                keyAtStart = key;
                keyLineAtStart = keyLine;
            } else if (started && line.find(marks.done) != std::string::npos) {
                done = at;
                doneLine = line;
                return true;
            } else if (line.find(marks.failed) != std::string::npos) {
                failed = true;
                doneLine = line;
                return true;
            }
            return false;
        },
        Clock::now() + kStepBound);
    int status = 0;
    if (!client_bench::WaitExit(typist, kToolBound, &status)) {
        client_bench::Stop(&typist);
    }
    if (!ended || failed || keyLineAtStart.empty()) {
        *why = failed ? "error instead of the outcome: " + doneLine
                      : std::string(started ? "no outcome" : "the code was not taken") + " within the bound";
        return false;
    }
    m->observedMs = Ms(done - keyAtStart);
    m->stampedMs = static_cast<double>(client_bench::StampMs(doneLine) - client_bench::StampMs(keyLineAtStart));
    return true;
}

bool Click(int x, int y)
{
    return client_bench::RunTool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                                 {{"DISPLAY", TheWorld().x.Name()}}, kToolBound);
}

// Clicks the topmost accent patch of window once it shows one.
bool ClickAccent(Window window)
{
    const Clock::time_point deadline = Clock::now() + kStepBound;
    int x = 0;
    int y = 0;
    while (!TheWorld().x.AccentCentre(window, kAccent, &x, &y)) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Click(x, y);
}

// The window's Disconnect button, then OK in its question; back on the
// code page once the window has handled the disconnect and the stand-in
// saw the control channel close.
bool Disconnect(Started *s, client_bench::LogFollower &log, std::string *why)
{
    World &w = TheWorld();
    // What follows the connect result (capabilities, version, cursor shape) first.
    (void)log.WaitQuiet(kQuiet, Clock::now() + kStepBound);
    w.x.Drain();
    if (!ClickAccent(s->window)) {
        *why = "no Disconnect button to click";
        return false;
    }
    Window question = 0;
    Clock::time_point at;
    bool exited = false;
    const Clock::time_point deadline = Clock::now() + kStepBound;
    if (!w.x.WaitMapped(s->pid, kQuestionTitle, deadline, &question, &at, &exited) ||
        !w.x.WaitPainted(question, deadline, &at) || !ClickAccent(question)) {
        *why = exited ? "the program ended" : "the Disconnect question did not come up to be answered";
        if (exited) {
            s->pid = -1;
        }
        return false;
    }
    const bool handled = log.Follow(
        [](const std::string &line, Clock::time_point) { return line.find(kDisconnectedMark) != std::string::npos; },
        Clock::now() + kStepBound);
    if (!handled || !w.ep->WaitControlClosed(kStepBound)) {
        *why = "the disconnect did not finish within the bound";
        return false;
    }
    (void)log.WaitQuiet(kQuiet, Clock::now() + kStepBound);
    return true;
}

void ReportConnect(benchmark::State &state, const std::vector<double> &observed, const std::vector<double> &stamped)
{
    Report(state, observed);
    state.counters["stamped_p50_ms"] = Percentile(stamped, 0.5);
}

void BM_KeyToConnected_Program(benchmark::State &state)
{
    World &w = TheWorld();
    if (!w.up) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    const std::string home = MakeHome("home-connect");
    std::string why;
    Started s;
    if (home.empty() || !StartProgram({w.bin + "/" + kClientProgram}, home, kMainWindowTitle, &s, &why)) {
        state.SkipWithError(home.empty() ? "home not made" : why.c_str());
        return;
    }
    client_bench::LogFollower log(ClientLog(home));
    (void)log.WaitQuiet(kQuiet, Clock::now() + kStepBound);
    std::vector<double> observed;
    std::vector<double> stamped;
    size_t tls = 0;
    for (auto _ : state) {
        const size_t before = w.ep->Sessions().size();
        Measured m;
        if (!TypeCode(s.window, log, kClientMarks, &m, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(m.observedMs / 1e3);
        observed.push_back(m.observedMs);
        stamped.push_back(m.stampedMs);
        tls += w.ep->Sessions().size() - before;
        if (!Disconnect(&s, log, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
    }
    client_bench::Stop(&s.pid);
    ReportConnect(state, observed, stamped);
    if (!observed.empty()) {
        state.counters["tls_sessions_per_connect"] = static_cast<double>(tls) / static_cast<double>(observed.size());
    }
    g_programConnectMs = Percentile(observed, 0.5);
}
BENCHMARK(BM_KeyToConnected_Program)->UseManualTime()->Iterations(kConnectRuns)->Unit(benchmark::kMillisecond);

void BM_KeyToConnected_Reference(benchmark::State &state)
{
    World &w = TheWorld();
    if (!w.up) {
        state.SkipWithError(w.why.c_str());
        return;
    }
    const std::string home = MakeHome("home-connect-reference");
    const std::string keyLog = home + "/keys.log";
    std::string why;
    Started s;
    const std::vector<std::string> argv = {w.bin + "/" + kReferenceProgram, kReferenceTitle, keyLog, w.address,
                                           std::to_string(w.ep->https_port()), staged_install::EndpointCaCert()};
    if (home.empty() || !WriteFile(keyLog, std::string()) || !StartProgram(argv, home, kReferenceTitle, &s, &why)) {
        state.SkipWithError(home.empty() ? "home not made" : why.c_str());
        return;
    }
    client_bench::LogFollower log(keyLog);
    std::vector<double> observed;
    std::vector<double> stamped;
    for (auto _ : state) {
        Measured m;
        if (!TypeCode(s.window, log, kReferenceMarks, &m, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.SetIterationTime(m.observedMs / 1e3);
        observed.push_back(m.observedMs);
        stamped.push_back(m.stampedMs);
    }
    client_bench::Stop(&s.pid);
    ReportConnect(state, observed, stamped);
    const double median = Percentile(observed, 0.5);
    if (median > 0) {
        state.counters["program_over_reference"] = g_programConnectMs / median;
    }
}
BENCHMARK(BM_KeyToConnected_Reference)->UseManualTime()->Iterations(kConnectRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    const int result = bench::RunBenchmarks(argc, argv);
    if (g_world != nullptr) {
        g_world->Teardown();
    }
    return result;
}
