/*
 * QZDialog's scale operations. initScale records the unscaled values of the
 * window and its descendants as dynamic properties on the widgets; every
 * rescale starts again from them, so scaling never accumulates rounding.
 * Widgets and layouts created after initScale carry no records and are left
 * alone by the rescale.
 */
#include "qz_dialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTextEdit>
#include <QVariant>

namespace {

// Property names of the recorded values.
const char *const kRootDialog = "RootDialog";
// Holds four size limits packed into a QRect, not an area: minimum width and height as left and
// top, maximum width and height as right and bottom.
const char *const kAllRange = "ALLRANGEL";
const char *const kAllRect = "ALLRECTWIN";
const char *const kAllFont = "ALLWINFONTH";
const char *const kAllMargins = "ALLMARGINS";
const char *const kGridMargins = "QMARGINS";
const char *const kGridSpacing = "HVSPACING";
const char *const kIconSize = "ICONSIZE";
const char *const kItemHeight = "ITEMHEIGHT";
const char *const kCheckIndicator = "INDICATORC";
const char *const kRadioIndicator = "INDICATORL";
const char *const kLastRate = "LASTRATE";
const char *const kFontSize = "FONTSIZE";
// Optional per-button corner radius. initScale does not write it; scalPushButton uses it in place
// of the default when a button carries it.
const char *const kButtonRadius = "RADIOBTN";

constexpr int kMaxWidgetSize = 16777215;
// Serves two tests: rates closer together than this count as equal, and a rate below it counts as
// zero and is replaced by 1.0 before anything is divided by it.
constexpr double kRateEpsilon = 0.001;
constexpr double kIndicatorShare = 0.6;
// Unscaled style sizes of buttons and combo boxes.
constexpr double kDefaultRadius = 4.0;
constexpr double kArrowPadding = 10.0;
constexpr double kArrowSize = 20.0;
// Goes into the combo box sheet as it stands, without being multiplied by the rate.
constexpr int kComboSidePadding = 3;
constexpr double kGrooveHeight = 2.0;

// Drops the fraction toward zero, so a scaled size is not rounded up: 13 * 1.25 = 16.25 gives 16,
// and 17.5 gives 17.
int Trunc(double v)
{
    return static_cast<int>(v);
}

// Rounds to the closest integer with halves going up, also below zero: 7.5 gives 8 and -1.5 gives
// -1.
int Nearest(double v)
{
    return static_cast<int>(std::floor(v + 0.5));
}

// Scales a maximum size without passing Qt's own upper bound. A widget with no maximum has
// 16777215 recorded; at rate 1.5 the product would be about 25 million, so the bound is returned
// and the widget stays unlimited.
int ScaledLimit(int value, double r)
{
    const double scaled = value * r;
    return scaled > kMaxWidgetSize ? kMaxWidgetSize : Trunc(scaled);
}

// Makes the style drop and recompute what it derived for the widget, so that style sheet rules
// depending on changed values take effect.
void Repolish(QWidget *w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// ALLRECTWIN stands for the whole set of records, because initWidgetScale writes them together. A
// property that was never set reads back as an invalid QVariant.
bool IsRecorded(const QWidget *w)
{
    return w->property(kAllRect).isValid();
}

// Stores four independent numbers in a QRect. setCoords keeps them unchanged, so they must be read
// back with left(), top(), right() and bottom(); width() would return right - left + 1.
QRect EdgesRect(int left, int top, int right, int bottom)
{
    QRect r;
    r.setCoords(left, top, right, bottom);
    return r;
}

}  // namespace

void QZDialog::initWidgetScale(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    // Polishing comes before the recording, so that fonts and size limits given by a style sheet
    // are already in force when they are read below.
    Repolish(w);
    w->update();
    w->setProperty(kAllRange, EdgesRect(w->minimumWidth(), w->minimumHeight(), w->maximumWidth(), w->maximumHeight()));
    w->setProperty(kAllRect, w->geometry());
    // pixelSize() is -1 for a font set in points. The scaling methods then find a size below 1 and
    // leave the font size alone.
    w->setProperty(kAllFont, w->font().pixelSize());
    const QMargins m = w->contentsMargins();
    w->setProperty(kAllMargins, EdgesRect(m.left(), m.top(), m.right(), m.bottom()));
}

// Has to run while the dialog still has its unscaled size and after its widgets exist. Another
// call would overwrite the records with the sizes of that moment, and later rescales would
// multiply those.
void QZDialog::initScale()
{
    // Comes before the recording so that the records describe the arrangement this call leaves
    // behind.
    arrangeButtonRows(this);
    setProperty(kRootDialog, true);
    initWidgetScale(this);
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        initWidgetScale(w);
        // From here on the descendants take no focus by Tab or click. A widget that needs it must
        // have its focus policy set again after initScale.
        w->setFocusPolicy(Qt::NoFocus);
    }
    for (QGridLayout *grid : findChildren<QGridLayout *>()) {
        const QMargins m = grid->contentsMargins();
        // Built from x, y, width and height, unlike the EdgesRect records, so scalGridLayout reads
        // the right and bottom margins back through width() and height().
        grid->setProperty(kGridMargins, QRect(m.left(), m.top(), m.right(), m.bottom()));
        grid->setProperty(kGridSpacing, QPoint(grid->horizontalSpacing(), grid->verticalSpacing()));
    }
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // Buttons without an icon get no record, which scalPushButton detects by the invalid
        // property.
        if (!button->icon().isNull()) {
            button->setProperty(kIconSize, button->iconSize());
        }
    }
    for (QComboBox *combo : findChildren<QComboBox *>()) {
        const int height = combo->view() != nullptr ? combo->view()->childrenRect().height() : 0;
        combo->setProperty(kItemHeight, height);
    }
    for (QCheckBox *box : findChildren<QCheckBox *>()) {
        // Kept as a fraction and rounded later: a content height of 32 records 19.2, which
        // scalCheckBox rounds to 19 before it applies the rate.
        box->setProperty(kCheckIndicator, kIndicatorShare * box->contentsRect().height());
    }
    for (QRadioButton *radio : findChildren<QRadioButton *>()) {
        radio->setProperty(kRadioIndicator, kIndicatorShare * radio->contentsRect().height());
    }
    for (QSlider *slider : findChildren<QSlider *>()) {
        // The slider's value refers to the rate in force now, so that rate is remembered as the
        // divisor for the first rescale. Near zero it becomes 1.0, as scalSlider divides by it.
        double rate = getCurrentRate(slider);
        if (std::fabs(rate) < kRateEpsilon) {
            rate = 1.0;
        }
        slider->setProperty(kLastRate, rate);
    }
    for (QLineEdit *edit : findChildren<QLineEdit *>()) {
        edit->setProperty(kFontSize, edit->font().pixelSize());
    }
    for (QTextEdit *edit : findChildren<QTextEdit *>()) {
        edit->setProperty(kFontSize, edit->font().pixelSize());
    }
}

