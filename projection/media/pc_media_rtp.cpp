// RTP parameter JSON, multiplex flags and media crypto of the projection streams.
#include "pc_media_rtp.h"

#include <cjson/cJSON.h>
#include <json/value.h>

#include <cstdlib>
#include <cstring>

#include "media_client_trans.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_session.h"
#include "pc_util.h"
#include "secbnd.h"
#include "pc_media.h"

#define MEDIA_LOG(level, ...) ProjectionClientLogPrint((level), PC_MEDIA_LOG_SOURCE, __LINE__, __VA_ARGS__)

namespace {


ProjectionClientHttpClientGlbMngrT *Mngr()
{
    return ProjectionClientGetHttpsClientGlbMngr();
}

constexpr u32 kUnknownContext = 0xFFFFFFFFu;
constexpr u32 kSessionIdReceived = 1; // HTTPS record's mediaWord1 after the session-id response

// ServiceContextId by stream kind.
u32 UserContextId(u32 kind)
{
    static const u32 kContext[WIRELESS_MEDIA_TYPE_NUM] = {1, 1, 1, 2, 1, 1, 3};
    return kind < WIRELESS_MEDIA_TYPE_NUM ? kContext[kind] : kUnknownContext;
}

bool NetworkAteOn(const ProjectionClientGlbCfg *cfg)
{
    return cfg != nullptr && cfg->currentAudio.zovEVE != 0;
}

u32 StreamBandwidth(u32 kind)
{
    switch (kind) {
    case WIRELESS_MEDIA_AUDIO_SHARE:
    case WIRELESS_MEDIA_VIDEO:
    case WIRELESS_MEDIA_MOUSE:
    case WIRELESS_MEDIA_DOVI_AUDIO:
    case WIRELESS_MEDIA_AUDIO: {
        ProjectionClientMediaBasic *block = nullptr;
        ProjectionClientGetGlbCtlBlock(&block);
        u32 rate = block != nullptr ? block->vidChannelParams.uiMaxDataRate : 0;
        MEDIA_LOG(PC_LOG_INFO, "get type %d video bandwidth is %u", static_cast<int>(kind), rate);
        return rate;
    }
    case WIRELESS_MEDIA_DOVI_VIDEO:
    case WIRELESS_MEDIA_MIRROR_VIDEO:
        return PC_RTP_BANDWIDTH_MAX;
    default:
        return 0;
    }
}

u32 ClampBandwidth(u32 rate)
{
    if (rate < PC_RTP_BANDWIDTH_MIN) {
        return PC_RTP_BANDWIDTH_MIN;
    }
    return rate > PC_RTP_BANDWIDTH_MAX ? PC_RTP_BANDWIDTH_MAX : rate;
}

void LogMultiplexFlag(u16 flag)
{
    MEDIA_LOG(PC_LOG_INFO, "Set mul: Index=%u Type=%u Resv=%u Flag=%u",
              static_cast<u32>((flag >> PC_MUX_INDEX_SHIFT) & PC_MUX_INDEX_MASK),
              static_cast<u32>((flag >> PC_MUX_TYPE_SHIFT) & PC_MUX_TYPE_MASK),
              static_cast<u32>((flag >> PC_MUX_RESV_SHIFT) & PC_MUX_RESV_MASK), static_cast<u32>(flag));
}

// An address object {"addressStr", "port"}; false when it cannot be added.
bool AddAddress(cJSON *parent, const char *name, const char *address, u32 port)
{
    cJSON *obj = cJSON_CreateObject();
    if (obj == nullptr) {
        return false;
    }
    if (cJSON_AddStringToObject(obj, "addressStr", address) == nullptr ||
        cJSON_AddNumberToObject(obj, "port", port) == nullptr || !cJSON_AddItemToObject(parent, name, obj)) {
        cJSON_Delete(obj);
        return false;
    }
    return true;
}

std::string PrintAndFree(cJSON *root)
{
    std::string text;
    char *printed = cJSON_Print(root);
    if (printed != nullptr) {
        text = printed;
        cJSON_free(printed);
    }
    cJSON_Delete(root);
    return text;
}

// The mirror multicast form of the address members.
void AddMirrorMulticast(cJSON *root, const ProjectionClientHttpClientGlbMngrT *http)
{
    const char *local = http->localAddr;
    const char *remote = http->addrInfo.addr;
    cJSON_AddNumberToObject(root, "castType", 1);
    AddAddress(root, "localRtp", local, http->multicastPort);
    AddAddress(root, "localRtcp", local, http->multicastPort);
    cJSON *members = cJSON_CreateArray();
    cJSON *member = cJSON_CreateObject();
    if (members != nullptr && member != nullptr) {
        AddAddress(member, "remoteRtp", remote, http->remoteRtpPort);
        AddAddress(member, "remoteRtcp", remote, http->remoteRtpPort);
        char *text = cJSON_PrintUnformatted(member);
        cJSON_AddItemToArray(members, member);
        member = nullptr;
        MEDIA_LOG(PC_LOG_INFO, "multiMember %s", text != nullptr ? text : "");
        cJSON_free(text);
        cJSON_AddItemToObject(root, "multiMember", members);
        members = nullptr;
    }
    cJSON_Delete(member);
    cJSON_Delete(members);
    AddAddress(root, "remoteRtp", http->multicastAddr, http->multicastPort);
    AddAddress(root, "remoteRtcp", remote, http->remoteRtpPort);
    MEDIA_LOG(PC_LOG_INFO, "MIRROR_VIDEO addr[%s] port[%u]", http->multicastAddr, http->multicastPort);
}

bool MirrorMulticastInUse(u32 kind, const ProjectionClientHttpClientGlbMngrT *http)
{
    return kind == WIRELESS_MEDIA_MIRROR_VIDEO && PcWordGet(http->mediaWord1) == static_cast<i32>(kSessionIdReceived) &&
           http->multicastPort != 0;
}

// Copies a stored key-set member (bytes and terminator) into a 128-byte field.
void CopyKeyField(u8 *field, const char *stored, size_t storedLen)
{
    (void)memcpy_s(field, PC_CRYPTO_FIELD_LEN, stored, storedLen);
}

u8 CryptoPayloadType(u32 kind, const MediaChanParams *record, const ProjectionClientGlbCfg *cfg)
{
    switch (kind) {
    case WIRELESS_MEDIA_AUDIO_SHARE:
    case WIRELESS_MEDIA_AUDIO:
        return NetworkAteOn(cfg) ? PC_CRYPTO_PT_ATE : PC_CRYPTO_PT_AUDIO;
    case WIRELESS_MEDIA_MIRROR_VIDEO:
        return PC_CRYPTO_PT_ATE;
    default:
        return static_cast<u8>(record->payloadType);
    }
}

// A key set holds negotiated material once its index is set and its first
// key is not all zero bytes (a closed session wipes the set to zeros).
bool KeySetNegotiated(const ProjectionClientKeySet &set)
{
    if (set.index < 0) {
        return false;
    }
    for (u32 i = 0; i < PC_CRYPTO_KEY_LEN; ++i) {
        if (set.key0[i] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

u16 GetMediaStreamMultiplexFlag(u32 kind, u32 rtcp)
{
    if (kind == WIRELESS_MEDIA_MIRROR_VIDEO) {
        const ProjectionClientMediaBasic *mirror = PcMirrorBlock();
        if (mirror == nullptr) {
            MEDIA_LOG(PC_LOG_ERR, "[MIRROR] mirrorCastBasic null");
            return 0;
        }
        const MediaChanParams &record = mirror->vidChannelParams;
        u16 stored = rtcp != 0 ? record.rtcpMultiplexFlag : record.rtpMultiplexFlag;
        LogMultiplexFlag(stored);
        return stored;
    }
    const tagProjectionCConnectCGlbMngrT *tcp = ProjectionClientGetTcpClientGlbMngr();
    u32 index = tcp != nullptr ? (PcWordGet(tcp->multiplexIndex) & PC_MUX_INDEX_MASK) : 0;
    bool audioLike = kind == WIRELESS_MEDIA_DOVI_AUDIO || kind == WIRELESS_MEDIA_AUDIO;
    u32 type = audioLike ? 0 : (kind & PC_MUX_TYPE_MASK);
    u32 flag = (rtcp != 0 ? PC_MUX_RTCP_BIT : 0) | (type << PC_MUX_TYPE_SHIFT) | (index << PC_MUX_INDEX_SHIFT);
    if (kind == WIRELESS_MEDIA_DOVI_AUDIO ||
        (rtcp != 0 && (kind == WIRELESS_MEDIA_AUDIO || (kind & PC_MUX_TYPE_MASK) == 0))) {
        flag |= PC_MUX_BIT10;
    }
    LogMultiplexFlag(static_cast<u16>(flag));
    return static_cast<u16>(flag);
}

u16 GetMediaStreamRtcpMultiplexFlag(u32 kind)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    bool own = kind == WIRELESS_MEDIA_DOVI_VIDEO || kind == WIRELESS_MEDIA_DOVI_AUDIO ||
               kind == WIRELESS_MEDIA_MIRROR_VIDEO || (kind == WIRELESS_MEDIA_AUDIO_SHARE && NetworkAteOn(cfg));
    return GetMediaStreamMultiplexFlag(own ? kind : static_cast<u32>(WIRELESS_MEDIA_VIDEO), PC_RTP_SELECT_RTCP);
}

std::string BuildMediaStreamRtpParamJson(u32 kind, const MediaChanParams *record)
{
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr || record == nullptr) {
        return std::string();
    }
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "zirCfg null");
        return std::string();
    }
    cJSON *root = cJSON_CreateObject();
    if (root == nullptr) {
        return std::string();
    }
    ProjectionClientMediaBasic *block = nullptr;
    ProjectionClientGetGlbCtlBlock(&block);
    if (block != nullptr && block->isSupportHid != 0) {
        cJSON_AddNumberToObject(root, "transportProtocol", 1);
    }
    cJSON_AddNumberToObject(root, "userContextId", UserContextId(kind));
    cJSON_AddNumberToObject(root, "extendRtpHeaderId", 1);
    u32 bandwidth = ClampBandwidth(StreamBandwidth(kind));
    cJSON_AddNumberToObject(root, "maxLineBandwidth", bandwidth);
    cJSON_AddNumberToObject(root, "maxChannelBandwidth", bandwidth);
    cJSON_AddNumberToObject(root, "payload", record->payloadType);
    cJSON_AddNumberToObject(root, "iFrameType", 0);

