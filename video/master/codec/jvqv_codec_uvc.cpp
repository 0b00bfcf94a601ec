/*
 * UVC output streams: start, modify, stop and I-frame requests from VIO on
 * VCODEC, the pictures of the streams' output images on VENCIMG, the
 * output callbacks on the plug-in's thread and the streams' 100 ms work.
 * No UVC device is fed on this system: a key frame is assembled with its
 * parameter sets in an engine buffer and given back at once.
 */
#include "jvqv_codec_uvc.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "jvqv_codec_api_adapt.h"
#include "jvqv_codec_ctrl.h"
#include "jvqv_codec_enc_internal.h"
#include "jvqv_codec_rate.h"

using namespace jvqvenc;

namespace {

JVQV_CODEC_UVC_INFO_S g_codecUvcInfo[UVC_MAX_STM_NUM];
OsSem m_stJvqvCodecUvcSem[UVC_MAX_STM_NUM];
// Set once the semaphore exists and not cleared again, so a repeated init does not create it
// twice.
bool g_uvcSemReady[UVC_MAX_STM_NUM];
// The first byte is 1 from a successful start to a successful stop; the rest is only zeroed here.
u8 g_uvcWriteQueue[UVC_MAX_STM_NUM][JVQV_CODEC_UVC_WRITE_QUEUE_LEN];
u32 g_uvcMtu = JVQV_CODEC_UVC_INIT_MTU;
u8 g_uvcPrivateProto = 0;
u32 g_mjpegDebugQuality = 0;
// Start of each stream's measuring window. It lies outside the record, so clearing the record on
// stop does not touch it.
u32 g_uvcWindowStart[UVC_MAX_STM_NUM];
// One counter for all MJPEG streams, so no two pictures get the same number until it wraps.
u32 g_mjpegFileNo = 0;

constexpr u32 kMaxBitRate = 64000000;

// Modes 0 to 4 become 2, 0, 1, 4 and 3. A larger value is traced and gets 2, the same as mode 0.
u32 CodecGetRctype(u32 rcMode)
{
    static const u32 kRc[] = { 2, 0, 1, 4, 3 };
    if (rcMode < 5) {
        return kRc[rcMode];
    }
    ENC_ERR_TRACE("Invalid rcMode[%u].", rcMode);
    return 2;
}

// The index is JVQV_CODEC_UVC_ENC_IDX_BASE plus the stream number once a start has filled the
// record; a cleared record reads 0.
u32 EncIdxOf(const JVQV_CODEC_UVC_INFO_S &u) { return u.encParams.encParam.channelId; }

/* The picture path gives UVC pictures back itself: the plug-in's release
 * only traces. */
void UvcEncReleaseInputBuffer(u32 channel, NuviVideoCodecImgInfo *)
{
    ENC_DEBUG_TRACE("UVC encoder channelID[%u]", channel);
}

// Holds a stream's semaphore for the length of a scope, so every early return gives it back. The
// index is not checked here: callers must have tested the stream number first.
class UvcLock {
public:
    explicit UvcLock(u32 n) : sem_(&m_stJvqvCodecUvcSem[n]) { JVQV_sm_p(sem_); }
    ~UvcLock() { JVQV_sm_v(sem_); }
    UvcLock(const UvcLock &) = delete;
    UvcLock &operator=(const UvcLock &) = delete;

private:
    OsSem *const sem_;
};

/* The one-shot debug quality replaces the asked one once. */
void SetMjpegQuality(NuviVideoCodecPublicParam &pub, u32 quality)
{
    const u32 q = g_mjpegDebugQuality != 0 ? g_mjpegDebugQuality : quality;
    // Whichever MJPEG start or modify comes first uses the value up, so it reaches one stream
    // only.
    g_mjpegDebugQuality = 0;
    pub.qpMinI = static_cast<i32>(q);
    pub.qpMaxI = static_cast<i32>(q) - 1;
}

// Leaves 70 bytes of the MTU free and keeps the result between 200 and 1400: 1500 gives 1400, 1000
// gives 930 and 100 gives 200. The three ranges join without a jump, since 1470 gives 1400 and 270
// gives 200.
u32 SliceSizeOfMtu(u32 mtu)
{
    if (mtu >= 1471) {
        return 1400;
    }
    return mtu >= 270 ? mtu - 70 : 200;
}

u32 CodecSetUvcQP(JVQV_CODEC_UVC_INFO_S *u, const vioUvcParam &p)
{
    NuviVideoCodecEncParam &e = u->encParams.encParam;
    NuviVideoCodecPublicParam &pub = e.publicParam;
    // The results of the look-ups are not tested, so a limit that one does not write stays 0.
    i32 q[4] = {};
    encQpParam req{};
    req.udwWidth = p.width;
    req.udwHeight = p.height;
    req.udwFrameRate = p.framerate;
    req.udwBitRate = p.bitrate * 1000u;
    req.udwStmType = pub.streamType;
    req.sdwqpMinIOut = &q[0];
    req.sdwqpMaxIOut = &q[1];
    req.sdwqpMinPOut = &q[2];
    req.sdwqpMaxPOut = &q[3];
    if (u->uvcMediaType == 3) {
        // Profile 66 is H.264 Baseline. The slice mode has to be settled here because the look-up
        // below takes it as an argument.
        if (p.profile == 66 && p.multiSlice != 0) {
            e.h264Param.sliceMode = 1;
            e.h264Param.maxSliceSize = SliceSizeOfMtu(g_uvcMtu);
        }
        (void)JVQV_CodecGetH264EncQpParam(e.h264Param.sliceMode, p.profile, &req);
    } else if (u->uvcMediaType == 4) {
        (void)JVQV_CodecGetH265EncQpParam(&req);
    } else {
        return JVQV_ERR;
    }
    // Zero means that the message gives no limit, so the looked-up value stays.
    if (p.minPQP != 0) {
        q[2] = static_cast<i32>(p.minPQP);
    }
    if (p.maxPQP != 0) {
        q[3] = static_cast<i32>(p.maxPQP);
    }
    if (p.isSvc != 0) {
        // Five steps lower, but not below 0: 12 becomes 7 and 3 becomes 0.
        q[0] = q[0] < 5 ? 0 : q[0] - 5;
        q[1] = q[1] < 5 ? 0 : q[1] - 5;
    }
    pub.qpMinI = q[0] < 0 ? 0 : q[0];
    pub.qpMaxI = q[1] < 0 ? 0 : q[1];
    pub.qpMinP = q[2] < 0 ? 0 : q[2];
    pub.qpMaxP = q[3] < 0 ? 0 : q[3];
    return JVQV_OK;
}

void SetRates(NuviVideoCodecPublicParam &pub, const vioUvcParam &p)
{
    pub.frameRate = p.framerate;
    pub.bitRate = p.bitrate;
    // One and a half times the rate, in units a thousand times finer than bitRate: 4000 gives
    // 6000000. The 64-bit product cannot wrap before the comparison, and the cap applies from
    // 42667 upwards.
    const u64 max = static_cast<u64>(p.bitrate) * 1500u;
    pub.maxBitRate = static_cast<u32>(max > kMaxBitRate ? kMaxBitRate : max);
}

// Fills the part of the record that does not depend on the codec. The fields are written before
// the index is checked, so a refused start leaves them set while the stream stays inactive.
u32 CodecSetUvcPubParams(JVQV_CODEC_UVC_INFO_S *u, const vioUvcParam &p)
{
    u->uvcStmNo = p.uvcStmNo;
    u->channelNo = p.channelNo;
    u->outImgNo = p.outImgNo;
    u->uvcMediaType = p.uvcMediaType;
    u->keyFramerate = p.keyFramerate;
    NuviVideoEncAdaptInfo &blk = u->encParams;
    NuviVideoCodecEncParam &e = blk.encParam;
    NuviVideoCodecPublicParam &pub = e.publicParam;
    blk.deviceId = p.outImgNo;
    e.updateRequest = p.uvcPortType;
    pub.streamType = 0;
    pub.width = p.width;
    pub.height = p.height;
    pub.stride = p.width;
    SetRates(pub, p);
    pub.rcType = CodecGetRctype(p.rcMode);
    pub.reserved1 = p.isSvc;
    // On for rcType 2, which comes from rcMode 0 or from an invalid mode.
    pub.enExRC = pub.rcType == 2 ? 1 : 0;
    pub.enAuxPaD = 0;
    pub.runFlag = 1;
    e.releaseInputBuffer = UvcEncReleaseInputBuffer;
    e.encCallback.codecCallback = JVQV_CodecCallback;
    e.encCallback.getClockTime = JVQV_CLK_getltime;
    u32 encIdx = JVQV_CODEC_UVC_ENC_IDX_BASE + p.uvcStmNo;
    if (p.uvcPortType >= 3) {
        ENC_ERR_TRACE("Invalid uvcPortType[%u].", p.uvcPortType);
        // A bad port type is turned into a bad index, so both errors leave through the check
        // below.
        encIdx = JVQV_CODEC_UVC_BAD_ENC_IDX;
    }
    if (encIdx >= JVQV_CODEC_UVC_BAD_ENC_IDX) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "encParam->channelId", encIdx, "JVQV_CODEC_BREK_MAX_ID",
                      JVQV_CODEC_UVC_BAD_ENC_IDX);
        return JVQV_ERR;
    }
    e.channelId = encIdx;
    return JVQV_OK;
}

