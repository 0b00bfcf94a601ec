// Tests of the client configuration block: its defaults, the setters with and
// without a block, the screen and scale rules, the key app's policy check, the
// encoder capability fallback and the bounded text copies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "os_mem.h"
#include "pc_test_support.h"
#include "pc_cfg.h"
#include "pc_log.h"
#include "pc_media_face.h"
#include "pc_session.h"

namespace {

// The client's log goes to a real log server, so what the media side was
// asked to do can be read back.
class CfgLogEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(pc_test::StartLogServer());
        ASSERT_EQ(ProjectionClientLogInit(), 0u);
    }
};
const ::testing::Environment *const g_logEnvironment =
    ::testing::AddGlobalTestEnvironment(new CfgLogEnvironment);

size_t Occurrences(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Every test starts from a fresh block and leaves none behind.
class CfgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ProjectionClientGetGlbCfg(), nullptr);
        ASSERT_EQ(ProjectionClientCfgInit(), PROJECTION_E_OK);
        cfg = ProjectionClientGetGlbCfg();
        ASSERT_NE(cfg, nullptr);
    }
    void TearDown() override
    {
        ProjectionClientCfgUninit();
        EXPECT_EQ(ProjectionClientGetGlbCfg(), nullptr);
    }

    ProjectionClientGlbCfg *cfg = nullptr;
};

