#pragma once

#include <utility>

// Runs an action when the scope that holds it ends, on every way out (a return or an
// exception), for state that must never outlive a routine: a request in progress, a count.
template <class Action>
class ActionEnSortie {
public:
    explicit ActionEnSortie(Action action) : action_(std::move(action)) {}
    ~ActionEnSortie() { action_(); }
    ActionEnSortie(const ActionEnSortie&) = delete;
    ActionEnSortie& operator=(const ActionEnSortie&) = delete;

private:
    Action action_;
};

// A busy flag raised for the life of the object and lowered on every way out, so that a
// routine that fails or throws never leaves its flag set and the work locked out.
class DrapeauLeve {
public:
    explicit DrapeauLeve(bool& drapeau) : drapeau_(drapeau) { drapeau_ = true; }
    ~DrapeauLeve() { drapeau_ = false; }
    DrapeauLeve(const DrapeauLeve&) = delete;
    DrapeauLeve& operator=(const DrapeauLeve&) = delete;

private:
    bool& drapeau_;
};
