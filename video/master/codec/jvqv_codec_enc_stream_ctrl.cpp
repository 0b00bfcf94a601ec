/*
 * Encoder output streams: the output callbacks the encoder plug-in calls on
 * its own thread with every encoded frame. H.264 and H.265 frames have their
 * parameter sets cached and leave as an EncRawStm record (656-byte head, then
 * prefix, parameter sets and frame) in a type-6 buffer, message 0x6020 to
 * VSPS; a scalable H.264 stream carries a PACSI NAL unit and, now and then,
 * the stream-layout SEI in front. The raw-stream dump is a debug switch.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jvqv_codec_enc_internal.h"

using namespace jvqvenc;

extern "C" {
u32 g_udwJVQVSAVEEncSTM = 0;
}

namespace {

constexpr u32 kPacsiLen = 7;
constexpr u32 kStartCodeLen = 4;
constexpr u32 kSeiLen = 31;
constexpr u32 kLayerDescLen = 16;
constexpr u32 kPrefixPacsi = kStartCodeLen + kPacsiLen;
constexpr u32 kPrefixSei = kPrefixPacsi + kSeiLen + kLayerDescLen;
constexpr u32 kH263BlockHead = 16;
constexpr u8 kSeiUuid[16] = { 0x13, 0x9F, 0xB1, 0xA9, 0x44, 0x6A, 0x4D, 0xEC,
                              0x8C, 0xBF, 0x65, 0xB1, 0xE1, 0x2D, 0x2C, 0xFD };

u32 FrameRateIndex(u32 fr)
{
    static const u32 kBounds[] = { 10, 15, 20, 30, 50, 60 };
    u32 idx = 0;
    while (idx < 6 && fr >= kBounds[idx]) {
        idx++;
    }
    return idx;
}

void PutBe16(u8 *p, u32 v)
{
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

void PutBe32(u8 *p, u32 v)
{
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}

void SetSvcSeiNal(u8 *sei, u32 layer)
{
    std::memset(sei, 0, kSeiLen);
    PutBe16(sei, 45);
    sei[2] = 0x06;
    sei[3] = 5;
    sei[4] = 42;
    std::memcpy(sei + 5, kSeiUuid, sizeof(kSeiUuid));
    if (layer < 64) {
        sei[21 + layer / 8] = static_cast<u8>(1u << (layer % 8));
    }
    sei[29] = 0x01;
    sei[30] = 0x10;
}

void SetSvcSeiLayer(u8 *desc, const tagJVQV_STMPROC_ENC_CONFIG_S &cfg)
{
    std::memset(desc, 0, kLayerDescLen);
    PutBe16(desc, cfg.udwImgWidth);
    PutBe16(desc + 2, cfg.udwImgHeight);
    PutBe16(desc + 4, cfg.udwImgWidth);
    PutBe16(desc + 6, cfg.udwImgHeight);
    PutBe32(desc + 8, cfg.EncOrigBitRate);
    desc[12] = static_cast<u8>(FrameRateIndex(cfg.udwEncFrmRate) << 3);
}

/* The prefix length of the next H.264 record of an encoder. */
u32 PrefixLen(const JVQV_CODEC_ENC_INFO_S *enc)
{
    if (enc->stProcCfgInfo.bIsSvc != 1) {
        return 0;
    }
    const u32 fr = enc->stProcCfgInfo.udwEncFrmRate;
    const u32 period = fr == 0 ? 10u : fr * 10u;
    return Ld(enc->stStat.usPacsiDonc) % period == 0 ? kPrefixSei : kPrefixPacsi;
}

void WritePrefix(JVQV_CODEC_ENC_INFO_S *enc, u8 *out, u32 prefixLen, u32 frameType, u32 layerType)
{
    if (prefixLen == 0) {
        return;
    }
    static const u8 kStart[4] = { 0, 0, 0, 1 };
    std::memcpy(out, kStart, sizeof(kStart));
    JVQV_CodecSetPacsiNal(out + kStartCodeLen, frameType, layerType, Ld(enc->stStat.usPacsiDonc));
    if (prefixLen == kPrefixSei) {
        SetSvcSeiNal(out + kPrefixPacsi, 0);
        SetSvcSeiLayer(out + kPrefixPacsi + kSeiLen, enc->stProcCfgInfo);
    }
    (void)Add(enc->stStat.usPacsiDonc, static_cast<u16>(1));
}

/* One record being built: the chunks after the head, in order. */
struct Chunk {
    const u8 *data;
    u32 len;
};

/* Takes a type-6 buffer, writes the head and copies the chunks after the
 * prefix; the record and its length come back, or null (nothing kept). */
