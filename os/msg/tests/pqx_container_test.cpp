// PQX hash tables and lists. The program runs with monitored memory, so an
// overrun faults or is found, and every case checks that it gave back every
// block it took.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nuvi_testing.h"
#include "os_mem.h"
#include "pqx_container.h"

namespace {

// Before main, so before the first allocation; an out-of-memory report
// would go to a temporary data root.
nuvi::testing::TempDir g_dataRoot;
const int kMonitor = [] {
    setenv("NUVI_DATA_ROOT", g_dataRoot.path().c_str(), 1);
    return OsMemInitMemMange();
}();

std::string g_status;

void CaptureStatus(const char *text, u32 length)
{
    g_status.assign(text, length);
}

long LiveBlocks()
{
    g_status.clear();
    if (OsMemGetMemStatus(CaptureStatus) != 0) {
        return -1;
    }
    return strtol(g_status.c_str() + strlen("Current mem record cnt: "), nullptr, 10);
}

// Counting copy and free functions for keys, values and list elements.
std::vector<uintptr_t> g_freed;
int g_dups = 0;
bool g_failDup = false;

void *CountingDup(void *src)
{
    ++g_dups;
    if (g_failDup) {
        return nullptr;
    }
    return reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(src) + 1000);
}

void CountingFree(void *p)
{
    g_freed.push_back(reinterpret_cast<uintptr_t>(p));
}

void *NullDup(void *)
{
    return nullptr;
}

class Pqx : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, kMonitor);
        g_freed.clear();
        g_dups = 0;
        g_failDup = false;
        live_ = LiveBlocks();
        ASSERT_GE(live_, 0);
    }
    void TearDown() override { EXPECT_EQ(live_, LiveBlocks()) << "blocks left behind"; }

private:
    long live_ = 0;
};

std::vector<uintptr_t> Keys(PQX_HashTable *h)
{
    std::vector<uintptr_t> keys;
    for (PQX_HashIter it = PQX_HashIterBegin(h); it != PQX_HashIterEnd(h); it = PQX_HashIterNext(h, it)) {
        keys.push_back(PQX_HashIterKey(it));
    }
    return keys;
}

TEST_F(Pqx, HashFunctionsGiveKnownValues)
{
    EXPECT_EQ(3399731875u, PQX_HashCodeCalcInt(0, 0));
    EXPECT_EQ(35u, PQX_HashCodeCalcInt(0, 128));
    EXPECT_EQ(3399731875u % 7, PQX_HashCodeCalcInt(0, 7));
    EXPECT_EQ(PQX_HashCodeCalcInt(5, 0), PQX_HashCodeCalcInt(0x100000005ULL, 0));  // 32-bit keys

    EXPECT_EQ(1677554u, PQX_HashCodeCalcStr(reinterpret_cast<uintptr_t>("abc"), 0));
    EXPECT_EQ(114u, PQX_HashCodeCalcStr(reinterpret_cast<uintptr_t>("abc"), 128));
    EXPECT_EQ(0u, PQX_HashCodeCalcStr(reinterpret_cast<uintptr_t>(""), 0));
    EXPECT_EQ(255u * 131u + 128u, PQX_HashCodeCalcStr(reinterpret_cast<uintptr_t>("\xff\x80"), 0));  // unsigned bytes
    // Accumulated in 64 bits, then cut: 131^5 overflows 32 bits.
    u64 h = 0;
    for (char c : std::string("abcdefgh")) {
        h = h * 131 + static_cast<unsigned char>(c);
    }
    EXPECT_EQ(static_cast<u32>(h), PQX_HashCodeCalcStr(reinterpret_cast<uintptr_t>("abcdefgh"), 0));

    EXPECT_TRUE(PQX_HashMatchInt(7, 7));
    EXPECT_FALSE(PQX_HashMatchInt(7, 8));
    char a[] = "key";
    char b[] = "key";
    EXPECT_TRUE(PQX_HashMatchStr(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>(b)));
    EXPECT_FALSE(PQX_HashMatchStr(reinterpret_cast<uintptr_t>(a), reinterpret_cast<uintptr_t>("kez")));
    EXPECT_FALSE(PQX_HashMatchStr(reinterpret_cast<uintptr_t>(a), 0));
}

