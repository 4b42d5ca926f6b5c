#include "CurlInet.h"

#include "HostPort.h"
#include "SystemProxy.h"

#include <QRegularExpression>
#include <QSocketNotifier>
#include <QUrl>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <limits>

using namespace Qt::StringLiterals;
using FailureText::Broken;
using FailureText::Peer;
using FailureText::Step;

namespace {

void globalInit()
{
    static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(done);
}

QString hostInUrl(const QString &host)
{
    return host.contains(u':') ? u'[' + host + u']' : host;
}

// The schemes a proxy URL from the system may name, as libcurl reads them.
bool knownProxyScheme(const QString &scheme)
{
    static const QStringList known {
            u"http"_s, u"https"_s, u"socks4"_s, u"socks4a"_s, u"socks5"_s, u"socks5h"_s};
    return known.contains(scheme);
}

} // namespace

QString CurlInet::ProxySetting::name() const
{
    return hostInUrl(host) + u':' + QString::number(port);
}

// Everything of one request that libcurl's callbacks touch.
struct CurlInet::Transfer
{
    CurlInet *owner = nullptr;
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    // The response whose headers are coming in; a new status line starts over, so
    // interim 1xx replies and followed redirects leave nothing behind.
    int status = 0;
    QByteArray reason;
    QByteArray contentType;
    QByteArray contentEncoding;
    QList<QByteArray> contentLengths;
    QStringList proxySchemes;
    bool headersDone = false;
    bool sawResponse = false;

    QByteArray body;
    bool gzip = false;
    bool gzipStarted = false;
    bool gzipEnded = false;
    z_stream zip {};
    bool zipOpen = false;

    bool hadCredentials = false;
    std::optional<std::pair<QString, QString>> fault; ///< sentence and detail from a callback

    ~Transfer()
    {
        if (zipOpen)
            inflateEnd(&zip);
        curl_slist_free_all(headers);
    }

    void startResponse()
    {
        status = 0;
        reason.clear();
        contentType.clear();
        contentEncoding.clear();
        contentLengths.clear();
        proxySchemes.clear();
        headersDone = false;
        body.clear();
        gzip = gzipStarted = gzipEnded = false;
        if (zipOpen) {
            inflateEnd(&zip);
            zipOpen = false;
        }
    }

    // Returns false when the headers break the reply's framing.
    bool checkHeaders()
    {
        QByteArray length;
        for (const QByteArray &header : std::as_const(contentLengths)) {
            for (QByteArray value : header.split(',')) {
                value = value.trimmed();
                const bool digits = !value.isEmpty()
                        && std::all_of(value.cbegin(), value.cend(),
                                [](char c) { return c >= '0' && c <= '9'; });
                if (!digits) {
                    fault = {FailureText::forBrokenReply(Broken::BadLength),
                            u"Content-Length: "_s
                                    + FailureText::printable(QString::fromLatin1(header))};
                    return false;
                }
                // Leading zeros do not make two lengths differ.
                while (value.size() > 1 && value.startsWith('0'))
                    value.remove(0, 1);
                if (!length.isEmpty() && value != length) {
                    fault = {FailureText::forBrokenReply(Broken::ConflictingLength),
                            u"Content-Length: "_s + QString::fromLatin1(length) + u", "_s
                                    + QString::fromLatin1(value)};
                    return false;
                }
                length = value;
            }
        }
        const QByteArray encoding = contentEncoding.trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip") {
            gzip = true;
        } else if (!encoding.isEmpty() && encoding != "identity") {
            fault = {FailureText::forBrokenReply(Broken::UnknownCompression),
                    u"Content-Encoding: "_s
                            + FailureText::printable(QString::fromLatin1(encoding))};
            return false;
        }
        return true;
    }

    // Returns false when the body must not go on.
    bool addBody(const char *data, size_t size)
    {
        if (!gzip)
            return append(data, qsizetype(size));
        if (gzipEnded) {
            fault = {FailureText::forBrokenReply(Broken::CorruptCompression),
                    u"data after the end of the gzip stream"_s};
            return false;
        }
        if (!zipOpen) {
            zip = {};
            if (inflateInit2(&zip, 15 + 16) != Z_OK)
                return false;
            zipOpen = true;
        }
        gzipStarted = true;
        zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        zip.avail_in = uInt(size);
        char out[16384];
        while (zip.avail_in > 0 && !gzipEnded) {
            zip.next_out = reinterpret_cast<Bytef *>(out);
            zip.avail_out = sizeof out;
            const int result = inflate(&zip, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END) {
                fault = {FailureText::forBrokenReply(Broken::CorruptCompression),
                        u"zlib: "_s + QString::fromLatin1(zip.msg ? zip.msg : "error")};
                return false;
            }
            if (!append(out, qsizetype(sizeof out - zip.avail_out)))
                return false;
            gzipEnded = result == Z_STREAM_END;
        }
        if (gzipEnded && zip.avail_in > 0) {
            fault = {FailureText::forBrokenReply(Broken::CorruptCompression),
                    u"data after the end of the gzip stream"_s};
            return false;
        }
        return true;
    }

    bool append(const char *data, qsizetype size)
    {
        // Counted after decompression: that is what would be held and shown.
        if (body.size() + size > kMaxBodyBytes) {
            fault = {FailureText::forTooLarge(kMaxBodyBytes),
                    u"more than %1 bytes received"_s.arg(kMaxBodyBytes)};
            return false;
        }
        body.append(data, size);
        return true;
    }
};

