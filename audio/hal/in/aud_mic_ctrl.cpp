/*
 * The microphone-array API inside the input HAL. The engine encodes and
 * decodes the control bytes of the first I2S input; this module keeps the
 * cached status of each array, decides from the command profile which
 * commands go to an array (through the engine's postMicCmdFunc) and which are
 * answered here, takes the arrays' status reports and acknowledgements, and
 * keeps two command logs.
 *
 * The commands arrive on several engine tasks, so the cache, the time-outs
 * and the logs are guarded by g_micLock. No engine callback is called with
 * the lock held.
 */
#include "aud_mic_ctrl.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "aud_hal_ai_state.h"

namespace {

constexpr u32 kLogInfo = 1;
constexpr u32 kLogWarn = 2;
constexpr u32 kLogError = 3;

#define MIC_LOG(level, ...) AudHalAdaptLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define MIC_CHECK_FAILED(what) MIC_LOG(kLogError, "Check pointer Failed ! %s is NULL ~!", (what))

constexpr u32 kCmdGet = 0;
constexpr u32 kCmdSet = 1;
constexpr u32 kDirectionNum = 2;
// Size of the acknowledgement handler table; kAckHandlerMaster is an index into it and must stay
// below this number.
constexpr u32 kAckHandlerNum = 3;
constexpr u32 kAckHandlerMaster = 2; /* AUDIO_E_MIC_ACK_HANDLER_MC */
constexpr u32 kLocalApId = 2;
// Eight commands of 4 bytes, 32 bytes: the most that AudioMicInit accepts.
constexpr u32 kTimeoutBytes = AUD_MIC_CMD_NUM * sizeof(u32);

/* The flash block of an array. */
constexpr u32 kFlashBytes = 52;
// Layout of the flash block: serial number in bytes 0 to 19, date in 20 to 27, the six gains in 28
// to 33. Bytes 34 to 51 are stored and passed on but not interpreted here.
constexpr u32 kFlashSerialBytes = 20;
constexpr u32 kFlashDateOffset = 20;
constexpr u32 kFlashDateBytes = 8;
constexpr u32 kFlashGainOffset = 28;
// 52 / 4 = 13 words, the number of values AudioMicGetAllStatus prints for each array's flash
// block.
constexpr u32 kFlashWords = kFlashBytes / sizeof(u32);
constexpr u32 kFlashTraceBytes = 512;
// A gain byte counts half-decibel steps from 215: 215 is 0 dB, 217 is (217 - 215) * 0.5 = 1 dB,
// and the ends of the range are 0 for -107.5 dB and 255 for 20 dB.
constexpr u32 kGainZeroByte = 215;
constexpr float kGainStepDb = 0.5f;
constexpr u32 kStatusTextBytes = 2048;

// What the API allows for one command and where a get finds its answer. canGet and canSet bind
// AUDIO_MicCtrl only; AudioMicCtrl ignores them, which is how a status report can store a version
// although the version has no set.
struct AudioMicCmdProfile {
    u32 canGet;
    u32 canSet;
    u32 fromCache;  /* a get is answered from the cache */
    u32 ackForward; /* an acknowledgement goes to the ack handlers */
    u32 ulCmdDataLen;
};

// Indexed by command id, so the rows must stay in the order of the ids, as must kCmdFieldOffset.
// FieldsFit checks the sizes but cannot notice two swapped rows.
constexpr AudioMicCmdProfile g_audioMicCmdProfile[AUD_MIC_CMD_NUM] = {
    {1, 0, 1, 0, 4},                /* version */
    {1, 1, 0, 1, 4},                /* FPGA */
    {1, 1, 0, 1, kFlashBytes},      /* flash */
    {0, 1, 0, 1, 2},                /* LED */
    {1, 0, 1, 1, 4},                /* key */
    {1, 0, 1, 1, 4},                /* link */
    {1, 1, 0, 1, 4},                /* sleep */
    {1, 1, 1, 1, AUD_MIC_GAIN_NUM}, /* gain: the six gain bytes of the flash block */
};
// Length of the longest field. It sizes the local copy in AudioMicCtrl and limits a forwarded
// acknowledgement, so a longer command has to raise it.
constexpr u32 kMaxCmdDataLen = kFlashBytes;

/* Where each command's field lies in an array's 74-byte status record. */
constexpr u32 kCmdFieldOffset[AUD_MIC_CMD_NUM] = {0, 4, 8, 60, 62, 66, 70, 8 + kFlashGainOffset};

// Evaluated at compile time, so a wrong offset or length stops the build. The sleep field ends
// exactly at the end of the record, 70 + 4 = 74. The gain field lies inside the flash block, at
// bytes 36 to 41, so writing the gain also changes the cached flash block, and a flash write
// changes the gain.
constexpr bool FieldsFit()
{
    for (u32 i = 0; i < AUD_MIC_CMD_NUM; ++i) {
        if (kCmdFieldOffset[i] + g_audioMicCmdProfile[i].ulCmdDataLen > AUD_MIC_STATUS_BYTES ||
            g_audioMicCmdProfile[i].ulCmdDataLen > kMaxCmdDataLen) {
            return false;
        }
    }
    return true;
}
static_assert(FieldsFit(), "every command's field lies inside the status record");

/* The record posted to an array through postMicCmdFunc. */
struct AudMicPostRecord {
    // The engine gets the full 384 bytes whatever the command, so the callers zero the record
    // first; unused data bytes then go out as 0.
    AudioMicApiCmd cmd;
    u32 reserved0;
    u32 dataLen; /* 0 for a get */
    u32 reserved1;
    u8 data[AUD_MIC_POST_BYTES - 24];
};
static_assert(sizeof(AudMicPostRecord) == AUD_MIC_POST_BYTES, "posted command record is 384 bytes");
static_assert(offsetof(AudMicPostRecord, dataLen) == 16, "data length at byte 16");
static_assert(offsetof(AudMicPostRecord, data) == 24, "data at byte 24");

using AudioMicAckHandler = u32 (*)(const AudioMicApiCmd *ack, const u8 *data, u32 length);

/* Slots 0 and 1 are never filled; slot 2 forwards to the master processor. */
const AudioMicAckHandler g_apfAudioMicAckHandler[kAckHandlerNum] = {nullptr, nullptr, AudioMic_SendAckToMaster};

// Set with release order after the cache and the time-outs are filled and read with acquire order,
// so whoever sees 1 also sees the initialised tables. It stays 1 from then on.
std::atomic<u32> g_bAudioMicModuleInitOk{0};
const u32 g_enAudioMicLocalAPId = kLocalApId;

std::mutex g_micLock;
// The alignment holds for the start of the array, not for each row: rows are 74 bytes apart, so
// the flash field of row 1 starts at 74 + 8 = 82, which is no multiple of 4. Fields are therefore
// read by copying.
alignas(4) u8 g_micStatus[AUD_MIC_ARRAY_NUM][AUD_MIC_STATUS_BYTES];  /* guarded by g_micLock */
u32 g_astAudioMicCmdCfg[AUD_MIC_CMD_NUM];                            /* guarded by g_micLock */
// One ring per direction. The end index is the slot for the next entry and the sum counts the
// valid entries, up to AUD_MIC_LOG_LEN.
AudioMicApiCmd g_astAudMicApiCmdLog[kDirectionNum][AUD_MIC_LOG_LEN]; /* guarded by g_micLock */
u32 g_aulAudMicApiCmdEnd[kDirectionNum];                             /* guarded by g_micLock */
u32 g_aulAudMicApiCmdSum[kDirectionNum];                             /* guarded by g_micLock */

// Copies the bytes because fields such as key at offset 62 are not aligned for a direct u32 read.
// The value follows the processor's byte order: 78 56 34 12 is 0x12345678 on a little-endian one.
u32 ReadWord(const u8 *bytes)
{
    u32 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The two-byte version for the LED field, with the same rule on alignment and byte order.
u16 ReadHalf(const u8 *bytes)
{
    u16 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

/* Appends formatted text to a caller's buffer; the first text that does not
 * fit stops it, leaving what was there. */
class TextOut {
public:
    // Leaves an empty string in the buffer at once, so it is terminated even if nothing is added.
    // With capacity 0 the buffer is not touched and each Add fails.
    TextOut(char *buffer, size_t capacity) : buf_(buffer), cap_(capacity)
    {
        if (cap_ != 0) {
            buf_[0] = '\0';
        } else {
            ok_ = false;
        }
    }
    TextOut(const TextOut &) = delete;
    TextOut &operator=(const TextOut &) = delete;

    bool Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!ok_) {
            return false;
        }
        va_list args;
        va_start(args, format);
        // vsnprintf returns the length the text needs without its terminator, even when it had to
        // cut it.
        int n = std::vsnprintf(buf_ + len_, cap_ - len_, format, args);
        va_end(args);
        // Equal counts as too long because of the terminator: with 10 bytes left, 9 characters fit
        // and 10 do not.
        if (n < 0 || static_cast<size_t>(n) >= cap_ - len_) {
            // Cuts off the partial text that vsnprintf wrote, so the buffer ends with the last
            // complete piece. Clearing ok_ makes later calls fail too; a shorter piece cannot slip
            // in behind a gap.
            buf_[len_] = '\0';
            ok_ = false;
            return false;
        }
        len_ += static_cast<size_t>(n);
        return true;
    }
    bool ok() const { return ok_; }
    size_t size() const { return len_; }

private:
    char *const buf_;
    const size_t cap_;
    size_t len_ = 0;
    bool ok_ = true;
};

// The slot must be below kAckHandlerNum, as in the loops that call this; there is no range test.
// An empty slot gives null.
AudioMicAckHandler AckHandler(u32 slot)
{
    return g_apfAudioMicAckHandler[slot];
}

/* The new value of a field, as the set wrote it. */
void TraceSetValue(u32 cmdId, const u8 *value)
{
    switch (cmdId) {
        case AUDIO_E_MIC_CMD_VER:
            MIC_LOG(kLogInfo, "Ver11(type conversion): 0x%x ", ReadWord(value));
            MIC_LOG(kLogInfo, "Ver22:  %x %x %x %x  \r\n", value[0], value[1], value[2], value[3]);
            break;
        case AUDIO_E_MIC_CMD_FPGA:
            MIC_LOG(kLogInfo, "Fpga: 0x%x ", ReadWord(value));
            break;
        // The flash value must be 4-byte aligned, or AUDIO_MicGainGetFloat refuses it and the
        // trace lacks its gains. AudioMicCtrl passes an aligned copy for this reason.
        case AUDIO_E_MIC_CMD_FLASH: {
            // Large enough for the longest text: 40 digits of serial number, 24 of date and six
            // gains of up to 12 characters, 136 in all, plus the short headings.
            char text[kFlashTraceBytes];
            AudioMicTraceFlash(text, value, sizeof(text));
            break;
        }
        case AUDIO_E_MIC_CMD_LED:
            MIC_LOG(kLogInfo, "Led: 0x%x ", ReadHalf(value));
            break;
        case AUDIO_E_MIC_CMD_KEY:
            MIC_LOG(kLogInfo, "Key11(type conversion): 0x%x ", ReadWord(value));
            MIC_LOG(kLogInfo, "Key22:  %x %x %x %x ", value[0], value[1], value[2], value[3]);
            break;
        case AUDIO_E_MIC_CMD_LINK:
            MIC_LOG(kLogInfo, "Linked11(type conversion): 0x%x ", ReadWord(value));
            MIC_LOG(kLogInfo, "Linked22:  %x %x %x %x ", value[0], value[1], value[2], value[3]);
            break;
        case AUDIO_E_MIC_CMD_SLEEP:
            MIC_LOG(kLogInfo, "Sleep11(type conversion): 0x%x ", ReadWord(value));
            MIC_LOG(kLogInfo, "Sleep22:  %x %x %x %x ", value[0], value[1], value[2], value[3]);
            break;
        // The gain command ends here: its bytes are already in the log from the byte dump in
        // AudioMicCtrl.
        default:
            break;
    }
}

/* Builds the record of a set: the command, its length and its data. */
bool AudioMicSet(const AudioMicApiCmd *apiCmd, const u8 *data, u32 dataLen, AudMicPostRecord *record)
{
    if (data == nullptr) {
        MIC_CHECK_FAILED("data");
        return false;
    }
    // A set must have exactly the field's length, while a get accepts a larger buffer. This also
    // bounds the copy below: at most 52 bytes go into the 360 of the record.
    if (dataLen != g_audioMicCmdProfile[apiCmd->enCmdId].ulCmdDataLen) {
        MIC_CHECK_FAILED("(dataLen == g_audioMicCmdProfile[apiCmd->enCmdId].ulCmdDataLen)");
        return false;
    }
    // Only the command, the length and the data are filled in. The reserved words and the rest of
    // the data keep the zeros the caller put there.
    record->cmd = *apiCmd;
    record->dataLen = dataLen;
    std::memcpy(record->data, data, dataLen);
    return true;
}

}  // namespace

