/*
 * The RTP channel's parameter JSON: one reader per member group, run in a
 * fixed order on a scratch copy of the record, so that a text that fails
 * half-way changes nothing. Values that do not fit the media-process
 * records the channel fills from them (ports above 65535, address and
 * device texts longer than their fields) are refused rather than cut.
 */
#include "rtp_parameters_impl.h"

#include "media_json.h"
#include "media_logger.h"

namespace {

const char kSource[] = "RtpParametersImpl";

// The function name is that of the place of use, so a refusal in a shared helper is logged under
// the helper's name. The helpers therefore put the JSON key into the message to show which member
// was refused.
#define RTP_PARAM_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __FUNCTION__, kSource, __LINE__, __VA_ARGS__)

// These limits are inclusive, since the helpers refuse only values above them: a direction of 4 is
// accepted and 5 is refused.
const uint32_t kMaxIFrameType = 2;
const uint32_t kMaxDirection = 4;
const uint32_t kMaxType = 3;
const uint32_t kMaxVideoProtocol = 3;
const uint32_t kMaxTransportProtocol = 2;
const uint32_t kMaxCryptoType = 4;
const int32_t kMaxRedirectMode = 1;
const int32_t kMaxRecvMode = 1;
// The largest value a uint16_t port can hold; ReadPort and ReadKeepAlive compare against it before
// they narrow.
const uint32_t kMaxPort = 0xFFFFu;
const int32_t kMulticast = 1;

// The contract of a reader: 0 means that the member was stored or is absent, and anything else
// makes InitMembers drop the whole text. A reader may leave p partly written when it fails,
// because p is then thrown away.
typedef int (*MemberReader)(const MediaJson& json, RtpParameters& p);

/* An int member whose value, compared unsigned, may not pass max. */
int ReadEnum(const MediaJson& json, const char* key, uint32_t max, int member, int32_t& out, RtpParameters& p)
{
    if (!json.IsMember(key)) {
        return 0;
    }
    int32_t value = json[key].AsInt();
    // The cast lets one comparison catch both ends: -1 becomes 4294967295 and is refused along
    // with values that are too large.
    if (static_cast<uint32_t>(value) > max) {
        RTP_PARAM_LOG(LEVEL_ERROR, "Set %s failed, enum error", key);
        return -1;
    }
    out = value;
    p.Set(member);
    return 0;
}

// Stores the value without a range check, cut to the width of T, and returns 0 in every case, so
// callers that discard the result lose no error. An absent key leaves both the value and its flag
// untouched.
template <typename T> int ReadUnsigned(const MediaJson& json, const char* key, int member, T& out, RtpParameters& p)
{
    if (json.IsMember(key)) {
        out = static_cast<T>(json[key].AsUInt());
        p.Set(member);
    }
    return 0;
}

// Any non-zero integer counts as true. A key with value 0 still sets the member's flag, so an
// explicit "off" differs from an absent key and CopyTo passes it on.
int ReadFlag(const MediaJson& json, const char* key, int member, bool& out, RtpParameters& p)
{
    if (json.IsMember(key)) {
        out = json[key].AsInt() != 0;
        p.Set(member);
    }
    return 0;
}

/* A text that must fit a field of max characters. */
int ReadText(const MediaJson& json, const char* key, uint32_t max, std::string& out)
{
    std::string text = json[key].AsString();
    // The size is counted in bytes, not characters, so UTF-8 text reaches the limit sooner than
    // its visible length suggests. A text of exactly max bytes is accepted.
    if (text.size() > max) {
        RTP_PARAM_LOG(LEVEL_ERROR, "Set %s failed, length %zu over %u", key, text.size(), max);
        return -1;
    }
    out = text;
    return 0;
}

int ReadPort(const MediaJson& json, const char* key, uint16_t& out)
{
    uint32_t port = json[key].AsUInt();
    // The test has to come before the cast, which would turn 65536 into 0 and 65537 into 1. Port 0
    // is accepted here; ReadKeepAlive, which must refuse it, does its own check.
    if (port > kMaxPort) {
        RTP_PARAM_LOG(LEVEL_ERROR, "Set %s failed, port %u is invalid", key, port);
        return -1;
    }
    out = static_cast<uint16_t>(port);
    return 0;
}

/* {"addressStr", "port"}; absent keys read as empty and 0. */
int ReadAddress(const MediaJson& json, RtpParameters::Address& out)
{
    // Both parts are read into a local first, so out changes only when the text and the port are
    // both acceptable. It is also replaced as a whole: an object with only "port" clears the
    // earlier address text.
    RtpParameters::Address address;
    if (ReadText(json, "addressStr", RTP_PARAM_ADDRESS_MAX, address.addressStr) != 0 ||
        ReadPort(json, "port", address.port) != 0) {
        return -1;
    }
    out = address;
    return 0;
}

int ReadUserContextId(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "userContextId", RtpParameters::USER_CONTEXT_ID, p.userContextId, p);
}

