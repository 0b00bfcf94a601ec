// Recording ssh debug client for the audio server tests.
#include "aud_test_ssh.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Keeps in memory what the server passes to the ssh client, so that tests can read it back. The
// records sit behind one mutex and readers get copies, so a server thread may go on tracing while
// a test looks at the lines.
std::mutex g_mutex;
std::vector<std::string> g_lines;
std::vector<aud_test::SshSent> g_sent;
std::vector<aud_test::SshRegistration> g_regs;
std::string g_initName;

// Reads a fixed-width field that need not be null-terminated when it is full.
std::string Field(const char *p, size_t size)
{
    return std::string(p, strnlen(p, size));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned NuviOmSshInit(const char *name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_initName = name != nullptr ? name : "";
    return 0;
}

__attribute__((visibility("default"))) unsigned NuviOmSshDeinit(void)
{
    return 0;
}

__attribute__((visibility("default"))) void NuviOmSshTracePrintf(const char *format, ...)
{
    // Text beyond 4095 characters is cut here, well above the trace limit of 1023 that the tests
    // check.
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.emplace_back(buf);
}

__attribute__((visibility("default"))) void NuviOmSshSend(unsigned session, unsigned channel, const char *text,
                                                          unsigned length)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Takes exactly length bytes, so text needs no terminator.
    g_sent.push_back({session, channel, std::string(text, length)});
}

__attribute__((visibility("default"))) void NuviOmSshRegisterCmd(const void *table, const void *moduleRecord,
                                                                 unsigned count, unsigned flag)
{
    const char *rec = static_cast<const char *>(moduleRecord);
    std::lock_guard<std::mutex> lock(g_mutex);
    // The record is read as three fields of 40, 16 and 700 bytes, so 756 bytes have to be
    // readable; table is kept as a bare pointer.
    g_regs.push_back({Field(rec, 40), Field(rec + 40, 16), Field(rec + 56, 700), table, count, flag});
}

}  // extern "C"

namespace aud_test {

std::vector<std::string> TraceLines()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lines;
}

std::vector<SshSent> SshTexts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_sent;
}

std::vector<SshRegistration> SshRegistrations()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_regs;
}

std::string SshInitName()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_initName;
}

void SshClear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines.clear();
    g_sent.clear();
    g_regs.clear();
    g_initName.clear();
}

}  // namespace aud_test
