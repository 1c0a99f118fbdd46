/*
 * Edits five database tables in one grid, one table at a time, through a single model that is kept
 * and pointed at each table in turn. Choosing a table or typing a filter leads to AfficheTable,
 * which writes the pending row, builds a bound statement with Requete, sets the column locks and
 * reads the rows. A cell edit is checked by the model's setData, held until the row is left or
 * saved, then stamped with date and user in beforeUpdate. Added rows bypass the model: they are
 * inserted by SQL and the table is read again. EnregistreLigne must run before anything that
 * reloads or closes, since reading again drops unsaved edits.
 */
#include "station/ui/FrmParamsChg.h"

#include "platform/db/schema/Schema.h"

#include "station/core/AccesService.h"
#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/startup/Demarrage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlError>
#include <QSqlField>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Adding half a pixel before the division rounds to the nearest pixel for sizes that are not
// negative.
int Pixels(int twips) { return (twips + kTwipsParPixel / 2) / kTwipsParPixel; }

// How each table shows: its name in the database, the columns no one may change, the
// widths that differ from the grid's default (twips) and the grid's colour.
struct FormeTable {
    const char* code;
    const char* table;
    // Written as the tables declare them; AfficheTable puts them in lower case before handing them
    // to the model.
    std::initializer_list<const char*> verrous;
    std::initializer_list<std::pair<const char*, int>> largeurs;
    QColor fond;
};

// Found by code, not by position. The codes must match those in Option1_Click and Requete, or the
// table would not be shown.
const FormeTable kTables[] = {
    {"chg", "ULX_ParamChargeurs",
     {"CodeChargeur", "Categorie", "CodeVariable", "DateModif", "usermodif", "ValeurDef"},
     {{"CodeChargeur", 200}, {"Categorie", 1300}, {"CodeVariable", 1500}, {"Valeur", 2000}, {"Commentaire", 4000},
      {"DateModif", 1650}, {"usermodif", 900}, {"ValeurDef", 2000}},
     QColor(255, 128, 128)},
    {"meubles", "ULX_DescMeubles",
     {"NomMeuble", "DateModif", "usermodif"},
     {{"NomMeuble", 400}, {"typeMeuble", 500}, {"Xhautg", 600}, {"Zhautg", 600}, {"Xhautd", 600}, {"Zhautd", 600},
      {"Xbasg", 600}, {"Zbasg", 600}, {"Xbasd", 600}, {"Zbasd", 600}, {"CodeChargeur", 500}, {"DateModif", 1650},
      {"usermodif", 900}},
     QColor(192, 255, 255)},
    {"plateaux", "ULX_DescPlateaux",
     {"CodePlateau", "DateModif", "usermodif"},
     {{"posXgauche", 1000}, {"posZgauche", 1150}, {"DateModif", 1650}, {"usermodif", 900}},
     QColor(255, 255, 192)},
    {"goulottes", "ULX_DescGoulottes",
     {"CodeGoulotte", "DateModif", "usermodif"},
     {{"DateModif", 1650}, {"usermodif", 900}},
     QColor(255, 192, 255)},
    {"boites", "ULX_ListeProduits",
     {"index", "Cip", "DateModif", "usermodif", "NumBL", "ordreGET", "RangFacade"},
     {{"index", 600}, {"Cip", 1400}, {"Libelle", 9200}, {"Largeur", 400}, {"Longueur", 400}, {"Hauteur", 400},
      {"CodeChargeur", 300}, {"Zone", 300}, {"Lieu", 1000}, {"PosX", 500}, {"PosZ", 500}, {"Face", 300},
      {"PosY", 500}, {"DateModif", 1650}, {"usermodif", 900}},
     QColor(192, 255, 192)},
};

// Returns nullptr for an unknown code, including the empty one held before a table is chosen;
// AfficheTable relies on this to do nothing.
const FormeTable* Forme(const QString& code)
{
    for (const FormeTable& f : kTables)
        if (code == QLatin1String(f.code))
            return &f;
    return nullptr;
}

