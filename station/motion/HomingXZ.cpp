#include "station/motion/HomingXZ.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/CommandesXZ.h"
#include "station/motion/GeometrieAxes.h"

#include <cmath>
#include <cstdlib>
#include <tuple>

using namespace ResultatsXZ;

namespace {

// Pause between two looks at the homing status.
constexpr float kPauseMs = 500;
// Margin kept inside the travel found at each end, and the drift of a limit accepted silently.
constexpr qint64 kMarge = 10;
constexpr qint64 kDeriveAdmise = 3;
// The encoder's top zero must lie between these fractions of a turn from the minimum.
constexpr double kTopMin = 0.2;
constexpr double kTopMax = 0.8;
// Message of the table asking for the access code.
constexpr int kMessageCodeAcces = 59;


} // namespace

// What differs between the two axes in the supervision.
struct HomingXZ::Axe {
    const char* nom;
    const char* statut;      // bit 7: homing done
    const char* progression; // bits 15 and 14: detection fault
    const char* detection;   // code of the detection fault
    const char* minimum;     // minimum found, steps
    const char* maximumBas;  // maximum found, steps: low word
    const char* maximumHaut; // and high word
    bool ParamDeplXZ::*fait;
    qint32 ParamDeplXZ::*pasCodeur;
    qint32 ParamDeplXZ::*offsetZero;
    qint32 ParamDeplXZ::*positionMin;
    qint32 ParamDeplXZ::*positionMax;
    const char* cleMin;
    const char* cleMax;
    const char* acceptees;
    const char* memorise;
    bool plageEnSuite; // the useful range continues the line (X) or is a message of its own (Z)
};

const HomingXZ::Axe HomingXZ::AxeX = {
    "X", "5014", "5016", "5105", "5055", "5056", "5057",
    &ParamDeplXZ::HomingXFait, &ParamDeplXZ::XpasCodeur, &ParamDeplXZ::XoffsetZero,
    &ParamDeplXZ::XpositionMin, &ParamDeplXZ::XpositionMAX, "XpositionMin", "XpositionMax",
    " Nouvelles valeurs de HOMING X acceptees par l'utlisateur: ", " HOMING X Ok et mémorisé: Pmin=", true};

const HomingXZ::Axe HomingXZ::AxeZ = {
    "Z", "5015", "5017", "5106", "5083", "5084", "5085",
    &ParamDeplXZ::HomingZFait, &ParamDeplXZ::ZpasCodeur, &ParamDeplXZ::ZoffsetZero,
    &ParamDeplXZ::ZpositionMin, &ParamDeplXZ::ZpositionMAX, "ZpositionMin", "ZpositionMax",
    " Nouvelles valeurs de HOMING Z acceptees par l'utilisateur: ", " HOMING Z OK et mémorisé: Pmin=", false};

HomingXZ::HomingXZ(Station& station, CommandesXZ& xz) : station_(station), xz_(xz) {}

QString HomingXZ::CodeAcces()
{
    const QString code = platform::SettingsStore::GetSetting(kApplicationReglages,
                                                             QString::fromLatin1(SectionReglages),
                                                             QString::fromLatin1(CleCodeAcces),
                                                             QString::fromLatin1(CodeAccesParDefaut))
                             .trimmed();
    // An emptied setting would let an empty answer (a cancelled box) through.
    return code.isEmpty() ? QString::fromLatin1(CodeAccesParDefaut) : code;
}

bool HomingXZ::simulation() const
{
    return station_.Options().Value(QStringLiteral("ChkSimulDeplXZ"));
}

// ------------------------------------------------------------------ homing command

QString HomingXZ::DemandeHoming(const QString& axes)
{
    // A homing asked by the operator starts afresh from an earlier cancel; inside a move (its
    // homing after a "POM NOk" reply) the cancel belongs to the move and is kept for it. The
    // emergency request is never cleared here: whoever starts a new sequence clears it.
    if (!station_.Params().ParamXZ.DeplacementEnCours)
        station_.ArretDemande = false;
    return envoiHoming(axes);
}

