/*
 * The engine's general debug commands: "show" and its table, the decoder
 * and encoder switches that write their configuration keys, and the
 * commands the video device manager answers.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <strings.h>

#include "jvqv_ctrl_adp.h"
#include "jvqv_codec_dec.h"
#include "jvqv_debug_cmd.h"
#include "jvqv_img.h"
#include "jvqv_base_trace.h"
#include "jvqv_main_ctrl.h"
#include "nuvi_video_vdm.h"
#include "os_vid_vlink_bind.h"
#include "vio_interface.h"

/* ---- engine commands: "show", the decoder and encoder switches ---- */

namespace {

using ShowHandler = void (*)(u32 argc, char **argv, u32 connA, u32 connB);

// The zir aux row: the engine keeps no zir aux state to list.
void ShowZirAuxInfo(u32, char **, u32 connA, u32 connB)
{
    JvqvDbgSendText(connA, connB, "no zir aux info kept by this engine\n");
}

// The image task's listing takes the two client words only.
void ShowImgEncInfo(u32, char **, u32 connA, u32 connB)
{
    (void)JVQV_IMG_DbgShowEncInfo(connA, connB);
}

struct ShowRow {
    u32 number;
    ShowHandler handler;
};

const ShowRow kShowRows[] = {
    { 0, JVQV_DbgGetEncStmInfo },      { 1, JVQV_DbgGetMcEncPortInfo },   { 2, JVQV_DbgGetDecStmInfo },
    { 3, JVQV_DbgGetMcDecPortInfo },   { 4, JVQV_DbgGetMouseManagerInfo }, { 5, ShowImgEncInfo },
    { 6, JVQV_DbgShowCodecTestInfo },  { 7, JVQV_DbgShowSubsysCheckInfo }, { 8, ShowZirAuxInfo },
    { 11, JVQV_DbgShowMcTestInfo },    { 12, JVQV_DbgShowMsgInfo },
};
static_assert(sizeof(kShowRows) / sizeof(kShowRows[0]) == 11, "11 show rows");

const char kShowHelp[] =
    "example:\nshow 1|2 ..\n0  get enc Stm info\n1  get enc port info\n2  get dec Stm info\n3  get dec port info\n4  "
    "get mouse manager Info\n5  get img enc info\n6  get codec test info\n7  get subsys check info\n8  get zir aux "
    "info\n11 get mainctrl codec test info\n12 get queue msg buffs info\n";
const char kUvcReqHelp[] = "example:\njvqv uvcReqIFrame <stmNo>: [0~7], stmNo\n";
const char kGetDecModeHelp[] = "example:\njvqv getDecOutputMode\r\n";
const char kSetDecModeHelpLf[] =
    "example:\njvqv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\n";
const char kSetDecModeHelpCrLf[] =
    "example:\r\njvqv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\r\n";

const char kKeyInterlace[] = "VIDEO.VO.ENINTERLACE";
const char kKeyTimingSwitch[] = "VIDEO.DEC.ENTIMINGIFRAMEREQ";
const char kKeyIFrameInterval[] = "VIDEO.DEC.IFRAMEINTERVAL";
const char kKeyH264Cif[] = "VIDEO.ENC.ENH264BPCIFFMT";

constexpr u32 kIntervalMin = 5;
constexpr u32 kIntervalMax = 65534;
constexpr u32 kUvcStreams = 8;
constexpr u32 kDecModes = 3;

bool WordIs(const char *word, const char *want)
{
    return word != nullptr && strcasecmp(word, want) == 0;
}

// A configuration key as a number; the getter leaving it untouched reads 0.
bool ReadKey(const char *key, int *value)
{
    char text[32] = {};
    if (NuviVideoStringGet(key, text, sizeof(text)) != JVQV_OK) {
        return false;
    }
    *value = static_cast<int>(std::strtol(text, nullptr, 10));
    return true;
}

void WriteKey(const char *key, u32 value)
{
    char text[16];
    (void)std::snprintf(text, sizeof(text), "%u", value);
    (void)NuviVideoConfigStringSet(key, text);
}

void Reply(u32 connA, u32 connB, const char *format, ...) __attribute__((format(printf, 3, 4)));
void Reply(u32 connA, u32 connB, const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0) {
        JVQV_ERR_TRACE("%s is %d.", "strLen", n);
        return;
    }
    JvqvDbgSendText(connA, connB, text);
}

}  // namespace

