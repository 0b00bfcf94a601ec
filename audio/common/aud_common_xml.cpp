/*
 * Audio common utilities: tinyxml2 wrappers for the configuration readers,
 * the file loaders (one shared document per library copy) and list splitting.
 */
#include "aud_common_xml.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "aud_common.h"
#include "os_file.h"

namespace {

/* Start-up reading by one thread; kept for the life of the process. */
tinyxml2::XMLDocument *g_audSharedXmlDoc = nullptr;

}  // namespace

AudXmlNode *AudioGetXmlChildNode(AudXmlNode *node)
{
    return node == nullptr ? nullptr : node->FirstChildElement();
}

AudXmlNode *AudioGetXmlChildNodeByName(AudXmlNode *node, const char *name)
{
    return node == nullptr || name == nullptr ? nullptr : node->FirstChildElement(name);
}

AudXmlNode *AudioGetXmlNextNode(AudXmlNode *node)
{
    return node == nullptr ? nullptr : node->NextSiblingElement();
}

AudXmlNode *AudioGetXmlNextNodeByName(AudXmlNode *node, const char *name)
{
    return node == nullptr || name == nullptr ? nullptr : node->NextSiblingElement(name);
}

const char *AudioGetNodeName(const AudXmlNode *node)
{
    return node == nullptr ? nullptr : node->Name();
}

const char *AudioGetNodeAttr(const AudXmlNode *node, const char *name)
{
    return node == nullptr || name == nullptr ? nullptr : node->Attribute(name);
}

const char *AudioGetNodeText(const AudXmlNode *node)
{
    return node == nullptr ? nullptr : node->GetText();
}

AudXmlDocument *AudioCreateXmlDocument(void)
{
    return new (std::nothrow) tinyxml2::XMLDocument(true);
}

void AudioDeleteXmlDocument(AudXmlDocument *doc)
{
    delete doc;
}

AudXmlNode *AudioGetXmlRoot(AudXmlDocument *doc, const char *path)
{
    if (doc == nullptr || path == nullptr) {
        return nullptr;
    }
    FILE *file = OsFopen(path, "rb");
    if (file == nullptr) {
        printf("Failed to open file [path: %s]\n", path);
        return nullptr;
    }
    if (doc->LoadFile(file) != tinyxml2::XML_SUCCESS) {
        printf("not found xml[path: %s]\n", path);
        fclose(file);
        return nullptr;
    }
    fclose(file);
    return doc->RootElement();
}

AudXmlNode *AudioParseXmlGetRoot(const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    if (g_audSharedXmlDoc == nullptr) {
        g_audSharedXmlDoc = AudioCreateXmlDocument();
    }
    return AudioGetXmlRoot(g_audSharedXmlDoc, path);
}

std::vector<std::string> AudioSplitString(const char *text, const char *separator)
{
    std::vector<std::string> pieces;
    if (text == nullptr || separator == nullptr || separator[0] == '\0') {
        return pieces;
    }
    const std::string sep(separator);
    const std::string whole = std::string(text) + sep;
    size_t pos = 0;
    while (pos < whole.size()) {
        size_t found = whole.find(sep, pos);
        pieces.push_back(whole.substr(pos, found - pos));
        pos = found + sep.size();
    }
    return pieces;
}

u32 AudioGetStrSplitSize(const char *text, const char *separator)
{
    return (u32)AudioSplitString(text, separator).size();
}

void AudioGetStrToInt(i32 *out, u32 max, const char *text, const char *separator)
{
    if (out == nullptr) {
        return;
    }
    std::vector<std::string> pieces = AudioSplitString(text, separator);
    for (u32 i = 0; i < max && i < pieces.size(); i++) {
        out[i] = AudioStrToInt(pieces[i].c_str(), 0);
    }
}

void AudioGetStrToFloat(float *out, u32 max, const char *text, const char *separator)
{
    if (out == nullptr) {
        return;
    }
    std::vector<std::string> pieces = AudioSplitString(text, separator);
    for (u32 i = 0; i < max && i < pieces.size(); i++) {
        out[i] = AudioStrTofloat(pieces[i].c_str(), 0.0f);
    }
}
