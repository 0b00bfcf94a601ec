// Messages, URLs, MIME types and authentication of the HTTP client: URL
// splitting, host resolution, the response head parser on hostile input,
// the chunk helpers, and the Basic and Digest decisions checked against
// RFC 2617 and an independent digest computation.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "jqw_http_auth.h"
#include "jqw_http_msg.h"
#include "nuvi_encrypt.h"
#include "os_mem.h"

namespace {

// Both codes are compared by exact value in the URL, resolver and credential tests, so a bad
// argument (kErrPara) and a failed lookup (kErrDns) must stay distinct return values.
constexpr u32 kErrPara = 0x12000002u;
constexpr u32 kErrDns = 0x12000010u;

// Takes ownership of a string from the library's heap: copies it, frees it, and returns the copy.
// A null pointer comes back as "", so a test that must tell null from empty has to check the
// pointer before calling this.
std::string Take(char *text)
{
    std::string s = text != nullptr ? text : "";
    OsMemFree(text);
    return s;
}

// ---- URLs ----

struct UriCase {
    const char *url;
    u32 rc;
    const char *host;
    u16 port;
    const char *path;  // null: no path
    u32 ipv6;
};

class ParseUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(ParseUriTest, SplitsHostPortPath)
{
    const UriCase &c = GetParam();
    char *host = nullptr;
    char *path = nullptr;
    u16 port = 0;
    // The start value 7 is neither of the two legal results, so the later comparison fails unless
    // the parser really writes the flag.
    u32 ipv6 = 7;
    ASSERT_EQ(HTTP_ParseUri(c.url, &host, &port, &path, &ipv6), c.rc);
    // On failure both string outputs must still be null. The early return therefore has nothing to
    // free, and the port and flag are left unchecked because nothing is promised about them.
    if (c.rc != 0) {
        EXPECT_EQ(host, nullptr);
        EXPECT_EQ(path, nullptr);
        return;
    }
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(ipv6, c.ipv6);
    if (c.path == nullptr) {
        EXPECT_EQ(path, nullptr);
    } else {
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(Take(host), c.host);
    OsMemFree(path);
}

// The scheme is matched in any case while the host keeps its spelling, and the query stays in the
// path. Without a port, https gives 443, and http or no scheme gives 80, also after a bare
// "host:". 65536 is one past the largest u16. A path with CR LF is refused because it would start
// a header line of its own in the request.
INSTANTIATE_TEST_SUITE_P(
    Urls, ParseUriTest,
    ::testing::Values(UriCase{"http://example.com", 0, "example.com", 80, nullptr, 0},
                      UriCase{"HTTPS://Example.com:8443/a/b?x=1", 0, "Example.com", 8443, "/a/b?x=1", 0},
                      UriCase{"https://host/", 0, "host", 443, "/", 0},
                      UriCase{"http://[::1]/x", 0, "::1", 80, "/x", 1},
                      UriCase{"https://[fe80::1]", 0, "fe80::1", 443, nullptr, 1},
                      UriCase{"https://[2001:db8::2]:444/p", 0, "2001:db8::2", 444, "/p", 1},
                      UriCase{"10.0.0.1:81/p", 0, "10.0.0.1", 81, "/p", 0},
                      UriCase{"plainhost", 0, "plainhost", 80, nullptr, 0},
                      // A ":" in the path is no port.
                      UriCase{"http://host/wiki/File:x.png", 0, "host", 80, "/wiki/File:x.png", 0},
                      UriCase{"http://host:/p", 0, "host", 80, "/p", 0},
                      UriCase{"ftp://host/", kErrPara, nullptr, 0, nullptr, 0},
                      UriCase{"xhttp://host/", kErrPara, nullptr, 0, nullptr, 0},
                      UriCase{"http://[::1/x", kErrPara, nullptr, 0, nullptr, 0},
                      UriCase{"http://[::1]x/", kErrPara, nullptr, 0, nullptr, 0},
                      UriCase{"http://host:65536/", kErrPara, nullptr, 0, nullptr, 0},
                      UriCase{"http://host:8a/", kErrPara, nullptr, 0, nullptr, 0},
                      UriCase{"http:///path", kErrPara, nullptr, 0, nullptr, 0},
                      UriCase{"http://host/a\r\nX-Evil: 1", kErrPara, nullptr, 0, nullptr, 0}));

// Host and port outputs are required, while path and IPv6 flag may be null. The last call passes a
// URL with a path and no place to put it, which must still succeed.
TEST(ParseUri, NullArgumentsAndOptionalOutputs)
{
    char *host = nullptr;
    u16 port = 0;
    EXPECT_EQ(HTTP_ParseUri(nullptr, &host, &port, nullptr, nullptr), kErrPara);
    EXPECT_EQ(HTTP_ParseUri("http://h/", nullptr, &port, nullptr, nullptr), kErrPara);
    ASSERT_EQ(HTTP_ParseUri("http://h/p", &host, &port, nullptr, nullptr), 0u);
    EXPECT_EQ(Take(host), "h");
}

// ---- host names and resolution ----

TEST(HostName, NumericOrName)
{
    // Short and hexadecimal IPv4 forms such as 127.1 and 0x7f000001 count as numeric, but five
    // dotted parts do not. Empty and null text are reported as names, so a result of 1 does not
    // mean there is something to look up.
    struct {
        const char *text;
        u32 isName;
    } cases[] = {{"127.0.0.1", 0}, {"::1", 0},         {"fe80::1", 0},      {"255.255.255.255", 0},
                 {"127.1", 0},     {"0x7f000001", 0},  {"localhost", 1},    {"example.com", 1},
                 {"1.2.3.4.5", 1}, {"", 1},            {nullptr, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(HTTP_IsHostName(c.text), c.isName) << (c.text ? c.text : "(null)");
    }
}

TEST(Resolve, NumericHosts)
{
    JQW_HTTP_S_ADDR a;
    u32 numeric = 0;
    ASSERT_EQ(NetUtil_GetIPByChar(nullptr, "192.168.1.2", 0, &a, &numeric), 0u);
    EXPECT_EQ(numeric, 1u);
    EXPECT_EQ(a.family, 0u);
    const u8 v4[] = {192, 168, 1, 2};
    EXPECT_EQ(memcmp(a.addr, v4, 4), 0);

    // The loopback address is fifteen zero bytes followed by 1, so checking both ends of the array
    // also catches an address stored in reverse order.
    ASSERT_EQ(NetUtil_GetIPByChar(nullptr, "::1", 1, &a, &numeric), 0u);
    EXPECT_EQ(a.family, 1u);
    EXPECT_EQ(a.addr[15], 1);
    EXPECT_EQ(a.addr[0], 0);

    // An IPv6 literal without the IPv6 flag has no IPv4 value.
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "::1", 0, &a, &numeric), kErrDns);
    // The opposite mismatch fails as well: an IPv4 literal is not mapped into IPv6 when the IPv6
    // flag is set. Both mismatches are lookup errors, while missing pointers are parameter errors.
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "10.0.0.1", 1, &a, &numeric), kErrDns);
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, nullptr, 0, &a, &numeric), kErrPara);
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "1.2.3.4", 0, nullptr, &numeric), kErrPara);
}

