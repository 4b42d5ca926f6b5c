#include "LocalProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

using namespace Qt::StringLiterals;

quint16 LocalProcess::freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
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

bool LocalProcess::start(
        const QString &program, const QStringList &arguments, quint16 port, int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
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
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

bool PhpServer::start()
{
    const QString php = LocalProcess::findProgram(QStringLiteral("php"));
    if (php.isEmpty())
        return false;
    m_port = LocalProcess::freePort();
    return m_process.start(php,
            {QStringLiteral("-n"), QStringLiteral("-S"), hostPort(), QStringLiteral("-t"),
                    QStringLiteral(VANTREL_SAMPLE_DIR)},
            m_port);
}

bool PhpServer::isSampleReply(const QString &output)
{
    static const QRegularExpression lines(u"^result=OK\r\ndate=\\d{4}-\\d\\d-\\d\\d\r\n"
                                          u"time=\\d\\d:\\d\\d:\\d\\d\r\ntimezone=[^\r\n]+\r\n$"_s);
    return lines.match(output).hasMatch();
}

bool TinyProxy::start(quint16 upstreamPort, const QString &extraConfig)
{
    const QString program = LocalProcess::findProgram(u"tinyproxy"_s);
    if (program.isEmpty() || !m_dir.isValid())
        return false;
    m_port = LocalProcess::freePort();
    // Our own ids: without a User tinyproxy complains when run as root, and dropping to
    // one such as nobody would leave it unable to write the log in our folder.
    const QString config
            = u"User %1\nGroup %2\nPort %3\nListen 127.0.0.1\nTimeout 30\n"
              u"LogLevel Info\nLogFile \"%4\"\nUpstream http 127.0.0.1:%5\n"_s.arg(
                      QString::number(geteuid()), QString::number(getegid()),
                      QString::number(m_port), logPath(), QString::number(upstreamPort))
            + extraConfig;
    QFile file(m_dir.filePath(u"tinyproxy.conf"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toLocal8Bit()) < 0)
        return false;
    file.close();
    return m_process.start(program, {u"-d"_s, u"-c"_s, file.fileName()}, m_port);
}

QString TinyProxy::log()
{
    QFile file(logPath());
    return m_process.output()
            + (file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString());
}

QString TinyProxy::logPath() const
{
    return m_dir.filePath(u"tinyproxy.log"_s);
}
