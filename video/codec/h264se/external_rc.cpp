// ExternalBitRateControl: initialisation, feedback of the previous picture,
// the I and P decisions and the QP steps.
#include "external_rc.h"

#include <algorithm>
#include <cstring>

#include "ext_rc_page_detection.h"
#include "external_rc_tables.h"
#include "sw_log.h"

namespace {

const char kSwSource[] = "ExternalBitRateControl";

// The signed 64-bit input lets a negative intermediate be clamped before the cast. If the bounds
// cross, the lower one wins.
u32 ClampU(i64 v, i64 lo, i64 hi) { return static_cast<u32>(std::max(lo, std::min(hi, v))); }

}  // namespace

ExternalBitRateControl::ExternalBitRateControl(u32 id) : m_id(id)
{
    SW_TRACE(SW_TRACE_INFO, "ExternalBitRateControl [%u] is structed", m_id);
}

ExternalBitRateControl::~ExternalBitRateControl()
{
    SW_TRACE(SW_TRACE_INFO, "ExternalBitRateControl [%u] is distructed", m_id);
}

/* value x 100 / m_tarAverBits, 0 while the target is 0. */
i32 ExternalBitRateControl::Ratio(i64 value) const
{
    // The cast keeps the division signed: -5000 against a target of 10000 gives -50.
    return m_tarAverBits == 0 ? 0 : static_cast<i32>(value * 100 / static_cast<i64>(m_tarAverBits));
}

// Runs before the new values are stored, so a refused call leaves the old configuration in force.
static u32 CheckInitParameter(u32 id, const tagRcInitParam &p)
{
    const struct {
        const char *name;
        u32 value;
        u32 max;
    } limits[] = { { "rcInit->imgWidth", p.imgWidth, 3840 },
                   { "rcInit->imgHeight", p.imgHeight, 2160 },
                   { "rcInit->maxIqp", p.maxIqp, 51 },
                   { "rcInit->maxPqp", p.maxPqp, 51 } };
    for (const auto &l : limits) {
        if (l.value > l.max) {
            SW_TRACE(SW_TRACE_ERROR, "%s (%u) exceeds the maximum value (%u)!", l.name, l.value, l.max);
            return 1;
        }
    }
    // The frame rate serves as a divisor in the target calculations.
    if (p.frameRate == 0) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Invalid framerate [%u]!", id, p.frameRate);
        return 1;
    }
    if (p.maxIqp < p.minIqp) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Invalid max Iqp [%u] and min Iqp [%u]", id, p.maxIqp, p.minIqp);
        return 1;
    }
    if (p.maxPqp < p.minPqp) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Invalid max Pqp [%u] and min Pqp [%u]", id, p.maxPqp, p.minPqp);
        return 1;
    }
    return 0;
}

// Takes the QP ranges from the first row whose profile matches and whose three minimums are met,
// so the order of the rows matters. Without a match the ranges stay as configured. A 1920 x 1080
// picture enters with 8100 macroblocks.
u32 ExternalBitRateControl::GetDefaultQp()
{
    if (m_cfg.codecType != 2 && m_cfg.codecType != 4) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Invalid codecType [%u] to get default QP!", m_id, m_cfg.codecType);
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] get encoder QP range failed accoding to the table", m_id);
        return 1;
    }
    if (m_cfg.codecType != 2) {
        return 0; /* no H.265 rows: the ranges stay */
    }
    const i64 mbs = static_cast<i64>(m_cfg.imgWidth) * m_cfg.imgHeight / 256;
    const i64 kbps = m_cfg.bitRate / 1000;
    for (u32 i = 0; i < kH264EncQpInfoRows; i++) {
        const i32 *r = m_h264EncQpInfo[i].v;
        if (r[0] == static_cast<i32>(m_cfg.profile) && mbs >= r[1] && static_cast<i64>(m_cfg.frameRate) >= r[2] &&
            kbps >= r[3]) {
            m_cfg.minIqp = static_cast<u32>(r[5]);
            m_cfg.maxIqp = static_cast<u32>(r[6]);
            m_cfg.minPqp = static_cast<u32>(r[8]);
            m_cfg.maxPqp = static_cast<u32>(r[9]);
            break;
        }
    }
    return 0;
}