// Fills the record, creates the encoder and only then marks the stream active. Called with the
// stream's lock held and the stream inactive.
u32 CodecStartUvc(JVQV_CODEC_UVC_INFO_S *u, const vioUvcParam &p)
{
    if (CodecSetUvcPubParams(u, p) != 0) {
        ENC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", 1u, 0u);
        return JVQV_ERR;
    }
    NuviVideoCodecEncParam &e = u->encParams.encParam;
    NuviVideoCodecPublicParam &pub = e.publicParam;
    switch (p.uvcMediaType) {
        case 0:
            e.codecType = 7;
            e.encCallback.encDataOutProcess = OutputUvcYUVStmCallback;
            break;
        case 1:
            e.codecType = NUVI_VIDEO_CODEC_TYPE_MJPEG;
            e.encCallback.encDataOutProcess = OutputUvcMJPEGStmCallback;
            // Replaces the type that CodecSetUvcPubParams took from rcMode.
            pub.rcType = 0;
            SetMjpegQuality(pub, p.mjpegQuality);
            break;
        case 3:
        case 4: {
            const bool h264 = p.uvcMediaType == 3;
            e.codecType = h264 ? NUVI_VIDEO_CODEC_TYPE_H264_HW : 4u;
            e.encCallback.encDataOutProcess = h264 ? OutputUvcH264StmCallback : OutputUvcH265StmCallback;
            pub.pluginFlag2 = p.enSkipFrame;
            pub.reserved2 = p.keyFramerate;
            pub.forceIdr = 0;
            if (h264) {
                e.h264Param.profile = p.profile;
                // The level is passed as a single bit, one place higher for H.264 than for H.265:
                // level 3 gives 1 << 4 = 16 here and 1 << 3 = 8 there. The mask keeps the shift
                // below 32, beyond which it would be undefined.
                e.h264Param.level = 1u << ((p.level + 1) & 31u);
                // Must come before CodecSetUvcQP, which sets it to 1 for Baseline with several
                // slices.
                e.h264Param.sliceMode = 0;
                e.h264Param.bIsSvc = p.isSvc;
            } else {
                e.h265Param.profile = p.profile;
                e.h265Param.level = 1u << (p.level & 31u);
                e.h265Param.bIsSvc = p.isSvc;
            }
            if (CodecSetUvcQP(u, p) != 0) {
                ENC_ERR_REPORT("CodecSetUvcQP failed!");
                return JVQV_ERR;
            }
            // This fixed range replaces the one just computed, so it has to follow CodecSetUvcQP.
            // It is applied at start only; a modify message stores the computed range.
            if (h264 && g_uvcPrivateProto == 0) {
                pub.qpMinI = 10;
                pub.qpMaxI = 15;
            }
            break;
        }
        default:
            ENC_ERR_TRACE("Invalid uvcMediaType[%u]", p.uvcMediaType);
            return JVQV_ERR;
    }
    // The call passes only the index, so the callbacks and parameters must already be in the
    // record.
    const u32 ret = JVQV_CodeczOrizaCreEnc(EncIdxOf(*u));
    if (ret != 0) {
        ENC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", ret, 0u);
        return ret;
    }
    std::memset(g_uvcWriteQueue[p.uvcStmNo], 0, JVQV_CODEC_UVC_WRITE_QUEUE_LEN);
    g_uvcWriteQueue[p.uvcStmNo][0] = 1;
    // Set after the encoder exists, because picture and I-frame messages use the encoder as soon
    // as they see this flag. The timers are kicked after it, so JvqvCodecAnyUvcActive already
    // answers true.
    St(u->active, static_cast<u8>(1));
    JVQV_CodecTimersKick();
    ENC_INFO_TRACE("Start uvcStmNo[%u] uvcMediaType[%u] succeed.", p.uvcStmNo, p.uvcMediaType);
    return JVQV_OK;
}

