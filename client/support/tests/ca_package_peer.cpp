// Packages (libarchive) and the package server of the certificate tests.
#include "ca_package_peer.h"

#include <archive.h>
#include <archive_entry.h>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace cert_test {

// Writes a gzip-compressed tar with the members in the order given, their names and link targets
// passed on as they are. After the first failed step the remaining members are skipped and the
// result is false.
bool WritePackage(const QString &path, const std::vector<Member> &members)
{
    struct archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    bool ok = archive_write_open_filename(a, path.toLocal8Bit().constData()) == ARCHIVE_OK;
    for (const Member &m : members) {
        if (!ok) {
            break;
        }
        struct archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_perm(e, 0644);
        switch (m.kind) {
        case Member::File:
            archive_entry_set_filetype(e, AE_IFREG);
            // The size has to be known before the header is written, because a tar header carries
            // it ahead of the data.
            archive_entry_set_size(e, m.content.size());
            break;
        case Member::Folder:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case Member::HardLink:
            // A hard link is a regular-file entry that names its target; it gets no size and no
            // data.
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, m.target.c_str());
            break;
        case Member::SymLink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, m.target.c_str());
            break;
        }
        ok = archive_write_header(a, e) == ARCHIVE_OK;
        if (ok && m.kind == Member::File && !m.content.isEmpty()) {
            ok = archive_write_data(a, m.content.constData(), m.content.size()) == m.content.size();
        }
        archive_entry_free(e);
    }
    // The close comes first in the expression so that it runs even after a failure. It writes the
    // end of the archive, so its own failure also makes the result false.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Starts the Python server as a child process with its standard output on a pipe, then waits up to
// 20 seconds for the line "listening". Without that line m_up is not set.
PackageServer::PackageServer(const std::string &address, const std::string &certPath, const std::string &keyPath,
                             const std::string &bodyPath, int status, const std::string &mode)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return;
    }
    const std::string script = std::string(CERT_TEST_SOURCE_DIR) + "/ca_package_server.py";
    const std::string statusText = std::to_string(status);
    m_pid = fork();
    if (m_pid == 0) {
        // The server never outlives the test, even one that stops dead.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execlp("python3", "python3", script.c_str(), address.c_str(), certPath.c_str(), keyPath.c_str(),
               bodyPath.c_str(), statusText.c_str(), mode.c_str(), static_cast<char *>(nullptr));
        // Reached only when python3 could not be started. _exit() leaves without running the exit
        // handlers and buffered output that the child inherited from the test.
        _exit(127);
    }
    // The parent drops its write end, so that the pipe reports end of file once the server is
    // gone.
    close(pipeFds[1]);
    m_out = pipeFds[0];
    if (m_pid < 0) {
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!m_up && std::chrono::steady_clock::now() < end) {
        ReadLines(200);
    }
}

PackageServer::~PackageServer()
{
    // The test for a positive id matters: after a failed fork the id is -1, and kill() with -1
    // would signal every process it may reach. waitpid() then reaps the child.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) {
        close(m_out);
    }
}

// Does at most one read per call, waiting up to boundMs for data. An unfinished line stays in
// m_pending: "request /a\nlist" records "/a" and keeps "list" for the next call.
void PackageServer::ReadLines(int boundMs)
{
    struct pollfd p = { m_out, POLLIN, 0 };
    if (m_out < 0 || poll(&p, 1, boundMs) <= 0) {
        return;
    }
    char buffer[512];
    const ssize_t n = read(m_out, buffer, sizeof(buffer));
    if (n <= 0) {
        return;
    }
    m_pending.append(buffer, static_cast<size_t>(n));
    size_t at;
    while ((at = m_pending.find('\n')) != std::string::npos) {
        const std::string line = m_pending.substr(0, at);
        m_pending.erase(0, at + 1);
        if (line == "listening") {
            m_up = true;
        } else if (line.rfind("request ", 0) == 0) {
            m_requests.push_back(line.substr(8));
        } else if (line == "connection") {
            // A connection line is recorded as an empty string, so it counts towards
            // WaitRequests() as well.
            m_requests.push_back(std::string());
        }
    }
}

// The bound covers the whole wait, taken in steps of at most 50 ms. If n entries are already
// recorded, nothing is read.
bool PackageServer::WaitRequests(size_t n, int boundMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (m_requests.size() < n && std::chrono::steady_clock::now() < end) {
        ReadLines(50);
    }
    return m_requests.size() >= n;
}

std::vector<std::string> PackageServer::Requests()
{
    // Takes in what already waits in the pipe, up to 512 bytes, without blocking.
    ReadLines(0);
    return m_requests;
}

}  // namespace cert_test
