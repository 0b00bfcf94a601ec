// The ZovEVE instance: init, parameters, the send and receive paths and
// the RTP header parse both use.
#include <stddef.h>
#include <string.h>

#include "zoveve_internal.h"
#include "zoveve_log.h"

// Drives one instance through setup, parameter changes, sending and receiving, and leaves the
// measuring, control and redundancy work to the parts inside it. An init call must succeed first;
// after that the sender packs RTP and feeds returned RTCP back in, while the receiver puts RTP in,
// pulls rebuilt packets out and asks for reports to send. The loop closes in the RTCP handler: a
// report updates the controller, and in auto mode the next packed packet picks up the depth the
// controller chose. Errors come back as codes, with null arguments tested before the init flag or
// any state is read.
static_assert(sizeof(ZovEVEInstance) <= JVQ_ZOVEVE_MEM_BYTES, "instance outgrows its block");
static_assert(sizeof(ZovEVELossTable) == 160, "the loss table is 160 bytes");
// JVQ_ZovEVE_GetDecStatus copies the struct into a plain u32 array, so its size must equal the
// word count exactly; adding a field means changing the constant too.
static_assert(sizeof(ZovEVEDecStatus) == 4 * JVQ_ZOVEVE_DEC_STATUS_WORDS, "decoder status words");
static_assert(sizeof(ZovEVEEncStatus) == 4 * JVQ_ZOVEVE_ENC_STATUS_WORDS, "encoder status words");
// Readers of the copied array find values by position, so these fields are pinned: depth at word
// 4, RTCP count at word 6, loss rate at word 8 and version at word 10. Moving a field would shift
// what such a reader sees without any other compile error.
static_assert(offsetof(ZovEVEEncStatus, uiRedDepth) == 4 * 4 && offsetof(ZovEVEEncStatus, uiRtcpCnt) == 4 * 6 &&
                  offsetof(ZovEVEEncStatus, uiLossRate) == 4 * 8 && offsetof(ZovEVEEncStatus, uiVersion) == 4 * 10,
              "encoder status word places");
static_assert(sizeof(ZovEVECodecInfo) >= 64, "codec information record");

namespace {

// Shared by all instances and used here for a log line only. The byte order helpers call
// checkCPUendian themselves, so they also work before any init.
u32 g_bigEndian = 0;

// The print hook and level are global, and the first init that brings a hook wins. A later
// instance changes neither of them, even if it passes another level.
void TakePrint(const ZovEVEInitParam *p)
{
    if (m_pPrintf == nullptr && p->pfPrintf != nullptr) {
        m_pPrintf = p->pfPrintf;
        g_mZovEveLogFlag = p->uiLogLevel;
    }
}

// Builds the value from single bytes, so it needs no alignment and gives the same result on either
// byte order: 80 60 12 34 becomes 0x80601234. The casts come before the shifts because a byte
// promoted to int would overflow at a shift of 24.
u32 Be32(const u8 *p)
{
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
}

u32 Now(const ZovEVEInstance *z)
{
    return z->pfGetTime != nullptr ? z->pfGetTime() : 0;
}

enum class Role { kSend, kRecv, kBoth };

// Clears and fills the caller's block in a fixed order. The caller keeps ownership of that memory,
// and *out is written on success only, so after a failure the caller's pointer is unchanged and
// ucInit is still 0.
u32 InitCommon(ZovEVEInstance **out, const ZovEVEInitParam *p, Role role)
{
    ZovEVEInstance *z = static_cast<ZovEVEInstance *>(p->pvMem);
    memset(z, 0, sizeof(*z));
    z->pfGetTime = p->pfGetTime;
    // With both roles the version stays 0, which keeps JVQ_ZovEVE_Send_PackRTP from taking the
    // controller's depth until a valid report has supplied a nonzero version.
    z->ucVersion = role == Role::kBoth ? 0 : JVQ_ZOVEVE_VERSION;
    if (role != Role::kSend) {
        z->uiPktDelay = 20;
    }
    TakePrint(p);
    u32 ret = JVQ_ZovEVE_NMI_Init(&z->stNmi, p->pfGetTime);
    if (ret == JVQ_ZOVEVE_OK) {
        // The two flags switch on packing and parsing: a sender passes 1 and 0, a receiver 0 and
        // 1, a combined instance 1 and 1.
        ret = ZovEVERedInit(z, role != Role::kRecv ? 1 : 0, role != Role::kSend ? 1 : 0);
    }
    if (ret == JVQ_ZOVEVE_OK) {
        ret = JVQ_ZovEVE_NetCtrl_Init(&z->stNc, p->uiChannel, p->pfGetCodec, p->pfSetCodec);
    }
    if (ret != JVQ_ZOVEVE_OK) {
        return ret;
    }
    // No 16-bit sequence number equals -1, so this marks that nothing has been received, which the
    // 0 left by memset could not do.
    z->stDec.iLastSn = -1;
    g_bigEndian = checkCPUendian();
    z->ucInit = 1;
    // FEC3 is taken over for a single role only. A combined instance keeps both flags at 0 and
    // therefore uses the redundancy path whatever ucFec3 says.
    if (role == Role::kSend) {
        z->ucFec3Send = p->ucFec3;
    } else if (role == Role::kRecv) {
        z->ucFec3Recv = p->ucFec3;
    }
    *out = z;
    return JVQ_ZOVEVE_OK;
}

}  // namespace

