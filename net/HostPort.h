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

    /// What keeps a text from being an http URL's authority: a host name, an IPv4 address
    /// or a bracketed IPv6 one, and a port 1-65535, which may be left out unless required.
    enum class Problem {
        None,
        Empty,
        TooLong, ///< more than 260 characters
        BlankOrControl,
        Scheme, ///< "http://" and the like in front
        Path, ///< a slash, a backslash, "?" or "#"
        Login, ///< a user name or password ("@")
        BadPort,
        MissingPort,
        BadHost,
    };
    static Problem check(const QString &text, bool portRequired);
};