struct CurlInet::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

// libcurl's callbacks, with the exact types it calls them with.
struct CurlCallbacks
{
    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        static_cast<CurlInet *>(self)->watchSocket(qintptr(socket), what);
        return 0;
    }

    static int onTimer(CURLM *, long timeoutMs, void *self)
    {
        auto *inet = static_cast<CurlInet *>(self);
        if (timeoutMs < 0)
            inet->m_curlTimer.stop();
        else
            inet->m_curlTimer.start(int(qMin<long>(timeoutMs, std::numeric_limits<int>::max())));
        return 0;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *userData)
    {
        auto *t = static_cast<CurlInet::Transfer *>(userData);
        const QByteArray line = QByteArray(data, qsizetype(size * count));
        if (line.startsWith("HTTP/")) {
            t->startResponse();
            t->sawResponse = true;
            const QList<QByteArray> parts = line.trimmed().split(' ');
            t->status = parts.value(1).toInt();
            // Kept even when the body is refused later, as a technician wants to see it.
            if (t->status >= 200)
                t->owner->m_httpStatus = t->status;
            const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
            t->reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1).trimmed();
            return size * count;
        }
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            if (t->status >= 200 && !t->headersDone) {
                t->headersDone = true;
                if (!t->checkHeaders())
                    return 0;
                t->owner->post(Inet::icResponseReceived);
            }
            return size * count;
        }
        const qsizetype colon = trimmed.indexOf(':');
        if (colon <= 0)
            return size * count;
        const QByteArray name = trimmed.left(colon).trimmed().toLower();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        if (name == "content-length")
            t->contentLengths.append(value);
        else if (name == "content-type")
            t->contentType = value;
        else if (name == "content-encoding")
            t->contentEncoding = value;
        else if (name == "proxy-authenticate")
            t->proxySchemes.append(QString::fromLatin1(value.split(' ').value(0)));
        return size * count;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *userData)
    {
        auto *t = static_cast<CurlInet::Transfer *>(userData);
        return t->addBody(data, size * count) ? size * count : 0;
    }
};

CurlInet::CurlInet(QObject *parent)
    : Inet(parent)
{
    globalInit();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlCallbacks::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlCallbacks::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);

    m_curlTimer.setSingleShot(true);
    m_noProgressTimer.setSingleShot(true);
    m_overallTimer.setSingleShot(true);
    connect(&m_curlTimer, &QTimer::timeout, this, &CurlInet::driveTimeout);
    connect(&m_noProgressTimer, &QTimer::timeout, this, [this] { timedOut(false); });
    connect(&m_overallTimer, &QTimer::timeout, this, [this] { timedOut(true); });
}

CurlInet::~CurlInet()
{
    dropTransfer();
    qDeleteAll(m_watches);
    m_watches.clear();
    curl_multi_cleanup(m_multi);
}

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
    const HostPort parts = HostPort::split(rest);
    const QString host = parts.bareHost();
    const quint16 port = parts.portNumber();
    if (!port || host.isEmpty())
        return std::nullopt;
    // The host goes to libcurl as part of a URL: refuse what could never be one.
    const QUrl probe(u"http://"_s + hostInUrl(host) + u'/', QUrl::StrictMode);
    if (!probe.isValid() || probe.host().isEmpty())
        return std::nullopt;
    parsed.host = host;
    parsed.port = port;
    return parsed;
}

