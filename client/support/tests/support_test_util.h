// Helpers of the log collection tests: a fresh log root in the test HOME,
// file trees, and zip archives read back by Python's zipfile module.
#ifndef SUPPORT_TEST_UTIL_H
#define SUPPORT_TEST_UTIL_H

#include <map>
#include <string>

namespace support_test {

// Empties the log root of the test HOME except the client log file.
void ResetLogRoot();

// path -> content of every regular file below folder, paths relative to it
// with "/" between parts; hidden entries too when withHidden.
std::map<std::string, std::string> Tree(const std::string &folder, bool withHidden);

// Entry name -> content of the archive, read and checked (CRC) by Python's
// zipfile; a failed read fails the calling test. Folder entries show up
// under their name ending in "/".
std::map<std::string, std::string> ZipEntries(const std::string &zipPath);

// Writes content to path, making the missing folders.
void Put(const std::string &path, const std::string &content);

// Puts a stand-in "xdg-open" into folder, first on this process's PATH,
// that appends each of its arguments as a line to the returned file.
std::string InstallOpener(const std::string &folder);

// Writes size bytes of a varied, line-structured text.
void WriteSized(const std::string &path, long size, int seed);

// Writes size bytes that no compression shrinks.
void WriteRandom(const std::string &path, long size, int seed);

// Puts this process into a mount namespace of its own, whose mounts nobody
// else sees and which end with the process. Runs from the program's
// .preinit_array (MOUNT_NAMESPACE_PREINIT), before any thread exists; as
// another user than root, inside a user namespace where it is root.
void EnterMountNamespace(int, char **, char **);

// A real file system of bytes (tmpfs) on folder, made when missing, for the
// object's life; its mount failing fails the calling test.
class SmallFs {
public:
    SmallFs(const std::string &folder, long bytes);
    ~SmallFs();
    SmallFs(const SmallFs &) = delete;
    SmallFs &operator=(const SmallFs &) = delete;
    bool mounted() const { return m_mounted; }

private:
    const std::string m_folder;
    bool m_mounted = false;
};

}  // namespace support_test

#define MOUNT_NAMESPACE_PREINIT()                                                            \
    __attribute__((section(".preinit_array"), used)) static void (*const mount_namespace_preinit)( \
        int, char **, char **) = support_test::EnterMountNamespace

#endif  // SUPPORT_TEST_UTIL_H
