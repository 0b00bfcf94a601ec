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

}  // namespace support_test

#endif  // SUPPORT_TEST_UTIL_H
