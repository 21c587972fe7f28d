#pragma once

#include <QFont>
#include <QFontDialog>

namespace zelk::platform {

// Qt's font dialog as the settings pane opens it: always Qt's own (so that
// it speaks the window's language and looks the same on every desktop),
// and when another family is chosen it keeps the weight and slant chosen so
// far. Qt's dialog looks for the old style's name in the new family and,
// not finding it, takes the family's first style, which for DejaVu Sans is
// "Oblique": the list would turn italic without the user asking.
class FontDialog final : public QFontDialog
{
    Q_OBJECT

public:
    explicit FontDialog(const QFont &initial, QWidget *parent = nullptr);

    // The style of `family` that comes nearest to `like` (its weight and
    // slant), as the font matcher picks it; empty when the family has none
    // of its own to offer.
    static QString nearestStyle(const QString &family, const QFont &like);

private:
    void fontChanged(const QFont &font);

    QFont m_last;
    bool m_adjusting = false;
};

} // namespace zelk::platform