// Decides which columns have typed text converted in setData. Bool counts as a number, so "1" is
// accepted there and "true" is refused. Types not listed receive the text as it is.
bool Numerique(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

// The grid's model: the table's rows as the editor's statement selects them, its values
// bound; columns locked by name; a value that does not fit its column refused.
class ModeleTableParams final : public QSqlTableModel {
public:
    ModeleTableParams(FrmParamsChg& fenetre, const QSqlDatabase& db) : QSqlTableModel(nullptr, db), fenetre_(fenetre)
    {
        // Changes to several cells of a row are held and written together, so one UPDATE carries
        // them along with the date and user stamp.
        setEditStrategy(QSqlTableModel::OnRowChange);
    }

    // Reads nothing: the statement and its values serve at the next select(), while the locks
    // apply at once. The values must follow the order of the question marks in sql, and the lock
    // names must be in lower case.
    void DefinitRequete(const QString& sql, const QVariantList& valeurs, const std::set<QString>& verrous)
    {
        sql_ = sql;
        valeurs_ = valeurs;
        verrous_ = verrous;
    }

    // Replaces the base class's own statement, made from table, filter and sort, by the stored one
    // with bound values. On failure it returns false and the result held by the model is not
    // replaced.
    bool select() override
    {
        // Unsaved edits refer to rows of the old result, so they are dropped; a caller that wants
        // them kept submits first.
        revertAll();
        QSqlQuery q(database());
        if (!q.prepare(sql_)) {
            // The failing query is a local one, so the model's lastError() would not know of it.
            // DerniereErreur() gives this copy precedence.
            erreur_ = q.lastError();
            return false;
        }
        for (const QVariant& v : valeurs_)
            q.addBindValue(v);
        if (!q.exec()) {
            erreur_ = q.lastError();
            return false;
        }
        erreur_ = QSqlError();
        QSqlQueryModel::setQuery(std::move(q));
        return !lastError().isValid();
    }

    // Column titles as the tables declare them: a server gives its names in lower case.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < record().count())
            return platform::DeclaredName(tableName(), record().fieldName(section));
        return QSqlTableModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QSqlTableModel::flags(index);
        // Keeps an editor from opening on a locked column; setData tests the lock again for writes
        // that do not come from an editor.
        if (Verrouillee(index.column()))
            f &= ~Qt::ItemIsEditable;
        return f;
    }

    // Turns typed text into the column's type, refuses what does not fit, and lets the window note
    // the old values before a row's first change.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return QSqlTableModel::setData(index, value, role);
        if (Verrouillee(index.column()))
            return false;
        const QSqlField champ = record().field(index.column());
        QVariant valeur = value;
        if (Numerique(champ.metaType()) && value.typeId() == QMetaType::QString) {
            const QString texte = value.toString().trimmed();
            bool ok = true;
            if (texte.isEmpty())
                valeur = QVariant(champ.metaType());
            else if (champ.metaType().id() == QMetaType::Double)
                valeur = texte.toDouble(&ok);
            else
                valeur = texte.toLongLong(&ok);
            // The station reads these columns as 32-bit numbers: a wider value would come
            // back wrapped round.
            if (ok && champ.metaType().id() == QMetaType::Int)
                ok = valeur.toLongLong() >= std::numeric_limits<qint32>::min() &&
                     valeur.toLongLong() <= std::numeric_limits<qint32>::max();
            // Refused before the model is touched, so the cell keeps its former value.
            // "3000000000" in an Int column parses as 64 bits and is stopped here, being above
            // 2147483647.
            if (!ok) {
                fenetre_.station_.Operator().MsgBox(QStringLiteral("La valeur '") + value.toString() +
                                                        QStringLiteral("' ne convient pas au champ ") +
                                                        platform::DeclaredName(tableName(), champ.name()) +
                                                        QStringLiteral(" (nombre attendu) : elle n'est pas enregistrée."),
                                                    MsgButtons::OkOnly, MsgIcon::Exclamation);
                return false;
            }
        }
        // Looks for a pending change anywhere in the row. If Valeur goes from 5 to 7 and then to 9
        // before the row is written, the note is taken once and the message says 5 became 9, not
        // 7.
        bool enCours = false;
        for (int c = 0; c < columnCount() && !enCours; ++c)
            enCours = isDirty(index.siblingAtColumn(c));
        if (!enCours)
            fenetre_.AvantChangement(index.row());
        return QSqlTableModel::setData(index, valeur, role);
    }

    // Also called by the view when the operator moves to another row. On false, the row has
    // already been reverted and reported, so callers need only stop.
    bool submit() override
    {
        if (QSqlTableModel::submit())
            return true;
        Signale(QStringLiteral("Modification refusée par la base de données : "));
        return false;
    }

    // Under this edit strategy a deletion goes to the database at once. A failed one would stay
    // pending in the model, so Signale reverts it.
    bool removeRows(int row, int count, const QModelIndex& parent) override
    {
        if (QSqlTableModel::removeRows(row, count, parent))
            return true;
        Signale(QStringLiteral("Suppression refusée par la base de données : "));
        return false;
    }

    [[nodiscard]] QSqlError DerniereErreur() const { return erreur_.isValid() ? erreur_ : lastError(); }

