// The mirror stream's receive road as its test and its bench stage it: the
// endpoint's capabilities, the media-control modules, the configuration
// server, the mirror decode stream opened in the clear as the mirror
// channel's open makes it and its preview bound to a window, and the clip's
// pictures packed as the endpoint stand-in packs a cast.
#ifndef PC_MIRROR_ROAD_SUPPORT_H
#define PC_MIRROR_ROAD_SUPPORT_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "endpoint_media_caster.h"
#include "endpoint_standin.h"
#include "pc_test_support.h"

struct _XDisplay;  // Xlib's Display

namespace mirror_road {

// The mirror's multiplex ids as the endpoint's start result gives them.
constexpr uint16_t kRtpMultiplexId = 1064;
constexpr uint16_t kRtcpMultiplexId = 1065;

// The endpoint's media capabilities: video without FEC (the road's senders
// send none), mirror cast of H.264 High profile at that size and rate.
std::string MirrorCaps(unsigned width, unsigned height, unsigned frameRate);

// A client on its own loopback address n connected to a stand-in that offers
// those capabilities.
pc_test::SessionOptions SessionOptions(uint32_t n, const std::string &mediaCaps);

// The stand-in's own capabilities for a cast: its media port, mirroring
// without FEC and without a trust step before the request, answering the
// mirror requests and casting its still bars.
void CastingStandIn(endpoint::Options &e);

// The media-control modules of the receive road, the test modules for the rest.
extern const std::vector<std::string> kModules;

// The configuration server on the test root's configuration, with the
// install's defaults and capabilities.
bool StartConfigService();

// The mirror decode stream made and started as the mirror channel's open
// makes it, without the cipher; its id, or all ones with the reason.
uint32_t OpenMirrorStream(std::string *why);

// The stream's preview bound to the window as the render binding binds it;
// the preview's status.
uint32_t BindWindow(uint32_t streamId, uint64_t window);

// The pictures of an Annex B clip; empty when it holds none.
std::vector<endpoint::AccessUnit> Pictures(const std::string &annexB);

// The RTP packets of one picture (the stand-in's payloads, no STAP-A), with
// their headers, sequence numbers from *seq on, the marker on the last.
std::vector<std::vector<uint8_t>> RtpPackets(const endpoint::AccessUnit &unit, uint8_t payloadType, uint16_t *seq,
                                             uint32_t timestamp, uint32_t ssrc, size_t maxPayload);

// ---- the road and the cast as a run sets them up ----

// The media side of the road in this process: the modules, the media
// services, the video engine (ready) and the configuration server; false
// with the reason.
bool StartMediaRoad(std::string *why);

// The stand-in's cast asked for and bound to window (an X window id) as the
// application's start and render binding do, the cast sent to where the
// client's channel bound; the mirror stream's id, or all ones with the
// reason.
uint32_t StartCast(endpoint::Endpoint &ep, uint64_t window, std::string *why);

// An X window's pixels as BGRA (display is Xlib's Display); empty when they
// cannot be read.
std::string GrabBgra(::_XDisplay *display, unsigned long window, unsigned width, unsigned height);

// ---- a long gap in the cast ----

// Buffers of the media-process server's RTP pool in use now (every packet,
// held packet and recovery node of the receive road takes one); all ones
// when the pool is not there.
uint32_t RtpPoolInUse();

// The media-process stream the mirror is received on: the video receive
// stream that has received packets; 0 when there is none.
uint32_t MirrorRecvStream();

enum class Gap {
    kOutage,          // the network drops everything the endpoint sends
    kStoppedEndpoint  // the cast stops, and starts again with a new SSRC
};

struct GapOptions {
    Gap gap = Gap::kOutage;
    uint32_t strmNo = 0;      // the receive stream
    uint32_t poolBefore = 0;  // pool use before the session
    // The gap lasts at least this long; 0: until the receive side has freed
    // its state.
    std::chrono::milliseconds least{0};
    std::chrono::milliseconds bound{20000};  // for each wait
    std::function<void()> clear;             // paints the window black
    // How a new picture matches the source, dB; below 0 while the window is
    // black. A picture at or above clean is clean.
    std::function<double()> score;
    double clean = 35.0;
};

struct GapFigures {
    uint32_t heldCasting = 0;  // jitter-buffer packets while casting
    uint32_t heldQuiet = 0;    // and once the gap has freed them
    uint32_t poolCasting = 0;
    uint32_t poolQuiet = 0;
    bool freed = false;        // the jitter buffer emptied and the pool fell back
    bool painted = false;      // a clean picture came after the gap
    double worst = 99;         // the worst picture shown after the gap
    uint64_t dropped = 0;      // packets the outage took
    uint64_t nacked = 0;       // sequence numbers named in NACKs since the gap began
    uint64_t keyRequests = 0;  // PLI and FIR since the cast resumed
    std::chrono::milliseconds gapLength{0};
    std::chrono::milliseconds cleanAfter{0};  // from the resume to the first clean picture
    std::string why;                          // empty when every step came to its end
};

// Buffers the freed receive side may still show beyond the count before the
// session: an RTCP packet being built or a last packet on its way to the
// engine (the wait ends once the use is down to this, so a passing one does
// no harm).
constexpr uint32_t kGapPoolSlack = 8;

// Makes the gap on the running cast of ep, resumes the cast (an outage a few
// predicted pictures past a key picture) and waits for a clean picture.
GapFigures RunGap(endpoint::Endpoint &ep, const GapOptions &options);

}  // namespace mirror_road

#endif
