// The 3A channel over webrtc::AudioProcessing: 8 ms work frames are
// gathered into the 10 ms chunks the processor takes, and the near-end
// guard adds one more chunk, so the output lags the input by
// APA_LATENCY_SAMPLES. Echo cancellation (delay-agnostic, extended filter)
// is on while the far end sounds and rests after a second of its digital
// silence; noise suppression follows the status record. The near-end
// guard behind it compares the microphone with the far end delayed by the
// echo delay the canceller measures.
//
// The library's own thread calls the engine's model-init callback (after
// ApaComInit and after every set-parameters command) and, while the status
// record hands over a post-process callback, that callback with the band
// split of the processed output every 16 ms. The band frame is handed over
// for reading only: the output stays the canceller's.
#include "audiocore_apa.h"

#include "apa_guard.h"

#include <math.h>
#include <string.h>

#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace {

constexpr int kRate = 48000;
constexpr u32 kChunk = 480;  // 10 ms
constexpr u32 kFifo = 2 * kChunk + APA_FRAME_SAMPLES;
constexpr u32 kMagic = 0x41504143u;
constexpr float kFarActiveDb = -50.0f;  // reference level above which the echo counter counts
constexpr float kEchoCountDb = 6.0f;    // reduction that counts a frame
constexpr u32 kFarHops = 32;            // far-end chunks the guard can look back (320 ms)
// Far-end chunks of digital silence after which the canceller rests: the
// echo of the last sound has died away, and there is nothing to cancel.
constexpr u32 kSilentFarChunks = 100;  // 1 s

struct Common {
    ApaLogFn log = nullptr;
    ApaMallocFn alloc = nullptr;
    ApaFreeFn release = nullptr;
    ApaModelInitFn modelInit = nullptr;
};
Common g_common;
std::mutex g_commonMutex;

using PostFn = u32 (*)(void *frame, u32 channels);

// The library's own thread: runs the model-init callback when asked and one
// post-process call at a time for ApaPreProcess, which waits for it.
struct Worker {
    std::mutex mutex;
    std::condition_variable cv;
    pid_t pid = 0;
    u32 modelInitsPending = 0;  // one call per request, none merged
    PostFn post = nullptr;
    void *frame = nullptr;
    bool postDone = false;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            cv.wait(lock, [this] { return modelInitsPending > 0 || post != nullptr; });
            if (modelInitsPending > 0) {
                modelInitsPending--;
                ApaModelInitFn init = nullptr;
                {
                    std::lock_guard<std::mutex> common(g_commonMutex);
                    init = g_common.modelInit;
                }
                lock.unlock();
                if (init != nullptr) {
                    init();
                }
                lock.lock();
            }
            if (post != nullptr) {
                PostFn fn = post;
                void *data = frame;
                lock.unlock();
                (void)fn(data, 1);
                lock.lock();
                post = nullptr;
                postDone = true;
                cv.notify_all();
            }
        }
    }
};
Worker *g_worker;
std::mutex g_workerMutex;

// The thread of this process (a forked child starts its own); it lives
// until the process ends.
Worker *TheWorker()
{
    std::lock_guard<std::mutex> lock(g_workerMutex);
    if (g_worker == nullptr || g_worker->pid != getpid()) {
        Worker *w = new (std::nothrow) Worker();
        if (w == nullptr) {
            return nullptr;
        }
        w->pid = getpid();
        try {
            std::thread(&Worker::Run, w).detach();
        } catch (...) {
            delete w;
            return nullptr;
        }
        g_worker = w;  // a parent's worker, if any, is left to the parent
    }
    return g_worker;
}

