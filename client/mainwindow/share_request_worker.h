/*
 * ShareRequestWorker: the thread on which the window's requests to the share
 * service run when they can wait on a service (the screen list, the
 * ultrasound scan switch, thumbnails). The GUI thread hands a job over and
 * goes on painting; what the job returns comes back to the GUI thread as a
 * queued call, in the order the jobs were handed over. Jobs run one at a
 * time, in order, so requests of one kind keep their order.
 */
#ifndef SHARE_REQUEST_WORKER_H
#define SHARE_REQUEST_WORKER_H

#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>
#include <utility>

#include "nuvi_base.h"

class NUVI_API ShareRequestWorker : public QObject {
    Q_OBJECT

public:
    // replyTo: the GUI-thread object replies are delivered to; a reply to an
    // object that is gone is dropped.
    explicit ShareRequestWorker(QObject *replyTo);
    // Runs the jobs handed over before, then ends the thread.
    ~ShareRequestWorker() override;
    ShareRequestWorker(const ShareRequestWorker &) = delete;
    ShareRequestWorker &operator=(const ShareRequestWorker &) = delete;

    // Runs job on the worker thread.
    void post(std::function<void()> job);

    // Runs job on the worker thread and reply(result) on replyTo's thread.
    template <typename R>
    void request(std::function<R()> job, std::function<void(const R &)> reply)
    {
        QPointer<QObject> target(m_replyTo);
        post([job = std::move(job), reply = std::move(reply), target]() {
            R result = job();
            if (target.isNull()) {
                return;
            }
            QMetaObject::invokeMethod(
                target.data(), [reply, result]() { reply(result); }, Qt::QueuedConnection);
        });
    }

    // Jobs handed over and not yet finished (GUI thread).
    int pending() const { return m_pending.loadAcquire(); }

private:
    QObject *const m_replyTo;
    QThread m_thread;
    // Lives on m_thread: jobs are queued calls to it.
    QObject *m_context = nullptr;
    QAtomicInt m_pending{0};
};

#endif /* SHARE_REQUEST_WORKER_H */
