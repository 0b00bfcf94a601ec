// Service boot: real boots of signed boot files in forked children (the boot
// runs once per process), with the test services of this folder loaded by
// name from the build's library folder.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nuvi_testing.h"
#include "os_log.h"
#include "os_msg.h"
#include "os_sysctrl_boot.h"
#include "os_sysctrl_interface.h"
#include "os_verify_signature.h"

namespace {

using nuvi::testing::BuildLibDir;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

// Runs the boot end to end: each test writes a boot file and its signature into a temporary root,
// boots in a child process and judges the result by status codes, answers from the services and
// the log. The fixture gives each test its own folders, and the helpers sign content, ask a
// service for its name and probe whether a task exists. The two lines here are the valid services
// that most cases combine with faulty input. Log checks for a missing text go through LogSoFar,
// since an absent line proves nothing until earlier output has been written.
const std::string kLineA = "SVC_A libnuvi_test_service_a TestServiceAMain 1 0\n";
const std::string kLineB = "SVC_B libnuvi_test_service_b TestServiceBMain 2 5\n";

// Ed25519 signature of content with the build's development key.
std::string Sign(const std::string &content)
{
    // A missing variable, file or key gives an empty text, which SetUp turns into a clear failure
    // before any boot is tried.
    const char *keyPath = std::getenv("NUVI_BOOT_SIGNING_KEY");
    FILE *f = keyPath != nullptr ? std::fopen(keyPath, "r") : nullptr;
    EVP_PKEY *key = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f != nullptr) {
        std::fclose(f);
    }
    if (key == nullptr) {
        return "";
    }
    // An Ed25519 signature is always 64 bytes long.
    unsigned char sig[64];
    size_t len = sizeof(sig);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 hashes the message itself. It also has to sign in one
    // call, so there is no update step.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char *>(content.data()), content.size());
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return std::string(reinterpret_cast<char *>(sig), len);
}

// The answer of a test service's task: the name of the boot entry it got.
std::string AskService(const char *task)
{
    // Sent to the process "sysctrl", in which the test services register their tasks. The zeroed
    // block leaves all other fields empty.
    TagMsgBlock request{};
    std::strcpy(request.recvProcName, OS_SYSCTRL_NAME);
    std::strcpy(request.recvTaskName, task);
    request.msgId = 0x4242;
    TagMsgBlock *answer = nullptr;
    if (OsMsgSynSend(&request, &answer, 5000) != 0) {
        return "<no answer>";
    }
    // The payload counts its terminator, so one byte is dropped. An empty payload gives an empty
    // text instead of wrapping below zero.
    std::string text(static_cast<const char *>(answer->data), answer->dataLen > 0 ? answer->dataLen - 1 : 0);
    OsMsgSynRespFree(answer);
    return text;
}

bool TaskRegistered(const char *task)
{
    TagMsgBlock block{};
    std::strcpy(block.recvProcName, OS_SYSCTRL_NAME);
    std::strcpy(block.recvTaskName, task);
    block.msgId = 0x4343;
    // Only the no-task status counts as absent. Any other result, even a failed send, means that
    // the task was found.
    return OsMsgAsynSend(&block) != OS_MSG_ERR_NO_TASK;
}

class SysctrlBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, mkdir(root.c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/os").c_str(), 0700));
        ASSERT_EQ(0, mkdir(logDir.c_str(), 0700));
        // Signs a dummy text to prove the key is usable. Without this, every later boot would fail
        // with a signature error that hides the cause.
        ASSERT_FALSE(Sign("x").empty()) << "the build's signing key is missing";
    }

    void WriteBootFile(const std::string &content)
    {
        // Both files are written together, so this content always verifies. Tests that need a
        // mismatch write the two files themselves.
        WriteFile(bootFile, content);
        WriteFile(bootFile + ".sig", Sign(content));
    }

    // Runs body in a fresh process whose OS log goes to the temp folder.
    void InChild(const std::function<void()> &body)
    {
        nuvi::testing::ExpectChildPasses([&] {
            // A boot that hangs is ended by SIGALRM after 120 s, far above the 5 s that each
            // silent service costs.
            alarm(120);
            setenv("NUVI_DATA_ROOT", tmp.path().c_str(), 1);
            // Set inside the child, before body, so that the boot's first lines already go to the
            // file the test reads.
            ASSERT_EQ(0u, OsSetLogPath(logDir.c_str(), static_cast<u32>(logDir.size())));
            OsSetLogLevel(OS_LOG_LEVEL_DEBUG);
            body();
        });
    }

    u32 Boot() { return OsSysctrlSystemBoot(root.c_str(), static_cast<u32>(root.size())); }

    bool LogHas(const std::string &text)
    {
        // Polls, because a line may reach the file some time after the call that logged it.
        return WaitFor([&] { return ReadFile(log).find(text) != std::string::npos; });
    }
    // Everything logged so far, once a marker written now has reached the file.
    std::string LogSoFar()
    {
        // A new number for each call keeps an earlier marker from ending the wait too soon.
        static int marker = 0;
        std::string text = "log marker " + std::to_string(++marker);
        OsLogPrintf(OS_LOG_LEVEL_ERROR, "TEST", "%s", text.c_str());
        EXPECT_TRUE(LogHas(text));
        return ReadFile(log);
    }

    // Must stay the first member: the paths below are built from it in declaration order, and it
    // is destroyed after them.
    TempDir tmp;
    std::string root = tmp.file("config");
    std::string bootFile = root + "/os/bootfile";
    std::string logDir = tmp.file("log");
    std::string log = logDir + "/os_log";
};

