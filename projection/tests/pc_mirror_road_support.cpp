#include "pc_mirror_road_support.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "nuvi_testing_video_engine.h"
#include "mediaprocess_client.h"
#include "om_cust_util.h"
#include "os_queue.h"
#include "pc_media_channel.h"
#include "pc_media_face.h"
#include "pc_media_rtp.h"
#include "pc_media_stream_ops.h"
#include "pc_mirror.h"
#include "pc_mirror_internal.h"
#include "pc_mirror_test_support.h"
#include "pc_session.h"
#include "pc_media_test_support.h"
#include "pc_share_media_support.h"

// Last: Xlib's macros would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The media-process server's RTP pool.
extern "C" u32 g_RtpPoolId;
extern "C" u32 NuviVideoGetReadyCount(u32 *expected);

namespace mirror_road {

std::string MirrorCaps(unsigned width, unsigned height, unsigned frameRate)
{
    std::string caps =
        pc_mirror_test::MediaCaps(pc_mirror_test::Entry(1, 100, 40, width, height, frameRate, 4096, 0));
    const std::string fec = "\"fecs\":2";
    const size_t at = caps.find(fec);
    // When the generated text holds no such entry, the capabilities are returned as they came,
    // with FEC still as MediaCaps wrote it.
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
    // The session counts as ready only once the client has applied the endpoint's capabilities,
    // not merely when the connection stands.
    o.ready = [] { return PcWordGet(ProjectionClientGetGlbCfg()->mediaCapsApplied) != 0; };
    o.clearAfterConnect = true;
    return o;
}

void CastingStandIn(endpoint::Options &e)
{
    e.scenario.mediaCapsJson.clear();
    e.scenario.mirrorControlType = 2;
    e.scenario.answerMirror = true;
    e.scenario.announceImageControl = true;
    e.makeCastClip = true;
    e.castClip.pattern = endpoint::ClipPattern::kStill;
}

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file and other users would not link.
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
        // mkdir makes one level only, so the root's config directory must exist already. A
        // directory left by an earlier start is accepted.
        if (mkdir(dir.c_str(), 0750) != 0 && errno != EEXIST) {
            return false;
        }
    }
    for (const char *f : {"config_default.xml", "config_capability.xml"}) {
        nuvi::testing::WriteFile(root + "/config/om/" + f,
                                 nuvi::testing::ReadFile(std::string(NUVI_SOURCE_DIR "/config/om/") + f));
    }
    const std::string store = root + "/store/";
    // The length passed counts the terminating null. The server starts only if the storage path
    // was accepted.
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
    // This points into the shared mirror block, not at a copy, so the ids and parameters set here
    // are what the later calls and BindWindow see.
    MediaChanParams *record = &block->vidChannelParams;
    record->rtpMultiplexFlag = kRtpMultiplexId;
    record->rtcpMultiplexFlag = kRtcpMultiplexId;
    u32 streamId = PC_MEDIA_INVALID_ID;
    if (SetMirrorCastCommonCaps() != 0 || CreateVideoDecStream(record, &streamId) != 0) {
        *why = "no decode stream: " + pc_test::ClientLogText();
        return PC_MEDIA_INVALID_ID;
    }
    // The id is stored before the stream is configured and started, so it is already in the record
    // when the first media events can arrive.
    PcWordSet(record->streamId, streamId);  // read by the media events thread
    // The order matters and the chain stops at the first failure: codec parameters, then RTP
    // parameters, then the start.
    if (SetMediaStreamCodecParam(WIRELESS_MEDIA_MIRROR_VIDEO, record) != 0 ||
        SetMediaStreamRtpParam(WIRELESS_MEDIA_MIRROR_VIDEO, record) != 0 || NuvzOrizaStartStream(streamId) != 0) {
        *why = "the stream did not start: " + pc_test::ServerLogText();
        return PC_MEDIA_INVALID_ID;
    }
    return streamId;
}

uint32_t BindWindow(uint32_t streamId, uint64_t window)
{
    // The mirror block is dereferenced unchecked, so call this only after a stream was opened. The
    // picture size comes from the channel record, not from the window.
    const CastVideoCodecParam desc = PcMirrorReadDesc(PcMirrorBlock()->vidChannelParams);
    NuvzOrizaStreamPreviewParam param;
    std::memset(&param, 0, sizeof(param));
    // The stream id occupies the first four bytes of reserved0; the memset above leaves the rest
    // of the structure zero.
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
    // A failed split discards any units already gathered, so callers get the whole clip or
    // nothing.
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
        // The fixed 12-byte RTP header: 0x80 is version 2 with no padding, extension or CSRC, and
        // the numbers are big-endian, so sequence 0x1234 goes out as 0x12, 0x34. It is added after
        // packetising, so maxPayload does not count it.
        std::vector<uint8_t> p = {0x80, payloadType, static_cast<uint8_t>(*seq >> 8), static_cast<uint8_t>(*seq),
                                  static_cast<uint8_t>(timestamp >> 24), static_cast<uint8_t>(timestamp >> 16),
                                  static_cast<uint8_t>(timestamp >> 8), static_cast<uint8_t>(timestamp),
                                  static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                                  static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
        // The caller's counter carries on from picture to picture and wraps from 65535 to 0, as
        // RTP sequence numbers do.
        ++*seq;
        p.insert(p.end(), payload.begin(), payload.end());
        packets.push_back(std::move(p));
    }
    if (!packets.empty()) {
        // The marker shares its byte with the payload type: type 96 (0x60) becomes 0xE0. The
        // payload type must therefore stay below 128, or every packet would look like the last of
        // its picture.
        packets.back()[1] |= 0x80;
    }
    return packets;
}

