/*
 * Builds the text commands for the carriage's controller, sends them on PortXZ and turns the
 * replies into result strings: kOk, a value, or an error text. Two kinds of controller are served,
 * the OMRON PLC and another card, which differ in the width of the position counts and in how the
 * jog speed is given. Everything about registers rests on LitRegistreAutomate and
 * EcritRegistreAutomate; drive registers are reached through them by a request that is written,
 * then polled. Sequences that must not be split hold a DevicePorts::Operation. An exchange cut by
 * a stop is tested before other errors, so that the stop's own result reaches the caller.
 */
#include "station/motion/CommandesXZ.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/GeometrieAxes.h"

#include <QRegularExpression>

#include <limits>

using namespace ResultatsXZ;

namespace {

const QString kMulti = QStringLiteral("Chk_AutoriseMultiPositionnement");
const QString kMaintient = QStringLiteral("Chk_AutoriseMaintientPositions");
const QString kRegistreSecurite = QStringLiteral("5097");
// These four registers serve as a mailbox to the drives: drive number, register number, request
// and its state, then the value or the error code.
const QString kRegistreVariateur = QStringLiteral("5101");
const QString kRegistreNumero = QStringLiteral("5102");
const QString kRegistreRequete = QStringLiteral("5103");
const QString kRegistreValeur = QStringLiteral("5104");
const QString kVitesseJogX = QStringLiteral("5044");
const QString kVitesseJogZ = QStringLiteral("5072");
// Polls of the drive request register before giving up (one more read than this).
constexpr int kPollsVariateur = 100;


} // namespace

// ------------------------------------------------------------------ fields

bool CommandesXZ::BitRegistre(const QString& hex, int b)
{
    return (HexVersEntier(hex) >> b) & 1;
}

// Splits two fields of n characters: with n = 5, "0123400567" gives x = 1234 and z = 567. On
// false, x and z are left untouched. Characters after the two fields are not looked at, so the
// caller has to check the full length.
bool CommandesXZ::PasReponse(const QString& reponse, int n, qint32& x, qint32& z)
{
    if (n <= 0 || reponse.size() < 2 * n)
        return false;
    for (int i = 0; i < 2 * n; ++i) {
        const QChar c = reponse.at(i);
        // A count below zero comes with its sign in the field's first place ("-0012").
        if (c == QLatin1Char('-') && i % n == 0)
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    // Eight digits at most: every count fits.
    x = reponse.left(n).toInt();
    z = reponse.mid(n, n).toInt();
    return true;
}

// Commands have fixed-width fields, so a number is padded with zeros on the left (37 in 5 places
// gives "00037") and refused when too long: cutting it would send another number.
CommandesXZ::Champ CommandesXZ::ChampDecimal(qint64 valeur, int n)
{
    const QString digits = QString::number(valeur);
    if (digits.size() > n)
        return {{}, PrefixeD27 + QStringLiteral("nombre trop long pour la commande: ") + digits +
                        QStringLiteral(" (champ de ") + QString::number(n) + QStringLiteral(" caractères)")};
    return {digits.rightJustified(n, QLatin1Char('0')), {}};
}

// The range joins signed and unsigned 16-bit words: -1 and 65535 both give "FFFF", and 40 gives
// "0028".
CommandesXZ::Champ CommandesXZ::ChampHexa(qint64 valeur)
{
    if (valeur < -32768 || valeur > 65535)
        return {{}, PrefixeD27 + QStringLiteral("valeur de registre hors limites (-32768..65535): ") +
                        QString::number(valeur)};
    const auto word = static_cast<quint16>(valeur & 0xFFFF);
    return {QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper(), {}};
}

// Checks a hexadecimal text by its value, not its length. "FFFF8000" is read as -32768 and gives
// "8000", while "00012345" is 74565 and is refused.
CommandesXZ::Champ CommandesXZ::ChampHexa(const QString& hex)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    QString t = hex.trimmed();
    if (!digits.match(t).hasMatch())
        return {{}, PrefixeD27 + QStringLiteral("valeur de registre non hexadécimale: '") + hex + QLatin1Char('\'')};
    // Leading zeros go first so that the length test below counts significant digits; one digit is
    // kept, so "0000" becomes "0".
    while (t.size() > 1 && t.at(0) == QLatin1Char('0'))
        t.remove(0, 1);
    if (t.size() > 8)
        return {{}, PrefixeD27 + QStringLiteral("valeur de registre hors limites (-32768..65535): ") + hex};
    // Eight digits are the 32-bit pattern of a whole number, as Hex gives a negative one.
    const auto value = static_cast<qint32>(t.toUInt(nullptr, 16));
    // The number's range check does the work; its message is then replaced so that the error shows
    // the text received instead of a decimal value.
    Champ c = ChampHexa(static_cast<qint64>(value));
    if (!c.ok())
        c.erreur = PrefixeD27 + QStringLiteral("valeur de registre hors limites (-32768..65535): ") + hex;
    return c;
}

