/*
 * The audio engine's entry: NuviAudioInit reads the engine configuration,
 * selects the tasks of the local cpu and starts each as an OS message task;
 * AudioDel ends the engine.
 */
#ifndef AUD_ENTRY_H
#define AUD_ENTRY_H

#include "aud_task_table.h"
#include "aud_xml_cfg.h"
#include "nuvi_base.h"
#include "os_sysctrl_interface.h"

NUVI_EXTERN_C_BEGIN

/* One slot of the start array, indexed by task id. */
typedef struct {
    char name[AUD_TASK_NAME_LEN];
    u32 startFlag;
} AudTaskStartInfo;
#define AUD_TASK_START_SLOTS 33u

/* ---- exported ---- */
/* 1 also while an earlier start has not been ended by AudioDel. */
u32 NuviAudioInit(void);
u32 NuviAudioInitTimer(void);
/*
 * Broadcasts the quit to the master, then ends the loop of every task the
 * quit did not reach, waits up to 2 s for every task thread (the HAL threads
 * end with the capture and playback tasks, the device monitor with its
 * task), frees what the tasks shared and leaves the engine startable again.
 * 0, or 1 when the broadcast failed, a task thread is left, or it is called
 * on an engine task's own thread.
 */
u32 AudioDel(void);

/* ---- the task selection ---- */
u32 AudSetTaskStartInfo(AudCpuXmlInfo *cpu, AudTaskStartInfo *slots, u32 slotCount);
u32 AudEntryGetCpuTaskNum(AudCpuXmlInfo *cpu);
/* The task's full row (scheduling, queue, handler, entry), or null. */
const OsTaskInfo *AudEntryFindTaskInfo(const char *name);
OsTaskInfo *AudEntryMallocTaskNode(AudCpuXmlInfo *cpu, u32 *countOut);
void AudEntryFreeTaskNode(OsTaskInfo *tasks);
/* Gives the message system the engine's log sink: lines of the engine's
 * own tasks are dropped, every other service's go on to the sink that was
 * set before. */
void AudEntryTakeMsgLog(void);
void AudioInitVolumeRange(void);
void *AudmMallocEx(u32 size, const char *file, u32 line);
void AudmFreeEx(void *pointer, const char *file, u32 line);

NUVI_EXTERN_C_END

#endif /* AUD_ENTRY_H */
