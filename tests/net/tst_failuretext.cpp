#include "FailureText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The wording users act on: each failure names its step, and a proxy fault never
// reads like the server's.
class TestFailureText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void networkErrors_data();
    void networkErrors();
    void httpStatus();
    void proxyRouteBlamesTheProxy();
    void httpStatusErrors();
};

void TestFailureText::networkErrors_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("mustContain");
    QTest::addColumn<QString>("mustNotContain");

    using E = QNetworkReply::NetworkError;
    QTest::newRow("server name not resolved")
            << int(E::HostNotFoundError) << u"名前解決"_s << u"プロキシ"_s;
    QTest::newRow("proxy name not resolved")
            << int(E::ProxyNotFoundError) << u"名前解決"_s << u"サーバー"_s;
    QTest::newRow("server refused")
            << int(E::ConnectionRefusedError) << u"サーバーに接続を拒否"_s << u"プロキシ"_s;
    QTest::newRow("proxy refused")
            << int(E::ProxyConnectionRefusedError) << u"プロキシに接続を拒否"_s << u"サーバー"_s;
    QTest::newRow("server closed")
            << int(E::RemoteHostClosedError) << u"サーバー"_s << u"プロキシ"_s;
    QTest::newRow("proxy closed") << int(E::ProxyConnectionClosedError) << u"プロキシ"_s
                                  << u"サーバー"_s;
    QTest::newRow("server timed out") << int(E::TimeoutError) << u"時間切れ"_s << u"プロキシ"_s;
    QTest::newRow("proxy timed out") << int(E::ProxyTimeoutError) << u"時間切れ"_s << u"サーバー"_s;
    QTest::newRow("proxy wants a login")
            << int(E::ProxyAuthenticationRequiredError) << u"認証"_s << u"サーバー"_s;
    QTest::newRow("redirect loop")
            << int(E::TooManyRedirectsError) << u"リダイレクト"_s << QString();
    QTest::newRow("unlisted error")
            << int(E::BackgroundRequestNotAllowedError) << u"接続"_s << QString();
}

void TestFailureText::networkErrors()
{
    QFETCH(int, error);
    QFETCH(QString, mustContain);
    QFETCH(QString, mustNotContain);
    const QString text = FailureText::ForNetworkError(QNetworkReply::NetworkError(error));
    QVERIFY2(text.contains(mustContain), qPrintable(text));
    if (!mustNotContain.isEmpty())
        QVERIFY2(!text.contains(mustNotContain), qPrintable(text));
    QVERIFY(text.endsWith(u'。'));
}

void TestFailureText::httpStatus()
{
    QCOMPARE(FailureText::ForHttpStatus(404, u"Not Found"_s),
            u"サーバーがエラーを返しました（HTTP 404 Not Found）。"_s);
    QCOMPARE(FailureText::ForHttpStatus(599, QString()),
            u"サーバーがエラーを返しました（HTTP 599）。"_s);
}

void TestFailureText::proxyRouteBlamesTheProxy()
{
    using E = QNetworkReply::NetworkError;
    QCOMPARE(FailureText::ForNetworkError(E::ConnectionRefusedError, true),
            FailureText::ForNetworkError(E::ProxyConnectionRefusedError));
    QCOMPARE(FailureText::ForNetworkError(E::HostNotFoundError, true),
            FailureText::ForNetworkError(E::ProxyNotFoundError));
    // A server that closes mid-reply is still the server's fault.
    QCOMPARE(FailureText::ForNetworkError(E::RemoteHostClosedError, true),
            FailureText::ForNetworkError(E::RemoteHostClosedError));
    QVERIFY(FailureText::ForHttpStatus(502, u"Bad Gateway"_s, true).startsWith(u"プロキシ"_s));
    QVERIFY(FailureText::ForHttpStatus(404, u"Not Found"_s, true).contains(u"プロキシ"_s));
}

void TestFailureText::httpStatusErrors()
{
    using E = QNetworkReply::NetworkError;
    QVERIFY(FailureText::IsHttpStatusError(E::ContentNotFoundError));
    QVERIFY(FailureText::IsHttpStatusError(E::InternalServerError));
    QVERIFY(FailureText::IsHttpStatusError(E::UnknownServerError));
    QVERIFY(!FailureText::IsHttpStatusError(E::ProxyAuthenticationRequiredError));
    QVERIFY(!FailureText::IsHttpStatusError(E::ConnectionRefusedError));
}

QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failuretext.moc"
