#include "panel_shadow.h"

#include <QEvent>
#include <QLabel>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRectF>

// Qt's own blur, the one its drop-shadow filter uses (exported by QtWidgets).
Q_DECL_IMPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);

PanelShadow::PanelShadow(QWidget *panel) : QWidget(panel->parentWidget()), m_panel(panel)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    panel->installEventFilter(this);
    follow();
    setVisible(panel->isVisibleTo(parentWidget()));
}

PanelShadow::~PanelShadow() = default;

void PanelShadow::setColor(const QColor &color)
{
    m_color = color;
    m_stale = true;
    update();
}

void PanelShadow::setOffset(const QPoint &offset)
{
    m_offset = offset;
    m_stale = true;
    follow();
}

void PanelShadow::setBlurRadius(qreal radius)
{
    m_radius = radius;
    m_stale = true;
    follow();
}

// The drop-shadow filter's reach around the panel, as one aligned rectangle
// in the panel's coordinates.
static QRect Reach(const QRect &panel, const QPoint &offset, qreal radius)
{
    const QRectF r(panel);
    return r.united(r.translated(offset).adjusted(-radius, -radius, radius, radius)).toAlignedRect();
}

void PanelShadow::follow()
{
    if (m_panel == nullptr) {
        return;
    }
    const QRect reach = Reach(m_panel->rect(), m_offset, m_radius);
    setGeometry(reach.translated(m_panel->pos()));
    stackUnder(m_panel);
    update();
}

bool PanelShadow::textsChanged() const
{
    const QList<QLabel *> labels = m_panel->findChildren<QLabel *>();
    if (labels.size() != m_texts.size()) {
        return true;
    }
    for (const QLabel *label : labels) {
        const auto it = m_texts.constFind(label);
        if (it == m_texts.constEnd() || *it != label->text()) {
            return true;
        }
    }
    return false;
}

void PanelShadow::makeShadow(qreal ratio)
{
    m_texts.clear();
    for (const QLabel *label : m_panel->findChildren<QLabel *>()) {
        m_texts.insert(label, label->text());
    }
    // The panel's picture as the effect took it, moved by the offset, its
    // alpha blurred and filled with the colour.
    const QRect reach = Reach(m_panel->rect(), m_offset, m_radius);
    QImage source(reach.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(ratio);
    source.fill(0);
    m_panel->render(&source, -reach.topLeft(), QRegion(), QWidget::DrawChildren);
    QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
    moved.setDevicePixelRatio(ratio);
    moved.fill(0);
    QPainter mover(&moved);
    mover.setCompositionMode(QPainter::CompositionMode_Source);
    mover.drawImage(m_offset, source);
    mover.end();
    QImage blurred(moved.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(ratio);
    blurred.fill(0);
    QPainter blurrer(&blurred);
    qt_blurImage(&blurrer, moved, m_radius, false, true);
    blurrer.end();
    QPainter tint(&blurred);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(blurred.rect(), m_color);
    tint.end();
    m_shadow = blurred;
    m_stale = false;
    ++m_blurs;
}

bool PanelShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        switch (event->type()) {
            case QEvent::Resize:
            case QEvent::StyleChange:
            case QEvent::PaletteChange:
            case QEvent::Polish:
                m_stale = true;
                follow();
                break;
            case QEvent::Move:
            case QEvent::ZOrderChange:
                follow();
                break;
            case QEvent::Show:
                follow();
                show();
                break;
            case QEvent::Hide:
                hide();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PanelShadow::paintEvent(QPaintEvent *event)
{
    if (m_panel == nullptr || (m_radius <= 0 && m_offset.isNull())) {
        return;
    }
    QPainter painter(this);
    // The pixel ratio of what is painted on: a window's, or a picture's
    // when the panel is rendered into one.
    const QPaintDevice *target = painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target != nullptr ? target->devicePixelRatioF() : devicePixelRatioF();
    // A label's new text has a shadow of its own, and the old one may reach
    // past what the label repaints: the whole shadow is painted again.
    const bool newText = !m_shadow.isNull() && textsChanged();
    if (m_stale || newText || m_shadow.isNull() || m_shadow.devicePixelRatioF() != ratio) {
        makeShadow(ratio);
        if (newText) {
            update();
        }
    }
    // Only the part asked for: a repaint inside the panel is a small one.
    const QRect part = event->rect();
    const qreal r = m_shadow.devicePixelRatioF();
    painter.drawImage(part, m_shadow,
                      QRectF(part.x() * r, part.y() * r, part.width() * r, part.height() * r));
}
