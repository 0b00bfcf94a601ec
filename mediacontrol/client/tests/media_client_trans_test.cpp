// Requests to the RTP channel of a stream, against the recording server task
// over the real message system: the JSON the server receives through
// STREAM_SET_PARAM and STREAM_CONTROL, the packed payloads of the requests
// with their own ids, and the reading of the parameter reply.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "media_client.h"
#include "media_client_fixture.h"
#include "media_client_trans.h"
#include "media_json.h"
#include "media_server_task.h"

namespace {

using mctest::Answer;
using mctest::Bytes;
using mctest::ControlPayload;
using mctest::Parsed;
using mctest::RecordReplyCase;
using mctest::Request;
using mctest::ServerTask;
using mctest::SetParamPayload;
using mctest::Words;

// Requests for one stream go to this id. A test that must tell a later request from earlier ones
// uses kStream + 1.
const u32 kStream = 0x14010003;
// All 32 bits set, which is -1 when read as signed. The setters and the parameter read are
// expected to refuse it with NUVI_MEDIA_ERR_PARAM and send nothing.
const u32 kInvalidStream = 0xFFFFFFFF;

// The test bodies run inside InChild, and most create their own ServerTask there. Request indexes
// and counts therefore start from zero in each body.
class MediaClientTrans : public mctest::ChildTest {};

// The i-th request must be a STREAM_SET_PARAM to the RTP channel of stream.
SetParamPayload RtpSetParamAt(ServerTask &server, size_t i, u32 stream = kStream)
{
    // SetParamAt takes the position among the recorded requests, so callers keep a running count
    // of what they have sent so far.
    return mctest::SetParamAt(server, i, stream, NUVZ_MEDIA_TYPE_RTP_CHANNEL);
}

// ---- transmission parameters ----

TEST_F(MediaClientTrans, ParametersTravelAsJsonToTheRtpChannel)
{
    struct Case {
        const char *what;
        std::function<void(NuvzOrizaTransmissionParam &)> fill;
        // local and remote are the address texts the JSON must carry. They are kept apart from
        // fill because a field without a NUL can't be read back as a C string.
        std::string local;
        std::string remote;
    };
    // One character for each byte of an address field, so copying it leaves no room for a
    // terminator inside the field.
    const std::string full(NUVZ_TRANS_ADDRESS_LEN, '7');
    const Case cases[] = {
        { "ipv4",
          [](NuvzOrizaTransmissionParam &p) {
              strcpy(p.localAddress, "192.168.1.10");
              strcpy(p.remoteAddress, "10.0.0.2");
          },
          "192.168.1.10", "10.0.0.2" },
        // Addresses that fill their fields without a NUL end at the field.
        { "addresses without their end",
          [&](NuvzOrizaTransmissionParam &p) {
              // memcpy is needed here, since strcpy would write its terminating NUL one byte past
              // the field.
              memcpy(p.localAddress, full.data(), sizeof(p.localAddress));
              memcpy(p.remoteAddress, full.data(), sizeof(p.remoteAddress));
          },
          full, full },
    };
    InChild([&] {
        ServerTask server;
        // One server records the requests of all cases, so the n-th case is found at index n,
        // counted from 0.
        size_t sent = 0;
        for (const Case &c : cases) {
            NuvzOrizaTransmissionParam param;
            // Zeroing first leaves the address fields terminated for the case that writes only a
            // short text into them.
            memset(&param, 0, sizeof(param));
            param.userContextId = 7;
            // The value lies above 2147483647. Passed through a signed 32-bit number it would come
            // back as -294967296, and the AsUInt check below would fail.
            param.maxChannelBandwidth = 4000000000u;
            // The numbers sit in the upper half of their ranges: 200 would turn into -56 in a
            // signed byte, and port 65000 into -536 in a signed 16-bit field.
            param.payload = 200;
            param.recvMode = 2;
            param.localRtpPort = 65000;
            param.localRtcpPort = 65001;
            param.isAutoRemoteAddress = 1;
            param.remoteRtpPort = 5004;
            param.remoteRtcpPort = 5005;
            c.fill(param);
            ASSERT_EQ(0u, NuvzOrizaSetTransmissionParam(kStream, &param)) << c.what;
            SetParamPayload p = RtpSetParamAt(server, sent++);
            MediaJson json = Parsed(p.text);
            // The whole list of names is compared, so a member too many fails just as a missing
            // one does. The names are written in sorted order to match what GetMemberNames gives.
            EXPECT_EQ((std::vector<std::string>{ "isAutoRemoteAddress", "localRtcp", "localRtp", "maxChannelBandwidth",
                                                 "payload", "recvMode", "remoteRtcp", "remoteRtp", "userContextId" }),
                      json.GetMemberNames())
                << c.what;
            EXPECT_EQ(7u, json["userContextId"].AsUInt()) << c.what;
            EXPECT_EQ(4000000000u, json["maxChannelBandwidth"].AsUInt()) << c.what;
            EXPECT_EQ(200, json["payload"].AsInt()) << c.what;
            EXPECT_EQ(2, json["recvMode"].AsInt()) << c.what;
            EXPECT_TRUE(json["isAutoRemoteAddress"].AsBool()) << c.what;
            // The record holds one address for each side but two ports. The JSON repeats the
            // address in the RTP and the RTCP object, which is why both are checked against the
            // same text.
            EXPECT_EQ(c.local, json["localRtp"]["addressStr"].AsString()) << c.what;
            EXPECT_EQ(c.local, json["localRtcp"]["addressStr"].AsString()) << c.what;
            EXPECT_EQ(c.remote, json["remoteRtp"]["addressStr"].AsString()) << c.what;
            EXPECT_EQ(c.remote, json["remoteRtcp"]["addressStr"].AsString()) << c.what;
            EXPECT_EQ(65000, json["localRtp"]["port"].AsInt()) << c.what;
            EXPECT_EQ(65001, json["localRtcp"]["port"].AsInt()) << c.what;
            EXPECT_EQ(5004, json["remoteRtp"]["port"].AsInt()) << c.what;
            EXPECT_EQ(5005, json["remoteRtcp"]["port"].AsInt()) << c.what;
        }
    });
}

TEST_F(MediaClientTrans, SettersRefuseMissingRecordsAndStreamIdMinusOne)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaTransmissionParam param;
        memset(&param, 0, sizeof(param));
        NuvzOrizaTransmissionFeatures features;
        memset(&features, 0, sizeof(features));
        // Each row has one fault only: a null record with a good stream id, or a good record with
        // the bad id. The error can thus be traced to that one argument.
        const struct {
            const char *what;
            std::function<u32()> call;
        } cases[] = {
            { "param missing", [] { return NuvzOrizaSetTransmissionParam(kStream, nullptr); } },
            { "param stream -1", [&] { return NuvzOrizaSetTransmissionParam(kInvalidStream, &param); } },
            { "features missing", [] { return NuvzOrizaSetTransmissionFeatures(kStream, nullptr); } },
            { "features stream -1", [&] { return NuvzOrizaSetTransmissionFeatures(kInvalidStream, &features); } },
        };
        for (const auto &c : cases) {
            EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, c.call()) << c.what;
        }
        // Only the request after them reaches the server.
        features.kind = NUVZ_TRANS_FEATURE_I_FRAME;
        // The different stream id marks this request. Had one of the refused calls been sent, it
        // would sit at index 0, and the checks on stream and count below would fail.
        ASSERT_EQ(0u, NuvzOrizaSetTransmissionFeatures(kStream + 1, &features));
        SetParamPayload p = RtpSetParamAt(server, 0, kStream + 1);
        EXPECT_EQ(1u, server.Requests().size());
        EXPECT_TRUE(Parsed(p.text).IsMember("iFrameType"));
    });
}

