// The token store with the key-management stand-in running in the test
// process: tokens kept by serial number, the enciphered token file in the
// per-user folder below the storage root (its format, its mode, the
// write-then-rename), and files that are corrupt, oversized or truncated.
//
// Every case runs in a forked child: the store is a process-wide singleton.
// The store's source is built into this program, since the library keeps
// its C++ names inside.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <json/reader.h>
#include <json/value.h>

#include "pc_token.h"
#include "keym_server.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"
#include "om_keym_client.h"
#include "pc_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;
using namespace std::string_literals;

// The client (for its log and message system), a storage root of this
// process and the key-management stand-in on it.
std::string StartStore()
{
    EXPECT_NE(pc_test::StartClientForTest(), nullptr);
    std::string storage = pc_test::TestRoot() + "/storage";
    EXPECT_EQ(mkdir(storage.c_str(), 0700), 0);
    EXPECT_EQ(NuviOmCustUtilSetStoragePath(storage.c_str(), static_cast<u32>(storage.size() + 1)), 0u);
    std::thread([] { KeymServerTaskMain(nullptr); }).detach();
    char version[32];
    EXPECT_TRUE(WaitFor([&] { return NuviOmKeymGetVersion(version, sizeof(version)) == 0; }));
    return storage;
}

std::string TokenDir(const std::string &storage)
{
    return storage + "/" + PC_TOKEN_DIR_NAME + "/" + std::to_string(geteuid());
}

bool SetToken(const std::string &serial, const std::string &token)
{
    return CTokenAdapter::GetInst().Set(serial, reinterpret_cast<const u8 *>(token.data()),
                                        static_cast<u32>(token.size()));
}

// The stored token, or "<none>".
std::string GetToken(const std::string &serial)
{
    u8 buf[PC_TOKEN_BUF_LEN];
    u32 len = sizeof(buf);
    if (!CTokenAdapter::GetInst().Get(serial, buf, &len)) {
        return "<none>";
    }
    return std::string(reinterpret_cast<const char *>(buf), len);
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> List(const std::string &dir)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) {
        return out;
    }
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            out.push_back(e->d_name);
        }
    }
    closedir(d);
    return out;
}

// Drops the map and the loaded state, so the next use loads the file.
void Reload()
{
    CTokenAdapter::GetInst().Clear();
    CTokenAdapter::GetInst().ResetLoaded();
}

TEST(TokenStore, MaskAndHexHelpers)
{
    struct Case {
        std::string text;
        std::string masked;
    } cases[] = {{"", "(NaN)"},        {"a", "***"},          {"abc", "***"},
                 {"abcd", "***d"},     {"abcdefg", "***g"},   {"abcdefgh", "***gh"},
                 {"0123456789", "***89"}, {"0123456789abcde", "***de"}, {"0123456789abcdef", "***def"}};
    for (const Case &c : cases) {
        EXPECT_EQ(CTokenAdapter::SecurityMask(c.text), c.masked) << c.text;
    }
    const u8 bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(CTokenAdapter::BytesToHex(bytes, sizeof(bytes)), "000fa5ff");
    EXPECT_EQ(CTokenAdapter::BytesToHex(nullptr, 4), "");
    u8 out[8] = {0};
    u32 len = sizeof(out);
    CTokenAdapter::HexToBytes("000fa5ff", out, &len);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(std::memcmp(out, bytes, sizeof(bytes)), 0);
    // Never past the caller's buffer.
    u8 small[2] = {0};
    len = sizeof(small);
    CTokenAdapter::HexToBytes("0102030405", small, &len);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(small[1], 0x02);
    CTokenAdapter::HexToBytes("00", nullptr, &len);  // nothing happens
    EXPECT_EQ(len, 2u);
}

