/*
 * The adapter's cases of the engine's "jvqv test" debug command, 37 to 51:
 * each checks its argument count and ranges, changes one setting or calls
 * one adapter operation, writes one reply line to the debug client that
 * sent the command, and logs the outcome. The dispatcher of the engine
 * base finds a case with JvqvGetAdapterTestCase.
 */
#include <cstdio>
#include <cstring>

#include "jvqv_m_internal.h"
#include "jvqv_main_ctrl.h"
#include "jvqv_mc_codec.h"
#include "jvqv_stmproc.h"
#include "vio_interface.h"

namespace {

// The operator counts encoder streams from 0 to kEncNum - 1; the cases that touch an encoder add
// VIDEO_ENC_STREAM_BEGIN to reach the number the engine uses.
constexpr u32 kEncNum = VIDEO_ENC_STREAM_NUM;

/* The shared debug output buffer of these cases (one command runs at a time). */
char g_dbgOut[512];

// Both ends are allowed values. The fields are unsigned, so a lo of 0 leaves hi as the only bound
// that can refuse a value.
struct Range {
    u32 lo;
    u32 hi;
};

// Sends what the case has just formatted into g_dbgOut, without the terminating zero. snprintf
// bounds and terminates the text, so a line too long for the 512 bytes goes out cut to 511
// characters.
void Reply(u32 shellId, u32 connId)
{
    JVQV_DebugSendToClient(shellId, connId, g_dbgOut, static_cast<i32>(std::strlen(g_dbgOut)));
}

// Called only when Args refuses the input; the result of an engine call is reported through the
// reply line instead.
void Failed(u32 test, u32 shellId, u32 connId)
{
    JVQV_dbgVidPrintTestHelp(shellId, connId);
    ADP_ERR("Command executed failed: jvqv test %u", test);
    JVQV_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv test %u", test);
}

/* Reads the arguments after the test number into v; false (help printed, failure logged) when their count
 * or a range is wrong. */
bool Args(u32 test, u32 argc, char **argv, u32 shellId, u32 connId, const Range *ranges, u32 n, u32 *v)
{
    // argc counts the test number too, which sits in argv[0]: test 44 takes three values, so n is
    // 3 and argc must be 4.
    if (argc != n + 1) {
        Failed(test, shellId, connId);
        return false;
    }
    if (argv == nullptr) {
        ADP_NULL("pszArgv");
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        // A null argument becomes VIO_CHAR2UINT_FAIL and is then judged by the range check like
        // any other value, so no range may include that value. v is filled as the loop runs; after
        // a false return its contents must not be used.
        v[i] = argv[i + 1] != nullptr ? JVQV_Char2Uint(argv[i + 1]) : VIO_CHAR2UINT_FAIL;
        if (v[i] < ranges[i].lo || v[i] > ranges[i].hi) {
            Failed(test, shellId, connId);
            return false;
        }
    }
    return true;
}

/* Reads the encoder parameters of a stream, lets change alter them and writes them back; the result. */
template <typename F>
u32 ChangeParams(u32 encStmNo, F change)
{
    JVQ_V_ENC_PARAMS params;
    std::memset(&params, 0, sizeof(params));
    const u32 got = JVQ_V_Encoder_GetParams(encStmNo, &params);
    if (got != 0) {
        ADP_ERR("JVQ_V_Encoder_GetParams failsed!,Ret[%d]", static_cast<int>(got));
    }
    // The callback works on a full copy, so after a successful read the fields it leaves alone go
    // back unchanged. The caller sees the result of the write alone.
    change(params);
    return JVQ_V_Encoder_SetParams(encStmNo, &params);
}

u32 Test37(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, kEncNum - 1 } };
    u32 v[1];
    if (!Args(37, argc, argv, shellId, connId, r, 1, v)) {
        return JVQV_ERR;
    }
    const u32 stm = v[0] + VIDEO_ENC_STREAM_BEGIN;
    const u32 ret = JVQ_V_Encoder_ForceKeyFrame(&stm);
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut), "JVQ_V_Encoder_ForceKeyFrame-----result %d ,ulEncStreamNo = %u----\n",
                        static_cast<int>(ret), stm);
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 37 %u", v[0]);
    // JVQV_OK says that the arguments were accepted and the engine was called. The engine's own
    // result travels only in the reply line; the other encoder cases work the same way.
    return JVQV_OK;
}

