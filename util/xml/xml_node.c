/*
 * Main DOM of libnuvi_xml: memory sessions, records and their texts, tree
 * links, the name table of root elements, attributes, typed values, path
 * lookup, cloning, hooks and the version. The parser (xml_parser.c) and the
 * text output (xml_output.c) build on these.
 *
 * Memory rule: a record and every text it owns come from the record's own
 * session when it has one, else from the heap; so a record is released the
 * same way wherever it is linked later. The parser stores a heap element's
 * texts, its attributes and their texts behind the element's fields in one
 * block: what lies inside that block is never freed on its own.
 */
#include <limits.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "secbnd.h"
#include "xml_internal.h"

/* Records are allocated only up to the fields their type uses. An attribute ends before prev, so
   prev and what follows it must never be read or written on one; an element ends before nameTable.
   Moving fields in JQW_XML_NODE changes these sizes. */
#define XML_ATTR_RECORD_SIZE offsetof(JQW_XML_NODE, prev)
#define XML_ELEMENT_RECORD_SIZE offsetof(JQW_XML_NODE, nameTable)
#define XML_ROOT_RECORD_SIZE sizeof(JQW_XML_NODE)
/* Must be a power of two, since the rounding in XML_MemSpecialMalloc uses it as a bit mask. */
#define XML_CARVE_ALIGN 8u
#define XML_VALUE_TEXT 32 /* typed values: at most 31 characters */
#define XML_LOG_TEXT 512

/* ---- sessions ---- */

XML_MEM_SESSION *XML_MemSessionBegin(int size)
{
    if (size <= 0) {
        return NULL;
    }
    /* Header and data share one allocation, so one free releases a chunk. The zeroed header also
       gives the null next, owner, open and last that mean a fresh session. */
    XML_MEM_SESSION *chunk = calloc(1, sizeof(XML_MEM_SESSION) + (size_t)size);
    if (chunk == NULL) {
        return NULL;
    }
    chunk->pos = (char *)(chunk + 1);
    chunk->left = (size_t)size;
    chunk->size = (size_t)size;
    return chunk;
}

/* Carves size bytes from the first chunk with room and adds a larger chunk when none has any.
   Blocks are never returned singly; they live until XML_MemSessionEnd. A size of 13 takes 16
   bytes. The upper limit keeps the rounded size within int range. */
void *XML_MemSpecialMalloc(XML_MEM_SESSION *session, int size)
{
    if (session == NULL || size <= 0 || size > INT_MAX - (int)XML_CARVE_ALIGN) {
        return NULL;
    }
    /* Blocks hold records with pointers: keep every carve 8-byte aligned. */
    size_t want = ((size_t)size + XML_CARVE_ALIGN - 1) & ~(size_t)(XML_CARVE_ALIGN - 1);
    /* First fit over the chain. Chunks only ever shrink, so those too full
       for the smallest carve are passed once and never walked again. */
    XML_MEM_SESSION *chunk = session->open != NULL ? session->open : session;
    /* Stops at the last chunk even if that one is full, so open never becomes null and a later
       walk still has a place to start. */
    while (chunk->next != NULL && chunk->left < XML_CARVE_ALIGN) {
        chunk = chunk->next;
    }
    session->open = chunk;
    /* A chunk too small for this request may still serve a smaller one later, so open is not moved
       past it here. */
    for (; chunk != NULL; chunk = chunk->next) {
        if (chunk->left >= want) {
            void *block = chunk->pos;
            chunk->pos += want;
            chunk->left -= want;
            return block;
        }
    }
    XML_MEM_SESSION *last = session->last != NULL ? session->last : session;
    size_t grown = last->size;
    /* Doubling zero would never reach want, so the loop below would not end. */
    if (grown == 0) {
        return NULL;
    }
    /* Chunks grow geometrically, so a document costs a few chunks. */
    do {
        /* Leaves enough headroom that neither the doubling nor adding the header to grown can
           overflow. */
        if (grown > SIZE_MAX / 4) {
            return NULL;
        }
        /* Starts from the newest chunk's size. After a first chunk of 8192, a request for 40000
           bytes goes 16384, 32768, 65536 and allocates the last. */
        grown *= 2;
    } while (grown < want);
    chunk = calloc(1, sizeof(XML_MEM_SESSION) + grown);
    if (chunk == NULL) {
        return NULL;
    }
    /* The request takes the front of the new chunk at once, so pos and left already account for
       it. */
    chunk->pos = (char *)(chunk + 1) + want;
    chunk->left = grown - want;
    chunk->size = grown;
    /* The link and session->last change together; if last fell behind, the next growth would
       overwrite a link and lose a chunk. */
    last->next = chunk;
    session->last = chunk;
    return chunk + 1;
}

/* Frees the chain from the first chunk on. That chunk is the session itself, so next must be read
   before the free. Null is accepted, which JQW_XML_CreateNodeEx relies on when it made no session
   of its own. */
void XML_MemSessionEnd(XML_MEM_SESSION *session)
{
    while (session != NULL) {
        XML_MEM_SESSION *next = session->next;
        free(session);
        session = next;
    }
}

/* ---- record memory ---- */

void *XML_RecMalloc(const JQW_XML_NODE *rec, size_t size)
{
    /* The session allocator takes an int, so larger sizes are refused before the cast. */
    if (rec->session != NULL) {
        return size > (size_t)INT_MAX ? NULL : XML_MemSpecialMalloc(rec->session, (int)size);
    }
    /* malloc(0) may return null, which callers would read as out of memory; one byte avoids that. */
    return malloc(size == 0 ? 1 : size);
}

/* Whether p lies inside the heap block that starts at block. */
static int InBlock(const void *block, const void *p)
{
    /* The comparison is done on integers because ordering pointers to different objects is
       undefined in C. block must be the start of a heap allocation, as malloc_usable_size
       requires. The usable size may exceed the requested one, but those bytes still belong to this
       block. */
    uintptr_t start = (uintptr_t)block;
    uintptr_t at = (uintptr_t)p;
    return at >= start && at < start + malloc_usable_size((void *)block);
}

/* A heap attribute parsed with its element lives in the element's block. */
static int InParentBlock(const JQW_XML_NODE *attr)
{
    /* The parent's session must be null before InBlock is asked, because a record carved from a
       session is not a heap block of its own. The parent is read here, so it must outlive its
       attributes. An attribute added later has its own allocation and gives 0. */
    return attr->type == JQW_XML_ATTRIBUTE && attr->parent != NULL && attr->parent->session == NULL &&
           InBlock(attr->parent, attr);
}

int XML_RecHoldsText(const JQW_XML_NODE *rec, const void *p)
{
    if (rec->session != NULL || p == NULL) {
        return 0;
    }
    /* Texts of an attribute that sits in its element's block lie in that same block, so the
       element's block is the one to test. */
    return InBlock(InParentBlock(rec) ? rec->parent : rec, p);
}

/* Releases a text only when it is a separate heap allocation. Session memory waits for the end of
   its session, and text inside a record's block goes with the block. Null ends up in free, which
   does nothing. */
