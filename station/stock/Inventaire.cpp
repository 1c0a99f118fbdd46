#include "station/stock/Inventaire.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include "platform/files/WholeFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

#include <cstdlib>

QString Inventaire::CheminFichier() const
{
    return PathInBase(station_.RepertoireBase, QStringLiteral("Temp/Ulmix_InvBreUlmix.txt"));
}

void Inventaire::InventaireInformatique(const QString& tri, bool avecStocksZero, bool robotSeul)
{
    Traces& m = station_.Messages();
    if (enCours_) {
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" La préparation de l'inventaire est déjà en cours"),
                         QString());
        return;
    }
    if (RefuseSiFonctionGripper())
        return;

    enCours_ = true;
    station_.Options().SetEnabled(NomBouton(), false);
    station_.ArretDemande = false;
    m.AfficheMessageSuite(Traces::Horodatage(false) + QStringLiteral(" Préparation inventaire informatique automate+Ulmix"),
                          QString());

    int lignes = 0;
    const QString erreur = EcritFichier(tri, avecStocksZero, robotSeul, lignes);
    m.AfficheMessage(QString(), QString()); // ends the line of dots
    if (erreur.isEmpty())
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" fin inventaire informatique automate+Ulmix: ") +
                             QString::number(lignes) + QStringLiteral(" réfs"),
                         QString());
    else
        m.AfficheMessage(Traces::Horodatage(false) +
                             QStringLiteral(" inventaire informatique non écrit, ") + erreur,
                         QString());

    // Whatever happened, a new inventory may be asked for.
    enCours_ = false;
    station_.Options().SetEnabled(NomBouton(), true);
    if (erreur.isEmpty() && !station_.Operator().OuvreDocument(CheminFichier()))
        m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" impossible d'ouvrir le fichier ") + CheminFichier(),
                         QString());
}