// Must be called again whenever the bit rate or the frame rate in m_cfg changes, as the targets
// are stored and not derived on use.
void ExternalBitRateControl::SetRcTarBits()
{
    m_tarAverBits = m_cfg.bitRate / std::max(m_cfg.frameRate, 1u);
    if (m_cfg.enableSVCRc == 1) {
        const u32 r = m_cfg.frameRate * 100;
        // Layers 0, 1 and 2 get 30, 25 and 45 percent of the bits for a quarter, a quarter and
        // half of the pictures. At 1000000 bit/s and 20 pictures per second this gives 60000,
        // 50000 and 45000 bits per picture.
        const u32 t0 = m_cfg.bitRate * 30 / 100 * 100, t1 = m_cfg.bitRate * 25 / 100 * 100;
        const u32 t2 = m_cfg.bitRate * 45 / 100 * 100;
        m_layers[0].target = r / 4 != 0 ? t0 / (r / 4) : t0;
        m_layers[1].target = r / 4 != 0 ? t1 / (r / 4) : t1;
        m_layers[2].target = r / 2 != 0 ? t2 / (r / 2) : t2;
    }
}

// Threshold in bytes, where 0 switches the test off. Up to 30 pictures per second it equals one
// second of the bit rate; at 60 it is half of that.
void ExternalBitRateControl::SetBigFrameThr()
{
    m_bigFrameThr = m_cfg.enablePageDetect == 1 || m_cfg.frameRate == 0
                        ? 0
                        : static_cast<u32>(static_cast<u64>(m_cfg.bitRate) * std::min(m_cfg.frameRate, 30u) /
                                           (8ull * m_cfg.frameRate));
}

u32 ExternalBitRateControl::InitRcParam(const tagRcInitParam &init)
{
    if (CheckInitParameter(m_id, init) != 0) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] initializing parameter is invalid!", m_id);
        return 1;
    }
    m_cfg = init;
    // Exactly this pair of ranges asks for the defaults from the table; other ranges are used as
    // given.
    if (init.minIqp == 13 && init.maxIqp == 50 && init.minPqp == 13 && init.maxPqp == 50 && GetDefaultQp() != 0) {
        return 1;
    }
    // Three quarters of the way up the range: 13 to 50 gives (13 + 150) / 4 = 40.
    m_iFrameQp = (m_cfg.minIqp + 3 * m_cfg.maxIqp) / 4;
    modifyEncFr = m_cfg.frameRate;
    m_layerActive = false;
    m_peakSet = m_cfg.maxByteRate != 0;
    SetRcTarBits();
    SetBigFrameThr();
    if (m_cfg.enablePageDetect == 1) {
        m_pageDetect.reset(new ExtRcPageDetection(m_id, m_cfg.imgWidth, m_cfg.imgHeight));
        if (m_pageDetect->InitPageDetection(m_cfg.frameRate, m_cfg.imgWidth * m_cfg.imgHeight / 256) != 0) {
            SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Fail to initialize page detection!", m_id);
            return 1;
        }
    }
    return 0;
}

// Changes parameters on a running channel while the bit history and QP state carry on.
u32 ExternalBitRateControl::SetRcCreatParameter(const tagRcInitParam &init)
{
    if (CheckInitParameter(m_id, init) != 0) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] CheckInputParameter fail!", m_id);
        return 1;
    }
    // Compared while m_cfg still holds the old rate.
    if (m_pageDetect && init.frameRate != m_cfg.frameRate) {
        m_pageDetect->SetFramerate(init.frameRate);
    }
    const bool wasOff = m_cfg.enablePageDetect != 1;
    m_cfg = init;
    SetRcTarBits();
    SetBigFrameThr();
    // An existing detector is kept with its statistics. One that PageDetect has removed is built
    // anew when the option is requested again.
    if (wasOff && init.enablePageDetect == 1 && !m_pageDetect) {
        m_pageDetect.reset(new ExtRcPageDetection(m_id, m_cfg.imgWidth, m_cfg.imgHeight));
        m_pageDetect->InitPageDetection(m_cfg.frameRate, m_cfg.imgWidth * m_cfg.imgHeight / 256);
    }
    return 0;
}