TEST(TokenStore, RoundTripThroughTheEncipheredFile)
{
    ExpectChildPasses([] {
        std::string storage = StartStore();
        ASSERT_TRUE(SetToken("SN-0001", "first-token"));
        ASSERT_TRUE(SetToken("SN-0001", "second-token"));  // replaces
        ASSERT_TRUE(SetToken("SN-0002", "other-token"));
        EXPECT_EQ(GetToken("SN-0001"), "second-token");

        std::string dir = TokenDir(storage);
        std::string file = dir + "/" + PC_TOKEN_FILE_NAME;
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The rename leaves only the file itself.
        EXPECT_EQ(List(dir), std::vector<std::string>{PC_TOKEN_FILE_NAME});

        // Neither the tokens nor the serials are in the clear; the deciphered
        // file is the JSON record with each token enciphered again.
        std::string raw = ReadFile(file);
        for (const char *clear : {"second-token", "other-token", "SN-0001", "\"data\""}) {
            EXPECT_EQ(raw.find(clear), std::string::npos) << clear;
        }
        std::vector<char> plain(NUVI_OM_KEYM_PLAIN_DATA_LEN);
        u32 plainLen = 0;
        ASSERT_EQ(NuviOmKeymDecrypt(PC_TOKEN_KEY_ID, reinterpret_cast<const u8 *>(raw.data()),
                                    static_cast<u32>(raw.size()), plain.data(), &plainLen), 0u);
        Json::Value root;
        std::string errs;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        ASSERT_TRUE(reader->parse(plain.data(), plain.data() + plainLen, &root, &errs)) << errs;
        EXPECT_EQ(root["type"].asString(), "0");
        EXPECT_EQ(root["version"].asString(), "22.0");
        // Serials are named in hex ("SN-0001").
        EXPECT_EQ(root[PC_TOKEN_SERIAL_ENCODING_KEY].asString(), PC_TOKEN_SERIAL_ENCODING_HEX);
        ASSERT_TRUE(root["data"]["534e2d30303031"].isString());
        std::string hex = root["data"]["534e2d30303031"].asString();
        EXPECT_NE(hex.find_first_not_of("0123456789abcdef"), 0u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(std::string(plain.data(), plainLen).find("second-token"), std::string::npos);

        // A fresh load finds both tokens in the file.
        Reload();
        EXPECT_EQ(CTokenAdapter::GetInst().Count(), 0u);
        EXPECT_EQ(GetToken("SN-0001"), "second-token");
        EXPECT_EQ(GetToken("SN-0002"), "other-token");
        EXPECT_EQ(CTokenAdapter::GetInst().Count(), 2u);

        // Nothing of the tokens reached the client log.
        std::string log = pc_test::ClientLogText();
        EXPECT_NE(log.find("[DOVI] TK Get: flag k [12]"), std::string::npos);
        for (const char *secret : {"second-token", "other-token", "first-token"}) {
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        }
    });
}

TEST(TokenStore, SerialAndBufferLimits)
{
    ExpectChildPasses([] {
        StartStore();
        CTokenAdapter &store = CTokenAdapter::GetInst();
        EXPECT_FALSE(SetToken(std::string(PC_TOKEN_SERIAL_MAX + 1, 's'), "t"));
        EXPECT_FALSE(SetToken("", "t"));
        EXPECT_FALSE(store.Set("SN", nullptr, 4));
        EXPECT_EQ(store.Count(), 0u);
        EXPECT_TRUE(SetToken(std::string(PC_TOKEN_SERIAL_MAX, 's'), "t64"));
        EXPECT_EQ(store.Count(), 1u);
        ASSERT_TRUE(SetToken("SN", "0123456789"));

        u8 buf[PC_TOKEN_BUF_LEN];
        u32 len = 77;
        EXPECT_FALSE(store.Get("never-set", buf, &len));
        EXPECT_EQ(len, 77u);  // unchanged
        len = 9;              // one byte short of the token
        EXPECT_FALSE(store.Get("SN", buf, &len));
        EXPECT_EQ(len, 9u);
        EXPECT_FALSE(store.Get("SN", nullptr, &len));
        EXPECT_FALSE(store.Get("SN", buf, nullptr));
        len = 10;
        EXPECT_TRUE(store.Get("SN", buf, &len));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), len), "0123456789");
    });
}

