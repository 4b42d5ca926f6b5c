#include "QtInet.h"

#include "FailureText.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString ProxyName(const QNetworkProxy &proxy)
{
    const QString host
            = proxy.hostName().contains(u':') ? u'[' + proxy.hostName() + u']' : proxy.hostName();
    return host + u':' + QString::number(proxy.port());
}

// The system may list several proxies; like Qt's own HTTP code, use the first it can speak.
QNetworkProxy FirstUsable(const QList<QNetworkProxy> &proxies)
{
    for (const QNetworkProxy &p : proxies) {
        if (p.type() == QNetworkProxy::NoProxy || p.type() == QNetworkProxy::DefaultProxy)
            return QNetworkProxy(QNetworkProxy::NoProxy);
        if (p.type() == QNetworkProxy::HttpProxy || p.type() == QNetworkProxy::Socks5Proxy)
            return p;
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

} // namespace

QtInet::QtInet(QObject *parent)
    : Inet(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_noProgressTimer.setSingleShot(true);
    m_overallTimer.setSingleShot(true);
    connect(&m_noProgressTimer, &QTimer::timeout, this,
            [this] { fail(FailureText::ForNoProgress(m_noProgressMs), u"no data moved"_s); });
    connect(&m_overallTimer, &QTimer::timeout, this,
            [this] { fail(FailureText::ForOverallTimeout(m_overallMs), u"overall limit"_s); });
}

QtInet::~QtInet()
{
    dropReply();
}

void QtInet::setTimeouts(int noProgressMs, int overallMs)
{
    m_noProgressMs = noProgressMs;
    m_overallMs = overallMs;
}

std::optional<QNetworkProxy> QtInet::ParseProxy(const QString &text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const uint port = QStringView(text).mid(colon + 1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535 || host.isEmpty())
        return std::nullopt;
    // The host goes into a socket call, not a URL; still refuse what could never be one.
    const QUrl probe(u"http://"_s + (host.contains(u':') ? u'[' + host + u']' : host) + u'/',
            QUrl::StrictMode);
    if (!probe.isValid() || probe.host().isEmpty())
        return std::nullopt;
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port));
}

void QtInet::execute(const QString &url, const QString &operation, const QString &inputData,
        const QString &requestHeaders)
{
    dropReply();
    ++m_generation;
    m_body.clear();
    m_text.Clear();
    m_httpStatus = 0;
    m_responseInfo.clear();
    m_route.clear();
    m_viaProxy = false;

    // Only a scheme at the very start counts: "host/a?next=http://b" has none.
    static const QRegularExpression scheme(u"^[A-Za-z][A-Za-z0-9+.-]*://"_s);
    m_url = url;
    if (m_protocol == icHTTP && !scheme.match(url).hasMatch())
        m_url = u"http://"_s + url;
    const QUrl target(m_url, QUrl::StrictMode);
    if (!target.isValid() || target.host().isEmpty()
            || (target.scheme() != u"http"_s && target.scheme() != u"https"_s)) {
        fail(FailureText::ForBadUrl(), target.errorString());
        return;
    }

    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    switch (m_accessType) {
    case icDirect:
        m_route = u"直接接続"_s;
        break;
    case icNamedProxy: {
        const auto named = ParseProxy(m_proxy);
        if (!named) {
            m_route = u"プロキシ「%1」（指定）"_s.arg(m_proxy);
            fail(FailureText::ForBadProxy(), u"proxy text: \"%1\""_s.arg(m_proxy));
            return;
        }
        proxy = *named;
        m_route = u"プロキシ %1（指定）"_s.arg(ProxyName(proxy));
        break;
    }
    default:
        proxy = FirstUsable(QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target)));
        m_route = proxy.type() == QNetworkProxy::NoProxy
                ? u"直接接続（OSの設定）"_s
                : u"プロキシ %1（OSの設定）"_s.arg(ProxyName(proxy));
        break;
    }
    // Set on every request: a manager left alone would consult the system itself.
    m_manager->setProxy(proxy);
    m_viaProxy = proxy.type() != QNetworkProxy::NoProxy;

    QNetworkRequest request(target);
    request.setAttribute(
            QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const QString &line : requestHeaders.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            request.setRawHeader(
                    line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
    }

    const QByteArray body = inputData.toUtf8();
    const QByteArray verb = operation.trimmed().toUpper().toLatin1();
    QNetworkReply *reply = nullptr;
    if (verb == "GET")
        reply = m_manager->get(request);
    else if (verb == "POST")
        reply = m_manager->post(request, body);
    else
        reply = m_manager->sendCustomRequest(request, verb.isEmpty() ? "GET" : verb, body);
    m_reply = reply;

    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
        onProgress();
        post(icConnecting);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        onProgress();
        post(icRequestSent);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, &QtInet::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &QtInet::onReadyRead);
    connect(reply, &QNetworkReply::uploadProgress, this, &QtInet::onProgress);
    connect(reply, &QNetworkReply::redirected, this, &QtInet::onProgress);
    connect(reply, &QNetworkReply::finished, this, &QtInet::onFinished);
    m_noProgressTimer.start(m_noProgressMs);
    m_overallTimer.start(m_overallMs);
}