TEST(Resolve, SystemResolverForNames)
{
    JQW_HTTP_S_ADDR a;
    // Starts at 1 so that the expected 0 proves the call has written the flag.
    u32 numeric = 1;
    ASSERT_EQ(NetUtil_GetIPByChar(nullptr, "localhost", 0, &a, &numeric), 0u);
    EXPECT_EQ(numeric, 0u);
    // The system may resolve localhost to either family even though the IPv6 flag is 0, so the
    // family returned decides which loopback form to expect: 127.x.x.x or ::1.
    if (a.family == 0) {
        EXPECT_EQ(a.addr[0], 127);
    } else {
        EXPECT_EQ(a.family, 1u);
        EXPECT_EQ(a.addr[15], 1);
    }
    // The top-level name "invalid" is reserved and has no addresses, so the failure does not
    // depend on somebody's real domain.
    EXPECT_EQ(NetUtil_GetIPByChar(nullptr, "no-such-host.invalid", 0, &a, &numeric), kErrDns);
}

// The resolver callback is a plain function without a context argument, so the name it was asked
// for is passed back to the test through this global.
std::string g_askedHost;
int SessionResolver(const char *host, JQW_HTTP_S_ADDR *out, JQW_HTTP_PFN_GETHOSTBYNAME)
{
    g_askedHost = host;
    if (strcmp(host, "fails.example") == 0) {
        return -1;
    }
    // Answers with an IPv6 address although the test asks with the IPv6 flag 0, which shows that
    // the callback's family is accepted as it is. Just the first address byte is set, so the test
    // looks at no other.
    out->family = 1;
    out->addr[0] = 0xfe;
    return 0;
}

TEST(Resolve, SessionResolverTakesNamesOnly)
{
    JQW_HTTP_S_ADDR a;
    u32 numeric = 1;
    ASSERT_EQ(NetUtil_GetIPByChar(SessionResolver, "camera.example", 0, &a, &numeric), 0u);
    EXPECT_EQ(g_askedHost, "camera.example");
    EXPECT_EQ(numeric, 0u);
    EXPECT_EQ(a.family, 1u);
    EXPECT_EQ(a.addr[0], 0xfe);
    EXPECT_EQ(NetUtil_GetIPByChar(SessionResolver, "fails.example", 0, &a, &numeric), kErrDns);

    // The previous call left "fails.example" here. Clearing it first makes the empty string
    // afterwards proof that a numeric host does not reach the callback.
    g_askedHost.clear();
    ASSERT_EQ(NetUtil_GetIPByChar(SessionResolver, "10.1.2.3", 0, &a, &numeric), 0u);
    EXPECT_TRUE(g_askedHost.empty());
    EXPECT_EQ(numeric, 1u);
}

// ---- head parser ----

// A receive window of exactly the bytes given, so that any read past fill
// is caught by the address sanitizer.
class HeadTest : public ::testing::Test {
protected:
    // The fixture owns the last packet parsed. It is null after a refused head and in tests that
    // got no packet, which the destructor accepts.
    void TearDown() override { LibStrHTTP_DestructPacket(packet_); }

    // Loads a fresh window and parses it from start. The packet's text positions refer to bytes in
    // this window, so whatever a test wants to read from one packet has to be read before the next
    // Parse. The packet pointer itself is handed on from call to call, and the parser deals with
    // the old one.
    u32 Parse(const std::string &bytes, const char *method = "GET", u32 start = 0)
    {
        window_.assign(bytes.begin(), bytes.end());
        // An empty vector may return null from data(), and a null window is refused as invalid.
        // Reserving one byte gives a real pointer with size 0, so the zero-byte case of the
        // truncation test is reported as incomplete instead.
        if (window_.empty()) {
            window_.reserve(1);
        }
        start_ = start;
        fill_ = (u32)bytes.size();
        return HTTP_ReadHeader(window_.data(), (u32)window_.size(), &start_, &fill_, &packet_, method);
    }

    // Parses on from where the last call left start_ and fill_, without touching the window. This
    // is how a second message in the same window is reached.
    u32 Again(const char *method = "GET")
    {
        return HTTP_ReadHeader(window_.data(), (u32)window_.size(), &start_, &fill_, &packet_, method);
    }

    // Positions count from the start of the head, not of the window, and the text has no
    // terminating zero, so both position and length are needed.
    std::string Text(u32 pos, u32 len) const { return std::string(packet_->headBase + pos, len); }

    // Walks the packet's linked list in its own order, which lets a test check the order of the
    // fields along with their trimmed text.
    std::vector<std::pair<std::string, std::string>> Fields() const
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const JQW_HTTP_S_FIELD *f = packet_->fields; f != nullptr; f = f->next) {
            out.emplace_back(Text(f->namePos, f->nameLen), Text(f->valuePos, f->valueLen));
        }
        return out;
    }

    std::vector<char> window_;
    u32 start_ = 0;
    u32 fill_ = 0;
    JQW_HTTP_S_PACKET *packet_ = nullptr;
};

TEST_F(HeadTest, StatusLineAndFields)
{
    const std::string head = "HTTP/1.1 404 Not Found\r\nServer:  test \r\nX-Empty:\r\nContent-Length: 0\r\n\r\n";
    ASSERT_EQ(Parse(head), HTTP_HEAD_COMPLETE);
    EXPECT_EQ(packet_->status, 404);
    EXPECT_EQ(Text(packet_->versionPos, packet_->versionLen), "1.1");
    // The reason is just the third word of the status line, so "Not Found" yields "Not".
    EXPECT_EQ(Text(packet_->reasonPos, packet_->reasonLen), "Not");
    EXPECT_EQ(packet_->headLength, head.size());
    // Content-Length: 0 makes the message complete with its head, and start moves past it to the
    // next message.
    EXPECT_EQ(start_, head.size());
    using F = std::pair<std::string, std::string>;
    EXPECT_EQ(Fields(), (std::vector<F>{F{"Server", "test"}, F{"X-Empty", ""}, F{"Content-Length", "0"}}));
}

TEST_F(HeadTest, RequestLine)
{
    ASSERT_EQ(Parse("GET /index.html HTTP/1.0\r\nHost: h\r\n\r\n"), HTTP_HEAD_COMPLETE);
    // A status of -1 marks a request. The first line's words are then method and target, with the
    // version taken from the third word.
    EXPECT_EQ(packet_->status, -1);
    EXPECT_EQ(Text(packet_->firstPos, packet_->firstLen), "GET");
    EXPECT_EQ(Text(packet_->secondPos, packet_->secondLen), "/index.html");
    EXPECT_EQ(Text(packet_->versionPos, packet_->versionLen), "1.0");
}

