// The client's address mask of its log lines.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "mp_client_internal.h"

TEST(MpClientIpMask, MasksTheMiddleOfIpv4AndIpv6Texts)
{
    const struct {
        const char *ip;
        const char *masked;
    } cases[] = {
        { "192.168.1.10", "192.**.**.10" },
        { "1.2.3.4", "1.**.**.4" },
        { "10..20.30.40", "10.**.**.40" },
        { "1.2.3.4.5", "1.**.**.4" },
        { "1.2.3", "" },
        { "1234.1.1.1", "" },
        { "fe80:0:0:0:1:2:3:4", "fe80:0:****:****:****:****:3:4" },
        { "fe80::1", "" },
        { "fe80::1:2:3:4:5", "" },
        { "1:2:3:4:5:6:7:8:9:10", "1:2:****:****:****:****:7:8:9:10" },
        { "12345:0:0:0:1:2:3:4", "" },
        { "localhost", "" },
    };
    for (const auto &c : cases) {
        char out[MP_CLI_MASKED_IP_LEN];
        memset(out, 'z', sizeof(out));
        MediaIpAdapterFilterIpStr(c.ip, out, sizeof(out));
        EXPECT_EQ(std::string(c.masked), std::string(out, strnlen(out, sizeof(out)))) << c.ip;
    }
}

TEST(MpClientIpMask, SmallOrMissingBuffersAreLeftAlone)
{
    char out[MP_CLI_MASKED_IP_LEN];
    memset(out, 'z', sizeof(out));
    MediaIpAdapterFilterIpStr("192.168.1.10", out, MP_CLI_MASKED_IP_LEN - 1);
    EXPECT_EQ(std::string(sizeof(out), 'z'), std::string(out, sizeof(out)));
    MediaIpAdapterFilterIpStr(nullptr, out, sizeof(out));
    EXPECT_EQ(std::string(sizeof(out), 'z'), std::string(out, sizeof(out)));
    MediaIpAdapterFilterIpStr("192.168.1.10", nullptr, sizeof(out));
}
