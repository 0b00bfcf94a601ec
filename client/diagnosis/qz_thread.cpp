/*
 * Repeats a subclass's work step on its own thread, steered by two atomic flags. Both are read
 * between steps, so a step in progress finishes first; a stop also raises Qt's interruption
 * request, which a long step can poll. A paused loop sleeps on the condition until resume or stop
 * wakes it.
 */
#include "qz_thread.h"

#include <QDebug>

QZThread::QZThread(QObject *) : QThread(nullptr)
{
}

QZThread::~QZThread()
{
    if (isRunning()) {
        requestInterruption();
        quit();
    }
}

void QZThread::start(QThread::Priority pri)
{
    QThread::start(pri);
}

void QZThread::stop()
{
    if (!isRunning()) {
        return;
    }
    QMutexLocker hold(&m_mutex);
    m_isStop = true;
    m_cond.wakeAll();
    requestInterruption();
    quit();
}

void QZThread::pause()
{
    if (isRunning()) {
        m_isPause = true;
    }
}

void QZThread::resume()
{
    if (!isRunning()) {
        return;
    }
    QMutexLocker hold(&m_mutex);
    m_isPause = false;
    m_cond.wakeAll();
}

void QZThread::run()
{
    qInfo() << "Enter QZThread : " << objectName();
    while (!m_isStop) {
        step();
        if (m_isPause) {
            QMutexLocker hold(&m_mutex);
            // Checked under the lock: a stop or resume cannot slip between.
            while (m_isPause && !m_isStop) {
                m_cond.wait(&m_mutex);
            }
        }
    }
    // Cleared on the way out, so the same object can be started again.
    m_isPause = false;
    m_isStop = false;
    qInfo() << "Exit QZThread Success ,Name : " << objectName();
}

void QZThread::waitStep(int n)
{
    for (int i = 0; i < n; ++i) {
        if (m_isStop || m_isPause) {
            return;
        }
        QThread::sleep(0);
    }
}