/* Copies the parameters of a start or modify message and gives its buffer
 * back; false when there are none or the stream number is out of range. */
bool TakeParams(JVQV_S_MESSAGE *msg, vioUvcParam *p)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return false;
    }
    JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    if (msg->ulParam1 == 0) {
        ENC_ERR_TRACE("%s is NULL!", "vioUvcParam");
        return false;
    }
    // Nothing is copied from a payload that is too short for the struct; a longer one is accepted
    // and its tail ignored.
    const bool whole = msg->ulParam2 >= sizeof(*p);
    if (whole) {
        std::memcpy(p, reinterpret_cast<const void *>(msg->ulParam1), sizeof(*p));
    }
    // Given back before the size is reported, so a short message returns its buffer too. From here
    // on only the copy in p is used.
    ReturnPayload(msg);
    if (!whole) {
        ENC_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "userMsg->ulParam2", msg->ulParam2,
                      static_cast<u32>(sizeof(*p)));
        return false;
    }
    if (p->uvcStmNo >= UVC_MAX_STM_NUM) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "uvcParamBackup.uvcStmNo", p->uvcStmNo, "UVC_MAX_STM_NUM");
        return false;
    }
    return true;
}

// Takes the full 64-bit value, because a cast made first would turn 0x100000000 into stream 0.
bool StreamNoOk(u64 n)
{
    if (n >= UVC_MAX_STM_NUM) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "uvcStmNo", static_cast<u32>(n), "UVC_MAX_STM_NUM");
        return false;
    }
    return true;
}

// Counts a picture on arrival, before it is encoded, so the totals include pictures whose encoding
// then fails.
void RecordEncInfo(JVQV_CODEC_UVC_INFO_S *u, const JVQV_ENC_IMG_HEADER_S *hdr)
{
    if (Ld(u->stStat.ulImgNum) == 0) {
        JVQV_DEBUG_LOG("uvc intput first frame, uvcStmNo[%u] mediaType[%u].", u->uvcStmNo, u->uvcMediaType);
        ENC_INFO_REPORT("uvc intput first frame, uvcStmNo[%u] mediaType[%u].", u->uvcStmNo, u->uvcMediaType);
    }
    (void)Add(u->stStat.ulImgNum, 1u);
    (void)Add(u->stStat.ulVPInFrm, 1u);
    (void)hdr;
}

void FirstFrameLog(const JVQV_CODEC_UVC_INFO_S *u)
{
    ENC_INFO_TRACE("first frame of uvc, uvcStmNo[%u] uvcChannel[%u] enxIdx[%u] mediaType[%u].", u->uvcStmNo,
                   u->channelNo, EncIdxOf(*u), u->uvcMediaType);
}

