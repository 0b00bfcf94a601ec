#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nuvi_anti_attack.h"
#include "nuvi_common.h"
#include "nuvi_encrypt.h"
#include "nuvi_pwdcheck.h"
#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using nuvi::testing::FileExists;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

std::vector<std::string> g_policyLines;
void CapturePolicy(const char *text) { g_policyLines.emplace_back(text); }

bool PolicyLogged(const std::string &text)
{
    for (const std::string &l : g_policyLines) {
        if (l == text) {
            return true;
        }
    }
    return false;
}

TEST(Passwords, NormalRules)
{
    NUVI_EncryptRegisterLog(CapturePolicy);
    g_policyLines.clear();
    struct Case {
        std::string pwd;
        u32 ret;
        const char *log;
    };
    const Case cases[] = {
        { std::string(32, 'a') + std::string(32, '1'), 0, nullptr },
        { std::string(33, 'a') + std::string(32, '1'), 1, "PassWord Len Invalid. \n" },
        { "abc123", 1, "PassWord Len Invalid. \n" },
        { "abcdefghij", 1, "PassWord Char Invalid. \n" },
        { "abcdefg ", 0, nullptr },  // the space is a special character
        { "abcdefg\xe9", 0, nullptr },
    };
    for (const Case &c : cases) {
        g_policyLines.clear();
        EXPECT_EQ(c.ret, NuviNormalPwdCheck(c.pwd.c_str())) << c.pwd;
        if (c.log != nullptr) {
            EXPECT_TRUE(PolicyLogged(c.log)) << c.pwd;
        }
    }
    EXPECT_EQ(1u, NuviNormalPwdCheck(nullptr));
    NUVI_EncryptRegisterLog(nullptr);
}

TEST(Passwords, UserRulesGiveTheFirstFailedReason)
{
    struct Case {
        std::string pwd;
        u32 ret;
        u32 reason;
    };
    const Case cases[] = {
        { "Ab1!", 1, NUVI_PWD_REASON_TOO_SHORT },
        { "Ab1!" + std::string(29, 'x'), 1, NUVI_PWD_REASON_TOO_LONG },
        { "abcdefgh12", 1, NUVI_PWD_REASON_FEW_CLASSES },
        { "Admin_123", 1, NUVI_PWD_REASON_USER_NAME },
        { "321_nimdA", 1, NUVI_PWD_REASON_USER_NAME_REVERSED },
        { "Goood_pw1", 1, NUVI_PWD_REASON_REPEATED },
        { "Good_pw12", 0, 99 },
        { "Ab1!abcdefghijklmnopqrstuvwxyzab", 0, 99 },  // 32 characters
    };
    for (const Case &c : cases) {
        u32 reason = 99;
        EXPECT_EQ(c.ret, NuviUserPwdCheck(c.pwd.c_str(), "Admin_123", 0, &reason)) << c.pwd;
        EXPECT_EQ(c.reason, reason) << c.pwd;
    }
    u32 reason = 99;
    EXPECT_EQ(1u, NuviUserPwdCheck("Good_pw12", "Admin_123", 80, &reason));
    EXPECT_EQ(99u, reason);
    EXPECT_EQ(0u, NuviUserPwdCheck("Good_pw12", "Admin_123", 79, &reason));
    EXPECT_EQ(1u, NuviUserPwdCheck(nullptr, "Admin_123", 0, &reason));
    EXPECT_EQ(1u, NuviUserPwdCheck("Good_pw12", nullptr, 0, &reason));
    EXPECT_EQ(1u, NuviUserPwdCheck("Good_pw12", "Admin_123", 0, nullptr));
}

std::string WeakList(const std::vector<std::string> &items, const char *root = "weakpswlist",
                     const char *child = "weakpsw")
{
    std::string xml = std::string("<?xml version=\"1.0\"?>\n<") + root + ">\n";
    for (const std::string &i : items) {
        xml += std::string("  <") + child + ">" + i + "</" + child + ">\n";
    }
    return xml + "</" + root + ">\n";
}

// Configuration and storage roots in a temporary folder.
class WeakPasswords : public ::testing::Test {
protected:
    TempDir cfg;
    TempDir storage;
    void SetUp() override
    {
        ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetCfgPath(cfg.path().c_str(), (u32)cfg.path().size()));
        ASSERT_EQ(NUVI_OM_CUST_OK, NuviOmCustUtilSetStoragePath(storage.path().c_str(), (u32)storage.path().size()));
        ASSERT_EQ(0, mkdir(cfg.file("om").c_str(), 0700));
    }
    std::string Product() const { return cfg.file("om/weakpsw.xml"); }
    std::string Imported() const { return storage.file("data/weakpsw/weakpsw.xml"); }
    u32 Check(const char *pwd)
    {
        u32 reason = 99;
        u32 ret = NuviWeakListPwdCheck(pwd, &reason);
        EXPECT_EQ(ret == 1 ? NUVI_PWD_REASON_WEAK_LIST : 99u, reason) << pwd;
        return ret;
    }
};

