/*
 * Compact DOM of libnuvi_xml: element and attribute records with their texts
 * in monitored memory, a loader for files and texts and the tree operations.
 * Texts are copied exactly as they stand in the input. The parser keeps all
 * its state in one record per parse; trees are walked without recursion.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "hxml.h"
#include "nuvi_common.h"
#include "os_mem.h"
#include "secbnd.h"
#include "xml_scan.h"

/* Turns XML text into a linked tree of element and attribute records and offers calls to search,
   change, relink and free that tree. A load function obtains the input from a file, a copy or the
   caller's own buffer and hands it to Parse; the loop in ParseInput then chooses a step for each
   token, and the steps attach records to the tree. Names and values are separate heap copies owned
   by their record, so the tree does not depend on the input afterwards. Nothing here locks, so
   threads sharing a tree have to coordinate themselves. */
#define HXML_MEM_TYPE 0

/* Prints the failed condition and returns HXML_ERR_PARAM from the enclosing function, so it fits
   only functions that return a result code; the process goes on. */
#define HXML_ASSERT_RETURN(cond)                                                      \
    do {                                                                              \
        if (!(cond)) {                                                                \
            (void)PLOV_Printf("ASSERT: \"%s\" File: \"%s\" Line: %d", #cond, __FILE__, \
                              __LINE__);                                              \
            return HXML_ERR_PARAM;                                                    \
        }                                                                             \
    } while (0)

/* MODE_BETWEEN is 0, so the cleared parser record starts in it; text is refused there.
   MODE_CONTENT follows the ">" of a start tag and is where text is accepted. MODE_ATTRS means that
   a start tag is still unfinished and the token already read should be an attribute name. */
enum { MODE_BETWEEN = 0, MODE_CONTENT = 1, MODE_ATTRS = 2 };

/* cursor and tok point into input, which therefore has to stay in place until the parse ends.
   current is the record attached last or, after an end tag, the element just closed; together with
   bit 0 of levels it decides whether the next record becomes a child or a sibling. */
typedef struct {
    char *input;
    const char *cursor;
    const char *end;
    XML_SCAN_TOKEN tok;
    int inputBorrowed;
    hxmlNode *root;
    hxmlNode *current; /* element being attached to */
    u64 levels;        /* bit 0: the current element is open and has no child yet */
    int mode;
    int depth;              /* open elements */
    hxmlAttribute *lastAttr; /* last attribute of current while mode is MODE_ATTRS */
} hxmlParser;

static void *HxmlAlloc(size_t size)
{
    /* The allocator takes a u32, so a larger size would be cut by the cast: 4294967296 would turn
       into 0. */
    if (size == 0 || size > UINT32_MAX) {
        return NULL;
    }
    return OSMemTypeMallocMon((u32)size, HXML_MEM_TYPE, 0, __LINE__, __FILE__);
}

static void HxmlFree(void *p)
{
    if (p != NULL) {
        (void)OSMemTypeFreeMon(p, HXML_MEM_TYPE, 0, __LINE__, __FILE__);
    }
}

/* Makes a terminated copy of len bytes that need no terminator themselves. An empty span gives an
   allocated "" and not NULL, so NULL from here means failure. */
static char *CopySpan(const char *s, size_t len)
{
    /* len + 1 still has to fit the allocator's 32-bit size. */
    if (len >= UINT32_MAX) {
        return NULL;
    }
    char *copy = HxmlAlloc(len + 1);
    if (copy == NULL) {
        return NULL;
    }
    if (len > 0 && memcpy_s(copy, len + 1, s, len) != 0) {
        HxmlFree(copy);
        return NULL;
    }
    copy[len] = '\0';
    return copy;
}

/* ---- texts ---- */

NUVI_API char *hxmlCloneDOMString(const char *text)
{
    return text != NULL ? PLOV_StrDupEx(text, __LINE__, __FILE__) : NULL;
}

NUVI_API void hxmlFreeDOMString(char *text)
{
    HxmlFree(text);
}

/* The copy is made before the old text is freed. A failed allocation therefore leaves the field as
   it was, and text may even point into the old value. NULL clears the field. */
