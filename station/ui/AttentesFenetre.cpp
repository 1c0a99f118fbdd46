#include "station/ui/AttentesFenetre.h"

#include <QCloseEvent>

namespace {

// Marks a window closed inside its wait, for the openers that look for it.
constexpr char kFermee[] = "attentesFenetreFermee";

} // namespace

bool AttentesFenetre::Fermee(const QWidget* fenetre)
{
    return fenetre && fenetre->property(kFermee).toBool();
}

bool AttentesFenetre::Differe(QCloseEvent* event)
{
    if (occupe_ == 0)
        return false;
    if (!fermeture_) {
        fermeture_ = true;
        fenetre_.setProperty(kFermee, true);
        if (arret_)
            arret_();
    }
    fenetre_.hide();
    event->ignore();
    return true;
}

void AttentesFenetre::fin()
{
    // Later, not now: the outermost handler is still on the stack of the signal that ran it.
    if (fenetre_.testAttribute(Qt::WA_DeleteOnClose))
        fenetre_.deleteLater();
    else {
        fermeture_ = false;
        fenetre_.setProperty(kFermee, false);
    }
}
