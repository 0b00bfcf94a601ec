// Customisation paths: canonical roots, refusals and the handed-out copies.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "om_cust_util.h"

namespace {

using nuvi::testing::TempDir;

using Setter = u32 (*)(const char *, u32);
using Getter = const char *(*)();

struct Root {
    const char *name;
    Setter set;
    Getter get;
};

const Root kRoots[] = {
    {"configuration", NuviOmCustUtilSetCfgPath, NuviOmCustUtilGetCfgPath},
    {"storage", NuviOmCustUtilSetStoragePath, NuviOmCustUtilGetStoragePath},
};

u32 Set(const Root &root, const std::string &path)
{
    return root.set(path.c_str(), static_cast<u32>(path.size() + 1));
}

// Makes a folder below base whose canonical path has exactly length characters.
std::string FolderOfLength(const std::string &base, size_t length)
{
    std::string path = base;
    while (path.size() < length) {
        size_t part = std::min<size_t>(length - path.size() - 1, 50);
        path += "/" + std::string(part, 'd');
        mkdir(path.c_str(), 0700);
    }
    return path;
}

TEST(CustUtil, UnsetRootsAreEmptyTextsNeverNull)
{
    // The first use of the library in this process.
    for (const Root &root : kRoots) {
        const char *text = root.get();
        ASSERT_NE(nullptr, text) << root.name;
        EXPECT_STREQ("", text) << root.name;
    }
}

TEST(CustUtil, StoresTheCanonicalForm)
{
    TempDir dir;
    std::string real = dir.file("real");
    mkdir(real.c_str(), 0700);
    mkdir(dir.file("real/sub").c_str(), 0700);
    symlink(real.c_str(), dir.file("link").c_str());
    char canon[PATH_MAX];
    ASSERT_NE(nullptr, realpath(real.c_str(), canon));
    const std::string spellings[] = {real + "/", real + "/sub/..", real + "/./", dir.file("link"), dir.file("link/")};
    for (const Root &root : kRoots) {
        for (const std::string &path : spellings) {
            ASSERT_EQ(NUVI_OM_CUST_OK, Set(root, path)) << root.name << " " << path;
            EXPECT_STREQ(canon, root.get()) << root.name << " " << path;
        }
    }
}

TEST(CustUtil, RefusalsKeepThePreviousRoot)
{
    TempDir dir;
    char canon[PATH_MAX];
    ASSERT_NE(nullptr, realpath(dir.path().c_str(), canon));
    std::string fits = FolderOfLength(canon, 191);
    std::string tooLong = FolderOfLength(canon, 192);
    ASSERT_EQ(191u, fits.size());
    ASSERT_EQ(192u, tooLong.size());
    for (const Root &root : kRoots) {
        ASSERT_EQ(NUVI_OM_CUST_OK, Set(root, dir.path()));
        struct {
            const char *what;
            const char *path;
            u32 pathLen;
            u32 result;
        } cases[] = {
            {"null path", nullptr, 5, NUVI_OM_CUST_NULL_PATH},
            {"length 193 with a short text", "/tmp", 193, NUVI_OM_CUST_REFUSED},
            {"missing path", "/nonexistent/nuvi/root", 23, NUVI_OM_CUST_REFUSED},
            {"canonical form of 192 characters", tooLong.c_str(), 193, NUVI_OM_CUST_REFUSED},
        };
        for (const auto &c : cases) {
            EXPECT_EQ(c.result, root.set(c.path, c.pathLen)) << root.name << ": " << c.what;
            EXPECT_STREQ(canon, root.get()) << root.name << ": " << c.what;
        }
        EXPECT_EQ(NUVI_OM_CUST_OK, root.set(fits.c_str(), NUVI_OM_CUST_PATH_SIZE)) << "192 is accepted";
        EXPECT_EQ(fits, root.get());
    }
}

TEST(CustUtil, ASecondSetReplacesTheRootInTheSameBuffer)
{
    TempDir a, b;
    for (const Root &root : kRoots) {
        ASSERT_EQ(NUVI_OM_CUST_OK, Set(root, a.path()));
        const char *first = root.get();
        std::string firstText = first;
        ASSERT_EQ(NUVI_OM_CUST_OK, Set(root, b.path()));
        const char *second = root.get();
        EXPECT_EQ(first, second) << "one out buffer per getter";
        EXPECT_NE(firstText, std::string(second));
    }
    char cfg[PATH_MAX];
    ASSERT_NE(nullptr, realpath(b.path().c_str(), cfg));
    EXPECT_STREQ(cfg, NuviOmCustUtilGetCfgPath()) << "the roots are kept apart";
    EXPECT_NE(NuviOmCustUtilGetCfgPath(), NuviOmCustUtilGetStoragePath());
}

// Readers on several threads while another thread keeps replacing the
// root: every reader gets one whole root, in a buffer no other thread
// writes. Under ThreadSanitizer a shared buffer or an unguarded root is
// reported as a race.
TEST(CustUtil, RootsReadOnManyThreadsWhileOneSetsThemStayWhole)
{
    TempDir a, b;
    char canonA[PATH_MAX];
    char canonB[PATH_MAX];
    ASSERT_NE(nullptr, realpath(a.path().c_str(), canonA));
    ASSERT_NE(nullptr, realpath(b.path().c_str(), canonB));
    const std::string texts[] = {canonA, canonB};
    ASSERT_EQ(texts[0].size(), texts[1].size()) << "a torn copy would be neither";
    constexpr int kReaders = 4;
    constexpr int kReads = 2000;
    constexpr int kSets = 200;
    for (const Root &root : kRoots) {
        ASSERT_EQ(NUVI_OM_CUST_OK, Set(root, a.path()));
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kReaders; ++i) {
            threads.emplace_back([&] {
                for (int n = 0; n < kReads; ++n) {
                    const char *text = root.get();
                    if (text == nullptr || (texts[0] != text && texts[1] != text)) {
                        bad.fetch_add(1);
                    }
                }
            });
        }
        threads.emplace_back([&] {
            for (int n = 0; n < kSets; ++n) {
                if (Set(root, n % 2 == 0 ? a.path() : b.path()) != NUVI_OM_CUST_OK) {
                    bad.fetch_add(1);
                }
            }
        });
        for (auto &t : threads) {
            t.join();
        }
        EXPECT_EQ(0, bad.load()) << root.name;
        EXPECT_EQ(texts[1], root.get()) << root.name << ": the last set wins";
    }
}

}  // namespace
