#pragma once

#include "BodyText.h"
#include "FailureText.h"
#include "Inet.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QSocketNotifier;

/// The transfer component on libcurl's multi interface, driven from the Qt event loop
/// of the thread it lives on.
///
/// Every request goes out at most once on a fresh connection, and is bounded: it fails
/// when no byte moves for a while (whatever step it is at, name lookup included), when
/// it has not finished within an overall limit, and when the body grows past a size
/// limit. A reply that breaks HTTP's framing is a failure, never a short success.
class CurlInet : public Inet
{
    Q_OBJECT

public:
    static constexpr int kNoProgressTimeoutMs = 15'000;
    static constexpr int kOverallTimeoutMs = 30'000;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    /// libcurl's own clock for each step of the latest request, in milliseconds from its
    /// start; -1 for a step it never reached.
    struct Timings
    {
        double nameLookup = -1;
        double connect = -1;
        double requestSent = -1;
        double firstByte = -1;
        double total = -1;
    };

    /// A proxy given as "host:port", optionally with "user:password@" in front.
    struct ProxySetting
    {
        QString host;
        quint16 port = 0;
        QString user;
        QString password;
        /// "host:port", IPv6 hosts in brackets; never the login.
        QString name() const;
    };

    explicit CurlInet(QObject *parent = nullptr);
    ~CurlInet() override;

    /// Replaces the two time limits; for tests and for callers that want a quicker verdict.
    void setTimeouts(int noProgressMs, int overallMs);

    void setProtocol(Protocol protocol) override { m_protocol = protocol; }
    void setAccessType(AccessType accessType) override { m_accessType = accessType; }
    void setProxy(const QString &proxy) override { m_proxy = proxy; }

    void execute(const QString &url, const QString &operation, const QString &inputData,
            const QString &requestHeaders) override;
    QString getChunk(qint32 size, DataType dataType) override;
    QString responseInfo() const override { return m_responseInfo; }

    /// How the latest request went out: direct, or through which proxy and why.
    QString route() const { return m_route; }
    /// The final HTTP status of the latest request, or 0 when none arrived.
    int httpStatus() const { return m_httpStatus; }
    Timings timings() const { return m_timings; }
    /// The address and port the latest request actually connected to; empty when none.
    QString connectedAddress() const { return m_connectedAddress; }

    /// Reads "[user:password@]host:port" (IPv6 hosts in brackets). Empty when malformed.
    static std::optional<ProxySetting> parseProxy(const QString &text);

private:
    struct Transfer;
    struct Watch;
    friend struct CurlCallbacks;

    void watchSocket(qintptr socket, int what);
    void socketReady(qintptr socket, int eventMask);
    void driveTimeout();
    void collectFinished();
    void finish(int curlCode);
    void timedOut(bool overall);
    void fail(const QString &sentence, const QString &detail);
    void readInfo();
    void dropTransfer();
    void post(qint16 state);
    QString describe(const QString &sentence, const QString &detail) const;
    FailureText::Peer peer() const;

    void *m_multi = nullptr;
    std::unique_ptr<Transfer> m_transfer;
    QHash<qintptr, Watch *> m_watches;
    QTimer m_curlTimer; ///< the one timer libcurl asks for
    QTimer m_noProgressTimer;
    QTimer m_overallTimer;
    int m_noProgressMs = kNoProgressTimeoutMs;
    int m_overallMs = kOverallTimeoutMs;

    std::optional<Protocol> m_protocol;
    AccessType m_accessType = icDirect;
    QString m_proxy;

    quint64 m_generation = 0;
    QString m_url;
    QString m_route;
    QString m_proxyName; ///< host:port of the proxy in use; empty when direct
    int m_httpStatus = 0;
    Timings m_timings;
    QString m_connectedAddress;
    QString m_responseInfo;
    BodyText m_text; ///< read back by getChunk() once the reply is complete
};