u32 AudioMicInit(const u32 *timeouts, u32 length)
{
    if (timeouts == nullptr) {
        MIC_CHECK_FAILED("timeouts");
        return AUD_MIC_FAILED;
    }
    // A shorter table is accepted and the remaining time-outs stay 0: with a length of 8 only
    // commands 0 and 1 get a value. The length counts bytes, not entries.
    if (length > kTimeoutBytes) {
        MIC_LOG(kLogError, "AudioMicInit memcpy failed [%d]", (int)length);
        return AUD_MIC_FAILED;
    }
    {
        std::lock_guard<std::mutex> lock(g_micLock);
        // Clearing the cache also clears the link words, so after a repeated call AUDIO_MicCtrl
        // refuses everything but link queries until an array reports itself linked again.
        std::memset(g_micStatus, 0, sizeof(g_micStatus));
        std::memset(g_astAudioMicCmdCfg, 0, sizeof(g_astAudioMicCmdCfg));
        std::memcpy(g_astAudioMicCmdCfg, timeouts, length);
    }
    // Stored last, after the tables are complete; from here on AUDIO_MicCtrl accepts commands.
    g_bAudioMicModuleInitOk.store(1, std::memory_order_release);
    MIC_LOG(kLogInfo, "the length is [%d]", (int)length);
    return AUD_MIC_OK;
}

