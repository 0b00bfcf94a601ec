// The playback processing commands that take tables: the four virtual-bass
// filters from g_afFilterInfo, its printout, the adaptive EQ gains, the
// noise suppression's EQ gains and the low-frequency mode. Every control
// call on the playback task's objects holds the playback algorithm lock.
#include <cstdio>
#include <cstring>

#include "ans.h"
#include "aud_debug_algo_guard.h"
#include "aud_debug_cmds.h"
#include "aud_debug_util.h"
#include "auds_aotask_info.h"
#include "ve_api.h"

using auddbg::AlgoGuard;
using auddbg::Fail;
using auddbg::Send;
using auddbg::SendBuff;
using auddbg::Text;

extern "C" {
/* Filled from outside the engine only: every filter write is refused for
 * its order 0 until then. */
float g_afFilterInfo[AUD_DBG_FILTER_FLOATS];
}

namespace {

#define AUDS_DBG_WRONG "Wrong Comand.\r\n"
#define AUDS_DBG_INVALID "invalid param\r\n"
constexpr u32 kAeqBands = 9;
// Number of gains one suppressor command carries. It is also the step between the two halves of
// the table that the command can address.
constexpr u32 kAnsGains = 10;
// Applies in both directions and to both EQ commands, through GainArg.
constexpr float kGainLimitDb = 20.0f;
constexpr u32 kMsgLowFreqMode = 0x803;
constexpr i32 kLowFreqModeMax = 4;

// The position is the band number: argument i of the adaptive EQ command sets the band named here
// at i.
const char *const kAeqBandNames[kAeqBands] = {"62.5Hz", "125Hz", "250Hz", "500Hz", "1KHz",
                                              "2kHz",   "4KHz",  "8KHz",  "16KHz"};

// One virtual-bass filter: its codes, its label and whether the new filter
// goes out in the same piece as the old one.
struct VbFilter {
    u32 setCode;
    u32 getCode;
    const char *label;
    bool onePiece;
};

// The only one of the four whose old values, result and new values are sent as a single text.
const VbFilter kSpkHp = {VE_CMD_SET_SPK_HP_FILTER, VE_CMD_GET_SPK_HP_FILTER, "VB_SPK_HP_FILTER", true};
const VbFilter kLp = {VE_CMD_SET_VB_LP_FILTER, VE_CMD_GET_VB_LP_FILTER, "VB_LP_FILTER", false};
const VbFilter kHlp = {VE_CMD_SET_VB_HLP_FILTER, VE_CMD_GET_VB_HLP_FILTER, "VB_HLP_FILTER", false};
const VbFilter kDc = {VE_CMD_SET_VB_DC_FILTER, VE_CMD_GET_VB_DC_FILTER, "VB_DC_FILTER", false};

// One voice-enhancement call on the playback task's object through array.
u32 VeArrayCall(u32 code, float *array)
{
    // Zeroed so that array is the only field carrying anything. Depending on code the array is
    // read or written, and it must be long enough for that code: the filter calls pass 19 floats,
    // the EQ calls 9.
    VE_CTRL_S record = {};
    record.array = array;
    AlgoGuard hold;
    // The result is formed before the guard is destroyed, so the lock covers the handle read and
    // the whole call.
    return VE_Control(g_aoInfo.veHandle, code, &record);
}

// The filter readout: the 19 values the voice enhancement gives for code.
void AppendVbFilter(AudStrBuff *t, u32 getCode)
{
    float values[AUD_DBG_FILTER_FLOATS] = {};
    const u32 ret = VeArrayCall(getCode, values);
    if (ret != 0) {
        AudStrBuffAppend(t, "Get VB_SPK_HP_FILTER Failed! ret[%d]\r\n", static_cast<int>(ret));
        return;
    }
    AudStrBuffAppend(t, "\nOld filter param: \n");
    for (u32 i = 0; i < AUD_DBG_FILTER_FLOATS; i++) {
        AudStrBuffAppend(t, "%.10f ", static_cast<double>(values[i]));
        // Breaks the line after indexes 2, 5 and so on up to 17, giving six rows of three with the
        // nineteenth value alone on the last line.
        if (i % 3 == 2 && i < 18) {
            AudStrBuffAppend(t, "\n");
        }
    }
}

// Applies g_afFilterInfo as one filter; a refused write is told in the
// text only, as the filter order of an empty table is refused.
i32 RunVbFilter(const VbFilter &f, u32 argc, u32 wordA, u32 wordB)
{
    if (AudsCheckArgsRet(static_cast<i32>(argc), 0, wordA, wordB) != 0) {
        return Fail();
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    AppendVbFilter(t, f.getCode);
    float table[AUD_DBG_FILTER_FLOATS];
    // The set call gets a copy, so nothing it does to its array can alter g_afFilterInfo, which
    // serves all four filter commands.
    memcpy(table, g_afFilterInfo, sizeof(table));
    const u32 ret = VeArrayCall(f.setCode, table);
    if (ret != 0) {
        AudStrBuffAppend(t, "Set %s Failed! ret[0x%x]\r\n", f.label, ret);
    } else {
        AudStrBuffAppend(t, "Set %s Success!\r\n", f.label);
    }
    // Sends the old values and the result first, then empties the buffer so that the second piece
    // holds only the readout below.
    if (!f.onePiece) {
        SendBuff(wordA, wordB, t);
        AudStrBuffReset(t);
    }
    // Read back from the voice enhancement rather than printed from table, so the text shows what
    // is in force, also after a refused write.
    AppendVbFilter(t, f.getCode);
    SendBuff(wordA, wordB, t);
    return 0;
}

// The adaptive EQ gains, one line a band.
void AppendAeqGains(AudStrBuff *t)
{
    float gains[kAeqBands] = {};
    const u32 ret = VeArrayCall(VE_CMD_GET_DIRECT_EQ_CURVE, gains);
    if (ret != 0) {
        AudStrBuffAppend(t, "Get ADAPTIVE_EQ_GAIN Failed! ret[0x%x]\r\n", ret);
        return;
    }
    for (u32 i = 0; i < kAeqBands; i++) {
        AudStrBuffAppend(t, "%s : %.10f \r\n", kAeqBandNames[i], static_cast<double>(gains[i]));
    }
}

// The length and the range are checked on the text before it is converted, and value is left
// untouched on refusal. With the limit of 20, "-20" passes and "20.5" does not.
bool GainArg(const char *text, float *value)
{
    if (!auddbg::ArgFits(text) || !AudioVerifyFloatLimit(text, -kGainLimitDb, kGainLimitDb)) {
        return false;
    }
    *value = AudioStrTofloat(text, 0.0f);
    return true;
}

// The noise suppression's EQ table, three cells a row; false when it
// cannot be read (the failure text appended).
bool AppendAnsEq(AudStrBuff *t, const char *title)
{
    AudioTableRowCells(t, 3);
    AudioTableTitle(t, "%s", title);
    ANS_CTRL_PARAM_S record = {};
    // Held until the function returns, because eqFreqs and eqGains point into the suppressor's own
    // table. The command below therefore calls this outside its own locked block.
    AlgoGuard hold;
    const u32 ret = ANS_Control(g_aoInfo.ansHandle, ANS_CMD_GET_DIRECT_EQ, &record);
    if (ret != 0) {
        AudStrBuffAppend(t, "Get Ans EQ GAIN Failed! ret[0x%x] \r\n", ret);
        return false;
    }
    for (i32 i = 0; i < record.eqCount; i++) {
        AudioTableCellAppend(t, "| %-6dHz : %-10.4f", static_cast<int>(record.eqFreqs[i]),
                             static_cast<double>(record.eqGains[i]));
    }
    return true;
}

}  // namespace

extern "C" {

// Generates the four entry points, which differ only in the filter passed on. The expansion is a
// complete function, so its uses take no semicolon.
#define AUD_VB_FILTER_HANDLER(handler, filter)                                                                 \
    i32 handler(u32 argc, char **argv, u32 wordA, u32 wordB)                                                   \
    {                                                                                                          \
        (void)argv;                                                                                            \
        return RunVbFilter(filter, argc, wordA, wordB);                                                        \
    }
AUD_VB_FILTER_HANDLER(AudDbgSetVBSpkHpFilter, kSpkHp)
AUD_VB_FILTER_HANDLER(AudDbgSetVBLpFilter, kLp)
AUD_VB_FILTER_HANDLER(AudDbgSetVBHlpFilter, kHlp)
AUD_VB_FILTER_HANDLER(AudDbgSetVBDcFilter, kDc)

i32 AudDbgShowFilterInfo(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    (void)argv;
    if (argc != 0) {
        return auddbg::Refuse(wordA, wordB);
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    float table[AUD_DBG_FILTER_FLOATS];
    // Both listings below are printed from this one copy, so they agree even if the shared table
    // is filled in between.
    memcpy(table, g_afFilterInfo, sizeof(table));
    for (u32 i = 0; i < AUD_DBG_FILTER_FLOATS; i++) {
        AudStrBuffAppend(t, "[i, val] %d %.14f\r\n", static_cast<int>(i), static_cast<double>(table[i]));
    }
    SendBuff(wordA, wordB, t);
    AudStrBuffReset(t);
    // Value 0 gets a line of its own. The rest break after indexes 3, 6 and so on up to 18, which
    // gives six rows of three.
    AudStrBuffAppend(t, "%.14f\r\n", static_cast<double>(table[0]));
    for (u32 i = 1; i < AUD_DBG_FILTER_FLOATS; i++) {
        AudStrBuffAppend(t, " %.14f", static_cast<double>(table[i]));
        if (i % 3 == 0) {
            AudStrBuffAppend(t, "\n");
        }
    }
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgSetAEQDirectGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    if (argc != kAeqBands || argv == nullptr) {
        Send(wordA, wordB, AUDS_DBG_WRONG);
        return Fail();
    }
    AudStrBuff *t = text.get();
    // The old gains must be read before the write. If an argument is refused below, this text is
    // dropped and only the refusal is sent.
    AppendAeqGains(t);
    float gains[kAeqBands] = {};
    for (u32 i = 0; i < kAeqBands; i++) {
        if (!GainArg(argv[i], &gains[i])) {
            return auddbg::Refuse(wordA, wordB);
        }
    }
    // Reached only after all nine arguments have been accepted, so a bad last gain leaves the
    // curve unchanged. A refusal by the voice enhancement shows in the text alone; the command
    // still returns 0.
    const u32 ret = VeArrayCall(VE_CMD_SET_DIRECT_EQ_CURVE, gains);
    if (ret != 0) {
        AudStrBuffAppend(t, "Set ADAPTIVE_EQ_GAIN Failed! ret[0x%x]\r\n", ret);
    } else {
        AudStrBuffAppend(t, "Set ADAPTIVE_EQ_GAIN Success!\r\n");
    }
    AppendAeqGains(t);
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgSetAnsEqDirectGain(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    u32 half = 0;
    // Expects eleven arguments: the half to set, then its ten gains.
    if (argc != kAnsGains + 1 || argv == nullptr || !auddbg::BoolArg(argv[0], &half)) {
        Send(wordA, wordB, "Wrong param.\r\n");
        return Fail();
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    AudStrBuff *t = text.get();
    if (!AppendAnsEq(t, "*******************Before AO ANS EQ Status *********************")) {
        SendBuff(wordA, wordB, t);
        return Fail();
    }
    // Every gain and the bands they go to are checked before any is written.
    float gains[kAnsGains] = {};
    bool valid = true;
    for (u32 k = 0; valid && k < kAnsGains; k++) {
        valid = GainArg(argv[k + 1], &gains[k]);
    }
    // Half 0 addresses bands 0 to 9 and half 1 bands 10 to 19.
    const i32 first = static_cast<i32>(half * kAnsGains);
    u32 ret = 0;
    {
        AlgoGuard hold;
        ANS_CTRL_PARAM_S record = {};
        // The table is fetched again because the lock was released after the first listing; its
        // pointers and count are used only under the hold that obtained them.
        ret = ANS_Control(g_aoInfo.ansHandle, ANS_CMD_GET_DIRECT_EQ, &record);
        // The whole half must exist: for half 1, 10 + 10 needs an eqCount of at least 20, and a
        // table of 10 bands is refused before anything is written.
        valid = valid && ret == 0 && first + static_cast<i32>(kAnsGains) <= record.eqCount;
        if (valid) {
            for (u32 k = 0; k < kAnsGains; k++) {
                // Written straight into the suppressor's array, so the bands of the other half
                // keep their values when the same record is handed back.
                record.eqGains[first + static_cast<i32>(k)] = gains[k];
            }
            ret = ANS_Control(g_aoInfo.ansHandle, ANS_CMD_SET_DIRECT_EQ, &record);
        }
    }
    // Covers a bad gain, a failed table read and a table that is too short. This test must precede
    // the one on ret, which then stands for the set call alone.
    if (!valid) {
        AudStrBuffAppend(t, AUDS_DBG_INVALID);
        SendBuff(wordA, wordB, t);
        return Fail();
    }
    if (ret != 0) {
        Send(wordA, wordB, "Set Ans EQ GAIN Failed!\r\n");
        return Fail();
    }
    (void)AppendAnsEq(t, "*******************After AO ANS EQ Status *********************");
    SendBuff(wordA, wordB, t);
    return 0;
}

i32 AudDbgSetLowFreqMode(u32 argc, char **argv, u32 wordA, u32 wordB)
{
    i32 mode = 0;
    if (argc != 1 || argv == nullptr || !auddbg::IntArg(argv[0], 0, kLowFreqModeMax, &mode)) {
        AudioLogSshResult("audio SetLowFreqMode", static_cast<i32>(argc), argv, AUD_DBG_FAIL);
        return Fail();
    }
    Text text;
    if (!auddbg::Have(text, wordA, wordB)) {
        return Fail();
    }
    // The mode is posted to the playback task instead of being set here, so no algorithm lock is
    // taken. The mask changes nothing for the accepted modes 0 to 4.
    const u32 ret = auddbg::Post(AUD_TASK_AUDCTRL, AUD_TASK_AUDAO, AUD_TASK_AUDCTRL, kMsgLowFreqMode,
                                 static_cast<u64>(mode & 0xFF), 0);
    AudStrBuffAppend(text.get(), ret == 0 ? "Send SetLowFreqMode Msg successfully.\r\n"
                                          : "Send SetLowFreqMode Msg failed.\r\n");
    SendBuff(wordA, wordB, text.get());
    return ret == 0 ? 0 : Fail();  // a refused post keeps its text and fails
}

}  // extern "C"