TEST_F(SysctrlBootTest, ServicesStartInFileOrder)
{
    // Tabs, carriage returns, extra fields and blank lines parse like spaces.
    WriteBootFile(kLineA + "   \t\r\n\n\tSVC_B\tlibnuvi_test_service_b\t TestServiceBMain 2 5 extra\r\n");
    // Of the lines after SVC_A, the first holds only separators and the second is empty, so both
    // are skipped. The word "extra" comes after the priority and is never read.
    InChild([&] {
        ASSERT_EQ(0u, Boot());
        EXPECT_EQ("SVC_A", AskService("SVC_A_T")) << "the task main gets its boot entry";
        EXPECT_EQ("SVC_B", AskService("SVC_B_T"));
        std::string text = LogSoFar();
        size_t a = text.find("sysctrl create task: SVC_A done");
        size_t b = text.find("sysctrl create task: SVC_B done");
        ASSERT_NE(std::string::npos, a);
        ASSERT_NE(std::string::npos, b);
        EXPECT_LT(a, b);
        // The newline in the first text matters: without it the search would also match the line
        // that ends in "done".
        EXPECT_LT(text.find("sysctrl create task: SVC_B\n"), text.find("sysctrl create task: SVC_B done"));
        EXPECT_NE(std::string::npos, text.find("type: 2"));
        EXPECT_NE(std::string::npos, text.find("pri: 5"));
        EXPECT_EQ(std::string::npos, text.find("overtime"));

        // A second boot returns at once and starts nothing.
        EXPECT_EQ(0u, Boot());
        text = LogSoFar();
        size_t first = text.find("os_sysctrl main in.");
        // Searching from one past the first hit finds only a second entry into the boot, which
        // must not exist.
        EXPECT_EQ(std::string::npos, text.find("os_sysctrl main in.", first + 1));
    });
}

// A stop removes the service's process and returns once its task main did
// (which ends slowly here); the other services keep running; a stop of a
// service that ended, or that the boot never started, returns at once.
TEST_F(SysctrlBootTest, AStopEndsTheServiceAndWaitsForItsTaskMain)
{
    WriteBootFile(kLineA + kLineB);
    const std::string ended = tmp.file("ended");
    ASSERT_EQ(0, mkdir(ended.c_str(), 0700));
    InChild([&] {
        // Set before the boot so the services find them in their environment. The delay makes a
        // stop that returns early visible, because the file checked below would not exist yet.
        setenv("TEST_SERVICE_END_MS", "300", 1);
        setenv("TEST_SERVICE_END_DIR", ended.c_str(), 1);
        ASSERT_EQ(0u, Boot());
        ASSERT_EQ("SVC_A", AskService("SVC_A_T"));
        EXPECT_EQ(0u, OsSysctrlStopService("SVC_A", 10000));
        EXPECT_EQ(0, access((ended + "/SVC_A").c_str(), F_OK)) << "the stop returned before the task main";
        // The stop has removed the service's process, so its task is gone, while SVC_B must still
        // answer.
        EXPECT_FALSE(TaskRegistered("SVC_A_T"));
        EXPECT_EQ("SVC_B", AskService("SVC_B_T"));
        EXPECT_TRUE(LogHas("service SVC_A stopped in"));
        // The record is still listed but marked as ended, so this returns 0 without waiting.
        // "NONE" has no record at all and gives the same result.
        EXPECT_EQ(0u, OsSysctrlStopService("SVC_A", 10000));
        EXPECT_EQ(0u, OsSysctrlStopService("NONE", 10000));
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsSysctrlStopService("", 10000));
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, OsSysctrlStopService(nullptr, 10000));
    });
}

