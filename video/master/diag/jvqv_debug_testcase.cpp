/*
 * The "jvqv test" command: finds a numbered case in one table (the codec
 * adapter's cases 37 to 51, then this file's 83 to 91) and runs it with the
 * words it was given. The cases here switch the codec control's test
 * words; 81, 82 and 93 are reached only by direct call.
 */
#include <strings.h>

#include <cstdio>
#include <cstring>

/* Before the codec headers: their message-id macros name some of its enumerators. */
#include "vio_interface.h"
#include "jvqv_codec_dec.h"
#include "jvqv_codec_enc.h"
#include "jvqv_ctrl_records.h"
#include "jvqv_debug_cmd.h"
#include "jvqv_base_trace.h"
#include "jvqv_m_adapter.h"
#include "jvqv_main_ctrl.h"

/* Main control's output-port operation (jvqv_mc_vo.cpp). */
u32 NuviVideoVoSetParam(u32 outEngNo, const NuviVideoOutPortParam *voPortParam);

extern const char g_jvqvDbgTestHelp[] =
    "example:\r\n"
    "jvqv test 37 <encNo>: Force encode I Frame\n"
    "jvqv test 38 <encNo> <bitRate>: Modify Enc BitRate\n"
    "jvqv test 39 <encNo> <fmRate>: Modify Enc FrameRate\n"
    "jvqv test 40 <decNo>: Request decCode remote I frame\n"
    "jvqv test 41 <model>: Set multi Slice model\n"
    "jvqv test 42 <sec> : Set video sec cap\n"
    "jvqv test 43 <svcEn>: Set codec enable svc\n"
    "jvqv test 44 <encNo> <width> <height>: Modify Enc Resolution\n"
    "jvqv test 46 <stmtype>: Set exchange stmtype\n"
    "jvqv test 50 <decNo>: tnd error info\n"
    "jvqv test 51 <decNo>: tnd packet lost info\n"
    "jvqv test 83 <enable>: Open or close Enc\n"
    "jvqv test 84 <enable>: Open or close Dec\n"
    "jvqv test 85 <enable>: Enc Params Shield\n"
    "jvqv test 87 <minI><maxI><minP><maxP>: Modify I/P Frame QP\n"
    "jvqv test 91 <enable>: Open or close repeat decoder\n"
    "parameter description\r\n"
    ">> <encNo> : [0~11] Encoder number\n"
    ">> <bitRate> : [10~4000]\n"
    ">> <fmRate>: [5~60] FrameRate\n"
    ">> <decNo>: [0~27]\n"
    ">> <model>: [0|1|2] 0:disable, 1:single-nal, 2:STAP-A\n"
    ">> <sec>: [0~5], 0:disable, 1:sec1.0, 2:sec2.0, 3:sec3.0 4:sec2.1 5:sec6.0\n"
    ">> <svcEn>: [0|1], 0:disable, 1:enable\n"
    ">> <width>: [160~3840] width\n"
    ">> <height>: [90~2160] height\n"
    ">> <stmtype>: [0|1], 0:origin, 1:exchange\n"
    ">> <minI>: [0~51], minI qp rang\n"
    ">> <maxI>: [0~51], maxI qp rang\n"
    ">> <minP>: [0~51], minP qp rang\n"
    ">> <maxP>: [0~51], maxP qp rang\n"
    ">> <enable>: [on|off], on:open, off:close\n";

