// The codec-library manager against real codec libraries built for the
// tests (acm_test_codec.c): names from file names, lookups, replacement,
// refusals, the full table and the HAL library handles.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aud_dyn_library.h"
#include "aud_log.h"

namespace {

// Registers real shared objects from ACM_TEST_DIR and judges each outcome from up to three sides:
// the manager's table, the loader's list of mapped files and the captured log lines. The fixture
// installs the log capture before a test and empties the manager's table after it, because table
// and logger belong to the whole process. The loader counts the opens of a file, so a handle that
// one test leaves open would make a later check for an unloaded file fail.
const std::string kDir = ACM_TEST_DIR;
// Holds another build under the same file name, with the tag "opus-b", so a lookup shows which of
// the two files it reached.
const std::string kSecond = kDir + "/second";
const char *const kOpus = "nuvi_test_acm_opus.so";

struct LogLine {
    u32 level;
    std::string text;
};
std::mutex g_logLock;
std::vector<LogLine> g_logLines;

// The engine's logger for the tests: keeps the log lines.
void CaptureLog(const char *kind, i32 level, const char *text, void * /*context*/)
{
    // Wrapping kind in a std::string makes this a comparison of the texts, not of two pointers.
    if (std::string(kind) != NAE_LOG_KIND_DEBUG_LOG) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_logLock);
    g_logLines.push_back({static_cast<u32>(level), text});
}

// Whether an error line holding every one of the parts was logged.
bool ErrorLogged(const std::vector<std::string> &parts)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    for (const LogLine &line : g_logLines) {
        // The parts must all stand in one line of exactly this level; parts spread over two lines
        // do not count. An empty list of parts matches the first error line.
        bool all = line.level == AUD_LOGGER_ERROR;
        for (const std::string &part : parts) {
            all = all && line.text.find(part) != std::string::npos;
        }
        if (all) {
            return true;
        }
    }
    return false;
}

// Resolves links, ".." and doubled slashes, so two spellings of one file compare equal. A path
// that does not resolve gives an empty string.
std::string RealPath(const std::string &path)
{
    char real[PATH_MAX];
    return realpath(path.c_str(), real) != nullptr ? std::string(real) : std::string();
}

// Whether the file at path is mapped into this process now.
bool Loaded(const std::string &path)
{
    // Carries the wanted path into the callback and the answer out of it, since dl_iterate_phdr
    // passes on just one untyped pointer.
    struct Search {
        std::string wanted;
        bool found;
    } search{RealPath(path), false};
    // A mapped object whose name is no file, such as the kernel's vdso, also resolves to "". An
    // empty wanted path would then match it, so a missing test library has to show up as a failure
    // here.
    EXPECT_FALSE(search.wanted.empty()) << path;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            // The main program is listed with an empty name and is passed over.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && RealPath(info->dlpi_name) == s->wanted) {
                s->found = true;
            }
            // Zero lets the walk go on to the next object; any other value would end it.
            return 0;
        },
        &search);
    return search.found;
}

// Works on the tables of the test libraries alone, which are plain texts. A real operation table
// must not be read this way.
std::string Tag(void *table) { return table != nullptr ? static_cast<const char *>(table) : "(null)"; }

void *Lookup(const char *name)
{
    // A lookup without a match leaves the cell alone, so starting from null turns a miss into a
    // null result.
    void *cell = nullptr;
    DynLibraryGetAddrByName(&cell, name);
    return cell;
}

class DynLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, NAESetLogger(CaptureLog, nullptr));
        std::lock_guard<std::mutex> hold(g_logLock);
        // Lines gather over a whole test, so ErrorLogged searches all that was logged since this
        // point.
        g_logLines.clear();
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ended the test early, so libraries registered up to then are
        // still closed.
        DynLibraryMgrDelete();
        (void)NAESetLogger(nullptr, nullptr);
    }
    static i32 Count() { return GetDynLibMgrTableHandle()->count; }
};