// Encodes one picture for one stream, with the stream's lock held by the caller. Type 0, plain
// YUV, needs no encoder handle and skips the key-frame request and the parameter update.
u32 DealEncImg(JVQV_CODEC_UVC_INFO_S *u, void *picture)
{
    const u32 t0 = JvqvCodecEncNow();
    const bool yuv = u->uvcMediaType == 0;
    if (!yuv && u->encParams.encHandle == nullptr) {
        ENC_NULL_REPORT("uvcInfo->encParams.encHandle");
        return JVQV_ERR;
    }
    if (u->udwImgHanded == 0) {
        FirstFrameLog(u);
    }
    NuviVideoCodecPublicParam &pub = u->encParams.encParam.publicParam;
    if (!yuv) {
        // With keyFramerate 30, pictures 0, 30, 60 and so on are requested as key frames. Zero
        // turns this off and must be tested first, since the modulo would divide by it.
        if (u->keyFramerate != 0 && u->udwImgHanded % u->keyFramerate == 0) {
            St(pub.forceIdr, 1u);
        }
    }
    // Counts pictures handed in, failed ones included, so the key-frame interval follows the input
    // and not the output.
    u->udwImgHanded++;
    if (!yuv) {
        // Has to stand between setting forceIdr and encoding, so that the request is in the
        // parameters for this picture. A failed update is traced and the picture is encoded all
        // the same.
        const u32 r = JVQV_CodeczOrizaEncParamUpdate(EncIdxOf(*u));
        if (r != 0) {
            ENC_ERR_TRACE("Update UVC encoder failed, uvcStmNo[%u] ret[0x%08x]", u->uvcStmNo, r);
        }
    }
    const u32 ret = JVQV_CodeczOrizaEncOneImg(EncIdxOf(*u), picture);
    if (ret != 0) {
        (void)Add(u->stStat.ulEncErrCount, 1u);
        ENC_ERR_TRACE("Encode one UVC frame failed, uvcStmNo[%u] ret[0x%08x]", u->uvcStmNo, ret);
    }
    if (!yuv) {
        // Withdrawn after the picture, or the next update would carry the request again.
        St(pub.forceIdr, 0u);
    }
    St(u->stStat.ulEncTime, Elapsed(JvqvCodecEncNow(), t0));
    return ret;
}

// Searches all records, active or not, so output that arrives during a stop still finds its stream
// until StopUvc clears the record.
JVQV_CODEC_UVC_INFO_S *GetCodecUvcInfoByEncIdx(u32 encIdx)
{
    for (JVQV_CODEC_UVC_INFO_S &u : g_codecUvcInfo) {
        if (EncIdxOf(u) == encIdx) {
            return &u;
        }
    }
    ENC_ERR_TRACE("Can not find encIdx[%u] in g_codecUvcInfo.", encIdx);
    ENC_ERR_TRACE("%s is NULL!", "uvcInfo");
    return nullptr;
}

/* The common part of every output call; the stream or null. */
JVQV_CODEC_UVC_INFO_S *RecordOutputStmInfo(u32 encIdx, const NuviVideoCodecEncStreamInfo *info)
{
    if (info == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "encStreamInfo");
        return nullptr;
    }
    JVQV_CODEC_UVC_INFO_S *u = GetCodecUvcInfoByEncIdx(encIdx);
    if (u == nullptr) {
        return nullptr;
    }
    ENC_DEBUG_TRACE("uvc output stream, uvcStmNo[%u] mediaType[%u].", u->uvcStmNo, u->uvcMediaType);
    JVQV_CODEC_ENC_STAT_S &s = u->stStat;
    // Tested before the count below is raised, so the report is made for the first output after a
    // start only.
    if (Ld(s.ulEncOkCount) == 0) {
        JVQV_DEBUG_LOG("uvc output first frame, uvcStmNo[%u] mediaType[%u].", u->uvcStmNo, u->uvcMediaType);
        ENC_INFO_REPORT("uvc output first frame, uvcStmNo[%u] mediaType[%u].", u->uvcStmNo, u->uvcMediaType);
    }
    (void)Add(s.ulEncOkCount, 1u);
    (void)Add(s.ulFrmInWindow, 1u);
    (void)Add(s.ulBitsInWindow, static_cast<u32>(info->stmBuffSize) * 8u);
    St(s.ulLastStmWord, info->zero);
    return u;
}

void SaveUvcRawStm(const JVQV_CODEC_UVC_INFO_S *u, const NuviVideoCodecEncStreamInfo *info)
{
    if (g_udwJVQVSAVEEncSTM == 0 || info->pStmBuffer == nullptr) {
        return;
    }
    char name[80];
    // MJPEG gets a numbered file per picture, while the coded streams use one name per stream and
    // channel.
    if (u->uvcMediaType == 1) {
        (void)std::snprintf(name, sizeof(name), "uvcStm%u_chn%u_No%d.jpeg", u->uvcStmNo, EncIdxOf(*u),
                            static_cast<int>(g_mjpegFileNo++));
    } else {
        (void)std::snprintf(name, sizeof(name), u->uvcMediaType == 3 ? "uvcStm%u_chn%u.264" : "uvcStm%u_chn%u.265",
                            u->uvcStmNo, EncIdxOf(*u));
    }
    const int fd = OpenDumpFile(name);
    if (fd < 0) {
        ENC_ERR_TRACE("%s is NULL!", "outputFp");
        return;
    }
    const size_t size = static_cast<size_t>(info->stmBuffSize);
    const ssize_t n = write(fd, info->pStmBuffer, size);
    // A short write is traced and not continued, so the dump may then miss the end of this frame.
    if (n < 0 || static_cast<size_t>(n) != size) {
        ENC_ERR_TRACE("write data err! fileLen[%u] != size[%d]", static_cast<u32>(size), static_cast<int>(n));
    }
    (void)close(fd);
}

bool BadFrame(const NuviVideoCodecEncStreamInfo *info)
{
    if (info->pStmBuffer == nullptr || static_cast<u32>(info->stmBuffSize) == 0) {
        ENC_ERR_TRACE("input param error, stmBuffSize[%zu]", static_cast<size_t>(info->stmBuffSize));
        return true;
    }
    return false;
}