void RequestModelInit()
{
    {
        std::lock_guard<std::mutex> common(g_commonMutex);
        if (g_common.modelInit == nullptr) {
            return;
        }
    }
    Worker *w = TheWorker();
    if (w == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(w->mutex);
    w->modelInitsPending++;
    w->cv.notify_all();
}

// One post-process call on the library's thread; returns when it is done.
void RunPost(PostFn fn, void *frame)
{
    Worker *w = TheWorker();
    if (w == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> lock(w->mutex);
    w->cv.wait(lock, [w] { return w->post == nullptr; });
    w->post = fn;
    w->frame = frame;
    w->postDone = false;
    w->cv.notify_all();
    w->cv.wait(lock, [w] { return w->postDone; });
}

// The band split the post-process callback sees.
constexpr u32 kBandIn = APA_THREE_BAND_IN;
constexpr u32 kBandOut = APA_THREE_BAND_OUT;
constexpr u32 kBandKeep = APA_POST_CALL_SAMPLES + kBandOut;

struct BandSplit {
    float in[kBandIn];  // 48 kHz output waiting for the split
    float refIn[kBandIn];
    u32 inCount;
    float bands[3][kBandKeep];  // split output, per band
    float refBand[kBandKeep];   // the reference's band 0
    u32 bandCount;
    alignas(8) u8 state[APA_THREE_BAND_STATE_BYTES];
    alignas(8) u8 refState[APA_THREE_BAND_STATE_BYTES];
    alignas(16) u8 frame[APA_POST_CHN_STRIDE];
};

// A sample FIFO of fixed room.
struct Fifo {
    i16 data[kFifo];
    u32 count;

    void Push(const i16 *in, u32 n)
    {
        memcpy(data + count, in, n * sizeof(i16));
        count += n;
    }
    void Pop(i16 *out, u32 n)
    {
        memcpy(out, data, n * sizeof(i16));
        memmove(data, data + n, (count - n) * sizeof(i16));
        count -= n;
    }
};

struct Channel {
    u32 magic;
    u32 micNum;
    u32 refNum;
    ApaOutputFn output;
    std::mutex mutex;
    webrtc::AudioProcessing *apm;
    ApaNearEndGuard guard;
    // The far end's last chunks: the guard takes the one as old as the
    // echo delay the canceller measures.
    i16 farHist[kFarHops][kChunk];
    u32 farAt;
    u32 farDelayChunks;
    u32 silentFar;  // far-end chunks of digital silence in a row, up to kSilentFarChunks
    bool aecResting;  // the canceller is off until the far end sounds again
    Fifo mic;
    Fifo ref;
    Fifo out;
    u32 ans;
    u32 noiseMode;
    u64 frames;
    float echoGainDb;
    float refLevelDb;
    u32 echoCounter[APA_MAX_MICS];
    PostFn post;  // from the set-parameters record
    BandSplit split;
    // The filters as commands 21 and 22 copy them: micNum x refNum of each
    // block; filter 0 of block A starts with the channel's ApaFilterState.
    std::vector<u8> firA;
    std::vector<u8> firB;
    u32 firDelay;
};

i16 ToSample(float v)
{
    const float r = v >= 0.0f ? v + 0.5f : v - 0.5f;
    if (r >= 32767.0f) {
        return 32767;
    }
    if (r <= -32768.0f) {
        return -32768;
    }
    return static_cast<i16>(r);
}

float LevelDb(const i16 *s, u32 n)
{
    double e = 0.0;
    for (u32 i = 0; i < n; i++) {
        e += static_cast<double>(s[i]) * s[i];
    }
    return static_cast<float>(10.0 * log10(e / n / (32768.0 * 32768.0) + 1e-12));
}

void Configure(Channel &ch)
{
    webrtc::AudioProcessing &apm = *ch.apm;
    (void)apm.high_pass_filter()->Enable(true);
    (void)apm.echo_cancellation()->enable_drift_compensation(false);
    (void)apm.echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    (void)apm.echo_cancellation()->enable_delay_logging(true);
    (void)apm.echo_cancellation()->Enable(!ch.aecResting);
    (void)apm.noise_suppression()->set_level(ch.noiseMode != 0 ? webrtc::NoiseSuppression::kHigh
                                                               : webrtc::NoiseSuppression::kModerate);
    (void)apm.noise_suppression()->Enable(ch.ans != 0);
    (void)apm.gain_control()->Enable(false);
    (void)apm.voice_detection()->Enable(false);
    (void)apm.level_estimator()->Enable(false);
}

webrtc::AudioProcessing *NewProcessor()
{
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    return webrtc::AudioProcessing::Create(config);
}

// A fresh processor, the FIFOs primed with one chunk of silence.
bool Restart(Channel &ch)
{
    if (!ch.guard.Ready()) {
        return false;
    }
    delete ch.apm;
    ch.apm = NewProcessor();
    if (ch.apm == nullptr) {
        return false;
    }
    ch.silentFar = 0;
    ch.aecResting = false;
    Configure(ch);
    memset(&ch.mic, 0, sizeof(ch.mic));
    memset(&ch.ref, 0, sizeof(ch.ref));
    memset(&ch.out, 0, sizeof(ch.out));
    memset(ch.farHist, 0, sizeof(ch.farHist));
    ch.farAt = 0;
    ch.farDelayChunks = 0;
    ch.out.count = kChunk;
    ch.guard.Reset();
    return true;
}

bool DigitalSilence(const i16 *s, u32 n)
{
    i16 any = 0;
    for (u32 i = 0; i < n; i++) {
        any |= s[i];
    }
    return any == 0;
}

// Rests the canceller after a second of a silent far end and wakes it at
// the far end's first sample; a woken canceller starts afresh.
void FollowFarEnd(Channel &ch, const i16 *far)
{
    if (!DigitalSilence(far, kChunk)) {
        ch.silentFar = 0;
        if (ch.aecResting) {
            ch.aecResting = false;
            (void)ch.apm->echo_cancellation()->Enable(true);
        }
        return;
    }
    if (ch.silentFar < kSilentFarChunks) {
        ch.silentFar++;
    }
    if (!ch.aecResting && ch.silentFar == kSilentFarChunks) {
        ch.aecResting = true;
        (void)ch.apm->echo_cancellation()->Enable(false);
    }
}

void RunChunk(Channel &ch)
{
    webrtc::AudioFrame far;
    far.sample_rate_hz_ = kRate;
    far.num_channels_ = 1;
    far.samples_per_channel_ = kChunk;
    ch.ref.Pop(far.data_, kChunk);
    webrtc::AudioFrame near;
    near.sample_rate_hz_ = kRate;
    near.num_channels_ = 1;
    near.samples_per_channel_ = kChunk;
    ch.mic.Pop(near.data_, kChunk);
    i16 mic[kChunk];
    memcpy(mic, near.data_, sizeof(mic));
    const float farDb = LevelDb(far.data_, kChunk);
    const float inDb = LevelDb(near.data_, kChunk);
    FollowFarEnd(ch, far.data_);
    if (!ch.aecResting) {
        (void)ch.apm->ProcessReverseStream(&far);
    }
    (void)ch.apm->set_stream_delay_ms(0);
    (void)ch.apm->ProcessStream(&near);
    const float outDb = LevelDb(near.data_, kChunk);  // the canceller's own reduction
    ch.refLevelDb = 0.95f * ch.refLevelDb + 0.05f * farDb;
    if (farDb > kFarActiveDb) {
        ch.echoGainDb = 0.95f * ch.echoGainDb + 0.05f * (inDb - outDb);
        if (inDb - outDb > kEchoCountDb) {
            ch.echoCounter[0]++;
        }
    }
    i16 guarded[kChunk];
    memcpy(ch.farHist[ch.farAt], far.data_, sizeof(ch.farHist[0]));
    int median = -1;
    int spread = 0;
    float poor = 0.0f;
    if (ch.apm->echo_cancellation()->GetDelayMetrics(&median, &spread, &poor) == 0 && median >= 0) {
        const u32 chunks = static_cast<u32>(median + 5) / 10;
        ch.farDelayChunks = chunks < kFarHops ? chunks : kFarHops - 1;
    }
    ch.guard.Process(mic, near.data_, ch.farHist[(ch.farAt + kFarHops - ch.farDelayChunks) % kFarHops], guarded);
    ch.farAt = (ch.farAt + 1) % kFarHops;
    ch.out.Push(guarded, kChunk);
}

void *Take(u32 size)
{
    std::lock_guard<std::mutex> lock(g_commonMutex);
    return g_common.alloc != nullptr ? g_common.alloc(size) : ::operator new(size, std::nothrow);
}

void Give(void *p)
{
    std::lock_guard<std::mutex> lock(g_commonMutex);
    if (g_common.release != nullptr) {
        g_common.release(p);
    } else {
        ::operator delete(p);
    }
}

Channel *Valid(void *handle)
{
    Channel *ch = static_cast<Channel *>(handle);
    return ch != nullptr && ch->magic == kMagic ? ch : nullptr;
}

void ApplyParams(Channel &ch, const ApaStatusInfo &st)
{
    ch.ans = st.ans != 0 ? 1 : 0;
    ch.noiseMode = st.noiseMode != 0 ? 1 : 0;
    Configure(ch);
}

// The record's filter arrays, checked against the channel's shape.
bool FirArrays(const Channel &ch, const ApaStatusInfo *st)
{
    return st != nullptr && st->firA != nullptr && st->firB != nullptr && st->firSize == APA_FIR_BYTES &&
           st->firCount == ch.micNum * ch.refNum && st->firCount <= APA_FIR_MAX;
}

void ReadFilters(Channel &ch, ApaStatusInfo &st)
{
    ApaFilterState head = {APA_FILTER_MAGIC, ch.micNum, ch.refNum, 0, ch.frames, ch.echoGainDb, ch.refLevelDb};
    memcpy(ch.firA.data(), &head, sizeof(head));
    for (u32 f = 0; f < st.firCount; f++) {
        if (st.firA[f] != nullptr) {
            memcpy(st.firA[f], ch.firA.data() + static_cast<size_t>(f) * APA_FIR_BYTES, APA_FIR_BYTES);
        }
        if (st.firB[f] != nullptr) {
            memcpy(st.firB[f], ch.firB.data() + static_cast<size_t>(f) * APA_FIR_BYTES, APA_FIR_BYTES);
        }
    }
    st.firReadDelay = ch.firDelay;
}

void LoadFilters(Channel &ch, const ApaStatusInfo &st)
{
    for (u32 f = 0; f < st.firCount; f++) {
        if (st.firA[f] != nullptr) {
            memcpy(ch.firA.data() + static_cast<size_t>(f) * APA_FIR_BYTES, st.firA[f], APA_FIR_BYTES);
        }
        if (st.firB[f] != nullptr) {
            memcpy(ch.firB.data() + static_cast<size_t>(f) * APA_FIR_BYTES, st.firB[f], APA_FIR_BYTES);
        }
    }
    ch.firDelay = st.firDelay[0];
    ApaFilterState head;
    memcpy(&head, ch.firA.data(), sizeof(head));
    if (head.magic == APA_FILTER_MAGIC && head.micNum == ch.micNum && head.refNum == ch.refNum) {
        ch.frames = head.frames;
        ch.echoGainDb = head.echoGainDb;
        ch.refLevelDb = head.refLevelDb;
    }
}

// The split of one processed frame; true when a call's worth of band
// samples is in the frame.
bool SplitFrame(BandSplit &sp, const i16 *out, const i16 *ref)
{
    for (u32 i = 0; i < APA_FRAME_SAMPLES;) {
        const u32 n = kBandIn - sp.inCount < APA_FRAME_SAMPLES - i ? kBandIn - sp.inCount : APA_FRAME_SAMPLES - i;
        for (u32 k = 0; k < n; k++) {
            sp.in[sp.inCount + k] = out[i + k];
            sp.refIn[sp.inCount + k] = ref[i + k];
        }
        sp.inCount += n;
        i += n;
        if (sp.inCount == kBandIn) {
            float bands[3 * kBandOut];
            ThreeBandAnalysis(sp.in, bands, sp.state, kBandIn);
            for (u32 b = 0; b < 3; b++) {
                memcpy(sp.bands[b] + sp.bandCount, bands + b * kBandOut, kBandOut * sizeof(float));
            }
            ThreeBandAnalysis(sp.refIn, bands, sp.refState, kBandIn);
            memcpy(sp.refBand + sp.bandCount, bands, kBandOut * sizeof(float));
            sp.bandCount += kBandOut;
            sp.inCount = 0;
        }
    }
    if (sp.bandCount < APA_POST_CALL_SAMPLES) {
        return false;
    }
    float *data = reinterpret_cast<float *>(sp.frame + APA_POST_DATA_OFFSET);
    const u32 left = sp.bandCount - APA_POST_CALL_SAMPLES;
    for (u32 b = 0; b < 3; b++) {
        memcpy(data + b * APA_POST_BAND_VALUES, sp.bands[b], APA_POST_CALL_SAMPLES * sizeof(float));
        memmove(sp.bands[b], sp.bands[b] + APA_POST_CALL_SAMPLES, left * sizeof(float));
    }
    memcpy(data + 3 * APA_POST_BAND_VALUES, sp.refBand, APA_POST_CALL_SAMPLES * sizeof(float));
    memmove(sp.refBand, sp.refBand + APA_POST_CALL_SAMPLES, left * sizeof(float));
    sp.bandCount = left;
    return true;
}

void DefaultStatus(ApaStatusInfo *st)
{
    memset(st, 0, sizeof(*st));
    st->classicRes = 1;
    st->ans = 1;
    st->dynGain = 1;
    st->drbStrength = 0.4f;
    st->compute = 1;
    st->procCallback = 1;
    for (u32 m = 0; m < APA_MAX_MICS; m++) {
        st->micGain[m] = 1.0f;
    }
}

}  // namespace

extern "C" {

u32 ApaComInit(ApaLogFn log, ApaMallocFn alloc, ApaFreeFn release, ApaModelInitFn modelInit, const ApaComInitInfo *info)
{
    (void)info;
    if (log == nullptr || (alloc == nullptr) != (release == nullptr)) {
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(g_commonMutex);
        g_common.log = log;
        g_common.alloc = alloc;
        g_common.release = release;
        g_common.modelInit = modelInit;
    }
    if (modelInit != nullptr) {
        RequestModelInit();
    }
    return 0;
}

void ApaStatusReset(ApaStatusInfo *status)
{
    if (status != nullptr) {
        DefaultStatus(status);
    }
}

void *ApaPreCreate(u32 micNum, u32 refNum, ApaOutputFn output)
{
    if (micNum == 0 || micNum > APA_MAX_MICS || refNum == 0 || refNum > APA_MAX_TRACKS) {
        return nullptr;
    }
    void *mem = Take(sizeof(Channel));
    if (mem == nullptr) {
        return nullptr;
    }
    Channel *ch = new (mem) Channel();
    ch->micNum = micNum;
    ch->refNum = refNum;
    ch->output = output;
    ch->ans = 1;
    ch->refLevelDb = -120.0f;
    try {
        ch->firA.assign(static_cast<size_t>(micNum) * refNum * APA_FIR_BYTES, 0);
        ch->firB.assign(static_cast<size_t>(micNum) * refNum * APA_FIR_BYTES, 0);
    } catch (const std::bad_alloc &) {
        ch->~Channel();
        Give(mem);
        return nullptr;
    }
    if (!Restart(*ch)) {
        ch->~Channel();
        Give(mem);
        return nullptr;
    }
    ch->magic = kMagic;
    return ch;
}

u32 ApaPreDel(void *handle)
{
    Channel *ch = Valid(handle);
    if (ch == nullptr) {
        return 1;
    }
    ch->magic = 0;
    delete ch->apm;
    ch->~Channel();
    Give(ch);
    return 0;
}

u32 ApaPreControl(void *handle, u32 command, void *record)
{
    Channel *ch = Valid(handle);
    if (ch == nullptr || command >= APA_CMD_MAX) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(ch->mutex);
    switch (command) {
        case APA_CMD_SET_PARAMS:
        case APA_CMD_NOISE_MODE:
            if (record == nullptr) {
                return 1;
            }
            ApplyParams(*ch, *static_cast<const ApaStatusInfo *>(record));
            if (command == APA_CMD_SET_PARAMS) {
                const ApaStatusInfo *st = static_cast<const ApaStatusInfo *>(record);
                PostFn post = st->procCallback != 0 ? st->postProc : nullptr;
                if (post != ch->post) {
                    memset(&ch->split, 0, sizeof(ch->split));
                }
                ch->post = post;
                RequestModelInit();
            }
            return 0;
        case APA_CMD_RESET:
            return Restart(*ch) ? 0 : 1;
        case APA_CMD_GET_COUNTERS: {
            if (record == nullptr) {
                return 1;
            }
            ApaStatusInfo *st = static_cast<ApaStatusInfo *>(record);
            memcpy(st->echoCounter, ch->echoCounter, sizeof(st->echoCounter));
            st->locValue[0] = ch->echoGainDb;
            st->locValue[1] = ch->refLevelDb;
            st->locWord = static_cast<u32>(ch->frames);
            st->howlFlag = 0;  // no howl detection here
            return 0;
        }
        case APA_CMD_STATUS_PRE:
        case APA_CMD_STATUS_POST: {
            if (record == nullptr) {
                return 1;
            }
            ApaStatusInfo *st = static_cast<ApaStatusInfo *>(record);
            memcpy(st->echoCounter, ch->echoCounter, sizeof(st->echoCounter));
            memcpy(st->statusBlock, &ch->frames, sizeof(ch->frames));
            memcpy(st->statusBlock + sizeof(ch->frames), &ch->echoGainDb, sizeof(ch->echoGainDb));
            return 0;
        }
        case APA_CMD_GET_FILTER: {
            ApaStatusInfo *st = static_cast<ApaStatusInfo *>(record);
            if (!FirArrays(*ch, st)) {
                return 1;
            }
            ReadFilters(*ch, *st);
            return 0;
        }
        case APA_CMD_SET_FILTER: {
            const ApaStatusInfo *st = static_cast<const ApaStatusInfo *>(record);
            if (!FirArrays(*ch, st)) {
                return 1;
            }
            LoadFilters(*ch, *st);
            return 0;
        }
        default:
            // The other commands carry settings this stand-in has no use for.
            return 0;
    }
}

u32 ApaPreProcess(void *handle, const float *frame, u32 count, i16 *out)
{
    Channel *ch = Valid(handle);
    if (ch == nullptr || frame == nullptr || out == nullptr || count == 0 || count > APA_MAX_TRACKS) {
        return 1;
    }
    i16 mic[APA_FRAME_SAMPLES];
    i16 ref[APA_FRAME_SAMPLES];
    for (u32 i = 0; i < APA_FRAME_SAMPLES; i++) {
        mic[i] = ToSample(frame[i]);
        ref[i] = ToSample(frame[APA_FRAME_SAMPLES + i]);
    }
    ApaOutputFn output = nullptr;
    PostFn post = nullptr;
    {
        std::lock_guard<std::mutex> lock(ch->mutex);
        ch->mic.Push(mic, APA_FRAME_SAMPLES);
        ch->ref.Push(ref, APA_FRAME_SAMPLES);
        while (ch->mic.count >= kChunk) {
            RunChunk(*ch);
        }
        ch->out.Pop(out, APA_FRAME_SAMPLES);
        ch->frames++;
        output = ch->output;
        if (ch->post != nullptr && SplitFrame(ch->split, out, ref)) {
            post = ch->post;
        }
    }
    if (post != nullptr) {
        RunPost(post, ch->split.frame);
    }
    if (output != nullptr) {
        output(out, APA_FRAME_SAMPLES, 1);
    }
    return 0;
}

}  // extern "C"
