/*
 * RtpChannel: one media-process stream as a media control (see
 * rtp_channel.h). The stream is created by whichever of ConnectQueue,
 * SetParam and UpdateCryptoInfoToRtpChannel first finds a codec queue and
 * the three members that make up the stream number.
 *
 * Every non-zero result of a media-process call counts as a failure. A
 * channel whose configuration asks for a cipher is not enabled until a
 * cipher record went to its stream, and a record without a cipher is
 * refused for it, so that it never sends in the clear.
 *
 * Lock order: a stream's own lock, then the manager's media lock
 * (GetLock()). The channel calls its observers (the streams) only after it
 * has released the media lock.
 */
#include "rtp_channel.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>

#include "media_capability.h"
#include "media_codec_notify.h"
#include "media_logger.h"
#include "media_stream.h"
#include "media_utils.h"
#include "mediaprocess_client.h"
#include "os_queue.h"
#include "rtp_channel_manager.h"
#include "rtp_crypto_map.h"
#include "secbnd.h"

// Expands at the call site, so __func__ and __LINE__ name the method that logs. The level argument
// is the bare enumerator name, such as LEVEL_ERROR, because the macro itself puts MediaLogger:: in
// front of it.
#define CHAN_LOG(level, ...) \
    MediaLogger::LogPrint(MediaLogger::level, __func__, "RtpChannel", __LINE__, __VA_ARGS__)
// Declares a local object named note that lives to the end of the enclosing scope, so a scope can
// hold one CHAN_NOTE and no other variable of that name.
#define CHAN_NOTE InvokeNote note("RtpChannel", __func__, __LINE__)

namespace {

const unsigned kFailed = 0xFFFFFFFFu; /* -1 through an unsigned result */
const char* const kVideoCallbackCap = "is_support_videocallback";
const size_t kAddrTextMax = MP_ADDR_TEXT_LEN - 1;        /* 63 characters */
const size_t kKeepAliveAddrMax = 51;

/* Copies at most max characters of text, terminated, into field. */
void CopyText(char* field, size_t fieldSize, const std::string& text, size_t max)
{
    const size_t n = std::min(std::min(text.size(), max), fieldSize - 1);
    memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Fills one address of a media-process record. The port is copied as it is; the text goes through
// CopyText and is cut at kAddrTextMax.
void PutAddress(StreamNetAddr& out, const RtpParameters::Address& in)
{
    out.port = in.port;
    CopyText(out.addr, sizeof(out.addr), in.addressStr, kAddrTextMax);
}

}  // namespace

// The channel id goes into two members: channelId_ becomes part of the stream number, and
// queueIdSeed_ feeds the ids that CreateQueueId makes up. No media-process call is made here; the
// stream comes later, through CreateStrm.
RtpChannel::RtpChannel(RtpChannelManager& manager, unsigned channelId)
    : MediaControl(manager, 1), channelId_(channelId), manager_(&manager), queueIdSeed_(channelId)
{
}

// Gives back the queues the channel was connected to. It does not delete the stream; OnDestroy
// does that, and leaves the queue ids in place for this destructor.
RtpChannel::~RtpChannel()
{
    CHAN_NOTE;
    // Has to run while codecQueue_, videoCallback_ and the channel type still hold the values used
    // when CreateStrm added the entry, because the map is keyed by the queue id. The stream number
    // 0 is a filler, as removal does not use it.
    UpdateStrmNoMap(codecQueue_, 0, true);
    /* A video-callback queue id names no shared-memory queue. */
    const bool codecQueueIsShared = !(videoCallback_ && InVideoStream());
    if (codecQueue_ != 0 && codecQueueIsShared) {
        (void)NuvzOrizaProcessBuffFreeQueue(codecQueue_);
    }
    if (appCtrlQueue_ != 0) {
        (void)NuvzOrizaProcessBuffFreeQueue(appCtrlQueue_);
    }
    // Slots still at 0 were never filled by ConnectQueue and are passed over.
    for (uint32_t queue : bypassQueues_) {
        if (queue != 0) {
            (void)NuvzOrizaProcessBuffFreeQueue(queue);
        }
    }
}

/* ---- identity ---- */

unsigned RtpChannel::GenerateStrmNo() const
{
    if (!parameters_.IsSet(RtpParameters::DIRECTION) || !parameters_.IsSet(RtpParameters::TYPE) ||
        !parameters_.IsSet(RtpParameters::USER_CONTEXT_ID)) {
        return RTP_CHANNEL_INVALID_STRMNO;
    }
    return MP_STRM_NO(parameters_.type, parameters_.direction, channelId_);
}

// Makes up an id for a queue that has no shared memory behind it: the low 24 bits of the seed sit
// above the low 8 bits of the elapsed time. Seed 0x12 at time 0x345 ms gives 0x1200 | 0x45 =
// 0x1245.
unsigned RtpChannel::CreateQueueId() const
{
    return ((queueIdSeed_ & 0xFFFFFFu) << 8) | (MediaSystemTime::GetPassedTimeMs() & 0xFFu);
}

// AUX_CHAN counts as video here, so an auxiliary channel follows the same video-callback rules as
// a VIDEO_CHAN one in queue creation, binding, the stream-number map and the destructor.
bool RtpChannel::InVideoStream() const
{
    return parameters_.type == RtpParameters::VIDEO_CHAN || parameters_.type == RtpParameters::AUX_CHAN;
}

// Keeps the manager's map from queue id to stream number. The map is used just for video streams
// in callback mode, whose queue ids are made up by CreateQueueId; for other streams the call does
// nothing.
void RtpChannel::UpdateStrmNoMap(unsigned queueId, unsigned strmNo, bool remove)
{
    if (!videoCallback_ || !InVideoStream()) {
        return;
    }
    if (remove) {
        RtpChannelManager::DelStrmNoMap(queueId);
    } else {
        RtpChannelManager::UpdateStrmNoMap(queueId, strmNo);
    }
}

// Derives the direction from the place in the stream: a codec just before this channel gives 1
// (data leaves through it), a codec just after gives 2 (data arrives through it). These are the
// SEND and RECV values that Print shows. With no codec on either side the result is 0. The
// preceding control is tested first, so it wins if both neighbours are codecs.
int RtpChannel::JudgeDirectionInStream(MediaStream& stream)
{
    MediaControl* prev = stream.PrevControl(*this);
    if (prev != nullptr && MediaClassIndex(static_cast<unsigned>(prev->MediaType())) == MEDIA_CLASS_CODEC) {
        return 1;
    }
    MediaControl* next = stream.NextControl(*this);
    if (next != nullptr && MediaClassIndex(static_cast<unsigned>(next->MediaType())) == MEDIA_CLASS_CODEC) {
        return 2;
    }
    return 0;
}

/* ---- RtpInterface ---- */

void RtpChannel::SetDirection(RtpParameters::Dir direction)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    parameters_.direction = direction;
    parameters_.Set(RtpParameters::DIRECTION);
}

// Like SetDirection, this records one of the members GenerateStrmNo waits for. The type also
// decides through InVideoStream whether queues are made-up ids or shared memory, so it should be
// known before CreateQueue is called.
void RtpChannel::SetChannType(RtpParameters::ChannelType type)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    parameters_.type = type;
    parameters_.Set(RtpParameters::TYPE);
}

