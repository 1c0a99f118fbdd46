/*
 * Loads the station's settings from two database tables into fields and writes single values back.
 * LectureParametres drives the load: each setting is read as text, from the rows of this station's
 * number or from the general table shared with sibling programs, then converted to a number, a
 * path or a normalised code. A failed read or write is left in DerniereErreur, which the load
 * clears at its start and tests between reads, so the first failure stops further database access.
 * The database, the station number and the base directory must be set before the load, since the
 * reads use them.
 */
#include "station/core/Parametres.h"

#include "station/core/LectureNombres.h"
#include "station/core/Sounds.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// Longer texts are shortened silently to the width the caller gives. Keys need to stay within 50
// characters: the inserts store the cut key, while the lookups compare the whole one.
QString cut(const QString& text, int n)
{
    return text.left(n);
}

// A value as the parameter tables hold it: numbers with a point, all digits kept.
QString texteValeur(const QVariant& value)
{
    // Fifteen significant digits drop the binary rounding noise of a double: a sum of 0.1 and 0.2
    // is stored as 0.3, not 0.30000000000000004. The point does not depend on the system's locale.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace

Parametres::Parametres(Station& station) : station_(station) {}

double Parametres::ValeurNumerique(const QString& text)
{
    // A setting as typed into the parameter store: blanks anywhere, a sign, a point, and
    // whatever follows the number (a unit, a comment) left unread.
    static const RegleNombre reglage{.signe = true, .blancs = RegleNombre::Blancs::Ignores,
                                     .decimales = RegleNombre::Decimales::Point, .suiteIgnoree = true,
                                     .sansChiffreZero = true};
    // A text that yields no number counts as 0.0. The setting's own default does not step in here:
    // the readers return it when the row is absent or the read fails, not when its content is
    // unusable.
    return LitNombre(text, reglage).value_or(0.0);
}

// Rounds to the nearest whole number, halves to the even neighbour under the default rounding
// mode: "2.5" gives 2 and "3.5" gives 4. OptionsModel::LimiteGripper relies on this rule too.
qint32 Parametres::ValeurEntiere(const QString& text)
{
    // The bounds are tested on the double, before the cast, because converting an out-of-range
    // double to an integer is undefined in C++. A text of 3000000000 thus gives 2147483647.
    const double v = std::nearbyint(ValeurNumerique(text));
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(v);
}

// Completes a stored file name into a path. An empty name stays empty, so a file that is not
// configured does not turn into the base directory followed by an extension.
QString Parametres::CheminComplet(const QString& path, const QString& extension) const
{
    // A base on a server is named by its connection text, which is no path.
    if (path.isEmpty() || platform::IsServerText(path))
        return path;
    QString result = path;
    // Windows forms count as absolute as well as a leading slash, since the stored settings may
    // hold either. The two Windows marks are searched anywhere in the text, the slash at its
    // start.
    const bool absolute = path.contains(QStringLiteral("\\\\")) || path.contains(QStringLiteral(":\\")) ||
                          path.startsWith(QLatin1Char('/'));
    // The two parts are joined as they stand, so RepertoireBase has to end with its own separator:
    // "/data/" and "stock" give "/data/stock".
    if (!absolute)
        result = station_.RepertoireBase + path;
    // Compares the last four characters without regard to case, so extension must be a dot and
    // three letters, as ".mdb" is. "REF.MDB" stays as it is and "stock" becomes "stock.mdb".
    if (!extension.isEmpty() && result.right(4).toUpper() != extension.toUpper())
        result += extension;
    return result;
}

// Reads one setting of this station. Where a key has several rows, the lowest rowid is read, so
// repeated loads agree. With creation set, a missing row is inserted with its default, which gives
// the operator a line to edit and gives EcritParamChargeur a row to update.
QString Parametres::LitParamChargeur(const QString& categorie, const QString& key, const QString& defaut,
                                     const QString& commentaire, bool creation)
{
    platform::Database& db = station_.BaseDAO;
    QList<QSqlRecord> rows;
    platform::DbError e = db.rows(QStringLiteral("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeChargeur = ? "
                                                 "AND CodeVariable = ? ORDER BY rowid LIMIT 1"),
                                  {station_.NumChargeur, key}, rows);
    // The insert needs a query that succeeded and found nothing. After a failed query an empty
    // list does not prove that the row is missing, so e is kept and handled below.
    if (e.ok() && rows.isEmpty() && creation) {
        // Valeur and ValeurDef both start as the default, so the default can still be read in the
        // row after Valeur is edited. The user column gets "def" and up to 7 characters of the
        // program version.
        e = db.exec(QStringLiteral("INSERT INTO ULX_ParamChargeurs (CodeChargeur, Categorie, CodeVariable, "
                                   "Valeur, ValeurDef, Commentaire, DateModif, usermodif) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {station_.NumChargeur, cut(categorie, 20), cut(key, 50), cut(defaut, 50), cut(defaut, 50),
                     cut(commentaire, 100), MaintenantBase(), cut(QStringLiteral("def") + station_.VersionLogiciel, 10)});
    }
    if (!e.ok()) {
        // Without its parameters the station cannot run: tell the operator and stop.
        DerniereErreur = e;
        const QString text =
            e.number == platform::DbTableNotFound
                ? QStringLiteral("Erreur à l'ouverture de la Base ULMIX pour lire les paramètres. Verifier que la "
                                 "base existe bien dans les paramètres de VBbrecom sur VBbrelith")
                : QStringLiteral("Erreur n° ") + QString::number(e.number) + QLatin1Char(' ') + e.text;
        station_.Operator().MsgBox(text, MsgButtons::OkOnly, MsgIcon::Critical);
        // FinProgramme returns here, so the caller still gets a usable text. LectureParametres
        // notices the failure through DerniereErreur and reads nothing more.
        station_.FinProgramme(1);
        return defaut;
    }
    // The list is also empty just after an insert, because the query is not run again: the default
    // is returned directly, the same text that was stored as long as it fits in 50 characters.
    if (rows.isEmpty())
        return defaut;
    return rows.first().value(0).toString(); // Null reads as ""
}

// Updates a setting of this station and never creates one. False has two meanings: the database
// refused the write, with the error in DerniereErreur, or no row matched, with DerniereErreur left
// as it was. A caller that must tell them apart clears DerniereErreur first, as EcritCompteur
// does. If the key has several rows, they all take the new value, the one that is read included.
bool Parametres::EcritParamChargeur(const QString& key, const QVariant& value)
{
    int changed = 0;
    const platform::DbError e =
        station_.BaseDAO.exec(QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = ?, usermodif = ?, "
                                             "DateModif = ? WHERE CodeChargeur = ? AND CodeVariable = ?"),
                              {cut(texteValeur(value), 50), kNomProgramme, MaintenantBase(), station_.NumChargeur, key}, &changed);
    if (!e.ok()) {
        DerniereErreur = e;
        return false;
    }
    return changed > 0;
}

