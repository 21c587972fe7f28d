/*
 * Converts colours, fonts and window placements to and from the plain numbers and strings of an
 * ini section. Colours pass through toTColor() and fromTColor(), a window's state and rectangle
 * through windowPlacement() and setWindowPlacement(), and the component's methods spread a
 * compound value over several keys, each made of Item and a suffix. When reading, the value the
 * caller already has is the default for each key, so a missing key falls back to it. Sizes and
 * positions that are applied to a font or window are limited first, since the file may hold any
 * number.
 */
#include "ui/settings/ExIniFile.h"

#include "core/settings/SaneValues.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace zelk {

namespace {

// A font this large is no setting anyone made; text laid out in it would
// take the program down.
constexpr int kMaxFontPoints = 1000;

// Markers rather than colours: fromTColor() turns both into an invalid QColor, and toTColor()
// writes the first for an invalid one.
constexpr quint32 kClNone = 0x1FFFFFFF;
constexpr quint32 kClDefault = 0x20000000;

// ------------------------------------------------------------- fonts -------

int styleBits(const QFont &font)
{
    // ReadFont() takes the same bits apart, so the two must change together. Bold and italic give
    // 3. QFont counts a weight above Medium as bold, so a semi-bold font comes back as plain bold.
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0);
}

// The size in whole points. A font set in pixels has no point size and is converted at 96 pixels
// to the inch: 16 pixels give 12 points. With neither, the default font's size is used.
int pointSize(const QFont &font)
{
    if (font.pointSizeF() > 0)
        return qRound(font.pointSizeF());
    if (font.pixelSize() > 0)
        return qRound(font.pixelSize() * 72.0 / 96.0);
    return QFont().pointSize();
}

} // namespace

// ---------------------------------------------------------- colours ---------

qint32 toTColor(const QColor &color)
{
    if (!color.isValid())
        return qint32(kClNone);
    // Red goes in the lowest byte and blue in the third, the reverse of QRgb: red 255, green 128,
    // blue 0 gives 0x000080FF. Other colour models are converted to RGB first, and alpha is lost.
    const QColor rgb = color.toRgb();
    return qint32(quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16);
}

QColor fromTColor(qint32 value)
{
    // Unsigned, so that the tests on the top byte and the shifts below are not disturbed by the
    // sign of a system colour, which is negative as a qint32.
    const auto v = quint32(value);
    // Tested before the bytes are taken apart: by its low 24 bits alone the first marker would
    // come out white and the second black.
    if (v == kClNone || v == kClDefault)
        return {};
    // A top byte of FF means that the low byte is an index, answered from the palette in use now.
    // toTColor() never writes this form, so such a colour, read and written again, is stored as
    // fixed RGB.
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette =
            qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
        // The Windows system colour indices (COLOR_WINDOW = 5, ...).
        switch (v & 0xFFu) {
        case 4: return palette.color(QPalette::Window);
        case 5: return palette.color(QPalette::Base);
        case 6: return palette.color(QPalette::Shadow);
        case 7: return palette.color(QPalette::WindowText);
        case 8: return palette.color(QPalette::WindowText);
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 15: return palette.color(QPalette::Button);
        case 16: return palette.color(QPalette::Dark);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 18: return palette.color(QPalette::ButtonText);
        case 20: return palette.color(QPalette::Light);
        case 21: return palette.color(QPalette::Shadow);
        case 22: return palette.color(QPalette::Midlight);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        case 26: return palette.color(QPalette::Link);
        // An index without a counterpart in this table gives an invalid colour, not black.
        default: return {};
        }
    }
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}

// ---------------------------------------------------------- placement -------

TWindowPlacement windowPlacement(const QWidget &window)
{
    TWindowPlacement p;
    // A full-screen window gets no showCmd of its own here: only its normal rectangle is kept, so
    // it does not come back as full screen.
    const Qt::WindowStates state = window.windowState();
    // Minimised is tested first because a window can be minimised and maximised at once. Flag 2
    // then records that it returns to maximised, and setWindowPlacement() puts both states back.
    if (state & Qt::WindowMinimized) {
        p.showCmd = 2;
        if (state & Qt::WindowMaximized)
            p.flags = 2;
    } else if (state & Qt::WindowMaximized) {
        p.showCmd = 3;
    }
    if (state & Qt::WindowMaximized)
        p.maxPosition = window.pos();
    // normalGeometry() knows the normal rectangle of a maximised window; for
    // one that was never shown it may know nothing yet.
    p.normal = state & (Qt::WindowMaximized | Qt::WindowFullScreen) ? window.normalGeometry() : window.geometry();
    if (p.normal.isNull())
        p.normal = window.geometry();
    return p;
}

