#include "charset/BodyText.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A body read back as text by its charset. The Japanese charsets read the same on every
// system: through ICU on Linux, and through the platform decoder where Qt has no converter
// for them (Windows).
class TestBodyText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void charsets_data();
    void charsets();
    void charsetOf_data();
    void charsetOf();
};

void TestBodyText::charsets_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("chunks");

    const QByteArray a1020(1020, 'a');
    const QString a = QString(1020, u'a');
    const QByteArray kanjiKana = "\x93\xfa\x96\x7b\xb1"; // 日本ｱ in Shift_JIS

    for (const char *name : {"Shift_JIS", "CP932", "windows-31j", "sjis"})
        QTest::addRow("shift_jis named %s", name)
                << QByteArray(name) << kanjiKana << QStringList {u"日本ｱ"_s};
    QTest::newRow("shift_jis windows extensions")
            << QByteArray("Shift_JIS") << QByteArray("\x87\x40\xed\x40\x81\x60\x81\x5f")
            << QStringList {u"①纊～＼"_s};
    QTest::newRow("shift_jis lead byte without its trail")
            << QByteArray("Shift_JIS") << QByteArray("\x81 x") << QStringList {u"\uFFFD x"_s};
    QTest::newRow("euc-jp kanji and half-width katakana")
            << QByteArray("EUC-JP") << QByteArray("\xc6\xfc\xcb\xdc\x8e\xb1")
            << QStringList {u"日本ｱ"_s};
    QTest::newRow("euc-jp wave dash and nec row 13")
            << QByteArray("EUC-JP") << QByteArray("\xa1\xc1\xad\xa1") << QStringList {u"～①"_s};
    QTest::newRow("euc-jp character cut by the end of the body")
            << QByteArray("EUC-JP") << QByteArray("a=\xc6") << QStringList {u"a=\uFFFD"_s};
    QTest::newRow("iso-2022-jp kanji between ascii")
            << QByteArray("ISO-2022-JP") << QByteArray("a=\x1b$B\x46\x7c\x4b\x5c\x1b(B&b=1")
            << QStringList {u"a=日本&b=1"_s};
    QTest::newRow("iso-2022-jp jis roman and katakana")
            << QByteArray("iso-2022-jp") << QByteArray("\x1b(J\\~\x1b(I\x31\x1b(Bz")
            << QStringList {u"¥‾ｱz"_s};
    QTest::newRow("iso-2022-jp line end returns to ascii")
            << QByteArray("ISO-2022-JP") << QByteArray("\x1b$B\x46\x7c\nFz")
            << QStringList {u"日\nFz"_s};
    QTest::newRow("iso-2022-jp escape across a chunk boundary")
            << QByteArray("ISO-2022-JP") << (a1020 + "xyz\x1b$B\x46\x7c\x1b(B")
            << QStringList {a + u"xyz"_s, u"日"_s};
    QTest::newRow("iso-2022-jp character across a chunk boundary") << QByteArray(
            "ISO-2022-JP") << (a1020 + "\x1b$B\x46\x7c\x1b(B") << QStringList {a, u"日"_s};
    QTest::newRow("iso-2022-jp unknown escape sequence")
            << QByteArray("ISO-2022-JP") << QByteArray("\x1b(Zx") << QStringList {u"\uFFFD(Zx"_s};
    QTest::newRow("iso-2022-jp jis x 0212 escape keeps the set")
            << QByteArray("ISO-2022-JP") << QByteArray("\x1b$B\x46\x7c\x1b$(D\x46\x7c\x1b(B")
            << QStringList {u"日\uFFFD日"_s};
    QTest::newRow("iso-2022-jp eight-bit byte")
            << QByteArray("ISO-2022-JP") << QByteArray("a\xa0z") << QStringList {u"a\uFFFDz"_s};
    QTest::newRow("iso-2022-jp character cut by the end of the body")
            << QByteArray("ISO-2022-JP") << QByteArray("\x1b$B\x46") << QStringList {u"\uFFFD"_s};
    QTest::newRow("invalid shift_jis byte")
            << QByteArray("Shift_JIS") << (QByteArray("a\xa0") + "b")
            << QStringList {u"a\uFFFDb"_s};
    QTest::newRow("shift_jis character cut by the end of the body")
            << QByteArray("Shift_JIS") << QByteArray("a=1\x93") << QStringList {u"a=1\uFFFD"_s};
    QTest::newRow("invalid euc-jp byte")
            << QByteArray("EUC-JP") << (QByteArray("a\xff") + "b") << QStringList {u"a\uFFFDb"_s};
    // Charsets beyond the Japanese ones, named as a Content-Type names them.
    QTest::newRow("invalid utf-8 bytes") << QByteArray("UTF-8") << (QByteArray("a\xff") + "b\xc3(")
                                         << QStringList {u"a\uFFFDb\uFFFD("_s};
    QTest::newRow("utf-8 character cut by the end of the body")
            << QByteArray("UTF-8") << QByteArray("a=1\xe3") << QStringList {u"a=1\uFFFD"_s};
    QTest::newRow("utf-16 without a byte-order mark is big-endian")
            << QByteArray("utf-16") << QByteArray("\0a\0=\x65\xe5", 6) << QStringList {u"a=日"_s};
    QTest::newRow("utf-16 with a little-endian byte-order mark")
            << QByteArray("UTF-16") << QByteArray("\xff\xfe\x61\0=\0\xe5\x65", 8)
            << QStringList {u"a=日"_s};
}

void TestBodyText::charsets()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, chunks);

    BodyText text;
    text.setBody(body, charset);
    QStringList read;
    for (QString chunk; !(chunk = text.nextChunk(1024)).isEmpty();)
        read.append(chunk);
    QCOMPARE(read, chunks);
}

void TestBodyText::charsetOf_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("charset");

    QTest::newRow("no charset") << QByteArray("text/plain") << QByteArray();
    QTest::newRow("after the type")
            << QByteArray("text/plain; charset=UTF-8") << QByteArray("UTF-8");
    QTest::newRow("name kept as written")
            << QByteArray("text/plain; charset=utf-16") << QByteArray("utf-16");
    QTest::newRow("quoted name") << QByteArray("text/plain; charset=\"shift_jis\"")
                                 << QByteArray("shift_jis");
    QTest::newRow("name of the parameter in any case")
            << QByteArray("text/plain;CharSet=EUC-JP") << QByteArray("EUC-JP");
    QTest::newRow("among other parameters, blanks around")
            << QByteArray("text/plain; format=flowed ;  charset=UTF-8 ; delsp=yes")
            << QByteArray("UTF-8");
    QTest::newRow("a value that only looks like one")
            << QByteArray("text/plain; x-charset=UTF-8") << QByteArray();
    QTest::newRow("empty value") << QByteArray("text/plain; charset=") << QByteArray();
}

void TestBodyText::charsetOf()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, charset);
    QCOMPARE(BodyText::charsetOf(contentType), charset);
}

QTEST_GUILESS_MAIN(TestBodyText)
#include "tst_bodytext.moc"