// A negative number that fits 32 bits gives eight digits, -1 being "FFFFFFFF", which ChampHexa
// turns back into the 16-bit word. No padding is added here.
QString CommandesXZ::Hex(qint64 valeur)
{
    if (valeur < 0 && valeur >= std::numeric_limits<qint32>::min())
        return QString::number(static_cast<quint32>(valeur), 16).toUpper();
    return QString::number(static_cast<quint64>(valeur), 16).toUpper();
}

// Register numbers are decimal, unlike register values: "5103" becomes "05103".
CommandesXZ::Champ CommandesXZ::champRegistre(const QString& registre)
{
    bool ok = false;
    const qint64 numero = registre.trimmed().toLongLong(&ok);
    if (!ok || numero < 0)
        return {{}, PrefixeD27 + QStringLiteral("numéro de registre incorrect: '") + registre + QLatin1Char('\'')};
    return ChampDecimal(numero, 5);
}

// ------------------------------------------------------------------ common

CommandesXZ::CommandesXZ(Station& station) : station_(station)
{
    // The two flag boxes mirror the PLC's flags: a change of either, by the operator or by
    // code, is written to the PLC.
    connect(&station_.Options(), &OptionsModel::ValueChanged, this, [this](const QString& name, bool ticked) {
        if (name == kMulti)
            ChangeMultiPositionnement(ticked);
        else if (name == kMaintient)
            ChangeMaintientPositions(ticked);
    });
}

// The comparison is exact; any other text selects the card's formats.
bool CommandesXZ::EstAutomate() const
{
    return station_.Params().ParamXZ.typeArmoire == QLatin1String("OMRON");
}

// The setting is the character's code itself, 65 standing for 'A', and not a digit to be
// converted.
QChar CommandesXZ::Adresse() const
{
    return QChar(static_cast<char16_t>(station_.Params().AdresseCarteXZ));
}

int CommandesXZ::ChiffresParAxe() const
{
    return EstAutomate() ? 8 : 5;
}

bool CommandesXZ::simulation() const
{
    return station_.Options().Value(QStringLiteral("ChkSimulDeplXZ"));
}

QString CommandesXZ::envoi(const QString& commande)
{
    return station_.Ports().EnvoiCommande(PortXZ, commande, QStringLiteral("1"), TimeOutMs);
}

// Reads the station's flag at the time of the call, so it is meant to be called as soon as a stop
// has been noticed.
QString CommandesXZ::ResultatArret() const
{
    return station_.ArretUrgenceDemande ? D01 : D02Annulation;
}

void CommandesXZ::message(const QString& text)
{
    station_.Messages().AfficheMessage(text, QString());
}

void CommandesXZ::messageSuite(const QString& text)
{
    station_.Messages().AfficheMessageSuite(text, QString());
}

// ------------------------------------------------------------------ position and version

