#include "LaunchOptions.h"

#include "RequestCycle.h"

#include <QCommandLineParser>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

bool HasBlankOrControl(const QString &value)
{
    for (const QChar c : value) {
        if (c.isSpace() || c.category() == QChar::Other_Control
                || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

// The authority part of an http URL: host or [IPv6], and an optional port 1-65535.
QString CheckAuthority(const QString &value, bool portRequired)
{
    if (value.isEmpty())
        return u"値が空です。"_s;
    if (value.size() > 260)
        return u"長すぎます。"_s;
    if (HasBlankOrControl(value))
        return u"空白や制御文字は使えません。"_s;
    if (value.contains(u"://"_s))
        return u"「http://」などのスキームは付けず、ホスト名だけを指定してください。"_s;
    if (value.contains(u'/') || value.contains(u'?') || value.contains(u'#')
            || value.contains(u'\\'))
        return u"パスは付けられません。ホスト名（と「:ポート」）だけを指定してください。"_s;
    if (value.contains(u'@'))
        return u"ユーザー名は付けられません。"_s;
    // The port is whatever follows the last ":" outside an IPv6 literal's brackets.
    const qsizetype colon = value.lastIndexOf(u':');
    const bool hasPort = colon >= 0 && colon > value.lastIndexOf(u']')
            && !(value.indexOf(u':') < colon && !value.startsWith(u'['));
    if (hasPort) {
        bool ok = false;
        const uint port = QStringView(value).mid(colon + 1).toUInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return u"ポート番号は 1 から 65535 の範囲で指定してください。"_s;
    } else if (portRequired) {
        return u"「ホスト:ポート」の形で指定してください。"_s;
    }
    const QUrl url(u"http://"_s + value + u'/', QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return u"ホスト名として正しくありません（IPv6 アドレスは [ ] で囲みます）。"_s;
    return {};
}

QString HelpText(const QString &program)
{
    return u"使い方: %1 [オプション]\n"
           "\n"
           "HTTP API "
           "サーバーの時刻スクリプトに要求を送り、サーバーまでの経路が使えるかを確かめます。\n"
           "オプションを付けなければ画面を開きます。\n"
           "\n"
           "オプション:\n"
           "  --host ホスト[:ポート]         接続先のサーバー（既定: %2）\n"
           "  --proxy direct|system|ホスト:ポート\n"
           "                                 接続方法: 直接、OSの設定、指定したプロキシ（既定: "
           "direct）\n"
           "  --check                        画面を開かずに 1 "
           "回だけ確認し、結果を標準出力に書きます\n"
           "  --verbose                      --check と一緒に: 経路、HTTP "
           "ステータス、各段階の時刻を\n"
           "                                 標準エラー出力に書きます\n"
           "  -h, --help                     この説明を表示します\n"
           "  -v, --version                  バージョンを表示します\n"
           "\n"
           "終了ステータス: 0 応答あり、1 エラー、2 オプションの誤り\n"_s.arg(
                   program, DefaultServerHost());
}

} // namespace

QString CheckHostOption(const QString &value)
{
    const QString why = CheckAuthority(value, false);
    return why.isEmpty() ? QString() : u"--host の値「%1」は使えません: %2"_s.arg(value, why);
}

QString CheckProxyOption(const QString &value)
{
    if (value == u"direct"_s || value == u"system"_s)
        return {};
    const QString why = CheckAuthority(value, true);
    return why.isEmpty()
            ? QString()
            : u"--proxy の値「%1」は使えません: direct、system、または「ホスト:ポート」を指定してください。%2"_s
                      .arg(value, why);
}

ParseOutcome ParseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption host(u"host"_s, QString(), u"host"_s);
    const QCommandLineOption proxy(u"proxy"_s, QString(), u"mode"_s);
    const QCommandLineOption check(u"check"_s);
    const QCommandLineOption verbose(u"verbose"_s);
    const QCommandLineOption help(QStringList {u"h"_s, u"help"_s});
    const QCommandLineOption version(QStringList {u"v"_s, u"version"_s});
    parser.addOptions({host, proxy, check, verbose, help, version});

    ParseOutcome outcome;
    const auto refuse = [&outcome](const QString &text) {
        outcome.action = ParseOutcome::Refuse;
        outcome.text = text + u"\n詳しくは --help を参照してください。\n"_s;
        return outcome;
    };

    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return refuse(u"不明なオプションです: %1"_s.arg(unknown.join(u", "_s)));
        return refuse(u"オプションの値がありません（%1）"_s.arg(parser.errorText()));
    }
    if (parser.isSet(help)) {
        outcome.action = ParseOutcome::ShowHelp;
        outcome.text = HelpText(arguments.value(0, u"vantrel"_s).section(u'/', -1));
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.action = ParseOutcome::ShowVersion;
        outcome.text = u"Vantrel " VANTREL_VERSION u"\n"_s;
        return outcome;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(u"余分な引数があります: %1"_s.arg(parser.positionalArguments().join(u' ')));
    for (const QCommandLineOption *once : {&host, &proxy}) {
        if (parser.values(*once).size() > 1)
            return refuse(u"--%1 は 1 回だけ指定してください。"_s.arg(once->names().first()));
    }

    LaunchOptions &options = outcome.options;
    if (parser.isSet(host)) {
        const QString value = parser.value(host);
        if (const QString why = CheckHostOption(value); !why.isEmpty())
            return refuse(why);
        options.host = value;
    }
    if (parser.isSet(proxy)) {
        const QString value = parser.value(proxy);
        if (const QString why = CheckProxyOption(value); !why.isEmpty())
            return refuse(why);
        if (value == u"direct"_s) {
            options.proxyMode = 1;
        } else if (value == u"system"_s) {
            options.proxyMode = 0;
        } else {
            const qsizetype colon = value.lastIndexOf(u':');
            options.proxyMode = 2;
            options.proxyHost = value.left(colon);
            options.proxyPort = value.mid(colon + 1);
        }
    }
    options.check = parser.isSet(check);
    options.verbose = parser.isSet(verbose);
    if (options.verbose && !options.check)
        return refuse(u"--verbose は --check と一緒に指定してください。"_s);
    return outcome;
}
