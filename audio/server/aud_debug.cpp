// Audio server debug commands.
#include "aud_debug.h"

#include <cerrno>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "aud_common.h"
#include "aud_config.h"
#include "aud_engine_bridge.h"
#include "aud_layer_mgr.h"
#include "aud_server_main.h"
#include "aud_stream_task.h"
#include "aud_trace.h"
#include "audio_msg.h"
#include "om_log_client.h"
#include "om_ssh_client.h"

namespace {

NUVI_STATIC_ASSERT(sizeof(AudDbgCmd) == 792, "a command entry is 792 bytes");
NUVI_STATIC_ASSERT(offsetof(AudDbgCmd, usage) == 752, "usage at 752");
NUVI_STATIC_ASSERT(offsetof(AudDbgCmd, flag) == 768, "flag at 768");
NUVI_STATIC_ASSERT(sizeof(AudDbgModuleRec) == 768, "a module record is 768 bytes");

const char kSshName[] = "AUDIOCTRL";
const char kService[] = "nuvi_audio";
const char kLogFile[] = "audio_server_debug";
constexpr u32 kCmdFlag = 3;
constexpr u32 kRegisterFlag = 1;
constexpr u32 kMsgRecMax = 2000;
constexpr u32 kMsgRecBuf = 5u << 20;
constexpr u32 kSiteMax = 29;
constexpr u32 kGainMax = 100;
constexpr u32 kSendPortBase = 0xBB000000u;

struct Desc {
    const char *name;
    const char *help;
    const char *usage;
    AudDbgHandler handler;
};

struct Session {
    u32 session;
    u32 channel;
};

Session g_memSession = {0, 0};

void DebugLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void DebugLog(const char *format, ...)
{
    char text[PLOG_TEXT_LEN];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n < 0) {
        return;
    }
    NuviOmLogGeneralLogRecord(NUVI_OM_LOG_LEVEL_INFO, NUVI_OM_LOG_TYPE_SYSTEM, kLogFile,
                              static_cast<u8>(sizeof(kLogFile) - 1), __LINE__, "%s", text);
}

void Reply(u32 session, u32 channel, const char *text)
{
    AudioSendTextToSSH(session, channel, text, static_cast<u32>(strlen(text)));
}

void ReplyF(u32 session, u32 channel, const char *format, ...) __attribute__((format(printf, 3, 4)));
void ReplyF(u32 session, u32 channel, const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    if (n > 0 && static_cast<size_t>(n) < sizeof(text)) {
        AudioSendTextToSSH(session, channel, text, static_cast<u32>(n));
    }
}

// A whole decimal integer within [lo, hi].
bool ParseInt(const char *text, long lo, long hi, long *out)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    long v = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

bool Copy(char *field, size_t size, const char *text)
{
    int n = snprintf(field, size, "%s", text);
    return n >= 0 && static_cast<size_t>(n) < size;
}

AudDbgCmd *Build(const Desc *desc, u32 count)
{
    AudDbgCmd *table = new AudDbgCmd[count];
    memset(table, 0, sizeof(AudDbgCmd) * count);
    for (u32 i = 0; i < count; i++) {
        Copy(table[i].name, sizeof(table[i].name), desc[i].name);
        Copy(table[i].help, sizeof(table[i].help), desc[i].help);
        table[i].usage = desc[i].usage;
        table[i].handler = desc[i].handler;
        table[i].flag = kCmdFlag;
    }
    return table;
}

i32 RegisterModule(const char *module, const char *help, const AudDbgCmd *table, u32 count)
{
    AudDbgModuleRec rec;
    memset(&rec, 0, sizeof(rec));
    if (!Copy(rec.module, sizeof(rec.module), module) || !Copy(rec.service, sizeof(rec.service), kService) ||
        !Copy(rec.help, sizeof(rec.help), help)) {
        return -1;
    }
    NuviOmSshRegisterCmd(static_cast<const void *>(table), static_cast<const void *>(&rec), count, kRegisterFlag);
    return 0;
}

u32 Forward(u32 type, AudDbgHandler self, u32 argc, char **argv, u32 session, u32 channel);

}  // namespace

// ---- forwarders of the engine tables ----

// symbol: empty, or AUD_SERVER_SYMBOL(fn) for a forwarder named as an
// engine handler.
#define AUD_FWD_AS(fn, type, symbol)                                                \
    extern "C" NUVI_API u32 fn(u32 argc, char **argv, u32 session, u32 channel) symbol; \
    u32 fn(u32 argc, char **argv, u32 session, u32 channel)                         \
    {                                                                               \
        return Forward((type), &fn, argc, argv, session, channel);                  \
    }
#define AUD_FWD(fn, type) AUD_FWD_AS(fn, type, )
#define AUD_FWD_ENGINE_NAMED(fn, type) AUD_FWD_AS(fn, type, AUD_SERVER_SYMBOL(fn))

#define HAI(cmd) AUD_FWD(AudSerhaiDbg##cmd, NAE_DEBUG_MODULE_INPUT)
#define HAO(cmd) AUD_FWD(AudSerhaoDbg##cmd, NAE_DEBUG_MODULE_OUTPUT)
#define AUDM(cmd) AUD_FWD_ENGINE_NAMED(AudmDbg##cmd, NAE_DEBUG_MODULE_MASTER)
#define AUDIO(cmd) AUD_FWD_ENGINE_NAMED(AudDbg##cmd, NAE_DEBUG_MODULE_SLAVE)
#define MIC(cmd) AUD_FWD_ENGINE_NAMED(AudMicDbg##cmd, NAE_DEBUG_MODULE_MIC)
#define TEST(cmd) AUD_FWD(cmd, NAE_DEBUG_MODULE_TEST)

HAI(GetVersion) HAI(GetHalAIInfo) HAI(GetIISInfo) HAI(GetPcmDevInfo) HAI(GetPcmCallTime)
HAO(GetVersion) HAO(GetHalAOInfo) HAO(GetPcmDevInfo) HAO(GetPcmCallTime)
AUDM(GetCpuCfgTable) AUDM(GetHeartBeatInfo) AUDM(GetSysCfgInfo) AUDM(GetXmlCfgInfo) AUDM(TraceMsgRec)
AUDM(ResetMsgRec) AUDM(GetDecCodecCapInfo) AUDM(GetSwhInfo) AUDM(GetDynLibMgrInfo)
AUDM(TraceAndroidMsgRec) AUDM(ResetAndroidMsgRec) AUDM(LogcatPrimaryHalInfo)
MIC(SetTrace) MIC(GetAckCtrl) MIC(GetDebugInfo) MIC(GetChnnlCmdLog) MIC(GetCtrlStrm) MIC(GetMicStatus)
MIC(GetTermAdapt) MIC(CheckUpChannel)

