#include "CurlClassify.h"

#include <curl/curl.h>

#include <cerrno>
#include <optional>

using namespace Qt::StringLiterals;
using Reason = Outcome::Reason;
using Kind = Outcome::Kind;
using Step = Outcome::Step;
using Peer = Outcome::Peer;

namespace CurlClassify {

namespace {

bool refused(long osErrno)
{
    // ECONNREFUSED, or Winsock's WSAECONNREFUSED.
    return osErrno == ECONNREFUSED || osErrno == 10061;
}

Reason certificateFault(const Seen &seen)
{
    // Schannel leaves no verify result to read.
    if (!seen.openSsl)
        return Reason::CertificateOther;
    switch (seen.tlsVerifyResult) {
    case 0:
    case 1: // libcurl's "not read yet": it stopped at the name, after OpenSSL took the chain
    case 62: // X509_V_ERR_HOSTNAME_MISMATCH
        return Reason::CertificateOtherName;
    case 9: // X509_V_ERR_CERT_NOT_YET_VALID
    case 10: // X509_V_ERR_CERT_HAS_EXPIRED
        return Reason::CertificateExpired;
    case 2: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 18: // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19: // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
    case 20: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21: // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
    case 24: // X509_V_ERR_INVALID_CA
        return Reason::CertificateUntrusted;
    default:
        return Reason::CertificateOther;
    }
}

// A 407: libcurl 7.88 does not say whether it sent a sign-in, but it answers a 407 at
// most once, so a second one means that what it sent was refused.
Reason signInCase(const Seen &seen)
{
    if (seen.hadCredentials || seen.proxyAuthReplies > 1)
        return Reason::AuthRefused;
    return Reason::AuthNone;
}

} // namespace

Verdict verdict(Kind kind, Step step, Peer peer, Reason reason)
{
    Verdict v;
    v.kind = kind;
    v.step = step;
    v.peer = peer;
    v.reason = reason;
    return v;
}

Verdict brokenReply(Reason how, const QString &raw)
{
    Verdict v = verdict(Kind::BrokenReply, Step::Reply, Peer::Server, how);
    v.raw = raw;
    return v;
}

std::optional<Outcome::SkippedProxy::Why> proxyGaveWay(int curlCode, long osErrno, const Seen &seen)
{
    using Why = Outcome::SkippedProxy::Why;
    // Any status at all, to CONNECT or to the request, is the proxy's answer.
    if (!seen.viaProxy || seen.sawStatusLine || seen.connectStatus != 0)
        return std::nullopt;
    switch (curlCode) {
    case CURLE_COULDNT_RESOLVE_PROXY:
        return Why::NotFound;
    case CURLE_COULDNT_CONNECT:
        return refused(osErrno) ? Why::Refused : Why::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
        return Why::Timeout; // libcurl's own clock runs only until the connection stands
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return Why::Closed;
    default:
        return std::nullopt;
    }
}

Outcome::AddressTry::Result attemptFailure(long osErrno)
{
    using Result = Outcome::AddressTry::Result;
    if (refused(osErrno))
        return Result::Refused;
    // Each with Winsock's number beside it: WSAEHOSTUNREACH, WSAENETUNREACH, WSAETIMEDOUT.
    if (osErrno == EHOSTUNREACH || osErrno == ENETUNREACH || osErrno == 10065 || osErrno == 10051)
        return Result::Unreachable;
    if (osErrno == ETIMEDOUT || osErrno == 10060)
        return Result::Timeout;
    return Result::Failed;
}

Verdict localFailure(const QString &what)
{
    Verdict v = verdict(Kind::Other, Step::Request, Peer::ThisPc, Reason::LocalSetup);
    v.raw = what;
    return v;
}

Verdict badProxy(Kind kind)
{
    return verdict(kind, Step::ProxyLookup, Peer::ThisPc, Reason::BadProxy);
}

Verdict webPage(bool proxyMarked)
{
    return verdict(Kind::WebPage, Step::Reply, proxyMarked ? Peer::Proxy : Peer::Server);
}

Verdict classifyStatus(const Seen &seen)
{
    const Peer peer = seen.viaProxy ? Peer::Proxy : Peer::Server;
    // A 503 is the proxy's own when it answers CONNECT or marks the page as its own.
    const bool own = seen.answersConnect || !seen.proxyMarker.isEmpty();
    const bool proxyGaveUp = seen.viaProxy
            && (seen.status == 502 || seen.status == 504 || (own && seen.status == 503)
                    || seen.proxyUnreachable);
    Verdict v;
    if (seen.status == 407 && seen.viaProxy) {
        v = verdict(Kind::ProxyAuth, Step::Reply, peer, signInCase(seen));
        v.authSchemes = seen.proxySchemes;
    } else if (seen.viaProxy && own) {
        v = verdict(Kind::Proxy, seen.answersConnect ? Step::Connect : Step::Reply, peer,
                proxyGaveUp ? Reason::ProxyGaveUp : Reason::ProxyError);
        v.proxyMarker = seen.proxyMarker;
    } else {
        v = verdict(proxyGaveUp ? Kind::Proxy : Kind::HttpStatus, Step::Reply, peer,
                proxyGaveUp ? Reason::ProxyGaveUp : Reason::None);
    }
    v.status = seen.status;
    v.statusText = seen.reason;
    v.hadLogin = seen.hadCredentials;
    return v;
}

namespace {

// The connection: the names, the connect, and how it ended before the reply was whole.
std::optional<Verdict> connectionFault(CURLcode code, long osErrno, const Seen &seen)
{
    const Peer peer = seen.viaProxy ? Peer::Proxy : Peer::Server;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return verdict(Kind::NameLookup, Step::NameLookup, Peer::Server);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return verdict(Kind::NameLookup, Step::NameLookup, Peer::Proxy);
    case CURLE_COULDNT_CONNECT:
        return refused(osErrno) ? verdict(Kind::Refused, Step::Connect, peer)
                                : verdict(Kind::Other, Step::Connect, peer, Reason::Unreachable);
    case CURLE_GOT_NOTHING:
        return verdict(Kind::BrokenReply, Step::Reply, peer, Reason::ClosedBeforeReply);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (seen.sawStatusLine && seen.chunked && osErrno == 0)
            // The socket is fine: libcurl stopped at the chunk framing itself.
            return verdict(Kind::BrokenReply, Step::Reply, Peer::Server, Reason::BadChunks);
        if (seen.sawStatusLine)
            return verdict(Kind::BrokenReply, Step::Reply, peer, Reason::ClosedMidReply);
        return verdict(Kind::BrokenReply, seen.requestSent ? Step::Reply : Step::Request, peer,
                Reason::ClosedBeforeReply);
    case CURLE_PARTIAL_FILE:
        return verdict(Kind::BrokenReply, Step::Reply, peer, Reason::ClosedMidReply);
    case CURLE_OPERATION_TIMEDOUT:
        // libcurl's own clock: the caller knows which limit that was.
        return verdict(Kind::Timeout, Step::None, peer);
    default:
        return std::nullopt;
    }
}

// What came back: a reply libcurl would not read, or one past a limit.
std::optional<Verdict> replyFault(CURLcode code, const Seen &seen)
{
    const Peer peer = seen.viaProxy ? Peer::Proxy : Peer::Server;
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        if (seen.status >= 300 && seen.status <= 399)
            return verdict(Kind::Other, Step::Reply, Peer::Server, Reason::BadRedirect);
        if (seen.requestSent || seen.sawStatusLine)
            // Every URL is checked before libcurl gets it: once the request is out, this
            // is a status line libcurl would not read, such as "HTTP/1.1 abc OK".
            return verdict(Kind::NotHttp, Step::Reply, peer);
        return verdict(Kind::Other, Step::Request, Peer::ThisPc, Reason::BadUrl);
    case CURLE_TOO_MANY_REDIRECTS: {
        Verdict v = verdict(Kind::Other, Step::Reply, Peer::Server, Reason::RedirectLoop);
        v.limit = kMaxRedirects;
        return v;
    }
    case CURLE_WEIRD_SERVER_REPLY:
        return seen.sawStatusLine ? verdict(Kind::BrokenReply, Step::Reply, peer, Reason::BadHeader)
                                  : verdict(Kind::NotHttp, Step::Reply, peer);
    case CURLE_BAD_CONTENT_ENCODING:
        return verdict(Kind::BrokenReply, Step::Reply, Peer::Server, Reason::CorruptCompression);
    case CURLE_FILESIZE_EXCEEDED: {
        Verdict v = verdict(Kind::TooLarge, Step::Reply, Peer::Server, Reason::BodyAnnounced);
        v.limit = kMaxBodyBytes;
        return v;
    }
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
        if (!seen.sawStatusLine)
            return std::nullopt; // this PC's
        // libcurl 7.88 stops with these at a folded first header, and at a header line
        // longer than it takes.
        return verdict(Kind::BrokenReply, Step::Reply, Peer::Server,
                code == CURLE_OUT_OF_MEMORY ? Reason::TooManyHeaders : Reason::BadHeader);
    default:
        return std::nullopt;
    }
}

