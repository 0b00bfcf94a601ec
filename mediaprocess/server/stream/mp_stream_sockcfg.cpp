/*
 * The stream layer's process-wide settings (socket modes, automatic
 * bandwidth, QoS values, H.460 mode, early SNP, debug switches, the STG
 * tunnel user), the records that carry a local address from the client's
 * channel parameters to a transport's bind, the session's reference counts
 * of shared transports and its shared RTCP items. Session addressing
 * (mp_stream_addr.cpp) builds on all of it.
 *
 * The settings are plain values written by the message task and read by
 * every thread; references and items change under the stream lock.
 */
#include <stdio.h>
#include <string.h>

#include "media_process_log.h"
#include "mp_stream_addr.h"
#include "rtp_layer.h"

#define MP_LOG_SOURCE "mp_stream_sockcfg"

namespace {

const char *const kSockModeNames[STRM_SOCK_MODE_NUM] = {"OS", "SVN", "STG", "TUNNEL"};
const char *const kMediaNames[STRM_SESSION_NUM] = {"audio", "video", "aux"};

/* Copies a text of at most 64 bytes (not necessarily terminated) into dst
 * of 64; false when it does not fit with its terminator. */
bool CopyText(char (&dst)[64], const char *src)
{
    if (src == nullptr) {
        return false;
    }
    size_t n = strnlen(src, sizeof(dst));
    if (n >= sizeof(dst)) {
        return false;
    }
    memcpy(dst, src, n);
    dst[n] = '\0';
    return true;
}

void SetSockMode(u32 *field, u32 mode, const char *text)
{
    if (mode >= STRM_SOCK_MODE_NUM) {
        MP_LOG(MP_LOG_ERROR, "%s refused, mode %u", text, mode);
        return;
    }
    MP_LOG(MP_LOG_INFO, "%s, old=%s new=%s", text, StrmSockModeName(*field), StrmSockModeName(mode));
    *field = mode;
}

/* An address record from a text of at most 64 bytes; 1 when it gives none. */
u32 FillFromText(RtpNwAddr *addr, const char (&text)[64], u16 port)
{
    char copy[64];
    if (!CopyText(copy, text)) {
        return 1;
    }
    memset(addr, 0, sizeof(*addr));
    return RtpUtilFillNwAddress(addr, copy, port);
}

}  // namespace

const char *StrmSockModeName(u32 mode)
{
    return mode < STRM_SOCK_MODE_NUM ? kSockModeNames[mode] : "unknown";
}

void StreamConfigLocalSocketMode(u32 mode)
{
    SetSockMode(&g_strm.sockCfg.localSockMode, mode, "Config local socket mode");
}

void StreamConfigRmtSockMode(u32 mode)
{
    SetSockMode(&g_strm.sockCfg.remoteSockMode, mode, "Config rmt socket mode");
}

u32 StreamLocalSockMode(void)
{
    return g_strm.sockCfg.localSockMode;
}

u32 StreamRemoteSockMode(void)
{
    return g_strm.sockCfg.remoteSockMode;
}

void StreamConfigAutoBandwith(u8 on)
{
    MP_LOG(MP_LOG_INFO, "Config Autobandwidth=%d old=%d", (int)on, (int)g_strm.sockCfg.autoBandwidth);
    g_strm.sockCfg.autoBandwidth = on;
}

u8 StreamAutoBandwith(void)
{
    return g_strm.sockCfg.autoBandwidth;
}

void StreamConfigQos(u32 mediaType, u32 value)
{
    if (mediaType >= STRM_SESSION_NUM) {
        MP_LOG(MP_LOG_ERROR, "Config qos refused, type %u", mediaType);
        return;
    }
    MP_LOG(MP_LOG_INFO, "Config qos, type:%s val:%#x", kMediaNames[mediaType], value);
    g_strm.sockCfg.qos[mediaType] = value * STRM_QOS_FACTOR;
}

u32 StreamConfigH460(u32 mode)
{
    g_strm.sockCfg.h460Mode = mode;
    return MP_RESULT_OK;
}

void StreamConfigEarlySnp(u8 on)
{
    MP_LOG(MP_LOG_INFO, "Config early snp, Early=%d old=%d", (int)on, (int)g_strm.sockCfg.earlySnp);
    g_strm.sockCfg.earlySnp = on;
}

void StreamConfigDbgLevel(u32 index, u8 on)
{
    if (index < STRM_DBG_SWITCH_NUM) {
        g_strm.sockCfg.traceSwitch[index] = on;
    } else if (index == STRM_DBG_INDEX_ALL) {
        for (u32 i = 1; i < STRM_DBG_SWITCH_NUM; ++i) {
            g_strm.sockCfg.traceSwitch[i] = on;
        }
    }
}