TEST_F(HeadTest, InvalidHeadsAreRefused)
{
    // Each entry breaks one rule of the first line or of a field. In the last one, 4294967296 is 2
    // to the power 32, the first length that no longer fits a u32 and would wrap to 0 if it were
    // not refused.
    const char *heads[] = {
        "HTTP/1.1 200\r\n\r\n",                        // status line of two words
        "GET\r\n\r\n",                                 // request of one word
        "\r\n\r\n",                                    // no first line
        "HTTP/1.1 2x0 OK\r\n\r\n",                     // status not a number
        "HTTP/1.1 20000 OK\r\n\r\n",                   // status too long
        "HTTP/1.1 200 OK\r\nNoColonHere\r\n\r\n",      // field without ":"
        "HTTP/1.1 200 OK\r\n: value\r\n\r\n",          // field without name
        "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n",
    };
    for (const char *h : heads) {
        SCOPED_TRACE(h);
        // Two unrelated bytes stand before the head. A refused head is cut off by setting fill
        // back to start, here 2, so bytes before start survive and the caller does not parse the
        // same bad head again.
        EXPECT_EQ(Parse(std::string("xx") + h, "GET", 2), HTTP_HEAD_INVALID);
        EXPECT_EQ(packet_, nullptr);
        EXPECT_EQ(fill_, 2u);
        EXPECT_EQ(start_, 2u);
    }
}

// Cuts the message at each possible length. The head takes 57 bytes and the body 5, so 0 to 56
// bytes are incomplete with start unmoved, 57 to 61 have the body due with start at 57, and all 62
// complete the message with start at 62.
TEST_F(HeadTest, EveryTruncationIsIncompleteOrParsed)
{
    const std::string msg = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    const size_t headLen = msg.size() - 5;
    for (size_t n = 0; n < msg.size(); n++) {
        SCOPED_TRACE(n);
        u32 rc = Parse(msg.substr(0, n));
        if (n < headLen) {
            EXPECT_EQ(rc, HTTP_HEAD_INCOMPLETE);
            EXPECT_EQ(start_, 0u);
        } else {
            EXPECT_EQ(rc, HTTP_HEAD_BODY_DUE);
            EXPECT_EQ(start_, headLen);
        }
    }
    ASSERT_EQ(Parse(msg), HTTP_HEAD_COMPLETE);
    EXPECT_EQ(std::string(packet_->body, packet_->contentLength), "hello");
    EXPECT_EQ(packet_->bodyReceived, 5u);
    EXPECT_EQ(start_, msg.size());
}

TEST_F(HeadTest, HeadThatNeverEndsIsDropped)
{
    // The field never reaches a line end. The whole text is 17 + 3 + 4200 = 4220 bytes, so the
    // limit lies between 4096, which may still wait for more, and 4220. Without such a limit a
    // peer could keep the caller reading a head for ever.
    std::string junk = "HTTP/1.1 200 OK\r\nX: " + std::string(4200, 'a');
    EXPECT_EQ(Parse(junk.substr(0, 4096)), HTTP_HEAD_INCOMPLETE);
    EXPECT_EQ(Parse(junk), HTTP_HEAD_INVALID);
    EXPECT_EQ(fill_, 0u);
    EXPECT_EQ(packet_, nullptr);
}

TEST_F(HeadTest, ContentLengthWithBlanksAndPartialBody)
{
    // The field name is matched in any case and blanks around the number are dropped. With 3 of 12
    // body bytes present, the body pointer already leads into the window and start stops at the
    // first body byte, so the caller knows where the rest belongs.
    const std::string head = "HTTP/1.1 200 OK\r\ncontent-length:  12 \r\n\r\n";
    ASSERT_EQ(Parse(head + "abc"), HTTP_HEAD_BODY_DUE);
    EXPECT_EQ(packet_->contentLength, 12u);
    EXPECT_EQ(packet_->body, window_.data() + head.size());
    EXPECT_EQ(start_, head.size());
}

TEST_F(HeadTest, TwoHeadsInOneWindow)
{
    const std::string first = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    const std::string second = "HTTP/1.1 304 Not Modified\r\nETag: x\r\n\r\n";
    ASSERT_EQ(Parse(first + second), HTTP_HEAD_COMPLETE);
    EXPECT_EQ(packet_->status, 200);
    EXPECT_EQ(start_, first.size());
    // The first message is complete with its three body bytes, so start is at the second head. The
    // second call replaces the packet, and its head base moves to that place in the same window.
    ASSERT_EQ(Again(), HTTP_HEAD_COMPLETE);
    EXPECT_EQ(packet_->status, 304);
    EXPECT_EQ(packet_->headBase, window_.data() + first.size());
    EXPECT_EQ(Text(packet_->fields->valuePos, packet_->fields->valueLen), "x");
}

// The parser looks ahead for the closing zero chunk to choose between complete and body due, but
// in both cases start stays right behind the head. The chunks are left in the window undecoded for
// the caller. The coding name is matched in any case.
TEST_F(HeadTest, ChunkedBodies)
{
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n";
    ASSERT_EQ(Parse(head + "3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n"), HTTP_HEAD_COMPLETE);
    EXPECT_EQ(packet_->chunked, 1u);
    EXPECT_EQ(start_, head.size());
    ASSERT_EQ(Parse(head + "3\r\nabc\r\n"), HTTP_HEAD_BODY_DUE);
    EXPECT_EQ(packet_->chunked, 1u);
    EXPECT_EQ(start_, head.size());
}