extern "C" {

void JvqvDbgVidPrintShowHelp(u32 connA, u32 connB)
{
    JvqvDbgSendText(connA, connB, kShowHelp);
}

u32 JVQV_DbgShow(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argc == 1 && argv != nullptr && argv[0] != nullptr) {
        const u32 number = JVQV_Char2Uint(argv[0]);
        for (const ShowRow &row : kShowRows) {
            if (row.number == number) {
                row.handler(1, argv, connA, connB);
                return JVQV_OK;
            }
        }
    }
    JvqvDbgVidPrintShowHelp(connA, connB);
    return JVQV_OK;
}

void JVQV_DbgShowMsgInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 1) {
        JvqvDbgVidPrintShowHelp(connA, connB);
    }
    JvqvDbgOutLock();
    JvqvDbgOut out{ connA, connB, 0, 0 };
    for (u32 i = 0; i < JVQV_QUEUE_SLOTS; i++) {
        JvqvQueueSlotInfo q{};
        if (JvqvQueueMsgSlotInfo(i, &q) != JVQV_OK) {
            continue;
        }
        if (JvqvDbgPrintHelp(&out, "g_astNewMsgBuffs[%3u] first=%8u last=%8u totle=%8u szName=%s size=%u\r\n", i,
                             q.first, q.last, q.count, q.name, q.size) != JVQV_OK) {
            break;
        }
    }
    if (out.len > 0) {
        JvqvDbgSend(&out, JvqvDbgOutBuffer());
    }
    JvqvDbgOutUnlock();
}

u32 JvqvDbgH264CifEnable(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argv == nullptr) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv H264CifEnable");
        return JVQV_ERR;
    }
    if (argc == 1 && WordIs(argv[0], "get")) {
        Reply(connA, connB, "H264CifSwitch: %u\n", JVQ_V_Encoder_GetH264TarCIFEnc());
        return JVQV_OK;
    }
    const u32 v = argc == 2 && WordIs(argv[0], "set") ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
    if (v > 1) {
        JvqvDbgSendText(connA, connB, g_jvqvH264CifUsage);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv H264CifEnable");
        return JVQV_OK;
    }
    (void)JVQ_V_Encoder_SetH264TarCIFEnc(v);
    WriteKey(kKeyH264Cif, v);
    Reply(connA, connB, "set H264CifSwitch %u success\n", v);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: set H264CifSwitch %u success", v);
    return JVQV_OK;
}

u32 JvqvDbgDecTimingIFrameReq(u32 argc, char **argv, u32 connA, u32 connB)
{
    const char failed[] = "Command executed failed: jvqv decTimingIFrameReq";
    if (argv == nullptr || argc == 0) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_ERR;
    }
    int enabled = 0;
    int interval = 0;
    if (!ReadKey(kKeyTimingSwitch, &enabled) || !ReadKey(kKeyIFrameInterval, &interval)) {
        JVQV_ERR_TRACE("%s is Invalid![0x%x][0x%x]", "ret", static_cast<u32>(enabled), static_cast<u32>(interval));
        return JVQV_ERR;
    }
    if (argc == 1 && WordIs(argv[0], "get")) {
        Reply(connA, connB, "decTimingIFrameReq: Switch[%d] Interval[%d]\n", enabled, interval);
        return JVQV_OK;
    }
    const u32 v = argc == 2 ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
    if (argc == 2 && WordIs(argv[0], "switch") && v <= 1) {
        JVQ_V_SetDecIFrameInterval(v == 0 ? 0u : static_cast<u32>(interval));
        WriteKey(kKeyTimingSwitch, v);
        Reply(connA, connB, "decTimingIFrameReq set Switch %d success\n", static_cast<int>(v));
        JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: decTimingIFrameReq set Switch %d",
                         static_cast<int>(v));
        return JVQV_OK;
    }
    if (argc == 2 && WordIs(argv[0], "interval") && v >= kIntervalMin && v <= kIntervalMax) {
        WriteKey(kKeyIFrameInterval, v);
        if (enabled == 1) {
            JVQ_V_SetDecIFrameInterval(v);
        }
        Reply(connA, connB, "decTimingIFrameReq set Interval %d success\n", static_cast<int>(v));
        JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: decTimingIFrameReq set Interval %d ",
                         static_cast<int>(v));
        return JVQV_OK;
    }
    JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
    return JVQV_ERR;
}

