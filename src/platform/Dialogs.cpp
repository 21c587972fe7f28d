#include "platform/Dialogs.h"

#include <QMessageBox>

namespace zelk::platform {

namespace {

class SystemDialogs final : public Dialogs
{
public:
    void message(QWidget *parent, const QString &text) override
    {
        QMessageBox::information(parent, QStringLiteral("Zelk"), text);
    }
    void error(QWidget *parent, const QString &text) override
    {
        QMessageBox::critical(parent, QStringLiteral("Zelk"), text);
    }
};

} // namespace

std::shared_ptr<Dialogs> systemDialogs()
{
    return std::make_shared<SystemDialogs>();
}

} // namespace zelk::platform