TEST_F(WeakPasswords, ProductListFromTheConfigurationRoot)
{
    WriteFile(Product(), WeakList({ "123456", "Password1", std::string(32, 'z') }));
    EXPECT_EQ(1u, Check("123456"));
    EXPECT_EQ(1u, Check("Password1"));
    EXPECT_EQ(1u, Check(std::string(32, 'z').c_str()));
    EXPECT_EQ(0u, Check("password1"));  // case counts
    EXPECT_EQ(0u, Check("12345"));
    EXPECT_EQ(0u, NuviInitWeakPswList(nullptr));
    EXPECT_EQ(0u, NuviInitWeakPswList(Product().c_str()));
    EXPECT_EQ(1u, NuviInitWeakPswList(cfg.file("none.xml").c_str()));
    u32 reason = 0;
    EXPECT_EQ(1u, NuviWeakListPwdCheck(nullptr, &reason));
    EXPECT_EQ(1u, NuviWeakListPwdCheck("123456", nullptr));
}

TEST_F(WeakPasswords, BadFilesGiveAnEmptyList)
{
    struct Case {
        const char *what;
        std::string xml;
    };
    const Case cases[] = {
        { "root", WeakList({ "123456" }, "weaklist") },
        { "long child", WeakList({ "123456", std::string(33, 'a') }) },
        { "empty child", WeakList({ "123456", "" }) },
        { "other child", WeakList({ "123456" }, "weakpswlist", "psw") },
        { "not xml", "<weakpswlist><weakpsw>123456</weakpsw>" },
    };
    for (const Case &c : cases) {
        WriteFile(Product(), c.xml);
        EXPECT_EQ(0u, Check("123456")) << c.what;
        EXPECT_EQ(1u, NuviInitWeakPswList(Product().c_str())) << c.what;
    }
    WriteFile(Product(), WeakList({}));
    EXPECT_EQ(0u, NuviInitWeakPswList(Product().c_str()));
}

TEST_F(WeakPasswords, ImportedListLandsUnderTheStorageRoot)
{
    const std::string xml = WeakList({ "qwerty12" });
    ASSERT_EQ(0u, NuviPwdCheckImportWeakPswFile(xml.data(), static_cast<u32>(xml.size())));
    EXPECT_EQ(xml, ReadFile(Imported()));
    EXPECT_FALSE(FileExists(storage.file("data/weakpsw/weakpsw_bak.xml")));
    struct stat st;
    ASSERT_EQ(0, stat(Imported().c_str(), &st));
    EXPECT_EQ(0744u, st.st_mode & 0777u);
    EXPECT_EQ(1u, Check("qwerty12"));  // no product list: the imported one still counts

    // A bad import keeps the list in place.
    const std::string bad = WeakList({ std::string(40, 'q') });
    EXPECT_EQ(1u, NuviPwdCheckImportWeakPswFile(bad.data(), static_cast<u32>(bad.size())));
    EXPECT_EQ(xml, ReadFile(Imported()));
    EXPECT_FALSE(FileExists(storage.file("data/weakpsw/weakpsw_bak.xml")));
    EXPECT_EQ(1u, Check("qwerty12"));
    EXPECT_EQ(1u, NuviPwdCheckImportWeakPswFile(nullptr, 3));
}

NuviIpLockAddr V4(u8 a, u8 b = 0, u8 c = 0, u8 d = 0)
{
    NuviIpLockAddr addr{};
    addr.kind = NUVI_IPLOCK_KIND_IPV4;
    addr.addr[0] = a;
    addr.addr[1] = b;
    addr.addr[2] = c;
    addr.addr[3] = d;
    addr.addr[8] = 0x77;  // beyond an IPv4 address: never compared
    return addr;
}

constexpr u32 kHour = 3600u * 1000u;

class LockOut : public ::testing::Test {
protected:
    NuviIpLockTable *table = nullptr;
    void TearDown() override { nuvi_antiattack_iplock_uninit(table); }
    void Make(u32 capacity, u32 lockMs, u32 threshold, u32 intervalMs = 0)
    {
        ASSERT_EQ(0u, nuvi_antiattack_iplock_init(capacity, lockMs, threshold, intervalMs, &table));
    }
    // The failure count of the entry, or -1 when there is none.
    long Count(const NuviIpLockAddr &a, const char *name = nullptr)
    {
        u32 count = 0;
        u32 locked = 0;
        return nuvi_antiattack_get_node_info_by_ip(table, &a, name, &count, &locked) == 0 ? (long)count : -1;
    }
};

