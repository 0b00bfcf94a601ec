// Decrease, increase and split of a detection record's bandwidth: the rules
// with tables of records, and the bit-rate requests that each change sends
// through the receive channels' sessions of a real stream user.
#include <mutex>
#include <vector>

#include "mp_stream_split.h"
#include "mp_stream_pace_support.h"
#include "mp_sys_adaptation.h"

namespace {

using mppace::PaceTest;

// One observed bit-rate request. RateCallback appends these while the code under test runs and
// TakeRates hands them over in order of arrival, so a test can check which stream was asked first
// and for how much.
struct RateRequest {
    u32 strmNo;
    // Kilobits per second, while the bands in the detection record are in bits per second; the
    // tests divide by 1000 before they compare.
    u32 kbps;
};
// Guards g_rates: both the callback and TakeRates touch the list only with this lock held.
std::mutex g_rateMutex;
std::vector<RateRequest> g_rates;

// Handed to WithLayer as the notification callback. Events other than a bit-rate request are
// dropped, so the counts that the tests check are not disturbed by other notifications.
void RateCallback(u32 event, u32 strmNo, u64 data)
{
    if (event == STREAM_NOTIFY_BITRATE_REQUEST) {
        std::lock_guard<std::mutex> lock(g_rateMutex);
        g_rates.push_back(RateRequest{strmNo, static_cast<u32>(data)});
    }
}

// Returns what has been gathered since the last call and leaves the list empty, because the swap
// trades it for a new vector. Tests call it after each step they check, and also just to discard,
// since leftover requests would be counted in the next step.
std::vector<RateRequest> TakeRates()
{
    std::lock_guard<std::mutex> lock(g_rateMutex);
    std::vector<RateRequest> r;
    r.swap(g_rates);
    return r;
}

// Settings of the process that the rules read; restored at the end.
struct Modes {
    // Copied before the constructor body runs, as member initializers come first, so it holds the
    // settings from before the change. Moving the copy to the end of the body would make the
    // destructor restore the test's own values.
    StrmSocketConfig saved = g_strm.sockCfg;
    // Sets all three fields, whatever they held before. The remote mode is always 0, so the local
    // mode alone decides whether a case runs as STG.
    explicit Modes(bool stg, bool autoBandwidth = true)
    {
        g_strm.sockCfg.localSockMode = stg ? STRM_SOCK_MODE_STG : 0;
        g_strm.sockCfg.remoteSockMode = 0;
        g_strm.sockCfg.autoBandwidth = autoBandwidth ? 1 : 0;
    }
    // Runs on every way out of the scope, also when a failed ASSERT returns early, so one case's
    // mode does not reach the next. Objects in nested scopes unwind in reverse order.
    ~Modes() { g_strm.sockCfg = saved; }
};

// A record whose entries stand for channels that exist (present) or not;
// for the rules that only ask whether an entry has a channel.
struct Record {
    StrmStrgyBdDetect bd{};
    // One dummy channel shared by all entries that have one. Its content stays zeroed, so only
    // rules that test the pointer can run on this record.
    StrmChannel present{};
    Record(bool mainChannel, bool auxChannel, bool audioChannel)
    {
        bd.ulUserId = 1;
        // Entry 0 is audio; the two videos sit at their media numbers. These pointers lead into
        // this same object, so a copied Record would still point at the entries of its source.
        // Build each one in place.
        bd.audio = &bd.bands[0];
        bd.apstVideoSess[STRM_BD_MEDIA_MAIN] = &bd.bands[STRM_BD_MEDIA_MAIN];
        bd.apstVideoSess[STRM_BD_MEDIA_AUX] = &bd.bands[STRM_BD_MEDIA_AUX];
        bd.bands[STRM_BD_MEDIA_MAIN].channel = mainChannel ? &present : nullptr;
        bd.bands[STRM_BD_MEDIA_AUX].channel = auxChannel ? &present : nullptr;
        bd.bands[0].channel = audioChannel ? &present : nullptr;
    }
};

TEST(SplitRules, CeilingStateFollowsTheReceivedBand)
{
    struct Case {
        u32 ceiling;
        u32 current;
        u32 top;
        i32 state;
    };
    // With a ceiling of 1000000 the state is 0 from 85 % (850000) to 120 % (1200000), both ends
    // included, -1 below and 1 above. A top band close to the current band gives 0 regardless:
    // 600000 is only 60 % of the ceiling, yet 620000 as top band makes it 0, while a distant
    // 1000000 leaves it -1. In the last row 120 % of 40000000 is 4800000000, more than 32 bits
    // hold.
    const Case cases[] = {
        {1000000, 849999, 0, -1}, {1000000, 850000, 0, 0},    {1000000, 1200000, 0, 0},
        {1000000, 1200001, 0, 1}, {1000000, 600000, 620000, 0}, // near the top band
        {1000000, 600000, 1000000, -1}, {1000000, 2000000, 1800000, 0},
        {40000000, 30000000, 0, -1},  // 40 Mbit/s does not wrap
    };
    for (const Case &c : cases) {
        Record r(true, false, false);
        r.bd.ulCeilingBand = c.ceiling;
        r.bd.udwCurBandWidth = c.current;
        r.bd.udwTopBandWidth = c.top;
        RTP_UpdateCeilingState(&r.bd);
        EXPECT_EQ(c.state, r.bd.ceilingState) << c.ceiling << " " << c.current << " " << c.top;
    }
}

TEST(SplitRules, DropTargets)
{
    struct Case {
        const char *what;
        u32 netStatus;
        u32 current;
        u32 ceiling;
        u32 topRecv;
        bool stg;
        u32 haveFlowCtrl;
        bool aux;
        u32 expected;
    };
    // A top receive band so high that it never limits the target, which leaves the drop ratio and
    // the ceiling alone to decide the result.
    const u32 big = 100000000;
    // The 90 % hold applies only to a ceiling below the current band: 25 % off 1000000 gives
    // 750000, raised to 810000 by a ceiling of 900000, while a ceiling of 2000000 leaves 850000
    // alone. In STG a low band is cut twice, 500000 x 0.85 x 0.85 = 361250. The floor replaces a
    // smaller top receive band before the 80 % is taken, so 256000 gives 204800, which wins, but
    // 512000 gives 409600 and 361250 stays.
    const Case cases[] = {
        {"15 % below a higher ceiling", 15, 1000000, 2000000, big, false, 1, false, 850000},
        {"20 %, the ceiling lower", 20, 1000000, 500000, big, false, 1, false, 800000},
        {"25 %, held at 90 % of the ceiling", 25, 1000000, 900000, big, false, 1, false, 810000},
        {"the ratio is capped at 50", 60, 1000000, 2000000, big, false, 1, false, 500000},
        {"no current band: the ceiling", 20, 0, 1000000, big, false, 1, false, 900000},
        {"to ceiling, ceiling above", 90, 1000000, 2000000, big, false, 1, false, 900000},
        {"to ceiling, ceiling above 768000", 90, 1000000, 800000, big, false, 1, false, 720000},
        {"to ceiling, no ceiling", 90, 1000000, 0, big, false, 1, false, 900000},
        {"to ceiling from 900000 with 700000", 90, 900000, 700000, big, false, 1, false, 450000},
        {"to ceiling from a high band", 90, 2000000, 700000, big, false, 1, false, 512000},
        {"to ceiling from a low band", 90, 700000, 500000, big, false, 1, false, 490000},
        {"the top receive band holds it at 512000", 15, 2000000, 3000000, 300000, false, 1, false, 512000},
        {"or at the top receive band", 15, 2000000, 3000000, 600000, false, 1, false, 600000},
        {"STG: low band drops more, floor 256000", 15, 500000, 1000000, 0, true, 1, false, 204800},
        {"STG before the first drop: floor 512000", 15, 500000, 1000000, 0, true, 0, false, 361250},
        {"STG with aux: floor 384000", 15, 500000, 1000000, 0, true, 1, true, 307200},
        {"STG: at most 80 % of the top receive band", 15, 2000000, 3000000, 300000, true, 1, false, 240000},
        {"STG: at most 80 % of the band", 15, 2000000, 3000000, 5000000, true, 1, false, 1600000},
    };
    for (const Case &c : cases) {
        Modes modes(c.stg);
        Record r(true, c.aux, false);
        r.bd.NetStatus = c.netStatus;
        r.bd.udwCurBandWidth = c.current;
        r.bd.ulCeilingBand = c.ceiling;
        r.bd.ulCurrentTopBand = c.topRecv;
        r.bd.HaveFlowCtrl = c.haveFlowCtrl;
        // The ratio has to be worked out from NetStatus first, as the reduction that follows turns
        // it into the target band.
        RTP_UpdateDropRatio(&r.bd);
        RTP_ReduceBandWitdhByDropRatio(&r.bd);
        EXPECT_EQ(c.expected, r.bd.udwDecBandWidth) << c.what;
    }
    Record none(false, false, false);
    none.bd.NetStatus = 15;
    none.bd.udwCurBandWidth = 1000000;
    // A marker value: without a main channel the reduction must return without writing the target,
    // so 7 has to survive.
    none.bd.udwDecBandWidth = 7;
    RTP_ReduceBandWitdhByDropRatio(&none.bd);
    EXPECT_EQ(7u, none.bd.udwDecBandWidth) << "no main channel: nothing";
}

TEST(SplitRules, RiseRatioByGearCeilingAndBand)
{
    struct Case {
        const char *what;
        u32 gear;
        u8 dropDueToRise;
        u32 continuousRises;
        u32 lastWasRise;
        i32 ceilingState;
        u32 current;
        bool stg;
        u32 ratio;
        u32 gearAfter;
    };
    // The gear and the ceiling state choose a base ratio, then the current band scales it in whole
    // numbers. Inside the ceiling, gears 0, 1 and 2 give 4, 5 and 6; gear 1 below it gives 9 and
    // gear 2 above it gives 12. So 12 x 3 / 2 = 18, while 6 x 5 / 4 gives 7 and 6 x 4 / 5 gives 4,
    // the fractions being cut off. For a band under 192000 in STG, the 20 is scaled to 16.
    const Case cases[] = {
        {"first rise: gear 1", 0, 0, 0, 0, 0, 1000000, false, 5, 1},
        {"rising on: gear 2 above the ceiling", 1, 0, 2, 1, 1, 1000000, false, 12, 2},
        {"after a drop due to a rise from gear 2: gear 1", 2, 1, 0, 0, -1, 1000000, false, 9, 1},
        {"after a drop due to a rise: gear 0", 1, 1, 0, 0, 0, 1000000, false, 4, 0},
        {"gear 2 after a drop: back to 1", 2, 0, 1, 0, 0, 1000000, false, 5, 1},
        {"gear 2 right after a rise stays", 2, 0, 1, 1, 0, 1000000, false, 6, 2},
        {"gear 0 right after a rise stays", 0, 0, 1, 1, 0, 1000000, false, 4, 0},
        {"below 192000: 20 %", 1, 0, 0, 0, 1, 150000, false, 20, 1},
        {"192000..256000: x 3 / 2", 1, 0, 2, 0, 1, 200000, false, 18, 2},
        {"256000..512000: x 5 / 4", 2, 0, 5, 0, 0, 300000, false, 7, 2},
        {"STG: x 4 / 5", 2, 0, 5, 0, 0, 1000000, true, 4, 2},
        {"STG and low: 16", 0, 0, 0, 0, 0, 150000, true, 16, 1},
    };
    for (const Case &c : cases) {
        Modes modes(c.stg);
        Record r(true, false, false);
        r.bd.LastRiseGear = c.gear;
        r.bd.lastDropDueToRise = c.dropDueToRise;
        r.bd.ContinuousRiseCnt = c.continuousRises;
        r.bd.lastChangeWasRise = c.lastWasRise;
        r.bd.ceilingState = c.ceilingState;
        r.bd.udwCurBandWidth = c.current;
        // Order matters: the first call picks the gear and the base ratio from the history, the
        // second scales that ratio by the current band and the STG mode.
        RTP_GetRiseRatioAccordingToPast(&r.bd);
        RTP_caculateRiseRatioByCurBandWidth(&r.bd);
        EXPECT_EQ(c.ratio, r.bd.ulRiseRatio) << c.what;
        EXPECT_EQ(c.gearAfter, r.bd.LastRiseGear) << c.what;
        // The flag is set only for state 0; both below and above the ceiling count as outside.
        EXPECT_EQ(c.ceilingState == 0 ? 1u : 0u, r.bd.bInCeiling) << c.what;
    }
}

TEST(SplitRules, RiseTargets)
{
    struct Case {
        const char *what;
        u32 current;
        u32 accurate;
        u32 lostRate;
        u32 topRecv;
        u32 callKbps;
        bool stg;
        u32 expected;
    };
    // gear 1 inside the ceiling: 5 %
    const Case cases[] = {
        {"plain rise", 1000000, 0, 0, 0, 10000, false, 1050000},
        {"held to the call bandwidth", 1000000, 0, 0, 0, 1020, false, 1020000},
        {"accurate: the received top band holds it", 1000000, 1, 0, 400000, 10000, false, 1000000},
        {"accurate: at most the rise", 1000000, 1, 0, 900000, 10000, false, 1050000},
        {"accurate: loss widens the margin", 1000000, 1, 300, 700000, 10000, false, 1050000},
        {"accurate without loss, the same top band", 1000000, 1, 0, 700000, 10000, false, 1000000},
        {"accurate with STG: 10 more, a smaller rise", 1000000, 1, 100, 620000, 10000, true, 1010000},
        {"accurate only above 192000", 150000, 1, 0, 0, 10000, false, 180000},
    };
    for (const Case &c : cases) {
        Modes modes(c.stg);
        Record r(true, false, false);
        r.bd.udwCurBandWidth = c.current;
        r.bd.bIsAccurateUp = c.accurate;
        r.bd.ATELostRate = c.lostRate;
        r.bd.ulCurrentTopBand = c.topRecv;
        r.bd.ulCallBandWidth = c.callKbps;
        // No ratio is set here, so the call has to choose it itself. The zeroed history and
        // ceiling state lead to gear 1 inside the ceiling.
        RTP_CaculateMaxRiseBandWidth(&r.bd);
        EXPECT_EQ(c.expected, r.bd.udwIncBandWidth) << c.what;
        EXPECT_EQ(0u, r.bd.lastDropDueToRise);
    }
    // Eleven accurate rises, then the count is cleared.
    Modes modes(false);
    Record r(true, false, false);
    r.bd.bIsAccurateUp = 1;
    r.bd.ulCallBandWidth = 100000;
    r.bd.ulCurrentTopBand = 10000000;
    // The count runs from 1 to 10 while the careful mode stays on; the eleventh call sets both the
    // count and the mode to 0.
    for (u32 n = 1; n <= 11; ++n) {
        r.bd.udwCurBandWidth = 1000000;
        RTP_CaculateMaxRiseBandWidth(&r.bd);
        EXPECT_EQ(n <= 10 ? n : 0u, r.bd.AccurateUpCnt) << n;
        EXPECT_EQ(n <= 10 ? 1u : 0u, r.bd.bIsAccurateUp) << n;
    }
}

// Near a band at which a rise failed, rises are refused; after H refusals
// (or H / 2 when the received band does not hold the target) the top band
// is discarded.
TEST(SplitRules, TheTopBandHoldsRisesBack)
{
    struct Case {
        const char *what;
        u32 top;
        u32 inc;
        u32 current;
        u32 zeroLost;
        u32 largest;
        u32 ceiling;
        bool allowed;
        u32 zeroLostAfter;
        u32 topAfter;
        bool goodCleared;
    };
    // The number of refusals after which the top band is given up, passed to the function as its
    // second argument. The rows with h - 1 and 5 start one short of H and of H / 2.
    const u32 h = 12;
    // For a top band of 1000000, a target of 900000 passes and 950000 is refused. For a top band
    // of 400000 even 340000, just 85 % of it, is refused. A passed check sets the count to 0 if
    // there is a top band, and leaves it alone if there is none. The refusal that discards the
    // band is still a refusal: with 11 before it, the twelfth returns false, and both count and
    // top band become 0. Only a later call can rise.
    const Case cases[] = {
        {"no top band", 0, 1100000, 1000000, 3, 0, 0, true, 3, 0, false},
        {"far below the top band", 1000000, 900000, 800000, 3, 0, 0, true, 0, 1000000, false},
        {"near the top band: refused", 1000000, 950000, 900000, 0, 0, 0, false, 1, 1000000, true},
        {"a small top band counts 120 %", 400000, 340000, 300000, 0, 0, 0, false, 1, 400000, true},
        {"a low band is never held", 1000000, 950000, 128000, 3, 0, 0, true, 0, 1000000, false},
        {"the Hth refusal discards it", 1000000, 950000, 900000, h - 1, 0, 0, false, 0, 0, true},
        {"past H / 2 it goes unless the received band is low", 1000000, 950000, 900000, 5, 10000, 100000, false, 0,
         0, true},
        {"a high band far above what arrives stays held", 2000000, 1900000, 1500000, 5, 10000, 100000, false, 6,
         2000000, true},
    };
    for (const Case &c : cases) {
        Modes modes(false);
        Record r(true, false, false);
        r.bd.udwTopBandWidth = c.top;
        r.bd.udwIncBandWidth = c.inc;
        r.bd.udwCurBandWidth = c.current;
        r.bd.ZeroLostRateNum = c.zeroLost;
        r.bd.maxRecvBytes = c.largest;
        r.bd.ulCeilingBand = c.ceiling;
        // A non-zero start shows whether the call clears the count of good periods: a refusal
        // does, an allowed rise leaves it at 4.
        r.bd.NetGoodCnt = 4;
        EXPECT_EQ(c.allowed, RTP_ProcessBandwitdhChange(&r.bd, h)) << c.what;
        EXPECT_EQ(c.zeroLostAfter, r.bd.ZeroLostRateNum) << c.what;
        EXPECT_EQ(c.topAfter, r.bd.udwTopBandWidth) << c.what;
        EXPECT_EQ(c.goodCleared ? 0u : 4u, r.bd.NetGoodCnt) << c.what;
    }
}

// A stream user with receive channels of main video, and of aux video and
// audio where asked, as the detection record's entries.
struct CallRecord {
    StrmStrgyBdDetect bd{};
    // These numbers are set before the constructor body runs, which matters because the body
    // passes them to Link.
    u32 mainNo = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_RECV, 1);
    u32 auxNo = MP_STRM_NO(MP_SESSION_AUX, MP_DIR_RECV, 1);
    u32 audioNo = MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_RECV, 1);
    // The user must already exist, as its sessions are reached through the returned pointer. The
    // record keeps pointers into that user and into its own entries, so it must not be copied, nor
    // used once the user is torn down.
    CallRecord(u32 userId, bool aux, bool audio)
    {
        StrmUser *user = StrmCheckUserById(userId);
        bd.owner = user;
        bd.ulUserId = userId;
        bd.audio = &bd.bands[0];
        bd.apstVideoSess[STRM_BD_MEDIA_MAIN] = &bd.bands[STRM_BD_MEDIA_MAIN];
        bd.apstVideoSess[STRM_BD_MEDIA_AUX] = &bd.bands[STRM_BD_MEDIA_AUX];
        Link(userId, &bd.bands[STRM_BD_MEDIA_MAIN], mainNo);
        if (aux) {
            Link(userId, &bd.bands[STRM_BD_MEDIA_AUX], auxNo);
        }
        if (audio) {
            Link(userId, &bd.bands[0], audioNo);
        }
        // Every entry gets its session, also those without a channel. Audio is redirected to entry
        // 0 whatever its session number; the other sessions use their own number as index, so
        // those numbers have to match the places of the videos in bands.
        for (u32 s = 0; s < STRM_SESSION_NUM; ++s) {
            bd.bands[s == MP_SESSION_AUDIO ? 0 : s].session = &user->sessions[s];
        }
    }
    // Adds the receive stream to the user first, because the lookup by number can only find a
    // channel that has been created.
    void Link(u32 userId, StrmStrgyMediaBand *entry, u32 strmNo)
    {
        EXPECT_EQ(0u, StreamAddStrmToUser(userId, strmNo));
        entry->channel = StrmCheckChannelByStrmNo(strmNo);
        // Leftovers of an earlier request that was never answered. A new request has to clear
        // both, which the split test checks.
        entry->ulTMMBRResendNum = 3;
        entry->bIsRecvWaitingTMMBN = 1;
    }
};

