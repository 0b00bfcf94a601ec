/*
 * The layout module's interface: the module (when one is installed)
 * registers the display media 0x1060000, whose interface is LayoutInterface.
 * The layout functions reach the module only through this lookup and take
 * their own failure path when it gives none.
 */
#include "media.h"
#include "media_module_interfaces.h"
#include "media_server_internal.h"

LayoutInterface* MediaSrvLayoutInterface()
{
    return MediaInterface::InterfaceCast<LayoutInterface>(ZOriza::GetMedia(DEVICE_DISPLAY));
}
