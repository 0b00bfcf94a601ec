// Fuzz target of the HTTP client's receive side: the response head parser,
// Content-Length, chunked and registered-buffer bodies, authentication
// challenges and redirects, as a session sees them.
//
// Input: three setting bytes, then the bytes the server sends.
//   byte 0: bits 0-1 request method (GET, HEAD, POST, PUT); bit 2 server
//           credentials; bit 3 proxy credentials; bit 4 a registered buffer;
//           bit 5 an https URL.
//   byte 1: size of the registered buffer (1..256).
//   byte 2: bytes per read (0: as many as the window takes).
// The TCP client thread is not started: its receive, send and close calls
// are replaced at link time (--wrap), receive handing out the input bytes.
// The session's own event function runs exactly as the thread would call
// it, and the caller's callback fetches bodies and headers like a real one.
// Host names resolve to 127.0.0.1 through the session resolver: nothing
// goes to the network.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "http_client_internal.h"
#include "jqw_http_client.h"

namespace {

struct Feed {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    u32 step = 0;
    bool closeAsked = false;
    bool peerClosed = false;
    JQW_HTTP_S_BUF regBuf{};
    u8 regData[256];
    u8 body[16 * 1024];
};
Feed g_feed;
const u32 kConnection = 7;

int Resolve(const char *host, JQW_HTTP_S_ADDR *out, JQW_HTTP_PFN_GETHOSTBYNAME)
{
    if (host == nullptr || out == nullptr) {
        return 1;
    }
    std::memset(out, 0, sizeof(*out));
    out->family = JQW_HTTP_ADDR_FAMILY_IPV4;
    out->addr[0] = 127;
    out->addr[3] = 1;
    return 0;
}

// NUVI_FUZZ_TRACE=1 prints the session's events, for reading a crash.
const bool g_trace = getenv("NUVI_FUZZ_TRACE") != nullptr;

void OnEvent(u32 handle, u64, u32 event)
{
    if (g_trace) {
        std::fprintf(stderr, "https_fuzz: event %u\n", event);
    }
    char text[512];
    u32 status = 0;
    u32 len = 0;
    switch (event) {
    case JQW_HTTP_CLT_BODY_PART:
    case JQW_HTTP_CLT_RECV_SUCCESS:
        (void)JQW_HTTP_ClientGetStatusLine(handle, text, sizeof(text), &status, text, sizeof(text));
        (void)JQW_HTTP_ClientGetHeader(handle, "Content-Type", 0, text, sizeof(text));
        (void)JQW_HTTP_ClientGetHeader(handle, "Set-Cookie", 1, text, 8);
        (void)JQW_HTTP_ClientGetBodyLength(handle, &len);
        (void)JQW_HTTP_ClientGetBody(handle, g_feed.body, (i32)sizeof(g_feed.body), &len);
        if (len > sizeof(g_feed.body)) {
            __builtin_trap();
        }
        break;
    case JQW_HTTP_CLT_BUFFER_FULL:
        g_feed.regBuf.used = 0; /* the caller takes the buffer's bytes */
        break;
    default:
        break;
    }
}

}  // namespace

// ---- the TCP client thread's calls, replaced ----

