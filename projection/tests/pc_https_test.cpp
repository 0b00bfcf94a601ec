// The HTTPS client wrapper against real TLS peers on loopback: an in-test
// OpenSSL server with certificates made for this run, a CA folder in a
// temporary folder, and the endpoint session record with its certificate
// decision.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nuvi_testing.h"
#include "pc_cfg.h"
#include "pc_glb.h"
#include "pc_https.h"
#include "jqw_http_client.h"
#include "pc_session.h"
#include "pc_test_support.h"

namespace {

using nuvi::testing::RunProgram;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

// Handed to the client's Connect in milliseconds. It stays below kBound, so a wait in the test
// outlasts a connect attempt that uses its full time.
constexpr u32 kConnectWaitMs = 8000;
// Upper limit of each wait on a condition. The waits return as soon as their condition holds, so
// the limit costs time only when a test is about to fail, and it turns a hang into a failure.
constexpr auto kBound = std::chrono::seconds(15);

/* ---- certificates made for this run ---- */

std::vector<std::string> NewKey(const std::string &keyType)
{
    // Any keyType other than "rsa" falls through to a P-256 key, so a misspelt type gives an EC
    // key and no error.
    if (keyType == "rsa") {
        return { "-newkey", "rsa:2048" };
    }
    return { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256" };
}

// A self-signed CA <name>.pem in dir with its key in keyDir; keyType "ec" or "rsa".
bool MakeCa(const std::string &dir, const std::string &keyDir, const std::string &name, const std::string &cn,
            const std::string &keyType = "ec")
{
    std::vector<std::string> args = { "openssl", "req", "-x509", "-nodes", "-days", "2", "-subj", "/CN=" + cn,
                                      "-keyout", keyDir + "/" + name + ".key", "-out", dir + "/" + name + ".pem" };
    const std::vector<std::string> key = NewKey(keyType);
    // The key options go in at position 2, right behind "openssl req", because the subcommand has
    // to come first. For "rsa" the command then begins openssl req -newkey rsa:2048 -x509.
    args.insert(args.begin() + 2, key.begin(), key.end());
    return RunProgram(args);
}

// A leaf <name>.pem/<name>.key in dir for address, signed by caPem/caKey
// with the given digest; keyType "ec" or "rsa". Its signature algorithm is
// the CA key's with that digest.
bool MakeLeaf(const std::string &dir, const std::string &name, const std::string &cn, const std::string &address,
              const std::string &caPem, const std::string &caKey, const std::string &keyType,
              const std::string &digest)
{
    const std::string base = dir + "/" + name;
    // Without -x509 this makes a signing request and the leaf's key; the certificate itself comes
    // from the second openssl run below, which signs the request with the CA key.
    std::vector<std::string> req = { "openssl", "req", "-nodes", "-subj", "/CN=" + cn,
                                     "-keyout", base + ".key", "-out", base + ".csr" };
    const std::vector<std::string> key = NewKey(keyType);
    req.insert(req.begin() + 2, key.begin(), key.end());
    if (!RunProgram(req)) {
        return false;
    }
    // The address goes into an extension file because the signing step takes its extensions from
    // -extfile. A client that checks the peer's address compares it with this entry and not with
    // the common name.
    nuvi::testing::WriteFile(base + ".ext", "subjectAltName=IP:" + address + "\n");
    return RunProgram({ "openssl", "x509", "-req", "-in", base + ".csr", "-CA", caPem, "-CAkey", caKey,
                        "-set_serial", "7", "-days", "2", "-" + digest, "-extfile", base + ".ext", "-out",
                        base + ".pem" });
}

/* ---- an HTTPS peer ---- */

struct Request {
    std::string head;
    std::string body;
};

// Answers request number index (from 0) of the peer's life.
using Responder = std::function<std::string(size_t index, const Request &request)>;

// Builds a complete answer with its Content-Length, so "pong" is announced as 4. Each line in
// extra must bring its own CRLF, as in "Location: x\r\n"; with extra empty, the last CRLF is the
// blank line that ends the head.
std::string Response(const std::string &status, const std::string &body, const std::string &extra = "")
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" +
           body;
}

// Sends the body as one chunk, without a Content-Length, so the client can't know the size from
// the head. The chunk size is hexadecimal: 6000 bytes are announced as 1770. The body must not be
// empty, since a chunk of size 0 is the end mark.
std::string ChunkedResponse(const std::string &body)
{
    char size[16];
    std::snprintf(size, sizeof(size), "%zx", body.size());
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(size) + "\r\n" + body +
           "\r\n0\r\n\r\n";
}

// A TLS server on one loopback address and a port of its own, one
// connection at a time; it records every request it read in full.
class TlsPeer {
public:
    // On a failure in the certificate, the cipher or the socket the constructor returns early:
    // port() stays 0 and no thread runs. A test that wants a clear message for this checks port()
    // first.
    TlsPeer(const std::string &address, const std::string &cert, const std::string &key, Responder responder,
            const char *cipher = nullptr)
        : responder_(std::move(responder))
    {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (ctx_ == nullptr || SSL_CTX_use_certificate_file(ctx_, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
            return;
        }
        if (cipher != nullptr) {
            // SSL_CTX_set_cipher_list governs TLS 1.2 and below. Without this cap the two sides
            // could agree on a TLS 1.3 suite and the cipher given here would decide nothing.
            SSL_CTX_set_max_proto_version(ctx_, TLS1_2_VERSION);
            if (SSL_CTX_set_cipher_list(ctx_, cipher) != 1) {
                return;
            }
        }
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        socklen_t len = sizeof(addr);
        // sin_port is still 0, so bind lets the system choose a free port, and getsockname writes
        // the chosen one back into addr. This keeps peers that run at the same time from
        // colliding.
        if (bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(listen_, 4) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        // Started last, when the context, the listening socket and the port are set. The lock and
        // the lists that Run uses are declared behind thread_, but they exist by now because the
        // constructor body runs after all members are initialised.
        thread_ = std::thread([this] {
            // A client that went away gives EPIPE here, not a signal.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
            Run();
        });
    }

    ~TlsPeer()
    {
        // The flag is set before the sockets are shut down, so that the server thread, once woken
        // from accept or SSL_read, finds it and leaves its loops.
        stop_ = true;
        if (listen_ >= 0) {
            // shutdown wakes a blocked accept while the descriptor stays open. It is closed after
            // the join, so its number can't be given to another socket while the server thread may
            // still use it.
            shutdown(listen_, SHUT_RDWR);
        }
        int conn = conn_.load();
        // A client that is still connected would leave the server thread blocked in SSL_read and
        // the join below waiting. Shutting down the connection makes that read return.
        if (conn >= 0) {
            shutdown(conn, SHUT_RDWR);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listen_ >= 0) {
            close(listen_);
        }
        SSL_CTX_free(ctx_);
    }

    int port() const { return port_; }
    std::string Url(const std::string &address, const std::string &path = "/action") const
    {
        return "https://" + address + ":" + std::to_string(port_) + path;
    }

    // Counts requests from the start of the peer's life, not from the moment of the call. Returns
    // false when kBound runs out.
    bool WaitRequests(size_t n)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return cond_.wait_for(lock, kBound, [&] { return requests_.size() >= n; });
    }
    bool WaitConnections(size_t n)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return cond_.wait_for(lock, kBound, [&] { return connections_ >= n; });
    }
    // Returns a copy, so the caller can look at it while the server thread goes on adding
    // requests.
    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    // Counts accepted TCP connections, including those whose TLS handshake fails later. Compare it
    // with Handshakes() to tell a refused certificate from a client that never came.
    size_t Connections() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return connections_;
    }
    // Rises after SSL_accept has succeeded. A client that rejects the certificate breaks off
    // before that point, so 0 here shows that no request could have been sent.
    size_t Handshakes() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return handshakes_;
    }

