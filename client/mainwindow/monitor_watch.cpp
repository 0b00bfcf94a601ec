/*
 * Finds the X root window's id once, at construction, and from then on looks through the
 * application's native xcb events, running the stored callback for every ConfigureNotify that
 * names that window.
 */
#include "monitor_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <utility>

#include <xcb/xcb.h>

MonitorWatch::MonitorWatch(std::function<void()> changed) : m_changed(std::move(changed))
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (native == nullptr || screen == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    // The id comes back packed in a pointer, so it passes through uintptr_t before it is narrowed
    // to 32 bits. With 0 no filter is installed.
    m_root = static_cast<uint32_t>(
        reinterpret_cast<uintptr_t>(native->nativeResourceForScreen(QByteArrayLiteral("rootwindow"), screen)));
    if (m_root != 0) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

// The base's destructor takes the filter out of the event dispatcher.
MonitorWatch::~MonitorWatch() = default;

bool MonitorWatch::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (eventType != "xcb_generic_event_t" || message == nullptr) {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent with SendEvent; with it masked off, 0x96 and 0x16 both count
    // as ConfigureNotify.
    if ((event->response_type & ~0x80) != XCB_CONFIGURE_NOTIFY) {
        return false;
    }
    const auto *configure = static_cast<const xcb_configure_notify_event_t *>(message);
    if (configure->window == m_root && m_changed) {
        m_changed();
    }
    // False even after a match, so that Qt still handles the event itself.
    return false;
}
