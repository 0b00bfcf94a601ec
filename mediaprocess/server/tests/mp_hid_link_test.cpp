// USB HID link: report framing, opening and closing, messages and media
// fragments from the stand-in key. Every test runs in a child process, since
// the link is one instance per process.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "hid_key_standin.h"
#include "mp_hid_usb_control.h"
#include "nuvi_testing.h"
#include "os_queue.h"
#include "os_time.h"

namespace {

using hid_test::Report;
using nuvi::testing::ExpectChildPasses;

u32 Le16(const Report &r, size_t at)
{
    return static_cast<u32>(r[at]) | (static_cast<u32>(r[at + 1]) << 8);
}

std::vector<u8> Pattern(size_t n, u8 seed)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = static_cast<u8>(seed + i * 7);
    }
    return v;
}

// Opens the link to a present key and forgets the app-init result it sends.
USBcontrol *OpenLink()
{
    hid_test::ResetKey();
    USBcontrol *link = USBcontrol::GetInstance();
    EXPECT_EQ(0u, link->Open());
    EXPECT_EQ(USBcontrol::OPENED, link->GetUSBcontrolState());
    EXPECT_TRUE(hid_test::WaitWritten(1));
    hid_test::ResetKeyWrites();
    return link;
}

// A stream-layer queue with its pool, in a map of this process.
class StreamQueue {
public:
    StreamQueue() : base_(nuvi::testing::UniqueName("hidq"))
    {
        EXPECT_NE(nullptr, OsShmAdvancedQueueServerInit(base_.c_str()));
        OsShmQueAttr attr;
        memset(&attr, 0, sizeof(attr));
        attr.sizeType = 1;
        attr.buffNum = 8;
        EXPECT_EQ(0, OsShmAdvancedBuffCreateQueue(&attr, &id_));
        EXPECT_EQ(0, OsShmAdvancedInitQueue(id_, "MPServer"));
        EXPECT_EQ(0, OsShmAdvancedActivateQueue(id_, 1));
    }
    ~StreamQueue() { (void)OsShmAdvancedQueueDeinit("test"); }
    u32 id() const { return id_; }

    // The next packet of the queue, waiting (bounded) for it; empty when none came.
    std::vector<u8> Next(u32 timeoutMs = 5000)
    {
        if (OsShmAdvancedWaitQueue(id_, timeoutMs, nullptr, nullptr) != 1) {
            return {};
        }
        OsShmBuffer *buffer = nullptr;
        if (OsShmAdvancedReadBulkQueue(id_, 0, &buffer, 1) != 1) {
            return {};
        }
        std::vector<u8> bytes(buffer->pData, buffer->pData + buffer->dataLen);
        EXPECT_EQ(0, OsShmAdvancedMemFreeBuffer(buffer));
        return bytes;
    }

private:
    std::string base_;
    u32 id_ = 0;
};

std::vector<std::vector<u8>> g_notified;

void RecordNotify(const u8 *msg, u32 length)
{
    g_notified.emplace_back(msg, msg + length);
}

}  // namespace

TEST(HidSender, MediaPacketsBecomeOneOrTwoReports)
{
    struct Case {
        u32 mediaType;
        size_t length;
        u32 msgId;
        std::vector<std::vector<u32>> fragments;  // {further, index, length, offset in the packet}
    } const cases[] = {
        {1, 1500, 2500, {{1, 0, 500, 0}, {1, 1, 1000, 500}}},
        {1, 1000, 2500, {{0, 0, 1000, 0}}},
        {1, 1, 2500, {{0, 0, 1, 0}}},
        {1, 2000, 2500, {{1, 0, 1000, 0}, {1, 1, 1000, 1000}}},
        {2, 800, 2501, {{0, 0, 788, 12}}},
        {2, 13, 2501, {{0, 0, 1, 12}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mediaType) + "/" + std::to_string(c.length));
        ExpectChildPasses([&] {
            USBcontrol *link = OpenLink();
            std::vector<u8> packet = Pattern(c.length, 3);
            ASSERT_EQ(0u, link->WriteDataToSendQueue(packet.data(), static_cast<u32>(c.length), c.mediaType));
            std::vector<Report> reports = hid_test::Written();
            ASSERT_EQ(c.fragments.size(), reports.size());
            for (size_t i = 0; i < reports.size(); i++) {
                const Report &r = reports[i];
                const std::vector<u32> &f = c.fragments[i];
                ASSERT_EQ(1024u, r.size());
                EXPECT_EQ(1u, r[0]);
                EXPECT_EQ(c.msgId, Le16(r, 1));
                EXPECT_EQ(1u, Le16(r, 3));
                EXPECT_EQ(f[0], Le16(r, 5));
                EXPECT_EQ(f[1], Le16(r, 7));
                EXPECT_EQ(f[2], Le16(r, 9));
                EXPECT_EQ(std::vector<u8>(13, 0), std::vector<u8>(r.begin() + 11, r.begin() + 24));
                EXPECT_EQ(std::vector<u8>(packet.begin() + f[3], packet.begin() + f[3] + f[2]),
                          std::vector<u8>(r.begin() + 24, r.begin() + 24 + f[2]));
                EXPECT_EQ(std::vector<u8>(1000 - f[2], 0), std::vector<u8>(r.begin() + 24 + f[2], r.end()));
            }
            EXPECT_EQ(1u, USBcontrol::CurrentStatistics().sendData);
        });
    }
}

