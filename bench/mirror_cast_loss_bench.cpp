// The mirror cast through loss as a user would meet it: the mirror road
// test's numbered cast run for a minute of 10 % random loss and a burst of
// 30 lost packets (its acceptance run, NUVI_MIRROR_CAST_ACCEPTANCE=60),
// the window read back on the client's side. The case reports, per phase,
// frames sent and shown, % complete, the longest freeze and the NACK rate,
// and fails when the run does: a freeze above 500 ms through loss, recovery
// from the burst above 1 s, fewer than 99 % of the frames, a torn picture.
// No peer runs beside it (no other receiver reads the mirror's protected
// stream): complete_pct, freeze_ms and burst_recovery_ms stand against
// those fixed bounds of the acceptance, which the test holds; the NACK rate,
// the resent share of the dropped packets and the key-picture requests are
// printed only, against nothing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_main.h"

extern char **environ;

namespace {

const char kSeconds[] = "60";

struct PhaseFigures {
    bool found = false;
    unsigned long long sent = 0, shown = 0, skipped = 0, caughtUp = 0, torn = 0, dropped = 0, nacks = 0, resent = 0, keys = 0;
    double complete = 0;
    long long freezeMs = 0;
};

// The figures of the test's line for the phase, as the test prints them.
PhaseFigures Parse(const std::string &out, const std::string &phase)
{
    PhaseFigures f;
    const std::string head = "mirror cast, " + phase + ": ";
    const size_t at = out.find(head);
    if (at == std::string::npos) {
        return f;
    }
    const std::string line = out.substr(at + head.size(), out.find('\n', at) - at - head.size());
    int first = 0;
    int last = 0;
    const int n = std::sscanf(line.c_str(),
                              "%llu frames sent, %llu frames shown (%d..%d), %llu skipped (%llu catching up; %lf %% "
                              "complete), longest freeze %lld ms, %llu torn",
                              &f.sent, &f.shown, &first, &last, &f.skipped, &f.caughtUp, &f.complete, &f.freezeMs,
                              &f.torn);
    const size_t tail = line.rfind("; ");
    const int m = tail == std::string::npos
                      ? 0
                      : std::sscanf(line.c_str() + tail, "; %llu packets dropped, %llu NACKs, %llu resent, %llu "
                                                         "key-frame requests",
                                    &f.dropped, &f.nacks, &f.resent, &f.keys);
    f.found = n == 9 && m == 4;
    return f;
}

// Runs the test program's case with the acceptance run's length; its exit
// status, its output in *out.
int RunAcceptance(const std::string &program, std::string *out)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    std::vector<std::string> args = {program,
                                     "--gtest_filter=MirrorRoad.TheNumberedCastIsShownWholeAndInOrderThroughLoss"};
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = {std::string("NUVI_MIRROR_CAST_ACCEPTANCE=") + kSeconds};
    for (char **e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "NUVI_MIRROR_CAST_ACCEPTANCE=", 28) != 0) {
            env.emplace_back(*e);
        }
    }
    std::vector<char *> envp;
    for (std::string &e : env) {
        envp.push_back(&e[0]);
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof(buffer));
        if (got > 0) {
            out->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_MirrorCastThroughLoss(benchmark::State &state)
{
    const char *build = std::getenv("NUVI_TEST_BINARY_DIR");
    const std::string program =
        std::string(build != nullptr ? build : NUVI_BINARY_DIR) + "/bin/tests/projection_mirror_road_test";
    std::string out;
    int status = -1;
    for (auto _ : state) {
        status = RunAcceptance(program, &out);
    }
    std::fputs(out.c_str(), stderr);
    const PhaseFigures loss = Parse(out, "10 % random loss");
    const PhaseFigures burst = Parse(out, "a burst of 30 lost packets");
    if (!loss.found || !burst.found) {
        state.SkipWithError(("no figures from " + program).c_str());
        return;
    }
    state.counters["frames_sent"] = static_cast<double>(loss.sent);
    state.counters["frames_shown"] = static_cast<double>(loss.shown);
    // Decoded: shown, or let go while the decoder caught up.
    state.counters["frames_decoded"] = static_cast<double>(loss.shown + loss.caughtUp);
    state.counters["complete_pct"] = loss.complete;
    state.counters["freeze_ms"] = static_cast<double>(loss.freezeMs);
    state.counters["torn"] = static_cast<double>(loss.torn + burst.torn);
    state.counters["nacks_per_s"] = static_cast<double>(loss.nacks) / std::atof(kSeconds);
    state.counters["resent_of_dropped_pct"] =
        loss.dropped == 0 ? 0 : 100.0 * static_cast<double>(loss.resent) / static_cast<double>(loss.dropped);
    state.counters["key_requests"] = static_cast<double>(loss.keys);
    state.counters["burst_recovery_ms"] = static_cast<double>(burst.freezeMs);
    state.counters["burst_key_requests"] = static_cast<double>(burst.keys);
    if (status != 0) {
        state.SkipWithError("the mirror cast missed its acceptance (freeze, frames or torn pictures)");
    }
}
BENCHMARK(BM_MirrorCastThroughLoss)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

NUVI_BENCH_MAIN();
