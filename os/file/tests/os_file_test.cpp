// Files, directories, space and the dynamic loader.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <mntent.h>
#include <stdint.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "os_file.h"

namespace {

using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WriteFile;

// Reduces a pointer to 0 or 1, so calls that return pointers fit the same table of long results as
// the others.
long Ptr(const void *p) { return p == nullptr ? 0 : 1; }

// The mask can be read only by setting it, so it is put back at once. It belongs to the whole
// process: a file created by another thread between the two calls would get no mask.
mode_t CurrentUmask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Neighbouring bytes differ (7, 138, 13, ...), so a byte lost or shifted in a copy shows up in the
// comparison.
std::string Pattern(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i++) {
        data[i] = static_cast<char>((i * 131u + 7u) & 0xff);
    }
    return data;
}

// Each refused argument gives its result without calling the platform,
// so errno keeps what it held.
TEST(OsFile, RefusedArgumentsGiveTheirResultAndLeaveErrno)
{
    TempDir tmp;
    std::string file = tmp.file("f");
    WriteFile(file, "x");
    // A real stream and a real descriptor, so in the cases that use them the other argument is the
    // only reason for the refusal.
    FILE *f = fopen(file.c_str(), "r");
    ASSERT_NE(nullptr, f);
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct dirent **list = nullptr;
    struct dirent entry {};
    // The comparison functions take pointers to entry pointers, as scandir passes them. This
    // allows two kinds of null: no pointer at all, and a pointer to a null entry.
    const struct dirent *entryPtr = &entry;
    const struct dirent *nullEntry = nullptr;
    OsFileStat st;
    OsSpaceInfo space;
    u32 size = 0;
    char buf[16];
    fpos_t pos;
    // Read through volatile, the null and empty formats are not constants the compiler's printf
    // format check could see.
    const char *volatile noFormat = nullptr;
    const char *volatile emptyFormat = "";

    // Each call is wrapped to return long, so int, pointer and void functions share one loop. Void
    // functions return a fixed 0: for them the test is that they come back and leave errno alone.
    struct Case {
        const char *call;
        std::function<long()> run;
        long expected;
    } cases[] = {
        {"OsOpenDir(null)", [] { return Ptr(OsOpenDir(nullptr)); }, 0},
        {"OsReadDir(null)", [] { return Ptr(OsReadDir(nullptr)); }, 0},
        {"OsCloseDir(null)", [] { return long{OsCloseDir(nullptr)}; }, -1},
        {"OsDirFd(null)", [] { return long{OsDirFd(nullptr)}; }, -1},
        {"OsTellDir(null)", [] { return OsTellDir(nullptr); }, -1},
        {"OsRewindDir(null)", [] { OsRewindDir(nullptr); return 0L; }, 0},
        {"OsSeekDir(null)", [] { OsSeekDir(nullptr, 3); return 0L; }, 0},
        {"OsScanDir(null path)", [&] { return long{OsScanDir(nullptr, &list, nullptr, nullptr)}; }, -1},
        {"OsScanDir(null list)", [&] { return long{OsScanDir(tmp.path().c_str(), nullptr, nullptr, nullptr)}; }, -1},
        {"OsDestoryNameList(null)", [] { OsDestoryNameList(nullptr, 5); return 0L; }, 0},
        {"OsAlphasort(null, b)", [&] { return long{OsAlphasort(nullptr, &entryPtr)}; }, -1},
        {"OsAlphasort(&null, b)", [&] { return long{OsAlphasort(&nullEntry, &entryPtr)}; }, -1},
        {"OsAlphasort(a, null)", [&] { return long{OsAlphasort(&entryPtr, nullptr)}; }, 1},
        {"OsVersionsort(null, b)", [&] { return long{OsVersionsort(nullptr, &entryPtr)}; }, -1},
        {"OsVersionsort(a, null)", [&] { return long{OsVersionsort(&entryPtr, nullptr)}; }, 1},
        {"OsVersionsort(a, b)", [&] { return long{OsVersionsort(&entryPtr, &entryPtr)}; }, 0},
        {"OsMkDir(\"\")", [] { return long{OsMkDir("", 0700)}; }, -1},
        {"OsMkDir(null)", [] { return long{OsMkDir(nullptr, 0700)}; }, -1},
        {"OsRmDir(\"\")", [] { return long{OsRmDir("")}; }, -1},
        {"OsChDir(\"\")", [] { return long{OsChDir("")}; }, -1},
        {"OsGetCwd(null)", [] { return Ptr(OsGetCwd(nullptr, 64)); }, 0},
        {"OsAccess(\"\")", [] { return long{OsAccess("", F_OK)}; }, -1},
        {"OsRemove(null)", [] { return long{OsRemove(nullptr)}; }, -1},
        {"OsCreat(\"\")", [] { return long{OsCreat("", 0600)}; }, -1},
        {"OsRename(\"\", to)", [&] { return long{OsRename("", file.c_str())}; }, -1},
        {"OsRename(from, null)", [&] { return long{OsRename(file.c_str(), nullptr)}; }, -1},
        {"OsSymlink(null, link)", [&] { return long{OsSymlink(nullptr, "x")}; }, -1},
        {"OsSymlink(target, \"\")", [&] { return long{OsSymlink(file.c_str(), "")}; }, -1},
        {"OsRelPath(size 0)", [&] { return long{OsRelPath(file.c_str(), buf, 0)}; }, 1},
        {"OsRelPath(size -1)", [&] { return long{OsRelPath(file.c_str(), buf, -1)}; }, 1},
        {"OsRelPath(null out)", [&] { return long{OsRelPath(file.c_str(), nullptr, 16)}; }, 1},
        {"OsRelPath(null path)", [&] { return long{OsRelPath(nullptr, buf, 16)}; }, 1},
        {"OsCopyFile(null, to)", [&] { return long{OsCopyFile(nullptr, file.c_str())}; }, -1},
        {"OsCopyFile(from, null)", [&] { return long{OsCopyFile(file.c_str(), nullptr)}; }, -1},
        {"OsGetStat(null path)", [&] { return long{OsGetStat(nullptr, &st)}; }, -1},
        {"OsGetStat(null record)", [&] { return long{OsGetStat(file.c_str(), nullptr)}; }, -1},
        {"OsFStat(null record)", [&] { return long{OsFStat(fd, nullptr)}; }, -1},
        {"OsGetFileSize(\"\")", [&] { return long{OsGetFileSize("", &size)}; }, -1},
        {"OsGetFileSize(null out)", [&] { return long{OsGetFileSize(file.c_str(), nullptr)}; }, -1},
        {"OsGetFreeSpace(null out)", [&] { return long{OsGetFreeSpace(file.c_str(), nullptr)}; }, -1},
        {"OsGetSpaceInfo(null path)", [&] { return long{OsGetSpaceInfo(nullptr, &space)}; }, -1},
        {"OsGetSpaceInfo(null out)", [&] { return long{OsGetSpaceInfo(file.c_str(), nullptr)}; }, -1},
        {"OsFopen(\"\", mode)", [] { return Ptr(OsFopen("", "r")); }, 0},
        {"OsFopen(path, \"\")", [&] { return Ptr(OsFopen(file.c_str(), "")); }, 0},
        {"OsFopen(path, null)", [&] { return Ptr(OsFopen(file.c_str(), nullptr)); }, 0},
        {"OsFclose(null)", [] { return long{OsFclose(nullptr)}; }, -1},
        {"OsFflush(null)", [] { return long{OsFflush(nullptr)}; }, -1},
        {"OsFgetc(null)", [] { return long{OsFgetc(nullptr)}; }, -1},
        {"OsFeof(null)", [] { return long{OsFeof(nullptr)}; }, -1},
        {"OsFerror(null)", [] { return long{OsFerror(nullptr)}; }, -1},
        {"OsFileno(null)", [] { return long{OsFileno(nullptr)}; }, -1},
        {"OsFputc(null)", [] { return long{OsFputc('a', nullptr)}; }, -1},
        {"OsFputs(null text)", [&] { return long{OsFputs(nullptr, f)}; }, -1},
        {"OsFputs(null stream)", [] { return long{OsFputs("a", nullptr)}; }, -1},
        {"OsFgets(null buf)", [&] { return Ptr(OsFgets(nullptr, 4, f)); }, 0},
        {"OsFgets(null stream)", [&] { return Ptr(OsFgets(buf, 4, nullptr)); }, 0},
        {"OsFread(null buf)", [&] { return static_cast<long>(OsFread(nullptr, 1, 1, f)); }, 0},
        {"OsFwrite(null stream)", [&] { return static_cast<long>(OsFwrite("a", 1, 1, nullptr)); }, 0},
        {"OsFseek(null)", [] { return long{OsFseek(nullptr, 0, SEEK_SET)}; }, -1},
        {"OsFtell(null)", [] { return OsFtell(nullptr); }, -1},
        {"OsRewind(null)", [] { OsRewind(nullptr); return 0L; }, 0},
        {"OsClearerr(null)", [] { OsClearerr(nullptr); return 0L; }, 0},
        {"OsFgetpos(null stream)", [&] { return long{OsFgetpos(nullptr, &pos)}; }, -1},
        {"OsFgetpos(null pos)", [&] { return long{OsFgetpos(f, nullptr)}; }, -1},
        {"OsFsetpos(null pos)", [&] { return long{OsFsetpos(f, nullptr)}; }, -1},
        {"OsFprintf(null stream)", [] { return long{OsFprintf(nullptr, "%d", 1)}; }, -1},
        {"OsFprintf(null format)", [&] { return long{OsFprintf(f, noFormat)}; }, -1},
        {"OsFprintf(empty format)", [&] { return long{OsFprintf(f, emptyFormat)}; }, -1},
        {"OsVprintf(null format)", [&] { return long{OsVprintf(noFormat)}; }, -1},
        {"OsOpen(\"\")", [] { return long{OsOpen("", O_RDONLY, 0)}; }, -1},
        {"OsRead(null buf)", [&] { return static_cast<long>(OsRead(fd, nullptr, 1)); }, -1},
        {"OsWrite(null data)", [&] { return static_cast<long>(OsWrite(fd, nullptr, 1)); }, -1},
        {"OsDLibraryOpen(null)", [] { return Ptr(OsDLibraryOpen(nullptr)); }, 0},
        {"OsDLibrarySym(null handle)", [] { return Ptr(OsDLibrarySym(nullptr, "strlen")); }, 0},
        {"OsDLibraryClose(null)", [] { return long{OsDLibraryClose(nullptr)}; }, -1},
    };
    for (const auto &c : cases) {
        // 4242 is no Linux error number, so a platform call that fails would replace it. It is set
        // anew for each case, so one failure does not spill into the next.
        errno = 4242;
        EXPECT_EQ(c.expected, c.run()) << c.call;
        EXPECT_EQ(4242, errno) << c.call << " reached the platform";
    }
    // The refused calls were given these outputs and must not have written to them.
    EXPECT_EQ(0u, size);
    EXPECT_EQ(nullptr, list);
    close(fd);
    fclose(f);
}

