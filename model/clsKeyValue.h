#pragma once

#include <QList>
#include <QString>
#include <QStringView>

/// The key/value pairs of one server reply, in the order they arrived.
///
/// Items are added one "key=value" text at a time and read back by position.
/// Keys need not be unique. The list holds at most 32,767 items.
class clsKeyValue
{
public:
    /// Number of items held.
    qint16 Count() const { return m_count; }

    /// Empties the list and clears overflowed().
    void Init();

    /// Adds one item when @p str holds exactly one "=" and, with ordinary spaces
    /// trimmed from both ends, is at least 3 characters long. Anything else is
    /// dropped without a report. Key and value are stored untrimmed.
    /// When the list already holds 32,767 items it stays as it was and overflowed() turns true.
    void Add(const QString &str);
    /// The same, for a part of a reply read in place.
    void Add(QStringView str);

    /// Whether an item found the list full since the last Init(): the overflow error, as a
    /// flag, because an exception thrown from a Qt slot would end the program.
    bool overflowed() const { return m_overflowed; }

    /// Copies item @p itemNo into @p rKey and @p rValue and answers true, or
    /// answers false and leaves both untouched when @p itemNo is out of range.
    bool GetKeyValue(qint16 itemNo, QString &rKey, QString &rValue) const;

private:
    void AddItem(const QString &key, const QString &value);

    qint16 m_count = 0;
    bool m_overflowed = false;
    QList<QString> Keys;
    QList<QString> Values;
};
