/*
 * Input checks of the input HAL: byte swapping of a raw period, the
 * microphone-array control data carried in the slots of the first I2S
 * input, and integrity checks of I2S time-division data (where the header
 * slot sits in a row, whether the counter slots run on without gaps), with
 * their event-time rings and bad-slot snapshots. The checks have no caller
 * inside the system; their state lives in the HAL-in record.
 */
#include "aud_ai_cap.h"

#include <string.h>

#include <cstdlib>

#define AI_LOG(level, ...) AudHalAdaptLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define AI_LOG_ERR 3u
#define AI_LOG_NULL(name) AI_LOG(AI_LOG_ERR, "Check pointer Failed ! %s is NULL ~!", (name))

namespace {

constexpr u32 kRows = AUD_AI_SLOT_ROWS;
constexpr u32 kMicDrivenPeriods = 10u; /* the header is looked for after this many driven periods */
constexpr u32 kHeaderPeriods = 100u;   /* the frame header is looked for after this many periods */
constexpr u32 kCheckBadDataPeriods = 19u;
constexpr u32 kContinuityPeriods = 10000u;
constexpr u32 kIisCounterRows = 8u; /* words 0..7 of a row carry the reference counters */

/* The one column of rows (rowBytes wide, kRows rows) whose values sum to
 * want; -1 when none or several do. */
i32 FindUniqueColumn(const u8 *rows, u32 rowBytes, u32 shift, u64 want)
{
    i32 found = -1;
    for (u32 column = 0; column < rowBytes; column++) {
        u64 sum = 0;
        for (u32 r = 0; r < kRows; r++) {
            sum += (u32)rows[(size_t)r * rowBytes + column] >> shift;
        }
        if (sum == want) {
            if (found >= 0) {
                return -1;
            }
            found = (i32)column;
        }
    }
    return found;
}

u32 SlotValue(u32 word, const AudAiSlotCheckParam *param)
{
    if (param->swap != 0) {
        word = __builtin_bswap32(word);
    }
    return param->shift < 32 ? (word & param->mask) >> param->shift : 0;
}

u32 NextValue(u32 value, u32 modulus)
{
    return modulus != 0 ? (value + 1) % modulus : value + 1;
}

void PushEvent(AudAiEventTimeEntry *ring, u32 value, u32 count)
{
    memmove(&ring[1], &ring[0], (AUD_AI_EVENT_RING - 1) * sizeof(ring[0]));
    ring[0].valid = 1;
    ring[0].value = value;
    ring[0].iis1InProCnt = count;
}

}  // namespace

void SwapsBigSmallEndian(u8 *buffer, u32 bytes)
{
    if (buffer == nullptr) {
        AI_LOG_NULL("buffer");
        return;
    }
    for (u32 i = 0; i + 1 < bytes; i += 2) {
        u8 low = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = low;
    }
}

u32 AudsAiProcTerminalI2SData(AudPcmDevInfo * /*record*/)
{
    return 0;
}