TEST_F(PaceTest, SplitDividesTheBandAndRequestsBothVideos)
{
    struct Case {
        const char *what;
        bool aux;
        u32 audio;       // 0: no audio channel
        u32 current;
        u32 mainCfg;
        u32 auxCfg;
        u32 callKbps;
        bool stg;
        u32 currentAfter;
        u32 mainCur;
        u32 auxCur;
    };
    // Audio is taken off first and each video is left at least 32000, so the total is raised where
    // needed: 64000 + 32000 = 96000 for one video, 128000 for two. A small aux gets its configured
    // band and main the rest: 444000 - 64000 - 300000 = 80000. With a large aux, 600000 splits
    // into 384000 for aux and 216000 for main. A call of 900 kbit/s holds main at 900000 - 300000
    // = 600000, and aux takes the remaining 400000.
    const Case cases[] = {
        {"one video, raised over the audio", false, 64000, 50000, 2000000, 0, 10000, false, 96000, 32000, 0},
        {"one video, no audio channel", false, 0, 1000000, 2000000, 0, 10000, false, 1000000, 1000000, 0},
        {"aux configured below its target", true, 64000, 444000, 2000000, 300000, 10000, false, 444000, 80000,
         300000},
        {"a small aux gets what it asks", true, 0, 1000000, 2000000, 300000, 10000, false, 1000000, 700000, 300000},
        {"a large aux halves a large band", true, 0, 1500000, 2000000, 1000000, 10000, false, 1500000, 750000,
         750000},
        {"a large aux, a middle band", true, 0, 600000, 2000000, 1000000, 10000, false, 600000, 216000, 384000},
        {"a large aux, a small band", true, 0, 400000, 2000000, 1000000, 10000, false, 400000, 32000, 368000},
        {"a band above twice the aux", true, 0, 1500000, 2000000, 500000, 10000, false, 1500000, 1000000, 500000},
        {"STG: the threshold is 512", true, 0, 500000, 2000000, 450000, 10000, true, 500000, 50000, 450000},
        {"the call bandwidth holds main video", true, 0, 1000000, 2000000, 300000, 900, false, 1000000, 600000,
         400000},
        {"no room by the call: the configured main", true, 0, 1000000, 500000, 300000, 100, false, 1000000, 500000,
         500000},
        {"two videos need 64000 over the audio", true, 64000, 100000, 2000000, 300000, 10000, false, 128000, 32000,
         32000},
    };
    WithLayer(
        [&] {
            for (const Case &c : cases) {
                // A new user for each row, so that channels, session state and pending requests of
                // one split cannot affect the next.
                const u32 id = mpstream::InitUser(MP_USER_CONF);
                {
                    // This inner block ends before the user is removed, so the record with its
                    // pointers into the user is gone by then and the settings are restored.
                    Modes modes(c.stg);
                    CallRecord call(id, c.aux, c.audio != 0);
                    call.bd.bands[0].configured = c.audio;
                    call.bd.bands[STRM_BD_MEDIA_MAIN].configured = c.mainCfg;
                    call.bd.bands[STRM_BD_MEDIA_AUX].configured = c.auxCfg;
                    call.bd.ulCallBandWidth = c.callKbps;
                    call.bd.udwCurBandWidth = c.current;
                    RTP_GetChannelToAdjust(&call.bd);
                    EXPECT_EQ(c.currentAfter, call.bd.udwCurBandWidth) << c.what;
                    const StrmStrgyMediaBand &main = call.bd.bands[STRM_BD_MEDIA_MAIN];
                    const StrmStrgyMediaBand &aux = call.bd.bands[STRM_BD_MEDIA_AUX];
                    EXPECT_EQ(c.mainCur, main.current) << c.what;
                    EXPECT_EQ(c.auxCur, aux.current) << c.what;
                    EXPECT_EQ(0u, main.ulTMMBRResendNum) << c.what;
                    EXPECT_EQ(0u, main.bIsRecvWaitingTMMBN) << c.what;
                    // Read straight after the split, so the requests must have been reported by
                    // the time RTP_GetChannelToAdjust returns.
                    std::vector<RateRequest> rates = TakeRates();
                    // Must stop here on a mismatch, since the lines below index the vector.
                    ASSERT_EQ(c.aux ? 2u : 1u, rates.size()) << c.what;
                    // Main video is asked first, aux second; the indexes rely on that order.
                    EXPECT_EQ(call.mainNo, rates[0].strmNo);
                    EXPECT_EQ(c.mainCur / 1000, rates[0].kbps) << c.what;
                    // The record remembers the band as it was requested, in whole kilobits, so
                    // anything under 1000 bit/s is cut off.
                    EXPECT_EQ(c.mainCur / 1000 * 1000, call.bd.notifiedMain);
                    if (c.aux) {
                        EXPECT_EQ(0u, aux.ulTMMBRResendNum) << c.what;
                        EXPECT_EQ(call.auxNo, rates[1].strmNo);
                        EXPECT_EQ(c.auxCur / 1000, rates[1].kbps) << c.what;
                    }
                }
                ASSERT_EQ(0u, StreamDeInitStrmUser(id));
            }
            // Without automatic bandwidth the split still moves the shares
            // but asks nothing.
            const u32 id = mpstream::InitUser(MP_USER_CONF);
            // STG off and automatic bandwidth off. With a single video and no audio the whole
            // 800000 goes to main.
            Modes modes(false, false);
            CallRecord call(id, false, false);
            call.bd.udwCurBandWidth = 800000;
            RTP_GetChannelToAdjust(&call.bd);
            EXPECT_EQ(800000u, call.bd.bands[STRM_BD_MEDIA_MAIN].current);
            EXPECT_TRUE(TakeRates().empty());
        },
        RateCallback);
}

