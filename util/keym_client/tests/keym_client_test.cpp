// The key-management client against the stand-in server (or a recording
// peer where the test must see what was sent), each scenario in a forked
// child: the message system exists once per process.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "keym_server.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "os_log.h"
#include "os_msg.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

const std::string kId31(31, 'k');
const std::string kId32(32, 'k');

// The boot's message system, the OS log and the storage root inside tmp.
void StartProcess(const TempDir &tmp)
{
    alarm(120);
    ASSERT_EQ(0u, OsSetLogPath(tmp.path().c_str(), static_cast<u32>(tmp.path().size())));
    ASSERT_EQ(0u, OsMsgInit("sysctrl"));
    ASSERT_EQ(0u, NuviOmCustUtilSetStoragePath(tmp.path().c_str(), static_cast<u32>(tmp.path().size() + 1)));
}

void StartServer()
{
    std::thread([] { KeymServerTaskMain(nullptr); }).detach();
    char version[32];
    ASSERT_TRUE(WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
}

std::vector<u8> Encrypt(const char *keyId, const std::string &text)
{
    std::vector<u8> out(NUVI_OM_KEYM_SECRET_DATA_LEN);
    u32 len = 0;
    if (NuviOmKeymEncrypt(keyId, text.c_str(), static_cast<u32>(text.size()), out.data(), &len) != 0) {
        return {};
    }
    out.resize(len);
    return out;
}

// The plain text, or "<failed>".
std::string Decrypt(const char *keyId, const std::vector<u8> &cipher)
{
    std::vector<char> out(NUVI_OM_KEYM_PLAIN_DATA_LEN, 'x');
    u32 len = 0;
    if (NuviOmKeymDecrypt(keyId, cipher.data(), static_cast<u32>(cipher.size()), out.data(), &len) != 0) {
        return "<failed>";
    }
    std::string text(out.data());
    EXPECT_EQ(text.size(), len);
    return text;
}

// Stands in for both server tasks, records every request and answers each
// synchronous one with the configured payload.
struct RecordingPeer {
    struct Seen {
        std::string task;
        u32 msgId;
        std::string payload;
    };
    static std::mutex &Mu()
    {
        static std::mutex mu;
        return mu;
    }
    static std::vector<Seen> &Log()
    {
        static std::vector<Seen> log;
        return log;
    }
    static std::string &AnswerWith()
    {
        static std::string answer;
        return answer;
    }
    static u32 Handle(TagMsgBlock *b)
    {
        std::lock_guard<std::mutex> lock(Mu());
        Log().push_back({ b->recvTaskName, b->msgId,
                          b->data == nullptr ? std::string() : std::string(static_cast<char *>(b->data), b->dataLen) });
        if (b->kind == OS_MSG_KIND_SYN_REQ) {
            const std::string &a = AnswerWith();
            OsMsgSynSendResp(b, a.empty() ? nullptr : a.data(), static_cast<u32>(a.size()));
        }
        return 0;
    }
    static void Start()
    {
        for (const char *task : { KEYM_SERVER_TASK_NAME, KEYM_RAND_TASK_NAME }) {
            ASSERT_EQ(0u, OsMsgRegTask(task, 0, Handle));
            std::thread([task] { OsMsgTaskRoutineByName(task); }).detach();
        }
    }
    static void Answer(const std::string &payload)
    {
        std::lock_guard<std::mutex> lock(Mu());
        AnswerWith() = payload;
    }
    static std::vector<Seen> Take()
    {
        std::lock_guard<std::mutex> lock(Mu());
        std::vector<Seen> out;
        out.swap(Log());
        return out;
    }
    static size_t Count()
    {
        std::lock_guard<std::mutex> lock(Mu());
        return Log().size();
    }
};

std::string Word(u32 w)
{
    return std::string(reinterpret_cast<const char *>(&w), sizeof(w));
}

std::string KeyIdRecord(const std::string &id)
{
    std::string r(KEYM_KEY_ID_SIZE, '\0');
    r.replace(0, id.size(), id);
    return r;
}

// Order in which key-update callbacks ran.
std::mutex g_calledMu;
std::vector<std::string> g_called;

void RecordCall(NuviOmKeymCallBackEntry *entry)
{
    std::lock_guard<std::mutex> lock(g_calledMu);
    g_called.emplace_back(entry->keyId, strnlen(entry->keyId, sizeof(entry->keyId)));
}

std::vector<std::string> Called()
{
    std::lock_guard<std::mutex> lock(g_calledMu);
    return g_called;
}

// Threads of this process with the given name.
int ThreadsNamed(const std::string &name)
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::string comm = ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
            if (comm == name + "\n") {
                n++;
            }
        }
        closedir(d);
    }
    return n;
}