    bool audioKind = kind == WIRELESS_MEDIA_AUDIO_SHARE || kind == WIRELESS_MEDIA_DOVI_AUDIO ||
                     kind == WIRELESS_MEDIA_AUDIO;
    if (!audioKind || !NetworkAteOn(cfg)) {
        cJSON_AddNumberToObject(root, "nack", 1);
        cJSON_AddNumberToObject(root, "jitter", PC_RTP_JITTER);
        MEDIA_LOG(PC_LOG_INFO, "EnableNack");
    } else {
        cJSON_AddNumberToObject(root, "nack", 0);
        MEDIA_LOG(PC_LOG_INFO, "DisableNack");
    }

    u16 rtcpFlag = GetMediaStreamRtcpMultiplexFlag(kind);
    if (MirrorMulticastInUse(kind, http)) {
        AddMirrorMulticast(root, http);
    } else {
        AddAddress(root, "localRtp", http->localAddr, http->localRtpPort);
        AddAddress(root, "localRtcp", http->localAddr, http->localRtpPort);
        MEDIA_LOG(PC_LOG_INFO, "uiLocalRtpPort = %d", static_cast<int>(http->localRtpPort));
        AddAddress(root, "remoteRtp", http->addrInfo.addr, http->remoteRtpPort);
        AddAddress(root, "remoteRtcp", http->addrInfo.addr, http->remoteRtpPort);
    }
    cJSON_AddNumberToObject(root, "multiplexLen", PC_RTP_MULTIPLEX_LEN);
    cJSON_AddNumberToObject(root, "rtpMultiplexId", GetMediaStreamMultiplexFlag(kind, PC_RTP_SELECT_RTP));
    cJSON_AddNumberToObject(root, "rtcpMultiplexId", rtcpFlag);
    cJSON_AddNumberToObject(root, "antiLossType", cfg->commonVideoCaps.fec);
    return PrintAndFree(root);
}

