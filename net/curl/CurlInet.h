#pragma once

#include "CurlClassify.h"
#include "CurlMulti.h"
#include "EasyRequest.h"
#include "FailureText.h"
#include "HostPort.h"
#include "Inet.h"
#include "ReplyRules.h"
#include "charset/BodyText.h"
#include "proxy/StoredLogin.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct CurlTransfer;
struct SystemProxy;

namespace ProxyLookup {
class Ticket;
}

namespace DnsCheck {
class Ticket;
}

/// The transfer component on libcurl's multi interface, driven from the Qt event loop
/// of the thread it lives on.
///
/// Every request goes out at most once on a fresh connection, and is bounded from the
/// moment execute() is called: it fails when no byte moves for a while (whatever step
/// it is at, the OS proxy lookup and the name lookup included), when it has not finished
/// within an overall limit, and when the body grows past a size limit. A reply that
/// breaks HTTP's framing is a failure, never a short success.
class CurlInet : public Inet
{
    Q_OBJECT

public:
    static constexpr int kNoProgressTimeoutMs = 15'000;
    static constexpr int kOverallTimeoutMs = 30'000;
    static constexpr qint64 kMaxBodyBytes = CurlClassify::kMaxBodyBytes;
    static constexpr int kMaxRedirects = CurlClassify::kMaxRedirects;
    /// Far more than any real server sends, over all replies of one hop.
    static constexpr int kMaxHeaderLines = ReplyRules::kMaxHeaderLines;
    static constexpr qint64 kMaxHeaderBytes = ReplyRules::kMaxHeaderBytes;

    using Timings = Outcome::Timings;

    /// A proxy given as "host:port", optionally with "user:password@" in front.
    struct ProxySetting
    {
        HostPort address;
        QString user;
        QString password;
    };

    /// What every request of this component is bounded by and trusts: the product's
    /// limits, which tests and callers that want a quicker verdict shorten, and the
    /// system's certificate authorities unless a PEM file is named.
    struct Settings
    {
        int noProgressMs = kNoProgressTimeoutMs;
        int overallMs = kOverallTimeoutMs;
        QString caBundle;
    };

    explicit CurlInet(QObject *parent = nullptr);
    explicit CurlInet(const Settings &settings, QObject *parent = nullptr);
    ~CurlInet() override;

    /// Where the logins kept for a proxy are looked up: asked before each request through
    /// a proxy whose setting holds no login. Set by the program's launcher, not the window.
    using LoginLookup = std::function<std::optional<ProxyLogin>(const HostPort &proxy)>;
    void setStoredLogins(LoginLookup lookup) { m_storedLogins = std::move(lookup); }
    /// A login typed for this run, sent to the proxy a request's first hop goes through,
    /// ahead of one written in the proxy setting or kept in the system. A redirect that
    /// takes another proxy does not get it: it was typed for the first.
    void setTypedLogin(const std::optional<ProxyLogin> &login) { m_typedLogin = login; }

    void setProtocol(Protocol protocol) override { m_protocol = protocol; }
    void setAccessType(AccessType accessType) override { m_accessType = accessType; }
    void setProxy(const QString &proxy) override;

    void execute(const QString &url, const QString &operation, const QString &inputData,
            const QString &requestHeaders) override;
    QString getChunk(qint32 size, DataType dataType) override;
    QString responseInfo() const override;
    Outcome outcome() const override { return m_outcome; }

    /// How the latest request went out: direct, or through which proxy and why.
    QString route() const { return m_outcome.route.text; }
    /// The final HTTP status of the latest request, or 0 when none arrived.
    int httpStatus() const { return m_outcome.httpStatus; }
    Timings timings() const { return m_outcome.timings; }
    /// The address and port the latest request actually connected to; empty when none.
    QString connectedAddress() const { return m_outcome.address; }

    /// Reads "[user:password@]host:port" (IPv6 hosts in brackets). Empty when malformed.
    static std::optional<ProxySetting> parseProxy(const QString &text);

private:
    void startHop();
    void useSystemProxy(const SystemProxy &system);
    void useProxyEntry();
    void wordRoute();
    void checkName(const QString &name, const CurlClassify::Verdict &verdict);
    void followRedirect();
    void releaseTransfer();
    void startTransfer(const std::optional<ProxySetting> &proxy, const QString &proxyScheme,
            bool probe = false);
    std::optional<EasyRequest::Proxy> hopProxy(
            const std::optional<ProxySetting> &proxy, const QString &proxyScheme);
    void readCertificate(void *easy);
    bool afterAction(int multiCode);
    void nextAddressNow();
    void judgeAttempts();
    void noProgressCheck();
    void overallCheck();
    void finish(int curlCode);
    void finishFailed(int curlCode);
    void timedOut(bool overall);
    void fail(const CurlClassify::Verdict &verdict);
    void readInfo();
    void dropTransfer();
    void post(State state);
    CurlClassify::Seen seen() const;
    Outcome::Peer peer() const;
    double elapsedMs() const;
    int connectBudgetMs() const;

    Settings m_settings;
    CurlMulti m_multi;
    void *m_easy = nullptr; ///< libcurl's handle, kept from one request to the next
    std::unique_ptr<CurlTransfer> m_transfer;
    std::unique_ptr<ProxyLookup::Ticket> m_lookup;
    std::unique_ptr<DnsCheck::Ticket> m_nameCheck;
    /// A failed name lookup's verdict, waiting for the DNS server's second answer.
    std::optional<CurlClassify::Verdict> m_nameFailure;
    QTimer m_noProgressTimer;
    QTimer m_overallTimer;

    std::optional<Protocol> m_protocol;
    AccessType m_accessType = icDirect;
    QString m_proxy; ///< as written, for the message about a bad one
    std::optional<ProxySetting> m_namedProxy; ///< m_proxy read once; empty when malformed
    /// The entries of the OS settings' proxy list still to try after the current one.
    QStringList m_proxyEntries;
    LoginLookup m_storedLogins;
    std::optional<ProxyLogin> m_typedLogin;
    QString m_typedLoginProxy; ///< the proxy the typed login went to in this request

    quint64 m_generation = 0;
    bool m_inExecute = false;
    double m_lastActivityMs = 0; ///< the latest socket event, on m_clock
    QElapsedTimer m_clock; ///< runs from execute()
    double m_transferStartMs = 0; ///< when libcurl got the request, on m_clock
    /// The hop going out: its URL, method, body and headers; the route is added per hop.
    EasyRequest m_request;
    Outcome m_outcome;
    std::optional<ProxySetting> m_hopProxy; ///< the current hop's route, for the probe
    QString m_hopProxyScheme;
    /// A certificate failure waiting for the probe that reads the certificate.
    std::optional<CurlClassify::Verdict> m_certificateFailure;
    /// Worded when first asked for: most replies are read, not described.
    mutable std::optional<QString> m_responseInfo;
    QString m_replyReason; ///< the reason phrase of the reply that arrived
    /// execute()'s arguments as last read, with the request they made: a check that asks
    /// the same again is not parsed again.
    struct Prepared
    {
        std::optional<Protocol> protocol;
        QString url;
        QString operation;
        QString inputData;
        QString requestHeaders;
        QString shownUrl; ///< the URL as the outcome names it
        EasyRequest request;
    };
    std::optional<Prepared> m_prepared;
    bool prepare(const QString &url, const QString &operation, const QString &inputData,
            const QString &requestHeaders);
    BodyText m_text; ///< read back by getChunk() once the reply is complete
};
