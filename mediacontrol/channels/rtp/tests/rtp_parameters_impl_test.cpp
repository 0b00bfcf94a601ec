// The RTP channel's parameter JSON: what each key sets, the checks that
// refuse a text, that a refused text changes nothing, the copy rules and
// the statistics the record writes back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_log_lines.h"
#include "media_json.h"
#include "rtp_parameters_impl.h"

namespace {

using codec_test::LogLines;

// Every member a full text sets, with values unlike the defaults.
const char kFullText[] = R"({
  "userContextId": 3, "iFrameType": 1, "direction": 2, "type": 1,
  "maxLineBandwidth": 4000, "maxSessionBandwidth": 3000, "maxChannelBandwidth": 2000,
  "payload": 353, "DtmfPayload": 101, "ssrc": 305419896, "fixed": true,
  "jitter": 80, "sample": 48000, "udpPacketDelay": -5, "networkRTT": 99, "extendRtpHeaderId": 3,
  "arq": 1, "nack": 7, "antiLossType": 2, "videoProtocol": 3, "transportProtocol": 2,
  "remoteRtp": {"addressStr": "127.0.0.9", "port": 5000},
  "remoteRtcp": {"addressStr": "127.0.0.9", "port": 5001},
  "localRtp": {"addressStr": "127.0.0.1", "port": 6000},
  "localRtcp": {"addressStr": "127.0.0.1", "port": 6001},
  "localPortRange": {"min": 6000, "max": 6100},
  "multiplexLen": 5, "rtpMultiplexId": 8589934593, "rtcpMultiplexId": 12884901890,
  "svcMaxSsrc": 17, "svcMinSsrc": 16,
  "H460keepAlive": {"interval": 15, "pt": 120, "multiplexingId": 9, "addr": "127.0.0.7", "port": 1719},
  "snpSwitch": 1, "snpInterval": 30, "cryptoType": 2, "redirectMode": 0, "recvMode": 1,
  "deviceName": "lo",
  "castType": 1, "multiMember": [
    {"remoteRtp": {"addressStr": "127.0.0.20", "port": 7000}, "remoteRtcp": {"addressStr": "127.0.0.20", "port": 7001}},
    {"remoteRtp": {"addressStr": "127.0.0.21", "port": 7002}}],
  "isAutoRemoteAddress": true
})";

// Lists the ids of the set members in ascending order, so two records, or a record and a
// hand-written list in id order, can be compared with a plain vector equality.
std::vector<int> SetMembers(const RtpParameters& p)
{
    std::vector<int> set;
    for (int m = 0; m < RtpParameters::MEMBER_COUNT; m++) {
        if (p.IsSet(m)) {
            set.push_back(m);
        }
    }
    return set;
}

