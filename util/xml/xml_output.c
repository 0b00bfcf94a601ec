/*
 * Text output of the main DOM: the growable text buffer (XML_MemBuf*), the
 * full, head and tail transforms of a subtree and writing the full text to a
 * file. The transforms write into a text of their own that doubles as it
 * grows. The walk is bounded by the top node, so the top's parent and
 * siblings are never visited and the tree is left exactly as it was.
 */
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "os_file.h"
#include "secbnd.h"
#include "xml_internal.h"

/* Longest path accepted, terminator excluded. It also limits the path that CanonicalOutPath puts
   together from a folder and a file name. */
#define XML_MAX_OUT_PATH 4096
/* Kept a little below the u32 maximum so that a length plus its terminator still fits in 32 bits. */
#define XML_MAX_MEMBUF 0xFFFFFFF0u

enum { TRANSFORM_FULL, TRANSFORM_HEAD, TRANSFORM_TAIL };

/* ---- text buffer ---- */

void XML_MembufInit(XML_MEMBUF *buf)
{
    buf->data = NULL;
    buf->length = 0;
    buf->capacity = 0;
    /* The step sets both the minimum growth and the slack that Reserve tolerates before it shrinks
       a block. */
    buf->step = XML_MEMBUF_STEP;
}

/* The buffer goes back to its initial state, step included, so it can be filled again or destroyed
   a second time. */
void XML_MembufDestroy(XML_MEMBUF *buf)
{
    free(buf->data);
    XML_MembufInit(buf);
}

/* Makes room for len bytes of content (plus the terminator). */
static u32 Reserve(XML_MEMBUF *buf, u32 len)
{
    u32 capacity;
    if (len > XML_MAX_MEMBUF) {
        return JQW_XML_ERR_NOMEM;
    }
    /* Shrinking keeps the block while the slack is at most one step. With capacity 1000 and step
       100, len 50 leaves 950 spare, so the content moves to a block of capacity 150. The sum len +
       step cannot overflow here, because it is below the old capacity. */
    if (len < buf->length) {
        if (buf->step >= buf->capacity - len) {
            return JQW_XML_OK;
        }
        capacity = len + buf->step;
    } else {
        /* The null test matters for len 0: capacity 0 would already be enough, yet
           XML_MemBufAssign still needs a byte for the terminator. */
        if (buf->data != NULL && buf->capacity >= len) {
            return JQW_XML_OK;
        }
        /* Growth is added to the capacity, not to the length. With length 10, capacity 20, step
           100 and len 30, grow is 100 and the new capacity 120. If the sum would pass the limit,
           exactly len is taken instead. */
        u32 grow = len - buf->length > buf->step ? len - buf->length : buf->step;
        capacity = buf->capacity > XML_MAX_MEMBUF - grow ? len : buf->capacity + grow;
    }
    /* A new block is filled before the old one is freed, so a failure leaves the buffer as it was.
       This capacity does not count the terminator, hence the extra byte. */
    char *area = malloc((size_t)capacity + 1);
    /* The spare room is optional: a second attempt asks for just what the content needs. */
    if (area == NULL) {
        capacity = len;
        area = malloc((size_t)len + 1);
        if (area == NULL) {
            return JQW_XML_ERR_NOMEM;
        }
    }
    u32 keep = buf->length < len ? buf->length : len;
    if (keep > 0 && memcpy_s(area, (size_t)capacity + 1, buf->data, keep) != 0) {
        free(area);
        return JQW_XML_ERR_NOMEM;
    }
    area[keep] = '\0';
    free(buf->data);
    buf->data = area;
    buf->capacity = capacity;
    /* After a shrink the length must not exceed what was copied. */
    if (buf->length > keep) {
        buf->length = keep;
    }
    return JQW_XML_OK;
}

/* Replaces the content. A null text releases the block whatever len says, while an empty text
   leaves an allocated, terminated empty string. */
