#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

#include <memory>

class QWidget;

namespace zelk::platform {

// Every box the program shows goes through here, so tests can answer them
// without a window.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // A modal box with the text and an OK button.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // The box for an error that left an event handler.
    virtual void error(QWidget *parent, const QString &text) = 0;
    // A Yes/No question; true for Yes.
    virtual bool question(QWidget *parent, const QString &text) = 0;
    // The font dialog: name, style, size, effects and colour. Empty when cancelled.
    struct FontChoice
    {
        QFont font;
        QColor color;
    };
    virtual std::optional<FontChoice> chooseFont(QWidget *parent, const QFont &initial, const QColor &color) = 0;
    // The one-line input box; empty when cancelled.
    virtual std::optional<QString> input(QWidget *parent, const QString &caption, const QString &prompt,
                                         const QString &initial) = 0;
};

std::shared_ptr<Dialogs> systemDialogs();

} // namespace zelk::platform