// Walks through the full text value by value and then checks the flags as a whole. The values
// differ from the defaults where a default could otherwise pass for a value that was read.
TEST(RtpParametersImplTest, AFullTextSetsEveryReadMember)
{
    RtpParametersImpl p;
    ASSERT_EQ(0, p.InitMembers(kFullText));
    EXPECT_EQ(3u, p.userContextId);
    EXPECT_EQ(1, p.iFrameType);
    EXPECT_EQ(2, p.direction);
    EXPECT_EQ(1, p.type);
    EXPECT_EQ(4000u, p.maxLineBandwidth);
    EXPECT_EQ(3000u, p.maxSessionBandwidth);
    EXPECT_EQ(2000u, p.maxChannelBandwidth);
    // The payload keeps only its low byte: 353 is 256 + 97, so 97 is stored and the text is not
    // refused.
    EXPECT_EQ(353u & 0xff, p.payload);
    EXPECT_EQ(101u, p.dtmfPayload);
    EXPECT_EQ(305419896u, p.ssrc);
    EXPECT_TRUE(p.fixed);
    EXPECT_EQ(80u, p.jitter);
    EXPECT_EQ(48000u, p.sample);
    EXPECT_EQ(-5, p.udpPacketDelay);
    EXPECT_EQ(0, p.networkRTT);  // never read
    EXPECT_EQ(3u, p.extendRtpHeaderId);
    EXPECT_TRUE(p.arq);
    // The text gives 7 here; a number other than zero becomes true.
    EXPECT_TRUE(p.nack);
    EXPECT_EQ(2, p.antiLossType);
    EXPECT_EQ(3, p.videoProtocol);
    EXPECT_EQ(2, p.transportProtocol);
    EXPECT_EQ("127.0.0.9", p.remoteRtp.addressStr);
    EXPECT_EQ(5000, p.remoteRtp.port);
    EXPECT_EQ(5001, p.remoteRtcp.port);
    EXPECT_EQ("127.0.0.1", p.localRtp.addressStr);
    EXPECT_EQ(6001, p.localRtcp.port);
    EXPECT_EQ(6000, p.localPortMin);
    EXPECT_EQ(6100, p.localPortMax);
    EXPECT_EQ(5, p.multiplexLen);
    // Both multiplex ids need more than 32 bits. This one is 2 * 4294967296 + 1, so a read cut to
    // 32 bits would give 1; the next is 3 * 4294967296 + 2 and would give 2.
    EXPECT_EQ(8589934593ull, p.rtpMultiplexId);
    EXPECT_EQ(12884901890ull, p.rtcpMultiplexId);
    EXPECT_EQ(17u, p.svcMaxSsrc);
    EXPECT_EQ(16u, p.svcMinSsrc);
    EXPECT_EQ(15u, p.keepAlive.interval);
    EXPECT_EQ(120u, p.keepAlive.pt);
    EXPECT_EQ(9u, p.keepAlive.multiplexingId);
    EXPECT_EQ("127.0.0.7", p.keepAlive.addr.addressStr);
    EXPECT_EQ(1719, p.keepAlive.addr.port);
    EXPECT_TRUE(p.snpSwitch);
    EXPECT_EQ(30u, p.snpInterval);
    EXPECT_EQ(2, p.cryptoType);
    EXPECT_EQ(0, p.redirectMode);
    EXPECT_EQ(1, p.recvMode);
    EXPECT_EQ("lo", p.deviceName);
    EXPECT_EQ(1, p.castType);
    ASSERT_EQ(2u, p.multiMember.size());
    EXPECT_EQ("127.0.0.20", p.multiMember.front().first.addressStr);
    EXPECT_EQ(7001, p.multiMember.front().second.port);
    EXPECT_EQ("127.0.0.21", p.multiMember.back().first.addressStr);
    EXPECT_EQ("", p.multiMember.back().second.addressStr);  // absent side stays empty
    EXPECT_EQ(0, p.multiMember.back().second.port);
    EXPECT_TRUE(p.isAutoRemoteAddress);

    // The expected list is built from MEMBER_COUNT and not written out. A new member therefore
    // fails this test until the full text sets it or it joins the two exceptions, which parsing a
    // text does not set.
    std::vector<int> all;
    for (int m = 0; m < RtpParameters::MEMBER_COUNT; m++) {
        if (m != RtpParameters::NETWORK_RTT && m != RtpParameters::REAL_TIME) {
            all.push_back(m);
        }
    }
    EXPECT_EQ(all, SetMembers(p));
}

TEST(RtpParametersImplTest, AnEmptyObjectSetsNothingAndKeepsTheDefaults)
{
    RtpParametersImpl p;
    // An object without keys is a valid text, unlike the empty string, which is refused further
    // down.
    ASSERT_EQ(0, p.InitMembers("{}"));
    EXPECT_TRUE(SetMembers(p).empty());
    // The defaults differ from zero for several members, so reading a member without looking at
    // its flag gives a usable-looking value that nobody set.
    EXPECT_EQ(0xFFFFFFFFu, p.userContextId);
    EXPECT_EQ(2, p.iFrameType);
    EXPECT_EQ(60u, p.jitter);
    EXPECT_EQ(90000u, p.sample);
    EXPECT_EQ(1, p.redirectMode);
}

