#include "FailureText.h"
#include "FixtureServer.h"
#include "Form1.h"
#include "TestSystem.h"
#include "Watched.h"
#include "WebPages.h"
#include "curl/CurlInet.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRequests = 2000;
constexpr int kWarmUp = 100;
constexpr int kNoProgressMs = 150;
constexpr int kOverallMs = 1000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

} // namespace

// Many requests from the real window under every fault a server or link can show. The
// window must keep answering, show exactly the outcome of each request, and not grow.
class TestSoak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void soak();
};

void TestSoak::soak()
{
    auto *inet = new CurlInet({kNoProgressMs, kOverallMs, {}});
    Form1 form(inet);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *cmdSvTime = form.findChild<QPushButton *>(u"cmdSvTime"_s);
    QVERIFY(cmdSvTime);

    auto ok = std::make_unique<FixtureServer>();
    auto counter = std::make_shared<int>(0);
    ok->setHandler([counter](QTcpSocket *socket, const HttpRequest &request) {
        const QByteArray body = "n=" + QByteArray::number(++*counter) + "&kind=ok";
        FixtureServer::respond(200, body)(socket, request);
    });
    FixtureServer stall, status500, bigWithLength, bigChunked, closeMid, portal;
    stall.setHandler(FixtureServer::stall());
    status500.setHandler(FixtureServer::respond(500, "oops"));
    const QByteArray big(CurlInet::kMaxBodyBytes + 1, 'x');
    bigWithLength.setHandler(FixtureServer::respond(200, big));
    bigChunked.setHandler(FixtureServer::chunked({big.left(600'000), big.mid(600'000)}));
    closeMid.setHandler(FixtureServer::closeMidBody(1000, "a=1&b=2"));
    portal.setHandler(FixtureServer::respond(200, WebPages::portalWithQuery(), "text/html"));
    const QList<FixtureServer *> servers
            = {ok.get(), &stall, &status500, &bigWithLength, &bigChunked, &closeMid, &portal};
    for (FixtureServer *server : servers)
        QVERIFY(server->listen());
    const QString refused = u"127.0.0.1:%1"_s.arg(refusedPort());

    const QString error = FailureText::heading() + u"\r\n"_s;
    struct Case
    {
        const char *name;
        QString host;
        QString expectedStart; ///< for failures; replies are checked whole
        bool pressTwice = false;
    };
    QList<Case> cases = {
            {"reply", ok->hostPort(), QString()},
            {"refused", refused, error + FailureText::forRefused(FailureText::Peer::Server)},
            {"stall", stall.hostPort(),
                    error
                            + FailureText::forNoProgress(FailureText::Step::Reply,
                                    FailureText::Peer::Server, kNoProgressMs)},
            {"500", status500.hostPort(),
                    error + FailureText::forHttpStatus(500, u"Internal Server Error"_s)},
            {"too large", bigWithLength.hostPort(),
                    error + FailureText::forTooLarge(CurlInet::kMaxBodyBytes)},
            {"too large, chunked", bigChunked.hostPort(),
                    error + FailureText::forTooLarge(CurlInet::kMaxBodyBytes)},
            {"closed mid-body", closeMid.hostPort(),
                    error + FailureText::forClosedMidReply(FailureText::Peer::Server)},
            {"sign-in page", portal.hostPort(),
                    error + FailureText::forWebPage(FailureText::Peer::Server)},
            {"pressed again while running", ok->hostPort(), QString(), true},
    };

#ifdef Q_OS_WIN
    // Windows answers a refused connection only after retrying it (about 2 s; 0.2 s under
    // Wine), past this test's short limit; the HTTP test checks that sentence there.
    cases.removeIf([](const Case &c) { return qstrcmp(c.name, "refused") == 0; });
    qInfo("refused connections left out on Windows: Windows reports them after retrying");
#endif
    // A blocking call on the GUI thread shows up as a gap between ticks.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(50);
    connect(&ticker, &QTimer::timeout, this,
            [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start();

    QSignalSpy finished(form.cycle(), &RequestCycle::finished);
    qint64 warmRss = -1;
    for (int i = 0; i < kRequests; ++i) {
        const Case &c = cases[i % cases.size()];
        finished.clear();
        // The fixtures keep what they saw; forget it so the test itself does not grow.
        for (FixtureServer *server : servers)
            server->clearRequests();
        const int before = *counter;
        if (c.pressTwice) {
            form.setServerHost(stall.hostPort()); // dropped by the second press
            cmdSvTime->click();
            QTRY_COMPARE(stall.requests().size(), 1);
        }
        form.setServerHost(c.host);
        cmdSvTime->click();
        QVERIFY2(finished.wait(10'000), c.name);
        const QString output = form.outputText();
        if (c.expectedStart.isEmpty()) {
            QCOMPARE(output, u"n=%1\r\nkind=ok\r\n"_s.arg(before + 1));
        } else {
            using InfoText::Line;
            // The sentence, then what to do about it.
            QVERIFY2(output.startsWith(c.expectedStart + InfoText::line(Line::NextStep, QString())),
                    qPrintable(QString::fromLatin1(c.name) + u": "_s + output));
            QVERIFY2(output.contains(u"URL: http://"_s + c.host + u"/server_time.php"_s),
                    qPrintable(output));
        }
        // Only the latest press reports, and only once.
        QTest::qWait(0);
        QCOMPARE(finished.size(), 1);
        if (i + 1 == kWarmUp)
            warmRss = residentKiB();
    }

    ticker.stop();
    QVERIFY2(longestGap <= 1000, qPrintable(u"the window stalled for %1 ms"_s.arg(longestGap)));
    // No socket of any request is still watched.
    QTRY_COMPARE(watchedSockets(inet), 0);
    // The notifiers kept for later sockets do not grow with the requests.
    QVERIFY2(notifiersHeld(inet) <= 8, qPrintable(QString::number(notifiersHeld(inet))));
    const qint64 endRss = residentKiB();
    qInfo("resident memory: %lld KiB after warm-up, %lld KiB at the end; longest gap %lld ms",
            warmRss, endRss, longestGap);
    if (warmRss <= 0)
        qInfo("growth not checked: this system gives no memory figure");
    // AddressSanitizer holds freed memory back on purpose, so the figure means nothing there.
    if (warmRss > 0 && !kSanitized)
        QVERIFY2(endRss - warmRss <= 4 * 1024,
                qPrintable(u"grew by %1 KiB"_s.arg(endRss - warmRss)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