// Entry for a full parameter update. ApplyParam takes the media lock again, which works because
// the mutex is recursive.
unsigned RtpChannel::UpdateToRtpChannel(RtpParameters& parameters)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // A video sender that is given a fixed, non-zero SSRC first lets the manager look for channels
    // holding the same one. This must come before ApplyParam: CheckFixedSsrc does not compare
    // stream numbers, so after the copy this channel would match its own new SSRC and have it
    // reset to 0.
    if (strmNo_ != RTP_CHANNEL_INVALID_STRMNO && parameters.IsSet(RtpParameters::SSRC) && parameters.fixed &&
        parameters.ssrc != 0 && parameters_.type == RtpParameters::VIDEO_CHAN &&
        parameters_.direction == RtpParameters::SEND) {
        manager_->CheckFixedSsrc(strmNo_, parameters.ssrc);
    }
    return ApplyParam(parameters) == 0 ? 0 : kFailed;
}

// Copies the kept parameters out, including the local ports that ApplyParam read back from the
// media process. No media-process call is made; live figures come from UpdateRealFromRtpChannel.
unsigned RtpChannel::UpdateFromRtpChannel(RtpParameters& parameters)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    parameters_.CopyTo(parameters);
    return 0;
}

// Reads live figures from the media process. The result of the statistics call is not passed on,
// so 0 is returned even when the call fails.
unsigned RtpChannel::UpdateRealFromRtpChannel(RtpParameters& parameters)
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    StreamStatistics statistics;
    // Zeroed first, so that a statistics call that fails without writing reports zeros and not
    // stack contents.
    memset(&statistics, 0, sizeof(statistics));
    (void)NuvzOrizaProcessGetStatistics(strmNo_, &statistics);
    UpdateRealFromRtpManager(parameters, statistics);
    return 0;
}

// Yields an empty pointer when memory runs out, since the allocation is nothrow; callers have to
// test it.
std::unique_ptr<RtpParameters> RtpChannel::NewParameters()
{
    return std::unique_ptr<RtpParameters>(new (std::nothrow) RtpParametersImpl());
}

unsigned RtpChannel::GetBufferPool() { return manager_->GetGlobalBufferPool(); }

// Applies bandwidth settings to the whole user (strmUser_), not to this one stream. A call for
// another user id is ignored without a log line.
void RtpChannel::SetUserParam(unsigned userId, bool detection, bool autoBandwidth)
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (userId != parameters_.userContextId) {
        return;
    }
    // The flags are kept before the call and stay changed even when the media process rejects the
    // record.
    parameters_.bandwidthDetection = detection;
    parameters_.autoBandwidth = autoBandwidth;
    MediaProcessUserParam record;
    memset(&record, 0, sizeof(record));
    // The line bandwidth is not an argument: it comes from the last parameters applied, so
    // ApplyParam should have delivered it before this call.
    record.lineBandwidth = parameters_.maxLineBandwidth;
    record.bandwidthDetect = detection ? 1 : 0;
    record.autoBandwidth = autoBandwidth ? 1 : 0;
    const u32 ret = NuvzOrizaProcessSetUserParam(strmUser_, &record);
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "set rtp param, user param failed:%#x!", ret);
    }
}

/* ---- creating and configuring the media-process stream ---- */

int RtpChannel::CreateStrm()
{
    CHAN_NOTE;
    const unsigned strmNo = GenerateStrmNo();
    // Returns without a log line, because this is a normal state: ConnectQueue may run before
    // direction, type and user are known, and a later ApplyParam tries again.
    if (strmNo == RTP_CHANNEL_INVALID_STRMNO) {
        return -1;
    }
    if (codecQueue_ == 0) {
        CHAN_LOG(LEVEL_ERROR, "rtp channel, create stream failed, codecQueue:0!");
        return -1;
    }
    UpdateStrmNoMap(codecQueue_, strmNo, false);
    u32 ret = NuvzOrizaProcessAddStrmToUser(strmUser_, strmNo);
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "AddStrmToUser failed, strmUser: %#x, rtpStrmNo: %#x.", strmUser_, strmNo);
        return -1;
    }
    // Tells the media process whether codecQueue_ names a shared-memory queue. In callback mode a
    // video stream has just a made-up id, so the flag is 0; an audio stream passes 1 even when the
    // capability is on.
    const bool shared = !(InVideoStream() && videoCallback_);
    ret = NuvzOrizaProcessBindStrmToQueue(strmNo, codecQueue_, shared ? 1u : 0u);
    // The stream was already added to its user, so a failed bind deletes it again. strmNo_ is
    // still invalid at this point, which lets a later caller retry from the start.
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "BindStrmToQueue failed, queue: %#x, rtpStrmNo: %#x, [%d].", codecQueue_, strmNo,
                 static_cast<int>(ret));
        (void)NuvzOrizaProcessDelStrm(strmNo);
        return -1;
    }
    // The control queue is optional, and a failure to attach it does not undo the stream. It is
    // attached here and nowhere else in this class, so ConnectQueue has to store it before it
    // calls CreateStrm.
    if (appCtrlQueue_ != 0) {
        (void)NuvzOrizaProcessAttachAppCtrlQueue(strmNo, appCtrlQueue_);
    }
    // From here on the other methods treat the stream as existing.
    strmNo_ = strmNo;
    for (MediaStream* stream : GetOrignalStream()) {
        CHAN_LOG(LEVEL_INFO, "mc stm %#x, mp stm %#x", stream->StreamId(), strmNo_);
    }
    return 0;
}

// The MediaControl interface returns nothing here, so the result is dropped and a failure shows in
// the log alone. UpdateToRtpChannel runs the same steps and reports the result.
void RtpChannel::SetParam(Parameters& parameters) { (void)ApplyParam(parameters); }