u32 XML_MemBufAssign(XML_MEMBUF *buf, const char *text, u32 len)
{
    if (buf == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    if (text == NULL) {
        XML_MembufDestroy(buf);
        return JQW_XML_OK;
    }
    u32 rc = Reserve(buf, len);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    if (len > 0 && memmove_s(buf->data, (size_t)buf->capacity + 1, text, len) != 0) {
        return JQW_XML_ERR_NOMEM;
    }
    buf->length = len;
    buf->data[len] = '\0';
    return JQW_XML_OK;
}

u32 XML_MemBufAssignStr(XML_MEMBUF *buf, const char *text)
{
    /* The length is checked as a size_t, before the cast to u32 could wrap it to a small number. */
    if (text != NULL && strlen(text) > XML_MAX_MEMBUF) {
        return JQW_XML_ERR_NOMEM;
    }
    return XML_MemBufAssign(buf, text, text != NULL ? (u32)strlen(text) : 0);
}

/* Inserts before pos, where pos equal to the length appends. A zero len succeeds without
   allocating, so data may still be null afterwards. */
u32 XML_MemBufInsert(XML_MEMBUF *buf, const char *text, u32 len, u32 pos)
{
    if (buf == NULL || text == NULL || pos > buf->length) {
        return JQW_XML_ERR_PARAM;
    }
    if (len == 0) {
        return JQW_XML_OK;
    }
    /* Compared by subtraction because length + len could wrap in 32 bits. */
    if (len > XML_MAX_MEMBUF - buf->length) {
        return JQW_XML_ERR_NOMEM;
    }
    u32 total = buf->length + len;
    u32 rc = Reserve(buf, total);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    size_t room = (size_t)buf->capacity + 1;
    /* Opens the gap. Source and target may overlap, hence memmove: inserting "cd" at 2 into "abef"
       first moves "ef" from offset 2 to 4. The terminator is not moved but written anew at the
       end. */
    if (buf->length > pos && memmove_s(buf->data + pos + len, room - pos - len, buf->data + pos,
                                       buf->length - pos) != 0) {
        return JQW_XML_ERR_NOMEM;
    }
    if (memcpy_s(buf->data + pos, room - pos, text, len) != 0) {
        return JQW_XML_ERR_NOMEM;
    }
    buf->length = total;
    buf->data[total] = '\0';
    return JQW_XML_OK;
}

u32 XML_MemBufAppendN(XML_MEMBUF *buf, const char *text, u32 len)
{
    return XML_MemBufInsert(buf, text, len, buf->length);
}

u32 XML_MemBufAppend(XML_MEMBUF *buf, char ch)
{
    return XML_MemBufAppendN(buf, &ch, 1);
}

u32 XML_MemBufAppendStr(XML_MEMBUF *buf, const char *text)
{
    if (buf == NULL || text == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    size_t len = strlen(text);
    if (len > XML_MAX_MEMBUF) {
        return JQW_XML_ERR_NOMEM;
    }
    return XML_MemBufAppendN(buf, text, (u32)len);
}

/* ---- the transforms' text ---- */

/* Text of a transform: grows geometrically and takes whole runs, so writing
   costs a copy per run and a few reallocations per document. data stays
   null until something is written. */
typedef struct {
    char *data;
    /* Bytes written so far. No terminator is stored until TransformMode finishes. */
    size_t length;
    size_t capacity; /* bytes of data, terminator included */
} XML_OUT;

static u32 OutGrow(XML_OUT *out, size_t len)
{
    if (len > XML_MAX_MEMBUF - out->length) {
        return JQW_XML_ERR_NOMEM;
    }
    /* The extra byte is for the terminator, which this capacity counts, unlike that of XML_MEMBUF. */
    size_t need = out->length + len + 1;
    size_t capacity = out->capacity < XML_MEMBUF_STEP ? XML_MEMBUF_STEP : out->capacity;
    while (capacity < need) {
        /* Above half the limit the exact need is taken, which ends the loop and keeps the doubling
           from overflowing a 32-bit size_t. */
        capacity = capacity > (size_t)XML_MAX_MEMBUF / 2 ? need : capacity * 2;
    }
    char *area = realloc(out->data, capacity);
    /* A failed realloc leaves the old block valid, so a smaller request can follow. If that fails
       too, out->data still points to the old block and TransformMode frees it. */
    if (area == NULL && capacity > need) {
        capacity = need;
        area = realloc(out->data, capacity);
    }
    if (area == NULL) {
        return JQW_XML_ERR_NOMEM;
    }
    out->data = area;
    out->capacity = capacity;
    return JQW_XML_OK;
}

static inline u32 OutPut(XML_OUT *out, const char *text, size_t len)
{
    /* Using >= rather than > reserves the terminator's byte: with capacity 8 and length 5, two
       bytes fit but three make the text grow. */
    if (len >= out->capacity - out->length) { /* also true while data is null */
        /* Nothing to write and nothing allocated yet: return before memcpy could be given a null
           target. */
        if (len == 0) {
            return JQW_XML_OK;
        }
        u32 rc = OutGrow(out, len);
        if (rc != JQW_XML_OK) {
            return rc;
        }
    }
    memcpy(out->data + out->length, text, len);
    out->length += len;
    return JQW_XML_OK;
}

/* The second argument must be a string literal, since sizeof on a pointer would give the pointer's
   size. */
#define OUT_LIT(out, lit) OutPut((out), (lit), sizeof(lit) - 1)

/* ---- escaping ---- */

/* True when the ampersand at s starts a reference that is kept as it is. */
static int KeptReference(const char *s, const char *semicolon)
{
    static const char *const named[] = {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"};
    /* Counts both the ampersand and the semicolon, so "&lt;" gives 4. The semicolon must therefore
       lie after s. */
    size_t len = (size_t)(semicolon - s) + 1;
    for (size_t i = 0; i < sizeof(named) / sizeof(named[0]); i++) {
        if (len == strlen(named[i]) && memcmp(s, named[i], len) == 0) {
            return 1;
        }
    }
    const char *r = s + 1;
    if (*r != '#') {
        return 0;
    }
    r++;
    /* Only a lower-case x introduces a hexadecimal reference, though its digits may have either
       case. */
    int hex = *r == 'x';
    if (hex) {
        r++;
    }
    unsigned long value = 0;
    int digits = 0;
    for (; r < semicolon; r++) {
        int d;
        if (*r >= '0' && *r <= '9') {
            d = *r - '0';
        } else if (hex && *r >= 'a' && *r <= 'f') {
            d = *r - 'a' + 10;
        } else if (hex && *r >= 'A' && *r <= 'F') {
            d = *r - 'A' + 10;
        } else {
            return 0;
        }
        /* Once the value is out of range it stops growing, so a long row of digits cannot overflow
           it. The digits are still checked. */
        if (value <= 0x10FFFF) {
            value = value * (hex ? 16u : 10u) + (unsigned long)d;
        }
        digits++;
    }
    /* "&#65;" gives 6 * 10 + 5 = 65 and is kept. "&#;" has no digits and "&#x110000;" is too
       large, so their ampersands are escaped. */
    return digits > 0 && value <= 0x10FFFF;
}

/* Characters the escaping stops at: the terminator and the five below. */
static const unsigned char g_special[256] = {
    [0] = 1, ['"'] = 1, ['\''] = 1, ['<'] = 1, ['>'] = 1, ['&'] = 1,
};

/* Writes plain stretches whole and replaces the special characters between them. "a<b" goes out as
   "a", "&lt;", "b". A null text writes nothing, and references already in the text are not escaped
   twice. */
static u32 PutEscaped(XML_OUT *out, const char *text)
{
    if (text == NULL) {
        return JQW_XML_OK;
    }
    const char *semicolon = NULL; /* next ';' at or after the current ampersand */
    int noSemicolon = 0;          /* none is left in the text */
    const char *run = text;
    for (;;) {
        const char *s = run;
        /* The terminator is marked in the table too, so this loop needs no length. The cast keeps
           bytes above 127 from becoming negative indexes. */
        while (!g_special[(unsigned char)*s]) {
            s++;
        }
        const char *entity;
        size_t entityLen;
        switch (*s) {
        case '\0': return OutPut(out, run, (size_t)(s - run));
        case '"': entity = "&quot;"; entityLen = 6; break;
        case '\'': entity = "&apos;"; entityLen = 6; break;
        case '<': entity = "&lt;"; entityLen = 4; break;
        case '>': entity = "&gt;"; entityLen = 4; break;
        default: /* '&' */
            /* The semicolon found last is reused until the scan has passed it, and a failed search
               is not repeated. Otherwise a text with many ampersands would be searched to its end
               for each one. */
            if (!noSemicolon && (semicolon == NULL || semicolon < s)) {
                semicolon = strchr(s, ';');
                noSemicolon = semicolon == NULL;
            }
            if (!noSemicolon && KeptReference(s, semicolon)) {
                entity = NULL;
                entityLen = 0;
            } else {
                entity = "&amp;";
                entityLen = 5;
            }
            break;
        }
        if (entity == NULL) {
            /* The ampersand stays: it belongs to the run. */
            u32 rc = OutPut(out, run, (size_t)(s + 1 - run));
            if (rc != JQW_XML_OK) {
                return rc;
            }
        } else {
            u32 rc = OutPut(out, run, (size_t)(s - run));
            if (rc == JQW_XML_OK) {
                rc = OutPut(out, entity, entityLen);
            }
            if (rc != JQW_XML_OK) {
                return rc;
            }
        }
        run = s + 1;
    }
}

/* ---- transforms ---- */

static u32 PutName(XML_OUT *out, const JQW_XML_NODE *rec)
{
    /* A missing name, of an element or an attribute, fails the whole transform. */
    if (rec->name == NULL || rec->name[0] == '\0') {
        return JQW_XML_ERR_PARAM;
    }
    u32 rc = JQW_XML_OK;
    if (rec->prefix != NULL) {
        rc = OutPut(out, rec->prefix, strlen(rec->prefix));
        if (rc == JQW_XML_OK) {
            rc = OUT_LIT(out, ":");
        }
    }
    return rc == JQW_XML_OK ? OutPut(out, rec->name, strlen(rec->name)) : rc;
}

/* Leaves the tag without its closing ">", because WriteElement picks between ">" and "/>" by the
   element's content. */
static u32 PutStartTag(XML_OUT *out, const JQW_XML_NODE *e)
{
    u32 rc = OUT_LIT(out, "<");
    if (rc == JQW_XML_OK) {
        rc = PutName(out, e);
    }
    for (const JQW_XML_NODE *a = e->firstAttr; a != NULL && rc == JQW_XML_OK; a = a->next) {
        rc = OUT_LIT(out, " ");
        if (rc == JQW_XML_OK) {
            rc = PutName(out, a);
        }
        if (rc == JQW_XML_OK) {
            rc = OUT_LIT(out, "=\"");
        }
        if (rc == JQW_XML_OK) {
            /* Values always stand in double quotes, and PutEscaped turns a quote inside them into
               "&quot;", so it cannot end the value early. A null value gives an empty one. */
            rc = PutEscaped(out, a->value);
        }
        if (rc == JQW_XML_OK) {
            rc = OUT_LIT(out, "\"");
        }
    }
    return rc;
}

static u32 PutEndTag(XML_OUT *out, const JQW_XML_NODE *e)
{
    u32 rc = OUT_LIT(out, "</");
    if (rc == JQW_XML_OK) {
        rc = PutName(out, e);
    }
    return rc == JQW_XML_OK ? OUT_LIT(out, ">\n") : rc;
}

/* Writes what one element contributes at its turn in the walk. End tags of elements with children
   are written later, when their last descendant leaf is reached. */
static u32 WriteElement(XML_OUT *out, const JQW_XML_NODE *top, const JQW_XML_NODE *e, int mode)
{
    u32 rc = JQW_XML_OK;
    if (e->name == NULL || e->name[0] == '\0') {
        return JQW_XML_ERR_PARAM;
    }
    if (mode != TRANSFORM_TAIL) {
        rc = PutStartTag(out, e);
        if (rc != JQW_XML_OK) {
            return rc;
        }
        /* Children take precedence: the value of an element that has any is not written. */
        if (e->firstChild != NULL) {
            rc = OUT_LIT(out, ">\n");
        } else if (e->value != NULL) {
            rc = OUT_LIT(out, ">");
            if (rc == JQW_XML_OK) {
                rc = PutEscaped(out, e->value);
            }
            if (rc == JQW_XML_OK) {
                rc = PutEndTag(out, e);
            }
        } else if (mode == TRANSFORM_FULL || (e != top && e->next != NULL)) {
            rc = OUT_LIT(out, "/>\n");
        } else {
            rc = OUT_LIT(out, ">\n");
        }
    }
    /* Only a leaf without a next sibling, other than the top, goes on to close elements. */
    if (rc != JQW_XML_OK || mode == TRANSFORM_HEAD || e->firstChild != NULL || e == top || e->next != NULL) {
        return rc;
    }
    /* A last leaf closes the chain of elements above it that end with it. */
    const JQW_XML_NODE *c = mode == TRANSFORM_FULL ? e->parent : e;
    /* In full mode the leaf has closed itself, so the chain starts at its parent. For a holding b
       and d, with c inside b, leaf c writes "</b>" and stops because d follows; leaf d then writes
       "</a>". */
    for (; c != NULL && rc == JQW_XML_OK; c = c->parent) {
        rc = PutEndTag(out, c);
        if (c == top || c->next != NULL) {
            break;
        }
    }
    return rc;
}

/* On success the caller owns the text and releases it with free. After a failure *text is null,
   provided the arguments were valid. */
static u32 TransformMode(JQW_XML_NODE *node, char **text, int mode)
{
    if (!XML_IsElement(node) || text == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    *text = NULL;
    XML_OUT out = {NULL, 0, 0};
    u32 rc = JQW_XML_OK;
    const JQW_XML_NODE *e = node;
    while (e != NULL && rc == JQW_XML_OK) {
        rc = WriteElement(&out, node, e, mode);
        e = XML_SubtreeNext(node, e);
    }
    if (rc != JQW_XML_OK) {
        free(out.data);
        return rc;
    }
    /* Data is still null if nothing was written, as for the tail of a node without children.
       Callers must expect success with a null text. */
    if (out.data != NULL) {
        out.data[out.length] = '\0'; /* OutGrow keeps room for it */
    }
    *text = out.data;
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_Transform(JQW_XML_NODE *node, char **text)
{
    return TransformMode(node, text, TRANSFORM_FULL);
}

/* For a holding b holding an empty c this gives the lines "<a>", "<b>" and "<c>", with the last
   leaf left open. */
NUVI_API u32 JQW_XML_TransformHead(JQW_XML_NODE *node, char **text)
{
    return TransformMode(node, text, TRANSFORM_HEAD);
}

/* For the same three elements this gives "</c>", "</b>" and "</a>", one to a line. */
NUVI_API u32 JQW_XML_TransformTail(JQW_XML_NODE *node, char **text)
{
    return TransformMode(node, text, TRANSFORM_TAIL);
}

/* Canonical form of path; a file still to be created resolves through its folder. */
static u32 CanonicalOutPath(const char *path, char *out, int size)
{
    if (OsRelPath(path, out, size) == 0) {
        return JQW_XML_OK;
    }
    const char *slash = strrchr(path, '/');
    const char *base = slash != NULL ? slash + 1 : path;
    /* These endings name a folder, not a file that could be created. */
    if (base[0] == '\0' || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) {
        return JQW_XML_ERR_OPEN;
    }
    char dir[XML_MAX_OUT_PATH + 1];
    /* The folder is "." for "out.xml", "/" for "/out.xml" and "logs" for "logs/out.xml". The root
       needs its own case, as copying the zero bytes before its slash would give an empty folder. */
    if (slash == NULL) {
        if (strcpy_s(dir, sizeof(dir), ".") != 0) {
            return JQW_XML_ERR_OPEN;
        }
    } else if (slash == path) {
        if (strcpy_s(dir, sizeof(dir), "/") != 0) {
            return JQW_XML_ERR_OPEN;
        }
    } else if (strncpy_s(dir, sizeof(dir), path, (size_t)(slash - path)) != 0) {
        return JQW_XML_ERR_OPEN;
    }
    char resolved[XML_MAX_OUT_PATH + 1];
    if (OsRelPath(dir, resolved, (int)sizeof(resolved)) != 0) {
        return JQW_XML_ERR_OPEN;
    }
    /* The root already ends in a slash; a second one would give "//out.xml". */
    const char *sep = strcmp(resolved, "/") == 0 ? "" : "/";
    /* The caller's buffer holds one character more than the limit, so a path that fits but is too
       long is caught by the length test. */
    if (snprintf_s(out, (size_t)size, (size_t)size - 1, "%s%s%s", resolved, sep, base) < 0 ||
        strlen(out) > XML_MAX_OUT_PATH) {
        return JQW_XML_ERR_OPEN;
    }
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_TransformFile(JQW_XML_NODE *node, const char *path)
{
    if (node == NULL || path == NULL || path[0] == '\0' || strnlen(path, XML_MAX_OUT_PATH + 1) > XML_MAX_OUT_PATH) {
        return JQW_XML_ERR_PARAM;
    }
    char *text = NULL;
    /* The text is complete before the file is opened. Mode "w+" empties an existing file, so a
       failed transform must end before that point. */
    u32 rc = JQW_XML_Transform(node, &text);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    char canonical[XML_MAX_OUT_PATH + 2];
    rc = CanonicalOutPath(path, canonical, (int)sizeof(canonical));
    if (rc == JQW_XML_OK) {
        FILE *f = OsFopen(canonical, "w+");
        if (f == NULL) {
            rc = JQW_XML_ERR_OPEN;
        } else {
            size_t len = text != NULL ? strlen(text) : 0;
            /* The cast loses nothing, because OutGrow keeps the text within XML_MAX_MEMBUF. */
            if (len > 0 && OsFwrite(text, 1, (u32)len, f) != len) {
                rc = JQW_XML_ERR_WRITE;
            }
            /* Buffered output may reach the file only on closing, so a failed close counts as a
               write error. The file is closed even after a short write. */
            if (OsFclose(f) != 0 && rc == JQW_XML_OK) {
                rc = JQW_XML_ERR_WRITE;
            }
        }
    }
    free(text);
    return rc;
}
