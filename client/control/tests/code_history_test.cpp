// The projection-code history: the drop-down and its rows as windows, and
// with the real main window, where typed characters pick the offered codes
// and a pressed row connects to the endpoint stand-in.
#include "gui_test_support.h"
#include "test_home.h"
#include "window_session.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "association_drop_down_menu.h"
#include "config.h"
#include "endpoint_standin.h"
#include "input_association_dialog.h"
#include "main_window.h"

TEST_HOME_PREINIT();

namespace {

using namespace window_session;

const char *const kSelectedRow = "#def2fa";

QStringList List(const std::vector<std::string> &codes)
{
    QStringList list;
    for (const std::string &c : codes) {
        list << QString::fromStdString(c);
    }
    return list;
}

QListWidget *ListOf(InputAssociationDialog *d)
{
    return d->findChild<QListWidget *>(QStringLiteral("listWidgetInputAssociation"));
}

AssociationDropDownMenu *RowOf(InputAssociationDialog *d, int i)
{
    QListWidget *list = ListOf(d);
    return qobject_cast<AssociationDropDownMenu *>(list->itemWidget(list->item(i)));
}

// The codes the rows show, top to bottom.
std::vector<std::string> Rows(InputAssociationDialog *d)
{
    std::vector<std::string> rows;
    for (int i = 0; i < ListOf(d)->count(); ++i) {
        std::string code;
        if (AssociationDropDownMenu *row = RowOf(d, i)) {
            for (int p = 0; p < 8; ++p) {
                code += row->digitText(p).toStdString();
            }
        }
        rows.push_back(code);
    }
    return rows;
}

bool RowSelected(InputAssociationDialog *d, int i)
{
    return RowOf(d, i)->styleSheet().contains(QLatin1String(kSelectedRow));
}

// A drop-down without a main window, under the program's style sheet.
class CodeHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        qApp->setStyleSheet(gui_test::AppStyleSheet());
        dialog = std::make_unique<InputAssociationDialog>(nullptr);
    }
    void Offer(const std::vector<std::string> &history, const std::string &typed)
    {
        dialog->setInputText(QString::fromStdString(typed));
        dialog->setCodeList(List(history));
        dialog->selectMatchingItem();
    }
    void Key(int key) { QTest::keyClick(dialog.get(), static_cast<Qt::Key>(key)); }

    std::unique_ptr<InputAssociationDialog> dialog;
};

}  // namespace

// Rows are the history codes that start with the typed characters (case
// counts), the last history code on top; a repeated code is offered once.
TEST_F(CodeHistory, RowsAreTheMatchingCodesLastFirstEachOnce)
{
    const std::vector<std::string> history = {"AB12CD34", "AB99XX11", "ZZ000000", "AB12CD34", "AB55QQ77", "AB99XX11"};
    struct Case {
        const char *typed;
        std::vector<std::string> rows;
    } cases[] = {
        {"AB", {"AB55QQ77", "AB99XX11", "AB12CD34"}},
        {"AB1", {"AB12CD34"}},
        {"ZZ000000", {"ZZ000000"}},
        {"ab", {}},
        {"Q", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Offer(history, c.typed);
        EXPECT_EQ(Rows(dialog.get()), c.rows);
        EXPECT_EQ(dialog->m_hasMatches.load(), !c.rows.empty());
        EXPECT_EQ(dialog->isVisible(), !c.rows.empty());
    }
}

// Typed characters draw blue, the rest grey; a short code leaves the
// places past its end empty.
TEST_F(CodeHistory, RowsColourTheTypedCharactersAndStopAtTheCodesEnd)
{
    Offer({"12345678", "123"}, "12");
    ASSERT_EQ(Rows(dialog.get()), (std::vector<std::string>{"123", "12345678"}));
    AssociationDropDownMenu *shortRow = RowOf(dialog.get(), 0);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(shortRow->digitText(p).toStdString(), p < 3 ? std::string(1, "123"[p]) : "");
    }
    EXPECT_EQ(shortRow->digitText(-1).toStdString(), "");
    EXPECT_EQ(shortRow->digitText(8).toStdString(), "");

    for (const char *typed : {"1", "123", "1234567"}) {
        SCOPED_TRACE(typed);
        Offer({"12345678"}, typed);
        AssociationDropDownMenu *row = RowOf(dialog.get(), 0);
        ASSERT_NE(row, nullptr);
        const int n = static_cast<int>(std::string(typed).size());
        for (int p = 0; p < 8; ++p) {
            auto *label = row->findChild<QLabel *>(QStringLiteral("labelAssociationListNum%1").arg(p));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->styleSheet().startsWith(p < n ? "color:#0D94FF;" : "color:#b8bdc2;")) << p;
        }
        EXPECT_EQ(row->height(), 38);
    }
}

