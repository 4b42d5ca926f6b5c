#include "AppText.h"
#include "CheckReport.h"
#include "FailureText.h"
#include "LaunchOptions.h"
#include "TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ProxySource)

namespace {

using Pairs = QList<std::pair<QString, QString>>;

CheckResult replied(const QString &body, int status = 200)
{
    CheckResult r;
    r.replied = true;
    r.pairs = replyPairs(body);
    r.outcome.ok = true;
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
    CheckResult r;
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
    void pairs_data();
    void pairs();
    void json_data();
    void json();
    void jsonLineEscapesControls_data();
    void jsonLineEscapesControls();
    void routeSource_data();
    void routeSource();
    void compareTableAligns();
    void repeatSummary_data();
    void repeatSummary();
};

void TestCheckReport::pairs_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<Pairs>("expected");
    QTest::newRow("two pairs") << u"a=1&b=2"_s << Pairs {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}};
    QTest::newRow("empty reply") << QString() << Pairs {};
    QTest::newRow("no equals sign") << u"hello"_s << Pairs {};
    QTest::newRow("line end inside a value")
            << u"a=x\r\ny&b=2"_s << Pairs {{u"a"_s, u"x\r\ny"_s}, {u"b"_s, u"2"_s}};
    QTest::newRow("two equals signs dropped") << u"a=1=2&b=3"_s << Pairs {{u"b"_s, u"3"_s}};
    QTest::newRow("keys repeat, in order")
            << u"k=2&k=1"_s << Pairs {{u"k"_s, u"2"_s}, {u"k"_s, u"1"_s}};
}

void TestCheckReport::pairs()
{
    QFETCH(QString, reply);
    QFETCH(Pairs, expected);
    QCOMPARE(replyPairs(reply), expected);
}