QString HomingXZ::envoiHoming(const QString& axes)
{
    Traces& m = station_.Messages();
    if (simulation()) {
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" simulation demande de HOMING sur l'axe: ") + axes, kTagDeplacements);
        return kOk;
    }
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande de HOMING sur axe: ") + axes, kTagDeplacements);
    // No axis starts to move while a stop is pending.
    if (station_.ArretUrgenceDemande)
        return D01;
    if (station_.ArretDemande)
        return D02Annulation;
    const DevicePorts::Operation operation(station_.Ports(), CommandesXZ::PortXZ);
    const QString a = axes.toUpper();
    QString axe;
    if (a == QLatin1String("X"))
        axe = QStringLiteral("X");
    else if (a == QLatin1String("Y") || a == QLatin1String("Z"))
        axe = QStringLiteral("Y");
    else if (a == QLatin1String("XZ") || a == QLatin1String("*"))
        axe = QStringLiteral("*");
    else
        return PrefixeD99 + QStringLiteral("axe de HOMING inconnu: ") + axes;
    const QString reponse = station_.Ports().EnvoiCommande(CommandesXZ::PortXZ, QStringLiteral("Z") + xz_.Adresse() + axe,
                                                           QStringLiteral("1"), CommandesXZ::TimeOutMs);
    if (DevicePorts::EstCoupee(reponse))
        return xz_.ResultatArret();
    if (reponse == QLatin1String("Err2"))
        return D18;
    if (EstErreur(reponse))
        return D10;
    return kOk;
}

// ------------------------------------------------------------------ clearing

QString HomingXZ::SupprimeHoming(const QString& axes)
{
    Traces& m = station_.Messages();
    const QString a = axes.toUpper();
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" supprime le HOMING de l'automate sur axe: ") + a +
                              QStringLiteral(" ..."),
                          QString());
    if (!xz_.EstAutomate())
        return kOk;
    if (simulation()) {
        m.AfficheMessage(QStringLiteral("Mode SIMULATION Ok"), QString());
        return kOk;
    }
    ParamDeplXZ& p = station_.Params().ParamXZ;
    // The reads and writes back of both axes are one operation.
    const DevicePorts::Operation operation(station_.Ports(), CommandesXZ::PortXZ);
    QString resultat = kOk;
    auto efface = [&](int bitEfface) {
        const QString flags = xz_.LitRegistreAutomate(kRegistreFlags);
        if (EstErreur(flags))
            return flags;
        return xz_.EcritRegistreAutomate(kRegistreFlags, CommandesXZ::Hex(HexVersEntier(flags) | (1 << bitEfface)));
    };
    if (a == QLatin1String("X") || a == QLatin1String("*")) {
        p.HomingXFait = false;
        resultat = efface(2);
    }
    if (resultat == kOk && (a == QLatin1String("Z") || a == QLatin1String("*"))) {
        p.HomingZFait = false;
        resultat = efface(3);
    }
    m.AfficheMessage(resultat, QString());
    return resultat;
}

// ------------------------------------------------------------------ supervision

QString HomingXZ::fin(const QString& resultat)
{
    station_.Messages().AfficheMessage(resultat, kTagDeplacements);
    return resultat;
}

QString HomingXZ::arretEtFin(const QString& resultat)
{
    const QString arret = xz_.ArretImmediatAxe(QStringLiteral("*"));
    if (arret != kOk)
        station_.Messages().AfficheMessage(arret, kTagDeplacements);
    return fin(resultat);
}

