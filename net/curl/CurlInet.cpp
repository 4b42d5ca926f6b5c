#include "CurlInet.h"

#include "BodyDecoder.h"
#include "CurlTransfer.h"
#include "HostPort.h"
#include "dns/DnsCheck.h"
#include "proxy/ProxyLookup.h"
#include "proxy/SystemProxy.h"
#include "reply/WebPage.h"

#include <QPointer>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cmath>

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

CurlInet::CurlInet(QObject *parent)
    : CurlInet(Settings(), parent)
{
}

CurlInet::CurlInet(const Settings &settings, QObject *parent)
    : Inet(parent)
    , m_settings(settings)
    , m_multi({[this] {
                   // Noted rather than restarting the timer on every event; the timer looks
                   // when it fires.
                   if (m_transfer)
                       m_lastActivityMs = elapsedMs();
               },
                      [this](int code) { return afterAction(code); },
                      [this](void *easy, int code) {
                          if (m_transfer && easy == m_transfer->easy)
                              finish(code);
                      },
                      [this](qintptr socket) {
                          if (m_transfer)
                              m_transfer->letGo(curl_socket_t(socket));
                      },
                      [this] {
                          if (m_transfer)
                              nextAddressNow();
                      }},
              this)
{
    m_request.caBundle = settings.caBundle.toLocal8Bit();
    m_noProgressTimer.setSingleShot(true);
    m_overallTimer.setSingleShot(true);
    // A limit is a promise to the user: never early, never seconds late.
    m_noProgressTimer.setTimerType(Qt::PreciseTimer);
    m_overallTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_noProgressTimer, &QTimer::timeout, this, &CurlInet::noProgressCheck);
    connect(&m_overallTimer, &QTimer::timeout, this, &CurlInet::overallCheck);
}

CurlInet::~CurlInet()
{
    dropTransfer();
    if (m_easy)
        curl_easy_cleanup(m_easy);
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
    m_responseInfo.reset();
    // The limits cover everything from here on, the OS proxy lookup included.
    m_noProgressTimer.start(m_settings.noProgressMs);
    m_overallTimer.start(m_settings.overallMs);

    if (!prepare(url, operation, inputData, requestHeaders))
        return;
    startHop();
}

void CurlInet::startHop()
{
    Outcome::Route &route = m_outcome.route;
    route = {};
    m_outcome.address.clear();
    m_outcome.addressesTried.clear();
    m_outcome.proxiesSkipped.clear();
    m_proxyEntries.clear();
    switch (m_accessType) {
    case icDirect:
        route.mode = Outcome::Mode::Direct;
        wordRoute();
        startTransfer(std::nullopt, u"http"_s);
        return;
    case icNamedProxy: {
        route.mode = Outcome::Mode::Named;
        const std::optional<ProxySetting> &proxy = m_namedProxy;
        if (!proxy) {
            route.state = Outcome::Route::State::Unusable;
            route.setting = withoutLogin(m_proxy);
            wordRoute();
            fail(CurlClassify::badProxy(Outcome::Kind::Proxy));
            return;
        }
        route.proxy = proxy->address.authority();
        wordRoute();
        startTransfer(proxy, u"http"_s);
        return;
    }
    default:
        route.mode = Outcome::Mode::System;
        // Off this thread: a PAC script may take any time, or never return. Each hop is
        // looked up for its own URL, as its scheme may have a proxy of its own.
        const quint64 generation = m_generation;
        m_lookup = ProxyLookup::start(QString::fromUtf8(m_request.url), this,
                [this, generation](const SystemProxy &system) {
                    if (generation != m_generation || !m_lookup)
                        return;
                    m_lookup.reset();
                    m_outcome.timings.proxyLookup = elapsedMs();
                    useSystemProxy(system);
                });
        return;
    }
}

void CurlInet::useSystemProxy(const SystemProxy &system)
{
    m_outcome.route.source = system.source;
    if (!system.setupRefused.isEmpty()) {
        CurlClassify::Verdict v = CurlClassify::localFailure(system.setupRefused);
        v.kind = Outcome::Kind::ProxyLookup;
        v.step = Outcome::Step::ProxyLookup;
        wordRoute();
        fail(v);
        return;
    }
    m_proxyEntries = system.entries.isEmpty() ? QStringList {system.proxy} : system.entries;
    useProxyEntry();
}

