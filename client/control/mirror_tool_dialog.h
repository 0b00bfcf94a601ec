/*
 * MirrorToolDialog: the vertical tool bar floating over the mirror show
 * window: shrink, home, back, annotation, more tools, reverse control and
 * exit. It can be dragged inside the mirror window; the click that ends a
 * drag is swallowed. Home, back and annotation go to the controller, the
 * rest are signals for the mirror show window.
 */
#ifndef MIRROR_TOOL_DIALOG_H
#define MIRROR_TOOL_DIALOG_H

#include <QPoint>
#include <QRect>

#include "mirror_tool_drag.h"
#include "qz_dialog.h"
#include "share_service_controller.h"
#include "ui_mirror_tool_dialog.h"

class QKeyEvent;

class NUVI_API MirrorToolDialog : public QZDialog, public Ui::MirrorToolDialogClass {
    Q_OBJECT
public:
    MirrorToolDialog(device::nuvi::ShareServiceController *controller, QWidget *parent);
    ~MirrorToolDialog() override;

    // Moves the bar inside bounds, centred on anchor where possible, and
    // emits signalPos with the bar's centre and flag.
    void placeAt(const QRect &bounds, const QPoint &anchor, bool flag);
    // Looks of the annotation, home and back buttons; the enable flags stay.
    void SetMarkStatus(bool on);
    void SetHomeStatus(bool on);
    void SetBackStatus(bool on);
    // Look of the reverse-control button: on, off, or unavailable.
    void setReverseControlStyle(bool on);
    void setReverseControlUnavailableStyle();
    void setReverseControlEnabled(bool on);
    // Style sheets of the panel and of the shrink area.
    void applyPanelStyle();

    // Written by the mirror show window from the endpoint's states.
    int m_markEnabled = 1;
    int m_homeEnabled = 1;
    int m_backEnabled = 1;
    // Position after the last placement by the owner or the last release.
    QPoint m_lastPos;

signals:
    void signalShrinkButton();
    void signalMoreButton();
    void signalReverseControlButton();
    void signalExitMirror();
    void signalPos(QPoint pos, bool update);
    void signalGetAnnotationState();
    void signalShowNormal(QKeyEvent *event);
    void signalStartMirrorTime();

public slots:
    void on_pushButtonMirrorShrinking_clicked();
    void on_pushButtonMirrorMore_clicked();
    void on_pushButtonMirrorMark_clicked();
    void on_pushButtonMirrorBack_clicked();
    void on_pushButtonMirrorHome_clicked();
    void on_pushButtonReverseControl_clicked();
    void on_pushButtonMirrorExit_clicked();
    // The bar keeps its pixel size on every screen.
    void resizeWindow() override;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    friend class MirrorToolDrag;

    device::nuvi::ShareServiceController *m_controller = nullptr;
    MirrorToolDrag m_drag;
};

#endif /* MIRROR_TOOL_DIALOG_H */