// ---- transmission features ----

TEST_F(MediaClientTrans, EachFeatureKindSendsItsMembers)
{
    using Features = NuvzOrizaTransmissionFeatures;
    // Fills the keep-alive address field to its last byte, as the case at the end of the table
    // needs.
    const std::string longAddr(NUVZ_TRANS_ADDRESS_LEN, 'a');
    // The kind selects which part of the union u is sent. fill sets the kind and that part,
    // members is the exact sorted list of top-level JSON names, and check reads the values back.
    const struct {
        const char *what;
        std::function<void(Features &)> fill;
        std::vector<std::string> members;
        std::function<void(const MediaJson &)> check;
    } cases[] = {
        { "extended header", [](Features &f) { f.kind = 0; f.u.extendRtpHeaderId = 3000000000u; },
          { "extendRtpHeaderId" },
          [](const MediaJson &j) { EXPECT_EQ(3000000000u, j["extendRtpHeaderId"].AsUInt()); } },
        { "anti-loss",
          [](Features &f) {
              f.kind = 1;
              // A negative type shows that the sign survives; the i-frame case does the same with
              // -1.
              f.u.antiLoss.antiLossType = -2;
              f.u.antiLoss.antiLossDuration = 300;
          },
          { "antiLossDuration", "antiLossType" },
          [](const MediaJson &j) {
              EXPECT_EQ(-2, j["antiLossType"].AsInt());
              EXPECT_EQ(300, j["antiLossDuration"].AsInt());
          } },
        { "multiplex",
          [](Features &f) {
              f.kind = 2;
              f.u.multiplex.rtpMultiplexLen = 1;
              // Bits are set in both halves of the 64-bit id. Cut down to 32 bits it would arrive
              // as 1.
              f.u.multiplex.rtpMultiplexId = 0x100000001ull;
              f.u.multiplex.rtcpTxMultiplexLen = 2;
              // This id is above the signed 64-bit range and has more significant bits than a
              // double holds: as a double it would round up to 2 to the power of 64. It comes back
              // equal only if it stays an unsigned 64-bit integer all the way.
              f.u.multiplex.rtcpTxMultiplexId = 0xFFFFFFFFFFFFFFFEull;
              f.u.multiplex.rtcpRxMultiplexLen = 3;
              f.u.multiplex.rtcpRxMultiplexId = 5;
          },
          { "rtcpRxMultiplexId", "rtcpRxMultiplexLen", "rtcpTxMultiplexId", "rtcpTxMultiplexLen", "rtpMultiplexId",
            "rtpMultiplexLen" },
          [](const MediaJson &j) {
              EXPECT_EQ(1u, j["rtpMultiplexLen"].AsUInt());
              EXPECT_EQ(0x100000001ull, j["rtpMultiplexId"].AsUInt64());
              EXPECT_EQ(2u, j["rtcpTxMultiplexLen"].AsUInt());
              EXPECT_EQ(0xFFFFFFFFFFFFFFFEull, j["rtcpTxMultiplexId"].AsUInt64());
              EXPECT_EQ(3u, j["rtcpRxMultiplexLen"].AsUInt());
              EXPECT_EQ(5u, j["rtcpRxMultiplexId"].AsUInt64());
          } },
        { "i-frame", [](Features &f) { f.kind = 3; f.u.iFrameType = -1; }, { "iFrameType" },
          [](const MediaJson &j) { EXPECT_EQ(-1, j["iFrameType"].AsInt()); } },
        { "dtmf", [](Features &f) { f.kind = 4; f.u.dtmfPayload = 250; }, { "DtmfPayload" },
          [](const MediaJson &j) { EXPECT_EQ(250, j["DtmfPayload"].AsInt()); } },
        { "keep-alive",
          [](Features &f) {
              f.kind = 5;
              f.u.h460KeepAlive.payloadType = 99;
              f.u.h460KeepAlive.interval = 15;
              f.u.h460KeepAlive.multiplexingId = 4000000000u;
              strcpy(f.u.h460KeepAlive.addr, "fe80::1");
              f.u.h460KeepAlive.port = 60000;
          },
          { "H460keepAlive" },
          [](const MediaJson &j) {
              // The keep-alive values sit one level down, under a single top-level member, so
              // their names need a check of their own. payloadType travels under the short name
              // pt.
              const MediaJson &k = j["H460keepAlive"];
              EXPECT_EQ((std::vector<std::string>{ "addr", "interval", "multiplexingId", "port", "pt" }),
                        k.GetMemberNames());
              EXPECT_EQ(15u, k["interval"].AsUInt());
              EXPECT_EQ(99, k["pt"].AsInt());
              EXPECT_EQ(4000000000u, k["multiplexingId"].AsUInt());
              EXPECT_EQ("fe80::1", k["addr"].AsString());
              EXPECT_EQ(60000, k["port"].AsInt());
          } },
        // An address filling its field ends there, not in the port after it.
        { "keep-alive address without its end",
          [&](Features &f) {
              f.kind = 5;
              memcpy(f.u.h460KeepAlive.addr, longAddr.data(), sizeof(f.u.h460KeepAlive.addr));
              // Both bytes of the port are 0x41, the letter A, in either byte order. A read
              // running past the address would add "AA" to the text instead of stopping at a zero
              // byte.
              f.u.h460KeepAlive.port = 0x4141;
          },
          { "H460keepAlive" },
          [&](const MediaJson &j) { EXPECT_EQ(longAddr, j["H460keepAlive"]["addr"].AsString()); } },
    };
    InChild([&] {
        ServerTask server;
        size_t sent = 0;
        for (const auto &c : cases) {
            Features features;
            // Clearing the whole union keeps values of the previous case out and ends the short
            // keep-alive address with a NUL.
            memset(&features, 0, sizeof(features));
            c.fill(features);
            ASSERT_EQ(0u, NuvzOrizaSetTransmissionFeatures(kStream, &features)) << c.what;
            SetParamPayload p = RtpSetParamAt(server, sent++);
            MediaJson json = Parsed(p.text);
            EXPECT_EQ(c.members, json.GetMemberNames()) << c.what;
            c.check(json);
        }
    });
}