/* ---- utilities ---- */

u32 checkCPUendian(void)
{
    // The value 1 has its nonzero byte first in memory on a little-endian CPU, so a first byte of
    // 1 returns 0 and anything else returns 1.
    const u16 v = 1;
    u8 b;
    memcpy(&b, &v, 1);
    return b == 1 ? 0 : 1;
}

u16 JVQ_ZOVEVE_Swap16(u16 v)
{
    // The shift is done in int, and the cast drops the bits above 16: 0x1234 gives 0x341200 |
    // 0x12, which is cut to 0x3412.
    return static_cast<u16>(v << 8 | v >> 8);
}

u32 JVQ_ZOVEVE_Swap32(u32 v)
{
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}

u32 JVQ_ZOVEVE_OS_Socket_Ntohl(u32 v)
{
    // Network order is big-endian, so only a little-endian CPU swaps; there 0x00000001 becomes
    // 0x01000000.
    return checkCPUendian() != 0 ? v : JVQ_ZOVEVE_Swap32(v);
}

u32 JVQ_ZOVEVE_OS_Socket_Htonl(u32 v)
{
    // Reversing four bytes is its own inverse, so the same routine serves both directions.
    return JVQ_ZOVEVE_OS_Socket_Ntohl(v);
}

i32 JVQ_ZOVEVE_Min(i32 a, i32 b)
{
    return a < b ? a : b;
}

i32 JVQ_ZOVEVE_Max(i32 a, i32 b)
{
    return a > b ? a : b;
}

i32 JVQ_ZOVEVE_strcmp(const char *a, const char *b)
{
    return strcmp(a, b);
}

// Signed distance from b to a on the 16-bit circle, so a wrap does not look like a huge jump. For
// a = 2 and b = 65535 the raw difference is -65533, and adding 65536 gives 3. A distance of
// exactly 32768 either way is returned unchanged.
i32 JVQ_ZovEVE_Base_SeqNumberDif(u16 a, u16 b)
{
    i32 d = static_cast<i32>(a) - static_cast<i32>(b);
    if (d > 32768) {
        d -= 65536;
    } else if (d < -32768) {
        d += 65536;
    }
    return d;
}

// Returns 1 when a is newer than b across the wrap: 2 against 65535 gives -65533, which is below
// -32768, so the result is 1. Equal numbers give 0. At exactly half the circle the numerically
// larger one counts as newer, so swapping the arguments never yields 1 both ways.
u32 JVQ_ZovEVE_Base_SeqNumberCMP(u16 a, u16 b)
{
    const i32 d = static_cast<i32>(a) - static_cast<i32>(b);
    return ((d > 0 && d < 32769) || d < -32768) ? 1 : 0;
}

i32 JVQ_ZovEVE_Base_SystemTimeDif(u32 a, u32 b)
{
    // The unsigned subtraction wraps cleanly, so the result holds across a clock overflow as long
    // as the times are less than 2^31 apart: 5 minus 0xFFFFFFFB is 10.
    return static_cast<i32>(a - b);
}

/* ---- RTP header ---- */