TEST(HidSender, MediaPacketsThatCannotGoAreRefused)
{
    struct Case {
        u32 mediaType;
        size_t length;
    } const cases[] = {
        {2, 12},    // only its RTP header
        {2, 5},
        {0, 100},   // audio has no report id
        {3, 100},
        {1, 2001},  // more than two reports carry
        {1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mediaType) + "/" + std::to_string(c.length));
        ExpectChildPasses([&] {
            USBcontrol *link = OpenLink();
            std::vector<u8> packet = Pattern(c.length + 1, 1);
            EXPECT_EQ(USB_SEND_FAIL, link->WriteDataToSendQueue(packet.data(), static_cast<u32>(c.length), c.mediaType));
            EXPECT_TRUE(hid_test::Written().empty());
            EXPECT_EQ(0u, USBcontrol::CurrentStatistics().sendData);
        });
    }
}

TEST(HidSender, ControlMessageCarriesAllButByte23)
{
    ExpectChildPasses([] {
        USBcontrol *link = OpenLink();
        USB_MSG msg;
        std::vector<u8> bytes = Pattern(sizeof(msg), 9);
        bytes[0] = 0x34;
        bytes[1] = 0x12;
        memcpy(&msg, bytes.data(), sizeof(msg));
        ASSERT_EQ(0u, link->WriteDataToSendQueue(&msg));
        std::vector<Report> reports = hid_test::Written();
        ASSERT_EQ(1u, reports.size());
        const Report &r = reports[0];
        ASSERT_EQ(1024u, r.size());
        EXPECT_EQ(1u, r[0]);
        EXPECT_EQ(std::vector<u8>(bytes.begin(), bytes.begin() + 23), std::vector<u8>(r.begin() + 1, r.begin() + 24));
        EXPECT_EQ(std::vector<u8>(bytes.begin() + 24, bytes.end()), std::vector<u8>(r.begin() + 24, r.end()));
        EXPECT_EQ(2u, USBcontrol::CurrentStatistics().sendSignal);  // with the app-init result
    });
}

TEST(HidSender, NegativeControlIdIsRefused)
{
    for (u16 id : {u16(0x8001), u16(0xFFFF), u16(0x8000)}) {
        SCOPED_TRACE(id);
        ExpectChildPasses([id] {
            USBcontrol *link = OpenLink();
            USB_MSG msg;
            memset(&msg, 0, sizeof(msg));
            msg.msgId = id;
            EXPECT_EQ(USB_SEND_FAIL, link->WriteDataToSendQueue(&msg));
            EXPECT_TRUE(hid_test::Written().empty());
            EXPECT_EQ(1u, USBcontrol::CurrentStatistics().sendSignal);  // the app-init result
        });
    }
}

TEST(HidSender, FailedWriteIsAFailedSend)
{
    ExpectChildPasses([] {
        USBcontrol *link = OpenLink();
        hid_test::SetWriteFails(true);
        USB_MSG msg;
        memset(&msg, 0, sizeof(msg));
        msg.msgId = 7;
        EXPECT_EQ(USB_SEND_FAIL, link->WriteDataToSendQueue(&msg));
        std::vector<u8> packet = Pattern(100, 1);
        EXPECT_EQ(USB_SEND_FAIL, link->WriteDataToSendQueue(packet.data(), 100, 1));
        EXPECT_EQ(1u, USBcontrol::CurrentStatistics().sendSignal);  // the app-init result
        EXPECT_EQ(0u, USBcontrol::CurrentStatistics().sendData);
    });
}