int ReadIFrameType(const MediaJson& json, RtpParameters& p)
{
    return ReadEnum(json, "iFrameType", kMaxIFrameType, RtpParameters::IFRAME_TYPE, p.iFrameType, p);
}

int ReadDirection(const MediaJson& json, RtpParameters& p)
{
    return ReadEnum(json, "direction", kMaxDirection, RtpParameters::DIRECTION, p.direction, p);
}

int ReadType(const MediaJson& json, RtpParameters& p)
{
    return ReadEnum(json, "type", kMaxType, RtpParameters::TYPE, p.type, p);
}

int ReadMaxLineBandwidth(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "maxLineBandwidth", RtpParameters::MAX_LINE_BANDWIDTH, p.maxLineBandwidth, p);
}

int ReadMaxSessionBandwidth(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "maxSessionBandwidth", RtpParameters::MAX_SESSION_BANDWIDTH, p.maxSessionBandwidth, p);
}

int ReadMaxChannelBandwidth(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "maxChannelBandwidth", RtpParameters::MAX_CHANNEL_BANDWIDTH, p.maxChannelBandwidth, p);
}

int ReadPayload(const MediaJson& json, RtpParameters& p)
{
    /* only the low 8 bits are kept */
    return ReadUnsigned(json, "payload", RtpParameters::PAYLOAD, p.payload, p);
}

int ReadDtmfPayload(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "DtmfPayload", RtpParameters::DTMF_PAYLOAD, p.dtmfPayload, p);
}

int ReadSsrc(const MediaJson& json, RtpParameters& p)
{
    (void)ReadUnsigned(json, "ssrc", RtpParameters::SSRC, p.ssrc, p);
    if (json.IsMember("fixed")) {
        p.fixed = json["fixed"].AsBool(); /* no flag of its own */
    }
    return 0;
}

int ReadJitter(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "jitter", RtpParameters::JITTER, p.jitter, p);
}

int ReadSample(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "sample", RtpParameters::SAMPLE, p.sample, p);
}

int ReadUdpPacketDelay(const MediaJson& json, RtpParameters& p)
{
    // Taken as a signed number without any limit, so negative values are stored as they come.
    if (json.IsMember("udpPacketDelay")) {
        p.udpPacketDelay = json["udpPacketDelay"].AsInt();
        p.Set(RtpParameters::UDP_PACKET_DELAY);
    }
    return 0;
}

int ReadExtendRtpHeaderId(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "extendRtpHeaderId", RtpParameters::EXTEND_RTP_HEADER_ID, p.extendRtpHeaderId, p);
}

int ReadArq(const MediaJson& json, RtpParameters& p)
{
    return ReadFlag(json, "arq", RtpParameters::ARQ, p.arq, p);
}

int ReadNack(const MediaJson& json, RtpParameters& p)
{
    return ReadFlag(json, "nack", RtpParameters::NACK, p.nack, p);
}

int ReadAntiLossType(const MediaJson& json, RtpParameters& p)
{
    if (json.IsMember("antiLossType")) {
        p.antiLossType = json["antiLossType"].AsInt();
        p.Set(RtpParameters::ANTI_LOSS_TYPE);
    }
    return 0;
}

int ReadVideoProtocol(const MediaJson& json, RtpParameters& p)
{
    return ReadEnum(json, "videoProtocol", kMaxVideoProtocol, RtpParameters::VIDEO_PROTOCOL, p.videoProtocol, p);
}

int ReadTransportProtocol(const MediaJson& json, RtpParameters& p)
{
    return ReadEnum(json, "transportProtocol", kMaxTransportProtocol, RtpParameters::TRANSPORT_PROTOCOL,
                    p.transportProtocol, p);
}

