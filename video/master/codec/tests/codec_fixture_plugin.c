/*
 * A codec plug-in for the tests: it exports the sixteen functions (less the
 * one FIXTURE_OMIT names), records every call in order and serves as an
 * encoder, or as a decoder with FIXTURE_DEC.
 */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "nuvi_video_codec_plugin.h"

#define FIXTURE_EXPORT __attribute__((visibility("default")))

static char g_calls[8192];

#ifndef FIXTURE_TAG
#define FIXTURE_TAG ""
#endif

/* The engine calls from its codec tasks at once: the log takes a lock. */
static pthread_mutex_t g_callsLock = PTHREAD_MUTEX_INITIALIZER;

static void Record(const char *call)
{
    pthread_mutex_lock(&g_callsLock);
    size_t used = strlen(g_calls);
    snprintf(g_calls + used, sizeof(g_calls) - used, "%s%s;", FIXTURE_TAG, call);
    pthread_mutex_unlock(&g_callsLock);
}

/* The calls so far, "name;name;..." and cleared with reset. */
FIXTURE_EXPORT const char *FixtureCalls(int reset)
{
    static char copy[sizeof(g_calls)];
    pthread_mutex_lock(&g_callsLock);
    memcpy(copy, g_calls, sizeof(copy));
    if (reset) {
        g_calls[0] = '\0';
    }
    pthread_mutex_unlock(&g_callsLock);
    return copy;
}


FIXTURE_EXPORT i32 NuviVideoCodecInit(u32 maxColorDepth, u64 *vbTblAddr, i32 hardCodecType)
{
    char call[64];
    (void)vbTblAddr;
    snprintf(call, sizeof(call), "init(%u,%d)", maxColorDepth, hardCodecType);
    Record(call);
    return 0;
}

FIXTURE_EXPORT i32 NuviVideoCodecRegisterThreadPool(void *threadPool)
{
    Record(threadPool != NULL ? "regThreadPool" : "regThreadPool(null)");
    return 0;
}

FIXTURE_EXPORT i32 NuviVideoGetCodecAbility(NuviVideoCodecAbility *ability)
{
    Record("getAbility");
    if (ability == NULL) {
        return -1;
    }
    ability->support = 1;
#ifdef FIXTURE_DEC
    ability->isEncoder = 0;
    ability->maxChannel = 28;
    ability->blocksPs = 489600;
#else
    ability->isEncoder = 1;
    ability->maxChannel = 12;
    ability->blocksPs = 243000;
#endif
    ability->maxWidth = 1920;
    ability->maxHeight = 1080;
    return 0;
}

#ifndef FIXTURE_DEC
static i32 EncCall(const char *name, NuviVideoEncAdaptInfo *encMgnt)
{
    char call[96];
    snprintf(call, sizeof(call), "%s(%u,%u)", name, encMgnt != NULL ? encMgnt->encParam.channelId : 99u,
             encMgnt != NULL ? encMgnt->encParam.codecType : 99u);
    Record(call);
    return encMgnt != NULL ? 0 : -20;
}

/* A test steers the results: reserved2 is the result of create and encode.
 * The engine writes its key-frame word there (0xFFFF, or a UVC stream's
 * interval): 0xFFFF answers 0, and so does any value up to it for a create.
 * Plug-in flag 1 0xEE fails the create; reserved1 1 asks the engine for an
 * update after the create. */
#define FIXTURE_ENGINE_WORD 0xFFFFu
#define FIXTURE_FAIL_CREATE 0xEEu
static i32 Steered(NuviVideoEncAdaptInfo *encMgnt, int create)
{
    if (encMgnt == NULL) {
        return 0;
    }
    const u32 word = encMgnt->encParam.publicParam.reserved2;
    if (word == FIXTURE_ENGINE_WORD || (create && word <= FIXTURE_ENGINE_WORD)) {
        return 0;
    }
    return (i32)word;
}