u32 SetMediaStreamRtpParam(u32 kind, const MediaChanParams *record)
{
    MEDIA_LOG(PC_LOG_INFO, "SetMediaStreamRtpParam streamType = %d", static_cast<int>(kind));
    if (record == nullptr) {
        return 1;
    }
    std::string text = BuildMediaStreamRtpParamJson(kind, record);
    u32 ret = NuvzOrizaStreamSetParam(record->streamId, PC_MEDIA_TYPE_RTP_CHANNEL, text.c_str());
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "set rtp param for stream %#x failed", record->streamId);
    }
    return ret;
}

void ProjectionUpdateLocalRTPAddress(void)
{
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr || GetZirStatus() != PC_STATUS_SEND) {
        MEDIA_LOG(PC_LOG_WARN, "ProjectionUpdateLocalRTPAddress not in projectio");
        return;
    }
    ProjectionClientMediaBasic *block = nullptr;
    ProjectionClientGetGlbCtlBlock(&block);
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return;
    }
    cJSON *root = cJSON_CreateObject();
    if (root == nullptr) {
        return;
    }
    AddAddress(root, "localRtp", http->localAddr, http->localRtpPort);
    AddAddress(root, "localRtcp", http->localAddr, http->localRtpPort);
    std::string text = PrintAndFree(root);
    const u32 streams[] = {block->vidChannelParams.streamId, block->audChannelParams.streamId,
                           block->mouseChannelParams.streamId};
    for (u32 id : streams) {
        if (id == 0) {
            continue;
        }
        u32 ret = NuvzOrizaStreamSetParam(id, PC_MEDIA_TYPE_RTP_CHANNEL, text.c_str());
        if (ret != 0) {
            MEDIA_LOG(PC_LOG_ERR, "ProjectionUpdateLocalRTPAddress %#x failed[%d]!", id, static_cast<int>(ret));
        }
    }
    char masked[PC_HTTPS_ADDR_LEN] = {0};
    if (MarkIpString(http->localAddr, static_cast<u32>(strnlen(http->localAddr, sizeof(http->localAddr))), masked,
                     sizeof(masked)) != 0) {
        masked[0] = '\0';
    }
    MEDIA_LOG(PC_LOG_INFO, "ProjectionUpdateLocalRTPAddress %s!", masked);
}