u32 JvqvInterlaceOutFlag(u32 argc, char **argv, u32 connA, u32 connB)
{
    const char failed[] = "Command executed failed: jvqv InterlaceOutFlag";
    if (argv == nullptr || argc == 0) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_OK;
    }
    int flag = 0;
    if (!ReadKey(kKeyInterlace, &flag)) {
        JvqvDbgSendText(connA, connB, "product not suport set interlaceOutFlag\n");
        return JVQV_OK;
    }
    if (argc == 1 && WordIs(argv[0], "get")) {
        Reply(connA, connB, "InterlaceOutFlag: [%d]\n", flag);
        return JVQV_OK;
    }
    const u32 v = argc == 2 && WordIs(argv[0], "set") ? JVQV_Char2Uint(argv[1]) : JVQV_DBG_NOT_NUMBER;
    if (v > 1) {
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_ERR;
    }
    WriteKey(kKeyInterlace, v);
    Reply(connA, connB, "interlaceFlag set mode %d success, need to re-plug the output port!\n", static_cast<int>(v));
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: InterlaceOutFlag set %d", static_cast<int>(v));
    return JVQV_OK;
}

u32 JvqvDbgUvcReqIFrame(u32 argc, char **argv, u32 connA, u32 connB)
{
    const u32 n = argc == 1 && argv != nullptr ? JVQV_Char2Uint(argv[0]) : JVQV_DBG_NOT_NUMBER;
    if (n >= kUvcStreams) {
        JvqvDbgSendText(connA, connB, kUvcReqHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv uvcReqIFrame");
        return JVQV_OK;
    }
    if (VIO_UvcReqIFrame(n) != JVQV_OK) {
        JVQV_ERR_TRACE("requst I frame failed, uvcStmNo[%u]", n);
    }
    Reply(connA, connB, "uvcStmNo[%u] requst encode I Frame finish\n", n);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv uvcReqIFrame %u", n);
    return JVQV_OK;
}

u32 JvqvGetDecOutputMode(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, kGetDecModeHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getDecOutputMode");
        return JVQV_OK;
    }
    Reply(connA, connB, "cur dec mode[%d]", static_cast<int>(GetDecMode()));
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv getDecOutputMode");
    return JVQV_OK;
}

u32 JvqvSetDecOutputMode(u32 argc, char **argv, u32 connA, u32 connB)
{
    const char failed[] = "Command executed failed: jvqv setDecOutputMode";
    if (argc != 1 || argv == nullptr) {
        JvqvDbgSendText(connA, connB, kSetDecModeHelpLf);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_OK;
    }
    u32 mode = 0;
    if (!ToInteger(argv[0], &mode) || mode >= kDecModes) {
        JvqvDbgSendText(connA, connB, kSetDecModeHelpCrLf);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "%s", failed);
        return JVQV_OK;
    }
    UpdateDecMode(mode);
    JvqvDbgSendText(connA, connB, "set dec output mode success.");
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: dec output mode %d", static_cast<int>(mode));
    return JVQV_OK;
}

bool ToInteger(const char *text, u32 *value)
{
    if (text == nullptr || value == nullptr || text[0] == '\0') {
        return false;
    }
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    errno = 0;
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    if (errno != 0 || v > 0xFFFFFFFFull) {
        return false;  // beyond u32: never truncated into a small value
    }
    *value = static_cast<u32>(v);
    return true;
}

void JvqvDbgSendLongText(u32 connA, u32 connB, const char *text)
{
    if (text == nullptr) {
        return;
    }
    const size_t len = std::strlen(text);
    for (size_t at = 0; at < len; at += JVQV_DBG_LONG_PIECE) {
        const size_t piece = len - at < JVQV_DBG_LONG_PIECE ? len - at : JVQV_DBG_LONG_PIECE;
        JVQV_DebugSendToClient(connA, connB, text + at, static_cast<i32>(piece));
    }
}

}  // extern "C"

/* ---- commands the video device manager answers ---- */