private:
    // Compares in lower case because "DateModif" may come back as "datemodif". The entry "*" locks
    // every column of the table.
    bool Verrouillee(int colonne) const
    {
        return verrous_.count(record().fieldName(colonne).toLower()) > 0 || verrous_.count(QStringLiteral("*")) > 0;
    }

    // The row goes back to what the base holds before the report, whose window events may
    // submit the grid's rows again.
    void Signale(const QString& quoi)
    {
        // Read before anything else, so that the text is that of the refused write.
        const QString texte = quoi + lastError().text();
        revertAll();
        fenetre_.station_.Messages().AfficheMessage(Traces::Horodatage(false) + QLatin1Char(' ') + texte, QString());
        fenetre_.station_.Operator().MsgBox(texte, MsgButtons::OkOnly, MsgIcon::Critical);
    }

    FrmParamsChg& fenetre_;
    QString sql_;
    QVariantList valeurs_;
    std::set<QString> verrous_;
    // Error of the last statement that select() could not prepare or run; cleared as soon as one
    // runs.
    QSqlError erreur_;
};

// Builds the controls, then either stops for a translation or connects the actions, opens the
// database and shows the first table.
FrmParamsChg::FrmParamsChg(Station& station, QWidget* parent) : QDialog(parent), station_(station)
{
    setObjectName(QStringLiteral("FrmParamsChg"));
    setWindowTitle(TexteUtf8("Paramètres"));
    setFixedSize(Pixels(14655), Pixels(7995));

    auto* v = new QVBoxLayout(this);
    grille_ = new QTableView(this);
    grille_->setObjectName(QStringLiteral("DataGrid1"));
    grille_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The grid has no deletion of its own: eventFilter watches its keys for Delete.
    grille_->installEventFilter(this);
    v->addWidget(grille_, 1);

    auto* bas = new QHBoxLayout;
    auto* cadre = new QGroupBox(QStringLiteral("Tables"), this);
    cadre->setObjectName(QStringLiteral("Frame1"));
    auto* choix = new QHBoxLayout(cadre);
    const char* libelles[] = {"chargeur", "meubles", "plateaux / étagères", "goulottes", "boites"};
    for (int i = 0; i < 5; ++i) {
        auto* option = new QRadioButton(TexteUtf8(libelles[i]), cadre);
        option->setObjectName(QStringLiteral("Option1"));
        option->setProperty("index", i);
        choix->addWidget(option);
        // clicked is not emitted by setChecked, so Option1_Click can check the button itself
        // without being called again.
        connect(option, &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
    }
    bas->addWidget(cadre);
    auto* libelleFiltre = new QLabel(QStringLiteral("Filtre"), this);
    libelleFiltre->setObjectName(QStringLiteral("Lbl_Filtre"));
    bas->addWidget(libelleFiltre);
    filtre_ = new QLineEdit(this);
    filtre_->setObjectName(QStringLiteral("Txt_Filtre"));
    bas->addWidget(filtre_);
    ajout_ = new QPushButton(QStringLiteral("Ajouter un enregistrement"), this);
    ajout_->setObjectName(QStringLiteral("Bt_AjoutEnr"));
    bas->addWidget(ajout_);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), this);
    fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    // In a dialogue, push buttons are auto-default: without this and the next line, Enter in the
    // filter could press one of them.
    fermer->setAutoDefault(false);
    ajout_->setAutoDefault(false);
    bas->addWidget(fermer);
    v->addLayout(bas);

    if (QScreen* ecran = screen())
        move(ecran->availableGeometry().center() - rect().center());

    // Load.
    if (station_.Traduction().TraduitAuChargement(this)) {
        // Nothing has been opened yet. The table buttons are already connected, but AfficheTable
        // does nothing while the database is closed.
        chargementTraduction_ = true;
        return;
    }
    connect(filtre_, &QLineEdit::textChanged, this, [this] { Txt_Filtre_Change(); });
    connect(ajout_, &QPushButton::clicked, this, [this] { Bt_AjoutEnr_Click(); });
    connect(fermer, &QPushButton::clicked, this, [this] { Bt_Fermer_Click(); });
    // A failed opening is traced and the window still appears; its grid stays empty because
    // AfficheTable tests isOpen().
    station_.Messages().TraceErreurBase(QStringLiteral("FrmParamsChg"),
                                        base_.open(station_.CheminBaseDonnees, Demarrage::MotDePasseBase()));
    station_.Messages().AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Ouverture du formulaire PARAMETRES ULMIX"),
                                       QString());
    tableEnCours_.clear();
    Option1_Click(0);
}

