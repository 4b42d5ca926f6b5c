#include "FailureText.h"

using namespace Qt::StringLiterals;

namespace FailureText {

namespace {

QString who(Peer peer)
{
    return peer == Peer::Proxy ? u"プロキシ"_s : u"サーバー"_s;
}

QString seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0);
}

} // namespace

QString heading()
{
    return u"エラーが発生しました。"_s;
}

QString forNameNotFound(Peer peer)
{
    return u"%1のホスト名を解決できませんでした（名前解決の失敗）。"_s.arg(who(peer));
}

QString forRefused(Peer peer)
{
    return u"%1に接続を拒否されました。"_s.arg(who(peer));
}

QString forUnreachable(Peer peer)
{
    return u"%1に接続できませんでした（ネットワークに到達できません）。"_s.arg(who(peer));
}

QString forClosedBeforeReply(Peer peer)
{
    return u"%1が応答を返さずに接続を閉じました。"_s.arg(who(peer));
}

QString forClosedMidReply(Peer peer)
{
    return u"%1が応答の途中で接続を閉じました（応答が不完全です）。"_s.arg(who(peer));
}

QString forNotHttp()
{
    return u"サーバーの応答が HTTP ではありません（HTTP のステータス行がありません）。"_s;
}

QString forBrokenReply(Reason how)
{
    using Broken = Reason;
    switch (how) {
    case Broken::BadChunks:
        return u"サーバーの応答が壊れています（チャンク形式の長さが正しくありません）。"_s;
    case Broken::BadLength:
        return u"サーバーの応答が壊れています（Content-Length が数値ではありません）。"_s;
    case Broken::ConflictingLength:
        return u"サーバーの応答が壊れています（Content-Length が食い違っています）。"_s;
    case Broken::CorruptCompression:
    case Broken::TrailingCompression:
    case Broken::DecoderUnavailable:
        return u"サーバーの応答が壊れています（圧縮されたデータを展開できません）。"_s;
    case Broken::CutCompression:
        return u"サーバーの応答が壊れています（圧縮されたデータが途中で切れています）。"_s;
    case Broken::UnknownCompression:
        return u"サーバーの応答が壊れています（対応していない形式で圧縮されています）。"_s;
    case Broken::BadHeader:
        return u"サーバーの応答が壊れています（ヘッダーの形式が正しくありません）。"_s;
    case Broken::TooManyHeaders:
        return u"サーバーの応答が壊れています（ヘッダーが多すぎます）。"_s;
    case Broken::TwoLocations:
        return u"サーバーの応答が壊れています（Location ヘッダーが複数あります）。"_s;
    case Broken::ChunkedNotLast:
        return u"サーバーの応答が壊れています（chunked が最後の転送コーディングではありません）。"_s;
    case Broken::UnknownTransferCoding:
        return u"サーバーの応答が壊れています（対応していない転送コーディングです）。"_s;
    case Broken::LoneCr:
        return u"サーバーの応答が壊れています（ヘッダー行の途中に単独の CR があります）。"_s;
    default:
        break;
    }
    return {};
}

QString forTls(Peer peer)
{
    return u"%1との暗号化通信（TLS）を確立できませんでした。"_s.arg(who(peer));
}

QString forCertificate(Peer peer, Reason fault)
{
    QString why;
    switch (fault) {
    case Reason::CertificateUntrusted:
        why = u"信頼できる発行元のものではありません"_s;
        break;
    case Reason::CertificateExpired:
        why = u"有効期限が切れているか、まだ有効ではありません"_s;
        break;
    case Reason::CertificateOtherName:
        why = u"別の名前に対して発行されたものです"_s;
        break;
    default:
        why = u"検証できませんでした"_s;
        break;
    }
    return u"%1との暗号化通信（TLS）を確立できませんでした。%1の証明書が%2。"_s.arg(who(peer), why);
}