// Books one finished picture. Returns 1 for a super or big frame, so the caller can tell that it
// was not accepted.
u32 ExternalBitRateControl::RcPrcStreamInfo(const tagBrekInParam &in)
{
    u32 b = in.frameBits;
    m_isSuperFrame = m_cfg.superFrameBytes != 0 && static_cast<u64>(b) > 8ull * m_cfg.superFrameBytes;
    m_isBigFrame = m_bigFrameThr != 0 && in.refType != 0 && static_cast<u64>(b) > 8ull * m_bigFrameThr;
    bool accepted = m_cfg.maxByteRate != 0 ? (in.maxByteRate <= m_cfg.maxByteRate && !m_isSuperFrame && !m_isBigFrame)
                                           : (!m_isSuperFrame && !m_isBigFrame);
    u32 skip = in.isSkip;
    if (!accepted) {
        // A rejected picture is booked as a skipped one of 1 bit, so its size does not distort the
        // budget. The value is not 0 because the history sums treat 0 as an empty entry.
        b = 1;
        skip = 1;
    }
    m_lastBits = b;
    m_lastSkip = skip;
    // A skipped picture says nothing useful about QP, so the last coded value is kept.
    if (skip == 0) {
        m_lastQp = in.frameQp;
    }
    m_overBits += b;
    if (m_cfg.enableSVCRc == 1) {
        // Reference types 0 and 2 belong to layer 0, 3 to layer 1 and 5 to layer 2; other types
        // are not tracked per layer.
        i32 layer = in.refType == 0 || in.refType == 2 ? 0 : in.refType == 3 ? 1 : in.refType == 5 ? 2 : 3;
        if (layer < 3) {
            tagExtRcLayerParam &l = m_layers[layer];
            // The cost of a type 0 picture is shared by the layers: 40000 bits become 10000, 10000
            // and 20000.
            if (in.refType == 0) {
                l.lastBits = b / 4;
                m_layers[1].lastBits += b / 4;
                m_layers[2].lastBits += b / 2;
            } else {
                l.lastBits = b;
            }
            if (skip == 0) {
                l.lastQp = in.frameQp;
            }
            // At a lowered frame rate, pictures below target stay out of the window so that they
            // do not build up credit.
            if (!(m_lowFrFlag && l.lastBits < l.target)) {
                std::memmove(l.winBits, l.winBits + 1, sizeof(l.winBits) - sizeof(l.winBits[0]));
                std::memmove(l.winTar, l.winTar + 1, sizeof(l.winTar) - sizeof(l.winTar[0]));
                l.winBits[3] = static_cast<i32>(l.lastBits);
                l.winTar[3] = static_cast<i32>(l.target);
            }
        }
    }
    // The entry about to leave the window is folded into m_hisBase first, so the running total
    // does not lose it.
    if (m_hisBits[0] > 0) {
        m_hisBase += m_hisBits[0] - m_hisTar[0];
    }
    std::memmove(m_hisBits, m_hisBits + 1, sizeof(m_hisBits) - sizeof(m_hisBits[0]));
    std::memmove(m_hisTar, m_hisTar + 1, sizeof(m_hisTar) - sizeof(m_hisTar[0]));
    m_hisBits[10] = static_cast<i32>(std::min<u32>(b, 0x7FFFFFFF));
    m_hisTar[10] = static_cast<i32>(m_tarAverBits);
    if (m_cfg.enablePageDetect == 1) {
        m_bitsRing[m_ringIdx] = static_cast<i32>(std::min<u32>(b, 0x7FFFFFFF));
        m_ringIdx = (m_ringIdx + 1) % 60;
        m_buffDiff = 0;
        const u32 n = std::min(m_cfg.frameRate, 60u);
        // Walks back from the newest entry over about one second and sums bits minus the current
        // target; a negative sum means there is room to spare.
        for (u32 i = 0; i < n; i++) {
            m_buffDiff += m_bitsRing[(m_ringIdx + 60 - 1 - i) % 60] - static_cast<i64>(m_tarAverBits);
        }
    }
    // Tested before the big frame, so a picture that is both is reported and counted as a super
    // frame.
    if (m_isSuperFrame) {
        m_superFrameCnt++;
        SW_LOG(SW_LOG_WARNING, "ExtRc [%u] got Super Frame", m_id);
        return 1;
    }
    if (m_isBigFrame) {
        SW_LOG(SW_LOG_WARNING, "ExtRc [%u] got big Frame in main stream", m_id);
        return 1;
    }
    return 0;
}

// The first matching table row decides. Without one the picture area does: 1280 x 720 gives 36,
// 1920 x 1080 gives 38 and 3840 x 2160 gives 42.
u32 ExternalBitRateControl::GetStartQpForPageTurn(u32)
{
    const i64 mbs = static_cast<i64>(m_cfg.imgWidth) * m_cfg.imgHeight / 256;
    for (u32 i = 0; i < kH264PageTurnRows; i++) {
        const i32 *r = m_h264PageTurnQpInfoAux[i].v;
        if (r[0] == static_cast<i32>(m_cfg.profile) && mbs >= r[1] && static_cast<i64>(m_cfg.bitRate) >= r[2] * 1000ll) {
            return static_cast<u32>(r[3]);
        }
    }
    SW_LOG(SW_LOG_ERROR, "ExtRc [%u] incorrect width [%u] or height [%u]", m_id, m_cfg.imgWidth, m_cfg.imgHeight);
    SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Got invalid QP!", m_id);
    const u64 pixels = static_cast<u64>(m_cfg.imgWidth) * m_cfg.imgHeight;
    return pixels > 8191999 ? 42 : (pixels < 2048000 ? 36 : 38);
}