TEST_F(DynLibraryTest, FileNamesGiveTheLibraryNameAndEntrySymbol)
{
    struct Case {
        const char *file;
        const char *name;
        const char *symbol;
        const char *tag;
    };
    // Traced for the second row: dropping the 14 characters "nuvi_test_acm_" leaves "g722x1c.so";
    // upper case for all letters but 'x' and the cut at the first dot give "G722x1C", and the
    // symbol is built around that name.
    const Case cases[] = {
        {"nuvi_test_acm_opus.so", "OPUS", "JVQ_OPUS_GetAddr", "opus"},
        {"nuvi_test_acm_g722x1c.so", "G722x1C", "JVQ_G722x1C_GetAddr", "g722x1c"},
        {"nuvi_test_acm_aacld.so.1", "AACLD", "JVQ_AACLD_GetAddr", "aacld"},
        // The first 14 characters are skipped whatever they are.
        {"nuvi_test_acm2g719.so", "G719", "JVQ_G719_GetAddr", "g719"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kDir.c_str(), c.file));
        const DynLibManage *table = GetDynLibMgrTableHandle();
        // The table is not emptied between cases, and a new name goes to the end, so the library
        // just registered is the last entry.
        const DynLibEntry &entry = table->entry[table->count - 1];
        EXPECT_STREQ(c.name, entry.name);
        // Asks the loader directly, which proves that the stored handle belongs to the file
        // exporting this symbol.
        EXPECT_NE(nullptr, dlsym(entry.handle, c.symbol));
        EXPECT_EQ(c.tag, Tag(Lookup(c.name)));
        EXPECT_TRUE(Loaded(kDir + "/" + c.file));
    }
    EXPECT_EQ(4, Count());
}

TEST_F(DynLibraryTest, LookupIsExactAndLeavesTheCellWhenNothingMatches)
{
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kDir.c_str(), kOpus));
    // Any non-null address that is no operation table will do; finding it unchanged proves that
    // nothing was written, not even null.
    void *const sentinel = reinterpret_cast<void *>(&g_logLines);
    for (const char *name : {"opus", "OPU", "OPUS ", "", "Opus"}) {
        SCOPED_TRACE(name);
        void *cell = sentinel;
        DynLibraryGetAddrByName(&cell, name);
        EXPECT_EQ(sentinel, cell);
    }
    void *cell = sentinel;
    DynLibraryGetAddrByName(&cell, nullptr);
    EXPECT_EQ(sentinel, cell);
    DynLibraryGetAddrByName(nullptr, "OPUS");
    EXPECT_EQ("opus", Tag(Lookup("OPUS")));
}

TEST_F(DynLibraryTest, RegisteringANameAgainKeepsOneEntryAndClosesTheFirstLibrary)
{
    // Two files that give the same name: the newer one stays, the older one is unloaded.
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kDir.c_str(), kOpus));
    ASSERT_TRUE(Loaded(kDir + "/" + kOpus));
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kSecond.c_str(), kOpus));
    EXPECT_EQ(1, Count());
    EXPECT_EQ("opus-b", Tag(Lookup("OPUS")));
    // The first library has no other open handle, so it can be gone only if the replacement closed
    // it.
    EXPECT_FALSE(Loaded(kDir + "/" + kOpus));
    EXPECT_TRUE(Loaded(kSecond + "/" + kOpus));

    // The same file twice: one entry, and deleting the table unloads it, so
    // the first open was closed.
    DynLibraryMgrDelete();
    ASSERT_FALSE(Loaded(kSecond + "/" + kOpus));
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kDir.c_str(), kOpus));
    // The extra slash spells the path differently but names the same file, so the loader's count
    // for it is now raised a second time.
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate((kDir + "/").c_str(), kOpus));
    EXPECT_EQ(1, Count());
    EXPECT_EQ("opus", Tag(Lookup("OPUS")));
    DynLibraryMgrDelete();
    // Two opens need two closes: one when the second registration replaced the handle, one by the
    // delete. If either were missing, the file would still be mapped.
    EXPECT_FALSE(Loaded(kDir + "/" + kOpus));
}

