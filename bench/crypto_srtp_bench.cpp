// SRTP protect and unprotect of 1200-byte RTP packets, our sessions beside
// libsrtp2 in the same program, for AES_CM_128_HMAC_SHA1_80 and
// AEAD_AES_256_GCM, interleaved repetition by repetition (bench_pair.h).
// Each side copies the packet into its buffer per call. Every packet is
// checked off the clock: a protected one must equal libsrtp2's protection
// of it byte for byte, an unprotected one the plain packet.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include "bench_main.h"
#include "bench_pair.h"
#include "crypto_srtp.h"

namespace {

const u32 kLen = 1200;
// Sequence numbers run 0 to 4095, so the 16-bit field never wraps within a session and the
// rollover counter that goes into the packet index stays 0.
const u32 kBatch = 4096;   // packets of one session, sequence numbers 0 ..
const int kRounds = 4;      // sessions per repetition

// One row configures both sides: encAlg and authAlg select the suite for our session, policy fills
// in the same suite for libsrtp2. The lengths must agree with what policy sets, because libsrtp2
// is handed key and salt as bare bytes without a length.
struct Suite {
    u32 encAlg;
    u32 authAlg;
    u32 keyLen;
    u32 saltLen;
    u32 authKeyLen;
    void (*policy)(srtp_crypto_policy_t *);
};

// The benchmark argument indexes this table unchecked, so a new Arg needs a row here first. GCM
// makes its own tag, hence no authentication algorithm or key in its row, and its salt is 12 bytes
// where the counter mode suite takes 14.
const Suite kSuites[] = {
    {CRYPTO_ALG_AES_CTR_128, CRYPTO_ALG_HMAC_SHA1_80, 16, 14, 20, srtp_crypto_policy_set_rtp_default},
    {CRYPTO_ALG_AES_GCM_256, 0, 32, 12, 0, srtp_crypto_policy_set_aes_gcm_256_16_auth},
};


// Builds our session's configuration from fixed byte patterns (key 1, 6, 11 ..., salt 2, 5, 8
// ...). PeerCreate reads key and salt back out of the result, so both libraries work from the same
// secrets and their output can be compared byte for byte.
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

// Returns nullptr when libsrtp2 refuses the policy; otherwise the caller owns the session and must
// release it with srtp_dealloc.
srtp_t PeerCreate(const Suite &s, const SrtpSecureCrypto &c, bool inbound)
{
    // A function-local static, so srtp_init runs once per process, ahead of the first srtp_create.
    static bool inited = srtp_init() == srtp_err_status_ok;
    (void)inited;
    // libsrtp2 expects the salt directly behind the master key in one buffer: 16 + 14 = 30 bytes
    // for the first suite, 32 + 12 = 44 for the second.
    std::vector<u8> key(c.keys[0].masterKey, c.keys[0].masterKey + s.keyLen);
    key.insert(key.end(), c.keys[0].salt, c.keys[0].salt + s.saltLen);
    srtp_policy_t pol;
    memset(&pol, 0, sizeof(pol));
    s.policy(&pol.rtp);
    s.policy(&pol.rtcp);
    // The wildcard matches whatever SSRC the packets carry, but it fixes the direction: outbound
    // for srtp_protect, inbound for srtp_unprotect.
    pol.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
    pol.key = key.data();
    pol.window_size = 128;
    srtp_t ctx = nullptr;
    return srtp_create(&ctx, &pol) == srtp_err_status_ok ? ctx : nullptr;
}

// A 12-byte RTP header (version 2, payload type 96, big-endian sequence number) and a payload of
// repeating counter bytes. Only the sequence number varies: 258 gives header bytes 1 and 2. Equal
// arguments give equal packets, which the comparisons rely on.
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
        // srtp_protect works in place and appends the tag, so the buffer needs the trailer room
        // beforehand. n goes in as 1200 and comes back as 1210 with the 80-bit tag or 1216 with
        // GCM's 16 bytes; the later resize cuts the unused rest.
        p.resize(kLen + SRTP_MAX_TRAILER_LEN);
        int n = static_cast<int>(kLen);
        srtp_protect(tx, p.data(), &n);
        p.resize(static_cast<size_t>(n));
        out.push_back(p);
    }
    srtp_dealloc(tx);
    return out;
}