// A kind outside 0 to 5 is not an error for the caller: the call returns 0 and a request still
// goes out, with no JSON in it.
TEST_F(MediaClientTrans, UnknownFeatureKindSendsAnEmptyText)
{
    InChild([&] {
        ServerTask server;
        for (u32 kind : { 6u, 0xFFFFFFFFu }) {
            NuvzOrizaTransmissionFeatures features;
            // With every byte at 0xFF, a value taken from the union by mistake would show up as
            // text.
            memset(&features, 0xFF, sizeof(features));
            features.kind = kind;
            EXPECT_EQ(0u, NuvzOrizaSetTransmissionFeatures(kStream, &features)) << kind;
        }
        for (size_t i = 0; i < 2; ++i) {
            SetParamPayload p = RtpSetParamAt(server, i);
            // The length is 1 although the text has no characters, so it counts one byte beyond
            // the text.
            EXPECT_EQ(1u, p.length);
            EXPECT_EQ("", p.text);
        }
    });
}

// ---- parameter read ----

TEST_F(MediaClientTrans, ParameterReadCopiesTheServersRecordOnlyFromACompleteSuccess)
{
    NuvzOrizaTransmissionParam mine;
    // A fill pattern that differs from the server's record makes a copy, even a partial one,
    // visible in the byte comparison.
    memset(&mine, 0x5A, sizeof(mine));
    NuvzOrizaTransmissionParam theirs;
    memset(&theirs, 0, sizeof(theirs));
    theirs.localRtpPort = 50010;
    theirs.localRtcpPort = 50011;
    strcpy(theirs.localAddress, "127.0.0.1");
    theirs.reserved3[sizeof(theirs.reserved3) - 1] = 0xEE;  // the last byte travels too
    const std::string record = Bytes(&theirs, sizeof(theirs));
    // Used for two checks: what the caller's record must look like when nothing is copied, and
    // what the request carries after the stream id.
    const std::string untouched = Bytes(&mine, sizeof(mine));
    // A reply is a 4-byte result word followed by the record. A non-zero result is returned as it
    // is, even with a full record behind it. A zero result needs the whole record, while extra
    // bytes are ignored. Three bytes can't hold the result word and give NUVI_MEDIA_ERR_RESPONSE,
    // but a reply with no data at all gives NUVI_MEDIA_FAIL.
    const RecordReplyCase cases[] = {
        { "success", Words({ 0 }) + record, 0, true },
        { "success with bytes after the record", Words({ 0 }) + record + "tail", 0, true },
        { "server failure", Words({ 16010010 }), 16010010, false },
        { "server failure with a record", Words({ 16010043 }) + record, 16010043, false },
        { "record one byte short", Words({ 0 }) + record.substr(0, record.size() - 1), NUVI_MEDIA_ERR_RESPONSE,
          false },
        { "result cut short", std::string(3, '\0'), NUVI_MEDIA_ERR_RESPONSE, false },
        { "no data", "", NUVI_MEDIA_FAIL, false },
    };
    InChild([&] {
        ServerTask server;
        size_t sent = 0;
        for (const auto &c : cases) {
            server.SetAnswer(MEDIA_MSG_GET_TRANS_PARAM, Answer{ c.reply, 0 });
            // Each case starts from a fresh copy, so a record copied by an earlier success can't
            // pass for an untouched one.
            NuvzOrizaTransmissionParam param = mine;
            EXPECT_EQ(c.result, NuvzOrizaGetTransmissionParam(kStream, &param)) << c.what;
            EXPECT_EQ(c.copied ? record : untouched, Bytes(&param, sizeof(param))) << c.what;
            // No wait is needed: the server records a request before it replies, and this call
            // waits for the reply.
            ASSERT_EQ(++sent, server.Requests().size()) << c.what;
            const Request r = server.Requests().back();
            EXPECT_EQ(static_cast<u32>(MEDIA_MSG_GET_TRANS_PARAM), r.msgId);
            EXPECT_EQ(OS_MSG_KIND_SYN_REQ, r.kind);
            // The caller's record travels to the server unchanged, pattern bytes included, behind
            // the stream id.
            EXPECT_EQ(Words({ kStream }) + untouched, r.payload) << c.what;
        }
        // Refused before sending.
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetTransmissionParam(kStream, nullptr));
        // The two refusals differ: a null record gives NUVI_MEDIA_FAIL, the bad stream id
        // NUVI_MEDIA_ERR_PARAM. The unchanged count then proves that neither was sent.
        NuvzOrizaTransmissionParam param = mine;
        EXPECT_EQ(NUVI_MEDIA_ERR_PARAM, NuvzOrizaGetTransmissionParam(kInvalidStream, &param));
        EXPECT_EQ(sent, server.Requests().size());
    });
}

