/*
 * Prepares the file system a test runs against and reads results back as maps from name to
 * content, so that a test can compare a whole tree or archive at once. The writers make missing
 * parent folders and replace earlier content, and the bulk writers derive their bytes from a seed,
 * so a rerun gets the same input. The mount part has two stages joined by one errno variable: the
 * hook that runs before main stores how the set-up went, and the small file system's constructor
 * reads it before mounting, because no test exists yet to report a failure at the earlier stage.
 */
#include "support_test_util.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "col_log_thread.h"
#include "nuvi_testing.h"

namespace fs = std::filesystem;

namespace support_test {

void ResetLogRoot()
{
    const fs::path root = ColLogThread::logRootPath().toStdString();
    const fs::path logs = ColLogThread::clientLogPath().toStdString();
    std::error_code ec;
    // With an error code, a root that does not exist gives an end iterator and the loop is skipped
    // instead of throwing.
    for (const auto &entry : fs::directory_iterator(root, ec)) {
        if (entry.path() != logs) {
            fs::remove_all(entry.path(), ec);
        }
    }
    for (const auto &entry : fs::directory_iterator(logs, ec)) {
        if (entry.path().filename() != "Pontivar.log") {
            fs::remove_all(entry.path(), ec);
        }
    }
    // Needed on a first run, when neither folder existed and both loops had nothing to do.
    fs::create_directories(logs, ec);
}

std::map<std::string, std::string> Tree(const std::string &folder, bool withHidden)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), folder);
        bool hidden = false;
        for (const auto &part : rel) {
            // Tests the first character of each part: ".cache/a" is hidden through its folder,
            // "a.b" is not.
            hidden = hidden || part.string().rfind('.', 0) == 0;
        }
        if (hidden && !withHidden) {
            if (it->is_directory()) {
                // Files further down would be skipped anyway, since their relative path contains
                // the hidden part; this just spares the walk.
                it.disable_recursion_pending();
            }
            continue;
        }
        // is_regular_file follows links, so a link to a file has to be ruled out first.
        if (it->is_symlink() || !it->is_regular_file()) {
            continue;
        }
        files[rel.generic_string()] = nuvi::testing::ReadFile(it->path().string());
    }
    return files;
}

std::map<std::string, std::string> ZipEntries(const std::string &zipPath)
{
    nuvi::testing::TempDir out;
    // Each entry is extracted under its index, not its name, so names with folders need no folders
    // here and a repeated name overwrites nothing. Line i of the output names file i.
    const char *script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "bad = z.testzip()\n"
        "if bad is not None: sys.exit('bad entry ' + bad)\n"
        "for i, info in enumerate(z.infolist()):\n"
        "    open(sys.argv[2] + '/' + str(i), 'wb').write(z.read(info))\n"
        "    print(info.filename)\n";
    std::string names;
    const bool ok = nuvi::testing::RunProgram({"python3", "-c", script, zipPath, out.path()}, &names);
    EXPECT_TRUE(ok) << "zipfile could not read " << zipPath;
    std::map<std::string, std::string> entries;
    std::istringstream lines(names);
    std::string name;
    for (int i = 0; std::getline(lines, name); ++i) {
        EXPECT_EQ(0u, entries.count(name)) << "entry twice: " << name;
        entries[name] = nuvi::testing::ReadFile(out.file(std::to_string(i)));
    }
    return entries;
}

void Put(const std::string &path, const std::string &content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string InstallOpener(const std::string &folder)
{
    const std::string record = folder + "/record";
    Put(folder + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> '" + record + "'\n");
    fs::permissions(folder + "/xdg-open", fs::perms::owner_all);
    // The record exists before the first call, so a test can read "nothing opened" as an empty
    // file.
    Put(record, "");
    qputenv("PATH", QByteArray::fromStdString(folder) + ":" + qgetenv("PATH"));
    return record;
}

void WriteSized(const std::string &path, long size, int seed)
{
    std::string text;
    text.reserve(static_cast<size_t>(size));
    // The xorshift state must not be 0, or it would stay 0 for good.
    unsigned x = 2463534242u + static_cast<unsigned>(seed);
    while (static_cast<long>(text.size()) < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        text += "2027-01-02 03:04:05.678 [info] step " + std::to_string(x % 100000) + " value " +
                std::to_string(x) + "\n";
    }
    // The loop overshoots by part of a line; cutting gives the exact size and may leave the last
    // line incomplete.
    text.resize(static_cast<size_t>(size));
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void WriteRandom(const std::string &path, long size, int seed)
{
    std::string bytes(static_cast<size_t>(size), '\0');
    unsigned x = 88172645u + static_cast<unsigned>(seed);
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    Put(path, bytes);
}

namespace {

int g_namespaceError = -1;  // errno of the namespace's set-up, 0 when it is in place

bool WriteProc(const char *path, const char *text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const ssize_t n = write(fd, text, strlen(text));
    close(fd);
    return n == static_cast<ssize_t>(strlen(text));
}

}  // namespace

void EnterMountNamespace(int, char **, char **)
{
    // Read before unshare: in a new user namespace without a map, both calls would return the
    // overflow id.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (uid == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            g_namespaceError = errno;
            return;
        }
    } else {
        char map[64];
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            g_namespaceError = errno;
            return;
        }
        snprintf(map, sizeof(map), "0 %u 1", static_cast<unsigned>(uid));
        // An unprivileged process may write gid_map only after setgroups is denied. For user 1000
        // the map reads "0 1000 1": id 0 inside is 1000 outside, for one id.
        const bool mapped = WriteProc("/proc/self/setgroups", "deny") && WriteProc("/proc/self/uid_map", map);
        snprintf(map, sizeof(map), "0 %u 1", static_cast<unsigned>(gid));
        if (!mapped || !WriteProc("/proc/self/gid_map", map)) {
            g_namespaceError = errno;
            return;
        }
    }
    // Nothing mounted here reaches the namespace this one was copied from.
    g_namespaceError = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
}

SmallFs::SmallFs(const std::string &folder, long bytes) : m_folder(folder)
{
    if (g_namespaceError != 0) {
        ADD_FAILURE() << "no mount namespace of its own (MOUNT_NAMESPACE_PREINIT): "
                      << (g_namespaceError > 0 ? strerror(g_namespaceError) : "not entered");
        return;
    }
    fs::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        ADD_FAILURE() << "tmpfs of " << bytes << " bytes on " << folder << ": " << strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallFs::~SmallFs()
{
    // A detached unmount succeeds even while a file on the mount is still open.
    if (m_mounted && umount2(m_folder.c_str(), MNT_DETACH) != 0) {
        ADD_FAILURE() << "umount " << m_folder << ": " << strerror(errno);
    }
}

}  // namespace support_test
