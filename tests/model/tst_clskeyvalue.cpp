#include "clsKeyValue.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestClsKeyValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void add_data();
    void add();
    void emptyAndReset();
    void outOfRangeLeavesOutputs();
    void duplicateKeysKeepOrder();
    void overflowLeavesListUnchanged();
};

void TestClsKeyValue::add_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain pair") << u"a=b"_s << true << u"a"_s << u"b"_s;
    QTest::newRow("empty value") << u"ab="_s << true << u"ab"_s << QString();
    QTest::newRow("empty key") << u"=ab"_s << true << QString() << u"ab"_s;
    QTest::newRow("two characters") << u"a="_s << false << QString() << QString();
    QTest::newRow("two characters inside spaces")
            << u"   a=   "_s << false << QString() << QString();
    QTest::newRow("two equals signs") << u"a=b=c"_s << false << QString() << QString();
    QTest::newRow("value ending in equals") << u"sig=abc="_s << false << QString() << QString();
    QTest::newRow("no equals") << u"abc"_s << false << QString() << QString();
    QTest::newRow("empty") << QString() << false << QString() << QString();
    QTest::newRow("spaces kept in key and value") << u" k = v "_s << true << u" k "_s << u" v "_s;
    QTest::newRow("trailing CR LF kept") << u"a=1\r\n"_s << true << u"a"_s << u"1\r\n"_s;
    QTest::newRow("CR LF counts toward the length") << u"a=\r\n"_s << true << u"a"_s << u"\r\n"_s;
    QTest::newRow("escapes not decoded") << u"q=a%20b+c"_s << true << u"q"_s << u"a%20b+c"_s;
    QTest::newRow("non-ASCII pair") << u"名前=値"_s << true << u"名前"_s << u"値"_s;
    // Only U+0020 is trimmed, so an ideographic space is data and counts toward the length.
    QTest::newRow("ideographic space counts") << u"\u3000a="_s << true << u"\u3000a"_s << QString();
    QTest::newRow("equals case-sensitive split only") << u"A=a"_s << true << u"A"_s << u"a"_s;
}

void TestClsKeyValue::add()
{
    QFETCH(QString, input);
    QFETCH(bool, added);
    QFETCH(QString, key);
    QFETCH(QString, value);

    clsKeyValue list;
    const QString before = input;
    list.Add(input);
    QCOMPARE(input, before);
    QCOMPARE(list.Count(), qint16(added ? 1 : 0));
    QString k = u"untouched"_s;
    QString v = u"untouched"_s;
    QCOMPARE(list.GetKeyValue(0, k, v), added);
    if (added) {
        QCOMPARE(k, key);
        QCOMPARE(v, value);
    }
}

void TestClsKeyValue::emptyAndReset()
{
    clsKeyValue list;
    QString k;
    QString v;
    QCOMPARE(list.Count(), qint16(0));
    QVERIFY(!list.GetKeyValue(0, k, v));
    list.Init(); // harmless on an empty list
    list.Add(u"a=1"_s);
    list.Add(u"b=2"_s);
    QCOMPARE(list.Count(), qint16(2));
    list.Init();
    QCOMPARE(list.Count(), qint16(0));
    QVERIFY(!list.GetKeyValue(0, k, v));
    list.Add(u"c=3"_s);
    QVERIFY(list.GetKeyValue(0, k, v));
    QCOMPARE(k, u"c"_s);
    QVERIFY(!list.GetKeyValue(1, k, v));
}

void TestClsKeyValue::outOfRangeLeavesOutputs()
{
    clsKeyValue list;
    list.Add(u"a=1"_s);
    for (qint16 itemNo : {qint16(-1), qint16(1), qint16(32767), qint16(-32768)}) {
        QString k = u"keep-k"_s;
        QString v = u"keep-v"_s;
        QVERIFY2(!list.GetKeyValue(itemNo, k, v), qPrintable(QString::number(itemNo)));
        QCOMPARE(k, u"keep-k"_s);
        QCOMPARE(v, u"keep-v"_s);
    }
}

void TestClsKeyValue::duplicateKeysKeepOrder()
{
    clsKeyValue list;
    list.Add(u"k=first"_s);
    list.Add(u"k=second"_s);
    QCOMPARE(list.Count(), qint16(2));
    QString k;
    QString v;
    QVERIFY(list.GetKeyValue(0, k, v));
    QCOMPARE(v, u"first"_s);
    QVERIFY(list.GetKeyValue(1, k, v));
    QCOMPARE(k, u"k"_s);
    QCOMPARE(v, u"second"_s);
}

void TestClsKeyValue::overflowLeavesListUnchanged()
{
    clsKeyValue list;
    for (int i = 0; i < 32767; ++i)
        list.Add(u"k=%1"_s.arg(i));
    QCOMPARE(list.Count(), qint16(32767));
    QVERIFY(!list.overflowed());
    list.Add(u"k=last"_s);
    QVERIFY(list.overflowed());
    QCOMPARE(list.Count(), qint16(32767));
    QString k;
    QString v;
    QVERIFY(list.GetKeyValue(32766, k, v));
    QCOMPARE(v, u"32766"_s);
    QVERIFY(!list.GetKeyValue(32767, k, v));
    QCOMPARE(v, u"32766"_s);
    // Dropped input never reaches the limit check.
    list.Add(u"no pair"_s);
    QCOMPARE(list.Count(), qint16(32767));
    // The flag lasts until the list starts over.
    QVERIFY(list.overflowed());
    list.Init();
    QVERIFY(!list.overflowed());
    list.Add(u"k=again"_s);
    QCOMPARE(list.Count(), qint16(1));
    QVERIFY(!list.overflowed());
}

QTEST_GUILESS_MAIN(TestClsKeyValue)
#include "tst_clskeyvalue.moc"
