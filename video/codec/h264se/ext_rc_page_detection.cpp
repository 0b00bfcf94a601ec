// ExtRcPageDetection: the motion type of each picture of a shared screen
// and the page, move, scroll and frame-rate decisions drawn from the last
// 15 seconds of them.
#include "ext_rc_page_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sw_log.h"

namespace {

// Copies small luma regions of each usable picture, compares them with earlier copies and gives
// the picture a motion type. Vertical pieces reveal how far content shifted, horizontal strips how
// much of it changed, and a histogram of sampled luma shows how flat the content is. The type
// enters sliding counts for the last 1 to 15 seconds, from which the page, move and scroll
// decisions and a temporary lower frame rate follow. GetPageChangeResult drives these steps in a
// fixed order, and the rate it leaves behind decides whether the next picture is discarded.
// InitPageDetection must run first, because the windows and thresholds scale with the frame rate.
const char kSwSource[] = "ExtRcPageDetection";

// Left edges of the vertical pieces in twelfths of the width: at 1920 the first piece starts at
// 1920 * 2 / 12 = 320.
const u32 kPieceCols[6] = { 2, 3, 5, 7, 9, 10 };
// Top edges as fractions of the height. Pieces are half the height tall, so the largest value,
// 0.4, ends at 0.9: at 1080 rows it covers 432 to 971.
const float kPieceTops[6] = { 0.4f, 0.3f, 0.2f, 0.3f, 0.4f, 0.2f };
// Strip positions in sixteenths of height - 16, which leaves room for the 16 rows of a strip. At
// 1080 rows the first strip starts at 1064 * 3 / 16 = 199.
const u32 kStripRows[6] = { 3, 5, 7, 9, 11, 13 };
// Block thresholds are sums over 256 pixels: 1535 is an average just below 6 per pixel, 768 is 3
// and 5120 is 20.
const u32 kBlockDiffMatch = 1535;
const u32 kBlockDiffMove = 768;
const u32 kBlockDiffPage = 5120;
// Lies outside the real offsets, which are bounded by half the piece height.
const i32 kNotFound = 10000;
// Fifteen seconds at 60 pictures per second; must equal the length of m_ring.
const u32 kRingSize = 900;

/* Sum of |a - b| over a 16 x 16 block, counting only differences above 3. */
u32 BlockDiff(const u8 *a, u32 strideA, const u8 *b, u32 strideB)
{
    u32 sum = 0;
    for (u32 y = 0; y < 16; y++) {
        for (u32 x = 0; x < 16; x++) {
            const int d = std::abs(static_cast<int>(a[y * strideA + x]) - static_cast<int>(b[y * strideB + x]));
            // Small differences add nothing: a block that is off by 3 everywhere scores 0, one
            // that is off by 4 scores 1024.
            if (d > 3) {
                sum += static_cast<u32>(d);
            }
        }
    }
    return sum;
}

}  // namespace

ExtRcPageDetection::ExtRcPageDetection(u32 id, u32 width, u32 height) : m_id(id), m_width(width), m_height(height)
{
    for (u32 i = 0; i < 6; i++) {
        m_pieces[i] = { width * kPieceCols[i] / 12, static_cast<u32>(std::floor(static_cast<float>(height) * kPieceTops[i])),
                        16, height / 2 };
        // Strips alternate between the left and right half of the picture, starting on the left.
        const u32 k = i + 1;
        m_strips[i] = { (k & 1u) != 0 ? 0u : width / 2, height >= 16 ? ((height - 16) * kStripRows[i]) / 16 : 0,
                        width / 2, 16 };
    }
    // MOTION_ERROR marks an empty slot, so AddStatistics does not subtract a picture that was
    // never counted.
    std::fill(std::begin(m_ring), std::end(m_ring), MOTION_ERROR);
    SW_TRACE(SW_TRACE_INFO, "ExtRc [%u] ExtRcPageDetection is structed", m_id);
}

ExtRcPageDetection::~ExtRcPageDetection() { SW_TRACE(SW_TRACE_INFO, "ExtRc [%u] ExtRcPageDetection is distructed", m_id); }

