/*
 * The capture task's record, its input map and channel index table, and the
 * getters other tasks read them through (auds_aitask_state.h). The map's
 * switch and format words are written by the HAL threads and the task:
 * every access is an __atomic load or store of one word.
 */
#include "auds_aitask_state.h"
#include "auds_queue.h"

// Input ids 0..96 are turned into two tables at compile time: Row and BuildMap make the routing
// entries, FirstChannel and BuildIndex the channel index. The results are copied into a writable
// map, whose switches and formats change at run time, and a const index. The getters at the end
// range-check an id and then read one word from these tables or the task record, without locks. No
// getter changes anything, so other tasks may call them while the writers run.
AudAIProInfo g_stAIProInfo;
// Both globals have static storage and start zeroed, so a field whose idle value is not zero, such
// as upStreamPort with 8 for none, needs setting before it is read.
AudAIInputVolStat g_stAIInputVol;

namespace {

constexpr u32 kNone = AUD_AI_NO_QUE;

// {capture queue, mix queue, playback-matrix queue, channels, microphone flag}
struct MapRow {
    u32 capQue;
    u32 mixQue;
    u32 aoQue;
    u32 chnNum;
    u32 isMic;
};

// The tests run in ascending order, so the USB branch is reached only with ids of 24 or more and
// its subtraction cannot wrap. Adding k to the first queue relies on each family's queue numbers
// being consecutive in id order: id 26 gives k = 2 and Q_AI_USB1_F + 2.
constexpr MapRow Row(u32 id)
{
    if (id <= AUDIO_INPORT_MIC24) {
        return {Q_AI_MIC1_F + id, kNone, Q_MIC01_AO_MATRIX_F + id, 1, 1};
    }
    if (id <= AUDIO_INPORT_USB6) {
        const u32 k = id - AUDIO_INPORT_USB1;
        return {Q_AI_USB1_F + k, kNone, Q_USB1_AO_MATRIX_F + k, 1, 1};
    }
    if (id >= AUDIO_INPORT_MICARR1_1 && id <= AUDIO_INPORT_MICARR3_3) {
        const u32 k = id - AUDIO_INPORT_MICARR1_1;
        return {Q_AI_MICARR1_1_F + k, kNone, Q_MA1_1_AO_MATRIX_F + k, 1, 1};
    }
    if (id >= AUDIO_INPORT_HDMI1 && id <= AUDIO_INPORT_HDMI4) {
        const u32 k = id - AUDIO_INPORT_HDMI1;
        return {Q_AI_HDMI1_F + k, Q_HDMI1_AI_MIX_F + k, Q_HDMI1_AO_MATRIX_F + k, 2, 0};
    }
    switch (id) {
        case AUDIO_INPORT_SOFT_MIC: return {Q_AI_SOFT_MIC_F, Q_SOFT_MIC_AI_MIX_F, kNone, 1, 0};
        // Marked as a microphone but with no queue of its own.
        case AUDIO_INPORT_AUTO_MIC: return {kNone, kNone, kNone, 1, 1};
        case AUDIO_INPORT_TRS1: return {Q_AI_TRS1_F, Q_TRS_AI_MIX_F, Q_TRS_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_TRS2: return {Q_AI_TRS2_F, kNone, kNone, 2, 0};
        case AUDIO_INPORT_TRS3: return {Q_AI_TRS3_F, kNone, kNone, 2, 0};
        case AUDIO_INPORT_RCA: return {Q_AI_RCA_F, Q_RCA_AI_MIX_F, Q_RCA_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_ANDROID: return {Q_AI_ANDROID_PLAY_F, Q_ANDROID_AI_MIX_F, Q_ANDROID_1_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_CAST: return {Q_AI_CAST_F, Q_CAST_AI_MIX_F, Q_CAST_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_SCO: return {QID_AI_INNER_SCO_F, Q_SCO_MIX_F, Q_SCO_AO_MATRIX_F, 1, 0};
        case AUDIO_INPORT_UAC: return {Q_AI_UAC_F, Q_UAC_IN_AI_MIX_F, Q_UAC_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_TYPE_C: return {Q_AI_TYPE_C_F, Q_TYPEC1_AI_MIX_F, Q_TYPEC_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_TYPEC2: return {Q_AI_TYPE_C2_F, Q_TYPEC2_AI_MIX_F, Q_TYPEC2_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_TYPEC3: return {Q_AI_TYPE_C3_F, Q_TYPEC3_AI_MIX_F, Q_TYPEC3_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_OPS: return {Q_AI_OPS_F, Q_OPS_AI_MIX_F, Q_OPS_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_SOFT: return {Q_AI_SOFT_F, kNone, kNone, 2, 0};
        case AUDIO_INPORT_SHARE: return {Q_AI_SHARE_F, Q_ESHARE_AI_MIX_F, Q_ESHARE_AO_MATRIX_F, 2, 0};
        case AUDIO_INPORT_DOVI: return {Q_AI_DOVI_F, Q_DOVI_AI_MIX_F, kNone, 2, 0};
        case AUDIO_INPORT_ULTRA_MIC: return {Q_AI_TO_ULTRA_MIC_F, kNone, kNone, 1, 0};
        // Ids 61..96 get queue number 0 here, not kNone; their channel count of 0 sets them apart
        // from the capture inputs.
        default: return {0, 0, 0, 0, 0};
    }
}

// The array is wrapped in a struct because a function cannot return a bare array.
struct MapTable {
    AudAIInputMapInfo rows[AUD_AI_INPUT_NUM];
};

constexpr MapTable BuildMap()
{
    MapTable t = {};
    for (u32 id = 0; id < AUD_AI_INPUT_NUM; id++) {
        const MapRow r = Row(id);
        const bool android = id == AUDIO_INPORT_ANDROID;
        // Values follow the field order of AudAIInputMapInfo. Only ANDROID starts with capSwitch
        // and toAoSwitch on; toMixSwitch starts off everywhere, and bytesPerSample is 0 until a
        // format is stored.
        t.rows[id] = {id, android ? 1u : 0u, r.capQue, 0, r.mixQue, android ? 1u : 0u, r.aoQue, 0, r.chnNum, r.isMic};
    }
    return t;
}

// A two-channel input takes two consecutive indexes, so the table steps by the channel count: TRS1
// (32) owns 32 and 33, and TRS2 starts at 34. Index 49 is skipped between the last array (48) and
// HDMI1 (50).
constexpr u32 FirstChannel(u32 id)
{
    if (id <= 32) {
        return id;
    }
    constexpr u32 kFrom33[] = {34, 36, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 50, 52, 54,
                               56, 58, 60, 62, 63, 65, 67, 69, 71, 73, 75, 77, 79, 80, 82};
    // Id 45 reads entry 12, which is 50. Ids above 62 give 0, the same index as MIC1, so 0 alone
    // does not prove a valid input.
    return id <= 62 ? kFrom33[id - 33] : 0;
}

struct IndexTable {
    u32 rows[AUD_AI_INPUT_NUM];
};

constexpr IndexTable BuildIndex()
{
    IndexTable t = {};
    for (u32 id = 0; id < AUD_AI_INPUT_NUM; id++) {
        t.rows[id] = FirstChannel(id);
    }
    return t;
}

constexpr MapTable kMap = BuildMap();
constexpr IndexTable kIndex = BuildIndex();
// Spot checks that catch an entry inserted or dropped in kFrom33, since that shifts every later
// id.
static_assert(kIndex.rows[36] == 40 && kIndex.rows[44] == 48 && kIndex.rows[52] == 63 && kIndex.rows[62] == 82,
              "the channel index table");
static_assert(kMap.rows[AUDIO_INPORT_ULTRA_MIC].capQue == 295, "the ultrasound microphone's queue");
static_assert(kMap.rows[AUDIO_INPORT_TYPEC3].aoQue == Q_TYPEC3_AO_MATRIX_F, "the Type-C playback queues");

}  // namespace

// Rows are listed singly because an array cannot be initialised from another array. A new id needs
// its own row here and in the index below; a missing one would silently be zero.
AudAIInputMapInfo g_aiInputMapInfo[AUD_AI_INPUT_NUM] = {
#define AUD_AI_ROW(i) kMap.rows[i]
    AUD_AI_ROW(0),  AUD_AI_ROW(1),  AUD_AI_ROW(2),  AUD_AI_ROW(3),  AUD_AI_ROW(4),  AUD_AI_ROW(5),  AUD_AI_ROW(6),
    AUD_AI_ROW(7),  AUD_AI_ROW(8),  AUD_AI_ROW(9),  AUD_AI_ROW(10), AUD_AI_ROW(11), AUD_AI_ROW(12), AUD_AI_ROW(13),
    AUD_AI_ROW(14), AUD_AI_ROW(15), AUD_AI_ROW(16), AUD_AI_ROW(17), AUD_AI_ROW(18), AUD_AI_ROW(19), AUD_AI_ROW(20),
    AUD_AI_ROW(21), AUD_AI_ROW(22), AUD_AI_ROW(23), AUD_AI_ROW(24), AUD_AI_ROW(25), AUD_AI_ROW(26), AUD_AI_ROW(27),
    AUD_AI_ROW(28), AUD_AI_ROW(29), AUD_AI_ROW(30), AUD_AI_ROW(31), AUD_AI_ROW(32), AUD_AI_ROW(33), AUD_AI_ROW(34),
    AUD_AI_ROW(35), AUD_AI_ROW(36), AUD_AI_ROW(37), AUD_AI_ROW(38), AUD_AI_ROW(39), AUD_AI_ROW(40), AUD_AI_ROW(41),
    AUD_AI_ROW(42), AUD_AI_ROW(43), AUD_AI_ROW(44), AUD_AI_ROW(45), AUD_AI_ROW(46), AUD_AI_ROW(47), AUD_AI_ROW(48),
    AUD_AI_ROW(49), AUD_AI_ROW(50), AUD_AI_ROW(51), AUD_AI_ROW(52), AUD_AI_ROW(53), AUD_AI_ROW(54), AUD_AI_ROW(55),
    AUD_AI_ROW(56), AUD_AI_ROW(57), AUD_AI_ROW(58), AUD_AI_ROW(59), AUD_AI_ROW(60), AUD_AI_ROW(61), AUD_AI_ROW(62),
    AUD_AI_ROW(63), AUD_AI_ROW(64), AUD_AI_ROW(65), AUD_AI_ROW(66), AUD_AI_ROW(67), AUD_AI_ROW(68), AUD_AI_ROW(69),
    AUD_AI_ROW(70), AUD_AI_ROW(71), AUD_AI_ROW(72), AUD_AI_ROW(73), AUD_AI_ROW(74), AUD_AI_ROW(75), AUD_AI_ROW(76),
    AUD_AI_ROW(77), AUD_AI_ROW(78), AUD_AI_ROW(79), AUD_AI_ROW(80), AUD_AI_ROW(81), AUD_AI_ROW(82), AUD_AI_ROW(83),
    AUD_AI_ROW(84), AUD_AI_ROW(85), AUD_AI_ROW(86), AUD_AI_ROW(87), AUD_AI_ROW(88), AUD_AI_ROW(89), AUD_AI_ROW(90),
    AUD_AI_ROW(91), AUD_AI_ROW(92), AUD_AI_ROW(93), AUD_AI_ROW(94), AUD_AI_ROW(95), AUD_AI_ROW(96),
#undef AUD_AI_ROW
};

const u32 m_audInputDevToIndex[AUD_AI_INPUT_NUM] = {
#define AUD_AI_IDX(i) kIndex.rows[i]
    AUD_AI_IDX(0),  AUD_AI_IDX(1),  AUD_AI_IDX(2),  AUD_AI_IDX(3),  AUD_AI_IDX(4),  AUD_AI_IDX(5),  AUD_AI_IDX(6),
    AUD_AI_IDX(7),  AUD_AI_IDX(8),  AUD_AI_IDX(9),  AUD_AI_IDX(10), AUD_AI_IDX(11), AUD_AI_IDX(12), AUD_AI_IDX(13),
    AUD_AI_IDX(14), AUD_AI_IDX(15), AUD_AI_IDX(16), AUD_AI_IDX(17), AUD_AI_IDX(18), AUD_AI_IDX(19), AUD_AI_IDX(20),
    AUD_AI_IDX(21), AUD_AI_IDX(22), AUD_AI_IDX(23), AUD_AI_IDX(24), AUD_AI_IDX(25), AUD_AI_IDX(26), AUD_AI_IDX(27),
    AUD_AI_IDX(28), AUD_AI_IDX(29), AUD_AI_IDX(30), AUD_AI_IDX(31), AUD_AI_IDX(32), AUD_AI_IDX(33), AUD_AI_IDX(34),
    AUD_AI_IDX(35), AUD_AI_IDX(36), AUD_AI_IDX(37), AUD_AI_IDX(38), AUD_AI_IDX(39), AUD_AI_IDX(40), AUD_AI_IDX(41),
    AUD_AI_IDX(42), AUD_AI_IDX(43), AUD_AI_IDX(44), AUD_AI_IDX(45), AUD_AI_IDX(46), AUD_AI_IDX(47), AUD_AI_IDX(48),
    AUD_AI_IDX(49), AUD_AI_IDX(50), AUD_AI_IDX(51), AUD_AI_IDX(52), AUD_AI_IDX(53), AUD_AI_IDX(54), AUD_AI_IDX(55),
    AUD_AI_IDX(56), AUD_AI_IDX(57), AUD_AI_IDX(58), AUD_AI_IDX(59), AUD_AI_IDX(60), AUD_AI_IDX(61), AUD_AI_IDX(62),
    AUD_AI_IDX(63), AUD_AI_IDX(64), AUD_AI_IDX(65), AUD_AI_IDX(66), AUD_AI_IDX(67), AUD_AI_IDX(68), AUD_AI_IDX(69),
    AUD_AI_IDX(70), AUD_AI_IDX(71), AUD_AI_IDX(72), AUD_AI_IDX(73), AUD_AI_IDX(74), AUD_AI_IDX(75), AUD_AI_IDX(76),
    AUD_AI_IDX(77), AUD_AI_IDX(78), AUD_AI_IDX(79), AUD_AI_IDX(80), AUD_AI_IDX(81), AUD_AI_IDX(82), AUD_AI_IDX(83),
    AUD_AI_IDX(84), AUD_AI_IDX(85), AUD_AI_IDX(86), AUD_AI_IDX(87), AUD_AI_IDX(88), AUD_AI_IDX(89), AUD_AI_IDX(90),
    AUD_AI_IDX(91), AUD_AI_IDX(92), AUD_AI_IDX(93), AUD_AI_IDX(94), AUD_AI_IDX(95), AUD_AI_IDX(96),
#undef AUD_AI_IDX
};

// Returns a channel index despite its name. 158 is one past the last channel, so callers must test
// for it before indexing inPort.
u32 AudAiGetInputIdByAdaptInput(u32 inputId)
{
    return inputId > AUD_AI_INPUT_ID_MAX ? AUD_AI_CHN_NONE : m_audInputDevToIndex[inputId];
}

// AUD_AI_NO_QUE can mean a bad id or a valid input without a queue, such as AUTO_MIC.
u32 AudsGetAIInputQueId(u32 inputId)
{
    return inputId > AUD_AI_INPUT_ID_MAX ? AUD_AI_NO_QUE : g_aiInputMapInfo[inputId].capQue;
}

// The value is in bytes. The out-of-range result, 5, is just above what AudsAICalDataLen accepts,
// so passing it on yields length 0.
u32 AudsGetAIInputBitPerSample(u32 inputId)
{
    if (inputId > AUD_AI_INPUT_ID_MAX) {
        return AUD_AI_BPS_NONE;
    }
    return __atomic_load_n(&g_aiInputMapInfo[inputId].bytesPerSample, __ATOMIC_RELAXED);
}

// On an error chnOut is left unwritten, so the result must be checked first.
u32 AudAIGetInputChnnl(u32 inputId, u32 *chnOut)
{
    if (inputId > AUD_AI_INPUT_ID_MAX || chnOut == nullptr) {
        return AUD_AI_ERR_PARAM;
    }
    *chnOut = __atomic_load_n(&g_aiInputMapInfo[inputId].chnNum, __ATOMIC_RELAXED);
    return 0;
}

// Accepts at most 480 samples of 4 bytes, 1920 bytes in all; 384 samples of 2 bytes give 768,
// while 481 samples give 0. Channels are not multiplied in.
u32 AudsAICalDataLen(u32 samples, u32 bytesPerSample)
{
    return (samples < 481 && bytesPerSample < 5) ? samples * bytesPerSample : 0;
}

// A failed query also returns 0, so callers cannot tell it from an empty queue.
u32 AudAiGetQueNodeNum(u32 queue)
{
    u32 err = 0;
    const u32 count = AcmQueGetQNodeNum(AudsQueHandlePtr(), queue, &err);
    return err == 0 ? count : 0;
}

// Hands out the live record, not a snapshot: fields read one after another may belong to different
// moments.
AudAIProInfo *AudAIGetAIProInfoPtr(void)
{
    return &g_stAIProInfo;
}

AudAIInputMapInfo *AudAIGetAIInputInfoPtr(void)
{
    return g_aiInputMapInfo;
}

u32 AudAIGetProCnt(void)
{
    // Acquire keeps the caller's later reads from moving ahead of this load; the mute flag below
    // stands alone, so relaxed is enough there.
    return __atomic_load_n(&g_stAIProInfo.ulAIProCnt, __ATOMIC_ACQUIRE);
}

u32 AudAIIsMicMute(void)
{
    return __atomic_load_n(&g_stAIProInfo.bMicMute, __ATOMIC_RELAXED);
}
