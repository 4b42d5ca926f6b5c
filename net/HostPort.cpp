#include "HostPort.h"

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
    const qsizetype colon = text.lastIndexOf(u':');
    const bool bracketed = text.startsWith(u'[');
    const bool hasPort = colon >= 0
            && (bracketed ? colon > text.lastIndexOf(u']') : text.indexOf(u':') == colon);
    if (!hasPort)
        return {text, QString(), false};
    return {text.left(colon), text.mid(colon + 1), true};
}

QString HostPort::bareHost() const
{
    if (host.size() >= 2 && host.startsWith(u'[') && host.endsWith(u']'))
        return host.mid(1, host.size() - 2);
    return host;
}

quint16 HostPort::portNumber() const
{
    bool ok = false;
    const uint number = port.toUInt(&ok);
    return ok && number >= 1 && number <= 65535 ? quint16(number) : 0;
}
