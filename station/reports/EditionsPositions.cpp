// The positions summary and the restock voucher, and what every file report shares.
#include "station/reports/Editions.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/core/FormatsEdition.h"
#include "station/stock/PlacesAutomate.h"
#include "station/stock/TableBoites.h"

#include "platform/files/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

namespace {

// Turns a database error into the text a writer returns. Termine takes a non-empty text as the
// reason not to write the file.
QString ErreurBase(const platform::DbError& e) { return TexteErreurBase(e, QStringLiteral("E")); }

// A signed number in a column of the voucher: its sign position, then left-aligned.
QString Colonne(qint64 n, int largeur) { return ColonneAGauche(TexteSigne(n), largeur); }

} // namespace

// The two variants have separate files, so preparing one summary leaves the other's last file in
// place.
QString Editions::FichierResumePositions(bool robotSeul) const
{
    return PathInBase(station_.RepertoireBase, robotSeul ? QStringLiteral("Temp/Ulmix_PositionsResumeUlmix.txt")
                                                         : QStringLiteral("Temp/Ulmix_PositionsResumeBrelith-Ulmix.txt"));
}

QString Editions::FichierBonReassort() const
{
    return PathInBase(station_.RepertoireBase, QStringLiteral("Temp/Ulmix_BonReassort.txt"));
}

QString Editions::FichierRefPasEnModeAuto() const
{
    return PathInBase(station_.RepertoireBase, QStringLiteral("Temp/Ulmix_RefPasEnModeAuto.txt"));
}

// Touches no disk: it notes the path and opens the device that collects the lines. The target file
// changes when Termine writes those lines in one go, so a writer that fails halfway leaves the
// previous report as it was.
void Editions::Ouvre(Fichier& fichier, const QString& chemin)
{
    fichier.chemin = chemin;
    fichier.lignes.open(QIODevice::WriteOnly);
}

// Ends a report in one of two ways. With an error from the writer, or from the disk write here, it
// shows the reason and stops; otherwise the file is on disk and is opened for the operator. An
// empty erreurEcriture means the writer succeeded.
void Editions::Termine(Fichier& fichier, const QString& erreurEcriture)
{
    QString erreur = erreurEcriture;
    if (erreur.isEmpty()) {
        // The directory must exist before the write. The result of mkpath is not tested: a
        // directory that could not be made shows up as the write's own error.
        QDir().mkpath(QFileInfo(fichier.chemin).absolutePath());
        if (QString pourquoi; !platform::WriteWholeFile(fichier.chemin, fichier.lignes.data(), &pourquoi))
            erreur = QStringLiteral("fichier ") + fichier.chemin + QStringLiteral(" : ") + pourquoi;
    }
    Traces& m = station_.Messages();
    if (!erreur.isEmpty()) {
        m.AfficheMessage(QString(), QString()); // ends an open line
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" édition non écrite, ") + erreur, QString());
        return;
    }
    // A document that will not open is reported but stays on disk, so the operator can still fetch
    // it at the path shown.
    if (!station_.Operator().OuvreDocument(fichier.chemin))
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" impossible d'ouvrir le fichier ") +
                             fichier.chemin,
                         QString());
}

// Runs one report from click to opened document. The writer ecrit is called before Lance returns,
// and it handles events between rows, so a second click can come back in here while the first call
// is still running; the flag of that report turns it away. The number rapport picks the flag: 0
// for the positions summary, 1 for the restock voucher.
void Editions::Lance(int rapport, const QString& bouton, const QString& dejaEnCours, const QString& chemin,
                     const std::function<QString(QIODevice&)>& ecrit)
{
    // A reference, so that setting and clearing it below changes the shared array and not a copy.
    auto& enCours = EditionEnCours[static_cast<std::size_t>(rapport)];
    if (enCours) {
        station_.Messages().AfficheMessage(Traces::Horodatage(false) + dejaEnCours, QString());
        return;
    }
    // Tested before the flag and the button are touched, so a refusal has nothing to undo.
    if (RefuseSiFonctionGripper())
        return;
    enCours = true;
    station_.Options().SetEnabled(bouton, false);
    // A stop request left from earlier would otherwise end the writer's loop after its first
    // product.
    station_.ArretDemande = false;

    Fichier fichier;
    Ouvre(fichier, chemin);
    const QString erreur = ecrit(fichier.lignes);
    // The report is released before Termine, which may show messages and open the document: by
    // then the lines are complete, and the button works again whether or not the writer failed.
    enCours = false;
    station_.Options().SetEnabled(bouton, true);
    Termine(fichier, erreur);
}