// The RTP and RTCP addresses share one flag, and either key sets it. The one that is absent keeps
// its earlier value, and CopyTo later hands over both.
int ReadRemoteAddress(const MediaJson& json, RtpParameters& p)
{
    bool present = false;
    if (json.IsMember("remoteRtp")) {
        if (ReadAddress(json["remoteRtp"], p.remoteRtp) != 0) {
            return -1;
        }
        present = true;
    }
    if (json.IsMember("remoteRtcp")) {
        if (ReadAddress(json["remoteRtcp"], p.remoteRtcp) != 0) {
            return -1;
        }
        present = true;
    }
    if (present) {
        p.Set(RtpParameters::REMOTE_ADDRESS);
    }
    return 0;
}

// Three optional keys share the LOCAL_ADDRESS flag: the two addresses and the port range. A text
// with only "localPortRange" therefore marks the group as set, and CopyTo then also copies both
// addresses as they stand.
int ReadLocalAddress(const MediaJson& json, RtpParameters& p)
{
    bool present = false;
    if (json.IsMember("localRtp")) {
        if (ReadAddress(json["localRtp"], p.localRtp) != 0) {
            return -1;
        }
        present = true;
    }
    if (json.IsMember("localRtcp")) {
        if (ReadAddress(json["localRtcp"], p.localRtcp) != 0) {
            return -1;
        }
        present = true;
    }
    if (json.IsMember("localPortRange")) {
        const MediaJson& range = json["localPortRange"];
        // Both ends are read whenever the range object is present, so a missing "min" or "max"
        // overwrites the earlier value with 0.
        if (ReadPort(range, "min", p.localPortMin) != 0 || ReadPort(range, "max", p.localPortMax) != 0) {
            return -1;
        }
        present = true;
    }
    if (present) {
        p.Set(RtpParameters::LOCAL_ADDRESS);
    }
    return 0;
}

int ReadMultiplex(const MediaJson& json, RtpParameters& p)
{
    (void)ReadUnsigned(json, "multiplexLen", RtpParameters::MULTIPLEX, p.multiplexLen, p);
    // The two ids are stored without setting a flag; only "multiplexLen" sets MULTIPLEX. CopyTo
    // tests that flag, so ids in a record where it was never set are not passed on.
    if (json.IsMember("rtpMultiplexId")) {
        p.rtpMultiplexId = json["rtpMultiplexId"].AsUInt64();
    }
    if (json.IsMember("rtcpMultiplexId")) {
        p.rtcpMultiplexId = json["rtcpMultiplexId"].AsUInt64();
    }
    return 0;
}

// Both bounds share one flag, so either key alone marks the pair as set, and CopyTo copies the two
// together.
int ReadSvcSsrc(const MediaJson& json, RtpParameters& p)
{
    (void)ReadUnsigned(json, "svcMaxSsrc", RtpParameters::SVC_SSRC, p.svcMaxSsrc, p);
    (void)ReadUnsigned(json, "svcMinSsrc", RtpParameters::SVC_SSRC, p.svcMinSsrc, p);
    return 0;
}

int ReadKeepAlive(const MediaJson& json, RtpParameters& p)
{
    if (!json.IsMember("H460keepAlive")) {
        return 0;
    }
    // Read field by field rather than through ReadAddress, because the address key is "addr" here
    // and the rules are stricter: an empty address or port 0 is refused. Inside the object, "addr"
    // and "port" are thus mandatory, while a missing interval, pt or multiplexingId is simply
    // stored as 0.
    const MediaJson& item = json["H460keepAlive"];
    p.keepAlive.interval = item["interval"].AsUInt();
    p.keepAlive.pt = item["pt"].AsUInt();
    p.keepAlive.multiplexingId = item["multiplexingId"].AsUInt();
    if (ReadText(item, "addr", RTP_PARAM_KEEP_ALIVE_ADDRESS_MAX, p.keepAlive.addr.addressStr) != 0) {
        return -1;
    }
    if (p.keepAlive.addr.addressStr.empty()) {
        RTP_PARAM_LOG(LEVEL_ERROR, "Set keep alive, address is null!");
        return -1;
    }
    uint32_t port = item["port"].AsUInt();
    // An absent port reads as 0 and fails here too, so the cast below sees only 1 to 65535.
    if (port == 0 || port > kMaxPort) {
        RTP_PARAM_LOG(LEVEL_ERROR, "Set keep alive, port is invalid!");
        return -1;
    }
    p.keepAlive.addr.port = static_cast<uint16_t>(port);
    p.Set(RtpParameters::KEEP_ALIVE);
    RTP_PARAM_LOG(LEVEL_INFO, "Set keep alive, interval:%u, pt:%u, multiplexId:%u!", p.keepAlive.interval,
                  p.keepAlive.pt, p.keepAlive.multiplexingId);
    return 0;
}

