// What the mirror tests share: the client connected to an endpoint stand-in
// of its own, whose media capabilities offer mirror cast, with the media
// service's server running the stream and device test modules; the
// endpoint's result texts; readers of what the client reported.
#ifndef PC_MIRROR_TEST_SUPPORT_H
#define PC_MIRROR_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pc_cfg.h"
#include "pc_channel.h"
#include "pc_dispatch.h"
#include "pc_media.h"
#include "pc_media_channel.h"
#include "pc_mirror.h"
#include "pc_session.h"
#include "endpoint_standin.h"
#include "nuvi_encrypt.h"
#include "nuvi_testing.h"
#include "pc_media_test_support.h"
#include "pc_test_support.h"
#include "pontivar_client.h"

namespace pc_mirror_test {

using pc_test::Notify;
using pc_test::NotifyCapture;

constexpr auto kBound = std::chrono::seconds(15);
constexpr u16 kMsgMediaCaps = 31005;
constexpr u16 kMsgResult = PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RESULT;
constexpr u16 kMsgRelease = PROJECTION_C_TCP_SRV_2_CLT_IMAGE_CTL_BOARD_RELEASE;
constexpr u16 kMsgClickTrust = PROJECTION_C_TCP_SRV_2_CLT_TRUST_NOTICE;
constexpr u16 kMsgRequest = PROJECTION_C_TCP_CLT_2_SRV_IMAGE_CTL_BOARD_REQ;
constexpr u16 kMsgStreamReq = PROJECTION_C_TCP_CLT_2_SRV_MIRROR_STREAM_REQ;
constexpr u16 kMsgTrustReq = 60000;
// Sent by the tests themselves to mark a point in the frame sequence; the
// stand-in does not answer it.
constexpr u16 kMsgSentinel = 45000;

// The stand-in's media capabilities with a mirror section of two entries.
inline std::string MediaCaps(const std::string &mirrorEntries)
{
    return "{\"rootType\":\"MediaCapsResult\",\"commonCaps\":{\"EncryptCTR\":1,\"displayMode\":0,"
           "\"projectPort\":2222,\"castAuthValue\":0,\"projectionControlType\":0,\"mirrorControlType\":1},"
           "\"videoCaps\":{\"videoEncodeCaps\":[{\"codecType\":1,\"profile\":66,\"level\":301,"
           "\"maxResolution\":{\"width\":1920,\"height\":1080},\"frameRate\":30,\"bandWidth\":8192,\"fecs\":2}]},"
           "\"audioCaps\":{\"audioEncodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2}},"
           "\"audioDecodeCaps\":{\"PCMInfo\":{\"sampleRate\":48000,\"channel\":2}}},"
           "\"mirrorProjection\":{\"videoEncodeCaps\":[" +
           mirrorEntries + "]}}";
}

inline std::string Entry(u32 codec, u32 profile, u32 level, u32 width, u32 height, u32 fps, u32 bw, u32 fecs)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "{\"codecType\":%u,\"profile\":%u,\"level\":%u,\"maxResolution\":{\"width\":%u,\"height\":%u},"
                  "\"frameRate\":%u,\"bandWidth\":%u,\"fecs\":%u}",
                  codec, profile, level, width, height, fps, bw, fecs);
    return text;
}

// The two-entry list: 1280 x 720 at level 40, 1920 x 1080 at level 30.
inline std::string TwoEntries()
{
    return Entry(1, 100, 40, 1280, 720, 30, 2048, 2) + "," + Entry(1, 100, 30, 1920, 1080, 30, 4096, 2);
}

inline std::string Base64(const std::vector<u8> &bytes)
{
    char *out = nullptr;
    i32 n = NUVI_BASE64Encode(bytes.data(), static_cast<u32>(bytes.size()), &out);
    std::string text = (n > 0 && out != nullptr) ? std::string(out, static_cast<size_t>(n)) : std::string();
    NUVI_BASE64Free(&out);
    return text;
}

inline std::vector<u8> Bytes(size_t n, u8 first)
{
    std::vector<u8> b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<u8>(first + i);
    }
    return b;
}

// Key material of the expected sizes (32, 16, 16).
struct Keys {
    std::vector<u8> key = Bytes(32, 0x10);
    std::vector<u8> iv = Bytes(16, 0x60);
    std::vector<u8> aad = Bytes(16, 0xa0);
};