QString CommandesXZ::LecturePositionsXZ()
{
    // Three outcomes: a stop leaves the displayed position alone, a good reply replaces it, and
    // any other failure replaces it with dashes so that an old position is not taken for the
    // current one.
    PositionChariot& pos = station_.Position();
    const QString reponse = envoi(QStringLiteral("P") + Adresse());
    // Cut by a stop: nothing was read, and the position shown stays the last one read.
    if (DevicePorts::EstCoupee(reponse))
        return ResultatArret();
    QString resultat;
    if (reponse.startsWith(QLatin1String("Err:"))) {
        resultat = D04;
        pos.SetrepPosition(QStringLiteral("Time Out"));
    } else {
        // With 5 digits per axis a full reply has 11 characters, with 8 it has 17. A wrong length
        // leaves etat null, which fails the letter test below, so such a reply is never split.
        const int n = ChiffresParAxe();
        qint32 x = 0;
        qint32 z = 0;
        // Two counts and the state letter, nothing more: a reply cut short, run on, or meant
        // for another command (an edge read's, late) would put the carriage somewhere else.
        const QChar etat = reponse.size() == 2 * n + 1 ? reponse.at(2 * n) : QChar();
        const bool lettre = (etat >= QLatin1Char('a') && etat <= QLatin1Char('z')) ||
                            (etat >= QLatin1Char('A') && etat <= QLatin1Char('Z'));
        bool lu = lettre && PasReponse(reponse, n, x, z);
        qint32 mmX = 0;
        qint32 mmZ = 0;
        if (lu) {
            const ParamDeplXZ& p = station_.Params().ParamXZ;
            try {
                mmX = PasVersMm(p, QStringLiteral("X"), x);
                mmZ = PasVersMm(p, QStringLiteral("Z"), z);
            } catch (const ErreurExecution& e) {
                // Steps that no millimetre value can hold: the reply is as good as unreadable.
                station_.Messages().TraceErreurExecution(QStringLiteral("LecturePositionsXZ"), reponse, e);
                lu = false;
            }
        }
        // The fields are set here, after both counts have been read and converted, so the position
        // never mixes an old axis with a new one.
        if (lu) {
            pos.SetEtatDepl(QString(etat));
            pos.SetPositionX(QString::number(mmX));
            pos.SetPositionZ(QString::number(mmZ));
            pos.SetrepPosition(reponse);
            // The raw counts are kept for the PLC alone; with the other controller these two
            // members are not updated here.
            if (EstAutomate()) {
                PosCodeurX = x;
                PosCodeurZ = z;
            }
            return kOk;
        }
        resultat = D99Positions;
        pos.SetrepPosition(QStringLiteral("Time Out 'P'"));
    }
    pos.SetEtatDepl(QStringLiteral("-"));
    pos.SetPositionX(QStringLiteral("-"));
    pos.SetPositionZ(QStringLiteral("-"));
    message(Traces::Horodatage() + QStringLiteral(" erreur lecture position: ") + reponse);
    return resultat;
}

// The reply is returned as received, spaces included; assureVersion trims it before keeping it.
QString CommandesXZ::VersionFirmwareXZ()
{
    if (simulation()) {
        message(Traces::Horodatage() + QStringLiteral(" simulation demande de version FIRMWARE"));
        return QStringLiteral("XY-version mode simulation");
    }
    const QString reponse = envoi(QStringLiteral("V") + Adresse());
    if (DevicePorts::EstCoupee(reponse))
        return ResultatArret();
    if (reponse.startsWith(QLatin1String("Err:")))
        return D11;
    return reponse;
}

// ------------------------------------------------------------------ PLC registers

void CommandesXZ::assureVersion()
{
    // A reference to the station's own field, so the assignment below fills the shared value and
    // later register accesses skip the exchange. An error is not kept: the field stays empty and
    // the next access asks again.
    QString& version = station_.VersionsStation.ctrlDepl;
    if (!version.isEmpty())
        return;
    const QString v = VersionFirmwareXZ();
    if (!v.startsWith(QLatin1String("Err:")))
        version = v.trimmed();
}

