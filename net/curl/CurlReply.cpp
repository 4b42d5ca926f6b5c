#include "CurlTransfer.h"
#include "ProxyMark.h"
#include "SocketState.h"

#include "HostPort.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstring>

// The checks of a reply as libcurl hands it over: its headers, its framing, its codings
// and its size.

using namespace Qt::StringLiterals;
using Broken = Outcome::Reason;

void CurlTransfer::startResponse()
{
    clearHeaders();
    proxyUnreachable = false;
    headersDone = false;
    body.clear();
    decoders.clear();
    transferDecoder.reset();
    frameLength = -1;
    rawBytes = 0;
}

void CurlTransfer::markProxyReply()
{
    if (!viaProxy || (!inConnect && connectStatus / 100 == 2))
        return;
    std::optional<ProxyMark::Mark> mark = ProxyMark::fromProxyStatus(proxyStatus);
    if (!mark && proxyMarker.isEmpty())
        mark = ProxyMark::fromServer(server, via, status);
    if (mark) {
        if (proxyMarker.isEmpty())
            proxyMarker = mark->marker;
        proxyUnreachable = mark->unreachable;
    }
}

bool CurlTransfer::followable() const
{
    static constexpr int codes[] = {301, 302, 303, 307, 308};
    return !locations.isEmpty()
            && std::find(std::begin(codes), std::end(codes), status) != std::end(codes);
}

bool CurlTransfer::broken(Broken how, const QString &raw)
{
    fault = CurlClassify::brokenReply(how, raw);
    return false;
}

bool CurlTransfer::checkHeaders()
{
    const ReplyRules::Verdict v
            = ReplyRules::check(*this, &BodyDecoder::offered, CurlClassify::kMaxBodyBytes);
    if (v.kind == Outcome::Kind::TooLarge)
        return tooLarge(v.reason, v.raw);
    if (v.kind != Outcome::Kind::None)
        return broken(v.reason, v.raw);
    frameLength = v.frameLength;
    if (!v.transferCoding.isEmpty())
        transferDecoder = BodyDecoder::create(v.transferCoding);
    for (const QByteArray &coding : v.contentCodings)
        decoders.push_back(BodyDecoder::create(coding));
    return true;
}

bool CurlTransfer::tooLarge(Outcome::Reason why, const QString &raw)
{
    fault = CurlClassify::verdict(
            Outcome::Kind::TooLarge, Outcome::Step::Reply, Outcome::Peer::Server, why);
    fault->limit = CurlClassify::kMaxBodyBytes;
    fault->raw = raw;
    return false;
}

bool CurlTransfer::addBody(const char *data, qsizetype size)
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

bool CurlTransfer::decode(const char *data, qsizetype size)
{
    if (!transferDecoder)
        return decodeContent(data, size);
    return feed(*transferDecoder, data, size,
            [this](const char *d, qsizetype n) { return decodeContent(d, n); });
}

bool CurlTransfer::decodeContent(const char *data, qsizetype size, size_t next)
{
    if (next == decoders.size())
        return keepBody(data, size);
    return feed(*decoders[next], data, size,
            [this, next](const char *d, qsizetype n) { return decodeContent(d, n, next + 1); });
}

bool CurlTransfer::feed(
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

bool CurlTransfer::keepBody(const char *data, qsizetype size)
{
    // Counted after decompression: that is what would be held and shown.
    if (body.size() + size > CurlClassify::kMaxBodyBytes)
        return tooLarge(Broken::BodyOver);
    body.append(data, size);
    return true;
}

size_t CurlCallbacks::onHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<CurlTransfer *>(userData);
    const size_t taken = size * count;
    const QByteArrayView line(data, qsizetype(taken));
    QByteArrayView content(line);
    if (content.endsWith('\n'))
        content.chop(1);
    if (content.endsWith('\r'))
        content.chop(1);
    if (const Outcome::Reason fault = ReplyRules::lineFault(content); fault != Broken::None) {
        t->broken(fault);
        return 0;
    }
    t->headerBytes += qint64(taken);
    if (ReplyRules::overLimits(++t->headerLines, t->headerBytes)) {
        t->broken(Broken::TooManyHeaders);
        t->fault->limit = ReplyRules::kMaxHeaderBytes;
        t->fault->limitLines = ReplyRules::kMaxHeaderLines;
        return 0;
    }
    if (line.startsWith("HTTP/")) {
        t->startResponse();
        ReplyRules::readStatusLine(line, *t);
        if (t->status == 407)
            ++t->proxyAuthReplies;
        if (t->inConnect)
            return taken;
        t->sawResponse = true;
        // Kept even when the body is refused later, as a technician wants to see it.
        if (t->status >= 200)
            t->finalStatus = t->status;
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
            if (!t->followable())
                t->headersIn = true;
            if (t->frameLength == 0) {
                t->framedDone = true;
                return 0;
            }
        }
        return taken;
    }
    ReplyRules::readHeader(content, *t);
    return taken;
}

