// The information report and the ejection statistics.
#include "station/reports/Editions.h"

#include "station/boxes/RecherchePlace.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/core/FormatsEdition.h"
#include "station/startup/Demarrage.h"
#include "station/stock/Inventaire.h"
#include "station/stock/Reserve.h"
#include "station/stock/TableBoites.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>

// Gathers every figure first, then builds the text, so that the ratios below work on values
// already read. The text and the occupancy bar are updated whatever affiche says; affiche adds
// only the list window.
void Editions::EditionInfos(bool affiche)
{
    Traces& m = station_.Messages();
    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Demande infos..."), QString());
    const Parametres& p = station_.Params();
    const InfosVersions& v = station_.VersionsStation;

    // The figures, in the order they are gathered; a count that fails counts 0 and is traced.
    TableBoites table(station_);
    RecherchePlace places(station_);
    Inventaire inventaire(station_);
    Reserve reserve(station_);
    // To be called straight after each count: the same object serves several counts and has one
    // DerniereErreur, so a later call could replace an error not yet traced.
    const auto trace = [&m](const char* quoi, const platform::DbError& e) {
        if (e.failed())
            m.TraceErreurBase(QLatin1String(quoi), e);
    };
    const qint32 etageres = table.CompteBoites(QStringLiteral("E"), QString(), QString());
    trace("EditionInfos", table.DerniereErreur);
    const qint32 emplacements = places.NbEmplacementsOccupes(QStringLiteral("E"));
    trace("EditionInfos", places.DerniereErreur);
    const qint32 peremption = places.NbBoitesStock();
    trace("EditionInfos", places.DerniereErreur);
    qint32 boitesSeul = 0;
    // Fills boitesSeul as well, and leaves its error in this report object's own DerniereErreur.
    // When it fails both are 0, and the restock line below then shows all the shelf boxes.
    const qint32 refsSeul = CompteRefUlmixSeul(boitesSeul);
    trace("EditionInfos", DerniereErreur);
    const qint32 chargement = table.CompteBoites(QStringLiteral("T"), QString(), QString());
    trace("EditionInfos", table.DerniereErreur);
    const qint32 gripper = table.CompteBoites(QStringLiteral("G"), QString(), QString());
    trace("EditionInfos", table.DerniereErreur);
    qint32 plateaux = 0, plateauxOccupes = 0;
    // The useful and occupied lengths are in millimetres, as the division by 1000 for the metres
    // printed below shows; plateaux receives the number of shelves.
    const qint32 utile = inventaire.LineaireUtileEtageres(QStringLiteral("*"), plateaux);
    trace("EditionInfos", inventaire.DerniereErreur);
    const qint32 occupe = inventaire.LineaireOccupeEtageres(plateauxOccupes);
    trace("EditionInfos", inventaire.DerniereErreur);
    qint32 stock = 0, goulottes = 0, references = 0;
    const qint32 capacite = reserve.CalculCapaciteAutomate(stock, goulottes, references);
    trace("EditionInfos", reserve.DerniereErreur);
    // Comes after the tracing of CompteRefUlmixSeul's error, because this call clears the
    // DerniereErreur they share. It traces its own failure, and a limit of 7 gives up to 8 days.
    const QString ejections = EditionNbEjections(false, 7);

    // Percentage to one decimal: 12345 occupied of 20000 gives 617.25, rounded to 617, so 61.7.
    // The 1000.0 makes the product a double, which cannot overflow as 32-bit integers would. More
    // occupied than useful is held at 100, and a useful length of 0, a failed reading included,
    // also shows 100.
    const double occupation =
        utile <= 0 ? 100.0 : std::clamp(std::nearbyint(1000.0 * occupe / utile) / 10.0, 0.0, 100.0);
    const qint32 entrees = p.CptBoitesEntrees;
    const double distance = p.CptDistanceParcourue;

    QStringList l;
    l << QStringLiteral("utilisateur : ") + v.Utilisateur;
    l << QStringLiteral("le: ") + Maintenant().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    l << QStringLiteral("-------------------------   ULMIX   ----------------------------");
    l << TexteEntier(entrees) + QStringLiteral(" boites entrees dans Zone Chg              ") + TexteEntier(p.CptBoitesGET) +
             QStringLiteral(" boites (GET)");
    // The mean per place is left out when no place is occupied, which also avoids dividing by
    // zero: 450 boxes in 300 places print 1.50.
    l << TexteEntier(etageres) + QStringLiteral(" boite(s) dans Etageres") +
             (emplacements > 0 ? QStringLiteral("  (") + TexteDecimal(double(etageres) / emplacements, 2) +
                                     QStringLiteral(" boite(s) par emplacement)")
                               : QString()) +
             QStringLiteral("  [") + TexteEntier(peremption) + QStringLiteral(" gérée(s) en péremption]");
    l << QStringLiteral("  dont ") + TexteEntier(boitesSeul) + QStringLiteral(" boite(s) pour l'Ulmix seul avec ") + TexteEntier(refsSeul) +
             QStringLiteral(" référence(s) --> ") +
             TexteDecimal(etageres > 0 ? 100.0 * boitesSeul / etageres : 0.0, 1) + QStringLiteral("% des boites");
    // Widened to 64 bits before the subtraction, so the difference cannot overflow.
    l << QStringLiteral("  dont ") + TexteEntier(qint64(etageres) - boitesSeul) + QStringLiteral(" boite(s) pour réassort automate");
    l << TexteEntier(chargement) + QStringLiteral(" boite(s) dans zone de Chargement    ") + TexteEntier(gripper) +
             QStringLiteral(" boite(s) dans Gripper");
    l << TexteDecimal(utile / 1000.0, 1) + QStringLiteral(" m de linéaire Ulmix Utile sur ") + TexteEntier(plateaux) +
             QStringLiteral(" étagères");
    // The free shelves are all the shelves less those holding something: 40 shelves with 31
    // occupied print 9.
    l << TexteDecimal(occupe / 1000.0, 1) + QStringLiteral(" m de linéaire occupé    (") + TexteDecimal(occupation, 1) +
             QStringLiteral("%)  ") + TexteEntier(qint64(plateaux) - plateauxOccupes) +
             QStringLiteral(" étagère(s) entièrement libre");
    l << QStringLiteral("-------------------------   AUTOMATE   -------------------------");
    l << TexteEntier(capacite) + QStringLiteral(" capacité Automate (avec Réf et meuble ulmix)");
    l << TexteEntier(goulottes) + QStringLiteral(" goulotte(s)   pour ") + TexteEntier(references) + QStringLiteral(" référence(s)");
    // A capacity below 1 prints 0.0% instead of dividing by it.
    l << TexteEntier(stock) + QStringLiteral(" boite(s) en stock dans l'automate (avec meuble ulmix)  --> ") +
             TexteDecimal(capacite >= 1 ? 100.0 * stock / capacite : 0.0, 1) + QStringLiteral("% de la capacité");
    // Share of the boxes entered: 90 ejected of 120 print 75.0. With none entered there is no
    // ratio, and no figure stands before the percent sign.
    l << TexteEntier(p.CptBoitesEjectees) + QStringLiteral(" boites éjectées de l'ulmix     (") +
             (entrees != 0 ? TexteDecimal(100.0 * p.CptBoitesEjectees / entrees, 1) : QString()) +
             QStringLiteral("% des boites chargées)");
    l << QStringLiteral("  ") + ejections;
    l << QStringLiteral("-------------------------   DEPLACEMENTS   ---------------------");
    // The distance counter is in metres: 12500 over 1000 moves with 500 boxes entered prints 12.5
    // Kms, 12.50 m per move and 25.00 m per box. Either divisor at 0 prints 0.00.
    l << TexteEntier(p.CptDeplacements) + QStringLiteral(" mvts") + QStringLiteral("    ") + TexteDecimal(distance / 1000.0, 1) +
             QStringLiteral(" Kms") + QStringLiteral("     --> ") +
             TexteDecimal(p.CptDeplacements != 0 ? distance / p.CptDeplacements : 0.0, 2) +
             QStringLiteral(" m/mvt    --> ") + TexteDecimal(entrees != 0 ? distance / entrees : 0.0, 2) +
             QStringLiteral(" m/boiteEntrée");
    l << QStringLiteral("-------------------------   VERSIONS   -------------------------");
    l << QStringLiteral("version logiciel:    ") + v.VersionLogiciel + QStringLiteral("    (") +
             Demarrage::CommentaireVersion() + QStringLiteral(")");
    l << QStringLiteral("base:                ") + platform::ShownBaseText(station_.CheminBaseDonnees);
    l << QStringLiteral("type armoire:        ") + p.ParamXZ.typeArmoire + QStringLiteral("        Version firmware XZ: ") +
             v.ctrlDepl;
    l << QStringLiteral("Version prog GREVON: ") + v.Grevon;
    l << QStringLiteral("Version firmware F1: ") + v.ctrlFinger1 + QStringLiteral("    F2: ") + v.ctrlFinger2;
    l << QStringLiteral("Version firmware Ctrl Lasers: ") + v.ctrlLaser + QStringLiteral("    Firmware carte leds : ") +
             v.ctrlLeds;
    l << QString(87, QLatin1Char('-'));
    const QString texte = l.join(CrLf());

    // QString::number writes a decimal point whatever the system's locale, and no needless zeros:
    // 61.7 or 100.
    station_.Options().SetText(BarreOccupation(), QString::number(occupation));
    m.AfficheMessage(texte, QString());
    if (affiche) {
        station_.Operator().SetListeTexte(texte);
        station_.Operator().AfficheListe();
    }
}

