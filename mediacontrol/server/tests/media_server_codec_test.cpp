// Codec functions of the server against the stream test module: codec type
// mapping, the capability answers of VIDEO_CODEC_INFO and AUDIO_CODEC_INFO,
// the parameter setters and getters on the codecs of real streams, and the
// observer on the video encoder manager.
#include <dlfcn.h>
#include <string.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media.h"
#include "media_client_caps.h"
#include "media_json.h"
#include "media_module_interfaces.h"
#include "media_server_test_support.h"
#include "media_stream.h"

namespace {

using srvtest::Collect;
using srvtest::LogClear;
using srvtest::LogDump;
using srvtest::LogHas;
using srvtest::OnTask;
using srvtest::Reply;
using srvtest::SendSync;
using srvtest::StartWatcher;
using srvtest::WaitLog;
using srvtest::Word;

const uint32_t kFail = 0xFFFFFFFFu;
const uint32_t kVideoEncStream = 0x4010000;
const uint32_t kVideoDecStream = 0x4020000;
const uint32_t kAudioEncStream = 0x4070000;
const uint32_t kMouseEncStream = 0x40b0000;
const int kAudioEncoder = 0x2000000;
const int kAudioDecoder = 0x2010000;
const int kVideoEncoder = 0x2020000;
const int kVideoDecoder = 0x2030000;
const int kMouseDecoder = 0x2040000;
const int kMouseEncoder = 0x2050000;
const int kScreen = 0x1050000;
const int kRtp = 0x3000000;

std::string Hex(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof(text), "%#x", value);
    return text;
}

size_t LogCount(const std::string& text)
{
    std::string all = LogDump();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
        count++;
    }
    return count;
}

// Lets the dispatch in hand end, so that its log lines are in.
void Settle()
{
    EXPECT_TRUE(nuvi::testing::WaitFor([] { return MediaSrvMsgCount() % 2 == 0; }));
}

MediaJson Parse(const std::string& text)
{
    MediaJson json;
    EXPECT_EQ(0, GetJsonValue(text, json)) << text;
    return json;
}

// The JSON of a text answer, after checking that it is the styled text of
// that value with one NUL at its end.
MediaJson AnswerJson(const Reply& reply)
{
    EXPECT_TRUE(reply.answered);
    EXPECT_FALSE(reply.payload.empty());
    if (reply.payload.empty() || reply.payload.back() != '\0') {
        ADD_FAILURE() << "answer not terminated";
        return MediaJson();
    }
    std::string text = reply.payload.substr(0, reply.payload.size() - 1);
    EXPECT_EQ(std::string::npos, text.find('\0'));
    MediaJson json = Parse(text);
    EXPECT_EQ(json.ToStyledString(), text);
    return json;
}

Reply CodecInfo(uint32_t msgId)
{
    static const char kEmpty[] = "";
    return SendSync(msgId, kEmpty, sizeof(kEmpty));
}

uint32_t NewStream(uint32_t streamType)
{
    unsigned id = 0;
    OnTask([&] { EXPECT_EQ(0u, MediaCreateStream(static_cast<int>(streamType), id)) << LogDump(); });
    return id;
}

// Runs fn on the server task with the stream of that id.
void WithStream(uint32_t streamId, const std::function<void(ZOrizaStream&)>& fn)
{
    OnTask([&] {
        ZOrizaStream* stream = ZOrizaStream::QueryStreamById(streamId);
        ASSERT_NE(nullptr, stream);
        fn(*stream);
    });
}

uint32_t SetVideo(uint32_t streamId, int codecType, const char* text)
{
    uint32_t ret = 0;
    WithStream(streamId, [&](ZOrizaStream& s) { ret = MediaCodecSetVideoParam(s, codecType, text); });
    return ret;
}

// Sets the payload type of the stream's RTP channel through the module.
void SetChannelPayload(uint32_t streamId, unsigned payload)
{
    WithStream(streamId, [&](ZOrizaStream& s) {
        auto* rtp = MediaInterface::InterfaceCast<RtpInterface>(s.GetController(kRtp));
        ASSERT_NE(nullptr, rtp);
        std::unique_ptr<RtpParameters> record = rtp->NewParameters();
        ASSERT_NE(nullptr, record);
        ASSERT_EQ(0, record->InitMembers("{\"payload\":" + std::to_string(payload) + "}"));
        ASSERT_EQ(0u, rtp->UpdateToRtpChannel(*record));
    });
}

