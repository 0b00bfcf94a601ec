// Crypto wrappers beside the same OpenSSL EVP calls made directly, on the
// same buffers: AES-256-CBC and SHA-256 (one call, and init-update-final) at
// 1 KiB, 64 KiB and 1 MiB, and base64 encoding and decoding of 1 MiB. Each
// wrapper runs interleaved with its direct peer (bench_pair.h); every call's
// result is checked, and each repetition's last output must equal the
// direct call's bytes.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench_main.h"
#include "bench_pair.h"
#include "nuvi_encrypt.h"

namespace {

// Each benchmark builds one input, wraps the two ways of processing it in Call lambdas and hands
// both to RunCase. RunCase runs the direct call once, untimed, to get the reference bytes, then
// bench::RunPair drives both sides through Repetition, which times a batch of calls and compares
// the last output. The lambdas hold the input by reference, so it has to stay alive until RunCase
// returns. A failure travels back as false plus a message in *error.
const u8 kKey[32] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                      17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32 };
// Both sides share this key and IV, which makes the CBC ciphertext deterministic and so comparable
// byte for byte.
const u8 kIv[16] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6 };
// 16 MiB gives 16384 calls at 1 KiB, 256 at 64 KiB and 16 at 1 MiB, so the sizes are timed over
// equal amounts of data.
constexpr size_t kBytesPerRepetition = 16u << 20;

// Repeatable bytes: 7, 38, 69 and so on, cut to eight bits, so index 8 gives 255 and index 9 gives
// 286 - 256 = 30.
std::vector<u8> Input(size_t n)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = static_cast<u8>(i * 31 + 7);
    }
    return v;
}

// One call: writes its output to *out; false with *error set when the call
// reported a failure.
using Call = std::function<bool(std::vector<u8> *out, std::string *error)>;

// Calls enough times for kBytesPerRepetition of input; MB/s of input. The
// last output must equal expect.
bool Repetition(const Call &call, size_t inputBytes, const std::vector<u8> &expect, bench::Figures *figures,
                std::string *error)
{
    // inputBytes must not be zero, as it is the divisor here. Inputs of 16 MiB or more get a fixed
    // four calls.
    const size_t calls = inputBytes >= kBytesPerRepetition ? 4 : kBytesPerRepetition / inputBytes;
    // Kept across the calls, so the vector's storage is normally grown by the first call and
    // reused by the later ones.
    std::vector<u8> out;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < calls; ++i) {
        if (!call(&out, error)) {
            return false;
        }
        // Keeps the compiler from treating the result as unused.
        benchmark::DoNotOptimize(out.data());
    }
    // The clock is read before the comparison below, which therefore costs the figure nothing. MB
    // are decimal: 16 calls of 1 MiB in 0.01 s give about 1678.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (out != expect) {
        *error = "output differs from the direct call's";
        return false;
    }
    (*figures)["mb_per_s"] = seconds > 0 ? static_cast<double>(calls * inputBytes) / seconds / 1e6 : 0;
    return true;
}

