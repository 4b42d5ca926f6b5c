#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A helper server (php -S, tinyproxy …) that a test starts on a loopback port and stops.
class LocalProcess
{
public:
    ~LocalProcess() { stop(); }

    /// A port on 127.0.0.1 that was free a moment ago.
    static quint16 freePort();
    /// The full path of @p name on PATH or in the usual sbin folders; empty when missing.
    static QString findProgram(const QString &name);
    /// The port a test driver names in the environment variable @p name, or 0.
    static quint16 driverPort(const char *name);
    /// Whether 127.0.0.1:@p port accepts a connection.
    static bool accepts(quint16 port, int timeoutMs = 200);

    /// Starts the program and waits until 127.0.0.1:@p port accepts connections, and,
    /// when @p readyText is given, until the program has written it.
    bool start(const QString &program, const QStringList &arguments, quint16 port,
            int timeoutMs = 10'000, const QByteArray &readyText = {});
    void stop();
    /// What the program wrote so far, both streams.
    QString output();
    /// That, then what the program wrote into @p logPath so far.
    QString outputWith(const QString &logPath);
    /// Writes @p text into @p path, in the local encoding; false when it could not.
    static bool writeFile(const QString &path, const QString &text);

private:
    QProcess m_process;
    QByteArray m_output;
};

/// PHP's built-in server on a free port, serving the project's sample scripts. Under Wine
/// the Linux-side driver starts it and names its port in vantrel_php_port.
class PhpServer
{
public:
    /// True when @p output is exactly what the window shows for the sample's reply: the
    /// result, date, time and timezone lines, each ending in CR LF.
    static bool isSampleReply(const QString &output);

    bool start();
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    quint16 port() const { return m_port; }
    QString output() { return m_process.output(); }

private:
    LocalProcess m_process;
    quint16 m_port = 0;
};

/// tinyproxy in the foreground on a free loopback port, sending every request to one
/// upstream on 127.0.0.1 without resolving the names it is asked for. Under Wine the
/// Linux-side driver starts it (vantrel_tinyproxy_port, _log; one with extra configuration
/// in vantrel_tinyproxy_extra_port, _log, _config), all with one fixed upstream port.
class TinyProxy
{
public:
    /// The port the upstream must listen on: the driver's, or 0 for any.
    static quint16 upstreamPort();
    /// @p extraConfig: more lines for tinyproxy's configuration, such as "BasicAuth u p".
    /// With @p upstreamPort 0 tinyproxy connects by itself, as for CONNECT to a TLS fixture
    /// (Linux only; tests send it only 127.0.0.1 URLs).
    bool start(quint16 upstreamPort, const QString &extraConfig = QString());
    quint16 port() const { return m_port; }
    /// What tinyproxy printed and logged so far.
    QString log();

private:
    QString m_logPath;
    QTemporaryDir m_dir;
    LocalProcess m_process; // after the folder, so it stops before the folder goes
    quint16 m_port = 0;
};

/// squid in the foreground on a free loopback port, as a plain forward proxy that caches
/// nothing and asks only a loopback name server. Linux only.
class Squid
{
public:
    /// False when squid is missing or did not start; log() says why.
    bool start();
    quint16 port() const { return m_port; }
    /// What squid printed and logged so far.
    QString log();

private:
    QTemporaryDir m_dir;
    LocalProcess m_process; // after the folder, so it stops before the folder goes
    quint16 m_port = 0;
};