TEST_F(DynLibraryTest, ALibraryThatHandsOutNoTableIsRefusedAndClosed)
{
    struct Case {
        const char *file;
        const char *logged;
    };
    // The first library's entry runs but leaves the cell null. The second exports
    // JVQ_nosym_GetAddr, while the manager asks for the name in upper case.
    const Case cases[] = {
        {"nuvi_test_acm_nocell.so", "gave no operation table"},
        {"nuvi_test_acm_nosym.so", "JVQ_NOSYM_GetAddr"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(DYN_LIB_ERR_NULL, DynLibraryMgrCreate(kDir.c_str(), c.file));
        EXPECT_EQ(0, Count());
        // Both libraries did load before they were refused, so this checks the close on the error
        // path.
        EXPECT_FALSE(Loaded(kDir + "/" + c.file));
        EXPECT_TRUE(ErrorLogged({c.file, c.logged}));
    }
}

TEST_F(DynLibraryTest, AMissingLibraryIsTracedAndTheNextOneRegisters)
{
    const char *const gone = "nuvi_test_acm_gone.so";
    EXPECT_EQ(DYN_LIB_ERR_LOAD, DynLibraryMgrCreate(kDir.c_str(), gone));
    // The line has to hold the full path and the loader's own reason, not just the result code.
    EXPECT_TRUE(ErrorLogged({kDir + "/" + gone, "No such file"}));
    EXPECT_EQ(0, Count());
    EXPECT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kDir.c_str(), kOpus));
    EXPECT_EQ(1, Count());
    EXPECT_EQ("opus", Tag(Lookup("OPUS")));
}

TEST_F(DynLibraryTest, RelativeFoldersAndShortOrPathFileNamesAreRefusedBeforeAnyLoad)
{
    // From the test libraries' own folder a relative path would find them.
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir(kDir.c_str()));
    struct Case {
        std::string folder;
        std::string file;
        const char *logged;
    };
    // "opus.so" is shorter than the 14-character prefix, and "nuvi_test_acm_" is exactly 14 long
    // and leaves nothing for a name. The "../" row would reach the opus library in kDir from its
    // subfolder, so only the check for a '/' stops it.
    const std::vector<Case> cases = {
        {".", kOpus, "not an absolute path"},
        {"", kOpus, "not an absolute path"},
        {"second", kOpus, "not an absolute path"},
        {kDir, "opus.so", "no codec name"},
        {kDir, "nuvi_test_acm_", "no codec name"},
        {kSecond, std::string("../") + kOpus, "not a bare file name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("[" + c.folder + "] [" + c.file + "]");
        EXPECT_EQ(DYN_LIB_ERR_BUILD_NAME, DynLibraryMgrCreate(c.folder.c_str(), c.file.c_str()));
        EXPECT_EQ(0, Count());
        EXPECT_FALSE(Loaded(kDir + "/" + kOpus));
        EXPECT_TRUE(ErrorLogged({c.logged}));
    }
    // The working directory belongs to the process, so the tests that follow would inherit the
    // changed one.
    ASSERT_EQ(0, chdir(cwd));
}

TEST_F(DynLibraryTest, TextsThatDoNotFitAreRefused)
{
    // 260 characters need 261 bytes with the terminator, one more than the room of a text.
    const std::string longText(DYN_LIB_NAME_SIZE, 'a');
    // A slash and 258 letters make the longest folder that still fits. It passes the check of the
    // single texts, and the joined path is what fails, hence the other error code.
    const std::string longFolder = "/" + std::string(DYN_LIB_NAME_SIZE - 2, 'f');  // 259 characters
    EXPECT_EQ(DYN_LIB_ERR_NAME_SIZE, DynLibraryMgrCreate(nullptr, kOpus));
    EXPECT_EQ(DYN_LIB_ERR_NAME_SIZE, DynLibraryMgrCreate(kDir.c_str(), nullptr));
    EXPECT_EQ(DYN_LIB_ERR_NAME_SIZE, DynLibraryMgrCreate(("/" + longText).c_str(), kOpus));
    EXPECT_EQ(DYN_LIB_ERR_NAME_SIZE, DynLibraryMgrCreate(kDir.c_str(), longText.c_str()));
    // Each text fits, the path they make does not.
    EXPECT_EQ(DYN_LIB_ERR_BUILD_NAME, DynLibraryMgrCreate(longFolder.c_str(), kOpus));

    EXPECT_EQ(DYN_LIB_ERR_NULL, RegisterDynLibrary(nullptr, DYN_LIB_NAME_SIZE, kOpus));
    EXPECT_EQ(DYN_LIB_ERR_NULL, RegisterDynLibrary(kDir.c_str(), DYN_LIB_NAME_SIZE, nullptr));
    // A folder not ended within the size it comes with.
    EXPECT_EQ(DYN_LIB_ERR_BUILD_NAME, RegisterDynLibrary(kDir.c_str(), (u32)kDir.size(), kOpus));
    // With a size of 0 not one byte of the folder may be read, so no terminator can be found.
    EXPECT_EQ(DYN_LIB_ERR_BUILD_NAME, RegisterDynLibrary(kDir.c_str(), 0, kOpus));
    EXPECT_EQ(0, Count());
    // The text plus its terminator is the smallest size that is accepted.
    EXPECT_EQ(DYN_LIB_OK, RegisterDynLibrary(kDir.c_str(), (u32)kDir.size() + 1, kOpus));
    EXPECT_EQ(1, Count());
}