// Merges the new parameters, creates the stream if needed and sends the complete configuration.
// Each call sends the whole StreamParam built from parameters_, not just the members that changed.
int RtpChannel::ApplyParam(Parameters& parameters)
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // The type is checked before anything is copied, so a wrong kind of parameters leaves the
    // channel untouched.
    if (dynamic_cast<RtpParameters*>(&parameters) == nullptr) {
        CHAN_LOG(LEVEL_ERROR, "rtp channel set param, not rtp parameters!");
        return -1;
    }
    // Comes before the stream is created, because CreateStrm takes direction, type and user from
    // parameters_. The copy is kept when creation fails, so ConnectQueue can create the stream
    // once a queue arrives.
    parameters.CopyTo(parameters_);
    // Goes ahead of CreateStrm, which adds the stream to strmUser_.
    manager_->AttachStrmUser(*this);
    if (strmNo_ == RTP_CHANNEL_INVALID_STRMNO && CreateStrm() != 0) {
        CHAN_LOG(LEVEL_ERROR, "rtp channel set param, create stream failed:%#x!", GenerateStrmNo());
        return -1;
    }
    // A negative result, as for an audio stream without a video codec, is stored as 0.
    // UpdateVideoPro differs: it keeps the former protocol in that case.
    const int protocol = GetVideoPro();
    parameters_.videoProtocol = protocol < 0 ? 0 : protocol;
    StreamParam param;
    memset(&param, 0, sizeof(param));
    SwitchParam(param);
    const u32 ret = NuvzOrizaProcessConfigParameter(strmNo_, &param);
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "ConfigParameter error, m_strmNo:%#x, ret:%#x.", strmNo_, ret);
        return -1;
    }
    // Tests the caller's parameters and not the kept ones, so keep-alive is sent again just when
    // this update carries it. Its failure is logged and does not fail the update.
    if (parameters.IsSet(RtpParameters::KEEP_ALIVE)) {
        SetKeepAliveParam();
    }
    /* The ports the media process bound, read back through UpdateFromRtpChannel. */
    parameters_.localRtp.port = param.localRtpAddr.port;
    parameters_.localRtcp.port = param.localRtcpAddr.port;
    parameters_.Set(RtpParameters::LOCAL_ADDRESS);
    // Slot 1 serves as the sign that ConnectQueue has stored the bypass queues. The four 32-bit
    // ids travel in two 64-bit words, the lower slot in the low half: slots 0x11 and 0x22 become
    // 0x0000002200000011. OnDestroy packs them in the same way to switch the bypass off.
    if (bypassQueues_[1] != 0) {
        const u32 result = NuvzOrizaProcessEnableSocketBypass(
            strmNo_, 1, static_cast<u64>(bypassQueues_[0]) | (static_cast<u64>(bypassQueues_[1]) << 32),
            static_cast<u64>(bypassQueues_[2]) | (static_cast<u64>(bypassQueues_[3]) << 32));
        if (result != 0) {
            CHAN_LOG(LEVEL_ERROR, "NuvzOrizaProcessEnableSocketBypass error");
            return -1;
        }
    }
    return 0;
}

// Finds the protocol by asking the video codec in the first stream of this channel. It returns -1
// when there is no stream, no video codec or no readable record; a codec of an unlisted type gives
// RTP_CHANNEL_VIDEO_PROT_NONE. Callers rely on this difference, since a negative value means
// unknown.
int RtpChannel::GetVideoPro()
{
    std::vector<MediaStream*> streams = GetOrignalStream();
    if (streams.empty()) {
        CHAN_LOG(LEVEL_ERROR, "GetOrignalStream error");
        return -1;
    }
    // The encoder is looked for first, so it decides when a stream holds both an encoder and a
    // decoder.
    MediaControl* codec = streams[0]->GetControl(MEDIA_VIDEO_ENCODER);
    if (codec == nullptr) {
        codec = streams[0]->GetControl(MEDIA_VIDEO_DECODER);
    }
    if (codec == nullptr) {
        return -1;
    }
    VideoCodecInterface* video = MediaInterface::InterfaceCast<VideoCodecInterface>(codec);
    if (video == nullptr) {
        CHAN_LOG(LEVEL_ERROR, "Get VideoCodecInterface failed.");
        return -1;
    }
    std::unique_ptr<VideoCodec> record = video->NewParameters();
    if (record == nullptr || video->UpdateFromVideoCodec(*record) != 0) {
        return -1;
    }
    // Codec types 1 to 3 share one protocol and 4 to 7 the other; type 5, for example, gives
    // RTP_CHANNEL_VIDEO_PROT_2. A new codec type outside 1 to 7 falls through to no protocol, and
    // SwitchParam ties the anti-loss setting to the protocol.
    const uint32_t type = record->codecType;
    if (type >= 1 && type <= 3) {
        return RTP_CHANNEL_VIDEO_PROT_1;
    }
    if (type >= 4 && type <= 7) {
        return RTP_CHANNEL_VIDEO_PROT_2;
    }
    return RTP_CHANNEL_VIDEO_PROT_NONE;
}

// Translates parameters_ into the media-process record. The record must be zeroed by the caller:
// members that do not apply, such as the multicast entry or the receive multiplex fields, are left
// as they are.
void RtpChannel::SwitchParam(StreamParam& param) const
{
    const RtpParametersImpl& p = parameters_;
    param.payload = p.payload;
    param.DtmfPayload = static_cast<u8>(p.dtmfPayload);
    param.ulSsrc = p.ssrc;
    param.bFixed = p.fixed ? 1 : 0;
    param.bitrate = p.maxChannelBandwidth;
    param.sessionBitrate = p.maxSessionBandwidth;
    param.LineBitrate = p.maxLineBandwidth;
    param.jitterbufferMs = p.jitter;
    param.sample = p.sample;
    param.autoRemote = p.isAutoRemoteAddress ? 1 : 0;
    param.snpInterval = p.snpInterval;
    param.snpSwitch = p.snpSwitch ? 1 : 0;
    param.extendId = p.extendRtpHeaderId;
    param.arq = p.arq ? 1 : 0;
    param.nack = p.nack ? 1 : 0;
    param.vidProt = p.videoProtocol;
    // An anti-loss type is sent just for a stream with a video protocol. ApplyParam and
    // UpdateVideoPro therefore settle videoProtocol before they call SwitchParam.
    param.antiLoss = p.videoProtocol != 0 ? static_cast<u32>(p.antiLossType) : 0;
    param.protocol = static_cast<u32>(p.transportProtocol);
    PutAddress(param.localRtpAddr, p.localRtp);
    PutAddress(param.localRtcpAddr, p.localRtcp);
    CopyText(param.dev, sizeof(param.dev), p.deviceName, kAddrTextMax);
    param.portRange.low = p.localPortMin;
    param.portRange.high = p.localPortMax;
    param.castType = static_cast<u32>(p.castType);
    PutAddress(param.remoteRtpAddr, p.remoteRtp);
    PutAddress(param.remoteRtcpAddr, p.remoteRtcp);
    param.modifyMode = static_cast<u32>(p.redirectMode);
    param.svcMaxSsrc = p.svcMaxSsrc;
    param.svcMinSsrc = p.svcMinSsrc;
    param.recvMode = static_cast<u32>(p.recvMode);
    // One multicast member is passed on, the first in the list; further ones are not sent.
    if (!p.multiMember.empty()) {
        PutAddress(param.multi[0].rtp, p.multiMember.front().first);
        PutAddress(param.multi[0].rtcp, p.multiMember.front().second);
        param.multiNum = 1;
    }
    // One length steers all three multiplex pairs. A receiver with the RTCP-only value fills the
    // RTCP transmit pair alone. Otherwise the RTP and RTCP transmit pairs both get the length, and
    // the RTCP receive pair is added just for RTP_CHANNEL_MULTIPLEX_RTCP_RX. A sender with the
    // RTCP-only value takes the second path, because the direction is tested too.
    const uint32_t m = p.multiplexLen;
    if (p.direction == RtpParameters::RECV && m == RTP_CHANNEL_MULTIPLEX_RTCP_ONLY) {
        param.rtcpTxMultiLen = m;
        param.rtcpTxMultiId = p.rtcpMultiplexId;
    } else {
        param.rtpMultiLen = m;
        param.rtpMultiId = p.rtpMultiplexId;
        param.rtcpTxMultiLen = m;
        param.rtcpTxMultiId = p.rtcpMultiplexId;
        if (m == RTP_CHANNEL_MULTIPLEX_RTCP_RX) {
            param.rtcpRxMultiLen = m;
            param.rtcpRxMultiId = p.rtcpMultiplexId;
        }
    }
}

