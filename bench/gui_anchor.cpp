// Linked into a copy of the launcher so that it loads Qt Gui and Widgets at start, as a
// launcher with the window built in would; nothing calls it.
#include <QWidget>

extern const QMetaObject *const vantrelWidgetsAnchor;
const QMetaObject *const vantrelWidgetsAnchor = &QWidget::staticMetaObject;