u32 BuildMediaStreamCryptoParam(u32 kind, const MediaChanParams *record, NuvzOrizaServerCryptoParam *param)
{
    const ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
    if (cfg == nullptr || record == nullptr || param == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "ProjectionClientGetGlbCfg fail!");
        return 1;
    }
    (void)memset_s(param, sizeof(*param), 0, sizeof(*param));
    u8 payloadType = CryptoPayloadType(kind, record, cfg);
    MEDIA_LOG(PC_LOG_INFO, "SetMediaStreamCrypto %d", static_cast<int>(payloadType));

    // Without a key source nothing is built: a zeroed record would leave the
    // stream unencrypted while the share went on.
    const tagProjectionCConnectCGlbMngrT *tcp = ProjectionClientGetTcpClientGlbMngr();
    if (tcp == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "TcpClientGlbMngr is null");
        return 1;
    }
    ProjectionClientMediaBasic *block = nullptr;
    ProjectionClientGetGlbCtlBlock(&block);
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }

    const ProjectionClientKeySet &set = kind == WIRELESS_MEDIA_MIRROR_VIDEO ? tcp->updateKey : tcp->mediaKey;
    // Nor, over the network, without a key the session negotiated: an empty
    // set would key the stream with zeros. A session over the projection
    // key negotiates none.
    if (block->isSupportHid == 0 && !KeySetNegotiated(set)) {
        MEDIA_LOG(PC_LOG_ERR, "no negotiated key for streamType %u", kind);
        return 1;
    }
    ProjectionZirCryptoForm form;
    (void)memset_s(&form, sizeof(form), 0, sizeof(form));
    u32 algorithm = block->cryptoMode == 1 ? PC_CRYPTO_ALG_MODE1 : PC_CRYPTO_ALG_DEFAULT;
    const char *keys[PC_CRYPTO_KEY_NUM] = {set.key0, set.key1};
    for (u32 i = 0; i < PC_CRYPTO_KEY_NUM; ++i) {
        form.keys[i].algorithm = algorithm;
        CopyKeyField(form.keys[i].key, keys[i], sizeof(set.key0));
        form.keys[i].keyLength = PC_CRYPTO_KEY_LEN;
        form.keys[i].payloadType = payloadType;
    }
    form.keyNum = PC_CRYPTO_KEY_NUM;
    CopyKeyField(form.iv, set.iv, sizeof(set.iv));
    form.ivLength = PC_CRYPTO_IV_LEN;
    CopyKeyField(form.aad, set.aad, sizeof(set.aad));
    form.aadLength = PC_CRYPTO_AAD_LEN;

    param->cipherKind = PC_CRYPTO_KIND_ZIR;
    (void)memcpy_s(param->form, sizeof(param->form), &form, sizeof(form));
    explicit_bzero(&form, sizeof(form));

    MEDIA_LOG(PC_LOG_INFO, "streamType %u type %u, keyNum %u, ivlen %u, addlen %u", kind, param->cipherKind,
              PC_CRYPTO_KEY_NUM, PC_CRYPTO_IV_LEN, PC_CRYPTO_AAD_LEN);
    for (u32 i = 0; i < PC_CRYPTO_KEY_NUM; ++i) {
        MEDIA_LOG(PC_LOG_INFO, "num [%u], cipherAlgorith %d, keylen %u, pt %u", i, static_cast<int>(algorithm),
                  PC_CRYPTO_KEY_LEN, static_cast<u32>(payloadType));
    }
    return 0;
}

