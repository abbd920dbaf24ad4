// Plays an ending program that hands the clipboard over to the keeper and
// stops part way, as when it is killed or gives up on a keeper that stalls:
// it starts KEEPER as the keeper, sends it the first BYTES bytes of the
// hand-over of FILE's text ("all" for the whole hand-over, -N for all but its
// last N bytes), closes its end
// without reading the answer and waits up to SECONDS for the keeper to end.
// Prints "ended N", "signal N" or "running PID". The hand-over names the
// window that holds the clipboard now as the ending program's.
#include "desktop/clipboardkeeper.h"

#include <QFile>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

quint32 ClipboardOwner() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 0;
    quint32 window = 0;
    if (auto* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, 9, "CLIPBOARD"), nullptr)) {
        if (auto* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr)) {
            window = owner->owner;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s KEEPER FILE BYTES|all SECONDS\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) return 2;
    const QByteArray message = pksm::HandOverMessage(ClipboardOwner(), file.readAll());
    qsizetype bytes = std::strcmp(argv[3], "all") == 0 ? message.size() : std::atoll(argv[3]);
    if (bytes < 0) bytes += message.size();
    bytes = std::clamp(bytes, qsizetype(0), message.size());

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 2;
    const pid_t keeper = ::fork();
    if (keeper < 0) return 2;
    if (keeper == 0) {
        // Nothing of ours but the hand-over: it may outlive us.
        ::dup2(ends[1], 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::setenv("PKSM_CLIPBOARD_KEEPER", "1", 1);
        ::execl(argv[1], argv[1], static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    std::signal(SIGPIPE, SIG_IGN);
    for (qsizetype sent = 0; sent < bytes;) {
        const ssize_t n = ::write(ends[0], message.constData() + sent, bytes - sent);
        if (n <= 0) break;
        sent += n;
    }
    ::close(ends[0]);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    int status = 0;
    while (::waitpid(keeper, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::printf("running %d\n", int(keeper));
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFSIGNALED(status))
        std::printf("signal %d\n", WTERMSIG(status));
    else
        std::printf("ended %d\n", WEXITSTATUS(status));
    return 0;
}
