/*
 * What the sources of the main DOM share: memory sessions, record and text
 * allocation, the growable text buffer and the log line. Nothing here is
 * exported.
 */
#ifndef XML_INTERNAL_H
#define XML_INTERNAL_H

#include <stddef.h>

#include "jqw_xml.h"

/* One chunk of a session; the session is its first chunk. */
struct XML_MEM_SESSION {
    char *pos;                    /* current carve position */
    size_t left;                  /* bytes left in this chunk */
    size_t size;                  /* size of the data area */
    struct XML_MEM_SESSION *next; /* next chunk */
    JQW_XML_NODE *owner;          /* first chunk: the root whose release ends the session */
    /* First chunk only: every chunk before open has less than one carve unit
       left, so the first-fit walk starts at open (null: at the first chunk);
       last is the chain's end (null: the first chunk). */
    struct XML_MEM_SESSION *open;
    struct XML_MEM_SESSION *last;
};

#define XML_DOC_SESSION_SIZE 8192
#define XML_MEMBUF_STEP 1024u
#define XML_MAX_DEPTH 64 /* nesting the parser accepts */

XML_MEM_SESSION *XML_MemSessionBegin(int size);
void *XML_MemSpecialMalloc(XML_MEM_SESSION *session, int size);
void XML_MemSessionEnd(XML_MEM_SESSION *session);

/* Memory of a record: carved from its session, else the heap. */
void *XML_RecMalloc(const JQW_XML_NODE *rec, size_t size);
void XML_RecFree(const JQW_XML_NODE *rec, void *p);
char *XML_RecStrndup(const JQW_XML_NODE *rec, const char *text, size_t len);

JQW_XML_NODE *XML_NewNode(XML_MEM_SESSION *session, int type);
/* A record with text bytes behind its fields in the same block; *area gets
   their start. */
JQW_XML_NODE *XML_NewNodeWithText(XML_MEM_SESSION *session, int type, size_t text, char **area);
/* Whether p is a text inside the heap block of rec (freed with the record). */
int XML_RecHoldsText(const JQW_XML_NODE *rec, const void *p);

/* Room behind a heap element's fields, in the element's block: attribute
   records, then text bytes, each used from the front. */
typedef struct {
    char *attrs;
    char *attrsEnd;
    char *text;
    char *textEnd;
} XML_ROOM;

/* A heap element record with room for attrs attribute records and text bytes. */
JQW_XML_NODE *XML_NewElementWithRoom(size_t attrs, size_t text, XML_ROOM *room);
/* The next attribute record of room (zeroed, on the heap), or null when full. */
JQW_XML_NODE *XML_RoomAttr(XML_ROOM *room);
/* Frees node with its attributes and descendants; node must be unlinked. */
void XML_FreeTree(JQW_XML_NODE *node);
/* Links child, which is unlinked, as the last child of parent. */
void XML_LinkLast(JQW_XML_NODE *parent, JQW_XML_NODE *child);
/* Element after e in document order within the subtree of top, or null. */
JQW_XML_NODE *XML_SubtreeNext(const JQW_XML_NODE *top, const JQW_XML_NODE *e);
u32 XML_AddAttrNode(JQW_XML_NODE *attr, JQW_XML_NODE *element);
int XML_IsElement(const JQW_XML_NODE *node);

typedef struct {
    char *data; /* null until the first change; terminated after every change */
    u32 length;
    u32 capacity;
    u32 step;
} XML_MEMBUF;

void XML_MembufInit(XML_MEMBUF *buf);
void XML_MembufDestroy(XML_MEMBUF *buf);
u32 XML_MemBufAssign(XML_MEMBUF *buf, const char *text, u32 len);
u32 XML_MemBufAssignStr(XML_MEMBUF *buf, const char *text);
u32 XML_MemBufInsert(XML_MEMBUF *buf, const char *text, u32 len, u32 pos);
u32 XML_MemBufAppend(XML_MEMBUF *buf, char ch);
u32 XML_MemBufAppendStr(XML_MEMBUF *buf, const char *text);
u32 XML_MemBufAppendN(XML_MEMBUF *buf, const char *text, u32 len);

void XmlBlankPrint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* Character references: value of a valid XML character, written as UTF-8. */
int XML_IsXmlChar(unsigned long c);
size_t XML_PutUtf8(unsigned long c, char *out);

#endif /* XML_INTERNAL_H */