// A successful start result; extra members are added as given (",..." text).
inline std::string StartResult(const Keys &k, const std::string &extra = "")
{
    return "{\"cmdID\":1,\"result\":0,\"key\":\"" + Base64(k.key) + "\",\"IV\":\"" + Base64(k.iv) + "\",\"aad\":\"" +
           Base64(k.aad) + "\",\"rtpMirrorEncMultiplexId\":1064,\"rtcpMirrorEncMultiplexId\":1065" + extra + "}";
}

inline std::string Hex(u32 id)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%#x", id);
    return text;
}

// The mirror status callback an application would register: it follows
// the receive state with NotifyMirrorStatus and counts the calls.
struct StatusCalls {
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

inline StatusCalls &Calls()
{
    static StatusCalls calls;
    return calls;
}

inline void StatusCallback(u32 status)
{
    (status == 1 ? Calls().starts : Calls().stops)++;
    NotifyMirrorStatus(status);
}

// Request callback codes (250, 255), in order.
inline std::vector<u32> &RequestCodes()
{
    static std::vector<u32> codes;
    return codes;
}

inline void RequestCallback(u32 code)
{
    RequestCodes().push_back(code);
}

// Statuses of a notification id, in arrival order.
inline std::vector<u32> Statuses(NotifyCapture *capture, u32 id)
{
    std::vector<u32> out;
    for (const Notify &n : capture->All()) {
        if (n.id == id && !(id == PONTIVAR_ON_SHARE_STATUS_CHANGED && n.param1 == pc_test::kMarkerStatus)) {
            out.push_back(n.param1);
        }
    }
    return out;
}

inline std::string FrameText(const endpoint::ControlFrame &f)
{
    return std::string(f.body.begin(), f.body.end()).c_str();
}

// The client connected to a stand-in of its own that offers mirror cast.
class Session : public pc_test::EndpointSession {
public:
    explicit Session(u32 n, const std::string &caps = MediaCaps(TwoEntries()))
        : EndpointSession(Options(n, caps))
    {
    }

    // Until every notification posted so far has been seen.
    bool Drain() { return pc_test::Drain(capture(), kBound); }

    // Marks the frame sequence and waits for the mark: every frame the
    // client sent before it has then arrived. The number of frames of id
    // seen before the mark.
    size_t Mark(u16 id)
    {
        const char text[] = "mark";
        size_t marks = ep().FrameCount(kMsgSentinel);
        EXPECT_EQ(0u, ProjectionClientSentTlsCtrlMessage(kMsgSentinel, 0, sizeof(text), text));
        EXPECT_TRUE(ep().WaitFrame(kMsgSentinel, kBound, nullptr, marks));
        return ep().FrameCount(id);
    }

    // A mirror request answered by a start result, with a status callback
    // registered: true once the endpoint was asked to send (50005).
    bool Start(const Keys &keys = Keys(), const std::string &extra = "")
    {
        ProjectionMirrorRegitsterStatus(StatusCallback);
        const size_t requests = ep().FrameCount(kMsgRequest);
        if (MirrorCastRequest(1) != 0 || !ep().WaitFrame(kMsgRequest, kBound, nullptr, requests)) {
            return false;
        }
        const size_t before = ep().FrameCount(kMsgStreamReq);
        return Inject(kMsgResult, StartResult(keys, extra)) && ep().WaitFrame(kMsgStreamReq, kBound, nullptr, before);
    }

private:
    static pc_test::SessionOptions Options(u32 n, const std::string &caps)
    {
        pc_test::SessionOptions o;
        o.address = pc_test::OwnLoopback(n);
        o.bound = kBound;
        o.mediaCapsJson = caps;
        o.waitConnectFrame = true;
        o.ready = [] { return PcWordGet(ProjectionClientGetGlbCfg()->mediaCapsApplied) != 0; };
        o.clearAfterConnect = true;
        return o;
    }
};

// Every child's server loads the stream and device test modules.
inline bool Modules()
{
    static const bool set = (pc_test::SetMediaService(true, {"libnuvi_mcsrv_stream", "libnuvi_mcsrv_device"}), true);
    return set;
}

inline ProjectionClientMediaBasic *Mirror()
{
    return PcMirrorBlock();
}

// Installs a mirror key as the endpoint's key update (43000) does; a mirror
// stream starts only with one.
inline u32 InstallMirrorKey()
{
    return MirrorCastInstallKeyTexts("MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=", "ZmVkY2JhOTg3NjU0MzIxMA==",
                                     "YWFkLWFhZC1hYWQtYWFkIQ==");
}

}  // namespace pc_mirror_test

#endif  // PC_MIRROR_TEST_SUPPORT_H
