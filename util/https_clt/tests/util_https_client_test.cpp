// End-to-end tests of the HTTP(S) client sessions against real peers on
// loopback: openssl s_server with a per-run CA, and small python3 servers for
// authentication, chunked bodies, redirects, keep-alive and silent peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "https_test_util.h"
#include "jqw_http_client.h"
#include "jqw_https.h"
#include "nuvi_testing.h"

using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

namespace {

// Results the tests compare with what the client calls return. Codes needed in one or two places
// are written there as plain numbers.
constexpr u32 kErrPara = 0x12000002u;
constexpr u32 kErrNoHandle = 0x12000019u;
constexpr u32 kErrHandle = 0x1200001Cu;
constexpr u32 kErrBufSmall = 0x12000021u;

// ---- peers ----

const char kPeerScript[] = R"PY(
import base64, hashlib, os, re, socket, ssl, sys, threading, time
mode, portfile, logfile = sys.argv[1], sys.argv[2], sys.argv[3]
cert = sys.argv[4] if len(sys.argv) > 5 else None
key = sys.argv[5] if len(sys.argv) > 5 else None
trigger = os.path.join(os.path.dirname(portfile), 'trigger')
ctx = None
if cert:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(64)
port = srv.getsockname()[1]
lock = threading.Lock()
REALM, NONCE, OPAQUE = 'testrealm@host.com', 'dcd98b7102dd2f0e8b11d0f600bfb0c093', '5ccc069c403ebaf9f0171e9517f40e41'
USER, PASSWORD = 'Mufasa', 'Circle Of Life'

def log(data):
    with lock:
        with open(logfile, 'ab') as f:
            f.write(data + b'\n=====\n')

def read_request(f):
    head = b''
    while not head.endswith(b'\r\n\r\n'):
        line = f.readline()
        if not line:
            return None, None
        head += line
    m = re.search(rb'(?i)\r\ncontent-length:\s*(\d+)', head)
    return head, (f.read(int(m.group(1))) if m else b'')

def resp(conn, status, headers=(), body=b''):
    h = 'HTTP/1.1 %s\r\n' % status + ''.join('%s: %s\r\n' % kv for kv in headers)
    if not any(k.lower() in ('content-length', 'transfer-encoding') for k, _ in headers):
        h += 'Content-Length: %d\r\n' % len(body)
    conn.sendall(h.encode() + b'\r\n' + body)

def md5(text):
    return hashlib.md5(text.encode()).hexdigest()

def digest_ok(head, method, field=b'Authorization'):
    m = re.search(rb'\r\n' + field + rb': Digest ([^\r]*)\r\n', head)
    if not m:
        return False
    p = {k: v.strip('"') for k, v in re.findall(r'(\w+)=("[^"]*"|[^,\s]*)', m.group(1).decode())}
    ha1 = md5('%s:%s:%s' % (p.get('username'), REALM, PASSWORD))
    ha2 = md5('%s:%s' % (method, p.get('uri')))
    want = md5('%s:%s:%s:%s:%s:%s' % (ha1, NONCE, p.get('nc'), p.get('cnonce'), p.get('qop'), ha2))
    return p.get('username') == USER and p.get('response') == want

def wait_trigger():
    for _ in range(200):
        if os.path.exists(trigger):
            return
        time.sleep(0.05)

def serve(conn, method, path, head, body):
    if mode == 'ok':
        resp(conn, '200 OK', [('X-Item', 'one'), ('X-Item-Two', 'two')], b'hello world')
    elif mode == 'echo':
        resp(conn, '200 OK', [], body)
    elif mode in ('digest', 'digest_close'):
        if digest_ok(head, method):
            resp(conn, '200 OK', [], b'digest ok')
        else:
            close = mode == 'digest_close'
            resp(conn, '401 Unauthorized', [('WWW-Authenticate', 'Digest realm="%s", qop="auth", nonce="%s", '
                 'opaque="%s"' % (REALM, NONCE, OPAQUE)), ('Connection', 'close' if close else 'keep-alive')])
            return not close
    elif mode == 'basic':
        good = b'Authorization: Basic ' + base64.b64encode(b'user:pass') + b'\r\n'
        if good in head:
            resp(conn, '200 OK', [], b'granted')
        else:
            resp(conn, '401 Unauthorized', [('WWW-Authenticate', 'Basic realm="r"')])
    elif mode == 'noauth':
        resp(conn, '401 Unauthorized', [])
    elif mode == 'chunked':
        conn.sendall(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n')
    elif mode == 'chunked_split':
        conn.sendall(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab')
        wait_trigger()
        conn.sendall(b'cde\r\n0\r\n\r\n')
    elif mode == 'records':
        # Each piece of the file (4-byte length, then the bytes) goes out in
        # a write of its own: one TLS record each.
        with open(os.path.join(os.path.dirname(portfile), 'records'), 'rb') as f:
            data = f.read()
        i = 0
        while i < len(data):
            n = int.from_bytes(data[i:i + 4], 'big')
            conn.sendall(data[i + 4:i + 4 + n])
            i += 4 + n
    elif mode == 'chunk_token':
        conn.sendall(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n000000003\r\nabc\r\n0\r\n\r\n')
    elif mode == 'redirect':
        n = int(path.rsplit('/', 1)[1]) if path.startswith('/r/') else 0
        resp(conn, '302 Found', [('Location', 'http://127.0.0.1:%d/r/%d' % (port, n + 1))])
    elif mode == 'redirect_to':
        with open(os.path.join(os.path.dirname(portfile), 'location')) as f:
            resp(conn, '302 Found', [('Location', f.read())])
    elif mode == 'head':
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n')
    elif mode == 'body25':
        resp(conn, '200 OK', [], b'abcdefghijklmnopqrstuvwxy')
    elif mode == 'body6000':
        resp(conn, '200 OK', [], bytes(ord('a') + i % 26 for i in range(6000)))
    return True

def handle(conn):
    try:
        if ctx:
            conn = ctx.wrap_socket(conn, server_side=True)
        if mode in ('proxy', 'proxy_digest'):
            f = conn.makefile('rb')
            while True:
                head, _ = read_request(f)
                if head is None:
                    return
                log(head)
                if mode == 'proxy' or digest_ok(head, 'CONNECT', b'Proxy-Authorization'):
                    break
                resp(conn, '407 Proxy Authentication Required', [('Proxy-Authenticate', 'Digest realm="%s", '
                     'qop="auth", nonce="%s"' % (REALM, NONCE)), ('Proxy-Connection', 'Keep-Alive')])
            host, _, tport = head.split(b' ')[1].decode().rpartition(':')
            up = socket.create_connection((host.strip('[]'), int(tport)))
            conn.sendall(b'HTTP/1.0 200 Connection established\r\n\r\n')
            def pump(a, b):
                try:
                    while True:
                        d = a.recv(65536)
                        if not d:
                            break
                        b.sendall(d)
                except Exception:
                    pass
                finally:
                    try:
                        b.shutdown(socket.SHUT_WR)
                    except Exception:
                        pass
            t = threading.Thread(target=pump, args=(up, conn), daemon=True)
            t.start()
            pump(conn, up)
            t.join()
            return
        if mode == 'silent':
            while conn.recv(1024):
                pass
            return
        if mode == 'hangup':
            conn.makefile('rb').readline()
            return
        f = conn.makefile('rb')
        while True:
            head, body = read_request(f)
            if head is None:
                break
            log(head + body)
            parts = head.split(b' ')
            if not serve(conn, parts[0].decode(), parts[1].decode(), head, body):
                break
    except Exception:
        pass
    finally:
        conn.close()

tmp = portfile + '.tmp'
with open(tmp, 'w') as f:
    f.write(str(port))
os.rename(tmp, portfile)
while True:
    c, _ = srv.accept()
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    threading.Thread(target=handle, args=(c,), daemon=True).start()
)PY";

// A python3 peer in its own temporary folder, killed at scope end; the
// requests it got are in file("requests.log").
class Peer {
public:
    // mode as in the script; TLS when cert is given.
    bool Start(const std::string &mode, const std::string &cert = "", const std::string &key = "")
    {
        std::string script = file("peer.py");
        nuvi::testing::WriteFile(script, kPeerScript);
        std::vector<std::string> args = { "python3", script, mode, file("port"), file("requests.log") };
        // The script turns to TLS only when it gets both extra arguments, so cert and key have to
        // be given together.
        if (!cert.empty()) {
            args.push_back(cert);
            args.push_back(key);
        }
        child_.Start(args, dir_.path(), file("peer.out"));
        // The script listens first, then writes the port under a temporary name and renames it.
        // Once the file exists it therefore holds the whole number, and a connection to that port
        // is accepted.
        bool ok = WaitFor([&] { return nuvi::testing::FileExists(file("port")); });
        port_ = ok ? std::stoi(nuvi::testing::ReadFile(file("port"))) : 0;
        return ok && port_ > 0;
    }

    int port() const { return port_; }
    std::string file(const std::string &name) const { return dir_.file(name); }
    // The peer logs a request before it answers, so a test that has seen the response finds the
    // request here. Requests are appended in order, each followed by a line of equals signs; the
    // file does not exist until the first one comes.
    std::string Requests() const { return nuvi::testing::ReadFile(file("requests.log")); }

private:
    // Declared before child_ so that it is destroyed after it: the python process is killed while
    // its folder is still there.
    TempDir dir_;
    nuvi::https_test::Child child_;
    int port_ = 0;
};

// Per-run CA, server certificate for 127.0.0.1 and a second, unrelated CA.
struct Pki {
    // The paths below point into this folder, so a Pki has to outlive each server and TLS set that
    // uses its files.
    TempDir dir;
    bool ok = false;
    std::string ca, otherCa, cert, key;

    Pki()
    {
        const std::string d = dir.path();
        ca = d + "/ca.pem";
        otherCa = d + "/other.pem";
        cert = d + "/srv.pem";
        key = d + "/srv.key";
        ok = nuvi::https_test::MakeCa(d, "ca", "/CN=Test CA") && nuvi::https_test::MakeCa(d, "other", "/CN=Other CA") &&
             nuvi::https_test::MakeLeaf(d, "srv", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1\n", "", "2");
    }
};

// ---- a session that records its events ----

class Session {
public:
    using Hook = std::function<void(Session &, u32)>;

    Session()
    {
        // The address of this object is the user word that OnEvent casts back to a Session. That
        // is why a Session cannot be copied, and why it has to stay in place while events can
        // come.
        created_ = JQW_HTTP_ClientCreat(&h_, &Session::OnEvent, reinterpret_cast<u64>(this)) == 0;
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    ~Session()
    {
        if (!created_) {
            return;
        }
        // 0 means that a CLOSE event will still be raised on this object, so the destructor waits
        // until it has been recorded. With 1 no CLOSE follows, and waiting for one would only cost
        // time.
        if (JQW_HTTP_ClientStop(h_) == 0) {
            WaitFor([&] { return Count(JQW_HTTP_CLT_CLOSE) > 0; });
        }
    }

    u32 h() const { return h_; }
    bool created() const { return created_; }

    // Sends the head on connect, the body after each write, and keeps the
    // response's status and body when it is complete.
    void Request(const std::string &method, const std::string &url, const std::string &body = "")
    {
        // A failing ASSERT leaves this function but not the test that called it; the failure is
        // still reported.
        ASSERT_EQ(JQW_HTTP_ClientSetRequestLine(h_, method.c_str(), url.c_str(), "HTTP/1.1"), 0u);
        // Default reads this on the event's thread without the lock, so Request has to come before
        // Connect.
        toSend_ = body;
        // Without a body no Content-Length is set, and the python peer then reads the request as
        // ending with its head.
        if (!body.empty()) {
            ASSERT_EQ(JQW_HTTP_ClientSetHeader(h_, "Content-Length", std::to_string(body.size()).c_str()), 0u);
        }
    }

    // A request with the TLS set para attached.
    ::testing::AssertionResult RequestTls(const std::string &method, const std::string &url, JQW_HTTPS_CtlPara *para,
                                          const std::string &body = "")
    {
        Request(method, url, body);
        if (JQW_HTTP_ClientSetSslCtrlHandle(h_, para) != 0) {
            return ::testing::AssertionFailure() << "TLS set refused";
        }
        return ::testing::AssertionSuccess();
    }

    // True says only that the attempt was accepted. Whether it worked comes later as an event,
    // CONNECT_SUCCESS or CONNECT_FAIL.
    bool Connect() { return JQW_HTTP_ClientConnectTo(h_) == 0; }

    // Connects, then waits for the n-th event ev.
    ::testing::AssertionResult ConnectAndWait(u32 ev, size_t n = 1,
                                              std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        if (!Connect()) {
            return ::testing::AssertionFailure() << "connect refused";
        }
        // On a time-out the message lists the events that did come, which usually shows the step
        // at which the session stopped.
        if (!Wait(ev, n, bound)) {
            return ::testing::AssertionFailure() << "no event " << ev << " x" << n << " in "
                                                 << ::testing::PrintToString(Events());
        }
        return ::testing::AssertionSuccess();
    }

    size_t Count(u32 ev)
    {
        // Takes m_, which is not recursive, so it must not be called with m_ held. The hooks may
        // call it, because OnEvent runs them before it takes the lock.
        std::lock_guard<std::mutex> g(m_);
        return std::count(events_.begin(), events_.end(), ev);
    }
    bool Wait(u32 ev, size_t n = 1, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        // Counts from the creation of the session, not from this call. To wait for a second
        // response after a first one, pass n = 2; n = 1 would return at once.
        return WaitFor([&] { return Count(ev) >= n; }, bound);
    }
    std::vector<u32> Events()
    {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    std::string Body()
    {
        std::lock_guard<std::mutex> g(m_);
        return body_;
    }
    u32 Status()
    {
        std::lock_guard<std::mutex> g(m_);
        return status_;
    }

    // Both hooks and autoSend are read on the event's thread without the lock, so they have to be
    // set before the session connects.
    Hook hook;           // runs first, on the event's thread
    Hook after;          // runs after the default handling
    bool autoSend = true;

private:
    static void OnEvent(u32 handle, u64 user, u32 ev)
    {
        auto *s = reinterpret_cast<Session *>(user);
        if (s->hook) {
            s->hook(*s, ev);
        }
        // With autoSend off nothing is sent or fetched for the test: a hook has to send the head
        // itself, and body bytes stay with the client.
        if (s->autoSend) {
            s->Default(handle, ev);
        }
        if (s->after) {
            s->after(*s, ev);
        }
        // The event is recorded last. A test that sees it through Count or Wait thus knows that
        // the hooks and Default have finished with it, so Body() and Status() already hold its
        // result. For the same reason Count inside a hook does not include the event being
        // handled.
        std::lock_guard<std::mutex> g(s->m_);
        s->events_.push_back(ev);
    }

    void Default(u32 handle, u32 ev)
    {
        switch (ev) {
        case JQW_HTTP_CLT_CONNECT_SUCCESS:
            // A session can connect more than once, for example when the peer closes after a 401.
            // Starting from 0 sends the whole body again on the new connection.
            sent_ = 0;
            JQW_HTTP_ClientSendHead(handle);
            break;
        case JQW_HTTP_CLT_SEND_SUCCESS:
            // SEND_SUCCESS follows the head as well as each piece of the body, so this one branch
            // sends the first piece and all later ones. When sent_ has reached the size, the event
            // for the last piece does nothing.
            if (sent_ < toSend_.size()) {
                u32 n = 0;
                if (JQW_HTTP_ClientSendBody(handle, toSend_.data() + sent_, (u32)(toSend_.size() - sent_), &n) ==
                    0) {
                    // The call may take fewer bytes than offered. Advancing by n makes the next
                    // SEND_SUCCESS go on from the first byte not taken.
                    sent_ += n;
                }
            }
            break;
        case JQW_HTTP_CLT_BODY_PART:
        case JQW_HTTP_CLT_RECV_SUCCESS: {
            char buf[8192];
            u32 len = 0;
            u32 status = 0;
            // Null buffers of size 0 leave out the text parts of the status line; the number alone
            // is wanted. It is asked for before the lock, which guards just the fields the test's
            // thread reads.
            JQW_HTTP_ClientGetStatusLine(handle, nullptr, 0, &status, nullptr, 0);
            std::lock_guard<std::mutex> g(m_);
            // Kept only for a complete response, so Status() stays 0 while body parts are still
            // coming in.
            if (ev == JQW_HTTP_CLT_RECV_SUCCESS) {
                status_ = status;
            }
            // Fetching at each BODY_PART as well as at the end makes room for more of the body; a
            // response that is longer than the client can hold fails when nobody fetches it.
            if (JQW_HTTP_ClientGetBody(handle, buf, sizeof(buf), &len) == 0) {
                // Appended and never cleared, so with several responses on one session Body() is
                // all their bodies joined.
                body_.append(buf, len);
            }
            break;
        }
        default:
            break;
        }
    }

    u32 h_ = 0;
    bool created_ = false;
    std::mutex m_;
    std::vector<u32> events_;
    std::string toSend_;
    size_t sent_ = 0;
    std::string body_;
    u32 status_ = 0;
};

bool InOrder(const std::vector<u32> &events, const std::vector<u32> &want)
{
    // Looks for want as a subsequence: other events may lie between. With events {1, 5, 2} and
    // want {1, 2}, i becomes 1 at the 1, stays at the 5 and becomes 2 at the 2, which gives true.
    // A value listed twice in want has to occur twice.
    size_t i = 0;
    for (u32 e : events) {
        if (i < want.size() && e == want[i]) {
            i++;
        }
    }
    return i == want.size();
}

// A finalised set that verifies the peer against ca, freed at scope end.
class Para {
public:
    // The default 0x10 is used against servers started with -tls1_2; the version test passes 0x08
    // for a client limited to TLS 1.1.
    explicit Para(const std::string &ca, u16 versions = 0x10)
    {
        if (JQW_HTTPS_CreateCtlPara(&p_) != 0) {
            p_ = nullptr;
            return;
        }
        // The settings come first and FinalCtlPara closes the set. The chain ends at the first
        // refusal, and the half-made set is then destroyed, so get() gives either a finished set
        // or null; tests check for null before use.
        bool ok = JQW_HTTPS_SetSslVersion(p_, versions) == 0 && JQW_HTTPS_SetTrustCaFile(p_, ca.c_str(), 1) == 0 &&
                  JQW_HTTPS_SetVerifyMode(p_, 1) == 0 && JQW_HTTPS_FinalCtlPara(p_) == 0;
        if (!ok) {
            JQW_HTTPS_DestroyCtlPara(p_);
            p_ = nullptr;
        }
    }
    // The destructor frees the set, so a copy would free it a second time.
    Para(const Para &) = delete;
    Para &operator=(const Para &) = delete;
    ~Para()
    {
        if (p_ != nullptr) {
            JQW_HTTPS_DestroyCtlPara(p_);
        }
    }

    JQW_HTTPS_CtlPara *get() const { return p_; }

private:
    JQW_HTTPS_CtlPara *p_ = nullptr;
};

std::string Url(const char *scheme, int port, const std::string &path)
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

// ---- chunked streams cut into records ----

enum class Cut { TwoIntoSizeLine, InsideCrLf, EveryByte, Whole };

struct ChunkedStream {
    std::string body;                  // what the caller must receive
    std::vector<std::string> records;  // what the peer writes, one write each
};

const char kChunkedHead[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// A chunked response of total body bytes in chunks of varied sizes, cut
// after the head and then at the places cut names.
ChunkedStream MakeChunked(size_t total, Cut cut)
{
    // Sizes of one to four hexadecimal digits, used in turn. Their sum is 8631, so 102400 bytes
    // take eleven full rounds, and the twelfth ends at the 4096 entry, cut to the 3187 bytes that
    // are left.
    static const size_t kSizes[] = { 1000, 1, 16, 3000, 255, 4096, 7, 256 };
    ChunkedStream st;
    std::string wire;
    std::vector<size_t> cuts;
    // A fixed seed gives the same bytes in each run, while the letters vary enough that a lost,
    // repeated or moved piece changes the body.
    u32 seed = 12345;
    for (size_t i = 0; st.body.size() < total; i++) {
        size_t n = std::min(kSizes[i % (sizeof(kSizes) / sizeof(kSizes[0]))], total - st.body.size());
        char line[16];
        // The size is written in hexadecimal without a prefix: 1000 becomes 3e8 and 4096 becomes
        // 1000. The largest entry takes four digits, which with CR LF and the final zero is well
        // within 16.
        snprintf(line, sizeof(line), "%zx\r\n", n);
        // Where the cut lands depends on the length of the size: 3e8 is split after 3e, while the
        // one-digit 7 is split between its CR and LF.
        cuts.push_back(wire.size() + 2);  // two characters into the size line
        wire += line;
        for (size_t k = 0; k < n; k++) {
            seed = seed * 1103515245u + 12345u;
            char c = (char)('a' + (seed >> 16) % 26);
            st.body += c;
            wire += c;
        }
        wire += "\r\n";
    }
    // The closing chunk is cut in the same way, after its 0 and CR.
    cuts.push_back(wire.size() + 2);
    wire += "0\r\n\r\n";
    if (cut == Cut::InsideCrLf) {
        cuts.clear();
        for (size_t i = 0; i < wire.size(); i++) {
            if (wire[i] == '\r') {
                // Cuts after each CR, so the next record begins with the LF. This covers the ends
                // of size lines, the ends of chunk data and the empty line at the end.
                cuts.push_back(i + 1);
            }
        }
    } else if (cut == Cut::EveryByte) {
        cuts.clear();
        // Starts at 1 because a cut at 0 would give an empty piece. The five bytes of a closing
        // chunk alone would get four cuts and so five records.
        for (size_t i = 1; i < wire.size(); i++) {
            cuts.push_back(i);
        }
    } else if (cut == Cut::Whole) {
        cuts.clear();
    }
    st.records.push_back(kChunkedHead);
    size_t from = 0;
    for (size_t at : cuts) {
        // Leaves out empty pieces and a cut at the very end, so the piece added after the loop has
        // at least one byte. It relies on cuts being in rising order.
        if (at > from && at < wire.size()) {
            st.records.push_back(wire.substr(from, at - from));
            from = at;
        }
    }
    st.records.push_back(wire.substr(from));
    return st;
}

void WriteRecords(const std::string &path, const std::vector<std::string> &records)
{
    std::string out;
    for (const std::string &r : records) {
        const u32 n = (u32)r.size();
        // Big-endian, as the script reads it back: a record of 300 bytes gets the length 0, 0, 1,
        // 44. The peer looks for the file under the name "records" in its own folder and reads it
        // anew for each request.
        const char len[4] = { (char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n };
        out.append(len, 4);
        out += r;
    }
    nuvi::testing::WriteFile(path, out);
}

}  // namespace

// Runs before any test of this program initialises the libraries.
TEST(HttpClientLibrary, InitNeedsTlsLayerAndIsCounted)
{
    nuvi::testing::ExpectChildPasses([] {
        EXPECT_EQ(JQW_HTTP_ClientInit(nullptr), 0x12000012u);
        ASSERT_EQ(JQW_HTTPS_Init(), 0u);
        ASSERT_EQ(JQW_HTTP_ClientInit(nullptr), 0u);
        ASSERT_EQ(JQW_HTTP_ClientInit(nullptr), 0u);
        JQW_HTTP_ClientUnInit();
        EXPECT_EQ(HTTP_ClientUnInit(), 0u);
        JQW_HTTP_ClientUnInit();
        EXPECT_EQ(HTTP_ClientUnInit(), 1u);
        u32 h = 0;
        // With the library shut down a handle can still be made and given a request line. The
        // connect is the call that is refused, and since nothing was connected, Stop gives 1 and
        // no CLOSE follows.
        ASSERT_EQ(JQW_HTTP_ClientCreat(&h, [](u32, u64, u32) {}, 0), 0u);
        ASSERT_EQ(JQW_HTTP_ClientSetRequestLine(h, "GET", "http://127.0.0.1:9/", "HTTP/1.1"), 0u);
        EXPECT_EQ(JQW_HTTP_ClientConnectTo(h), 0x12000027u);
        EXPECT_EQ(JQW_HTTP_ClientStop(h), 1u);
    });
}

class HttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The TLS layer has to come first: the HTTP init is refused without it.
        ASSERT_EQ(JQW_HTTPS_Init(), 0u);
        ASSERT_EQ(JQW_HTTP_ClientInit(nullptr), 0u);
        // Made once for all tests of the fixture, as it takes several runs of openssl. A failure
        // shows only in ok, which each test that needs certificates asserts for itself, so the
        // plain HTTP tests can still run.
        pki_ = new Pki();
    }
    static void TearDownTestSuite()
    {
        delete pki_;
        pki_ = nullptr;
        JQW_HTTP_ClientUnInit();
    }
    static Pki *pki_;
};

Pki *HttpClient::pki_ = nullptr;

TEST_F(HttpClient, HandleTableHasRoomFor512SessionsAndRejectsStaleHandles)
{
    std::vector<u32> handles;
    u32 h = 0;
    u32 rc = 0;
    // The limit of 600 ends the loop even if creation never fails; rc is then 0 and the checks
    // below report it.
    while ((rc = JQW_HTTP_ClientCreat(&h, [](u32, u64, u32) {}, 0)) == 0 && handles.size() < 600) {
        handles.push_back(h);
    }
    EXPECT_EQ(rc, kErrNoHandle);
    // Holds only when the table is empty at the start, so the tests that ran before must have
    // given back their handles.
    EXPECT_EQ(handles.size(), 512u);
    for (u32 old : handles) {
        EXPECT_EQ(JQW_HTTP_ClientStop(old), 1u);
    }
    u32 stale = handles.front();
    EXPECT_EQ(JQW_HTTP_ClientSetTimeout(stale, 5), kErrHandle);
    ASSERT_EQ(JQW_HTTP_ClientCreat(&h, [](u32, u64, u32) {}, 0), 0u);  // reuses the entry
    // The new session must not get the old value, or a caller that still holds the stale handle
    // would act on a session that is not its own.
    EXPECT_NE(h, stale);
    EXPECT_EQ(JQW_HTTP_ClientSetTimeout(stale, 5), kErrHandle);
    JQW_HTTP_S_CREDENTIAL cred = { "u", "p", 0, 0, nullptr };
    EXPECT_EQ(JQW_HTTP_ClientSetCredentialEx(stale, &cred), kErrHandle);
    EXPECT_EQ(JQW_HTTP_ClientSetCredentialEx(h, &cred), 0u);
    EXPECT_EQ(JQW_HTTP_ClientStop(h), 1u);
}

TEST_F(HttpClient, RefusesBadRequestLinesHeadersAndSettings)
{
    Session s;
    ASSERT_TRUE(s.created());
    struct Case {
        const char *method, *url, *version;
        u32 want;
    };
    // The first five are refused for an unknown version, an unknown method, an empty URL, a
    // foreign scheme and a line break that would add a header to the head. The last is the
    // counter-example: GETS with HTTP/0.9 has to be accepted.
    const Case cases[] = {
        { "GET", "http://a/", "HTTP/2.0", kErrPara },      { "PATCH", "http://a/", "HTTP/1.1", kErrPara },
        { "GET", "", "HTTP/1.1", kErrPara },                { "GET", "ftp://a/", "HTTP/1.1", kErrPara },
        { "GET", "http://a/x\r\nX: y", "HTTP/1.1", kErrPara }, { "GETS", "http://a", "HTTP/0.9", 0u },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(JQW_HTTP_ClientSetRequestLine(s.h(), c.method, c.url, c.version), c.want) << c.method << c.url;
    }
    EXPECT_EQ(JQW_HTTP_ClientSetHeader(s.h(), "", "v"), kErrPara);
    // A CR or LF in a name or value would end the line early and let the rest pass as a header of
    // its own.
    EXPECT_EQ(JQW_HTTP_ClientSetHeader(s.h(), "X-A", "v\r\nInjected: 1"), kErrPara);
    EXPECT_EQ(JQW_HTTP_ClientSetHeader(s.h(), "X-A\n", "v"), kErrPara);
    // Changing a header that was not set gives the same code as asking a response for a header it
    // does not have.
    EXPECT_EQ(JQW_HTTP_ClientModiyHeader(s.h(), "X-None", "v"), 0x12000011u);
    // DSCP has six bits, so 63 is the largest value and 64 the first one out of range.
    EXPECT_EQ(JQW_HTTP_ClientSetDSCP(s.h(), 64), kErrPara);
    EXPECT_EQ(JQW_HTTP_ClientSetCredential(s.h(), std::string(257, 'u').c_str(), "p", 0), kErrPara);
    // Type 1 is refused here; the tunnel tests use type 3 with the same address.
    JQW_HTTP_S_PROXY proxy = { 1, "127.0.0.1" };
    EXPECT_EQ(JQW_HTTP_ClientSetProxy(s.h(), &proxy, 8080), kErrPara);
}

TEST_F(HttpClient, WritesTheHeadAsGivenAndReadsHeadersByPrefix)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("ok"));
    Session s;
    char value[64];
    u32 rc1 = 1, rc2 = 1, rcSmall = 0, rcBody = 1;
    std::string second, small;
    // Runs on the event's thread before Default, so the body is still waiting when the hook asks
    // for it. The results are stored and checked later on the test's thread.
    s.hook = [&](Session &, u32 ev) {
        if (ev != JQW_HTTP_CLT_RECV_SUCCESS) {
            return;
        }
        // Names match by prefix and without regard to case, and the index counts from 0. The peer
        // sends X-Item and X-Item-Two, so index 1 finds the second one, "two", and index 2 finds
        // nothing.
        rc1 = JQW_HTTP_ClientGetHeader(s.h(), "x-item", 1, value, sizeof(value));
        // Copied at once because the next call is given the same buffer.
        second = value;
        rc2 = JQW_HTTP_ClientGetHeader(s.h(), "X-Item", 2, value, sizeof(value));
        char body[16];
        u32 len = 0;
        // A buffer that is too small has to leave the body in place; the next call, with 16 bytes
        // of room, still gets all 11.
        rcSmall = JQW_HTTP_ClientGetBody(s.h(), body, 10, &len);  // 11 bytes are waiting
        rcBody = JQW_HTTP_ClientGetBody(s.h(), body, sizeof(body), &len);
        small.assign(body, rcBody == 0 ? len : 0);
    };
    s.autoSend = true;
    s.Request("GET", "http://127.0.0.1:" + std::to_string(peer.port()));  // no path
    ASSERT_EQ(JQW_HTTP_ClientSetHeader(s.h(), "X-Dup", "1"), 0u);
    ASSERT_EQ(JQW_HTTP_ClientSetHeader(s.h(), "X-Dup", "2"), 0u);
    // Only the first of the two X-Dup lines changes, and both keep their place in the head.
    ASSERT_EQ(JQW_HTTP_ClientModiyHeader(s.h(), "X-Dup", "first"), 0u);
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
    EXPECT_EQ(rc1, 0u);
    EXPECT_EQ(second, "two");
    EXPECT_EQ(rc2, 0x12000011u);
    EXPECT_EQ(rcSmall, kErrBufSmall);
    EXPECT_EQ(rcBody, 0u);
    EXPECT_EQ(small, "hello world");
    std::string log = peer.Requests();
    // Compared byte for byte up to the empty line: the missing path has become a slash, Host is
    // given without the port, and there is no blank after the colons.
    EXPECT_EQ(log.substr(0, log.find("\r\n\r\n") + 4),
              "GET / HTTP/1.1\r\nHost:127.0.0.1\r\nX-Dup:first\r\nX-Dup:2\r\n\r\n");
}

TEST_F(HttpClient, GetOverVerifiedTlsFromOpensslServer)
{
    ASSERT_TRUE(pki_->ok);
    TempDir www;
    const std::string body = "served over TLS, byte for byte\n";
    // With -HTTP the server sends the file as it stands, so the file has to hold the status line
    // and headers too. The name in the URL is looked up in the server's working folder.
    nuvi::testing::WriteFile(www.file("page"),
                             "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    nuvi::https_test::SServer server(www.path(), { "-cert", pki_->cert, "-key", pki_->key, "-tls1_2", "-HTTP" });
    ASSERT_NE(server.port(), 0);
    Para para(pki_->ca);
    ASSERT_NE(para.get(), nullptr);
    Session s;
    ASSERT_TRUE(s.RequestTls("GET", Url("https", server.port(), "/page"), para.get()));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
    EXPECT_TRUE(InOrder(s.Events(), { JQW_HTTP_CLT_CONNECT_SUCCESS, JQW_HTTP_CLT_SEND_SUCCESS,
                                      JQW_HTTP_CLT_RECV_SUCCESS }));
    EXPECT_EQ(s.Status(), 200u);
    EXPECT_EQ(s.Body(), body);
}

TEST_F(HttpClient, PostOverVerifiedTlsSendsTheBodyWhole)
{
    ASSERT_TRUE(pki_->ok);
    Peer peer;
    ASSERT_TRUE(peer.Start("echo", pki_->cert, pki_->key));
    Para para(pki_->ca);
    ASSERT_NE(para.get(), nullptr);
    std::string body(3000, 'x');
    // A running alphabet instead of one repeated letter, so that a piece sent twice or in the
    // wrong place changes the echoed body.
    for (size_t i = 0; i < body.size(); i++) {
        body[i] = (char)('a' + i % 26);
    }
    Session s;
    ASSERT_TRUE(s.RequestTls("POST", Url("https", peer.port(), "/post"), para.get(), body));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
    // The first SEND_SUCCESS belongs to the head and the second to the body. More may come when
    // the body goes out in several pieces, since InOrder lets extra events pass.
    EXPECT_TRUE(InOrder(s.Events(), { JQW_HTTP_CLT_CONNECT_SUCCESS, JQW_HTTP_CLT_SEND_SUCCESS,
                                      JQW_HTTP_CLT_SEND_SUCCESS, JQW_HTTP_CLT_RECV_SUCCESS }));
    EXPECT_EQ(s.Status(), 200u);
    EXPECT_EQ(s.Body(), body);
}

TEST_F(HttpClient, TlsConnectFailsOnWrongCaOrVersion)
{
    ASSERT_TRUE(pki_->ok);
    TempDir www;
    nuvi::testing::WriteFile(www.file("page"), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    nuvi::https_test::SServer server(www.path(), { "-cert", pki_->cert, "-key", pki_->key, "-tls1_2", "-HTTP" });
    ASSERT_NE(server.port(), 0);
    struct Case {
        const char *name;
        std::string ca;
        u16 versions;
    };
    // Each case is wrong in one point: the first has the right version and the wrong CA, the
    // second the right CA and the wrong version. The failure can thus be put down to that point.
    const Case cases[] = { { "wrong CA", pki_->otherCa, 0x10 }, { "TLS 1.1 only", pki_->ca, 0x08 } };
    for (const Case &c : cases) {
        Para para(c.ca, c.versions);
        ASSERT_NE(para.get(), nullptr) << c.name;
        Session s;
        ASSERT_TRUE(s.RequestTls("GET", Url("https", server.port(), "/page"), para.get()));
        // The connect may be refused by the call itself or fail later with an event. Both are
        // accepted, as long as no CONNECT_SUCCESS comes.
        if (s.Connect()) {
            EXPECT_TRUE(s.Wait(JQW_HTTP_CLT_CONNECT_FAIL)) << c.name;
        }
        EXPECT_EQ(s.Count(JQW_HTTP_CLT_CONNECT_SUCCESS), 0u) << c.name;
    }
}

TEST_F(HttpClient, DigestAnswersTheChallengeAndSecond401Fails)
{
    struct Case {
        const char *password;
        u32 event;
    };
    // Each case gets a fresh peer. With the right password the first 401 is answered and a 200
    // follows; with the wrong one the answer draws a second 401, which has to end in AUTH_FAIL and
    // not in another try.
    const Case cases[] = { { "Circle Of Life", JQW_HTTP_CLT_RECV_SUCCESS }, { "wrong", JQW_HTTP_CLT_AUTH_FAIL } };
    for (const Case &c : cases) {
        Peer peer;
        ASSERT_TRUE(peer.Start("digest"));
        Session s;
        s.Request("GET", Url("http", peer.port(), "/dir/index.html"));
        ASSERT_EQ(JQW_HTTP_ClientSetCredential(s.h(), "Mufasa", c.password, 0), 0u);
        ASSERT_TRUE(s.ConnectAndWait(c.event)) << c.password;
        EXPECT_GE(s.Count(JQW_HTTP_CLT_AUTH_REQUIRED), 1u);
        if (c.event == JQW_HTTP_CLT_RECV_SUCCESS) {
            EXPECT_EQ(s.Body(), "digest ok");
            EXPECT_EQ(s.Count(JQW_HTTP_CLT_AUTH_FAIL), 0u);
        } else {
            EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 0u);
        }
    }
}

TEST_F(HttpClient, DigestAfterCloseReconnectsAndTheCallerSendsAgain)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("digest_close"));
    Session s;
    s.Request("GET", Url("http", peer.port(), "/dir/index.html"));
    ASSERT_EQ(JQW_HTTP_ClientSetCredential(s.h(), "Mufasa", "Circle Of Life", 0), 0u);
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
    // The peer closes after its 401, so the answer needs a new connection. At the second
    // CONNECT_SUCCESS Default sends the head again, now with the Digest answer.
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_CONNECT_SUCCESS), 2u);
    EXPECT_EQ(s.Body(), "digest ok");
}