namespace {

constexpr u32 kShortHelpTermType = 13;
constexpr u32 kQpLimit = 52;

const char kShortHelp[] =
    "40  Request encode remote I frame\n84  Open/close Dec\n87  Modify I/P Frame QP\n90  JVQV set test value\n93  "
    "close/open repeat decoder\n";

void Failed(u32 connA, u32 connB, const char *what)
{
    JVQV_dbgVidPrintTestHelp(connA, connB);
    JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv test%s", what);
}

/* "on" gives 1, "off" 0, anything else -1. */
int OnOff(const char *word)
{
    if (word == nullptr) {
        return -1;
    }
    if (strcasecmp(word, "on") == 0) {
        return 1;
    }
    return strcasecmp(word, "off") == 0 ? 0 : -1;
}

/* One on/off case: its number, what it does with the word's value, and its replies. */
struct OnOffCase {
    u32 number;
    void (*apply)(int on);
    const char *replyOn;
    const char *replyOff;
    const char *logTail;  // after the word in the success text
};

void ApplyCloseEnc(int on) { __atomic_store_n(&g_bCloseEnc, on != 0 ? 0u : 1u, __ATOMIC_RELAXED); }
void ApplyCloseDec(int on) { __atomic_store_n(&g_bCloseDec, on != 0 ? 0u : 1u, __ATOMIC_RELAXED); }
void ApplyShield(int on) { JVQV_SetEncParamShield(on != 0 ? 1u : 0u); }
void ApplyRepeatDec(int on) { JVQV_CodecSetIsRepeatDec(on != 0 ? 1u : 0u); }

const OnOffCase kOnOffCases[] = {
    { 83, ApplyCloseEnc, "open codec enc!\n", "close codec enc!\n", "" },
    { 84, ApplyCloseDec, "open codec dec!\n", "close codec dec!\n", "" },
    { 85, ApplyShield, "Enc Param Shield ON\n", "Enc Param Shield OFF\n", " " },
    { 91, ApplyRepeatDec, "open repeat decoder!\n", "close repeat decoder!\n", "" },
};

u32 RunOnOff(const OnOffCase &c, u32 argc, char **argv, u32 connA, u32 connB)
{
    char what[16];
    (void)std::snprintf(what, sizeof(what), " %u", c.number);
    if (argv == nullptr) {
        JVQV_ERR_TRACE("%s is NULL!", "pszArgv");
        return JVQV_OK;
    }
    const int on = argc == 2 ? OnOff(argv[1]) : -1;
    if (on < 0) {
        Failed(connA, connB, what);
        return JVQV_OK;
    }
    c.apply(on);
    JvqvDbgSendText(connA, connB, on != 0 ? c.replyOn : c.replyOff);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test %u %s%s", c.number, argv[1], c.logTail);
    return JVQV_OK;
}

u32 Test83(u32 argc, char **argv, u32 a, u32 b) { return RunOnOff(kOnOffCases[0], argc, argv, a, b); }
u32 Test84(u32 argc, char **argv, u32 a, u32 b) { return RunOnOff(kOnOffCases[1], argc, argv, a, b); }
u32 Test85(u32 argc, char **argv, u32 a, u32 b) { return RunOnOff(kOnOffCases[2], argc, argv, a, b); }
u32 Test91(u32 argc, char **argv, u32 a, u32 b) { return RunOnOff(kOnOffCases[3], argc, argv, a, b); }

u32 Test87(u32 argc, char **argv, u32 connA, u32 connB)
{
    u32 qp[4] = {};
    bool ok = argc == 5 && argv != nullptr;
    for (u32 i = 0; ok && i < 4; i++) {
        qp[i] = argv[i + 1] != nullptr ? JVQV_Char2Uint(argv[i + 1]) : JVQV_DBG_NOT_NUMBER;
        ok = qp[i] < kQpLimit;
    }
    if (!ok) {
        Failed(connA, connB, " 87");
        return JVQV_OK;
    }
    __atomic_store_n(&m_udwJvqvTestQPMinI, qp[0], __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJvqvTestQPMaxI, qp[1], __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJvqvTestQPMinP, qp[2], __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJvqvTestQPMaxP, qp[3], __ATOMIC_RELAXED);
    char reply[128];
    (void)std::snprintf(reply, sizeof(reply), "JVQ set I/P Frame QP:MinI[%u] MaxI[%u] MinP[%u] MaxP[%u]\n", qp[0],
                        qp[1], qp[2], qp[3]);
    JvqvDbgSendText(connA, connB, reply);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 87 %u %u %u %u", qp[0], qp[1], qp[2],
                     qp[3]);
    return JVQV_OK;
}

struct TestRow {
    u32 number;
    JvqvDbgHandler handler;  // null: the codec adapter's case of that number
};

