/*
 * Scanning shared by the two parsers of libnuvi_xml (the main DOM parser and
 * the compact DOM): character tests and skips over raw XML text between a
 * cursor and the end of the text. The helpers know nothing of either tree;
 * they answer 0 or -1 and each parser maps -1 to its own error code.
 * Nothing here is exported.
 */
#ifndef XML_SCAN_H
#define XML_SCAN_H

#include <stddef.h>
#include <string.h>

/* Rules where the parsers differ (the rules argument of the skips). */
enum {
    /* "<?xml " or "<?xml?" (any case) after the start is an error, not a
       processing instruction. */
    XML_SCAN_LATE_DECL_IS_ERROR = 1u << 0,
    /* The end of a comment is looked for after its start marker and may not
       follow a hyphen, so even "<!---->" is an error. Without it the end
       may not overlap the start marker nor follow a hyphen, the empty
       comment aside. */
    XML_SCAN_COMMENT_END_AFTER_START = 1u << 1,
    /* "<![CDATA[" begins a run instead of being a "<" token. */
    XML_SCAN_CDATA_IN_RUNS = 1u << 2,
};

/* The token a parser looks at: a span of the text, or none at the end. */
typedef struct {
    const char *text;
    size_t length;
    int present;
} XML_SCAN_TOKEN;

/* Finds where the run (a name, a value or text) that starts at from ends;
   -1 on malformed input. */
typedef int (*XML_SCAN_RUN)(const char *from, const char *end, const char **stop);

static inline int XML_ScanIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/* First place of seq (len bytes) in [from, end), or null. */
const char *XML_ScanFindSeq(const char *from, const char *end, const char *seq, size_t len);
int XML_ScanStartsWith(const char *p, const char *end, const char *lit, size_t len);
#define XML_SCAN_STARTS(p, e, lit) XML_ScanStartsWith((p), (e), (lit), sizeof(lit) - 1)

void XML_ScanSkipSpace(const char **cursor, const char *end);
/* White space, comments and processing instructions before a token. */
int XML_ScanSkipMisc(const char **cursor, const char *end, unsigned rules);
/* Byte order mark, XML declaration, misc, document type declaration and
   misc again; -1 when no element can follow. */
int XML_ScanProlog(const char **cursor, const char *end, unsigned rules);

/* Skips misc and takes the next token: a delimiter (" ' = > < </ />) or
   the run that run measures. At the end of the text no token is present. */
int XML_ScanNextToken(XML_SCAN_TOKEN *token, const char **cursor, const char *end, unsigned rules,
                      XML_SCAN_RUN run);
int XML_ScanTokenIs(const XML_SCAN_TOKEN *token, const char *lit);
/* The same for a literal of len bytes; inlined where the literal is known. */
static inline int XML_ScanTokenIsN(const XML_SCAN_TOKEN *token, const char *lit, size_t len)
{
    return token->present && token->length == len && memcmp(token->text, lit, len) == 0;
}
#define XML_SCAN_TOKEN_IS(token, lit) XML_ScanTokenIsN((token), (lit), sizeof(lit) - 1)

#endif /* XML_SCAN_H */
