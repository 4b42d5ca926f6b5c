#pragma once

#include <QString>

/// Where the operating system's proxy answer for one URL came from, as the lookup read it:
/// the route words it, the JSON carries token() and the detail.
struct ProxySource
{
    enum class Kind {
        None, ///< no proxy is set at all
        Environment, ///< a proxy variable, or no_proxy exempting the host; detail: its name
        Manual, ///< the manually set proxy
        Bypass, ///< the manual proxy's exception list names the host
        Loopback, ///< the manual proxy is never used for loopback
        Pac, ///< the PAC script at the URL in detail
        PacUnreadable, ///< the PAC script at detail could not be had, so the system goes direct
        AutoDetect, ///< the script found by automatic detection (WPAD)
        AutoDetectNothing, ///< automatic detection found no script, so the system goes direct
        LookupUnavailable, ///< the desktop's settings cannot be read on this machine
    };

    Kind kind = Kind::None;
    QString detail; ///< the variable's name, or the PAC script's URL; else empty

    bool operator==(const ProxySource &) const = default;

    /// The kind's stable name for scripts, as the JSON writes it.
    static QString token(Kind kind)
    {
        switch (kind) {
        case Kind::None:
            break;
        case Kind::Environment:
            return QStringLiteral("environment");
        case Kind::Manual:
            return QStringLiteral("manual");
        case Kind::Bypass:
            return QStringLiteral("bypass");
        case Kind::Loopback:
            return QStringLiteral("loopback");
        case Kind::Pac:
            return QStringLiteral("pac");
        case Kind::PacUnreadable:
            return QStringLiteral("pac_unreadable");
        case Kind::AutoDetect:
            return QStringLiteral("auto_detect");
        case Kind::AutoDetectNothing:
            return QStringLiteral("auto_detect_none");
        case Kind::LookupUnavailable:
            return QStringLiteral("lookup_unavailable");
        }
        return QStringLiteral("none");
    }
    QString token() const { return token(kind); }

    static ProxySource environment(const QString &variable)
    {
        return {Kind::Environment, variable};
    }
    static ProxySource pac(const QString &url) { return {Kind::Pac, url}; }
    static ProxySource pacUnreadable(const QString &url) { return {Kind::PacUnreadable, url}; }
};