TEST(CfgNoBlock, EverySetterReturnsItsNoBlockCode)
{
    ASSERT_EQ(ProjectionClientGetGlbCfg(), nullptr);
    PontivarPolicy policy{1, 0, 0};
    PontivarAudioCapability audio{};
    PontivarVideoCapability video{};
    PontivarTlsInfo tls{};
    PontivarStartSharingInfo share{};
    PontivarScreenInfo screen{};
    struct Case {
        const char *name;
        std::function<u32()> call;
        u32 expected;
    };
    const std::vector<Case> cases = {
        {"ShareSetPolicy", [&] { return ProjectionClientShareSetPolicyCfg(&policy); }, PROJECTION_E_ERROR},
        {"KeySetPolicy", [&] { return PontivarKeySetPolicyCfg(&policy); }, PROJECTION_E_ERROR},
        {"AudioCapability", [&] { return ProjectionClientSetAudioCapabilityCfg(&audio); },
         PROJECTION_E_ERROR_NO_CONFIG},
        {"VideoCapability", [&] { return ProjectionClientSetVideoCapabilityCfg(&video); },
         PROJECTION_E_ERROR_NO_CONFIG},
        {"TransWindow", [] { return ProjectionClientSetTransWindowCfg(3, 0x1234); }, PROJECTION_E_ERROR_NO_CONFIG},
        {"Tls", [&] { return ProjectionClientShareSetTlsCfg(&tls); }, PROJECTION_E_ERROR_PARAM_ERROR},
        {"DisplayScreen", [] { return ProjectionClientSetDisplayScreenCfg(1); }, PROJECTION_E_ERROR_PARAM_ERROR},
        {"StartSharingInfo", [&] { return ProjectionClientSetStartShaingInfoCfg(&share); },
         PROJECTION_E_ERROR_NO_CONFIG},
        {"ScreenInfo", [&] { return ProjectionClientSetScreenInfoCfg(&screen, &screen); }, PROJECTION_E_ERROR},
        {"DevOSType", [] { return ProjectionClientAdpterSetDevOSType(2); }, PROJECTION_E_ERROR},
        {"VideoCallback", [] { return ProjectionClientSetVideoCallback(nullptr); }, PROJECTION_E_ERROR},
        {"AudioCallback", [] { return ProjectionClientSetAudioCallback(nullptr); }, PROJECTION_E_ERROR},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    EXPECT_EQ(ProjectionClientGetScreenType(), 0u);

    // The void setters and the refresh have nothing to change and must not fault.
    ProjectionClientSetScreenNum(2);
    ProjectionClientSetPresenceModule(1);
    ProjectionClientSetZirCltName("name", 4);
    ProjectionClientInitScreenParam();
    UpdateVideoEncCap(true);
    EXPECT_EQ(ProjectionClientGetGlbCfg(), nullptr);
}

TEST_F(CfgTest, DefaultsAfterInit)
{
    EXPECT_EQ(cfg->connectWait, 9000u);
    EXPECT_STREQ(cfg->zirCltName, "appclient default");
    EXPECT_STREQ(cfg->zirCltVersion, "3.2");
    EXPECT_STREQ(cfg->deviceType, "Windows");  // local device type 6
    EXPECT_STREQ(cfg->deviceTypeExt, "XC");
    EXPECT_EQ(cfg->shareQuality, 1u);
    EXPECT_EQ(cfg->shareAudio, 0u);
    EXPECT_EQ(cfg->policyThird, 0u);
    EXPECT_STREQ(cfg->tlsCaPath, "");
    EXPECT_EQ(cfg->tlsVerifyMode, 1u);
    EXPECT_EQ(cfg->tlsSecondValue, 0u);
    EXPECT_EQ(cfg->shareAppHandle, nullptr);
    EXPECT_EQ(cfg->displayScreen, 0u);
    EXPECT_EQ(cfg->screenCount, 1u);
    EXPECT_EQ(cfg->encodeMode, 0u);
    EXPECT_EQ(cfg->encCapValid, 0u);
    EXPECT_EQ(cfg->videoCallback, nullptr);
    EXPECT_EQ(cfg->audioCallback, nullptr);
    EXPECT_STREQ(cfg->protocolHttps, "https");
    EXPECT_STREQ(cfg->protocolTcp, "tcp");
    EXPECT_EQ(ProjectionClientGetScreenType(), 0u);
}

TEST_F(CfgTest, SecondInitKeepsTheBlockAndItsValues)
{
    cfg->shareAudio = 1;
    EXPECT_EQ(ProjectionClientCfgInit(), PROJECTION_E_OK);
    EXPECT_EQ(ProjectionClientGetGlbCfg(), cfg);
    EXPECT_EQ(cfg->shareAudio, 1u);
}

TEST_F(CfgTest, ScreenCountChangesTheDisplayScreenOnlyWhenItChanges)
{
    struct Case {
        u32 count;
        u32 display;
        u32 newCount;
        u32 expectDisplay;
        u32 expectScreenType;
    };
    const Case cases[] = {
        {2, 1, 2, 1, 1},  // the same count changes nothing
        {2, 1, 1, 0, 0},  // back to one screen: the main screen
        {2, 1, 0, 0, 0},
        {2, 1, 3, 1, 1},  // more screens keep the current one
        {1, 0, 2, 0, 0},
    };
    for (const Case &c : cases) {
        cfg->screenCount = c.count;
        cfg->displayScreen = c.display;
        ProjectionClientSetScreenNum(c.newCount);
        EXPECT_EQ(cfg->screenCount, c.newCount) << c.count << " -> " << c.newCount;
        EXPECT_EQ(cfg->displayScreen, c.expectDisplay) << c.count << " -> " << c.newCount;
        EXPECT_EQ(ProjectionClientGetScreenType(), c.expectScreenType) << c.count << " -> " << c.newCount;
    }
}

TEST_F(CfgTest, DisplayScreenAndStartSharingInfo)
{
    EXPECT_EQ(ProjectionClientSetDisplayScreenCfg(0), PROJECTION_E_OK);
    EXPECT_EQ(ProjectionClientSetDisplayScreenCfg(1), PROJECTION_E_OK);
    EXPECT_EQ(cfg->displayScreen, 1u);

    PontivarStartSharingInfo window{7, 0xABCDEF01u, 0};
    EXPECT_EQ(ProjectionClientSetStartShaingInfoCfg(&window), PROJECTION_E_OK);
    EXPECT_EQ(cfg->shareType, 7u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(cfg->shareAppHandle), 0xABCDEF01u);
    EXPECT_EQ(cfg->displayScreen, 1u);  // a window share leaves the screen alone

    PontivarStartSharingInfo screen{0, 0x55u, 0};
    EXPECT_EQ(ProjectionClientSetStartShaingInfoCfg(&screen), PROJECTION_E_OK);
    EXPECT_EQ(cfg->shareType, 0u);
    EXPECT_EQ(cfg->shareAppHandle, nullptr);
    EXPECT_EQ(cfg->displayScreen, 0u);

    EXPECT_EQ(ProjectionClientSetStartShaingInfoCfg(nullptr), PROJECTION_E_ERROR_PARAM_ERROR);
}

TEST_F(CfgTest, ScaleFactorsFromTheRealScreenAndTheirDefaults)
{
    struct Case {
        u32 first;
        u32 second;
        float scale0;
        float scale1;
    };
    const Case cases[] = {
        {1920, 1080, 8192.0f / 1080, 8192.0f / 1920},
        {1080, 1920, 8192.0f / 1920, 8192.0f / 1080},
        {3840, 2160, 8192.0f / 2160, 8192.0f / 3840},
        {0, 1080, 4.2667f, 7.5852f},
        {1920, 0, 4.2667f, 7.5852f},
        {0, 0, 4.2667f, 7.5852f},
    };
    for (const Case &c : cases) {
        PontivarScreenInfo screen{{11, 12, 13}};
        PontivarScreenInfo real{{c.first, c.second, 99}};
        EXPECT_EQ(ProjectionClientSetScreenInfoCfg(&screen, &real), PROJECTION_E_OK);
        EXPECT_FLOAT_EQ(cfg->screenScale[0], c.scale0) << c.first << "x" << c.second;
        EXPECT_FLOAT_EQ(cfg->screenScale[1], c.scale1) << c.first << "x" << c.second;
        EXPECT_EQ(cfg->screenInfo[2], 13u);
        EXPECT_EQ(cfg->realScreenSize[0], c.first);
        EXPECT_EQ(cfg->realScreenSize[2], 99u);
    }
    PontivarScreenInfo any{};
    EXPECT_EQ(ProjectionClientSetScreenInfoCfg(nullptr, &any), PROJECTION_E_ERROR_PARAM_ERROR);
    EXPECT_EQ(ProjectionClientSetScreenInfoCfg(&any, nullptr), PROJECTION_E_ERROR_PARAM_ERROR);
}

TEST_F(CfgTest, KeyPolicyRefusesQualityAboveTwoAndStoresNothing)
{
    cfg->shareQuality = 1;
    cfg->shareAudio = 0;
    cfg->policyThird = 0;
    PontivarPolicy tooHigh{3, 1, 5};
    EXPECT_EQ(PontivarKeySetPolicyCfg(&tooHigh), PROJECTION_E_ERROR_PARAM_ERROR);
    EXPECT_EQ(cfg->shareQuality, 1u);
    EXPECT_EQ(cfg->shareAudio, 0u);
    EXPECT_EQ(cfg->policyThird, 0u);

    // Sound on outside a share stores the switch and starts nothing.
    PontivarPolicy best{2, 1, 5};
    EXPECT_EQ(PontivarKeySetPolicyCfg(&best), PROJECTION_E_OK);
    EXPECT_EQ(cfg->shareQuality, 2u);
    EXPECT_EQ(cfg->shareAudio, 1u);
    EXPECT_EQ(cfg->policyThird, 5u);

    PontivarPolicy silent{0, 0, 0};
    EXPECT_EQ(PontivarKeySetPolicyCfg(&silent), PROJECTION_E_OK);
    EXPECT_EQ(cfg->shareAudio, 0u);
    EXPECT_EQ(PontivarKeySetPolicyCfg(nullptr), PROJECTION_E_ERROR_PARAM_ERROR);
}

TEST_F(CfgTest, KeyPolicyStartsTheShareSoundOnlyWhileSharing)
{
    ASSERT_EQ(ProjectionClientTcpInit(), 0u);
    const std::string before = pc_test::ClientLogText();
    ASSERT_FALSE(before.empty());
    struct Step {
        u32 status;
        u32 shareAudio;
    };
    // Sound on while idle starts nothing; while sharing it starts the
    // capture; sound off stops it in either state.
    const Step steps[] = {
        {PC_STATUS_FREE, 1}, {PC_STATUS_SEND, 1}, {PC_STATUS_SEND, 0}, {PC_STATUS_FREE, 0}};
    for (const Step &step : steps) {
        SetZirStatus(step.status);
        PontivarPolicy policy{1, step.shareAudio, 0};
        EXPECT_EQ(PontivarKeySetPolicyCfg(&policy), PROJECTION_E_OK);
    }
    const std::string after = pc_test::ClientLogText();
    ASSERT_GT(after.size(), before.size());
    const std::string added = after.substr(before.size());
    EXPECT_EQ(Occurrences(added, "AUDIO_ start audio capture"), 1u);
    EXPECT_EQ(Occurrences(added, "AUDIO_ stop audio capture"), 2u);
    SetZirStatus(PC_STATUS_FREE);
    ProjectionClientTcpUninit();
}

TEST_F(CfgTest, SharePolicyStoresAndGetPolicyFillsNothing)
{
    PontivarPolicy policy{0, 1, 1};
    EXPECT_EQ(ProjectionClientShareSetPolicyCfg(&policy), PROJECTION_E_OK);
    EXPECT_EQ(cfg->shareQuality, 0u);
    EXPECT_EQ(cfg->shareAudio, 1u);
    EXPECT_EQ(cfg->policyThird, 1u);
    EXPECT_EQ(ProjectionClientShareSetPolicyCfg(nullptr), PROJECTION_E_ERROR_PARAM_ERROR);

    PontivarPolicy out{7, 8, 9};
    EXPECT_EQ(ProjectionClientShareGetPolicyCfg(&out), PROJECTION_E_OK);
    EXPECT_EQ(out.shareQuality, 7u);
    EXPECT_EQ(out.shareAudio, 8u);
    EXPECT_EQ(out.isCompatibility, 9u);
}

TEST_F(CfgTest, EncoderCapabilityFallsBackWhenTheMediaControlClientGivesNone)
{
    struct Case {
        u32 encodeMode;
        u32 width;
        u32 height;
    };
    const Case cases[] = {{1, 3840, 2160}, {0, 1920, 1080}, {1, 3840, 2160}};
    // Without force: valid stays 0, so each call asks again and follows the mode.
    for (const Case &c : cases) {
        cfg->encodeMode = c.encodeMode;
        UpdateVideoEncCap(false);
        EXPECT_EQ(cfg->encWidth, c.width) << "mode " << c.encodeMode;
        EXPECT_EQ(cfg->encHeight, c.height) << "mode " << c.encodeMode;
        EXPECT_EQ(cfg->encFrameRate, 30u);
        EXPECT_EQ(cfg->encCapValid, 0u);
    }
}

TEST_F(CfgTest, ValidEncoderCapabilityIsKeptUnlessForced)
{
    cfg->encWidth = 2560;
    cfg->encHeight = 1440;
    cfg->encFrameRate = 60;
    cfg->encCapValid = 1;
    UpdateVideoEncCap(false);
    EXPECT_EQ(cfg->encWidth, 2560u);
    EXPECT_EQ(cfg->encFrameRate, 60u);
    EXPECT_EQ(cfg->encCapValid, 1u);

    // Forced, the empty answer replaces it with the fallback, no longer valid.
    UpdateVideoEncCap(true);
    EXPECT_EQ(cfg->encWidth, 1920u);
    EXPECT_EQ(cfg->encHeight, 1080u);
    EXPECT_EQ(cfg->encFrameRate, 30u);
    EXPECT_EQ(cfg->encCapValid, 0u);
}

TEST_F(CfgTest, XmlVersionHeaderIsPrependedToTheText)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    for (const std::string &text : {std::string("<a/>"), std::string("x"), std::string(5000, 'q')}) {
        char *out = nullptr;
        ASSERT_EQ(ProjectionClientAddxmlVersionInfo(text.c_str(), &out), PROJECTION_E_OK);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), header + text);
        EXPECT_EQ(OsMemFree(out), 0);
    }
    char *out = nullptr;
    EXPECT_EQ(ProjectionClientAddxmlVersionInfo("", &out), PROJECTION_E_ERROR_PARAM_ERROR);
    EXPECT_EQ(ProjectionClientAddxmlVersionInfo(nullptr, &out), PROJECTION_E_ERROR_PARAM_ERROR);
    EXPECT_EQ(ProjectionClientAddxmlVersionInfo("<a/>", nullptr), PROJECTION_E_ERROR_PARAM_ERROR);
    EXPECT_EQ(out, nullptr);
}

