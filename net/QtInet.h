#pragma once

#include "BodyText.h"
#include "Inet.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

/// The transfer component on Qt Network.
///
/// Every request is bounded: it fails when no byte moves for a while, when it has
/// not finished within an overall limit, and when the body grows past a size limit.
class QtInet : public Inet
{
    Q_OBJECT

public:
    static constexpr int kNoProgressTimeoutMs = 15'000;
    static constexpr int kOverallTimeoutMs = 30'000;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    explicit QtInet(QObject *parent = nullptr);
    ~QtInet() override;

    /// Replaces the two time limits; for tests and for callers that want a quicker verdict.
    void setTimeouts(int noProgressMs, int overallMs);

    void setProtocol(qint16 protocol) override { m_protocol = protocol; }
    void setAccessType(qint16 accessType) override { m_accessType = accessType; }
    void setProxy(const QString &proxy) override { m_proxy = proxy; }
    qint16 protocol() const override { return m_protocol; }
    qint16 accessType() const override { return m_accessType; }
    QString proxy() const override { return m_proxy; }

    void execute(const QString &url, const QString &operation, const QString &inputData,
            const QString &requestHeaders) override;
    QString getChunk(qint32 size, qint16 dataType) override;
    QString responseInfo() const override { return m_responseInfo; }

    /// How the latest request went out: direct, or through which proxy and why.
    QString route() const { return m_route; }
    /// The final HTTP status of the latest request, or 0 when none arrived.
    int httpStatus() const { return m_httpStatus; }

    /// Reads "host:port" (IPv6 hosts in brackets). Empty optional when malformed.
    static std::optional<QNetworkProxy> ParseProxy(const QString &text);

private:
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onProgress();
    void fail(const QString &sentence, const QString &detail);
    void finishOk();
    void dropReply();
    void post(qint16 state);
    QString describe(const QString &sentence, const QString &detail) const;

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_noProgressTimer;
    QTimer m_overallTimer;
    int m_noProgressMs = kNoProgressTimeoutMs;
    int m_overallMs = kOverallTimeoutMs;

    qint16 m_protocol = 0;
    qint16 m_accessType = icDirect;
    QString m_proxy;

    quint64 m_generation = 0;
    QString m_url;
    QString m_route;
    int m_httpStatus = 0;
    bool m_viaProxy = false;
    QString m_responseInfo;
    QByteArray m_body; ///< gathered while the reply comes in
    BodyText m_text; ///< read back by getChunk() once it is complete
};
