/*
 * Builds a libcurl handle from each of several requests and checks what the builder reports. A
 * request whose options are all taken must yield no value; otherwise the result must begin with
 * the name of the refused option. The data function pairs each request with that name, and the
 * test function runs once per pair on a fresh handle.
 */
#include "curl/CurlTransfer.h"
#include "curl/EasyRequest.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest keeps row values by meta type, which the request column relies on.
Q_DECLARE_METATYPE(EasyRequest)

// A handle libcurl did not take whole never goes out: every option is checked, and the
// one refused is named.
class TestEasyRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void build_data();
    void build();
};

void TestEasyRequest::build_data()
{
    QTest::addColumn<EasyRequest>("request");
    QTest::addColumn<QString>("refused"); ///< the option named; empty when whole

    EasyRequest post;
    post.url = "http://127.0.0.1:1/server_time.php";
    post.verb = "POST";
    post.headers = {"Content-Type: application/x-www-form-urlencoded"};
    post.acceptEncoding = "gzip, deflate";
    QTest::newRow("the window's POST") << post << QString();
    EasyRequest proxied = post;
    proxied.proxy = EasyRequest::Proxy {"http://127.0.0.1:3128", ProxyLogin {u"u"_s, u"p"_s}, true};
    QTest::newRow("through a proxy with a login") << proxied << QString();
    EasyRequest probe = post;
    probe.probe = true;
    probe.verb = "GET";
    QTest::newRow("the certificate probe") << probe << QString();
    // libcurl takes no string longer than 8,000,000 bytes.
    EasyRequest huge = post;
    // 9 + 8,100,000 bytes pass that bound, while the other options stay as in the working POST.
    huge.url = "http://h/" + QByteArray(8'100'000, 'a');
    QTest::newRow("a URL libcurl refuses") << huge << u"CURLOPT_URL"_s;
    EasyRequest hugeProxy = post;
    hugeProxy.proxy = EasyRequest::Proxy {"http://" + QByteArray(8'100'000, 'p'), {}, true};
    QTest::newRow("a proxy libcurl refuses") << hugeProxy << u"CURLOPT_PROXY"_s;
    EasyRequest method = post;
    method.verb = "X" + QByteArray(8'100'000, 'Y');
    QTest::newRow("a method libcurl refuses") << method << u"CURLOPT_CUSTOMREQUEST"_s;
}

void TestEasyRequest::build()
{
    QFETCH(EasyRequest, request);
    QFETCH(QString, refused);
    CurlTransfer transfer;
    transfer.easy = curl_easy_init();
    QVERIFY(transfer.easy);
    const std::optional<QString> failed = request.build(transfer);
    // Freed before the checks, since a failing QVERIFY returns at once and would leak the handle.
    curl_easy_cleanup(transfer.easy);
    if (refused.isEmpty()) {
        QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
        return;
    }
    QVERIFY(failed);
    // The colon and space end the name, so a longer option name starting with CURLOPT_PROXY does
    // not match.
    QVERIFY2(failed->startsWith(refused + u": "_s), qPrintable(*failed));
}

QTEST_GUILESS_MAIN(TestEasyRequest)
#include "tst_easyrequest.moc"
