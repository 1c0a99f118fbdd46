#pragma once

// The questions and dialogs of the window, behind an interface so that tests answer them.

#include <QString>

#include <optional>

class QWidget;

namespace gripper {

class T_WindowDialogs {
public:
    virtual ~T_WindowDialogs() = default;
    // A warning with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& text) = 0;
    // An error box with the button OK.
    virtual void ShowError(const QString& text) = 0;
    // A save dialog in `folder` proposing `name`; the chosen file, nothing when cancelled.
    virtual std::optional<QString> SaveFileName(const QString& title, const QString& folder, const QString& name,
                                                const QString& filter, const QString& defaultSuffix) = 0;
    // An open dialog in `folder` for an existing file; the chosen file, nothing when cancelled.
    virtual std::optional<QString> OpenFileName(const QString& title, const QString& folder, const QString& filter,
                                                const QString& defaultSuffix) = 0;
};

// What a stop signal (a service manager, a shutdown, a terminal) does to the boxes, nobody
// being at the screen to answer them: every open box or dialog closes as its Escape would,
// and from then on the program's error boxes are shown headless (the error list and standard
// error), so that whatever a box held returns and the program ends.
void EndDialogsOnStop();

// The dialogs shown over the window. Filters are given as "Text|*.txt" (name, bar, pattern).
class T_QtWindowDialogs : public T_WindowDialogs {
public:
    explicit T_QtWindowDialogs(QWidget* parent) : parent_(parent) {}
    bool AskYesNo(const QString& text) override;
    void ShowError(const QString& text) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& folder, const QString& name,
                                        const QString& filter, const QString& defaultSuffix) override;
    std::optional<QString> OpenFileName(const QString& title, const QString& folder, const QString& filter,
                                        const QString& defaultSuffix) override;

private:
    QWidget* parent_;
};

} // namespace gripper