static int SetText(char **field, const char *text)
{
    char *copy = NULL;
    if (text != NULL) {
        copy = PLOV_StrDupEx(text, __LINE__, __FILE__);
        if (copy == NULL) {
            return HXML_ERR_NOMEM;
        }
    }
    HxmlFree(*field);
    *field = copy;
    return HXML_OK;
}

/* ---- records ---- */

NUVI_API int hxmlNode_createNode(hxmlNode **node)
{
    if (node == NULL) {
        return HXML_ERR_PARAM;
    }
    hxmlNode *n = HxmlAlloc(sizeof(hxmlNode));
    if (n == NULL) {
        return HXML_ERR_NOMEM;
    }
    (void)memset_s(n, sizeof(*n), 0, sizeof(*n));
    *node = n;
    return HXML_OK;
}

NUVI_API int hxmlAttribute_CreateAttr(hxmlAttribute **attr)
{
    if (attr == NULL) {
        return HXML_ERR_PARAM;
    }
    hxmlAttribute *a = HxmlAlloc(sizeof(hxmlAttribute));
    if (a == NULL) {
        return HXML_ERR_NOMEM;
    }
    (void)memset_s(a, sizeof(*a), 0, sizeof(*a));
    *attr = a;
    return HXML_OK;
}

/* Takes the address of the name field, not the node. The field must hold NULL or heap text,
   because its old content is freed. */
NUVI_API int hxmlNode_SetName(char **nameField, const char *name)
{
    HXML_ASSERT_RETURN(nameField != NULL);
    return SetText(nameField, name);
}

NUVI_API int hxmlAttribute_SetName(char **nameField, const char *name)
{
    HXML_ASSERT_RETURN(nameField != NULL);
    return SetText(nameField, name);
}

NUVI_API int hxmlNode_initValue(hxmlNode *node, const char *text)
{
    HXML_ASSERT_RETURN(node != NULL);
    return SetText(&node->value, text);
}

/* Overwrites the value in place when the new text is no longer than the current one, otherwise
   replaces the block. With "true" stored, room is 5 and "yes" fits; after that room is 4, so going
   back to "true" allocates again. A pointer from hxmlNode_getValue should not be kept across this
   call. */
NUVI_API int hxmlNode_changeValue(hxmlNode *node, const char *text)
{
    HXML_ASSERT_RETURN(node != NULL);
    if (text != NULL && node->value != NULL) {
        size_t room = strlen(node->value) + 1;
        if (strlen(text) < room) {
            return strcpy_s(node->value, room, text) == 0 ? HXML_OK : HXML_ERR_NOMEM;
        }
    }
    return SetText(&node->value, text);
}

/* Does not unlink the attribute; hxmlNode_removeSingleAttr does that first. */
NUVI_API void hxmlAttribute_FreeSingleAttr(hxmlAttribute *attr)
{
    if (attr == NULL) {
        return;
    }
    HxmlFree(attr->name);
    HxmlFree(attr->value);
    HxmlFree(attr);
}

NUVI_API void hxmlAttribute_free(hxmlAttribute *attr)
{
    while (attr != NULL) {
        /* next has to be read before the record holding it is freed. */
        hxmlAttribute *next = attr->next;
        hxmlAttribute_FreeSingleAttr(attr);
        attr = next;
    }
}

/* Frees the record with its name and value only. Attributes and children have to be released or
   moved elsewhere beforehand, or nothing points to them any more. */
NUVI_API void hxmlNode_FreeSingleNode(hxmlNode *node)
{
    if (node == NULL) {
        return;
    }
    HxmlFree(node->name);
    HxmlFree(node->value);
    HxmlFree(node);
}

/* Frees node, the siblings after it and everything below them. Earlier siblings and the parent
   keep their links to node, so a node inside a living tree has to be unlinked first. */
