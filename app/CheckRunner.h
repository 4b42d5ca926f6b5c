#pragma once

#include "CheckReport.h"
#include "HostPort.h"
#include "Inet.h"
#include "OutputText.h"
#include "RequestCycle.h"
#include "proxy/StoredLogin.h"

#include <QObject>

#include <memory>
#include <optional>

/// Checks one after another from one process, through the request cycle the window uses,
/// each on a fresh connection. Each finished check is handed on with the very pairs the
/// cycle wrote its output from.
class CheckRunner : public QObject
{
    Q_OBJECT

public:
    /// @p typed is the login --proxy-user asked for, if any.
    explicit CheckRunner(const QString &serverHost,
            const std::optional<ProxyLogin> &typed = std::nullopt, QObject *parent = nullptr);
    ~CheckRunner() override;

    /// Starts a check over the route @p mode names; @p proxy is the named proxy.
    void start(Inet::AccessType mode, const HostPort &proxy = {});
    /// The check in flight as Ctrl-C leaves it: started, interrupted, with no outcome.
    /// Its request is dropped with the runner.
    CheckResult interrupted() const;

Q_SIGNALS:
    void finished(const CheckResult &result);

private:
    std::unique_ptr<Inet> m_inet;
    const QString m_serverHost;
    qint32 m_apiIndex = 0;
    StringOutput m_output;
    RequestCycle m_cycle;
    CheckResult m_current; ///< what is known of the check in flight
    /// The route and URL the latest start() asked for: a repeated check asks the same.
    struct Asked
    {
        Inet::AccessType mode;
        HostPort proxy;
        Outcome::Route route;
        QString url;
    };
    std::optional<Asked> m_asked;
};
