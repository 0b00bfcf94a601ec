// The cast-permission row: what it shows for a client record (status text,
// button and device pictures, the cut name), and the permission requests of
// its two buttons through the real share-service facade, whose log records
// them, with the host's confirmation and the one-second hold of a button.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "gui_test_support.h"
#include "om_log_client.h"
#include "perssion_menu_item_dialog.h"
#include "pontivar_sdk_log.h"
#include "re_confirmation.h"
#include "test_home.h"
#include "window_session.h"

namespace {

using window_session::Session;
using window_session::Occurrences;
using window_session::Until;

// The auth argument lands in mirrorAuthValue, which the expectations below read as bits: bit 0 is
// mirroring, bit 1 is screen sharing, and bit 2 marks the host only together with bit 0. So 5 is a
// host that may mirror, while 4 alone is no host.
ShareAppCastClientInfo Client(uint32_t id, const std::string &name, uint32_t type, uint32_t auth,
                              uint32_t status)
{
    ShareAppCastClientInfo info;
    info.clientID = id;
    info.clientName = name;
    info.clientType = type;
    info.mirrorAuthValue = auth;
    // A fixed 9 has bit 0 set and bit 1 clear. A row that took its permissions from this field
    // would show mirroring as granted for auth 0 and fail the picture cases.
    info.projectionAuthValue = 9;
    info.serviceStatus = status;
    return info;
}

// The name must be the object name of a label inside the row: findChild gives null for any other,
// and the callers use the result unchecked.
QLabel *Label(QWidget *row, const char *name)
{
    return row->findChild<QLabel *>(QLatin1String(name));
}

QPushButton *Button(QWidget *row, const char *name)
{
    return row->findChild<QPushButton *>(QLatin1String(name));
}

QPushButton *MirrorButton(QWidget *row)
{
    return Button(row, "itemPushButtonMirror");
}

QPushButton *ShareButton(QWidget *row)
{
    return Button(row, "pushButtonProjection");
}

// A permission list as the cast panel holds it: the rows are item widgets.
class RowList {
public:
    // The fixed width matters: Add hands it to each item as its width, and so it decides how much
    // of a long name fits.
    RowList()
    {
        list.setFixedSize(480, 400);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setStyleSheet(QStringLiteral("background-color:#1F1F1F;"));
    }

    // The confirm parent and the record are set before the row enters the list, so SetItemData
    // runs while the row has no final width. The list owns both the row and its item, so the
    // returned pointer is valid only as long as the RowList. A null controller is allowed and
    // gives a row that only displays.
    PerssionMenuItemDialog *Add(device::nuvi::ShareServiceController *controller, ShareAppCastClientInfo info,
                                QWidget *confirmParent = nullptr)
    {
        auto *row = new PerssionMenuItemDialog(&list, controller);
        row->setConfirmParent(confirmParent);
        row->SetItemData(info);
        auto *item = new QListWidgetItem(&list);
        // An item does not take its size from the widget placed on it, so the row's height has to
        // be given as the hint.
        item->setSizeHint(QSize(list.width(), row->maximumHeight()));
        list.setItemWidget(item, row);
        return row;
    }

    // Call this after the rows are added. The events processed at the end let pending layout
    // finish, so that widths and click positions are final. A failed ASSERT here leaves only this
    // function, not the calling test.
    void Show()
    {
        list.show();
        ASSERT_TRUE(gui_test::WaitExposed(&list));
        QApplication::processEvents();
    }

