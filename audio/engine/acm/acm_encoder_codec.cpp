/*
 * The encoder's combination rows, one per codec family: the library each
 * row fetches its operation table from, its creation, the parameters it
 * writes into the codec information record, and how a block is split into
 * the library's encode calls. PCM is computed here.
 *
 * A table is taken only when every slot this row's calling sequence uses is
 * filled; a library that hands out a partial table is treated as absent, so
 * no call ever goes through a null slot.
 */
#include <string.h>

#include "acm_encoder_internal.h"
#include "aud_dyn_library.h"
#include "auds_queue.h"

namespace {

// Fills m_astEncComb, the table through which one calling sequence drives nine encoder rows:
// length query, creation, parameters, encoding, deletion. For the library rows the length query
// looks up an operation table and returns it in pvCodecOp; the later steps expect that table in
// obj->pstCodecEncOp and the codec's handle in obj->pvEncoder, so the caller must have stored the
// table before creation. Parameter setting funnels through SetCodecParams and library encoding
// through EncodeOnce, while the row functions around them differ in how they translate settings
// and cut up a block. PCM follows the same sequence without a table.
#define ENC_CHECK_PTR(ptr, code)                                                                                       \
    do {                                                                                                               \
        if ((ptr) == nullptr) {                                                                                        \
            ACM_ENC_ERR("Check pointer Failed ! %s is NULL ~!", #ptr);                                                 \
            return (code);                                                                                             \
        }                                                                                                              \
    } while (0)

/* Encode calls one block may take in frames of a fixed length. */
constexpr u32 kMaxFramesPerBlock = 4;
// The frame lengths are template arguments of AcmFramedEncode and count samples per encode call: a
// block of 320 samples makes four G.711 calls but two G.722 calls.
constexpr u32 kG711FrameSamples = 80;
constexpr u32 kG722FrameSamples = 160;
constexpr u32 kG729FrameSamples = 80;
// Written for every object of the G.722 row; the bitrate in stEncInfo is not consulted there.
constexpr u32 kG722BitRate = 64000;
// Both the limit and the value sent beyond it: an enPktMode of 5 and one of 9 both reach the
// library as 5.
constexpr u32 kAacldPackModeMax = 5;
// Used twice by AcmAacldEncodePTKMode, as the length of the opening run and as the period after
// it.
constexpr u32 kAacldLatmToggleFrames = 100;
// PCM keeps no state in this block and its encode never reads it; it only gives pvEncoder a
// non-null value as the other rows have.
constexpr u32 kPcmHandleBytes = 16;

/* What a row of a library codec is: its library, the names its traces use,
 * whether it creates with the allocator and whether it packs (Opus). */
struct CodecRow {
    // Null for PCM, whose row has its own length query and so never reaches the library lookup.
    const char *libName;  /* DynLibraryGetAddrByName */
    const char *addrName; /* "get %s Codec addr failed" */
    const char *encName;  /* "Create %s Enc Success!" */
    // Decides which creation slot TableServesRow demands. AcmCreateCodecEncoder picks the slot
    // from the protocol id instead, so the two must agree, or creation would go through a slot
    // that was not checked.
    bool withAllocator;
    // Makes pEncPack a required slot, because AcmOpusEncode calls it without a null test of its
    // own.
    bool packs;
};

// A row's position is the template argument R of the shared functions and must match both
// AcmEncIndex and the order of m_astEncComb. The two G.711 rows use the same library; the law that
// separates them is written later, by AcmSetParamFixedEncoder.
const CodecRow kRows[ACM_CODEC_ROWS] = {
    {ACM_CODEC_NAME_G711, "G711u", "G711u", false, false},      /* 0 */
    {ACM_CODEC_NAME_G711, "G711a", "G711a", false, false},      /* 1 */
    {ACM_CODEC_NAME_G722, "G722", "G722", true, false},         /* 2 */
    {ACM_CODEC_NAME_AACLD, "AACLD", "Aacld", true, false},      /* 3 */
    {ACM_CODEC_NAME_G722X1C, "G7221c", "G7221c", false, false}, /* 4 */
    {ACM_CODEC_NAME_G729, "G729", "G729", false, false},        /* 5 */
    {ACM_CODEC_NAME_OPUS, "OPUS", "Opus", false, true},         /* 6 */
    {nullptr, "PCM", "Pcm", false, false},                      /* 7 */
    {ACM_CODEC_NAME_G719, "G719", "G719", false, false},        /* 8 */
};

/* g_lEncOutTmp: the Opus encode's output before the pack step. */
i32 g_lEncOutTmp[ACM_ENC_OUT_TMP_WORDS];

/* Whether a table fills every slot the row's calling sequence uses. */
bool TableServesRow(const AcmCodecOp *op, const CodecRow &row)
{
    // Every library row calls these four slots: the defaults and the control while setting
    // parameters, then encode and delete.
    if (op->pGetDefaultInfo == nullptr || op->pDeleteEnc == nullptr || op->pFuncEncCtrl == nullptr ||
        op->pFucEncode == nullptr) {
        return false;
    }
    // Only the slot that creation will use is demanded, so a G.722 table with an empty pCreateEnc
    // still passes as long as pCreateEncMem is filled.
    if (row.withAllocator ? op->pCreateEncMem == nullptr : op->pCreateEnc == nullptr) {
        return false;
    }
    // A row that does not pack accepts the table whatever pEncPack holds.
    return !row.packs || op->pEncPack != nullptr;
}

/* ---- the shared row functions ---- */

template <int R> u32 AcmEncCodecGetChanLen(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_MEM_INFO *pstMemInfo)
{
    ENC_CHECK_PTR(pstEncPara, ACM_ENC_ERR_NULL);
    ENC_CHECK_PTR(pstMemInfo, ACM_ENC_ERR_NULL);
    // Starts as null so that a lookup which leaves it alone is caught by the test below.
    void *cell = nullptr;
    DynLibraryGetAddrByName(&cell, kRows[R].libName);
    // The null test must stay first, since TableServesRow reads the slots through this pointer.
    if (cell == nullptr || !TableServesRow(static_cast<const AcmCodecOp *>(cell), kRows[R])) {
        ACM_ENC_ERR("get %s Codec addr failed\r\n", kRows[R].addrName);
        return ACM_ENC_ERR_FAIL;
    }
    // Reached only with a usable table; on the failure path above, pstMemInfo is left as the
    // caller passed it.
    pstMemInfo->pvCodecOp = cell;
    // Memory is requested for the encoder object alone. The codec's own state is reached through
    // pvEncoder, so the persistent and scratch sizes stay zero.
    pstMemInfo->lObjMemSize = static_cast<i32>(ACM_ENC_OBJ_BYTES);
    pstMemInfo->lPersistMemSize = 0;
    pstMemInfo->lScratchMemSize = 0;
    return ACM_ENC_OK;
}

// Runs the creation slot and checks its outcome in two stages, the returned code and then the
// handle. The library gets the whole object because the handle comes back in obj->pvEncoder, not
// as a result.
u32 AcmCreateCommonEncoder(ACM_S_ENC_OBJ *obj, const ACM_S_ENC_PARA *pstEncPara, bool withAllocator)
{
    const AcmCodecOp *op = obj->pstCodecEncOp;
    if (op == nullptr) {
        ACM_ENC_ERR("invalid Codec Operation Pointer\r\n");
        return ACM_ENC_ERR_FAIL;
    }
    u32 ret = withAllocator ? op->pCreateEncMem(obj, pstEncPara->pfMalloc, pstEncPara->pfFree) : op->pCreateEnc(obj);
    if (ret != ACM_CODEC_OK) {
        ACM_ENC_ERR("pCreateEnc failed, iRet:0x%x", ret);
        return ACM_ENC_ERR_FAIL;
    }
    // A library that reports success but leaves no handle still counts as a failure, with a code
    // of its own so that the trace in AcmCreateCodecEncoder can tell it from a refused creation.
    if (obj->pvEncoder == nullptr) {
        return ACM_ENC_ERR_CREATE;
    }
    return ACM_ENC_OK;
}

// R only chooses the name in the traces here; the creation slot follows from the protocol id.
// Every failure of AcmCreateCommonEncoder becomes ACM_ENC_ERR_FAIL for the caller, and the finer
// code survives only in the trace.
template <int R> u32 AcmCreateCodecEncoder(ACM_S_ENC_OBJ *obj, const ACM_S_ENC_PARA *pstEncPara)
{
    ENC_CHECK_PTR(obj, ACM_ENC_ERR_FAIL);
    ENC_CHECK_PTR(pstEncPara, ACM_ENC_ERR_FAIL);
    /* G.722 and AAC-LD take their memory through the allocator. */
    const u32 protocol = pstEncPara->stEncInfo.enProtocol;
    // The range test relies on every id between the two named ends belonging to G.722; an id of
    // another codec placed between them would be created with the allocator.
    const bool withAllocator = (protocol >= AUD_E_PROTOCOL_G722_48K && protocol <= AUD_E_PROTOCOL_G722_64K) ||
                               protocol == AUD_E_PROTOCOL_AAC_LD;
    u32 ret = AcmCreateCommonEncoder(obj, pstEncPara, withAllocator);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("Create %s Enc Failed! iRet[0x%x]", kRows[R].encName, ret);
        return ACM_ENC_ERR_FAIL;
    }
    ACM_ENC_INFO("Create %s Enc Success!", kRows[R].encName);
    return ACM_ENC_OK;
}

// Needs the table still in place, because deletion goes through it. The library's own result is
// dropped, so the return value only tells whether there was an object with a table to call.
template <int R> u32 AcmDelCodecEncoder(ACM_S_ENC_OBJ *obj)
{
    if (obj == nullptr || obj->pstCodecEncOp == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    (void)obj->pstCodecEncOp->pDeleteEnc(obj->pvEncoder);
    // The handle is dead once pDeleteEnc has run, so it is cleared to keep a later step from
    // passing it on.
    obj->pvEncoder = nullptr;
    ACM_ENC_INFO("Del %s Enc Success!", kRows[R].encName);
    return ACM_ENC_OK;
}

/* pGetDefaultInfo, the row's words (fill), then command 2. */
template <typename Fill> u32 SetCodecParams(ACM_S_ENC_OBJ *obj, ACM_S_CODEC_INFO *info, Fill fill, u32 *ctrlRet)
{
    const AcmCodecOp *op = obj->pstCodecEncOp;
    if (op == nullptr) {
        return ACM_ENC_ERR_FAIL;
    }
    // The defaults must come before the row's words: fill writes only the fields its codec needs,
    // and the other way round the defaults would overwrite them.
    u32 ret = op->pGetDefaultInfo(info);
    if (ret == ACM_CODEC_OK) {
        ret = fill(info);
    }
    // The library sees the record only when both earlier steps succeeded, so a half-filled one is
    // never applied.
    if (ret == ACM_CODEC_OK) {
        ret = op->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_SET, info);
    }
    *ctrlRet = ret;
    // The result is folded to OK or FAIL, while ctrlRet keeps the code of the step that failed.
    // Without a table ctrlRet is not written at all, which is why the callers start it at 0.
    return (ret == ACM_CODEC_OK) ? ACM_ENC_OK : ACM_ENC_ERR_FAIL;
}

/* The rows whose parameters are fixed words: G.711 (law), G.722, G.729A, G.719. */
template <int R> u32 AcmSetParamFixedEncoder(ACM_S_ENC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    ENC_CHECK_PTR(obj, ACM_ENC_ERR_NULL);
    ENC_CHECK_PTR(pstCodecInfo, ACM_ENC_ERR_NULL);
    u32 ctrl = 0;
    u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [](ACM_S_CODEC_INFO *info) {
            // For G.729A and G.719 this is the only word written; the rest of their record stays
            // at the library's defaults.
            info->ulEncMode = 0;
            if (R == ACM_ENC_IDX_G711U || R == ACM_ENC_IDX_G711A || R == ACM_ENC_IDX_G722) {
                info->ulMode = 0;
            }
            if (R == ACM_ENC_IDX_G711U) {
                info->ulG711Law = ACM_G711_LAW_MU;
            } else if (R == ACM_ENC_IDX_G711A) {
                info->ulG711Law = ACM_G711_LAW_A;
            } else if (R == ACM_ENC_IDX_G722) {
                info->ulEncBitrate = kG722BitRate;
            }
            return ACM_CODEC_OK;
        },
        &ctrl);
    // Only the wording of the trace differs for A-law; the steps are the same for all these rows.
    const char *verb = (R == ACM_ENC_IDX_G711A) ? "Reset" : "Set";
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("%s Enc Params failed\r\n\n", verb);
        return ACM_ENC_ERR_FAIL;
    }
    ACM_ENC_INFO("%s Enc Params success\r\n", verb);
    return ACM_ENC_OK;
}

