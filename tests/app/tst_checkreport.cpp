#include "AppText.h"
#include "CheckReport.h"
#include "FailureText.h"
#include "LaunchOptions.h"
#include "TerminalText.h"
#include "clsKeyValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ProxySource)

namespace {

using Pairs = QList<std::pair<QString, QString>>;

// The pairs the request cycle would hand on for @p reply.
Pairs pairsOf(const QString &reply)
{
    clsKeyValue list;
    list.Init();
    for (const QString &part : reply.split(u'&'))
        list.Add(part);
    Pairs pairs;
    QString key;
    QString value;
    for (qint16 i = 0; i < list.Count(); ++i) {
        if (list.GetKeyValue(i, key, value))
            pairs.append({key, value});
    }
    return pairs;
}

// Every result starts here, at 09:17:22.041 in Tokyo.
CheckResult started()
{
    CheckResult r;
    r.startedAt = QDateTime(QDate(2026, 12, 18), QTime(9, 17, 22, 41), QTimeZone(9 * 3600));
    r.url = u"http://127.0.0.1:8080/server_time.php"_s;
    return r;
}

CheckResult replied(const QString &body, int status = 200)
{
    CheckResult r = started();
    r.replied = true;
    r.pairs = pairsOf(body);
    r.outcome.ok = true;
    r.outcome.contentType = u"text/plain; charset=UTF-8"_s;
    r.outcome.httpStatus = status;
    r.outcome.bodyBytes = body.toUtf8().size();
    r.outcome.route.text = RouteText::route(Outcome::Mode::Direct);
    r.outcome.address = u"127.0.0.1:8080"_s;
    r.outcome.timings = {0.2, 0.4, 0.5, 1.25, 1.5};
    for (const auto &[key, value] : r.pairs)
        r.output += key + u'=' + value + u"\r\n"_s;
    return r;
}

CheckResult failed(
        Outcome::Kind kind, Outcome::Step step, Outcome::Reason reason = Outcome::Reason::None)
{
    CheckResult r = started();
    r.outcome.kind = kind;
    r.outcome.step = step;
    r.outcome.reason = reason;
    r.outcome.timings.total = 2;
    r.output = FailureText::heading() + u"\r\n"_s + FailureText::sentence(r.outcome);
    return r;
}

QJsonObject parsed(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        qWarning("not a JSON object: %s (%s)", json.constData(), qPrintable(error.errorString()));
    return doc.object();
}

} // namespace

Q_DECLARE_METATYPE(CheckResult)

// The reports that --json, --compare and --repeat make of finished checks.
class TestCheckReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void json_data();
    void json();
    void jsonLineIsAscii_data();
    void jsonLineIsAscii();
    void exitStatusTable_data();
    void exitStatusTable();
    void isoTimeHasOffset_data();
    void isoTimeHasOffset();
    void routeSource_data();
    void routeSource();
    void compareTableAligns();
    void compareTableFitsWidth();
    void repeatSummary_data();
    void repeatSummary();
};

