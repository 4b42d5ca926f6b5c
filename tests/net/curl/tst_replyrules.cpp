/*
 * Runs header blocks through the reply rules as plain bytes, with no transfer behind them. The
 * table gives each block its expected verdict: the kind, the reason, the offending header as text
 * and, for accepted blocks, how the body is framed and which codings to undo. A separate test
 * feeds single lines into one Headers object to check what is kept and what a new status line
 * clears.
 */
#include "curl/ReplyRules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Kind = Outcome::Kind;
using Reason = Outcome::Reason;

// Every rule a header block must keep, straight from its lines: what the transfer feeds
// libcurl's lines into, and what the fuzzer runs on.
class TestReplyRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void block_data();
    void block();
    void linesAreReadOnce();
};

namespace {

// The body limit, 1,048,576 bytes; the "announced past the limit" row names exactly one byte more.
constexpr qint64 kLimit = 1024 * 1024;

// Passed to the rules as the test for an acceptable content coding. The comparison is exact, so
// the row with GZIP needs the name in lower case by the time it gets here. Identity is not listed,
// yet a row containing it must pass.
bool offered(const QByteArray &coding)
{
    return coding == "gzip" || coding == "deflate" || coding == "x-gzip";
}

// Each header must bring its own CRLF; the one added last forms the blank line that closes the
// block.
QByteArray reply(const QByteArray &headers)
{
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n";
}

} // namespace

void TestReplyRules::block_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<qint64>("frameLength");
    QTest::addColumn<QByteArrayList>("codings"); ///< to undo, in order
    QTest::addColumn<QByteArray>("transferCoding");

    const QByteArrayList none;
    // Takes headers only and wraps them itself. A frame of -1 means no frame length is expected,
    // which holds even for the plain row with Content-Length: 3.
    const auto ok = [](const char *tag, const QByteArray &headers, QByteArrayList codings = {},
                            const QByteArray &packed = {}, qint64 frame = -1) {
        QTest::newRow(tag) << reply(headers) << Kind::None << Reason::None << QString() << frame
                           << codings << packed;
    };
    // Takes the complete block, so callers wrap their headers with reply(). The last three values
    // only fill the columns, as block() does not compare them for a refused block.
    const auto broken = [&none](const char *tag, const QByteArray &block, Reason reason,
                                const QString &raw = {}) {
        QTest::newRow(tag) << block << Kind::BrokenReply << reason << raw << qint64(-1) << none
                           << QByteArray();
    };

    ok("plain", "Content-Type: text/plain\r\nContent-Length: 3\r\n");
    ok("nothing but the status line", "");
    // Repeats are compared as numbers: 3, 003 and 3 agree, so this is no conflict.
    ok("the same length twice, leading zeros", "Content-Length: 3\r\nContent-Length: 003, 3\r\n");
    // The one row with a frame length: identity leaves the body unpacked and unchunked, and the 10
    // from Content-Length marks its end.
    ok("identity frames the body by its length",
            "Transfer-Encoding: identity\r\nContent-Length: 10\r\n", {}, {}, 10);
    // Chunked is taken off as framing, which leaves gzip as the transfer coding still to undo.
    ok("chunked last", "Transfer-Encoding: gzip, chunked\r\n", {}, "gzip");
    ok("chunked named twice is chunked once", "Transfer-Encoding: chunked, chunked\r\n");
    ok("chunked in two headers", "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n");
    ok("one content coding", "Content-Encoding: gzip\r\n", {"gzip"});
    // The header lists codings in the order they were applied, so gzip, applied last, comes off
    // first; identity changes nothing and drops out.
    ok("stacked codings are undone last first", "Content-Encoding: deflate, identity, gzip\r\n",
            {"gzip", "deflate"});
    ok("stacked over two headers", "Content-Encoding: deflate\r\nContent-Encoding: GZIP\r\n",
            {"gzip", "deflate"});
    ok("the same Location twice", "Location: /a.php\r\nLocation: /a.php\r\n");
    // libcurl 7.88 stops at this line before any callback sees it; the rules read it.
    ok("first header line folded", "  X-Folded: a\r\nContent-Length: 3\r\n");
    // The 23 digits exceed the 64-bit maximum of 9,223,372,036,854,775,807. The verdict is neither
    // BadLength nor TooLarge.
    ok("too large for 64 bits reads as no length", "Content-Length: 99999999999999999999999\r\n");
    // 99,999,999,999 is far beyond kLimit, but with chunked the announced length does not decide
    // where the body ends.
    ok("large but chunked: the body is counted as it comes",
            "Content-Length: 99999999999\r\nTransfer-Encoding: chunked\r\n");

    broken("length not a number", reply("Content-Length: abc\r\n"), Reason::BadLength,
            u"Content-Length: abc"_s);
    broken("negative length", reply("Content-Length: -1\r\n"), Reason::BadLength,
            u"Content-Length: -1"_s);
    // The reported text joins the values of a repeated header with a comma, so two lines of 3 and
    // 5 read as "3, 5".
    broken("two lengths that differ", reply("Content-Length: 3\r\nContent-Length: 5\r\n"),
            Reason::ConflictingLength, u"Content-Length: 3, 5"_s);
    broken("two lengths in one header", reply("Content-Length: 3, 4\r\n"),
            Reason::ConflictingLength, u"Content-Length: 3, 4"_s);
    broken("two different Locations", reply("Location: /a.php\r\nLocation: /b.php\r\n"),
            Reason::TwoLocations);
    broken("chunked before identity", reply("Transfer-Encoding: chunked, identity\r\n"),
            Reason::ChunkedNotLast, u"Transfer-Encoding: chunked, identity"_s);
    broken("chunked in two headers, not last",
            reply("Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n"),
            Reason::ChunkedNotLast, u"Transfer-Encoding: chunked, gzip"_s);
    broken("unknown transfer coding", reply("Transfer-Encoding: x-vantrel\r\n"),
            Reason::UnknownTransferCoding, u"Transfer-Encoding: x-vantrel"_s);
    // Each packing is known by itself, but the verdict has room for a single transfer coding
    // besides chunked.
    broken("two packing transfer codings", reply("Transfer-Encoding: gzip, deflate, chunked\r\n"),
            Reason::UnknownTransferCoding, u"Transfer-Encoding: gzip, deflate, chunked"_s);
    broken("compression not asked for", reply("Content-Encoding: compress\r\n"),
            Reason::UnknownCompression, u"Content-Encoding: compress"_s);
    broken("one of the stacked codings unknown", reply("Content-Encoding: gzip, br\r\n"),
            Reason::UnknownCompression, u"Content-Encoding: gzip, br"_s);
    // All six codings are ones offered() accepts, so it is their number that gets the block
    // refused.
    broken("more stacked codings than curl takes",
            reply("Content-Encoding: gzip, gzip, gzip, gzip, gzip, gzip\r\n"),
            Reason::UnknownCompression, u"Content-Encoding: gzip, gzip, gzip, gzip, gzip, gzip"_s);
    broken("lone CR inside a header line", reply("X-Odd: a\rb\r\n"), Reason::LoneCr);
    // The 400 lines add up to only about 6 KB, so this row tests the count. The next one reaches
    // the same reason by size, with a single line.
    QByteArray flood;
    for (int i = 0; i < 400; ++i)
        flood += "X-Flood-" + QByteArray::number(i) + ": x\r\n";
    broken("four hundred header lines", reply(flood), Reason::TooManyHeaders);
    broken("one header line of 300 KiB", reply("X-Big: " + QByteArray(300 * 1024, 'x') + "\r\n"),
            Reason::TooManyHeaders);

    QTest::newRow("announced past the limit")
            << reply("Content-Length: 1048577\r\n") << Kind::TooLarge << Reason::BodyAnnounced
            << u"Content-Length: 1048577"_s << qint64(-1) << none << QByteArray();
    // Given without reply(), which would put a valid HTTP status line in front.
    QTest::newRow("not HTTP at all")
            << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << Kind::NotHttp << Reason::None << QString()
            << qint64(-1) << none << QByteArray();
}

