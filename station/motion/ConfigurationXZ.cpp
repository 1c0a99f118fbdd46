#include "station/motion/ConfigurationXZ.h"

#include "station/core/Parametres.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/CommandesXZ.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/HomingXZ.h"

#include <QList>

#include <cmath>
#include <optional>

using namespace ResultatsXZ;

namespace {

const QString kRegistreChecksum = QStringLiteral("5099");
// E2PROM cell of the board that holds the user-parameters mark, and the mark.
constexpr int kCelluleMarque = 1;
constexpr int kMarqueParametres = 66;


// One PLC parameter register and the whole number written into it.
struct Registre {
    const char* numero;
    qint64 valeur;
};

// The 18 motion parameters in the order the PLC takes them.
QList<Registre> registresAutomate(const ParamDeplXZ& p)
{
    const qint64 offsetX = MmVersPas(p, QStringLiteral("X"), p.XoffsetZero);
    const qint64 offsetZ = MmVersPas(p, QStringLiteral("Z"), p.ZoffsetZero);
    return {
        {"5034", p.XvitesseMAX},           {"5046", p.XvitesseMin_frw},        {"5047", p.XvitesseMin_rev},
        {"5040", p.XvitessePOM},           {"5037", p.XdistanceArret},         {"5039", p.XtolerancePosition},
        {"5042", offsetX},                 {"5035", p.XanticipationArret_frw}, {"5036", p.XanticipationArret_rev},
        {"5062", p.ZvitesseMAX},           {"5074", p.ZvitesseMin_frw},        {"5075", p.ZvitesseMin_rev},
        {"5068", p.ZvitessePOM},           {"5065", p.ZdistanceArret},         {"5067", p.ZtolerancePosition},
        {"5070", offsetZ},                 {"5063", p.ZanticipationArret_frw}, {"5064", p.ZanticipationArret_rev},
    };
}

// The registers' values as the PLC's words, or the refusal of the first that does not fit one.
struct Mots {
    QList<quint16> mots;
    QString erreur;
};

Mots motsAutomate(const QList<Registre>& registres)
{
    Mots m;
    for (const Registre& r : registres) {
        const CommandesXZ::Champ c = CommandesXZ::ChampHexa(r.valeur);
        if (!c.ok())
            return {{}, c.erreur};
        m.mots << static_cast<quint16>(c.texte.toUInt(nullptr, 16));
    }
    return m;
}

// A board command: its letters and the numbers of its fields with their widths.
struct CommandeCarte {
    const char* code;
    QList<QPair<qint64, int>> champs;
};

// The thirteen commands of a parameter transfer to the board, the E2PROM mark last.
QList<CommandeCarte> commandesCarte(const ParamDeplXZ& p)
{
    const QString x = QStringLiteral("X");
    const QString z = QStringLiteral("Z");
    return {
        {"RXP", {{p.XdistanceArret, 3}}},
        {"RYP", {{p.ZdistanceArret, 3}}},
        {"RXV", {{p.XvitesseMin_frw, 3}, {p.XvitesseMAX, 3}}},
        {"RYV", {{p.ZvitesseMin_frw, 3}, {p.ZvitesseMAX, 3}}},
        {"RXT", {{p.XanticipationArret_frw, 3}}},
        {"RYT", {{p.ZanticipationArret_frw, 3}}},
        {"RXO", {{MmVersPas(p, x, p.XoffsetZero), 5}}},
        {"RYO", {{MmVersPas(p, z, p.ZoffsetZero), 5}}},
        {"RXB", {{MmVersPas(p, x, p.XpositionMin), 5}, {MmVersPas(p, x, p.XpositionMAX), 5}}},
        {"RYB", {{MmVersPas(p, z, p.ZpositionMin), 5}, {MmVersPas(p, z, p.ZpositionMAX), 5}}},
        {"RXC", {{p.XpasCodeur, 5}}},
        {"RYC", {{p.ZpasCodeur, 5}}},
        {"SW", {{kCelluleMarque, 3}, {kMarqueParametres, 3}}},
    };
}

// The text of a board command ("R"+a+"XP"+...), or the refusal of a field that does not fit.
CommandesXZ::Champ texteCarte(const CommandeCarte& c, QChar adresse, const QString& suffixe = QString())
{
    const QString code = QString::fromLatin1(c.code);
    QString texte = code.left(1) + adresse + code.mid(1);
    for (const auto& [valeur, largeur] : c.champs) {
        const CommandesXZ::Champ champ = CommandesXZ::ChampDecimal(valeur, largeur);
        if (!champ.ok())
            return champ;
        texte += champ.texte;
    }
    return {texte + suffixe, {}};
}

// Speeds and, on the PLC, stop distances of a temporary profile.
struct Profil {
    qint64 vitesseX, vitesseZ, arretX, arretZ;
};

std::optional<Profil> profilDe(const ParamDeplXZ& p, const QString& nom)
{
    // The reduced profile uses 0.6 as the single-precision number it always was; the products
    // are cut toward zero.
    const double dixieme = 0.1;
    const auto reduit = static_cast<double>(0.6f);
    auto fois = [](qint32 v, double f) { return static_cast<qint64>(std::trunc(static_cast<double>(v) * f)); };
    const QString n = nom.toUpper();
    if (n == QLatin1String("APPRENTI"))
        return Profil{p.XvitesseApprenti, p.ZvitesseApprenti, fois(p.XdistanceArret, dixieme), fois(p.ZdistanceArret, dixieme)};
    if (n == QLatin1String("SCANETG"))
        return Profil{p.XvitesseScanEtg, p.ZvitesseApprenti, fois(p.XdistanceArret, dixieme), fois(p.ZdistanceArret, dixieme)};
    if (n == QLatin1String("REDUITE"))
        return Profil{fois(p.XvitesseMAX, reduit), fois(p.ZvitesseMAX, reduit), fois(p.XdistanceArret, reduit),
                      fois(p.ZdistanceArret, reduit)};
    if (n == QLatin1String("NORMALE"))
        return Profil{p.XvitesseMAX, p.ZvitesseMAX, p.XdistanceArret, p.ZdistanceArret};
    return std::nullopt;
}

} // namespace