#define AUDIO_CMDS(X, L)                                                                                          \
    X(GetCtrlTaskInfo) X(SetLineOutInsert) X(GetQueInfo) X(GetEtyQueNodeInfo) X(ClearQue) X(SetLocalSpkQuiet)    \
    X(SetOutputGain) X(SetOutputSwitch) X(GetAOTaskInfo) X(GetAOMatrixInfo) X(GetAOMatrixInPortInfo)             \
    X(GetAOMatrixOutPortInfo) X(GetAOMatrixMapInfo) X(SwitchAoPostProc) X(SetAOAnsGain) X(SetAOAgcGain)          \
    X(ResetMsgRec) X(TraceMsgRec) X(SetAEC) X(SetDereverbParam) X(SetAGC) X(GetMaecStatus) X(GetMaecInfo)        \
    X(ResetMaec) X(SetAnsExpectNoise) X(SetMaecAnsMinGain) X(SetNoiseMode) X(SwitchMaec) X(SetLocalMicMute)      \
    X(GetAIDspCfg) X(SetInputSwitch) X(SetInputGain) X(GetAITaskInfo) X(GetAIInputInfo) X(GetSdSourceProInfo)    \
    X(GetSdLocnAngle) X(GetSdSourceStatus) X(SetLineInToRemote) X(SetLineInLocalOut) X(GetAMTaskInfo)            \
    X(GetAIInfo) X(GetAIMixInfo) X(SetAudioMap) X(SetAioMap) X(GetEncSite) X(GetDecSite) X(GetFecStatus)         \
    X(SetEncSendMask) X(StartLocalLoop) L(SetTrace) X(GetJittInfo) X(SetRtpRcvInfo) X(SetAVSync)             \
    X(GetMicArraySwitchInfo) X(ver) X(SetSleep) X(SetSdLocnSwitch) X(GetAjbInfo) X(GetSoundWaveInfo)             \
    X(SetLineInMode) X(SwitchBF) X(GetEncZovEVEInfo) X(GetDecZovEVEInfo) X(GetAIMicarraySwitchInfo)              \
    X(SetUacGainLevel) X(GetUacInCfgInfo) X(GetUacOutCfgInfo) X(SetCompoundGain) X(PlayCompound)                 \
    X(GetCompoundInfo) X(SetMaecAnsEnhance) X(ResetIis) X(ShowAppCallTime) X(MemMonitor)                         \
    X(GetCodecStreamInOutCfg) L(SetHdmiForceOut)

#define AUDIO_FWD(cmd) AUDIO(cmd)
#define AUDIO_LOCAL(cmd)
AUDIO_CMDS(AUDIO_FWD, AUDIO_LOCAL)

// Exported, in no table: their name lookup fails.
AUD_FWD_ENGINE_NAMED(AudhaiDbgShowSlotData, NAE_DEBUG_MODULE_INPUT) AUDM(GetXmlMaecCfgInfo) AUDM(GetLayerInfo) MIC(TestLed) AUDIO(SetEq) AUDIO(SetVBLpFilter)
AUDIO(SetDRCMaxLevel) AUDIO(SwitchFec) AUDIO(SendDtmf) AUDIO(SwitchDevice) TEST(CallGcovFlush)
TEST(AudmCapDbgShowState) TEST(AudmCapDbgCapRtpPkt) TEST(AudmDbgCapPcmData)

namespace {

void SwitchServerTrace(long level, bool on)
{
    if (level == 3) {
        for (u32 k = 0; k < 3; k++) {
            AudioSetTraceOn(k, 1);
        }
        return;
    }
    AudioSetTraceOn(static_cast<u32>(level), on ? 1 : 0);
}

bool OnOff(const char *text, bool *on)
{
    if (text != nullptr && strcmp(text, "on") == 0) {
        *on = true;
        return true;
    }
    if (text != nullptr && strcmp(text, "off") == 0) {
        *on = false;
        return true;
    }
    return false;
}

}  // namespace

u32 AudmDbgSetTrace(u32 argc, char **argv, u32 session, u32 channel)
{
    long level = 0;
    bool on = false;
    if (argc != 2 || argv == nullptr || !ParseInt(argv[0], 0, 3, &level) || !OnOff(argv[1], &on)) {
        Reply(session, channel, "Invalid param");
        return 1;
    }
    if (on) {
        NuviOmSshTraceSwitch(session, 1u);
        SwitchServerTrace(level, true);
    }
    AudEnableAudioProxyTrace(static_cast<u32>(level), on ? 1 : 0);
    return Forward(NAE_DEBUG_MODULE_MASTER, &AudmDbgSetTrace, argc, argv, session, channel);
}

u32 AudDbgSetTrace(u32 argc, char **argv, u32 session, u32 channel)
{
    long mode = 0;
    bool on = false;
    if (argc != 3 || argv == nullptr || !ParseInt(argv[1], 0, 3, &mode) || !OnOff(argv[2], &on)) {
        Reply(session, channel, "Invalid param");
        return 1;
    }
    NuviOmSshTraceSwitch(session, on ? 1u : 0u);
    if (mode == 3) {
        for (u32 k = 0; k < 3; k++) {
            AudioSetTraceOn(k, on ? 1 : 0);
        }
    } else {
        AudioSetTraceOn(static_cast<u32>(mode), on ? 1 : 0);
    }
    return Forward(NAE_DEBUG_MODULE_SLAVE, &AudDbgSetTrace, argc, argv, session, channel);
}

// Handled by the server: the forced HDMI output setting.
extern "C" NUVI_API u32 AudDbgSetHdmiForceOut(u32 argc, char **argv, u32 session, u32 channel);
u32 AudDbgSetHdmiForceOut(u32 argc, char **argv, u32 session, u32 channel)
{
    long value = 0;
    if (argc != 1 || argv == nullptr || (strcmp(argv[0], "0") != 0 && strcmp(argv[0], "1") != 0) ||
        !ParseInt(argv[0], 0, 1, &value)) {
        Reply(session, channel, "invalid param");
        DebugLog("SSH COMMAND: %s", "Audio SetHdmiForceOut failed");
        return static_cast<u32>(-1);
    }
    u32 old = 0;
    (void)ConfigGetInt("AUDIO.HDMI_FORCE_OUT", &old, 0);
    if (AudioConfigSaveValue("AUDIO.HDMI_FORCE_OUT", -1, static_cast<i32>(value)) != 0) {
        Reply(session, channel, "save hdmi-out force config failed!");
        DebugLog("SSH COMMAND: %s", "Audio SetHdmiForceOut save config failed");
        return 0;
    }
    if (SendConfig(MSG_SET_HDMI_FORCE_OUT, static_cast<i32>(value), 0) != 0) {
        Reply(session, channel, "Transfer hdmi-out force msg failed!");
        DebugLog("SSH COMMAND: %s", "Audio SetHdmiForceOut transfer failed");
        return 0;
    }
    ReplyF(session, channel, "set hdmi-out force [%d->%d] success.", static_cast<int>(old), static_cast<int>(value));
    DebugLog("SSH COMMAND: %s", "Audio SetHdmiForceOut success");
    return 0;
}

