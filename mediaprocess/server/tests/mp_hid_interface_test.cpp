// HID stream interface: the open decision, dispatch and the resend cache,
// the key's switch status and reloads, events from the key and media packets
// of HID channels. Every test runs in a child process with the stand-in key.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "hid_key_standin.h"
#include "mp_hid_interface_internal.h"
#include "mp_hid_usb_control.h"
#include "nuvi_testing.h"
#include "os_queue.h"

namespace {

using hid_test::Report;
using nuvi::testing::ExpectChildPasses;

struct Event {
    u32 event;
    u32 strmNo;
    std::vector<u8> data;
};
std::vector<Event> g_events;

void RecordEvent(u32 event, u32 strmNo, void *data)
{
    const u8 *bytes = static_cast<const u8 *>(data);
    g_events.push_back({event, strmNo, std::vector<u8>(bytes, bytes + USB_MSG_LEN)});
}

std::vector<u8> Message(u16 id, u16 subId, u8 tag)
{
    std::vector<u8> msg(USB_MSG_LEN, 0);
    msg[0] = static_cast<u8>(id & 0xFF);
    msg[1] = static_cast<u8>(id >> 8);
    msg[2] = static_cast<u8>(subId & 0xFF);
    msg[3] = static_cast<u8>(subId >> 8);
    msg[USB_MSG_BODY_OFFSET] = tag;
    return msg;
}

u32 Dispatch(const std::vector<u8> &msg)
{
    return HidDispatchMsg(msg.data(), static_cast<u32>(msg.size()));
}

u32 ReportId(const Report &r)
{
    return static_cast<u32>(r[1]) | (static_cast<u32>(r[2]) << 8);
}

u32 ReportSubId(const Report &r)
{
    return static_cast<u32>(r[3]) | (static_cast<u32>(r[4]) << 8);
}

// Opens the link the way the server does: callback, stream task, app init.
void OpenThroughInterface()
{
    hid_test::ResetKey();
    HidSetNotifyCallback(RecordEvent);
    EXPECT_EQ(0u, HidSetStreamTaskResult());
    EXPECT_EQ(0u, Dispatch(Message(USB_MSG_ID_APP_INIT, 0, 0)));
    EXPECT_EQ(USBcontrol::OPENED, USBcontrol::GetInstance()->GetUSBcontrolState());
    EXPECT_TRUE(hid_test::WaitWritten(1));  // the app-init result
    hid_test::ResetKeyWrites();
}

}  // namespace

TEST(HidInterface, AppInitOpensTheLinkOnceTheOtherInputsAreThere)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        USBcontrol *link = USBcontrol::GetInstance();
        // App init alone, then with the callback: still closed.
        EXPECT_EQ(0u, Dispatch(Message(USB_MSG_ID_APP_INIT, 0, 0)));
        HidSetNotifyCallback(RecordEvent);
        EXPECT_EQ(USBcontrol::NOT_OPEN, link->GetUSBcontrolState());
        EXPECT_EQ(0, hid_test::Counts().opens);
        // The stream task result is the last input: the link opens.
        EXPECT_EQ(0u, HidSetStreamTaskResult());
        EXPECT_EQ(USBcontrol::OPENED, link->GetUSBcontrolState());
        EXPECT_EQ(1, hid_test::Counts().opens);
        // A second app init changes nothing; id 1 never goes to the key.
        ASSERT_TRUE(hid_test::WaitWritten(1));
        EXPECT_EQ(0u, Dispatch(Message(USB_MSG_ID_APP_INIT, 0, 0)));
        EXPECT_EQ(1, hid_test::Counts().opens);
        for (const Report &r : hid_test::Written()) {
            EXPECT_NE(USB_MSG_ID_APP_INIT, ReportId(r));
        }
    });
}

TEST(HidInterface, AppInitOpensWhenTheStreamTaskAndCallbackAreSet)
{
    ExpectChildPasses([] {
        OpenThroughInterface();
        EXPECT_EQ(1, hid_test::Counts().opens);
    });
}