// Up and Down move the selected row and wrap at both ends; the first Down
// after a refresh goes from the top row to the second.
TEST_F(CodeHistory, ArrowKeysMoveTheSelectionAndWrapAround)
{
    Offer({"AA000003", "AA000002", "AA000001"}, "AA");
    ASSERT_EQ(Rows(dialog.get()), (std::vector<std::string>{"AA000001", "AA000002", "AA000003"}));
    struct Step {
        int key;
        int row;
    } steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 0}, {Qt::Key_Up, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0},
    };
    for (const Step &s : steps) {
        Key(s.key);
        SCOPED_TRACE(s.row);
        EXPECT_EQ(dialog->m_selectedCode.toStdString(), Rows(dialog.get())[s.row]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(RowSelected(dialog.get(), i), i == s.row) << i;
        }
    }
    // Without matches the arrows select nothing.
    Offer({"AA000001"}, "B");
    const QString before = dialog->m_selectedCode;
    Key(Qt::Key_Down);
    EXPECT_EQ(dialog->m_selectedCode, before);
}

// selectMatchingItem marks the row of the selected code; when no row holds
// it, every row is white, the selection is dropped and the next Down starts
// from the top row again.
TEST_F(CodeHistory, SelectMatchingItemMarksTheSelectedCodeOrDropsIt)
{
    struct Case {
        const char *selected;
        int markedRow;  // -1: none
        int rowAfterDown;
    } cases[] = {
        {"AA000002", 1, 2},
        {"AA000001", 2, 0},
        {"AA999999", -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        dialog->m_selectedCode = QString::fromLatin1(c.selected);
        Offer({"AA000001", "AA000002", "AA000003"}, "AA");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(RowSelected(dialog.get(), i), i == c.markedRow) << i;
        }
        EXPECT_EQ(dialog->m_selectedCode.toStdString(), c.markedRow >= 0 ? c.selected : "");
        Key(Qt::Key_Down);
        EXPECT_TRUE(RowSelected(dialog.get(), c.rowAfterDown));
        EXPECT_EQ(dialog->m_selectedCode.toStdString(), Rows(dialog.get())[c.rowAfterDown]);
    }
}

// Up to three rows the list is as high as its rows plus 8 and does not
// scroll; from four on it keeps three rows' height and the scroll bar's
// handle is at least 3 x visible / n high.
TEST_F(CodeHistory, ListShowsAtMostThreeRowsAndScrollsBeyond)
{
    const std::vector<std::string> all = {"AB000001", "AB000002", "AB000003", "AB000004",
                                          "AB000005", "AB000006", "AB000007"};
    for (int n : {1, 2, 3, 4, 5, 7}) {
        SCOPED_TRACE(n);
        Offer(std::vector<std::string>(all.begin(), all.begin() + n), "AB");
        QListWidget *list = ListOf(dialog.get());
        const int visible = 38 * (n <= 3 ? n : 3);
        EXPECT_EQ(list->height(), visible + 8);
        EXPECT_EQ(list->minimumHeight(), visible + 8);
        EXPECT_EQ(list->maximumHeight(), visible + 8);
        const QString handle = QStringLiteral("min-height:%1px;").arg(n <= 3 ? 0 : 3 * visible / n);
        EXPECT_TRUE(list->verticalScrollBar()->styleSheet().contains(handle))
            << list->verticalScrollBar()->styleSheet().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&]() { return list->verticalScrollBar()->isVisible() == (n > 3); }, 2000));
        // The window ends below the whole list, at most 200 high.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dialog->height(), dialog->sizeHint().height());
        EXPECT_LE(dialog->height(), 200);
        EXPECT_LE(list->mapTo(dialog.get(), QPoint(0, list->height())).y(), dialog->height());
        if (n == 2 || n == 5) {
            ASSERT_TRUE(gui_test::WaitExposed(dialog.get()));
            EXPECT_TRUE(dialog->grab().save(
                QString::fromStdString(gui_test::ArtifactDir() + "code-history-" + std::to_string(n) + ".png")));
        }
    }
}

// The codes a spy on codePreview or codeChosen saw, in order.
std::vector<std::string> Codes(const QSignalSpy &spy)
{
    std::vector<std::string> codes;
    for (const QList<QVariant> &args : spy) {
        codes.push_back(args.at(0).toString().toStdString());
    }
    return codes;
}