// Resets the decision and frame-rate state and opens both detectors. The ring, the window counts
// and the saved region copies keep their contents.
u32 ExtRcPageDetection::InitPageDetection(u32 frameRate, u32 mbNum)
{
    m_mbNum = mbNum;
    m_frameRate = frameRate;
    modifyEncFr = frameRate;
    isPageDectOpen = true;
    isScrollDectOpen = true;
    m_staticCnt = 0;
    isPageMove = isPageChange = isPageScroll = DetectPage = isReduceEncFr = isDiscardImg = false;
    CntInLowFr = 0;
    DiscardNum = 0;
    m_scrollEntry = m_pageEntry = m_scrollFlag = m_forcedFlag = false;
    return 0;
}

// Also cancels a lowered rate for the moment, and changes the length of the windows that
// AddStatistics maintains.
void ExtRcPageDetection::SetFramerate(u32 rate)
{
    m_frameRate = rate;
    modifyEncFr = rate;
}

// Number of pictures of one type in the last given seconds; rows 1 to 15 are maintained, row 0
// stays zero.
u32 ExtRcPageDetection::Count(u32 seconds, u32 type) const { return m_counts[seconds][type]; }

// Looks for the 16 x 16 block from the middle of the current piece in the previous piece. A
// positive result means it was found that many rows higher, so content moved down; a negative one
// means it moved up. Negative values pass through the unsigned return type and are cast back by
// the caller.
u32 ExtRcPageDetection::VerticalOffset(u32 piece, const u8 *cur, const u8 *prev)
{
    const Region &r = m_pieces[piece];
    const u32 mbRows = r.height / 16;
    if (mbRows == 0) {
        return static_cast<u32>(kNotFound);
    }
    // For 1080 rows a piece has 540 rows and 33 macroblock rows, so the block sits at row 264 and
    // the search reaches 264 rows up and 248 rows down.
    const u32 blockTop = 8 * mbRows;
    const u32 lastTop = mbRows * 16 - 16;
    i32 found = kNotFound;
    u32 candidate = 0;
    auto tryAt = [&](u32 prevTop) {
        // Every sixteenth candidate, beginning with the first, also feeds the luma histogram. An
        // unchanged piece matches at once and so contributes 256 samples.
        if (candidate++ % 16 == 0) {
            for (u32 y = 0; y < 16; y++) {
                for (u32 x = 0; x < 16; x++) {
                    m_hist[prev[(prevTop + y) * 16 + x]]++;
                }
            }
            m_histSamples += 256;
        }
        return BlockDiff(cur + blockTop * 16, 16, prev + prevTop * 16, 16) <= kBlockDiffMatch;
    };
    // Distance 0 comes first so that still content ends the search immediately. Upward matches win
    // over downward ones, even when the latter are nearer.
    for (u32 d = 0; d <= blockTop && found == kNotFound; d++) {
        if (tryAt(blockTop - d)) {
            found = static_cast<i32>(d);
        }
    }
    for (u32 d = 1; found == kNotFound && blockTop + d <= lastTop; d++) {
        if (tryAt(blockTop + d)) {
            found = -static_cast<i32>(d);
        }
    }
    return static_cast<u32>(found);
}