// Output of the openssl program run with args (no shell); empty when it fails.
std::string RunOpenssl(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{ "openssl" };
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    return nuvi::testing::RunProgram(argv, &out) ? out : std::string();
}

// ---- local functions ----

TEST(KeymLengths, SecretAndDerivationBuffers)
{
    struct Case {
        const char *what;
        u32 (*fn)(u32, u32 *);
        u32 textLen;
        u32 result;
        u32 outLen;
    };
    auto secret = [](u32 len, u32 *out) { return NuviOmKeymGetSecretDataLen(len, out); };
    auto irr = [](u32 len, u32 *out) { return NuviOmKeymGetIrrEncryptDataLen("DOVI", len, out); };
    const Case cases[] = {
        { "secret, longest text", secret, 22528, 0, 32768 },
        { "secret, one too long", secret, 22529, 1, 0 },
        { "irr, longest text", irr, 128, 0, 640 },
        { "irr, one too long", irr, 129, 1, 0 },
    };
    for (const Case &c : cases) {
        u32 out = 0;
        EXPECT_EQ(c.result, c.fn(c.textLen, &out)) << c.what;
        EXPECT_EQ(c.outLen, out) << c.what;
        EXPECT_EQ(1u, c.fn(c.textLen, nullptr)) << c.what;
    }
}

TEST(KeymIrrEncrypt, EqualsOpensslPbkdf2)
{
    struct Case {
        std::string pass;
        std::string salt;
        u32 iter;
    };
    const Case cases[] = {
        { "Pontivar#2024", "0123456789abcdef", 10000 },
        { "p", "s", 12345 },
    };
    for (const Case &c : cases) {
        NuviOmKeymIrrParam param{ NUVI_OM_KEYM_IRR_ALGO_PBKDF2_SHA256, reinterpret_cast<const u8 *>(c.salt.data()),
                                  static_cast<u32>(c.salt.size()), c.iter };
        char out[NUVI_OM_KEYM_IRR_OUT_SIZE];
        std::memset(out, 'x', sizeof(out));
        u32 outLen = 0;
        ASSERT_EQ(0u, NuviOmKeymIrrEncrypt(c.pass.c_str(), static_cast<u32>(c.pass.size()), out, &outLen, &param));
        ASSERT_EQ(64u, strnlen(out, sizeof(out))) << c.pass;
        for (int i = 0; i < 64; ++i) {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(out[i])) && !std::islower(out[i])) << out;
        }
        std::string expected = RunOpenssl({ "kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
                                            "pass:" + c.pass, "-kdfopt", "salt:" + c.salt, "-kdfopt",
                                            "iter:" + std::to_string(c.iter), "PBKDF2" });
        expected.erase(std::remove_if(expected.begin(), expected.end(), [](char ch) { return ch == ':' || ch == '\n'; }),
                       expected.end());
        ASSERT_EQ(64u, expected.size()) << "openssl kdf gave no key";
        EXPECT_EQ(expected, std::string(out)) << c.pass;
    }
}

TEST(KeymIrrEncrypt, RefusesBadParameters)
{
    const u8 salt[] = "salt";
    struct Case {
        const char *what;
        bool text, out, outLen, param, saltSet;
        u32 algo;
        u32 iter;
    };
    const Case cases[] = {
        { "null text", false, true, true, true, true, 0, 10000 },
        { "null out", true, false, true, true, true, 0, 10000 },
        { "null out length", true, true, false, true, true, 0, 10000 },
        { "null parameters", true, true, true, false, true, 0, 10000 },
        { "null salt", true, true, true, true, false, 0, 10000 },
        { "other algorithm", true, true, true, true, true, 1, 10000 },
        { "9999 iterations", true, true, true, true, true, 0, 9999 },
    };
    for (const Case &c : cases) {
        NuviOmKeymIrrParam param{ c.algo, c.saltSet ? salt : nullptr, 4, c.iter };
        char out[NUVI_OM_KEYM_IRR_OUT_SIZE] = "untouched";
        u32 outLen = 0;
        EXPECT_EQ(1u, NuviOmKeymIrrEncrypt(c.text ? "secret" : nullptr, 6, c.out ? out : nullptr,
                                           c.outLen ? &outLen : nullptr, c.param ? &param : nullptr))
            << c.what;
        EXPECT_STREQ("untouched", out) << c.what;
    }
}