void CurlInet::execute(const QString &url, const QString &operation, const QString &inputData,
        const QString &requestHeaders)
{
    dropTransfer();
    ++m_generation;
    m_text.clear();
    m_httpStatus = 0;
    m_timings = {};
    m_connectedAddress.clear();
    m_responseInfo.clear();
    m_route.clear();
    m_proxyName.clear();

    // Only a scheme at the very start counts: "host/a?next=http://b" has none.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    m_url = url;
    if (m_protocol == icHTTP && !scheme.match(url).hasMatch())
        m_url = u"http://"_s + url;
    const QUrl target(m_url, QUrl::StrictMode);
    if (!target.isValid() || target.host().isEmpty()
            || (target.scheme() != u"http"_s && target.scheme() != u"https"_s)) {
        fail(FailureText::forBadUrl(), target.errorString());
        return;
    }

    std::optional<ProxySetting> proxy;
    QString proxyScheme = u"http"_s;
    switch (m_accessType) {
    case icDirect:
        m_route = u"直接接続"_s;
        break;
    case icNamedProxy:
        proxy = parseProxy(m_proxy);
        if (!proxy) {
            m_route = u"プロキシ「%1」（指定）"_s.arg(
                    FailureText::printable(withoutLogin(m_proxy)));
            fail(FailureText::forBadProxy(), QString());
            return;
        }
        m_route = u"プロキシ %1（指定）"_s.arg(proxy->name());
        break;
    default: {
        const SystemProxy system = systemProxyFor(target.toString(QUrl::FullyEncoded));
        if (system.proxy.isEmpty()) {
            m_route = u"直接接続（OSの設定: %1）"_s.arg(system.source);
            break;
        }
        const QUrl named(system.proxy);
        proxyScheme = named.scheme().toLower();
        if (!named.isValid() || named.host().isEmpty() || !knownProxyScheme(proxyScheme)) {
            m_route = u"プロキシ「%1」（OSの設定: %2）"_s.arg(
                    FailureText::printable(withoutLogin(system.proxy)), system.source);
            fail(FailureText::forBadProxy(), QString());
            return;
        }
        // libcurl's default proxy port, so that the route names the port really used.
        proxy = ProxySetting {named.host(), quint16(named.port(1080)),
                named.userName(QUrl::FullyDecoded), named.password(QUrl::FullyDecoded)};
        m_route = u"プロキシ %1（OSの設定: %2）"_s.arg(proxy->name(), system.source);
        break;
    }
    }
    if (proxy)
        m_proxyName = proxy->name();

    auto transfer = std::make_unique<Transfer>();
    transfer->owner = this;
    CURL *easy = curl_easy_init();
    transfer->easy = easy;
    const QByteArray urlBytes = target.toString(QUrl::FullyEncoded).toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A resolver thread still at work must never hold up the window or the exit.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    // A new connection for every request: libcurl resends a request once when a reused
    // connection turns out dead, and a check must send it once. It also makes each
    // check's name lookup and connect times mean something.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // gzip is asked for and unpacked here, so that a cut stream is caught and the size
    // limit applies to what is unpacked.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Vantrel");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlCallbacks::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlCallbacks::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());

    if (!proxy) {
        // Empty means no proxy at all, the environment included.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    } else {
        const QByteArray proxyUrl = (proxyScheme + u"://"_s + hostInUrl(proxy->host) + u':'
                + QString::number(proxy->port))
                                            .toUtf8();
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyUrl.constData());
        if (!proxy->user.isEmpty()) {
            transfer->hadCredentials = true;
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy->user.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy->password.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        } else {
            // No login was written down: only the schemes that sign in as the user at
            // this desk (SSPI on Windows; Kerberos elsewhere) can answer a 407.
            const bool sspi = curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI;
            curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH,
                    sspi ? (CURLAUTH_NEGOTIATE | CURLAUTH_NTLM) : CURLAUTH_NEGOTIATE);
        }
    }

    for (const QString &line : requestHeaders.split(u'\n', Qt::SkipEmptyParts)) {
        const QByteArray header = line.trimmed().toUtf8();
        if (header.contains(':'))
            transfer->headers = curl_slist_append(transfer->headers, header.constData());
    }
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

    const QByteArray body = inputData.toUtf8();
    const QByteArray verb = operation.trimmed().toUpper().toLatin1();
    if (verb == "GET" || verb.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.constData());
        if (verb != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.constData());
    }

    m_transfer = std::move(transfer);
    m_noProgressTimer.start(m_noProgressMs);
    m_overallTimer.start(m_overallMs);
    // Starts nothing by itself: libcurl asks for a timer, and the work begins from the loop.
    curl_multi_add_handle(m_multi, easy);
}