// Translates the object's settings into library units. Unknown values are not refused but fall to
// a default, in contrast to AcmSetParamG7221cEncoder, so a wrong index shows up only in the trace
// of the resulting parameters.
u32 AcmSetParamAacldEncoder(ACM_S_ENC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    ENC_CHECK_PTR(obj, ACM_ENC_ERR_NULL);
    ENC_CHECK_PTR(pstCodecInfo, ACM_ENC_ERR_NULL);
    const ACM_S_ENC_INFO &e = obj->stEncInfo;
    u32 ctrl = 0;
    u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [&e](ACM_S_CODEC_INFO *info) {
            info->ulChannels = e.enTrack;
            info->ulAacldCbr = (e.enAacldBitrateMode == 1) ? 1u : 0u;
            info->ulAacldPackMode = (e.enPktMode < kAacldPackModeMax) ? e.enPktMode : kAacldPackModeMax;
            // Any index other than the 32K one is sent as 48000, and on the next line any window
            // type other than 1 as 512 samples.
            info->ulSampleRate = (e.enSampleRate == ACM_RATE_IDX_32K) ? 32000u : 48000u;
            info->ulEncFrameLen = (e.enWinType == 1) ? 480u : 512u;
            info->ulAacldEncSubFrames = e.ulSubFrameNum;
            // enBitrate counts thousands of bits per second for one channel, and the library gets
            // the total: two tracks at 64 give 2 * 64 * 1000 = 128000.
            info->ulEncBitrate = e.enTrack * e.enBitrate * 1000u;
            ACM_ENC_INFO("aacld enc param chn:%d, bitmode:%d, packmode:%d, samfreq:%d, "
                         "framelen:%d, bitrate:%d, framenum:%d",
                         static_cast<int>(info->ulChannels), static_cast<int>(info->ulAacldCbr),
                         static_cast<int>(info->ulAacldPackMode), static_cast<int>(info->ulSampleRate),
                         static_cast<int>(info->ulEncFrameLen), static_cast<int>(info->ulEncBitrate),
                         static_cast<int>(info->ulAacldEncSubFrames));
            return ACM_CODEC_OK;
        },
        &ctrl);
    if (ret != ACM_ENC_OK) {
        // Traces ctrl rather than ret, since ret has already been reduced to a plain failure.
        ACM_ENC_ERR("Set Enc Params failed,iRet=%#x\r\n", ctrl);
        return ACM_ENC_ERR_FAIL;
    }
    ACM_ENC_INFO("Set Enc Params success\r\n");
    return ACM_ENC_OK;
}