void StreamDbgTrace(MediaProcTraceFn trace)
{
    if (trace != nullptr) {
        g_strm.sockCfg.dbgTrace = trace;
    }
}

void StreamCmdRegister(void) {}

u32 StreamPrintGlobalConfig(char *out, u32 size)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    return RtpUtilStringCat(out, size, "\r\nMessage: MsgUsed=%d MsgLost=%u\r\n",
                            (int)(STRM_MSG_BLK_NUM - StrmMsgPoolFree()), StrmMsgPoolMisses());
}

void StrmStartStgTunnel(StrmUser *user)
{
    if (g_strm.sockCfg.localSockMode == STRM_SOCK_MODE_STG && g_strm.tunnelUser == nullptr) {
        g_strm.tunnelUser = user;
    }
}

void StrmStopStgTunnel(StrmUser *user)
{
    if (g_strm.tunnelUser == user) {
        g_strm.tunnelUser = nullptr;
    }
}

u32 StreamSetLogPrintThreshold(u32 lineIndex, const MediaProcessLogThreshold *threshold)
{
    if (threshold == nullptr || lineIndex >= STRM_USER_NUM || g_strm.g_logPrintTh[lineIndex] == nullptr) {
        MP_LOG(MP_LOG_INFO, "set user %u log print threshold err", lineIndex);
        return MP_RESULT_FAIL;
    }
    memcpy(g_strm.g_logPrintTh[lineIndex], threshold, sizeof(*threshold));
    MP_LOG(MP_LOG_INFO, "set user %u log th loss %u%% jitter %ums delay %ums", lineIndex, threshold->loss,
           threshold->jitter, threshold->delay);
    return MP_RESULT_OK;
}

void StreamFillSetlocalAddrParam(StrmBindAddrReq *req, u32 userId, u32 strmNo, StreamParam *param)
{
    if (req == nullptr || param == nullptr) {
        return;
    }
    req->userId = userId;
    req->strmNo = strmNo;
    req->port = &param->localRtpAddr.port;
    req->recvMode = param->recvMode;
    if (!CopyText(req->ip, param->localRtpAddr.addr)) {
        MP_LOG(MP_LOG_ERROR, "StreamFillSetlocalAddrParam strcpy_s pszAddr fail");
    }
    if (!CopyText(req->dev, param->dev)) {
        MP_LOG(MP_LOG_ERROR, "StreamFillSetlocalAddrParam strcpy_s deviceName fail");
    }
    if (param->castType == 1) {
        req->multiOption = 1;
        if (!CopyText(req->multiAddr1, param->remoteRtpAddr.addr)) {
            MP_LOG(MP_LOG_ERROR, "StreamFillSetlocalAddrParam strcpy_s pszAddr fail");
        }
        if (!CopyText(req->multiAddr2, param->multi[0].rtp.addr)) {
            MP_LOG(MP_LOG_ERROR, "StreamFillSetlocalAddrParam strcpy_s pszAddr fail");
        }
    }
}

void StreamFillSetlocalRtcpAddrParam(StrmBindAddrReq *req, u32 userId, u32 strmNo, const char *ip, const char *dev,
                                     u32 recvMode, u16 *port)
{
    if (req == nullptr) {
        return;
    }
    req->userId = userId;
    req->strmNo = strmNo;
    req->port = port;
    req->recvMode = recvMode;
    if (!CopyText(req->ip, ip)) {
        MP_LOG(MP_LOG_ERROR, "StreamFillSetlocalAddrParam strcpy_s pszAddr fail");
    }
    if (!CopyText(req->dev, dev)) {
        MP_LOG(MP_LOG_ERROR, "StreamFillSetlocalAddrParam strcpy_s deviceName fail");
    }
}