u32 AudioMicIsInit(void)
{
    return g_bAudioMicModuleInitOk.load(std::memory_order_acquire);
}

// Returns the link word as the array reported it, so test for nonzero and not for 1. It takes
// g_micLock, which is not recursive, so a caller must not hold that lock.
u32 AudioMicIsLink(u32 micId)
{
    if (micId >= AUD_MIC_ARRAY_NUM) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_micLock);
    return ReadWord(&g_micStatus[micId][kCmdFieldOffset[AUDIO_E_MIC_CMD_LINK]]);
}

u32 AUDIO_MicIsLink(u32 micId)
{
    return AudioMicIsLink(micId);
}

// The lock is taken anew for each array, so a link that changes during the loop may or may not be
// counted. The result is a momentary number, not a fixed one.
u32 AudioInquireMicArrayNum(void)
{
    u32 linked = 0;
    for (u32 micId = 0; micId < AUD_MIC_ARRAY_NUM; ++micId) {
        if (AudioMicIsLink(micId) != 0) {
            ++linked;
        }
    }
    return linked;
}

// Answers from the profile: LED (command 3) with a get gives 0, with a set 1. An unknown id is
// logged and gives 0; a type other than 0 or 1 gives 0 without a log entry.
u32 AudioMicIsCmdValid(u32 cmdId, u32 type)
{
    if (cmdId >= AUD_MIC_CMD_NUM) {
        MIC_CHECK_FAILED("(((((PQX_INT32)(enCmdId)) >= (AUDIO_E_MIC_CMD_VER)) && "
                         "(((PQX_INT32)(enCmdId)) < (AUDIO_E_MIC_CMD_BUTT))))");
        return 0;
    }
    if (type == kCmdGet) {
        return g_audioMicCmdProfile[cmdId].canGet != 0 ? 1 : 0;
    }
    if (type == kCmdSet) {
        return g_audioMicCmdProfile[cmdId].canSet != 0 ? 1 : 0;
    }
    return 0;
}

u32 AudioMicGetCmdDataLen(u32 cmdId)
{
    // 0 serves as the answer for an unknown id, which no real command has as its length.
    return cmdId < AUD_MIC_CMD_NUM ? g_audioMicCmdProfile[cmdId].ulCmdDataLen : 0;
}

u32 AudioMicGetLocalAPId(void)
{
    return g_enAudioMicLocalAPId;
}

// On an error the caller's pointer is left unchanged, so it must look at the result before it uses
// the field.
u32 AudioFillCmdData(u32 micId, u32 cmdId, u8 **field)
{
    if (field == nullptr) {
        MIC_CHECK_FAILED("field");
        return AUD_MIC_ERR_NULL;
    }
    if (micId >= AUD_MIC_ARRAY_NUM) {
        return AUD_MIC_ERR_MIC_ID;
    }
    if (cmdId >= AUD_MIC_CMD_NUM) {
        MIC_LOG(kLogError, "AudioMicCtrl: invalid cmd id[%d]", (int)cmdId);
        return AUD_MIC_ERR_CMD_ID;
    }
    /* Only the address: the field itself is read and written under g_micLock. */
    *field = &g_micStatus[micId][kCmdFieldOffset[cmdId]];
    return AUD_MIC_OK;
}