void QtInet::onProgress()
{
    m_noProgressTimer.start(m_noProgressMs);
}

void QtInet::onMetaDataChanged()
{
    onProgress();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxBodyBytes) {
        fail(FailureText::ForTooLarge(kMaxBodyBytes),
                u"Content-Length: %1"_s.arg(length.toLongLong()));
        return;
    }
    post(icResponseReceived);
}

void QtInet::onReadyRead()
{
    onProgress();
    const qint64 available = m_reply->bytesAvailable();
    if (m_body.size() + available > kMaxBodyBytes) {
        fail(FailureText::ForTooLarge(kMaxBodyBytes),
                u"more than %1 bytes received"_s.arg(kMaxBodyBytes));
        return;
    }
    m_body += m_reply->readAll();
}

void QtInet::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_noProgressTimer.stop();
    m_overallTimer.stop();

    m_httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason
            = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    const QNetworkReply::NetworkError error = reply->error();
    const QString detail = reply->errorString();

    if (error != QNetworkReply::NoError
            && !(FailureText::IsHttpStatusError(error) && m_httpStatus > 0)) {
        fail(FailureText::ForNetworkError(error, m_viaProxy), detail);
        return;
    }
    if (m_httpStatus < 200 || m_httpStatus > 299) {
        fail(FailureText::ForHttpStatus(m_httpStatus, reason, m_viaProxy),
                error == QNetworkReply::NoError ? u"HTTP %1"_s.arg(m_httpStatus) : detail);
        return;
    }
    onReadyRead();
    if (m_reply) // onReadyRead fails the request when the tail is too large
        finishOk();
}

void QtInet::finishOk()
{
    const qsizetype bytes = m_body.size();
    m_text.Reset(std::exchange(m_body, {}),
            BodyText::CharsetOf(m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
    const QString reason
            = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    m_responseInfo = u"応答を受信しました（HTTP %1 %2、%3 バイト）。\r\n経路: %4"_s.arg(
            QString::number(m_httpStatus), reason, QString::number(bytes), m_route);
    dropReply();
    post(icResponseCompleted);
}

QString QtInet::getChunk(qint32 size, qint16 dataType)
{
    Q_UNUSED(dataType); // text is the only kind the window reads
    return m_text.GetChunk(size);
}

void QtInet::fail(const QString &sentence, const QString &detail)
{
    m_responseInfo = describe(sentence, detail);
    m_body.clear();
    m_text.Clear();
    dropReply();
    post(icError);
}

QString QtInet::describe(const QString &sentence, const QString &detail) const
{
    QString text = sentence;
    if (!detail.isEmpty())
        text += u"\r\n詳細: "_s + detail;
    text += u"\r\nURL: "_s + m_url;
    if (!m_route.isEmpty())
        text += u"\r\n経路: "_s + m_route;
    return text;
}

void QtInet::dropReply()
{
    m_noProgressTimer.stop();
    m_overallTimer.stop();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void QtInet::post(qint16 state)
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