// Sends the kept keep-alive settings for an existing stream. The caller holds the media lock and
// has made sure that strmNo_ is valid. Errors are logged and not returned.
void RtpChannel::SetKeepAliveParam()
{
    CHAN_NOTE;
    const RtpParameters::KeepAlive& keepAlive = parameters_.keepAlive;
    MediaProcessKeepAlive record;
    memset(&record, 0, sizeof(record));
    record.interval = keepAlive.interval;
    record.payloadType = keepAlive.pt;
    record.port = keepAlive.addr.port;
    // The limit here is 51 characters, shorter than the 63 used for other addresses.
    CopyText(record.addr, sizeof(record.addr), keepAlive.addr.addressStr, kKeepAliveAddrMax);
    record.multiId = keepAlive.multiplexingId;
    // The log gets the filtered form of the address; the record sent to the media process keeps
    // the full text.
    char masked[MP_ADDR_TEXT_LEN] = {0};
    MediaCtrlIpAdapterFilterIpStr(record.addr, masked, sizeof(masked));
    CHAN_LOG(LEVEL_INFO, "switch keep alive, pt:%u, multiId:%u, interval:%u, port:%u, addr:%s!", record.payloadType,
             record.multiId, record.interval, static_cast<unsigned>(record.port), masked);
    const u32 ret = NuvzOrizaProcessConfigKeepAlive(strmNo_, &record);
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "Stream:%#x, Config keep alive failed:%#x!", strmNo_, ret);
    } else {
        CHAN_LOG(LEVEL_INFO, "Stream:%#x, Config keep alive success!", strmNo_);
    }
}

// Switches the payload type and reads the protocol again from the codec, then sends the full
// configuration. It does not create a stream, unlike ApplyParam, and does not read back local
// ports.
unsigned RtpChannel::UpdateVideoPro(unsigned char payloadType)
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    const int protocol = GetVideoPro();
    // When the codec cannot be asked, the former protocol stays in force, so a payload change
    // alone does not turn the protocol and the anti-loss type off.
    if (protocol >= 0) {
        parameters_.videoProtocol = protocol;
    }
    parameters_.payload = payloadType;
    parameters_.Set(RtpParameters::PAYLOAD);
    StreamParam param;
    memset(&param, 0, sizeof(param));
    SwitchParam(param);
    const u32 ret = NuvzOrizaProcessConfigParameter(strmNo_, &param);
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "ConfigParameter error, m_strmNo:%#x, ret:%#x.", strmNo_, ret);
        return kFailed;
    }
    CHAN_LOG(LEVEL_INFO, "UpdateVideoPro m_strmNo:%#x, pt:%u, protocolType:%d.", strmNo_,
             static_cast<unsigned>(payloadType), parameters_.videoProtocol);
    return 0;
}

// Gives up this channel's fixed SSRC when another video sender takes the same one. If this channel
// holds 0x1234 and is called with 0x1234, its kept value becomes 0; with 0x5678 nothing changes.
// otherStrmNo is used for the log line alone.
void RtpChannel::CheckFixedSsrc(unsigned otherStrmNo, unsigned ssrc)
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (strmNo_ == RTP_CHANNEL_INVALID_STRMNO || parameters_.type != RtpParameters::VIDEO_CHAN ||
        parameters_.direction != RtpParameters::SEND || !parameters_.fixed || parameters_.ssrc == 0 ||
        parameters_.ssrc != ssrc) {
        return;
    }
    // Changes the kept value and sends nothing; the 0 reaches the media process with the next
    // configuration of this stream.
    parameters_.ssrc = 0;
    CHAN_LOG(LEVEL_INFO, "mp stm %#x reset ssrc from %#x because of stm %#x", strmNo_, ssrc, otherStrmNo);
}

/* ---- crypto ---- */

bool RtpChannel::NegotiatedEncrypted() const
{
    return cryptoConfigured_ ||
           (parameters_.IsSet(RtpParameters::CRYPTO_TYPE) && RtpCryptoMapByType(parameters_.cryptoType) != nullptr);
}

// Sends a cipher record to the stream, creating the stream first if needed. The caller's keys are
// wiped on return, on success and failure alike, so a caller that wants to retry has to fill them
// in again.
unsigned RtpChannel::UpdateCryptoInfoToRtpChannel(RtpParameters& parameters)
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // Declared ahead of the first return, so that each exit below runs the wipe. It is destroyed
    // before guard, in reverse order of declaration, so the wipe still happens under the media
    // lock.
    struct WipeCaller {
        RtpParameters& p;
        ~WipeCaller()
        {
            RtpCryptoWipeZirKeys(p.zirCrypto);
            for (RtpParameters::SecCrypto& sec : p.secCrypto) {
                RtpCryptoWipeSecKeys(sec);
            }
            RtpCryptoWipeSrtpKeys(p.srtpCrypto);
        }
    } wipeCaller{parameters};

    if (strmNo_ == RTP_CHANNEL_INVALID_STRMNO && CreateStrm() != 0) {
        CHAN_LOG(LEVEL_ERROR, "rtp channel set param, create stream failed:%#x!", GenerateStrmNo());
        return kFailed;
    }
    const uint32_t kind = RtpCryptoRecordKind(parameters.cryptoType);
    // Must be tested before parameters_.cryptoType is overwritten below; after that, the check
    // would see the new type and a request to drop the cipher could pass.
    if (kind == MP_CRYPTO_NONE && NegotiatedEncrypted()) {
        CHAN_LOG(LEVEL_ERROR, "crypto type %d refused, m_strmNo:%#x is encrypted with crypto type %d.",
                 parameters.cryptoType, strmNo_, parameters_.cryptoType);
        return kFailed;
    }
    // Stored before the record is built or sent. If a later step fails, the channel still counts
    // as asking for the cipher, and StartStrm refuses a stream that has had no record.
    parameters_.cryptoType = parameters.cryptoType;
    parameters_.Set(RtpParameters::CRYPTO_TYPE);
    /* The kept copies serve the print: algorithms and lengths, no keys. */
    switch (kind) {
        case MP_CRYPTO_ZIR:
            parameters_.zirCrypto = parameters.zirCrypto;
            RtpCryptoWipeZirKeys(parameters_.zirCrypto);
            break;
        case MP_CRYPTO_SEC:
            parameters_.secCrypto = parameters.secCrypto;
            for (RtpParameters::SecCrypto& sec : parameters_.secCrypto) {
                RtpCryptoWipeSecKeys(sec);
            }
            break;
        case MP_CRYPTO_SRTP:
            parameters_.srtpCrypto = parameters.srtpCrypto;
            RtpCryptoWipeSrtpKeys(parameters_.srtpCrypto);
            break;
        default:
            break;
    }
    StreamEncryptParam record;
    if (RtpCryptoBuildRecord(parameters, record) != RTP_CRYPTO_BUILD_OK) {
        /* A half-filled record would key the stream with a truncated or
         * empty key: nothing is sent. */
        CHAN_LOG(LEVEL_ERROR, "ConfigEncrypt not sent, m_strmNo:%#x, crypto type %d.", strmNo_,
                 parameters.cryptoType);
        return kFailed;
    }
    const u32 ret = NuvzOrizaProcessConfigEncrypt(strmNo_, &record);
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    // Tested after the record has been cleared, so the keys leave this stack copy whether or not
    // the media process accepted them.
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "ConfigEncrypt error, m_strmNo:%#x, ret:%#x.", strmNo_, ret);
        return kFailed;
    }
    // Set on success alone; a failed update leaves the former value. An accepted record without a
    // cipher gives false, and StartStrm still lets such a stream start because NegotiatedEncrypted
    // is false as well.
    cryptoConfigured_ = kind != MP_CRYPTO_NONE;
    return 0;
}