void Editions::EditionResumePositions(bool robotSeul)
{
    Lance(0, BoutonResumePositions(), QStringLiteral(" La préparation des positions résumées est déjà en cours"),
          FichierResumePositions(robotSeul),
          [this, robotSeul](QIODevice& fichier) { return EcritResumePositions(fichier, robotSeul); });
}

// Writes the heading, reads the product list whole, then looks up the places of each product with
// two statements prepared once. It returns an empty text on success and also after a stop, so a
// stopped summary is still written and opened with the rows done so far. A database error returns
// its text, and the file is then not written.
QString Editions::EcritResumePositions(QIODevice& fichier, bool robotSeul)
{
    // Cleared first, because the error returns below build their text from this member.
    DerniereErreur = {};
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(Traces::Horodatage(false) +
                              (robotSeul ? QStringLiteral(" Préparation édition résumé des positions de produits dans ETAGERE")
                                         : QStringLiteral(" Préparation édition résumé des positions de produits dans "
                                                          "l'Brelith/Ulmix")),
                          QString());
    const QString tirets(110, QLatin1Char('-'));
    EcritLigne(fichier, (robotSeul ? QStringLiteral("Edition résumé des produits Ulmix               date: ")
                                   : QStringLiteral("Edition résumé des produits Brelith/Ulmix       date: ")) +
                            DateGenerale(Maintenant()));
    EcritLigne(fichier, QString());
    EcritLigne(fichier, tirets);
    EcritLigne(fichier, QStringLiteral("|           libellé             |   code CIP    |   position(s) Automate        | St|  "
                                       "position(s) ULMIX  |St|"));
    EcritLigne(fichier, tirets);

    platform::Database& db = station_.BaseDAO;
    // The robot-only list starts from the boxes of this station's loader, and GROUP BY brings a
    // product with several boxes back to one row. The full list takes the products marked PRESENT,
    // whether or not they have a place.
    QList<QSqlRecord> produits;
    const platform::DbError e =
        robotSeul ? db.rows(QStringLiteral("SELECT pr.CIP, pr.LIBELLE FROM PRODUITS pr "
                                           "INNER JOIN ULX_ListeProduits b ON pr.CIP = b.Cip WHERE b.CodeChargeur = ? "
                                           "GROUP BY pr.CIP, pr.LIBELLE ORDER BY pr.LIBELLE, pr.CIP"),
                            {station_.NumChargeur}, produits)
                  : db.rows(QStringLiteral("SELECT CIP, LIBELLE FROM PRODUITS WHERE PRESENT <> 0 ORDER BY LIBELLE, CIP"), {},
                            produits);
    if (Echec(e))
        return ErreurBase(DerniereErreur);

    platform::Query automate = db.query();
    platform::Query robot = db.query();
    // The robot query gives one row for each Lieu with its number of boxes, in zone 'E' alone.
    if (Echec(automate.prepare(QStringLiteral("SELECT a.Stock, %1 AS Posit FROM posauto a WHERE a.CIP = ? "
                                              "ORDER BY a.ORDRE, a.nPosAuto")
                                   .arg(PositSql(QStringLiteral("a"))))) ||
        Echec(robot.prepare(QStringLiteral("SELECT Lieu, count(Lieu) FROM ULX_ListeProduits WHERE Cip = ? AND Zone = 'E' "
                                           "GROUP BY Lieu ORDER BY Lieu"))))
        return ErreurBase(DerniereErreur);

    QString groupe;
    for (const QSqlRecord& p : std::as_const(produits)) {
        const QString cip = NzTexte(p.value(0));
        const QString libelle = NzTexte(p.value(1));
        QStringList positions, lieux;
        qint64 stockAutomate = 0, boites = 0;
        if (!robotSeul) {
            if (Echec(automate.exec({cip})))
                return ErreurBase(DerniereErreur);
            while (automate.next()) {
                // Stocks are summed over the product's rows while their positions are listed: two
                // rows holding 4 and 6 give 10 beside two codes joined by a dash.
                stockAutomate += Entier(automate.value(0));
                positions << NzTexte(automate.value(1));
            }
            // Ends the result so that the same prepared statement can run again for the next
            // product.
            automate.finish();
        }
        if (Echec(robot.exec({cip})))
            return ErreurBase(DerniereErreur);
        while (robot.next()) {
            lieux << NzTexte(robot.value(0));
            boites += Entier(robot.value(1));
        }
        robot.finish();

        // The robot-only list did not test the zone, so a product whose boxes are all outside zone
        // 'E' gets here without a place and is left out. In the full summary a product without a
        // place keeps its line, with blank quantities instead of 0.
        if (!robotSeul || !lieux.isEmpty()) {
            EcritLigne(fichier,
                       QStringLiteral("| ") + ColonneAGauche(libelle, 30) + QStringLiteral("| ") +
                           ColonneAGauche(cip, 13) + QStringLiteral(" | ") +
                           ColonneAGauche(positions.join(QLatin1Char('-')), 30) + QStringLiteral("|") +
                           FormateChamp(positions.isEmpty() ? QString() : QString::number(stockAutomate), 3,
                                        kChampADroite) +
                           QStringLiteral("| ") + ColonneAGauche(lieux.join(QLatin1Char('-')), 20) +
                           QStringLiteral("|") +
                           FormateChamp(lieux.isEmpty() ? QString() : QString::number(boites), 2, kChampADroite) +
                           QStringLiteral("|"));
            // A dashed line after the first row of each two-letter group of labels.
            const QString prefixe = libelle.left(2);
            // Case is ignored: labels starting "AB", "Ab" and "AC" give a dashed line after the
            // first and the third. groupe changes only when a row is written, so skipped products
            // do not open a group.
            if (prefixe.compare(groupe, Qt::CaseInsensitive) != 0) {
                groupe = prefixe;
                EcritLigne(fichier, tirets);
                m.AfficheMessageSuite(QStringLiteral("."), QString());
            }
        }
        // A stop can be asked for while these events run, so the test comes just after. The
        // current product's row is already complete by then.
        TraiteEvenements();
        if (station_.ArretDemande)
            break;
    }
    EcritLigne(fichier, tirets);
    EcritLigne(fichier, QStringLiteral("fin édition"));
    // Ends the message line that the progress dots were added to, before the closing message
    // starts its own.
    m.AfficheMessage(QString(), QString());
    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" fin d'édition"), QString());
    return {};
}

