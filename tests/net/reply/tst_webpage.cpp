/*
 * Feeds raw bodies to WebPage::isDocument() and WebPage::title() and compares the results. The
 * first set of rows settles what may stand before the opening tag and which tags make a body a
 * page; the second settles how a title is found, decoded and tidied. Both functions work on the
 * bytes they are given, so no network or event loop is involved.
 */
#include "reply/WebPage.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Which bodies are web pages, from their bytes alone, and what the page calls itself.
class TestWebPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isDocument_data();
    void isDocument();
    void title_data();
    void title();
};

// The rows fall into two halves: bodies that are pages, then bodies that are not. Blanks, a
// byte-order mark, closed comments and an XML declaration may come first; after them the first tag
// decides.
void TestWebPage::isDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("page");

    QTest::newRow("doctype") << QByteArray("<!DOCTYPE html><p>x=1</p>") << true;
    QTest::newRow("doctype in lower case") << QByteArray("<!doctype html>") << true;
    QTest::newRow("html") << QByteArray("<html lang=\"ja\">") << true;
    QTest::newRow("HTML in upper case") << QByteArray("<HTML>") << true;
    QTest::newRow("head") << QByteArray("<head><title>t</title></head>") << true;
    QTest::newRow("body") << QByteArray("<Body>a=1&b=2</Body>") << true;
    QTest::newRow("meta refresh") << QByteArray(
            "<meta http-equiv=\"refresh\" content=\"0;url=/login?a=1&b=2\">")
                                  << true;
    QTest::newRow("title") << QByteArray("<title>Login</title>") << true;
    QTest::newRow("script redirect")
            << QByteArray("<script>location.href='/portal?x=1&y=2'</script>") << true;
    // The end of the body ends a tag name as well as > or a blank does. Compare <html5 below,
    // where the name goes on and no longer matches.
    QTest::newRow("tag name cut by the end of the body") << QByteArray("<html") << true;
    QTest::newRow("self-closing meta") << QByteArray("<meta/>") << true;
    QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF<html>") << true;
    QTest::newRow("blanks in front") << QByteArray(" \t\r\n\f<html>") << true;
    // Comments and blanks are skipped repeatedly, and <!----> counts as a complete, empty comment.
    QTest::newRow("comments in front") << QByteArray("<!-- a=1&b=2 -->\n<!---->  <html>") << true;
    QTest::newRow("byte-order mark, blanks and a comment")
            << QByteArray("\xEF\xBB\xBF\r\n<!-- x -->\r\n<!DOCTYPE HTML>") << true;
    QTest::newRow("XML declaration, then XHTML") << QByteArray(
            "<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0\">")
                                                 << true;
    // The length is given because the text holds NUL bytes, at which QByteArray would otherwise
    // stop: 2 bytes of mark plus 6 characters of 2 bytes make 14.
    QTest::newRow("UTF-16LE with its mark") << QByteArray("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14) << true;
    QTest::newRow("UTF-16BE with its mark") << QByteArray("\xFE\xFF\0<\0b\0o\0d\0y\0>", 14) << true;

    QTest::newRow("key=value pairs") << QByteArray("result=OK&date=2026-12-18") << false;
    QTest::newRow("empty body") << QByteArray() << false;
    QTest::newRow("blanks only") << QByteArray(" \r\n") << false;
    QTest::newRow("a value holding HTML") << QByteArray("msg=<html>hi</html>") << false;
    // It starts with a tag, but b is not one of the names that mark a page.
    QTest::newRow("a pair after blanks") << QByteArray("\r\n<b>=1") << false;
    QTest::newRow("another tag first") << QByteArray("<div><html>") << false;
    // "header" begins with "head"; the whole name has to match, not its start.
    QTest::newRow("a tag that only starts like one") << QByteArray("<header>") << false;
    QTest::newRow("a name that only starts like one") << QByteArray("<html5=yes&a=1") << false;
    QTest::newRow("doctype of another kind") << QByteArray("<!DOCTYPE svg>") << false;
    // The comment runs to the end of the body, so the <html> is part of it and does not count.
    QTest::newRow("comment never closed") << QByteArray("<!-- <html>") << false;
    QTest::newRow("XML declaration never closed") << QByteArray("<?xml <html>") << false;
    QTest::newRow("XML declaration, then other XML")
            << QByteArray("<?xml version=\"1.0\"?><result>ok</result>") << false;
    // The literal is split because a is a hex digit: in one piece, \xBF would swallow it and the
    // bytes would change.
    QTest::newRow("byte-order mark, then pairs") << QByteArray("\xEF\xBB\xBF"
                                                               "a=1")
                                                 << false;
    QTest::newRow("plain text") << QByteArray("Service Unavailable") << false;
}