void TestReplyRules::block()
{
    QFETCH(QByteArray, block);
    QFETCH(Kind, kind);
    QFETCH(Reason, reason);
    QFETCH(QString, raw);
    QFETCH(qint64, frameLength);
    QFETCH(QByteArrayList, codings);
    QFETCH(QByteArray, transferCoding);

    const ReplyRules::Verdict v = ReplyRules::checkBlock(block, &offered, kLimit);
    QCOMPARE(v.kind, kind);
    QCOMPARE(v.reason, reason);
    QCOMPARE(v.raw, raw);
    // A refused block is not used further, so its framing and codings are left unchecked.
    if (kind == Kind::None) {
        QCOMPARE(v.frameLength, frameLength);
        QCOMPARE(v.contentCodings, codings);
        QCOMPARE(v.transferCoding, transferCoding);
    }
}

// A new status line starts over, so an interim reply leaves nothing behind.
void TestReplyRules::linesAreReadOnce()
{
    ReplyRules::Headers h;
    QVERIFY(ReplyRules::readStatusLine("HTTP/1.1 100 Continue\r\n", h));
    ReplyRules::readHeader("Content-Encoding: gzip", h);
    // The second status line must clear the gzip read after the 100; otherwise the 407 would seem
    // to have a compressed body.
    QVERIFY(ReplyRules::readStatusLine("HTTP/1.1 407 Proxy Authentication Required\r\n", h));
    ReplyRules::readHeader("Proxy-Authenticate: Basic realm=\"x\"", h);
    ReplyRules::readHeader("Proxy-Authenticate: NTLM", h);
    ReplyRules::readHeader("X-Squid-Error: ERR_CACHE_ACCESS_DENIED 0", h);
    // A line without a colon has no name to file it under, and the values checked below must come
    // out as if it had not been read.
    ReplyRules::readHeader("no colon here", h);
    QCOMPARE(h.status, 407);
    QCOMPARE(h.reason, QByteArray("Proxy Authentication Required"));
    QVERIFY(h.contentEncodings.isEmpty());
    // Only the scheme word is kept, without the realm, in the order the headers came.
    QCOMPARE(h.proxySchemes, QStringList({u"Basic"_s, u"NTLM"_s}));
    QCOMPARE(h.proxyMarker, QByteArray("X-Squid-Error: ERR_CACHE_ACCESS_DENIED 0"));
    // Comes last, after h has been compared, so a refused line cannot disturb the checks above.
    QVERIFY(!ReplyRules::readStatusLine("SSH-2.0-OpenSSH_9.2", h));
}

QTEST_GUILESS_MAIN(TestReplyRules)
#include "tst_replyrules.moc"