NUVI_API void hxmlNode_free(hxmlNode *node)
{
    if (node == NULL) {
        return;
    }
    /* Post-order without recursion over node, its followers and their subtrees. */
    hxmlNode *topParent = node->parent;
    hxmlNode *cur = node;
    while (cur != NULL) {
        if (cur->firstChild != NULL) {
            hxmlNode *child = cur->firstChild;
            /* Cutting the link makes the parent look like a leaf when the walk climbs back to it,
               so it is freed then and not descended into again. */
            cur->firstChild = NULL;
            cur = child;
            continue;
        }
        /* For a with children b and c the order is b, c, a: b leads to its follower c, and c has
           none and leads up to a. The comparison with topParent stops the climb before it reaches
           the parent of the starting node. */
        hxmlNode *next = cur->next != NULL ? cur->next : (cur->parent != topParent ? cur->parent : NULL);
        hxmlAttribute_free(cur->firstAttr);
        hxmlNode_FreeSingleNode(cur);
        cur = next;
    }
}

/* ---- tree ---- */

/* Last node of the chain that starts at node; every node of it gets parent. */
static hxmlNode *AdoptChain(hxmlNode *node, hxmlNode *parent)
{
    hxmlNode *tail = node;
    tail->parent = parent;
    while (tail->next != NULL) {
        tail = tail->next;
        tail->parent = parent;
    }
    return tail;
}

/* Puts child, with all siblings chained after it, in front of the existing children: x, y added to
   a parent holding c gives x, y, c. The chain is not detached from an earlier place, so the caller
   has to unlink it first. Afterwards it is freed along with the parent. */
NUVI_API int hxmlNode_AppendFirstChild(hxmlNode *child, hxmlNode *parent)
{
    if (child == NULL || parent == NULL || child == parent) {
        return HXML_ERR_PARAM;
    }
    hxmlNode *former = parent->firstChild;
    hxmlNode *tail = AdoptChain(child, parent);
    child->prev = NULL;
    /* If child already heads the list, the chain is the list itself, and linking its tail to it
       would form a ring. */
    if (former != NULL && former != child) {
        tail->next = former;
        former->prev = tail;
    }
    parent->firstChild = child;
    return HXML_OK;
}

/* Inserts node and the siblings chained after it behind after: with a, d in the tree, adding b, c
   gives a, b, c, d. As with AppendFirstChild, the chain must already be unlinked from its old
   place. */
NUVI_API int hxmlNode_AppendNextSibling(hxmlNode *node, hxmlNode *after)
{
    if (node == NULL || after == NULL || node == after) {
        return HXML_ERR_PARAM;
    }
    hxmlNode *following = after->next;
    hxmlNode *tail = AdoptChain(node, after->parent);
    node->prev = after;
    after->next = node;
    /* When node already follows after, the chain includes everything behind it and there is
       nothing to reconnect. */
    if (following != NULL && following != node) {
        tail->next = following;
        following->prev = tail;
    }
    return HXML_OK;
}

NUVI_API int hxmlNode_AppendAttr(hxmlAttribute *attr, hxmlNode *node)
{
    if (attr == NULL || node == NULL) {
        return HXML_ERR_PARAM;
    }
    attr->owner = node;
    /* link points at the pointer to change, so an empty list needs no case of its own. Walking to
       the end keeps the attributes in the order they were added. */
    hxmlAttribute **link = &node->firstAttr;
    while (*link != NULL) {
        link = &(*link)->next;
    }
    *link = attr;
    return HXML_OK;
}

/* Takes node out together with its subtree and closes the gap between its neighbours. */
static void UnlinkNode(hxmlNode *node)
{
    if (node->prev != NULL) {
        node->prev->next = node->next;
    } else if (node->parent != NULL && node->parent->firstChild == node) {
        node->parent->firstChild = node->next;
    }
    if (node->next != NULL) {
        node->next->prev = node->prev;
    }
    /* Clearing next matters to hxmlNode_free, which would otherwise go on to free the following
       siblings as well. */
    node->parent = node->next = node->prev = NULL;
}

/* Only unlinks; the caller owns the child and its subtree from here on and frees them with
   hxmlNode_free. removed may be NULL. */
NUVI_API int hxmlNode_removeChild(hxmlNode *parent, hxmlNode *child, hxmlNode **removed)
{
    if (parent == NULL || child == NULL) {
        return HXML_ERR_PARAM;
    }
    if (child->parent != parent) {
        return HXML_ERR_NOT_FOUND;
    }
    UnlinkNode(child);
    if (removed != NULL) {
        *removed = child;
    }
    return HXML_OK;
}

