#pragma once

#include "ProxySource.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// What the operating system's settings say about reaching one URL.
struct SystemProxy
{
    /// The proxy as the setting names it ("http://host:port", possibly with a login),
    /// or empty for a direct connection.
    QString proxy;
    /// Where the answer came from.
    ProxySource source;
    /// When the setting names a list (a PAC script's "PROXY a; PROXY b; DIRECT"): every
    /// entry in order, the first being proxy, an empty one for DIRECT. Else empty.
    QStringList entries {};
    /// What libcurl refused to set up when the lookup fetched a PAC script itself; the
    /// lookup then failed on this PC. Empty when nothing was refused.
    QString setupRefused {};
};

/// The entries of a Windows proxy list for a URL of @p scheme, in order, as proxy URLs
/// with Windows' default port 80, an empty entry for DIRECT: "host:port" serves every
/// scheme, "http=…" only its own, "socks=…" (SOCKS 4) any that has no entry of its own.
/// Also reads a PAC script's own form ("PROXY a:1; DIRECT"). Empty for none at all.
QStringList windowsProxyList(const QString &list, const QString &scheme);

/// libproxy's answer as entries: "direct://" becomes an empty entry.
QStringList libproxyList(const QStringList &answer);

/// Told which source the lookup is about to ask (a PAC script, automatic detection)
/// before anything that may take long, so that a lookup given up can still name it.
using Consulting = std::function<void(const ProxySource &)>;

/// The system's proxy for @p url. Each platform has its own file for this.
SystemProxy systemProxyFor(const QString &url, const Consulting &consulting = {});

/// The proxy environment variables as curl and other Unix tools read them: the
/// scheme's own variable in lower then upper case, then all_proxy; no_proxy as
/// noProxyMatches() reads it. Empty optional when no proxy variable is set.
/// @p env answers a variable's value, a null string when unset.
std::optional<SystemProxy> proxyFromEnvironment(
        const QString &url, const std::function<QString(const char *)> &env);

/// The name of the no_proxy variable that exempts @p url's host, as curl reads it: no_proxy
/// when it is set at all, else NO_PROXY. Empty optional when none does. Applied to whatever proxy
/// the desktop or a PAC script names.
std::optional<QString> noProxyExempts(
        const QString &url, const std::function<QString(const char *)> &env);