void TestCheckReport::json_data()
{
    QTest::addColumn<CheckResult>("result");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("exitStatus");

    QTest::newRow("reply with pairs") << replied(u"a=1&名前=値"_s)
                                      << QByteArray(R"({"ok": true, "output": "a=1\r\n名前=値\r\n",
                "pairs": [["a", "1"], ["名前", "値"]],
                "route": {"mode": "direct", "proxy": null, "source": null, "detail": null},
                "address": "127.0.0.1:8080", "http_status": 200, "failure": null,
                "timings_ms": {"name_lookup": 0.2, "connect": 0.4, "request_sent": 0.5,
                               "first_byte": 1.25, "total": 1.5},
                "redirects": [], "body_bytes": 14,
                "content_type": "text/plain; charset=UTF-8"})")
                                      << int(ExitOk);

    QTest::newRow("reply without pairs")
            << replied(u"nothing here"_s, 201)
            << QByteArray(R"({"ok": false, "output": "", "pairs": [],
                "route": {"mode": "direct", "proxy": null, "source": null, "detail": null},
                "address": "127.0.0.1:8080", "http_status": 201,
                "failure": {"kind": "no_pairs", "step": "reply",
                    "message": ")"
                       + AppText::Report::noPairs(201, 12).toUtf8()
                       + R"(", "peer": "server", "reason": null, "hint": ")"
                       + FailureText::noPairsNextStep().toUtf8() + R"("},
                "timings_ms": {"name_lookup": 0.2, "connect": 0.4, "request_sent": 0.5,
                               "first_byte": 1.25, "total": 1.5},
                "redirects": [], "body_bytes": 12,
                "content_type": "text/plain; charset=UTF-8"})")
            << int(ExitNoPairs);

    CheckResult refused = failed(Outcome::Kind::Refused, Outcome::Step::Connect);
    refused.outcome.peer = Outcome::Peer::Proxy;
    refused.output
            = FailureText::heading() + u"\r\n"_s + FailureText::forRefused(Outcome::Peer::Proxy);
    const ProxySource variable = ProxySource::environment(u"http_proxy"_s);
    refused.outcome.route = {Outcome::Mode::System, u"127.0.0.1:3128"_s, variable,
            RouteText::route(Outcome::Mode::System, u"127.0.0.1:3128"_s, variable),
            Outcome::Route::State::Taken, QString()};
    refused.outcome.timings.nameLookup = 0.1234567;
    QTest::newRow("refused by the system's proxy")
            << refused
            << (R"({"ok": false, "output": ")" + FailureText::heading().toUtf8() + R"(\r\n)"
                       + FailureText::forRefused(Outcome::Peer::Proxy).toUtf8() + R"(",
                "pairs": [],
                "route": {"mode": "system", "proxy": "127.0.0.1:3128", "source": "environment",
                          "detail": "http_proxy"},
                "address": null, "http_status": null,
                "failure": {"kind": "refused", "step": "connect", "message": ")"
                       + FailureText::forRefused(Outcome::Peer::Proxy).toUtf8()
                       + R"(", "peer": "proxy", "reason": null, "hint": ")"
                       + FailureText::nextStep(refused.outcome).toUtf8() + R"("},
                "timings_ms": {"name_lookup": 0.123, "connect": null, "request_sent": null,
                               "first_byte": null, "total": 2},
                "redirects": [], "body_bytes": 0, "content_type": null})")
            << int(ExitRequestFailed);

    CheckResult hops = replied(u"a=1"_s);
    hops.outcome.route = {Outcome::Mode::Named, u"[::1]:8080"_s, {}, QString(),
            Outcome::Route::State::Taken, QString()};
    hops.outcome.redirects = {{301, u"http://h/b"_s, true}, {307, u"/c"_s, false}};
    QTest::newRow("redirects through a named proxy")
            << hops << QByteArray(R"({"ok": true, "output": "a=1\r\n", "pairs": [["a", "1"]],
                "route": {"mode": "named", "proxy": "[::1]:8080", "source": null, "detail": null},
                "address": "127.0.0.1:8080", "http_status": 200, "failure": null,
                "timings_ms": {"name_lookup": 0.2, "connect": 0.4, "request_sent": 0.5,
                               "first_byte": 1.25, "total": 1.5},
                "redirects": [{"status": 301, "location": "http://h/b"},
                              {"status": 307, "location": "/c"}],
                "body_bytes": 3,
                "content_type": "text/plain; charset=UTF-8"})")
            << int(ExitOk);

    const QString page = FailureText::forWebPage(Outcome::Peer::Server);
    CheckResult portal = failed(Outcome::Kind::WebPage, Outcome::Step::Reply);
    portal.outcome.httpStatus = 200;
    portal.outcome.bodyBytes = 180;
    QTest::newRow("web page instead of the answer")
            << portal
            << (R"({"ok": false, "output": ")" + FailureText::heading().toUtf8() + R"(\r\n)"
                       + page.toUtf8() + R"(", "pairs": [],
                "route": {"mode": "direct", "proxy": null, "source": null, "detail": null},
                "address": null, "http_status": 200,
                "failure": {"kind": "web_page", "step": "reply", "message": ")"
                       + page.toUtf8() + R"(", "peer": "server", "reason": null, "hint": ")"
                       + FailureText::nextStep(portal.outcome).toUtf8() + R"("},
                "timings_ms": {"name_lookup": null, "connect": null, "request_sent": null,
                               "first_byte": null, "total": 2},
                "redirects": [], "body_bytes": 180, "content_type": null})")
            << int(ExitRequestFailed);

    CheckResult badUrl = failed(Outcome::Kind::Other, Outcome::Step::None, Outcome::Reason::BadUrl);
    badUrl.outcome.peer = Outcome::Peer::ThisPc;
    QTest::newRow("failure before anything went out")
            << badUrl
            << (R"({"ok": false, "output": ")" + FailureText::heading().toUtf8() + R"(\r\n)"
                       + FailureText::forBadUrl().toUtf8() + R"(", "pairs": [],
                "route": {"mode": "direct", "proxy": null, "source": null, "detail": null},
                "address": null, "http_status": null,
                "failure": {"kind": "other", "step": "request", "message": ")"
                       + FailureText::forBadUrl().toUtf8()
                       + R"(", "peer": "this_pc", "reason": "bad_url", "hint": ")"
                       + FailureText::nextStep(badUrl.outcome).toUtf8() + R"("},
                "timings_ms": {"name_lookup": null, "connect": null, "request_sent": null,
                               "first_byte": null, "total": 2},
                "redirects": [], "body_bytes": 0, "content_type": null})")
            << int(ExitRequestFailed);

    // An error status is a reply too: its size and type are facts a script can use.
    CheckResult status = failed(Outcome::Kind::HttpStatus, Outcome::Step::Reply);
    status.outcome.httpStatus = 503;
    status.outcome.status = 503;
    status.outcome.bodyBytes = 7;
    const QByteArray said = FailureText::sentence(status.outcome).toUtf8();
    status.output = FailureText::heading() + u"\r\n"_s + QString::fromUtf8(said);
    status.outcome.contentType = u"text/html"_s;
    QTest::newRow("error status with a body")
            << status
            << QByteArray(R"({"ok": false, "output": ")" + FailureText::heading().toUtf8()
                       + R"(\r\n)" + said + R"(", "pairs": [],
                "route": {"mode": "direct", "proxy": null, "source": null, "detail": null},
                "address": null, "http_status": 503,
                "failure": {"kind": "http_status", "step": "reply", "message": ")"
                       + said + R"(", "peer": "server", "reason": null, "hint": ")"
                       + FailureText::nextStep(status.outcome).toUtf8() + R"("},
                "timings_ms": {"name_lookup": null, "connect": null, "request_sent": null,
                               "first_byte": null, "total": 2},
                "redirects": [], "body_bytes": 7, "content_type": "text/html"})")
            << int(ExitRequestFailed);

    CheckResult cut = started();
    cut.interrupted = true;
    cut.outcome.route.mode = Outcome::Mode::Named;
    cut.outcome.route.proxy = u"127.0.0.1:3128"_s;
    QTest::newRow("interrupted") << cut
                                 << (R"({"ok": false, "output": "", "pairs": [],
                "route": {"mode": "named", "proxy": "127.0.0.1:3128", "source": null, "detail": null},
                "address": null, "http_status": null,
                "failure": {"kind": "interrupted", "step": null, "message": ")"
                                            + AppText::Report::interrupted().toUtf8()
                                            + R"(", "peer": null, "reason": null, "hint": null},
                "timings_ms": {"name_lookup": null, "connect": null, "request_sent": null,
                               "first_byte": null, "total": null},
                "redirects": [], "body_bytes": 0, "content_type": null})")
                                 << int(ExitRequestFailed);
}