// Reads one general setting; the row carries no station number, so its value is common to all
// stations on this base. Unlike LitParamChargeur, a failure shows no message and does not end the
// program here: the default comes back and DerniereErreur alone tells that it was not really read.
QString Parametres::LitParamBrecom(const QString& categorie, const QString& key, const QString& defaut,
                                   const QString& commentaire, bool creation)
{
    platform::Database& db = station_.BaseDAO;
    QList<QSqlRecord> rows;
    platform::DbError e = db.rows(QStringLiteral("SELECT Valeur FROM ParamInitBRECOM WHERE CodeVariable = ? "
                                                 "ORDER BY rowid LIMIT 1"),
                                  {key}, rows);
    if (e.ok() && rows.isEmpty() && creation)
        e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur, Commentaire, "
                                   "DateModif, utilmodif) VALUES (?, ?, ?, ?, ?, 'defaut')"),
                    {cut(categorie, 20), cut(key, 50), cut(defaut, 50), cut(commentaire, 100),
                     platform::SqlDate(QDate::currentDate())});
    if (!e.ok()) {
        DerniereErreur = e;
        return defaut;
    }
    if (rows.isEmpty())
        return defaut;
    // A row that exists wins over the default even when its value is Null or empty: both read as
    // an empty text.
    return rows.first().value(0).toString();
}

