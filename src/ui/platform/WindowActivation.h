#pragma once

#include <QString>

class QWidget;

namespace zelk::platform {

// Brings `window` to the front with the keyboard focus, as the desktop's
// activation allows it for `startupId` (the token the caller got from the
// desktop, empty when none): on X11 the window manager is asked through
// _NET_ACTIVE_WINDOW with the token's time, and the token's launch feedback
// ends; elsewhere the toolkit asks its own way.
void bringToFront(QWidget *window, const QString &startupId);

} // namespace zelk::platform