void TestCheckReport::json()
{
    QFETCH(CheckResult, result);
    QFETCH(QByteArray, expected);
    QFETCH(int, exitStatus);
    const QByteArray line = jsonLine(checkJson(result));
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    // The keys every object opens with, the same in every row.
    QJsonObject want = parsed(expected);
    want.insert(u"schema"_s, 1);
    want.insert(u"version"_s, QStringLiteral(VANTREL_VERSION));
    want.insert(u"started_at"_s, u"2026-12-18T09:17:22.041+09:00"_s);
    want.insert(u"url"_s, u"http://127.0.0.1:8080/server_time.php"_s);
    // What these plain-HTTP rows hold alike: no lookup timed, no address list, no TLS.
    if (!want.contains(u"addresses_tried"_s))
        want.insert(u"addresses_tried"_s, QJsonArray());
    if (!want.contains(u"tls"_s))
        want.insert(u"tls"_s, QJsonValue());
    QJsonObject timings = want.value(u"timings_ms"_s).toObject();
    if (!timings.contains(u"proxy_lookup"_s))
        timings.insert(u"proxy_lookup"_s, QJsonValue());
    want.insert(u"timings_ms"_s, timings);
    QCOMPARE(parsed(line), want);
    RunStatus status;
    status.add(result);
    QCOMPARE(status.exitStatus(), exitStatus);
}

