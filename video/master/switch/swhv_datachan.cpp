/*
 * The buffer callbacks of the data channels. The codec side gets one
 * function per data channel and direction when the channels are registered
 * (swhv_chan.cpp); the callbacks carry no channel number, so each is a thin
 * function that calls a shared body with its own. They run on the encoder
 * and decoder threads and on the switch task; the queue calls take the data
 * channel's lock, and the switch channel's counters are counted atomically.
 */
#include <array>
#include <utility>

#include "swhv_internal.h"

namespace {

constexpr u32 kV2SFuncNum = 32;

template <u32 C>
void S2VFree(void *buf, i32 len) { SwhFreeClearBufToSwhtoVidEmptyQueue(C, buf, len); }
template <u32 C>
void *V2SAlloc(i32 len) { return SwhAllocEmptyBufFromVidtoSwhEmptyQueue(C, len); }
template <u32 C>
void V2SReturn(void *buf, i32 len) { SwhFreeFullBufToVidtoSwhEmptyQueue(C, buf, len); }

template <typename F>
struct Entry {
    u32 chan;
    F func;
};

template <std::size_t... I>
constexpr std::array<Entry<SwhvS2VFreeFunc>, sizeof...(I)> S2VTable(std::index_sequence<I...>)
{
    return { { { static_cast<u32>(I), &S2VFree<static_cast<u32>(I)> }... } };
}
template <std::size_t... I>
constexpr std::array<Entry<SwhvV2SAllocFunc>, sizeof...(I)> V2SAllocTable(std::index_sequence<I...>)
{
    return { { { static_cast<u32>(I), &V2SAlloc<static_cast<u32>(I)> }... } };
}
template <std::size_t... I>
constexpr std::array<Entry<SwhvV2SReturnFunc>, sizeof...(I)> V2SReturnTable(std::index_sequence<I...>)
{
    return { { { static_cast<u32>(I), &V2SReturn<static_cast<u32>(I)> }... } };
}

const auto SwhS2VFreeClearVideoBufChan = S2VTable(std::make_index_sequence<SWHV_REM_CHAN_NUM>());
const auto SwhV2SAllocEmptyVideoBufChan = V2SAllocTable(std::make_index_sequence<kV2SFuncNum>());
const auto SwhV2SReturnFullVideoBufChan = V2SReturnTable(std::make_index_sequence<kV2SFuncNum>());

/* The function of chan, or of the table's last entry for a number not in it. */
template <typename T>
auto Lookup(const T &table, u32 chan)
{
    for (const auto &e : table) {
        if (e.chan == chan) {
            return e.func;
        }
    }
    return table.back().func;
}

void CountUp(u32 &counter) { (void)__atomic_fetch_add(&counter, 1u, __ATOMIC_RELAXED); }

/* The switch channel bound to V2S data channel c, or null (traced). */
SWHV_CHAN_INFO_S *BoundChan(u32 c)
{
    if (c >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("pstV2SChan[%d] is nullptr.", static_cast<int>(c));
        return nullptr;
    }
    const u32 swhvChan = __atomic_load_n(&SwhV2SDataChans()[c].udwSwhvChanNo, __ATOMIC_ACQUIRE);
    SWHV_CHAN_INFO_S *rec = swhvChan < SWHV_CHAN_NUM ? SWHV_GetSwhvChanInfoByChanNo(swhvChan) : nullptr;
    if (rec == nullptr) {
        SWHV_ERR_TRACE("pstSwhvChan[%d] is nullptr.", static_cast<int>(c));
    }
    return rec;
}

}  // namespace