TEST_F(HttpClient, BasicGoesOutOnlyOverTls)
{
    ASSERT_TRUE(pki_->ok);
    Para para(pki_->ca);
    ASSERT_NE(para.get(), nullptr);
    struct Case {
        bool tls;
        u32 event;
    };
    // Basic carries the password in a form anyone on the path can read, so over plain HTTP the
    // challenge has to end in AUTH_FAIL. The TLS set is attached in both cases; it is the scheme
    // of the URL that decides.
    const Case cases[] = { { true, JQW_HTTP_CLT_RECV_SUCCESS }, { false, JQW_HTTP_CLT_AUTH_FAIL } };
    for (const Case &c : cases) {
        Peer peer;
        ASSERT_TRUE(c.tls ? peer.Start("basic", pki_->cert, pki_->key) : peer.Start("basic"));
        Session s;
        ASSERT_TRUE(s.RequestTls("GET", Url(c.tls ? "https" : "http", peer.port(), "/"), para.get()));
        ASSERT_EQ(JQW_HTTP_ClientSetCredential(s.h(), "user", "pass", 0), 0u);
        ASSERT_TRUE(s.ConnectAndWait(c.event)) << c.tls << " " << ::testing::PrintToString(s.Events());
        std::string log = peer.Requests();
        // Found has to equal c.tls, so one line checks that the header was sent over TLS and that
        // it was not sent over plain HTTP.
        EXPECT_EQ(log.find("Authorization: Basic") != std::string::npos, c.tls);
        if (c.tls) {
            EXPECT_EQ(s.Body(), "granted");
        }
    }
}

