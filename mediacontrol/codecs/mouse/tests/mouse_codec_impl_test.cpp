// The cursor parameter record: what its JSON reader takes, which flags it
// sets, and that only the capture region is copied and compared.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mouse_codec_impl.h"

namespace {

struct Region {
    int32_t x, y, width, height;
};

Region RegionOf(const MouseCodecImpl& p) { return {p.GetX(), p.GetY(), p.GetWidth(), p.GetHeight()}; }

bool operator==(const Region& a, const Region& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(MouseCodecImplTest, DefaultsLeaveEveryMemberUnset)
{
    MouseCodecImpl p;
    EXPECT_TRUE((Region{0, 0, 0, 0}) == RegionOf(p));
    EXPECT_FALSE(p.GetIsIndependent());
    EXPECT_EQ(0u, p.GetFrameRate());
    EXPECT_EQ(0u, p.GetMouseShape());
    EXPECT_EQ(0xFFFFFFFFu, p.GetOutputEngineNo());
    for (int i = 0; i < MouseCodec::MEMBER_COUNT; i++) {
        EXPECT_FALSE(p.IsSet(i)) << i;
    }
}

TEST(MouseCodecImplTest, CaptureRegionIsReadUnlessTheRecordNamesAnotherParameter)
{
    const struct {
        const char* name;
        const char* json;
        Region region;
    } cases[] = {
        {"all four", R"({"x":10,"y":20,"width":1280,"height":720})", {10, 20, 1280, 720}},
        {"named CaptureRegion", R"({"paramName":"CaptureRegion","x":-4,"height":30})", {-4, 5, 5, 30}},
        {"named another parameter", R"({"paramName":"Other","x":10,"frameRate":25})", {5, 5, 5, 5}},
        {"only some keys", R"({"width":64})", {5, 5, 64, 5}},
        {"no keys", R"({"frameRate":25})", {5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        MouseCodecImpl p;
        p.captureRegion = MediaRect{5, 5, 5, 5};
        EXPECT_EQ(0, p.InitMembers(c.json)) << c.name;
        EXPECT_TRUE(c.region == RegionOf(p)) << c.name;
        EXPECT_FALSE(p.IsSet(MouseCodec::CAPTURE_REGION)) << c.name << ": the region reader sets no flag";
    }
}

TEST(MouseCodecImplTest, OtherParameterNameStillAppliesTheOtherMembers)
{
    MouseCodecImpl p;
    ASSERT_EQ(0, p.InitMembers(R"({"paramName":"Other","x":10,"frameRate":25})"));
    EXPECT_EQ(0, p.GetX());
    EXPECT_EQ(25u, p.GetFrameRate());
    EXPECT_TRUE(p.IsSet(MouseCodec::FRAME_RATE));
}

TEST(MouseCodecImplTest, EachMemberPresentIsStoredWithItsFlag)
{
    MouseCodecImpl p;
    ASSERT_EQ(0, p.InitMembers(R"({"isMouseIndependent":true,"frameRate":30,"mouseShape":2,"outputEngNo":1})"));
    EXPECT_TRUE(p.GetIsIndependent());
    EXPECT_EQ(30u, p.GetFrameRate());
    EXPECT_EQ(2u, p.GetMouseShape());
    EXPECT_EQ(1u, p.GetOutputEngineNo());
    for (int i : {MouseCodec::IS_MOUSE_INDEPENDENT, MouseCodec::FRAME_RATE, MouseCodec::MOUSE_SHAPE,
                  MouseCodec::OUTPUT_ENG_NO}) {
        EXPECT_TRUE(p.IsSet(i)) << i;
    }

    MouseCodecImpl only;
    ASSERT_EQ(0, only.InitMembers(R"({"mouseShape":1})"));
    EXPECT_TRUE(only.IsSet(MouseCodec::MOUSE_SHAPE));
    EXPECT_FALSE(only.IsSet(MouseCodec::FRAME_RATE));
    EXPECT_FALSE(only.IsSet(MouseCodec::OUTPUT_ENG_NO));
}

TEST(MouseCodecImplTest, TextThatIsNotJsonIsRefusedAndChangesNothing)
{
    for (const char* text : {"", "{", "{\"frameRate\":", "not json"}) {
        MouseCodecImpl p;
        p.captureRegion = MediaRect{1, 2, 3, 4};
        EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), p.InitMembers(text)) << text;
        EXPECT_TRUE((Region{1, 2, 3, 4}) == RegionOf(p)) << text;
        EXPECT_FALSE(p.IsSet(MouseCodec::FRAME_RATE)) << text;
    }
}

TEST(MouseCodecImplTest, CopyToTakesTheRegionOnlyWhateverTheFlags)
{
    MouseCodecImpl source;
    ASSERT_EQ(0, source.InitMembers(R"({"x":1,"y":2,"width":3,"height":4,"frameRate":25,"outputEngNo":2})"));
    MouseCodecImpl target;
    source.CopyTo(target);
    EXPECT_TRUE((Region{1, 2, 3, 4}) == RegionOf(target));
    EXPECT_EQ(0u, target.GetFrameRate());
    EXPECT_FALSE(target.IsSet(MouseCodec::FRAME_RATE));
    EXPECT_EQ(0xFFFFFFFFu, target.GetOutputEngineNo());
    EXPECT_FALSE(target.IsSet(MouseCodec::CAPTURE_REGION));
}

TEST(MouseCodecImplTest, CompareIsOneAnswerForTheWholeRegion)
{
    MouseCodecImpl a;
    a.captureRegion = MediaRect{1, 2, 3, 4};
    const struct {
        const char* name;
        MediaRect other;
        bool same;
    } cases[] = {
        {"equal", {1, 2, 3, 4}, true}, {"x", {0, 2, 3, 4}, false},      {"y", {1, 0, 3, 4}, false},
        {"width", {1, 2, 0, 4}, false}, {"height", {1, 2, 3, 0}, false},
    };
    for (const auto& c : cases) {
        MouseCodecImpl b;
        b.captureRegion = c.other;
        b.frameRate = 99;  // not compared
        EXPECT_EQ(std::vector<bool>{c.same}, a.Compare(b)) << c.name;
    }
    Parameters notMouse(1);
    EXPECT_EQ(std::vector<bool>{false}, a.Compare(notMouse));
}

}  // namespace
