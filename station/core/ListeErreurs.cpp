/*
 * Stores a station's errors in ULX_ListeErreurs and rebuilds from that table the list, colour and
 * caption shown by the window. Adding, marking and purging all end in AfficheListeErreurs, which
 * replaces the lines and then emits the signals; a failed statement returns earlier, without that
 * refresh. The database is the reference, and lignes_ is a copy rebuilt on each call. Several
 * loops handle events between rows, so other code of the program can run before they finish.
 */
#include "station/core/ListeErreurs.h"

#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

QString LigneListeErreurs(const QDateTime& date, const QString& libelleOuCip, const QString& lieu, qint32 posX,
                          const QString& fonction, const QString& msg, qint32 codeErreur, bool lue)
{
    // The columns take 8 + 13 + 9 + 4 + 43 + 6 = 83 characters and the six separators bring the
    // line to 89, the length of the dashes under the header.
    const QString sep = lue ? QStringLiteral("®") : QStringLiteral("|");
    // A tray code names a whole shelf: the X says where on it. A chute code says it all.
    const QString place = lieu.size() < 5 && posX != 0 ? lieu + QLatin1Char('-') + QString::number(posX) : lieu;
    // Place "A12" with X 350 is shown as "A12-350"; a place of five characters or more, or an X of
    // 0, is shown alone.
    return ColonneAGauche(date.toString(QStringLiteral("dd/HH:mm")), 8) + sep + ColonneAGauche(libelleOuCip, 13) +
           sep + ColonneAGauche(place, 9) + sep + ColonneAGauche(fonction, 4) + sep + ColonneAGauche(msg, 43) +
           sep + ColonneAGauche(QString::number(codeErreur), 6) + sep;
}

const QString& ListeErreurs::EnTete()
{
    // The titles are padded by hand to the widths used in LigneListeErreurs; change both together
    // or the columns no longer line up.
    static const QString texte =
        QStringLiteral(" Heure  | Cip/Libellé |  Lieu   |Fct |        Description                        |n° Err|");
    return texte;
}

platform::DbError ListeErreurs::AjoutErreur(qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                                            const QString& fonction, qint32 codeErreur, const QString& msg)
{
    const platform::DbError e = InsereErreur(indexBoite, cip, lieu, posX, fonction, codeErreur, msg);
    // An error returned here can come from either half. If the refresh is what failed, the row is
    // already stored, and calling again would add it twice.
    return e.failed() ? e : MontreNouvelleErreur();
}

