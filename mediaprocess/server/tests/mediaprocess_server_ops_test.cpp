// The server task's own work on top of a running stream layer: what it
// hands on, what it answers, the steps of ConfigParameter and their
// results, the key-frame gate, the keep-alive result and the event path
// from a stream-layer thread to a subscriber of event 0x1000011. The stream
// layer is the recording stand-in of this test program.
#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "aud_test_ssh.h"
#include "mediaprocess_debug.h"
#include "mediaprocess_server.h"
#include "mp_server_msg_support.h"
#include "mp_test_stream_layer.h"
#include "nuvi_testing.h"
#include "nuvi_testing_services.h"
#include "os_msg.h"

namespace {

using mp_test::Block;
using mp_test::CallCount;
using mp_test::Calls;
using mp_test::Layer;
using mp_test::SetResult;
using mp_test::U32s;
using mp_test::WordAt;
using mp_test::g_watch;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

// The service directories come first, then the layer's records are reset, and the task starts
// last, so that no request meets results left by something else. A fatal assertion only leaves
// this function, which is why callers wrap the call in ASSERT_NO_FATAL_FAILURE. The caller owns
// the temporary directory and has to keep it for the whole run.
void StartServer(nuvi::testing::TempDir *tmp)
{
    std::string error;
    ASSERT_TRUE(nuvi::testing::PrepareServiceRoots(*tmp, MP_PROCESS_NAME, nullptr, &error)) << error;
    mp_test::LayerReset();
    ASSERT_NO_FATAL_FAILURE(mp_test::StartServerTask());
}

// Checks only that an answer arrived; the result in its first word is left to the caller. The
// check is an EXPECT because the fatal assertions of the test library work only in functions that
// return void. After a failure the caller gets whatever body there is.
std::string Send(u32 msgId, const std::string &body)
{
    mp_test::Reply reply = mp_test::Send(msgId, body);
    EXPECT_EQ(OS_MSG_OK, reply.status) << std::hex << msgId;
    return reply.body;
}

// The request is the stream number followed by the raw bytes of the record. Client and server
// share one layout, so nothing is converted.
std::string ParamBody(u32 strmNo, const StreamParam &param)
{
    return U32s({strmNo}) + std::string(reinterpret_cast<const char *>(&param), sizeof(param));
}

// The parameters come back behind the leading words of the reply. With a wrong length the copy is
// skipped, which avoids reading past the end, and the caller gets a zeroed record along with the
// failed expectation.
StreamParam ReplyParam(const std::string &reply)
{
    StreamParam param;
    memset(&param, 0, sizeof(param));
    EXPECT_EQ(MP_REPLY_LEN_CONFIG_PARAMETER, reply.size());
    if (reply.size() == MP_REPLY_LEN_CONFIG_PARAMETER) {
        memcpy(&param, reply.data() + MP_REPLY_PARAM_OFFSET, sizeof(param));
    }
    return param;
}

// A record with which every step can succeed. The ports differ by 1, which is the distance the
// bind step tries to keep, and both lie in the given range. The remote addresses stay empty, and
// the test of the remote steps relies on that.
StreamParam BaseParam()
{
    StreamParam param;
    memset(&param, 0, sizeof(param));
    param.jitterbufferMs = 150;
    param.localRtpAddr.port = 20000;
    param.localRtcpAddr.port = 20001;
    param.portRange.low = 20000;
    param.portRange.high = 20999;
    strcpy(param.localRtpAddr.addr, "127.0.0.1");
    return param;
}

TEST(MediaProcServerOps, InitUserAnswersTheLayersIdForEachRequest)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        Layer().userId = 4;
        // The stream layer keeps one user per type; each request gets its id.
        for (int i = 0; i < 2; i++) {
            std::string reply = Send(MP_MSG_INIT_USER, U32s({MP_USER_SCREEN}));
            ASSERT_EQ(MP_REPLY_LEN_INIT_USER, reply.size());
            EXPECT_EQ(0u, WordAt(reply, 0));
            EXPECT_EQ(4u, WordAt(reply, 4));
        }
        // The type is checked at the layer because the reply does not contain it.
        EXPECT_EQ(MP_USER_SCREEN, Layer().lastUserType);
        EXPECT_EQ(2u, CallCount("StreamInitStrmUser"));
        // The layer still has 4 as its user id here, so the 0 in the second word shows that the
        // server does not pass an id on when the call has failed.
        SetResult("StreamInitStrmUser", 1);
        std::string refused = Send(MP_MSG_INIT_USER, U32s({MP_USER_CONF}));
        EXPECT_EQ(1u, WordAt(refused, 0));
        EXPECT_EQ(0u, WordAt(refused, 4));
    });
}