// Applies the current rate to the dialog in two passes: first limits, geometry and fonts of the
// single widgets, then the layouts and the per-type style sheets, which build on or override the
// first pass. Nothing happens when the rate has moved by less than 0.001, so widgets changed in
// between are not refreshed by calling this again.
void QZDialog::resizeWindow()
{
    const double r = getCurrentRate(this);
    if (std::fabs(m_currentRate - r) < kRateEpsilon) {
        return;
    }
    m_currentRate = r;
    unsqueezeHeights();
    const QList<QWidget *> widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // findChildren also descends into dialogs nested in this one. Their widgets have another
        // root and are skipped, so they are not scaled from here.
        if (findRootDialog(w) == this) {
            scalWidget(w);
            Repolish(w);
        }
    }
    scalGridLayout(this);
    scalTextFont(this);
    scalPushButton(this);
    scalCheckBox(this);
    scalComboBox(this);
    scalSlider(this);
    // The dialog is not among its own children, so it needs a call of its own. It comes last, when
    // the limits, margins and fonts inside already have their new sizes.
    scalWidget(this);
    // Larger than its monitor at this rate: shrunk to it.
    const QRect frame = frameGeometry();
    // The window decoration is taken off the available area, because the limit is meant for the
    // client size: with 1920x1040 available, a frame of 800x630 and a client area of 800x600,
    // fitInto gets 1920x1010. expandedTo keeps the decoration from counting as negative.
    fitInto(availableAreaAt(frame.center()).size() - (frame.size() - size()).expandedTo(QSize(0, 0)));
}