// The grid is a child widget, destroyed after the members, so it is detached from the model here.
// A row still pending is dropped, not written.
FrmParamsChg::~FrmParamsChg()
{
    FermeTable();
}

// Null until a first table has been shown.
QSqlTableModel* FrmParamsChg::Modele() const
{
    return modele_.get();
}

// Returns the statement with question marks and fills valeurs in their order. Filters are bound,
// never pasted into the SQL; an unknown table gives an empty statement and no values.
QString FrmParamsChg::Requete(const QString& table, const QString& filtre, int station, QVariantList& valeurs)
{
    // Used by all tables but the boxes, which take the filter as typed. For station 2, " ab12 "
    // becomes "AB12", and the trays receive {2, "AB1"}.
    const QString f = filtre.trimmed().toUpper();
    valeurs = {station};
    QString sql;
    if (table == QLatin1String("chg")) {
        sql = QStringLiteral("SELECT ULX_ParamChargeurs.* FROM ULX_ParamChargeurs WHERE CodeChargeur = ?");
        if (!f.isEmpty()) {
            sql += QStringLiteral(" AND Categorie = ?");
            valeurs << f;
        }
        return sql + QStringLiteral(" ORDER BY CodeChargeur, Categorie, CodeVariable");
    }
    if (table == QLatin1String("meubles")) {
        // Every station's cabinets.
        valeurs.clear();
        sql = QStringLiteral("SELECT ULX_DescMeubles.* FROM ULX_DescMeubles");
        if (!f.isEmpty()) {
            sql += QStringLiteral(" WHERE NomMeuble = ?");
            // Cabinet names are compared on one character, so "AB" finds cabinet A.
            valeurs << f.left(1);
        }
        return sql + QStringLiteral(" ORDER BY NomMeuble");
    }
    if (table == QLatin1String("plateaux") || table == QLatin1String("goulottes")) {
        const bool plateaux = table == QLatin1String("plateaux");
        const QString t = plateaux ? QStringLiteral("ULX_DescPlateaux") : QStringLiteral("ULX_DescGoulottes");
        const QString code = plateaux ? QStringLiteral("CodePlateau") : QStringLiteral("CodeGoulotte");
        // This station's through their cabinet, the first character of their code.
        sql = QStringLiteral("SELECT %1.* FROM %1 WHERE substr(%2, 1, 1) IN "
                             "(SELECT NomMeuble FROM ULX_DescMeubles WHERE CodeChargeur = ?)")
                  .arg(t, code);
        if (!f.isEmpty()) {
            sql += QStringLiteral(" AND %1 = ?").arg(code);
            // A tray code has three characters, so a longer filter, such as a full chute code,
            // still finds its tray. Chutes are compared with the whole filter.
            valeurs << (plateaux ? f.left(3) : f);
        }
        return sql + QStringLiteral(" ORDER BY %1").arg(code);
    }
    if (table == QLatin1String("boites")) {
        sql = QStringLiteral("SELECT ULX_ListeProduits.* FROM ULX_ListeProduits WHERE ");
        // The box filter is the text as typed: a place, a zone or a product code. The station
        // in each term lets each be looked up in its own index, at every keystroke.
        if (filtre.isEmpty()) {
            sql += QStringLiteral("CodeChargeur = ?");
        } else {
            sql += QStringLiteral("(CodeChargeur = ? AND Lieu = ?) OR (CodeChargeur = ? AND Zone = ?) OR "
                                  "(CodeChargeur = ? AND Cip = ?)");
            // The station is already the first value, so the six marks receive station, filter,
            // station, filter, station, filter.
            valeurs << filtre << station << filtre << station << filtre;
        }
        return sql + QStringLiteral(" ORDER BY Zone, Lieu, PosX, PosY");
    }
    valeurs.clear();
    return {};
}