TEST(HidInterface, DispatchedMessageGoesToTheKey)
{
    ExpectChildPasses([] {
        OpenThroughInterface();
        std::vector<u8> msg = Message(2400, 7, 0x5A);
        EXPECT_EQ(0u, Dispatch(msg));
        std::vector<Report> written = hid_test::Written();
        ASSERT_EQ(1u, written.size());
        EXPECT_EQ(2400u, ReportId(written[0]));
        EXPECT_EQ(7u, ReportSubId(written[0]));
        EXPECT_EQ(0x5A, written[0][USB_MSG_BODY_OFFSET]);
        // The caller's bytes are not framed in place.
        EXPECT_EQ(Message(2400, 7, 0x5A), msg);
        EXPECT_EQ(0u, HidGetResendCache()->count);

        // A negative id (as i16) is refused even with the link open, and kept.
        EXPECT_EQ(0x8001u, Dispatch(Message(0x8001, 0, 0)));
        EXPECT_EQ(1u, hid_test::Written().size());
        EXPECT_EQ(1u, HidGetResendCache()->count);
        EXPECT_EQ(0x8001u, HidGetResendCache()->entries[0].msgId);
    });
}

TEST(HidInterface, ShortMessageIsRefusedAndKeptUnderId1)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        std::vector<u8> msg = Message(2400, 0, 9);
        EXPECT_EQ(1u, HidDispatchMsg(msg.data(), 512));
        const HidResendCache *cache = HidGetResendCache();
        EXPECT_EQ(1u, cache->count);
        EXPECT_EQ(1u, cache->entries[0].msgId);
        EXPECT_EQ(512u, cache->entries[0].length);
        EXPECT_EQ(0, memcmp(msg.data(), cache->entries[0].msg, 512));
        EXPECT_EQ(std::vector<u8>(512, 0), std::vector<u8>(cache->entries[0].msg + 512, cache->entries[0].msg + 1024));
        EXPECT_EQ(1u, HidDispatchMsg(nullptr, 1024));
    });
}

TEST(HidInterface, FailedMessagesFillTheCacheAndAReloadResendsThemOldestFirst)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        // The link is not open: every message fails with its id.
        for (u16 i = 0; i < 12; i++) {
            EXPECT_EQ(2400u + i, Dispatch(Message(static_cast<u16>(2400 + i), 0, static_cast<u8>(i))));
        }
        const HidResendCache *cache = HidGetResendCache();
        EXPECT_EQ(12u, cache->count);
        EXPECT_EQ(2u, cache->writeIndex);
        EXPECT_EQ(2410u, cache->entries[0].msgId);
        EXPECT_EQ(2411u, cache->entries[1].msgId);
        EXPECT_EQ(2402u, cache->entries[2].msgId);

        OpenThroughInterface();
        EXPECT_EQ(12u, HidGetResendCache()->count);
        // Off, then on within 2000 ms: the key reloaded.
        EXPECT_EQ(0u, HidHandleSwitchStatus(0, 10000));
        EXPECT_EQ(0u, HidHandleSwitchStatus(1, 11500));
        std::vector<Report> written = hid_test::Written();
        ASSERT_EQ(11u, written.size());
        EXPECT_EQ(USB_MSG_ID_RELOAD, ReportId(written[0]));
        EXPECT_EQ(USB_SUB_ID_RELOAD, ReportSubId(written[0]));
        EXPECT_EQ(std::vector<u8>(USB_MSG_BODY_LEN, 0), std::vector<u8>(written[0].begin() + 24, written[0].end()));
        for (u32 k = 0; k < 10; k++) {
            EXPECT_EQ(2402u + k, ReportId(written[k + 1])) << k;
            EXPECT_EQ(2 + k, written[k + 1][USB_MSG_BODY_OFFSET]);
        }
        EXPECT_EQ(0u, HidGetResendCache()->count);
        EXPECT_EQ(0u, HidGetResendCache()->writeIndex);
    });
}

