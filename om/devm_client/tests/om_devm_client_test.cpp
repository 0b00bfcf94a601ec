// Device-management client: machine queries against fixture trees and this
// machine, the address listener's change rule, callbacks and the message
// task. The callback table lives for the process, so every scenario that
// registers callbacks runs in a forked child.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nuvi_testing.h"
#include "om_devm_client.h"
#include "os_msg.h"

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;
using nuvi::testing::WaitFor;

namespace {

// A fixture tree standing in for /sys and /proc through NUVI_SYS_ROOT.
class SysRoot {
public:
    // The last argument makes setenv replace a value already set. The variable belongs to the
    // process, so only one SysRoot can be in effect at a time.
    SysRoot() { setenv("NUVI_SYS_ROOT", dir_.path().c_str(), 1); }
    ~SysRoot() { unsetenv("NUVI_SYS_ROOT"); }
    void Put(const std::string &rel, const std::string &content)
    {
        const std::string path = dir_.path() + rel;
        // Makes each parent in turn, as mkdir creates one level: for /tmp/x/sys/class it tries
        // /tmp, /tmp/x and /tmp/x/sys. Levels that exist make mkdir fail, which is ignored; the
        // search starts at 1 to pass over the leading slash.
        for (size_t pos = 1; (pos = path.find('/', pos)) != std::string::npos; ++pos) {
            mkdir(path.substr(0, pos).c_str(), 0755);
        }
        nuvi::testing::WriteFile(path, content);
    }

private:
    TempDir dir_;
};

const char kChassis[] = "/sys/class/dmi/id/chassis_type";
const char kCpuInfo[] = "/proc/cpuinfo";
const char kCpuFreq[] = "/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq";

// One callback invocation as Record saw it. The address fields are copied out, since the
// listener's record lives on the stack of the call that reports it and is gone when a test looks.
struct Call {
    u32 id, p1, p2;
    std::string ipv4;
    u32 type;
    bool recordZero;
};
std::mutex g_callsMutex;
std::vector<Call> g_calls;

void Record(u32 id, u32 p1, u32 p2, void *data)
{
    Call c{id, p1, p2, "", 0, false};
    // The listener passes p1 as 0 or 1, so 0xffffffff can mark a payload that is shorter than a
    // record and must not be read as one.
    if (id == DEVM_CB_ID_NET_ADDRESS && data != nullptr && p1 != 0xffffffffu) {
        auto *rec = static_cast<const NuviDevmNetworkAdapterInfo *>(data);
        NuviDevmNetworkAdapterInfo zero{};
        c.recordZero = std::memcmp(rec, &zero, sizeof(zero)) == 0;
        c.ipv4 = std::string(rec->ipv4, strnlen(rec->ipv4, sizeof(rec->ipv4)));
        c.type = rec->type;
    }
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls.push_back(c);
}

std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    return g_calls;
}

void ClearCalls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls.clear();
}

// Atomic because dispatches on several threads add to it. It is only ever raised, so a test either
// starts from a fresh child process or compares with an earlier reading.
std::atomic<int> g_counted{0};
void Count(u32, u32, u32, void *) { ++g_counted; }
std::atomic<int> g_countedIdTwo{0};
void CountIdTwo(u32 id, u32, u32, void *)
{
    if (id == 2) {
        ++g_countedIdTwo;
    }
}

// One listing entry with an IPv4 address.
struct Entry {
    // ifa points at addr and at name's characters, inside the same object, so an Entry must stay
    // where it was built: a copy would still point into the original.
    sockaddr_in addr{};
    ifaddrs ifa{};
    std::string name;
    Entry(const char *ifName, const char *ip, bool up) : name(ifName)
    {
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &addr.sin_addr);
        ifa.ifa_name = const_cast<char *>(name.c_str());
        ifa.ifa_flags = up ? IFF_UP : 0;
        ifa.ifa_addr = reinterpret_cast<sockaddr *>(&addr);
    }
};

}  // namespace

