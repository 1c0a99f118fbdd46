/*
 * Drives the finger barrier settings without widgets: it reads the modules, turns their tables
 * into texts and colours, and writes edited setpoints back. A full read or a timer refresh fills
 * the tables in Modules, then the AfficheBarrieres callback tells the window to fetch texts and
 * colours again. Clicking a position copies its setpoints into Cadre and suspends the refresh, and
 * saving or hiding the frame resumes it. The echange_ flag is raised around the exchanges, and
 * Occupe() makes ticks and clicks give way while it is up.
 */
#include "station/learning/ReglageFinger.h"

#include "station/core/ActionsEnSortie.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <algorithm>

namespace {

constexpr quint32 kMagenta = 0xFF00FF, kRouge = 0xFF0000, kVert = 0x00FF00, kJaune = 0xFFFF00;

} // namespace

// Modules is declared before station_ in the class, so it is built first; it takes the
// constructor's parameter because the member is not bound yet.
ReglageFinger::ReglageFinger(Station& station) : Modules(station), station_(station) {}

qint32 ReglageFinger::Borne(qint32 v, qint32 min, qint32 max) { return std::clamp(v, min, max); }

// Covers both the window's own exchange and another user of the port, so a caller needs this one
// test before it starts anything.
bool ReglageFinger::Occupe() const { return echange_ || Modules.PortOccupe(); }

// A reading of 100 gives 100/1024 x 5 = 0.488 V, then 0.0244 V before the gain and 0.0111 A
// through the resistor, so 11 mA.
qint32 ReglageFinger::Milliamperes(qint32 valeur)
{
    // Single precision, in this order: counts of a 10-bit converter over 5 V, a gain of 20
    // and 2.2 ohm.
    float ma = static_cast<float>(valeur) / 1024.0f;
    ma = ma * 5.0f;
    ma = ma / 20.0f;
    ma = ma / 2.2f;
    ma = ma * 1000.0f;
    return ArrondiEntier(ma);
}

void ReglageFinger::affiche()
{
    // The callback is optional: with none set, the reads and edits still work and nothing is
    // redrawn.
    if (AfficheBarrieres)
        AfficheBarrieres();
}

void ReglageFinger::lectureComplete()
{
    // Raised for the whole read, so a tick that arrives between two module exchanges returns at
    // once.
    const DrapeauLeve echange(echange_);
    // Emptied first, so a module that is not ticked keeps no values from an earlier read.
    Modules.EffaceTablesFinger();
    Modules.EffaceJournal();
    if (Finger1)
        Modules.LectureComplete(1);
    if (Finger2)
        Modules.LectureComplete(2);
    Modules.AjouteJournal(QStringLiteral("aff infos"));
}

void ReglageFinger::Chargement()
{
    Cadre.visible = false;
    MajEnCours = false;
    lectureComplete();
    // The timer is enabled only after the first full read, so the refreshes start from filled
    // tables.
    timer_ = true;
    MajAuto = true;
    affiche();
}

void ReglageFinger::Bt_lect_Complet_Click()
{
    if (Occupe())
        return;
    lectureComplete();
    affiche();
}

void ReglageFinger::Timer1_Timer()
{
    // A tick that finds the port taken is dropped, not queued; the next one tries again.
    if (!timer_ || Occupe())
        return;
    const DrapeauLeve echange(echange_);
    // Bt_Fin_Click refuses to close the window while this is true, so it must be lowered again on
    // the way out.
    MajEnCours = true;
    // With the box unticked the timer keeps running but exchanges nothing, which is how an edit
    // suspends the refresh.
    if (MajAuto) {
        Modules.EffaceJournal();
        if (Finger1)
            Modules.Rafraichit(1);
        if (Finger2)
            Modules.Rafraichit(2);
        affiche();
    }
    MajEnCours = false;
}

void ReglageFinger::Dechargement()
{
    MajAuto = false;
    timer_ = false;
}

