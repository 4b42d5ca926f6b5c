#include "CurlInet.h"

#include "BodyDecoder.h"
#include "CurlTransfer.h"
#include "HostPort.h"
#include "proxy/ProxyLookup.h"
#include "proxy/SystemProxy.h"
#include "reply/WebPage.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using Reason = Outcome::Reason;

namespace {

// The schemes a proxy URL from the system may name, as libcurl reads them.
bool knownProxyScheme(const QString &scheme)
{
    static const QStringList known {
            u"http"_s, u"https"_s, u"socks4"_s, u"socks4a"_s, u"socks5"_s, u"socks5h"_s};
    return known.contains(scheme);
}

} // namespace

void CurlInet::setTimeouts(int noProgressMs, int overallMs)
{
    m_noProgressMs = noProgressMs;
    m_overallMs = overallMs;
}

std::optional<CurlInet::ProxySetting> CurlInet::parseProxy(const QString &text)
{
    ProxySetting parsed;
    QString rest = text;
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        const QString login = rest.left(at);
        rest = rest.mid(at + 1);
        const qsizetype colon = login.indexOf(u':');
        parsed.user = QUrl::fromPercentEncoding(login.left(colon).toUtf8());
        parsed.password
                = colon < 0 ? QString() : QUrl::fromPercentEncoding(login.mid(colon + 1).toUtf8());
        if (parsed.user.isEmpty())
            return std::nullopt;
    }
    parsed.address = HostPort::split(rest);
    if (!parsed.address.port || parsed.address.host.isEmpty())
        return std::nullopt;
    // The host goes to libcurl as part of a URL: refuse what could never be one.
    const QUrl probe(u"http://"_s + parsed.address.urlHost() + u'/', QUrl::StrictMode);
    if (!probe.isValid() || probe.host().isEmpty())
        return std::nullopt;
    return parsed;
}

void CurlInet::setProxy(const QString &proxy)
{
    m_proxy = proxy;
    m_namedProxy = parseProxy(proxy);
}

void CurlInet::execute(const QString &url, const QString &operation, const QString &inputData,
        const QString &requestHeaders)
{
    const QScopedValueRollback inExecute(m_inExecute, true);
    dropTransfer();
    ++m_generation;
    m_lastActivityMs = 0;
    m_clock.start();
    m_transferStartMs = 0;
    m_text.clear();
    m_outcome = {};
    m_typedLoginProxy.clear();
    m_responseInfo.clear();
    // The limits cover everything from here on, the OS proxy lookup included.
    m_noProgressTimer.start(m_noProgressMs);
    m_overallTimer.start(m_overallMs);

    // Only a scheme at the very start counts: "host/a?next=http://b" has none.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    QString full = url;
    if (m_protocol == icHTTP && !scheme.match(url).hasMatch())
        full = u"http://"_s + url;
    m_outcome.url = full;
    const QUrl target(full, QUrl::StrictMode);
    if (!target.isValid() || target.host().isEmpty()
            || (target.scheme() != u"http"_s && target.scheme() != u"https"_s)) {
        CurlClassify::Verdict v = CurlClassify::verdict(Outcome::Kind::Other,
                Outcome::Step::Request, Outcome::Peer::ThisPc, Reason::BadUrl);
        v.raw = target.errorString();
        fail(v);
        return;
    }
    m_target = target.toString(QUrl::FullyEncoded).toUtf8();

    m_request = {};
    m_request.verb = operation.trimmed().toUpper().toLatin1();
    m_request.body = inputData.toUtf8();
    for (const QString &line : requestHeaders.split(u'\n', Qt::SkipEmptyParts)) {
        const QByteArray header = line.trimmed().toUtf8();
        if (header.contains(':'))
            m_request.headers.append(header);
    }

    startHop();
}

