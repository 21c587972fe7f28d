/*
 * Answers the program's dialog interface with modal Qt dialogs, so each call returns only after
 * the user has closed the box. Callers hold the interface through a shared pointer and never see
 * the class behind it.
 */
#include "ui/platform/Dialogs.h"

#include "ui/platform/FontDialog.h"

#include <QInputDialog>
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
    bool question(QWidget *parent, const QString &text) override
    {
        // Dismissing the box without choosing Yes counts as a no.
        return QMessageBox::question(parent, QStringLiteral("Zelk"), text, QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    }
    std::optional<FontChoice> chooseFont(QWidget *parent, const QFont &initial, const QColor &color) override
    {
        FontDialog dialog(initial, parent);
        dialog.setWindowTitle(QStringLiteral("ファイルフォント"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The dialog picks just the font; the colour passed in goes back unchanged.
        return FontChoice{dialog.selectedFont(), color};
    }
    std::optional<QString> input(QWidget *parent, const QString &caption, const QString &prompt,
                                 const QString &initial) override
    {
        // Tells a cancelled dialog from one accepted with an empty line: the first gives nullopt,
        // the second an empty string.
        bool ok = false;
        const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, initial, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }
};

} // namespace

std::shared_ptr<Dialogs> systemDialogs()
{
    // Each call makes a new object, which costs little as the class has no state.
    return std::make_shared<SystemDialogs>();
}

} // namespace zelk::platform
