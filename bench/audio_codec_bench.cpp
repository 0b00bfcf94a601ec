// The codec manager's hot paths beside plain peers in one run, each side
// measured in alternation A B A B (bench_pair.h), one core. One section per
// function.
//
// Matrix: one frame of the playback matrix's shape, 158 inputs into 78
// outputs (about 12 inputs per output, every fourth input at -6 dB), the
// inputs handed over in place, beside a plain multiply-accumulate loop over
// the same map into 32-bit accumulators. Both sides produce the same
// frames, which each side checks against the other's.
// Ratio us_per_frame_ratio: the matrix over the loop (target 1.25 at most,
// i.e. at least 0.8 times the loop's speed).
//
// Encoder (AcmEnc through the codec libraries of the library folder,
// registered as the engine registers them):
// - Opus: 48 kHz stereo 64 kbit/s in 20 ms frames through AcmEnc_Process
//   beside opus_encode of an encoder set up as the library's, on the same
//   frames; both give the same payloads. Ratio us_per_frame_ratio: target
//   1.11 at most (at least 0.9 times opus_encode's speed).
// - G.722 at 64 kbit/s: 300 s of 16 kHz speech-band noise through AcmEnc in
//   20 ms blocks beside ffmpeg's g722 encoder on the same WAV (-benchmark,
//   its user time). Ratio us_per_audio_s_ratio: target 1.25 at most.
// - G.711 mu-law: 320-sample blocks through AcmEnc beside a 64 Ki-entry
//   table of the same codes. Ratio ns_per_sample_ratio: target 1.25 at most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <opus.h>
#include <unistd.h>

#include "acm_encoder.h"
#include "acm_matrix.h"
#include "aud_dyn_library.h"
#include "bench_audio_signal.h"
#include "bench_main.h"
#include "bench_pair.h"
#include "bench_spawn.h"

