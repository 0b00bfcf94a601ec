// QtSingleApplication: a second start reaches the first and ends, the
// per-user folder and socket, the uid check on connecting peers, the frame
// reader, and the take-over of a dead instance's socket. Every case runs in a
// forked child with its own runtime folder (one QApplication per process);
// the second start is this program run again with "--second-start".
#include "qtsingleapplication.h"
#include "gui_test_support.h"
#include "nuvi_testing.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using nuvi::testing::ExpectChildPasses;
using nuvi::testing::TempDir;

std::string g_self;  // this program's path
constexpr const char *kSecondStart = "--second-start";
constexpr uid_t kNobody = 65534;

// What the program's main does as a later start: 0 when the running instance
// took the message, 2 when there was none, 3 when it did not answer.
int SecondStart(int argc, char **argv)
{
    const QString message = QString::fromLocal8Bit(argv[2]);
    int qtArgc = 1;
    QtSingleApplication app(qtArgc, argv, true);
    if (app.isRunning()) {
        return app.sendMessage(message, 5000) ? 0 : 3;
    }
    (void)argc;
    return 2;
}

// One QApplication per child: argv[0] is this program, so the default id
// equals that of a second start.
struct AppArgs {
    int argc = 1;
    char *argv[2] = {nullptr, nullptr};
    AppArgs() { argv[0] = const_cast<char *>(g_self.c_str()); }
};

std::string Mode(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    char buf[8];
    snprintf(buf, sizeof buf, "%03o", st.st_mode & 0777);
    return buf;
}

QByteArray Frame(const QByteArray &payload)
{
    QByteArray f(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), f.data());
    return f + payload;
}

int ConnectRaw(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Runs the event loop until the peer's end of fd is closed by the server
// (bounded); returns what the server sent before closing, or "<open>".
std::string PumpUntilClosed(int fd)
{
    std::string got;
    const bool closed = nuvi::testing::WaitFor([&]() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) {
            return false;
        }
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            return false;
        }
        return true;  // EOF or reset
    });
    return closed ? got : "<open>";
}

// The child's own runtime folder.
void UseRuntimeDir(const TempDir &dir)
{
    chmod(dir.path().c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
}

class SecondStartTest : public ::testing::TestWithParam<const char *> {};

TEST_P(SecondStartTest, EndsWithZeroAndTheFirstInstanceGetsTheMessageAndShowsItsWindow)
{
    const std::string message = GetParam();
    ExpectChildPasses([&]() {
        TempDir dir;
        UseRuntimeDir(dir);
        AppArgs a;
        QtSingleApplication app(a.argc, a.argv, true);
        ASSERT_FALSE(app.isRunning());
        EXPECT_FALSE(app.sendMessage(QStringLiteral("to myself"), 100)) << "the running instance sends to nobody";
        QWidget window;
        app.setActivationWindow(&window, true);
        QSignalSpy received(&app, &QtSingleApplication::messageReceived);

        qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
        QProcess second;
        QSignalSpy finished(&second, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        second.start(QString::fromStdString(g_self), {QString::fromLatin1(kSecondStart), QString::fromStdString(message)});
        ASSERT_TRUE(finished.wait(30000)) << "the second start did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toString().toStdString(), message);
        EXPECT_TRUE(window.isVisible()) << "the activation window is shown on a message";
        EXPECT_EQ(Mode(app.socketPath().toStdString()).substr(1), "00") << "only the owner reaches the socket";
    });
}

INSTANTIATE_TEST_SUITE_P(Messages, SecondStartTest, ::testing::Values("activate_window", "Wake up!"));

TEST(SingleApplicationTest, WithoutARunningInstanceASecondStartFindsNone)
{
    TempDir dir;
    chmod(dir.path().c_str(), 0700);
    const int status = gui_test::RunSelf({kSecondStart, "activate_window"}, {{"XDG_RUNTIME_DIR", dir.path()}});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A connection is served only for our own uid. The socket and its folder are
// opened to everybody first, so that only the uid check stands in the way.
TEST(SingleApplicationTest, APeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    struct Case {
        const char *name;
        uid_t uid;
        bool served;
    };
    const Case cases[] = {{"another user", kNobody, false}, {"our user", 0, true}};
    ExpectChildPasses([&]() {
        TempDir dir;
        UseRuntimeDir(dir);
        AppArgs a;
        QtSingleApplication app(QStringLiteral("uid-check"), a.argc, a.argv);
        ASSERT_FALSE(app.isRunning());
        const QByteArray path = QFile::encodeName(app.socketPath());
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(path.constData(), 0777), 0);
        QSignalSpy received(&app, &QtSingleApplication::messageReceived);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const pid_t pid = fork();
            if (pid == 0) {
                if (c.uid != 0 && (setgid(c.uid) != 0 || setuid(c.uid) != 0)) {
                    _exit(10);
                }
                const int fd = ConnectRaw(QString::fromLocal8Bit(path));
                if (fd < 0) {
                    _exit(11);
                }
                const QByteArray f = Frame(c.name);
                // A refused peer may find the socket closed before it writes.
                const ssize_t sent = send(fd, f.constData(), static_cast<size_t>(f.size()), MSG_NOSIGNAL);
                if (sent != f.size()) {
                    _exit(sent < 0 && (errno == EPIPE || errno == ECONNRESET) ? 1 : 12);
                }
                char ack = 0;
                pollfd p{fd, POLLIN, 20000};
                const bool acked = poll(&p, 1, 20000) == 1 && read(fd, &ack, 1) == 1 && ack == 1;
                _exit(acked ? 0 : 1);
            }
            int status = 0;
            ASSERT_TRUE(nuvi::testing::WaitFor([&]() {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return waitpid(pid, &status, WNOHANG) == pid;
            }, std::chrono::seconds(30)));
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.served ? 0 : 1) << "10-12: the peer could not connect at all";
        }
        ASSERT_EQ(received.count(), 1);
        EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("our user"));
    });
}