/* Sets nuh_temporal_id_plus1 of the NAL unit behind the buffer's start code. */
bool UvcStmSetH265FrameLayer(u8 *nal, u32 len, u32 layer, const char *what)
{
    // Position of the NAL header. A four-byte start code cannot pass the first test, because its
    // third byte is 0.
    u32 at = 0;
    if (len >= 4 && nal[0] == 0 && nal[1] == 0 && nal[2] == 1) {
        at = 3;
    } else if (len >= 5 && nal[0] == 0 && nal[1] == 0 && nal[2] == 0 && nal[3] == 1) {
        at = 4;
    } else {
        ENC_ERR_TRACE("Failed to find %s start code", what);
        return false;
    }
    // The H.265 NAL header is two bytes long and both must lie within the buffer.
    if (len < at + 2) {
        ENC_ERR_TRACE("bufferLen[%u] is invalid", len);
        return false;
    }
    // Only the low three bits change; the upper five belong to nuh_layer_id. For layer 1, a byte
    // of 0x01 becomes 0x02.
    nal[at + 1] = static_cast<u8>((nal[at + 1] & ~7u) | ((layer + 1) & 7u));
    return true;
}

/* A key frame with its cached sets in an engine buffer, given back at once
 * (no UVC device is fed here). */
bool AssembleKeyFrame(const u8 *const *parts, const u32 *lens, u32 n, bool h265, u32 layer)
{
    // Summed in 64 bits, so that large lengths cannot wrap to a small total and pass the size
    // test.
    u64 total = 0;
    for (u32 i = 0; i < n; i++) {
        total += lens[i];
    }
    if (total > JVQV_GetHeapSizeByBuffType(JVQV_CODEC_BUF_ENC_STM)) {
        ENC_ERR_TRACE("%s is NULL!", "stmAddr");
        return false;
    }
    u8 *buf = static_cast<u8 *>(JVQV_GetBuffer(JVQV_CODEC_BUF_ENC_STM, static_cast<u32>(total)));
    if (buf == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "stmAddr");
        return false;
    }
    static const char *const kWhat[] = { "vps", "sps", "pps", "idr" };
    bool ok = true;
    u8 *p = buf;
    for (u32 i = 0; i < n; i++) {
        std::memcpy(p, parts[i], lens[i]);
        if (h265) {
            // The layer is written into the copy, so the cached sets keep their own bytes. The
            // call stands before && ok so that the remaining parts are still handled after one has
            // failed.
            ok = UvcStmSetH265FrameLayer(p, lens[i], layer, kWhat[i < 4 ? i : 3]) && ok;
        }
        p += lens[i];
    }
    (void)JVQV_ReturnBuffer(buf, static_cast<u32>(total), JVQV_CODEC_BUF_ENC_STM);
    return ok;
}

bool KeepH264Sets(JVQV_CODEC_UVC_INFO_S *u, const u8 *buf, u32 len)
{
    if (!KeepH264ParamSets(&u->stH264Ps, buf, len, JVQV_CODEC_H264_SPS_MAX - 1)) {
        return false;
    }
    St(u->stStat.usPacsiDonc, static_cast<u16>(0));
    return true;
}

// Cuts a buffer of parameter sets at the SPS (type 33) and the PPS (type 34): what precedes the
// SPS is kept as VPS, and the PPS runs to the end. The order VPS, SPS, PPS is therefore required.
bool KeepH265Sets(JVQV_CODEC_UVC_INFO_S *u, const u8 *buf, u32 len)
{
    // The search for the PPS starts 3 bytes into the SPS unit, past its start code.
    const NalStart sps = FindNalTypeFirstStart(buf, len, 0, true, 33);
    const NalStart pps = sps.found ? FindNalTypeFirstStart(buf, len, sps.offset + 3, true, 34) : NalStart{};
    if (!sps.found || !pps.found) {
        ENC_ERR_TRACE("%s is Invalid!", !sps.found ? "vpsLen" : "spsLen");
        return false;
    }
    // With the SPS at 28, the PPS at 70 and 80 bytes in all, the lengths are 28, 42 and 10. Start
    // codes stay with their units, which UvcStmSetH265FrameLayer relies on later.
    const u32 lens[3] = { sps.offset, pps.offset - sps.offset, len - pps.offset };
    static const char *const kNames[3] = { "vpsLen", "spsLen", "ppsLen" };
    for (u32 i = 0; i < 3; i++) {
        if (lens[i] >= JVQV_CODEC_H265_PS_MAX) {
            ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", kNames[i], lens[i], "(64)");
            return false;
        }
    }
    JVQV_CODEC_H265_PS_CACHE_S &c = u->stH265Ps;
    // Copying begins only after all three lengths have passed, so a refused buffer leaves the
    // earlier sets whole.
    std::memcpy(c.aucVps, buf, lens[0]);
    std::memcpy(c.aucSps, buf + lens[0], lens[1]);
    std::memcpy(c.aucPps, buf + lens[0] + lens[1], lens[2]);
    c.udwVpsLen = lens[0];
    c.udwSpsLen = lens[1];
    c.udwPpsLen = lens[2];
    c.udwValid = 1;
    return true;
}

