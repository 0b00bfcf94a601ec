#include "swhv_test_support.h"

#include <gtest/gtest.h>

#include <mutex>

namespace swtest {

void InitSwitchOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        SWHV_InitialLogRecord();
        SWHV_ModuleInit();
        ASSERT_EQ(0u, SwhInitSwhToVidBufPool());
        ASSERT_EQ(0u, SwhInitVidToSwhBufPool());
        ASSERT_EQ(0u, SwhInitSECBufPool());
        ASSERT_EQ(0u, SwhInitSECEncBufPool());
        ASSERT_EQ(0u, SwhInitSECDecBufPool());
        ASSERT_EQ(0u, SwhInitH263PlusH263BufPool());
        ASSERT_EQ(0u, SWHV_CreateAllVidToSwhvDataChan());
        ASSERT_EQ(0u, SWHV_CreateAllSwhvToVidDataChan());
    });
}

std::vector<void *> DrainPool(u64 pool, u32 keep)
{
    std::vector<void *> out;
    while (SwhGetBufPoolFreeCount(pool) > keep) {
        out.push_back(SwhGetEmptyBufFromBufPool(pool));
    }
    return out;
}

void Refill(u64 pool, std::vector<void *> &bufs)
{
    for (void *b : bufs) {
        EXPECT_EQ(0u, SwhReturnBufToBufPool(pool, b));
    }
    bufs.clear();
}

u32 BindRemote(u32 chan, u32 band)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    rec->udwRecvUsed = 1;
    rec->stRecvAttrib.udwBandWidth = band;
    return SWHV_BindSwhToVidDataChan(chan);
}

u32 BindLocal(u32 chan, u32 band)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    rec->udwSndChanStatus = 1;
    rec->stSendAttrib.udwBandWidth = band;
    return SWHV_BindVidToSwhvDataChan(chan);
}

void Unbind(u32 chan)
{
    SWHV_CHAN_INFO_S *rec = SWHV_GetSwhvChanInfoByChanNo(chan);
    __atomic_store_n(&rec->udwSndChanStatus, 0u, __ATOMIC_RELEASE);
    rec->udwRecvUsed = 0;
    (void)SWHV_DeleteBindingDataChanFromSwhvChan(chan);
}

}  // namespace swtest
