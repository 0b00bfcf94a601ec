// nuvi_beacon on files: a generated WAV is found again, a WAV without a
// beacon gives exit 1 and no output, bad input is refused.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct ToolRun {
    int exitCode;
    std::string out;
};

// Runs the tool at NUVI_BEACON_PATH as a child process and returns its exit status with what it
// wrote to stdout. Stderr is not redirected, so the tool's error lines do not count as output in
// the checks below.
ToolRun Beacon(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    std::string prog = NUVI_BEACON_PATH;
    argv.push_back(&prog[0]);
    // The argument array needs writable char pointers, so they point into this copy, which must
    // stay alive and unchanged until posix_spawn has returned.
    std::vector<std::string> copy = args;
    for (std::string &a : copy) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(0, pipe(fds));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    EXPECT_EQ(0, posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before the read loop, or read would never report end
    // of file.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, because a child blocked on a full pipe could not
    // exit. A child ended by a signal is reported as -1, which no exit status can equal.
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class BeaconToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/nuvi_beacon_testXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir_ = tmpl;
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the files go first. Results are ignored
        // because a listed name may never have been created, or may be listed several times.
        for (const std::string &f : files_) {
            (void)unlink(f.c_str());
        }
        (void)rmdir(dir_.c_str());
    }
    std::string Path(const std::string &name)
    {
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }
    std::string dir_;
    std::vector<std::string> files_;
};

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(BeaconToolTest, GeneratedBeaconIsFoundAgain)
{
    const std::string wav = Path("beacon.wav");
    ASSERT_EQ(0, Beacon({"gen", "QWERTYUI", wav}).exitCode);
    const std::string bytes = ReadAll(wav);
    ASSERT_EQ(44u + 2u * 40940u, bytes.size());
    EXPECT_EQ("RIFF", bytes.substr(0, 4));
    // Two passes of the loop, as a recording that starts mid-beacon.
    std::string looped = bytes.substr(0, 40);
    const std::string pcm = bytes.substr(44);
    // The cut at byte 30000 is even, so 16-bit samples stay whole. The uncut copy starts at sample
    // 25940, between the tool's windows at 23040 and 27648, so no window lines up with it exactly.
    const std::string twice = pcm.substr(30000) + pcm + pcm.substr(0, 30000);
    const uint32_t len = static_cast<uint32_t>(twice.size());
    // The 40 copied bytes end with the "data" id, so its size comes next: 163760 is 0x27FB0,
    // stored as B0 7F 02 00.
    looped += std::string{static_cast<char>(len & 0xFF), static_cast<char>((len >> 8) & 0xFF),
                          static_cast<char>((len >> 16) & 0xFF), static_cast<char>(len >> 24)};
    looped += twice;
    const std::string loopWav = Path("loop.wav");
    WriteAll(loopWav, looped);
    for (const std::string &f : {wav, loopWav}) {
        const ToolRun r = Beacon({"find", f});
        EXPECT_EQ(0, r.exitCode) << f;
        EXPECT_EQ("QWERTYUI\n", r.out) << f;
    }
}

TEST_F(BeaconToolTest, NoBeaconGivesExitOneAndNoOutput)
{
    const std::string wav = Path("beacon.wav");
    ASSERT_EQ(0, Beacon({"gen", "A1B2C3D4", wav}).exitCode);
    std::string silent = ReadAll(wav);
    // The 44 header bytes stay valid, so exit 1 comes from the search and not from the WAV parser.
    std::fill(silent.begin() + 44, silent.end(), '\0');
    const std::string silentWav = Path("silent.wav");
    WriteAll(silentWav, silent);
    const ToolRun r = Beacon({"find", silentWav});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("", r.out);
}

TEST_F(BeaconToolTest, BadInputIsRefused)
{
    const std::string wav = Path("beacon.wav");
    ASSERT_EQ(0, Beacon({"gen", "A1B2C3D4", wav}).exitCode);
    const std::string good = ReadAll(wav);
    std::string rate44k = good;
    // 44100 is 0xAC44, low byte first; the upper two bytes of the rate are already zero, since
    // 48000 also fits in 16 bits.
    rate44k[24] = static_cast<char>(0x44);
    rate44k[25] = static_cast<char>(0xAC);
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case files[] = {
        {"empty file", ""},
        {"header cut", good.substr(0, 30)},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"44.1 kHz", rate44k},
    };
    for (const Case &c : files) {
        const std::string path = Path("bad.wav");
        WriteAll(path, c.bytes);
        const ToolRun r = Beacon({"find", path});
        EXPECT_EQ(2, r.exitCode) << c.what;
        EXPECT_EQ("", r.out) << c.what;
    }
    EXPECT_EQ(2, Beacon({"gen", "short", Path("x.wav")}).exitCode);
    // Eight characters pass the length check in Gen, so this refusal has to come from
    // generateUltra.
    EXPECT_EQ(2, Beacon({"gen", "lowercas", Path("y.wav")}).exitCode);
    EXPECT_EQ(2, Beacon({"find"}).exitCode);
    EXPECT_EQ(2, Beacon({"find", dir_ + "/missing.wav"}).exitCode);
}

}  // namespace
