/*
 * Appends rows to the journal tables of the shared database, stamping each with MaintenantBase()
 * and cutting its texts to fixed widths before the insert. Each call clears DerniereErreur, runs
 * at most one statement and answers by a bool. The function at the end connects the station's
 * hooks to these services, so code that knows only the Station can log through them and has its
 * database failures traced there.
 */
#include "station/stock/Journaux.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

bool Journaux::NoteModifQStock(const QString& cip, const QString& goulotte, const QVariant& avant,
                               const QVariant& apres, const QString& source, const QString& detail)
{
    DerniereErreur = {};
    // True here means nothing failed, not that a row exists: with the option off, no statement
    // runs.
    if (station_.Params().OptionMemoMvtStock == QLatin1String("N"))
        return true;
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("INSERT INTO MemoModifQStock ([Date], Cip, Goulotte, QstAvant, QstApres, SourceModif, DetailModif) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {MaintenantBase(), cip.left(20), goulotte.left(5), avant, apres, source.left(10), detail.left(10)}));
}

bool Journaux::NoteModifProduitsParams(const QString& quoi, const QString& element, const QString& detail,
                                       const QString& qui)
{
    DerniereErreur = {};
    // Blanks go first, so " UlmixU " still counts as the service user and a qui of blanks as this
    // station: station 3 signs "Ulmix3". With no service user logged in, "UlmixU" is written as it
    // stands.
    QString auteur = SansBlancs(qui);
    if (auteur == QLatin1String("UlmixU") && !station_.UtilisateurSav.isEmpty())
        auteur = SansBlancs(station_.UtilisateurSav);
    else if (auteur.isEmpty())
        auteur = QStringLiteral("Ulmix") + QString::number(station_.NumChargeur);
    // Trimming comes before cutting, so leading blanks don't use up a field's width.
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("INSERT INTO MemoModifProduitsParams (DateModif, QuiModif, QuoiModif, ElementModif, DetailModif) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {MaintenantBase(), auteur.left(10), SansBlancs(quoi).left(10), SansBlancs(element).left(30),
         SansBlancs(detail).left(100)}));
}

bool Journaux::NoteReception(const QString& source, const QString& nBL, const QString& cip, const QString& codeLu,
                             const QString& typeReception, qint32 qtotRecu, qint32 qautomate, const QString& detail,
                             const QString& msgHost, const QString& utilisateur, QVariant* ordre)
{
    DerniereErreur = {};
    // Only a truly empty user is replaced; unlike qui above, one made of blanks is kept.
    const QString user = utilisateur.isEmpty() ? station_.UtilisateurSav : utilisateur;
    const QString sql =
        QStringLiteral("INSERT INTO JnlReceptionProduits ([Date], Source, nBL, Cip, CodeLu, TypeReception, QtotRecu, "
                       "Qautomate, DetailRgt, MsgHost, CodeUser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // These values are bound by position, so their order must follow the column list in sql; both
    // branches below share them.
    const QVariantList valeurs{MaintenantBase(), source.left(10), nBL.left(12), cip.left(20), codeLu.left(30),
                               typeReception.left(10), qtotRecu, qautomate, detail.left(100), msgHost.left(40),
                               user.left(10)};
    // The row's number comes back from the statement itself: a server keeps no last row of a
    // connection.
    if (ordre)
        return !Echec(station_.BaseDAO.value(sql + QStringLiteral(" RETURNING Ordre"), valeurs, *ordre));
    return !Echec(station_.BaseDAO.exec(sql, valeurs));
}

void BrancheErreursEtJournaux(Station& station)
{
    // The hooks hold station by reference and are stored in that same object, so a copy of them
    // must not outlive it.
    station.SurAjoutErreur = [&station](qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                                        const QString& fonction, qint32 codeErreur, const QString& msg) {
        station.Messages().TraceErreurBase(QStringLiteral("AjoutErreur"),
                     station.Erreurs().AjoutErreur(indexBoite, cip, lieu, posX, fonction, codeErreur, msg));
    };
    station.SurNoteModifProduitsParams = [&station](const QString& quoi, const QString& element,
                                                    const QString& detail, const QString& qui) {
        // A new journal object for each call keeps its DerniereErreur apart from that of other
        // operations.
        Journaux journaux(station);
        if (!journaux.NoteModifProduitsParams(quoi, element, detail, qui))
            station.Messages().TraceErreurBase(QStringLiteral("NoteModifProduitsParams"), journaux.DerniereErreur);
    };
}
