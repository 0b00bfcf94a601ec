/*
 * The graph fixture against the stand-in video link, which records every
 * call and the record it was handed, and fails a call when told to.
 */
#ifndef OSV_GRAPH_FIXTURE_H
#define OSV_GRAPH_FIXTURE_H

#include <algorithm>

#include "osv_graph_base.h"
#include "vlink_standin.h"

namespace osvtest {

/* The node operations the stand-in saw, as "Create 105/7", "Bind 118<105". */
inline std::vector<std::string> NodeCalls()
{
    std::vector<std::string> out;
    for (const VlinkStandinCall &c : VlinkStandinCalls()) {
        if (c.name == "Bind" || c.name == "Unbind") {
            out.push_back(c.name + " " + std::to_string(c.args[0]) + "<" + std::to_string(c.args[1]));
        } else if (c.name == "Create" || c.name == "Destroy" || c.name == "Update") {
            out.push_back(c.name + " " + std::to_string(c.args[0]) + "/" + std::to_string(c.linkType));
        }
    }
    return out;
}

/* The record bytes of the index-th call of name, as T. */
template <typename T> T RecordOf(const std::string &name, size_t index = 0)
{
    T rec;
    std::memset(&rec, 0, sizeof(rec));
    std::vector<VlinkStandinCall> calls = VlinkStandinCallsOf(name);
    EXPECT_LT(index, calls.size()) << name;
    if (index < calls.size()) {
        EXPECT_GE(calls[index].bytes.size(), sizeof(T)) << name;
        std::memcpy(&rec, calls[index].bytes.data(), std::min(sizeof(T), calls[index].bytes.size()));
    }
    return rec;
}

struct StandinLink {
    // Forgets the stand-in's calls; it copies each record it is handed.
    static void Reset()
    {
        VlinkStandinReset();
        VlinkStandinSetRecordSize(0, sizeof(tagNuviVideoCamParam));
        VlinkStandinSetRecordSize(2, sizeof(tagNuviVideoTestParam));
        VlinkStandinSetRecordSize(3, sizeof(tagNuviVideoVDecParam));
        VlinkStandinSetRecordSize(7, sizeof(tagNuviVideoShareInParam));
        VlinkStandinSetRecordSize(10, sizeof(tagNuviVideoVEncParam));
        VlinkStandinSetRecordSize(13, sizeof(tagNuviVideoVoChnParam));
        VlinkStandinSetRecordSize(29, sizeof(tagNuviVideoVirCamParam));
    }
};

using GraphTest = GraphTestOn<StandinLink>;

}  // namespace osvtest

#endif /* OSV_GRAPH_FIXTURE_H */