// ---- the tables ----

namespace {

#define D_FWD(prefix, cmd, help, usage) {#cmd, help, usage, &prefix##cmd}

const Desc kHai[] = {
    D_FWD(AudSerhaiDbg, GetVersion, "Get Hal AI Version", "example:AudHAI GetVersion"),
    D_FWD(AudSerhaiDbg, GetHalAIInfo, "Get Hal AI Infomation", "example:AudHAI GetHalAIInfo"),
    D_FWD(AudSerhaiDbg, GetIISInfo, "Get Hal AI IIS Infomation", "example:AudHAI GetIISInfo"),
    D_FWD(AudSerhaiDbg, GetPcmDevInfo, "Get Pcm Dev Info",
          "example:AudHAI GetPcmDevInfo <type>, type: 0 all used devices, 1 all opened devices"),
    D_FWD(AudSerhaiDbg, GetPcmCallTime, "Get Pcm Call Time", "example:AudHAI GetPcmCallTime"),
};

const Desc kHao[] = {
    D_FWD(AudSerhaoDbg, GetVersion, "Get Hal AO Version", "example:AudHAO GetVersion"),
    D_FWD(AudSerhaoDbg, GetHalAOInfo, "Get Hal AO Infomation", "example:AudHAO GetHalAOInfo"),
    D_FWD(AudSerhaoDbg, GetPcmDevInfo, "Get Pcm Dev Info",
          "example:AudHAO GetPcmDevInfo <type>, type: 0 all used devices, 1 all opened devices"),
    D_FWD(AudSerhaoDbg, GetPcmCallTime, "Get Pcm Call Time", "example:AudHAO GetPcmCallTime"),
};

const Desc kAudm[] = {
    D_FWD(AudmDbg, GetCpuCfgTable, "Obtains master CPU configuration information", "example:Audm GetCpuCfgTable"),
    D_FWD(AudmDbg, GetHeartBeatInfo, "Obtains audm heartbeating information", "example:Audm GetHeartBeatInfo"),
    D_FWD(AudmDbg, GetSysCfgInfo, "Get Sys Cfg Info", "example:Audm GetSysCfgInfo"),
    D_FWD(AudmDbg, GetXmlCfgInfo, "Get Xml Cfg Info", "example:Audm GetXmlCfgInfo"),
    D_FWD(AudmDbg, TraceMsgRec, "Displays the messages received by the audio control module.",
          "example:Audm TraceMsgRec [RecNum], RecNum: 1..1000"),
    D_FWD(AudmDbg, ResetMsgRec, "Resets the master messages received by the audio control module",
          "example:Audm ResetMsgRec"),
    D_FWD(AudmDbg, SetTrace, "Sets the level of trace messages to display",
          "example:Audm SetTrace <enum> <enable>, enum: 0 error, 1 warning, 2 info, 3 all; enable: on|off"),
    D_FWD(AudmDbg, GetDecCodecCapInfo, "Obtains the decoding capability information",
          "example:Audm GetDecCodecCapInfo"),
    D_FWD(AudmDbg, GetSwhInfo, "Get Swh Info", "example:Audm GetSwhInfo"),
    D_FWD(AudmDbg, GetDynLibMgrInfo, "Get DynLibMgr Info", "example:Audm GetDynLibMgrInfo"),
    D_FWD(AudmDbg, TraceAndroidMsgRec, "Displays the messages received by the audio control module.",
          "example:Audm TraceAndroidMsgRec [RecNum], RecNum: 1..1000"),
    D_FWD(AudmDbg, ResetAndroidMsgRec, "Resets the master messages received by from android primary hal module",
          "example:Audm ResetAndroidMsgRec"),
    D_FWD(AudmDbg, LogcatPrimaryHalInfo, "logcat printf audio primary hal maintain info",
          "example:Audm LogcatPrimaryHalInfo"),
};

const Desc kMic[] = {
    D_FWD(AudMicDbg, SetTrace, "Sets the trace level", "example:AudMic SetTrace <level> <enable>, level: err|warn|info|all; enable: on|off"),
    D_FWD(AudMicDbg, GetAckCtrl, "get mic ack ctrl info ", "example:AudMic GetAckCtrl <micId>, micId: 0..2"),
    D_FWD(AudMicDbg, GetDebugInfo, "get mic debug info ", "example:AudMic GetDebugInfo <micId>, micId: 0..2"),
    D_FWD(AudMicDbg, GetChnnlCmdLog, "get chnnl cmd log ",
          "example:AudMic GetChnnlCmdLog <dir> <index>, dir: 0 snd, 1 rcv; index: 0..199"),
    D_FWD(AudMicDbg, GetCtrlStrm, "get ctrl stream status ", "example:AudMic GetCtrlStrm show | seek <index>, index: 0..199"),
    D_FWD(AudMicDbg, GetMicStatus, "get mic array status ", "example:AudMic GetMicStatus"),
    D_FWD(AudMicDbg, GetTermAdapt, "Get Term Adapt", "example:AudMic GetTermAdapt"),
    D_FWD(AudMicDbg, CheckUpChannel, "Check Up Channel", "example:AudMic CheckUpChannel <enable>, enable: 0|1"),
};

// Help texts of the "Audio" commands that have their own; the others show their word.
struct AudioHelp {
    const char *name;
    const char *help;
};
const AudioHelp kAudioHelp[] = {
    {"SetOutputGain", "Set Output Gain"},
    {"SwitchAoPostProc", "Set post proc enable"},
    {"SetAOAnsGain", "Set AO Ans Gain"},
    {"TraceMsgRec", "Trace Msg Rec"},
    {"SetDereverbParam", "Set DereverbParam"},
    {"SetAGC", "Set AGC"},
    {"ResetMaec", "Reset Maec"},
    {"SetEncSendMask", "Set Enc Site SendMask"},
    {"SetTrace", "open or close trace"},
    {"StartLocalLoop", "Start Local Loop"},
    {"PlayCompound", "Play Compound"},
    {"MemMonitor", "Displays memory malloc and release info"},
    {"SetHdmiForceOut", "Set Forcible HDMI output"},
};

const char *AudioHelpOf(const char *name)
{
    for (const AudioHelp &h : kAudioHelp) {
        if (strcmp(h.name, name) == 0) {
            return h.help;
        }
    }
    return name;
}

std::vector<Desc> AudioDescs()
{
    static std::vector<std::string> usages;
    std::vector<Desc> out;
#define AUDIO_DESC(cmd) out.push_back({#cmd, nullptr, nullptr, &AudDbg##cmd});
    AUDIO_CMDS(AUDIO_DESC, AUDIO_DESC)
#undef AUDIO_DESC
    for (Desc &d : out) {
        d.help = AudioHelpOf(d.name);
    }
    usages.reserve(out.size());
    for (Desc &d : out) {
        usages.push_back(std::string("example:Audio ") + d.name);
        d.usage = usages.back().c_str();
    }
    return out;
}

const AudDbgCmd *TableOf(const Desc *desc, u32 count, u32 *outCount)
{
    if (outCount != nullptr) {
        *outCount = count;
    }
    return count != 0 ? Build(desc, count) : nullptr;
}

}  // namespace

