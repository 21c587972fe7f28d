#pragma once

#include <QString>

#include <memory>

namespace zelk::platform {

// What the program asks of the desktop; tests answer it with a recorder.
class Desktop
{
public:
    virtual ~Desktop() = default;
    // Opens a file with the desktop's default application; the outcome is not reported.
    virtual void openFile(const QString &path) = 0;
};

std::shared_ptr<Desktop> systemDesktop();

} // namespace zelk::platform
