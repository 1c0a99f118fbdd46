/*
 * Keeps the numbered messages of the program and puts translations from a database over them and
 * over the texts of the windows. InitMessages loads the French texts from the built-in table, and
 * TraduitMessages then replaces those that have a translation, so it has to run second. For
 * windows the lookup works both ways: a control with a row takes its translation, and one without
 * gets a row holding its French text, ready to be translated. CreationBaseMessages brings the
 * message rows into line with the table. An empty FichierTraduction turns all database work off.
 */
#include "station/core/Traductions.h"

#include "platform/db/Database.h"
#include "platform/files/WholeFile.h"
#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>

namespace {

// The message constants: number, constant name (Tname of the message's row) and French
// text. The rows of the base are built from this table, the program's only list of them.
struct Constante {
    // Serves as the index in TabMessages and, on five digits, as the Ttype of the row. Changing a
    // number ties the message to another row's translation.
    int numero;
    const char* nom;
    // UTF-8 bytes; TexteUtf8 turns them into a QString wherever the table is read.
    const char* texte;
};

// Each number must appear once, and the compiler checks only its range. With a number used twice,
// InitMessages would keep the later text while NomMessage would return the earlier name. A message
// removed from here loses its row, translation included, at the next CreationBaseMessages.
constexpr Constante kMessages[] = {
    {1, "mMessageTest", "message de test"},
    {2, "mNumBLTropLong", "Le numéro du bon de commande doit avoir 12 caractères au maximum"},
    {3, "mNumBLNonNumerique", "Le numéro du bon de commande saisie n'est pas numérique"},
    {4, "mReserveAvecRepriseBL",
     "Il est impossible de réceptionner des produits en mode 'Réserve/Invendu' avec une reprise de BL"},
    {5, "mDefautTcpBrecom", "Défaut de communication TCPIP avec VBbrecom"},
    {6, "mDemandeDialI", "demande si dial I accepté par le HOST"},
    {7, "mDialIAccepte", "le dialogue 'I' est accepté par le HOST"},
    {8, "mDialIRefuse", "le dialogue 'I' est refusé par le HOST"},
    {9, "mRepriseBL",
     "Reprise du BL (sans réouverture sur le HOST, mais il y aura bien une fermeture) n°"},
    {10, "mDemandeOuvertureBL", "demande ouverture du BL sur le HOST n°"},
    {11, "mErreurOuvertureBL", "Erreur à l'ouverture du BL n°"},
    {12, "mOuvertureBLOk", "Ouverture du BL OK sur HOST n°"},
    {13, "mDemandeFermetureBL", "demande Fermeture sur HOST du BL n°"},
    {14, "mErreurFermetureBL", "Erreur à la fermeture du BL"},
    {15, "mFermetureBLOk", "Fermeture OK sur HOST du BL n°"},
    {16, "mFermetureSansHost", "Fermeture OK (sans HOST) n°"},
    {17, "mAttenteScan", " en attente d'un Scan ..."},
    {18, "mEnValidation", "en cours de validation ..."},
    {19, "mValideZoneChg", "validé dans la zone de chargement"},
    {20, "mQuantiteHorsLimites", "La Quantité à charger doit être compris entre 1 et"},
    {21, "mProduitNonCoche", "Produit pas à charger (non cocher)"},
    {22, "mProduitInconnu", "PRODUIT INCONNU de l'ULMIX et de l'BRELITH"},
    {23, "mProduitNonChargeable", "produit dans Automate mais NON CHARGEABLE par ULMIX"},
    {24, "mQmaxEtagereAtteinte", "QUANTITE MAXI POUR ETAGERE DEJA ATTEINTE"},
    {25, "mPasDePlaceZoneChg", "PAS DE PLACE POUR CE PRODUIT DANS LA ZONE DE CHARGEMENT"},
    {26, "mPasReponseHostRgt", "pas de réponse du HOST sur demande de rangement"},
    {27, "mStockageRefuseHost", "ne doit etre stocker dans l'automate (de la part du HOST)"},
    {28, "mBoitesEn", "boite(s) en"},
    {29, "mAttenteValidation", "EN ATTENTE DE VALIDATION..."},
    {30, "mInitEnCours", "initialisation en cours ..."},
    {31, "mFinInit", "fin initialisation"},
    {32, "mOuvertureBLSansHost", "Ouverture du BL OK (sans HOST) n°"},
    {33, "mCreerFicheEtCharger", "Voulez vous créer sa fiche et le charger ?"},
    {34, "mProduitNonReference", "ce produit n'est pas encore référencé Automate/Ulmix"},
    {35, "mBoiteAbsente", "Boite absente"},
    {36, "mBoiteNonVue", "Boite absente (non vue)"},
    {37, "mBoiteNonSentie", "Boite absente (pas sentie)"},
    {38, "mDimIncorrecte", "Dim. Incorrecte"},
    {39, "mBoitePoubellePlusPlace", "boite déposée poubelle car plus place"},
    {40, "mPushImpossible", "PUSH impossible (doigts ne sort pas)"},
    {41, "mBoiteBloqueeGoulotte", "boite bloquée devant goulotte après 3 essais"},
    {42, "mStockDiffApresPush", "stock <> stock théorique après PUSH"},
    {43, "mLargeurPriseIncorrecte", "largeur de boite prise incorrecte"},
    {44, "mNbBoitesPrisesIncorrect", "Nombre de boite(s) prise(s) incorrect"},
    {45, "mBoiteDepasseGripper", "boite dépasse du gripper"},
    {46, "mDimensionIncoherente", "Dimension Incohérente"},
    {47, "mEmplacementInutilisable", "Emplacement inutilisable"},
    {48, "mSaisieCipReserve", "Code Cip du produit dont-on veux modifier la gestion de réserve ?"},
    {49, "mSaisieIndexBoite", "Index de la boite à supprimer de la base (sans aucun controle)"},
    {50, "mSaisieControleEtagere",
     "Nom de l'étagère à controler (MRR) ou du meuble à controler (M) ou tous (*) ?"},
    {51, "mSaisieInventaireAutomate",
     "Nom du meuble (*tous), du Plateau, de la Goulotte ou code CIP à inventorier dans l'automate"
     "\r(*, M, MRR, MRRCC, code cip)"},
    {52, "mSaisieReconnaissance", "Nom du meuble (* pour tous) ou du plateau à reconnaitre (*, M, MRR)"},
    {53, "mSaisieEtagereAControler", "Nom de l'etagere à controler (MRR, M ou *)"},
    {54, "mSaisieCipAfficher", "Code Cip du produit à afficher"},
    {55, "mSaisieZoneEjection", "N° de la zone d'éjection"},
    {56, "mSaisieInventaireGoulottes", "Meuble, Rail, Goulotte ou CIP (ou *tous) à inventorier (AUTOMATE)"},
    {57, "mSaisieEtagereSuppression", "nom de l'étagère où il faut supprimer toutes les boites informatiquement ?"},
    {58, "mSaisieGoulottesSuppression",
     "Nom des goulottes contenant les produits à supprimer (M, MRR ou MRRCC ou *)"},
    {59, "mMotDePasseCoordonnees", "Taper votre mot de passe pour valider ces nouvelles coordonnées"},
    {60, "mEditionUlmixSeul", "Voulez-vous éditer que les produits contenus dans l'ULMIX ?"},
    {61, "mRefInconnueReserve",
     "Référence inconnue de la Base Automate (la gestion de réserve peux être faite que sur un "
     "produit avec goulotte(s) Automate, donc impossible sur un produit ULMIX SEUL)"},
    {62, "mRefInconnue", "Référence inconnue de la Base Automate et de l'Ulmix"},
    {63, "mSuppressionUtilisateur",
     "Vous ne pouvez pas supprimer toutes les boites d'un meuble, il faut absolument être un "
     "utilisateur enregistré"},
    {64, "mConfirmeSuppressionMeuble", "Voulez-vous bien supprimer toutes les boites du meuble"},
    {65, "mEnleverBoitesEtagere",
     "ATTENTION, vous devez impérativement enlever les boites de l'étagère avant de valider cette fonction"},
    {66, "mSupprimeErreursZoneChg", "Voulez-vous seulement supprimer les erreurs de la zone de chargement ?"},
    {67, "mTriInventaireCip", "Voulez-vous trier le fichier inventaire par CIP ?"},
    {68, "mProduitsUlmixSeul", "Voulez-vous seulement les produits ULMIX SEUL ?"},
    {69, "mInventaireStocksZero", "Voulez-vous inclure dans le fichier inventaire les stocks à zéro ?"},
    {70, "mPlaceDispoBrelith",
     "Voulez-vous afficher que les produits avec de la place disponible dans l'BRELITH ?"},
    {71, "mVersionBrelith", "Cette version d'Ulmix requère une version plus récente du programme VBbrelith"},
    {72, "mReponseGrevonReduction", "défaut de réponse du programme GREVON sur réduction fenêtre"},
    {73, "mGripperFaceGoulotte",
     "Impossible de supprimer un produit de cette goulotte, car le gripper est face à cette goulotte"},
    {74, "mReceptionNonCloturee", "La dernière réception de commande n'est pas cloturée"},
    {75, "mContinuerReception", "Voulez-vous continuer la réception de ce bon de commande ?"},
};

// Evaluated by the compiler, so that InitMessages can index TabMessages without a test of its own.
// Number 0 is refused because neither InitMessages nor TraduitMessages touches that slot.
constexpr bool NumerosDansLaTable()
{
    for (const Constante& c : kMessages)
        if (c.numero < 1 || c.numero >= Traductions::NbMessages)
            return false;
    return true;
}
static_assert(NumerosDansLaTable(), "a message constant outside TabMessages");

// The Tformulaire value shared by the message rows. It keeps them apart from the window rows in
// the same table, and both the loading and the clean-up select by it.
const QString kModuleMsg = QStringLiteral("ModuleMsg");
const QString kRetourLigne = QStringLiteral("\r");

// "msg" + the number on five digits.
QString TypeMessage(int n) { return QStringLiteral("msg%1").arg(n, 5, 10, QLatin1Char('0')); }

// What a kind of control has to translate.
enum class Genre { Aucun, Texte, Menu, Legende, Bulle, Onglets };

// Decides which properties are read and written for a control. Types that are not listed, such as
// "ListBox" and "ComboBox", and the empty type give Aucun, and TraduitFenetre then skips the
// control.
Genre GenreDe(const QString& type)
{
    if (type == QLatin1String("TextBox"))
        return Genre::Texte;
    if (type == QLatin1String("Menu"))
        return Genre::Menu;
    for (const char* t : {"CommandButton", "CheckBox", "OptionButton", "Label", "Frame"})
        if (type == QLatin1String(t))
            return Genre::Legende;
    if (type == QLatin1String("Image") || type == QLatin1String("PictureBox"))
        return Genre::Bulle;
    if (type == QLatin1String("SSTab"))
        return Genre::Onglets;
    return Genre::Aucun;
}

// The translation base names control kinds as the first station program did; rows
// written then must keep matching our controls.
struct TypeQt {
    const char* classe;
    const char* type;
};
// The order of the entries does not matter, as TypeControle compares a control's own class with
// the whole table before it goes up to the parent class. The names on the right are stored in
// Ttype, so changing one cuts the link to the rows already recorded.
constexpr TypeQt kTypesQt[] = {
    {"QLineEdit", "TextBox"},        {"QPlainTextEdit", "TextBox"},   {"QTextEdit", "TextBox"},
    {"QPushButton", "CommandButton"}, {"QToolButton", "CommandButton"}, {"QCheckBox", "CheckBox"},
    {"QRadioButton", "OptionButton"}, {"QLabel", "Label"},            {"QGroupBox", "Frame"},
    {"QTabWidget", "SSTab"},         {"QAction", "Menu"},             {"QMenu", "Menu"},
    {"QListWidget", "ListBox"},      {"QComboBox", "ComboBox"},
};

// Caption property of a control: buttons, labels and line edits have "text", multi-line
// editors "plainText", frames and menus "title".
const char* ProprieteTexte(const QObject& c)
{
    // The first property the object really has is taken, so one function serves all kinds; an
    // object with none of the three gives a null pointer, which callers must test.
    for (const char* p : {"text", "plainText", "title"})
        if (c.property(p).isValid())
            return p;
    return nullptr;
}

QString Texte(const QObject& c)
{
    const char* p = ProprieteTexte(c);
    return p ? c.property(p).toString() : QString();
}

QString Bulle(const QObject& c) { return c.property("toolTip").toString(); }

void ErreurBase(Station& s, const platform::DbError& e)
{
    s.Operator().MsgBox(TexteErreurNumero(e.number, e.text), MsgButtons::OkOnly, MsgIcon::Critical);
}

// Opens the translation base for one operation. false when there is none to open (no
// file set) or it failed, after the operator was told; a missing file switches
// translation off for the run when coupeSiAbsent.
bool OuvreBase(Station& s, platform::Database& db, bool coupeSiAbsent)
{
    // A reference to the station's own parameter, not a copy: clearing it below is what switches
    // translation off for the later callers.
    QString& fichier = s.Params().FichierTraduction;
    if (fichier.isEmpty())
        return false;
    const platform::DbError e = db.open(fichier, QString());
    if (e.ok())
        return true;
    if (e.number == platform::DbFileNotFound) {
        s.Operator().MsgBox(QStringLiteral("le fichier de traduction : ") + fichier + QStringLiteral(" est introuvable"),
                            MsgButtons::OkOnly, MsgIcon::Critical);
        // TraduitMessages asks for this, so a missing file is reported once and the windows
        // translated afterwards find no file set. The other callers leave the parameter alone.
        if (coupeSiAbsent)
            fichier.clear();
    } else {
        ErreurBase(s, e);
    }
    return false;
}

// The statements of a window translation, prepared once for every control.
struct RequetesFenetre {
    // Takes window, type and control name, and yields the translated caption and tooltip.
    platform::Query cherche;
    // Takes six values: window, type, name, French caption, French tooltip and date.
    platform::Query ajoute;
};

// Translates one control (tab t of a tabbed one) or records its French texts.
platform::DbError TraduitControle(RequetesFenetre& r, const AccesOnglets* onglets, const QString& fenetre,
                                  QObject& c, const QString& type, Genre genre, const QString& nom, int t)
{
    platform::DbError e = r.cherche.exec({fenetre, type, nom});
    if (e.failed())
        return e;
    // A row, even one not translated yet, means the control is already known: it is applied as far
    // as it is filled in and nothing is recorded again.
    if (r.cherche.next()) {
        const QString legende = NzTexte(r.cherche.value(0));
        const QString bulle = NzTexte(r.cherche.value(1));
        r.cherche.finish();
        // A blank translation leaves the control's present text in place. Rows are recorded with
        // both translations empty, so they change nothing until they are filled in.
        const bool changeLegende = !legende.trimmed().isEmpty();
        const bool changeBulle = !bulle.trimmed().isEmpty();
        // A tab has only its title translated. The accessor cannot be null here, because without
        // one TraduitFenetre counts no tabs and does not call this function.
        if (genre == Genre::Onglets) {
            if (changeLegende)
                onglets->ChangeTexteOnglet(c, t, legende);
            return {};
        }
        const char* propriete = ProprieteTexte(c);
        // For an image or a picture box only the tooltip is translated, even if the row holds a
        // caption.
        if (changeLegende && propriete && genre != Genre::Bulle)
            c.setProperty(propriete, legende);
        // Menu entries are never given a tooltip, in step with the recording below, which does not
        // read one from them.
        if (changeBulle && genre != Genre::Menu)
            c.setProperty("toolTip", bulle);
        return {};
    }
    // The search is ended before the insertion runs on the same base.
    r.cherche.finish();

    QString texte, bulle;
    switch (genre) {
    case Genre::Texte:
        // The message zone holds the run's messages, not a design text.
        if (nom != QLatin1String("Fstatus")) {
            texte = Texte(c);
            bulle = Bulle(c);
        }
        break;
    case Genre::Menu:
        texte = Texte(c);
        // A lone "-" marks a separator. Emptied here, it meets the test below and gets no row.
        if (texte == QLatin1String("-"))
            texte.clear();
        break;
    case Genre::Legende:
        texte = Texte(c);
        bulle = Bulle(c);
        break;
    case Genre::Bulle: bulle = Bulle(c); break;
    case Genre::Onglets: texte = onglets->TexteOnglet(c, t); break;
    case Genre::Aucun: break;
    }
    // A tooltip is enough to record the control, whatever its text. "S12" without a tooltip is
    // skipped as a marker; with one, it is recorded along with its text. A skipped control is not
    // an error and is looked at again the next time.
    if ((texte.isEmpty() && bulle.isEmpty()) || (bulle.isEmpty() && !Traductions::EstTexteReel(texte)))
        return {};
    // The French texts go to the tdef columns, the translations being set to '' by the statement
    // itself. The caption is cut to 200 characters, the tooltip is stored whole.
    return r.ajoute.exec({fenetre, type, nom, texte.left(200), bulle, MaintenantBase()});
}

// Goes through the named children of one window at every depth and stops at the first database
// error, which it returns. The window itself is not among its children, so its title is not
// translated.
platform::DbError TraduitFenetre(RequetesFenetre& r, const AccesOnglets* onglets, QObject* fenetre)
{
    const QString nomFenetre = fenetre->objectName();
    if (nomFenetre.isEmpty())
        return {}; // no name, no rows to find it by
    // Handlers run between controls and may delete some of them, or the window.
    QPointer<QObject> garde(fenetre);
    // Guarded pointers become null when their object is deleted, so the list stays usable after
    // the handlers run by Evenements::Traite.
    QList<QPointer<QObject>> controles;
    for (QObject* c : fenetre->findChildren<QObject*>())
        controles.append(c);
    for (const QPointer<QObject>& c : controles) {
        if (!garde)
            break;
        if (!c)
            continue;
        const QString type = Traductions::TypeControle(*c);
        const Genre genre = GenreDe(type);
        if (genre == Genre::Aucun)
            continue;
        const QString nom = Traductions::NomControle(*c);
        // An ordinary control goes through the loop below once. A tabbed one goes once per tab, or
        // not at all when no tab accessor was given.
        const int nbOnglets = genre == Genre::Onglets ? (onglets ? onglets->NombreOnglets(*c) : 0) : 1;
        // The control is tested again at each turn, because the events processed after the
        // previous tab may have deleted it.
        for (int t = 0; t < nbOnglets && c; ++t) {
            // Each tab has a row of its own, counted from 0: the first tab of "Fiches" is stored
            // as "Fiches (0)".
            const QString nomT =
                genre == Genre::Onglets ? QStringLiteral("%1 (%2)").arg(c->objectName(), TexteEntier(t)) : nom;
            if (platform::DbError e = TraduitControle(r, onglets, nomFenetre, *c, type, genre, nomT, t); e.failed())
                return e;
            Evenements::Traite();
        }
    }
    return {};
}

} // namespace

