// libFuzzer target: one reply part, or a whole reply split at "&", into the list.
#include "Require.h"
#include "clsKeyValue.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

qsizetype trimmedLength(const QString &s)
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
    require(input == copy, "Add changed its argument");
    QString key = QStringLiteral("k0");
    QString value = QStringLiteral("v0");
    require(!one.GetKeyValue(-1, key, value) && !one.GetKeyValue(one.Count(), key, value),
            "read outside the list answered true");
    require(key == QStringLiteral("k0") && value == QStringLiteral("v0"),
            "a failed read changed its outputs");
    const bool wellFormed = input.count(u'=') == 1 && trimmedLength(input) >= 3;
    require(one.Count() == (wellFormed ? 1 : 0), "kept what it should drop, or the reverse");
    if (wellFormed) {
        require(one.GetKeyValue(0, key, value), "the one item cannot be read");
        require(key + u'=' + value == input, "the item is not the input split at \"=\"");
    }

    clsKeyValue list;
    qint16 expected = 0;
    for (const QString &part : input.split(u'&')) {
        list.Add(part);
        expected += part.count(u'=') == 1 && trimmedLength(part) >= 3;
    }
    require(list.Count() == expected, "Count does not match the parts added");
    for (qint16 i = 0; i < list.Count(); ++i) {
        require(list.GetKeyValue(i, key, value), "an item inside Count cannot be read");
        require(!key.contains(u'=') && !value.contains(u'='), "an item holds \"=\"");
        require(!key.contains(u'&') && !value.contains(u'&'), "an item holds \"&\"");
    }
    require(!list.GetKeyValue(list.Count(), key, value), "the item after Count can be read");
    list.Init();
    require(list.Count() == 0 && !list.GetKeyValue(0, key, value), "Init left items behind");
    return 0;
}