    QListWidget list;
};

TEST(PermissionRow, StatusTextFollowsTheRecord)
{
    struct Case {
        uint32_t auth;
        uint32_t status;
        const char *text;
    };
    // The status is a sum of bits: 1 adds "Projecting", 2 "DOVI", 4 "Mirroring". The separator
    // stands only between the first two, so 3 gives "Projecting | DOVI" but 5 gives
    // "ProjectingMirroring". Status 8 has none of the three bits and falls back to "Connected".
    // "Moderator" needs auth bits 0 and 2 together, as in 5 and 7; auth 4 does not get it.
    const Case cases[] = {
        { 5, 0, "Moderator | Connected" },
        { 0, 3, "Projecting | DOVI" },
        { 0, 2, "DOVI" },
        { 0, 5, "ProjectingMirroring" },
        { 0, 4, "Mirroring" },
        { 0, 0, "Connected" },
        { 0, 8, "Connected" },
        { 4, 1, "Projecting" },
        { 1, 6, "DOVIMirroring" },
        { 7, 7, "Moderator | Projecting | DOVIMirroring" },
    };
    // One row takes all the records in turn, so each case also shows that nothing of the previous
    // text is left behind.
    PerssionMenuItemDialog row(nullptr, nullptr);
    EXPECT_EQ(Label(&row, "labelStatus")->text(), QStringLiteral("Connected"));
    EXPECT_TRUE(Label(&row, "labelName")->text().isEmpty());
    EXPECT_EQ(row.height(), 72);
    for (const Case &c : cases) {
        SCOPED_TRACE("auth " + std::to_string(c.auth) + ", status " + std::to_string(c.status));
        ShareAppCastClientInfo info = Client(1, "Pad", 1, c.auth, c.status);
        row.SetItemData(info);
        EXPECT_EQ(Label(&row, "labelStatus")->text().toStdString(), c.text);
    }
}

TEST(PermissionRow, LogsTheRecordItIsGiven)
{
    gui_test::MessageCapture log;
    PerssionMenuItemDialog row(nullptr, nullptr);
    // Every number differs (42, 3, 2, 9, 4), so two fields swapped in the log line would be
    // noticed.
    ShareAppCastClientInfo info = Client(42, "Meeting PC", 3, 2, 4);
    row.SetItemData(info);
    EXPECT_EQ(log.Count("clientID:42; clientName:Meeting PC;clientType:3;mirrorAuthValue:2;"
                        "projectionAuthValue:9; serviceStatus: 4"),
              1);
}

TEST(PermissionRow, ButtonPicturesShowWhatAClickWouldDo)
{
    struct Case {
        uint32_t auth;
        const char *mirror;
        const char *share;
    };
    // ON offers to grant and OFF to withdraw, so a set bit gives the OFF picture. Auth 2 has only
    // bit 1: mirroring stays ON, sharing turns OFF. Auth 5 looks like auth 1, as the host bit
    // changes neither picture.
    const Case cases[] = {
        { 0, "Mirror_Perssion_ON.png", "Projection_Perssion_ON.png" },
        { 1, "Mirror_Perssion_OFF.png", "Projection_Perssion_ON.png" },
        { 2, "Mirror_Perssion_ON.png", "Projection_Perssion_OFF.png" },
        { 3, "Mirror_Perssion_OFF.png", "Projection_Perssion_OFF.png" },
        { 5, "Mirror_Perssion_OFF.png", "Projection_Perssion_ON.png" },
    };
    PerssionMenuItemDialog row(nullptr, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE("auth " + std::to_string(c.auth));
        ShareAppCastClientInfo info = Client(1, "Pad", 1, c.auth, 0);
        row.SetItemData(info);
        EXPECT_TRUE(MirrorButton(&row)->styleSheet().contains(QLatin1String(c.mirror)));
        EXPECT_TRUE(ShareButton(&row)->styleSheet().contains(QLatin1String(c.share)));
    }
}

TEST(PermissionRow, DeviceIconFollowsTheClientType)
{
    struct Case {
        uint32_t type;
        const char *picture;
    };
    // Types without a picture of their own, up to the largest 32-bit value, fall back to the PC
    // icon.
    const Case cases[] = {
        { 50, "Key.png" },        { 51, "Key.png" },        { 1, "icon_phone.png" },  { 2, "icon_phone.png" },
        { 4, "icon_phone.png" },  { 5, "icon_phone.png" },  { 7, "TOUCH_icon.png" },  { 0, "icon_pc.png" },
        { 3, "icon_pc.png" },     { 6, "icon_pc.png" },     { 102, "icon_pc.png" },   { 9, "icon_pc.png" },
        { 0xFFFFFFFFu, "icon_pc.png" },
    };
    PerssionMenuItemDialog row(nullptr, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        ShareAppCastClientInfo info = Client(1, "Device", c.type, 0, 0);
        row.SetItemData(info);
        EXPECT_EQ(Label(&row, "labelIcon")->styleSheet(),
                  QStringLiteral("border-image:url(:/image/images/%1);").arg(QLatin1String(c.picture)));
    }
}

TEST(PermissionRow, ALongNameIsCutAtTheRightEnd)
{
    qApp->setStyleSheet(gui_test::AppStyleSheet());
    RowList rows;
    const std::string longName = "Conference room 4 north wing, the large touch board beside the window";
    PerssionMenuItemDialog *cut = rows.Add(nullptr, Client(1, longName, 7, 0, 0));
    PerssionMenuItemDialog *whole = rows.Add(nullptr, Client(2, "Phone", 1, 0, 0));
    rows.Show();
    const QString shown = Label(cut, "labelName")->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
    // the name.
    EXPECT_TRUE(QString::fromStdString(longName).startsWith(shown.left(shown.size() - 1)));
    EXPECT_GT(shown.size(), 10);
    // Cut at the width the row gives the name, not at a width from before
    // the row was laid out.
    const int used = Label(cut, "labelName")->fontMetrics().horizontalAdvance(shown);
    EXPECT_LE(used, Label(cut, "labelName")->width());
    // Text cut for a narrower, outdated width would also fit, hence the lower bound: in a label
    // 300 pixels wide the text must take 201 to 300.
    EXPECT_GT(used, Label(cut, "labelName")->width() * 2 / 3);
    EXPECT_EQ(Label(whole, "labelName")->text(), QStringLiteral("Phone"));
}

TEST(PermissionRow, WithoutAControllerClicksAreIgnored)
{
    gui_test::MessageCapture log;
    RowList rows;
    // Auth 5 is the host case, which with a controller would open a question. Here the click must
    // return at once, leaving the button enabled.
    PerssionMenuItemDialog *row = rows.Add(nullptr, Client(3, "Pad", 1, 5, 0));
    rows.Show();
    QTest::mouseClick(MirrorButton(row), Qt::LeftButton);
    QTest::mouseClick(ShareButton(row), Qt::LeftButton);
    EXPECT_TRUE(MirrorButton(row)->isEnabled());
    EXPECT_TRUE(ShareButton(row)->isEnabled());
    EXPECT_EQ(log.Count("SetCastAuth"), 0);
    EXPECT_EQ(Label(row, "labelStatus")->text(), QStringLiteral("Moderator | Connected"));
}

// Only the saving of the picture is checked; the mix of icons, states and an overlong name is
// there to be looked at.
TEST(PermissionRow, RowsInSeveralStates)
{
    qApp->setStyleSheet(gui_test::AppStyleSheet());
    RowList rows;
    rows.Add(nullptr, Client(1, "Host laptop", 0, 5, 0));
    rows.Add(nullptr, Client(2, "Projection key", 50, 2, 3));
    rows.Add(nullptr, Client(3, "Phone", 1, 0, 2));
    rows.Add(nullptr, Client(4, "Touch board", 7, 3, 5));
    rows.Add(nullptr, Client(5, "A device with a name far too long to be shown in full in the row", 9, 1, 4));
    rows.Show();
    EXPECT_TRUE(rows.list.grab().save(QString::fromStdString(gui_test::ArtifactDir() + "permission_rows.png")));
}


// A click disables the button; it comes back by itself.
void ExpectHeldThenBack(QPushButton *button)
{
    // Call this straight after the click: once the hold of a second is over, this check would find
    // the button enabled again.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 5000));
}

SESSION_CASE(PermissionRowSession, EachClickRequestsTheOtherPermissionState)
{
    Session s;
    s.Start(true);
    // A fatal failure inside Start returns only from Start, so the test has to stop itself here.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    struct Case {
        uint32_t id;
        uint32_t auth;
        bool mirror;  // else the screen-sharing button
        const char *request;
    };
    // The request carries the client, the permission (0 mirroring, 2 sharing) and the wanted
    // state. Client 11 has auth 2, so bit 1 is set and sharing is withdrawn: "11, 2, 0". Client 13
    // has auth 5, bit 1 is clear, and sharing is granted: "13, 2, 1".
    const Case cases[] = {
        { 11, 2, false, "SetCastAuth called 11, 2, 0" },
        { 12, 0, false, "SetCastAuth called 12, 2, 1" },
        { 13, 5, false, "SetCastAuth called 13, 2, 1" },
        { 14, 0, true, "SetCastAuth called 14, 0, 1" },
        { 15, 1, true, "SetCastAuth called 15, 0, 0" },
        { 16, 3, true, "SetCastAuth called 16, 0, 0" },
        // Bit 2 without bit 0 is not the host role: no question.
        { 17, 4, true, "SetCastAuth called 17, 0, 1" },
    };
    // Declared before the rows, so it is destroyed after them and outlives their use of it.
    QWidget confirmParent;
    RowList rows;
    std::vector<PerssionMenuItemDialog *> made;
    for (const Case &c : cases) {
        made.push_back(rows.Add(s.controller, Client(c.id, "Client " + std::to_string(c.id), 1, c.auth, 0),
                                &confirmParent));
    }
    rows.Show();
    for (size_t i = 0; i < made.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.request);
        PerssionMenuItemDialog *row = made[i];
        QPushButton *button = c.mirror ? MirrorButton(row) : ShareButton(row);
        const QString sheet = button->styleSheet();
        s.log.Clear();
        QTest::mouseClick(button, Qt::LeftButton);
        // A second click within the second finds the button disabled.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(window_session::Visible<ReConfirmation>(&confirmParent), nullptr);
        // The logged value is the record's permission before the request, not the one asked for. A
        // count of one for two clicks shows that the second did nothing.
        EXPECT_EQ(s.log.Count("SetCastAuth clientID:" + std::to_string(c.id) +
                              "; mirrorAuthValue :" + std::to_string(c.auth)),
                  1);
        ExpectHeldThenBack(button);
        // The row keeps showing the record until the panel hands a new one.
        EXPECT_EQ(button->styleSheet(), sheet);
    }
    const std::string sdk = s.SdkLog();
    for (const Case &c : cases) {
        EXPECT_EQ(Occurrences(sdk, c.request), 1) << c.request;
    }
}