TEST(MediaProcServerOps, ConfigParameterByDirectionAndSessionType)
{
    // The direction and the session type decide independent things. A video channel is made for
    // video and auxiliary streams in both directions, the session bandwidth is set for receiving
    // streams of either kind, and the longer jitter time needs both a sending direction and a
    // non-audio type.
    struct Case {
        u32 strmNo;
        u32 jitter;          // in the reply and handed to the layer
        bool video;          // a video processing channel is made
        bool sessionBandwidth;
    };
    const std::vector<Case> cases = {
        {MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1), 2000, true, false},
        {MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 2), 2000, true, false},
        {MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 3), 150, true, true},
        {MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 4), 150, false, false},
        {MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 5), 150, false, true},
    };
    ExpectChildPasses([&] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        for (const Case &c : cases) {
            // The call counts are compared with exact numbers, so they must start from zero for
            // each stream.
            mp_test::LayerReset();
            StreamParam param = BaseParam();
            // The client's value has to differ from 1, or the 1 expected in the reply could be the
            // request's own value sent back.
            param.modifyMode = 7;
            std::string reply = Send(MP_MSG_CONFIG_PARAMETER, ParamBody(c.strmNo, param));
            EXPECT_EQ(0u, WordAt(reply, 0)) << std::hex << c.strmNo;
            EXPECT_EQ(0u, WordAt(reply, 4));
            StreamParam back = ReplyParam(reply);
            // Reply and layer are compared with the same number, since a client must be told the
            // value that is in use: 2000 for a sending video stream although it asked for 150.
            EXPECT_EQ(c.jitter, back.jitterbufferMs) << std::hex << c.strmNo;
            EXPECT_EQ(c.jitter, Layer().jitterMs) << std::hex << c.strmNo;
            EXPECT_EQ(1u, back.modifyMode);
            EXPECT_EQ(c.video ? 1u : 0u, CallCount("VidConfigureParam")) << std::hex << c.strmNo;
            EXPECT_EQ(c.sessionBandwidth ? 1u : 0u, CallCount("StreamSsnSetBandwidth")) << std::hex << c.strmNo;
            EXPECT_EQ(1u, CallCount("StreamSetAntiLoss"));
        }
    });
}

TEST(MediaProcServerOps, VideoChannelGetsTheParametersWithTheRecoveryModeMapped)
{
    struct Case {
        u32 strmNo;
        u32 antiLoss;   // the client's value
        u32 mode;       // the channel's recovery mode
    };
    // The client's values 0, 1 and 2 become the modes 2, 3 and 5, so the mapping is not a fixed
    // offset. The values 3 and 0xFFFFFFFF have no mode of their own and become 0.
    const std::vector<Case> cases = {
        {MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1), 0, 2},
        {MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1), 1, 3},
        {MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 2), 2, 5},
        {MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 3), 3, 0},
        {MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 4), 0xFFFFFFFF, 0},
    };
    ExpectChildPasses([&] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        for (const Case &c : cases) {
            mp_test::LayerReset();
            StreamParam param = BaseParam();
            param.antiLoss = c.antiLoss;
            param.vidProt = 2;
            param.ulSsrc = 0xABCD0001;
            std::string reply = Send(MP_MSG_CONFIG_PARAMETER, ParamBody(c.strmNo, param));
            EXPECT_EQ(0u, WordAt(reply, 0));
            EXPECT_EQ(c.mode, Layer().vidAntiloss) << c.antiLoss;
            EXPECT_EQ(c.strmNo, Layer().vidStmno);
            EXPECT_EQ(MP_STRM_TYPE(c.strmNo), Layer().vidStreamType);
            EXPECT_EQ(2u, Layer().vidProto);
            EXPECT_EQ(0xABCD0001u, Layer().vidSsrc);
            // The order of steps shows here. The channel is configured with the 150 of the
            // request, and only afterwards is the value of a sending stream raised to 2000.
            // Turning the two steps round would give the channel 2000.
            EXPECT_EQ(150u, Layer().vidJbms);   // the client's, before a send stream's 2000
        }
    });
}