// Writes one general setting, and creates its row when the key is missing and a category is given.
// True means that an existing row was updated; the creation path returns false, so its outcome is
// read from DerniereErreur, which a success does not clear.
bool Parametres::EcritParamBrecom(const QString& categorie, const QString& key, const QVariant& value,
                                  const QString& commentaire)
{
    platform::Database& db = station_.BaseDAO;
    const QString text = cut(texteValeur(value), 50);
    int changed = 0;
    // The inner query picks the lowest rowid, the same row LitParamBrecom reads, so a value
    // written here is the one read back. Other rows with the same key keep their content.
    platform::DbError e = db.exec(
        QStringLiteral("UPDATE ParamInitBRECOM SET Valeur = ?, utilmodif = ?, DateModif = ? WHERE rowid = "
                       "(SELECT rowid FROM ParamInitBRECOM WHERE CodeVariable = ? ORDER BY rowid LIMIT 1)"),
        {text, kNomProgramme, MaintenantBase(), key}, &changed);
    if (!e.ok()) {
        DerniereErreur = e;
        return false;
    }
    if (changed > 0)
        return true;
    // An empty category means update only: without it the missing row is not created.
    if (categorie.isEmpty())
        return false;
    station_.Messages().AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" CREATION du parametre ") + key +
                                           QStringLiteral(" dans BRECOM"),
                                       QString());
    e = db.exec(QStringLiteral("INSERT INTO ParamInitBRECOM (Categorie, CodeVariable, Valeur, Commentaire, "
                               "DateModif, utilmodif) VALUES (?, ?, ?, ?, ?, ?)"),
                {cut(categorie, 20), cut(key, 50), text, cut(commentaire, 100), MaintenantBase(), kNomProgramme});
    if (!e.ok())
        DerniereErreur = e;
    return false;
}

