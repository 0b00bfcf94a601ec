// The client's calls against the server in one process: each call goes
// through the client library, the message system and the server task to the
// stream test module, and the table checks the result the caller sees and
// what reached the module.
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media_client_caps.h"
#include "media_client_stream.h"
#include "media_client_trans.h"
#include "media_server_test_support.h"
#include "nuvi_testing.h"

namespace {

using srvtest::ClientLibrary;
using srvtest::LogDump;
using srvtest::WaitLog;

const u32 kFail = NUVI_MEDIA_FAIL;
const u32 kEnc = 0x4010000;
const u32 kDec = 0x4020000;
const u32 kCamera = 0x1010000;

std::string Hex(u32 value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

void Put32(uint8_t* at, u32 value) { memcpy(at, &value, sizeof(value)); }

// A zir-cipher key record: two 16-byte keys, an IV of ivLength bytes.
std::unique_ptr<NuvzOrizaServerCryptoParam> ZirKeys(u32 ivLength)
{
    std::unique_ptr<NuvzOrizaServerCryptoParam> record(new NuvzOrizaServerCryptoParam());
    record->cipherKind = 3;
    uint8_t* form = record->form;
    for (u32 slot = 0; slot < 2; slot++) {
        uint8_t* key = form + slot * 140;
        Put32(key, 1);                        // algorithm
        memset(key + 4, 0xA0 + slot, 16);     // key
        Put32(key + 132, 16);                 // key length
        key[136] = static_cast<uint8_t>(100 + slot);
    }
    Put32(form + 280, 2);
    memset(form + 284, 0x5C, 16);
    Put32(form + 412, ivLength);
    return record;
}

class ClientServerTest : public srvtest::StreamServerTest {};

TEST_F(ClientServerTest, ClientCallsReachTheModuleAndAnswerTheCaller)
{
    InChild([] {
        ClientLibrary client;
        auto create = client.Get<u32(u32, u32*)>("NuvzOrizaCreateStream");
        auto fromSource = client.Get<u32(NuvzOrizaDeviceType, u32, u32*)>("NuvzOrizaCreateStreamFromSource");
        auto start = client.Get<u32(u32)>("NuvzOrizaStartStream");
        auto suspend = client.Get<void(u32)>("NuvzOrizaSuspendStream");
        auto state = client.Get<NuvzOrizaStreamState(u32)>("NuvzOrizaGetStreamState");
        auto release = client.Get<u32(u32)>("NuvzOrizaFreeStream");
        auto setParam = client.Get<u32(u32, u32, const char*)>("NuvzOrizaStreamSetParam");
        auto getParam = client.Get<u32(u32, u32, char*, u32)>("NuvzOrizaStreamGetParam");
        auto getParams = client.Get<u32(u32, const NuvzOrizaStreamParamType*, char*, u32)>(
            "NuvzOrizaStreamGetParameters");
        auto control = client.Get<u32(u32, const char*)>("NuvzOrizaStreamControl");
        auto crypto = client.Get<u32(u32, const NuvzOrizaServerCryptoParam*)>("NuvzOrizaSetCryptoInfo");
        auto updateSource = client.Get<u32(u32, u32)>("NuvzOrizaStreamUpdateSource");
        auto updateByStream = client.Get<u32(u32, u32)>("NuvzOrizaStreamUpdateSourceByStreamId");
        auto setTrans = client.Get<u32(u32, const NuvzOrizaTransmissionParam*)>("NuvzOrizaSetTransmissionParam");
        auto getTrans = client.Get<u32(u32, NuvzOrizaTransmissionParam*)>("NuvzOrizaGetTransmissionParam");
        auto lineParam = client.Get<u32(u32, const NuvzOrizaTransmissionLineParam*)>(
            "NuvzOrizaSetTransmissionLineParam");
        auto logThreshold = client.Get<u32(u32, u64, u32)>("NuvzOrizaSetLineLogThreshold");
        auto flow = client.Get<void(u32, u32)>("NuvzOrizaRequestFlowControl");
        auto multiFlow = client.Get<void(u32, const NuvzOrizaFlowControlParam*)>("NuvzOrizaRequestMultiFlowControl");
        auto dispatch = client.Get<u32(const char*, u32)>("NuvzOrizaMsgDispatch");
        auto videoCount = client.Get<u32()>("NuvzOrizaGetVideoCodecCapabilityNumber");
        auto audioCaps = client.Get<u32(NuvzOrizaAudioCodecCapability*, u32)>("NuvzOrizaGetAudioCodecCapabilities");
        ASSERT_TRUE(create && fromSource && start && suspend && state && release && setParam && getParam &&
                    getParams && control && crypto && updateSource && updateByStream && setTrans && getTrans &&
                    lineParam && logThreshold && flow && multiFlow && dispatch && videoCount && audioCaps)
            << dlerror();

        u32 enc = 0;
        u32 dec = 0;
        u32 camera = 0;
        ASSERT_EQ(0u, create(kEnc, &enc)) << LogDump();
        ASSERT_EQ(0u, create(kDec, &dec));
        ASSERT_EQ(0u, fromSource(static_cast<NuvzOrizaDeviceType>(kCamera), kEnc, &camera));

        NuvzOrizaTransmissionParam trans;
        memset(&trans, 0, sizeof(trans));
        trans.userContextId = 7;
        trans.payload = 98;
        snprintf(trans.localAddress, sizeof(trans.localAddress), "10.0.0.1");
        trans.localRtpPort = 5000;
        trans.localRtcpPort = 5001;
        snprintf(trans.remoteAddress, sizeof(trans.remoteAddress), "fe80::2");
        trans.remoteRtpPort = 6000;
        trans.remoteRtcpPort = 6001;
        NuvzOrizaTransmissionLineParam line = {0, 1, 0, {0, 0}};
        const NuvzOrizaFlowControlParam flows[] = {{enc, 100}, {dec, 250}, {enc, 200}};
        std::unique_ptr<NuvzOrizaServerCryptoParam> keys = ZirKeys(16);
        std::unique_ptr<NuvzOrizaServerCryptoParam> noIv = ZirKeys(0);

        struct Case {
            const char* name;
            std::function<u32()> call;
            u32 expected;
            std::string reached; // a module or server log line; empty: none to wait for
        } cases[] = {
            {"RTP parameters from the transmission record", [&] { return setTrans(dec, &trans); }, 0,
             "stream_test codec payload " + Hex(dec) + " 98"},
            {"video codec parameters keep the origin rate in step",
             [&] { return setParam(enc, 0x2020000, R"({"bitRate":2048,"originBitRate":4096})"); }, 0,
             "bitRate 2048 originBitRate 2048"},
            {"parameters of a media type without a setter",
             [&] { return setParam(enc, 0x1990000, "{}"); }, 0, "cannot find devType:0x1990000!"},
            {"a key frame needs a running stream", [&] { return control(enc, R"({"cmd":"forceIframe"})"); }, kFail,
             ""},
            {"unknown command", [&] { return control(enc, R"({"cmd":"ForceIframe"})"); }, kFail, ""},
            {"flow control", [&] { flow(enc, 300); return 0u; }, 0, "stream_test rtp flow " + Hex(enc) + " 300"},
            {"multi-stream flow control, the later rate wins", [&] { multiFlow(3, flows); return 0u; }, 0,
             "stream_test rtp multi flow " + Hex(enc) + "=200 " + Hex(dec) + "=250"},
            {"keys", [&] { return crypto(enc, keys.get()); }, 0,
             "stream_test rtp crypto " + Hex(enc) + " type 3 iv 16/5c5c5c5c"},
            {"keys without an IV are refused by the server", [&] { return crypto(enc, noIv.get()); }, 0,
             "error iv len"},
            {"source switch to a camera", [&] { return updateSource(camera, kCamera | 2); }, 0,
             "stream_test update source " + Hex(camera) + " to 0x1010002"},
            {"source switch to an unknown device", [&] { return updateSource(camera, 0x1990001); }, kFail, ""},
            {"source switch to a stream", [&] { return updateByStream(enc, camera); }, 0, ""},
            {"line parameters of a user", [&] { return lineParam(7, &line); }, 0,
             "stream_test rtp user " + Hex(dec) + " 7 detection 1 auto 0"},
            {"log thresholds", [&] { return logThreshold(2, (u64{30} << 32) | 20u, 40); }, 0,
             "stream_test rtp log threshold 2 20/30/40"},
            {"message to the media process", [&] { return dispatch("abc", 3); }, 0, "stream_test rtp dispatch 3 616263"},
            {"video capabilities", [&] { return videoCount(); }, 2, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            srvtest::LogClear();
            EXPECT_EQ(c.expected, c.call()) << LogDump();
            if (!c.reached.empty()) {
                EXPECT_TRUE(WaitLog(c.reached)) << LogDump();
            }
        }

        // What the caller reads back.
        NuvzOrizaTransmissionParam read;
        memset(&read, 0, sizeof(read));
        ASSERT_EQ(0u, getTrans(dec, &read));
        EXPECT_EQ(7u, read.userContextId);
        EXPECT_EQ(98u, read.payload);
        EXPECT_STREQ("10.0.0.1", read.localAddress);
        EXPECT_EQ(5000u, read.localRtpPort);
        EXPECT_STREQ("fe80::2", read.remoteAddress);
        EXPECT_EQ(6001u, read.remoteRtcpPort);
        EXPECT_EQ(kFail, getTrans(0x4010003, &read)); // no such stream

        std::vector<char> text(4096, '\0');
        ASSERT_EQ(0u, getParam(enc, 0x2020000, text.data(), static_cast<u32>(text.size())));
        EXPECT_NE(std::string::npos, std::string(text.data()).find("\"frameRate\" : 25")) << text.data();
        const NuvzOrizaStreamParamType entries[] = {{dec, 0x3000000}, {enc, 0x2020000}};
        ASSERT_EQ(0u, getParams(2, entries, text.data(), static_cast<u32>(text.size())));
        std::string document(text.data());
        EXPECT_NE(std::string::npos, document.find("\"realTimeStatis\"")) << document;
        EXPECT_NE(std::string::npos, document.find("\"frameRate\" : 30")) << document;

        std::vector<NuvzOrizaAudioCodecCapability> audio(2);
        ASSERT_EQ(2u, audioCaps(audio.data(), 2)) << LogDump(); // the encoder reports no format
        EXPECT_EQ(0x2010000, audio[0].codecType);
        EXPECT_EQ(1, audio[0].formats[NUVZ_AUDIO_FORMAT_OPUS].present);
        EXPECT_EQ(0x2000000, audio[1].codecType);

        // A suspended stream takes the key-frame command.
        ASSERT_EQ(0u, start(enc));
        suspend(enc);
        ASSERT_TRUE(nuvi::testing::WaitFor([&] { return state(enc) == NUVZ_STREAM_STATE_SUSPEND; }));
        srvtest::LogClear();
        EXPECT_EQ(0u, control(enc, R"({"cmd":"forceIframe"})"));
        EXPECT_TRUE(WaitLog("stream_test codec key frame " + Hex(enc))) << LogDump();

        for (u32 id : {enc, dec, camera}) {
            EXPECT_EQ(0u, release(id));
        }
    });
}

} // namespace
