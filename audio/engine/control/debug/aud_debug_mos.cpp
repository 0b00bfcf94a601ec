// The voice-quality report: for every stream whose estimation is on, its
// counters, the verdict on its latest scores, the averages and a graph of
// each score ring.
#include <cmath>
#include <cstdio>

#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "aud_vqe.h"

using auddbg::Fail;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

namespace {

#define AUD_MOS_NOT_DETECTING "Mos is not detecting!"
#define AUD_MOS_STARS "****************************************"
// Scores closer to zero than this count as absent, which keeps zero ring slots out of the verdicts
// and the averages.
constexpr float kMissing = 1e-6f;
constexpr i32 kTopTenths = 50;     // the graph's rows: 5.0 down to 2.2 by 0.2
constexpr i32 kBottomTenths = 22;
constexpr i32 kRowStep = 2;
// In tenths: a dashed line is drawn above the 3.8 and 3.2 rows, the same bounds SpeechVerdict
// uses.
constexpr i32 kSeparators[] = {38, 32};

bool Present(float score)
{
    return std::fabs(score) >= kMissing;
}

// Exactly 3.8 is still good and exactly 3.2 is already good. The caller rules out missing scores
// first, since 0 would read as bad here.
const char *SpeechVerdict(float score)
{
    if (score > 3.8f) {
        return "Current speech quality is excellent!";
    }
    return score >= 3.2f ? "Current speech quality is good!" : "Current speech quality is bad!";
}

// The bounds are 0.2 higher than for speech, so a score of 3.3 is good as speech but bad as
// background noise.
const char *NoiseVerdict(float score)
{
    if (score > 4.0f) {
        return "Current background noise quality is excellent!";
    }
    return score >= 3.4f ? "Current background noise quality is good!" : "Current background noise quality is bad!";
}

// The graph row, in tenths, that a score marks: the highest level at or
// below it, counted in integer tenths so that 3.8 marks the 3.8 row; 0 for
// a score above the top row's band or below the bottom row.
i32 RowOf(float score)
{
    // The small addend makes up for float rounding: 3.8f is slightly below 3.8 and would otherwise
    // floor to 37.
    const i32 tenths = static_cast<i32>(std::floor(static_cast<double>(score) * 10.0 + 1e-4));
    if (tenths < kBottomTenths || tenths > kTopTenths + kRowStep) {
        return 0;
    }
    // Rounds down to an even step from the bottom: 4.7 gives 47, then 22 + 25 / 2 * 2 = 46, the
    // 4.6 row.
    const i32 row = kBottomTenths + (tenths - kBottomTenths) / kRowStep * kRowStep;
    // Tenths 51 and 52 still mark the top row, but only 52 gets past it and needs the clamp; 5.3
    // was already turned away above.
    return row > kTopTenths ? kTopTenths : row;
}

struct Stream {
    const AudMosTypeInfo *info;
    u32 count;   // windows scored so far
    u32 oldest;  // ring slot of the oldest score
};

// The three values are loaded one after another, so they need not belong to the same moment while
// scoring goes on.
Stream Snapshot(const AudMosTypeInfo &info)
{
    const u32 speak = __atomic_load_n(&info.speakNum, __ATOMIC_RELAXED);
    const u32 quiet = __atomic_load_n(&info.quietNum, __ATOMIC_RELAXED);
    // The slot to be written next holds the oldest score once the ring is full. The modulo keeps
    // it a valid index whatever the stored value is.
    const u32 next = __atomic_load_n(&info.historyIndex, __ATOMIC_RELAXED) % AUD_MOS_HISTORY_NUM;
    return {&info, speak + quiet, next};
}

// Prints one text row per level and one three-character column per ring slot, with the oldest on
// the left and the newest on the right.
void Graph(AudStrBuff *t, const char *title, const float *ring, u32 oldest)
{
    AudStrBuffAppend(t, "\r\n********************************************  ");
    AudStrBuffAppend(t, "%s", title);
    AudStrBuffAppend(t, "  ********************************************");
    for (i32 level = kTopTenths; level >= kBottomTenths; level -= kRowStep) {
        for (i32 sep : kSeparators) {
            if (level == sep) {
                AudStrBuffAppend(t, "\r\n----------------------------------------------------------------------------"
                                    "----------------------");
            }
        }
        AudStrBuffAppend(t, "\r\n%.1f     ", level / 10.0);
        for (u32 i = 0; i < AUD_MOS_HISTORY_NUM; i++) {
            // A score marks at most one row. RowOf gives 0 for scores off the scale, and 0 equals
            // none of the levels.
            AudStrBuffAppend(t, "%s", RowOf(ring[(oldest + i) % AUD_MOS_HISTORY_NUM]) == level ? "***" : "   ");
        }
    }
    AudStrBuffAppend(t, "\r\n< 2.2   ");
    for (u32 i = 0; i < AUD_MOS_HISTORY_NUM; i++) {
        const float score = ring[(oldest + i) % AUD_MOS_HISTORY_NUM];
        // Collects what lies below the lowest level, negative scores included; exactly 0 is left
        // blank as an empty slot.
        AudStrBuffAppend(t, "%s", score != 0.0f && score < 2.2f ? "***" : "   ");
    }
    AudStrBuffAppend(t, "\r\n******************************************  ");
    AudStrBuffAppend(t, "%s end ", title);
    AudStrBuffAppend(t, "******************************************");
}

// One piece of a stream's report; false when it gets no buffer.
template <typename Fill> bool Piece(u32 wordA, u32 wordB, Fill fill)
{
    Text text;
    if (!text) {
        Send(wordA, wordB, "Malloc Mem Fail\r\n");
        return false;
    }
    fill(text.get());
    SendBuff(wordA, wordB, text.get());
    return true;
}

// The five pieces of one stream: counters with the latest verdicts, the
// averages and the three graphs.
bool Report(u32 index, const AudMosTypeInfo &info, u32 wordA, u32 wordB)
{
    const bool verdicts = Piece(wordA, wordB, [&](AudStrBuff *t) {
        const AudMosQueMap *map = AudsGetMosMap(index);
        const Stream s = Snapshot(info);
        AudStrBuffAppend(t, AUD_MOS_STARS);
        if (map != nullptr && map->name != nullptr) {
            AudStrBuffAppend(t, "   %s   ", map->name);
        }
        AudStrBuffAppend(t, AUD_MOS_STARS "\r\n");
        AudStrBuffAppend(t, "mos speak count     :%d \r\n", static_cast<int>(info.speakNum));
        AudStrBuffAppend(t, "mos quiet count     :%d \r\n", static_cast<int>(info.quietNum));
        // Adding the ring length before subtracting 1 avoids unsigned wrap-around: when oldest is
        // 0, the latest score is in the last slot.
        const u32 latest = (s.oldest + AUD_MOS_HISTORY_NUM - 1) % AUD_MOS_HISTORY_NUM;
        const float sig = info.sigHistory[latest];
        const float bak = info.bakHistory[latest];
        AudStrBuffAppend(t, "\r\ncurrent sig: %s", s.count == 0 || !Present(sig) ? AUD_MOS_NOT_DETECTING : SpeechVerdict(sig));
        AudStrBuffAppend(t, "\r\ncurrent noise: %s", s.count == 0 || !Present(bak) ? AUD_MOS_NOT_DETECTING : NoiseVerdict(bak));
    });
    if (!verdicts) {
        return false;
    }
    const bool averages = Piece(wordA, wordB, [&](AudStrBuff *t) {
        double sigSum = 0;
        double bakSum = 0;
        u32 both = 0;
        for (u32 i = 0; i < AUD_MOS_HISTORY_NUM; i++) {
            // A slot counts only if both scores are present, so the two averages cover the same
            // windows and share one divisor.
            if (Present(info.sigHistory[i]) && Present(info.bakHistory[i])) {
                sigSum += info.sigHistory[i];
                bakSum += info.bakHistory[i];
                both++;
            }
        }
        if (both != 0) {
            AudStrBuffAppend(t, "\r\naverage sig: %f\r\naverage noise: %f", sigSum / both, bakSum / both);
        } else {
            AudStrBuffAppend(t, "\r\naverage sig: " AUD_MOS_NOT_DETECTING "\r\naverage noise: " AUD_MOS_NOT_DETECTING);
        }
    });
    if (!averages) {
        return false;
    }
    const struct {
        const char *title;
        const float *ring;
    } graphs[] = {{"ovr mos", info.ovrHistory}, {"sig mos", info.sigHistory}, {"bak mos", info.bakHistory}};
    for (const auto &g : graphs) {
        // The start slot is read again for each graph, so graphs drawn while scoring goes on may
        // begin at different slots.
        if (!Piece(wordA, wordB, [&](AudStrBuff *t) { Graph(t, g.title, g.ring, Snapshot(info).oldest); })) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

i32 AudDbgGetMosInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        Send(wordA, wordB, "invalid param\r\n");
        return Fail();
    }
    const AudMosInfo *mos = AudsGetMosInfo();
    // Without the information block the loop does not run, and the command succeeds with no
    // output. Streams that are switched off are skipped without a message.
    for (u32 i = 0; mos != nullptr && i < AUD_MOS_TYPE_NUM; i++) {
        if (__atomic_load_n(&mos->type[i].enable, __ATOMIC_RELAXED) == 0) {
            continue;
        }
        if (!Report(i, mos->type[i], wordA, wordB)) {
            return Fail();
        }
    }
    return 0;
}

}  // extern "C"
