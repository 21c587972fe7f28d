#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>

class QAction;
class QToolButton;
class QWidget;

namespace zelk {

// Toolbar and navigation symbols, keyed by the symbol-font code point the
// window's design names them by, drawn from the program's own SVGs in the
// palette's button-text colour (its disabled colour for a disabled button),
// whatever style is in force when they are painted.
QIcon glyphIcon(char32_t codePoint);

// The colour glyphs are painted in for a mode, from the application's palette.
QColor glyphColour(QIcon::Mode mode);

// A flat button of a fixed size showing a glyph, with its hint.
QToolButton *glyphButton(QWidget *parent, const char *name, char32_t glyph, const QString &hint, QSize size);

// A button bound to an action shows its own glyph and hint, which win over
// the action's, and follows the action's enabled state.
QToolButton *actionButton(QWidget *parent, const char *name, QAction *action, char32_t glyph, const QString &hint,
                          QSize size);

} // namespace zelk