// True when nothing was pending or the write succeeded. False means the base refused the row,
// which has by then been reported and reverted.
bool FrmParamsChg::EnregistreLigne()
{
    return !modele_ || !modele_->isDirty() || modele_->submit();
}

// The one path by which rows reach the grid: called for a new table, a new filter and after an
// insertion.
void FrmParamsChg::AfficheTable()
{
    const FormeTable* forme = Forme(tableEnCours_);
    if (!forme || !base_.isOpen())
        return;
    // Reading the rows again drops what they hold: a row being edited is written first (a
    // refusal is reported).
    EnregistreLigne();
    ajout_->setVisible(tableEnCours_ == QLatin1String("meubles") || tableEnCours_ == QLatin1String("plateaux") ||
                       tableEnCours_ == QLatin1String("goulottes"));
    // Read by SupprimeSelection; box rows can't be deleted here.
    allowDelete_ = tableEnCours_ != QLatin1String("boites");

    QVariantList valeurs;
    const QString sql = Requete(tableEnCours_, filtre_->text(), station_.NumChargeur, valeurs);
    // A server's tables also number their rows in entry order: no one edits that.
    std::set<QString> verrous{QStringLiteral("rowid")};
    for (const char* v : forme->verrous)
        verrous.insert(QString::fromLatin1(v).toLower());
    // The user's name is compared in upper case. Someone not in the list can still read and filter
    // the boxes but change no column.
    if (tableEnCours_ == QLatin1String("boites") &&
        !EditeursBoites().contains(station_.UtilisateurSav.toUpper()))
        verrous.insert(QStringLiteral("*"));

    if (!modele_) {
        // Created once and reused for every table, so the handler below is connected once; a
        // second connection would log each change twice.
        modele_ = std::make_unique<ModeleTableParams>(*this, base_.connexion());
        connect(modele_.get(), &QSqlTableModel::beforeUpdate, this, [this](int, QSqlRecord& ligne) {
            // The row's first change since it was last written: stamped in the same write.
            ligne.setValue(QStringLiteral("DateModif"), MaintenantBase());
            // Only fields marked as generated enter the UPDATE. The operator can't edit these two,
            // so without the mark their new values would not be written.
            ligne.setGenerated(QStringLiteral("DateModif"), true);
            ligne.setValue(QStringLiteral("usermodif"), station_.UtilisateurSav);
            ligne.setGenerated(QStringLiteral("usermodif"), true);
            if (tableEnCours_ == QLatin1String("chg"))
                station_.Messages().AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Chg param: ") +
                                                       ancienneValeurParam_ + QStringLiteral(" --> '") +
                                                       ligne.value(QStringLiteral("Valeur")).toString() +
                                                       QStringLiteral("' par ") + station_.UtilisateurSav,
                                                   QString());
        });
    }
    // The model writes the table's name quoted: a server knows it in lower case only.
    const QString table = base_.engine() == platform::DbEngine::Server ? QString::fromLatin1(forme->table).toLower()
                                                                       : QString::fromLatin1(forme->table);
    // A new filter leaves the model attached, so the operator's column widths survive. A new table
    // detaches it, which makes the test after select() attach it again and format the columns.
    if (modele_->tableName() != table || !grille_->model()) {
        grille_->setModel(nullptr);
        modele_->setTable(table);
    }
    modele_->DefinitRequete(sql, valeurs, verrous);
    if (!modele_->select()) {
        const QSqlError e = modele_->DerniereErreur();
        // The driver gives its code as text; one that is not a number, or is zero, is reported as
        // -1 so that the error never carries code 0.
        station_.Messages().TraceErreurBase(QStringLiteral("AfficheTable"),
                                            platform::DbError{e.nativeErrorCode().toInt() ? e.nativeErrorCode().toInt() : -1,
                                                              e.text()});
    }
    if (grille_->model() != modele_.get()) {
        grille_->setModel(modele_.get());
        // Widths and order belong to the table, not to the filter: once per table shown.
        FormateColonnes();
    }
}