using Clock = std::chrono::steady_clock;

// The outputs of one round, a buffer per packet, and their lengths.
struct Outputs {
    // Allocated before the clock starts, so the timed loop writes into existing memory, and every
    // packet of a round is kept for the check after it.
    explicit Outputs(size_t size) : bytes(kBatch, std::vector<u8>(size)), lengths(kBatch) {}
    std::vector<std::vector<u8>> bytes;
    std::vector<size_t> lengths;
};

bool SameAs(const Outputs &got, const std::vector<std::vector<u8>> &expected, std::string *error)
{
    for (u32 i = 0; i < kBatch; i++) {
        // Lengths are compared first, so memcmp never reads past the end of the expected packet.
        if (got.lengths[i] != expected[i].size() || memcmp(got.bytes[i].data(), expected[i].data(), got.lengths[i]) != 0) {
            *error = "packet " + std::to_string(i) + " differs from the expected bytes";
            return false;
        }
    }
    return true;
}

// kRounds rounds of kBatch calls of one side, each round on a fresh session
// (made off the clock) and checked against expected; nanoseconds per packet.
template <class Session, class Call>
bool Rounds(Session open, Call call, size_t outSize, const std::vector<std::vector<u8>> &expected,
            bench::Figures *figures, std::string *error)
{
    Outputs out(outSize);
    Clock::duration spent{};
    for (int r = 0; r < kRounds; r++) {
        // Each round repeats sequence numbers 0 to 4095, which a used libsrtp2 session would
        // reject as replays. The session is destroyed at the end of the loop body, after the time
        // has been taken.
        auto session = open();
        if (!session) {
            *error = "session";
            return false;
        }
        const Clock::time_point start = Clock::now();
        for (u32 i = 0; i < kBatch; i++) {
            if (!call(*session, i, out.bytes[i].data(), &out.lengths[i])) {
                *error = "call failed at packet " + std::to_string(i);
                return false;
            }
        }
        // Added up before the comparison, which therefore costs nothing in the result. The figure
        // is written only once all rounds have passed: 4 x 4096 = 16384 packets, so 16.384 ms in
        // total would be 1000 ns per packet.
        spent += Clock::now() - start;
        if (!SameAs(out, expected, error)) {
            return false;
        }
    }
    (*figures)["ns_per_packet"] =
        std::chrono::duration<double, std::nano>(spent).count() / (static_cast<double>(kBatch) * kRounds);
    return true;
}

// Owns the handle and would destroy it twice if copied, so it is only passed around inside a
// unique_ptr.
struct OurSession {
    CryptoSession *ses = nullptr;
    ~OurSession() { SrtpDestory(&ses); }
};

struct PeerSession {
    srtp_t ctx = nullptr;
    ~PeerSession()
    {
        // ctx is still null when PeerCreate failed and OpenPeer drops the holder.
        if (ctx != nullptr) {
            srtp_dealloc(ctx);
        }
    }
};

std::unique_ptr<OurSession> OpenOurs(const SrtpSecureCrypto &c)
{
    auto s = std::make_unique<OurSession>();
    // The explicit move is needed: the returned value is a conditional expression, not a plain
    // local name, so it would otherwise be a copy, which unique_ptr forbids.
    return CryptoSessionCreate(CRYPTO_EN_SRTP, &c, &s->ses) == 0 ? std::move(s) : nullptr;
}

std::unique_ptr<PeerSession> OpenPeer(const Suite &suite, const SrtpSecureCrypto &c, bool inbound)
{
    auto s = std::make_unique<PeerSession>();
    s->ctx = PeerCreate(suite, c, inbound);
    return s->ctx != nullptr ? std::move(s) : nullptr;
}

