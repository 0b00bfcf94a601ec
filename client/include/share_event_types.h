/*
 * The facade's event records, as the graphical program's notification
 * interface passes them on, under the names the windows' queued signals
 * carry them by.
 */
#ifndef SHARE_EVENT_TYPES_H
#define SHARE_EVENT_TYPES_H

#include <QList>
#include <QMetaType>

#include "share_app_types.h"

using ShareAppScreenType = device::nuvi::ShareAppScreenType;
using ViewSize = device::nuvi::ViewSize;
using RemoteServiceStatus = device::nuvi::RemoteServiceStatus;
using RemoteDeviceCapabilitys = device::nuvi::RemoteDeviceCapabilitys;
using ShareAppCastClientInfo = device::nuvi::ShareAppCastClientInfo;
using ShareAppCastAuthInfo = device::nuvi::ShareAppCastAuthInfo;
Q_DECLARE_METATYPE(ShareAppScreenType)
Q_DECLARE_METATYPE(ViewSize)
Q_DECLARE_METATYPE(RemoteServiceStatus)
Q_DECLARE_METATYPE(ShareAppCastClientInfo)
Q_DECLARE_METATYPE(ShareAppCastAuthInfo)

// Copies the status words before the screen entries (all but
// screenshotState, which the windows do not keep).
inline void CopyServiceStatusWords(RemoteServiceStatus &to, const RemoteServiceStatus &from)
{
    to.isMute = from.isMute;
    to.isCameraMute = from.isCameraMute;
    to.volume = from.volume;
    to.isSpeakerMute = from.isSpeakerMute;
    to.isChairman = from.isChairman;
    to.isBase = from.isBase;
    to.brightness = from.brightness;
    to.screenNum = from.screenNum;
    to.mirrorProjectScreen = from.mirrorProjectScreen;
    to.homePageState = from.homePageState;
    to.rollBackState = from.rollBackState;
    to.annotationState = from.annotationState;
}

#endif /* SHARE_EVENT_TYPES_H */
