#pragma once

#include "FailureText.h"
#include "Outcome.h"

#include <QString>
#include <QStringList>

/// Turns how libcurl ended a transfer into the typed outcome's kind, step, peer and
/// sentence. It reads libcurl's code, the operating system's error number and what the
/// component itself saw of the reply, never libcurl's English wording, which changes
/// between releases; that wording is kept only as the detail.
namespace CurlClassify {

constexpr qint64 kMaxBodyBytes = 1024 * 1024;
constexpr int kMaxRedirects = 5;

/// What the component knew of the transfer when it ended.
struct Seen
{
    bool viaProxy = false; ///< an HTTP proxy was the peer of the socket
    bool tlsToProxy = false; ///< the TLS handshake, if any, was with the proxy itself
    QString proxyName; ///< "host:port" of that proxy
    bool requestSent = false; ///< libcurl got as far as sending the request
    bool sawStatusLine = false; ///< a status line of the server's arrived
    int status = 0; ///< its status
    QString reason;
    bool chunked = false; ///< that response announced chunked framing
    QString proxyMarker; ///< the proxy's own error header, such as "X-Squid-Error: …"
    int connectStatus = 0; ///< the proxy's answer to CONNECT, 0 when none
    QString connectReason;
    QString connectMarker;
    QStringList connectSchemes; ///< the schemes a 407 to CONNECT asked for
    bool answersConnect = false; ///< status and the rest are the proxy's answer to CONNECT
    QStringList proxySchemes; ///< the schemes a 407 asked for
    bool openSsl = false; ///< libcurl's TLS is OpenSSL, whose verify result is read
    long tlsVerifyResult = 0; ///< OpenSSL's X509_V_ERR_*, 0 when none
    bool hadCredentials = false;
};

struct Verdict
{
    Outcome::Kind kind = Outcome::Kind::Other;
    Outcome::Step step = Outcome::Step::None;
    Outcome::Peer peer = Outcome::Peer::Server;
    QString sentence;
    QString detail;
    bool fromEngine = false; ///< the detail is libcurl's own words
    bool timedOut = false; ///< libcurl's own clock ran out; the caller words it
};

Verdict verdict(Outcome::Kind kind, Outcome::Step step, Outcome::Peer peer, QString sentence,
        QString detail = {});

/// A reply that breaks its own framing; the server is to blame whatever the route.
Verdict brokenReply(FailureText::Broken how, const QString &detail);
/// Something on this side kept the request from going out.
Verdict localFailure(const QString &what);
/// A proxy setting that names no usable proxy.
Verdict badProxy(Outcome::Kind kind);
/// A 2xx reply that is a web page titled @p title; @p proxyMarked when it carries a
/// proxy's own header (X-Squid-Error, Proxy-Status), which makes the proxy its sender.
Verdict webPage(const QString &title, bool proxyMarked);

/// A transfer libcurl ended with @p curlCode (not CURLE_OK).
Verdict classify(int curlCode, long osErrno, const QString &engineText, const Seen &seen);

/// A transfer libcurl finished cleanly, whose final status is not 2xx.
Verdict classifyStatus(const Seen &seen);

/// The detail line's value from libcurl's own words, made printable.
QString engineDetail(const QString &engineText);

} // namespace CurlClassify