u32 JVQ_ZovEVE_ParseRtpForRED(JvqRtpPacket *pkt)
{
    // Only pucData and ulLength are inputs. The header is decoded into a local record that
    // replaces *pkt at the very end, so a rejected packet leaves the caller's record as it was.
    // The pointers in the result refer to the caller's buffer and last no longer than it does.
    if (pkt == nullptr || pkt->pucData == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    u8 *data = pkt->pucData;
    const i32 len = static_cast<i32>(pkt->ulLength);
    // The length was cast to signed, so one above 0x7FFFFFFF turns negative and is rejected here
    // as well. Past this test the first 12 bytes can be read without further checks.
    if (len < 12) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "Parse RED Rtp Pack Failed: ulPacketLength too small: [%d] < 12", len);
        return JVQ_ZOVEVE_ERR_RTP;
    }
    if (len > JVQ_ZOVEVE_MAX_PKT) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "Parse RED Rtp Pack Failed: ulPacketLength too large: [%d] > %d", len,
                  JVQ_ZOVEVE_MAX_PKT);
        return JVQ_ZOVEVE_ERR_RTP;
    }
    const u32 w0 = Be32(data);
    if ((w0 >> 30) != 2u) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "Parse RED Rtp Pack Failed: Invalid RTP version, uiTempData=[0x%x]", w0);
        return JVQ_ZOVEVE_ERR_RTP;
    }
    JvqRtpPacket r;
    memset(&r, 0, sizeof(r));
    r.pucData = data;
    r.ulLength = pkt->ulLength;
    r.ucVersion = static_cast<u8>(w0 >> 30);
    r.ucPadding = static_cast<u8>(w0 >> 29 & 1u);
    r.ucExtension = static_cast<u8>(w0 >> 28 & 1u);
    r.ucCsrcCount = static_cast<u8>(w0 >> 24 & 15u);
    r.ucMarker = static_cast<u8>(w0 >> 23 & 1u);
    r.ucPayloadType = static_cast<u8>(w0 >> 16 & 0x7Fu);
    r.usSequence = static_cast<u16>(w0);
    r.ulTimestamp = Be32(data + 4);
    r.ulSsrc = Be32(data + 8);
    // Each word is read only once the header so far lies inside the packet.
    i32 hdr = 12 + 4 * r.ucCsrcCount;
    bool extRead = r.ucExtension == 0;
    if (hdr <= len) {
        for (u32 i = 0; i < r.ucCsrcCount; i++) {
            r.aulCsrc[i] = Be32(data + 12 + 4 * i);
        }
        if (r.ucExtension != 0 && hdr + 4 <= len) {
            const u32 e = Be32(data + hdr);
            r.usExtProfile = static_cast<u16>(e >> 16);
            r.usExtLength = static_cast<u16>(e);
            r.pucExtData = data + hdr + 4;
            // The extension length counts 32-bit words after its own 4-byte head, and it comes
            // from the packet. The sum may run past the end, which is why it is compared with len
            // below before the payload pointer is formed.
            hdr += 4 + 4 * static_cast<i32>(r.usExtLength);
            extRead = true;
        }
    }
    // Testing hdr alone is not enough. A 14-byte packet with the extension bit and no CSRC has hdr
    // at 12, inside the packet, yet no room for the extension head; only extRead rejects it. A
    // header that ends exactly at len is accepted with an empty payload.
    if (hdr > len || !extRead) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR,
                  "Parse RED Rtp Pack Failed: usOffset [%d] exceeds packet length [%d] - uiTempData=0x%08x, "
                  "pktLen=[%d], pt=[%d], sn=[%d], timestamp=[%u], extFlag=[%d]",
                  hdr, len, w0, len, r.ucPayloadType, r.usSequence, r.ulTimestamp, r.ucExtension);
        return JVQ_ZOVEVE_ERR_RTP;
    }
    r.ulHeaderLength = static_cast<u32>(hdr);
    r.pucPayload = data + hdr;
    r.ulPayloadLength = static_cast<u32>(len - hdr);
    *pkt = r;
    return JVQ_ZOVEVE_OK;
}

/* ---- init ---- */

