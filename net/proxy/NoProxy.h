#pragma once

#include <QString>

/// Whether the no_proxy value @p noProxy exempts @p host (a URL's host, IPv6 without
/// brackets), by curl 7.88's rules: "*" alone exempts every host; otherwise entries split
/// at commas and blanks. A name matches an entry equal to it or ending it at a dot, in any
/// case, a leading and a trailing dot on either side ignored. An IPv4 or IPv6 address
/// matches an address entry, whole or with a "/bits" prefix; a name entry never matches
/// an address, nor a partial one such as ".0.0.1".
bool noProxyMatches(const QString &host, const QString &noProxy);