// Reads or writes one field of the cache and never talks to an array. AUDIO_MicCtrl uses it to
// answer gets, the status reports use it to store new values. The log lines of a set come from
// here.
u32 AudioMicCtrl(u32 micId, u32 cmdId, u32 type, u8 *data, u32 length)
{
    if (micId >= AUD_MIC_ARRAY_NUM) {
        MIC_CHECK_FAILED("(micId < AUDIO_E_MIC_ARRAY_ID_BUTT)");
        return AUD_MIC_ERR_MIC_ID;
    }
    if (data == nullptr) {
        MIC_CHECK_FAILED("data");
        return AUD_MIC_ERR_DATA;
    }
    if (type != kCmdGet && type != kCmdSet) {
        MIC_CHECK_FAILED("((type == 0) || (type == 1))");
        return AUD_MIC_ERR_CMD_TYPE;
    }
    u8 *field = nullptr;
    u32 ret = AudioFillCmdData(micId, cmdId, &field);
    if (ret != AUD_MIC_OK) {
        MIC_LOG(kLogError, "AudioMicCtrl: AudioFillCmdData failed[%d]", (int)ret);
        return ret;
    }
    const u32 fieldLen = g_audioMicCmdProfile[cmdId].ulCmdDataLen;
    // A larger buffer is fine, since exactly the field's length is copied. For LED that is 2
    // bytes, whatever length the caller gave.
    if (length < fieldLen) {
        MIC_CHECK_FAILED("(length >= g_audioMicCmdProfile[cmdId].ulCmdDataLen)");
        return AUD_MIC_ERR_LENGTH;
    }
    if (type == kCmdGet) {
        std::lock_guard<std::mutex> lock(g_micLock);
        std::memcpy(data, field, fieldLen);
        return AUD_MIC_OK;
    }

    // The copy serves two ends: the bytes can be logged after the lock is released, unaffected by
    // a later set, and the aligned address suits the flash trace, which the field in the cache may
    // not.
    alignas(4) u8 value[kMaxCmdDataLen];
    {
        std::lock_guard<std::mutex> lock(g_micLock);
        std::memcpy(field, data, fieldLen);
        std::memcpy(value, field, fieldLen);
    }
    MIC_LOG(kLogInfo, "Mic_Ctrl: MicId[%d], CmdId[%d], CmdType[%d] ulPucCmdDataLen:%d", (int)micId, (int)cmdId,
            (int)type, (int)length);
    for (u32 i = 0; i < fieldLen; ++i) {
        MIC_LOG(kLogInfo, "Byte[%u]: %#x ", i, value[i]);
    }
    TraceSetValue(cmdId, value);
    return AUD_MIC_OK;
}

// Entry for commands from the engine. After the checks it takes one of three ways: a link query is
// answered from the cache, a set or an uncached get is posted to the array, and another get is
// answered from the cache.
u32 AUDIO_MicCtrl(const AudioMicApiCmd *apiCmd, u8 *data, u32 dataLen)
{
    AudHalAIInfo *halAIInfoPtr = AudGetHalAIInfoPtr();
    if (halAIInfoPtr == nullptr) {
        MIC_CHECK_FAILED("halAIInfoPtr");
        return AUD_MIC_FAILED;
    }
    // Required even for a get that the cache could answer: without this callback each command is
    // refused.
    auto post = halAIInfoPtr->callBack.postMicCmdFunc;
    if (post == nullptr) {
        MIC_CHECK_FAILED("halAIInfoPtr->callBack.postMicCmdFunc");
        return AUD_MIC_FAILED;
    }
    if (AudioMicIsInit() == 0) {
        MIC_LOG(kLogError, "Mic array module isn't inited yet ! ");
        return AUD_MIC_ERR_NOT_INIT;
    }
    if (apiCmd == nullptr) {
        MIC_CHECK_FAILED("apiCmd");
        return AUD_MIC_ERR_NULL;
    }
    // The ids are checked and used on this copy, so they cannot change between the test and the
    // table lookups.
    const AudioMicApiCmd cmd = *apiCmd;
    if (cmd.enMicId >= AUD_MIC_ARRAY_NUM) {
        MIC_CHECK_FAILED("(apiCmd->enMicId < AUDIO_E_MIC_ARRAY_ID_BUTT)");
        return AUD_MIC_ERR_MIC_ID;
    }
    if (AudioMicIsCmdValid(cmd.enCmdId, cmd.enCmdType) == 0) {
        MIC_CHECK_FAILED("AudioMicIsCmdValid(apiCmd->enCmdId, apiCmd->enCmdType)");
        return AUD_MIC_ERR_CMD_TYPE;
    }
    // Logged once the ids are valid but before the link and data tests, so the log also shows
    // commands that are then refused.
    AudMicAddApiCmdLog(0, &cmd);

    const AudioMicCmdProfile &profile = g_audioMicCmdProfile[cmd.enCmdId];
    // Has to come before the link test below. An unlinked array would otherwise answer with
    // AUD_MIC_ERR_NOT_LINKED, and the caller could not read the 0 it asked for.
    if (cmd.enCmdId == AUDIO_E_MIC_CMD_LINK) {
        /* Answered from the cache, linked or not. */
        if (data == nullptr) {
            MIC_CHECK_FAILED("data");
            return AUD_MIC_ERR_DATA;
        }
        if (dataLen < profile.ulCmdDataLen) {
            MIC_CHECK_FAILED("(dataLen >= g_audioMicCmdProfile[apiCmd->enCmdId].ulCmdDataLen)");
            return AUD_MIC_ERR_LENGTH;
        }
        return AudioMicCtrl(cmd.enMicId, AUDIO_E_MIC_CMD_LINK, kCmdGet, data, dataLen);
    }
    if (AudioMicIsLink(cmd.enMicId) == 0) {
        MIC_LOG(kLogError, "MicCtrl cmd[%u] failed. MicId[%u] is not linked yet.", cmd.enCmdId, cmd.enMicId);
        return AUD_MIC_ERR_NOT_LINKED;
    }

    // A set goes to the array alone; the cache is not touched here and keeps the old value until a
    // status report brings the new one.
    if (cmd.enCmdType == kCmdSet) {
        AudMicPostRecord record{};
        if (!AudioMicSet(&cmd, data, dataLen, &record)) {
            MIC_LOG(kLogError, "AudioMicSet failed.");
            return AUD_MIC_ERR_DATA;
        }
        // The engine's own result is passed back unchanged, so the caller may see codes other than
        // this module's.
        return post(&record, sizeof(record));
    }
    // FPGA, flash and sleep take this way. The posted length is 0 and the caller's data is neither
    // read nor written, so it may be null for these gets.
    if (profile.fromCache == 0) {
        /* The value comes back later as a status report. */
        AudMicPostRecord record{};
        record.cmd = cmd;
        return post(&record, sizeof(record));
    }
    // Version, key and gain are left here. They need a buffer at least as long as the field, and
    // the value is the last one reported, not a fresh one.
    if (data == nullptr) {
        MIC_CHECK_FAILED("data");
        return AUD_MIC_ERR_DATA;
    }
    if (dataLen < profile.ulCmdDataLen) {
        MIC_CHECK_FAILED("(dataLen >= g_audioMicCmdProfile[apiCmd->enCmdId].ulCmdDataLen)");
        return AUD_MIC_ERR_LENGTH;
    }
    return AudioMicCtrl(cmd.enMicId, cmd.enCmdId, kCmdGet, data, dataLen);
}

