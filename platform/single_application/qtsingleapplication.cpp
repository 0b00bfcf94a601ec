/*
 * QtSingleApplication on a per-user local socket and lock file; see the
 * header for the folder, the names and the frame. The decision which start
 * is the running instance is the exclusive flock() on the lock file: the
 * kernel drops it when a process dies, so a crashed instance never blocks a
 * new one, and the new one removes the socket file the dead one left.
 */
#include "qtsingleapplication.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr char kAck = '\x01';
constexpr int kFrameHeaderBytes = 4;
// A peer that has not sent its whole frame by then is dropped.
constexpr int kPeerReadTimeoutMs = 5000;
constexpr int kMaxIdChars = 48;
const char *const kBufferProperty = "qtsingleapp.buffer";

// A folder that only we can enter: a real folder (not a link), ours, with no
// rights for group and others.
bool IsPrivateDir(const QByteArray &path)
{
    struct stat st;
    if (lstat(path.constData(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR when it is private; else "<temp>/qtsingleapp-<uid>",
// created 0700 when missing. Empty when neither can be had.
QString RuntimeDir()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && xdg.startsWith('/') && IsPrivateDir(xdg)) {
        return QString::fromLocal8Bit(xdg);
    }
    const QString dir = QDir::tempPath() + QStringLiteral("/qtsingleapp-") + QString::number(geteuid());
    const QByteArray path = QFile::encodeName(dir);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning("QtSingleApplication: cannot create %s", path.constData());
        return QString();
    }
    if (!IsPrivateDir(path)) {
        qWarning("QtSingleApplication: %s is not a private folder of this user", path.constData());
        return QString();
    }
    return dir;
}

QString SocketName(const QString &id)
{
    QString safe;
    for (const QChar c : id.left(kMaxIdChars)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('_') || c == QLatin1Char('-');
        safe.append(plain ? c : QLatin1Char('_'));
    }
    // A checksum of the whole id keeps long or rewritten ids apart.
    const QByteArray utf8 = id.toUtf8();
    const quint16 sum = qChecksum(utf8.constData(), static_cast<uint>(utf8.size()));
    return QStringLiteral("qtsingleapp-%1-%2-%3").arg(safe).arg(sum, 4, 16, QLatin1Char('0')).arg(geteuid());
}

bool PeerIsOurUser(qintptr fd)
{
    struct ucred cred;
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
        return false;
    }
    return cred.uid == geteuid();
}

int RemainingMs(const QDeadlineTimer &deadline)
{
    const qint64 left = deadline.remainingTime();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

QtSingleApplication::QtSingleApplication(int &argc, char **argv, bool GUIenabled)
    : QApplication(argc, argv, GUIenabled)
{
    init(applicationName());
}

QtSingleApplication::QtSingleApplication(const QString &id, int &argc, char **argv)
    : QApplication(argc, argv)
{
    init(id);
}

QtSingleApplication::~QtSingleApplication()
{
    if (m_server != nullptr) {
        m_server->close();  // removes the socket file
    }
    if (m_lockFd >= 0) {
        close(m_lockFd);
    }
}

void QtSingleApplication::init(const QString &id)
{
    m_id = id;
    const QString dir = RuntimeDir();
    if (dir.isEmpty()) {
        return;
    }
    const QString name = SocketName(id);
    m_socketPath = dir + QLatin1Char('/') + name;
    m_lockPath = m_socketPath + QStringLiteral(".lock");
}

bool QtSingleApplication::becomePrimary()
{
    if (m_lockPath.isEmpty()) {
        return true;  // no private folder: run alone, reachable by nobody
    }
    const QByteArray lockPath = QFile::encodeName(m_lockPath);
    m_lockFd = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        qWarning("QtSingleApplication: cannot open %s", lockPath.constData());
        return true;
    }
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        close(m_lockFd);
        m_lockFd = -1;
        return false;
    }
    // We hold the lock: any socket file here belongs to a dead instance.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &QtSingleApplication::onNewConnection);
    if (!m_server->listen(m_socketPath)) {
        qWarning("QtSingleApplication: cannot listen on %s: %s", QFile::encodeName(m_socketPath).constData(),
                 qPrintable(m_server->errorString()));
    }
    return true;
}

bool QtSingleApplication::isRunning()
{
    if (m_state == 0) {
        m_state = becomePrimary() ? 1 : 2;
    }
    return m_state == 2;
}

bool QtSingleApplication::sendMessage(const QString &message, int timeout)
{
    if (!isRunning()) {
        return false;
    }
    const QByteArray payload = message.toUtf8();
    if (static_cast<quint64>(payload.size()) > kMaxMessageBytes) {
        return false;
    }
    const QDeadlineTimer deadline(timeout < 0 ? 0 : timeout);
    QLocalSocket socket;
    // The running instance may hold the lock and not listen yet.
    for (;;) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(RemainingMs(deadline))) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        usleep(static_cast<useconds_t>(qMin(20, RemainingMs(deadline))) * 1000);
    }
    QByteArray frame(kFrameHeaderBytes, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), frame.data());
    frame.append(payload);
    socket.write(frame);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(RemainingMs(deadline))) {
            return false;
        }
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(RemainingMs(deadline))) {
            return false;
        }
    }
    char ack = 0;
    const bool acked = socket.read(&ack, 1) == 1 && ack == kAck;
    socket.disconnectFromServer();
    return acked;
}

void QtSingleApplication::setActivationWindow(QWidget *window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
}

QWidget *QtSingleApplication::activationWindow() const
{
    return m_activationWindow.data();
}

void QtSingleApplication::activateWindow()
{
    QWidget *w = m_activationWindow.data();
    if (w == nullptr) {
        return;
    }
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

void QtSingleApplication::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!PeerIsOurUser(socket->socketDescriptor())) {
            qWarning("QtSingleApplication: refused a connection of another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { onClientData(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kPeerReadTimeoutMs, socket, [socket]() {
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) {
            onClientData(socket);
        }
    }
}

void QtSingleApplication::onClientData(QLocalSocket *socket)
{
    QByteArray buffer = socket->property(kBufferProperty).toByteArray();
    // Never take more than one whole frame into the buffer.
    qint64 want = kFrameHeaderBytes - buffer.size();
    if (buffer.size() >= kFrameHeaderBytes) {
        want = qFromBigEndian<quint32>(buffer.constData()) + kFrameHeaderBytes - buffer.size();
    }
    while (want > 0 && socket->bytesAvailable() > 0) {
        buffer.append(socket->read(want));
        if (buffer.size() == kFrameHeaderBytes) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData());
            if (length > kMaxMessageBytes) {
                qWarning("QtSingleApplication: refused a message of %u bytes", length);
                disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
                socket->abort();
                socket->deleteLater();
                return;
            }
        }
        want = buffer.size() < kFrameHeaderBytes
                   ? kFrameHeaderBytes - buffer.size()
                   : qFromBigEndian<quint32>(buffer.constData()) + kFrameHeaderBytes - buffer.size();
    }
    if (buffer.size() < kFrameHeaderBytes || want > 0) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);  // one frame per connection
    const QString message = QString::fromUtf8(buffer.constData() + kFrameHeaderBytes, buffer.size() - kFrameHeaderBytes);
    // Extra bytes after the frame are not part of the protocol.
    const bool extra = socket->bytesAvailable() > 0;
    socket->write(&kAck, 1);
    socket->flush();
    socket->disconnectFromServer();
    if (extra) {
        qWarning("QtSingleApplication: bytes after the message were dropped");
    }
    emit messageReceived(message);
    if (m_activateOnMessage) {
        activateWindow();
    }
}
