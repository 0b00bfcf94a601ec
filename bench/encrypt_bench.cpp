// Crypto wrappers beside the same OpenSSL EVP calls made directly, on the
// same buffers: AES-256-CBC and SHA-256 at 1 KiB, 64 KiB and 1 MiB, and
// base64 encoding and decoding of 1 MiB.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "bench_main.h"
#include "nuvi_encrypt.h"

namespace {

const u8 kKey[32] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                      17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32 };
const u8 kIv[16] = { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6 };

std::vector<u8> Input(size_t n)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = static_cast<u8>(i * 31 + 7);
    }
    return v;
}

void BM_AesCbcWrapper(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    std::vector<u8> out(in.size() + 16);
    for (auto _ : state) {
        u32 len = 0;
        u32 r = NUVI_CPYPT_EncryptForBinary(0, kKey, 32, kIv, 16, in.data(), static_cast<u32>(in.size()), out.data(),
                                            &len);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_AesCbcDirect(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    std::vector<u8> out(in.size() + 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        int tail = 0;
        EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, kIv, 1);
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
        EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256Wrapper(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    u8 md[32];
    for (auto _ : state) {
        u32 len = 0;
        benchmark::DoNotOptimize(NUVI_CRYPT_digest(0, in.data(), static_cast<u32>(in.size()), md, &len));
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256Direct(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    u8 md[32];
    for (auto _ : state) {
        unsigned int len = 0;
        benchmark::DoNotOptimize(EVP_Digest(in.data(), in.size(), md, &len, EVP_sha256(), nullptr));
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256StepsWrapper(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    u8 md[32];
    for (auto _ : state) {
        NuviDigestCtx *ctx = nullptr;
        u32 len = 0;
        NUVI_CRYPT_digestInit(&ctx, 0);
        NUVI_CRYPT_digestUpdate(ctx, in.data(), static_cast<u32>(in.size()));
        NUVI_CRYPT_digestFinal(&ctx, md, &len);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256StepsDirect(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    u8 md[32];
    for (auto _ : state) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        unsigned int len = 0;
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        EVP_DigestUpdate(ctx, in.data(), in.size());
        EVP_DigestFinal_ex(ctx, md, &len);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(md);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64Encode(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        char *out = nullptr;
        benchmark::DoNotOptimize(NUVI_BASE64Encode(in.data(), static_cast<u32>(in.size()), &out));
        NUVI_BASE64Free(&out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// OpenSSL's own block encoder as the reference (it writes no allocation).
void BM_Base64EncodeEvp(benchmark::State &state)
{
    const auto in = Input(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> out(in.size() / 3 * 4 + 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), in.data(), static_cast<int>(in.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64Decode(benchmark::State &state)
{
    const auto raw = Input(static_cast<size_t>(state.range(0)));
    char *text = nullptr;
    const i32 n = NUVI_BASE64Encode(raw.data(), static_cast<u32>(raw.size()), &text);
    for (auto _ : state) {
        char *out = nullptr;
        benchmark::DoNotOptimize(NUVI_BASE64Decode(text, static_cast<u32>(n), &out));
        NUVI_BASE64Free(&out);
    }
    NUVI_BASE64Free(&text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Base64DecodeEvp(benchmark::State &state)
{
    const auto raw = Input(static_cast<size_t>(state.range(0)));
    char *text = nullptr;
    const i32 n = NUVI_BASE64Encode(raw.data(), static_cast<u32>(raw.size()), &text);
    std::vector<unsigned char> out(raw.size() + 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), reinterpret_cast<unsigned char *>(text), n));
    }
    NUVI_BASE64Free(&text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_AesCbcWrapper)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_AesCbcDirect)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Sha256Wrapper)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Sha256Direct)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Sha256StepsWrapper)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Sha256StepsDirect)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Base64Encode)->Arg(1 << 20);
BENCHMARK(BM_Base64EncodeEvp)->Arg(1 << 20);
BENCHMARK(BM_Base64Decode)->Arg(1 << 20);
BENCHMARK(BM_Base64DecodeEvp)->Arg(1 << 20);
NUVI_BENCH_MAIN();
