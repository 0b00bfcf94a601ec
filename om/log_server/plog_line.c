/*
 * Log lines of the server: the written form of type records and named-log
 * records, the names of levels and types, and the parsers that read lines
 * back from the files.
 */
#include <limits.h>
#include <string.h>
#include <time.h>

#include "log_server_internal.h"
#include "os_time.h"
#include "secbnd.h"

u32 PlogFormatTime(u32 seconds, u32 microseconds, char timeText[PLOG_TIME_TEXT_LEN], char msText[PLOG_MS_TEXT_LEN])
{
    struct tm tmv;
    time_t t = (time_t)seconds;
    u32 ret = PLOG_SERVER_OK;

    timeText[0] = '\0';
    if (localtime_r(&t, &tmv) == NULL) {
        PLOG_PRINT(PLOG_PRINT_ERR, "get localtime failed!");
        ret = PLOG_SERVER_ERR;
    } else if (strftime(timeText, PLOG_TIME_TEXT_LEN, "%Y-%m-%d %H:%M:%S", &tmv) == 0) {
        timeText[0] = '\0';
        ret = PLOG_SERVER_ERR;
    }
    (void)snprintf_s(msText, PLOG_MS_TEXT_LEN, PLOG_MS_TEXT_LEN - 1, "%03u", (microseconds / 1000u) % 1000u);
    return ret;
}

/* ---- names of levels, types and modules ---- */

const char *const g_logStrLevel[5] = {"critical", "error", "warning", "info", "debug"};
const char *const g_logStrType[8] = {"Oper", "System", "Security", "Debug", "Secufunc", "Running", "Except", "Critical"};

#define PLOG_LEVEL_COUNT (sizeof(g_logStrLevel) / sizeof(g_logStrLevel[0]))
#define PLOG_TYPE_COUNT (sizeof(g_logStrType) / sizeof(g_logStrType[0]))

/* Status of a type line that does not fit its scratch buffer. */
#define PLOG_LINE_TOO_LONG 3u

const char *LogLevelToStr(u32 level)
{
    return level < PLOG_LEVEL_COUNT ? g_logStrLevel[level] : "Invalid level";
}

const char *LogTypeToStr(u32 type)
{
    return type < PLOG_TYPE_COUNT ? g_logStrType[type] : "Invalid type";
}

const char *PlogModuleName(u8 id)
{
    /* Id 0 is never registered: skip the locked lookup on the hot path. */
    const char *name = (id == PLOG_MODULE_ID_NONE) ? NULL : ModuleIdToName(id);
    return name != NULL ? name : PLOG_MODULE_UNKNOWN_NAME;
}

/* ---- written lines ---- */

/* Last converted second of this thread: records come in bursts of the same second,
   and the local-time conversion is the costly part of a line. */
typedef struct {
    u32 valid;
    u32 seconds;
    char text[PLOG_TIME_TEXT_LEN];
} TimeCache;

static _Thread_local TimeCache g_timeCache;

static void MillisecondsText(u32 microseconds, char msText[PLOG_MS_TEXT_LEN])
{
    u32 ms = (microseconds / 1000u) % 1000u;
    msText[0] = (char)('0' + ms / 100u);
    msText[1] = (char)('0' + (ms / 10u) % 10u);
    msText[2] = (char)('0' + ms % 10u);
    msText[3] = '\0';
}

/* Time text of seconds (empty when it cannot be computed) and the milliseconds text. */
static const char *LineTime(u32 seconds, u32 microseconds, char msText[PLOG_MS_TEXT_LEN])
{
    TimeCache *cache = &g_timeCache;

    if (cache->valid && cache->seconds == seconds) {
        MillisecondsText(microseconds, msText);
        return cache->text;
    }
    cache->valid = 0;
    if (PlogFormatTime(seconds, microseconds, cache->text, msText) == PLOG_SERVER_OK) {
        cache->seconds = seconds;
        cache->valid = 1;
    }
    return cache->text;
}

