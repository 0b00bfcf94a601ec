// Stand-in of the projection-code history drop-down.
#include "standin_box.h"
#include "association_standin.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app_constants.h"
#include "config.h"
#include "main_window.h"
#include "re_confirmation.h"

namespace {

// Snapshot size the settings window asks for: 4 bytes per pixel.
constexpr int kSnapshotFormat = 3;
constexpr unsigned kSnapshotWidth = 512;
constexpr unsigned kSnapshotHeight = 288;


[[maybe_unused]] void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

}  // namespace

InputAssociationDialog::InputAssociationDialog(MainWindow *mainWindow)
    : QZDialog(mainWindow), m_mainWindow(mainWindow)
{
    QWidget *box = nullptr;
    QGridLayout *layout = StandinBoxLayout(this, &box);
    auto *inner = new QGridLayout(box);
    inner->setContentsMargins(4, 4, 4, 4);
    m_list = new QListWidget(box);
    m_list->setObjectName(QStringLiteral("associationMenu"));
    // QListWidget emits itemEntered only while mouse tracking is on, and the code preview hangs on
    // that signal.
    m_list->setMouseTracking(true);
    m_list->setFixedWidth(240);
    inner->addWidget(m_list, 0, 0);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    initWindowStyle(box, layout);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Showing the list does not activate its window, so the window being typed in stays active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Comes after the list has been built and given its fixed width, so that both enter the scale
    // records.
    initScale();
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { chooseCode(item->text()); });
    connect(m_list, &QListWidget::itemEntered, this, [this](QListWidgetItem *item) {
        if (m_mainWindow != nullptr) {
            m_mainWindow->showCodePreview(item->text());
        }
    });
}

InputAssociationDialog::~InputAssociationDialog() = default;

// Like setInputText, stores its half of the filter and runs refreshMatches, so either call can
// show or hide the window.
void InputAssociationDialog::setCodeList(const QStringList &codes)
{
    m_codeList = codes;
    refreshMatches();
}

void InputAssociationDialog::setInputText(const QString &text)
{
    m_inputText = text;
    refreshMatches();
}

// Rebuilds the list from the codes that begin with the typed text, keeping their order and any
// duplicates. An empty text matches every code. The flag is false during the rebuild and turns
// true only once the list is filled.
void InputAssociationDialog::refreshMatches()
{
    m_hasMatches.store(false);
    m_matchList.clear();
    for (const QString &code : m_codeList) {
        if (code.startsWith(m_inputText)) {
            m_matchList << code;
        }
    }
    m_list->clear();
    m_list->addItems(m_matchList);
    if (m_matchList.isEmpty()) {
        hide();
        return;
    }
    m_hasMatches.store(true);
    // Fits the height to the rows without scrolling: three rows of 20 pixels and a frame of 1 give
    // 62. The row hint needs a first row, which the early return above guarantees.
    m_list->setFixedHeight(m_list->sizeHintForRow(0) * m_matchList.size() + 2 * m_list->frameWidth());
    adjustSize();
    if (m_mainWindow != nullptr) {
        // Called after adjustSize and before show, so the window is placed with its final size and
        // does not jump once visible.
        m_mainWindow->moveAssociationDialog();
    }
    show();
}

// Hides the list but leaves the match flag true, so the flag does not tell whether the window is
// visible. Without a main window nothing more happens.
void InputAssociationDialog::chooseCode(const QString &code)
{
    m_hasMatches.store(true);
    hide();
    if (m_mainWindow != nullptr) {
        // Set before setProjectionCode, so that whatever this call runs already finds the new
        // index.
        m_mainWindow->m_codeIndex = 8;
        m_mainWindow->setProjectionCode(code);
    }
}

void InputAssociationDialog::resizeWindow()
{
    QZDialog::resizeWindow();
}