void TestCheckReport::routeSource_data()
{
    using Kind = ProxySource::Kind;
    QTest::addColumn<ProxySource>("source");
    QTest::addColumn<QString>("token"); ///< the stable name scripts branch on
    QTest::addColumn<QJsonValue>("detail");

    const QString pac = u"http://127.0.0.1:8000/proxy.pac"_s;
    QTest::newRow("none") << ProxySource() << u"none"_s << QJsonValue();
    QTest::newRow("environment") << ProxySource::environment(u"no_proxy"_s) << u"environment"_s
                                 << QJsonValue(u"no_proxy"_s);
    QTest::newRow("manual") << ProxySource {Kind::Manual, {}} << u"manual"_s << QJsonValue();
    QTest::newRow("bypass") << ProxySource {Kind::Bypass, {}} << u"bypass"_s << QJsonValue();
    QTest::newRow("loopback") << ProxySource {Kind::Loopback, {}} << u"loopback"_s << QJsonValue();
    QTest::newRow("pac") << ProxySource::pac(pac) << u"pac"_s << QJsonValue(pac);
    QTest::newRow("pac unreadable")
            << ProxySource::pacUnreadable(pac) << u"pac_unreadable"_s << QJsonValue(pac);
    QTest::newRow("auto-detect") << ProxySource {Kind::AutoDetect, {}} << u"auto_detect"_s
                                 << QJsonValue();
    QTest::newRow("auto-detect found nothing")
            << ProxySource {Kind::AutoDetectNothing, {}} << u"auto_detect_none"_s << QJsonValue();
    QTest::newRow("lookup unavailable")
            << ProxySource {Kind::LookupUnavailable, {}} << u"lookup_unavailable"_s << QJsonValue();
}

void TestCheckReport::routeSource()
{
    QFETCH(ProxySource, source);
    QFETCH(QString, token);
    QFETCH(QJsonValue, detail);

    CheckResult result = replied(u"a=1"_s);
    result.outcome.route = {Outcome::Mode::System, QString(), source,
            RouteText::route(Outcome::Mode::System, QString(), source),
            Outcome::Route::State::Taken, QString()};
    const QJsonObject route = checkJson(result).value(u"route"_s).toObject();
    QCOMPARE(route.value(u"source"_s), QJsonValue(token));
    QCOMPARE(route.value(u"detail"_s), detail);
    // Another access type has no source, whatever the field holds.
    result.outcome.route.mode = Outcome::Mode::Direct;
    QCOMPARE(checkJson(result).value(u"route"_s).toObject().value(u"source"_s), QJsonValue());
}

void TestCheckReport::jsonLineIsAscii_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("escaped"); // as the line must hold it
    QTest::newRow("escape sequence") << u"\x1b[2J"_s << QByteArray(R"(\u001b[2J)");
    QTest::newRow("title change") << u"\x1b]0;owned\x07"_s << QByteArray(R"(\u001b]0;owned\u0007)");
    QTest::newRow("NUL and line ends")
            << QString::fromUtf16(u"a\0b\r\nc", 6) << QByteArray(R"(a\u0000b\r\nc)");
    QTest::newRow("DEL") << u"a\x7f"_s << QByteArray(R"(a\u007f)");
    QTest::newRow("C1 CSI") << u"\u009b31m"_s << QByteArray(R"(\u009b31m)");
    QTest::newRow("whole C1 range") << [] {
        QString all;
        for (char16_t c = 0x80; c < 0xa0; ++c)
            all += QChar(c);
        return all;
    }() << QByteArray(R"(\u0080\u0081)");
    QTest::newRow("Latin-1 letter") << u"München"_s << QByteArray(R"(M\u00fcnchen)");
    QTest::newRow("Japanese and halfwidth kana")
            << u"日本語、ｶﾅ"_s << QByteArray(R"(\u65e5\u672c\u8a9e\u3001\uff76\uff85)");
    QTest::newRow("past the BMP, a surrogate pair") << u"a😀b"_s << QByteArray(R"(a\ud83d\ude00b)");
    QTest::newRow("quote and backslash") << u"\"\\"_s << QByteArray(R"(\"\\)");
}

