/*
 * Parser of the main DOM: turns XML text or a file into a tree of
 * JQW_XML_NODE records, on the heap or in a memory session owned by the
 * root. The input is tokenised in place between a cursor and the end of
 * the text; only decoded names and values are stored.
 *
 * Accepted: one root element, nested elements with attributes, text only in
 * elements without children, entity and character references, CDATA,
 * comments, processing instructions, an XML declaration and a document
 * type declaration (the last four skipped). Nesting is limited to
 * XML_MAX_DEPTH levels; anything but comments, processing instructions and
 * white space after the root element is a syntax error.
 */
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "secbnd.h"
#include "nuvi_hex.h"
#include "xml_internal.h"
#include "xml_scan.h"

#define XML_MAX_FILE_SIZE 0x7FFFFFFEL

enum { MODE_BETWEEN = 0, MODE_CONTENT = 1, MODE_ATTRS = 2 };

/* The first attributes of a start tag are checked for duplicates as they
   come, by walking them; past this many the whole tag is checked once it
   ends, by sorting its attributes. */
#define XML_ATTR_SCAN_LIMIT 16u

/* Attributes of the start tag being read: the tail appends in constant time. */
typedef struct {
    JQW_XML_NODE *last;
    size_t count;
} XML_ATTR_SET;

typedef struct {
    XML_MEM_SESSION *session; /* session of the tree, or null */
    const char *buffer;       /* start of the input */
    const char *cursor;
    const char *end;
    XML_SCAN_TOKEN tok;
    int bufferBorrowed;
    u64 levels; /* bit 0: the current element is open and has no child yet */
    int mode;
    JQW_XML_NODE *root;
    JQW_XML_NODE *current; /* element most recently attached */
    int depth;             /* open elements */
    int done;              /* the root element is complete */
    XML_ATTR_SET attrs;    /* of current while mode is MODE_ATTRS */
    /* Heap parse: the room left in the block of the element opened last. */
    JQW_XML_NODE *roomOwner;
    XML_ROOM room;
} XML_PARSER;

/* ---- file functions ---- */

static struct {
    JQW_XML_FopenFunc open;
    JQW_XML_FseekFunc seek;
    JQW_XML_FcloseFunc close;
    JQW_XML_FreadFunc read;
    JQW_XML_FtellFunc tell;
} g_fileFuncs = {fopen, fseek, fclose, fread, ftell};