void ForceRelease(int mediaType)
{
    OnTask([&] { Media::ForceRelease(mediaType); });
    LogClear();
}

class CodecTest : public srvtest::StreamServerTest {};

// ---- codec types ----

TEST(CodecTypes, EachCodecTypeMapsToItsMediaTypeOthersToNone)
{
    nuvi::testing::ExpectChildPasses([] {
        srvtest::LogStart();
        struct Case {
            uint32_t codecType;
            int mediaType;
            bool logged;
        } cases[] = {
            {0x2020000, 0x2020000, false}, {0x2030000, 0x2030000, false}, {0x2010000, 0x2010000, false},
            {0x2000000, 0x2000000, false}, {0x2050000, 0x2050000, false}, {0x2040000, 0x2040000, false},
            {0x2060000, 0x2060001, true},  {0, 0x2060001, true},          {0x3000000, 0x2060001, true},
            {0x2020001, 0x2060001, true},  {0xFFFFFFFFu, 0x2060001, true},
        };
        for (const Case& c : cases) {
            srvtest::LogClear();
            EXPECT_EQ(c.mediaType, MediaGetCodecType(static_cast<NuvzOrizaCodecType>(c.codecType))) << Hex(c.codecType);
            EXPECT_EQ(c.logged, LogHas("MediaGetCodecType: get codec type failed, dev:" + Hex(c.codecType) + "!"))
                << Hex(c.codecType) << "\n" << LogDump();
        }
    });
}

// ---- capability answers ----

TEST_F(CodecTest, VideoAnswerListsEncoderThenDecoder)
{
    InChild([] {
        MediaJson answer = AnswerJson(CodecInfo(MEDIA_MSG_VIDEO_CODEC_INFO));
        MediaJson expected = Parse(
            "[{\"capabilityInfo\":[{\"bitRate\":4096,\"codecType\":1,\"profile\":66},{\"codecType\":4}],"
            "\"codecType\":33685504,\"maxChannel\":2},"
            "{\"capabilityInfo\":[{\"codecType\":1,\"payload\":106,\"profile\":66}],"
            "\"codecType\":33751040,\"maxChannel\":4}]");
        EXPECT_TRUE(answer == expected) << answer.ToStyledString();
        Settle();
        EXPECT_FALSE(LogHas("Resp failed")) << LogDump();
    });
}

TEST_F(CodecTest, AudioAnswerListsDecoderThenEncoderWithEmptyTextForNoCapability)
{
    InChild([] {
        MediaJson answer = AnswerJson(CodecInfo(MEDIA_MSG_AUDIO_CODEC_INFO));
        MediaJson expected = Parse(
            "[{\"capabilityInfo\":[{\"codecType\":\"OPUS\",\"sampleRates\":[5]}],"
            "\"codecType\":33619968,\"maxChannel\":2},"
            "{\"capabilityInfo\":\"\",\"codecType\":33554432,\"maxChannel\":3}]");
        EXPECT_TRUE(answer == expected) << answer.ToStyledString();
        EXPECT_TRUE(answer[1]["capabilityInfo"].IsString());
    });
}

TEST_F(CodecTest, WithoutTheEncoderManagerOnlyTheDecoderIsDescribed)
{
    InChild([] {
        ForceRelease(kVideoEncoder);
        MediaJson answer = AnswerJson(CodecInfo(MEDIA_MSG_VIDEO_CODEC_INFO));
        ASSERT_TRUE(answer.IsArray());
        ASSERT_EQ(1u, answer.Size());
        EXPECT_TRUE(answer[0]["codecType"] == MediaJson(kVideoDecoder)); // a signed number
        EXPECT_TRUE(LogHas("MediaVideoCodecInfo: get codec failed!")) << LogDump();
        Settle();
        EXPECT_FALSE(LogHas("Resp failed")) << LogDump();
    });
}

