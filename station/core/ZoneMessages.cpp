/*
 * Carries out clicks on the message area, the error list and the buttons for the journal, the
 * trace and the laser detections, by calling the services held by the station. Both journal
 * buttons pass through montreExtrait, which lets ExtraitJournal build the text and then gives it
 * to the operator's list window. Database results go to TraceErreurBase with the name of the
 * handler concerned. The class keeps no state but its station reference.
 */
#include "station/core/ZoneMessages.h"

#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// The journal's dates are local-time text, with or without the time.
QDateTime DateJournal(const QVariant& valeur)
{
    const QString texte = NzTexte(valeur);
    QDateTime d = QDateTime::fromString(texte, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A date without time fails the first format and is read as midnight: "2024-03-05" is listed
    // as "050324 00:00:00". Text in neither form stays invalid and prints as an empty date.
    if (!d.isValid())
        d = QDateTime(QDate::fromString(texte, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    return d;
}

} // namespace

void ZoneMessages::Bt_Efface_ZoneMessage_Click(int ongletSelectionne)
{
    if (ongletSelectionne == 0) {
        station_.Messages().AfficheMessage(QStringLiteral("clear"), QString());
    } else if (ongletSelectionne == 1) {
        // No is not a cancel here: any answer but Yes passes false, and errors are still marked.
        const MsgAnswer r = station_.Operator().MsgBox(station_.Traduction().Message(66), MsgButtons::YesNo);
        station_.Messages().TraceErreurBase(QStringLiteral("Bt_Efface_ZoneMessage_Click"),
                                            station_.Erreurs().MarqueErreursLues(r == MsgAnswer::Yes));
    }
}

void ZoneMessages::Lst_Msgs_Erreurs_DblClick(bool selection, qint32 idErreur)
{
    // Tested apart from the index, because 0 is an index with a meaning of its own.
    if (!selection)
        return;
    station_.Messages().TraceErreurBase(QStringLiteral("Lst_Msgs_Erreurs_DblClick"),
                                        station_.Erreurs().MarqueErreurLue(idErreur));
}

void ZoneMessages::Lst_Msgs_Erreurs_MouseDown(int xTwips, int yTwips)
{
    if (xTwips >= EnteteXMin && xTwips <= EnteteXMax && yTwips >= 0 && yTwips <= EnteteYMax)
        station_.AfficheListeErreurs(true);
}

QString ZoneMessages::ExtraitJournal(bool boitesSupprimees, platform::DbError& erreur) const
{
    // 'ErrChgBoit' itself starts with 'Err', so deleted boxes also appear in the error extract.
    // Neither condition holds a placeholder, so the two bound values keep their order.
    const QString condition = boitesSupprimees
                                  ? QStringLiteral("QuoiModif = 'ErrChgBoit'")
                                  : QStringLiteral("(substr(QuoiModif, 1, 3) = 'Err' COLLATE NOCASE "
                                                   "OR substr(QuoiModif, 1, 3) = 'Avt' COLLATE NOCASE)");
    const int max = boitesSupprimees ? MaxLignesBoitesSupprimees : MaxLignesErreurs;
    const QString format = boitesSupprimees ? QStringLiteral("ddMMyy HH:mm") : QStringLiteral("ddMMyy HH:mm:ss");
    QList<QSqlRecord> lignes;
    // The descending order makes the limit drop the oldest rows; with a maximum of 300, up to 301
    // are read.
    erreur = station_.BaseDAO.rows(
        QStringLiteral("SELECT DateModif, QuoiModif, ElementModif, DetailModif FROM MemoModifProduitsParams "
                       "WHERE QuiModif = ? COLLATE NOCASE AND ") +
            condition + QStringLiteral(" ORDER BY OrdreModif DESC LIMIT ?"),
        {QStringLiteral("ULMIX") + QString::number(station_.NumChargeur), max + 1}, lignes);
    QString texte;
    for (const QSqlRecord& r : lignes) {
        texte += DateJournal(r.value(0)).toString(format) + QLatin1Char(' ') +
                 ColonneAGauche(r.value(1), 10) + QLatin1Char(' ') +
                 NzTexte(r.value(2)) + QLatin1Char(' ') + NzTexte(r.value(3)) + QStringLiteral("\r\n");
        // The rows are already in a local list, so an event handled here may run its own
        // statements without disturbing this walk.
        Evenements::Traite();
    }
    return texte;
}

void ZoneMessages::montreExtrait(bool boitesSupprimees, const QString& procedure)
{
    platform::DbError erreur;
    const QString texte = ExtraitJournal(boitesSupprimees, erreur);
    // A failed read leaves the list window as it was, whereas an extract without rows still opens
    // it, empty.
    if (erreur.failed()) {
        station_.Messages().TraceErreurBase(procedure, erreur);
        return;
    }
    station_.Operator().SetListeTexte(texte);
    station_.Operator().AfficheListe();
}

void ZoneMessages::Bt_ListErrMemo_Click()
{
    montreExtrait(false, QStringLiteral("Bt_ListErrMemo_Click"));
}

void ZoneMessages::Bt_Aff_Liste_BoitesSupprimees_Click()
{
    // The procedure name serves only to report a failed read.
    montreExtrait(true, QStringLiteral("Bt_Aff_Liste_BoitesSupprimées_Click"));
}

void ZoneMessages::Bt_VisuTrace_Click()
{
    Traces& messages = station_.Messages();
    const QString trace = messages.CheminTrace();
    if (!QFileInfo::exists(trace))
        return;
    const QString copie = PathInBase(station_.RepertoireBase, QStringLiteral("Traces/TracUlmix.sav"));
    OptionsModel& options = station_.Options();
    // Remembered so that a trace that was off stays off afterwards.
    const bool traceOn = options.Value(Traces::CaseMemoTrace);
    // Closed around the copy, so that the copy holds every line up to the click.
    if (traceOn)
        options.SetValue(Traces::CaseMemoTrace, false);
    // QFile::copy does not overwrite, so the previous copy must go first. If it cannot be removed,
    // the copy below fails and is reported.
    QFile::remove(copie);
    QFile source(trace);
    const bool copiee = source.copy(copie);
    const QString pourquoi = source.errorString();
    // Restored before the result is looked at, so a failed copy does not leave the trace off.
    if (traceOn)
        options.SetValue(Traces::CaseMemoTrace, true);
    if (!copiee) {
        messages.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" impossible de copier la trace vers ") +
                                    copie + QStringLiteral(" (") + pourquoi + QLatin1Char(')'),
                                QString());
        return;
    }
    if (!station_.Operator().OuvreDocument(copie))
        messages.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" impossible d'afficher la trace ") + copie,
                                QString());
}

void ZoneMessages::Bt_EffaceTraceDetectLasers_Click()
{
    const MsgAnswer r = station_.Operator().MsgBox(
        QStringLiteral("Voulez-vous bien supprimer la mémorisation de toutes les détections lasers dans la base ?"),
        MsgButtons::YesNo);
    if (r != MsgAnswer::Yes)
        return;
    // An already empty table also counts as success and gives the same closing message.
    const platform::DbError e = station_.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_MemoDetect"));
    if (e.failed()) {
        station_.Messages().TraceErreurBase(QStringLiteral("Bt_EffaceTraceDetectLasers_Click"), e);
        return;
    }
    station_.Messages().AfficheMessage(
        Traces::Horodatage(false) + QStringLiteral(" Suppression de toutes les traces de détections lasers memorisées"),
        QString());
}