u32 AudHalAdaptProMicArrayInfo(AudHalMicInfo *record, const u8 *period, u32 bytes)
{
    if (record == nullptr || period == nullptr) {
        AI_LOG_NULL(record == nullptr ? "micInfo" : "data");
        return AUD_HAL_ERR_NULL;
    }
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    const AudAiSlotCheckConfig *slot = AudsGetCheckSlotConfig();
    if (slot == nullptr) {
        AI_LOG_NULL("slotConfig");
        return AUD_HAL_ERR_NULL;
    }
    const u64 rowBytes = 2ull * slot->slotByteNum;
    const u64 periodBytes = 768ull * slot->slotByteNum;
    const u64 carryFrom = 768ull * slot->frameOffset;
    const u64 appendAt = 2ull * slot->slotNum;
    if (rowBytes == 0 || periodBytes > bytes || carryFrom + rowBytes > AUD_AI_MIC_BUFFER_BYTES ||
        appendAt + periodBytes > AUD_AI_MIC_BUFFER_BYTES || rowBytes * kRows > AUD_AI_MIC_BUFFER_BYTES) {
        AI_LOG(AI_LOG_ERR, "mic slot config {slotByteNum:%u, frameOffset:%u, slotNum:%u} does not fit %u bytes",
               slot->slotByteNum, slot->frameOffset, slot->slotNum, bytes);
        return AUD_HAL_ERR_BAD_CMD;
    }
    memmove(record->data, record->data + carryFrom, rowBytes);
    memcpy(record->data + appendAt, period, periodBytes);

    if (info->iis1InProCnt.load() > kMicDrivenPeriods && (record->headIndex < 0 || (u64)record->headIndex >= rowBytes ||
                                                          record->data[record->headIndex] != (u8)slot->checkData)) {
        i32 column = FindUniqueColumn(record->data, (u32)rowBytes, 0, (u64)(u8)slot->checkData * kRows);
        if (column >= 0) {
            record->headIndex = column;
        } else {
            record->lostMatch++;
        }
    }
    if (info->audMicRcvEnable.load() != 0) {
        u32 (*receive)(void *, void *) = info->callBack.rcvCmdFromAllMicFunc;
        if (receive != nullptr) {
            (void)receive(record->data, record);
        } else {
            AI_LOG_NULL("halAIInfoPtr->callBack.rcvCmdFromAllMicFunc");
        }
    }
    u32 (*show)(void *) = info->callBack.micTestShowFunc;
    if (show == nullptr) {
        AI_LOG_NULL("halAIInfoPtr->callBack.micTestShowFunc");
        return AUD_HAL_ERR_NULL;
    }
    return show(record->data);
}

i32 AudsAiCheckFrameHeader(const u8 *slotData, u32 key, u32 slotNum, u32 shift)
{
    if (slotData == nullptr || slotNum == 0 || slotNum > AUD_AI_FRAME_HEADER_SLOTS_MAX || shift > 7) {
        return -1;
    }
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    const u32 rowBytes = 2u * slotNum;
    const u32 periodBytes = rowBytes * kRows;
    /* The last row of the previous period goes ahead of the new one. */
    memmove(info->headerBuffer, info->headerBuffer + periodBytes, rowBytes);
    memcpy(info->headerBuffer + rowBytes, slotData, periodBytes);
    info->ulSlotDataCnt++;
    if (info->ulSlotDataCnt <= kHeaderPeriods) {
        return -1;
    }
    key &= 0xFFFFu;
    i32 head = info->lSlotHeadIndex;
    if (head < 0 || (u32)head >= rowBytes || ((u32)info->headerBuffer[head] >> shift) != key) {
        i32 column = FindUniqueColumn(info->headerBuffer, rowBytes, shift, (u64)key * kRows);
        if (column >= 0) {
            info->lSlotHeadIndex = column;
        } else {
            info->lLostMach++;
        }
    }
    return 0;
}

u32 AudAICorrectSlotData(u32 iis, const u32 *slotData, u32 step, u32 index, const AudAiSlotCheckParam *checkParam)
{
    if (slotData == nullptr || checkParam == nullptr) {
        AI_LOG_NULL(slotData == nullptr ? "slotData" : "checkParam");
        return AUD_HAL_ERR_NULL;
    }
    if (iis >= AUD_AI_IIS_NUM || index >= step) {
        return AUD_HAL_ERR_BAD_CMD;
    }
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    AudIisCheckInfo &check = info->iisCheck[iis];
    memcpy(check.lastValues, check.curValues, sizeof(check.lastValues));
    const i64 modulus = checkParam->modulus;
    for (u32 row = 0; row < kRows; row++) {
        const u32 *words = slotData + (size_t)row * step;
        i64 d0 = SlotValue(words[index], checkParam);
        i64 d1 = d0;
        i64 gap = 0;
        if (index >= kIisCounterRows) {
            d1 = SlotValue(words[index % kIisCounterRows], checkParam);
            gap = std::llabs(d0 - d1);
            if (gap > modulus / 2) {
                gap = modulus - gap;
            }
        }
        check.curValues[row] = (u32)d0;
        check.d0d1Gap[0] = (i32)gap;
        check.d0d1Gap[1] = (i32)d1;
        check.d0d1Gap[2] = (i32)d0;
        if (std::llabs(gap) > std::llabs((i64)check.d0d1MaxGap)) {
            check.d0d1MaxGap = (i32)gap;
            check.d0d1MaxGapCnt = info->ulSlotDataCnt;
        }
    }
    if (check.d0d1Gap[0] != 0) {
        check.d0d1NotSyncCnt++;
    }
    return 0;
}

