// Fuzz target of the RTP channel module's parameter reader: the JSON text of
// a channel's parameters as the media-control server hands it to
// RtpParametersImpl::InitMembers, read into a fresh record and into one that
// already holds settings.
//
// Whatever the text, the enumerated members hold only values the reader
// accepts, texts fit the fields the channel copies them into, and a refused
// text leaves the record exactly as it was. A copy carries the same members.
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz_common.h"
#include "rtp_parameters_impl.h"

namespace {

// Flattens a record into one string so that two records can be compared with a single !=. Only
// what is printed here takes part in the comparisons in Check and ReadInto, so a member added to
// the record needs a place here too. Values are printed whether or not their IsSet flag is on.
std::string Describe(const RtpParameters &p)
{
    std::ostringstream out;
    // One digit per member index, so a flag that flips while its value stays the same still
    // changes the text.
    for (int m = 0; m < RtpParameters::MEMBER_COUNT; m++) {
        out << (p.IsSet(m) ? '1' : '0');
    }
    out << ' ' << p.userContextId << ' ' << p.iFrameType << ' ' << p.type << ' ' << p.direction << ' '
        << p.maxLineBandwidth << ' ' << p.maxSessionBandwidth << ' ' << p.maxChannelBandwidth << ' '
        << unsigned(p.payload) << ' ' << p.dtmfPayload << ' ' << p.ssrc << ' ' << p.fixed << ' ' << p.jitter << ' '
        << p.sample << ' ' << p.udpPacketDelay << ' ' << p.extendRtpHeaderId << ' ' << p.arq << p.nack << ' '
        << p.antiLossType << ' ' << p.videoProtocol << ' ' << p.transportProtocol << ' ' << p.remoteRtp.addressStr
        << ':' << p.remoteRtp.port << ' ' << p.remoteRtcp.addressStr << ':' << p.remoteRtcp.port << ' '
        << p.localRtp.addressStr << ':' << p.localRtp.port << ' ' << p.localRtcp.addressStr << ':'
        << p.localRtcp.port << ' ' << p.localPortMin << '-' << p.localPortMax << ' ' << p.multiplexLen << ' '
        << p.rtpMultiplexId << ' ' << p.rtcpMultiplexId << ' ' << p.castType << ' ' << p.multiMember.size() << ' '
        << p.svcMaxSsrc << ' ' << p.svcMinSsrc << ' ' << p.cryptoType << ' ' << p.keepAlive.interval << ' '
        << p.keepAlive.pt << ' ' << p.keepAlive.multiplexingId << ' ' << p.keepAlive.addr.addressStr << ':'
        << p.keepAlive.addr.port << ' ' << p.snpSwitch << ' ' << p.snpInterval << ' ' << p.redirectMode << ' '
        << p.recvMode << ' ' << p.deviceName << ' ' << p.isAutoRemoteAddress;
    // The pairs follow in list order, so the same members in another order count as a difference.
    for (const auto &member : p.multiMember) {
        out << ' ' << member.first.addressStr << ':' << member.first.port << '/' << member.second.addressStr << ':'
            << member.second.port;
    }
    return out.str();
}

void Check(const RtpParametersImpl &p)
{
    // The casts let one comparison cover both ends of a range: an iFrameType of -1 becomes
    // 4294967295, which is above 2 and traps just as 3 does.
    if (static_cast<unsigned>(p.iFrameType) > 2 || static_cast<unsigned>(p.type) > 3 ||
        static_cast<unsigned>(p.direction) > 4 || static_cast<unsigned>(p.videoProtocol) > 3 ||
        static_cast<unsigned>(p.transportProtocol) > 2 || static_cast<unsigned>(p.cryptoType) > 4 ||
        p.redirectMode > 1 || p.recvMode > 1) {
        __builtin_trap();
    }
    if (p.remoteRtp.addressStr.size() > RTP_PARAM_ADDRESS_MAX || p.remoteRtcp.addressStr.size() > RTP_PARAM_ADDRESS_MAX ||
        p.localRtp.addressStr.size() > RTP_PARAM_ADDRESS_MAX || p.localRtcp.addressStr.size() > RTP_PARAM_ADDRESS_MAX ||
        p.deviceName.size() > RTP_PARAM_ADDRESS_MAX ||
        p.keepAlive.addr.addressStr.size() > RTP_PARAM_KEEP_ALIVE_ADDRESS_MAX) {
        __builtin_trap();
    }
    // The address and port are required only once the member is flagged as set; a record without
    // keep-alive may leave them empty and zero.
    if (p.IsSet(RtpParameters::KEEP_ALIVE) && (p.keepAlive.addr.addressStr.empty() || p.keepAlive.addr.port == 0)) {
        __builtin_trap();
    }
    if (p.IsSet(RtpParameters::CAST) && (p.castType != 1 || p.multiMember.empty())) {
        __builtin_trap();
    }
    // Copies twice and compares the two copies: what the first CopyTo wrote, the second must carry
    // on unchanged.
    RtpParametersImpl copy;
    p.CopyTo(copy);
    RtpParametersImpl again;
    copy.CopyTo(again);
    if (Describe(copy) != Describe(again)) {
        __builtin_trap();
    }
}

void ReadInto(RtpParametersImpl &record, const std::string &text)
{
    // InitMembers works on the record in place, so its state has to be captured before the call.
    const std::string before = Describe(record);
    // The left side must run first: && then describes the record after the read, and only when the
    // text was refused.
    if (record.InitMembers(text) != 0 && Describe(record) != before) {
        __builtin_trap();
    }
    // Runs after a refusal as well, so the record passed in must already meet these limits.
    Check(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    (void)nuvi::fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Built from pointer and length because the input has no terminator and may contain zero
    // bytes.
    const std::string text(reinterpret_cast<const char *>(data), size);
    RtpParametersImpl fresh;
    ReadInto(fresh, text);

    // Gives the second read non-default values that a refused text could damage, including a cast
    // list and a keep-alive address, which Check's conditional rules look at.
    RtpParametersImpl held;
    (void)held.InitMembers(R"({"userContextId":1,"type":1,"direction":1,"payload":96,"ssrc":77,"fixed":true,)"
                           R"("remoteRtp":{"addressStr":"127.0.0.2","port":5000},"castType":1,)"
                           R"("multiMember":[{"remoteRtp":{"addressStr":"127.0.0.3","port":6000}}],)"
                           R"("H460keepAlive":{"addr":"127.0.0.4","port":1719,"interval":15}})");
    ReadInto(held, text);
    return 0;
}