u32 StringParseLog(const PlogSlotHeader *slot, char *out, u32 size, u32 *length)
{
    char msText[PLOG_MS_TEXT_LEN];
    int n;

    if (slot == NULL || out == NULL || size == 0 || length == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    const char *timeText = LineTime(slot->seconds, slot->microseconds, msText);
    const char *level = LogLevelToStr(slot->level);
    const char *type = LogTypeToStr(slot->type);
    const char *module = PlogModuleName(slot->moduleId);
    const int fileLen = (int)sizeof(slot->fileName);

    if (slot->type == NUVI_OM_LOG_TYPE_OPERATION || slot->type == NUVI_OM_LOG_TYPE_SYSTEM) {
        n = sprintf_s(out, size, "[%s.%s][%s][%s][%s %u][%u:%u][%.*s:%u][%s]%s", timeText, msText, level, type,
                      module, slot->seq, slot->pid, slot->tid, fileLen, slot->fileName, slot->line,
                      PlogSlotText(slot), "\r\n");
    } else {
        n = sprintf_s(out, size, "[%s.%s][%s][%s][%s][%u:%u][%.*s:%u][%s]%s", timeText, msText, level, type, module,
                      slot->pid, slot->tid, fileLen, slot->fileName, slot->line, PlogSlotText(slot), "\r\n");
    }
    if (n < 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "parse string too long:[%s]", PlogSlotText(slot));
        out[0] = '\0';
        *length = 0;
        return PLOG_LINE_TOO_LONG;
    }
    *length = (u32)n;
    return PLOG_SERVER_OK;
}

u32 PlogNamedLogLine(const PlogNamedEntry *entry, char *out, u32 size, u32 *length)
{
    char msText[PLOG_MS_TEXT_LEN];

    if (entry == NULL || out == NULL || size == 0 || length == NULL) {
        return PLOG_SERVER_ERR;
    }
    const char *timeText = LineTime(entry->seconds, entry->microseconds, msText);
    int n = sprintf_s(out, size, "[%s.%s][%s][%s][%u:%u][%.*s:%u][%.*s]%s", timeText, msText,
                      LogLevelToStr(entry->level), PlogModuleName(entry->moduleId), entry->pid, entry->tid,
                      (int)sizeof(entry->fileName), entry->fileName, entry->line, (int)sizeof(entry->text),
                      entry->text, "\r\n");
    if (n < 0) {
        PLOG_PRINT(PLOG_PRINT_ERR, "sprintf_s err");
        out[0] = '\0';
        *length = 0;
        return PLOG_SERVER_ERR;
    }
    *length = (u32)n;
    return PLOG_SERVER_OK;
}

char *PlogReadLine(FILE *fp, char *buffer, u32 size, u32 maxChars)
{
    if (fp == NULL || buffer == NULL || size < 2 || maxChars == 0) {
        return NULL;
    }
    u32 chars = maxChars < size - 1 ? maxChars : size - 1;
    if (chars > (u32)INT_MAX - 1) {
        chars = (u32)INT_MAX - 1;
    }
    if (fgets(buffer, (int)chars + 1, fp) == NULL) {
        buffer[0] = '\0';
        return NULL;
    }
    size_t len = strlen(buffer);
    if (len > 0) {
        buffer[len - 1] = '\0';
    }
    return buffer;
}

/* ---- readers of written lines ----
   Lines come from files: every reader stops at the line's NUL and checks what it reads. */

#define TIME_PREFIX_LEN 24u /* "[YYYY-MM-DD HH:MM:SS.mmm" */

typedef struct {
    const char *name;
    u32 offset;
    u32 digits;
    int min;
    int max;
} TimeField;

static const TimeField g_timeFields[] = {
    {"ParseTimeYear", 1, 4, 1900, 9999}, {"ParseTimeMonth", 6, 2, 1, 12},   {"ParseTimeDay", 9, 2, 1, 31},
    {"ParseTimeHour", 12, 2, 0, 23},     {"ParseTimeMinute", 15, 2, 0, 59}, {"ParseTimeSecond", 18, 2, 0, 59},
};

static int IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