void CurlInet::startHop()
{
    Outcome::Route &route = m_outcome.route;
    route = {};
    m_outcome.address.clear();
    switch (m_accessType) {
    case icDirect:
        route.mode = Outcome::Mode::Direct;
        route.text = RouteText::route(route.mode);
        startTransfer(std::nullopt, u"http"_s);
        return;
    case icNamedProxy: {
        route.mode = Outcome::Mode::Named;
        const std::optional<ProxySetting> &proxy = m_namedProxy;
        if (!proxy) {
            route.text = RouteText::unusable(route.mode, withoutLogin(m_proxy));
            fail(CurlClassify::badProxy(Outcome::Kind::Proxy));
            return;
        }
        route.proxy = proxy->name();
        route.text = RouteText::route(route.mode, route.proxy);
        startTransfer(proxy, u"http"_s);
        return;
    }
    default:
        route.mode = Outcome::Mode::System;
        // Off this thread: a PAC script may take any time, or never return. Each hop is
        // looked up for its own URL, as its scheme may have a proxy of its own.
        const quint64 generation = m_generation;
        m_lookup = ProxyLookup::start(
                QString::fromUtf8(m_target), this, [this, generation](const SystemProxy &system) {
                    if (generation != m_generation || !m_lookup)
                        return;
                    m_lookup.reset();
                    useSystemProxy(system);
                });
        return;
    }
}

void CurlInet::useSystemProxy(const SystemProxy &system)
{
    Outcome::Route &route = m_outcome.route;
    route.source = system.source;
    if (system.proxies.isEmpty()) {
        route.text = RouteText::route(route.mode, QString(), system.source);
        startTransfer(std::nullopt, u"http"_s);
        return;
    }
    const QUrl named(system.first());
    const QString proxyScheme = named.scheme().toLower();
    if (!named.isValid() || named.host().isEmpty() || !knownProxyScheme(proxyScheme)) {
        route.text = RouteText::unusable(route.mode, withoutLogin(system.first()), system.source);
        fail(CurlClassify::badProxy(Outcome::Kind::ProxyLookup));
        return;
    }
    // libcurl's default proxy port, so that the route names the port really used.
    const ProxySetting proxy {{named.host(), quint16(named.port(1080))},
            named.userName(QUrl::FullyDecoded), named.password(QUrl::FullyDecoded)};
    route.proxy = proxy.name();
    route.text = RouteText::route(route.mode, route.proxy, system.source);
    startTransfer(proxy, proxyScheme);
}

void CurlInet::startTransfer(
        const std::optional<ProxySetting> &proxy, const QString &proxyScheme, bool probe)
{
    m_hopProxy = proxy;
    m_hopProxyScheme = proxyScheme;
    auto transfer = std::make_unique<Transfer>();
    transfer->probe = probe;
    transfer->viaProxy = proxy.has_value();
    transfer->tlsToProxy = proxyScheme == u"https"_s;
    transfer->inConnect = proxy && m_target.startsWith("https:");
    CURL *easy = m_multiOk ? curl_easy_init() : nullptr;
    if (!easy) {
        fail(m_multiOk ? CurlClassify::localFailure(u"curl_easy_init"_s)
                       : CurlClassify::verdict(Outcome::Kind::Other, Outcome::Step::Request,
                               Outcome::Peer::ThisPc, Reason::EngineStart));
        return;
    }
    transfer->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, m_target.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A resolver thread still at work must never hold up the window or the exit.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each hop gets its own route and
    // shows in the outcome.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // A new connection for every request: libcurl resends a request once when a reused
    // connection turns out dead, and a check must send it once. It also makes each
    // check's name lookup and connect times mean something.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // The codings are asked for and unpacked here, so that a cut stream is caught and the
    // size limit applies to what is unpacked. The size limit is kept here too: libcurl's
    // refuses a Content-Length too large for 64 bits, which curl reads as absent.
    const QByteArray &codings = BodyDecoder::acceptEncoding();
    // An empty list would make libcurl offer every coding it has.
    curl_easy_setopt(
            easy, CURLOPT_ACCEPT_ENCODING, codings.isEmpty() ? nullptr : codings.constData());
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (probe) {
        // A verified handshake that fails shows no certificate; this one only reads it
        // and sends nothing over the connection. Only here, as gathering it costs.
        curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!m_caBundle.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_caBundle.constData());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vantrel");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlCallbacks::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlCallbacks::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlCallbacks::onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, transfer.get());
    // The route is decided here, never by libcurl reading no_proxy or *_proxy itself.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");

    if (!proxy) {
        // Empty means no proxy at all, the environment included.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    } else {
        const QByteArray proxyUrl = (proxyScheme + u"://"_s + proxy->name()).toUtf8();
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyUrl.constData());
        std::optional<ProxyLogin> login;
        if (m_typedLogin && (m_typedLoginProxy.isEmpty() || m_typedLoginProxy == proxy->name())) {
            login = m_typedLogin;
            m_typedLoginProxy = proxy->name();
        }
        if (!login && !proxy->user.isEmpty())
            login = ProxyLogin {proxy->user, proxy->password};
        if (!login && m_storedLogins)
            login = m_storedLogins(proxy->address);
        if (login) {
            transfer->hadCredentials = true;
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, login->user.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, login->password.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
            // libcurl 7.88 cannot say which scheme answered the 407: the request headers
            // it sends to a plain-HTTP proxy show whether the password went as Basic.
            if (proxyScheme == u"http"_s) {
                curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &CurlCallbacks::onDebug);
                curl_easy_setopt(easy, CURLOPT_DEBUGDATA, transfer.get());
                curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
            }
        } else {
            // No login was written down: only the schemes that sign in as the user at
            // this desk (SSPI on Windows; Kerberos elsewhere) can answer a 407.
            const bool sspi = curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI;
            curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH,
                    sspi ? (CURLAUTH_NEGOTIATE | CURLAUTH_NTLM) : CURLAUTH_NEGOTIATE);
        }
    }

    for (const QByteArray &header : std::as_const(m_request.headers))
        transfer->headers = curl_slist_append(transfer->headers, header.constData());
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

    const QByteArray &verb = m_request.verb;
    if (verb == "GET" || verb.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, m_request.body.constData());
        if (verb != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    }

    m_transfer = std::move(transfer);
    if (!probe)
        m_transferStartMs = elapsedMs();
    // Starts nothing by itself: libcurl asks for a timer, and the work begins from the loop.
    if (const CURLMcode added = curl_multi_add_handle(m_multi, easy); added != CURLM_OK)
        fail(CurlClassify::localFailure(QString::fromLatin1(curl_multi_strerror(added))));
}

