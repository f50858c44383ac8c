// What a user starts as Valmorinde. While the program runs, a later launch
// hands its command line to it from here, without loading Qt or the rest of
// the program; every other launch, and any doubt, becomes the full program
// (Valmorinde-app beside this file, by its absolute path), which makes the
// single-instance check itself. Speaks the single-instance class's protocol
// (HandOverProtocol).

#include "platform/CoreDumps.h"
#include "platform/HandOverProtocol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char *kProgramKey = "Valmorinde";
constexpr const char *kFullProgram = "Valmorinde-app";

enum class HandOver { NotTried, Done, Failed };

// The arguments joined by one blank, as QCoreApplication::arguments() gives them.
std::string joinedArguments(int argc, char **argv)
{
    std::string message;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            message += ' ';
        message += argv[i];
    }
    return message;
}

// Only a socket of this user inside a folder of this user alone (0700).
bool isPrivateSocket(const std::string &folder)
{
    struct stat dir
    {};
    struct stat socket
    {};
    return lstat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) && dir.st_uid == getuid()
           && (dir.st_mode & 077) == 0
           && lstat((folder + HandOverProtocol::socketName).c_str(), &socket) == 0
           && S_ISSOCK(socket.st_mode) && socket.st_uid == getuid();
}

// The running instance's socket: in the runtime folder, else in the signer home.
std::string instanceSocket()
{
    const std::string folder = HandOverProtocol::folderName(kProgramKey, getuid());
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    const char *home = std::getenv("HOME");
    for (const std::string &dir :
         {runtime && *runtime ? runtime + folder : std::string(),
          home && *home ? home + std::string("/.signer-ozm") + folder : std::string()}) {
        if (!dir.empty() && isPrivateSocket(dir))
            return dir + HandOverProtocol::socketName;
    }
    return {};
}

int connectTo(const std::string &path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string &bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool receiptArrives(int fd)
{
    pollfd waiting{fd, POLLIN, 0};
    char receipt = 0;
    return poll(&waiting, 1, HandOverProtocol::waitMs) == 1 && recv(fd, &receipt, 1, 0) == 1
           && receipt == HandOverProtocol::receipt;
}

// Nothing is tried when no instance listens or the message is too long for it:
// the full program then runs and reports whatever it must.
HandOver handOver(const std::string &message)
{
    if (message.size() > HandOverProtocol::maximumMessageBytes)
        return HandOver::NotTried;
    const int fd = connectTo(instanceSocket());
    if (fd < 0)
        return HandOver::NotTried;
    const auto size = static_cast<HandOverProtocol::Length>(message.size());
    const bool done =
        sendAll(fd, std::string(reinterpret_cast<const char *>(&size), sizeof(size)) + message)
        && receiptArrives(fd);
    close(fd);
    return done ? HandOver::Done : HandOver::Failed;
}

// The program beside this file, by absolute path; empty when this file's own
// path is unknown (no /proc): a name alone would run whatever the current
// folder holds.
std::string fullProgramPath()
{
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0 || self[0] != '/')
        return {};
    const std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + kFullProgram;
}

} // namespace

int main(int argc, char *argv[])
{
    CoreDumps::forbid();
    switch (handOver(joinedArguments(argc, argv))) {
    case HandOver::Done:
        return 0;
    case HandOver::Failed:
        // Sent but not acknowledged: sending again could open the link twice.
        std::fprintf(stderr, "O programa já está em execução mas não recebeu o link\n");
        return 1;
    case HandOver::NotTried:
        break;
    }
    const std::string program = fullProgramPath();
    if (program.empty()) {
        std::fprintf(stderr, "Não foi possível encontrar o programa: %s\n", std::strerror(errno));
        return 1;
    }
    execv(program.c_str(), argv);
    std::fprintf(stderr, "Não foi possível iniciar %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}