TEST_F(HeadTest, NoBodyCases)
{
    // A HEAD answer carries no body whatever its Content-Length says.
    ASSERT_EQ(Parse("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "head"), HTTP_HEAD_COMPLETE);
    // Without length or chunking the message ends at its head; start stays.
    ASSERT_EQ(Parse("HTTP/1.1 204 No Content\r\nServer: s\r\n\r\n"), HTTP_HEAD_COMPLETE);
    // This differs from an explicit Content-Length: 0, which moves start past the head. Here start
    // stays at 0, so a caller that wants to go on behind this head has to use the head length.
    EXPECT_EQ(packet_->contentLength, 0u);
    EXPECT_EQ(packet_->body, nullptr);
    EXPECT_EQ(start_, 0u);
}

// Random heads built from the characters that steer the parser: whatever
// the result, positions stay inside the window and every text inside the head.
TEST_F(HeadTest, RandomHeadsStayInsideTheWindow)
{
    const char alphabet[] = "\r\n\r\n: ::  aZ09HTTP/1.1 200 Content-Length:Transfer-Encoding:chunked\t";
    // A fixed seed gives the same 3000 heads on each run, so a failure can be repeated.
    u32 seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 30 of the state, because the low bits of such a generator repeat after
        // very few steps. Results run from 0 to 32767.
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 3000; round++) {
        // Half of the rounds begin with a valid status line. Purely random text would mostly fail
        // at the first line and hardly exercise the field code.
        std::string bytes = (round % 2 == 0) ? "HTTP/1.1 200 OK\r\n" : "";
        size_t len = next() % 300;
        for (size_t i = 0; i < len; i++) {
            // The size less one leaves out the terminating zero of the alphabet.
            bytes += alphabet[next() % (sizeof(alphabet) - 1)];
        }
        u32 rc = Parse(bytes);
        // Relies on HTTP_HEAD_INVALID being the highest of the result codes, so that this one
        // comparison rejects any unknown result.
        ASSERT_LE(rc, HTTP_HEAD_INVALID);
        ASSERT_LE(start_, fill_);
        ASSERT_LE(fill_, bytes.size());
        // Neither result promises a packet, so the checks below would risk reading through a null
        // pointer.
        if (rc == HTTP_HEAD_INCOMPLETE || rc == HTTP_HEAD_INVALID) {
            continue;
        }
        ASSERT_NE(packet_, nullptr);
        ASSERT_LE(packet_->headLength, bytes.size());
        for (const JQW_HTTP_S_FIELD *f = packet_->fields; f != nullptr; f = f->next) {
            // An empty value is allowed but an empty name is not, hence a lower bound for the name
            // alone.
            ASSERT_GT(f->nameLen, 0u);
            ASSERT_LE(f->namePos + f->nameLen, packet_->headLength);
            ASSERT_LE(f->valuePos + f->valueLen, packet_->headLength);
        }
    }
}

TEST_F(HeadTest, BadWindowArguments)
{
    // Three broken windows: start behind fill, fill of 9 in a window of 8, and no window at all.
    // Start and fill are passed by address and may be changed by a call, so both are set again
    // before the second one.
    char w[8] = {0};
    u32 start = 4;
    u32 fill = 2;
    EXPECT_EQ(HTTP_ReadHeader(w, sizeof(w), &start, &fill, &packet_, "GET"), HTTP_HEAD_INVALID);
    start = 0;
    fill = 9;
    EXPECT_EQ(HTTP_ReadHeader(w, sizeof(w), &start, &fill, &packet_, "GET"), HTTP_HEAD_INVALID);
    EXPECT_EQ(HTTP_ReadHeader(nullptr, 8, &start, &fill, &packet_, "GET"), HTTP_HEAD_INVALID);
    LibStrHTTP_DestructPacket(nullptr);
}

// ---- line and number helpers ----

TEST(LineHelpers, LengthsAndNextLine)
{
    EXPECT_EQ(HTTP_GetLineLength("abc def\r\nx"), 7u);
    EXPECT_EQ(HTTP_GetLineLength(nullptr), 0u);
    char buf[] = "1a; x\r\n";
    char *cursor = buf;
    // Counts up to the first blank, so the semicolon is included: "1a;" gives 3. The line length
    // above runs on over blanks to the line break.
    EXPECT_EQ(HTTP_GetStrLength(&cursor), 3u);
    EXPECT_EQ(HTTP_GetStrLength(nullptr), 0u);

    struct {
        const char *text;
        size_t next;  // offset of the next line
    } cases[] = {{"ab\r\ncd", 4}, {"ab\rcd", 3}, {"ab\n\rcd", 4}, {"ab\ncd", 3}, {"ab\r\r", 3}, {"abc", 3}};
    // CR LF and LF CR each count as one break of two characters, while CR CR is two breaks, so the
    // next line of "ab\r\r" starts at 3. Text without a break leads to its terminating zero. The
    // cursor moves to the same place that is returned.
    for (const auto &c : cases) {
        std::string s = c.text;
        char *cur = &s[0];
        char *next = HTTP_GetNextLine(&cur);
        EXPECT_EQ(next, &s[0] + c.next) << c.text;
        EXPECT_EQ(cur, next);
    }
    EXPECT_EQ(HTTP_GetNextLine(nullptr), nullptr);
}

TEST(LineHelpers, HexStrToInteger)
{
    // The limit says how many characters are read, but the digits keep the place they have in the
    // whole text: "1a2b" limited to 2 gives 0x1a00, not 0x1a. In "1a2g" the bad character lies
    // behind the limit and does no harm. Eight digits fill all 32 bits, so values from 80000000 up
    // come out negative.
    struct {
        const char *text;
        i32 max;
        i32 value;
    } cases[] = {{"1a", 8, 26},           {"1A\r\n", 8, 26},   {"1g", 8, -1},      {"1a2b", 2, 0x1a00},
                 {"1a2g", 2, 0x1a00},     {"", 8, -1},         {"\r\n", 8, -1},    {nullptr, 8, -1},
                 {"1a", 0, 0},            {"ffffffff", 8, -1}, {"80000000", 8, INT32_MIN},
                 {"7fffffff", 8, 0x7fffffff}};
    for (const auto &c : cases) {
        EXPECT_EQ(HTTP_HexStrToInteger(c.text, c.max), c.value) << (c.text ? c.text : "(null)") << " " << c.max;
    }
}

TEST(LineHelpers, CvtHex)
{
    const u8 in[] = {0x00, 0xab, 0x7f};
    char out[8];
    // Filling the buffer with "x" proves that the conversion writes its own terminating zero:
    // three bytes become six digits and the zero goes to index 6, so the buffer needs at least
    // seven bytes.
    memset(out, 'x', sizeof(out));
    httpCvtHex(in, out, 3, 6);
    EXPECT_STREQ(out, "00ab7f");
}

// ---- credentials, ciphers, MIME types ----

TEST(AuthCopy, CopiesBothOrNothing)
{
    // The casts are needed because the pair holds writable pointers. The input is string literals,
    // so the copy may read them but must not write to them.
    JQW_HTTP_S_AUTH_PAIR in{const_cast<char *>("user"), const_cast<char *>("pw")};
    JQW_HTTP_S_AUTH_PAIR out{nullptr, nullptr};
    ASSERT_EQ(HTTP_AuthCopy(&out, &in), 0u);
    EXPECT_EQ(Take(out.user), "user");
    EXPECT_EQ(Take(out.password), "pw");

    std::string at(256, 'p');
    std::string over(257, 'p');
    // Take freed both strings but left the old pointers in the pair, so it is reset before it is
    // used again. A password of 256 characters is the longest accepted, and 257 is refused.
    out = {nullptr, nullptr};
    in.password = &at[0];
    ASSERT_EQ(HTTP_AuthCopy(&out, &in), 0u);
    OsMemFree(out.user);
    OsMemFree(out.password);
    out = {nullptr, nullptr};
    in.password = &over[0];
    EXPECT_EQ(HTTP_AuthCopy(&out, &in), kErrPara);
    // The user is valid and the password is missing. The user must not be left behind as a
    // half-finished copy, because a caller that sees the error would not free it.
    in.password = nullptr;
    EXPECT_EQ(HTTP_AuthCopy(&out, &in), kErrPara);
    EXPECT_EQ(out.user, nullptr);
}

TEST(CipherNames, FromTheTlsTable)
{
    // The lookup needs the whole 32-bit id. C030 with 0300 in the upper half finds a name, and
    // with 0000 there it finds none. An id without an entry gives null, so callers have to check
    // before printing the text.
    EXPECT_STREQ(HTTP_GetCipherTextById(0x0300C030u), "ECDHE-RSA-AES256-GCM-SHA384");
    EXPECT_STREQ(HTTP_GetCipherTextById(0x030000A3u), "DHE-DSS-AES256-GCM-SHA384");
    EXPECT_EQ(HTTP_GetCipherTextById(0x0000C030u), nullptr);
    EXPECT_EQ(HTTP_GetCipherTextById(0x03001301u), nullptr);
}

// Extensions are accepted in any case, with or without the dot, and come back with the dot.
// Unknown, overlong and null input falls back to a general type or ".bin", so the result can be
// used unchecked. The two directions are not exact inverses: a type with no entry becomes ".bin".
TEST(Mime, Lookups)
{
    EXPECT_STREQ(FileExtensionToMimeType("PNG"), "image/png");
    EXPECT_STREQ(FileExtensionToMimeType(".png"), "image/png");
    EXPECT_STREQ(FileExtensionToMimeType("txt"), "text/plain");
    EXPECT_STREQ(FileExtensionToMimeType("mpeg2"), "video/mpeg2");
    EXPECT_STREQ(FileExtensionToMimeType("exe"), "application/octet-stream");
    EXPECT_STREQ(FileExtensionToMimeType(nullptr), "application/octet-stream");
    EXPECT_STREQ(FileExtensionToMimeType(std::string(100, 'j').c_str()), "application/octet-stream");
    EXPECT_STREQ(MimeTypeToFileExtension("Text/PLAIN"), ".txt");
    EXPECT_STREQ(MimeTypeToFileExtension("audio/x-mpegurl"), ".m3u");
    EXPECT_STREQ(MimeTypeToFileExtension("application/json"), ".bin");
    EXPECT_STREQ(MimeTypeToFileExtension(nullptr), ".bin");
}

TEST(FileNames, ExtensionAndBaseName)
{
    // A name ending in a dot has an empty extension, which is not the same as having none. A dot
    // at the very start marks a hidden file and does not count.
    struct {
        const char *name;
        const char *ext;  // null: none
    } exts[] = {{"a.tar.gz", "gz"}, {"photo.", ""}, {".hidden", nullptr}, {"noext", nullptr}, {"", nullptr}};
    for (const auto &c : exts) {
        const char *got = GetFileExtensionFromFileName(c.name);
        if (c.ext == nullptr) {
            EXPECT_EQ(got, nullptr) << c.name;
        } else {
            ASSERT_NE(got, nullptr) << c.name;
            EXPECT_STREQ(got, c.ext);
        }
    }
    EXPECT_EQ(GetFileExtensionFromFileName(nullptr), nullptr);

    // A slash at the very start is not taken as a separator, so "/root" comes back whole, while
    // "/data/a/b.txt" is cut at its last slash and "dir/" leaves an empty name.
    struct {
        const char *path;
        const char *name;
    } names[] = {{"/data/a/b.txt", "b.txt"}, {"dir/", ""}, {"/root", "/root"}, {"plain", "plain"}, {"", ""}};
    for (const auto &c : names) {
        // With flag 0 the result points into the path given, which the range check below confirms,
        // so it must not be freed and lives as long as the path. With flag 1 the caller gets a
        // copy of its own to free.
        const char *got = GetFileNameFromFullPath(c.path, 0);
        EXPECT_STREQ(got, c.name) << c.path;
        EXPECT_TRUE(got >= c.path && got <= c.path + strlen(c.path));
    }
    char *copy = GetFileNameFromFullPath("/x/y.jpg", 1);
    EXPECT_EQ(Take(copy), "y.jpg");
}

// ---- Digest computation ----

std::string Hex(const EVP_MD *md, const std::string &text)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), out, &len, md, nullptr), 1);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < len; i++) {
        snprintf(two, sizeof(two), "%02x", out[i]);
        hex += two;
    }
    return hex;
}
std::string Md5(const std::string &text) { return Hex(EVP_md5(), text); }

