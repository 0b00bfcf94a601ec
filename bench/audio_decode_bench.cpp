// The decode road's per-tick cost.
//
// pcmu_30_sites_cpu_us_per_tick: 30 PCMU decode sites (8 kHz, 20 ms) each
// fed one packet per 20 ms through the decode task's handler (receive
// checks, fixed jitter buffer) and ticked every 8 ms (decode or conceal,
// resampling to 48 kHz, meters, the hand-over to the codec stream site);
// the thread's CPU time per tick over 2000 ticks. Target: <= 2000 us.
//
// A site that is not created or decodes nothing fails the bench.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "aud_dyn_library.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "bench_cpu.h"
#include "bench_main.h"
#include "os_msg.h"

namespace {

void Handle(u32 src, u16 msgId, u64 p1, u64 p2, const std::vector<u8> *data, u16 sub = 0)
{
    TagMsgBlock block = AudMsgBlockOf(AudMsgOf(src, msgId, p1, p2, data, sub), data != nullptr);
    (void)AudDecMsgHandler(&block);
}

void AddPcmuSite(u32 site)
{
    AudDecParam p{};
    p.siteIndex = site;
    p.FecDecRtpPt = 120;
    p.redPT = 127;
    p.chnNum = 1;
    p.bitRate = 64;
    p.packTimeLen = 20.0f;
    p.protocol = 0;
    p.PTVal = 0;
    std::vector<u8> data(256, 0);
    std::memcpy(data.data(), &p, sizeof(p));
    Handle(AUD_TASK_AUDCTRL, MSG_ADD_DECODER, 0, 0, &data, static_cast<u16>((256 - sizeof(p)) << 8));
    Handle(AUD_TASK_AUDCTRL, MSG_DEC_HOLD, site, 0, nullptr);
}

std::vector<u8> Record(u32 site, u16 seq)
{
    std::vector<u8> r(8 + 12 + 160, 0xFF);
    const u32 head[2] = {site, 172};
    std::memcpy(r.data(), head, sizeof(head));
    u8 *rtp = r.data() + 8;
    const u32 ts = static_cast<u32>(seq) * 160u;
    rtp[0] = 0x80;
    rtp[1] = 0;
    rtp[2] = static_cast<u8>(seq >> 8);
    rtp[3] = static_cast<u8>(seq);
    for (int i = 0; i < 4; i++) {
        rtp[4 + i] = static_cast<u8>(ts >> (24 - 8 * i));
        rtp[8 + i] = static_cast<u8>(site >> (24 - 8 * i));
    }
    for (u32 i = 0; i < 160; i++) {
        rtp[12 + i] = static_cast<u8>(0x80 | (i * 13 % 0x7F));
    }
    return r;
}

void BM_PcmuSitesCpuPerTick(benchmark::State &state)
{
    if (DynLibraryMgrCreate(NUVI_BENCH_LIB_DIR, "libnuvi_codec_g711.so") != DYN_LIB_OK) {
        state.SkipWithError("the G.711 codec library did not load");
        return;
    }
    (void)AudsInitSysQue();
    (void)AudDecInit();
    for (u32 site = 0; site < AUD_DEC_SITE_NUM; site++) {
        AddPcmuSite(site);
        if (AudDecGetSiteInfo(site) == nullptr || AudDecGetSiteInfo(site)->InUse == 0) {
            state.SkipWithError("a PCMU decode site was not created");
            DynLibraryMgrDelete();
            return;
        }
    }
    const u32 ticks = 2000;
    for (auto _ : state) {
        u32 sent = 0;
        const double start = bench::ThreadCpuSeconds();
        for (u32 t = 0; t < ticks; t++) {
            while (sent * 20 <= t * 8) {
                for (u32 site = 0; site < AUD_DEC_SITE_NUM; site++) {
                    const std::vector<u8> r = Record(site, static_cast<u16>(sent + 1));
                    Handle(AUD_TASK_AUDSWH, MSG_RTP_DATA, 0, 0, &r);
                }
                sent++;
            }
            Handle(AUD_TASK_AUDHALAO, MSG_DEC_GET_DATA_TIMER, 0, 0, nullptr);
        }
        const double cpu = bench::ThreadCpuSeconds() - start;
        state.counters["pcmu_30_sites_cpu_us_per_tick"] = cpu * 1e6 / ticks;
        for (u32 site = 0; site < AUD_DEC_SITE_NUM; site++) {
            if (AudDecGetSiteInfo(site)->GoodPktCnt == 0) {
                state.SkipWithError("a site decoded no packet");
                break;
            }
        }
    }
    for (u32 site = 0; site < AUD_DEC_SITE_NUM; site++) {
        Handle(AUD_TASK_AUDCTRL, MSG_DEL_DECODER, site, 0, nullptr);
    }
    DynLibraryMgrDelete();
}
BENCHMARK(BM_PcmuSitesCpuPerTick)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
