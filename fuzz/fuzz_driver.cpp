// Stand-alone main for the fuzz targets in the ordinary build: runs
// LLVMFuzzerTestOneInput once over every file named on the command line or
// found in a named folder (not recursively, in name order), so that the
// committed corpus is a regression test. A fault aborts the program (under
// SAN=1 the sanitizers report it); otherwise it prints the closing count.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

std::vector<std::string> Inputs(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "fuzz driver: cannot read %s\n", path.c_str());
        return {};
    }
    if (!S_ISDIR(st.st_mode)) {
        return { path };
    }
    std::vector<std::string> files;
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        return files;
    }
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        std::string file = path + "/" + e->d_name;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            files.push_back(file);
        }
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize != nullptr) {
        (void)LLVMFuzzerInitialize(&argc, &argv);
    }
    unsigned runs = 0;
    bool unreadable = false;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            continue; /* libFuzzer options are accepted and ignored */
        }
        std::vector<std::string> files = Inputs(argv[i]);
        unreadable = unreadable || files.empty();
        for (const std::string &file : files) {
            std::ifstream in(file, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (in.bad()) {
                std::fprintf(stderr, "fuzz driver: cannot read %s\n", file.c_str());
                unreadable = true;
                continue;
            }
            std::fprintf(stderr, "fuzz driver: %s (%zu bytes)\n", file.c_str(), bytes.size());
            // A block of exactly the input's size, so that a read past its end is caught.
            std::unique_ptr<uint8_t[]> copy(bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
            if (copy != nullptr) {
                std::memcpy(copy.get(), bytes.data(), bytes.size());
            }
            (void)LLVMFuzzerTestOneInput(copy.get(), bytes.size());
            runs++;
        }
    }
    if (unreadable || runs == 0) {
        std::fprintf(stderr, "fuzz driver: no input run\n");
        return 1;
    }
    std::fprintf(stderr, "fuzz driver: %u inputs, no fault\n", runs);
    return 0;
}