private:
    // Serves connections strictly one after the other: a second client is accepted when the first
    // has gone. The thread ends when accept fails, which is how the destructor gets it out of
    // here.
    void Run()
    {
        while (!stop_) {
            int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) {
                return;
            }
            conn_ = fd;
            {
                std::lock_guard<std::mutex> guard(lock_);
                connections_++;
            }
            cond_.notify_all();
            Serve(fd);
            // Cleared before the close, so that conn_ doesn't go on naming a descriptor that is
            // already closed.
            conn_ = -1;
            close(fd);
        }
    }

    // Runs the handshake and then answers requests until the client leaves, a write fails or the
    // peer is being stopped. A failed handshake skips straight to the release of the SSL object.
    void Serve(int fd)
    {
        SSL *ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                handshakes_++;
            }
            cond_.notify_all();
            // Lives as long as the connection, not the request: a read can bring bytes of the next
            // request along, and they have to be kept for the next round.
            std::string pending;
            Request request;
            while (!stop_ && ReadRequest(ssl, pending, request)) {
                size_t index = 0;
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    // The size before the push is the request's number from 0. The request is
                    // recorded before the answer is written, so a test that has seen the response
                    // finds the request in Requests().
                    index = requests_.size();
                    requests_.push_back(request);
                }
                cond_.notify_all();
                // Called without lock_, on the server thread. Whatever a responder captures must
                // therefore live until the peer is destroyed.
                const std::string answer = responder_(index, request);
                // An empty answer sends nothing and keeps the connection open for the next
                // request.
                if (!answer.empty() && SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0) {
                    break;
                }
            }
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        // OpenSSL keeps its error queue per thread, and this thread serves further connections;
        // errors left over from this one would otherwise stay in the queue for them.
        ERR_clear_error();
    }

    // Appends what one SSL_read delivers, up to 16 KiB. Returns false on a closed connection as
    // well as on an error; the callers treat both as the end of the connection.
    static bool ReadMore(SSL *ssl, std::string &pending)
    {
        char chunk[16384];
        int n = SSL_read(ssl, chunk, sizeof(chunk));
        if (n <= 0) {
            return false;
        }
        pending.append(chunk, static_cast<size_t>(n));
        return true;
    }

    // Takes one request off the front of pending and reads more from the connection as needed. It
    // first collects the head up to the blank line, then as many body bytes as Content-Length
    // names. False means that the connection ended before the request was whole, and nothing is
    // recorded then.
    static bool ReadRequest(SSL *ssl, std::string &pending, Request &request)
    {
        size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            if (!ReadMore(ssl, pending)) {
                return false;
            }
        }
        request.head = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        size_t length = 0;
        // The search runs on a lower-case copy because header names ignore case, while
        // request.head keeps the text as it arrived for the tests to compare.
        std::string lower = request.head;
        for (char &c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        size_t at = lower.find("content-length:");
        if (at != std::string::npos) {
            // 15 is the length of "content-length:". strtoul skips blanks, so both
            // "Content-Length:5" and "Content-Length: 5" give 5. Without the header the length
            // stays 0 and the body is empty.
            length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
        }
        while (pending.size() < length) {
            if (!ReadMore(ssl, pending)) {
                return false;
            }
        }
        request.body = pending.substr(0, length);
        pending.erase(0, length);
        return true;
    }

    Responder responder_;
    SSL_CTX *ctx_ = nullptr;
    int listen_ = -1;
    int port_ = 0;
    // Descriptor of the connection being served, -1 between connections. Atomic because the
    // destructor reads it from another thread.
    std::atomic<int> conn_{ -1 };
    std::atomic<bool> stop_{ false };
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable cond_;
    std::vector<Request> requests_; // these three guarded by lock_
    size_t connections_ = 0;
    size_t handshakes_ = 0;
};

/* ---- what a client's owner sees ---- */

struct Event {
    u32 id;
    // The value the client passed to the callback, stored unchanged.
    int state;
    std::string body; // Recv of a receive event
};

// Subscribes to all eight events of a client and records them. Made
// before the client, so that it outlives the client's last event.
class EventLog {
public:
    // Call this once, before the client is used. The client is given pointers into slots_, and the
    // callback reads through client_, so one log belongs to one client and must stay in place
    // while that client can raise events.
    void Attach(ProjectionClientHttpsClient &client)
    {
        client_ = &client;
        for (u32 id = 0; id < PC_HTTPS_EVENT_NUM; id++) {
            // The callback gets its own slot per event, which tells it the log and the id it was
            // subscribed for; the id is not taken from the callback's first argument.
            slots_[id] = { this, id };
            client.SubscribeEvent(id, &EventLog::Callback, &slots_[id]);
        }
    }

    // Waits for the total number of such events since the log was made. To wait for the second
    // response, pass 2; a count of 1 is met at once by the first.
    bool Wait(u32 id, size_t count = 1)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return cond_.wait_for(lock, kBound, [&] { return CountLocked(id) >= count; });
    }
    std::vector<Event> All() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    std::vector<Event> Of(u32 id) const
    {
        std::vector<Event> out;
        for (const Event &e : All()) {
            if (e.id == id) {
                out.push_back(e);
            }
        }
        return out;
    }