// Compares the strips with the last picture of the same kind, discarded or kept, and yields
// MOTION_ERROR while there is none. Three or more page strips make a page, six static strips a
// static picture, and the rest is a move.
u32 ExtRcPageDetection::HorizontalCheck(bool dropped, u32 *staticNum, u32 *moveNum, u32 *pageNum)
{
    const u32 pair = dropped ? 1 : 0;
    const u32 curHalf = m_stripHalf[pair];
    *staticNum = *moveNum = *pageNum = 0;
    if (!m_haveStripPrev[pair]) {
        return MOTION_ERROR;
    }
    for (u32 k = 0; k < 6; k++) {
        const std::vector<u8> &cur = m_stripCopy[pair][curHalf][k];
        const std::vector<u8> &prev = m_stripCopy[pair][1 - curHalf][k];
        const u32 w = m_strips[k].width;
        if (cur.size() != prev.size() || cur.empty()) {
            SW_LOG(SW_LOG_ERROR, "ExtRc [%u] i[%u],ImgAWidth=[%u], ImgAHeight=[%u], ImgBWidth=[%u], ImgBHeight=[%u]!",
                   m_id, k, w, 16u, w, 16u);
            return MOTION_ERROR;
        }
        u32 blocks = 0, moved = 0, paged = 0;
        for (u32 x = 0; x + 16 <= w; x += 16) {
            const u32 d = BlockDiff(cur.data() + x, w, prev.data() + x, w);
            blocks++;
            moved += d >= kBlockDiffMove ? 1 : 0;
            paged += d >= kBlockDiffPage ? 1 : 0;
        }
        // Page is tested first: with 60 blocks, 30 strong changes make a page strip. Below that, a
        // single block over the move threshold is enough to stop the strip from being static.
        if (blocks != 0 && paged * 2 >= blocks) {
            (*pageNum)++;
        } else if (moved == 0) {
            (*staticNum)++;
        } else {
            (*moveNum)++;
        }
    }
    if (*pageNum > 2) {
        SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] isDiscardImg[%u] staticNum[%u] moveNum[%u] pageNum[%u], MOTION_PAGE", m_id,
                 isDiscardImg ? 1u : 0u, *staticNum, *moveNum, *pageNum);
        return MOTION_PAGE;
    }
    if (*staticNum == 6) {
        SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] isDiscardImg[%u] staticNum[%u] moveNum[%u] pageNum[%u], MOTION_STATIC",
                 m_id, isDiscardImg ? 1u : 0u, *staticNum, *moveNum, *pageNum);
        return MOTION_STATIC;
    }
    SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] isDiscardImg[%u] staticNum[%u] moveNum[%u] pageNum[%u], MOTION_MOVE", m_id,
             isDiscardImg ? 1u : 0u, *staticNum, *moveNum, *pageNum);
    return MOTION_MOVE;
}

// Merges the six vertical offsets with the strip verdict and the recent counts. A consistent shift
// is considered before the strip verdict, because a scroll also changes many strip blocks.
u32 ExtRcPageDetection::Classify(u32 horizontal)
{
    if (horizontal == MOTION_ERROR) {
        return MOTION_ERROR;
    }
    u32 posNum = 0, negNum = 0, notFindNum = 0, zeroNum = 0;
    i32 posMin = kNotFound, posMax = -kNotFound, negMin = kNotFound, negMax = -kNotFound;
    for (i32 o : m_offsets) {
        if (o == kNotFound) {
            notFindNum++;
        } else if (o > 0) {
            posNum++;
            posMin = std::min(posMin, o);
            posMax = std::max(posMax, o);
        } else if (o < 0) {
            negNum++;
            negMin = std::min(negMin, o);
            negMax = std::max(negMax, o);
        } else {
            zeroNum++;
        }
    }
    const i32 posDistDiff = posNum != 0 ? posMax - posMin : 20000;
    const i32 negDistDiff = negNum != 0 ? negMax - negMin : 20000;
    SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] DetectIdx [%u] vertical MB distance: zero [%u], pos [%u], neg [%u], not find [%u]",
             m_id, m_DetectIdx, zeroNum, posNum, negNum, notFindNum);
    const u32 fr = m_frameRate;
    // At least three pieces must shift the same way by nearly the same distance: 40, 44 and 52
    // rows spread by 12 and qualify, 40, 44 and 70 spread by 30 and do not.
    if ((posNum >= 3 && posDistDiff <= 20) || (negNum > 2 && negDistDiff <= 20)) {
        // A scroll needs flat content and few recent moves: at 30 pictures per second, fewer than
        // 40 moves among the 60 pictures of two seconds.
        return Count(2, MOTION_MOVE) * 3 < fr * 4 && m_concentration >= 60 ? MOTION_SCROLL : MOTION_MOVE;
    }
    if (horizontal != MOTION_PAGE) {
        return zeroNum == 6 && horizontal == MOTION_STATIC ? MOTION_STATIC : MOTION_MOVE;
    }
    // A large change on flat content soon after a scroll is taken as its continuation, not as a
    // new page.
    if (Count(5, MOTION_SCROLL) > 0 && m_concentration > 60) {
        return MOTION_SCROLL;
    }
    // At 30 pictures per second up to 25 moves in the last 150 pictures still allow a page. Beyond
    // that, more than 30 pages in two seconds are read as moving content.
    if (5 * fr >= 6 * Count(5, MOTION_MOVE)) {
        return MOTION_PAGE;
    }
    return Count(2, MOTION_PAGE) > fr ? MOTION_MOVE : MOTION_PAGE;
}

