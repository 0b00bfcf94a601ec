/*
 * The events the main window posts to itself from the notify thread. Each
 * class has its own event type, registered with Qt on the first call of its
 * type function (the window's first event registers all of them, on the
 * GUI thread), and at most one payload, a copy made by the poster. Qt owns
 * a posted event and deletes it after delivery.
 */
#ifndef MAIN_WINDOW_EVENTS_H
#define MAIN_WINDOW_EVENTS_H

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStringList>

#include <new>
#include <string>
#include <utility>

#include "nuvi_base.h"
#include "share_app_types.h"

// Each class's type function; defined in main_window_events.cpp so that the
// library and its callers share one registered number.
#define MAIN_WINDOW_EVENT_TYPE_FUNCTION static QEvent::Type type();

class NUVI_API ConnectResultEvent : public QEvent {
public:
    MAIN_WINDOW_EVENT_TYPE_FUNCTION
    explicit ConnectResultEvent(std::string deviceText) : QEvent(type()), m_deviceText(std::move(deviceText)) {}
    std::string deviceText() const { return m_deviceText; }

private:
    std::string m_deviceText;
};

// Holds its own copy of the certificate record; null when that copy could
// not be made.
class NUVI_API VerificationEvent : public QEvent {
public:
    MAIN_WINDOW_EVENT_TYPE_FUNCTION
    explicit VerificationEvent(const device::nuvi::CertInfo &info);
    ~VerificationEvent() override;
    device::nuvi::CertInfo *certInfo() const { return m_info; }

private:
    device::nuvi::CertInfo *m_info;
};

class NUVI_API UpGradeEvent : public QEvent {
public:
    MAIN_WINDOW_EVENT_TYPE_FUNCTION
    explicit UpGradeEvent(QString version) : QEvent(type()), m_version(std::move(version)) {}
    QString version() const { return m_version; }

private:
    QString m_version;
};

class NUVI_API UpdateCodeListEvent : public QEvent {
public:
    MAIN_WINDOW_EVENT_TYPE_FUNCTION
    explicit UpdateCodeListEvent(QStringList codes) : QEvent(type()), m_codes(std::move(codes)) {}
    QStringList codes() const { return m_codes; }

private:
    QStringList m_codes;
};

class NUVI_API ErrorEvent : public QEvent {
public:
    MAIN_WINDOW_EVENT_TYPE_FUNCTION
    explicit ErrorEvent(int code) : QEvent(type()), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

#define MAIN_WINDOW_PLAIN_EVENT(Name)              \
    class NUVI_API Name : public QEvent {                   \
    public:                                        \
        MAIN_WINDOW_EVENT_TYPE_FUNCTION            \
        Name() : QEvent(type()) {}                 \
    }

MAIN_WINDOW_PLAIN_EVENT(DisconnectResultEvent);
MAIN_WINDOW_PLAIN_EVENT(NeworkDisConnectEvent);
MAIN_WINDOW_PLAIN_EVENT(ShareDisplayEvent);
MAIN_WINDOW_PLAIN_EVENT(ShareStopEvent);
#undef MAIN_WINDOW_PLAIN_EVENT

// The endpoint ended the connection. Its type is registered once, by the
// first call of eventType from whichever thread comes first; type() is the
// same number.
class NUVI_API ServerDisConnectEvent : public QEvent {
public:
    static int eventType();
    static QEvent::Type type() { return static_cast<QEvent::Type>(eventType()); }
    ServerDisConnectEvent() : QEvent(type()) {}
    ~ServerDisConnectEvent() override;
};

// The endpoint stopped the sharing; registered as ServerDisConnectEvent is.
class NUVI_API ServerStopShareEvent : public QEvent {
public:
    static int eventType();
    static QEvent::Type type() { return static_cast<QEvent::Type>(eventType()); }
    ServerStopShareEvent() : QEvent(type()) {}
    ~ServerStopShareEvent() override;
};

// Allocates an event without throwing and posts it to receiver; a failed
// allocation drops the report.
template <typename E, typename... Args>
void PostMainWindowEvent(QObject *receiver, Args &&...args)
{
    E *e = new (std::nothrow) E(std::forward<Args>(args)...);
    if (e != nullptr) {
        QCoreApplication::postEvent(receiver, e);
    }
}

// Registers every type; the window calls it once while it is being built,
// so no type is first registered on the notify thread.
NUVI_API void RegisterMainWindowEventTypes();

#endif /* MAIN_WINDOW_EVENTS_H */
