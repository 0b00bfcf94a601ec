/*
 * The EC encoder's interface table: memory records, init with its parameter
 * checks, the bit-mask control that stages settings for the next group
 * boundary, the configuration rules (STND band table, RS numbers) and the
 * process entry that renumbers packets and hands them to the channel's mode.
 */
#include <string.h>

#include "vid_ec_internal.h"

namespace {

// Both band limits are inclusive. VidEcEncInit tests them only in STND mode, so a channel started
// in another mode may carry a band outside them until a checked one is staged.
constexpr u32 kBandMin = 8000;
constexpr u32 kBandMax = 128000000;
constexpr u32 kSliceCutMax = 2;
constexpr u32 kStndMatMax = 13;
constexpr u32 kStndMatRows = 12;   /* indexes above take the band row's */
constexpr u32 kTndMatMax = 9;
constexpr u32 kSatMax = 100;
// A soft limit: a larger skip group is traced as a warning but still accepted, both at init and
// when staged.
constexpr u32 kSkipGroupWarn = 5;
constexpr u32 kRsDataMax = 40;
constexpr u32 kRsCheckMax = 12;
// Fixed surplus of group size over data packets, so 10 data packets give an RS group size of 15.
constexpr u32 kRsGroupExtra = 5;
constexpr u32 kNoRefType = 5;

// Defaults for one band step. A row is used from its bound up to the next row's bound, and a
// cutLen of 0 makes EcEncConfigParams pick slice cut flag 2 instead of 1.
struct BandRow {
    u32 bound, frames, cutLen, matrix, saturation;
};

// The rows must stay in rising order of bound, because EcEncStndBandRow looks for the neighbouring
// pair that encloses the band. The row count is also written into that search as 15, so a change
// of size must be made in both places.
const BandRow kBandTable[16] = {
    { 112000, 10, 250, 3, 100 },  { 176000, 10, 250, 3, 100 },  { 240000, 10, 250, 3, 100 },
    { 320000, 8, 250, 5, 100 },   { 448000, 8, 300, 5, 100 },   { 704000, 8, 300, 8, 100 },
    { 1024000, 5, 300, 10, 100 }, { 1344000, 5, 400, 10, 100 }, { 1408000, 5, 400, 10, 100 },
    { 1664000, 5, 400, 10, 100 }, { 2624000, 5, 600, 10, 100 }, { 3584000, 5, 0, 10, 100 },
    { 4544000, 2, 0, 10, 100 },   { 5504000, 2, 0, 10, 100 },   { 6464000, 2, 0, 10, 100 },
    { 7424000, 2, 0, 10, 100 },
};

// Reads through the handle, so callers test for null first. The word matches only after
// VidEcEncInit has run to its end.
bool CheckOk(void *handle)
{
    return static_cast<tagEcEncHandle *>(handle)->sdwCheckData == VID_ECENC_CHECK_DATA;
}

// Zero is legal and means that the length is taken from the band table later, in
// EcEncConfigParams. A length of 1 is refused.
bool SliceLenOk(u32 v) { return v == 0 || (v >= 2 && v <= EC_MAX_PKT_LEN); }

/* The four RS sets in init order. */
struct RsSet {
    u32 data, check, cut;
};

void GetSets(const tagEcEncInitParams *p, RsSet s[4])
{
    s[0] = { p->udwLpfDataNum, p->udwLpfChkNum, p->udwLpfCutLen };
    s[1] = { p->udwMpfDataNum, p->udwMpfChkNum, p->udwMpfCutLen };
    s[2] = { p->udwSpfDataNum, p->udwSpfChkNum, p->udwSpfCutLen };
    s[3] = { p->udwNpfDataNum, p->udwNpfChkNum, p->udwNpfCutLen };
}

// Copies four sets of three values in one block. This relies on the twelve u32 fields from
// udwLpfDataNum onward being contiguous in the struct, in the same order GetSets reads them.
void CopySets(tagEcEncInitParams *dst, const tagEcEncInitParams *src)
{
    memcpy(&dst->udwLpfDataNum, &src->udwLpfDataNum, 12 * sizeof(u32));
}

/* Checks the four RS sets; traces with the given function name. */
bool RsSetsOk(const tagEcEncInitParams *p, const char *fn)
{
    RsSet s[4];
    GetSets(p, s);
    // An all-zero npf set switches off the cut length test for all four sets, while the check and
    // data limits below still apply to each of them.
    bool npfZero = s[3].data == 0 && s[3].check == 0 && s[3].cut == 0;
    // The three tests run independently, so one call can trace up to three different problems.
    // Each loop stops at its first bad set, because its trace already prints the values of all
    // four.
    bool ok = true;
    for (const RsSet &x : s) {
        if (!npfZero && (x.cut < 2 || x.cut > EC_MAX_PKT_LEN)) {
            EC_TRACE(1, "%s: RS data cut len  is out of range!\nlpf %d, mpf %d, spf %d, npf %d!\n", fn, s[0].cut,
                     s[1].cut, s[2].cut, s[3].cut);
            ok = false;
            break;
        }
    }
    for (const RsSet &x : s) {
        if (x.check > kRsCheckMax) {
            EC_TRACE(1, "%s: RS check pkt num  is out of range!\nlpf %d, mpf %d, spf %d, npf %d!\n", fn, s[0].check,
                     s[1].check, s[2].check, s[3].check);
            ok = false;
            break;
        }
    }
    for (const RsSet &x : s) {
        if (x.data > kRsDataMax) {
            EC_TRACE(1, "%s: RS data pkt num  is out of range! lpf %d, mpf %d, spf %d, npf %d!\n", fn, s[0].data,
                     s[1].data, s[2].data, s[3].data);
            ok = false;
            break;
        }
    }
    return ok;
}

/* Check number rounded up to even, with the odd flag. */
void SetRsCheckNum(tagEcEncMgnt *m, u32 check)
{
    m->udwIsOdd = check & 1u;
    m->udwRsChkNum = check + (check & 1u);
    if (m->udwRsChkNum != 0) {
        EcEncRsGenPoly(m, m->udwRsChkNum);
    }
}

void SetRsDataNum(tagEcEncMgnt *m, u32 data)
{
    m->udwRsDataNum = data;
    m->udwRsGroupPktNum = data + kRsGroupExtra;
}

u32 VidEcEncGetAllocNum(void) { return VID_EC_ENC_MEM_RECS; }

// The order is a contract: record 0 is the handle and record 1 the management block, which
// VidEcEncInit fetches as memTab[1].
const u32 kEncSizes[VID_EC_ENC_MEM_RECS] = { sizeof(tagEcEncHandle), sizeof(tagEcEncMgnt) };

// Only describes the memory that is needed. Sizes and alignment are filled in and both addresses
// left null; the caller has to supply the memory before passing the records to VidEcEncInit.
u32 VidEcEncAlloc(const tagEcEncInitParams *params, TagVidEcMemRec *memTab, u32 capacity)
{
    if (params == nullptr) {
        return VID_ECENC_ERR_NULL_PARAMS;
    }
    if (memTab == nullptr) {
        return VID_ECENC_ERR_NULL_MEMTAB;
    }
    if (capacity < VID_EC_ENC_MEM_RECS) {
        return 1;
    }
    for (u32 i = 0; i < VID_EC_ENC_MEM_RECS; ++i) {
        memTab[i] = TagVidEcMemRec{ kEncSizes[i], VID_EC_MEM_ALIGN, nullptr, nullptr };
    }
    return VID_EC_OK;
}

// The per-frame rings, their index and the running sums must be cleared together. CloseFrame
// subtracts the ring entry it replaces from the sum, so clearing just one side would skew the
// totals.
void ResetFrameWindow(tagEcEncMgnt *m)
{
    memset(m->asdwFrmDByts, 0, sizeof(m->asdwFrmDByts));
    memset(m->asdwFrmCByts, 0, sizeof(m->asdwFrmCByts));
    m->udwFrmWinIdx = 0;
    m->sdwCurFrmDByts = 0;
    m->sdwCurFrmCByts = 0;
    m->stStat.sdwPrePktsDByts = 0;
    m->stStat.sdwPrePktsCByts = 0;
}

/* Mode steps for H.264/H.265 by EC type. */
void ClearGroup(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    // H.263 is tested before the EC type because such a channel always carries the STND type, and
    // the switch would otherwise send it to the H.264 clear step.
    if (m->stInit.udwVidPtl == VID_EC_PTL_H263) {
        EcEncH263Clear(handle);
        return;
    }
    switch (m->ucEcType) {
    case VID_EC_ENC_TYPE_TND: EcEncH264TndPktsInitClear(handle); break;
    case VID_EC_ENC_TYPE_STND: EcEncH264STndInitClear(handle); break;
    case VID_EC_ENC_TYPE_RS: EcEncH264RsInitClear(handle); break;
    default: break;
    }
}

u32 VidEcEncInit(void *handle, const tagEcEncInitParams *p, const TagVidEcMemRec *memTab, u32 count)
{
    u32 rc = EcCheckMemTab(handle, p, memTab, count, kEncSizes, VID_EC_ENC_MEM_RECS);
    if (rc != 0) {
        EC_TRACE(1, "VidEcEncInit: memory check failed 0x%08x.\n", 0x81000000u | rc);
        return 0x81000000u | rc;
    }
    tagEcEncHandle *h = static_cast<tagEcEncHandle *>(handle);
    auto *m = static_cast<tagEcEncMgnt *>(memTab[1].pAlignAddr);
    memset(m, 0, sizeof(*m));
    // The check word stays zero until the last step. If a parameter test below returns early, the
    // handle keeps failing CheckOk and the other entry points refuse it.
    h->sdwCheckData = 0;
    h->pFxns = &g_ecEncIntfcFxns;
    h->pEcEncMgnt = m;
    // The record addresses and sizes are kept in the handle so that VidEcEncFree can hand them
    // back without the caller having stored them.
    for (u32 i = 0; i < VID_EC_ENC_MEM_RECS; ++i) {
        h->apBaseAddr[i] = memTab[i].pBaseAddr;
        h->apAlignAddr[i] = memTab[i].pAlignAddr;
        h->audwMemSize[i] = memTab[i].udwSize;
    }
    m->stInit.udwChanNo = p->udwChanNo;
    m->stInit.udwOpenFlag = p->udwOpenFlag;
    if (p->udwVidPtl < 1 || p->udwVidPtl > 4) {
        EC_TRACE(1, "VidEcEncInit: The ec codec protocol %d is error!", p->udwVidPtl);
        return VID_ECENC_ERR_PROTOCOL;
    }
    if (p->eEcMode < VID_EC_MODE_TND || p->eEcMode > VID_EC_MODE_RS) {
        EC_TRACE(1, "VidEcEncInit: The ec codec ec_mode %d is error!", p->eEcMode);
        return VID_ECENC_ERR_MODE;
    }
    // Only a warning; init carries on with the large value.
    if (p->udwTndSkipGroup > kSkipGroupWarn) {
        EC_TRACE(2, "VidEcEncInit: The TND skip group num %d is a little large!\n", p->udwTndSkipGroup);
    }
    bool setsOk = false;
    // Only the parameters of the chosen mode are checked. Values belonging to the other modes are
    // copied into stInit below as they come.
    if (p->eEcMode == VID_EC_MODE_STND) {
        if (p->udwVidBand < kBandMin || p->udwVidBand > kBandMax) {
            EC_TRACE(1, "VidEcEncInit: The video band %d is out of range!\n", p->udwVidBand);
            return VID_ECENC_ERR_BAND;
        }
        if (p->uwSliceCutFlag > kSliceCutMax) {
            EC_TRACE(1, "VidEcEncInit: The slice cut flag %d is out of range!\n", p->uwSliceCutFlag);
            return VID_ECENC_ERR_SLICE_CUT;
        }
        if (!SliceLenOk(p->uwSliceLen)) {
            EC_TRACE(1, "VidEcEncInit: The slice cut len %d is out of range!\n", p->uwSliceLen);
            return VID_ECENC_ERR_SLICE_LEN;
        }
        if (p->ucStndMatIdx < 0 || (u32)p->ucStndMatIdx > kStndMatMax) {
            EC_TRACE(1, "VidEcEncInit: The stnd mat idx %d is out of range!\n", p->ucStndMatIdx);
            return VID_ECENC_ERR_STND_MAT;
        }
        if (p->ucStndMatSat > kSatMax) {
            EC_TRACE(1, "VidEcEncInit: The mat saturation %d is out of range!\n", p->ucStndMatSat);
            return VID_ECENC_ERR_MAT_SAT;
        }
    } else if (p->eEcMode == VID_EC_MODE_TND) {
        if (p->eTndMatIdx < 0 || (u32)p->eTndMatIdx > kTndMatMax) {
            EC_TRACE(1, "VidEcEncInit: The tnd mat idx %d is out of range!\n", p->eTndMatIdx);
            return VID_ECENC_ERR_TND_MAT;
        }
    } else {
        // Bad RS sets do not fail init. The result is kept in setsOk and dealt with after the
        // parameters are copied.
        setsOk = RsSetsOk(p, "VidEcEncInit");
    }
    m->stInit = *p;
    if (p->eEcMode == VID_EC_MODE_RS) {
        // With good sets the npf numbers become the working RS numbers. With bad ones all twelve
        // set values are wiped and the working numbers stay zero from the memset, which makes
        // EcEncConfigParams derive them from the matrix.
        if (setsOk) {
            SetRsDataNum(m, p->udwNpfDataNum);
            SetRsCheckNum(m, p->udwNpfChkNum);
        } else {
            memset(&m->stInit.udwLpfDataNum, 0, 12 * sizeof(u32));
        }
    }
    m->pfnTrace = p->pfnTrace;
    m->TraceLevel = p->TraceLevel;
    // H.263 runs as STND whatever mode was asked for. For the other protocols the type is the mode
    // less one, and FillStatus adds the one back when it reports.
    if (p->udwVidPtl == VID_EC_PTL_H263) {
        m->ucEcType = VID_EC_ENC_TYPE_STND;
    } else {
        m->ucEcType = (u8)(p->eEcMode - 1);
    }
    m->udwPreRefType = kNoRefType;
    m->udwSndMask = 0xFFFFFFFFu;
    // TND needs nothing from the band table. In this call udwParamsChange is still zero, so no
    // staged values are applied and stStaged need not be filled yet.
    if (p->eEcMode != VID_EC_MODE_TND) {
        EcEncConfigParams(handle, 1);
    }
    // Copied after the configuration so that the staged set starts out with the defaults that were
    // just filled in.
    m->stStaged = m->stInit;
    h->sdwCheckData = VID_ECENC_CHECK_DATA;
    return VID_EC_OK;
}

u32 VidEcEncFree(void *handle, TagVidEcMemRec *memTab)
{
    if (handle == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcEncFree: CheckData is error.\n");
        return VID_ECENC_ERR_CHECK_DATA;
    }
    if (memTab == nullptr) {
        return VID_ECENC_ERR_NULL_MEMTAB;
    }
    tagEcEncHandle *h = static_cast<tagEcEncHandle *>(handle);
    // No memory is released here; the caller gets the sizes and addresses back and frees them
    // itself. The records are filled before the management block is tested, so they are valid even
    // when VID_ECENC_ERR_NO_MGNT is returned.
    for (u32 i = 0; i < VID_EC_ENC_MEM_RECS; ++i) {
        memTab[i] = TagVidEcMemRec{ h->audwMemSize[i], VID_EC_MEM_ALIGN, h->apBaseAddr[i], h->apAlignAddr[i] };
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    if (m == nullptr) {
        return VID_ECENC_ERR_NO_MGNT;
    }
    // The channel must be reinitialised before the statistics are wiped, since the mode's clear
    // step still works on the live management block.
    EcEncReInitChn(handle);
    memset(&m->stStat, 0, sizeof(m->stStat));
    return VID_EC_OK;
}

void FillStatus(const tagEcEncMgnt *m, tagEcEncStatus *st)
{
    memset(st, 0, sizeof(*st));
    const tagEcEncInitParams &a = m->stInit;
    st->udwChanNo = a.udwChanNo;
    st->udwOpenFlag = a.udwOpenFlag;
    st->udwVidPtl = a.udwVidPtl;
    st->udwH263Plus = a.udwH263Plus;
    st->TraceLevel = m->TraceLevel;
    st->udwTndSkipGroup = a.udwTndSkipGroup;
    st->ucEcType = (u8)(m->ucEcType + 1);
    st->uwStrmPktIdx = (u16)m->udwGroupPktCnt;
    st->udwRsBufGet = m->stStat.udwRsBufGet;
    st->udwRsBufSnd = m->stStat.udwRsBufSnd;
    st->udwStndBufGet = m->stStat.udwStndBufGet;
    st->udwStndBufSnd = m->stStat.udwStndBufSnd;
    st->udwH264TndBufGet = m->stStat.udwH264TndBufGet;
    st->udwH264TndBufSnd = m->stStat.udwH264TndBufSnd;
    st->udwH263TndBufGet = m->stStat.udwH263TndBufGet;
    st->udwH263TndBufSnd = m->stStat.udwH263TndBufSnd;
    st->sdwPrePktsDByts = m->stStat.sdwPrePktsDByts;
    st->sdwPrePktsCByts = m->stStat.sdwPrePktsCByts;
    st->udwLstPktNum = m->stStat.udwLstPktNum;
    st->udwEncOutType = a.udwEncOutType;
    st->udwIsSvc = a.udwIsSvc;
    // The status reports only what the active type uses. A matrix index of 255 marks the matrix
    // kind that does not apply, and the band and slice fields stay zero for TND.
    if (m->ucEcType == VID_EC_ENC_TYPE_TND) {
        st->eTndMatIdx = (u8)a.eTndMatIdx;
        st->ucStndMatIdx = 255;
        return;
    }
    st->udwVidBand = a.udwVidBand;
    st->uwSliceCutFlag = (u16)a.uwSliceCutFlag;
    st->uwSliceLen = (u16)a.uwSliceLen;
    st->uwMultiFrm = (u16)a.uwMultiFrm;
    if (m->ucEcType == VID_EC_ENC_TYPE_STND) {
        st->eTndMatIdx = 255;
        st->ucStndMatIdx = (u8)a.ucStndMatIdx;
        st->ucStndMatSat = (u8)a.ucStndMatSat;
        return;
    }
    // These are the working numbers, with the check count already rounded up to even; udwIsOdd
    // tells whether the count set was one lower. A set count of 5 therefore shows as 6 with the
    // flag at 1.
    st->uwRSDataNum = (u16)m->udwRsDataNum;
    st->uwRSChkNum = (u16)m->udwRsChkNum;
    memcpy(&st->udwLpfDataNum, &a.udwLpfDataNum, 12 * sizeof(u32));
    st->udwPreRefType = m->udwPreRefType;
    st->udwIsOdd = m->udwIsOdd;
}

/* Stages one checked value; returns its code. */
u32 StageChecked(tagEcEncMgnt *m, u32 bit, const tagEcEncInitParams *in)
{
    // Values go to stStaged only, so the running group keeps using stInit. A rejected value
    // returns before the assignment and before its change bit is set, leaving any earlier staged
    // value in force.
    tagEcEncInitParams &s = m->stStaged;
    switch (bit) {
    case ECENC_SET_MODE:
        if (in->eEcMode < VID_EC_MODE_TND || in->eEcMode > VID_EC_MODE_RS) {
            EC_TRACE(1, "VidEcEncControl: The ec codec ec_mode %d is error!\n", in->eEcMode);
            return VID_ECENC_ERR_MODE;
        }
        s.eEcMode = in->eEcMode;
        break;
    case ECENC_SET_TND_MAT:
        if (in->eTndMatIdx < 0 || (u32)in->eTndMatIdx > kTndMatMax) {
            EC_TRACE(1, "VidEcEncControl: The tnd mat idx %d is out of range!\n", in->eTndMatIdx);
            return VID_ECENC_ERR_TND_MAT;
        }
        s.eTndMatIdx = in->eTndMatIdx;
        break;
    case ECENC_SET_VID_BAND:
        if (in->udwVidBand < kBandMin || in->udwVidBand > kBandMax) {
            EC_TRACE(1, "VidEcEncControl: The video band %d is out of range!\n", in->udwVidBand);
            return VID_ECENC_ERR_BAND;
        }
        s.udwVidBand = in->udwVidBand;
        break;
    case ECENC_SET_SLICE_CUT:
        if (in->uwSliceCutFlag > kSliceCutMax) {
            EC_TRACE(1, "VidEcEncControl: The slice cut flag %d is out of range!\n", in->uwSliceCutFlag);
            return VID_ECENC_ERR_SLICE_CUT;
        }
        s.uwSliceCutFlag = in->uwSliceCutFlag;
        break;
    case ECENC_SET_SLICE_LEN:
        if (!SliceLenOk(in->uwSliceLen)) {
            EC_TRACE(1, "VidEcEncControl: The slice cut len %d is out of range!\n", in->uwSliceLen);
            return VID_ECENC_ERR_SLICE_LEN;
        }
        s.uwSliceLen = in->uwSliceLen;
        break;
    case ECENC_SET_MULTI_FRM: s.uwMultiFrm = in->uwMultiFrm; break;
    case ECENC_SET_STND_MAT:
        if (in->ucStndMatIdx < 0 || (u32)in->ucStndMatIdx > kStndMatMax) {
            EC_TRACE(1, "VidEcEncControl: The stnd mat idx %d is out of range!", in->ucStndMatIdx);
            return VID_ECENC_ERR_STND_MAT;
        }
        s.ucStndMatIdx = in->ucStndMatIdx;
        break;
    case ECENC_SET_MAT_SAT:
        if (in->ucStndMatSat > kSatMax) {
            EC_TRACE(1, "VidEcEncControl: The mat saturation %d is out of range!\n", in->ucStndMatSat);
            return VID_ECENC_ERR_MAT_SAT;
        }
        s.ucStndMatSat = in->ucStndMatSat;
        break;
    case ECENC_SET_TND_SKIP_GRP:
        if (in->udwTndSkipGroup > kSkipGroupWarn) {
            EC_TRACE(2, "VidEcEncControl: The TND skip group num %d is a little large!\n", in->udwTndSkipGroup);
        }
        s.udwTndSkipGroup = in->udwTndSkipGroup;
        break;
    // Zero passes the check on purpose here and for the check number below: once applied, it makes
    // EcEncConfigParams take both RS numbers from the matrix.
    case ECENC_SET_RS_DATA_NUM:
        if (in->uwRSDataNum > kRsDataMax) {
            EC_TRACE(1, "VidEcEncControl: RS data pkt num set %d is out of range!\n", in->uwRSDataNum);
            return VID_ECENC_ERR_RS_DATA_NUM;
        }
        s.uwRSDataNum = in->uwRSDataNum;
        break;
    case ECENC_SET_RS_CHECK_NUM:
        if (in->uwRSChkNum > kRsCheckMax) {
            EC_TRACE(1, "VidEcEncControl: RS check pkt num set %d is out of range!\n", in->uwRSChkNum);
            return VID_ECENC_ERR_RS_CHECK_NUM;
        }
        s.uwRSChkNum = in->uwRSChkNum;
        break;
    case ECENC_SET_RS_FRM_REF:
        if (!RsSetsOk(in, "VidEcEncControl")) {
            return VID_ECENC_ERR_RS_SETS;
        }
        CopySets(&s, in);
        break;
    default: return VID_EC_OK;
    }
    // Reached only by accepted values. The bit tells ApplyStaged which fields to copy, and staging
    // the same setting twice simply keeps the later value.
    m->udwParamsChange |= bit;
    return VID_EC_OK;
}

u32 VidEcEncControl(void *handle, u32 cmd, void *pStructAddr)
{
    if (handle == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcEncControl: CheckData is error.\n");
        return VID_ECENC_ERR_CHECK_DATA;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    if (m == nullptr || pStructAddr == nullptr) {
        EC_TRACE(1, "VidEcEncControl: pEcEncMgnt or pStructAddr pointer is empty!\n");
        return VID_ECENC_ERR_NULL_STRUCT;
    }
    // cmd is a bit mask, so one call may carry several commands. Zero and anything above the
    // highest mask are refused as a whole.
    if (cmd < 1 || cmd > ECENC_CMD_MAX) {
        EC_TRACE(1, "VidEcEncControl: Chn %d EcEncCmd 0x%08x is overflow!\n", m->stInit.udwChanNo, cmd);
        return VID_ECENC_ERR_CMD;
    }
    // A change mask beyond the legal range can't be trusted to name real settings, so all pending
    // changes are dropped and the call goes on.
    if (m->udwParamsChange > ECENC_CMD_MAX) {
        EC_TRACE(2, "Warning: VidEcEncControl, params change flag(0x%08x) invalid", m->udwParamsChange);
        m->udwParamsChange = 0;
    }
    // One pointer serves both directions: set commands read the block as init parameters, while
    // the status and version commands write their result into it.
    auto *in = static_cast<const tagEcEncInitParams *>(pStructAddr);
    u32 rc = 0;
    if (cmd & (VID_ECENC_GET_STATUS | VID_ECENC_GET_CONFIGINFO)) {
        FillStatus(m, static_cast<tagEcEncStatus *>(pStructAddr));
        EC_TRACE(3, "VidEcEncControl: EcEncCmd(VID_ECENC_GET_STATUS or VID_ECENC_GET_CONFIGINFO: 0x%08x.\n", cmd);
    }
    // Only the bits under VID_EC_VERSION_MASK are replaced; the rest of the caller's word is
    // preserved.
    if (cmd & ECENC_GET_VERSION) {
        u32 *word = static_cast<u32 *>(pStructAddr);
        *word = (*word & ~VID_EC_VERSION_MASK) | VID_EC_VERSION;
        EC_TRACE(3, "VidEcEncControl: EcEncCmd(ECENC_GET_VERSION).\n");
    }
    if (cmd & ECENC_SET_DEBUG_LEVEL) {
        m->TraceLevel = in->TraceLevel;
        EC_TRACE(3, "VidEcEncControl: Set DebugLevel is %d.\n", m->TraceLevel);
    }
    // Takes effect at once instead of being staged. Opening applies whatever earlier calls left
    // pending; closing runs the mode's clear step and restarts the frame statistics. This comes
    // before the staging loop, so settings sent in the same cmd are not part of this apply.
    if (cmd & ECENC_SET_SWITCH) {
        m->stInit.udwOpenFlag = in->udwOpenFlag;
        if (m->stInit.udwOpenFlag != 0) {
            if (m->udwParamsChange != 0) {
                rc |= EcEncConfigParams(handle, m->ucEcType != VID_EC_ENC_TYPE_TND ? 1u : 0u);
            }
        } else {
            ClearGroup(handle);
            ResetFrameWindow(m);
        }
        EC_TRACE(3, "VidEcEncControl: Set channel switch: %d.\n", m->stInit.udwOpenFlag);
    }
    static const u32 kStageOrder[] = { ECENC_SET_MODE,       ECENC_SET_TND_MAT,      ECENC_SET_VID_BAND,
                                       ECENC_SET_SLICE_CUT,  ECENC_SET_SLICE_LEN,    ECENC_SET_MULTI_FRM,
                                       ECENC_SET_STND_MAT,   ECENC_SET_MAT_SAT,      ECENC_SET_RS_DATA_NUM,
                                       ECENC_SET_RS_CHECK_NUM, ECENC_SET_RS_FRM_REF, ECENC_SET_TND_SKIP_GRP };
    for (u32 bit : kStageOrder) {
        if (cmd & bit) {
            // The codes are OR-ed, so one bad setting does not stop the others from being staged.
            // With several failures the result is a blend of their codes, not a single one.
            rc |= StageChecked(m, bit, in);
        }
    }
    // Comes after the staging loop so that settings from this same call are included. With any
    // output type other than 2 the bit does nothing and the changes stay pending.
    if ((cmd & ECENC_SET_APPLY) && m->stInit.udwEncOutType == 2 && m->udwParamsChange != 0) {
        rc |= EcEncConfigParams(handle, m->ucEcType != VID_EC_ENC_TYPE_TND ? 1u : 0u);
    }
    EC_TRACE(3, "VidEcEncControl: Set channel cmd: 0x%08x, ParamsChange: 0x%08x.\n", cmd, m->udwParamsChange);
    return rc;
}

} // namespace

EC_ENC_SLOT_S EcEncRingPop(tagEcEncMgnt *m)
{
    // The oldest entry lies udwDataCnt slots behind the write index. Adding the slot count first
    // keeps the unsigned subtraction from going below zero: with write index 2 and 3 entries held,
    // the result is the last slot. The ring must not be empty.
    u32 rd = (m->udwDataWrIdx + EC_ENC_DATA_SLOTS - m->udwDataCnt) % EC_ENC_DATA_SLOTS;
    EC_ENC_SLOT_S s = m->astData[rd];
    // The slot is emptied so that the ring no longer refers to a buffer whose ownership has passed
    // to the caller.
    m->astData[rd] = EC_ENC_SLOT_S{ nullptr, 0 };
    m->udwDataCnt--;
    return s;
}

// The text is a trace format that must take the channel number, the group number and the count of
// leftovers, in that order.
void EcEncGiveBackLeftovers(tagEcEncMgnt *m, const char *text)
{
    if (m->udwDataCnt != 0) {
        EC_TRACE(1, text, m->stInit.udwChanNo, m->udwGroupNo, m->udwDataCnt);
    }
    while (m->udwDataCnt != 0) {
        EC_ENC_SLOT_S s = EcEncRingPop(m);
        if (s.pucBuf != nullptr) {
            // A length of 0 gives the buffer back without sending anything.
            m->pfnSndFullRtpBuf(m->stInit.udwChanNo, s.pucBuf, 0);
        }
        // Each leftover still uses up an output sequence number, even when its slot holds no
        // buffer.
        m->usNextOutSeq++;
    }
    m->udwDataWrIdx = 0;
}

// A null nullText turns off the packet test, so a caller for whom a null rtp is legal passes null
// there and gets VID_EC_OK. The handle itself must be tested first, since the later tests read
// through it.
u32 EcEncCheckProcessArgs(void *handle, const u8 *rtp, const char *checkText, const char *nullText)
{
    if (handle == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    if (EcEncMgntOf(handle) == nullptr) {
        return VID_ECENC_ERR_NO_MGNT;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, checkText);
        return VID_ECENC_ERR_CHECK_DATA;
    }
    if (rtp == nullptr && nullText != nullptr) {
        EC_TRACE(1, nullText);
        return VID_ECENC_ERR_NULL_RTP;
    }
    return VID_EC_OK;
}

u32 EcEncPassOn(tagEcEncMgnt *m, u8 *rtp, u32 len)
{
    // The number is written and the payload counted before the send call, because the buffer
    // belongs to the receiver afterwards. The 12 bytes taken off are the fixed RTP header, so a
    // 1012-byte packet adds 1000; len must not be below 12.
    EcSetRtpSeq(rtp, m->usNextOutSeq++);
    m->sdwCurFrmDByts += (i32)(len - 12);
    m->pfnSndFullRtpBuf(m->stInit.udwChanNo, rtp, len);
    return VID_EC_OK;
}

namespace {

// Keeps a sliding sum over the last EC_ENC_FRAME_WINDOW frames without adding them up again. With
// a sum of 5000, a finished frame of 1200 bytes and 900 in the slot being replaced, the new sum is
// 5300. Slots not yet used hold zero, so the sum just grows until the window is full. Negative
// results are held at 0.
void CloseFrame(tagEcEncMgnt *m)
{
    u32 i = m->udwFrmWinIdx;
    i32 d = m->stStat.sdwPrePktsDByts + m->sdwCurFrmDByts - m->asdwFrmDByts[i];
    i32 c = m->stStat.sdwPrePktsCByts + m->sdwCurFrmCByts - m->asdwFrmCByts[i];
    m->stStat.sdwPrePktsDByts = d < 0 ? 0 : d;
    m->stStat.sdwPrePktsCByts = c < 0 ? 0 : c;
    m->asdwFrmDByts[i] = m->sdwCurFrmDByts;
    m->asdwFrmCByts[i] = m->sdwCurFrmCByts;
    m->udwFrmWinIdx = (i + 1) % EC_ENC_FRAME_WINDOW;
    m->sdwCurFrmDByts = 0;
    m->sdwCurFrmCByts = 0;
}

u32 VidEcEncProcess(void *handle, u8 *rtp, i32 len, u32 refType)
{
    if (handle == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    if (!CheckOk(handle)) {
        return VID_ECENC_ERR_CHECK_DATA;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    if (m == nullptr) {
        return VID_ECENC_ERR_NO_MGNT;
    }
    u32 chn = m->stInit.udwChanNo;
    if (rtp == nullptr) {
        EC_TRACE(1, "VidEcEncProcess: Chn %d RtpData buf pointer is null.\n", chn);
        return VID_ECENC_ERR_NULL_RTP;
    }
    if (m->pfnGetFreeRtpBuf == nullptr || m->pfnSndFullRtpBuf == nullptr) {
        EC_TRACE(1, "VidEcEncProcess: Chn%d GetFreeRtpBuf or SndFullRtpBuf null.", chn);
        return VID_ECENC_ERR_RTP_FUNC;
    }
    if (len < (i32)VID_EC_RTP_MIN_LEN || len > (i32)VID_EC_RTP_BUF_LEN) {
        EC_TRACE(1, "VidEcEncProcess: Chn (%d) RtpLen (%d) error, too small or too big, return buf.\n", chn, len);
        // The caller has handed over the buffer, so even a refused packet is given back, with
        // length 0. usPreSeq is not updated on this path.
        m->pfnSndFullRtpBuf(chn, rtp, 0);
        return VID_ECENC_ERR_RTP_LEN;
    }
    u32 ulen = (u32)len;
    u16 cur = EcGetRtpSeq(rtp);
    if (!m->bInSeqSeen) {
        m->bInSeqSeen = 1;
        // Output numbering starts at the first input number and from then on runs on its own
        // counter.
        m->usNextOutSeq = cur;
    } else {
        // The 16-bit cast makes the wrap harmless: 65535 followed by 0 gives a gap of 0, and 10
        // followed by 13 gives 2. The output counter skips the same amount, so the far end can
        // still see that packets were lost before the encoder.
        u16 gap = (u16)(cur - m->usPreSeq - 1);
        if (gap != 0) {
            EC_TRACE(1, "VidEcEncProcess: Chn %d lost packets: %d, sn(pre-%d, cur-%d), cur group_no %d.\n", chn, gap,
                     m->usPreSeq, cur, m->udwGroupNo);
            m->usNextOutSeq = (u16)(m->usNextOutSeq + gap);
            m->stStat.udwLstPktNum += gap;
        }
    }
    // The marker bit must be read before the dispatch, because the buffer may already have been
    // sent and given away when the mode's process step returns.
    u32 marker = rtp[1] >> 7;
    u32 rc = VID_EC_OK;
    if (m->stInit.udwOpenFlag == 0) {
        // A closed channel still renumbers its packets, which keeps the output numbering
        // continuous when the switch is turned on or off.
        rc = EcEncPassOn(m, rtp, ulen);
    } else if (m->stInit.udwVidPtl == VID_EC_PTL_H263) {
        rc = EcEncH263Process(handle, rtp, ulen);
    } else if (m->stInit.udwVidPtl == VID_EC_PTL_H264 || m->stInit.udwVidPtl == VID_EC_PTL_H265) {
        switch (m->ucEcType) {
        case VID_EC_ENC_TYPE_TND: rc = EcEncH264TndProcess(handle, rtp, ulen); break;
        case VID_EC_ENC_TYPE_STND: rc = EcEncH264STndProcess(handle, rtp, ulen); break;
        case VID_EC_ENC_TYPE_RS: rc = EcEncH264RsProcess(handle, rtp, ulen, refType); break;
        default:
            EC_TRACE(1, "VidEcEncProcess: h264 ec mode %d error of ec enc chn %d.\n", m->ucEcType, chn);
            // An unknown type does not cost the packet: it is passed on unprotected, and the error
            // is reported through the return code.
            EcEncPassOn(m, rtp, ulen);
            rc = VID_ECENC_ERR_MODE;
            break;
        }
    } else {
        rc = EcEncPassOn(m, rtp, ulen);
    }
    // In RTP video the marker flags the last packet of a frame, so the byte counts gathered since
    // the previous one are closed here.
    if (marker) {
        CloseFrame(m);
    }
    m->usPreSeq = cur;
    return rc;
}

// Must be called after VidEcEncInit, which zeroes the management block and both pointers with it.
// VidEcEncProcess refuses packets until the two functions are set, and neither is stored unless
// both are given.
u32 VidEcEncSetRtpBufFunc(void *handle, EcEncGetFreeRtpBufFn get, EcEncSndFullRtpBufFn snd)
{
    if (handle == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcEncSetRtpBufFunc: CheckData is error.\n");
        return VID_ECENC_ERR_CHECK_DATA;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    if (get == nullptr || snd == nullptr || m == nullptr) {
        EC_TRACE(1, "VidEcEncSetRtpBufFunc: GetFreeRtpBuf or SndFullRtpBuf or EcEncMgnt is null.\n");
        return VID_ECENC_ERR_RTP_FUNC;
    }
    m->pfnGetFreeRtpBuf = get;
    m->pfnSndFullRtpBuf = snd;
    return VID_EC_OK;
}

u32 VidEcEncSetCacheFunc(void *handle, EcCacheFn copyback, EcCacheFn invalidate)
{
    if (handle == nullptr) {
        return VID_ECENC_ERR_NULL_HANDLE;
    }
    if (copyback == nullptr || invalidate == nullptr) {
        EC_TRACE(1, "VidEcEncSetCacheFunc: CacheCopyback or CacheInvalidate is null.\n");
        return VID_ECENC_ERR_CACHE_FUNC;
    }
    if (!CheckOk(handle)) {
        EC_TRACE(1, "VidEcEncSetCacheFunc: CheckData is error.\n");
        return VID_ECENC_ERR_CHECK_DATA;
    }
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    m->pfnCacheCopyback = copyback;
    m->pfnCacheInvalidate = invalidate;
    return VID_EC_OK;
}

/* Applies the staged values the mask names, in the fixed order. */
u32 ApplyStaged(void *handle, u32 *needConfig)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    tagEcEncInitParams &a = m->stInit;
    const tagEcEncInitParams &s = m->stStaged;
    // The mask is copied first because EcEncReInitChn, called below on a type change, sets
    // udwParamsChange to zero. Reading the field again later would lose the remaining settings.
    u32 mask = m->udwParamsChange;
    if (mask & ECENC_SET_MODE) {
        u8 type = (u8)(s.eEcMode - 1);
        if (type != m->ucEcType && m->stInit.udwVidPtl != VID_EC_PTL_H263) {
            // Must run while ucEcType still holds the old type, so that the clear step of the mode
            // being left is the one that handles its unfinished group.
            EcEncReInitChn(handle);
        }
        a.eEcMode = s.eEcMode;
        // H.263 records the new mode but keeps its STND type.
        if (m->stInit.udwVidPtl != VID_EC_PTL_H263) {
            m->ucEcType = type;
        }
        *needConfig = s.eEcMode == VID_EC_MODE_TND ? 0u : 1u;
    }
    if (mask & ECENC_SET_TND_SKIP_GRP) a.udwTndSkipGroup = s.udwTndSkipGroup;
    if (mask & ECENC_SET_TND_MAT) a.eTndMatIdx = s.eTndMatIdx;
    if (mask & ECENC_SET_VID_BAND) a.udwVidBand = s.udwVidBand;
    if (mask & ECENC_SET_SLICE_CUT) a.uwSliceCutFlag = s.uwSliceCutFlag;
    if (mask & ECENC_SET_SLICE_LEN) a.uwSliceLen = s.uwSliceLen;
    if (mask & ECENC_SET_MULTI_FRM) a.uwMultiFrm = s.uwMultiFrm;
    if (mask & ECENC_SET_STND_MAT) {
        a.ucStndMatIdx = s.ucStndMatIdx;
        // Index 13 has no matrix of its own. It forces the full configuration, where an index
        // above 12 is replaced by the one from the band row.
        if ((u32)s.ucStndMatIdx == kStndMatMax) {
            *needConfig = 1;
        }
    }
    if (mask & ECENC_SET_MAT_SAT) a.ucStndMatSat = s.ucStndMatSat;
    if (mask & ECENC_SET_RS_DATA_NUM) {
        a.uwRSDataNum = s.uwRSDataNum;
        SetRsDataNum(m, s.uwRSDataNum);
        // A zero here or in the check number below asks for defaults, and only the full
        // configuration supplies them.
        if (s.uwRSDataNum == 0) {
            *needConfig = 1;
        }
    }
    if (mask & ECENC_SET_RS_CHECK_NUM) {
        a.uwRSChkNum = s.uwRSChkNum;
        SetRsCheckNum(m, s.uwRSChkNum);
        if (m->udwRsChkNum == 0) {
            *needConfig = 1;
        }
    }
    if (mask & ECENC_SET_RS_FRM_REF) {
        CopySets(&a, &s);
    }
    return 0;
}

} // namespace

// A band of 500000 lies between 448000 and 704000 and gives row 4. A band below the first bound,
// including zero from a channel whose band was never checked, matches no pair and gets row 9.
u32 EcEncStndBandRow(u32 band)
{
    if (band >= kBandTable[15].bound) {
        return 15;
    }
    for (u32 i = 0; i < 15; ++i) {
        if (kBandTable[i].bound <= band && kBandTable[i + 1].bound > band) {
            return i;
        }
    }
    return 9;
}

// Scales the group to sat percent, rounded to the nearest whole packet: 10 packets at 75 give (750
// + 50) / 100 = 8. The result is never scaled down to zero, as 10 packets at 4 give a sum of 90
// and return 1. A sum of 3700 or more leaves the group at its full size.
u32 EcEncSaturateGroup(u32 groupPktNum, u32 sat)
{
    if (sat == kSatMax) {
        return groupPktNum;
    }
    u32 sum = sat * groupPktNum + 50;
    if (sum < 100) {
        return 1;
    }
    return sum < 3700 ? sum / 100 : groupPktNum;
}

tagEcEncMgnt *EcEncMgntOf(void *handle)
{
    return static_cast<tagEcEncMgnt *>(static_cast<tagEcEncHandle *>(handle)->pEcEncMgnt);
}

// Applies pending changes first, then fills in defaults if needed. The caller's needConfig is only
// a starting value, which ApplyStaged may override, for example when the staged mode moves to or
// from TND. Every path that applied changes ends with the change mask at zero.
u32 EcEncConfigParams(void *handle, u32 needConfig)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    tagEcEncInitParams &a = m->stInit;
    if (m->udwParamsChange != 0) {
        ApplyStaged(handle, &needConfig);
        if (!needConfig) {
            m->udwParamsChange = 0;
            return VID_EC_OK;
        }
    } else if (!needConfig) {
        return VID_EC_OK;
    }
    const BandRow &row = kBandTable[EcEncStndBandRow(a.udwVidBand)];
    // Zero means not set, and the default is written into stInit itself. It then counts as set: a
    // later band change alone does not refresh it, unless a zero is staged for that field again.
    if (a.uwSliceCutFlag == 0) a.uwSliceCutFlag = row.cutLen != 0 ? 1u : 2u;
    if (a.uwSliceLen == 0) a.uwSliceLen = row.cutLen;
    if (a.uwMultiFrm == 0) a.uwMultiFrm = row.frames;
    if (a.ucStndMatSat == 0) a.ucStndMatSat = row.saturation;
    if (a.ucStndMatIdx < 0 || (u32)a.ucStndMatIdx > kStndMatRows) a.ucStndMatIdx = (i32)row.matrix;
    u32 groupPktNum = 0, checkNum = 0;
    EcEncStndMatrix((u32)a.ucStndMatIdx, &groupPktNum, &checkNum);
    EC_TRACE(3, "EcEncTndConfigParams:mat %u \n", (u32)a.ucStndMatIdx);
    if (m->ucEcType == VID_EC_ENC_TYPE_RS) {
        // One missing number replaces both, so data and check counts come from the same matrix.
        // The odd flag is cleared after SetRsCheckNum, so only a count given by the caller can
        // leave it set.
        if (m->udwRsDataNum == 0 || m->udwRsChkNum == 0) {
            SetRsDataNum(m, groupPktNum);
            SetRsCheckNum(m, checkNum);
            m->udwIsOdd = 0;
        }
        EC_TRACE(3,
                 "EcEncTndConfigParams: rs, data num %d, chk num %d, cut %d, cut_len %d, frms %d, g_pkt_num %d.",
                 m->udwRsDataNum, m->udwRsChkNum, a.uwSliceCutFlag, a.uwSliceLen, a.uwMultiFrm,
                 m->udwRsGroupPktNum);
        m->udwParamsChange = 0;
        return VID_EC_OK;
    }
    m->udwGroupPktNum = EcEncSaturateGroup(groupPktNum, a.ucStndMatSat);
    m->udwCheckNum = checkNum;
    // One bit per check packet, so 4 check packets give 0xF. Shifting a 32-bit value by 32 is
    // undefined in C++, hence the separate case for 32 and above.
    m->udwSndMask = checkNum >= 32 ? 0xFFFFFFFFu : ((1u << checkNum) - 1u);
    EC_TRACE(3,
             "EcEncTndConfigParams: STND, cut %d cut_len %d frms %d mat_sat %d, g_pkt_num %d, snd_mask 0x%08x",
             a.uwSliceCutFlag, a.uwSliceLen, a.uwMultiFrm, a.ucStndMatSat, m->udwGroupPktNum, m->udwSndMask);
    m->udwParamsChange = 0;
    return VID_EC_OK;
}

// Brings the channel back to an empty group while keeping stInit and the callbacks. The mode's
// clear step has to come first: wiping the rings before it would lose the pointers to buffers
// still held there.
void EcEncReInitChn(void *handle)
{
    tagEcEncMgnt *m = EcEncMgntOf(handle);
    u32 ptl = m->stInit.udwVidPtl;
    if (ptl == VID_EC_PTL_H263) {
        EcEncH263Clear(handle);
    } else if (ptl == VID_EC_PTL_H264 || ptl == VID_EC_PTL_H265) {
        if (m->ucEcType >= VID_EC_ENC_TYPE_TND && m->ucEcType <= VID_EC_ENC_TYPE_RS) {
            ClearGroup(handle);
        } else {
            EC_TRACE(1, "EcEncReInitChn: Chn %d ucEcType %d error!\n", m->stInit.udwChanNo, m->ucEcType);
        }
    } else {
        EC_TRACE(1, "EcEncReInitChn: Chn %d udwVidPtl %d error!\n", m->stInit.udwChanNo, ptl);
    }
    m->udwGroupNo = 0;
    m->udwFrmCnt = 0;
    m->udwGroupPktCnt = 0;
    m->udwGroupDataCnt = 0;
    m->udwLastMark = 0;
    m->udwLastTs = 0;
    // Pending changes are dropped as well. ApplyStaged works from its own copy of the mask, so a
    // mode change in progress still gets its other settings.
    m->udwParamsChange = 0;
    // The group size stays zero and the send mask all ones until EcEncConfigParams computes them
    // again for STND.
    m->udwGroupPktNum = 0;
    ResetFrameWindow(m);
    memset(m->aucWork, 0, sizeof(m->aucWork));
    memset(m->aucDataFlag, 0, sizeof(m->aucDataFlag));
    memset(m->astCheck, 0, sizeof(m->astCheck));
    memset(m->astData, 0, sizeof(m->astData));
    m->udwDataWrIdx = 0;
    m->udwDataCnt = 0;
    m->udwSndMask = 0xFFFFFFFFu;
}

extern "C" {

// Filled by position, so the order must match the members of tagEcEncFxns. VidEcEncInit also
// stores the address of this table in each handle.
const tagEcEncFxns g_ecEncIntfcFxns = {
    VidEcEncGetAllocNum, VidEcEncAlloc, VidEcEncInit,   VidEcEncFree,
    VidEcEncControl,     VidEcEncProcess, VidEcEncSetRtpBufFunc, VidEcEncSetCacheFunc,
};

const tagEcEncFxns *VidEcEncGetIntfcFxnc(void) { return &g_ecEncIntfcFxns; }

} // extern "C"