QString ReglageFinger::AfficheInfoBarriere(int position) const
{
    if (position < 0 || position >= ModulesFinger::NbPositionsBarriere)
        return {};
    const ModulesFinger::PositionBarriere& p = ModulesFinger::Positions[static_cast<std::size_t>(position)];
    const auto b = static_cast<std::size_t>(p.barriere);
    const auto e = static_cast<std::size_t>(p.emetteur);
    const auto r = static_cast<std::size_t>(p.recepteur);
    // Module 1 maps to the first box and any other number to the second.
    const auto coche = [this](std::size_t f) { return f == 1 ? Finger1 : Finger2; };
    const ModulesFinger& m = Modules;
    QString texte;
    // A setpoint of 30 with bounds 100 and 200 and a reading of 150 shows as "E=30-100/200
    // (150=17mA)"; the carriage return puts the receiver part on its own line.
    if (coche(e))
        texte += QStringLiteral("E=") + QString::number(m.ConsigneCourantIR[b][e]) + QLatin1Char('-') +
                 QString::number(m.ConsigneCImin[b][e]) + QLatin1Char('/') + QString::number(m.ConsigneCImax[b][e]) +
                 QStringLiteral(" (") + QString::number(m.ValeurCourantIR[b][e]) + QLatin1Char('=') +
                 QString::number(Milliamperes(m.ValeurCourantIR[b][e])) + QStringLiteral("mA)") + QLatin1Char('\r');
    // Bounds 200 and 800, a reading of 600 and a calibration of 150 show as "R=200/800
    // (600-150=450)". The difference is taken in 64 bits so that it cannot overflow.
    if (coche(r))
        texte += QStringLiteral("R=") + QString::number(m.ConsigneRecepMin[b][r]) + QLatin1Char('/') +
                 QString::number(m.ConsigneRecepMax[b][r]) + QStringLiteral(" (") + QString::number(m.ValeurRecep[b][r]) +
                 QLatin1Char('-') + QString::number(m.ValeurCalibrate[b][r]) + QLatin1Char('=') +
                 QString::number(qint64(m.ValeurRecep[b][r]) - m.ValeurCalibrate[b][r]) + QLatin1Char(')');
    return texte;
}

quint32 ReglageFinger::CouleurBoutonBarriere(int position) const
{
    if (position < 0 || position >= ModulesFinger::NbPositionsBarriere)
        return kMagenta;
    const ModulesFinger::PositionBarriere& p = ModulesFinger::Positions[static_cast<std::size_t>(position)];
    const auto b = static_cast<std::size_t>(p.barriere);
    const auto f = static_cast<std::size_t>(p.emetteur);
    // Row 7 of the flags concerns the module as a whole here, not one barrier, so it is tested
    // first and hides the barrier's own error and state.
    if (Modules.FlagErreur[7][f] == 1)
        return kMagenta;
    if (Modules.FlagErreur[b][f] == 1)
        return kRouge;
    // FS1 and FS2 read their logical state the other way round.
    const qint32 repos = b <= 4 ? 0 : 1;
    return Modules.EtatLogique[b][f] == repos ? kVert : kJaune;
}

void ReglageFinger::Bt_Barr_Click(int position)
{
    if (position < 0 || position >= ModulesFinger::NbPositionsBarriere)
        return;
    // Stops the automatic refresh while the frame is edited. Bt_enregistreModifConsigne_Click and
    // Bt_CacheModifConsigneBarriere_Click both tick it again.
    MajAuto = false;
    const ModulesFinger::PositionBarriere& p = ModulesFinger::Positions[static_cast<std::size_t>(position)];
    const auto b = static_cast<std::size_t>(p.barriere);
    const auto e = static_cast<std::size_t>(p.emetteur);
    const auto r = static_cast<std::size_t>(p.recepteur);
    const ModulesFinger& m = Modules;
    // What the modules hold may lie outside the controls' ranges: it shows at their ends.
    Cadre.recepMin = Borne(m.ConsigneRecepMin[b][r], 0, MaxValeur);
    Cadre.recepMax = Borne(m.ConsigneRecepMax[b][r], 1, MaxValeur);
    Cadre.courant = Borne(m.ConsigneCourantIR[b][e], 1, MaxCourant);
    Cadre.controleMin = Borne(m.ConsigneCImin[b][e], 0, MaxValeur);
    Cadre.controleMax = Borne(m.ConsigneCImax[b][e], 1, MaxValeur);
    Cadre.barreRecep = Borne(m.ValeurRecep[b][r], 0, MaxValeur);
    Cadre.barreCourant = Borne(m.ValeurCourantIR[b][e], 0, MaxValeur);
    Cadre.position = position;
    Cadre.nom = QString::fromUtf8(p.nom);
    // Tests the module's raw setpoint, not the frame's copy: that copy is held to at least 1, so
    // it could not show that the setpoint is zero. A half that is hidden here is not written on
    // saving either.
    Cadre.recepteurVisible = m.ConsigneRecepMax[b][r] != 0;
    Cadre.emetteurVisible = m.ConsigneCourantIR[b][e] != 0;
    Cadre.visible = true;
    affiche();
}

