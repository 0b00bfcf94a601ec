// The projection-code history drop-down: matching, rows, keys and choice.
#include "input_association_dialog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <new>

#include "association_drop_down_menu.h"

namespace {

// Unscaled row size, rows visible without scrolling and the list's extra
// height below its rows.
constexpr int kRowWidth = 292;
constexpr int kRowHeight = 38;
constexpr int kVisibleRows = 3;
constexpr double kListBottom = 8.0;
constexpr double kScrollBarWidth = 4.0;
constexpr double kHandleRadius = 2.0;

// Placeholders are filled in order by adjustListHeight: bar width, handle radius and minimum
// handle height, all in whole pixels.
const char *const kScrollBarStyle =
    "QScrollBar:vertical{width:%1px;border:0px solid grey;}QScrollBar::handle:vertical{border-radius:%2px;"
    "background-color:#DDDDDD;min-height:%3px;}QScrollBar::sub-line:vertical{height:1px;subcontrol-position:"
    "buttom;}";
const char *const kNoteStyle = "background-color:#FAFAFA;";
const char *const kRowSelected = "border-radius:0px;background-color: #def2fa;";
const char *const kRowWhite = "border-radius:0px;background-color:#FFFFFF;";
// The selection the arrow keys move draws with these two.
const char *const kRowMoved = "border-radius:0px;background-color: #def2fa";
const char *const kRowOther = "background-color:#FFFFFF;";

}  // namespace

InputAssociationDialog::InputAssociationDialog(QWidget *mainWindow)
    : QZDialog(mainWindow), m_mainWindow(mainWindow)
{
    setupUi(this);
    // Changing window flags hides a widget that is already visible, so this belongs here, before
    // the first show().
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    initScale();
    widgetP2PTips->hide();
    m_boxWidget = associationMenu;
    m_boxLayout = gridLayoutMain;
}

InputAssociationDialog::~InputAssociationDialog() = default;

// An empty list is allowed: no code can match then, so the refresh hides the drop-down.
void InputAssociationDialog::setCodeList(const QStringList &codes)
{
    m_codeList.clear();
    // The history lists the most used codes first; a code that comes again
    // stays where it first occurs.
    for (const QString &code : codes) {
        if (!m_codeList.contains(code)) {
            m_codeList << code;
        }
    }
    refreshMatches();
}

// An empty text matches nothing rather than everything, so clearing the input hides the drop-down.
void InputAssociationDialog::setInputText(const QString &text)
{
    m_inputText = text;
    refreshMatches();
}

// Rebuilds flag, matches and rows from scratch after a change of history or prefix. codePreview
// fires once per match in history order, so the last match is the one that stays previewed. With
// history 12345678, 12999999 and prefix 12, the final preview is 12999999, which fillCodeItems
// then puts in row 0.
void InputAssociationDialog::refreshMatches()
{
    m_hasMatches.store(false);
    m_matchList.clear();
    if (!m_inputText.isEmpty()) {
        for (const QString &code : m_codeList) {
            if (code.startsWith(m_inputText, Qt::CaseSensitive)) {
                m_matchList << code;
                m_hasMatches.store(true);
                emit codePreview(code);
            }
        }
    }
    if (m_hasMatches.load()) {
        // This reverses m_matchList in place. moveSelection relies on that, because it uses one
        // index for both the list and the rows.
        fillCodeItems(m_matchList);
        widgetP2PTips->setStyleSheet(QString::fromLatin1(kNoteStyle));
        // The window must be shown before resizeWindow, which returns early while the list is not
        // visible.
        show();
        emit placeRequested();
        resizeWindow();
        show();
        return;
    }
    // The empty code withdraws a preview left from earlier matches, and filling from the empty
    // list removes the old rows.
    emit codePreview(QString());
    fillCodeItems(m_matchList);
    m_currentIndex = 0;
    m_selectedFound = false;
    hide();
}