namespace {

/* ---- mixing matrix: one 158 x 78 frame ---- */

constexpr u32 kMtxIn = 158;
// Any change to this count also moves the range check in GetBuf and the sizes of ours and peer,
// which hold one frame of kMtxLen samples per output, laid end to end.
constexpr u32 kMtxOut = 78;
constexpr u32 kMtxLen = ACM_MATRIX_FRAME_LEN;

void *BenchMalloc(u32 size)
{
    return std::malloc(size);
}
void BenchFree(void *p)
{
    std::free(p);
}
void BenchTrace(const char *, ...) {}
// The rig owns the input samples for its whole life, so the release hook handed over with each
// input frame has nothing to free.
void NoRelease(u32, u32, void *, u32, void *) {}

// Holds the inputs, gains and routes that both mixers read, and one output buffer for each. The
// constructor returns early when a matrix call fails and leaves ready false, so callers must test
// ready before they call Ours.
struct MatrixRig {
    MatrixRig() : frames(kMtxIn * kMtxLen), gains(kMtxIn, ACM_MATRIX_UNITY_GAIN), routes(kMtxOut),
                  ours(kMtxOut * kMtxLen), peer(kMtxOut * kMtxLen)
    {
        // Set before the matrix exists, because GetBuf reaches the rig's buffers through this
        // pointer alone.
        current = this;
        // The fixed seed gives the same samples on each run. At most 13 inputs share an output, so
        // at unity gain a sum stays within 13 * 2000 = 26000, below the 16-bit limit of 32767.
        std::mt19937 gen(3);
        std::uniform_int_distribution<int> dist(-2000, 2000);
        for (auto &s : frames) {
            s = static_cast<i16>(dist(gen));
        }
        for (u32 o = 0; o < kMtxOut; o++) {
            for (u32 k = 0; k < kMtxIn; k++) {
                // Spreads the inputs evenly over the outputs. Output 0 takes inputs 0, 13, 26 up
                // to 156, which is 13 of them; output 1 takes 4, 17 up to 147, which is 12.
                if ((k * 7 + o * 11) % 13 == 0) {
                    routes[o].push_back(k);
                }
            }
        }
        // A function-local static, so the callbacks are registered once per process even if a
        // second rig is built later.
        static const u32 reg = AcmMatrixRegCallback(BenchMalloc, BenchFree, BenchTrace);
        (void)reg;
        auto param = std::make_unique<ACM_S_MATRIX_PARAM>();
        // Port slots and fields that are not filled below must read as zero.
        std::memset(param.get(), 0, sizeof(*param));
        param->enSampleRate = ACM_MATRIX_SAMPLE_RATE;
        param->ulFrameLen = kMtxLen;
        param->ulInPortNum = kMtxIn;
        for (u32 k = 0; k < kMtxIn; k++) {
            // Inputs 0, 4, 8 up to 156 get -6 dB, about half the amplitude, so 40 of the 158
            // inputs need a real multiplication. The others stay at 0 dB.
            param->astInPort[k] = {k, ACM_MATRIX_PORT_IN, 1, 0, 0, (k % 4 == 0) ? -6.0f : 0.0f, {0, 0},
                                   nullptr, nullptr, "IN"};
        }
        param->ulOutPortNum = kMtxOut;
        for (u32 o = 0; o < kMtxOut; o++) {
            // Outputs carry the two callbacks: GetBuf says where a mixed frame goes and Send
            // receives it when done. The inputs above have none, since their samples come in
            // through AcmMatrixFillData.
            param->astOutPort[o] = {o, ACM_MATRIX_PORT_OUT, 1, 0, 0, 0.0f, {0, 0}, GetBuf, Send, "OUT"};
        }
        if (AcmMatrixCreate(&matrix, param.get()) != ACM_MATRIX_OK) {
            return;
        }
        std::vector<ACM_S_MATRIX_PORT_CFG> inCfg(kMtxIn), outCfg(kMtxOut);
        for (u32 k = 0; k < kMtxIn; k++) {
            inCfg[k] = {ACM_MATRIX_PORT_IN, k, 1, 0, 0, 0};
        }
        for (u32 o = 0; o < kMtxOut; o++) {
            outCfg[o] = {ACM_MATRIX_PORT_OUT, o, 1, 0, 0, 0};
        }
        ACM_S_MATRIX_CFG cfg = {kMtxIn, kMtxOut, inCfg.data(), outCfg.data()};
        std::vector<ACM_S_MATRIX_OUTMAP_ENTRY> entries(kMtxOut);
        for (u32 o = 0; o < kMtxOut; o++) {
            entries[o].ulOutPortIndex = o;
            entries[o].ulInPortNum = static_cast<u32>(routes[o].size());
            for (size_t r = 0; r < routes[o].size(); r++) {
                entries[o].astPair[r] = {routes[o][r], ACM_MATRIX_MAP_ON};
            }
        }
        ACM_S_MATRIX_OUTMAP map = {kMtxOut, entries.data()};
        // The ports are configured first and the map is set after them; if the first call fails,
        // the second is not made.
        if (AcmMatrixControl(matrix, ACM_MATRIX_CMD_CONFIG_PORT, &cfg) != ACM_MATRIX_OK ||
            AcmMatrixControl(matrix, ACM_MATRIX_CMD_SET_MAP_TABLE, &map) != ACM_MATRIX_OK) {
            return;
        }
        // The gains are read back as the integers the matrix itself uses. Converting -6 dB
        // separately for the loop could round differently, and the two sides' frames would then no
        // longer match.
        for (u32 k = 0; k < kMtxIn; k++) {
            ACM_S_MATRIX_INPORT_STATUS st = {};
            st.ulInPortIndex = k;
            if (AcmMatrixControl(matrix, ACM_MATRIX_CMD_GET_INPORT_STATUS, &st) != ACM_MATRIX_OK) {
                return;
            }
            gains[k] = st.lGainVal;
        }
        // Built once and handed in again by each call of Ours. It holds raw pointers into frames,
        // so that vector must not be resized or replaced afterwards.
        fill = std::make_unique<ACM_S_MATRIX_INDATA>();
        std::memset(fill.get(), 0, sizeof(*fill));
        fill->ulInportNum = kMtxIn;
        for (u32 k = 0; k < kMtxIn; k++) {
            fill->astInData[k] = {k, frames.data() + k * kMtxLen, kMtxLen, 1, NoRelease, nullptr};
        }
        ready = true;
    }
    ~MatrixRig()
    {
        if (matrix != nullptr) {
            AcmMatrixDelete(matrix);
        }
        // Cleared after the matrix is deleted, so a callback made during the deletion would still
        // find the rig.
        current = nullptr;
    }
    // A copy would hold the same matrix handle and delete it a second time, and its input pointers
    // would still lead into the first rig's frames.
    MatrixRig(const MatrixRig &) = delete;
    MatrixRig &operator=(const MatrixRig &) = delete;