ConfigurationXZ::ConfigurationXZ(Station& station, CommandesXZ& xz, HomingXZ& homing)
    : station_(station), xz_(xz), homing_(homing)
{
}

bool ConfigurationXZ::simulation() const
{
    return station_.Options().Value(QStringLiteral("ChkSimulDeplXZ"));
}

QString ConfigurationXZ::envoi(const QString& commande)
{
    return station_.Ports().EnvoiCommande(CommandesXZ::PortXZ, commande, QStringLiteral("1"), CommandesXZ::TimeOutMs);
}

// ------------------------------------------------------------------ parameter transfer

QString ConfigurationXZ::EnvoiConfigCarteDeplacements(bool clearHoming)
{
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" Transmet au chargeur les paramètres de déplacement ..."),
                          QString());
    // The transfer's frames are one operation: a stop asked in or between them ends it.
    const DevicePorts::Operation operation(station_.Ports(), CommandesXZ::PortXZ);
    station_.Ports().VideBuffer(CommandesXZ::PortXZ);
    const QString resultat = xz_.EstAutomate() ? transfertAutomate(clearHoming) : transfertCarte();
    // Whatever part of a failed transfer reached the controller, its copy is no longer known
    // to be the station's: the next move tests it again.
    if (EstErreur(resultat))
        station_.Params().ParamXZ.ConfigXZValidee = false;
    return resultat;
}