u32 AudioMicUnlinkClear(u32 micId)
{
    // Four bytes match the length of both the version and the key field, so one block of zeros
    // serves both sets.
    u8 zeros[sizeof(u32)] = {};
    u32 ret = AudioMicCtrl(micId, AUDIO_E_MIC_CMD_VER, kCmdSet, zeros, sizeof(zeros));
    if (ret != AUD_MIC_OK) {
        MIC_LOG(kLogError, "Mic_UnlinkClear failed. Clear Ver failed. MicId[%d] .", (int)micId);
        return ret;
    }
    ret = AudioMicCtrl(micId, AUDIO_E_MIC_CMD_KEY, kCmdSet, zeros, sizeof(zeros));
    if (ret != AUD_MIC_OK) {
        MIC_LOG(kLogError, "Mic_UnlinkClear failed. Clear Key-status failed. MicId[%d] .", (int)micId);
        return ret;
    }
    return AUD_MIC_OK;
}

// Stores one reported value in the cache. The report starts with the microphone id and the command
// id, and data must hold the full field of that command, because no length is passed.
u32 AudioMicRefreshStatus(const void *report, const u8 *data)
{
    if (report == nullptr) {
        MIC_CHECK_FAILED("pstStatusReport");
        return AUD_MIC_ERR_NULL;
    }
    if (data == nullptr) {
        MIC_CHECK_FAILED("data");
        return AUD_MIC_ERR_DATA;
    }
    u32 head[2];
    std::memcpy(head, report, sizeof(head));
    const u32 micId = head[0];
    const u32 cmdId = head[1];

    /* The array went away: it keeps no version and no key status. */
    if (cmdId == AUDIO_E_MIC_CMD_LINK && ReadWord(data) == 0) {
        // Runs before the link word itself is overwritten, so if the clearing fails the array
        // still counts as linked. A bad microphone id is already refused by this call.
        u32 ret = AudioMicUnlinkClear(micId);
        if (ret != AUD_MIC_OK) {
            return ret;
        }
    }
    /* A set only reads the data. */
    u32 ret = AudioMicCtrl(micId, cmdId, kCmdSet, const_cast<u8 *>(data), AudioMicGetCmdDataLen(cmdId));
    // An unknown command id ends here too: its length was looked up as 0, but AudioMicCtrl tests
    // the id before the length and refuses it.
    if (ret != AUD_MIC_OK) {
        MIC_LOG(kLogError, "RefreshStatus: failed. MicId[%d], CmdId[%d] .", (int)micId, (int)cmdId);
        return ret;
    }
    // The new value is already in the cache at this point; an error returned from here does not
    // undo it.
    if (AudioMic_SyncStatusToMaster() != AUD_MIC_OK) {
        MIC_LOG(kLogError, "RefreshStatus To Master failed. MicId[%d], CmdId[%d] .", (int)micId, (int)cmdId);
        return AUD_MIC_FAILED;
    }
    return AUD_MIC_OK;
}