// Serials and tokens are byte strings: zero bytes and bytes that are not
// UTF-8 come back from memory and from the file as they went in, and serials
// that differ only in such bytes stay apart.
TEST(TokenStore, EveryByteOfSerialAndTokenSurvivesARestart)
{
    ExpectChildPasses([] {
        std::string storage = StartStore();
        std::string allBytes;
        for (int b = 255; b >= 0; --b) {
            allBytes.push_back(static_cast<char>(b));
        }
        struct Case {
            std::string serial;
            std::string token;
        } cases[] = {
            {"SN-ZERO", "tk\0after-zero"s},
            {"SN-LEAD", "\0\0lead"s},
            {"SN-ALL", allBytes},
            {"SN-\xff\xfe-01", "not-utf8-serial"},
            {"SN-\xfe\xff-01", "its-twin"},
            {"SN-\xc3", "cut-sequence"},
            {"SN\0ZERO"s, "serial-with-zero"},
            {std::string(PC_TOKEN_SERIAL_MAX, '\xff'), "longest-serial"},
        };
        for (const Case &c : cases) {
            EXPECT_TRUE(SetToken(c.serial, c.token)) << c.token;
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "in memory" : "from the file");
            for (const Case &c : cases) {
                EXPECT_EQ(GetToken(c.serial), c.token) << c.token;
            }
            EXPECT_EQ(CTokenAdapter::GetInst().Count(), sizeof(cases) / sizeof(cases[0]));
            Reload();
        }
        // A token cut at its zero is not the token.
        EXPECT_EQ(GetToken("SN-ZERO").size(), 13u);
        // A token whose hex form cannot fit the cipher room is refused; the stored one stays.
        EXPECT_FALSE(SetToken("SN-ZERO", std::string(PC_TOKEN_BUF_LEN, '\0')));
        EXPECT_EQ(GetToken("SN-ZERO"), "tk\0after-zero"s);
        EXPECT_NE(pc_test::ClientLogText().find("[DOVI] TK Set: enc failed"), std::string::npos);
    });
}

// The JSON text of a token file, enciphered as the store writes it.
std::string EncipheredFile(const std::string &json)
{
    std::vector<u8> out(NUVI_OM_KEYM_SECRET_DATA_LEN);
    u32 len = 0;
    EXPECT_EQ(NuviOmKeymEncrypt(PC_TOKEN_KEY_ID, json.c_str(), static_cast<u32>(json.size()), out.data(), &len), 0u);
    return std::string(reinterpret_cast<char *>(out.data()), len);
}

// The hex of a token's cipher text, as a map entry holds it.
std::string TokenEntry(const std::string &token)
{
    std::vector<u8> out(NUVI_OM_KEYM_SECRET_DATA_LEN);
    u32 len = 0;
    EXPECT_EQ(NuviOmKeymEncrypt(PC_TOKEN_KEY_ID, token.c_str(), static_cast<u32>(token.size()), out.data(), &len),
              0u);
    return CTokenAdapter::BytesToHex(out.data(), len);
}

// A file written before serials were named in hex names them as they are:
// it is still read, and the next flush rewrites it in hex.
TEST(TokenStore, AFileThatNamesSerialsAsTheyAreIsStillRead)
{
    ExpectChildPasses([] {
        std::string storage = StartStore();
        ASSERT_TRUE(SetToken("SN-SETUP", "setup"));  // makes the key and the folder
        std::string file = TokenDir(storage) + "/" + PC_TOKEN_FILE_NAME;
        std::string json = "{\"type\":\"0\",\"version\":\"22.0\",\"data\":{\"SN2100A7\":\"" +
                           TokenEntry("old-token") + "\",\"534e\":\"" + TokenEntry("not-hex-named") + "\"}}";
        WriteFile(file, EncipheredFile(json));
        Reload();
        EXPECT_EQ(GetToken("SN2100A7"), "old-token");
        EXPECT_EQ(GetToken("534e"), "not-hex-named");  // the name as it is, not decoded
        EXPECT_EQ(GetToken("SN"), "<none>");
        EXPECT_EQ(GetToken("SN-SETUP"), "<none>");
        ASSERT_TRUE(SetToken("SN-NEW", "new"));
        Reload();
        EXPECT_EQ(GetToken("SN2100A7"), "old-token");
        EXPECT_EQ(GetToken("534e"), "not-hex-named");
        EXPECT_EQ(GetToken("SN-NEW"), "new");
        EXPECT_EQ(CTokenAdapter::GetInst().Count(), 3u);
    });
}