QString HomingXZ::ControleHoming(const QString& axes)
{
    Traces& m = station_.Messages();
    ParamDeplXZ& p = station_.Params().ParamXZ;
    const QString a = axes.toUpper();
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" test HOMING axe:") + a + QStringLiteral(" ..."), kTagDeplacements);
    if (!xz_.EstAutomate())
        return fin(kOk);
    if (simulation()) {
        m.AfficheMessage(QStringLiteral(" mode Simulation Ok"), kTagDeplacements);
        p.HomingXFait = true;
        p.HomingZFait = true;
        return kOk;
    }

    // The reads, the homing command and its supervision are one operation: a stop asked in or
    // between any of their exchanges ends it (and no frame of it goes out after the stop).
    const DevicePorts::Operation operation(station_.Ports(), CommandesXZ::PortXZ);
    p.HomingXFait = false;
    p.HomingZFait = false;
    for (const Axe* axe : {&AxeX, &AxeZ}) {
        const QString statut = xz_.LitRegistreAutomate(QString::fromLatin1(axe->statut));
        if (EstErreur(statut))
            return fin(statut);
        p.*(axe->fait) = CommandesXZ::BitRegistre(statut, 7);
    }
    if (p.HomingXFait && p.HomingZFait)
        return fin(kOk);

    const bool demandeX = a == QLatin1String("X") || a == QLatin1String("*");
    const bool demandeZ = a == QLatin1String("Z") || a == QLatin1String("*");
    QString choix;
    if (a == QLatin1String("*"))
        choix = !p.HomingXFait && !p.HomingZFait ? QStringLiteral("*") : (p.HomingZFait ? QStringLiteral("X") : QStringLiteral("Z"));
    else if (a == QLatin1String("X") && !p.HomingXFait)
        choix = QStringLiteral("X");
    else if (a == QLatin1String("Z") && !p.HomingZFait)
        choix = QStringLiteral("Z");
    if (choix.isEmpty())
        return fin(kOk);

    // A stop asked for during the reads above stands: no homing starts after it.
    const QString demande = envoiHoming(choix);
    // Cut by a stop, the command may have reached the controller, which homes then.
    if (CommandesXZ::EstArret(demande))
        return arretEtFin(demande);
    if (demande != kOk)
        return fin(demande);

    // From here the controller is homing: every way out but success stops both axes, and a
    // stop asked for meanwhile is seen after each read, before the next one goes out.
    const auto arret = [this, &operation]() -> QString {
        if (station_.ArretUrgenceDemande)
            return D01;
        if (station_.ArretDemande)
            return D02Annulation;
        if (operation.Arretee())
            return xz_.ResultatArret();
        return {};
    };
    const double debut = m.Chrono();
    Suivi x;
    Suivi z;
    for (;;) {
        m.AfficheMessageSuite(QStringLiteral("."), kTagDeplacements);
        // A read cut by a stop ends the supervision as the stop, before anything else is read.
        (void)xz_.LecturePositionsXZ();
        if (const QString a = arret(); !a.isEmpty())
            return arretEtFin(a);
        for (const auto& [axe, suivi] : {std::pair<const Axe*, Suivi*>{&AxeX, &x}, {&AxeZ, &z}}) {
            const QString erreur = suit(*axe, *suivi);
            if (const QString a = arret(); !a.isEmpty())
                return arretEtFin(a);
            if (!erreur.isEmpty())
                return arretEtFin(erreur);
        }
        for (const auto& [axe, suivi, demandeAxe] :
             {std::tuple<const Axe*, Suivi*, bool>{&AxeX, &x, demandeX}, {&AxeZ, &z, demandeZ}}) {
            if (suivi->defaut && demandeAxe) {
                const QString code = xz_.LitRegistreAutomate(QString::fromLatin1(axe->detection));
                if (const QString a = arret(); !a.isEmpty())
                    return arretEtFin(a);
                return arretEtFin((axe == &AxeX ? PrefixeD19X : PrefixeD19Z) + code);
            }
        }
        (void)m.AttenteSaufArret(kPauseMs);
        if (const QString a = arret(); !a.isEmpty())
            return arretEtFin(a);
        if (m.Chrono() - debut > static_cast<double>(p.TempsMaxRechPOM) * 1000.0)
            return arretEtFin(PrefixeD16 + QString::number(p.TempsMaxRechPOM) + QStringLiteral("s)"));
        if ((!demandeX || p.HomingXFait) && (!demandeZ || p.HomingZFait))
            break;
    }

    m.AfficheMessage(QString(), kTagDeplacements);
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" Control TopZero et positions Min/Max: "), kTagDeplacements);
    Course courseX;
    Course courseZ;
    const std::tuple<const Axe*, Course*, bool> parcours[] = {{&AxeX, &courseX, demandeX}, {&AxeZ, &courseZ, demandeZ}};
    // The top zero of every axis asked for, then their limits: the first check that fails ends
    // the homing before any limit is stored.
    for (const bool limites : {false, true}) {
        for (const auto& [axe, course, demandeAxe] : parcours) {
            if (!demandeAxe)
                continue;
            const QString r = limites ? controleLimites(*axe, *course) : controleTopZero(*axe, *course);
            if (r != kOk)
                return r;
        }
    }
    for (const auto& [axe, course, demandeAxe] : parcours) {
        if (demandeAxe)
            memorise(*axe);
    }
    return kOk;
}

