#include "CurlTransfer.h"
#include "ProxyMark.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <algorithm>

// The checks of a reply as libcurl hands it over: its headers, its framing, its codings
// and its size.

using namespace Qt::StringLiterals;
using Broken = Outcome::Reason;

void CurlInet::Transfer::startResponse()
{
    status = 0;
    reason.clear();
    contentType.clear();
    contentEncodings.clear();
    contentLengths.clear();
    transferCodings.clear();
    locations.clear();
    proxyMarker.clear();
    proxyStatus.clear();
    server.clear();
    sawVia = false;
    proxyUnreachable = false;
    proxySchemes.clear();
    chunked = false;
    headersDone = false;
    body.clear();
    decoder.reset();
    transferDecoder.reset();
    frameLength = -1;
    rawBytes = 0;
}

void CurlInet::Transfer::markProxyReply()
{
    if (!viaProxy || (!inConnect && connectStatus / 100 == 2))
        return;
    std::optional<ProxyMark::Mark> mark = ProxyMark::fromProxyStatus(proxyStatus);
    if (!mark && proxyMarker.isEmpty())
        mark = ProxyMark::fromServer(server, sawVia, status);
    if (mark) {
        if (proxyMarker.isEmpty())
            proxyMarker = mark->marker;
        proxyUnreachable = mark->unreachable;
    }
}

bool CurlInet::Transfer::broken(Broken how, const QString &raw)
{
    fault = CurlClassify::brokenReply(how, raw);
    return false;
}

