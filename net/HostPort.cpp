#include "HostPort.h"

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
