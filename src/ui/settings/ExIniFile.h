#pragma once

#include "core/settings/IniStore.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;

namespace zelk {

// Windows keeps a colour as 0x00BBGGRR, system colours as 0xFF0000nn
// (nn = the system colour index); the settings file stores that form so files
// written by the Windows program keep their meaning. An invalid QColor is
// clNone (0x1FFFFFFF); alpha is not kept.
qint32 toTColor(const QColor &color);
// System colours come from the application palette (0xFF000008, the window
// text colour, is QPalette::WindowText); clNone and clDefault give an
// invalid QColor.
QColor fromTColor(qint32 value);

// The placement of a top-level window as the settings file stores it under
// eight keys. `normal` holds the geometry the window has when neither
// maximised nor minimised.
struct TWindowPlacement
{
    int flags = 0;              // 2: a minimised window comes back maximised
    int showCmd = 1;            // 1 normal, 2 minimised, 3 maximised
    QPoint maxPosition{-1, -1}; // top-left while maximised, else -1, -1
    QRect normal;
};
TWindowPlacement windowPlacement(const QWidget &window);
// Sets the normal geometry and the window state; visibility stays as it is.
void setWindowPlacement(QWidget &window, const TWindowPlacement &placement);

// The settings component the window owns (created and destroyed with its
// owner): the settings store (core/settings/IniStore.h, where the file, its
// format and every other value are) with the values only a window has:
// colours, fonts and the placement of windows.
//
// ReadColor and ReadFont throw IniConvertError on a stored colour that is
// not hexadecimal, as ReadHex does.
class TExIniFile : public QObject, public IniStore
{
    Q_OBJECT

public:
    // The store as it starts (see IniStore()), owned by `owner`.
    explicit TExIniFile(QObject *owner = nullptr);
    // Nothing is written: unsaved changes only exist with AutoUpdate off.
    ~TExIniFile() override;

    // --- colours: the hexadecimal form of toTColor ---
    QColor ReadColor(const QString &Section, const QString &Item, const QColor &Default) const;
    void WriteColor(const QString &Section, const QString &Item, const QColor &Value);

    // --- compound values under derived keys ---
    // Item.Name, Item.Size (points), Item.Style (bold 1, italic 2,
    // underline 4, strike-out 8), Item.Color. The font becomes the default
    // font with these four attributes; on an unreadable colour Font and
    // Color stay unchanged and IniConvertError is thrown.
    void ReadFont(const QString &Section, const QString &Item, QFont &Font, QColor &Color) const;
    void WriteFont(const QString &Section, const QString &Item, const QFont &Font, const QColor &Color);
    // Item.Flags, .Show, .MaxX, .MaxY, .X, .Y, .XSize, .YSize (the last four:
    // left, top, right and bottom of the normal geometry, right and bottom
    // exclusive).
    void ReadForm(const QString &Section, const QString &Item, QWidget &Window) const;
    void WriteForm(const QString &Section, const QString &Item, const QWidget &Window);
    // Item.X, Item.Y: the window's position (QWidget::pos()).
    void ReadFormPos(const QString &Section, const QString &Item, QWidget &Window) const;
    void WriteFormPos(const QString &Section, const QString &Item, const QWidget &Window);
    // Item.XSize, Item.YSize: the window's width and height (QWidget::size()).
    void ReadFormSize(const QString &Section, const QString &Item, QWidget &Window) const;
    void WriteFormSize(const QString &Section, const QString &Item, const QWidget &Window);
};

} // namespace zelk