TEST_F(HttpClient, UnanswerableChallengeGivesAuthFail)
{
    Peer peer;
    // This peer sends 401 without a WWW-Authenticate line, so there is no challenge to answer; no
    // credentials are set either.
    ASSERT_TRUE(peer.Start("noauth"));
    Session s;
    s.Request("GET", Url("http", peer.port(), "/"));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_AUTH_FAIL));
    EXPECT_TRUE(InOrder(s.Events(), { JQW_HTTP_CLT_AUTH_REQUIRED, JQW_HTTP_CLT_AUTH_FAIL }));
}

TEST_F(HttpClient, ChunkedBodiesArriveWhole)
{
    {
        Peer peer;
        ASSERT_TRUE(peer.Start("chunked"));
        Session s;
        s.Request("GET", Url("http", peer.port(), "/"));
        ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
        EXPECT_EQ(s.Body(), "abcdefg");
    }
    {
        Peer peer;
        ASSERT_TRUE(peer.Start("chunked_split"));
        Session s;
        std::string partAtFirst;
        s.hook = [&](Session &self, u32 ev) {
            // The peer sends two bytes of a five-byte chunk and waits up to 10 seconds (200 times
            // 0.05) for the trigger file. The hook writes it at the first part, so the rest can
            // follow only after the client has handed out a part of a chunk that is not complete.
            if (ev == JQW_HTTP_CLT_BODY_PART && partAtFirst.empty()) {
                u32 len = 0;
                // Asked in the hook, before Default fetches the bytes, so the length is still the
                // 2 that have come.
                JQW_HTTP_ClientGetBodyLength(self.h(), &len);
                partAtFirst = std::to_string(len);
                nuvi::testing::WriteFile(peer.file("trigger"), "go");
            }
        };
        s.Request("GET", Url("http", peer.port(), "/"));
        ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
        EXPECT_TRUE(InOrder(s.Events(), { JQW_HTTP_CLT_BODY_PART, JQW_HTTP_CLT_RECV_SUCCESS }));
        EXPECT_EQ(partAtFirst, "2");
        EXPECT_EQ(s.Body(), "abcde");
    }
}