// Checks bitrate and sampling rate before SetCodecParams is called, so a refused setting leaves
// both the record and the library untouched.
u32 AcmSetParamG7221cEncoder(ACM_S_ENC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    ENC_CHECK_PTR(obj, ACM_ENC_ERR_NULL);
    ENC_CHECK_PTR(pstCodecInfo, ACM_ENC_ERR_NULL);
    const ACM_S_ENC_INFO &e = obj->stEncInfo;
    if (e.enBitrate != 24 && e.enBitrate != 32 && e.enBitrate != 48) {
        ACM_ENC_ERR("G7221c iBitrate error:%d\r\n", static_cast<int>(e.enBitrate));
        return ACM_ENC_ERR_FAIL;
    }
    u32 rate = 0;
    u32 frameLen = 0;
    // Frame length and rate must change together: both pairs describe 20 ms, as 320 / 16000 and
    // 640 / 32000 are each 0.02 s.
    if (e.enSampleRate == ACM_RATE_IDX_16K) {
        rate = 16000;
        frameLen = 320;
    } else if (e.enSampleRate == ACM_RATE_IDX_32K) {
        rate = 32000;
        frameLen = 640;
    } else {
        ACM_ENC_ERR("G7221c usSamplingFreq error:%d\r\n", static_cast<int>(e.enSampleRate));
        return ACM_ENC_ERR_FAIL;
    }
    u32 ctrl = 0;
    u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [&](ACM_S_CODEC_INFO *info) {
            info->ulEncBitrate = e.enBitrate * 1000u;
            info->ulSampleRate = rate;
            info->ulEncFrameLen = frameLen;
            return ACM_CODEC_OK;
        },
        &ctrl);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("Set Enc Params failed Bitrate:%d, SamplingFreq:%d", static_cast<int>(e.enBitrate * 1000u),
                    static_cast<int>(rate));
        return ACM_ENC_ERR_FAIL;
    }
    ACM_ENC_INFO("Set Enc Params success\r\n");
    return ACM_ENC_OK;
}