platform::DbError ListeErreurs::InsereErreur(qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                                             const QString& fonction, qint32 codeErreur, const QString& msg)
{
    QString place = lieu;
    qint32 x = posX;
    const int tiret = lieu.indexOf(QLatin1Char('-'));
    // "A12-350" with posX 0 is stored as place "A12" and X 350, the reverse of what
    // LigneListeErreurs displays. A posX other than 0 wins, and the place is then kept whole.
    if (posX == 0 && tiret >= 0) {
        place = lieu.left(tiret);
        x = Parametres::ValeurEntiere(lieu.mid(tiret + 1));
    }
    // Texts are cut to fixed lengths before storing, so a long message keeps its first 100
    // characters. The row starts unread through the literal 0.
    return station_.BaseDAO.exec(
        QStringLiteral("INSERT INTO ULX_ListeErreurs (indexBoite, CodeChargeur, DateErreur, Cip, Lieu, PosX, Fonction, "
                       "Msg, CodeErreur, lue, VersionGrevon) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
        {indexBoite, station_.NumChargeur, MaintenantBase(), cip.left(20),
         place.left(10), x, fonction.left(10), msg.left(100), codeErreur, station_.VersionsStation.Grevon.left(50)});
}

platform::DbError ListeErreurs::MontreNouvelleErreur()
{
    // The tab is made visible before its selection is requested, so that the window does not
    // select a hidden tab. The refresh below hides it again if no row is listed.
    ongletVisible_ = true;
    emit SelectionneOnglet(1);
    return AfficheListeErreurs(false);
}

platform::DbError ListeErreurs::AfficheListeErreurs(bool bascule)
{
    // The default is set before the switch, so a first call with bascule true goes from "L" to
    // "C".
    if (ModeListeErreurs.isEmpty())
        ModeListeErreurs = QStringLiteral("L");
    if (bascule)
        ModeListeErreurs = ModeListeErreurs == QLatin1String("L") ? QStringLiteral("C") : QStringLiteral("L");
    const bool toutes = station_.Options().Value(QStringLiteral("Chk_ForceAffErreur"));
    const bool codes = ModeListeErreurs == QLatin1String("C");

    // The title and the dashes carry id 0, which MarqueErreurLue takes as no row.
    lignes_ = {{EnTete(), 0}, {QString(89, QLatin1Char('-')), 0}};
    // Yellow tells the operator that rows already read are listed too.
    couleurFond_ = toutes ? kJaune : kRougeClair;
    // Only so many lines are worth showing; the caption still counts every row.
    constexpr int kLignesMax = 1000;
    int nombre = 0;
    // The LEFT JOIN keeps errors whose code has no product. Their label is empty, so the code is
    // shown even in "L" mode.
    const platform::DbError e = station_.BaseDAO.forEachRow(
        QStringLiteral("SELECT e.ID_erreur, e.DateErreur, e.Cip, e.Lieu, e.PosX, e.Fonction, e.Msg, e.CodeErreur, e.lue, "
                       "p.LIBELLE FROM ULX_ListeErreurs e LEFT JOIN PRODUITS p ON e.Cip = p.CIP "
                       "WHERE e.CodeChargeur = ? AND (? = 1 OR e.lue = 0) ORDER BY e.ID_erreur DESC"),
        {station_.NumChargeur, toutes ? 1 : 0}, [&](const QSqlRecord& r) {
            // The count goes on after the limit: 1500 rows give 1000 lines under the header, and a
            // caption ending in "(1500)".
            if (nombre++ < kLignesMax) {
                const QString libelle = NzTexte(r.value(9));
                const QDateTime date =
                    QDateTime::fromString(NzTexte(r.value(1)), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                lignes_.append({LigneListeErreurs(date, !libelle.isEmpty() && !codes ? libelle : NzTexte(r.value(2)),
                                                  NzTexte(r.value(3)), NzVar(r.value(4)).toInt(),
                                                  NzTexte(r.value(5)), NzTexte(r.value(6)),
                                                  NzVar(r.value(7)).toInt(), r.value(8).toBool()),
                                r.value(0).toInt()});
            }
            return true;
        });
    // lignes_ has already been replaced at this point, so the window is told even on failure; the
    // tab's visibility and caption keep their previous values.
    if (e.failed()) {
        emit Changed();
        return e;
    }
    // With nothing to list the tab is hidden and the window goes back to tab 0.
    if (nombre == 0) {
        ongletVisible_ = false;
        emit Changed();
        emit SelectionneOnglet(0);
    } else {
        ongletVisible_ = true;
        // The bare caption is saved once and the count is added to that copy; otherwise the counts
        // would pile up, as in "Erreurs (3) (4)".
        if (TitreOngletErreurs.isEmpty())
            TitreOngletErreurs = titreOnglet_;
        titreOnglet_ = TitreOngletErreurs + QStringLiteral(" (") + QString::number(nombre) + QLatin1Char(')');
        emit Changed();
    }
    emit RetourSaisieCode();
    Evenements::Traite();
    return {};
}

platform::DbError ListeErreurs::MarqueLigneLue(platform::Database& db, const QVariant& id)
{
    // Takes the database as a parameter, so it needs no ListeErreurs object; the caller decides
    // when to refresh the list.
    return db.exec(QStringLiteral("UPDATE ULX_ListeErreurs SET lue = 1 WHERE ID_erreur = ?"), {id});
}

platform::DbError ListeErreurs::MarqueErreurLue(qint32 id)
{
    // An id of 0 or less skips the update, but the list is still refreshed.
    if (id > 0) {
        const platform::DbError e = MarqueLigneLue(station_.BaseDAO, id);
        if (e.failed())
            return e;
    }
    return AfficheListeErreurs(false);
}

platform::DbError ListeErreurs::MarqueErreursLues(bool zoneChargementSeule)
{
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(Traces::Horodatage(false) + QStringLiteral(" Marque tous les messages d'erreurs comme lus (") +
                              (zoneChargementSeule ? QStringLiteral("True") : QStringLiteral("False")) +
                              QStringLiteral(") ...   "),
                          QString());
    platform::Database& db = station_.BaseDAO;
    QString meuble;
    // The cabinet is the first by name among those of type 'T' for this station. If there is none,
    // meuble stays empty.
    if (zoneChargementSeule) {
        QVariant nom;
        const platform::DbError e =
            db.value(QStringLiteral("SELECT NomMeuble FROM ULX_DescMeubles WHERE CodeChargeur = ? AND typeMeuble = 'T' "
                                    "ORDER BY NomMeuble LIMIT 1"),
                     {station_.NumChargeur}, nom);
        if (e.failed())
            return e;
        meuble = NzTexte(nom);
    }
    QList<QSqlRecord> erreurs;
    // The rows are read into memory before the loop, which handles events. An error added
    // meanwhile is not in this set and stays unread.
    platform::DbError e = db.rows(
        QStringLiteral("SELECT ID_erreur, Lieu FROM ULX_ListeErreurs WHERE CodeChargeur = ? AND lue = 0 ORDER BY ID_erreur"),
        {station_.NumChargeur}, erreurs);
    if (e.failed())
        return e;
    int nombre = 0;
    for (const QSqlRecord& r : erreurs) {
        // Without a loading-zone cabinet only rows without a place match the empty name.
        if (!zoneChargementSeule || NzTexte(r.value(1)).left(1) == meuble) {
            e = MarqueLigneLue(db, r.value(0));
            // Stopping here undoes nothing by itself: rows already marked are left as they are,
            // and the list is not refreshed.
            if (e.failed())
                return e;
            ++nombre;
        }
        Evenements::Traite();
    }
    m.AfficheMessage(QString::number(nombre) + QStringLiteral(" messages marqués comme lus"), QString());
    return AfficheListeErreurs(false);
}

platform::DbError ListeErreurs::PurgeErreurs(qint32 jours)
{
    station_.Messages().AfficheMessage(Traces::Horodatage(false) +
                                           QStringLiteral(" Efface de la base toutes les erreurs > ") +
                                           QString::number(jours) + QStringLiteral(" jour(s)"),
                                       QStringLiteral("."));
    platform::Database& db = station_.BaseDAO;
    // The limit counts back from the current time, not from midnight: 30 days on 31 March at 10:00
    // gives 1 March at 10:00. Older rows go whether read or not.
    const QString limite = platform::SqlDateTime(QDateTime::currentDateTime().addDays(-jours));
    QList<QSqlRecord> anciennes;
    platform::DbError e =
        db.rows(QStringLiteral("SELECT ID_erreur FROM ULX_ListeErreurs WHERE DateErreur < ? AND CodeChargeur = ?"),
                {limite, station_.NumChargeur}, anciennes);
    if (e.failed())
        return e;
    for (const QSqlRecord& r : anciennes) {
        // Rows are deleted one at a time so that events can be handled in between; a failure stops
        // the purge partway.
        e = db.exec(QStringLiteral("DELETE FROM ULX_ListeErreurs WHERE ID_erreur = ?"), {r.value(0)});
        if (e.failed())
            return e;
        Evenements::Traite();
    }
    return AfficheListeErreurs(false);
}
