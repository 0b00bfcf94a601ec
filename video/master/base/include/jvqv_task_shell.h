/*
 * The one task main of the engine's tasks. A task gives its row (names,
 * start-up time marks, texts, exit flag, its initialisation and what it
 * undoes after its loop) and its handler; JvqvRunTask runs the steps in one
 * order: name the thread, the announce step, the begin mark, the start text,
 * the enter step, clear the exit flag, wait for main control's queues, the
 * init step, the entry in the task list, the listed step, the end mark, the
 * message loop, the loop-fail text, the after-loop step, the end text.
 * Every step whose field is null is passed over.
 */
#ifndef JVQV_TASK_SHELL_H
#define JVQV_TASK_SHELL_H

#include "jvqv_base.h"

/* How long a task waits for main control's queues: polls of 1 ms. */
#define JVQV_SC_INIT_WAIT_MS 10000u

struct JvqvTaskRow {
    const char *task = nullptr;           /* the name of its message loop */
    const char *thread = nullptr;         /* its thread's name */
    void (*announce)(void) = nullptr;     /* before the begin mark */
    const char *beginLabel = nullptr;     /* start-up time marks */
    const char *endLabel = nullptr;
    const char *startText = nullptr;      /* an info trace after the begin mark */
    void (*enter)(void) = nullptr;        /* after the start text */
    u32 *exitFlag = nullptr;              /* cleared before the wait */
    bool waitForMain = false;             /* wait for main control's queues */
    /* The queues did not come: true goes on, false ends the task; null goes on. */
    bool (*notReady)(const char *task) = nullptr;
    bool (*init)(void) = nullptr;         /* false ends the task */
    bool unlisted = false;                /* no entry in the task list */
    void (*listed)(void) = nullptr;       /* after the entry in the task list */
    const char *loopFailText = nullptr;   /* traced when the loop cannot start */
    u32 loopFailLevel = 0;
    void (*afterLoop)(u32 loopResult) = nullptr;
    const char *endText = nullptr;        /* an info trace, last */
};

extern "C" {

NUVI_API void *JvqvRunTask(const JvqvTaskRow &row);

/* The shells' answer to queues that did not come: a warning, and on. */
bool JvqvGoOnWithoutMainControl(const char *task);

/* A parsed engine message: false (traced) when the block cannot be parsed. */
bool JvqvParseBlock(TagMsgBlock *block, JVQV_S_MESSAGE *msg);

/* A message that took longer than limitMs: traced and logged with its cost, behind prefix. */
void JvqvReportSlowDeal(const char *prefix, u32 msgId, u32 costMs, u32 limitMs);

}  // extern "C"

#endif /* JVQV_TASK_SHELL_H */