QString HomingXZ::suit(const Axe& axe, Suivi& suivi)
{
    ParamDeplXZ& p = station_.Params().ParamXZ;
    if (p.*(axe.fait))
        return {};
    Traces& m = station_.Messages();
    const QString nom = QString::fromLatin1(axe.nom);
    const QString statut = xz_.LitRegistreAutomate(QString::fromLatin1(axe.statut));
    if (EstErreur(statut))
        return statut;
    if (CommandesXZ::BitRegistre(statut, 7)) {
        p.*(axe.fait) = true;
        m.AfficheMessageSuite(QStringLiteral("POM-") + nom + QStringLiteral(" ok "), kTagDeplacements);
    }
    const QString progression = xz_.LitRegistreAutomate(QString::fromLatin1(axe.progression));
    // A read cut by a stop is the stop, not a word that cannot be read.
    if (CommandesXZ::EstArret(progression))
        return progression;
    // A word that cannot be read is taken as a detection fault.
    if (EstErreur(progression)) {
        suivi.defaut = true;
        return {};
    }
    if (CommandesXZ::BitRegistre(progression, 15) || CommandesXZ::BitRegistre(progression, 14))
        suivi.defaut = true;
    const qint32 valeur = HexVersEntier(progression);
    if (valeur != suivi.affichee) {
        m.AfficheMessageSuite(nom + QString::number(valeur) + QLatin1Char(' '), kTagDeplacements);
        suivi.affichee = valeur;
    }
    return {};
}

QString HomingXZ::controleTopZero(const Axe& axe, Course& course)
{
    Traces& m = station_.Messages();
    ParamDeplXZ& p = station_.Params().ParamXZ;
    const QString nom = QString::fromLatin1(axe.nom);
    QString lus[3];
    const char* registres[3] = {axe.minimum, axe.maximumBas, axe.maximumHaut};
    for (int i = 0; i < 3; ++i) {
        lus[i] = xz_.LitRegistreAutomate(QString::fromLatin1(registres[i]));
        if (EstErreur(lus[i]))
            return fin(lus[i]);
    }
    // The maximum is a 32-bit step count in two words: the low word unsigned, the high word
    // carrying the sign, so FFFF:FFF6 is 10 steps below zero.
    const auto pasMax = static_cast<qint32>((static_cast<quint32>(HexVersEntier(lus[2])) << 16) |
                                            static_cast<quint32>(HexVersEntier(lus[1])));
    course.min = PasVersMm(p, nom, HexVersEntier(lus[0]));
    course.max = PasVersMm(p, nom, pasMax);
    m.AfficheMessageSuite(QStringLiteral(" plageBrut") + nom + QLatin1Char('=') + QString::number(course.max - course.min) +
                              QStringLiteral("mm"),
                          kTagDeplacements);

    const qint64 tour = PasVersMm(p, nom, p.*(axe.pasCodeur));
    const qint64 top = static_cast<qint64>(p.*(axe.offsetZero)) - course.min;
    const qint64 pourcent =
        tour == 0 ? 0 : static_cast<qint64>(std::trunc(static_cast<double>(top) / static_cast<double>(tour) * 100.0));
    // A turn of no length leaves no room for the top zero: it is refused like a misplaced one.
    if (tour <= 0 || static_cast<double>(top) < kTopMin * static_cast<double>(tour) ||
        static_cast<double>(top) > kTopMax * static_cast<double>(tour)) {
        m.AfficheMessage(QString(), kTagDeplacements);
        p.*(axe.fait) = false;
        SupprimeHoming(QStringLiteral("*"));
        const QString texte = QStringLiteral("ERREUR: le codeur ") + nom +
                              QStringLiteral(" est mal positionné, le top zéro est à ") + QString::number(pourcent) +
                              QStringLiteral("%, il devrait etre entre 20% et 80%");
        m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + texte, kTagDeplacements);
        station_.Operator().MsgBox(texte, MsgButtons::OkOnly, MsgIcon::Critical);
        return D14;
    }
    m.AfficheMessageSuite(QStringLiteral(" Top") + nom + QLatin1Char('=') + QString::number(pourcent) + QLatin1Char('%'),
                          kTagDeplacements);
    return kOk;
}

