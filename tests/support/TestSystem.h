#pragma once

#include "ProxySource.h"

#include <QString>
#include <QVariant>

#include <optional>

// What tests do differently on each system, one file per system.

/// This process's resident memory (private bytes on Windows) in KiB, or -1 where the
/// system does not tell.
qint64 residentKiB();

/// Whether this Windows program runs under Wine, which some Windows behaviour lacks.
bool underWine();

/// Moves this process, before it starts any thread, into a network namespace of its own
/// with only a loopback interface, and a mount namespace where each file of @p mounts
/// (the file, then the path it covers, such as /etc/resolv.conf) is bound over its path.
/// Returns why it could not; empty once it did. Linux only.
QString enterPrivateNetwork(const QList<std::pair<QString, QString>> &mounts);

/// Points the operating system's proxy setting at an HTTP proxy on 127.0.0.1:@p port, for
/// this process and those it starts, until destroyed: http_proxy (no no_proxy) on Unix,
/// the user's Internet Settings (ProxyEnable, ProxyServer, ProxyOverride) on Windows.
class ScopedSystemProxy
{
public:
    explicit ScopedSystemProxy(quint16 port, const QString &bypass = QString());
    ~ScopedSystemProxy();
    ScopedSystemProxy(const ScopedSystemProxy &) = delete;
    ScopedSystemProxy &operator=(const ScopedSystemProxy &) = delete;

    /// Where the route line says the proxy came from.
    static ProxySource source();

private:
    struct Saved
    {
        QString name;
        std::optional<QVariant> value;
    };
    QList<Saved> m_saved;
};

/// A generic credential in the user's Credential Manager for @p target ("host:port" or
/// "host"), until destroyed. Windows only: elsewhere nothing is written and ok() is false.
class ScopedStoredLogin
{
public:
    ScopedStoredLogin(const QString &target, const QString &user, const QString &password);
    ~ScopedStoredLogin();
    ScopedStoredLogin(const ScopedStoredLogin &) = delete;
    ScopedStoredLogin &operator=(const ScopedStoredLogin &) = delete;

    bool ok() const { return m_ok; }

private:
    QString m_target;
    bool m_ok = false;
};
