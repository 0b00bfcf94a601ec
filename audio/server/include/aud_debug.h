/*
 * Audio server debug commands: the "AudSer" table served here and the
 * engine tables ("AudHAI", "AudHAO", "Audm", "Audio", "AudMic") whose
 * commands are passed to the engine's debug entry.
 */
#ifndef AUD_DEBUG_H
#define AUD_DEBUG_H

#include "aud_server_symbol.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

typedef u32 (*AudDbgHandler)(u32 argc, char **argv, u32 session, u32 channel);

/* One command of a table, 792 bytes. */
typedef struct {
    u8 reserved[8];
    char name[40];
    char help[704];
    const char *usage;
    AudDbgHandler handler;
    u32 flag; /* 3 */
    u8 tail[20];
} AudDbgCmd;

/* Module record handed to the ssh client, 768 bytes. */
typedef struct {
    char module[40];
    char service[16];
    char help[700];
    u8 tail[12];
} AudDbgModuleRec;

typedef const char *(*AudDbgNameFn)(void);
typedef const AudDbgCmd *(*AudDbgCmdsFn)(u32 *count);
typedef u32 (*AudDbgTypeFn)(void);

/* One engine module of the 8-slot list. */
typedef struct {
    AudDbgNameFn getName;
    AudDbgNameFn getHelp;
    AudDbgCmdsFn getCommands;
    AudDbgTypeFn getType;
} AudDbgModule;

#define AUD_DBG_SLOTS 8u
#define AUD_DBG_SSH_PIECE 3000u

NUVI_API u32 AudioOmSshInit(void);
NUVI_API u32 AudioRegisterCommands(void);
NUVI_API u32 AudioOmSshUnInit(void);
NUVI_API void AudioSendTextToSSH(u32 session, u32 channel, const char *text, u32 length);
NUVI_API void AudioSendTextToSSH_wrap(const char *text, u32 length);
NUVI_API void OnNAEDebugRespond(const char *text, u32 flag, void *context);
/* The 8-slot list of engine modules indexed by module type. */
NUVI_API const AudDbgModule *AudioGetDebugList(void);
NUVI_API const char *GetTypeOfSsh(u32 key);
NUVI_API const char *GetNameOfFunc(u32 key, AudDbgHandler handler);
/* The server's own table. */
NUVI_API const AudDbgCmd *AudioDebugServerGetCommands(u32 *count);

#define AUD_DBG_MODULE_FNS(Kind)                                   \
    NUVI_API const char *AudioDebug##Kind##GetModuleName(void);    \
    NUVI_API const char *AudioDebug##Kind##GetHelpInfo(void);      \
    NUVI_API const AudDbgCmd *AudioDebug##Kind##GetCommands(u32 *count); \
    NUVI_API u32 AudioDebug##Kind##GetType(void);
AUD_DBG_MODULE_FNS(Input)
AUD_DBG_MODULE_FNS(Output)
AUD_DBG_MODULE_FNS(Master)
AUD_DBG_MODULE_FNS(Slave)
AUD_DBG_MODULE_FNS(Mic)
AUD_DBG_MODULE_FNS(Test)
#undef AUD_DBG_MODULE_FNS

/* Server commands. */
NUVI_API u32 AudSerDbgGetLayerInfo(u32 argc, char **argv, u32 session, u32 channel);
NUVI_API u32 AudSerDbgGetStreamTaskInfo(u32 argc, char **argv, u32 session, u32 channel);
NUVI_API u32 AudSerDbgSetOutputVol(u32 argc, char **argv, u32 session, u32 channel);
NUVI_API u32 AudSerDbgMemMonitor(u32 argc, char **argv, u32 session, u32 channel);
NUVI_API u32 AudSerDbgTraceMsgRec(u32 argc, char **argv, u32 session, u32 channel);
NUVI_API u32 AudSerDbgSetEncStreamGain(u32 argc, char **argv, u32 session, u32 channel);
NUVI_API u32 AudSerDbgGetoutPutMode(u32 argc, char **argv, u32 session, u32 channel);
NUVI_API u32 AudSerDbgSetoutPutMode(u32 argc, char **argv, u32 session, u32 channel);

/* Forwarders of the engine tables are exported, one per command, e.g.
 * AudSerhaiDbgGetVersion, AudmDbgSetTrace, AudDbgSetOutputGain, AudMicDbgGetAckCtrl;
 * those named as the engine's handlers have symbols of the server's own
 * (AUD_SERVER_SYMBOL). */
NUVI_API u32 AudmDbgSetTrace(u32 argc, char **argv, u32 session, u32 channel) AUD_SERVER_SYMBOL(AudmDbgSetTrace);
NUVI_API u32 AudDbgSetTrace(u32 argc, char **argv, u32 session, u32 channel) AUD_SERVER_SYMBOL(AudDbgSetTrace);
NUVI_API u32 AudhaiDbgShowSlotData(u32 argc, char **argv, u32 session, u32 channel)
    AUD_SERVER_SYMBOL(AudhaiDbgShowSlotData);

NUVI_EXTERN_C_END

#endif /* AUD_DEBUG_H */