SESSION_CASE(PermissionRowSession, TheHostIsAskedBeforeGivingUpMirroring)
{
    Session s;
    s.Start(true);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    QWidget confirmParent;
    RowList rows;
    PerssionMenuItemDialog *row = rows.Add(s.controller, Client(21, "Host laptop", 0, 5, 0), &confirmParent);
    rows.Show();

    // Rejected: nothing is sent, the button comes back after its second.
    QString question;
    // This must be set up before the click, which returns only after the question is answered: the
    // text is checked right after it.
    window_session::WhenShown<ReConfirmation>(&confirmParent, [&question](ReConfirmation *box) {
        question = box->labelTitle->text();
        window_session::Shot(box, "permission_host_question.png");
        QTest::mouseClick(box->pushButtonReCancel, Qt::LeftButton);
    });
    QTest::mouseClick(MirrorButton(row), Qt::LeftButton);
    EXPECT_EQ(question, QStringLiteral("Disabling Mirror & Control will automatically release the host role. Continue?"));
    EXPECT_EQ(s.log.Count("SetCastAuth clientID:21"), 0);
    // The next attempt needs an enabled button, otherwise its click would be lost.
    EXPECT_TRUE(QTest::qWaitFor([row] { return MirrorButton(row)->isEnabled(); }, 5000));
    EXPECT_EQ(Occurrences(s.SdkLog(), "SetCastAuth called 21,"), 0);

    // Accepted: the withdrawal goes out.
    window_session::WhenShown<ReConfirmation>(&confirmParent, [](ReConfirmation *box) {
        QTest::mouseClick(box->pushButtonReOK, Qt::LeftButton);
    });
    QTest::mouseClick(MirrorButton(row), Qt::LeftButton);
    // The row was given no new record, so it still holds auth 5 and asks again.
    EXPECT_EQ(s.log.Count("SetCastAuth clientID:21; mirrorAuthValue :5"), 1);
    EXPECT_TRUE(QTest::qWaitFor([row] { return MirrorButton(row)->isEnabled(); }, 5000));
    // The log covers the whole session, so exactly one request also confirms that the rejected
    // attempt sent none.
    EXPECT_EQ(Occurrences(s.SdkLog(), "SetCastAuth called 21, 0, 0"), 1);
}

}  // namespace

TEST_HOME_PREINIT();
SESSION_TEST_MAIN()