// ---- requests as they leave the client ----

class KeymAgainstPeer : public ::testing::Test {
protected:
    TempDir tmp;
    void Start()
    {
        StartProcess(tmp);
        RecordingPeer::Start();
    }
};

TEST_F(KeymAgainstPeer, LocalRefusalsSendNothing)
{
    ExpectChildPasses([&] {
        Start();
        RecordingPeer::Answer(std::string(200, 'r'));
        std::vector<u8> cipher(NUVI_OM_KEYM_SECRET_DATA_LEN + 1, 1);
        std::vector<char> plain(NUVI_OM_KEYM_PLAIN_DATA_LEN);
        const std::string longText(22528, 't');
        u8 bytes[200];
        u32 len = 0;
        struct Case {
            const char *what;
            std::function<u32()> call;
        };
        const Case cases[] = {
            { "register, 32-character key id", [&] { return NuviOmKeymRegister(kId32.c_str()); } },
            { "exists, 32-character key id", [&] { return NuviOmKeymIsExsit(kId32.c_str()); } },
            { "delete, 32-character key id", [&] { return NuviOmKeymDelete(kId32.c_str()); } },
            { "register, null key id", [&] { return NuviOmKeymRegister(nullptr); } },
            { "encrypt, 32-character key id",
              [&] { return NuviOmKeymEncrypt(kId32.c_str(), "abc", 3, cipher.data(), &len); } },
            { "encrypt, zero length", [&] { return NuviOmKeymEncrypt("DOVI", "abc", 0, cipher.data(), &len); } },
            { "encrypt, 22528 characters",
              [&] { return NuviOmKeymEncrypt("DOVI", longText.c_str(), 22528, cipher.data(), &len); } },
            { "decrypt, 32769 bytes",
              [&] { return NuviOmKeymDecrypt("DOVI", cipher.data(), 32769, plain.data(), &len); } },
            { "decrypt, null out", [&] { return NuviOmKeymDecrypt("DOVI", cipher.data(), 40, nullptr, &len); } },
            { "random, 129 bytes into 200",
              [&] {
                  NuviOmKeymBuffer b{ bytes, 200 };
                  return NuviOmKeymGenRealRandom(129, &b);
              } },
            { "random, 5 bytes into 4",
              [&] {
                  NuviOmKeymBuffer b{ bytes, 4 };
                  return NuviOmKeymGenRealRandom(5, &b);
              } },
            { "random, null data",
              [&] {
                  NuviOmKeymBuffer b{ nullptr, 4 };
                  return NuviOmKeymGenRealRandom(4, &b);
              } },
            { "version, zero size", [&] { return NuviOmKeymGetVersion(plain.data(), 0); } },
        };
        for (const Case &c : cases) {
            EXPECT_EQ(1u, c.call()) << c.what;
        }
        // A request that does go out marks the point by which anything sent before has arrived.
        RecordingPeer::Answer(Word(0));
        EXPECT_EQ(0u, NuviOmKeymRegister(kId31.c_str()));
        std::vector<RecordingPeer::Seen> seen = RecordingPeer::Take();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(KEYM_SERVER_TASK_NAME, seen[0].task);
        EXPECT_EQ(KEYM_MSG_REGISTER, seen[0].msgId);
        EXPECT_EQ(KeyIdRecord(kId31), seen[0].payload);
    });
}

