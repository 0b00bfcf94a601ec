/* The share button's loading frames in a child of the button that covers
 * only the icon's place (see share_spinner.h). */
#include "share_spinner.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <qpa/qplatformnativeinterface.h>

#include <cmath>

#include <xcb/xcb.h>

namespace {

// Button states that can change how the style paints it, one bit each, so that a Look compares
// them all as a single number.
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
    // Both pictures must be 32-bit and of one size, as the loops take their bounds from a alone.
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) {
                // An empty box joined with a pixel becomes that pixel, then grows: differences at
                // (3,4) and (10,6) give a box 8 wide and 3 high.
                box |= QRect(x, y, 1, 1);
            }
        }
    }
}

// Expects a 32-bit picture. One without pixels counts as opaque.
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

// Any field that differs makes showFrame() draw every frame again, so whatever changes the
// button's picture has to be part of Look.
bool ShareSpinner::Look::operator==(const Look &o) const
{
    return name == o.name && text == o.text && size == o.size && ratio == o.ratio && flags == o.flags &&
           generation == o.generation;
}

ShareSpinner::ShareSpinner(QPushButton *button, const QStringList &framePaths) : QWidget(button), m_button(button)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Without this the child would take the clicks and hover meant for the button under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_frames.reserve(framePaths.size());
    for (const QString &path : framePaths) {
        const QPixmap picture(path);
        // A path that fails to load gives an empty size, so the first picture that loads sets it.
        // If none does, the size stays empty and showFrame() does nothing.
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
    // The X pixmaps belong to no Qt object, so nothing else would free them while the connection
    // lives.
    dropServerFrames();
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
    // Stands for style, font and palette, which are not compared themselves: eventFilter() counts
    // their changes.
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
    // Empty flags leave out the children, so this spinner does not end up in its own frames, and
    // the window background, so see-through parts stay transparent. The button keeps the icon it
    // was given; drawLook() puts the blank one back.
    m_button->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    return picture;
}

void ShareSpinner::useBlankIcon()
{
    // Setting an icon makes the button repaint, so it is done only when another icon is there.
    if (m_button->icon().cacheKey() != m_blank.cacheKey()) {
        m_button->setIcon(m_blank);
    }
}

// Paints the whole button once per frame and keeps just the icon's place of each picture. That is
// slow, so showFrame() calls it only for a new look.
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
        // Two colours, because one could match the button: on a black button the black icon
        // differs nowhere, but the white one does.
        AddDifference(drawButton(Filled(m_frameSize, Qt::black), ratio), blank, box);
        AddDifference(drawButton(Filled(m_frameSize, Qt::white), ratio), blank, box);
    }
    // The button shows no icon at all. m_looks stays empty, and paintEvent() then draws nothing.
    if (box.isEmpty()) {
        useBlankIcon();
        setGeometry(QRect());
        return;
    }
    // Rounded outwards to whole widget units, with +1 because right() is the last pixel inside. At
    // ratio 1.5, device pixels 10 to 20 give left 6 and right 14; back in device pixels that is 9
    // with width 12, which still covers them.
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
        // One see-through frame is enough to make the whole set count as not opaque.
        opaque = opaque && Opaque(part);
        m_looks.append(QPixmap::fromImage(part));
    }
    useBlankIcon();
    // Where the button lets what is under it show through, Qt paints that
    // first; else only this child is painted.
    m_opaque = opaque;
    setGeometry(place);
    raise();
    dropServerFrames();
    // The server's copy replaces pixels without blending, hence opaque only; a whole ratio puts
    // each widget position on an exact device pixel.
    if (opaque && ratio == std::floor(ratio)) {
        keepOnServer(devicePlace);
    }
}

// Uploads the frames as X pixmaps. Each early return leaves m_xFrames empty, so showOnServer()
// reports false and Qt paints instead. The frames are appended, so dropServerFrames() has to run
// first.
void ShareSpinner::keepOnServer(const QRect &devicePlace)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QWidget *top = window();
    if (native == nullptr || QGuiApplication::platformName() != QLatin1String("xcb") || top->windowHandle() == nullptr) {
        return;
    }
    auto *c = static_cast<xcb_connection_t *>(native->nativeResourceForIntegration(QByteArrayLiteral("connection")));
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        return;
    }
    const auto window = static_cast<xcb_window_t>(top->internalWinId());
    // Waits for the server's answer, which is acceptable once per look but not per frame. The
    // depth is needed because xcb_copy_area works only between drawables of equal depth.
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (geometry == nullptr) {
        return;
    }
    const uint8_t depth = geometry->depth;
    free(geometry);
    // Frames go up as 32-bit pixels, least significant byte first, as a
    // premultiplied ARGB32 image holds them on this machine.
    const xcb_setup_t *setup = xcb_get_setup(c);
    bool fits = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    bool formatFound = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            formatFound = it.data->bits_per_pixel == 32;
        }
    }
    if (!fits || !formatFound) {
        return;
    }
    m_xcb = c;
    m_xWindow = window;
    m_xGc = xcb_generate_id(c);
    // Otherwise every copy would bring back an exposure event and wake the event loop.
    const uint32_t noExposures = 0;
    xcb_create_gc(c, m_xGc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    for (const QPixmap &frame : m_looks) {
        const QImage image = frame.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, depth, pixmap, window, static_cast<uint16_t>(image.width()),
                          static_cast<uint16_t>(image.height()));
        // At 32 bits per pixel the image's rows have no padding, so its bytes are already laid out
        // as the server expects them.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, m_xGc, static_cast<uint16_t>(image.width()),
                      static_cast<uint16_t>(image.height()), 0, 0, 0, depth, static_cast<uint32_t>(image.sizeInBytes()),
                      image.constBits());
        m_xFrames.append(pixmap);
    }
    m_xPlace = devicePlace.topLeft();
    xcb_flush(c);
}