TEST(MediaProcServerOps, ConfigParameterReportsAFailedStep)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 1);
        // The three steps are spread over the configuration. A failure in any of them sets the
        // result to 1 but does not end the sequence, so the client may have a stream that is
        // partly configured.
        for (const char *step : {"StreamSetPayload", "StreamSsnBindLoalRtcpAddr", "StreamSetCastType"}) {
            mp_test::LayerReset();
            SetResult(step, 1);
            std::string reply = Send(MP_MSG_CONFIG_PARAMETER, ParamBody(strmNo, BaseParam()));
            EXPECT_EQ(1u, WordAt(reply, 0)) << step;
            // The other steps still ran.
            EXPECT_EQ(1u, CallCount("StreamSetAntiLoss")) << step;
        }
        // The two setters that answer 1 also on success do not fail it.
        mp_test::LayerReset();
        SetResult("StreamSetProtocol", 1);
        SetResult("StreamSetMultiplex", 1);
        // Both setters are told to answer 1 and the reply is still 0, so their return values must
        // stay out of the combined result.
        EXPECT_EQ(0u, WordAt(Send(MP_MSG_CONFIG_PARAMETER, ParamBody(strmNo, BaseParam())), 0));
        // A video channel that cannot be made is not configured, and is reported.
        mp_test::LayerReset();
        SetResult("VidInitProcChannel", 1);
        std::string reply = Send(MP_MSG_CONFIG_PARAMETER, ParamBody(strmNo, BaseParam()));
        EXPECT_EQ(1u, WordAt(reply, 0));
        // Without a channel there is nothing to configure, so this call has to be skipped, unlike
        // the other steps, which carry on after a failure.
        EXPECT_EQ(0u, CallCount("VidConfigureParam"));
        // No user: nothing is configured.
        mp_test::LayerReset();
        // A missing user is the one failure that ends the work at once. The protocol setter serves
        // as the sign of it, since it would have been called otherwise.
        Layer().userId = MP_RESULT_NO_USER;
        reply = Send(MP_MSG_CONFIG_PARAMETER, ParamBody(strmNo, BaseParam()));
        EXPECT_EQ(1u, WordAt(reply, 0));
        EXPECT_EQ(0u, CallCount("StreamSetProtocol"));
    });
}