void XML_RecFree(const JQW_XML_NODE *rec, void *p)
{
    if (rec->session == NULL && !XML_RecHoldsText(rec, p)) {
        free(p);
    }
}

/* Copies len bytes and adds the terminator, so text itself need not be terminated. The limit on
   len keeps len + 1 within what the session allocator accepts. */
char *XML_RecStrndup(const JQW_XML_NODE *rec, const char *text, size_t len)
{
    if (len >= (size_t)INT_MAX) {
        return NULL;
    }
    char *copy = XML_RecMalloc(rec, len + 1);
    if (copy == NULL) {
        return NULL;
    }
    memcpy(copy, text, len); /* copy holds len + 1 bytes */
    copy[len] = '\0';
    return copy;
}

static size_t RecordSize(int type)
{
    return type == JQW_XML_ATTRIBUTE ? XML_ATTR_RECORD_SIZE
           : type == JQW_XML_ROOT    ? XML_ROOT_RECORD_SIZE
                                     : XML_ELEMENT_RECORD_SIZE;
}

/* Not inlined: the record is shorter than the full type by design, which the
   compiler's bounds warnings would otherwise flag at every caller. */
__attribute__((noinline)) static JQW_XML_NODE *InitRecord(void *at, XML_MEM_SESSION *session, int type)
{
    JQW_XML_NODE *node = at;
    /* Clears only the bytes this type really has; clearing the full struct would run past shorter
       records or into the text area behind them. */
    memset(node, 0, RecordSize(type));
    node->session = session;
    node->type = (u8)type;
    node->isRoot = type == JQW_XML_ROOT ? 1 : 0;
    return node;
}

JQW_XML_NODE *XML_NewNodeWithText(XML_MEM_SESSION *session, int type, size_t text, char **area)
{
    size_t size = RecordSize(type);
    /* Bounds the sum by INT_MAX before it is formed, since the session allocator receives it as
       int. */
    if (text > (size_t)INT_MAX - size) {
        return NULL;
    }
    void *block = session != NULL ? XML_MemSpecialMalloc(session, (int)(size + text)) : malloc(size + text);
    if (block == NULL) {
        return NULL;
    }
    if (area != NULL) {
        *area = (char *)block + size;
    }
    return InitRecord(block, session, type);
}

JQW_XML_NODE *XML_NewNode(XML_MEM_SESSION *session, int type)
{
    return XML_NewNodeWithText(session, type, 0, NULL);
}

/* Lays out one heap block as element fields, then attrs attribute records, then text bytes. A
   single free of the element therefore releases everything in it, and nothing inside may be freed
   by itself. */
JQW_XML_NODE *XML_NewElementWithRoom(size_t attrs, size_t text, XML_ROOM *room)
{
    /* Dividing the limit by the record size avoids the overflow that testing the product could
       suffer. */
    if (attrs > ((size_t)INT_MAX - XML_ELEMENT_RECORD_SIZE) / XML_ATTR_RECORD_SIZE) {
        return NULL;
    }
    size_t records = XML_ELEMENT_RECORD_SIZE + attrs * XML_ATTR_RECORD_SIZE;
    if (text > (size_t)INT_MAX - records) {
        return NULL;
    }
    char *block = malloc(records + text);
    if (block == NULL) {
        return NULL;
    }
    room->attrs = block + XML_ELEMENT_RECORD_SIZE;
    /* The end of the attribute records is also the start of the text area. */
    room->attrsEnd = block + records;
    room->text = block + records;
    room->textEnd = block + records + text;
    return InitRecord(block, NULL, JQW_XML_ELEMENT);
}

JQW_XML_NODE *XML_RoomAttr(XML_ROOM *room)
{
    if ((size_t)(room->attrsEnd - room->attrs) < XML_ATTR_RECORD_SIZE) {
        return NULL;
    }
    /* The new record has no parent yet, and the parent is how InParentBlock recognises it as part
       of the block. Link it with XML_AddAttrNode before anything may release it. */
    JQW_XML_NODE *attr = InitRecord(room->attrs, NULL, JQW_XML_ATTRIBUTE);
    room->attrs += XML_ATTR_RECORD_SIZE;
    return attr;
}

/* Accepts null, so public functions can test the argument and its type in one call. */
int XML_IsElement(const JQW_XML_NODE *node)
{
    return node != NULL && (node->type == JQW_XML_ELEMENT || node->type == JQW_XML_ROOT);
}

/* Having a session is not enough: the clone of a session root is a root in that same session but
   not its owner, and freeing it must not end the session. */
static int OwnsSession(const JQW_XML_NODE *node)
{
    return node->isRoot && node->session != NULL && node->session->owner == node;
}

/* The prefix has no ownership flag because it is always the record's own or null. A name without
   nameOwned may point into a root's name table and must be left alone. */
static void FreeTexts(JQW_XML_NODE *rec)
{
    XML_RecFree(rec, rec->prefix);
    if (rec->nameOwned) {
        XML_RecFree(rec, rec->name);
    }
    if (rec->valueOwned) {
        XML_RecFree(rec, rec->value);
    }
    /* Clearing the pointers keeps a record that stays in its element's block from holding freed
       texts. */
    rec->prefix = rec->name = rec->value = NULL;
}

/* For a heap attribute the texts go first, as finding them needs the record. The record itself is
   freed only when it is its own allocation. Session attributes need no work. */
static void FreeAttrRecord(JQW_XML_NODE *attr)
{
    if (attr->session == NULL) {
        FreeTexts(attr);
        if (!InParentBlock(attr)) {
            free(attr);
        }
    }
}

static void FreeSingleNode(JQW_XML_NODE *node)
{
    /* Attributes are released before the element because their release looks into the element's
       block. The list is walked for session elements too, since CloneSelf hangs heap attributes on
       them. */
    JQW_XML_NODE *attr = node->firstAttr;
    while (attr != NULL) {
        /* Read before the release, which may free attr. */
        JQW_XML_NODE *next = attr->next;
        FreeAttrRecord(attr);
        attr = next;
    }
    if (node->session == NULL) {
        FreeTexts(node);
        free(node);
    }
}

/* For r with children a and b the order is a, b, r. Children go before the root, so a name table
   in the root outlives the names pointing into it. The siblings of top are not touched. */
void XML_FreeTree(JQW_XML_NODE *top)
{
    /* Post-order without recursion: descend, free leaves, climb. */
    JQW_XML_NODE *cur = top;
    while (cur != NULL) {
        if (cur->firstChild != NULL) {
            JQW_XML_NODE *child = cur->firstChild;
            /* Marks the children as taken, so that cur counts as a leaf when the climb returns to
               it. */
            cur->firstChild = NULL;
            cur = child;
            continue;
        }
        /* Chosen while cur still exists. Top ends the walk whatever its next and parent hold. */
        JQW_XML_NODE *next = cur == top ? NULL : (cur->next != NULL ? cur->next : cur->parent);
        FreeSingleNode(cur);
        cur = next;
    }
}

/* ---- texts of a record ---- */