TEST_F(CodecTest, WithoutAnyCodecTheAnswerIsEmptyAndTheHandlerFails)
{
    InChild([] {
        struct Case {
            uint32_t msgId;
            std::vector<int> release;
            const char* failure;
        } cases[] = {
            {MEDIA_MSG_AUDIO_CODEC_INFO, {kAudioEncoder, kAudioDecoder}, "audio codec info resp failed:0xffffffff!"},
            {MEDIA_MSG_VIDEO_CODEC_INFO, {kVideoEncoder, kVideoDecoder}, "video codec info resp failed:0xffffffff!"},
        };
        for (const Case& c : cases) {
            for (int type : c.release) {
                ForceRelease(type);
            }
            Reply reply = CodecInfo(c.msgId);
            EXPECT_TRUE(reply.answered);
            EXPECT_EQ(std::string(1, '\0'), reply.payload);
            EXPECT_TRUE(WaitLog(c.failure)) << LogDump();
            EXPECT_TRUE(WaitLog("Resp failed or invalid msg:" + Hex(c.msgId))) << LogDump();
        }
    });
}

TEST_F(CodecTest, PayloadThatIsNoTextGetsTheEmptyAnswerAndSucceeds)
{
    InChild([] {
        const std::string tooLong = std::string(MEDIA_SRV_MAX_STRING_LEN, 'x') + std::string(1, '\0');
        struct Case {
            const char* name;
            std::string payload;
            bool text; // any terminated text gets the full answer
        } cases[] = {
            {"not terminated", "abc", false},
            {"no payload", "", false},
            {"longer than a request text", tooLong, false},
            {"the client's empty text", std::string(1, '\0'), true},
            {"some other text", std::string("anything\0tail", 13), true},
        };
        for (uint32_t msgId : {MEDIA_MSG_VIDEO_CODEC_INFO, MEDIA_MSG_AUDIO_CODEC_INFO}) {
            for (const Case& c : cases) {
                LogClear();
                Reply reply = SendSync(msgId, c.payload.empty() ? nullptr : c.payload.data(),
                                       static_cast<uint32_t>(c.payload.size()));
                ASSERT_TRUE(reply.answered) << c.name;
                if (c.text) {
                    EXPECT_TRUE(AnswerJson(reply).IsArray()) << c.name;
                } else {
                    EXPECT_EQ(std::string(1, '\0'), reply.payload) << c.name;
                    EXPECT_TRUE(LogHas("msg json data error.")) << c.name << "\n" << LogDump();
                }
                Settle();
                EXPECT_FALSE(LogHas("Resp failed")) << c.name << "\n" << LogDump();
            }
        }
    });
}

TEST_F(CodecTest, FailedMessageCheckSendsNoAnswerAndFails)
{
    InChild([] {
        struct Case {
            uint32_t (*handler)(TagMsgBlock*);
            uint32_t blockId;
            const char* task;
            const char* log;
        } cases[] = {
            {MediaSrvVideoCodecInfoHandler, MEDIA_MSG_AUDIO_CODEC_INFO, MEDIA_SRV_TASK_NAME,
             "video codec info msg check failed!"},
            {MediaSrvAudioCodecInfoHandler, MEDIA_MSG_VIDEO_CODEC_INFO, MEDIA_SRV_TASK_NAME,
             "audio codec info msg check failed!"},
            {MediaSrvAudioCodecInfoHandler, MEDIA_MSG_AUDIO_CODEC_INFO, "OtherTask", "audio codec info msg check failed!"},
        };
        static const char kEmpty[] = "";
        for (const Case& c : cases) {
            LogClear();
            TagMsgBlock block = srvtest::ServerBlock(c.blockId, kEmpty, sizeof(kEmpty));
            memset(block.recvTaskName, 0, sizeof(block.recvTaskName));
            memcpy(block.recvTaskName, c.task, strlen(c.task));
            uint32_t ret = 0;
            OnTask([&] { ret = c.handler(&block); });
            EXPECT_EQ(kFail, ret);
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
            EXPECT_FALSE(LogHas("OsMsgSynSendResp")) << LogDump();
        }
        EXPECT_EQ(kFail, MediaSrvVideoCodecInfoHandler(nullptr));
    });
}