Traductions::Traductions(Station& station) : station_(station) {}

// A number outside the table gives an empty text, so callers may pass one without checking it.
QString Traductions::Message(int n) const
{
    return n >= 0 && n < NbMessages ? TabMessages[static_cast<std::size_t>(n)] : QString();
}

// Discards any translations loaded before. Numbers without a constant are left empty, and slot 0
// is not touched.
void Traductions::InitMessages()
{
    for (int n = 1; n < NbMessages; ++n)
        TabMessages[static_cast<std::size_t>(n)].clear();
    for (const Constante& c : kMessages)
        TabMessages[static_cast<std::size_t>(c.numero)] = TexteUtf8(c.texte);
}

// Gives the constant's name, not its text; empty when the number is not in the table.
QString Traductions::NomMessage(int n)
{
    for (const Constante& c : kMessages)
        if (c.numero == n)
            return TexteUtf8(c.nom);
    return {};
}

void Traductions::TraduitMessages()
{
    platform::Database db;
    if (!OuvreBase(station_, db, true))
        return;
    // The rows are copied to memory and the base is closed before the loop, so the handlers run
    // below do not find it held open by this function.
    QList<QSqlRecord> lignes;
    const platform::DbError e = db.rows(
        QStringLiteral("SELECT Ttype, Tcaption FROM Traductions WHERE Tformulaire = ? AND Ttype LIKE 'msg%' "
                       "AND Tcaption <> '' ORDER BY rowid"),
        {kModuleMsg}, lignes);
    db.close();
    if (e.failed()) {
        ErreurBase(station_, e);
        return;
    }
    for (const QSqlRecord& l : lignes) {
        // "msg00012" without its first three characters gives 12. The rows come in rowid order, so
        // when a number occurs twice the later translation stays.
        const int n = Parametres::ValeurEntiere(NzTexte(l.value(0)).mid(3));
        // Rows for numbers this program does not have are ignored, so a base made for a longer
        // list can still be read.
        if (n >= 1 && n < NbMessages)
            TabMessages[static_cast<std::size_t>(n)] = NzTexte(l.value(1));
        Evenements::Traite();
    }
}