TEST(OsFile, RelPathNeedsRoomForTheTerminator)
{
    TempDir tmp;
    ASSERT_EQ(0, mkdir(tmp.file("dir").c_str(), 0700));
    WriteFile(tmp.file("dir/target"), "x");
    ASSERT_EQ(0, symlink("dir/target", tmp.file("link").c_str()));
    // Given null, realpath allocates the result, which is why it is copied and freed.
    char *real = realpath(tmp.file("dir/target").c_str(), nullptr);
    ASSERT_NE(nullptr, real);
    std::string canonical = real;
    free(real);
    int n = static_cast<int>(canonical.size());
    // The path needs both kinds of work: "dir/.." has to be folded away and the link followed to
    // dir/target.
    std::string messy = tmp.path() + "/dir/../link";

    std::vector<char> out(n + 2, 'z');
    // The three sizes around the length n separate the results: n - 1 is refused up front with 1,
    // n passes the length test but fails in the copy with -1, and n + 1 just holds the terminator.
    EXPECT_EQ(-1, OsRelPath(messy.c_str(), out.data(), n));
    EXPECT_EQ('\0', out[0]) << "a failed copy leaves an empty text";
    EXPECT_EQ(0, OsRelPath(messy.c_str(), out.data(), n + 1));
    EXPECT_EQ(canonical, std::string(out.data()));
    EXPECT_EQ(1, OsRelPath(messy.c_str(), out.data(), n - 1));
    // The buffer is large enough here, so the 1 comes from the path that does not resolve.
    EXPECT_EQ(1, OsRelPath(tmp.file("missing").c_str(), out.data(), n + 2));
}