// Texts that are refused; a record set from kBase must stay exactly so.
struct Refused {
    // Becomes the suffix of the test name, so it must be unique and made of letters, digits and
    // underscores, as gtest requires.
    const char* name;
    std::string text;
};

// The fixture holds no state; the record under test is created inside the test body for each text.
class RefusedTextTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTextTest, GivesMinusOneAndChangesNothing)
{
    // The values are picked to differ from those in the refused texts, which carry payload 97 or
    // userContextId 2 next to the bad member. A text applied up to the point of its error would
    // show as a changed 96 or 1.
    const char kBase[] = R"({"userContextId": 1, "payload": 96, "remoteRtp": {"addressStr": "127.0.0.2", "port": 9}})";
    RtpParametersImpl p;
    ASSERT_EQ(0, p.InitMembers(kBase));
    const std::vector<int> before = SetMembers(p);

    // The second call works on a record that already has values, which is what shows that a
    // refusal leaves it alone and does not reset it to defaults.
    EXPECT_EQ(-1, p.InitMembers(GetParam().text)) << GetParam().text;
    EXPECT_EQ(before, SetMembers(p));
    EXPECT_EQ(1u, p.userContextId);
    EXPECT_EQ(96u, p.payload);
    EXPECT_EQ("127.0.0.2", p.remoteRtp.addressStr);
    EXPECT_EQ(9, p.remoteRtp.port);
    // The base text does not set this or the two members below, so they must still hold their
    // defaults. The keep-alive texts bring an interval of 15 and the multicast text a castType of
    // 1, which must not get through.
    EXPECT_EQ(2, p.iFrameType);
    EXPECT_EQ(0u, p.keepAlive.interval);
    EXPECT_EQ(0, p.castType);
}

// One character more than the longest address and device name that LimitsThatPass accepts.
const std::string kLongAddress(64, '1');

// The enum cases sit one past the highest accepted value where LimitsThatPass has the other side:
// direction 5 against 4, type 4 against 3, cryptoType 5 against 4. Ports are refused above 65535
// or below zero, and the keep-alive port also at zero. The keep-alive address is refused at 52
// characters, although the other addresses may have 63. The 100000 nested brackets check that deep
// nesting ends in a refusal and not in an exhausted stack. The function at the end names each test
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedTextTest,
    ::testing::Values(
        Refused{"NotJson", "payload = 5"},
        Refused{"Truncated", R"({"userContextId": 2, "payload": 97, "remoteRtp": {"addressStr": "127.0)"},
        Refused{"Empty", ""},
        Refused{"DeeplyNested", std::string(100000, '[') + std::string(100000, ']')},
        // earlier members of the text are not applied either
        Refused{"IFrameTypeThree", R"({"userContextId": 2, "payload": 97, "iFrameType": 3})"},
        Refused{"IFrameTypeNegative", R"({"userContextId": 2, "iFrameType": -1})"},
        Refused{"DirectionFive", R"({"payload": 97, "direction": 5})"},
        Refused{"TypeFour", R"({"payload": 97, "type": 4})"},
        Refused{"VideoProtocolFour", R"({"payload": 97, "videoProtocol": 4})"},
        Refused{"TransportProtocolThree", R"({"payload": 97, "transportProtocol": 3})"},
        Refused{"CryptoTypeFive", R"({"payload": 97, "cryptoType": 5})"},
        Refused{"RedirectModeTwo", R"({"payload": 97, "redirectMode": 2})"},
        Refused{"RecvModeTwo", R"({"payload": 97, "recvMode": 2})"},
        Refused{"KeepAliveWithoutAddress",
                R"({"payload": 97, "H460keepAlive": {"interval": 15, "pt": 120, "multiplexingId": 9, "port": 1719}})"},
        Refused{"KeepAlivePortZero", R"({"payload": 97, "H460keepAlive": {"addr": "127.0.0.7", "port": 0}})"},
        Refused{"KeepAlivePortTooBig", R"({"payload": 97, "H460keepAlive": {"addr": "127.0.0.7", "port": 65536}})"},
        Refused{"KeepAliveAddressTooLong",
                R"({"payload": 97, "H460keepAlive": {"addr": ")" + std::string(52, '7') + R"(", "port": 1719}})"},
        Refused{"RemotePortTooBig", R"({"payload": 97, "remoteRtp": {"addressStr": "127.0.0.3", "port": 70000}})"},
        Refused{"RemotePortNegative", R"({"payload": 97, "remoteRtcp": {"addressStr": "127.0.0.3", "port": -1}})"},
        Refused{"LocalAddressTooLong", R"({"payload": 97, "localRtp": {"addressStr": ")" + kLongAddress + R"("}})"},
        Refused{"PortRangeTooBig", R"({"payload": 97, "localPortRange": {"min": 1, "max": 65536}})"},
        Refused{"DeviceNameTooLong", R"({"payload": 97, "deviceName": ")" + kLongAddress + R"("})"},
        Refused{"MulticastMemberPortTooBig",
                R"({"payload": 97, "castType": 1, "multiMember": [{"remoteRtp": {"port": 99999}}]})"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return info.param.name; });