QString forNoProgress(Step step, Peer peer, int milliseconds, bool midReply)
{
    const QString s = seconds(milliseconds);
    if (step == Step::Reply && midReply)
        return u"%1の応答が途中で %2 秒間止まったため中止しました（時間切れ）。"_s.arg(
                who(peer), s);
    switch (step) {
    case Step::NameLookup:
        return u"%1のホスト名の名前解決が %2 秒間終わらないため中止しました（時間切れ）。"_s.arg(
                who(peer), s);
    case Step::Connect:
        return u"%1への接続が %2 秒間確立しないため中止しました（時間切れ）。"_s.arg(who(peer), s);
    case Step::Request:
        return u"%1へ要求を送れないまま %2 秒たったため中止しました（時間切れ）。"_s.arg(
                who(peer), s);
    case Step::Reply:
        return u"%1が要求を受け取ったまま %2 秒間応答しないため中止しました（時間切れ）。"_s.arg(
                who(peer), s);
    case Step::None:
    case Step::ProxyLookup:
        break;
    }
    return {};
}

QString forOverallTimeout(int milliseconds)
{
    return u"応答が %1 秒以内に終わらないため中止しました（時間切れ）。"_s.arg(
            seconds(milliseconds));
}

QString forTooLarge(qint64 limitBytes)
{
    return u"サーバーの応答が大きすぎるため中止しました（上限 %1 バイト）。"_s.arg(limitBytes);
}

QString forHttpStatus(int status, const QString &reason, bool viaProxy)
{
    const QString shown = printable(reason);
    const QString code
            = shown.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + shown;
    if (!viaProxy)
        return u"サーバーがエラーを返しました（HTTP %1）。"_s.arg(code);
    if (status == 502 || status == 504)
        return forProxyError(status, reason, QString(), true);
    return u"サーバーまたはプロキシがエラーを返しました（HTTP %1）。"_s.arg(code);
}

QString forProxyError(int status, const QString &reason, const QString &marker, bool unreachable)
{
    const QString shown = printable(reason);
    QString code = QString::number(status);
    if (!shown.isEmpty())
        code += u' ' + shown;
    if (!marker.isEmpty())
        code += u"、"_s + printable(marker);
    if (unreachable)
        return u"プロキシがサーバーに到達できなかったか、サーバーが応答しませんでした（HTTP %1）。"_s
                .arg(code);
    return u"プロキシがエラーを返しました（HTTP %1）。"_s.arg(code);
}

QString forProxyAuth(const QString &proxy, const QStringList &schemes, bool hadCredentials)
{
    const QString asked = schemes.isEmpty() ? u"方式の指定なし"_s
                                            : u"方式: "_s + printable(schemes.join(u", "_s));
    const QString why = hadCredentials ? u"指定された資格情報は受け入れられませんでした"_s
                                       : u"資格情報なしでは通れません"_s;
    return u"プロキシ %1 が認証を求めています（%2）。%3。"_s.arg(proxy, asked, why);
}

QString forRedirectLoop(int maxRedirects)
{
    return u"リダイレクトが %1 回を超えたため中止しました（転送の繰り返し）。"_s.arg(maxRedirects);
}

QString forBadRedirect()
{
    return u"サーバーのリダイレクト先をたどれないため中止しました（http と https "
           u"以外の転送先、または正しくない転送先）。"_s;
}

QString forBadUrl()
{
    return u"要求先の URL が正しくありません。"_s;
}

QString forBadProxy()
{
    return u"プロキシの指定が正しくありません。「ホスト:ポート」の形で指定してください。"_s;
}

QString forProxyLookupTimeout(int milliseconds)
{
    return u"OSのプロキシ設定（PAC スクリプトなど）を %1 秒以内に読み込めませんでした（時間切れ）。"_s
            .arg(seconds(milliseconds));
}

QString forLocalFailure(const QString &what)
{
    return u"この PC で通信の準備ができませんでした（%1）。"_s.arg(printable(what));
}

QString forOtherFailure(Peer peer)
{
    return u"%1との通信に失敗しました。"_s.arg(who(peer));
}

