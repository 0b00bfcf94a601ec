// The decode road's per-tick cost.
//
// pcmu_30_sites_cpu_us_per_tick: 30 PCMU decode sites (8 kHz, 20 ms) each
// fed one packet per 20 ms through the decode task's handler (receive
// checks, fixed jitter buffer) and ticked every 8 ms (decode or conceal,
// resampling to 48 kHz, meters, the hand-over to the codec stream site);
// the thread's CPU time per tick over 2000 ticks. Target: <= 2000 us.
//
// opus_site: one Opus 48 kHz mono site fed 10 s of 20 ms packets (speech-
// like signal, 32 kbit/s) through the handler, ticked every 8 ms, its output
// nodes taken as playback takes them; thread CPU time per packet, beside
// opus_decode alone on the same packets (A B A B ...). Target: ratio <= 1.15.
//
// opus_zoveve_site: the same site with its ZovEVE receiver, fed 5 s of the
// packets as a ZovEVE sender wraps them in redundant audio (two earlier
// frames in each), at their real pace (the receiver's arrival buffer keeps
// time), through the adaptive jitter buffer; beside opus_decode of the same
// media packets at the same pace (neither side's waits counted). Target:
// ratio <= 1.5.
//
// A site that is not created or decodes nothing fails the bench.
#include <benchmark/benchmark.h>
#include <opus.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "acm_codec_types.h"
#include "acm_queue.h"
#include "auds_codec_stream_process.h"

#include "aud_dyn_library.h"
#include "aud_msg.h"
#include "aud_msg_block.h"
#include "aud_msg_id.h"
#include "auds_dectask.h"
#include "auds_queue.h"
#include "bench_audio_signal.h"
#include "bench_cpu.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "bench_zoveve.h"
#include "jvq_zoveve.h"
#include "os_msg.h"
#include "os_time.h"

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

