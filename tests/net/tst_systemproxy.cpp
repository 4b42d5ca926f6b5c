/*
 * Checks how a proxy is chosen for a URL from environment variables. Each row pairs a URL with a
 * made-up environment, and the single test passes a lookup into it to the function under test. The
 * answer has three forms: none when no variable applies, a proxy with the variable it came from,
 * or an empty proxy when a no_proxy entry matches the host.
 */
#include "SystemProxy.h"

#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;

using Environment = QHash<QByteArray, QString>;
// The alias is needed because the macro would take the comma in the QHash type as an argument
// separator. The declaration lets the type travel through a data column.
Q_DECLARE_METATYPE(Environment)

// The proxy variables read the way curl and other Unix tools read them.
class TestSystemProxy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environment_data();
    void environment();
};

void TestSystemProxy::environment_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<Environment>("env");
    QTest::addColumn<bool>("set"); ///< false: no variable applies, ask the desktop
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("source");

    const QString http = u"http://api.example.com/server_time.php"_s;
    const QString p = u"http://p:3128"_s;
    QTest::newRow("nothing set") << http << Environment {} << false << QString() << QString();
    QTest::newRow("lower case") << http << Environment {{"http_proxy", p}} << true << p
                                << u"http_proxy"_s;
    QTest::newRow("upper case") << http << Environment {{"HTTP_PROXY", p}} << true << p
                                << u"HTTP_PROXY"_s;
    QTest::newRow("lower case wins")
            << http << Environment {{"http_proxy", p}, {"HTTP_PROXY", u"http://q:1"_s}} << true
            << p << u"http_proxy"_s;
    QTest::newRow("no scheme means http") << http << Environment {{"http_proxy", u"p:3128"_s}}
                                          << true << p << u"http_proxy"_s;
    // Blanks are trimmed before the value is judged, so two spaces count as no value.
    QTest::newRow("empty value is unset")
            << http << Environment {{"http_proxy", u"  "_s}} << false << QString() << QString();
    QTest::newRow("all_proxy as the fallback")
            << http << Environment {{"all_proxy", u"socks5h://s:1080"_s}} << true
            << u"socks5h://s:1080"_s << u"all_proxy"_s;
    // The http_proxy value is present but must be ignored, as the URL's scheme picks the variable.
    QTest::newRow("https uses its own variable")
            << u"https://api.example.com/"_s
            << Environment {{"http_proxy", p}, {"https_proxy", u"http://s:8443"_s}} << true
            << u"http://s:8443"_s << u"https_proxy"_s;
    // Here the answer is set but its proxy is empty, which differs from no answer: the source
    // names the variable that ruled the proxy out.
    QTest::newRow("no_proxy exact name")
            << http << Environment {{"http_proxy", p}, {"no_proxy", u"other,api.example.com"_s}}
            << true << QString() << u"no_proxy"_s;
    QTest::newRow("no_proxy domain suffix")
            << http << Environment {{"http_proxy", p}, {"no_proxy", u"example.com"_s}} << true
            << QString() << u"no_proxy"_s;
    QTest::newRow("no_proxy suffix with a leading dot, upper case")
            << http << Environment {{"http_proxy", p}, {"NO_PROXY", u" .EXAMPLE.com "_s}} << true
            << QString() << u"NO_PROXY"_s;
    QTest::newRow("no_proxy star") << http << Environment {{"http_proxy", p}, {"no_proxy", u"*"_s}}
                                   << true << QString() << u"no_proxy"_s;
    // The host does end in "ple.com", but the match would start inside "example"; a suffix counts
    // only from the start of a label.
    QTest::newRow("no_proxy part of a label does not match")
            << http << Environment {{"http_proxy", p}, {"no_proxy", u"ple.com"_s}} << true << p
            << u"http_proxy"_s;
    QTest::newRow("no_proxy IPv6 in brackets")
            << u"http://[::1]:8080/"_s << Environment {{"http_proxy", p}, {"no_proxy", u"[::1]"_s}}
            << true << QString() << u"no_proxy"_s;
}

void TestSystemProxy::environment()
{
    QFETCH(QString, url);
    QFETCH(Environment, env);
    QFETCH(bool, set);
    QFETCH(QString, proxy);
    QFETCH(QString, source);

    // The lookup reads the row instead of the real environment, so proxy settings on the machine
    // cannot change the result. A name the row lacks gives a null string.
    const auto answer = ProxyFromEnvironment(
            url, [&env](const char *name) { return env.value(QByteArray(name)); });
    QCOMPARE(answer.has_value(), set);
    // Without an answer there is nothing to read, so the proxy and source columns of such rows go
    // unchecked.
    if (answer) {
        QCOMPARE(answer->proxy, proxy);
        QCOMPARE(answer->source, source);
    }
}

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "tst_systemproxy.moc"
