/*
 * The port records and the configuration store: record layouts, port
 * bounds, the area sort, the snapshot of a pass and its hand-over to old.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "os_vid_config.h"

namespace {

tagOS_S_VO_PARAM VoWithAreas(const std::vector<u32> &areas)
{
    tagOS_S_VO_PARAM rec;
    std::memset(&rec, 0, sizeof(rec));
    rec.ulSubPicNum = static_cast<u32>(areas.size());
    for (size_t i = 0; i < areas.size(); i++) {
        rec.aSubImg[i].dstRight = static_cast<i32>(areas[i]);  // width = area, height 1
        rec.aSubImg[i].dstBottom = 1;
        rec.aSubImg[i].SrcImg = static_cast<u32>(i);  // tells the sub-images apart
    }
    return rec;
}

std::vector<u32> SrcOrder(const tagOS_S_VO_PARAM &rec)
{
    std::vector<u32> out;
    for (u32 i = 0; i < rec.ulSubPicNum; i++) {
        out.push_back(rec.aSubImg[i].SrcImg);
    }
    return out;
}

TEST(PortRecords, LayoutsAreTheSlaveCopiesSizes)
{
    EXPECT_EQ(sizeof(tagOS_S_VO_PARAM), 4664u);
    EXPECT_EQ(sizeof(tagOS_S_SUB_IMG), 112u);
    EXPECT_EQ(sizeof(BVM_VideoFormat), 68u);
    EXPECT_EQ(offsetof(tagOS_S_VO_PARAM, ulSubPicNum), 104u);
    EXPECT_EQ(offsetof(tagOS_S_VO_PARAM, ulCpuId), 4616u);
    EXPECT_EQ(offsetof(tagOS_S_VI_PARAM, ulCpuId), 312u);
}

TEST(PortRecords, SubImagesAreSortedByAreaLargestFirst)
{
    struct Case {
        std::vector<u32> areas;
        std::vector<u32> order;  // source images, in the sorted order
    } cases[] = {
        {{100, 300, 200}, {1, 2, 0}},
        {{5, 5, 9}, {2, 1, 0}},  // A, B, C of equal A and B end C, B, A
        {{7}, {0}},
        {{}, {}},
        {{1, 2, 3, 4}, {3, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        tagOS_S_VO_PARAM rec = VoWithAreas(c.areas);
        SortVoParam(&rec);
        EXPECT_EQ(SrcOrder(rec), c.order) << "areas " << c.areas.size();
    }
    // The count is bounded by the 40 slots.
    tagOS_S_VO_PARAM big = VoWithAreas({1, 2});
    big.ulSubPicNum = 1000;
    SortVoParam(&big);
    EXPECT_EQ(big.aSubImg[0].SrcImg, 1u);
}

class PortConfigTest : public ::testing::Test {
protected:
    std::unique_ptr<PortConfig> store{new PortConfig};
};

TEST_F(PortConfigTest, PortBoundsAreTheLastPorts)
{
    tagOS_S_VI_PARAM vi;
    std::memset(&vi, 0, sizeof(vi));
    tagOS_S_VO_PARAM vo;
    std::memset(&vo, 0, sizeof(vo));
    EXPECT_EQ(store->SetViConfig(100, &vi), 0u);
    EXPECT_EQ(store->SetViConfig(101, &vi), 1u);
    EXPECT_EQ(store->SetVoConfig(57, &vo), 0u);
    EXPECT_EQ(store->SetVoConfig(58, &vo), 1u);
    EXPECT_EQ(store->SetViConfig(0, nullptr), 1u);
    EXPECT_EQ(store->SetVoConfig(0, nullptr), 1u);
    EXPECT_EQ(store->GetViNewParamByPort(101), nullptr);
    EXPECT_EQ(store->GetVoOldParamByPort(58), nullptr);
    store->SetVoParamNew(true, 60);
    EXPECT_FALSE(store->IsVoParamNew(60));
    store->SetVoParamNew(true, 57);
    EXPECT_TRUE(store->IsVoParamNew(57));
    EXPECT_FALSE(store->IsViParamNew(101));
}

TEST_F(PortConfigTest, StoredOutputIsSortedAndCallerSeesTheOrder)
{
    tagOS_S_VO_PARAM rec = VoWithAreas({100, 300, 200});
    ASSERT_EQ(store->SetVoConfig(8, &rec), 0u);
    EXPECT_EQ(SrcOrder(rec), (std::vector<u32>{1, 2, 0}));
    EXPECT_EQ(std::memcmp(store->GetVoNewParamByPort(8), &rec, sizeof(rec)), 0);
}

TEST_F(PortConfigTest, SnapshotHidesLaterRecordsUntilTheNextSnapshot)
{
    tagOS_S_VI_PARAM first;
    std::memset(&first, 0, sizeof(first));
    first.bEnable = 1;
    first.ImgNo = 1;
    ASSERT_EQ(store->SetViConfig(3, &first), 0u);
    store->SetLockConfig(true);
    tagOS_S_VI_PARAM second = first;
    second.ImgNo = 2;
    ASSERT_EQ(store->SetViConfig(3, &second), 0u);
    EXPECT_EQ(store->GetViNewParamByPort(3)->ImgNo, 1u);
    store->SetLockConfig(true);
    EXPECT_EQ(store->GetViNewParamByPort(3)->ImgNo, 2u);
}

TEST_F(PortConfigTest, UpdateHandsTheSnapshotToOldAndClearsFlags)
{
    tagOS_S_VO_PARAM rec = VoWithAreas({4});
    rec.bEnable = 1;
    ASSERT_EQ(store->SetVoConfig(9, &rec), 0u);
    store->SetVoParamNew(true, 9);
    store->SetViParamNew(true, 4);
    store->SetLockConfig(true);
    tagOS_S_VO_PARAM later = rec;
    later.ImgNo = 99;
    ASSERT_EQ(store->SetVoConfig(9, &later), 0u);  // after the snapshot
    store->UpdateParam();
    EXPECT_EQ(std::memcmp(store->GetVoOldParamByPort(9), &rec, sizeof(rec)), 0);
    EXPECT_FALSE(store->IsVoParamNew(9));
    EXPECT_FALSE(store->IsViParamNew(4));
    store->SetLockConfig(false);
    EXPECT_EQ(store->GetVoNewParamByPort(9)->ImgNo, 99u);
}

TEST_F(PortConfigTest, DisableAllSwitchesEveryPortOff)
{
    tagOS_S_VO_PARAM rec = VoWithAreas({4, 5});
    rec.bEnable = 1;
    rec.format.status = 2;
    ASSERT_EQ(store->SetVoConfig(57, &rec), 0u);
    tagOS_S_VI_PARAM vi;
    std::memset(&vi, 0, sizeof(vi));
    vi.bEnable = 1;
    ASSERT_EQ(store->SetViConfig(100, &vi), 0u);
    store->DisableAllViVo();
    EXPECT_EQ(store->GetVoNewParamByPort(57)->bEnable, 0u);
    EXPECT_EQ(store->GetVoNewParamByPort(57)->format.status, 0u);
    EXPECT_EQ(store->GetVoNewParamByPort(57)->ulSubPicNum, 0u);
    EXPECT_EQ(store->GetViNewParamByPort(100)->bEnable, 0u);
    EXPECT_TRUE(store->IsViParamNew(0));
    EXPECT_TRUE(store->IsViParamNew(100));
    EXPECT_FALSE(store->IsVoParamNew(57));
}

TEST_F(PortConfigTest, CountAndNewFlag)
{
    EXPECT_EQ(store->GetCount(), 0u);
    store->AddCount();
    store->AddCount();
    EXPECT_EQ(store->GetCount(), 2u);
    EXPECT_FALSE(store->IsNew());
    store->SetNew(true);
    EXPECT_TRUE(store->IsNew());
    EXPECT_EQ(&PortConfig::Instance(), &PortConfig::Instance());
}

}  // namespace