// These two versions take register commands without the address letter. Any other version, or one
// still unknown, gets the long form.
bool CommandesXZ::syntaxeCourte() const
{
    const QString& v = station_.VersionsStation.ctrlDepl;
    return v == QLatin1String("XZ-V1.0") || v == QLatin1String("XZ-V1.3");
}

// Both fields are checked before the version is asked for, so a bad argument costs no exchange.
// Writing "10" to register 5103 sends "SW051030010" in the short form; the long form puts the
// address between S and W. The value is hexadecimal text, and success is the exact acknowledgement
// of the form used.
QString CommandesXZ::EcritRegistreAutomate(const QString& registre, const QString& valeur)
{
    const Champ numero = champRegistre(registre);
    if (!numero.ok())
        return numero.erreur;
    const Champ mot = ChampHexa(valeur);
    if (!mot.ok())
        return mot.erreur;
    assureVersion();
    const bool courte = syntaxeCourte();
    const QString commande =
        (courte ? QStringLiteral("SW") : QStringLiteral("S") + Adresse() + QLatin1Char('W')) + numero.texte + mot.texte;
    const QString reponse = envoi(commande);
    if (DevicePorts::EstCoupee(reponse))
        return ResultatArret();
    if (reponse.left(13) == QLatin1String("Err: Time Out"))
        return D22;
    if (reponse != (courte ? QLatin1String("WOK") : QLatin1String("SWOK")))
        return PrefixeD26 + reponse + QLatin1Char(')');
    return kOk;
}

// Returns four upper-case hexadecimal digits or an error text. In the short form "SR05103" is sent
// and "R00FF" comes back, giving "00FF"; the long form answers with "SR" in front.
QString CommandesXZ::LitRegistreAutomate(const QString& registre)
{
    const Champ numero = champRegistre(registre);
    if (!numero.ok())
        return numero.erreur;
    assureVersion();
    const bool courte = syntaxeCourte();
    const QString commande =
        (courte ? QStringLiteral("SR") : QStringLiteral("S") + Adresse() + QLatin1Char('R')) + numero.texte;
    const QString reponse = envoi(commande);
    if (DevicePorts::EstCoupee(reponse))
        return ResultatArret();
    if (reponse.left(13) == QLatin1String("Err: Time Out"))
        return PrefixeD21 + registre + QLatin1Char(')');
    const QString entete = courte ? QStringLiteral("R") : QStringLiteral("SR");
    if (!reponse.startsWith(entete))
        return D25;
    // A value that is not hexadecimal is no value: the callers would read it as 0.
    static const QRegularExpression digits(QStringLiteral("^[0-9A-Fa-f]+$"));
    const QString valeur = reponse.mid(entete.size()).toUpper();
    if (!digits.match(valeur).hasMatch())
        return D25;
    // The fixed width matters to requeteVariateur and its callers, which compare the text with
    // "0000" and "00FF": a reply of "0" must become "0000".
    return valeur.rightJustified(4, QLatin1Char('0')).right(4);
}

// ------------------------------------------------------------------ drive registers

