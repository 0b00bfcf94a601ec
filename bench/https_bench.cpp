// HTTPS client: keep-alive requests per second and full TLS handshakes per
// second against an in-process OpenSSL server on loopback, beside libcurl
// doing the same requests. Both speak TLS 1.2 without certificate checks
// (the server's certificate is a throw-away made at start). libcurl is the
// HTTPS client a C or C++ developer on Linux would use instead, so it sets
// the pace for both the open connection and the full handshake: each of our
// cases is interleaved with curl's repetition by repetition (bench_pair.h).
// Every answer is checked on both sides: status 200 and the server's body.
// The server listens on a loopback port the system picks for this program.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "bench_main.h"
#include "bench_pair.h"
#include "jqw_http_client.h"
#include "jqw_https.h"

namespace {

const char kBody[] = "hello, bench\n";
// The declared length must match kBody: "hello, bench" and its newline are 13 bytes. A change to
// the body has to be made in both strings and in this number.
const char kResponse[] = "HTTP/1.1 200 OK\r\nContent-Length: 13\r\nConnection: keep-alive\r\n\r\nhello, bench\n";
constexpr int kRequestsPerRepetition = 200;
constexpr int kHandshakesPerRepetition = 20;

// Puts at most the first 40 characters of a wrong body in the message, so a long answer does not
// flood the report.
bool BodyIs(const std::string &body, std::string *error)
{
    if (body != kBody) {
        *error = "the answer's body is \"" + body.substr(0, 40) + "\"";
        return false;
    }
    return true;
}

// A TLS 1.2 server that answers every request head with kResponse.
class Server {
public:
    // Builds the TLS context with a fresh self-signed certificate, then the listening socket, and
    // starts the accepting thread last, when everything it uses is in place. Connections can queue
    // from listen() on, so a client may connect as soon as the constructor returns.
    Server()
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
        // With neither a session cache nor tickets the server cannot resume a session, so every
        // new connection pays for a full handshake.
        SSL_CTX_set_session_cache_mode(ctx_, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_options(ctx_, SSL_OP_NO_TICKET);
        EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
        X509 *cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        // Valid for 86400 seconds, one day from the start of the program.
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                                   -1, -1, 0);
        // Issuer and subject are the same name and the certificate's own key signs it, which makes
        // it self-signed.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        SSL_CTX_use_certificate(ctx_, cert);
        SSL_CTX_use_PrivateKey(ctx_, key);
        // The context holds its own references to the certificate and the key, so the local ones
        // are released here.
        X509_free(cert);
        EVP_PKEY_free(key);

        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        listen(listen_, 128);
        socklen_t len = sizeof(addr);
        // The bind above used port 0, which lets the system choose; getsockname writes the chosen
        // port back into addr.
        getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~Server()
    {
        // On Linux the shutdown wakes the thread blocked in accept(), which then fails and lets
        // Accept return. Without it the join could wait forever.
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        acceptor_.join();
        SSL_CTX_free(ctx_);
    }

    int port() const { return port_; }

private:
    void Accept()
    {
        for (;;) {
            int c = accept(listen_, nullptr, nullptr);
            if (c < 0) {
                return;
            }
            // One detached thread per connection, so a kept-alive connection does not hold up the
            // next accept.
            std::thread([this, c] { Serve(c); }).detach();
        }
    }

    void Serve(int c)
    {
        int one = 1;
        // Sends each small answer at once, without Nagle's algorithm delaying it and distorting
        // the request times.
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) == 1) {
            // Keeps bytes between reads, since one read may bring part of a request head or
            // several heads at once.
            std::string pending;
            char buf[4096];
            for (;;) {
                int n = SSL_read(ssl, buf, sizeof(buf));
                if (n <= 0) {
                    break;
                }
                pending.append(buf, n);
                size_t end;
                // Answers once per blank line found and removes the head up to and including it.
                // Bytes after the blank line are taken as the start of the next head, so requests
                // must have no body.
                while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
                    pending.erase(0, end + 4);
                    // The - 1 leaves out the string's terminating zero, which is not part of the
                    // response.
                    SSL_write(ssl, kResponse, sizeof(kResponse) - 1);
                }
            }
        }
        SSL_free(ssl);
        close(c);
    }

    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

// The server starts at the first call, which normally comes through Url, and lives until the
// program's statics are destroyed.
Server &TheServer()
{
    static Server server;
    return server;
}

std::string Url(const char *path)
{
    return "https://127.0.0.1:" + std::to_string(TheServer().port()) + path;
}

// ---- the library under test ----

struct Waiter {
    // Guards the counters, status and body, which OnEvent changes and the bench thread waits on
    // through cv.
    std::mutex m;
    std::condition_variable cv;
    unsigned done = 0;
    unsigned failed = 0;
    unsigned closed = 0;
    unsigned connected = 0;
    // Set before connecting and not changed afterwards; OnEvent reads it without the lock.
    bool sendFromEvent = false;
    u32 status = 0;    // of the last answer
    std::string body;  // of the answers since it was last emptied