/* The H.264 and H.265 output of a UVC stream. */
void OutputUvcCoded(u32 encIdx, NuviVideoCodecEncStreamInfo *info, bool h265)
{
    JVQV_CODEC_UVC_INFO_S *u = RecordOutputStmInfo(encIdx, info);
    if (u == nullptr) {
        return;
    }
    if (BadFrame(info)) {
        return;
    }
    u8 *buf = info->pStmBuffer;
    const u32 len = static_cast<u32>(info->stmBuffSize);
    JVQV_CODEC_ENC_STAT_S &s = u->stStat;
    bool ok = true;
    if (info->eFrameType == JVQVCODEC_FRAME_IDR) {
        (void)Add(s.ulIDRRealNum, 1u);
        if (!h265) {
            SaveUvcRawStm(u, info);
        }
        ok = h265 ? KeepH265Sets(u, buf, len) : KeepH264Sets(u, buf, len);
    } else {
        (void)Add(s.ulEncSendStmOut, 1u);
        if (g_bCodecRunTime != 0) {
            JvqvCodecCalcEncStmTimeDiff(&u->stRunInfo);
        }
        SaveUvcRawStm(u, info);
        if (info->eFrameType == JVQVCODEC_FRAME_I) {
            St(s.bIFrameOut, 1u);
            (void)Add(s.ulIFrameRealNum, 1u);
            if (h265 ? u->stH265Ps.udwValid != 1 : u->stH264Ps.udwValid != 1) {
                ENC_ERR_TRACE("IDR Info is inValid!");
                ok = false;
            } else if (h265) {
                const JVQV_CODEC_H265_PS_CACHE_S &c = u->stH265Ps;
                const u8 *parts[] = { c.aucVps, c.aucSps, c.aucPps, buf };
                const u32 lens[] = { c.udwVpsLen, c.udwSpsLen, c.udwPpsLen, len };
                ok = AssembleKeyFrame(parts, lens, 4, true, info->svcLayerType);
            } else {
                const JVQV_CODEC_H264_PS_CACHE_S &c = u->stH264Ps;
                const u8 *parts[] = { c.aucSps, c.aucPps, buf };
                const u32 lens[] = { c.udwSpsLen, c.udwPpsLen, len };
                ok = AssembleKeyFrame(parts, lens, 3, false, 0);
            }
            if (ok) {
                JVQV_LOG(JVQV_LOG_INFO, "%s encIdx[%u] codec_ctrl OUT_PUT I_FRAME.", h265 ? "UvcH265" : "UvcH264",
                         encIdx);
            }
        } else if (info->eFrameType == JVQVCODEC_FRAME_P) {
            if (h265) {
                // Changes the encoder's own buffer. The dump above is already written, so the file
                // holds the layer bits as the encoder set them.
                ok = UvcStmSetH265FrameLayer(buf, len, info->svcLayerType, "idr");
            }
            (void)Add(s.ulPFrameNum, 1u);
        } else {
            ok = false;
        }
    }
    if (!ok) {
        JVQV_LOG(JVQV_LOG_ERROR, "Dealing %s stream failed, encIdx[%u].", h265 ? "H265" : "H264", encIdx);
    }
}

u32 StopUvc(u32 n);

}  // namespace

extern "C" {

JVQV_CODEC_UVC_INFO_S *JvqvCodecGetUvcMgnt(u32 uvcStmNo)
{
    if (uvcStmNo >= UVC_MAX_STM_NUM) {
        ENC_ERR_TRACE("uvcStmNo is bigger than UVC_MAX_STM_NUM");
        return nullptr;
    }
    return &g_codecUvcInfo[uvcStmNo];
}

const u8 *JvqvCodecGetUvcWriteQueueInfo(u32 uvcStmNo)
{
    if (uvcStmNo >= UVC_MAX_STM_NUM) {
        ENC_ERR_TRACE("uvcStmNo is bigger than UVC_MAX_STM_NUM");
        return nullptr;
    }
    return g_uvcWriteQueue[uvcStmNo];
}

void JvqvCodecInitUvcInfo(void)
{
    for (u32 i = 0; i < UVC_MAX_STM_NUM; i++) {
        // Clears every record without taking a lock, encoder handles included, so no stream may be
        // running when this is called.
        std::memset(static_cast<void *>(&g_codecUvcInfo[i]), 0, sizeof(g_codecUvcInfo[i]));
        if (!g_uvcSemReady[i]) {
            if (JvqvSemCreate(&m_stJvqvCodecUvcSem[i], 0, 1) != 0) {
                ENC_ERR_TRACE("Create m_stJvqvCodecUvcSem Fail!");
                // The ready flag stays false, so the next init tries this semaphore again and
                // JvqvCodecStopAllUvc passes the stream over.
                continue;
            }
            g_uvcSemReady[i] = true;
        }
    }
    std::memset(g_uvcWriteQueue, 0, sizeof(g_uvcWriteQueue));
}

// Takes effect with the next MJPEG start or modify; zero means no override.
void JvqvSetMjpegQfactor(u32 q) { g_mjpegDebugQuality = q; }

u32 JvqvCodecDealStartUvcMsg(JVQV_S_MESSAGE *msg)
{
    vioUvcParam p;
    if (!TakeParams(msg, &p)) {
        return JVQV_ERR;
    }
    ENC_INFO_TRACE("Receive start UVC message, uvcStmNo[%u]", p.uvcStmNo);
    // TakeParams has already checked the stream number, which the lock uses as an index.
    UvcLock lock(p.uvcStmNo);
    JVQV_CODEC_UVC_INFO_S *u = &g_codecUvcInfo[p.uvcStmNo];
    // A running stream is not reconfigured here. Size, codec and profile change only through a
    // stop and a new start.
    if (Ld(u->active) == 1) {
        ENC_ERR_TRACE("Stop uvc before applying new key parameters, uvcStmNo[%u].", p.uvcStmNo);
        return JVQV_ERR;
    }
    const u32 ret = CodecStartUvc(u, p);
    if (ret != 0) {
        ENC_ERR_TRACE("Start uvcStmNo[%u] uvcMediaType[%u] failed.", p.uvcStmNo, p.uvcMediaType);
    }
    return ret;
}

u32 JvqvCodecDealModifyUvcMsg(JVQV_S_MESSAGE *msg)
{
    vioUvcParam p;
    if (!TakeParams(msg, &p)) {
        return JVQV_ERR;
    }
    ENC_INFO_TRACE("Receive modify UVC message, uvcStmNo[%u]", p.uvcStmNo);
    UvcLock lock(p.uvcStmNo);
    JVQV_CODEC_UVC_INFO_S *u = &g_codecUvcInfo[p.uvcStmNo];
    if (Ld(u->active) != 1) {
        JVQV_TRACE(JVQV_TRACE_WARNING, "uvcStmNo[%u] is inactive.", p.uvcStmNo);
        return JVQV_ERR;
    }
    NuviVideoCodecPublicParam &pub = u->encParams.encParam.publicParam;
    SetRates(pub, p);
    u->keyFramerate = p.keyFramerate;
    // Goes by the media type stored at start; the one in the message is ignored.
    switch (u->uvcMediaType) {
        case 0:
            break;
        case 1:
            SetMjpegQuality(pub, p.mjpegQuality);
            break;
        case 3:
        case 4:
            pub.reserved2 = p.keyFramerate;
            if (CodecSetUvcQP(u, p) != 0) {
                ENC_ERR_REPORT("CodecSetUvcQP failed!");
            }
            break;
        default:
            ENC_INFO_TRACE("UVC mediaType is %u.", u->uvcMediaType);
            break;
    }
    // DealEncImg sends the same update before each coded picture, but here a failure is reported
    // to the sender.
    if (JVQV_CodeczOrizaEncParamUpdate(EncIdxOf(*u)) != 0) {
        ENC_ERR_TRACE("Updating encoder failed.");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JvqvCodecDealStopUvcMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return JVQV_ERR;
    }
    JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    if (!StreamNoOk(msg->ulParam1)) {
        return JVQV_ERR;
    }
    const u32 n = static_cast<u32>(msg->ulParam1);
    ENC_INFO_TRACE("Receive stop UVC message, uvcStmNo[%u]", n);
    return StopUvc(n);
}

void JvqvCodecStopAllUvc(void)
{
    for (u32 n = 0; n < UVC_MAX_STM_NUM; n++) {
        // Without a semaphore the lock in StopUvc could not be taken.
        if (g_uvcSemReady[n]) {
            (void)StopUvc(n);
        }
    }
}

}  // extern "C"

