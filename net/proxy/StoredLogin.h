#pragma once

#include "HostPort.h"

#include <QString>

#include <optional>

/// A user name and password for a proxy that asks for a login.
struct ProxyLogin
{
    QString user;
    QString password;
};

/// The login the user keeps for @p proxy in the system's credential store: on Windows a
/// generic credential in the Credential Manager whose target is the proxy's "host:port",
/// or else its host alone. None elsewhere. Prompts for nothing.
std::optional<ProxyLogin> storedProxyLogin(const HostPort &proxy);
