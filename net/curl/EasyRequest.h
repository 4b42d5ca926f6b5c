#pragma once

#include "proxy/StoredLogin.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct CurlTransfer;

/// One transfer as plain values: everything its easy handle is built from.
struct EasyRequest
{
    /// The HTTP proxy a hop goes through.
    struct Proxy
    {
        QByteArray url; ///< "scheme://host:port", never with a login
        std::optional<ProxyLogin> login; ///< none: only this PC's own sign-in may answer
        bool plainHttp = false; ///< reached over plain HTTP, where Basic travels readable
    };

    QByteArray url;
    QByteArray verb; ///< "GET" or empty for a GET; anything else sends the body
    QByteArray body;
    QList<QByteArray> headers;
    std::optional<Proxy> proxy;
    QByteArray acceptEncoding; ///< the codings to ask for; empty asks for none
    /// Only shakes hands, unverified, to read the certificate a failed handshake showed.
    bool probe = false;
    QByteArray caBundle; ///< a PEM file to trust instead of the system's; empty for those
    /// The connect phase's one time-out, which libcurl splits between a name's addresses
    /// (the first gets half); 0 for libcurl's own.
    long connectTimeoutMs = 0;

    /// Builds @p transfer's easy handle, which must exist, from this request, its callbacks
    /// pointed at @p transfer. Every option is checked: the option libcurl refused, with
    /// libcurl's words, or nothing when the handle is whole.
    std::optional<QString> build(CurlTransfer &transfer) const;
};