u8 *BuildRecord(JVQV_CODEC_ENC_INFO_S *enc, const EncRawStm &head, u32 prefixLen, const Chunk *chunks, u32 n,
                u32 *recordLen)
{
    u64 total = JVQV_CODEC_ENC_RAW_HEAD_LEN + static_cast<u64>(prefixLen);
    for (u32 i = 0; i < n; i++) {
        total += chunks[i].len;
    }
    const u32 heapSize = JVQV_GetHeapSizeByBuffType(JVQV_CODEC_BUF_ENC_STM);
    if (total > heapSize) {
        ENC_ERR_REPORT("Get QIEE Fail!Idx[%u] encTotalLen[%u]", enc->ulEncIdx, static_cast<u32>(total));
        return nullptr;
    }
    u8 *rec = static_cast<u8 *>(JVQV_GetBuffer(JVQV_CODEC_BUF_ENC_STM, static_cast<u32>(total)));
    if (rec == nullptr) {
        ENC_ERR_REPORT("Get QIEE Fail!Idx[%u] encTotalLen[%u]", enc->ulEncIdx, static_cast<u32>(total));
        return nullptr;
    }
    std::memset(rec, 0, JVQV_CODEC_ENC_RAW_HEAD_LEN + prefixLen);
    EncRawStm h = head;
    h.udwEncNo = enc->udwEncNo;
    h.udwStmOutType = 0;
    h.udwTimeStamp = Ld(enc->udwTimeStamp);
    h.udwStmDataSize = static_cast<u32>(total) - JVQV_CODEC_ENC_RAW_HEAD_LEN;
    h.udwPrefixLen = prefixLen;
    std::memcpy(rec, &h, sizeof(h));
    (void)Add(enc->udwTimeStamp, Ld(enc->ulTimeStapDiff));
    u8 *p = rec + JVQV_CODEC_ENC_RAW_HEAD_LEN + prefixLen;
    for (u32 i = 0; i < n; i++) {
        if (chunks[i].data == nullptr) {
            std::memset(p, 0, chunks[i].len);
        } else {
            std::memcpy(p, chunks[i].data, chunks[i].len);
        }
        p += chunks[i].len;
    }
    *recordLen = static_cast<u32>(total);
    return rec;
}

u32 GetH264SpsPpsByFindNalType(const u8 *buf, u32 len, JVQV_CODEC_ENC_INFO_S *enc)
{
    const NalStart pps = FindNalTypeFirstStart(buf, len, 0, false, 8);
    if (!pps.found || pps.offset == 0) {
        ENC_ERR_TRACE("%s is Invalid!", "spsLens");
        return JVQV_ERR;
    }
    const NalStart idr = FindNalTypeFirstStart(buf, len, pps.offset + 3, false, 5);
    if (!idr.found || idr.offset <= pps.offset) {
        ENC_ERR_TRACE("%s is Invalid!", "ppsLens");
        return JVQV_ERR;
    }
    const u32 spsLen = pps.offset;
    const u32 ppsLen = idr.offset - pps.offset;
    JVQV_CODEC_H264_PS_CACHE_S &c = enc->stH264Ps;
    if (spsLen > JVQV_CODEC_H264_SPS_MAX || ppsLen > JVQV_CODEC_H264_PPS_MAX) {
        ENC_ERR_TRACE("memcpy_s Err!");
        return JVQV_ERR;
    }
    std::memcpy(c.aucSps, buf, spsLen);
    std::memcpy(c.aucPps, buf + spsLen, ppsLen);
    /* The lengths and the valid word are read by the debug printers. */
    St(c.udwSpsLen, spsLen);
    St(c.udwPpsLen, ppsLen);
    c.udwIdrZeroNum = idr.zeros;
    St(enc->stStat.usPacsiDonc, static_cast<u16>(0));
    St(c.udwValid, 1u);
    return JVQV_OK;
}

