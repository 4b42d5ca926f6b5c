#pragma once

#include <QNetworkReply>
#include <QString>

/// Japanese sentences that say which step of a transfer failed. Kept apart from the
/// component so the wording can be checked without provoking each failure for real.
namespace FailureText {

/// The step a Qt network error points at, with proxy faults kept apart from the server's.
/// @p viaProxy: the request went to an HTTP proxy, so the socket Qt opened, refused or
/// named was the proxy's, whatever the error code says.
QString ForNetworkError(QNetworkReply::NetworkError error, bool viaProxy = false);
/// A status outside 2xx. Through a proxy the status may be the proxy's own.
QString ForHttpStatus(int status, const QString &reason, bool viaProxy = false);
QString ForNoProgress(int milliseconds);
QString ForOverallTimeout(int milliseconds);
QString ForTooLarge(qint64 limitBytes);
QString ForBadUrl();
QString ForBadProxy();

/// True for the errors Qt raises because of the HTTP status rather than the transport.
bool IsHttpStatusError(QNetworkReply::NetworkError error);

} // namespace FailureText