void QZDialog::scalWidget(QWidget *w)
{
    if (w == nullptr || findRootDialog(w) != this || !IsRecorded(w)) {
        return;
    }
    const double r = getCurrentRate(w);
    const QRect range = w->property(kAllRange).toRect();
    // The limits change before the geometry because Qt clamps resize and setGeometry to them. A
    // widget fixed at 100 wide could not become 150 at rate 1.5 while its maximum was still 100.
    w->setMaximumHeight(ScaledLimit(range.bottom(), r));
    w->setMinimumHeight(Trunc(range.top() * r));
    w->setMaximumWidth(ScaledLimit(range.right(), r));
    w->setMinimumWidth(Trunc(range.left() * r));

    const QRect rec = w->property(kAllRect).toRect();
    const int width = std::max(0, Trunc(rec.width() * r));
    const int height = std::max(0, Trunc(rec.height() * r));
    // The dialog is only resized, which keeps it where it stands on the screen. For the others the
    // recorded position is relative to the parent and must grow with it.
    if (w == this) {
        resize(width, height);
    } else {
        w->setGeometry(Trunc(rec.x() * r), Trunc(rec.y() * r), width, height);
    }

    const int fontHeight = w->property(kAllFont).toInt();
    // False for a recorded -1 (a font set in points) and for a rate of 0, and the font then stays
    // as it is. A 14 pixel font at 1.25 becomes 17.
    if (fontHeight * r > 0) {
        QFont font = w->font();
        font.setPixelSize(Trunc(fontHeight * r));
        w->ensurePolished();
        w->setFont(font);
    }
}

void QZDialog::scalGridLayout(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    for (QGridLayout *grid : w->findChildren<QGridLayout *>()) {
        // Layouts without a record were created after initScale. Reading their missing margins
        // would yield an empty rectangle and overwrite the real ones.
        if (findRootDialog(grid) != this || !grid->property(kGridMargins).isValid()) {
            continue;
        }
        // A layout is not a widget, so the rate is taken from the dialog.
        const double r = getCurrentRate(this);
        const QRect m = grid->property(kGridMargins).toRect();
        grid->setContentsMargins(Trunc(m.x() * r), Trunc(m.y() * r), Trunc(m.width() * r), Trunc(m.height() * r));
        const QPoint spacing = grid->property(kGridSpacing).toPoint();
        // Spacing is rounded while margins are truncated: at rate 1.25 a spacing of 6 gives 7.5
        // and becomes 8, but a margin of 6 becomes 7.
        grid->setVerticalSpacing(Nearest(spacing.y() * r));
        grid->setHorizontalSpacing(Nearest(spacing.x() * r));
    }
}

void QZDialog::scalTextFont(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    for (QLabel *label : w->findChildren<QLabel *>()) {
        if (findRootDialog(label) != this || !IsRecorded(label)) {
            continue;
        }
        const double r = getCurrentRate(label);
        const int f = Trunc(label->property(kAllFont).toInt() * r);
        if (f > 0) {
            // Replaces the label's whole own style sheet. Colours or other rules for a label must
            // therefore come from a parent's or the application's sheet to survive a rescale.
            label->setStyleSheet(QStringLiteral("font-size: %1px;").arg(f));
        }
        const QRect m = label->property(kAllMargins).toRect();
        if (!m.isEmpty()) {
            // The record was made by EdgesRect, so right() and bottom() are the margins
            // themselves.
            label->setContentsMargins(Trunc(m.left() * r), Trunc(m.top() * r), Trunc(m.right() * r),
                                      Trunc(m.bottom() * r));
        }
        Repolish(label);
    }
    // Shared by line edits and text edits, whose size is read from FONTSIZE rather than from the
    // general font record. A result below 1 sets no sheet and leaves the present one in place.
    auto scaleFontSize = [this](QWidget *edit) {
        if (findRootDialog(edit) != this || !IsRecorded(edit)) {
            return;
        }
        const double r = getCurrentRate(edit);
        const int f = Trunc(edit->property(kFontSize).toInt() * r);
        if (f > 0) {
            edit->setStyleSheet(QStringLiteral("font-size: %1px;").arg(f));
        }
        Repolish(edit);
    };
    for (QLineEdit *edit : w->findChildren<QLineEdit *>()) {
        scaleFontSize(edit);
    }
    for (QTextEdit *edit : w->findChildren<QTextEdit *>()) {
        scaleFontSize(edit);
    }
}

