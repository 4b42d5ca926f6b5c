/*
 * Takes host-and-port text apart, checks it and writes it back in URL form. split() and check()
 * share one reading: written() finds the colon that starts the port, and fromWritten() strips the
 * brackets and turns the port into a number. split() takes whatever it is given, with 0 for an
 * unusable port, while check() stops at the first problem it meets and hands out a value only for
 * a text that passed.
 */
#include "HostPort.h"

#include <QUrl>

#include <charconv>

namespace {

bool hasBlankOrControl(const QString &value)
{
    for (const QChar c : value) {
        if (c.isSpace() || c.category() == QChar::Other_Control
                || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

// The two parts of a "host[:port]" text, as written.
struct Written
{
    QString host; ///< brackets included
    QString port;
    bool hasPort = false;
};

Written written(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    const bool bracketed = text.startsWith(u'[');
    // "h:80" gives "h" and "80"; "[::1]" has its last colon inside the brackets and "::1" has more
    // than one, so neither has a port. "h:" has an empty one, which check() reports as BadPort.
    const bool hasPort = colon >= 0
            && (bracketed ? colon > text.lastIndexOf(u']') : text.indexOf(u':') == colon);
    if (!hasPort)
        return {text, QString(), false};
    return {text.left(colon), text.mid(colon + 1), true};
}

QString bare(const QString &host)
{
    if (host.size() >= 2 && host.startsWith(u'[') && host.endsWith(u']'))
        return host.mid(1, host.size() - 2);
    return host;
}

// 0 when @p text is no port 1-65535, empty included.
quint16 portNumber(const QString &text)
{
    bool ok = false;
    const uint number = text.toUInt(&ok);
    return ok && number >= 1 && number <= 65535 ? quint16(number) : 0;
}

HostPort fromWritten(const Written &parts)
{
    return {bare(parts.host), portNumber(parts.port)};
}

} // namespace

QString withoutLogin(const QString &text)
{
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < 0)
        return text;
    const qsizetype scheme = text.indexOf(QStringLiteral("://"));
    const QString kept = scheme >= 0 && scheme < at ? text.left(scheme + 3) : QString();
    return kept + QStringLiteral("***") + text.mid(at);
}

HostPort HostPort::split(const QString &text)
{
    return fromWritten(written(text));
}

QString HostPort::urlHost() const
{
    return host.contains(u':') ? u'[' + host + u']' : host;
}

QString HostPort::authority() const
{
    // Every request names its address with one: made in one go.
    const bool bracketed = host.contains(u':');
    // Five digits hold the largest port, 65535. to_chars() writes no terminating NUL, so the
    // length comes from its end pointer.
    char digits[6];
    const char *end = std::to_chars(digits, digits + sizeof digits, port).ptr;
    QString text;
    // Eight more than the host: two brackets, the colon and up to five digits.
    text.reserve(host.size() + 8);
    if (bracketed)
        text += u'[';
    text += host;
    if (bracketed)
        text += u']';
    text += u':';
    text += QLatin1StringView(digits, end - digits);
    return text;
}

QString HostPort::portText() const
{
    return port ? QString::number(port) : QString();
}

HostPort::Problem HostPort::check(const QString &text, bool portRequired, HostPort *value)
{
    if (text.isEmpty())
        return Problem::Empty;
    if (text.size() > 260)
        return Problem::TooLong;
    if (hasBlankOrControl(text))
        return Problem::BlankOrControl;
    if (text.contains(QStringLiteral("://")))
        return Problem::Scheme;
    if (text.contains(u'/') || text.contains(u'?') || text.contains(u'#') || text.contains(u'\\'))
        return Problem::Path;
    if (text.contains(u'@'))
        return Problem::Login;
    const Written parts = written(text);
    if (parts.hasPort) {
        if (!portNumber(parts.port))
            return Problem::BadPort;
    } else if (portRequired) {
        return Problem::MissingPort;
    }
    const QUrl url(QStringLiteral("http://") + text + u'/', QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return Problem::BadHost;
    if (value)
        *value = fromWritten(parts);
    return Problem::None;
}
