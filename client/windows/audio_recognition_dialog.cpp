/*
 * Shows a hint in a screen corner when a report names a device and takes it away when the name is
 * empty. The owner's arming sets m_armed, which a report checks first. Both buttons reject the
 * dialog but leave it armed, so the next named report brings it back.
 */
#include "audio_recognition_dialog.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include "ui_audio_recognition_dialog.h"

AudioRecognitionDialog::AudioRecognitionDialog(QWidget *parent)
    : QZDialog(parent), ui(new Ui::AudioRecognitionDialogClass), m_armed(false)
{
    ui->setupUi(this);
    initWindowStyle(ui->widgetWindow, ui->gridLayoutMain);
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::CoverWindow | Qt::FramelessWindowHint);
    initScale();
}

AudioRecognitionDialog::~AudioRecognitionDialog()
{
    delete ui;
}

void AudioRecognitionDialog::setAudioRecognitionThreadStates(bool on)
{
    qInfo() << "setAudioRecognitionThreadStates" << on;
    hide();
    m_armed = on;
}

QString AudioRecognitionDialog::hintText() const
{
    return ui->labelFailTip->text();
}

void AudioRecognitionDialog::on_pushButtonExit_clicked()
{
    reject();
}

void AudioRecognitionDialog::on_pushButtonOK_clicked()
{
    reject();
}

void AudioRecognitionDialog::slotShowInfo(QString deviceName)
{
    if (!m_armed) {
        return;
    }
    if (deviceName.isEmpty()) {
        hide();
        return;
    }
    ui->labelFailTip->setText(
        tr("The audio output is abnormal. You are advised to set the audio adapter to %1.")
            .arg(deviceName));
    showNormal();
    activateWindow();
    pin();
    resizeWindow();
    // Pinned again because fitting the new text can change the size, and the position is worked
    // out from the bottom-right corner.
    pin();
    raise();
    repaint();
}

void AudioRecognitionDialog::resizeWindow()
{
    QZDialog::resizeWindow();
    if (isVisible() && !m_mousePressed) {
        pin();
        activateWindow();
        raise();
        repaint();
    }
}

void AudioRecognitionDialog::pin()
{
    // The bottom right of the main window's monitor, off the panels.
    QRect area = QZDialog::anchorMonitor();
    if (QScreen *screen = QGuiApplication::screenAt(area.center())) {
        const QRect free = area.intersected(screen->availableGeometry());
        if (!free.isEmpty()) {
            area = free;
        }
    }
    // With a free area ending at (1919, 1039) and a 400x200 dialog, whose rect ends at (399, 199),
    // the top-left corner goes to (1520, 840).
    move(area.bottomRight() - rect().bottomRight());
}
