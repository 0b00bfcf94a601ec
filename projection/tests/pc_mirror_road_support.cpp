#include "pc_mirror_road_support.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "om_cust_util.h"
#include "pc_media_channel.h"
#include "pc_media_rtp.h"
#include "pc_media_stream_ops.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_mirror_test_support.h"
#include "pc_session.h"
#include "pc_share_media_support.h"

namespace mirror_road {

std::string MirrorCaps(unsigned width, unsigned height, unsigned frameRate)
{
    std::string caps =
        pc_mirror_test::MediaCaps(pc_mirror_test::Entry(1, 100, 40, width, height, frameRate, 4096, 0));
    const std::string fec = "\"fecs\":2";
    const size_t at = caps.find(fec);
    if (at != std::string::npos) {
        caps.replace(at, fec.size(), "\"fecs\":0");
    }
    return caps;
}

pc_test::SessionOptions SessionOptions(uint32_t n, const std::string &mediaCaps)
{
    pc_test::SessionOptions o;
    o.address = pc_test::OwnLoopback(n);
    o.bound = share_media::kBound;
    o.mediaCapsJson = mediaCaps;
    o.waitConnectFrame = true;
    o.ready = [] { return PcWordGet(ProjectionClientGetGlbCfg()->mediaCapsApplied) != 0; };
    o.clearAfterConnect = true;
    return o;
}

const std::vector<std::string> kModules = {
    "libnuvi_mediacontrol_init_module",    "libnuvi_mediacontrol_device_display",
    "libnuvi_mediacontrol_device_screen",  "libnuvi_mediacontrol_codecs_mouse",
    "libnuvi_mediacontrol_codecs_video",   "libnuvi_mediacontrol_stream_video",
    "libnuvi_mediacontrol_stream_mouse",   "libnuvi_mediacontrol_channels_rtp",
    "libnuvi_mcsrv_stream",                "libnuvi_mcsrv_device",
};

bool StartConfigService()
{
    const std::string root = pc_test::TestRoot();
    for (const std::string &dir : {root + "/config/om", root + "/store"}) {
        if (mkdir(dir.c_str(), 0750) != 0 && errno != EEXIST) {
            return false;
        }
    }
    for (const char *f : {"config_default.xml", "config_capability.xml"}) {
        nuvi::testing::WriteFile(root + "/config/om/" + f,
                                 nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/om/") + f));
    }
    const std::string store = root + "/store/";
    return NuviOmCustUtilSetStoragePath(store.c_str(), static_cast<u32>(store.size() + 1)) == 0 &&
           nuvi::testing::StartConfigServer();
}

uint32_t OpenMirrorStream(std::string *why)
{
    ProjectionClientMediaBasic *block = PcMirrorBlock();
    if (block == nullptr) {
        *why = "no mirror block";
        return PC_MEDIA_INVALID_ID;
    }
    MediaChanParams *record = &block->vidChannelParams;
    record->rtpMultiplexFlag = kRtpMultiplexId;
    record->rtcpMultiplexFlag = kRtcpMultiplexId;
    u32 streamId = PC_MEDIA_INVALID_ID;
    if (SetMirrorCastCommonCaps() != 0 || CreateVideoDecStream(record, &streamId) != 0) {
        *why = "no decode stream: " + pc_test::ClientLogText();
        return PC_MEDIA_INVALID_ID;
    }
    PcWordSet(record->streamId, streamId);  // read by the media events thread
    if (SetMediaStreamCodecParam(WIRELESS_MEDIA_MIRROR_VIDEO, record) != 0 ||
        SetMediaStreamRtpParam(WIRELESS_MEDIA_MIRROR_VIDEO, record) != 0 || NuvzOrizaStartStream(streamId) != 0) {
        *why = "the stream did not start: " + pc_test::ServerLogText();
        return PC_MEDIA_INVALID_ID;
    }
    return streamId;
}

uint32_t BindWindow(uint32_t streamId, uint64_t window)
{
    const CastVideoCodecParam desc = PcMirrorReadDesc(PcMirrorBlock()->vidChannelParams);
    NuvzOrizaStreamPreviewParam param;
    std::memset(&param, 0, sizeof(param));
    std::memcpy(param.reserved0, &streamId, sizeof(streamId));
    param.displayId = window;
    param.width = static_cast<i32>(desc.width);
    param.height = static_cast<i32>(desc.height);
    NuvzOrizaPixel pixel = {desc.width, desc.height};
    return NuvzOrizaStartStreamPreview(streamId, &param, &pixel);
}

std::vector<endpoint::AccessUnit> Pictures(const std::string &annexB)
{
    std::vector<endpoint::AccessUnit> units;
    std::string why;
    if (!endpoint::SplitAccessUnits(std::vector<uint8_t>(annexB.begin(), annexB.end()), &units, &why)) {
        units.clear();
    }
    return units;
}

std::vector<std::vector<uint8_t>> RtpPackets(const endpoint::AccessUnit &unit, uint8_t payloadType, uint16_t *seq,
                                             uint32_t timestamp, uint32_t ssrc, size_t maxPayload)
{
    std::vector<std::vector<uint8_t>> packets;
    for (std::vector<uint8_t> &payload : endpoint::PacketiseAccessUnit(unit, maxPayload, false)) {
        std::vector<uint8_t> p = {0x80, payloadType, static_cast<uint8_t>(*seq >> 8), static_cast<uint8_t>(*seq),
                                  static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
                                  static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp),
                                  static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                                  static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
        ++*seq;
        p.insert(p.end(), payload.begin(), payload.end());
        packets.push_back(std::move(p));
    }
    if (!packets.empty()) {
        packets.back()[1] |= 0x80;
    }
    return packets;
}

}  // namespace mirror_road
