/*
 * Client and engine parameter conversion: the video client's encoder,
 * decoder and statistics records to and from the codec control adapter's,
 * and its output multi-picture record into the input/output control's.
 * Plain field copies with a few code translations; no state. The statistics
 * words have no names, so their copies are tables of byte offsets.
 */
#include <cstring>

#include "mc_internal.h"
#include "vio_interface.h"

namespace {

// Anti-packet-loss modes of the adapter.
constexpr u32 kModeSec2 = 23;
constexpr u32 kModeSec3 = 12;
constexpr u32 kModeSec6 = 13;
constexpr u32 kModeNone = 0;
constexpr u32 kSecOther = 3;
constexpr u32 kMaxPktLen = 1200;
constexpr u32 kH264MaxBitRate = 10000;
constexpr u32 kCodecH264 = 0;
constexpr u32 kCodecH264Ex = 1;
constexpr u32 kCodecH265 = 4;
constexpr u32 kCodecH265Ex = 5;
constexpr u32 kCodecQuality = 6;
constexpr u32 kProtocolH264 = 1;
constexpr u32 kProtocolH265 = 2;

// Guards the type fields in both directions: 0, 1 and 2 are copied, and for any larger value the
// callers leave the destination's field as it was.
bool StreamTypeCopied(u32 type)
{
    return type <= 2;
}

// A float cut toward zero into a u32; values below 0 (and NaN) give 0, values past the range its top.
u32 Truncate(float value)
{
    // The test is negated so that NaN lands here too: a comparison with NaN is false, so a plain
    // "value <= 0" would let it through to the cast.
    if (!(value > 0.0f)) {
        return 0;
    }
    // As a float this bound is 2 to the power 32, and a cast from there up would be undefined. The
    // largest float below it, 4294967040, still fits a u32.
    if (value >= 4294967295.0f) {
        return 0xFFFFFFFFu;
    }
    return static_cast<u32>(value);
}

// One copy step in bytes: from counts from the start of the adapter's record, to from the start of
// the client's.
struct Move {
    u16 from;
    u16 to;
};

// Copies one word of width W per move; the tables' static checks keep every offset inside both records.
template <size_t W, size_t SrcLen, size_t DstLen, size_t N>
void CopyWords(const u8 (&src)[SrcLen], u8 *dst, const Move (&moves)[N])
{
    for (const Move &m : moves) {
        // Copying by memcpy needs neither alignment nor a matching type at the offset, so one
        // table can move integers and floats alike.
        std::memcpy(dst + m.to, src + m.from, W);
    }
}

// Being constexpr, this runs inside the static_asserts below. CopyWords checks nothing at run
// time, so a new table needs such an assert as well.
template <size_t N>
constexpr bool Fits(const Move (&moves)[N], size_t width, size_t srcLen, size_t dstLen)
{
    for (size_t i = 0; i < N; i++) {
        // The end of the word counts, not its start. The last move of kEncChr32, { 100, 60 },
        // needs 104 source bytes of 216 and 64 target bytes of 104.
        if (moves[i].from + width > srcLen || moves[i].to + width > dstLen) {
            return false;
        }
    }
    return true;
}

// The targets run without a gap from 0 to 63, while the source offsets skip words the client does
// not get.
constexpr Move kEncChr32[] = { { 0, 0 },   { 4, 4 },   { 24, 8 },  { 28, 12 }, { 32, 16 }, { 36, 20 },
                           { 40, 24 }, { 44, 28 }, { 68, 32 }, { 72, 36 }, { 76, 40 }, { 84, 44 },
                           { 88, 48 }, { 92, 52 }, { 96, 56 }, { 100, 60 } };
// Goes on where kEncChr32 stops: five 8-byte words from 64, the last at 96, which ends exactly at
// byte 104.
constexpr Move kEncChr64[] = { { 104, 64 }, { 112, 72 }, { 120, 80 }, { 152, 88 }, { 184, 96 } };
// No move writes bytes 16 to 19 of the client's record. VideoSwitchDecStatistics sets frameRateInt
// by itself after the copy.
constexpr Move kDecStat32[] = { { 0, 0 }, { 4, 4 }, { 12, 8 }, { 20, 12 }, { 52, 20 }, { 56, 24 } };
constexpr Move kDecChr32[] = { { 8, 0 },   { 12, 4 },  { 40, 8 },  { 44, 12 },
                           { 48, 16 }, { 52, 20 }, { 72, 24 }, { 76, 28 } };
// Follows the eight 4-byte words of kDecChr32: ten 8-byte words from 32, the last at 104, ending
// at byte 112.
constexpr Move kDecChr64[] = { { 128, 32 }, { 136, 40 }, { 144, 48 }, { 152, 56 }, { 160, 64 },
                           { 184, 72 }, { 192, 80 }, { 200, 88 }, { 208, 96 }, { 216, 104 } };
// The lengths here are literals, while CopyWords takes sizeof of the real records. If a record
// changes its size, these numbers must change with it or the check covers the wrong length.
static_assert(Fits(kEncChr32, 4, 216, 104) && Fits(kEncChr64, 8, 216, 104), "encoder CHR offsets fit");
static_assert(Fits(kDecStat32, 4, 64, 28), "decoder status offsets fit");
static_assert(Fits(kDecChr32, 4, 256, 112) && Fits(kDecChr64, 8, 256, 112), "decoder CHR offsets fit");
// With both counts fixed, 16 * 4 + 5 * 8 = 104 bytes, so the two tables together fill the client's
// record.
static_assert(sizeof(kEncChr32) / sizeof(kEncChr32[0]) == 16 && sizeof(kEncChr64) / sizeof(kEncChr64[0]) == 5,
              "the client's encoder CHR record: 16 + 5 words");
// The same sum for the decoder: 8 * 4 + 10 * 8 = 112 bytes.
static_assert(sizeof(kDecChr32) / sizeof(kDecChr32[0]) == 8 && sizeof(kDecChr64) / sizeof(kDecChr64[0]) == 10,
              "the client's decoder CHR record: 8 + 10 words");

// Traces one name even when both pointers are null, the source first. The callers then return with
// the destination untouched and no error code.
bool BothThere(const void *src, const void *dst)
{
    if (src == nullptr || dst == nullptr) {
        MC_NULL_TRACE(src == nullptr ? "srcParam" : "dstParam");
        return false;
    }
    return true;
}

// The statistics variant of BothThere: it logs instead of tracing, takes the destination's name
// from the caller, and its callers turn false into VIDEO_ERR.
bool StatsThere(const void *src, const void *dst, const char *dstName)
{
    if (src == nullptr || dst == nullptr) {
        MC_LOG_ERR("%s is NULL!", src == nullptr ? "src" : dstName);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Unknown client values become kModeNone, so 3 and 7 both give 0.
u32 VideoSwitchSecTypeToJvqv(u32 secType)
{
    switch (secType) {
        case 0: return kModeSec2;
        case 1: return kModeSec3;
        case 2: return kModeSec6;
        default: return kModeNone;
    }
}

// Undoes VideoSwitchSecTypeToJvqv for 0, 1 and 2, for example 1 to 12 and back to 1. Any other
// mode, kModeNone included, reads as 3, which the other direction maps to kModeNone again.
u32 VideoSwitchSecTypeToNuvi(u32 mode)
{
    switch (mode) {
        case kModeSec3: return 1;
        case kModeSec6: return 2;
        case kModeSec2: return 0;
        default: return kSecOther;
    }
}

// Writes into a record the caller has prepared: fields not assigned here, or assigned under a
// condition that fails, keep their earlier values.
void VideoSetEncParam(const NuviVideoEncParam *src, JVQ_V_ENC_PARAMS *dst)
{
    if (!BothThere(src, dst)) {
        return;
    }
    dst->eCodecType = src->codecType;
    dst->uiPayloadType = src->pt;
    dst->uiWidth = src->w;
    dst->uiHeight = src->h;
    dst->fFrameRate = static_cast<float>(src->fr);
    dst->bIsSvc = src->svc;
    dst->eEffectPriority = src->effect;
    dst->isDtFmtCfg = static_cast<u8>(src->isDtFmtCfg);
    dst->dtFmtCap = src->dtFmtCap;
    // The cap holds for codec type 0 alone: a br of 12000 becomes 10000 there, but stays 12000 for
    // kCodecH264Ex.
    dst->BitRate = src->codecType == kCodecH264 && src->br > kH264MaxBitRate ? kH264MaxBitRate : src->br;
    dst->MaxPktLen = kMaxPktLen;
    dst->AntiPktLoss = VideoSwitchSecTypeToJvqv(src->secType);
    // A forced type wins over the client's and is not checked against the copied range.
    const u32 forced = JVQV_GetForceStrmType();
    if (forced != VIDEO_FORCE_STRM_TYPE_NONE) {
        dst->StmType = forced;
    } else if (StreamTypeCopied(src->stmType)) {
        dst->StmType = src->stmType;
    }
    // Tests the destination, so a forced type or one kept from before counts too. It must
    // therefore come after the choice above. Type 0 leaves bDataChannel as it was.
    if (dst->StmType == 1 || dst->StmType == 2) {
        dst->bDataChannel = 1;
        MC_INFO_TRACE("dstParam->bDataChannel=%d", static_cast<int>(dst->bDataChannel));
    }
    if (src->codecType == kCodecH264 || src->codecType == kCodecH264Ex) {
        dst->uiProfile = src->codec.h26x.profile;
    } else if (src->codecType == kCodecQuality) {
        dst->EncQuality = src->codec.quality.quality;
    }
    MC_INFO_TRACE("VideoSetEncParam: isDtFmtCfg=%d dtFmtCap[%lu]", static_cast<int>(dst->isDtFmtCfg),
                  static_cast<unsigned long>(dst->dtFmtCap));
}

// The destination comes first here, the reverse of VideoSetEncParam. The codec part of the
// client's record is not touched; the VideoChangeH26x functions fill it.
void VideoGetEncParam(NuviVideoEncParam *dst, const JVQ_V_ENC_PARAMS *src)
{
    if (!BothThere(src, dst)) {
        return;
    }
    dst->codecType = src->eCodecType;
    dst->pt = src->uiPayloadType;
    dst->w = src->uiWidth;
    dst->h = src->uiHeight;
    dst->br = src->BitRate;
    // The fraction is dropped, not rounded: 29.97 gives 29.
    dst->fr = Truncate(src->fFrameRate);
    dst->svc = src->bIsSvc != 0 ? 1u : 0u;
    dst->secType = VideoSwitchSecTypeToNuvi(src->AntiPktLoss);
    dst->effect = src->eEffectPriority;
    if (StreamTypeCopied(src->StmType)) {
        dst->stmType = src->StmType;
    }
}

void VideoSetDecParam(const NuviVideoDecParam *src, JVQ_V_DEC_PARAMS *dst)
{
    if (!BothThere(src, dst)) {
        return;
    }
    dst->eCodecType = src->codecType;
    dst->uiPayloadType = src->payloadType;
    dst->uiMaxWidth = src->w;
    dst->uiMaxHeight = src->h;
    // Only the low byte of svc carries the flag, so 0x100 counts as 0 here.
    dst->bIsSvc = src->svc & 0xFFu;
    dst->eAntiPktLoss = VideoSwitchSecTypeToJvqv(src->secType);
    if (StreamTypeCopied(src->strmTyp)) {
        dst->eStmType = src->strmTyp;
    }
    // For the decoder type 1 alone sets the data channel; for the encoder type 2 does so as well.
    if (dst->eStmType == 1) {
        dst->bDataChannel = 1;
        MC_INFO_TRACE("dstParam->bDataChannel=%d", static_cast<int>(dst->bDataChannel));
    }
    MC_INFO_TRACE("svc=%d sec=%d stmType=%d", static_cast<int>(dst->bIsSvc), static_cast<int>(dst->eAntiPktLoss),
                  static_cast<int>(dst->eStmType));
}

void VideoGetDecParam(NuviVideoDecParam *dst, const JVQ_V_DEC_PARAMS *src)
{
    if (!BothThere(src, dst)) {
        return;
    }
    dst->codecType = src->eCodecType;
    dst->payloadType = src->uiPayloadType;
    dst->w = src->uiMaxWidth;
    dst->h = src->uiMaxHeight;
    // Replaces the low byte and keeps the upper 24 bits the caller's record already had:
    // 0x12345600 with a nonzero bIsSvc becomes 0x12345601.
    dst->svc = (dst->svc & ~0xFFu) | (src->bIsSvc != 0 ? 1u : 0u);
    dst->secType = VideoSwitchSecTypeToNuvi(src->eAntiPktLoss);
    if (StreamTypeCopied(src->eStmType)) {
        dst->strmTyp = src->eStmType;
    }
    MC_INFO_TRACE("svc=%d sec=%d stmType=%d", static_cast<int>(dst->svc & 0xFFu), static_cast<int>(dst->secType),
                  static_cast<int>(dst->strmTyp));
}

void VideoSwitchH263Param(const NuviVideoEncParam *src, JVQ_V_H263_PARAMS *dst)
{
    if (BothThere(src, dst)) {
        dst->multiGobMode = src->codec.h263.multiGob;
        dst->h263AuxFmt = src->codec.h263.auxFmt;
    }
}

void VideoSwitchH264Param(const NuviVideoEncParam *src, JVQ_V_H264_PARAMS *dst)
{
    if (BothThere(src, dst)) {
        dst->eRtpType = src->codec.h26x.rtpType;
        dst->eProfile = src->codec.h26x.profile;
        dst->uiLevel = src->codec.h26x.level;
        dst->uiSliceMode = src->codec.h26x.sliceMode;
    }
}

// Same source fields as for H.264, but level and slice have other names in this engine record.
void VideoSwitchH265Param(const NuviVideoEncParam *src, JVQ_V_H265_PARAMS *dst)
{
    if (BothThere(src, dst)) {
        dst->eRtpType = src->codec.h26x.rtpType;
        dst->eProfile = src->codec.h26x.profile;
        dst->level = src->codec.h26x.level;
        dst->slice = src->codec.h26x.sliceMode;
    }
}

void VideoSwitchFecParam(const NuviVideoFecParam *src, JVQ_V_FEC_PARAMS *dst)
{
    if (BothThere(src, dst)) {
        dst->lLostRate = src->lossRate;
        dst->constLostNum = src->constLostNum;
    }
}

// The engine -> client copies are called with records the caller owns; no null check, as before.
void VideoChangeH263Param(const JVQ_V_H263_PARAMS *src, NuviVideoEncParam *dst)
{
    dst->codec.h263.multiGob = src->multiGobMode;
    // Clears the padding so that no stale bytes stay in the client's record.
    std::memset(dst->codec.h263.padding, 0, sizeof(dst->codec.h263.padding));
    dst->codec.h263.auxFmt = src->h263AuxFmt;
}

void VideoChangeH264Param(const JVQ_V_H264_PARAMS *src, NuviVideoEncParam *dst)
{
    dst->codec.h26x.rtpType = src->eRtpType;
    dst->codec.h26x.profile = src->eProfile;
    dst->codec.h26x.level = src->uiLevel;
    dst->codec.h26x.sliceMode = src->uiSliceMode;
}

void VideoChangeH265Param(const JVQ_V_H265_PARAMS *src, NuviVideoEncParam *dst)
{
    dst->codec.h26x.rtpType = src->eRtpType;
    dst->codec.h26x.profile = src->eProfile;
    dst->codec.h26x.level = src->level;
    dst->codec.h26x.sliceMode = src->slice;
}

// param may be null: the counters are then copied and protocol and profile stay as they are in
// dst, as they also do for a codec that is neither H.264 nor H.265.
u32 VideoSwitchEncStatistics(const JVQ_V_ENC_STATISTICS *src, NuviVideoEncStatus *dst, const NuviVideoEncParam *param)
{
    if (!StatsThere(src, dst, "status")) {
        return VIDEO_ERR;
    }
    // Relies on both records starting with the same five 32-bit words in the same order.
    std::memcpy(dst, src, 5 * sizeof(u32));
    if (param == nullptr) {
        return VIDEO_OK;
    }
    if (param->codecType == kCodecH264 || param->codecType == kCodecH264Ex) {
        dst->protocol = kProtocolH264;
        dst->profile = param->codec.h26x.profile;
    } else if (param->codecType == kCodecH265 || param->codecType == kCodecH265Ex) {
        dst->protocol = kProtocolH265;
        dst->profile = param->codec.h26x.profile;
    }
    return VIDEO_OK;
}

u32 VideoSwitchEncChrStatistics(const JVQ_V_ENC_CHR_STATISTICS *src, NuviVideoEncChrStatistics *dst)
{
    if (!StatsThere(src, dst, "dst")) {
        return VIDEO_ERR;
    }
    u8 *out = reinterpret_cast<u8 *>(dst);
    // Views the record as a byte array whose length is part of its type, which CopyWords requires.
    // Access through bytes is allowed for any object.
    const auto &in = reinterpret_cast<const u8(&)[sizeof(*src)]>(*src);
    CopyWords<sizeof(u32), sizeof(*src), sizeof(*dst)>(in, out, kEncChr32);
    CopyWords<sizeof(u64), sizeof(*src), sizeof(*dst)>(in, out, kEncChr64);
    return VIDEO_OK;
}

u32 VideoSwitchDecStatistics(const JVQ_V_DEC_RECV_STATISTICS *src, NuviVideoDecStatus *dst)
{
    if (!StatsThere(src, dst, "status")) {
        return VIDEO_ERR;
    }
    CopyWords<sizeof(u32), sizeof(src->bytes), sizeof(*dst)>(src->bytes, reinterpret_cast<u8 *>(dst), kDecStat32);
    // Reads the rate back from the client's record, so it must follow the copy; 29.97 gives 29.
    dst->frameRateInt = Truncate(dst->frameRate);
    return VIDEO_OK;
}

u32 VideoSwitchDecChrStatistics(const JVQ_V_DEC_CHR_STATISTICS *src, NuviVideoDecChrStatistics *dst)
{
    if (!StatsThere(src, dst, "dst")) {
        return VIDEO_ERR;
    }
    u8 *out = reinterpret_cast<u8 *>(dst);
    CopyWords<sizeof(u32), sizeof(src->bytes), sizeof(*dst)>(src->bytes, out, kDecChr32);
    CopyWords<sizeof(u64), sizeof(src->bytes), sizeof(*dst)>(src->bytes, out, kDecChr64);
    return VIDEO_OK;
}

}  // extern "C"

namespace {

// The client's multi-picture record: the count, then 184-byte sub-pictures
// from byte 8, each with its layer at 16 and its picture block at 24.
constexpr size_t kMpSubPicAt = 8;
constexpr size_t kMpSubPicLen = 184;
constexpr size_t kMpLayerAt = 16;
constexpr size_t kMpPictureAt = 24;
// Counted from the picture block, not from the sub-picture: the mode sits at 24 + 40 = 64 of its
// 184 bytes.
constexpr size_t kMpShowModeAt = 40;
constexpr u32 kShowFastOutput = 2;
constexpr u32 kShowGpu = 3;
constexpr u32 kShowMemc = 4;
static_assert(kMpSubPicAt + VIDEO_MAX_SUBPIC_NUM * kMpSubPicLen == VIDEO_MULTI_PIC_LEN, "25 sub-pictures fill it");
static_assert(VIDEO_MAX_SUBPIC_NUM <= VIO_MP_SOURCE_NUM, "every client sub-picture has a slot");

// One 80-byte picture block into its sub-picture source.
void VideoSwitchSubPicInfo(const McRecord &src, VIO_S_MP_SOURCE *dst)
{
    dst->ucDecFlag = src.U8(0);
    const u32 inputId = src.U32(4);
    // One input number feeds both the capture handle and the source port.
    dst->CapHandle = inputId;
    dst->sourcePort = inputId;
    dst->isSurface = src.U8(8);
    dst->mirror = src.U8(36);
    dst->surfaceId = src.U64(16);
    dst->word1 = src.U8(37);
    dst->ColorSpace = src.U32(32);
    // The rectangle at 48 is where the picture goes, the one at 64 the base picture's.
    dst->DX = src.U32(48);
    dst->DY = src.U32(52);
    dst->destWidth = src.U32(56);
    dst->destHeight = src.U32(60);
    dst->BX = src.U32(64);
    dst->BY = src.U32(68);
    dst->BWidth = src.U32(72);
    dst->BHeight = src.U32(76);
}

}  // namespace

// src must hold VIDEO_MULTI_PIC_LEN bytes and dst a whole VIO_S_VO_MULTIPIC. dst is input as well
// as output, and it is written once, at the end.
u32 VideoSwitchVoMultiPicInfo(const u8 *src, u8 *dst)
{
    if (src == nullptr || dst == nullptr) {
        MC_NULL_TRACE(src == nullptr ? "src" : "dst");
        return VIDEO_ERR_PARAM;
    }
    static_assert(sizeof(VIO_S_VO_MULTIPIC) == VIDEO_VIO_MULTI_PIC_LEN, "one record");
    VIO_S_VO_MULTIPIC rec;
    // Starts from the destination's present content, so fields not set below survive. The local
    // copy also spares the byte pointer any alignment demand.
    std::memcpy(&rec, dst, sizeof(rec));
    rec.bMpSrcSetByMC = 1;
    const McRecord client(src);
    rec.udwMPicNum = client.U32(0);
    // The loop does not depend on udwMPicNum: all client slots are converted, also those past the
    // count.
    for (u32 i = 0; i < VIDEO_MAX_SUBPIC_NUM; i++) {
        // For i = 1 the sub-picture starts at 8 + 184 = 192, its layer is at 208, its picture
        // block at 216 and its show mode at 256.
        const size_t sub = kMpSubPicAt + i * kMpSubPicLen;
        VIO_S_MP_SOURCE &d = rec.astMpSource[i];
        d.DZ = client.U32(sub + kMpLayerAt);
        const u32 showMode = client.U32(sub + kMpPictureAt + kMpShowModeAt);
        // At most one of the three flags is set: mode 3 gives 0, 1, 0, and a mode outside 2 to 4
        // clears all three.
        d.fastOutput = showMode == kShowFastOutput ? 1 : 0;
        d.usingGpu = showMode == kShowGpu ? 1 : 0;
        d.usingMemc = showMode == kShowMemc ? 1 : 0;
        VideoSwitchSubPicInfo(McRecord(src + sub + kMpPictureAt), &d);
    }
    std::memcpy(dst, &rec, sizeof(rec));
    return VIDEO_OK;
}