NUVI_API u32 JQW_XML_RegFileFunc(JQW_XML_FopenFunc open, JQW_XML_FseekFunc seek, JQW_XML_FcloseFunc close,
                                 JQW_XML_FreadFunc read, JQW_XML_FtellFunc tell)
{
    if (open == NULL || seek == NULL || close == NULL || read == NULL || tell == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    g_fileFuncs.open = open;
    g_fileFuncs.seek = seek;
    g_fileFuncs.close = close;
    g_fileFuncs.read = read;
    g_fileFuncs.tell = tell;
    return JQW_XML_OK;
}

static u32 Parser_readFileOrBuffer(const char *path, char **text)
{
    XmlBlankPrint("Parser_readFileOrBuffer begin");
    FILE *f = g_fileFuncs.open(path, "rb");
    if (f == NULL) {
        return JQW_XML_ERR_OPEN;
    }
    u32 rc = JQW_XML_ERR_READ;
    char *buf = NULL;
    long size = g_fileFuncs.seek(f, 0, SEEK_END) == 0 ? g_fileFuncs.tell(f) : -1;
    if (size == 0) {
        XmlBlankPrint("error in Parser_readFileOrBuffer");
        rc = JQW_XML_ERR_SYNTAX;
    } else if (size > XML_MAX_FILE_SIZE) {
        rc = JQW_XML_ERR_NOMEM;
    } else if (size > 0) {
        buf = malloc((size_t)size + 1);
        if (buf == NULL) {
            rc = JQW_XML_ERR_NOMEM;
        } else if (g_fileFuncs.seek(f, 0, SEEK_SET) != 0 || g_fileFuncs.read(buf, 1, (size_t)size, f) != (size_t)size) {
            free(buf);
            buf = NULL;
        } else {
            buf[size] = '\0';
            rc = JQW_XML_OK;
        }
    }
    (void)g_fileFuncs.close(f);
    *text = buf;
    return rc;
}

/* ---- scanning ---- */

/* CDATA sections stand inside runs and are decoded with them. */
#define MAIN_SCAN_RULES XML_SCAN_CDATA_IN_RUNS

/* Characters that end a run or may begin a delimiter sequence. */
static unsigned char g_stop[256];

static void InitStopTable(void)
{
    static const char stops[] = " \t\n\r\"'<=>]-/";
    if (g_stop[' ']) {
        return;
    }
    for (const char *s = stops; *s; s++) {
        g_stop[(unsigned char)*s] = 1;
    }
}

static int ScanRun(const char *from, const char *end, const char **stop)
{
    const char *c = from;
    for (;;) {
        while (c < end && !g_stop[(unsigned char)*c]) {
            c++;
        }
        if (c >= end) {
            break;
        }
        char ch = *c;
        if (ch == '<' && XML_SCAN_STARTS(c, end, "<![CDATA[")) {
            const char *close = XML_ScanFindSeq(c + 9, end, "]]>", 3);
            if (close == NULL) {
                return -1;
            }
            c = close + 3;
            continue;
        }
        if ((ch == ']' && !XML_SCAN_STARTS(c, end, "]]>")) || (ch == '-' && !XML_SCAN_STARTS(c, end, "-->")) ||
            (ch == '/' && !XML_SCAN_STARTS(c, end, "/>"))) {
            c++;
            continue;
        }
        break;
    }
    *stop = c;
    return 0;
}

static u32 NextToken(XML_PARSER *p)
{
    return XML_ScanNextToken(&p->tok, &p->cursor, p->end, MAIN_SCAN_RULES, ScanRun) == 0 ? JQW_XML_OK
                                                                                        : JQW_XML_ERR_SYNTAX;
}

#define TokenIs(p, lit) XML_SCAN_TOKEN_IS(&(p)->tok, lit)

/* A name-like run: not empty and not one of the delimiter tokens. */
static int TokenIsRun(const XML_PARSER *p)
{
    if (!p->tok.present || p->tok.length == 0) {
        return 0;
    }
    char c = p->tok.text[0];
    if (p->tok.length == 1) {
        return !(c == '"' || c == '\'' || c == '=' || c == '>' || c == '<');
    }
    return !(p->tok.length == 2 && ((c == '<' && p->tok.text[1] == '/') || (c == '/' && p->tok.text[1] == '>')));
}

/* ---- decoding ---- */

/* Decodes one reference at s (an ampersand); writes its UTF-8 bytes to out. */
static int DecodeReference(const char *s, const char *end, char *out, size_t *outLen, const char **after)
{
    static const struct {
        const char *name;
        size_t len;
        char ch;
    } named[] = {{"amp;", 4, '&'}, {"lt;", 3, '<'}, {"gt;", 3, '>'}, {"apos;", 5, '\''}, {"quot;", 5, '"'}};
    const char *r = s + 1;
    for (size_t i = 0; i < sizeof(named) / sizeof(named[0]); i++) {
        if ((size_t)(end - r) >= named[i].len && memcmp(r, named[i].name, named[i].len) == 0) {
            out[0] = named[i].ch;
            *outLen = 1;
            *after = r + named[i].len;
            return 0;
        }
    }
    if (r >= end || *r != '#') {
        return -1;
    }
    r++;
    int base = 10;
    if (r < end && *r == 'x') {
        base = 16;
        r++;
    }
    unsigned long value = 0;
    int digits = 0;
    for (; r < end && *r != ';'; r++) {
        int d = base == 16 ? NuviHexDigit(*r) : ((*r >= '0' && *r <= '9') ? *r - '0' : -1);
        if (d < 0) {
            return -1;
        }
        if (value <= 0x10FFFF) {
            value = value * (unsigned long)base + (unsigned long)d;
        }
        digits++;
    }
    if (r >= end || digits == 0 || value > 0x10FFFF || !XML_IsXmlChar(value)) {
        return -1;
    }
    *outLen = XML_PutUtf8(value, out);
    *after = r + 1;
    return 0;
}

/* Decodes [s, s + len) into buf, which holds len + 1 bytes; *n gets the
   decoded length (the text is terminated). */
static u32 DecodeInto(const char *s, size_t len, char *buf, size_t *n)
{
    const char *end = s + len;
    size_t w = 0;
    while (s < end) {
        if (*s == '&') {
            size_t r;
            if (DecodeReference(s, end, buf + w, &r, &s) != 0) {
                return JQW_XML_ERR_SYNTAX;
            }
            w += r;
        } else if (*s == '<' && XML_SCAN_STARTS(s, end, "<![CDATA[")) {
            const char *close = XML_ScanFindSeq(s + 9, end, "]]>", 3);
            if (close == NULL) {
                return JQW_XML_ERR_SYNTAX;
            }
            size_t raw = (size_t)(close - (s + 9));
            if (raw > 0 && memcpy_s(buf + w, len + 1 - w, s + 9, raw) != 0) {
                return JQW_XML_ERR_SYNTAX;
            }
            w += raw;
            s = close + 3;
        } else {
            const char *plain = s;
            while (s < end && *s != '&' && *s != '<') {
                s++;
            }
            if (s == plain) {
                s++; /* a '<' that opens no CDATA section */
            }
            memcpy(buf + w, plain, (size_t)(s - plain));
            w += (size_t)(s - plain);
        }
    }
    buf[w] = '\0';
    *n = w;
    return JQW_XML_OK;
}

/* Decoded copy of [s, s + len) owned by rec, or null for an empty result. */
static u32 Decode(const JQW_XML_NODE *rec, const char *s, size_t len, char **out)
{
    *out = NULL;
    const char *end = s + len;
    const char *c = s;
    while (c < end && *c != '&' && *c != '<') {
        c++;
    }
    if (c == end) {
        if (len == 0) {
            return JQW_XML_OK;
        }
        *out = XML_RecStrndup(rec, s, len);
        return *out != NULL ? JQW_XML_OK : JQW_XML_ERR_SYNTAX;
    }
    char *buf = XML_RecMalloc(rec, len + 1);
    if (buf == NULL) {
        return JQW_XML_ERR_SYNTAX;
    }
    size_t n = 0;
    if (DecodeInto(s, len, buf, &n) != JQW_XML_OK) {
        XML_RecFree(rec, buf);
        return JQW_XML_ERR_SYNTAX;
    }
    if (n == 0) {
        XML_RecFree(rec, buf);
        return JQW_XML_OK;
    }
    *out = buf;
    return JQW_XML_OK;
}

/* Decodes [s, s + len) into area (len + 1 bytes of the record's block) as
   one of the record's texts; an empty result leaves the field null. */
static u32 DecodeInRecord(const char *s, size_t len, char *area, char **field, u8 *owned)
{
    size_t n = 0;
    if (DecodeInto(s, len, area, &n) != JQW_XML_OK) {
        return JQW_XML_ERR_SYNTAX;
    }
    *field = n > 0 ? area : NULL;
    *owned = n > 0 ? 1 : 0;
    return JQW_XML_OK;
}

/* One of rec's texts: decoded into area (len + 1 bytes of the record's
   block), or without area into an allocation of rec's own. */
static u32 DecodeText(const JQW_XML_NODE *rec, const char *s, size_t len, char *area, char **field, u8 *owned)
{
    if (area != NULL) {
        return DecodeInRecord(s, len, area, field, owned);
    }
    u32 rc = Decode(rec, s, len, field);
    *owned = *field != NULL;
    return rc;
}

/* Moves a stored "prefix:local" name into prefix and local name. */
static u32 SplitName(JQW_XML_NODE *rec)
{
    char *name = rec->name;
    char *colon = name != NULL ? strchr(name, ':') : NULL;
    if (colon == NULL) {
        return JQW_XML_OK;
    }
    if (colon == name || colon[1] == '\0') {
        return JQW_XML_ERR_SYNTAX;
    }
    char *prefix = XML_RecStrndup(rec, name, (size_t)(colon - name));
    if (prefix != NULL && XML_RecHoldsText(rec, name)) {
        rec->prefix = prefix;
        rec->name = colon + 1; /* still inside the record's block */
        return JQW_XML_OK;
    }
    char *local = XML_RecStrndup(rec, colon + 1, strlen(colon + 1));
    if (prefix == NULL || local == NULL) {
        XML_RecFree(rec, prefix);
        XML_RecFree(rec, local);
        return JQW_XML_ERR_SYNTAX;
    }
    XML_RecFree(rec, name);
    rec->prefix = prefix;
    rec->name = local;
    rec->nameOwned = 1;
    return JQW_XML_OK;
}

/* ---- attributes of one start tag ---- */

/* Orders attributes by prefix (none first), then name; 0 for a duplicate. */
static int CompareAttr(const void *x, const void *y)
{
    const JQW_XML_NODE *a = *(const JQW_XML_NODE *const *)x;
    const JQW_XML_NODE *b = *(const JQW_XML_NODE *const *)y;
    if ((a->prefix == NULL) != (b->prefix == NULL)) {
        return a->prefix == NULL ? -1 : 1;
    }
    int order = a->prefix != NULL ? strcmp(a->prefix, b->prefix) : 0;
    return order != 0 ? order : strcmp(a->name, b->name);
}

/* Appends attr to the attributes of element; while the tag has few of them
   a duplicate prefix and name is refused here with JQW_XML_ERR_EXIST. */
static u32 AttrSetAdd(XML_ATTR_SET *set, JQW_XML_NODE *element, JQW_XML_NODE *attr)
{
    if (set->count < XML_ATTR_SCAN_LIMIT) {
        for (const JQW_XML_NODE *a = element->firstAttr; a != NULL; a = a->next) {
            if (CompareAttr(&a, &attr) == 0) {
                return JQW_XML_ERR_EXIST;
            }
        }
    }
    attr->parent = element;
    attr->next = NULL;
    if (set->last == NULL) {
        element->firstAttr = attr;
    } else {
        set->last->next = attr;
    }
    set->last = attr;
    set->count++;
    return JQW_XML_OK;
}

/* The start tag ended: with many attributes, looks for duplicates among all
   of them in O(n log n). A failed allocation fails the parse like one. */
static u32 AttrSetCheck(XML_ATTR_SET *set, const JQW_XML_NODE *element)
{
    size_t n = set->count;
    set->last = NULL;
    set->count = 0;
    if (n <= XML_ATTR_SCAN_LIMIT) {
        return JQW_XML_OK;
    }
    const JQW_XML_NODE **sorted = n <= SIZE_MAX / sizeof(*sorted) ? malloc(n * sizeof(*sorted)) : NULL;
    if (sorted == NULL) {
        return JQW_XML_ERR_NOMEM;
    }
    size_t i = 0;
    for (const JQW_XML_NODE *a = element->firstAttr; a != NULL && i < n; a = a->next) {
        sorted[i++] = a;
    }
    qsort(sorted, i, sizeof(*sorted), CompareAttr);
    u32 rc = JQW_XML_OK;
    for (size_t k = 1; k < i && rc == JQW_XML_OK; k++) {
        if (CompareAttr(&sorted[k - 1], &sorted[k]) == 0) {
            rc = JQW_XML_ERR_EXIST;
        }
    }
    free(sorted);
    return rc;
}

/* ---- steps ---- */

static void Attach(XML_PARSER *p, JQW_XML_NODE *rec, int open)
{
    if (p->current != NULL) {
        XML_LinkLast((p->levels & 1u) ? p->current : p->current->parent, rec);
        if (p->levels & 1u) {
            p->levels = (p->levels << 1) | (u64)(open ? 1 : 0);
        } else if (open) {
            p->levels = (p->levels << 1) | 1u;
        }
    } else {
        p->levels = open ? 1u : 0u;
    }
    p->current = rec;
    if (open) {
        p->depth++;
    } else if (rec == p->root) {
        p->done = 1;
    }
}

/* The current element became complete. */
static void Complete(XML_PARSER *p, JQW_XML_NODE *element)
{
    p->levels &= ~(u64)1;
    p->depth--;
    p->mode = MODE_BETWEEN;
    if (element == p->root) {
        p->done = 1;
    }
}

/* Room a heap element may need for what follows its name at c: one
   attribute record per '=' outside quotes before the tag's '>', the tag's
   bytes plus two terminators per attribute for their texts, and the text up
   to the next end tag when nothing else comes first. An estimate only: the
   parser checks the room before it uses it. */
static void MeasureStartTag(const char *c, const char *end, size_t *attrs, size_t *text)
{
    const char *start = c;
    size_t count = 0;
    while (c < end && *c != '>') {
        if (*c == '"' || *c == '\'') {
            const char *close = memchr(c + 1, *c, (size_t)(end - c - 1));
            if (close == NULL) {
                break;
            }
            c = close + 1;
            continue;
        }
        count += *c == '=';
        c++;
    }
    size_t need = (size_t)(c - start) + 2 * count;
    if (c < end && (c == start || c[-1] != '/')) {
        const char *lt = memchr(c + 1, '<', (size_t)(end - c - 1));
        if (lt != NULL && lt + 1 < end && lt[1] == '/') {
            need += (size_t)(lt - c);
        }
    }
    *attrs = count;
    *text = need;
}

static u32 OpenElement(XML_PARSER *p)
{
    if (p->done || p->depth >= XML_MAX_DEPTH) {
        return JQW_XML_ERR_SYNTAX;
    }
    u32 rc = NextToken(p);
    if (rc != JQW_XML_OK || !TokenIsRun(p)) {
        return JQW_XML_ERR_SYNTAX;
    }
    /* An element's name goes into its own block; the root record exists already. */
    JQW_XML_NODE *rec;
    if (p->current == NULL) {
        rec = p->root;
        rc = Decode(rec, p->tok.text, p->tok.length, &rec->name);
        rec->nameOwned = rec->name != NULL;
    } else if (p->session == NULL) {
        /* On the heap the element's block also takes its attributes and texts. */
        size_t attrs = 0;
        size_t text = 0;
        MeasureStartTag(p->cursor, p->end, &attrs, &text);
        rec = p->tok.length < (size_t)INT_MAX / 2 && text < (size_t)INT_MAX / 2
                  ? XML_NewElementWithRoom(attrs, p->tok.length + 1 + text, &p->room)
                  : NULL;
        if (rec == NULL) {
            return JQW_XML_ERR_SYNTAX;
        }
        p->roomOwner = rec;
        char *area = p->room.text;
        p->room.text += p->tok.length + 1;
        rc = DecodeInRecord(p->tok.text, p->tok.length, area, &rec->name, &rec->nameOwned);
    } else {
        /* A session keeps small texts apart: its chunks' small leftovers take them. */
        rec = XML_NewNode(p->session, JQW_XML_ELEMENT);
        if (rec == NULL) {
            return JQW_XML_ERR_SYNTAX;
        }
        rc = Decode(rec, p->tok.text, p->tok.length, &rec->name);
        rec->nameOwned = rec->name != NULL;
    }
    if (rc == JQW_XML_OK && rec->name == NULL) {
        rc = JQW_XML_ERR_SYNTAX;
    }
    if (rc == JQW_XML_OK) {
        rc = NextToken(p);
        if (rc == JQW_XML_OK && !p->tok.present) {
            rc = JQW_XML_ERR_SYNTAX;
        }
    }
    if (rc != JQW_XML_OK) {
        if (rec != p->root) {
            XML_FreeTree(rec);
        }
        return JQW_XML_ERR_SYNTAX;
    }
    if (TokenIs(p, "/>")) {
        Attach(p, rec, 0);
        p->mode = MODE_BETWEEN;
        return SplitName(rec);
    }
    Attach(p, rec, 1);
    if (TokenIs(p, ">")) {
        p->mode = MODE_CONTENT;
    } else {
        p->mode = MODE_ATTRS; /* the token is the first attribute's name */
        p->attrs.last = NULL;
        p->attrs.count = 0;
    }
    return JQW_XML_OK;
}

/* Frees an attribute record that was never attached; one carved from its
   element's room goes with the element. */
static void FreeLooseAttr(JQW_XML_NODE *attr, int carved)
{
    if (attr->session != NULL) {
        return;
    }
    XML_RecFree(attr, attr->prefix);
    if (attr->nameOwned) {
        XML_RecFree(attr, attr->name);
    }
    if (attr->valueOwned) {
        XML_RecFree(attr, attr->value);
    }
    if (!carved) {
        free(attr);
    }
}

static u32 AttributeStep(XML_PARSER *p)
{
    JQW_XML_NODE *element = p->current;
    if (!TokenIsRun(p) || p->tok.text == p->buffer || !XML_ScanIsSpace(p->tok.text[-1])) {
        return JQW_XML_ERR_SYNTAX;
    }
    const char *name = p->tok.text;
    size_t nameLen = p->tok.length;
    if (NextToken(p) != JQW_XML_OK || !TokenIs(p, "=")) {
        return JQW_XML_ERR_SYNTAX;
    }
    if (NextToken(p) != JQW_XML_OK || !(TokenIs(p, "\"") || TokenIs(p, "'"))) {
        return JQW_XML_ERR_SYNTAX;
    }
    const char *value = p->cursor;
    const char *close = memchr(value, p->tok.text[0], (size_t)(p->end - value));
    if (close == NULL) {
        return JQW_XML_ERR_SYNTAX;
    }
    size_t valueLen = (size_t)(close - value);
    p->cursor = close + 1;
    /* Name and value go into the attribute's own block; decoding never lengthens a text. */
    if (nameLen >= (size_t)INT_MAX / 2 || valueLen >= (size_t)INT_MAX / 2) {
        return JQW_XML_ERR_SYNTAX;
    }
    size_t text = nameLen + valueLen + 2;
    char *area = NULL;
    JQW_XML_NODE *attr = NULL;
    int carved = 0;
    if (p->roomOwner == element && (size_t)(p->room.textEnd - p->room.text) >= text) {
        attr = XML_RoomAttr(&p->room);
        if (attr != NULL) {
            carved = 1;
            attr->parent = element; /* tells the block its texts live in */
            area = p->room.text;
            p->room.text += text;
        }
    }
    if (attr == NULL) {
        attr = p->session != NULL ? XML_NewNode(p->session, JQW_XML_ATTRIBUTE)
                                  : XML_NewNodeWithText(NULL, JQW_XML_ATTRIBUTE, text, &area);
    }
    if (attr == NULL) {
        return JQW_XML_ERR_SYNTAX;
    }
    u32 rc = DecodeText(attr, name, nameLen, area, &attr->name, &attr->nameOwned);
    if (rc == JQW_XML_OK && attr->name == NULL) {
        rc = JQW_XML_ERR_SYNTAX;
    }
    if (rc == JQW_XML_OK) {
        rc = SplitName(attr);
    }
    if (rc == JQW_XML_OK) {
        rc = DecodeText(attr, value, valueLen, area != NULL ? area + nameLen + 1 : NULL, &attr->value,
                        &attr->valueOwned);
    }
    if (rc == JQW_XML_OK) {
        rc = AttrSetAdd(&p->attrs, element, attr) == JQW_XML_OK ? JQW_XML_OK : JQW_XML_ERR_SYNTAX;
    }
    if (rc != JQW_XML_OK) {
        FreeLooseAttr(attr, carved);
        return JQW_XML_ERR_SYNTAX;
    }
    if (NextToken(p) != JQW_XML_OK || !p->tok.present) {
        return JQW_XML_ERR_SYNTAX;
    }
    if (TokenIs(p, "/>")) {
        if (AttrSetCheck(&p->attrs, element) != JQW_XML_OK) {
            return JQW_XML_ERR_SYNTAX;
        }
        Complete(p, element);
        return SplitName(element);
    }
    if (TokenIs(p, ">")) {
        if (AttrSetCheck(&p->attrs, element) != JQW_XML_OK) {
            return JQW_XML_ERR_SYNTAX;
        }
        p->mode = MODE_CONTENT;
        return JQW_XML_OK;
    }
    return TokenIsRun(p) && p->tok.text[0] != '<' ? JQW_XML_OK : JQW_XML_ERR_SYNTAX;
}

/* The closing name token must equal the stored (still unsplit) name. */
static u32 ExpectEndName(XML_PARSER *p, const JQW_XML_NODE *element)
{
    if (NextToken(p) != JQW_XML_OK || !TokenIsRun(p) || element->name == NULL) {
        return JQW_XML_ERR_SYNTAX;
    }
    size_t len = strlen(element->name);
    int equal;
    if (memchr(p->tok.text, '&', p->tok.length) == NULL && memchr(p->tok.text, '<', p->tok.length) == NULL) {
        equal = p->tok.length == len && memcmp(p->tok.text, element->name, len) == 0;
    } else {
        char *decoded = malloc(p->tok.length + 1);
        size_t n = 0;
        if (decoded == NULL || DecodeInto(p->tok.text, p->tok.length, decoded, &n) != JQW_XML_OK) {
            free(decoded);
            return JQW_XML_ERR_SYNTAX;
        }
        equal = n > 0 && strcmp(decoded, element->name) == 0;
        free(decoded);
    }
    if (!equal) {
        return JQW_XML_ERR_SYNTAX;
    }
    return (NextToken(p) == JQW_XML_OK && TokenIs(p, ">")) ? JQW_XML_OK : JQW_XML_ERR_SYNTAX;
}

static u32 TextStep(XML_PARSER *p)
{
    JQW_XML_NODE *element = p->current;
    if (!(p->levels & 1u)) {
        return JQW_XML_ERR_SYNTAX;
    }
    const char *start = p->tok.text;
    while (start > p->buffer && start[-1] == ' ') {
        start--;
    }
    const char *c = start;
    for (;;) {
        const char *lt = memchr(c, '<', (size_t)(p->end - c));
        if (lt == NULL) {
            return JQW_XML_ERR_SYNTAX;
        }
        if (!XML_SCAN_STARTS(lt, p->end, "<![CDATA[")) {
            c = lt;
            break;
        }
        const char *close = XML_ScanFindSeq(lt + 9, p->end, "]]>", 3);
        if (close == NULL) {
            return JQW_XML_ERR_SYNTAX;
        }
        c = close + 3;
    }
    size_t len = (size_t)(c - start);
    u32 rc;
    if (p->roomOwner == element && (size_t)(p->room.textEnd - p->room.text) > len) {
        char *area = p->room.text;
        p->room.text += len + 1;
        rc = DecodeInRecord(start, len, area, &element->value, &element->valueOwned);
    } else {
        rc = Decode(element, start, len, &element->value);
        element->valueOwned = element->value != NULL;
    }
    if (rc != JQW_XML_OK) {
        return rc;
    }
    p->cursor = c;
    if (NextToken(p) != JQW_XML_OK || !TokenIs(p, "</") || ExpectEndName(p, element) != JQW_XML_OK) {
        return JQW_XML_ERR_SYNTAX;
    }
    Complete(p, element);
    return SplitName(element);
}

static u32 CloseStep(XML_PARSER *p)
{
    if (p->done || p->current == NULL) {
        return JQW_XML_ERR_SYNTAX;
    }
    const char *closeAt = p->tok.text;
    JQW_XML_NODE *element = p->current;
    if (!(p->levels & 1u)) {
        element = element->parent;
        if (element == NULL) {
            return JQW_XML_ERR_SYNTAX;
        }
        p->current = element;
        p->levels >>= 1;
    }
    p->levels &= ~(u64)1;
    if (ExpectEndName(p, element) != JQW_XML_OK) {
        return JQW_XML_ERR_SYNTAX;
    }
    if (p->mode == MODE_CONTENT && closeAt > p->buffer && closeAt[-1] != '>') {
        /* Only white space can stand here: other text was taken as element text. */
        const char *gt = closeAt;
        while (gt > p->buffer && gt[-1] != '>') {
            gt--;
        }
        element->value = XML_RecStrndup(element, gt, (size_t)(closeAt - gt));
        if (element->value == NULL) {
            return JQW_XML_ERR_SYNTAX;
        }
        element->valueOwned = 1;
    }
    Complete(p, element);
    return SplitName(element);
}

static u32 ParseDocument(const char *text, size_t len, int useSession, JQW_XML_NODE **out)
{
    XmlBlankPrint("Parser_parseDocument begin\n");
    InitStopTable();
    XML_PARSER *p = calloc(1, sizeof(XML_PARSER));
    if (p == NULL) {
        return JQW_XML_ERR_NOMEM;
    }
    if (useSession) {
        p->session = XML_MemSessionBegin(XML_DOC_SESSION_SIZE);
        if (p->session == NULL) {
            free(p);
            return JQW_XML_ERR_NOMEM;
        }
    }
    p->root = XML_NewNode(p->session, JQW_XML_ROOT);
    if (p->root == NULL) {
        XML_MemSessionEnd(p->session);
        free(p);
        return JQW_XML_ERR_NOMEM;
    }
    if (p->session != NULL) {
        p->session->owner = p->root;
    }
    p->buffer = text;
    p->cursor = text;
    p->end = text + len;
    p->bufferBorrowed = 1;

    u32 rc = XML_ScanProlog(&p->cursor, p->end, MAIN_SCAN_RULES) == 0 ? JQW_XML_OK : JQW_XML_ERR_SYNTAX;
    if (rc != JQW_XML_OK) {
        XmlBlankPrint("error in Parser_parseDocument\n");
    }
    while (rc == JQW_XML_OK) {
        if (p->mode == MODE_ATTRS) {
            rc = AttributeStep(p);
            continue;
        }
        rc = NextToken(p);
        if (rc != JQW_XML_OK || !p->tok.present) {
            break;
        }
        if (TokenIs(p, "</")) {
            rc = CloseStep(p);
        } else if (TokenIs(p, "<")) {
            rc = OpenElement(p);
        } else if (p->mode == MODE_CONTENT) {
            rc = TextStep(p);
        } else {
            rc = JQW_XML_ERR_SYNTAX;
        }
    }
    XmlBlankPrint("ulRet = %d, other flag = %d \n", (int)rc, (p->levels & 1u) == 0);
    JQW_XML_NODE *root = p->root;
    int ok = rc == JQW_XML_OK && p->done;
    free(p);
    if (!ok) {
        XmlBlankPrint("error in Parser_parseDocument2\n");
        JQW_XML_FreeNode(root);
        return JQW_XML_ERR_SYNTAX;
    }
    *out = root;
    return JQW_XML_OK;
}

static u32 ParseText(char *text, JQW_XML_NODE **root, int useSession)
{
    if (text == NULL || root == NULL || text[0] == '\0') {
        return JQW_XML_ERR_PARAM;
    }
    return ParseDocument(text, strlen(text), useSession, root);
}

NUVI_API u32 JQW_XML_Parse(char *text, JQW_XML_NODE **root)
{
    return ParseText(text, root, 0);
}

NUVI_API u32 JQW_XML_ParseEx(char *text, JQW_XML_NODE **root)
{
    return ParseText(text, root, 1);
}

static u32 ParseFile(const char *path, JQW_XML_NODE **root, int useSession)
{
    if (path == NULL || root == NULL || path[0] == '\0') {
        return JQW_XML_ERR_PARAM;
    }
    char *text = NULL;
    u32 rc = Parser_readFileOrBuffer(path, &text);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    /* A NUL byte ends the text, as it does for a text parse. */
    size_t len = strlen(text);
    rc = len == 0 ? JQW_XML_ERR_SYNTAX : ParseDocument(text, len, useSession, root);
    free(text);
    return rc;
}

NUVI_API u32 JQW_XML_ParseFile(const char *path, JQW_XML_NODE **root)
{
    return ParseFile(path, root, 0);
}

NUVI_API u32 JQW_XML_ParseFileEx(const char *path, JQW_XML_NODE **root)
{
    return ParseFile(path, root, 1);
}