// A task main that does not return within the bound: the stop gives up
// with a log line; the service still ends in its own time.
TEST_F(SysctrlBootTest, AStopGivesUpOnATaskMainThatOutlastsTheBound)
{
    WriteBootFile(kLineA);
    const std::string ended = tmp.file("ended");
    ASSERT_EQ(0, mkdir(ended.c_str(), 0700));
    InChild([&] {
        // The end takes 3000 ms against a bound of 50 ms, a gap wide enough that a slow machine
        // does not change the outcome.
        setenv("TEST_SERVICE_END_MS", "3000", 1);
        setenv("TEST_SERVICE_END_DIR", ended.c_str(), 1);
        ASSERT_EQ(0u, Boot());
        ASSERT_EQ("SVC_A", AskService("SVC_A_T"));
        EXPECT_EQ(OS_SYSCTRL_STOP_TIMEOUT, OsSysctrlStopService("SVC_A", 50));
        EXPECT_TRUE(LogHas("service SVC_A did not end within 50 ms"));
        EXPECT_TRUE(WaitFor([&] { return access((ended + "/SVC_A").c_str(), F_OK) == 0; }));
        // The file can appear shortly before the task main has returned, so this stop may still
        // find the service running. The long bound covers that gap, and both cases give 0.
        EXPECT_EQ(0u, OsSysctrlStopService("SVC_A", 10000));
    });
}

TEST_F(SysctrlBootTest, ChangedFileOrSignatureStartsNothing)
{
    const std::string content = kLineA + kLineB;
    const std::string sig = Sign(content);
    std::string flippedContent = content;
    // Index 7 is the "i" of "libnuvi", which becomes "h". The line keeps its five fields, so it is
    // the signature check and not the parser that refuses the file.
    flippedContent[7] ^= 0x01;
    std::string flippedSig = sig;
    flippedSig[20] ^= 0x01;
    struct Case {
        const char *what;
        std::string content;
        std::string sig;
        bool writeSig;
        u32 expected;
    } cases[] = {
        { "file byte flipped", flippedContent, sig, true, OS_VERIFY_ERR_MISMATCH },
        { "signature byte flipped", content, flippedSig, true, OS_VERIFY_ERR_MISMATCH },
        { "signature missing", content, "", false, OS_VERIFY_ERR_NO_SIG },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(bootFile, c.content);
        // The previous case leaves its signature behind, which would spoil the case that needs
        // none.
        unlink((bootFile + ".sig").c_str());
        if (c.writeSig) {
            WriteFile(bootFile + ".sig", c.sig);
        }
        // Each child appends to the same path, so an old log could satisfy LogHas with lines from
        // the case before.
        unlink(log.c_str());
        InChild([&] {
            EXPECT_EQ(c.expected, Boot());
            EXPECT_TRUE(LogHas("ParseBootFile failed."));
            // Nothing may be registered even though both service lines are valid in themselves:
            // verification comes before parsing.
            EXPECT_FALSE(TaskRegistered("SVC_A_T"));
            EXPECT_FALSE(TaskRegistered("SVC_B_T"));
            EXPECT_EQ(std::string::npos, LogSoFar().find("sysctrl create task: SVC_A"));
        });
    }
}

TEST_F(SysctrlBootTest, SilentServiceIsReportedAndTheNextOneStillStarts)
{
    // QUIET never notifies; WRONG notifies under another service's name.
    WriteBootFile("QUIET libnuvi_test_service_silent TestServiceSilentMain 1 0\n"
                  "WRONG libnuvi_test_service_silent TestServiceWrongNameMain 1 0\n" +
                  kLineA);
    // Two services let their wait run out, so this child needs a little over 10 s before SVC_A is
    // started.
    InChild([&] {
        ASSERT_EQ(0u, Boot());
        EXPECT_EQ("SVC_A", AskService("SVC_A_T"));
        std::string text = LogSoFar();
        size_t quiet = text.find("starting QUIET overtime!");
        size_t wrong = text.find("starting WRONG overtime!");
        size_t a = text.find("sysctrl create task: SVC_A done");
        ASSERT_NE(std::string::npos, quiet);
        ASSERT_NE(std::string::npos, wrong) << "a notice from another sender does not end the wait";
        ASSERT_NE(std::string::npos, a);
        // The order in the log shows that each wait ran to its end before the next service was
        // started.
        EXPECT_LT(quiet, wrong);
        EXPECT_LT(wrong, a);
        EXPECT_NE(std::string::npos, text.find("sendProc:IMPOSTOR, awaited:WRONG"));
        EXPECT_EQ(std::string::npos, text.find("sysctrl create task: QUIET done"));
    });
}

