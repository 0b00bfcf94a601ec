/*
 * The engine's control, event and debug interface: NAEControl turns a
 * request of the audio server into an engine message for AUDMCTRL (waiting
 * for an answer where it asks for one), NAESubscribe registers the event
 * callback every engine task raises events through, NAEDebug runs a named
 * command of one of the engine's debug modules. Records: nae_interface.h;
 * NAESubscribe, NAEOnEvent, NAESetLogger and NAEOnLog: aud_log.h.
 *
 * The stream functions NAEStreamOpen, NAEStreamClose, NAEStreamWrite and
 * NAEStreamRead belong to the engine's streams (nae_stream.h).
 */
#ifndef NAE_CTRL_H
#define NAE_CTRL_H

#include "aud_msg.h"
#include "nae_interface.h"
#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Sub commands of the key/value controls. */
#define NAE_SUBCMD_KV_GET 0xFF96u
#define NAE_SUBCMD_KV_SET 0xFF97u
/* NAEDebug's result for a refused request. */
#define NAE_DEBUG_REFUSED (-22)
#define NAE_DEBUG_MODULE_NUM 8u
#define NAE_DEBUG_NAME_LEN 40u
#define NAE_DEBUG_NOT_FOUND_TEXT "This command was not found or not implemented.\r\n"

/* ---- exported, resolved by name by the audio server ---- */
u32 NAEControl(NAEControlInfo *info);
i32 NAEDebug(NAEDebugInfo *info);
void *NAEStreamOpen(const NAEStreamAttr *attr);
void *NAEStreamClose(void *stream);
i32 NAEStreamWrite(void *stream, const void *data, u32 len);
i32 NAEStreamRead(void *stream, void *buf, u32 size);
/* Registers the stream-read callback (one per process, replaced by each
 * registration); while one is registered, send-stream packets go to it and
 * none waits in the cache queues. Resolved by the audio server, which runs
 * its send stream tasks on it. */
i32 NAESetStreamReadCallback(NAEStreamReadFn callback, void *context);

/* ---- engine-internal ---- */
void NAEOnDebug(const char *text, u32 flag);
/* The output function of every debug command: passes text on to NAEOnDebug. */
void AudioDebugSend(u32 wordA, u32 wordB, const char *text, u32 length);

typedef void (*NAEStreamWriteFn)(void *context);
i32 NAESetStreamWriteCallback(NAEStreamWriteFn callback, void *context);
void NAEOnStramWriteCallback(void);
/* Whether a stream-write callback is registered. */
u32 NAEStreamWriteCallbackSet(void);
/* Called after a host stream is opened and after a stream-write callback is
 * registered: the capture road's wake. Null for none. */
typedef void (*NAEStreamOpenHook)(void);
void NAESetStreamOpenHook(NAEStreamOpenHook hook);
i32 NAEOnStramReadCallback(u32 type, u32 streamIndex, const void *data, u32 length);

u32 NAESendSimpMsgToAudmCtrl(AudioMsg *msg);

/* The two flag keys of the key/value controls and the flags they set, read
 * by the android stream (0 until a key sets them). */
#define NAE_KEY_AEC_ENABLE "vendor.example-audio-ext-aec-enable"
#define NAE_KEY_RECORDPLAY_ENABLE "vendor.example-audio-ext-up-recordplay-enable"
u32 NAEGetAecEnableFlag(void);
u32 NAEGetRecordPlayFlag(void);
/* Whether the master is ready; waits up to 22 checks 50 ms apart. */
u32 NAEWaitForReady(void);

/* Engine-API id <-> engine message id (the 136 pairs). */
u32 AudNaeMsg2EngMsg(u32 naeId);
u32 AudEngMsg2NaeMsg(u32 engId);
/* 1 for the ten response commands (by engine-API id, mapped first). */
u32 AudIsResponseCmd(u32 naeId);

/* ---- debug modules ---- */
typedef i32 (*NAEDebugHandler)(u32 argc, char **argv, u32 wordA, u32 wordB);
typedef struct {
    char name[NAE_DEBUG_NAME_LEN];
    NAEDebugHandler handler;
} NAEDebugCmd;
typedef i32 (*NAEDebugGetCommands)(const NAEDebugCmd **tableOut, u32 *countOut);
/* The 8-slot module list; null for a null count. */
const NAEDebugGetCommands *AudEngineGetDebugList(u32 *countOut);
i32 AudsDebugInputGetCommands(const NAEDebugCmd **tableOut, u32 *countOut);
i32 AudsDebugOutputGetCommands(const NAEDebugCmd **tableOut, u32 *countOut);
i32 AudsDebugMasterGetCommands(const NAEDebugCmd **tableOut, u32 *countOut);
i32 AudsDebugSlaveGetCommands(const NAEDebugCmd **tableOut, u32 *countOut);
i32 AudsDebugMicGetCommands(const NAEDebugCmd **tableOut, u32 *countOut);
i32 AudsDebugTestGetCommands(const NAEDebugCmd **tableOut, u32 *countOut);
i32 AudReportErrorToGavlet(void);

/* ---- the message-driven debug path (no engine task uses it) ---- */
#define AUD_SSH_DEBUG_ARG_NUM 10u
#define AUD_SSH_DEBUG_ARG_LEN 20u
/* The command record a debug message carries as its data. */
typedef struct {
    u32 moduleType;
    char name[NAE_DEBUG_NAME_LEN]; /* its last byte is forced to 0 */
    i32 argc;
    char args[AUD_SSH_DEBUG_ARG_NUM][AUD_SSH_DEBUG_ARG_LEN];
} AudSshDebugCmd;
/* The debug task's entry: returns 0 at once. */
u32 AudDbgTaskEntry(void);
/* An OS message handler: a message from AUDCTRL runs its command
 * (AudSshGetDebugInfo), any other prints an error line; 0, 1 for a null
 * block, or the refusal of the sender check. */
u32 AudDbgMsgHandler(TagMsgBlock *block);
/* Runs the command of the record the message carries as its data; the
 * handler's text is dropped (no request runs). */
void AudSshGetDebugInfo(const AudioMsg *msg);
/* One line on standard output. */
void AudSshDebugPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

NUVI_EXTERN_C_END

#endif /* NAE_CTRL_H */