/* Despite the name, the children go too: node is unlinked and then freed with its whole subtree,
   while its siblings stay. */
NUVI_API int hxmlNode_removeSingleNode(hxmlNode *node)
{
    if (node == NULL) {
        return HXML_ERR_PARAM;
    }
    UnlinkNode(node);
    hxmlNode_free(node);
    return HXML_OK;
}

/* Unlinks the attribute from its owner's list, if it has an owner, and frees it; the pointer is
   invalid afterwards. */
NUVI_API void hxmlNode_removeSingleAttr(hxmlAttribute *attr)
{
    if (attr == NULL) {
        return;
    }
    if (attr->owner != NULL) {
        for (hxmlAttribute **link = &attr->owner->firstAttr; *link != NULL; link = &(*link)->next) {
            if (*link == attr) {
                *link = attr->next;
                break;
            }
        }
    }
    hxmlAttribute_FreeSingleAttr(attr);
}

NUVI_API bool hxmlNode_hasChild(hxmlNode *node)
{
    return node != NULL && node->firstChild != NULL;
}

NUVI_API hxmlNode *hxmlNode_getChild(hxmlNode *node)
{
    return node != NULL ? node->firstChild : NULL;
}

/* Returns the node's own text, not a copy; the caller must not free it. An element read without
   text has NULL here. */
NUVI_API char *hxmlNode_getValue(hxmlNode *node)
{
    return node != NULL ? node->value : NULL;
}

/* Counts direct children only and walks the list on each call, so keep the result rather than
   calling it in a loop condition. */
NUVI_API int hxmlNode_GetNumOfChildNode(hxmlNode *node)
{
    int n = 0;
    for (hxmlNode *c = node != NULL ? node->firstChild : NULL; c != NULL; c = c->next) {
        n++;
    }
    return n;
}

/* Looks at direct children only and returns the first whose full name matches, prefix and case
   included. *child becomes NULL when nothing matches but is not touched on a parameter error. */
NUVI_API int hxmlNode_GetChildNodeByName(hxmlNode *node, const char *name, hxmlNode **child)
{
    if (node == NULL || name == NULL || child == NULL) {
        return HXML_ERR_PARAM;
    }
    for (hxmlNode *c = node->firstChild; c != NULL; c = c->next) {
        if (c->name != NULL && strcmp(c->name, name) == 0) {
            *child = c;
            return HXML_OK;
        }
    }
    *child = NULL;
    return HXML_ERR_NOT_FOUND;
}

NUVI_API int hxmlNode_GetAttributeByName(hxmlNode *node, const char *name, hxmlAttribute **attr)
{
    if (node == NULL || name == NULL || attr == NULL) {
        return HXML_ERR_PARAM;
    }
    for (hxmlAttribute *a = node->firstAttr; a != NULL; a = a->next) {
        if (a->name != NULL && strcmp(a->name, name) == 0) {
            *attr = a;
            return HXML_OK;
        }
    }
    *attr = NULL;
    return HXML_ERR_NOT_FOUND;
}

/* Ignores the prefix of the stored name but not one in name: a stored "soap:Body" matches "Body"
   and not "soap:Body". The cut is at the first colon, so "a:b:c" is compared as "b:c". */
NUVI_API bool hxmlNode_matchByName(char **nameField, const char *name)
{
    if (nameField == NULL || *nameField == NULL || name == NULL) {
        return false;
    }
    const char *colon = strchr(*nameField, ':');
    return strcmp(colon != NULL ? colon + 1 : *nameField, name) == 0;
}

/* Gives the next node in document order. In a tree where a holds b and d, and b holds c, the calls
   yield a, b, c, d and then NULL; c has no follower, so the loop climbs to b and takes d. The walk
   is not bounded by the node it started from and continues with that node's later siblings. */
NUVI_API hxmlNode *node_iterator(hxmlNode *node)
{
    if (node == NULL) {
        return NULL;
    }
    if (node->firstChild != NULL) {
        return node->firstChild;
    }
    for (; node != NULL; node = node->parent) {
        if (node->next != NULL) {
            return node->next;
        }
    }
    return NULL;
}

/* ---- scanning ---- */