void TestCheckReport::json_data()
{
    QTest::addColumn<CheckResult>("result");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("exitStatus");

    QTest::newRow("reply with pairs") << replied(u"a=1&名前=値"_s)
                                      << QByteArray(R"({"ok": true, "output": "a=1\r\n名前=値\r\n",
                "pairs": [["a", "1"], ["名前", "値"]],
                "route": {"mode": "direct", "proxy": null, "source": null, "source_detail": null},
                "address": "127.0.0.1:8080", "http_status": 200, "failure": null,
                "timings_ms": {"name_lookup": 0.2, "connect": 0.4, "request_sent": 0.5,
                               "first_byte": 1.25, "total": 1.5},
                "redirects": [], "body_bytes": 14})")
                                      << int(ExitOk);

    QTest::newRow("reply without pairs") << replied(u"nothing here"_s, 201)
                                         << QByteArray(R"({"ok": false, "output": "", "pairs": [],
                "route": {"mode": "direct", "proxy": null, "source": null, "source_detail": null},
                "address": "127.0.0.1:8080", "http_status": 201,
                "failure": {"kind": "no_pairs", "step": "reply",
                    "message": ")" + AppText::Report::noPairs(201, 12).toUtf8()
                                                    + R"("},
                "timings_ms": {"name_lookup": 0.2, "connect": 0.4, "request_sent": 0.5,
                               "first_byte": 1.25, "total": 1.5},
                "redirects": [], "body_bytes": 12})")
                                         << int(ExitNoPairs);

    CheckResult refused = failed(Outcome::Kind::Refused, Outcome::Step::Connect);
    refused.outcome.peer = Outcome::Peer::Proxy;
    refused.output
            = FailureText::heading() + u"\r\n"_s + FailureText::forRefused(Outcome::Peer::Proxy);
    const ProxySource variable = ProxySource::environment(u"http_proxy"_s);
    refused.outcome.route = {Outcome::Mode::System, u"127.0.0.1:3128"_s, variable,
            RouteText::route(Outcome::Mode::System, u"127.0.0.1:3128"_s, variable)};
    refused.outcome.timings.nameLookup = 0.1234567;
    QTest::newRow("refused by the system's proxy")
            << refused
            << (R"({"ok": false, "output": ")" + FailureText::heading().toUtf8() + R"(\r\n)"
                       + FailureText::forRefused(Outcome::Peer::Proxy).toUtf8() + R"(",
                "pairs": [],
                "route": {"mode": "system", "proxy": "127.0.0.1:3128", "source": "environment",
                          "source_detail": "http_proxy"},
                "address": null, "http_status": null,
                "failure": {"kind": "refused", "step": "connect", "message": ")"
                       + FailureText::forRefused(Outcome::Peer::Proxy).toUtf8() + R"("},
                "timings_ms": {"name_lookup": 0.123, "connect": null, "request_sent": null,
                               "first_byte": null, "total": 2},
                "redirects": [], "body_bytes": 0})")
            << int(ExitRequestFailed);

    CheckResult hops = replied(u"a=1"_s);
    hops.outcome.route = {Outcome::Mode::Named, u"[::1]:8080"_s, {}, QString()};
    hops.outcome.redirects = {{301, u"http://h/b"_s, true}, {307, u"/c"_s, false}};
    QTest::newRow("redirects through a named proxy")
            << hops << QByteArray(R"({"ok": true, "output": "a=1\r\n", "pairs": [["a", "1"]],
                "route": {"mode": "named", "proxy": "[::1]:8080", "source": null, "source_detail": null},
                "address": "127.0.0.1:8080", "http_status": 200, "failure": null,
                "timings_ms": {"name_lookup": 0.2, "connect": 0.4, "request_sent": 0.5,
                               "first_byte": 1.25, "total": 1.5},
                "redirects": [{"status": 301, "location": "http://h/b"},
                              {"status": 307, "location": "/c"}],
                "body_bytes": 3})")
            << int(ExitOk);

    const QString page = FailureText::forWebPage(Outcome::Peer::Server);
    CheckResult portal = failed(Outcome::Kind::WebPage, Outcome::Step::Reply);
    portal.outcome.httpStatus = 200;
    portal.outcome.bodyBytes = 180;
    QTest::newRow("web page instead of the answer")
            << portal
            << (R"({"ok": false, "output": ")" + FailureText::heading().toUtf8() + R"(\r\n)"
                       + page.toUtf8() + R"(", "pairs": [],
                "route": {"mode": "direct", "proxy": null, "source": null, "source_detail": null},
                "address": null, "http_status": 200,
                "failure": {"kind": "web_page", "step": "reply", "message": ")"
                       + page.toUtf8() + R"("},
                "timings_ms": {"name_lookup": null, "connect": null, "request_sent": null,
                               "first_byte": null, "total": 2},
                "redirects": [], "body_bytes": 180})")
            << int(ExitRequestFailed);

    QTest::newRow("failure before anything went out")
            << failed(Outcome::Kind::Other, Outcome::Step::None, Outcome::Reason::BadUrl)
            << (R"({"ok": false, "output": ")" + FailureText::heading().toUtf8() + R"(\r\n)"
                       + FailureText::forBadUrl().toUtf8() + R"(", "pairs": [],
                "route": {"mode": "direct", "proxy": null, "source": null, "source_detail": null},
                "address": null, "http_status": null,
                "failure": {"kind": "other", "step": "request", "message": ")"
                       + FailureText::forBadUrl().toUtf8() + R"("},
                "timings_ms": {"name_lookup": null, "connect": null, "request_sent": null,
                               "first_byte": null, "total": 2},
                "redirects": [], "body_bytes": 0})")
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
    QCOMPARE(parsed(line), parsed(expected));
    QCOMPARE(checkExitStatus(result), exitStatus);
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
            RouteText::route(Outcome::Mode::System, QString(), source)};
    const QJsonObject route = checkJson(result).value(u"route"_s).toObject();
    QCOMPARE(route.value(u"source"_s), QJsonValue(token));
    QCOMPARE(route.value(u"source_detail"_s), detail);
    // Another access type has no source, whatever the field holds.
    result.outcome.route.mode = Outcome::Mode::Direct;
    QCOMPARE(checkJson(result).value(u"route"_s).toObject().value(u"source"_s), QJsonValue());
}