    // Mixes one frame: the inputs are handed over, then processed, and the result lands in ours
    // through GetBuf. If the hand-over is refused, processing is skipped and the call returns
    // false.
    bool Ours()
    {
        return AcmMatrixFillData(matrix, fill.get()) == ACM_MATRIX_OK && AcmMatrix_Process(matrix) == ACM_MATRIX_OK;
    }

    // The plain loop: every routed input times its Q13 gain into 32-bit
    // accumulators, clamped once at the end.
    void Peer()
    {
        int32_t acc[kMtxLen];
        for (u32 o = 0; o < kMtxOut; o++) {
            std::fill(acc, acc + kMtxLen, 0);
            for (u32 k : routes[o]) {
                const i16 *x = frames.data() + k * kMtxLen;
                const int32_t g = gains[k];
                for (u32 i = 0; i < kMtxLen; i++) {
                    // Each product is divided before it is added, and the division rounds towards
                    // zero: -3 * 4096 / 8192 gives -1, where a right shift would give -2. Two
                    // inputs of 1 at gain 4096 add 0 each, though dividing their sum would give 1.
                    // The frames are compared sample by sample, so this rounding has to stay.
                    acc[i] += x[i] * g / 8192;
                }
            }
            i16 *out = peer.data() + o * kMtxLen;
            for (u32 i = 0; i < kMtxLen; i++) {
                out[i] = static_cast<i16>(std::clamp<int32_t>(acc[i], -32768, 32767));
            }
        }
    }

    static u32 GetBuf(u32 out, i16 **buffer, u32 samples)
    {
        // A non-zero return refuses the request. The checks keep the matrix from being given
        // memory outside ours, which has room for exactly kMtxOut frames of kMtxLen samples.
        if (out >= kMtxOut || samples != kMtxLen) {
            return 1;
        }
        *buffer = current->ours.data() + out * kMtxLen;
        return 0;
    }
    static u32 Send(u32, i16 *, u32)
    {
        // The mixed frame is already in ours, so there is nothing to pass on.
        return 0;
    }

