#include "clsKeyValue.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestClsKeyValue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void add_data();
    void add();
    void outOfRangeLeavesOutputs();
    void overflowLeavesListUnchanged();
};

void TestClsKeyValue::add_data()
{
    QTest::addColumn<QStringList>("inputs"); ///< each one added in turn
    QTest::addColumn<QStringList>("keys"); ///< of the pairs kept, in order
    QTest::addColumn<QStringList>("values");

    const auto row = [](const char *name, const QStringList &inputs, const QStringList &keys = {},
                             const QStringList &values = {}) {
        QTest::newRow(name) << inputs << keys << values;
    };
    row("nothing added", {});
    row("plain pair", {u"a=b"_s}, {u"a"_s}, {u"b"_s});
    row("empty value", {u"ab="_s}, {u"ab"_s}, {QString()});
    row("empty key", {u"=ab"_s}, {QString()}, {u"ab"_s});
    row("two characters", {u"a="_s});
    row("two characters inside spaces", {u"   a=   "_s});
    row("two equals signs", {u"a=b=c"_s});
    row("value ending in equals", {u"sig=abc="_s});
    row("no equals", {u"abc"_s});
    row("empty", {QString()});
    row("spaces kept in key and value", {u" k = v "_s}, {u" k "_s}, {u" v "_s});
    row("trailing CR LF kept", {u"a=1\r\n"_s}, {u"a"_s}, {u"1\r\n"_s});
    row("CR LF counts toward the length", {u"a=\r\n"_s}, {u"a"_s}, {u"\r\n"_s});
    row("escapes not decoded", {u"q=a%20b+c"_s}, {u"q"_s}, {u"a%20b+c"_s});
    row("non-ASCII pair", {u"名前=値"_s}, {u"名前"_s}, {u"値"_s});
    // Only U+0020 is trimmed, so an ideographic space is data and counts toward the length.
    row("ideographic space counts", {u"\u3000a="_s}, {u"\u3000a"_s}, {QString()});
    row("equals case-sensitive split only", {u"A=a"_s}, {u"A"_s}, {u"a"_s});
    row("two pairs", {u"a=1"_s, u"b=2"_s}, {u"a"_s, u"b"_s}, {u"1"_s, u"2"_s});
    row("duplicate keys keep their order", {u"k=first"_s, u"k=second"_s}, {u"k"_s, u"k"_s},
            {u"first"_s, u"second"_s});
    row("dropped input leaves no gap", {u"a=1"_s, u"a="_s, u"b=2"_s}, {u"a"_s, u"b"_s},
            {u"1"_s, u"2"_s});
}

void TestClsKeyValue::add()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);

    clsKeyValue list;
    QString k;
    QString v;
    QCOMPARE(list.Count(), qint16(0));
    QVERIFY(!list.GetKeyValue(0, k, v));
    list.Init(); // harmless on an empty list
    // The second round shows that Init() starts the list over.
    for (int round = 1; round <= 2; ++round) {
        for (QString input : std::as_const(inputs)) {
            const QString before = input;
            list.Add(input);
            QCOMPARE(input, before);
        }
        QCOMPARE(list.Count(), qint16(keys.size()));
        for (qint16 i = 0; i < keys.size(); ++i) {
            k = u"untouched"_s;
            v = u"untouched"_s;
            QVERIFY(list.GetKeyValue(i, k, v));
            QCOMPARE(k, keys[i]);
            QCOMPARE(v, values[i]);
        }
        QVERIFY(!list.GetKeyValue(qint16(keys.size()), k, v));
        list.Init();
        QCOMPARE(list.Count(), qint16(0));
        QVERIFY(!list.GetKeyValue(0, k, v));
    }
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