TEST_F(CfgTest, ClientNameIsBoundedToItsField)
{
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'm');
    struct Case {
        const char *what;
        const char *name;
        u32 length;
        std::string expected;
    };
    const Case cases[] = {
        {"whole name", "Meeting Room 4", 14, "Meeting Room 4"},
        {"first characters", "Meeting Room 4", 7, "Meeting"},
        {"length past the end", "Room", 200, "Room"},
        {"255 characters fit", longest.c_str(), 255, longest},
        {"256 characters keep the old name", tooLong.c_str(), 256, "before"},
        {"null name", nullptr, 4, "before"},
        {"length 0", "Room", 0, "before"},
    };
    for (const Case &c : cases) {
        std::strcpy(cfg->zirCltName, "before");
        ProjectionClientSetZirCltName(c.name, c.length);
        EXPECT_EQ(std::string(cfg->zirCltName), c.expected) << c.what;
        EXPECT_STREQ(cfg->zirCltVersion, "3.2") << c.what;  // the next field is untouched
    }
}

TEST_F(CfgTest, TlsSettingsAreCopiedWithinTheirFields)
{
    PontivarTlsInfo tls{};
    std::strcpy(tls.caPath, "/etc/pontivar/ca");
    std::strcpy(tls.clientCertPath, "/etc/pontivar/client.pem");
    std::strcpy(tls.thirdPath, "/third");
    std::strcpy(tls.extraText, "short");
    tls.verifyMode = 0;
    tls.secondSetting = 4;
    EXPECT_EQ(ProjectionClientShareSetTlsCfg(&tls), PROJECTION_E_OK);
    EXPECT_STREQ(cfg->tlsCaPath, "/etc/pontivar/ca");
    EXPECT_STREQ(cfg->tlsClientCertPath, "/etc/pontivar/client.pem");
    EXPECT_STREQ(cfg->tlsThirdPath, "/third");
    EXPECT_STREQ(cfg->tlsShortText, "short");
    EXPECT_EQ(cfg->tlsVerifyMode, 0u);
    EXPECT_EQ(cfg->tlsSecondValue, 4u);

    // A text that fills its whole field without a terminator is not read
    // past: the record is refused and the settings stay as they were.
    struct Case {
        const char *what;
        char *field;
        size_t size;
    };
    const Case cases[] = {
        {"CA path", tls.caPath, sizeof(tls.caPath)},
        {"client certificate", tls.clientCertPath, sizeof(tls.clientCertPath)},
        {"third path", tls.thirdPath, sizeof(tls.thirdPath)},
        {"short text", tls.extraText, sizeof(tls.extraText)},
    };
    for (const Case &c : cases) {
        PontivarTlsInfo bad = tls;
        char *field = reinterpret_cast<char *>(&bad) + (c.field - reinterpret_cast<char *>(&tls));
        std::memset(field, 'x', c.size);
        bad.verifyMode = 3;
        EXPECT_EQ(ProjectionClientShareSetTlsCfg(&bad), PROJECTION_E_ERROR_PARAM_ERROR) << c.what;
        EXPECT_STREQ(cfg->tlsCaPath, "/etc/pontivar/ca") << c.what;
        EXPECT_STREQ(cfg->tlsShortText, "short") << c.what;
        EXPECT_EQ(cfg->tlsVerifyMode, 0u) << c.what;
    }

    // The longest texts that fit are taken whole.
    std::memset(tls.caPath, 'c', sizeof(tls.caPath) - 1);
    tls.caPath[sizeof(tls.caPath) - 1] = '\0';
    std::memset(tls.extraText, 'e', sizeof(tls.extraText) - 1);
    tls.extraText[sizeof(tls.extraText) - 1] = '\0';
    EXPECT_EQ(ProjectionClientShareSetTlsCfg(&tls), PROJECTION_E_OK);
    EXPECT_EQ(std::string(cfg->tlsCaPath), std::string(sizeof(tls.caPath) - 1, 'c'));
    EXPECT_EQ(std::string(cfg->tlsShortText), std::string(sizeof(tls.extraText) - 1, 'e'));

    EXPECT_EQ(ProjectionClientShareSetTlsCfg(nullptr), PROJECTION_E_ERROR_PARAM_ERROR);
}

