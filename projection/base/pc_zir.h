/*
 * The zir bit-rate state machine: loss percentages in, one of four bit-rate
 * levels (4096, 3072, 2148, 1074 kbit/s) out. One process-wide manager, six
 * constant states with their transition tables. Also the CRC-32 of the
 * token store.
 *
 * FlowCtrlStart, FlowCtrlBandWidthCalc, FlowCtrlStop and the expiry of the
 * Active state's timer run under one mutex of the machine; ZirEsmStateProc
 * itself takes no lock.
 */
#ifndef PC_ZIR_H
#define PC_ZIR_H

#include <stdint.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

/* Events, indexed as the name table of the trace. */
typedef enum {
    ZIR_E_SMEVENT_DIA_START = 0,
    ZIR_E_SMEVENT_DIA_ENTER_4M = 1,
    ZIR_E_SMEVENT_DIA_ENTER_3M = 2,
    ZIR_E_SMEVENT_DIA_ENTER_2M = 3,
    ZIR_E_SMEVENT_DIA_ENTER_1M = 4,
    ZIR_E_SMEVENT_DIA_LOST_0 = 5,
    ZIR_E_SMEVENT_DIA_LOST_5 = 6,
    ZIR_E_SMEVENT_DIA_LOST_10 = 7,
    ZIR_E_SMEVENT_DIA_LOST_25 = 8,
    ZIR_E_SMEVENT_DIA_STOP = 9,
    ZIR_E_SMEVENT_DIA_TIMER_OUT = 10,
    ZIR_E_SMEVENT_TRUN_DOWN_LEVEL = 11,
    ZIR_E_SMEVENT_BUTT = 12
} ZirEsmEvent;

/* Bit-rate levels, kbit/s. */
#define ZIR_BANDWIDTH_4M 4096u
#define ZIR_BANDWIDTH_3M 3072u
#define ZIR_BANDWIDTH_2M 2148u
#define ZIR_BANDWIDTH_1M 1074u

#define ZIR_STATE_NAME_LEN 16u
#define ZIR_LOST_HISTORY_LEN 20u
/* How long the machine may stay in Active. */
#define ZIR_ACTIVE_TIMEOUT_MS 4000u

typedef struct ZirEsmState ZirEsmState;
typedef struct ZirEsmJmpEntry ZirEsmJmpEntry;

/* Entry action: (state being left, event, output); 0 or 1. */
typedef u32 (*ZirEsmEntryFunc)(const ZirEsmState *from, const uint32_t *event, void *out);
/* Exit action: (state being entered, event, ignored); 0. */
typedef u32 (*ZirEsmExitFunc)(const ZirEsmState *to, const uint32_t *event, void *unused);
/* Judge: (current state, event, ignored); 0 passes, non-zero refuses. */
typedef u32 (*ZirEsmJudgeFunc)(const ZirEsmState *current, const uint32_t *event, void *unused);
/* Completion action of a row: (new state, event, ignored). */
typedef u32 (*ZirEsmDisposerFunc)(const ZirEsmState *next, const uint32_t *event, void *unused);

struct ZirEsmState {
    char name[ZIR_STATE_NAME_LEN]; /* NUL-padded */
    ZirEsmEntryFunc entry;
    void *reserved;                /* always null */
    const ZirEsmJmpEntry *table;   /* rows, tried in order */
    uint32_t rowCount;
    ZirEsmExitFunc exit;
};

struct ZirEsmJmpEntry {
    uint32_t event;
    ZirEsmJudgeFunc judge;
    ZirEsmDisposerFunc disposer;
    const ZirEsmState *next;
};

/* The process-wide manager record. */
typedef struct {
    const ZirEsmState *current;                  /* Idle after initialisation */
    uint32_t bandwidth;                          /* ceiling, kbit/s; 4096 once started */
    uint32_t lostHistory[ZIR_LOST_HISTORY_LEN];  /* loss events 5..8, newest at 0 */
    uint32_t sampleCount;                        /* samples since the last clear, not capped */
    void *activeTimer;                           /* OsRelTimer of Active, or null */
} ZirFlowManager;

NUVI_API extern const ZirEsmState g_stStateZirIdel;
NUVI_API extern const ZirEsmState g_stStateZirActive;
NUVI_API extern const ZirEsmState g_stStateZir4M;
NUVI_API extern const ZirEsmState g_stStateZir3M;
NUVI_API extern const ZirEsmState g_stStateZir2M;
NUVI_API extern const ZirEsmState g_stStateZir1M;

NUVI_API extern const ZirEsmJmpEntry g_astJmpTableZirIdel[1];
NUVI_API extern const ZirEsmJmpEntry g_astJmpTableZirActive[5];
NUVI_API extern const ZirEsmJmpEntry g_astJmpTableZir4M[8];
NUVI_API extern const ZirEsmJmpEntry g_astJmpTableZir3M[7];
NUVI_API extern const ZirEsmJmpEntry g_astJmpTableZir2M[5];
NUVI_API extern const ZirEsmJmpEntry g_astJmpTableZir1M[5];

/*
 * Drives one event from current, storing the state reached in *slot: 0 after
 * a state change whose entry action succeeded, 1 otherwise (null argument,
 * no row of the event passed its judge, or a failed entry action; the change
 * itself completes then too). The actions work on the process-wide manager.
 */
NUVI_API u32 ZirEsmStateProc(const uint32_t *event, const ZirEsmState *current, const ZirEsmState **slot,
                             void *out);

/* 0. */
NUVI_API u32 FlowCtrlInit(void);
/* Starts the machine from Idle with startKbps; 0 once a rate state is entered. */
NUVI_API u32 FlowCtrlStart(int startKbps);
/* One loss sample; *rateOut receives the new rate only when a rate state is
 * entered (callers preset 0 and read 0 as no change). 1 for a null rateOut. */
NUVI_API u32 FlowCtrlBandWidthCalc(int lossPercent, uint32_t *rateOut);
NUVI_API u32 FlowCtrlStop(void);
NUVI_API u32 FlowCtrlUnInit(void);
/* A copy of the manager record, taken under the machine's lock; 1 for null. */
NUVI_API u32 FlowCtrlGetManager(ZirFlowManager *out);

/* IEEE 802.3 CRC-32; 0 for a length of 0 or less. */
NUVI_API u32 CheckSumCrc32(const char *data, int len);

NUVI_EXTERN_C_END

#endif /* PC_ZIR_H */