u32 SetMediaStreamCrypto(u32 kind, const MediaChanParams *record)
{
    NuvzOrizaServerCryptoParam param;
    u32 ret = BuildMediaStreamCryptoParam(kind, record, &param);
    if (ret == 0) {
        ret = NuvzOrizaSetCryptoInfo(record->streamId, &param);
    }
    explicit_bzero(&param, sizeof(param));
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "set %d mediaStream crypto param failed, ret %d", static_cast<int>(kind),
                  static_cast<int>(ret));
        return 1;
    }
    return 0;
}

u32 SetCryptoMode(u32 mode)
{
    ProjectionClientMediaBasic *block = nullptr;
    ProjectionClientGetGlbCtlBlock(&block);
    if (block == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "pstZirBasic null");
        return 1;
    }
    block->cryptoMode = static_cast<u8>(mode);
    return 0;
}

u32 ProjectionClientSetUINTEncyptMode(u32 mode)
{
    u32 stored = 0;
    if (mode == 1) {
        stored = 1;
    } else if (mode != 0) {
        MEDIA_LOG(PC_LOG_WARN, "client is not support encryptMode[%u]", mode);
    }
    return SetCryptoMode(stored);
}

u32 CastQueryRtpPort2Client(u32 streamId, u32 *rtpPort, u32 *rtcpPort)
{
    if (rtpPort == nullptr || rtcpPort == nullptr) {
        return 1;
    }
    NuvzOrizaTransmissionParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    if (NuvzOrizaGetTransmissionParam(streamId, &param) != 0) {
        return 1;
    }
    *rtpPort = param.localRtpPort;
    *rtcpPort = param.localRtcpPort;
    return 0;
}

u32 GetLocaAndRemountIPInfo(CastNetAddrInfo *local, CastNetAddrInfo *remote)
{
    const ProjectionClientHttpClientGlbMngrT *http = ProjectionClientGetHttpsClientGlbMngr();
    if (http == nullptr || local == nullptr || remote == nullptr) {
        return 1;
    }
    CastNetAddrInfo *sides[] = {local, remote};
    const char *texts[] = {http->localAddr, http->addrInfo.addr};
    for (u32 i = 0; i < 2; ++i) {
        sides[i]->family = PC_CAST_AF_INET;
        sides[i]->rtpPort = PC_CAST_RTP_PORT;
        sides[i]->rtcpPort = PC_CAST_RTP_PORT;
        if (strcpy_s(sides[i]->addr, sizeof(sides[i]->addr), texts[i]) != 0) {
            MEDIA_LOG(PC_LOG_ERR, "<DOVI> strcpy_s unIpAddr error!");
            return 1;
        }
    }
    return 0;
}