// Keeps 15 sliding windows up to date without rescanning the ring: each adds the new picture and
// drops the one that just left it.
void ExtRcPageDetection::AddStatistics(u32 type)
{
    const u32 idx = m_DetectIdx % kRingSize;
    for (u32 s = 1; s <= 15; s++) {
        const u32 window = std::min(s * m_frameRate, kRingSize);
        if (window == 0) {
            continue;
        }
        // At rate 30 the two-second window is 60 long, so at index 10 the picture in slot (10 +
        // 900 - 60) % 900 = 850 leaves.
        const u32 leaving = m_ring[(idx + kRingSize - window) % kRingSize];
        // After a rate change the leaving picture may not have been counted in this window; the
        // test keeps the unsigned count from wrapping.
        if (leaving != MOTION_ERROR && m_counts[s][leaving] > 0) {
            m_counts[s][leaving]--;
        }
        if (type != MOTION_ERROR) {
            m_counts[s][type]++;
        }
    }
    // Overwritten last, because a 900-picture window reads this same slot as its leaving entry.
    m_ring[idx] = type;
    m_DetectIdx++;
}

// Needs the counts to include the current picture, so AddStatistics has to run before it.
void ExtRcPageDetection::Decide(u32 type)
{
    const u32 fr = m_frameRate;
    DetectPage = false;
    if (type == MOTION_STATIC) {
        m_staticCnt++;
        return;
    }
    if (type == MOTION_PAGE) {
        m_staticCnt = 0;
        isPageChange = true;
        m_scrollEntry = false;
        m_scrollFlag = false;
        bool moving = false;
        for (u32 s = 2; s <= 6 && !moving; s++) {
            // Motion shows when the one-second slice s seconds back holds moves above 20 percent
            // of the rate, or when pages fill half of the last s seconds. At rate 30 that is 7
            // moves in the slice, or 30 pages in two seconds.
            if (Count(s, MOTION_MOVE) * 100 > Count(s - 1, MOTION_MOVE) * 100 + 20 * fr ||
                Count(s, MOTION_PAGE) * 100 >= 50 * s * fr) {
                moving = true;
            }
        }
        if (!moving && Count(1, MOTION_MOVE) * 100 > 25 * fr) {
            moving = true;
        }
        // Page-turn mode also needs pages in less than half of the last second; otherwise the
        // change is still reported but the content counts as video.
        if (!moving && Count(1, MOTION_PAGE) * 100 < 50 * fr && isPageDectOpen) {
            bIsMoveVideo = false;
            DetectPage = true;
            m_pageEntry = true;
            m_forcedFlag = true;
        } else {
            bIsMoveVideo = true;
        }
    } else if (type == MOTION_SCROLL && isScrollDectOpen) {
        m_staticCnt = 0;
        if (Count(2, MOTION_MOVE) * 3 < fr * 4 && Count(3, MOTION_SCROLL) > 0) {
            bIsMoveVideo = false;
            isPageScroll = true;
            m_scrollEntry = true;
            m_scrollFlag = true;
            m_pageEntry = false;
            m_forcedFlag = false;
        } else {
            bIsMoveVideo = true;
        }
    } else {
        m_scrollEntry = false;
        m_pageEntry = false;
        // A move is reported only when it follows more than 25 static pictures in a row, so
        // continuous motion does not raise it again and again.
        if (m_staticCnt > 25) {
            isPageMove = true;
        }
        m_staticCnt = 0;
    }
    SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] motionType [%u], isPageDectOpen [%u], isScrollDectOpen [%u], modifyEncFr [%u]",
             m_id, type, isPageDectOpen ? 1u : 0u, isScrollDectOpen ? 1u : 0u, modifyEncFr);
}