// The handshake, the sign-in, and what this PC could not do.
Verdict otherFault(CURLcode code, const Seen &seen)
{
    const Peer peer = seen.viaProxy ? Peer::Proxy : Peer::Server;
    // The peer of a TLS handshake through a tunnel is the server behind it.
    const Peer tlsPeer = seen.tlsToProxy ? Peer::Proxy : Peer::Server;
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return verdict(Kind::Tls, Step::Connect, tlsPeer, certificateFault(seen));
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return verdict(Kind::Tls, Step::Connect, tlsPeer, Reason::Handshake);
    case CURLE_AUTH_ERROR:
    case CURLE_LOGIN_DENIED:
        // SSPI or GSSAPI could not make a token for the proxy's 407; libcurl says login
        // denied where SSPI finds no sign-in to use at all.
        if (seen.viaProxy) {
            Verdict v = verdict(Kind::ProxyAuth, Step::Reply, Peer::Proxy, Reason::AuthUnusable);
            v.status = seen.status;
            v.statusText = seen.reason;
            v.authSchemes = seen.proxySchemes;
            return v;
        }
        break;
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
    case CURLE_NOT_BUILT_IN:
        // Nothing went out: the fault is on this PC, not at the other end.
        return localFailure(QString::fromLatin1(curl_easy_strerror(code)));
    default:
        break;
    }
    return verdict(Kind::Other, seen.sawStatusLine ? Step::Reply : Step::Request, peer);
}

} // namespace

Verdict classify(int curlCode, long osErrno, const QString &engineText, const Seen &seen)
{
    Verdict v;
    if (seen.connectStatus >= 300) {
        // The proxy answered CONNECT itself: its status is the whole story.
        Seen proxyReply = seen;
        proxyReply.viaProxy = true;
        proxyReply.answersConnect = true;
        proxyReply.status = seen.connectStatus;
        proxyReply.reason = seen.connectReason;
        proxyReply.proxyMarker = seen.connectMarker;
        proxyReply.proxyUnreachable = seen.connectUnreachable;
        proxyReply.proxySchemes = seen.connectSchemes;
        v = classifyStatus(proxyReply);
    } else {
        const auto code = CURLcode(curlCode);
        if (std::optional<Verdict> c = connectionFault(code, osErrno, seen))
            v = *std::move(c);
        else if (std::optional<Verdict> r = replyFault(code, seen))
            v = *std::move(r);
        else
            v = otherFault(code, seen);
    }
    v.engineText = engineText;
    return v;
}

} // namespace CurlClassify
