// The encode road's pieces beside plain loops.
//
// mix_frame_us: one capture-mixer pass (AudAIMixProcess) of 64 mono
// in-ports into 48 out-ports (30 encode sites in use, MAIN, ANDROID,
// LOCAL_ALL and 15 ports without an output) on the real node queues, beside
// a plain loop that zeroes, saturating-adds and copies over the same map.
// The frames are posted before each timed pass; the queue outputs are
// drained after it. The encode sites have no encode stream: the frame
// pipeline drops the mixes at once. Target: the mixer at least 0.8 x the plain loop's
// speed, mix_frame_us_ratio <= 1.25.
//
// opus_site_us_per_packet: one Opus 48 kHz mono 32 kbit/s encode site fed
// 8 ms frames as AUDAM feeds them (frame pipeline, encode, RTP, the
// hand-over to a real AUDSWH loop, which gives the packets to a stream read
// callback), beside opus_encode of an encoder set up as the codec library's
// on the same 20 ms frames; time per packet. Target: ratio <= 1.15.
//
// send_road_cpu_us_per_frame: the whole send road for a G.722 and a PCMU
// site: frames posted into Q_APA_OUT_F and MSG_AM_PRO_DATA_TIMER sent to the
// real AUDAM loop (microphone path, capture mixer, encode sites, RTP) and
// the real AUDSWH loop up to the stream read callback; the process's CPU
// time per 8 ms frame. Target: <= 1000 us.
#include <benchmark/benchmark.h>
#include <opus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "acm_codec_types.h"
#include "acm_queue.h"
#include "aud_dyn_library.h"
#include "aud_log.h"
#include "aud_msg.h"
#include "aud_msg_id.h"
#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "auds_aimix.h"
#include "audm_swhtask.h"
#include "auds_automixertask.h"
#include "auds_codec_stream_process.h"
#include "auds_ctrl.h"
#include "auds_enc_pipeline.h"
#include "auds_enc_site.h"
#include "auds_queue.h"
#include "auds_queue_table.h"
#include "auds_enc_rtp.h"
#include "bench_cpu.h"
#include "bench_audio_signal.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "nae_ctrl.h"
#include "nae_stream.h"
#include "os_msg.h"