// Starts, holds and ends a temporary rate drop after a page turn or scroll.
void ExtRcPageDetection::FrameRateStep()
{
    // The entry flags are consumed here, so one trigger starts one drop; m_forcedFlag and
    // m_scrollFlag stay set while it lasts.
    if ((m_scrollEntry || m_pageEntry) && !bIsMoveVideo) {
        isReduceEncFr = true;
        CntInLowFr = 0;
        m_scrollEntry = false;
        m_pageEntry = false;
    }
    if (isReduceEncFr && m_frameRate != 0) {
        if (m_forcedFlag || m_scrollFlag) {
            m_lowFrTime = m_forcedFlag ? (m_mbNum > 9999 ? 2 : 1) : 2;
            // At 30 pictures per second the lowered rate is 30 / 15 = 2; at 10 the division gives
            // 0 and m_auxEncLowFr takes over.
            modifyEncFr = std::max(m_auxEncLowFr, m_frameRate / 15);
            SW_TRACE(SW_TRACE_DEBUG, "m_auxEncLowFr:%d, encFr:%d, modifyFr:%d", static_cast<int>(m_auxEncLowFr),
                     static_cast<int>(m_frameRate), static_cast<int>(modifyEncFr));
        }
        CntInLowFr++;
        // With rate 30 and a time of 1 the drop ends at its 31st picture, or earlier once the
        // content counts as video. The old rate returns at the next call, through the branch
        // below.
        if (m_frameRate * m_lowFrTime < CntInLowFr || bIsMoveVideo) {
            m_forcedFlag = false;
            m_scrollFlag = false;
            isReduceEncFr = false;
            SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] m_lowFrTime[%u] CntInLowFr[%u] FrameRate[%u] isReduceEncFr[%u] isMoveVideo[%d].",
                     m_id, m_lowFrTime, CntInLowFr, m_frameRate, 0u, bIsMoveVideo ? 1 : 0);
        }
    } else if (!isReduceEncFr) {
        modifyEncFr = m_frameRate;
        CntInLowFr = 0;
    }
}

// Lets the rate control request a drop itself. The step runs at once so that modifyEncFr is
// already lowered on return.
void ExtRcPageDetection::ForceDiscardImg()
{
    isReduceEncFr = true;
    m_forcedFlag = true;
    FrameRateStep();
}

