/*
 * Page change detection of screen content: each picture's luma is compared
 * in six vertical pieces and six horizontal strips with the previous one and
 * classified (static, move, page, scroll); per-second statistics over the
 * last 15 seconds decide page turns, moves, scrolls and frame-rate drops.
 */
#ifndef EXT_RC_PAGE_DETECTION_H
#define EXT_RC_PAGE_DETECTION_H

#include <vector>

#include "external_rc.h"

/* Motion types, the per-picture result and the detector state behind them. A caller initialises
   the detector, passes it pictures in order and reads a result for each, while the detector keeps
   the region copies and window counts that link one picture to the next. */
#define MOTION_STATIC 1u
#define MOTION_MOVE 2u
#define MOTION_PAGE 3u
#define MOTION_SCROLL 4u
/* Marks an unclassified picture and an empty ring slot. The types index the columns of m_counts,
   so a new value must stay below 6. */
#define MOTION_ERROR 5u

/* Filled when GetPageChangeResult returns 0; with a null argument it is left as it was. The u8
   members hold 0 or 1. */
struct JvqvChangeDetectResult {
    u8 isPageMove;
    u8 isPageChange;
    /* A lasting state, unlike the page flags beside it: it stays 1 until the content counts as
       video again. */
    u8 PageChangePlus;
    u8 isPageScroll;
    u8 LockErrClosePD;
    u8 isDiscardImg;
    u32 modifyEncFr;
    u32 motionType;
};

class ExtRcPageDetection {
public:
    ExtRcPageDetection(u32 id, u32 width, u32 height);
    ~ExtRcPageDetection();
    ExtRcPageDetection(const ExtRcPageDetection &) = delete;
    ExtRcPageDetection &operator=(const ExtRcPageDetection &) = delete;

    u32 InitPageDetection(u32 frameRate, u32 mbNum);
    void SetFramerate(u32 rate);
    u32 GetPageChangeResult(const RcFrameInfo *frame, JvqvChangeDetectResult *result);
    void ForceDiscardImg();
    bool IsPageTurnMode() const { return !bIsMoveVideo; }
    bool IsEntryFrDropMode() const { return !bIsMoveVideo; }

private:
    /* A rectangle of the luma plane in pixels. */
    struct Region {
        u32 left;
        u32 top;
        u32 width;
        u32 height;
    };
    u32 Count(u32 seconds, u32 type) const;
    u32 VerticalOffset(u32 piece, const u8 *cur, const u8 *prev);
    u32 HorizontalCheck(bool dropped, u32 *staticNum, u32 *moveNum, u32 *pageNum);
    u32 Classify(u32 horizontal);
    void AddStatistics(u32 type);
    void Decide(u32 type);
    void FrameRateStep();

    const u32 m_id;
    const u32 m_width;
    const u32 m_height;
    Region m_pieces[6];
    Region m_strips[6];
    std::vector<u8> m_pieceCopy[2][6];
    std::vector<u8> m_stripCopy[2][2][6]; /* [dropped][half][strip] */
    u32 m_pieceHalf = 0;
    u32 m_stripHalf[2] = {};
    bool m_havePrev = false;
    bool m_haveStripPrev[2] = {};
    u32 m_mbNum = 0;
    u32 FrameNum = 0;
    u32 m_DetectIdx = 0;
    u32 m_ring[900];
    u32 m_counts[16][6] = {}; /* [seconds][type] */
    /* Rows of vertical shift per piece, positive for downward motion. */
    i32 m_offsets[6] = {};
    u32 m_hist[256] = {};
    u32 m_histSamples = 0;
    u32 m_concRing[60] = {};
    u32 m_concIdx = 0;
    u32 m_concentration = 0;
    u32 m_frameRate = 0;
    u32 modifyEncFr = 0;
    bool isPageDectOpen = false;
    bool isScrollDectOpen = false;
    u32 m_staticCnt = 0;
    bool isPageMove = false;
    bool isPageChange = false;
    bool isPageScroll = false;
    bool DetectPage = false;
    bool isReduceEncFr = false;
    u32 CntInLowFr = 0;
    u32 DiscardNum = 0;
    bool isDiscardImg = false;
    u32 motionType = MOTION_ERROR;
    bool m_scrollEntry = false;
    bool m_pageEntry = false;
    bool m_scrollFlag = false;
    bool m_forcedFlag = false;
    u32 m_auxEncLowFr = 1;
    u32 m_lowFrTime = 1;
    /* Starts as video, so page-turn mode stays off until a page or scroll has been accepted. */
    bool bIsMoveVideo = true;
};

#endif /* EXT_RC_PAGE_DETECTION_H */
