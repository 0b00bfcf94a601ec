// Message interface: stream numbers and body lengths as server and callers
// exchange them.
#include <gtest/gtest.h>

#include "mediaprocess_msg.h"

// The function is defined in the C file, so extern "C" keeps its name unmangled and lets the
// linker find it. The linker does not compare signatures, so a change there has to be repeated
// here.
extern "C" unsigned MpMsgCSizeOf(int which);

TEST(MediaProcessMsg, StreamNumberFieldsRoundTrip)
{
    // In 0x10207 the type 1 sits from bit 16 up, the direction 2 in bits 8 to 15 and the slot 7 in
    // the low byte. Slot 254 fills that byte as 0xfe without spilling into the direction.
    struct Case { u32 type, dir, slot, strmNo; };
    const Case cases[] = {
        {MP_SESSION_AUDIO, MP_DIR_SEND, 0, 0x100u},
        {MP_SESSION_VIDEO, MP_DIR_RECV, 7, 0x10207u},
        {MP_SESSION_AUX, MP_DIR_SENDRECV, 254, 0x203feu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.strmNo, MP_STRM_NO(c.type, c.dir, c.slot));
        EXPECT_EQ(c.type, MP_STRM_TYPE(c.strmNo));
        EXPECT_EQ(c.dir, MP_STRM_DIR(c.strmNo));
        EXPECT_EQ(c.slot, MP_STRM_SLOT(c.strmNo));
    }
}

TEST(MediaProcessMsg, BodyAndReplyLengths)
{
    EXPECT_EQ(6940u, MP_BODY_LEN_CONFIG_PARAMETER);
    EXPECT_EQ(6944u, MP_REPLY_LEN_CONFIG_PARAMETER);
    EXPECT_EQ(2160u, MP_BODY_LEN_CONFIG_ENCRYPT);
    EXPECT_EQ(3032u, MP_BODY_LEN_SEND_MULTI_FLOW);
    EXPECT_EQ(72u, MP_BODY_LEN_CONFIG_KEEP_ALIVE);
    EXPECT_EQ(12u, MP_BODY_LEN_SET_USER_PARAM);
    EXPECT_EQ(20u, MP_BODY_LEN_EXTERNAL_JITTER);
    EXPECT_EQ(16u, MP_BODY_LEN_SET_LOG_THRESHOLD);
    EXPECT_EQ(24u, MP_BODY_LEN_ENABLE_SOCKET_BYPASS);
    EXPECT_EQ(108u, MP_REPLY_LEN_GET_STATISTICS);
    EXPECT_EQ(4u, MP_BODY_LEN_GET_STATISTIC_INFOS(0));
    EXPECT_EQ(8u, MP_REPLY_LEN_GET_STATISTIC_INFOS(0));
    // The largest reply is a header of 8 bytes and 42 records of 108 bytes, 4544 bytes in all.
    EXPECT_EQ(8u + 42u * 108u, MP_REPLY_LEN_GET_STATISTIC_INFOS(MP_STAT_INFO_MAX));
}

TEST(MediaProcessMsg, CLayoutEqualsCxxLayout)
{
    // Each number selects a case of the switch in the C file, and a number without a case yields
    // 0.
    EXPECT_EQ(sizeof(StreamParam), MpMsgCSizeOf(0));
    EXPECT_EQ(sizeof(StreamEncryptParam), MpMsgCSizeOf(1));
    EXPECT_EQ(sizeof(MediaProcessEventBody), MpMsgCSizeOf(2));
    EXPECT_EQ(sizeof(StreamNotifyType), MpMsgCSizeOf(3));
}
