/*
 * libnuvi_xml, main DOM: elements and attributes as linked records, element
 * text kept as the element's own value (no text nodes, no mixed content),
 * names as an optional prefix plus a local name. Trees live either on the
 * heap or in a memory session that the root element owns and that is
 * released all at once with the root.
 *
 * Every status is a JQW_XML_* code below (0 on success). Null arguments
 * never crash: getters give null, the other functions JQW_XML_ERR_PARAM.
 * A tree and its session belong to one thread at a time.
 *
 * Records carved from a session stay valid only until that session ends,
 * also when they were linked into another tree.
 */
#ifndef JQW_XML_H
#define JQW_XML_H

#include <stddef.h>
#include <stdio.h>

#include "nuvi_base.h"

NUVI_EXTERN_C_BEGIN

#define JQW_XML_OK 0u
#define JQW_XML_ERR_PARAM 0x1F000701u     /* invalid argument or not allowed on this node */
#define JQW_XML_ERR_EXIST 0x1F000702u     /* attribute with this prefix and name exists */
#define JQW_XML_ERR_NOT_FOUND 0x1F000703u /* not found, or not supported */
#define JQW_XML_ERR_NOMEM 0x1F000704u
#define JQW_XML_ERR_SYNTAX 0x1F000705u
#define JQW_XML_ERR_INDEX 0x1F000706u     /* bad index in a path */
#define JQW_XML_ERR_OPEN 0x1F000707u      /* file cannot be opened */
#define JQW_XML_ERR_WRITE 0x1F000708u
#define JQW_XML_ERR_READ 0x1F000709u
#define JQW_XML_ERR_BUFSIZE 0x1F00070Au

/* Record types */
#define JQW_XML_ELEMENT 0
#define JQW_XML_ATTRIBUTE 1
#define JQW_XML_ROOT 12

/* Kinds of typed values (…ValueEx). Booleans travel as i32 (non-zero is true). */
#define JQW_XML_KIND_BOOL 0
#define JQW_XML_KIND_I32 1
#define JQW_XML_KIND_U32 2
#define JQW_XML_KIND_I16 3
#define JQW_XML_KIND_U16 4
#define JQW_XML_KIND_I8 5
#define JQW_XML_KIND_U8 6

#define JQW_XML_NAME_TABLE_SIZE 10
#define JQW_XML_NAME_TABLE_TEXT 12 /* shared names of at most 11 characters */
#define JQW_XML_MAX_PATH 512        /* paths are shorter than this */
#define JQW_XML_VERSION "JQW XML 2.1.9"

typedef struct XML_MEM_SESSION XML_MEM_SESSION;

/*
 * One record for elements and attributes. An attribute record ends after
 * next, an element record after firstAttr, a root element record after
 * nameTable: never touch the fields past a record's end.
 */
typedef struct JQW_XML_NODE {
    XML_MEM_SESSION *session; /* session the record was carved from; null on the heap */
    char *name;               /* local name */
    char *value;              /* element text or attribute value, or null */
    char *prefix;             /* namespace prefix, or null */
    u8 type;                  /* JQW_XML_ELEMENT, JQW_XML_ATTRIBUTE or JQW_XML_ROOT */
    u8 isRoot;                /* 1 for a root element record */
    u8 nameOwned;             /* 0 when name points into the root's name table */
    u8 valueOwned;
    struct JQW_XML_NODE *parent; /* for an attribute: the element that carries it */
    struct JQW_XML_NODE *next;   /* next sibling element, or next attribute */
    struct JQW_XML_NODE *prev;
    struct JQW_XML_NODE *firstChild;
    struct JQW_XML_NODE *lastChild;
    struct JQW_XML_NODE *firstAttr;
    char nameTable[JQW_XML_NAME_TABLE_SIZE][JQW_XML_NAME_TABLE_TEXT];
} JQW_XML_NODE;

/* Records and their texts */
NUVI_API u32 JQW_XML_CreateNode(int type, const char *prefix, const char *name, const char *value,
                                JQW_XML_NODE **out);
/* Type 12 begins a session of its own for the new root (session is ignored);
   type 0 carves the element from session (the heap when null). */
NUVI_API u32 JQW_XML_CreateNodeEx(XML_MEM_SESSION *session, int type, const char *prefix, const char *name,
                                  const char *value, JQW_XML_NODE **out);
/* Per text: null leaves the field, "" clears it, any other text is copied in. */
NUVI_API u32 JQW_XML_SetNode(JQW_XML_NODE *node, const char *prefix, const char *name, const char *value);
/* Unlinks an element from its parent and siblings; roots and attributes are refused. */
NUVI_API u32 JQW_XML_RemoveNode(JQW_XML_NODE *node);
/* Unlinks and frees an element with its attributes and children; freeing the
   root that owns a session ends the session. Null and attributes are ignored. */
NUVI_API void JQW_XML_FreeNode(JQW_XML_NODE *node);

/* Tree building. The linked node must be unlinked (no parent, no siblings). */
NUVI_API u32 JQW_XML_AddFirstChildNode(JQW_XML_NODE *parent, JQW_XML_NODE *child);
NUVI_API u32 JQW_XML_AppendChildNode(JQW_XML_NODE *parent, JQW_XML_NODE *child);
NUVI_API u32 JQW_XML_AddNextSiblingNode(JQW_XML_NODE *node, JQW_XML_NODE *newNode);
NUVI_API u32 JQW_XML_AddPrevSiblingNode(JQW_XML_NODE *node, JQW_XML_NODE *newNode);

