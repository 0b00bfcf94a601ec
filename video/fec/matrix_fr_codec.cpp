/*
 * The matrix recovery codec: Cauchy coefficients, parity encoding, the
 * receiver's reduction of parities to the still-missing packets, and the
 * back-step walk that composes, inverts and solves one window system after
 * the other. TCodec builds a codec from its text parameter map.
 *
 * Every column index is bounded by the buffer's own column count, and the
 * coefficients are read from the whole Cauchy matrix, so a window size a
 * reset raises above the one of init stays inside every table.
 */
#include "matrix_fr_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sec6_common.h"

namespace {

constexpr u32 kC = MATRIX_FR_CAUCHY_SIZE;

struct CauchyTable {
    u8 c[kC][kC];
    CauchyTable()
    {
        const CauchyRS field(MATRIX_FR_GF_DEGREE);
        for (u32 i = 0; i < kC; ++i) {
            for (u32 j = 0; j < kC; ++j) {
                c[i][j] = field.div(1, (u8)(i ^ (kC + j)));
            }
        }
    }
};

const CauchyTable &Cauchy()
{
    static const CauchyTable table;
    return table;
}

} // namespace

u32 MatrixFRCauchyCoef(u32 i, u32 j)
{
    return (i < kC && j < kC) ? Cauchy().c[i][j] : 0u;
}

long ModNeg(long a, long m)
{
    if (m == 0 || m == -1) {
        return 0;
    }
    long r = a % m;
    if (r < 0 && m > 0) {
        r += m;
    }
    return r;
}

long GetIntFromMap(const TCodecParamMap &map, const std::string &key)
{
    auto it = map.find(key);
    if (it == map.end()) {
        return 0;
    }
    return strtol(it->second.c_str(), nullptr, 10);
}