    // The callbacks receive no pointer to a rig, so they use this one. It allows one live rig at a
    // time, as a second would redirect the first one's output.
    static MatrixRig *current;
    bool ready = false;
    void *matrix = nullptr;
    std::vector<i16> frames;
    // Gains in Q13, one per input, where 8192 leaves a sample unchanged. The constructor replaces
    // the initial values with those the matrix reports.
    std::vector<int32_t> gains;
    // For each output, the inputs mixed into it, in ascending order. The matrix's map table and
    // the plain loop are both driven from this list.
    std::vector<std::vector<u32>> routes;
    std::unique_ptr<ACM_S_MATRIX_INDATA> fill;
    std::vector<i16> ours, peer;
};

MatrixRig *MatrixRig::current = nullptr;

void BM_MatrixFrameVsMacLoop(benchmark::State &state)
{
    MatrixRig rig;
    if (!rig.ready) {
        state.SkipWithError("matrix set-up failed");
        return;
    }
    const int calls = 500;
    // Pinned after the set-up check, so the early return above has no CPU set to restore. The old
    // set must be put back at the end, or later benchmarks would inherit the pinning.
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "matrix";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        bool ok = bench::TimedCalls(
            calls,
            [&](std::string *e) {
                if (!rig.Ours()) {
                    *e = "fill or process failed";
                    return false;
                }
                benchmark::DoNotOptimize(rig.ours.data());
                return true;
            },
            "us_per_frame", figures, error);
        // Runs outside the timed calls, so it adds nothing to the matrix's figure. The inputs
        // never change, and the frame left by the last of the 500 calls is the one compared.
        rig.Peer();
        if (ok && rig.ours != rig.peer) {
            *error = "mixed frames differ from the loop's";
            return false;
        }
        return ok;
    };
    pair.nameB = "mac";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        return bench::TimedCalls(
            calls,
            [&](std::string *) {
                rig.Peer();
                // Keeps the compiler from dropping the mixing work on the ground that nothing
                // reads its result.
                benchmark::DoNotOptimize(rig.peer.data());
                return true;
            },
            "us_per_frame", figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
}
// One benchmark iteration is enough, because RunPair repeats the two sides by itself.
BENCHMARK(BM_MatrixFrameVsMacLoop)->Name("one 158 x 78 matrix frame")->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

/* ---- encoder: AcmEnc through the codec libraries ---- */

void *EncMalloc(u32 size, const char *, u32)
{
    return std::malloc(size);
}
void EncFree(void *p, const char *, u32)
{
    std::free(p);
}

// The codec libraries of the library folder, registered once.
bool RegisterCodecs()
{
    // The result of the first attempt is kept, failure included: once a library fails to load,
    // later calls return false without trying again. Loading stops at the first failure.
    static const bool ok = [] {
        for (const char *file : {"libnuvi_codec_g711.so", "libnuvi_codec_g722.so", "libnuvi_codec_opus.so"}) {
            if (DynLibraryMgrCreate(NUVI_BENCH_LIB_DIR, file) != DYN_LIB_OK) {
                return false;
            }
        }
        return true;
    }();
    return ok;
}

// Returns null when the codec libraries did not load or the encoder could not be created; the
// error code is dropped, so null is the sole sign. The caller owns the encoder and ends it with
// AcmEnc_Delete. frameLen counts samples per channel, as in 960 for 20 ms at 48 kHz.
ACM_S_ENC_OBJ *MakeEncoder(u32 protocol, u32 rateIndex, u32 channels, u32 kbps, u32 frameLen)
{
    if (!RegisterCodecs()) {
        return nullptr;
    }
    ACM_S_ENC_PARA p;
    std::memset(&p, 0, sizeof(p));
    p.ulFrameLen = frameLen;
    p.enAllocMemMode = ACM_ALLOC_MEM_BY_MANAGER;
    p.pfMalloc = EncMalloc;
    p.pfFree = EncFree;
    p.stEncInfo.enProtocol = protocol;
    p.stEncInfo.enSampleRate = rateIndex;
    p.stEncInfo.enTrack = channels;
    p.stEncInfo.enBitrate = kbps;
    p.stEncInfo.ulSubFrameNum = 1;
    u32 err = 0;
    return AcmEnc_Create(&p, &err);
}

void BM_OpusEncodeVsOpusEncode(benchmark::State &state)
{
    constexpr u32 kFrame = 960;
    constexpr u32 kChannels = 2;
    constexpr int kFrames = 250;
    ACM_S_ENC_OBJ *enc = MakeEncoder(17, 5, kChannels, 64, kFrame);
    int opusErr = 0;
    // Application, channel count and bitrate have to match what the library's encoder uses (64
    // there is 64000 here). Any difference changes the payloads and makes the comparison at the
    // end fail.
    OpusEncoder *peer = opus_encoder_create(48000, kChannels, OPUS_APPLICATION_VOIP, &opusErr);
    if (enc == nullptr || peer == nullptr || opus_encoder_ctl(peer, OPUS_SET_BITRATE(64000)) != OPUS_OK) {
        state.SkipWithError("Opus set-up failed");
        return;
    }
    // Within each frame the samples lie channel by channel: 960 of the first, then 960 of the
    // second. AcmEnc_Process is given this layout.
    const std::vector<i16> planar = bench::SpeechNoise(kFrames * kFrame * kChannels, 5);
    std::vector<i16> interleaved(planar.size());
    for (int f = 0; f < kFrames; f++) {
        const i16 *src = planar.data() + f * kFrame * kChannels;
        for (u32 i = 0; i < kFrame; i++) {
            for (u32 c = 0; c < kChannels; c++) {
                // opus_encode wants the channels interleaved. For frame 1, sample 2, channel 1,
                // the value at 1920 + 960 + 2 = 2882 of planar goes to 1920 + 2 * 2 + 1 = 1925.
                interleaved[f * kFrame * kChannels + i * kChannels + c] = src[c * kFrame + i];
            }
        }
    }
    // Each frame has its own slot of 1500 bytes, well above the 160 bytes that 64 kbit/s averages
    // over 20 ms. Both buffers start as zeros and are compared whole, so the bytes behind each
    // payload take part too.
    std::vector<u8> ours(kFrames * 1500), theirs(kFrames * 1500);
    std::vector<u32> oursLen(kFrames), theirsLen(kFrames);
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "acmenc";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        // The frame index starts again at each repetition while the encoder keeps its state, so
        // payloads may differ from one repetition to the next. The two encoders must therefore
        // have run equally often before their outputs are compared.
        int f = 0;
        bool ok = bench::TimedCalls(
            kFrames,
            [&](std::string *e) {
                u32 bytes = 0;
                if (AcmEnc_Process(enc, planar.data() + f * kFrame * kChannels, kFrame, ours.data() + f * 1500, &bytes,
                                   nullptr) != ACM_ENC_OK) {
                    *e = "AcmEnc_Process failed";
                    return false;
                }
                oursLen[f++] = bytes;
                return true;
            },
            "us_per_frame", figures, error);
        return ok;
    };
    pair.nameB = "opus_encode";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        int f = 0;
        return bench::TimedCalls(
            kFrames,
            [&](std::string *e) {
                const opus_int32 n = opus_encode(peer, interleaved.data() + f * kFrame * kChannels, kFrame,
                                                 theirs.data() + f * 1500, 1500);
                // A negative result is an Opus error code; zero is treated as a failure as well.
                if (n <= 0) {
                    *e = "opus_encode failed";
                    return false;
                }
                theirsLen[f++] = static_cast<u32>(n);
                return true;
            },
            "us_per_frame", figures, error);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
    // Both encoders ran the same frames as often: the same payloads.
    if (oursLen != theirsLen || ours != theirs) {
        state.SkipWithError("the payloads differ from opus_encode's");
    }
    AcmEnc_Delete(enc);
    opus_encoder_destroy(peer);
}
BENCHMARK(BM_OpusEncodeVsOpusEncode)
    ->Name("Opus 48 kHz stereo encode through AcmEnc")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The user seconds ffmpeg's -benchmark line reports, -1 when none.
