#pragma once

#include "platform/db/Database.h"

#include <QString>

#include <array>

class Station;

// XZ motion parameters (signed 32-bit unless said) and the motion state flags.
struct ParamDeplXZ {
    qint32 XvitesseMin_frw = 0, XvitesseMin_rev = 0, XvitesseMAX = 0;
    qint32 ZvitesseMin_frw = 0, ZvitesseMin_rev = 0, ZvitesseMAX = 0;
    qint32 XvitessePOM = 0, ZvitessePOM = 0, XvitesseApprenti = 0, ZvitesseApprenti = 0;
    qint32 XvitesseScanEtg = 0;                                  // speeds, 1/100 Hz
    qint32 XpositionMin = 0, XpositionMAX = 0, ZpositionMin = 0, ZpositionMAX = 0;
    qint32 XoffsetZero = 0, ZoffsetZero = 0;                     // mm
    qint32 XdistanceArret = 0, ZdistanceArret = 0;
    qint32 XanticipationArret_frw = 0, XanticipationArret_rev = 0;
    qint32 ZanticipationArret_frw = 0, ZanticipationArret_rev = 0;
    qint32 XtolerancePosition = 0, ZtolerancePosition = 0;
    qint32 XpasCodeur = 0, ZpasCodeur = 0;                       // encoder steps
    float Xcoef = 0, Zcoef = 0;                                  // mm per encoder step
    QString typeArmoire;                                         // "OMRON" or the XZ board
    bool ConfigXZValidee = false;
    qint32 TempsMaxRechPOM = 0;                                  // s
    bool DeplacementEnCours = false, HomingXFait = false, HomingZFait = false;
};

// One laser of the gripper (index 1..4 of TabLasers).
struct ParamLaser {
    qint32 OffsetX = 0, OffsetZ = 0;     // mm, beam relative to the gripper centre
    qint32 DetectMin = 0, DetectMax = 0; // mm, detection window (lasers 1 and 3)
    float CoefA = 0, CoefB = 0, CoefC = 0;
    qint32 InvOffsetX = 0, InvOffsetZ = 0;
    qint32 DistLaserPlateau = 0;
};

// Gripper geometry of one face (index 1..2 of TabGripper), mm.
struct ParamGripper {
    qint32 LongTapis = 0, DeltaWmax = 0, DistDoigtEtagere = 0, DistEntreBoites = 0;
    qint32 DistCapteurEtagere = 0, DistDoigtGoulottePUTA = 0;
    qint32 OffsetZget = 0, OffsetZputA = 0, OffsetZputE = 0;
};

// The station parameters (table ULX_ParamChargeurs, one row per station and key) and the
// general parameters shared with the sibling programs (table ParamInitBRECOM), and the
// globals the loader fills from them.
class Parametres {
public:
    explicit Parametres(Station& station);

    // Loads every parameter again (missing station keys created with their defaults).
    // A parameter that cannot be read stops the loading and is the error returned (also in
    // DerniereErreur); the message line then does not end with " Ok". When the station table
    // itself failed, the operator has been told and the end of the program asked already.
    platform::DbError LectureParametres();

    // This station's value of a key; default when there is no row (created when asked).
    QString LitParamChargeur(const QString& categorie, const QString& key, const QString& defaut,
                             const QString& commentaire, bool creation);
    // Sets the value of an existing row of this station; false (nothing created) otherwise.
    [[nodiscard]] bool EcritParamChargeur(const QString& key, const QVariant& value);
    // A general parameter (the first row of the key); default when there is none.
    QString LitParamBrecom(const QString& categorie, const QString& key, const QString& defaut,
                           const QString& commentaire, bool creation);
    // Updates a general parameter; a missing one is created (false) when categorie is given.
    bool EcritParamBrecom(const QString& categorie, const QString& key, const QVariant& value,
                          const QString& commentaire);
    // A path under the base folder unless it is already absolute; extension added when missing.
    QString CheminComplet(const QString& path, const QString& extension) const;

    // Leading decimal number of a parameter text (point as separator, 0 when none).
    static double ValeurNumerique(const QString& text);
    // The same rounded to an integer, halves to even.
    static qint32 ValeurEntiere(const QString& text);

    // Last database error met by the operations that pass errors to their caller.
    platform::DbError DerniereErreur;

    // --- globals filled by LectureParametres
    ParamDeplXZ ParamXZ;
    std::array<ParamLaser, 5> TabLasers{};     // 1..4
    std::array<ParamGripper, 3> TabGripper{};  // 1..2
    QString PortGripper, CheminProgGripper, CdeDecalageTapis, CheminBaseReference;
    QString OptionMemoMvtStock, PortTCPBrecom, AdresseIPBrecom, PortUDPBrelith;
    QString AccepteBLAlpha, RetourInvendusVersHost, SortieParDefaut, PaysClient;
    QString FichierTraduction, FichierManuel, URLProduits, FacePC;
    qint32 NbBoitesMaxGoulTampon = 0;
    qint32 AdresseCarteXZ = 0, AdresseCarteLasers = 0;
    qint32 CptDeplacements = 0, CptBoitesGET = 0, CptBoitesEjectees = 0, CptBoitesEntrees = 0;
    double CptDistanceParcourue = 0; // m
    // Whether ChkDemoDeplAleatoire is enabled (the window follows it).
    bool DemoDeplAleatoireAutorise = false;

private:
    Station& station_;
};