void CurlInet::useProxyEntry()
{
    Outcome::Route &route = m_outcome.route;
    const QString entry = m_proxyEntries.takeFirst();
    route.proxy.clear();
    m_outcome.address.clear();
    if (entry.isEmpty()) {
        if (!m_outcome.proxiesSkipped.isEmpty())
            route.state = Outcome::Route::State::DirectAfterProxies;
        wordRoute();
        startTransfer(std::nullopt, u"http"_s);
        return;
    }
    const QUrl named(entry);
    const QString proxyScheme = named.scheme().toLower();
    if (!named.isValid() || named.host().isEmpty() || !knownProxyScheme(proxyScheme)) {
        route.state = Outcome::Route::State::Unusable;
        route.setting = withoutLogin(entry);
        wordRoute();
        fail(CurlClassify::badProxy(Outcome::Kind::ProxyLookup));
        return;
    }
    // libcurl's default proxy port, so that the route names the port really used.
    const ProxySetting proxy {{named.host(), quint16(named.port(1080))},
            named.userName(QUrl::FullyDecoded), named.password(QUrl::FullyDecoded)};
    route.proxy = proxy.address.authority();
    wordRoute();
    startTransfer(proxy, proxyScheme);
}

// The route's words, from its facts: the one place the engine asks for them.
void CurlInet::wordRoute()
{
    m_outcome.route.text = RouteText::text(m_outcome.route);
}

std::optional<EasyRequest::Proxy> CurlInet::hopProxy(
        const std::optional<ProxySetting> &proxy, const QString &proxyScheme)
{
    if (!proxy)
        return std::nullopt;
    EasyRequest::Proxy hop;
    hop.url = (proxyScheme + u"://"_s + proxy->address.authority()).toUtf8();
    hop.plainHttp = proxyScheme == u"http"_s;
    // The typed login first, only ever to the proxy the first hop went through; then one
    // written in the setting; then the one the system keeps.
    if (m_typedLogin
            && (m_typedLoginProxy.isEmpty() || m_typedLoginProxy == proxy->address.authority())) {
        hop.login = m_typedLogin;
        m_typedLoginProxy = proxy->address.authority();
    }
    if (!hop.login && !proxy->user.isEmpty())
        hop.login = ProxyLogin {proxy->user, proxy->password};
    if (!hop.login && m_storedLogins)
        hop.login = m_storedLogins(proxy->address);
    return hop;
}

void CurlInet::startTransfer(
        const std::optional<ProxySetting> &proxy, const QString &proxyScheme, bool probe)
{
    m_hopProxy = proxy;
    m_hopProxyScheme = proxyScheme;
    auto transfer = std::make_unique<CurlTransfer>();
    transfer->probe = probe;
    transfer->viaProxy = proxy.has_value();
    transfer->tlsToProxy = proxyScheme == u"https"_s;
    transfer->inConnect = proxy && m_request.url.startsWith("https:");
    // One handle for every request, started over each time: making one costs more than
    // the request itself on loopback.
    if (m_easy)
        curl_easy_reset(m_easy);
    else if (m_multi.ok())
        m_easy = curl_easy_init();
    transfer->easy = m_easy;
    if (!transfer->easy) {
        fail(m_multi.ok() ? CurlClassify::localFailure(u"curl_easy_init"_s)
                          : CurlClassify::verdict(Outcome::Kind::Other, Outcome::Step::Request,
                                  Outcome::Peer::ThisPc, Reason::EngineStart));
        return;
    }
    // Asked of libcurl once it is set up, not when the component is made.
    m_request.acceptEncoding = BodyDecoder::acceptEncoding();
    m_request.proxy = hopProxy(proxy, proxyScheme);
    m_request.probe = probe;
    // One connect budget, what is left of the limits, which libcurl splits between a
    // name's addresses (the first gets half): a dead first address leaves time for the next.
    m_request.connectTimeoutMs = connectBudgetMs();
    const std::optional<QString> refused = m_request.build(*transfer);
    m_transfer = std::move(transfer);
    if (refused) {
        // Never a request that goes out half set up.
        fail(CurlClassify::localFailure(*refused));
        return;
    }
    if (!probe)
        m_transferStartMs = elapsedMs();
    // Starts nothing by itself: libcurl asks for a timer, and the work begins from the loop.
    if (const std::optional<QString> why = m_multi.add(m_transfer->easy))
        fail(CurlClassify::localFailure(*why));
}