u8 *H264IFrame(JVQV_CODEC_ENC_INFO_S *enc, const u8 *buf, u32 len, u32 layerType, u32 *recordLen)
{
    JVQV_CODEC_ENC_STAT_S &s = enc->stStat;
    if (Ld(s.ulIDRRealNum) == 0) {
        St(s.ulIDRRealNum, 1u);
    }
    (void)Add(s.ulIFrameRealNum, 1u);
    St(s.bIFrameOut, 1u);
    JVQV_CODEC_H264_PS_CACHE_S &c = enc->stH264Ps;
    if (c.udwValid != 1 && GetH264SpsPpsByFindNalType(buf, len, enc) != 0) {
        ENC_ERR_REPORT("channelID[%u] IDR Info is inValid!", enc->ulEncIdx);
        return nullptr;
    }
    St(c.udwValid, 0u);
    const u32 psLen = c.udwSpsLen + c.udwPpsLen;
    if (len < psLen) {
        /* The frame cannot begin with the cached parameter sets. */
        ENC_ERR_REPORT("channelID[%u] I frame[%u] shorter than SPS+PPS[%u], dropped", enc->ulEncIdx, len, psLen);
        return nullptr;
    }
    const u32 prefixLen = PrefixLen(enc);
    EncRawStm head{};
    head.udwSpsLen = c.udwSpsLen;
    head.udwPpsLen = c.udwPpsLen;
    const Chunk chunks[] = { { c.aucSps, c.udwSpsLen },
                             { c.aucPps, c.udwPpsLen },
                             { nullptr, c.udwIdrZeroNum != 3 ? 1u : 0u },
                             { buf + psLen, len - psLen } };
    u8 *rec = BuildRecord(enc, head, prefixLen, chunks, 4, recordLen);
    if (rec != nullptr) {
        WritePrefix(enc, rec + JVQV_CODEC_ENC_RAW_HEAD_LEN, prefixLen, JVQVCODEC_FRAME_I, layerType);
    }
    return rec;
}

u8 *H264PFrame(JVQV_CODEC_ENC_INFO_S *enc, const u8 *buf, u32 len, u32 layerType, u32 *recordLen)
{
    (void)Add(enc->stStat.ulPFrameNum, 1u);
    const u32 prefixLen = PrefixLen(enc);
    const EncRawStm head{};
    const Chunk chunks[] = { { buf, len } };
    u8 *rec = BuildRecord(enc, head, prefixLen, chunks, 1, recordLen);
    if (rec != nullptr) {
        (void)JVQV_CodecSetTimeStepByIdx(enc->ulEncIdx, 0);
        WritePrefix(enc, rec + JVQV_CODEC_ENC_RAW_HEAD_LEN, prefixLen, JVQVCODEC_FRAME_P, layerType);
    }
    return rec;
}

u32 GetH265VpsSpsPpsByFindNalType(const u8 *buf, u32 len, JVQV_CODEC_ENC_INFO_S *enc)
{
    const NalStart sps = FindNalTypeFirstStart(buf, len, 0, true, 33);
    if (!sps.found || sps.offset == 0) {
        ENC_ERR_TRACE("%s is Invalid!", "vpsLens");
        return JVQV_ERR;
    }
    const NalStart pps = FindNalTypeFirstStart(buf, len, sps.offset + 3, true, 34);
    if (!pps.found || pps.offset <= sps.offset) {
        ENC_ERR_TRACE("%s is Invalid!", "spsLens");
        return JVQV_ERR;
    }
    NalStart idr = FindNalTypeFirstStart(buf, len, pps.offset + 3, true, 19);
    if (!idr.found) {
        idr = FindNalTypeFirstStart(buf, len, pps.offset + 3, true, 20);
    }
    if (!idr.found) {
        ENC_ERR_TRACE("find no IDR frame");
        return JVQV_ERR;
    }
    const u32 lens[3] = { sps.offset, pps.offset - sps.offset, idr.offset - pps.offset };
    static const char *const kNames[3] = { "(int32_t)JVQV_CODEC_VPS_H265_MAX", "(int32_t)JVQV_CODEC_SPS_H265_MAX",
                                           "(int32_t)JVQV_CODEC_PPS_H265_MAX" };
    for (u32 i = 0; i < 3; i++) {
        if (lens[i] >= JVQV_CODEC_H265_PS_MAX) {
            ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", kNames[i], lens[i], kNames[i], JVQV_CODEC_H265_PS_MAX);
            return JVQV_ERR;
        }
    }
    JVQV_CODEC_H265_PS_CACHE_S &c = enc->stH265Ps;
    std::memcpy(c.aucVps, buf, lens[0]);
    std::memcpy(c.aucSps, buf + lens[0], lens[1]);
    std::memcpy(c.aucPps, buf + lens[0] + lens[1], lens[2]);
    St(c.udwVpsLen, lens[0]);
    St(c.udwSpsLen, lens[1]);
    St(c.udwPpsLen, lens[2]);
    c.udwIdrZeroNum = idr.zeros;
    St(c.udwValid, 1u);
    return JVQV_OK;
}

