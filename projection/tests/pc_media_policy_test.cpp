// The desktop capability and encode policy callbacks, and the address list.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <set>
#include <string>

#include "pc_cfg.h"
#include "pc_media_policy.h"
#include "pc_session.h"
#include "pc_test_support.h"

// Checks how the desktop side chooses an encode size and frame rate, what it reports as its own
// video capabilities, and which IPv4 addresses it lists. The rule tests call the limiting
// functions directly with tables of inputs. The fixture tests go through the callbacks instead:
// they set g_policyScreen, which a replaced screen-size callback hands to the client, and then
// read the filled structure. They work on the client's shared block, configuration and connection
// records, so the client must be up first and SetUp rewrites the fields they depend on before each
// test.
bool MediaTestClientUp();

namespace {

// The initialisers below give width, height, frame rate, screen id, main width and main height, in
// that order.
ZirScreenInfoS g_policyScreen = {};

void PolicyScreen(ZirScreenInfoS *info)
{
    *info = g_policyScreen;
}

class MediaPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MediaTestClientUp()); }

    void SetUp() override
    {
        ProjectionClientInitMedia();
        ProjectionClientGetGlbCtlBlock(&block_);
        ASSERT_NE(block_, nullptr);
        cfg_ = ProjectionClientGetGlbCfg();
        conn_ = ProjectionClientGetTcpClientGlbMngr();
        ASSERT_NE(cfg_, nullptr);
        ASSERT_NE(conn_, nullptr);
        // Kept so that TearDown can put it back; the block outlives the test, and later users
        // would otherwise get this file's screen.
        savedCallback_ = block_->pScrnSizeCallBack;
        block_->pScrnSizeCallBack = PolicyScreen;
        // The tests change these shared fields and do not restore them, so each one starts from
        // this baseline: normal share quality, no conference, no 4K, no transcoding, encode mode
        // 0.
        cfg_->shareQuality = 1;
        conn_->conferenceState = 0;
        conn_->support4K = 0;
        conn_->remoteDevCap.isSupportTranscode = 0;
        cfg_->encodeMode = 0;
    }

    void TearDown() override { block_->pScrnSizeCallBack = savedCallback_; }

    ZirPolicyEncCapS Policy(u32 proto, u32 level, u32 format, u32 fps, u32 bw, bool policyFlag = true)
    {
        ZirS2CCodecInfoS caps{};
        caps.protocol = proto;
        caps.h264Level = level;
        caps.format = format;
        caps.frameRate = fps;
        caps.bandWidth = bw;
        ZirPolicyEncCapS out{};
        // A non-zero mark, so that a caller can see the callback clear the reserved words.
        out.reserved[0] = 9;
        SetPolicyCapsCallBack(&caps, true, policyFlag, &out);
        return out;
    }

    ProjectionClientMediaBasic *block_ = nullptr;
    ProjectionClientGlbCfg *cfg_ = nullptr;
    tagProjectionCConnectCGlbMngrT *conn_ = nullptr;
    ZirScreenSizeCallBack savedCallback_ = nullptr;
};

TEST(MediaPolicyRules, FrameRateRoundingAndCaps)
{
    // In these rows policyFlag and restricted matter together: at 1280x720 the restricted flag
    // cuts 60 to 30 when policyFlag is false, but leaves 60 when it is true.
    struct {
        u32 w;
        u32 h;
        bool policyFlag;
        u32 proto;
        bool restricted;
        u32 in;
        u32 out;
    } cases[] = {
        {1280, 720, true, 1, false, 24, 20},   // multiples of 5 from 15 to 34
        {1280, 720, true, 1, false, 37, 30},   // multiples of 10 above 34
        {1280, 720, true, 1, false, 67, 60},
        {1280, 720, true, 1, false, 12, 12},
        {1920, 1080, true, 3, false, 30, 15},  // 8100 macroblocks
        {2560, 1440, true, 3, false, 30, 4},
        {704, 576, true, 3, false, 60, 30},
        {1280, 720, true, 2, false, 60, 30},
        {1280, 720, false, 1, true, 60, 30},
        {1280, 720, true, 1, true, 60, 60},
        {2560, 1440, true, 1, false, 60, 30},
    };
    for (const auto &c : cases) {
        // The rate is both input and output, so it is loaded afresh for each row. For example 24
        // becomes 20, while 12 lies below the rounding range and stays 12.
        u32 fr = c.in;
        GetMaxFrameRateLimit(c.w, c.h, c.policyFlag, c.proto, c.restricted, &fr);
        EXPECT_EQ(fr, c.out) << c.w << "x" << c.h << " proto " << c.proto << " in " << c.in;
    }
    u32 fr = 60;
    // The flag doubles the allowance at 3840x2160, 30 against 15. At 1920x1080 without it, 90 is
    // cut to 60.
    ProjectionClientLimitCapabilityFrameRate(3840, 2160, true, &fr);
    EXPECT_EQ(fr, 30u);
    fr = 60;
    ProjectionClientLimitCapabilityFrameRate(3840, 2160, false, &fr);
    EXPECT_EQ(fr, 15u);
    fr = 90;
    ProjectionClientLimitCapabilityFrameRate(1920, 1080, false, &fr);
    EXPECT_EQ(fr, 60u);
}