QString HomingXZ::controleLimites(const Axe& axe, const Course& course)
{
    Traces& m = station_.Messages();
    ParamDeplXZ& p = station_.Params().ParamXZ;
    const QString nom = QString::fromLatin1(axe.nom);
    const qint64 nouveauMin = course.min + kMarge;
    const qint64 nouveauMax = course.max - kMarge;
    const qint64 memoMin = p.*(axe.positionMin);
    const qint64 memoMax = p.*(axe.positionMax);
    if (std::llabs(memoMax - nouveauMax) > kDeriveAdmise || std::llabs(memoMin - nouveauMin) > kDeriveAdmise) {
        const QString texte = QStringLiteral("ERREUR: la position ") + nom + QStringLiteral("Min ou ") + nom +
                              QStringLiteral("Max est différente de la position mémorisée. Pmin=") +
                              QString::number(nouveauMin) + QStringLiteral("mm (memo=") + QString::number(memoMin) +
                              QStringLiteral(")      Pmax=") + QString::number(nouveauMax) + QStringLiteral("mm (memo=") +
                              QString::number(memoMax) + QLatin1Char(')');
        m.AfficheMessage(QStringLiteral("\r\n") + Traces::Horodatage() + QLatin1Char(' ') + texte, kTagDeplacements);
        const QString reponse = station_.Operator().InputBox(
            texte + QStringLiteral("\r\r") + station_.Traduction().Message(kMessageCodeAcces), QString(), QString());
        if (reponse.toUpper() != CodeAcces().toUpper()) {
            p.*(axe.fait) = false;
            SupprimeHoming(QStringLiteral("*"));
            return D15;
        }
        m.AfficheMessage(Traces::Horodatage() + QString::fromUtf8(axe.acceptees) + station_.UtilisateurSav, kTagDeplacements);
    }
    p.*(axe.positionMin) = static_cast<qint32>(nouveauMin);
    p.*(axe.positionMax) = static_cast<qint32>(nouveauMax);
    const QString plage = QStringLiteral(" plageUtile") + nom + QLatin1Char('=') +
                          QString::number(course.max - course.min - 2 * kMarge) + QStringLiteral("mm");
    if (axe.plageEnSuite)
        m.AfficheMessageSuite(plage, kTagDeplacements);
    else
        m.AfficheMessage(plage, kTagDeplacements);
    return kOk;
}

void HomingXZ::memorise(const Axe& axe)
{
    Traces& m = station_.Messages();
    Parametres& params = station_.Params();
    const ParamDeplXZ& p = params.ParamXZ;
    const qint64 min = p.*(axe.positionMin);
    const qint64 max = p.*(axe.positionMax);
    const QString nom = QString::fromLatin1(axe.nom);
    const bool ecrit = params.EcritParamChargeur(QString::fromLatin1(axe.cleMin), QString::number(min)) &
                       params.EcritParamChargeur(QString::fromLatin1(axe.cleMax), QString::number(max));
    m.AfficheMessage(Traces::Horodatage() + QString::fromUtf8(axe.memorise) + QString::number(min) + QStringLiteral("mm  Pmax=") +
                         QString::number(max) + QStringLiteral("mm  plageUtile") + nom + QLatin1Char('=') +
                         QString::number(max - min) + QStringLiteral("mm"),
                     kTagDeplacements);
    // The limits are in force for this run either way; the next start would read the old ones.
    if (!ecrit)
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" ERREUR: limites de l'axe ") + nom +
                             QStringLiteral(" non enregistrées dans les paramètres du chargeur"),
                         kTagDeplacements);
}
