/*
 * What the FMQ and XPU files share: the start and loop of a task and the
 * head of every handler (aud_fmq_task.cpp).
 */
#ifndef AUD_FMQ_INTERNAL_H
#define AUD_FMQ_INTERNAL_H

#include "aud_log.h"
#include "aud_msg.h"

#define FMQ_TRACE(level, ...) AudsTraceInfoPrintf(level, __FILE__, __LINE__, __VA_ARGS__)
#define FMQ_LOG_INFO(...) AudioLog(AUD_LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define FMQ_LOG_ERR(...) AudioLog(AUD_LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)

/* Names the thread, traces startText (one %s: the task name), binds the
 * thread to the task's cores and sets the task's initialised and loop
 * flags. */
void AudFmqTaskStart(u32 taskId, const char *startText);
/* Logs loopText and runs the task's message loop until it ends; a failing
 * loop is traced with failText (%s the task name, %x the code). Clears the
 * loop flag; the loop's result. */
u32 AudFmqTaskLoop(u32 taskId, const char *loopText, const char *failText);
/* The handler head: 1 (traced) for a null block; else the parse with the
 * sender check, a refused sender logged. */
u32 AudFmqParse(const char *function, TagMsgBlock *block, AudioMsg *msg);

#endif /* AUD_FMQ_INTERNAL_H */
