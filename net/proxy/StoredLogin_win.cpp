#include "proxy/StoredLogin.h"

#include <windows.h>

#include <wincred.h>

namespace {

std::optional<ProxyLogin> readGeneric(const QString &target)
{
    PCREDENTIALW credential = nullptr;
    // Generic credentials only: Windows hands out no other type's secret to a program.
    if (!CredReadW(target.toStdWString().c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return std::nullopt;
    ProxyLogin login;
    if (credential->UserName)
        login.user = QString::fromWCharArray(credential->UserName);
    const auto *blob = reinterpret_cast<const char *>(credential->CredentialBlob);
    const DWORD size = credential->CredentialBlobSize;
    // The Credential Manager and cmdkey write the password as UTF-16; an odd size cannot be.
    if (size % 2 == 0)
        login.password = QString::fromUtf16(reinterpret_cast<const char16_t *>(blob), size / 2);
    else
        login.password = QString::fromUtf8(blob, qsizetype(size));
    SecureZeroMemory(credential->CredentialBlob, size);
    CredFree(credential);
    if (login.user.isEmpty())
        return std::nullopt;
    return login;
}

} // namespace

std::optional<ProxyLogin> storedProxyLogin(const HostPort &proxy)
{
    if (proxy.host.isEmpty())
        return std::nullopt;
    if (proxy.port) {
        if (std::optional<ProxyLogin> login = readGeneric(proxy.authority()))
            return login;
    }
    return readGeneric(proxy.urlHost());
}