double CurlInet::elapsedMs() const
{
    return double(m_clock.nsecsElapsed()) / 1e6;
}

void CurlInet::readInfo()
{
    if (!m_transfer)
        return;
    CURL *easy = m_transfer->easy;
    m_outcome.httpStatus = m_transfer->finalStatus;
    m_outcome.loginInClear = m_outcome.loginInClear || m_transfer->loginInClear;
    // libcurl counts from when it got the request; the outcome counts from execute().
    const auto ms = [this, easy](CURLINFO info) {
        curl_off_t micro = 0;
        curl_easy_getinfo(easy, info, &micro);
        return micro > 0 ? m_transferStartMs + double(micro) / 1000.0 : -1.0;
    };
    Timings &t = m_outcome.timings;
    t.nameLookup = ms(CURLINFO_NAMELOOKUP_TIME_T);
    t.connect = ms(CURLINFO_CONNECT_TIME_T);
    t.requestSent = ms(CURLINFO_PRETRANSFER_TIME_T);
    t.firstByte = ms(CURLINFO_STARTTRANSFER_TIME_T);
    char *ip = nullptr;
    long port = 0;
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port);
    if (ip && *ip && port > 0)
        m_outcome.address = HostPort {QString::fromLatin1(ip), quint16(port)}.authority();
    else
        m_outcome.address = m_transfer->tried;
}

Outcome::Peer CurlInet::peer() const
{
    return m_outcome.route.proxy.isEmpty() ? Outcome::Peer::Server : Outcome::Peer::Proxy;
}

