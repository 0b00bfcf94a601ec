// Tests of libpontivar_sdk_inner: the share settings inner controller against
// a real configuration server (its task main on a thread, the shipped defaults,
// the sqlite3 tool reading the store back) and the SDK log module against a
// real log server writing "PontivarSdk.log". Each case runs in a forked child:
// the configuration and log clients exist once per process.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "nuvi_om_config.h"
#include "nuvi_testing.h"
#include "om_config_server.h"
#include "om_cust_util.h"
#include "om_log_client.h"
#include "om_log_force.h"
#include "om_log_server.h"
#include "os_mem.h"
#include "os_msg.h"
#include "os_timer.h"
#include "pontivar_inner_controller.h"
#include "pontivar_sdk_log.h"
#include "sdk_test_support.h"

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::ReadFile;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;
using nuvi::testing::WriteFile;

const char kBootProc[] = "sysctrl";

struct KeyCase {
    ShareConfigId id;
    const char *key;
    const char *value;
};
const KeyCase kKeys[] = {
    { SHARE_CONFIG_LANGUAGE, "share.language", "2" },
    { SHARE_CONFIG_CLOSE_BUTTON, "share.close.button", "1" },
    { SHARE_CONFIG_HIDE_WINDOW, "share.hide.window", "0" },
    { SHARE_CONFIG_HARD_ACCELERATE, "share.dataHardAccelerate", "0" },
    { SHARE_CONFIG_CURSOR_CHOICE, "share.cursorChoice", "1" },
    { SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, "AUDIO.ULTRASOUND_FIND_SWITCH", "0" },
};

class SdkInner : public ::testing::Test {
protected:
    TempDir tmp;

    std::string CfgRoot() const { return tmp.file("cfg"); }
    std::string LogFile() const { return sdk_test::SdkLogFile(tmp); }
    std::string Working() const { return tmp.file("store") + "/data/db/config_bak.db"; }
    std::string Master() const { return tmp.file("store") + "/data/db/config.db"; }

    void SetUp() override { sdk_test::StageRoots(tmp); }

    // Roots, the message system as the boot names it, the log server; the
    // configuration server too unless withConfig is false.
    void StartServices(bool withConfig)
    {
        alarm(120);
        sdk_test::StartServices(tmp, withConfig);
    }

    // The SDK log once every line written before the call is in the file.
    std::string SdkLog() { return sdk_test::SdkLogText(tmp); }

