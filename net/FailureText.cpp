#include "FailureText.h"

using namespace Qt::StringLiterals;

namespace FailureText {

QString ForNetworkError(QNetworkReply::NetworkError error, bool viaProxy)
{
    using E = QNetworkReply::NetworkError;
    // Plain HTTP through a proxy is an ordinary socket to the proxy, and Qt reports its
    // failures with the server's codes.
    if (viaProxy && error == E::ConnectionRefusedError)
        error = E::ProxyConnectionRefusedError;
    else if (viaProxy && error == E::HostNotFoundError)
        error = E::ProxyNotFoundError;
    switch (error) {
    case E::HostNotFoundError:
        return u"サーバーのホスト名を解決できませんでした（名前解決の失敗）。"_s;
    case E::ConnectionRefusedError:
        return u"サーバーに接続を拒否されました。"_s;
    case E::RemoteHostClosedError:
        return u"サーバーが応答の途中で接続を閉じました。"_s;
    case E::TimeoutError:
        return u"サーバーとの通信が時間切れになりました。"_s;
    case E::OperationCanceledError:
        return u"通信が中断されました。"_s;
    case E::SslHandshakeFailedError:
        return u"サーバーとの暗号化通信（TLS）を確立できませんでした。"_s;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
    case E::UnknownNetworkError:
        return u"ネットワークに接続できませんでした。"_s;
    case E::TooManyRedirectsError:
        return u"リダイレクトが多すぎるため中止しました（転送の繰り返し）。"_s;
    case E::InsecureRedirectError:
        return u"安全性の低い転送先へのリダイレクトのため中止しました。"_s;
    case E::ProxyConnectionRefusedError:
        return u"プロキシに接続を拒否されました。"_s;
    case E::ProxyConnectionClosedError:
        return u"プロキシが接続を途中で閉じました。"_s;
    case E::ProxyNotFoundError:
        return u"プロキシのホスト名を解決できませんでした（名前解決の失敗）。"_s;
    case E::ProxyTimeoutError:
        return u"プロキシとの通信が時間切れになりました。"_s;
    case E::ProxyAuthenticationRequiredError:
        return u"プロキシが認証を求めています。"_s;
    case E::UnknownProxyError:
        return u"プロキシとの通信に失敗しました。"_s;
    case E::ProtocolUnknownError:
        return u"要求先の URL が正しくありません。"_s;
    case E::ProtocolFailure:
        return u"サーバーの応答が HTTP として正しくありません。"_s;
    default:
        return u"サーバーとの通信に失敗しました。"_s;
    }
}

QString ForHttpStatus(int status, const QString &reason, bool viaProxy)
{
    const QString code
            = reason.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + reason;
    if (!viaProxy)
        return u"サーバーがエラーを返しました（HTTP %1）。"_s.arg(code);
    if (status == 502 || status == 504)
        return u"プロキシがサーバーに到達できなかったか、サーバーが応答しませんでした（HTTP %1）。"_s
                .arg(code);
    return u"サーバーまたはプロキシがエラーを返しました（HTTP %1）。"_s.arg(code);
}

QString ForNoProgress(int milliseconds)
{
    return u"%1 秒間応答がないため中止しました（時間切れ）。"_s.arg(milliseconds / 1000.0);
}

QString ForOverallTimeout(int milliseconds)
{
    return u"応答が %1 秒以内に終わらないため中止しました（時間切れ）。"_s.arg(
            milliseconds / 1000.0);
}

QString ForTooLarge(qint64 limitBytes)
{
    return u"サーバーの応答が大きすぎるため中止しました（上限 %1 バイト）。"_s.arg(limitBytes);
}

QString ForBadUrl()
{
    return u"要求先の URL が正しくありません。"_s;
}

QString ForBadProxy()
{
    return u"プロキシの指定が正しくありません。「ホスト:ポート」の形で指定してください。"_s;
}

bool IsHttpStatusError(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    return (error >= E::ContentAccessDenied && error <= E::UnknownContentError)
            || (error >= E::InternalServerError && error <= E::UnknownServerError)
            || error == E::ProtocolInvalidOperationError;
}

} // namespace FailureText
