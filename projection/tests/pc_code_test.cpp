// Local decoding of projection codes, the discover handler and the local
// resolve, against this machine's real interface addresses.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc_code.h"
#include "nuvi_testing.h"
#include "pc_test_support.h"
#include "pontivar_types.h"

namespace {

// This machine's IPv4 addresses, loopback excluded, at most eight, in
// interface order: what a digit code is decoded against.
std::vector<std::string> LocalAddresses()
{
    // An empty list means either that no interface has a usable IPv4 address or that the
    // interfaces could not be read. The tests treat both as a machine on which no digit code can
    // be decoded.
    std::vector<std::string> out;
    struct ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) {
        return out;
    }
    // Skipped entries do not count towards the limit, which applies to the addresses kept. The
    // order must stay that of getifaddrs, because the digit-code tests compare the candidates
    // index by index.
    for (struct ifaddrs *it = all; it != nullptr && out.size() < PONTIVAR_ADDR_MAX; it = it->ifa_next) {
        // An interface without an address has a null ifa_addr, so the pointer is tested before the
        // family is read.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {0};
        const auto *in = reinterpret_cast<const struct sockaddr_in *>(it->ifa_addr);
        // The text can start with 127 only when the whole first octet is 127, since no octet has
        // more than three digits. This leaves out the entire 127 block, not just 127.0.0.1.
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr && std::strncmp(text, "127", 3) != 0) {
            out.emplace_back(text);
        }
    }
    // The entries walked above belong to this list, so it is released only once their texts have
    // been copied into out.
    freeifaddrs(all);
    return out;
}

// Candidates of a digit code: each local first octet with the code's tail.
std::vector<std::string> DigitCandidates(const std::string &tail)
{
    std::vector<std::string> out;
    for (const std::string &local : LocalAddresses()) {
        out.push_back(local.substr(0, local.find('.')) + tail);
    }
    return out;
}

// In the forked child: the client started, its start-up notification gone by.
pc_test::NotifyCapture *StartClient()
{
    // Without the wait and the Clear, the start-up notification could arrive during a test and be
    // taken for the answer to its request. A null return means the client did not come up, and
    // callers must assert on it.
    pc_test::NotifyCapture *cap = pc_test::StartClientForTest();
    if (cap == nullptr || !cap->WaitNotify(PONTIVAR_ON_INIT_FINISH)) {
        return nullptr;
    }
    cap->Clear();
    return cap;
}

// Builds a request whose texts end in NUL: the struct starts zeroed and strncpy leaves the last
// byte alone, so a text too long for its field is cut. Fields without an end have to be made by
// overwriting them afterwards.
PontivarDiscoverInfo Request(const char *code, const char *server = "", u32 port = 0)
{
    PontivarDiscoverInfo req{};
    std::strncpy(req.code, code, sizeof(req.code) - 1);
    std::strncpy(req.addr, server, sizeof(req.addr) - 1);
    req.port = port;
    return req;
}

// A body shorter than the struct yields an all-zero result. A comparison with a real address then
// fails, while one with an empty address still passes.
PontivarDiscoverResult ResultOf(const pc_test::Notify &n)
{
    PontivarDiscoverResult r{};
    if (n.body.size() >= sizeof(r)) {
        std::memcpy(&r, n.body.data(), sizeof(r));
    }
    return r;
}

// The manager exists from client start; here it is made alone, in a forked
// child, so that the test program's own process keeps no client state.
void WithManager(const std::function<void()> &body)
{
    // A failed ASSERT inside body returns from body only, so the manager is still released after
    // it. If the manager cannot be made, body does not run at all.
    nuvi::testing::ExpectChildPasses([&] {
        ASSERT_EQ(ProjectionClientInitHttpsToZwu(), 0u);
        body();
        ProjectionClientUninitHttpsToZwu();
    });
}

// Refers to the manager's live result, so each call shows the latest decode. The manager must
// exist, because the pointer is followed without a test.
const PontivarDiscoverResult &Result()
{
    return ProjectionClientGetCodeMatchGlbMngr()->result;
}

}  // namespace

