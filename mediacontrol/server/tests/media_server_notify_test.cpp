// Events to subscribers: the broadcast buffer a subscribed task receives,
// and the event and styled JSON that each stream report turns into.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "media_server_test_support.h"

namespace {

using srvtest::Collect;
using srvtest::Header;
using srvtest::LogHas;
using srvtest::StartWatcher;
using srvtest::Word;

// The buffer of a JSON event: the text, its NUL, and the length n + 1.
std::string JsonEvent(NuvzOrizaEvent event, const std::string& text)
{
    // Header carries text.size() + 1 because the terminating NUL is part of the payload. The
    // string "{}", for example, gives length 3 and three bytes after the header.
    return Header(event, static_cast<uint32_t>(text.size() + 1)) + text + std::string(1, '\0');
}

class NotifyTest : public srvtest::ServerTest {};

TEST_F(NotifyTest, SubscriberReceivesHeaderAndExactBytes)
{
    InChild([] {
        StartWatcher();
        const std::string json = "{\n\t\"status\" : 2\n}\n";
        // Zero bytes sit inside the data, so code that measured it as a C string would stop after
        // the first byte. The expected value is built with an explicit size for the same reason.
        const char binary[8] = {1, 0, 0, 2, 0, 0, 0, 3};
        struct Case {
            const char* name;
            NuvzOrizaEvent event;
            const void* data;
            unsigned len;
            // Holds the whole buffer, header and payload together, so one comparison covers event
            // id, length and data.
            std::string expected;
        };
        const std::vector<Case> cases = {
            {"json text of n bytes goes as n + 1", NUVI_MEDIA_EVT_SERVICE_STATUS, json.c_str(),
             static_cast<unsigned>(json.size() + 1), JsonEvent(NUVI_MEDIA_EVT_SERVICE_STATUS, json)},
            {"binary with zero bytes", NUVI_MEDIA_EVT_SPEAKER_DIAGNOSE, binary, sizeof(binary),
             Header(NUVI_MEDIA_EVT_SPEAKER_DIAGNOSE, 8) + std::string(binary, sizeof(binary))},
            {"no data, length 0: header only", NUVI_MEDIA_EVT_STREAM_RUN_STATUS, nullptr, 0,
             Header(NUVI_MEDIA_EVT_STREAM_RUN_STATUS, 0)},
            {"no data, length 100: length kept, zero bytes", NUVI_MEDIA_EVT_STREAM_FIR, nullptr, 100,
             Header(NUVI_MEDIA_EVT_STREAM_FIR, 100) + std::string(100, '\0')},
            {"data with length 0", NUVI_MEDIA_EVT_PREVIEW, json.c_str(), 0, Header(NUVI_MEDIA_EVT_PREVIEW, 0)},
            {"id outside the enumeration", static_cast<NuvzOrizaEvent>(39), nullptr, 0,
             Header(static_cast<NuvzOrizaEvent>(39), 0)},
        };
        for (const auto& c : cases) {
            // Collect returns one string per received event. The size is asserted before got[0] is
            // read, because an empty vector must not be indexed.
            std::vector<std::string> got = Collect([&] { MediaSrvNotifySubscriber(c.event, c.data, c.len); });
            ASSERT_EQ(1u, got.size()) << c.name;
            EXPECT_EQ(c.expected, got[0]) << c.name;
        }
    }, false);
}

TEST_F(NotifyTest, LargePayloadsAndOversize)
{
    InChild([] {
        StartWatcher();
        const unsigned mib = 1u << 20;
        // Smallest length at which header plus data exceeds OS_MSG_MAX_DATA_LEN, by exactly one
        // byte. With beyond - 1 the two fill the limit exactly. The log text expected further down
        // pins the value at 4194129, so a change of the limit or of the header size changes that
        // text too.
        const unsigned beyond = OS_MSG_MAX_DATA_LEN - sizeof(NotifyDataInfo) + 1;
        // Sized for the longest length that is really backed by memory. The last call below claims
        // far more than this, so it depends on the refusal coming before any read of the data.
        std::vector<char> big(beyond, 'x');
        std::vector<std::string> got =
            Collect([&] { MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_LAYOUT_CHANGE, big.data(), mib); });
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(Header(NUVI_MEDIA_EVT_LAYOUT_CHANGE, mib) + std::string(mib, 'x'), got[0]);

        // Fits the buffer but not the broadcast message: the send fails, logged.
        got = Collect([&] { MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_LAYOUT_CHANGE, big.data(), beyond - 1); });
        EXPECT_TRUE(got.empty());
        EXPECT_TRUE(LogHas("MediaSrvNotifySubscriber: broad cast event failed!"));

        // Longer than any message, or near 2^32 where the buffer size would
        // wrap: refused before the data is read, nothing sent.
        got = Collect([&] { MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_LAYOUT_CHANGE, big.data(), beyond); });
        EXPECT_TRUE(got.empty());
        EXPECT_TRUE(LogHas("event:5 data too long:4194129!"));
        // With the 8-byte header, 4294967292 + 8 is 4 modulo 2^32. A size computed in 32 bits
        // would therefore look tiny and pass an upper limit check made after the addition.
        got = Collect([&] { MediaSrvNotifySubscriber(NUVI_MEDIA_EVT_LAYOUT_FROZEN, big.data(), 0xFFFFFFFCu); });
        EXPECT_TRUE(got.empty());
        EXPECT_TRUE(LogHas("event:8 data too long:4294967292!"));
    }, false);
}