TEST(DevmChassis, ClassFollowsTheChassisTypeFile)
{
    // The pairs 14 and 15, 35 and 36 stand on either side of a listed number's end. "32" has no
    // newline, an empty file has no line to read, and "junk" turns into 0, which no class lists.
    const struct {
        const char *content;  // nullptr: no file
        u32 expected;
    } cases[] = {
        { "3\n", DEVM_CHASSIS_DESKTOP },  { "14\n", DEVM_CHASSIS_DESKTOP }, { "15\n", DEVM_CHASSIS_OTHER },
        { "9\n", DEVM_CHASSIS_PORTABLE }, { "32", DEVM_CHASSIS_PORTABLE },  { "12\n", DEVM_CHASSIS_DOCKING },
        { "35\n", DEVM_CHASSIS_DOCKING }, { "36\n", DEVM_CHASSIS_OTHER },   { "1\n", DEVM_CHASSIS_OTHER },
        { "", DEVM_CHASSIS_OTHER },       { "junk", DEVM_CHASSIS_OTHER },   { nullptr, DEVM_CHASSIS_OTHER },
        { "3333333333333333333333333333", DEVM_CHASSIS_OTHER },
    };
    for (const auto &c : cases) {
        SysRoot root;
        if (c.content != nullptr) {
            root.Put(kChassis, c.content);
        }
        u32 cls = 99;
        EXPECT_EQ(NUVI_DEVM_OK, NuviDevmIsDesktopDevice(&cls));
        EXPECT_EQ(c.expected, cls) << (c.content != nullptr ? c.content : "(missing)");
    }
    EXPECT_EQ(NUVI_DEVM_ERR, NuviDevmIsDesktopDevice(nullptr));
}

// Any machine may run this, so no fixed class is expected: the fixture run classifies the
// machine's own text and the direct run must agree.
TEST(DevmChassis, ThisMachine)
{
    unsetenv("NUVI_SYS_ROOT");
    const std::string text = nuvi::testing::ReadFile(kChassis);
    u32 expected = DEVM_CHASSIS_OTHER;
    if (!text.empty()) {
        SysRoot copy;  // the same content through a fixture gives the same class
        copy.Put(kChassis, text);
        expected = GetChassisType();
    }
    unsetenv("NUVI_SYS_ROOT");
    EXPECT_EQ(expected, GetChassisType());
}

// Two processors with different fields show that the last entry wins: First CPU and 4 are replaced
// by Second CPU and 6. The model keeps its inner spaces and the text after them.
TEST(DevmCpu, ReadsModelCoresAndClock)
{
    SysRoot root;
    root.Put(kCpuInfo,
             "processor\t: 0\nmodel name\t: First CPU\ncpu cores\t: 4\n\n"
             "processor\t: 1\nmodel name\t: Second CPU @ 2.40GHz\ncpu cores\t: 6\n");
    root.Put(kCpuFreq, "2400000\n");
    NuviDevmCpuInfo info{};
    ASSERT_EQ(0, NuviDevmGetCPUInfo(&info));
    EXPECT_STREQ("Second CPU @ 2.40GHz", info.model);
    EXPECT_EQ(6u, info.coreCount);
    EXPECT_EQ(static_cast<u32>(sysconf(_SC_NPROCESSORS_ONLN)), info.logicCount);
    EXPECT_EQ(2400000u, info.clockFrequency);
}

TEST(DevmCpu, MissingFieldsGiveDefaults)
{
    SysRoot root;
    // No model, no cores, no frequency file; an overlong line is skipped whole.
    root.Put(kCpuInfo, "processor\t: 0\nflags\t: " + std::string(5000, 'x') + " model name: hidden\n");
    NuviDevmCpuInfo info{};
    // Set to 77 so that the 0 expected below must have been written by the call; without the
    // frequency file the clock is 0 and the call succeeds.
    info.clockFrequency = 77;
    ASSERT_EQ(0, NuviDevmGetCPUInfo(&info));
    EXPECT_STREQ("unknown", info.model);
    EXPECT_EQ(0u, info.coreCount);
    EXPECT_EQ(0u, info.clockFrequency);
}

TEST(DevmCpu, LongModelIsCutAndMissingFileFails)
{
    {
        SysRoot root;
        // The tab after the colon is skipped like a blank, and of the 100 letters 63 remain, which
        // leaves the last of the model's 64 bytes for the terminator.
        root.Put(kCpuInfo, "model name\t:\t" + std::string(100, 'M') + "\n");
        NuviDevmCpuInfo info{};
        ASSERT_EQ(0, GetCpuInfo(&info));
        EXPECT_EQ(std::string(63, 'M'), info.model);
    }
    {
        SysRoot root;  // empty tree: no cpuinfo
        NuviDevmCpuInfo info{};
        EXPECT_EQ(-1, NuviDevmGetCPUInfo(&info));
    }
    EXPECT_EQ(-1, NuviDevmGetCPUInfo(nullptr));
}

