#pragma once

// The station's vocabulary towards the XZ motion controller (the dedicated XZ board, or the
// PLC cabinet when ParamXZ.typeArmoire is "OMRON"): command texts and expected replies on
// device port 3, the PLC registers and the registers of the drives behind the PLC, the
// position read into the station's position store, the immediate stop and the jog, the PLC's
// operating flags and safety status, and the versions of the modules on the laser port.
// Every result is "Ok" or a text of the form "Err:D.." (the stop and the jog: "Err-D07-",
// "Err-D08-"), never an exception.

#include <QObject>
#include <QString>

class Station;

// Result texts of the XZ layer, for the operations that return them and the callers that
// compare with them. A prefix is followed at run time by the detail its name says.
namespace ResultatsXZ {
inline const QString D01 = QStringLiteral("Err:D01-ArretUrgence");
inline const QString D02Annul = QStringLiteral("Err:D02-Annul\r\n");
inline const QString D02Annulation = QStringLiteral("Err:D02-Annulation demandee");
inline const QString D03 = QStringLiteral("Err:D03-pas reponse carte XZ (Cde 'D')");
inline const QString D04 = QStringLiteral("Err:D04-T.O. lect posit codeurs (cde 'P')");
inline const QString D05 = QStringLiteral("Err:D05-T.O. reponse Cde 'TP' ");
inline const QString D06 = QStringLiteral("Err:D06-T.O. carte XZ (cde 'V')");
inline const QString PrefixeD07 = QStringLiteral("Err-D07-");       // + the controller's reply
inline const QString PrefixeD08 = QStringLiteral("Err-D08-");       // + the controller's reply
inline const QString PrefixeD09PC = QStringLiteral("Err:D09-T.O. depl codeur (PC) [");       // + codes + "]"
inline const QString PrefixeD09Automate = QStringLiteral("Err:D09-T.O. depl codeur (OMRON) ["); // + codes + "]"
inline const QString D10 = QStringLiteral("Err:D10-T.O. sur demande de HOMING (cde 'Z')");
inline const QString D11 = QStringLiteral("Err:D11-T.O. sur demande de version (cde 'V')");
inline const QString D12 = QStringLiteral("Err:D12-T.O. sur demande parametres valides ? (cde 'SR')");
inline const QString D13 = QStringLiteral("Err:D13-Défaut d'envoi de la configuration à l'automate ou à la carte XY");
inline const QString D14 = QStringLiteral("Err:D14-Défaut positionnement codeur (Top Zéro)");
inline const QString D15 = QStringLiteral("Err:D15-Défaut de détection Position Min ou Position Max");
inline const QString PrefixeD16 = QStringLiteral("Err:D16-Temps de HOMING depasse (>"); // + seconds + "s)"
inline const QString PrefixeD17X = QStringLiteral("Err:D17-tolérance posit (prog VB) dX="); // + mm + "mm"
inline const QString PrefixeD17Z = QStringLiteral("Err:D17-tolérance posit (prog VB) dZ="); // + mm + "mm"
inline const QString D18 = QStringLiteral("Err:D18-deplacement deja en cours sur HOMING (cde 'Z')");
inline const QString PrefixeD19X = QStringLiteral("Err:D19-Homing X detect n° "); // + code
inline const QString PrefixeD19Z = QStringLiteral("Err:D19-Homing Z detect n° "); // + code
inline const QString PrefixeD21 = QStringLiteral("Err:D21-pas réponse automate OMRON (lecture du registre "); // + register + ")"
inline const QString D22 = QStringLiteral("Err:D22-pas réponse automate OMRON (modification d'un registre)");
inline const QString D25 = QStringLiteral("Err:D25-défaut réponse sur lecture registre");
inline const QString PrefixeD26 = QStringLiteral("Err:D26-La réponse sur modification d'un registre n'est pas 'WOK' (="); // + reply + ")"
// A number that does not fit its field of a command: the command is not sent.
inline const QString PrefixeD27 = QStringLiteral("Err:D27-");
inline const QString D30 = QStringLiteral("Err:D30-defaut ecriture num Variateur");
inline const QString D31Registre = QStringLiteral("Err:D31-defaut ecriture num registre variateur");
inline const QString D31Valeur = QStringLiteral("Err:D31-defaut ecriture Value variateur");
inline const QString D32Lecture = QStringLiteral("Err:D32-defaut ecriture demande de lecture registre variateur");
inline const QString D32Ecriture = QStringLiteral("Err:D32-defaut ecriture demande d'écriture registre variateur");
inline const QString PrefixeD34Lecture = QStringLiteral("Err:D34-erreur lecture registre variateur(e="); // + code + ")"
inline const QString PrefixeD34Ecriture = QStringLiteral("Err:D34-erreur ecriture registre variateur (e="); // + code + ")"
inline const QString D35Lecture = QStringLiteral("Err:D35-time out lecture registre variateur");
inline const QString D35Ecriture = QStringLiteral("Err:D35-T.O. ecriture registre variateur");
inline const QString D99Positions = QStringLiteral("Err:D99-inconnue (aff. positions)");
inline const QString D99Depl = QStringLiteral("Err:D99-inconnu (demDeplXZ)");
inline const QString PrefixeD99 = QStringLiteral("Err:D99-"); // + the controller's reply
inline const QString D99Validite = QStringLiteral("Err:D99-inconnue (test validite depl.)");
} // namespace ResultatsXZ