#define AUD_DBG_MODULE(Kind, modName, modHelp, type, descExpr, countExpr)   \
    const char *AudioDebug##Kind##GetModuleName(void) { return modName; }  \
    const char *AudioDebug##Kind##GetHelpInfo(void) { return modHelp; }    \
    u32 AudioDebug##Kind##GetType(void) { return type; }                   \
    const AudDbgCmd *AudioDebug##Kind##GetCommands(u32 *count)             \
    {                                                                      \
        static const u32 n = (countExpr);                                  \
        static const AudDbgCmd *table = TableOf((descExpr), n, nullptr);   \
        if (count != nullptr) {                                            \
            *count = n;                                                    \
        }                                                                  \
        return table;                                                      \
    }

namespace {
const Desc *AudioDescTable()
{
    static const std::vector<Desc> descs = AudioDescs();
    return descs.data();
}
}  // namespace

AUD_DBG_MODULE(Input, "AudHAI", "input help", NAE_DEBUG_MODULE_INPUT, kHai, sizeof(kHai) / sizeof(kHai[0]))
AUD_DBG_MODULE(Output, "AudHAO", "output help", NAE_DEBUG_MODULE_OUTPUT, kHao, sizeof(kHao) / sizeof(kHao[0]))
AUD_DBG_MODULE(Master, "Audm", "master help", NAE_DEBUG_MODULE_MASTER, kAudm, sizeof(kAudm) / sizeof(kAudm[0]))
AUD_DBG_MODULE(Slave, "Audio", "audio help", NAE_DEBUG_MODULE_SLAVE, AudioDescTable(), 76u)
AUD_DBG_MODULE(Mic, "AudMic", "mic help", NAE_DEBUG_MODULE_MIC, kMic, sizeof(kMic) / sizeof(kMic[0]))
AUD_DBG_MODULE(Test, "AudioTest", "test help", NAE_DEBUG_MODULE_TEST, nullptr, 0u)

const AudDbgModule *AudioGetDebugList(void)
{
    static const AudDbgModule kList[AUD_DBG_SLOTS] = {
        {nullptr, nullptr, nullptr, nullptr},
        {AudioDebugInputGetModuleName, AudioDebugInputGetHelpInfo, AudioDebugInputGetCommands, AudioDebugInputGetType},
        {AudioDebugOutputGetModuleName, AudioDebugOutputGetHelpInfo, AudioDebugOutputGetCommands,
         AudioDebugOutputGetType},
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
        {AudioDebugMasterGetModuleName, AudioDebugMasterGetHelpInfo, AudioDebugMasterGetCommands,
         AudioDebugMasterGetType},
        {AudioDebugSlaveGetModuleName, AudioDebugSlaveGetHelpInfo, AudioDebugSlaveGetCommands, AudioDebugSlaveGetType},
        {AudioDebugMicGetModuleName, AudioDebugMicGetHelpInfo, AudioDebugMicGetCommands, AudioDebugMicGetType},
    };
    return kList;
}

namespace {

struct KeyRow {
    u32 key;
    const char *name;
    AudDbgCmdsFn commands;
};
const KeyRow kKeys[] = {
    {0, "Audm", AudioDebugMasterGetCommands},  {1, "Audio", AudioDebugSlaveGetCommands},
    {2, "AudMic", AudioDebugMicGetCommands},   {3, "AudHAI", AudioDebugInputGetCommands},
    {4, "AudHAO", AudioDebugOutputGetCommands},
};

const AudDbgCmd *TableOfType(u32 type, u32 *count)
{
    const AudDbgModule *list = AudioGetDebugList();
    if (type >= AUD_DBG_SLOTS || list[type].getCommands == nullptr) {
        return nullptr;
    }
    return list[type].getCommands(count);
}

u32 Forward(u32 type, AudDbgHandler self, u32 argc, char **argv, u32 session, u32 channel)
{
    u32 count = 0;
    const AudDbgCmd *table = TableOfType(type, &count);
    if (table == nullptr) {
        return static_cast<u32>(-1);
    }
    const char *name = nullptr;
    for (u32 i = 0; i < count; i++) {
        if (table[i].handler == self) {
            name = table[i].name;
            break;
        }
    }
    if (name == nullptr) {
        return static_cast<u32>(-1);
    }
    Session context = {session, channel};
    NAEDebugInfo info;
    memset(&info, 0, sizeof(info));
    info.moduleType = type;
    info.cmdName = name;
    info.argc = argc;
    info.argv = argv;
    info.context = &context;
    info.output = OnNAEDebugRespond;
    return static_cast<u32>(NAEDebug(&info));
}

}  // namespace

const char *GetTypeOfSsh(u32 key)
{
    for (const KeyRow &row : kKeys) {
        if (row.key == key) {
            return row.name;
        }
    }
    return nullptr;
}

const char *GetNameOfFunc(u32 key, AudDbgHandler handler)
{
    for (const KeyRow &row : kKeys) {
        if (row.key != key) {
            continue;
        }
        u32 count = 0;
        const AudDbgCmd *table = row.commands(&count);
        for (u32 i = 0; table != nullptr && i < count; i++) {
            if (table[i].handler == handler) {
                return table[i].name;
            }
        }
    }
    return nullptr;
}

void OnNAEDebugRespond(const char *text, u32, void *context)
{
    if (text == nullptr || context == nullptr) {
        return;
    }
    size_t len = strlen(text);
    if (len >= UINT32_MAX) {
        AUD_LOG_ERR("[%s] OnNAEDebugRespond malloc overflow", __func__);
        return;
    }
    char *copy = static_cast<char *>(malloc(len + 1));
    if (copy == nullptr) {
        AUD_LOG_ERR("[%s] OnNAEDebugRespond malloc failed", __func__);
        return;
    }
    memcpy(copy, text, len + 1);
    const Session *s = static_cast<const Session *>(context);
    AudioSendTextToSSH(s->session, s->channel, copy, static_cast<u32>(len));
    free(copy);
}