std::string GetStrFromMap(const TCodecParamMap &map, const std::string &key)
{
    auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

std::string int2strDec(long value) { return std::to_string(value); }

/* ---- CoreCodec / MatrixFRCodec ---- */

CoreCodec::~CoreCodec() = default;

MatrixFRCodec::MatrixFRCodec() = default;

MatrixFRCodec::MatrixFRCodec(bool eagerReduce) : eager_(eagerReduce) {}

MatrixFRCodec::~MatrixFRCodec() { delCauchyRs(); }

u8 MatrixFRCodec::coef(u32 i, u32 j) const { return (u8)MatrixFRCauchyCoef(i, j); }

bool MatrixFRCodec::init(const TagMatrixFRCodecInitParms &parms)
{
    if (parms.k == 0 || parms.r == 0 || parms.WS == 0 || parms.k > kC || parms.r > kC || parms.WS > kC ||
        parms.k * parms.WS > kC || parms.r * parms.WS > kC || parms.BS > 0xFFFFu) {
        SEC6_ERROR("k[%lu] r[%lu] WS[%lu] BS[%lu]: the code holds at most %u rows and columns",
                   (unsigned long)parms.k, (unsigned long)parms.r, (unsigned long)parms.WS,
                   (unsigned long)parms.BS, kC);
        return false;
    }
    k_ = (u32)parms.k;
    r_ = (u32)parms.r;
    n_ = k_ + r_;
    ws_ = (u32)parms.WS;
    bs_ = (u32)parms.BS;
    initSect_ = (u32)(parms.initSection % parms.WS);
    allocWs_ = ws_;
    maxWs_ = kC / std::max(k_, r_);
    matrCols_ = (std::max(k_, r_) + r_) * maxWs_ + 1;
    try {
        (void)Cauchy();
    } catch (const std::bad_alloc &) {
        SEC6_ERROR("fail to new G pointer!");
        return false;
    }
    try {
        matr_.assign((size_t)(maxWs_ * r_ + 1) * matrCols_, 0);
    } catch (const std::bad_alloc &) {
        SEC6_ERROR("fail to new matr pointer!");
        return false;
    }
    reset(ws_);
    try {
        ibk_.assign(maxWs_ + bs_, 0);
        ibr_.assign(maxWs_ + bs_, 0);
        dotCoef_.assign((size_t)r_ * maxWs_ * k_, 0);
        dotSrc_.assign((size_t)maxWs_ * k_, nullptr);
        dotX_.assign((size_t)maxWs_ * k_, 0);
        dotDst_.assign((size_t)maxWs_ * r_, nullptr);
        dotRow_.assign(r_, 0);
    } catch (const std::bad_alloc &) {
        SEC6_ERROR("fail to new pointer ibk and ibr!");
        return false;
    }
    return true;
}

bool MatrixFRCodec::initCauchyRs(u32 degree)
{
    rs_.reset(new (std::nothrow) CauchyRS(degree));
    if (rs_ == nullptr || !rs_->valid()) {
        rs_.reset();
        SEC6_ERROR("fail to new cRs_opt pointer!");
        return false;
    }
    return true;
}

void MatrixFRCodec::delCauchyRs() { rs_.reset(); }

void MatrixFRCodec::tickSect()
{
    if (ws_ != 0) {
        sect_ = (sect_ + 1) % ws_;
    }
}

void MatrixFRCodec::reset(u32 ws)
{
    sect_ = initSect_;
    if (ws == 0) {
        return;
    }
    if (ws > maxWs_) {
        SEC6_ERROR("ws[%u] is over the largest window[%u] of k[%u] r[%u], WS[%u] kept", ws, maxWs_, k_, r_, ws_);
        return;
    }
    ws_ = ws;
    if (sect_ >= ws_) {
        sect_ = 0;
    }
}

u8 MatrixFRCodec::mulByte(u8 a, u8 b) const { return rs_->mulAt(a, b); }

/* rows of the column at back p ^= their coefficient x source, for the
 * count sources in dotSrc_ at the window positions dotX_ (from p), in one
 * pass over the sources. */
bool MatrixFRCodec::addToParityRows(TCircleVoidBuffer3D *buffer, u32 p, const u32 *rows, u32 nRows, u32 count,
                                    u32 len)
{
    const u32 s = (u32)ModNeg((long)sect_ - (long)p, (long)ws_);
    for (u32 d = 0; d < nRows; ++d) {
        dotDst_[d] = buffer->cell(p, rows[d]);
        if (dotDst_[d] == nullptr) {
            SEC6_ERROR("parityPacket is null!");
            return false;
        }
        const u32 g = s * r_ + (rows[d] - k_);
        for (u32 t = 0; t < count; ++t) {
            dotCoef_[(size_t)d * count + t] = coef(g, dotX_[t]);
        }
    }
    rs_->matrix_dot_add_rows(dotDst_.data(), nRows, dotCoef_.data(), count, dotSrc_.data(), count, len);
    return true;
}

/* The parity rows of the column at back p, reduced by every known
 * information packet they cover (in the encoder: all of them), and marked
 * reduced. */
void MatrixFRCodec::reduceParityRows(TCircleVoidBuffer3D *buffer, u32 p, const u32 *rows, u32 nRows, u32 len)
{
    const u32 end = std::min(buffer->cols(), p + ws_);
    u32 count = 0;
    for (u32 c = p; c < end; ++c) {
        for (u32 i = 0; i < k_; ++i) {
            if (buffer->erasure(c, i) == 0) {
                dotX_[count] = (c - p) * k_ + i;
                dotSrc_[count++] = buffer->cell(c, i);
            }
        }
    }
    if (!addToParityRows(buffer, p, rows, nRows, count, len)) {
        return;
    }
    for (u32 d = 0; d < nRows; ++d) {
        buffer->reduced(p, rows[d]) = 1;
    }
}

void MatrixFRCodec::updateThisParity(TCircleVoidBuffer3D *buffer, u32 p, u32 row, u32 len)
{
    reduceParityRows(buffer, p, &row, 1, len);
}

/* Parity rows k .. k + count - 1 of the head column that are not missing,
 * reduced together. */
void MatrixFRCodec::reduceHeadParities(TCircleVoidBuffer3D *buffer, u32 count, u32 len)
{
    u32 rows[MATRIX_FR_CAUCHY_SIZE];
    u32 n = 0;
    for (u32 j = 0; j < count; ++j) {
        if (buffer->erasure(0, k_ + j) == 0) {
            rows[n++] = k_ + j;
        }
    }
    reduceParityRows(buffer, 0, rows, n, len);
}

/* The information packet (c, i) became known: take it out of every reduced
 * parity that covers it (the others take it in when they are reduced). */
void MatrixFRCodec::updateParities(TCircleVoidBuffer3D *buffer, u32 c, u32 i, u32 len)
{
    const u8 *src = buffer->cell(c, i);
    if (src == nullptr) {
        SEC6_ERROR("srcPacket is null!");
        return;
    }
    const u32 first = c + 1 >= ws_ ? c + 1 - ws_ : 0;
    for (u32 p = first; p <= c; ++p) {
        const u32 s = (u32)ModNeg((long)sect_ - (long)p, (long)ws_);
        const u64 pc = std::min<u64>(buffer->parityCount(p), r_);
        for (u32 j = 0; j < pc; ++j) {
            if (buffer->erasure(p, k_ + j) != 0 || buffer->reduced(p, k_ + j) == 0) {
                continue;
            }
            rs_->matrix_multiply_add_list(buffer->cell(p, k_ + j), coef(s * r_ + j, (c - p) * k_ + i), src, len);
        }
    }
}

int MatrixFRCodec::encode(TCircleVoidBuffer3D *buffer, u32 len, u32 count)
{
    if (buffer == nullptr || rs_ == nullptr || buffer->rows() < n_ || len > buffer->cellSize() || count > r_) {
        SEC6_ERROR("bbuf is null!");
        return -1;
    }
    reduceHeadParities(buffer, count, len);
    return 0;
}

/* A parity column whose range reaches past the window is of no use while
 * the columns past it [from, to) miss packets. */
template <typename Missing> static bool LossIn(u32 from, u32 to, Missing missing)
{
    for (u32 c = from; c < to; ++c) {
        if (missing(c) != 0) {
            return true;
        }
    }
    return false;
}

/* The back-step walk after one window: a solved window grants WS - 2 empty
 * windows more (the grace count), an empty one uses one up; false: stop. */
static bool WalkOn(bool solved, u32 ws, int *grace)
{
    if (solved) {
        if (ws >= 2) {
            *grace = (int)ws - 2;
        }
        return true;
    }
    if (*grace == 0) {
        return false;
    }
    --*grace;
    return true;
}

/* Columns the back-step walk may use, and the last back step. */
static u32 WindowEnd(const TCircleVoidBuffer3D *buffer, u32 ws, u32 bs, u32 *lastStep)
{
    const u32 cols = std::min(buffer->cols(), ws + bs);
    *lastStep = cols > ws ? cols - ws : 0;
    return cols;
}

/* The received parity rows of column p whose reduced mark is `mark`, into
 * dotRow_; their number. */
u32 MatrixFRCodec::receivedParityRows(const TCircleVoidBuffer3D *buffer, u32 p, u8 mark)
{
    const u64 pc = std::min<u64>(buffer->parityCount(p), r_);
    u32 n = 0;
    for (u32 j = 0; j < pc; ++j) {
        if (buffer->erasure(p, k_ + j) == 0 && buffer->reduced(p, k_ + j) == mark) {
            dotRow_[n++] = k_ + j;
        }
    }
    return n;
}

/* The received parity rows of column p that are not reduced yet, reduced
 * together. */
void MatrixFRCodec::reduceColumnParities(TCircleVoidBuffer3D *buffer, u32 p, u32 len)
{
    const u32 n = receivedParityRows(buffer, p, 0);
    if (n > 0) {
        reduceParityRows(buffer, p, dotRow_.data(), n, len);
    }
}

/* The parities of the system at back step b about to be solved that are
 * not reduced yet; its equations come column by column. */
void MatrixFRCodec::reduceSystemParities(TCircleVoidBuffer3D *buffer, u32 b, u32 n, u32 len)
{
    for (u32 e = 1; e <= n;) {
        const u32 o = matr(e, 0) / r_;
        u32 count = 0;
        for (; e <= n && matr(e, 0) / r_ == o; ++e) {
            const u32 row = k_ + matr(e, 0) % r_;
            if (buffer->reduced(b + o, row) == 0) {
                dotRow_[count++] = row;
            }
        }
        if (count > 0) {
            reduceParityRows(buffer, b + o, dotRow_.data(), count, len);
        }
    }
}

/* A parity whose oldest covered frame leaves the buffer at the next tick
 * can be reduced correctly only now. One whose covered frames miss nothing
 * stays as received: every row it gives later is zero for every unknown, so
 * a system holding it is singular and never reads it. */
void MatrixFRCodec::reduceLeavingParities(TCircleVoidBuffer3D *buffer, u32 cols, u32 len)
{
    const u32 m = buffer->cols();
    for (u32 p = m > ws_ ? m - ws_ : 0; p < cols; ++p) {
        if (LossIn(p, std::min(m, p + ws_), [buffer](u32 c) { return buffer->ersPerCol(c); })) {
            reduceColumnParities(buffer, p, len);
        }
    }
}

/* The n packets just solved in the window at back b taken out of every
 * reduced parity that covers them, one pass per parity column. */
void MatrixFRCodec::updateSolvedParities(TCircleVoidBuffer3D *buffer, u32 b, u32 n, u32 len)
{
    const u32 end = std::min(buffer->cols(), b + ws_);
    for (u32 p = b + 1 >= ws_ ? b + 1 - ws_ : 0; p < end; ++p) {
        const u32 nRows = receivedParityRows(buffer, p, 1);
        u32 count = 0;
        for (u32 u = 1; u <= n && nRows > 0; ++u) {
            const u32 c = b + matr(0, u) / k_;
            const u32 i = matr(0, u) % k_;
            if (c >= p && c < p + ws_) {
                dotX_[count] = (c - p) * k_ + i;
                dotSrc_[count++] = buffer->cell(c, i);
            }
        }
        if (count > 0) {
            addToParityRows(buffer, p, dotRow_.data(), nRows, count, len);
        }
    }
}

void MatrixFRCodec::composeMatr(const TCircleVoidBuffer3D *buffer, u32 b, u32 *rows, u32 *unknowns)
{
    u32 lastStep = 0;
    const u32 cols = WindowEnd(buffer, ws_, bs_, &lastStep);
    const u32 winEnd = std::min(cols, b + ws_);
    u64 unk = 0;
    for (u32 c = b; c < winEnd; ++c) {
        unk += buffer->ersPerCol(c);
    }
    *rows = 0;
    *unknowns = (u32)std::min<u64>(unk, (u64)ws_ * k_);
    if (*unknowns == 0) {
        return;
    }
    const u32 nu = *unknowns;
    u32 remaining = nu;
    for (u32 o = 0; o < ws_ && b + o < winEnd && nu - remaining <= *rows && *rows < nu; ++o) {
        const u32 p = b + o;
        const u32 end = std::min(p + ws_, cols);
        if (o > 0 && b != lastStep && LossIn(winEnd, end, [buffer](u32 c) { return buffer->ersPerCol(c); })) {
            continue;
        }
        const u64 pc = std::min<u64>(buffer->parityCount(p), r_);
        for (u32 j = 0; j < pc && *rows < nu; ++j) {
            if (buffer->erasure(p, k_ + j) != 0) {
                continue;
            }
            ++*rows;
            if (!writeMatrRow(buffer, b, o, j, *rows, nu)) {
                *rows = 0;
                return;
            }
        }
        const u64 e = buffer->ersPerCol(p);
        remaining = e >= remaining ? 0 : remaining - (u32)e;
    }
}

bool MatrixFRCodec::writeMatrRow(const TCircleVoidBuffer3D *buffer, u32 b, u32 o, u32 j, u32 row, u32 unknowns)
{
    const u32 cols = buffer->cols();
    matr(row, 0) = (u8)(j + r_ * o);
    const u32 s = (u32)ModNeg((long)sect_ - (long)(b + o), (long)ws_);
    u32 is = 0;
    for (u32 x = k_ * ws_; x-- > k_ * o;) {
        const u32 d = x / k_;
        const u32 i = x % k_;
        if (b + d >= cols || buffer->erasure(b + d, i) == 0) {
            continue;
        }
        if (is + 1 > unknowns) {
            SEC6_ERROR("is + 1[%u] is over WS[%u] * rmax[%u] +1, nuc[%u]", is + 1, ws_, r_, unknowns);
            return false;
        }
        ++is;
        matr(row, is) = coef(s * r_ + j, (d - o) * k_ + i);
        if (row == 1) {
            matr(0, is) = (u8)x;
        }
    }
    for (u32 u = is + 1; u <= unknowns; ++u) {
        matr(row, u) = 0;
    }
    return true;
}

bool MatrixFRCodec::invMatr(u32 n)
{
    if (n == 0) {
        return true;
    }
    if (2 * n + 1 > matrCols_ || n > maxWs_ * r_) {
        return false;
    }
    for (u32 i = 1; i <= n; ++i) {
        memset(&matr(i, n + 1), 0, n);
        matr(i, n + i) = 1;
    }
    for (u32 c = 1; c <= n; ++c) {
        if (matr(c, c) == 0) {
            u32 q = c + 1;
            while (q <= n && matr(q, c) == 0) {
                ++q;
            }
            if (q > n) {
                return false;
            }
            rs_->matrix_add_list(&matr(c, 1), &matr(q, 1), 2 * n);
        }
        const u8 p = matr(c, c);
        if (p != 1) {
            for (u32 x = c + 1; x <= 2 * n; ++x) {
                matr(c, x) = rs_->matrix_div(matr(c, x), p);
            }
            matr(c, c) = 1;
        }
        for (u32 q = c + 1; q <= n; ++q) {
            const u8 f = matr(q, c);
            if (f != 0) {
                rs_->matrix_multiply_add_list(&matr(q, c + 1), f, &matr(c, c + 1), 2 * n - c);
                matr(q, c) = 0;
            }
        }
    }
    for (u32 c = n; c >= 2; --c) {
        for (u32 q = c - 1; q >= 1; --q) {
            rs_->matrix_multiply_add_list(&matr(q, n + 1), matr(q, c), &matr(c, n + 1), n);
            matr(q, c) = 0;
        }
    }
    for (u32 i = 1; i <= n; ++i) {
        memmove(&matr(i, 1), &matr(i, n + 1), n);
    }
    return true;
}

/* Every unknown from the inverse times the system's reduced parities, all
 * in one pass: the same bytes as solving them one by one and updating the
 * parities in between, since the inverse times the system is exact. */
void MatrixFRCodec::DecodeSubFunc(u32 n, u32 b, TCircleVoidBuffer3D *buffer, u32 len)
{
    for (u32 u = 1; u <= n; ++u) {
        const u32 x = matr(0, u);
        dotDst_[u - 1] = buffer->cell(b + x / k_, x % k_);
        const u32 q = matr(u, 0);
        dotSrc_[u - 1] = buffer->cell(b + q / r_, k_ + q % r_);
        if (dotDst_[u - 1] == nullptr || dotSrc_[u - 1] == nullptr) {
            SEC6_ERROR("srcPacket is null!");
            return;
        }
    }
    for (u32 u = 0; u < n; ++u) {
        memset(dotDst_[u], 0, len);
    }
    rs_->matrix_dot_add_rows(dotDst_.data(), n, &matr(1, 1), matrCols_, dotSrc_.data(), n, len);
    updateSolvedParities(buffer, b, n, len);
    for (u32 u = 1; u <= n; ++u) {
        const u32 d = matr(0, u) / k_;
        buffer->erasure(b + d, matr(0, u) % k_) = 0;
        if (buffer->ersPerCol(b + d) > 0) {
            --buffer->ersPerCol(b + d);
        }
    }
}

int MatrixFRCodec::decode(TCircleVoidBuffer3D *buffer, u32 len)
{
    if (buffer == nullptr || rs_ == nullptr || buffer->rows() < n_ || buffer->cols() == 0 ||
        len > buffer->cellSize()) {
        SEC6_ERROR("bbuf is null!");
        return MATRIX_FR_DECODE_SHORT;
    }
    if (eager_) {
        reduceColumnParities(buffer, 0, len);
    }
    u32 lastStep = 0;
    const u32 cols = WindowEnd(buffer, ws_, bs_, &lastStep);
    int st = MATRIX_FR_DECODE_OK;
    for (u32 b = 0;; ++b) {
        u32 rows = 0;
        u32 unknowns = 0;
        composeMatr(buffer, b, &rows, &unknowns);
        if (rows > 0) {
            if (rows != unknowns) {
                st = MATRIX_FR_DECODE_SHORT;
                break;
            }
            if (!invMatr(rows)) {
                st = MATRIX_FR_DECODE_SINGULAR;
                break;
            }
            reduceSystemParities(buffer, b, rows, len);
            DecodeSubFunc(rows, b, buffer, len);
        }
        if (!WalkOn(rows > 0, ws_, &st)) {
            break;
        }
        if (lastStep < b + 1) {
            st = MATRIX_FR_DECODE_OK;
            break;
        }
    }
    /* A loss still in the oldest column is never recovered: the parities
     * of the windows holding it cannot be solved any more. */
    if (buffer->ersPerCol(cols - 1) > 0) {
        for (u32 c = lastStep; c < cols; ++c) {
            for (u32 row = k_; row < n_; ++row) {
                buffer->erasure(c, row) = 1;
            }
        }
    }
    reduceLeavingParities(buffer, cols, len);
    return st;
}

int MatrixFRCodec::insertPacket(TCircleVoidBuffer3D *buffer, const u8 *data, u32 back, u32 row, u32 len)
{
    if (buffer == nullptr || data == nullptr || rs_ == nullptr || back >= buffer->cols() || row >= n_ ||
        buffer->rows() < n_ || len > buffer->cellSize()) {
        return -1;
    }
    memcpy(buffer->cell(back, row), data, len);
    if (row >= k_) {
        /* The copy is as received; reduced at once when the frame's window
         * leaves the buffer before the next decode could take it. */
        buffer->erasure(back, row) = 0;
        buffer->reduced(back, row) = 0;
        if (eager_ || back + ws_ >= buffer->cols()) {
            updateThisParity(buffer, back, row, len);
        }
        return 0;
    }
    if (buffer->erasure(back, row) == 0) {
        return 0;
    }
    buffer->erasure(back, row) = 0;
    updateParities(buffer, back, row, len);
    if (buffer->ersPerCol(back) > 0) {
        --buffer->ersPerCol(back);
    }
    return 0;
}

bool MatrixFRCodec::canRecover(const TCircleVoidBuffer3D *buffer, u32 receivedInfo, u32 receivedParity)
{
    if (buffer == nullptr || buffer->cols() == 0 || buffer->rows() < n_) {
        return false;
    }
    u32 lastStep = 0;
    const u32 cols = std::min<u32>(WindowEnd(buffer, ws_, bs_, &lastStep), (u32)ibk_.size());
    lastStep = cols > ws_ ? cols - ws_ : 0;
    ibk_[0] = receivedInfo < k_ ? k_ - receivedInfo : 0;
    ibr_[0] = receivedParity;
    for (u32 c = 1; c < cols; ++c) {
        ibk_[c] = buffer->ersPerCol(c);
        const u64 pc = std::min<u64>(buffer->parityCount(c), r_);
        u64 present = 0;
        for (u32 j = 0; j < pc; ++j) {
            present += buffer->erasure(c, k_ + j) == 0 ? 1 : 0;
        }
        ibr_[c] = present;
    }
    int st = 0;
    for (u32 b = 0;; ++b) {
        const u32 winEnd = std::min(cols, b + ws_);
        u64 missing = 0;
        for (u32 c = b; c < winEnd; ++c) {
            missing += ibk_[c];
        }
        u64 count = 0;
        u64 remaining = missing;
        for (u32 o = 0; o < ws_ && b + o < winEnd && missing - remaining <= count && count < missing; ++o) {
            const u32 p = b + o;
            const u32 end = std::min(p + ws_, cols);
            if (o > 0 && b != lastStep && LossIn(winEnd, end, [this](u32 c) { return ibk_[c]; })) {
                continue;
            }
            count += std::min(missing - count, ibr_[p]);
            remaining = ibk_[p] >= remaining ? 0 : remaining - ibk_[p];
        }
        if (count > 0) {
            if (count != missing) {
                return false;
            }
            for (u32 c = b; c < winEnd; ++c) {
                ibk_[c] = 0;
            }
        }
        if (!WalkOn(count > 0, ws_, &st)) {
            break;
        }
        if (lastStep < b + 1) {
            break;
        }
    }
    for (u32 c = 0; c < cols; ++c) {
        if (ibk_[c] != 0) {
            return false;
        }
    }
    return true;
}

/* ---- TCodec ---- */

TCodec::TCodec(const TCodecParamMap &map, int *status) : type_(GetStrFromMap(map, "CodecType"))
{
    int st = type_ == "matrix_fr" ? createMatrixCodec(map) : -1;
    if (status != nullptr) {
        *status = st;
    }
}

TCodec::~TCodec()
{
    if (codec_ != nullptr) {
        codec_->delCauchyRs();
    }
}

int TCodec::createMatrixCodec(const TCodecParamMap &map)
{
    const long degree = GetIntFromMap(map, "GaloisFieldExtensionDegree");
    const long k = GetIntFromMap(map, "InfoPacketsPerFrame");
    const long r = GetIntFromMap(map, "ParityPacketsPerFrame");
    const long ws = GetIntFromMap(map, "WindowSize");
    const long bs = GetIntFromMap(map, "BackwardSteps");
    if (degree <= 0 || k <= 0 || r <= 0 || ws <= 0 || bs < 0) {
        return -1;
    }
    codec_.reset(new (std::nothrow) MatrixFRCodec());
    if (codec_ == nullptr) {
        SEC6_ERROR("fail to new actual_codec pointer!");
        return -1;
    }
    TagMatrixFRCodecInitParms parms = { (u64)k, (u64)r, (u64)ws, (u64)bs, (u64)degree, 0 };
    if (!codec_->init(parms)) {
        return -1;
    }
    /* A codec without its field cannot compute: not reported as built. */
    return codec_->initCauchyRs(MATRIX_FR_GF_DEGREE) ? 0 : -1;
}

int TCodec::encode(TCircleVoidBuffer3D *buffer, u32 len, u32 count)
{
    return codec_ != nullptr ? codec_->encode(buffer, len, count) : -1;
}

int TCodec::decode(TCircleVoidBuffer3D *buffer, u32 len)
{
    return codec_ != nullptr ? codec_->decode(buffer, len) : MATRIX_FR_DECODE_SHORT;
}

void TCodec::reset(u32 ws)
{
    if (codec_ != nullptr) {
        codec_->reset(ws);
    }
}

void TCodec::tickSect()
{
    if (codec_ != nullptr) {
        codec_->tickSect();
    }
}

int TCodec::insertPacket(TCircleVoidBuffer3D *buffer, const u8 *data, u32 back, u32 row, u32 len)
{
    if (codec_ == nullptr || buffer == nullptr || back >= buffer->cols() || row >= buffer->rows() ||
        buffer->erasure(back, row) == 0) {
        return codec_ != nullptr && buffer != nullptr ? 0 : -1;
    }
    return codec_->insertPacket(buffer, data, back, row, len);
}