// The octets are taken from the low end upwards: 0xDEBBB280 splits into 0x80, 0xB2, 0xBB and 0xDE,
// which reads 128.178.187.222. The decoding tests below rely on this order.
TEST(DottedText, LeastSignificantByteIsTheFirstOctet)
{
    const struct {
        u32 value;
        const char *text;
    } cases[] = {
        {0u, "0.0.0.0"},
        {0x0100007Fu, "127.0.0.1"},
        {0xDEBBB280u, "128.178.187.222"},
        {0xFFFFFFFFu, "255.255.255.255"},
    };
    for (const auto &c : cases) {
        char buf[PONTIVAR_ADDR_LEN];
        EXPECT_STREQ(LongIp2StringIp(c.value, buf, sizeof(buf)), c.text) << c.value;
    }
}

TEST(DottedText, BoundedByTheBuffer)
{
    // Eight bytes hold seven characters and the NUL, so the address is cut after 255.255. The x
    // fill means the terminator can only have come from the function.
    char buf[8];
    std::memset(buf, 'x', sizeof(buf));
    LongIp2StringIp(0xFFFFFFFFu, buf, sizeof(buf));
    EXPECT_STREQ(buf, "255.255");
}

// The letters n and o share the value 13, so every later letter moves down by one: p is 14 instead
// of 15 and z is 24 instead of 25.
TEST(SimilarBase25, LettersAroundTheMergedO)
{
    const struct {
        char c;
        i32 value;
    } cases[] = {{'a', 0}, {'b', 1}, {'n', 13}, {'o', 13}, {'p', 14}, {'z', 24}};
    for (const auto &c : cases) {
        EXPECT_EQ(TransferSimilarBase25(c.c), c.value) << c.c;
    }
}

TEST(CodeMatch, PasswordTextIsBaseTwoOfTheWidth)
{
    WithManager([] {
        const struct {
            u32 value;
            u32 width;
            const char *text;
        } cases[] = {
            {6, 6, "000110"}, {0, 3, "000"}, {1, 3, "001"}, {5, 3, "101"},
            {48, 6, "110000"}, {63, 6, "111111"}, {7, 2, "11"},  // longer than the width: cut
        };
        for (const auto &c : cases) {
            GetConnectedTextCode(c.value, c.width);
            EXPECT_STREQ(Result().password, c.text) << c.value << "/" << c.width;
        }
    });
}

// Eight letters are one base-26 number, first letter highest. The low 32 bits are the address and
// the bits above them the password. BAAAAAAA is 26^7 = 8031810176 = 1 * 2^32 + 3736842880, so the
// password is 000001 and the address value 0xDEBBB280. ZZZZZZZZ is 26^8 - 1, whose upper part is
// 48, or 110000.
TEST(CodeMatch, LetterCodeGivesOneAddressAndSixDigitPassword)
{
    WithManager([] {
        const struct {
            const char *code;
            const char *addr;
            const char *password;
        } cases[] = {
            {"AAAAAAAA", "0.0.0.0", "000000"},
            {"BAAAAAAA", "128.178.187.222", "000001"},
            {"ZZZZZZZZ", "255.32.16.159", "110000"},
            {"AAAAAABA", "26.0.0.0", "000000"},
        };
        for (const auto &c : cases) {
            ProjectionClientSearchCodeReset();
            ASSERT_EQ(ParseLocalProjectionCode(c.code), 0u) << c.code;
            EXPECT_STREQ(Result().addrs[0], c.addr) << c.code;
            EXPECT_STREQ(Result().password, c.password) << c.code;
            EXPECT_EQ(Result().addrNum, 1u) << c.code;
        }
    });
}