// Repeats the library's choice with its own walk over the interfaces, so the expected name and
// address come from the machine and not from fixed values. It is skipped when nothing but lo has
// an address.
TEST(DevmAdapter, FirstNonLoopbackAddressOfThisMachine)
{
    std::string name, ip;
    int family = 0;
    ifaddrs *all = nullptr;
    ASSERT_EQ(0, getifaddrs(&all));
    for (ifaddrs *it = all; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || std::strcmp(it->ifa_name, "lo") == 0) {
            continue;
        }
        family = it->ifa_addr->sa_family;
        char text[INET6_ADDRSTRLEN] = {0};
        if (family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(it->ifa_addr)->sin_addr, text, sizeof(text));
        } else if (family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(it->ifa_addr)->sin6_addr, text, sizeof(text));
        } else {
            continue;
        }
        name = it->ifa_name;
        ip = text;
        break;
    }
    freeifaddrs(all);

    NuviDevmNetworkAdapterInfo adapters[2];
    // The pattern stands for memory not yet written: the terminated texts and the 0 in type must
    // come from the call, and adapters[1] must still begin with 0x5a.
    std::memset(adapters, 0x5a, sizeof(adapters));
    NuviDevmNetworkAdapterList list{adapters, 0};
    if (name.empty()) {
        EXPECT_EQ(-1, NuviDevmGetNetworkAdapterInfo(&list));
        GTEST_SKIP() << "no address outside lo on this machine";
    }
    ASSERT_EQ(0, NuviDevmGetNetworkAdapterInfo(&list));
    EXPECT_EQ(1u, list.count);
    EXPECT_EQ(name, adapters[0].name);
    EXPECT_EQ(0u, adapters[0].type);
    EXPECT_EQ(family == AF_INET ? ip : "N/A", std::string(adapters[0].ipv4));
    EXPECT_EQ(family == AF_INET6 ? ip : "N/A", std::string(adapters[0].ipv6));
    EXPECT_EQ(0x5a, reinterpret_cast<unsigned char *>(&adapters[1])[0]) << "only the first element is written";

    NuviDevmNetworkAdapterList noArray{nullptr, 0};
    EXPECT_EQ(-1, NuviDevmGetNetworkAdapterInfo(&noArray));
    EXPECT_EQ(-1, NuviDevmGetNetworkAdapterInfo(nullptr));
}

TEST(DevmAdapter, NetworkTypeByName)
{
    const struct {
        const char *name;
        u32 type;
    } cases[] = {
        { "WLAN", DEVM_NET_TYPE_WLAN }, { "BLUETOOTH", DEVM_NET_TYPE_BLUETOOTH }, { "ETHETH", DEVM_NET_TYPE_ETHETH },
        { "lo", DEVM_NET_TYPE_LO },     { "eth0", DEVM_NET_TYPE_OTHER },          { "wlan0", DEVM_NET_TYPE_OTHER },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.type, GetNetworkType(c.name)) << c.name;
    }
}

// The child process starts with an empty last-address table as well, so the first address of eth9
// counts as new even when other tests ran before.
TEST(DevmListener, ReportsEachInterfaceAddressOnceUntilItChanges)
{
    ExpectChildPasses([] {
        NuviOmDevmNotifyCallback(Record);
        // Two interfaces alternate, which a single shared last address would report as a change on
        // every call.
        Entry eth("eth9", "10.1.2.3", true);
        Entry wlan("wlan9", "10.9.9.9", true);
        EXPECT_EQ(1u, HandleInterfaceIpChange(&eth.ifa));
        EXPECT_EQ(1u, HandleInterfaceIpChange(&wlan.ifa));
        // A second pass over both reports nothing.
        EXPECT_EQ(0u, HandleInterfaceIpChange(&eth.ifa));
        EXPECT_EQ(0u, HandleInterfaceIpChange(&wlan.ifa));
        Entry moved("eth9", "10.1.2.4", true);
        EXPECT_EQ(1u, HandleInterfaceIpChange(&moved.ifa));
        auto calls = Calls();
        ASSERT_EQ(3u, calls.size());
        EXPECT_EQ(DEVM_CB_ID_NET_ADDRESS, calls[0].id);
        EXPECT_EQ(1u, calls[0].p1);
        EXPECT_EQ(DEVM_NET_TYPE_OTHER, calls[0].p2);
        EXPECT_EQ("10.1.2.3", calls[0].ipv4);
        EXPECT_EQ(DEVM_NET_TYPE_OTHER, calls[0].type);
        EXPECT_EQ("10.9.9.9", calls[1].ipv4);
        EXPECT_EQ("10.1.2.4", calls[2].ipv4);
    });
}

