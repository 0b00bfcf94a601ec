// Channels, packet queues and engine events through the control task:
// client messages against the real message system, a queue service hosted by
// the test and the engine stand-in; each case in a child of its own, as the
// channel table, the queue service and the message system are process-wide.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "aud_engine_bridge_internal.h"
#include "aud_queue_fixture.h"
#include "aud_server_fixture.h"
#include "aud_stream_task.h"
#include "nuvi_audio_engine_standin.h"
#include "om_inspect_protocol.h"
#include "os_queue.h"

namespace {

using audtest::ConnectAndWait;
using audtest::SendToCtrl;
using nuvi::testing::AudioEngineStandin;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::WaitFor;

// CallWord hands this out for a reply that is not one word, so a test can tell a missing answer
// from a real 0, which the server also uses as an answer.
constexpr u32 kNoWord = 0xDEADBEEFu;

// One synchronous request of task API; the reply's payload, or "<failed N>".
std::string Call(u32 msgId, u64 p1, u64 p2, u16 sub = 0)
{
    AudioMsg msg{};
    msg.taskId = AUD_TASK_API;
    msg.msgId = static_cast<u16>(msgId);
    msg.uwSubMsgID = sub;
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    TagMsgBlock *reply = nullptr;
    // The last argument 0 sends a plain message whose two parameters travel in the head. The call
    // blocks until the control task answers or 10000 ms pass.
    u32 ret = AudSerTransferSynMsg(AUD_SERVER_PROC_NAME, AUD_TASK_AUDIOCTRL, &msg, &reply, 0);
    if (ret != 0 || reply == nullptr) {
        return "<failed " + std::to_string(ret) + ">";
    }
    // The length is given explicitly because replies are binary and may hold zero bytes, and the
    // copy is made before the reply is freed.
    std::string data(static_cast<const char *>(reply->data), reply->dataLen);
    (void)OsMsgSynRespFree(reply);
    return data;
}

// The reply as one word; kNoWord when it is not 4 bytes.
u32 CallWord(u32 msgId, u64 p1, u64 p2, u16 sub = 0)
{
    std::string data = Call(msgId, p1, p2, sub);
    u32 word = kNoWord;
    // A failed Call gives text of at least 10 characters, such as "<failed 1>", so it cannot pass
    // for a 4-byte answer.
    if (data.size() == sizeof(word)) {
        std::memcpy(&word, data.data(), sizeof(word));
    }
    return word;
}

// Splits a reply into whole words, so a 36-byte answer gives 9. Bytes after the last whole word
// are left out, which keeps the copy inside the vector.
std::vector<u32> Words(const std::string &data)
{
    std::vector<u32> words(data.size() / sizeof(u32));
    std::memcpy(words.data(), data.data(), words.size() * sizeof(u32));
    return words;
}

// Port handles travel sign-extended, as the client sends them.
u64 Port(u32 port) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(port))); }

// The record holds the port as a plain 32-bit value, unlike the message parameters, where Port
// turns 0xAA000001 into 0xFFFFFFFFAA000001. A result of 0 covers the sending alone; whether the
// channel took the codec shows in later requests.
u32 SendCodec(u32 msgId, u32 port, u32 codec, u32 rate, u32 sample = 48000)
{
    AudCodecMsgData data{};
    data.port = port;
    data.param.codec = codec;
    data.param.rate = rate;
    data.param.sample = sample;
    data.param.chnl = 1;
    return SendToCtrl(AUD_TASK_API, msgId, 0, 0, &data, sizeof(data));
}

// Counts the recorded engine calls whose line begins with prefix. Callers end it with a space, as
// in "cmd=2002 ", so that a longer number with the same first digits does not match.
size_t CountPrefix(const AudioEngineStandin &engine, const std::string &prefix)
{
    size_t n = 0;
    for (u32 i = 0; i < engine.CallCount(); i++) {
        n += engine.Line(i).compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    }
    return n;
}

// The open engine stream of a port, or null.
void *EngineStream(AudioEngineStandin &engine, u32 port, u32 type, NAEStreamAttr *attr)
{
    // The index is tested before it is lowered, so three streams are visited as 2, 1, 0 and an
    // empty list skips the loop without using a wrapped index.
    for (u32 i = engine.StreamCount(); i-- > 0;) {
        void *handle = nullptr;
        int open = 0;
        // StreamAt has to come first, as it fills the values that the other conditions read. It
        // also writes attr for streams that do not match, so attr means something to the caller
        // only when a handle is returned.
        if (engine.StreamAt(i, &handle, attr, &open) && open && attr->track == port && attr->type == type) {
            return handle;
        }
    }
    return nullptr;
}