void setWindowPlacement(QWidget &window, const TWindowPlacement &placement)
{
    Qt::WindowStates state = Qt::WindowNoState;
    switch (placement.showCmd) {
    case 2:  // minimised
    case 6:  // minimise
    case 7:  // minimised, not active
    case 11: // forced minimise
        state = Qt::WindowMinimized;
        if (placement.flags & 2)
            state |= Qt::WindowMaximized;
        break;
    case 3: state = Qt::WindowMaximized; break;
    // Any other number, valid or not, leaves the window normal.
    default: break;
    }
    // The geometry of a maximised window is the screen's; the normal one is
    // set while the window is normal, and the state put back on top of it.
    window.setWindowState(Qt::WindowNoState);
    window.setGeometry(placement.normal);
    // On a hidden window Qt only remembers the state until show(); nothing here makes the window
    // visible.
    if (state != Qt::WindowNoState)
        window.setWindowState(state);
}

// ---------------------------------------------------------- the component ---

TExIniFile::TExIniFile(QObject *owner) : QObject(owner)
{}

TExIniFile::~TExIniFile() = default;

QColor TExIniFile::ReadColor(const QString &Section, const QString &Item, const QColor &Default) const
{
    // A missing key gives the very colour passed, not its stored-form twin.
    if (!ValueExists(Section, Item))
        return Default;
    return fromTColor(ReadHex(Section, Item, 0));
}

void TExIniFile::WriteColor(const QString &Section, const QString &Item, const QColor &Value)
{
    // An invalid colour is stored as the kClNone marker, not skipped, so the key exists afterwards
    // and ReadColor() does not fall back to its Default.
    WriteHex(Section, Item, toTColor(Value));
}

// ----------------------------------------------------- compound values ------

void TExIniFile::ReadFont(const QString &Section, const QString &Item, QFont &Font, QColor &Color) const
{
    // Font and Color are both input and output: their old values are the defaults of these reads,
    // so they are replaced only at the end.
    const QString name = ReadFenced(Section, Item + QStringLiteral(".Name"), TFence::fcNone, Font.family());
    const int size = ReadInteger(Section, Item + QStringLiteral(".Size"), pointSize(Font));
    const int style = ReadInteger(Section, Item + QStringLiteral(".Style"), styleBits(Font));
    const QColor color = ReadColor(Section, Item + QStringLiteral(".Color"), Color);

    // What the file does not hold comes from the default font, not from Font.
    QFont font;
    font.setFamily(name);
    // QFont accepts only sizes above zero; with 0 or less in the file the default font's size
    // stays. A stored 5000 becomes 1000.
    if (size > 0)
        font.setPointSize(std::min(size, kMaxFontPoints));
    font.setBold(style & 1);
    font.setItalic(style & 2);
    font.setUnderline(style & 4);
    font.setStrikeOut(style & 8);
    Font = font;
    Color = color;
}

void TExIniFile::WriteFont(const QString &Section, const QString &Item, const QFont &Font, const QColor &Color)
{
    WriteFenced(Section, Item + QStringLiteral(".Name"), TFence::fcNone, Font.family());
    // Whole points only: 10.5 is stored as 11, and a size set in pixels comes back as points.
    WriteInteger(Section, Item + QStringLiteral(".Size"), pointSize(Font));
    WriteInteger(Section, Item + QStringLiteral(".Style"), styleBits(Font) & 0xFF);
    WriteColor(Section, Item + QStringLiteral(".Color"), Color);
}

