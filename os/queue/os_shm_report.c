/*
 * Table text of the pool reports: rows of "name = value" items under a
 * title, with names and values padded per column so that rows line up.
 */
#include <stdarg.h>
#include <string.h>

#include "os_queue.h"
#include "secbnd.h"

#define VALUE_TEXT_SIZE 64

u32 OSUtilStringCat(char *text, u32 size, const char *format, ...)
{
    if (text == NULL || format == NULL || size == 0) {
        return 0;
    }
    size_t used = strnlen(text, size);
    if (used + 1 >= size) {
        return 0; /* unterminated, or no room left */
    }
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf_s(text + used, size - used, size - used - 1, format, ap);
    va_end(ap);
    return n > 0 ? (u32)n : 0;
}

u32 OSUtilStringGenValue(const OsUtilStringItem *item, char *out, u32 size)
{
    if (item == NULL || out == NULL || size == 0) {
        return 0;
    }
    const char *unit = item->unit != NULL ? item->unit : "";
    int n = -1;
    switch (item->type) {
        case OS_UTIL_VALUE_STRING:
            n = sprintf_s(out, size, "%s", item->value.text != NULL ? item->value.text : "");
            break;
        case OS_UTIL_VALUE_UINT:
            n = sprintf_s(out, size, "%u%s", item->value.uintValue, unit);
            break;
        case OS_UTIL_VALUE_HEX:
            n = sprintf_s(out, size, "0x%x%s", item->value.uintValue, unit);
            break;
        case OS_UTIL_VALUE_REAL:
            n = sprintf_s(out, size, "%.1f%s", item->value.realValue, unit);
            break;
        case OS_UTIL_VALUE_BOOL:
            n = sprintf_s(out, size, "%s", item->value.truth ? "ture" : "false");
            break;
        case OS_UTIL_VALUE_INT:
            n = sprintf_s(out, size, "%d%s", item->value.intValue, unit);
            break;
        default:
            break;
    }
    if (n <= 0) {
        out[0] = '\0';
        return 0;
    }
    return (u32)n;
}

u32 OSUtilStringGetMaxHeader(const OsUtilStringRow *rows, u32 rowNum)
{
    u32 width = 0;
    for (u32 r = 0; rows != NULL && r < rowNum; r++) {
        u32 len = rows[r].title != NULL ? (u32)strlen(rows[r].title) : 0;
        width = len > width ? len : width;
    }
    return width;
}

/* The item of a column, when it shows: its value formats to something. */
static const OsUtilStringItem *ShownItem(const OsUtilStringRow *row, u32 column, char *value, u32 *valueLen)
{
    if (row->items == NULL || column >= row->itemNum) {
        return NULL;
    }
    const OsUtilStringItem *item = &row->items[column];
    *valueLen = OSUtilStringGenValue(item, value, VALUE_TEXT_SIZE);
    return *valueLen > 0 ? item : NULL;
}

u32 OSUtilStringMaxNameLen(const OsUtilStringRow *rows, u32 rowNum, u32 column)
{
    u32 width = 0;
    for (u32 r = 0; rows != NULL && r < rowNum; r++) {
        char value[VALUE_TEXT_SIZE];
        u32 valueLen = 0;
        const OsUtilStringItem *item = ShownItem(&rows[r], column, value, &valueLen);
        u32 len = item != NULL && item->name != NULL ? (u32)strlen(item->name) : 0;
        width = len > width ? len : width;
    }
    return width;
}

u32 OSUtilStringMaxValueLen(const OsUtilStringRow *rows, u32 rowNum, u32 column)
{
    u32 width = 0;
    for (u32 r = 0; rows != NULL && r < rowNum; r++) {
        char value[VALUE_TEXT_SIZE];
        u32 valueLen = 0;
        if (ShownItem(&rows[r], column, value, &valueLen) != NULL && valueLen > width) {
            width = valueLen;
        }
    }
    return width;
}

u32 OSUtilStringCatFmtString(char *text, u32 size, const OsUtilStringRow *rows, u32 rowNum)
{
    if (text == NULL || rows == NULL || size == 0) {
        return 0;
    }
    u32 written = 0;
    int titleWidth = (int)OSUtilStringGetMaxHeader(rows, rowNum);
    for (u32 r = 0; r < rowNum; r++) {
        written += OSUtilStringCat(text, size, " %-*s: ", titleWidth, rows[r].title != NULL ? rows[r].title : "");
        for (u32 c = 0; c < rows[r].itemNum; c++) {
            char value[VALUE_TEXT_SIZE];
            u32 valueLen = 0;
            const OsUtilStringItem *item = ShownItem(&rows[r], c, value, &valueLen);
            if (item == NULL) {
                continue;
            }
            written += OSUtilStringCat(text, size, "%-*s = %-*s ", (int)OSUtilStringMaxNameLen(rows, rowNum, c),
                                       item->name != NULL ? item->name : "",
                                       (int)OSUtilStringMaxValueLen(rows, rowNum, c), value);
        }
        written += OSUtilStringCat(text, size, "\r\n");
    }
    return written;
}
