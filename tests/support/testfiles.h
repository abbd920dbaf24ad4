#pragma once

// Small fixtures shared by the tests: exact bytes into files, a lock held by
// another process, a tiny file system that fills up.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write fixture");
    file.write(bytes);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return file.readAll();
}

// Takes every write permission bit away: read-only even for root.
inline void MakeReadOnly(const QString& path) {
    ::chmod(QFile::encodeName(path).constData(), 0444);
}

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

}  // namespace testfiles
