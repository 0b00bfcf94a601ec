/*
 * Engine XML configuration: the neighbours the reader calls, handed in by
 * the engine at start-up: the master trace and the node-queue layer's name
 * lookup and node-count setter. Set before AudmReadXml, on its thread.
 */
#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "aud_xml_internal.h"

namespace {

void StdoutTrace(u32 level, const char *file, u32 line, const char *format, ...) __attribute__((format(printf, 4, 5)));

void StdoutTrace(u32 level, const char *file, u32 line, const char *format, ...)
{
    (void)file;
    (void)line;
    printf("[audio xml][%u] ", level);
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
    printf("\n");
}

/* The same type without its format attribute, which a template argument drops. */
typedef void (*TraceSlot)(u32 level, const char *file, u32 line, const char *format, ...);
std::atomic<TraceSlot> g_trace{StdoutTrace};
std::atomic<AudXmlQueIdByNameFunc> g_queIdByName{nullptr};
std::atomic<AudXmlSetQueNodeNumFunc> g_setQueNodeNum{nullptr};

}  // namespace

void AudmXmlSetTraceFunc(AudXmlTraceFunc trace)
{
    g_trace.store(trace != nullptr ? (TraceSlot)trace : (TraceSlot)StdoutTrace);
}

void AudmXmlSetQueueFuncs(AudXmlQueIdByNameFunc idByName, AudXmlSetQueNodeNumFunc setNodeNum)
{
    g_queIdByName.store(idByName);
    g_setQueNodeNum.store(setNodeNum);
}

AudXmlTraceFunc AudXmlTrace()
{
    return (AudXmlTraceFunc)g_trace.load();
}

u32 AudXmlQueIdByName(const char *name)
{
    AudXmlQueIdByNameFunc lookup = g_queIdByName.load();
    return lookup == nullptr || name == nullptr ? AUD_XML_QUEUE_NUM : lookup(name);
}

bool AudXmlHasQueueFuncs()
{
    return g_queIdByName.load() != nullptr && g_setQueNodeNum.load() != nullptr;
}

u32 AudXmlSetQueNodeNum(u32 id, u32 count)
{
    AudXmlSetQueNodeNumFunc set = g_setQueNodeNum.load();
    return set == nullptr ? AUD_XML_ERR : set(id, count);
}