CommandesXZ::IssueRequete CommandesXZ::requeteVariateur(qint32 variateur, qint32 registre, const QString* valeur)
{
    // Runs one request up to its final state. echec is filled when the request could not be
    // carried through or a stop came; otherwise etat holds the last state read and the caller
    // interprets it. A null valeur means a read.
    IssueRequete issue;
    struct Ecriture {
        QString registre;
        QString valeur;
        QString echec;
    };
    QList<Ecriture> ecritures = {{kRegistreVariateur, Hex(variateur), D30}, {kRegistreNumero, Hex(registre), D31Registre}};
    if (valeur)
        ecritures.append({kRegistreValeur, *valeur, D31Valeur});
    // The request register comes last in the list, so the drive, the register and the value are in
    // place when the request is made. Its text is hexadecimal like the others: "10" is sent as
    // 0010.
    ecritures.append({kRegistreRequete, valeur ? QStringLiteral("10") : QStringLiteral("1"),
                      valeur ? D32Ecriture : D32Lecture});
    // Every value is checked before the first write: a request the PLC cannot take whole is
    // not begun, so no drive or register number is left behind in 5101 and 5102.
    for (const Ecriture& e : ecritures) {
        const Champ mot = ChampHexa(e.valeur);
        if (!mot.ok()) {
            issue.echec = mot.erreur;
            return issue;
        }
    }
    for (const Ecriture& e : ecritures) {
        const QString r = EcritRegistreAutomate(e.registre, e.valeur);
        if (r != kOk) {
            // A stop keeps its own result; any other failure is replaced by the error of the step
            // that failed, which tells which register could not be written.
            issue.echec = EstArret(r) ? r : e.echec;
            return issue;
        }
    }
    // The state is read at least once. "0000" means done and "00FF" means the drive reported an
    // error; an error text also ends the loop. Otherwise it gives up after 101 reads, which with
    // pauses of 20 ms is about 2 seconds plus the exchanges.
    do {
        issue.etat = LitRegistreAutomate(kRegistreRequete);
        // A stop, whether it cut the poll's read or came during the pause after it, ends the
        // request with the stop's own result, as any other operation of the carriage.
        if (EstArret(issue.etat)) {
            issue.echec = issue.etat;
            return issue;
        }
        messageSuite(QStringLiteral("."));
        station_.Messages().Attente(20);
        if (station_.ArretDemande) {
            issue.echec = ResultatArret();
            return issue;
        }
        ++issue.lectures;
    } while (!(issue.etat.startsWith(QLatin1String("Err:")) || issue.etat == QLatin1String("00FF") ||
               issue.etat == QLatin1String("0000") || issue.lectures > kPollsVariateur));
    return issue;
}

// The state is judged before the number of polls, so a request that completes on the very last
// read still returns its value. For both final states register 5104 is read: it holds the value
// after "0000" and the error code after "00FF".
QString CommandesXZ::LitRegistreVariateur(qint32 variateur, qint32 registre)
{
    // The request's writes, its polls and the value's read are one operation.
    const DevicePorts::Operation operation(station_.Ports(), PortXZ);
    const IssueRequete issue = requeteVariateur(variateur, registre, nullptr);
    if (!issue.echec.isEmpty())
        return issue.echec;
    const bool faite = issue.etat == QLatin1String("0000");
    if (faite || issue.etat == QLatin1String("00FF")) {
        // The value, or the drive's error code.
        const QString r = LitRegistreAutomate(kRegistreValeur);
        if (EstArret(r))
            return r;
        // The request itself ended, but its outcome could not be fetched; the read's own error is
        // wrapped.
        if (r.startsWith(QLatin1String("Err:")))
            return QStringLiteral("Err: (") + r + QLatin1Char(')');
        return faite ? r : PrefixeD34Lecture + r + QLatin1Char(')');
    }
    if (issue.lectures > kPollsVariateur)
        return D35Lecture;
    return QStringLiteral("Err: (") + issue.etat + QLatin1Char(')');
}

// Same request as a read, with the value written before it. After "0000" nothing more is read;
// register 5104 is read again only for the drive's error code.
QString CommandesXZ::EcritRegistreVariateur(qint32 variateur, qint32 registre, const QString& valeur)
{
    // The request's writes, its polls and the value's read are one operation.
    const DevicePorts::Operation operation(station_.Ports(), PortXZ);
    const IssueRequete issue = requeteVariateur(variateur, registre, &valeur);
    if (!issue.echec.isEmpty())
        return issue.echec;
    if (issue.etat == QLatin1String("0000"))
        return kOk;
    if (issue.etat == QLatin1String("00FF")) {
        const QString code = LitRegistreAutomate(kRegistreValeur);
        if (EstArret(code))
            return code;
        if (code.startsWith(QLatin1String("Err:")))
            return QStringLiteral("Err:");
        return PrefixeD34Ecriture + code + QLatin1Char(')');
    }
    if (issue.lectures > kPollsVariateur)
        return D35Ecriture;
    return QStringLiteral("Err:");
}

