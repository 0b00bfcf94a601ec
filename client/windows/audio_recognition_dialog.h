/*
 * AudioRecognitionDialog: stay-on-top hint in the bottom-right corner of the
 * primary screen that names the audio device sound sharing needs. Armed and
 * disarmed by its owner; while armed, a non-empty device name shows it and an
 * empty one hides it; while disarmed, reports are ignored.
 */
#ifndef AUDIO_RECOGNITION_DIALOG_H
#define AUDIO_RECOGNITION_DIALOG_H

#include <QString>

#include "qz_dialog.h"

namespace Ui {
class AudioRecognitionDialogClass;
}

class NUVI_API AudioRecognitionDialog : public QZDialog {
    Q_OBJECT
public:
    explicit AudioRecognitionDialog(QWidget *parent = nullptr);
    ~AudioRecognitionDialog() override;

    // Hides the hint and arms (true) or disarms (false) it.
    void setAudioRecognitionThreadStates(bool on);
    bool isArmed() const { return m_armed; }
    // Text of the hint as shown.
    QString hintText() const;

public slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonOK_clicked();
    void slotShowInfo(QString deviceName);
    void resizeWindow() override;

private:
    // Puts the dialog's bottom-right corner on that of the primary screen's
    // available geometry.
    void pin();

    Ui::AudioRecognitionDialogClass *ui;
    bool m_armed;
};

#endif /* AUDIO_RECOGNITION_DIALOG_H */