/* Exactly count decimal digits (1..10) that fit u32. */
static int ReadDecimal(const char *text, size_t count, u32 *value)
{
    u64 v = 0;

    if (count == 0 || count > PLOG_SEQ_MAX_DIGITS) {
        return -1;
    }
    for (size_t i = 0; i < count; i++) {
        if (!IsDigit(text[i])) {
            return -1;
        }
        v = v * 10u + (u64)(text[i] - '0');
    }
    if (v > 0xffffffffull) {
        return -1;
    }
    *value = (u32)v;
    return 0;
}

/* The shape "[dddd-dd-dd dd:dd:dd.ddd"; the line is known to hold 24 characters. */
static int TimeShapeOk(const char *line)
{
    static const char shape[] = "[dddd-dd-dd dd:dd:dd.ddd";

    for (u32 i = 0; i < TIME_PREFIX_LEN; i++) {
        if (shape[i] == 'd' ? !IsDigit(line[i]) : line[i] != shape[i]) {
            return 0;
        }
    }
    return 1;
}

static int FieldValue(const char *line, const TimeField *field)
{
    int v = 0;
    for (u32 i = 0; i < field->digits; i++) {
        v = v * 10 + (line[field->offset + i] - '0');
    }
    return v;
}

/* Last minute this thread converted: lines come in runs of the same minute, and the
   conversion to local time reads the zone each time. Local-time offsets change on
   whole minutes, so the seconds add on. */
#define PLOG_MINUTE_TEXT_LEN 17u /* "[YYYY-MM-DD HH:MM" */
typedef struct {
    int valid;
    char minute[PLOG_MINUTE_TEXT_LEN];
    time_t start;
} MinuteCache;

static _Thread_local MinuteCache g_minuteCache;

/* Time reader: seconds of the local time at the start of the line; the position after it. */
static const char *ParseTime(const char *line, u32 *seconds)
{
    int values[sizeof(g_timeFields) / sizeof(g_timeFields[0])];

    if (strnlen(line, TIME_PREFIX_LEN) < TIME_PREFIX_LEN || !TimeShapeOk(line)) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseStringTimeNew err!");
        return NULL;
    }
    for (size_t i = 0; i < sizeof(g_timeFields) / sizeof(g_timeFields[0]); i++) {
        const TimeField *field = &g_timeFields[i];
        values[i] = FieldValue(line, field);
        if (values[i] < field->min || values[i] > field->max) {
            PLOG_PRINT(PLOG_PRINT_DEBUG, "%s atoi fail. result is %d", field->name, values[i]);
            PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseStringTimeNew err!");
            return NULL;
        }
    }
    MinuteCache *cache = &g_minuteCache;
    if (!cache->valid || memcmp(cache->minute, line, PLOG_MINUTE_TEXT_LEN) != 0) {
        struct tm tmv;
        (void)memset_s(&tmv, sizeof(tmv), 0, sizeof(tmv));
        tmv.tm_year = values[0] - 1900;
        tmv.tm_mon = values[1] - 1;
        tmv.tm_mday = values[2];
        tmv.tm_hour = values[3];
        tmv.tm_min = values[4];
        tmv.tm_isdst = -1;
        cache->valid = 0;
        time_t t = mktime(&tmv);
        if (t == (time_t)-1) {
            PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseStringTimeNew err!");
            return NULL;
        }
        (void)memcpy(cache->minute, line, PLOG_MINUTE_TEXT_LEN);
        cache->start = t;
        cache->valid = 1;
    }
    *seconds = (u32)(cache->start + values[5]);
    return line + TIME_PREFIX_LEN;
}

/* Level reader: the letter after the next '['; the position of that '['. */
static const char *ParseLevel(const char *pos, u32 *level)
{
    const char *open = strchr(pos, '[');

    if (open != NULL) {
        switch (open[1]) {
            case 'c': *level = NUVI_OM_LOG_LEVEL_CRITICAL; return open;
            case 'e': *level = NUVI_OM_LOG_LEVEL_ERROR; return open;
            case 'w': *level = NUVI_OM_LOG_LEVEL_WARNING; return open;
            case 'i': *level = NUVI_OM_LOG_LEVEL_INFO; return open;
            case 'd': *level = NUVI_OM_LOG_LEVEL_DEBUG; return open;
            default: break;
        }
    }
    PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseStringLevel err!");
    return NULL;
}