// Takes the frame length from obj->ulFrameLen, so that field has to be filled before the
// parameters are set.
u32 AcmSetParamOpusEncoder(ACM_S_ENC_OBJ *obj, ACM_S_CODEC_INFO *pstCodecInfo)
{
    ENC_CHECK_PTR(obj, ACM_ENC_ERR_NULL);
    ENC_CHECK_PTR(pstCodecInfo, ACM_ENC_ERR_NULL);
    const ACM_S_ENC_INFO &e = obj->stEncInfo;
    const u32 frameLen = obj->ulFrameLen;
    u32 ctrl = 0;
    u32 ret = SetCodecParams(
        obj, pstCodecInfo,
        [&](ACM_S_CODEC_INFO *info) {
            // Every index other than the 48K one is sent as 16000, without an error.
            info->ulSampleRate = (e.enSampleRate == ACM_RATE_IDX_48K) ? 48000u : 16000u;
            info->ulChannels = e.enTrack;
            // Not multiplied by the number of tracks as for AAC-LD: a bitrate of 64 is sent as
            // 64000 for one track or two.
            info->ulEncBitrate = e.enBitrate * 1000u;
            info->ulEncFrameLen = frameLen;
            ACM_ENC_INFO("opus enc param chn:%d, samfreq:%d, framelen:%d, bitrate:%d",
                         static_cast<int>(info->ulChannels), static_cast<int>(info->ulSampleRate),
                         static_cast<int>(info->ulEncFrameLen), static_cast<int>(info->ulEncBitrate));
            return ACM_CODEC_OK;
        },
        &ctrl);
    if (ret != ACM_ENC_OK) {
        ACM_ENC_ERR("Set OPUS Enc Params failed,iRet=%#x\r\n", ctrl);
        return ACM_ENC_ERR_FAIL;
    }
    ACM_ENC_INFO("Set OPUS Enc Params success\r\n");
    return ACM_ENC_OK;
}