// Values at the edges that are accepted.
TEST(RtpParametersImplTest, LimitsThatPass)
{
    RtpParametersImpl p;
    // Not every enum has a lower bound: redirectMode and recvMode take negative numbers and keep
    // them as they are, while a negative iFrameType is refused. The strings of 63 characters and
    // port 65535 are the largest that pass. The line break inside the raw string is just JSON
    // whitespace.
    ASSERT_EQ(0, p.InitMembers(R"({"redirectMode": -1, "recvMode": -7, "iFrameType": 2, "direction": 4,
        "type": 3, "cryptoType": 4, "remoteRtp": {"addressStr": ")" + std::string(63, '1') +
                                   R"(", "port": 65535}, "deviceName": ")" + std::string(63, 'd') + R"("})"));
    EXPECT_EQ(-1, p.redirectMode);
    EXPECT_EQ(-7, p.recvMode);
    EXPECT_EQ(4, p.direction);
    EXPECT_EQ(65535, p.remoteRtp.port);
    EXPECT_EQ(63u, p.deviceName.size());
}

TEST(RtpParametersImplTest, TheIFrameTypeRefusalIsLogged)
{
    // Capturing has to start before the first parse, or its message would be missed.
    LogLines::Start();
    RtpParametersImpl p;
    EXPECT_EQ(-1, p.InitMembers(R"({"iFrameType": 3})"));
    EXPECT_TRUE(codec_test::Logged("Set iFrameType failed, enum error"));
    // Drops what was captured so far while capturing goes on. The three keep-alive messages below
    // differ from one another, so no further clearing is needed between them.
    LogLines::Clear();
    EXPECT_EQ(-1, p.InitMembers(R"({"H460keepAlive": {"port": 5}})"));
    EXPECT_TRUE(codec_test::Logged("Set keep alive, address is null!"));
    // The address is present now, so the text gets past that check and fails on the missing port,
    // which counts as invalid.
    EXPECT_EQ(-1, p.InitMembers(R"({"H460keepAlive": {"addr": "127.0.0.1"}})"));
    EXPECT_TRUE(codec_test::Logged("Set keep alive, port is invalid!"));
    // An accepted keep-alive is logged too, and the message has a fixed order that does not follow
    // the order of keys in the text.
    EXPECT_EQ(0, p.InitMembers(R"({"H460keepAlive": {"addr": "127.0.0.1", "port": 5, "interval": 4, "pt": 9,
        "multiplexingId": 2}})"));
    EXPECT_TRUE(codec_test::Logged("Set keep alive, interval:4, pt:9, multiplexId:2!"));
}