CurlClassify::Seen CurlInet::seen() const
{
    CurlClassify::Seen seen;
    seen.viaProxy = !m_outcome.route.proxy.isEmpty();
    seen.requestSent = m_outcome.timings.requestSent >= 0;
    if (const Transfer *t = m_transfer.get()) {
        seen.tlsToProxy = t->tlsToProxy;
        seen.sawStatusLine = t->sawResponse;
        seen.status = t->status;
        seen.reason = QString::fromUtf8(t->reason);
        seen.chunked = t->chunked;
        seen.proxySchemes = t->proxySchemes;
        seen.proxyMarker = QString::fromLatin1(t->proxyMarker);
        seen.proxyUnreachable = t->proxyUnreachable;
        seen.hadCredentials = t->hadCredentials;
        seen.proxyAuthReplies = t->proxyAuthReplies;
        long connectCode = 0;
        curl_easy_getinfo(t->easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        seen.connectStatus = connectCode ? int(connectCode) : t->connectStatus;
        seen.connectReason = QString::fromLatin1(t->connectReason);
        seen.connectMarker = QString::fromLatin1(t->connectMarker);
        seen.connectUnreachable = t->connectUnreachable;
        seen.connectSchemes = t->connectSchemes;
        seen.openSsl
                = QByteArray(curl_version_info(CURLVERSION_NOW)->ssl_version).startsWith("OpenSSL");
    }
    return seen;
}

void CurlInet::finish(int curlCode)
{
    if (m_transfer->probe) {
        readCertificate(m_transfer->easy);
        fail(*std::exchange(m_certificateFailure, std::nullopt));
        return;
    }
    readInfo();
    Transfer &t = *m_transfer;
    if (t.fault) {
        fail(*t.fault);
        return;
    }
    const auto code = CURLcode(curlCode);
    // A body framed here ends by stopping libcurl, which then reports a write error.
    if (code != CURLE_OK && !t.framedDone) {
        long osError = 0;
        curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osError);
        const QString words = QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(code));
        CurlClassify::Seen facts = seen();
        if (facts.openSsl)
            curl_easy_getinfo(t.easy, CURLINFO_SSL_VERIFYRESULT, &facts.tlsVerifyResult);
        const CurlClassify::Verdict v = CurlClassify::classify(code, osError, words, facts);
        if (v.kind == Outcome::Kind::Timeout && v.reason == Reason::None) {
            timedOut(false);
            return;
        }
        if (code == CURLE_PEER_FAILED_VERIFICATION) {
            m_certificateFailure = v;
            releaseTransfer();
            startTransfer(m_hopProxy, m_hopProxyScheme, true);
            return;
        }
        fail(v);
        return;
    }
    if (t.frameLength >= 0 && t.rawBytes < t.frameLength) {
        CurlClassify::Verdict v = CurlClassify::verdict(
                Outcome::Kind::BrokenReply, Outcome::Step::Reply, peer(), Reason::ShortBody);
        v.expectedBytes = t.frameLength;
        v.receivedBytes = t.rawBytes;
        fail(v);
        return;
    }
    const auto unfinished = [](const std::unique_ptr<BodyDecoder> &d) { return !d->finished(); };
    if (std::any_of(t.decoders.cbegin(), t.decoders.cend(), unfinished)
            || (t.transferDecoder && unfinished(t.transferDecoder))) {
        fail(CurlClassify::brokenReply(Reason::CutCompression));
        return;
    }
    if (t.followable()) {
        followRedirect();
        return;
    }
    // A reply arrived, an error status's too: what it held is a fact of the outcome.
    m_outcome.bodyBytes = t.body.size();
    m_outcome.contentType = QString::fromLatin1(t.contentType);
    if (t.status < 200 || t.status > 299) {
        fail(CurlClassify::classifyStatus(seen()));
        return;
    }
    const qsizetype bytes = t.body.size();
    if (WebPage::isDocument(t.body)) {
        // A sign-in or warning page is no answer, whatever pairs a link in it may hold.
        m_outcome.pageTitle = WebPage::title(t.body, BodyText::charsetOf(t.contentType));
        fail(CurlClassify::webPage(!t.proxyMarker.isEmpty() || !t.proxyStatus.isEmpty()));
        return;
    }
    m_outcome.ok = true;
    m_outcome.timings.total = elapsedMs();
    m_text.reset(std::exchange(t.body, {}), BodyText::charsetOf(t.contentType));
    m_responseInfo = InfoText::received(
            t.status, QString::fromUtf8(t.reason), bytes, m_outcome.route.text);
    dropTransfer();
    post(icResponseCompleted);
}

void CurlInet::readCertificate(void *easy)
{
    curl_certinfo *info = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || !info
            || info->num_of_certs < 1)
        return;
    for (const curl_slist *item = info->certinfo[0]; item; item = item->next) {
        const QString field = QString::fromUtf8(item->data);
        if (field.startsWith(u"Subject:"_s))
            m_outcome.certSubject = field.mid(8).trimmed();
        else if (field.startsWith(u"Issuer:"_s))
            m_outcome.certIssuer = field.mid(7).trimmed();
    }
}