QString ConfigurationXZ::transfertAutomate(bool clearHoming)
{
    Traces& m = station_.Messages();
    const QList<Registre> registres = registresAutomate(station_.Params().ParamXZ);
    // A value that the PLC's word cannot hold refuses the whole transfer before anything is sent.
    const Mots mots = motsAutomate(registres);
    if (!mots.erreur.isEmpty()) {
        m.AfficheMessage(mots.erreur, QString());
        return mots.erreur;
    }
    for (qsizetype i = 0; i < registres.size(); ++i) {
        const QString r = xz_.EcritRegistreAutomate(QString::fromLatin1(registres[i].numero),
                                                    CommandesXZ::Hex(registres[i].valeur));
        if (r != kOk) {
            // The first write judges whether the PLC is there at all; a later failure leaves it
            // with a mixed copy, which the transfer's own error reports. A stop is no failure
            // of the PLC's: the transfer answers it as the stop.
            m.AfficheMessage(r, QString());
            return i == 0 || CommandesXZ::EstArret(r) ? r : D13;
        }
    }
    m.AfficheMessage(kOk, QString());
    if (clearHoming) {
        // New parameters need a new homing: a clearing that failed is the transfer's result.
        const QString r = homing_.SupprimeHoming(QStringLiteral("*"));
        if (r != kOk)
            return r;
    }
    return kOk;
}

QString ConfigurationXZ::transfertCarte()
{
    Traces& m = station_.Messages();
    const QList<CommandeCarte> commandes = commandesCarte(station_.Params().ParamXZ);
    // Every command is built before the first goes out: a number that does not fit its field
    // refuses the whole transfer.
    QStringList textes;
    for (const CommandeCarte& c : commandes) {
        const CommandesXZ::Champ t = texteCarte(c, xz_.Adresse());
        if (!t.ok()) {
            m.AfficheMessage(t.erreur, QString());
            return t.erreur;
        }
        textes << t.texte;
    }
    const qsizetype derniere = textes.size() - 1;
    for (qsizetype i = 0; i < textes.size(); ++i) {
        m.AfficheMessageSuite(i == derniere ? QStringLiteral("-") : QStringLiteral("."), QString());
        const QString reponse = envoi(textes[i]);
        if (DevicePorts::EstCoupee(reponse))
            return xz_.ResultatArret();
        if (i == 0 && EstErreur(reponse)) {
            m.AfficheMessage(QStringLiteral("------> CHARGEUR NON DISPONIBLE <------ "), QString());
            return D13;
        }
        if (i == derniere) {
            if (reponse != kOk) {
                m.AfficheMessage(QStringLiteral(" Erreur E2PROM "), QString());
                return D13;
            }
        } else if (EstErreur(reponse)) {
            // The board's replies carry no verdict, but no reply at all is a lost parameter.
            m.AfficheMessage(reponse, QString());
            return D13;
        }
    }
    m.AfficheMessage(QStringLiteral("transmission terminés"), QString());
    return kOk;
}

// ------------------------------------------------------------------ speed profiles

QString ConfigurationXZ::RegleVitesseDeplacement(const QString& profil)
{
    if (simulation()) {
        station_.Messages().AfficheMessage(QStringLiteral("Simul: règle vitesse déplacement = ") + profil, QString());
        return kOk;
    }
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    const std::optional<Profil> v = profilDe(p, profil);
    if (!v)
        return kOk;
    // The profile's writes are one operation.
    const DevicePorts::Operation operation(station_.Ports(), CommandesXZ::PortXZ);

    if (!xz_.EstAutomate()) {
        // Both commands are built first: a speed that does not fit its field sends neither.
        const CommandesXZ::Champ x =
            texteCarte({"RXV", {{p.XvitesseMin_frw, 3}, {v->vitesseX, 3}}}, xz_.Adresse(), QStringLiteral("T"));
        if (!x.ok())
            return x.erreur;
        const CommandesXZ::Champ z =
            texteCarte({"RYV", {{p.ZvitesseMin_frw, 3}, {v->vitesseZ, 3}}}, xz_.Adresse(), QStringLiteral("T"));
        if (!z.ok())
            return z.erreur;
        // A Z command lost after the X one went through would leave Z at the other profile's
        // speed: both replies are examined.
        for (const QString& texte : {x.texte, z.texte}) {
            const QString reponse = envoi(texte);
            if (DevicePorts::EstCoupee(reponse))
                return xz_.ResultatArret();
            if (EstErreur(reponse))
                return D06;
        }
        return kOk;
    }

    const QList<Registre> registres = {
        {"5034", v->vitesseX}, {"5062", v->vitesseZ}, {"5037", v->arretX}, {"5065", v->arretZ}};
    const Mots mots = motsAutomate(registres);
    if (!mots.erreur.isEmpty())
        return mots.erreur;
    for (const Registre& r : registres) {
        const QString resultat = xz_.EcritRegistreAutomate(QString::fromLatin1(r.numero), CommandesXZ::Hex(r.valeur));
        if (EstErreur(resultat))
            return resultat;
    }
    return kOk;
}