// The reader of a peer's frame: a whole frame is answered and delivered;
// short, oversized or trailing input delivers nothing false and leaves the
// instance serving the next peer.
TEST(SingleApplicationTest, FramesFromPeersAreReadWithinTheirLength)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool closeAfterWrite;
        const char *expectedReply;  // what the peer reads before the server closes
        int delivered;              // messages emitted for this peer
        const char *message;
    };
    QByteArray lengthOnly(4, '\0');
    qToBigEndian<quint32>(10, lengthOnly.data());
    QByteArray oversized(4, '\0');
    qToBigEndian<quint32>(QtSingleApplication::kMaxMessageBytes + 1, oversized.data());
    QByteArray huge(4, '\xff');
    const Case cases[] = {
        {"whole frame", Frame("activate_window"), false, "\x01", 1, "activate_window"},
        {"empty text", Frame(""), false, "\x01", 1, ""},
        {"utf-8 text", Frame(QString::fromUtf8("激活").toUtf8()), false, "\x01", 1, "激活"},
        {"largest allowed", Frame(QByteArray(QtSingleApplication::kMaxMessageBytes, 'a')), false, "\x01", 1, nullptr},
        {"header cut short", QByteArray("\0\0", 2), true, "", 0, nullptr},
        {"body cut short", lengthOnly + "abc", true, "", 0, nullptr},
        {"one byte over the limit", oversized + "x", false, "", 0, nullptr},
        {"length 0xffffffff", huge, false, "", 0, nullptr},
        {"bytes after the frame", Frame("first") + Frame("second"), false, "\x01", 1, "first"},
    };
    ExpectChildPasses([&]() {
        TempDir dir;
        UseRuntimeDir(dir);
        AppArgs a;
        QtSingleApplication app(QStringLiteral("frames"), a.argc, a.argv);
        ASSERT_FALSE(app.isRunning());
        QSignalSpy received(&app, &QtSingleApplication::messageReceived);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            received.clear();
            const int fd = ConnectRaw(app.socketPath());
            ASSERT_GE(fd, 0);
            // Write in the loop so that a large frame does not fill the socket.
            qint64 off = 0;
            ASSERT_TRUE(nuvi::testing::WaitFor([&]() {
                const ssize_t n = send(fd, c.bytes.constData() + off, static_cast<size_t>(c.bytes.size() - off),
                                       MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    off += n;
                }
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return off == c.bytes.size();
            }));
            if (c.closeAfterWrite) {
                shutdown(fd, SHUT_WR);
            }
            EXPECT_EQ(PumpUntilClosed(fd), std::string(c.expectedReply, strlen(c.expectedReply)));
            close(fd);
            ASSERT_EQ(received.count(), c.delivered);
            if (c.delivered == 1 && c.message != nullptr) {
                EXPECT_EQ(received.at(0).at(0).toString(), QString::fromUtf8(c.message));
            }
        }
    });
}