// The remote-address steps count only where the record names a remote
// address: the client's port reservation names none and is configured
// (its local ports bound); a record with the endpoint's address whose
// remote step fails is reported.
TEST(MediaProcServerOps, ConfigParameterWithoutARemoteAddressConfiguresTheLocalSide)
{
    // Each step is made to fail twice, without and with a remote address. The only difference
    // between the pairs is whether that failure reaches the result.
    struct Case {
        const char *step;
        bool remote;
        u32 result;
    };
    const Case cases[] = {
        {"StreamSsnCreateRtcpByTxAddr", false, 0},
        {"StreamSsnSetRtpRmtAddr", false, 0},
        {"StreamSsnSetRtcpRmtAddr", false, 0},
        {"StreamSsnCreateRtcpByTxAddr", true, 1},
        {"StreamSsnSetRtpRmtAddr", true, 1},
        {"StreamSsnSetRtcpRmtAddr", true, 1},
    };
    ExpectChildPasses([&cases] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        const u32 strmNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 0);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.step) + (c.remote ? " with a remote" : " without a remote"));
            mp_test::LayerReset();
            SetResult(c.step, 1);
            StreamParam param = BaseParam();
            // Without this block the addresses stay as the base record has them, empty strings,
            // which is how a port reservation looks to the server.
            if (c.remote) {
                strcpy(param.remoteRtpAddr.addr, "127.0.0.9");
                strcpy(param.remoteRtcpAddr.addr, "127.0.0.9");
                param.remoteRtpAddr.port = 5999;
                param.remoteRtcpAddr.port = 5999;
            }
            EXPECT_EQ(c.result, WordAt(Send(MP_MSG_CONFIG_PARAMETER, ParamBody(strmNo, param)), 0));
            // The count is 1 in both variants. The server does not skip the step when the address
            // is empty; it only leaves its result out of the answer.
            EXPECT_EQ(1u, CallCount(c.step)) << "the step still ran";
            EXPECT_EQ(1u, CallCount("StreamSsnBindLoalRtpAddr"));
        }
    });
}

TEST(MediaProcServerOps, BindTriesTenTimesAndKeepsTheLastPair)
{
    struct Case {
        int moves;          // RTCP binds that move the port
        size_t tries;
        u16 rtp;
        u16 rtcp;
    };
    // In the second case RTP has 20000 and RTCP asks for 20001 but gets 20002. The distance is
    // then 2 and not 1, so both are bound again, RTP at 20002 and RTCP at 20003. In the third case
    // RTCP moves on every try, and the server gives up after ten; the ports given there are not
    // compared.
    const std::vector<Case> cases = {
        {0, 1, 20000, 20001},
        {1, 2, 20002, 20003},   // RTCP moved to 20002: the RTP side tries that port next
        {100, 10, 0, 0},
    };
    ExpectChildPasses([&] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        const u32 strmNo = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SENDRECV, 1);
        for (const Case &c : cases) {
            mp_test::LayerReset();
            Layer().rtcpMoves = c.moves;
            Layer().rtcpShift = 1;
            StreamParam back = ReplyParam(Send(MP_MSG_CONFIG_PARAMETER, ParamBody(strmNo, BaseParam())));
            EXPECT_EQ(c.tries, CallCount("StreamSsnBindLoalRtpAddr")) << c.moves;
            EXPECT_EQ(c.tries, CallCount("StreamSsnBindLoalRtcpAddr")) << c.moves;
            if (c.moves < 100) {
                EXPECT_EQ(c.rtp, back.localRtpAddr.port) << c.moves;
                EXPECT_EQ(c.rtcp, back.localRtcpAddr.port) << c.moves;
            } else {
                // The last pair stays, though its difference is not the requested one.
                EXPECT_NE(1, back.localRtcpAddr.port - back.localRtpAddr.port);
            }
            EXPECT_EQ(20000u, Layer().portLow);
            EXPECT_EQ(20999u, Layer().portHigh);
        }
    });
}

TEST(MediaProcServerOps, SocketOptionByProductAndCastType)
{
    struct Case {
        u32 product;
        u32 castType;
        u8 option;
    };
    // Product 1 is the one whose option follows the cast type: 1 with cast type 1 and 0 with cast
    // type 0. Product 2 gets 0 with both. Products 0 and 3 get 1, each with the cast type listed
    // here.
    const std::vector<Case> cases = {{0, 0, 1}, {3, 1, 1}, {1, 1, 1}, {1, 0, 0}, {2, 1, 0}, {2, 0, 0}};
    ExpectChildPasses([&] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        for (const Case &c : cases) {
            mp_test::LayerReset();
            SetResult("RtpUtilGetProduct", c.product);
            StreamParam param = BaseParam();
            param.castType = c.castType;
            (void)Send(MP_MSG_CONFIG_PARAMETER, ParamBody(MP_STRM_NO(0, 1, 1), param));
            EXPECT_EQ(c.option, Layer().sockOption) << c.product << " " << c.castType;
        }
    });
}