bool ClientWrite(u32 queId, const std::string &packet)
{
    OsShmBuffer *buffer = nullptr;
    // A free buffer may not be there at once, so the allocation is repeated until it succeeds or
    // the wait gives up. The lambda stores each attempt in buffer.
    if (!WaitFor([&] { return (buffer = OsShmAdvancedMemAllocBuffer(queId, 0)) != nullptr; })) {
        return false;
    }
    std::memcpy(buffer->pData, packet.data(), packet.size());
    buffer->dataLen = static_cast<u32>(packet.size());
    // The queue takes an array of buffer pointers, here one long. The length is set beforehand
    // because the buffer is handed over with this call.
    return OsShmAdvancedWriteBulkQueue(queId, &buffer, 1) == 0;
}

// Gives the server's own record, not a copy, since the control task runs in the same process.
// Tests let the control task finish the preceding request before they read it.
AudStreamTask *Rtp(u32 direction, u32 port) { return AudioGetStreamTask(AUD_USAGE_CONF, direction, port); }

// The engine stand-in, a joined queue service and the control task, in a child.
template <typename F> void InChild(F body)
{
    ExpectChildPasses([&] {
        AudioEngineStandin engine(nuvi::testing::AudioEngineStandinPath());
        ASSERT_TRUE(engine.ok()) << engine.error();
        engine.Reset();
        AudQueueService service;
        ASSERT_TRUE(service.ok());
        audtest::ServerTasks tasks;
        ASSERT_EQ(0, NAESubscribe(AudioOnNAEEvent, nullptr));
        // A fatal assertion in body leaves just body, so the locals above are still torn down in
        // order.
        body(engine, service);
    });
}

// A port is the side's tag in the top byte plus the slot. Slots run from 1 to 29, so the last
// receive port is 0xAA00001D and the thirtieth create finds no slot.
TEST(AudControlChannel, ThirtyReceiveCreatesGiveTheConferenceSlotsThenTheInvalidPort)
{
    InChild([](AudioEngineStandin &engine, AudQueueService &) {
        for (u32 i = 1; i <= 29; i++) {
            ASSERT_EQ(0xAA000000u + i, CallWord(MSG_CREATE_RCV_CHANNEL, 0, 0)) << i;
        }
        EXPECT_EQ(AUD_INVALID_PORT_ID, CallWord(MSG_CREATE_RCV_CHANNEL, 0, 0));
        // The sides have separate slots, so a full receive side still leaves send slot 1 free.
        EXPECT_EQ(0xBB000001u, CallWord(MSG_CREATE_SEND_CHANNEL, 0, 0));

        // a delete of the other side is refused; the channel's own side frees the slot
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_DEL_SEND_CHANNEL, Port(0xAA000005u), 0));
        (void)ConnectAndWait();
        // The round trip before this check makes sure the refused delete has been handled; without
        // it the slot would read as used in either case.
        EXPECT_EQ(1u, Rtp(AUD_PORT_DIRECT_IN, 0xAA000005u)->used);
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_DEL_RCV_CHANNEL, Port(0xAA000005u), 0));
        // a create nobody waits for is released again
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_CREATE_RCV_CHANNEL, 0, 0));
        (void)ConnectAndWait();
        EXPECT_EQ(0u, Rtp(AUD_PORT_DIRECT_IN, 0xAA000005u)->used);
        // Slot 5 is the one free slot of this side, so had the unanswered create kept it, this
        // request would get the invalid port.
        EXPECT_EQ(0xAA000005u, CallWord(MSG_CREATE_RCV_CHANNEL, 0, 0));
        EXPECT_EQ(0u, engine.CountOf("NAEControl"));
    });
}