// ------------------------------------------------------------------ stop and jog

QString CommandesXZ::ArretImmediatAxe(const QString& axe, int essais)
{
    // Tells whether a stop frame really left, which may be true even when no "Ok" came back. It
    // starts false on each call and, once true, stays true through the remaining tries.
    arretEnvoye_ = false;
    if (simulation()) {
        message(QStringLiteral("simul demande arret immédiat axe: ") + axe);
        arretEnvoye_ = true;
        station_.JogEnCours = false;
        return kOk;
    }
    QString a = axe.toUpper();
    // The controller's commands name the vertical axis Y, while the callers say Z.
    if (a == QLatin1String("Z"))
        a = QStringLiteral("Y");
    const QString commande = QStringLiteral("M") + Adresse() + a + QLatin1Char('S');
    // The stop leaves at once whatever the line holds; a line of another shape than its "Ok"
    // is the late answer of the command it cut.
    const auto reponseArret = [](const QString& r) { return r == kOk; };
    QString reponse;
    // Repeats until the controller answers "Ok", at most essais times. If none does, JogEnCours is
    // left as it was, since the carriage may still be moving, and the error carries the last
    // reply.
    for (int essai = 0; essai < essais; ++essai) {
        reponse = station_.Ports().EnvoiCommandeArret(PortXZ, commande, QStringLiteral("1"), TimeOutMs, reponseArret);
        arretEnvoye_ = arretEnvoye_ || station_.Ports().ArretEcrit(PortXZ);
        if (reponse == kOk) {
            // Whatever went out before it has stopped with it.
            station_.JogEnCours = false;
            return kOk;
        }
    }
    return PrefixeD07 + reponse;
}

QString CommandesXZ::DeplManuelAxe(const QString& axe, const QString& sens, qint32 vitesse)
{
    if (simulation()) {
        message(QStringLiteral("simul demande deplacement manuel axe=") + axe + QStringLiteral("  sens=") + sens +
                QStringLiteral("  vitesse=") + QString::number(vitesse));
        return kOk;
    }
    // The speed writes and the jog command are weighed together against the stops asked
    // since the jog began.
    const DevicePorts::Operation operation(station_.Ports(), PortXZ);
    QString a = axe.toUpper();
    if (a == QLatin1String("Z"))
        a = QStringLiteral("Y");
    QString commande = QStringLiteral("M") + Adresse() + a + sens;
    // The card takes the speed in the command itself, as three digits: 50 gives "050", and 1000 is
    // refused before anything is sent.
    if (!EstAutomate()) {
        const Champ v = ChampDecimal(vitesse, 3);
        if (!v.ok())
            return v.erreur;
        commande += v.texte;
    } else if ((a == QLatin1String("X") || a == QLatin1String("Y")) &&
               4 * static_cast<qint64>(vitesse) != DerniereVitesseManuelle) {
        // The jog must not start at a speed the PLC did not take; nor is a speed it did not
        // take remembered, so the next jog writes it again.
        const QString v = Hex(40 * static_cast<qint64>(vitesse));
        // Both axes are written whichever one is jogged, because a single remembered speed stands
        // for the two registers.
        for (const QString& registre : {kVitesseJogX, kVitesseJogZ}) {
            const QString r = EcritRegistreAutomate(registre, v);
            if (r != kOk)
                return r;
        }
        // Reached once both writes are acknowledged. Kept as 4 times the speed, the same scale as
        // the test above, so a second jog at the same speed sends no register write.
        DerniereVitesseManuelle = 4 * vitesse;
    }
    // Last look before the movement: a stop asked while the speeds were being written must prevent
    // the jog command from leaving.
    if (operation.Arretee())
        return ResultatArret();
    // Set before the frame: once it is out, only a stop the controller answers clears it.
    station_.JogEnCours = true;
    const QString reponse = envoi(commande);
    if (reponse == kOk)
        return kOk;
    // JogEnCours stays true here and on the error below, because the frame may have reached the
    // controller even though no "Ok" was read.
    if (DevicePorts::EstCoupee(reponse))
        return ResultatArret();
    return PrefixeD08 + reponse;
}