// Needs the model attached to the grid and a known table code, both assured by AfficheTable. The
// header is shared by all tables, so widths, hidden columns and order are each set anew.
void FrmParamsChg::FormateColonnes()
{
    const FormeTable* forme = Forme(tableEnCours_);
    QHeaderView* entete = grille_->horizontalHeader();
    const QSqlRecord champs = modele_->record();
    for (int c = 0; c < champs.count(); ++c)
        grille_->setColumnWidth(c, entete->defaultSectionSize());
    for (const auto& [nom, twips] : forme->largeurs) {
        // The search ignores case, so lower-case names from a server match too; a column the table
        // lacks is skipped.
        const int c = champs.indexOf(QLatin1String(nom));
        if (c >= 0)
            grille_->setColumnWidth(c, Pixels(twips));
    }
    // A server's entry order (its last column) is not shown.
    const int rangEntree = champs.indexOf(QStringLiteral("rowid"));
    // With nine fields of which one is rowid, visibles is 8 and ValeurDef moves to position 7, the
    // last one shown.
    const int visibles = champs.count() - (rangEntree >= 0 ? 1 : 0);
    for (int c = 0; c < champs.count(); ++c)
        grille_->setColumnHidden(c, c == rangEntree);
    // The parameters show their default value last.
    if (tableEnCours_ == QLatin1String("chg")) {
        const int c = champs.indexOf(QStringLiteral("ValeurDef"));
        if (c >= 0)
            entete->moveSection(entete->visualIndex(c), visibles - 1);
    } else {
        // Undoes any move left by the parameters table. Going from left to right, positions before
        // c are already settled when column c is placed.
        for (int c = 0; c < champs.count(); ++c)
            entete->moveSection(entete->visualIndex(c), c);
    }
    QPalette p = grille_->palette();
    p.setColor(QPalette::Base, forme->fond);
    grille_->setPalette(p);
}

// Drops unsaved edits. The grid is detached first, so it does not follow the model while it is
// being emptied.
void FrmParamsChg::FermeTable()
{
    if (!modele_)
        return;
    grille_->setModel(nullptr);
    modele_->revertAll();
    modele_->clear();
}

void FrmParamsChg::Option1_Click(int index)
{
    // Same order as the button labels in the constructor: the index of a button selects its code
    // here.
    static const char* const tables[] = {"chg", "meubles", "plateaux", "goulottes", "boites"};
    if (index < 0 || index > 4)
        return;
    // Done before tableEnCours_ changes, because the beforeUpdate handler reads it: a parameter
    // row written after the change would not be logged.
    if (!tableEnCours_.isEmpty())
        EnregistreLigne();
    tableEnCours_ = QLatin1String(tables[index]);
    // Needed when the call does not come from a click, as in the constructor.
    for (QRadioButton* option : findChildren<QRadioButton*>(QStringLiteral("Option1")))
        if (option->property("index").toInt() == index)
            option->setChecked(true);
    AfficheTable();
}