int ReadSnpSwitch(const MediaJson& json, RtpParameters& p)
{
    return ReadFlag(json, "snpSwitch", RtpParameters::SNP_SWITCH, p.snpSwitch, p);
}

int ReadSnpInterval(const MediaJson& json, RtpParameters& p)
{
    return ReadUnsigned(json, "snpInterval", RtpParameters::SNP_INTERVAL, p.snpInterval, p);
}

int ReadCryptoType(const MediaJson& json, RtpParameters& p)
{
    return ReadEnum(json, "cryptoType", kMaxCryptoType, RtpParameters::CRYPTO_TYPE, p.cryptoType, p);
}

/* Signed compare: negative values pass. */
int ReadAtMost(const MediaJson& json, const char* key, int32_t max, int member, int32_t& out, RtpParameters& p)
{
    if (!json.IsMember(key)) {
        return 0;
    }
    int32_t value = json[key].AsInt();
    // With a limit of 1, the values 1, 0 and -1 are all stored and only 2 and above are refused.
    // ReadEnum would turn -1 away, so the two helpers are not interchangeable.
    if (value > max) {
        RTP_PARAM_LOG(LEVEL_ERROR, "Set %s failed, %d is over %d", key, value, max);
        return -1;
    }
    out = value;
    p.Set(member);
    return 0;
}

int ReadRedirectMode(const MediaJson& json, RtpParameters& p)
{
    return ReadAtMost(json, "redirectMode", kMaxRedirectMode, RtpParameters::REDIRECT_MODE, p.redirectMode, p);
}

int ReadRecvMode(const MediaJson& json, RtpParameters& p)
{
    return ReadAtMost(json, "recvMode", kMaxRecvMode, RtpParameters::RECV_MODE, p.recvMode, p);
}

int ReadDeviceName(const MediaJson& json, RtpParameters& p)
{
    // The presence test is needed because ReadText takes an absent key for an empty text, which
    // would erase a device name set by an earlier call. A key that is present but empty does clear
    // the name.
    if (!json.IsMember("deviceName")) {
        return 0;
    }
    if (ReadText(json, "deviceName", RTP_PARAM_ADDRESS_MAX, p.deviceName) != 0) {
        return -1;
    }
    p.Set(RtpParameters::DEVICE_NAME);
    return 0;
}

/* Only a multicast type with at least one member changes anything. */
int ReadCast(const MediaJson& json, RtpParameters& p)
{
    // Any other cast type is ignored rather than refused, and it does not clear a multicast list
    // stored earlier.
    if (!json.IsMember("castType") || json["castType"].AsInt() != kMulticast) {
        return 0;
    }
    const MediaJson& members = json["multiMember"];
    if (!members.IsArray() || members.Size() == 0) {
        return 0;
    }
    // The members gather in a local list, so p receives either all of them or, after a bad
    // address, none.
    std::list<std::pair<RtpParameters::Address, RtpParameters::Address>> list;
    for (uint32_t i = 0; i < members.Size(); i++) {
        const MediaJson& member = members[static_cast<int32_t>(i)];
        std::pair<RtpParameters::Address, RtpParameters::Address> pair;
        // Each address of a member is optional. A member with neither key still adds a pair, with
        // an empty text in both places.
        if ((member.IsMember("remoteRtp") && ReadAddress(member["remoteRtp"], pair.first) != 0) ||
            (member.IsMember("remoteRtcp") && ReadAddress(member["remoteRtcp"], pair.second) != 0)) {
            return -1;
        }
        list.push_back(pair);
    }
    p.castType = kMulticast;
    // The new list replaces the old one instead of extending it, so a caller has to send the
    // complete set of members each time.
    p.multiMember.swap(list);
    p.Set(RtpParameters::CAST);
    return 0;
}

int ReadAutoRemoteAddress(const MediaJson& json, RtpParameters& p)
{
    if (json.IsMember("isAutoRemoteAddress")) {
        p.isAutoRemoteAddress = json["isAutoRemoteAddress"].AsBool();
        p.Set(RtpParameters::AUTO_REMOTE_ADDRESS);
    }
    return 0;
}

