/*
 * A video OS layer started once against the stand-in video link, with a
 * fresh configuration store and the node table as start-up left it for
 * every test, and helpers to fill port records the way the input/output
 * control does (zero-filled, then the fields a test names).
 */
#ifndef OSV_GRAPH_FIXTURE_H
#define OSV_GRAPH_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nuvi_video_component_param.h"
#include "os_vid_api.h"
#include "os_vid_config.h"
#include "os_vid_config_pass.h"
#include "os_vid_entry.h"
#include "os_vid_graph.h"
#include "os_vid_run_ctrl.h"
#include "os_vid_vi_process.h"
#include "vlink_standin.h"

namespace osvtest {

inline std::vector<tagOS_S_NODE_PROP> &PristineNodes()
{
    static std::vector<tagOS_S_NODE_PROP> nodes;
    return nodes;
}

inline void RestoreNodes()
{
    for (u32 i = 0; i < OS_NODE_NUM; i++) {
        *OsGetNodePropByIdx(i) = PristineNodes()[i];
    }
}

inline tagOS_S_VI_PARAM Vi(u32 imgNo, u32 w = 1920, u32 h = 1080, u32 fps = 30)
{
    tagOS_S_VI_PARAM rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.bEnable = 1;
    rec.ImgNo = imgNo;
    rec.format.stPixel.width = w;
    rec.format.stPixel.height = h;
    rec.format.stPixel.frameRate = fps;
    rec.ulCpuId = 4;
    return rec;
}

inline tagOS_S_VO_PARAM Vo(u32 port, u32 imgNo, std::vector<u32> inputs = {})
{
    tagOS_S_VO_PARAM rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.voPort = port;
    rec.bEnable = 1;
    rec.ImgNo = imgNo;
    rec.MagicNum = 1;
    rec.format.stPixel.width = 1920;
    rec.format.stPixel.height = 1080;
    rec.format.stPixel.frameRate = 30;
    rec.format.stPixel.colorDepth = 2;
    rec.ulCpuId = 4;
    for (tagOS_S_SUB_IMG &sub : rec.aSubImg) {
        sub.SrcImg = OS_SRC_IMG_NONE;
    }
    for (size_t i = 0; i < inputs.size(); i++) {
        tagOS_S_SUB_IMG &sub = rec.aSubImg[i];
        sub.viPort = inputs[i];
        sub.SrcImg = static_cast<u32>(100 + i);
        sub.dstRight = 960 - static_cast<i32>(i);
        sub.dstBottom = 540;
    }
    rec.ulSubPicNum = static_cast<u32>(inputs.size());
    return rec;
}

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
template <typename T>
T RecordOf(const std::string &name, size_t index = 0)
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

class GraphTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (OsvCheckInitStatus() == 0) {
            OsvCpuInfoIn rec = {1, 11, 1, 4, 4, 5};
            ASSERT_EQ(OS_VideoInit(&rec), 0u);
            PristineNodes().clear();
            for (u32 i = 0; i < OS_NODE_NUM; i++) {
                PristineNodes().push_back(*OsGetNodePropByIdx(i));
            }
        }
        ASSERT_EQ(OsvCheckInitStatus(), 1u);
    }

    void SetUp() override
    {
        RestoreNodes();
        ResetLink();
        if (!m_saved) {
            m_saved = PortConfig::Instance;
        }
        m_store.reset(new PortConfig);
        PortConfig *store = m_store.get();
        PortConfig::Instance = [store]() -> PortConfig & { return *store; };
    }

    void TearDown() override { PortConfig::Instance = m_saved; }

    PortConfig &Store() { return *m_store; }

    // Forgets the stand-in's calls; it copies each record it is handed.
    static void ResetLink()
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

    // Stores through the input/output control's entries.
    void SetVi(u32 port, tagOS_S_VI_PARAM rec) { ASSERT_EQ(OS_SetViConfig(port, &rec), 0u) << port; }
    void SetVo(u32 port, tagOS_S_VO_PARAM rec) { ASSERT_EQ(OS_SetVoConfig(port, &rec), 0u) << port; }

    // Runs a pass with the stand-in's earlier calls forgotten.
    u32 Pass()
    {
        ResetLink();
        return OS_EnableViVoConfig();
    }

private:
    std::function<PortConfig &()> m_saved;
    std::unique_ptr<PortConfig> m_store;
};

}  // namespace osvtest

#endif /* OSV_GRAPH_FIXTURE_H */