void ExternalBitRateControl::GetIFrameBitRateCtrl()
{
    u32 q;
    u32 ceiling = m_cfg.maxIqp;
    u32 target = m_tarAverBits;
    const u32 defaultQ = (m_cfg.minIqp + 3 * m_cfg.maxIqp) / 4;
    if (m_realCnt == 0) {
        q = defaultQ;
    } else {
        q = m_lastQp < m_cfg.minIqp || m_lastQp > m_cfg.maxIqp ? defaultQ : m_lastQp;
        const bool pageMode = m_cfg.enablePageDetect == 1 && !m_peakSet && !m_lowFrFlag &&
                              (PageChangePlus || (m_pageChangeCnt == 0 && m_pageMoveCnt == 0 && m_scrollCnt == 0));
        // In page mode the start QP comes from the page-turn table, and the rate drops at once,
        // for example from 30 to 2. The targets must then be recomputed, since fewer pictures
        // share the same bit rate.
        if (pageMode) {
            q = GetStartQpForPageTurn(1);
            m_cfg.frameRate = m_cfg.frameRate < 30 ? 1 : m_cfg.frameRate / 15;
            SetRcTarBits();
            if (m_pageDetect) {
                m_pageDetect->ForceDiscardImg();
            }
            SW_TRACE(SW_TRACE_INFO, "ExtRc [%u] get force I frame during page mode, use lower QP!", m_id);
        }
        const i64 t = static_cast<i64>(m_tarAverBits) - m_hisBase / 11;
        const i64 lo = 8ll * m_tarAverBits / 10, hi = 11ll * m_tarAverBits / 10;
        target = static_cast<u32>(std::max(lo, std::min(hi, t)));
        if (target == 0) {
            target = m_tarAverBits;
        }
    }
    if (m_isSuperFrame) {
        // m_iFrameQp remembers the raised value, so repeated super frames climb in steps of 4,
        // such as 40, 44, 48, until the clamp. The first normal picture resets it.
        q = ((PageChangePlus && m_layerCount > 0) ? q : m_iFrameQp) + 4;
        m_iFrameQp = q;
        ceiling = 51;
    } else {
        m_iFrameQp = defaultQ;
    }
    u32 floor = m_cfg.minIqp;
    // Page-turn mode applies the P limits, overriding the raised ceiling above.
    if (PageChangePlus) {
        floor = m_cfg.minPqp;
        ceiling = m_cfg.maxPqp;
    }
    q = ClampU(q, floor, ceiling);
    // The guard keeps the unsigned subtraction from wrapping for a QP below 3.
    m_result.minQP = std::max(q >= 3 ? q - 3 : 0, floor);
    m_result.maxQP = std::min(q + 3, ceiling);
    m_result.startQP = q;
    m_result.frameType = RC_FRAME_I;
    m_result.targetBits = target;
    m_nextStartQP = q;
    m_layerCount = 0;
    m_discardCount = 0;
    // Unspent bits are not carried past this point; debt is.
    if (m_hisBase < 0) {
        m_hisBase = 0;
    }
}

// Refreshes the inputs of the P decision and must run before the skip level and the QP are
// computed. The buffer is the carried base plus the 11-entry window, expressed in percent of one
// picture's target: 160000 bits over at a target of 80000 gives 200.
void ExternalBitRateControl::HistoryStep()
{
    m_rateDiff[2] = m_rateDiff[1];
    m_rateDiff[1] = m_rateDiff[0];
    m_rateDiff[0] = Ratio(static_cast<i64>(m_lastBits) - m_tarAverBits);
    m_curRefHisBuff = m_hisBase;
    for (u32 i = 0; i < 11; i++) {
        if (m_hisBits[i] > 0) {
            m_curRefHisBuff += m_hisBits[i] - m_hisTar[i];
        }
    }
    m_preBufRatio = m_bufRatio;
    m_bufRatio = Ratio(m_curRefHisBuff);
}

// Derives the next target from the last three deviations in percent, newest first, and the
// accumulated buffer error. Deviations within 4 percent are ignored.
void ExternalBitRateControl::PidStep(const i32 dev[3], u32 target)
{
    const i64 c = dev[0], p = dev[1], pp = dev[2];
    m_curErr = (c < -4 || c > 4) ? (m_pid[0] * c + m_pid[1] * (c - p) + m_pid[2] * (c + pp - 2 * p)) / m_pid[3] : 0;
    m_bufErr = target == 0 ? 0 : static_cast<i64>(m_curRefHisBuff) * 100 / target;
    // Half of the combined error is corrected: with m_curErr 0, m_bufErr 40 and a target of 80000
    // the next target is 80 percent, or 64000. The result stays between a quarter and one and a
    // half times the target.
    const i64 next = (100 - (m_curErr + m_bufErr) / 2) * static_cast<i64>(target) / 100;
    m_nextTarBits = ClampU(next, target / 4, 3ll * target / 2);
}

