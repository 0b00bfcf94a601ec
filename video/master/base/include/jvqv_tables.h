/*
 * Constant tables of the engine, built when the library loads and only read
 * afterwards.
 */
#ifndef JVQV_TABLES_H
#define JVQV_TABLES_H

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "nuvi_base.h"

// Engine task id to task name (the 23 tasks that have an id).
NUVI_API extern const std::unordered_map<u32, std::string> g_taskIdNameMap;
// Message ids that the engine and the codec message records skip.
NUVI_API extern const std::unordered_set<u16> g_vidMsgRecordFilter;
NUVI_API extern const std::unordered_set<u16> g_codecMsgRecordFilter;
// LED wall parameter and resolution-class names.
NUVI_API extern const char *const g_ledParamBrightness;
NUVI_API extern const char *const g_ledParamVolume;
NUVI_API extern const char *const g_ledParamLayoutMode;
NUVI_API extern const char *const g_ledParamHue;
NUVI_API extern const char *const g_ledResolution4k;
NUVI_API extern const char *const g_ledResolution1080p;
// Overuse low thresholds: (frame-rate bound, low threshold %), after an
// upward adaptation and otherwise.
NUVI_API extern const std::pair<u32, u32> g_overuseLowAfterUp[3];
NUVI_API extern const std::pair<u32, u32> g_overuseLowDefault[3];
// FEC lost levels: threshold to level, by lost rate and by consecutive losses.
NUVI_API extern const std::map<u32, u32> g_secLostRateLevelMap;
NUVI_API extern const std::map<u32, u32> g_secConstLostLevelMap;
// Maximum RTP payload length.
NUVI_API extern u16 g_ulJvqvMTU;

#endif /* JVQV_TABLES_H */
