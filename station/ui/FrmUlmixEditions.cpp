// The main window's side of the product card and of the reports.
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/loading/PanneauxTampon.h"
#include "station/ui/FrmSaisieProd.h"
#include "station/ui/FrmUlmix.h"

#include <QProgressBar>

void FrmUlmix::AttacheEditions(PanneauxTampon& panneaux)
{
    // One card at a time: an open card is refilled, else a new one is built (its Load run);
    // a card that found no product is not kept. A card closed inside one of its waits is
    // gone for the operator, though it lives until its handler returns.
    panneaux.LoadProduits = [this, &panneaux](const QString& cip) {
        FrmSaisieProd* fiche = AttentesFenetre::Ouverte<FrmSaisieProd>(*this, QStringLiteral("FrmSaisieProd"));
        const bool nouvelle = fiche == nullptr;
        if (nouvelle) {
            fiche = new FrmSaisieProd(station_, this);
            connect(fiche, &FrmSaisieProd::Ferme, &panneaux, &PanneauxTampon::RetourSaisieCode);
        }
        const QString resultat = fiche->LoadProduits(cip);
        if (nouvelle && resultat != kOk)
            delete fiche;
        return resultat;
    };

    // The shelf occupancy bar shows the value the information report leaves in the model.
    auto* barre = findChild<QProgressBar*>(QStringLiteral("Bar_TauxOccupationUlmix"));
    connect(&station_.Options(), &OptionsModel::TextChanged, barre, [barre](const QString& nom, const QString& texte) {
        if (nom == barre->objectName())
            barre->setValue(ArrondiEntier(texte.toDouble()));
    });
}