// A bound moved past the other one takes it along.
void ReglageFinger::Slider_Recep_Min_Click()
{
    // With the maximum at 500, a minimum released at 600 moves the maximum to 600, so the pair
    // stays ordered.
    Cadre.recepMax = std::max(Cadre.recepMax, Cadre.recepMin);
}

void ReglageFinger::Slider_Recep_Max_Click()
{
    Cadre.recepMin = std::min(Cadre.recepMin, Cadre.recepMax);
}

void ReglageFinger::Slider_CImin_Click()
{
    Cadre.controleMax = std::max(Cadre.controleMax, Cadre.controleMin);
}

void ReglageFinger::Slider_CImax_Click()
{
    Cadre.controleMin = std::min(Cadre.controleMin, Cadre.controleMax);
}

void ReglageFinger::Bt_enregistreModifConsigne_Click()
{
    // The position is -1 until a barrier has been clicked. Bt_Barr_Click checks the range before
    // storing it, so it serves as an index below.
    if (Occupe() || Cadre.position < 0)
        return;
    {
        // Lives in its own block so that the flag's guard ends before lectureComplete raises
        // another. It also covers the message boxes, so ticks that arrive while one is open start
        // no exchange.
        const DrapeauLeve echange(echange_);
        const ModulesFinger::PositionBarriere& p = ModulesFinger::Positions[static_cast<std::size_t>(Cadre.position)];
        const auto b = static_cast<std::size_t>(p.barriere);
        const auto e = static_cast<std::size_t>(p.emetteur);
        const auto r = static_cast<std::size_t>(p.recepteur);
        OperatorInterface& op = station_.Operator();
        if (Cadre.emetteurVisible) {
            Modules.ConsigneCourantIR[b][e] = Cadre.courant;
            Modules.ConsigneCImin[b][e] = Cadre.controleMin;
            Modules.ConsigneCImax[b][e] = Cadre.controleMax;
            const QString rep = Modules.Envoie(ModulesFinger::TrameEcritureEmetteur(
                p.emetteur, MemoE2P, p.barriere, Cadre.courant, Cadre.controleMin, Cadre.controleMax));
            // A failed emitter write is reported but does not stop the receiver's write that
            // follows.
            Modules.AjouteJournal(rep);
            if (EstErreur(rep))
                op.MsgBox(QStringLiteral("erreur d'ecriture vers emetteur finger") + QString::number(p.emetteur));
        }
        if (Cadre.recepteurVisible) {
            Modules.ConsigneRecepMin[b][r] = Cadre.recepMin;
            Modules.ConsigneRecepMax[b][r] = Cadre.recepMax;
            const QString rep = Modules.Envoie(
                ModulesFinger::TrameEcritureRecepteur(p.recepteur, MemoE2P, p.barriere, Cadre.recepMin, Cadre.recepMax));
            Modules.AjouteJournal(rep);
            if (EstErreur(rep))
                op.MsgBox(QStringLiteral("erreur d'ecriture vers recepteur finger") + QString::number(p.recepteur));
        }
    }
    Cadre.visible = false;
    // Reads the ticked modules back, so the display shows what they hold after the write and not
    // merely what was sent.
    lectureComplete();
    MajAuto = true;
    affiche();
}

void ReglageFinger::Bt_CacheModifConsigneBarriere_Click()
{
    Cadre.visible = false;
    MajAuto = true;
    affiche();
}