double FfmpegUserSeconds(const std::string &log)
{
    // The last match is taken and the 6 characters of "utime=" are skipped. From "utime=0.750s
    // stime=..." atof reads 0.75 and stops at the letter. With no number there it returns 0, which
    // the caller also rejects.
    const size_t at = log.rfind("utime=");
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + 6);
}

// Returns an empty string when the file cannot be opened. FfmpegUserSeconds then finds no figure
// in it and gives -1.
std::string ReadAll(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
            text.append(chunk, n);
        }
        std::fclose(f);
    }
    return text;
}

// Runs args with stderr into errPath; true on exit 0.
bool RunWithStderr(const std::vector<std::string> &args, const std::string &errPath)
{
    // The entries point into the strings of args, which must stay unchanged until the spawn call
    // returns. The cast is needed because posix_spawnp takes non-const pointers, and the closing
    // null marks the end of the list.
    std::vector<char *> argv;
    for (const std::string &a : args) {
        argv.push_back(const_cast<char *>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    // The file is truncated on each run, so a figure from an earlier repetition cannot be read as
    // the new one.
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    // The order matters: pid is meaningful only when the spawn succeeded, and status only once
    // waitpid has returned that child. A child ended by a signal fails WIFEXITED and counts as a
    // failure.
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteWav16kMono(const std::string &path, const std::vector<i16> &x)
{
    auto le32 = [](std::string &s, u32 v) {
        // Lowest byte first, whatever the host's order: 16000 is 0x3E80 and is written as 80 3E 00
        // 00.
        for (int i = 0; i < 4; i++) {
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto le16 = [](std::string &s, u32 v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const u32 data = static_cast<u32>(x.size() * 2);
    std::string h = "RIFF";
    // The RIFF size leaves out the first 8 bytes of the 44-byte header. For 300 s there are
    // 4800000 samples, so data is 9600000 and this field 9600036.
    le32(h, 36 + data);
    h += "WAVEfmt ";
    // A 16-byte format chunk: PCM, one channel, 16000 samples and 16000 * 2 = 32000 bytes per
    // second, 2 bytes per sample frame, 16 bits per sample. The fields must agree with each other
    // and with the samples.
    le32(h, 16);
    le16(h, 1);
    le16(h, 1);
    le32(h, 16000);
    le32(h, 32000);
    le16(h, 2);
    le16(h, 16);
    h += "data";
    le32(h, data);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(h.data(), 1, h.size(), f);
        std::fwrite(x.data(), 2, x.size(), f);
        std::fclose(f);
    }
}

void BM_G722EncodeVsFfmpeg(benchmark::State &state)
{
    constexpr u32 kRate = 16000;
    constexpr u32 kSeconds = 300;
    constexpr u32 kBlock = 320;
    ACM_S_ENC_OBJ *enc = MakeEncoder(4, 1, 1, 64, kBlock);
    if (enc == nullptr) {
        state.SkipWithError("G.722 set-up failed");
        return;
    }
    const std::vector<i16> x = bench::SpeechNoise(static_cast<size_t>(kRate) * kSeconds, 7);
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // chose.
    char dir[] = "/tmp/nuvi_g722_benchXXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string wav = std::string(dir) + "/in.wav";
    const std::string out = std::string(dir) + "/out.g722";
    const std::string log = std::string(dir) + "/ffmpeg.log";
    WriteWav16kMono(wav, x);
    // G.722 at 64 kbit/s turns two 16 kHz samples into one byte, so 2400000 bytes are expected;
    // one block's length is added as slack.
    std::vector<u8> stream(x.size() / 2 + kBlock);
    // A child process inherits the CPU set, so ffmpeg is held to the same core as the encoder it
    // is compared with.
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.repetitions = 5;
    pair.nameA = "acmenc";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        const auto start = std::chrono::steady_clock::now();
        size_t written = 0;
        // Takes whole blocks only. The 4800000 samples make exactly 15000 blocks of 320, so none
        // are left over.
        for (size_t pos = 0; pos + kBlock <= x.size(); pos += kBlock) {
            u32 bytes = 0;
            if (AcmEnc_Process(enc, x.data() + pos, kBlock, stream.data() + written, &bytes, nullptr) != ACM_ENC_OK) {
                *error = "AcmEnc_Process failed";
                return false;
            }
            written += bytes;
        }
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        // 300 s at 8000 bytes per second must give 2400000 bytes. Only the length is checked here;
        // the stream is not compared with ffmpeg's.
        if (written != x.size() / 2) {
            *error = "G.722 gave " + std::to_string(written) + " bytes";
            return false;
        }
        (*figures)["us_per_audio_s"] = took.count() / kSeconds;
        return true;
    };
    pair.nameB = "ffmpeg";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        // The -y option lets each repetition overwrite the output of the one before, and -nostdin
        // keeps ffmpeg from reading the terminal.
        if (!RunWithStderr({"ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-y", "-i", wav, "-c:a", "g722", "-f",
                            "g722", out},
                           log)) {
            *error = "ffmpeg failed";
            return false;
        }
        // User seconds for the whole file become microseconds per second of audio: 0.75 s of user
        // time gives 0.75 * 1e6 / 300 = 2500.
        const double user = FfmpegUserSeconds(ReadAll(log));
        if (user <= 0.0) {
            *error = "no -benchmark line";
            return false;
        }
        (*figures)["us_per_audio_s"] = user * 1e6 / kSeconds;
        return true;
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
    // The files go first, since rmdir removes only an empty folder.
    std::remove(wav.c_str());
    std::remove(out.c_str());
    std::remove(log.c_str());
    rmdir(dir);
    AcmEnc_Delete(enc);
}
BENCHMARK(BM_G722EncodeVsFfmpeg)
    ->Name("G.722 64 kbit/s encode through AcmEnc")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_G711EncodeVsTable(benchmark::State &state)
{
    constexpr u32 kBlock = 320;
    // 20 s at 8 kHz, 160000 samples or exactly 500 blocks, so the loops below need no check for a
    // partial block.
    constexpr size_t kSamples = 8000 * 20;
    ACM_S_ENC_OBJ *enc = MakeEncoder(0, 0, 1, 64, kBlock);
    if (enc == nullptr) {
        state.SkipWithError("G.711 set-up failed");
        return;
    }
    const std::vector<i16> x = bench::SpeechNoise(kSamples, 11);
    // The peer's table: the library's own code of every sample value.
    constexpr u32 kValues = 65536;
    // Rounded up to whole blocks, as the encoder takes 320 samples at a time: 65536 needs 205
    // blocks, or 65600 entries. The 64 extra inputs stay zero and their codes are cut off by the
    // resize below.
    constexpr u32 kPadded = (kValues + kBlock - 1) / kBlock * kBlock;
    std::vector<u8> table(kPadded);
    {
        std::vector<i16> all(kPadded);
        for (u32 i = 0; i < kValues; i++) {
            // The index is the sample's 16-bit pattern, so entry 65535 holds the code of -1 and
            // entry 32768 that of -32768. The lookup in the peer casts the same way and must stay
            // in step.
            all[i] = static_cast<i16>(static_cast<u16>(i));
        }
        // Works because a G.711 code depends on its own sample alone. Filling the table leaves no
        // history that could alter the codes produced in the timed runs.
        for (u32 pos = 0; pos < kPadded; pos += kBlock) {
            u32 bytes = 0;
            if (AcmEnc_Process(enc, all.data() + pos, kBlock, table.data() + pos, &bytes, nullptr) != ACM_ENC_OK) {
                state.SkipWithError("G.711 table fill failed");
                return;
            }
        }
        table.resize(kValues);
    }
    std::vector<u8> ours(kSamples), theirs(kSamples);
    cpu_set_t old = bench::PinTo(0);
    bench::Pair pair;
    pair.nameA = "acmenc";
    pair.a = [&](bench::Figures *figures, std::string *error) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t pos = 0; pos < kSamples; pos += kBlock) {
            u32 bytes = 0;
            // One sample gives one byte, so the same offset serves for input and output.
            if (AcmEnc_Process(enc, x.data() + pos, kBlock, ours.data() + pos, &bytes, nullptr) != ACM_ENC_OK) {
                *error = "AcmEnc_Process failed";
                return false;
            }
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(ours.data());
        (*figures)["ns_per_sample"] = took.count() / kSamples;
        return true;
    };
    pair.nameB = "table";
    pair.b = [&](bench::Figures *figures, std::string *error) {
        const auto start = std::chrono::steady_clock::now();
        for (size_t pos = 0; pos < kSamples; pos += kBlock) {
            for (size_t i = pos; i < pos + kBlock; i++) {
                theirs[i] = table[static_cast<u16>(x[i])];
            }
            benchmark::DoNotOptimize(theirs.data());
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        (*figures)["ns_per_sample"] = took.count() / kSamples;
        // Checked after the clock has stopped. It relies on the encoder's side having run first,
        // as ours holds only zeros until then.
        if (ours != theirs) {
            *error = "codes differ from the table's";
            return false;
        }
        return true;
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
    bench::RestoreCpus(old);
    AcmEnc_Delete(enc);
}
BENCHMARK(BM_G711EncodeVsTable)
    ->Name("G.711 mu-law encode through AcmEnc")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
