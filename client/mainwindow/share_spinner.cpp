/* The share button's loading frames in a child of the button that covers
 * only the icon's place (see share_spinner.h). */
#include "share_spinner.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <cmath>

namespace {

enum LookFlag : unsigned {
    kEnabled = 1u << 0,
    kUnderMouse = 1u << 1,
    kDown = 1u << 2,
    kFocus = 1u << 3,
    kChecked = 1u << 4,
    kActiveWindow = 1u << 5,
    kDefault = 1u << 6,
    kFlat = 1u << 7,
    kRightToLeft = 1u << 8,
};

// The device pixels where a and b differ, added to box.
void AddDifference(const QImage &a, const QImage &b, QRect &box)
{
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
}

bool Opaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

QIcon Filled(const QSize &size, const QColor &color)
{
    QPixmap picture(size);
    picture.fill(color);
    return QIcon(picture);
}

}  // namespace

bool ShareSpinner::Look::operator==(const Look &o) const
{
    return name == o.name && text == o.text && size == o.size && ratio == o.ratio && flags == o.flags &&
           generation == o.generation;
}

ShareSpinner::ShareSpinner(QPushButton *button, const QStringList &framePaths) : QWidget(button), m_button(button)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_frames.reserve(framePaths.size());
    for (const QString &path : framePaths) {
        const QPixmap picture(path);
        if (m_frameSize.isEmpty()) {
            m_frameSize = picture.size();
        }
        m_frames.append(QIcon(picture));
    }
    m_blank = Filled(m_frameSize, Qt::transparent);
    m_button->installEventFilter(this);
    hide();
}

ShareSpinner::~ShareSpinner()
{
    m_button->removeEventFilter(this);
}

ShareSpinner::Look ShareSpinner::currentLook() const
{
    Look look;
    look.name = m_button->objectName();
    look.text = m_button->text();
    look.size = m_button->size();
    look.ratio = m_button->devicePixelRatioF();
    const std::pair<bool, LookFlag> flags[] = {
        {m_button->isEnabled(), kEnabled},
        {m_button->underMouse(), kUnderMouse},
        {m_button->isDown(), kDown},
        {m_button->hasFocus(), kFocus},
        {m_button->isChecked(), kChecked},
        {m_button->isActiveWindow(), kActiveWindow},
        {m_button->isDefault(), kDefault},
        {m_button->isFlat(), kFlat},
        {m_button->layoutDirection() == Qt::RightToLeft, kRightToLeft},
    };
    for (const auto &f : flags) {
        if (f.first) {
            look.flags |= f.second;
        }
    }
    look.generation = m_generation;
    return look;
}

// The button as it paints itself with icon, without what lies under it.
QImage ShareSpinner::drawButton(const QIcon &icon, qreal ratio)
{
    QImage picture(m_button->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    m_button->setIcon(icon);
    m_button->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    return picture;
}

void ShareSpinner::useBlankIcon()
{
    if (m_button->icon().cacheKey() != m_blank.cacheKey()) {
        m_button->setIcon(m_blank);
    }
}

void ShareSpinner::drawLook(const Look &look)
{
    m_look = look;
    m_drawn = true;
    ++m_looksDrawn;
    m_looks.clear();
    const qreal ratio = look.ratio;
    // The icon's place: where an opaque icon of the frames' size differs
    // from the transparent one, in device pixels, then in the button's.
    const QImage blank = drawButton(m_blank, ratio);
    QRect box;
    if (!m_frameSize.isEmpty()) {
        AddDifference(drawButton(Filled(m_frameSize, Qt::black), ratio), blank, box);
        AddDifference(drawButton(Filled(m_frameSize, Qt::white), ratio), blank, box);
    }
    if (box.isEmpty()) {
        useBlankIcon();
        setGeometry(QRect());
        return;
    }
    const int left = static_cast<int>(std::floor(box.left() / ratio));
    const int top = static_cast<int>(std::floor(box.top() / ratio));
    const int right = static_cast<int>(std::ceil((box.right() + 1) / ratio));
    const int bottom = static_cast<int>(std::ceil((box.bottom() + 1) / ratio));
    const QRect place(left, top, right - left, bottom - top);
    const QRect devicePlace(qRound(place.left() * ratio), qRound(place.top() * ratio),
                            qRound(place.width() * ratio), qRound(place.height() * ratio));
    bool opaque = true;
    m_looks.reserve(m_frames.size());
    for (const QIcon &frame : m_frames) {
        QImage part = drawButton(frame, ratio).copy(devicePlace);
        part.setDevicePixelRatio(ratio);
        opaque = opaque && Opaque(part);
        m_looks.append(QPixmap::fromImage(part));
    }
    useBlankIcon();
    // Where the button lets what is under it show through, Qt paints that
    // first; else only this child is painted.
    m_opaque = opaque;
    setGeometry(place);
    raise();
}

// The style sheet's polish clears the opaque attribute of widgets it has a
// rule for, so it is set again whenever it differs.
void ShareSpinner::keepOpaque()
{
    if (testAttribute(Qt::WA_OpaquePaintEvent) != m_opaque) {
        setAttribute(Qt::WA_OpaquePaintEvent, m_opaque);
    }
}

void ShareSpinner::showFrame(int index)
{
    if (m_frames.isEmpty() || m_frameSize.isEmpty()) {
        return;
    }
    const int count = m_frames.size();
    m_shown = ((index % count) + count) % count;
    const Look look = currentLook();
    if (!m_drawn || !(look == m_look)) {
        drawLook(look);
    }
    useBlankIcon();
    if (isHidden()) {
        show();
    }
    keepOpaque();
    // Painted now, within the timer's turn of the event loop, rather than
    // from a posted update request that wakes the loop once more.
    repaint();
}

void ShareSpinner::stop()
{
    hide();
    m_button->setIcon(QIcon());
}

bool ShareSpinner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_button) {
        switch (event->type()) {
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::Polish:
            ++m_generation;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShareSpinner::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    if (m_shown < 0 || m_shown >= m_looks.size()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_looks.at(m_shown));
}
