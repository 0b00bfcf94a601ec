/* The share button's loading frames, shown by a small opaque child of the
 * button that covers only the icon's place. Setting the button's icon every
 * frame would repaint the whole button, lay out its label again and repaint
 * the panels under it; a frame here repaints this child alone.
 *
 * Each frame is drawn once per look of the button (its state, text, size,
 * style and pixel ratio) by the button itself, with the frame as its icon,
 * and the icon's place of that picture is kept. While the frames show, the
 * button holds a transparent icon of the frames' size, so its text stays
 * where the icon leaves it.
 *
 * On X11, where the icon's place is opaque and no other widget of the
 * window lies over it, each frame is also kept on the X server as a pixmap
 * and a frame change copies it into the window there: one small request,
 * no repaint through Qt's backing store (whose copy of the place follows
 * whenever Qt paints it anyway). Elsewhere the child repaints. */
#ifndef SHARE_SPINNER_H
#define SHARE_SPINNER_H

#include <QIcon>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include "nuvi_base.h"

class QPushButton;

class NUVI_API ShareSpinner : public QWidget {
    Q_OBJECT
    // A style sheet set on the button without a selector reaches this child
    // too; its icon size is the button's, and a new one is a new look.
    Q_PROPERTY(QSize iconSize READ iconSize WRITE setIconSize)
public:
    // framePaths: the frames' pictures, read here once.
    ShareSpinner(QPushButton *button, const QStringList &framePaths);
    ~ShareSpinner() override;

    // Shows frame index (modulo the frame count) in the button's icon place.
    void showFrame(int index);
    // Hides the frames; the button has no icon again.
    void stop();

    int frameCount() const { return m_frames.size(); }
    // The frame shown, -1 when stopped (for the tests).
    int shownFrame() const { return isVisible() ? m_shown : -1; }
    // The cached picture of the frame shown (for the tests).
    QPixmap shownPicture() const { return m_looks.value(m_shown); }
    // Looks drawn so far (for the tests).
    int looksDrawn() const { return m_looksDrawn; }

    QSize iconSize() const { return m_styleIconSize; }
    void setIconSize(const QSize &size)
    {
        if (size != m_styleIconSize) {
            m_styleIconSize = size;
            ++m_generation;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // What the button's picture depends on, compared before every frame;
    // its style, font, palette (and the style's icon size) count through
    // the events that change them.
    struct Look {
        QString name;
        QString text;
        QSize size;
        qreal ratio = 0;
        unsigned flags = 0;
        unsigned generation = 0;
        bool operator==(const Look &o) const;
    };

    Look currentLook() const;
    void drawLook(const Look &look);
    QImage drawButton(const QIcon &icon, qreal ratio);
    void useBlankIcon();
    void keepOpaque();
    // The X server's copies of the frames (see above).
    void keepOnServer(const QRect &devicePlace);
    void dropServerFrames();
    bool showOnServer();
    bool coveredInWindow() const;

    QPushButton *const m_button;
    QVector<QIcon> m_frames;
    QSize m_frameSize;         // of the first picture
    QIcon m_blank;             // transparent, of the frames' size
    QVector<QPixmap> m_looks;  // each frame's icon place in the current look
    Look m_look;
    bool m_drawn = false;
    bool m_opaque = false;  // the icon's place is opaque in the current look
    unsigned m_generation = 0;  // bumped by style, font and palette changes
    QSize m_styleIconSize;
    int m_shown = 0;
    int m_looksDrawn = 0;
    // X server side: connection, the window the pixmaps were made for,
    // its depth, the pixmaps (one per frame) and a graphics context.
    void *m_xcb = nullptr;
    unsigned m_xWindow = 0;
    unsigned m_xGc = 0;
    QVector<unsigned> m_xFrames;
    QPoint m_xPlace;  // the place in the window's device pixels
};

#endif  // SHARE_SPINNER_H