// Eight digits are read as a decimal number whose low three bytes, lowest first, become the last
// three octets, and whose top byte becomes a three-bit password. 99999999 is 0x05F5E0FF, giving
// .255.224.245 and 5, or 101. The first octet is not in the code, so each local address supplies
// one.
TEST(CodeMatch, DigitCodeGivesOneCandidatePerLocalAddress)
{
    WithManager([] {
        const std::vector<std::string> locals = LocalAddresses();
        const struct {
            const char *code;
            const char *tail;
            const char *password;
        } cases[] = {
            {"00000000", ".0.0.0", "000"},
            {"16909060", ".4.3.2", "001"},      // bytes 4, 3, 2 and the top byte 1
            {"99999999", ".255.224.245", "101"},
        };
        for (const auto &c : cases) {
            ProjectionClientSearchCodeReset();
            u32 ret = ParseLocalProjectionCode(c.code);
            // Without a local address there is no first octet to use, and decoding fails with 1
            // rather than the 28 of a badly formed code.
            if (locals.empty()) {
                EXPECT_EQ(ret, 1u) << "no local address";
                continue;
            }
            ASSERT_EQ(ret, 0u) << c.code;
            const std::vector<std::string> expect = DigitCandidates(c.tail);
            ASSERT_EQ(Result().addrNum, expect.size()) << c.code;
            for (size_t i = 0; i < expect.size(); ++i) {
                EXPECT_EQ(std::string(Result().addrs[i]), expect[i]) << c.code << " #" << i;
            }
            EXPECT_STREQ(Result().password, c.password) << c.code;
        }
    });
}

// Six characters: pairs of 25-letter digits give the first three bytes.
TEST(CodeMatch, SixCharacterCodeGivesOneAddress)
{
    // Each pair is first * 25 + second, cut to its low byte: ZZ is 24 * 25 + 24 = 624, which
    // leaves 112. Digits count as their own value, so 123456 gives 27, 79 and 131. The fourth
    // octet is 0 and there is no password.
    WithManager([] {
        const struct {
            const char *code;
            const char *addr;
        } cases[] = {
            {"AAAAAA", "0.0.0.0"},
            {"BBBBBB", "26.26.26.0"},
            {"NNNNNN", "82.82.82.0"},   // 13 * 25 + 13 = 338, low byte 82
            {"OOOOOO", "82.82.82.0"},   // O counts as N
            {"ZZZZZZ", "112.112.112.0"},
            {"000000", "0.0.0.0"},
            {"123456", "27.79.131.0"},
        };
        for (const auto &c : cases) {
            ProjectionClientSearchCodeReset();
            ASSERT_EQ(ParseLocalProjectionCode(c.code), 0u) << c.code;
            EXPECT_STREQ(Result().addrs[0], c.addr) << c.code;
            EXPECT_EQ(Result().addrNum, 1u) << c.code;
            EXPECT_STREQ(Result().password, "") << c.code;
        }
    });
}

TEST(CodeMatch, WrongCodesAreRefused)
{
    // Only six or eight characters, all capital letters or all digits, are a code. Mixed kinds,
    // small letters, a space or any other length give 28.
    WithManager([] {
        const struct {
            const char *code;
            u32 ret;
        } cases[] = {
            {"ABCD1234", 28}, {"abcdefgh", 28}, {"ABCDEFG", 28}, {"ABCDEFGHI", 28},
            {"", 28},         {"AB12CD", 28},   {"abcdef", 28},  {"ABCD EFG", 28},
        };
        for (const auto &c : cases) {
            // Clearing first makes the zero count below speak for this code alone: a refused code
            // must not add a candidate.
            ProjectionClientSearchCodeReset();
            EXPECT_EQ(ParseLocalProjectionCode(c.code), c.ret) << "[" << c.code << "]";
            EXPECT_EQ(Result().addrNum, 0u) << c.code;
        }
        EXPECT_EQ(ParseLocalProjectionCode(nullptr), 1u);
    });
}

TEST(CodeMatch, LatestCodeFromTheEndpointDecodesIntoTheManager)
{
    WithManager([] {
        ASSERT_EQ(UpdateProjectionCode("BAAAAAAA"), 0u);
        EXPECT_STREQ(Result().addrs[0], "128.178.187.222");
        EXPECT_EQ(UpdateProjectionCode("ABC"), 28u);
    });
}

TEST(CodeMatch, ResetClearsTheWholeResult)
{
    WithManager([] {
        ASSERT_EQ(ParseLocalProjectionCode("ZZZZZZZZ"), 0u);
        // The status is set by hand so that the byte comparison has a field to catch besides those
        // filled by decoding.
        ProjectionClientGetCodeMatchGlbMngr()->result.status = 7;
        ProjectionClientSearchCodeReset();
        const PontivarDiscoverResult zero{};
        EXPECT_EQ(std::memcmp(&Result(), &zero, sizeof(zero)), 0);
    });
}