TEST(MediaPolicyRules, PictureChoice)
{
    ZirH264LevelLimitS level31{};
    ASSERT_EQ(ProjectionClientGetH264LevelLimit(71, &level31), 0u);
    // The rows with bandwidth 100 pass this all-zero limit and still get a picture size; those
    // with 2000 pass the level's limit.
    ZirH264LevelLimitS none{};
    struct {
        u32 format;
        u32 bw;
        const ZirH264LevelLimitS *limit;
        u32 sw;
        u32 sh;
        u32 w;
        u32 h;
    } cases[] = {
        {57, 100, &none, 1280, 720, 1280, 720},      // 1: format larger than the screen
        {31, 100, &none, 1920, 1080, 1280, 720},     // 2: the format
        {4, 100, &none, 1920, 1080, 704, 576},       // 2: raised to 704x576
        {57, 2000, &level31, 1280, 721, 1280, 720},  // 3: the screen, even height
        {57, 2000, &level31, 1920, 1080, 1280, 720}, // 4: the level's picture
        {57, 2000, &level31, 1080, 1920, 720, 1280}, // 4: turned for portrait
    };
    // The numbers in the row comments name the choice taken. In choice 3 an odd height loses one
    // line, 721 to 720; in choice 4 a portrait screen of 1080x1920 gets the level's 1280x720 with
    // its sides swapped.
    for (const auto &c : cases) {
        ZirS2CCodecInfoS caps{};
        caps.format = c.format;
        caps.bandWidth = c.bw;
        ZirScreenInfoS screen{c.sw, c.sh, 30, 0, c.sw, c.sh};
        ZirPolicyEncCapS out{};
        AdjPolicyCapsParam(&caps, c.limit, &screen, &out);
        EXPECT_EQ(out.width, c.w) << c.format << " " << c.sw << "x" << c.sh;
        EXPECT_EQ(out.height, c.h) << c.format << " " << c.sw << "x" << c.sh;
    }
}

TEST_F(MediaPolicyTest, PolicyKeepsPixelRate)
{
    g_policyScreen = ZirScreenInfoS{1280, 720, 30, 0, 1280, 720};
    ZirPolicyEncCapS out = Policy(1, 85, 57, 30, 100);
    EXPECT_EQ(out.width, 1280u);
    EXPECT_EQ(out.height, 720u);
    // The format's picture holds 2.25 times the pixels of the 1280x720 chosen here, so 30 frames a
    // second become 67 (67.5 cut down) to keep the pixels per second about equal.
    EXPECT_EQ(out.frameRate, 60u);  // 67 rounded to 60, capped at 60
    EXPECT_EQ(out.reserved[0], 0u);
    // The log line shows which choice was made, which the size alone would not.
    EXPECT_TRUE(pc_test::WaitClientLog(" 1 use screen", std::chrono::seconds(10)));
}

TEST_F(MediaPolicyTest, LowShareQualityAndHugeScreens)
{
    g_policyScreen = ZirScreenInfoS{3840, 2160, 30, 0, 3840, 2160};
    cfg_->shareQuality = 0;
    ZirPolicyEncCapS out = Policy(1, 113, 77, 30, 8000);
    // With share quality 0 the area is bounded, not the exact size, so any shape up to 921600
    // pixels passes.
    EXPECT_LE(static_cast<u64>(out.width) * out.height, 1280u * 720u);
    cfg_->shareQuality = 1;
    ZirScreenInfoS screen{};
    // Twice the limit on both sides, so the reported screen comes back halved to 3840x2160.
    g_policyScreen = ZirScreenInfoS{7680, 4320, 30, 0, 7680, 4320};
    ASSERT_EQ(GetPolicyCapsScreenInfo(&screen), 0u);
    EXPECT_EQ(screen.width, 3840u);
    EXPECT_EQ(screen.height, 2160u);
    // One zero side is enough for a refusal, even with a valid height.
    g_policyScreen = ZirScreenInfoS{0, 1080, 30, 0, 0, 0};
    EXPECT_EQ(GetPolicyCapsScreenInfo(&screen), 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("screen size error! width = 0, height = 1080. ", std::chrono::seconds(10)));
}

TEST_F(MediaPolicyTest, RestrictedInConferenceWithoutTranscode)
{
    g_policyScreen = ZirScreenInfoS{1280, 720, 30, 0, 1280, 720};
    conn_->conferenceState = 1;
    // policyFlag is false because the restriction has no effect with it set, as the frame-rate
    // table shows. The same request gets 30 in a conference without transcoding and 60 once the
    // remote device supports it.
    EXPECT_EQ(Policy(1, 85, 31, 60, 100, false).frameRate, 30u);
    conn_->remoteDevCap.isSupportTranscode = 1;
    EXPECT_EQ(Policy(1, 85, 31, 60, 100, false).frameRate, 60u);
}