/* Reading order; "networkRTT" and the statistics are never read. */
const MemberReader kReaders[] = {
    ReadUserContextId,  ReadIFrameType,      ReadDirection,         ReadType,
    ReadMaxLineBandwidth, ReadMaxSessionBandwidth, ReadMaxChannelBandwidth, ReadPayload,
    ReadDtmfPayload,    ReadSsrc,            ReadJitter,            ReadSample,
    ReadUdpPacketDelay, ReadExtendRtpHeaderId, ReadArq,             ReadNack,
    ReadAntiLossType,   ReadVideoProtocol,   ReadTransportProtocol, ReadRemoteAddress,
    ReadLocalAddress,   ReadMultiplex,       ReadSvcSsrc,           ReadKeepAlive,
    ReadSnpSwitch,      ReadSnpInterval,     ReadCryptoType,        ReadRedirectMode,
    ReadRecvMode,       ReadDeviceName,      ReadCast,              ReadAutoRemoteAddress,
};
// Fails the build when the table and the expected count part ways, for example when a reader is
// dropped by mistake. Whoever adds a reader must raise the number here too.
static_assert(sizeof(kReaders) / sizeof(kReaders[0]) == 32, "32 member readers");

} // namespace

RtpParametersImpl::~RtpParametersImpl() = default;

// May be called repeatedly on one object: each text updates the members it names and leaves the
// others, with their flags, as earlier calls set them. Returns -1 for text that is not JSON or as
// soon as one reader refuses its member.
int RtpParametersImpl::InitMembers(const std::string& text)
{
    MediaJson json;
    // Only the length of a bad text is logged, not its content.
    if (GetJsonValue(text, json) != 0) {
        RTP_PARAM_LOG(LEVEL_ERROR, "rtp parameters are not json, length %zu", text.size());
        return -1;
    }
    // The scratch starts from the current values, not from defaults, which is what lets absent
    // keys keep their earlier settings.
    RtpParameters scratch(*this);
    // The first refusal ends the loop. No reader looks at what another has stored, so the order
    // decides only which of several bad members is reported.
    for (MemberReader reader : kReaders) {
        if (reader(json, scratch) != 0) {
            return -1;
        }
    }
    // The cast assigns just the RtpParameters part, values and set flags together. Without the
    // flags, CopyTo would not know which members to hand on.
    static_cast<RtpParameters&>(*this) = scratch;
    return 0;
}

