// pontivar_endpoint_standin: runs the endpoint stand-in from the command line
// so a user can point the client at it by hand. Prints the chosen ports and
// the CA folder, then every request and frame, until SIGINT or SIGTERM, and
// at the end what the media sink got.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include "endpoint_standin.h"

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: pontivar_endpoint_standin --dir FOLDER [--address 127.0.0.N]\n"
                 "  [--https-port N] [--control-port N] [--app-port N] [--cert FILE --key FILE]\n"
                 "  [--ca-package-port N]\n"
                 "  [--site-name TEXT] [--latest-version TEXT] [--stand-encrypt] [--serial N]\n"
                 "  [--session-exception ID]\n"
                 "  [--certificate-error ID] [--undecided N] [--refuse-grant]\n"
                 "  [--silent-heartbeat] [--no-media-caps] [--never-accept] [--answer-share]\n"
                 "  [--media-dir FOLDER [--h264 PT=NAME]... [--opus PT=NAME]...]\n"
                 "  [--answer-mirror] [--cast-clip FILE | --cast-pattern still|moving|numbered] [--cast-pt N]\n"
                 "  [--cast-audio WAV [--cast-audio-form opus|red|pcm] [--red-depth N]]\n"
                 "  [--mirror-result N] [--mirror-end-after SECONDS] [--mirror-end-reason N]\n"
                 "  [--send-loss PERCENT] [--send-burst B/M] [--recv-loss PERCENT] [--recv-burst B/M]\n"
                 "  [--loss-seed N]\n"
                 "Ports 0 (the default) are chosen by the system. With --media-dir, the H.264\n"
                 "stream of each payload type PT is written there as Annex B file NAME\n"
                 "(default 96=share.264), and the Opus stream of each --opus PT as Ogg Opus\n"
                 "file NAME (default 116=share-audio.ogg). With --answer-mirror the stand-in\n"
                 "announces mirror cast allowed without a trust step and grants its\n"
                 "requests; a mirror cast sends the Annex B clip FILE, or one made at\n"
                 "start-up in the --dir folder from the pattern (1080p30, an IDR a\n"
                 "second), as payload type N (default 107), and with --cast-audio the\n"
                 "sound of WAV (16-bit PCM, 48 kHz) as Opus, payload type 116; as redundant\n"
                 "audio (payload type 127) carrying the N (0 to 3, default 1) Opus packets\n"
                 "before each with red; as 10 ms of stereo PCM a packet, payload type 116, with\n"
                 "pcm (its media capabilities then offer the client no Opus). Loss: random PERCENT of the\n"
                 "packets, and B packets in a row every M, of what the cast sends and of\n"
                 "what the media sink receives. The run's CA is served as newCA.tgz over\n"
                 "HTTPS on --ca-package-port (443, as an endpoint does; 0: not served).\n");
}

// The payload types of the client's screen and sound streams.
constexpr uint8_t kSharePayloadType = 96;
constexpr uint8_t kShareAudioPayloadType = 116;

bool Number(const char *text, unsigned long max, unsigned long *out)
{
    char *end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v > max) {
        return false;
    }
    *out = v;
    return true;
}