void ShareSpinner::dropServerFrames()
{
    auto *c = static_cast<xcb_connection_t *>(m_xcb);
    // On a broken connection the ids are just forgotten. When nothing was uploaded m_xcb is null
    // and only the fields are reset.
    if (c != nullptr && xcb_connection_has_error(c) == 0) {
        for (const unsigned pixmap : m_xFrames) {
            xcb_free_pixmap(c, pixmap);
        }
        xcb_free_gc(c, m_xGc);
        xcb_flush(c);
    }
    m_xFrames.clear();
    m_xcb = nullptr;
    m_xWindow = 0;
    m_xGc = 0;
}

// Another widget of the window over the place, or the place clipped by an
// ancestor: the X server would draw over that widget or past the clip.
bool ShareSpinner::coveredInWindow() const
{
    QRect area = rect();
    // Climbs to the top-level window, moving area into each parent's coordinates on the way: a
    // place at (5,5) in a button at (20,10) becomes (25,15) in the button's parent.
    for (const QWidget *w = this; !w->isWindow(); w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        area.translate(w->pos());
        if (!parent->rect().contains(area)) {
            return true;
        }
        const QObjectList &siblings = parent->children();
        // children() is in stacking order, so only siblings after w can lie above it.
        for (int i = siblings.indexOf(const_cast<QWidget *>(w)) + 1; i < siblings.size(); ++i) {
            const auto *sibling = qobject_cast<const QWidget *>(siblings.at(i));
            if (sibling != nullptr && !sibling->isWindow() && sibling->isVisible() &&
                sibling->geometry().intersects(area)) {
                return true;
            }
        }
    }
    return false;
}

// Copies the ready pixmap straight into the window, past Qt's own painting. False means that
// nothing was drawn and the caller has to paint.
bool ShareSpinner::showOnServer()
{
    QWidget *top = window();
    if (m_xFrames.isEmpty()) {
        return false;
    }
    if (static_cast<unsigned>(top->internalWinId()) != m_xWindow) {
        // The window was made again (new flags): the next frame draws the
        // look again, for the new window.
        m_drawn = false;
        return false;
    }
    // The sizes differ when the latest look gave no pictures but older pixmaps are still held.
    if (m_xFrames.size() != m_looks.size() || m_shown >= m_xFrames.size() || !isVisible() || coveredInWindow()) {
        return false;
    }
    auto *c = static_cast<xcb_connection_t *>(m_xcb);
    if (xcb_connection_has_error(c) != 0) {
        return false;
    }
    const qreal ratio = m_look.ratio;
    // The copy goes to the top-level window in device pixels: (12,30) at ratio 2 becomes (24,60).
    const QPoint at = mapTo(top, QPoint(0, 0)) * ratio;
    const QSize size = m_looks.at(m_shown).size();
    xcb_copy_area(c, m_xFrames.at(m_shown), m_xWindow, m_xGc, 0, 0, static_cast<int16_t>(at.x()),
                  static_cast<int16_t>(at.y()), static_cast<uint16_t>(size.width()),
                  static_cast<uint16_t>(size.height()));
    xcb_flush(c);
    return true;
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
    // Wraps both ways, as % keeps the sign in C++: with 8 frames, 9 gives 1, and -1 gives (-1 + 8)
    // % 8 = 7.
    m_shown = ((index % count) + count) % count;
    const Look look = currentLook();
    if (!m_drawn || !(look == m_look)) {
        drawLook(look);
    }
    // Needed even when the look is unchanged: stop() leaves the button with a null icon, and
    // drawLook() is skipped then.
    useBlankIcon();
    const bool wasHidden = isHidden();
    if (wasHidden) {
        show();
    }
    // After show(), since showing can polish the widget and clear the attribute.
    keepOpaque();
    // A spinner just shown has its first frame painted by Qt, without trying the server copy.
    if (wasHidden || !showOnServer()) {
        // Painted now, within the timer's turn of the event loop, rather
        // than from a posted update request that wakes the loop once more.
        repaint();
    }
}

void ShareSpinner::stop()
{
    // The drawn frames are kept, so a later showFrame() with the same look can use them at once.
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
            // Only counted here; the drawing waits for the next showFrame(), so several changes in
            // a row cost one redraw.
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
    // The pixmap carries its own pixel ratio, so drawn at the origin it fills the widget without
    // scaling.
    painter.drawPixmap(0, 0, m_looks.at(m_shown));
}