TEST(AudControlChannel, ReceiveChannelCarriesQueuePacketsToTheEngine)
{
    InChild([](AudioEngineStandin &engine, AudQueueService &) {
        const u32 port = CallWord(MSG_CREATE_RCV_CHANNEL, 0, 0);
        ASSERT_EQ(0xAA000001u, port);
        ASSERT_EQ(0u, SendCodec(MSG_SET_RCV_CODEC, port, 17, 64000));
        const u32 queId = CallWord(MSG_RTP_BUF_CREATE, 0, 0);
        ASSERT_NE(0u, queId);
        // A failed call would pass the check against 0, so it is excluded separately.
        ASSERT_NE(kNoWord, queId);
        // The client joins the queue under a name of its own and must leave under the same name at
        // the end of the case.
        ASSERT_EQ(0, OsShmAdvancedInitQueue(queId, "client"));
        EXPECT_EQ(AUD_ERR_NO_STREAM, CallWord(MSG_RTP_DEC_BUF_ID, queId, Port(port), 2));  // no such queue type
        // The port has a valid tag, but slot 9 was not created, which gives a different status
        // from an unknown queue type.
        EXPECT_EQ(AUD_ERR_STREAM_UNUSED, CallWord(MSG_RTP_DEC_BUF_ID, queId, Port(0xAA000009u), 0));
        ASSERT_EQ(0u, CallWord(MSG_RTP_DEC_BUF_ID, queId, Port(port), 0));
        // the RTCP partner sends, into a queue of the client's
        const u32 rtcpQueId = CallWord(MSG_RTP_BUF_CREATE, 0, 0);
        ASSERT_EQ(0, OsShmAdvancedInitQueue(rtcpQueId, "client"));
        ASSERT_EQ(0u, CallWord(MSG_RTP_DEC_BUF_ID, rtcpQueId, Port(port), 1));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_IN_STREAM_START, Port(port), 1));
        // This id is not the queue bound to the channel's RTP side, so the activation is refused.
        EXPECT_EQ(AUD_ERR_NO_STREAM, CallWord(MSG_RTP_BUF_ACTIVE_ON, queId + 1, Port(port), 0));
        // Being synchronous, this request also waits for the start sent before it, so the engine
        // streams can be looked up right after.
        ASSERT_EQ(0u, CallWord(MSG_RTP_BUF_ACTIVE_ON, queId, Port(port), 0));

        NAEStreamAttr attr{};
        void *stream = EngineStream(engine, port, NAE_STREAM_RTP, &attr);
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(17u, attr.protocol);
        EXPECT_EQ(NAE_STREAM_RECEIVE, attr.direction);
        EXPECT_NE(nullptr, EngineStream(engine, port, NAE_STREAM_RTCP, &attr));  // the RTCP partner
        EXPECT_EQ(1u, CountPrefix(engine, "NAEControl cmd=2002 "));  // the start went on to the engine

        // an oversized packet is dropped, the next one reaches the engine
        const std::string big(3000, 'b');
        const std::string small(1000, 's');
        ASSERT_TRUE(ClientWrite(queId, big));
        // Sending the small packet second shows that a dropped packet does not stop the reading of
        // the queue.
        ASSERT_TRUE(ClientWrite(queId, small));
        ASSERT_TRUE(WaitFor([&] { return engine.WrittenCount(stream) >= 1; }));
        // The buffer is larger than the oversized packet, so if that one had reached the engine
        // first, it would be read whole and fail the comparison.
        std::vector<char> got(4096);
        i32 n = engine.Written(stream, 0, got.data(), static_cast<u32>(got.size()));
        // A negative count becomes an empty string here instead of a huge size after the cast.
        EXPECT_EQ(small, std::string(got.data(), n > 0 ? static_cast<size_t>(n) : 0));

        // a stop is answered once, though it is also forwarded
        EXPECT_EQ(0u, CallWord(MSG_IN_STREAM_START, Port(port), 0));
        EXPECT_EQ(1u, Rtp(AUD_PORT_DIRECT_IN, port)->isClosed.load());
        // The reply to the stop can arrive before the forwarded control does, hence the wait. The
        // two calls are the start and the stop.
        EXPECT_TRUE(WaitFor([&] { return CountPrefix(engine, "NAEControl cmd=2002 ") == 2u; }));

        EXPECT_EQ(0u, CallWord(MSG_RTP_BUF_DESOTRY, 0, queId));  // the server's binding goes
        // The queue id is the second parameter here, while binding takes it as the first. The
        // binding is already gone, so the repeat is refused.
        EXPECT_EQ(AUD_ERR_NULL, CallWord(MSG_RTP_BUF_DESOTRY, 0, queId));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_DEL_RCV_CHANNEL, Port(port), 0));
        (void)ConnectAndWait();
        EXPECT_EQ(0u, Rtp(AUD_PORT_DIRECT_IN, port)->used);
        EXPECT_EQ(nullptr, EngineStream(engine, port, NAE_STREAM_RTP, &attr));
        // The server's release left the client's hold in place, so the client can still give up
        // the queue itself.
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(queId, "client"));
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(rtcpQueId, "client"));
    });
}