TEST(HidInterface, ReloadResendsAPartlyFilledCacheFromEntry0)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        for (u16 i = 0; i < 3; i++) {
            (void)Dispatch(Message(static_cast<u16>(2400 + i), 0, 0));
        }
        OpenThroughInterface();
        EXPECT_EQ(0u, HidHandleSwitchStatus(0, 0));
        EXPECT_EQ(0u, HidHandleSwitchStatus(1, 1500));
        std::vector<Report> written = hid_test::Written();
        ASSERT_EQ(4u, written.size());
        EXPECT_EQ(USB_MSG_ID_RELOAD, ReportId(written[0]));
        for (u32 k = 0; k < 3; k++) {
            EXPECT_EQ(2400u + k, ReportId(written[k + 1]));
        }
    });
}

TEST(HidInterface, SwitchStatusSequences)
{
    struct Step {
        u8 status;
        u32 at;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool reload;      // a reload message went to the key
        bool cacheKept;   // the saved message is still in the cache
    } const cases[] = {
        {"off at 0, on at 1500: reload", {{0, 0}, {1, 1500}}, true, false},
        {"off at 0, on at 2000: reload", {{0, 0}, {1, 2000}}, true, false},
        {"off at 0, on at 2500: only cleared", {{0, 0}, {1, 2500}}, false, false},
        {"off then off: kept", {{0, 0}, {0, 100}}, false, true},
        // These find the key on already (an on report long ago).
        {"on then on: cleared", {{1, 5000}}, false, false},
        {"on then off: kept", {{0, 5000}}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&] {
            OpenThroughInterface();
            hid_test::SetWriteFails(true);
            if (c.steps.size() == 1) {
                EXPECT_EQ(0u, HidHandleSwitchStatus(1, 1));
            }
            // 2509/200 is kept whether the key is on or off.
            EXPECT_EQ(USB_MSG_ID_RELOAD, Dispatch(Message(USB_MSG_ID_RELOAD, USB_SUB_ID_KEEP_FOR_RESEND, 0)));
            const u8 before = HidGetResendCache()->count;
            EXPECT_EQ(1u, before);
            hid_test::SetWriteFails(false);
            for (const Step &s : c.steps) {
                EXPECT_EQ(0u, HidHandleSwitchStatus(s.status, s.at));
            }
            bool reload = false;
            for (const Report &r : hid_test::Written()) {
                reload = reload || (ReportId(r) == USB_MSG_ID_RELOAD && ReportSubId(r) == USB_SUB_ID_RELOAD);
            }
            EXPECT_EQ(c.reload, reload);
            EXPECT_EQ(c.cacheKept ? 1u : 0u, HidGetResendCache()->count);
        });
    }
}

TEST(HidInterface, WhileTheKeyIsOnOnlyMessage2509Sub200IsKept)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        EXPECT_EQ(0u, HidHandleSwitchStatus(1, 100000));
        EXPECT_EQ(2400u, Dispatch(Message(2400, 0, 0)));
        EXPECT_EQ(0u, HidGetResendCache()->count);
        EXPECT_EQ(USB_MSG_ID_RELOAD, Dispatch(Message(USB_MSG_ID_RELOAD, 100, 0)));
        EXPECT_EQ(0u, HidGetResendCache()->count);
        EXPECT_EQ(USB_MSG_ID_RELOAD, Dispatch(Message(USB_MSG_ID_RELOAD, USB_SUB_ID_KEEP_FOR_RESEND, 0)));
        EXPECT_EQ(1u, HidGetResendCache()->count);
        EXPECT_EQ(1u, HidSwitchStatusMsg(nullptr));
        const u8 off = 0;
        EXPECT_EQ(0u, HidSwitchStatusMsg(&off));
    });
}

TEST(HidInterface, MessagesFromTheKeyBecomeEvent7)
{
    ExpectChildPasses([] {
        OpenThroughInterface();
        std::vector<u8> msg = hid_test::KeyMessage(2601, 4);
        msg[100] = 0x77;
        hid_test::SendToHost(hid_test::ReportOfMessage(msg));
        ASSERT_TRUE(hid_test::WaitDrained());
        ASSERT_EQ(1u, g_events.size());
        EXPECT_EQ(static_cast<u32>(STREAM_NOTIFY_HID), g_events[0].event);
        EXPECT_EQ(0u, g_events[0].strmNo);
        EXPECT_EQ(msg, g_events[0].data);
    });
}