// Gives each test a fresh folder and two names in it; neither file exists until a test writes it.
// tmp must stay the first member, because members are initialised in order and the two paths are
// built from it.
class OsCopyFileTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string src = tmp.file("src");
    std::string dst = tmp.file("dst");
};

TEST_F(OsCopyFileTest, CopiesContentAndPermissionBits)
{
    // The sizes sit around the copy's chunk of 5120 bytes: no data, a single byte, exactly one
    // chunk, three chunks and 17 bytes, and 200000, which is 39 chunks and 320 bytes.
    struct {
        size_t size;
        mode_t mode;
    } cases[] = {{0, 0640}, {1, 0600}, {5120, 0751}, {5120 * 3 + 17, 0700}, {200000, 0644}};
    mode_t mask = CurrentUmask();
    for (const auto &c : cases) {
        std::string data = Pattern(c.size);
        // The mode is applied only when the destination is created, so the file of the previous
        // round has to go first.
        unlink(dst.c_str());
        WriteFile(src, data);
        ASSERT_EQ(0, chmod(src.c_str(), c.mode));
        EXPECT_EQ(0, OsCopyFile(src.c_str(), dst.c_str())) << c.size;
        EXPECT_EQ(data, ReadFile(dst)) << c.size;
        struct stat st;
        ASSERT_EQ(0, stat(dst.c_str(), &st));
        // The umask of the test process is taken off the expected bits. Under umask 027, for
        // example, 0751 becomes 0750.
        EXPECT_EQ(c.mode & ~mask, st.st_mode & 07777) << c.size;
    }
}