TEST(UsbControl, SendsBeforeOpenFailAndWriteNothing)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        USBcontrol *link = USBcontrol::GetInstance();
        EXPECT_EQ(USBcontrol::NOT_OPEN, link->GetUSBcontrolState());
        USB_MSG msg;
        memset(&msg, 0, sizeof(msg));
        msg.msgId = 5;
        EXPECT_EQ(USB_SEND_FAIL, link->WriteDataToSendQueue(&msg));
        std::vector<u8> packet = Pattern(100, 1);
        EXPECT_EQ(USB_SEND_FAIL, link->WriteDataToSendQueue(packet.data(), 100, 1));
        EXPECT_EQ(0, hid_test::Counts().opens);
        EXPECT_TRUE(hid_test::Written().empty());
    });
}

TEST(UsbControl, OpenFindsTheKeyAndSendsTheAppInitResult)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        USBcontrol *link = USBcontrol::GetInstance();
        ASSERT_EQ(0u, link->Open());
        EXPECT_EQ(USBcontrol::OPENED, link->GetUSBcontrolState());
        EXPECT_TRUE(link->CanUseUSBcontrol());
        EXPECT_EQ(USB_DEV_MODEL_KEY, USBcontrol::DevModel());
        hid_test::KeyCounts counts = hid_test::Counts();
        EXPECT_EQ(USB_KEY_PRODUCT_ID, counts.product);
        EXPECT_EQ(USB_KEY_VENDOR_ID, counts.vendor);
        ASSERT_TRUE(hid_test::WaitWritten(1));
        const Report r = hid_test::Written()[0];
        EXPECT_EQ(1u, r[0]);
        EXPECT_EQ(2505u, Le16(r, 1));
        EXPECT_EQ(1u, Le16(r, 19));  // result at message offset 18
        std::string date(reinterpret_cast<const char *>(r.data() + 24));
        EXPECT_EQ(19u, date.size()) << date;
        EXPECT_EQ('-', date[4]);
        EXPECT_EQ(' ', date[10]);
        EXPECT_EQ(std::vector<u8>(32 - 19, 0), std::vector<u8>(r.begin() + 24 + 19, r.begin() + 56));
        i32 zone;
        memcpy(&zone, r.data() + 56, sizeof(zone));
        EXPECT_EQ(-(OsGetTimezone() / 60), zone);

        // Opened already: nothing to do.
        EXPECT_EQ(0u, link->Open());
        EXPECT_EQ(1, hid_test::Counts().opens);
    });
}

TEST(UsbControl, FailedOpenIsNotRetriedUntilReopenIsAllowed)
{
    struct Case {
        const char *name;
        hid_test::KeyOptions options;
    };
    hid_test::KeyOptions absent;
    absent.present = false;
    hid_test::KeyOptions initFails;
    initFails.initFails = true;
    const Case cases[] = {{"absent", absent}, {"init fails", initFails}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&] {
            hid_test::ResetKey(c.options);
            USBcontrol *link = USBcontrol::GetInstance();
            EXPECT_EQ(1u, link->Open());
            EXPECT_EQ(USBcontrol::END, link->GetUSBcontrolState());
            EXPECT_EQ(USB_DEV_MODEL_NONE, USBcontrol::DevModel());
            const hid_test::KeyCounts first = hid_test::Counts();

            // END: an open returns at once without trying.
            EXPECT_EQ(0u, link->Open());
            EXPECT_EQ(first.inits, hid_test::Counts().inits);
            EXPECT_EQ(first.opens, hid_test::Counts().opens);
            EXPECT_EQ(USBcontrol::END, link->GetUSBcontrolState());

            // The key arrives; after SetCanReOpen the next open finds it.
            hid_test::ResetKey();
            link->SetCanReOpen();
            EXPECT_EQ(USBcontrol::CAN_REOPEN, link->GetUSBcontrolState());
            EXPECT_EQ(0u, link->Open());
            EXPECT_EQ(USBcontrol::OPENED, link->GetUSBcontrolState());
            EXPECT_TRUE(hid_test::WaitWritten(1));
        });
    }
}