u8 *H265IFrame(JVQV_CODEC_ENC_INFO_S *enc, const u8 *buf, u32 len, u32 layerType, u32 *recordLen)
{
    JVQV_CODEC_ENC_STAT_S &s = enc->stStat;
    if (Ld(s.ulIDRRealNum) == 0) {
        St(s.ulIDRRealNum, 1u);
    }
    (void)Add(s.ulIFrameRealNum, 1u);
    St(s.bIFrameOut, 1u);
    JVQV_CODEC_H265_PS_CACHE_S &c = enc->stH265Ps;
    if (c.udwValid != 1 && GetH265VpsSpsPpsByFindNalType(buf, len, enc) != 0) {
        ENC_ERR_REPORT("IDR Info is inValid!");
        return nullptr;
    }
    St(c.udwValid, 0u);
    const u32 psLen = c.udwVpsLen + c.udwSpsLen + c.udwPpsLen;
    if (len < psLen) {
        ENC_ERR_REPORT("channelID[%u] I frame[%u] shorter than VPS+SPS+PPS[%u], dropped", enc->ulEncIdx, len, psLen);
        return nullptr;
    }
    EncRawStm head{};
    head.udwVpsLen = c.udwVpsLen;
    head.udwSpsLen = c.udwSpsLen;
    head.udwPpsLen = c.udwPpsLen;
    head.udwSvcLayerType = layerType;
    const Chunk chunks[] = { { c.aucVps, c.udwVpsLen },
                             { c.aucSps, c.udwSpsLen },
                             { c.aucPps, c.udwPpsLen },
                             { nullptr, c.udwIdrZeroNum != 3 ? 1u : 0u },
                             { buf + psLen, len - psLen } };
    return BuildRecord(enc, head, 0, chunks, 5, recordLen);
}

u8 *H265PFrame(JVQV_CODEC_ENC_INFO_S *enc, const u8 *buf, u32 len, u32 layerType, u32 *recordLen)
{
    (void)Add(enc->stStat.ulPFrameNum, 1u);
    EncRawStm head{};
    head.udwSvcLayerType = layerType;
    const Chunk chunks[] = { { buf, len } };
    u8 *rec = BuildRecord(enc, head, 0, chunks, 1, recordLen);
    if (rec != nullptr) {
        (void)JVQV_CodecSetTimeStepByIdx(enc->ulEncIdx, 0);
    }
    return rec;
}

/* The checks and counters every output call starts with; the record or
 * null. */
JVQV_CODEC_ENC_INFO_S *OutputHead(u32 encIdx, const NuviVideoCodecEncStreamInfo *info)
{
    if (encIdx >= JVQV_CODEC_ENC_NUM) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "uiChannelID", encIdx, "(12)");
        return nullptr;
    }
    if (info == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "pstStreamInfo");
        return nullptr;
    }
    if (info->pStmBuffer == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "pstStreamInfo->pStmBuffer");
        return nullptr;
    }
    if (static_cast<u32>(info->stmBuffSize) == 0) {
        ENC_ERR_TRACE("%s is Invalid!", "pstStreamInfo->stmBuffSize");
        return nullptr;
    }
    return JVQV_CodecGetEncMgntByIdx(encIdx);
}

/* Sends a record to VSPS; countBits adds its data to the window first.
 * False when the send failed and the buffer went back. */
bool SendRecordOf(JVQV_CODEC_ENC_INFO_S *enc, u8 *rec, u32 recordLen, bool countBits)
{
    if (countBits) {
        (void)Add(enc->stStat.ulBitsInWindow, (recordLen - JVQV_CODEC_ENC_RAW_HEAD_LEN) * 8u);
    }
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CODEC_BUF_ENC_STM;
    m.usMsgID = JVQV_MSG_ENC_RAW_STM;
    m.ulParam1 = reinterpret_cast<u64>(rec);
    m.ulParam2 = recordLen;
    const u32 cpu = JVQV_GetLocalCpuId();
    if (JVQV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VSPS, &m) != JVQV_OK) {
        (void)JVQV_ReturnBuffer(rec, recordLen, JVQV_CODEC_BUF_ENC_STM);
        ENC_ERR_TRACE("codec enc[%u] fail to send stream to stmproc.", enc->ulEncIdx);
        return false;
    }
    return true;
}

/* The H.264 and H.265 output path: counters, the parameter-set buffers
 * and the record of every other frame to VSPS. */