TEST_F(SysctrlBootTest, UnusableRootGivesOne)
{
    TempDir empty;
    // One more than the 256 characters allowed, so the length test refuses it before any path is
    // built.
    std::string longRoot(257, 'r');
    // 251 characters pass the length test, but with the 12 of "/os/bootfile" they make 263, more
    // than the 256-byte path buffer holds.
    std::string tooLongForThePath = "/" + std::string(250, 'p');
    struct Case {
        const char *root;
        u32 length;
        const char *log;
    } cases[] = {
        { nullptr, 0, "cfgPath is null" },
        { longRoot.c_str(), 257, "Invalid pathLen" },
        { empty.path().c_str(), static_cast<u32>(empty.path().size()), "file not exist" },
        { tooLongForThePath.c_str(), 251, "sprintf_s fail" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        InChild([&] {
            // Four different causes inside GetBootFile give the same status, so only the log text
            // tells them apart.
            EXPECT_EQ(OS_SYSCTRL_BOOT_FAILED, OsSysctrlSystemBoot(c.root, c.length));
            EXPECT_TRUE(LogHas(c.log));
            EXPECT_TRUE(LogHas("GetBootFile failed!"));
        });
    }
}

// A line of the given length whose last field (the priority) is padded with zeros.
std::string LineOfLength(size_t length)
{
    // These fixed fields take 48 characters, so length must be at least 48 or the subtraction
    // below wraps around. For 511 the priority becomes 463 zeros. The newline is not counted, as
    // the parser removes it before measuring.
    const std::string start = "SVC_B libnuvi_test_service_b TestServiceBMain 1 ";
    return start + std::string(length - start.size(), '0') + "\n";
}

TEST_F(SysctrlBootTest, BadBootFileStopsTheBootBeforeAnyService)
{
    // Each case has a single fault, and the expected log text names the check that must catch it.
    // The 15-character name fails on its type, which shows that the name itself was accepted.
    struct Case {
        const char *what;
        std::string line;
        const char *log;
    } cases[] = {
        { "type 7", "SVC_B libnuvi_test_service_b TestServiceBMain 7 0\n", "type err" },
        { "type not decimal", "SVC_B libnuvi_test_service_b TestServiceBMain 1x 0\n", "type err" },
        { "15-character name accepted, then type 0",
          "fifteen_chars_x libnuvi_test_service_b TestServiceBMain 0 0\n", "type err" },
        { "16-character name", "sixteen_chars_xx libnuvi_test_service_b TestServiceBMain 1 0\n", "taskName err" },
        { "511-character line", LineOfLength(511), "bootfile line too long" },
        { "library path with a slash", "SVC_B ../lib/libnuvi_test_service_b TestServiceBMain 1 0\n",
          "invalid libName:../lib/libnuvi_test_service_b" },
        { "absolute library path", "SVC_B /tmp/libnuvi_test_service_b TestServiceBMain 1 0\n", "invalid libName" },
        { "library missing", "SVC_B libnuvi_no_such_service TestServiceBMain 1 0\n", "OsDLibraryOpen failed" },
        { "symbol missing", "SVC_B libnuvi_test_service_b NoSuchMain 1 0\n", "OsDLibrarySym failed, taskMainFunc:NoSuchMain." },
        { "task main missing", "SVC_B libnuvi_test_service_b\n", "libName or taskMainFunc missing" },
        { "priority missing", "SVC_B libnuvi_test_service_b TestServiceBMain 1\n", "pri err" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The valid line comes first, so its row is already in the list when the bad line ends the
        // parse.
        WriteBootFile(kLineA + c.line);
        unlink(log.c_str());
        InChild([&] {
            EXPECT_EQ(OS_SYSCTRL_ERR_BOOT_READ, Boot());
            EXPECT_TRUE(LogHas(c.log));
            EXPECT_TRUE(LogHas("ParseBootFile failed."));
            EXPECT_FALSE(TaskRegistered("SVC_A_T")) << "the good line before is not started";
        });
    }
    // 510 characters are still a line.
    WriteBootFile(LineOfLength(510));
    // The priority is now 462 zeros and reads as 0, so the line is valid and its service starts.
    InChild([&] {
        EXPECT_EQ(0u, Boot());
        EXPECT_EQ("SVC_B", AskService("SVC_B_T"));
    });
}

TEST_F(SysctrlBootTest, LibraryOfAFailedLineStaysLoaded)
{
    // Type 7 is refused only after the library has been opened and its symbol resolved, so the
    // failure comes with the library loaded.
    WriteBootFile("SVC_B libnuvi_test_service_b TestServiceBMain 7 0\n");
    InChild([&] {
        EXPECT_EQ(OS_SYSCTRL_ERR_BOOT_READ, Boot());
        // The boot opens the library by its canonical path, so the test builds the same one. The
        // text comes from realpath and is released with free.
        char *dir = realpath(BuildLibDir().c_str(), nullptr);
        ASSERT_NE(nullptr, dir);
        std::string lib = std::string(dir) + "/libnuvi_test_service_b.so";
        free(dir);
        // RTLD_NOLOAD never loads anything: the result is not null only when the library is
        // already in the process.
        EXPECT_NE(nullptr, dlopen(lib.c_str(), RTLD_LAZY | RTLD_NOLOAD));
    });
}

TEST_F(SysctrlBootTest, EmptyBootFileFailsToRead)
{
    // The signature of the empty content is valid, but the file is read before it is verified, and
    // reading an item of 0 bytes yields 0 items.
    WriteBootFile("");
    InChild([&] {
        EXPECT_EQ(OS_SYSCTRL_ERR_BOOT_READ, Boot());
        EXPECT_TRUE(LogHas("OsFread bootfile failed! byteRead is 0"));
    });
}

TEST_F(SysctrlBootTest, BootFileWithOnlyABlankLineStartsNothing)
{
    WriteBootFile("\n");
    InChild([&] {
        // One byte is enough for the read to succeed. The parse then finds no line, the list stays
        // empty and the boot ends with 0.
        EXPECT_EQ(0u, Boot());
        EXPECT_EQ(std::string::npos, LogSoFar().find(" done"));
    });
}

// Service libraries load from the boot library's folder, never from the
// working directory or the loader's search path.
TEST_F(SysctrlBootTest, TaskMainsResolveInTheLibraryFolderOnly)
{
    // A real library under a name that exists only in the temporary folder. If it loaded, the
    // working directory would have been searched.
    std::string copy = tmp.file("libnuvi_test_service_cwd.so");
    WriteFile(copy, ReadFile(BuildLibDir() + "/libnuvi_test_service_a.so"));
    InChild([&] {
        ASSERT_EQ(0, chdir(tmp.path().c_str()));
        EXPECT_NE(nullptr, SysctrlGetTaskMain(nullptr, "libnuvi_test_service_a", "TestServiceAMain"));
        EXPECT_EQ(nullptr, SysctrlGetTaskMain(nullptr, "libnuvi_test_service_cwd", "TestServiceAMain"));
        // Refused for its slash before any path is built, just like the absolute path below.
        EXPECT_EQ(nullptr, SysctrlGetTaskMain(nullptr, "./libnuvi_test_service_cwd", "TestServiceAMain"));
        EXPECT_EQ(nullptr, SysctrlGetTaskMain(nullptr, (tmp.path() + "/libnuvi_test_service_cwd").c_str(),
                                              "TestServiceAMain"));
        // 260 characters and ".so" exceed the 255 that the name buffer holds.
        EXPECT_EQ(nullptr, SysctrlGetTaskMain(nullptr, std::string(260, 'n').c_str(), "TestServiceAMain"));
        EXPECT_TRUE(LogHas("snprintf_s failed"));
        EXPECT_EQ(nullptr, SysctrlGetTaskMain(nullptr, nullptr, "TestServiceAMain"));
    });
}

TEST_F(SysctrlBootTest, ControllerRefusesBlocksWithoutPayload)
{
    InChild([&] {
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, SysctrlMsgHandle(nullptr));
        // Zeroed, so data is null and the length is 0. The right message id alone must not be
        // enough.
        TagMsgBlock block{};
        block.msgId = OS_SYSCTRL_MSG_CREATED;
        EXPECT_EQ(OS_SYSCTRL_ERR_PARAM, SysctrlMsgHandle(&block));
        EXPECT_TRUE(LogHas("null param!"));
        // A notice while no service is awaited changes nothing.
        OsSysctrlMsg payload{};
        // The payload is zeroed, so its param of 0 also reports a failed start. The handler still
        // returns 0.
        block.data = &payload;
        block.dataLen = sizeof(payload);
        std::strcpy(block.sendProcName, "SVC_A");
        EXPECT_EQ(0u, SysctrlMsgHandle(&block));
        // No boot has run in this child, so the awaited name is empty and no sender can match it.
        EXPECT_TRUE(LogHas("SysctrlProcCreateNotify ignored, sendProc:SVC_A"));
    });
}

}  // namespace