TEST(MediaProcServerOps, FirRequestOnlyWhenTheVideoChannelAllowsIt)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        // The layer is prepared to answer 5 in both halves. The 0 of the first half therefore
        // comes from the gate itself: a held-back request is reported to the client as success and
        // does not reach the layer.
        Layer().iframeAllowed = false;
        SetResult("StreamFirRequest", 5);
        EXPECT_EQ(0u, WordAt(Send(MP_MSG_FIR_REQUEST, U32s({0x10100})), 0));
        EXPECT_EQ(0u, CallCount("StreamFirRequest"));
        Layer().iframeAllowed = true;
        EXPECT_EQ(5u, WordAt(Send(MP_MSG_FIR_REQUEST, U32s({0x10100})), 0));
        EXPECT_EQ(1u, CallCount("StreamFirRequest"));
    });
}

TEST(MediaProcServerOps, KeepAliveAnswersTheSetUpResult)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        // The zeroed record is enough, because the test looks only at how the layer's result is
        // passed on.
        std::string body = U32s({0x10100}) + std::string(sizeof(MediaProcessKeepAlive), '\0');
        EXPECT_EQ(0u, WordAt(Send(MP_MSG_CONFIG_KEEP_ALIVE, body), 0));
        SetResult("StreamSsnConfigKeepAlive", 1);
        EXPECT_EQ(1u, WordAt(Send(MP_MSG_CONFIG_KEEP_ALIVE, body), 0));
        // The second step runs in both requests, so a failed keep-alive set-up does not hold it
        // back.
        EXPECT_EQ(2u, CallCount("StreamConfigH460"));
    });
}

TEST(MediaProcServerOps, EncryptionHandsTheRecordOnThenClearsIt)
{
    struct Case {
        u32 cryptoType;
        u8 enable;
    };
    // Only the type for no encryption switches it off. The value 5 is none of the named types and
    // still enables it, so the server compares with that one type and not with a list of known
    // ones.
    const std::vector<Case> cases = {{MP_CRYPTO_NONE, 0}, {MP_CRYPTO_SRTP, 1}, {MP_CRYPTO_ZIR, 1}, {5, 1}};
    ExpectChildPasses([&] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        for (const Case &c : cases) {
            StreamEncryptParam param;
            memset(&param, 0, sizeof(param));
            param.cryptoType = c.cryptoType;
            // A marker inside the key area. The layer has to see it during the call and the caller
            // must not find it afterwards, which together prove that the record is cleared after
            // the hand-over and not before it.
            param.body.raw[4] = 0xA5;
            EXPECT_EQ(0u, MediaProcessConfigEncrypt(0x10100, &param));
            EXPECT_EQ(c.enable, Layer().encryptEnable) << c.cryptoType;
            EXPECT_EQ(0xA5, Layer().keyByteSeen);
            EXPECT_EQ(0u, param.cryptoType);
            EXPECT_EQ(0, param.body.raw[4]);
        }
    });
}

// The request's stream number reaches the layer: the handler reads it
// before it wipes the body with the keys.
TEST(MediaProcServerOps, EncryptionRequestAddressesItsStream)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        StreamEncryptParam param;
        memset(&param, 0, sizeof(param));
        param.cryptoType = MP_CRYPTO_ZIR;
        param.body.raw[4] = 0xA5;
        std::string body = U32s({0x20101}) + std::string(reinterpret_cast<const char *>(&param), sizeof(param));
        TagMsgBlock block = mp_test::Block(MP_MSG_CONFIG_ENCRYPT, &body[0], static_cast<u32>(body.size()));
        // An asynchronous request gets no reply, so its completion can be seen only in the layer's
        // records, and the test waits for the call to appear there.
        block.kind = OS_MSG_KIND_ASYN;
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&block));
        ASSERT_TRUE(nuvi::testing::WaitFor([] { return mp_test::CallCount("StreamSsnEnableEncryption") == 1; }));
        // The number has the type 2, the direction 1 and the slot 1, and it differs from the one
        // in the neighbouring tests. Had the wipe come first, the layer would have received 0.
        EXPECT_EQ(0x20101u, Layer().encryptStrmNo);
        EXPECT_EQ(1, Layer().encryptEnable);
        EXPECT_EQ(0xA5, Layer().keyByteSeen);
    });
}