void CurlInet::watchSocket(qintptr socket, int what)
{
    Watch *watch = m_watches.value(socket);
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            m_watches.remove(socket);
            // The notifier may be the one whose signal is being handled right now.
            for (QSocketNotifier *n : {watch->read, watch->write}) {
                n->setEnabled(false);
                n->deleteLater();
            }
            delete watch;
        }
        return;
    }
    if (!watch) {
        watch = new Watch;
        watch->read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        watch->write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch->read, &QSocketNotifier::activated, this,
                [this, socket] { socketReady(socket, CURL_CSELECT_IN); });
        connect(watch->write, &QSocketNotifier::activated, this,
                [this, socket] { socketReady(socket, CURL_CSELECT_OUT); });
        m_watches.insert(socket, watch);
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlInet::socketReady(qintptr socket, int eventMask)
{
    if (m_transfer)
        m_noProgressTimer.start(m_noProgressMs);
    int running = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(socket), eventMask, &running);
    collectFinished();
}

void CurlInet::driveTimeout()
{
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    collectFinished();
}

void CurlInet::collectFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && m_transfer
                && message->easy_handle == m_transfer->easy) {
            finish(message->data.result);
            return;
        }
    }
}

void CurlInet::readInfo()
{
    CURL *easy = m_transfer->easy;
    const auto ms = [easy](CURLINFO info) {
        curl_off_t micro = 0;
        curl_easy_getinfo(easy, info, &micro);
        return micro > 0 ? double(micro) / 1000.0 : -1.0;
    };
    m_timings.nameLookup = ms(CURLINFO_NAMELOOKUP_TIME_T);
    m_timings.connect = ms(CURLINFO_CONNECT_TIME_T);
    m_timings.requestSent = ms(CURLINFO_PRETRANSFER_TIME_T);
    m_timings.firstByte = ms(CURLINFO_STARTTRANSFER_TIME_T);
    m_timings.total = ms(CURLINFO_TOTAL_TIME_T);
    char *ip = nullptr;
    long port = 0;
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port);
    if (ip && *ip && port > 0)
        m_connectedAddress = hostInUrl(QString::fromLatin1(ip)) + u':' + QString::number(port);
}

FailureText::Peer CurlInet::peer() const
{
    return m_proxyName.isEmpty() ? Peer::Server : Peer::Proxy;
}