TEST_F(Pqx, IntTableInsertsFindsAndErases)
{
    PQX_HashTable *h = PQX_IntHashCreate(128);
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(PQX_HashEmpty(h));
    for (u32 k = 0; k < 300; ++k) {
        ASSERT_EQ(0u, PQX_IntHashInsert(h, k, k * 10));
    }
    EXPECT_EQ(300u, PQX_HashSize(h));
    EXPECT_FALSE(PQX_HashEmpty(h));

    // A present key keeps its first value.
    EXPECT_EQ(1u, PQX_IntHashInsert(h, 7, 999));
    uintptr_t v = 0;
    EXPECT_EQ(0u, PQX_HashAt(h, 7, &v));
    EXPECT_EQ(70u, v);
    EXPECT_EQ(300u, PQX_HashSize(h));

    PQX_HashIter it = PQX_IntHashFind(h, 0);
    ASSERT_NE(PQX_HashIterEnd(h), it);
    EXPECT_EQ(0u, PQX_HashIterKey(it));
    EXPECT_EQ(35u, AdaptDataEntryKey(it));
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_IntHashFind(h, 300));
    EXPECT_EQ(1u, PQX_HashAt(h, 300, &v));

    EXPECT_EQ(PQX_HashIterEnd(h), PQX_IntHashErase(h, 300));
    PQX_IntHashErase(h, 7);
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_IntHashFind(h, 7));
    EXPECT_EQ(299u, PQX_HashSize(h));
    EXPECT_EQ(0u, PQX_IntHashInsert(h, 7, 1));
    PQX_HashDestory(h);
}

TEST_F(Pqx, StrTableKeepsItsOwnKeys)
{
    PQX_HashTable *h = PQX_StrHashCreate(16);
    ASSERT_NE(nullptr, h);
    char key[16] = "taskA";
    ASSERT_EQ(0u, PQX_StrHashInsert(h, key, 1));
    strcpy(key, "taskB");
    ASSERT_EQ(0u, PQX_StrHashInsert(h, key, 2));
    strcpy(key, "zzzzz");

    PQX_HashIter a = PQX_StrHashFind(h, "taskA");
    ASSERT_NE(PQX_HashIterEnd(h), a);
    EXPECT_EQ(1u, PQX_HashIterValue(a));
    EXPECT_STREQ("taskA", reinterpret_cast<const char *>(PQX_HashIterKey(a)));
    EXPECT_NE(reinterpret_cast<uintptr_t>(key), PQX_HashIterKey(a));
    EXPECT_NE(PQX_HashIterEnd(h), PQX_StrHashFind(h, "taskB"));
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_StrHashFind(h, "zzzzz"));
    EXPECT_EQ(1u, PQX_StrHashInsert(h, "taskA", 3));
    EXPECT_EQ(1u, PQX_StrHashInsert(h, nullptr, 3));
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_StrHashFind(h, nullptr));

    PQX_StrHashErase(h, "taskA");
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_StrHashFind(h, "taskA"));
    EXPECT_EQ(1u, PQX_HashSize(h));
    PQX_HashDestory(h);  // the remaining key copy goes too (checked by the fixture)
}

TEST_F(Pqx, CopyAndFreeFunctionsOwnKeysAndValues)
{
    PQX_DupFreeOps ops = {CountingDup, CountingFree};
    PQX_HashTable *h = PQX_HashCreate(8, nullptr, nullptr, &ops, &ops);
    ASSERT_NE(nullptr, h);
    ASSERT_EQ(0u, PQX_HashInsert(h, 1, 2));
    EXPECT_EQ(2, g_dups);
    // Keys are stored as their copies and found through the match function.
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_HashFind(h, 1));
    PQX_HashIter it = PQX_HashFind(h, 1001);
    ASSERT_NE(PQX_HashIterEnd(h), it);
    EXPECT_EQ(1002u, PQX_HashIterValue(it));

    PQX_HashErase(h, 1001);
    EXPECT_EQ((std::vector<uintptr_t>{1001, 1002}), g_freed);

    // A failed key copy fails the insert.
    g_failDup = true;
    EXPECT_EQ(1u, PQX_HashInsert(h, 5, 6));
    EXPECT_EQ(0u, PQX_HashSize(h));
    g_failDup = false;

    g_freed.clear();
    ASSERT_EQ(0u, PQX_HashInsert(h, 10, 20));
    ASSERT_EQ(0u, PQX_HashInsert(h, 11, 21));
    PQX_HashClear(h);
    EXPECT_EQ(4u, g_freed.size());
    g_freed.clear();
    ASSERT_EQ(0u, PQX_HashInsert(h, 12, 22));
    PQX_HashDestory(h);
    EXPECT_EQ((std::vector<uintptr_t>{1012, 1022}), g_freed);
}