TEST(MediaProcServerOps, DelStrmRemovesTheVideoChannelFirst)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        EXPECT_EQ(0u, WordAt(Send(MP_MSG_DEL_STRM, U32s({0x10100})), 0));
        std::vector<std::string> calls = Calls();
        auto vid = std::find(calls.begin(), calls.end(), "VidDeInitProcChannel");
        auto del = std::find(calls.begin(), calls.end(), "StreamDelStrm");
        // Both calls must be present before their positions are compared. If the deletion were
        // missing, its iterator would be the end of the list, and the comparison would pass
        // without proving anything.
        ASSERT_NE(calls.end(), vid);
        ASSERT_NE(calls.end(), del);
        EXPECT_LT(vid, del);
    });
}

TEST(MediaProcServerOps, InitializeStartsBufferQueueAndStreamLayer)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        std::string body(MP_BODY_LEN_INITIALIZE, '\0');
        // The 14 characters are copied without a terminator; the zero filling of the body supplies
        // it. A name that fills the body without an end is refused.
        memcpy(&body[0], "MCServerQueues", 14);
        EXPECT_EQ(0u, WordAt(Send(MP_MSG_INITIALIZE, body), 0));
        // The queue server is known by the process name and not by the name sent in the request.
        EXPECT_STREQ(MP_PROCESS_NAME, MediaProcSrvGetQueueServerName());
        EXPECT_EQ(1u, CallCount("RtpApiInitBufferQueue"));
        EXPECT_EQ(1u, CallCount("STRM_TaskRun"));
        SetResult("STRM_TaskRun", 1);
        EXPECT_EQ(1u, WordAt(Send(MP_MSG_INITIALIZE, body), 0));
        SetResult("RtpApiInitBufferQueue", 1);
        // The stream task is still set to fail, so the result alone would not tell which step
        // refused. The unchanged count of 2 does: when the buffer queue fails, the stream task is
        // not started at all.
        EXPECT_EQ(1u, WordAt(Send(MP_MSG_INITIALIZE, body), 0));
        EXPECT_EQ(2u, CallCount("STRM_TaskRun"));
        // A create of a pool that exists takes one more reference on it.
        SetResult("RtpApiGetBufferPool", 0x55);
        // The request asks for 128 buffers, but the answer is the id of the pool that is already
        // there, as the layer returns it.
        EXPECT_EQ(0x55u, WordAt(Send(MP_MSG_BUFF_CREATE_QUEUE, U32s({128})), 0));
        EXPECT_EQ(1u, CallCount("RtpApiAddBufferPool"));
        // The media-control service's exit frees the stream layer.
        EXPECT_EQ(0u, MediaProcessMcExit(MP_PROCESS_NAME));
        EXPECT_EQ(1u, CallCount("StrmCleanAllResource"));
        EXPECT_EQ(1u, CallCount("RtpApiDeInitBufferQueue"));
    });
}

TEST(MediaProcServerOps, StreamEventReachesSubscriberThroughTheMessageTask)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        ASSERT_NO_FATAL_FAILURE(mp_test::WatchEvents());
        // Raised on a thread of the stream layer, in this order.
        std::thread([] {
            MediaProcessServerCallback(STREAM_NOTIFY_BITRATE_REQUEST, 0x10100, 4096);
            MediaProcessServerCallback(STREAM_NOTIFY_PAYLOAD_CHANGED, 0x10200, 97);
        }).join();
        // The callback returns before the event is delivered, so joining the thread is not enough;
        // the test waits for both events to arrive at the subscriber.
        ASSERT_TRUE(WaitFor([] { return g_watch.count.load() >= 2; }));
        std::lock_guard<std::mutex> lock(g_watch.mutex);
        ASSERT_EQ(sizeof(MediaProcessEventBody), g_watch.bodies[0].size());
        // The body has the event id at offset 0, the stream number at 4 and the data from 8 on.
        // The bitrate event must come first, as the message task keeps the order in which the
        // events were raised.
        EXPECT_EQ(3u, WordAt(g_watch.bodies[0], 0));
        EXPECT_EQ(0x10100u, WordAt(g_watch.bodies[0], 4));
        EXPECT_EQ(4096u, WordAt(g_watch.bodies[0], 8));
        EXPECT_EQ(4u, WordAt(g_watch.bodies[1], 0));
        EXPECT_EQ(97u, WordAt(g_watch.bodies[1], 8));
    });
}