TEST(AudControlChannel, SendChannelCodecOpensTranslatedAndReadsBackAsSent)
{
    InChild([](AudioEngineStandin &engine, AudQueueService &) {
        const u32 port = CallWord(MSG_CREATE_SEND_CHANNEL, 0, 0);
        ASSERT_EQ(0xBB000001u, port);
        ASSERT_EQ(0u, SendCodec(MSG_SET_SEND_CODEC, port, AUD_PROTOCOL_G7221_C, 32000, 32000));
        const u32 queId = CallWord(MSG_RTP_BUF_CREATE, 0, 0);
        ASSERT_NE(0u, queId);
        ASSERT_EQ(0, OsShmAdvancedInitQueue(queId, "client"));
        ASSERT_EQ(0u, CallWord(MSG_RTP_ENC_BUF_ID, queId, Port(port), 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_OUT_STREAM_START, Port(port), 1));
        (void)ConnectAndWait();
        NAEStreamAttr attr{};
        ASSERT_NE(nullptr, EngineStream(engine, port, NAE_STREAM_RTP, &attr));
        EXPECT_EQ(AUD_PROTOCOL_G7221_C32, attr.protocol);
        EXPECT_EQ(NAE_STREAM_SEND, attr.direction);
        // the start wrote the channel into the encoder report
        EXPECT_EQ(AUD_PROTOCOL_G7221_C32, Words(Call(MSG_GET_ENC_CODEC, Port(port), 0))[0]);
        // The two requests differ on purpose: MSG_GET_ENC_CODEC answers with the engine's
        // protocol, MSG_GET_ENC_PARAM with the codec the client had set.
        EXPECT_EQ(AUD_PROTOCOL_G7221_C, Words(Call(MSG_GET_ENC_PARAM, Port(port), 0))[0]);

        // the engine's encoder report as clients read it
        std::string report(AUD_ENC_REPORT_LEN, '\0');
        // Each byte holds its own offset, so a field copied from the wrong place shows up in the
        // comparisons below.
        for (size_t i = 0; i < report.size(); i++) {
            report[i] = static_cast<char>(i);
        }
        const u32 protocol = AUD_PROTOCOL_G7221_C32;
        // The server finds the channel by the port at offset 4, and the protocol at offset 12 is
        // the engine's value.
        std::memcpy(&report[4], &port, 4);
        std::memcpy(&report[12], &protocol, 4);
        ASSERT_EQ(0, engine.Raise(NAE_EVENT_ENC_CHANNEL_STATUS, 0, 0, report.data(), static_cast<i32>(report.size())));
        (void)ConnectAndWait();
        const std::string param = Call(MSG_GET_ENC_PARAM, Port(port), 0);
        ASSERT_EQ(36u, param.size());
        EXPECT_EQ(AUD_PROTOCOL_G7221_C, Words(param)[0]);
        // The answer is the client's codec in 4 bytes followed by the report from offset 16 to its
        // end, 36 bytes in all.
        EXPECT_EQ(report.substr(16), param.substr(4));
        // This answer is the 20 bytes from offset 12 to 31, so it begins with the engine's
        // protocol untranslated.
        EXPECT_EQ(report.substr(12, 20), Call(MSG_GET_ENC_CODEC, Port(port), 0));

        // ports without a report, or not ports at all
        const struct {
            u32 msgId;
            u32 port;
            std::vector<u32> words;
        } cases[] = {
            { MSG_GET_ENC_CODEC, 0xBB000002u, std::vector<u32>(5, 0) },
            { MSG_GET_DEC_CODEC, 0x12345678u, std::vector<u32>(5, 0) },
            { MSG_GET_ENC_PARAM, 0x12345678u, std::vector<u32>(9, 0) },
            { MSG_GET_DEC_PARAM, 0x12345678u, { 0, 0, 129, 7, 0, 0, 0, 0, 0, 0, 0 } },
            { MSG_GET_DEC_PARAM, 0xAA000001u, { 0, 0, 129, 7, 0, 0, 0, 0, 0, 0, 0 } },
        };
        for (const auto &c : cases) {
            // Comparing whole vectors also checks the reply's size: 5 words are 20 bytes, 9 are 36
            // and 11 are 44.
            EXPECT_EQ(c.words, Words(Call(c.msgId, Port(c.port), 0))) << c.msgId << " " << std::hex << c.port;
        }

        // the send gain is kept in the channel and forwarded; without a channel it goes nowhere
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_ENC_SEND_GAIN, Port(port), 70));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_ENC_SEND_GAIN, Port(0xBB000009u), 70));
        (void)ConnectAndWait();
        EXPECT_EQ(70u, Rtp(AUD_PORT_DIRECT_OUT, port)->gain);
        // Two gains were sent and one was forwarded, as slot 9 has no channel.
        EXPECT_EQ(1u, CountPrefix(engine, "NAEControl cmd=1541 "));

        EXPECT_EQ(0u, CallWord(MSG_OUT_STREAM_START, Port(port), 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_DEL_SEND_CHANNEL, Port(port), 0));
        (void)ConnectAndWait();
        EXPECT_EQ(0u, Rtp(AUD_PORT_DIRECT_OUT, port)->used);
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(queId, "client"));
    });
}