private:
    // What the user pointer of a subscription points to.
    struct Slot {
        EventLog *log;
        u32 id;
    };

    // Runs on whichever thread the client raises the event from. The body is read before the event
    // is recorded, so a test that Wait() has released finds the body already filled in.
    static int Callback(unsigned, void *user, int state)
    {
        auto *slot = static_cast<Slot *>(user);
        Event event = { slot->id, state, "" };
        if (slot->id == PC_HTTP_EVENT_RECEIVE) {
            char buffer[PC_HTTPS_RECV_BUF_LEN];
            // Recv is called without lock_, so the log holds no lock of its own while it is inside
            // the client.
            i32 n = slot->log->client_->Recv(buffer, sizeof(buffer));
            // A result of 0 or -1 leaves the body empty, so an event without a body and a failed
            // read look the same in the log.
            if (n > 0) {
                event.body.assign(buffer, static_cast<size_t>(n));
            }
        }
        {
            std::lock_guard<std::mutex> guard(slot->log->lock_);
            slot->log->events_.push_back(event);
        }
        slot->log->cond_.notify_all();
        return 0;
    }

    // The caller must hold lock_. Wait() calls it from its predicate, where taking the lock again
    // would deadlock.
    size_t CountLocked(u32 id) const
    {
        size_t n = 0;
        for (const Event &e : events_) {
            n += e.id == id ? 1 : 0;
        }
        return n;
    }

    ProjectionClientHttpsClient *client_ = nullptr;
    Slot slots_[PC_HTTPS_EVENT_NUM];
    mutable std::mutex lock_;
    std::condition_variable cond_;
    std::vector<Event> events_; // guarded by lock_
};

// Certificate records handed to the decision callback.
class CertLog {
public:
    // The decision callback receives the certificate record and no user pointer, so the records
    // have to go to one instance for the whole process. The fixture clears it before each test.
    static CertLog &Instance()
    {
        static CertLog log;
        return log;
    }
    // 1 accepts the certificate and 0 rejects it; both record what they were shown first.
    static int Accept(ProjectionClientCertfileInfo *info) { return Instance().Add(info, 1); }
    static int Reject(ProjectionClientCertfileInfo *info) { return Instance().Add(info, 0); }

    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        records_.clear();
    }
    std::vector<ProjectionClientCertfileInfo> Records() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return records_;
    }
    // The first record of a failed verification; verifyResult 2 when none.
    ProjectionClientCertfileInfo FirstFailed() const
    {
        ProjectionClientCertfileInfo none = {};
        // A zeroed record would read as a failed verification, since 0 means failed. The value 2
        // matches neither outcome, so a test that asserts 0 stops when nothing was recorded.
        none.issuer.verifyResult = 2;
        for (const auto &r : Records()) {
            if (r.issuer.verifyResult == 0) {
                return r;
            }
        }
        return none;
    }

private:
    int Add(const ProjectionClientCertfileInfo *info, int decision)
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Stores a copy, so the tests can read the record after the callback has returned.
        records_.push_back(*info);
        return decision;
    }

    mutable std::mutex lock_;
    std::vector<ProjectionClientCertfileInfo> records_; // guarded by lock_
};

// Looks at raw bytes, so it works for a field of any type. A size of 0 counts as all zero.
bool AllZero(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; i++) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// The HTTP(S) library is initialised once for the test program.
class HttpsLibrary : public ::testing::Environment {
public:
    // Runs before the first test, and the fixture's tests rely on it: none of them calls Init
    // itself. The client made for the call is gone at the end, while the initialised library is
    // used from then on.
    void SetUp() override
    {
        ProjectionClientHttpsClient client;
        ASSERT_EQ(0u, client.Init());
    }
};
// The variable exists so that the registration happens during static initialisation, before the
// tests are started. GoogleTest owns the environment and deletes it, so nothing here may do so.
const auto *g_library = ::testing::AddGlobalTestEnvironment(new HttpsLibrary);

// The certificates are made once and shared, because each key needs a run of openssl. The module
// type, the cipher list and the verify callback belong to the client class and not to one client,
// so they are reset around every test.
class PcHttps : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir();
        const std::string &d = dir_->path();
        // The folder ca is what clients are given as their trusted CAs. The CA's key is kept in
        // keys, so that ca holds nothing but the certificate.
        ASSERT_TRUE(RunProgram({ "mkdir", d + "/ca", d + "/keys", d + "/rogue" }));
        ASSERT_TRUE(MakeCa(d + "/ca", d + "/keys", "ca", "Pontivar Test CA"));
        ASSERT_TRUE(MakeLeaf(d + "/keys", "peer2", "peer 127.0.0.2", "127.0.0.2", d + "/ca/ca.pem",
                             d + "/keys/ca.key", "ec", "sha256"));
        // Same address and same CA as peer2 but with an RSA key, which the cipher test needs: an
        // ECDHE-RSA suite can't be used with an EC certificate.
        ASSERT_TRUE(MakeLeaf(d + "/keys", "peer2rsa", "peer 127.0.0.2 rsa", "127.0.0.2", d + "/ca/ca.pem",
                             d + "/keys/ca.key", "rsa", "sha256"));
        // CAs of their own, outside the CA folder, signing the peers nobody trusts.
        ASSERT_TRUE(MakeCa(d + "/rogue", d + "/rogue", "rogueca", "Rogue Issuer"));
        // The signing key decides the signature algorithm, so an RSA and an EC issuer are needed
        // to get two different ones from the same digest. Both carry the same common name, so one
        // expected issuer text serves both cases.
        ASSERT_TRUE(MakeCa(d + "/rogue", d + "/rogue", "roguersaca", "Rogue Issuer", "rsa"));
        ASSERT_TRUE(MakeLeaf(d + "/rogue", "rsa384", "rogue rsa", "127.0.0.4", d + "/rogue/roguersaca.pem",
                             d + "/rogue/roguersaca.key", "ec", "sha384"));
        ASSERT_TRUE(MakeLeaf(d + "/rogue", "ec384", "rogue ec", "127.0.0.4", d + "/rogue/rogueca.pem",
                             d + "/rogue/rogueca.key", "ec", "sha384"));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        // 0 makes a working client; the inert test sets 2, which would silence every test after it
        // if it were left in place.
        ProjectionClientHttpsClient::SetHttpClientModule(0);
        ProjectionClientHttpsClient::FreeZirCCipherListToHttpsClient();
        ProjectionClientHttpsClient::RegistVerifyCallBack(nullptr);
        CertLog::Instance().Clear();
    }
    void TearDown() override
    {
        // The reset is repeated here because tests outside this fixture don't run SetUp and would
        // otherwise inherit the last test's settings.
        ProjectionClientHttpsClient::SetHttpClientModule(0);
        ProjectionClientHttpsClient::FreeZirCCipherListToHttpsClient();
        ProjectionClientHttpsClient::RegistVerifyCallBack(nullptr);
    }

    static std::string CaDir() { return dir_->path() + "/ca"; }
    static std::string Key(const std::string &name) { return dir_->path() + "/keys/" + name + ".key"; }
    static std::string Cert(const std::string &name) { return dir_->path() + "/keys/" + name + ".pem"; }
    // Takes the file name with its extension, unlike Key and Cert, which add it themselves.
    static std::string Rogue(const std::string &name) { return dir_->path() + "/rogue/" + name; }

    // Connect, one POST with body, and the events up to its receive event.
    static void Exchange(ProjectionClientHttpsClient &client, EventLog &events, const std::string &url,
                         const std::string &body)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the caller runs
        // on after a failure here.
        ASSERT_EQ(0u, client.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs));
        ASSERT_EQ(0u, client.InitDefaultHeader());
        // InitDefaultHeader doesn't know the body, so the length is set for each request. The peer
        // reads exactly as many body bytes as this header names.
        ASSERT_EQ(0u, client.SetHeader("Content-Length", std::to_string(body.size()).c_str()));
        ASSERT_EQ(0u, client.Send(body.data(), static_cast<u32>(body.size())));
        // This is met by the first receive event of the log's life. For a later request on the
        // same log, wait for the higher count in the test.
        ASSERT_TRUE(events.Wait(PC_HTTP_EVENT_RECEIVE));
    }

    static TempDir *dir_;
};
TempDir *PcHttps::dir_ = nullptr;

