// The mirror stream's receive road as its test and its bench stage it: the
// endpoint's capabilities, the media-control modules, the configuration
// server, the mirror decode stream opened in the clear as the mirror
// channel's open makes it and its preview bound to a window, and the clip's
// pictures packed as the endpoint stand-in packs a cast.
#ifndef PC_MIRROR_ROAD_SUPPORT_H
#define PC_MIRROR_ROAD_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "endpoint_media_caster.h"
#include "pc_test_support.h"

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

}  // namespace mirror_road

#endif
