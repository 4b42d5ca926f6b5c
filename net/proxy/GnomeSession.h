#pragma once

#include <QByteArray>

/// Whether libproxy would miss a GNOME session. Debian 12's libproxy reads GNOME's proxy
/// settings only when GNOME_DESKTOP_SESSION_ID is set or DESKTOP_SESSION is "gnome",
/// "gnome-wayland" or "mate", while GNOME itself marks its sessions in
/// XDG_CURRENT_DESKTOP ("GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME").
/// @p sessionIdSet: whether GNOME_DESKTOP_SESSION_ID is set at all.
bool gnomeSessionUnmarked(
        const QByteArray &currentDesktop, const QByteArray &desktopSession, bool sessionIdSet);

/// Whether libproxy reads GNOME's settings, from DESKTOP_SESSION's value and whether
/// GNOME_DESKTOP_SESSION_ID is set.
bool libproxyReadsGnome(const QByteArray &desktopSession, bool sessionIdSet);

/// Whether XDG_CURRENT_DESKTOP's value @p currentDesktop names GNOME in any of its parts.
bool namesGnome(const QByteArray &currentDesktop);

/// Sets GNOME_DESKTOP_SESSION_ID for this process when gnomeSessionUnmarked() says so, so
/// that the desktop's proxy settings are read as the session set them. Changes the
/// environment: call it before any thread starts.
void markGnomeSession();
