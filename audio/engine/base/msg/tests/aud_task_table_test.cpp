// The engine's task table: the rows the start selects by the flags of a cpu
// record, their order by id, and their scheduling.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "aud_msg_id.h"
#include "aud_task_table.h"

namespace {

// The names of the rows a cpu with these flags set runs, by ascending id,
// as the engine's start orders them.
std::vector<std::string> Selected(const std::set<u32> &flags)
{
    // Pointers are sorted rather than rows, which leaves the engine's shared table in its own
    // order.
    std::vector<const AudTaskRow *> rows;
    for (const AudTaskRow &row : g_audTaskInfoTable) {
        // Rows marked AUD_TASK_START_ALWAYS are taken whatever the flags, which is why the "no
        // flag" case still expects four tasks.
        if (row.startFlag == AUD_TASK_START_ALWAYS || flags.count(row.startFlag) != 0) {
            rows.push_back(&row);
        }
    }
    std::sort(rows.begin(), rows.end(), [](const AudTaskRow *a, const AudTaskRow *b) { return a->taskId < b->taskId; });
    std::vector<std::string> names;
    for (const AudTaskRow *row : rows) {
        names.push_back(row->name);
    }
    return names;
}

TEST(AudTaskTableTest, TasksSelectedByCpuFlags)
{
    std::set<u32> all;
    // Collects every flag value below AUD_TASK_START_ALWAYS. That value itself is left out, as
    // Selected handles it apart from the set.
    for (u32 flag = 0; flag < AUD_TASK_START_ALWAYS; ++flag) {
        all.insert(flag);
    }
    struct Case {
        const char *name;
        std::set<u32> flags;
        std::vector<std::string> tasks;
    };
    const std::vector<Case> cases = {
        {"only masterctrl",
         {AUD_TASK_START_MASTERCTRL},
         {"AUDMCTRL", "AUDSWH", "AUDMONIT", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX"}},
        {"no flag", {}, {"AUDMONIT", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX"}},
        {"slavectrl and ai",
         {AUD_TASK_START_SLAVECTRL, AUD_TASK_START_AI},
         {"AUDCTRL", "AUDAI", "AUDMONIT", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX"}},
        {"every flag",
         all,
         {"AUDMCTRL", "AUDCTRL", "AUDAI", "AUDAO", "AUDDEC", "AUDMAEC", "AUDAM", "AUDSL", "AUDSWH", "AUDMONIT",
          "AUDXPU", "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX", "AUDULTRASOUND"}},
    };
    for (const Case &c : cases) {
        // Comparing whole vectors checks names, count and order at once, so a row with a changed
        // id fails here even if the same tasks are selected.
        EXPECT_EQ(c.tasks, Selected(c.flags)) << c.name;
    }
}

TEST(AudTaskTableTest, RowsNameTheirIdsAndScheduling)
{
    // Tasks named here must have priority 99 and the others 0: AUDAI is expected at 99, AUDSWH at
    // 0. A new real-time row has to be added to this set.
    const std::set<std::string> realTime = {"AUDAI", "AUDAO", "AUDDEC", "AUDAM", "AUDMAEC", "AUDXPU"};
    std::set<u32> ids;
    for (const AudTaskRow &row : g_audTaskInfoTable) {
        // Together with the next check this is a round trip: name to id, then id back to the same
        // name.
        EXPECT_EQ(row.taskId, AudGetTaskIdByName(row.name)) << row.name;
        EXPECT_STREQ(row.name, AudGetTaskName(row.taskId));
        EXPECT_EQ(realTime.count(row.name) != 0 ? 99u : 0u, row.priority) << row.name;
        EXPECT_EQ(0u, row.stackSize) << row.name;
        EXPECT_EQ(1024u, row.queueDepth) << row.name;
        EXPECT_LT(row.startFlag, static_cast<u32>(AUD_TASK_START_BUTT)) << row.name;
        // insert reports false in second for an id already present, so two rows sharing an id
        // fail.
        EXPECT_TRUE(ids.insert(row.taskId).second) << row.name;
    }
    EXPECT_EQ(0u, ids.count(AUD_TASK_AUDVQE));  // never started here
    // Each entry must sit at the index equal to its id, so that the table can be indexed by id.
    for (u32 id = 0; id < AUD_TASK_ID_TABLE_NUM; ++id) {
        EXPECT_EQ(id, g_audTaskIdTable[id].id);
    }
    EXPECT_STREQ("UNKNOW", g_audTaskIdTable[AUD_TASK_BUTT].name);
}

}  // namespace
