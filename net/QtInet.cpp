#include "QtInet.h"

#include "FailureText.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString ProxyName(const QNetworkProxy &proxy)
{
    const QString host = proxy.hostName().contains(u':') ? u'[' + proxy.hostName() + u']'
                                                         : proxy.hostName();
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

QByteArray CharsetOf(const QByteArray &contentType)
{
    for (QByteArray param : contentType.split(';')) {
        param = param.trimmed();
        if (param.toLower().startsWith("charset=")) {
            QByteArray value = param.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

} // namespace

QtInet::QtInet(QObject *parent)
    : Inet(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_decoder(QStringDecoder::Utf8)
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
    m_readPos = 0;
    m_httpStatus = 0;
    m_responseInfo.clear();
    m_route.clear();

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

    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
            QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const QString &line : requestHeaders.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            request.setRawHeader(line.left(colon).trimmed().toLatin1(),
                    line.mid(colon + 1).trimmed().toUtf8());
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
        fail(FailureText::ForNetworkError(error), detail);
        return;
    }
    if (m_httpStatus < 200 || m_httpStatus > 299) {
        fail(FailureText::ForHttpStatus(m_httpStatus, reason),
                error == QNetworkReply::NoError ? u"HTTP %1"_s.arg(m_httpStatus) : detail);
        return;
    }
    onReadyRead();
    if (m_reply) // onReadyRead fails the request when the tail is too large
        finishOk();
}

void QtInet::finishOk()
{
    const QByteArray charset = CharsetOf(m_reply->header(QNetworkRequest::ContentTypeHeader)
                                                 .toByteArray());
    m_decoder = QStringDecoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    if (!m_decoder.isValid())
        m_decoder = QStringDecoder(QStringDecoder::Utf8);
    const QByteArrayView name(m_decoder.name());
    m_charset = name == "UTF-8"   ? Charset::Utf8
            : name == "Shift_JIS" ? Charset::ShiftJis
            : name == "EUC-JP"    ? Charset::EucJp
                                  : Charset::Other;
    // The end-of-body flush below relies on "\n" being the single byte 0x0A.
    m_canFlushDecoder = QStringEncoder(m_decoder.name())(u"\n") == QByteArray("\n");
    // Charsets Qt does not build in come from ICU, which marks invalid bytes with SUB
    // (U+001A) rather than U+FFFD. SUB means just that, so it is shown as U+FFFD.
    m_subMeansInvalid = !QStringConverter::encodingForName(m_decoder.name());

    const QString reason
            = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    m_responseInfo = u"応答を受信しました（HTTP %1 %2、%3 バイト）。\r\n経路: %4"_s.arg(
            QString::number(m_httpStatus), reason, QString::number(m_body.size()), m_route);
    dropReply();
    post(icResponseCompleted);
}

QString QtInet::getChunk(qint32 size, qint16 dataType)
{
    Q_UNUSED(dataType); // text is the only kind the window reads
    if (size <= 0)
        return {};
    QString text;
    // Loop so that a non-empty rest of the body never reads as "nothing left", even when
    // a chunk is too small for the character at its start.
    while (text.isEmpty() && m_readPos < m_body.size()) {
        const qsizetype take = wholeCharacters(qMin<qsizetype>(size, m_body.size() - m_readPos));
        QByteArray bytes = m_body.mid(m_readPos, take);
        m_readPos += take;
        // A character cut by the end of the body is invalid; a line break after it makes
        // the decoder say so. It goes in the same call: Qt 6.4's UTF-8 decoder loses the
        // byte that follows a broken sequence carried over from an earlier call.
        const bool flush = m_readPos == m_body.size() && m_canFlushDecoder;
        if (flush)
            bytes += '\n';
        text = m_decoder(bytes);
        if (flush && text.endsWith(u'\n'))
            text.chop(1);
    }
    if (m_subMeansInvalid)
        text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

// How many of the next @p take bytes a chunk holds so that it ends between characters,
// for the charsets whose lead bytes tell a character's length. With the others a cut
// character waits in the decoder for the next chunk.
qsizetype QtInet::wholeCharacters(qsizetype take) const
{
    const qsizetype end = m_readPos + take;
    if (end >= m_body.size())
        return take;
    qsizetype cut = take;
    if (m_charset == Charset::Utf8) {
        qsizetype lead = end - 1;
        while (lead > m_readPos && lead > end - 4 && (uchar(m_body[lead]) & 0xC0) == 0x80)
            --lead;
        const uchar b = uchar(m_body[lead]);
        const int length = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (end - lead < length)
            cut = lead - m_readPos;
    } else if (m_charset == Charset::ShiftJis || m_charset == Charset::EucJp) {
        // Every chunk starts between characters, so walking on from its start stays in step.
        qsizetype at = m_readPos;
        while (at < end) {
            const uchar b = uchar(m_body[at]);
            int length = 1;
            if (m_charset == Charset::ShiftJis)
                length = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
            else if (b == 0x8F)
                length = 3;
            else if (b == 0x8E || (b >= 0xA1 && b <= 0xFE))
                length = 2;
            if (at + length > end)
                break;
            at += length;
        }
        cut = at - m_readPos;
    }
    // A chunk smaller than one character must still move on.
    return cut > 0 ? cut : take;
}

void QtInet::fail(const QString &sentence, const QString &detail)
{
    m_responseInfo = describe(sentence, detail);
    m_body.clear();
    m_readPos = 0;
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