TEST_F(HttpClient, ChunkedBodyOverTlsArrivesWholeWhereverTheRecordsEnd)
{
    ASSERT_TRUE(pki_->ok);
    Para para(pki_->ca);
    ASSERT_NE(para.get(), nullptr);
    struct Case {
        const char *what;
        Cut cut;
        size_t size;
    };
    // The last case is much smaller because each byte costs a TLS record and a write of its own.
    const Case cases[] = {
        { "records end two characters into the next size line", Cut::TwoIntoSizeLine, 100 * 1024 },
        { "records end inside every CR LF", Cut::InsideCrLf, 100 * 1024 },
        { "one byte per record", Cut::EveryByte, 6000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ChunkedStream st = MakeChunked(c.size, c.cut);
        Peer peer;
        // The folder exists as soon as the Peer does, so its files can be written before Start.
        WriteRecords(peer.file("records"), st.records);
        ASSERT_TRUE(peer.Start("records", pki_->cert, pki_->key));
        Session s;
        ASSERT_TRUE(s.RequestTls("GET", Url("https", peer.port(), "/"), para.get()));
        ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS, 1, std::chrono::seconds(60)));
        EXPECT_EQ(s.Status(), 200u);
        EXPECT_EQ(s.Body().size(), st.body.size());
        // The size is compared first and the content with EXPECT_TRUE, which keeps a failure from
        // printing two bodies of 100 KB.
        EXPECT_TRUE(s.Body() == st.body) << "bytes lost, repeated or out of order";
        EXPECT_EQ(s.Count(JQW_HTTP_CLT_PROCESS_FAIL), 0u);
        EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 1u);
    }
}

