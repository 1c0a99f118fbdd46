#include "station/ui/AttentesFenetre.h"

#include <QCloseEvent>

bool AttentesFenetre::Differe(QCloseEvent* event)
{
    if (occupe_ == 0)
        return false;
    if (!fermeture_) {
        fermeture_ = true;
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
    else
        fermeture_ = false;
}