void FrmParamsChg::Txt_Filtre_Change()
{
    AfficheTable();
}

// True tells the caller to stop; the error has been traced by then.
bool FrmParamsChg::Refuse(const platform::DbError& e)
{
    if (e.ok())
        return false;
    station_.Messages().TraceErreurBase(QStringLiteral("Bt_AjoutEnr_Click"), e);
    return true;
}

void FrmParamsChg::Bt_AjoutEnr_Click()
{
    // The dialogue does not open over the report of a row the base refused.
    if (!EnregistreLigne())
        return;
    // Clearing a filter reads the table again at once through textChanged, and lets the new row
    // appear whatever had been filtered.
    filtre_->clear();
    if (tableEnCours_ == QLatin1String("meubles")) {
        // An empty answer, as when nothing is typed, makes AjouteMeuble return; for the two other
        // tables the length tests do the same.
        AjouteMeuble(station_.Operator().InputBox(TexteUtf8("Nom du meubles à ajouter (A-Z ou 1-9)")).toUpper());
    } else if (tableEnCours_ == QLatin1String("plateaux")) {
        AjoutePlateau(station_.Operator().InputBox(TexteUtf8("Nom du Plateaux à ajouter (MRR)")).toUpper());
    } else if (tableEnCours_ == QLatin1String("goulottes")) {
        AjouteGoulotte(station_.Operator().InputBox(TexteUtf8("Nom de la goulotte à ajouter (MRRCC)")).toUpper());
    }
}

void FrmParamsChg::AjouteMeuble(const QString& reponse)
{
    if (reponse.isEmpty())
        return;
    // Only the first character counts: "B12" adds cabinet B.
    const QString nom = reponse.left(1);
    QVariant existe;
    // existe stays invalid when no row matches. The search covers every station, so a name used by
    // another one is also taken.
    if (Refuse(base_.value(QStringLiteral("SELECT 1 FROM ULX_DescMeubles WHERE NomMeuble = ?"), {nom}, existe)))
        return;
    if (existe.isValid()) {
        station_.Operator().MsgBox(QStringLiteral("Ce meuble existe deja"));
        return;
    }
    // The depth of the sibling's cabinet of the same name, when it has one.
    QVariant profondeur;
    if (Refuse(base_.value(QStringLiteral("SELECT LongGoulotteMeuble FROM [base MEUBLES] WHERE MEUBLE = ?"), {nom},
                           profondeur)))
        return;
    // With no depth found, a null of integer type is bound instead of an untyped value.
    if (Refuse(base_.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, usermodif, CodeChargeur, "
                                         "Face, profondeur) VALUES (?, 'A', ?, ?, 1, ?)"),
                          {nom, station_.UtilisateurSav, station_.NumChargeur,
                           profondeur.isValid() ? profondeur : QVariant(QMetaType::fromType<int>())})))
        return;
    // The row was inserted outside the model, so only a new reading shows it.
    AfficheTable();
}

// Exactly three characters, such as "B04"; other lengths are ignored without a message. The empty
// type condition accepts a cabinet of any type.
void FrmParamsChg::AjoutePlateau(const QString& code)
{
    if (code.size() == 3)
        AjouteCode(QStringLiteral("ULX_DescPlateaux"), QStringLiteral("CodePlateau"), code,
                   QStringLiteral("Ce plateau existe deja"), QString(),
                   QStringLiteral("ce plateau n'a pas de meuble dans ce chargeur"));
}

void FrmParamsChg::AjouteGoulotte(const QString& code)
{
    // Only a loading-zone or dispensing-machine cabinet holds chutes.
    if (code.size() >= 5 && code.size() <= 10)
        AjouteCode(QStringLiteral("ULX_DescGoulottes"), QStringLiteral("CodeGoulotte"), code,
                   QStringLiteral("Cette goulotte existe deja"), QStringLiteral(" AND (typeMeuble = 'T' OR typeMeuble = 'A')"),
                   QStringLiteral("cette goulotte n'a pas de meuble dans ce chargeur"));
}