TEST_F(OsCopyFileTest, ReplacesLongerDestinationAndFollowsSourceLink)
{
    WriteFile(src, "short");
    // Without truncation the 5 new bytes would be followed by 9995 old ones.
    WriteFile(dst, std::string(10000, 'x'));
    std::string link = tmp.file("link");
    ASSERT_EQ(0, symlink(src.c_str(), link.c_str()));
    EXPECT_EQ(0, OsCopyFile(link.c_str(), dst.c_str()));
    EXPECT_EQ("short", ReadFile(dst));
}

TEST_F(OsCopyFileTest, FailuresReturnMinusOne)
{
    WriteFile(src, Pattern(9000));
    // The slash and 4096 letters make 4097 characters, one more than the copy accepts.
    std::string longPath = "/" + std::string(4096, 'a');
    ASSERT_EQ(0, mkdir(tmp.file("folder").c_str(), 0700));
    // The cases fail at different stages: on the length check, on opening either file, and during
    // the copy. /dev/full opens normally but fails each write with ENOSPC, and a folder can be
    // opened for reading but its read gives EISDIR.
    struct {
        const char *what;
        std::string from, to;
    } cases[] = {
        {"source longer than 4096", longPath, dst},
        {"destination longer than 4096", src, "/" + std::string(4096, 'b')},
        {"missing source", tmp.file("missing"), dst},
        {"destination folder missing", src, tmp.file("no/dst")},
        {"write error", src, "/dev/full"},
        {"read error", tmp.file("folder"), dst},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(-1, OsCopyFile(c.from.c_str(), c.to.c_str())) << c.what;
    }
}

TEST_F(OsCopyFileTest, CopyOntoItselfFailsAndKeepsTheData)
{
    // The content matters as much as the result: had the destination been opened before the
    // identity check, the file would already be truncated to nothing when -1 came back.
    std::string data = Pattern(7000);
    WriteFile(src, data);
    std::string link = tmp.file("link");
    ASSERT_EQ(0, symlink(src.c_str(), link.c_str()));
    EXPECT_EQ(-1, OsCopyFile(src.c_str(), src.c_str()));
    // The link has another name and its own inode, but stat follows it to the source.
    EXPECT_EQ(-1, OsCopyFile(src.c_str(), link.c_str()));
    EXPECT_EQ(data, ReadFile(src));
}