void QZDialog::scalPushButton(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    for (QPushButton *button : w->findChildren<QPushButton *>()) {
        if (findRootDialog(button) != this || !IsRecorded(button)) {
            continue;
        }
        const double r = getCurrentRate(button);
        const int f = Trunc(button->property(kAllFont).toInt() * r);
        // A button without a recorded icon size scales the invalid size -1 x -1.
        const QVariant iconRecord = button->property(kIconSize);
        const QSize icon = iconRecord.isValid() ? iconRecord.toSize() : QSize();
        const int iconWidth = Nearest(icon.width() * r);
        const int iconHeight = Nearest(icon.height() * r);
        const QVariant radiusRecord = button->property(kButtonRadius);
        // Without a RADIOBTN property the default of 4 applies, which gives 5 at rate 1.25.
        const int radius = radiusRecord.isValid() ? Trunc(radiusRecord.toInt() * r) : Trunc(kDefaultRadius * r);
        QString style;
        // With no usable pixel size the sheet leaves font-size out, so the font comes from
        // elsewhere instead of being set to zero or less.
        if (f < 1) {
            style = QStringLiteral("qproperty-iconSize:%1px %2px;border-radius: %3px;")
                        .arg(iconWidth)
                        .arg(iconHeight)
                        .arg(radius);
        } else {
            style = QStringLiteral("qproperty-iconSize:%1px %2px;font-size: %3px;border-radius: %4px;")
                        .arg(iconWidth)
                        .arg(iconHeight)
                        .arg(f)
                        .arg(radius);
        }
        button->setStyleSheet(style);
        // qproperty- values are applied when the style polishes the button, which is when the new
        // icon size reaches it.
        Repolish(button);
    }
}

void QZDialog::scalCheckBox(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    // Builds the sheet for either button kind; the class name passed in becomes the selector. When
    // the font size is below 1 only the indicator rule is returned.
    auto styleFor = [](const char *kind, int f, int i) {
        const QString indicator =
            QStringLiteral("%1::indicator{width: %2px;height: %3px;}").arg(QLatin1String(kind)).arg(i).arg(i);
        if (f < 1) {
            return indicator;
        }
        return QStringLiteral("%1{font-size:%2px;}").arg(QLatin1String(kind)).arg(f) + indicator;
    };
    for (QCheckBox *box : w->findChildren<QCheckBox *>()) {
        if (findRootDialog(box) != this || !IsRecorded(box)) {
            continue;
        }
        const double r = getCurrentRate(box);
        // Rounds the record first and truncates after scaling: 19.2 becomes 19, and 19 * 1.5 =
        // 28.5 becomes 28. Width and height share the result, so the indicator stays square.
        const int i = Trunc(Nearest(box->property(kCheckIndicator).toDouble()) * r);
        const int f = Trunc(box->property(kAllFont).toInt() * r);
        box->setStyleSheet(styleFor("QCheckBox", f, i));
        Repolish(box);
    }
    for (QRadioButton *radio : w->findChildren<QRadioButton *>()) {
        if (findRootDialog(radio) != this || !IsRecorded(radio)) {
            continue;
        }
        const double r = getCurrentRate(radio);
        const int i = Trunc(Nearest(radio->property(kRadioIndicator).toDouble()) * r);
        const int f = Trunc(radio->property(kAllFont).toInt() * r);
        radio->setStyleSheet(styleFor("QRadioButton", f, i));
        Repolish(radio);
    }
}