void AudioSendTextToSSH(u32 session, u32 channel, const char *text, u32 length)
{
    if (text == nullptr || length == 0) {
        return;
    }
    fwrite(text, 1, length, stdout);
    for (u32 at = 0; at < length; at += AUD_DBG_SSH_PIECE) {
        u32 take = length - at < AUD_DBG_SSH_PIECE ? length - at : AUD_DBG_SSH_PIECE;
        NuviOmSshSend(session, channel, text + at, take);
    }
}

void AudioSendTextToSSH_wrap(const char *text, u32 length)
{
    AudioSendTextToSSH(g_memSession.session, g_memSession.channel, text, length);
}

// ---- server commands ----

u32 AudSerDbgTraceMsgRec(u32 argc, char **argv, u32 session, u32 channel)
{
    long what = -1;
    long second = 0;
    bool ok = false;
    if ((argc == 1 || argc == 2) && argv != nullptr && ParseInt(argv[0], 0, 2, &what)) {
        if (what == 0 && (argc == 1 || ParseInt(argv[1], 1, kMsgRecMax, &second))) {
            std::vector<char> buf;
            try {
                buf.resize(kMsgRecBuf);
            } catch (...) {
                Reply(session, channel, "alloc mem failed\n");
                return static_cast<u32>(-1);
            }
            u32 n = AudioGetRecvMsgInfo(static_cast<u32>(second), buf.data(), kMsgRecBuf);
            AudioSendTextToSSH(session, channel, buf.data(), n);
            ok = true;
        } else if (what == 1 && argc == 2 && ParseInt(argv[1], 0, 1, &second)) {
            AudioRecvMsgRecordSwitch(static_cast<u8>(second));
            Reply(session, channel, "msg record switch\n");
            ok = true;
        } else if (what == 2 && argc == 1) {
            AudioRecvMsgRecordReset();
            Reply(session, channel, "msg record reset\n");
            ok = true;
        }
    }
    if (!ok) {
        DebugLog("SSH COMMAND: AudSer TraceMsgRec failed");
        return static_cast<u32>(-1);
    }
    Reply(session, channel, "TraceMsgRec success\n");
    DebugLog("SSH COMMAND: AudSer TraceMsgRec success");
    return 0;
}

u32 AudSerDbgSetEncStreamGain(u32 argc, char **argv, u32 session, u32 channel)
{
    long site = 0;
    long gain = 0;
    if (argc != 2 || argv == nullptr || !ParseInt(argv[0], 0, kSiteMax, &site) ||
        !ParseInt(argv[1], 0, kGainMax, &gain)) {
        Reply(session, channel, "invalid param");
        DebugLog("SSH COMMAND: AudSer SetEncStreamGain failed!");
        return static_cast<u32>(-1);
    }
    AudioMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.taskId = AUD_TASK_API;
    msg.msgId = MSG_SET_ENC_SEND_GAIN;
    msg.sdwParam1 = kSendPortBase + static_cast<u32>(site);
    msg.sdwParam2 = static_cast<u64>(gain);
    if (AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0) != 0) {
        Reply(session, channel, "Transfe AsynMsg failed");
        DebugLog("SSH COMMAND: AudSer SetEncStreamGain failed!");
        return static_cast<u32>(-1);
    }
    ReplyF(session, channel, "Succeed To Set Enc Gain Val<%u>.", static_cast<u32>(gain));
    AUD_LOG_INFO("Audser Set Enc StreamGain ulSiteIndex[0x%x] gain[%u] ok!", static_cast<u32>(site),
                 static_cast<u32>(gain));
    DebugLog("SSH COMMAND: AudSer SetEncStreamGain success");
    return 0;
}

u32 AudSerDbgSetoutPutMode(u32 argc, char **argv, u32 session, u32 channel)
{
    long type = 0;
    long port = 0;
    if (argc != 2 || argv == nullptr || !ParseInt(argv[0], 0, UINT32_MAX, &type) ||
        !ParseInt(argv[1], 0, UINT32_MAX, &port)) {
        Reply(session, channel, "invalid param");
        DebugLog("SSH COMMAND: AudSer SetoutPutMode failed!");
        return static_cast<u32>(-1);
    }
    AudioMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.taskId = AUD_TASK_API;
    msg.msgId = MSG_SET_OUTPUT_MODE;
    msg.sdwParam1 = static_cast<u64>(type);
    msg.sdwParam2 = static_cast<u64>(port);
    if (AudioSerTransferMsg(AUD_TASK_API, AUD_TASK_AUDIOCTRL, &msg, 0) != 0) {
        Reply(session, channel, "Transfe AsynMsg failed");
        DebugLog("SSH COMMAND: AudSer SetoutPutMode failed!");
        return static_cast<u32>(-1);
    }
    ReplyF(session, channel, "Succeed To Set outPut Mode<%u> portid[%u].\r\n", static_cast<u32>(type),
           static_cast<u32>(port));
    DebugLog("SSH COMMAND: AudSer SetoutPutMode success");
    return 0;
}