// The false given to InChild goes with a body that creates no ServerTask. All arguments are ones
// that the other tests show to be accepted, so the failures come from the sending and not from the
// parameter checks.
TEST_F(MediaClientTrans, RequestsFailWithoutTheMessageSystem)
{
    InChild(
        [&] {
            NuvzOrizaTransmissionParam param;
            memset(&param, 0, sizeof(param));
            NuvzOrizaTransmissionLineParam line = { 1, 2, 3, { 0, 0 } };
            EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaGetTransmissionParam(kStream, &param));
            EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaSetTransmissionLineParam(1, &line));
            EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaSetLineLogThreshold(1, 2, 3));
            EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaMsgDispatch("x", 1));
            // The set-parameter request's failure comes back as it came.
            EXPECT_NE(0u, NuvzOrizaSetTransmissionParam(kStream, &param));
        },
        false);
}

// ---- line and log threshold ----

TEST_F(MediaClientTrans, LineAndThresholdRequestsCarryTheirPackedPayloads)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaTransmissionLineParam line;
        memset(&line, 0xCC, sizeof(line));  // the reserved bytes are not sent
        // Every byte differs from its neighbours, so a swapped field or byte order shows in the
        // payload.
        line.lineValue = 0xAABBCCDD;
        line.lineFlag0 = 0x01;
        line.lineFlag1 = 0xFE;
        // The missing record is refused before sending, which the count of exactly two requests
        // below confirms.
        EXPECT_EQ(NUVI_MEDIA_FAIL, NuvzOrizaSetTransmissionLineParam(5, nullptr));
        ASSERT_EQ(0u, NuvzOrizaSetTransmissionLineParam(0x11223344, &line));
        ASSERT_EQ(0u, NuvzOrizaSetLineLogThreshold(0x55667788, 0x0102030405060708ull, 9));
        // These requests are asynchronous, so the calls may return before the server task has
        // recorded them. Reading the list without this wait would be a race.
        ASSERT_TRUE(server.WaitRequests(2));
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(2u, requests.size());
        EXPECT_EQ(static_cast<u32>(MEDIA_MSG_SET_LINE_PARAM), requests[0].msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, requests[0].kind);
        // The explicit length 4 is needed because the literal contains NULs. After the two flag
        // bytes come two zero bytes, not the 0xCC of the reserved fields, for 12 bytes in all.
        EXPECT_EQ(Words({ 0x11223344, 0xAABBCCDD }) + std::string("\x01\xFE\0\0", 4), requests[0].payload);
        EXPECT_EQ(static_cast<u32>(MEDIA_MSG_SET_LOG_PRINT_TH), requests[1].msgId);
        EXPECT_EQ(OS_MSG_KIND_ASYN, requests[1].kind);
        // The 64-bit value appears as its low word and then its high word, directly after the
        // first id. The payload is thus 16 bytes; a naturally aligned struct would have padding
        // around that value and take 24.
        EXPECT_EQ(Words({ 0x55667788, 0x05060708, 0x01020304, 9 }), requests[1].payload);
    });
}