Responder Answer(const std::string &body)
{
    // The body is captured by value, since the responder outlives this call and runs on the peer's
    // thread.
    return [body](size_t, const Request &) { return Response("200 OK", body); };
}

/* ---- requests and responses ---- */

TEST_F(PcHttps, RequestAndResponseTravelThroughTheEvents)
{
    TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"), Answer("pong"));
    ASSERT_NE(0, peer.port());
    // The order of declaration matters: destruction runs backwards, so the client goes first, then
    // the log its callbacks write to, and the peer last.
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    EXPECT_NE(0u, client.GetHttpHandle());

    Exchange(client, events, peer.Url("127.0.0.2"), "hello");
    EXPECT_EQ(200u, client.GetReturnCode());
    EXPECT_EQ(static_cast<u32>(JQW_HTTP_CLT_RECV_SUCCESS), client.GetLastHttpStatus());
    EXPECT_EQ(0u, client.GetEndFlag());

    // The whole list is compared and not just searched, so an extra, missing or reordered event
    // fails the test too.
    std::vector<u32> order;
    for (const Event &e : events.All()) {
        order.push_back(e.id);
    }
    EXPECT_EQ((std::vector<u32>{ PC_HTTP_EVENT_CONNECT_SUCCESS, PC_HTTP_EVENT_SEND_COMPLETE, PC_HTTP_EVENT_RECEIVE }),
              order);
    EXPECT_EQ("pong", events.Of(PC_HTTP_EVENT_RECEIVE).at(0).body);

    const std::vector<Request> seen = peer.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(0u, seen[0].head.find("POST /action HTTP/1.1\r\n")) << seen[0].head;
    EXPECT_NE(std::string::npos, seen[0].head.find("X-Requested-With:XMLHttpRequest\r\n")) << seen[0].head;
    EXPECT_NE(std::string::npos, seen[0].head.find("TermType:AEROLUME\r\n"));
    EXPECT_NE(std::string::npos, seen[0].head.find("Content-Type:application/octet-stream\r\n"));
    EXPECT_EQ("hello", seen[0].body);

    char header[64] = { 0 };
    // 14 is the length of the name "Content-Length", which is passed along with it. The value is
    // that of the response, 4 for "pong".
    EXPECT_EQ(0u, client.GetHeader("Content-Length", 14, header, sizeof(header)));
    EXPECT_STREQ("4", header);
    char part[2];
    // The receive callback has already read the whole body, yet this call starts at "po" again:
    // Recv copies from the kept response and does not use it up. A buffer that is too small gets
    // the first bytes.
    EXPECT_EQ(2, client.Recv(part, sizeof(part)));
    EXPECT_EQ("po", std::string(part, 2));
    EXPECT_EQ(-1, client.Recv(nullptr, 4));

    // A second request on the same connection; each text ends at its given length.
    const std::string second = peer.Url("127.0.0.2", "/second") + "-not-sent";
    // The texts run past their lengths on purpose. "POSTED" with 4 must arrive as POST, and 9 is
    // the length of "-not-sent", so the path must end at /second.
    ASSERT_EQ(0u, client.SetRequestLine("POSTED", 4, second.c_str(), static_cast<u32>(second.size() - 9),
                                        "HTTP/1.1", 8));
    ASSERT_EQ(0u, client.InitDefaultHeader());
    ASSERT_EQ(0u, client.SetHeader("Content-Length", "0"));
    ASSERT_EQ(0u, client.Send(nullptr, 0));
    ASSERT_TRUE(events.Wait(PC_HTTP_EVENT_RECEIVE, 2));
    ASSERT_EQ(2u, peer.Requests().size());
    EXPECT_EQ(0u, peer.Requests()[1].head.find("POST /second HTTP/1.1\r\n")) << peer.Requests()[1].head;
    // Still one connection after two requests, so the second one reused the first one's.
    EXPECT_EQ(1u, peer.Connections());

    ASSERT_EQ(0u, client.CloseClientSession());
    EXPECT_EQ(0u, client.GetHttpHandle());
    // Checked without a wait: the close event has been raised by the time CloseClientSession
    // returns.
    EXPECT_EQ(1u, events.Of(PC_HTTP_EVENT_CLOSE).size());
}

TEST_F(PcHttps, DisconnectRaisesTheDisconnectEvent)
{
    TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"), Answer("pong"));
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    Exchange(client, events, peer.Url("127.0.0.2"), "hello");
    client.DisConnect();
    EXPECT_TRUE(events.Wait(PC_HTTP_EVENT_DISCONNECT));
    char buffer[8];
    // After the disconnect the earlier response can no longer be read, although it was complete;
    // the result is -1 and not 0.
    EXPECT_EQ(-1, client.Recv(buffer, sizeof(buffer)));
}

