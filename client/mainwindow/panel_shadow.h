/* The drop shadow of the main window's panels, as QGraphicsDropShadowEffect
 * draws it, painted by a widget of its own stacked right under the panel.
 * With a graphics effect on the panel, every repaint inside the panel (the
 * share spinner's frames) would render the whole panel again into the
 * effect's picture; here the panel paints as any widget does, and the
 * shadow is blurred again only when the panel's size, style, a label's text
 * or the shadow's settings change. */
#ifndef PANEL_SHADOW_H
#define PANEL_SHADOW_H

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "nuvi_base.h"

class NUVI_API PanelShadow : public QWidget {
    Q_OBJECT
public:
    // The shadow becomes a child of the panel's parent, under the panel.
    explicit PanelShadow(QWidget *panel);
    ~PanelShadow() override;

    void setColor(const QColor &color);
    void setOffset(const QPoint &offset);
    void setBlurRadius(qreal radius);

    // Shadows blurred so far (for the tests).
    int blurs() const { return m_blurs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    void makeShadow(qreal ratio);
    // A label of the panel was added, removed or given another text since
    // the shadow was made.
    bool textsChanged() const;

    QPointer<QWidget> m_panel;
    QImage m_shadow;  // covers this widget, at the last target's pixel ratio
    bool m_stale = true;
    QColor m_color = QColor(63, 63, 63, 180);
    QPoint m_offset = QPoint(8, 8);
    qreal m_radius = 1;
    int m_blurs = 0;
    QHash<const QObject *, QString> m_texts;  // the labels' texts the shadow was made with
};

#endif /* PANEL_SHADOW_H */