/* ---- start, stop, create, destroy ---- */

int RtpChannel::OnCreate()
{
    SetStatus(ZOrizaControl::CREATED);
    videoCallback_ = MediaGetCapability(kVideoCallbackCap) != 0;
    return 0;
}

// Enables the stream after three checks: it exists, it is not running yet, and a cipher that was
// asked for has been configured. Starting twice is not an error and returns 0. The caller holds
// the media lock.
int RtpChannel::StartStrm()
{
    if (strmNo_ == RTP_CHANNEL_INVALID_STRMNO) {
        CHAN_LOG(LEVEL_ERROR, "Start err, m_strmNo = INVAILD_STRMNO.");
        return -1;
    }
    if (ControlStatus() == ZOrizaControl::RUNNING) {
        CHAN_LOG(LEVEL_WARNING, "rtp channel has been started.");
        return 0;
    }
    // Holds back a stream whose crypto type asks for a cipher while no record has been accepted.
    // The order for an encrypted channel is therefore parameters, UpdateCryptoInfoToRtpChannel,
    // then start.
    if (NegotiatedEncrypted() && !cryptoConfigured_) {
        CHAN_LOG(LEVEL_ERROR, "Start err, m_strmNo:%#x has no crypto configured.", strmNo_);
        return -1;
    }
    const u32 ret = NuvzOrizaProcessEnableStrm(strmNo_);
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "NuvzOrizaProcessEnableStrm error.");
        return -1;
    }
    SetStatus(ZOrizaControl::RUNNING);
    return 0;
}

// A refused start is visible in the log and in the status, which does not become RUNNING; the
// interface has no result to return.
void RtpChannel::OnStart(MediaStream* stream)
{
    (void)stream;
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    (void)StartStrm();
}

// Disables the stream but keeps it, with its queue binding and cipher state, so that OnStart can
// enable it again.
void RtpChannel::OnStop(MediaStream* stream)
{
    (void)stream;
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (strmNo_ == RTP_CHANNEL_INVALID_STRMNO) {
        CHAN_LOG(LEVEL_ERROR, "rtp has not been set param.");
        return;
    }
    if (ControlStatus() != ZOrizaControl::RUNNING) {
        CHAN_LOG(LEVEL_WARNING, "rtp channel has been stopped.");
        return;
    }
    const u32 ret = NuvzOrizaProcessDisableStrm(strmNo_);
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "NuvzOrizaProcessDisableStrm error, m_strmNo:%#x, ret:%#x.", strmNo_, ret);
    }
    // Set even when the disable call failed. A later OnStart then calls enable again instead of
    // returning early because the status is RUNNING.
    SetStatus(ZOrizaControl::STOPPED);
}

// Deletes the media-process stream and leaves the user. The queue ids stay, so a later ApplyParam
// could create a stream again; the destructor frees them. A second call finds no stream and goes
// straight to DetachStrmUser.
void RtpChannel::OnDestroy()
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    if (strmNo_ != RTP_CHANNEL_INVALID_STRMNO) {
        // The bypass is switched off while the stream still exists, because the call names it by
        // strmNo_.
        if (bypassQueues_[1] != 0) {
            (void)NuvzOrizaProcessEnableSocketBypass(
                strmNo_, 0, static_cast<u64>(bypassQueues_[0]) | (static_cast<u64>(bypassQueues_[1]) << 32),
                static_cast<u64>(bypassQueues_[2]) | (static_cast<u64>(bypassQueues_[3]) << 32));
        }
        (void)NuvzOrizaProcessDelStrm(strmNo_);
        strmNo_ = RTP_CHANNEL_INVALID_STRMNO;
        // The accepted cipher record belonged to the deleted stream. With the flag cleared, a new
        // stream needs its own record before StartStrm enables it.
        cryptoConfigured_ = false;
    }
    manager_->DetachStrmUser(*this);
}

/* ---- queues ---- */

int RtpChannel::CreateQueue(unsigned& queueId)
{
    CHAN_NOTE;
    if (videoCallback_ && InVideoStream()) {
        queueId = CreateQueueId();
        return 0;
    }
    return CreateShmQueue(MediaGetRtpQueueSize(), queueId);
}

// As above, but with the size chosen by the caller; 0 selects the default. In callback mode the
// size has no effect.
int RtpChannel::CreateQueue(unsigned size, unsigned& queueId)
{
    CHAN_NOTE;
    if (videoCallback_ && InVideoStream()) {
        queueId = CreateQueueId();
        return 0;
    }
    const unsigned count = size != 0 ? size : MediaGetRtpQueueSize();
    if (CreateShmQueue(count, queueId) != 0) {
        return -1;
    }
    CHAN_LOG(LEVEL_INFO, "create queue size %u", count);
    return 0;
}

// Creates and initialises a shared-memory queue of count buffers. queueId is written at the end,
// so it keeps its old value when a step fails.
int RtpChannel::CreateShmQueue(unsigned count, unsigned& queueId)
{
    OsShmQueAttr attr;
    memset(&attr, 0, sizeof(attr));
    snprintf(attr.name, sizeof(attr.name), "%s", RTP_CHANNEL_QUEUE_NAME);
    attr.sizeType = RTP_CHANNEL_QUEUE_SIZE_CLASS;
    attr.buffNum = count;
    u32 id = 0;
    if (OsShmAdvancedBuffCreateQueue(&attr, &id) != 0) {
        CHAN_LOG(LEVEL_ERROR, "create queue faield!");
        return -1;
    }
    if (OsShmAdvancedInitQueue(id, RTP_CHANNEL_QUEUE_SERVER) != 0) {
        CHAN_LOG(LEVEL_ERROR, "init queue faield!");
        return -1;
    }
    // A stream holds a few packets at a time: the freed ones are reused
    // first, so the queue's pages in use stay few.
    (void)OsShmAdvancedReuseFreedFirst(id);
    queueId = id;
    return 0;
}

void RtpChannel::DestoryQueue(unsigned queueId)
{
    CHAN_NOTE;
    (void)OsShmAdvancedDestroyQueue(queueId, RTP_CHANNEL_QUEUE_SERVER);
}

void RtpChannel::ActivateQueue(unsigned queueId, bool active)
{
    CHAN_NOTE;
    (void)OsShmAdvancedActivateQueue(queueId, active ? 1u : 0u);
}

