#include "NoProxy.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// curl reads addresses with inet_pton: four decimal parts of 0 to 255, no leading zeros.
std::optional<quint32> ipv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0'))
            return std::nullopt;
        if (!std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        const uint value = part.toUInt();
        if (value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    return address;
}

using Ipv6 = std::array<quint8, 16>;

// inet_pton's IPv6: up to eight groups of one to four hex digits, one "::" for a run of
// zeros, and the last 32 bits perhaps as an IPv4 address. No zone ("%eth0").
std::optional<Ipv6> ipv6(QStringView text)
{
    const qsizetype gap = text.indexOf(u"::");
    if (gap >= 0 && text.indexOf(u"::", gap + 1) >= 0)
        return std::nullopt;
    const auto groups = [](QStringView part, std::vector<quint16> &out, bool last) {
        if (part.isEmpty())
            return true;
        const QList<QStringView> fields = part.split(u':');
        for (qsizetype i = 0; i < fields.size(); ++i) {
            const QStringView field = fields[i];
            if (last && i == fields.size() - 1 && field.contains(u'.')) {
                const auto v4 = ipv4(field);
                if (!v4)
                    return false;
                out.push_back(quint16(*v4 >> 16));
                out.push_back(quint16(*v4 & 0xffff));
                continue;
            }
            if (field.isEmpty() || field.size() > 4
                    || !std::all_of(field.begin(), field.end(), [](QChar c) {
                           return QStringView(u"0123456789abcdefABCDEF").contains(c);
                       }))
                return false;
            out.push_back(quint16(field.toUInt(nullptr, 16)));
        }
        return true;
    };
    std::vector<quint16> head, tail;
    if (gap < 0) {
        if (!groups(text, head, true) || head.size() != 8)
            return std::nullopt;
    } else if (!groups(text.left(gap), head, false) || !groups(text.mid(gap + 2), tail, true)
            || head.size() + tail.size() > 7) {
        return std::nullopt;
    }
    head.resize(8 - tail.size(), 0);
    head.insert(head.end(), tail.begin(), tail.end());
    Ipv6 address {};
    for (size_t i = 0; i < 8; ++i) {
        address[2 * i] = quint8(head[i] >> 8);
        address[2 * i + 1] = quint8(head[i] & 0xff);
    }
    return address;
}

// The "/bits" suffix as C's atoi reads it: blanks, a sign, digits, anything after ignored.
// Unsigned, as curl stores it, so that a negative count is out of range.
uint prefixBits(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < 1'000'000; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return uint(negative ? -value : value);
}

bool matchesIpv4(quint32 host, QStringView entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    const uint bits = slash < 0 ? 0 : prefixBits(entry.mid(slash + 1));
    const auto network = ipv4(slash < 0 ? entry : entry.left(slash));
    if (bits > 32 || !network)
        return false;
    if (bits == 0 || bits == 32)
        return host == *network;
    const quint32 mask = 0xffffffffu << (32 - bits);
    return (host & mask) == (*network & mask);
}

bool matchesIpv6(const Ipv6 &host, QStringView entry)
{
    const qsizetype slash = entry.indexOf(u'/');
    uint bits = slash < 0 ? 0 : prefixBits(entry.mid(slash + 1));
    const auto network = ipv6(slash < 0 ? entry : entry.left(slash));
    if (bits == 0)
        bits = 128;
    if (bits > 128 || !network)
        return false;
    const uint bytes = bits / 8;
    const uint rest = bits % 8;
    if (!std::equal(host.begin(), host.begin() + bytes, network->begin()))
        return false;
    // curl 7.88 inverts this last test, so that a prefix such as fe80::/10 refuses the
    // very addresses it names; here the prefix means what it says.
    const auto mask = quint8(0xff << (8 - rest));
    return rest == 0 || ((host[bytes] ^ (*network)[bytes]) & mask) == 0;
}

bool matchesName(QStringView name, QStringView entry)
{
    if (entry.endsWith(u'.'))
        entry.chop(1);
    if (entry.startsWith(u'.'))
        entry = entry.mid(1);
    if (entry.size() == name.size())
        return entry.compare(name, Qt::CaseInsensitive) == 0;
    return entry.size() < name.size() && name[name.size() - entry.size() - 1] == u'.'
            && name.right(entry.size()).compare(entry, Qt::CaseInsensitive) == 0;
}

} // namespace

bool noProxyMatches(const QString &host, const QString &noProxy)
{
    if (host.isEmpty() || noProxy.isEmpty())
        return false;
    if (noProxy == u"*"_s)
        return true;
    const auto v4 = ipv4(host);
    const auto v6 = host.contains(u':') ? ipv6(host) : std::nullopt;
    QStringView name = host;
    if (!v4 && !v6 && name.endsWith(u'.'))
        name.chop(1);
    // Blanks are space and tab, as C's isblank() says.
    for (QStringView entry : QStringView(noProxy).split(u',')) {
        for (QStringView word : entry.split(u' ')) {
            for (QStringView token : word.split(u'\t')) {
                if (token.isEmpty())
                    continue;
                // An address entry as long as curl's buffer cannot match.
                const bool match = v4 ? token.size() < 128 && matchesIpv4(*v4, token)
                        : v6          ? token.size() < 128 && matchesIpv6(*v6, token)
                                      : matchesName(name, token);
                if (match)
                    return true;
            }
        }
    }
    return false;
}
