#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>

class QTcpSocket;

/// One request as the fixture saw it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; ///< as on the request line: a path, or an absolute URI from a proxy
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

/// A scriptable HTTP/1.1 server on 127.0.0.1 and a free port, for provoking the faults a
/// real server or link can show. Each request goes to the handler; the canned handlers
/// below cover the usual cases.
class FixtureServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(QTcpSocket *socket, const HttpRequest &request)>;

    explicit FixtureServer(QObject *parent = nullptr);
    ~FixtureServer() override;

    /// On 127.0.0.1, on @p port or a free one.
    bool listen(quint16 port = 0);
#if QT_CONFIG(ssl)
    /// As listen(), but every connection speaks TLS first with the PEM certificate and key.
    bool listenTls(const QString &certificatePath, const QString &keyPath);
#endif
    quint16 port() const
    {
        return m_server->serverPort();
    }
    /// "127.0.0.1:port", the form a server host takes.
    QString hostPort() const;
    void setHandler(Handler handler)
    {
        m_handler = std::move(handler);
    }
    const QList<HttpRequest> &requests() const
    {
        return m_requests;
    }
    void clearRequests()
    {
        m_requests.clear();
    }

    /// A complete reply with Content-Length, then the connection is closed.
    static Handler respond(int status, const QByteArray &body,
            const QByteArray &contentType = "text/plain; charset=UTF-8",
            const QList<std::pair<QByteArray, QByteArray>> &extraHeaders = {});
    /// Reads the request and never answers.
    static Handler stall();
    /// Sends headers, then one body byte every @p intervalMs, forever.
    static Handler drip(int intervalMs);
    /// Promises @p declared bytes, sends @p body, then closes.
    static Handler closeMidBody(int declared, const QByteArray &body);
    /// A chunked body made of @p chunks.
    static Handler chunked(const QList<QByteArray> &chunks);
    static Handler redirect(int status, const QByteArray &location);
    /// Sends @p bytes exactly as given, then closes; with nothing to send, closes at once.
    static Handler raw(const QByteArray &bytes);
    /// Sends @p bytes exactly as given and keeps the connection open, as a kept-alive one.
    static Handler hold(const QByteArray &bytes);
    /// Sends @p bytes, then resets the connection (RST) instead of closing it.
    static Handler reset(const QByteArray &bytes);
    /// Hands each request to the handler for its path (the query ignored); 404 for others.
    static Handler routes(const QHash<QByteArray, Handler> &routes);

    static QByteArray statusLine(int status);

private:
    void onNewConnection();

    void serve(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
    QList<HttpRequest> m_requests;
};

/// A TCP port on 127.0.0.1 with nothing listening on it: connections are refused.
quint16 refusedPort();
