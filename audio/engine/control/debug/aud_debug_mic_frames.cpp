// The microphone-array test frames: register, LED and flash test frames the
// playback task sends in the arrays' slots instead of their commands, and
// the key test. A frame is armed only while an array is linked: the raw
// control bytes would otherwise reach the playback device's sound. And the
// capture of the data received in the capture slots, with its dumps.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "auds_aotask_info.h"
#include "auds_automixertask.h"
#include "auds_mic_array.h"

using auddbg::Fail;
using auddbg::Send;

namespace {

constexpr u32 kFrameBytes = 384;
// Index 383, the frame's last byte, which takes the XOR of the 383 bytes before it. The same
// number is the length to pass to Xor, and the filler loops stop just short of it.
constexpr u32 kCheckByte = kFrameBytes - 1;
// This wait is spent with g_frameLock held, so a second frame test started meanwhile is delayed by
// up to half a second.
constexpr u32 kArmDelayMs = 500;
#define AUD_MIC_NO_ARRAY "No microphone array is linked: the test frame is not sent.\r\n"

// Both frames sit in one static block, so the address that Arm publishes stays valid after the
// command has returned.
struct Frames {
    u8 area[2 * kFrameBytes];  // the template, then the working frame
};

// Folds the first length bytes together; a length of 0 gives 0. Equal bytes cancel in pairs, so
// the four 0xAA bytes at the head of a frame add nothing to the result.
u8 Xor(const u8 *frame, u32 length)
{
    u8 x = 0;
    for (u32 i = 0; i < length; i++) {
        x ^= frame[i];
    }
    return x;
}

Frames MakeFrames()
{
    Frames f = {};
    u8 *tpl = f.area;
    memset(tpl, 0xAA, 4);
    tpl[4] = 0x12;
    tpl[5] = 0x04;
    tpl[6] = 0x19;
    tpl[7] = 0x01;
    memset(tpl + 69, 0x55, kCheckByte - 69);
    // Bytes 8 to 68 are still zero, and the four 0xAA and 314 0x55 bytes cancel out, which leaves
    // 0x12 ^ 0x04 ^ 0x19 ^ 0x01 = 0x0E as the check byte.
    tpl[kCheckByte] = Xor(tpl, kCheckByte);
    u8 *work = f.area + kFrameBytes;
    memset(work, 0xAA, 4);
    // This first content lasts until a register or flash test copies the template over it. The LED
    // test does not copy the template, so it builds on these bytes when it is the first test to
    // run.
    memset(work + 94, 0x55, kCheckByte - 94);
    return f;
}

// One frame test at a time; the playback task reads the working frame.
std::mutex g_frameLock;
Frames g_frames = MakeFrames();

u8 *Working()
{
    return g_frames.area + kFrameBytes;
}

// Call with g_frameLock held. It wipes the fields an earlier test wrote, so that a register or
// flash test starts from the template alone.
void ResetWorking()
{
    memcpy(Working(), g_frames.area, kFrameBytes);
}

bool ArrayLinked()
{
    // Relaxed order is enough because only the count itself is used; no other data is read on the
    // strength of it.
    return __atomic_load_n(&g_stAutoMixerInfo.ulMicArrayNum, __ATOMIC_RELAXED) != 0;
}

void SleepMs(u32 ms)
{
    // nanosleep wants the nanoseconds below one second, so the time is split: 1500 ms becomes 1 s
    // and 500000000 ns. The result is ignored, so a signal can end the pause early.
    struct timespec t = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    (void)nanosleep(&t, nullptr);
}

// Publishes the working frame, and after the pause sets the test-send flag.
void Arm()
{
    // The release store makes the finished frame bytes visible to a reader that loads the pointer
    // with acquire order, so every field must be written before Arm is called.
    __atomic_store_n(&g_pucCmd, Working(), __ATOMIC_RELEASE);
    SleepMs(kArmDelayMs);
    // Set last, so that whoever sees the flag with an acquire load also sees the pointer stored
    // above. Nothing in these commands clears it again.
    __atomic_store_n(AudAoGetMicCmdTest(), 1u, __ATOMIC_RELEASE);
}

// Writes the low byte first, whatever the host's byte order: 0x3F8E147B becomes 7B 14 8E 3F.
// Storing byte by byte also allows unaligned targets such as offset 9 in the register test.
void Put32(u8 *at, u32 value)
{
    for (u32 i = 0; i < 4; i++) {
        at[i] = static_cast<u8>(value >> (8 * i));
    }
}

// The flash test's second argument picks the row. Its 28 bytes land at offsets 14 to 41, directly
// before the six words of kGainRows.
const u8 kFlashRows[2][28] = {
    {2, 0, 1, 2, 0, 7, 2, 4, 1, 9, 2, 0, 5, 9, 1, 3, 5, 9, 2, 3, 2, 0, 1, 2, 0, 7, 2, 4},
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 5, 5, 5, 5, 5, 5, 5, 5},
};
// The second row is the first in reverse order. Six words of four bytes fill offsets 42 to 65 and
// end right before the LED fields at 66.
const u32 kGainRows[2][6] = {
    {0x3F8E147Bu, 0x400E147Bu, 0x40551EB8u, 0x408E147Bu, 0x40B1999Au, 0x40D51EB8u},
    {0x40D51EB8u, 0x40B1999Au, 0x408E147Bu, 0x40551EB8u, 0x400E147Bu, 0x3F8E147Bu},
};

