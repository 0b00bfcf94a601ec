/*
 * libnuvi_xml, compact DOM: plain element and attribute records, a loader
 * for files and texts and a few tree operations. Texts are kept exactly as
 * they stand in the input (no entity decoding, no CDATA). Every record and
 * text comes from the monitored memory of the OS layer (type 0).
 *
 * Codes: HXML_OK and the HXML_ERR_* values below. A complete parse may also
 * end with HXML_END (the input ended at the start of a step); both hand out
 * the root. Nesting is limited to HXML_MAX_DEPTH levels. A tree belongs to
 * one thread at a time.
 */
#ifndef HXML_H
#define HXML_H

#include <stdbool.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define HXML_OK 0
#define HXML_ERR_NOT_FOUND 8
#define HXML_ERR_SYNTAX 12   /* prolog or step syntax; a file that cannot be positioned or is empty */
#define HXML_ERR_OPEN 101
#define HXML_ERR_NOMEM 102
#define HXML_END 104         /* complete parse that met the end at the start of a step */
#define HXML_ERR_PARAM 105
#define HXML_ERR_BODY 106    /* a text cannot be copied; any error inside the document body */

#define HXML_MAX_DEPTH 64

typedef struct hxmlAttribute hxmlAttribute;

typedef struct hxmlNode {
    char *name;  /* whole name, prefix included */
    char *value; /* element text, or null */
    struct hxmlNode *parent;
    struct hxmlNode *next;
    struct hxmlNode *prev;
    struct hxmlNode *firstChild;
    hxmlAttribute *firstAttr;
} hxmlNode;

struct hxmlAttribute {
    char *name;
    char *value;
    hxmlNode *owner;
    hxmlAttribute *next;
};

/* Loading; the wrappers without Ex give the root or null. */
NUVI_API int hxmlLoadDocumentEx(const char *path, hxmlNode **root);
NUVI_API hxmlNode *hxmlLoadDocument(const char *path);
NUVI_API int hxmlParseBufferEx(const char *text, hxmlNode **root);
NUVI_API hxmlNode *hxmlParseBuffer(const char *text);
/* Parses text where it lies; the text is not changed and the tree does not point into it. */
NUVI_API hxmlNode *hxmlParseBufferWithNoCopy(char *text);
NUVI_API int Parser_LoadDocument(hxmlNode **root, const char *pathOrText, u32 isFile);
NUVI_API int Parser_LoadBuffer(hxmlNode **root, char *text);

NUVI_API char *hxmlCloneDOMString(const char *text);
NUVI_API void hxmlFreeDOMString(char *text);

/* Records */
NUVI_API int hxmlNode_createNode(hxmlNode **node);
NUVI_API int hxmlAttribute_CreateAttr(hxmlAttribute **attr);
NUVI_API int hxmlNode_SetName(char **nameField, const char *name);
NUVI_API int hxmlAttribute_SetName(char **nameField, const char *name);
NUVI_API int hxmlNode_initValue(hxmlNode *node, const char *text);
/* A text no longer than the current value is copied into the value's own storage. */
NUVI_API int hxmlNode_changeValue(hxmlNode *node, const char *text);
NUVI_API void hxmlNode_FreeSingleNode(hxmlNode *node);
NUVI_API void hxmlAttribute_FreeSingleAttr(hxmlAttribute *attr);
/* Frees attr and every attribute after it. */
NUVI_API void hxmlAttribute_free(hxmlAttribute *attr);
/* Frees node, every sibling after it, and all their attributes and descendants. */
NUVI_API void hxmlNode_free(hxmlNode *node);

/* Tree. Children that a parent already has follow a new first child; siblings
   after `after` follow an inserted node. */
NUVI_API int hxmlNode_AppendFirstChild(hxmlNode *child, hxmlNode *parent);
NUVI_API int hxmlNode_AppendNextSibling(hxmlNode *node, hxmlNode *after);
NUVI_API int hxmlNode_AppendAttr(hxmlAttribute *attr, hxmlNode *node);
NUVI_API int hxmlNode_removeChild(hxmlNode *parent, hxmlNode *child, hxmlNode **removed);
NUVI_API int hxmlNode_removeSingleNode(hxmlNode *node);
NUVI_API void hxmlNode_removeSingleAttr(hxmlAttribute *attr);
NUVI_API bool hxmlNode_hasChild(hxmlNode *node);
NUVI_API hxmlNode *hxmlNode_getChild(hxmlNode *node);
NUVI_API char *hxmlNode_getValue(hxmlNode *node);
NUVI_API int hxmlNode_GetNumOfChildNode(hxmlNode *node);
NUVI_API int hxmlNode_GetChildNodeByName(hxmlNode *node, const char *name, hxmlNode **child);
NUVI_API int hxmlNode_GetAttributeByName(hxmlNode *node, const char *name, hxmlAttribute **attr);
/* True when name equals the stored name after its first ':' (or the whole name). */
NUVI_API bool hxmlNode_matchByName(char **nameField, const char *name);
NUVI_API hxmlNode *node_iterator(hxmlNode *node);

NUVI_EXTERN_C_END

#endif /* HXML_H */
