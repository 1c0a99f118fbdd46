#pragma once

#include "peers/siblings/RedacteurCommandes.h"
#include "station/cycle/ListeEjections.h"
#include "tests/support/StockFixture.h"

// A sibling's order of one box of a product for exit 01, from the exit S1 of its header; the
// line's key (IndexDetail).
inline qint64 CommandeUneBoite(peers::RedacteurCommandes& freres, const QString& cip)
{
    peers::EnteteFrere entete;
    entete.sortie = QStringLiteral("S1");
    const qint64 ligne = freres.ajouteCommande(entete, {cip, 1, 1, QStringLiteral("01"), QString()});
    EXPECT_NE(ligne, 0);
    return ligne;
}

// Station 1 with its order list, a sibling's order writer on the same database, a fixed
// "now" and a sound folder that holds no file (a sound played shows as a missing file).
class CommandesTest : public StockTest {
protected:
    CommandesTest()
    {
        EXPECT_TRUE(freres.ouvre(t.databasePath).ok());
        liste.Maintenant = [this] { return maintenant; };
        s().RepertoireSons = t.env.path("sons");
        s().Params().SortieParDefaut = "S1";
        s().Onglets().SetVisible("SSTab_Msgs", 0, true);
    }

    void Boite(const QString& cip, const QString& libelle, const QString& lieu, const QString& zone = "E",
               int station = 1, bool automate = false)
    {
        Insere("ULX_ListeProduits", {{"Cip", cip}, {"Libelle", libelle}, {"Lieu", lieu}, {"Zone", zone},
                                     {"CodeChargeur", station}, {"FgAutomate", automate}});
    }

    qint32 Nombre(const QString& table) { return Valeur("SELECT count(*) FROM " + table).toInt(); }

    bool SonJoue(const QString& nom) const
    {
        return t.op.zone.contains("il manque le fichier son: " + t.env.path("sons") + "/" + nom + ".wav");
    }

    QStringList Textes() const
    {
        QStringList textes;
        for (const LigneListeEjection& l : liste.Lignes())
            textes << l.texte;
        return textes;
    }

    QDateTime maintenant{QDate(2026, 12, 3), QTime(8, 5, 9)};
    peers::RedacteurCommandes freres;
    ListeEjections liste{s()};
};