// ---- flow control ----

ControlPayload ControlAt(ServerTask &server, size_t i)
{
    ControlPayload p;
    std::vector<Request> requests = server.Requests();
    // The function returns a value, so gtest's ASSERT macros can't be used in it. It records the
    // failure and returns a default payload, and the caller's own checks go on from there.
    if (requests.size() <= i) {
        ADD_FAILURE() << "no request " << i;
        return p;
    }
    EXPECT_EQ(static_cast<u32>(MEDIA_MSG_STREAM_CONTROL), requests[i].msgId);
    EXPECT_TRUE(mctest::ParseControl(requests[i].payload, p));
    return p;
}

TEST_F(MediaClientTrans, FlowControlAsksOneStreamForABitRate)
{
    InChild([&] {
        ServerTask server;
        // The server replies only to message ids that have an answer set. A result word of 0 lets
        // this request complete as a success.
        server.SetAnswer(MEDIA_MSG_STREAM_CONTROL, Answer{ Words({ 0 }), 0 });
        NuvzOrizaRequestFlowControl(kStream, 4000000000u);
        // Counted without waiting, which relies on the call returning only after the server has
        // recorded and answered the request.
        ASSERT_EQ(1u, server.Requests().size());
        ControlPayload p = ControlAt(server, 0);
        EXPECT_EQ(kStream, p.streamId);
        MediaJson json = Parsed(p.text);
        EXPECT_EQ((std::vector<std::string>{ "cmd", "param" }), json.GetMemberNames());
        EXPECT_EQ("flowControlReq", json["cmd"].AsString());
        EXPECT_EQ(std::vector<std::string>{ "bitrate" }, json["param"].GetMemberNames());
        // As with the channel bandwidth, 4000000000 fits only an unsigned 32-bit number.
        EXPECT_EQ(4000000000u, json["param"]["bitrate"].AsUInt());
    });
}