TEST(UsbControl, ReopenIsAllowedOnlyFromEnd)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        USBcontrol *link = USBcontrol::GetInstance();
        link->SetCanReOpen();
        EXPECT_EQ(USBcontrol::NOT_OPEN, link->GetUSBcontrolState());
        ASSERT_EQ(0u, link->Open());
        link->SetCanReOpen();
        EXPECT_EQ(USBcontrol::OPENED, link->GetUSBcontrolState());
        EXPECT_STREQ("NOT_OPEN", USBcontrol::StateName(0));
        EXPECT_STREQ("END", USBcontrol::StateName(2));
        EXPECT_STREQ("", USBcontrol::StateName(3));
    });
}

TEST(UsbControl, CloseEndsTheLinkAndAReopenWorks)
{
    ExpectChildPasses([] {
        USBcontrol *link = OpenLink();
        link->Try2Close();
        EXPECT_EQ(USBcontrol::END, link->GetUSBcontrolState());
        EXPECT_FALSE(hid_test::Counts().open);
        std::vector<u8> packet = Pattern(100, 1);
        EXPECT_EQ(USB_SEND_FAIL, link->WriteDataToSendQueue(packet.data(), 100, 1));
        EXPECT_TRUE(hid_test::Written().empty());

        // Closing a closed link changes nothing.
        link->Try2Close();
        EXPECT_EQ(USBcontrol::END, link->GetUSBcontrolState());

        link->SetCanReOpen();
        ASSERT_EQ(0u, link->Open());
        EXPECT_TRUE(hid_test::Counts().open);
        ASSERT_TRUE(hid_test::WaitWritten(1));
        hid_test::ResetKeyWrites();
        EXPECT_EQ(0u, link->WriteDataToSendQueue(packet.data(), 100, 1));
        EXPECT_EQ(1u, hid_test::Written().size());

        link->CloseHid();
        EXPECT_EQ(USBcontrol::END, link->GetUSBcontrolState());
        EXPECT_FALSE(hid_test::Counts().open);
    });
}

TEST(UsbControl, MessagesFromTheKeyReachTheCallback)
{
    ExpectChildPasses([] {
        USBcontrol::SetMsgNotifyCallback(RecordNotify);
        OpenLink();
        std::vector<u8> msg = hid_test::KeyMessage(2600, 3);
        for (size_t i = 24; i < msg.size(); i++) {
            msg[i] = static_cast<u8>(i);
        }
        hid_test::SendToHost(hid_test::ReportOfMessage(msg));
        // Dropped: id 0 and ids above 2624.
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::KeyMessage(0)));
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::KeyMessage(2625)));
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::KeyMessage(2624)));
        // 2610 reaches the callback every time (it is only logged less often).
        for (int i = 0; i < 13; i++) {
            hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::KeyMessage(2610)));
        }
        // Reads of fewer than 24 bytes are ignored.
        hid_test::SendToHost(Report(23, 1));
        ASSERT_TRUE(hid_test::WaitDrained());
        ASSERT_EQ(15u, g_notified.size());
        msg[23] = 0;  // not carried by the report
        EXPECT_EQ(msg, g_notified[0]);
        EXPECT_EQ(2624u, g_notified[1][0] | (g_notified[1][1] << 8));
        for (size_t i = 2; i < g_notified.size(); i++) {
            EXPECT_EQ(2610u, g_notified[i][0] | (g_notified[i][1] << 8));
        }
        EXPECT_EQ(17u, USBcontrol::CurrentStatistics().recv);
    });
}

TEST(UsbControl, FragmentsFromTheKeyBecomeOnePacket)
{
    ExpectChildPasses([] {
        USBcontrol *link = OpenLink();
        StreamQueue queue;
        link->StartHidStreamRecv(queue.id());
        std::vector<u8> want;
        for (int i = 0; i < 3; i++) {
            std::vector<u8> frag = hid_test::StreamFragment(600, i == 2, static_cast<u8>(40 * i));
            want.insert(want.end(), frag.begin() + 24, frag.begin() + 624);
            hid_test::SendToHost(hid_test::ReportOfMessage(frag));
        }
        std::vector<u8> packet = queue.Next();
        ASSERT_TRUE(hid_test::WaitDrained());  // the link has counted it
        ASSERT_EQ(1800u, packet.size());
        EXPECT_EQ(want, packet);
        EXPECT_EQ(0u, link->CollectedBytes());
        EXPECT_EQ(1u, USBcontrol::CurrentStatistics().writeQueue);
        EXPECT_EQ(3u, USBcontrol::CurrentStatistics().recvStream);
    });
}

