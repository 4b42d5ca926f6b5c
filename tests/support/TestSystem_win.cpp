#include "TestSystem.h"

#include "FailureText.h"

#include <QSettings>

#include <windows.h>

#include <psapi.h>
#include <wincred.h>

namespace {

QSettings InternetSettings()
{
    return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                    "CurrentVersion\\Internet Settings"),
            QSettings::NativeFormat);
}

} // namespace

QString enterPrivateNetwork(const QList<std::pair<QString, QString>> &)
{
    return QStringLiteral("private network namespaces exist only on Linux");
}

qint64 residentKiB()
{
    // Private bytes, the figure Windows tools watch for leaks: the working set also counts
    // DLL pages as they are first touched.
    PROCESS_MEMORY_COUNTERS_EX counters {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters), sizeof counters))
        return -1;
    // Wine answers 0.
    return counters.PrivateUsage ? qint64(counters.PrivateUsage / 1024) : -1;
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

ScopedSystemProxy::ScopedSystemProxy(quint16 port, const QString &bypass)
{
    QSettings settings = InternetSettings();
    const QList<std::pair<QString, QVariant>> values = {{QStringLiteral("ProxyEnable"), 1},
            {QStringLiteral("ProxyServer"), QStringLiteral("127.0.0.1:%1").arg(port)},
            {QStringLiteral("ProxyOverride"), bypass}};
    for (const auto &[name, value] : values) {
        m_saved.append({name,
                settings.contains(name) ? std::optional<QVariant>(settings.value(name))
                                        : std::nullopt});
        if (value.toString().isEmpty())
            settings.remove(name);
        else
            settings.setValue(name, value);
    }
}

ScopedSystemProxy::~ScopedSystemProxy()
{
    QSettings settings = InternetSettings();
    for (const Saved &saved : std::as_const(m_saved)) {
        if (saved.value)
            settings.setValue(saved.name, *saved.value);
        else
            settings.remove(saved.name);
    }
}

ProxySource ScopedSystemProxy::source()
{
    return {ProxySource::Kind::Manual, QString()};
}

ScopedStoredLogin::ScopedStoredLogin(
        const QString &target, const QString &user, const QString &password)
    : m_target(target)
{
    // As the Credential Manager's own page writes a generic credential: the password in UTF-16.
    std::wstring name = target.toStdWString();
    std::wstring userName = user.toStdWString();
    std::wstring secret = password.toStdWString();
    CREDENTIALW credential {};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = name.data();
    credential.UserName = userName.data();
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    credential.CredentialBlobSize = DWORD(secret.size() * sizeof(wchar_t));
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    m_ok = CredWriteW(&credential, 0);
}

ScopedStoredLogin::~ScopedStoredLogin()
{
    if (m_ok)
        CredDeleteW(m_target.toStdWString().c_str(), CRED_TYPE_GENERIC, 0);
}