namespace {

constexpr u32 kLayerTextMax = 6072;
constexpr u32 kUsingTextMax = 7096;
constexpr u32 kDetailTextMax = 4096;
constexpr u32 kOutputModeTextMax = 4096;
constexpr u32 kScoLinesPerSend = 10;
constexpr u32 kOutputModesMax = 16;

// A reply text of bounded size; Add fails when the text would not fit.
class Text {
public:
    explicit Text(u32 capacity) : buf_(capacity, '\0') {}
    __attribute__((format(printf, 2, 3))) bool Add(const char *format, ...)
    {
        va_list ap;
        va_start(ap, format);
        int n = vsnprintf(&buf_[len_], buf_.size() - len_, format, ap);
        va_end(ap);
        if (n < 0 || static_cast<size_t>(n) >= buf_.size() - len_) {
            buf_[len_] = '\0';
            return false;
        }
        len_ += static_cast<size_t>(n);
        return true;
    }
    void Send(u32 session, u32 channel)
    {
        AudioSendTextToSSH(session, channel, buf_.data(), static_cast<u32>(len_));
        Clear();
    }
    void Clear()
    {
        len_ = 0;
        buf_[0] = '\0';
    }
    size_t Length() const { return len_; }
    bool Append(const Text &other) { return Add("%s", other.buf_.data()); }

private:
    std::vector<char> buf_;
    size_t len_ = 0;
};

bool AddLayer(Text &t, const AudLayerNode &node)
{
    bool ok = t.Add("------clinetId: %d--------------\n", static_cast<int>(node.index)) &&
              t.Add("  inUse: 0x%x \n", node.inUse) && t.Add("  layerCpuId: 0x%x \n", node.layerCpuId) &&
              t.Add("  layerCpuId: %.*s \n", static_cast<int>(sizeof(node.layerProcName)), node.layerProcName) &&
              t.Add("  index: %d \n", static_cast<int>(node.index)) &&
              t.Add("  rcvHeartbeatCnt: %d \n", static_cast<int>(node.rcvHeartbeatCnt)) &&
              t.Add("  lastRcvHeartbeat: %d \n", static_cast<int>(node.lastRcvHeartbeat)) &&
              t.Add("  sndHeartbeatCnt: %d \n", static_cast<int>(node.sndHeartbeatCnt)) &&
              t.Add("  timeoutCnt: %d \n", static_cast<int>(node.timeoutCnt)) &&
              t.Add("  timeoutThrd: %d \n", static_cast<int>(node.timeoutThrd)) &&
              t.Add("  -- event register info --\n");
    for (u32 k = 0; ok && k < EVENT_AUD_BUTT; k++) {
        const char *name = g_audEventNameList[k] != nullptr ? g_audEventNameList[k] : "unknown";
        ok = t.Add("  [%-2d] %-25s :%d  :%u\n", static_cast<int>(k), name, static_cast<int>(node.subEvent[k]),
                   node.sndEventCnt[k]);
    }
    return ok;
}

}  // namespace

u32 AudSerDbgGetLayerInfo(u32 argc, char **, u32 session, u32 channel)
{
    if (argc != 0) {
        Reply(session, channel, "invalid param\r\n");
        DebugLog("SSH COMMAND: AudSer GetLayerInfo failed!");
        return static_cast<u32>(-1);
    }
    // The control task grows and changes the table meanwhile: a copy is shown.
    const AudLayerSnapshot table = AudmCopyLayerTable();
    Text text(kLayerTextMax);
    bool ok = text.Add("layerCnt: %d \n", static_cast<int>(table.layerCnt)) &&
              text.Add("historyConnectCnt: %d \n", static_cast<int>(table.historyConnectCnt));
    for (size_t i = 0; ok && i < table.nodes.size(); i++) {
        // A table larger than one text goes out in several, each ending at a whole record.
        Text one(kLayerTextMax);
        ok = AddLayer(one, table.nodes[i]);
        if (ok && text.Length() + one.Length() >= kLayerTextMax) {
            text.Send(session, channel);
        }
        ok = ok && text.Append(one);
    }
    if (!ok) {
        AUD_LOG_ERR("snprintf_s failed");
        DebugLog("SSH COMMAND: AudSer GetLayerInfo failed!");
        return static_cast<u32>(-1);
    }
    text.Send(session, channel);
    DebugLog("SSH COMMAND: AudSer GetLayerInfo success");
    return 0;
}
namespace {

u32 U32At(const u8 *record, u32 offset)
{
    u32 v = 0;
    memcpy(&v, record + offset, sizeof(v));
    return v;
}

struct ReportLine {
    const char *name;
    u32 offset;
    char kind;  // 'x' port id, 'u' unsigned, 'h' unsigned 16 bits, 'd' signed
};

// A line per field: the name shown, where the field is, how it is shown.
#define REPORT_LINE(Record, name, field, kind) {name, offsetof(Record, field), kind}
const ReportLine kDecReport[] = {
    REPORT_LINE(AudDecReportInfo, "portId", portId, 'x'),
    REPORT_LINE(AudDecReportInfo, "protocol", protocol, 'd'),
    REPORT_LINE(AudDecReportInfo, "sampleRate", sampleRate, 'd'),
    REPORT_LINE(AudDecReportInfo, "rate", bitRate, 'd'),
    REPORT_LINE(AudDecReportInfo, "chnNum", chnNum, 'd'),
    REPORT_LINE(AudDecReportInfo, "ptVal", ptVal, 'd'),
    REPORT_LINE(AudDecReportInfo, "pktLostRate", pktLostRate, 'd'),
    REPORT_LINE(AudDecReportInfo, "pktLostTotalCnt", pktLostTotalCnt, 'u'),
    REPORT_LINE(AudDecReportInfo, "totalDelay", totalDelay, 'd'),
    REPORT_LINE(AudDecReportInfo, "aveDelay", aveDelay, 'd'),
    REPORT_LINE(AudDecReportInfo, "aveJitt", aveJitt, 'd'),
    REPORT_LINE(AudDecReportInfo, "curJitt", curJitt, 'd'),
};
const ReportLine kEncReport[] = {
    REPORT_LINE(AudEncReportInfo, "portId", codecPort, 'x'),
    REPORT_LINE(AudEncReportInfo, "protocol", protocol, 'd'),
    REPORT_LINE(AudEncReportInfo, "sampleRate", sampleRate, 'd'),
    REPORT_LINE(AudEncReportInfo, "rate", bitRate, 'd'),
    REPORT_LINE(AudEncReportInfo, "chnNum", chnNum, 'd'),
    REPORT_LINE(AudEncReportInfo, "ptVal", ptVal, 'd'),
    REPORT_LINE(AudEncReportInfo, "redudancyDepth", redundancyDepth, 'h'),
    REPORT_LINE(AudEncReportInfo, "packetsSent", packetsSent, 'u'),
    REPORT_LINE(AudEncReportInfo, "sendMeanSpeechLevel", sndMeanSpeechLevel, 'd'),
};
#undef REPORT_LINE

bool AddReport(Text &t, const u8 *record, const ReportLine *lines, size_t count)
{
    bool ok = true;
    for (size_t i = 0; ok && i < count; i++) {
        u32 v = U32At(record, lines[i].offset);
        if (lines[i].kind == 'h') {
            v &= 0xFFFFu;
        }
        if (lines[i].kind == 'x') {
            ok = t.Add("%-30s: 0x%-12x\n", lines[i].name, v);
        } else if (lines[i].kind == 'u' || lines[i].kind == 'h') {
            ok = t.Add("%-30s: %-12u\n", lines[i].name, v);
        } else {
            ok = t.Add("%-30s: %-12d\n", lines[i].name, static_cast<int>(v));
        }
    }
    return ok;
}

u32 StreamKindOf(const char *word)
{
    return strcmp(word, "codec") == 0 ? 0u : strcmp(word, "assistant") == 0 ? 1u : 3u;
}

u32 StreamDirectOf(const char *word)
{
    return strcmp(word, "in") == 0 ? 0u : strcmp(word, "out") == 0 ? 1u : 2u;
}

}  // namespace