TEST(UsbControl, AnOversizeFragmentLosesItsPacketAndTheNextStartsClean)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, bool>> lost;  // fragments of the lost packet: length, last
    } const cases[] = {
        // 1000 + 1000 fit; 100 more would reach 2048: dropped with its last flag.
        {"reaches 2048", {{1000, false}, {1000, false}, {100, true}}},
        {"reaches 2048 exactly", {{1000, false}, {1000, false}, {48, true}}},
        {"longer than a body", {{500, false}, {1001, false}, {300, false}, {200, true}}},
        {"negative length", {{-1, false}, {300, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&] {
            USBcontrol *link = OpenLink();
            StreamQueue queue;
            link->StartHidStreamRecv(queue.id());
            for (const auto &f : c.lost) {
                hid_test::SendToHost(hid_test::ReportOfMessage(
                    hid_test::StreamFragment(static_cast<i16>(f.first), f.second, 1)));
            }
            ASSERT_TRUE(hid_test::WaitDrained());
            EXPECT_EQ(0u, link->CollectedBytes());

            std::vector<u8> next = hid_test::StreamFragment(300, true, 77);
            hid_test::SendToHost(hid_test::ReportOfMessage(next));
            std::vector<u8> packet = queue.Next();
            ASSERT_TRUE(hid_test::WaitDrained());
            EXPECT_EQ(std::vector<u8>(next.begin() + 24, next.begin() + 324), packet);
            EXPECT_EQ(1u, USBcontrol::CurrentStatistics().writeQueue);
        });
    }
}

TEST(UsbControl, FragmentsAreCollectedOnlyIntoTheCurrentQueue)
{
    ExpectChildPasses([] {
        USBcontrol *link = OpenLink();
        StreamQueue queue;
        // No queue yet: fragments are not even counted.
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::StreamFragment(100, true, 1)));
        ASSERT_TRUE(hid_test::WaitDrained());
        EXPECT_EQ(0u, USBcontrol::CurrentStatistics().recvStream);

        link->StartHidStreamRecv(queue.id());
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::StreamFragment(100, false, 1)));
        ASSERT_TRUE(hid_test::WaitDrained());
        EXPECT_EQ(100u, link->CollectedBytes());
        // Another queue's stop changes nothing.
        link->StopHidStreamRecv(queue.id() + 1);
        EXPECT_EQ(100u, link->CollectedBytes());
        // A new start begins a fresh packet.
        link->StartHidStreamRecv(queue.id());
        EXPECT_EQ(0u, link->CollectedBytes());
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::StreamFragment(200, true, 5)));
        EXPECT_EQ(200u, queue.Next().size());

        link->StopHidStreamRecv(queue.id());
        hid_test::SendToHost(hid_test::ReportOfMessage(hid_test::StreamFragment(100, true, 1)));
        ASSERT_TRUE(hid_test::WaitDrained());
        EXPECT_TRUE(queue.Next(0).empty());
        EXPECT_EQ(1u, USBcontrol::CurrentStatistics().writeQueue);
    });
}

TEST(UsbControl, ReadQueueHandsOutCopiesOnlyWhileOpen)
{
    ExpectChildPasses([] {
        hid_test::ResetKey();
        USBcontrol *link = USBcontrol::GetInstance();
        auto *msg = static_cast<USB_MSG *>(calloc(1, sizeof(USB_MSG)));
        msg->msgId = 42;
        link->PushReadQueue(msg);
        USB_MSG out;
        EXPECT_EQ(1u, link->GetMsgFromQueue(&out));  // not open
        ASSERT_EQ(0u, link->Open());
        ASSERT_EQ(0u, link->GetMsgFromQueue(&out));
        EXPECT_EQ(42u, out.msgId);
        EXPECT_EQ(1u, link->GetMsgFromQueue(&out));  // empty
        link->PushReadQueue(static_cast<USB_MSG *>(calloc(1, sizeof(USB_MSG))));
        link->PushReadQueue(nullptr);
        link->ClearReadQueue();
        EXPECT_EQ(nullptr, link->PopReadQueue());
    });
}
