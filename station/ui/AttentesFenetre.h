#pragma once

#include <QWidget>

#include <functional>
#include <utility>

class QCloseEvent;

// What keeps a window alive while one of its handlers waits. A handler that lets events run
// (a drawing, a file read, a web lookup) may see its own window closed from inside its wait;
// destroying the window there would pull the window, and what it owns, from under the
// handler still running. So each handler of the window that may let events run goes through
// Appel, and the window's closeEvent asks Differe first: a close asked while a handler runs
// hides the window at once, asks the running work to end at its next pause, and destroys the
// window once the outermost handler has returned. A window that is closing starts no new
// handler.
class AttentesFenetre {
public:
    // arret, when given, asks the work in progress to end at its next pause.
    explicit AttentesFenetre(QWidget& fenetre, std::function<void()> arret = {})
        : fenetre_(fenetre), arret_(std::move(arret))
    {
    }
    AttentesFenetre(const AttentesFenetre&) = delete;
    AttentesFenetre& operator=(const AttentesFenetre&) = delete;

    // Runs a handler of the window; nothing when the window is closing.
    template <class Fn>
    void Appel(Fn&& fn)
    {
        if (fermeture_)
            return;
        // Counted down on every way out, an exception included, so a close is never put off
        // for good.
        struct Compte {
            AttentesFenetre& a;
            explicit Compte(AttentesFenetre& x) : a(x) { ++a.occupe_; }
            ~Compte()
            {
                if (--a.occupe_ == 0 && a.fermeture_)
                    a.fin();
            }
        } compte(*this);
        std::forward<Fn>(fn)();
    }

    // For the window's closeEvent: true when the close is put off (the event is ignored and
    // the window hidden); the window then goes when its handlers have returned.
    bool Differe(QCloseEvent* event);

    [[nodiscard]] bool Occupee() const { return occupe_ > 0; }
    [[nodiscard]] bool Fermeture() const { return fermeture_; }

    // Whether a window was closed inside one of its waits: gone for the operator, though it
    // lives until its handler returns.
    [[nodiscard]] static bool Fermee(const QWidget* fenetre);
    // The window of that class and name under parent that the operator still has open, or
    // nullptr: where one window at a time is shown, a closing one is not brought back.
    template <class W>
    static W* Ouverte(const QObject& parent, const QString& nom,
                      Qt::FindChildOptions options = Qt::FindChildrenRecursively)
    {
        for (W* w : parent.findChildren<W*>(nom, options))
            if (!Fermee(w))
                return w;
        return nullptr;
    }

private:
    void fin();

    QWidget& fenetre_;
    std::function<void()> arret_;
    int occupe_ = 0;
    bool fermeture_ = false;
};