TEST_F(PcHttps, ConnectToAPortNobodyListensOnFails)
{
    // A port that was just free and is closed again.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &addr.sin_addr);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len));
    // The socket was bound to get a port number but never listened, and after this close a
    // connection to the port is refused at once on loopback.
    close(fd);
    const std::string url = "https://127.0.0.2:" + std::to_string(ntohs(addr.sin_port)) + "/";

    EventLog events;

    ProjectionClientHttpsClient client;

    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    EXPECT_EQ(1u, client.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs));
    // The failure is reported twice, through the return value of Connect and through the event.
    // Owners may rely on either.
    EXPECT_TRUE(events.Wait(PC_HTTP_EVENT_CONNECT_FAIL));
    EXPECT_TRUE(events.Of(PC_HTTP_EVENT_CONNECT_SUCCESS).empty());
}

TEST_F(PcHttps, BodyOfOneMebibyteGoesOutWholeAndOneByteMoreIsRefused)
{
    TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"), Answer("ok"));
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));

    std::string body(PC_HTTPS_SEND_MAX + 1, '\0');
    for (size_t i = 0; i < body.size(); i++) {
        // The pattern repeats every 23 bytes, which divides no power of two. If a block of such a
        // size were lost or sent twice, the text after it would be shifted and the comparison
        // would notice.
        body[i] = static_cast<char>('a' + i % 23);
    }
    // Refused before anything is sent.
    EXPECT_EQ(1u, client.Send(body.data(), static_cast<u32>(body.size())));
    // Brings the body from one byte too many down to exactly PC_HTTPS_SEND_MAX, the largest size
    // that Send takes.
    body.pop_back();
    Exchange(client, events, peer.Url("127.0.0.2"), body);

    const std::vector<Request> seen = peer.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(PC_HTTPS_SEND_MAX, seen[0].body.size());
    // Compared inside EXPECT_TRUE so that a failure doesn't print the two long bodies.
    EXPECT_TRUE(seen[0].body == body);
    // One event for the whole body, even though a body of this size goes out in many pieces.
    EXPECT_EQ(1u, events.Of(PC_HTTP_EVENT_SEND_COMPLETE).size());
}

TEST_F(PcHttps, ResponseBodyIsCutToTheReceiveBuffer)
{
    struct Case {
        const char *what;
        size_t size;
        bool chunked;
        // Number of bytes from the start of the body that the receive event must deliver. A
        // chunked body beyond the buffer is cut and still counts as received; a body whose
        // announced length is too large is the next test's case.
        size_t kept;
    };
    const Case cases[] = {
        { "chunked, longer than the buffer", 6000, true, PC_HTTPS_RECV_MAX },
        { "chunked, exactly the buffer", PC_HTTPS_RECV_MAX, true, PC_HTTPS_RECV_MAX },
        { "with length, short", 100, false, 100 },
    };
    for (const Case &c : cases) {
        std::string body(c.size, '\0');
        for (size_t i = 0; i < body.size(); i++) {
            body[i] = static_cast<char>('A' + i % 26);
        }
        const bool chunked = c.chunked;
        // The captures are copies, because the responder runs on the peer's thread. The peer, the
        // log and the client are made anew in each round, so event counts start from 0.
        TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"), [body, chunked](size_t, const Request &) {
            return chunked ? ChunkedResponse(body) : Response("200 OK", body);
        });
        EventLog events;
        ProjectionClientHttpsClient client;
        events.Attach(client);
        ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str())) << c.what;
        Exchange(client, events, peer.Url("127.0.0.2"), "q");
        EXPECT_EQ(body.substr(0, c.kept), events.Of(PC_HTTP_EVENT_RECEIVE).at(0).body) << c.what;
    }
}

TEST_F(PcHttps, BodyTheLibraryCannotHoldEndsTheRequestWithoutReceiveEvent)
{
    // Sent with a Content-Length above the limit, in contrast to the chunked bodies of the test
    // before, which are cut and delivered.
    const std::string big(PC_HTTPS_RECV_MAX + 1000, 'x');
    TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"),
                 [big](size_t, const Request &) { return Response("200 OK", big); });
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    const std::string url = peer.Url("127.0.0.2");
    ASSERT_EQ(0u, client.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs));
    ASSERT_EQ(0u, client.Send(nullptr, 0));
    // There is no receive event to wait for, so the end flag is polled. It is what tells an owner
    // that the request is over; after a normal exchange it is 0.
    ASSERT_TRUE(WaitFor([&] { return client.GetEndFlag() == 1; }, kBound));
    // The status line was read before the body failed, so 200 alone doesn't mean that a body has
    // arrived.
    EXPECT_EQ(200u, client.GetReturnCode());
    EXPECT_TRUE(events.Of(PC_HTTP_EVENT_RECEIVE).empty());
}

TEST_F(PcHttps, RedirectSendsTheSameBodyAgain)
{
    // Declared before the peer, whose thread reads it through a reference, and so destroyed after
    // that thread has ended.
    std::string location;
    TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"), [&location](size_t index, const Request &) {
        return index == 0 ? Response("302 Found", "", "Location: " + location + "\r\n") : Response("200 OK", "done");
    });
    // The port is known once the peer is up, so the text is filled in here. That is early enough,
    // because the responder reads it when the first request comes in and no client is connected
    // yet.
    location = peer.Url("127.0.0.2", "/moved");
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    Exchange(client, events, peer.Url("127.0.0.2"), "password-body");
    // Exchange returns at the first receive event, which belongs to the 302. The final answer is
    // the second one.
    ASSERT_TRUE(events.Wait(PC_HTTP_EVENT_RECEIVE, 2));

    const std::vector<Event> received = events.Of(PC_HTTP_EVENT_RECEIVE);
    EXPECT_EQ("", received[0].body); // the redirect reads no body
    EXPECT_EQ("done", received[1].body);
    EXPECT_EQ(200u, client.GetReturnCode());
    const std::vector<Request> seen = peer.Requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0u, seen[1].head.find("POST /moved HTTP/1.1\r\n"));
    // Method and body must both survive the redirect: the second request is again a POST and
    // carries the full body, without the owner sending anything.
    EXPECT_EQ("password-body", seen[0].body);
    EXPECT_EQ("password-body", seen[1].body);
}

/* ---- cipher list ---- */