/* What the compact DOM refuses between tokens that the main parser skips. */
#define HXML_SCAN_RULES (XML_SCAN_LATE_DECL_IS_ERROR | XML_SCAN_COMMENT_END_AFTER_START)

/* Decides where a run of name or text characters stops. The characters "]", "-" and "/" stop it
   only as the start of "]]>", "-->" or "/>", so "a-b" and "a/b" each remain one token. */
static int EndsRun(const char *c, const char *end)
{
    switch (*c) {
    case ' ': case '"': case '\'': case '<': case '=': case '>':
        return 1;
    case ']':
        return XML_SCAN_STARTS(c, end, "]]>");
    case '-':
        return XML_SCAN_STARTS(c, end, "-->");
    case '/':
        return XML_SCAN_STARTS(c, end, "/>");
    default:
        return 0;
    }
}

/* Callback for the shared scanner. It has no failure case; at the latest the run stops at the end
   of the input. */
static int RunEnd(const char *from, const char *end, const char **stop)
{
    const char *e = from;
    while (e < end && !EndsRun(e, end)) {
        e++;
    }
    *stop = e;
    return 0;
}

/* Replaces p->tok and moves p->cursor. Reaching the end of the input is not reported as an error,
   so callers look at tok.present where they need a token. */
static int NextToken(hxmlParser *p)
{
    return XML_ScanNextToken(&p->tok, &p->cursor, p->end, HXML_SCAN_RULES, RunEnd) == 0 ? HXML_OK
                                                                                        : HXML_ERR_SYNTAX;
}

static int TokenIs(const hxmlParser *p, const char *lit)
{
    return XML_ScanTokenIs(&p->tok, lit);
}

/* True when the token begins a run rather than being punctuation; the steps use it for element and
   attribute names. */
static int TokenIsName(const hxmlParser *p)
{
    if (!p->tok.present || p->tok.length == 0) {
        return 0;
    }
    return !EndsRun(p->tok.text, p->end) && !(p->tok.length == 1 && p->tok.text[0] == '<') && !TokenIs(p, "</");
}

/* ---- steps ---- */

static void Attach(hxmlParser *p, hxmlNode *rec, int open)
{
    if (p->current == NULL) {
        /* The first record becomes the root and needs no links. */
        p->levels = open ? 1u : 0u;
    } else if (p->levels & 1u) {
        rec->parent = p->current;
        p->current->firstChild = rec;
        p->levels = (p->levels << 1) | (u64)(open ? 1 : 0);
    } else {
        /* The current element is finished, so rec follows it under the same parent. After a
           finished root that parent is NULL, and a further top-level element becomes a sibling of
           the root. */
        rec->parent = p->current->parent;
        rec->prev = p->current;
        p->current->next = rec;
        if (open) {
            p->levels = (p->levels << 1) | 1u;
        }
    }
    p->current = rec;
    if (open) {
        p->depth++;
    }
}

/* Marks the current element as finished, so the next record becomes its sibling and text is
   refused until another start tag has been read. */
static void Complete(hxmlParser *p)
{
    p->levels &= ~(u64)1;
    p->depth--;
    p->mode = MODE_BETWEEN;
}

static int OpenElement(hxmlParser *p)
{
    /* The limit is tested before a record is created, so at full depth even an element without
       content is refused. */
    if (p->depth >= HXML_MAX_DEPTH || NextToken(p) != HXML_OK || !TokenIsName(p)) {
        return HXML_ERR_SYNTAX;
    }
    /* The first element uses the record that ParseInput created in advance; later ones get their
       own. */
    hxmlNode *rec = p->root;
    if (p->current != NULL && hxmlNode_createNode(&rec) != HXML_OK) {
        return HXML_ERR_NOMEM;
    }
    rec->name = CopySpan(p->tok.text, p->tok.length);
    if (rec->name == NULL || NextToken(p) != HXML_OK || !p->tok.present) {
        /* Not attached yet, so the tree would not free it. The root record is left to the cleanup
           in ParseInput. */
        if (rec != p->root) {
            hxmlNode_FreeSingleNode(rec);
        }
        return HXML_ERR_BODY;
    }
    if (TokenIs(p, "/>")) {
        Attach(p, rec, 0);
        p->mode = MODE_BETWEEN;
    } else {
        Attach(p, rec, 1);
        /* Any token other than ">" is taken to be an attribute name and stays in p->tok for
           AttributeStep. */
        p->mode = TokenIs(p, ">") ? MODE_CONTENT : MODE_ATTRS;
        p->lastAttr = NULL;
    }
    return HXML_OK;
}