    // Turns the client's events into counters that Until can wait on. The user value is the
    // Waiter's address, so the Waiter has to outlive the session's events; callers stop the
    // session before it goes out of scope.
    static void OnEvent(u32 h, u64 user, u32 ev)
    {
        auto *w = reinterpret_cast<Waiter *>(user);
        if (ev == JQW_HTTP_CLT_CONNECT_SUCCESS && w->sendFromEvent) {
            JQW_HTTP_ClientSendHead(h);
        }
        // The answer is read in its events: the body is there only then.
        char body[64];
        u32 length = 0;
        u32 status = 0;
        const bool answer = ev == JQW_HTTP_CLT_BODY_PART || ev == JQW_HTTP_CLT_RECV_SUCCESS;
        // A part counts only if it fits the 64-byte buffer, which the 13-byte body does. Anything
        // longer is left out and then fails the body comparison.
        const bool hasBody = answer && JQW_HTTP_ClientGetBody(h, body, sizeof body, &length) == 0 &&
                             length <= sizeof body;
        if (ev == JQW_HTTP_CLT_RECV_SUCCESS) {
            JQW_HTTP_ClientGetStatusLine(h, nullptr, 0, &status, nullptr, 0);
        }
        // Taken only after the calls into the client library, so none of those run with the lock
        // held.
        std::lock_guard<std::mutex> g(w->m);
        if (hasBody) {
            w->body.append(body, length);
        }
        switch (ev) {
        case JQW_HTTP_CLT_BODY_PART:
            // A body part changes nothing that a waiter tests, so it wakes nobody.
            return;
        case JQW_HTTP_CLT_CONNECT_SUCCESS:
            w->connected++;
            break;
        case JQW_HTTP_CLT_RECV_SUCCESS:
            w->status = status;
            w->done++;
            break;
        case JQW_HTTP_CLT_CLOSE:
            w->closed++;
            break;
        case JQW_HTTP_CLT_CONNECT_FAIL:
        case JQW_HTTP_CLT_CONNECT_INTERRUPT:
        case JQW_HTTP_CLT_PROCESS_FAIL:
        case JQW_HTTP_CLT_RECV_FAIL:
            w->failed++;
            break;
        default:
            return;
        }
        w->cv.notify_all();
    }

    // True only if pred came true within 10 seconds and no failure was recorded. A failure ends
    // the wait early, and since failed is never reset, a Waiter that has seen one gives false from
    // then on.
    template <class Pred> bool Until(Pred pred)
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return pred() || failed != 0; }) && failed == 0;
    }
};

JQW_HTTPS_CtlPara *Para()
{
    // Initialises both libraries and builds one parameter object on first use; all sessions share
    // it. The settings go in between creating and finalising it.
    static JQW_HTTPS_CtlPara *para = [] {
        JQW_HTTPS_Init();
        JQW_HTTP_ClientInit(nullptr);
        JQW_HTTPS_CtlPara *p = nullptr;
        JQW_HTTPS_CreateCtlPara(&p);
        JQW_HTTPS_SetSslVersion(p, 0x10);
        JQW_HTTPS_SetVerifyMode(p, 0);  // as curl below: the throw-away certificate is not checked
        JQW_HTTPS_FinalCtlPara(p);
        return p;
    }();
    return para;
}

// Prepares a session without connecting it, so the caller can still choose when the connection is
// opened.
u32 NewSession(Waiter &w)
{
    u32 h = 0;
    JQW_HTTP_ClientCreat(&h, &Waiter::OnEvent, reinterpret_cast<u64>(&w));
    JQW_HTTP_ClientSetRequestLine(h, "GET", Url("/bench").c_str(), "HTTP/1.1");
    JQW_HTTP_ClientSetSslCtrlHandle(h, Para());
    return h;
}

void StopSession(u32 h, Waiter &w)
{
    // Read before the stop, so that a close event arriving before the wait begins is still
    // noticed.
    unsigned before = w.closed;
    if (JQW_HTTP_ClientStop(h) == 0) {
        w.Until([&] { return w.closed > before; });
    }
}

// The answer of the last request: status 200 and the server's body; the
// body is emptied for the next.
bool NuviAnswerChecks(Waiter &w, std::string *error)
{
    std::lock_guard<std::mutex> g(w.m);
    if (w.status != 200) {
        *error = "status " + std::to_string(w.status);
        return false;
    }
    const std::string body = std::move(w.body);
    // A moved-from string has an unspecified value, so it is emptied explicitly; otherwise the
    // next answer could be appended to leftovers.
    w.body.clear();
    return BodyIs(body, error);
}