TEST_F(KeymAgainstPeer, RequestRecordsCarryLengthKeyIdAndZeroPadding)
{
    ExpectChildPasses([&] {
        Start();
        RecordingPeer::Answer("cipher");
        std::vector<u8> out(NUVI_OM_KEYM_SECRET_DATA_LEN);
        u32 len = 0;
        // The length given covers less than the text: nothing past it is read.
        ASSERT_EQ(0u, NuviOmKeymEncrypt("DOVI", "secret-and-more", 6, out.data(), &len));
        EXPECT_EQ(6u, len);
        EXPECT_EQ("cipher", std::string(out.begin(), out.begin() + 6));

        RecordingPeer::Answer("plain");
        std::vector<char> plain(NUVI_OM_KEYM_PLAIN_DATA_LEN);
        const u8 data[3] = { 9, 8, 7 };
        ASSERT_EQ(0u, NuviOmKeymDecrypt("DOVI", data, 3, plain.data(), &len));
        EXPECT_STREQ("plain", plain.data());

        u8 bytes[4];
        NuviOmKeymBuffer buf{ bytes, 4 };
        RecordingPeer::Answer("rand");
        ASSERT_EQ(0u, NuviOmKeymGenRealRandom(4, &buf));
        EXPECT_EQ(0, std::memcmp(bytes, "rand", 4));

        std::vector<RecordingPeer::Seen> seen = RecordingPeer::Take();
        ASSERT_EQ(3u, seen.size());
        KeymEncryptRequest enc;
        ASSERT_EQ(sizeof(enc), seen[0].payload.size());
        std::memcpy(&enc, seen[0].payload.data(), sizeof(enc));
        EXPECT_EQ(6u, enc.textLen);
        EXPECT_EQ(KeyIdRecord("DOVI"), std::string(enc.keyId, sizeof(enc.keyId)));
        EXPECT_EQ(std::string("secret") + std::string(sizeof(enc.text) - 6, '\0'), std::string(enc.text, sizeof(enc.text)));

        KeymDecryptRequest dec;
        ASSERT_EQ(sizeof(dec), seen[1].payload.size());
        std::memcpy(&dec, seen[1].payload.data(), sizeof(dec));
        EXPECT_EQ(3u, dec.dataLen);
        EXPECT_EQ(0, std::memcmp(dec.data, data, 3));
        EXPECT_EQ(0, dec.data[3]);

        EXPECT_EQ(KEYM_RAND_TASK_NAME, seen[2].task);
        EXPECT_EQ(KEYM_MSG_GEN_RANDOM, seen[2].msgId);
        EXPECT_EQ(Word(4), seen[2].payload);
    });
}

TEST_F(KeymAgainstPeer, AnswersAreCheckedBeforeUse)
{
    ExpectChildPasses([&] {
        Start();
        u8 bytes[4];
        char version[8];
        std::vector<u8> cipher(NUVI_OM_KEYM_SECRET_DATA_LEN);
        std::vector<char> plain(NUVI_OM_KEYM_PLAIN_DATA_LEN);
        u32 len = 0;
        auto random4 = [&] {
            NuviOmKeymBuffer b{ bytes, 4 };
            return NuviOmKeymGenRealRandom(4, &b);
        };
        struct Case {
            const char *what;
            std::string answer;
            std::function<u32()> call;
            u32 result;
        };
        const Case cases[] = {
            { "exists, word 0", Word(0), [] { return NuviOmKeymIsExsit("DOVI"); }, NUVI_OM_KEYM_KEY_EXIST },
            { "exists, word 7", Word(7), [] { return NuviOmKeymIsExsit("DOVI"); }, NUVI_OM_KEYM_KEY_NOT_EXIST },
            { "exists, 2-byte answer", std::string(2, '\0'), [] { return NuviOmKeymIsExsit("DOVI"); }, 1 },
            { "register, word passed on", Word(5), [] { return NuviOmKeymRegister("DOVI"); }, 5 },
            { "delete, empty answer", "", [] { return NuviOmKeymDelete("DOVI"); }, 1 },
            { "random, 8 bytes for a 4-byte buffer", std::string(8, 'r'), random4, 1 },
            { "random, empty answer", "", random4, 1 },
            { "version longer than the buffer", std::string("longer version") + '\0',
              [&] { return NuviOmKeymGetVersion(version, sizeof(version)); }, 1 },
            { "version without its zero", "v1.2",
              [&] { return NuviOmKeymGetVersion(version, sizeof(version)); }, 0 },
            { "encrypt, empty answer", "",
              [&] { return NuviOmKeymEncrypt("DOVI", "abc", 3, cipher.data(), &len); }, 1 },
            { "encrypt, answer beyond 32768 bytes", std::string(32769, 'c'),
              [&] { return NuviOmKeymEncrypt("DOVI", "abc", 3, cipher.data(), &len); }, 1 },
            { "decrypt, empty answer", "",
              [&] { return NuviOmKeymDecrypt("DOVI", cipher.data(), 40, plain.data(), &len); }, 1 },
        };
        for (const Case &c : cases) {
            RecordingPeer::Answer(c.answer);
            EXPECT_EQ(c.result, c.call()) << c.what;
        }
        EXPECT_STREQ("v1.2", version);
    });
}