/* Navigation */
NUVI_API JQW_XML_NODE *JQW_XML_GetNodeParent(JQW_XML_NODE *node);
NUVI_API JQW_XML_NODE *JQW_XML_GetNodeFirstChild(JQW_XML_NODE *node);
NUVI_API JQW_XML_NODE *JQW_XML_GetNodeLastChild(JQW_XML_NODE *node);
NUVI_API JQW_XML_NODE *JQW_XML_GetNodeNextSibling(JQW_XML_NODE *node);
NUVI_API JQW_XML_NODE *JQW_XML_GetNodePrevSibling(JQW_XML_NODE *node);
NUVI_API u32 JQW_XML_GetNodeChildNum(JQW_XML_NODE *node, u32 *count);
/* Each non-null out-pointer receives the field itself, not a copy. */
NUVI_API u32 JQW_XML_GetNodeValue(JQW_XML_NODE *node, u32 *type, char **prefix, char **name, char **value);
NUVI_API u32 JQW_XML_SetNodeValueEx(JQW_XML_NODE *node, int kind, const void *in);
NUVI_API u32 JQW_XML_GetNodeValueEx(JQW_XML_NODE *node, int kind, void *out);
/* Next element in document order below and after node; null at the end. */
NUVI_API JQW_XML_NODE *JQW_XML_Iterator(JQW_XML_NODE *node);
/* Dotted path such as "cfg.item.2"; "\." is a dot inside a name. */
NUVI_API u32 JQW_XML_GetNodeByUrl(JQW_XML_NODE *node, const char *path, JQW_XML_NODE **out);
NUVI_API u32 JQW_XML_CloneNodeSelf(JQW_XML_NODE *node, JQW_XML_NODE **out);
NUVI_API u32 JQW_XML_CloneNode(JQW_XML_NODE *node, JQW_XML_NODE **out);

/* Attributes; prefix may be null */
NUVI_API u32 JQW_XML_AddAttr(JQW_XML_NODE *node, const char *prefix, const char *name, const char *value);
NUVI_API u32 JQW_XML_SetAttr(JQW_XML_NODE *node, const char *prefix, const char *name, const char *value);
NUVI_API u32 JQW_XML_RemoveAttr(JQW_XML_NODE *node, const char *prefix, const char *name);
/* The prefix is compared as passed: "" does not match an attribute without prefix. */
NUVI_API u32 JQW_XML_GetAttr(JQW_XML_NODE *node, const char *prefix, const char *name, char **value);
NUVI_API u32 JQW_XML_GetFirstAttr(JQW_XML_NODE *node, char **prefix, char **name, char **value);
NUVI_API u32 JQW_XML_GetFirstAttrEx(JQW_XML_NODE *node, char **prefix, char **name, char **value,
                                    JQW_XML_NODE **attr);
NUVI_API u32 JQW_XML_GetNextSiblingAttr(JQW_XML_NODE *node, const char *prefix, const char *name, char **outPrefix,
                                        char **outName, char **outValue);
/* *cursor null: the first attribute, else the one after it; *cursor advances. */
NUVI_API u32 JQW_XML_GetNextSiblingAttrEx(JQW_XML_NODE *node, char **prefix, char **name, char **value,
                                          JQW_XML_NODE **cursor);
NUVI_API u32 JQW_XML_SetAttrValueEx(JQW_XML_NODE *node, const char *prefix, const char *name, int kind,
                                    const void *in);
NUVI_API u32 JQW_XML_GetAttrValueEx(JQW_XML_NODE *node, const char *prefix, const char *name, int kind, void *out);

/* Hooks and version */
typedef FILE *(*JQW_XML_FopenFunc)(const char *path, const char *mode);
typedef int (*JQW_XML_FseekFunc)(FILE *f, long offset, int whence);
typedef int (*JQW_XML_FcloseFunc)(FILE *f);
typedef size_t (*JQW_XML_FreadFunc)(void *buf, size_t size, size_t count, FILE *f);
typedef long (*JQW_XML_FtellFunc)(FILE *f);
/* Replaces the file functions of the file parsers; set before any parse. */
NUVI_API u32 JQW_XML_RegFileFunc(JQW_XML_FopenFunc open, JQW_XML_FseekFunc seek, JQW_XML_FcloseFunc close,
                                 JQW_XML_FreadFunc read, JQW_XML_FtellFunc tell);
NUVI_API u32 JQW_XML_RegMemFunc(void);
NUVI_API u32 JQW_XML_RegDebugFunc(void);
/* Frees a buffer that the library handed out (a transform's text). */
NUVI_API void JQW_XML_FreeMem(void *p);
NUVI_API u32 JQW_XML_GetVersion(char *buf, u32 len);
/* Log sink of the library; none by default. Set before any parse. */
NUVI_API void NUVI_XmlRegisterLog(void (*log)(const char *text));

/* Parsing. The text stays the caller's and is never changed. The root is a
   root element named after the document element; free it with JQW_XML_FreeNode. */
NUVI_API u32 JQW_XML_Parse(char *text, JQW_XML_NODE **root);
NUVI_API u32 JQW_XML_ParseEx(char *text, JQW_XML_NODE **root);   /* into a session tree */
NUVI_API u32 JQW_XML_ParseFile(const char *path, JQW_XML_NODE **root);
NUVI_API u32 JQW_XML_ParseFileEx(const char *path, JQW_XML_NODE **root);

/* Text output of node's subtree; *text is a heap buffer for JQW_XML_FreeMem,
   or null when nothing was written. */
NUVI_API u32 JQW_XML_Transform(JQW_XML_NODE *node, char **text);
NUVI_API u32 JQW_XML_TransformHead(JQW_XML_NODE *node, char **text);
NUVI_API u32 JQW_XML_TransformTail(JQW_XML_NODE *node, char **text);
NUVI_API u32 JQW_XML_TransformFile(JQW_XML_NODE *node, const char *path);

NUVI_EXTERN_C_END

#endif /* JQW_XML_H */