TEST_F(LockOut, ThresholdLocksAndTheLockTimeFreesAgain)
{
    Make(8, kHour, 3);
    const NuviIpLockAddr a = V4(10, 0, 0, 1);
    for (u32 i = 1; i <= 3; i++) {
        EXPECT_EQ(0u, nuvi_antiattack_is_ip_locked(table, &a, 0, nullptr)) << i;
        EXPECT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, nullptr, nullptr, nullptr));
    }
    EXPECT_EQ(1u, nuvi_antiattack_is_ip_locked(table, &a, 0, nullptr));
    u32 count = 0;
    u32 locked = 0;
    ASSERT_EQ(0u, nuvi_antiattack_get_node_info_by_ip(table, &a, nullptr, &count, &locked));
    EXPECT_EQ(3u, count);
    EXPECT_EQ(1u, locked);

    // A shorter lock time on the same table: the entry expires once its age passes it.
    ASSERT_EQ(0u, nuvi_antiattack_iplock_init(8, 0, 3, 0, &table));
    EXPECT_TRUE(WaitFor([&] { return nuvi_antiattack_is_ip_locked(table, &a, 0, nullptr) == 0; }));
    EXPECT_EQ(-1, Count(a));
}

TEST_F(LockOut, IPv6AndNamesMakeSeparateEntries)
{
    Make(8, kHour, 2);
    NuviIpLockAddr v6{};
    v6.kind = NUVI_IPLOCK_KIND_IPV6;
    v6.addr[0] = 10;
    v6.addr[15] = 1;
    NuviIpLockAddr v6b = v6;
    v6b.addr[15] = 2;
    const NuviIpLockAddr v4 = V4(10);
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &v6, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, Count(v6));
    EXPECT_EQ(-1, Count(v6b));  // same first word, other address
    EXPECT_EQ(-1, Count(v4));   // same bytes, other kind

    const NuviIpLockAddr a = V4(192, 168, 0, 9);
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, "alice", nullptr, nullptr));
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, "bob", nullptr, nullptr));
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, "bob", nullptr, nullptr));
    EXPECT_EQ(1, Count(a, "alice"));
    EXPECT_EQ(2, Count(a, "bob"));
    EXPECT_EQ(-1, Count(a, "carol"));
    EXPECT_EQ(1u, nuvi_antiattack_is_ip_locked(table, &a, 0, "bob"));
    EXPECT_EQ(0u, nuvi_antiattack_is_ip_locked(table, &a, 0, "alice"));

    EXPECT_EQ(0u, nuvi_antiattack_unlocked_ip(table, &a, "bob"));
    EXPECT_EQ(-1, Count(a, "bob"));
    EXPECT_EQ(1, Count(a, "alice"));
    EXPECT_EQ(0u, nuvi_antiattack_unlocked_ip(table, &a, "bob"));
}

TEST_F(LockOut, FullTableEvictsAnEntry)
{
    Make(2, kHour, 5);
    // Buckets are the first address word modulo 2 (little-endian words).
    const NuviIpLockAddr a = V4(1), b = V4(2), c = V4(3);
    u32 kicked = 9;
    NuviIpLockAddr out{};
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, nullptr, &kicked, &out));
    EXPECT_EQ(0u, kicked);
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &b, nullptr, &kicked, &out));
    EXPECT_EQ(0u, kicked);
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &c, nullptr, &kicked, &out));
    EXPECT_EQ(1u, kicked);
    ASSERT_TRUE(out.addr[0] == 1 || out.addr[0] == 2);
    EXPECT_EQ(-1, Count(out));
    EXPECT_EQ(1, Count(c));
    EXPECT_EQ(1, Count(out.addr[0] == 1 ? b : a));
}

i32 FailDraw(u8 *, u32) { return 1; }

TEST_F(LockOut, EvictionFailsWhenTheDrawFails)
{
    Make(1, kHour, 5);
    const NuviIpLockAddr a = V4(1), b = V4(2);
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, nullptr, nullptr, nullptr));
    NUVI_CPYPT_SetGenRandomCallBack(FailDraw);
    u32 kicked = 0;
    EXPECT_EQ(1u, nuvi_antiattack_add_lock_ip(table, &b, nullptr, &kicked, nullptr));
    NUVI_CPYPT_SetGenRandomCallBack(nullptr);
    EXPECT_EQ(1u, kicked);
    EXPECT_EQ(1, Count(a));
    EXPECT_EQ(-1, Count(b));
}

