// Named shared-memory regions: naming, mapping by full name from another
// process, release, name checks and the peer check.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/wait.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "os_shmem.h"

namespace {

using nuvi::testing::ExpectChildPasses;

using nuvi::testing::ShmEntries;

// Base names carry the pid so parallel test programs never meet.
std::string Base(const char *tag)
{
    return nuvi::testing::UniqueName(tag);
}

class ShmemTest : public ::testing::Test {
protected:
    const std::string base = Base("shmt");

    void TearDown() override
    {
        OsSharememSetCheckHandle(nullptr);
        EXPECT_TRUE(ShmEntries(base + "_").empty()) << ShmEntries(base + "_")[0];
    }

    OsShmInfo Create(u32 size, const std::string &name = "")
    {
        OsSharememReq req{};
        strcpy(req.name, (name.empty() ? base : name).c_str());
        req.size = size;
        OsShmInfo info{};
        EXPECT_EQ(0, OsSharememCreate(&req, &info));
        return info;
    }
};

TEST_F(ShmemTest, CreateFormsTheFullNameAndAZeroedPrivateRegion)
{
    OsShmInfo info = Create(10000);
    ASSERT_NE(nullptr, info.address);
    EXPECT_EQ(10000u, info.size);
    std::string name = info.name;
    EXPECT_EQ(0u, name.find(base + OS_SHAREMEM_NAME_MARK)) << name;
    EXPECT_NE(0u, info.blockNumber);
    const u8 *bytes = static_cast<const u8 *>(info.address);
    for (u32 i = 0; i < info.size; i++) {
        ASSERT_EQ(0, bytes[i]) << i;
    }
    struct stat st;
    ASSERT_EQ(0, stat(("/dev/shm/" + name).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(10000, st.st_size);

    OsShmInfo second = Create(16);
    EXPECT_STRNE(info.name, second.name);
    EXPECT_EQ(0, OsSharememFree(&second));
    EXPECT_EQ(0, OsSharememFree(&info));
}

TEST_F(ShmemTest, ChildMapsTheRegionByItsFullNameAndSharesItsBytes)
{
    OsShmInfo info = Create(4096);
    ASSERT_NE(nullptr, info.address);
    strcpy(static_cast<char *>(info.address), "from parent");
    const std::string name = info.name;
    ExpectChildPasses([&] {
        OsShmInfo mine{};
        ASSERT_EQ(0, OsSharememGetHandle(name.c_str(), &mine));
        EXPECT_EQ(4096u, mine.size);
        EXPECT_EQ(name, mine.name);
        EXPECT_STREQ("from parent", static_cast<char *>(mine.address));
        strcpy(static_cast<char *>(mine.address) + 100, "from child");
    });
    EXPECT_STREQ("from child", static_cast<char *>(info.address) + 100);
    EXPECT_EQ(0, OsSharememFree(&info));
    EXPECT_EQ(nullptr, info.address);
    OsShmInfo again{};
    EXPECT_EQ(OS_SHAREMEM_NOT_FOUND, OsSharememGetHandle(name.c_str(), &again));
}

TEST_F(ShmemTest, FreeByAnyUserReleasesTheNameOthersKeepTheirMapping)
{
    OsShmInfo info = Create(64);
    const std::string name = info.name;
    ExpectChildPasses([&] {
        OsShmInfo mine{};
        ASSERT_EQ(0, OsSharememGetHandle(name.c_str(), &mine));
        EXPECT_EQ(0, OsSharememFree(&mine));
    });
    OsShmInfo again{};
    EXPECT_EQ(OS_SHAREMEM_NOT_FOUND, OsSharememGetHandle(name.c_str(), &again));
    static_cast<char *>(info.address)[0] = 1; /* still mapped here */
    EXPECT_EQ(0, OsSharememFree(&info));     /* the name is gone already: still success */
}

TEST_F(ShmemTest, GetHandleChecksTheName)
{
    std::string tooLong = base + OS_SHAREMEM_NAME_MARK + std::string(95, 'x');
    struct Case {
        const char *name;
        int result;
    } cases[] = {
        {nullptr, OS_SHAREMEM_ERR_PARAM},
        {"", OS_SHAREMEM_ERR_PARAM},
        {"a/b_ashmem#1.1", OS_SHAREMEM_ERR_PARAM},
        {"../x_ashmem#1.1", OS_SHAREMEM_ERR_PARAM},
        {"x_ashmem#..", OS_SHAREMEM_ERR_PARAM},
        {tooLong.c_str(), OS_SHAREMEM_ERR_PARAM},
        {"shm-without-the-mark", OS_SHAREMEM_NOT_FOUND},
        {"nosuch_ashmem#1.1", OS_SHAREMEM_NOT_FOUND},
    };
    for (const Case &c : cases) {
        OsShmInfo info{};
        info.address = &info;
        EXPECT_EQ(c.result, OsSharememGetHandle(c.name, &info)) << (c.name ? c.name : "(null)");
        EXPECT_EQ(nullptr, info.address);
    }
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememGetHandle("x_ashmem#1.1", nullptr));
}

TEST_F(ShmemTest, CreateRefusesBadRequests)
{
    struct Case {
        const char *what;
        std::string name;
        u32 size;
    } cases[] = {
        {"size 0", base, 0},
        {"slash", base + "/x", 16},
        {"dot dot", base + "..x", 16},
    };
    for (const Case &c : cases) {
        OsSharememReq req{};
        strcpy(req.name, c.name.c_str());
        req.size = c.size;
        OsShmInfo info{};
        info.address = &info;
        EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememCreate(&req, &info)) << c.what;
        EXPECT_EQ(nullptr, info.address) << c.what;
    }
    OsSharememReq unterminated;
    memset(unterminated.name, 'a', sizeof(unterminated.name));
    unterminated.size = 16;
    OsShmInfo info{};
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememCreate(&unterminated, &info));
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememCreate(nullptr, &info));
    OsSharememReq req{};
    req.size = 16;
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememCreate(&req, nullptr));
}

