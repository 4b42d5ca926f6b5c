#include "TerminalText.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTerminalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminalText_data();
    void terminalText();
    void displayWidth_data();
    void displayWidth();
};

void TestTerminalText::terminalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString error = u"エラーが発生しました。\r\nサーバーに接続を拒否されました。"_s;
    QTest::newRow("failure without a line end") << error << error + u"\r\n"_s;
    QTest::newRow("pairs ending in CR LF") << u"a=1\r\nb=2\r\n"_s << u"a=1\r\nb=2\r\n"_s;
    QTest::newRow("ending in LF") << u"a=1\n"_s << u"a=1\n"_s;
    QTest::newRow("ending in a lone CR") << u"a=1\r"_s << u"a=1\r\r\n"_s;
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("tab kept") << u"a=1\t2\r\n"_s << u"a=1\t2\r\n"_s;
    QTest::newRow("clear screen") << u"a=\x1b[2J\r\n"_s << u"a=\\x1b[2J\r\n"_s;
    QTest::newRow("window title with bell")
            << u"t=\x1b]0;owned\x07\r\n"_s << u"t=\\x1b]0;owned\\x07\r\n"_s;
    QTest::newRow("NUL, backspace and DEL")
            << QStringLiteral(u"a\u0000b\bc\u007f\r\n") << u"a\\x00b\\x08c\\x7f\r\n"_s;
    QTest::newRow("C1 control sequence introducer")
            << u"a=\u009b31m\r\n"_s << u"a=\\u009b31m\r\n"_s;
    QTest::newRow("Japanese and no-break space untouched")
            << u"名前=値\u00a0です\r\n"_s << u"名前=値\u00a0です\r\n"_s;
}

void TestTerminalText::terminalText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::terminalText(text), shown);
}

void TestTerminalText::displayWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");

    QTest::newRow("ASCII") << u"--host"_s << 6;
    QTest::newRow("kana and kanji") << u"接続先のサーバー"_s << 16;
    QTest::newRow("fullwidth brackets and comma") << u"（既定、）"_s << 10;
    QTest::newRow("halfwidth katakana") << u"ｻｰﾊﾞｰ"_s << 5;
    QTest::newRow("combining accent") << u"e\u0301"_s << 1;
    QTest::newRow("kanji outside the BMP") << u"\U00020BB7"_s << 2;
    QTest::newRow("Hangul") << u"한국"_s << 4;
    QTest::newRow("empty") << QString() << 0;
}

void TestTerminalText::displayWidth()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QCOMPARE(::displayWidth(text), columns);
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminaltext.moc"
