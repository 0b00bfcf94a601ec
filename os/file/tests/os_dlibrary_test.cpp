// The table loader against a small library built for it, which exports
// DLibraryTestQuery and DLibraryTestLoad and nothing else.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "os_dlibrary.h"
#include "os_file.h"

namespace {

std::string ModulePath()
{
    return nuvi::testing::BuildLibDir() + "/os_file_test/libos_dlibrary_test_module.so";
}

// RTLD_NOLOAD yields a handle only when the library is already in the process. That handle counts
// as a reference, so it is given back at once; otherwise the check itself would keep the library
// loaded.
bool ModuleLoaded()
{
    void *handle = dlopen(ModulePath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

// One call of onMissing. The texts are copied into strings because the loader's message is valid
// only until the next loader call.
struct Told {
    std::string name;
    int required;
    std::string error;
};

// The context is the vector whose address the test put in the table, so the calls are kept in the
// order they came.
void Record(void *context, const OsDLibraryEntry *entry, const char *error)
{
    static_cast<std::vector<Told> *>(context)->push_back({entry->name, entry->required, error});
}

const OsDLibraryEntry kQuery = {"DLibraryTestQuery", 1};
const OsDLibraryEntry kLoad = {"DLibraryTestLoad", 1};
// The module exports neither DLibraryTestUnload nor DLibraryTestReset. The same absent name
// appears as optional and as required, so only the flag differs between those cases.
const OsDLibraryEntry kUnloadOptional = {"DLibraryTestUnload", 0};
const OsDLibraryEntry kUnloadRequired = {"DLibraryTestUnload", 1};
const OsDLibraryEntry kResetRequired = {"DLibraryTestReset", 1};

// Which entries a library has decides whether it is taken, and the caller
// is told of every entry it lacks and of the first required one.
TEST(OsDLibraryTable, RequiredAndOptionalEntries)
{
    // told lists the expected names in table order, optional and required alike; missing is the
    // index in entries, not in told.
    struct Case {
        const char *what;
        std::vector<OsDLibraryEntry> entries;
        bool opens;
        i32 missing;
        std::vector<std::string> told;
    } cases[] = {
        {"all present", {kQuery, kLoad}, true, OS_DLIBRARY_NONE_MISSING, {}},
        {"optional missing", {kQuery, kLoad, kUnloadOptional}, true, OS_DLIBRARY_NONE_MISSING,
         {"DLibraryTestUnload"}},
        {"required missing", {kQuery, kUnloadRequired, kLoad}, false, 1, {"DLibraryTestUnload"}},
        {"first required missing is named", {kUnloadOptional, kQuery, kResetRequired, kUnloadRequired}, false, 2,
         {"DLibraryTestUnload", "DLibraryTestReset", "DLibraryTestUnload"}},
        {"no entries", {}, true, OS_DLIBRARY_NONE_MISSING, {}},
    };
    const std::string path = ModulePath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A library left loaded by an earlier case would make the check for a refused library at
        // the end meaningless.
        ASSERT_FALSE(ModuleLoaded());
        std::vector<Told> told;
        OsDLibraryTable table = {c.entries.data(), static_cast<u32>(c.entries.size()), Record, &told};
        // One slot more than there are entries, each holding a marker address. The last must keep
        // its marker, and it also keeps the array non-empty for the case without entries.
        std::vector<void *> addresses(c.entries.size() + 1, reinterpret_cast<void *>(&told));
        // 42 is no expected result, so a loader that forgets to store missing is noticed.
        i32 missing = 42;
        void *handle = OsDLibraryOpenTable(path.c_str(), &table, addresses.data(), &missing);
        EXPECT_EQ(c.opens, handle != nullptr) << OsDLibraryError();
        EXPECT_EQ(c.missing, missing);
        ASSERT_EQ(c.told.size(), told.size());
        for (size_t i = 0; i < told.size(); i++) {
            EXPECT_EQ(c.told[i], told[i].name);
            // A message left over from an earlier look-up would name another symbol.
            EXPECT_NE(std::string::npos, told[i].error.find(told[i].name)) << "the loader's text for this entry: "
                                                                            << told[i].error;
        }
        for (size_t i = 0; i < c.entries.size(); i++) {
            const std::string name = c.entries[i].name;
            const bool exported = name == kQuery.name || name == kLoad.name;
            // In the "required missing" case DLibraryTestQuery was found at index 0 before index 1
            // failed, yet its slot must be null again after the refusal.
            EXPECT_EQ(c.opens && exported, addresses[i] != nullptr) << name;
            if (c.opens && name == kQuery.name) {
                EXPECT_EQ(7, OsDLibraryFunction<int (*)()>(addresses[i])());
            }
            if (c.opens && name == kLoad.name) {
                // The module adds one to its argument, so 2 gives 3; this shows the address is the
                // real function.
                EXPECT_EQ(3, OsDLibraryFunction<int (*)(int)>(addresses[i])(2));
            }
        }
        EXPECT_EQ(reinterpret_cast<void *>(&told), addresses[c.entries.size()]) << "only count slots are written";
        if (handle != nullptr) {
            EXPECT_TRUE(ModuleLoaded());
            EXPECT_EQ(0, OsDLibraryClose(handle));
        } else {
            EXPECT_FALSE(ModuleLoaded()) << "a refused library is closed again";
        }
    }
}

// A library that does not open leaves the loader's text for the caller;
// no entry is looked up.
TEST(OsDLibraryTable, LibraryThatDoesNotOpen)
{
    nuvi::testing::TempDir tmp;
    std::vector<Told> told;
    OsDLibraryTable table = {&kQuery, 1, Record, &told};
    // A marker: the slot must still hold it afterwards, as nothing is looked up or cleared when
    // the open fails.
    void *address = &told;
    i32 missing = 42;
    EXPECT_EQ(nullptr, OsDLibraryOpenTable(tmp.file("missing.so").c_str(), &table, &address, &missing));
    EXPECT_EQ(OS_DLIBRARY_NONE_MISSING, missing);
    // The table loader does not read the error on this path, so the text is still there for the
    // caller.
    const char *error = OsDLibraryError();
    ASSERT_NE(nullptr, error);
    EXPECT_NE(nullptr, strstr(error, "missing.so"));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(static_cast<void *>(&told), address);
}

// Bad arguments open nothing; a null missing is allowed.
TEST(OsDLibraryTable, BadArgumentsOpenNothing)
{
    const std::string path = ModulePath();
    void *address = nullptr;
    // The count of 1 is what makes the null entries wrong; with a count of 0 they would be
    // accepted.
    OsDLibraryTable noEntries = {nullptr, 1, nullptr, nullptr};
    OsDLibraryTable one = {&kQuery, 1, nullptr, nullptr};
    struct Case {
        const char *what;
        const OsDLibraryTable *table;
        void **addresses;
    } cases[] = {
        {"null table", nullptr, &address},
        {"null entries", &noEntries, &address},
        {"null addresses", &one, nullptr},
    };
    for (const Case &c : cases) {
        i32 missing = 42;
        EXPECT_EQ(nullptr, OsDLibraryOpenTable(path.c_str(), c.table, c.addresses, &missing)) << c.what;
        EXPECT_EQ(OS_DLIBRARY_NONE_MISSING, missing) << c.what;
        EXPECT_FALSE(ModuleLoaded()) << c.what;
    }
    // The same table and address slot as in the refused cases now work, so the refusals came from
    // the bad argument alone.
    void *handle = OsDLibraryOpenTable(path.c_str(), &one, &address, nullptr);
    ASSERT_NE(nullptr, handle);
    EXPECT_NE(nullptr, address);
    EXPECT_EQ(0, OsDLibraryClose(handle));
}

// The folder of a loaded library is found from any of its addresses; an
// address no loaded file holds, or a buffer too small, gives -1.
TEST(OsDLibraryFolder, OfAnAddressInALoadedLibrary)
{
    // Opened directly rather than through the table loader, so this test depends on
    // OsDLibraryFolderOf alone.
    void *handle = dlopen(ModulePath().c_str(), RTLD_NOW);
    ASSERT_NE(nullptr, handle) << dlerror();
    void *query = dlsym(handle, "DLibraryTestQuery");
    ASSERT_NE(nullptr, query);
    char real[PATH_MAX];
    // The function resolves links in the library's path, so the expected folder must be resolved
    // as well.
    ASSERT_NE(nullptr, realpath((nuvi::testing::BuildLibDir() + "/os_file_test").c_str(), real));

    char folder[PATH_MAX];
    ASSERT_EQ(0, OsDLibraryFolderOf(query, folder, sizeof(folder)));
    EXPECT_STREQ(real, folder);
    // The smallest buffer that works holds the folder and its terminator; one byte less must be
    // refused rather than cut short.
    const u32 exact = static_cast<u32>(strlen(real)) + 1;
    EXPECT_EQ(0, OsDLibraryFolderOf(query, folder, exact));
    EXPECT_EQ(-1, OsDLibraryFolderOf(query, folder, exact - 1));

    // Heap memory belongs to no loaded file, so dladdr finds nothing for it.
    std::vector<char> heap(16);
    EXPECT_EQ(-1, OsDLibraryFolderOf(heap.data(), folder, sizeof(folder)));
    EXPECT_EQ(-1, OsDLibraryFolderOf(nullptr, folder, sizeof(folder)));
    EXPECT_EQ(-1, OsDLibraryFolderOf(query, nullptr, sizeof(folder)));
    dlclose(handle);
}

}  // namespace