TEST_F(LockOut, SearchDropsAnExpiredNeighbourInTheSameBucket)
{
    Make(4, kHour, 5);
    const NuviIpLockAddr a = V4(1), b = V4(5);  // both in bucket 1
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &b, nullptr, nullptr, nullptr));
    const u32 bAdded = PLOV_GetSysRunTime();
    ASSERT_TRUE(WaitFor([&] { return PLOV_GetSysRunTime() - bAdded > 1000; }));
    const u32 before = PLOV_GetSysRunTime();
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, nullptr, nullptr, nullptr));
    // A lock time shorter than b's age and longer than a's.
    ASSERT_EQ(0u, nuvi_antiattack_iplock_init(4, before - bAdded - 1, 5, 0, &table));
    EXPECT_EQ(2, Count(a));
    EXPECT_EQ(-1, Count(b));
    // The freed entry is usable again.
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &b, nullptr, nullptr, nullptr));
    EXPECT_EQ(1, Count(b));
}

std::vector<std::string> g_unlocked;
void OnUnlock(const NuviIpLockAddr *addr, const char *name)
{
    g_unlocked.push_back(std::to_string(addr->addr[0]) + "/" + (name == nullptr ? "-" : name));
}

TEST_F(LockOut, TimedUnlockReportsEveryExpiredEntry)
{
    Make(4, kHour, 1);
    const NuviIpLockAddr a = V4(1), b = V4(2), c = V4(5);
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, "x", nullptr, nullptr));
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &b, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &c, nullptr, nullptr, nullptr));
    g_unlocked.clear();
    EXPECT_EQ(0u, nuvi_antiattack_timed_unlock(table, OnUnlock));
    EXPECT_TRUE(g_unlocked.empty());
    ASSERT_EQ(0u, nuvi_antiattack_iplock_init(4, 0, 1, 0, &table));
    const u32 t0 = PLOV_GetSysRunTime();
    ASSERT_TRUE(WaitFor([&] { return PLOV_GetSysRunTime() - t0 > 1; }));
    EXPECT_EQ(0u, nuvi_antiattack_timed_unlock(table, OnUnlock));
    std::sort(g_unlocked.begin(), g_unlocked.end());
    EXPECT_EQ((std::vector<std::string>{ "1/x", "2/-", "5/-" }), g_unlocked);
    EXPECT_EQ(-1, Count(a, "x"));
    EXPECT_EQ(1u, nuvi_antiattack_timed_unlock(nullptr, OnUnlock));
}

TEST_F(LockOut, CheckedQueriesAreThrottled)
{
    Make(4, kHour, 5, kHour);
    const NuviIpLockAddr unknown = V4(99);
    (void)nuvi_antiattack_is_ip_locked(table, &unknown, 1, nullptr);
    EXPECT_EQ(1u, nuvi_antiattack_is_ip_locked(table, &unknown, 1, nullptr));
    EXPECT_EQ(0u, nuvi_antiattack_is_ip_locked(table, &unknown, 0, nullptr));
}

TEST_F(LockOut, ReInitKeepsEntriesFindable)
{
    Make(8, kHour, 5);
    const NuviIpLockAddr a = V4(7), b = V4(12);
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &a, "n", nullptr, nullptr));
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &b, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, nuvi_antiattack_iplock_init(3, kHour, 2, 0, &table));
    EXPECT_EQ(1, Count(a, "n"));
    EXPECT_EQ(1, Count(b));
    ASSERT_EQ(0u, nuvi_antiattack_iplock_init(100, kHour, 2, 0, &table));  // never above the capacity made
    ASSERT_EQ(0u, nuvi_antiattack_add_lock_ip(table, &b, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, nuvi_antiattack_is_ip_locked(table, &b, 0, nullptr));
    EXPECT_EQ(1u, nuvi_antiattack_iplock_init(0, kHour, 2, 0, &table));
    EXPECT_EQ(1u, nuvi_antiattack_iplock_init(4, kHour, 2, 0, nullptr));
    EXPECT_EQ(1u, nuvi_antiattack_add_lock_ip(nullptr, &a, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, nuvi_antiattack_is_ip_locked(nullptr, &a, 0, nullptr));
}

std::vector<std::string> g_aaLines;
void CaptureAa(const char *text) { g_aaLines.emplace_back(text); }

TEST(LockOutLog, LinesUpToTheLevelThreshold)
{
    nuvi_antiattack_register_logfunc(CaptureAa);
    ANTI_ATTACK_LOG(5, "kept %d", 5);
    ANTI_ATTACK_LOG(6, "dropped");
    ANTI_ATTACK_LOG(0, "%s", std::string(700, 'y').c_str());
    nuvi_antiattack_register_logfunc(nullptr);
    ANTI_ATTACK_LOG(0, "dropped");
    ASSERT_EQ(2u, g_aaLines.size());
    EXPECT_EQ("kept 5", g_aaLines[0]);
    EXPECT_EQ(511u, g_aaLines[1].size());
}

}  // namespace