void QZDialog::scalComboBox(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    for (QComboBox *combo : w->findChildren<QComboBox *>()) {
        if (findRootDialog(combo) != this || !IsRecorded(combo)) {
            continue;
        }
        // The box is editable only while its sheet is being set. Since setEditable(false) follows
        // below, each combo box handled here ends up non-editable, whatever it was before.
        combo->setEditable(true);
        const double r = getCurrentRate(combo);
        const int h = Trunc(combo->property(kItemHeight).toInt() * r);
        const int f = Trunc(combo->property(kAllFont).toInt() * r);
        const int radius = Trunc(kDefaultRadius * r);
        const int arrowPadding = Trunc(kArrowPadding * r);
        const int arrowSize = Trunc(kArrowSize * r);
        // Rules common to both variants below. At rate 1.5 the arrow is 30 pixels square with 15
        // pixels of padding, and the item height is the recorded one times the rate.
        const QString tail =
            QStringLiteral("QAbstractItemView::item:selected{color: #0D94FF;background-color: #E6F7FF;}") +
            QStringLiteral("QComboBox::down-arrow{padding-right: %1px;width: %2px;height:%3px;}")
                .arg(arrowPadding)
                .arg(arrowSize)
                .arg(arrowSize) +
            QStringLiteral("QAbstractItemView::item{height: %1px;}").arg(h);
        QString style;
        if (f >= 1) {
            style = QStringLiteral("QComboBox{background-color: #FFFFFF;font-size:%1px;border-radius: %2px;"
                                   "color: #333333;padding: 1px %3px 1px %4px;}")
                        .arg(f)
                        .arg(radius)
                        .arg(kComboSidePadding)
                        .arg(kComboSidePadding) +
                    QStringLiteral("QComboBox:disabled{background-color: #FAFAFA;font-size:%1px;border-radius: %2px;"
                                   "color: #999999;padding: 1px %3px 1px %4px;}")
                        .arg(f)
                        .arg(radius)
                        .arg(kComboSidePadding)
                        .arg(kComboSidePadding) +
                    QStringLiteral("QAbstractItemView{font-size:%1px;border-radius: %2px;}").arg(f).arg(radius) + tail;
        } else {
            style = QStringLiteral("QComboBox{background-color: #FFFFFF;border-radius: %1px;color: #333333;"
                                   "padding: 1px %2px 1px %3px;}")
                        .arg(radius)
                        .arg(kComboSidePadding)
                        .arg(kComboSidePadding) +
                    QStringLiteral("QAbstractItemView{border-radius: %1px;}").arg(radius) + tail;
        }
        combo->setStyleSheet(style);
        combo->setEditable(false);
        Repolish(combo);
    }
}

// Widens the slider by m on both sides and insets the groove by the same m, so the handle has room
// at the ends while the groove keeps the scaled recorded width. For a record of 200x20 at x 10 and
// both rates 1.5: m = 13, W = 326, x = 2, and the groove runs from 15 over 300 pixels.
void QZDialog::styleHorizontalSlider(QSlider *slider, double r, double handleRate)
{
    const QRect rec = slider->property(kAllRect).toRect();
    const double H = rec.height();
    const int g = Trunc(kGrooveHeight * r);
    const int k = Trunc(H * 0.5 * handleRate);
    const int m = Trunc((H * 0.5 - 1) * handleRate);
    const int handleWidth = Trunc(H * handleRate + g);
    const int W = Trunc(rec.width() * r + 2 * m);
    const int height = std::max(1, Trunc(rec.height() * r));
    // The range follows the widget's width in pixels, so a value means something only together
    // with its rate. setRange also clamps the present value, which is why scalSlider reads it
    // beforehand.
    slider->setRange(0, W);
    slider->setGeometry(Trunc(rec.x() * r - m), Trunc(rec.y() * r), std::max(1, W), height);
    const QString style =
        QStringLiteral("QSlider::groove:horizontal{ height: %1px; left: %2px; right: %3px; }").arg(g).arg(m).arg(m) +
        QStringLiteral("QSlider::handle:horizontal{ width: %1px; margin: -%3px -%4px -%5px -%6px; }")
            .arg(handleWidth)
            .arg(k)
            .arg(k)
            .arg(k)
            .arg(k);
    slider->setStyleSheet(style);
}

void QZDialog::scalSlider(QWidget *w)
{
    if (w == nullptr) {
        return;
    }
    for (QSlider *slider : w->findChildren<QSlider *>()) {
        // Must run after scalWidget, which gives the slider its plain scaled geometry;
        // styleHorizontalSlider then replaces that with the widened one.
        if (findRootDialog(slider) != this || !IsRecorded(slider)) {
            continue;
        }
        // Vertical sliders keep the geometry from scalWidget, and their range and value stay
        // untouched.
        if (slider->orientation() != Qt::Horizontal) {
            Repolish(slider);
            continue;
        }
        const double r = getCurrentRate(slider);
        double last = slider->property(kLastRate).toDouble();
        if (std::fabs(last) < kRateEpsilon) {
            qInfo() << " lastrate : " << last;
            last = 1.0;
        }
        // The value is the user's, so it is carried over from the previous rate instead of a
        // record. It is read before the range changes: going from 1.5 to 1.0, 300 becomes 200, but
        // a new maximum of 218 would first cut it to 218 and yield 145.
        const int value = Trunc(slider->value() * r / last);
        slider->setProperty(kLastRate, r);

        styleHorizontalSlider(slider, r, r);
        slider->setValue(value);
        Repolish(slider);
    }
}