void RunAgainstLibsrtp(benchmark::State &state, const bench::Side &ours, const bench::Side &theirs)
{
    bench::Pair pair;
    pair.nameA = "ours";
    pair.a = ours;
    pair.nameB = "libsrtp";
    pair.b = theirs;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

void BM_ProtectVsLibsrtp(benchmark::State &state)
{
    const Suite &s = kSuites[state.range(0)];
    const SrtpSecureCrypto c = Config(s);
    // libsrtp2's output is the reference for both sides; its own timed runs must reproduce it too.
    const auto expected = Protected(s, c);
    std::vector<std::vector<u8>> plain;
    for (u32 i = 0; i < kBatch; i++) {
        plain.push_back(Packet(static_cast<u16>(i)));
    }
    std::vector<u8> buf(kLen);
    const bench::Side ours = [&](bench::Figures *figures, std::string *error) {
        return Rounds([&] { return OpenOurs(c); },
                      [&](OurSession &session, u32 i, u8 *out, size_t *length) {
                          // SrtpEncrypt reads from buf and writes to out, while srtp_protect below
                          // works within out. Each side thus pays for exactly one copy of the
                          // packet.
                          memcpy(buf.data(), plain[i].data(), kLen);
                          u32 n = 0;
                          const bool ok = SrtpEncrypt(session.ses, buf.data(), kLen, out, &n) == 0;
                          *length = n;
                          return ok;
                      },
                      kLen + SRTP_OUT_MARGIN, expected, figures, error);
    };
    const bench::Side theirs = [&](bench::Figures *figures, std::string *error) {
        return Rounds([&] { return OpenPeer(s, c, false); },
                      [&](PeerSession &session, u32 i, u8 *out, size_t *length) {
                          memcpy(out, plain[i].data(), kLen);
                          int n = static_cast<int>(kLen);
                          const bool ok = srtp_protect(session.ctx, out, &n) == srtp_err_status_ok;
                          *length = static_cast<size_t>(n);
                          return ok;
                      },
                      kLen + SRTP_MAX_TRAILER_LEN, expected, figures, error);
    };
    RunAgainstLibsrtp(state, ours, theirs);
}

void BM_UnprotectVsLibsrtp(benchmark::State &state)
{
    const Suite &s = kSuites[state.range(0)];
    const SrtpSecureCrypto c = Config(s);
    // Here the protected batch is the input and the plain packets are the expected result, the
    // reverse of the protect case.
    const auto packets = Protected(s, c);
    std::vector<std::vector<u8>> plain;
    for (u32 i = 0; i < kBatch; i++) {
        plain.push_back(Packet(static_cast<u16>(i)));
    }
    // Room for the longest protected packet, since p.size() bytes are copied in, not kLen.
    std::vector<u8> buf(kLen + SRTP_MAX_TRAILER_LEN);
    const bench::Side ours = [&](bench::Figures *figures, std::string *error) {
        return Rounds([&] { return OpenOurs(c); },
                      [&](OurSession &session, u32 i, u8 *out, size_t *length) {
                          const auto &p = packets[i];
                          memcpy(buf.data(), p.data(), p.size());
                          u32 n = 0;
                          const bool ok =
                              SrtpDecrypt(session.ses, buf.data(), static_cast<u32>(p.size()), out, &n) == 0;
                          *length = n;
                          return ok;
                      },
                      kLen + SRTP_MAX_TRAILER_LEN + SRTP_OUT_MARGIN, plain, figures, error);
    };
    const bench::Side theirs = [&](bench::Figures *figures, std::string *error) {
        return Rounds([&] { return OpenPeer(s, c, true); },
                      [&](PeerSession &session, u32 i, u8 *out, size_t *length) {
                          const auto &p = packets[i];
                          memcpy(out, p.data(), p.size());
                          // In: the protected length with its tag; out: the plain length, which
                          // SameAs requires to be 1200.
                          int n = static_cast<int>(p.size());
                          const bool ok = srtp_unprotect(session.ctx, out, &n) == srtp_err_status_ok;
                          *length = static_cast<size_t>(n);
                          return ok;
                      },
                      kLen + SRTP_MAX_TRAILER_LEN, plain, figures, error);
    };
    RunAgainstLibsrtp(state, ours, theirs);
}

/* Argument: 0 AES_CM_128_HMAC_SHA1_80, 1 AEAD_AES_256_GCM. */
BENCHMARK(BM_ProtectVsLibsrtp)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnprotectVsLibsrtp)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

NUVI_BENCH_MAIN();
