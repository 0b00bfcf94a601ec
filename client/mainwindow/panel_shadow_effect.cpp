#include "panel_shadow_effect.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <cstring>

// Qt's own blur, the one its drop-shadow filter uses (exported by QtWidgets).
Q_DECL_IMPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                int transposed = 0);

namespace {

// The alpha of every pixel, row by row, with the size and pixel ratio in front.
QByteArray Outline(const QImage &picture)
{
    const int w = picture.width();
    const int h = picture.height();
    QByteArray out;
    out.resize(static_cast<int>(sizeof(int) * 2 + sizeof(qreal)) + w * h);
    char *at = out.data();
    const qreal ratio = picture.devicePixelRatioF();
    std::memcpy(at, &w, sizeof(int));
    std::memcpy(at + sizeof(int), &h, sizeof(int));
    std::memcpy(at + 2 * sizeof(int), &ratio, sizeof(qreal));
    at += 2 * sizeof(int) + sizeof(qreal);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *at++ = static_cast<char>(qAlpha(line[x]));
        }
    }
    return out;
}

}  // namespace

PanelShadowEffect::PanelShadowEffect(QObject *parent) : QGraphicsDropShadowEffect(parent)
{
}

PanelShadowEffect::~PanelShadowEffect() = default;

void PanelShadowEffect::draw(QPainter *painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    // In device coordinates, as the base draws: no scaling of the picture.
    QPoint at;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
    if (source.isNull()) {
        return;
    }
    QImage picture = source.toImage();
    if (picture.format() != QImage::Format_ARGB32_Premultiplied && picture.format() != QImage::Format_ARGB32) {
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QByteArray outline = Outline(picture);
    if (m_shadow.isNull() || outline != m_outline || color() != m_color || offset() != m_offset ||
        blurRadius() != m_radius) {
        // The shadow as the drop-shadow filter makes it: the picture moved
        // by the offset, its alpha blurred, filled with the colour.
        QImage moved(source.size(), QImage::Format_ARGB32_Premultiplied);
        moved.setDevicePixelRatio(source.devicePixelRatioF());
        moved.fill(0);
        QPainter mover(&moved);
        mover.setCompositionMode(QPainter::CompositionMode_Source);
        mover.drawPixmap(offset(), source);
        mover.end();
        QImage blurred(moved.size(), QImage::Format_ARGB32_Premultiplied);
        blurred.setDevicePixelRatio(source.devicePixelRatioF());
        blurred.fill(0);
        QPainter blurrer(&blurred);
        qt_blurImage(&blurrer, moved, blurRadius(), false, true);
        blurrer.end();
        QPainter tint(&blurred);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(blurred.rect(), color());
        tint.end();
        m_shadow = blurred;
        m_outline = std::move(outline);
        m_color = color();
        m_offset = offset();
        m_radius = blurRadius();
        ++m_blurs;
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(at, m_shadow);
    painter->drawPixmap(at, source);
    painter->setWorldTransform(restore);
}