void OutputStream(u32 encIdx, const NuviVideoCodecEncStreamInfo *info, bool h265)
{
    JVQV_CODEC_ENC_INFO_S *enc = OutputHead(encIdx, info);
    if (enc == nullptr) {
        return;
    }
    const u8 *buf = info->pStmBuffer;
    const u32 len = static_cast<u32>(info->stmBuffSize);
    ENC_DEBUG_TRACE("uiChannelID[%u] codec enc[%u] recv stream", encIdx, enc->udwEncNo);
    JVQV_CODEC_ENC_STAT_S &s = enc->stStat;
    if (Ld(s.ulEncOkCount) == 0) {
        JVQV_LOG(JVQV_LOG_INFO, "%s Enc[%u] out Put first raw stm.", h265 ? "H265" : "H264", encIdx);
        ReportEncStart(enc->udwEncNo, JVQV_CODEC_ENC_STATUS_FIRST_PICTURE);
    }
    (void)Add(s.ulEncOkCount, 1u);
    (void)Add(s.ulFrmInWindow, 1u);
    St(s.ulLastStmWord, info->encoderWord);
    if (g_udwJVQVSAVEEncSTM != 0) {
        JVQV_CodecSaveRawStm(buf, static_cast<i32>(len), 1, 0, encIdx);
    }
    const u32 heapSize = JVQV_GetHeapSizeByBuffType(JVQV_CODEC_BUF_ENC_STM);
    if (info->eFrameType == JVQVCODEC_FRAME_IDR) {
        JVQV_CodecRecordEncStmBits(&enc->stRc, len);
        if (heapSize == 0) {
            ENC_ERR_TRACE("invalid heapSize[%u]", heapSize);
        } else if (h265) {
            ENC_ERR_TRACE("EncIdx[%u] H265 parameter sets alone are not expected", encIdx);
        } else {
            (void)JvqvCodecEncOutputSetIdrParam(enc, buf, len);
        }
        return;
    }
    (void)Add(s.ulEncSendStmOut, 1u);
    if (g_bCodecRunTime != 0) {
        JvqvCodecCalcEncStmTimeDiff(&enc->pstEncRunInfo);
    }
    JVQV_CodecRecordEncStmBits(&enc->stRc, len);
    if (heapSize == 0) {
        ENC_ERR_TRACE("invalid heapSize[%u]", heapSize);
        return;
    }
    u32 recordLen = 0;
    u8 *rec = nullptr;
    if (info->eFrameType == JVQVCODEC_FRAME_I) {
        rec = h265 ? H265IFrame(enc, buf, len, info->svcLayerType, &recordLen)
                   : H264IFrame(enc, buf, len, info->svcLayerType, &recordLen);
        if (rec != nullptr) {
            JVQV_LOG(JVQV_LOG_INFO, "%s Enc[%u] codec_ctrl OUT_PUT I_FRAME.", h265 ? "H265" : "H264", encIdx);
        }
    } else if (info->eFrameType == JVQVCODEC_FRAME_P) {
        rec = h265 ? H265PFrame(enc, buf, len, info->svcLayerType, &recordLen)
                   : H264PFrame(enc, buf, len, info->svcLayerType, &recordLen);
    } else {
        ENC_ERR_REPORT("EncIdx[%u] Send Stm FrmType[%u] is Invalid", encIdx, info->eFrameType);
        return;
    }
    if (rec == nullptr) {
        ENC_ERR_TRACE("%s is Invalid!", "lRet");
        return;
    }
    if (SendRecordOf(enc, rec, recordLen, true) && info->eFrameType == JVQVCODEC_FRAME_I) {
        NoteIFrameSent(encIdx);
    }
}

/* The per-user folder of the raw-stream dumps under the data root. */
bool DumpFolder(std::string *folder)
{
    const char *root = getenv("NUVI_DATA_ROOT");
    *folder = std::string(root != nullptr && root[0] != '\0' ? root : "/data") + "/jvqv_stm_" +
              std::to_string(static_cast<unsigned>(geteuid()));
    if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st;
    return lstat(folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

namespace jvqvenc {

/* The start code before the first NAL unit of a type: offset and zero count. */
NalStart FindNalTypeFirstStart(const u8 *buf, u32 len, u32 from, bool h265, u32 type)
{
    NalStart s;
    for (u32 i = from; i + 3 < len; i++) {
        if (buf[i] != 0 || buf[i + 1] != 0 || buf[i + 2] != 1) {
            continue;
        }
        const u32 t = h265 ? (buf[i + 3] >> 1) & 0x3Fu : buf[i + 3] & 0x1Fu;
        if (t == type) {
            s.found = true;
            s.zeros = i > from && buf[i - 1] == 0 ? 3 : 2;
            s.offset = s.zeros == 3 ? i - 1 : i;
            return s;
        }
    }
    return s;
}

bool KeepH264ParamSets(JVQV_CODEC_H264_PS_CACHE_S *cache, const u8 *buf, u32 len, u32 spsMax)
{
    u32 spsLen = 0;
    if (JVQV_CodecGetSpsLenByFindNalType(buf, len, &spsLen) != 0) {
        ENC_ERR_TRACE("%s is Invalid!", "ret");
        return false;
    }
    const u32 ppsLen = len - spsLen;
    if (spsLen > JVQV_CODEC_H264_SPS_MAX - 1) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "spsLen", spsLen, "(48)");
    }
    if (spsLen > spsMax) {
        ENC_ERR_TRACE("memcpy_sp fail!");
        return false;
    }
    if (ppsLen > JVQV_CODEC_H264_PPS_MAX - 1) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)!", "ppsLen", ppsLen, "(32)");
        return false;
    }
    std::memcpy(cache->aucSps, buf, spsLen);
    std::memcpy(cache->aucPps, buf + spsLen, ppsLen);
    St(cache->udwSpsLen, spsLen);
    St(cache->udwPpsLen, ppsLen);
    St(cache->udwValid, 1u);
    return true;
}