/* Reads one attribute. On entry p->tok already holds its name, and on return it holds the next
   name, or the tag has ended. For x="1" y='2' the first call stores x with "1" and leaves y as the
   token for the second. */
static int AttributeStep(hxmlParser *p)
{
    if (!TokenIsName(p)) {
        return HXML_ERR_SYNTAX;
    }
    hxmlAttribute *attr = NULL;
    if (hxmlAttribute_CreateAttr(&attr) != HXML_OK) {
        return HXML_ERR_NOMEM;
    }
    int rc = HXML_OK;
    attr->name = CopySpan(p->tok.text, p->tok.length);
    if (attr->name == NULL) {
        rc = HXML_ERR_BODY;
    } else if (NextToken(p) != HXML_OK || !TokenIs(p, "=") || NextToken(p) != HXML_OK ||
               !(TokenIs(p, "\"") || TokenIs(p, "'"))) {
        rc = HXML_ERR_SYNTAX;
    } else {
        /* Looks for the same kind of quote that opened the value, so the other kind, "<" and ">"
           may all occur inside it. */
        const char *close = memchr(p->cursor, p->tok.text[0], (size_t)(p->end - p->cursor));
        if (close == NULL) {
            rc = HXML_ERR_SYNTAX;
        } else {
            attr->value = CopySpan(p->cursor, (size_t)(close - p->cursor));
            rc = attr->value != NULL ? HXML_OK : HXML_ERR_BODY;
            p->cursor = close + 1;
        }
    }
    if (rc != HXML_OK) {
        hxmlAttribute_FreeSingleAttr(attr);
        return rc;
    }
    /* Appended after the last one read: no walk over the list. */
    attr->owner = p->current;
    /* From here on the attribute belongs to the tree, so the error returns below leave it to the
       cleanup in ParseInput. */
    if (p->lastAttr == NULL) {
        p->current->firstAttr = attr;
    } else {
        p->lastAttr->next = attr;
    }
    p->lastAttr = attr;
    if (NextToken(p) != HXML_OK || !p->tok.present) {
        return HXML_ERR_SYNTAX;
    }
    if (p->tok.text[0] == '<' && !TokenIs(p, "/>")) {
        return HXML_ERR_BODY;
    }
    if (TokenIs(p, "/>")) {
        Complete(p);
        return HXML_OK;
    }
    if (TokenIs(p, ">")) {
        p->mode = MODE_CONTENT;
        return HXML_OK;
    }
    return TokenIsName(p) ? HXML_OK : HXML_ERR_SYNTAX;
}

/* The token is not terminated, so lengths are compared before the bytes; this keeps "ab" from
   matching "abc". */
static int NameMatches(const hxmlParser *p, const hxmlNode *element)
{
    return element->name != NULL && TokenIsName(p) && strlen(element->name) == p->tok.length &&
           memcmp(element->name, p->tok.text, p->tok.length) == 0;
}

/* Stores the text of the current element and also consumes its end tag, so CloseStep does not run
   for such an element. Because "</" has to follow the text, an element holding text followed by a
   child is refused. */
static int TextStep(hxmlParser *p)
{
    if (!(p->levels & 1u)) {
        return HXML_ERR_SYNTAX;
    }
    hxmlNode *element = p->current;
    const char *lt = memchr(p->tok.text, '<', (size_t)(p->end - p->tok.text));
    if (lt == NULL) {
        return HXML_ERR_SYNTAX;
    }
    /* The span runs up to the "<", so blanks at the end of the text are kept: "<a>hi </a>" gives
       "hi ". */
    char *value = CopySpan(p->tok.text, (size_t)(lt - p->tok.text));
    if (value == NULL) {
        return HXML_ERR_BODY;
    }
    HxmlFree(element->value);
    element->value = value;
    p->cursor = lt;
    if (NextToken(p) != HXML_OK || !TokenIs(p, "</")) {
        return HXML_ERR_BODY;
    }
    if (NextToken(p) != HXML_OK || !NameMatches(p, element)) {
        return HXML_ERR_SYNTAX;
    }
    if (NextToken(p) != HXML_OK || !TokenIs(p, ">")) {
        return HXML_ERR_BODY;
    }
    Complete(p);
    return HXML_OK;
}