void ExternalBitRateControl::SetSkipLevel(u32 maxLevel)
{
    const i32 r = m_bufRatio, d = r - m_preBufRatio;
    i32 level = static_cast<i32>(m_skipLevel);
    // Skipping starts only when the buffer is at least 11 percent over and QP is at most one step
    // below its maximum, so QP is used up first.
    if (r >= 11 && m_nextStartQP + 1 >= m_cfg.maxPqp) {
        i32 step = (m_skipK[1] * d + m_skipK[0] * r) / 10000;
        step = step < 0 ? -1 : std::min(step, 3);
        level += step;
    } else if (r <= -6) {
        // Relief comes at 6 percent under budget and lowers the level by at most 2; between the
        // two limits the level holds.
        const i32 step = std::max(-2, std::min(0, (m_skipK[3] * d + m_skipK[2] * r) / 10000));
        level += step;
    }
    m_skipLevel = ClampU(level, 0, maxLevel);
}

// Extends the QP ceiling when skipping is exhausted and the buffer still exceeds two pictures. The
// extra is 1 from the fourth such call and 2 from the seventh; a ratio of 200 or less clears it.
u32 ExternalBitRateControl::CalculateAmplifyQp(u32 maxLevel)
{
    if (m_bufRatio > 200 && m_skipLevel >= maxLevel) {
        m_amplifyCnt++;
    } else if (m_bufRatio <= 200) {
        m_amplifyCnt = 0;
    }
    m_amplifyQp = m_amplifyCnt >= 7 ? 2 : (m_amplifyCnt > 3 ? 1 : 0);
    return m_amplifyQp;
}

u32 ExternalBitRateControl::OptimizeStartQP(u32 q, u32 ceiling)
{
    const u32 before = q;
    const u32 f = m_cfg.imgWidth * m_cfg.imgHeight >= 3840u * 2160u ? 38 : (m_cfg.profile == 66 ? 33 : 35);
    if (isPageMove) {
        // A move after a still period raises QP to the highest of three values: with q 30, a P
        // range of 24 to 50 and a floor of 35, the midpoint 37 wins.
        q = std::max({ q, (m_cfg.minPqp + ceiling) / 2, f });
        m_pageMoveCnt++;
    }
    if (isPageChange || isPageScroll) {
        u32 bound = std::min(GetStartQpForPageTurn(0), ceiling);
        if (bound < m_cfg.minPqp) {
            bound = m_cfg.minPqp;
        }
        u32 v;
        // With budget to spare a page turn starts directly at the table QP. Otherwise a lower q
        // moves three quarters of the way there, 28 towards 36 giving 34, and a higher q is left
        // as it came in.
        if (PageChangePlus && m_buffDiff <= 0 && m_bufRatio <= 99) {
            v = bound;
        } else {
            v = q < bound ? (q + 3 * bound) / 4 : before;
        }
        if (isPageChange) {
            q = v;
            m_pageChangeCnt++;
        } else {
            // A scroll pays for its rate: 1 extra step at 2 pictures per second, 15 at 30. The
            // caller clamps the result.
            q = v + modifyEncFr / 2;
            m_scrollCnt++;
        }
    }
    // In layered control an upper-layer picture hit by such a change gets the maximum QP, and the
    // forced state lasts until the next layer 0 picture.
    if (m_layerActive && m_curLayer != 0 && (isPageMove || (isPageChange && !PageChangePlus))) {
        q = m_cfg.maxIqp;
        m_forcedQp = 1;
        m_forcedValue = before != 0 ? 1 : 0;
    }
    return q;
}

