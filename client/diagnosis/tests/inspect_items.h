// The inspection service of the diagnosis tests: the real server task in
// this process, and the two items the collector asks for, registered with
// handlers that answer what the case set. One server per process.
#ifndef DIAGNOSIS_INSPECT_ITEMS_H
#define DIAGNOSIS_INSPECT_ITEMS_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

// Readable values in the tests' failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QLatin1String("|")).toStdString() << ']';
}

namespace diag_test {

// How an item answers the next request.
struct ItemAnswer {
    enum Mode { kAnswer, kNever } mode = kAnswer;
    std::string text;  // the data text of a final "success" record
};

// Starts the server and registers the items (once); false when it did not
// come up.
bool StartInspection();
void SetUltrasoundAnswer(const ItemAnswer &answer);
void SetMulticastAnswer(const ItemAnswer &answer);
// Ends the ultrasonic item's run that a kNever answer left open: its
// final record ("success", text "released") goes to the requesters.
bool ReleaseUltrasound();
// Requests the items received so far.
int UltrasoundRequests();

// Number of threads of this process (/proc/self/task).
int ThreadCount();
// Number of them whose name starts with prefix (Qt names a QThread after
// its object, cut to 15 characters).
int ThreadsNamed(const std::string &prefix);

// PATH pointed at a folder of stand-in tools for the life of the object.
class ToolPath {
public:
    ToolPath() : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", m_dir.path().toLocal8Bit());
    }
    ~ToolPath()
    {
        qputenv("PATH", m_old);
    }
    ToolPath(const ToolPath &) = delete;
    ToolPath &operator=(const ToolPath &) = delete;
    // A tool that prints output.
    bool add(const QString &name, const QString &output)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) {
            return false;
        }
        f.write("#!/bin/sh\nexec /bin/cat <<'OUT'\n" + output.toUtf8() + "\nOUT\n");
        f.close();
        return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// A listener that takes no more connections: its accept queue is full, so
// further handshakes get no answer.
struct StalledListener {
    StalledListener(const StalledListener &) = delete;
    StalledListener &operator=(const StalledListener &) = delete;
    int fd = -1;
    std::vector<int> queued;
    explicit StalledListener(const char *address)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(4999);
        inet_pton(AF_INET, address, &a.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || listen(fd, 0) != 0) {
            close(fd);
            fd = -1;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)connect(c, reinterpret_cast<sockaddr *>(&a), sizeof(a));
            queued.push_back(c);
        }
    }
    ~StalledListener()
    {
        for (int c : queued) {
            close(c);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace diag_test

#endif