TEST(DevmListener, IgnoredEntriesAndTheEmptyAddress)
{
    ExpectChildPasses([] {
        NuviOmDevmNotifyCallback(Record);
        // Each of the three fails one filter: eth9 is down, lo is skipped by name though it is up,
        // and a null entry is refused before it is read.
        Entry down("eth9", "10.1.2.3", false);
        Entry loop("lo", "127.0.0.1", true);
        EXPECT_EQ(0u, HandleInterfaceIpChange(&down.ifa));
        EXPECT_EQ(0u, HandleInterfaceIpChange(&loop.ifa));
        EXPECT_EQ(0u, HandleInterfaceIpChange(nullptr));
        EXPECT_TRUE(Calls().empty());

        Entry zero("eth9", "0.0.0.0", true);
        // Two passes give two calls: an empty address is reported each time and, unlike a real
        // one, is not held back as already known. The return stays 0 since no change took place.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(0u, HandleInterfaceIpChange(&zero.ifa));
        }
        auto calls = Calls();
        ASSERT_EQ(2u, calls.size());
        for (const auto &c : calls) {
            EXPECT_EQ(0u, c.p1);
            EXPECT_EQ(DEVM_NET_TYPE_OTHER, c.p2);
            EXPECT_TRUE(c.recordZero);
        }
        // 0.0.0.0 never became the last text: a real address is a change.
        Entry real("eth9", "10.1.2.3", true);
        EXPECT_EQ(1u, HandleInterfaceIpChange(&real.ifa));
    });
}

TEST(DevmListener, InitReportsTheCurrentAddressOfThisMachine)
{
    // The expected address is the first that passes the listener's own filters. The listener may
    // report others as well, so the wait below looks through all calls for this one.
    std::string expected;
    ifaddrs *all = nullptr;
    ASSERT_EQ(0, getifaddrs(&all));
    for (ifaddrs *it = all; it != nullptr && expected.empty(); it = it->ifa_next) {
        if (it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET && (it->ifa_flags & IFF_UP) &&
            std::strcmp(it->ifa_name, "lo") != 0) {
            char text[INET_ADDRSTRLEN] = {0};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(it->ifa_addr)->sin_addr, text, sizeof(text));
            if (std::strcmp(text, "0.0.0.0") != 0) {
                expected = text;
            }
        }
    }
    freeifaddrs(all);
    if (expected.empty()) {
        GTEST_SKIP() << "no up IPv4 interface outside lo";
    }
    ExpectChildPasses([expected] {
        // Registered before the init, because the listener reports an address once: a change seen
        // while the callback table is empty would be stored and not reported again.
        NuviOmDevmNotifyCallback(Record);
        EXPECT_EQ(0u, NuviOmDevmClientInit("DP_CLIENT"));
        EXPECT_EQ(0u, NuviOmDevmClientInit("DP_CLIENT"));  // starts nothing more
        EXPECT_TRUE(WaitFor([&] {
            for (const auto &c : Calls()) {
                if (c.id == DEVM_CB_ID_NET_ADDRESS && c.p1 == 1 && c.ipv4 == expected) {
                    return true;
                }
            }
            return false;
        }));
    });
}

TEST(DevmCallbacks, TableHoldsSixtyFourAndChecksIds)
{
    ExpectChildPasses([] {
        NotifyCallBackProcess(1, 0, 0, nullptr);  // none registered: nothing happens
        // One registration more than the table holds. The 65th is refused, so one dispatch raises
        // the counter by 64 and not 65.
        for (u32 i = 0; i < DEVM_CALLBACK_MAX + 1; ++i) {
            NuviOmDevmNotifyCallback(Count);
        }
        NotifyCallBackProcess(DEVM_CB_ID_MAX, 0, 0, nullptr);
        EXPECT_EQ(64, g_counted.load());
        NotifyCallBackProcess(DEVM_CB_ID_MAX + 1, 0, 0, nullptr);
        EXPECT_EQ(64, g_counted.load());
    });
}