void TExIniFile::ReadForm(const QString &Section, const QString &Item, QWidget &Window) const
{
    const TWindowPlacement current = windowPlacement(Window);
    TWindowPlacement p;
    p.flags = ReadInteger(Section, Item + QStringLiteral(".Flags"), current.flags);
    p.showCmd = ReadInteger(Section, Item + QStringLiteral(".Show"), current.showCmd);
    p.maxPosition.setX(ReadInteger(Section, Item + QStringLiteral(".MaxX"), current.maxPosition.x()));
    p.maxPosition.setY(ReadInteger(Section, Item + QStringLiteral(".MaxY"), current.maxPosition.y()));
    // Edges from the file may be anything: each is kept inside what a window
    // can have, so that no sum of them overflows, and an inverted rectangle
    // is an empty one.
    auto edge = [&](const QString &key, int current) {
        return clampTo(ReadInteger(Section, Item + key, current), -kMaxWindowCoordinate, kMaxWindowCoordinate);
    };
    // XSize and YSize hold the right and bottom edges here, not a width and height: X 100 with
    // XSize 900 is 800 wide, while X 900 with XSize 100 is 0 wide.
    const int left = edge(QStringLiteral(".X"), current.normal.x());
    const int top = edge(QStringLiteral(".Y"), current.normal.y());
    const int right = edge(QStringLiteral(".XSize"), current.normal.x() + current.normal.width());
    const int bottom = edge(QStringLiteral(".YSize"), current.normal.y() + current.normal.height());
    p.normal = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    setWindowPlacement(Window, p);
}

void TExIniFile::WriteForm(const QString &Section, const QString &Item, const QWidget &Window)
{
    const TWindowPlacement p = windowPlacement(Window);
    WriteInteger(Section, Item + QStringLiteral(".Flags"), p.flags);
    WriteInteger(Section, Item + QStringLiteral(".Show"), p.showCmd);
    WriteInteger(Section, Item + QStringLiteral(".MaxX"), p.maxPosition.x());
    WriteInteger(Section, Item + QStringLiteral(".MaxY"), p.maxPosition.y());
    WriteInteger(Section, Item + QStringLiteral(".X"), p.normal.x());
    WriteInteger(Section, Item + QStringLiteral(".Y"), p.normal.y());
    // The sum is used because QRect::right() is one less than x plus width; ReadForm() subtracts x
    // again and gets the exact width.
    WriteInteger(Section, Item + QStringLiteral(".XSize"), p.normal.x() + p.normal.width());
    WriteInteger(Section, Item + QStringLiteral(".YSize"), p.normal.y() + p.normal.height());
}

void TExIniFile::ReadFormPos(const QString &Section, const QString &Item, QWidget &Window) const
{
    // pos() and move() both count the window frame of a top-level window, so a saved position
    // comes back without drifting. ReadForm() and WriteForm() store the rectangle without the
    // frame under the same key names.
    const int x = ReadInteger(Section, Item + QStringLiteral(".X"), Window.x());
    const int y = ReadInteger(Section, Item + QStringLiteral(".Y"), Window.y());
    Window.move(clampTo(x, -kMaxWindowCoordinate, kMaxWindowCoordinate),
                clampTo(y, -kMaxWindowCoordinate, kMaxWindowCoordinate));
}

void TExIniFile::WriteFormPos(const QString &Section, const QString &Item, const QWidget &Window)
{
    const QPoint pos = Window.pos();
    WriteInteger(Section, Item + QStringLiteral(".X"), pos.x());
    WriteInteger(Section, Item + QStringLiteral(".Y"), pos.y());
}

void TExIniFile::ReadFormSize(const QString &Section, const QString &Item, QWidget &Window) const
{
    const int width = ReadInteger(Section, Item + QStringLiteral(".XSize"), Window.width());
    const int height = ReadInteger(Section, Item + QStringLiteral(".YSize"), Window.height());
    // A negative size becomes 0; the widget's own minimum and maximum size still apply in
    // resize().
    Window.resize(clampTo(width, 0, kMaxWindowCoordinate), clampTo(height, 0, kMaxWindowCoordinate));
}

void TExIniFile::WriteFormSize(const QString &Section, const QString &Item, const QWidget &Window)
{
    const QSize size = Window.size();
    // A true width and height, unlike the edges WriteForm() stores under the same suffixes, so one
    // Item must not serve both pairs of methods.
    WriteInteger(Section, Item + QStringLiteral(".XSize"), size.width());
    WriteInteger(Section, Item + QStringLiteral(".YSize"), size.height());
}

} // namespace zelk