TEST(CodeMatch, NothingDecodesWithoutTheManager)
{
    WithManager([] {
        ProjectionClientUninitHttpsToZwu();
        EXPECT_EQ(ProjectionClientGetCodeMatchGlbMngr(), nullptr);
        EXPECT_EQ(ParseLocalProjectionCode("BAAAAAAA"), 1u);
        ProjectionClientSearchCodeReset();  // nothing to clear, no crash
        // Made again because WithManager releases the manager once more when this body returns.
        ASSERT_EQ(ProjectionClientInitHttpsToZwu(), 0u);
    });
}

// The handler of the discover request, answering through the notify task of
// a started client.
TEST(DiscoverHandler, AnswersEveryRequestWithOneNotification)
{
    nuvi::testing::ExpectChildPasses([] {
        pc_test::NotifyCapture *cap = StartClient();
        ASSERT_NE(cap, nullptr);
        // On a machine without local addresses the digit code is answered with an error too, but
        // with status 0 instead of PONTIVAR_CODE_NOT_FOUND.
        const bool hasLocal = !LocalAddresses().empty();

        struct Case {
            const char *code;
            u32 id;
            u32 status;
        };
        const Case cases[] = {
            {"BAAAAAAA", PONTIVAR_ON_DISCOVER_RESULT, 0},
            {"ABCD1234", PONTIVAR_ON_ERROR_NOTIFY, PONTIVAR_CODE_NOT_FOUND},
            {"abcdefgh", PONTIVAR_ON_ERROR_NOTIFY, PONTIVAR_CODE_NOT_FOUND},
            {"ABCDEFG", PONTIVAR_ON_ERROR_NOTIFY, PONTIVAR_CODE_NOT_FOUND},
            {"16909060", hasLocal ? PONTIVAR_ON_DISCOVER_RESULT : PONTIVAR_ON_ERROR_NOTIFY, 0},
        };
        for (const Case &c : cases) {
            cap->Clear();
            PontivarDiscoverInfo req = Request(c.code);
            // The handler returns 0 for refused codes as well; the outcome is told only by the
            // notification.
            EXPECT_EQ(ProjectionClientSearchCode(0, &req, sizeof(req)), 0u);
            ASSERT_TRUE(cap->WaitTotal(1)) << c.code;
            std::vector<pc_test::Notify> all = cap->All();
            ASSERT_EQ(all.size(), 1u) << c.code;
            EXPECT_EQ(all[0].id, c.id) << c.code;
            EXPECT_EQ(all[0].param1, c.status) << c.code;
            if (c.id == PONTIVAR_ON_ERROR_NOTIFY) {
                EXPECT_TRUE(all[0].body.empty()) << c.code;
            }
        }

        cap->Clear();
        PontivarDiscoverInfo req = Request("BAAAAAAA");
        ProjectionClientSearchCode(0, &req, sizeof(req));
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_DISCOVER_RESULT));
        PontivarDiscoverResult r = ResultOf(cap->Get(PONTIVAR_ON_DISCOVER_RESULT));
        EXPECT_STREQ(r.addrs[0], "128.178.187.222");
        EXPECT_STREQ(r.password, "000001");
        EXPECT_EQ(r.addrNum, 1u);
        EXPECT_EQ(r.status, 0u);

        if (hasLocal) {
            cap->Clear();
            req = Request("16909060");
            ProjectionClientSearchCode(0, &req, sizeof(req));
            ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_DISCOVER_RESULT));
            r = ResultOf(cap->Get(PONTIVAR_ON_DISCOVER_RESULT));
            const std::vector<std::string> expect = DigitCandidates(".4.3.2");
            ASSERT_EQ(r.addrNum, expect.size());
            for (size_t i = 0; i < expect.size(); ++i) {
                EXPECT_EQ(std::string(r.addrs[i]), expect[i]);
            }
            EXPECT_STREQ(r.password, "001");
        }
    });
}

