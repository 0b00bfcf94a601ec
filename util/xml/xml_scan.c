/*
 * Scanning shared by the main DOM parser (xml_parser.c) and the compact DOM
 * (hxml.c): tests and skips over raw text between a cursor and the end of
 * the text, without any tree or error code of either parser.
 */
#include <string.h>

#include "xml_scan.h"

/* The memchr count covers just the starts where all of seq still fits: with 5 bytes left and len
   3, that is 3 places. No byte at or past end is read. len must be at least 1, since seq[0] is
   read. */
const char *XML_ScanFindSeq(const char *from, const char *end, const char *seq, size_t len)
{
    while (from + len <= end) {
        const char *hit = memchr(from, seq[0], (size_t)(end - from) - len + 1);
        if (hit == NULL) {
            return NULL;
        }
        if (memcmp(hit, seq, len) == 0) {
            return hit;
        }
        /* Resumes one byte after the failed hit, not len bytes, so overlapping tries count: in
           "--->" the search for "-->" fails at offset 0 and matches at 1. */
        from = hit + 1;
    }
    return NULL;
}

int XML_ScanStartsWith(const char *p, const char *end, const char *lit, size_t len)
{
    /* The length test must come first, as it keeps memcmp inside the text. p may equal end but not
       exceed it, or the cast would turn a negative distance into a huge size. */
    return (size_t)(end - p) >= len && memcmp(p, lit, len) == 0;
}

/* lit is lower case; letters of the text match in either case. */
static int StartsNoCase(const char *p, const char *end, const char *lit, size_t len)
{
    if ((size_t)(end - p) < len) {
        return 0;
    }
    for (size_t i = 0; i < len; i++) {
        char a = p[i];
        if (a >= 'A' && a <= 'Z') {
            a = (char)(a - 'A' + 'a');
        }
        if (a != lit[i]) {
            return 0;
        }
    }
    return 1;
}

/* lit must be a string literal; for a pointer, sizeof would give the pointer's size. */
#define STARTS_NO_CASE(p, e, lit) StartsNoCase((p), (e), (lit), sizeof(lit) - 1)

/* Length of the delimiter token at c, else 0. */
static size_t Delimiter(const char *c, const char *end)
{
    /* Reads *c unchecked, so the caller must ensure c < end. */
    switch (*c) {
    case '"': case '\'': case '=': case '>':
        return 1;
    case '<':
        return (c + 1 < end && c[1] == '/') ? 2 : 1;
    case '/':
        /* A slash without ">" is no delimiter; the 0 makes XML_ScanNextToken start a run there. */
        return (c + 1 < end && c[1] == '>') ? 2 : 0;
    default:
        return 0;
    }
}

void XML_ScanSkipSpace(const char **cursor, const char *end)
{
    const char *c = *cursor;
    while (c < end && XML_ScanIsSpace(*c)) {
        c++;
    }
    *cursor = c;
}

/* End marker of the comment that starts at c ("<!--"), or null. */
static const char *CommentEnd(const char *c, const char *end, unsigned rules)
{
    if (rules & XML_SCAN_COMMENT_END_AFTER_START) {
        const char *close = XML_ScanFindSeq(c + 4, end, "-->", 3);
        return (close == NULL || close[-1] == '-') ? NULL : close;
    }
    /* Searching from c + 2 lets an overlapping end be found and refused: "<!-->" hits at c + 2 and
       fails, while "<!---->" hits at c + 4 and passes. Only the first hit counts; a later valid
       end does not rescue the comment. */
    const char *close = XML_ScanFindSeq(c + 2, end, "-->", 3);
    if (close == NULL || close < c + 4 || (close > c + 4 && close[-1] == '-')) {
        return NULL;
    }
    return close;
}

/* On 0 the cursor rests on the first byte that is not misc, or on end. On -1 it stays at the start
   of the construct that failed. */
