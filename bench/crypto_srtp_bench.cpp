// SRTP protect and unprotect of 1200-byte RTP packets, our sessions beside
// libsrtp2 in the same program, for AES_CM_128_HMAC_SHA1_80 and
// AEAD_AES_256_GCM. Each side copies the packet into its buffer per call.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include "bench_main.h"
#include "crypto_srtp.h"

namespace {

const u32 kLen = 1200;
const u32 kBatch = 4096;

struct Suite {
    u32 encAlg;
    u32 authAlg;
    u32 keyLen;
    u32 saltLen;
    u32 authKeyLen;
    void (*policy)(srtp_crypto_policy_t *);
};

const Suite kSuites[] = {
    {CRYPTO_ALG_AES_CTR_128, CRYPTO_ALG_HMAC_SHA1_80, 16, 14, 20, srtp_crypto_policy_set_rtp_default},
    {CRYPTO_ALG_AES_GCM_256, 0, 32, 12, 0, srtp_crypto_policy_set_aes_gcm_256_16_auth},
};


SrtpSecureCrypto Config(const Suite &s)
{
    SrtpSecureCrypto c;
    memset(&c, 0, sizeof(c));
    c.encAlg = s.encAlg;
    c.authAlg = s.authAlg;
    c.isRtpEnc = 1;
    c.isRtpAuth = s.authAlg != 0 ? 1 : 0;
    c.keyNum = 1;
    c.keys[0].masterKeyLen = static_cast<u8>(s.keyLen);
    c.keys[0].saltLen = static_cast<u8>(s.saltLen);
    for (u32 i = 0; i < s.keyLen; i++) {
        c.keys[0].masterKey[i] = static_cast<u8>(i * 5 + 1);
    }
    for (u32 i = 0; i < s.saltLen; i++) {
        c.keys[0].salt[i] = static_cast<u8>(i * 3 + 2);
    }
    c.rtpKeyLen = s.keyLen;
    c.rtpAuthKeyLen = s.authKeyLen;
    c.rtpSaltLen = s.saltLen;
    return c;
}

srtp_t PeerCreate(const Suite &s, const SrtpSecureCrypto &c, bool inbound)
{
    static bool inited = srtp_init() == srtp_err_status_ok;
    (void)inited;
    std::vector<u8> key(c.keys[0].masterKey, c.keys[0].masterKey + s.keyLen);
    key.insert(key.end(), c.keys[0].salt, c.keys[0].salt + s.saltLen);
    srtp_policy_t pol;
    memset(&pol, 0, sizeof(pol));
    s.policy(&pol.rtp);
    s.policy(&pol.rtcp);
    pol.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
    pol.key = key.data();
    pol.window_size = 128;
    srtp_t ctx = nullptr;
    return srtp_create(&ctx, &pol) == srtp_err_status_ok ? ctx : nullptr;
}

std::vector<u8> Packet(u16 seq)
{
    std::vector<u8> p(kLen);
    const u8 head[12] = {0x80, 96, static_cast<u8>(seq >> 8), static_cast<u8>(seq), 0, 0, 1, 0, 0x12, 0x34, 0x56, 0x78};
    memcpy(p.data(), head, sizeof(head));
    for (u32 i = 12; i < kLen; i++) {
        p[i] = static_cast<u8>(i);
    }
    return p;
}

/* A batch of protected packets, made by libsrtp2, with increasing sequence numbers. */
std::vector<std::vector<u8>> Protected(const Suite &s, const SrtpSecureCrypto &c)
{
    srtp_t tx = PeerCreate(s, c, false);
    std::vector<std::vector<u8>> out;
    for (u32 i = 0; i < kBatch; i++) {
        std::vector<u8> p = Packet(static_cast<u16>(i));
        p.resize(kLen + SRTP_MAX_TRAILER_LEN);
        int n = static_cast<int>(kLen);
        srtp_protect(tx, p.data(), &n);
        p.resize(static_cast<size_t>(n));
        out.push_back(p);
    }
    srtp_dealloc(tx);
    return out;
}

void BM_OursProtect(benchmark::State &state)
{
    const Suite &s = kSuites[state.range(0)];
    const SrtpSecureCrypto c = Config(s);
    CryptoSession *ses = nullptr;
    if (CryptoSessionCreate(CRYPTO_EN_SRTP, &c, &ses) != 0) {
        state.SkipWithError("create");
        return;
    }
    std::vector<u8> in = Packet(0);
    std::vector<u8> buf(kLen);
    std::vector<u8> out(kLen + SRTP_OUT_MARGIN);
    u16 seq = 0;
    for (auto _ : state) {
        in[2] = static_cast<u8>(seq >> 8);
        in[3] = static_cast<u8>(seq++);
        memcpy(buf.data(), in.data(), kLen);
        u32 n = 0;
        if (SrtpEncrypt(ses, buf.data(), kLen, out.data(), &n) != 0) {
            state.SkipWithError("protect");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SrtpDestory(&ses);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLen);
}

void BM_LibsrtpProtect(benchmark::State &state)
{
    const Suite &s = kSuites[state.range(0)];
    const SrtpSecureCrypto c = Config(s);
    srtp_t tx = PeerCreate(s, c, false);
    if (tx == nullptr) {
        state.SkipWithError("create");
        return;
    }
    std::vector<u8> in = Packet(0);
    std::vector<u8> buf(kLen + SRTP_MAX_TRAILER_LEN);
    u16 seq = 0;
    for (auto _ : state) {
        in[2] = static_cast<u8>(seq >> 8);
        in[3] = static_cast<u8>(seq++);
        memcpy(buf.data(), in.data(), kLen);
        int n = static_cast<int>(kLen);
        if (srtp_protect(tx, buf.data(), &n) != srtp_err_status_ok) {
            state.SkipWithError("protect");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    srtp_dealloc(tx);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLen);
}

void BM_OursUnprotect(benchmark::State &state)
{
    const Suite &s = kSuites[state.range(0)];
    const SrtpSecureCrypto c = Config(s);
    const auto pkts = Protected(s, c);
    CryptoSession *ses = nullptr;
    CryptoSessionCreate(CRYPTO_EN_SRTP, &c, &ses);
    std::vector<u8> buf(kLen + SRTP_MAX_TRAILER_LEN);
    std::vector<u8> out(kLen + SRTP_MAX_TRAILER_LEN + SRTP_OUT_MARGIN);
    u32 i = 0;
    for (auto _ : state) {
        if (i == kBatch) {
            state.PauseTiming();
            SrtpDestory(&ses);
            CryptoSessionCreate(CRYPTO_EN_SRTP, &c, &ses);
            i = 0;
            state.ResumeTiming();
        }
        const auto &p = pkts[i++];
        memcpy(buf.data(), p.data(), p.size());
        u32 n = 0;
        if (SrtpDecrypt(ses, buf.data(), static_cast<u32>(p.size()), out.data(), &n) != 0) {
            state.SkipWithError("unprotect");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    SrtpDestory(&ses);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLen);
}

void BM_LibsrtpUnprotect(benchmark::State &state)
{
    const Suite &s = kSuites[state.range(0)];
    const SrtpSecureCrypto c = Config(s);
    const auto pkts = Protected(s, c);
    srtp_t rx = PeerCreate(s, c, true);
    std::vector<u8> buf(kLen + SRTP_MAX_TRAILER_LEN);
    u32 i = 0;
    for (auto _ : state) {
        if (i == kBatch) {
            state.PauseTiming();
            srtp_dealloc(rx);
            rx = PeerCreate(s, c, true);
            i = 0;
            state.ResumeTiming();
        }
        const auto &p = pkts[i++];
        memcpy(buf.data(), p.data(), p.size());
        int n = static_cast<int>(p.size());
        if (srtp_unprotect(rx, buf.data(), &n) != srtp_err_status_ok) {
            state.SkipWithError("unprotect");
            break;
        }
        benchmark::DoNotOptimize(buf.data());
    }
    srtp_dealloc(rx);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLen);
}

/* Argument: 0 AES_CM_128_HMAC_SHA1_80, 1 AEAD_AES_256_GCM. */
BENCHMARK(BM_OursProtect)->Arg(0)->Arg(1);
BENCHMARK(BM_LibsrtpProtect)->Arg(0)->Arg(1);
BENCHMARK(BM_OursUnprotect)->Arg(0)->Arg(1);
BENCHMARK(BM_LibsrtpUnprotect)->Arg(0)->Arg(1);

}  // namespace

NUVI_BENCH_MAIN();
