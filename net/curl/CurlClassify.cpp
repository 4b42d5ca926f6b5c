#include "CurlClassify.h"

#include <curl/curl.h>

#include <cerrno>

using namespace Qt::StringLiterals;
using FailureText::Broken;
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

FailureText::Certificate certificateFault(const Seen &seen)
{
    using C = FailureText::Certificate;
    // Schannel leaves no verify result to read.
    if (!seen.openSsl)
        return C::Other;
    switch (seen.tlsVerifyResult) {
    case 0:
    case 1: // libcurl's "not read yet": it stopped at the name, after OpenSSL took the chain
    case 62: // X509_V_ERR_HOSTNAME_MISMATCH
        return C::OtherName;
    case 9: // X509_V_ERR_CERT_NOT_YET_VALID
    case 10: // X509_V_ERR_CERT_HAS_EXPIRED
        return C::Expired;
    case 2: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 18: // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19: // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
    case 20: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21: // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
    case 24: // X509_V_ERR_INVALID_CA
        return C::Untrusted;
    default:
        return C::Other;
    }
}

} // namespace

Verdict verdict(Kind kind, Step step, Peer peer, QString sentence, QString detail)
{
    Verdict v;
    v.kind = kind;
    v.step = step;
    v.peer = peer;
    v.sentence = std::move(sentence);
    v.detail = std::move(detail);
    return v;
}

Verdict brokenReply(Broken how, const QString &detail)
{
    return CurlClassify::verdict(
            how == Broken::NotHttp ? Outcome::Kind::NotHttp : Outcome::Kind::BrokenReply,
            Outcome::Step::Reply, Outcome::Peer::Server, FailureText::forBrokenReply(how), detail);
}

Verdict localFailure(const QString &what)
{
    return CurlClassify::verdict(Outcome::Kind::Other, Outcome::Step::Request,
            Outcome::Peer::Server, FailureText::forLocalFailure(what));
}

Verdict badProxy(Outcome::Kind kind)
{
    return CurlClassify::verdict(
            kind, Outcome::Step::ProxyLookup, Outcome::Peer::Proxy, FailureText::forBadProxy());
}

Verdict webPage(const QString &title, bool proxyMarked)
{
    const Peer peer = proxyMarked ? Peer::Proxy : Peer::Server;
    return verdict(Kind::WebPage, Step::Reply, peer, FailureText::forWebPage(peer),
            DetailText::pageTitle(title));
}

QString engineDetail(const QString &engineText)
{
    return FailureText::printable(engineText.trimmed());
}

Verdict classifyStatus(const Seen &seen)
{
    const Peer peer = seen.viaProxy ? Peer::Proxy : Peer::Server;
    if (seen.status == 407 && seen.viaProxy)
        return verdict(Kind::ProxyAuth, Step::Reply, peer,
                FailureText::forProxyAuth(seen.proxyName, seen.proxySchemes, seen.hadCredentials));
    // A 503 is the proxy's own when it answers CONNECT or marks the page as its own.
    const bool own = seen.answersConnect || !seen.proxyMarker.isEmpty();
    const bool proxyGaveUp = seen.viaProxy
            && (seen.status == 502 || seen.status == 504 || (own && seen.status == 503));
    if (seen.viaProxy && own)
        return verdict(Kind::Proxy, seen.answersConnect ? Step::Connect : Step::Reply, peer,
                FailureText::forProxyError(
                        seen.status, seen.reason, seen.proxyMarker, proxyGaveUp));
    return verdict(proxyGaveUp ? Kind::Proxy : Kind::HttpStatus, Step::Reply, peer,
            FailureText::forHttpStatus(seen.status, seen.reason, seen.viaProxy));
}