u32 AudSerDbgGetStreamTaskInfo(u32 argc, char **argv, u32 session, u32 channel)
{
    if (argc == 0) {
        std::vector<char> text(kUsingTextMax, '\0');
        u32 n = AudioStreamUsingInfo(text.data(), kUsingTextMax);
        if (n != 0) {
            AudioSendTextToSSH(session, channel, text.data(), n);
        }
        DebugLog("SSH COMMAND: AudSer GetStreamTaskInfo success");
        return 0;
    }
    long index = 0;
    if (argc != 4 || argv == nullptr || (strcmp(argv[0], "rtp") != 0 && strcmp(argv[0], "rtcp") != 0) ||
        !ParseInt(argv[3], INT32_MIN, INT32_MAX, &index)) {
        DebugLog("SSH COMMAND: AudSer GetStreamTaskInfo failed!");
        return static_cast<u32>(-1);
    }
    u8 rtp = strcmp(argv[0], "rtp") == 0 ? 1 : 0;
    u32 kind = StreamKindOf(argv[1]);
    u32 direct = StreamDirectOf(argv[2]);
    u32 slot = static_cast<u32>(index);
    std::vector<char> detail(kDetailTextMax, '\0');
    u32 n = AudioStreamDetailedInfo(detail.data(), kDetailTextMax, kind, direct, slot, rtp);
    if (n != 0) {
        AudioSendTextToSSH(session, channel, detail.data(), n);
    }
    Text report(kDetailTextMax);
    bool ok = true;
    if (direct == AUD_PORT_DIRECT_IN) {
        AudDecReportInfo dec = AudioGetDecReportInfo(slot);
        ok = report.Add("\n---------- site[%u] Dec Report Info ----------\n", slot) &&
             AddReport(report, reinterpret_cast<const u8 *>(&dec), kDecReport, sizeof(kDecReport) / sizeof(kDecReport[0]));
    } else if (direct == 1) {
        AudEncReportInfo enc = AudioGetEncReportInfo(slot);
        ok = report.Add("\n---------- site[%u] Enc Report Info ----------\n", slot) &&
             AddReport(report, reinterpret_cast<const u8 *>(&enc), kEncReport, sizeof(kEncReport) / sizeof(kEncReport[0]));
    }
    if (!ok) {
        AUD_LOG_ERR("snprintf_s failed");
        DebugLog("SSH COMMAND: AudSer GetStreamTaskInfo failed!");
        return static_cast<u32>(-1);
    }
    if (report.Length() != 0) {
        report.Send(session, channel);
    }
    DebugLog("SSH COMMAND: AudSer GetStreamTaskInfo success");
    return 0;
}

u32 AudSerDbgSetOutputVol(u32 argc, char **argv, u32 session, u32 channel)
{
    long vol = 0;
    if (argc != 1 || argv == nullptr || !ParseInt(argv[0], 0, AUD_CFG_MAIN_OUT_GAIN_MAX, &vol)) {
        Reply(session, channel, "invalid param");
        DebugLog("SSH COMMAND: AudSer SetOutputVol failed!");
        return static_cast<u32>(-1);
    }
    u8 gain = 0;
    bool known = NuviOmConfigGetAudioOutputMainGain(&gain) == 0;
    u32 from = known ? gain : AudGetMainOutVolume(0);
    if (known && gain == vol) {
        Reply(session, channel, "Set output value not changed!");
        DebugLog("SSH COMMAND: AudSer SetOutputVol not changed");
        return 0;
    }
    const i32 quiet = vol == 0 ? 1 : 0;
    const char *failed = nullptr;
    if (SendConfig(MSG_OUTPUT_GAIN, static_cast<i32>(AUD_CFG_MAIN_OUT_INSTANCE), static_cast<i32>(vol)) != 0) {
        failed = "Transfer output gain failed";
    } else if (AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", static_cast<i32>(AUD_CFG_MAIN_OUT_INSTANCE),
                                    static_cast<i32>(vol)) != 0) {
        failed = "set output vol failed";
    } else if (AudioConfigSaveValue("AUDIO.QUIET", -1, quiet) != 0) {
        failed = "set output quiet failed";
    } else if (SendConfig(MSG_LOCAL_SPK_QUIET, quiet, 0) != 0) {
        failed = "Transfer output quiet failed";
    }
    if (failed != nullptr) {
        Reply(session, channel, failed);
        DebugLog("SSH COMMAND: AudSer SetOutputVol failed! %s", failed);
        return static_cast<u32>(-1);
    }
    ReplyF(session, channel, "Audser set output vol from [%d] to [%d] success!", static_cast<int>(from),
           static_cast<int>(vol));
    DebugLog("SSH COMMAND: AudSer SetOutputVol success");
    return 0;
}

namespace {

bool AddScoHeader(Text &t)
{
    return t.Add("Index DevId   Name                      Status          SysTime\r\n");
}

bool AddScoRecord(Text &t, u32 number, const AudScoStatusRec &rec)
{
    char when[32] = "";
    time_t sec = static_cast<time_t>(rec.sec);
    struct tm local;
    if (localtime_r(&sec, &local) != nullptr) {
        (void)strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &local);
    }
    return t.Add("%-6d %-6d %-25.*s %-15s %s:%d\r\n", static_cast<int>(number), static_cast<int>(rec.devId),
                 static_cast<int>(sizeof(rec.devName)), rec.devName, AudGetScoStatusName(rec.status), when,
                 static_cast<int>(rec.ms));
}

}  // namespace