TEST(AudControlChannel, QueueServiceNameCapabilitiesAndConnections)
{
    InChild([](AudioEngineStandin &engine, AudQueueService &service) {
        AudDeinitService();  // hosted, no longer joined
        EXPECT_EQ(0u, CallWord(MSG_RTP_BUF_CREATE, 0, 0));
        const std::string tooLong(64, 'q');
        // The 64 characters and their zero make 65 bytes. The name is not taken, so the next
        // create still answers 0.
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_RTP_SHM_SERVER_NAME, 0, 0, tooLong.c_str(), 65));
        EXPECT_EQ(0u, CallWord(MSG_RTP_BUF_CREATE, 0, 0));
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_RTP_SHM_SERVER_NAME, 0, 0, service.name().c_str(),
                                 static_cast<u32>(service.name().size() + 1)));
        const u32 queId = CallWord(MSG_RTP_BUF_CREATE, 0, 0);
        EXPECT_NE(0u, queId);
        ASSERT_EQ(0, OsShmAdvancedInitQueue(queId, "client"));
        EXPECT_EQ(0, OsShmAdvancedDestroyQueue(queId, "client"));

        // Three receive and two send channels are made so that ports 0xAA000003 and 0xBB000002,
        // used below, exist.
        for (int i = 0; i < 3; i++) {
            (void)CallWord(MSG_CREATE_RCV_CHANNEL, 0, 0);
        }
        for (int i = 0; i < 2; i++) {
            (void)CallWord(MSG_CREATE_SEND_CHANNEL, 0, 0);
        }
        // a capability is stored once; records of the wrong size or port are dropped
        AudCodecMsgData cap{};
        cap.port = 0xAA000003u;
        cap.param.codec = 9;
        AudCodecMsgData other = cap;
        other.param.rate = 48000;
        AudCodecMsgData stranger = cap;
        stranger.port = 0x12345678u;
        // Of these four, the second repeats the first and the last has no valid port. The third
        // differs in rate alone and counts as a capability of its own, which leaves two.
        for (const AudCodecMsgData *d : { &cap, &cap, &other, &stranger }) {
            ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_RCV_CODEC_CAP, 0, 0, d, sizeof(*d)));
        }
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_SET_RCV_CODEC_CAP, 0, 0, &other, sizeof(other) - 1));
        (void)ConnectAndWait();
        u32 stored = 0;
        for (const AudRcvCap &c : Rtp(AUD_PORT_DIRECT_IN, 0xAA000003u)->caps) {
            stored += c.used;
        }
        EXPECT_EQ(2u, stored);
        // Checked before the connect below, which does reach the engine.
        EXPECT_EQ(0u, engine.CountOf("NAEControl"));

        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_DEV_STREAM_CONNECT, Port(0xAA000003u), Port(0xBB000002u)));
        (void)ConnectAndWait();
        EXPECT_EQ(0xBB000002u, Rtp(AUD_PORT_DIRECT_IN, 0xAA000003u)->peerPort);
        ASSERT_EQ(0u, SendToCtrl(AUD_TASK_API, MSG_DEV_STREAM_DISCONNECT, Port(0xAA000003u), Port(0xBB000002u)));
        (void)ConnectAndWait();
        // The peer goes back to the invalid port and not to 0, which AUD_PORT_ID_ACCEPTED would
        // take as a port.
        EXPECT_EQ(AUD_INVALID_PORT_ID, Rtp(AUD_PORT_DIRECT_IN, 0xAA000003u)->peerPort);
        EXPECT_EQ(1u, CountPrefix(engine, "NAEControl cmd=1516 "));
        EXPECT_EQ(1u, CountPrefix(engine, "NAEControl cmd=1517 "));
    });
}