// A response table as the computation reads it.
struct RspTable {
    std::string realm, nonce, qop, uri, cnonce, nc, algorithm;
    bool hasQop = true;
    // The entries point into this object's strings, so the table must outlive the returned vector
    // and stay unchanged meanwhile. An empty string still gives a valid pointer, while null means
    // the parameter is absent. Name sizes include the terminating zero, and the entry with a null
    // name ends the list.
    std::vector<HTTPAUTHOR_FIELD> Fields()
    {
        auto f = [](const char *n, std::string *v) {
            return HTTPAUTHOR_FIELD{n, (u32)strlen(n) + 1, v != nullptr ? &(*v)[0] : nullptr};
        };
        return {f("realm", &realm),         f("nonce", &nonce),   f("qop", hasQop ? &qop : nullptr),
                f("uri", &uri),             f("cnonce", &cnonce), f("nc", &nc),
                f("algorithm", algorithm.empty() ? nullptr : &algorithm), {nullptr, 0, nullptr}};
    }
};

TEST(DigestCalculate, Rfc2617WorkedExample)
{
    RspTable t{"testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "auth", "/dir/index.html", "0a4f113b",
               "00000001", ""};
    auto fields = t.Fields();
    EXPECT_EQ(Take(HTTPAuthor_Calculate(fields.data(), "Mufasa", "Circle Of Life", "GET", nullptr)),
              "6629fae49393a05397450978507c4ef1");
}

TEST(DigestCalculate, VariantsAgainstIndependentValues)
{
    const std::string ha1 = Md5("u:r:p");
    const std::string ha2 = Md5("POST:/x");
    {
        // Without qop the response is the hash of HA1, nonce and HA2 alone. The body text is
        // passed to show that it has no influence here.
        RspTable t{"r", "n", "", "/x", "", "", ""};
        t.hasQop = false;
        auto fields = t.Fields();
        EXPECT_EQ(Take(HTTPAuthor_Calculate(fields.data(), "u", "p", "POST", "ignored")),
                  Md5(ha1 + ":n:" + ha2));
    }
    {
        // For auth-int the second hash also covers the hash of the body. A null body is hashed
        // like an empty one, so a request without a body still gets a valid response.
        RspTable t{"r", "n", "auth-int", "/x", "c", "00000001", ""};
        auto fields = t.Fields();
        const std::string ha2Int = Md5("POST:/x:" + Md5("body"));
        EXPECT_EQ(Take(HTTPAuthor_Calculate(fields.data(), "u", "p", "POST", "body")),
                  Md5(ha1 + ":n:00000001:c:auth-int:" + ha2Int));
        const std::string ha2Empty = Md5("POST:/x:" + Md5(""));
        EXPECT_EQ(Take(HTTPAuthor_Calculate(fields.data(), "u", "p", "POST", nullptr)),
                  Md5(ha1 + ":n:00000001:c:auth-int:" + ha2Empty));
    }
    {
        // The session variant hashes HA1 once more together with nonce and cnonce, and the rest
        // follows the normal qop form.
        RspTable t{"r", "n", "auth", "/x", "c", "00000001", "MD5-sess"};
        auto fields = t.Fields();
        EXPECT_EQ(Take(HTTPAuthor_Calculate(fields.data(), "u", "p", "POST", nullptr)),
                  Md5(Md5(ha1 + ":n:c") + ":n:00000001:c:auth:" + ha2));
    }
    {
        // The algorithm switches every hash in the chain, not just the last, which doubles the
        // result to 64 digits. The decision code still turns down a SHA-256 challenge, as
        // DigestRefusals shows.
        RspTable t{"r", "n", "auth", "/x", "c", "00000001", "SHA-256"};
        auto fields = t.Fields();
        auto sha = [](const std::string &s) { return Hex(EVP_sha256(), s); };
        std::string got = Take(HTTPAuthor_Calculate(fields.data(), "u", "p", "POST", nullptr));
        EXPECT_EQ(got.size(), 64u);
        EXPECT_EQ(got, sha(sha("u:r:p") + ":n:00000001:c:auth:" + sha("POST:/x")));
    }
    RspTable t{"r", "n", "auth", "/x", "c", "00000001", ""};
    auto fields = t.Fields();
    EXPECT_EQ(HTTPAuthor_Calculate(fields.data(), nullptr, "p", "GET", nullptr), nullptr);
    EXPECT_EQ(HTTPAuthor_Calculate(fields.data(), "u", nullptr, "GET", nullptr), nullptr);
}

