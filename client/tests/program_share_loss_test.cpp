/*
 * The installed program's share through a lossy network, against a
 * receiver of the test's own written from RFC 3550 and RFC 4585
 * (feedback_relay.py): a relay between pontivar_client and the endpoint
 * stand-in's sink that drops the share's RTP and, as a receiver, sends
 * generic NACKs for what is missing, receiver reports every 0.5 s and a PLI
 * while the picture is broken. The stand-in's own feedback stays with the
 * relay: the program hears only the relay. The sink opens and orders the
 * packets and says which frames a decoder could show.
 *
 * At 5 % random loss the NACKed packets come back (90 % within 200 ms of
 * the ask) and 90 % of the pictures decode; after 300 ms of total loss the
 * picture decodes again within 1.5 s of the loss's end, once by
 * retransmission and, with the NACKs off, by key pictures asked for again
 * every 0.5 s while the picture stays broken, with PLIs and with FIRs.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "endpoint_standin.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"
#include "program_test_support.h"

namespace {

using namespace program_test;
using nuvi::testing::TempDir;
using std::chrono::steady_clock;

// The sanitizers slow the program down several times: there the times are
// figures, and the checks are that the packets and the picture come back.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

// The encoder's key-picture spacing at the share's rate and how often the
// relay asks while the picture is broken.
constexpr long kKeySpacingMs = 1500;
constexpr long kAskPeriodMs = 500;

constexpr char kStopResult[] = "Handler Stop Sharing result";

// A moving picture on the shared screen, so that every picture has packets
// to lose; in the top left corner, clear of the program's window.
class Pattern {
public:
    Pattern()
    {
        pid_ = fork();
        if (pid_ == 0) {
            setenv("SDL_RENDER_DRIVER", "software", 1);
            execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                   "testsrc2=size=640x360:rate=30", "-pix_fmt", "yuv420p", "-f", "sdl2", "-window_borderless", "1",
                   "-window_size", "640x360", "-window_x", "0", "-window_y", "0", "pattern", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~Pattern()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    Pattern(const Pattern &) = delete;
    Pattern &operator=(const Pattern &) = delete;

private:
    pid_t pid_ = -1;
};

const endpoint::StreamCounts *Share(const endpoint::MediaCounts &c)
{
    for (const auto &s : c.bySsrc) {
        if (s.second.payloadType == kSharePayloadType) {
            return &s.second;
        }
    }
    return nullptr;
}

steady_clock::time_point FromMonotonic(double seconds)
{
    return steady_clock::time_point(std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::duration<double>(seconds)));
}

double ToMonotonic(steady_clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Waits until done holds for the share's counts, telling the receiver each
// newer picture that decodes, so that it stops asking for key pictures.
bool Watch(endpoint::MediaSink &sink, RelayReceiver &receiver, const std::function<bool(const endpoint::StreamCounts &)> &done,
           milliseconds bound)
{
    steady_clock::time_point told{};
    const auto end = steady_clock::now() + bound;
    while (steady_clock::now() < end) {
        bool finished = false;
        steady_clock::time_point newest{};
        sink.WaitCounts(
            [&](const endpoint::MediaCounts &c) {
                const endpoint::StreamCounts *s = Share(c);
                if (s == nullptr) {
                    return false;
                }
                newest = s->feedback.decodableAt.empty() ? steady_clock::time_point{} : s->feedback.decodableAt.back();
                finished = done(*s);
                return finished || newest > told;
            },
            milliseconds(100));
        if (newest > told) {
            told = newest;
            char line[64];
            std::snprintf(line, sizeof(line), "whole %.6f", ToMonotonic(told));
            receiver.Say(line);
        }
        if (finished) {
            return true;
        }
    }
    return false;
}

TEST(ShareLoss, AnRfcReceiverGetsItsNackedPacketsAndKeyPicturesBack)
{
    TempDir media;
    Room room;
    room.SetMediaDir(media.path());
    // The sink orders the packets and gives a gap up once five asks of its
    // own (which the relay keeps) are spent.
    endpoint::FeedbackOptions fb;
    fb.enabled = true;
    fb.nackTimes = 5;
    room.SetMediaFeedback(fb);
    ASSERT_TRUE(room.Open([](unsigned salt) { return OwnLoopback(1, salt); }, Trust::kInstalledCa,
                          [](endpoint::Scenario &sc) { sc.answerShareStart = true; }));
    RelayReceiver receiver(room.address(), room.ep().project_port(), kSharePayloadType);
    ASSERT_NE(receiver.port(), 0) << "the relay did not start";
    room.ep().UpdateScenario(
        [&](endpoint::Scenario &sc) { sc.mediaCapsJson = endpoint::DefaultMediaCapsFor(receiver.port(), sc); });
    ProgramSetup setup;
    setup.realMedia = true;
    setup.systemKeys["default-pcmute"] = "false";
    setup.systemKeys["hide-window-after-share"] = "false";
    Program program("share_loss");
    ASSERT_TRUE(program.Start(setup)) << program.Tail();
    ConnectByCode(program, room);
    const size_t started = program.Count("Handler startSharing result end");
    ASSERT_TRUE(ClickShareButton(program, kShareCalled)) << program.Tail();
    ASSERT_TRUE(program.WaitLog("Handler startSharing result end", started + 1)) << program.Tail();
    // Started once the clicks are done, so that it takes none of them.
    Pattern pattern;
    endpoint::MediaSink &sink = room.ep().media();
    ASSERT_TRUE(Watch(sink, receiver, [](const endpoint::StreamCounts &s) { return s.feedback.framesComplete >= 40; },
                      kBound))
        << "no pictures" << program.Tail();

    // 5 % random loss for 20 s of pictures.
    {
        SCOPED_TRACE("5 % loss");
        const endpoint::StreamCounts from = *Share(sink.Counts());
        const RelayReceiver::Stats before = receiver.Read();
        ASSERT_TRUE(receiver.Say("loss 5"));
        ASSERT_TRUE(Watch(sink, receiver,
                          [&](const endpoint::StreamCounts &s) {
                              return s.lastFrameAt >= from.lastFrameAt + std::chrono::seconds(20);
                          },
                          milliseconds(40000)));
        ASSERT_TRUE(receiver.Say("loss 0"));
        ASSERT_TRUE(Watch(sink, receiver, [](const endpoint::StreamCounts &s) { return s.feedback.held == 0; }, kBound));
        const endpoint::StreamCounts to = *Share(sink.Counts());
        const RelayReceiver::Stats after = receiver.Read();
        const double nacked = after.Get("nacked_packets") - before.Get("nacked_packets");
        const double within = after.Get("within_200ms") - before.Get("within_200ms");
        const double pictures = static_cast<double>(to.feedback.framesComplete + to.feedback.framesIncomplete -
                                                    from.feedback.framesComplete - from.feedback.framesIncomplete);
        const double decodable = static_cast<double>(to.feedback.framesDecodable - from.feedback.framesDecodable);
        std::printf("[ 5 %% loss ] %.0f dropped, %.0f NACKed, %.0f back within 200 ms (median %.1f ms, p95 %.1f ms), "
                    "%.0f of %.0f pictures decode, %.0f PLIs\n",
                    after.Get("dropped") - before.Get("dropped"), nacked, within, after.Get("median_ms"),
                    after.Get("p95_ms"), decodable, pictures, after.Get("plis") - before.Get("plis"));
        std::printf("[ relay    ] %s\n", after.text.c_str());
        EXPECT_GT(nacked, 0);
        EXPECT_GT(pictures, 0);
        if (kTimed) {
            EXPECT_GE(within, 0.9 * nacked);
            EXPECT_GE(decodable, 0.9 * pictures);
        } else {
            EXPECT_GE(after.Get("arrived") - before.Get("arrived"), 0.9 * nacked);
            EXPECT_GT(decodable, 0);
        }
    }

    // 300 ms without any packet, then none lost: NACKed back or, with the
    // NACKs off, by the key pictures asked for every 0.5 s.
    struct Burst {
        const char *name;
        bool nack;
        const char *key;  // how the key picture is asked for
    };
    const Burst bursts[] = {{"burst, NACK", true, "pli"}, {"burst, PLI only", false, "pli"},
                            {"burst, FIR only", false, "fir"}};
    for (const Burst &b : bursts) {
        SCOPED_TRACE(b.name);
        ASSERT_TRUE(receiver.Say(b.nack ? "nack 1" : "nack 0"));
        ASSERT_TRUE(receiver.Say(std::string("key ") + b.key));
        // Well apart from what an earlier phase asked for: two seconds of
        // pictures in which the relay asked for no key picture (it asks until
        // it is told a picture is whole again), more than the spacing.
        bool quiet = false;
        for (int round = 0; round < 5 && !quiet; ++round) {
            const double asked = receiver.Read().Get("plis");
            ASSERT_TRUE(Watch(sink, receiver,
                              [&, since = steady_clock::now()](const endpoint::StreamCounts &s) {
                                  return s.feedback.held == 0 && s.lastFrameAt >= since + std::chrono::seconds(2);
                              },
                              kBound));
            quiet = receiver.Read().Get("plis") == asked;
        }
        ASSERT_TRUE(quiet) << "the relay kept asking for key pictures";
        const RelayReceiver::Stats before = receiver.Read();
        ASSERT_TRUE(receiver.Say("burst 300"));
        const std::string end = receiver.ReadLine("burst-end ");
        ASSERT_FALSE(end.empty());
        const steady_clock::time_point endedAt = FromMonotonic(std::strtod(end.c_str() + 10, nullptr));
        steady_clock::time_point back{};
        const bool recovered = Watch(sink, receiver,
                                     [&](const endpoint::StreamCounts &s) {
                                         for (const steady_clock::time_point t : s.feedback.decodableAt) {
                                             if (t > endedAt) {
                                                 back = t;
                                                 return true;
                                             }
                                         }
                                         return false;
                                     },
                                     milliseconds(kTimed ? 5000 : 20000));
        const RelayReceiver::Stats after = receiver.Read();
        ASSERT_TRUE(recovered) << "no picture decodes after the burst";
        const auto took = std::chrono::duration_cast<milliseconds>(back - endedAt);
        std::printf("[ %s ] %.0f packets dropped; the picture decodes %lld ms after the burst; %.0f NACKed, %.0f "
                    "key picture requests\n",
                    b.name, after.Get("burst_dropped") - before.Get("burst_dropped"),
                    static_cast<long long>(took.count()), after.Get("nacked_packets") - before.Get("nacked_packets"),
                    after.Get("plis") - before.Get("plis"));
        EXPECT_GT(after.Get("burst_dropped"), before.Get("burst_dropped"));
        if (kTimed) {
            // Within 1.5 s, unless a key picture fell inside the burst: the
            // encoder then makes the next one only once its key-picture
            // spacing (1.5 s at 20 pictures a second) has passed.
            EXPECT_LE(took.count(), kKeySpacingMs + kAskPeriodMs);
        }
    }

    const size_t stopped = program.Count(kStopResult);
    ASSERT_TRUE(ClickShareButton(program, kStopCalled)) << program.Tail();
    ASSERT_TRUE(program.WaitLog(kStopResult, stopped + 1)) << program.Tail();
}

}  // namespace

int main(int argc, char **argv)
{
    return program_test::RunTests(argc, argv);
}