TEST_F(Pqx, HookRegisterPutsDefaultsInPlace)
{
    PQX_HashTable *h = PQX_StrHashCreate(4);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0u, PqxHashHookRegister(h, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(0u, PQX_HashInsert(h, 0, 5));
    EXPECT_EQ(PQX_HashCodeCalcInt(0, 4), AdaptDataEntryKey(PQX_HashFind(h, 0)));
    PQX_HashDestory(h);
    EXPECT_EQ(1u, PqxHashHookRegister(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Pqx, EraseDuringIterationVisitsEveryEntryOnce)
{
    for (u32 buckets : {1u, 3u, 64u}) {
        SCOPED_TRACE(buckets);
        PQX_HashTable *h = PQX_IntHashCreate(buckets);
        ASSERT_NE(nullptr, h);
        for (u32 k = 0; k < 50; ++k) {
            ASSERT_EQ(0u, PQX_IntHashInsert(h, k, k));
        }
        std::multiset<uintptr_t> seen;
        PQX_HashIter it = PQX_HashIterBegin(h);
        while (it != PQX_HashIterEnd(h)) {
            uintptr_t k = PQX_HashIterKey(it);
            seen.insert(k);
            it = (k % 2 == 0) ? PQX_HashErase(h, k) : PQX_HashIterNext(h, it);
        }
        EXPECT_EQ(50u, seen.size());
        EXPECT_EQ(50u, std::set<uintptr_t>(seen.begin(), seen.end()).size());
        EXPECT_EQ(25u, PQX_HashSize(h));
        for (uintptr_t k : Keys(h)) {
            EXPECT_EQ(1u, k % 2);
        }
        PQX_HashDestory(h);
    }
}

TEST_F(Pqx, IterationRunsBucketByBucketInInsertionOrder)
{
    PQX_HashTable *one = PQX_IntHashCreate(1);
    ASSERT_NE(nullptr, one);
    const u32 order[] = {42, 7, 1000, 3, 99};
    for (u32 k : order) {
        ASSERT_EQ(0u, PQX_IntHashInsert(one, k, 0));
    }
    EXPECT_EQ((std::vector<uintptr_t>{42, 7, 1000, 3, 99}), Keys(one));
    EXPECT_EQ(PQX_HashIterBegin(one), HashFirstNodeByBktIndex(one, 0));
    EXPECT_EQ(PQX_HashIterEnd(one), HashFirstNodeByBktIndex(one, 1));
    EXPECT_EQ(0u, AdaptDataEntryKey(PQX_HashIterBegin(one)));
    PQX_HashDestory(one);

    PQX_HashTable *h = PQX_IntHashCreate(16);
    ASSERT_NE(nullptr, h);
    std::map<u32, std::vector<uintptr_t>> byBucket;
    for (u32 k = 0; k < 100; ++k) {
        ASSERT_EQ(0u, PQX_IntHashInsert(h, k, 0));
        byBucket[PQX_HashCodeCalcInt(k, 16)].push_back(k);
    }
    std::vector<uintptr_t> expected;
    for (const auto &b : byBucket) {
        expected.insert(expected.end(), b.second.begin(), b.second.end());
    }
    EXPECT_EQ(expected, Keys(h));
    u32 firstBucket = byBucket.begin()->first;
    EXPECT_EQ(HashFirstNode(h), HashFirstNodeByBktIndex(h, firstBucket));
    EXPECT_EQ(PQX_HashIterEnd(h), HashNextNode(h, PQX_HashIterEnd(h)));
    PQX_HashDestory(h);
}

TEST_F(Pqx, ClearLeavesAnEmptyUsableTable)
{
    PQX_HashTable *h = PQX_StrHashCreate(8);
    ASSERT_NE(nullptr, h);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(0u, PQX_StrHashInsert(h, std::to_string(i).c_str(), (uintptr_t)i));
    }
    PQX_HashClear(h);
    EXPECT_TRUE(PQX_HashEmpty(h));
    EXPECT_EQ(0u, PQX_HashSize(h));
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_HashIterBegin(h));
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_StrHashFind(h, "3"));
    ASSERT_EQ(0u, PQX_StrHashInsert(h, "3", 33));
    uintptr_t v = 0;
    EXPECT_EQ(0u, PQX_HashAt(h, reinterpret_cast<uintptr_t>("3"), &v));
    EXPECT_EQ(33u, v);
    PQX_HashDestory(h);
}