bool CurlInet::afterAction(int multiCode)
{
    const QPointer<CurlInet> self(this);
    const quint64 generation = m_generation;
    if (multiCode != CURLM_OK && m_transfer) {
        fail(CurlClassify::localFailure(
                QString::fromLatin1(curl_multi_strerror(CURLMcode(multiCode)))));
        return false;
    }
    if (m_transfer && std::exchange(m_transfer->headersIn, false)) {
        post(icResponseReceived);
        if (!self || generation != m_generation)
            return false;
    }
    return true;
}

// A timer may fire a little early by the clock the outcome counts on (seen under Wine):
// a limit is a promise, so it is waited out to the end.
void CurlInet::overallCheck()
{
    const double left = m_settings.overallMs - elapsedMs();
    if ((m_transfer || m_nameFailure || m_lookup) && left > 0) {
        m_overallTimer.start(qMax(1, int(std::ceil(left))));
        return;
    }
    timedOut(true);
}

void CurlInet::noProgressCheck()
{
    const double idle = elapsedMs() - m_lastActivityMs;
    if ((m_transfer || m_nameFailure || m_lookup) && idle < m_settings.noProgressMs) {
        m_noProgressTimer.start(qMax(1, int(std::ceil(m_settings.noProgressMs - idle))));
        return;
    }
    timedOut(false);
}

int CurlInet::connectBudgetMs() const
{
    const double now = elapsedMs();
    const double left = std::min(
            m_settings.noProgressMs - (now - m_lastActivityMs), m_settings.overallMs - now);
    // Each entry of a proxy list gets its share of what is left, this one included.
    return std::max(1, int(left / double(1 + m_proxyEntries.size())));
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
    m_transfer->noteConnected();
    if (ip && *ip && port > 0)
        m_outcome.address = HostPort {QString::fromLatin1(ip), quint16(port)}.authority();
    else if (!m_transfer->attempts.isEmpty())
        m_outcome.address = m_transfer->attempts.constLast().seen.address;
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
    if (const CurlTransfer *t = m_transfer.get()) {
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

// How libcurl ended the hop short of a reply: the next proxy of a list, the DNS server
// asked once more, the certificate read, or the verdict.
void CurlInet::finishFailed(int curlCode)
{
    CurlTransfer &t = *m_transfer;
    const auto code = CURLcode(curlCode);
    long osError = 0;
    curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osError);
    const QString words = QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(code));
    // libcurl's own clock runs only for the connect; its attempts then timed out.
    if (code == CURLE_OPERATION_TIMEDOUT)
        t.timedOut = true;
    CurlClassify::Seen facts = seen();
    if (facts.openSsl)
        curl_easy_getinfo(t.easy, CURLINFO_SSL_VERIFYRESULT, &facts.tlsVerifyResult);
    // A proxy of a list that never answered gives way to the next entry, as browsers do.
    if (!m_proxyEntries.isEmpty()) {
        if (const auto why = CurlClassify::proxyGaveWay(code, osError, facts)) {
            m_outcome.proxiesSkipped.append({m_outcome.route.proxy, *why});
            releaseTransfer();
            useProxyEntry();
            return;
        }
    }
    const CurlClassify::Verdict v = CurlClassify::classify(code, osError, words, facts);
    if (v.kind == Outcome::Kind::Timeout && v.reason == Reason::None) {
        timedOut(false);
        return;
    }
    if ((code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY)
            && v.kind == Outcome::Kind::NameLookup) {
        const QString name = code == CURLE_COULDNT_RESOLVE_PROXY && m_hopProxy
                ? m_hopProxy->address.host
                : QUrl(QString::fromUtf8(m_request.url)).host();
        checkName(name, v);
        return;
    }
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        m_certificateFailure = v;
        releaseTransfer();
        startTransfer(m_hopProxy, m_hopProxyScheme, true);
        return;
    }
    fail(v);
}