u32 ExtRcPageDetection::GetPageChangeResult(const RcFrameInfo *frame, JvqvChangeDetectResult *result)
{
    if (frame == nullptr || result == nullptr) {
        SW_LOG(SW_LOG_ERROR, "%s is NULL!", frame == nullptr ? "pageDetectFrameInfo" : "pageDetectResult");
        return 1;
    }
    FrameNum++;
    const u32 r = m_frameRate, e = modifyEncFr;
    // Spreads the kept pictures evenly: with r = 30 and e = 2 the remainder is below 2 only for
    // multiples of 15, so 2 of 30 pictures survive. The rate used is the one left by the previous
    // picture, as FrameRateStep runs later in this call.
    isDiscardImg = e < r && r != 0 && (static_cast<u64>(FrameNum) * (r - e)) % r >= e;
    if (isDiscardImg) {
        DiscardNum++;
    }
    /* The copies: only a plain luma plane of the configured size is measured. */
    u32 type = MOTION_ERROR;
    // A width of 96 is the least at which the rightmost piece fits: it starts at 96 * 10 / 12 = 80
    // and is 16 wide.
    const bool usable = frame->plane[0] != nullptr && frame->width == m_width && frame->height == m_height &&
                        frame->stride[0] >= m_width && m_width >= 96 && m_height >= 32;
    if (usable) {
        const u32 pair = isDiscardImg ? 1 : 0;
        // The two halves take turns as current and previous. Discarded and kept pictures have
        // separate strip pairs, while the pieces are compared with the preceding usable picture of
        // either kind.
        m_stripHalf[pair] = 1 - m_stripHalf[pair];
        for (u32 k = 0; k < 6; k++) {
            std::vector<u8> &dst = m_stripCopy[pair][m_stripHalf[pair]][k];
            const Region &s = m_strips[k];
            dst.resize(static_cast<size_t>(s.width) * 16);
            for (u32 y = 0; y < 16; y++) {
                std::memcpy(dst.data() + y * s.width, frame->plane[0] + (s.top + y) * frame->stride[0] + s.left, s.width);
            }
        }
        m_pieceHalf = 1 - m_pieceHalf;
        for (u32 i = 0; i < 6; i++) {
            std::vector<u8> &dst = m_pieceCopy[m_pieceHalf][i];
            const Region &p = m_pieces[i];
            dst.resize(static_cast<size_t>(p.height) * 16);
            for (u32 y = 0; y < p.height; y++) {
                std::memcpy(dst.data() + y * 16, frame->plane[0] + (p.top + y) * frame->stride[0] + p.left, 16);
            }
        }
        if (m_havePrev) {
            std::fill(std::begin(m_hist), std::end(m_hist), 0u);
            m_histSamples = 0;
            for (u32 i = 0; i < 6; i++) {
                m_offsets[i] = static_cast<i32>(
                    VerticalOffset(i, m_pieceCopy[m_pieceHalf][i].data(), m_pieceCopy[1 - m_pieceHalf][i].data()));
            }
            u32 first = 0, second = 0;
            for (u32 v : m_hist) {
                if (v > first) {
                    second = first;
                    first = v;
                } else if (v > second) {
                    second = v;
                }
            }
            // Share of the two most frequent luma values: counts of 800 and 200 in 1536 samples
            // give 65 percent. Text on a plain background scores high.
            m_concentration = m_histSamples != 0 ? (first + second) * 100 / m_histSamples : 0;
            m_concRing[m_concIdx++ % 60] = m_concentration;
            u32 staticNum, moveNum, pageNum;
            type = Classify(HorizontalCheck(isDiscardImg, &staticNum, &moveNum, &pageNum));
        }
        m_havePrev = true;
        m_haveStripPrev[pair] = true;
    } else {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] i[%u],ImgAWidth=[%u], ImgAHeight=[%u], ImgBWidth=[%u], ImgBHeight=[%u]!", m_id,
               0u, frame->width, frame->height, m_width, m_height);
    }
    const u32 fr = m_frameRate;
    for (u32 s = 1; s <= 10 && fr != 0; s++) {
        // Too much motion closes page detection: at rate 30, 8 moves or pages in one second
        // suffice. The counts do not yet include this picture.
        if ((Count(s, MOTION_MOVE) + Count(s, MOTION_PAGE)) * 15 >= 4 * fr * s) {
            isPageDectOpen = false;
            SW_TRACE(SW_TRACE_DEBUG, "auto close pg detection, i:%d, motionFr:%d; encFr:%d", static_cast<int>(s),
                     static_cast<int>(Count(s, MOTION_MOVE) + Count(s, MOTION_PAGE)), static_cast<int>(fr));
            if (Count(s, MOTION_MOVE) * 3 >= 2 * fr * s) {
                SW_TRACE(SW_TRACE_DEBUG, "auto close pg detection, i:%d, srcollFr:%d; encFr:%d", static_cast<int>(s),
                         static_cast<int>(Count(s, MOTION_MOVE)), static_cast<int>(fr));
            }
            break;
        }
    }
    if (Count(2, MOTION_MOVE) < 2) {
        isScrollDectOpen = true;
    }
    // Runs after the closing loop, so a lack of moves reopens detection even when pages alone had
    // just closed it.
    if (Count(3, MOTION_MOVE) < 2) {
        isPageDectOpen = true;
    }
    motionType = type;
    AddStatistics(type);
    Decide(type);
    FrameRateStep();
    result->isPageMove = isPageMove ? 1 : 0;
    result->isPageChange = isPageChange ? 1 : 0;
    result->PageChangePlus = bIsMoveVideo ? 0 : 1;
    result->isPageScroll = isPageScroll ? 1 : 0;
    result->LockErrClosePD = 0;
    result->isDiscardImg = isDiscardImg ? 1 : 0;
    result->modifyEncFr = modifyEncFr;
    result->motionType = motionType;
    // These three report single events and are cleared once copied out, whereas bIsMoveVideo
    // persists until a later decision changes it.
    isPageMove = false;
    isPageScroll = false;
    isPageChange = false;
    return 0;
}