// Runs the whole load in a fixed order and returns the first error. The " Ok" that completes the
// opening message is written only when every read and the final query have succeeded.
platform::DbError Parametres::LectureParametres()
{
    Traces& m = station_.Messages();
    m.AfficheMessageSuite(Traces::Horodatage(false) + QStringLiteral(" Lectures des parametres du chargeur ") +
                              QString::number(station_.NumChargeur) + QStringLiteral("  ..."),
                          QString());
    // Nothing more is read after a failed read: the program ends on a failed station read,
    // and a general parameter read as its default would hide that the table is unusable.
    DerniereErreur = {};
    // Evaluated again at each read, so after a failure the remaining calls of a block hand back
    // their defaults without querying. If OffsetZ of laser 1 fails, its DetectMin becomes 195
    // unread, and the loop stops before laser 2. Fields filled after a failure are therefore not
    // the station's settings.
    auto failed = [this] { return station_.FinProgrammeDemandee() || !DerniereErreur.ok(); };
    auto station = [this, &failed](const QString& cat, const QString& key, const QString& def, const QString& com) {
        return failed() ? def : LitParamChargeur(cat, key, def, com, true);
    };

    // Lasers: the odd ones have a detection window.
    for (int n = 1; n <= 4 && !failed(); ++n) {
        const bool odd = n % 2 == 1;
        // The key carries the laser's number: for n = 3 the first one read is "Laser3-OffsetX".
        // The entries are numbered from 1 like the keys, so entry 0 is not filled here.
        const QString p = QStringLiteral("Laser%1-").arg(n);
        const QString cat = QStringLiteral("Laser");
        ParamLaser& l = TabLasers[n];
        l.OffsetX = ValeurEntiere(station(cat, p + QStringLiteral("OffsetX"), odd ? QStringLiteral("168") : QStringLiteral("136"),
                                          QStringLiteral("distance entre le centre du gripper et le faiseau laser")));
        l.OffsetZ = ValeurEntiere(station(cat, p + QStringLiteral("OffsetZ"), odd ? QStringLiteral("60") : QStringLiteral("7"), QString()));
        // Lasers 2 and 4 have no such keys: their DetectMin and DetectMax are left untouched and
        // no rows are created for them.
        if (odd) {
            l.DetectMin = ValeurEntiere(station(cat, p + QStringLiteral("DetectMin"), QStringLiteral("195"),
                                                QStringLiteral("début de la fenetre de mesure (min 195)")));
            l.DetectMax = ValeurEntiere(station(cat, p + QStringLiteral("DetectMax"), QStringLiteral("225"),
                                                QStringLiteral("fin de la fenetre de mesure")));
        }
        l.InvOffsetX = ValeurEntiere(station(cat, p + QStringLiteral("InvOffsetX"), QStringLiteral("0"),
                                             QStringLiteral("correction a appoter pour faire l'inventaire")));
        l.InvOffsetZ = ValeurEntiere(station(cat, p + QStringLiteral("InvOffsetZ"), odd ? QStringLiteral("8") : QStringLiteral("10"), QString()));
        l.DistLaserPlateau = ValeurEntiere(station(cat, p + QStringLiteral("DistLaserPlateau"),
                                                   odd ? QStringLiteral("215") : QStringLiteral("220"),
                                                   QStringLiteral("distance entre le bloc laser et le plateau")));
        // The three coefficients belong to a.x² + b.x + c. With the defaults 0, 1.033 and 0, a
        // value of 100 becomes 103.3.
        l.CoefA = static_cast<float>(ValeurNumerique(station(cat, p + QStringLiteral("CoefA"), QStringLiteral("0"), QStringLiteral("a.x² + b.x + c"))));
        l.CoefB = static_cast<float>(ValeurNumerique(station(cat, p + QStringLiteral("CoefB"), QStringLiteral("1.033"), QString())));
        l.CoefC = static_cast<float>(ValeurNumerique(station(cat, p + QStringLiteral("CoefC"), QStringLiteral("0"), QString())));
    }
    // This exit is also taken when the program's end was requested without a database error.
    // DerniereErreur then reads ok, so a caller needs FinProgrammeDemandee as well to know that
    // the load was cut short.
    if (failed())
        return DerniereErreur;

    // Gripper: three keys common to both faces, then six per face.
    {
        const QString cat = QStringLiteral("Gripper");
        ParamGripper& g1 = TabGripper[1];
        g1.DistEntreBoites = ValeurEntiere(station(cat, QStringLiteral("DistEntreBoites"), QStringLiteral("20"),
                                                   QStringLiteral("distance entre les boites sur le tapis")));
        g1.LongTapis = ValeurEntiere(station(cat, QStringLiteral("LongTapis"), QStringLiteral("500"),
                                             QStringLiteral("longueur du tapis (entre les capteurs)")));
        g1.DeltaWmax = ValeurEntiere(station(cat, QStringLiteral("DeltaWmax"), QStringLiteral("160"),
                                             QStringLiteral("ouverture maxi des doigts sur le gripper")));
        // The common keys have no face prefix and are read once; copying them makes both entries
        // complete, so code working on a face needs no special case for face 2.
        TabGripper[2].DistEntreBoites = g1.DistEntreBoites;
        TabGripper[2].LongTapis = g1.LongTapis;
        TabGripper[2].DeltaWmax = g1.DeltaWmax;
        // The prefix selects the face's own keys: f = 2 reads "F2-OffsetZget" and its neighbours.
        // The Z offsets are signed, the one for a GET being -4 by default.
        for (int f = 1; f <= 2 && !failed(); ++f) {
            const QString p = QStringLiteral("F%1-").arg(f);
            ParamGripper& g = TabGripper[f];
            g.DistDoigtEtagere = ValeurEntiere(station(cat, p + QStringLiteral("DistDoigtEtagere"), QStringLiteral("31"),
                                                       QStringLiteral("distance entre le bout des doigts et l'étagère")));
            g.DistCapteurEtagere = ValeurEntiere(station(cat, p + QStringLiteral("DistCapteurEtagere"), QStringLiteral("72"),
                                                         QStringLiteral("distance entre le capteur(tapis) et l'etagere")));
            g.DistDoigtGoulottePUTA = ValeurEntiere(station(cat, p + QStringLiteral("DistDoigtGoulottePUTA"), QStringLiteral("5"),
                                                            QStringLiteral("dist. entre le bout des doigts et la goul. lors du PUTA")));
            g.OffsetZget = ValeurEntiere(station(cat, p + QStringLiteral("OffsetZget"), QStringLiteral("-4"),
                                                 QStringLiteral("offset en Z lors d'un GET depuis étagere")));
            g.OffsetZputA = ValeurEntiere(station(cat, p + QStringLiteral("OffsetZputA"), QStringLiteral("4"),
                                                  QStringLiteral("offset en Z lors d'un PUT vers les goulottes automate")));
            g.OffsetZputE = ValeurEntiere(station(cat, p + QStringLiteral("OffsetZputE"), QStringLiteral("2"),
                                                  QStringLiteral("offset en Z lors d'un PUT vers une étagère")));
        }
    }
    if (failed())
        return DerniereErreur;

    PortGripper = station(QStringLiteral("Communication"), QStringLiteral("ComGripper"), QStringLiteral("9"),
                          QStringLiteral("n° du port COM utiliser par le gripper (seulement n° port)"));
    CheminProgGripper = station(QStringLiteral("Gripper"), QStringLiteral("NomProgGrevon"),
                                QStringLiteral("C:\\brelith\\Grevon\\Grevon_Gripper.exe -AZ"),
                                QStringLiteral("chemin + nom du programme GREVON"));
    station_.RepertoireSons = CheminLocal(station_.RepertoireBase,
                                          station(QStringLiteral("Fichier"), QStringLiteral("PathFichSon"), PathFichSonParDefaut(),
                                                  QStringLiteral("chemin complet pour accès au fichier son")));
    NbBoitesMaxGoulTampon = ValeurEntiere(station(QStringLiteral("Tampon"), QStringLiteral("BtesMaxGoulTampon"), QStringLiteral("4"),
                                                  QStringLiteral("Nombre de boites maxi par goulotte tampon")));
    CdeDecalageTapis = station(QStringLiteral("Tapis"), QStringLiteral("DecaleTapisTampon"), QString(),
                               QStringLiteral("décale le tapis tampon après chaque éjection 'Mot-Mit-3@Fwd@6@200' "
                                              "n°var@(Frw,Rev)@vit(Hz)@temps(ms)"));
    if (failed())
        return DerniereErreur;

    // General parameters shared with the sibling programs.
    auto brecom = [this, &failed](const QString& cat, const QString& key, const QString& def, const QString& com,
                                  bool creation) {
        // Same guard as for the station's reads. It matters more here because LitParamBrecom does
        // not end the program, so without it the load would go on querying a table that has
        // already failed.
        return failed() ? def : LitParamBrecom(cat, key, def, com, creation);
    };
    // Creation is off in this shortcut: a missing general key gives its default for this run and
    // the shared table is left unchanged.
    auto general = [&brecom](const QString& cat, const QString& key, const QString& def) {
        return brecom(cat, key, def, QString(), false);
    };
    // With no row the name is empty, and CheminComplet keeps it empty; a connection text to a
    // server passes through unchanged too.
    CheminBaseReference = CheminComplet(general(QStringLiteral("FICHIER"), QStringLiteral("baseReference"), QString()),
                                        QStringLiteral(".mdb"));
    OptionMemoMvtStock = general(QStringLiteral("TRACE"), QStringLiteral("MemoMvtStock"), QString()).toUpper();
    PortTCPBrecom = general(QStringLiteral("COMMUNICATION"), QStringLiteral("PocketTCPport"), QStringLiteral("1002")).toUpper().trimmed();
    AdresseIPBrecom = general(QStringLiteral("COMMUNICATION"), QStringLiteral("ReseauAdrBrecom"), QStringLiteral("127.0.0.1")).toUpper().trimmed();
    PortUDPBrelith = general(QStringLiteral("COMMUNICATION"), QStringLiteral("ReseauPortBrecom"), QStringLiteral("1965")).toUpper().trimmed();
    // Trimming and upper-casing let later code compare with a plain "N" or "O": a stored " n "
    // reads "N". OptionMemoMvtStock above is upper-cased but keeps its blanks.
    AccepteBLAlpha = general(QStringLiteral("COMMUNICATION"), QStringLiteral("CDAPI-I-Accept_BL_Alpha"), QStringLiteral("N")).toUpper().trimmed();
    RetourInvendusVersHost = general(QStringLiteral("COMMUNICATION"), QStringLiteral("CDAPI-I-Pocket-RI-Host"), QStringLiteral("N")).toUpper().trimmed();
    SortieParDefaut = general(QStringLiteral("SORTIE"), QStringLiteral("SortieDefautCdeManuelle"), QStringLiteral("S1")).toUpper().trimmed();
    PaysClient = general(QStringLiteral("GENERAL"), QStringLiteral("CodePaysClient"), QString()).trimmed().toUpper();
    // File names keep their letter case: on this system's file systems case matters.
    FichierTraduction = CheminComplet(brecom(QStringLiteral("FICHIER"), QStringLiteral("BaseTraductionUlmix"), QString(),
                                             QStringLiteral("Nom du fichier de traduction pour l'Ulmix"), true)
                                          .trimmed(),
                                      QStringLiteral(".mdb"));
    // Created when missing, like the translation file's key, but kept as the bare stored name: no
    // directory or extension is added here.
    FichierManuel = brecom(QStringLiteral("FICHIER"), QStringLiteral("FichManuelUtilUlmix"),
                           QStringLiteral("ManuelUtilisateurUlmix.pdf"),
                           QStringLiteral("Nom du manuel utilisateur pour l'Ulmix"), true)
                        .trimmed();
    URLProduits = general(QStringLiteral("COMMUNICATION"), QStringLiteral("URLsiteProduits"), QString()).trimmed();
    if (failed())
        return DerniereErreur;

    // These two addresses are set in code; no row of either table changes them.
    AdresseCarteXZ = 240;
    AdresseCarteLasers = 1;

    FacePC = station(QStringLiteral("General"), QStringLiteral("FaceDuPC"), QStringLiteral("1"),
                     QStringLiteral("coté où se trouve le PC face '1' ou '2')"))
                 .toUpper();
    // Everything but "1" counts as face 2, an empty value included, so FacePC holds either "1" or
    // "2" from here on.
    if (FacePC != QLatin1String("1"))
        FacePC = QStringLiteral("2");
    DemoDeplAleatoireAutorise = station(QStringLiteral("General"), QStringLiteral("AffDeplAleatoireCycleAuto"), QStringLiteral("N"),
                                        QStringLiteral("Affiche Déplacement aléatoire dans cycle Auto (O/N)"))
                                    .toUpper() == QLatin1String("O");
    // Boxes are enabled unless code says otherwise, so this call is what greys the box out when
    // the setting is not "O". The setting is created as "N", which leaves the box disabled on a
    // new station.
    station_.Options().SetEnabled(QStringLiteral("ChkDemoDeplAleatoire"), DemoDeplAleatoireAutorise);
    if (failed())
        return DerniereErreur;

    // Device ports, in the loader's order.
    struct PortKey {
        const char* key;
        const char* def;
        const char* comment;
        // Index in TabPorts, which differs from the reading order: ComChargeur is read first but
        // fills entry 3, ComLasers third but fills entry 0. Changing an index moves the port to
        // another device's entry.
        int entry;
        const char* label;
        const char* mode;
    };
    static const PortKey ports[] = {
        {"ComChargeur", "6:9600,n,8,1", "Parametres COM vers carte XZ", 3, "carte XY", "M"},
        {"ComLeds", "7:9600,n,8,1", "Parametres COM vers Leds Tampon", 1, "leds Tampon", "M"},
        {"ComLasers", "8:9600,n,8,1", "Parametres COM vers Lasers (sur Gripper)", 0, "control Lasers", "M"},
        {"ComScanner", "", "Parametres COM vers Scanner Tampon", 2, "scanner", "E"},
        {"ComLaserZ", "", "Parametres COM vers Laser Z (vertical)", 4, "LaserZ", "E"},
    };
    for (const PortKey& pk : ports) {
        DescPort& e = station_.Ports().TabPorts[pk.entry];
        // ComScanner and ComLaserZ default to an empty text, so on a new station their rows exist
        // but name no port.
        e.Parametres = station(QStringLiteral("Communication"), QString::fromLatin1(pk.key), QString::fromLatin1(pk.def),
                               QString::fromUtf8(pk.comment));
        e.Libelle = QString::fromLatin1(pk.label);
        e.ModeReception = QString::fromLatin1(pk.mode);
        // The address and port are taken out for a TCP setting only. For a serial text such as
        // "7:9600,n,8,1" both fields keep what they held.
        if (DevicePorts::EstPortTCP(e.Parametres)) {
            e.AdresseIP = DevicePorts::ExtraitAdresseIP(e.Parametres);
            e.PortIP = DevicePorts::ExtraitPortIP(e.Parametres);
        }
    }
    if (failed())
        return DerniereErreur;

    // XZ motion.
    {
        ParamDeplXZ& x = ParamXZ;
        const QString d = QStringLiteral("DeplXZ"), pos = QStringLiteral("DeplXZ-Pos"), vit = QStringLiteral("DeplXZ-Vit");
        auto i = [&](const QString& cat, const char* key, const char* def, const char* com) {
            // The comments go through fromUtf8 because some have accents, which fromLatin1 would
            // split into two characters each; keys and defaults are plain ASCII.
            return ValeurEntiere(station(cat, QString::fromLatin1(key), QString::fromLatin1(def), QString::fromUtf8(com)));
        };
        // Upper-cased, so code that tests this field must compare with "OMRON" or "CARTEXY", not
        // with the mixed-case spelling the comment suggests.
        x.typeArmoire = station(d, QStringLiteral("typeArmoire"), QStringLiteral("OMRON"),
                                QStringLiteral("type d'armoire pour deplacement XZ (OMRON ou carteXY)"))
                            .toUpper();
        x.XpositionMin = i(pos, "XpositionMin", "950", "valeur mini en X (en mm)");
        x.XpositionMAX = i(pos, "XpositionMAX", "2000", "valeur maxi en X (en mm)");
        x.ZpositionMin = i(pos, "ZpositionMin", "950", "valeur mini en Z (en mm)");
        x.ZpositionMAX = i(pos, "ZpositionMAX", "1500", "valeur maxi en Z (en mm)");
        // The speeds are whole numbers in hundredths of a hertz: 200 is 2 Hz, and the default
        // XvitesseMAX of 8000 is 80 Hz.
        x.XvitesseMin_frw = i(vit, "XvitesseMin_frw", "200", "Vitesse minimal (en FWD) pour X (1/100Hz)");
        x.XvitesseMin_rev = i(vit, "XvitesseMin_rev", "200", "Vitesse minial (en REV) pour X (1/100Hz)");
        x.XvitesseMAX = i(vit, "XvitesseMAX", "8000", "Vitesse maximal pour X (1/100Hz)");
        x.ZvitesseMin_frw = i(vit, "ZvitesseMin_frw", "150", "Vitesse minimal (en FWD) pour Z (1/100Hz)");
        x.ZvitesseMin_rev = i(vit, "ZvitesseMin_rev", "150", "Vitesse minimal (en REV) pour Z (1/100Hz)");
        x.ZvitesseMAX = i(vit, "ZvitesseMAX", "6500", "Vitesse maximal pour Z (1/100Hz)");
        x.XvitesseApprenti = i(vit, "XvitesseApprenti", "350", "Vitesse en mode apprenti sur X (1/100Hz)");
        x.ZvitesseApprenti = i(vit, "ZvitesseApprenti", "250", "Vitesse en mode apprenti sur Z (1/100Hz)");
        x.XvitessePOM = i(vit, "XvitessePOM", "800", "Vitesse de POM pour X (1/100Hz)");
        x.ZvitessePOM = i(vit, "ZvitessePOM", "800", "Vitesse de POM pour Z (1/100Hz)");
        x.XvitesseScanEtg = i(vit, "XvitesseScanEtg", "150", "Vitesse en mode Scan Etg sur X (1/100Hz)");
        // Stopping distances, anticipations and tolerances are in encoder steps, while the
        // positions and zero offsets are in millimetres. Xcoef links the two: 5000 steps at the
        // default 0.05859375 make about 293 mm.
        x.XdistanceArret = i(d, "XdistanceArret", "5000", "Distance d'arret à Vmax sur axe X (en pas)");
        x.ZdistanceArret = i(d, "ZdistanceArret", "2000", "Distance d'arret à Vmax sur axe Z (en pas)");
        x.XanticipationArret_frw = i(d, "XanticipationArret_frw", "3", "Anticipation de l'arret sur X en FRW (en pas)");
        x.XanticipationArret_rev = i(d, "XanticipationArret_rev", "3", "Anticipation de l'arret sur X en REV (en pas)");
        x.ZanticipationArret_frw = i(d, "ZanticipationArret_frw", "2", "Anticipation de l'arret sur Z en FRW (en pas)");
        x.ZanticipationArret_rev = i(d, "ZanticipationArret_rev", "8", "Anticipation de l'arret sur Z en REV (en pas)");
        x.XoffsetZero = i(pos, "XoffsetZero", "1000", "Offset zéro sur l'axe X (en mm)");
        x.ZoffsetZero = i(pos, "ZoffsetZero", "1000", "Offset zéro sur l'axe Z (en mm)");
        x.XpasCodeur = i(d, "XpasCodeur", "4096", "Nombre de pas du codeur sur l'axe X");
        x.ZpasCodeur = i(d, "ZpasCodeur", "4096", "Nombre de pas du codeur sur l'axe Z");
        const QString coef = QStringLiteral("Coef pour calculer le nb de mm en fonction du nb de PAS codeur");
        // Millimetres per step: the default is 240 / 4096, so 4096 steps make 240 mm, and a float
        // holds it exactly. It is a setting of its own, not computed from XpasCodeur: when the
        // encoder's step count changes, both have to be updated.
        x.Xcoef = static_cast<float>(ValeurNumerique(station(d, QStringLiteral("Xcoef"), QStringLiteral("0.05859375"), coef)));
        x.Zcoef = static_cast<float>(ValeurNumerique(station(d, QStringLiteral("Zcoef"), QStringLiteral("0.05859375"), coef)));
        x.XtolerancePosition = i(d, "XtolerancePosition", "5", "Tolérance de positionnement sur X (en pas)");
        x.ZtolerancePosition = i(d, "ZtolerancePosition", "5", "Tolérance de positionnement sur Z (en pas)");
        x.TempsMaxRechPOM = i(d, "TempsMaxRechPOM", "300", "Temps de recherche maxi pour les POM (en s)");
    }
    if (failed())
        return DerniereErreur;

    // Usage counters.
    const QString cpt = QStringLiteral("Compteur");
    // These four keys are the ones SauveCompteurs writes back. Reading them here also creates
    // their rows, which the write needs because it does not insert. The distance keeps its
    // decimals; the other three are whole numbers capped at 2147483647.
    CptDistanceParcourue = ValeurNumerique(station(cpt, QStringLiteral("DistTotaleParcourue"), QStringLiteral("0"),
                                                   QStringLiteral("Distance totale parcourue en m")));
    CptDeplacements = ValeurEntiere(station(cpt, QStringLiteral("NbTotalDeplacement"), QStringLiteral("0"),
                                            QStringLiteral("Nombre totale de déplacement")));
    CptBoitesGET = ValeurEntiere(station(cpt, QStringLiteral("NbTotalBoites"), QStringLiteral("0"),
                                         QStringLiteral("Nombre totale de boites (GET)")));
    CptBoitesEjectees = ValeurEntiere(station(cpt, QStringLiteral("NbTotalBoitesEJECT"), QStringLiteral("0"),
                                              QStringLiteral("Nombre totale de boites éjectées")));
    if (failed())
        return DerniereErreur;

    // Every box ever entered, over all stations (box numbers are never reused).
    QVariant max;
    // The column name is quoted because index is an SQL keyword. The query has no station
    // condition, so the result covers the whole table.
    const platform::DbError e = station_.BaseDAO.value(
        QStringLiteral("SELECT Max(\"index\") AS MaxDeindex FROM ULX_ListeProduits"), {}, max);
    if (!e.ok()) {
        DerniereErreur = e;
        return e;
    }
    // Max over an empty table returns one Null row, not an error, so a base without boxes starts
    // at 0.
    CptBoitesEntrees = max.isNull() ? 0 : max.toInt();

    m.AfficheMessage(QStringLiteral(" Ok"), QString());
    return {};
}