// Takes over the queues of a neighbouring control, and what they mean depends on the peer. A T120
// channel supplies bypass queues, a codec or a transfer device the media queue; other peers are
// ignored. This may be the call that creates the stream, if the parameters came first.
void RtpChannel::ConnectQueue(std::vector<unsigned>& queues, MediaControl& peer)
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    const unsigned type = static_cast<unsigned>(peer.MediaType());
    if (type == MEDIA_T120_CHANNEL) {
        // Checked before the copy, which reads exactly RTP_CHANNEL_BYPASS_QUEUES entries. The
        // queues are just stored here; the next successful ApplyParam hands them to the media
        // process.
        if (queues.size() < RTP_CHANNEL_BYPASS_QUEUES) {
            CHAN_LOG(LEVEL_ERROR, "rtp connect queue failed, queue num:%zu!", queues.size());
            return;
        }
        std::copy(queues.begin(), queues.begin() + RTP_CHANNEL_BYPASS_QUEUES, bypassQueues_);
        CHAN_LOG(LEVEL_INFO, "rtp connect queue succeed!");
        return;
    }
    const bool codec = MediaClassIndex(type) == MEDIA_CLASS_CODEC;
    if (!codec && type != DEVICE_TRANSFER) {
        return;
    }
    if (queues.empty()) {
        CHAN_LOG(LEVEL_ERROR, "rtp connect queue failed, queue num:0!");
        return;
    }
    // Entry 0 is the media queue. Entry 2, the control queue, is taken from codecs alone and needs
    // a list of three or more; with two entries appCtrlQueue_ keeps its value.
    codecQueue_ = queues[0];
    if (codec && queues.size() > 2) {
        appCtrlQueue_ = queues[2];
    }
    // Fails quietly while direction, type or user is missing. codecQueue_ is already stored, so
    // ApplyParam can create the stream later.
    if (strmNo_ == RTP_CHANNEL_INVALID_STRMNO) {
        (void)CreateStrm();
    }
    if (strmNo_ != RTP_CHANNEL_INVALID_STRMNO) {
        CHAN_LOG(LEVEL_INFO, "rtp connect queue:%#x succeed!", codecQueue_);
    }
}

// The cast picks the RtpInterface part of this object, whose address can differ from that of the
// channel itself.
MediaInterface::AsInterface* RtpChannel::Interfaces() { return static_cast<RtpInterface*>(this); }

/* ---- key frames and bit rate ---- */

int RtpChannel::RequestIframe()
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    u32 ret = 0;
    if (parameters_.iFrameType == RTP_CHANNEL_IFRAME_FIR) {
        ret = NuvzOrizaProcessFirRequest(strmNo_);
    } else if (parameters_.iFrameType == RTP_CHANNEL_IFRAME_PLI) {
        ret = NuvzOrizaProcessPliFeedBack(strmNo_);
    } else {
        CHAN_LOG(LEVEL_ERROR, "unsupported iFrameType %d", parameters_.iFrameType);
        return -1;
    }
    // Counts attempts, including those the media process rejects. RecvIframeRequest adds to the
    // same counter, so Print shows sent and received requests together.
    iFrameCount_++;
    if (ret != 0) {
        CHAN_LOG(LEVEL_ERROR, "request iframe failed, strmNo[%#x], iFrameType[%d], ret[%#x]", strmNo_,
                 parameters_.iFrameType, ret);
        return -1;
    }
    return 0;
}

// A receiver sends a request to the other side, a sender an indication about its own rate. A
// channel set to both directions matches neither branch and gets kFailed.
unsigned RtpChannel::RequestFlowControl(unsigned bitrate)
{
    CHAN_NOTE;
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    u32 ret = 0;
    if (parameters_.direction == RtpParameters::RECV) {
        ret = NuvzOrizaProcessSendFlowRequest(strmNo_, bitrate);
        if (ret != 0) {
            CHAN_LOG(LEVEL_ERROR, "NuvzOrizaProcessSendFlowRequest failed, strmNo[%#x], bitrate[%u]", strmNo_,
                     bitrate);
        }
    } else if (parameters_.direction == RtpParameters::SEND) {
        ret = NuvzOrizaProcessSendFlowIndication(strmNo_, bitrate);
        if (ret != 0) {
            CHAN_LOG(LEVEL_ERROR, "NuvzOrizaProcessSendFlowIndication failed, strmNo[%#x], bitrate[%u]", strmNo_,
                     bitrate);
        }
    } else {
        CHAN_LOG(LEVEL_ERROR, "unsupported direction %d", parameters_.direction);
        return kFailed;
    }
    // Records the last rate asked for, even if the call failed; Print shows this value. The return
    // value is what tells whether the media process took it.
    flowControlBandwidth_ = bitrate;
    return ret == 0 ? 0 : kFailed;
}

/* ---- statistics ---- */

void RtpChannel::UpdateRealFromRtpManager(RtpParameters& parameters, const StreamStatistics& statistics)
{
    std::vector<MediaStream*> streams = GetOrignalStream();
    MediaControl* next = streams.empty() ? nullptr : streams[0]->NextControl(*this);
    if (next != nullptr && static_cast<unsigned>(next->MediaType()) == MEDIA_AUDIO_DECODER) {
        AudioCodecInterface* audio = MediaInterface::InterfaceCast<AudioCodecInterface>(next);
        std::unique_ptr<AudioCodec> record = audio != nullptr ? audio->NewParameters() : nullptr;
        if (record != nullptr && audio->UpdateRealFromAudioCodec(*record) == 0) {
            /* The decoder reports its four figures in two 64-bit words. */
            MediaProcessExternalJitter jitter;
            memset(&jitter, 0, sizeof(jitter));
            // Each word carries one value in its low half and one in its high half. A first word
            // of 0x0000000500000014 gives totalDelay 20 and secondDelay 5. totalDelay alone is
            // signed, so a low half of 0xFFFFFFFF reads as -1.
            jitter.totalDelay = static_cast<i32>(record->realInfo.first & 0xFFFFFFFFu);
            jitter.secondDelay = static_cast<u32>(record->realInfo.first >> 32);
            jitter.netJitter = static_cast<u32>(record->realInfo.second & 0xFFFFFFFFu);
            jitter.curJitter = static_cast<u32>(record->realInfo.second >> 32);
            if (NuvzOrizaProcessSetExternalJitter(strmNo_, &jitter) != 0) {
                CHAN_LOG(LEVEL_ERROR, "set external jitter failed!");
            }
        }
    }
    RtpParameters::RealTime& real = parameters.realTime;
    // The media process figure is multiplied by eight: 16000 is reported as 128000.
    // PrintStatistics uses the same factor, so both views agree.
    real.bitRate = statistics.bitRate * 8u;
    real.lostPer = statistics.lostPer;
    real.lostPackets = statistics.lostPackets;
    real.jitter = statistics.jbNetJitter;
    real.delay = statistics.delay;
    real.netLostPer = statistics.netLostPer;
    real.totalPackets = statistics.totalPackets;
    real.totalControlRecvPackets = statistics.totalControlRecvPackets;
    parameters.Set(RtpParameters::REAL_TIME);
}

/* ---- events ---- */

template <class Call> void RtpChannel::ForEachRtpNotify(Call call)
{
    ZOrizaControl& self = *this;
    Subject<ZOrizaControl>::ForEachObserver<RtpNotify>([&](RtpNotify& notify) { call(notify, self); });
}