// The window's own name is passed as the filter, which it always matches. A null window does
// nothing.
void Traductions::TraduitFormulaire(QObject* fenetre)
{
    if (fenetre)
        TraduitFormulaire(QList<QObject*>{fenetre}, fenetre->objectName());
}

// An empty name takes all the windows of the list; otherwise only those with exactly that name,
// letter case included. The base is opened once for the whole list.
void Traductions::TraduitFormulaire(const QList<QObject*>& fenetresChargees, const QString& nomFenetre)
{
    platform::Database db;
    if (!OuvreBase(station_, db, false))
        return;
    // Declared after the base, so that the queries are destroyed before it.
    RequetesFenetre r{db.query(), db.query()};
    // Where several rows fit, the oldest one is used, so a control gets the same translation each
    // time.
    platform::DbError e = r.cherche.prepare(
        QStringLiteral("SELECT Tcaption, TtoolTipText FROM Traductions "
                       "WHERE Tformulaire = ? AND Ttype = ? AND Tname = ? ORDER BY rowid LIMIT 1"));
    if (e.ok())
        e = r.ajoute.prepare(
            QStringLiteral("INSERT INTO Traductions (Tformulaire, Ttype, Tname, Tcaption, TtoolTipText, "
                           "tdefcaption, tdeftooltiptext, tcommentaire, tDate) VALUES (?, ?, ?, '', '', ?, ?, '', ?)"));
    // The list may hold windows that handlers close meanwhile.
    QList<QPointer<QObject>> fenetres;
    for (QObject* f : fenetresChargees)
        fenetres.append(f);
    for (const QPointer<QObject>& f : fenetres) {
        // A failed preparation also ends up here: no window is tried, and the operator gets a
        // single message after the loop.
        if (e.failed())
            break;
        // The window may have been closed by a handler while an earlier one was being translated.
        if (f && (nomFenetre.isEmpty() || f->objectName() == nomFenetre))
            e = TraduitFenetre(r, onglets_.get(), f);
    }
    if (e.failed())
        ErreurBase(station_, e);
}

