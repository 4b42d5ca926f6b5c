#include "TestSystem.h"

#include <QFile>

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool underWine()
{
    return false;
}

ScopedSystemProxy::ScopedSystemProxy(quint16 port, const QString &bypass)
{
    const QList<std::pair<const char *, QString>> values
            = {{"http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(port)},
                    {"no_proxy", bypass}, {"NO_PROXY", QString()}};
    for (const auto &[name, value] : values) {
        const QString key = QString::fromLatin1(name);
        m_saved.append({key,
                qEnvironmentVariableIsSet(name)
                        ? std::optional<QVariant>(qEnvironmentVariable(name))
                        : std::nullopt});
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
}

ScopedSystemProxy::~ScopedSystemProxy()
{
    for (const Saved &saved : std::as_const(m_saved)) {
        const QByteArray name = saved.name.toLatin1();
        if (saved.value)
            qputenv(name.constData(), saved.value->toString().toLocal8Bit());
        else
            qunsetenv(name.constData());
    }
}

ProxySource ScopedSystemProxy::source()
{
    return ProxySource::environment(QStringLiteral("http_proxy"));
}

ScopedStoredLogin::ScopedStoredLogin(const QString &target, const QString &, const QString &)
    : m_target(target)
{
}

ScopedStoredLogin::~ScopedStoredLogin() = default;