TEST_F(ShmemTest, FreeChecksItsDescriptor)
{
    OsShmInfo info = Create(64);
    OsShmInfo bad = info;
    strcpy(bad.name, "../etc_ashmem#1.1");
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememFree(&bad));
    bad = info;
    bad.size = 0;
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememFree(&bad));
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememFree(nullptr));
    EXPECT_EQ(0, OsSharememFree(&info));
    EXPECT_EQ(OS_SHAREMEM_ERR_PARAM, OsSharememFree(&info)); /* address cleared by the first free */
}

u32 g_askedUid;
bool g_admit;
bool Check(u32 uid)
{
    g_askedUid = uid;
    return g_admit;
}

TEST_F(ShmemTest, PeerCheckDecidesOnTheRegionOwner)
{
    OsShmInfo info = Create(64);
    OsSharememSetCheckHandle(Check);
    g_askedUid = 0xffffffffu;
    g_admit = false;
    OsShmInfo mine{};
    EXPECT_EQ(OS_SHAREMEM_ERR_DENIED, OsSharememGetHandle(info.name, &mine));
    EXPECT_EQ(nullptr, mine.address);
    EXPECT_EQ(static_cast<u32>(geteuid()), g_askedUid);

    g_admit = true;
    ASSERT_EQ(0, OsSharememGetHandle(info.name, &mine));
    EXPECT_EQ(0, munmap(mine.address, mine.size));

    OsSharememSetCheckHandle(nullptr);
    g_admit = false;
    ASSERT_EQ(0, OsSharememGetHandle(info.name, &mine));
    EXPECT_EQ(0, munmap(mine.address, mine.size));
    EXPECT_EQ(0, OsSharememFree(&info));
}

// A name whose creator ended without freeing it is released by the next
// process that creates a region; names of live creators and names this
// library did not form stay.
TEST_F(ShmemTest, FirstCreateReleasesNamesOfEndedCreators)
{
    int up[2];
    int hold[2];
    ASSERT_EQ(0, pipe(up));
    ASSERT_EQ(0, pipe(hold));
    auto creator = [&](const std::string &name, bool stay) {
        pid_t pid = fork();
        if (pid == 0) {
            close(hold[1]); /* a parent that fails lets a staying child go */
            OsSharememReq req{};
            strcpy(req.name, name.c_str());
            req.size = 64;
            OsShmInfo info{};
            char done = OsSharememCreate(&req, &info) == 0 ? 'y' : 'n';
            (void)!write(up[1], &done, 1);
            if (stay) {
                (void)!read(hold[0], &done, 1);
            }
            _exit(0); /* no free, like a crash */
        }
        char done = 0;
        EXPECT_EQ(1, read(up[0], &done, 1));
        EXPECT_EQ('y', done);
        return pid;
    };
    pid_t live = creator(base + "_live", true); /* first: a creator sweeps too */
    pid_t ended = creator(base + "_ended", false);
    ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
    const std::string odd = "/" + base + "_odd" + OS_SHAREMEM_NAME_MARK + "x.1";
    int fd = shm_open(odd.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_LE(0, fd);
    close(fd);
    // The ended creator's name is there unless another process's first
    // create (a test program running beside this one) released it already.
    EXPECT_LE(ShmEntries(base + "_ended").size(), 1u);

    ExpectChildPasses([&] {
        OsShmInfo mine = Create(16);
        ASSERT_NE(nullptr, mine.address);
        EXPECT_EQ(0, OsSharememFree(&mine));
    });
    EXPECT_TRUE(ShmEntries(base + "_ended").empty());
    EXPECT_EQ(1u, ShmEntries(base + "_live").size());
    EXPECT_EQ(1u, ShmEntries(base + "_odd").size());

    char go = 'g';
    EXPECT_EQ(1, write(hold[1], &go, 1));
    EXPECT_EQ(live, waitpid(live, nullptr, 0));
    for (const std::string &left : ShmEntries(base + "_")) {
        EXPECT_EQ(0, shm_unlink(("/" + left).c_str())) << left;
    }
    for (int p : {up[0], up[1], hold[0], hold[1]}) {
        close(p);
    }
}

}  // namespace
