/* The drop shadow of the main window's panels. It draws what
 * QGraphicsDropShadowEffect draws, but blurs the shadow again only when the
 * panel's outline (the alpha of its picture) or the shadow's settings
 * change: a spinner turning inside a panel repaints the panel on every
 * frame, and a fresh blur each time would cost more than the spinner. */
#ifndef PANEL_SHADOW_EFFECT_H
#define PANEL_SHADOW_EFFECT_H

#include <QByteArray>
#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPointF>

#include "nuvi_base.h"

class NUVI_API PanelShadowEffect : public QGraphicsDropShadowEffect {
    Q_OBJECT
public:
    explicit PanelShadowEffect(QObject *parent = nullptr);
    ~PanelShadowEffect() override;

    // Shadows blurred so far (for the tests).
    int blurs() const { return m_blurs; }

protected:
    void draw(QPainter *painter) override;

private:
    QImage m_shadow;
    QByteArray m_outline;  // the alpha the shadow was made from
    QColor m_color;
    QPointF m_offset;
    qreal m_radius = -1;
    int m_blurs = 0;
};

#endif /* PANEL_SHADOW_EFFECT_H */