// Merges this record into target: a member whose flag is set here overwrites the target's value
// and sets its flag, and a member not set here leaves the target alone. If only JITTER is set, for
// instance, the target's jitter changes and its payload stays.
void RtpParametersImpl::CopyTo(Parameters& target) const
{
    // Parameters is the common base, so the target may be of another kind. That case and a copy
    // onto itself both end quietly, and the caller gets no sign that nothing was copied.
    RtpParameters* to = dynamic_cast<RtpParameters*>(&target);
    if (to == nullptr || to == this) {
        return;
    }
    // Serves members that have one value per flag; groups sharing a flag are written out below.
    // The flag is set together with the value, so the target can itself be the source of a further
    // copy.
    auto copy = [&](int member, auto& dst, const auto& src) {
        if (IsSet(member)) {
            dst = src;
            to->Set(member);
        }
    };
    // The one member for which the target wins: a target that already has id 7 keeps it when this
    // record holds 9. Moving this into the copy helper would overwrite the id.
    if (IsSet(USER_CONTEXT_ID) && !to->IsSet(USER_CONTEXT_ID)) {
        to->userContextId = userContextId;
        to->Set(USER_CONTEXT_ID);
    }
    copy(IFRAME_TYPE, to->iFrameType, iFrameType);
    copy(TYPE, to->type, type);
    copy(DIRECTION, to->direction, direction);
    copy(MAX_LINE_BANDWIDTH, to->maxLineBandwidth, maxLineBandwidth);
    copy(MAX_SESSION_BANDWIDTH, to->maxSessionBandwidth, maxSessionBandwidth);
    copy(MAX_CHANNEL_BANDWIDTH, to->maxChannelBandwidth, maxChannelBandwidth);
    copy(PAYLOAD, to->payload, payload);
    copy(DTMF_PAYLOAD, to->dtmfPayload, dtmfPayload);
    // "fixed" has no flag, so it travels with the SSRC; on its own it would stay behind.
    if (IsSet(SSRC)) {
        to->ssrc = ssrc;
        to->fixed = fixed;
        to->Set(SSRC);
    }
    copy(JITTER, to->jitter, jitter);
    copy(SAMPLE, to->sample, sample);
    copy(UDP_PACKET_DELAY, to->udpPacketDelay, udpPacketDelay);
    copy(EXTEND_RTP_HEADER_ID, to->extendRtpHeaderId, extendRtpHeaderId);
    copy(ARQ, to->arq, arq);
    copy(NACK, to->nack, nack);
    copy(ANTI_LOSS_TYPE, to->antiLossType, antiLossType);
    copy(VIDEO_PROTOCOL, to->videoProtocol, videoProtocol);
    copy(TRANSPORT_PROTOCOL, to->transportProtocol, transportProtocol);
    if (IsSet(REMOTE_ADDRESS)) {
        to->remoteRtp = remoteRtp;
        to->remoteRtcp = remoteRtcp;
        to->Set(REMOTE_ADDRESS);
    }
    // The whole group is copied even if just one of its keys was given, so the target's other
    // local values are replaced by whatever this record holds, defaults included.
    if (IsSet(LOCAL_ADDRESS)) {
        to->localRtp = localRtp;
        to->localRtcp = localRtcp;
        to->localPortMin = localPortMin;
        to->localPortMax = localPortMax;
        to->Set(LOCAL_ADDRESS);
    }
    if (IsSet(MULTIPLEX)) {
        to->multiplexLen = multiplexLen;
        to->rtpMultiplexId = rtpMultiplexId;
        to->rtcpMultiplexId = rtcpMultiplexId;
        to->Set(MULTIPLEX);
    }
    if (IsSet(SVC_SSRC)) {
        to->svcMaxSsrc = svcMaxSsrc;
        to->svcMinSsrc = svcMinSsrc;
        to->Set(SVC_SSRC);
    }
    if (IsSet(KEEP_ALIVE)) {
        to->keepAlive = keepAlive;
        to->Set(KEEP_ALIVE);
        RTP_PARAM_LOG(LEVEL_INFO, "Copy keepAlive, pt:%u, multId:%u, interval:%u!", keepAlive.pt,
                      keepAlive.multiplexingId, keepAlive.interval);
    }
    copy(SNP_SWITCH, to->snpSwitch, snpSwitch);
    copy(SNP_INTERVAL, to->snpInterval, snpInterval);
    copy(CRYPTO_TYPE, to->cryptoType, cryptoType);
    copy(RECV_MODE, to->recvMode, recvMode);
    copy(DEVICE_NAME, to->deviceName, deviceName);
    // The member list is copied by value and replaces the target's list, so later changes to one
    // record do not show in the other.
    if (IsSet(CAST)) {
        to->castType = castType;
        to->multiMember = multiMember;
        to->Set(CAST);
    }
    copy(AUTO_REMOTE_ADDRESS, to->isAutoRemoteAddress, isAutoRemoteAddress);
}

// Writes the real-time statistics only, not the configured parameters, so the output cannot be fed
// back to InitMembers to restore a record. Without the REAL_TIME flag json is left untouched.
void RtpParametersImpl::ToJson(MediaJson& json) const
{
    if (!IsSet(REAL_TIME)) {
        return;
    }
    MediaJson& statis = json["realTimeStatis"];
    // The casts give every figure the same unsigned constructor of MediaJson, whatever the type of
    // the field.
    statis["bitRate"] = MediaJson(static_cast<unsigned>(realTime.bitRate));
    statis["lostPer"] = MediaJson(static_cast<unsigned>(realTime.lostPer));
    statis["lostPackets"] = MediaJson(static_cast<unsigned>(realTime.lostPackets));
    statis["jitter"] = MediaJson(static_cast<unsigned>(realTime.jitter));
    statis["delay"] = MediaJson(static_cast<unsigned>(realTime.delay));
    statis["netLostPer"] = MediaJson(static_cast<unsigned>(realTime.netLostPer));
    statis["totalPackets"] = MediaJson(static_cast<unsigned>(realTime.totalPackets));
    statis["totalControlRecvPackets"] = MediaJson(static_cast<unsigned>(realTime.totalControlRecvPackets));
}

// Starts from a parsed empty object, so a record without statistics still yields the text of an
// object and not whatever a default MediaJson would print.
std::string RtpParametersImpl::ToJson()
{
    MediaJson json;
    (void)json.Deserialize("{}");
    ToJson(json);
    return json.ToStyledString();
}
