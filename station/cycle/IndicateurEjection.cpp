/*
 * Each tick reads the ejection queue afresh and turns its first line into the label's visibility,
 * tooltip and colour, into Station::EjectionAfaire and, once a round, a sound. The only memory
 * between ticks is the counter and the flag that keeps a lasting read failure down to one trace.
 */
#include "station/cycle/IndicateurEjection.h"

#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/cycle/ListeEjections.h"
#include "station/stock/Commandes.h"

IndicateurEjection::IndicateurEjection(Station& station, ListeEjections& liste) : station_(station), liste_(liste) {}

void IndicateurEjection::Timer1_Timer()
{
    Commandes commandes(station_);
    QList<LigneCommande> file;
    if (!commandes.FileEjection(file, 1)) {
        // The next tick asks again; the label keeps its state meanwhile. A server away fails
        // every tick: the trace tells it when it starts, and again when the read works.
        if (!lectureEnEchec_)
            station_.Messages().TraceErreurBase(QStringLiteral("Timer1"), commandes.DerniereErreur);
        lectureEnEchec_ = true;
        return;
    }
    if (lectureEnEchec_) {
        station_.Messages().AfficheMessage(
            Traces::Horodatage() + QStringLiteral(" Timer1: lecture des commandes à éjecter rétablie"), QString());
        lectureEnEchec_ = false;
    }
    if (file.isEmpty()) {
        visible_ = false;
        compteur_ = 0;
    } else {
        const LigneCommande& premiere = file.front();
        visible_ = true;
        toolTip_ = QString::number(premiere.QaSortirUlmix) + QStringLiteral("x ") + premiere.Cip +
                   QStringLiteral(" sortie=") + premiere.NomSortieUtilise;
        // The count runs 1 to 20 and then back to 1, never through 0, which is kept for an empty
        // queue.
        if (++compteur_ > kTopsEntreSons)
            compteur_ = 1;
        // The refresh shows this tab once it finds open lines, so the list is not rebuilt at each
        // tick.
        if (!station_.Onglets().Visible(QStringLiteral("SSTab_Msgs"), 2))
            liste_.MAJ_list_Ejection_PrgUlmix();
    }
    station_.EjectionAfaire = visible_;
    if (compteur_ > 0)
        couleur_ = compteur_ % 2 == 0 ? kJaune : kVert;
    emit Changed();
    if (compteur_ == 1)
        JoueSon(station_, Son::EjectionUlmixEnAttente);
}
