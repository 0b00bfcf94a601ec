// Tests of the capabilities: defaults, the one load of the capability file
// of a staged configuration root, and the run-time overrides. The map and
// the loaded flag are process-wide and one-way, so every case runs in a
// child of its own; log lines come from the real log server's file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <string>

#include "media_capability.h"
#include "media_services_support.h"
#include "nuvi_testing.h"

namespace {

using mc_test::Count;
using mc_test::LogText;
using mc_test::StageRoot;
using mc_test::StartServices;
using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

// Drives the capability functions inside child processes and compares what they return with tables
// of names and values. The cases with a file stage a root and write the file in the parent; the
// child then starts the services, passes the log id it gets to MediaCapabilityInit and checks the
// values. Where log lines matter, the log is read after the loads of that child, because reading
// it is slow.
typedef std::map<std::string, int32_t> Values;

// Makes the two directories parent first; "cfg" itself must be there already, so StageRoot comes
// before. A second call on the same TempDir fails at mkdir, so a test that changes the text later
// writes the file directly. A failed ASSERT leaves this helper but not the calling test.
void WriteCapability(const TempDir &tmp, const std::string &text)
{
    for (const char *d : { "cfg/mediacontrol", "cfg/mediacontrol/capability" }) {
        ASSERT_EQ(0, mkdir(tmp.file(d).c_str(), 0700)) << d;
    }
    nuvi::testing::WriteFile(tmp.file("cfg/" MEDIA_CAPABILITY_FILE), text);
}

// An unknown name also reads as 0, so an expected 0 does not tell a stored 0 from a name that was
// not stored.
void ExpectValues(const Values &values)
{
    for (const auto &v : values) {
        EXPECT_EQ(v.second, MediaGetCapability(v.first)) << v.first;
    }
}

// The values after a call of MediaCapabilityInit, even one that returns false: is_slave_chip_ready
// is 1 here but 0 before the first call.
const Values kDefaults = { { "is_support_ai", 1 },
                           { "is_support_main_source_auto", 1 },
                           { "is_support_videocallback", 0 },
                           { "is_slave_chip_ready", 1 } };

TEST(MediaCapabilityTest, BeforeAnyLoadOnlyTheBuiltInDefaultsAreKnown)
{
    ExpectChildPasses([] {
        ExpectValues({ { "is_support_ai", 1 },
                       { "is_support_main_source_auto", 1 },
                       { "is_support_videocallback", 0 },
                       { "is_slave_chip_ready", 0 },
                       { "is_unknown", 0 } });
        // settable, so stored even before a load
        MediaSetCapability("is_slave_chip_ready", 1);
        EXPECT_EQ(1, MediaGetCapability("is_slave_chip_ready"));
    });
}

TEST(MediaCapabilityTest, WithoutAFileTheDefaultsStayAndNothingIsLogged)
{
    TempDir tmp;
    StageRoot(tmp);
    ExpectChildPasses([&] {
        uint16_t logId = StartServices(tmp, false);
        EXPECT_FALSE(MediaCapabilityInit(logId));
        ExpectValues(kDefaults);
        // The same result again: a load that found no file does not count as done.
        EXPECT_FALSE(MediaCapabilityInit(logId));
        std::string log = LogText(tmp, logId);
        EXPECT_EQ(0u, Count(log, "MediaCapability")) << log;
    });
}

TEST(MediaCapabilityTest, WithoutAConfigurationRootNothingIsRead)
{
    ExpectChildPasses([] {
        // No services are started in this child, and the settable value still changes from 0 to 1.
        EXPECT_FALSE(MediaCapabilityInit(0));
        ExpectValues(kDefaults);
    });
}

// One file text with the names to check after its load; names left out of values are not compared.
// An empty logLines skips the log check.
struct FileCase {
    const char *name;
    std::string text;
    Values values;
    std::vector<std::string> logLines;
};

TEST(MediaCapabilityTest, AFileReplacesAndAddsNamesOnce)
{
    // The first three rows show how is_slave_chip_ready follows the file: inner camera 2 gives 0,
    // while 1 or no such element gives 1. Numbers too large for 32 bits stop at the limit, so
    // twenty nines and three thousand sevens both read as 2147483647. The root element's name
    // differs between rows and plays no part.
    const FileCase cases[] = {
        { "inner camera 2: slave chip not ready",
          "<capabilities><is_external_import_inner_camera capability=\"2\"/></capabilities>",
          { { "is_external_import_inner_camera", 2 }, { "is_slave_chip_ready", 0 }, { "is_support_ai", 1 } },
          { "load succeed, cfgType:0", "is_external_import_inner_camera : 2", "Media xml parser succeed." } },
        { "inner camera 1: slave chip ready",
          "<x><is_external_import_inner_camera capability=\"1\"/></x>",
          { { "is_external_import_inner_camera", 1 }, { "is_slave_chip_ready", 1 } },
          { "is_external_import_inner_camera : 1" } },
        { "names replace defaults and add new ones; the last of a name holds",
          "<?xml version=\"1.0\"?>\n<root>\n  <is_support_ai capability=\"0\"/>\n"
          "  <is_support_dovi capability=\"1\">text</is_support_dovi>\n  <is_support_dovi capability=\"3\"/>\n"
          "  <!-- a comment -->\n</root>\n",
          { { "is_support_ai", 0 }, { "is_support_dovi", 3 }, { "is_slave_chip_ready", 1 },
            { "is_support_main_source_auto", 1 } },
          {} },
        { "values read as atoi does; odd and oversized ones",
          "<r><not_a_number capability=\"yes\"/><padded capability=\"  -12abc\"/>"
          "<huge capability=\"99999999999999999999\"/><tiny capability=\"-99999999999999999999\"/>"
          "<empty capability=\"\"/></r>",
          { { "not_a_number", 0 }, { "padded", -12 }, { "huge", 2147483647 }, { "tiny", -2147483647 - 1 },
            { "empty", 0 } },
          { "not_a_number : 0", "padded : -12", "huge : 2147483647", "tiny : -2147483648" } },
        { "children without the attribute and deeper elements are skipped",
          "<r><is_support_videocallback value=\"1\"/><group><is_deep capability=\"1\"/></group>"
          "<kept other=\"5\" capability=\"4\"/></r>",
          { { "is_support_videocallback", 0 }, { "is_deep", 0 }, { "group", 0 }, { "kept", 4 } },
          {} },
        { "an empty root loads nothing but the settable values", "<r/>", kDefaults, {} },
        { "a long name and a long value",
          "<r><" + std::string(5000, 'n') + " capability=\"" + std::string(3000, '7') + "\"/></r>",
          { { std::string(5000, 'n'), 2147483647 } },
          {} },
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory and child for each row, since a successful load blocks later ones in the
        // same process.
        TempDir tmp;
        StageRoot(tmp);
        WriteCapability(tmp, c.text);
        ExpectChildPasses([&] {
            uint16_t logId = StartServices(tmp, false);
            EXPECT_TRUE(MediaCapabilityInit(logId));
            ExpectValues(c.values);
            // once loaded, a second start changes nothing
            EXPECT_FALSE(MediaCapabilityInit(logId));
            ExpectValues(c.values);
            // Leaves the child's lambda only; the loop in the parent goes on with the next row.
            if (c.logLines.empty()) {
                return;  // each log read waits for the log client's flush
            }
            std::string log = LogText(tmp, logId);
            for (const std::string &line : c.logLines) {
                // Exactly one, although init ran twice: the refused second call must not log the
                // values again.
                EXPECT_EQ(1u, Count(log, line)) << line << "\n" << log;
            }
            EXPECT_EQ(1u, Count(log, "load succeed")) << log;
        });
    }
}

TEST(MediaCapabilityTest, OnlyTheSettableNameChangesAtRunTime)
{
    TempDir tmp;
    StageRoot(tmp);
    WriteCapability(tmp, "<r><is_support_ai capability=\"1\"/></r>");
    ExpectChildPasses([&] {
        EXPECT_TRUE(MediaCapabilityInit(StartServices(tmp, false)));
        // The file holds 1 and this asks for 0, so the 1 read below proves the call was ignored.
        // In the same way is_new would read 1 had it been stored.
        MediaSetCapability("is_support_ai", 0);
        MediaSetCapability("is_new", 1);
        MediaSetCapability("is_slave_chip_ready", 0);
        ExpectValues({ { "is_support_ai", 1 }, { "is_new", 0 }, { "is_slave_chip_ready", 0 } });
        MediaSetCapability("is_slave_chip_ready", 1);
        EXPECT_EQ(1, MediaGetCapability("is_slave_chip_ready"));
    });
}

TEST(MediaCapabilityTest, AFileThatDoesNotParseIsLoggedAndLeavesTheDefaults)
{
    // The binary row states its length of 12 because the text holds zero bytes, which would end a
    // plain literal early. Its literal is split after \x7f since the E that follows is a hex digit
    // and would join the escape.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        { "unclosed element", "<r><is_support_ai capability=\"0\"></r>" },
        { "truncated", "<r><is_support_ai capability=\"0\"/><is_support_vid" },
        { "not XML at all", "is_support_ai=0\n" },
        { "binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe", 12) },
        { "empty", "" },
        { "unquoted attribute", "<r><is_support_ai capability=0/></r>" },
    };
    // a failed load leaves the flag clear, so one child tries every file
    TempDir tmp;
    StageRoot(tmp);
    // Called for the directories; the loop below overwrites the empty file.
    WriteCapability(tmp, "");
    ExpectChildPasses([&] {
        uint16_t logId = StartServices(tmp, false);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            nuvi::testing::WriteFile(tmp.file("cfg/" MEDIA_CAPABILITY_FILE), c.text);
            EXPECT_FALSE(MediaCapabilityInit(logId));
            // The first two texts set is_support_ai to 0 before the point where they break, so the
            // default of 1 shows that nothing from a partly read file is kept.
            ExpectValues(kDefaults);
        }
        std::string log = LogText(tmp, logId);
        // both attempts of every start read the file and fail
        std::string failed = "load " + tmp.file("cfg/" MEDIA_CAPABILITY_FILE) + " failed, ret:0x";
        // Six texts with two attempts each make 12 lines. The searched text stops at "ret:0x", so
        // the error code itself is not compared.
        EXPECT_EQ(2 * (sizeof(cases) / sizeof(cases[0])), Count(log, failed)) << log;
        EXPECT_EQ(0u, Count(log, "load succeed")) << log;
    });
}

}  // namespace