Verdict classify(int curlCode, long osErrno, const QString &engineText, const Seen &seen)
{
    const Peer peer = seen.viaProxy ? Peer::Proxy : Peer::Server;
    // The peer of a TLS handshake through a tunnel is the server behind it.
    const Peer tlsPeer = seen.tlsToProxy ? Peer::Proxy : Peer::Server;
    const bool inRedirect = seen.status >= 300 && seen.status <= 399;
    Verdict v;
    if (seen.connectStatus >= 300) {
        // The proxy answered CONNECT itself: its status is the whole story.
        Seen proxyReply = seen;
        proxyReply.viaProxy = true;
        proxyReply.answersConnect = true;
        proxyReply.status = seen.connectStatus;
        proxyReply.reason = seen.connectReason;
        proxyReply.proxyMarker = seen.connectMarker;
        proxyReply.proxySchemes = seen.connectSchemes;
        v = classifyStatus(proxyReply);
        v.detail = engineDetail(engineText);
        v.fromEngine = !v.detail.isEmpty();
        return v;
    }
    switch (CURLcode(curlCode)) {
    case CURLE_COULDNT_RESOLVE_HOST:
        v = verdict(Kind::NameLookup, Step::NameLookup, Peer::Server,
                FailureText::forNameNotFound(Peer::Server));
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        v = verdict(Kind::NameLookup, Step::NameLookup, Peer::Proxy,
                FailureText::forNameNotFound(Peer::Proxy));
        break;
    case CURLE_COULDNT_CONNECT:
        v = refused(osErrno)
                ? verdict(Kind::Refused, Step::Connect, peer, FailureText::forRefused(peer))
                : verdict(Kind::Other, Step::Connect, peer, FailureText::forUnreachable(peer));
        break;
    case CURLE_GOT_NOTHING:
        v = verdict(Kind::BrokenReply, Step::Reply, peer, FailureText::forClosedBeforeReply(peer));
        break;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (seen.sawStatusLine && seen.chunked && osErrno == 0)
            // The socket is fine: libcurl stopped at the chunk framing itself.
            v = verdict(Kind::BrokenReply, Step::Reply, Peer::Server,
                    FailureText::forBrokenReply(Broken::BadChunks));
        else if (seen.sawStatusLine)
            v = verdict(Kind::BrokenReply, Step::Reply, peer, FailureText::forClosedMidReply(peer));
        else
            v = verdict(Kind::BrokenReply, seen.requestSent ? Step::Reply : Step::Request, peer,
                    FailureText::forClosedBeforeReply(peer));
        break;
    case CURLE_PARTIAL_FILE:
        v = verdict(Kind::BrokenReply, Step::Reply, peer, FailureText::forClosedMidReply(peer));
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        if (inRedirect)
            v = verdict(Kind::Other, Step::Reply, Peer::Server, FailureText::forBadRedirect());
        else if (seen.requestSent || seen.sawStatusLine)
            // Every URL is checked before libcurl gets it: once the request is out, this
            // is a status line libcurl would not read, such as "HTTP/1.1 abc OK".
            v = verdict(
                    Kind::NotHttp, Step::Reply, peer, FailureText::forBrokenReply(Broken::NotHttp));
        else
            v = verdict(Kind::Other, Step::Request, Peer::Server, FailureText::forBadUrl());
        break;
    case CURLE_TOO_MANY_REDIRECTS:
        v = verdict(Kind::Other, Step::Reply, Peer::Server,
                FailureText::forRedirectLoop(kMaxRedirects));
        break;
    case CURLE_WEIRD_SERVER_REPLY:
        v = seen.sawStatusLine ? verdict(Kind::BrokenReply, Step::Reply, peer,
                    FailureText::forBrokenReply(Broken::BadHeader))
                               : verdict(Kind::NotHttp, Step::Reply, peer,
                                       FailureText::forBrokenReply(Broken::NotHttp));
        break;
    case CURLE_BAD_CONTENT_ENCODING:
        v = verdict(Kind::BrokenReply, Step::Reply, Peer::Server,
                FailureText::forBrokenReply(Broken::CorruptCompression));
        break;
    case CURLE_FILESIZE_EXCEEDED:
        v = verdict(
                Kind::TooLarge, Step::Reply, Peer::Server, FailureText::forTooLarge(kMaxBodyBytes));
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        v = verdict(Kind::Tls, Step::Connect, tlsPeer,
                FailureText::forCertificate(tlsPeer, certificateFault(seen)));
        break;
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
        if (seen.sawStatusLine) {
            // libcurl 7.88 stops with these at a folded first header, and at a header
            // line longer than it takes.
            v = verdict(Kind::BrokenReply, Step::Reply, Peer::Server,
                    FailureText::forBrokenReply(CURLcode(curlCode) == CURLE_OUT_OF_MEMORY
                                    ? Broken::TooManyHeaders
                                    : Broken::BadHeader));
            break;
        }
        v = verdict(Kind::Other, Step::Request, Peer::Server,
                FailureText::forLocalFailure(
                        QString::fromLatin1(curl_easy_strerror(CURLcode(curlCode)))));
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        v = verdict(Kind::Tls, Step::Connect, tlsPeer, FailureText::forTls(tlsPeer));
        break;
    case CURLE_OPERATION_TIMEDOUT:
        v = verdict(Kind::Timeout, Step::None, peer, QString());
        v.timedOut = true;
        break;
    case CURLE_FAILED_INIT:
    case CURLE_NOT_BUILT_IN:
        // Nothing went out: the fault is on this PC, not at the other end.
        v = verdict(Kind::Other, Step::Request, Peer::Server,
                FailureText::forLocalFailure(
                        QString::fromLatin1(curl_easy_strerror(CURLcode(curlCode)))));
        break;
    default:
        v = verdict(Kind::Other, seen.sawStatusLine ? Step::Reply : Step::Request, peer,
                FailureText::forOtherFailure(peer));
        break;
    }
    v.detail = engineDetail(engineText);
    v.fromEngine = !v.detail.isEmpty();
    return v;
}

} // namespace CurlClassify