// Requests on one open connection, made for the repetition.
bool NuviKeepAlive(bench::Figures *figures, std::string *error)
{
    Waiter w;
    u32 h = NewSession(w);
    // The connection and its handshake are finished before TimedCalls starts, so only requests are
    // timed.
    if (JQW_HTTP_ClientConnectTo(h) != 0 || !w.Until([&] { return w.connected == 1; })) {
        *error = "connect failed";
        StopSession(h, w);
        return false;
    }
    const bool ok = bench::TimedCalls(
        kRequestsPerRepetition,
        [&](std::string *why) {
            // One more than the answers so far, taken before sending. With 5 answers in, the call
            // waits for done to reach 6, even if the answer arrives before the wait starts.
            const unsigned want = w.done + 1;
            if (JQW_HTTP_ClientSendHead(h) != 0 || !w.Until([&] { return w.done >= want; })) {
                *why = "request failed";
                return false;
            }
            return NuviAnswerChecks(w, why);
        },
        "us_per_call", figures, error);
    StopSession(h, w);
    return ok;
}

// A new connection with its full handshake per request.
bool NuviHandshake(bench::Figures *figures, std::string *error)
{
    return bench::TimedCalls(
        kHandshakesPerRepetition,
        [&](std::string *why) {
            // A fresh Waiter per call, so the counters start at zero and the first answer makes
            // done equal to 1.
            Waiter w;
            // The request goes out from the connect event itself, with no extra switch to the
            // bench thread between handshake and request.
            w.sendFromEvent = true;
            u32 h = NewSession(w);
            if (JQW_HTTP_ClientConnectTo(h) != 0 || !w.Until([&] { return w.done == 1; })) {
                *why = "request failed";
                StopSession(h, w);
                return false;
            }
            const bool ok = NuviAnswerChecks(w, why);
            // Closing is part of the timed call here, as curl_easy_cleanup is in CurlHandshake.
            StopSession(h, w);
            return ok;
        },
        "us_per_call", figures, error);
}

// ---- libcurl ----

size_t Sink(char *data, size_t size, size_t n, void *user)
{
    static_cast<std::string *>(user)->append(data, size * n);
    // libcurl aborts the transfer if the callback reports any other number of bytes than it was
    // given.
    return size * n;
}

// The handle keeps the body pointer for Sink, so the string must live until curl_easy_cleanup.
CURL *NewCurl(std::string *body)
{
    CURL *c = curl_easy_init();
    // libcurl copies string options, so the temporary URL may go away after this statement.
    curl_easy_setopt(c, CURLOPT_URL, Url("/bench").c_str());
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    // Sets both the lowest and the highest version, which pins the connection to TLS 1.2 as on the
    // server.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, (long)(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Sink);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    return c;
}

// One request through c: status 200 and the server's body.
bool CurlRequest(CURL *c, std::string *body, std::string *error)
{
    // Sink only appends, so the body of the request before has to be cleared first.
    body->clear();
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Both values go into the message because either can be the cause: a 404 has rc CURLE_OK,
    // while a refused connection leaves status at 0.
    if (rc != CURLE_OK || status != 200) {
        *error = std::string("curl: ") + curl_easy_strerror(rc) + ", status " + std::to_string(status);
        return false;
    }
    return BodyIs(*body, error);
}

bool CurlKeepAlive(bench::Figures *figures, std::string *error)
{
    std::string body;
    // The same handle serves all requests, and libcurl keeps its connection open between them.
    CURL *c = NewCurl(&body);
    // The connection is opened off the clock, as ours is.
    bool ok = CurlRequest(c, &body, error);
    ok = ok && bench::TimedCalls(
                   kRequestsPerRepetition, [&](std::string *why) { return CurlRequest(c, &body, why); }, "us_per_call",
                   figures, error);
    curl_easy_cleanup(c);
    return ok;
}

bool CurlHandshake(bench::Figures *figures, std::string *error)
{
    return bench::TimedCalls(
        kHandshakesPerRepetition,
        [&](std::string *why) {
            std::string body;
            CURL *c = NewCurl(&body);
            // No session is remembered and the connection is closed after its transfer. Together
            // with a new handle per call, this leaves nothing to reuse and forces a full
            // handshake.
            curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
            curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
            const bool ok = CurlRequest(c, &body, why);
            curl_easy_cleanup(c);
            return ok;
        },
        "us_per_call", figures, error);
}

void RunAgainstCurl(benchmark::State &state, const bench::Side &ours, const bench::Side &theirs)
{
    // Done before either side runs, since it has to precede the first easy handle. Calling it
    // again for the second benchmark is allowed.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    bench::Pair pair;
    pair.nameA = "nuvi";
    pair.a = ours;
    pair.nameB = "curl";
    pair.b = theirs;
    for (auto _ : state) {
        (void)bench::RunPair(state, pair);
    }
}

void BM_KeepAliveVsCurl(benchmark::State &state)
{
    RunAgainstCurl(state, NuviKeepAlive, CurlKeepAlive);
}

void BM_HandshakeVsCurl(benchmark::State &state)
{
    RunAgainstCurl(state, NuviHandshake, CurlHandshake);
}

}  // namespace

// A single iteration, as RunPair does the repeating and reports the figures itself.
BENCHMARK(BM_KeepAliveVsCurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandshakeVsCurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

NUVI_BENCH_MAIN();