extern "C" {

SwhvS2VFreeFunc SwhGetS2VFreeClearVideoBufFunc(u32 chan) { return Lookup(SwhS2VFreeClearVideoBufChan, chan); }
SwhvV2SAllocFunc SwhGetV2SAllocEmptyVideoBufFunc(u32 chan) { return Lookup(SwhV2SAllocEmptyVideoBufChan, chan); }
SwhvV2SReturnFunc SwhGetV2SReturnFullVideoBufFunc(u32 chan) { return Lookup(SwhV2SReturnFullVideoBufChan, chan); }

void SwhFreeClearBufToSwhtoVidEmptyQueue(u32 chan, void *buf, i32 len)
{
    if (buf == nullptr || len == 0) {
        SWHV_ERR_TRACE("Input params error!");
        return;
    }
    if (SwhReturnBufToSwhtoVidEmptyQueue(chan, buf) == SWHV_OK) {
        SWHV_ReduceSwhToVidBalance(chan);
    } else {
        SWHV_ERR_TRACE("Rtn clear buf failed!");
    }
}

void *SwhAllocEmptyBufFromVidtoSwhEmptyQueue(u32 chan, i32 len)
{
    SWHV_CHAN_INFO_S *rec = BoundChan(chan);
    if (rec == nullptr) {
        return nullptr;
    }
    if (__atomic_load_n(&rec->udwSndChanStatus, __ATOMIC_ACQUIRE) == 0) {
        void *dirty = SWHV_GetVidToSwhDirtyBuf();
        if (dirty == nullptr) {
            SWHV_ERR_TRACE("pstSwhvChan[%d]'s Dirty buffer is not created", static_cast<int>(chan));
        }
        return dirty;
    }
    u32 want = static_cast<u32>(len);
    void *buf = SwhGetEmptyBufFromVidToSwhEmptyQueue(chan, &want);
    if (buf == nullptr) {
        CountUp(rec->stCnt.GetEmpyBufForRevVidFail);
        return nullptr;
    }
    SWHV_AddVidToSwhBalance(chan);
    CountUp(rec->stCnt.GetEmpyBufForRevVidOk);
    return buf;
}

void SwhFreeFullBufToVidtoSwhEmptyQueue(u32 chan, void *buf, i32 len)
{
    if (buf == nullptr || len == 0) {
        SWHV_ERR_TRACE("Input params error!");
        return;
    }
    SWHV_CHAN_INFO_S *rec = BoundChan(chan);
    if (rec == nullptr) {
        return;
    }
    if (SwhReturnBufToVidtoSwhEmptyQueue(chan, buf) != SWHV_OK) {
        CountUp(rec->stCnt.RtnClearBufFail);
        return;
    }
    SWHV_ReduceVidToSwhBalance(chan);
    CountUp(rec->stCnt.RtnClearBufOk);
}

void SWHV_SetSwhvChanNoToS2VInfo(u32 s2vChan, u32 swhvChanNo)
{
    if (s2vChan >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("Invalid S2VChanNo[%d]!", static_cast<int>(s2vChan));
        return;
    }
    if (swhvChanNo >= SWHV_REM_CHAN_NUM) {
        SWHV_ERR_TRACE("Invalid SwhvChanNo[%d]!", static_cast<int>(swhvChanNo));
        return;
    }
    __atomic_store_n(&SwhS2VDataChans()[s2vChan].udwSwhvChanNo, swhvChanNo, __ATOMIC_RELEASE);
}

void SWHV_SetSwhvChanNoToV2SInfo(u32 v2sChan, u32 swhvChanNo)
{
    if (v2sChan >= SWHV_LOC_CHAN_NUM) {
        SWHV_ERR_TRACE("Invalid V2SChanNo[%d]!", static_cast<int>(v2sChan));
        return;
    }
    if (swhvChanNo >= SWHV_CHAN_NUM) {
        SWHV_ERR_TRACE("Invalid SwhvChanNo[%d]!", static_cast<int>(swhvChanNo));
        return;
    }
    __atomic_store_n(&SwhV2SDataChans()[v2sChan].udwSwhvChanNo, swhvChanNo, __ATOMIC_RELEASE);
}

}  // extern "C"