// A file that cannot be read is refused with a clear error: the tokens in
// memory stay, the file stays as it was, and a later flush replaces it.
TEST(TokenStore, BadFilesAreRefusedAndNothingIsLost)
{
    struct Case {
        const char *name;
        const char *logLine;
        std::string (*content)(const std::string &good);
    } cases[] = {
        {"corrupt", "[DOVI] FP decrypt failed",
         [](const std::string &good) {
             std::string bad = good;
             bad[bad.size() / 2] = static_cast<char>(bad[bad.size() / 2] ^ 0x5a);
             return bad;
         }},
        {"truncated", "[DOVI] FP decrypt failed",
         [](const std::string &good) { return good.substr(0, good.size() / 2); }},
        {"exactly 1 MiB", "[DOVI] FP read failed", [](const std::string &) { return std::string(1u << 20, 'x'); }},
        {"over 1 MiB", "[DOVI] FP read failed", [](const std::string &) { return std::string((1u << 20) + 1, 'x'); }},
        {"empty", "[DOVI] FP read date len [0]", [](const std::string &) { return std::string(); }},
        {"not JSON inside", "[DOVI] FP parse failed",
         [](const std::string &) {
             std::vector<u8> out(NUVI_OM_KEYM_SECRET_DATA_LEN);
             u32 len = 0;
             const char text[] = "{\"data\": {\"SN-9\": ";
             EXPECT_EQ(NuviOmKeymEncrypt(PC_TOKEN_KEY_ID, text, sizeof(text) - 1, out.data(), &len), 0u);
             return std::string(reinterpret_cast<char *>(out.data()), len);
         }},
        {"serials in an unknown encoding", "[DOVI] FP serial encoding unknown",
         [](const std::string &) {
             return EncipheredFile("{\"type\":\"0\",\"version\":\"22.0\",\"serialEncoding\":\"b64\","
                                   "\"data\":{\"U04tRklMRQ==\":\"" + TokenEntry("from-file") + "\"}}");
         }},
    };
    for (const Case &c : cases) {
        ExpectChildPasses([&c] {
            std::string storage = StartStore();
            ASSERT_TRUE(SetToken("SN-FILE", "from-file"));
            std::string file = TokenDir(storage) + "/" + PC_TOKEN_FILE_NAME;
            std::string good = ReadFile(file);
            ASSERT_FALSE(good.empty());
            // What is in memory now, then the bad file, then a load over it.
            CTokenAdapter::GetInst().Clear();
            ASSERT_TRUE(SetToken("SN-MEM", "in-memory"));
            std::string bad = c.content(good);
            WriteFile(file, bad);
            CTokenAdapter::GetInst().ResetLoaded();
            CTokenAdapter::GetInst().Init();
            EXPECT_EQ(CTokenAdapter::GetInst().Count(), 1u) << c.name;
            EXPECT_EQ(GetToken("SN-MEM"), "in-memory") << c.name;
            EXPECT_EQ(GetToken("SN-FILE"), "<none>") << c.name;
            EXPECT_EQ(ReadFile(file), bad) << c.name;  // the load changes nothing on disk
            EXPECT_NE(pc_test::ClientLogText().find(c.logLine), std::string::npos) << c.name;
            // The next store writes a good file again.
            ASSERT_TRUE(SetToken("SN-NEXT", "next"));
            Reload();
            EXPECT_EQ(GetToken("SN-NEXT"), "next") << c.name;
            EXPECT_EQ(GetToken("SN-MEM"), "in-memory") << c.name;
        });
    }
}

// When the new file cannot take the old one's place, the old file stays
// whole and no partial file is left beside it.
TEST(TokenStore, FailedRenameLeavesNoPartialFile)
{
    ExpectChildPasses([] {
        std::string storage = StartStore();
        ASSERT_TRUE(SetToken("SN-1", "kept"));
        std::string dir = TokenDir(storage);
        std::string file = dir + "/" + PC_TOKEN_FILE_NAME;
        // A folder in the file's place makes the rename fail.
        ASSERT_EQ(rename(file.c_str(), (dir + "/saved").c_str()), 0);
        ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((file + "/inside").c_str(), 0700), 0);
        EXPECT_TRUE(SetToken("SN-2", "new"));  // stored in memory, the file not written
        std::vector<std::string> names = List(dir);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"saved", PC_TOKEN_FILE_NAME}));
        EXPECT_EQ(GetToken("SN-2"), "new");
        EXPECT_NE(pc_test::ClientLogText().find("[DOVI] File rename failed"), std::string::npos);
    });
}

// The trust handling and the task "process" may store at the same time.
TEST(TokenStore, ConcurrentUseKeepsEveryToken)
{
    ExpectChildPasses([] {
        StartStore();
        auto work = [](char tag) {
            for (int i = 0; i < 10; ++i) {
                std::string serial = std::string("SN-") + tag + std::to_string(i);
                EXPECT_TRUE(SetToken(serial, "token-" + serial));
                EXPECT_EQ(GetToken(serial), "token-" + serial);
            }
        };
        std::thread a(work, 'a');
        std::thread b(work, 'b');
        a.join();
        b.join();
        EXPECT_EQ(CTokenAdapter::GetInst().Count(), 20u);
        Reload();
        EXPECT_EQ(GetToken("SN-a9"), "token-SN-a9");
        EXPECT_EQ(GetToken("SN-b0"), "token-SN-b0");
        EXPECT_EQ(CTokenAdapter::GetInst().Count(), 20u);
    });
}

}  // namespace