// A refresh previews every match in history order (the last one stays) or
// clears the preview, and asks to be placed once it is shown with its rows.
TEST_F(CodeHistory, RefreshPreviewsEachMatchThenAsksToBePlaced)
{
    const std::vector<std::string> history = {"AB12CD34", "ZZ000000", "AB99XX11"};
    struct Case {
        const char *typed;
        std::vector<std::string> previews;
    } cases[] = {
        {"AB", {"AB12CD34", "AB99XX11"}},
        {"ZZ", {"ZZ000000"}},
        {"Q", {""}},
        {"", {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        dialog->setInputText(QString());
        dialog->setCodeList(List(history));
        QSignalSpy previews(dialog.get(), &InputAssociationDialog::codePreview);
        QSignalSpy chosen(dialog.get(), &InputAssociationDialog::codeChosen);
        // What the drop-down is when it asks: shown, with its rows.
        std::vector<std::pair<bool, int>> placed;
        QMetaObject::Connection asked = QObject::connect(
            dialog.get(), &InputAssociationDialog::placeRequested, dialog.get(), [&]() {
                placed.emplace_back(dialog->isVisible(), ListOf(dialog.get())->count());
            });
        dialog->setInputText(QString::fromLatin1(c.typed));
        QObject::disconnect(asked);
        EXPECT_EQ(Codes(previews), c.previews);
        std::vector<std::pair<bool, int>> expected;
        if (!c.previews.back().empty()) {
            expected.emplace_back(true, static_cast<int>(c.previews.size()));
        }
        EXPECT_EQ(placed, expected);
        EXPECT_EQ(chosen.count(), 0);
    }
}

// The row the arrows or selectMatchingItem mark is previewed; a pressed row
// is reported as chosen, once, and the drop-down stays as it is.
TEST_F(CodeHistory, MarkedRowIsPreviewedAndPressedRowIsChosen)
{
    Offer({"AA000003", "AA000002", "AA000001"}, "AA");
    ASSERT_EQ(Rows(dialog.get()), (std::vector<std::string>{"AA000001", "AA000002", "AA000003"}));
    QSignalSpy previews(dialog.get(), &InputAssociationDialog::codePreview);
    QSignalSpy placed(dialog.get(), &InputAssociationDialog::placeRequested);
    QSignalSpy chosen(dialog.get(), &InputAssociationDialog::codeChosen);

    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    EXPECT_EQ(Codes(previews), (std::vector<std::string>{"AA000002", "AA000001"}));
    previews.clear();
    struct Case {
        const char *selected;
        std::vector<std::string> previews;
    } cases[] = {
        {"AA000003", {"AA000003"}},
        {"AA999999", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        dialog->m_selectedCode = QString::fromLatin1(c.selected);
        dialog->selectMatchingItem();
        EXPECT_EQ(Codes(previews), c.previews);
        previews.clear();
    }
    EXPECT_EQ(placed.count(), 0);
    EXPECT_EQ(chosen.count(), 0);

    QTest::mouseClick(RowOf(dialog.get(), 1), Qt::LeftButton);
    EXPECT_EQ(Codes(chosen), (std::vector<std::string>{"AA000002"}));
    EXPECT_TRUE(dialog->m_hasMatches.load());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(previews.count(), 0);
    EXPECT_EQ(placed.count(), 0);
}

namespace {

char Other(char c)
{
    return c == '0' ? '1' : '0';
}

// The main window with the stand-in and a history of codes that share the
// first two characters of the stand-in's code.
struct HistorySession {
    Session s;
    std::string code;
    std::string a;
    std::string b;
    InputAssociationDialog *dropDown = nullptr;

    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(s.Start(true));
        code = s.code();
        ASSERT_EQ(code.size(), 8u);
        a = code.substr(0, 2) + Other(code[2]) + "23456";
        b = code.substr(0, 2) + Other(code[2]) + "65432";
        dropDown = s.window->findChild<InputAssociationDialog *>();
        ASSERT_NE(dropDown, nullptr);
        ASSERT_FALSE(dropDown->isVisible());
    }
    // The projection client's code-list report, from a thread of its own.
    void UpdateHistory()
    {
        const std::string u = std::string(1, Other(code[0])) + "7654321";
        const std::vector<std::string> history = {a, code, u, b, a};
        std::thread notify([this, history]() { s.window->HandUpdateCodeList(history); });
        notify.join();
    }
    void Key(QWidget *w, int key) { QTest::keyClick(w, static_cast<Qt::Key>(key)); }
};

}  // namespace

// Typed characters pick the offered codes as they change; the arrows
// preview a row in the code places; a pressed row fills all places and
// connects.
SESSION_CASE(CodeHistoryWindow, TypingOffersMatchingCodesAndAPressedRowConnects)
{
    HistorySession h;
    ASSERT_NO_FATAL_FAILURE(h.Start());
    Session &s = h.s;
    s.Type(h.code.substr(0, 2));
    h.UpdateHistory();
    ASSERT_TRUE(Until([&]() { return h.dropDown->isVisible(); }));
    EXPECT_EQ(Rows(h.dropDown), (std::vector<std::string>{h.b, h.code, h.a}));
    // The preview is the last match in history order.
    EXPECT_EQ(s.Shown(), h.b);
    EXPECT_GT(h.dropDown->y(), s.window->widgetPasswordShow->mapToGlobal(QPoint(0, 0)).y());
    // Shown, it is placed centred under the code places, 5 x rate below them.
    QWidget *entry = s.window->widgetPasswordShow;
    const int entryBottom = entry->mapTo(s.window, QPoint(0, entry->height())).y();
    EXPECT_EQ(h.dropDown->pos(),
              s.window->mapToGlobal(QPoint((s.window->width() - h.dropDown->width()) / 2, entryBottom)) +
                  QPoint(0, static_cast<int>(s.window->m_currentRate * 5.0)));
    ScreenShot(s.window, "code-history-window.png");

    h.Key(h.dropDown, Qt::Key_Down);
    EXPECT_EQ(h.dropDown->m_selectedCode.toStdString(), h.code);
    EXPECT_EQ(s.Shown(), h.code);

    // A character typed while the drop-down has the keys goes to the code
    // places and narrows the rows.
    QTest::keyClicks(h.dropDown, QString(QChar(h.code[2])));
    EXPECT_EQ(Rows(h.dropDown), (std::vector<std::string>{h.code}));
    EXPECT_TRUE(RowSelected(h.dropDown, 0));
    EXPECT_EQ(s.Shown(), h.code);
    auto *typed = RowOf(h.dropDown, 0)->findChild<QLabel *>(QStringLiteral("labelAssociationListNum2"));
    EXPECT_TRUE(typed->styleSheet().startsWith("color:#0D94FF;"));

    // Enter does not connect with five places untyped.
    h.Key(h.dropDown, Qt::Key_Return);
    EXPECT_EQ(s.window->stackedWidget->currentIndex(), 0);
    EXPECT_EQ(s.ep->FrameCount(endpoint::kMsgConnect), 0u);

    QTest::mouseClick(RowOf(h.dropDown, 0), Qt::LeftButton);
    ASSERT_TRUE(s.ep->WaitFrame(endpoint::kMsgConnect, std::chrono::milliseconds(kBoundMs)));
    ASSERT_TRUE(Until([&]() { return s.window->stackedWidget->currentIndex() == 1; }));
    EXPECT_FALSE(h.dropDown->isVisible());
    EXPECT_EQ(s.log.Count("start discover"), 1);
}

// Deleting every typed character, the clear button and the six-digit mode
// all leave the drop-down hidden and the places without a preview.
SESSION_CASE(CodeHistoryWindow, NoPrefixNoOffer)
{
    HistorySession h;
    ASSERT_NO_FATAL_FAILURE(h.Start());
    Session &s = h.s;
    s.Type(h.code.substr(0, 2));
    h.UpdateHistory();
    ASSERT_TRUE(Until([&]() { return h.dropDown->isVisible(); }));

    h.Key(s.window, Qt::Key_Backspace);
    EXPECT_TRUE(h.dropDown->isVisible());
    EXPECT_EQ(Rows(h.dropDown), (std::vector<std::string>{h.b, h.code, h.a}));
    h.Key(s.window, Qt::Key_Backspace);
    EXPECT_FALSE(h.dropDown->isVisible());
    EXPECT_FALSE(h.dropDown->m_hasMatches.load());
    EXPECT_EQ(s.Shown(), "");

    s.Type(h.code.substr(0, 1));
    ASSERT_TRUE(h.dropDown->isVisible());
    h.Key(h.dropDown, Qt::Key_Down);
    ASSERT_FALSE(h.dropDown->m_selectedCode.isEmpty());
    QTest::mouseClick(s.window->pushButtonClear, Qt::LeftButton);
    EXPECT_FALSE(h.dropDown->isVisible());
    EXPECT_TRUE(h.dropDown->m_selectedCode.isEmpty());
    EXPECT_EQ(s.Shown(), "");

    // The six-digit mode offers no history.
    QTest::mouseClick(s.window->pushButtonChooseKeyNum, Qt::LeftButton);
    s.Type(h.code.substr(0, 2));
    Config::GetInstance()->setCodeList(QStringList());
    h.UpdateHistory();
    ASSERT_TRUE(Until([&]() { return Config::GetInstance()->getStateData().codeList.size() == 5; }));
    EXPECT_FALSE(h.dropDown->isVisible());
    EXPECT_EQ(s.Shown(), h.code.substr(0, 2));
}

SESSION_TEST_MAIN()