namespace {

// Samples in a mono frame: 8 ms at 48 kHz is 384. Both mixer sides and both send benchmarks use
// this length, so their frames stay comparable.
constexpr u32 kN = 384;
constexpr u32 kIn = AUD_AIMIX_IN_PORT_NUM;
constexpr u32 kOut = AUD_AIMIX_OUT_PORT_NUM;
// Timed passes in one repetition of a side; the repetition's figure is the median of these 200
// times, so a few disturbed passes hardly move it.
constexpr u32 kFrames = 200;

// In-port i feeds out-port j when this holds.
bool Connected(u32 i, u32 j)
{
    // Leaves out every third in-port and shifts the gap with the out-port. For out-port 30,
    // in-ports 0, 3, ... 63 are out, which is 22 of 64, so 42 are mixed.
    return (i + j) % 3 != 0;
}

// 64 routing queues of the table that nothing else uses here, one per in-port.
std::vector<u32> InQueues()
{
    std::vector<u32> q;
    // The three skipped ids are the queues Drain empties and the mixes are posted to. An in-port
    // reading from one of them would take a mix for its input and lose its own frames to Drain.
    for (u32 id = Q_MIC_AI_MIX_F; q.size() < kIn; id++) {
        if (id == Q_LOCALIN_TO_AO_MATRIX_F || id == Q_LOOP_AO_MATRIX_F || id == Q_ANDROID_RECORD_MIC_F) {
            continue;
        }
        q.push_back(id);
    }
    return q;
}

i16 Sample(u32 in, u32 s)
{
    // A fixed pattern in -1000..1000, the same on each call, so a check can work out a sample
    // again instead of storing it. In-port 1, sample 0 gives 131 % 2001 - 1000 = -869; the
    // unsigned subtraction wraps, and the cast to i16 brings the negative value back.
    return static_cast<i16>(((in * 131 + s * 7) % 2001) - 1000);
}

// Builds the port map, the mixer's frame settings and the site marks that MixerSide relies on. It
// has to run once before the first pass, and the queues given here must be the ones later passed
// to PostInputs.
bool SetUp(const std::vector<u32> &queues, std::string *error)
{
    if (AudsInitSysQue() != 0) {
        *error = "no node queues";
        return false;
    }
    // Switches off each trace level, so that trace output is not part of the timed passes.
    for (u32 level = 0; level < AUD_TRACE_LEVELS; level++) {
        AudsSetTraceOn(level, 0);
    }
    AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    // Both tables are cleared before they are filled, so entries past the ports set here hold
    // nothing from an earlier configuration.
    memset(xml->mixInPort, 0, sizeof(xml->mixInPort));
    memset(xml->mixOutPort, 0, sizeof(xml->mixOutPort));
    for (u32 i = 0; i < kIn; i++) {
        AudAiMixInPort &p = xml->mixInPort[i];
        p.use[0] = p.use[1] = p.use[2] = 1;
        p.portId = i;
        p.queueId = queues[i];
    }
    for (u32 j = 0; j < kOut; j++) {
        AudAiMixOutPort &p = xml->mixOutPort[j];
        p.valid = 1;
        // The position in the table matters as well as the port id: MainMixChecks computes its
        // expected sum for index 30, so MAIN has to stay there. The last branch turns index 33
        // into port id 1 and index 47 into 15.
        if (j < 30) {
            p.portId = AUDIO_OUTPORT_STREAM1 + j;
            p.stream = 1;
        } else if (j == 30) {
            p.portId = AUDIO_OUTPORT_MAIN;
        } else if (j == 31) {
            p.portId = AUDIO_OUTPORT_ANDROID;
        } else if (j == 32) {
            p.portId = AUDIO_OUTPORT_LOCAL_ALL;
        } else {
            p.portId = j - 32;  // 1..15: no output
        }
        // Takes the same Connected rule as PlainSide, so both sides add the same in-ports into the
        // same out-ports.
        for (u32 i = 0; i < kIn; i++) {
            p.map[i] = Connected(i, j) ? 1 : 0;
        }
    }
    xml->mixInPortNum = kIn;
    xml->mixOutPortNum = kOut;
    memset(&g_stAutoMixerInfo, 0, sizeof(g_stAutoMixerInfo));
    // The rate index and sample count must agree with what PostInputs writes into each node's
    // header.
    g_stAutoMixerInfo.enSampleRate = 5;
    g_stAutoMixerInfo.ulSampleNum = kN;
    g_stAutoMixerInfo.androidRecord = 1;
    g_stAutoMixerInfo.LoopType = 1;
    (void)AudAIMixInit();
    (void)AudEncResetSiteArray();
    AudAIMixSetCurInChnNum(1);
    // Marks one site for each of the stream out-ports 0 to 29, after the site array was reset.
    // AddSite is not called for them, so nothing is encoded in this benchmark.
    for (u32 s = 0; s < 30; s++) {
        AudEncGetSiteInfo(s)->InUse = 1;
    }
    return true;
}

// Gives each in-port one frame for the coming pass. It runs outside the timed section, so taking
// nodes from the pool and filling them is not charged to the mixer.
bool PostInputs(const std::vector<u32> &queues, std::string *error)
{
    AcmQueHander *h = AudsQueHandlePtr();
    for (u32 i = 0; i < kIn; i++) {
        u32 err = 0;
        AcmStQueHeader *node = AcmQueGetEx(h, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
        if (node == nullptr) {
            *error = "no pool node";
            return false;
        }
        // The header has to describe the samples that follow: one channel, rate index 5 and 384
        // samples.
        node->channelNum = 1;
        node->frameWord[0] = 5;
        node->samplesPerChannel = kN;
        // The samples start ACM_QUE_HEADER_SIZE bytes after the node's address, not at the node
        // itself.
        i16 *d = reinterpret_cast<i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
        for (u32 s = 0; s < kN; s++) {
            d[s] = Sample(i, s);
        }
        // Once posted, the node belongs to the in-port's queue and is not touched here again.
        if (AcmQuePostEx(h, node, queues[i]) != 0) {
            *error = "post failed";
            return false;
        }
    }
    return true;
}

// Empties the queues the mixes went to. Without this, each of the 200 passes would leave its mixes
// queued and hold on to their nodes.
void Drain()
{
    AcmQueHander *h = AudsQueHandlePtr();
    for (u32 q : {static_cast<u32>(Q_LOCALIN_TO_AO_MATRIX_F), static_cast<u32>(Q_ANDROID_RECORD_MIC_F),
                  static_cast<u32>(Q_LOOP_AO_MATRIX_F)}) {
        (void)AcmClearQueNodeEx(h, q, __FILE__, __LINE__);
    }
}

// MAIN's (out-port 30's) mix in its queue: the saturated sum of its in-ports.
bool MainMixChecks(std::string *error)
{
    // Summed in 32 bits and clamped once at the end: 42 in-ports of up to 1000 each can reach
    // 42000, which is more than an i16 holds.
    i32 expect = 0;
    for (u32 i = 0; i < kIn; i++) {
        if (Connected(i, 30)) {
            // Just the last sample, index 383, is compared, so a mix that stopped short of the
            // frame's end does not pass unless its value happens to match.
            expect += Sample(i, kN - 1);
        }
    }
    expect = expect > 32767 ? 32767 : (expect < -32768 ? -32768 : expect);
    u32 err = 0;
    // Takes the node out of MAIN's queue, so this has to happen before Drain empties it.
    AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_LOCALIN_TO_AO_MATRIX_F, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        *error = "MAIN posted no mix";
        return false;
    }
    const i16 *d = reinterpret_cast<const i16 *>(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE);
    // Compared before the node goes back to its pool, because from then on another user may
    // overwrite the samples.
    const bool ok = d[kN - 1] == expect;
    (void)AcmQueReturnEx(AudsQueHandlePtr(), node, __FILE__, __LINE__);
    if (!ok) {
        *error = "MAIN's mix is not the sum of its in-ports";
    }
    return ok;
}

// One repetition of the mixer side: post, time a single pass, drain. The result is checked after
// the clock has stopped.
bool MixerSide(const std::vector<u32> &queues, bench::Figures *figures, std::string *error)
{
    std::vector<double> us;
    for (u32 f = 0; f < kFrames; f++) {
        if (!PostInputs(queues, error)) {
            return false;
        }
        const auto start = std::chrono::steady_clock::now();
        (void)AudAIMixProcess();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        // Checks the last pass alone, between the timing and the drain that would remove the mix.
        if (f + 1 == kFrames && !MainMixChecks(error)) {
            return false;
        }
        Drain();
    }
    // A pass that misses an in-port's frame does less work and would look faster, so one failed
    // get spoils the repetition. The counters are not cleared here, so a failure also shows in
    // later repetitions.
    for (u32 i = 0; i < kIn; i++) {
        if (g_astAIMixInPortInfo[i].getFailCnt != 0) {
            *error = "an in-port frame was left out";
            return false;
        }
    }
    (*figures)["mix_frame_us"] = bench::Median(us);
    return true;
}

bool PlainSide(bench::Figures *figures, std::string *error)
{
    // Static because of their size: in takes 64 x 384 x 2 = 49152 bytes and out 36864, a lot for a
    // stack.
    static i16 in[kIn][kN];
    static i16 mix[kN];
    static i16 out[kOut][kN];
    for (u32 i = 0; i < kIn; i++) {
        for (u32 s = 0; s < kN; s++) {
            in[i][s] = Sample(i, s);
        }
    }
    static u8 map[kOut][kIn];
    for (u32 j = 0; j < kOut; j++) {
        for (u32 i = 0; i < kIn; i++) {
            map[j][i] = Connected(i, j) ? 1 : 0;
        }
    }
    std::vector<double> us;
    for (u32 f = 0; f < kFrames; f++) {
        const auto start = std::chrono::steady_clock::now();
        for (u32 j = 0; j < kOut; j++) {
            memset(mix, 0, sizeof(mix));
            for (u32 i = 0; i < kIn; i++) {
                if (map[j][i] == 0) {
                    continue;
                }
                for (u32 s = 0; s < kN; s++) {
                    // Added in 32 bits and then clamped, so 30000 + 5000 becomes 32767 instead of
                    // wrapping to a negative sample.
                    const i32 v = mix[s] + in[i][s];
                    mix[s] = static_cast<i16>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
                }
            }
            memcpy(out[j], mix, sizeof(mix));
        }
        // Makes the compiler treat the whole of out as read. The code itself looks at two samples
        // of it, so other mixing could otherwise be removed.
        benchmark::DoNotOptimize(out);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Looks at two out-ports because one sum may come to zero by chance.
    if (out[0][0] == 0 && out[1][0] == 0) {
        *error = "the plain loop mixed nothing";
        return false;
    }
    (*figures)["mix_frame_us"] = bench::Median(us);
    return true;
}

void BM_CaptureMixerFrame64Into48(benchmark::State &state)
{
    const std::vector<u32> queues = InQueues();
    std::string error;
    if (!SetUp(queues, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Both sides run on this thread and so on the same processor; the old set is put back after
    // the pair.
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "mixer";
    pair.a = [&](bench::Figures *figures, std::string *err) { return MixerSide(queues, figures, err); };
    pair.nameB = "plain";
    pair.b = [&](bench::Figures *figures, std::string *err) { return PlainSide(figures, err); };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_mix_frame_us_ratio_max"] = 1.25;
    bench::RestoreCpus(old);
    (void)AudsUnInitSysQue();
}
// One iteration is enough, as RunPair does the repetitions itself.
BENCHMARK(BM_CaptureMixerFrame64Into48)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the encode site and the whole road ----

std::atomic<u32> g_readPackets{0};

// Runs for each packet the switch hands over. The release increment pairs with the acquire loads
// of the waiting benchmark thread.
i32 CountRead(void *, u32, u32, const void *data, u32 length)
{
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(length);
    g_readPackets.fetch_add(1, std::memory_order_release);
    return 0;
}

// Polls cond for up to 10 seconds. It sleeps between tries instead of spinning, which matters
// where the process's CPU time is the result.
bool WaitUntil(const std::function<bool()> &cond)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Asks once more at the deadline, so a condition that came true during the last sleep
            // still counts.
            return cond();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// The message system, the node queues, the codec libraries and a real
// AUDSWH loop handing packets to CountRead; once per process.
bool RoadEngine(std::string *error)
{
    // The static's initializer runs on the first call; later calls get the same outcome, so a
    // failed start is not tried again.
    static std::string failed = [] {
        if (OsMsgInit(AUD_MSG_PROC_NAME) != 0) {
            return std::string("no message system");
        }
        for (const char *lib : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
            if (DynLibraryMgrCreate(NUVI_BENCH_LIB_DIR, lib) != DYN_LIB_OK) {
                return std::string("no ") + lib;
            }
        }
        if (AudsInitSysQue() != 0) {
            return std::string("no node queues");
        }
        for (u32 level = 0; level < AUD_TRACE_LEVELS; level++) {
            AudsSetTraceOn(level, 0);
        }
        if (OsMsgRegTask("AUDSWH", 0, AudSwhMsgHandler) != 0) {
            return std::string("AUDSWH not registered");
        }
        // The engine interface's streams, as the entry hands them to the switch.
        static const AudSwhStreams kSwhStreams = {NAEOnData, AudSwhStopSendStream, AudSetOutStreamStart};
        // The table is static because the switch is given its address and its loop runs until the
        // process ends. It is set before that loop starts.
        AudSwhSetStreams(&kSwhStreams);
        std::thread([] { (void)AudSwhTaskEntry(nullptr); }).detach();
        (void)NAESetStreamReadCallback(CountRead, nullptr);
        return std::string();
    }();
    *error = failed;
    return failed.empty();
}

// A send rtp stream at the first free slot, started in the switch.
bool OpenSendStream(u32 *slot, std::string *error)
{
    NAEStream *stream = NAEStreamCreate(NAE_STREAM_RTP, NAE_STREAM_SEND);
    if (stream == nullptr) {
        *error = "no send stream";
        return false;
    }
    NAEStreamAttr attr{};
    attr.type = NAE_STREAM_RTP;
    attr.direction = NAE_STREAM_SEND;
    attr.streamIndex = stream->slot;
    NAEStreamInit(stream, &attr);
    (void)AudSwhResetStreamForwardRecord(AUD_SWH_DIRECT_SND, AUD_SWH_TYPE_RTP, stream->slot);
    AudioMsg start{};
    start.msgId = static_cast<u16>(MSG_OUT_STREAM_START);
    start.sdwParam1 = stream->slot;
    start.sdwParam2 = 1;
    // The message is handled later, on the switch's thread. Waiting for sendStopped to become 0
    // keeps the caller from sending packets into a stream that has not started.
    if (AudioAsynTransferMasterMsg(0, AUD_TASK_AUDAM, AUD_TASK_AUDSWH, &start, 0) != 0 ||
        !WaitUntil([stream] { return stream->sendStopped.load() == 0; })) {
        *error = "the switch did not start the stream";
        return false;
    }
    *slot = stream->slot;
    return true;
}

// An encode site over the codec libraries, released from its hold, with its
// encode stream started.
bool AddSite(u32 index, u32 protocol, u32 rateIdx, u32 pt, u32 kbps, std::string *error)
{
    AudEncInfo info;
    memset(&info, 0, sizeof(info));
    info.siteIndex = index;
    info.PTVal = pt;
    info.protocol = protocol;
    info.sampleRate = rateIdx;
    info.chnNum = 1;
    info.bitRate = kbps;
    AudEncSiteInfo *site = AudEncGetSiteInfo(index);
    if (AudEncAddEncoderProc(&info, site, index) != 0) {
        *error = "site not created";
        return false;
    }
    site->HoldEnc = 0;
    AudsCodecStreamInfo stream = {AUDS_CODEC_ENC_PORT_BASE + index, index};
    (void)AudsCodecStreamUpdateConfig(&stream, AUDS_CODEC_DIRECT_ENCODE, 1);
    AudsCodecSiteUser *user = AudsCodecGetSiteUser(index, AUDS_CODEC_DIRECT_ENCODE);
    if (user == nullptr) {
        *error = "no encode stream";
        return false;
    }
    // Written before the release store to Start, so a thread that sees Start with an acquire load
    // also sees this value. In the road benchmark AUDAM is already running when sites are added.
    user->StartCnt = AUD_ENC_START_DROP;
    __atomic_store_n(&user->Start, static_cast<u8>(1), __ATOMIC_RELEASE);
    return true;
}

// Calls the delete handler directly on the current thread instead of sending the message, so no
// other task may be using the site by then.
void DeleteSite(u32 index)
{
    AudioMsg del{};
    del.msgId = static_cast<u16>(MSG_DEL_ENCODER);
    del.sdwParam1 = index;
    (void)AudEncDelEncoder(&del);
    AudsCodecStreamInfo stream = {AUDS_CODEC_ENC_PORT_BASE + index, index};
    (void)AudsCodecStreamUpdateConfig(&stream, AUDS_CODEC_DIRECT_ENCODE, 0);
}

void BM_OpusSiteFrameVsOpusEncode(benchmark::State &state)
{
    constexpr u32 kOpusFrame = 960;
    constexpr u32 kPackets = 250;
    // 250 x 960 = 240000 samples, divided by 384, is exactly 625. The division must leave no
    // remainder, or the site would get less audio than the peer.
    constexpr u32 kSiteFrames = kPackets * kOpusFrame / kN;  // 625 frames of 8 ms
    std::string error;
    u32 slot = 0;
    if (!RoadEngine(&error) || !OpenSendStream(&slot, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    AudEncInit();
    // The stream's slot doubles as the site index, which ties the site's packets to the stream
    // opened above. The bit rate is in kbit/s here but in bit/s for the peer encoder below.
    if (!AddSite(slot, AUD_E_PROTOCOL_OPUS, 5, 111, 32, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int opusErr = 0;
    OpusEncoder *peer = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &opusErr);
    if (peer == nullptr || opus_encoder_ctl(peer, OPUS_SET_BITRATE(32000)) != OPUS_OK) {
        state.SkipWithError("opus_encoder_create failed");
        return;
    }
    const std::vector<i16> signal = bench::SpeechNoise(kPackets * kOpusFrame, 9);
    std::vector<u8> payload(1500);
    const cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "site";
    pair.a = [&](bench::Figures *figures, std::string *err) {
        // The packet counters run on across repetitions and benchmarks, so each repetition works
        // with differences from these starting values.
        const u32 before = g_readPackets.load(std::memory_order_acquire);
        const u32 sentBefore = AudEncGetSiteInfo(slot)->RtpSeq;
        // Capped on both readings, so that counting past the cap does not look like new drops.
        // With 250 packets sent and 25 dropped, 225 reads are awaited; once the cap is reached,
        // dropped is 0.
        const u32 droppedBefore = std::min(AudEncGetSiteInfo(slot)->ulDropPktNum, AUD_RTP_DROP_LAST + 1);
        const auto start = std::chrono::steady_clock::now();
        for (u32 f = 0; f < kSiteFrames; f++) {
            AudEncDataInfo d = {};
            d.siteIndex = slot;
            d.samples = kN;
            d.srcTask = AUD_TASK_AUDAM;
            d.chnNum = 1;
            d.sampleRate = 5;
            // Passes the address of the samples inside signal, without a copy, so signal has to
            // outlive the call.
            d.data = reinterpret_cast<u64>(signal.data() + f * kN);
            AudEncProEncData(&d);
        }
        // The clock stops before the wait below, so the time until the last packets are read is
        // not charged to the site.
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        // The first 25 packets of a site are dropped, not handed over.
        const u32 sent = static_cast<u32>(AudEncGetSiteInfo(slot)->RtpSeq - sentBefore);
        const u32 dropped = std::min(AudEncGetSiteInfo(slot)->ulDropPktNum, AUD_RTP_DROP_LAST + 1) - droppedBefore;
        // The test for zero also protects the division by sent that follows.
        if (sent == 0 ||
            !WaitUntil([&] { return g_readPackets.load(std::memory_order_acquire) - before >= sent - dropped; })) {
            *err = "the packets did not reach the stream read callback: sent " + std::to_string(sent) + ", read " +
                   std::to_string(g_readPackets.load(std::memory_order_acquire) - before);
            return false;
        }
        (*figures)["us_per_packet"] = us / sent;
        return true;
    };
    pair.nameB = "opus_encode";
    pair.b = [&](bench::Figures *figures, std::string *err) {
        const auto start = std::chrono::steady_clock::now();
        for (u32 f = 0; f < kPackets; f++) {
            if (opus_encode(peer, signal.data() + f * kOpusFrame, kOpusFrame, payload.data(), 1500) <= 0) {
                *err = "opus_encode failed";
                return false;
            }
        }
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        (*figures)["us_per_packet"] = us / kPackets;
        return true;
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    state.counters["target_us_per_packet_ratio_max"] = 1.15;
    bench::RestoreCpus(old);
    opus_encoder_destroy(peer);
    DeleteSite(slot);
}
BENCHMARK(BM_OpusSiteFrameVsOpusEncode)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SendRoadTwoSitesCpuPerFrame(benchmark::State &state)
{
    constexpr u32 kRoadFrames = 1250;  // 10 s
    std::string error;
    u32 slots[2] = {0, 0};
    if (!RoadEngine(&error) || !OpenSendStream(&slots[0], &error) || !OpenSendStream(&slots[1], &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    AudSysXmlInfo *xml = AudmGetSysXmlInfo();
    // The port tables are shared by the whole process and may still hold the mixer benchmark's 64
    // by 48 map, so they are built anew.
    memset(xml->mixInPort, 0, sizeof(xml->mixInPort));
    memset(xml->mixOutPort, 0, sizeof(xml->mixOutPort));
    AudAiMixInPort &in = xml->mixInPort[0];
    in.use[0] = in.use[1] = in.use[2] = 1;
    in.portId = AUDIO_INPORT_AUTO_MIC_ID;
    // The mixer reads this queue, while the frames are posted to Q_APA_OUT_F: AUDAM's microphone
    // path has to carry them across, which makes it part of the measurement.
    in.queueId = Q_MIC_AI_MIX_F;
    in.dataType = AUD_E_MIC_DATA;
    for (u32 k = 0; k < 2; k++) {
        AudAiMixOutPort &out = xml->mixOutPort[k];
        out.valid = 1;
        // The port id carries the slot, so the mix reaches the site that AddSite creates at the
        // same index.
        out.portId = AUDIO_OUTPORT_STREAM1 + slots[k];
        out.stream = 1;
        out.map[0] = 1;
    }
    xml->mixInPortNum = 1;
    xml->mixOutPortNum = 2;
    // This benchmark starts no AUDCTRL task, so its flag is set by hand before AUDAM's thread
    // begins.
    AudsSetTaskInitOk(AUD_TASK_AUDCTRL, 1);
    if (OsMsgRegTask("AUDAM", 0, AudAMMsgHandler) != 0) {
        state.SkipWithError("AUDAM not registered");
        return;
    }
    std::thread am([] { (void)AudAMTaskEntry(nullptr); });
    // The sites are added only after AUDAM's loop is seen running. The wait writes no error text,
    // which is how the branch below tells a loop that did not start from a failed site.
    if (!WaitUntil([] { return __atomic_load_n(&AudsGetTaskInfo()->loopRun[AUD_TASK_AUDAM], __ATOMIC_ACQUIRE) != 0; }) ||
        !AddSite(slots[0], AUD_E_PROTOCOL_G722_64K, 1, 9, 64, &error) ||
        !AddSite(slots[1], AUD_E_PROTOCOL_G711U, 0, 0, 64, &error)) {
        state.SkipWithError(error.empty() ? "AUDAM did not start" : error.c_str());
        (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
        // Unregistering comes first to end the task's loop, which the join waits for. Returning
        // with the thread still joinable would terminate the program.
        am.join();
        return;
    }
    const std::vector<i16> signal = bench::SpeechNoise(kRoadFrames * kN, 11);
    AudioMsg tick{};
    tick.msgId = static_cast<u16>(MSG_AM_PRO_DATA_TIMER);
    auto count = [] { return __atomic_load_n(&g_stAutoMixerInfo.ulAMProCnt, __ATOMIC_ACQUIRE); };
    const u32 packetsBefore = g_readPackets.load(std::memory_order_acquire);
    for (auto _ : state) {
        const double cpu0 = bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (u32 f = 0; f < kRoadFrames && error.empty(); f++) {
            u32 err = 0;
            AcmStQueHeader *node = AcmQueGetEx(AudsQueHandlePtr(), Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
            if (node == nullptr) {
                error = "no pool node";
                break;
            }
            node->channelNum = 1;
            node->frameWord[0] = 5;
            node->samplesPerChannel = kN;
            memcpy(reinterpret_cast<u8 *>(node) + ACM_QUE_HEADER_SIZE, signal.data() + f * kN, kN * sizeof(i16));
            // Read before the tick is sent, so AUDAM's increment cannot be missed.
            const u32 before = count();
            // The frame is posted before the tick, so it is there when AUDAM wakes. Waiting for
            // each pass keeps one tick outstanding, so frames neither pile up nor drain the pool;
            // they run as fast as AUDAM handles them, not every 8 ms.
            if (AcmQuePostEx(AudsQueHandlePtr(), node, Q_APA_OUT_F) != 0 ||
                AudsTransferMsg(AUD_TASK_AUDAI, AUD_TASK_AUDAM, &tick, 0) != 0 ||
                !WaitUntil([&] { return count() == before + 1; })) {
                error = "a frame was not processed";
            }
        }
        // Each site sends a packet per 20 ms: 2 x 500 less the first ones dropped.
        const u32 expect = 2 * (kRoadFrames * 8 / 20) - 60;
        if (error.empty() &&
            !WaitUntil([&] { return g_readPackets.load(std::memory_order_acquire) - packetsBefore >= expect; })) {
            error = "the packets did not reach the stream read callback";
        }
        // Taken after the packets were awaited, so the switch's work is included. The clock covers
        // the whole process, this thread's posting and polling too.
        const double cpu = bench::CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        state.counters["send_road_cpu_us_per_frame"] = cpu * 1e6 / kRoadFrames;
        state.counters["packets"] = g_readPackets.load(std::memory_order_acquire) - packetsBefore;
    }
    state.counters["target_send_road_cpu_us_per_frame_max"] = 1000;
    // Reported without returning, because AUDAM still has to be stopped and the sites deleted.
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
    }
    (void)OsMsgUnregTask(nullptr, 0, "AUDAM");
    // AUDAM has to be gone before the sites are deleted, or it could still be encoding into them.
    am.join();
    DeleteSite(slots[0]);
    DeleteSite(slots[1]);
}
BENCHMARK(BM_SendRoadTwoSitesCpuPerFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
