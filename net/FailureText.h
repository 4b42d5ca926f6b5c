#pragma once

#include <QNetworkReply>
#include <QString>

/// Japanese sentences that say which step of a transfer failed. Kept apart from the
/// component so the wording can be checked without provoking each failure for real.
namespace FailureText {

/// The step a Qt network error points at, with proxy faults kept apart from the server's.
QString ForNetworkError(QNetworkReply::NetworkError error);
/// The server (or a proxy speaking for it) answered with a status outside 2xx.
QString ForHttpStatus(int status, const QString &reason);
QString ForNoProgress(int milliseconds);
QString ForOverallTimeout(int milliseconds);
QString ForTooLarge(qint64 limitBytes);
QString ForBadUrl();
QString ForBadProxy();

/// True for the errors Qt raises because of the HTTP status rather than the transport.
bool IsHttpStatusError(QNetworkReply::NetworkError error);

} // namespace FailureText
