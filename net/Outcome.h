#pragma once

#include "FailureText.h"

#include <QList>
#include <QString>

/// How the latest request ended, as a value: whether a reply came, and if not, what
/// failed, at which step and with which peer. The sentence shown to the user is made
/// from it; scripts and tests read the fields.
struct Outcome
{
    enum class Kind {
        None, ///< a reply arrived
        NameLookup,
        Refused,
        Timeout,
        Proxy, ///< the proxy itself failed or refused to pass the request on
        ProxyAuth,
        ProxyLookup, ///< the operating system's proxy settings could not be read
        HttpStatus,
        TooLarge,
        BrokenReply,
        NotHttp,
        Tls,
        Other,
    };

    /// How far the request had got.
    enum class Step { None, ProxyLookup, NameLookup, Connect, Request, Reply };

    /// Who was at the other end: through an HTTP proxy that is the proxy.
    using Peer = FailureText::Peer;

    /// Which access type chose the route.
    using Mode = RouteText::Mode;

    struct Route
    {
        Mode mode = Mode::Direct;
        QString proxy; ///< "host:port" of the proxy used, never with a login; empty when direct
        ProxySource source; ///< where the system's answer came from; None unless mode is System
        QString text; ///< the route as the user reads it
    };

    /// Milliseconds from execute() to the end of each step; -1 for a step never reached.
    struct Timings
    {
        double nameLookup = -1;
        double connect = -1;
        double requestSent = -1;
        double firstByte = -1;
        double total = -1;
    };

    /// One followed redirect.
    struct Redirect
    {
        int status = 0;
        QString location;
        bool becameGet = false; ///< the method turned from POST into GET on this hop
    };

    bool ok = false;
    Kind kind = Kind::None;
    Step step = Step::None;
    Peer peer = Peer::Server;
    QString sentence; ///< what went wrong, in Japanese; empty after a reply
    QString detail; ///< the engine's own words, when it had any
    /// Subject and issuer of the certificate a failed TLS handshake was shown; else empty.
    QString certificate;
    QString url; ///< the URL of the last hop tried
    Route route;
    QString address; ///< "ip:port" the last hop connected to, or tried; empty when none
    int httpStatus = 0; ///< the last final status that arrived; 0 when none
    Timings timings;
    QList<Redirect> redirects;
    qint64 bodyBytes = 0;
};
