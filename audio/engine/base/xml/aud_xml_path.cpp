/*
 * Engine XML configuration: the customisation root, the non-model root and
 * the full path of the engine file, all from the configuration root that
 * the customisation client holds.
 */
#include <string.h>

#include <string>

#include "aud_xml_internal.h"
#include "om_cust_util.h"
#include "secbnd.h"

namespace {

char g_custRoot[AUD_XML_PATH_LEN];
char g_nonModelRoot[AUD_XML_PATH_LEN];
char g_xmlPath[AUD_XML_PATH_LEN];

/*
 * Copies the configuration root into buf, "\\" turned into "/", trailing line
 * feeds dropped and a "/" at the end; buf stays as it was on failure.
 */
bool AudmFormatPath(char *buf, u32 size)
{
    static const char kName[] = "AudmFormatPath";
    const char *root = NuviOmCustUtilGetCfgPath();
    if (root == nullptr || root[0] == '\0') {
        AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]fail to get cfg path", kName);
        return false;
    }
    std::string text(root);
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    for (char &c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (text.empty() || text.back() != '/') {
        text += '/';
    }
    /* Checked first: a failed copy would clear the buffer. */
    if (text.size() >= size || memcpy_s(buf, size, text.c_str(), text.size() + 1) != EOK) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]get xml path func fail to use snprintf_s", kName);
        return false;
    }
    return true;
}

}  // namespace

char *AudXmlCustRoot()
{
    return g_custRoot;
}

char *AudXmlNonModelRoot()
{
    return g_nonModelRoot;
}

void AudOmConfigPathInit(char *customRoot, char *nonModelRoot, u32 size)
{
    static const char kName[] = "AudOmConfigPathInit";
    if (nonModelRoot != nullptr && size != 0 && !AudmFormatPath(nonModelRoot, size)) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]fail to get om non model cfg path", kName);
    }
    if (customRoot != nullptr && size != 0 && !AudmFormatPath(customRoot, size)) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]fail to get om cust cfg path", kName);
    }
}

const char *AudLoadConfigXmlPath(void)
{
    static const char kName[] = "AudGetXmlPathFromOm";
    AudOmConfigPathInit(g_custRoot, g_nonModelRoot, AUD_XML_PATH_LEN);
    if (g_custRoot[0] == '\0') {
        AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]fail to get cfg path", kName);
        return nullptr;
    }
    if (sprintf_s(g_xmlPath, sizeof(g_xmlPath), "%s%s", g_custRoot, AUD_XML_FILE_NAME) < 0) {
        AUD_XML_TRACE(AUD_TRACE_ERROR, "[%s]get xml path func fail to use snprintf_s", kName);
        return nullptr;
    }
    return g_xmlPath;
}

const char *AudmGetCustConfigRootPath(void)
{
    return g_custRoot;
}

const char *AudmGetNonModelConfigRootPath(void)
{
    return g_nonModelRoot[0] == '\0' ? nullptr : g_nonModelRoot;
}