extern "C" {
u32 __wrap_HTTP_TcpCltReceive(u32 connection, JQW_HTTP_S_BUF *buf, u32 *closed, u32)
{
    if (connection != kConnection || buf == nullptr || closed == nullptr || buf->data == nullptr ||
        buf->used >= buf->size) {
        return JQW_HTTP_ERR_PARA;
    }
    size_t left = g_feed.size - g_feed.pos;
    if (left == 0) {
        *closed = 1;
        g_feed.peerClosed = true;
        return 0;
    }
    size_t n = buf->size - buf->used;
    if (g_feed.step != 0 && n > g_feed.step) {
        n = g_feed.step;
    }
    if (n > left) {
        n = left;
    }
    std::memcpy(buf->data + buf->used, g_feed.data + g_feed.pos, n);
    buf->used += (u32)n;
    g_feed.pos += n;
    return 0;
}

u32 __wrap_HTTP_TcpCltSend(u32 connection, JQW_HTTP_S_SENDBUF *buf, u32 *written)
{
    if (connection != kConnection || buf == nullptr || written == nullptr) {
        return JQW_HTTP_ERR_PARA;
    }
    *written = buf->used; /* the whole head goes out */
    return 0;
}

u32 __wrap_HTTP_TcpCltClose(u32 connection)
{
    if (connection != kConnection) {
        return JQW_HTTP_ERR_PARA;
    }
    g_feed.closeAsked = true;
    return 0;
}

u32 __wrap_HTTP_TcpSesClose(u32 connection)
{
    return __wrap_HTTP_TcpCltClose(connection);
}

u32 __wrap_HTTP_TCPGetSocket(u32, u32 *)
{
    return JQW_HTTP_ERR_PARA; /* no socket: the tunnel option is never set */
}

u32 __wrap_HTTP_TcpCltConnect(u32, const JQW_HTTP_S_ADDR *, u16, JQW_HTTP_S_ADDR *, u32, const char *)
{
    return JQW_HTTP_ERR_PARA; /* never a real connection */
}

u32 __wrap_HTTP_TcpCltOpen(u32 *, JQW_HTTP_S_SESSION *)
{
    return JQW_HTTP_ERR_PARA;
}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    nuvi::fuzz::SetUp();
    // What JQW_HTTP_ClientInit hands the response handling, without its thread.
    if (CLIENT_ResponseInitialize(CLIENT_Event) != 0) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const kMethods[] = { "GET", "HEAD", "POST", "PUT" };
    nuvi::fuzz::Input in(data, size);
    u8 flags = in.Byte();
    u8 regSize = in.Byte();
    u8 step = in.Byte();
    if (in.Left() > 64 * 1024) {
        return 0;
    }
    g_feed.data = in.Rest();
    g_feed.size = in.Left();
    g_feed.pos = 0;
    g_feed.step = step;
    g_feed.closeAsked = false;
    g_feed.peerClosed = false;

    u32 handle = 0;
    if (JQW_HTTP_ClientCreat(&handle, OnEvent, 0) != 0) {
        __builtin_trap();
    }
    const char *url = (flags & 0x20) != 0 ? "https://127.0.0.1/path/index.html" : "http://127.0.0.1:8080/path?q=1";
    if (JQW_HTTP_ClientSetRequestLine(handle, kMethods[flags & 3], url, "HTTP/1.1") != 0) {
        __builtin_trap();
    }
    (void)JQW_HTTP_ClientSetDnsFunc(handle, Resolve);
    (void)JQW_HTTP_ClientSetReconect(handle, 1);
    if ((flags & 0x04) != 0) {
        (void)JQW_HTTP_ClientSetCredential(handle, "user", "secret", JQW_HTTP_CRED_TARGET_SERVER);
    }
    if ((flags & 0x08) != 0) {
        (void)JQW_HTTP_ClientSetCredential(handle, "proxyuser", "proxysecret", JQW_HTTP_CRED_TARGET_PROXY);
    }
    if ((flags & 0x10) != 0) {
        g_feed.regBuf.data = g_feed.regData;
        g_feed.regBuf.size = regSize == 0 ? 1u : regSize;
        g_feed.regBuf.used = 0;
        (void)JQW_HTTP_ClientRegBuf(handle, &g_feed.regBuf);
    }
    auto *s = static_cast<JQW_HTTP_S_SESSION *>(HTTPINST_GetArg(handle));
    if (s == nullptr) {
        __builtin_trap();
    }
    s->connection = (i32)kConnection; /* as if connected */
    CLIENT_SessionRef(s);             /* the slot's reference, as the thread takes it */
    (void)JQW_HTTP_ClientSendHead(handle);

    // Each readable event takes one read; a session that stops taking bytes
    // (closed, or nothing more it can do) ends the exchange.
    size_t idle = 0;
    while (!g_feed.closeAsked && !g_feed.peerClosed && idle < 4) {
        size_t before = g_feed.pos;
        CLIENT_TpfnTCPEvent(kConnection, HTTP_TCP_EV_READABLE, s);
        idle = g_feed.pos == before ? idle + 1 : 0;
    }
    // The caller stops the session; on a connection the thread's close event
    // ends it, without one the stop itself does. The thread then releases the
    // slot, and its reference frees the record.
    bool connected = s->connection == (i32)kConnection;
    (void)JQW_HTTP_ClientStop(handle);
    if (connected) {
        CLIENT_TpfnTCPEvent(kConnection, HTTP_TCP_EV_CLOSED, s);
    }
    CLIENT_TpfnTCPEvent(kConnection, HTTP_TCP_EV_RELEASED, s);
    CLIENT_SessionUnref(s);
    return 0;
}
