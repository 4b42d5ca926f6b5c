#pragma once

#include "ProxySource.h"

#include <QList>
#include <QString>
#include <QStringList>

/// How the latest request ended, as facts: whether a reply came, and if not, what failed,
/// at which step, with which peer, and the numbers and names behind it. Nothing here is
/// worded: text/ makes the sentences from these facts, and scripts and tests read them.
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
        WebPage, ///< a web page came back with 2xx instead of the answer
        Other,
    };

    /// How far the request had got. The one list of steps for the whole tool.
    enum class Step { None, ProxyLookup, NameLookup, Connect, Request, Reply };

    /// Who was at the other end: through an HTTP proxy that is the proxy; this PC when
    /// nothing was sent at all.
    enum class Peer { Server, Proxy, ThisPc };

    /// Which access type chose the route.
    enum class Mode { Direct, System, Named };

    /// What exactly went wrong, where a kind has more than one case.
    enum class Reason {
        None,
        // the connection
        Unreachable, ///< no route to the peer, or it did not answer the connect
        ClosedBeforeReply,
        ClosedMidReply,
        ShortBody, ///< the body ended before its Content-Length
        // the reply's framing
        BadChunks, ///< a chunk size that is not a hexadecimal number
        BadLength, ///< a Content-Length that is not a number
        ConflictingLength, ///< two Content-Length values that disagree
        BadHeader, ///< a header line libcurl would not read
        TooManyHeaders, ///< far more header lines, or bytes, than any real server sends
        TwoLocations, ///< more than one Location header
        ChunkedNotLast, ///< chunked named, but not as the last transfer coding
        UnknownTransferCoding, ///< a transfer coding other than chunked and identity
        LoneCr, ///< a CR inside a header line, not followed by LF
        // the body's compression
        CorruptCompression, ///< the decompressor refused the data
        TrailingCompression, ///< more bytes came after the end of the compressed stream
        CutCompression, ///< the body ended inside a compressed stream
        UnknownCompression,
        DecoderUnavailable, ///< the decompressor could not be set up on this PC
        // limits
        BodyAnnounced, ///< Content-Length announced more than the limit
        BodyOver, ///< the body grew past the limit once unpacked
        NoProgress, ///< no byte moved for the no-progress limit
        Overall, ///< the whole request went past its limit
        // TLS
        Handshake,
        CertificateUntrusted, ///< no trusted authority issued it, or one in its chain
        CertificateExpired, ///< outside its validity period
        CertificateOtherName, ///< issued for another host name
        CertificateOther,
        // the proxy
        ProxyError, ///< the proxy's own error reply
        ProxyGaveUp, ///< the proxy could not reach the server, or the server did not answer it
        BadProxy, ///< a proxy setting that names no usable proxy
        // signing in to the proxy
        AuthRefused, ///< a login, or this PC's sign-in, was sent and refused
        AuthNone, ///< nothing was written and no sign-in of this PC could be offered
        AuthUnusable, ///< this PC's sign-in (SSPI, GSSAPI) could not be used
        // redirects
        RedirectLoop,
        BadRedirect, ///< to a scheme other than http and https, or a URL that cannot be followed
        // this PC
        BadUrl,
        LocalSetup, ///< libcurl refused to set the request up; engineText says what
        EngineStart, ///< libcurl itself could not be started
        // a failed name lookup, told apart by asking the DNS server once more
        NameNotFound, ///< the DNS server says the name, or any address of it, does not exist
        DnsServerFailed, ///< the DNS server answered with a failure of its own
        DnsNoAnswer, ///< no DNS server answered within what was left of the limits
    };

    struct Route
    {
        /// How far the route got.
        enum class State {
            Taken, ///< direct, or through proxy
            Unusable, ///< the setting names no usable proxy: setting holds it
            Unread, ///< the system's settings gave no answer in time
            DirectAfterProxies, ///< direct, after the proxies of the system's list failed
        };
        Mode mode = Mode::Direct;
        QString proxy; ///< "host:port" of the proxy used, never with a login; empty when direct
        ProxySource source; ///< where the system's answer came from; None unless mode is System
        QString text; ///< the route as the user reads it
        State state = State::Taken;
        QString setting; ///< with Unusable: the setting as given, any login taken out
    };

    /// Milliseconds from execute() to the end of each step; -1 for a step never reached.
    struct Timings
    {
        double nameLookup = -1;
        double connect = -1;
        double requestSent = -1;
        double firstByte = -1;
        double total = -1;
        /// The OS proxy lookup's own end, before the name lookup began: -1 when no lookup
        /// ran, or it never ended.
        double proxyLookup = -1;
    };

    /// One followed redirect.
    struct Redirect
    {
        int status = 0;
        QString location;
        bool becameGet = false; ///< the method turned from POST into GET on this hop
    };

    /// One connect attempt to one address of the peer's name, in the order they were made.
    struct AddressTry
    {
        enum class Result {
            Connected,
            Refused,
            Unreachable, ///< no route to the address
            Timeout, ///< no answer to the connect within its share of the time
            Abandoned, ///< still waiting when another address connected first
            Failed, ///< another error
        };
        QString address; ///< "ip:port"
        Result result = Result::Failed;

        friend bool operator==(const AddressTry &, const AddressTry &) = default;
    };

    /// An entry of the OS settings' proxy list that was passed over for the next one: it
    /// never answered with a status.
    struct SkippedProxy
    {
        enum class Why {
            NotFound, ///< its name did not resolve
            Refused,
            Unreachable,
            Timeout, ///< it did not accept the connection within its share of the time
            Closed, ///< it closed the connection without a status line
        };
        QString proxy; ///< "host:port"
        Why why = Why::Refused;

        friend bool operator==(const SkippedProxy &, const SkippedProxy &) = default;
    };

    /// Takes the facts of a failure from @p facts: kind, step, peer and what is behind them,
    /// leaving the URL, the route, the address and the timings as they are.
    void takeFailure(const Outcome &facts)
    {
        ok = false;
        kind = facts.kind;
        step = facts.step;
        peer = facts.peer;
        reason = facts.reason;
        status = facts.status;
        statusText = facts.statusText;
        proxyMarker = facts.proxyMarker;
        authSchemes = facts.authSchemes;
        hadLogin = facts.hadLogin;
        limit = facts.limit;
        limitLines = facts.limitLines;
        expectedBytes = facts.expectedBytes;
        receivedBytes = facts.receivedBytes;
        raw = facts.raw;
        decoder = facts.decoder;
        engineText = facts.engineText;
    }

    bool ok = false;
    Kind kind = Kind::None;
    Step step = Step::None;
    Peer peer = Peer::Server;
    Reason reason = Reason::None;
    /// The status a failure is about, with its reason phrase as sent: the server's, or the
    /// proxy's own answer (to CONNECT too); 0 when none.
    int status = 0;
    QString statusText;
    QString proxyMarker; ///< the proxy's own error header, such as "X-Squid-Error: …"
    QStringList authSchemes; ///< the schemes a 407 offered
    bool hadLogin = false; ///< a login for the proxy was written down and sent
    qint64 limit = 0; ///< the limit that was hit: bytes, milliseconds or redirects, by reason
    int limitLines = 0; ///< with TooManyHeaders: the limit of header lines
    qint64 expectedBytes = -1; ///< with ShortBody: what Content-Length announced
    qint64 receivedBytes = -1; ///< with ShortBody: what came
    QString raw; ///< what came as it came, or a library's message: a header line, a Location
    QString decoder; ///< with DecoderUnavailable: the library ("zlib", "brotli", "zstd")
    QString engineText; ///< libcurl's own English, for support staff; empty when none
    QString certSubject; ///< of the certificate a failed TLS handshake was shown
    QString certIssuer;
    /// The title of the web page that came back instead of the answer; else empty.
    QString pageTitle;
    QString url; ///< the URL of the last hop tried
    Route route;
    QString address; ///< "ip:port" the last hop connected to, or tried; empty when none
    /// Every address the last hop tried, the proxy's when it went through one.
    QList<AddressTry> addressesTried;
    /// The entries of the OS settings' proxy list the last hop passed over, in order.
    QList<SkippedProxy> proxiesSkipped;
    int httpStatus = 0; ///< the last final status that arrived; 0 when none
    Timings timings;
    QList<Redirect> redirects;
    qint64 bodyBytes = 0; ///< of the last reply that arrived, error statuses included
    QString contentType; ///< that reply's Content-Type, as sent; empty when it had none
    /// A proxy login went out as Basic to a proxy reached over plain HTTP: the password
    /// crossed the network readable by anyone on the way.
    bool loginInClear = false;
};