u32 AudioMicCallbackAckHandler(const AudioMicApiCmd *ack, const u8 *data, u32 length)
{
    if (ack == nullptr) {
        MIC_CHECK_FAILED("pstMicAckCmd");
        return AUD_MIC_ERR_NULL;
    }
    if (data == nullptr) {
        MIC_CHECK_FAILED("pucData");
        return AUD_MIC_ERR_DATA;
    }
    const u32 cmdId = ack->enCmdId;
    if (cmdId >= AUD_MIC_CMD_NUM) {
        MIC_CHECK_FAILED("(((((PQX_INT32)(enCmdId)) >= (AUDIO_E_MIC_CMD_VER)) && "
                         "(((PQX_INT32)(enCmdId)) < (AUDIO_E_MIC_CMD_BUTT))))");
        return AUD_MIC_ERR_CMD_ID;
    }
    // The length must match exactly: an LED acknowledgement has to carry 2 bytes, a flash
    // acknowledgement 52.
    if (length != AudioMicGetCmdDataLen(cmdId)) {
        MIC_CHECK_FAILED("(ulDataLen == AudioMicGetCmdDataLen(pstMicAckCmd->enCmdId))");
        return AUD_MIC_ERR_LENGTH;
    }
    // Only the version command has this flag at 0; its acknowledgement is accepted and goes no
    // further.
    if (g_audioMicCmdProfile[cmdId].ackForward == 0) {
        return AUD_MIC_OK;
    }
    for (u32 slot = 0; slot < kAckHandlerNum; ++slot) {
        AudioMicAckHandler handler = AckHandler(slot);
        if (handler == nullptr) {
            continue;
        }
        u32 ret = handler(ack, data, length);
        if (slot == kAckHandlerMaster) {
            MIC_LOG(kLogWarn, "CallbackAckHandler:AUDIO_E_MIC_ACK_HANDLER_MC");
        }
        // A failing handler is logged but does not stop the loop or change the result, so one
        // receiver cannot keep the acknowledgement from the others.
        if (ret != AUD_MIC_OK) {
            MIC_LOG(kLogError, "CallbackAckHandler: failed. Module[%d]", (int)slot);
        }
    }
    return AUD_MIC_OK;
}

// Null data is allowed with length 0; the body then consists of the command alone. Both engine
// callbacks are checked before anything is allocated.
u32 AudioMic_SendAckToMaster(const AudioMicApiCmd *ack, const u8 *data, u32 length)
{
    if (ack == nullptr || (data == nullptr && length != 0)) {
        MIC_CHECK_FAILED(ack == nullptr ? "pstMicAckCmd" : "pucData");
        return AUD_MIC_FWD_ERR_NULL;
    }
    if (length > kMaxCmdDataLen) {
        MIC_CHECK_FAILED("(ulDataLen <= AUDIO_MIC_CMD_DATA_MAX)");
        return AUD_MIC_FWD_ERR_COPY;
    }
    AudHalAIInfo *halAIInfoPtr = AudGetHalAIInfoPtr();
    if (halAIInfoPtr == nullptr) {
        MIC_CHECK_FAILED("halAIInfoPtr");
        return AUD_MIC_FAILED;
    }
    auto getMasterCpuId = halAIInfoPtr->callBack.getMasterCpuIDFunc;
    if (getMasterCpuId == nullptr) {
        MIC_CHECK_FAILED("halAIInfoPtr->callBack.getMasterCpuIDFunc");
        return AUD_MIC_FAILED;
    }
    auto transData = halAIInfoPtr->callBack.transDataFunc;
    if (transData == nullptr) {
        MIC_CHECK_FAILED("halAIInfoPtr->callBack.transDataFunc");
        return AUD_MIC_FAILED;
    }

    // The body is the 12-byte command followed directly by the data: an LED acknowledgement makes
    // 12 + 2 = 14 bytes, the longest one 12 + 52 = 64.
    const u32 bodyLen = length + sizeof(AudioMicApiCmd);
    // Allocation without exceptions, so a lack of memory becomes an error code. The buffer is
    // freed when this function returns, so transDataFunc has to be finished with it by then.
    std::unique_ptr<u8[]> body(new (std::nothrow) u8[bodyLen]);
    if (!body) {
        MIC_LOG(kLogError, "Malloc Mem Failed");
        return AUD_MIC_FAILED;
    }
    std::memset(body.get(), 0, bodyLen);
    std::memcpy(body.get(), ack, sizeof(AudioMicApiCmd));
    if (length != 0) {
        std::memcpy(body.get() + sizeof(AudioMicApiCmd), data, length);
    }
    AudAiTransMsg message{AUD_AI_TRANS_MSG_TYPE, AUD_AI_TRANS_MSG_ID, body.get(), bodyLen};
    if (transData(&message, getMasterCpuId(), AUD_AI_TRANS_DST_TASK) != 0) {
        MIC_LOG(kLogError, "Send Data Msg To Master AI Task Ctrl Failed! ");
        return AUD_MIC_FWD_ERR_SEND;
    }
    return AUD_MIC_OK;
}

// Replaces the status of all arrays in one step under the lock, so a reader sees either the old or
// the new record of an array, not a mixture. The source must not be the cache itself.
u32 AudioMicSyncMicStatus(const u8 *status, u32 length)
{
    if (status == nullptr) {
        MIC_CHECK_FAILED("pucMicStatus");
        return AUD_MIC_SYNC_ERR_NULL;
    }
    if (length != AUD_MIC_ALL_STATUS_BYTES) {
        MIC_CHECK_FAILED("(ulLen == sizeof(g_micStatus))");
        return AUD_MIC_FAILED;
    }
    std::lock_guard<std::mutex> lock(g_micLock);
    std::memcpy(g_micStatus, status, sizeof(g_micStatus));
    return AUD_MIC_OK;
}

u32 AudioMic_SyncStatusToMaster(void)
{
    AudHalAIInfo *halAIInfoPtr = AudGetHalAIInfoPtr();
    if (halAIInfoPtr != nullptr && halAIInfoPtr->isMasterCpu.load(std::memory_order_relaxed) != 0) {
        return AUD_MIC_OK;
    }
    std::unique_ptr<u8[]> copy(new (std::nothrow) u8[AUD_MIC_ALL_STATUS_BYTES]);
    if (!copy) {
        return AUD_MIC_FAILED;
    }
    {
        std::lock_guard<std::mutex> lock(g_micLock);
        std::memcpy(copy.get(), g_micStatus, sizeof(g_micStatus));
    }
    return AudioMicSyncMicStatus(copy.get(), AUD_MIC_ALL_STATUS_BYTES) == AUD_MIC_OK ? AUD_MIC_OK : AUD_MIC_FAILED;
}