bool StartMediaRoad(std::string *why)
{
    if (!share_media::UseModules()) {
        *why = "no modules";
        return false;
    }
    pc_test::SetMediaService(true, kModules);
    share_media::StartMediaSide(true, [] { return nuvi::testing::BootVideoEngine(); }, false);
    // StartMediaSide's outcome is read from the test's failure state, so a failure recorded
    // earlier in the same test also ends the start here.
    if (::testing::Test::HasFailure() || !StartConfigService()) {
        *why = "the media side did not start";
        return false;
    }
    u32 expected = 0;
    if (!nuvi::testing::WaitFor(
            [&expected] { return NuviVideoGetReadyCount(&expected) == nuvi::testing::kVideoEngineReadyWhenUp; })) {
        *why = "the video engine is not ready: " + std::to_string(NuviVideoGetReadyCount(&expected)) + " of " +
               std::to_string(expected) + " tasks";
        return false;
    }
    pc_test::RecordServerLog();
    return true;
}

uint32_t StartCast(endpoint::Endpoint &ep, uint64_t window, std::string *why)
{
    // A zero return only means that the request was taken; the cast exists once the endpoint's
    // caster runs, hence the wait.
    if (PontivarStartReverseShareing() != 0 ||
        !nuvi::testing::WaitFor([&ep] { return ep.caster().running(); }, share_media::kBound)) {
        *why = "no cast: " + pc_test::ClientLogText();
        return PC_MEDIA_INVALID_ID;
    }
    const u32 streamId = PcWordGet(PcMirrorBlock()->vidChannelParams.streamId);
    u32 rtp = 0;
    u32 rtcp = 0;
    // A zero RTP port is treated like a failed query, since the cast would have nowhere to go.
    if (streamId == PC_MEDIA_INVALID_ID || CastQueryRtpPort2Client(streamId, &rtp, &rtcp) != 0 || rtp == 0) {
        *why = "no mirror stream";
        return PC_MEDIA_INVALID_ID;
    }
    // The client sends nothing on the stream before it has pictures: the
    // cast goes where its channel bound.
    ep.caster().SetDestination(ProjectionClientGetHttpsClientGlbMngr()->localAddr, static_cast<uint16_t>(rtp));
    if (PontivarBindRender(window) != 0) {
        *why = "no render binding: " + pc_test::ClientLogText();
        return PC_MEDIA_INVALID_ID;
    }
    return streamId;
}

std::string GrabBgra(::_XDisplay *display, unsigned long window, unsigned width, unsigned height)
{
    XImage *image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return std::string();
    }
    std::string pixels;
    // Any other pixel depth yields an empty string, the same result as a failed grab.
    if (image->bits_per_pixel == 32) {
        pixels.resize(size_t{width} * height * 4);
        // Rows are copied one at a time because bytes_per_line may include padding, while the
        // result is packed at width * 4 bytes a row.
        for (unsigned y = 0; y < height; ++y) {
            std::memcpy(&pixels[size_t{y} * width * 4], image->data + size_t{y} * image->bytes_per_line,
                        size_t{width} * 4);
        }
    }
    XDestroyImage(image);
    return pixels;
}

uint32_t RtpPoolInUse()
{
    OsShmQueInfo info;
    if (OSShmAdvancedGetQueinfoByID(g_RtpPoolId, &info) != 0 || info.pool == nullptr) {
        return ~0u;
    }
    // Use is the pool's size less its free buffers: 1024 buffers with 1000 free give 24. The free
    // count is loaded atomically because other threads take and return buffers meanwhile.
    return info.pool->buffNum - __atomic_load_n(&info.pool->freeQue.buffNum, __ATOMIC_ACQUIRE);
}

uint32_t MirrorRecvStream()
{
    // The first slot with received packets wins, so call this once the cast is flowing; before
    // that the result is 0.
    for (u32 slot = 0; slot < 255; ++slot) {
        StreamStatistics stats;
        const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, slot);
        if (NuvzOrizaProcessGetStatistics(strmNo, &stats) == MP_RESULT_OK && stats.totalPackets > 0) {
            return strmNo;
        }
    }
    return 0;
}

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Since(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t);
}