/* Type reader: the letters after the next '['; unknown names read as 0. The position of that '['. */
static const char *ParseType(const char *pos, u32 *type)
{
    const char *open = strchr(pos, '[');

    if (open == NULL) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseStringTypeNew err!");
        return NULL;
    }
    const char *name = open + 1;
    switch (name[0]) {
        case 'C': *type = 7; break;
        case 'D': *type = 3; break;
        case 'E': *type = 6; break;
        case 'R': *type = 5; break;
        case 'S':
            if (name[1] == 'y') {
                *type = 1;
            } else if (strnlen(name, 5) == 5 && name[4] == 'r') {
                *type = 2;
            } else if (strnlen(name, 5) == 5 && name[4] == 'f') {
                *type = 4;
            } else {
                *type = 0;
            }
            break;
        default: *type = 0; break;
    }
    return open;
}

/* Time, level and type; the position after the type's '['. */
static const char *ParseHead(const char *line, u32 *level, u32 *type, u32 *seconds)
{
    const char *pos = ParseTime(line, seconds);
    if (pos != NULL) {
        pos = ParseLevel(pos, level);
    }
    if (pos != NULL) {
        pos = ParseType(pos + 1, type);
    }
    return pos != NULL ? pos + 1 : NULL;
}

static void CopyModule(char module[PLOG_MODULE_NAME_LEN], const char *from, size_t count)
{
    (void)memcpy_s(module, PLOG_MODULE_NAME_LEN, from, count);
    module[count] = '\0';
}

u32 LogParseStringEx(const char *line, u32 *level, u32 *type, u32 *seconds, char module[PLOG_MODULE_NAME_LEN],
                     u32 *number, u32 *length)
{
    u32 lv;
    u32 ty;
    u32 sec;

    if (line == NULL || level == NULL || type == NULL || seconds == NULL || module == NULL || number == NULL ||
        length == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    const char *pos = ParseHead(line, &lv, &ty, &sec);
    if (pos == NULL) {
        return PLOG_SERVER_ERR;
    }
    const char *open = strchr(pos, '[');
    const char *close = (open != NULL) ? strchr(open + 1, ']') : NULL;
    if (close == NULL || (size_t)(close - (open + 1)) >= PLOG_MODULE_NAME_LEN) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "LogParseStringEx module err!");
        return PLOG_SERVER_ERR;
    }
    size_t fieldLen = (size_t)(close - (open + 1));
    CopyModule(module, open + 1, fieldLen);
    /* Oper and System lines carry "name sequence" in the module field. */
    const char *space = memchr(open + 1, ' ', fieldLen);
    u32 seq = 0;
    if (space == NULL || ReadDecimal(space + 1, (size_t)(close - (space + 1)), &seq) != 0) {
        seq = 0;
    }
    *level = lv;
    *type = ty;
    *seconds = sec;
    *number = seq;
    *length = (u32)(close + 1 - line);
    return PLOG_SERVER_OK;
}