TEST(OsFile, StatFillsEveryField)
{
    TempDir tmp;
    std::string file = tmp.file("f");
    WriteFile(file, "hello");
    ASSERT_EQ(0, chmod(file.c_str(), 0604));
    struct stat ref;
    ASSERT_EQ(0, stat(file.c_str(), &ref));

    OsFileStat st;
    // Filled with a pattern first, so a field that is never written does not pass as a plausible
    // zero.
    memset(&st, 0xab, sizeof(st));
    ASSERT_EQ(0, OsGetStat(file.c_str(), &st));
    EXPECT_EQ(static_cast<u64>(ref.st_dev), st.device);
    EXPECT_EQ(static_cast<u64>(ref.st_ino), st.inode);
    EXPECT_EQ(static_cast<u32>(ref.st_mode), st.mode);
    EXPECT_EQ(static_cast<u32>(ref.st_nlink), st.linkCount);
    EXPECT_EQ(static_cast<u64>(ref.st_uid), st.userId);
    EXPECT_EQ(static_cast<u64>(ref.st_gid), st.groupId);
    EXPECT_EQ(5, st.size);
    EXPECT_EQ(ref.st_atime, st.accessTime);
    EXPECT_EQ(ref.st_mtime, st.modifyTime);
    EXPECT_EQ(ref.st_ctime, st.changeTime);

    int fd = open(file.c_str(), O_RDONLY);
    OsFileStat byFd;
    ASSERT_EQ(0, OsFStat(fd, &byFd));
    close(fd);
    // Comparing raw bytes works because the record has no padding: its fields add up to the 72
    // bytes asserted in the header. The file is not read between the two queries, so the access
    // time agrees too.
    EXPECT_EQ(0, memcmp(&st, &byFd, sizeof(st)));
    EXPECT_EQ(-1, OsGetStat(tmp.file("missing").c_str(), &st));
    EXPECT_EQ(-1, OsFStat(-1, &st));
}

TEST(OsFile, FileSizeFitsInThirtyTwoBits)
{
    TempDir tmp;
    // 4294967294 is the last size reported and 4294967295 the first refused. 5 GiB cut to 32 bits
    // would look like 1073741824 bytes, so it must be refused rather than truncated.
    struct {
        long long size;
        int result;
    } cases[] = {
        {0, 0}, {12345, 0}, {4294967294LL, 0}, {4294967295LL, 1}, {5LL << 30, 1},
    };
    for (const auto &c : cases) {
        std::string file = tmp.file("sparse");
        int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Extending an empty file this way leaves a hole, so even the 5 GiB case needs hardly any
        // disk space.
        ASSERT_EQ(0, ftruncate(fd, c.size)) << c.size;
        close(fd);
        // A marker that must survive when the result is 1.
        u32 size = 77;
        EXPECT_EQ(c.result, OsGetFileSize(file.c_str(), &size)) << c.size;
        EXPECT_EQ(c.result == 0 ? static_cast<u32>(c.size) : 77u, size) << c.size;
    }
    u32 size = 77;
    EXPECT_EQ(1, OsGetFileSize(tmp.file("missing").c_str(), &size));
    EXPECT_EQ(77u, size);
}

TEST(OsFile, FreeSpaceFollowsStatfs)
{
    TempDir tmp;
    struct statfs fs;
    ASSERT_EQ(0, statfs(tmp.path().c_str(), &fs));
    OsSpaceInfo space;
    ASSERT_EQ(0, OsGetFreeSpace(tmp.path().c_str(), &space));
    // The total is computed by the same formula as in the library, so the doubles can be compared
    // exactly. Used and available may change between the two statfs calls, so they are only
    // checked against limits.
    EXPECT_EQ(static_cast<double>(fs.f_blocks) * static_cast<double>(fs.f_bsize), space.total);
    EXPECT_GE(space.total, space.used);
    EXPECT_GT(space.available, 0.0);
    EXPECT_EQ(-1, OsGetFreeSpace(tmp.file("missing").c_str(), &space));

    // proc has no blocks at all.
    ASSERT_EQ(0, OsGetFreeSpace("/proc/self", &space));
    EXPECT_EQ(0.0, space.total);
    EXPECT_EQ(0.0, space.used);
    EXPECT_EQ(0.0, space.available);
}

// The expected total, taken from statfs directly. The -1.0 for a failure can't be mistaken for a
// real total, which is never negative.
double TotalOf(const std::string &path)
{
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) {
        return -1.0;
    }
    return static_cast<double>(fs.f_blocks) * static_cast<double>(fs.f_bsize);
}