QString sentence(const Outcome &o)
{
    using Kind = Outcome::Kind;
    const int limitMs = int(o.limit);
    if (o.reason == Reason::BadProxy)
        return forBadProxy();
    switch (o.kind) {
    case Kind::None:
        return {};
    case Kind::NameLookup:
        return forNameNotFound(o.peer);
    case Kind::Refused:
        return forRefused(o.peer);
    case Kind::Timeout:
        if (o.reason == Reason::Overall)
            return forOverallTimeout(limitMs);
        return forNoProgress(o.step, o.peer, limitMs, o.timings.firstByte >= 0);
    case Kind::ProxyLookup:
        return forProxyLookupTimeout(limitMs);
    case Kind::Proxy:
        return forProxyError(
                o.status, o.statusText, o.proxyMarker, o.reason == Reason::ProxyGaveUp);
    case Kind::ProxyAuth:
        return forProxyAuth(o.route.proxy, o.authSchemes, o.hadLogin);
    case Kind::HttpStatus:
        return forHttpStatus(o.status, o.statusText, o.peer == Peer::Proxy);
    case Kind::TooLarge:
        return forTooLarge(o.limit);
    case Kind::NotHttp:
        return forNotHttp();
    case Kind::BrokenReply:
        switch (o.reason) {
        case Reason::ClosedBeforeReply:
            return forClosedBeforeReply(o.peer);
        case Reason::ClosedMidReply:
        case Reason::ShortBody:
            return forClosedMidReply(o.peer);
        default:
            return forBrokenReply(o.reason);
        }
    case Kind::Tls:
        return o.reason == Reason::Handshake ? forTls(o.peer) : forCertificate(o.peer, o.reason);
    case Kind::Other:
        break;
    }
    switch (o.reason) {
    case Reason::Unreachable:
        return forUnreachable(o.peer);
    case Reason::RedirectLoop:
        return forRedirectLoop(int(o.limit));
    case Reason::BadRedirect:
        return forBadRedirect();
    case Reason::BadUrl:
        return forBadUrl();
    case Reason::LocalSetup:
        return forLocalFailure(o.raw);
    case Reason::EngineStart:
        return forLocalFailure(DetailText::engineStart());
    default:
        return forOtherFailure(o.peer);
    }
}

namespace {

// The 詳細 line: libcurl's own words where it had any, else what the facts say.
QString detailLine(const Outcome &o)
{
    using InfoText::Line;
    const QString engine = printable(o.engineText.trimmed());
    if (!engine.isEmpty())
        return InfoText::line(Line::EngineDetail, engine);
    QString detail;
    switch (o.reason) {
    case Reason::ShortBody:
        detail = DetailText::shortBody(o.expectedBytes, o.receivedBytes);
        break;
    case Reason::CutCompression:
        detail = DetailText::compressionUnfinished();
        break;
    case Reason::TrailingCompression:
        detail = DetailText::compressionTrailing();
        break;
    case Reason::DecoderUnavailable:
        detail = DetailText::decoderUnavailable(o.decoder);
        break;
    case Reason::BodyOver:
        detail = DetailText::bodyOver(o.limit);
        break;
    case Reason::TooManyHeaders:
        detail = DetailText::headerOver(o.limitLines, o.limit);
        break;
    case Reason::NoProgress:
        detail = DetailText::stalled(int(o.limit));
        break;
    case Reason::Overall:
        detail = DetailText::overallLimit(int(o.limit));
        break;
    case Reason::LocalSetup:
        break; // the sentence names it
    default:
        if (!o.raw.isEmpty())
            detail = printable(o.raw);
        else if (o.kind == Outcome::Kind::HttpStatus || o.kind == Outcome::Kind::Proxy
                || o.kind == Outcome::Kind::ProxyAuth)
            detail = u"HTTP %1"_s.arg(o.status);
        break;
    }
    return detail.isEmpty() ? QString() : InfoText::line(Line::Detail, detail);
}

} // namespace

QString describe(const Outcome &o)
{
    using InfoText::Line;
    QString text = sentence(o) + detailLine(o);
    if (!o.certSubject.isEmpty() || !o.certIssuer.isEmpty())
        text += InfoText::line(
                Line::Certificate, DetailText::certificate(o.certSubject, o.certIssuer));
    text += InfoText::line(Line::Url, o.url);
    if (!o.route.text.isEmpty())
        text += InfoText::line(Line::Route, o.route.text);
    if (!o.address.isEmpty())
        text += InfoText::line(Line::Address, o.address);
    return text;
}