// The receive stream's jitter-buffer packets; all ones when the server
// does not answer.
uint32_t Held(uint32_t strmNo)
{
    StreamStatistics stats;
    std::memset(&stats, 0, sizeof(stats));
    return NuvzOrizaProcessGetStatistics(strmNo, &stats) == MP_RESULT_OK ? stats.jbPackets : ~0u;
}

}  // namespace

GapFigures RunGap(endpoint::Endpoint &ep, const GapOptions &o)
{
    GapFigures f;
    endpoint::MediaCaster &caster = ep.caster();
    f.heldCasting = Held(o.strmNo);
    f.poolCasting = RtpPoolInUse();
    // Taken before the loss begins, so that the dropped and NACK figures cover the whole outage.
    const endpoint::CastCounts before = caster.Counts();
    const Clock::time_point began = Clock::now();
    // In an outage the caster keeps running and counting frames while its packets are lost, which
    // the resume below depends on. A stopped endpoint produces nothing until it is started again.
    if (o.gap == Gap::kOutage) {
        endpoint::LossOptions everything;
        everything.percent = 100;
        caster.SetLoss(everything);
    } else {
        caster.Stop();
    }

    const bool emptied = nuvi::testing::WaitFor(
        [&] {
            f.heldQuiet = Held(o.strmNo);
            return f.heldQuiet == 0;
        },
        o.bound);
    const bool fellBack = nuvi::testing::WaitFor(
        [&] {
            f.poolQuiet = RtpPoolInUse();
            // With 40 buffers in use before the session, 48 passes and 49 keeps waiting. An
            // unreadable pool reads as all ones and so does not pass for a freed one.
            return f.poolQuiet <= o.poolBefore + kGapPoolSlack;
        },
        o.bound);
    f.freed = emptied && fellBack;
    // The soak's long gap: the state stays freed all along.
    while (Since(began) < o.least) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Keeping the maximum makes a brief refill during the long gap show in the figures; a
        // failed query shows as all ones.
        f.heldQuiet = std::max(f.heldQuiet, Held(o.strmNo));
        f.poolQuiet = std::max(f.poolQuiet, RtpPoolInUse());
    }

    // The window is blackened before packets flow again, so a picture left from before the gap
    // cannot score as clean.
    o.clear();
    endpoint::CastCounts resumed;
    if (o.gap == Gap::kOutage) {
        // A few predicted pictures past a key picture.
        if (!caster.WaitCounts(
                [](const endpoint::CastCounts &c) {
                    // With the last key picture at frame 120, frame 126 gives 6 and resumes, while
                    // frame 129 gives 9 and waits for the next key picture. The receiver then
                    // first sees pictures that refer to ones it lost.
                    const uint64_t since = c.frames - c.lastIdrFrame;
                    return c.idrFrames > 0 && since >= 4 && since <= 8;
                },
                o.bound)) {
            f.why = "the cast stalled in the outage";
            // The loss is lifted on this path too, so the caster is not left dropping everything
            // after the early return.
            caster.SetLoss(endpoint::LossOptions());
            return f;
        }
        caster.SetLoss(endpoint::LossOptions());
        resumed = caster.Counts();
        f.dropped = resumed.dropped - before.dropped;
    } else {
        // The restart reuses the session's keys and multiplex ids, so no new mirror request is
        // made.
        const endpoint::Endpoint::MirrorSession m = ep.Mirror();
        if (!caster.Start(m.keys, m.rtpMultiplexId, m.rtcpMultiplexId, &f.why)) {
            return f;
        }
    }
    f.gapLength = Since(began);
    const Clock::time_point back = Clock::now();

    // Black until the first new picture is painted; from then on the pattern.
    f.painted = nuvi::testing::WaitFor(
        [&] {
            const double score = o.score();
            if (score < 0) {
                return false;
            }
            // Black readings have already been left out, so worst covers only pictures really
            // shown, the damaged ones before the first clean one included.
            f.worst = std::min(f.worst, score);
            return score >= o.clean;
        },
        o.bound);
    // If no clean picture came, this is roughly the whole bound and not a recovery time; check
    // painted first.
    f.cleanAfter = Since(back);
    if (!f.painted) {
        f.why = "no clean picture after the gap";
    }
    // A request, when one is asked for, comes before the key picture it
    // brings; wait for it all the same (it is counted when the caster reads it).
    if (o.gap == Gap::kOutage) {
        (void)caster.WaitCounts(
            [&resumed](const endpoint::CastCounts &c) { return c.keyFrameRequests > resumed.keyFrameRequests; },
            o.bound);
    }
    const endpoint::CastCounts after = caster.Counts();
    // After a stopped endpoint, resumed is still all zeros, so the caster's count is taken whole;
    // after an outage only requests since the resume remain.
    f.keyRequests = after.keyFrameRequests - resumed.keyFrameRequests;
    f.nacked = o.gap == Gap::kOutage ? after.nackedPackets - before.nackedPackets : after.nackedPackets;
    return f;
}

}  // namespace mirror_road
