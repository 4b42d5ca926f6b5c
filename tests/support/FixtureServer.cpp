/*
 * Each accepted socket collects bytes until one full request is in; that request is parsed,
 * recorded and passed to the current handler. The static functions build handlers as closures
 * holding copies of their arguments, so they can outlive the call that made them. The handler
 * alone decides what goes on the wire and whether the connection ends. Serving is driven by
 * signals, so an event loop must run while a client waits. listenTls() swaps in another server
 * object, and its sockets then take the same path.
 */
#include "FixtureServer.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#if QT_CONFIG(ssl)
#include <QSslKey>
#include <QSslServer>
#endif

#ifdef Q_OS_WIN
#include <winsock2.h>
using NativeSocket = SOCKET;
#else
#include <sys/socket.h>
using NativeSocket = int;
#endif

// Names compare without case, and the first match wins when a header is repeated. A missing header
// gives a null array, which toLongLong() turns into 0, so a request without Content-Length counts
// as having no body.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

FixtureServer::FixtureServer(QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<QTcpServer>())
    , m_handler(respond(200, "a=1"))
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &FixtureServer::onNewConnection);
}

FixtureServer::~FixtureServer() = default;

bool FixtureServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

#if QT_CONFIG(ssl)
bool FixtureServer::listenTls(const QString &certificatePath, const QString &keyPath)
{
    QFile keyFile(keyPath);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath);
    // Failing here leaves m_server as it was, since the TLS server replaces it only at the end.
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    // The algorithm is fixed here and not read from the file, so the key must be an EC one, as
    // TestCa makes.
    tls.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A client that refuses the certificate ends the handshake; that is the test.
    connect(server.get(), &QSslServer::errorOccurred, this,
            [](QSslSocket *socket) { socket->deleteLater(); });
    // newConnection can come before the handshake is over, while the queue is still empty; this
    // signal comes once nextPendingConnection() has a socket to give.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &FixtureServer::onNewConnection);
    // The connections above belong to the server object, not to the pointer, so they survive the
    // move. The plain server made in the constructor is destroyed.
    m_server = std::move(server);
    return m_server->listen(QHostAddress::LocalHost, 0);
}
#endif

QString FixtureServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

void FixtureServer::onNewConnection()
{
    // One signal can stand for several queued connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A request may arrive over several readyRead signals and the lambda's own captures are
        // const, so its state is kept behind shared pointers.
        auto buffer = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, handled] {
            *buffer += socket->readAll();
            if (*handled)
                return;
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            HttpRequest request;
            // Splitting at LF leaves a CR on each line, which trimmed() takes off; value() gives
            // an empty array for a missing part.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            request.version = first.value(2);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append(
                            {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            const qsizetype length = request.header("Content-Length").toLongLong();
            // The 4 is the CR LF CR LF after the headers. With end at 50 and a Content-Length of
            // 7, the request is complete at 61 bytes; until then each readyRead parses it afresh.
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            *handled = true;
            // Recorded before the handler runs, so requests() already holds it there. m_handler is
            // read only now, so setHandler() also affects connections already open.
            m_requests.append(request);
            m_handler(socket, request);
        });
    }
}

QByteArray FixtureServer::statusLine(int status)
{
    // Codes without a case keep this word: 418 gives "HTTP/1.1 418 Status".
    const char *reason = "Status";
    switch (status) {
    case 200:
        reason = "OK";
        break;
    case 301:
        reason = "Moved Permanently";
        break;
    case 302:
        reason = "Found";
        break;
    case 307:
        reason = "Temporary Redirect";
        break;
    case 404:
        reason = "Not Found";
        break;
    case 500:
        reason = "Internal Server Error";
        break;
    case 502:
        reason = "Bad Gateway";
        break;
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

FixtureServer::Handler FixtureServer::respond(int status, const QByteArray &body,
        const QByteArray &contentType, const QList<std::pair<QByteArray, QByteArray>> &extraHeaders)
{
    return [=](QTcpSocket *socket, const HttpRequest &) {
        QByteArray out = statusLine(status);
        out += "Content-Type: " + contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        for (const auto &[key, value] : extraHeaders)
            out += key + ": " + value + "\r\n";
        out += "Connection: close\r\n\r\n" + body;
        socket->write(out);
        // Closes only once the bytes written above have gone out.
        socket->disconnectFromHost();
    };
}

FixtureServer::Handler FixtureServer::stall()
{
    return [](QTcpSocket *, const HttpRequest &) {};
}

FixtureServer::Handler FixtureServer::drip(int intervalMs)
{
    return [intervalMs](QTcpSocket *socket, const HttpRequest &) {
        socket->write(statusLine(200) + "Content-Type: text/plain\r\nConnection: close\r\n\r\n");
        // Owned by the socket, so the dripping stops when the client disconnects and the socket is
        // deleted.
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("a"); });
        timer->start(intervalMs);
    };
}

FixtureServer::Handler FixtureServer::closeMidBody(int declared, const QByteArray &body)
{
    return [=](QTcpSocket *socket, const HttpRequest &) {
        socket->write(statusLine(200) + "Content-Type: text/plain\r\nContent-Length: "
                + QByteArray::number(declared) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    };
}

FixtureServer::Handler FixtureServer::chunked(const QList<QByteArray> &chunks)
{
    return [=](QTcpSocket *socket, const HttpRequest &) {
        QByteArray out = statusLine(200)
                + "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"
                  "Connection: close\r\n\r\n";
        // Sizes are hexadecimal: 26 bytes are announced as 1a. An empty element would write the
        // same bytes as the end marker below and end the body early.
        for (const QByteArray &chunk : chunks)
            out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        out += "0\r\n\r\n";
        socket->write(out);
        socket->disconnectFromHost();
    };
}

FixtureServer::Handler FixtureServer::redirect(int status, const QByteArray &location)
{
    return respond(status, QByteArray(), "text/plain", {{"Location", location}});
}

FixtureServer::Handler FixtureServer::raw(const QByteArray &bytes)
{
    return [=](QTcpSocket *socket, const HttpRequest &) {
        socket->write(bytes);
        socket->disconnectFromHost();
    };
}

FixtureServer::Handler FixtureServer::hold(const QByteArray &bytes)
{
    return [=](QTcpSocket *socket, const HttpRequest &) { socket->write(bytes); };
}

FixtureServer::Handler FixtureServer::reset(const QByteArray &bytes)
{
    return [=](QTcpSocket *socket, const HttpRequest &) {
        socket->write(bytes);
        // abort() discards what Qt still buffers, so the bytes must reach the system first.
        socket->flush();
        // A zero linger time makes the close an RST; on loopback the bytes are delivered
        // by the time write() returns.
        linger reset {};
        reset.l_onoff = 1;
        reset.l_linger = 0;
        setsockopt(NativeSocket(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                reinterpret_cast<const char *>(&reset), sizeof reset);
        socket->abort();
    };
}

FixtureServer::Handler FixtureServer::routes(const QHash<QByteArray, Handler> &routes)
{
    return [routes](QTcpSocket *socket, const HttpRequest &request) {
        const qsizetype query = request.target.indexOf('?');
        // "/a?x=1" is looked up as "/a". An absolute URI from a proxy keeps its scheme and host,
        // so its key must have them too.
        const QByteArray path = query < 0 ? request.target : request.target.left(query);
        routes.value(path, respond(404, "no such path"))(socket, request);
    };
}

quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