namespace {

const char kNameplateBegin[] = "--------------------------- Show nameplate begin ---------------------------\n";
const char kNameplateEnd[] = "--------------------------- Show nameplate end ---------------------------\n";
const char kExtvpHelp[] =
    "example:\r\njvqv extvp deviceinfo\r\njvqv extvp streaminfo\r\njvqv extvp halinfo\r\njvqv extvp debugdot "
    "help\r\njvqv extvp debugdot count\r\njvqv extvp debugdot log <enum>\r\n >> <enum>: "
    "[50|100|500|1000|2000|3000|5000|null], log print line number\r\n";
const char kDumpProcHelp[] = "example:\r\njvqv dumpproc <desensitization>: [0|1], 0: off, 1: on\r\n";
const char kSetUiHelp[] =
    "example:\r\njvqv setui <port> <enable>: set ui state to show or hide ui\r\nparameter description:\r\n<port>: "
    "[0|1], 0:main screen, 1:sub screen\r\n<enable>: [0|1], 0:hide ui, 1:show ui\r\n";
const char kProxyLevelHelp[] =
    "example:\r\njvqv setVideoProxyLoglevel <level> : [0|1|2|3|4|5], 0:verbose, 1:debug, 2:info, 3:warn, 4:error, "
    "5:fatal\r\n";
const char kVpInfoHelp[] =
    "example:\r\njvqv catVpInfo link\r\njvqv catVpInfo jitter\r\njvqv catVpInfo venc\r\njvqv catVpInfo node\r\n";
constexpr u32 kProxyLevelMax = 5;
constexpr size_t kOverlayTextRoom = 2u * 1024u * 1024u;

struct VdmCall {
    std::string answer;
    std::string error;
};

u32 Exec(const char *command, const std::vector<std::string> &params, VdmCall *call)
{
    return NuviVideoVdmGetExeCommand(command, params, call->answer, call->error);
}

void SendSizeAndAnswer(u32 connA, u32 connB, const std::string &answer)
{
    char line[96];
    (void)std::snprintf(line, sizeof(line), "************* outInfo size [%zu]*************\n", answer.size());
    JvqvDbgSendText(connA, connB, line);
    JvqvDbgSendLongText(connA, connB, answer.c_str());
}

/* Each word a 0 or 1 read by ToInteger, into values. */
bool ZeroOrOne(u32 argc, char **argv, u32 want, u32 *values)
{
    if (argc != want || argv == nullptr) {
        return false;
    }
    for (u32 i = 0; i < want; i++) {
        if (!ToInteger(argv[i], &values[i]) || values[i] > 1) {
            return false;
        }
    }
    return true;
}

/* The commands without words whose answer goes out as a long text. */
u32 AnswerCommand(u32 argc, u32 connA, u32 connB, const char *command, const char *help, const char *fail)
{
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, help);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv %s", command);
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec(command, {}, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, fail);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv %s", command);
        return JVQV_OK;
    }
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv %s", command);
    return JVQV_OK;
}

}  // namespace

extern "C" {

u32 JvqvGetNameplateInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    if (argc != 0) {
        JvqvDbgSendText(connA, connB, "example:\njvqv getNameplateInfo\r\n");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getNameplateInfo");
        return JVQV_OK;
    }
    JvqvDbgSendText(connA, connB, kNameplateBegin);
    VdmCall call;
    if (Exec("getNameplateInfo", {}, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "get nameplate info fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv getNameplateInfo");
        return JVQV_OK;
    }
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    call.answer.clear();
    call.answer.reserve(kOverlayTextRoom);
    (void)Call<&NuviVideoPrintOverlayCacheInfo>(call.answer);
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    JvqvDbgSendText(connA, connB, kNameplateEnd);
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv getNameplateInfo");
    return JVQV_OK;
}

u32 JvqvGetPcieOutInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    return AnswerCommand(argc, connA, connB, "getPcieOutInfo", "example:\njvqv getPcieOutInfo\r\n",
                         "get pcieout info fail.");
}

u32 JvqvGetInnerCameraStmInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    (void)argv;
    return AnswerCommand(argc, connA, connB, "getInnerCameraStmInfo", "example:\njvqv getInnerCameraStmInfo\r\n",
                         "inner camera not support or not open");
}

