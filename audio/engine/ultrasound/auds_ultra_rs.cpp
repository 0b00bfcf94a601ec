/*
 * Reed-Solomon over GF(2^8) for the ultrasonic beacon (auds_ultra_rs.h):
 * constant exp/log tables, the generator, the systematic encoder and the
 * decoder (syndromes, Berlekamp-Massey, Chien search over the shortened
 * word, Forney).
 */
#include "auds_ultra_rs.h"

#include <cstring>

namespace cppecc {

// Shared by decodeInit, rsencode and decode. Encoding needs the generator that decodeInit leaves
// here, and encoding and decoding both overwrite the scratch fields, so calls must not overlap.
RSContext gcontext;

namespace {

constexpr int kPrimitive = 0x11D;

struct Tables {
    u8 exp[255];
    int log[256];
};

constexpr Tables BuildTables()
{
    Tables t{};
    int x = 1;
    // Doubling visits each non-zero byte exactly once in 255 steps, so log is the full inverse of
    // exp. After i = 7, x goes from 0x80 to 0x100 and is reduced to 0x1D, giving exp[8] = 0x1D and
    // log[0x1D] = 8.
    for (int i = 0; i < 255; i++) {
        t.exp[i] = static_cast<u8>(x);
        t.log[x] = i;
        x <<= 1;
        if ((x & 0x100) != 0) {
            x ^= kPrimitive;
        }
    }
    t.log[0] = 0;  // not used
    return t;
}

constexpr Tables kTables = BuildTables();

int Mod255(int e)
{
    // The remainder takes the sign of the dividend, so a negative exponent needs the extra 255: -3
    // becomes 252, while -255 becomes 0.
    e %= 255;
    return e < 0 ? e + 255 : e;
}

// Chien search for L = 1 and 2 and the general case; the roots X = alpha^i
// (0 <= i < n) go to ctx->errpos. False when not all L lie inside the word.
bool ChienOne(RSContext *ctx, int n)
{
    // With sigma = 1 + s1 x the locator is s1 itself, so no search is needed. A logarithm of n or
    // more names a position the shortened word does not have.
    const u8 x = ctx->sigma[1];
    if (x == 0 || gf_log(x) >= n) {
        return false;
    }
    ctx->errpos[0] = x;
    return true;
}

bool ChienTwo(int n, u8 sum, u8 product, int from, u8 *out)
{
    // The sum of both locators is sigma[1] and their product sigma[2], so each x1 fixes x2 and
    // only the product is left to test.
    for (int i = from; i < n; i++) {
        const u8 x1 = gf_exp(i);
        const u8 x2 = gf_add(x1, sum);
        if (x2 == 0 || gf_mul(x1, x2) != product) {
            continue;
        }
        const int l2 = gf_log(x2);
        // Equal roots (sum 0) give l2 == i and are refused. As i rises, a valid pair is met first
        // at its smaller exponent, so the order test loses none.
        if (i < l2 && l2 < n) {
            out[0] = x1;
            out[1] = x2;
            return true;
        }
    }
    return false;
}

bool ChienMany(RSContext *ctx, int n, int degree)
{
    // The roots of sigma are the inverses of the locators, hence the exponent -i. A repeated root,
    // or one outside the word, leaves found below degree.
    int found = 0;
    for (int i = 0; i < n && found < degree; i++) {
        if (gf_omega_value(degree + 1, ctx->sigma, Mod255(-i)) == 0) {
            ctx->errpos[found++] = gf_exp(i);
        }
    }
    return found == degree;
}

bool rs_chien_search(RSContext *ctx, int n, int degree)
{
    if (degree == 1) {
        return ChienOne(ctx, n);
    }
    if (degree == 2) {
        return ChienTwo(n, ctx->sigma[1], ctx->sigma[2], 0, ctx->errpos);
    }
    return ChienMany(ctx, n, degree);
}

// Berlekamp-Massey over the nsym syndromes; sigma (lowest first, sigma[0] =
// 1) and its degree L.
int rs_modified_berlekamp_massey(RSContext *ctx, int nsym)
{
    // c is the current locator, b the one from before the last length change, and shift the power
    // of x by which b is applied. t keeps the old c, which b needs if the length grows.
    u8 c[kMaxParity + 1] = {1};
    u8 b[kMaxParity + 1] = {1};
    u8 t[kMaxParity + 1];
    int len = 0;
    int shift = 1;
    u8 lastDelta = 1;
    for (int r = 0; r < nsym; r++) {
        u8 delta = ctx->syndromes[r];
        for (int i = 1; i <= len; i++) {
            delta = gf_add(delta, gf_mul(c[i], ctx->syndromes[r - i]));
        }
        if (delta == 0) {
            shift++;
            continue;
        }
        const u8 scale = gf_div(delta, lastDelta);
        memcpy(t, c, sizeof(t));
        for (int i = 0; i + shift <= nsym; i++) {
            c[i + shift] = gf_add(c[i + shift], gf_mul(scale, b[i]));
        }
        // With len 0 a non-zero syndrome at r = 0 raises len to 1; a mismatch at r = 1 then fails
        // 2 <= 1 and only adjusts the coefficients.
        if (2 * len <= r) {
            len = r + 1 - len;
            memcpy(b, t, sizeof(b));
            lastDelta = delta;
            shift = 1;
        } else {
            shift++;
        }
    }
    memset(ctx->sigma, 0, sizeof(ctx->sigma));
    for (int i = 0; i <= len && i < kMaxParity; i++) {
        ctx->sigma[i] = c[i];
    }
    return len;
}

// Forney: byte n - 1 - log X of buf gets X * Omega(1/X) / sigma'(1/X).
bool rs_error_correct_forney(RSContext *ctx, int n, int nsym, int degree)
{
    (void)gf_poly_mul_len(ctx->omega, nsym, ctx->syndromes, degree + 1, ctx->sigma, degree);
    // The generator's roots start at alpha^0, which is why the magnitude carries the factor X.
    // Byte 0 is the highest power: with n = 17 and log X = 0, byte 16 is corrected.
    for (int j = 0; j < degree; j++) {
        const u8 x = ctx->errpos[j];
        const int inv = Mod255(-gf_log(x));
        const u8 num = gf_mul(x, gf_omega_value(degree, ctx->omega, inv));
        const u8 den = gf_sigma_dash_value(degree + 1, ctx->sigma, inv);
        if (den == 0) {
            return false;
        }
        ctx->work[n - 1 - gf_log(x)] ^= gf_div(num, den);
    }
    return true;
}

}  // namespace

u8 gf_exp(int e)
{
    return kTables.exp[Mod255(e)];
}

int gf_log(u8 a)
{
    // Zero yields 0, the same as log(1), so callers must test for zero first.
    return kTables.log[a];
}

u8 gf_add(u8 a, u8 b)
{
    return static_cast<u8>(a ^ b);
}

u8 gf_mul(u8 a, u8 b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    return gf_exp(gf_log(a) + gf_log(b));
}

u8 gf_mulexp(u8 a, int e)
{
    return a == 0 ? 0 : gf_exp(gf_log(a) + e);
}

u8 gf_div(u8 a, u8 b)
{
    // A zero numerator wins, so 0 / 0 is 0. Any other value over zero gives 255, which is also an
    // ordinary field element; gf_inverse(0) returns it too.
    if (a == 0) {
        return 0;
    }
    if (b == 0) {
        return 255;
    }
    return gf_exp(gf_log(a) - gf_log(b));
}

u8 gf_divexp(u8 a, int e)
{
    return a == 0 ? 0 : gf_exp(gf_log(a) - e);
}

u8 gf_pow(u8 a, int n)
{
    if (n == 0) {
        return 1;
    }
    if (a == 0) {
        return 0;
    }
    return gf_exp(static_cast<int>((static_cast<long>(gf_log(a)) * n) % 255));
}

u8 gf_inverse(u8 a)
{
    return gf_div(1, a);
}

void gf_poly_scale(int len, u8 *out, const u8 *p, u8 c)
{
    for (int i = 0; i < len; i++) {
        out[i] = gf_mul(p[i], c);
    }
}

int gf_poly_add(u8 *out, int lenP, const u8 *p, int lenQ, const u8 *q)
{
    // Coefficients are highest first, so the shorter polynomial is aligned at the end: with
    // lengths 3 and 2, q[0] lands in out[1].
    const int len = lenP > lenQ ? lenP : lenQ;
    for (int i = 0; i < len; i++) {
        out[i] = 0;
    }
    for (int i = 0; i < lenP; i++) {
        out[i + len - lenP] = p[i];
    }
    for (int i = 0; i < lenQ; i++) {
        out[i + len - lenQ] ^= q[i];
    }
    return len;
}

int gf_poly_mul(u8 *out, int lenP, const u8 *p, int lenQ, const u8 *q)
{
    // out is cleared before the inputs are read, so it must not overlap them; this is why
    // rs_generator_poly multiplies into tmp.
    const int len = lenP + lenQ - 1;
    for (int i = 0; i < len; i++) {
        out[i] = 0;
    }
    for (int i = 0; i < lenP; i++) {
        for (int j = 0; j < lenQ; j++) {
            out[i + j] ^= gf_mul(p[i], q[j]);
        }
    }
    return len;
}

int gf_poly_mul_len(u8 *out, int lenP, const u8 *p, int lenQ, const u8 *q, int lenOut)
{
    for (int i = 0; i < lenOut; i++) {
        u8 v = 0;
        for (int j = 0; j <= i && j < lenP; j++) {
            if (i - j < lenQ) {
                v ^= gf_mul(p[j], q[i - j]);
            }
        }
        out[i] = v;
    }
    return lenOut;
}

u8 gf_poly_eval(int len, const u8 *p, u8 x)
{
    u8 y = len > 0 ? p[0] : 0;
    for (int i = 1; i < len; i++) {
        y = gf_add(gf_mul(y, x), p[i]);
    }
    return y;
}

u8 gf_omega_value(int len, const u8 *p, int e)
{
    u8 y = 0;
    for (int i = 0; i < len; i++) {
        y ^= gf_mulexp(p[i], e * i);
    }
    return y;
}

u8 gf_sigma_dash_value(int len, const u8 *p, int e)
{
    // In characteristic 2 only the odd powers survive: s1 + s3 x^2 + ...
    u8 y = 0;
    for (int i = 1; i < len; i += 2) {
        y ^= gf_mulexp(p[i], e * (i - 1));
    }
    return y;
}

void rs_generator_poly(int nsym, u8 *gen, u8 *tmp)
{
    // Both buffers need nsym + 1 bytes. For nsym = 2 the product (x + 1)(x + 2) gives {1, 3, 2}.
    gen[0] = 1;
    int len = 1;
    for (int i = 0; i < nsym; i++) {
        const u8 factor[2] = {1, gf_exp(i)};  // x - alpha^i
        len = gf_poly_mul(tmp, len, gen, 2, factor);
        memcpy(gen, tmp, static_cast<size_t>(len));
    }
}

int gf_initialize(RSContext *ctx, int nsym)
{
    if (ctx == nullptr || nsym < 1 || nsym > kMaxParity) {
        return -1;
    }
    u8 tmp[kMaxParity + 1];
    // The length is not recorded in the context, so rs_encode must be given the same nsym as the
    // generator built here.
    memset(ctx, 0, sizeof(*ctx));
    rs_generator_poly(nsym, ctx->genpoly, tmp);
    return 0;
}

int rs_encode(RSContext *ctx, int k, u8 *buf, int nsym)
{
    if (ctx == nullptr || buf == nullptr || nsym < 1 || nsym > kMaxParity || k < 1 || k + nsym > kMaxWord) {
        return -1;
    }
    memcpy(ctx->work, buf, static_cast<size_t>(k));
    memset(ctx->work + k, 0, static_cast<size_t>(nsym));
    // Long division by the generator. Its leading 1 would only cancel work[i], so j starts at 1,
    // and the remainder left in the last nsym bytes is the parity.
    for (int i = 0; i < k; i++) {
        const u8 c = ctx->work[i];
        if (c == 0) {
            continue;
        }
        for (int j = 1; j <= nsym; j++) {
            ctx->work[i + j] ^= gf_mul(ctx->genpoly[j], c);
        }
    }
    memcpy(buf + k, ctx->work + k, static_cast<size_t>(nsym));
    return 0;
}

int rs_decode(RSContext *ctx, int k, u8 *buf, int nsym)
{
    if (ctx == nullptr || buf == nullptr || nsym < 1 || nsym > kMaxParity || k < 1 || k + nsym > kMaxWord) {
        return -1;
    }
    // Corrections are made in ctx->work and copied back only on success, so a refused word leaves
    // buf as it came. Otherwise the result is the number of corrected bytes.
    const int n = k + nsym;
    bool clean = true;
    for (int j = 0; j < nsym; j++) {
        ctx->syndromes[j] = gf_poly_eval(n, buf, gf_exp(j));
        clean = clean && ctx->syndromes[j] == 0;
    }
    if (clean) {
        return 0;
    }
    const int degree = rs_modified_berlekamp_massey(ctx, nsym);
    // More errors than nsym/2 cannot be located: any "correction" would be a
    // guess, so the word is refused.
    if (degree < 1 || 2 * degree > nsym || ctx->sigma[degree] == 0) {
        return -1;
    }
    if (!rs_chien_search(ctx, n, degree)) {
        return -1;
    }
    memcpy(ctx->work, buf, static_cast<size_t>(n));
    if (!rs_error_correct_forney(ctx, n, nsym, degree)) {
        return -1;
    }
    memcpy(buf, ctx->work, static_cast<size_t>(n));
    return degree;
}

int decodeInit(int nsym)
{
    return gf_initialize(&gcontext, nsym);
}

int rsencode(const u8 *msg13, u8 *word17)
{
    memcpy(word17, msg13, kBeaconData);
    return rs_encode(&gcontext, kBeaconData, word17, kBeaconParity);
}

int decode(const u8 *word17, u8 *out13)
{
    u8 copy[kBeaconWord];
    memcpy(copy, word17, sizeof(copy));
    const int status = rs_decode(&gcontext, kBeaconData, copy, kBeaconParity);
    // Written even when status is -1; out13 then holds the received data bytes uncorrected, so
    // callers must look at the status.
    memcpy(out13, copy, kBeaconData);
    return status;
}

}  // namespace cppecc