// The client library reads the answers: records per element, by codec type.
TEST_F(CodecTest, ClientReadsTheVideoAnswer)
{
    InChild([] {
        srvtest::ClientLibrary client;
        auto videoCount = client.Get<u32()>("NuvzOrizaGetVideoCodecCapabilityNumber");
        auto audioCount = client.Get<u32()>("NuvzOrizaGetAudioCodecCapabilityNumber");
        auto videoCaps = client.Get<u32(NuvzOrizaVideoCodecCapability*, u32)>("NuvzOrizaGetVideoCodecCapabilities");
        ASSERT_TRUE(videoCount && audioCount && videoCaps) << dlerror();
        EXPECT_EQ(2u, videoCount());
        EXPECT_EQ(2u, audioCount());
        std::vector<NuvzOrizaVideoCodecCapability> caps(3);
        ASSERT_EQ(2u, videoCaps(caps.data(), 3)) << LogDump();
        EXPECT_EQ(kVideoEncoder, caps[0].codecType);
        EXPECT_EQ(kVideoDecoder, caps[1].codecType);
    });
}

// ---- video parameters ----

TEST_F(CodecTest, VideoSetAppliesTheBitRateRule)
{
    InChild([] {
        uint32_t id = NewStream(kVideoEncStream);
        ASSERT_NE(0u, id);
        const std::string update = "codec update 0x2020000 stream " + Hex(id);
        struct Case {
            const char* text;
            const char* reached;
        } cases[] = {
            {"{\"bitRate\":2048,\"originBitRate\":4096}", " bitRate 2048 originBitRate 2048 "},
            {"{\"bitRate\":0,\"originBitRate\":4096}", " bitRate 0 originBitRate 4096 "},
            {"{\"originBitRate\":4096}", " bitRate 0 originBitRate 4096 "},
            {"{\"bitRate\":512}", " bitRate 512 originBitRate 512 "},
            {"{\"capArray\":[{\"bitRate\":300,\"originBitRate\":9}]}", " bitRate 300 originBitRate 300 "},
        };
        for (const auto& c : cases) {
            LogClear();
            EXPECT_EQ(0u, SetVideo(id, kVideoEncoder, c.text)) << c.text << "\n" << LogDump();
            EXPECT_TRUE(LogHas(update + c.reached)) << c.text << "\n" << LogDump();
        }
    });
}

TEST_F(CodecTest, VideoSetFailures)
{
    InChild([] {
        uint32_t id = NewStream(kVideoEncStream);
        ASSERT_NE(0u, id);
        const std::string sid = Hex(id);
        struct Case {
            int codecType;
            const char* text;
            std::string log;
        } cases[] = {
            {kVideoDecoder, "{}", "Get controller from stream failed, codecType 0x2030000, streamId " + sid + "."},
            {kScreen, "{}", "get videoInterface failed!"},
            {kVideoEncoder, "{\"bitRate\":", "GetJsonValue failed!"},
            {kVideoEncoder, "", "GetJsonValue failed!"},
            {kVideoEncoder, "nope", "GetJsonValue failed!"},
            {kVideoEncoder, nullptr, "GetJsonValue failed!"},
            {kVideoEncoder, "{\"refuse\":1}", "Set video param failed, codecType 0x2020000, streamId " + sid + "."},
        };
        for (const auto& c : cases) {
            LogClear();
            EXPECT_EQ(kFail, SetVideo(id, c.codecType, c.text)) << c.log;
            EXPECT_TRUE(LogHas("MediaCodecSetVideoParam: " + c.log)) << LogDump();
            EXPECT_FALSE(LogHas("codec update")) << LogDump();
        }
    });
}