TEST(MediaProcServerOps, SelfPostedMessagesOnlyFromThisProcess)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        u8 status = 1;
        u32 blockId = 0;
        // The expected result depends on the sender's name alone: the first and the last case send
        // the same message with the same data, and only the one that carries this process's name
        // is accepted.
        struct Case {
            u32 msgId;
            void *data;
            u32 len;
            const char *sender;
            u32 result;
        };
        const std::vector<Case> cases = {
            {MP_MSG_HID_SWITCH_STATUS, &status, 1, "MediaCtlSrvPro", 1},
            {MP_MSG_ASYNC_FUNCTION, &blockId, 4, "Intruder", 1},
            {MP_MSG_HID_SWITCH_STATUS, &status, 1, MP_PROCESS_NAME, 0},
        };
        for (const Case &c : cases) {
            TagMsgBlock block = Block(c.msgId, c.data, c.len);
            strcpy(block.sendProcName, c.sender);
            EXPECT_EQ(c.result, MediaProcSrvMsgHandler(&block)) << c.sender;
        }
        // Three messages were handled, two of them HID switches, and one call was made, so a
        // refused message does not get as far as the layer.
        EXPECT_EQ(1u, CallCount("StreamHidSwitchStatusMsg"));
        // The HID status callback's own message passes.
        MediaProcessHidStatusCallback(2);
        EXPECT_EQ(1u, CallCount("StrmAsyncMsgToMain"));
    });
}

TEST(MediaProcServerOps, StreamTaskRegistersAndReportsToTheHidLink)
{
    ExpectChildPasses([] {
        nuvi::testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(StartServer(&tmp));
        // The task's thread detaches itself, as under the task main.
        pthread_t thread;
        // The result is reported from the new thread, so the test waits for it. Once it has been
        // recorded, a message can be sent to the task by its name.
        ASSERT_EQ(0, pthread_create(&thread, nullptr, MediaProcessStreamTask, nullptr));
        ASSERT_TRUE(WaitFor([] { return CallCount("StreamSetTaskInitResult") == 1; }));
        // Its messages go to the stream layer's handler.
        u32 id = 9;
        // The block names the stream task as its receiver, since the helper would otherwise
        // address the server task, and the message would not come to the stream layer's handler.
        TagMsgBlock block = Block(255, &id, sizeof(id), MP_STREAM_TASK_NAME);
        ASSERT_EQ(OS_MSG_OK, OsMsgAsynSend(&block));
        ASSERT_TRUE(WaitFor([] { return CallCount("STRM_MsgHandle") == 1; }));
    });
}

}  // namespace