    // One row of a store as the sqlite3 tool reads it from a byte copy (a
    // lock of the tool on the live file would fail the server's write).
    std::string Row(const std::string &db, const std::string &name)
    {
        const std::string copy = tmp.file("peek.db");
        WriteFile(copy, ReadFile(db));
        // The store keeps key names in capitals.
        std::string out =
            nuvi::testing::SqliteQuery(copy, "SELECT value FROM Tblconfig WHERE name=upper('" + name + "');");
        (void)unlink(copy.c_str());
        return out;
    }
    ::testing::AssertionResult Stored(const std::string &name, const std::string &value)
    {
        if (WaitFor([&] { return Row(Working(), name) == value && Row(Master(), name) == value; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << name << ": working " << Row(Working(), name) << ", master "
                                             << Row(Master(), name) << ", wanted " << value;
    }
};

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The n-th "[...]" field of a log line, from 0.
std::string Field(const std::string &line, size_t n)
{
    size_t at = 0;
    for (size_t i = 0;; ++i) {
        size_t open = line.find('[', at);
        size_t close = (open == std::string::npos) ? open : line.find(']', open);
        if (close == std::string::npos) {
            return std::string();
        }
        if (i == n) {
            return line.substr(open + 1, close - open - 1);
        }
        at = close + 1;
    }
}

// ---- share settings ----

TEST_F(SdkInner, EveryIdWritesAndReadsItsOwnKey)
{
    ExpectChildPasses([&] {
        StartServices(true);
        ASSERT_FALSE(HasFatalFailure());
        PontivarInnerController *inner = PontivarInnerController::GetInstance();
        ASSERT_NE(nullptr, inner);
        EXPECT_EQ(inner, PontivarInnerController::GetInstance());
        for (const KeyCase &c : kKeys) {
            ASSERT_EQ(0, inner->SetShareConfig(c.id, c.value)) << c.key;
            EXPECT_TRUE(Stored(c.key, c.value));
            EXPECT_EQ(c.value, inner->GetShareConfig(c.id)) << c.key;
        }
        // The ultrasound switch lives under its audio key, not under a share one.
        EXPECT_EQ(0, inner->SetShareConfig(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH, "1"));
        EXPECT_TRUE(Stored("AUDIO.ULTRASOUND_FIND_SWITCH", "1"));
        EXPECT_EQ("", Row(Working(), "share.ULTRASOUND_FIND_SWITCH"));
        // Writing one key left the others alone.
        EXPECT_EQ("2", inner->GetShareConfig(SHARE_CONFIG_LANGUAGE));

        std::string log = SdkLog();
        EXPECT_NE(std::string::npos, log.find("config init succ"));
        EXPECT_NE(std::string::npos, log.find("config[AUDIO.ULTRASOUND_FIND_SWITCH] set succ"));
        EXPECT_NE(std::string::npos, log.find("config[share.cursorChoice] set succ"));
    });
}

TEST_F(SdkInner, ReadsTheShippedDefaults)
{
    ExpectChildPasses([&] {
        StartServices(true);
        ASSERT_FALSE(HasFatalFailure());
        PontivarInnerController *inner = PontivarInnerController::GetInstance();
        EXPECT_EQ("0", inner->GetShareConfig(SHARE_CONFIG_LANGUAGE));
        EXPECT_EQ("1", inner->GetShareConfig(SHARE_CONFIG_HIDE_WINDOW));
        EXPECT_EQ("1", inner->GetShareConfig(SHARE_CONFIG_ULTRASOUND_FIND_SWITCH));
    });
}

TEST_F(SdkInner, RefusedIdsValuesAndLengthsChangeNothing)
{
    ExpectChildPasses([&] {
        StartServices(true);
        ASSERT_FALSE(HasFatalFailure());
        PontivarInnerController *inner = PontivarInnerController::GetInstance();
        ASSERT_EQ(0, inner->SetShareConfig(SHARE_CONFIG_CLOSE_BUTTON, "1"));
        ASSERT_TRUE(Stored("share.close.button", "1"));

        // Ids outside the table.
        for (int id : { 6, -1, 1000 }) {
            EXPECT_EQ("", inner->GetShareConfig(static_cast<ShareConfigId>(id))) << id;
            EXPECT_EQ(-1, inner->SetShareConfig(static_cast<ShareConfigId>(id), "1")) << id;
        }
        // A value longer than the configuration client's 1023 characters.
        EXPECT_EQ(-1, inner->SetShareConfig(SHARE_CONFIG_CLOSE_BUTTON, std::string(1024, '1')));
        // A value the server's range refuses.
        EXPECT_EQ(-1, inner->SetShareConfig(SHARE_CONFIG_CLOSE_BUTTON, "7"));
        EXPECT_EQ("1", inner->GetShareConfig(SHARE_CONFIG_CLOSE_BUTTON));
        EXPECT_TRUE(Stored("share.close.button", "1"));

        std::string log = SdkLog();
        EXPECT_EQ(6u, Count(log, "config id not support"));
        EXPECT_NE(std::string::npos, log.find("NuviOmConfigcopyStr2Val ret = -1"));
        EXPECT_NE(std::string::npos, log.find("NuviOmConfigStringSet ret = "));
    });
}

TEST_F(SdkInner, WithoutConfigurationServiceReadsAreEmptyAndWritesFail)
{
    ExpectChildPasses([&] {
        StartServices(false);
        ASSERT_FALSE(HasFatalFailure());
        PontivarInnerController *inner = PontivarInnerController::GetInstance();
        ASSERT_NE(nullptr, inner);
        for (const KeyCase &c : kKeys) {
            EXPECT_EQ("", inner->GetShareConfig(c.id)) << c.key;
            EXPECT_EQ(-1, inner->SetShareConfig(c.id, c.value)) << c.key;
        }
        std::string log = SdkLog();
        EXPECT_NE(std::string::npos, log.find("[NuviOmDiagTaskEntry]inti config client error, ret:"));
        EXPECT_EQ(6u, Count(log, "NuviOmConfigStringGet ret = "));
        EXPECT_EQ(6u, Count(log, "NuviOmConfigStringSet ret = "));
    });
}

// ---- the SDK log file ----

TEST_F(SdkInner, LogWritesItsLevelsUnderItsModule)
{
    ExpectChildPasses([&] {
        StartServices(false);
        ASSERT_FALSE(HasFatalFailure());
        PontivarDebugPrintf(PONTIVAR_SDK_LOG_ERROR, (char *)"/src/sdk/wrapper/a_file.cpp", 11, "failed %d", 7);
        PontivarDebugPrintf(PONTIVAR_SDK_LOG_INFO, (char *)"plain_name.cpp", 22, "progress %s", "ok");
        PontivarDebugPrintf(PONTIVAR_SDK_LOG_DEBUG, (char *)"x/y/trace.cpp", 33, "trace %u", 9u);
        std::string log = SdkLog();
        auto lineOf = [&](const std::string &text) {
            size_t at = log.find(text);
            if (at == std::string::npos) {
                return std::string();
            }
            size_t begin = log.rfind('\n', at);
            begin = (begin == std::string::npos) ? 0 : begin + 1;
            return log.substr(begin, log.find('\n', at) - begin);
        };
        struct LineCase {
            const char *text;
            const char *where;
        };
        for (const LineCase &c : { LineCase{ "failed 7", "[a_file.cpp:11]" }, LineCase{ "progress ok", "[plain_name.cpp:22]" },
                                   LineCase{ "trace 9", "[trace.cpp:33]" } }) {
            std::string line = lineOf(c.text);
            ASSERT_FALSE(line.empty()) << c.text << " missing from:\n" << log;
            EXPECT_NE(std::string::npos, line.find(c.where)) << line;
            EXPECT_NE(std::string::npos, line.find(PONTIVAR_SDK_LOG_MODULE_NAME)) << line;
            EXPECT_EQ(std::string::npos, line.find("/src/")) << line;
        }
        // Three levels, three different level names in the line's second field.
        std::string n1 = Field(lineOf("failed 7"), 1), n3 = Field(lineOf("progress ok"), 1),
                    n4 = Field(lineOf("trace 9"), 1);
        EXPECT_FALSE(n1.empty());
        EXPECT_NE(n1, n3);
        EXPECT_NE(n3, n4);
        EXPECT_NE(n1, n4);
    });
}

TEST_F(SdkInner, LongTextsAreNotWritten)
{
    ExpectChildPasses([&] {
        StartServices(false);
        ASSERT_FALSE(HasFatalFailure());
        // Up to 1023 characters pass the facade, and the log client keeps at
        // most 399 of them; longer texts the facade drops whole.
        struct LenCase {
            size_t length;
            bool reachesClient;
        };
        const LenCase cases[] = { { 399, true }, { 400, true }, { 1023, true }, { 1024, false }, { 5000, false } };
        auto textOf = [](size_t length) {
            std::string text = "len" + std::to_string(length) + ":";
            return text + std::string(length - text.size(), 'q');
        };
        for (const LenCase &c : cases) {
            PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "%s", textOf(c.length).c_str());
        }
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "%s", "after the long ones");
        std::string log = SdkLog();
        EXPECT_NE(std::string::npos, log.find("[" + textOf(399) + "]"));
        for (const LenCase &c : cases) {
            const std::string prefix = "len" + std::to_string(c.length) + ":";
            EXPECT_EQ(c.reachesClient, log.find(prefix) != std::string::npos) << c.length;
            if (c.length > 399) {
                EXPECT_EQ(std::string::npos, log.find(textOf(c.length))) << c.length;
            }
        }
        EXPECT_NE(std::string::npos, log.find("after the long ones"));
    });
}

TEST_F(SdkInner, LogStartWithoutLogServicePrintsAndGoesOn)
{
    ExpectChildPasses([&] {
        // No log server: creating the log fails, which is printed; the facade goes on.
        std::string cfg = CfgRoot() + "/";
        ASSERT_EQ(0u, NuviOmCustUtilSetCfgPath(cfg.c_str(), static_cast<u32>(cfg.size() + 1)));
        ASSERT_EQ(0u, OsMsgInit(kBootProc));
        const std::string out = tmp.file("stdout.txt");
        fflush(stdout);
        ASSERT_NE(nullptr, freopen(out.c_str(), "w", stdout));
        PontivarLogStart();
        fflush(stdout);
        std::string printed = ReadFile(out);
        EXPECT_TRUE(printed.find("NuviOmLogClientInit failed [") != std::string::npos ||
                    printed.find("NuviOmLogCreateLog fail, ret[") != std::string::npos)
            << printed;
        EXPECT_EQ(0, PontivarLogModuleId());
        PONTIVAR_SDK_LOG(PONTIVAR_SDK_LOG_INFO, "nobody hears %d", 1);
        PontivarLogStop();
        EXPECT_FALSE(nuvi::testing::FileExists(LogFile()));
    });
}

// Both facade libraries log through one module: the wrapper carries no copy
// of its own, so whichever library is asked, the one started copy answers.
TEST(SdkLogCopies, WrapperAndInnerShareOneLogModule)
{
    ExpectChildPasses([] {
        const std::string dir = nuvi::testing::BuildLibDir();
        void *wrapper = dlopen((dir + "/libpontivar_wrapper.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, wrapper) << dlerror();
        void *inner = dlopen((dir + "/libpontivar_sdk_inner.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, inner) << dlerror();
        for (const char *name : { "PontivarLogStart", "PontivarDebugPrintf", "PontivarLogStop" }) {
            void *viaInner = dlsym(inner, name);
            ASSERT_NE(nullptr, viaInner) << name;
            // Found through the wrapper (itself or what it links) only as the inner copy.
            void *viaWrapper = dlsym(wrapper, name);
            if (viaWrapper != nullptr) {
                EXPECT_EQ(viaInner, viaWrapper) << name;
                Dl_info info{};
                ASSERT_NE(0, dladdr(viaWrapper, &info)) << name;
                EXPECT_NE(nullptr, std::strstr(info.dli_fname, "libpontivar_sdk_inner.so")) << info.dli_fname;
            }
        }
        EXPECT_NE(nullptr, dlsym(wrapper, "SetCurrentWorkDirectory"));
    });
}

}  // namespace