QString Inventaire::EcritFichier(const QString& tri, bool avecStocksZero, bool robotSeul, int& lignes)
{
    DerniereErreur = {};
    const QString chemin = CheminFichier();
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    // Made in memory and written whole at the end: a failure (a full disk above all) never
    // leaves half a file, and the earlier inventory stays.
    QBuffer fichier;
    fichier.open(QIODevice::WriteOnly);
    const auto ecrit = [&fichier](const QString& ligne) { EcritLigne(fichier, ligne); };

    const QDateTime maintenant = QDateTime::currentDateTime();
    ecrit((robotSeul ? QStringLiteral("Inventaire Ulmix Seul (Q brelith = 0)")
                     : QStringLiteral("Inventaire Automate et Ulmix")) +
          QStringLiteral(" au ") + maintenant.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    ecrit(QStringLiteral("trier par: ") + tri);
    if (avecStocksZero)
        ecrit(QStringLiteral("Inclus dans le fichier les stocks à zéro"));
    ecrit(QString());
    ecrit(QStringLiteral("   cip           libellé           StockA StockU StockTotal"));
    ecrit(QString(59, QLatin1Char('-')));

    // Every product's figures in one statement, as StocksCip reads one product's: on a server
    // each statement is an exchange, and one a product made the inventory as many exchanges as
    // products. The machine's chutes and the boxes are counted by product first (case-blind
    // codes, as the product's own), then joined to the products. The rows are read whole before
    // the walk lets the window's events run, their values by position: a server's driver builds
    // a row's record anew at each row, which cost more than the statement itself.
    struct Chiffres {
        QString cip;
        QVariant libelle;
        qint32 automate, reserve, robot;
    };
    QList<Chiffres> produits;
    const QString sql =
        QStringLiteral("SELECT pr.CIP, pr.LIBELLE, coalesce(a.Stock, 0), coalesce(a.Reserve, 0), coalesce(r.Robot, 0) "
                       "FROM PRODUITS pr LEFT JOIN (SELECT CIP, sum(coalesce(Stock, 0)) AS Stock, "
                       "sum(CASE WHEN coalesce(StockMini, 0) > -1 THEN coalesce(StockMini, 0) ELSE 0 END) AS Reserve "
                       "FROM posauto GROUP BY CIP) a ON pr.CIP = a.CIP "
                       "LEFT JOIN (SELECT Cip, count(*) AS Robot FROM ULX_ListeProduits "
                       "WHERE CAST(Zone AS TEXT) IN ('E', 'G', 'T', 'e', 'g', 't') GROUP BY Cip) r ON pr.CIP = r.Cip "
                       "WHERE pr.PRESENT <> 0 ORDER BY ") +
        (tri.toUpper() == QLatin1String("CIP") ? QStringLiteral("pr.CIP") : QStringLiteral("pr.LIBELLE, pr.CIP"));
    {
        platform::Query lecture = station_.BaseDAO.query();
        if (Echec(lecture.exec(sql, {})))
            return TexteErreurNumero(DerniereErreur.number, DerniereErreur.text);
        while (lecture.next())
            produits.append({NzTexte(lecture.value(0)), lecture.value(1), lecture.value(2).toInt(),
                             -1 + lecture.value(3).toInt(), lecture.value(4).toInt()});
        lecture.finish();
    }

    int vus = 0;
    for (const Chiffres& p : produits) {
        if (++vus % 10 == 0)
            station_.Messages().AfficheMessageSuite(QStringLiteral("."), QString());
        if ((p.automate + p.robot > 0 || avecStocksZero) && (!robotSeul || (p.robot != 0 && p.automate < 1))) {
            const auto nombre = [](qint32 n) { return FormateChamp(QString::number(n), 4, kChampADroite); };
            ecrit(ColonneAGauche(p.cip, 13) + QLatin1Char(' ') +
                  ColonneAGauche(p.libelle, 30) + QLatin1Char(' ') + nombre(p.automate) +
                  QLatin1Char(' ') + nombre(p.robot) + QLatin1Char(' ') + nombre(p.automate + p.robot) + QLatin1Char(' ') +
                  (p.reserve >= 0 ? QLatin1Char('R') : QLatin1Char(' ')));
            ++lignes;
        }
        TraiteEvenements();
        if (station_.ArretDemande) {
            ecrit(QStringLiteral("Annulation demandée"));
            break;
        }
    }
    ecrit(QStringLiteral("fin inventaire: ") + QString::number(lignes) + QStringLiteral(" références"));
    if (QString pourquoi; !platform::WriteWholeFile(chemin, fichier.data(), &pourquoi))
        return QStringLiteral("fichier ") + chemin + QStringLiteral(" : ") + pourquoi;
    return {};
}

platform::DbError Inventaire::ExecStock(const QString& cip)
{
    if (stocks_) {
        if (const platform::DbError e = stocks_->exec({cip, cip}); e.ok())
            return e;
    }
    stocks_.emplace(station_.BaseDAO.query());
    // The zone is compared as plain text with both letter cases written out: the file engine
    // keeps the column's case-blind comparison through the cast, and the server compares the
    // bytes of each box's zone instead of folding its case for every value of the list.
    platform::DbError e = stocks_->prepare(QStringLiteral(
        "SELECT coalesce(sum(coalesce(p.Stock, 0)), 0), coalesce(sum(CASE WHEN coalesce(p.StockMini, 0) > -1 "
        "THEN coalesce(p.StockMini, 0) ELSE 0 END), 0), (SELECT count(*) FROM ULX_ListeProduits WHERE Cip = ? "
        "AND CAST(Zone AS TEXT) IN ('E', 'G', 'T', 'e', 'g', 't')) FROM PRODUITS pr INNER JOIN posauto p "
        "ON p.CIP = pr.CIP WHERE pr.CIP = ?"));
    if (e.ok())
        e = stocks_->exec({cip, cip});
    if (e.failed())
        stocks_.reset();
    return e;
}

qint32 Inventaire::StocksCip(const QString& cip, qint32& reserve, qint32& robot)
{
    DerniereErreur = {};
    reserve = -1;
    robot = 0;
    if (Echec(ExecStock(cip)))
        return 0;
    qint32 automate = 0;
    if (stocks_->next()) {
        reserve = -1 + stocks_->value(1).toInt();
        automate = stocks_->value(0).toInt();
        robot = stocks_->value(2).toInt();
    }
    stocks_->finish();
    return automate;
}

qint32 Inventaire::StockAutomateCip(const QString& cip, qint32& reserve)
{
    qint32 robot = 0;
    return StocksCip(cip, reserve, robot);
}

qint32 Inventaire::StockRobotCip(const QString& cip)
{
    qint32 reserve = -1;
    qint32 robot = 0;
    (void)StocksCip(cip, reserve, robot);
    return robot;
}

qint32 Inventaire::LineaireUtileEtageres(const QString& meuble, qint32& plateaux)
{
    DerniereErreur = {};
    plateaux = 0;
    const bool tous = meuble.isEmpty() || meuble == QLatin1String("*");
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT pl.posXgauche, pl.posXdroit FROM ULX_DescPlateaux pl "
                           "INNER JOIN ULX_DescMeubles m ON m.NomMeuble = substr(pl.CodePlateau, 1, 1) "
                           "WHERE m.CodeChargeur = ? AND m.typeMeuble = 'E' AND (? <> 0 OR m.NomMeuble = ?) "
                           "ORDER BY pl.CodePlateau"),
            {station_.NumChargeur, tous ? 1 : 0, meuble}, lignes)))
        return 0;
    qint32 longueur = 0;
    for (const QSqlRecord& l : lignes) {
        const qint32 gauche = Entier(l.value(0));
        const qint32 droit = Entier(l.value(1));
        if (gauche > 0 && droit > 0) {
            ++plateaux;
            longueur += std::abs(gauche - droit) - 70;
        }
        TraiteEvenements();
    }
    return longueur;
}

qint32 Inventaire::LineaireOccupeEtageres(qint32& etageres)
{
    DerniereErreur = {};
    etageres = 0;
    QList<QSqlRecord> colonnes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT (coalesce(Lieu, '') || '-' || coalesce(CAST(PosX AS TEXT), '')) COLLATE NOCASE AS emplacement, "
                           "Max(Largeur) AS MaxDelargeur, Count(*) AS NbBoites FROM ULX_ListeProduits "
                           "WHERE CodeChargeur = ? AND Zone = 'E' GROUP BY emplacement ORDER BY emplacement"),
            {station_.NumChargeur}, colonnes)))
        return 0;
    qint32 longueur = 0;
    QString etagere;
    for (const QSqlRecord& c : colonnes) {
        const QString celleCi = c.value(0).toString().left(3);
        // A column whose widths are all missing takes no width, only its gap.
        const qint32 largeur = Entier(c.value(1));
        if (etageres == 0 || celleCi.compare(etagere, Qt::CaseInsensitive) != 0) {
            ++etageres;
            etagere = celleCi;
            longueur += largeur;
        } else {
            longueur += 20 + largeur;
        }
        TraiteEvenements();
    }
    return longueur;
}