/* Replaces a text field of rec and its ownership flag with copy (owned by rec, or null). */
static void TakeText(JQW_XML_NODE *rec, char **field, u8 *owned, char *copy)
{
    /* A text that is not owned, such as a name in the root's table, is simply dropped. The copy
       must have been made before this call, as it may have been taken from the very text freed
       here. */
    if (*owned) {
        XML_RecFree(rec, *field);
    }
    *field = copy;
    *owned = copy != NULL;
}

/* Sets up to three texts all or nothing. Null leaves a field as it is. An empty string clears it
   when clearEmpty is set and is otherwise ignored, so records hold null and never an empty copy. */
static u32 XmlSetNode(JQW_XML_NODE *node, const char *prefix, const char *name, const char *value, int clearEmpty)
{
    const char *texts[3] = {prefix, name, value};
    char *copies[3] = {NULL, NULL, NULL};
    /* Copying comes first and changes nothing in the node, so running out of memory leaves the old
       texts intact. */
    for (int i = 0; i < 3; i++) {
        if (texts[i] != NULL && texts[i][0] != '\0') {
            copies[i] = XML_RecStrndup(node, texts[i], strlen(texts[i]));
            if (copies[i] == NULL) {
                /* Undoes the copies made so far. Those carved from a session stay in it until it
                   ends. */
                for (int j = 0; j < i; j++) {
                    XML_RecFree(node, copies[j]);
                }
                return JQW_XML_ERR_NOMEM;
            }
        }
    }
    /* All copies exist: replace or clear the fields. */
    if (copies[0] != NULL || (clearEmpty && prefix != NULL)) {
        /* The prefix has no flag to maintain, hence no TakeText. */
        XML_RecFree(node, node->prefix);
        node->prefix = copies[0];
    }
    if (copies[1] != NULL || (clearEmpty && name != NULL)) {
        TakeText(node, &node->name, &node->nameOwned, copies[1]);
    }
    if (copies[2] != NULL || (clearEmpty && value != NULL)) {
        TakeText(node, &node->value, &node->valueOwned, copies[2]);
    }
    return JQW_XML_OK;
}

static u32 ReplaceValue(JQW_XML_NODE *rec, const char *text)
{
    char *copy = NULL;
    /* Null and empty text both clear the value. */
    if (text != NULL && text[0] != '\0') {
        copy = XML_RecStrndup(rec, text, strlen(text));
        if (copy == NULL) {
            return JQW_XML_ERR_NOMEM;
        }
    }
    TakeText(rec, &rec->value, &rec->valueOwned, copy);
    return JQW_XML_OK;
}

/* ---- roots and the name table ---- */

static JQW_XML_NODE *FindRoot(JQW_XML_NODE *node)
{
    if (node == NULL) {
        return NULL;
    }
    /* An attribute has no sibling fields to judge it by, so the search continues from its element. */
    if (node->type == JQW_XML_ATTRIBUTE) {
        node = node->parent;
        if (node == NULL) {
            return NULL;
        }
    }
    while (node->parent != NULL) {
        node = node->parent;
    }
    /* A top without a parent but with siblings belongs to a loose row, which has no single root,
       so the result is null. The top of a detached subtree is returned even though it need not be
       a JQW_XML_ROOT; callers that need one check isRoot. */
    return (node->prev != NULL || node->next != NULL) ? NULL : node;
}

/* Exchanges an owned name for the equal entry in the root's table and frees the copy. With an
   empty table, the first "item" fills slot 0 and the second finds it there. When the table is full
   or the name too long, the record just keeps its copy. The record must already be linked, since
   the root is found through its parents. */
static void ShareName(JQW_XML_NODE *rec)
{
    JQW_XML_NODE *root = FindRoot(rec);
    if (root == NULL || root == rec || !root->isRoot || root->type != JQW_XML_ROOT || !rec->nameOwned ||
        rec->name == NULL) {
        return;
    }
    size_t len = strlen(rec->name);
    for (int i = 0; i < JQW_XML_NAME_TABLE_SIZE; i++) {
        char *entry = root->nameTable[i];
        /* Slots fill from the front and are never emptied, so the first empty one also proves that
           the name is not in the table. */
        if (entry[0] == '\0') {
            if (len >= JQW_XML_NAME_TABLE_TEXT ||
                memcpy_s(entry, JQW_XML_NAME_TABLE_TEXT, rec->name, len + 1) != 0) {
                return;
            }
        } else if (strcmp(entry, rec->name) != 0) {
            continue;
        }
        XML_RecFree(rec, rec->name);
        rec->name = entry;
        /* Without clearing the flag, a later release would pass a pointer into the root record to
           free. */
        rec->nameOwned = 0;
        return;
    }
}

/* Reverses ShareName: gives the record a private copy of a table name. A record that owns its name
   or has none is left as it is. */
static u32 OwnName(JQW_XML_NODE *rec)
{
    if (rec->nameOwned || rec->name == NULL) {
        return JQW_XML_OK;
    }
    char *copy = XML_RecStrndup(rec, rec->name, strlen(rec->name));
    if (copy == NULL) {
        return JQW_XML_ERR_NOMEM;
    }
    rec->name = copy;
    rec->nameOwned = 1;
    return JQW_XML_OK;
}

/* Steps in pre-order without recursion. In r(a(b), c), b has no next, so the walk climbs to a and
   returns c; from c it climbs to r, which is top, and ends. Testing for top before next keeps the
   walk out of the siblings of top. */
JQW_XML_NODE *XML_SubtreeNext(const JQW_XML_NODE *top, const JQW_XML_NODE *e)
{
    if (e->firstChild != NULL) {
        return e->firstChild;
    }
    while (e != top && e->next == NULL) {
        e = e->parent;
    }
    return e == top ? NULL : e->next;
}

/* Names shared from a root's table must not outlive the tree they leave. */
static u32 OwnNamesOfSubtree(JQW_XML_NODE *top)
{
    for (JQW_XML_NODE *e = top; e != NULL;) {
        /* A failure midway leaves some names copied and others shared, which is valid as long as
           the subtree stays linked. */
        if (OwnName(e) != JQW_XML_OK) {
            return JQW_XML_ERR_NOMEM;
        }
        for (JQW_XML_NODE *a = e->firstAttr; a != NULL; a = a->next) {
            if (OwnName(a) != JQW_XML_OK) {
                return JQW_XML_ERR_NOMEM;
            }
        }
        e = XML_SubtreeNext(top, e);
    }
    return JQW_XML_OK;
}

/* Closes the gap between the neighbours, or moves the parent's first or last child pointer when
   node was at an end. Calling it on an unlinked element changes nothing. It uses prev, so it must
   not be given an attribute. */
static void Unlink(JQW_XML_NODE *node)
{
    JQW_XML_NODE *parent = node->parent;
    if (node->prev != NULL) {
        node->prev->next = node->next;
    } else if (parent != NULL && parent->firstChild == node) {
        parent->firstChild = node->next;
    }
    if (node->next != NULL) {
        node->next->prev = node->prev;
    } else if (parent != NULL && parent->lastChild == node) {
        parent->lastChild = node->prev;
    }
    node->parent = node->next = node->prev = NULL;
}

/* Siblings count as well as a parent, because elements can be joined in a row that has no parent. */
static int IsLinked(const JQW_XML_NODE *node)
{
    return node->parent != NULL || node->next != NULL || node->prev != NULL;
}

