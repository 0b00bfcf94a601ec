/*
 * QZDialog's place on the desktop: every window stays inside the available
 * area of the monitor under its centre, shrunk to it where its scaled size
 * is larger, and is placed again when a monitor is added, changes or the
 * share service lists the monitors anew; and one order and size for the
 * buttons of a dialog's button row (Cancel first).
 */
#include "qz_dialog.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QBoxLayout>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

QRect QZDialog::availableAreaAt(const QPoint &point)
{
    const QRect monitor = monitorAreaAt(point);
    QScreen *screen = QGuiApplication::screenAt(monitor.center());
    if (screen == nullptr) {
        return monitor;
    }
    const QRect area = monitor.intersected(screen->availableGeometry());
    return area.isEmpty() ? monitor : area;
}

namespace {

const char *const kUnsqueezed = "UNSQUEEZED";
constexpr int kSqueezePasses = 4;
constexpr double kLeastSqueeze = 0.5;

bool Vertical(const QLayout *layout)
{
    const auto *box = qobject_cast<const QBoxLayout *>(layout);
    return box != nullptr &&
           (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop);
}

// A layout's vertical margins and spacing times f; what it had first is kept
// for unsqueezeHeights.
void SqueezeLayout(QLayout *layout, double f)
{
    const QMargins m = layout->contentsMargins();
    auto *grid = qobject_cast<QGridLayout *>(layout);
    const int spacing = grid != nullptr ? grid->verticalSpacing() : Vertical(layout) ? layout->spacing() : -1;
    if (!layout->property(kUnsqueezed).isValid()) {
        layout->setProperty(kUnsqueezed, QRect(m.top(), m.bottom(), spacing, 0));
    }
    layout->setContentsMargins(m.left(), static_cast<int>(m.top() * f), m.right(), static_cast<int>(m.bottom() * f));
    if (spacing > 0 && grid != nullptr) {
        grid->setVerticalSpacing(static_cast<int>(spacing * f));
    } else if (spacing > 0) {
        layout->setSpacing(static_cast<int>(spacing * f));
    }
}

// A box that only makes room: a plain widget without children or layout
// (a frame draws, a line or a border, and keeps its height).
bool IsEmptyBox(const QWidget *w)
{
    return w->metaObject() == &QWidget::staticMetaObject && w->layout() == nullptr &&
           w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// The least height w's layout needs now that its parts changed: the boxes
// below it are told their sizes changed, inner ones first.
int LayoutNeed(QWidget *w)
{
    QList<QWidget *> inner = w->findChildren<QWidget *>();
    std::reverse(inner.begin(), inner.end());
    for (QWidget *part : inner) {
        if (part->layout() != nullptr && !part->isWindow()) {
            part->layout()->invalidate();
            part->updateGeometry();
        }
    }
    w->layout()->invalidate();
    return w->layout()->totalMinimumSize().height();
}

}  // namespace

void QZDialog::squeezeHeights(int room)
{
    if (layout() == nullptr) {
        return;
    }
    QList<QWidget *> widgets = findChildren<QWidget *>();
    std::reverse(widgets.begin(), widgets.end());  // a box's parts before the box
    const int before = LayoutNeed(this);
    int need = before;
    for (int pass = 0; pass < kSqueezePasses && need > room; ++pass) {
        const double f = std::max(kLeastSqueeze, static_cast<double>(room) / need);
        for (QLayout *layout : findChildren<QLayout *>()) {
            if (findRootDialog(layout) == this) {
                SqueezeLayout(layout, f);
            }
        }
        // Boxes held at a height give up their share; text, buttons and
        // icons keep theirs, and a box never gets less than its parts need.
        for (QWidget *w : widgets) {
            if (w->isWindow() || findRootDialog(w) != this || w->minimumHeight() <= 0) {
                continue;
            }
            int least = 0;
            if (w->layout() != nullptr) {
                least = std::max(static_cast<int>(w->minimumHeight() * f), LayoutNeed(w));
            } else if (IsEmptyBox(w)) {
                least = static_cast<int>(w->minimumHeight() * f);
            } else {
                continue;
            }
            const int most = w->maximumHeight();
            if (most < QWIDGETSIZE_MAX) {
                w->setMaximumHeight(std::max(least, static_cast<int>(most * f)));
            }
            w->setMinimumHeight(std::min(least, w->minimumHeight()));
        }
        need = LayoutNeed(this);
    }
    if (need != before) {
        qInfo() << "squeezed" << objectName() << "from" << before << "to" << need << "for" << room;
    }
}

void QZDialog::unsqueezeHeights()
{
    for (QLayout *layout : findChildren<QLayout *>()) {
        const QVariant first = layout->property(kUnsqueezed);
        if (!first.isValid() || findRootDialog(layout) != this) {
            continue;
        }
        const QRect r = first.toRect();
        const QMargins m = layout->contentsMargins();
        layout->setContentsMargins(m.left(), r.x(), m.right(), r.y());
        if (r.width() >= 0) {
            if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
                grid->setVerticalSpacing(r.width());
            } else {
                layout->setSpacing(r.width());
            }
        }
        layout->setProperty(kUnsqueezed, QVariant());
    }
}