TEST_F(DynLibraryTest, RegisterLibraryChecksItsArguments)
{
    // A refused registration leaves the handle with the caller, so this one open serves all
    // refused cases and is still valid for the first accepted one.
    void *handle = dlopen((kDir + "/" + kOpus).c_str(), RTLD_LAZY);
    ASSERT_NE(nullptr, handle);
    static char table[] = "table";
    const std::string longest(DYN_LIB_NAME_SIZE - 1, 'N');
    struct Case {
        void *table;
        void *handle;
        const char *name;
        u32 length;
        u32 expected;
    };
    // Each row breaks one argument. The last passes a 259-character name with a length of 260, so
    // the length alone decides there.
    const Case refused[] = {
        {nullptr, handle, "G711", 4, DYN_LIB_ERR_NULL},
        {table, nullptr, "G711", 4, DYN_LIB_ERR_NULL},
        {table, handle, nullptr, 4, DYN_LIB_ERR_NULL},
        {table, handle, "G711", 0, DYN_LIB_ERR_NAME_EMPTY},
        {table, handle, "", 4, DYN_LIB_ERR_NAME_EMPTY},
        {table, handle, longest.c_str(), DYN_LIB_NAME_SIZE, DYN_LIB_ERR_NAME_SIZE},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(c.expected, RegisterLibrary(c.table, c.handle, c.name, c.length));
    }
    EXPECT_EQ(0, Count());
    // The length counts: "G7221C" taken as 4 characters is "G722".
    ASSERT_EQ(DYN_LIB_OK, RegisterLibrary(table, handle, "G7221C", 4));
    EXPECT_EQ(table, Lookup("G722"));
    // The table closes one handle per entry, so a second entry needs an open of its own; sharing
    // the first would close it twice.
    void *second = dlopen((kDir + "/" + kOpus).c_str(), RTLD_LAZY);
    ASSERT_EQ(DYN_LIB_OK, RegisterLibrary(table, second, longest.c_str(), (u32)longest.size()));
    EXPECT_STREQ(longest.c_str(), GetDynLibMgrTableHandle()->entry[1].name);
    EXPECT_EQ(2, Count());
    DynLibraryMgrDelete();
    EXPECT_FALSE(Loaded(kDir + "/" + kOpus));
}

TEST_F(DynLibraryTest, AFullTableRefusesANewNameAndLosesNothing)
{
    const std::string opusPath = kDir + "/" + kOpus;
    // Slots 0 to 29 go to the entries, 30 to the refused name and 31 to the replacement, so an
    // address tells which registration a lookup found.
    static char tables[DYN_LIB_MAX_NUM + 2][8];
    for (int i = 0; i < DYN_LIB_MAX_NUM; i++) {
        void *handle = dlopen(opusPath.c_str(), RTLD_LAZY);
        ASSERT_NE(nullptr, handle);
        const std::string name = "L" + std::to_string(i);
        ASSERT_EQ(DYN_LIB_OK, RegisterLibrary(tables[i], handle, name.c_str(), (u32)name.size()));
    }
    ASSERT_EQ(DYN_LIB_MAX_NUM, Count());

    void *extra = dlopen(opusPath.c_str(), RTLD_LAZY);
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(DYN_LIB_ERR_TABLE_FULL, RegisterLibrary(tables[DYN_LIB_MAX_NUM], extra, "L30", 3));
    EXPECT_TRUE(ErrorLogged({"table full", "L30"}));
    EXPECT_EQ(DYN_LIB_MAX_NUM, Count());
    for (int i = 0; i < DYN_LIB_MAX_NUM; i++) {
        EXPECT_EQ(static_cast<void *>(tables[i]), Lookup(("L" + std::to_string(i)).c_str())) << i;
    }
    // A name already held is still replaced.
    EXPECT_EQ(DYN_LIB_OK, RegisterLibrary(tables[DYN_LIB_MAX_NUM + 1], extra, "L3", 2));
    // The refusal above left extra with the test; this time the table took it over and closed the
    // handle L3 held before.
    EXPECT_EQ(static_cast<void *>(tables[DYN_LIB_MAX_NUM + 1]), Lookup("L3"));
    EXPECT_EQ(DYN_LIB_MAX_NUM, Count());

    // A library refused for a full table is closed again.
    EXPECT_EQ(DYN_LIB_ERR_TABLE_FULL, DynLibraryMgrCreate(kDir.c_str(), "nuvi_test_acm_g722x1c.so"));
    EXPECT_FALSE(Loaded(kDir + "/nuvi_test_acm_g722x1c.so"));
    EXPECT_EQ(nullptr, Lookup("G722x1C"));

    // Every open was counted once: deleting the table unloads the library.
    DynLibraryMgrDelete();
    EXPECT_EQ(0, Count());
    // There were 31 opens of this file: one closed when L3 was replaced, 30 by the delete. One
    // close too few would leave it mapped.
    EXPECT_FALSE(Loaded(opusPath));
}

