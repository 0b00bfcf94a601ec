/*
 * The frames x packets x bytes buffer of the matrix recovery code. Cells,
 * flags and counts are allocated once by init; tickCol recycles the oldest
 * column as the new head in place.
 */
#include "matrix_fr_codec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "om_log_client.h"
#include "sec6_common.h"

namespace {

std::atomic<u32> g_bufferCount{0};

const char kLogSource[] = "buffer";

#define BUFFER_LOG(...)                                                                                                \
    JVQV_SlotLogRecord(0, (u8)1, kLogSource, (u8)(sizeof(kLogSource) - 1), (u32)__LINE__, __VA_ARGS__)

} // namespace

// fetch_add returns the value before the increment, so the first buffer is buf_1; being atomic, it
// gives buffers built on different threads different numbers.
TCircleVoidBuffer3D::TCircleVoidBuffer3D() : name_("buf_" + int2strDec((long)g_bufferCount.fetch_add(1) + 1)) {}

TCircleVoidBuffer3D::~TCircleVoidBuffer3D() = default;

void TCircleVoidBuffer3D::init(u32 m, u32 n, u32 cellSize, int *status)
{
    int st = -1;
    if (m != 0 && n != 0 && cellSize != 0) {
        try {
            // Casting m first makes the whole product size_t instead of a u32 that could wrap.
            cells_.assign((size_t)m * n * cellSize, 0);
            flags_.assign((size_t)m * n, 0);
            reduced_.assign((size_t)m * n, 0);
            ers_.assign(m, 0);
            parity_.assign(m, 0);
            // The dimensions are stored only once all five tables are allocated, so a failed init
            // never records a size it has no storage for.
            m_ = m;
            n_ = n;
            cellSize_ = cellSize;
            st = 0;
        } catch (const std::bad_alloc &) {
            cells_.clear();
            flags_.clear();
            reduced_.clear();
            ers_.clear();
            parity_.clear();
        }
    }
    if (st != 0) {
        BUFFER_LOG("malloc error, name[%s]", name_.c_str());
        SEC6_ERROR("malloc error, name[%s]", name_.c_str());
    }
    head_ = 0;
    if (status != nullptr) {
        *status = st;
    }
}

void TCircleVoidBuffer3D::clear()
{
    if (m_ != 0 && cells_.size() != (size_t)m_ * n_ * cellSize_) {
        BUFFER_LOG("name[%s] buf, m[%u] n[%u]", name_.c_str(), m_, n_);
        cells_.assign((size_t)m_ * n_ * cellSize_, 0);
    }
    std::fill(cells_.begin(), cells_.end(), 0);
    std::fill(flags_.begin(), flags_.end(), 0);
    std::fill(reduced_.begin(), reduced_.end(), 0);
    std::fill(ers_.begin(), ers_.end(), 0);
    std::fill(parity_.begin(), parity_.end(), 0);
    head_ = 0;
}

// With m_ = 4 and head_ = 3 the new head is column 0, whose old content is lost, so work on the
// oldest column must come before the tick. Zeroed flags read as "not missing": a receiver has to
// mark the erasures first, or TCodec::insertPacket ignores the packets.
void TCircleVoidBuffer3D::tickCol()
{
    if (m_ == 0) {
        return;
    }
    head_ = (head_ + 1) % m_;
    const size_t col = head_;
    memset(&cells_[col * n_ * cellSize_], 0, (size_t)n_ * cellSize_);
    memset(&flags_[col * n_], 0, n_);
    memset(&reduced_[col * n_], 0, n_);
    ers_[col] = 0;
    parity_[col] = 0;
}

u8 *TCircleVoidBuffer3D::cell(u32 back, u32 row)
{
    if (back >= m_ || row >= n_ || cells_.empty()) {
        return nullptr;
    }
    // Rows of a column lie side by side: column 2, row 3 with n_ = 6 and 1500-byte cells starts at
    // (2 * 6 + 3) * 1500 = 22500.
    return &cells_[((size_t)colOf(back) * n_ + row) * cellSize_];
}

const u8 *TCircleVoidBuffer3D::cell(u32 back, u32 row) const
{
    return const_cast<TCircleVoidBuffer3D *>(this)->cell(back, row);
}

// Unlike cell, the flag and count accessors check no bounds; callers must keep back below cols()
// and row below rows().
u8 &TCircleVoidBuffer3D::erasure(u32 back, u32 row) { return flags_[(size_t)colOf(back) * n_ + row]; }

u8 TCircleVoidBuffer3D::erasure(u32 back, u32 row) const { return flags_[(size_t)colOf(back) * n_ + row]; }

u8 &TCircleVoidBuffer3D::reduced(u32 back, u32 row) { return reduced_[(size_t)colOf(back) * n_ + row]; }

u8 TCircleVoidBuffer3D::reduced(u32 back, u32 row) const { return reduced_[(size_t)colOf(back) * n_ + row]; }

// Kept separately from the flags: whoever clears an information packet's flag must also lower this
// count, as the codec does.
u64 &TCircleVoidBuffer3D::ersPerCol(u32 back) { return ers_[colOf(back)]; }

u64 TCircleVoidBuffer3D::ersPerCol(u32 back) const { return ers_[colOf(back)]; }

u64 &TCircleVoidBuffer3D::parityCount(u32 back) { return parity_[colOf(back)]; }

u64 TCircleVoidBuffer3D::parityCount(u32 back) const { return parity_[colOf(back)]; }