FIXTURE_EXPORT i32 NuviVideoCreateEncoder(NuviVideoEncAdaptInfo *encMgnt)
{
    const i32 ret = EncCall("creEnc", encMgnt);
    if (ret != 0) {
        return ret;
    }
    if (encMgnt->encParam.publicParam.reserved1 == 1) {
        encMgnt->encParam.updateRequest = 1;
    }
    if (encMgnt->encParam.publicParam.pluginFlag1 == FIXTURE_FAIL_CREATE) {
        return -1;
    }
    const i32 result = Steered(encMgnt, 1);
    if (result == 0) {
        encMgnt->encHandle = encMgnt;
    }
    return result;
}
FIXTURE_EXPORT i32 NuviVideoDeleteEncoder(NuviVideoEncAdaptInfo *encMgnt) { return EncCall("delEnc", encMgnt); }
FIXTURE_EXPORT i32 NuviVideoPauseEncoder(NuviVideoEncAdaptInfo *encMgnt) { return EncCall("pauseEnc", encMgnt); }
FIXTURE_EXPORT i32 NuviVideoUpdateEncParam(NuviVideoEncAdaptInfo *encMgnt)
{
    if (encMgnt != NULL && encMgnt->encParam.publicParam.forceIdr == 1) {
        Record("forceIdr");
    }
    return EncCall("updateEnc", encMgnt);
}
/* While held, an encode waits (the engine's picture task inside it) until
 * the test lets it go; FixtureHeldEncodes counts the encodes that waited. */
static pthread_mutex_t g_holdLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_holdCond = PTHREAD_COND_INITIALIZER;
static int g_hold;
static int g_held;

FIXTURE_EXPORT void FixtureHoldEncodes(int hold)
{
    pthread_mutex_lock(&g_holdLock);
    g_hold = hold;
    pthread_cond_broadcast(&g_holdCond);
    pthread_mutex_unlock(&g_holdLock);
}

FIXTURE_EXPORT int FixtureHeldEncodes(void)
{
    pthread_mutex_lock(&g_holdLock);
    const int held = g_held;
    pthread_mutex_unlock(&g_holdLock);
    return held;
}

static void WaitWhileHeld(void)
{
    pthread_mutex_lock(&g_holdLock);
    if (g_hold) {
        g_held++;
        while (g_hold) {
            pthread_cond_wait(&g_holdCond, &g_holdLock);
        }
    }
    pthread_mutex_unlock(&g_holdLock);
}

FIXTURE_EXPORT i32 NuviVideoEncOneImage(NuviVideoEncAdaptInfo *encMgnt, NuviVideoCodecImgInfo *img)
{
    (void)img;
    WaitWhileHeld();
    const i32 ret = EncCall("encImage", encMgnt);
    return ret != 0 ? ret : Steered(encMgnt, 0);
}
#else
static i32 DecCall(const char *name, NuviVideoDecAdaptInfo *decMgnt)
{
    char call[96];
    snprintf(call, sizeof(call), "%s(%u)", name, decMgnt != NULL ? decMgnt->decParam.uiChannelID : 99u);
    Record(call);
    return decMgnt != NULL ? 0 : -1;
}

FIXTURE_EXPORT i32 NuviVideoCreateDecoder(NuviVideoDecAdaptInfo *decMgnt) { return DecCall("creDec", decMgnt); }
FIXTURE_EXPORT i32 NuviVideoDeleteDecoder(NuviVideoDecAdaptInfo *decMgnt) { return DecCall("delDec", decMgnt); }
FIXTURE_EXPORT i32 NuviVideoPauseDecoder(NuviVideoDecAdaptInfo *decMgnt) { return DecCall("pauseDec", decMgnt); }
FIXTURE_EXPORT i32 NuviVideoUpdateDecParam(NuviVideoDecAdaptInfo *decMgnt) { return DecCall("updateDec", decMgnt); }
FIXTURE_EXPORT i32 NuviVideoDecOneStream(NuviVideoDecAdaptInfo *decMgnt, u8 *frame, u32 len)
{
    (void)frame;
    (void)len;
    return DecCall("decStream", decMgnt);
}
#ifndef FIXTURE_OMIT_RELASE
FIXTURE_EXPORT i32 NuviVideoRelaseDecBuffer(OS_S_VIDEO_CODEC_IMG_INFO *img)
{
    char call[64];
    snprintf(call, sizeof(call), "relaseDec(%u)", img != NULL ? img->decNo : 99u);
    Record(call);
    return img != NULL ? 0 : -1;
}
#endif
#endif

#ifndef FIXTURE_OMIT_DOT
FIXTURE_EXPORT i32 NuviVideoGetDotTrace(u32 *counters, i32 *len)
{
    (void)counters;
    (void)len;
    Record("getDot");
    return -1;
}
#endif

FIXTURE_EXPORT i32 NuviVideoSetDebugTrace(u32 level)
{
    char call[32];
    snprintf(call, sizeof(call), "setDebugTrace(%u)", level);
    Record(call);
    return 0;
}
