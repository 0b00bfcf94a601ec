/*
 * Starts helper programs by fork and exec, and builds on that to make certificates and run a TLS
 * server with the openssl command line. Run is Spawn plus a wait, so MakeCa and MakeLeaf return
 * only after openssl has ended, while Child keeps the pid of a program that goes on running.
 * MakeLeaf reads the CA files that MakeCa writes to the same folder, so the CA has to be made
 * first.
 */
#include "https_test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "nuvi_testing.h"

namespace nuvi::https_test {

pid_t Spawn(const std::vector<std::string> &args, const std::string &cwd, const std::string &out)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(127);
        }
        int in = open("/dev/null", O_RDONLY);
        int fd = out.empty() ? open("/dev/null", O_WRONLY) : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in >= 0) {
            dup2(in, 0);
            close(in);
        }
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        std::vector<char *> argv;
        for (const auto &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; 127 makes Run return false, and _exit skips the exit
        // handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    return pid;
}

bool Run(const std::vector<std::string> &args, const std::string &cwd, const std::string &out)
{
    pid_t pid = Spawn(args, cwd, out);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Child::Stop()
{
    // A failed fork leaves -1 here, and kill(-1) would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Forgetting the pid makes a second Stop, such as the destructor's, do nothing, so a pid since
    // reused by the system is not killed.
    pid_ = -1;
}

bool MakeCa(const std::string &dir, const std::string &name, const std::string &subject)
{
    return Run({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days",
                 "2", "-subj", subject, "-keyout", dir + "/" + name + ".key", "-out", dir + "/" + name + ".pem" });
}

bool MakeLeaf(const std::string &dir, const std::string &name, const std::string &subject, const std::string &ext,
              const std::string &pass, const std::string &serial, const std::string &ca)
{
    const std::string base = dir + "/" + name;
    std::vector<std::string> req = { "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                     "-subj", subject, "-keyout", base + ".key", "-out", base + ".csr" };
    if (pass.empty()) {
        req.push_back("-nodes");
    } else {
        req.push_back("-passout");
        req.push_back("pass:" + pass);
    }
    if (!Run(req)) {
        return false;
    }
    std::vector<std::string> sign = { "openssl", "x509", "-req", "-in", base + ".csr", "-CA", dir + "/" + ca + ".pem",
                                      "-CAkey", dir + "/" + ca + ".key", "-set_serial", serial, "-days", "2",
                                      "-out", base + ".pem" };
    if (!ext.empty()) {
        nuvi::testing::WriteFile(base + ".ext", ext);
        sign.push_back("-extfile");
        sign.push_back(base + ".ext");
    }
    return Run(sign);
}

SServer::SServer(const std::string &cwd, const std::vector<std::string> &extra)
{
    std::vector<std::string> args = { "openssl", "s_server", "-accept", "127.0.0.1:0" };
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string out = cwd + "/s_server.out";
    child_.Start(args, cwd, out);
    nuvi::testing::WaitFor([&] {
        const std::string text = nuvi::testing::ReadFile(out);
        const size_t at = text.find("ACCEPT 127.0.0.1:");
        if (at == std::string::npos || text.find('\n', at) == std::string::npos) {
            return false;
        }
        port_ = std::atoi(text.c_str() + at + 17);
        return port_ > 0;
    });
}

}  // namespace nuvi::https_test