TEST_F(KeymAgainstPeer, KeyUpdateRunsCallbacksOnlyForAdmittedSenders)
{
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, NuviOmKeymRegisterCallBack("keyA", RecordCall));
        ASSERT_EQ(0u, NuviOmKeymRegisterCallBack("keyB", RecordCall));
        EXPECT_EQ(1u, NuviOmKeymRegisterCallBack("keyC", nullptr));
        EXPECT_EQ(1u, NuviOmKeymRegisterCallBack(kId32.c_str(), RecordCall));
        EXPECT_EQ(1u, KeymMsgHandler(nullptr));

        struct Case {
            u32 uid;
            u32 msgId;
            u32 result;
            bool runs;
        };
        // Refused and ignored cases first: anything they sent would arrive before the later acknowledgements.
        const Case cases[] = {
            { 500, KEYM_MSG_KEY_UPDATE, 1, false },
            { 0, KEYM_MSG_CLIENT_START, 0, false },
            { 0, KEYM_MSG_KEY_UPDATE, 0, true },
            { 1000, KEYM_MSG_KEY_UPDATE, 0, true },
        };
        for (const Case &c : cases) {
            TagMsgBlock block{};
            block.uid = c.uid;
            block.msgId = c.msgId;
            std::strcpy(block.sendTaskName, KEYM_SERVER_TASK_NAME);
            {
                std::lock_guard<std::mutex> lock(g_calledMu);
                g_called.clear();
            }
            EXPECT_EQ(c.result, KeymMsgHandler(&block)) << c.uid;
            if (!c.runs) {
                EXPECT_TRUE(Called().empty()) << c.uid;
                continue;
            }
            EXPECT_EQ((std::vector<std::string>{ "keyA", "keyB" }), Called()) << c.uid;
            ASSERT_TRUE(WaitFor([] { return RecordingPeer::Count() >= 2; })) << c.uid;
            std::vector<RecordingPeer::Seen> acks = RecordingPeer::Take();
            ASSERT_EQ(2u, acks.size()) << c.uid;
            for (size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(KEYM_SERVER_TASK_NAME, acks[i].task);
                EXPECT_EQ(KEYM_MSG_UPDATE_ACK, acks[i].msgId);
                EXPECT_EQ(KeyIdRecord(i == 0 ? "keyA" : "keyB"), acks[i].payload);
            }
        }
    });
}

// ---- against the stand-in server ----

class KeymAgainstServer : public ::testing::Test {
protected:
    TempDir tmp;
    void Start()
    {
        StartProcess(tmp);
        StartServer();
    }
    std::string MasterFile() const { return tmp.path() + "/keym/" KEYM_SERVER_MASTER_FILE; }
    std::string StoreFile() const { return tmp.path() + "/keym/" KEYM_SERVER_STORE_FILE; }
};

TEST_F(KeymAgainstServer, EncryptDecryptRoundTrip)
{
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, NuviOmKeymRegister("DOVI"));
        ASSERT_EQ(0u, NuviOmKeymRegister("other"));
        for (const std::string &text : { std::string("access-token-0123"), std::string(22527, 'z') }) {
            std::vector<u8> cipher = Encrypt("DOVI", text);
            ASSERT_EQ(text.size() + 28, cipher.size());
            EXPECT_EQ(std::string::npos, std::string(cipher.begin(), cipher.end()).find(text.substr(0, 16)));
            EXPECT_NE(cipher, Encrypt("DOVI", text)) << "a fresh nonce per message";
            EXPECT_EQ(text, Decrypt("DOVI", cipher));
            EXPECT_EQ("<failed>", Decrypt("other", cipher));
        }
        EXPECT_TRUE(Encrypt("unknown", "abc").empty());
    });
}