TEST_F(Pqx, EntriesMatchAndFreeThroughTheirTable)
{
    PQX_HashTable *a = PQX_StrHashCreate(8);
    PQX_HashTable *b = PQX_StrHashCreate(8);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    PQX_StrHashInsert(a, "same", 1);
    PQX_StrHashInsert(a, "other", 2);
    PQX_StrHashInsert(b, "same", 3);
    EXPECT_TRUE(AdaptDataEntryMatch(PQX_StrHashFind(a, "same"), PQX_StrHashFind(b, "same")));
    EXPECT_FALSE(AdaptDataEntryMatch(PQX_StrHashFind(a, "same"), PQX_StrHashFind(a, "other")));
    EXPECT_FALSE(AdaptDataEntryMatch(PQX_StrHashFind(a, "same"), PQX_HashIterEnd(a)));

    FreeDataEntry(PQX_StrHashFind(a, "other"));
    EXPECT_EQ(1u, PQX_HashSize(a));
    EXPECT_EQ(PQX_HashIterEnd(a), PQX_StrHashFind(a, "other"));
    EXPECT_NE(PQX_HashIterEnd(a), PQX_StrHashFind(a, "same"));
    PQX_HashDestory(a);
    PQX_HashDestory(b);
}

TEST_F(Pqx, NullAndEmptyTablesAreSafe)
{
    EXPECT_EQ(nullptr, PQX_IntHashCreate(0));
    EXPECT_EQ(1u, PQX_HashInsert(nullptr, 1, 1));
    EXPECT_EQ(nullptr, PQX_HashFind(nullptr, 1));
    uintptr_t v = 0;
    EXPECT_EQ(1u, PQX_HashAt(nullptr, 1, &v));
    EXPECT_EQ(0u, PQX_HashSize(nullptr));
    EXPECT_TRUE(PQX_HashEmpty(nullptr));
    EXPECT_EQ(0u, PQX_HashIterKey(nullptr));
    EXPECT_EQ(0u, PQX_HashIterValue(nullptr));
    PQX_HashClear(nullptr);
    PQX_HashDestory(nullptr);

    PQX_HashTable *h = PQX_IntHashCreate(4);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_HashIterBegin(h));
    EXPECT_EQ(0u, PQX_HashIterKey(PQX_HashIterEnd(h)));
    EXPECT_EQ(PQX_HashIterEnd(h), PQX_HashErase(h, 1));
    PQX_HashDestory(h);
}

// ---- list ----

std::vector<uintptr_t> Items(PQX_List *l)
{
    std::vector<uintptr_t> items;
    for (PQX_ListNode *n = PQX_ListIterBegin(l); n != PQX_ListIterEnd(l); n = PQX_ListIterNext(l, n)) {
        items.push_back(reinterpret_cast<uintptr_t>(PQX_ListIterData(n)));
    }
    return items;
}

void *Item(uintptr_t v)
{
    return reinterpret_cast<void *>(v);
}

TEST_F(Pqx, EmptyListHasNothingToGive)
{
    PQX_List l;
    ASSERT_EQ(0u, PQX_ListInit(&l, nullptr));
    EXPECT_TRUE(PQX_ListEmpty(&l));
    EXPECT_EQ(0u, PQX_ListSize(&l));
    EXPECT_EQ(nullptr, PQX_ListFront(&l));
    EXPECT_EQ(nullptr, PQX_ListBack(&l));
    EXPECT_EQ(PQX_ListIterEnd(&l), PQX_ListIterBegin(&l));
    EXPECT_EQ(PQX_ListIterEnd(&l), PQX_ListIterNext(&l, PQX_ListIterEnd(&l)));
    EXPECT_EQ(PQX_ListIterEnd(&l), PQX_ListIterErase(&l, PQX_ListIterEnd(&l)));
    EXPECT_EQ(nullptr, PQX_ListIterData(PQX_ListIterEnd(&l)));
    PQX_ListPopFront(&l);
    PQX_ListPopBack(&l);
    EXPECT_EQ(0u, PQX_ListSize(&l));
    PQX_ListDeinit(&l);
    EXPECT_EQ(1u, PQX_ListInit(nullptr, nullptr));
    EXPECT_TRUE(PQX_ListEmpty(nullptr));
    EXPECT_EQ(1u, PQX_ListPushBack(nullptr, Item(1)));
}