u32 AUDIO_MicGainGetFloat(const u8 *flash, float *gains, u32 count)
{
    if (flash == nullptr) {
        MIC_CHECK_FAILED("pucFlashData");
        return AUD_MIC_ERR_NULL;
    }
    if (gains == nullptr) {
        MIC_CHECK_FAILED("pfGain");
        return AUD_MIC_ERR_NULL;
    }
    // There is no partial conversion: fewer or more than six gains are refused and the output
    // array stays untouched.
    if (count != AUD_MIC_GAIN_NUM) {
        MIC_CHECK_FAILED("((6) == ulGainNum)");
        return AUD_MIC_ERR_GAIN_NUM;
    }
    if (reinterpret_cast<uintptr_t>(flash) % sizeof(u32) != 0) {
        MIC_LOG(kLogError, "pucGainBuf is not align-4bytes. ");
        return AUD_MIC_ERR_ALIGN;
    }
    for (u32 i = 0; i < AUD_MIC_GAIN_NUM; ++i) {
        // One decibel value per gain byte, counted from byte 28 of the flash block. A byte of 195
        // becomes (195 - 215) * 0.5 = -10. Converting to float first keeps values below 215 from
        // wrapping around as unsigned numbers.
        gains[i] = (static_cast<float>(flash[kFlashGainOffset + i]) - static_cast<float>(kGainZeroByte)) * kGainStepDb;
    }
    return AUD_MIC_OK;
}

void AudioMicTraceFlash(char *buffer, const u8 *flash, u32 capacity)
{
    if (buffer == nullptr || flash == nullptr) {
        MIC_CHECK_FAILED(buffer == nullptr ? "pcBuf" : "pucFlashData");
        return;
    }
    // The ok flag below stops at the first piece that does not fit; then only the error is logged,
    // not the half-built text.
    TextOut text(buffer, capacity);
    bool ok = text.Add("CMD_FLASH: ") && text.Add("\r\n SN---: \r\n");
    for (u32 i = 0; ok && i < kFlashSerialBytes; ++i) {
        // No leading zeros are printed, so the bytes 0a 1b appear as a1b. The text serves for
        // reading and cannot be split back into bytes with certainty.
        ok = text.Add("%x", flash[i]);
    }
    ok = ok && text.Add("\r\nDate---: \r\n");
    for (u32 i = 0; ok && i < kFlashDateBytes; ++i) {
        ok = text.Add("%u", flash[kFlashDateOffset + i]);
    }
    ok = ok && text.Add("\r\nVolume ---: \r\n");
    if (!ok) {
        MIC_LOG(kLogError, "Secure Function Check Failed  !. \r\n");
        return;
    }
    float gains[AUD_MIC_GAIN_NUM];
    u32 ret = AUDIO_MicGainGetFloat(flash, gains, AUD_MIC_GAIN_NUM);
    // A failed conversion does not end the trace: the serial number and the date are still logged,
    // just without gains.
    if (ret != AUD_MIC_OK) {
        MIC_LOG(kLogError, "AUDIO_MicGainGetFloat failed. errCode[%#x]", ret);
    } else {
        for (u32 i = 0; ok && i < AUD_MIC_GAIN_NUM; ++i) {
            ok = text.Add("%f ", static_cast<double>(gains[i]));
        }
        if (!ok) {
            MIC_LOG(kLogError, "Secure Function Check Failed  !. \r\n");
            return;
        }
    }
    MIC_LOG(kLogInfo, "%s ", buffer);
}

char *AudioMicGetAllStatus(char *buffer, u32 capacity)
{
    if (buffer == nullptr) {
        MIC_CHECK_FAILED("pcBuf");
        return nullptr;
    }
    // The text is built locally and copied only when complete, so a refused call leaves the
    // caller's buffer as it was.
    char local[kStatusTextBytes];
    TextOut text(local, sizeof(local));
    text.Add("%-15s : %d\r\n", "bInit", (int)AudioMicIsInit());
    text.Add("%-15s : %d\r\n", "ApId", (int)AudioMicGetLocalAPId());
    for (u32 slot = 0; slot < kAckHandlerNum; ++slot) {
        text.Add("AckHandler[%u]: null[%s] \r\n", slot, AckHandler(slot) != nullptr ? "NO " : "YES ");
    }
    {
        // Held over both tables, so the time-outs and the rows of the arrays belong to the same
        // moment. Calls that take the lock themselves, such as AudioMicIsLink, must stay out of
        // this block; the link word is read directly instead.
        std::lock_guard<std::mutex> lock(g_micLock);
        text.Add("Index CmdId TimeOut\r\n");
        for (u32 i = 0; i < AUD_MIC_CMD_NUM; ++i) {
            text.Add("%-5u %-5u %-7u\r\n", i, i, g_astAudioMicCmdCfg[i]);
        }
        text.Add("Index MicId Ver        Fpga Led Key Link Sleep\r\n");
        for (u32 i = 0; i < AUD_MIC_ARRAY_NUM; ++i) {
            const u8 *s = g_micStatus[i];
            text.Add(
                "%-5u %-5u 0x%-8x 0x%-2x 0x%-1x 0x%-1x 0x%-2x 0x%-3x \r\n", i, i,
                ReadWord(s + kCmdFieldOffset[AUDIO_E_MIC_CMD_VER]), ReadWord(s + kCmdFieldOffset[AUDIO_E_MIC_CMD_FPGA]),
                (u32)ReadHalf(s + kCmdFieldOffset[AUDIO_E_MIC_CMD_LED]),
                ReadWord(s + kCmdFieldOffset[AUDIO_E_MIC_CMD_KEY]), ReadWord(s + kCmdFieldOffset[AUDIO_E_MIC_CMD_LINK]),
                ReadWord(s + kCmdFieldOffset[AUDIO_E_MIC_CMD_SLEEP]));
        }
        text.Add("Index MicId Flash  \r\n");
        for (u32 i = 0; i < AUD_MIC_ARRAY_NUM; ++i) {
            const u8 *flash = g_micStatus[i] + kCmdFieldOffset[AUDIO_E_MIC_CMD_FLASH];
            text.Add("%-5u %-5u ", i, i);
            for (u32 w = 0; w < kFlashWords; ++w) {
                // The block is shown as 13 words in the processor's byte order, so the digits
                // within a word are not in the order of the stored bytes on a little-endian one.
                text.Add("%x ", ReadWord(flash + w * sizeof(u32)));
            }
            text.Add("   \r\n");
        }
    }
    // The 1 stands for the terminator: a text of 1200 characters needs a capacity of 1201. Failed
    // Add calls above need no test of their own, because ok() remembers the first one.
    if (!text.ok() || text.size() + 1 > capacity) {
        MIC_CHECK_FAILED("(ulTextLen < ulCapacity)");
        return nullptr;
    }
    std::memcpy(buffer, local, text.size() + 1);
    return buffer;
}