// Members whose keys come in groups: which key sets which flag.
TEST(RtpParametersImplTest, GroupedKeysSetTheirFlagAsTheyArrive)
{
    // The flags are the complete expected list, so a case also fails when a text sets a flag too
    // many.
    struct Case {
        const char* text;
        std::vector<int> flags;
    };
    // In a group, one key usually decides. A lone "fixed" or a lone multiplex id is accepted but
    // sets no flag, while "ssrc" or "multiplexLen" does. For addresses and the port range, one
    // part is enough. Multicast needs castType 1 together with a list that is not empty; a single
    // empty member {} already counts. Unknown keys, networkRTT and realTimeStatis are passed over
    // without an error.
    const std::vector<Case> cases = {
        {R"({"fixed": true})", {}},
        {R"({"ssrc": 5})", {RtpParameters::SSRC}},
        {R"({"rtpMultiplexId": 4, "rtcpMultiplexId": 5})", {}},
        {R"({"multiplexLen": 2})", {RtpParameters::MULTIPLEX}},
        {R"({"svcMinSsrc": 2})", {RtpParameters::SVC_SSRC}},
        {R"({"remoteRtcp": {"port": 3}})", {RtpParameters::REMOTE_ADDRESS}},
        {R"({"localPortRange": {"min": 3}})", {RtpParameters::LOCAL_ADDRESS}},
        {R"({"castType": 0, "multiMember": [{"remoteRtp": {"port": 3}}]})", {}},
        {R"({"castType": 1, "multiMember": []})", {}},
        {R"({"castType": 1})", {}},
        {R"({"castType": 1, "multiMember": [{}]})", {RtpParameters::CAST}},
        {R"({"networkRTT": 5, "realTimeStatis": {"bitRate": 5}})", {}},
        {R"({"unknownKey": [1, 2, 3]})", {}},
    };
    for (const Case& c : cases) {
        RtpParametersImpl p;
        // Setting no flag is not a refusal: these texts all return 0.
        EXPECT_EQ(0, p.InitMembers(c.text)) << c.text;
        EXPECT_EQ(c.flags, SetMembers(p)) << c.text;
    }
}

TEST(RtpParametersImplTest, AMulticastTextReplacesTheMemberList)
{
    RtpParametersImpl p;
    ASSERT_EQ(0, p.InitMembers(kFullText));
    // The full text left two members behind. Ending with one shows that the new list replaces the
    // old one and is not appended to it.
    ASSERT_EQ(0, p.InitMembers(R"({"castType": 1, "multiMember": [{"remoteRtcp": {"addressStr": "127.0.0.30", "port": 1}}]})"));
    ASSERT_EQ(1u, p.multiMember.size());
    EXPECT_EQ("127.0.0.30", p.multiMember.front().second.addressStr);
    // a text without members leaves the list
    ASSERT_EQ(0, p.InitMembers(R"({"castType": 0})"));
    // castType 0 without members is not applied at all, so this stays 1. Sending such a text does
    // not turn multicast off.
    EXPECT_EQ(1, p.castType);
    EXPECT_EQ(1u, p.multiMember.size());
}

TEST(RtpParametersImplTest, CopyCarriesOnlySetMembers)
{
    RtpParametersImpl source;
    ASSERT_EQ(0, source.InitMembers(kFullText));
    // Parsing does not fill networkRTT or the statistics, so they are written by hand. Without
    // real values in the source, their absence from the target would prove nothing.
    source.networkRTT = 44;
    source.realTime.bitRate = 1000;
    // The flag is set as well, so the statistics are held back although they are marked as set.
    source.Set(RtpParameters::REAL_TIME);
    source.secCrypto.resize(1);

    RtpParameters target;
    source.CopyTo(target);
    // The fresh target has no user context of its own and takes over the source's 3.
    // CopyKeepsTheTargetsUserContextAndUnsetMembers covers a target that already has one.
    EXPECT_EQ(3u, target.userContextId);
    EXPECT_EQ(source.payload, target.payload);
    // "fixed" comes along here because the full text also gives "ssrc".
    EXPECT_TRUE(target.fixed);
    EXPECT_EQ(source.rtcpMultiplexId, target.rtcpMultiplexId);
    EXPECT_EQ(1719, target.keepAlive.addr.port);
    EXPECT_EQ(2u, target.multiMember.size());
    EXPECT_EQ("127.0.0.21", target.multiMember.back().first.addressStr);
    // never copied
    EXPECT_EQ(0, target.networkRTT);
    EXPECT_EQ(0u, target.realTime.bitRate);
    // The source holds 0 with its flag set; the target keeps its default of 1.
    EXPECT_EQ(1, target.redirectMode);
    EXPECT_TRUE(target.secCrypto.empty());
    std::vector<int> expected = SetMembers(source);
    // Erasing needs an iterator to a real element. Both ids are certain to be found: REAL_TIME was
    // set by hand above and REDIRECT_MODE by the full text.
    expected.erase(std::find(expected.begin(), expected.end(), RtpParameters::REAL_TIME));
    expected.erase(std::find(expected.begin(), expected.end(), RtpParameters::REDIRECT_MODE));
    EXPECT_EQ(expected, SetMembers(target));
}