bool CurlInet::Transfer::readLength(qint64 &length)
{
    length = -1;
    QByteArray agreed;
    for (const QByteArray &header : std::as_const(contentLengths)) {
        for (QByteArray value : header.split(',')) {
            value = value.trimmed();
            const bool digits = !value.isEmpty()
                    && std::all_of(value.cbegin(), value.cend(),
                            [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return broken(
                        Broken::BadLength, u"Content-Length: "_s + QString::fromLatin1(header));
            // Leading zeros do not make two lengths differ.
            while (value.size() > 1 && value.startsWith('0'))
                value.remove(0, 1);
            if (!agreed.isEmpty() && value != agreed)
                return broken(Broken::ConflictingLength,
                        u"Content-Length: "_s + QString::fromLatin1(agreed) + u", "_s
                                + QString::fromLatin1(value));
            agreed = value;
        }
    }
    bool fits = false;
    const qint64 parsed = agreed.toLongLong(&fits);
    if (fits)
        length = parsed;
    return true;
}

bool CurlInet::Transfer::checkHeaders()
{
    qint64 length = -1;
    if (!readLength(length))
        return false;
    if (locations.size() > 1)
        return broken(Broken::TwoLocations);
    // Transfer codings: chunked, last, identity and what libcurl can unpack.
    bool onlyIdentity = !transferCodings.isEmpty();
    for (qsizetype i = 0; i < transferCodings.size(); ++i) {
        const QByteArray &coding = transferCodings.at(i);
        if (coding == "chunked" && i != transferCodings.size() - 1)
            return broken(Broken::ChunkedNotLast,
                    u"Transfer-Encoding: "_s + QString::fromLatin1(transferCodings.join(", ")));
        // libcurl unpacks the transfer codings it has; the size limit applies to
        // what it hands on.
        if (coding != "chunked" && coding != "identity" && !BodyDecoder::offered(coding))
            return broken(Broken::UnknownTransferCoding,
                    u"Transfer-Encoding: "_s + QString::fromLatin1(coding));
        onlyIdentity = onlyIdentity && coding == "identity";
        if (coding != "chunked" && coding != "identity") {
            if (transferDecoder)
                return broken(Broken::UnknownTransferCoding,
                        u"Transfer-Encoding: "_s + QString::fromLatin1(transferCodings.join(", ")));
            transferDecoder = BodyDecoder::create(coding);
        }
    }
    // libcurl then waits for the close; the length frames the body instead.
    if (onlyIdentity && length >= 0)
        frameLength = length;
    if (!chunked && length > kMaxBodyBytes)
        return tooLarge(Broken::BodyAnnounced, u"Content-Length: %1"_s.arg(length));

    QList<QByteArray> codings;
    for (const QByteArray &coding : std::as_const(contentEncodings)) {
        if (coding != "identity" && coding != "none")
            codings.append(coding);
    }
    if (codings.size() == 1)
        decoder = BodyDecoder::create(codings.first());
    if (!codings.isEmpty() && !decoder)
        return broken(Broken::UnknownCompression,
                u"Content-Encoding: "_s + QString::fromLatin1(codings.join(", ")));
    return true;
}

bool CurlInet::Transfer::tooLarge(Outcome::Reason why, const QString &raw)
{
    fault = CurlClassify::verdict(
            Outcome::Kind::TooLarge, Outcome::Step::Reply, Outcome::Peer::Server, why);
    fault->limit = kMaxBodyBytes;
    fault->raw = raw;
    return false;
}

bool CurlInet::Transfer::addBody(const char *data, qsizetype size)
{
    if (frameLength >= 0) {
        size = qMin(size, frameLength - rawBytes);
        rawBytes += size;
    }
    const bool more = decode(data, size);
    if (more && frameLength >= 0 && rawBytes == frameLength) {
        framedDone = true;
        return false;
    }
    return more;
}

bool CurlInet::Transfer::decode(const char *data, qsizetype size)
{
    if (!transferDecoder)
        return decodeContent(data, size);
    return feed(*transferDecoder, data, size,
            [this](const char *d, qsizetype n) { return decodeContent(d, n); });
}

bool CurlInet::Transfer::decodeContent(const char *data, qsizetype size)
{
    if (!decoder)
        return append(data, size);
    return feed(*decoder, data, size, [this](const char *d, qsizetype n) { return append(d, n); });
}

bool CurlInet::Transfer::feed(
        BodyDecoder &with, const char *data, qsizetype size, const BodyDecoder::Sink &sink)
{
    switch (with.feed(data, size, sink)) {
    case BodyDecoder::Result::Ok:
        return true;
    case BodyDecoder::Result::Corrupt:
        switch (with.fault()) {
        case BodyDecoder::Fault::Data:
            return broken(Broken::CorruptCompression, with.error());
        case BodyDecoder::Fault::Trailing:
            return broken(Broken::TrailingCompression);
        case BodyDecoder::Fault::Unavailable:
            broken(Broken::DecoderUnavailable);
            fault->decoder = with.error();
            return false;
        }
        return false;
    case BodyDecoder::Result::Stop:
        return false;
    }
    return false;
}

bool CurlInet::Transfer::append(const char *data, qsizetype size)
{
    // Counted after decompression: that is what would be held and shown.
    if (body.size() + size > kMaxBodyBytes)
        return tooLarge(Broken::BodyOver);
    body.append(data, size);
    return true;
}

size_t CurlCallbacks::onHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<CurlInet::Transfer *>(userData);
    const size_t taken = size * count;
    const QByteArray line = QByteArray(data, qsizetype(taken));
    QByteArrayView content(line);
    if (content.endsWith('\n'))
        content.chop(1);
    if (content.endsWith('\r'))
        content.chop(1);
    if (content.contains('\r')) {
        t->broken(Broken::LoneCr);
        return 0;
    }
    t->headerBytes += qint64(taken);
    if (++t->headerLines > CurlInet::kMaxHeaderLines
            || t->headerBytes > CurlInet::kMaxHeaderBytes) {
        t->broken(Broken::TooManyHeaders);
        t->fault->limit = CurlInet::kMaxHeaderBytes;
        t->fault->limitLines = CurlInet::kMaxHeaderLines;
        return 0;
    }
    if (line.startsWith("HTTP/")) {
        t->startResponse();
        const QList<QByteArray> parts = line.trimmed().split(' ');
        t->status = parts.value(1).toInt();
        const qsizetype reasonAt = line.indexOf(' ', line.indexOf(' ') + 1);
        t->reason = reasonAt < 0 ? QByteArray() : line.mid(reasonAt + 1).trimmed();
        if (t->status == 407)
            ++t->proxyAuthReplies;
        if (t->inConnect)
            return taken;
        t->sawResponse = true;
        // Kept even when the body is refused later, as a technician wants to see it.
        if (t->status >= 200)
            t->owner->m_outcome.httpStatus = t->status;
        return taken;
    }
    if (content.isEmpty()) {
        t->markProxyReply();
        if (t->inConnect) {
            if (t->status >= 200) {
                t->connectStatus = t->status;
                t->connectReason = t->reason;
                t->connectMarker = t->proxyMarker;
                t->connectUnreachable = t->proxyUnreachable;
                t->connectSchemes = t->proxySchemes;
                t->inConnect = t->status / 100 != 2;
                t->startResponse();
            }
            return taken;
        }
        if (t->status >= 200 && !t->headersDone) {
            t->headersDone = true;
            if (!t->checkHeaders())
                return 0;
            // Told once libcurl has returned: nothing is told from inside it.
            if (!t->owner->followable(*t))
                t->owner->m_headersIn = true;
            if (t->frameLength == 0) {
                t->framedDone = true;
                return 0;
            }
        }
        return taken;
    }
    const QByteArray trimmed = line.trimmed();
    const qsizetype colon = trimmed.indexOf(':');
    if (colon <= 0)
        return taken;
    const QByteArray name = trimmed.left(colon).trimmed().toLower();
    const QByteArray value = trimmed.mid(colon + 1).trimmed();
    const auto tokens = [&value] {
        QList<QByteArray> list;
        for (const QByteArray &token : value.toLower().split(',')) {
            if (!token.trimmed().isEmpty())
                list.append(token.trimmed());
        }
        return list;
    };
    if (name == "content-length")
        t->contentLengths.append(value);
    else if (name == "content-type")
        t->contentType = value;
    else if (name == "content-encoding")
        t->contentEncodings += tokens();
    else if (name == "transfer-encoding") {
        t->transferCodings += tokens();
        t->chunked = t->transferCodings.contains("chunked");
    } else if (name == "location")
        t->locations.append(value);
    else if (name == "x-squid-error")
        t->proxyMarker = "X-Squid-Error: " + value;
    else if (name == "proxy-status")
        t->proxyStatus += (t->proxyStatus.isEmpty() ? "" : ", ") + value;
    else if (name == "server")
        t->server = value;
    else if (name == "via")
        t->sawVia = true;
    else if (name == "proxy-authenticate")
        t->proxySchemes.append(QString::fromLatin1(value.split(' ').value(0)));
    return taken;
}

// Opens the socket as libcurl would, noting the address: libcurl names it only once
// a connection stands, and a refused one is worth naming too.
curl_socket_t CurlCallbacks::onOpenSocket(void *userData, curlsocktype, curl_sockaddr *address)
{
    auto *t = static_cast<CurlInet::Transfer *>(userData);
    char host[NI_MAXHOST] = {};
    char port[NI_MAXSERV] = {};
    if (getnameinfo(&address->addr, socklen_t(address->addrlen), host, sizeof host, port,
                sizeof port, NI_NUMERICHOST | NI_NUMERICSERV)
            == 0)
        t->tried = HostPort {QString::fromLatin1(host), QString::fromLatin1(port).toUShort()}
                           .authority();
    return socket(address->family, address->socktype, address->protocol);
}

size_t CurlCallbacks::onBody(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<CurlInet::Transfer *>(userData);
    return t->addBody(data, qsizetype(size * count)) ? size * count : 0;
}