TEST_F(MediaClientTrans, MultiFlowControlSendsOneCommandToTheFirstStream)
{
    InChild([&] {
        ServerTask server;
        server.SetAnswer(MEDIA_MSG_STREAM_CONTROL, Answer{ Words({ 0 }), 0 });
        // One entry more than the limit, so the row with 33 points at real entries and is refused
        // for its count alone.
        std::vector<NuvzOrizaFlowControlParam> list(NUVZ_FLOW_CONTROL_MAX_COUNT + 1);
        for (u32 i = 0; i < list.size(); ++i) {
            // The ids run downwards, from 0x14010020 at index 0 to 0x14010000 at index 32. The
            // first stream of the list is therefore the one with the highest id, and picking the
            // lowest by mistake would be noticed.
            list[i].streamId = 0x14010000 + 32 - i;
            list[i].bitrate = 1000 * (i + 1);
        }
        // Counts 1 and 32 are the two ends of the accepted range, 0 and 33 their neighbours
        // outside. A null list is refused whatever the count.
        const struct {
            const char *what;
            u32 count;
            const NuvzOrizaFlowControlParam *list;
            bool sent;
        } cases[] = {
            { "none", 0, list.data(), false },       { "one", 1, list.data(), true },
            { "largest", 32, list.data(), true },    { "one too many", 33, list.data(), false },
            { "list missing", 1, nullptr, false },   { "list missing, none", 0, nullptr, false },
        };
        size_t sent = 0;
        for (const auto &c : cases) {
            NuvzOrizaRequestMultiFlowControl(c.count, c.list);
            // The call's result is not looked at, so the number of recorded requests tells whether
            // it sent anything. Even for 32 streams it grows by one.
            ASSERT_EQ(sent + (c.sent ? 1 : 0), server.Requests().size()) << c.what;
            if (!c.sent) {
                continue;
            }
            ControlPayload p = ControlAt(server, sent++);
            // The message itself is addressed to the first stream, while the array in param names
            // all of them, the first included.
            EXPECT_EQ(list[0].streamId, p.streamId) << c.what;
            MediaJson json = Parsed(p.text);
            EXPECT_EQ("multiFlowControlReq", json["cmd"].AsString()) << c.what;
            const MediaJson &streams = json["param"];
            ASSERT_TRUE(streams.IsArray()) << c.what;
            ASSERT_EQ(c.count, streams.Size()) << c.what;
            for (u32 i = 0; i < c.count; ++i) {
                // Entries are compared by position, so the array must keep the order of the
                // caller's list.
                EXPECT_EQ(list[i].streamId, streams[static_cast<int32_t>(i)]["streamId"].AsUInt()) << i;
                EXPECT_EQ(list[i].bitrate, streams[static_cast<int32_t>(i)]["bitrate"].AsUInt()) << i;
            }
        }
    });
}

