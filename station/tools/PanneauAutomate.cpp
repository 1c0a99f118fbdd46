/*
 * Lets the technician read and write the registers of the motion controller and of its X and Z
 * drives. A button asks for the numbers it needs in dialog boxes, makes its exchange through
 * robot_.XZ and shows the outcome in the message list. Register values come back as hexadecimal
 * text and failures as text that EstErreur recognises, so an answer is tested before it is
 * converted. The readings do not consult the record of running functions; the two writes do, once
 * before they read the present value and again after the new one has been typed.
 */
#include "station/tools/PanneauAutomate.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/tools/OutilsDeplacement.h"

#include "platform/files/WholeFile.h"

#include <limits>

#include <QDateTime>
#include <QDir>


QString PanneauAutomate::Decimal5(const QString& h)
{
    // Only the low 16 bits count, so a word with its top bit set shows unsigned: "FFFF" gives
    // 65535. Zeros fill up to five places: "00FF" gives 00255.
    return QStringLiteral("%1").arg(HexVersEntier(h) & 0xFFFF, 5, 10, QLatin1Char('0'));
}

QString PanneauAutomate::LigneValeur(const QString& h)
{
    return QStringLiteral("     = 0x") + h + QStringLiteral("   ") + Decimal5(h) + QStringLiteral("d   ") +
           HexVersBinaire(h, true) + QLatin1Char('b');
}

QString PanneauAutomate::LigneDump(int registre, const QString& h)
{
    // The fixed widths line up the rows of a dump: register 12 holding "00FF" begins "Reg. 00012 =
    // 0x00FF - 00255d", and the binary digits follow.
    return QStringLiteral("Reg. %1 = 0x").arg(registre, 5, 10, QLatin1Char('0')) + h + QStringLiteral(" - ") +
           Decimal5(h) + QStringLiteral("d   ") + HexVersBinaire(h, true) + QLatin1Char('b');
}

QString PanneauAutomate::FichierDump() const
{
    // The clock is read at each call, to the minute. A caller must keep the name it got, since a
    // later call can give another, and two dumps within the same minute share one name.
    const QDateTime maintenant = QDateTime::currentDateTime();
    return station_.RepertoireBase + QStringLiteral("Temp/Ulmix_TraceRegOmron ") +
           maintenant.toString(QStringLiteral("dd-MM-yyyy HHmm")) + QStringLiteral(".txt");
}

void PanneauAutomate::message(const QString& texte) { station_.Messages().AfficheMessage(texte, QString()); }

// Reads a typed whole number and shows the refusal itself, so callers just return on false. They
// may use valeur only on true, and can then cast it to 32 bits without loss.
bool PanneauAutomate::nombre(const QString& texte, bool hexaPermis, qint64& valeur)
{
    QString t = texte.trimmed();
    bool ok = false;
    // With hexaPermis a final H chooses base 16: "425H" gives 1061, the same as "1061". Without it
    // the H stays in the text, and the decimal reading refuses it.
    if (hexaPermis && (t.endsWith(QLatin1Char('H')) || t.endsWith(QLatin1Char('h')))) {
        t.chop(1);
        valeur = t.toLongLong(&ok, 16);
        // A hexadecimal entry takes no sign and needs at least one digit before the H; a decimal
        // one may be negative.
        ok = ok && !t.isEmpty() && !t.startsWith(QLatin1Char('-')) && !t.startsWith(QLatin1Char('+'));
    } else {
        valeur = t.toLongLong(&ok, 10);
    }
    // Beyond 32 bits no register, drive or value of the controller can be meant.
    if (ok && (valeur < std::numeric_limits<qint32>::min() || valeur > std::numeric_limits<qint32>::max()))
        ok = false;
    if (!ok)
        message(Traces::Horodatage() + QStringLiteral(" valeur non numérique refusée: ") + texte);
    return ok;
}