TEST_F(HttpClient, ChunkedBodyThatIsNotFetchedFailsRatherThanLosingBytes)
{
    Peer peer;
    // Far more than the client holds for a caller that does not fetch. It has to report
    // PROCESS_FAIL instead of dropping bytes and calling the response complete.
    WriteRecords(peer.file("records"), MakeChunked(100 * 1024, Cut::TwoIntoSizeLine).records);
    ASSERT_TRUE(peer.Start("records"));
    Session s;
    s.autoSend = false;  // sends the head, never fetches the body
    s.hook = [](Session &self, u32 ev) {
        if (ev == JQW_HTTP_CLT_CONNECT_SUCCESS) {
            JQW_HTTP_ClientSendHead(self.h());
        }
    };
    s.Request("GET", Url("http", peer.port(), "/"));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_PROCESS_FAIL));
    EXPECT_GE(s.Count(JQW_HTTP_CLT_BODY_PART), 1u);
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 0u);
}

TEST_F(HttpClient, UnreadableChunkFramingFailsAtOnce)
{
    struct Case {
        const char *what;
        const char *body;
    };
    const Case cases[] = {
        { "size beyond 2^31", "ffffffff\r\nabc\r\n0\r\n\r\n" },
        { "size not hexadecimal", "zz\r\nabc\r\n0\r\n\r\n" },
        { "garbage after the size", "3x\r\nabc\r\n0\r\n\r\n" },
        { "empty size line", "\r\nabc\r\n0\r\n\r\n" },
        { "data not closed by CR LF", "3\r\nabcX\r\n0\r\n\r\n" },
        { "CR without LF", "3\rabc\r\n0\r\n\r\n" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer;
        // Head and bad chunk go out in one write, so the framing error can already lie in the
        // first data the client reads.
        WriteRecords(peer.file("records"), { std::string(kChunkedHead) + c.body });
        ASSERT_TRUE(peer.Start("records"));
        Session s;
        s.Request("GET", Url("http", peer.port(), "/"));
        // ConnectAndWait gives up after 10 seconds, well before a time-out of 60, so the test
        // passes only when the framing itself is refused.
        ASSERT_EQ(JQW_HTTP_ClientSetTimeout(s.h(), 60), 0u);  // a time-out must not be what ends it
        ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_PROCESS_FAIL)) << ::testing::PrintToString(s.Events());
        EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 0u);
    }
}