const TestRow m_aJVQVIdx2ExecFunc[] = {
    { 37, nullptr }, { 38, nullptr }, { 39, nullptr }, { 40, nullptr }, { 41, nullptr }, { 42, nullptr },
    { 43, nullptr }, { 44, nullptr }, { 46, nullptr }, { 50, nullptr }, { 51, nullptr }, { 83, Test83 },
    { 84, Test84 },  { 85, Test85 },  { 87, Test87 },  { 91, Test91 },
};
static_assert(sizeof(m_aJVQVIdx2ExecFunc) / sizeof(m_aJVQVIdx2ExecFunc[0]) == 16, "16 test rows");

/* The save switch of 81 (encoder) or 82 (decoder). */
u32 SaveStm(u32 argc, char **argv, u32 connA, u32 connB, u32 *word, const char *side, u32 number)
{
    char text[320];
    if (argc != 2) {
        (void)std::snprintf(text, sizeof(text),
                            "-------------------------------------------------------------------\nFunction: "
                            "open/close save %s stm.\nParameter:\nExample:\n\t jvqv test %u on/off\n"
                            "-------------------------------------------------------------------\n",
                            side, number);
        JvqvDbgSendText(connA, connB, text);
        return JVQV_OK;
    }
    if (argv == nullptr || argv[1] == nullptr) {
        return JVQV_OK;
    }
    if (std::strcmp(argv[1], "on") == 0) {
        __atomic_store_n(word, 1u, __ATOMIC_RELAXED);
        (void)std::snprintf(text, sizeof(text), "open save %s stm\n", side);
    } else if (std::strcmp(argv[1], "off") == 0) {
        __atomic_store_n(word, 0u, __ATOMIC_RELAXED);
        (void)std::snprintf(text, sizeof(text), "close save %s stm!\n", side);
    } else {
        (void)std::snprintf(text, sizeof(text), "you should input like this: jvqv test %u on/off\n", number);
    }
    JvqvDbgSendText(connA, connB, text);
    return JVQV_OK;
}

}  // namespace

extern "C" {

void JVQV_dbgVidPrintTestHelp(u32 connA, u32 connB)
{
    JvqvDbgSendText(connA, connB, JVQV_GetBspTermType() == kShortHelpTermType ? kShortHelp : g_jvqvDbgTestHelp);
}

u32 JVQV_DbgTest(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argc == 0 || argv == nullptr || argv[0] == nullptr) {
        Failed(connA, connB, "");
        return JVQV_OK;
    }
    const u32 number = JVQV_Char2Uint(argv[0]);
    for (const TestRow &row : m_aJVQVIdx2ExecFunc) {
        if (row.number != number) {
            continue;
        }
        const JvqvDbgHandler handler = row.handler != nullptr ? row.handler : JvqvGetAdapterTestCase(number);
        if (handler != nullptr) {
            (void)handler(argc, argv, connA, connB);
            return JVQV_OK;
        }
    }
    Failed(connA, connB, "");
    return JVQV_OK;
}

u32 JVQV_dbgVidTest81(u32 argc, char **argv, u32 connA, u32 connB)
{
    return SaveStm(argc, argv, connA, connB, &g_udwJVQVSAVEEncSTM, "enc", 81);
}

u32 JVQV_dbgVidTest82(u32 argc, char **argv, u32 connA, u32 connB)
{
    return SaveStm(argc, argv, connA, connB, &g_udwJVQVSAVEDecSTM, "dec", 82);
}

u32 JVQV_dbgVidTest93(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argc != 5 || argv == nullptr || argv[4] == nullptr) {
        Failed(connA, connB, " 93");
        return JVQV_OK;
    }
    NuviVideoOutPortParam param{};
    param.fr = JVQV_Char2Uint(argv[3]);
    param.width = JVQV_Char2Uint(argv[1]);
    param.height = JVQV_Char2Uint(argv[2]);
    const u32 port = JVQV_Char2Uint(argv[4]);
    if (NuviVideoVoSetParam(port, &param) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "Set VO port param failed\n");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv test 93 %s %s %s %s", argv[1], argv[2],
                         argv[3], argv[4]);
        return JVQV_OK;
    }
    JvqvDbgSendText(connA, connB, "Set VO port param sucess\n");
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 93 %s %s %s %s", argv[1], argv[2],
                     argv[3], argv[4]);
    return JVQV_OK;
}

}  // extern "C"