TEST(RtpParametersImplTest, CopyKeepsTheTargetsUserContextAndUnsetMembers)
{
    RtpParametersImpl source;
    ASSERT_EQ(0, source.InitMembers(R"({"userContextId": 4, "jitter": 100, "fixed": true})"));
    RtpParametersImpl target;
    ASSERT_EQ(0, target.InitMembers(R"({"userContextId": 1, "payload": 98, "ssrc": 77})"));
    source.CopyTo(target);
    // The source has 4, but a target that already has a user context keeps it, so a copy does not
    // move a record to another context.
    EXPECT_EQ(1u, target.userContextId);
    EXPECT_EQ(100u, target.jitter);
    // The source has neither payload nor ssrc set, so its defaults must not overwrite these two
    // values.
    EXPECT_EQ(98u, target.payload);
    EXPECT_EQ(77u, target.ssrc);
    EXPECT_FALSE(target.fixed);  // "fixed" without "ssrc" does not travel
}

TEST(RtpParametersImplTest, CopyIntoAnotherKindOfRecordDoesNothing)
{
    RtpParametersImpl source;
    ASSERT_EQ(0, source.InitMembers(kFullText));
    // CopyTo takes the base type, so a record of another kind can be passed in. The copy has to
    // notice this and write nothing, as the target has none of the RTP members.
    Parameters other(3);
    source.CopyTo(other);
    EXPECT_FALSE(other.IsSet(0));
}

TEST(RtpParametersImplTest, JsonCarriesOnlyTheStatistics)
{
    RtpParametersImpl p;
    ASSERT_EQ(0, p.InitMembers(kFullText));
    MediaJson empty;
    // The output must still be a JSON object that parses, even with nothing to report. All the
    // members set by the full text are left out of it.
    ASSERT_EQ(0, GetJsonValue(p.ToJson(), empty));
    EXPECT_TRUE(empty.GetMemberNames().empty());

    // The values follow the declaration order of the struct and differ from one another, so two
    // swapped fields would show in the checks below.
    p.realTime = RtpParameters::RealTime{8000, 2, 3, 4, 5, 6, 7, 8};
    // Assigning the struct does not touch its flag, so the flag is set separately.
    p.Set(RtpParameters::REAL_TIME);
    MediaJson json;
    ASSERT_EQ(0, GetJsonValue(p.ToJson(), json));
    // Comparing the whole list of names shows that the statistics are the only key written, though
    // nearly all other members are set.
    EXPECT_EQ(std::vector<std::string>{"realTimeStatis"}, json.GetMemberNames());
    const MediaJson& s = json["realTimeStatis"];
    EXPECT_EQ(8000u, s["bitRate"].AsUInt());
    EXPECT_EQ(2u, s["lostPer"].AsUInt());
    EXPECT_EQ(3u, s["lostPackets"].AsUInt());
    EXPECT_EQ(4u, s["jitter"].AsUInt());
    EXPECT_EQ(5u, s["delay"].AsUInt());
    EXPECT_EQ(6u, s["netLostPer"].AsUInt());
    EXPECT_EQ(7u, s["totalPackets"].AsUInt());
    EXPECT_EQ(8u, s["totalControlRecvPackets"].AsUInt());
}

}  // namespace