TEST(OsFile, SpaceInfoReportsTheFileSystemThatHoldsThePath)
{
    TempDir tmp;
    // An ordinary file below a subfolder is neither a mount point nor a mount source, so it has to
    // be matched by its device number.
    std::string file = tmp.file("deep/file");
    ASSERT_EQ(0, mkdir(tmp.file("deep").c_str(), 0700));
    WriteFile(file, "x");
    OsSpaceInfo space;
    ASSERT_EQ(0, OsGetSpaceInfo(file.c_str(), &space));
    EXPECT_EQ(TotalOf(tmp.path()), space.total);
    EXPECT_EQ(-1, OsGetSpaceInfo(tmp.file("missing").c_str(), &space));
}

TEST(OsFile, SpaceInfoOfABlockDeviceIsItsMountedFileSystem)
{
    // Find a mounted block device on this machine.
    std::string source, mountPoint;
    FILE *table = setmntent("/proc/mounts", "r");
    ASSERT_NE(nullptr, table);
    // getmntent reuses one static buffer, so the two names are copied into strings before the loop
    // ends.
    while (struct mntent *ent = getmntent(table)) {
        struct stat st;
        if (stat(ent->mnt_fsname, &st) == 0 && S_ISBLK(st.st_mode)) {
            source = ent->mnt_fsname;
            mountPoint = ent->mnt_dir;
            break;
        }
    }
    endmntent(table);
    // Some machines, containers for instance, show no such mount; there is nothing to compare
    // then.
    if (source.empty()) {
        GTEST_SKIP() << "no mounted block device";
    }
    double expected = TotalOf(mountPoint);
    // statfs on the node itself describes the file system that holds the node. If both totals were
    // equal, measuring the wrong one would go unnoticed.
    ASSERT_NE(expected, TotalOf(source)) << "the device node's own folder must differ for this test";

    OsSpaceInfo space;
    // The path equals the mount's source text, so the text comparison finds it.
    ASSERT_EQ(0, OsGetSpaceInfo(source.c_str(), &space));
    EXPECT_EQ(expected, space.total);

    // Through a link the source text no longer matches; the device node does.
    TempDir tmp;
    std::string link = tmp.file("dev");
    // stat follows the link to the block device, so its device number is still available for the
    // search.
    ASSERT_EQ(0, symlink(source.c_str(), link.c_str()));
    ASSERT_EQ(0, OsGetSpaceInfo(link.c_str(), &space));
    EXPECT_EQ(expected, space.total);
}

TEST(OsFile, StreamsRoundTrip)
{
    TempDir tmp;
    std::string file = tmp.file("s");
    FILE *f = OsFopen(file.c_str(), "w+");
    ASSERT_NE(nullptr, f);
    // "n=42 a" and the newline make 7 characters, the count printf functions return.
    EXPECT_EQ(7, OsFprintf(f, "n=%d %s\n", 42, "a"));
    EXPECT_GE(OsFputs("line2\n", f), 0);
    EXPECT_EQ('Z', OsFputc('Z', f));
    // Two items of 3 bytes each: the result is 2, not 6.
    EXPECT_EQ(2u, OsFwrite("abcdef", 3, 2, f));
    // ReadFile does not go through this stream, so buffered text must reach the file first.
    EXPECT_EQ(0, OsFflush(f));
    EXPECT_EQ("n=42 a\nline2\nZabcdef", ReadFile(file));

    // On a stream opened for update, a read after a write needs a flush or a positioning call in
    // between.
    OsRewind(f);
    char buf[32];
    ASSERT_NE(nullptr, OsFgets(buf, sizeof(buf), f));
    EXPECT_STREQ("n=42 a\n", buf);
    fpos_t pos;
    // The first line took 7 bytes, so the saved position is 7. Fgetc moves on by one, and
    // OsFsetpos must bring it back, as OsFtell confirms.
    ASSERT_EQ(0, OsFgetpos(f, &pos));
    EXPECT_EQ('l', OsFgetc(f));
    ASSERT_EQ(0, OsFsetpos(f, &pos));
    EXPECT_EQ(7, OsFtell(f));
    // Three bytes before the end leaves "def". Asking for 10 gives 3 and sets the end-of-file
    // flag, which OsClearerr then removes.
    ASSERT_EQ(0, OsFseek(f, -3, SEEK_END));
    EXPECT_EQ(3u, OsFread(buf, 1, 10, f));
    EXPECT_EQ(0, memcmp(buf, "def", 3));
    EXPECT_NE(0, OsFeof(f));
    OsClearerr(f);
    EXPECT_EQ(0, OsFeof(f));
    EXPECT_EQ(0, OsFerror(f));
    EXPECT_EQ(fileno(f), OsFileno(f));
    EXPECT_EQ(0, OsFclose(f));

    // A file from tmpfile has no name to clean up; it is deleted when it is closed.
    FILE *t = OsTmpFile();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, OsFclose(t));
}

