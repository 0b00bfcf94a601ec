// Package checks grant the program's own uid and uid 0 only.
#include <gtest/gtest.h>

#include <unistd.h>

#include "os_permission.h"

namespace {

TEST(OsPermission, GrantsOnlyUidZeroAndTheProgramsOwnUid)
{
    const char *packages[] = { "com.varnok.aitech", "com.varnok.pontivar" };
    const u32 self = static_cast<u32>(getuid());
    struct Case {
        u32 uid;
        u32 expected;
    } cases[] = {
        { 0, 1 },
        { self, 1 },
        { self + 1 == 0 ? 2u : self + 1, 0 },
        { 10000, self == 10000 ? 1u : 0u },
        { 0xffffffffu, 0 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, OsCheckPackagesValidByUid(c.uid, packages, 2)) << "uid " << c.uid;
        // The package list is not read.
        EXPECT_EQ(c.expected, OsCheckPackagesValidByUid(c.uid, nullptr, 5)) << "uid " << c.uid;
    }
}

TEST(OsPermission, FurtherHookGrants)
{
    EXPECT_EQ(1u, OsCheckPermission(12345, "camera"));
    EXPECT_EQ(1u, OsCheckPermission(0, nullptr));
}

}  // namespace
