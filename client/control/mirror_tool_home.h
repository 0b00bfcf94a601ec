/*
 * MirrorToolHome: the small disc that stands in for the mirror tool bar
 * while it is shrunk. Its one button brings the bar back (side mode) or
 * leaves mirroring (exit mode). Dragged like the tool bar.
 */
#ifndef MIRROR_TOOL_HOME_H
#define MIRROR_TOOL_HOME_H

#include <QPoint>
#include <QRect>

#include "mirror_tool_drag.h"
#include "qz_dialog.h"
#include "ui_mirror_tool_home.h"

class QKeyEvent;

class NUVI_API MirrorToolHome : public QZDialog, public Ui::MirrorToolHomeClass {
    Q_OBJECT
public:
    explicit MirrorToolHome(QWidget *parent);
    ~MirrorToolHome() override;

    // Placement as the tool bar's.
    void placeAt(const QRect &bounds, const QPoint &anchor, bool flag);
    // Mode of the button; applyExitMode makes its look follow.
    void setExitMode(bool on);
    void applyExitMode();
    void applyPanelStyle();

    // Position after the last placement by the owner or the last release.
    QPoint m_lastPos;

signals:
    void signalHomeButton();
    void signalPos(QPoint pos, bool update);
    void signalShowNormal(QKeyEvent *event);
    void signalStartMirrorTime();
    void signalExitMirror();

public slots:
    void on_pushButtonMirrorSide_clicked();
    // The home tool keeps its pixel size on every screen.
    void resizeWindow() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class MirrorToolDrag;

    MirrorToolDrag m_drag;
    bool m_exitMode = false;
};

#endif /* MIRROR_TOOL_HOME_H */