TEST_F(CfgTest, SdkVersionFitsOrIsRefusedWithAnEmptyBuffer)
{
    const std::string version = "PontivarSDK 1.0.0";
    struct Case {
        u32 size;
        u32 expected;
        std::string text;
    };
    const Case cases[] = {
        {64, PROJECTION_E_OK, version},
        {static_cast<u32>(version.size() + 1), PROJECTION_E_OK, version},
        {static_cast<u32>(version.size()), PROJECTION_E_ERROR_PARAM_ERROR, ""},
        {8, PROJECTION_E_ERROR_PARAM_ERROR, ""},
    };
    for (const Case &c : cases) {
        char buffer[80];
        std::memset(buffer, 'z', sizeof(buffer));
        EXPECT_EQ(ProjectionClientGetSdkVersionCfg(buffer, c.size), c.expected) << c.size;
        EXPECT_EQ(std::string(buffer), c.text) << c.size;
        EXPECT_EQ(buffer[c.size], 'z') << c.size;  // nothing written past the given size
    }
    EXPECT_EQ(ProjectionClientGetSdkVersionCfg(nullptr, 8), PROJECTION_E_ERROR_PARAM_ERROR);
}

TEST_F(CfgTest, ArgumentChecksOfTheStoredOnlySetters)
{
    EXPECT_EQ(ProjectionClientSetTransWindowCfg(5, 0), PROJECTION_E_ERROR_PARAM_ERROR);
    EXPECT_EQ(cfg->transparentWindow, 0u);
    EXPECT_EQ(ProjectionClientSetTransWindowCfg(5, 0x99), PROJECTION_E_OK);
    EXPECT_EQ(cfg->transparentWindow, 5u);
    EXPECT_EQ(ProjectionClientSetAudioCapabilityCfg(nullptr), PROJECTION_E_ERROR_PARAM_ERROR);
    EXPECT_EQ(ProjectionClientSetVideoCapabilityCfg(nullptr), PROJECTION_E_ERROR_PARAM_ERROR);
}

}  // namespace
