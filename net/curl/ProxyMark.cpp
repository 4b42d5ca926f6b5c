#include "ProxyMark.h"

#include <QList>

namespace ProxyMark {

namespace {

// Splits @p text at @p separator outside double-quoted strings (structured fields).
QList<QByteArray> splitOutsideQuotes(const QByteArray &text, char separator)
{
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    parts.append(current.trimmed());
    return parts;
}

// The value of parameter @p key of one list member, unquoted; empty optional when absent.
std::optional<QByteArray> parameter(const QByteArray &member, const QByteArray &key)
{
    const QList<QByteArray> params = splitOutsideQuotes(member, ';');
    for (qsizetype i = 1; i < params.size(); ++i) {
        const qsizetype eq = params[i].indexOf('=');
        const QByteArray name = (eq < 0 ? params[i] : params[i].left(eq)).trimmed();
        if (name != key)
            continue;
        QByteArray value = eq < 0 ? QByteArray("?1") : params[i].mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// The error types about the next hop: the proxy could not reach the server or did not
// get a usable answer from it. The rest (a refused request, the proxy's own fault or
// configuration, a loop) are the proxy's errors of another kind.
bool aboutNextHop(const QByteArray &error)
{
    static const QByteArrayList prefixes {"dns_", "destination_", "connection_", "tls_",
            "http_response_", "http_upgrade_failed", "http_protocol_error"};
    for (const QByteArray &prefix : prefixes) {
        if (error.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

std::optional<Mark> fromProxyStatus(const QByteArray &value)
{
    for (const QByteArray &member : splitOutsideQuotes(value, ',')) {
        const auto error = parameter(member, "error");
        if (error && !error->isEmpty()) {
            return Mark {"Proxy-Status: " + value.trimmed(), aboutNextHop(*error)};
        }
    }
    return std::nullopt;
}

std::optional<Mark> fromServer(const QByteArray &server, bool via, int status)
{
    // Its 4xx pages stay as they read: its 401 for a wrong login looks like a server's.
    if (via || status / 100 != 5 || !server.trimmed().toLower().startsWith("tinyproxy/"))
        return std::nullopt;
    return Mark {"Server: " + server.trimmed(), true};
}

} // namespace ProxyMark