// The inspection service's task: keeps the late results it gets.
struct InspectInbox {
    // The handler is a plain function without a context argument, so the inbox has to be reachable
    // from a static one.
    static InspectInbox &Get()
    {
        static InspectInbox inbox;
        return inbox;
    }
    static u32 Handler(TagMsgBlock *block)
    {
        if (block->msgId == INSPECT_MSG_ASYNC_RESULT && block->dataLen == sizeof(tagNuviOmInspectionResult)) {
            tagNuviOmInspectionResult rec{};
            std::memcpy(&rec, block->data, sizeof(rec));
            // The handler runs on the task loop's thread while the test reads the list from its
            // own, so both take the lock.
            std::lock_guard<std::mutex> lock(Get().mutex);
            // The length is bounded by the field, as a name or text that fills it may have no
            // closing zero.
            Get().got.push_back(std::string(rec.name, strnlen(rec.name, sizeof(rec.name))) + " " +
                                std::string(rec.text, strnlen(rec.text, sizeof(rec.text))));
        }
        return 0;
    }
    std::vector<std::string> Got()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return got;
    }
    std::mutex mutex;
    std::vector<std::string> got;
};

TEST(AudControlChannel, EngineEventsReachTheirHooksAndShutDownEndsTheTask)
{
    InChild([](AudioEngineStandin &engine, AudQueueService &) {
        // The task has to exist before the events are raised, or the late results would have no
        // receiver.
        nuvi::testing::TaskLoop inspect(INSPECT_SERVER_TASK_NAME, &InspectInbox::Handler);
        // The lengths include the closing zero: "echo done" is 9 characters and is passed as 10
        // bytes.
        ASSERT_EQ(0, engine.Raise(9, 0, 1, "echo done", 10));
        ASSERT_EQ(0, engine.Raise(10, 0, 0, "code 42", 8));
        ASSERT_EQ(0, engine.Raise(11, 0, 0, "hf yes", 7));
        ASSERT_TRUE(WaitFor([] { return InspectInbox::Get().Got().size() == 3; }));
        std::vector<std::string> got = InspectInbox::Get().Got();
        // The results are expected in the order in which the events were raised.
        EXPECT_NE(std::string::npos, got[0].find("echo done")) << got[0];
        EXPECT_NE(std::string::npos, got[1].find("code 42")) << got[1];
        EXPECT_NE(std::string::npos, got[2].find("hf yes")) << got[2];

        // the headset state clears the output-mode switch; short data is refused
        AudSetSwitchOutputMode(1);
        const u32 state = 1;
        ASSERT_EQ(0, engine.Raise(14, 0, 0, "x", 1));
        (void)ConnectAndWait();
        // One byte is less than the 4-byte state, so the switch set above must still be on.
        EXPECT_EQ(1u, AudIsSwitchOutputMode());
        ASSERT_EQ(0, engine.Raise(14, 0, 0, &state, sizeof(state)));
        const u32 typeState[2] = { 2, 1 };
        ASSERT_EQ(0, engine.Raise(15, 0, 0, typeState, sizeof(typeState)));
        ASSERT_EQ(0, engine.Raise(12, 0, 0, &state, sizeof(state)));
        // The unknown sub type 3 must leave the control task running; with sub type 1 the same
        // event ends it below.
        ASSERT_EQ(0, engine.Raise(1, 3, 0, "x", 1));  // no such engine sub type
        (void)ConnectAndWait();
        EXPECT_EQ(0u, AudIsSwitchOutputMode());
        EXPECT_EQ(0u, engine.CountOf("NAEControl"));

        // engine shut-down: the control task ends its loop
        ASSERT_EQ(0, engine.Raise(1, 1, 0, "x", 1));
        // The loop ends some time after the event, so a send is repeated until it is refused. This
        // has to be the last step, since no request is answered afterwards.
        EXPECT_TRUE(WaitFor([] { return SendToCtrl(AUD_TASK_API, MSG_BT_ENABLE, 0, 0) != 0; }));
    });
}

}  // namespace