static int CloseStep(hxmlParser *p)
{
    hxmlNode *element = p->current;
    if (element == NULL) {
        return HXML_ERR_SYNTAX;
    }
    /* With bit 0 clear, current is a finished child, so the end tag belongs to its parent. With
       bit 0 set, as in "<a></a>", it closes current itself. */
    if (!(p->levels & 1u)) {
        element = element->parent;
        if (element == NULL) {
            return HXML_ERR_SYNTAX;
        }
        p->current = element;
        p->levels >>= 1;
    }
    p->levels &= ~(u64)1;
    if (NextToken(p) != HXML_OK || !NameMatches(p, element) || NextToken(p) != HXML_OK || !TokenIs(p, ">")) {
        return HXML_ERR_SYNTAX;
    }
    Complete(p);
    return HXML_OK;
}

/* Runs the parse and returns the tree only on success. HXML_OK means the input ended right after
   the last tag; HXML_END means the scanner went on from there and found no further token. Both
   come with a tree, so callers have to accept both. */
static int ParseInput(hxmlParser *p, hxmlNode **out)
{
    if (hxmlNode_createNode(&p->root) != HXML_OK) {
        return HXML_ERR_NOMEM;
    }
    int rc = XML_ScanProlog(&p->cursor, p->end, HXML_SCAN_RULES) == 0 ? HXML_OK : HXML_ERR_SYNTAX;
    int result = HXML_OK;
    while (rc == HXML_OK && p->cursor < p->end) {
        /* The attribute name has already been read, so no new token may be fetched before this
           step. */
        if (p->mode == MODE_ATTRS) {
            rc = AttributeStep(p) == HXML_OK ? HXML_OK : HXML_ERR_BODY;
            continue;
        }
        rc = NextToken(p);
        if (rc != HXML_OK) {
            rc = HXML_ERR_BODY;
            break;
        }
        if (!p->tok.present) {
            result = HXML_END;
            break;
        }
        if (TokenIs(p, "</")) {
            rc = CloseStep(p);
        } else if (TokenIs(p, "<")) {
            rc = OpenElement(p);
        } else if (p->mode == MODE_CONTENT) {
            rc = TextStep(p);
        } else {
            rc = HXML_ERR_SYNTAX;
        }
        /* Callers see one code for malformed content, whichever step refused it; a lack of memory
           reported by a step at this point keeps its own code. */
        if (rc != HXML_OK && rc != HXML_ERR_NOMEM) {
            rc = HXML_ERR_BODY;
        }
    }
    if (rc == HXML_OK && p->mode == MODE_ATTRS) {
        rc = HXML_ERR_BODY; /* the input ended inside a start tag */
    }
    /* The input held no element at all, so the root record is still empty. */
    if (rc == HXML_OK && p->current == NULL) {
        rc = HXML_ERR_SYNTAX;
    }
    if (rc != HXML_OK) {
        /* Attached records are reachable from the root as descendants or later siblings, so this
           one call releases all of them. */
        hxmlNode_free(p->root);
        return rc;
    }
    *out = p->root;
    return result;
}

/* Takes over input unless borrowed is set, and frees it on success and on failure alike. That is
   possible because the records hold copies of their texts. */
static int Parse(hxmlNode **root, char *input, size_t len, int borrowed)
{
    hxmlParser parser;
    (void)memset_s(&parser, sizeof(parser), 0, sizeof(parser));
    parser.input = input;
    parser.cursor = input;
    parser.end = input + len;
    parser.inputBorrowed = borrowed;
    int rc = ParseInput(&parser, root);
    if (!parser.inputBorrowed) {
        HxmlFree(parser.input);
    }
    return rc;
}