TEST_F(Pqx, ListKeepsOrderOfPushesAndInserts)
{
    PQX_List l;
    PQX_ListInit(&l, nullptr);
    ASSERT_EQ(0u, PQX_ListPushBack(&l, Item(2)));
    ASSERT_EQ(0u, PQX_ListPushBack(&l, Item(3)));
    ASSERT_EQ(0u, PQX_ListPushFront(&l, Item(1)));
    ASSERT_EQ(0u, PQX_ListInsert(&l, PQX_ListIterEnd(&l), Item(5)));
    PQX_ListNode *five = PQX_ListIterEnd(&l)->prev;
    ASSERT_EQ(0u, PQX_ListInsert(&l, five, Item(4)));
    EXPECT_EQ((std::vector<uintptr_t>{1, 2, 3, 4, 5}), Items(&l));
    EXPECT_EQ(5u, PQX_ListSize(&l));
    EXPECT_EQ(Item(1), PQX_ListFront(&l));
    EXPECT_EQ(Item(5), PQX_ListBack(&l));
    PQX_ListPopFront(&l);
    PQX_ListPopBack(&l);
    EXPECT_EQ((std::vector<uintptr_t>{2, 3, 4}), Items(&l));

    // A ready node linked by hand.
    auto *node = static_cast<PQX_ListNode *>(OsMemMalloc(sizeof(PQX_ListNode)));
    ASSERT_NE(nullptr, node);
    DupUserData(CountingDup, node, Item(6));
    PQX_RawListInsert(&l, PQX_ListIterEnd(&l), node);
    EXPECT_EQ((std::vector<uintptr_t>{2, 3, 4, 1006}), Items(&l));
    EXPECT_EQ(4u, PQX_ListSize(&l));
    PQX_ListDeinit(&l);
    EXPECT_TRUE(PQX_ListEmpty(&l));
}

TEST_F(Pqx, ListCopiesInAndFreesOut)
{
    PQX_DupFreeOps ops = {CountingDup, CountingFree};
    PQX_List l;
    PQX_ListInit(&l, &ops);
    for (uintptr_t i = 1; i <= 6; ++i) {
        ASSERT_EQ(0u, PQX_ListPushBack(&l, Item(i)));
    }
    EXPECT_EQ(6, g_dups);
    EXPECT_EQ((std::vector<uintptr_t>{1001, 1002, 1003, 1004, 1005, 1006}), Items(&l));

    // Erase while walking: the returned node continues the walk.
    std::vector<uintptr_t> seen;
    PQX_ListNode *n = PQX_ListIterBegin(&l);
    while (n != PQX_ListIterEnd(&l)) {
        uintptr_t v = reinterpret_cast<uintptr_t>(PQX_ListIterData(n));
        seen.push_back(v);
        n = (v % 2 == 0) ? PQX_ListIterErase(&l, n) : PQX_ListIterNext(&l, n);
    }
    EXPECT_EQ((std::vector<uintptr_t>{1001, 1002, 1003, 1004, 1005, 1006}), seen);
    EXPECT_EQ((std::vector<uintptr_t>{1002, 1004, 1006}), g_freed);
    EXPECT_EQ((std::vector<uintptr_t>{1001, 1003, 1005}), Items(&l));

    PQX_ListPopFront(&l);
    EXPECT_EQ(1001u, g_freed.back());
    PQX_ListDeinit(&l);
    EXPECT_EQ((std::vector<uintptr_t>{1002, 1004, 1006, 1001, 1003, 1005}), g_freed);
    EXPECT_EQ(nullptr, l.dupFunc);
    EXPECT_EQ(nullptr, l.freeFunc);

    // After deinit the list stores data as given.
    ASSERT_EQ(0u, PQX_ListPushBack(&l, Item(9)));
    EXPECT_EQ(Item(9), PQX_ListFront(&l));
    EXPECT_EQ(6, g_dups);
    PQX_ListDeinit(&l);

    // A null copy is stored as null.
    PQX_DupFreeOps nulls = {NullDup, nullptr};
    PQX_ListInit(&l, &nulls);
    ASSERT_EQ(0u, PQX_ListPushBack(&l, Item(1)));
    EXPECT_EQ(1u, PQX_ListSize(&l));
    EXPECT_EQ(nullptr, PQX_ListFront(&l));
    PQX_ListDeinit(&l);
}

}  // namespace
