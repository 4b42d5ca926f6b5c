#include "LocalProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

quint16 LocalProcess::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The probe gives the port up as it is destroyed, so another process could take it before the
    // caller's program does.
    return probe.serverPort();
}

QString LocalProcess::findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name,
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                    QStringLiteral("/sbin")});
}

quint16 LocalProcess::driverPort(const char *name)
{
    // Lower-case names: Wine does not pass on variables whose names start with QT_, and
    // Windows finds a name in any case.
    return quint16(qEnvironmentVariableIntValue(name));
}

bool LocalProcess::accepts(quint16 port, int timeoutMs)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(timeoutMs);
}

bool LocalProcess::start(const QString &program, const QStringList &arguments, quint16 port,
        int timeoutMs, const QByteArray &readyText)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_output += m_process.readAll();
        // Another test's server that took the free port meanwhile accepts too: the
        // program's own word that it listens comes first.
        if ((readyText.isEmpty() || m_output.contains(readyText)) && accepts(port))
            return true;
        m_process.waitForReadyRead(50);
    }
    return false;
}

void LocalProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString LocalProcess::output()
{
    // readAll() empties the process's buffer, so earlier output is kept in m_output. Decoding the
    // whole of it each time keeps a character split between two reads intact.
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

QString LocalProcess::outputWith(const QString &logPath)
{
    QFile file(logPath);
    return output()
            + (file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString());
}

bool LocalProcess::writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toLocal8Bit()) >= 0;
}

bool PhpServer::start()
{
    if ((m_port = LocalProcess::driverPort("vantrel_php_port")))
        return LocalProcess::accepts(m_port, 5000);
    const QString php = LocalProcess::findProgram(QStringLiteral("php"));
    if (php.isEmpty())
        return false;
    // A port taken between freePort() and PHP's listen makes PHP give up: another one then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = LocalProcess::freePort();
        const QByteArray started
                = "Development Server (http://" + hostPort().toLatin1() + ") started";
        if (m_process.start(php,
                    {QStringLiteral("-n"), QStringLiteral("-S"), hostPort(), QStringLiteral("-t"),
                            QStringLiteral(VANTREL_SAMPLE_DIR)},
                    m_port, 10'000, started))
            return true;
        m_process.stop();
    }
    return false;
}

bool PhpServer::isSampleReply(const QString &output)
{
    static const QRegularExpression lines(u"^result=OK\r\ndate=\\d{4}-\\d\\d-\\d\\d\r\n"
                                          u"time=\\d\\d:\\d\\d:\\d\\d\r\ntimezone=[^\r\n]+\r\n$"_s);
    return lines.match(output).hasMatch();
}

quint16 TinyProxy::upstreamPort()
{
    return LocalProcess::driverPort("vantrel_tinyproxy_upstream_port");
}

bool TinyProxy::start(quint16 upstreamPort, const QString &extraConfig)
{
    // Under Wine the driver runs two: a plain one, and one with the extra lines it names.
    const bool extra = !extraConfig.isEmpty();
    if (upstreamPort
            && (m_port = LocalProcess::driverPort(
                        extra ? "vantrel_tinyproxy_extra_port" : "vantrel_tinyproxy_port"))) {
        m_logPath = qEnvironmentVariable(
                extra ? "vantrel_tinyproxy_extra_log" : "vantrel_tinyproxy_log");
        return upstreamPort == TinyProxy::upstreamPort()
                && (!extra || extraConfig == qEnvironmentVariable("vantrel_tinyproxy_extra_config"))
                && LocalProcess::accepts(m_port, 5000);
    }
#ifdef Q_OS_UNIX
    const QString program = LocalProcess::findProgram(u"tinyproxy"_s);
    if (program.isEmpty() || !m_dir.isValid())
        return false;
    m_port = LocalProcess::freePort();
    m_logPath = m_dir.filePath(u"tinyproxy.log"_s);
    QFile templateFile(QStringLiteral(VANTREL_TINYPROXY_CONF));
    if (!templateFile.open(QIODevice::ReadOnly))
        return false;
    QString config = QString::fromUtf8(templateFile.readAll())
                             .replace(u"@USER@"_s, QString::number(geteuid()))
                             .replace(u"@GROUP@"_s, QString::number(getegid()))
                             .replace(u"@PORT@"_s, QString::number(m_port))
                             .replace(u"@LOG@"_s, m_logPath)
                             .replace(u"@UPSTREAM@"_s, QString::number(upstreamPort));
    // No upstream: a plain forward proxy, for the tunnels CONNECT opens.
    if (!upstreamPort)
        config.remove(
                QRegularExpression(u"^Upstream .*\\n"_s, QRegularExpression::MultilineOption));
    config += extraConfig;
    const QString path = m_dir.filePath(u"tinyproxy.conf"_s);
    if (!LocalProcess::writeFile(path, config))
        return false;
    return m_process.start(program, {u"-d"_s, u"-c"_s, path}, m_port);
#else
    return false; // tinyproxy runs on Linux only
#endif
}

QString TinyProxy::log()
{
    return m_process.outputWith(m_logPath);
}

bool Squid::start()
{
#ifdef Q_OS_UNIX
    const QString program = LocalProcess::findProgram(u"squid"_s);
    if (program.isEmpty() || !m_dir.isValid())
        return false;
    // Run as root, squid works as its own user, which must write its log here.
    QFile::setPermissions(m_dir.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    m_port = LocalProcess::freePort();
    const QString config = u"http_port 127.0.0.1:%1\n"
                           u"http_access allow all\n"
                           u"cache deny all\n"
                           u"visible_hostname vantrel-test\n"
                           u"dns_nameservers 127.0.0.1\n"
                           u"pid_filename %2/squid.pid\n"
                           u"cache_log %2/cache.log\n"
                           u"access_log none\n"
                           u"cache_store_log none\n"
                           u"coredump_dir %2\n"
                           u"shutdown_lifetime 0 seconds\n"_s.arg(m_port)
                                   .arg(m_dir.path());
    const QString path = m_dir.filePath(u"squid.conf"_s);
    if (!LocalProcess::writeFile(path, config))
        return false;
    return m_process.start(program, {u"-N"_s, u"-f"_s, path}, m_port);
#else
    return false; // squid runs on Linux only
#endif
}

QString Squid::log()
{
    return m_process.outputWith(m_dir.filePath(u"cache.log"_s));
}