TEST_F(DynLibraryTest, DeleteClosesEveryLibraryAndEmptiesTheTable)
{
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kDir.c_str(), kOpus));
    ASSERT_EQ(DYN_LIB_OK, DynLibraryMgrCreate(kDir.c_str(), "nuvi_test_acm_g722x1c.so"));
    DynLibraryMgrDelete();
    EXPECT_EQ(0, Count());
    EXPECT_EQ(nullptr, Lookup("OPUS"));
    EXPECT_EQ(nullptr, Lookup("G722x1C"));
    EXPECT_FALSE(Loaded(kDir + "/" + kOpus));
    EXPECT_FALSE(Loaded(kDir + "/nuvi_test_acm_g722x1c.so"));
    DynLibraryMgrDelete();  // an empty table too
    EXPECT_EQ(0, Count());
}

TEST(ChangeStringPointToSpaceTest, EndsTheTextAtItsFirstDotWithinTheLimit)
{
    struct Case {
        const char *text;
        u32 maxLength;
        const char *expected;
    };
    // The dot of "abcdef.so" has index 6: a limit of 6 looks at indexes 0 to 5 and misses it, a
    // limit of 7 finds it.
    const Case cases[] = {
        {"g722x1c.so", 260, "g722x1c"},
        {"a.b.c", 260, "a"},
        {".so", 260, ""},
        {"nodot", 260, "nodot"},
        {"abcdef.so", 6, "abcdef.so"},
        {"abcdef.so", 7, "abcdef"},
        {"abc.so", 0, "abc.so"},
    };
    for (const Case &c : cases) {
        // The function writes into the text, and a string literal must not be changed, so each
        // case works on a copy.
        char text[32];
        std::snprintf(text, sizeof(text), "%s", c.text);
        ChangeStringPointToSpace(text, c.maxLength);
        EXPECT_STREQ(c.expected, text) << c.text << " " << c.maxLength;
    }
    ChangeStringPointToSpace(nullptr, 10);
}

TEST(AdaptLoadInfoTest, CopiesTheTwoHandlesInAndOut)
{
    // Addresses of two local variables serve as handles, as the record is only copied and the
    // pointers are not followed.
    int ai = 0;
    int ao = 0;
    const AudAdaptLoadInfo in = {&ai, &ao};
    AudAdaptLoadInfo out = {nullptr, nullptr};
    EXPECT_EQ(AUD_ADAPT_LOAD_ERR_NULL, AudDynLibrarySetAdaptLoadInfo(nullptr));
    EXPECT_EQ(AUD_ADAPT_LOAD_ERR_NULL, AudDynLibraryGetAdaptLoadInfo(nullptr));
    ASSERT_EQ(0u, AudDynLibrarySetAdaptLoadInfo(&in));
    ASSERT_EQ(0u, AudDynLibraryGetAdaptLoadInfo(&out));
    EXPECT_EQ(&ai, out.aiLibHandle);
    EXPECT_EQ(&ao, out.aoLibHandle);
    // The record outlives the test, while ai and ao do not, so it must not keep their addresses.
    const AudAdaptLoadInfo cleared = {nullptr, nullptr};
    ASSERT_EQ(0u, AudDynLibrarySetAdaptLoadInfo(&cleared));
    ASSERT_EQ(0u, AudDynLibraryGetAdaptLoadInfo(&out));
    EXPECT_EQ(nullptr, out.aiLibHandle);
    EXPECT_EQ(nullptr, out.aoLibHandle);
}

}  // namespace