u32 AudSerDbgGetoutPutMode(u32 argc, char **, u32 session, u32 channel)
{
    if (argc != 0) {
        Reply(session, channel, "invalid param");
        DebugLog("SSH COMMAND: AudSer GetoutPutMode failed!");
        return static_cast<u32>(-1);
    }
    Text sco(kOutputModeTextMax);
    bool ok = AddScoHeader(sco);
    u32 first = AudGetScoStatusRecFirstIndex();
    for (u32 i = 0; ok && i < AUD_SCO_STATUS_REC_NUM; i++) {
        const AudScoStatusRec *rec = AudGetScoStatusRec((first + i) % AUD_SCO_STATUS_REC_NUM);
        if (rec == nullptr || rec->used == 0) {
            break;
        }
        ok = AddScoRecord(sco, i + 1, *rec);
        if (ok && (i + 1) % kScoLinesPerSend == 0) {
            sco.Send(session, channel);
            ok = AddScoHeader(sco);
        }
    }
    if (ok) {
        sco.Send(session, channel);
    }
    std::vector<AudOutputModeRec> modes(kOutputModesMax);
    u32 count = AudioGetOutPutModeList(modes.data(), kOutputModesMax);
    Text out(kOutputModeTextMax);
    ok = ok && out.Add("MainOutVolume:%u  MainOutMute:%d  AndroidVolume:%d SystemMode:%d:%s\r\n",
                       AudGetMainOutVolume(0), static_cast<int>(AudGetMainOutMute()),
                       static_cast<int>(AudGetMainOutVolume(1)), static_cast<int>(AudGetAudioSystemMode()),
                       AudGetAudioSystemModeName(AudGetAudioSystemMode())) &&
         out.Add("\r\n") && out.Add("id portId active a2dpCap scoCap connect outputModeName\r\n");
    for (u32 i = 0; ok && i < count && i < kOutputModesMax; i++) {
        const AudOutputModeRec &m = modes[i];
        ok = out.Add("%-4d %-6d %-8d %-6d %-7d %-7d %-10.*s\r\n", static_cast<int>(i), static_cast<int>(m.port),
                     static_cast<int>(m.active), m.a2dpCap, m.scoCap, m.connect, static_cast<int>(sizeof(m.name)),
                     m.name);
    }
    if (!ok) {
        AUD_LOG_ERR("sprintf_s fail");
        DebugLog("SSH COMMAND: AudSer GetoutPutMode failed!");
        return static_cast<u32>(-1);
    }
    out.Send(session, channel);
    DebugLog("SSH COMMAND: AudSer GetoutPutMode success");
    return 0;
}

// Memory reports of the audio memory functions; they write through
// AudioSendTextToSSH_wrap to the session of this command.
u32 AudSerDbgMemMonitor(u32 argc, char **argv, u32 session, u32 channel)
{
    g_memSession = {session, channel};
    long type = -1;
    bool valid = argv != nullptr && argc >= 1 && ParseInt(argv[0], 0, 3, &type) &&
                 (argc == 1 || (argc == 2 && type == 3));
    if (!valid) {
        DebugLog("SSH COMMAND: AudSer MemMonitor failed!");
        return static_cast<u32>(-1);
    }
    u32 ret = 0;
    switch (type) {
        case 0:
            ret = AudioMemGetMemScan(AudioSendTextToSSH_wrap);
            break;
        case 1:
            ret = AudioMemGetMemoryUseMonitor(AudioSendTextToSSH_wrap);
            break;
        case 2:
            ret = AudioMemGetMemStatus(AudioSendTextToSSH_wrap);
            break;
        default:
            ret = AudioMemGetMemRec(argc == 2 ? argv[1] : nullptr, AudioSendTextToSSH_wrap);
            break;
    }
    if (ret != 0) {
        static const char kErr[] = "display memory info err.\r\n";
        AudioSendTextToSSH_wrap(kErr, static_cast<u32>(sizeof(kErr) - 1));
        DebugLog("SSH COMMAND: AudSer MemMonitor failed!");
        return static_cast<u32>(-1);
    }
    DebugLog("SSH COMMAND: AudSer MemMonitor success");
    return 0;
}

namespace {
const Desc kServer[] = {
    {"GetLayerInfo", "Get Layer Info", "example:AudSer GetLayerInfo", AudSerDbgGetLayerInfo},
    {"GetStreamTaskInfo", "Obtains information about a specified stream task.",
     "example:AudSer GetStreamTaskInfo [<ChnType> <Type> <Direct> <Index>]", AudSerDbgGetStreamTaskInfo},
    {"SetOutputVol", "Set Output Vol", "example:AudSer SetOutputVol <vol>, vol: 0..15", AudSerDbgSetOutputVol},
    {"MemMonitor", "Displays memory malloc and release info", "example:AudSer MemMonitor <type> [<fileName>], type: 0..3",
     AudSerDbgMemMonitor},
    {"TraceMsgRec", "List/Switch/Clear msg record",
     "example:AudSer TraceMsgRec 0 [<RecNum>] | 1 <Switch> | 2", AudSerDbgTraceMsgRec},
    {"SetEncStreamGain", "Set Enc Stream Gain",
     "example:AudSer SetEncStreamGain <SiteIndex> <gain>, SiteIndex: 0..29, gain: 0..100", AudSerDbgSetEncStreamGain},
    {"GetoutPutMode", "Get outPut Mode", "example:AudSer GetoutPutMode", AudSerDbgGetoutPutMode},
};
}  // namespace

const AudDbgCmd *AudioDebugServerGetCommands(u32 *count)
{
    static const u32 n = sizeof(kServer) / sizeof(kServer[0]);
    static const AudDbgCmd *table = TableOf(kServer, n, nullptr);
    if (count != nullptr) {
        *count = n;
    }
    return table;
}

// ---- ssh client ----

u32 AudioOmSshInit(void)
{
    return NuviOmSshInit(kSshName);
}

u32 AudioRegisterCommands(void)
{
    u32 count = 0;
    const AudDbgCmd *server = AudioDebugServerGetCommands(&count);
    AUD_LOG_INFO("[%s] AudioRegisterSerCommands register", __func__);
    if (RegisterModule("AudSer", "AudSer help", server, count) != 0) {
        AUD_LOG_ERR("[%s] reg audio service debug cmd failed!", __func__);
    }
    const AudDbgModule *list = AudioGetDebugList();
    i32 engineRet = 0;
    for (u32 type = 0; type < AUD_DBG_SLOTS; type++) {
        if (list[type].getCommands == nullptr) {
            AUD_LOG_WARN("[%s] register cmd of type %d is null, will be ignored", __func__, static_cast<int>(type));
            continue;
        }
        u32 n = 0;
        const AudDbgCmd *table = list[type].getCommands(&n);
        if (table == nullptr) {
            AUD_LOG_ERR("[%s] getCmds failed: %d", __func__, -1);
            engineRet = -1;
            break;
        }
        if (RegisterModule(list[type].getName(), list[type].getHelp(), table, n) != 0) {
            engineRet = -1;
            break;
        }
        AUD_LOG_INFO("[%s] om ssh register cmd module: %s, count: %d success", __func__, list[type].getName(),
                     static_cast<int>(n));
    }
    if (engineRet != 0) {
        AUD_LOG_ERR("[%s] reg audio engine debug cmd failed!", __func__);
    }
    return 0;
}

u32 AudioOmSshUnInit(void)
{
    u32 ret = NuviOmSshDeinit();
    if (ret != 0) {
        AUD_LOG_ERR("NuviOmSshDeinit failed: %d", static_cast<int>(ret));
    } else {
        AUD_LOG_INFO("NuviOmSshDeinit succee");
    }
    return ret;
}