u32 LogInitSeqLogParseStringEx(const char *line, u32 *level, u32 *type, u32 *seconds,
                               char module[PLOG_MODULE_NAME_LEN], u32 *sequence, u32 *length)
{
    u32 lv;
    u32 ty;
    u32 sec;
    u32 seq;

    if (line == NULL || level == NULL || type == NULL || seconds == NULL || module == NULL || sequence == NULL ||
        length == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    const char *pos = ParseHead(line, &lv, &ty, &sec);
    if (pos == NULL) {
        return PLOG_SERVER_ERR;
    }
    const char *open = strchr(pos, '[');
    const char *space = NULL;
    if (open != NULL) {
        space = memchr(open + 1, ' ', strnlen(open + 1, PLOG_MODULE_NAME_LEN));
    }
    const char *close = (space != NULL) ? strchr(space + 1, ']') : NULL;
    if (close == NULL) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "LogInitSeqLogParseStringEx para err!");
        return PLOG_SERVER_ERR;
    }
    size_t digits = (size_t)(close - (space + 1));
    if (digits > PLOG_SEQ_MAX_DIGITS) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "LogInitSeqLogParseStringEx para too long err!");
        return PLOG_SERVER_ERR;
    }
    if (ReadDecimal(space + 1, digits, &seq) != 0) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "LogInitSeqLogParseStringEx para err!");
        return PLOG_SERVER_ERR;
    }
    /* Ids, source position and text follow, each closed by ']'. */
    const char *end = close;
    for (int i = 0; i < 3 && end != NULL; i++) {
        end = strchr(end + 1, ']');
    }
    if (end == NULL) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "LogInitSeqLogParseStringEx para err!");
        return PLOG_SERVER_ERR;
    }
    CopyModule(module, open + 1, (size_t)(space - (open + 1)));
    *level = lv;
    *type = ty;
    *seconds = sec;
    *sequence = seq;
    *length = (u32)(end + 1 - line);
    return PLOG_SERVER_OK;
}

u32 LogParseString(const char *line, u32 *level, u32 *type, u32 *seconds, char module[PLOG_MODULE_NAME_LEN])
{
    u32 lv;
    u32 ty;
    u32 sec;

    if (line == NULL || level == NULL || type == NULL || seconds == NULL || module == NULL) {
        return PLOG_SERVER_PARAM_ERR;
    }
    const char *pos = ParseHead(line, &lv, &ty, &sec);
    if (pos == NULL) {
        return PLOG_SERVER_ERR;
    }
    const char *open = strchr(pos, '[');
    if (open == NULL || strchr(open + 1, ']') == NULL) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "module name parse err! No ']' found behind.");
        return PLOG_SERVER_ERR;
    }
    size_t nameLen = strcspn(open + 1, " ]");
    if (nameLen > PLOG_MODULE_NAME_LEN - 1) {
        nameLen = PLOG_MODULE_NAME_LEN - 1;
    }
    CopyModule(module, open + 1, nameLen);
    *level = lv;
    *type = ty;
    *seconds = sec;
    return PLOG_SERVER_OK;
}

/* True when pos lies inside the fourth bracketed field of line (the module field). */
static int InModuleField(const char *line, const char *pos)
{
    u32 opens = 0;
    int inside = 0;

    for (const char *p = line; p < pos; p++) {
        if (*p == '[') {
            opens++;
            inside = 1;
        } else if (*p == ']') {
            inside = 0;
        }
    }
    return opens == 4 && inside;
}

u32 LogParseSeqAndCutString(char *line, u32 *sequence)
{
    u32 seq;

    if (line == NULL || sequence == NULL) {
        return PLOG_SERVER_ERR;
    }
    char *first = strchr(line, ' ');
    char *second = (first != NULL) ? strchr(first + 1, ' ') : NULL;
    char *close = (second != NULL) ? strchr(second + 1, ']') : NULL;
    /* Only a sequence number in the module field is cut: a space in the text of a
       line without one must not cost the text a word. */
    if (close == NULL || !InModuleField(line, second)) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseSeqAndCutString para err!");
        return PLOG_SERVER_ERR;
    }
    size_t digits = (size_t)(close - (second + 1));
    if (digits > PLOG_SEQ_MAX_DIGITS) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseSeqAndCutString para too long err!");
        return PLOG_SERVER_ERR;
    }
    if (ReadDecimal(second + 1, digits, &seq) != 0) {
        PLOG_PRINT(PLOG_PRINT_DEBUG, "logParseSeqAndCutString para err!");
        return PLOG_SERVER_ERR;
    }
    size_t rest = strlen(close) + 1;
    (void)memmove_s(second, rest + (size_t)(close - second), close, rest);
    *sequence = seq;
    return PLOG_SERVER_OK;
}