void PanneauAutomate::Bt_Fonction_OMRON_Click(int index)
{
    switch (index) {
    case 0: litRegistre(); break;
    case 1: dump(); break;
    case 2: ecritRegistre(); break;
    // No test for an error here: a failure's text shows in place of the version.
    case 3: message(QStringLiteral("version firmware: ") + robot_.XZ.VersionFirmwareXZ()); break;
    case 4: entreesSorties(); break;
    case 5: litVariateur(); break;
    case 6: ecritVariateur(); break;
    default: break;
    }
}

void PanneauAutomate::litRegistre()
{
    const QString registre = station_.Operator().InputBox(QStringLiteral("Numéro (en décimal) de registre à lire"),
                                                          QString(), QStringLiteral("5014"));
    if (registre.isEmpty())
        return;
    const QString v = robot_.XZ.LitRegistreAutomate(registre);
    message(Traces::Horodatage() + QStringLiteral(" lecture registre OMRON (") + registre + QStringLiteral(") = ") + v);
    // An error text holds no hexadecimal value to convert, so only a good reading gets the second
    // line with its decimal and binary forms.
    if (!EstErreur(v))
        message(LigneValeur(v));
}

void PanneauAutomate::dump()
{
    const bool fichier = station_.Operator().MsgBox(QStringLiteral("Voulez-vous mémoriser ces valeurs dans un fichier texte ?"),
                                                    MsgButtons::YesNo) == MsgAnswer::Yes;
    // The file's lines are kept in memory and written whole once the reading has ended: a
    // full disk leaves no file cut short, and an earlier one as it was.
    const QString nom = fichier ? FichierDump() : QString();
    QString lignes;
    if (fichier) {
        message(QStringLiteral("fichier de sauvegarde = ") + nom);
        lignes = QStringLiteral("Trace des paramètres Armoire OMRON du ") +
                 QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy-HH:mm:ss")) + QStringLiteral("  (") +
                 station_.VersionsStation.Utilisateur + QStringLiteral(")\n");
    }
    // The list and the file get the same text through this one path; the list shows it at once,
    // while the file's copy is only gathered.
    const auto ligne = [&](const QString& texte) {
        if (fichier)
            lignes += texte + QLatin1Char('\n');
        message(texte);
    };
    // Both end registers are included, with one exchange for each register.
    for (int r = PremierRegistreDump; r <= DernierRegistreDump; ++r) {
        const QString v = robot_.XZ.LitRegistreAutomate(TexteEntier(r));
        if (EstErreur(v)) {
            ligne(QStringLiteral("!!! ERREUR DE LECTURE DES REGISTRES !!!  ") + v);
            // The first failure ends the reading. Its line is already in the list and in the
            // gathered text, and the registers read before it are still saved below.
            break;
        }
        ligne(LigneDump(r, v));
    }
    if (fichier) {
        // The folder must exist before the file is written; mkpath also succeeds when it is
        // already there.
        QDir().mkpath(station_.RepertoireBase + QStringLiteral("Temp"));
        if (QString pourquoi; !platform::WriteWholeFile(nom, lignes.toUtf8(), &pourquoi))
            message(Traces::Horodatage() + QStringLiteral(" impossible de créer le fichier ") + nom +
                    QStringLiteral(" (") + pourquoi + QLatin1Char(')'));
    }
    message(QStringLiteral("fin lecture des registres OMRON"));
}

void PanneauAutomate::ecritRegistre()
{
    OperatorInterface& op = station_.Operator();
    const QString registre = op.InputBox(QStringLiteral("Numéro (en Décimal) de registre à modifier"));
    // The empty answer is tested first, so that a cancelled box ends without a refusal line.
    if (registre.isEmpty() || station_.Fonctions().Refuse({QStringLiteral("modification d'un registre")}))
        return;
    qint64 numero = 0;
    // The number only checks the entry: the exchanges below take the register as typed.
    if (!nombre(registre, false, numero))
        return;
    const QString actuelle = robot_.XZ.LitRegistreAutomate(registre);
    // The present value is proposed in decimal, so "00FF" is offered as 255. A failed reading does
    // not stop the change; the box then proposes 0.
    const QString propose = EstErreur(actuelle) ? QStringLiteral("0") : TexteEntier(HexVersEntier(actuelle));
    const QString valeur = op.InputBox(QStringLiteral("Valeur (en Décimal) à écrire dans le registre ") + registre, QString(),
                                       propose);
    if (valeur.isEmpty())
        return;
    qint64 v = 0;
    // Asked again because a function may have started while the value box was open. The number is
    // checked first, so a bad entry gives its own line alone.
    if (!nombre(valeur, false, v) || station_.Fonctions().Refuse({QStringLiteral("modification d'un registre")}))
        return;
    // The value was typed in decimal, but the exchange takes hexadecimal text. Its answer is
    // compared with kOk, and any other text is shown as the failure.
    const QString r = robot_.XZ.EcritRegistreAutomate(registre, CommandesXZ::Hex(v));
    if (r == kOk)
        message(Traces::Horodatage() + QStringLiteral(" modification registre OMRON (") + registre + QStringLiteral(") = ") +
                valeur);
    else
        message(Traces::Horodatage() + QStringLiteral(" modif reg. OMRON (") + registre + QStringLiteral(") = ") + valeur +
                QStringLiteral(" ---------> ***** ") + r);
}

void PanneauAutomate::entreesSorties()
{
    message(Traces::Horodatage() + QStringLiteral(" Lecture de l'état des entrées et sorties automate OMRON"));
    struct Mot {
        int registre, premier, dernier;
        const char* libelle;
    };
    // Each row gives a register, the first and last of its bits to show, and the label put before
    // the bit's number.
    static const Mot mots[] = {{5097, 0, 11, "   - entree CIO 0."},
                               {5107, 0, 5, "   - entree CIO 1."},
                               {5098, 4, 7, "   - SORTIE CIO 0."}};
    // Gives the remark for a bit whose state needs one, else an empty text. In register 5097, bit
    // 6 is remarked when it is 1, but bits 7 to 9 when they are 0; in register 5098, bit 4 is
    // remarked at 0.
    const auto annotation = [](int registre, int bit, QChar chiffre) -> QString {
        const bool un = chiffre == QLatin1Char('1');
        if (registre == 5097) {
            if (bit == 6 && un) return QStringLiteral("(interruption laser)");
            if (bit == 7 && !un) return QStringLiteral("(GRIPPER en sécurité)");
            if (bit == 8 && !un) return QStringLiteral("(non armé ou en A.U.)");
            if (bit == 9 && !un) return QStringLiteral("(en mode Arr. Urgence ou porte ouverte)");
        }
        if (registre == 5098 && bit == 4 && !un)
            return QStringLiteral("(RUN)");
        return QString();
    };
    for (const Mot& mot : mots) {
        const QString v = robot_.XZ.LitRegistreAutomate(TexteEntier(mot.registre));
        if (EstErreur(v)) {
            message(Traces::Horodatage() + QLatin1Char(' ') + v);
            // One word that cannot be read does not keep the others, or the check at the end, from
            // being done.
            continue;
        }
        const QString bits = HexVersBinaire(v, false);
        for (int n = mot.premier; n <= mot.dernier; ++n) {
            // Bit 0 is the last character, hence 15 - n: "0040" has its single 1 at character 9,
            // which is bit 6. The length is tested first, so that a text of another size is never
            // indexed; its digits show as 0.
            const QChar chiffre = bits.size() == 16 ? bits.at(15 - n) : QLatin1Char('0');
            station_.Messages().AfficheMessageSuite(QString::fromLatin1(mot.libelle) + DeuxChiffres(n) +
                                                        QStringLiteral("= ") + chiffre + QStringLiteral("  "),
                                                    QString());
            message(annotation(mot.registre, n, chiffre));
        }
    }
    QString texte, codes;
    // Only a favourable state is reported by this line; the two texts the call takes are not used
    // here.
    if (robot_.XZ.EtatSecuriteAutomate(true, texte, codes))
        message(QStringLiteral("Tous les capteurs de deplacement OMRON sont OK pour autoriser un déplacement"));
}

void PanneauAutomate::litVariateur()
{
    OperatorInterface& op = station_.Operator();
    const QString variateur = op.InputBox(QStringLiteral("Numéro du variateur à lire (en décimal)  '1' pour X  '8' pour Z"),
                                          QString(), QStringLiteral("1"));
    if (variateur.isEmpty())
        return;
    const QString reponse = op.InputBox(
        QStringLiteral("Numéro (en décimal) du registre Variateur à lire (ou valeur suivi d'un 'H' pour hexa)"), QString(),
        QStringLiteral("1061"));
    if (reponse.isEmpty())
        return;
    qint64 numero = 0, registre = 0;
    // The drive's number is read in decimal only, while the register also accepts the H form. The
    // first bad entry stops the test, so a single refusal line shows.
    if (!nombre(variateur, false, numero) || !nombre(reponse, true, registre))
        return;
    const QString v = robot_.XZ.LitRegistreVariateur(static_cast<qint32>(numero), static_cast<qint32>(registre));
    // The register is repeated in both bases, so an entry of "425H" shows as 1061d followed by its
    // hexadecimal form.
    const QString debut = Traces::Horodatage() + QStringLiteral(" variateur:") + variateur + QStringLiteral("  lect registre:") +
                          TexteEntier(registre) + QStringLiteral("d 0x") + CommandesXZ::Hex(registre);
    if (!EstErreur(v))
        message(debut + QStringLiteral("  --> 0x") + v + QStringLiteral("   ") + Decimal5(v) + QStringLiteral("d   ") +
                HexVersBinaire(v, true) + QLatin1Char('b'));
    else
        message(debut + QStringLiteral("  --> ") + v);
}

void PanneauAutomate::ecritVariateur()
{
    OperatorInterface& op = station_.Operator();
    const QString variateur = op.InputBox(
        QStringLiteral("Numéro du variateur à modifier (en décimal)  '1' pour X  '8' pour Z"), QString(), QStringLiteral("1"));
    if (variateur.isEmpty())
        return;
    const QString reponse = op.InputBox(
        QStringLiteral("Numéro (en décimal) de registre Variateur à modifier (ou valeur suivi d'un 'H' pour hexa)"));
    if (reponse.isEmpty())
        return;
    qint64 numero = 0, registre = 0;
    // The record is asked last, once both entries are known to be numbers, and before any exchange
    // with the drive.
    if (!nombre(variateur, false, numero) || !nombre(reponse, true, registre) ||
        station_.Fonctions().Refuse({QStringLiteral("modification d'un registre variateur")}))
        return;
    const QString v = robot_.XZ.LitRegistreVariateur(static_cast<qint32>(numero), static_cast<qint32>(registre));
    // Unlike the controller's registers, a drive that does not answer this reading ends the
    // change: no value is asked for and nothing is written.
    if (EstErreur(v)) {
        message(QStringLiteral("DEFAUT COMMUNICATION VARIATEUR"));
        return;
    }
    // The present value is proposed in decimal, even when the register was typed in hexadecimal.
    const QString texteValeur = op.InputBox(QStringLiteral("Valeur (en Décimal) à écrire dans le registre variateur ") +
                                                TexteEntier(registre) + QStringLiteral("  (ou valeur suivi d'un 'H' pour hexa)"),
                                            QString(), TexteEntier(HexVersEntier(v)));
    if (texteValeur.isEmpty())
        return;
    qint64 valeur = 0;
    // The second question to the record covers the time the value box was open. Nothing has been
    // written up to here, so each earlier return leaves the drive's register as it was.
    if (!nombre(texteValeur, true, valeur) || station_.Fonctions().Refuse({QStringLiteral("modification d'un registre variateur")}))
        return;
    // The answer is not tested: success or failure, its text ends the line shown below.
    const QString r =
        robot_.XZ.EcritRegistreVariateur(static_cast<qint32>(numero), static_cast<qint32>(registre), CommandesXZ::Hex(valeur));
    message(Traces::Horodatage() + QStringLiteral(" variateur:") + variateur + QStringLiteral("  modif registre:") +
            TexteEntier(registre) + QStringLiteral("d 0x") + CommandesXZ::Hex(registre) + QStringLiteral("  valeur:") + TexteEntier(valeur) +
            QStringLiteral("   --> ") + r);
}