void Editions::EditionBonReassort(const QString& premierMeuble, const QString& dernierMeuble, const QString& famille,
                                  const QString& tri)
{
    // Capturing by reference is sound here because Lance calls the writer before it returns, while
    // the arguments are still alive. A Lance that ran the writer later would need copies.
    Lance(1, BoutonBonReassort(), QStringLiteral(" La préparation du bon de réassort externe est déjà en cours"),
          FichierBonReassort(), [&](QIODevice& fichier) {
              return EcritBonReassort(fichier, premierMeuble, dernierMeuble, famille, tri);
          });
}

// Reads the candidate products in one query, then filters them by cabinet and family here and
// works out the quantities to bring in for those flagged as low. Errors and stops end as in
// EcritResumePositions: an error returns its text, a stop still gives a file with its footer.
QString Editions::EcritBonReassort(QIODevice& fichier, const QString& premierMeuble, const QString& dernierMeuble,
                                   const QString& famille, const QString& tri)
{
    DerniereErreur = {};
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(Traces::Horodatage(false) + QStringLiteral(" Préparation édition Réassort Externe"), QString());
    const QString tirets(103, QLatin1Char('-'));
    EcritLigne(fichier, QStringLiteral("Edition des produits à REASSORTIR dans l'automate par l'Ulmix depuis les étagères externes"));
    EcritLigne(fichier, QStringLiteral("ordre tri: ") + tri + QStringLiteral("     Filtre Famille: ") + famille +
                            QStringLiteral("   du meuble: ") + premierMeuble + QStringLiteral(" à ") + dernierMeuble +
                            QStringLiteral("     date: ") + DateGenerale(Maintenant()));
    EcritLigne(fichier, QString());
    EcritLigne(fichier, tirets);
    EcritLigne(fichier, QStringLiteral("|   code CIP    |           libellé              | Posit | CapA | CapU | StkA | StkU | "
                                       "R.Aut |Reassort|"));
    EcritLigne(fichier, tirets);

    // The sort as asked; any other text leaves the rows in the table's key order.
    QString ordre = QStringLiteral(" ORDER BY pr.CIP");
    // Posit is the alias of the grouped minimum, so sorting by position uses the product's first
    // chute. CIP breaks ties and keeps the order stable from one voucher to the next.
    if (tri == QLatin1String("LIBELLE"))
        ordre = QStringLiteral(" ORDER BY pr.LIBELLE, pr.CIP");
    else if (tri == QLatin1String("POSITION"))
        ordre = QStringLiteral(" ORDER BY Posit, pr.CIP");
    QList<QSqlRecord> produits;
    // The WHERE tests on the cabinet drop the products for which the left joins found none, so
    // each row has a chute in an 'A' cabinet of this loader. A product in several chutes gives one
    // row, with its smallest position and its largest StockMini.
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT min(%1) AS Posit, pr.CIP, pr.LIBELLE, pr.FiltreReassort, pr.QmaxEtagereULMIX, "
                           "max(a.StockMini) AS MaxDeStockMini "
                           "FROM (PRODUITS pr LEFT JOIN posauto a ON pr.CIP = a.CIP) "
                           "LEFT JOIN ULX_DescMeubles m ON a.Meuble = m.NomMeuble "
                           "WHERE pr.PRESENT <> 0 AND pr.aCharger <> 0 AND m.typeMeuble = 'A' AND m.CodeChargeur = ? "
                           "GROUP BY pr.CIP, pr.LIBELLE, pr.FiltreReassort, pr.QmaxEtagereULMIX")
                    .arg(PositSql(QStringLiteral("a"))) +
                ordre,
            {station_.NumChargeur}, produits)))
        return ErreurBase(DerniereErreur);

    TableBoites boites(station_);
    PlacesAutomate places(station_);
    const bool reserveBrelith = station_.Options().Value(QStringLiteral("Chk_AutoriseReserveBrelith"));
    qint32 lus = 0, enReserve = 0;
    for (const QSqlRecord& p : std::as_const(produits)) {
        // One progress dot for 30 products read, including those the filters leave out.
        if (++lus % 30 == 0)
            m.AfficheMessageSuite(QStringLiteral("."), QString());
        const QString posit = NzTexte(p.value(0));
        const QString cip = NzTexte(p.value(1));
        // The cabinet is the first letter of the smallest position. With a range from B to D, a
        // product in cabinets A and C is therefore left out, since its position starts with A.
        const QString meuble = posit.left(1);
        // A "*" at either end opens the whole range, not just that end.
        const bool dansMeubles = premierMeuble == QLatin1String("*") || dernierMeuble == QLatin1String("*") ||
                                 (meuble.compare(premierMeuble) >= 0 && meuble.compare(dernierMeuble) <= 0);
        const QVariant filtre = p.value(3);
        // A product without a family passes only with the "*" filter.
        const bool dansFamille = famille == QLatin1String("*") || (!filtre.isNull() && filtre.toString() == famille);
        // The value is the largest StockMini of the product's chutes, so one chute at -1 does not
        // exclude a product that has another chute with a higher value.
        if (dansMeubles && dansFamille && Entier(p.value(5)) != -1) {
            ++enReserve;
            const qint32 stockUlmix = boites.CompteBoites(QString(), QString(), cip);
            if (!boites.DerniereErreur.ok())
                return ErreurBase(boites.DerniereErreur);
            qint32 stockAutomate = 0, capaciteTotale = 0, goulottes = 0, face = 0, capaciteAutomate = 0, valides = 0,
                   mini = 0;
            bool sousMini = false;
            (void)places.CalculPlacesDispoAutomate(cip, stockAutomate, capaciteTotale, goulottes, face,
                                                   capaciteAutomate, valides, sousMini, mini);
            if (!places.DerniereErreur.ok())
                return ErreurBase(places.DerniereErreur);
            // sousMini is filled in by CalculPlacesDispoAutomate. A product for which it is false
            // was counted in enReserve above but gets no line.
            if (sousMini) {
                const QVariant qmax = p.value(4);
                qint32 capaciteUlmix = 0;
                // A quantity set on the product wins, 0 included. A null or negative one falls
                // back, if the option allows it, to half the total capacity but at least 3: a
                // capacity of 20 gives 10, and 4 gives 3. Without the option it stays 0.
                if (!qmax.isNull() && qmax.toInt() >= 0)
                    capaciteUlmix = qmax.toInt();
                else if (reserveBrelith)
                    capaciteUlmix = std::max<qint32>(3, ArrondiEntier(capaciteTotale / 2.0));
                // Widened to 64 bits before subtracting, so extreme values cannot overflow.
                qint64 resteAutomate = qint64(capaciteAutomate) - stockAutomate - stockUlmix;
                // Computed before resteAutomate is raised to 0, so that surplus boxes in the robot
                // count against its own reserve. With capacity 20, stocks 5 and 18 and a robot
                // capacity of 10, the rest is -3 and the restock 7; clamping first would ask for
                // 10.
                qint64 reassort = capaciteUlmix + resteAutomate;
                resteAutomate = std::max<qint64>(0, resteAutomate);
                reassort = std::max<qint64>(0, reassort);
                if (resteAutomate > 0 || reassort > 0)
                    EcritLigne(fichier, QStringLiteral("| ") + ColonneAGauche(cip, 13) + QStringLiteral(" | ") +
                                            ColonneAGauche(p.value(2), 30) + QStringLiteral(" | ") +
                                            ColonneAGauche(posit, 5) + QStringLiteral(" | ") +
                                            Colonne(capaciteAutomate, 4) + QStringLiteral(" | ") +
                                            Colonne(capaciteUlmix, 4) + QStringLiteral(" | ") +
                                            Colonne(stockAutomate, 4) + QStringLiteral(" | ") + Colonne(stockUlmix, 4) +
                                            QStringLiteral(" | ") + Colonne(resteAutomate, 5) + QStringLiteral(" | ") +
                                            Colonne(reassort, 6) + QStringLiteral(" |"));
            }
        }
        TraiteEvenements();
        if (station_.ArretDemande)
            break;
    }
    m.AfficheMessage(QString(), QString());
    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" fin édition réassort externe"), QString());
    EcritLigne(fichier, tirets);
    // The first number counts the products that passed the filters, with or without a line above;
    // the second counts the rows read, which is fewer than the query returned after a stop.
    EcritLigne(fichier, QString::number(enReserve) +
                            QStringLiteral(" références gérées en réserve (avec ce filtre) sur ") +
                            QString::number(lus) + QStringLiteral(" références"));
    EcritLigne(fichier, QStringLiteral("fin édition du réassort externe"));
    return {};
}