u32 Test38(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, kEncNum - 1 }, { 10, 4000 } };
    u32 v[2];
    if (!Args(38, argc, argv, shellId, connId, r, 2, v)) {
        return JVQV_ERR;
    }
    const u32 stm = v[0] + VIDEO_ENC_STREAM_BEGIN;
    // For "jvqv test 38 1 2000" v is {1, 2000}: BitRate becomes 2000 on stream
    // VIDEO_ENC_STREAM_BEGIN + 1. The reply shows that shifted number, while the log shows the
    // typed 1.
    const u32 ret = ChangeParams(stm, [&](JVQ_V_ENC_PARAMS &p) { p.BitRate = v[1]; });
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut),
                        "JVQ_V_Encoder_SetParams(modify Enc BitRate)\n-----result[%d], ulEncStreamNo[%u], ulBitRate[%u]----\n",
                        static_cast<int>(ret), stm, v[1]);
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 38 %u %u", v[0], v[1]);
    return JVQV_OK;
}

u32 Test39(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, kEncNum - 1 }, { 5, 60 } };
    u32 v[2];
    if (!Args(39, argc, argv, shellId, connId, r, 2, v)) {
        return JVQV_ERR;
    }
    const u32 stm = v[0] + VIDEO_ENC_STREAM_BEGIN;
    // The rate is typed as a whole number but kept as a float; values from 5 to 60 convert
    // exactly.
    const u32 ret = ChangeParams(stm, [&](JVQ_V_ENC_PARAMS &p) { p.fFrameRate = static_cast<float>(v[1]); });
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut),
                        "JVQ_V_Encoder_SetParams(modify Enc FrameRate)\n-----result[%d], ulEncStreamNo[%u], ulFrameRate[%u]-----\n",
                        static_cast<int>(ret), stm, v[1]);
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 39 %u %u", v[0], v[1]);
    return JVQV_OK;
}

u32 Test40(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, VIDEO_REM_STREAM_BUTT - 1 } };
    u32 v[1];
    if (!Args(40, argc, argv, shellId, connId, r, 1, v)) {
        return JVQV_ERR;
    }
    // Receive streams are addressed by the typed number itself, with no offset added as for the
    // encoder streams.
    const u32 ret = JVQV_ReqIFrame(v[0]);
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut), "JVQ request remount to encode I frame -----DecStmNo = %u,Ret = %u ----\n",
                        v[0], ret);
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 40 %u", v[0]);
    return JVQV_OK;
}

u32 Test41(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, 2 } };
    u32 v[1];
    if (!Args(41, argc, argv, shellId, connId, r, 1, v)) {
        return JVQV_ERR;
    }
    // The reply prints what the getter returns after this call, not the typed value, so the
    // operator sees the mode that is really in force.
    JVQV_SetMultiSliceMode(v[0]);
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut), "g_jvqvMultiSliceMode[%u]\n", JVQV_GetMultiSliceMode());
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 41 %u", v[0]);
    return JVQV_OK;
}

u32 Test42(u32 argc, char **argv, u32 shellId, u32 connId)
{
    // The range stops one below JVQV_NO_SEC_OVERRIDE, so this command can set or change the test
    // value but cannot put JVQV_NO_SEC_OVERRIDE itself back.
    static const Range r[] = { { 0, JVQV_NO_SEC_OVERRIDE - 1 } };
    u32 v[1];
    if (!Args(42, argc, argv, shellId, connId, r, 1, v)) {
        return JVQV_ERR;
    }
    g_ulJvqvTestSecCap = v[0];
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut), "g_ulJvqvTestSecCap[%u]\n", g_ulJvqvTestSecCap);
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 42 %u", v[0]);
    return JVQV_OK;
}