u32 CastGetRtpParam(CastRtpParam *param)
{
    if (param == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> rtpParam is nullptr");
        return 1;
    }
    CastNetAddrInfo local;
    CastNetAddrInfo remote;
    (void)memset_s(&local, sizeof(local), 0, sizeof(local));
    (void)memset_s(&remote, sizeof(remote), 0, sizeof(remote));
    u32 ret = GetLocaAndRemountIPInfo(&local, &remote);
    if (ret != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<DOVI> GetLocaAndRemountIPInfo failed! ret = %u", ret);
        return 1;
    }
    param->userContextId = 1;
    param->maxLineBandwidth = 1920;
    param->maxChannelBandwidth = 1920;
    param->payload = 116;
    param->ssrc = 32;
    param->fixed = 0;
    param->jitter = PC_RTP_JITTER;
    param->udpPacketDelay = 0;
    param->networkRTT = 0;
    param->extendRtpHeaderId = 1;
    param->arq = 0;
    param->nack = 1;
    param->antiLossType = 1;
    param->multiplexLen = PC_RTP_MULTIPLEX_LEN;
    param->rtpMultiplexId = 0;
    param->rtcpMultiplexId = 0;
    param->svcMaxSsrc = 0;
    param->svcMinSsrc = 0;
    MEDIA_LOG(PC_LOG_INFO, "<WIRELESS> video MultiplexId:%u, %u", static_cast<u32>(param->rtpMultiplexId),
              static_cast<u32>(param->rtcpMultiplexId));
    if (remote.family == PC_CAST_AF_INET) {
        struct Side {
            CastChannelRtpNetWork *net;
            const CastNetAddrInfo *from;
            u16 port;
        };
        const Side sides[] = {{&param->remoteRtp, &remote, remote.rtpPort},
                              {&param->remoteRtcp, &remote, remote.rtcpPort},
                              {&param->localRtp, &local, local.rtpPort},
                              {&param->localRtcp, &local, local.rtcpPort}};
        for (const Side &s : sides) {
            int rc = strcpy_s(s.net->addressStr, sizeof(s.net->addressStr), s.from->addr);
            if (rc != 0) {
                MEDIA_LOG(PC_LOG_ERR, "<DOVI> SetVideoIpAddress failed, intRet = %d!", rc);
                return 1;
            }
            s.net->port = s.port;
        }
        MEDIA_LOG(PC_LOG_INFO, "<DOVI+> SetVideoIpAddress remoteAddr: %s, addressStr: %s", param->remoteRtp.addressStr,
                  param->localRtp.addressStr);
    }
    return 0;
}

u32 CastRtpNetWorkToJson(const CastChannelRtpNetWork *net, cJSON *object)
{
    if (net == nullptr || object == nullptr) {
        return 1;
    }
    std::string address(net->addressStr, strnlen(net->addressStr, sizeof(net->addressStr)));
    if (cJSON_AddStringToObject(object, "addressStr", address.c_str()) == nullptr ||
        cJSON_AddNumberToObject(object, "port", net->port) == nullptr) {
        return 1;
    }
    return 0;
}

u32 CastAllNetWorkToJson(const CastRtpParam *param, cJSON *object)
{
    if (param == nullptr || object == nullptr) {
        return 1;
    }
    struct Named {
        const char *name;
        const CastChannelRtpNetWork *net;
    };
    const Named all[] = {{"remoteRtp", &param->remoteRtp},
                         {"remoteRtcp", &param->remoteRtcp},
                         {"localRtp", &param->localRtp},
                         {"localRtcp", &param->localRtcp}};
    for (const Named &n : all) {
        cJSON *obj = cJSON_CreateObject();
        if (obj == nullptr) {
            return 1;
        }
        if (CastRtpNetWorkToJson(n.net, obj) != 0 || !cJSON_AddItemToObject(object, n.name, obj)) {
            cJSON_Delete(obj);
            return 1;
        }
    }
    return 0;
}