TEST(OsFile, DescriptorsRoundTrip)
{
    TempDir tmp;
    std::string file = tmp.file("d");
    int fd = OsOpen(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(10, OsWrite(fd, "0123456789", 10));
    EXPECT_EQ(0, OsFsync(fd));
    EXPECT_EQ(4, OsLSeek(fd, 4, SEEK_SET));
    // Zeroed, so the 3 bytes read below are followed by a terminator and can be compared as text.
    char buf[8] = {};
    EXPECT_EQ(3, OsRead(fd, buf, 3));
    EXPECT_STREQ("456", buf);
    EXPECT_EQ(0, OsFtruncate(fd, 6));
    EXPECT_EQ(6, nuvi::testing::FileSize(file));
    // 6 GiB is 6442450944; a length cut to 32 bits would give 2147483648 instead.
    EXPECT_EQ(0, OsFtruncate(fd, 6LL << 30)) << "a length past 32 bits";
    EXPECT_EQ(6LL << 30, static_cast<long long>(nuvi::testing::FileSize(file)));

    // The next calls cover the three ways OsFcntl treats its argument: none for F_GETFL and
    // F_GETFD, an int for F_SETFD and a pointer for F_SETLK.
    EXPECT_EQ(O_RDWR, OsFcntl(fd, F_GETFL) & O_ACCMODE);
    EXPECT_EQ(0, OsFcntl(fd, F_SETFD, FD_CLOEXEC));
    EXPECT_EQ(FD_CLOEXEC, OsFcntl(fd, F_GETFD));
    // The fields left at zero make the lock start at byte 0 and, with length 0, reach to the end
    // of the file however far it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(0, OsFcntl(fd, F_SETLK, &lock));
    // Starts at -1 so that a later value of 0 or more proves the pointer reached the kernel.
    int pending = -1;
    EXPECT_EQ(0, OsIoctl(fd, FIONREAD, &pending));
    EXPECT_GE(pending, 0);
    EXPECT_EQ(0, OsClose(fd));

    // creat truncates an existing file, so the 6 GiB from above shrink to nothing.
    int fd2 = OsCreat(file.c_str(), 0600);
    ASSERT_GE(fd2, 0);
    EXPECT_EQ(0, OsCloseHandle(fd2));
    EXPECT_EQ(0, nuvi::testing::FileSize(file));
}

TEST(OsFile, DirectoriesAndPaths)
{
    TempDir tmp;
    std::string dir = tmp.file("d");
    ASSERT_EQ(0, OsMkDir(dir.c_str(), 0700));
    // The second attempt is a real platform failure, so its errno must pass through, unlike the
    // refused arguments above.
    EXPECT_EQ(-1, OsMkDir(dir.c_str(), 0700));
    EXPECT_EQ(EEXIST, errno);
    // Created out of order, so a sorted result can't come from the order of creation. Each file
    // holds its own name, which the rename check below relies on.
    for (const char *name : {"b", "c", "a"}) {
        WriteFile(dir + "/" + name, name);
    }

    struct dirent **list = nullptr;
    int n = OsScanDir(dir.c_str(), &list, nullptr, OsAlphasort);
    // Without a filter the scan also returns "." and "..", which makes five with the three files.
    ASSERT_EQ(5, n);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) {
        names.push_back(list[i]->d_name);
    }
    EXPECT_EQ((std::vector<std::string>{".", "..", "a", "b", "c"}), names);
    OsDestoryNameList(list, n);

    DIR *d = OsOpenDir(dir.c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_GE(OsDirFd(d), 0);
    // The position is taken before the first read, so seeking back to it after the loop makes
    // entries available again.
    long start = OsTellDir(d);
    std::set<std::string> seen;
    while (struct dirent *e = OsReadDir(d)) {
        seen.insert(e->d_name);
    }
    EXPECT_EQ(5u, seen.size());
    OsSeekDir(d, start);
    EXPECT_NE(nullptr, OsReadDir(d));
    OsRewindDir(d);
    EXPECT_NE(nullptr, OsReadDir(d));
    EXPECT_EQ(0, OsCloseDir(d));

    EXPECT_EQ(0, OsAccess((dir + "/a").c_str(), R_OK));
    EXPECT_EQ(0, OsRename((dir + "/a").c_str(), (dir + "/z").c_str()));
    // A relative target is resolved from the folder of the link, not from the current one. Reading
    // through it gives "a", because z is the renamed file a.
    EXPECT_EQ(0, OsSymlink("z", (dir + "/l").c_str()));
    EXPECT_EQ("a", ReadFile(dir + "/l"));
    // OsRmDir at the end succeeds only on an empty folder. The link is removed as a link; z is
    // removed under its own name.
    for (const char *name : {"b", "c", "z", "l"}) {
        EXPECT_EQ(0, OsRemove((dir + "/" + name).c_str())) << name;
    }

    // The current folder is shared by the whole process, so it is remembered here and restored
    // before the temporary folder is removed.
    char before[4097];
    ASSERT_NE(nullptr, OsGetCwd(before, sizeof(before)));
    ASSERT_EQ(0, OsChDir(dir.c_str()));
    char now[4097];
    ASSERT_NE(nullptr, OsGetCwd(now, sizeof(now)));
    ASSERT_EQ(0, OsChDir(before));
    // getcwd reports a path without links, while the temporary folder's path may contain some, so
    // the expected path is resolved first.
    char *real = realpath(dir.c_str(), nullptr);
    EXPECT_STREQ(real, now);
    free(real);
    // One byte can't hold even "/" with its terminator, so the platform refuses it with ERANGE.
    EXPECT_EQ(nullptr, OsGetCwd(now, 1));
    EXPECT_EQ(ERANGE, errno);
    EXPECT_EQ(0, OsRmDir(dir.c_str()));
}

TEST(OsFile, DynamicLibraries)
{
    void *libc = OsDLibraryOpen("libc.so.6");
    ASSERT_NE(nullptr, libc) << OsDLibraryError();
    void *sym = OsDLibrarySym(libc, "strlen");
    ASSERT_NE(nullptr, sym);
    // The address is called through the type of strlen, so the result 3 shows it is the right
    // function.
    EXPECT_EQ(3u, reinterpret_cast<size_t (*)(const char *)>(sym)("abc"));
    EXPECT_EQ(nullptr, OsDLibrarySym(libc, "no_such_symbol_here"));
    const char *error = OsDLibraryError();
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, strstr(error, "no_such_symbol_here"));
    EXPECT_EQ(nullptr, OsDLibraryError()) << "the error text is consumed";
    EXPECT_EQ(0, OsDLibraryClose(libc));

    std::string own = nuvi::testing::BuildLibDir() + "/libnuvi_os_file.so";
    void *lib = OsDLibraryOpen(own.c_str());
    ASSERT_NE(nullptr, lib) << OsDLibraryError();
    // The test is linked with the same library, so opening it by path must give the copy already
    // loaded, where the function has the same address.
    EXPECT_EQ(reinterpret_cast<void *>(&OsRelPath), OsDLibrarySym(lib, "OsRelPath"));
    // CopyData is a static function and therefore has no name the loader could find.
    EXPECT_EQ(nullptr, OsDLibrarySym(lib, "CopyData")) << "helpers stay internal";
    EXPECT_EQ(0, OsDLibraryClose(lib));

    TempDir tmp;
    // Here the platform itself fails, so the loader leaves a text; a null or empty path would be
    // refused without one.
    EXPECT_EQ(nullptr, OsDLibraryOpen(tmp.file("missing.so").c_str()));
    EXPECT_NE(nullptr, OsDLibraryError());
}

}  // namespace
