#pragma once

#include "Outcome.h"

#include <QString>
#include <QStringList>

/// Everything the transfer layer shows the user, in Japanese: the sentences that say
/// which step failed, the details under them, the route and the reply's summary. Made from
/// the outcome's facts here, so the window, the check and the tests say the same thing.
namespace FailureText {

using Peer = Outcome::Peer;
using Step = Outcome::Step;
using Reason = Outcome::Reason;

/// The first line of every failure, in the window and on the command line.
QString heading();

/// The response information of a failed request: its sentence, then one line each for
/// the detail, the certificate, the URL, the route and the address.
QString describe(const Outcome &outcome);
/// What went wrong, in one sentence.
QString sentence(const Outcome &outcome);
/// What an office user can do next about it, or whom to ask.
QString nextStep(const Outcome &outcome);
/// The next step after a reply that held no key=value pair.
QString noPairsNextStep();

QString forNameNotFound(Peer peer);
/// The DNS server, asked once more, says the name does not exist (or has no address).
QString forNoSuchName(Peer peer);
/// The DNS server answered the name's question with a failure of its own.
QString forDnsServerFailed(Peer peer);
/// No DNS server answered the name's question within the limits.
QString forDnsNoAnswer(Peer peer);
QString forRefused(Peer peer);
QString forUnreachable(Peer peer);
/// Closed, or reset, before any reply came.
QString forClosedBeforeReply(Peer peer);
/// Closed, or reset, after the reply had started but before it was complete.
QString forClosedMidReply(Peer peer);
/// A reply that breaks its own framing in the way @p how says.
QString forBrokenReply(Reason how);
/// Bytes that are not an HTTP status line.
QString forNotHttp();
QString forTls(Peer peer);
/// The certificate @p peer showed in the TLS handshake was refused for @p fault.
QString forCertificate(Peer peer, Reason fault);
/// No byte moved for @p milliseconds while the request was at @p step; @p midReply when
/// the reply had begun.
QString forNoProgress(Step step, Peer peer, int milliseconds, bool midReply = false);
QString forOverallTimeout(int milliseconds);
QString forTooLarge(qint64 limitBytes);
/// A status outside 2xx. Through a proxy the status may be the proxy's own.
QString forHttpStatus(int status, const QString &reason, bool viaProxy = false);
/// A proxy's own error reply: @p marker is its error header, such as squid's
/// "X-Squid-Error: ERR_CONNECT_FAIL 111"; @p unreachable when it could not reach the server.
QString forProxyError(int status, const QString &reason, const QString &marker, bool unreachable);
/// The proxy @p proxy answered 407, asking for @p schemes (may be empty); @p signIn says
/// which sign-in case it was, @p hadLogin whether a login was written down.
QString forProxyAuth(
        const QString &proxy, const QStringList &schemes, Reason signIn, bool hadLogin);
QString forRedirectLoop(int maxRedirects);
/// A redirect to a scheme other than http and https, or to a URL that cannot be followed.
QString forBadRedirect();
QString forBadUrl();
/// A proxy setting that names no usable proxy: the OS's, or the one the user gave.
QString forBadProxy(bool fromSystem);
/// The operating system's proxy settings gave no answer within @p milliseconds: a PAC
/// script that could not be fetched or did not return.
QString forProxyLookupTimeout(int milliseconds);
/// Something on this PC, not the network, kept the request from starting.
QString forLocalFailure();
/// Anything else the transfer layer reports.
QString forOtherFailure(Peer peer);
/// A web page came back with a 2xx status instead of the API's answer, from @p peer.
QString forWebPage(Peer peer);
/// A web page came back with a 2xx status instead of the API's answer, from @p peer.
QString forWebPage(Peer peer);

/// @p text with every control character shown as U+FFFD, so text from a server cannot
/// drive a terminal or break the lines of a message.
QString printable(const QString &text);

} // namespace FailureText

/// The route a request took, or tried, as the user reads it.
namespace RouteText {

using Mode = Outcome::Mode;

/// Where the operating system's answer came from, as the route shows it after the words
/// for the OS settings.
QString source(const ProxySource &source);

/// The route of a hop through @p proxy ("host:port", empty when direct). @p source says
/// where the system's answer came from; only read when @p mode is System.
QString route(Mode mode, const QString &proxy = QString(), const ProxySource &source = {});
/// A proxy setting that names no usable proxy: @p setting as given, made printable, with
/// any login already taken out. Named or System only.
QString unusable(Mode mode, const QString &setting, const ProxySource &source = {});
/// The system's settings gave no answer in time; @p source is what they were asking.
QString unread(const ProxySource &source = {});
/// Direct, as the last entry of the list the system's answer from @p source named, after
/// every proxy before it failed to answer.
QString directAfterProxies(const ProxySource &source);
/// @p route as the user reads it, from its facts.
QString text(const Outcome::Route &route);

} // namespace RouteText

/// What a request leaves to read after it ends.
namespace InfoText {

/// The facts under a failure's sentence, one line each.
enum class Line {
    NextStep, ///< what to do about it
    Detail,
    EngineDetail, ///< a detail in a library's own English, for support staff
    Certificate,
    Url,
    Route,
    Address, ///< the "ip:port" connected to
};

/// The label of such a line; --verbose's report names the route and address alike.
QString label(Line which);
/// One such line with its label, CR LF first.
QString line(Line which, const QString &value);
/// A reply arrived: its status, @p reason (made printable), size and route.
QString received(int status, const QString &reason, qint64 bytes, const QString &route);

} // namespace InfoText
