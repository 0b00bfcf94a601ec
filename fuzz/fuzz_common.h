// What every fuzz target shares: a private scratch folder that is the only
// place a target may write, and a quiet standard output.
//
// A target calls nuvi::fuzz::Scratch() from LLVMFuzzerInitialize (or its
// first input). The folder lies under TMPDIR (or /tmp), carries the pid, and
// is removed with everything in it when the process exits normally. The data
// and mount roots ($NUVI_DATA_ROOT, $NUVI_MNT_ROOT) point into it, so code
// that writes below /data or /mnt writes here instead.
#ifndef NUVI_FUZZ_COMMON_H
#define NUVI_FUZZ_COMMON_H

#include <fcntl.h>
#include <ftw.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern "C" {
int LLVMFuzzerInitialize(int *argc, char ***argv);
int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
}

namespace nuvi::fuzz {

namespace detail {
inline std::string &ScratchPath()
{
    static std::string path;
    return path;
}
inline void RemoveScratch()
{
    const std::string &path = ScratchPath();
    if (path.empty()) {
        return;
    }
    // Only our own mkdtemp folder is ever removed; links are not followed.
    auto removeOne = [](const char *p, const struct stat *, int, struct FTW *) {
        (void)remove(p);
        return 0; /* go on with the rest */
    };
    (void)nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}
}  // namespace detail

// The scratch folder, made on the first call.
inline const std::string &Scratch()
{
    std::string &path = detail::ScratchPath();
    if (!path.empty()) {
        return path;
    }
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/nuvi_fuzz_XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    path = pattern;
    std::atexit(detail::RemoveScratch);
    for (const char *sub : { "data", "mnt" }) {
        (void)mkdir((path + "/" + sub).c_str(), 0700);
    }
    setenv("NUVI_DATA_ROOT", (path + "/data").c_str(), 1);
    setenv("NUVI_MNT_ROOT", (path + "/mnt").c_str(), 1);
    return path;
}

// A folder below the scratch folder (made when missing).
inline std::string ScratchDir(const std::string &relative)
{
    std::string dir = Scratch();
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = relative.find('/', pos + 1);
        (void)mkdir((dir + "/" + relative.substr(0, pos)).c_str(), 0700);
    }
    return dir + "/" + relative;
}

// Writes a whole file below the scratch folder; false on failure.
inline bool WriteScratchFile(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The whole text of a file (of the source tree, as a rule); empty when it
// cannot be read.
inline std::string ReadSourceFile(const char *path)
{
    std::string text;
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        return text;
    }
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
        text.append(buf, n);
    }
    (void)std::fclose(f);
    return text;
}

// The libraries print their own diagnostics to standard output; millions of
// runs would drown the fuzzer's report (which goes to standard error). Set
// NUVI_FUZZ_VERBOSE=1 to keep them, e.g. when a crash is being reproduced.
inline void QuietStdout()
{
    const char *verbose = getenv("NUVI_FUZZ_VERBOSE");
    if (verbose != nullptr && verbose[0] == '1') {
        return;
    }
    std::fflush(stdout);
    int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
        (void)dup2(fd, STDOUT_FILENO);
        (void)close(fd);
    }
}

// The set-up most targets need: the scratch folder and a quiet standard output.
inline void SetUp()
{
    (void)Scratch();
    QuietStdout();
}

// The LLVMFuzzerInitialize of a target that needs nothing but SetUp().
#define NUVI_FUZZ_INITIALIZE_WITH_SET_UP()        \
    int LLVMFuzzerInitialize(int *, char ***)     \
    {                                             \
        nuvi::fuzz::SetUp();                      \
        return 0;                                 \
    }

// Inputs above this size are skipped: they find nothing a smaller one would not.
constexpr size_t kMaxInput = 256 * 1024;

// The input as one text, its inner zero bytes kept; false for an input above
// kMaxInput, which is skipped.
inline bool InputText(const uint8_t *data, size_t size, std::string *text)
{
    if (size > kMaxInput) {
        return false;
    }
    text->assign(reinterpret_cast<const char *>(data), size);
    return true;
}

// Reads fuzz input bytes from the front, with defaults once it runs out.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    size_t Left() const { return size_ - pos_; }
    const uint8_t *Rest() const { return data_ + pos_; }
    void Skip(size_t n) { pos_ += n < Left() ? n : Left(); }
    // Little-endian words of the next bytes, the low byte first.
    uint32_t Le16()
    {
        const uint32_t lo = Byte();
        return lo | (static_cast<uint32_t>(Byte()) << 8);
    }
    uint32_t Le32()
    {
        const uint32_t lo = Le16();
        return lo | (Le16() << 16);
    }
    uint64_t Le64()
    {
        const uint64_t lo = Le32();
        return lo | (static_cast<uint64_t>(Le32()) << 32);
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace nuvi::fuzz

#endif  // NUVI_FUZZ_COMMON_H
