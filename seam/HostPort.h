#pragma once

#include <QString>

/// @p text as a message may quote it: a login before the last "@" (where a proxy setting
/// carries its password) is shown as "***"; a scheme in front stays.
QString withoutLogin(const QString &text);

/// A host and a port as an http URL's authority names them.
struct HostPort
{
    QString host; ///< bare: an IPv6 literal without its brackets
    quint16 port = 0; ///< 0 when there is none

    friend bool operator==(const HostPort &, const HostPort &) = default;

    /// Reads @p text as a URL's authority is read, checking nothing else: the port is what
    /// follows the last ":" outside an IPv6 literal's brackets, and an IPv6 address without
    /// brackets has no port. A port missing or outside 1-65535 reads as 0.
    static HostPort split(const QString &text);
    /// The host as a URL writes it: an IPv6 literal in brackets.
    QString urlHost() const;
    /// "host:port" as a URL writes it, the port always written.
    QString authority() const;
    /// The port as text, or empty when there is none.
    QString portText() const;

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
    /// Checks @p text, and when it is an authority and @p value is given, reads it into
    /// @p value.
    static Problem check(const QString &text, bool portRequired, HostPort *value = nullptr);
};