TEST_F(KeymAgainstServer, AlteredCipherTextFailsToDecrypt)
{
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, NuviOmKeymRegister("DOVI"));
        const std::vector<u8> good = Encrypt("DOVI", "refresh-token");
        ASSERT_FALSE(good.empty());
        struct Case {
            const char *what;
            std::function<void(std::vector<u8> &)> alter;
        };
        const Case cases[] = {
            { "nonce", [](std::vector<u8> &c) { c[0] ^= 1; } },
            { "body", [](std::vector<u8> &c) { c[12] ^= 0x80; } },
            { "tag", [](std::vector<u8> &c) { c.back() ^= 1; } },
            { "one byte short", [](std::vector<u8> &c) { c.pop_back(); } },
            { "one byte more", [](std::vector<u8> &c) { c.push_back(0); } },
            { "shorter than nonce and tag", [](std::vector<u8> &c) { c.resize(27); } },
        };
        for (const Case &c : cases) {
            std::vector<u8> cipher = good;
            c.alter(cipher);
            EXPECT_EQ("<failed>", Decrypt("DOVI", cipher)) << c.what;
        }
        EXPECT_EQ("refresh-token", Decrypt("DOVI", good));
    });
}

TEST_F(KeymAgainstServer, KeyIdLifecycle)
{
    ExpectChildPasses([&] {
        Start();
        EXPECT_EQ(NUVI_OM_KEYM_KEY_NOT_EXIST, NuviOmKeymIsExsit("DOVI"));
        ASSERT_EQ(0u, NuviOmKeymRegister("DOVI"));
        EXPECT_EQ(NUVI_OM_KEYM_KEY_EXIST, NuviOmKeymIsExsit("DOVI"));
        std::vector<u8> cipher = Encrypt("DOVI", "kept");
        // Registering again keeps the key.
        EXPECT_EQ(0u, NuviOmKeymRegister("DOVI"));
        EXPECT_EQ("kept", Decrypt("DOVI", cipher));
        EXPECT_EQ(0u, NuviOmKeymDelete("DOVI"));
        EXPECT_EQ(NUVI_OM_KEYM_KEY_NOT_EXIST, NuviOmKeymIsExsit("DOVI"));
        EXPECT_EQ(KEYM_SERVER_ERR_NO_KEY, NuviOmKeymDelete("DOVI"));
        EXPECT_EQ("<failed>", Decrypt("DOVI", cipher));

        EXPECT_EQ(0u, NuviOmKeymRegister(kId31.c_str()));
        EXPECT_EQ(NUVI_OM_KEYM_KEY_EXIST, NuviOmKeymIsExsit(kId31.c_str()));
        EXPECT_EQ(1u, NuviOmKeymRegister(kId32.c_str()));
    });
}

TEST_F(KeymAgainstServer, RandomBytesAndVersion)
{
    ExpectChildPasses([&] {
        Start();
        u8 four[4] = { 0, 0, 0, 0 };
        u8 more[128] = {};
        NuviOmKeymBuffer a{ four, 4 };
        NuviOmKeymBuffer b{ more, 128 };
        EXPECT_EQ(0u, NuviOmKeymGenRealRandom(4, &a));
        EXPECT_EQ(0u, NuviOmKeymGenRealRandom(128, &b));
        EXPECT_NE(0, std::memcmp(four, more, 4)) << "two draws gave the same bytes";
        char version[32];
        ASSERT_EQ(0u, NuviOmKeymGetVersion(version, sizeof(version)));
        EXPECT_STREQ(KEYM_SERVER_VERSION, version);
        char tiny[4];
        EXPECT_EQ(1u, NuviOmKeymGetVersion(tiny, sizeof(tiny)));
    });
}