// Builds the start QP in steps: base from the last values, correction by the last picture,
// correction by the accumulated debt, page adjustments, super-frame penalty and finally the clamp.
void ExternalBitRateControl::CalculateNextQP(u32 lastStart, u32 lastQp, bool layer2)
{
    // Under budget the lower of the two values is the base, over budget the higher, so the choice
    // leans towards recovery.
    i64 q = m_bufRatio < 1 ? std::min(lastStart, lastQp) : std::max(lastStart, lastQp);
    if (m_forcedQp != 0) {
        if (m_curLayer != 0) {
            q = m_cfg.maxIqp;
        } else {
            // The stored 0 or 1 is a marker more than a QP: below minPqp it is replaced by the
            // three-quarter point, 42 for a range of 20 to 50.
            q = m_forcedValue;
            m_forcedQp = 0;
        }
    }
    const u32 maxLevel = m_cfg.enableSVCRc == 1 ? 3 : 5;
    u32 ceiling = m_cfg.enableSVCRc == 1 ? m_cfg.maxPqp : std::min(m_cfg.maxPqp + CalculateAmplifyQp(maxLevel), 51u);
    const u32 low = (m_cfg.minPqp + 3 * ceiling) / 4;
    if (q < m_cfg.minPqp) {
        q = low;
    }
    const i32 lastTarget = m_hisTar[10];
    // Skipped pictures are left out, since their 1 booked bit would look like a huge saving.
    if (m_lastSkip == 0 && lastTarget != 0) {
        if (m_lastBits == 0) {
            q = low;
            SW_LOG(SW_LOG_WARNING, "ExtRc [%u] Get PreBits is Zero! RcCnt[%u]; m_nextStartQP:%u", m_id, m_realCnt,
                   m_nextStartQP);
        } else {
            // Target in percent of the bits spent: 80000 against 130000 gives 61 and raises QP by
            // 1, against 50000 it gives 160 and lowers it by 1, except for layer 2.
            const i64 t = static_cast<i64>(lastTarget) * 100 / m_lastBits;
            if (t <= 64) {
                q += 1;
            } else if (t > 135 && !layer2) {
                q -= 1;
            }
        }
    }
    m_qpUp = 3;
    m_qpDown = 3;
    if (m_tarAverBits != 0) {
        // Debt in whole picture targets. Larger debt raises QP and also narrows the room below it:
        // 20 pictures add 2 and allow 1 step down, more than 50 add 4 and allow none.
        const i32 e = m_curRefHisBuff / static_cast<i32>(m_tarAverBits);
        if (e > 50) {
            q += 4;
            m_qpDown = 0;
        } else if (e >= 31) {
            q += 3;
            m_qpDown = 1;
        } else if (e >= 16) {
            q += 2;
            m_qpDown = 1;
        } else if (e >= 9) {
            q += 1;
            m_qpDown = 2;
        }
    }
    if (m_pageDetect) {
        q = OptimizeStartQP(static_cast<u32>(std::max<i64>(q, 0)), ceiling);
    }
    // Applied after the page adjustments, so that they cannot undo the penalty for the last super
    // frame.
    if (m_isSuperFrame) {
        ceiling = 51;
        q += 4;
        SW_TRACE(SW_TRACE_INFO, "last frame is SuperFrame[%u]", m_superFrameCnt);
    }
    const u32 start = ClampU(q, m_cfg.minPqp, ceiling);
    m_maxQp = ceiling;
    m_result.minQP = std::max(start >= m_qpDown ? start - m_qpDown : 0, m_cfg.minPqp);
    m_result.maxQP = std::min(start + m_qpUp, ceiling);
    m_result.startQP = start;
    m_nextStartQP = start;
}

void ExternalBitRateControl::PFrameGeneralBitRateCtrl(const u8 (*table)[6], u32 maxLevel, u32 phase, u32)
{
    HistoryStep();
    // Too little history exists for the first pictures, so they get the full P range and a start
    // near its upper end.
    if (m_frameCnt <= 4) {
        m_result.minQP = m_cfg.minPqp;
        m_result.maxQP = m_cfg.maxPqp;
        const u32 q = m_pageDetect && m_cfg.bitRate < 256000 && m_cfg.frameRate <= 4 ? std::max(m_lastQp, m_cfg.minPqp)
                                                                                     : (m_cfg.minPqp + 3 * m_cfg.maxPqp) / 4;
        m_result.startQP = ClampU(q, m_cfg.minPqp, m_cfg.maxPqp);
        m_result.frameType = RC_FRAME_P;
        m_result.targetBits = std::max(m_tarAverBits, 500u);
        m_nextStartQP = m_result.startQP;
    } else {
        // The level may change only at the start of a cycle, so one table row governs the whole
        // skip pattern.
        if (phase == 0) {
            SetSkipLevel(maxLevel);
        }
        m_result.frameType = table[m_skipLevel][phase] == 1 ? RC_FRAME_P : RC_FRAME_SKIP;
        // A request to skip is served once, whatever the table says.
        if (m_skipRequest) {
            m_result.frameType = RC_FRAME_SKIP;
            m_skipRequest = false;
        }
        // After a skipped picture the previous target is kept, because its size carries no
        // information.
        if (m_lastSkip == 0) {
            PidStep(m_rateDiff, m_tarAverBits);
        }
        m_result.targetBits = m_result.frameType == RC_FRAME_SKIP ? 0 : std::max(m_nextTarBits, 500u);
        CalculateNextQP(m_nextStartQP, m_lastQp, false);
    }
    // A negative base is dropped so that a long quiet phase cannot pay for a later burst.
    if (m_hisBase < 0) {
        m_hisBase = 0;
    }
}

