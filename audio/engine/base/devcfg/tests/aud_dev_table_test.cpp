// The device tables over the capability records: lookups, the plug and use
// flags with their reports to a real AUDMCTRL task of "AUDIO_MAIN", the
// equipment lists by sub-device number, and the equipment listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "aud_common.h"
#include "aud_dev_cfg.h"
#include "aud_dev_cfg_internal.h"
#include "aud_dev_table.h"
#include "aud_msg_test_support.h"

namespace {

using audmsgtest::EngineTask;
using audmsgtest::Got;
using audmsgtest::InEngineProcess;
using audmsgtest::LogRecorder;

// Brace lists such as {30, 30, "m"} fill this in the order of the fields, so a new field belongs
// at the end.
struct Sub {
    u32 subDev;
    u32 equip;
    const char *name;
};

// Appends the sub-devices to an input or an output record.
template <typename Cap>
void AddSubs(Cap &rec, const std::vector<Sub> &subs)
{
    for (const Sub &s : subs) {
        // subCount is both the next free index and the count, so a second call on the same record
        // appends. The index is not checked here: the caller keeps the list within rec.sub.
        AudDevSubItem &item = rec.sub[rec.caps.subCount++];
        item.subDev = s.subDev;
        item.equipId = s.equip;
        snprintf(item.subDevName, sizeof(item.subDevName), "%s", s.name);
    }
}

AudInDeviceCap InRecord(u32 portId, u32 adaptId, const char *name, const std::vector<Sub> &subs = {},
                        const wchar_t *deviceId = L"")
{
    AudInDeviceCap rec = {};
    rec.caps.portId = portId;
    rec.adaptId = adaptId;
    snprintf(rec.caps.devName, sizeof(rec.caps.devName), "%s", name);
    // At most AUD_DEV_ID_LEN - 1 characters are copied, and wcsncpy writes no terminator for a
    // longer id. The terminator then comes from rec having been zeroed above.
    wcsncpy(rec.deviceId, deviceId, AUD_DEV_ID_LEN - 1);
    AddSubs(rec, subs);
    return rec;
}

// Takes no device id, unlike InRecord; the lookup test writes one into the stored record
// afterwards.
AudOutDeviceCap OutRecord(u32 portId, u32 adaptId, const char *name, const std::vector<Sub> &subs = {})
{
    AudOutDeviceCap rec = {};
    rec.caps.portId = portId;
    rec.adaptId = adaptId;
    snprintf(rec.caps.devName, sizeof(rec.caps.devName), "%s", name);
    AddSubs(rec, subs);
    return rec;
}

// What reached the task since the last call, sentinels left out; every
// message sent before the call has arrived by then.
std::vector<Got> Arrived(EngineTask &task, size_t *seen)
{
    (void)task.Drain();
    std::vector<Got> all = task.All();
    std::vector<Got> fresh;
    // seen is an index into everything the task has received, sentinels included, so the next call
    // starts after them even though they were not returned.
    for (size_t i = *seen; i < all.size(); ++i) {
        if (all[i].msg.msgId != audmsgtest::kSentinelId) {
            fresh.push_back(all[i]);
        }
    }
    *seen = all.size();
    return fresh;
}

class DevTableTest : public ::testing::Test {
protected:
    // The device tables outlive a single test, so they are emptied on both sides of each one; a
    // record left behind could win a first-match lookup in the next test.
    void SetUp() override { AudDevCfgResetDevices(); }
    void TearDown() override { AudDevCfgResetDevices(); }
};

// ---- lookups ----

TEST_F(DevTableTest, LookupsFindTheFirstMatchingRecordOrNothing)
{
    // The keys overlap on purpose: mic and share have port id 0x11, mic and mic2 have adapt id 30.
    // Only the order of adding decides, so both lookups must give mic.
    AudInDeviceCap mic = InRecord(0x11, 30, "mic", {{30, 30, "m"}}, L"alsa_input.mic");
    AudInDeviceCap mic2 = InRecord(0x12, 30, "mic2", {{31, 30, "m2"}}, L"alsa_input.mic2");
    AudInDeviceCap share = InRecord(0x11, 58, "share", {{75, 75, "l"}, {76, 76, "r"}});
    (void)AudmAddInDeviceCapacity(&mic);
    (void)AudmAddInDeviceCapacity(&mic2);
    (void)AudmAddInDeviceCapacity(&share);
    AudOutDeviceCap spk = OutRecord(0x21, 18, "spk");
    (void)AudmAddOutDeviceCapacity(&spk);
    {
        std::wstring id(L"alsa_output.spk");
        // This guard ends with the block, before the next one is taken below.
        AudmDevCapGuard guard;
        AudOutDeviceCap *out = AudioGetOutPortCap(18);
        ASSERT_NE(nullptr, out);
        // The write goes through the returned pointer into the table's own record, not into spk.
        // The lookup by device id further down finds the port only because of that.
        wcsncpy(out->deviceId, id.c_str(), AUD_DEV_ID_LEN - 1);
    }

    AudmDevCapGuard guard;
    // The lookups run while this array is built and their pointers are read in the loop, so the
    // guard above has to cover both.
    const struct {
        const char *what;
        const AudInDeviceCap *got;
        const char *want;  // devName, null for none
    } ins[] = {
        {"port id", AudioGetDeviceInPort(0x11), "mic"},
        {"no port id", AudioGetDeviceInPort(0x99), nullptr},
        {"adapt id", AudioGetInCapacityByInPort(58), "share"},
        {"first adapt id", AudioGetInCapacityByInPort(30), "mic"},
        {"no adapt id", AudioGetInCapacityByInPort(0), nullptr},
        {"device id", AudioGetInCapByDeviceId(L"alsa_input.mic2"), "mic2"},
        {"no device id", AudioGetInCapByDeviceId(L"alsa_input.none"), nullptr},
        {"null device id", AudioGetInCapByDeviceId(nullptr), nullptr},
        {"equipment", AudioGetInCapacityByEquip(76), "share"},
        {"no equipment", AudioGetInCapacityByEquip(77), nullptr},
    };
    for (const auto &c : ins) {
        if (c.want == nullptr) {
            EXPECT_EQ(nullptr, c.got) << c.what;
        } else {
            // A fatal check, since the next line dereferences the pointer.
            ASSERT_NE(nullptr, c.got) << c.what;
            EXPECT_STREQ(c.want, c.got->caps.devName) << c.what;
        }
    }
    // These compare addresses: different keys must lead to the same stored record, not to equal
    // copies.
    EXPECT_EQ(AudioGetOutPortCap(18), AudioGetDeviceOutPort(0x21));
    EXPECT_EQ(AudioGetOutPortCap(18), AudioGetOutCapByDeviceId(L"alsa_output.spk"));
    EXPECT_EQ(nullptr, AudioGetOutCapByDeviceId(nullptr));
    // 0x11 is the port id of an input record, which an output lookup must not find.
    EXPECT_EQ(nullptr, AudioGetDeviceOutPort(0x11));
    // An unknown port reads as 0, the same as an unplugged one, so callers cannot tell the two
    // apart by this value.
    EXPECT_EQ(0, AudioGetInPortPlug(99));
    EXPECT_EQ(0, AudioGetOutPortPlug(99));
}

// ---- updates and their reports ----

struct UpdateCase {
    const char *name;
    // The four update functions share this signature, which lets one table drive them all.
    void (*update)(u32 port, u32 value);
    u32 port;
    u32 value;
    u16 reportId;  // 0: no report
    u32 reportPort;
    const char *logLine;  // null: nothing logged
};

TEST_F(DevTableTest, FlagChangesAreStoredLoggedAndReportedOnce)
{
    InEngineProcess([] {
        LogRecorder log;
        // The task must exist before the first update, or the reports have nowhere to go, as the
        // next test shows.
        EngineTask master("AUDMCTRL");
        AudInDeviceCap mic = InRecord(0x11, 30, "mic");
        AudInDeviceCap nameless = InRecord(0, 31, "noport");
        AudOutDeviceCap spk = OutRecord(0x21, 18, "spk");
        (void)AudmAddInDeviceCapacity(&mic);
        (void)AudmAddInDeviceCapacity(&nameless);
        (void)AudmAddOutDeviceCapacity(&spk);
        // The rows run in order on the same records, so each one starts from the flags the earlier
        // rows left. Port 30 is plugged with 1; the 7 that follows is still "plugged" and changes
        // nothing; the later 0 is a change again and is reported. Moving or removing a row can
        // change what the next ones must expect.
        const std::vector<UpdateCase> cases = {
            {"in plug", AudioUpdateInPortPlug, 30, 1, MSG_SYS_INPUT_DEV_EVENT, 0x11, "audio update in port[mic:30] plug[1]."},
            {"in plug again: no report", AudioUpdateInPortPlug, 30, 7, 0, 0, nullptr},
            {"in use", AudioUpdateInPortUse, 30, 1, MSG_SYS_INPUT_DEV_EVENT, 0x11, "audio update in port[mic:30] use[1]."},
            {"in unplug", AudioUpdateInPortPlug, 30, 0, MSG_SYS_INPUT_DEV_EVENT, 0x11, "audio update in port[mic:30] plug[0]."},
            {"port id 0: stored, not reported", AudioUpdateInPortPlug, 31, 1, 0, 0,
             "audio update in port[noport:31] plug[1]."},
            {"no such input port", AudioUpdateInPortUse, 44, 1, 0, 0, nullptr},
            {"out plug", AudioUpdateOutPortPlug, 18, 1, MSG_SYS_OUTPUT_DEV_EVENT, 0x21,
             "audio update out port[spk:18] plug[1]."},
            {"out use", AudioUpdateOutPortUse, 18, 1, MSG_SYS_OUTPUT_DEV_EVENT, 0x21, "audio update out port[spk:18] use[1]."},
            {"out use again: no report", AudioUpdateOutPortUse, 18, 1, 0, 0, nullptr},
            {"output port 55 is ignored", AudioUpdateOutPortPlug, 55, 1, 0, 0, nullptr},
        };
        // Kept across the rows, so that each row judges only the messages its own update caused.
        size_t seen = 0;
        for (const UpdateCase &c : cases) {
            SCOPED_TRACE(c.name);
            log.Clear();
            c.update(c.port, c.value);
            std::vector<Got> got = Arrived(master, &seen);
            if (c.reportId == 0) {
                EXPECT_TRUE(got.empty());
            } else {
                ASSERT_EQ(1u, got.size());
                EXPECT_EQ(c.reportId, got[0].msg.msgId);
                EXPECT_EQ(static_cast<u32>(AUD_TASK_AUDCTRL), got[0].msg.taskId);
                // The report carries the record's port id, not the adapt id the update was called
                // with: port 30 is reported as 0x11.
                EXPECT_EQ(c.reportPort, got[0].msg.sdwParam1);
                EXPECT_EQ(0u, got[0].msg.sdwParam2);
            }
            // Counting the common prefix catches any extra update line; the exact text is then
            // matched separately.
            const size_t updates = log.Matching("audio update").size();
            EXPECT_EQ(c.logLine != nullptr ? 1u : 0u, updates);
            if (c.logLine != nullptr) {
                EXPECT_EQ(1u, log.Matching(c.logLine).size());
            }
        }
        EXPECT_EQ(0, AudioGetInPortPlug(30));
        // Port 31 has port id 0, so nothing was sent for it, yet its flag is set.
        EXPECT_EQ(1, AudioGetInPortPlug(31));
        EXPECT_EQ(1, AudioGetOutPortPlug(18));
        AudmDevCapGuard guard;
        // Unplugging port 30 leaves its use flag at 1: the two flags are independent.
        EXPECT_EQ(1, AudioGetInCapacityByInPort(30)->state.use);
        EXPECT_EQ(1, AudioGetOutPortCap(18)->state.use);
    });
}

TEST_F(DevTableTest, FailedReportIsLoggedAndTheFlagKept)
{
    InEngineProcess([] {
        LogRecorder log;  // no AUDMCTRL task: the send fails
        AudInDeviceCap mic = InRecord(0x11, 30, "mic");
        (void)AudmAddInDeviceCapacity(&mic);
        AudioUpdateInPortPlug(30, 1);
        EXPECT_EQ(1u, log.Matching("Send port plug state err[").size());
        EXPECT_EQ(1u, log.Matching("port[30] plug[1]").size());
        // The flag is not rolled back when the send fails.
        EXPECT_EQ(1, AudioGetInPortPlug(30));
    });
}

// ---- equipment lists ----

TEST_F(DevTableTest, EquipmentListsAreBuiltOnceOnTheFirstUseBelowTheirSize)
{
    // Number 200 lies outside the list and stands between two valid ones, so this also checks that
    // skipping it does not stop the load before 4.
    AudInDeviceCap a = InRecord(0x11, 30, "a", {{3, 40, "three"}, {200, 41, "big"}, {4, 42, "four"}});
    (void)AudmAddInDeviceCapacity(&a);
    // The size of the list doubles as the "not found" answer. That this call built nothing shows
    // below, where b, added after it, is still found.
    EXPECT_EQ(AUD_INPUT_EQUIP_NUM, AudioGetDeviceInputEquip(158));  // does not build
    AudInDeviceCap b = InRecord(0x12, 31, "b", {{5, 43, "five"}});
    (void)AudmAddInDeviceCapacity(&b);
    EXPECT_EQ(40u, AudioGetDeviceInputEquip(3));  // builds, with b
    EXPECT_EQ(42u, AudioGetDeviceInputEquip(4));
    EXPECT_EQ(43u, AudioGetDeviceInputEquip(5));
    EXPECT_EQ(AUD_INPUT_EQUIP_NUM, AudioGetDeviceInputEquip(6));
    EXPECT_EQ(AUD_INPUT_EQUIP_NUM, AudioGetDeviceInputEquip(200));
    AudInDeviceCap c = InRecord(0x13, 32, "c", {{6, 44, "six"}});
    (void)AudmAddInDeviceCapacity(&c);
    // An explicit load does not rebuild a list that already exists either.
    AudioLoadInputEquipList();
    EXPECT_EQ(AUD_INPUT_EQUIP_NUM, AudioGetDeviceInputEquip(6));  // later additions do not count

    // The output list is built separately: o is found although the input list was finished long
    // before. 77 is the last number it holds and 78 the first beyond it.
    AudOutDeviceCap o = OutRecord(0x21, 18, "o", {{77, 40, "last"}, {78, 41, "past"}});
    (void)AudmAddOutDeviceCapacity(&o);
    EXPECT_EQ(40u, AudioGetDeviceOutputEquip(77));
    EXPECT_EQ(AUD_OUTPUT_EQUIP_NUM, AudioGetDeviceOutputEquip(78));
    // 0 is within the list, but no record has a sub-device with that number.
    EXPECT_EQ(AUD_OUTPUT_EQUIP_NUM, AudioGetDeviceOutputEquip(0));
}

// ---- listings and printing ----

TEST_F(DevTableTest, ListingsAppendEverySubDeviceUpToOneHundredTwenty)
{
    AudInDeviceCap inner = InRecord(0x11, 0, "inner", {{0, 0, "in0"}, {1, 1, "in1"}});
    // The skip flag works on this device value, so without it the inner microphone would stay in
    // the second listing.
    inner.caps.dev = AudsGetInputDevEnum("NUVI_AUD_INPUT_DEV_INNER_MIC");
    AudInDeviceCap usb = InRecord(0x12, 24, "usb", {{24, 24, "usb"}});
    (void)AudmAddInDeviceCapacity(&inner);
    (void)AudmAddInDeviceCapacity(&usb);
    AudEquipList all = {};
    AudioLoadInputLists(&all, false);
    // Two inner sub-devices and one usb, in the order the records were added.
    ASSERT_EQ(3u, all.count);
    EXPECT_STREQ("in1", all.entries[1].name);
    EXPECT_EQ(24u, all.entries[2].equipId);
    AudEquipList skipped = {};
    AudioLoadInputLists(&skipped, true);
    ASSERT_EQ(1u, skipped.count);
    EXPECT_TRUE(AudioCheckEquipId(&skipped, 24));
    EXPECT_FALSE(AudioCheckEquipId(&skipped, 0));
    // Duplicates are not filtered: equipment 24 is now listed twice.
    AudioLoadInputLists(&skipped, true);  // appends at the count
    EXPECT_EQ(2u, skipped.count);

    AudDevCfgResetDevices();
    for (u32 r = 0; r < 5; r++) {
        std::vector<Sub> subs;
        for (u32 s = 0; s < AUD_DEV_SUB_NUM; s++) {
            // With 32 sub-devices to a record the equipment ids run on without gaps, so an entry's
            // index equals its id: entry 119 is sub-device 23 of record 3, 3 * 32 + 23 = 119. Five
            // records offer 160 entries, more than the list takes.
            subs.push_back({s, r * 32 + s, "x"});
        }
        AudOutDeviceCap rec = OutRecord(0x100 + r, r, "o", subs);
        (void)AudmAddOutDeviceCapacity(&rec);
    }
    AudEquipList full = {};
    AudioLoadOutputLists(&full);
    EXPECT_EQ(AUD_EQUIP_LIST_NUM, full.count);
    EXPECT_EQ(119u, full.entries[119].equipId);
    // A full list stays as it is; nothing is written past its end.
    AudioLoadOutputLists(&full);
    EXPECT_EQ(AUD_EQUIP_LIST_NUM, full.count);
}

TEST_F(DevTableTest, PrintingBreaksTheLineAfterEveryThirdEntry)
{
    AudStrBuff *buffer = AudStrBuffCreate(4096);
    ASSERT_NE(nullptr, buffer);
    AudEquipList list = {};
    AudioPrintEquipLists(&list, buffer, "empty");
    // Even an empty list gets its heading and the closing line break.
    EXPECT_EQ(std::string(">> <empty>--------------------------------------------\n\r\n"), AudStrBufStr(buffer));
    // Without the reset the next comparison would also see the text of the empty list.
    AudStrBuffReset(buffer);
    const char *const names[] = {"a", "b", "c", "d"};
    for (u32 i = 0; i < 4; i++) {
        list.entries[list.count++] = AudEquipEntry{i + 10, names[i]};
    }
    AudioPrintEquipLists(&list, buffer, "in");
    char cell[64];
    std::string want = ">> <in>--------------------------------------------\n";
    for (u32 i = 0; i < 4; i++) {
        snprintf(cell, sizeof(cell), "  |  %3u : %-20s", i + 10, names[i]);
        want += cell;
        // Index 2 is the third entry: a, b and c share a line, d starts the next, and the closing
        // break follows it.
        if (i == 2) {
            want += "\r\n";
        }
    }
    want += "\r\n";
    EXPECT_EQ(want, AudStrBufStr(buffer));
    AudStrBuffDestroy(buffer);
}

}  // namespace