TEST_F(MediaPolicyTest, NullArgumentsLeaveOutput)
{
    // Non-zero fields, so that any write by the refused call would show.
    ZirPolicyEncCapS out{1, 2, 3, {4, 5, 6}};
    SetPolicyCapsCallBack(nullptr, true, true, &out);
    EXPECT_EQ(out.width, 1u);
    EXPECT_TRUE(pc_test::WaitClientLog("pAuxEncCaps or  pPolicyEncCap is NULL bIsNewTerminal = 1",
                                       std::chrono::seconds(10)));
    // Nothing to check but that the call returns with a null structure.
    SetMediaCapCallBack(nullptr, true);
}

TEST_F(MediaPolicyTest, LocalCapabilityDefaults)
{
    // The rows show two dependencies: a conference removes the mouse capability, and a hardware
    // H.264 entry appears only when 4K support and encode mode 1 come together. That entry offers
    // 60 frames a second at 1920x1080 but 30 at 3840x2160.
    struct {
        u32 conf;
        u32 support4K;
        u32 hw;
        u32 sw;
        u32 sh;
        u8 cursor;
        u8 hwNum;
        u32 hwFps;
    } cases[] = {
        {0, 0, 0, 1920, 1080, 1, 0, 0},
        {1, 0, 0, 1920, 1080, 0, 0, 0},
        {0, 1, 0, 1920, 1080, 1, 0, 0},
        {0, 0, 1, 1920, 1080, 1, 0, 0},
        {0, 1, 1, 1920, 1080, 1, 1, 60},
        {0, 1, 1, 3840, 2160, 1, 1, 30},
    };
    for (const auto &c : cases) {
        conn_->conferenceState = c.conf;
        conn_->support4K = c.support4K;
        cfg_->encodeMode = c.hw;
        g_policyScreen = ZirScreenInfoS{c.sw, c.sh, 30, 0, c.sw, c.sh};
        ZirLocalVideoCapS caps;
        // Filled with a non-zero pattern so that the zeros expected below, such as isExist of the
        // second entry, must have been written by the callback.
        std::memset(&caps, 0xEE, sizeof(caps));
        SetMediaCapCallBack(&caps, true);
        EXPECT_EQ(caps.leadWord, 4096u);
        EXPECT_EQ(caps.ucH264Num, 2u);
        EXPECT_EQ(caps.stH264Cap[0].h264Profile, 100u);
        EXPECT_EQ(caps.stH264Cap[0].h264Level, 40u);
        EXPECT_EQ(caps.stH264Cap[0].passOn, 106u);
        EXPECT_EQ(caps.stH264Cap[3].h264Profile, 66u);
        EXPECT_EQ(caps.stH264Cap[1].isExist, 0u);
        EXPECT_EQ(caps.udwReverseCtrl, 1u);
        EXPECT_EQ(caps.h265LevelId, 126u);
        EXPECT_EQ(caps.mouseCapIsExist, c.cursor);
        EXPECT_EQ(caps.ucH264HwNum, c.hwNum);
        EXPECT_EQ(caps.h264HwCap[0].h264FrameRate, c.hwFps);
        EXPECT_EQ(caps.dataCapWidth, c.sw);
        EXPECT_EQ(caps.dataCapHeight, c.sh);
        EXPECT_EQ(caps.dataCapFrameRate, 30u);
    }
}

// Builds the expected list independently of the client, straight from the system's interfaces,
// leaving out texts that start with 127.
std::set<std::string> InterfaceAddresses()
{
    std::set<std::string> found;
    struct ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) {
        return found;
    }
    for (struct ifaddrs *it = all; it != nullptr; it = it->ifa_next) {
        // The system may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(it->ifa_addr)->sin_addr, text, sizeof(text));
        if (std::strncmp(text, "127", 3) != 0) {
            found.insert(text);
        }
    }
    // The addresses were copied into strings, so the list can be released before returning.
    freeifaddrs(all);
    return found;
}

TEST(MediaPolicyAddresses, ListsNonLoopbackIpv4)
{
    char items[16][PC_LOCAL_IP_LEN] = {};
    u32 n = GetLocalIpList(items, 16);
    std::set<std::string> expected = InterfaceAddresses();
    EXPECT_EQ(n, expected.size());
    for (u32 i = 0; i < n; ++i) {
        EXPECT_EQ(expected.count(items[i]), 1u) << items[i];
    }
    char one[1][PC_LOCAL_IP_LEN] = {};
    // The capacity bounds the result: one slot takes at most one address, and zero slots or a null
    // array give 0.
    EXPECT_EQ(GetLocalIpList(one, 1), expected.empty() ? 0u : 1u);
    EXPECT_EQ(GetLocalIpList(one, 0), 0u);
    EXPECT_EQ(GetLocalIpList(nullptr, 4), 0u);
}

}  // namespace