// The library's threads dispatch while callers register, init, uninit and
// name the process on their own threads. Under ThreadSanitizer a table, a
// counter or a name shared without the library's lock is reported as a race.
TEST(DevmConcurrency, RegistrationWhileAnotherThreadDispatches)
{
    ExpectChildPasses([] {
        // One callback is present before the dispatcher starts, which leaves 63 for the loop,
        // counting from 1, to fill the table exactly.
        NuviOmDevmNotifyCallback(Count);
        std::atomic<bool> registering{true};
        std::thread dispatcher([&] {
            while (registering.load()) {
                NotifyCallBackProcess(1, 0, 0, nullptr);
            }
        });
        for (u32 i = 1; i < DEVM_CALLBACK_MAX; ++i) {
            NuviOmDevmNotifyCallback(Count);
        }
        registering.store(false);
        dispatcher.join();
        // The dispatcher has been joined, so g_counted is steady; the difference made by one more
        // dispatch equals the number of table entries, however many calls the race made.
        const int before = g_counted.load();
        NotifyCallBackProcess(1, 0, 0, nullptr);
        EXPECT_EQ(static_cast<int>(DEVM_CALLBACK_MAX), g_counted.load() - before);
    });
}

TEST(DevmConcurrency, InitUninitAndNamingOnSeveralThreads)
{
    ExpectChildPasses([] {
        ASSERT_EQ(0u, OsMsgInit("devmrace"));
        EXPECT_EQ(0u, NuviOmDevmClientInit("x"));
        // The order of the three threads is open. The uninit may come before or after the task is
        // registered, so either result is accepted; the other two must succeed in any order.
        std::thread uninit([] { EXPECT_LE(NuviOmDevmClientUnInit(), NUVI_DEVM_ERR); });
        std::thread init([] { EXPECT_EQ(0u, NuviOmDevmClientInit("y")); });
        std::thread name([] { EXPECT_EQ(NUVI_DEVM_OK, NuviOmDevmClientInitWithMsgReg("racer")); });
        NuviOmDevmNotifyCallback(Count);
        uninit.join();
        init.join();
        name.join();
    });
}

TEST(DevmConcurrency, InterfacesHandledOnTwoThreadsKeepTheirOwnLastAddress)
{
    ExpectChildPasses([] {
        NuviOmDevmNotifyCallback(Count);
        constexpr int kPasses = 200;
        auto pass = [](const char *ifName, const char *first, const char *second) {
            Entry a(ifName, first, true);
            Entry b(ifName, second, true);
            int changes = 0;
            for (int n = 0; n < kPasses; ++n) {
                // The first call compares with an empty text and each later one with the other
                // address, so all 200 calls return 1.
                changes += static_cast<int>(HandleInterfaceIpChange(n % 2 == 0 ? &a.ifa : &b.ifa));
            }
            return changes;
        };
        int ethChanges = 0;
        std::thread eth([&] { ethChanges = pass("eth9", "10.1.2.3", "10.1.2.4"); });
        const int wlanChanges = pass("wlan9", "10.9.9.8", "10.9.9.9");
        eth.join();
        EXPECT_EQ(kPasses, ethChanges) << "every pass on eth9 moved its address";
        EXPECT_EQ(kPasses, wlanChanges) << "every pass on wlan9 moved its address";
        EXPECT_EQ(2 * kPasses, g_counted.load());
    });
}