// Adds a code after two checks: the whole code must be new, and its cabinet must belong to this
// station. "B0412" is searched as it stands, then cabinet B. The table, column and type condition
// are pasted into the SQL, so they must be literals of this program; the typed code is bound.
void FrmParamsChg::AjouteCode(const QString& table, const QString& colonne, const QString& code,
                              const QString& existeDeja, const QString& typesMeuble, const QString& sansMeuble)
{
    QVariant existe;
    if (Refuse(base_.value(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, colonne), {code}, existe)))
        return;
    if (existe.isValid()) {
        station_.Operator().MsgBox(existeDeja, MsgButtons::OkOnly, MsgIcon::Critical);
        return;
    }
    // Of the code only its first character is compared with this station's cabinets.
    QVariant meuble;
    if (Refuse(base_.value(QStringLiteral("SELECT 1 FROM ULX_DescMeubles WHERE NomMeuble = ? AND CodeChargeur = ?") +
                               typesMeuble,
                           {code.left(1), station_.NumChargeur}, meuble)))
        return;
    if (!meuble.isValid()) {
        station_.Operator().MsgBox(sansMeuble, MsgButtons::OkOnly, MsgIcon::Critical);
        return;
    }
    // Only the code and the user are given; the operator fills in the other columns in the grid.
    if (Refuse(base_.exec(QStringLiteral("INSERT INTO %1 (%2, usermodif) VALUES (?, ?)").arg(table, colonne),
                          {code, station_.UtilisateurSav})))
        return;
    AfficheTable();
}

// Called by setData before a row's first change, while the model still holds the old values. The
// text is kept until beforeUpdate logs it in front of the new value, as in X (du D (U) = '5') -->
// '7'.
void FrmParamsChg::AvantChangement(int ligne)
{
    if (tableEnCours_ != QLatin1String("chg"))
        return;
    const QSqlRecord r = modele_->record(ligne);
    auto texte = [&r](const char* nom) { return r.value(QLatin1String(nom)).toString(); };
    ancienneValeurParam_ = texte("CodeVariable") + QStringLiteral(" (du ") + texte("DateModif") + QStringLiteral(" (") +
                           texte("usermodif") + QStringLiteral(") = '") + texte("Valeur") + QStringLiteral("')");
}

void FrmParamsChg::SupprimeSelection()
{
    if (!allowDelete_ || !modele_)
        return;
    QList<int> lignes;
    for (const QModelIndex& i : grille_->selectionModel()->selectedRows())
        lignes << i.row();
    // From the bottom up, so that removing row 5 can't shift row 2, which is still to come.
    std::sort(lignes.begin(), lignes.end(), std::greater<>());
    // Stops at the first refusal, already reported by the model; rows deleted before it stay
    // deleted.
    for (int l : lignes)
        if (!modele_->removeRow(l))
            break;
}

void FrmParamsChg::Bt_Fermer_Click()
{
    // A row whose write the base refuses is reported, and the window stays open.
    if (!EnregistreLigne())
        return;
    accept();
}

// Escape and the title bar's close button arrive here, so they save the pending row as the Fermer
// button does.
void FrmParamsChg::reject()
{
    Bt_Fermer_Click();
}

bool FrmParamsChg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grille_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) { // an open cell editor takes its own keys
        SupprimeSelection();
        // The key is consumed, so the grid does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void AfficheEditeurParametres(Station& station, QWidget* parent)
{
    // A stop signal closes it as its Escape would: the row being edited is saved, and a row
    // the base refuses is reported and the window closes all the same.
    if (Evenements::FinDemandee())
        return;
    FrmParamsChg editeur(station, parent);
    // Declared after editeur, so it is destroyed first and its callback never refers to a window
    // that is gone.
    const Evenements::Boucle attente([&editeur] {
        // The call is virtual and so reaches FrmParamsChg::reject, which saves the row.
        static_cast<QDialog&>(editeur).reject();
        // Still visible means the base refused the row; done() closes without going through that
        // save again.
        if (editeur.isVisible())
            editeur.done(QDialog::Rejected);
    });
    editeur.exec();
}
