#include "FailureText.h"

using namespace Qt::StringLiterals;

namespace FailureText {

namespace {

using Kind = Outcome::Kind;

QString who(Peer peer)
{
    return peer == Peer::Proxy ? u"プロキシ サーバー"_s : u"サーバー"_s;
}

QString seconds(int milliseconds)
{
    // Dividing by 1000.0 rather than 1000 keeps fractions: 1500 gives "1.5" and 30000 gives "30".
    // The default format holds six significant digits, so 1234567 gives "1234.57".
    return QString::number(milliseconds / 1000.0);
}

// A size as people read it: 1 MB, not 1048576 バイト.
QString size(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return u"%1 MB"_s.arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return u"%1 KB"_s.arg(bytes / 1024);
    return u"%1 バイト"_s.arg(bytes);
}

QString statusCode(int status, const QString &reason)
{
    const QString shown = printable(reason);
    return shown.isEmpty() ? QString::number(status) : QString::number(status) + u' ' + shown;
}

} // namespace

QString heading()
{
    return u"エラーが発生しました。"_s;
}

QString forNameNotFound(Peer peer)
{
    return u"%1の名前に対応する IP アドレスが見つかりませんでした。"_s.arg(who(peer));
}

QString forNoSuchName(Peer peer)
{
    return u"%1の名前は DNS サーバーに登録されていません。"_s.arg(who(peer));
}

QString forDnsServerFailed(Peer peer)
{
    return u"%1の名前を問い合わせた DNS サーバーがエラーを返しました。"_s.arg(who(peer));
}

QString forDnsNoAnswer(Peer peer)
{
    return u"%1の名前を問い合わせましたが、DNS サーバーから応答がありませんでした。"_s.arg(
            who(peer));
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
    return u"サーバーの応答が HTTP ではありません（ステータス行がありません）。"_s;
}

QString forBrokenReply(Reason how)
{
    QString what;
    switch (how) {
    case Reason::BadChunks:
        what = u"チャンク形式の長さが正しくありません"_s;
        break;
    case Reason::BadLength:
        what = u"Content-Length が数値ではありません"_s;
        break;
    case Reason::ConflictingLength:
        what = u"Content-Length が食い違っています"_s;
        break;
    case Reason::CorruptCompression:
    case Reason::TrailingCompression:
    case Reason::DecoderUnavailable:
        what = u"圧縮されたデータを展開できません"_s;
        break;
    case Reason::CutCompression:
        what = u"圧縮されたデータが途中で切れています"_s;
        break;
    case Reason::UnknownCompression:
        what = u"対応していない形式で圧縮されています"_s;
        break;
    case Reason::TooManyHeaders:
        what = u"ヘッダーが多すぎます"_s;
        break;
    case Reason::TwoLocations:
        what = u"Location ヘッダーが複数あります"_s;
        break;
    case Reason::ChunkedNotLast:
        what = u"chunked が最後の転送コーディングではありません"_s;
        break;
    case Reason::UnknownTransferCoding:
        what = u"対応していない転送コーディングです"_s;
        break;
    case Reason::LoneCr:
        what = u"ヘッダー行の途中に単独の CR があります"_s;
        break;
    default:
        what = u"ヘッダーの形式が正しくありません"_s;
        break;
    }
    return u"サーバーの応答が壊れています（%1）。"_s.arg(what);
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
        why = u"信頼された証明機関が発行したものではありません"_s;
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
    switch (step) {
    case Step::NameLookup:
        return u"%1の名前の IP アドレスを %2 秒以内に調べられなかったため、中止しました（タイムアウト）。"_s
                .arg(who(peer), s);
    case Step::Connect:
        return u"%1への接続が %2 秒以内に確立しなかったため、中止しました（タイムアウト）。"_s.arg(
                who(peer), s);
    case Step::Request:
        return u"%1へ要求を %2 秒以内に送れなかったため、中止しました（タイムアウト）。"_s.arg(
                who(peer), s);
    case Step::None:
    case Step::ProxyLookup:
    case Step::Reply:
        break;
    }
    if (midReply)
        return u"%1からの応答が途中で %2 秒間止まったため、中止しました（タイムアウト）。"_s.arg(
                who(peer), s);
    return u"要求は送りましたが、%1から %2 秒以内に応答がなかったため、中止しました（タイムアウト）。"_s
            .arg(who(peer), s);
}

QString forOverallTimeout(int milliseconds)
{
    return u"要求が %1 秒以内に終わらなかったため、中止しました（タイムアウト）。"_s.arg(
            seconds(milliseconds));
}

QString forTooLarge(qint64 limitBytes)
{
    return u"サーバーの応答が大きすぎるため、中止しました（上限 %1）。"_s.arg(size(limitBytes));
}

QString forHttpStatus(int status, const QString &reason, bool viaProxy)
{
    if (!viaProxy)
        return u"サーバーがエラーを返しました（HTTP %1）。"_s.arg(statusCode(status, reason));
    if (status == 502 || status == 504)
        return forProxyError(status, reason, QString(), true);
    return u"サーバーまたはプロキシ サーバーがエラーを返しました（HTTP %1）。"_s.arg(
            statusCode(status, reason));
}

QString forProxyError(int status, const QString &reason, const QString &marker, bool unreachable)
{
    Q_UNUSED(marker); // the 詳細 line carries it, where support staff look for it
    if (unreachable)
        return u"プロキシ サーバーがサーバーに到達できなかったか、サーバーが応答しませんでした（HTTP %1）。"_s
                .arg(statusCode(status, reason));
    return u"プロキシ サーバーがエラーを返しました（HTTP %1）。"_s.arg(statusCode(status, reason));
}

QString forProxyAuth(const QString &proxy, const QStringList &schemes, Reason signIn, bool hadLogin)
{
    const QString asked = schemes.isEmpty() ? u"方式の指定なし"_s
                                            : u"方式: "_s + printable(schemes.join(u", "_s));
    QString why;
    switch (signIn) {
    case Reason::AuthRefused:
        why = hadLogin ? u"指定された資格情報は受け入れられませんでした"_s
                       : u"この PC のサインイン情報を送りましたが、受け入れられませんでした"_s;
        break;
    case Reason::AuthUnusable:
        why = u"この PC のサインイン情報を使えませんでした"_s;
        break;
    default:
        why = u"この PC から送れる資格情報がありませんでした"_s;
        break;
    }
    return u"プロキシ サーバー %1 が認証を求めています（%2）。%3。"_s.arg(proxy, asked, why);
}

QString forRedirectLoop(int maxRedirects)
{
    return u"リダイレクトが %1 回を超えたため、中止しました。"_s.arg(maxRedirects);
}

QString forBadRedirect()
{
    return u"サーバーのリダイレクト先が http または https の正しい URL ではないため、中止しました。"_s;
}

QString forBadUrl()
{
    return u"要求先の URL が正しくありません。"_s;
}

QString forBadProxy(bool fromSystem)
{
    if (fromSystem)
        return u"OS のプロキシ設定が、使えるプロキシ サーバーを示していません。"_s;
    return u"指定されたプロキシ サーバーが正しくありません。「ホスト:ポート」の形で指定してください。"_s;
}

QString forProxyLookupTimeout(int milliseconds)
{
    return u"OS のプロキシ設定を %1 秒以内に読み込めませんでした（タイムアウト）。"_s.arg(
            seconds(milliseconds));
}

QString forLocalFailure()
{
    return u"この PC で通信の準備ができませんでした。"_s;
}

QString forOtherFailure(Peer peer)
{
    return u"%1との通信に失敗しました。"_s.arg(who(peer));
}

QString forWebPage(Peer peer)
{
    if (peer == Peer::Proxy)
        return u"プロキシ サーバーが、サーバーの応答の代わりに Web ページを返しました"
               u"（警告やサインインを求めるページの可能性があります）。"_s;
    return u"サーバーの応答の代わりに Web ページが返されました"
           u"（ネットワークへのサインインや警告のページの可能性があります）。"_s;
}

QString sentence(const Outcome &o)
{
    const int limitMs = int(o.limit);
    if (o.reason == Reason::BadProxy)
        return forBadProxy(o.route.mode == Outcome::Mode::System);
    switch (o.kind) {
    case Kind::None:
        return {};
    case Kind::NameLookup:
        switch (o.reason) {
        case Reason::NameNotFound:
            return forNoSuchName(o.peer);
        case Reason::DnsServerFailed:
            return forDnsServerFailed(o.peer);
        case Reason::DnsNoAnswer:
            return forDnsNoAnswer(o.peer);
        default:
            return forNameNotFound(o.peer);
        }
    case Kind::Refused:
        return forRefused(o.peer);
    case Kind::Timeout:
        if (o.reason == Reason::Overall)
            return forOverallTimeout(limitMs);
        return forNoProgress(o.step, o.peer, limitMs, o.timings.firstByte >= 0);
    case Kind::ProxyLookup:
        if (o.reason == Reason::LocalSetup)
            return forLocalFailure();
        return forProxyLookupTimeout(limitMs);
    case Kind::Proxy:
        return forProxyError(
                o.status, o.statusText, o.proxyMarker, o.reason == Reason::ProxyGaveUp);
    case Kind::ProxyAuth:
        return forProxyAuth(o.route.proxy, o.authSchemes, o.reason, o.hadLogin);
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
    case Kind::WebPage:
        return forWebPage(o.peer);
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
    case Reason::EngineStart:
        return forLocalFailure();
    default:
        return forOtherFailure(o.peer);
    }
}

namespace {

// Whom to ask about the peer.
QString askAbout(Peer peer)
{
    return peer == Peer::Proxy
            ? u"経路の行のプロキシ サーバーについて、ネットワーク管理者に問い合わせてください。"_s
            : u"サーバーの管理者に問い合わせてください。"_s;
}

const QString kReachedProxy = u"この PC からプロキシ サーバーまでの接続はできています。"_s;
const QString kCheckLink
        = u"ケーブル、Wi-Fi、VPN の接続とファイアウォールを確認してください。社内ネットワークでは、OS のプロキシ設定が必要な場合があります。"_s;
const QString kCopyReport = u"この結果をコピーして、サーバーの管理者に送ってください。"_s;
const QString kNotTheServer
        = u"接続先が API サーバーではない可能性があります。URL の行のポート番号を確認してください。"_s;

QString timeoutStep(const Outcome &o)
{
    if (o.reason == Reason::NoProgress
            && (o.step == Step::NameLookup || o.step == Step::Connect || o.step == Step::Request))
        return o.peer == Peer::Proxy ? kCheckLink + askAbout(Peer::Proxy) : kCheckLink;
    if (o.peer == Peer::Proxy)
        return kReachedProxy + askAbout(Peer::Proxy);
    return u"サーバーの応答が遅れています。しばらくしてから、もう一度試してください。"_s;
}

QString tlsStep(const Outcome &o)
{
    switch (o.reason) {
    case Reason::CertificateUntrusted:
        return u"社内のプロキシやセキュリティ製品が通信を検査している可能性があります。証明書の行をネットワーク管理者に伝えてください。"_s;
    case Reason::CertificateExpired:
        return u"まず、この PC の日付と時刻が正しいかを確認してください。正しければ、証明書の行をサーバーの管理者に伝えてください。"_s;
    case Reason::CertificateOtherName:
        return u"URL の行のサーバー名が正しいかを確認してください。正しければ、証明書の行をサーバーの管理者に伝えてください。"_s;
    default:
        return u"証明書の行と技術情報の行をネットワーク管理者に伝えてください。"_s;
    }
}

QString signInStep(const Outcome &o)
{
    switch (o.reason) {
    case Reason::AuthRefused:
        return kReachedProxy
                + u"使った資格情報が正しいかを確認し、ネットワーク管理者に問い合わせてください。"_s;
    case Reason::AuthUnusable:
        return kReachedProxy
                + u"この PC にサインインし直してから、もう一度試してください。続く場合は、ネットワーク管理者に問い合わせてください。"_s;
    default:
        return kReachedProxy
                + u"プロキシ サーバーの資格情報について、ネットワーク管理者に問い合わせてください。"_s;
    }
}

} // namespace

QString nextStep(const Outcome &o)
{
    if (o.reason == Reason::BadProxy) {
        if (o.route.mode == Outcome::Mode::System)
            return u"経路の行の OS のプロキシ設定について、ネットワーク管理者に問い合わせてください。"_s;
        return u"--proxy の値を「ホスト:ポート」の形で指定し直してください。"_s;
    }
    switch (o.kind) {
    case Kind::None:
        return {};
    case Kind::NameLookup:
        if (o.reason == Reason::DnsServerFailed)
            return u"DNS サーバー側の問題です。しばらくしてから、もう一度試してください。続く場合は、ネットワーク管理者に問い合わせてください。"_s;
        if (o.reason == Reason::DnsNoAnswer)
            return kCheckLink;
        if (o.peer == Peer::Proxy)
            return askAbout(Peer::Proxy);
        return u"URL の行のサーバー名のつづりを確認してください。社内のサーバーの場合は、この PC が社内ネットワークまたは VPN に接続されているかを確認してください。"_s;
    case Kind::Refused:
        if (o.peer == Peer::Proxy)
            return askAbout(Peer::Proxy);
        return u"URL の行のサーバー名とポート番号を確認してください。サーバーが停止している可能性があります。"_s;
    case Kind::Timeout:
        return timeoutStep(o);
    case Kind::ProxyLookup:
        if (o.reason == Reason::LocalSetup)
            return u"この結果をコピーして、ネットワーク管理者に送ってください。"_s;
        return u"自動構成スクリプト（PAC）を読み込めなかった可能性があります。この PC が社内ネットワークまたは VPN に接続されているかを確認してください。"_s;
    case Kind::Proxy:
        return kReachedProxy + askAbout(Peer::Proxy);
    case Kind::ProxyAuth:
        return signInStep(o);
    case Kind::HttpStatus:
        if (o.status >= 500)
            return u"サーバー側の問題です。しばらくしてから、もう一度試してください。続く場合は、HTTP ステータスをサーバーの管理者に伝えてください。"_s;
        return u"URL の行を確認してください。正しければ、HTTP ステータスをサーバーの管理者に伝えてください。"_s;
    case Kind::TooLarge:
    case Kind::NotHttp:
        return kNotTheServer;
    case Kind::BrokenReply:
        if (o.peer == Peer::Proxy)
            return askAbout(Peer::Proxy);
        return kCopyReport;
    case Kind::Tls:
        return tlsStep(o);
    case Kind::WebPage:
        if (o.peer == Peer::Proxy)
            return u"ブラウザーで一度 Web "
                   u"ページを開き、サインインや確認を求められたら済ませてから、"
                   u"もう一度試してください。解決しない場合は、URL の行をネットワーク管理者に"
                   u"伝えて問い合わせてください。"_s;
        return u"ゲスト用 Wi-Fi やホテルなどのネットワークでは、先にブラウザーで Web ページを開いて"
               u"ネットワークにサインインしてから、もう一度試してください。"_s;
    case Kind::Other:
        break;
    }
    switch (o.reason) {
    case Reason::Unreachable:
        return o.peer == Peer::Proxy ? kCheckLink + askAbout(Peer::Proxy) : kCheckLink;
    case Reason::RedirectLoop:
    case Reason::BadRedirect:
        return u"URL の行を確認してください。正しければ、サーバーの管理者に問い合わせてください。"_s;
    case Reason::BadUrl:
        return u"サーバー名（--host の値）を確認してください。"_s;
    default:
        return u"この結果をコピーして、ネットワーク管理者に送ってください。"_s;
    }
}

QString noPairsNextStep()
{
    return u"URL の行が API サーバーを指しているかを確認してください。正しければ、サーバーの管理者に問い合わせてください。"_s;
}

namespace {

QString detail(const Outcome &o)
{
    switch (o.reason) {
    case Reason::ShortBody:
        return u"Content-Length の %1 バイトのうち、%2 バイトで終わりました"_s.arg(o.expectedBytes)
                .arg(o.receivedBytes);
    case Reason::TrailingCompression:
        return u"圧縮データの終わりの後にもデータがあります"_s;
    case Reason::DecoderUnavailable:
        return u"%1 を初期化できません"_s.arg(o.decoder);
    case Reason::TooManyHeaders:
        return u"上限は %1 行、%2"_s.arg(o.limitLines).arg(size(o.limit));
    case Reason::EngineStart:
        return u"通信ライブラリを初期化できません"_s;
    default:
        break;
    }
    if (o.kind == Outcome::Kind::WebPage) {
        if (o.pageTitle.isEmpty())
            return u"ページにタイトルがありません"_s;
        return u"ページのタイトル「%1」"_s.arg(printable(o.pageTitle));
    }
    // The sentence already says the limits and the status; a vendor's marker and what
    // came as it came are what is left to say.
    if (!o.proxyMarker.isEmpty())
        return printable(o.proxyMarker);
    return printable(o.raw);
}

} // namespace

QString describe(const Outcome &o)
{
    using InfoText::Line;
    QString text = sentence(o) + InfoText::line(Line::NextStep, nextStep(o));
    if (const QString d = detail(o); !d.isEmpty() && o.reason != Reason::LocalSetup)
        text += InfoText::line(Line::Detail, d);
    // libcurl's own words, and a library's, stay available for support staff.
    const QString engine
            = printable((o.reason == Reason::LocalSetup ? o.raw : o.engineText).trimmed());
    if (!engine.isEmpty())
        text += InfoText::line(Line::EngineDetail, engine);
    if (!o.certSubject.isEmpty() || !o.certIssuer.isEmpty())
        text += InfoText::line(Line::Certificate,
                printable(u"発行先 %1、発行者 %2"_s.arg(o.certSubject, o.certIssuer)));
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
        // Covers C0 controls, DEL and C1 controls. CR, LF and tab are among them, so this must run
        // on a piece of text before wanted line breaks are added: "a\r\nb" becomes a, two U+FFFD,
        // b. Each unit is replaced one for one, so the length stays the same, and surrogate pairs
        // pass unchanged.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            c = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace FailureText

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

QString directAfterProxies(const ProxySource &source)
{
    return u"直接接続（OS の設定: %1、一覧のプロキシ サーバーがどれも応答しなかったため）"_s.arg(
            RouteText::source(source));
}

QString text(const Outcome::Route &r)
{
    using State = Outcome::Route::State;
    switch (r.state) {
    case State::Unusable:
        return unusable(r.mode, r.setting, r.source);
    case State::Unread:
        return unread(r.source);
    case State::DirectAfterProxies:
        return directAfterProxies(r.source);
    case State::Taken:
        break;
    }
    return route(r.mode, r.proxy, r.source);
}

} // namespace RouteText

namespace InfoText {

QString label(Line which)
{
    switch (which) {
    case Line::Detail:
        return u"詳細"_s;
    case Line::NextStep:
        return u"対処"_s;
    case Line::EngineDetail:
        return u"技術情報（英語）"_s;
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
    // The break comes first so that lines can be appended to a sentence that has no line end. The
    // value goes in unchanged, and running printable() over the result would destroy the break.
    return u"\r\n"_s + label(which) + u": "_s + value;
}

QString received(int status, const QString &reason, qint64 bytes, const QString &route)
{
    // The numbers are made strings so that one arg() call can fill all three places at once,
    // leaving a "%3" in the reason as it is. Status 200, reason "OK" and 512 bytes give "HTTP 200
    // OK、512 バイト", with the route on the next line.
    return u"応答を受信しました（HTTP %1 %2、%3 バイト）。"_s.arg(
                   QString::number(status), FailureText::printable(reason), QString::number(bytes))
            + line(Line::Route, route);
}

} // namespace InfoText