TEST_F(HttpClient, ChunkFramingEdgesAreFollowed)
{
    struct Case {
        const char *what;
        std::vector<std::string> records;
        const char *body;
    };
    const std::string head = kChunkedHead;
    // In the second case the chunk of 7 is x, CR, LF, 0, CR, LF, CR; a reader that searches for
    // the closing chunk instead of counting bytes would end there. In the first, the trailer and
    // the two bytes of the final empty line come in separate reads. The third has eight digits,
    // 0000000A, for ten bytes of data.
    const Case cases[] = {
        { "extensions, blanks and a trailer split over reads",
          { head + "3;name=value\r\nabc\r\n4 \r\ndefg\r\n0\r\n", "X-Trailer: 1\r\n", "\r", "\n" },
          "abcdefg" },
        { "data that looks like the last chunk",
          { head + "7\r\nx\r\n0\r\n\r\r\n", "2\r\nyz\r\n0\r\n\r\n" },
          "x\r\n0\r\n\ryz" },
        { "upper-case hexadecimal and leading zeros", { head + "0000000A\r\n0123456789\r\n0\r\n\r\n" },
          "0123456789" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Peer peer;
        WriteRecords(peer.file("records"), c.records);
        ASSERT_TRUE(peer.Start("records"));
        Session s;
        s.Request("GET", Url("http", peer.port(), "/"));
        ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS)) << ::testing::PrintToString(s.Events());
        EXPECT_EQ(s.Body(), c.body);
        EXPECT_EQ(s.Count(JQW_HTTP_CLT_PROCESS_FAIL), 0u);
    }
}

TEST_F(HttpClient, OverlongChunkSizeFails)
{
    Peer peer;
    // The size is sent as 000000003: nine digits, although the value is just 3. Eight digits are
    // accepted in the test above, so it is the length of the number that is refused.
    ASSERT_TRUE(peer.Start("chunk_token"));
    Session s;
    s.Request("GET", Url("http", peer.port(), "/"));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_PROCESS_FAIL));
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 0u);
}

TEST_F(HttpClient, SeventeenRedirectsExceedTheDefaultMaximum)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("redirect"));
    Session s;
    s.Request("GET", Url("http", peer.port(), "/r/0"));
    // Each answer of this peer points to the next number. The request for /r/0 plus 16 redirects
    // followed makes 17 requests, the last for /r/16; its answer names /r/17, which is one too
    // many.
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_PROCESS_FAIL, 1, std::chrono::seconds(30)));
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 16u);  // one per redirect followed
    std::string log = peer.Requests();
    EXPECT_NE(log.find("GET /r/16 HTTP/1.1"), std::string::npos);
    EXPECT_EQ(log.find("GET /r/17 HTTP/1.1"), std::string::npos);
}

TEST_F(HttpClient, RegisteredBufferTakesTheWholeBody)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("body25"));
    Session s;
    // 10 bytes for a body of 25: the buffer is full at 10 and at 20, which gives the two
    // BUFFER_FULL events, and the last 5 stay in it at the end.
    u8 data[10];
    JQW_HTTP_S_BUF buf = { data, sizeof(data), 0 };
    std::string got;
    s.hook = [&](Session &, u32 ev) {
        if (ev == JQW_HTTP_CLT_BUFFER_FULL) {
            got.append(reinterpret_cast<char *>(buf.data), buf.used);
            // Setting used back to 0 gives the buffer back to the client, which goes on filling it
            // from the start. It has to be done inside the event, after the bytes are copied out.
            buf.used = 0;
        }
    };
    s.autoSend = true;
    s.Request("GET", Url("http", peer.port(), "/"));
    ASSERT_EQ(JQW_HTTP_ClientRegBuf(s.h(), &buf), 0u);
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_BUFFER_FULL), 2u);
    EXPECT_EQ(buf.used, 5u);
    got.append(reinterpret_cast<char *>(buf.data), buf.used);
    EXPECT_EQ(got, "abcdefghijklmnopqrstuvwxy");
}

TEST_F(HttpClient, BodyLargerThanTheWindowFailsUnlessABufferTakesIt)
{
    std::string want;
    for (int i = 0; i < 6000; i++) {
        want += (char)('a' + i % 26);
    }
    // The same 6000 bytes are sent both times. Without a buffer the response has to fail; with
    // 8192 bytes registered the body fits whole and no BUFFER_FULL handling is needed.
    for (bool withBuffer : { false, true }) {
        Peer peer;
        ASSERT_TRUE(peer.Start("body6000"));
        Session s;
        std::vector<u8> data(8192);
        JQW_HTTP_S_BUF buf = { data.data(), (u32)data.size(), 0 };
        s.Request("GET", Url("http", peer.port(), "/"));
        if (withBuffer) {
            ASSERT_EQ(JQW_HTTP_ClientRegBuf(s.h(), &buf), 0u);
        }
        ASSERT_TRUE(s.Connect());
        if (withBuffer) {
            ASSERT_TRUE(s.Wait(JQW_HTTP_CLT_RECV_SUCCESS));
            EXPECT_EQ(std::string(reinterpret_cast<char *>(buf.data), buf.used), want);
        } else {
            ASSERT_TRUE(s.Wait(JQW_HTTP_CLT_PROCESS_FAIL));
            // The rest of the body drains without a false success.
            u32 sent = 0, done = 0;
            // PROCESS_FAIL comes before the whole body has been read. The done counter reaching 1
            // marks the end of the response, and only from then on does the lack of a RECV_SUCCESS
            // prove anything.
            EXPECT_TRUE(WaitFor([&] {
                JQW_HTTP_ClientGetPacketInfo(s.h(), &sent, &done);
                return done >= 1;
            }));
            EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 0u);
        }
    }
}

TEST_F(HttpClient, KeepAliveCarriesSeveralRequests)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("ok"));
    Session s;
    s.after = [&](Session &self, u32 ev) {
        // The count does not yet include the event at hand, so it is 0 at the first response, 1 at
        // the second and 2 at the third. The first two send another request and the third does
        // not, which makes three in all.
        if (ev == JQW_HTTP_CLT_RECV_SUCCESS && self.Count(JQW_HTTP_CLT_RECV_SUCCESS) < 2) {
            JQW_HTTP_ClientSendHead(self.h());
        }
    };
    s.Request("GET", Url("http", peer.port(), "/a"));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS, 3));
    u32 sent = 0, done = 0;
    ASSERT_EQ(JQW_HTTP_ClientGetPacketInfo(s.h(), &sent, &done), 0u);
    EXPECT_EQ(sent, 3u);
    EXPECT_EQ(done, 3u);
    // One connect for three requests shows that the connection was kept and reused.
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_CONNECT_SUCCESS), 1u);
    EXPECT_EQ(s.Body(), "hello worldhello worldhello world");
}

TEST_F(HttpClient, SilentPeerIsInterruptedAfterTheResponseTimeout)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("silent"));
    Session s;
    s.Request("GET", Url("http", peer.port(), "/"));
    ASSERT_EQ(JQW_HTTP_ClientSetTimeout(s.h(), 5), 0u);
    // The request has to be out first, so that what runs out is the wait for a response and not
    // the connect.
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_SEND_SUCCESS));
    ASSERT_TRUE(s.Wait(JQW_HTTP_CLT_CONNECT_INTERRUPT, 1, std::chrono::seconds(20)));
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_RECV_SUCCESS), 0u);
}

namespace {
// Calls visit(fd) for each descriptor this process holds open, until it
// returns true.
template <class Visit>
void ForEachOpenFd(Visit visit)
{
    // Linux lists each open descriptor of the process here as an entry named by its number. When
    // the folder cannot be opened visit is not called, and the callers return their "none" value.
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return;
    }
    while (struct dirent *e = readdir(dir)) {
        const int fd = atoi(e->d_name);
        // The entries "." and ".." would be read by atoi as descriptor 0, and the one that belongs
        // to this listing is closed below. Other threads may close a descriptor while the list is
        // read, so visit has to cope with calls that fail.
        if (e->d_name[0] != '.' && fd != dirfd(dir) && visit(fd)) {
            break;
        }
    }
    closedir(dir);
}