TEST(DevmMessages, HandlerAdmitsOnlyNamedSendersAndMessage240)
{
    ExpectChildPasses([] {
        NuviOmDevmNotifyCallback(Record);
        char payload[8] = "payload";
        // uid 0 and 1000 pass and 1001 is refused, though its message id is right; the last row
        // has a good uid and an id with no callback. Refused rows must return an error and leave
        // the list empty.
        const struct {
            u32 uid;
            u32 msgId;
            u32 result;
            bool delivered;
        } cases[] = {
            { 0, DEVM_MSG_ID_NET_ADDRESS, NUVI_DEVM_OK, true },
            { 1000, DEVM_MSG_ID_NET_ADDRESS, NUVI_DEVM_OK, true },
            { 1001, DEVM_MSG_ID_NET_ADDRESS, NUVI_DEVM_ERR, false },
            { 0, 241, NUVI_DEVM_ERR, false },
        };
        for (const auto &c : cases) {
            ClearCalls();
            TagMsgBlock msg{};
            msg.uid = c.uid;
            msg.msgId = c.msgId;
            msg.option = 0xffffffffu;  // keeps Record from reading the payload as a record
            const u32 word = 0x01020304;
            std::memcpy(msg.reserved, &word, sizeof(word));
            msg.data = payload;
            msg.dataLen = sizeof(payload);
            EXPECT_EQ(c.result, DevmClientMsgHandler(&msg)) << c.uid << " " << c.msgId;
            auto calls = Calls();
            ASSERT_EQ(c.delivered ? 1u : 0u, calls.size());
            if (c.delivered) {
                EXPECT_EQ(DEVM_CB_ID_NET_ADDRESS, calls[0].id);
                EXPECT_EQ(0xffffffffu, calls[0].p1);
                EXPECT_EQ(word, calls[0].p2);
            }
        }
        EXPECT_EQ(NUVI_DEVM_ERR_PARAM, DevmClientMsgHandler(nullptr));
    });
}

namespace {
std::atomic<int> g_taskEvents{0};
void *g_taskData = nullptr;
void TaskEvent(u32 id, u32, u32, void *data)
{
    if (id == DEVM_CB_ID_NET_ADDRESS) {
        g_taskData = data;
        ++g_taskEvents;
    }
}
}  // namespace

TEST(DevmMessages, TaskDeliversMessage240AndLastUninitRemovesIt)
{
    ExpectChildPasses([] {
        // Ends the child after 60 seconds should a message call block, so that the test cannot
        // hang.
        alarm(60);
        ASSERT_EQ(0u, OsMsgInit("devmtest"));
        EXPECT_EQ(NUVI_DEVM_ERR_PARAM, NuviOmDevmClientInitWithMsgReg(nullptr));
        // 16 characters leave no place for the terminator in the stored name and are refused; 15
        // fit.
        EXPECT_EQ(NUVI_DEVM_ERR_PARAM, NuviOmDevmClientInitWithMsgReg("sixteen_chars_xx"));
        ASSERT_EQ(NUVI_DEVM_OK, NuviOmDevmClientInitWithMsgReg("fifteen_chars_x"));
        NuviOmDevmNotifyCallback(TaskEvent);

        char payload[4] = "abc";
        TagMsgBlock msg{};
        msg.msgId = DEVM_MSG_ID_NET_ADDRESS;
        std::strcpy(msg.recvProcName, "devmtest");
        std::strcpy(msg.recvTaskName, "devm_client");
        msg.data = payload;
        msg.dataLen = sizeof(payload);
        ASSERT_EQ(0u, OsMsgAsynSend(&msg));
        EXPECT_TRUE(WaitFor([] { return g_taskEvents.load() == 1; }));

        // Two inits count once: one uninit removes the task.
        EXPECT_EQ(0u, NuviOmDevmClientInit("x"));
        EXPECT_EQ(0u, NuviOmDevmClientInit("x"));
        EXPECT_EQ(0u, NuviOmDevmClientUnInit());
        EXPECT_NE(0u, OsMsgAsynSend(&msg));
        // Registrations still work after the first init. The listener that
        // init started reports this machine's address (id 1) whenever its
        // thread gets to it, so only id 2 is counted.
        NuviOmDevmNotifyCallback(CountIdTwo);
        NotifyCallBackProcess(2, 0, 0, nullptr);
        EXPECT_EQ(1, g_countedIdTwo.load());
    });
}

// The configuration client's record functions as the library finds them in
// the process; the item write is recorded instead of sent.
namespace {
// Same layout as the library's own item types, declared again here so that the two sides meet only
// in bytes: 129 for the key, 3 of padding, then 1028 for the value, 1160 in all.
struct FakeKey {
    char name[128];
    u8 len;
};
struct FakeVal {
    char text[1024];
    u32 len;
};
struct FakeItem {
    FakeKey key;
    FakeVal val;
};
static_assert(sizeof(FakeItem) == 1160, "configuration item is 1160 bytes");
std::vector<std::string> g_configWrites;
u32 g_configStatus = 0;
}  // namespace

