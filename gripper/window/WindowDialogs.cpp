/*
 * Puts the window's questions, errors and file choices into modal Qt boxes, whose calls return
 * once the box closes. Both file dialogs end in RunFileDialog, which turns a cancelled choice into
 * an empty optional. EndDialogsOnStop breaks such waits from outside by rejecting the open dialogs
 * one after another.
 */
#include "gripper/window/WindowDialogs.h"

#include "gripper/process/MessageBoxes.h"
#include "platform/screen/Screen.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace gripper {

namespace {

// "Text|*.txt" as the file dialog writes it: "Text (*.txt)".
QString DialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A filter without a bar, or with several pairs, passes unchanged.
    if (parts.size() != 2)
        return filter;
    return parts[0].trimmed() + QStringLiteral(" (") + parts[1].trimmed() + QLatin1Char(')');
}

std::optional<QString> RunFileDialog(QFileDialog& dialog, const QString& defaultSuffix)
{
    QString suffix = defaultSuffix;
    suffix.remove(QStringLiteral("*.")); // "*.xml" and "xml" alike
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

void EndDialogsOnStop()
{
    // Comes first, because code resuming after a rejected dialog may report an error, which would
    // otherwise open a new box.
    SetMessageBoxesHeadless(true);
    // Innermost first; each ends its loop once control returns to it.
    for (int open = 0; open < 100; ++open) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            break;
        // Rejecting hides the dialog, so the next pass finds the one beneath; the bound of 100
        // ends the loop should one stay open.
        dialog->reject();
    }
}

bool T_QtWindowDialogs::AskYesNo(const QString& text)
{
    // Closing the box without a choice counts as No.
    return QMessageBox::warning(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void T_QtWindowDialogs::ShowError(const QString& text)
{
    // A modal box would wait here for a click that nobody can give.
    if (platform::NobodySeesTheScreen()) {
        ShowMessageBoxHeadless(text.toStdString());
        return;
    }
    QMessageBox::critical(parent_, QString(), text, QMessageBox::Ok);
}

std::optional<QString> T_QtWindowDialogs::SaveFileName(const QString& title, const QString& folder,
                                                       const QString& name, const QString& filter,
                                                       const QString& defaultSuffix)
{
    // A path ending in the proposed name opens the dialog in the folder with that name filled in.
    QFileDialog dialog(parent_, title, QDir(folder).filePath(name), DialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return RunFileDialog(dialog, defaultSuffix);
}

std::optional<QString> T_QtWindowDialogs::OpenFileName(const QString& title, const QString& folder,
                                                       const QString& filter, const QString& defaultSuffix)
{
    QFileDialog dialog(parent_, title, folder, DialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunFileDialog(dialog, defaultSuffix);
}

} // namespace gripper
