/*
 * ReConfirmation: the client's general modal question and notice box. The tip
 * type given at construction alone decides the message, the warning picture,
 * the button texts, whether the left button shows, and whether the
 * "Leave and end the meeting" check box is offered. The caller reads the
 * modal result: accepted is confirmed or acknowledged, rejected is cancel or
 * close.
 */
#ifndef RE_CONFIRMATION_H
#define RE_CONFIRMATION_H

#include <QMap>
#include <QString>

#include "qz_dialog.h"
#include "ui_re_confirmation.h"


// Situations of the box. The underlying type is fixed so that any int a
// caller passes is a valid value (unknown ones show an empty question).
enum TIPTYPE_E : int {
    TIP_NONE = 0,
    TIP_LEAVE_MEETING_HOST = 1,  // with the "Leave and end the meeting" check box
    TIP_LEAVE_MEETING = 2,
    TIP_RESTART_FOR_LANGUAGE = 3,
    TIP_SMART_PROJECTOR = 4,
    TIP_DISCONNECT = 5,
    TIP_CERT_DOWNLOAD_FAILED = 6,
    TIP_AUTHORIZATION_CANCELED = 7,
    TIP_COLLABORATION_DISABLED = 8,
    TIP_ENDPOINT_SLEEP = 9,
    TIP_MIRROR_DISCONNECTED = 10,
    TIP_MIRROR_CONTROL_CANCELED = 11,
    TIP_CERT_CHECK_FAILED = 12,
    TIP_CERT_UPDATE_FAILED = 13,
    TIP_CERT_UPDATE_NEEDS_LAN = 14,
    TIP_DOVI_SWITCH_TO_MIRROR = 15,
    TIP_MIRROR_NETWORK_EXCEPTION = 16,
    TIP_MIRROR_PERMISSION_CANCELED = 17,
    TIP_SHARE_PERMISSION_CANCELED = 18,
    TIP_RELEASE_HOST_EXIT_PERMISSIONS = 19,
    TIP_DISABLE_MIRROR_RELEASE_HOST = 20,
    TIP_MULTICAST_ABNORMAL = 21,
};

class NUVI_API ReConfirmation : public QZDialog, public Ui::ReConfirmation {
    Q_OBJECT
public:
    ReConfirmation(QWidget *parent, TIPTYPE_E type);
    ~ReConfirmation() override;

    // Fits message, picture, buttons and check box to the tip type.
    void InitPara(TIPTYPE_E type);
    // Fixes the dialog's height to its box and shows it.
    void showDialog();
    // Whether "Leave and end the meeting" is checked (tip type 1).
    bool isLeaveAndEndChecked() const;

private slots:
    void on_pushButtonExit_clicked();
    void on_pushButtonReOK_clicked();
    void on_pushButtonReCancel_clicked();

private:
    void fillMessages();

    QMap<int, QString> m_messages;
};

#endif /* RE_CONFIRMATION_H */