void ExternalBitRateControl::FindSVClayer()
{
    const u32 n = m_layerCount - m_discardCount + 1;
    m_layerCount++;
    m_curLayer = n % 4 == 0 ? 0 : ((n & 1u) != 0 ? 2 : 1);
    m_layerPhase = m_layerCount + 9;
}

// Switches to budgets per layer after 21 calls in a row without skipping, and back to the common
// one once the debt exceeds 20 picture targets.
void ExternalBitRateControl::JudgeIsOpenLayerCtrl()
{
    if (!m_layerActive) {
        m_openCounter = m_skipLevel != 0 ? 0 : m_openCounter + 1;
        if (m_openCounter > 20) {
            m_layerActive = true;
            // The debt is divided like the pictures: a quarter, a quarter and half.
            m_layers[0].base = m_hisBase / 4;
            m_layers[1].base = m_hisBase / 4;
            m_layers[2].base = m_hisBase / 2;
        }
        return;
    }
    i64 excess = m_hisBase;
    for (u32 i = 0; i < 11; i++) {
        excess += m_hisBits[i] > 0 ? m_hisBits[i] - m_hisTar[i] : 0;
    }
    if (excess > 20ll * m_tarAverBits) {
        m_layerActive = false;
    }
}

// Same scheme as the common P control, but with the layer's own deviations, target and window of
// four pictures.
void ExternalBitRateControl::PframeLayerBitRateCtrl()
{
    tagExtRcLayerParam &l = m_layers[m_curLayer];
    l.picCount++;
    l.dev[2] = l.dev[1];
    l.dev[1] = l.dev[0];
    l.dev[0] = l.target == 0 ? 0 : static_cast<i32>((static_cast<i64>(l.lastBits) - l.target) * 100 / l.target);
    m_curRefHisBuff = l.base;
    for (u32 i = 0; i < 4; i++) {
        m_curRefHisBuff += l.winBits[i] > 0 ? l.winBits[i] - l.winTar[i] : 0;
    }
    // The first two pictures of a layer have too little history, so they use the full range and
    // the plain layer target.
    if (l.picCount >= 3) {
        PidStep(l.dev, l.target);
        m_result.frameType = RC_FRAME_P;
        m_result.targetBits = std::max(m_nextTarBits, 500u);
        CalculateNextQP(m_nextStartQP, l.lastQp, m_curLayer == 2);
    } else {
        m_result.minQP = m_cfg.minPqp;
        m_result.maxQP = m_cfg.maxPqp;
        m_result.startQP = (m_cfg.minPqp + 3 * m_cfg.maxPqp) / 4;
        m_result.frameType = RC_FRAME_P;
        m_result.targetBits = std::max(l.target, 500u);
    }
    for (tagExtRcLayerParam &layer : m_layers) {
        if (layer.base < 0) {
            layer.base = 0;
        }
    }
}

// Turns a skip into a discard. No encoder feedback follows for such a picture, so it books a
// skipped one itself to keep the history moving.
void ExternalBitRateControl::ToDiscard()
{
    m_discardCount++;
    m_result.isDiscardImg = 1;
    m_result.frameType = RC_FRAME_DISCARD;
    m_result.minQP = m_lastQp >= 3 ? m_lastQp - 3 : 0;
    m_result.maxQP = m_lastQp + 3;
    m_result.startQP = m_lastQp;
    m_result.targetBits = 0;
    tagBrekInParam skipped = { 51, 1, 1, 0, 6 };
    if (m_cfg.enableSVCRc == 1) {
        // Inverse of the layer mapping in RcPrcStreamInfo, so the skip lands in the right layer.
        const u32 refs[3] = { 2, 3, 5 };
        skipped.refType = refs[m_curLayer];
    }
    const u32 keepQp = m_lastQp;
    (void)RcPrcStreamInfo(skipped);
    m_lastQp = keepQp;
}

void ExternalBitRateControl::GetPFrameBitRateCtrl()
{
    if (m_cfg.enableSVCRc == 1) {
        FindSVClayer();
        JudgeIsOpenLayerCtrl();
        if (m_layerActive) {
            PframeLayerBitRateCtrl();
        } else {
            PFrameGeneralBitRateCtrl(kSkipLayered, 3, m_layerPhase % 4, 4);
        }
    } else {
        // The level limit and the phase must match the table: six rows for levels 0 to 5 and six
        // phases here, levels up to 3 and four phases in the layered case.
        PFrameGeneralBitRateCtrl(kSkipGeneral, 5, m_frameCnt % 6, 6);
    }
    // A skip result reaches the caller as such only without SVC and with keepSkipResult set.
    if (m_result.frameType == RC_FRAME_SKIP && !(m_cfg.enableSVCRc != 1 && m_cfg.keepSkipResult != 0)) {
        ToDiscard();
    }
}

