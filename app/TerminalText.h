#pragma once

#include <QString>
#include <QStringView>

/// @p text as a terminal should show it. Control characters other than tab, CR and LF
/// become visible escapes (C0 and DEL as `\x1b`, C1 as `\u009b`), so a reply cannot move
/// the cursor, retitle the window or answer for the user; and text that does not end with
/// a line end gets CR LF, so the shell's prompt starts on a line of its own.
QString terminalText(const QString &text);

/// The columns @p text takes on a terminal: East Asian wide and fullwidth characters take
/// two, combining marks and format characters none, everything else one.
int displayWidth(QStringView text);