// The result does not tell whether the translation worked: it is true when this window is the one
// named in FormEnTraduction, even with no base set. That comparison ignores letter case.
bool Traductions::TraduitAuChargement(QObject* fenetre)
{
    if (!fenetre)
        return false;
    if (!station_.Params().FichierTraduction.isEmpty())
        TraduitFormulaire(fenetre);
    return !FormEnTraduction.isEmpty() &&
           FormEnTraduction.compare(fenetre->objectName(), Qt::CaseInsensitive) == 0;
}

// Works by marking: the flag of all message rows is set to 0, each constant sets its own row back
// to 1, and rows still at 0 are deleted. TabMessages must hold the French texts at this point,
// since they are stored as the default texts. It all happens in one transaction, so leaving before
// the commit keeps the base as it was.
void Traductions::CreationBaseMessages()
{
    platform::Database db;
    if (!OuvreBase(station_, db, false))
        return;
    platform::Transaction tr(db);
    platform::DbError e = tr.beginError();
    if (e.ok())
        e = db.exec(QStringLiteral("UPDATE Traductions SET tFlagpassage = 0 WHERE Tformulaire = ? AND Ttype LIKE 'msg%'"),
                    {kModuleMsg});
    if (e.failed()) {
        ErreurBase(station_, e);
        return;
    }

    // The installation's temporary folder ("Temp", as the inventory file has it).
    const QString chemin = PathInBase(station_.RepertoireBase, QStringLiteral("Temp/ListeMessagesUlmix.txt"));
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    // The list is made in memory and written whole after the walk; a list that cannot be
    // written (a full disk) leaves the earlier one and the base as they were.
    QByteArray liste;

    int lignes = 0, modifies = 0, crees = 0, supprimes = 0;
    // Read once, so that all rows created or changed in this run carry the same date.
    const QString maintenant = MaintenantBase();
    for (const Constante& c : kMessages) {
        const QString type = TypeMessage(c.numero);
        const QString nom = TexteUtf8(c.nom);
        const QString texte = TabMessages[static_cast<std::size_t>(c.numero)];
        // Rows are found by number: the code knows a message by its number, and a base
        // written with other constant names keeps its translations.
        QList<QSqlRecord> trouve;
        // Only the oldest row of a number is found and marked; any further row with the same
        // number keeps the flag 0 and goes with the final deletion.
        e = db.rows(QStringLiteral("SELECT rowid, Tname, tdefcaption FROM Traductions "
                                   "WHERE Tformulaire = ? AND Ttype = ? ORDER BY rowid LIMIT 1"),
                    {kModuleMsg, type}, trouve);
        if (e.ok() && trouve.isEmpty()) {
            // Inserted with the flag already at 1, otherwise the deletion at the end would remove
            // the new row.
            e = db.exec(QStringLiteral("INSERT INTO Traductions (Tformulaire, Ttype, Tname, Tcaption, TtoolTipText, "
                                       "tdefcaption, tdeftooltiptext, tcommentaire, tDate, tFlagpassage) "
                                       "VALUES (?, ?, ?, '', '', ?, '', '', ?, 1)"),
                        {kModuleMsg, type, nom, texte, maintenant});
            ++crees;
        } else if (e.ok()) {
            const QSqlRecord& l = trouve.first();
            // Only a changed French text updates the date and counts as modified. The translation
            // in Tcaption is kept, even though it was made for the earlier text.
            if (NzTexte(l.value(2)) != texte) {
                e = db.exec(QStringLiteral("UPDATE Traductions SET tdefcaption = ?, tDate = ? WHERE rowid = ?"),
                            {texte, maintenant, l.value(0)});
                ++modifies;
            }
            // Needed for unchanged messages too: without the flag the row would be deleted with
            // its translation. The name is refreshed at the same time and is not counted as a
            // change.
            if (e.ok())
                e = db.exec(QStringLiteral("UPDATE Traductions SET Tname = ?, tFlagpassage = 1 WHERE rowid = ?"),
                            {nom, l.value(0)});
        }
        if (e.failed())
            break;
        // The number is padded to 10 characters and the name to 30, so that the columns line up;
        // leftJustified does not cut a longer name.
        liste += (QLatin1Char('|') + type.leftJustified(10) + QLatin1Char('|') + nom.leftJustified(30) +
                  QLatin1Char('|') + texte + QStringLiteral("|\r\n"))
                     .toUtf8();
        ++lignes;
    }
    // The list is written only if the loop met no error, and before the deletion and the commit,
    // so that a failure here can still leave the base untouched.
    if (QString pourquoi; e.ok() && !platform::WriteWholeFile(chemin, liste, &pourquoi)) {
        station_.Operator().MsgBox(chemin + kRetourLigne + TexteErreurNumero(QFileDevice::WriteError, pourquoi),
                                   MsgButtons::OkOnly, MsgIcon::Critical, QStringLiteral("Creation base de Messages"));
        return;
    }
    // Removes messages that are no longer in the table; the window rows are spared because they
    // have another Tformulaire.
    if (e.ok())
        e = db.exec(QStringLiteral("DELETE FROM Traductions WHERE Tformulaire = ? AND tFlagpassage = 0"), {kModuleMsg},
                    &supprimes);
    if (e.ok())
        e = tr.commit();
    if (e.failed()) {
        ErreurBase(station_, e);
        return;
    }
    // Closed first, so that the base is not held while the box below waits for the operator.
    db.close();

    station_.Operator().MsgBox(QStringLiteral("base:") + platform::ShownBaseText(station_.Params().FichierTraduction) + kRetourLigne +
                                   QStringLiteral("Nombre de messages                : %1").arg(lignes) + kRetourLigne + kRetourLigne +
                                   QStringLiteral("Nombre de messages Modifiées : %1").arg(modifies) + kRetourLigne +
                                   QStringLiteral("Nombre de messages Créés      : %1").arg(crees) + kRetourLigne +
                                   QStringLiteral("Nombre de messages supprimés :%1").arg(supprimes),
                               MsgButtons::OkOnly, MsgIcon::Information);
}