extern "C" {
// Defined here so that the library's weak references resolve to these functions; left unresolved
// they would be null and every write would end with NUVI_DEVM_ERR. Default visibility lets a
// separately loaded library find them.
__attribute__((visibility("default"))) u32 NuviOmConfigcopyStr2Key(FakeKey *key, const char *text)
{
    size_t n = std::strlen(text);
    if (n == 0 || n > 127) {
        return 0xffffffffu;
    }
    std::memcpy(key->name, text, n + 1);
    key->len = static_cast<u8>(n);
    return 0;
}
__attribute__((visibility("default"))) u32 NuviOmConfigsetIntValue(FakeVal *val, long long value)
{
    int n = std::snprintf(val->text, sizeof(val->text), "%lld", value);
    val->len = static_cast<u32>(n);
    return 0;
}
__attribute__((visibility("default"))) u32 NuviOmConfigStringSet(FakeItem *item)
{
    // Built from the stored lengths, not from terminators, so a wrong len shows up in the recorded
    // text.
    g_configWrites.push_back(std::string(item->key.name, item->key.len) + "=" +
                             std::string(item->val.text, item->val.len));
    std::memset(item, 0, sizeof(*item));
    return g_configStatus;
}
}

TEST(DevmSmallOps, VersionLanguageAndBlocks)
{
    char buf[8];
    EXPECT_EQ(NUVI_DEVM_ERR, NuviOmDevmGetPlatformVersion(buf, 7));
    EXPECT_EQ(NUVI_DEVM_OK, NuviOmDevmGetPlatformVersion(buf, 8));
    EXPECT_STREQ("4.1.0.1", buf);
    EXPECT_EQ(NUVI_DEVM_ERR, NuviOmDevmGetPlatformVersion(nullptr, 8));

    g_configWrites.clear();
    EXPECT_EQ(NUVI_DEVM_ERR, NuviOmDevmSetSoftwareLanguage(3));
    EXPECT_TRUE(g_configWrites.empty());
    g_configStatus = 0;
    EXPECT_EQ(0u, NuviOmDevmSetSoftwareLanguage(2));
    // The fake still records the item but returns 17, which has to come back unchanged. The -1
    // passes since only the upper bound is tested.
    g_configStatus = 17;
    EXPECT_EQ(17u, NuviOmDevmSetSoftwareLanguage(-1));
    ASSERT_EQ(2u, g_configWrites.size());
    EXPECT_EQ("UI.Language=2", g_configWrites[0]);
    EXPECT_EQ("UI.Language=-1", g_configWrites[1]);

    unsigned char block[128];
    // The 0xee pattern shows where each call stops: the IPv4 block ends after byte 125, 126 bytes
    // in all, and the IPv6 block after byte 84, 85 bytes.
    std::memset(block, 0xee, sizeof(block));
    EXPECT_EQ(0u, NuviOmDevmNetGetIpv4Block(0, block));
    EXPECT_EQ(0, block[125]);
    EXPECT_EQ(0xee, block[126]);
    std::memset(block, 0xee, sizeof(block));
    EXPECT_EQ(0u, NuviOmDevmNetGetIpv6Block(0, block));
    EXPECT_EQ(0, block[84]);
    EXPECT_EQ(0xee, block[85]);
}

TEST(DevmSmallOps, InertOperationsReturnTheirFixedValues)
{
    // record starts at 42 and is passed to several operations; the last check shows that none of
    // them wrote to it. The checked ones look only at whether the pointer is null, so an int will
    // do as the record.
    int record = 42;
    EXPECT_EQ(0u, NuviOmDevmReboot(1));
    EXPECT_EQ(0u, NuviOmDevmWifiConnectAp(&record, 3));
    EXPECT_EQ(1u, GCU_IsUTCTimeValid(&record));
    EXPECT_EQ(nullptr, NuviOmDevmGetTermModel());
    EXPECT_EQ(-1, NuviDevmGetGpuInfo(nullptr));
    EXPECT_EQ(0, NuviDevmIsSupportWlanSta(&record));
    EXPECT_EQ(42, record);
}