u32 JVQ_ZovEVE_Send_Init(ZovEVEInstance **instance, const ZovEVEInitParam *p)
{
    if (instance == nullptr || p == nullptr || p->pfGetCodec == nullptr || p->pfSetCodec == nullptr ||
        p->pfGetTime == nullptr || p->pvMem == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    return InitCommon(instance, p, Role::kSend);
}

u32 JVQ_ZovEVE_Recv_Init(ZovEVEInstance **instance, const ZovEVEInitParam *p)
{
    // The codec callbacks are not required for a receiver, unlike in the other two init functions;
    // they are handed on as given.
    if (instance == nullptr || p == nullptr || p->pfGetTime == nullptr || p->pvMem == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    return InitCommon(instance, p, Role::kRecv);
}

u32 JVQ_ZovEVE_Init(ZovEVEInstance **instance, const ZovEVEInitParam *p)
{
    if (instance == nullptr || p == nullptr || p->pfGetCodec == nullptr || p->pfSetCodec == nullptr ||
        p->pfGetTime == nullptr || p->pvMem == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    return InitCommon(instance, p, Role::kBoth);
}

/* ---- parameters and switches ---- */

u32 JVQ_ZovEVE_SetParams(ZovEVEInstance *z, i32 *params)
{
    if (z == nullptr || params == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // The cast folds two tests into one, as a negative value becomes a huge unsigned one: -1 turns
    // into 0xFFFFFFFF and fails.
    if (static_cast<u32>(params[ZOVEVE_PARAM_AUTO]) > 1) {
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    // A depth given by the caller counts in manual mode only. In auto mode it is neither checked
    // nor applied here, since the controller supplies it when packets are packed.
    if (params[ZOVEVE_PARAM_AUTO] == 0) {
        if (static_cast<u32>(params[ZOVEVE_PARAM_RED_DEPTH]) > 3) {
            return JVQ_ZOVEVE_ERR_VALUE;
        }
        ZovEVERedSetParams(z, static_cast<u32>(params[ZOVEVE_PARAM_RED_DEPTH]), 0);
    }
    u32 ret = JVQ_ZovEVE_NetCtrl_SetParams(&z->stNc, params);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NetCtrl_SetParams Failed:[%d]\r\n", static_cast<i32>(ret));
        return ret;
    }
    z->uiAutoMode = static_cast<u32>(params[ZOVEVE_PARAM_AUTO]);
    ZovEVECodecInfo info;
    ret = JVQ_ZovEVE_NetCtrl_GetCodecInfo(&z->stNc, &info);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NetCtrl_GetCodecInfo Failed:[%d]\r\n", static_cast<i32>(ret));
        return ret;
    }
    (void)JVQ_ZovEVE_NMI_SetCodecInfo(&z->stNmi, info.ulSampleFreq);
    // This switch is what lets JVQ_ZovEVE_Send_GetRTCP produce reports, so with auto mode off that
    // call yields none.
    z->uiFeedbackOn = static_cast<u32>(params[ZOVEVE_PARAM_AUTO]);
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_GetParams(ZovEVEInstance *z, i32 *params)
{
    if (z == nullptr || params == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    (void)JVQ_ZovEVE_NetCtrl_GetParams(&z->stNc, params);
    u32 depth = 0;
    // The depth is read from the redundancy coder and overwrites the controller's entry, because
    // packing in auto mode changes it there. The other two outputs are not needed and are passed
    // as null.
    ZovEVERedGetParams(z, nullptr, &depth, nullptr);
    params[ZOVEVE_PARAM_RED_DEPTH] = static_cast<i32>(depth);
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_SetRedDepth(ZovEVEInstance *z, u32 depth, u32 offset)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // In auto mode a manual depth would be overwritten by the controller's choice at a later
    // packet, so the call is refused.
    if (z->uiAutoMode != 0) {
        return JVQ_ZOVEVE_ERR_RED;
    }
    if (depth > 10) {
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    u32 current = 0;
    ZovEVERedGetParams(z, nullptr, &current, nullptr);
    if (depth != current) {
        LOG_TRACE(1, ZOVEVE_LOG_INFO, "JVQ_ZovEVE_SetRedDepth:%d\r\n", static_cast<i32>(depth));
        ZovEVERedSetParams(z, depth, offset);
    }
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_SetRedMax(ZovEVEInstance *z, i32 n)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // A value below 1 is ignored, yet the call still reports success and the old maximum stays.
    if (n >= 1) {
        ZovEVERedSetMax(z, static_cast<u32>(n));
    }
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_SetRedMode(ZovEVEInstance *z, u32 mode)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    if (mode > 1) {
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    ZovEVERedSetMode(z, mode);
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_SetRedPt(ZovEVEInstance *z, u8 pt)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // An RTP payload type has seven bits, so 127 is the largest that fits beside the marker bit.
    if (pt > 127) {
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    ZovEVERedSetPt(z, pt);
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_GetRedPt(ZovEVEInstance *z, u8 *pt)
{
    if (z == nullptr || pt == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    *pt = ZovEVERedGetPt(z);
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_GetRedParams(ZovEVEInstance *z, u32 *max, u32 *depth)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    ZovEVERedGetParams(z, max, depth, nullptr);
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_SetLogOn(i32 n)
{
    // The level is global, so this affects every instance. Input is reduced to two settings: below
    // 1 gives 0, anything else gives 2.
    g_mZovEveLogFlag = n < 1 ? 0 : 2;
    LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_SetLogLevel:%d\r\n", static_cast<i32>(g_mZovEveLogFlag));
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_SetTotalDelay(ZovEVEInstance *z, u32 ms)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    LOG_TRACE(1, ZOVEVE_LOG_INFO, "JVQ_ZovEVE_SetTotalDelay:%d\r\n", static_cast<i32>(ms));
    return JVQ_ZovEVE_NMI_SetTotalDelay(&z->stNmi, ms);
}

u32 JVQ_ZovEVE_SetTotalDelayEnable(ZovEVEInstance *z, i32 n)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    LOG_TRACE(1, ZOVEVE_LOG_INFO, "JVQ_ZovEVE_SetTotalDelayEnable:%d\r\n", n);
    z->uiTotalDelayEnable = n > 0 ? 1 : 0;
    return JVQ_ZovEVE_NMI_SetTotalDelayEnable(&z->stNmi, n);
}

u32 JVQ_ZovEVE_GetTotalDelay(ZovEVEInstance *z, u32 *ms)
{
    if (z == nullptr || ms == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    return JVQ_ZovEVE_NMI_GetTotalDelay(&z->stNmi, ms);
}

u32 JVQ_ZovEVE_SetNetDelay(ZovEVEInstance *z, i32 ms)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    if (ms < 0) {
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    return JVQ_ZovEVECrl_SetNetDelay(&z->stNc, ms, z->stNc.uiRemoteVersion);
}

void JVQ_ZovEVE_SendErrProcess(ZovEVEInstance *z, i32 error)
{
    if (z == nullptr || z->ucInit == 0) {
        return;
    }
    JVQ_ZovEVECrl_SendErrProcess(&z->stNc, error);
}

u32 JVQ_ZovEVE_Send_PutDelay(ZovEVEInstance *z, i32 ms)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // A delay of 0 changes nothing: neither the controller nor the recorded delay and its time are
    // touched.
    if (ms == 0) {
        return JVQ_ZOVEVE_OK;
    }
    const u32 now = Now(z);
    const u32 ret = JVQ_ZovEVE_NetCtrl_BlockProc(&z->stNc, ms, now);
    // JVQ_ZOVEVE_ERR_RED from the controller is treated like success: the delay is still recorded
    // and the caller gets OK.
    if (ret == JVQ_ZOVEVE_OK || ret == JVQ_ZOVEVE_ERR_RED) {
        z->uiDelayTime = now;
        z->uiDelayValue = static_cast<u32>(ms);
        return JVQ_ZOVEVE_OK;
    }
    LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NetCtrl_BlockProc failed iRet:%d iDelay:%d\r\n", static_cast<i32>(ret),
              ms);
    return ret;
}

u32 JVQ_ZovEVE_InitDAPool(ZovEVEInstance *z)
{
    if (z == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    return ZovEVERedInitDAPool(z);
}

/* ---- send path ---- */

u32 JVQ_ZovEVE_Send_PackRTP(ZovEVEInstance *z, u8 *packet, i32 *len, u32 redundancyOn)
{
    if (z == nullptr || packet == nullptr || len == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (*len <= 0 || *len > JVQ_ZOVEVE_MAX_PKT) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "Invalid packet length: *piPkLen=%d", *len);
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    if (z->ucInit == 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "ZovEVE not initialized: ucInitFlag=%d", z->ucInit);
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // The controller's depth is applied before packing so that this very packet already uses it.
    if (z->uiAutoMode == 1 && z->ucVersion != 0) {
        i32 depth = 0;
        i32 offset = 0;
        (void)JVQ_ZovEVE_NetCtrl_GetRedInfo(&z->stNc, &depth, &offset);
        ZovEVERedSetParams(z, static_cast<u32>(depth), static_cast<u32>(offset));
    }
    JvqRtpPacket rtp;
    // The other fields can stay unset, because the parser reads just these two and fills in the
    // whole record on success.
    rtp.pucData = packet;
    rtp.ulLength = static_cast<u32>(*len);
    u32 ret = JVQ_ZovEVE_ParseRtpForRED(&rtp);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_ParseRtpForRED failed, iRet=%d", static_cast<i32>(ret));
        return JVQ_ZOVEVE_ERR_RTP;
    }
    z->uiSentSsrc = rtp.ulSsrc;
    // Sequence number and payload type are saved first, since the packer gets the record through a
    // writable pointer and the original values are needed afterwards.
    const u16 sn = rtp.usSequence;
    const u32 pt = rtp.ucPayloadType;
    if (redundancyOn != 0) {
        ret = ZovEVERedPack(z, &rtp, len);
        if (ret != JVQ_ZOVEVE_OK) {
            LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_RED_RedundancyPack failed, iRet=%d", static_cast<i32>(ret));
            return ret;
        }
    }
    z->uiPackedCnt++;
    z->usLastSentSn = sn;
    if (z->uiAutoMode == 1) {
        u32 bytesPerSec = 0;
        u16 endSn = 0;
        (void)JVQ_ZovEVE_NMI_Send_PutPacket(&z->stNmi, sn, packet, len, &bytesPerSec, &endSn, redundancyOn);
        // A rate of 0 leaves the controller and the last bandwidth figure alone. The status is in
        // bits per second, so 4000 bytes per second is stored as 32000.
        if (bytesPerSec != 0) {
            (void)JVQ_ZovEVE_NetCtrl_SetSendInfo(&z->stNc, bytesPerSec, endSn);
            z->stEnc.uiSendBw = bytesPerSec * 8;
        }
    }
    u32 depth = 0;
    u32 offset = 0;
    ZovEVERedGetParams(z, nullptr, &depth, &offset);
    z->stEnc.uiRedDepth = depth;
    z->stEnc.uiLastSn = sn;
    z->stEnc.uiPackedCnt++;
    z->stEnc.uiLastPt = pt;
    z->stEnc.uiRedOffset = offset;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_Recv_PutRTCP(ZovEVEInstance *z, const u8 *report, i32 len, u32 *consumed)
{
    if (z == nullptr || report == nullptr || consumed == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (len < 1 || len > JVQ_ZOVEVE_MAX_PKT) {
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    *consumed = 0;
    // Counted before the report is examined, so the total includes the ones rejected below.
    z->uiRtcpCnt++;
    memcpy(z->stRtcpIn.aucData, report, static_cast<size_t>(len));
    z->stRtcpIn.iLen = len;
    // A sender with FEC3 hands over the whole report and returns; none of the APP handling below
    // takes place.
    if (z->ucFec3Send != 0) {
        return JVQ_ZovEVE_Recv_FEC3_PutRTCP(z, &z->stRtcpIn, consumed);
    }
    ZovEVEAppRecord app{};
    app.pucData = z->aucAppData;
    u32 valid = 0;
    (void)JVQ_ZovEVE_CheckAppTypeValid(&z->stRtcpIn, &app, &valid);
    // A report without a valid APP record is no error: the caller gets OK with *consumed at 0 and
    // only the rejected count shows it.
    if (valid == 0) {
        z->uiRtcpRejected++;
        return JVQ_ZOVEVE_OK;
    }
    *consumed = 1;
    z->ucVersion = app.ucSubtype;
    (void)JVQ_ZovEVE_NMI_SetRemoteZovEVE(&z->stNmi, z->ucVersion);
    (void)JVQ_ZovEVE_NetCtrl_SetRemoteZovEVE(&z->stNc, z->ucVersion);
    ZovEVELossTable table;
    // Delay and end number are preset from the instance, so a value the item parser does not write
    // keeps a usable default.
    u32 delay = z->uiPktDelay;
    u16 endSn = z->stNc.usNextAppEndSn;
    (void)JVQ_ZovEVE_ParseAppItems(&table, &delay, &endSn, app.pucData, app.iDataLen, app.ucSubtype);
    u32 loss = 0;
    (void)CalculateLossRate(&table, &loss);
    z->uiLastShortLoss = loss;
    u32 depth = 0;
    ZovEVERedGetParams(z, nullptr, &depth, nullptr);
    LOG_TRACE(1, ZOVEVE_LOG_INFO,
              "Recv RTCP APP EndSN:[%d] Delay:[%d] iShortLossRate:[%d] Depth:[%d] iTimeNow:[0x%x] bBigEndian:[%d]  "
              "\r\n",
              endSn, static_cast<i32>(delay), static_cast<i32>(loss), static_cast<i32>(depth), Now(z),
              static_cast<i32>(g_bigEndian));
    ZovEVERedSetPktDelay(z, delay);
    // Only a name starting with 'S' feeds the network model and triggers a new decision. Other
    // accepted reports stop here, having updated the version, the loss rate and the packet delay.
    if (app.aucName[0] != 'S') {
        return JVQ_ZOVEVE_OK;
    }
    (void)JVQ_ZovEVE_NetCtrl_PutNetModelInfo(&z->stNc, &table, static_cast<i32>(loss));
    // The controller gets both the end number of the report and the last number sent. Its result
    // is returned, so an error can come back although *consumed is already 1.
    return JVQ_ZovEVE_NetCtrl_Apply(&z->stNc, z->ucVersion, endSn, z->usLastSentSn);
}

u32 JVQ_ZovEVE_GetEncStatus(ZovEVEInstance *z, u32 *status)
{
    if (z == nullptr || status == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    LOG_TRACE(1, ZOVEVE_LOG_INFO, "JVQ_ZovEVE_GetEncStatus iSendBW:%d\r\n", static_cast<i32>(z->stEnc.uiSendBw));
    // The RTCP counts, the last loss rate and the version go into the copy;
    // the instance is only read.
    ZovEVEEncStatus st = z->stEnc;
    st.uiRtcpCnt = z->uiRtcpCnt;
    st.uiRtcpErrCnt = z->uiRtcpRejected;
    st.uiLossRate = z->uiLastShortLoss;
    st.uiVersion = z->ucVersion;
    // The caller's array must hold JVQ_ZOVEVE_ENC_STATUS_WORDS words, as no size is passed in.
    memcpy(status, &st, sizeof(st));
    return JVQ_ZOVEVE_OK;
}

/* ---- receive path ---- */

u32 JVQ_ZovEVE_Recv_PutRTP(ZovEVEInstance *z, const u8 *packet, i32 len, u32 arrival, u32 parseOn, u32 *consumed)
{
    if (z == nullptr || packet == nullptr || consumed == nullptr) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NetCtrl_GetCodecInfo failed\r\n");
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (len < 1 || len > JVQ_ZOVEVE_MAX_PKT) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NetCtrl_GetCodecInfo failed! iPkLen:[%d]\r\n", len);
        return JVQ_ZOVEVE_ERR_VALUE;
    }
    if (z->ucInit == 0) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NetCtrl_GetCodecInfo failed! ucInitFlag:[%d]\r\n", z->ucInit);
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    *consumed = 0;
    ZovEVECodecInfo info;
    u32 ret = JVQ_ZovEVE_NetCtrl_GetCodecInfo(&z->stNc, &info);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_NetCtrl_GetCodecInfo failed iRet:%d\r\n", static_cast<i32>(ret));
        return ret;
    }
    (void)JVQ_ZovEVE_NMI_SetCodecInfo(&z->stNmi, info.ulSampleFreq);
    ret = JVQ_ZovEVE_NMI_Recv_PutPacket(&z->stNmi, packet, len, arrival, &z->stDec);
    // A failure in the statistics is logged only; the packet still goes on to be parsed, so audio
    // does not depend on the measurement.
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_WARN, "JVQ_ZovEVE_NMI_Recv_PutPacket failed iRet:%d\r\n", static_cast<i32>(ret));
    }
    // With parsing off the packet counts for the statistics alone, and *consumed stays 0.
    if (parseOn == 0) {
        return JVQ_ZOVEVE_OK;
    }
    // The arrival time has to be stored first, because the parse call below has no parameter for
    // it.
    ZovEVEFec3SetArrival(z, arrival);
    // The parse works on a copy: the redundancy code may touch the record's bytes.
    memcpy(z->aucWork, packet, static_cast<size_t>(len));
    JvqRtpPacket rtp;
    rtp.pucData = z->aucWork;
    rtp.ulLength = static_cast<u32>(len);
    ret = JVQ_ZovEVE_Recv_ParseRTP(z, &rtp, consumed);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "ParseRTP: failed ret[%d]", static_cast<i32>(ret));
    }
    return ret;
}

// Sends the packet down one of two paths, FEC3 or redundancy, and sets *consumed only when that
// path succeeds. The init flag is not tested here; JVQ_ZovEVE_Recv_PutRTP does that before
// calling.
u32 JVQ_ZovEVE_Recv_ParseRTP(ZovEVEInstance *z, JvqRtpPacket *rtp, u32 *consumed)
{
    if (z == nullptr || rtp == nullptr || consumed == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    u32 ret = JVQ_ZovEVE_ParseRtpForRED(rtp);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_ParseRtpForRED failed iRet:%d\r\n", static_cast<i32>(ret));
        return JVQ_ZOVEVE_ERR_RTP;
    }
    z->uiLastRecvPt = rtp->ucPayloadType;
    if (z->ucFec3Recv != 0) {
        // The decoder takes the complete packet with its RTP header, not just the payload found by
        // the parse.
        ret = ZovEVEFec3Decode(z, rtp->pucData, static_cast<i32>(rtp->ulLength));
        if (ret == JVQ_ZOVEVE_OK) {
            *consumed = 1;
        }
        return ret;
    }
    u32 blocks = 0;
    ret = ZovEVERedParse(z, rtp, &blocks);
    if (ret != JVQ_ZOVEVE_OK) {
        LOG_TRACE(1, ZOVEVE_LOG_ERR, "JVQ_ZovEVE_RED_RFC2198Parse failed iRet:%d\r\n", static_cast<i32>(ret));
        return ret;
    }
    u32 burst = 0;
    (void)JVQ_ZovEVE_NMI_GetMaxDropInterval(&z->stNmi, &burst);
    // The smaller value is used: 3 blocks in the packet with a drop interval of 1 gives 1, and
    // with an interval of 0 the number is 0.
    ZovEVERedSetRedNum(z, blocks < burst ? blocks : burst);
    *consumed = 1;
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_Recv_GetRTP(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 *got)
{
    if (z == nullptr || buffer == nullptr || len == nullptr || got == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // The loss rate is refreshed before the packet is fetched, so that the fetch works with the
    // current figure.
    if (z->ucFec3Recv != 0) {
        ZovEVERedSetFec3Loss(z, ZovEVEFec3LossRate(z));
    }
    const u32 ret = ZovEVERedGetPkt(z, buffer, len, got);
    // Read after the fetch, so the status describes the buffer as this call left it, and updated
    // even when the fetch fails.
    ZovEVERedBufInfo(z, &z->stDec.uiValidRedNum, &z->stDec.uiBufPktCnt, nullptr, nullptr);
    return ret;
}

u32 JVQ_ZovEVE_Send_GetRTCP(ZovEVEInstance *z, u8 *buffer, i32 *len, u32 *subtype26)
{
    if (z == nullptr || buffer == nullptr || len == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // With feedback off the length is zeroed as well, so a caller that looks only at the length
    // sends nothing.
    if (z->uiFeedbackOn != 1) {
        *len = 0;
        return JVQ_ZOVEVE_ERR_NO_REPORT;
    }
    return JVQ_ZovEVE_GetRTCPofAPPForSend(z, buffer, len, z->stNmi.uiSsrc, subtype26);
}

u32 JVQ_ZovEVE_GetDecStatus(ZovEVEInstance *z, u32 *status)
{
    if (z == nullptr || status == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    LOG_TRACE(1, ZOVEVE_LOG_INFO, "JVQ_ZovEVE_GetDecStatus iRecvBW:%d good[7].cnt:[%d]\r\n",
              static_cast<i32>(z->stDec.uiRecvBw), static_cast<i32>(z->stDec.stTable.astRun[7].uiCnt));
    // The version is written into the instance's own status, unlike in JVQ_ZovEVE_GetEncStatus.
    // The array passed in must hold JVQ_ZOVEVE_DEC_STATUS_WORDS words.
    z->stDec.uiVersion = z->ucVersion;
    memcpy(status, &z->stDec, sizeof(z->stDec));
    return JVQ_ZOVEVE_OK;
}

u32 JVQ_ZovEVE_GetRunParams(ZovEVEInstance *z, ZovEVERunParams *out)
{
    if (z == nullptr || out == nullptr) {
        return JVQ_ZOVEVE_ERR_NULL;
    }
    if (z->ucInit == 0) {
        return JVQ_ZOVEVE_ERR_NOT_INIT;
    }
    // Cleared first, so a field that is not assigned below reads as 0 and not as leftover memory.
    memset(out, 0, sizeof(*out));
    out->uiPktDelay = z->uiPktDelay;
    out->uiDelayTime = z->uiDelayTime;
    out->uiSentSsrc = z->uiSentSsrc;
    out->usLastSentSn = z->usLastSentSn;
    out->uiVersion = z->ucVersion;
    out->uiNcLossRate = static_cast<u32>(z->stNc.iLastLoss);
    out->uiTotalDelay = z->stNmi.usTotalDelay;
    out->uiRecvBlockSn = z->stNmi.usBlockSn;
    out->uiSendBlockSn = z->stNmi.usSendBlockSn;
    out->uiRecvSsrc = z->stNmi.uiSsrc;
    out->uiBlockLossRate = z->stNmi.uiLossRate;
    ZovEVERedBufInfo(z, nullptr, &out->uiBufPktCnt, &out->uiBufPktDelay, &out->uiFec3LossRate);
    return JVQ_ZOVEVE_OK;
}