// Turns the fixed array into a list for observers. It trusts flows.num as an index limit, so both
// callers check it against RTP_CHANNEL_FLOWS_MAX first.
std::vector<RtpParameters::Flow> RtpChannel::MakeFlows(const StreamMultiFlow& flows) const
{
    std::vector<RtpParameters::Flow> list;
    list.reserve(flows.num);
    for (u32 i = 0; i < flows.num; i++) {
        RtpParameters::Flow flow;
        flow.ssrc = flows.items[i].ssrc;
        flow.rate = flows.items[i].rate;
        // The length is bounded by the field size, so an address that fills the field without a
        // terminator is still read within bounds.
        flow.remoteIp.assign(flows.items[i].addr, strnlen(flows.items[i].addr, sizeof(flows.items[i].addr)));
        list.push_back(flow);
    }
    return list;
}

// Passes on a rate request from the media process. Too large a count drops the whole event, not
// just the surplus entries.
void RtpChannel::RecvFlowRequest(const StreamMultiFlow& flows)
{
    if (flows.num > RTP_CHANNEL_FLOWS_MAX) {
        CHAN_LOG(LEVEL_ERROR, "flows num[%u] err", flows.num);
        return;
    }
    std::vector<RtpParameters::Flow> list = MakeFlows(flows);
    ForEachRtpNotify([&](RtpNotify& notify, ZOrizaControl& self) { notify.RecvFlowRequest(self, list); });
}

// Same path as RecvFlowRequest, including the limit that MakeFlows depends on, but it ends in the
// observers' indication callback.
void RtpChannel::RecvFlowIndication(const StreamMultiFlow& flows)
{
    if (flows.num > RTP_CHANNEL_FLOWS_MAX) {
        CHAN_LOG(LEVEL_ERROR, "flows num[%u] err", flows.num);
        return;
    }
    std::vector<RtpParameters::Flow> list = MakeFlows(flows);
    ForEachRtpNotify([&](RtpNotify& notify, ZOrizaControl& self) { notify.RecvFlowIndication(self, list); });
}

// Observers run first and without the lock; the lock is taken afterwards, just for the counter.
void RtpChannel::RecvIframeRequest()
{
    ForEachRtpNotify([](RtpNotify& notify, ZOrizaControl& self) { notify.RecvIframeRequest(self); });
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    iFrameCount_++;
}

void RtpChannel::RecvBitrateReq(unsigned bitrate)
{
    ForEachRtpNotify([&](RtpNotify& notify, ZOrizaControl& self) { notify.RecvRateAdjustRequest(self, bitrate); });
}

void RtpChannel::RecvReduceSendBitRate(unsigned bitrate)
{
    ForEachRtpNotify([&](RtpNotify& notify, ZOrizaControl& self) { notify.RecvReduceSendBitRate(self, bitrate); });
}

// Copies the loss figures into the observers' own record type; the channel itself changes nothing
// in response.
void RtpChannel::RecvFecRequest(const StreamFecAdjust& fec)
{
    RtpParameters::Fec record;
    record.lossRate = fec.lossRate;
    record.consecutiveLost = fec.constLostNum;
    ForEachRtpNotify([&](RtpNotify& notify, ZOrizaControl& self) { notify.RecvAdjustFec(self, record); });
}

// Reacts to a new payload type in the received stream: log, tell the observers, then reconfigure.
// The lock is held in two separate stretches, with the observers called between them.
void RtpChannel::RecvPayloadChanged(unsigned char payloadType)
{
    {
        std::lock_guard<std::recursive_mutex> guard(GetLock());
        CHAN_LOG(LEVEL_INFO, "recv pt change from %u into %u", static_cast<unsigned>(parameters_.payload),
                 static_cast<unsigned>(payloadType));
    }
    // Comes before UpdateVideoPro, so a codec change made by an observer is seen when the protocol
    // is read again.
    ForEachRtpNotify([&](RtpNotify& notify, ZOrizaControl& self) { notify.RecvPayloadConflict(self, payloadType); });
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    // A video channel with user context 0 leaves a non-zero payload type to its observers and does
    // not reconfigure itself. Payload type 0, or an audio channel, goes on to UpdateVideoPro.
    if (InVideoStream() && payloadType != 0 && parameters_.userContextId == 0) {
        return;
    }
    (void)UpdateVideoPro(payloadType);
}

/* ---- print ---- */

namespace {

/* Appends one formatted line; false when it does not format whole. */
bool AppendLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Adds a line completely or not at all. vsnprintf returns the length it needed, so 1023 characters
// fit into the buffer with the terminator, while 1024 give false and leave out unchanged.
bool AppendLine(std::string& out, const char* format, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(line)) {
        return false;
    }
    out.append(line, static_cast<size_t>(n));
    return true;
}

// Gives the filtered form of an address for printed output. The buffer starts zeroed, so it reads
// as an empty string if the filter writes nothing.
std::string Masked(const std::string& address)
{
    char masked[MP_ADDR_TEXT_LEN] = {0};
    MediaCtrlIpAdapterFilterIpStr(address.c_str(), masked, sizeof(masked));
    return masked;
}

}  // namespace

// Prints algorithms and lengths from the kept copies, whose keys UpdateCryptoInfoToRtpChannel has
// wiped. A failed header line for SRTP or ZIR returns a text starting with "get RtpChannel", which
// Print recognises; a failed line for a single key or SEC entry adds a remark and goes on.
std::string RtpChannel::PrintCrypto() const
{
    const RtpParametersImpl& p = parameters_;
    std::string out;
    if (!AppendLine(out, "Crypto: %d   [CRYPTO_SEC: 1, CRYPTO_SRTP: 2, CRYPTO_ZIR: 3]\r\n", p.cryptoType)) {
        return std::string();
    }
    switch (RtpCryptoRecordKind(p.cryptoType)) {
        case MP_CRYPTO_SRTP: {
            const RtpParameters::SrtpCrypto& s = p.srtpCrypto;
            if (!AppendLine(out,
                            "srtp encAlg[%-4d],authAlg        [%-4d], mkiMethod   [%-4d], keyDeriveRate[%-4d] \r\n"
                            "isRtpEnc   [%-4d],isRtpAuth      [%-4d], isRtcpEnc   [%-4d], isRtcpAuth   [%-4d] \r\n"
                            "rtpKeySize [%-4u],rtpAuthKeySize [%-4u], rtpSaltSize [%-4u] \r\n"
                            "rtcpKeySize[%-4u],rtcpAuthKeySize[%-4u], rtcpSaltSize[%-4u] \r\n",
                            static_cast<int>(s.words[0]), static_cast<int>(s.words[1]), static_cast<int>(s.words[2]),
                            static_cast<int>(s.words[3]), s.bytes[0], s.bytes[1], s.bytes[2], s.bytes[3],
                            s.masterKeyLength, s.word5, s.masterSaltLength, s.trailingWords[0], s.trailingWords[1],
                            s.trailingWords[2])) {
                return "get RtpChannel srtp fail";
            }
            for (const RtpParameters::SrtpCrypto::SrtpKey& key : s.keys) {
                if (!AppendLine(out, "mkiSize[%-4u],keyLife[%-4u] \r\n", key.mkiLength, key.keyWord)) {
                    out += "error keyvalue";
                }
            }
            break;
        }
        case MP_CRYPTO_ZIR: {
            const RtpParameters::ZirCrypto& z = p.zirCrypto;
            if (!AppendLine(out, "zir ivLen[%u],aadLen[%u]\r\n", z.ivLength, z.aadLength)) {
                return "get RtpChannel zirCrypto fail";
            }
            for (const RtpParameters::ZirCrypto::ZirKey& key : z.keys) {
                if (!AppendLine(out, "cipherAlgorith[%d],payload[%u], keyLen[%u]\r\n",
                                static_cast<int>(key.algorithm), static_cast<unsigned>(key.payloadType),
                                key.keyLength)) {
                    out += "error keyvalue";
                }
            }
            break;
        }
        case MP_CRYPTO_SEC:
            for (const RtpParameters::SecCrypto& sec : p.secCrypto) {
                if (!AppendLine(out,
                                "isEnc  [%-4d],   encAlg     [%-4d], encKeySize[%-4u], isAuth[%-4d]\r\n"
                                "authAlg[%-4d],   authKeySize[%-4u], syncFlag  [%-4d], rawPt [%d]r\n",
                                sec.encryptKeyByte, static_cast<int>(sec.encryptKeyWord), sec.encryptKeyLength,
                                sec.authKeyByte, static_cast<int>(sec.authKeyWord), sec.authKeyLength,
                                static_cast<int>(sec.trailingWord1), static_cast<int>(sec.trailingWord2))) {
                    out += "error keyvalue";
                }
            }
            break;
        default:
            out += "no encrypt\r\n";
            break;
    }
    return out;
}