void TestCheckReport::jsonLineIsAscii()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, escaped);
    CheckResult result = replied(u"k=v"_s);
    result.output = value;
    result.pairs = {{value, value}};
    const QByteArray line = jsonLine(checkJson(result));
    QVERIFY(line.endsWith('\n'));
    // Printable ASCII only: any code page reads it, and a terminal shows it as it is.
    const QByteArray body = line.chopped(1);
    for (const char b : body)
        QVERIFY2(b >= 0x20 && b < 0x7f, body.constData());
    QVERIFY2(line.contains(escaped), line.constData());
    const QJsonObject back = parsed(line);
    QCOMPARE(back.value(u"output"_s).toString(), value);
    QCOMPARE(back.value(u"pairs"_s).toArray().at(0).toArray().at(1).toString(), value);
}

void TestCheckReport::exitStatusTable_data()
{
    QTest::addColumn<QList<CheckResult>>("results");
    QTest::addColumn<int>("expected");
    const CheckResult ok = replied(u"a=1"_s);
    const CheckResult none = replied(u"hello"_s);
    const CheckResult refused = failed(Outcome::Kind::Refused, Outcome::Step::Connect);
    QTest::newRow("one check with pairs") << QList {ok} << int(ExitOk);
    QTest::newRow("every check with pairs") << QList {ok, ok, ok} << int(ExitOk);
    QTest::newRow("one reply without pairs") << QList {none} << int(ExitNoPairs);
    QTest::newRow("replies, one without pairs") << QList {ok, none, ok} << int(ExitNoPairs);
    QTest::newRow("a failure among replies") << QList {ok, refused, ok} << int(ExitRequestFailed);
    QTest::newRow("a failure outweighs no pairs")
            << QList {none, refused} << int(ExitRequestFailed);
}

void TestCheckReport::exitStatusTable()
{
    QFETCH(QList<CheckResult>, results);
    QFETCH(int, expected);
    RunStatus status;
    for (const CheckResult &result : results)
        status.add(result);
    QCOMPARE(status.exitStatus(), expected);
}

void TestCheckReport::isoTimeHasOffset_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    const QDate day(2026, 12, 18);
    const QTime at(9, 17, 22, 41);
    QTest::newRow("east of UTC") << QDateTime(day, at, QTimeZone(9 * 3600))
                                 << u"2026-12-18T09:17:22.041+09:00"_s;
    QTest::newRow("UTC itself, not Z")
            << QDateTime(day, at, QTimeZone(0)) << u"2026-12-18T09:17:22.041+00:00"_s;
    QTest::newRow("west, half hours") << QDateTime(day, QTime(0, 0), QTimeZone(-(3 * 3600 + 1800)))
                                      << u"2026-12-18T00:00:00.000-03:30"_s;
}

void TestCheckReport::isoTimeHasOffset()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    QCOMPARE(isoTime(time), expected);
    QCOMPARE(QDateTime::fromString(isoTime(time), Qt::ISODateWithMs), time);
}

void TestCheckReport::compareTableAligns()
{
    CheckResult direct = replied(u"a=1"_s);
    CheckResult system = failed(Outcome::Kind::Refused, Outcome::Step::Connect);
    system.output
            = FailureText::heading() + u"\r\n"_s + FailureText::forRefused(Outcome::Peer::Server);
    system.outcome.route.text = RouteText::route(Outcome::Mode::Named, u"10.0.0.1:80"_s);
    const QStringList lines = compareTable({direct, system}).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 3, qPrintable(lines.join(u'\n')));
    QVERIFY2(lines.at(1).startsWith(RouteText::route(Outcome::Mode::Direct) + u' '),
            qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).contains(u"  "_s + AppText::Report::success() + u"  "_s),
            qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).contains(FailureText::forRefused(Outcome::Peer::Server) + u"  "_s
                     + AppText::Report::step(AppText::Report::Step::Connect) + u"  "_s),
            qPrintable(lines.at(2)));
    const QString result = AppText::Compare::heading().at(1);
    // The verdicts start in one terminal column, whatever the width of the routes.
    const auto column = [](const QString &line, const QString &cell) {
        return displayWidth(QStringView(line).left(line.indexOf(cell)));
    };
    QCOMPARE(column(lines.at(1), AppText::Report::success()), column(lines.at(0), result));
    QCOMPARE(column(lines.at(2), FailureText::forRefused(Outcome::Peer::Server)),
            column(lines.at(0), result));
}