// ---- challenge fields ----

class ParseFieldTest : public ::testing::Test {
protected:
    // Values are heap strings that belong to the table. The parser fills them in and the owner of
    // the table frees them.
    void TearDown() override
    {
        for (auto &f : table_) {
            OsMemFree(f.value);
        }
    }
    const char *Value(const char *name) const
    {
        for (const auto &f : table_) {
            if (f.name != nullptr && strcmp(f.name, name) == 0) {
                return f.value;
            }
        }
        return nullptr;
    }
    // The parser stores just the names listed here and skips others. Each size counts the
    // terminating zero, so "realm" has 6, and the last entry ends the table.
    HTTPAUTHOR_FIELD table_[5] = {{"realm", 6, nullptr}, {"nonce", 6, nullptr}, {"qop", 4, nullptr},
                                  {"stale", 6, nullptr}, {nullptr, 0, nullptr}};
};

TEST_F(ParseFieldTest, QuotedEscapedBareAndEmpty)
{
    // One line covers blanks around the name and "=", escaped quotes and backslashes, a bare
    // value, an unlisted name, a comma inside quotes, and a name without "=". The last gives an
    // empty string instead of null, which tells "present" from "absent".
    ASSERT_EQ(HTTPAuthor_ParseField(R"( realm = "a \"q\" \\ b" ,nonce=abc, unknown="x", qop="auth,auth-int", stale)",
                                    table_),
              0u);
    EXPECT_STREQ(Value("realm"), R"(a "q" \ b)");
    EXPECT_STREQ(Value("nonce"), "abc");
    EXPECT_STREQ(Value("qop"), "auth,auth-int");
    EXPECT_STREQ(Value("stale"), "");
}

TEST_F(ParseFieldTest, LimitsAndOddInput)
{
    EXPECT_EQ(HTTPAuthor_ParseField("", table_), 0u);
    EXPECT_EQ(Value("realm"), nullptr);
    EXPECT_EQ(HTTPAuthor_ParseField(nullptr, table_), 1u);

    // A value may have 255 characters, and one more fails the whole text. The realm stored by this
    // first call is what the next failing call has to free and clear.
    std::string value255 = "realm=\"" + std::string(255, 'v') + "\"";
    ASSERT_EQ(HTTPAuthor_ParseField(value255.c_str(), table_), 0u);
    EXPECT_EQ(strlen(Value("realm")), 255u);

    std::string value256 = "nonce=" + std::string(256, 'v');
    EXPECT_EQ(HTTPAuthor_ParseField(value256.c_str(), table_), 1u);
    EXPECT_EQ(Value("realm"), nullptr);  // a failure clears the table

    std::string name64 = std::string(64, 'n') + "=1";
    EXPECT_EQ(HTTPAuthor_ParseField(name64.c_str(), table_), 1u);

    // A missing closing quote ends the text; case matters in names.
    ASSERT_EQ(HTTPAuthor_ParseField("Realm=\"x\", nonce=\"open", table_), 0u);
    EXPECT_EQ(Value("realm"), nullptr);
    EXPECT_STREQ(Value("nonce"), "open");
}

// ---- decisions ----

// Random bytes i * 7 make the cnonce predictable.
i32 FixedRandom(u8 *buf, u32 len)
{
    // For the 32 bytes of a cnonce the largest value is 31 * 7 = 217, so nothing wraps around.
    for (u32 i = 0; i < len; i++) {
        buf[i] = (u8)(i * 7);
    }
    return 0;
}

std::string ExpectedCnonce()
{
    std::string c;
    for (u32 i = 0; i < 32; i++) {
        // Scales a byte to 0..35 by v * 36 / 256 and maps that to 0-9 and a-z. Byte 14 gives 504 /
        // 256 = 1, so "1"; byte 217 gives 30, so "u". This must mirror how the library maps its
        // random bytes, or all expected responses with a cnonce change.
        u32 v = (u32)(u8)(i * 7) * 36 / 256;
        c += (char)(v < 10 ? '0' + v : 'a' + v - 10);
    }
    return c;
}

// A parameter of a Digest line, quoted or bare; "(absent)" when missing.
std::string Param(const std::string &line, const std::string &name)
{
    // The blank in front keeps "nonce" from matching inside "cnonce". It also means that a
    // parameter is found just after a blank, as the lines built here have it.
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) {
        return "(absent)";
    }
    at += name.size() + 2;
    if (line[at] == '"') {
        // The quotes stay in the result, so a test also sees whether a parameter was sent quoted
        // or bare.
        return line.substr(at, line.find('"', at + 1) - at + 1);
    }
    return line.substr(at, line.find_first_of(",\r", at) - at);
}

class AuthorTest : public ::testing::Test {
protected:
    // The random source is one setting for the whole process. It has to be put back in TearDown,
    // or later tests would go on with predictable bytes.
    void SetUp() override { NUVI_CPYPT_SetGenRandomCallBack(FixedRandom); }
    void TearDown() override
    {
        NUVI_CPYPT_SetGenRandomCallBack(nullptr);
        LibStrHTTP_DestructPacket(packet_);
        OsMemFree(line_);
    }

    // Parses a response head through the real head parser.
    const JQW_HTTP_S_PACKET *Head(const std::string &statusLine, const std::string &fields)
    {
        // The packet refers to bytes in this member, so the text must stay in place as long as the
        // packet is used, and the next Head call ends the life of the previous one. Each field
        // passed in brings its own CR LF, and the one added here is the blank line that ends the
        // head.
        window_ = statusLine + "\r\n" + fields + "\r\n";
        u32 start = 0;
        u32 fill = (u32)window_.size();
        EXPECT_EQ(HTTP_ReadHeader(&window_[0], fill, &start, &fill, &packet_, "GET"), HTTP_HEAD_COMPLETE);
        return packet_;
    }

    // The defaults describe a first attempt over TLS with valid credentials. The line goes in by
    // address and survives between calls, so a second Decide also tests what happens to the old
    // line.
    u32 Decide(const JQW_HTTP_S_PACKET *p, u32 attempts = 0, const char *user = "user", const char *pw = "pass",
               u32 mode = HTTPAUTHOR_FLAG_TLS, const char *method = "GET", const char *body = nullptr,
               const char *given = nullptr)
    {
        return HTTPAuthor_ClientAuthor(p, attempts, user, pw, "/dir/index.html", &line_, method, body, mode, given);
    }

    std::string Line() const { return line_ != nullptr ? line_ : "(none)"; }

    std::string window_;
    JQW_HTTP_S_PACKET *packet_ = nullptr;
    char *line_ = nullptr;
};

