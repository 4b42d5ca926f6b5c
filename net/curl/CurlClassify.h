#pragma once

#include "Outcome.h"

#include <QString>
#include <QStringList>

#include <optional>

/// Turns how libcurl ended a transfer into the typed outcome's facts: kind, step, peer and
/// reason, with the numbers and names behind them. It reads libcurl's code, the operating
/// system's error number and what the component itself saw of the reply, never libcurl's
/// English wording, which changes between releases; that wording is kept only as a fact
/// for support staff. It never words anything: text/ does.
namespace CurlClassify {

constexpr qint64 kMaxBodyBytes = 1024 * 1024;
constexpr int kMaxRedirects = 5;

/// What the component knew of the transfer when it ended.
struct Seen
{
    bool viaProxy = false; ///< an HTTP proxy was the peer of the socket
    bool tlsToProxy = false; ///< the TLS handshake, if any, was with the proxy itself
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
    int proxyAuthReplies = 0; ///< how many 407s came in this transfer, to CONNECT or not
    bool openSsl = false; ///< libcurl's TLS is OpenSSL, whose verify result is read
    long tlsVerifyResult = 0; ///< OpenSSL's X509_V_ERR_*, 0 when none
    bool hadCredentials = false;
    /// The proxy's own reply says it could not reach the server (a Proxy-Status error about
    /// the next hop, tinyproxy's own 5xx page).
    bool proxyUnreachable = false;
    bool connectUnreachable = false; ///< the same, of the answer to CONNECT
};

/// A failure's facts, to go into the outcome with Outcome::takeFailure().
using Verdict = Outcome;

Verdict verdict(Outcome::Kind kind, Outcome::Step step, Outcome::Peer peer,
        Outcome::Reason reason = Outcome::Reason::None);

/// A reply that breaks its own framing; the server is to blame whatever the route. @p raw
/// is the header at fault, as it came.
Verdict brokenReply(Outcome::Reason how, const QString &raw = {});
/// Something on this side kept the request from going out: @p what names it.
Verdict localFailure(const QString &what);
/// A proxy setting that names no usable proxy.
Verdict badProxy(Outcome::Kind kind);
/// A 2xx reply that is a web page; @p proxyMarked when it carries a proxy's own header
/// (X-Squid-Error, Proxy-Status), which makes the proxy its sender.
Verdict webPage(bool proxyMarked);

/// Whether a proxy that ended a transfer with @p curlCode gives way to the next entry of
/// a proxy list, and why: it never answered with a status. Empty when its failure is the
/// verdict.
std::optional<Outcome::SkippedProxy::Why> proxyGaveWay(
        int curlCode, long osErrno, const Seen &seen);

/// What ended a connect attempt whose socket failed with the OS error @p osErrno.
Outcome::AddressTry::Result attemptFailure(long osErrno);

/// A transfer libcurl ended with @p curlCode (not CURLE_OK). A kind of Timeout with no
/// reason is libcurl's own clock running out, which the caller sorts out.
Verdict classify(int curlCode, long osErrno, const QString &engineText, const Seen &seen);

/// A transfer libcurl finished cleanly, whose final status is not 2xx.
Verdict classifyStatus(const Seen &seen);

} // namespace CurlClassify
