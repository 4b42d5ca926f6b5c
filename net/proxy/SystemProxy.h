#pragma once

#include "ProxySource.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/// What the operating system's settings say about reaching one URL.
struct SystemProxy
{
    /// The proxies as the setting names them ("http://host:port", possibly with a login),
    /// in the order to try; empty for a direct connection. The first is the one used.
    QStringList proxies;
    /// Where the answer came from.
    ProxySource source;

    QString first() const { return proxies.value(0); }
};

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