QString printable(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace FailureText

namespace DetailText {

QString shortBody(qint64 announced, qint64 received)
{
    return u"Content-Length %1 バイトのうち %2 バイト"_s.arg(announced).arg(received);
}

QString compressionUnfinished()
{
    return u"圧縮データが終わっていません"_s;
}

QString compressionTrailing()
{
    return u"圧縮データの終わりの後にもデータがあります"_s;
}

QString decoderUnavailable(const QString &library)
{
    return u"%1 を初期化できません"_s.arg(library);
}

QString bodyOver(qint64 limitBytes)
{
    return u"%1 バイトを超えて受信しました"_s.arg(limitBytes);
}

QString headerOver(int lines, qint64 bytes)
{
    return u"%1 行以上、または %2 バイト以上のヘッダー"_s.arg(lines).arg(bytes);
}

QString overallLimit(int milliseconds)
{
    return u"全体の上限 %1 秒"_s.arg(milliseconds / 1000.0);
}

QString stalled(int milliseconds)
{
    return u"%1 秒間データの送受信なし"_s.arg(milliseconds / 1000.0);
}

QString engineStart()
{
    return u"libcurl の初期化"_s;
}

QString certificate(const QString &subject, const QString &issuer)
{
    return FailureText::printable(u"発行先 %1、発行者 %2"_s.arg(subject, issuer));
}

} // namespace DetailText

namespace RouteText {

QString source(const ProxySource &source)
{
    using Kind = ProxySource::Kind;
    const QString detail = FailureText::printable(source.detail);
    switch (source.kind) {
    case Kind::None:
        break;
    case Kind::Environment:
        return u"環境変数 %1"_s.arg(detail);
    case Kind::Manual:
        return u"プロキシの手動設定"_s;
    case Kind::Bypass:
        return u"プロキシの例外"_s;
    case Kind::Loopback:
        return u"ループバックは常に直接接続"_s;
    case Kind::Pac:
        return u"自動構成スクリプト（PAC）%1"_s.arg(detail);
    case Kind::PacUnreadable:
        return u"自動構成スクリプト（PAC）%1 を読み込めなかったため"_s.arg(detail);
    case Kind::AutoDetect:
        return u"自動検出"_s;
    case Kind::AutoDetectNothing:
        return u"自動検出で設定が見つからず"_s;
    case Kind::LookupUnavailable:
        return u"読み込みに必要な部品がないため"_s;
    }
    return u"プロキシ設定なし"_s;
}

QString route(Mode mode, const QString &proxy, const ProxySource &source)
{
    switch (mode) {
    case Mode::Direct:
        break;
    case Mode::Named:
        return u"プロキシ %1（指定）"_s.arg(proxy);
    case Mode::System:
        if (proxy.isEmpty())
            return u"直接接続（OS の設定: %1）"_s.arg(RouteText::source(source));
        return u"プロキシ %1（OS の設定: %2）"_s.arg(proxy, RouteText::source(source));
    }
    return u"直接接続"_s;
}

QString unusable(Mode mode, const QString &setting, const ProxySource &source)
{
    const QString shown = FailureText::printable(setting);
    if (mode == Mode::System)
        return u"プロキシ「%1」（OS の設定: %2）"_s.arg(shown, RouteText::source(source));
    return u"プロキシ「%1」（指定）"_s.arg(shown);
}

QString unread(const ProxySource &source)
{
    if (source.kind == ProxySource::Kind::None)
        return u"OS の設定（読み込めず）"_s;
    return u"OS の設定: %1（読み込めず）"_s.arg(RouteText::source(source));
}

} // namespace RouteText

namespace InfoText {

QString label(Line which)
{
    switch (which) {
    case Line::Detail:
        return u"詳細"_s;
    case Line::EngineDetail:
        return u"詳細（libcurl）"_s;
    case Line::Certificate:
        return u"証明書"_s;
    case Line::Url:
        return u"URL"_s;
    case Line::Route:
        return u"経路"_s;
    case Line::Address:
        break;
    }
    return u"接続先"_s;
}

QString line(Line which, const QString &value)
{
    return u"\r\n"_s + label(which) + u": "_s + value;
}

QString received(int status, const QString &reason, qint64 bytes, const QString &route)
{
    return u"応答を受信しました（HTTP %1 %2、%3 バイト）。"_s.arg(
                   QString::number(status), FailureText::printable(reason), QString::number(bytes))
            + line(Line::Route, route);
}

} // namespace InfoText
