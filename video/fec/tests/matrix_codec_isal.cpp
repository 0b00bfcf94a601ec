// Test build of the matrix codec's front end and section buffer, for the
// sender's tests while the library has none: TCodec computes the parity
// rows of the head column with the ISA-L oracle by the same coefficient
// rule, TCircleVoidBuffer3D keeps its cells as the header lays them out.
#include <map>
#include <mutex>

#include "matrix_fr_codec.h"
#include "sec7_isal_oracle.h"

namespace {

// k and r are the information and parity rows per frame, ws is the window in sections, and section
// is the head column's index, kept within 0 .. ws - 1.
struct CodecState {
    unsigned k = 0, r = 0, ws = 0, section = 0;
};
// Guards both the state map and the buffer counter below.
std::mutex g_lock;
// State is keyed by the codec's address: the constructor adds the entry, the destructor erases it,
// and the methods in between look it up with at(), which throws when there is none.
std::map<const TCodec *, CodecState> g_states;

// An absent key reads as 0, which the constructor refuses for each count it needs. Text that is
// not a number makes stoul throw.
unsigned Int(const TCodecParamMap &map, const char *key)
{
    auto it = map.find(key);
    return it == map.end() ? 0u : static_cast<unsigned>(std::stoul(it->second));
}

unsigned g_bufferCount = 0;

} // namespace

TCircleVoidBuffer3D::TCircleVoidBuffer3D()
{
    std::lock_guard<std::mutex> l(g_lock);
    name_ = "buf_" + std::to_string(g_bufferCount++);
}

TCircleVoidBuffer3D::~TCircleVoidBuffer3D() = default;

// A zero dimension sets the status to -1 before any member changes. Otherwise everything is zeroed
// and head_ restarts at 0.
void TCircleVoidBuffer3D::init(u32 m, u32 n, u32 cellSize, int *status)
{
    if (m == 0 || n == 0 || cellSize == 0) {
        *status = -1;
        return;
    }
    m_ = m;
    n_ = n;
    cellSize_ = cellSize;
    // Widening before the multiplication keeps the product out of 32-bit arithmetic.
    cells_.assign(static_cast<size_t>(m) * n * cellSize, 0);
    flags_.assign(static_cast<size_t>(m) * n, 0);
    ers_.assign(m, 0);
    parity_.assign(m, 0);
    head_ = 0;
    *status = 0;
}

void TCircleVoidBuffer3D::clear()
{
    std::fill(cells_.begin(), cells_.end(), 0);
    std::fill(flags_.begin(), flags_.end(), 0);
    std::fill(ers_.begin(), ers_.end(), 0);
    std::fill(parity_.begin(), parity_.end(), 0);
    head_ = 0;
}

void TCircleVoidBuffer3D::tickCol()
{
    if (m_ == 0) {
        return;
    }
    // The slot after the head holds the oldest column, so advancing makes it the new head. It is
    // then wiped, since stale cells would otherwise enter the next parities. With 9 columns, head
    // 8 moves to 0.
    head_ = (head_ + 1) % m_;
    std::fill_n(cells_.begin() + static_cast<long>(static_cast<size_t>(head_) * n_ * cellSize_),
                static_cast<size_t>(n_) * cellSize_, 0);
    std::fill_n(flags_.begin() + static_cast<long>(static_cast<size_t>(head_) * n_), n_, 0);
    ers_[head_] = 0;
    parity_[head_] = 0;
}

// back counts columns from the head, 0 being the newest. The pointer goes straight into cells_, so
// a later init can invalidate it.
u8 *TCircleVoidBuffer3D::cell(u32 back, u32 row)
{
    if (m_ == 0 || back >= m_ || row >= n_) {
        return nullptr;
    }
    return cells_.data() + (static_cast<size_t>(colOf(back)) * n_ + row) * cellSize_;
}

const u8 *TCircleVoidBuffer3D::cell(u32 back, u32 row) const
{
    return const_cast<TCircleVoidBuffer3D *>(this)->cell(back, row);
}

TCodec::TCodec(const TCodecParamMap &map, int *status)
{
    auto it = map.find("CodecType");
    type_ = it == map.end() ? "" : it->second;
    CodecState s{ Int(map, "InfoPacketsPerFrame"), Int(map, "ParityPacketsPerFrame"), Int(map, "WindowSize"), 0 };
    const bool ok = type_ == "matrix_fr" && Int(map, "GaloisFieldExtensionDegree") == 8 && s.k != 0 && s.r != 0 &&
                    s.ws != 0 && s.k * s.ws <= MATRIX_FR_CAUCHY_SIZE && s.r * s.ws <= MATRIX_FR_CAUCHY_SIZE;
    std::lock_guard<std::mutex> l(g_lock);
    // The state is stored even when the parameters are refused, because later calls expect to find
    // an entry.
    g_states[this] = s;
    *status = ok ? 0 : -1;
}

TCodec::~TCodec()
{
    std::lock_guard<std::mutex> l(g_lock);
    g_states.erase(this);
}

int TCodec::encode(TCircleVoidBuffer3D *buffer, u32 len, u32 count)
{
    CodecState s;
    {
        std::lock_guard<std::mutex> l(g_lock);
        // Copying the state lets the parity computation below run without holding the lock.
        s = g_states.at(this);
    }
    if (buffer == nullptr || count > s.r || len > buffer->cellSize()) {
        return -1;
    }
    std::vector<const uint8_t *> info;
    for (unsigned d = 0; d < s.ws; ++d) {
        for (unsigned i = 0; i < s.k; ++i) {
            // The order is column first, then row, so row i of the section d steps back lands at
            // index d * k + i.
            info.push_back(d < buffer->cols() ? buffer->cell(d, i) : nullptr);
        }
    }
    std::vector<uint8_t *> out;
    for (unsigned j = 0; j < count; ++j) {
        // Parities go into the head column itself, directly below its k information rows.
        out.push_back(buffer->cell(0, s.k + j));
    }
    sec7oracle::Parity(s.ws, s.k, s.r, s.section, info, len, out);
    return 0;
}

// A window of 0 means keep the present one. The section index restarts at 0 either way.
void TCodec::reset(u32 ws)
{
    std::lock_guard<std::mutex> l(g_lock);
    CodecState &s = g_states.at(this);
    s.section = 0;
    if (ws != 0) {
        s.ws = ws;
    }
}

void TCodec::tickSect()
{
    std::lock_guard<std::mutex> l(g_lock);
    CodecState &s = g_states.at(this);
    s.section = (s.section + 1) % s.ws;
}
