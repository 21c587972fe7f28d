#pragma once

#include <QString>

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
};

std::shared_ptr<Dialogs> systemDialogs();

} // namespace zelk::platform