// The first drop switches flow control on (no rise before it); a drop right
// after a rise marks the band that failed and makes the next rises careful;
// no rise passes the call bandwidth. Each change requests the main video.
TEST_F(PaceTest, DropsAndRisesMoveTheCallBandwidth)
{
    WithLayer(
        [] {
            Modes modes(false);
            const u32 id = mpstream::InitUser(MP_USER_CONF);
            CallRecord call(id, false, false);
            StrmStrgyBdDetect &bd = call.bd;
            // In kbit/s, so the limit for the rises below is 2000000 bit/s, equal to the starting
            // band.
            bd.ulCallBandWidth = 2000;
            bd.udwCurBandWidth = 2000000;
            bd.ulCurrentTopBand = 3000000;

            RTP_AjustBandWidthNetGood(&bd);
            EXPECT_EQ(2000000u, bd.udwCurBandWidth) << "no rise before the first drop";
            EXPECT_TRUE(TakeRates().empty());

            // 15 % down from 2000000; 2400000 bits arrived in the period.
            bd.NetStatus = 15;
            // Bytes: 300000 x 8 = 2400000 bits, which becomes the ceiling. As it is above the
            // current band it does not hold the drop, and 2000000 x 0.85 = 1700000 stands.
            bd.RecvBytes[0] = 300000;
            // The three counters start above zero so that the checks after the drop prove they
            // were reset.
            bd.NetGoodCnt = 3;
            bd.ContinuousRiseCnt = 2;
            bd.TimerCount = 9;
            RTP_AjustBandWidthNetBad(&bd);
            EXPECT_EQ(2400000u, bd.ulCeilingBand);
            EXPECT_EQ(1700000u, bd.udwCurBandWidth);
            EXPECT_EQ(1u, bd.HaveFlowCtrl);
            EXPECT_EQ(-1, bd.BandState);
            EXPECT_EQ(1u, bd.RisePeriodCnt);
            EXPECT_EQ(0u, bd.NetGoodCnt);
            EXPECT_EQ(0u, bd.ContinuousRiseCnt);
            EXPECT_EQ(0u, bd.TimerCount);
            EXPECT_EQ(0u, bd.lastDropDueToRise);
            std::vector<RateRequest> rates = TakeRates();
            ASSERT_EQ(1u, rates.size());
            EXPECT_EQ(1700u, rates[0].kbps);

            // A rise: gear 1 below the ceiling (9 %).
            RTP_UpdateCeilingState(&bd);
            EXPECT_EQ(-1, bd.ceilingState);
            RTP_AjustBandWidthNetGood(&bd);
            EXPECT_EQ(1853000u, bd.udwCurBandWidth);
            EXPECT_EQ(1700000u, bd.ulLastBandBeforeRise);
            EXPECT_EQ(1u, bd.ContinuousRiseCnt);
            EXPECT_EQ(1, bd.BandState);
            EXPECT_EQ(1u, bd.lastChangeWasRise);
            rates = TakeRates();
            ASSERT_EQ(1u, rates.size());
            EXPECT_EQ(1853u, rates[0].kbps);

            // The drop right after it marks the top band and turns careful
            // rises on.
            bd.NetStatus = 15;
            // 200000 x 8 = 1600000 bits. The drop gives 1853000 x 0.85 = 1575050, already above 90
            // % of that ceiling (1440000), so the ceiling does not change it. The marked top band
            // is 1853000, the band before this drop.
            bd.RecvBytes[0] = 200000;
            RTP_AjustBandWidthNetBad(&bd);
            EXPECT_EQ(1u, bd.lastDropDueToRise);
            EXPECT_EQ(1853000u, bd.udwTopBandWidth);
            EXPECT_EQ(1u, bd.bIsAccurateUp);
            EXPECT_EQ(0u, bd.lastChangeWasRise);
            const u32 dropped = bd.udwCurBandWidth;
            EXPECT_EQ(1575050u, dropped);
            (void)TakeRates();

            // The next rise uses gear 0 (4 %), as a careful rise.
            RTP_UpdateCeilingState(&bd);
            EXPECT_EQ(0, bd.ceilingState);
            RTP_AjustBandWidthNetGood(&bd);
            EXPECT_EQ(0u, bd.LastRiseGear);
            EXPECT_EQ(4u, bd.ulRiseRatio);
            EXPECT_EQ(1u, bd.AccurateUpCnt);
            EXPECT_EQ(1638052u, bd.udwCurBandWidth);

            // Never above the call bandwidth.
            bd.udwCurBandWidth = 1990000;
            bd.udwTopBandWidth = 0;
            bd.bIsAccurateUp = 0;
            RTP_AjustBandWidthNetGood(&bd);
            EXPECT_EQ(2000000u, bd.udwCurBandWidth);
            (void)TakeRates();
            // With no room left the band does not move, and no request is sent for an unchanged
            // value.
            RTP_AjustBandWidthNetGood(&bd);
            EXPECT_EQ(2000000u, bd.udwCurBandWidth) << "at the call bandwidth";
            EXPECT_TRUE(TakeRates().empty());
        },
        RateCallback);
}

}  // namespace