u32 Test43(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, 1 } };
    u32 v[1];
    if (!Args(43, argc, argv, shellId, connId, r, 1, v)) {
        return JVQV_ERR;
    }
    g_bTestIsSvcCodec = v[0] == 1 ? 1 : 0;
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut), "g_bTestIsSvcCodec[%u]\n", g_bTestIsSvcCodec);
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 43 %u", v[0]);
    return JVQV_OK;
}

u32 Test44(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, kEncNum - 1 }, { 160, 3840 }, { 90, 2160 } };
    u32 v[3];
    if (!Args(44, argc, argv, shellId, connId, r, 3, v)) {
        return JVQV_ERR;
    }
    const u32 stm = v[0] + VIDEO_ENC_STREAM_BEGIN;
    // Both sizes change in one write, so the engine is not handed a new width with an old height.
    // Each is checked only against its own range: 3840 by 90 passes.
    const u32 ret = ChangeParams(stm, [&](JVQ_V_ENC_PARAMS &p) {
        p.uiWidth = v[1];
        p.uiHeight = v[2];
    });
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut),
                        "JVQ_V_Encoder_SetParams(modify Enc Resolution)\n-----ret[%d], encStreamNo[%u], uiWidth[%u], uiHeight[%u]-----\n",
                        static_cast<int>(ret), stm, v[1], v[2]);
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 44 %u %u %u", v[0], v[1], v[2]);
    return JVQV_OK;
}

u32 Test46(u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, 1 } };
    u32 v[1];
    if (!Args(46, argc, argv, shellId, connId, r, 1, v)) {
        return JVQV_ERR;
    }
    JvqvSetExchangeStmType(v[0] != 0 ? 1 : 0);
    (void)std::snprintf(g_dbgOut, sizeof(g_dbgOut), "g_jvqvExchangeStmType[%u]\n", JvqvGetExchangeStmType());
    Reply(shellId, connId);
    JVQV_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv test 46 %u", v[0]);
    return JVQV_OK;
}

// Common body of tests 50 and 51, which differ only in the two flags. The client's ids are handed
// on to JVQVSecDecTndInfo; no reply line and no success log is written here.
u32 TndInfo(u32 test, u32 flag1, u32 flag2, u32 argc, char **argv, u32 shellId, u32 connId)
{
    static const Range r[] = { { 0, VIDEO_REM_STREAM_BUTT - 1 } };
    u32 v[1];
    if (!Args(test, argc, argv, shellId, connId, r, 1, v)) {
        return JVQV_ERR;
    }
    JVQVSecDecTndInfo(shellId, connId, v[0], flag1, flag2);
    return JVQV_OK;
}

u32 Test50(u32 argc, char **argv, u32 shellId, u32 connId) { return TndInfo(50, 1, 0, argc, argv, shellId, connId); }
u32 Test51(u32 argc, char **argv, u32 shellId, u32 connId) { return TndInfo(51, 0, 1, argc, argv, shellId, connId); }

struct Row {
    u32 number;
    JvqvDbgTestCase fn;
};
// Numbers 45, 47, 48 and 49 have no row, so the lookup answers nullptr for them. A new case can be
// reached only through a row here, and its number must be unique because the first match wins.
const Row kCases[] = {
    { 37, Test37 }, { 38, Test38 }, { 39, Test39 }, { 40, Test40 }, { 41, Test41 }, { 42, Test42 },
    { 43, Test43 }, { 44, Test44 }, { 46, Test46 }, { 50, Test50 }, { 51, Test51 },
};

}  // namespace

// The case functions are local to this file and are reached only through the pointer returned
// here. The caller must test it for nullptr before the call.
extern "C" JvqvDbgTestCase JvqvGetAdapterTestCase(u32 number)
{
    for (const Row &row : kCases) {
        if (row.number == number) {
            return row.fn;
        }
    }
    return nullptr;
}