namespace {

u32 StopUvc(u32 n)
{
    UvcLock lock(n);
    JVQV_CODEC_UVC_INFO_S *u = &g_codecUvcInfo[n];
    if (Ld(u->active) != 1) {
        ENC_INFO_TRACE("UVC have been stopped, uvcStmNo[%u]", n);
        return JVQV_OK;
    }
    // Cleared before the encoder is deleted, so the YUV callback and the timer already skip the
    // stream while it is taken down.
    St(u->active, static_cast<u8>(0));
    const u32 t = u->uvcMediaType;
    if (t == 0 || t == 1 || t == 3 || t == 4) {
        if (JVQV_CodeczOrizaDelEnc(EncIdxOf(*u)) == 0) {
            g_uvcWriteQueue[n][0] = 0;
            // The index was needed for the delete call, so the record is wiped only now. This also
            // drops the cached parameter sets, and later output no longer finds the stream.
            std::memset(static_cast<void *>(u), 0, sizeof(*u));
            return JVQV_OK;
        }
    } else {
        ENC_INFO_TRACE("UVC mediaType is %u, uvcStmNo[%u].", t, n);
    }
    JVQV_DEBUG_LOG("Stop uvc failed, uvcStmNo[%u]", n);
    ENC_ERR_REPORT("Stop uvc failed, uvcStmNo[%u]", n);
    return JVQV_ERR;
}

}  // namespace

extern "C" {

u32 JvqvCodecDealUvcReqIFrameMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return JVQV_ERR;
    }
    if (!StreamNoOk(msg->ulParam1)) {
        return JVQV_ERR;
    }
    const u32 n = static_cast<u32>(msg->ulParam1);
    ENC_INFO_TRACE("Receive requst I frame message, uvcStmNo[%u]", n);
    UvcLock lock(n);
    const JVQV_CODEC_UVC_INFO_S *u = &g_codecUvcInfo[n];
    if (Ld(u->active) != 1) {
        ENC_ERR_TRACE("UVC is not runing, uvcStmNo[%u]", n);
        return JVQV_ERR;
    }
    // Asks the encoder directly, without going through forceIdr, which DealEncImg sets and clears
    // around each picture.
    if (JVQV_CodeczOrizaReqIFrame(EncIdxOf(*u)) != 0) {
        ENC_ERR_TRACE("UVC requst I frame failed, uvcStmNo[%u]", n);
        return JVQV_ERR;
    }
    return JVQV_OK;
}

u32 JvqvCodecDealModifyUvcProtoMsg(JVQV_S_MESSAGE *msg)
{
    if (msg != nullptr) {
        // Read only when an H.264 stream starts, so streams already running keep their QP range. A
        // null message changes nothing and still answers OK.
        g_uvcPrivateProto = msg->ulParam1 != 0 ? 1 : 0;
    }
    return JVQV_OK;
}

u32 JvqvCodecDealUvcSetMtuMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "userMsg");
        return JVQV_ERR;
    }
    JVQV_CODEC_RecordMsg(msg, TASKIDX_VCODEC);
    // The MTU travels in the sub-message field. It is used when a slice size is next computed, so
    // a running stream takes it up with its next modify message.
    g_uvcMtu = msg->usSubMsgID;
    ENC_INFO_TRACE("Set uvc MTU[%u].", g_uvcMtu);
    return JVQV_OK;
}

