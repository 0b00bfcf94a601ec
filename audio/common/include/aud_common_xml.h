/*
 * Audio common utilities: thin wrappers over tinyxml2 for the audio
 * configuration readers, and comma-list splitting. Every wrapper gives null
 * for a null pointer argument.
 *
 * AudioParseXmlGetRoot loads into one document per library copy: a root it
 * returned stays valid only until its next call in the same library.
 */
#ifndef AUD_COMMON_XML_H
#define AUD_COMMON_XML_H

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "nuvi_base.h"

typedef tinyxml2::XMLDocument AudXmlDocument;
typedef tinyxml2::XMLElement AudXmlNode;

/* First child element / first child element of that name. */
AudXmlNode *AudioGetXmlChildNode(AudXmlNode *node);
AudXmlNode *AudioGetXmlChildNodeByName(AudXmlNode *node, const char *name);
/* Next sibling element / next sibling element of that name. */
AudXmlNode *AudioGetXmlNextNode(AudXmlNode *node);
AudXmlNode *AudioGetXmlNextNodeByName(AudXmlNode *node, const char *name);
/* Element name; attribute value (null when absent); element text (null when none). */
const char *AudioGetNodeName(const AudXmlNode *node);
const char *AudioGetNodeAttr(const AudXmlNode *node, const char *name);
const char *AudioGetNodeText(const AudXmlNode *node);

/* A new document that processes entities; the caller deletes it. */
AudXmlDocument *AudioCreateXmlDocument(void);
/* Null is ignored. */
void AudioDeleteXmlDocument(AudXmlDocument *doc);
/* Loads the file into doc and gives its root element; null when the file
 * can't be opened or parsed (a line on standard output says which). */
AudXmlNode *AudioGetXmlRoot(AudXmlDocument *doc, const char *path);
/* The same into this library's shared document, made on the first call. */
AudXmlNode *AudioParseXmlGetRoot(const char *path);

/* Pieces between separators, empty ones kept: "a,,b" and "a,b," give three,
 * the empty text one empty piece; nothing for null or an empty separator. */
std::vector<std::string> AudioSplitString(const char *text, const char *separator);
/* Number of pieces; 0 for null arguments. */
u32 AudioGetStrSplitSize(const char *text, const char *separator);
/* Converts the first min(max, pieces) pieces with default 0 into out. */
void AudioGetStrToInt(i32 *out, u32 max, const char *text, const char *separator);
void AudioGetStrToFloat(float *out, u32 max, const char *text, const char *separator);

#endif /* AUD_COMMON_XML_H */