// MSG_RTP_DATA's record {site, size, packet}; the payload is 160 PCMU bytes
// unless given.
std::vector<u8> Record(u32 site, u16 seq, const std::vector<u8> *payload = nullptr, u8 pt = 0, u32 frame = 160)
{
    const size_t n = payload != nullptr ? payload->size() : 160;
    std::vector<u8> r(8 + 12 + n, 0xFF);
    const u32 head[2] = {site, static_cast<u32>(12 + n)};
    std::memcpy(r.data(), head, sizeof(head));
    u8 *rtp = r.data() + 8;
    const u32 ts = static_cast<u32>(seq) * frame;
    rtp[0] = 0x80;
    rtp[1] = pt;
    rtp[2] = static_cast<u8>(seq >> 8);
    rtp[3] = static_cast<u8>(seq);
    for (int i = 0; i < 4; i++) {
        rtp[4 + i] = static_cast<u8>(ts >> (24 - 8 * i));
        rtp[8 + i] = static_cast<u8>(site >> (24 - 8 * i));
    }
    if (payload != nullptr) {
        std::memcpy(rtp + 12, payload->data(), n);
        return r;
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

// The output nodes a site posted to the playback matrix, given back.
u32 TakeNodes(u32 site)
{
    u32 taken = 0;
    for (;;) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_DEC_OUT01_AO_MATRIX_F + site, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            return taken;
        }
        benchmark::DoNotOptimize(*(reinterpret_cast<const u8 *>(node) + ACM_QUE_HEADER_SIZE));
        (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
        taken++;
    }
}

u32 SenderNow()
{
    return static_cast<u32>(OsGetSystemTime());
}

void RunOpusSite(benchmark::State &state, bool zoveve)
{
    constexpr u32 kSite = 1;
    const u32 kPackets = zoveve ? 250 : 500;  // 5 or 10 s of 20 ms packets
    constexpr int kFrame = 960;
    constexpr u8 kPt = 97;
    if (DynLibraryMgrCreate(NUVI_BENCH_LIB_DIR, "libnuvi_codec_opus.so") != DYN_LIB_OK) {
        state.SkipWithError("the Opus codec library did not load");
        return;
    }
    (void)AudsInitSysQue();
    (void)AudDecInit();
    AudDecParam p{};
    p.siteIndex = kSite;
    p.FecDecRtpPt = 120;
    p.redPT = 127;
    p.chnNum = 1;
    p.bitRate = 32;
    p.packTimeLen = 20.0f;
    p.protocol = AUD_E_PROTOCOL_OPUS;
    p.sampleRate = 5;
    p.PTVal = kPt;
    p.zovEVEEnable = zoveve ? 1 : 0;
    // The site's codec stream, connected to the device side as playback has it.
    const u32 port = AUDS_CODEC_DEC_PORT_BASE + kSite;
    const AudsCodecStreamInfo info{port, kSite};
    const std::vector<u8> infoBytes(reinterpret_cast<const u8 *>(&info), reinterpret_cast<const u8 *>(&info) + sizeof(info));
    Handle(AUD_TASK_AUDCTRL, MSG_DEC_SITE_STREAM_INFO, 0, 0, &infoBytes, 1);
    Handle(AUD_TASK_AUDCTRL, MSG_IN_STREAM_START, port, 1, nullptr);
    Handle(AUD_TASK_AUDCTRL, MSG_DEV_STREAM_CONNECT, port, 0, nullptr);
    std::vector<u8> param(256, 0);
    std::memcpy(param.data(), &p, sizeof(p));
    Handle(AUD_TASK_AUDCTRL, MSG_ADD_DECODER, 0, 0, &param, static_cast<u16>((256 - sizeof(p)) << 8));
    Handle(AUD_TASK_AUDCTRL, MSG_DEC_HOLD, kSite, 0, nullptr);
    if (AudDecGetSiteInfo(kSite) == nullptr || AudDecGetSiteInfo(kSite)->InUse == 0 ||
        AudDecGetSiteInfo(kSite)->zovEVEEnable != p.zovEVEEnable) {
        state.SkipWithError("the Opus decode site was not created as asked");
        DynLibraryMgrDelete();
        return;
    }
    int err = 0;
    OpusEncoder *enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
    OpusDecoder *peer = opus_decoder_create(48000, 1, &err);
    if (enc == nullptr || peer == nullptr || opus_encoder_ctl(enc, OPUS_SET_BITRATE(32000)) != OPUS_OK) {
        state.SkipWithError("libopus did not set up");
        return;
    }
    const std::vector<i16> signal = bench::SpeechNoise(kPackets * kFrame, 5);
    std::vector<std::vector<u8>> packets;
    std::vector<u8> buf(1500);
    for (u32 i = 0; i < kPackets; i++) {
        const int n = opus_encode(enc, signal.data() + i * kFrame, kFrame, buf.data(), static_cast<opus_int32>(buf.size()));
        if (n <= 0) {
            state.SkipWithError("opus_encode failed");
            return;
        }
        packets.emplace_back(buf.begin(), buf.begin() + n);
    }
    opus_encoder_destroy(enc);
    std::vector<u8> senderMemory(zoveve ? JVQ_ZOVEVE_MEM_BYTES : 0);
    ZovEVEInstance *sender = nullptr;
    if (zoveve) {
        const ZovEVEInitParam init = {1, 0, bench::OpusCodec48k, bench::OpusCodecKept, SenderNow, nullptr, senderMemory.data(), 0};
        i32 words[JVQ_ZOVEVE_PARAM_WORDS] = {0, 64000, 7000, 120000, 960, 960, 0, 10, 950, 50};
        if (JVQ_ZovEVE_Send_Init(&sender, &init) != 0 || JVQ_ZovEVE_SetParams(sender, words) != 0 ||
            JVQ_ZovEVE_SetRedPt(sender, 127) != 0 || JVQ_ZovEVE_SetRedDepth(sender, 2, 0) != 0) {
            state.SkipWithError("the ZovEVE sender did not set up");
            return;
        }
    }
    u32 seq = 0;  // runs on over the repetitions, as one stream
    std::vector<i16> pcm(kFrame);
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = zoveve ? "opus_zoveve_site" : "opus_site";
    if (zoveve) {
        pair.repetitions = 3;
    }
    pair.a = [&](bench::Figures *figures, std::string *error) {
        const u32 goodBefore = AudDecGetSiteInfo(kSite)->GoodPktCnt;
        const u32 ticks = kPackets * 20 / 8;
        u32 sent = 0;
        u32 nodes = 0;
        const auto wall = std::chrono::steady_clock::now();
        double cpu = 0;
        double start = bench::ThreadCpuSeconds();
        for (u32 t = 0; t < ticks; t++) {
            if (zoveve) {
                // The wait for the stream's pace is not the site's work.
                cpu += bench::ThreadCpuSeconds() - start;
                std::this_thread::sleep_until(wall + std::chrono::milliseconds(8 * t));
                start = bench::ThreadCpuSeconds();
            }
            while (sent < kPackets && sent * 20 <= t * 8) {
                std::vector<u8> r = Record(kSite, static_cast<u16>(++seq), &packets[sent], kPt, kFrame);
                if (zoveve) {
                    // Wrapped as it leaves the far end: the record's packet grows.
                    std::vector<u8> buf(JVQ_ZOVEVE_MAX_PKT);
                    std::memcpy(buf.data(), r.data() + 8, r.size() - 8);
                    i32 len = static_cast<i32>(r.size() - 8);
                    const u32 packed = JVQ_ZovEVE_Send_PackRTP(sender, buf.data(), &len, 1);
                    if ((packed != 0 && packed != 6) || len < 12) {
                        *error = "the ZovEVE sender failed: " + std::to_string(packed);
                        return false;
                    }
                    r.resize(8 + static_cast<size_t>(len));
                    std::memcpy(r.data() + 8, buf.data(), static_cast<size_t>(len));
                    const u32 head[2] = {kSite, static_cast<u32>(len)};
                    std::memcpy(r.data(), head, sizeof(head));
                }
                Handle(AUD_TASK_AUDSWH, MSG_RTP_DATA, 0, 0, &r);
                sent++;
            }
            Handle(AUD_TASK_AUDHALAO, MSG_DEC_GET_DATA_TIMER, 0, 0, nullptr);
            nodes += TakeNodes(kSite);
        }
        cpu += bench::ThreadCpuSeconds() - start;
        const u32 good = AudDecGetSiteInfo(kSite)->GoodPktCnt - goodBefore;
        if (good + 5 < kPackets || nodes < ticks / 10 * 9) {
            *error = "the site took " + std::to_string(good) + " of " + std::to_string(kPackets) + " packets and gave " +
                     std::to_string(nodes) + " frames in " + std::to_string(ticks) + " ticks";
            return false;
        }
        (*figures)["us_per_packet"] = cpu * 1e6 / kPackets;
        return true;
    };
    pair.nameB = "opus_decode";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        // At the site's pace when the site keeps it, so that both sides
        // wake as often (the waits not counted).
        const auto wall = std::chrono::steady_clock::now();
        double cpu = 0;
        double start = bench::ThreadCpuSeconds();
        for (u32 i = 0; i < kPackets; i++) {
            if (zoveve) {
                cpu += bench::ThreadCpuSeconds() - start;
                std::this_thread::sleep_until(wall + std::chrono::milliseconds(20 * i));
                start = bench::ThreadCpuSeconds();
            }
            if (opus_decode(peer, packets[i].data(), static_cast<opus_int32>(packets[i].size()), pcm.data(), kFrame, 0) !=
                kFrame) {
                *error = "opus_decode failed";
                return false;
            }
        }
        cpu += bench::ThreadCpuSeconds() - start;
        (*figures)["us_per_packet"] = cpu * 1e6 / kPackets;
        return true;
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_us_per_packet_ratio_max"] = zoveve ? 1.5 : 1.15;
    bench::RestoreCpus(old);
    opus_decoder_destroy(peer);
    Handle(AUD_TASK_AUDCTRL, MSG_DEL_DECODER, kSite, 0, nullptr);
    DynLibraryMgrDelete();
}
void BM_OpusSiteVsOpusDecode(benchmark::State &state)
{
    RunOpusSite(state, false);
}
BENCHMARK(BM_OpusSiteVsOpusDecode)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OpusZovEveSiteVsOpusDecode(benchmark::State &state)
{
    RunOpusSite(state, true);
}
BENCHMARK(BM_OpusZovEveSiteVsOpusDecode)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