// ------------------------------------------------------------------ PLC flags

QString CommandesXZ::changeFlag(int bits, const QString& libelle, bool on)
{
    // Sets or clears the given bits and leaves the rest of the register as read. With "0010",
    // turning on 0x03 writes 0013; turning off 0x30 from there writes 0003.
    messageSuite(Traces::Horodatage() + QStringLiteral(" change etat '") + libelle + QStringLiteral("' = ") +
                 (on ? QStringLiteral("actif") : QStringLiteral("inactif")) + QStringLiteral("  "));
    // Without the PLC there is no flag register, so the change is accepted and nothing is sent.
    if (!EstAutomate())
        return kOk;
    if (simulation()) {
        message(QStringLiteral("Mode SIMULATION Ok"));
        return kOk;
    }
    // The read and the write back are one operation.
    const DevicePorts::Operation operation(station_.Ports(), PortXZ);
    // resultat holds the register's value first, then the outcome of the write; a failed read
    // skips the write, so no flags are written from a guess.
    QString resultat = LitRegistreAutomate(kRegistreFlags);
    if (!resultat.startsWith(QLatin1String("Err:"))) {
        qint32 v = HexVersEntier(resultat);
        v = on ? (v | bits) : (v & ~bits);
        resultat = EcritRegistreAutomate(kRegistreFlags, Hex(v));
    }
    message(resultat);
    return resultat;
}

QString CommandesXZ::ChangeMultiPositionnement(bool on)
{
    // Bits 0 and 1 change together; MajEtatFlagsAutomate expects both to be set before it ticks
    // the box.
    return changeFlag(0x03, QStringLiteral("multi-positionnment"), on);
}

QString CommandesXZ::ChangeMaintientPositions(bool on)
{
    // Bits 4 and 5, also changed as a pair.
    return changeFlag(0x30, QStringLiteral("Maintient Positions"), on);
}

// Brings the two option boxes in line with the PLC, reading the register before and after to trace
// both states.
QString CommandesXZ::MajEtatFlagsAutomate()
{
    if (!EstAutomate())
        return kOk;
    message(Traces::Horodatage() + QStringLiteral(" MAJ etat flags OMRON..."));
    if (simulation()) {
        message(QStringLiteral("Mode SIMULATION Ok"));
        return kOk;
    }
    QString r = LitRegistreAutomate(kRegistreFlags);
    if (r.startsWith(QLatin1String("Err:"))) {
        message(r);
        return r;
    }
    const QString avant = HexVersBinaire(r, false);
    message(QStringLiteral("lect registre ") + kRegistreFlags + QStringLiteral(" (avant) = ") + avant);
    // Each box whose state changes writes its flag back through its handler.
    OptionsModel& options = station_.Options();
    // A box is ticked only if both its bits are set. With "0001" the multi-positioning box is
    // cleared, and if it was ticked, its handler clears the remaining bit in the PLC. Both boxes
    // are decided from the first reading, whatever the first handler writes in between.
    options.SetValue(kMulti, BitRegistre(r, 1) && BitRegistre(r, 0));
    options.SetValue(kMaintient, BitRegistre(r, 5) && BitRegistre(r, 4));
    // Read again because the handlers may have changed the register, and their results are not
    // returned to this method.
    r = LitRegistreAutomate(kRegistreFlags);
    if (r.startsWith(QLatin1String("Err:"))) {
        message(r);
        return r;
    }
    message(QStringLiteral("lect registre ") + kRegistreFlags + QStringLiteral(" (apres) = ") + HexVersBinaire(r, false));
    return kOk;
}