TEST(NotifyDataInfo, FillsHeaderAndCopiesOrClears)
{
    // Eight bytes of header and four of payload, prefilled with 'z' so that a byte the call leaves
    // unwritten shows up in the comparison.
    std::vector<char> buffer(8 + 4, 'z');
    auto* info = reinterpret_cast<NotifyDataInfo*>(buffer.data());
    EXPECT_EQ(0, SetNotifyDataInfo(info, NUVI_MEDIA_EVT_MIC_VOLUME, "abc", 4));
    EXPECT_EQ(Header(NUVI_MEDIA_EVT_MIC_VOLUME, 4) + std::string("abc\0", 4),
              std::string(buffer.data(), buffer.size()));
    // The buffer still holds "abc" from the call before, so null data has to clear the payload
    // actively. Leaving it alone would fail the next comparison.
    EXPECT_EQ(0, SetNotifyDataInfo(info, NUVI_MEDIA_EVT_MIC_VOLUME, nullptr, 4));
    EXPECT_EQ(Header(NUVI_MEDIA_EVT_MIC_VOLUME, 4) + std::string(4, '\0'), std::string(buffer.data(), buffer.size()));
    // A null target is reported by the return value, without a write.
    EXPECT_EQ(-1, SetNotifyDataInfo(nullptr, NUVI_MEDIA_EVT_MIC_VOLUME, "abc", 4));
}

// Stream reports through real streams of the object model.
class TestStream : public MediaStream {
public:
    // The type comes from the group and the id from the caller, normally through
    // group.GenerateId().
    TestStream(MediaStreamGroup& group, unsigned id) : MediaStream(group, id) {}
    // Start and Stop do nothing except report a state, so a test can provoke exactly one state
    // report without any media behind the stream.
    void Start() override { RunStatusNotify(RUNNING); }
    void Stop() override { RunStatusNotify(STOP); }
    // Has no effect on the lifetime: the tests keep the streams on the stack or delete them
    // themselves.
    void Release() override {}
};

// The type decides how a report is treated. Preview reports are accepted for kLocalDisplay and
// kLocalLoop, capture areas for kMouseDecode, and kOtherStream stands for a type that both refuse.
// The expected JSON shows types in decimal: 0x41A0000 is 68812800 and 0x41E0000 is 69074944.
const int kLocalDisplay = 0x41A0000;
const int kLocalLoop = 0x41E0000;
const int kMouseDecode = 0x40D0000;
const int kOtherStream = 0x40A0000;

// Builds one flow per rate. Ssrc and address are derived from the index alone, so FlowText can
// produce the matching text from the same rates without seeing the flows. Change both functions
// together.
std::vector<RtpParameters::Flow> Flows(const std::vector<uint32_t>& rates)
{
    std::vector<RtpParameters::Flow> flows;
    for (size_t i = 0; i < rates.size(); ++i) {
        RtpParameters::Flow flow;
        // The first flow gets 4096 and the second 4097, which is how they appear in the decimal
        // JSON.
        flow.ssrc = static_cast<uint32_t>(0x1000 + i);
        flow.rate = rates[i];
        flow.remoteIp = "10.0.0." + std::to_string(i + 1);
        flows.push_back(flow);
    }
    return flows;
}

