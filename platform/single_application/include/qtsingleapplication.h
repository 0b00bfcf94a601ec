/*
 * QtSingleApplication: a QApplication that knows whether another instance of
 * the same application already runs for this user, and passes text messages
 * to that instance.
 *
 * The first instance holds an exclusive lock on "<name>.lock" for its whole
 * life and listens on the local socket "<name>" beside it, in the user's
 * runtime folder ($XDG_RUNTIME_DIR when it is a private folder of ours, else
 * a private 0700 folder "qtsingleapp-<uid>" in the temporary folder). The
 * name is built from the application id and the effective uid. A socket file
 * left by a dead instance is removed and taken over. A connecting peer is
 * served only when its uid (SO_PEERCRED) is ours.
 *
 * Messages travel as one frame per connection: a 4-byte big-endian length
 * (at most QtSingleApplication::kMaxMessageBytes) and that many bytes of
 * UTF-8; the running instance answers one acknowledgement byte.
 */
#ifndef QTSINGLEAPPLICATION_H
#define QTSINGLEAPPLICATION_H

#include <QApplication>
#include <QPointer>
#include <QString>

#define QT_SINGLE_APPLICATION_API __attribute__((visibility("default")))

class QLocalServer;
class QLocalSocket;
class QWidget;

class QT_SINGLE_APPLICATION_API QtSingleApplication : public QApplication {
    Q_OBJECT
public:
    static constexpr quint32 kMaxMessageBytes = 64 * 1024;

    // The application id is the program's file name (applicationName()).
    QtSingleApplication(int &argc, char **argv, bool GUIenabled = true);
    // An explicit application id.
    QtSingleApplication(const QString &id, int &argc, char **argv);
    ~QtSingleApplication() override;

    QtSingleApplication(const QtSingleApplication &) = delete;
    QtSingleApplication &operator=(const QtSingleApplication &) = delete;

    // True when another instance of this id runs for this user. The first
    // call decides: when no other instance holds the lock, this one takes it
    // and starts listening; the answer is kept.
    bool isRunning();

    // Sends the text to the running instance and waits at most timeout ms
    // for its acknowledgement. False when this is the running instance,
    // when no instance answers in time or when the text is too long.
    bool sendMessage(const QString &message, int timeout = 5000);

    QString id() const { return m_id; }
    // Full path of the listening socket ("" when no private folder could be
    // set up).
    QString socketPath() const { return m_socketPath; }

    // With activateOnMessage, every received message shows, raises and
    // activates the window.
    void setActivationWindow(QWidget *window, bool activateOnMessage = true);
    QWidget *activationWindow() const;

public slots:
    void activateWindow();

signals:
    void messageReceived(const QString &message);

private slots:
    void onNewConnection();

private:
    void init(const QString &id);
    bool becomePrimary();
    void onClientData(QLocalSocket *socket);

    QString m_id;
    QString m_socketPath;
    QString m_lockPath;
    int m_lockFd = -1;
    int m_state = 0;  // 0 undecided, 1 primary, 2 another instance runs
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
};

#endif /* QTSINGLEAPPLICATION_H */