u32 JvqvExtvpInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    struct Sub {
        const char *word;
        const char *command;
    };
    static const Sub kSubs[] = {
        { "deviceinfo", "extvp_deviceinfo" },
        { "streaminfo", "extvp_streaminfo" },
        { "halinfo", "extvp_halinfo" },
    };
    const char *command = nullptr;
    std::vector<std::string> params;
    if (argv != nullptr && argc == 1 && argv[0] != nullptr) {
        for (const Sub &s : kSubs) {
            if (std::strcmp(argv[0], s.word) == 0) {
                command = s.command;
            }
        }
    } else if (argv != nullptr && argc >= 2 && argv[0] != nullptr && std::strcmp(argv[0], "debugdot") == 0) {
        command = "extvp_debugdot";
        for (u32 i = 1; i < argc; i++) {
            params.emplace_back(argv[i] != nullptr ? argv[i] : "");
        }
    }
    if (command == nullptr) {
        JvqvDbgSendText(connA, connB, kExtvpHelp);
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec(command, params, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "ExtvpDebugdotInfo fail.");
        return JVQV_OK;
    }
    SendSizeAndAnswer(connA, connB, call.answer);
    Reply(connA, connB, "ExtvpInfo result: %s", call.error.c_str());
    return JVQV_OK;
}

u32 JvqvDumpProc(u32 argc, char **argv, u32 connA, u32 connB)
{
    u32 on = 0;
    if (!ZeroOrOne(argc, argv, 1, &on)) {
        JvqvDbgSendText(connA, connB, kDumpProcHelp);
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("dumpproc", { argv[0] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "dump proc fail.");
        return JVQV_OK;
    }
    SendSizeAndAnswer(connA, connB, call.answer);
    Reply(connA, connB, "dump proc success: %s", call.error.c_str());
    return JVQV_OK;
}

u32 JvqvSetUi(u32 argc, char **argv, u32 connA, u32 connB)
{
    u32 v[2] = {};
    if (!ZeroOrOne(argc, argv, 2, v)) {
        JvqvDbgSendText(connA, connB, kSetUiHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setui");
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("setui", { argv[0], argv[1] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "set ui state fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setui");
        return JVQV_OK;
    }
    JvqvDbgSendText(connA, connB, "set ui state success.");
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv setui %d", static_cast<int>(v[1]));
    return JVQV_OK;
}

u32 JvqvSetVideoProxyLogLevel(u32 argc, char **argv, u32 connA, u32 connB)
{
    u32 level = 0;
    if (argc != 1 || argv == nullptr || !ToInteger(argv[0], &level) || level > kProxyLevelMax) {
        JvqvDbgSendText(connA, connB, kProxyLevelHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setVideoProxyLoglevel");
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("debuglevel", { argv[0] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "set video proxy log level fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv setVideoProxyLoglevel");
        return JVQV_OK;
    }
    Reply(connA, connB, "set video proxy log level to %d success.", static_cast<int>(level));
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv setVideoProxyLoglevel %d",
                     static_cast<int>(level));
    return JVQV_OK;
}

bool JvqvGetVpInfoCheckParam(const char *text)
{
    static const char *const kSelectors[] = { "link", "jitter", "venc", "node" };
    if (text == nullptr) {
        return false;
    }
    for (const char *s : kSelectors) {
        if (std::strcmp(text, s) == 0) {
            return true;
        }
    }
    return false;
}

u32 JvqvGetVpInfo(u32 argc, char **argv, u32 connA, u32 connB)
{
    if (argc != 1 || argv == nullptr || !JvqvGetVpInfoCheckParam(argv[0])) {
        JvqvDbgSendText(connA, connB, kVpInfoHelp);
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv catVpInfo");
        return JVQV_OK;
    }
    VdmCall call;
    if (Exec("getVpInfo", { argv[0] }, &call) != JVQV_OK) {
        JvqvDbgSendText(connA, connB, "get videoproxy info fail.");
        JVQV_DBG_CMD_LOG(JVQV_LOG_ERROR, "Command executed failed: jvqv catVpInfo");
        return JVQV_OK;
    }
    JvqvDbgSendLongText(connA, connB, call.answer.c_str());
    JVQV_DBG_CMD_LOG(JVQV_LOG_INFO, "Command executed successfully: jvqv catVpInfo");
    return JVQV_OK;
}

u32 JvqvSrGavlet(void)
{
    VdmCall call;
    if (Exec("getSrInfo", {}, &call) != JVQV_OK) {
        JVQV_LOG(JVQV_LOG_ERROR, "jvqv get sr info error");
        return JVQV_ERR;
    }
    return JVQV_OK;
}

}  // extern "C"