int OpenDumpFile(const char *name)
{
    std::string folder;
    if (!DumpFolder(&folder)) {
        return -1;
    }
    const std::string path = folder + "/" + name;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace jvqvenc

extern "C" {

void JVQV_CodecSetPacsiNal(u8 *pacsi, u32 frameType, u32 layerType, u16 donc)
{
    if (pacsi == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "pacsi");
        return;
    }
    const bool isI = frameType == JVQVCODEC_FRAME_I || frameType == JVQVCODEC_FRAME_IDR;
    const u32 nri = isI ? 3u : (layerType == 2 ? 0u : 2u);
    const bool discardable = !isI && (layerType == 1 || layerType == 2);
    pacsi[0] = static_cast<u8>(nri << 5 | 30u);
    pacsi[1] = static_cast<u8>(0x80u | (isI ? 0x40u : 0u));
    pacsi[2] = 0x80;
    pacsi[3] = static_cast<u8>((layerType & 7u) << 5 | (discardable ? 0x08u : 0u) | 0x04u | 0x03u);
    pacsi[4] = 0x22;
    PutBe16(pacsi + 5, donc);
}

void JVQV_CodecRecordEncStmBits(JVQV_CODEC_RC_MONITOR_S *rc, u32 bytes)
{
    const i32 bits = static_cast<i32>(bytes > INT_MAX / 8 ? INT_MAX : bytes * 8u);
    St(rc->PreFrameBits, bits);
    for (i32 *buf : { &rc->slHisRealBuff, &rc->slHisRefBuff, &rc->slPeriodHisBuff }) {
        const i32 old = Ld(*buf);
        St(*buf, old < INT_MAX - bits ? old + bits : INT_MAX);
    }
}

u32 JVQV_CodecGetSpsLenByFindNalType(const u8 *buf, u32 len, u32 *spsLen)
{
    if (buf == nullptr || spsLen == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", buf == nullptr ? "pBuffer" : "pulSpsLen");
        return JVQV_ERR;
    }
    for (u32 i = 0; len > 4 && i <= len - 5; i++) {
        if (buf[i] == 0 && buf[i + 1] == 0 && buf[i + 2] == 0 && buf[i + 3] == 1 && (buf[i + 4] & 0x1Fu) == 8) {
            *spsLen = i;
            ENC_INFO_TRACE("Find PPS Success! SpsLen[%d]", static_cast<int>(i));
            return JVQV_OK;
        }
    }
    ENC_ERR_REPORT("Can not Find PPS!");
    return JVQV_ERR;
}

u32 JvqvCodecEncOutputSetIdrParam(JVQV_CODEC_ENC_INFO_S *enc, const u8 *buf, u32 len)
{
    (void)Add(enc->stStat.ulIDRRealNum, 1u);
    if (!KeepH264ParamSets(&enc->stH264Ps, buf, len, JVQV_CODEC_H264_SPS_MAX)) {
        return JVQV_ERR;
    }
    St(enc->stStat.usPacsiDonc, static_cast<u16>(0));
    return JVQV_OK;
}

i32 JVQV_CodecEncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    JVQV_TestDotAdd(109);
    OutputStream(encIdx, info, false);
    return 0;
}

i32 JVQV_CodecH265EncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    JVQV_TestDotAdd(313);
    OutputStream(encIdx, info, true);
    return 0;
}