// Runs the three steps in the only order that works. InitMessages brings back the French texts,
// which would otherwise be stored in their translated form; the base is then updated from them,
// and TraduitMessages puts the translations back in use.
void Traductions::ActionCreationBaseMessages()
{
    // Checked here because OuvreBase returns false without a message when no file is set.
    if (station_.Params().FichierTraduction.isEmpty()) {
        station_.Operator().MsgBox(
            QStringLiteral("Impossible de créer la base de message car aucune base de traduction n'est définie"),
            MsgButtons::OkOnly, MsgIcon::Critical);
        return;
    }
    InitMessages();
    CreationBaseMessages();
    TraduitMessages();
}

// An empty result means the object is not to be translated; an object without a name gets it too,
// since no row could be found for it.
QString Traductions::TypeControle(const QObject& controle)
{
    const QString nom = controle.objectName();
    // Qt's own inner parts of a widget are no controls of the window.
    if (nom.isEmpty() || nom.startsWith(QLatin1String("qt_")) || nom.startsWith(QLatin1String("_q_")))
        return {};
    // A control may state its own type, which goes before its class and before the rule on Img
    // names.
    const QVariant explicite = controle.property("typeControle");
    if (explicite.isValid())
        return explicite.toString();
    // Climbs from the object's class to its ancestors and takes the first one known. A class
    // derived from QPushButton is not in the table itself, but one step up it gives
    // "CommandButton".
    for (const QMetaObject* m = controle.metaObject(); m; m = m->superClass())
        for (const TypeQt& t : kTypesQt)
            if (qstrcmp(m->className(), t.classe) == 0) {
                // A label named Img... shows a picture, as the station names its controls.
                if (qstrcmp(t.type, "Label") == 0 && nom.startsWith(QLatin1String("Img")))
                    return QStringLiteral("Image");
                return QLatin1String(t.type);
            }
    return {};
}