u32 JvqvCodecDealUvcImgMsg(JVQV_S_MESSAGE *msg)
{
    if (msg == nullptr || msg->ulParam1 == 0) {
        ENC_ERR_TRACE("%s is NULL!", msg == nullptr ? "userMsg" : "userMsg->ulParam1");
        return JVQV_ERR;
    }
    auto *hdr = reinterpret_cast<JVQV_ENC_IMG_HEADER_S *>(msg->ulParam1);
    const u32 imgNo = hdr->udwImgType;
    ENC_DEBUG_TRACE("receive msg. imgNo[%u].", imgNo);
    // One picture can feed several streams, namely all those whose outImgNo matches. The locks are
    // taken one at a time, so a slow encode holds up only messages for its own stream.
    for (u32 n = 0; n < UVC_MAX_STM_NUM; n++) {
        UvcLock lock(n);
        JVQV_CODEC_UVC_INFO_S *u = &g_codecUvcInfo[n];
        if (Ld(u->active) != 1 || u->outImgNo != imgNo) {
            continue;
        }
        RecordEncInfo(u, hdr);
        const u32 t = u->uvcMediaType;
        const bool known = t == 0 || t == 1 || t == 3 || t == 4;
        // An unknown type is not encoded at all; it shares the error trace with a failed encode.
        if (!known || DealEncImg(u, hdr->pOsImg) != 0) {
            ENC_ERR_TRACE("uvcChannelNo[%u] uvcStmNo[%u] mediaType[%u].", u->channelNo, n, t);
        }
    }
    // Given back once, after the loop and whatever the encodes returned, because a later stream
    // may still need the picture. This also covers a picture that no stream wanted.
    if (JVQV_CodecEncReturnImgBuf(hdr, 1) != 0) {
        ENC_ERR_TRACE("Return image buffer failed.");
    }
    return JVQV_OK;
}

// Reads the flags without the semaphores, so a start or stop in progress may change the answer
// right after.
bool JvqvCodecAnyUvcActive(void)
{
    for (const JVQV_CODEC_UVC_INFO_S &u : g_codecUvcInfo) {
        if (Ld(u.active) == 1) {
            return true;
        }
    }
    return false;
}

u32 JvqvCodecDealUvc100MsTimer(JVQV_S_MESSAGE *)
{
    const u32 now = JvqvCodecEncNow();
    for (u32 n = 0; n < UVC_MAX_STM_NUM; n++) {
        JVQV_CODEC_UVC_INFO_S *u = &g_codecUvcInfo[n];
        if (Ld(u->active) != 1) {
            continue;
        }
        JVQV_CODEC_ENC_STAT_S &s = u->stStat;
        const u32 t = Add(s.ulTimerCnt, 1u);
        // Twenty ticks of 100 ms are 2 s, hence the division by 2: 60 pictures give 30 per second.
        if (t % 20 == 0) {
            St(s.ulVPFramerate, Ld(s.ulVPInFrm) / 2u);
            St(s.ulVPInFrm, 0u);
        }
        const u32 elapsed = Elapsed(now, g_uvcWindowStart[n]);
        // The output rates use measured time instead of counted ticks, so a late timer does not
        // distort them: 61 frames in 2050 ms give 29.
        if (elapsed >= 2000) {
            // Reads and clears in one step, so a frame that a callback counts at this moment falls
            // into this window or the next and is not lost.
            const u32 frames = __atomic_exchange_n(&s.ulFrmInWindow, 0u, __ATOMIC_RELAXED);
            const u32 bits = __atomic_exchange_n(&s.ulBitsInWindow, 0u, __ATOMIC_RELAXED);
            St(s.ulEncFrameRate, static_cast<u32>(static_cast<u64>(frames) * 1000u / elapsed));
            // Needs 64 bits: 8000000 bits in 2000 ms pass through 8000000000 before the division
            // gives 4000000 per second.
            St(s.ulRealBitRate, static_cast<u32>(static_cast<u64>(bits) * 1000u / elapsed));
            g_uvcWindowStart[n] = now;
        }
    }
    return JVQV_OK;
}

i32 OutputUvcYUVStmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    const JVQV_CODEC_UVC_INFO_S *found = nullptr;
    for (const JVQV_CODEC_UVC_INFO_S &u : g_codecUvcInfo) {
        if (EncIdxOf(u) == encIdx) {
            found = &u;
            break;
        }
    }
    // Output of an inactive stream is dropped without being counted. An unknown index goes on, so
    // that RecordOutputStmInfo traces it.
    if (found != nullptr && Ld(found->active) != 1) {
        ENC_DEBUG_TRACE("uvc channel is not active, channelId[%u]", encIdx);
        return 0;
    }
    JVQV_CODEC_UVC_INFO_S *u = RecordOutputStmInfo(encIdx, info);
    if (u == nullptr || BadFrame(info)) {
        return 0;
    }
    (void)Add(u->stStat.ulEncSendStmOut, 1u);
    return 0;
}

i32 OutputUvcMJPEGStmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    JVQV_CODEC_UVC_INFO_S *u = RecordOutputStmInfo(encIdx, info);
    if (u == nullptr) {
        return 0;
    }
    (void)Add(u->stStat.ulEncSendStmOut, 1u);
    if (g_bCodecRunTime != 0) {
        JvqvCodecCalcEncStmTimeDiff(&u->stRunInfo);
    }
    // A null buffer is passed over inside this call, which is why it is not tested here.
    SaveUvcRawStm(u, info);
    return 0;
}

i32 OutputUvcH264StmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    OutputUvcCoded(encIdx, info, false);
    return 0;
}

i32 OutputUvcH265StmCallback(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    OutputUvcCoded(encIdx, info, true);
    return 0;
}

}  // extern "C"