// ------------------------------------------------------------------ validity

QString ConfigurationXZ::TestValiditeParamDepl()
{
    ParamDeplXZ& p = station_.Params().ParamXZ;
    p.ConfigXZValidee = false;
    // The check and the transfer it may lead to are one operation.
    const DevicePorts::Operation operation(station_.Ports(), CommandesXZ::PortXZ);
    const QString resultat = xz_.EstAutomate() ? validiteAutomate() : validiteCarte();
    p.ConfigXZValidee = resultat == kOk;
    return resultat;
}

QString ConfigurationXZ::validiteCarte()
{
    Traces& m = station_.Messages();
    const QString cellule = envoi(QStringLiteral("S") + xz_.Adresse() + QLatin1Char('R') +
                                  CommandesXZ::ChampDecimal(kCelluleMarque, 3).texte);
    if (DevicePorts::EstCoupee(cellule))
        return xz_.ResultatArret();
    if (EstErreur(cellule))
        return D12;
    if (Parametres::ValeurNumerique(cellule) == kMarqueParametres) {
        m.AfficheMessage(
            QStringLiteral("Les parametres dans l'E2PROM sont déjà initialisés avec des parametres utilisateurs"),
            kTagDeplacements);
        return kOk;
    }
    const QString reponseStatut = envoi(QStringLiteral("C") + xz_.Adresse());
    if (DevicePorts::EstCoupee(reponseStatut))
        return xz_.ResultatArret();
    const QString statut = CarVersBinaire(reponseStatut.mid(2, 1));
    // Bits 3 and 2 of the status clear: the board made no mechanical zero, so its parameters
    // can be replaced.
    if (statut.left(2) != QLatin1String("00"))
        return D99Validite;
    m.AfficheMessageSuite(QStringLiteral("Aucun zero mécanique effectué --> "), QString());
    return EnvoiConfigCarteDeplacements(true);
}

QString ConfigurationXZ::validiteAutomate()
{
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" Test config armoire OMRON...   "), kTagDeplacements);
    const Mots mots = motsAutomate(registresAutomate(station_.Params().ParamXZ));
    quint16 local = 0;
    for (const quint16 mot : mots.mots)
        local ^= mot;
    const QString lu = xz_.LitRegistreAutomate(kRegistreChecksum);
    if (EstErreur(lu)) {
        m.AfficheMessage(lu, kTagDeplacements);
        return lu;
    }
    const qint32 automate = HexVersEntier(lu);
    // A parameter that no register can hold never counts as stored: the transfer refuses it.
    if (mots.erreur.isEmpty() && automate == local) {
        m.AfficheMessageSuite(QStringLiteral("checksum correct"), kTagDeplacements);
        return kOk;
    }
    m.AfficheMessageSuite(QStringLiteral("checksum incorrect  OMRON=") + QString::number(automate) +
                              QStringLiteral(" param local=") + QString::number(local),
                          kTagDeplacements);
    const QString r = EnvoiConfigCarteDeplacements(true);
    return EstErreur(r) ? r : kOk;
}