// "B/M": a burst of B packets every M.
bool Burst(const char *text, endpoint::LossOptions *loss)
{
    const std::string v = text;
    const size_t slash = v.find('/');
    unsigned long b = 0;
    unsigned long m = 0;
    if (slash == std::string::npos || !Number(v.substr(0, slash).c_str(), 1000000, &b) ||
        !Number(v.substr(slash + 1).c_str(), 1000000, &m) || b > m) {
        return false;
    }
    loss->burstLength = static_cast<uint32_t>(b);
    loss->burstEvery = static_cast<uint32_t>(m);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    endpoint::Options opt;
    opt.caPackagePort = 443;  // where an endpoint serves its CA package
    endpoint::Scenario &sc = opt.scenario;
    endpoint::LossOptions receiveLoss;
    uint32_t lossSeed = 1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        auto needNumber = [&](unsigned long max) {
            if (value == nullptr || !Number(value, max, &n)) {
                std::fprintf(stderr, "%s needs a number up to %lu\n", a.c_str(), max);
                std::exit(2);
            }
            ++i;
        };
        auto needText = [&]() -> std::string {
            if (value == nullptr) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            ++i;
            return value;
        };
        if (a == "--address") {
            opt.address = needText();
        } else if (a == "--dir") {
            opt.workDir = needText();
        } else if (a == "--cert") {
            opt.certFile = needText();
        } else if (a == "--key") {
            opt.keyFile = needText();
        } else if (a == "--https-port") {
            needNumber(65535);
            opt.httpsPort = static_cast<uint16_t>(n);
        } else if (a == "--control-port") {
            needNumber(65535);
            opt.controlPort = static_cast<uint16_t>(n);
        } else if (a == "--app-port") {
            needNumber(65535);
            opt.appPort = static_cast<uint16_t>(n);
        } else if (a == "--ca-package-port") {
            needNumber(65535);
            opt.caPackagePort = static_cast<uint16_t>(n);
        } else if (a == "--site-name") {
            sc.siteName = needText();
        } else if (a == "--latest-version") {
            sc.latestVersion = needText();
        } else if (a == "--stand-encrypt") {
            sc.useStandEncrypt = 1;
        } else if (a == "--serial") {
            needNumber(0xFFFFFFFFul);
            sc.serial = static_cast<uint32_t>(n);
        } else if (a == "--session-exception") {
            needNumber(1000000);
            sc.sessionException = static_cast<int>(n);
        } else if (a == "--certificate-error") {
            needNumber(1000000);
            sc.certificateErrorId = static_cast<uint32_t>(n);
        } else if (a == "--undecided") {
            needNumber(1000);
            sc.undecidedAnswers = static_cast<uint32_t>(n);
        } else if (a == "--refuse-grant") {
            sc.grant = false;
        } else if (a == "--silent-heartbeat") {
            sc.answerHeartbeat = false;
        } else if (a == "--no-media-caps") {
            sc.answerMediaCaps = false;
        } else if (a == "--never-accept") {
            sc.acceptControl = false;
        } else if (a == "--answer-share") {
            sc.answerShareStart = true;
        } else if (a == "--media-dir") {
            opt.mediaDir = needText();
        } else if (a == "--answer-mirror") {
            sc.answerMirror = true;
            sc.mirrorControlType = 2;
            sc.announceImageControl = true;
        } else if (a == "--cast-clip") {
            opt.cast.clipPath = needText();
        } else if (a == "--cast-pattern") {
            const std::string p = needText();
            if (p != "still" && p != "moving" && p != "numbered") {
                std::fprintf(stderr, "--cast-pattern is still, moving or numbered\n");
                return 2;
            }
            opt.makeCastClip = true;
            opt.castClip.pattern = p == "still"    ? endpoint::ClipPattern::kStill
                                   : p == "moving" ? endpoint::ClipPattern::kMoving
                                                   : endpoint::ClipPattern::kNumbered;
        } else if (a == "--cast-audio") {
            opt.sound.wavPath = needText();
        } else if (a == "--cast-audio-form") {
            const std::string f = needText();
            if (f != "opus" && f != "red" && f != "pcm") {
                std::fprintf(stderr, "--cast-audio-form is opus, red or pcm\n");
                return 2;
            }
            sc.castSound.coding = f == "opus"  ? endpoint::SoundCoding::kOpus
                                  : f == "red" ? endpoint::SoundCoding::kOpusRed
                                               : endpoint::SoundCoding::kPcm;
        } else if (a == "--red-depth") {
            needNumber(endpoint::kSoundMaxRedDepth);
            sc.castSound.redDepth = static_cast<uint32_t>(n);
        } else if (a == "--cast-pt") {
            needNumber(127);
            opt.cast.payloadType = static_cast<uint8_t>(n);
        } else if (a == "--mirror-result") {
            needNumber(1000000);
            sc.mirrorResult = static_cast<int32_t>(n);
        } else if (a == "--mirror-end-after") {
            needNumber(86400);
            opt.cast.endAfter = std::chrono::seconds(n);
        } else if (a == "--mirror-end-reason") {
            needNumber(1000000);
            sc.mirrorEndReason = static_cast<uint32_t>(n);
        } else if (a == "--send-loss" || a == "--recv-loss") {
            needNumber(100);
            (a == "--send-loss" ? opt.cast.loss : receiveLoss).percent = static_cast<double>(n);
        } else if (a == "--send-burst" || a == "--recv-burst") {
            if (value == nullptr || !Burst(value, a == "--send-burst" ? &opt.cast.loss : &receiveLoss)) {
                std::fprintf(stderr, "%s needs B/M with B up to M\n", a.c_str());
                return 2;
            }
            ++i;
        } else if (a == "--loss-seed") {
            needNumber(0xFFFFFFFFul);
            lossSeed = static_cast<uint32_t>(n);
        } else if (a == "--h264" || a == "--opus") {
            const std::string v = needText();
            const size_t eq = v.find('=');
            unsigned long pt = 0;
            if (eq == std::string::npos || !Number(v.substr(0, eq).c_str(), 127, &pt) || eq + 1 == v.size()) {
                std::fprintf(stderr, "%s needs PT=NAME with PT up to 127\n", a.c_str());
                return 2;
            }
            (a == "--h264" ? opt.h264Files : opt.opusFiles)[static_cast<uint8_t>(pt)] = v.substr(eq + 1);
        } else {
            Usage();
            return 2;
        }
    }
    if (opt.workDir.empty() && (opt.certFile.empty() || opt.keyFile.empty())) {
        Usage();
        return 2;
    }
    if (!opt.mediaDir.empty() && opt.h264Files.empty()) {
        opt.h264Files[kSharePayloadType] = "share.264";
    }
    if (!opt.mediaDir.empty() && opt.opusFiles.empty()) {
        opt.opusFiles[kShareAudioPayloadType] = "share-audio.ogg";
    }
    // The ports come first on standard output: a line the endpoint's threads
    // trace before they are printed waits for them.
    struct TraceOut {
        std::mutex lock;
        bool announced = false;         // guarded by lock
        std::vector<std::string> held;  // guarded by lock
    };
    static TraceOut out;
    const auto release = [] {
        std::lock_guard<std::mutex> hold(out.lock);
        out.announced = true;
        for (const std::string &line : out.held) {
            std::printf("%s\n", line.c_str());
        }
        out.held.clear();
        std::fflush(stdout);
    };
    opt.trace = [](const std::string &line) {
        std::lock_guard<std::mutex> hold(out.lock);
        if (!out.announced) {
            out.held.push_back(line);
            return;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };

    // Signals are taken by sigwait below, so every thread blocks them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    opt.cast.loss.seed = lossSeed;
    receiveLoss.seed = lossSeed + 1;  // the two directions lose apart
    if (!opt.cast.clipPath.empty() && opt.makeCastClip) {
        std::fprintf(stderr, "--cast-clip and --cast-pattern exclude each other\n");
        return 2;
    }

    endpoint::Endpoint ep(opt);
    std::string error;
    if (!ep.Start(&error)) {
        release();
        std::fprintf(stderr, "cannot start: %s\n", error.c_str());
        return 1;
    }
    ep.media().SetReceiveLoss(receiveLoss);
    std::printf("%u\n", ep.https_port());
    std::printf("address %s code %s https %u control %u app %u media %u ca %s\n", ep.address().c_str(),
                endpoint::ProjectionCode(ep.address()).c_str(), ep.https_port(), ep.control_port(), ep.app_port(),
                ep.project_port(), ep.ca_folder().empty() ? "(given certificate)" : ep.ca_folder().c_str());
    release();
    int sig = 0;
    sigwait(&set, &sig);
    ep.Stop();
    const endpoint::MediaCounts media = ep.media().Counts();
    std::printf("media: %llu datagrams, %llu RTP (%llu opened, %llu not opened), %llu RTCP, %llu refused\n",
                static_cast<unsigned long long>(media.datagrams), static_cast<unsigned long long>(media.rtpPackets),
                static_cast<unsigned long long>(media.opened), static_cast<unsigned long long>(media.openFailures),
                static_cast<unsigned long long>(media.rtcpPackets), static_cast<unsigned long long>(media.refused()));
    const endpoint::CastCounts cast = ep.caster().Counts();
    std::printf("cast: %llu packets, %llu frames, %llu dropped, %llu retransmitted, %llu NACKs, "
                "%llu key-frame requests, last bandwidth %llu bit/s\n",
                static_cast<unsigned long long>(cast.packets), static_cast<unsigned long long>(cast.frames),
                static_cast<unsigned long long>(cast.dropped), static_cast<unsigned long long>(cast.retransmitted),
                static_cast<unsigned long long>(cast.nacks), static_cast<unsigned long long>(cast.keyFrameRequests),
                static_cast<unsigned long long>(cast.lastBandwidth));
    if (ep.sound() != nullptr) {
        const endpoint::SoundCounts sound = ep.sound()->Counts();
        std::printf("sound: %llu packets, %llu redundant blocks, %llu RTCP datagrams, %llu short and %llu long "
                    "network reports, %llu APP packets refused\n",
                    static_cast<unsigned long long>(sound.packets),
                    static_cast<unsigned long long>(sound.redundantBlocks),
                    static_cast<unsigned long long>(sound.rtcpDatagrams),
                    static_cast<unsigned long long>(sound.shortReports),
                    static_cast<unsigned long long>(sound.longReports),
                    static_cast<unsigned long long>(sound.refusedApps));
    }
    for (const auto &s : media.bySsrc) {
        const endpoint::StreamCounts &c = s.second;
        std::printf("media: SSRC %#x: %llu packets, %llu bytes, %llu opened, %llu not opened, %llu RTCP, "
                    "%llu frames (%.1f a second), %llu gaps, %llu duplicates, %llu late\n",
                    s.first, static_cast<unsigned long long>(c.packets), static_cast<unsigned long long>(c.bytes),
                    static_cast<unsigned long long>(c.opened), static_cast<unsigned long long>(c.openFailures),
                    static_cast<unsigned long long>(c.rtcpPackets), static_cast<unsigned long long>(c.frames),
                    endpoint::FrameRate(c), static_cast<unsigned long long>(c.gaps),
                    static_cast<unsigned long long>(c.duplicates), static_cast<unsigned long long>(c.late));
        if (!c.file.empty()) {
            std::printf("media: SSRC %#x: %s: %llu access units, %llu NAL units, %llu bytes, %llu NAL units "
                        "dropped, %llu malformed, %llu unsupported\n",
                        s.first, c.file.c_str(), static_cast<unsigned long long>(c.accessUnits),
                        static_cast<unsigned long long>(c.nalUnits), static_cast<unsigned long long>(c.fileBytes),
                        static_cast<unsigned long long>(c.nalDropped), static_cast<unsigned long long>(c.malformed),
                        static_cast<unsigned long long>(c.unsupported));
        }
    }
    return 0;
}