// The board's flags register, and the message tag of the moves and of the board's set-up.
inline const QString kRegistreFlags = QStringLiteral("5100");
inline const QString kTagDeplacements = QStringLiteral("D");

class CommandesXZ : public QObject {
    Q_OBJECT
public:
    static constexpr int PortXZ = 3;
    static constexpr int PortLasers = 0;
    static constexpr int TimeOutMs = 1500;

    // One number field of a command: its text, or the refusal (a D27 text) when the number
    // does not fit. A command with a refused field is not sent.
    struct Champ {
        QString texte;
        QString erreur;
        [[nodiscard]] bool ok() const { return erreur.isEmpty(); }
    };
    // nD: the decimal text (a minus sign first for a negative number) with zeros in front, n
    // characters; a number of more characters is refused, never cut.
    static Champ ChampDecimal(qint64 valeur, int n);
    // 4H: four upper-case hexadecimal digits; a negative number goes as its 16-bit two's
    // complement (the PLC reads the word so). Outside -32768..65535 it is refused.
    static Champ ChampHexa(qint64 valeur);
    // The same for a hexadecimal text as the callers give register values: up to eight digits
    // read as a 32-bit pattern, so Hex(-200) ("FFFFFF38") is -200 and goes as FF38. A text that
    // is not hexadecimal is refused.
    static Champ ChampHexa(const QString& hex);
    // The step counts at the head of a position or edge reply: n places of X, then n of Z,
    // digits only but for a minus sign in a count's first place. False, x and z untouched, when the reply is shorter or holds another
    // character among them; what follows them is not read here.
    static bool PasReponse(const QString& reponse, int n, qint32& x, qint32& z);
    // A whole number in upper-case hexadecimal, a negative one as its 32-bit pattern.
    static QString Hex(qint64 valeur);
    // Bit b (0 = least significant) of a register value read as hexadecimal text.
    static bool BitRegistre(const QString& hex, int b);

    explicit CommandesXZ(Station& station);

    // Reads the carriage position into the station's position store; "Ok" or D04/D99.
    QString LecturePositionsXZ();
    // The controller's version text, or D11.
    QString VersionFirmwareXZ();
    // Writes the hexadecimal value into the PLC register (decimal text); "Ok" or an error text.
    QString EcritRegistreAutomate(const QString& registre, const QString& valeur);
    // The register's value as four upper-case hexadecimal digits, or an error text.
    QString LitRegistreAutomate(const QString& registre);
    // A register of a drive behind the PLC: four hexadecimal digits, or an error text.
    QString LitRegistreVariateur(qint32 variateur, qint32 registre);
    QString EcritRegistreVariateur(qint32 variateur, qint32 registre, const QString& valeur);