// ---- dispatch ----

TEST_F(MediaClientTrans, DispatchCopiesExactlyTheGivenBytes)
{
    // The length is given because of the NUL at index 2. The first case sends the five bytes "ab",
    // NUL, "cd"; a string copy would stop after two.
    const std::string data("ab\0cdefgh", 9);
    // The string's own terminator makes one more byte readable, so the case one byte over the
    // limit still points at valid memory.
    const std::string largest(NUVZ_MSG_DISPATCH_MAX_LEN, 'z');
    const struct {
        const char *what;
        const char *data;
        u32 length;
        u32 result;
        // An accepted payload is the length as a 4-byte word and then the bytes. With length 0
        // only the word is sent, but a null pointer is refused even then.
        std::string payload;  // what the server receives; none when refused
    } cases[] = {
        { "part of a buffer", data.data(), 5, 0, Words({ 5 }) + data.substr(0, 5) },
        { "empty", data.data(), 0, 0, Words({ 0 }) },
        { "largest", largest.data(), NUVZ_MSG_DISPATCH_MAX_LEN, 0, Words({ NUVZ_MSG_DISPATCH_MAX_LEN }) + largest },
        { "data missing", nullptr, 4, NUVI_MEDIA_FAIL, "" },
        { "data missing, empty", nullptr, 0, NUVI_MEDIA_FAIL, "" },
        { "one byte over the message", largest.data(), NUVZ_MSG_DISPATCH_MAX_LEN + 1, NUVI_MEDIA_ERR_PARAM, "" },
        // length + 4 would wrap to a few bytes.
        { "wrapping length", data.data(), 0xFFFFFFFD, NUVI_MEDIA_ERR_PARAM, "" },
        { "largest u32", data.data(), 0xFFFFFFFF, NUVI_MEDIA_ERR_PARAM, "" },
    };
    InChild([&] {
        ServerTask server;
        std::vector<std::string> expected;
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, NuvzOrizaMsgDispatch(c.data, c.length)) << c.what;
            if (c.result == 0) {
                // Refused calls leave no entry here, so expected lines up with the server's list
                // index by index.
                expected.push_back(c.payload);
            }
        }
        ASSERT_TRUE(server.WaitRequests(expected.size()));
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(expected.size(), requests.size());
        for (size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(static_cast<u32>(MEDIA_MSG_DISPATCH_MSG), requests[i].msgId) << i;
            EXPECT_EQ(OS_MSG_KIND_ASYN, requests[i].kind) << i;
            EXPECT_EQ(expected[i].size(), requests[i].payload.size()) << i;
            // Comparing inside EXPECT_TRUE keeps a mismatch in the largest payload from printing
            // both strings in full.
            EXPECT_TRUE(expected[i] == requests[i].payload) << i;
        }
    });
}

// ---- calls that send nothing ----

TEST_F(MediaClientTrans, KeyFrameAndUnsupportedCallsSendNothing)
{
    InChild([&] {
        ServerTask server;
        NuvzOrizaRequestKeyFrame();
        EXPECT_EQ(NUVI_MEDIA_ERR_NOT_SUPPORTED, NuvzOrizaRequestFreeLocalAddress());
        EXPECT_EQ(NUVI_MEDIA_ERR_NOT_SUPPORTED, NuvzOrizaGetRealTransmissionInfo());
        // This message serves as a marker. Once it has arrived, anything sent by the three calls
        // before it should have been recorded too, so a list holding only the marker shows that
        // they sent nothing.
        ASSERT_EQ(0u, NuvzOrizaMsgDispatch("!", 1));
        ASSERT_TRUE(server.WaitRequests(1));
        std::vector<Request> requests = server.Requests();
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(static_cast<u32>(MEDIA_MSG_DISPATCH_MSG), requests[0].msgId);
    });
}

}  // namespace