void ExternalBitRateControl::GetRcResult()
{
    if (m_iRequest || m_realCnt == 0) {
        m_iRequest = false;
        GetIFrameBitRateCtrl();
    } else {
        GetPFrameBitRateCtrl();
    }
    m_frameCnt++;
    m_realCnt++;
    SW_TRACE(SW_TRACE_DEBUG,
             "ExtRc [%u] m_realCnt [%u], minQP [%u], maxQP [%u], startQP [%u], targetBits [%u], frameType [%d], "
             "isDiscardImg [%d]",
             m_id, m_realCnt, m_result.minQP, m_result.maxQP, m_result.startQP, m_result.targetBits,
             static_cast<int>(m_result.frameType), static_cast<int>(m_result.isDiscardImg));
}

// Returns 0 to go on with rate control, 1 on failure and 2 when the picture is to be discarded.
u32 ExternalBitRateControl::PageDetect(const RcFrameInfo &frame)
{
    if (frame.compressMode != 0 || frame.dynamicRange != 1) {
        if (m_pageDetect) {
            SW_LOG(SW_LOG_WARNING,
                   "ExtRc [%u] No need for page detection: compressMode: %d, pixelFormat: %d, dynamicRange: %d", m_id,
                   static_cast<int>(frame.compressMode), static_cast<int>(frame.pixelFormat),
                   static_cast<int>(frame.dynamicRange));
        }
        // Such a picture removes the detector altogether, and detection stays off until new
        // parameters enable it again.
        m_pageDetect.reset();
        m_cfg.enablePageDetect = 0;
        return 0;
    }
    if (!m_pageDetect) {
        return 0;
    }
    JvqvChangeDetectResult r;
    std::memset(&r, 0, sizeof(r));
    if (m_pageDetect->GetPageChangeResult(&frame, &r) != 0) {
        SW_LOG(SW_LOG_ERROR, "ExtRc [%u] Page detect fail!", m_id);
        return 1;
    }
    // A new rate from the detector changes the budget per picture, so the targets are recomputed
    // before planning.
    if (r.modifyEncFr != modifyEncFr && r.modifyEncFr != 0) {
        m_lowFrFlag = r.modifyEncFr < modifyEncFr;
        modifyEncFr = r.modifyEncFr;
        m_cfg.frameRate = r.modifyEncFr;
        SetRcTarBits();
        // Passes the warm-up of the first four pictures, and 6 % 6 = 0 begins a new skip cycle in
        // the non-layered case.
        m_frameCnt = 6;
    }
    if (r.isDiscardImg != 0) {
        m_result.isDiscardImg = 1;
        m_result.frameType = RC_FRAME_DISCARD;
        m_result.motionType = r.motionType;
        SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] discard frame!", m_id);
        return 2;
    }
    isPageChange = r.isPageChange != 0;
    isPageMove = r.isPageMove != 0;
    PageChangePlus = r.PageChangePlus != 0;
    isPageScroll = r.isPageScroll != 0;
    SW_TRACE(SW_TRACE_DEBUG,
             "ExtRc[%u] isPageChange[%d] isPageMove[%u] PageChangePlus[%u] isPageScroll[%u] modifyEncFr[%u] "
             "motionType[%d]",
             m_id, isPageChange ? 1 : 0, isPageMove ? 1u : 0u, PageChangePlus ? 1u : 0u, isPageScroll ? 1u : 0u,
             modifyEncFr, static_cast<int>(r.motionType));
    m_result.motionType = r.motionType;
    return 0;
}

// On a detection failure the output is left unwritten.
u32 ExternalBitRateControl::GetResult(const RcFrameInfo &frame, tagRcOutParam *out)
{
    m_result.isDiscardImg = 0;
    const u32 detected = PageDetect(frame);
    if (detected == 1) {
        return 1;
    }
    // Rate control does not run for this picture, so its counters and histories stay where they
    // were.
    if (detected == 2) {
        SW_TRACE(SW_TRACE_DEBUG, "ExtRc [%u] discard frame according to the page detection!", m_id);
        *out = m_result;
        return 0;
    }
    GetRcResult();
    *out = m_result;
    m_result.isDiscardImg = 0;
    return 0;
}
