#include "gripper/window/WindowDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace gripper {

bool T_QtWindowDialogs::AskYesNo(const QString& text)
{
    return QMessageBox::warning(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void T_QtWindowDialogs::ShowError(const QString& text)
{
    QMessageBox::critical(parent_, QString(), text, QMessageBox::Ok);
}

std::optional<QString> T_QtWindowDialogs::SaveFileName(const QString& title, const QString& folder,
                                                       const QString& name, const QString& filter,
                                                       const QString& defaultSuffix)
{
    QFileDialog dialog(parent_, title, QDir(folder).filePath(name), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace gripper