static int ReadFile(const char *path, char **text, size_t *len)
{
    FILE *f = PLOV_Fopen(path, "rb");
    if (f == NULL) {
        return HXML_ERR_OPEN;
    }
    int rc = HXML_ERR_SYNTAX;
    char *buf = NULL;
    i32 size = PLOV_Fseek(f, 0, SEEK_END) == 0 ? PLOV_Ftell(f) : -1;
    /* The upper bound leaves room for the terminator. An empty file, or one whose size cannot be
       read, ends as HXML_ERR_SYNTAX with *text set to NULL. */
    if (size > 0 && size < INT32_MAX) {
        buf = HxmlAlloc((size_t)size + 1);
        if (buf == NULL) {
            rc = HXML_ERR_NOMEM;
        } else if (PLOV_Fseek(f, 0, SEEK_SET) != 0) {
            HxmlFree(buf);
            buf = NULL;
        } else {
            u32 got = PLOV_Fread(buf, 1, (u32)size, f);
            /* Terminated at the count actually read, so a short read does not leave uninitialised
               bytes in the text. */
            buf[got] = '\0';
            *len = strlen(buf); /* a NUL byte ends the text */
            rc = HXML_OK;
        }
    }
    (void)PLOV_Fclose(f);
    *text = buf;
    return rc;
}

/* isFile selects whether pathOrText is a path or the XML itself. *root is cleared before the input
   is read, so a later failure leaves it NULL. On success the caller frees the tree with
   hxmlNode_free. */
NUVI_API int Parser_LoadDocument(hxmlNode **root, const char *pathOrText, u32 isFile)
{
    if (root == NULL || pathOrText == NULL) {
        return HXML_ERR_PARAM;
    }
    *root = NULL;
    char *input;
    size_t len;
    if (isFile) {
        int rc = ReadFile(pathOrText, &input, &len);
        if (rc != HXML_OK) {
            return rc;
        }
    } else {
        input = hxmlCloneDOMString(pathOrText);
        if (input == NULL) {
            return HXML_ERR_NOMEM;
        }
        len = strlen(input);
    }
    return Parse(root, input, len, 0);
}

/* Parses the caller's buffer directly. It is neither freed nor kept, so the caller may release it
   once this returns. */
NUVI_API int Parser_LoadBuffer(hxmlNode **root, char *text)
{
    if (root == NULL || text == NULL) {
        return HXML_ERR_PARAM;
    }
    *root = NULL;
    return Parse(root, text, strlen(text), 1);
}

NUVI_API int hxmlLoadDocumentEx(const char *path, hxmlNode **root)
{
    if (path == NULL || root == NULL) {
        return HXML_ERR_PARAM;
    }
    return Parser_LoadDocument(root, path, 1);
}

NUVI_API hxmlNode *hxmlLoadDocument(const char *path)
{
    hxmlNode *root = NULL;
    int rc = hxmlLoadDocumentEx(path, &root);
    /* HXML_END also carries a complete tree, for example when something skippable follows the last
       tag. The reason for a NULL result is lost here; hxmlLoadDocumentEx returns it. */
    return (rc == HXML_OK || rc == HXML_END) ? root : NULL;
}

NUVI_API int hxmlParseBufferEx(const char *text, hxmlNode **root)
{
    if (text == NULL || root == NULL || text[0] == '\0') {
        return HXML_ERR_PARAM;
    }
    return Parser_LoadDocument(root, text, 0);
}

NUVI_API hxmlNode *hxmlParseBuffer(const char *text)
{
    hxmlNode *root = NULL;
    int rc = hxmlParseBufferEx(text, &root);
    return (rc == HXML_OK || rc == HXML_END) ? root : NULL;
}

/* Like hxmlParseBuffer but without the working copy. Text that does not begin with "<" after
   optional blanks, or has no ">" behind it, is turned away before any record is allocated. */
NUVI_API hxmlNode *hxmlParseBufferWithNoCopy(char *text)
{
    if (text == NULL) {
        return NULL;
    }
    const char *c = text;
    while (XML_ScanIsSpace(*c)) {
        c++;
    }
    if (*c != '<' || strchr(c, '>') == NULL) {
        return NULL;
    }
    hxmlNode *root = NULL;
    int rc = Parser_LoadBuffer(&root, text);
    return (rc == HXML_OK || rc == HXML_END) ? root : NULL;
}