TEST_F(AuthorTest, StatusesWithoutChallenge)
{
    // 301, 302, 303 and 307 count as redirects, 305 and 308 do not. Without a challenge field, 407
    // and 206 go on like a normal answer, while 401 is refused.
    struct {
        const char *status;
        u32 result;
    } cases[] = {{"200 OK", 902},   {"204 No", 902},    {"304 Not", 902},   {"301 Moved", 916}, {"302 Found", 916},
                 {"303 See", 916},  {"307 Temp", 916},  {"305 Use", 902},   {"308 Perm", 902},  {"500 Err", 902},
                 {"401 Auth", 903}, {"206 Part", 902},  {"407 Proxy", 902}};
    for (const auto &c : cases) {
        EXPECT_EQ(Decide(Head(std::string("HTTP/1.1 ") + c.status, "Server: s\r\n")), c.result) << c.status;
    }
    EXPECT_EQ(Decide(nullptr), HTTPAUTHOR_NONE);
    EXPECT_EQ(HTTPAuthor_ClientAuthor(Head("HTTP/1.1 401 A", ""), 0, "u", "p", "/", nullptr, "GET", nullptr, 0,
                                      nullptr),
              HTTPAUTHOR_REFUSED);
}

// A 401 may be answered once, so a second one means the credentials were wrong. 206 and 407 allow
// two attempts. Past the limit 206 proceeds with the answer it has, where the other two are
// refused. This keeps a server that repeats its challenge from causing endless resends.
TEST_F(AuthorTest, AttemptLimits)
{
    const std::string basic = "WWW-Authenticate: Basic realm=\"r\"\r\n";
    EXPECT_EQ(Decide(Head("HTTP/1.1 401 A", basic), 1), HTTPAUTHOR_REFUSED);
    EXPECT_EQ(Decide(Head("HTTP/1.1 206 P", basic), 2), HTTPAUTHOR_PROCEED);
    EXPECT_EQ(Decide(Head("HTTP/1.1 206 P", basic), 1), HTTPAUTHOR_RESEND);
    const std::string proxy = "Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\"\r\n";
    EXPECT_EQ(Decide(Head("HTTP/1.1 407 P", proxy), 1), HTTPAUTHOR_RESEND);
    EXPECT_EQ(Decide(Head("HTTP/1.1 407 P", proxy), 2), HTTPAUTHOR_REFUSED);
    EXPECT_EQ(Decide(Head("HTTP/1.1 407 P", proxy), 0, nullptr, nullptr), HTTPAUTHOR_REFUSED);
}

TEST_F(AuthorTest, BasicLineOnlyOverTlsUnlessAllowed)
{
    const std::string basic = "WWW-Authenticate: Basic realm=\"r\"\r\n";
    ASSERT_EQ(Decide(Head("HTTP/1.1 401 A", basic)), HTTPAUTHOR_RESEND);
    EXPECT_EQ(Line(), "Authorization: Basic dXNlcjpwYXNz\r\n");

    // In clear the old line is dropped and nothing new goes out.
    EXPECT_EQ(Decide(Head("HTTP/1.1 401 A", basic), 0, "user", "pass", 0), HTTPAUTHOR_REFUSED);
    // The line must be null and not merely unchanged, or the caller would send the credentials
    // accepted over TLS again on a clear connection.
    EXPECT_EQ(line_, nullptr);
    EXPECT_EQ(Decide(Head("HTTP/1.1 401 A", basic), 0, "user", "pass", HTTPAUTHOR_FLAG_BASIC_CLEAR),
              HTTPAUTHOR_RESEND);

    // The proxy hop is in clear even for an https request.
    const std::string proxy = "Proxy-Authenticate: Basic realm=\"p\"\r\n";
    EXPECT_EQ(Decide(Head("HTTP/1.1 407 P", proxy)), HTTPAUTHOR_REFUSED);
    ASSERT_EQ(Decide(Head("HTTP/1.1 407 P", proxy), 0, "user", "pass", HTTPAUTHOR_FLAG_BASIC_CLEAR),
              HTTPAUTHOR_RESEND);
    EXPECT_EQ(Line(), "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n");
}

TEST_F(AuthorTest, BasicErrors)
{
    // A colon in the user name is an error of its own, because Basic joins user and password with
    // a colon and the server would split at the wrong place. A realm value has to be in closed
    // quotes, yet the bare word "realm" passes. A scheme name with nothing behind it is not taken
    // as a challenge.
    struct {
        const char *field;
        const char *user;
        const char *pw;
        u32 result;
    } cases[] = {{"WWW-Authenticate: Basic realm=\"r\"", "a:b", "p", HTTPAUTHOR_BAD_USER},
                 {"WWW-Authenticate: Basic realm=\"r\"", nullptr, "p", HTTPAUTHOR_REFUSED},
                 {"WWW-Authenticate: Basic realm=\"r\"", "u", nullptr, HTTPAUTHOR_REFUSED},
                 {"WWW-Authenticate: Basic realm=r", "u", "p", HTTPAUTHOR_MALFORMED},
                 {"WWW-Authenticate: Basic realm=\"r", "u", "p", HTTPAUTHOR_MALFORMED},
                 {"WWW-Authenticate: Basic charset=utf-8", "u", "p", HTTPAUTHOR_MALFORMED},
                 {"WWW-Authenticate: Basic realm", "u", "p", HTTPAUTHOR_RESEND},
                 {"WWW-Authenticate: Negotiate abc", "u", "p", HTTPAUTHOR_REFUSED},
                 {"WWW-Authenticate: Basic", "u", "p", HTTPAUTHOR_REFUSED}};
    for (const auto &c : cases) {
        EXPECT_EQ(Decide(Head("HTTP/1.1 401 A", std::string(c.field) + "\r\n"), 0, c.user, c.pw), c.result)
            << c.field;
        // Each case must start without a line, so that one case cannot pass on what another has
        // built.
        OsMemFree(line_);
        line_ = nullptr;
    }
}

TEST_F(AuthorTest, ChallengePicking)
{
    const std::string basicBad = "WWW-Authenticate: Basic realm=unquoted\r\n";
    const std::string basicOk = "WWW-Authenticate: Basic realm=\"r\"\r\n";
    const std::string digest = "WWW-Authenticate: Digest realm=\"d\", nonce=\"n\"\r\n";
    // Digest wins over Basic in either order. Among several Basic fields the last one decides
    // alone, so a bad one behind a good one fails the whole answer. The second column holds the
    // decimal result where no line is built.
    struct {
        std::string fields;
        std::string scheme;  // start of the line, or the result when no line
    } cases[] = {{basicOk + digest, "Authorization: Digest "},
                 {digest + basicOk, "Authorization: Digest "},
                 {basicBad + basicOk, "Authorization: Basic "},  // the last Basic counts
                 {basicOk + basicBad, "908"}};
    for (const auto &c : cases) {
        u32 rc = Decide(Head("HTTP/1.1 401 A", c.fields));
        if (rc == HTTPAUTHOR_RESEND) {
            EXPECT_EQ(Line().substr(0, c.scheme.size()), c.scheme) << c.fields;
        } else {
            EXPECT_EQ(std::to_string(rc), c.scheme) << c.fields;
        }
    }
}

