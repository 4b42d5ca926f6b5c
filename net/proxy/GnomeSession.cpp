#include "GnomeSession.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <algorithm>

bool namesGnome(const QByteArray &currentDesktop)
{
    const QByteArrayList parts = currentDesktop.split(':');
    return std::any_of(parts.cbegin(), parts.cend(),
            [](const QByteArray &part) { return part.trimmed().toLower() == "gnome"; });
}

bool libproxyReadsGnome(const QByteArray &desktopSession, bool sessionIdSet)
{
    // The names libproxy compares DESKTOP_SESSION with, exactly: "gnome-xorg" is not one.
    return sessionIdSet || desktopSession == "gnome" || desktopSession == "gnome-wayland"
            || desktopSession == "mate";
}

bool gnomeSessionUnmarked(
        const QByteArray &currentDesktop, const QByteArray &desktopSession, bool sessionIdSet)
{
    return namesGnome(currentDesktop) && !libproxyReadsGnome(desktopSession, sessionIdSet);
}

void markGnomeSession()
{
    // libproxy only asks whether the variable is set; the value is the one gnome-session
    // itself exports. DESKTOP_SESSION stays as the session set it.
    if (gnomeSessionUnmarked(qgetenv("XDG_CURRENT_DESKTOP"), qgetenv("DESKTOP_SESSION"),
                qEnvironmentVariableIsSet("GNOME_DESKTOP_SESSION_ID")))
        qputenv("GNOME_DESKTOP_SESSION_ID", "this-is-deprecated");
}