void TestCheckReport::compareTableFitsWidth()
{
    CheckResult direct = replied(u"a=1"_s);
    direct.outcome.route.text = RouteText::route(Outcome::Mode::Direct);
    CheckResult longRoute = failed(Outcome::Kind::Refused, Outcome::Step::Connect);
    longRoute.outcome.peer = Outcome::Peer::Proxy;
    longRoute.outcome.route.text = RouteText::route(Outcome::Mode::System,
            u"proxy-with-a-very-long-name.branch-office.example.test:3128"_s,
            ProxySource::environment(u"http_proxy"_s));
    CheckResult longSentence = failed(
            Outcome::Kind::Tls, Outcome::Step::Connect, Outcome::Reason::CertificateUntrusted);
    longSentence.outcome.route.text = RouteText::route(Outcome::Mode::Named, u"10.0.0.2:3128"_s);
    const QList<CheckResult> results {direct, longRoute, longSentence};
    const QString table = compareTable(results);
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    const QString indent(4, u' ');
    QStringList rows;
    for (const QString &line : lines) {
        // A row ends with its time; a line below it holds one cell.
        if (!line.endsWith(u" ms"_s) && line != lines.first())
            continue;
        rows.append(line);
        QVERIFY2(displayWidth(line) <= 80, qPrintable(line));
    }
    QCOMPARE(rows.size(), 4);
    // Each overlong cell stands whole on its own line, right below its row.
    const auto below = [&](int row, const QString &cell) {
        const qsizetype at = lines.indexOf(rows.at(row));
        for (qsizetype i = at + 1; i < lines.size() && lines.at(i).startsWith(indent); ++i) {
            if (lines.at(i) == indent + cell)
                return true;
        }
        return false;
    };
    QVERIFY2(below(2, longRoute.outcome.route.text), qPrintable(table));
    QVERIFY2(below(3, FailureText::sentence(longSentence.outcome)), qPrintable(table));
    QVERIFY2(rows.at(3).contains(longSentence.outcome.route.text), qPrintable(table));
    // A short table stays as it was: nothing moves below.
    QVERIFY(!compareTable({direct}).contains(u'\n' + indent));
}

void TestCheckReport::repeatSummary_data()
{
    QTest::addColumn<QList<double>>("totals"); // negative: a refused connection; 0: cut short
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all succeed, odd count") << QList<double> {3, 1,
            2} << false << AppText::Repeat::counts(3, 3, 0) + AppText::Repeat::totals(1, 2, 3);
    QTest::newRow("every other fails, even count") << QList<double> {1, -4, 2, -8} << false
                                                   << AppText::Repeat::counts(4, 2, 2)
                    + AppText::Repeat::kindCount(AppText::Repeat::refused(), 2)
                    + AppText::Repeat::totals(1, 3, 8);
    QTest::newRow("interrupted between two checks") << QList<double> {2} << true
                                                    << AppText::Repeat::interrupted(10, 1)
                    + AppText::Repeat::counts(1, 1, 0) + AppText::Repeat::totals(2, 2, 2);
    // The check in flight counts, as interrupted, with no total of its own.
    QTest::newRow("interrupted during the first")
            << QList<double> {0} << true
            << AppText::Repeat::interrupted(10, 1) + AppText::Repeat::counts(1, 0, 1)
                    + AppText::Repeat::kindCount(AppText::Repeat::interruptedKind(), 1);
    QTest::newRow("interrupted during the third")
            << QList<double> {1, 3, 0} << true
            << AppText::Repeat::interrupted(10, 3) + AppText::Repeat::counts(3, 2, 1)
                    + AppText::Repeat::kindCount(AppText::Repeat::interruptedKind(), 1)
                    + AppText::Repeat::totals(1, 2, 3);
}

void TestCheckReport::repeatSummary()
{
    QFETCH(QList<double>, totals);
    QFETCH(bool, interrupted);
    QFETCH(QString, expected);
    RepeatTally tally;
    for (const double total : totals) {
        CheckResult r = total < 0 ? failed(Outcome::Kind::Refused, Outcome::Step::Connect)
                                  : replied(u"a=1"_s);
        if (total == 0) {
            r = started();
            r.interrupted = true;
        } else {
            r.outcome.timings.total = std::abs(total);
        }
        tally.add(r);
    }
    QCOMPARE(tally.count(), int(totals.size()));
    QCOMPARE(tally.summary(interrupted ? 10 : int(totals.size()), interrupted), expected);
}

QTEST_GUILESS_MAIN(TestCheckReport)
#include "tst_checkreport.moc"
