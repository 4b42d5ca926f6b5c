#pragma once

#include "CheckReport.h"
#include "LaunchOptions.h"
#include "OutputText.h"
#include "RequestCycle.h"
#include "curl/CurlInet.h"

#include <QObject>

#include <cstdio>

/// The component as the request cycle sees it, keeping a copy of every chunk the cycle
/// reads, so that a report holds the very pairs the output was made from.
class RecordingInet final : public Inet
{
    Q_OBJECT

public:
    explicit RecordingInet(QObject *parent = nullptr);

    void setProtocol(Protocol protocol) override { m_inner.setProtocol(protocol); }
    void setAccessType(AccessType accessType) override { m_inner.setAccessType(accessType); }
    void setProxy(const QString &proxy) override { m_inner.setProxy(proxy); }
    void execute(const QString &url, const QString &operation, const QString &inputData,
            const QString &requestHeaders) override;
    QString getChunk(qint32 size, DataType dataType) override;
    QString responseInfo() const override { return m_inner.responseInfo(); }
    Outcome outcome() const override { return m_inner.outcome(); }

    /// The chunks read since the latest execute(), joined.
    QString read() const { return m_read; }
    CurlInet &engine() { return m_inner; }

private:
    CurlInet m_inner;
    QString m_read;
};

/// Checks one after another from one process, through the request cycle the window uses,
/// each on a fresh connection.
class CheckRunner : public QObject
{
    Q_OBJECT

public:
    explicit CheckRunner(const QString &serverHost, QObject *parent = nullptr);

    /// Starts a check over the route @p mode names; @p proxy is the named proxy.
    void start(Inet::AccessType mode, const HostPort &proxy = {});
    CurlInet &engine() { return m_inet.engine(); }

Q_SIGNALS:
    void finished(const CheckResult &result);

private:
    RecordingInet m_inet;
    const QString m_serverHost;
    qint32 m_apiIndex = 0;
    StringOutput m_output;
    RequestCycle m_cycle;
};

/// The check with --json, --compare or --repeat: writes the reports to @p out (with
/// --json and --repeat the summary to @p err) and returns the exit status.
/// @p typed is the login --proxy-user asked for, if any.
int runReportedCheck(const LaunchOptions &options, const std::optional<ProxyLogin> &typed,
        std::FILE *out, std::FILE *err);
