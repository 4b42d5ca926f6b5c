/*
 * Moves the calling process into its own namespaces in fixed steps: unshare, bind the given files
 * over their paths, then bring up loopback. The first step that fails returns its reason, and an
 * empty string means every step worked.
 */
#include "PrivateNetwork.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

#ifdef Q_OS_LINUX
namespace {

bool writeFile(const char *path, const std::string &text)
{
    std::ofstream file(path);
    file << text;
    return bool(file.flush());
}

} // namespace

QString enterPrivateNetwork(const QList<std::pair<QString, QString>> &binds)
{
    // Read before unsharing: in a new user namespace without a map, these calls no longer return
    // the outside ids the maps need.
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
            return u"unshare: %1"_s.arg(QString::fromLocal8Bit(strerror(errno)));
        // For an unprivileged process the kernel refuses gid_map until setgroups is denied.
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n")
                || !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            return u"could not map the user into its namespace"_s;
    }
    // Private propagation keeps the binds below from spreading to the namespace this one was
    // copied from.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return u"mount: %1"_s.arg(QString::fromLocal8Bit(strerror(errno)));
    for (const auto &[file, over] : binds) {
        if (mount(file.toLocal8Bit().constData(), over.toLocal8Bit().constData(), nullptr, MS_BIND,
                    nullptr)
                != 0)
            return u"mount over %1: %2"_s.arg(over, QString::fromLocal8Bit(strerror(errno)));
    }
    // The socket carries no traffic; it is only a handle for the interface ioctls.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo {};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &lo) == 0
            && (lo.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &lo) == 0);
    if (fd >= 0)
        close(fd);
    return up ? QString() : u"could not bring up the loopback interface"_s;
}
#else
QString enterPrivateNetwork(const QList<std::pair<QString, QString>> &)
{
    return u"private network namespaces exist only on Linux"_s;
}
#endif