TEST_F(PcHttps, CipherListDecidesWhichPeersShakeHands)
{
    // The peer speaks ECDHE-RSA-AES256-GCM-SHA384 (0xC030) only.
    const u32 rsa256 = JQW_HTTPS_CIPHER_ID(0xC030);
    // Neither this suite nor the next is the one the peer speaks, so a list made of them alone
    // can't lead to a connection.
    const u32 ecdsa128 = JQW_HTTPS_CIPHER_ID(0xC02B);
    const u32 rsaKx128 = JQW_HTTPS_CIPHER_ID(0x009C);
    // Makes a new peer and a new client per call, so the result depends on the class-wide cipher
    // list as it stands at that moment.
    auto connects = [&]() {
        TlsPeer peer("127.0.0.2", Cert("peer2rsa"), Key("peer2rsa"), Answer("ok"), "ECDHE-RSA-AES256-GCM-SHA384");
        ProjectionClientHttpsClient client;
        EXPECT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
        const std::string url = peer.Url("127.0.0.2");
        return client.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs) == 0;
    };

    EXPECT_TRUE(connects()) << "default list";
    // Set replaces the list, so the suite that worked a line earlier is gone.
    ASSERT_EQ(0u, ProjectionClientHttpsClient::SetZirCCipherListToHttpsClient(&ecdsa128, 1));
    EXPECT_FALSE(connects()) << "replaced by one the peer lacks";
    // An empty set is refused with 1 and leaves the ECDSA entry in place; if it had cleared the
    // list back to the default, the next connect would succeed.
    EXPECT_EQ(1u, ProjectionClientHttpsClient::SetZirCCipherListToHttpsClient(nullptr, 0));
    EXPECT_FALSE(connects()) << "an empty replacement changes nothing";
    const u32 more[] = { ecdsa128, rsa256 };
    // Add appends to what is there. The list now also holds the peer's suite, and one match is
    // enough.
    ASSERT_EQ(0u, ProjectionClientHttpsClient::AddZirCCipherListToHttpsClient(more, 2));
    EXPECT_TRUE(connects()) << "added";

    ProjectionClientHttpsClient::FreeZirCCipherListToHttpsClient();
    // The added suite is not the peer's, so the connection below can succeed only through the
    // defaults. This proves that adding to an empty list extends the default list and doesn't
    // replace it.
    ASSERT_EQ(0u, ProjectionClientHttpsClient::AddZirCCipherListToHttpsClientByOne(rsaKx128));
    EXPECT_TRUE(connects()) << "an empty list takes the default four before the added id";
}

/* ---- certificates ---- */

TEST_F(PcHttps, UntrustedPeerIsRefusedAndItsCertificateDescribed)
{
    struct Case {
        const char *leaf;
        const char *subject;
        // The digest the record must name, which is not the one used for signing in both cases: a
        // signature algorithm missing from the client's table is reported as SHA256, as happens to
        // the ec384 leaf.
        const char *digest;
    };
    const Case cases[] = {
        { "rsa384", "rogue rsa", "SHA384" }, // sha384WithRSAEncryption is in the table
        { "ec384", "rogue ec", "SHA256" },   // ecdsa-with-SHA384 is not
    };
    ProjectionClientHttpsClient::RegistVerifyCallBack(&CertLog::Accept);
    for (const Case &c : cases) {
        CertLog::Instance().Clear();
        TlsPeer peer("127.0.0.4", Rogue(std::string(c.leaf) + ".pem"), Rogue(std::string(c.leaf) + ".key"),
                     Answer("secret"));
        EventLog events;
        ProjectionClientHttpsClient client;
        events.Attach(client);
        ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str())) << c.leaf;
        const std::string url = peer.Url("127.0.0.4");
        // Accepted by the decision callback, still refused: the connection verifies.
        EXPECT_EQ(1u, client.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs)) << c.leaf;
        EXPECT_EQ(0u, peer.Handshakes()) << c.leaf;
        EXPECT_TRUE(events.Of(PC_HTTP_EVENT_CONNECT_SUCCESS).empty()) << c.leaf;

        const ProjectionClientCertfileInfo info = CertLog::Instance().FirstFailed();
        // Checked first and fatally: with no failed record, verifyResult is 2 and the fields
        // compared below would be meaningless.
        ASSERT_EQ(0u, info.issuer.verifyResult) << c.leaf;
        EXPECT_STREQ("Rogue Issuer", info.issuer.issuerCommonName) << c.leaf;
        EXPECT_STREQ(c.subject, info.issuer.subjectCommonName) << c.leaf;
        EXPECT_STREQ(c.digest, info.issuer.signatureDigest) << c.leaf;

        // The expected dates are read from the certificate file itself, since they depend on when
        // the test runs.
        FILE *file = std::fopen(Rogue(std::string(c.leaf) + ".pem").c_str(), "r");
        ASSERT_NE(nullptr, file);
        X509 *cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        ASSERT_NE(nullptr, cert);
        // Both pointers belong to cert, which is why it is freed after the loop.
        const ASN1_TIME *times[2] = { X509_get0_notBefore(cert), X509_get0_notAfter(cert) };
        const char *texts[2] = { info.issuer.notBefore, info.issuer.notAfter };
        const u32 dates[2][3] = { { info.issuer.startYear, info.issuer.startMonth, info.issuer.startDay },
                                  { info.issuer.endYear, info.issuer.endMonth, info.issuer.endDay } };
        for (int i = 0; i < 2; i++) {
            // notBefore and notAfter hold the certificate's time text as it is stored, not a
            // formatted date. The length is passed because the text is taken from raw string data.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(ASN1_STRING_get0_data(times[i])),
                                  static_cast<size_t>(ASN1_STRING_length(times[i]))),
                      texts[i]);
            struct tm parts = {};
            ASSERT_EQ(1, ASN1_TIME_to_tm(times[i], &parts));
            // struct tm counts years from 1900 and months from 0, while the record holds calendar
            // values: June 2026 is 126 and 5 here, and 2026 and 6 in the record.
            EXPECT_EQ(static_cast<u32>(parts.tm_year + 1900), dates[i][0]);
            EXPECT_EQ(static_cast<u32>(parts.tm_mon + 1), dates[i][1]);
            EXPECT_EQ(static_cast<u32>(parts.tm_mday), dates[i][2]);
        }
        X509_free(cert);
        // The zero fields must stay zero even in a record that is filled in, so a text written
        // past its end into them shows up here.
        EXPECT_TRUE(AllZero(info.issuer.zero1, sizeof(info.issuer.zero1)));
        EXPECT_TRUE(AllZero(info.issuer.zero2, sizeof(info.issuer.zero2)));
        EXPECT_TRUE(AllZero(info.zero3, sizeof(info.zero3)));
    }
}

