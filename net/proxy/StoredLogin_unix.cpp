#include "proxy/StoredLogin.h"

// Linux desktops keep no proxy logins where a program could read them unasked: a login
// goes into http_proxy, or is typed with --proxy-user.
std::optional<ProxyLogin> storedProxyLogin(const HostPort &)
{
    return std::nullopt;
}
