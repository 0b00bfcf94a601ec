// What a share whose media really leaves needs in one process: the real
// screen, codec, stream and RTP channel modules for the media-control
// server (the test modules beside them for the rest), the media-process
// server's tasks, the video-engine stand-in answering the video client and
// feeding test frames, a session with the endpoint stand-in, and tshark for
// captures. Used by the share media test and its bench.
#ifndef PC_SHARE_MEDIA_SUPPORT_H
#define PC_SHARE_MEDIA_SUPPORT_H

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "endpoint_standin.h"
#include "pc_test_support.h"
#include "video_engine_standin.h"

namespace share_media {

constexpr auto kBound = std::chrono::seconds(20);

// Names the modules for the media-control server of this process; true.
bool UseModules();
// An Xvfb with one 1920x1080 monitor for the screen devices (the caller
// deletes it), or null with a failure when it did not come up.
pc_test::Xvfb *StartDisplay();
// A scratch folder made from pattern (mkdtemp's, ending in XXXXXX) and such
// an Xvfb made this process's $DISPLAY, as a bench sets up; false with the
// reason.
bool StartScratchDisplay(const char *pattern, std::string *dir, std::unique_ptr<pc_test::Xvfb> *x, std::string *why);
// A suite whose cases share one such Xvfb (x_), up before the first case.
class WithDisplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x_ = StartDisplay(); }
    static void TearDownTestSuite()
    {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(nullptr, x_) << "no Xvfb"; }

    static pc_test::Xvfb *x_;
};

// The message system under the media-control server's name, the engine in
// it, the video client announced to it and (unless mediaProcess is false)
// the media-process server's tasks, ahead of the media-control server's
// start (the session's Connect). The engine is the stand-in, scripted with
// one screen input, unless bootEngine is given: then that boots the real
// one (the configuration root is set; true once its main control runs)
// before the video client announces itself.
// Without videoCallback (the real engine only) no capability file is
// staged, as installed: the switch and the RTP channel meet on the
// shared-memory queues.
void StartMediaSide(bool mediaProcess = true, const std::function<bool()> &bootEngine = {},
                    bool videoCallback = true);
// The stand-in; null when the real engine runs.
nuvi::video::VideoEngineStandin *Engine();

// The client connected to a stand-in of its own, the endpoint's media
// capabilities applied.
class Session : public pc_test::EndpointSession {
public:
    explicit Session(u32 n);
    // The same, the sink writing the H.264 streams of these payload types
    // as Annex B files into mediaDir.
    Session(u32 n, const std::string &mediaDir, const std::map<uint8_t, std::string> &h264Files);
    // Connect, then what a share here needs: the server's log recorded, the
    // device test module's named microphones, the monitor count.
    bool ConnectForShare();
    // Play, token, codec information and start acknowledged: true once the
    // client sends; else a failure naming the step, with the server's log.
    bool PlayToSend();
    static std::string ServerLog();
};

// A program run with fixed arguments, no shell: its standard output (and
// its standard error in *err when given); ok false when it could not run or
// failed.
std::string Run(const std::vector<std::string> &args, bool *ok, std::string *err = nullptr);
size_t Lines(const std::string &text);

// tshark capturing the datagrams to one address and port on lo into a file.
class Capture {
public:
    Capture(const std::string &file, const std::string &address, uint16_t port);
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    bool capturing() const { return capturing_; }
    // Ends the capture; the file is complete once tshark exited.
    bool Stop();

private:
    pid_t pid_ = -1;
    int errFd_ = -1;
    bool capturing_ = false;
};

// tshark's reading of a capture of datagrams to port that carry an
// idLen-byte multiplex id in front of each packet: the payloads with the id
// taken off, wrapped again in UDP to port by text2pcap (next to the
// capture), then decoded as RTP. False with a reason when a step failed.
struct RtpHeaderSeen {
    uint32_t multiplexId = 0;  // of the datagram that carried it
    uint32_t ssrc = 0;
    uint8_t payloadType = 0;
    uint16_t seq = 0;
};
struct RtpDecode {
    size_t datagrams = 0;  // in the capture
    size_t rtp = 0;        // decoded as RTP
    size_t rtcp = 0;       // decoded as RTCP
    size_t malformed = 0;
    std::vector<RtpHeaderSeen> headers;  // of the RTP packets, in capture order
};
// The rebuilt capture's name in *rebuiltFile when given.
bool DecodeAsRtp(const std::string &capture, uint16_t port, size_t idLen, RtpDecode *out, std::string *why,
                 std::string *rebuiltFile = nullptr);
// Packets wrapped in UDP datagrams to port, written as a capture by text2pcap.
bool RebuildAsUdp(const std::vector<std::vector<uint8_t>> &payloads, uint16_t port, const std::string &file,
                  std::string *why);

// One datagram of a capture: when it was seen on lo (seconds from the
// capture's first datagram) and its frame length there (link, IP and UDP
// headers included, as a sender's pacing counts it).
struct CapturedDatagram {
    double time = 0;
    uint32_t bytes = 0;
};
bool ReadCapture(const std::string &capture, std::vector<CapturedDatagram> *out, std::string *why);
// The most bytes of the datagrams that one window of that many seconds
// holds, over every window that lies inside the capture (0 when the capture
// is shorter than the window), and in *windows how many start points were
// looked at.
uint64_t MostBytesInWindow(const std::vector<CapturedDatagram> &datagrams, double seconds, size_t *windows);
// The longest time between two datagrams that follow each other, seconds.
double LongestGap(const std::vector<CapturedDatagram> &datagrams);

// The multiplex id with the most RTP packets: the share's streams tell
// their packets apart by it.
uint32_t Busiest(const endpoint::MediaCounts &c);

}  // namespace share_media

#endif  // PC_SHARE_MEDIA_SUPPORT_H