TEST_F(KeymAgainstServer, MalformedRequestsGetEmptyAnswers)
{
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, NuviOmKeymRegister("DOVI"));
        const std::string noZero(KEYM_KEY_ID_SIZE, 'n');
        KeymDecryptRequest dec{};
        std::memcpy(dec.keyId, "DOVI", 4);
        dec.dataLen = 40000;
        struct Case {
            const char *what;
            bool rand;
            u32 msgId;
            std::string payload;
        };
        const Case cases[] = {
            { "exists without payload", false, KEYM_MSG_IS_EXIST, "" },
            { "key id without its zero", false, KEYM_MSG_REGISTER, noZero },
            { "short encryption request", false, KEYM_MSG_ENCRYPT, KeyIdRecord("DOVI") },
            { "short decryption request", false, KEYM_MSG_DECRYPT, std::string(100, '\0') },
            { "decryption length beyond its field", false, KEYM_MSG_DECRYPT,
              std::string(reinterpret_cast<const char *>(&dec), sizeof(dec)) },
            { "unknown message", false, 11100, KeyIdRecord("DOVI") },
            { "random count of 2 bytes", true, KEYM_MSG_GEN_RANDOM, "\x04\x00" },
            { "random count 0", true, KEYM_MSG_GEN_RANDOM, Word(0) },
            { "random count 129", true, KEYM_MSG_GEN_RANDOM, Word(129) },
        };
        for (const Case &c : cases) {
            TagMsgBlock *answer = nullptr;
            const void *data = c.payload.empty() ? nullptr : c.payload.data();
            u32 len = static_cast<u32>(c.payload.size());
            u32 ret = c.rand ? KeymSynSendMsgToRand(c.msgId, data, len, &answer)
                             : KeymSynSendMsg(c.msgId, data, len, &answer);
            ASSERT_EQ(0u, ret) << c.what;
            ASSERT_NE(nullptr, answer) << c.what;
            EXPECT_EQ(0u, answer->dataLen) << c.what;
            OsMsgSynRespFree(answer);
        }
        EXPECT_EQ(NUVI_OM_KEYM_KEY_EXIST, NuviOmKeymIsExsit("DOVI"));
        EXPECT_EQ(NUVI_OM_KEYM_KEY_NOT_EXIST, NuviOmKeymIsExsit(noZero.substr(0, 31).c_str()));
    });
}

TEST_F(KeymAgainstServer, KeysSurviveARestartAndStayEnciphered)
{
    const std::string saved = tmp.file("cipher.bin");
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, NuviOmKeymRegister("DOVI"));
        std::vector<u8> cipher = Encrypt("DOVI", "survives");
        ASSERT_FALSE(cipher.empty());
        WriteFile(saved, std::string(cipher.begin(), cipher.end()));
    });
    for (const std::string &file : { MasterFile(), StoreFile() }) {
        struct stat st;
        ASSERT_EQ(0, stat(file.c_str(), &st)) << file;
        EXPECT_EQ(0600u, st.st_mode & 0777u) << file;
    }
    EXPECT_EQ(32, nuvi::testing::FileSize(MasterFile()));
    EXPECT_EQ(std::string::npos, ReadFile(StoreFile()).find("DOVI")) << "the store is enciphered";
    EXPECT_FALSE(nuvi::testing::FileExists(StoreFile() + ".tmp"));
    const std::string master = ReadFile(MasterFile());

    ExpectChildPasses([&] {
        Start();
        std::string text = ReadFile(saved);
        EXPECT_EQ("survives", Decrypt("DOVI", std::vector<u8>(text.begin(), text.end())));
    });
    EXPECT_EQ(master, ReadFile(MasterFile())) << "the master key is created once";
}

TEST_F(KeymAgainstServer, DamagedStoreStopsTheStartAndIsKept)
{
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, NuviOmKeymRegister("DOVI"));
    });
    std::string store = ReadFile(StoreFile());
    ASSERT_FALSE(store.empty());
    store[store.size() / 2] ^= 1;
    WriteFile(StoreFile(), store);
    ExpectChildPasses([&] {
        StartProcess(tmp);
        std::thread server([] { KeymServerTaskMain(nullptr); });
        server.join(); // returns at once: the server does not start
        char version[32];
        EXPECT_EQ(1u, NuviOmKeymGetVersion(version, sizeof(version)));
    });
    EXPECT_EQ(store, ReadFile(StoreFile()));
}