/* ---- creation and freeing ---- */

NUVI_API u32 JQW_XML_CreateNode(int type, const char *prefix, const char *name, const char *value,
                                JQW_XML_NODE **out)
{
    if (out == NULL || (type != JQW_XML_ELEMENT && type != JQW_XML_ROOT)) {
        return JQW_XML_ERR_PARAM;
    }
    JQW_XML_NODE *node = XML_NewNode(NULL, type);
    if (node == NULL) {
        return JQW_XML_ERR_NOMEM;
    }
    if (XmlSetNode(node, prefix, name, value, 0) != JQW_XML_OK) {
        /* XmlSetNode has already released its copies and set no field, so the bare record is all
           there is to free. */
        free(node);
        return JQW_XML_ERR_NOMEM;
    }
    *out = node;
    return JQW_XML_OK;
}

/* A root ignores the session passed in and begins its own; an element uses the given one, or the
   heap when it is null. */
NUVI_API u32 JQW_XML_CreateNodeEx(XML_MEM_SESSION *session, int type, const char *prefix, const char *name,
                                  const char *value, JQW_XML_NODE **out)
{
    if (out == NULL || (type != JQW_XML_ELEMENT && type != JQW_XML_ROOT)) {
        return JQW_XML_ERR_PARAM;
    }
    XML_MEM_SESSION *own = NULL;
    if (type == JQW_XML_ROOT) {
        own = XML_MemSessionBegin(XML_DOC_SESSION_SIZE);
        if (own == NULL) {
            return JQW_XML_ERR_NOMEM;
        }
        session = own;
    }
    JQW_XML_NODE *node = XML_NewNode(session, type);
    if (node == NULL) {
        /* own is null for an element, which makes this call harmless. */
        XML_MemSessionEnd(own);
        return JQW_XML_ERR_NOMEM;
    }
    if (own != NULL) {
        /* Makes this root the one whose JQW_XML_FreeNode ends the session. */
        own->owner = node;
    }
    if (XmlSetNode(node, prefix, name, value, 0) != JQW_XML_OK) {
        /* Ending the session takes the new root with it. An element carved from the caller's
           session cannot be returned singly and stays there until that session ends. */
        if (own != NULL) {
            XML_MemSessionEnd(own);
        } else if (session == NULL) {
            free(node);
        }
        return JQW_XML_ERR_NOMEM;
    }
    *out = node;
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_SetNode(JQW_XML_NODE *node, const char *prefix, const char *name, const char *value)
{
    if (node == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    /* Unlike at creation, an empty string clears its field here, while null still keeps it. */
    return XmlSetNode(node, prefix, name, value, 1);
}

/* Detaches the subtree without freeing it, so the caller then holds it and may link it again or
   release it. Session records remain in the memory of their session and end with it. Roots are
   refused, and removing an unlinked element succeeds without effect. */
NUVI_API u32 JQW_XML_RemoveNode(JQW_XML_NODE *node)
{
    if (node == NULL || !XML_IsElement(node) || node->isRoot) {
        return JQW_XML_ERR_PARAM;
    }
    if (!IsLinked(node)) {
        return JQW_XML_OK;
    }
    /* Done while still linked: the names must be private before the subtree can part from the
       root's table, and a failure here leaves the tree whole. */
    if (OwnNamesOfSubtree(node) != JQW_XML_OK) {
        return JQW_XML_ERR_NOMEM;
    }
    Unlink(node);
    return JQW_XML_OK;
}

NUVI_API void JQW_XML_FreeNode(JQW_XML_NODE *node)
{
    if (node == NULL || !XML_IsElement(node)) {
        return;
    }
    /* Takes the node out of its neighbours' links first, so no pointer to it remains in the
       surviving tree. */
    Unlink(node);
    if (OwnsSession(node)) {
        /* Heap records linked into the session tree go first, then the session. */
        XML_MEM_SESSION *session = node->session;
        XML_FreeTree(node);
        XML_MemSessionEnd(session);
        return;
    }
    XML_FreeTree(node);
}

/* ---- tree building ---- */

/* Links node under parent between prev and next, either of which may be null. */
static void LinkBetween(JQW_XML_NODE *parent, JQW_XML_NODE *node, JQW_XML_NODE *prev, JQW_XML_NODE *next)
{
    /* Any missing neighbour makes node the first or last child of parent. With a null parent only
       the sibling links are set, which is the case for siblings of a detached element. */
    node->parent = parent;
    node->prev = prev;
    node->next = next;
    if (prev != NULL) {
        prev->next = node;
    } else if (parent != NULL) {
        parent->firstChild = node;
    }
    if (next != NULL) {
        next->prev = node;
    } else if (parent != NULL) {
        parent->lastChild = node;
    }
}

/* Does no checks and shares no name; JQW_XML_AppendChildNode is the checked way in. lastChild
   makes it independent of the number of children. */
void XML_LinkLast(JQW_XML_NODE *parent, JQW_XML_NODE *child)
{
    LinkBetween(parent, child, parent->lastChild, NULL);
}

/* Refuses a root that owns a session, as releasing the parent would not end it. A child already
   linked elsewhere must be removed first, and a child that is the top of parent's own tree would
   close a cycle. */
static u32 CheckChild(JQW_XML_NODE *parent, JQW_XML_NODE *child)
{
    if (parent == NULL || child == NULL || !XML_IsElement(parent) || !XML_IsElement(child) ||
        OwnsSession(child) || IsLinked(child) || FindRoot(parent) == child) {
        return JQW_XML_ERR_PARAM;
    }
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_AddFirstChildNode(JQW_XML_NODE *parent, JQW_XML_NODE *child)
{
    u32 rc = CheckChild(parent, child);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    LinkBetween(parent, child, NULL, parent->firstChild);
    /* Only after linking can ShareName reach the root. It covers the child's own name, not those
       of its descendants. */
    ShareName(child);
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_AppendChildNode(JQW_XML_NODE *parent, JQW_XML_NODE *child)
{
    u32 rc = CheckChild(parent, child);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    XML_LinkLast(parent, child);
    ShareName(child);
    return JQW_XML_OK;
}

/* Stricter than CheckChild, as newNode may be no root of either kind. node may not own a session,
   because such a root has to stay alone at the top. The last test prevents a cycle. */
static u32 CheckSibling(JQW_XML_NODE *node, JQW_XML_NODE *newNode)
{
    if (node == NULL || newNode == NULL || node == newNode || !XML_IsElement(node) || !XML_IsElement(newNode) ||
        OwnsSession(node) || newNode->isRoot || IsLinked(newNode) || FindRoot(node) == newNode) {
        return JQW_XML_ERR_PARAM;
    }
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_AddNextSiblingNode(JQW_XML_NODE *node, JQW_XML_NODE *newNode)
{
    u32 rc = CheckSibling(node, newNode);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    /* node->parent may be null, and the two then become a row without a parent. */
    LinkBetween(node->parent, newNode, node, node->next);
    ShareName(newNode);
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_AddPrevSiblingNode(JQW_XML_NODE *node, JQW_XML_NODE *newNode)
{
    u32 rc = CheckSibling(node, newNode);
    if (rc != JQW_XML_OK) {
        return rc;
    }
    LinkBetween(node->parent, newNode, node->prev, node);
    ShareName(newNode);
    return JQW_XML_OK;
}

/* ---- navigation ---- */

NUVI_API JQW_XML_NODE *JQW_XML_GetNodeParent(JQW_XML_NODE *node)
{
    /* For an attribute this is its element. */
    return node != NULL ? node->parent : NULL;
}

NUVI_API JQW_XML_NODE *JQW_XML_GetNodeFirstChild(JQW_XML_NODE *node)
{
    return XML_IsElement(node) ? node->firstChild : NULL;
}

NUVI_API JQW_XML_NODE *JQW_XML_GetNodeLastChild(JQW_XML_NODE *node)
{
    return XML_IsElement(node) ? node->lastChild : NULL;
}

NUVI_API JQW_XML_NODE *JQW_XML_GetNodeNextSibling(JQW_XML_NODE *node)
{
    /* Works for attributes too, whose next is the following attribute. */
    return node != NULL ? node->next : NULL;
}

NUVI_API JQW_XML_NODE *JQW_XML_GetNodePrevSibling(JQW_XML_NODE *node)
{
    /* Elements only: an attribute record ends before prev. */
    return XML_IsElement(node) ? node->prev : NULL;
}

NUVI_API u32 JQW_XML_GetNodeChildNum(JQW_XML_NODE *node, u32 *count)
{
    if (!XML_IsElement(node) || count == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    u32 n = 0;
    /* Counts by walking the children, so the cost grows with their number. */
    for (JQW_XML_NODE *c = node->firstChild; c != NULL; c = c->next) {
        n++;
    }
    *count = n;
    return JQW_XML_OK;
}

/* Each output is optional. The texts are the node's own, not copies: the caller must not free
   them, and they hold only until the node is changed or released. */
NUVI_API u32 JQW_XML_GetNodeValue(JQW_XML_NODE *node, u32 *type, char **prefix, char **name, char **value)
{
    if (node == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    if (type != NULL) {
        *type = node->type;
    }
    if (prefix != NULL) {
        *prefix = node->prefix;
    }
    if (name != NULL) {
        *name = node->name;
    }
    if (value != NULL) {
        *value = node->value;
    }
    return JQW_XML_OK;
}

/* Steps through the document in pre-order from any element. Unlike XML_SubtreeNext it has no
   stopping point, so once the start element's subtree is done it climbs and goes on with what
   follows. */
NUVI_API JQW_XML_NODE *JQW_XML_Iterator(JQW_XML_NODE *node)
{
    if (!XML_IsElement(node)) {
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

/* ---- typed values ---- */

static u32 FormatValue(int kind, const void *in, char *text)
{
    int n;
    switch (kind) {
    case JQW_XML_KIND_BOOL:
        /* A boolean is read as a full i32, so in must point to four bytes. Any nonzero number
           gives "true". */
        n = snprintf_s(text, XML_VALUE_TEXT, XML_VALUE_TEXT - 1, "%s", *(const i32 *)in != 0 ? "true" : "false");
        break;
    case JQW_XML_KIND_I32:
        /* The longest number is -2147483648 with 11 characters, well within XML_VALUE_TEXT. */
        n = snprintf_s(text, XML_VALUE_TEXT, XML_VALUE_TEXT - 1, "%d", (int)*(const i32 *)in);
        break;
    case JQW_XML_KIND_U32:
        n = snprintf_s(text, XML_VALUE_TEXT, XML_VALUE_TEXT - 1, "%u", (unsigned)*(const u32 *)in);
        break;
    case JQW_XML_KIND_I16:
        n = snprintf_s(text, XML_VALUE_TEXT, XML_VALUE_TEXT - 1, "%d", (int)*(const i16 *)in);
        break;
    case JQW_XML_KIND_U16:
        n = snprintf_s(text, XML_VALUE_TEXT, XML_VALUE_TEXT - 1, "%u", (unsigned)*(const u16 *)in);
        break;
    case JQW_XML_KIND_I8:
        n = snprintf_s(text, XML_VALUE_TEXT, XML_VALUE_TEXT - 1, "%d", (int)*(const i8 *)in);
        break;
    case JQW_XML_KIND_U8:
        n = snprintf_s(text, XML_VALUE_TEXT, XML_VALUE_TEXT - 1, "%u", (unsigned)*(const u8 *)in);
        break;
    default:
        return JQW_XML_ERR_PARAM;
    }
    return n < 0 ? JQW_XML_ERR_PARAM : JQW_XML_OK;
}

/* Reads the whole text as one value of kind; blanks or trailing characters are errors. out is
   written only on success and must point to the type that kind names. kind indexes the table of
   ranges, so callers check it with KindValid first. */
static u32 ParseValue(const char *text, int kind, void *out)
{
    if (text == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    if (kind == JQW_XML_KIND_BOOL) {
        i32 b;
        /* Exactly four spellings are accepted, and case matters. */
        if (strcmp(text, "1") == 0 || strcmp(text, "true") == 0) {
            b = 1;
        } else if (strcmp(text, "0") == 0 || strcmp(text, "false") == 0) {
            b = 0;
        } else {
            return JQW_XML_ERR_PARAM;
        }
        *(i32 *)out = b;
        return JQW_XML_OK;
    }
    static const struct {
        int isSigned;
        i64 min;
        i64 max;
    } ranges[] = {
        [JQW_XML_KIND_I32] = {1, INT32_MIN, INT32_MAX}, [JQW_XML_KIND_U32] = {0, 0, UINT32_MAX},
        [JQW_XML_KIND_I16] = {1, INT16_MIN, INT16_MAX}, [JQW_XML_KIND_U16] = {0, 0, UINT16_MAX},
        [JQW_XML_KIND_I8] = {1, INT8_MIN, INT8_MAX},    [JQW_XML_KIND_U8] = {0, 0, UINT8_MAX},
    };
    int negative = 0;
    const char *p = text;
    /* For unsigned kinds the sign is not skipped, so "+5" fails at the digit test below. */
    if (ranges[kind].isSigned && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        p++;
    }
    /* Rejects an empty text as well as a sign standing alone. */
    if (*p == '\0') {
        return JQW_XML_ERR_PARAM;
    }
    i64 magnitude = 0;
    for (; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return JQW_XML_ERR_PARAM;
        }
        /* The largest number this can reach is 42949672969, far inside i64 and already outside
           every range, so further digits need only be checked. */
        if (magnitude <= (i64)UINT32_MAX + 1) { /* leading zeros may be many; larger values only saturate */
            magnitude = magnitude * 10 + (*p - '0');
        }
    }
    /* The sign is applied before the range test, which lets an I8 accept "-128" while "128" fails. */
    i64 v = negative ? -magnitude : magnitude;
    if (v < ranges[kind].min || v > ranges[kind].max) {
        return JQW_XML_ERR_PARAM;
    }
    switch (kind) {
    case JQW_XML_KIND_I32: *(i32 *)out = (i32)v; break;
    case JQW_XML_KIND_U32: *(u32 *)out = (u32)v; break;
    case JQW_XML_KIND_I16: *(i16 *)out = (i16)v; break;
    case JQW_XML_KIND_U16: *(u16 *)out = (u16)v; break;
    case JQW_XML_KIND_I8: *(i8 *)out = (i8)v; break;
    default: *(u8 *)out = (u8)v; break;
    }
    return JQW_XML_OK;
}

static int KindValid(int kind)
{
    return kind >= JQW_XML_KIND_BOOL && kind <= JQW_XML_KIND_U8;
}

NUVI_API u32 JQW_XML_SetNodeValueEx(JQW_XML_NODE *node, int kind, const void *in)
{
    char text[XML_VALUE_TEXT];
    if (node == NULL || in == NULL || !KindValid(kind) || FormatValue(kind, in, text) != JQW_XML_OK) {
        return JQW_XML_ERR_PARAM;
    }
    /* The text lives on this stack frame; ReplaceValue stores a copy. */
    return ReplaceValue(node, text);
}

NUVI_API u32 JQW_XML_GetNodeValueEx(JQW_XML_NODE *node, int kind, void *out)
{
    if (node == NULL || out == NULL || !KindValid(kind)) {
        return JQW_XML_ERR_PARAM;
    }
    /* A node without a value gives JQW_XML_ERR_PARAM, as ParseValue does for null. */
    return ParseValue(node->value, kind, out);
}

/* ---- path lookup ---- */

static int SegmentMatches(const JQW_XML_NODE *node, const char *seg)
{
    if (node->name == NULL) {
        return 0;
    }
    const char *colon = strchr(seg, ':');
    /* A segment without a colon ignores the node's prefix, so "b" finds both b and p:b. With a
       colon, a node that has a prefix is handled below: "p:b" finds prefix p with name b, but
       "q:b" does not. */
    if (strcmp(seg, node->name) == 0 && (node->prefix == NULL || colon == NULL)) {
        return 1;
    }
    if (node->prefix != NULL && colon != NULL) {
        size_t plen = strlen(node->prefix);
        /* The length is compared first, so a prefix that merely begins like the segment does not
           match. */
        return (size_t)(colon - seg) == plen && memcmp(seg, node->prefix, plen) == 0 &&
               strcmp(colon + 1, node->name) == 0;
    }
    return 0;
}

static int IsIndexSegment(const char *seg, size_t len)
{
    /* An empty segment is not an index. */
    if (len == 0) {
        return 0;
    }
    for (size_t i = 0; i < len; i++) {
        if (seg[i] < '0' || seg[i] > '9') {
            return 0;
        }
    }
    return 1;
}

/* Resolves a path of segments divided by dots. The first must name node itself, each later name
   takes the first matching child, and a number picks among siblings of that name, counted from 1.
   For "r.b.2.c" the steps are r, its first b, the second b, and the first c in it. out is set only
   on success. */
NUVI_API u32 JQW_XML_GetNodeByUrl(JQW_XML_NODE *node, const char *path, JQW_XML_NODE **out)
{
    if (node == NULL || path == NULL || out == NULL || !XML_IsElement(node)) {
        return JQW_XML_ERR_PARAM;
    }
    size_t len = strnlen(path, JQW_XML_MAX_PATH);
    /* Keeps path shorter than seg and lastName, so no segment can overflow them even with its
       terminator. */
    if (len == 0 || len >= JQW_XML_MAX_PATH) {
        return JQW_XML_ERR_PARAM;
    }
    char seg[JQW_XML_MAX_PATH];
    char lastName[JQW_XML_MAX_PATH];
    size_t i = 0;
    /* Leading dots are skipped; a path made only of dots has no segments and ends as not found. */
    while (i < len && path[i] == '.') {
        i++;
    }
    JQW_XML_NODE *cur = NULL;
    int count = 0;        /* segments taken */
    int afterIndex = 0;   /* the previous segment was an index */
    int afterFirst = 0;   /* the previous segment was the first one */
    while (i < len) {
        size_t n = 0;
        while (i < len) {
            /* A backslash before a dot puts the dot into the name. Any other backslash is an
               ordinary character. */
            if (path[i] == '\\' && i + 1 < len && path[i + 1] == '.') {
                seg[n++] = '.';
                i += 2;
            } else if (path[i] == '.') {
                i++;
                break;
            } else {
                seg[n++] = path[i++];
            }
        }
        seg[n] = '\0';
        int isIndex = IsIndexSegment(seg, n);
        if (count == 0) {
            if (isIndex) {
                return JQW_XML_ERR_INDEX;
            }
            if (!SegmentMatches(node, seg)) {
                return JQW_XML_ERR_NOT_FOUND;
            }
            cur = node;
            afterFirst = 1;
        } else if (isIndex) {
            /* An index needs a name looked up among siblings just before it. The first segment is
               fixed to node, and a second index in a row has no name of its own. */
            if (afterFirst || afterIndex) {
                return JQW_XML_ERR_INDEX;
            }
            /* At most nine digits go to strtoul, so the number always fits in unsigned long. */
            if (n > 9) {
                return JQW_XML_ERR_NOT_FOUND;
            }
            unsigned long index = strtoul(seg, NULL, 10);
            if (index == 0) {
                return JQW_XML_ERR_INDEX;
            }
            /* cur is already match number 1, so index 3 means two further matches. Siblings with
               other names are passed over and not counted. */
            for (unsigned long k = 1; k < index; k++) {
                do {
                    cur = cur->next;
                } while (cur != NULL && !SegmentMatches(cur, lastName));
                if (cur == NULL) {
                    return JQW_XML_ERR_NOT_FOUND;
                }
            }
            afterIndex = 1;
        } else {
            JQW_XML_NODE *child = cur->firstChild;
            while (child != NULL && !SegmentMatches(child, seg)) {
                child = child->next;
            }
            if (child == NULL) {
                return JQW_XML_ERR_NOT_FOUND;
            }
            cur = child;
            afterFirst = 0;
            afterIndex = 0;
        }
        /* Only names are remembered, because a following index has to be matched against the name
           before it. */
        if (!isIndex && memcpy_s(lastName, sizeof(lastName), seg, n + 1) != 0) {
            return JQW_XML_ERR_PARAM;
        }
        count++;
    }
    if (count == 0) {
        return JQW_XML_ERR_NOT_FOUND;
    }
    *out = cur;
    return JQW_XML_OK;
}

/* ---- cloning ---- */

static JQW_XML_NODE *CloneSelf(const JQW_XML_NODE *src, XML_MEM_SESSION *session)
{
    /* Copies one element with its texts and attributes but without children. The type is kept, so
       a root gives a root record. */
    JQW_XML_NODE *copy = XML_NewNode(session, src->type);
    if (copy == NULL) {
        return NULL;
    }
    /* Copies the name text even when the source shares it, so the copy never points into another
       root's table. */
    if (XmlSetNode(copy, src->prefix, src->name, src->value, 0) != JQW_XML_OK) {
        XML_FreeTree(copy);
        return NULL;
    }
    JQW_XML_NODE *last = NULL;
    for (const JQW_XML_NODE *a = src->firstAttr; a != NULL; a = a->next) {
        /* Attributes come from the heap even when the element is carved from a session, so they
           are released by walking the tree and not by ending the session. */
        JQW_XML_NODE *attr = XML_NewNode(NULL, JQW_XML_ATTRIBUTE);
        if (attr == NULL || XmlSetNode(attr, a->prefix, a->name, a->value, 0) != JQW_XML_OK) {
            /* attr is not yet in the list, so freeing the copy would miss it; it may also be null. */
            free(attr);
            XML_FreeTree(copy);
            return NULL;
        }
        attr->parent = copy;
        if (last == NULL) {
            copy->firstAttr = attr;
        } else {
            last->next = attr;
        }
        /* Keeping the tail preserves the attribute order without walking the list again. Names
           need no duplicate check as they come from one element. */
        last = attr;
    }
    return copy;
}

static u32 Clone(JQW_XML_NODE *node, JQW_XML_NODE **out, int deep)
{
    if (!XML_IsElement(node) || out == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    JQW_XML_NODE *root = FindRoot(node);
    if (root == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    /* The copy lives in the memory of the source tree: with a session it must not be used after
       that session ends. */
    XML_MEM_SESSION *session = root->session;
    JQW_XML_NODE *top = CloneSelf(node, session);
    if (top == NULL) {
        return JQW_XML_ERR_NOMEM;
    }
    const JQW_XML_NODE *s = node;
    JQW_XML_NODE *d = top;
    /* s walks the source while d stays on the copy of s, so both climb and descend together. For
       r(a, b) the loop copies a under the new r, then copies b and hangs it on the parent of a's
       copy. */
    while (deep) {
        const JQW_XML_NODE *nextSrc;
        JQW_XML_NODE *parentCopy;
        if (s->firstChild != NULL) {
            nextSrc = s->firstChild;
            parentCopy = d;
        } else {
            while (s != node && s->next == NULL) {
                s = s->parent;
                d = d->parent;
            }
            /* Back at the start element, everything is copied. Its own siblings are not part of
               the clone. */
            if (s == node) {
                break;
            }
            nextSrc = s->next;
            parentCopy = d->parent;
        }
        JQW_XML_NODE *copy = CloneSelf(nextSrc, session);
        if (copy == NULL) {
            /* The partial clone is fully linked at this point, so freeing its top releases all of
               it. */
            XML_FreeTree(top);
            return JQW_XML_ERR_NOMEM;
        }
        /* Links without ShareName, so every copied name stays owned by its record and the clone
           can be linked under any parent. */
        XML_LinkLast(parentCopy, copy);
        s = nextSrc;
        d = copy;
    }
    *out = top;
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_CloneNodeSelf(JQW_XML_NODE *node, JQW_XML_NODE **out)
{
    return Clone(node, out, 0);
}

NUVI_API u32 JQW_XML_CloneNode(JQW_XML_NODE *node, JQW_XML_NODE **out)
{
    return Clone(node, out, 1);
}

/* ---- attributes ---- */

static int TextEqual(const char *a, const char *b)
{
    /* Two nulls are equal, but null and an empty string are not. */
    if (a == NULL || b == NULL) {
        return a == b;
    }
    return strcmp(a, b) == 0;
}

static JQW_XML_NODE *FindAttr(JQW_XML_NODE *node, const char *prefix, const char *name)
{
    for (JQW_XML_NODE *a = node->firstAttr; a != NULL; a = a->next) {
        if (TextEqual(a->prefix, prefix) && TextEqual(a->name, name)) {
            return a;
        }
    }
    return NULL;
}

static const char *NoEmpty(const char *prefix)
{
    /* XmlSetNode stores a missing prefix as null, so an empty one has to be turned into null
       before it is compared. */
    return (prefix != NULL && prefix[0] == '\0') ? NULL : prefix;
}

/* One pass both looks for a duplicate and finds the tail, so adding costs more as the list grows.
   On JQW_XML_ERR_EXIST nothing is linked and attr still belongs to the caller. */
u32 XML_AddAttrNode(JQW_XML_NODE *attr, JQW_XML_NODE *element)
{
    JQW_XML_NODE *last = NULL;
    for (JQW_XML_NODE *a = element->firstAttr; a != NULL; a = a->next) {
        if (TextEqual(a->prefix, attr->prefix) && TextEqual(a->name, attr->name)) {
            return JQW_XML_ERR_EXIST;
        }
        last = a;
    }
    attr->parent = element;
    attr->next = NULL;
    if (last == NULL) {
        element->firstAttr = attr;
    } else {
        last->next = attr;
    }
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_AddAttr(JQW_XML_NODE *node, const char *prefix, const char *name, const char *value)
{
    if (!XML_IsElement(node) || name == NULL || name[0] == '\0') {
        return JQW_XML_ERR_PARAM;
    }
    JQW_XML_NODE *root = FindRoot(node);
    if (root == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    /* The memory comes from the session of the tree's root, which may differ from that of node
       itself. */
    JQW_XML_NODE *attr = XML_NewNode(root->session, JQW_XML_ATTRIBUTE);
    if (attr == NULL) {
        return JQW_XML_ERR_NOMEM;
    }
    if (XmlSetNode(attr, prefix, name, value, 0) != JQW_XML_OK) {
        FreeAttrRecord(attr);
        return JQW_XML_ERR_NOMEM;
    }
    u32 rc = XML_AddAttrNode(attr, node);
    if (rc != JQW_XML_OK) {
        /* The parent is still null here, so a heap record is recognised as its own allocation and
           freed. */
        FreeAttrRecord(attr);
        return rc;
    }
    /* Must follow the linking, since the root is reached through attr->parent. */
    ShareName(attr);
    return JQW_XML_OK;
}

/* Changes an existing attribute and never adds one. A null or empty value clears it but keeps the
   attribute. */
NUVI_API u32 JQW_XML_SetAttr(JQW_XML_NODE *node, const char *prefix, const char *name, const char *value)
{
    if (!XML_IsElement(node) || name == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    JQW_XML_NODE *attr = FindAttr(node, NoEmpty(prefix), name);
    if (attr == NULL) {
        return JQW_XML_ERR_NOT_FOUND;
    }
    u32 rc = ReplaceValue(attr, value);
    if (rc == JQW_XML_OK) {
        /* Gives a name that is still owned another chance at the table, for instance after its
           subtree was removed and linked again. */
        ShareName(attr);
    }
    return rc;
}

NUVI_API u32 JQW_XML_RemoveAttr(JQW_XML_NODE *node, const char *prefix, const char *name)
{
    if (!XML_IsElement(node) || name == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    prefix = NoEmpty(prefix);
    /* link points at the pointer leading to the current attribute, so removing the first one needs
       no separate case. */
    for (JQW_XML_NODE **link = &node->firstAttr; *link != NULL; link = &(*link)->next) {
        JQW_XML_NODE *a = *link;
        if (TextEqual(a->prefix, prefix) && TextEqual(a->name, name)) {
            *link = a->next;
            /* Comes after the list has been closed, as it may free a. An attribute stored in its
               element's block keeps that space until the element is freed. */
            FreeAttrRecord(a);
            return JQW_XML_OK;
        }
    }
    return JQW_XML_ERR_NOT_FOUND;
}

/* Hands out the stored pointer, not a copy. It may be null although the call succeeds, when the
   attribute has no value. */
NUVI_API u32 JQW_XML_GetAttr(JQW_XML_NODE *node, const char *prefix, const char *name, char **value)
{
    if (!XML_IsElement(node) || name == NULL || value == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    JQW_XML_NODE *attr = FindAttr(node, prefix, name);
    if (attr == NULL) {
        return JQW_XML_ERR_NOT_FOUND;
    }
    *value = attr->value;
    return JQW_XML_OK;
}

static void TakeAttrFields(const JQW_XML_NODE *attr, char **prefix, char **name, char **value)
{
    *prefix = attr->prefix;
    *name = attr->name;
    *value = attr->value;
}

NUVI_API u32 JQW_XML_GetFirstAttrEx(JQW_XML_NODE *node, char **prefix, char **name, char **value,
                                    JQW_XML_NODE **attr)
{
    if (!XML_IsElement(node) || prefix == NULL || name == NULL || value == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    if (node->firstAttr == NULL) {
        return JQW_XML_ERR_NOT_FOUND;
    }
    TakeAttrFields(node->firstAttr, prefix, name, value);
    if (attr != NULL) {
        *attr = node->firstAttr;
    }
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_GetFirstAttr(JQW_XML_NODE *node, char **prefix, char **name, char **value)
{
    return JQW_XML_GetFirstAttrEx(node, prefix, name, value, NULL);
}

NUVI_API u32 JQW_XML_GetNextSiblingAttr(JQW_XML_NODE *node, const char *prefix, const char *name, char **outPrefix,
                                        char **outName, char **outValue)
{
    if (!XML_IsElement(node) || name == NULL || outPrefix == NULL || outName == NULL || outValue == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    /* The current attribute is found again by name on every call, so a full walk costs the square
       of the count; JQW_XML_GetNextSiblingAttrEx with its cursor avoids this. */
    JQW_XML_NODE *attr = FindAttr(node, prefix, name);
    if (attr == NULL || attr->next == NULL) {
        return JQW_XML_ERR_NOT_FOUND;
    }
    TakeAttrFields(attr->next, outPrefix, outName, outValue);
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_GetNextSiblingAttrEx(JQW_XML_NODE *node, char **prefix, char **name, char **value,
                                          JQW_XML_NODE **cursor)
{
    if (!XML_IsElement(node) || prefix == NULL || name == NULL || value == NULL || cursor == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    JQW_XML_NODE *at = *cursor;
    /* Makes sure the cursor is an attribute of this very element before its next is followed. */
    if (at != NULL && (at->type != JQW_XML_ATTRIBUTE || at->parent != node)) {
        return JQW_XML_ERR_PARAM;
    }
    /* A null cursor starts at the first attribute. At the end of the list the cursor and outputs
       stay unchanged. */
    JQW_XML_NODE *next = at == NULL ? node->firstAttr : at->next;
    if (next == NULL) {
        return JQW_XML_ERR_NOT_FOUND;
    }
    TakeAttrFields(next, prefix, name, value);
    *cursor = next;
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_SetAttrValueEx(JQW_XML_NODE *node, const char *prefix, const char *name, int kind,
                                    const void *in)
{
    char text[XML_VALUE_TEXT];
    if (!XML_IsElement(node) || name == NULL || in == NULL || !KindValid(kind) ||
        FormatValue(kind, in, text) != JQW_XML_OK) {
        return JQW_XML_ERR_PARAM;
    }
    /* Updates the attribute if it is there and adds it otherwise, so callers need not know which
       applies. */
    if (FindAttr(node, NoEmpty(prefix), name) != NULL) {
        return JQW_XML_SetAttr(node, prefix, name, text);
    }
    return JQW_XML_AddAttr(node, prefix, name, text);
}

NUVI_API u32 JQW_XML_GetAttrValueEx(JQW_XML_NODE *node, const char *prefix, const char *name, int kind, void *out)
{
    if (!XML_IsElement(node) || name == NULL || out == NULL || !KindValid(kind)) {
        return JQW_XML_ERR_PARAM;
    }
    JQW_XML_NODE *attr = FindAttr(node, NoEmpty(prefix), name);
    if (attr == NULL) {
        return JQW_XML_ERR_NOT_FOUND;
    }
    return ParseValue(attr->value, kind, out);
}

/* ---- hooks, version, log ---- */

static void (*g_xmlLog)(const char *text);

NUVI_API u32 JQW_XML_RegMemFunc(void)
{
    return JQW_XML_OK;
}

NUVI_API u32 JQW_XML_RegDebugFunc(void)
{
    return JQW_XML_ERR_NOT_FOUND;
}

/* Plain free, so it suits only heap texts handed to the caller, not pointers into a record. */
NUVI_API void JQW_XML_FreeMem(void *p)
{
    free(p);
}

NUVI_API u32 JQW_XML_GetVersion(char *buf, u32 len)
{
    if (buf == NULL) {
        return JQW_XML_ERR_PARAM;
    }
    /* sizeof counts the terminator, so len must be at least the version's length plus one. */
    if (len < sizeof(JQW_XML_VERSION)) {
        return JQW_XML_ERR_BUFSIZE;
    }
    return strcpy_s(buf, len, JQW_XML_VERSION) == 0 ? JQW_XML_OK : JQW_XML_ERR_BUFSIZE;
}

NUVI_API void NUVI_XmlRegisterLog(void (*log)(const char *text))
{
    /* One hook for the whole process; null turns logging off. */
    g_xmlLog = log;
}

void XmlBlankPrint(const char *fmt, ...)
{
    /* Read once into a local, so the null test and the call use the same pointer. */
    void (*log)(const char *) = g_xmlLog;
    if (log == NULL) {
        return;
    }
    char text[XML_LOG_TEXT];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf_s(text, sizeof(text), sizeof(text) - 1, fmt, ap);
    va_end(ap);
    /* text lives on this stack frame, so the hook must copy whatever it wants to keep. */
    log(n < 0 ? "xml register log func vsnprintf_s failed" : text);
}

/* ---- characters ---- */

int XML_IsXmlChar(unsigned long c)
{
    /* The gaps leave out most control characters, the surrogates 0xD800 to 0xDFFF, and 0xFFFE and
       0xFFFF. */
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

/* Writes one to four bytes without a terminator and returns their number, so out needs room for
   four. It does not check c; XML_IsXmlChar is the test for that. */
size_t XML_PutUtf8(unsigned long c, char *out)
{
    if (c < 0x80) {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (char)(0xC0 | (c >> 6));
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        /* For 0x20AC the three bytes are 0xE0 | 2 = 0xE2, 0x80 | 2 = 0x82 and 0x80 | 0x2C = 0xAC. */
        out[0] = (char)(0xE0 | (c >> 12));
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    /* For 0x1F600 this gives 0xF0, 0x9F, 0x98, 0x80. */
    out[0] = (char)(0xF0 | (c >> 18));
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}
