#pragma once

#include <QString>

/// @p text as a message may quote it: a login before the last "@" (where a proxy setting
/// carries its password) is shown as "***"; a scheme in front stays.
QString withoutLogin(const QString &text);

/// A "host[:port]" text split in two, as a URL's authority is: the port is what follows
/// the last ":" outside an IPv6 literal's brackets, and an IPv6 address without brackets
/// has no port.
struct HostPort
{
    QString host; ///< as written, brackets included
    QString port; ///< as written; empty when there is none
    bool hasPort = false;

    static HostPort split(const QString &text);
    /// The host without the brackets of an IPv6 literal.
    QString bareHost() const;
    /// The port as a number, or 0 when it is missing or outside 1-65535.
    quint16 portNumber() const;
};