/* ---- encoding ---- */

/* One pFucEncode call: in of inSamples, out; *outBytes the bytes written. */
u32 EncodeOnce(const ACM_S_ENC_OBJ *obj, const i16 *in, u32 inSamples, u8 *out, u32 *outBytes, u64 *aux)
{
    ACM_S_ENC_PROC record;
    // With the record cleared, the byte count and the auxiliary word read as 0 if the library
    // returns without writing them.
    memset(&record, 0, sizeof(record));
    record.psInData = in;
    record.ulInSamples = inSamples;
    record.pucOutData = out;
    u32 ret = obj->pstCodecEncOp->pFucEncode(obj->pvEncoder, &record);
    *outBytes = record.ulOutBytes;
    // Only the Opus encode asks for this word, to pass it on to the pack step; the other callers
    // give null.
    if (aux != nullptr) {
        *aux = record.ullAuxInfo;
    }
    return ret;
}

// Cuts a block into frames of ulOneFrameLen samples and encodes them one after another into a
// gapless output. Samples beyond the last whole frame are not encoded: 200 samples with a frame of
// 80 make two calls and leave 40 over.
u32 AcmCommonEncode(ACM_S_ENC_OBJ *obj, const i16 *in, u32 ulInSamples, u8 *out, u32 *pulOutBytes, u32 ulOneFrameLen)
{
    *pulOutBytes = 0;
    // Must precede the division below.
    if (ulOneFrameLen == 0) {
        return ACM_ENC_ERR_FAIL;
    }
    const u32 ulCnt = ulInSamples / ulOneFrameLen;
    // Zero frames means the block is shorter than one frame. With a frame of 80, blocks of 80 to
    // 399 samples are accepted and 400 is refused as five frames.
    if (ulCnt < 1 || ulCnt > kMaxFramesPerBlock) {
        ACM_ENC_ERR("enc in data length error, ulCnt:%d, ulInSamples:%d, ulOneFrameLen:%d", static_cast<int>(ulCnt),
                    static_cast<int>(ulInSamples), static_cast<int>(ulOneFrameLen));
        return ACM_ENC_ERR_FAIL;
    }
    // Advances by the bytes each call reports, not by a fixed size, so the encoded frames lie
    // directly behind one another.
    u8 *pos = out;
    for (u32 k = 0; k < ulCnt; k++) {
        u32 bytes = 0;
        // The input offset counts samples, so with a frame of 80 the third call (k = 2) starts at
        // in + 160. If a call fails, *pulOutBytes still holds the bytes of the frames before it.
        if (EncodeOnce(obj, in + static_cast<size_t>(k) * ulOneFrameLen, ulOneFrameLen, pos, &bytes, nullptr) !=
            ACM_CODEC_OK) {
            ACM_ENC_ERR("pFucEncode failed");
            return ACM_ENC_ERR_FAIL;
        }
        *pulOutBytes += bytes;
        pos += bytes;
    }
    return ACM_ENC_OK;
}

// Gives AcmCommonEncode the signature of pfEncode, with the frame length fixed by the template
// argument of the row. The pointers are tested here because AcmCommonEncode writes *pulOutBytes at
// once.
template <u32 FrameSamples>
u32 AcmFramedEncode(ACM_S_ENC_OBJ *obj, const i16 *in, u32 ulInSamples, u8 *out, u32 *pulOutBytes, void *)
{
    if (obj == nullptr || obj->pstCodecEncOp == nullptr || in == nullptr || out == nullptr || pulOutBytes == nullptr) {
        return ACM_ENC_ERR_FAIL;
    }
    return (AcmCommonEncode(obj, in, ulInSamples, out, pulOutBytes, FrameSamples) == ACM_ENC_OK) ? ACM_ENC_OK
                                                                                                 : ACM_ENC_ERR_FAIL;
}

/* AcmAacldEncodePTKMode: clears the LATM word on frames 1..100 and every
 * 100th frame; true when it must be set again after the encode. */
bool AcmAacldEncodePTKMode(ACM_S_ENC_OBJ *obj)
{
    const u32 n = obj->ulFrameCount;
    // Counts up to 100 go on because the first half is false; above that only multiples of 100 do,
    // so 150 returns here and 200 goes on.
    if (n > kAacldLatmToggleFrames && n % kAacldLatmToggleFrames != 0) {
        return false;
    }
    const AcmCodecOp *op = obj->pstCodecEncOp;
    ACM_S_CODEC_INFO info;
    memset(&info, 0, sizeof(info));
    // The current record is read first and only one word changed, so that applying it keeps the
    // library's other settings.
    u32 ret = op->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_GET, &info);
    if (ret == ACM_CODEC_OK) {
        info.ulAacldLatmWord = 0;
        ret = op->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_APPLY, &info);
    }
    if (ret != ACM_CODEC_OK) {
        ACM_ENC_ERR("pFuncEncCtrl failed lRet<0x%x>.", ret);
    }
    // Also returned when a control call failed, so the word is set again after the encode in that
    // case too.
    return true;
}