void TestWebPage::isDocument()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, page);
    QCOMPARE(WebPage::isDocument(body), page);
}

// An empty charset means that none was given, and the body is then read as UTF-8. An empty
// expected title covers both a missing title and a blank one.
void TestWebPage::title_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("title");

    const QByteArray none;
    QTest::newRow("plain") << QByteArray("<html><title>Login</title></html>") << none << u"Login"_s;
    QTest::newRow("UTF-8 by default")
            << QByteArray("<title>ログイン</title>") << none << u"ログイン"_s;
    // Expects the same text as the UTF-8 row from different bytes, so it passes only if the
    // charset is used.
    QTest::newRow("Shift_JIS by the charset")
            << QByteArray("<title>\x83\x8D\x83\x4F\x83\x43\x83\x93</title>")
            << QByteArray("Shift_JIS") << u"ログイン"_s;
    QTest::newRow("EUC-JP by the charset")
            << QByteArray("<title>\xC6\xFC\xCB\xDC</title>") << QByteArray("EUC-JP") << u"日本"_s;
    QTest::newRow("tag in any case, with attributes")
            << QByteArray("<TITLE lang=\"en\">Portal</Title >") << none << u"Portal"_s;
    QTest::newRow("lines and blanks joined on one line")
            << QByteArray("<title>\r\n  Hotel\n\tGuest   Wi-Fi \r\n</title>") << none
            << u"Hotel Guest Wi-Fi"_s;
    // Decimal 26085 and hex 672C are the code points of the two Japanese characters expected. A
    // name that is not known and the number 0 are left as they were written.
    QTest::newRow("character references") << QByteArray(
            "<title>A &amp; B &lt;1&gt; &quot;q&quot; &#26085;&#x672C; &bogus; &#0;</title>")
                                          << none << u"A & B <1> \"q\" 日本 &bogus; &#0;"_s;
    // Only the escape character is replaced, by U+FFFD; the [2J after it is harmless as plain text
    // and stays.
    QTest::newRow("control characters made printable")
            << QByteArray("<title>a\x1b[2Jb</title>") << none << u"a\uFFFD[2Jb"_s;
    // Without a closing tag the title runs to the end of the body.
    QTest::newRow("no closing tag") << QByteArray("<title>Cut") << none << u"Cut"_s;
    QTest::newRow("only the first title")
            << QByteArray("<title>One</title><title>Two</title>") << none << u"One"_s;
    QTest::newRow("no title") << QByteArray("<html><body>x</body></html>") << none << QString();
    QTest::newRow("empty title") << QByteArray("<title> </title>") << none << QString();
    QTest::newRow("a tag that only starts like it")
            << QByteArray("<titlebar>x</titlebar>") << none << QString();
    // The ellipsis counts towards the limit: kMaxTitle - 1 letters plus the ellipsis make
    // kMaxTitle characters. The 300 letters must stay above kMaxTitle, or nothing would be cut.
    QTest::newRow("long title cut") << "<title>" + QByteArray(300, 'x') + "</title>" << none
                                    << QString(WebPage::kMaxTitle - 1, u'x') + u'…';
}

void TestWebPage::title()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, charset);
    QFETCH(QString, title);
    QCOMPARE(WebPage::title(body, charset), title);
}

QTEST_GUILESS_MAIN(TestWebPage)
#include "tst_webpage.moc"