TEST(SingleApplicationTest, TheSocketOfADeadInstanceIsTakenOver)
{
    ExpectChildPasses([&]() {
        TempDir dir;
        UseRuntimeDir(dir);
        // A dead instance: a bound socket nobody listens on, and its lock file.
        const pid_t pid = fork();
        if (pid == 0) {
            AppArgs a;
            QtSingleApplication app(QStringLiteral("stale"), a.argc, a.argv);
            if (app.isRunning()) {
                _exit(1);
            }
            _exit(0);  // no destructor: the socket file stays
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        AppArgs a;
        QtSingleApplication app(QStringLiteral("stale"), a.argc, a.argv);
        ASSERT_TRUE(QFileInfo::exists(app.socketPath())) << "the dead instance left its socket";
        ASSERT_EQ(ConnectRaw(app.socketPath()), -1) << "nobody listens on it";
        EXPECT_FALSE(app.isRunning()) << "a dead instance does not count as running";
        QSignalSpy received(&app, &QtSingleApplication::messageReceived);
        const int fd = ConnectRaw(app.socketPath());
        ASSERT_GE(fd, 0) << "the new instance listens on the old path";
        const QByteArray f = Frame("activate_window");
        ASSERT_EQ(write(fd, f.constData(), static_cast<size_t>(f.size())), f.size());
        EXPECT_EQ(PumpUntilClosed(fd), "\x01");
        close(fd);
        ASSERT_EQ(received.count(), 1);
    });
}

// Where the socket lives: a private XDG_RUNTIME_DIR, else a 0700 folder
// named for the uid in the temporary folder; a folder that is not private
// and ours is never used.
TEST(SingleApplicationTest, TheSocketLivesInAPrivateFolderOfTheUser)
{
    enum Setup { kPrivateXdg, kNoXdg, kOpenXdg, kFallbackIsLink, kFallbackOpen };
    struct Case {
        const char *name;
        Setup setup;
        const char *where;  // "xdg", "fallback" or "" (no socket)
    };
    const Case cases[] = {
        {"private runtime folder", kPrivateXdg, "xdg"},
        {"no runtime folder", kNoXdg, "fallback"},
        {"runtime folder open to others", kOpenXdg, "fallback"},
        {"fallback folder is a link", kFallbackIsLink, ""},
        {"fallback folder open to others", kFallbackOpen, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectChildPasses([&]() {
            TempDir xdg;
            TempDir tmp;
            const std::string fallback = tmp.path() + "/qtsingleapp-" + std::to_string(geteuid());
            setenv("TMPDIR", tmp.path().c_str(), 1);
            chmod(xdg.path().c_str(), c.setup == kOpenXdg ? 0755 : 0700);
            if (c.setup == kNoXdg) {
                unsetenv("XDG_RUNTIME_DIR");
            } else {
                setenv("XDG_RUNTIME_DIR", xdg.path().c_str(), 1);
            }
            if (c.setup == kFallbackIsLink) {
                setenv("XDG_RUNTIME_DIR", "", 1);
                ASSERT_EQ(symlink(xdg.path().c_str(), fallback.c_str()), 0);
            }
            if (c.setup == kFallbackOpen) {
                unsetenv("XDG_RUNTIME_DIR");
                ASSERT_EQ(mkdir(fallback.c_str(), 0777), 0);
                chmod(fallback.c_str(), 0777);
            }
            AppArgs a;
            QtSingleApplication app(QStringLiteral("folder/../id"), a.argc, a.argv);
            EXPECT_FALSE(app.isRunning());
            const std::string socket = app.socketPath().toStdString();
            const std::string where = c.where;
            if (where.empty()) {
                EXPECT_EQ(socket, "");
                return;
            }
            const std::string folder = where == "xdg" ? xdg.path() : fallback;
            EXPECT_EQ(socket.rfind(folder + "/qtsingleapp-folder_.._id-", 0), 0u) << socket;
            EXPECT_EQ(socket.substr(socket.size() - std::to_string(geteuid()).size()), std::to_string(geteuid()));
            EXPECT_EQ(Mode(folder), "700");
            EXPECT_TRUE(QFileInfo(app.socketPath()).exists());
        });
    }
}

TEST(SingleApplicationTest, ATextLongerThanAFrameIsNotSent)
{
    ExpectChildPasses([&]() {
        TempDir dir;
        UseRuntimeDir(dir);
        // Another process holds the instance; this one is the later start.
        int ready[2];
        int quit[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(quit), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            AppArgs a;
            QtSingleApplication first(QStringLiteral("long"), a.argc, a.argv);
            if (first.isRunning()) {
                _exit(1);
            }
            int got = 0;
            QObject::connect(&first, &QtSingleApplication::messageReceived, [&](const QString &) { ++got; });
            char b = 1;
            if (write(ready[1], &b, 1) != 1) {
                _exit(2);
            }
            nuvi::testing::WaitFor([&]() {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                pollfd p{quit[0], POLLIN, 0};
                return poll(&p, 1, 0) == 1;
            }, std::chrono::seconds(60));
            _exit(got == 1 ? 0 : 3);
        }
        char b = 0;
        ASSERT_EQ(read(ready[0], &b, 1), 1);
        AppArgs a;
        QtSingleApplication later(QStringLiteral("long"), a.argc, a.argv);
        ASSERT_TRUE(later.isRunning());
        EXPECT_FALSE(later.sendMessage(QString(QtSingleApplication::kMaxMessageBytes + 1, QLatin1Char('x')), 5000));
        EXPECT_TRUE(later.sendMessage(QString(QtSingleApplication::kMaxMessageBytes, QLatin1Char('x')), 10000));
        ASSERT_EQ(write(quit[1], &b, 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the first instance got exactly the one text that fits";
    });
}

}  // namespace

int main(int argc, char **argv)
{
    // No session bus runs beside the test's Xvfb; an address that names none
    // keeps libdbus from trying to autolaunch one (the children inherit it).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    g_self = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    if (argc == 3 && strcmp(argv[1], kSecondStart) == 0) {
        return SecondStart(argc, argv);  // on the first start's display
    }
    if (!gui_test::StartXvfb()) {
        fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