void CurlInet::finish(int curlCode)
{
    if (m_transfer->probe) {
        readCertificate(m_transfer->easy);
        fail(*std::exchange(m_certificateFailure, std::nullopt));
        return;
    }
    readInfo();
    CurlTransfer &t = *m_transfer;
    if (t.fault) {
        fail(*t.fault);
        return;
    }
    // A body framed here ends by stopping libcurl, which then reports a write error.
    if (curlCode != CURLE_OK && !t.framedDone) {
        finishFailed(curlCode);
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
    if (WebPage::isDocument(t.body)) {
        // A sign-in or warning page is no answer, whatever pairs a link in it may hold.
        m_outcome.pageTitle = WebPage::title(t.body, BodyText::charsetOf(t.contentType));
        fail(CurlClassify::webPage(!t.proxyMarker.isEmpty() || !t.proxyStatus.isEmpty()));
        return;
    }
    m_outcome.ok = true;
    m_outcome.timings.total = elapsedMs();
    m_text.setBody(std::exchange(t.body, {}), BodyText::charsetOf(t.contentType));
    m_replyReason = QString::fromUtf8(t.reason);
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
    CurlTransfer &t = *m_transfer;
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
    m_request.url = target.toString(QUrl::FullyEncoded).toUtf8();
    m_outcome.url = QString::fromUtf8(m_request.url);
    m_outcome.httpStatus = 0;
    m_outcome.timings = {};
    startHop();
}

void CurlInet::checkName(const QString &name, const CurlClassify::Verdict &verdict)
{
    // The system's resolver says the same for three causes; the DNS server, asked once
    // more, tells them apart, within the limits that still run.
    releaseTransfer();
    m_nameFailure = verdict;
    const quint64 generation = m_generation;
    const QByteArray ace = QUrl::toAce(name);
    m_nameCheck = DnsCheck::start(ace.isEmpty() ? name : QString::fromLatin1(ace), this,
            [this, generation](DnsCheck::Answer answer) {
                if (generation != m_generation || !m_nameFailure)
                    return;
                CurlClassify::Verdict v = *std::exchange(m_nameFailure, std::nullopt);
                switch (answer) {
                case DnsCheck::Answer::NoSuchName:
                    v.reason = Reason::NameNotFound;
                    break;
                case DnsCheck::Answer::ServerFailed:
                    v.reason = Reason::DnsServerFailed;
                    break;
                case DnsCheck::Answer::NoAnswer:
                    v.reason = Reason::DnsNoAnswer;
                    break;
                case DnsCheck::Answer::Found: // it resolves now: the first lookup's word stands
                case DnsCheck::Answer::Unknown:
                    break;
                }
                fail(v);
            });
}

void CurlInet::timedOut(bool overall)
{
    if (m_nameFailure) {
        CurlClassify::Verdict v = *std::exchange(m_nameFailure, std::nullopt);
        v.reason = Reason::DnsNoAnswer;
        fail(v);
        return;
    }
    if (!m_transfer && !m_lookup)
        return;
    if (m_transfer)
        m_transfer->timedOut = true;
    // The certificate is only a detail: its probe must not turn the verdict into a time-out.
    if (m_certificateFailure) {
        fail(*std::exchange(m_certificateFailure, std::nullopt));
        return;
    }
    readInfo();
    const Timings &t = m_outcome.timings;
    CurlClassify::Verdict v;
    v.limit = overall ? m_settings.overallMs : m_settings.noProgressMs;
    if (m_lookup) {
        v.kind = Outcome::Kind::ProxyLookup;
        v.step = Outcome::Step::ProxyLookup;
        v.peer = Outcome::Peer::ThisPc;
        // A PAC script that never answered is named, as when it could not be loaded.
        m_outcome.route.source = m_lookup->consulting();
        m_outcome.route.state = Outcome::Route::State::Unread;
        wordRoute();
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

bool CurlInet::prepare(const QString &url, const QString &operation, const QString &inputData,
        const QString &requestHeaders)
{
    const Prepared *last = m_prepared ? &*m_prepared : nullptr;
    if (last && last->protocol == m_protocol && last->url == url && last->operation == operation
            && last->inputData == inputData && last->requestHeaders == requestHeaders) {
        m_outcome.url = last->shownUrl;
        m_request = last->request;
        return true;
    }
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
        return false;
    }
    m_request.url = target.toString(QUrl::FullyEncoded).toUtf8();
    m_request.headers.clear();
    m_request.verb = operation.trimmed().toUpper().toLatin1();
    m_request.body = inputData.toUtf8();
    for (const QString &line : requestHeaders.split(u'\n', Qt::SkipEmptyParts)) {
        const QByteArray header = line.trimmed().toUtf8();
        if (header.contains(':'))
            m_request.headers.append(header);
    }
    m_prepared = Prepared {m_protocol, url, operation, inputData, requestHeaders, full, m_request};
    return true;
}

QString CurlInet::responseInfo() const
{
    if (!m_responseInfo) {
        m_responseInfo = m_outcome.ok ? InfoText::received(m_outcome.httpStatus, m_replyReason,
                                 m_outcome.bodyBytes, m_outcome.route.text)
                                      : FailureText::describe(m_outcome);
    }
    return *m_responseInfo;
}

QString CurlInet::getChunk(qint32 size, DataType dataType)
{
    Q_UNUSED(dataType); // text is the only kind the window reads
    return m_text.nextChunk(size);
}

void CurlInet::fail(const CurlClassify::Verdict &verdict)
{
    m_outcome.takeFailure(verdict);
    m_outcome.timings.total = elapsedMs();
    m_responseInfo.reset();
    m_text.clear();
    dropTransfer();
    post(icError);
}

void CurlInet::dropTransfer()
{
    m_certificateFailure.reset();
    m_noProgressTimer.stop();
    m_overallTimer.stop();
    m_lookup.reset();
    m_nameCheck.reset();
    m_nameFailure.reset();
    releaseTransfer();
}

void CurlInet::releaseTransfer()
{
    if (!m_transfer)
        return;
    // Kept while libcurl lets go of its sockets, so that each attempt is judged.
    m_multi.remove(m_transfer->easy);
    judgeAttempts();
    const std::unique_ptr<CurlTransfer> transfer = std::move(m_transfer);
    // The probe only repeats the same hop.
    if (!transfer->probe) {
        m_outcome.addressesTried.clear();
        for (const CurlTransfer::Attempt &attempt : std::as_const(transfer->attempts))
            m_outcome.addressesTried.append(attempt.seen);
    }
}

void CurlInet::nextAddressNow()
{
    m_transfer->settledInAction = 0;
    judgeAttempts();
    CurlTransfer &t = *m_transfer;
    // libcurl 7.88 gives up on an address and sets up the next one, but opens its socket
    // only when it is next called, and asks for no call: with nothing to watch, the loop
    // would sleep until the connect time-out. Resuming the transfer makes libcurl ask for
    // its timer at once. Only after an attempt ended, so each call moves on by an address.
    if (t.connected || t.settledInAction == 0 || m_multi.watchingAny())
        return;
    if (curl_easy_pause(t.easy, CURLPAUSE_ALL) == CURLE_OK)
        curl_easy_pause(t.easy, CURLPAUSE_CONT);
}

void CurlInet::judgeAttempts()
{
    using Result = Outcome::AddressTry::Result;
    CurlTransfer &t = *m_transfer;
    t.noteConnected();
    for (qsizetype i = 0; i < t.attempts.size(); ++i) {
        CurlTransfer::Attempt &attempt = t.attempts[i];
        // Still at it while libcurl watches its socket.
        if (attempt.settled || (t.holdsSocket(i) && m_multi.watching(qintptr(attempt.socket))))
            continue;
        if (!attempt.over)
            curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &attempt.osError);
        attempt.over = true;
        attempt.settled = true;
        ++t.settledInAction;
        // Ended when another went through, or when time ran out: libcurl's error number
        // may then still be an earlier attempt's.
        attempt.seen.result = t.connected ? Result::Abandoned
                : t.timedOut              ? Result::Timeout
                                          : CurlClassify::attemptFailure(attempt.osError);
    }
}

void CurlInet::post(State state)
{
    // At once from the event loop, which spares a round of it; queued from inside
    // execute() or libcurl, where no notification may come from, and tagged so that a
    // dropped request never reports.
    if (!m_inExecute && !m_multi.inCurl()) {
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
