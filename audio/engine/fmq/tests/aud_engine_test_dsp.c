/*
 * A DSP library for the XPU task's tests: three entries (a working DSP,
 * one that leaves its control function unset, one whose create fails) and
 * a state block the test reads through AudTestDspGetState. Process fills
 * every output with AUD_TEST_DSP_FILL and calls the test's hook first.
 */
#include <string.h>

#include "aud_engine_test_dsp.h"

#define EXPORT __attribute__((visibility("default")))

static AudTestDspState g_state;

static u32 Create(const AudDspCreateParam *param)
{
    g_state.createCalls++;
    if (param != NULL) {
        g_state.createParam = *param;
    }
    if (g_state.log != NULL) {
        g_state.log(1, __FILE__, __LINE__, "test dsp create %u", g_state.createCalls);
    }
    return 1;
}

static u32 CreateFails(const AudDspCreateParam *param)
{
    (void)param;
    g_state.createCalls++;
    return 0;
}

static u32 Destroy(u32 handle)
{
    g_state.destroyCalls++;
    g_state.destroyArg = handle;
    return 0;
}

static i32 Process(AudDspDescriptor *const *table, u32 count)
{
    g_state.processCalls++;
    g_state.lastCount = count;
    for (u32 i = 0; i < count && i < AUD_DSP_REQ_MAX; i++) {
        g_state.lastTable[i] = table[i];
    }
    if (g_state.hook != NULL) {
        g_state.hook(table, count, g_state.hookContext);
    }
    for (u32 i = 0; i < count; i++) {
        void *out = (void *)(uintptr_t)table[i]->word[AUD_DSP_DESC_OUT_ADDR];
        memset(out, AUD_TEST_DSP_FILL, (size_t)table[i]->word[AUD_DSP_DESC_OUT_LEN]);
    }
    return g_state.processResult;
}

static i32 Control(u32 command, void *argument)
{
    (void)command;
    (void)argument;
    return 0;
}

static void Fill(AudDspFuncs *slot, AudDspCreateFn create, AudDspControlFn control)
{
    g_state.entryCalls++;
    g_state.log = slot->log;
    slot->create = create;
    slot->destroy = Destroy;
    slot->process = Process;
    slot->control = control;
}

EXPORT void AudTestDspEntry(AudDspFuncs *slot)
{
    Fill(slot, Create, Control);
}

EXPORT void AudTestDspEntryNoControl(AudDspFuncs *slot)
{
    Fill(slot, Create, NULL);
}

EXPORT void AudTestDspEntryCreateFails(AudDspFuncs *slot)
{
    Fill(slot, CreateFails, Control);
}

EXPORT AudTestDspState *AudTestDspGetState(void)
{
    return &g_state;
}