namespace {

// "host:port" of a socket address, as HostPort writes it. An IPv4 address is written out
// here: getnameinfo costs more than the rest of a request's callbacks.
std::optional<QString> addressText(const curl_sockaddr &address)
{
    if (address.family == AF_INET && address.addrlen >= sizeof(sockaddr_in)) {
        sockaddr_in in {};
        std::memcpy(&in, &address.addr, sizeof in);
        unsigned char bytes[4];
        std::memcpy(bytes, &in.sin_addr, sizeof bytes);
        char text[16]; // "255.255.255.255"
        qsizetype length = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned value = bytes[i];
            if (i)
                text[length++] = '.';
            if (value >= 100)
                text[length++] = char('0' + value / 100);
            if (value >= 10)
                text[length++] = char('0' + value / 10 % 10);
            text[length++] = char('0' + value % 10);
        }
        return HostPort {QString::fromLatin1(text, length), ntohs(in.sin_port)}.authority();
    }
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(&address.addr, socklen_t(address.addrlen), host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV)
            != 0)
        return std::nullopt;
    return HostPort {QString::fromLatin1(host), QString::fromLatin1(port).toUShort()}.authority();
}

} // namespace

// Opens the socket as libcurl would, noting the address: libcurl names it only once
// a connection stands, and a refused one is worth naming too.
curl_socket_t CurlCallbacks::onOpenSocket(void *userData, curlsocktype, curl_sockaddr *address)
{
    auto *t = static_cast<CurlTransfer *>(userData);
    const curl_socket_t opened = socket(address->family, address->socktype, address->protocol);
    if (opened == CURL_SOCKET_BAD || t->probe)
        return opened;
    if (std::optional<QString> text = addressText(*address)) {
        CurlTransfer::Attempt attempt;
        attempt.seen.address = std::move(*text);
        attempt.socket = opened;
        t->attempts.append(attempt);
    }
    return opened;
}

bool CurlTransfer::holdsSocket(qsizetype index) const
{
    const Attempt &attempt = attempts.at(index);
    if (attempt.over || attempt.socket == CURL_SOCKET_BAD)
        return false;
    // A descriptor closed without a word may come back for a later attempt.
    for (qsizetype later = index + 1; later < attempts.size(); ++later) {
        if (attempts.at(later).socket == attempt.socket)
            return false;
    }
    return true;
}

bool CurlTransfer::noteConnected()
{
    if (connected)
        return false;
    for (qsizetype i = 0; i < attempts.size(); ++i) {
        Attempt &attempt = attempts[i];
        if (!attempt.settled && holdsSocket(i) && SocketState::connected(qintptr(attempt.socket))) {
            attempt.seen.result = Outcome::AddressTry::Result::Connected;
            attempt.settled = true;
            connected = true;
            return true;
        }
    }
    return false;
}

void CurlTransfer::letGo(curl_socket_t socket)
{
    for (Attempt &attempt : attempts) {
        if (attempt.socket != socket || attempt.settled || attempt.over)
            continue;
        attempt.over = true;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &attempt.osError);
    }
}

size_t CurlCallbacks::onBody(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<CurlTransfer *>(userData);
    return t->addBody(data, qsizetype(size * count)) ? size * count : 0;
}

int CurlCallbacks::onDebug(CURL *, curl_infotype type, char *data, size_t size, void *userData)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    // Only looked at, never kept: the line carries the password.
    static constexpr char kBasic[] = "proxy-authorization: basic ";
    constexpr size_t prefix = sizeof kBasic - 1;
    const char *line = data;
    const char *end = data + size;
    while (line < end) {
        const char *next = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        const char *lineEnd = next ? next : end;
        if (size_t(lineEnd - line) >= prefix && qstrnicmp(line, kBasic, uint(prefix)) == 0) {
            auto *t = static_cast<CurlTransfer *>(userData);
            t->loginInClear = true;
            break;
        }
        line = next ? next + 1 : end;
    }
    return 0;
}