u32 StreamFillTransportParam(StrmTransportParam *param, const RtpNwAddr *local, u32 sockMode, u32 option,
                             const StrmBindAddrReq *req)
{
    if (param == nullptr || local == nullptr || req == nullptr) {
        return MP_RESULT_FAIL;
    }
    memset(param, 0, sizeof(*param));
    param->addrType = sockMode;
    param->tosQos = option;
    memcpy(&param->addrinfo, local, sizeof(param->addrinfo));
    param->recvMode = req->recvMode;
    if (!CopyText(param->devName, req->dev)) {
        MP_LOG(MP_LOG_ERROR, "StreamFillTransportParam strcpy_s bindDevice fail");
    }
    param->portLow = req->portLow;
    param->portHigh = req->portHigh;
    param->reuse = req->sockOption;
    u32 result = MP_RESULT_OK;
    if (req->multiOption == 1) {
        param->multicast = 1;
        RtpNwAddr group;
        RtpNwAddr source;
        if (FillFromText(&group, req->multiAddr1, 0) != 0) {
            MP_LOG(MP_LOG_ERROR, "multiCastServerAddr error!");
            result = MP_RESULT_FAIL;
        } else {
            memcpy(&param->group, &group, sizeof(param->group));
        }
        if (FillFromText(&source, req->multiAddr2, 0) != 0) {
            MP_LOG(MP_LOG_ERROR, "multiCastServerAddr error!");
            result = MP_RESULT_FAIL;
        } else {
            memcpy(&param->source, &source, sizeof(param->source));
        }
    }
    return result;
}

void StreamAddSessionTransport(StrmSession *session, u64 transport, u32 table)
{
    if (session == nullptr || transport == 0 || table > STRM_TRANS_TABLE_RTCP) {
        MP_LOG(MP_LOG_ERROR, "memcpy_s is error!");
        return;
    }
    StrmTransRef *refs = table == STRM_TRANS_TABLE_RTP ? session->rtpTrans : session->rtcpTrans;
    StrmTransRef *free = nullptr;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        if (refs[i].refs != 0 && refs[i].handle == transport) {
            refs[i].refs++;
            return;
        }
        if (refs[i].refs == 0 && free == nullptr) {
            free = &refs[i];
        }
    }
    if (free != nullptr) {
        free->handle = transport;
        free->refs = 1;
    }
}

void StrmReleaseTransRef(StrmSession *session, StrmTransRef *refs, u64 transport)
{
    if (session == nullptr || refs == nullptr || transport == 0) {
        return;
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        if (refs[i].refs != 0 && refs[i].handle == transport) {
            if (--refs[i].refs == 0) {
                refs[i].handle = 0;
            }
            break;
        }
    }
    /* The channel's own reference to the instance goes in every case. */
    u32 h = static_cast<u32>(transport);
    (void)RtpDestoryInstance(&h);
}

u64 StrmCreateRtcpItem(StrmSession *session, const RtpNwAddr *addr, u32 kind)
{
    if (session == nullptr || addr == nullptr) {
        return 0;
    }
    StrmRtcpItem *free = nullptr;
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        StrmRtcpItem *item = &session->rtcpItems[i];
        if (item->refs != 0 && item->kind == kind && memcmp(&item->addr, addr, sizeof(*addr)) == 0) {
            item->refs++;
            return item->rtcp;
        }
        if (item->refs == 0) {
            free = item;
        }
    }
    if (free == nullptr) {
        return 0;
    }
    u32 handle = 0;
    if (RtpCreateInstance(session, session->lock, RTP_KIND_RTCP, RTP_DIR_SENDRECV, &handle, 0) != 0 || handle == 0) {
        return 0;
    }
    free->rtcp = handle;
    free->refs = 1;
    free->kind = kind;
    free->addr = *addr;
    return handle;
}

u32 StrmCmpRtcpItemAdress(StrmSession *session, u64 rtcp, const RtpNwAddr *addr, u32 kind)
{
    if (session == nullptr || addr == nullptr) {
        return 1;
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        const StrmRtcpItem *item = &session->rtcpItems[i];
        if (item->refs != 0 && item->rtcp == rtcp && item->kind == kind &&
            memcmp(&item->addr, addr, sizeof(*addr)) == 0) {
            return 0;
        }
    }
    return 1;
}

void StrmFreeRtcpItem(StrmSession *session, u64 rtcp)
{
    if (session == nullptr || rtcp == 0) {
        return;
    }
    for (u32 i = 0; i < STRM_CHANNEL_NUM; ++i) {
        StrmRtcpItem *item = &session->rtcpItems[i];
        if (item->refs == 0 || item->rtcp != rtcp) {
            continue;
        }
        MP_STREAM_LOG(MP_LOG_INFO, "StrmFreeRtcpItem free hRtcpChannel=%#x, ref=%u", (u32)rtcp, item->refs);
        if (--item->refs == 0) {
            u32 h = static_cast<u32>(item->rtcp);
            (void)RtpDestoryInstance(&h);
            MP_STREAM_LOG(MP_LOG_INFO, "StrmFreeRtcpItem real free hRtcpChannel=%#x, ref=%u", (u32)rtcp, item->refs);
            *item = StrmRtcpItem{};
        }
    }
}