// TOS byte of this process's TCP socket connected to 127.0.0.1:port; -1 when none.
int TosOfSocketTo(int port)
{
    int tos = -1;
    ForEachOpenFd([&](int fd) {
        sockaddr_in peer {};
        socklen_t len = sizeof(peer);
        // getpeername fails for files and for sockets that are not connected, which filters them
        // out. The port then picks the client's end of the connection to this peer.
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != port) {
            return false;
        }
        int v = 0;
        socklen_t vlen = sizeof(v);
        if (getsockopt(fd, IPPROTO_IP, IP_TOS, &v, &vlen) == 0) {
            tos = v;
        }
        return tos >= 0;
    });
    return tos;
}
}  // namespace

TEST_F(HttpClient, DscpSetsTheTosByte)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("silent"));
    Session s;
    // Nothing is sent, so the connection stays open and idle while its socket is looked up.
    s.autoSend = false;
    s.Request("GET", Url("http", peer.port(), "/"));
    ASSERT_EQ(JQW_HTTP_ClientSetDSCP(s.h(), 46), 0u);
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_CONNECT_SUCCESS));
    // DSCP fills the upper six bits of the TOS byte: 46 shifted left by two is 184.
    EXPECT_EQ(TosOfSocketTo(peer.port()), 184);
}

TEST_F(HttpClient, StopEndsWithCloseWhenConnected)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("silent"));
    std::atomic<int> closes { 0 };
    u32 h = 0;
    // The callback is passed as a plain function, so the lambda cannot capture anything. It can
    // name a static variable, and this one leads it to the counter of the test.
    static std::atomic<int> *counter;
    counter = &closes;
    ASSERT_EQ(JQW_HTTP_ClientCreat(&h,
                                   [](u32, u64, u32 ev) {
                                       if (ev == JQW_HTTP_CLT_CLOSE) {
                                           counter->fetch_add(1);
                                       }
                                   },
                                   0),
              0u);
    ASSERT_EQ(JQW_HTTP_ClientSetRequestLine(h, "GET", Url("http", peer.port(), "/").c_str(), "HTTP/1.1"), 0u);
    ASSERT_EQ(JQW_HTTP_ClientConnectTo(h), 0u);
    // Called right after the connect was accepted, possibly before CONNECT_SUCCESS has come. The
    // stop still has to return 0 and be followed by one CLOSE.
    EXPECT_EQ(JQW_HTTP_ClientStop(h), 0u);
    EXPECT_TRUE(WaitFor([&] { return closes.load() == 1; }));
    // The handle may be released a little after CLOSE, hence the polling. Setting a time-out
    // serves as the probe: it gives kErrHandle once the handle is gone.
    EXPECT_TRUE(WaitFor([&] { return JQW_HTTP_ClientSetTimeout(h, 1) == kErrHandle; }));
}

TEST_F(HttpClient, StopFromTheInterruptEventStillEndsWithClose)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("hangup"));
    Session s;
    // Starts with a value that is not a success, so the check for 0 also fails when the hook did
    // not run. Atomic because the event's thread writes it and the test's thread reads it.
    std::atomic<u32> rc { 0xffffffffu };
    s.hook = [&](Session &self, u32 ev) {
        if (ev == JQW_HTTP_CLT_CONNECT_INTERRUPT) {
            rc = JQW_HTTP_ClientStop(self.h());  // the slot is released right after this event
        }
    };
    s.Request("GET", Url("http", peer.port(), "/"));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_CONNECT_INTERRUPT));
    EXPECT_EQ(rc.load(), 0u);
    EXPECT_TRUE(s.Wait(JQW_HTTP_CLT_CLOSE)) << ::testing::PrintToString(s.Events());
    EXPECT_TRUE(WaitFor([&] { return JQW_HTTP_ClientSetTimeout(s.h(), 1) == kErrHandle; }));
}

// Sessions stopped by the caller's thread at every stage of their requests,
// while the TCP client thread works on them: each ends once, with CLOSE when
// the stop was accepted with 0, and nothing is raised after its end. Run
// under ThreadSanitizer and AddressSanitizer too.
TEST_F(HttpClient, StoppingSessionsWithRequestsInFlightEndsEachOnce)
{
    Peer peer;
    // Cutting inside each CR LF gives many small writes, so there are many moments at which a stop
    // can meet a response half read.
    WriteRecords(peer.file("records"), MakeChunked(30000, Cut::InsideCrLf).records);
    ASSERT_TRUE(peer.Start("records"));
    constexpr int kSessions = 8;
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<Session>> sessions;
        for (int i = 0; i < kSessions; i++) {
            sessions.push_back(std::make_unique<Session>());
            sessions.back()->Request("GET", Url("http", peer.port(), "/"));
            ASSERT_TRUE(sessions.back()->Connect()) << i;
        }
        std::vector<u32> rcs;
        for (int i = 0; i < kSessions; i++) {
            Session &s = *sessions[i];
            // Stop at once, after the connect, or after some body has come.
            if (i % 3 == 1) {
                s.Wait(JQW_HTTP_CLT_CONNECT_SUCCESS);
            } else if (i % 3 == 2) {
                WaitFor([&] {
                    return s.Count(JQW_HTTP_CLT_BODY_PART) >= (size_t)(i + round) ||
                           s.Count(JQW_HTTP_CLT_RECV_SUCCESS) > 0;
                });
            }
            rcs.push_back(JQW_HTTP_ClientStop(s.h()));
        }
        for (int i = 0; i < kSessions; i++) {
            Session &s = *sessions[i];
            // 0 promises a CLOSE, and 1 says the session ended without one. Which of them comes
            // depends on how far the other thread has got, so both are allowed.
            ASSERT_TRUE(rcs[i] == 0u || rcs[i] == 1u) << i << ": " << rcs[i];
            if (rcs[i] == 0u) {
                EXPECT_TRUE(s.Wait(JQW_HTTP_CLT_CLOSE)) << i << " " << ::testing::PrintToString(s.Events());
            }
        }
        // Checked in a second loop, after every accepted stop has been waited for. This leaves
        // time for a late or repeated event to show up as a second CLOSE or as an event after it.
        for (int i = 0; i < kSessions; i++) {
            Session &s = *sessions[i];
            std::vector<u32> events = s.Events();
            EXPECT_EQ(s.Count(JQW_HTTP_CLT_CLOSE), rcs[i] == 0u ? 1u : 0u) << i;
            if (rcs[i] == 0u && !events.empty()) {
                EXPECT_EQ(events.back(), (u32)JQW_HTTP_CLT_CLOSE) << i << " " << ::testing::PrintToString(events);
            }
            EXPECT_TRUE(WaitFor([&] { return JQW_HTTP_ClientSetTimeout(s.h(), 1) == kErrHandle; })) << i;
        }
    }
}

TEST_F(HttpClient, HeadResponseIsCompleteWithoutBody)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("head"));
    Session s;
    // The peer announces 1000 bytes and sends none, as is right for HEAD. A client that waited for
    // them would not reach RECV_SUCCESS.
    s.Request("HEAD", Url("http", peer.port(), "/"));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
    EXPECT_EQ(s.Status(), 200u);
    // A second request on the connection works: no body bytes were awaited.
    ASSERT_EQ(JQW_HTTP_ClientSendHead(s.h()), 0u);
    // 2 is the total, so this waits for the second response and is not satisfied by the first.
    ASSERT_TRUE(s.Wait(JQW_HTTP_CLT_RECV_SUCCESS, 2));
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_PROCESS_FAIL), 0u);
}

TEST_F(HttpClient, ConnectFailuresAreReported)
{
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The port is 0, so the system picks a free one. It is read back and the socket closed, which
    // leaves a port that should refuse connections.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len);
    close(probe);  // nothing listens there now
    Session s;
    s.Request("GET", Url("http", ntohs(addr.sin_port), "/"));
    u32 rc = JQW_HTTP_ClientConnectTo(s.h());
    // A refused loopback connection can show in the call itself or a moment later as an event, so
    // both ways are accepted.
    if (rc == 0) {
        EXPECT_TRUE(s.Wait(JQW_HTTP_CLT_CONNECT_FAIL));
    } else {
        EXPECT_EQ(rc, 0x12000017u);  // refused at once
    }
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_CONNECT_SUCCESS), 0u);

    Session unknown;
    // The top-level domain .invalid is reserved and does not resolve, so the connect fails in the
    // call itself, with a code of its own.
    unknown.Request("GET", "http://no-such-host.invalid/");
    EXPECT_EQ(JQW_HTTP_ClientConnectTo(unknown.h()), 0x12000010u);
}