TEST(DiscoverHandler, MalformedRequestsGetStatusZero)
{
    nuvi::testing::ExpectChildPasses([] {
        pc_test::NotifyCapture *cap = StartClient();
        ASSERT_NE(cap, nullptr);

        // Each case breaks one thing in a request that is otherwise good, so the error can only
        // come from that defect. The short body lacks a single byte, and the filled fields have no
        // NUL for a string read to stop at.
        PontivarDiscoverInfo good = Request("BAAAAAAA");
        PontivarDiscoverInfo openCode = good;
        std::memset(openCode.code, 'A', sizeof(openCode.code));  // no NUL in the field
        PontivarDiscoverInfo openAddr = good;
        std::memset(openAddr.addr, 'x', sizeof(openAddr.addr));
        const struct {
            const char *name;
            const void *body;
            u32 len;
        } cases[] = {
            {"null body", nullptr, 0},
            {"short body", &good, static_cast<u32>(sizeof(good) - 1)},
            {"code without end", &openCode, static_cast<u32>(sizeof(openCode))},
            {"server without end", &openAddr, static_cast<u32>(sizeof(openAddr))},
        };
        for (const auto &c : cases) {
            cap->Clear();
            EXPECT_EQ(ProjectionClientSearchCode(0, c.body, c.len), 0u) << c.name;
            ASSERT_TRUE(cap->WaitTotal(1)) << c.name;
            std::vector<pc_test::Notify> all = cap->All();
            ASSERT_EQ(all.size(), 1u) << c.name;
            EXPECT_EQ(all[0].id, static_cast<u32>(PONTIVAR_ON_ERROR_NOTIFY)) << c.name;
            EXPECT_EQ(all[0].param1, 0u) << c.name;
            EXPECT_TRUE(all[0].body.empty()) << c.name;
        }
    });
}

TEST(DiscoverHandler, LogShowsNeitherCodeNorAddress)
{
    nuvi::testing::ExpectChildPasses([] {
        pc_test::NotifyCapture *cap = StartClient();
        ASSERT_NE(cap, nullptr);
        PontivarDiscoverInfo req = Request("BAAAAAAA");
        ProjectionClientSearchCode(0, &req, sizeof(req));
        ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_DISCOVER_RESULT));
        std::string log = pc_test::ClientLogText();
        // These two lines must be present first; on an empty log the checks for absence below
        // would pass without showing anything.
        EXPECT_NE(log.find("User input code["), std::string::npos) << log;
        EXPECT_NE(log.find("App searched ["), std::string::npos);
        EXPECT_EQ(log.find("BAAAAAAA"), std::string::npos);
        EXPECT_EQ(log.find("128.178.187.222"), std::string::npos);
    });
}

TEST(ResolveLocal, AnswersTheCallerAndNotifies)
{
    nuvi::testing::ExpectChildPasses([] {
        pc_test::NotifyCapture *cap = StartClient();
        ASSERT_NE(cap, nullptr);
        const struct {
            const char *code;
            u32 ret;
            const char *addr;
        } cases[] = {
            {"BAAAAAAA", 0, "128.178.187.222"},
            {"BBBBBB", 0, "26.26.26.0"},
            {"ABCDEFG", 1, ""},   // seven characters: 1 here, not 28
            {"ABCD", 1, ""},
            {"ABCD1234", 28, ""},
        };
        for (const auto &c : cases) {
            cap->Clear();
            PontivarDiscoverInfo req = Request(c.code);
            PontivarDiscoverResult out;
            // The fill turns an untouched output into a visible failure: a refused code must still
            // leave an empty first address for the caller.
            std::memset(&out, 0x5A, sizeof(out));
            EXPECT_EQ(ProjectionClientResolveCodeIP(&req, &out), c.ret) << c.code;
            EXPECT_STREQ(out.addrs[0], c.addr) << c.code;
            // The notification is sent for failures as well, and carries the same return value and
            // address as the direct answer.
            ASSERT_TRUE(cap->WaitNotify(PONTIVAR_ON_RESOLVE_IP_RESULT)) << c.code;
            pc_test::Notify n = cap->Get(PONTIVAR_ON_RESOLVE_IP_RESULT);
            EXPECT_EQ(n.param1, c.ret) << c.code;
            EXPECT_STREQ(ResultOf(n).addrs[0], c.addr) << c.code;
        }
    });
}