// The styled text of a flow array: members sorted by name, ipName first
// when it is "RemoteIp" (upper case sorts first), else between the others.
std::string FlowText(const std::string& ipName, const std::vector<uint32_t>& rates)
{
    // The text starts with a line break because the styled writer puts a nested array on the line
    // below its key.
    std::string text = "\n\t[\n";
    for (size_t i = 0; i < rates.size(); ++i) {
        std::string ip = "\t\t\t\"" + ipName + "\" : \"10.0.0." + std::to_string(i + 1) + "\",\n";
        std::string rate = "\t\t\t\"rate\" : " + std::to_string(rates[i]) + ",\n";
        std::string ssrc = "\t\t\t\"ssrc\" : " + std::to_string(0x1000 + i) + "\n";
        // With "remoteIp" the order is rate, remoteIp, ssrc, since "ra" sorts before "re". In both
        // orders ssrc comes last, so it alone has no trailing comma. The comma after the closing
        // brace is left out for the last flow.
        text += "\t\t{\n" + (ipName == "RemoteIp" ? ip + rate : rate + ip) + ssrc + "\t\t}" +
                (i + 1 < rates.size() ? ",\n" : "\n");
    }
    return text + "\t]";
}

TEST_F(NotifyTest, EachStreamReportBecomesItsEvent)
{
    InChild([] {
        StartWatcher();
        // One observer serves all cases, so each pass of the loop has to end its observation
        // before the next stream is set up.
        StreamNotifyImpl& observer = *MediaSrvStreamObserver();
        // One report and its outcome. The JSON is a function of the stream id because the id
        // exists only once the loop has created the stream. The event field is compared only when
        // json is set.
        struct Case {
            const char* name;
            int streamType;
            std::function<void(StreamNotifyImpl&, TestStream&)> report;
            NuvzOrizaEvent event;
            std::function<std::string(unsigned id)> json; // empty: no event
            const char* log;                              // a line the report logs, or null
        };
        // The lambdas in the table capture this helper by reference, so it has to be declared
        // before the table and live as long as it does.
        auto id = [](unsigned v) { return std::to_string(v); };
        const std::vector<Case> cases = {
            {"state change", kOtherStream, [](StreamNotifyImpl&, TestStream& s) { s.Start(); },
             NUVI_MEDIA_EVT_STREAM_RUN_STATUS,
             [&](unsigned v) { return "{\n\t\"status\" : 5,\n\t\"streamId\" : " + id(v) + "\n}\n"; }, nullptr},
            {"source switch", kLocalLoop,
             [](StreamNotifyImpl&, TestStream& s) { s.SourceUpdateNotify(0x1050001, 0x1060002); },
             NUVI_MEDIA_EVT_SOURCE_CHANGE,
             [&](unsigned v) {
                 // The device ids passed in hexadecimal come back in decimal: 0x1050001 is
                 // 17104897 and 0x1060002 is 17170434.
                 return "{\n\t\"sourceDeviceId\" : 17104897,\n\t\"streamId\" : " + id(v) +
                        ",\n\t\"streamType\" : 69074944,\n\t\"targetDeviceId\" : 17170434\n}\n";
             }, nullptr},
            {"decoder key frame", kOtherStream, [](StreamNotifyImpl& o, TestStream& s) { o.DecoderIframeRequest(s); },
             NUVI_MEDIA_EVT_STREAM_FIR, [&](unsigned v) { return "{\n\t\"streamId\" : " + id(v) + "\n}\n"; }, nullptr},
            {"refresh frame", kOtherStream, [](StreamNotifyImpl& o, TestStream& s) { o.FrashFrameRequest(s); },
             NUVI_MEDIA_EVT_STREAM_FIR, [&](unsigned v) { return "{\n\t\"streamId\" : " + id(v) + "\n}\n"; },
             "FrashFrameRequest streamid "},
            {"flow indication: first rate", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) { auto f = Flows({100, 200}); o.FlowIndication(s, f); },
             NUVI_MEDIA_EVT_STREAM_FLOW_IND,
             [&](unsigned v) {
                 // An indication carries the rate of the first flow, 100, and not the sum 300. Its
                 // address member is spelled "RemoteIp", which also moves it to the front of each
                 // flow.
                 return "{\n\t\"bandwidth\" : 100,\n\t\"flowArray\" : " + FlowText("RemoteIp", {100, 200}) +
                        ",\n\t\"streamId\" : " + id(v) + "\n}\n";
             }, nullptr},
            {"flow request: sum of rates", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) { auto f = Flows({100, 200}); o.FlowRequest(s, f); },
             NUVI_MEDIA_EVT_STREAM_FLOW_REQ,
             [&](unsigned v) {
                 // A request adds the rates, 100 + 200 = 300, and spells the member "remoteIp".
                 // The two reports look alike but are not interchangeable for a subscriber.
                 return "{\n\t\"bandwidth\" : 300,\n\t\"flowArray\" : " + FlowText("remoteIp", {100, 200}) +
                        ",\n\t\"streamId\" : " + id(v) + "\n}\n";
             }, nullptr},
            {"flow request: sum wraps", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) { auto f = Flows({0xFFFFFFFFu, 2}); o.FlowRequest(s, f); },
             NUVI_MEDIA_EVT_STREAM_FLOW_REQ,
             [&](unsigned v) {
                 // The sum is kept in 32 bits: 4294967295 + 2 = 4294967297, which leaves 1. The
                 // single rates in the array are still written in full.
                 return "{\n\t\"bandwidth\" : 1,\n\t\"flowArray\" : " + FlowText("remoteIp", {0xFFFFFFFFu, 2}) +
                        ",\n\t\"streamId\" : " + id(v) + "\n}\n";
             }, nullptr},
            {"rate limit", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) { o.RateAdjustRequest(s, 4000000000u); },
             NUVI_MEDIA_EVT_STREAM_RATE_LIMIT,
             [&](unsigned v) {
                 // The value is above 2^31 - 1, so it shows that the number is written unsigned.
                 // As a signed 32-bit value it would read -294967296.
                 return "{\n\t\"recvTotalBandwidth\" : 4000000000,\n\t\"streamId\" : " + id(v) + "\n}\n";
             },
             nullptr},
            {"preview of the local display", kLocalDisplay,
             [](StreamNotifyImpl& o, TestStream& s) { o.PreviewStatus(s, true); },
             NUVI_MEDIA_EVT_PREVIEW,
             [](unsigned) {
                 // Preview events name the stream type and the screen but no stream id, so the id
                 // parameter is left unnamed.
                 return std::string("{\n\t\"isGuiScreen\" : 1,\n\t\"previewStatus\" : true,\n"
                                    "\t\"previewType\" : 68812800,\n"
                                    "\t\"screenId\" : 0\n}\n");
             }, "PreviewStatus streamType:0x41a0000, runStatus:1."},
            {"preview of the local loop", kLocalLoop,
             [](StreamNotifyImpl& o, TestStream& s) { o.PreviewStatus(s, false); },
             NUVI_MEDIA_EVT_PREVIEW,
             [](unsigned) {
                 return std::string("{\n\t\"isGuiScreen\" : 1,\n\t\"previewStatus\" : false,\n"
                                    "\t\"previewType\" : 69074944,\n"
                                    "\t\"screenId\" : 0\n}\n");
             }, "PreviewStatus streamType:0x41e0000, runStatus:0."},
            {"capture area of the mouse", kMouseDecode,
             [](StreamNotifyImpl& o, TestStream& s) {
                 // Position and size are all set, yet the expected event holds only width and
                 // height. The negative height has to arrive with its sign.
                 MediaRect rect;
                 rect.x = 3;
                 rect.y = 4;
                 rect.width = 640;
                 rect.height = -480;
                 o.CaptureArea(s, rect);
             },
             NUVI_MEDIA_EVT_MOUSE_DISPLAY,
             [](unsigned) { return std::string("{\n\t\"height\" : -480,\n\t\"width\" : 640\n}\n"); },
             "streamType:0x40d0000, width:640, height:-480."},
            // No event.
            {"empty flow indication", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) { std::vector<RtpParameters::Flow> f; o.FlowIndication(s, f); },
             NUVI_MEDIA_EVT_STREAM_FLOW_IND, nullptr, "FlowIndication: flows is empty"},
            {"empty flow request", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) { std::vector<RtpParameters::Flow> f; o.FlowRequest(s, f); },
             NUVI_MEDIA_EVT_STREAM_FLOW_REQ, nullptr, "FlowRequest: flows is empty"},
            {"preview of another stream", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) { o.PreviewStatus(s, true); },
             NUVI_MEDIA_EVT_PREVIEW, nullptr, "Input streamType:0x40a0000 is error!"},
            {"capture area of another stream", kLocalDisplay,
             [](StreamNotifyImpl& o, TestStream& s) { o.CaptureArea(s, MediaRect()); }, NUVI_MEDIA_EVT_MOUSE_DISPLAY,
             nullptr, "Input streamType:0x41a0000 is error!"},
            {"resolution", kOtherStream, [](StreamNotifyImpl&, TestStream& s) { s.ResolutionNotify(1); },
             NUVI_MEDIA_EVT_PORT_RESOLUTION, nullptr, nullptr},
            {"quiet reports", kOtherStream,
             [](StreamNotifyImpl& o, TestStream& s) {
                 // Four reports in a row that together must yield no event. IframeRequest is among
                 // them, whereas DecoderIframeRequest above does send a key frame event.
                 o.SetApplication(s, "app");
                 o.IframeRequest(s);
                 o.ScencesSwitch(&s);
                 o.ReduceSendBitRate(s, 100);
             },
             NUVI_MEDIA_EVT_STREAM_FIR, nullptr, nullptr},
        };
        for (const auto& c : cases) {
            // Several cases expect similar log lines, so a line left from an earlier case could
            // satisfy the check of a later one.
            srvtest::LogClear();
            MediaStreamGroup group(c.streamType, 4);
            // Declared after the group it refers to, so it is destroyed first.
            TestStream stream(group, group.GenerateId());
            // Reports that the stream raises itself, such as Start or SourceUpdateNotify, reach
            // the observer only while it listens. Reports called on the observer directly do not
            // depend on this.
            observer.Listen(stream);
            std::vector<std::string> got = Collect([&] { c.report(observer, stream); });
            // A std::function made from nullptr tests false, which marks the cases that must stay
            // silent.
            if (c.json) {
                ASSERT_EQ(1u, got.size()) << c.name;
                EXPECT_EQ(JsonEvent(c.event, c.json(stream.StreamId())), got[0]) << c.name;
            } else {
                EXPECT_TRUE(got.empty()) << c.name;
            }
            if (c.log != nullptr) {
                EXPECT_TRUE(LogHas(c.log)) << c.name << "\n" << srvtest::LogDump();
            }
            // A stream destroyed while observed reports its end, as the next test shows. Quitting
            // first keeps that extra event out of this loop.
            observer.Quit(stream);
        }
    }, false);
}

