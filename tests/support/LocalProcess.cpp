#include "LocalProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

quint16 LocalProcess::FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString LocalProcess::FindProgram(const QString &name)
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
    const QString php = LocalProcess::FindProgram(QStringLiteral("php"));
    if (php.isEmpty())
        return false;
    m_port = LocalProcess::FreePort();
    return m_process.start(php,
            {QStringLiteral("-n"), QStringLiteral("-S"), hostPort(), QStringLiteral("-t"),
                    QStringLiteral(VANTREL_SAMPLE_DIR)},
            m_port);
}
