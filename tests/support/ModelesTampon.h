#pragma once

// The loading zone's models over one station, wired to each other as the program wires them:
// the panels, the LEDs, the zone's contents, the delivery notes, the validation and the
// intake. Header only, for programs that link station_loading.

#include "station/core/OptionsModel.h"
#include "station/core/Station.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/IntroductionTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/loading/ValidationTampon.h"

#include <QString>

struct ModelesTampon {
    explicit ModelesTampon(Station& station)
        : panneaux(station), leds(station), contenu(station, panneaux, leds), bons(station, panneaux),
          validation(station, panneaux, leds, contenu, bons), intro(station, panneaux, leds, contenu, bons, validation),
          station_(station)
    {
    }

    // A delivery note of this type (BonsLivraison::kReception, kRetour) and number open, its
    // boxes sent to the host.
    void OuvreBonSurHost(int type, const QString& numero)
    {
        bons.Opt_TypeLivraison_Click(type);
        bons.SaisieNumBL(numero);
        station_.Options().SetValue(QStringLiteral("Chk_BLversHOST"), true);
    }

    PanneauxTampon panneaux;
    LedsTampon leds;
    ContenuTampon contenu;
    BonsLivraison bons;
    ValidationTampon validation;
    IntroductionTampon intro;

private:
    Station& station_;
};