namespace {

// Debug commands with the stream layer running.
struct DbgRun {
    u32 result;
    std::string text;
};

// The arguments are taken by value because the handler receives writable pointers into them, and
// they must live until it returns. The argument list ends with a null pointer that is not part of
// the count passed on.
DbgRun Debug(const char *name, std::vector<std::string> args)
{
    const MediaProcDbgCmd *table = MediaProcDbgGetCmdTable();
    const MediaProcDbgCmd *cmd = nullptr;
    for (u32 i = 0; i < MP_DBG_CMD_COUNT; i++) {
        if (strcmp(table[i].name, name) == 0) {
            cmd = &table[i];
        }
    }
    EXPECT_NE(nullptr, cmd) << name;
    // An unknown command has already failed the expectation. Returning early with 1 keeps the
    // missing entry from being called, so the remaining tests can still run.
    if (cmd == nullptr) {
        return {1, ""};
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    // Text sent by earlier commands is dropped first, so the result holds only what this command
    // prints.
    aud_test::SshClear();
    DbgRun run{cmd->handler(static_cast<u32>(args.size()), argv.data(), 1, 2), ""};
    for (const aud_test::SshSent &sent : aud_test::SshTexts()) {
        run.text += sent.text;
    }
    return run;
}

TEST(MediaProcServerOpsDebug, CfgFormsWithTheLayerRunning)
{
    RegisterCommand();
    struct Case {
        std::vector<std::string> args;
        const char *setter;
        const char *reply;
    };
    // Stream numbers are read as hexadecimal without a prefix: "1a2" is 0x1a2, and "10100" is
    // 0x10100 and not ten thousand one hundred. The rate and time values are decimal. Key words
    // match in any case; the resend reply repeats the word as typed, while the rate mode reply
    // uses a fixed spelling.
    const std::vector<Case> cases = {
        {{"resendrate", "100"}, "RtpConfigMaxResendRate", "Set resendrate = 100%"},
        {{"RESENDRATE", "0"}, "RtpConfigMaxResendRate", "Set RESENDRATE = 0%"},
        {{"rateMode", "0"}, "StrmSetStrgyRateMode", "Set RateMode = loose ok"},
        {{"ratemode", "3"}, "StrmSetStrgyRateMode", "Set RateMode = nolimit ok"},
        {{"mocklostrate", "uniform", "50"}, "RtpConfigTestLostRate", "Set mocklostrate uniform = 50%"},
        {{"mocklostrate", "Continuous", "7"}, "RtpConfigTestContinuousLostRate", "Set mocklostrate Continuous = 7%"},
        {{"jitterlen", "1a2", "80"}, "RtpUpdateJitterBuffer", "Set 0x1a2 jitterlen = 80ms"},
        {{"dataDrop", "10100", "1"}, "StreamCfgDataDrop", "Set 0x10100 dataDrop = 1"},
    };
    for (const Case &c : cases) {
        mp_test::LayerReset();
        DbgRun run = Debug("cfg", c.args);
        EXPECT_EQ(0u, run.result) << c.reply;
        EXPECT_EQ(c.reply, run.text);
        // The reply alone would not show that the setting was passed on, so the matching setter
        // must have been called exactly once.
        EXPECT_EQ(1u, CallCount(c.setter)) << c.setter;
    }
    // A setting the layer does not take gives 1 without a reply.
    mp_test::LayerReset();
    SetResult("RtpUpdateJitterBuffer", 1);
    DbgRun refused = Debug("cfg", {"jitterlen", "5", "40"});
    EXPECT_EQ(1u, refused.result);
    // The empty text matters as much as the result: no confirmation may be printed for a value
    // that was not taken.
    EXPECT_EQ("", refused.text);
}

TEST(MediaProcServerOpsDebug, SessionTypeWordsInAnyCase)
{
    RegisterCommand();
    struct Case {
        const char *word;
        const char *reply;
    };
    // The words stand for the session types 0, 1 and 2, and the reply shows the number that was
    // looked up.
    const std::vector<Case> cases = {{"AUD", "session 0 of user 3"}, {"vid", "session 1 of user 3"},
                                     {"Aux", "session 2 of user 3"}};
    for (const Case &c : cases) {
        mp_test::LayerReset();
        DbgRun run = Debug("session", {c.word, "3"});
        EXPECT_EQ(0u, run.result);
        EXPECT_EQ(c.reply, run.text);
    }
    mp_test::LayerReset();
    // The whole word has to match, not just its beginning, so "audio" is refused although it
    // starts with "aud". The layer is not asked to print anything in that case.
    EXPECT_EQ(1u, Debug("session", {"audio", "3"}).result);
    EXPECT_EQ(0u, CallCount("StreamPrintSession"));
}

}  // namespace