// Counterpart of AcmAacldEncodePTKMode, called after the encode when that returned true. It sets
// the word to 1 whatever it held before, and a failure is only traced, so the encode's own result
// stands.
void AcmAacldRestoreLatm(ACM_S_ENC_OBJ *obj)
{
    const AcmCodecOp *op = obj->pstCodecEncOp;
    ACM_S_CODEC_INFO info;
    memset(&info, 0, sizeof(info));
    u32 ret = op->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_GET, &info);
    if (ret == ACM_CODEC_OK) {
        info.ulAacldLatmWord = 1;
        ret = op->pFuncEncCtrl(obj->pvEncoder, ACM_CODEC_CTRL_APPLY, &info);
    }
    if (ret != ACM_CODEC_OK) {
        ACM_ENC_ERR("pFuncEncCtrl failed lRet<0x%x>.", ret);
    }
}

// Makes one encode call per subframe. How much input is read follows from the object's settings,
// as ulInSamples serves only the trace: two subframes of 512 samples with two tracks need 2048
// samples in the block.
u32 AcmAacldEncode(ACM_S_ENC_OBJ *obj, const i16 *in, u32 ulInSamples, u8 *out, u32 *pulOutBytes, void *)
{
    if (obj == nullptr || pulOutBytes == nullptr || obj->pstCodecEncOp == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    if (in == nullptr || out == nullptr) {
        return ACM_ENC_ERR_NULL;
    }
    // The order matters, because AcmAacldEncodePTKMode changes the encoder's settings and must run
    // in LATM mode only.
    const bool restore = (obj->stEncInfo.enPktMode == ACM_AACLD_PKT_LATM) && AcmAacldEncodePTKMode(obj);
    const u32 frameLen = obj->ulFrameLen;
    // The library is told the length for one channel, but the input moves on by all channels: 512
    // samples and two tracks give a step of 1024.
    const size_t step = static_cast<size_t>(frameLen) * obj->stEncInfo.enTrack;
    u32 last = 0;
    u32 result = ACM_ENC_OK;
    for (u32 k = 0; k < obj->stEncInfo.ulSubFrameNum; k++) {
        /* Every call writes to the start of out; the last count stands. */
        u32 ret = EncodeOnce(obj, in + k * step, frameLen, out, &last, nullptr);
        if (ret != ACM_CODEC_OK) {
            ACM_ENC_ERR("pFucEncode error:0x%x, ulInBytes:%d\n", ret, static_cast<int>(ulInSamples));
            result = ACM_ENC_ERR_FAIL;
            break;
        }
    }
    // An encode that succeeds but yields nothing gets its own code. A subframe count of 0 ends
    // here as well, because the loop never runs and last stays 0.
    if (result == ACM_ENC_OK && last == 0) {
        ACM_ENC_ERR("AACLD Enc Err. SR[%d], Chn[%d], ulFrameLen[%u], Subf[%u] .",
                    static_cast<int>(obj->stEncInfo.enSampleRate), static_cast<int>(obj->stEncInfo.enTrack), frameLen,
                    obj->stEncInfo.ulSubFrameNum);
        result = ACM_ENC_ERR_AACLD_EMPTY;
    }
    *pulOutBytes = (result == ACM_ENC_OK) ? last : 0;
    // Has to run after a failed encode too, which is why the loop breaks on an error instead of
    // returning.
    if (restore) {
        AcmAacldRestoreLatm(obj);
    }
    return result;
}

// Hands the whole block to a single library call without splitting it, so ulInSamples must suit
// the frame length set earlier. The byte count is cleared first and filled only at the end, so a
// failed call reports 0.
u32 AcmG7221cEncode(ACM_S_ENC_OBJ *obj, const i16 *in, u32 ulInSamples, u8 *out, u32 *pulOutBytes, void *)
{
    if (obj == nullptr || obj->pstCodecEncOp == nullptr || in == nullptr || out == nullptr || pulOutBytes == nullptr) {
        return ACM_ENC_ERR_FAIL;
    }
    *pulOutBytes = 0;
    u32 bytes = 0;
    u32 ret = EncodeOnce(obj, in, ulInSamples, out, &bytes, nullptr);
    if (ret != ACM_CODEC_OK) {
        ACM_ENC_ERR("G7221c pFucEncode error:0x%x, ulInSamples:%d\n", ret, static_cast<int>(ulInSamples));
        return ACM_ENC_ERR_FAIL;
    }
    // Swaps the two bytes of each word in place. The loop condition adds 1 to i rather than
    // subtracting from bytes, which would wrap around when bytes is 0; with 5 bytes it swaps 0
    // with 1 and 2 with 3.
    if (obj->stEncInfo.enG7221CCodeMode == G7221C_INVERTED_SEQ) {
        /* Whole 16-bit words only: an odd last byte stays where it is. */
        for (u32 i = 0; i + 1 < bytes; i += 2) {
            const u8 t = out[i];
            out[i] = out[i + 1];
            out[i + 1] = t;
        }
    }
    *pulOutBytes = bytes;
    return ACM_ENC_OK;
}

u32 AcmG719Encode(ACM_S_ENC_OBJ *obj, const i16 *in, u32 ulInSamples, u8 *out, u32 *pulOutBytes, void *)
{
    if (obj == nullptr || obj->pstCodecEncOp == nullptr || in == nullptr || out == nullptr || pulOutBytes == nullptr) {
        ACM_ENC_ERR("G719 pFucEncode error, ulInSamples:%d\n", static_cast<int>(ulInSamples));
        return ACM_ENC_ERR_FAIL;
    }
    // EncodeOnce writes the byte count even when the library fails, so the error branch has to set
    // it back to 0.
    u32 ret = EncodeOnce(obj, in, ulInSamples, out, pulOutBytes, nullptr);
    if (ret != ACM_CODEC_OK) {
        ACM_ENC_ERR("G719 pFucEncode error:0x%x, ulInSamples:%d\n", ret, static_cast<int>(ulInSamples));
        *pulOutBytes = 0;
        return ACM_ENC_ERR_FAIL;
    }
    return ACM_ENC_OK;
}

// Works in two stages: the library encodes into g_lEncOutTmp, then pEncPack builds the caller's
// output from that. Nothing is written to out before the pack step.
u32 AcmOpusEncode(ACM_S_ENC_OBJ *obj, const i16 *in, u32 ulInSamples, u8 *out, u32 *pulOutBytes, void *)
{
    if (obj == nullptr || obj->pstCodecEncOp == nullptr) {
        ACM_ENC_ERR("pstCodecOp is NULL ptr");
        return ACM_ENC_ERR_FAIL;
    }
    if (in == nullptr || out == nullptr || pulOutBytes == nullptr) {
        return ACM_ENC_ERR_FAIL;
    }
    // The buffer is one for all Opus objects and holds the data until pEncPack has returned, so
    // Opus encodes must not overlap.
    u8 *tmp = reinterpret_cast<u8 *>(g_lEncOutTmp);
    u32 encoded = 0;
    u64 aux = 0;
    u32 ret = EncodeOnce(obj, in, ulInSamples, tmp, &encoded, &aux);
    if (ret != ACM_CODEC_OK || encoded > sizeof(g_lEncOutTmp)) {
        ACM_ENC_ERR("pFucEncode error:0x%x, ulInBytes:%d\n", ret, static_cast<int>(ulInSamples));
        *pulOutBytes = 0;
        return ACM_ENC_ERR_FAIL;
    }
    *pulOutBytes = encoded;
    // Ties the encoded bytes to the auxiliary word of the same encode call, which the pack step
    // needs alongside them.
    ACM_S_ENC_PACK pack = {aux, tmp, encoded};
    ret = obj->pstCodecEncOp->pEncPack(obj->pvEncoder, &pack, 1, out, pulOutBytes);
    if (ret != ACM_CODEC_OK) {
        ACM_ENC_ERR("pEncPack error:0x%x, EncOutSize:[%d]\n", ret, static_cast<int>(encoded));
        return ACM_ENC_ERR_FAIL;
    }
    return ACM_ENC_OK;
}

/* ---- PCM ---- */

u32 AcmEncPcmGetChanLen(const ACM_S_ENC_PARA *pstEncPara, ACM_S_ENC_MEM_INFO *pstMemInfo)
{
    ENC_CHECK_PTR(pstEncPara, ACM_ENC_ERR_NULL);
    ENC_CHECK_PTR(pstMemInfo, ACM_ENC_ERR_NULL);
    // There is no table to pass on, and none of the PCM functions looks at pstCodecEncOp.
    pstMemInfo->pvCodecOp = nullptr;
    pstMemInfo->lObjMemSize = static_cast<i32>(ACM_ENC_OBJ_BYTES);
    pstMemInfo->lPersistMemSize = 0;
    pstMemInfo->lScratchMemSize = 0;
    return ACM_ENC_OK;
}

u32 AcmCreatePcmEncoder(ACM_S_ENC_OBJ *obj, const ACM_S_ENC_PARA *)
{
    ENC_CHECK_PTR(obj, ACM_ENC_ERR_FAIL);
    // Comes from AudSysMalloc and not from the allocator in the parameters, so AcmDelPcmEncoder
    // has to release it with AudSysFree.
    obj->pvEncoder = AudSysMalloc(kPcmHandleBytes);
    if (obj->pvEncoder == nullptr) {
        ACM_ENC_ERR("Create %s Enc Failed! iRet[0x%x]", "Pcm", ACM_ENC_ERR_FAIL);
        return ACM_ENC_ERR_FAIL;
    }
    ACM_ENC_INFO("Create %s Enc Success!", "Pcm");
    return ACM_ENC_OK;
}

u32 AcmDelPcmEncoder(ACM_S_ENC_OBJ *obj)
{
    ENC_CHECK_PTR(obj, ACM_ENC_ERR_NULL);
    AudSysFree(obj->pvEncoder);
    obj->pvEncoder = nullptr;
    ACM_ENC_INFO("Del %s Enc Success!", "Pcm");
    return ACM_ENC_OK;
}

// PCM has nothing to configure, so this succeeds without looking at either argument; the row still
// needs a function to fill its slot.
u32 AcmSetParamPcmEncoder(ACM_S_ENC_OBJ *, ACM_S_CODEC_INFO *)
{
    return ACM_ENC_OK;
}

/* Planar blocks of n samples per channel in, interleaved words out. */
u32 AcmPcmEncode(ACM_S_ENC_OBJ *obj, const i16 *in, u32 n, u8 *out, u32 *pulOutBytes, void *)
{
    if (obj == nullptr || in == nullptr || out == nullptr || pulOutBytes == nullptr) {
        return ACM_ENC_ERR_FAIL;
    }
    const u32 channels = obj->stEncInfo.enTrack;
    // Sample i of channel c goes to word c + i * channels. Two channels with n = 3 turn L0 L1 L2
    // R0 R1 R2 into L0 R0 L1 R1 L2 R2, which is 12 bytes. The copy uses memcpy because out is a
    // byte pointer and need not be aligned for 16-bit words.
    for (u32 c = 0; c < channels; c++) {
        const i16 *src = in + static_cast<size_t>(c) * n;
        for (u32 i = 0; i < n; i++) {
            memcpy(out + (c + static_cast<size_t>(i) * channels) * sizeof(i16), &src[i], sizeof(i16));
        }
    }
    *pulOutBytes = channels * n * static_cast<u32>(sizeof(i16));
    return ACM_ENC_OK;
}

}  // namespace