// Fetches fresh figures at each call. Because the record is zeroed first, a channel without a
// stream prints zeros if the call writes nothing.
std::string RtpChannel::PrintStatistics()
{
    CHAN_NOTE;
    StreamStatistics s;
    if (memset_s(&s, sizeof(s), 0, sizeof(s)) != EOK) {
        CHAN_LOG(LEVEL_ERROR, "memset failed");
        return std::string();
    }
    (void)NuvzOrizaProcessGetStatistics(strmNo_, &s);
    std::string out = "------------- Statistics --------------------\r\n";
    if (!AppendLine(out, "%s: %u %s: %u %s: %u %s: %u %s: %u %s: %u %s: %u\r\n", "bitRate", s.bitRate * 8u,
                    "lostPer", s.lostPer, "lostPackets", s.lostPackets, "jitter", s.jbNetJitter, "delay", s.delay,
                    "netLostPer", s.netLostPer, "totalPackets", s.totalPackets)) {
        CHAN_LOG(LEVEL_ERROR, "get RtpChannel Real-time params failed!");
    }
    return out;
}

// Builds the full state text under the media lock, so the values belong together. If a line in the
// parameter part does not fit, the result is a short message naming that part, and the text
// gathered so far is dropped.
std::string RtpChannel::Print()
{
    std::lock_guard<std::recursive_mutex> guard(GetLock());
    const RtpParametersImpl& p = parameters_;
    std::string out;
    if (!AppendLine(out, "%s: %#-13x %s: %#-13x %s: %#-13x %s: %#-13x\r\n%s: %d[SEND: 1, RECV: 2, SENDRECV: 3]\r\n",
                    "ChannelId", channelId_, "StrmUser", strmUser_, "StrmNo", strmNo_, "CodecQueue", codecQueue_,
                    "Direction", p.direction)) {
        return "get RtpChannel ChannelId failed!";
    }
    if (!AppendLine(out, "ChannelType: %d   [AUDIO_CHAN: 0, VIDEO_CHAN: 1, AUX_CHAN: 2]\r\n", p.type) ||
        !AppendLine(out, "------------- Parameters --------------------\r\n")) {
        return "get RtpChannel ChannelType failed!";
    }
    if (!AppendLine(out, "%s: %-10u %s: %-10u %s: %-10u %s: %-10u %s: %-10u %s: %-10u\r\n", "UserId",
                    p.userContextId, "Payload", static_cast<unsigned>(p.payload), "LineBandwidth", p.maxLineBandwidth,
                    "SessionBandwidth", p.maxSessionBandwidth, "ChannelBandwidth", p.maxChannelBandwidth, "Sample",
                    p.sample)) {
        return "get RtpChannel UserId failed!";
    }
    if (!AppendLine(out, "%-10s: %#-10x %-10s: %#-10x %-10s: %#-10x %-10s: %-10u\r\n", "Ssrc", p.ssrc, "MinSsrc",
                    p.svcMinSsrc, "MaxSsrc", p.svcMaxSsrc, "Jitter", p.jitter)) {
        return "get RtpChannel Ssrc failed!";
    }
    if (!AppendLine(out, "%-10s: %-10u %-10s: %-10u %-10s: %-10u %-10s: %-10u\r\n", "extHeadId", p.extendRtpHeaderId,
                    "RtpMulLen", static_cast<unsigned>(p.multiplexLen), "RtpMultiId",
                    static_cast<unsigned>(p.rtpMultiplexId), "RtcpMulId", static_cast<unsigned>(p.rtcpMultiplexId))) {
        return "get RtpChannel ExtendRtpHeaderId failed!";
    }
    // Masked returns a temporary string. It lives until the end of the full expression, so its
    // c_str() stays valid during the AppendLine call.
    if (!AppendLine(out, "%-10s: %-10s %-10s: %-10u %-10s: %-10u %-10s: %-10u %-10s: %-10u\r\n", "keepAlive",
                    Masked(p.keepAlive.addr.addressStr).c_str(), "port", static_cast<unsigned>(p.keepAlive.addr.port),
                    "interval", p.keepAlive.interval, "multiId", p.keepAlive.multiplexingId, "pt", p.keepAlive.pt)) {
        return "get RtpChannel keepAlive failed!";
    }
    if (!AppendLine(out, "%-10s: %#-10x %-10s: %#-10x %-10s: %#-10x %-10s: %-10d\r\n", "arq",
                    static_cast<unsigned>(p.arq), "Nack", static_cast<unsigned>(p.nack), "AntiLoss",
                    static_cast<unsigned>(p.antiLossType), "vidPort", p.videoProtocol)) {
        return "get RtpChannel recovery failed!";
    }
    if (!AppendLine(out, "%-10s: %-10s %-10s: %-10u %-10s: %-10s\r\n%-10s: %-10s %-10s: %-10u\r\n", "local",
                    Masked(p.localRtp.addressStr).c_str(), "port", static_cast<unsigned>(p.localRtp.port), "device",
                    p.deviceName.c_str(), "remote", Masked(p.remoteRtp.addressStr).c_str(), "port",
                    static_cast<unsigned>(p.remoteRtp.port))) {
        return "get RtpChannel address failed!";
    }
    const std::string crypto = PrintCrypto();
    // Compares the first 14 characters, exactly the length of "get RtpChannel". The failure texts
    // in PrintCrypto must keep this beginning, or they would be printed as if they were crypto
    // details.
    if (crypto.compare(0, 14, "get RtpChannel") == 0) {
        return crypto;
    }
    out += crypto;
    out += PrintStatistics();
    out += "------------- Flow Control Params --------------------\r\n";
    // Unlike the parameter lines above, a failure here is just logged, and the text built so far
    // is still returned.
    if (!AppendLine(out, "%s: %u %s: %u\r\n", "IframeCount", iFrameCount_, "flowControlBandwidth",
                    flowControlBandwidth_)) {
        CHAN_LOG(LEVEL_ERROR, "get RtpChannel flow control params failed!");
    }
    return out;
}
