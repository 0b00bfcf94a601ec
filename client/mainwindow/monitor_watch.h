/* Tells when the X server's monitors may have changed: a monitor added or
 * removed (RandR 1.5 monitors, which Qt 5 does not report as screens) or a
 * new desktop size reaches the client as a ConfigureNotify of the root
 * window. */
#ifndef MONITOR_WATCH_H
#define MONITOR_WATCH_H

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include <cstdint>
#include <functional>

class MonitorWatch : public QAbstractNativeEventFilter {
public:
    // changed runs on the GUI thread, once for each such event. Without an
    // X connection nothing is watched.
    explicit MonitorWatch(std::function<void()> changed);
    ~MonitorWatch() override;
    MonitorWatch(const MonitorWatch &) = delete;
    MonitorWatch &operator=(const MonitorWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

private:
    std::function<void()> m_changed;
    uint32_t m_root = 0;
};

#endif /* MONITOR_WATCH_H */