void TestCheckReport::jsonLineEscapesControls_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("escape sequence") << u"\x1b[2J"_s;
    QTest::newRow("title change") << u"\x1b]0;owned\x07"_s;
    QTest::newRow("NUL and line ends") << QString::fromUtf16(u"a\0b\r\nc", 6);
    QTest::newRow("DEL") << u"a\x7f"_s;
    QTest::newRow("C1 CSI") << u"\u009b31m"_s;
    QTest::newRow("whole C1 range") << [] {
        QString all;
        for (char16_t c = 0x80; c < 0xa0; ++c)
            all += QChar(c);
        return all;
    }();
    QTest::newRow("Japanese stays as it is") << u"日本語、ｶﾅ"_s;
}

void TestCheckReport::jsonLineEscapesControls()
{
    QFETCH(QString, value);
    CheckResult result = replied(u"k=v"_s);
    result.output = value;
    result.pairs = {{value, value}};
    const QByteArray line = jsonLine(checkJson(result));
    // Every byte but the line end is printable, so a terminal shows it as it is.
    const QByteArray body = line.chopped(1);
    QCOMPARE(QString::fromUtf8(body), terminalText(QString::fromUtf8(body)).chopped(2));
    const QJsonObject back = parsed(line);
    QCOMPARE(back.value(u"output"_s).toString(), value);
    QCOMPARE(back.value(u"pairs"_s).toArray().at(0).toArray().at(1).toString(), value);
}

void TestCheckReport::compareTableAligns()
{
    CheckResult direct = replied(u"a=1"_s);
    CheckResult system = failed(Outcome::Kind::Refused, Outcome::Step::Connect);
    system.outcome.peer = Outcome::Peer::Proxy;
    system.output
            = FailureText::heading() + u"\r\n"_s + FailureText::forRefused(Outcome::Peer::Proxy);
    system.outcome.route.text = RouteText::route(
            Outcome::Mode::System, u"127.0.0.1:3128"_s, ProxySource::environment(u"http_proxy"_s));
    const QStringList lines = compareTable({direct, system}).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.at(1).startsWith(RouteText::route(Outcome::Mode::Direct) + u' '),
            qPrintable(lines.at(1)));
    QVERIFY2(lines.at(1).contains(u"  "_s + AppText::Report::success() + u"  "_s),
            qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).contains(FailureText::forRefused(Outcome::Peer::Proxy) + u"  "_s
                     + AppText::Report::step(AppText::Report::Step::Connect) + u"  "_s),
            qPrintable(lines.at(2)));
    const QString result = AppText::Compare::heading().at(1);
    // The verdicts start in one terminal column, whatever the width of the routes.
    const auto column = [](const QString &line, const QString &cell) {
        return displayWidth(QStringView(line).left(line.indexOf(cell)));
    };
    QCOMPARE(column(lines.at(1), AppText::Report::success()), column(lines.at(0), result));
    QCOMPARE(column(lines.at(2), FailureText::forRefused(Outcome::Peer::Proxy)),
            column(lines.at(0), result));
}

void TestCheckReport::repeatSummary_data()
{
    QTest::addColumn<QList<double>>("totals"); // negative: a refused connection
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all succeed, odd count") << QList<double> {3, 1,
            2} << false << AppText::Repeat::counts(3, 3, 0) + AppText::Repeat::totals(1, 2, 3);
    QTest::newRow("every other fails, even count") << QList<double> {1, -4, 2, -8} << false
                                                   << AppText::Repeat::counts(4, 2, 2)
                    + AppText::Repeat::kindCount(AppText::Repeat::refused(), 2)
                    + AppText::Repeat::totals(1, 3, 8);
    QTest::newRow("interrupted before the first ended")
            << QList<double> {} << true
            << AppText::Repeat::interrupted(10, 0) + AppText::Repeat::counts(0, 0, 0);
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
        r.outcome.timings.total = std::abs(total);
        tally.add(r);
    }
    QCOMPARE(tally.summary(interrupted ? 10 : int(totals.size()), interrupted), expected);
    QCOMPARE(tally.allOk(),
            totals.size() == std::count_if(totals.cbegin(), totals.cend(), [](double t) {
                return t >= 0;
            }));
}

QTEST_GUILESS_MAIN(TestCheckReport)
#include "tst_checkreport.moc"