// ------------------------------------------------------------------ safety status

bool CommandesXZ::EtatSecuriteAutomate(bool trace, QString& texte, QString& codes)
{
    // Emptied first, so the caller never sees texts from an earlier call. In simulation the result
    // is true with both left empty.
    texte.clear();
    codes.clear();
    if (simulation())
        return true;
    bool sur = false;
    const QString r = LitRegistreAutomate(kRegistreSecurite);
    // False with empty texts: the caller can tell a stop from a real safety fault by the lack of
    // codes.
    if (EstArret(r)) {
        // Cut by a stop: nothing was read, and the sequence acts on the stop.
        return false;
    }
    if (r.startsWith(QLatin1String("Err:"))) {
        codes += QStringLiteral("DL ");
        texte += QStringLiteral(" Défaut de lecture des capteurs de déplacements OMRON");
    } else {
        const auto bit = [&r](int b) { return BitRegistre(r, b); };
        // Bits 7, 8 and 9 must all be set, as in "0380". "0280" gives the code NR alone, and
        // "0000" gives SG and AU.
        if (bit(9) && bit(8) && bit(7)) {
            sur = true;
        } else {
            if (!bit(7)) {
                codes += QStringLiteral("SG ");
                texte += QStringLiteral(" [en secu Gripper (boite coincée ou doigts sorties)]");
            }
            if (!bit(9)) {
                codes += QStringLiteral("AU ");
                // Rearming is mentioned only when bit 9 is set; with bit 9 clear, AU is reported
                // and bit 8 is not looked at.
                texte += QStringLiteral(" [en Arrêt Urgence ou Porte ouverte]");
            } else if (!bit(8)) {
                codes += QStringLiteral("NR ");
                texte += QStringLiteral(" [non Réarmé (appuyer sur le bouton vert)]");
            }
        }
    }
    if (trace && !texte.isEmpty())
        message(Traces::Horodatage() + texte);
    // Each code is added with a space after it; the last one is removed here.
    codes = codes.trimmed();
    return sur;
}

// ------------------------------------------------------------------ module versions

QString CommandesXZ::VersionModuleLaser()
{
    // Bytes left on the port are dropped first, so that an older reply is not read as the version.
    // This happens in simulation too.
    station_.Ports().VideBuffer(PortLasers);
    if (station_.Options().Value(QStringLiteral("ChkSimulLaser"))) {
        message(Traces::Horodatage() + QStringLiteral(" simulation demande version module Control Laser"));
        return QStringLiteral("module laser Simulation");
    }
    // Here the setting is a number turned into its digit, 48 being the code of '0', so it must lie
    // between 0 and 9. AdresseCarteXZ, by contrast, is used directly as a character code.
    const QChar adresse(static_cast<char16_t>(48 + station_.Params().AdresseCarteLasers));
    return station_.Ports().EnvoiCommande(PortLasers, QStringLiteral("V$") + adresse, QStringLiteral("2"), TimeOutMs);
}

// Finger modules share the lasers' port and simulation option; only the '%' in the command, in
// place of '$', tells them apart.
QString CommandesXZ::VersionModuleFinger(qint32 finger)
{
    station_.Ports().VideBuffer(PortLasers);
    if (station_.Options().Value(QStringLiteral("ChkSimulLaser"))) {
        message(Traces::Horodatage() + QStringLiteral(" simulation demande version module Control Laser"));
        return QStringLiteral("module finger ") + QString::number(finger) + QStringLiteral(" Simulation");
    }
    // One digit is sent, so the finger number has to be between 0 and 9.
    const QChar module(static_cast<char16_t>(48 + finger));
    return station_.Ports().EnvoiCommande(PortLasers, QStringLiteral("V%") + module, QStringLiteral("2"), TimeOutMs);
}