i32 JVQV_CodecMjpegEncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    if (info == nullptr || info->pStmBuffer == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", info == nullptr ? "pstStreamInfo" : "pstStreamInfo->pStmBuffer");
        return 0;
    }
    if (static_cast<u32>(info->stmBuffSize) == 0) {
        ENC_ERR_TRACE("%s is Invalid!", "pstStreamInfo->stmBuffSize");
        return 0;
    }
    const JVQV_CODEC_ENC_INFO_S *enc = JVQV_CodecGetEncMgntByIdx(encIdx);
    if (enc == nullptr) {
        ENC_ERR_TRACE("%s is NULL!", "pstEncMgnt");
        return 0;
    }
    void *jpeg = JVQV_GetBuffer(JVQV_CODEC_BUF_MJPEG, JVQV_CODEC_MJPEG_BUF_LEN);
    if (jpeg == nullptr) {
        ENC_ERR_TRACE("imageBuffer is null! channelID[%u]", encIdx);
        return 0;
    }
    ENC_DEBUG_TRACE("chnNo=%u imgNo=%u eFrameType=%u stmBuffSize=%zu", encIdx, 0u, info->eFrameType,
                    static_cast<size_t>(info->stmBuffSize));
    if (info->stmBuffSize > JVQV_CODEC_MJPEG_BUF_LEN) {
        ENC_ERR_TRACE("memcpy_s failed!");
        (void)JVQV_ReturnBuffer(jpeg, JVQV_CODEC_MJPEG_BUF_LEN, JVQV_CODEC_BUF_MJPEG);
        return 0;
    }
    std::memcpy(jpeg, info->pStmBuffer, static_cast<size_t>(info->stmBuffSize));
    TagJvqvSmsg m{};
    m.kind = 1;
    m.routeWord = JVQV_CODEC_BUF_MJPEG;
    m.usMsgID = SWITCH_MSG_MJPEG_STREAM;
    m.usSubMsgID = static_cast<u16>(enc->udwEncNo);
    m.ulParam1 = reinterpret_cast<u64>(jpeg);
    m.ulParam2 = info->stmBuffSize;
    if (JVQV_SendMsg(JVQV_GetLocalCpuId(), TASKIDX_VCODEC, JVQV_GetMasterCpuId(), TASKIDX_SWHV, &m) != JVQV_OK) {
        ENC_ERR_REPORT("failed to send SWITCH_MSG_MJPEG_STREAM to TASKIDX_SWHV");
        (void)JVQV_ReturnBuffer(jpeg, JVQV_CODEC_MJPEG_BUF_LEN, JVQV_CODEC_BUF_MJPEG);
        return 0;
    }
    JVQV_TestDotAdd(201);
    return 0;
}

i32 JVQV_CodecH263EncOutPutStream(u32 encIdx, NuviVideoCodecEncStreamInfo *info, u32)
{
    JVQV_CODEC_ENC_INFO_S *enc = OutputHead(encIdx, info);
    if (enc == nullptr) {
        return 0;
    }
    /* The encoder's block: data length, a word, the segment count, two flag
     * bytes and two spare, one u16 bit length per segment, then the data. */
    const u8 *blk = info->pStmBuffer;
    const u64 size = info->stmBuffSize;
    u32 words[3];
    if (size < kH263BlockHead) {
        ENC_ERR_REPORT("EncIdx[%u] H263 block[%u] too short", encIdx, static_cast<u32>(size));
        return 0;
    }
    std::memcpy(words, blk, sizeof(words));
    const u32 dataLen = words[0];
    const u32 segments = words[2];
    const u64 dataAt = kH263BlockHead + 2ull * segments;
    if (dataAt > size || dataLen > size - dataAt) {
        ENC_ERR_REPORT("EncIdx[%u] H263 block[%u] shorter than its %u segments and %u bytes", encIdx,
                       static_cast<u32>(size), segments, dataLen);
        return 0;
    }
    JVQV_CODEC_ENC_STAT_S &s = enc->stStat;
    if (Ld(s.ulEncOkCount) == 0) {
        JVQV_LOG(JVQV_LOG_INFO, "H263 Enc[%u] out Put first raw stm.", encIdx);
        ReportEncStart(enc->udwEncNo, JVQV_CODEC_ENC_STATUS_FIRST_PICTURE);
    }
    const u8 *data = blk + dataAt;
    if (g_udwJVQVSAVEEncSTM != 0) {
        JVQV_CodecSaveRawStm(data, static_cast<i32>(dataLen), 1, 0, encIdx);
    }
    (void)Add(s.ulEncOkCount, 1u);
    (void)Add(s.ulEncSendStmOut, 1u);
    (void)Add(s.ulFrmInWindow, 1u);
    const u32 total = JVQV_STMPROC_H263_DATA_AT + dataLen;
    const u32 heapSize = JVQV_GetHeapSizeByBuffType(JVQV_CODEC_BUF_ENC_STM);
    if (heapSize <= JVQV_STMPROC_H263_DATA_AT || dataLen > heapSize - JVQV_STMPROC_H263_DATA_AT) {
        ENC_ERR_REPORT("Get QIEE Fail!Idx[%d] ulEncTotalLen[%u]", static_cast<int>(encIdx), total);
        return 0;
    }
    u8 *rec = static_cast<u8 *>(JVQV_GetBuffer(JVQV_CODEC_BUF_ENC_STM, total));
    if (rec == nullptr) {
        ENC_ERR_REPORT("Get QIEE Fail!Idx[%d] ulEncTotalLen[%u]", static_cast<int>(encIdx), total);
        return 0;
    }
    if (g_bCodecRunTime != 0) {
        JvqvCodecCalcEncStmTimeDiff(&enc->pstEncRunInfo);
    }
    /* The head is cleared: no earlier buffer bytes travel on. */
    auto *h = reinterpret_cast<JVQV_STMPROC_H263_RAW_STM_S *>(rec);
    std::memset(h, 0, sizeof(*h));
    h->udwEncNo = enc->udwEncNo;
    h->udwTimeStamp = Ld(enc->udwTimeStamp);
    h->udwDataLen = dataLen;
    h->GroupNumber = segments;
    h->audwRsv1[0] = blk[12];
    h->audwRsv1[1] = blk[13];
    h->udwFrameStart = 1;
    h->udwFrameEnd = 1;
    u32 endBit = 0;
    for (u32 i = 0; i < segments && i < JVQV_STMPROC_H263_GROUP_NUM; i++) {
        u16 bits;
        std::memcpy(&bits, blk + kH263BlockHead + 2u * i, sizeof(bits));
        endBit += bits;
        h->astGroup[i].udwEndBit = endBit;
        h->astGroup[i].udwLen = (bits + 7u) / 8u;
    }
    (void)Add(enc->udwTimeStamp, Ld(enc->ulTimeStapDiff));
    std::memcpy(rec + JVQV_STMPROC_H263_DATA_AT, data, dataLen);
    (void)Add(s.ulBitsInWindow, dataLen * 8u);
    JVQV_CodecRecordEncStmBits(&enc->stRc, dataLen);
    (void)SendRecordOf(enc, rec, total, false);
    return 0;
}