TEST_F(KeymAgainstServer, NoServerMeansFailure)
{
    ExpectChildPasses([&] {
        StartProcess(tmp);
        u8 bytes[4];
        NuviOmKeymBuffer b{ bytes, 4 };
        char version[32];
        EXPECT_EQ(1u, NuviOmKeymIsExsit("DOVI"));
        EXPECT_EQ(1u, NuviOmKeymRegister("DOVI"));
        EXPECT_EQ(1u, NuviOmKeymGenRealRandom(4, &b));
        EXPECT_EQ(1u, NuviOmKeymGetVersion(version, sizeof(version)));
        EXPECT_TRUE(Encrypt("DOVI", "abc").empty());
    });
}

// Collects the start events of "keym_client" on a task of the test.
struct StartWatcher {
    static std::atomic<int> &Count()
    {
        static std::atomic<int> count{ 0 };
        return count;
    }
    static u32 Handle(TagMsgBlock *b)
    {
        u32 value = 1;
        if (b->msgId == KEYM_MSG_CLIENT_START && b->dataLen == 4 && b->data != nullptr) {
            std::memcpy(&value, b->data, 4);
        }
        if (value == 0 && std::strcmp(b->sendTaskName, KEYM_CLIENT_TASK_NAME) == 0) {
            Count()++;
        }
        return 0;
    }
};

TEST_F(KeymAgainstServer, SecondInitBroadcastsAgainWithoutASecondTask)
{
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, OsMsgRegTask("keymWatch", 0, StartWatcher::Handle));
        std::thread([] { OsMsgTaskRoutineByName("keymWatch"); }).detach();
        OsMsgSubscribeEntry entry{};
        entry.eventId = KEYM_MSG_CLIENT_START;
        std::strcpy(entry.procName, "sysctrl");
        std::strcpy(entry.taskName, KEYM_CLIENT_TASK_NAME);
        std::strcpy(entry.recvTaskName, "keymWatch");
        ASSERT_EQ(0u, OsMsgSubscribeEvent(&entry, 1));

        EXPECT_EQ(1u, NuviOmKeymInit(nullptr));
        EXPECT_EQ(1u, NuviOmKeymUnInit()) << "nothing to undo";
        EXPECT_EQ(0, IsReadyInit());
        ASSERT_EQ(0u, NuviOmKeymInit("MediaProcess"));
        ASSERT_EQ(0u, NuviOmKeymInit("MediaProcess"));
        EXPECT_EQ(1, IsReadyInit());
        EXPECT_TRUE(WaitFor([] { return StartWatcher::Count() == 2; }));
        EXPECT_TRUE(WaitFor([] { return ThreadsNamed(KEYM_CLIENT_TASK_NAME) == 1; }));
        EXPECT_EQ(1, ThreadsNamed(KEYM_CLIENT_TASK_NAME));

        EXPECT_EQ(0u, NuviOmKeymUnInit());
        EXPECT_EQ(0, IsReadyInit());
        EXPECT_TRUE(WaitFor([] { return ThreadsNamed(KEYM_CLIENT_TASK_NAME) == 0; })) << "the task loop ends";
    });
}

TEST_F(KeymAgainstServer, ServerKeyUpdateReachesTheCallbacksInOrder)
{
    ExpectChildPasses([&] {
        Start();
        ASSERT_EQ(0u, NuviOmKeymRegisterCallBack("keyA", RecordCall));
        ASSERT_EQ(0u, NuviOmKeymRegisterCallBack("keyB", RecordCall));
        ASSERT_EQ(0u, NuviOmKeymInit("MediaProcess"));
        // The client subscribes from its own thread; repeat the event until the subscription is in place.
        bool reached = false;
        for (int i = 0; i < 40 && !reached; ++i) {
            ASSERT_EQ(0u, KeymServerNotifyUpdate());
            reached = WaitFor([] { return Called().size() >= 2; }, std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(reached);
        ASSERT_TRUE(WaitFor([] { return Called().size() % 2 == 0; }));
        std::vector<std::string> called = Called();
        for (size_t i = 0; i < called.size(); ++i) {
            EXPECT_EQ(i % 2 == 0 ? "keyA" : "keyB", called[i]) << i;
        }
    });
}

}  // namespace