TEST_F(NotifyTest, DestroyStateIsSentThenTheObserverLeaves)
{
    InChild([] {
        StartWatcher();
        StreamNotifyImpl& observer = *MediaSrvStreamObserver();
        MediaStreamGroup group(kOtherStream, 4);
        TestStream stream(group, group.GenerateId());
        observer.Listen(stream);
        const std::string destroyed =
            "{\n\t\"status\" : 6,\n\t\"streamId\" : " + std::to_string(stream.StreamId()) + "\n}\n";
        // The report is raised while the observer still listens. The event has to go out before
        // the observer drops the stream, otherwise subscribers would never see status 6.
        std::vector<std::string> got = Collect([&] { stream.RunStatusNotify(ZOrizaStream::DESTORY); });
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(JsonEvent(NUVI_MEDIA_EVT_STREAM_RUN_STATUS, destroyed), got[0]);
        // Start would produce a state event if the observer were still attached. Exactly one
        // event, and of the key frame kind, shows that only the direct call got through.
        got = Collect([&] {
            stream.Start();
            observer.DecoderIframeRequest(stream); // called directly: still sent
        });
        ASSERT_EQ(1u, got.size());
        // Compares just the first byte of the buffer, which is enough for an event id that fits
        // one byte and is stored low byte first.
        EXPECT_EQ(NUVI_MEDIA_EVT_STREAM_FIR, static_cast<NuvzOrizaEvent>(got[0][0]));

        // A stream deleted while observed reports its end and is left.
        auto* other = new TestStream(group, group.GenerateId());
        // Allocated on the heap so that its destruction can happen inside Collect.
        observer.Listen(*other);
        // Read before the delete, because the expected text needs the id after the object is gone.
        unsigned otherId = other->StreamId();
        got = Collect([&] { delete other; });
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(JsonEvent(NUVI_MEDIA_EVT_STREAM_RUN_STATUS,
                            "{\n\t\"status\" : 6,\n\t\"streamId\" : " + std::to_string(otherId) + "\n}\n"),
                  got[0]);
    }, false);
}

} // namespace
