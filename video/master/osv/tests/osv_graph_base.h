/*
 * A video OS layer started once against a video link library, with a fresh
 * configuration store and the node table as start-up left it for every
 * test, and helpers to fill port records the way the input/output control
 * does (zero-filled, then the fields a test names). Which library the
 * engine loads is the test program's: the stand-in or the real one.
 */
#ifndef OSV_GRAPH_BASE_H
#define OSV_GRAPH_BASE_H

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

/* Link::Reset() forgets what the video link library saw or said so far. */
template <typename Link>
class GraphTestOn : public ::testing::Test {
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

    // Stores through the input/output control's entries.
    void SetVi(u32 port, tagOS_S_VI_PARAM rec) { ASSERT_EQ(OS_SetViConfig(port, &rec), 0u) << port; }
    void SetVo(u32 port, tagOS_S_VO_PARAM rec) { ASSERT_EQ(OS_SetVoConfig(port, &rec), 0u) << port; }

    static void ResetLink() { Link::Reset(); }

    // Runs a pass with the link's earlier calls forgotten.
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

#endif /* OSV_GRAPH_BASE_H */
