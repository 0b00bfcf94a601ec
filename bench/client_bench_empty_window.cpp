// The client bench's reference program: a bare QApplication with one empty
// window, started by the bench beside pontivar_client.
//
//   nuvi_client_bench_empty_window TITLE
//       shows the window and runs the event loop until it is killed;
//   nuvi_client_bench_empty_window TITLE LOG ADDRESS PORT CA_FILE
//       also writes a stamped line to LOG for every key press, and on the
//       eighth letter makes one TLS 1.2 handshake with ADDRESS:PORT on a
//       worker thread (the peer verified against CA_FILE and the address,
//       as the client verifies the endpoint), whose outcome comes back to
//       the window as a queued call, written to LOG too.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QWidget>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

constexpr int kCodeLetters = 8;

struct Peer {
    std::string address;
    uint16_t port = 0;
    std::string caFile;
};

// One verified handshake and a clean close; false on any failure.
bool Handshake(const Peer &peer)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        return false;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION) == 1 &&
              SSL_CTX_load_verify_locations(ctx, peer.caFile.c_str(), nullptr) == 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(peer.port);
    ok = ok && inet_pton(AF_INET, peer.address.c_str(), &addr.sin_addr) == 1;
    const int fd = ok ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    ok = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0;
    SSL *ssl = ok ? SSL_new(ctx) : nullptr;
    if (ssl != nullptr) {
        ok = SSL_set_fd(ssl, fd) == 1 &&
             X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), peer.address.c_str()) == 1 && SSL_connect(ssl) == 1;
        if (ok) {
            (void)SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    } else {
        ok = false;
    }
    if (fd >= 0) {
        close(fd);
    }
    SSL_CTX_free(ctx);
    return ok;
}

class EmptyWindow : public QWidget {
public:
    EmptyWindow(std::FILE *log, Peer peer) : log_(log), peer_(std::move(peer)) {}
    ~EmptyWindow() override
    {
        if (worker_.joinable()) {
            worker_.join();
        }
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (log_ == nullptr) {
            QWidget::keyPressEvent(e);
            return;
        }
        Write("keyPressEvent");
        if (e->key() < Qt::Key_A || e->key() > Qt::Key_Z || busy_ || ++letters_ < kCodeLetters) {
            return;
        }
        letters_ = 0;
        busy_ = true;
        if (worker_.joinable()) {
            worker_.join();
        }
        Write("handshake start");
        worker_ = std::thread([this] {
            const bool ok = Handshake(peer_);
            QMetaObject::invokeMethod(
                this, [this, ok] {
                    busy_ = false;
                    Write(ok ? "handshake done" : "handshake failed");
                },
                Qt::QueuedConnection);
        });
    }

private:
    // The client log's stamp, so that one reader serves both programs.
    void Write(const char *text)
    {
        const QByteArray stamp =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz")).toLatin1();
        std::fprintf(log_, "[%s] %s\n", stamp.constData(), text);
        std::fflush(log_);
    }

    std::FILE *const log_;
    const Peer peer_;
    std::thread worker_;
    int letters_ = 0;
    bool busy_ = false;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: %s TITLE [LOG ADDRESS PORT CA_FILE]\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    std::FILE *log = nullptr;
    Peer peer;
    if (argc == 6) {
        log = std::fopen(argv[2], "a");
        if (log == nullptr) {
            std::perror(argv[2]);
            return 1;
        }
        peer.address = argv[3];
        peer.port = static_cast<uint16_t>(std::stoul(argv[4]));
        peer.caFile = argv[5];
    }
    QApplication app(argc, argv);
    EmptyWindow window(log, peer);
    window.setWindowTitle(QString::fromStdString(title));
    window.show();
    return QApplication::exec();
}