// Replaces all rows and leaves list reversed for the caller, so that list index and row number
// agree as long as every row could be created.
void InputAssociationDialog::fillCodeItems(QStringList &list)
{
    QListWidget *view = listWidgetInputAssociation;
    if (view == nullptr) {
        return;
    }
    view->clear();
    const int n = list.size();
    std::reverse(list.begin(), list.end());
    const double rate = m_currentRate;
    QListWidgetItem *remembered = nullptr;
    for (const QString &code : list) {
        auto *row = new (std::nothrow) AssociationDropDownMenu(code, m_selectedCode, view);
        if (row == nullptr) {
            continue;
        }
        row->SetChangeAt(m_inputText.size());
        row->setAssociationDialog(this);
        // Constructing the item with the view as parent already appends it, so no addItem call
        // follows. If that fails, the row has to be deleted by hand, or it would stay behind as a
        // child of the view without an item.
        auto *item = new (std::nothrow) QListWidgetItem(view);
        if (item == nullptr) {
            delete row;
            continue;
        }
        item->setSizeHint(QSize(static_cast<int>(kRowWidth * rate), static_cast<int>(kRowHeight * rate)));
        view->setItemWidget(item, row);
        if (code == m_selectedCode) {
            remembered = item;
        }
    }
    if (remembered != nullptr) {
        view->setCurrentItem(remembered);
    }
    // m_selectedFound still holds the result of the last selectMatchingItem call. While it is
    // false, the top row becomes current, also when a remembered row was set just above.
    if (n > 0 && !m_selectedFound) {
        view->setCurrentRow(0);
    }
    adjustListHeight(kRowHeight, n);
}

// Fits the list to at most three rows and the window to the list. At rate 1 with rowHeight 38, two
// rows give 76 + 8 = 84 pixels; five rows give 114 + 8 = 122 and a handle of 3 * 114 / 5 = 68.
void InputAssociationDialog::adjustListHeight(int rowHeight, int n)
{
    QListWidget *view = listWidgetInputAssociation;
    const double rate = m_currentRate;
    const double unit = rowHeight * rate;
    int visible = 0;
    int handle = 0;
    if (n <= kVisibleRows) {
        visible = static_cast<int>(n * unit);
    } else {
        visible = static_cast<int>(kVisibleRows * unit);
        // The handle takes the visible share of the rows. n is above three here, so the division
        // cannot hit zero.
        handle = (kVisibleRows * visible) / n;
    }
    const int height = static_cast<int>(visible + kListBottom * rate);
    // Equal minimum and maximum pin the height, so the layout cannot stretch or squeeze the list.
    view->setMinimumHeight(height);
    view->setMaximumHeight(height);
    view->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle)
                                                 .arg(static_cast<int>(kScrollBarWidth * rate))
                                                 .arg(static_cast<int>(kHandleRadius * rate))
                                                 .arg(handle));
    const QRect g = view->geometry();
    view->setGeometry(g.x(), g.y(), g.width(), height);
    view->style()->polish(view);
    view->repaint();
    // The window has no translucent margin here: it ends below the panel.
    // The panel's layout goes first so that the outer one sees its new size.
    associationMenu->layout()->activate();
    if (QLayout *outer = layout()) {
        outer->activate();
        resize(width(), std::min(maximumHeight(), sizeHint().height()));
    }
}

// Returns null for a row number out of range and for an item whose widget is not an
// AssociationDropDownMenu, so callers must check the result.
AssociationDropDownMenu *InputAssociationDialog::rowAt(int row) const
{
    QListWidget *view = listWidgetInputAssociation;
    QListWidgetItem *item = view->item(row);
    return item != nullptr ? qobject_cast<AssociationDropDownMenu *>(view->itemWidget(item)) : nullptr;
}