u32 AudAICheckBadData(u32 iis, const AudAiSlotCheckParam *checkParam)
{
    if (checkParam == nullptr) {
        AI_LOG_NULL("checkParam");
        return AUD_HAL_ERR_NULL;
    }
    if (iis >= AUD_AI_IIS_NUM) {
        return AUD_HAL_ERR_BAD_CMD;
    }
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    AudIisCheckInfo &check = info->iisCheck[iis];
    /* The snapshot: the previous period's values followed by the current ones. */
    u32 snapshot[2 * kRows];
    memcpy(snapshot, check.lastValues, sizeof(check.lastValues));
    memcpy(snapshot + kRows, check.curValues, sizeof(check.curValues));
    if (check.curValues[0] != NextValue(check.lastValues[kRows - 1], checkParam->modulus)) {
        (void)AudAdaptRecordEventTime(iis, check.frameConnectCnt);
        (void)AudAdaptRecBadSlotData(iis, snapshot, kRows - 1);
        check.frameConnectCnt++;
    }
    for (u32 i = 0; i + 1 < kRows; i++) {
        if (check.curValues[i + 1] != NextValue(check.curValues[i], checkParam->modulus)) {
            (void)AudAdaptRecordEventTime(iis + AUD_AI_IIS_NUM, check.badSlotDataCnt);
            (void)AudAdaptRecBadSlotData(iis + AUD_AI_IIS_NUM, snapshot, i);
            check.badSlotDataCnt++;
            if (info->ulSlotDataCnt > kContinuityPeriods) {
                check.continuityBadSlotCnt++;
            }
        }
    }
    return 0;
}

u32 AudAICheckSlot(u32 iis, const u32 *slotData, u32 step, u32 index, const AudAiSlotCheckParam *checkParam)
{
    u32 ret = AudAICorrectSlotData(iis, slotData, step, index, checkParam);
    if (ret != 0) {
        return ret;
    }
    if (AudGetHalAIInfoPtr()->ulSlotDataCnt > kCheckBadDataPeriods) {
        return AudAICheckBadData(iis, checkParam);
    }
    return 0;
}

u32 AudAdaptRecordEventTime(u32 type, u32 value)
{
    if (type >= AUD_AI_EVENT_TYPES) {
        AI_LOG(AI_LOG_ERR, "Bad enEventType[0x%x]", type);
        return AUD_HAL_ERR_BAD_CMD;
    }
    AudHalAIInfo *info = AudGetHalAIInfoPtr();
    AudAiEventTimeRecord &record = info->eventTimes[type];
    u32 count = info->iis1InProCnt.load();
    if (record.first[AUD_AI_EVENT_RING - 1].valid == 0) {
        PushEvent(record.first, value, count);
    } else {
        PushEvent(record.latest, value, count);
    }
    return 0;
}

u32 AudAdaptRecBadSlotData(u32 type, const u32 *data, u32 row)
{
    if (data == nullptr) {
        AI_LOG_NULL("data");
        return AUD_HAL_ERR_NULL;
    }
    if (type >= AUD_AI_BAD_SLOT_TYPES || row >= kRows) {
        return AUD_HAL_ERR_BAD_CMD;
    }
    AudAiBadSlotSnapshot &snapshot = AudGetHalAIInfoPtr()->badSlots[type];
    memcpy(snapshot.values, data, sizeof(snapshot.values));
    snapshot.row = row;
    return 0;
}
