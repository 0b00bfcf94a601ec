/*
 * The diagnosis workers: one QZThread per diagnosis. Each step builds one
 * result list through the facts collector and emits it with its index;
 * the dialog takes the lists on the GUI thread through queued connections.
 */
#ifndef CHECK_THREADS_H
#define CHECK_THREADS_H

#include <QStringList>

#include "qz_thread.h"

// The endpoint's port of the connection test, and its limit per address.
#define CHECK_ENDPOINT_PORT 4999
#define CHECK_ENDPOINT_TIMEOUT_MS 2000

class NUVI_API CheckWorker : public QZThread {
    Q_OBJECT
public:
    explicit CheckWorker(QObject *parent = nullptr);

public slots:
    void start(QThread::Priority pri = QThread::InheritPriority) override;

signals:
    void signalInfoResult(int index, QStringList result);

protected:
    void step() override;
    // The result list of step index.
    virtual QStringList resultOf(int index) = 0;
    // Index of the last step; the run ends after it.
    virtual int lastStep() const = 0;

    int m_step = 0;
};

class NUVI_API CheckNetInfoThead : public CheckWorker {
    Q_OBJECT
public:
    explicit CheckNetInfoThead(QObject *parent = nullptr);
    // Only while the thread does not run.
    void setIpList(const QStringList &list);

protected:
    QStringList resultOf(int index) override;
    int lastStep() const override { return 2; }

private:
    QStringList m_ipList;
};

class NUVI_API CheckUltrasoundInfoThead : public CheckWorker {
    Q_OBJECT
public:
    explicit CheckUltrasoundInfoThead(QObject *parent = nullptr);

protected:
    QStringList resultOf(int index) override;
    int lastStep() const override { return 0; }
};

class NUVI_API CheckMulticast : public CheckWorker {
    Q_OBJECT
public:
    explicit CheckMulticast(QObject *parent = nullptr);

protected:
    QStringList resultOf(int index) override;
    int lastStep() const override { return 0; }
};

class NUVI_API CheckBasicInfoThead : public CheckWorker {
    Q_OBJECT
public:
    explicit CheckBasicInfoThead(QObject *parent = nullptr);

protected:
    QStringList resultOf(int index) override;
    int lastStep() const override { return 3; }
};

class NUVI_API CheckDOVIInfoThead : public CheckWorker {
    Q_OBJECT
public:
    explicit CheckDOVIInfoThead(QObject *parent = nullptr);

protected:
    QStringList resultOf(int index) override;
    int lastStep() const override { return 3; }
};

#endif /* CHECK_THREADS_H */