void CurlInet::followRedirect()
{
    Transfer &t = *m_transfer;
    // libcurl resolves a relative Location against this hop's URL.
    char *next = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &next);
    const QUrl target(QString::fromUtf8(next ? next : ""), QUrl::StrictMode);
    Outcome::Redirect hop;
    hop.status = t.status;
    hop.location = target.isValid()
            ? target.toString(QUrl::FullyEncoded)
            : FailureText::printable(QString::fromLatin1(t.locations.first()));
    // As browsers and curl do: 303 turns everything but HEAD into a GET, 301 and 302 a POST.
    hop.becameGet = m_request.verb != "GET" && m_request.verb != "HEAD" && !m_request.verb.isEmpty()
            && (t.status == 303
                    || ((t.status == 301 || t.status == 302) && m_request.verb == "POST"));
    m_outcome.redirects.append(hop);
    const auto redirectFailure = [&hop](Reason why) {
        CurlClassify::Verdict v = CurlClassify::verdict(
                Outcome::Kind::Other, Outcome::Step::Reply, Outcome::Peer::Server, why);
        v.raw = u"Location: "_s + hop.location;
        v.limit = kMaxRedirects;
        return v;
    };
    if (!target.isValid() || target.host().isEmpty()
            || (target.scheme() != u"http"_s && target.scheme() != u"https"_s)) {
        fail(redirectFailure(Reason::BadRedirect));
        return;
    }
    if (m_outcome.redirects.size() > kMaxRedirects) {
        fail(redirectFailure(Reason::RedirectLoop));
        return;
    }
    if (hop.becameGet) {
        m_request.verb = "GET";
        m_request.body.clear();
    }
    releaseTransfer();
    m_target = target.toString(QUrl::FullyEncoded).toUtf8();
    m_outcome.url = QString::fromUtf8(m_target);
    m_outcome.httpStatus = 0;
    m_outcome.timings = {};
    startHop();
}

void CurlInet::timedOut(bool overall)
{
    if (!m_transfer && !m_lookup)
        return;
    // The certificate is only a detail: its probe must not turn the verdict into a time-out.
    if (m_certificateFailure) {
        fail(*std::exchange(m_certificateFailure, std::nullopt));
        return;
    }
    readInfo();
    const Timings &t = m_outcome.timings;
    CurlClassify::Verdict v;
    v.limit = overall ? m_overallMs : m_noProgressMs;
    if (m_lookup) {
        v.kind = Outcome::Kind::ProxyLookup;
        v.step = Outcome::Step::ProxyLookup;
        v.peer = Outcome::Peer::ThisPc;
        // A PAC script that never answered is named, as when it could not be loaded.
        m_outcome.route.source = m_lookup->consulting();
        m_outcome.route.text = RouteText::unread(m_outcome.route.source);
        fail(v);
        return;
    }
    v.kind = Outcome::Kind::Timeout;
    v.peer = peer();
    v.reason = overall ? Reason::Overall : Reason::NoProgress;
    v.step = t.nameLookup < 0   ? Outcome::Step::NameLookup
            : t.connect < 0     ? Outcome::Step::Connect
            : t.requestSent < 0 ? Outcome::Step::Request
                                : Outcome::Step::Reply;
    fail(v);
}

QString CurlInet::getChunk(qint32 size, DataType dataType)
{
    Q_UNUSED(dataType); // text is the only kind the window reads
    return m_text.getChunk(size);
}

void CurlInet::fail(const CurlClassify::Verdict &verdict)
{
    m_outcome.takeFailure(verdict);
    m_outcome.timings.total = elapsedMs();
    m_responseInfo = FailureText::describe(m_outcome);
    m_text.clear();
    dropTransfer();
    post(icError);
}

void CurlInet::dropTransfer()
{
    m_certificateFailure.reset();
    m_noProgressTimer.stop();
    m_overallTimer.stop();
    m_connectCheck.stop();
    m_lookup.reset();
    releaseTransfer();
}

void CurlInet::releaseTransfer()
{
    if (std::unique_ptr<Transfer> transfer = std::move(m_transfer)) {
        curl_multi_remove_handle(m_multi, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
}

void CurlInet::post(State state)
{
    // At once from the event loop, which spares a round of it; queued from inside
    // execute() or libcurl, where no notification may come from, and tagged so that a
    // dropped request never reports.
    if (!m_inExecute && !m_inCurl) {
        Q_EMIT stateChanged(state);
        return;
    }
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
            this,
            [this, generation, state] {
                if (generation == m_generation)
                    Q_EMIT stateChanged(state);
            },
            Qt::QueuedConnection);
}