int XML_ScanSkipMisc(const char **cursor, const char *end, unsigned rules)
{
    for (;;) {
        XML_ScanSkipSpace(cursor, end);
        const char *c = *cursor;
        /* Everything skipped here starts with "<!" or "<?". */
        if (end - c < 2 || c[0] != '<' || (c[1] != '!' && c[1] != '?')) {
            return 0;
        }
        if (XML_SCAN_STARTS(c, end, "<!--")) {
            const char *close = CommentEnd(c, end, rules);
            if (close == NULL) {
                return -1;
            }
            *cursor = close + 3;
        } else if ((rules & XML_SCAN_LATE_DECL_IS_ERROR) &&
                   (STARTS_NO_CASE(c, end, "<?xml ") || STARTS_NO_CASE(c, end, "<?xml?"))) {
            /* Tested before the general "<?" branch, which would otherwise accept it.
               "<?xml-stylesheet" matches neither pattern and is skipped as an instruction. */
            return -1;
        } else if (XML_SCAN_STARTS(c, end, "<?")) {
            const char *close = XML_ScanFindSeq(c + 2, end, "?>", 2);
            if (close == NULL) {
                return -1;
            }
            *cursor = close + 2;
        } else {
            /* Other "<!" markup, such as "<!DOCTYPE" or "<![CDATA[", is left for the caller. */
            return 0;
        }
    }
}

/* Skips "<!DOCTYPE ...>" at the cursor, nested markup and quoted texts
   included. */
static int SkipDoctype(const char **cursor, const char *end)
{
    const char *c = *cursor + 1;
    /* Counts the "<" already stepped over. In <!DOCTYPE a [<!ENTITY b ">">]> the count goes 1, 2,
       1, 0, as the quoted ">" is jumped over. */
    int nesting = 1;
    while (c < end) {
        if (*c == '"' || *c == '\'') {
            const char *close = memchr(c + 1, *c, (size_t)(end - c - 1));
            if (close == NULL) {
                return -1;
            }
            c = close + 1;
            continue;
        }
        if (*c == '<') {
            nesting++;
        } else if (*c == '>' && --nesting == 0) {
            *cursor = c + 1;
            return 0;
        }
        c++;
    }
    return -1;
}

int XML_ScanProlog(const char **cursor, const char *end, unsigned rules)
{
    if (XML_SCAN_STARTS(*cursor, end, "\xEF\xBB\xBF")) {
        *cursor += 3;
    }
    XML_ScanSkipSpace(cursor, end);
    /* Taken before XML_ScanSkipMisc, which under XML_SCAN_LATE_DECL_IS_ERROR would reject this
       leading declaration. */
    if (XML_SCAN_STARTS(*cursor, end, "<?xml ")) {
        const char *close = XML_ScanFindSeq(*cursor + 6, end, "?>", 2);
        if (close == NULL) {
            return -1;
        }
        *cursor = close + 2;
    }
    if (XML_ScanSkipMisc(cursor, end, rules) != 0) {
        return -1;
    }
    if (XML_SCAN_STARTS(*cursor, end, "<!DOCTYPE") && SkipDoctype(cursor, end) != 0) {
        return -1;
    }
    if (XML_ScanSkipMisc(cursor, end, rules) != 0 || *cursor >= end) {
        return -1;
    }
    return 0;
}

int XML_ScanNextToken(XML_SCAN_TOKEN *token, const char **cursor, const char *end, unsigned rules,
                      XML_SCAN_RUN run)
{
    /* Cleared first so that the error and end-of-text returns leave no token; text and length then
       keep their old values. */
    token->present = 0;
    if (XML_ScanSkipMisc(cursor, end, rules) != 0) {
        return -1;
    }
    const char *c = *cursor;
    if (c >= end) {
        return 0;
    }
    size_t len = 0;
    /* Leaves len at 0 for a CDATA start, so it goes to run below instead of becoming a "<" token. */
    if (!(*c == '<' && (rules & XML_SCAN_CDATA_IN_RUNS) && XML_SCAN_STARTS(c, end, "<![CDATA["))) {
        len = Delimiter(c, end);
    }
    if (len == 0) {
        const char *stop;
        /* run must set stop, at or after c and not past end, whenever it returns 0. If stop equals
           c, the token is present but empty and the cursor does not advance. */
        if (run(c, end, &stop) != 0) {
            return -1;
        }
        len = (size_t)(stop - c);
    }
    token->text = c;
    token->length = len;
    token->present = 1;
    *cursor = c + len;
    return 0;
}

int XML_ScanTokenIs(const XML_SCAN_TOKEN *token, const char *lit)
{
    /* An absent token matches nothing, not even an empty literal. */
    return XML_ScanTokenIsN(token, lit, strlen(lit));
}
