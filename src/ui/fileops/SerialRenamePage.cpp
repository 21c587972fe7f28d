/*
 * Builds the tab's two groups, one with the inputs of the serial rename and one with the folder
 * total. It connects no signals and checks no input; the public pointers let the window's handlers
 * do both.
 */
#include "ui/fileops/SerialRenamePage.h"

#include "ui/common/Named.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

namespace zelk {

// Each widget is created under its group box or the page, so Qt deletes them with the page and the
// public pointers are valid only as long as it lives.
SerialRenamePage::SerialRenamePage()
{
    setObjectName(QStringLiteral("TabSheet2"));
    auto *serialLayout = new QVBoxLayout(this);
    auto *serialGroup = named(new QGroupBox(QStringLiteral("ファイル名連番変換"), this), "GroupBox5");
    auto *serialForm = new QFormLayout(serialGroup);
    StartNoEdit = named(new QSpinBox(serialGroup), "StartNoEdit");
    // A QSpinBox starts with the range 0 to 99 and would clamp larger or negative numbers.
    StartNoEdit->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    StartNoEdit->setValue(0);
    KetaEdit = named(new QSpinBox(serialGroup), "KetaEdit");
    // The field accepts unusable digit counts too; serialRenamClick() shows an error when
    // serialRenames() yields no result.
    KetaEdit->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    KetaEdit->setValue(2);
    NewNameEdit = named(new QLineEdit(serialGroup), "NewNameEdit");
    // Radio buttons under one parent exclude each other, so the state of IsTail alone tells where
    // the number goes.
    IsTail = named(new QRadioButton(QStringLiteral("後ろに番号"), serialGroup), "IsTail");
    IsTail->setChecked(true);
    RadioButton2 = named(new QRadioButton(QStringLiteral("前に番号"), serialGroup), "RadioButton2");
    serialRenam = named(new QPushButton(QStringLiteral("実行"), serialGroup), "serialRenam");
    serialForm->addRow(QStringLiteral("開始番号"), StartNoEdit);
    serialForm->addRow(QStringLiteral("桁数"), KetaEdit);
    serialForm->addRow(QStringLiteral("新しい名前"), NewNameEdit);
    serialForm->addRow(IsTail);
    serialForm->addRow(RadioButton2);
    serialForm->addRow(serialRenam);
    // The form's labels name their fields; so does the button, beside its
    // namesake in the other group.
    StartNoEdit->setAccessibleName(QStringLiteral("開始番号"));
    KetaEdit->setAccessibleName(QStringLiteral("桁数"));
    NewNameEdit->setAccessibleName(QStringLiteral("新しい名前"));
    serialRenam->setAccessibleDescription(QStringLiteral("ファイル名連番変換"));
    serialLayout->addWidget(serialGroup);

    auto *totalGroup = named(new QGroupBox(QStringLiteral("フォルダー合計"), this), "GroupBox4");
    auto *totalLayout = new QVBoxLayout(totalGroup);
    TotalFileSizeBtn = named(new QPushButton(QStringLiteral("実行"), totalGroup), "TotalFileSizeBtn");
    // Empty until TotalFileSizeBtnClick() writes its running text and later the sum.
    TotalLabel = named(new QLabel(totalGroup), "TotalLabel");
    TotalFileSizeBtn->setAccessibleDescription(QStringLiteral("フォルダー合計"));
    totalLayout->addWidget(TotalFileSizeBtn);
    totalLayout->addWidget(TotalLabel);
    serialLayout->addWidget(totalGroup);
    // Takes up the spare height, so the groups stay together at the top.
    serialLayout->addStretch(1);
}

} // namespace zelk
