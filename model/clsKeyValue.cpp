#include "clsKeyValue.h"

#include <limits>

namespace {

// Only U+0020 counts: a reply's CR LF, tabs and ideographic spaces are data.
qsizetype trimmedLength(QStringView str)
{
    qsizetype first = 0;
    qsizetype last = str.size();
    while (first < last && str.at(first) == u' ')
        ++first;
    while (last > first && str.at(last - 1) == u' ')
        --last;
    return last - first;
}

} // namespace

void clsKeyValue::Init()
{
    // Dropping the entries empties every key and value at once.
    Keys.clear();
    Values.clear();
    m_count = 0;
    m_overflowed = false;
}

void clsKeyValue::Add(const QString &str)
{
    Add(QStringView(str));
}

void clsKeyValue::Add(QStringView str)
{
    if (trimmedLength(str) < 3)
        return;
    // Exactly one "=": two parts when split at every one.
    const qsizetype equals = str.indexOf(u'=');
    if (equals < 0 || str.indexOf(u'=', equals + 1) >= 0)
        return;
    AddItem(str.first(equals).toString(), str.sliced(equals + 1).toString());
}

bool clsKeyValue::GetKeyValue(qint16 itemNo, QString &rKey, QString &rValue) const
{
    if (itemNo < 0 || itemNo > m_count - 1)
        return false;
    rKey = Keys.at(itemNo);
    rValue = Values.at(itemNo);
    return true;
}

void clsKeyValue::AddItem(const QString &key, const QString &value)
{
    if (m_count == std::numeric_limits<qint16>::max()) {
        m_overflowed = true;
        return;
    }
    Keys.append(key);
    Values.append(value);
    ++m_count;
}
