// A debug shell for a test to reach a running program's audio server:
// preloaded into the program, it takes the place of the ssh client's
// functions, keeps the tables the server registers and, once the "Audio"
// table is in, answers on the unix socket named by AUD_SSH_PROBE_SOCKET.
// One command a connection: the client writes "<module> <name> [args]\n",
// the probe runs the registered row on its own session and writes back
// "<result>\n" and then every text the row sent, and closes. Once a command
// switched the session's trace on, the trace lines are kept (the newest
// kTraceKept) and "probe trace" hands them out ("0\n" and the lines) and
// forgets them.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aud_debug.h"

namespace {

constexpr unsigned kSession = 0x5EED;
constexpr size_t kLineMax = 512;

struct Table {
    std::string module;
    const AudDbgCmd *rows;
    unsigned count;
};

std::mutex g_lock;
std::vector<Table> g_tables;
std::string g_sent;  // what the running command sent
bool g_listening = false;
constexpr size_t kTraceKept = 4096;
bool g_traceOn = false;
std::deque<std::string> g_trace;  // the newest trace lines

const AudDbgCmd *Find(const std::string &module, const std::string &name)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const Table &t : g_tables) {
        for (unsigned i = 0; t.module == module && i < t.count; i++) {
            if (strncmp(t.rows[i].name, name.c_str(), sizeof(t.rows[i].name)) == 0) {
                return &t.rows[i];
            }
        }
    }
    return nullptr;
}

void WriteAll(int fd, const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n <= 0) {
            return;
        }
        at += static_cast<size_t>(n);
    }
}

void Serve(int fd)
{
    std::string line;
    char c = 0;
    while (line.size() < kLineMax && read(fd, &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    std::istringstream words(line);
    std::string module;
    std::string name;
    words >> module >> name;
    std::vector<std::string> args;
    for (std::string a; words >> a;) {
        args.push_back(a);
    }
    if (module == "probe" && name == "trace") {
        std::string lines;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            for (const std::string &l : g_trace) {
                lines += l + "\n";
            }
            g_trace.clear();
        }
        WriteAll(fd, "0\n" + lines);
        return;
    }
    const AudDbgCmd *row = Find(module, name);
    if (row == nullptr || row->handler == nullptr) {
        WriteAll(fd, "no such command\n");
        return;
    }
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_sent.clear();
    }
    const unsigned result =
        row->handler(static_cast<u32>(argv.size()), argv.empty() ? nullptr : argv.data(), kSession, 0);
    std::string sent;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        sent = g_sent;
    }
    WriteAll(fd, std::to_string(result) + "\n" + sent);
}

void Listen(const std::string &path)
{
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (server < 0 || path.size() >= sizeof(addr.sun_path)) {
        return;
    }
    memcpy(addr.sun_path, path.c_str(), path.size());
    (void)unlink(path.c_str());
    if (bind(server, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(server, 4) != 0) {
        close(server);
        return;
    }
    std::thread([server] {
        for (;;) {
            const int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            Serve(fd);
            close(fd);
        }
    }).detach();
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned NuviOmSshInit(const char *name)
{
    return name == nullptr || strlen(name) > 16 ? 1u : 0u;
}

__attribute__((visibility("default"))) unsigned NuviOmSshDeinit(void)
{
    return 0;
}

__attribute__((visibility("default"))) void NuviOmSshTracePrintf(const char *format, ...)
{
    if (format == nullptr) {
        return;
    }
    char line[1024];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (n < 0) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_traceOn) {
        return;
    }
    if (g_trace.size() == kTraceKept) {
        g_trace.pop_front();
    }
    g_trace.emplace_back(line);
}

__attribute__((visibility("default"))) void NuviOmSshTraceSwitch(unsigned session, unsigned on)
{
    if (session != kSession) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_traceOn = on != 0;
}

__attribute__((visibility("default"))) void NuviOmSshSend(unsigned session, unsigned, const char *text,
                                                          unsigned length)
{
    if (session != kSession || text == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    g_sent.append(text, length);
}

__attribute__((visibility("default"))) void NuviOmSshRegisterCmd(const void *table, const void *moduleRecord,
                                                                 unsigned count, unsigned)
{
    if (table == nullptr || moduleRecord == nullptr) {
        return;
    }
    const auto *rec = static_cast<const AudDbgModuleRec *>(moduleRecord);
    const std::string module(rec->module, strnlen(rec->module, sizeof(rec->module)));
    const char *path = getenv("AUD_SSH_PROBE_SOCKET");
    bool listen = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_tables.push_back({module, static_cast<const AudDbgCmd *>(table), count});
        listen = module == "Audio" && path != nullptr && !g_listening;
        g_listening = g_listening || listen;
    }
    if (listen) {
        Listen(path);
    }
}

}  // extern "C"