TEST_F(PcHttps, TrustedPeerIsReportedVerifiedEvenToARejectingCallback)
{
    // The callback answers 0 for every certificate and the exchange still goes through: for a peer
    // that verified, its answer does not break the connection.
    ProjectionClientHttpsClient::RegistVerifyCallBack(&CertLog::Reject);
    TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"), Answer("pong"));
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    Exchange(client, events, peer.Url("127.0.0.2"), "hello");
    const std::vector<ProjectionClientCertfileInfo> records = CertLog::Instance().Records();
    // Without this the loop below would pass with no record at all. The number of records is left
    // open.
    ASSERT_FALSE(records.empty());
    for (const auto &r : records) {
        EXPECT_EQ(1u, r.issuer.verifyResult);
        EXPECT_STREQ("", r.issuer.subjectCommonName); // only a failed check describes the certificate
    }
}

TEST_F(PcHttps, PeerWithACertificateForAnotherAddressIsRefused)
{
    // Signed by the trusted CA, but made for 127.0.0.2 and served on 127.0.0.3.
    TlsPeer peer("127.0.0.3", Cert("peer2"), Key("peer2"), Answer("secret"));
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    const std::string url = peer.Url("127.0.0.3");
    // The chain is valid here, so the refusal shows that the address is checked on top of the
    // signature.
    EXPECT_EQ(1u, client.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs));
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_EQ(0u, peer.Handshakes());
}

TEST_F(PcHttps, VerificationIsOffOnlyWhenAskedFor)
{
    // The rejecting callback stays registered in all cases, so the last two also show that its
    // answer doesn't stop a client that has verification turned off.
    ProjectionClientHttpsClient::RegistVerifyCallBack(&CertLog::Reject);
    TlsPeer peer("127.0.0.4", Rogue("ec384.pem"), Rogue("ec384.key"), Answer("pong"));
    const std::string url = peer.Url("127.0.0.4");
    struct Case {
        const char *what;
        u32 verify;
        // When false, the client is given a null folder and verifies against the system store.
        bool withCaFolder;
        bool connects;
    };
    const Case cases[] = {
        { "verify with the CA folder", 1, true, false },
        { "verify against the system store", 1, false, false },
        { "verification turned off", 0, false, true },
        { "verification turned off, CA folder ignored", 0, true, true },
    };
    for (const Case &c : cases) {
        EventLog events;
        // Destroyed at the end of each round, which the next one needs: the peer serves one
        // connection at a time.
        ProjectionClientHttpsClient client;
        events.Attach(client);
        ASSERT_EQ(0u, client.CreatClientSession(c.verify, c.withCaFolder ? CaDir().c_str() : nullptr)) << c.what;
        EXPECT_EQ(c.connects ? 0u : 1u, client.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs))
            << c.what;
    }
    // The refused connections carried no request: the one request is this exchange.
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(0, nullptr));
    Exchange(client, events, url, "x");
    EXPECT_EQ("pong", events.Of(PC_HTTP_EVENT_RECEIVE).at(0).body);
    // The cases above connected at most and sent nothing, so exactly one request has arrived.
    EXPECT_EQ(1u, peer.Requests().size());
}

TEST_F(PcHttps, ParameterSetFailuresAreReported)
{
    TempDir empty;
    ProjectionClientHttpsClient client;
    // A CA folder without certificates is no failure: the system store verifies.
    for (const std::string &folder : {std::string("/nonexistent-ca-folder"), empty.path()}) {
        EXPECT_EQ(0u, client.CreatClientSession(1, folder.c_str())) << folder;
        EXPECT_EQ(0u, client.CloseClientSession()) << folder;
    }
    EXPECT_EQ(0u, client.GetHttpHandle());
    // Ids the library does not know leave no usable suite.
    const u32 unknown = 0x0300FFFFu;
    // Setting an unknown id succeeds. The failure appears later, when a session is created from
    // the list, so a result of 0 here says nothing about whether the list is usable.
    ASSERT_EQ(0u, ProjectionClientHttpsClient::SetZirCCipherListToHttpsClient(&unknown, 1));
    EXPECT_NE(0u, client.CreatCtlHandle(1, CaDir().c_str()));
    EXPECT_NE(0u, client.CreatClientSession(1, CaDir().c_str()));
    // A failed creation leaves no handle behind, just as after CloseClientSession.
    EXPECT_EQ(0u, client.GetHttpHandle());
}

/* ---- an inert client ---- */

TEST_F(PcHttps, ModuleTypeMakesEveryOperationInert)
{
    TlsPeer peer("127.0.0.2", Cert("peer2"), Key("peer2"), Answer("pong"));
    const std::string url = peer.Url("127.0.0.2");
    // Set before the inert client is made and set back to 0 before the working one, because the
    // type is shared by all clients.
    ProjectionClientHttpsClient::SetHttpClientModule(2);
    EXPECT_EQ(2u, ProjectionClientHttpsClient::GetHttpClientModule());
    EventLog inertEvents;
    ProjectionClientHttpsClient inert;
    inertEvents.Attach(inert);
    // 0 here, although a successful subscription returns 1: the inert client turns the call down.
    // For the other calls below, 0 looks like success to the caller.
    EXPECT_EQ(0u, inert.SubscribeEvent(PC_HTTP_EVENT_RECEIVE, [](unsigned, void *, int) { return 0; }, nullptr));
    EXPECT_EQ(0u, inert.CreatClientSession(1, CaDir().c_str()));
    EXPECT_EQ(0u, inert.GetHttpHandle());
    EXPECT_EQ(0u, inert.Connect(url.c_str(), static_cast<u32>(url.size()), kConnectWaitMs));
    EXPECT_EQ(0u, inert.Send("x", 1));
    // Null data with a length above the limit would be refused with 1 by a working client. The 0
    // shows that the arguments aren't even looked at.
    EXPECT_EQ(0u, inert.Send(nullptr, PC_HTTPS_SEND_MAX + 1));
    char buffer[8];
    // 0 and not -1, so an owner's receive code sees an empty read and no error.
    EXPECT_EQ(0, inert.Recv(buffer, sizeof(buffer)));

    // A working exchange afterwards: the inert client's peer saw only it.
    ProjectionClientHttpsClient::SetHttpClientModule(0);
    EventLog events;
    ProjectionClientHttpsClient client;
    events.Attach(client);
    ASSERT_EQ(0u, client.CreatClientSession(1, CaDir().c_str()));
    Exchange(client, events, url, "hello");
    // One connection in total, made by the working client, proves that the inert Connect returned
    // 0 without touching the network.
    EXPECT_EQ(1u, peer.Connections());
    EXPECT_TRUE(inertEvents.All().empty());
}