void CurlInet::finish(int curlCode)
{
    m_noProgressTimer.stop();
    m_overallTimer.stop();
    readInfo();
    Transfer &t = *m_transfer;
    const auto code = CURLcode(curlCode);
    const QString detail = FailureText::printable(
            QString::fromUtf8(t.error[0] ? t.error : curl_easy_strerror(code)).trimmed());
    if (t.fault) {
        fail(t.fault->first, t.fault->second);
        return;
    }
    const bool inRedirect = t.status >= 300 && t.status <= 399;
    long osError = 0;
    curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &osError);
    const QString what = QString::fromUtf8(t.error);

    switch (code) {
    case CURLE_OK:
        break;
    case CURLE_COULDNT_RESOLVE_HOST:
        fail(FailureText::forNameNotFound(Peer::Server), detail);
        return;
    case CURLE_COULDNT_RESOLVE_PROXY:
        fail(FailureText::forNameNotFound(Peer::Proxy), detail);
        return;
    case CURLE_COULDNT_CONNECT:
        // ECONNREFUSED, or Winsock's WSAECONNREFUSED.
        fail(osError == ECONNREFUSED || osError == 10061 ? FailureText::forRefused(peer())
                                                         : FailureText::forUnreachable(peer()),
                detail);
        return;
    case CURLE_GOT_NOTHING:
        fail(FailureText::forClosedBeforeReply(peer()), detail);
        return;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (what.contains(u"chunked"_s, Qt::CaseInsensitive))
            fail(FailureText::forBrokenReply(Broken::BadChunks), detail);
        else
            fail(t.sawResponse ? FailureText::forClosedMidReply(peer())
                               : FailureText::forClosedBeforeReply(peer()),
                    detail);
        return;
    case CURLE_PARTIAL_FILE:
        fail(FailureText::forClosedMidReply(peer()), detail);
        return;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        if (inRedirect)
            fail(FailureText::forBadRedirect(), detail);
        else if (what.contains(u"HTTP/0.9"_s))
            fail(FailureText::forBrokenReply(Broken::NotHttp), detail);
        else
            fail(FailureText::forBadUrl(), detail);
        return;
    case CURLE_TOO_MANY_REDIRECTS:
        fail(FailureText::forRedirectLoop(kMaxRedirects), detail);
        return;
    case CURLE_WEIRD_SERVER_REPLY:
        fail(FailureText::forBrokenReply(what.contains(u"Content-Length"_s, Qt::CaseInsensitive)
                             ? Broken::BadLength
                             : Broken::NotHttp),
                detail);
        return;
    case CURLE_BAD_CONTENT_ENCODING:
        fail(FailureText::forBrokenReply(Broken::CorruptCompression), detail);
        return;
    case CURLE_FILESIZE_EXCEEDED:
        fail(FailureText::forTooLarge(kMaxBodyBytes), detail);
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        fail(FailureText::forTls(peer()), detail);
        return;
    case CURLE_OPERATION_TIMEDOUT:
        timedOut(false);
        return;
    default:
        fail(FailureText::forOtherFailure(peer()), detail);
        return;
    }

    if (t.status < 200 || t.status > 299) {
        const QString reason = QString::fromUtf8(t.reason);
        if (t.status == 407 && !m_proxyName.isEmpty())
            fail(FailureText::forProxyAuth(m_proxyName, t.proxySchemes, t.hadCredentials),
                    u"HTTP 407"_s);
        else
            fail(FailureText::forHttpStatus(t.status, reason, !m_proxyName.isEmpty()),
                    u"HTTP %1"_s.arg(t.status));
        return;
    }
    if (t.gzip && t.gzipStarted && !t.gzipEnded) {
        fail(FailureText::forBrokenReply(Broken::CutCompression), u"gzip stream not finished"_s);
        return;
    }
    const qsizetype bytes = t.body.size();
    m_text.reset(std::exchange(t.body, {}), BodyText::charsetOf(t.contentType));
    m_responseInfo = u"応答を受信しました（HTTP %1 %2、%3 バイト）。\r\n経路: %4"_s.arg(
            QString::number(t.status), FailureText::printable(QString::fromUtf8(t.reason)),
            QString::number(bytes), m_route);
    dropTransfer();
    post(icResponseCompleted);
}

void CurlInet::timedOut(bool overall)
{
    if (!m_transfer)
        return;
    readInfo();
    if (overall) {
        fail(FailureText::forOverallTimeout(m_overallMs), u"overall limit"_s);
        return;
    }
    const Step step = m_timings.nameLookup < 0 ? Step::NameLookup
            : m_timings.connect < 0            ? Step::Connect
            : m_timings.requestSent < 0        ? Step::Request
            : m_timings.firstByte < 0          ? Step::Reply
                                               : Step::Body;
    fail(FailureText::forNoProgress(step, peer(), m_noProgressMs), u"no data moved"_s);
}

QString CurlInet::getChunk(qint32 size, DataType dataType)
{
    Q_UNUSED(dataType); // text is the only kind the window reads
    return m_text.getChunk(size);
}

void CurlInet::fail(const QString &sentence, const QString &detail)
{
    m_responseInfo = describe(sentence, detail);
    m_text.clear();
    dropTransfer();
    post(icError);
}

QString CurlInet::describe(const QString &sentence, const QString &detail) const
{
    QString text = sentence;
    if (!detail.isEmpty())
        text += u"\r\n詳細: "_s + detail;
    text += u"\r\nURL: "_s + m_url;
    if (!m_route.isEmpty())
        text += u"\r\n経路: "_s + m_route;
    if (!m_connectedAddress.isEmpty())
        text += u"\r\n接続先: "_s + m_connectedAddress;
    return text;
}

void CurlInet::dropTransfer()
{
    m_noProgressTimer.stop();
    m_overallTimer.stop();
    if (std::unique_ptr<Transfer> transfer = std::move(m_transfer)) {
        curl_multi_remove_handle(m_multi, transfer->easy);
        curl_easy_cleanup(transfer->easy);
    }
}

void CurlInet::post(qint16 state)
{
    // Queued so that no notification comes from inside execute(), and tagged so that a
    // dropped request never reports.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
            this,
            [this, generation, state] {
                if (generation == m_generation)
                    Q_EMIT stateChanged(state);
            },
            Qt::QueuedConnection);
}
