#pragma once

#include "station/reports/Editions.h"
#include "tests/support/StockFixture.h"

#include <QFile>
#include <QLocale>

// The reports over station 1's store, in French, on a fixed day.
class EditionsTest : public StockTest {
protected:
    EditionsTest()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        editions.Maintenant = [] { return QDateTime(QDate(2026, 12, 13), QTime(10, 20, 30)); };
    }
    ~EditionsTest() override { QLocale::setDefault(QLocale::c()); }

    // A file's lines, without their CR LF; empty when there is no file.
    static QStringList Lignes(const QString& chemin)
    {
        QFile f(chemin);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString texte = QString::fromUtf8(f.readAll());
        EXPECT_EQ(texte.count(QLatin1Char('\n')), texte.count(QStringLiteral("\r\n")));
        if (texte.endsWith(QStringLiteral("\r\n")))
            texte.chop(2);
        return texte.split(QStringLiteral("\r\n"));
    }
    bool BoutonActif(const QString& bouton) { return s().Options().Enabled(bouton); }
    // A product present and to be loaded; its label, family and robot quantity as given.
    void Produit(const QString& cip, const QString& libelle, const QVariant& qmax = -1, const QVariant& famille = {})
    {
        Insere("PRODUITS", {{"CIP", cip}, {"LIBELLE", libelle}, {"LargBoite", 50}, {"HautBoite", 30}, {"LongBoite", 100},
                            {"PRESENT", 1}, {"aCharger", 1}, {"QmaxEtagereULMIX", qmax}, {"FiltreReassort", famille}});
    }
    // n boxes of a product in a zone and place of a station.
    void Boites(const QString& cip, int n, const QString& zone, const QString& lieu, int station = 1)
    {
        for (int i = 0; i < n; ++i)
            magasin.Boite({{"Cip", cip}, {"Zone", zone}, {"Lieu", lieu}, {"CodeChargeur", station}, {"PosX", 100 + i}});
    }

    Editions editions{s()};
};