TEST(PcHttpsEvents, SubscribeRefusesMissingCallbacksAndUnknownIds)
{
    ProjectionClientHttpsClient client;
    auto callback = [](unsigned, void *, int) { return 0; };
    // SubscribeEvent returns 1 for success and 0 for refusal, the reverse of Connect and Send. The
    // two ids tried here are the ends of the valid range, 0 to PC_HTTPS_EVENT_NUM - 1.
    EXPECT_EQ(1u, client.SubscribeEvent(0, callback, nullptr));
    EXPECT_EQ(1u, client.SubscribeEvent(PC_HTTPS_EVENT_NUM - 1, callback, nullptr));
    EXPECT_EQ(0u, client.SubscribeEvent(PC_HTTPS_EVENT_NUM, callback, nullptr));
    EXPECT_EQ(0u, client.SubscribeEvent(1, nullptr, nullptr));
}

/* ---- the endpoint session record and its certificate decision ---- */

ProjectionClientCertfileInfo FailedCertificate()
{
    // Zeroing the record also sets verifyResult to 0, which marks the check as failed. A test that
    // needs a verified certificate sets it to 1 afterwards.
    ProjectionClientCertfileInfo info = {};
    std::strcpy(info.issuer.issuerCommonName, "Issuer CN");
    std::strcpy(info.issuer.subjectCommonName, "Subject CN");
    std::strcpy(info.issuer.signatureDigest, "SHA256");
    info.issuer.startYear = 2026;
    info.issuer.endYear = 2027;
    return info;
}

TEST(PcHttpsDecision, DecisionFollowsTheConfiguredVerifyMode)
{
    nuvi::testing::ExpectChildPasses([] {
        ASSERT_EQ(0u, ProjectionClientCfgInit());
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(nullptr, cfg);
        // Without a record there is nothing to accept, so the decision is 0.
        EXPECT_EQ(0, HttpVerifyIssuerInfo(nullptr));

        struct Case {
            const char *what;
            u32 verified;
            u32 mode;
            int decision;
            // What the configuration must hold after the call. It records the outcome of the check
            // and not the decision: a failed certificate in mode 0 is accepted with 1 and still
            // leaves 0 here.
            u32 verifyResultAfter;
        };
        const Case cases[] = {
            { "verified, mode 1", 1, 1, 1, 1 },
            { "verified, mode 0", 1, 0, 1, 1 },
            { "failed, mode 0", 0, 0, 1, 0 },
            { "failed, mode 1", 0, 1, 0, 0 },
            { "failed, mode 2", 0, 2, 0, 0 },
            { "failed, mode 3", 0, 3, 0, 0 },
        };
        for (const Case &c : cases) {
            cfg->tlsVerifyMode = c.mode;
            // Preset to 1 in every round, so a 0 afterwards was written by this call and not left
            // by the case before.
            cfg->verifyResult = 1;
            ProjectionClientCertfileInfo info = FailedCertificate();
            info.issuer.verifyResult = c.verified;
            EXPECT_EQ(c.decision, HttpVerifyIssuerInfo(&info)) << c.what;
            EXPECT_EQ(c.verifyResultAfter, cfg->verifyResult) << c.what;
        }
    });
}

TEST(PcHttpsDecision, RefusedCertificateReachesTheApplicationAsError17)
{
    nuvi::testing::ExpectChildPasses([] {
        pc_test::NotifyCapture *capture = pc_test::StartClientForTest();
        ASSERT_NE(nullptr, capture);
        ProjectionClientGlbCfg *cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(nullptr, cfg);
        cfg->tlsVerifyMode = 1;
        // Drops whatever the start of the client has reported, so the notification found below
        // comes from the refused certificate.
        capture->Clear();
        ProjectionClientCertfileInfo info = FailedCertificate();
        EXPECT_EQ(0, HttpVerifyIssuerInfo(&info));
        ASSERT_TRUE(capture->WaitNotify(PONTIVAR_ON_ERROR_NOTIFY));
        const pc_test::Notify n = capture->Get(PONTIVAR_ON_ERROR_NOTIFY);
        EXPECT_EQ(static_cast<u32>(PONTIVAR_VERIFY_CERTFILE_ISSUER), n.param1);
        // Fatal on purpose: memcmp below reads this many bytes from both sides. The notification
        // carries the issuer part alone, byte for byte, and not the whole record.
        ASSERT_EQ(sizeof(ProjectionClientCertfileIssuerInfo), n.body.size());
        EXPECT_EQ(0, std::memcmp(&info.issuer, n.body.data(), n.body.size()));
    });
}

TEST(PcHttpsRecord, InitCreatesTheRecordAndUninitFreesIt)
{
    nuvi::testing::ExpectChildPasses([] {
        // Without a global manager the module type is not this client's: the
        // client stays away from the network.
        ASSERT_EQ(0u, ProjectionClientInitHttps());
        ProjectionClientHttpClientGlbMngrT *mngr = ProjectionClientGetHttpsClientGlbMngr();
        ASSERT_NE(nullptr, mngr);
        EXPECT_NE(nullptr, mngr->client);
        EXPECT_EQ(static_cast<u32>(PC_STATUS_FREE), PcWordGet(mngr->httpsStatus));
        EXPECT_EQ(1u, mngr->aesMode);
        EXPECT_EQ(19u, mngr->responseType);
        EXPECT_EQ(0u, mngr->errorId);
        // Creating the record also hands this client's module type to the HTTPS client class, so
        // the two must agree afterwards.
        EXPECT_EQ(ProjectionClientGetModuleType(), ProjectionClientHttpsClient::GetHttpClientModule());
        EXPECT_EQ(0u, ProjectionClientInitHttps()); // a second start keeps the record
        // The same pointer shows that the second start neither replaced the record nor made
        // another, so pointers held by callers remain valid.
        EXPECT_EQ(mngr, ProjectionClientGetHttpsClientGlbMngr());
        ProjectionClientUninitHttpsClientToProjectionSrv();
        EXPECT_EQ(nullptr, ProjectionClientGetHttpsClientGlbMngr());
        // Called with no record left: a repeated uninit has to return without doing anything.
        ProjectionClientUninitHttpsClientToProjectionSrv();
    });
}

}  // namespace