TEST_F(CodecTest, CapArrayStopsAtTheFirstRefusedElement)
{
    InChild([] {
        uint32_t id = NewStream(kVideoEncStream);
        ASSERT_NE(0u, id);
        EXPECT_EQ(kFail, SetVideo(id, kVideoEncoder,
                                  "{\"capArray\":[{\"bitRate\":1000},{\"refuse\":1,\"bitRate\":2000},{\"bitRate\":3000}]}"));
        EXPECT_EQ(1u, LogCount("codec update 0x2020000")) << LogDump();
        EXPECT_TRUE(LogHas("bitRate 1000 originBitRate 1000")) << LogDump();
        EXPECT_TRUE(LogHas("codec refused 0x2020000")) << LogDump();
        EXPECT_FALSE(LogHas("bitRate 3000")) << LogDump();
        EXPECT_TRUE(LogHas("upd video codec:33685504 failed!")) << LogDump();

        LogClear();
        EXPECT_EQ(0u, SetVideo(id, kVideoEncoder, "{\"capArray\":[{\"profile\":1},{\"profile\":2},{\"profile\":3}]}"));
        EXPECT_EQ(3u, LogCount("codec update 0x2020000")) << LogDump();
        EXPECT_TRUE(LogHas("{\"profile\":3}")) << LogDump();
        EXPECT_FALSE(LogHas("codec clear caps")) << LogDump(); // not multi-process
    });
}

TEST_F(CodecTest, VideoSetOnADecodingStreamSwitchesTheDecoderPayload)
{
    InChild([] {
        uint32_t dec = NewStream(kVideoDecStream);
        uint32_t enc = NewStream(kVideoEncStream);
        ASSERT_TRUE(dec != 0 && enc != 0);
        SetChannelPayload(dec, 98);
        SetChannelPayload(enc, 97);
        LogClear();

        EXPECT_EQ(0u, SetVideo(dec, kVideoDecoder, "{\"frameRate\":30}"));
        EXPECT_TRUE(LogHas("stream_test codec payload " + Hex(dec) + " 98")) << LogDump();

        LogClear();
        EXPECT_EQ(kFail, SetVideo(dec, kVideoDecoder, "{\"refuse\":1}"));
        EXPECT_FALSE(LogHas("codec payload")) << LogDump();

        EXPECT_EQ(0u, SetVideo(enc, kVideoEncoder, "{\"frameRate\":30}"));
        EXPECT_FALSE(LogHas("codec payload")) << LogDump();
    });
}

TEST_F(CodecTest, VideoGetWritesTheCodecsTextOnlyWhenItFits)
{
    InChild([] {
        uint32_t id = NewStream(kVideoEncStream);
        ASSERT_NE(0u, id);
        ASSERT_EQ(0u, SetVideo(id, kVideoEncoder, "{\"bitRate\":2048,\"originBitRate\":4096}"));
        std::vector<char> buffer(4096, 'Z');
        uint32_t ret = 0;
        WithStream(id, [&](ZOrizaStream& s) {
            ret = MediaCodecGetVideoParam(s, kVideoEncoder, buffer.data(), static_cast<int>(buffer.size()));
        });
        ASSERT_EQ(0u, ret) << LogDump();
        const std::string text(buffer.data());
        MediaJson got = Parse(text);
        EXPECT_EQ(2048u, got["bitRate"].AsUInt());
        EXPECT_EQ(2048u, got["originBitRate"].AsUInt()); // what reached the codec
        EXPECT_EQ(25u, got["frameRate"].AsUInt());       // the codec's live value

        struct Case {
            int codecType;
            int length;
            uint32_t ret;
        } cases[] = {
            {kVideoEncoder, static_cast<int>(text.size()), kFail}, // no room for the NUL
            {kVideoEncoder, 1, kFail},
            {kVideoEncoder, 0, kFail},
            {kVideoEncoder, -1, kFail},
            {kVideoDecoder, 4096, kFail},
            {kScreen, 4096, kFail},
            {kVideoEncoder, static_cast<int>(text.size() + 1), 0},
        };
        for (const auto& c : cases) {
            std::vector<char> out(4096, 'Z');
            WithStream(id, [&](ZOrizaStream& s) { ret = MediaCodecGetVideoParam(s, c.codecType, out.data(), c.length); });
            EXPECT_EQ(c.ret, ret) << c.length;
            if (c.ret == 0) {
                EXPECT_EQ(text, std::string(out.data()));
            } else {
                EXPECT_EQ(std::vector<char>(4096, 'Z'), out) << "buffer touched, length " << c.length;
            }
        }
        WithStream(id, [&](ZOrizaStream& s) { ret = MediaCodecGetVideoParam(s, kVideoEncoder, nullptr, 4096); });
        EXPECT_EQ(kFail, ret);
    });
}

