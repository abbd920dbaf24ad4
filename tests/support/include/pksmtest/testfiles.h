#pragma once

// Small fixtures shared by the tests: exact bytes into files, a lock held by
// another process, a tiny file system that fills up, files that are no
// regular files, and a child process that must finish in time.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pksmtest {

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write fixture");
    file.write(bytes);
}

// A FIFO or a device is never opened: that could wait or never end.
inline QByteArray ReadBytes(const QString& path) {
    if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) return QByteArray("<not a file>");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return file.readAll();
}

// Sets a file's or folder's permission bits.
inline void SetMode(const QString& path, mode_t mode) {
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Takes every write permission bit away: read-only even for root.
inline void MakeReadOnly(const QString& path) { SetMode(path, 0444); }

// Another process holds a flock on a file for as long as this object lives.
class LockHolder {
public:
    LockHolder(const QString& path, int operation) {
        int ready[2];
        if (::pipe(ready) != 0) qFatal("pipe");
        m_child = ::fork();
        if (m_child == 0) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            const char ok = (fd >= 0 && ::flock(fd, operation) == 0) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = 0;
        (void)!::read(ready[0], &ok, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        m_locked = ok == 1;
    }
    ~LockHolder() {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    bool locked() const { return m_locked; }

private:
    pid_t m_child = -1;
    bool m_locked = false;
};

// A tmpfs of a few kilobytes mounted on a fresh folder, where the machine
// lets us mount; mounted() says whether it worked.
class TinyDisk {
public:
    explicit TinyDisk(int kilobytes) {
        m_path = m_dir.path() + QStringLiteral("/disk");
        QDir().mkpath(m_path);
        m_mounted =
            QProcess::execute(
                QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), m_path}) == 0;
    }
    ~TinyDisk() {
        if (m_mounted) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_path; }

    // Mounts it again as a drive that cannot be written ("ro") or can ("rw").
    bool remount(const QString& mode) {
        return m_mounted && QProcess::execute(QStringLiteral("mount"),
                                              {QStringLiteral("-o"),
                                               QStringLiteral("remount,") + mode, m_path}) == 0;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
};

// Runs a test body in a fresh temporary folder made current, and restores
// the old current folder afterwards.
class ScratchDir {
public:
    ScratchDir() : m_old(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~ScratchDir() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

// Files that are no regular files, as a user's folder may hold them under a
// list's name.
enum class Special {
    Fifo,
    FifoLink,     // a symbolic link to a FIFO
    DevZeroLink,  // a symbolic link to /dev/zero: reading never ends
    Socket,
    Device,      // a character device node like /dev/zero, made in the folder
    DeviceLink,  // a symbolic link to such a node in the folder
    Folder,
};

// Makes `path` one of them; false where the machine does not allow it (a
// device node needs root and a file system that takes them).
inline bool MakeSpecial(const QString& path, Special kind) {
    const QByteArray name = QFile::encodeName(path);
    const QByteArray beside = QFile::encodeName(path + QStringLiteral(".target"));
    switch (kind) {
    case Special::Fifo: return ::mkfifo(name.constData(), 0666) == 0;
    case Special::FifoLink:
        return ::mkfifo(beside.constData(), 0666) == 0 &&
               ::symlink(beside.constData(), name.constData()) == 0;
    case Special::DevZeroLink: return ::symlink("/dev/zero", name.constData()) == 0;
    case Special::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, name.constData(), name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);  // the socket file stays
        return bound;
    }
    case Special::Device: return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
    case Special::DeviceLink:
        return ::mknod(beside.constData(), S_IFCHR | 0666, makedev(1, 5)) == 0 &&
               ::symlink(beside.constData(), name.constData()) == 0;
    case Special::Folder: return QDir().mkdir(path);
    }
    return false;
}

// The kind of file `path` itself is (S_IFIFO, S_IFLNK...), 0 when missing.
inline mode_t KindOf(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Runs `body` (returning a QString) in a child process that gets `seconds`
// and a little more memory than this process has now, as the unprivileged
// user 65534 when `asNobody` and we are root. Gives back what the body
// returned (or the text of what it raised), and nothing when it hung,
// crashed or failed to drop its privileges: a hang fails a test instead of
// hanging it.
template <typename Body>
std::optional<QString> RunInChild(Body&& body, int seconds = 20, bool asNobody = false) {
    int out[2];
    if (::pipe(out) != 0) qFatal("pipe");
    const pid_t child = ::fork();
    if (child < 0) qFatal("fork");
    if (child == 0) {
        ::close(out[0]);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t(512) << 20);
        const rlimit memory{limit, limit};
        ::setrlimit(RLIMIT_AS, &memory);
        if (asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        QByteArray result;
        try {
            result = body().toUtf8();
        } catch (const std::exception& error) {
            result = QByteArray("raised: ") + error.what();
        }
        for (qsizetype done = 0; done < result.size();) {
            const ssize_t put = ::write(out[1], result.constData() + done, result.size() - done);
            if (put <= 0) ::_exit(4);
            done += put;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray result;
    bool inTime = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poll{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&poll, 1, int(left.count())) == 0) {
            inTime = false;
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.append(buffer, got);
    }
    ::close(out[0]);
    if (!inTime) {
        qWarning("the child did not finish within %d s", seconds);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!inTime || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return QString::fromUtf8(result);
}

// Once `seconds` have passed, opens the FIFOs for writing, again and again
// until it is gone: that wakes a program stuck opening one to read, so that
// a test fails on what it then finds instead of hanging. fired() says
// whether it had to.
class FifoWatchdog {
public:
    FifoWatchdog(const QStringList& fifos, int seconds) {
        QList<QByteArray> names;
        for (const QString& fifo : fifos) names.append(QFile::encodeName(fifo));
        m_thread = std::thread([this, names, seconds] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
                return;
            m_fired = true;
            do {
                for (const QByteArray& name : names) {
                    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
                    if (fd >= 0) ::close(fd);
                }
            } while (
                !m_stop.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_done; }));
        });
    }
    ~FifoWatchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }
    bool fired() {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

// Environment variables set for as long as the object lives, then put back.
using Environment = QList<QPair<QByteArray, QByteArray>>;  // name, value; "-" unsets it

class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& variables) {
        for (const auto& [name, value] : variables) {
            m_saved.append({name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name)});
            if (value == "-")
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }
    ~ScopedEnvironment() {
        for (const Saved& saved : m_saved) {
            if (saved.set)
                qputenv(saved.name.constData(), saved.value);
            else
                qunsetenv(saved.name.constData());
        }
    }

private:
    struct Saved {
        QByteArray name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
};

}  // namespace pksmtest