bool QZDialog::fitInto(const QSize &room)
{
    if (width() <= room.width() && height() <= room.height()) {
        return false;
    }
    const QSize cap = size().boundedTo(room);
    qInfo() << "fit" << objectName() << size() << "into" << room;
    setMinimumSize(minimumSize().boundedTo(cap));
    setMaximumSize(maximumSize().boundedTo(cap));
    // A part held at a size larger than the room (a form's fixed box) is
    // capped with the window; the layouts share out what is left.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->isWindow() || findRootDialog(w) != this) {
            continue;
        }
        if (w->minimumHeight() > cap.height() || w->minimumWidth() > cap.width()) {
            w->setMinimumSize(w->minimumSize().boundedTo(cap));
        }
    }
    squeezeHeights(cap.height());
    resize(cap);
    return true;
}

void QZDialog::keepOnMonitor()
{
    if (!isWindow() || m_mousePressed || m_placing || m_placesItself) {
        return;
    }
    m_placing = true;
    const QRect before = frameGeometry();
    const QRect area = availableAreaAt(before.center());
    const QSize frame = (before.size() - size()).expandedTo(QSize(0, 0));
    const bool inside = area.contains(before);
    const bool shrunk = fitInto(area.size() - frame);
    QRect now = frameGeometry();
    if (!inside) {
        // Back over the parent window, or the monitor, centre on centre.
        QPoint centre = area.center();
        QWidget *parent = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
        if (parent != nullptr && parent->isVisible() && area.contains(parent->frameGeometry().center())) {
            centre = parent->frameGeometry().center();
        }
        now.moveCenter(centre);
    } else if (shrunk) {
        now.moveCenter(before.center());
    }
    now.moveLeft(std::max(area.left(), std::min(now.left(), area.right() + 1 - now.width())));
    now.moveTop(std::max(area.top(), std::min(now.top(), area.bottom() + 1 - now.height())));
    if (now.topLeft() != before.topLeft()) {
        move(pos() + (now.topLeft() - before.topLeft()));
    }
    m_placing = false;
}

void QZDialog::keepAllOnMonitors()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        QZDialog *dialog = qobject_cast<QZDialog *>(w);
        if (dialog != nullptr && dialog->isVisible()) {
            dialog->keepOnMonitor();
        }
    }
}

void QZDialog::screenAreaChanged()
{
    if (isVisible()) {
        keepOnMonitor();
    }
}

void QZDialog::moveEvent(QMoveEvent *e)
{
    QDialog::moveEvent(e);
    if (isVisible()) {
        keepOnMonitor();
    }
}

namespace {

bool IsCancel(const QPushButton *button)
{
    return button->objectName().contains(QLatin1String("Cancel"), Qt::CaseInsensitive);
}

// The push buttons with a text that layout holds directly, in its order.
std::vector<QPushButton *> RowButtons(QLayout *layout)
{
    std::vector<QPushButton *> buttons;
    for (int i = 0; i < layout->count(); ++i) {
        QPushButton *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
        if (button != nullptr && !button->text().isEmpty()) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

// Moves cancel to the first button's place; the buttons before it move one
// place on.
void PutFirst(QLayout *layout, const std::vector<QPushButton *> &buttons, QPushButton *cancel)
{
    std::vector<QPushButton *> order{cancel};
    for (QPushButton *button : buttons) {
        if (button != cancel) {
            order.push_back(button);
        }
    }
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        // The buttons take each other's places; the spacing between them stays.
        struct Slot {
            int index, stretch;
            Qt::Alignment alignment;
        };
        std::vector<Slot> places;
        for (QPushButton *button : buttons) {
            const int index = box->indexOf(button);
            places.push_back({index, box->stretch(index), box->itemAt(index)->alignment()});
        }
        for (QPushButton *button : buttons) {
            box->removeWidget(button);
        }
        for (size_t i = 0; i < order.size(); ++i) {
            box->insertWidget(places[i].index, order[i], places[i].stretch, places[i].alignment);
        }
        return;
    }
    auto *grid = qobject_cast<QGridLayout *>(layout);
    if (grid == nullptr) {
        return;
    }
    struct Cell {
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Cell> cells;
    for (QPushButton *button : buttons) {
        Cell c{};
        grid->getItemPosition(grid->indexOf(button), &c.row, &c.column, &c.rowSpan, &c.columnSpan);
        cells.push_back(c);
    }
    for (QPushButton *button : buttons) {
        grid->removeWidget(button);
    }
    for (size_t i = 0; i < order.size(); ++i) {
        grid->addWidget(order[i], cells[i].row, cells[i].column, cells[i].rowSpan, cells[i].columnSpan);
    }
}

}  // namespace

void QZDialog::arrangeButtonRows(QWidget *window)
{
    std::vector<QLayout *> layouts;
    if (window->layout() != nullptr) {
        layouts.push_back(window->layout());
    }
    for (QLayout *layout : window->findChildren<QLayout *>()) {
        layouts.push_back(layout);
    }
    for (QLayout *layout : layouts) {
        const std::vector<QPushButton *> buttons = RowButtons(layout);
        if (buttons.size() < 2) {
            continue;
        }
        const auto cancel = std::find_if(buttons.begin(), buttons.end(), IsCancel);
        if (cancel == buttons.end()) {
            continue;
        }
        if (cancel != buttons.begin()) {
            PutFirst(layout, buttons, *cancel);
        }
        QSize least(0, 0);
        QSize most(0, 0);
        for (QPushButton *button : buttons) {
            least = least.expandedTo(button->minimumSize());
            most = most.expandedTo(button->maximumSize());
        }
        for (QPushButton *button : buttons) {
            button->setMinimumSize(least);
            button->setMaximumSize(most);
        }
    }
}
