/*
 * Implements the per-system test helpers for Unix: the Linux namespaces, resident memory from
 * /proc, and the proxy setting as environment variables. ScopedSystemProxy records each variable
 * before changing it, and its destructor puts the records back. Stored logins do not exist here,
 * so that class only keeps its target.
 */
#include "TestSystem.h"

#include <QFile>

#ifdef Q_OS_LINUX
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool writeFile(const char *path, const std::string &text)
{
    std::ofstream file(path);
    file << text;
    // Stream writes are buffered, so a refusal by the kernel shows only once the text is flushed.
    return bool(file.flush());
}

} // namespace

QString enterPrivateNetwork(const QList<std::pair<QString, QString>> &mounts)
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        // Creating a user namespace in the same call grants the rights the other two need, so this
        // also works for an ordinary user.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
            return QStringLiteral("unshare: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        writeFile("/proc/self/setgroups", "deny");
        // Each map line reads inside id, outside id, count: for uid 1000, "0 1000 1" makes that
        // user root inside and maps nobody else.
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")
                || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return QStringLiteral("could not map the user into its namespace");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mount: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    for (const auto &[file, path] : mounts) {
        if (mount(file.toLocal8Bit().constData(), path.toLocal8Bit().constData(), nullptr, MS_BIND,
                    nullptr)
                != 0)
            return QStringLiteral("mount %1: %2")
                    .arg(path, QString::fromLocal8Bit(strerror(errno)));
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo {};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so that setting IFF_UP keeps the others.
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &lo) == 0
            && (lo.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &lo) == 0);
    if (fd >= 0)
        close(fd);
    return up ? QString() : QStringLiteral("could not bring up the loopback interface");
}
#else
QString enterPrivateNetwork(const QList<std::pair<QString, QString>> &)
{
    return QStringLiteral("private network namespaces exist only on Linux");
}
#endif

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:   5120 kB", dropping six characters and trimming leaves "5120 kB", whose
        // first part gives 5120.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool underWine()
{
    return false;
}

ScopedSystemProxy::ScopedSystemProxy(quint16 port, const QString &bypass)
{
    // An empty value means unset. NO_PROXY is always cleared, so an inherited one cannot exempt
    // hosts alongside the lower-case list.
    const QList<std::pair<const char *, QString>> values
            = {{"http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(port)},
                    {"no_proxy", bypass}, {"NO_PROXY", QString()}};
    for (const auto &[name, value] : values) {
        const QString key = QString::fromLatin1(name);
        m_saved.append({key,
                qEnvironmentVariableIsSet(name)
                        ? std::optional<QVariant>(qEnvironmentVariable(name))
                        : std::nullopt});
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
}

ScopedSystemProxy::~ScopedSystemProxy()
{
    for (const Saved &saved : std::as_const(m_saved)) {
        const QByteArray name = saved.name.toLatin1();
        // A variable that was set but empty is saved as an empty string, so it comes back set
        // rather than being removed.
        if (saved.value)
            qputenv(name.constData(), saved.value->toString().toLocal8Bit());
        else
            qunsetenv(name.constData());
    }
}

ProxySource ScopedSystemProxy::source()
{
    return ProxySource::environment(QStringLiteral("http_proxy"));
}

ScopedStoredLogin::ScopedStoredLogin(const QString &target, const QString &, const QString &)
    : m_target(target)
{
}

ScopedStoredLogin::~ScopedStoredLogin() = default;
