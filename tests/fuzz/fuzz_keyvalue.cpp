// libFuzzer target: one reply part, or a whole reply split at "&", into the list.
#include "clsKeyValue.h"

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

qsizetype TrimmedLength(const QString &s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first] == u' ')
        ++first;
    while (last > first && s[last - 1] == u' ')
        --last;
    return last - first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString copy = input;

    clsKeyValue one;
    one.Add(input);
    Require(input == copy, "Add changed its argument");
    QString key = QStringLiteral("k0");
    QString value = QStringLiteral("v0");
    Require(!one.GetKeyValue(-1, key, value) && !one.GetKeyValue(one.Count(), key, value),
            "read outside the list answered true");
    Require(key == QStringLiteral("k0") && value == QStringLiteral("v0"),
            "a failed read changed its outputs");
    const bool wellFormed = input.count(u'=') == 1 && TrimmedLength(input) >= 3;
    Require(one.Count() == (wellFormed ? 1 : 0), "kept what it should drop, or the reverse");
    if (wellFormed) {
        Require(one.GetKeyValue(0, key, value), "the one item cannot be read");
        Require(key + u'=' + value == input, "the item is not the input split at \"=\"");
    }

    clsKeyValue list;
    qint16 expected = 0;
    for (const QString &part : input.split(u'&')) {
        list.Add(part);
        expected += part.count(u'=') == 1 && TrimmedLength(part) >= 3;
    }
    Require(list.Count() == expected, "Count does not match the parts added");
    for (qint16 i = 0; i < list.Count(); ++i) {
        Require(list.GetKeyValue(i, key, value), "an item inside Count cannot be read");
        Require(!key.contains(u'=') && !value.contains(u'='), "an item holds \"=\"");
        Require(!key.contains(u'&') && !value.contains(u'&'), "an item holds \"&\"");
    }
    Require(!list.GetKeyValue(list.Count(), key, value), "the item after Count can be read");
    list.Init();
    Require(list.Count() == 0 && !list.GetKeyValue(0, key, value), "Init left items behind");
    return 0;
}