void AudMicAddApiCmdLog(u32 direction, const AudioMicApiCmd *command)
{
    if (command == nullptr) {
        MIC_CHECK_FAILED("pstSrcCmd");
        return;
    }
    if (direction >= kDirectionNum) {
        MIC_CHECK_FAILED("(enDrt < AUDIO_E_MIC_API_CMD_DRT_BUTT)");
        return;
    }
    std::lock_guard<std::mutex> lock(g_micLock);
    u32 &end = g_aulAudMicApiCmdEnd[direction];
    if (end >= AUD_MIC_LOG_LEN) {
        MIC_LOG(kLogError, "AddApiCmdLog: Drt[%u], invalid ulEndIndex[%u].", direction, end);
        return;
    }
    g_astAudMicApiCmdLog[direction][end] = *command;
    // The index wraps to 0 after the last slot, so the newest entry overwrites the oldest. The sum
    // stops at AUD_MIC_LOG_LEN: below it the entries start at slot 0, and once it is reached the
    // oldest entry is the one at the end index.
    end = (end + 1) % AUD_MIC_LOG_LEN;
    if (g_aulAudMicApiCmdSum[direction] < AUD_MIC_LOG_LEN) {
        ++g_aulAudMicApiCmdSum[direction];
    }
}

// Points to the live counters, element 0 for direction 0 and element 1 for direction 1. Nothing is
// copied, so the numbers go on changing while the caller holds the pointer.
const u32 *AudioGetMicApiCmdSum(void)
{
    return g_aulAudMicApiCmdSum;
}

// Gives the ring itself, in slot order and not in order of time. Only as many entries as the
// matching sum says are valid.
const AudioMicApiCmd *AudioGetMicApiCmdLog(u32 direction)
{
    return direction < kDirectionNum ? g_astAudMicApiCmdLog[direction] : nullptr;
}

// Copies the terminal's microphone settings into the engine's record. The caller has to hand it
// over with bAdapted at 0; on any failure the record is not written.
u32 AudMicAdaptTermInit(AudMicAdaptCtrl *record)
{
    if (AudGetHalAIInfoPtr() == nullptr) {
        MIC_CHECK_FAILED("halAIInfoPtr");
        return AUD_MIC_FAILED;
    }
    if (record == nullptr) {
        MIC_CHECK_FAILED("pstAdaptCtrl");
        return AUD_MIC_FAILED;
    }
    const AudAiMicCtrlConfig *micCtrlConfig = AudsGetMicCtrlAdaptConfig();
    if (micCtrlConfig == nullptr) {
        MIC_CHECK_FAILED("micCtrlConfig");
        return AUD_MIC_FAILED;
    }
    // A second call for the same record is refused as a failure, and the values from the first
    // call stay.
    if (record->bAdapted != 0) {
        MIC_LOG(kLogWarn, "AudMic is already adapted. ");
        return AUD_MIC_FAILED;
    }
    // The copies below go member by member with fixed counts. The asserts make sure that both
    // sides have the same total size, so a table that grows on one side only stops the build.
    static_assert(sizeof(record->ctrlItems) == sizeof(micCtrlConfig->ctrlItems), "control items match");
    static_assert(sizeof(record->micKeyBit) == sizeof(micCtrlConfig->micKeyBit), "key bit matches");
    static_assert(sizeof(record->ctrlKeyBits) == sizeof(micCtrlConfig->ctrlBits), "control bits match");
    record->ulMicNum = micCtrlConfig->usedMicNum;
    record->ulAiSlot = micCtrlConfig->aiSlotNum;
    record->ulAoSlot = micCtrlConfig->aoSlotNum;
    record->ulCtrlSlotOffset = micCtrlConfig->ctrlSlotOffset;
    for (u32 i = 0; i < AUD_AI_MIC_CTRL_ITEMS; ++i) {
        record->ctrlItems[i].ctrlFir = micCtrlConfig->ctrlItems[i].ctrlFir;
        record->ctrlItems[i].ctrlSec = micCtrlConfig->ctrlItems[i].ctrlSec;
    }
    const AudAiCtrlBit &key = micCtrlConfig->micKeyBit;
    // The positions in the engine's array have a fixed meaning: 0 is the byte offset, 1 the bit
    // offset, 2 the mask. The control bits below use the same order.
    record->micKeyBit[0] = key.byteOffset;
    record->micKeyBit[1] = key.bitOffset;
    record->micKeyBit[2] = key.mask;
    for (u32 i = 0; i < AUD_AI_MIC_CTRL_ITEMS; ++i) {
        const AudAiCtrlBit &bit = micCtrlConfig->ctrlBits[i];
        record->ctrlKeyBits[i][0] = bit.byteOffset;
        record->ctrlKeyBits[i][1] = bit.bitOffset;
        record->ctrlKeyBits[i][2] = bit.mask;
    }
    // Set last, when all the values are in place, so a marked record is a complete one.
    record->bAdapted = 1;
    return AUD_MIC_OK;
}