// Builds both forms in one pass over the days read. A day with no sales row is not listed, so the
// days shown need not follow one another in the calendar.
QString Editions::EditionNbEjections(bool affiche, qint32 limite)
{
    // Clears any error left by an earlier call on this object; a caller that still needs that one
    // must read it first.
    DerniereErreur = {};
    QString longue = QStringLiteral("Nombre d'éjections par jour de l'Ulmix") + TexteEntier(station_.NumChargeur) + CrLf();
    QString courte;
    // A day whose quantities are all empty counts 0 boxes.
    QList<QSqlRecord> jours;
    // The grouping makes one row per day, and the descending order makes the limit keep the latest
    // days. The limit is widened before 1 is added, so the largest qint32 does not overflow.
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Vdate, coalesce(sum(VQserv), 0) FROM JNLVENTE WHERE Vposit = ? "
                           "GROUP BY Vdate ORDER BY Vdate DESC LIMIT ?"),
            {QStringLiteral("#@@@") + DeuxChiffres(station_.NumChargeur),
             qint64(limite) + 1},
            jours)))
        station_.Messages().TraceErreurBase(QStringLiteral("EditionNbEjections"), DerniereErreur);
    qint64 somme = 0, n = 0;
    // as_const keeps the loop from detaching, and so copying, the shared list.
    for (const QSqlRecord& j : std::as_const(jours)) {
        const qint64 quantite = j.value(1).toLongLong();
        somme += quantite;
        ++n;
        // Mean of the days from the newest down to this one: 42, then 38, then 37 boxes give 42,
        // 40 and 39. The last line therefore carries the mean of the whole list.
        const qint64 moyenne = ArrondiLong(double(somme) / double(n));
        const QString jour = TexteDate(j.value(0), QStringLiteral("dd/MM/yy"));
        longue += jour + QLatin1Char(' ') + FormateChamp(TexteEntier(quantite), 5, kChampADroite) +
                  QStringLiteral(" m=") + ColonneAGauche(TexteEntier(moyenne), 5) + CrLf();
        courte += jour + QLatin1Char('(') + TexteEntier(quantite) + QStringLiteral(") ");
        // Stops after limite + 1 days, the same bound as the statement's: with 7, once n reaches
        // 8.
        if (n > limite)
            break;
        // Lets waiting events be handled between two days; the rows and sums are local, so a
        // handler that runs here cannot alter them.
        TraiteEvenements();
    }
    if (affiche) {
        station_.Operator().SetListeTexte(longue);
        station_.Operator().AfficheListe();
    }
    // Empty when no day was read; otherwise it ends with the space that follows each day.
    return courte;
}
