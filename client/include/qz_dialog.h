/*
 * QZDialog: base class of every window of the graphical program. It makes a
 * QDialog frameless with a visible panel of the form (the box), drags the
 * window with the left button, keeps combo-box pop-ups frameless beside their
 * combo box, keeps the window sized to its box, and rescales the window to
 * its screen's logical DPI (the scale operations live in qz_dialog_scale.cpp).
 *
 * Construction order of a derived window: QZDialog(parent), setupUi,
 * initWindowStyle(box, layout), own window flags, further widgets (with
 * initComboBoxView), initScale() last; input widgets get their focus policy
 * again after initScale, which sets every child to Qt::NoFocus.
 */
#ifndef QZ_DIALOG_H
#define QZ_DIALOG_H

#include <QDialog>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vector>

#include "commen_method.h"
#include "share_app_types.h"

// Windows pass screen records through queued signals under this name.
using ShareAppScreenInfo = device::nuvi::ShareAppScreenInfo;
Q_DECLARE_METATYPE(ShareAppScreenInfo)

class QComboBox;
class QLabel;
class QLayout;
class QSlider;

class NUVI_API QZDialog : public QDialog, public CommenMethod {
    Q_OBJECT
public:
    explicit QZDialog(QWidget *parent = nullptr);
    ~QZDialog() override;

    // Records the unscaled geometry, limits, fonts and margins of the window
    // and every descendant as dynamic properties; applies no scale.
    virtual void initScale();
    // Centre of the box in the dialog's coordinates (of the whole dialog
    // while the box was never laid out, i.e. is still 100 x 30).
    virtual QPoint getBoxSize();
    // Centre of the screen under the dialog's centre (of the desktop when
    // no screen is there).
    virtual QPoint getCurrentScreenRect();
    // Gives the combo box a frameless list pop-up that this dialog places.
    virtual void initComboBoxView(QComboBox *comboBox);
    // Frameless dialog with square corners; box and layout become the
    // dialog's box. layout must be given.
    virtual void initWindowStyle(QWidget *box, QLayout *layout);
    // Alternative style with a system title bar and a fixed size.
    virtual void initMac(QWidget *box, QLayout *layout);
    // Lines text needs at the label's width; 1 for no label or empty text.
    virtual int getTextLinesForLabel(QLabel *label, const QString &text);
    // Fits w and its containers, up to this dialog, to their layouts' heights.
    virtual void adjustToParent(QWidget *w);

    // Records one widget, whatever its root.
    void initWidgetScale(QWidget *w);
    // Rescales one widget whose root is this window.
    void scalWidget(QWidget *w);
    // Per-kind rescaling of the descendants of w whose root is this window.
    void scalGridLayout(QWidget *w);
    void scalTextFont(QWidget *w);
    void scalPushButton(QWidget *w);
    void scalCheckBox(QWidget *w);
    void scalComboBox(QWidget *w);
    void scalSlider(QWidget *w);
    // Range, geometry and style of a recorded horizontal slider at rate r;
    // the handle's margin, the groove's inset and the handle's width use
    // handleRate (r, or more to draw a held handle larger).
    void styleHorizontalSlider(QSlider *slider, double r, double handleRate);

    // Keeps the window inside the available area of the monitor under its
    // centre: shrinks it to that area when it is larger (its limits are
    // capped, its layouts shrink, its text keeps its scale) and moves it
    // inside; a window that was not inside is centred on its visible parent
    // window, else on that monitor, first. Nothing while it is dragged.
    void keepOnMonitor();
    // The part of the monitor that holds point which windows may cover (the
    // monitor less the desktop's panels).
    static QRect availableAreaAt(const QPoint &point);
    // Puts the Cancel button of each button row of the window first and
    // gives every button of that row the same size limits.
    static void arrangeButtonRows(QWidget *window);

public slots:
    // Rescales the window when its rate changed; derived windows override
    // it to restyle their own widgets and call this one.
    virtual void resizeWindow();
    virtual void onLogicalDPIChanged(qreal newDPI);
    virtual void screenCountChange(int screenCount);

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void moveEvent(QMoveEvent *e) override;

    // The showDialog of a window whose height follows its box: lays a window
    // that was never shown out first, fixes the height to the box's plus the
    // layout's top and bottom margins, then shows it at that size.
    void showFixedToBox(QWidget *box, QLayout *layout);
    // Takes the first spacer out of layout, so the window's height is its
    // box's; nothing when there is none.
    static void removeFirstSpacer(QLayout *layout);

    // The one monitor list every window is placed from (GUI thread): the
    // desktop's monitors as the share service last listed them, set by the
    // main window, and the main window itself.
    static void setMonitorList(const std::vector<QRect> &monitors);
    static void setPlacementAnchor(QWidget *mainWindow);
    // The listed monitor that holds point, else the first listed one; Qt's
    // screen there (else the primary one, else the desktop) while none is
    // listed.
    static QRect monitorAreaAt(const QPoint &point);
    // The monitor of the main window's centre (of point when there is no
    // main window).
    static QRect anchorMonitor(const QPoint &point = QPoint());
    // Whether point lies on a listed monitor (on one of Qt's screens while
    // none is listed).
    static bool onSomeMonitor(const QPoint &point);

    QString m_fontFamily;
    // True from a left-button press on the window until its release.
    bool m_mousePressed;
    // Global press position minus the window position at the press.
    QPoint m_dragOffset;
    // Visible panel of the frameless window; not owned.
    QWidget *m_boxWidget;
    // Layout that holds the box; not owned.
    QLayout *m_boxLayout;
    // A window that keeps itself inside bounds of its own (a tool over a
    // mirrored monitor): keepOnMonitor leaves it where it put itself.
    bool m_placesItself = false;

private slots:
    // A screen was added or its geometry changed: the visible window is
    // placed again.
    void screenAreaChanged();

private:
    void connectScreenSignals();
    // Shrinks the window to room when it is larger; true when it did.
    bool fitInto(const QSize &room);
    // Where the parts' least heights still add up to more than room: the
    // vertical margins, spacing and boxes held at a height shrink together
    // (never below what their text, buttons and icons need).
    void squeezeHeights(int room);
    // The layouts' vertical margins and spacing as they were before
    // squeezeHeights (a rescale sets the boxes again).
    void unsqueezeHeights();
    // Re-places every visible window (the monitor list changed).
    static void keepAllOnMonitors();

    // True while keepOnMonitor moves or resizes the window.
    bool m_placing = false;
};

#endif /* QZ_DIALOG_H */