TEST_F(HttpClient, ThirtyThirdConnectionFindsNoSlot)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("silent"));
    std::vector<std::unique_ptr<Session>> sessions;
    // All 33 are created before the first connect. The failure below therefore comes from the
    // number of connections and not from the handle table, which has room for 512.
    for (int i = 0; i < 33; i++) {
        sessions.push_back(std::make_unique<Session>());
        sessions.back()->autoSend = false;
        sessions.back()->Request("GET", Url("http", peer.port(), "/"));
    }
    // The silent peer keeps each connection open and the sessions send nothing, so all 32 slots
    // stay taken. Connections left over from earlier tests would use up slots and make this loop
    // fail.
    for (int i = 0; i < 32; i++) {
        ASSERT_EQ(JQW_HTTP_ClientConnectTo(sessions[i]->h()), 0u) << i;
    }
    EXPECT_EQ(JQW_HTTP_ClientConnectTo(sessions[32]->h()), 0x1200001Bu);
}

TEST_F(HttpClient, ProxyTunnelCarriesTls)
{
    ASSERT_TRUE(pki_->ok);
    // The proxy is started without a certificate and speaks plain HTTP; TLS runs through it
    // between the client and origin.
    Peer origin, proxy;
    ASSERT_TRUE(origin.Start("ok", pki_->cert, pki_->key));
    ASSERT_TRUE(proxy.Start("proxy"));
    Para para(pki_->ca);
    ASSERT_NE(para.get(), nullptr);
    Session s;
    ASSERT_TRUE(s.RequestTls("GET", Url("https", origin.port(), "/via"), para.get()));
    JQW_HTTP_S_PROXY px = { 3, "127.0.0.1" };
    ASSERT_EQ(JQW_HTTP_ClientSetProxy(s.h(), &px, (u16)proxy.port()), 0u);
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS));
    EXPECT_EQ(s.Body(), "hello world");
    const std::string port = std::to_string(origin.port());
    const std::string connect = "CONNECT 127.0.0.1:" + port + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n";
    // rfind with position 0 tests whether the log begins with the text, so the CONNECT has to be
    // the first thing the proxy got.
    EXPECT_EQ(proxy.Requests().rfind(connect, 0), 0u);
    // The request inside the tunnel names the full URL and not just the path.
    EXPECT_NE(origin.Requests().find("GET https://127.0.0.1:" + port + "/via"), std::string::npos);
}

TEST_F(HttpClient, RedirectToAnotherHostLeavesCredentialsBehind)
{
    Peer a, b;
    // b has to run before the Location file is written, because its port goes into it.
    ASSERT_TRUE(b.Start("digest"));
    nuvi::testing::WriteFile(a.file("location"), Url("http", b.port(), "/elsewhere"));
    ASSERT_TRUE(a.Start("redirect_to"));
    Session s;
    s.Request("GET", Url("http", a.port(), "/start"));
    ASSERT_EQ(JQW_HTTP_ClientSetCredential(s.h(), "Mufasa", "Circle Of Life", 0), 0u);
    // b answers 401 as well, so the session is asked for credentials by a host they were not set
    // for. The event also shows that b has logged the request that is examined below.
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_AUTH_REQUIRED));
    // One connection to a and one to b, as the redirect leads to another port.
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_CONNECT_SUCCESS), 2u);
    std::string log = b.Requests();
    EXPECT_NE(log.find("GET /elsewhere HTTP/1.1"), std::string::npos);
    EXPECT_EQ(log.find("Authorization"), std::string::npos);
}

TEST_F(HttpClient, RedirectFromHttpsToHttpIsRefused)
{
    ASSERT_TRUE(pki_->ok);
    Peer a, b;
    ASSERT_TRUE(b.Start("ok"));
    nuvi::testing::WriteFile(a.file("location"), Url("http", b.port(), "/plain"));
    ASSERT_TRUE(a.Start("redirect_to", pki_->cert, pki_->key));
    Para para(pki_->ca);
    ASSERT_NE(para.get(), nullptr);
    Session s;
    ASSERT_TRUE(s.RequestTls("GET", Url("https", a.port(), "/secure"), para.get()));
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_PROCESS_FAIL));
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_CONNECT_SUCCESS), 1u);
    // The log is created at the first request, so its absence shows that b was not asked at all.
    EXPECT_FALSE(nuvi::testing::FileExists(b.file("requests.log")));
}

TEST_F(HttpClient, ProxyDigestIsAnsweredOnTheSameConnection)
{
    ASSERT_TRUE(pki_->ok);
    Peer origin, proxy;
    ASSERT_TRUE(origin.Start("ok", pki_->cert, pki_->key));
    ASSERT_TRUE(proxy.Start("proxy_digest"));
    Para para(pki_->ca);
    ASSERT_NE(para.get(), nullptr);
    Session s;
    ASSERT_TRUE(s.RequestTls("GET", Url("https", origin.port(), "/via"), para.get()));
    JQW_HTTP_S_PROXY px = { 3, "127.0.0.1" };
    ASSERT_EQ(JQW_HTTP_ClientSetProxy(s.h(), &px, (u16)proxy.port()), 0u);
    // The last argument is 1 here and 0 in the tests that log in to the server itself: it picks
    // the proxy as the one the credentials are for.
    ASSERT_EQ(JQW_HTTP_ClientSetCredential(s.h(), "Mufasa", "Circle Of Life", 1), 0u);
    ASSERT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS)) << ::testing::PrintToString(s.Events());
    // The proxy answers the first CONNECT with 407 and reads the next one from the same
    // connection. One PROXY_AUTH_REQUIRED and one CONNECT_SUCCESS show that the answer was
    // accepted the first time and that the refused CONNECT was not reported as a connection.
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_PROXY_AUTH_REQUIRED), 1u);
    EXPECT_EQ(s.Count(JQW_HTTP_CLT_CONNECT_SUCCESS), 1u);
    EXPECT_EQ(s.Body(), "hello world");
    // The proxy line goes only to the proxy, never through the tunnel.
    EXPECT_EQ(origin.Requests().find("Proxy-Authorization"), std::string::npos);
}

namespace {

// The port of the client thread's command socket: the UDP socket of this
// process bound to 127.0.0.1; 0 when there is none.
int CommandPort()
{
    int port = 0;
    ForEachOpenFd([&port](int fd) {
        int type = 0;
        socklen_t typeLen = sizeof(type);
        sockaddr_in addr{};
        socklen_t len = sizeof(addr);
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0 && type == SOCK_DGRAM &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0 && addr.sin_family == AF_INET &&
            addr.sin_addr.s_addr == htonl(INADDR_LOOPBACK) && addr.sin_port != 0) {
            port = ntohs(addr.sin_port);
        }
        // Goes through all descriptors, so with more than one match the last one counts.
        return false;
    });
    return port;
}

}  // namespace

// A short datagram makes the client thread put a new command socket in
// place while sessions send their commands: none is lost or sent on a
// socket that is gone. Under ThreadSanitizer a command that reads the
// socket while the thread replaces it shows up as a race.
TEST_F(HttpClient, RequestsGoOnWhileTheCommandSocketIsMadeAnew)
{
    Peer peer;
    ASSERT_TRUE(peer.Start("ok"));
    const int first = CommandPort();
    ASSERT_NE(first, 0);
    std::atomic<bool> stop{ false };
    std::atomic<int> replaced{ 0 };
    std::thread poker([&] {
        int out = socket(AF_INET, SOCK_DGRAM, 0);
        while (!stop.load() && out >= 0) {
            // Read again in each turn, as the port changes with each new socket. It can be 0 while
            // the old one is gone and the new one not yet there; the result of sendto is ignored,
            // and the next turn tries with the port then in use.
            const int port = CommandPort();
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<u16>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            (void)sendto(out, "x", 1, 0, reinterpret_cast<sockaddr *>(&to), sizeof(to));
            // Also true when stop is set, so the last count may stand for the end of the test and
            // not for a new socket. That is why more than 1 is asked for below: at least one count
            // then comes from a change of port.
            if (WaitFor([&] { return stop.load() || CommandPort() != port; }, std::chrono::seconds(5))) {
                replaced.fetch_add(1);
            }
        }
        if (out >= 0) {
            close(out);
        }
    });
    for (int i = 0; i < 20; i++) {
        Session s;
        s.Request("GET", Url("http", peer.port(), "/" + std::to_string(i)));
        // EXPECT and not ASSERT, because leaving the test here would destroy poker while it can
        // still be joined, and that ends the program.
        EXPECT_TRUE(s.ConnectAndWait(JQW_HTTP_CLT_RECV_SUCCESS)) << i << " " << ::testing::PrintToString(s.Events());
        EXPECT_EQ(s.Body(), "hello world") << i;
    }
    // Has to be set before join: poker loops, and waits for a new port, until it sees it.
    stop = true;
    poker.join();
    EXPECT_GT(replaced.load(), 1);
    EXPECT_NE(CommandPort(), 0);
}
