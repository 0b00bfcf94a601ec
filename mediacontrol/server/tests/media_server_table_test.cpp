// The message table: every row with its id, name and record flag.
#include <set>
#include <string>
#include <vector>

#include "media_server_test_support.h"

namespace {

// Compares the server's message table with three sources: a hand-written list of rows, the list
// macros that declare the ids, and the numeric range from MEDIA_MSG_FIRST to MEDIA_MSG_LAST. The
// tests look rows up by id in the map from MediaSrvMsgTable(); they start no server and change
// nothing, so they do not depend on their order. Adding a message means adding its row to kRows
// and raising the count in the first test; if it takes a number that was unassigned, the last two
// tests change as well.
struct Row {
    uint32_t id;
    const char* name;
    bool record;
};

// The ids are plain numbers rather than the MEDIA_MSG_ constants, so renumbering a constant fails
// here instead of passing unnoticed. 0x700048 and 0x70004a are skipped because they have no row.
// Two rows at 0x20000x, 84 at 0x7000xx and two at 0x100000x make the 88 checked below.
const std::vector<Row> kRows = {
    {0x200002u, "PROC_START", true},
    {0x200003u, "PROC_EXIT", true},
    {0x700000u, "DEVICES_INFO", false},
    {0x700001u, "DEVICES_INFO_ID", false},
    {0x700002u, "DEVICE_CONTROL", true},
    {0x700003u, "DEVICE_AVAILABLE_NUM", false},
    {0x700004u, "DEVICE_GET_AVAILABLE_TYPE", false},
    {0x700005u, "DEVICE_UVC_INFO", true},
    {0x700006u, "DEVICE_VIDEOSOURCE_INFO", true},
    {0x700007u, "DEVICE_TYPE_ID", false},
    {0x700008u, "AUDIO_BUSINESS_CAP", false},
    {0x700009u, "DOVI_CAP", false},
    {0x70000au, "OUTPUT_CAP", false},
    {0x70000bu, "DEVICE_INFO_TYPE", false},
    {0x70000cu, "OUTPUT_POLICY", false},
    {0x70000du, "DEVICE_CTRL_TYPE", true},
    {0x70000eu, "SET_VIDEO_CALLBACK", false},
    {0x70000fu, "SET_AUDIO_CALLBACK", false},
    {0x700010u, "VERIFG_IMAGE", false},
    {0x700011u, "VIDEO_CAP", false},
    {0x700012u, "GET_SPEAKER_MODE", false},
    {0x700013u, "SET_SPEAKER_MODE", false},
    {0x700014u, "STREAM_STOP", true},
    {0x700015u, "SUSPEND_STREAM", true},
    {0x700016u, "FREE_STREAM", true},
    {0x700017u, "CREATE_STREAM", true},
    {0x700018u, "CREATE_STREAM_FROM_DEVICE_ID", true},
    {0x700019u, "STREAM_SET_PARAM", true},
    {0x70001au, "STREAM_SET_PARAMETERS", true},
    {0x70001bu, "STREAM_GET_PARAM", false},
    {0x70001cu, "STREAM_GET_PARAMETERS", false},
    {0x70001du, "STREAM_START", true},
    {0x70001eu, "CREATE_FORK_STREAM", true},
    {0x70001fu, "CREATE_STREAM_FROM_SRC", true},
    {0x700020u, "STREAM_CONTROL", true},
    {0x700021u, "CREATE_FORK_STREAM_FROM_STREAM_ID", true},
    {0x700022u, "UPDATE_SOURCE", true},
    {0x700023u, "UPDATE_SOURCE_BY_STREAM_ID", true},
    {0x700024u, "START_STREAM_PREVIEW", true},
    {0x700025u, "STOP_STREAM_PREVIEW", true},
    {0x700026u, "START_STREAMS_DISPLAY", true},
    {0x700027u, "STOP_STREAMS_DISPLAY", true},
    {0x700028u, "NOTIFY_VIEW_CHANGE", true},
    {0x700029u, "STREAM_GET_STATE", false},
    {0x70002au, "STREAM_GET_TYPE", false},
    {0x70002bu, "GET_BUFFER_QUEUE_FROM_DEVICE", false},
    {0x70002cu, "GET_STREAM_DEVICE_TYPE", false},
    {0x70002du, "FREEZE_SHARE_APP", false},
    {0x70002eu, "SET_ANDROID_CONTEXT", false},
    {0x70002fu, "SET_ANDROID_PROJECTION", false},
    {0x700030u, "VIDEO_CODEC_INFO", false},
    {0x700031u, "AUDIO_CODEC_INFO", false},
    {0x700032u, "INITIALIZE", true},
    {0x700033u, "GET_SCREEN_INFO", false},
    {0x700034u, "SET_VIEW_ATTRIBUTE", true},
    {0x700035u, "SET_SURFACE_VIEW_INFO", false},
    {0x700036u, "ACTIVITY_STATUS", true},
    {0x700037u, "HIDE_VIEW", true},
    {0x700038u, "RETURN_APPLICATION_VIEW", true},
    {0x700039u, "RETURN_HOME_VIEW", true},
    {0x70003au, "MAXIMIZE_VIEW", true},
    {0x70003bu, "REQUEST_LAYOUT", true},
    {0x70003cu, "CANCEL_LAYOUT", true},
    {0x70003du, "CLEAR_ATTR", true},
    {0x70003eu, "REPLACE_STRM", true},
    {0x70003fu, "UPDATE_LAYOUT", true},
    {0x700040u, "SWITCH_PIP_VIEW", true},
    {0x700041u, "UPDATE_VIEW", true},
    {0x700042u, "CAN_SWITCH", false},
    {0x700043u, "SWITCH", true},
    {0x700044u, "CLONE", true},
    {0x700045u, "GET_AVAILABLE_INFO", false},
    {0x700046u, "SET_LAYOUT_POLICY", true},
    {0x700047u, "OPEN_APPLICATION", false},
    {0x700049u, "HEART_BEAT", false},
    {0x70004bu, "SERVICE_STATE_SYNC", false},
    {0x70004cu, "CRYPTO_SET_PARAM", true},
    {0x70004du, "CALLBACK", false},
    {0x70004eu, "SET_LINE_PARAM", false},
    {0x70004fu, "SET_LOG_PRINT_TH", false},
    {0x700050u, "GET_TRANS_PARAM", false},
    {0x700051u, "LAYOUT_TIMER_TIME_OUT", false},
    {0x700052u, "GET_SERVER_VERSION", false},
    {0x700053u, "GET_PLATFORM_VERSION", false},
    {0x700054u, "DISPATCH_MSG", false},
    {0x700055u, "AUX_SOURCE_DELAY_NOTIFY", false},
    {0x1000001u, "NOTIFY_CALL_START", false},
    {0x1000002u, "NOTIFY_CALL_END", false},
};

// Equal sizes alone would not prove equal contents, so the sizes are compared and then each listed
// id is looked up. With 88 distinct ids found, a table of 88 entries has no room for an unlisted
// one.
TEST(MessageTable, HoldsExactlyTheListedRows)
{
    const auto& table = MediaSrvMsgTable();
    // Guards the list itself: dropping the same row from both kRows and the table would leave the
    // two sizes equal.
    ASSERT_EQ(88u, kRows.size());
    EXPECT_EQ(kRows.size(), table.size());
    std::set<std::string> names;
    for (const auto& row : kRows) {
        auto it = table.find(row.id);
        // Fatal, because the checks below dereference the iterator.
        ASSERT_NE(table.end(), it) << std::hex << row.id;
        EXPECT_STREQ(row.name, it->second.name) << std::hex << row.id;
        EXPECT_EQ(row.record, it->second.record) << row.name;
        EXPECT_TRUE(static_cast<bool>(it->second.handler)) << row.name;
        // Inserts the table's name, compared as text and not by pointer. This also catches an id
        // entered twice in kRows: both rows would find the same entry and the second insert would
        // report false.
        EXPECT_TRUE(names.insert(it->second.name).second) << "name used twice: " << row.name;
    }
}

// The table against the lists it is made from: each listed id has its row,
// named as listed and with a handler; an unassigned id has none; nothing
// else is in it.
TEST(MessageTable, EveryListedIdHasItsNameAndHandler)
{
    struct Listed {
        uint32_t id;
        const char* name;
        bool assigned;
    };
// Drops send and timeoutMs, which the table check does not use; #name turns the identifier into
// the text the row must carry.
#define LISTED_REQUEST(name, id, send, timeoutMs) {id, #name, true},
#define LISTED_UNASSIGNED(name, id) {id, "", false},
// An event entry brings no id, so the id comes from the pasted constant: an entry X becomes
// {MEDIA_MSG_X, "X", true}.
#define LISTED_EVENT(name) {MEDIA_MSG_##name, #name, true},
    // The two lists stand side by side without a comma because each expanded entry already ends in
    // one.
    const Listed listed[] = {MEDIA_MSG_LIST(LISTED_REQUEST, LISTED_UNASSIGNED) MEDIA_SRV_EVENT_LIST(LISTED_EVENT)};
#undef LISTED_REQUEST
#undef LISTED_UNASSIGNED
#undef LISTED_EVENT
    const auto& table = MediaSrvMsgTable();
    size_t assigned = 0;
    for (const Listed& l : listed) {
        auto it = table.find(l.id);
        // Leaves before the counter is raised, so unassigned ids do not enter the size comparison
        // at the end.
        if (!l.assigned) {
            EXPECT_EQ(table.end(), it) << std::hex << l.id;
            continue;
        }
        assigned++;
        ASSERT_NE(table.end(), it) << "no row for " << l.name;
        ASSERT_NE(nullptr, it->second.name) << "no name for " << l.name;
        EXPECT_STREQ(l.name, it->second.name);
        EXPECT_TRUE(static_cast<bool>(it->second.handler)) << "no handler for " << l.name;
    }
    // Each assigned id has been found by now, so a larger table must hold an id from neither list.
    EXPECT_EQ(assigned, table.size()) << "rows of ids on no list";
}

TEST(MessageTable, UnassignedIdsHaveNoRow)
{
    const auto& table = MediaSrvMsgTable();
    // The two gaps, the neighbours of the 0x7000xx block on both sides, the numbers just after
    // 0x200003 and 0x1000002, and zero.
    for (uint32_t id : {0x700048u, 0x70004au, 0x700056u, 0x6fffffu, 0x200004u, 0x1000003u, 0u}) {
        EXPECT_EQ(table.end(), table.find(id)) << std::hex << id;
    }
}

TEST(MessageTable, ClientRequestIdsAreTheTableIds)
{
    const auto& table = MediaSrvMsgTable();
    for (uint32_t id = MEDIA_MSG_FIRST; id <= MEDIA_MSG_LAST; id++) {
        bool unassigned = id == MEDIA_MSG_UNASSIGNED_48 || id == MEDIA_MSG_UNASSIGNED_4A;
        // Checks both directions: an assigned id needs a count of 1, while for a gap the expected
        // value is false and a count of 0 makes 0 == 1 false too, so the two agree.
        EXPECT_EQ(!unassigned, table.count(id) == 1) << std::hex << id;
    }
}

} // namespace