// ---- audio and cursor parameters ----

TEST_F(CodecTest, AudioSetAndGet)
{
    InChild([] {
        uint32_t id = NewStream(kAudioEncStream);
        ASSERT_NE(0u, id);
        const std::string sid = Hex(id);
        uint32_t ret = 0;
        auto set = [&](int type, const char* text) {
            WithStream(id, [&](ZOrizaStream& s) { ret = MediaCodecSetAudioParam(s, type, text); });
            return ret;
        };
        EXPECT_EQ(0u, set(kAudioEncoder, "{\"codecType\":\"OPUS\"}"));
        EXPECT_TRUE(LogHas("stream_test audio update " + sid + " {\"codecType\":\"OPUS\"}")) << LogDump();

        LogClear();
        EXPECT_EQ(kFail, set(kAudioEncoder, "{\"capArray\":[{\"fec\":1},{\"refuse\":1},{\"gain\":3}]}"));
        EXPECT_TRUE(LogHas("audio update " + sid + " {\"fec\":1}")) << LogDump();
        EXPECT_FALSE(LogHas("gain")) << LogDump();
        EXPECT_TRUE(LogHas("MediaCodecSetAudioParam: upd audio codec:0x2000000 failed!")) << LogDump();

        struct Case {
            int type;
            const char* text;
            const char* log;
        } failures[] = {
            {kAudioDecoder, "{}", "get controller failed, codecType:0x2010000"},
            {kAudioEncoder, "{\"codecType\"", "GetJsonValue failed!"},
            {kAudioEncoder, nullptr, "GetJsonValue failed!"},
            {kAudioEncoder, "{\"refuse\":1}", "upd audio codec:0x2000000 failed!"},
        };
        for (const auto& c : failures) {
            LogClear();
            EXPECT_EQ(kFail, set(c.type, c.text)) << c.log;
            EXPECT_TRUE(LogHas(std::string("MediaCodecSetAudioParam: ") + c.log)) << LogDump();
        }

        std::vector<char> buffer(1024, 'Z');
        WithStream(id, [&](ZOrizaStream& s) {
            ret = MediaCodecGetAudioParam(s, kAudioEncoder, buffer.data(), static_cast<int>(buffer.size()));
        });
        ASSERT_EQ(0u, ret) << LogDump();
        MediaJson got = Parse(buffer.data());
        EXPECT_EQ("OPUS", got["codecType"].AsString());
        EXPECT_EQ(1u, got["fec"].AsUInt()); // the first capArray element stayed applied
        EXPECT_EQ(64u, got["realBitrate"].AsUInt());
        const size_t length = strlen(buffer.data());

        std::vector<char> small(1024, 'Z');
        WithStream(id, [&](ZOrizaStream& s) {
            ret = MediaCodecGetAudioParam(s, kAudioEncoder, small.data(), static_cast<int>(length));
        });
        EXPECT_EQ(kFail, ret);
        EXPECT_EQ(std::vector<char>(1024, 'Z'), small);
        LogClear();
        WithStream(id, [&](ZOrizaStream& s) {
            ret = MediaCodecGetAudioParam(s, kAudioDecoder, small.data(), static_cast<int>(small.size()));
        });
        EXPECT_EQ(kFail, ret);
        EXPECT_TRUE(LogHas("MediaCodecGetAudioParam: get controller failed, codecType:0x2010000")) << LogDump();
        EXPECT_EQ(std::vector<char>(1024, 'Z'), small);
    });
}