void Log(const char *label, u32 argc, char **argv, u32 result)
{
    AudioLogSshResult(label, static_cast<i32>(argc), argv, result);
}

}  // namespace

extern "C" {

i32 AudMicDbgTestReg(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 on = 0;
    // The order of the tests matters: argv is read only after the count and the pointer have
    // passed, and the number is parsed further down only once its text has passed ArgFits.
    if (argc != 2 || argv == nullptr || !auddbg::BoolArg(argv[0], &on) || !auddbg::ArgFits(argv[1])) {
        return Fail();
    }
    // Tested before the lock and before any write, so a refused command leaves the working frame
    // as it was.
    if (!ArrayLinked()) {
        Send(wordA, wordB, AUD_MIC_NO_ARRAY);
        return Fail();
    }
    const u32 data = static_cast<u32>(AudioStrToInt(argv[1], 0));
    {
        // The block ends the lock after Arm and its pause; the answer is formatted and sent
        // without it.
        std::lock_guard<std::mutex> hold(g_frameLock);
        ResetWorking();
        u8 *w = Working();
        // Off is sent as 2, not 0, so it differs from the zero the template has here.
        w[8] = on != 0 ? 1 : 2;
        Put32(w + 9, data);
        w[13] = 0;
        Arm();
    }
    char text[128];
    (void)snprintf(text, sizeof(text), "Send Test fpga[oper: %u ] data[%#x] to Ao slot .", on, data);
    Send(wordA, wordB, text);
    return 0;
}

i32 AudMicDbgTestLed(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audmic MicTestLed";
    i32 oper = 0;
    i32 data = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 2, &oper) || !auddbg::IntArg(argv[1], 1, 14, &data)) {
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    if (!ArrayLinked()) {
        Send(wordA, wordB, AUD_MIC_NO_ARRAY);
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    // Maps operation 0, 1, 2 to mode byte 2, 3, 1. The limits 0 and 2 given to IntArg keep the
    // index inside the table.
    static const u8 kLedMode[3] = {2, 3, 1};
    {
        std::lock_guard<std::mutex> hold(g_frameLock);
        u8 *w = Working();
        w[66] = kLedMode[oper];
        w[13] = 0;
        w[68] = 0;
        w[67] = static_cast<u8>(data & 0x1F);
        // The accepted values 1 to 14 fit in five bits, so the mask leaves them unchanged.
        w[kCheckByte] = 0;
        // Must follow the last field write, since the sum covers bytes 0 to 382 and would no
        // longer match after a later change.
        w[kCheckByte] = Xor(w, kCheckByte);
        Arm();
    }
    char text[128];
    (void)snprintf(text, sizeof(text), "Send Test led[oper: %d ] data[%#x] to Ao slot .", oper, static_cast<u32>(data));
    Send(wordA, wordB, text);
    Log(label, argc, argv, 0);
    return 0;
}

i32 AudMicDbgTestFlash(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audmic MicTestFlash";
    if (argc != 2 || argv == nullptr || !auddbg::ArgFits(argv[0]) || !auddbg::ArgFits(argv[1])) {
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    if (!ArrayLinked()) {
        Send(wordA, wordB, AUD_MIC_NO_ARRAY);
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    // Held until the function returns, so unlike in the other two frame tests the answer and the
    // log entry are also made under the lock.
    std::lock_guard<std::mutex> hold(g_frameLock);
    ResetWorking();
    const i32 oper = AudioStrToInt(argv[0], 0);
    const i32 row = AudioStrToInt(argv[1], 0);
    // Both numbers are limited to 0 and 1 because row indexes two-row tables. A refusal here comes
    // after the reset: the working frame is back to the template, but it is not armed.
    if (oper < 0 || oper > 1 || row < 0 || row > 1) {
        Send(wordA, wordB, "invalid param\r\n");
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    u8 *w = Working();
    w[13] = oper != 0 ? 1 : 2;
    memcpy(w + 14, kFlashRows[row], sizeof(kFlashRows[row]));
    for (u32 i = 0; i < 6; i++) {
        Put32(w + 42 + 4 * i, kGainRows[row][i]);
    }
    Arm();
    char text[128];
    (void)snprintf(text, sizeof(text), "Send Test flash[oper: %d ] data[%#x] to Ao slot .", oper, static_cast<u32>(row));
    Send(wordA, wordB, text);
    Log(label, argc, argv, 0);
    return 0;
}

// Sends no frame itself: it passes the key and the interval to their setters, so it needs neither
// the frame lock nor a linked array.
i32 AudMicDbgTestSendLed(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    const char *label = "audmic TestSendLed";
    i32 key = 0;
    i32 interval = 0;
    if (argc != 2 || argv == nullptr || !auddbg::IntArg(argv[0], 0, 1, &key) ||
        !auddbg::IntArg(argv[1], 150, 1500, &interval)) {
        Log(label, argc, argv, AUD_DBG_FAIL);
        return Fail();
    }
    AudMicSetTestKey(static_cast<u32>(key));
    AudMicSetKeyInterVal(static_cast<u32>(interval));
    char text[96];
    (void)snprintf(text, sizeof(text), "bTestKey[%d], interval[%d] \r\n.", key, interval);
    Send(wordA, wordB, text);
    Log(label, argc, argv, 0);
    return 0;
}

i32 AudMicDbgGetCapSendData(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argc;
    (void)argv;
    (void)wordA;
    (void)wordB;
    return 0;
}

}  // extern "C"

namespace {

// With eight words to a line, 384 words take 336 * 11 + 48 * 14 = 4368 characters, so either dump
// fits with plenty of room.
constexpr u32 kDumpTextSize = 24576;

// A fresh copy of the receive capture; null when it cannot be had.
std::unique_ptr<AudMicArrayData> CopyArrayData()
{
    std::unique_ptr<AudMicArrayData> copy(new (std::nothrow) AudMicArrayData());
    // A query that fails drops the copy, so callers never print a record that was not filled.
    if (copy != nullptr && AudMicGetArrayData(copy.get(), sizeof(AudMicArrayData)) != 0) {
        copy.reset();
    }
    return copy;
}

// The dump's text and a fresh copy of the capture; false without either.
bool DumpReady(const auddbg::Text &text, u32 wordA, u32 wordB, std::unique_ptr<AudMicArrayData> *data)
{
    if (!auddbg::Have(text, wordA, wordB)) {
        return false;
    }
    *data = CopyArrayData();
    return *data != nullptr;
}

// 384 words, perLine to a line.
void AppendWords(AudStrBuff *t, const u32 *words, u32 perLine)
{
    for (u32 i = 0; i < kFrameBytes; i++) {
        AudStrBuffAppend(t, "0x%08x%s", words[i], perLine != 0 && i % perLine == perLine - 1 ? "  \r\n" : " ");
    }
}

}  // namespace

extern "C" {

u32 AudMicDbgFillRcvData1(u32 perLine, u32 wordA, u32 wordB)
{
    auddbg::Text text(kDumpTextSize);
    std::unique_ptr<AudMicArrayData> data;
    if (!DumpReady(text, wordA, wordB, &data)) {
        return AUD_DBG_FAIL;
    }
    AudStrBuff *t = text.get();
    // The bound is inclusive. Each slot goes out as its own message, and all come from the one
    // copy taken above, so they belong to the same capture.
    for (u32 g = 0; g <= AUD_MIC_CAP_INT_SEL_MAX; g++) {
        AudStrBuffAppend(t, "Show: intSlot[%u]   \r\n", g);
        AppendWords(t, data->intSlot[g], perLine);
        AudStrBuffAppend(t, " \r\n ");
        auddbg::SendBuff(wordA, wordB, t);
        AudStrBuffReset(t);
    }
    return 0;
}

u32 AudMicDbgFillRcvData2(u32 perLine, u32 wordA, u32 wordB)
{
    auddbg::Text text(kDumpTextSize);
    std::unique_ptr<AudMicArrayData> data;
    if (!DumpReady(text, wordA, wordB, &data)) {
        return AUD_DBG_FAIL;
    }
    AudStrBuff *t = text.get();
    u32 bytes[kFrameBytes / 4];
    memcpy(bytes, data->byteSlot[0], sizeof(bytes));  // little-endian words
    // The selection comes from the captured record, so it is checked before it is used as an
    // index; a value out of range falls back to slot 0.
    const u32 intSel = data->intSel <= AUD_MIC_CAP_INT_SEL_MAX ? data->intSel : 0u;
    AudStrBuffAppend(t, "Show: btSlot[%u] \r\n", data->byteSel);
    for (u32 i = 0; i < kFrameBytes / 4; i++) {
        AudStrBuffAppend(t, "0x%08x%s", bytes[i], perLine != 0 && i % perLine == perLine - 1 ? "  \r\n" : " ");
    }
    AudStrBuffAppend(t, "Show: intSlot[%u]   \r\n", intSel);
    AppendWords(t, data->intSlot[intSel], perLine);
    auddbg::SendBuff(wordA, wordB, t);
    return 0;
}

// The next capture buffer is captured: the pauses give the capture thread
// one period to fill the record before it is read back.
i32 AudMicDbgShowRcvData(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    // Without arguments all integer slots are dumped; with two, one byte slot and one integer
    // slot.
    constexpr u32 kPerLine = 8;
    if (argv == nullptr && argc != 0) {
        return Fail();
    }
    if (argc == 0) {
        // The slots must be chosen before the capture is asked for, and the dump must come after
        // the second pause, or it would read back an older record.
        AudMicSetArraySlots(0, 0);
        SleepMs(20);
        AudMicAskArrayCapture();
        SleepMs(80);
        return static_cast<i32>(AudMicDbgFillRcvData1(kPerLine, wordA, wordB));
    }
    i32 byteSlot = 0;
    i32 intSlot = 0;
    if (argc != 2 || !auddbg::IntArg(argv[0], 0, AUD_MIC_CAP_BYTE_SEL_MAX, &byteSlot) ||
        !auddbg::IntArg(argv[1], 0, AUD_MIC_CAP_INT_SEL_MAX, &intSlot)) {
        Send(wordA, wordB, "slotBytes:0~31, slotInt:0~7\r\n");
        return Fail();
    }
    AudMicSetArraySlots(static_cast<u32>(byteSlot), static_cast<u32>(intSlot));
    SleepMs(20);
    AudMicAskArrayCapture();
    SleepMs(50);
    return static_cast<i32>(AudMicDbgFillRcvData2(kPerLine, wordA, wordB));
}

}  // extern "C"