// The wrapper against its direct peer; the peer's own output is the reference.
void RunCase(benchmark::State &state, size_t inputBytes, const Call &wrapper, const Call &direct)
{
    // Filled before the pair is built, since both closures below read it by reference; they must
    // not run after this function returns.
    std::vector<u8> expect;
    std::string error;
    if (!direct(&expect, &error)) {
        state.SkipWithError(("direct call: " + error).c_str());
        return;
    }
    bench::Pair pair;
    pair.nameA = "wrapper";
    pair.a = [&](bench::Figures *figures, std::string *why) {
        return Repetition(wrapper, inputBytes, expect, figures, why);
    };
    pair.nameB = "direct";
    pair.b = [&](bench::Figures *figures, std::string *why) {
        return Repetition(direct, inputBytes, expect, figures, why);
    };
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

void BM_AesCbc(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    const Call wrapper = [&in](std::vector<u8> *out, std::string *error) {
        // Padding adds 1 to 16 bytes, and a whole block when the input is already a multiple of
        // 16: 1024 bytes become 1040.
        out->resize(in.size() + 16);
        u32 len = 0;
        // Zero means success here, unlike the digest wrappers below, which return 1.
        if (NUVI_CPYPT_EncryptForBinary(0, kKey, 32, kIv, 16, in.data(), static_cast<u32>(in.size()), out->data(),
                                        &len) != 0) {
            *error = "NUVI_CPYPT_EncryptForBinary failed";
            return false;
        }
        out->resize(len);
        return true;
    };
    const Call direct = [&in](std::vector<u8> *out, std::string *error) {
        out->resize(in.size() + 16);
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        int tail = 0;
        // Final writes the padded last block right behind the n bytes from Update; the chain stops
        // at the first step that fails.
        const bool ok = ctx != nullptr && EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, kIv, 1) == 1 &&
                        EVP_CipherUpdate(ctx, out->data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
                        EVP_CipherFinal_ex(ctx, out->data() + n, &tail) == 1;
        // Reached on success and failure alike; freeing a null context does nothing.
        EVP_CIPHER_CTX_free(ctx);
        if (!ok) {
            *error = "EVP AES-256-CBC failed";
            return false;
        }
        out->resize(static_cast<size_t>(n + tail));
        return true;
    };
    RunCase(state, in.size(), wrapper, direct);
}

void BM_Sha256(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    const Call wrapper = [&in](std::vector<u8> *out, std::string *error) {
        out->resize(32);
        u32 len = 0;
        if (NUVI_CRYPT_digest(0, in.data(), static_cast<u32>(in.size()), out->data(), &len) != 1 || len != 32) {
            *error = "NUVI_CRYPT_digest failed";
            return false;
        }
        return true;
    };
    const Call direct = [&in](std::vector<u8> *out, std::string *error) {
        out->resize(32);
        unsigned int len = 0;
        if (EVP_Digest(in.data(), in.size(), out->data(), &len, EVP_sha256(), nullptr) != 1 || len != 32) {
            *error = "EVP_Digest failed";
            return false;
        }
        return true;
    };
    RunCase(state, in.size(), wrapper, direct);
}

void BM_Sha256Steps(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    const Call wrapper = [&in](std::vector<u8> *out, std::string *error) {
        out->resize(32);
        NuviDigestCtx *ctx = nullptr;
        u32 len = 0;
        if (NUVI_CRYPT_digestInit(&ctx, 0) != 1) {
            *error = "NUVI_CRYPT_digestInit failed";
            return false;
        }
        // The result is kept instead of returning at once, so that Final still gets the context
        // after a failed update.
        const bool updated = NUVI_CRYPT_digestUpdate(ctx, in.data(), static_cast<u32>(in.size())) == 1;
        // Final stands first in the condition: with !updated ahead of it, short-circuiting would
        // skip the call.
        if (NUVI_CRYPT_digestFinal(&ctx, out->data(), &len) != 1 || !updated || len != 32) {
            *error = "NUVI_CRYPT_digestUpdate or Final failed";
            return false;
        }
        return true;
    };
    const Call direct = [&in](std::vector<u8> *out, std::string *error) {
        out->resize(32);
        // Creating and freeing the context belongs to each call, so its cost is in the direct
        // figure.
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        unsigned int len = 0;
        const bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1 &&
                        EVP_DigestUpdate(ctx, in.data(), in.size()) == 1 &&
                        EVP_DigestFinal_ex(ctx, out->data(), &len) == 1 && len == 32;
        EVP_MD_CTX_free(ctx);
        if (!ok) {
            *error = "EVP digest steps failed";
            return false;
        }
        return true;
    };
    RunCase(state, in.size(), wrapper, direct);
}

// The wrapper's allocated text beside OpenSSL's block encoder (it writes no
// allocation); both without the terminating zero.
void BM_Base64Encode(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    const Call wrapper = [&in](std::vector<u8> *out, std::string *error) {
        char *text = nullptr;
        const i32 n = NUVI_BASE64Encode(in.data(), static_cast<u32>(in.size()), &text);
        if (n <= 0 || text == nullptr) {
            *error = "NUVI_BASE64Encode failed";
            return false;
        }
        // Copied before the text is freed; the copy is part of the wrapper's measured time.
        out->assign(text, text + n);
        NUVI_BASE64Free(&text);
        return true;
    };
    const Call direct = [&in](std::vector<u8> *out, std::string *error) {
        // Room for the last partial group and the terminating zero: 1048576 bytes give 349525 * 4
        // + 8 = 1398108, while the text takes 1398104 plus the zero.
        out->resize(in.size() / 3 * 4 + 8);
        const int n = EVP_EncodeBlock(out->data(), in.data(), static_cast<int>(in.size()));
        if (n <= 0) {
            *error = "EVP_EncodeBlock failed";
            return false;
        }
        // n leaves out the terminating zero, so this cuts it off.
        out->resize(static_cast<size_t>(n));
        return true;
    };
    RunCase(state, in.size(), wrapper, direct);
}

// Decoding the wrapper's text; EVP_DecodeBlock's output keeps the zero
// bytes the padding stands for, so it is cut to the input's length.
void BM_Base64Decode(benchmark::State &state)
{
    const auto raw = Input(static_cast<size_t>(state.range(0)));
    char *encoded = nullptr;
    const i32 n = NUVI_BASE64Encode(raw.data(), static_cast<u32>(raw.size()), &encoded);
    if (n <= 0) {
        state.SkipWithError("NUVI_BASE64Encode failed");
        return;
    }
    const std::string text(encoded, static_cast<size_t>(n));
    NUVI_BASE64Free(&encoded);
    const Call wrapper = [&text](std::vector<u8> *out, std::string *error) {
        char *bytes = nullptr;
        const i32 len = NUVI_BASE64Decode(text.data(), static_cast<u32>(text.size()), &bytes);
        if (len <= 0 || bytes == nullptr) {
            *error = "NUVI_BASE64Decode failed";
            return false;
        }
        out->assign(bytes, bytes + len);
        NUVI_BASE64Free(&bytes);
        return true;
    };
    const size_t want = raw.size();
    const Call direct = [&text, want](std::vector<u8> *out, std::string *error) {
        out->resize(text.size() / 4 * 3 + 8);
        const int len = EVP_DecodeBlock(out->data(), reinterpret_cast<const unsigned char *>(text.data()),
                                        static_cast<int>(text.size()));
        // A longer result is expected: 1 MiB leaves one byte over after groups of three, so the
        // text ends in two padding characters and the decoder returns 1048578. An error, -1, also
        // falls below want.
        if (len < static_cast<int>(want)) {
            *error = "EVP_DecodeBlock failed";
            return false;
        }
        out->resize(want);
        return true;
    };
    std::string error;
    std::vector<u8> decoded;
    // RunCase takes the direct output as its reference, so that output is first checked against
    // the raw bytes.
    if (!direct(&decoded, &error) || decoded != raw) {
        state.SkipWithError("the direct decode does not give the input back");
        return;
    }
    // The rate counts decoded bytes, not the longer base64 text.
    RunCase(state, raw.size(), wrapper, direct);
}

}  // namespace

// One iteration is enough because Repetition does its own looping and timing.
BENCHMARK(BM_AesCbc)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sha256)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sha256Steps)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Base64Encode)->Arg(1 << 20)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Base64Decode)->Arg(1 << 20)->Iterations(1)->UseRealTime();
NUVI_BENCH_MAIN();