// The separator is not among the labels, so a row showing 1234-5678 yields 12345678 and compares
// directly with a history code. A missing row yields an empty string.
QString InputAssociationDialog::rowCode(int row) const
{
    AssociationDropDownMenu *entry = rowAt(row);
    QString code;
    if (entry != nullptr) {
        for (int p = 0; p < m_codeLength; ++p) {
            code += entry->digitText(p);
        }
    }
    return code;
}

void InputAssociationDialog::selectMatchingItem()
{
    m_selectedFound = false;
    const int count = listWidgetInputAssociation->count();
    for (int i = 0; i < count; ++i) {
        AssociationDropDownMenu *entry = rowAt(i);
        if (entry == nullptr) {
            continue;
        }
        if (rowCode(i) == m_selectedCode) {
            m_currentIndex = i;
            m_selectedFound = true;
            entry->setStyleSheet(QString::fromLatin1(kRowSelected));
            emit codePreview(m_selectedCode);
        } else {
            entry->setStyleSheet(QString::fromLatin1(kRowWhite));
        }
    }
    if (!m_selectedFound) {
        m_currentIndex = 0;
        m_selectedCode.clear();
    }
}

// Steps with wrap-around. With three rows, Down from 2 gives 3 and wraps to 0, and Up from 0 gives
// -1 and wraps to 2. An index left over from a longer list also ends at 0 once it is past the end.
void InputAssociationDialog::moveSelection(int key)
{
    QListWidget *view = listWidgetInputAssociation;
    const int count = view->model()->rowCount();
    if (count <= 0) {
        return;
    }
    int candidate = key == Qt::Key_Down ? m_currentIndex + 1 : m_currentIndex - 1;
    if (candidate >= count) {
        candidate = 0;
    } else if (candidate < 0) {
        candidate = count - 1;
    }
    m_currentIndex = candidate;
    m_selectedCode = candidate < m_matchList.size() ? m_matchList.at(candidate) : QString();
    // Every row is visited, not just the new one, because the previously selected row has to lose
    // its colour.
    for (int i = 0; i < count; ++i) {
        AssociationDropDownMenu *entry = rowAt(i);
        if (entry == nullptr) {
            continue;
        }
        if (rowCode(i) == m_selectedCode) {
            view->setCurrentItem(view->item(i));
            entry->setStyleSheet(QString::fromLatin1(kRowMoved));
            emit codePreview(m_selectedCode);
        } else {
            entry->setStyleSheet(QString::fromLatin1(kRowOther));
        }
    }
}

void InputAssociationDialog::keyPressEvent(QKeyEvent *e)
{
    const int key = e->key();
    // Without matches the arrows are not consumed here and go to the main window like other keys.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && m_hasMatches.load()) {
        moveSelection(key);
        return;
    }
    // Digits, deletion and Enter are the main window's, also while the
    // drop-down has the focus.
    if (m_mainWindow != nullptr) {
        // sendEvent delivers synchronously and does not take ownership, so passing on the caller's
        // event is allowed.
        QCoreApplication::sendEvent(m_mainWindow, e);
    }
}

// The empty body leaves the event accepted, so moves over the drop-down are not passed to
// QZDialog's handler.
void InputAssociationDialog::mouseMoveEvent(QMouseEvent *)
{
}

void InputAssociationDialog::chooseCode(const QString &code)
{
    // Set before the signal, so that a directly connected slot already reads true.
    m_hasMatches.store(true);
    emit codeChosen(code);
}

void InputAssociationDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    QListWidget *view = listWidgetInputAssociation;
    if (view == nullptr || !view->isVisible()) {
        return;
    }
    const int rows = view->count();
    for (int i = 0; i < rows; ++i) {
        // The width follows the list's actual width after the base class has resized, unlike the
        // fixed scaled width that fillCodeItems starts with.
        view->item(i)->setSizeHint(QSize(view->width(), static_cast<int>(kRowHeight * m_currentRate)));
        if (AssociationDropDownMenu *entry = rowAt(i)) {
            entry->SetChangeAt(m_inputText.size());
        }
    }
    adjustListHeight(kRowHeight, rows);
}