TEST_F(AuthorTest, DigestQopAuthLine)
{
    // An old line is wiped and replaced.
    line_ = static_cast<char *>(OsMemMalloc(8));
    // The old line comes from the library's heap because the call releases it there. Eight bytes
    // hold the five characters and the zero.
    strcpy(line_, "old\r\n");
    ASSERT_EQ(Decide(Head("HTTP/1.1 401 Unauthorized",
                          "WWW-Authenticate: Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                          "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                          "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"),
                     0, "Mufasa", "Circle Of Life", 0, "GET", "body is not hashed for auth"),
              HTTPAUTHOR_RESEND);
    const std::string line = Line();
    const std::string cnonce = ExpectedCnonce();
    const std::string ha1 = Md5("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string ha2 = Md5("GET:/dir/index.html");
    const std::string response =
        Md5(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:" + cnonce + ":auth:" + ha2);
    // The full text is compared, so the order of the parameters matters as well as which are
    // quoted: nc is bare, qop is quoted here. Of the two offered values "auth" is chosen, and so
    // the body does not enter the response. Opaque is sent back as received.
    EXPECT_EQ(line, "Authorization: Digest username=\"Mufasa\", realm=\"testrealm@host.com\", qop=\"auth\", "
                    "uri=\"/dir/index.html\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", nc=00000001, cnonce=\"" +
                        cnonce + "\", response=\"" + response + "\"\r\n");
}

TEST_F(AuthorTest, DigestAuthIntHashesTheBody)
{
    ASSERT_EQ(Decide(Head("HTTP/1.1 401 A",
                          "WWW-Authenticate: Digest realm=\"r\", nonce=\"n1\", qop=\"auth-int\", "
                          "algorithm=\"MD5\"\r\n"),
                     0, "user", "pass", 0, "POST", "{\"a\":1}"),
              HTTPAUTHOR_RESEND);
    const std::string line = Line();
    const std::string ha2 = Md5("POST:/dir/index.html:" + Md5("{\"a\":1}"));
    // For auth-int the value goes out bare, unlike the quoted "auth" in the test above.
    EXPECT_EQ(Param(line, "qop"), "auth-int");
    EXPECT_EQ(Param(line, "algorithm"), "\"MD5\"");
    EXPECT_EQ(Param(line, "response"),
              "\"" + Md5(Md5("user:r:pass") + ":n1:00000001:" + ExpectedCnonce() + ":auth-int:" + ha2) + "\"");
}

TEST_F(AuthorTest, DigestWithoutQopAndForTheProxy)
{
    ASSERT_EQ(Decide(Head("HTTP/1.1 407 P", "Proxy-Authenticate: Digest realm=\"p\", nonce=\"n\"\r\n"), 0, "user",
                     "pass", HTTPAUTHOR_FLAG_TLS, "CONNECT"),
              HTTPAUTHOR_RESEND);
    const std::string line = Line();
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // Without qop neither nc nor cnonce may be sent, since the response was not computed with
    // them.
    EXPECT_EQ(line.rfind("Proxy-Authorization: Digest username=\"user\", realm=\"p\", uri=", 0), 0u) << line;
    EXPECT_EQ(Param(line, "nc"), "(absent)");
    EXPECT_EQ(Param(line, "cnonce"), "(absent)");
    EXPECT_EQ(Param(line, "response"),
              "\"" + Md5(Md5("user:p:pass") + ":n:" + Md5("CONNECT:/dir/index.html")) + "\"");
}

TEST_F(AuthorTest, DigestQuotesUserValues)
{
    ASSERT_EQ(Decide(Head("HTTP/1.1 401 A", "WWW-Authenticate: Digest realm=\"a\\\"b\", nonce=\"n\"\r\n"), 0,
                     "we\"ird", "pass", 0),
              HTTPAUTHOR_RESEND);
    // The realm arrives with an escaped quote and is stored without the backslash, so both it and
    // the user name have to be escaped again when the line is built. An unescaped quote would end
    // the value early and let the rest be read as further parameters.
    EXPECT_EQ(Line().rfind("Authorization: Digest username=\"we\\\"ird\", realm=\"a\\\"b\", ", 0), 0u) << Line();
}

TEST_F(AuthorTest, DigestRefusals)
{
    // Algorithm names are compared exactly, so "md5" in lower case is refused. Realm and nonce are
    // both required, and a qop must match as a whole word: "authx" is not "auth". A line feed
    // inside opaque is refused, as echoing it would add a header line to the next request.
    struct {
        const char *challenge;
        u32 result;
    } cases[] = {{"Digest realm=\"r\", nonce=\"n\", algorithm=\"SHA-256\"", HTTPAUTHOR_MALFORMED},
                 {"Digest realm=\"r\", nonce=\"n\", algorithm=md5", HTTPAUTHOR_MALFORMED},
                 {"Digest realm=\"r\"", HTTPAUTHOR_MALFORMED},
                 {"Digest nonce=\"n\"", HTTPAUTHOR_MALFORMED},
                 {"Digest realm=\"r\", nonce=\"n\", qop=\"authx\"", HTTPAUTHOR_MALFORMED},
                 {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-conf\"", HTTPAUTHOR_MALFORMED},
                 {"Digest realm=\"r\", nonce=\"n\", opaque=\"a\nX-Evil: 1\"", HTTPAUTHOR_MALFORMED},
                 {"Digest realm=\"r\", nonce=\"n\", qop=\"auth\", algorithm=\"MD5-sess\"", HTTPAUTHOR_RESEND}};
    for (const auto &c : cases) {
        EXPECT_EQ(Decide(Head("HTTP/1.1 401 A", std::string("WWW-Authenticate: ") + c.challenge + "\r\n")),
                  c.result)
            << c.challenge;
    }
    // Without credentials no Digest line can be built.
    EXPECT_EQ(Decide(Head("HTTP/1.1 401 A", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"), 0, nullptr,
                     nullptr),
              HTTPAUTHOR_NONE);
    // The last case of the loop built a line, so this shows that the old one is dropped even when
    // no new one can be made.
    EXPECT_EQ(line_, nullptr);
}

// In this mode the caller's text replaces the computed line, so neither user nor password is
// needed and the text has to bring its own CR LF. With no text to send and no challenge to answer,
// the result is a refusal.
TEST_F(AuthorTest, GivenTextGoesOutUnchanged)
{
    const char *given = "Authorization: Bearer abc\r\n";
    ASSERT_EQ(Decide(Head("HTTP/1.1 401 A", "WWW-Authenticate: Basic realm=\"r\"\r\n"), 0, nullptr, nullptr,
                     HTTPAUTHOR_MODE_GIVEN, "GET", nullptr, given),
              HTTPAUTHOR_RESEND);
    EXPECT_EQ(Line(), given);
    EXPECT_EQ(Decide(Head("HTTP/1.1 401 A", ""), 0, nullptr, nullptr, HTTPAUTHOR_MODE_GIVEN, "GET", nullptr,
                     nullptr),
              HTTPAUTHOR_REFUSED);
}

}  // namespace
