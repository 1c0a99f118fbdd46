// The references only the robot holds, and those whose robot quantity is set by hand.
#include "station/reports/Editions.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QLocale>
#include <QSqlRecord>

qint32 Editions::CompteRefUlmixSeul(qint32& boites)
{
    DerniereErreur = {};
    boites = 0;
    // Every station's boxes, in every zone; a code that sorts (as text) at or before
    // "0000009" is never counted.
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT pr.CIP, pr.LIBELLE, count(b.\"index\") AS CompteDeindex "
                           "FROM PRODUITS pr INNER JOIN ULX_ListeProduits b ON pr.CIP = b.Cip "
                           "WHERE pr.CIP > ? AND NOT EXISTS (SELECT 1 FROM posauto a WHERE a.CIP = pr.CIP) "
                           "GROUP BY pr.CIP, pr.LIBELLE ORDER BY pr.LIBELLE, pr.CIP"),
            {QStringLiteral("0000009")}, lignes)))
        return 0;
    qint32 references = 0;
    for (const QSqlRecord& l : std::as_const(lignes)) {
        boites += Entier(l.value(2));
        ++references;
        TraiteEvenements();
    }
    return references;
}

void Editions::EditionRefPasEnModeAuto()
{
    // No busy flag of its own, and it runs beside a gripper function; its button is off
    // while it writes, so that a click handled meanwhile cannot start it again.
    station_.Options().SetEnabled(BoutonRefPasEnModeAuto(), false);
    station_.Messages().AfficheMessageSuite(
        Traces::Horodatage(false) + QStringLiteral(" Préparation édition des références pas en mode automatique"), QString());
    Fichier fichier;
    Ouvre(fichier, FichierRefPasEnModeAuto());
    const QString erreur = EcritRefPasEnModeAuto(fichier.lignes);
    station_.Options().SetEnabled(BoutonRefPasEnModeAuto(), true);
    Termine(fichier, erreur);
}

QString Editions::EcritRefPasEnModeAuto(QIODevice& fichier)
{
    DerniereErreur = {};
    const QString tirets(71, QLatin1Char('-'));
    const QDateTime maintenant = Maintenant();
    EcritLigne(fichier, QLocale().toString(maintenant.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                            QLocale().toString(maintenant.time(), QLocale::ShortFormat));
    EcritLigne(fichier, QStringLiteral("Edition des produits dont la quantité maximale pour l'ulmix n'est pas en mode automatique"));
    EcritLigne(fichier, QString());
    EcritLigne(fichier, tirets);
    EcritLigne(fichier, QStringLiteral("|   code CIP    |           libellé              | Posit | Ng | StMax |"));
    EcritLigne(fichier, tirets);

    // The chute code of this report takes the whole cabinet value; Null quantities never
    // pass the test.
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT pr.CIP, pr.LIBELLE, pr.QmaxEtagereULMIX, min(") +
                PositSql(QStringLiteral("a"), MeublePosit::NomEntier) +
                QStringLiteral(") AS Posit, count(a.Meuble) AS nbG "
                               "FROM PRODUITS pr LEFT JOIN posauto a ON pr.CIP = a.CIP "
                               "WHERE pr.QmaxEtagereULMIX <> -1 AND pr.aCharger <> 0 "
                               "GROUP BY pr.CIP, pr.LIBELLE, pr.QmaxEtagereULMIX ORDER BY pr.LIBELLE, pr.CIP"),
            {}, lignes)))
        return TexteErreurBase(DerniereErreur, QStringLiteral("E"));
    qint32 n = 0;
    for (const QSqlRecord& r : std::as_const(lignes)) {
        const qint32 nbG = Entier(r.value(4));
        EcritLigne(fichier, QStringLiteral("| ") + ColonneAGauche(r.value(0), 13) + QStringLiteral(" | ") +
                                ColonneAGauche(r.value(1), 30) + QStringLiteral(" | ") +
                                ColonneAGauche(nbG == 0 ? QString() : NzTexte(r.value(3)), 5) + QStringLiteral(" | ") +
                                FormateChamp(QString::number(nbG), 2, kChampADroite) + QStringLiteral(" | ") +
                                FormateChamp(NzTexte(r.value(2)), 5, kChampADroite) + QStringLiteral(" |"));
        ++n;
        TraiteEvenements();
    }
    EcritLigne(fichier, tirets);
    EcritLigne(fichier, QStringLiteral("fin d'édition (") + QString::number(n) + QStringLiteral(" références)"));
    return {};
}