// Controls that share a name are told apart by their "index" property: "Bouton" with index 3
// becomes "Bouton (3)", the same form that tabs have in the base.
QString Traductions::NomControle(const QObject& controle)
{
    const QVariant index = controle.property("index");
    if (!index.isValid())
        return controle.objectName();
    return QStringLiteral("%1 (%2)").arg(controle.objectName(), TexteEntier(index.toInt()));
}

// Tells words worth translating from signs and markers, so that the base does not fill up with
// rows nobody needs to translate. It is only consulted for controls without a tooltip.
bool Traductions::EstTexteReel(const QString& texte)
{
    if (texte == QLatin1String("-") || texte == QLatin1String("x") || texte == QLatin1String("%"))
        return false;
    // Short markers: S1, S12 (exits), [F3] (keys), F-1, F-2 (gripper faces), info3.
    if (texte.startsWith(QLatin1Char('S')) && texte.size() <= 3 && EstNombre(texte.mid(1, 2)))
        return false;
    // Any text that begins with "[F" is taken as a key, whatever follows; the gripper faces have
    // to match in full.
    if (texte.startsWith(QLatin1String("[F")) || texte == QLatin1String("F-1") || texte == QLatin1String("F-2"))
        return false;
    if (texte.startsWith(QLatin1String("info")) && EstNombre(texte.mid(4)))
        return false;
    // A plain number reads the same in any language. By the length test above, "S12" is a marker
    // while "S123", with four characters, counts as real text.
    return !EstNombre(texte);
}