// Each row lists create, delete, encode, length query and parameters, in the member order of
// ACM_S_ENC_COMB. The template arguments must equal the row's own position, or a row would use
// another codec's library and name. As a const object the table is visible to other sources only
// because the header declares it extern first.
const ACM_S_ENC_COMB m_astEncComb[ACM_CODEC_ROWS] = {
    {AcmCreateCodecEncoder<0>, AcmDelCodecEncoder<0>, AcmFramedEncode<kG711FrameSamples>, AcmEncCodecGetChanLen<0>,
     AcmSetParamFixedEncoder<0>},
    {AcmCreateCodecEncoder<1>, AcmDelCodecEncoder<1>, AcmFramedEncode<kG711FrameSamples>, AcmEncCodecGetChanLen<1>,
     AcmSetParamFixedEncoder<1>},
    {AcmCreateCodecEncoder<2>, AcmDelCodecEncoder<2>, AcmFramedEncode<kG722FrameSamples>, AcmEncCodecGetChanLen<2>,
     AcmSetParamFixedEncoder<2>},
    {AcmCreateCodecEncoder<3>, AcmDelCodecEncoder<3>, AcmAacldEncode, AcmEncCodecGetChanLen<3>,
     AcmSetParamAacldEncoder},
    {AcmCreateCodecEncoder<4>, AcmDelCodecEncoder<4>, AcmG7221cEncode, AcmEncCodecGetChanLen<4>,
     AcmSetParamG7221cEncoder},
    {AcmCreateCodecEncoder<5>, AcmDelCodecEncoder<5>, AcmFramedEncode<kG729FrameSamples>, AcmEncCodecGetChanLen<5>,
     AcmSetParamFixedEncoder<5>},
    {AcmCreateCodecEncoder<6>, AcmDelCodecEncoder<6>, AcmOpusEncode, AcmEncCodecGetChanLen<6>, AcmSetParamOpusEncoder},
    {AcmCreatePcmEncoder, AcmDelPcmEncoder, AcmPcmEncode, AcmEncPcmGetChanLen, AcmSetParamPcmEncoder},
    {AcmCreateCodecEncoder<8>, AcmDelCodecEncoder<8>, AcmG719Encode, AcmEncCodecGetChanLen<8>,
     AcmSetParamFixedEncoder<8>},
};