/* An H.265 start code at i with room for the header and the first slice
 * byte behind it; the NAL type through *type. */
static bool H265NalAt(const u8 *buf, u32 i, u32 leftLen, u32 *type, bool *firstSlice)
{
    if (buf == nullptr || i + 6 >= leftLen) {
        ENC_ERR_TRACE("%s (%u) exceeds the limit (%s)(%u)!", "i + 6", i + 6, "leftLen", leftLen);
        return false;
    }
    if (buf[i] != 0 || buf[i + 1] != 0 || buf[i + 2] != 0 || buf[i + 3] != 1) {
        return false;
    }
    *type = (buf[i + 4] >> 1) & 0x3Fu;
    *firstSlice = (buf[i + 6] & 0x80u) != 0;
    return true;
}

u32 JVQV_CodecFindH265EncStmFrameStart(const u8 *buf, u32 i, u32 leftLen, u32 mode)
{
    u32 type = 0;
    bool first = false;
    if (!H265NalAt(buf, i, leftLen, &type, &first)) {
        return 0;
    }
    const bool sliceStart = type <= 21 && first;
    if (mode == 0) {
        return type == 34 || sliceStart ? 1 : 0;
    }
    return mode == 1 && sliceStart ? 1 : 0;
}

u32 JVQV_CodecFindH265EncStmFrameEnd(const u8 *buf, u32 i, u32 leftLen)
{
    u32 type = 0;
    bool first = false;
    if (!H265NalAt(buf, i, leftLen, &type, &first)) {
        return 0;
    }
    return (type >= 32 && type <= 34) || type == 39 || type == 40 || (type <= 21 && first) ? 1 : 0;
}

void JVQV_CodecSaveRawStm(const u8 *data, i32 len, u32 bEnc, u32 bZirAux, u32 channelId)
{
    if (data == nullptr || len < 0) {
        ENC_ERR_REPORT("save enc stm input data err!");
        return;
    }
    char name[64];
    if (bZirAux == 1) {
        (void)std::snprintf(name, sizeof(name), bEnc == 1 ? "jvqv_encstm_airaux.264" : "jvqv_decstm_airaux.264");
    } else {
        (void)std::snprintf(name, sizeof(name), bEnc == 1 ? "jvqv_encstm_chn_%u.264" : "jvqv_decstm_chn_%u.264",
                            channelId);
    }
    const int fd = OpenDumpFile(name);
    if (fd < 0) {
        JVQV_DEBUG_LOG("open file failed! bEnc[%u], bZirAux[%u], udwChannelID[%u]", bEnc, bZirAux, channelId);
        return;
    }
    const ssize_t n = write(fd, data, static_cast<size_t>(len));
    if (n != len) {
        ENC_ERR_TRACE("write data err! sdwLen[%u] != size[%d]", static_cast<u32>(len), static_cast<int>(n));
    }
    if (close(fd) != 0) {
        ENC_ERR_TRACE("close file failed!");
    }
    ENC_INFO_TRACE("save stm success, channel = %u", channelId);
}

}  // extern "C"
