#pragma once

#include <QByteArray>

#include <optional>

/// What a proxy's reply headers say about who made an error reply: the proxy itself
/// (a Proxy-Status error, tinyproxy's own page; squid's X-Squid-Error is read where the
/// headers are) or the server. Pure rules over header values, for tables.
namespace ProxyMark {

struct Mark
{
    QByteArray marker; ///< the header that says so, as "Name: value"
    bool unreachable = false; ///< the proxy could not reach the server, or got no answer
};

/// A Proxy-Status value (RFC 9209), every line of it joined with commas. A mark when a
/// member names an error, which the proxy it names made itself.
std::optional<Mark> fromProxyStatus(const QByteArray &value);

/// tinyproxy's own 5xx page (500 "Unable to connect", 502, 503, 504), all about reaching
/// the server: its Server header, with no Via, which tinyproxy adds to every reply it
/// passes on.
std::optional<Mark> fromServer(const QByteArray &server, bool via, int status);

} // namespace ProxyMark