TEST(HidInterface, SwitchStatusOfTheLinkReachesTheStatusCallback)
{
    static std::vector<u8> statuses;
    ExpectChildPasses([] {
        SetHidSwitchStatusNotifyCallback([](u8 status) { statuses.push_back(status); });
        USBcontrol *link = USBcontrol::GetInstance();
        EXPECT_EQ(0u, link->SwitchStatusNotify(true));
        EXPECT_EQ(0u, link->SwitchStatusNotify(false));
        EXPECT_EQ((std::vector<u8>{1, 0}), statuses);
    });
}

TEST(HidInterface, MediaBuffersOfHidChannels)
{
    ExpectChildPasses([] {
        std::string base = nuvi::testing::UniqueName("hidi");
        ASSERT_NE(nullptr, OsShmAdvancedQueueServerInit(base.c_str()));
        OsShmQueAttr attr;
        memset(&attr, 0, sizeof(attr));
        attr.sizeType = 1;
        attr.buffNum = 4;
        u32 pool = 0;
        ASSERT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &pool));
        ASSERT_EQ(0, OsShmAdvancedInitQueue(pool, "MPServer"));
        RTP_BUFFER *buffer = OsShmAdvancedMemAllocBuffer(pool, 0);
        ASSERT_NE(nullptr, buffer);
        for (u32 i = 0; i < 300; i++) {
            buffer->pData[i] = static_cast<u8>(i);
        }
        buffer->dataLen = 300;

        const u32 video = MP_STRM_NO(MP_SESSION_VIDEO, MP_DIR_SEND, 0);
        EXPECT_EQ(USB_SEND_FAIL, HidSendBuffer(video, buffer));  // link not open
        OpenThroughInterface();
        EXPECT_EQ(0u, HidSendBuffer(video, buffer));
        EXPECT_EQ(0u, HidSendBuffer(MP_STRM_NO(MP_SESSION_AUX, MP_DIR_SEND, 1), buffer));
        EXPECT_EQ(USB_SEND_FAIL, HidSendBuffer(MP_STRM_NO(MP_SESSION_AUDIO, MP_DIR_SEND, 2), buffer));
        EXPECT_EQ(USB_SEND_FAIL, HidSendBuffer(video, nullptr));
        std::vector<Report> written = hid_test::Written();
        ASSERT_EQ(2u, written.size());
        EXPECT_EQ(USB_MSG_ID_VIDEO_DATA, ReportId(written[0]));
        EXPECT_EQ(300u, written[0][9] | (written[0][10] << 8));
        EXPECT_EQ(0, memcmp(buffer->pData, written[0].data() + 24, 300));
        EXPECT_EQ(USB_MSG_ID_AUX_DATA, ReportId(written[1]));
        EXPECT_EQ(288u, written[1][9] | (written[1][10] << 8));
        EXPECT_EQ(0, memcmp(buffer->pData + 12, written[1].data() + 24, 288));

        EXPECT_EQ(0, HidApiFreeBuffer(buffer));
        EXPECT_EQ(0u, buffer->refCnt);

        // Reception through the interface reaches the queue.
        ASSERT_EQ(0, OsShmAdvancedActivateQueue(pool, 1));
        HidStartHidStreamRecv(pool);
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::StreamFragment(500, true, 3)));
        ASSERT_EQ(1, OsShmAdvancedWaitQueue(pool, 5000, nullptr, nullptr));
        RTP_BUFFER *got = nullptr;
        ASSERT_EQ(1u, OsShmAdvancedReadBulkQueue(pool, 0, &got, 1));
        EXPECT_EQ(500u, got->dataLen);
        EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(got));
        HidStopHidStreamRecv(pool);
        EXPECT_EQ(0u, USBcontrol::GetInstance()->CollectedBytes());
        (void)OsShmAdvancedQueueDeinit("test");
    });
}