char *CastRtpParamToJson(const CastRtpParam *param)
{
    cJSON *root = param != nullptr ? cJSON_CreateObject() : nullptr;
    if (root == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "Null ptr. \r\n");
        return nullptr;
    }
    struct Member {
        const char *name;
        double value;
    };
    const Member head[] = {{"userContextId", static_cast<double>(param->userContextId)},
                           {"maxLineBandwidth", static_cast<double>(param->maxLineBandwidth)},
                           {"maxChannelBandwidth", static_cast<double>(param->maxChannelBandwidth)},
                           {"payload", static_cast<double>(param->payload)},
                           {"dtmfPayload", static_cast<double>(param->dtmfPayload)},
                           {"ssrc", static_cast<double>(param->ssrc)},
                           {"fixed", static_cast<double>(param->fixed)},
                           {"jitter", static_cast<double>(param->jitter)},
                           {"sample", static_cast<double>(param->sample)},
                           {"udpPacketDelay", static_cast<double>(param->udpPacketDelay)},
                           {"networkRTT", static_cast<double>(param->networkRTT)},
                           {"extendRtpHeaderId", static_cast<double>(param->extendRtpHeaderId)},
                           {"arq", static_cast<double>(param->arq)},
                           {"nack", static_cast<double>(param->nack)},
                           {"antiLossType", static_cast<double>(param->antiLossType)}};
    const Member tail[] = {{"multiplexLen", static_cast<double>(param->multiplexLen)},
                           {"rtpMultiplexId", static_cast<double>(param->rtpMultiplexId)},
                           {"rtcpMultiplexId", static_cast<double>(param->rtcpMultiplexId)},
                           {"svcMaxSsrc", static_cast<double>(param->svcMaxSsrc)},
                           {"svcMinSsrc", static_cast<double>(param->svcMinSsrc)},
                           {"cryptoType", static_cast<double>(param->cryptoType)}};
    bool ok = true;
    for (const Member &m : head) {
        ok = ok && cJSON_AddNumberToObject(root, m.name, m.value) != nullptr;
    }
    if (ok && CastAllNetWorkToJson(param, root) != 0) {
        MEDIA_LOG(PC_LOG_ERR, "<WIRELESS> CastAllNetWorkToJson fail");
        cJSON_Delete(root);
        return nullptr;
    }
    for (const Member &m : tail) {
        ok = ok && cJSON_AddNumberToObject(root, m.name, m.value) != nullptr;
    }
    char *printed = ok ? cJSON_Print(root) : nullptr;
    cJSON_Delete(root);
    if (printed == nullptr) {
        MEDIA_LOG(PC_LOG_ERR, "Null ptr. \r\n");
    }
    return printed;
}

u32 OccupationRtpPort(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return PROJECTION_E_ERROR;
    }
    if (m->portOccupationStreamId != PC_NO_STREAM) {
        PC_LOG(PC_LOG_INFO, "portOccupationStreamId %#x exist, current port %u", m->portOccupationStreamId,
               m->localRtpPort);
        return PROJECTION_E_OK;
    }
    u32 stream = PC_NO_STREAM;
    u32 ret = NuvzOrizaCreateStream(PC_RTP_STREAM_TYPE, &stream);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "create PortOccupationStream failed, ret %d", static_cast<int>(ret));
        return PROJECTION_E_ERROR;
    }
    m->portOccupationStreamId = stream;
    Json::Value param(Json::objectValue);
    param["userContextId"] = 1;
    Json::Value local(Json::objectValue);
    local["addressStr"] = m->localAddr;
    local["port"] = m->localRtpPort;
    param["localRtp"] = local;
    param["localRtcp"] = local;
    Json::Value range(Json::objectValue);
    range["min"] = PC_RTP_PORT_MIN;
    range["max"] = PC_RTP_PORT_MAX;
    param["localPortRange"] = range;
    std::string text = param.toStyledString();
    ret = NuvzOrizaStreamSetParam(stream, PC_RTP_PARAM_TYPE, text.c_str());
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "set rtp param for stream %#x failed", stream);
        return PROJECTION_E_ERROR;
    }
    NuvzOrizaTransmissionParam trans;
    PcWipe(&trans, sizeof(trans));
    ret = NuvzOrizaGetTransmissionParam(stream, &trans);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "NuvzOrizaGetTransmissionParam Fail! ret:%d", static_cast<int>(ret));
        return PROJECTION_E_ERROR;
    }
    PC_LOG(PC_LOG_INFO, "old port %u, new port %u", m->localRtpPort, trans.localRtpPort);
    if (trans.localRtpPort > PC_RTP_PORT_MIN - 1 && trans.localRtpPort != m->localRtpPort) {
        m->localRtpPort = trans.localRtpPort;
        PC_LOG(PC_LOG_INFO, "update new port %u", m->localRtpPort);
    }
    return PROJECTION_E_OK;
}

u32 ReleaseRtpPort(void)
{
    ProjectionClientHttpClientGlbMngrT *m = Mngr();
    if (m == nullptr) {
        return PROJECTION_E_ERROR;
    }
    if (m->portOccupationStreamId == PC_NO_STREAM) {
        return PROJECTION_E_OK;
    }
    u32 ret = NuvzOrizaFreeStream(m->portOccupationStreamId);
    if (ret != 0) {
        PC_LOG(PC_LOG_ERR, "ReleaseRtpPort %#x failed, ret %d", m->portOccupationStreamId, static_cast<int>(ret));
    }
    m->portOccupationStreamId = PC_NO_STREAM;
    PC_LOG(PC_LOG_INFO, "reset rtp port");
    return ret != 0 ? PROJECTION_E_ERROR : PROJECTION_E_OK;
}
