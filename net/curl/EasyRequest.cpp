#include "EasyRequest.h"

#include "CheckedOptions.h"
#include "CurlTransfer.h"

using namespace Qt::StringLiterals;

namespace {

using Options = CheckedOptions;
#define SET VANTREL_SETOPT

// What every request of the tool is: once, on a fresh connection, hop by hop.
void setFixed(Options &o, CurlTransfer &t)
{
    SET(o, CURLOPT_PRIVATE, &t);
    SET(o, CURLOPT_ERRORBUFFER, t.error);
    SET(o, CURLOPT_NOSIGNAL, 1L);
    // A resolver thread still at work must never hold up the window or the exit.
    SET(o, CURLOPT_QUICK_EXIT, 1L);
    SET(o, CURLOPT_PROTOCOLS_STR, "http,https");
    SET(o, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed by the caller, hop by hop, so that each hop gets its own
    // route and shows in the outcome.
    SET(o, CURLOPT_FOLLOWLOCATION, 0L);
    // A new connection for every request: libcurl resends a request once when a reused
    // connection turns out dead, and a check must send it once. It also makes each
    // check's name lookup and connect times mean something.
    SET(o, CURLOPT_FRESH_CONNECT, 1L);
    SET(o, CURLOPT_FORBID_REUSE, 1L);
    SET(o, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // The handle is kept from one request to the next: every check makes its own handshake.
    SET(o, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    SET(o, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // The codings are unpacked by the transfer, so that a cut stream is caught and the
    // size limit applies to what is unpacked.
    SET(o, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    SET(o, CURLOPT_USERAGENT, "Vantrel");
    SET(o, CURLOPT_HEADERFUNCTION, &CurlCallbacks::onHeader);
    SET(o, CURLOPT_HEADERDATA, &t);
    SET(o, CURLOPT_WRITEFUNCTION, &CurlCallbacks::onBody);
    SET(o, CURLOPT_WRITEDATA, &t);
    SET(o, CURLOPT_OPENSOCKETFUNCTION, &CurlCallbacks::onOpenSocket);
    SET(o, CURLOPT_OPENSOCKETDATA, &t);
    // The route is decided by the caller, never by libcurl reading no_proxy or *_proxy.
    SET(o, CURLOPT_NOPROXY, "");
}

void setProxy(Options &o, CurlTransfer &t, const EasyRequest::Proxy &proxy)
{
    SET(o, CURLOPT_PROXY, proxy.url.constData());
    if (proxy.login) {
        t.hadCredentials = true;
        SET(o, CURLOPT_PROXYUSERNAME, proxy.login->user.toUtf8().constData());
        SET(o, CURLOPT_PROXYPASSWORD, proxy.login->password.toUtf8().constData());
        SET(o, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        // libcurl 7.88 cannot say which scheme answered the 407: the request headers it
        // sends to a plain-HTTP proxy show whether the password went as Basic.
        if (proxy.plainHttp) {
            SET(o, CURLOPT_DEBUGFUNCTION, &CurlCallbacks::onDebug);
            SET(o, CURLOPT_DEBUGDATA, &t);
            SET(o, CURLOPT_VERBOSE, 1L);
        }
        return;
    }
    // No login: only the schemes that sign in as the user at this desk (SSPI on Windows;
    // Kerberos elsewhere) can answer a 407.
    const bool sspi = curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI;
    SET(o, CURLOPT_PROXYUSERPWD, ":");
    SET(o, CURLOPT_PROXYAUTH, sspi ? (CURLAUTH_NEGOTIATE | CURLAUTH_NTLM) : CURLAUTH_NEGOTIATE);
}

void setMethod(Options &o, const EasyRequest &r)
{
    if (r.verb == "GET" || r.verb.isEmpty()) {
        SET(o, CURLOPT_HTTPGET, 1L);
        return;
    }
    SET(o, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
    SET(o, CURLOPT_COPYPOSTFIELDS, r.body.constData());
    if (r.verb != "POST")
        SET(o, CURLOPT_CUSTOMREQUEST, r.verb.constData());
}

} // namespace

std::optional<QString> EasyRequest::build(CurlTransfer &t) const
{
    Options o(t.easy);
    SET(o, CURLOPT_URL, url.constData());
    setFixed(o, t);
    // An empty list would make libcurl offer every coding it has.
    SET(o, CURLOPT_ACCEPT_ENCODING,
            acceptEncoding.isEmpty() ? nullptr : acceptEncoding.constData());
    if (probe) {
        // A verified handshake that fails shows no certificate; this one only reads it
        // and sends nothing over the connection. Only here, as gathering it costs.
        SET(o, CURLOPT_CERTINFO, 1L);
        SET(o, CURLOPT_CONNECT_ONLY, 1L);
        SET(o, CURLOPT_SSL_VERIFYPEER, 0L);
        SET(o, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!caBundle.isEmpty())
        SET(o, CURLOPT_CAINFO, caBundle.constData());
    if (connectTimeoutMs > 0)
        SET(o, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs);
    if (proxy)
        setProxy(o, t, *proxy);
    else
        SET(o, CURLOPT_PROXY, ""); // no proxy at all, the environment's included
    for (const QByteArray &header : headers)
        t.headers = curl_slist_append(t.headers, header.constData());
    t.headers = curl_slist_append(t.headers, "Expect:");
    SET(o, CURLOPT_HTTPHEADER, t.headers);
    setMethod(o, *this);
    return o.failed();
}