TEST_F(CodecTest, CursorSetTakesOneObjectWhole)
{
    InChild([] {
        uint32_t id = NewStream(kMouseEncStream);
        ASSERT_NE(0u, id);
        const std::string sid = Hex(id);
        struct Case {
            int type;
            const char* text;
            uint32_t ret;
            std::string log;
        } cases[] = {
            {kMouseEncoder, "{\"frameRate\":15}", 0, "stream_test mouse update " + sid + " {\"frameRate\":15}"},
            // No capArray splitting: the record gets the whole text.
            {kMouseEncoder, "{\"capArray\":[{\"a\":1},{\"b\":2}]}", 0,
             "stream_test mouse update " + sid + " {\"capArray\":[{\"a\":1},{\"b\":2}]}"},
            {kMouseEncoder, "{\"refuse\":1}", kFail,
             "MediaCodecSetMouseParam: Set mouse param failed, codecType 0x2050000, streamId " + sid + "."},
            {kMouseEncoder, "[1,", kFail, "MediaCodecSetMouseParam: GetJsonValue failed!"},
            {kMouseDecoder, "{}", kFail, "MediaCodecSetMouseParam: get controller failed, codecType:0x2040000"},
            {kScreen, "{}", kFail, "MediaCodecSetMouseParam: get mouse codec interface failed!"},
        };
        for (const auto& c : cases) {
            LogClear();
            uint32_t ret = 0;
            WithStream(id, [&](ZOrizaStream& s) { ret = MediaCodecSetMouseParam(s, c.type, c.text); });
            EXPECT_EQ(c.ret, ret) << c.log;
            EXPECT_TRUE(LogHas(c.log)) << LogDump();
        }
    });
}

// ---- the video codec observer ----

// The video codec observers (type 5) of a manager, as it finds them.
std::vector<VideoCodecNotify*> CodecObservers(int mediaType)
{
    std::vector<VideoCodecNotify*> found;
    Media* manager = Media::GetRegisterMedia(mediaType);
    if (manager == nullptr) {
        return found;
    }
    std::vector<Observer<ZOriza>*> observers;
    {
        std::lock_guard<std::recursive_mutex> guard(manager->MediaSubject::GetLock());
        observers = manager->GetObservers();
    }
    for (Observer<ZOriza>* observer : observers) {
        if (observer->GetObserverType() == 5) {
            found.push_back(static_cast<VideoCodecNotify*>(observer));
        }
    }
    return found;
}

TEST_F(CodecTest, EncoderManagerReportsReachSubscribersAsEvents36And37)
{
    InChild([] {
        StartWatcher();
        std::vector<VideoCodecNotify*> encoder;
        std::vector<VideoCodecNotify*> decoder;
        OnTask([&] {
            encoder = CodecObservers(kVideoEncoder);
            decoder = CodecObservers(kVideoDecoder);
        });
        ASSERT_EQ(1u, encoder.size()); // attached at bring-up
        EXPECT_EQ(static_cast<VideoCodecNotify*>(MediaSrvVideoCodecObserver()), encoder[0]);
        EXPECT_TRUE(decoder.empty());

        const std::string busy = "{\n\t\"event\" : 3\n}\n";
        const std::string status = "{\"encoder\":\"ok\"}";
        std::vector<std::string> got = Collect([&] {
            encoder[0]->OnCodecResrcInsufficientNotify(busy);
            encoder[0]->OnEncoderStatusNotify(status);
            encoder[0]->OnEncoderStatusNotify("");
        });
        auto event = [](uint32_t id, const std::string& text) {
            return Word(id) + Word(static_cast<uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
        };
        ASSERT_EQ(3u, got.size());
        EXPECT_EQ(event(36, busy), got[0]);
        EXPECT_EQ(event(37, status), got[1]);
        EXPECT_EQ(event(37, ""), got[2]);
        EXPECT_TRUE(LogHas("Notify video capbility:" + busy + ".")) << LogDump();
        EXPECT_TRUE(LogHas("Notify encoder status:" + status + ".")) << LogDump();
    });
}

TEST_F(CodecTest, ListenWithoutEncoderManagerOnlyLogs)
{
    InChild([] {
        ForceRelease(kVideoEncoder);
        OnTask([] { MediaStreamListenCodec(); });
        EXPECT_TRUE(LogHas("MediaListenVideoCodec: media is null, mediaType:0x2020000")) << LogDump();
        std::vector<VideoCodecNotify*> decoder;
        OnTask([&] { decoder = CodecObservers(kVideoDecoder); });
        EXPECT_TRUE(decoder.empty());
    });
}

} // namespace