    // Immediate stop of "X", "Z" or "*" (both), up to `essais` attempts: "Ok" or "Err-D07-" +
    // the last reply. A lost link is not connected again for it ("Err-D07-Err: port non ouvert").
    // The controller's "Ok" clears the station's jog mark (JogEnCours): the carriage stands.
    QString ArretImmediatAxe(const QString& axe, int essais = 3);
    // Whether the last ArretImmediatAxe wrote its frame on the link (in simulation, true).
    [[nodiscard]] bool ArretEnvoye() const { return arretEnvoye_; }
    // Starts a jog of axe in direction sens ("F" or "R") at the window's speed setting:
    // "Ok", "Err-D08-" + the reply, or the error of the jog speed's write (no jog then). The
    // speed writes and the jog command are one operation: a stop asked in or between them
    // ends it with the stop's result, nothing written after the stop. The jog mark is set
    // before the jog command goes out.
    QString DeplManuelAxe(const QString& axe, const QString& sens, qint32 vitesse);
    // The PLC's multi-positioning and hold-positions flags (register 5100).
    QString ChangeMultiPositionnement(bool on);
    QString ChangeMaintientPositions(bool on);
    // Brings the two flag boxes of the options into line with register 5100.
    QString MajEtatFlagsAutomate();
    // True when the cabinet is safe to move; texte and codes ("SG", "AU", "NR", "DL") say why not.
    bool EtatSecuriteAutomate(bool trace, QString& texte, QString& codes);
    // Version texts of the laser control module and of finger module 1 or 2 (port 0).
    QString VersionModuleLaser();
    QString VersionModuleFinger(qint32 finger);

    // What an exchange cut by a stop answers, for every operation above: the stop's own result
    // (D01 for the emergency key, else D02Annulation), never a value or a controller fault.
    [[nodiscard]] QString ResultatArret() const;
    // Whether an operation's result is that of an exchange a stop cut.
    static bool EstArret(const QString& resultat) { return resultat == ResultatsXZ::D01 || resultat == ResultatsXZ::D02Annulation; }

    // Whether the controller is the PLC cabinet.
    [[nodiscard]] bool EstAutomate() const;
    // The controller's address character (AdresseCarteXZ).
    [[nodiscard]] QChar Adresse() const;
    // Digits of one axis in a position or edge reply: 8 on the PLC, 5 on the board.
    [[nodiscard]] int ChiffresParAxe() const;

    // Step counts of the last PLC position reply (the board's replies leave them).
    qint32 PosCodeurX = 0;
    qint32 PosCodeurZ = 0;
    // Four times the jog speed last written into the PLC's jog speed registers; 0 at start.
    qint32 DerniereVitesseManuelle = 0;

private:
    QString envoi(const QString& commande);
    bool simulation() const;
    void message(const QString& text);
    void messageSuite(const QString& text);
    // Asks the version when the station does not know it yet.
    void assureVersion();
    bool syntaxeCourte() const;
    // The five-digit field of a register number given as decimal text.
    static Champ champRegistre(const QString& registre);
    QString changeFlag(int bits, const QString& libelle, bool on);
    // A drive register request: the numbers (and the value to write, when given) and the
    // request written, then register 5103 polled until the request ends. echec holds the
    // text that ends the operation at once (a failed write, a stop's own result); otherwise
    // etat is the last value polled (or its read error) after that many reads.
    struct IssueRequete {
        QString echec;
        QString etat;
        int lectures = 0;
    };
    IssueRequete requeteVariateur(qint32 variateur, qint32 registre, const QString* valeur);

    Station& station_;
    bool arretEnvoye_ = false;
};
