#pragma once

#include "station/ui/AttentesFenetre.h"

#include <QDialog>

#include <functional>

class AstucesDuJour;

// "Astuce Ulmix du jour": one tip at a time from the tips file, the next one on request, and
// the box that keeps the window from showing at the next start. Modeless; closing destroys it,
// once the next tip's draw (which lets events run) has returned.
class FrmAstuces : public QDialog {
    Q_OBJECT
public:
    // chargement runs once the controls exist (the window's translation); when it answers
    // true the window was loaded only to be translated: it reads nothing and saves nothing.
    FrmAstuces(AstucesDuJour& astuces, const QString& fichier, const std::function<bool(QWidget*)>& chargement = {},
               QWidget* parent = nullptr);

    void done(int resultat) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void montre();
    AstucesDuJour& astuces_;
    AttentesFenetre attentes_{*this};
};
