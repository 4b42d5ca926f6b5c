#pragma once

class QCoreApplication;

/// Installs Qt's own Japanese texts (context menus, standard dialogs) into @p app, whatever
/// the system's language. Looks in a "translations" folder beside the executable first, as
/// a Windows installation has it, then in Qt's own translation folder. Returns whether the
/// texts were found.
bool installQtJapanese(QCoreApplication &app);
