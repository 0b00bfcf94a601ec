/*
 * The window's request thread: one QThread with an event loop, each job a
 * queued call to an object that lives there.
 */
#include "share_request_worker.h"

#include <QDebug>

ShareRequestWorker::ShareRequestWorker(QObject *replyTo) : QObject(nullptr), m_replyTo(replyTo)
{
    m_thread.setObjectName(QStringLiteral("SHARE_REQUESTS"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

ShareRequestWorker::~ShareRequestWorker()
{
    // After the jobs queued before: the loop ends with the last of them.
    QMetaObject::invokeMethod(
        m_context, []() { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    m_thread.wait();
}

void ShareRequestWorker::post(std::function<void()> job)
{
    m_pending.ref();
    QMetaObject::invokeMethod(
        m_context,
        [this, job = std::move(job)]() {
            job();
            m_pending.deref();
        },
        Qt::QueuedConnection);
}
